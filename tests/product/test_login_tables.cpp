// A damaged data file at the log-in, through the open-data-file dialog of the product with its
// modules: each table a new yearly file has, missing in turn, and the program stamp's rows
// deleted. The file says which table is missing in one box without the engine's words, and the
// log-in stops before it writes anything; the print settings' tables are made again. A year an
// earlier version made, logged in to beside a station that writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <set>
#include <string>
#include <vector>

#include "app/SmEnvironment.h"
#include "app/SmOpenDataDlg.h"
#include "app/SmServerYearFile.h"
#include "app/SmSystemTables.h"
#include "cane/TsTables.h"
#include "core/SmDatabase.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"
#include "tests/common/SmEarlierYear.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestMain.h"
#include "tests/core/test_server_fixture.h"
#include "tests/product/TsStationApp.h"

namespace {

std::string Bytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Logs in to `file` of `kind` (0 a data file, 1 a server database) through the dialog as
// operator 101 without a password; the dialog is cancelled when it refuses the file. True when
// a data file is open at the end. The dialog opens on the kind of the last log-in of this
// machine's program, so the kind is chosen in it as the clerk does.
bool LogIn(TsStationApp& app, const std::string& file, int kind) {
  QObject timers;
  OnModalOf(&timers, 815, [&](QWidget* dlg) {
    Find<QComboBox>(dlg, CSmOpenDataFileDlg::kKindCombo)->setCurrentIndex(kind != 0 ? 1 : 0);
    if (!static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(file)) {
      ADD_FAILURE() << file << " is not listed";
      Click(dlg, SM_ID_CANCEL);
      return;
    }
    auto* operators = Find<QComboBox>(dlg, CSmOpenDataFileDlg::kOperatorCombo);
    for (int i = 0; i < operators->count(); ++i)
      if (operators->itemText(i).startsWith("101 ")) operators->setCurrentIndex(i);
    Click(dlg, SM_ID_OK);
    if (dlg->isVisible()) Click(dlg, SM_ID_CANCEL);
  });
  return app.LogIn("");
}

std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) texts.push_back(box.text);
  return texts;
}

// The box of a data file that lacks `what` ("中没有操作日志表（SmLog）"), "%s" for its path.
std::string Damaged(const std::string& what) {
  return "数据文件“%s”" + what +
         "，文件已损坏，没有作任何改动。\n请新建一套账，然后从备份件中恢复数据！";
}

struct Case {
  std::vector<std::string> damage;  // run on a whole new yearly file
  bool logsIn;
  std::string box;  // the one box shown ("%s" the file's path), or none
};

TEST(DamagedFileLogin, EachMissingTableIsNamedInOneBoxAndNothingIsWritten) {
  const std::string root = SmTestHome() + "/damaged";
  QDir(QString::fromStdString(root)).removeRecursively();
  // A new year's file as 新建 makes it: the product's tables, stamped by the program.
  std::string whole;
  {
    TsStationApp maker;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/000")));
    ASSERT_TRUE(SmCreateYearFile(maker, root + "/000", 2016, &whole));
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(whole));
    ASSERT_TRUE(CSmEnvironment(0).CheckVersionStamp(&db, nullptr, nullptr, nullptr));
  }
  const auto missing = [](const char* table, const char* caption) {
    return Case{{std::string("Drop Table ") + table},
                false,
                Damaged(std::string("中没有") + caption + "（" + table + "）")};
  };
  const std::string noStamp = Damaged("的系统参数表（SysCsTab）中没有软件版本标记");
  const std::vector<Case> cases = {
      // The shell's tables.
      {{"Drop Table SYSTAB"}, false, "无环境信息！"},
      missing("SysCsTab", "系统参数表"),
      missing("OPR", "操作员表"),
      missing("PWR", "操作权限表"),
      missing("SmFormList", "表单目录表"),
      missing("SmFormFormula", "表单栏目表"),
      missing("SmFormTopWord", "表单表头表"),
      missing("SmFormHeadNote", "表单页眉页脚表"),
      missing("SMVAR", "报表变量表"),
      missing("SmTask", "工作段表"),
      missing("SmLog", "操作日志表"),
      missing("SmLogOp", "日志操作员表"),
      // The print settings are made on first use: the log-in makes them again.
      {{"Drop Table SMFONT"}, true, ""},
      {{"Drop Table SMPAGESET"}, true, ""},
      {{"Drop Table FIELDWIDTH"}, true, ""},
      // The program stamp: the parameter rows deleted, or the stamp's alone.
      {{"Delete From SysCsTab"}, false, noStamp},
      {{"Delete From SysCsTab Where Cs=9133"}, false, noStamp},
      // The stamp's first row in the form a new file starts with and no second row: an older
      // program's file, spoken of without an empty name.
      {{"Update SysCsTab Set CsNa='0',CsVal='8' Where Cs=9133 And CsN=1",
        "Delete From SysCsTab Where Cs=9133 And CsN=2"},
       true,
       "这是低版本软件创建的数据文件，要升级数据吗？"},
      // The cane module's tables.
      missing("NHDir", "农户目录表"),
      missing("AdrDir", "甘蔗砍运地目录表"),
      missing("DriverDir", "驾驶员目录表"),
      missing("GP", "甘蔗品种目录表"),
      missing("gbSheet", "过磅单表"),
      missing("jsSheet", "结算单表"),
      // None of them: a file the module has not worked in yet gets them.
      {{"Drop Table NHDir", "Drop Table AdrDir", "Drop Table DriverDir", "Drop Table GP",
        "Drop Table gbSheet", "Drop Table jsSheet"},
       true,
       ""},
      // The oldest format is not damaged: the module refuses to convert it with its own box.
      {{"Drop Table GP", "Drop Table gbSheet", "Drop Table jsSheet",
        "Create Table TsSheet(T0 CHAR(8),DH1 CHAR(8),KNO CHAR(15),MY0 Double)"},
       true,
       kTsOldFormatText},
      // The report designer's tables.
      missing("bbInfo", "报表信息表"),
      missing("bbInfo1", "报表版面表"),
      missing("bbInfo2", "报表分页表"),
      missing("bbInfo3", "报表行高栏宽表"),
      missing("bbInfo4", "报表格式表"),
      missing("bbInfo5", "报表内容表"),
      missing("bbInfo6", "报表子表数据表"),
      missing("bbInfo7", "报表目录表"),
      // The single-level layout has no catalogue yet: it is upgraded.
      {{"Drop Table bbInfo7", "Drop Table bbInfo6",
        "Create Table bbInfo6(nNo Long,nSubNo Long,nx Long,ny Long,sValue char(250))"},
       true,
       "需要为“报表的多级化”而升级本年度数据"},
  };

  // Every table of a new file has its case.
  std::set<std::string> covered;
  for (const Case& c : cases) {
    for (const std::string& statement : c.damage)
      if (statement.starts_with("Drop Table ")) covered.insert(MakeUpperCopy(statement.substr(11)));
  }
  std::vector<std::string> tables;
  {
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(whole));
    db.GetUserTables(&tables);
  }
  for (const std::string& table : tables) EXPECT_TRUE(covered.count(MakeUpperCopy(table))) << table;

  int set = 0;
  for (const Case& c : cases) {
    const std::string folder = FormatStr("%s/%03d", root.c_str(), ++set);
    const std::string file = folder + "/2016.tsd";
    SCOPED_TRACE(c.damage.front());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(whole), QString::fromStdString(file)));
    {
      CSmDatabase db(0);
      ASSERT_TRUE(db.Open(file));
      for (const std::string& statement : c.damage) ASSERT_TRUE(db.ExecuteSQL(statement));
    }
    const std::string before = Bytes(file);
    SmResetMessages();
    TsStationApp app;
    app.m_env.SetRootDir(root);
    const std::vector<std::string> expected =
        c.box.empty() ? std::vector<std::string>{}
                      : std::vector<std::string>{ReplaceAll(c.box, "%s", file)};
    EXPECT_EQ(LogIn(app, file, 0), c.logsIn);
    EXPECT_EQ(Texts(), expected);
    if (c.logsIn) {
      EXPECT_EQ(app.m_env.GetDataFileName(), file);
      CSmDatabase* db = app.GetDatabase();
      ASSERT_NE(db, nullptr);
      for (const char* table : {"SMFONT", "SMPAGESET", "FIELDWIDTH"})
        EXPECT_TRUE(db->TableExists(table)) << table;
      app.ExitInstance();
      continue;
    }
    EXPECT_EQ(app.GetDatabase(), nullptr);
    EXPECT_EQ(Bytes(file), before);
  }
}

// A server database missing a table is refused the same way, before anything is written.
TEST(DamagedFileLogin, AServerDatabaseMissingATableIsNamedTheSameWay) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  const CSmConnInfo login = SmPgLogin(1);
  struct Case {
    const char* code;
    const char* table;
    const char* caption;
  };
  const Case cases[] = {{"0981", "SmLog", "操作日志表"}, {"0982", "gbSheet", "过磅单表"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string name = SmServerDatabaseName("tsd", c.code, 2016);
    CSmDatabase master(1);
    ASSERT_TRUE(master.Open("master", login));
    master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
    {
      TsStationApp maker;
      ASSERT_TRUE(maker.m_env.WriteDbLogin(login));
      ASSERT_TRUE(SmCreateServerYearFile(maker, 1, login, c.code, 2016));
    }
    {
      CSmDatabase db(1);
      ASSERT_TRUE(db.Open(name, login));
      ASSERT_TRUE(db.ExecuteSQL(std::string("Drop Table ") + c.table));
    }
    SmResetMessages();
    TsStationApp app;
    ASSERT_TRUE(app.m_env.WriteDbLogin(login));
    EXPECT_FALSE(LogIn(app, name, 1));
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"数据库“" + name + "”中没有" + c.caption + "（" + c.table +
                                       "），数据库已损坏，没有作任何改动。\n"
                                       "请新建一套账，然后从备份件中恢复数据！"});
    EXPECT_EQ(app.GetDatabase(), nullptr);
    CSmDatabase db(1);
    ASSERT_TRUE(db.Open(name, login));
    EXPECT_EQ(db.QueryInt("Select Count(*) From SmTask"), 0);
    db.Close();
    master.ExecuteSQL("Drop Database " + name + " With (FORCE)", {}, 128, false);
  }
}

}  // namespace

namespace {

// The tables of the server database `name` whose texts do not compare in byte order.
std::string OutOfByteOrder(const std::string& name) {
  CSmDatabase db(2);
  if (!db.Open(name, SmPgLogin(2))) return "(the year does not open)";
  std::vector<std::string> rows[3];
  db.QueryStrings(SmPgColumnsOutOfByteOrderSql(), rows, 3);
  const std::set<std::string> tables(rows[0].begin(), rows[0].end());
  std::string joined;
  for (const std::string& table : tables) joined += (joined.empty() ? "" : ",") + table;
  return joined;
}

}  // namespace

// A year an earlier version made in the order of the server's language, logged in to while another
// station (a process of its own) is in the middle of a write on the tickets: the log-in ends as
// usual and nothing is said of the order it could not give the year now; the next log-in, the
// station's change ended, gives it, again without a word.
TEST(EarlierYearLogin, AStationWritingMeanwhileLeavesItForTheNextLogInUnsaid) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  const std::string name = SmServerDatabaseName("tsd", "0983", 2016);
  CSmServerTestDatabases::Names().push_back(name);
  {
    CSmDatabase made(2);
    ASSERT_NO_FATAL_FAILURE(SmMakeYearAsEarlierVersionsDid(made, name));
    made.Close();
    // Made by the program through the data source it is logged in to by.
    CSmDatabase db(1);
    ASSERT_TRUE(db.Open(name, SmPgLogin(1))) << db.LastError();
    TsStationApp maker;
    maker.AfterOpen(&db);
    maker.InsertDefaultRows(&db, 2016);
    CSmEnvironment(1).CheckVersionStamp(&db, nullptr, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(SmGiveTextsTheDatabasesOrder(db));
  }
  const std::string before = OutOfByteOrder(name);
  ASSERT_NE(before.find("gbsheet"), std::string::npos) << before;

  CSmStationInAChange writer(name, SmPgLogin(2),
                             {"Insert Into gbSheet(T,DH) Values('20160105','900001')"});
  ASSERT_TRUE(writer.Holding()) << "the station did not begin its change";

  const CSmConnInfo login = SmPgLogin(1);
  SmResetMessages();
  {
    TsStationApp app;
    ASSERT_TRUE(app.m_env.WriteDbLogin(login));
    EXPECT_TRUE(LogIn(app, name, 1));
    EXPECT_EQ(Texts(), std::vector<std::string>{});
    EXPECT_EQ(OutOfByteOrder(name), before);
    app.ExitInstance();
  }
  EXPECT_EQ(writer.LetGo(), 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{});

  TsStationApp app;
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  EXPECT_TRUE(LogIn(app, name, 1));
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(OutOfByteOrder(name), "");
  app.ExitInstance();
}
