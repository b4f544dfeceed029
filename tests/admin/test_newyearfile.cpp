// The new yearly data file: proposals, checks, the new year after the previous one (identity,
// operators, business months moved on, carry-over), a fresh file, and the conversion between a
// data file and a server database from the log-in's account-set tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>
#include <algorithm>

#include "admin/SmAdminCommands.h"
#include "admin/SmCarryOver.h"
#include "admin/SmNewYearFileDlg.h"
#include "app/SmBookStore.h"
#include "app/SmSystemTables.h"
#include "cane/TsDataType.h"
#include "core/SmDatabase.h"
#include "platform/SmCommandIds.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/app/test_login_fixture.h"
#include "tests/common/SmFileSizeLimit.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmStations.h"

namespace {

// One carry-over item: the rows of table CoA. A negative row is business still open in the
// year carried from (an unpaid slip): it refuses the carry-over.
class YearType : public CSmDataType {
 public:
  YearType() { m_number = 16; }
  void CreateTables(CSmDatabase* db) override {
    if (!db->TableExists("CoA")) db->ExecuteSQL("Create Table CoA(K Long)");
  }
  void ListCarryOverItems(std::vector<int>& codes, CSmStringList& captions,
                          CSmStringList& tables) override {
    codes = {1};
    captions = {"农户目录"};
    tables = {"CoA"};
  }
  int CanCarryOver(int subCode, int item, const std::string& caption, const std::string& tables,
                   CSmDatabase* source, CSmDatabase* target, std::string& message) override {
    if (source->QueryInt("Select Count(*) From CoA Where K<0") == 0)
      return CSmDataType::CanCarryOver(subCode, item, caption, tables, source, target, message);
    message = "还有未付蔗款的结算单，如：20161210-000001";
    return -1;
  }
  bool CarryOver(int, int, CSmDatabase* source, CSmDatabase* target, QLabel*) override {
    return CSmDatabase::CopyTable(source, target, "CoA");
  }
};

class NewYearFileTest : public AdminFileTest {
 protected:
  void SetUp() override {
    m_app.m_dataTypes = {&m_type};
    AdminFileTest::SetUp();
    if (GetParam() != 0) DropServerFile(2017);
  }
  void TearDown() override {
    if (GetParam() != 0) DropServerFile(2017);
    AdminFileTest::TearDown();
  }

  std::string Ext() const override { return "tn" + m_code; }
  std::unique_ptr<CSmNewYearFileDlg> Dialog() {
    const std::string current = GetParam() == 0 ? m_path : m_app.m_env.GetDataFileName();
    return std::make_unique<CSmNewYearFileDlg>(m_app, 1, GetParam(), current, m_login.server);
  }
  static std::string Field(QWidget* dlg, int id) {
    return Find<QLineEdit>(dlg, id)->text().toStdString();
  }
  static void SetField(QWidget* dlg, int id, const std::string& text) {
    Find<QLineEdit>(dlg, id)->setText(QString::fromStdString(text));
  }
  std::string FileOf(int year) const {
    return GetParam() == 0 ? Folder() + FormatStr("/%d.%s", year, Ext().c_str())
                           : SmServerDatabaseName(Ext(), m_code, year);
  }
  std::string Folder() const { return m_path.substr(0, m_path.find_last_of('/')); }
  bool Exists(const std::string& file) const {
    if (GetParam() == 0) return QFileInfo::exists(QString::fromStdString(file));
    CSmDatabase master(GetParam());
    return master.Open("master", m_login) && master.DatabaseExists(file);
  }
  // Opens a file of this test's engine.
  bool Open(CSmDatabase& db, const std::string& file) const {
    return db.Open(file, GetParam() == 0 ? CSmConnInfo(0) : m_login);
  }
  static std::vector<std::string> Column(CSmDatabase& db, const std::string& sql) {
    std::vector<std::string> rows;
    db.QueryStrings(sql, &rows, 1);
    return rows;
  }

  YearType m_type;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, NewYearFileTest, testing::Values(0, 2));

TEST_P(NewYearFileTest, ProposesTheYearAfterTheNewestFileOfTheAccountSet) {
  if (GetParam() == 0) {
    ASSERT_FALSE(SmCreateTestDataFile(2015, Folder()).empty());
  }
  auto dlg = Dialog();
  EXPECT_EQ(Field(dlg.get(), CSmNewYearFileDlg::kYearEdit), "2017");
  EXPECT_EQ(Field(dlg.get(), CSmNewYearFileDlg::kPlaceEdit), GetParam() == 0 ? Folder() : m_code);
  EXPECT_EQ(dlg->NextAccessYear(SmTestHome() + "/no-year-files"),
            std::to_string(QDate::currentDate().year()));
  if (GetParam() == 0) return;
  // A server without any database of the extension starts at the first account set.
  m_app.m_moduleInfo.m_ext = "tsy";
  CSmNewYearFileDlg fresh(m_app, 1, GetParam(), {}, m_login.server);
  EXPECT_EQ(Field(&fresh, CSmNewYearFileDlg::kPlaceEdit), "0001");
  EXPECT_EQ(Field(&fresh, CSmNewYearFileDlg::kYearEdit),
            std::to_string(QDate::currentDate().year()));
}

// A new account set's first file is the business year that holds today by the cane module's
// start month: the year begun on 1 November of the year before is next year's in December.
TEST_P(NewYearFileTest, TheFirstFileOfAnAccountSetIsTheBusinessYearThatHoldsToday) {
  CTsDataType cane;
  cane.m_number = 16;
  cane.SetDefaultParams();
  m_app.m_dataTypes = {&cane};
  const QDate today = QDate::currentDate();
  const std::string month = FormatStr("%02d", today.month());
  const std::pair<std::string, int> cases[] = {
      {"0" + month, today.year() + 1},  // began this month, in the year before its business year
      {"1" + month, today.year()},      // began this month, in its business year
      {"101", today.year()},            // the calendar year
  };
  m_app.m_moduleInfo.m_ext = "tsy";  // a server without any database of the extension
  for (const auto& [start, year] : cases) {
    cane.m_strParams[48] = start;
    const std::string proposed =
        GetParam() == 0
            ? CSmNewYearFileDlg(m_app, 1, 0, {}, {}).NextAccessYear(SmTestHome() + "/no-year-files")
            : Field(std::make_unique<CSmNewYearFileDlg>(m_app, 1, GetParam(), std::string(),
                                                        m_login.server)
                        .get(),
                    CSmNewYearFileDlg::kYearEdit);
    EXPECT_EQ(proposed, std::to_string(year)) << start;
  }
  m_app.m_dataTypes = {&m_type};
}

TEST_P(NewYearFileTest, BadFieldsAndAnExistingFileAreRefusedBeforeAnythingIsMade) {
  struct Case {
    const char* year;
    const char* sequence;  // server only
    std::string message;
  };
  const std::vector<Case> cases = {
      {"1899", "", "年度有误！"},
      {"", "", "年度有误！"},
      {"2017", "0", GetParam() == 0 ? "" : "序号有误！"},
      {"2016", "", "下列数据文件已存在：\n" + FileOf(2016) + "！"},
  };
  auto dlg = Dialog();
  for (const Case& c : cases) {
    if (c.message.empty()) continue;
    SmResetMessages();
    SetField(dlg.get(), CSmNewYearFileDlg::kYearEdit, c.year);
    if (GetParam() != 0)
      SetField(dlg.get(), CSmNewYearFileDlg::kPlaceEdit, *c.sequence ? c.sequence : m_code);
    EXPECT_FALSE(dlg->CreateDataFile()) << c.message;
    EXPECT_EQ(CSmMessageService::Instance().Shown().size(), 1u) << c.message;
    EXPECT_EQ(CSmMessageService::Instance().LastText(), c.message);
  }
  // Declining the question makes nothing either.
  SmResetMessages();
  SetField(dlg.get(), CSmNewYearFileDlg::kYearEdit, "2017");
  if (GetParam() != 0) SetField(dlg.get(), CSmNewYearFileDlg::kPlaceEdit, m_code);
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);
  EXPECT_FALSE(dlg->CreateDataFile());
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "真的要创建吗？");
  EXPECT_FALSE(Exists(FileOf(2017)));
}

TEST_P(NewYearFileTest, ANewYearKeepsTheIdentityAndOperatorsAndMovesTheMonthsOn) {
  // The previous year: January began on 26 December, the unit name holds a quote.
  for (const char* sql :
       {"Update SYSTAB Set NA='O''Neil糖厂',KJ='张三',JT='031'",
        "Update SysCsTab Set CsVal='20151226' Where Cs=4 And CsN=1",
        "Insert Into SysCsTab(CS,CSN,CSNA,CSVAL) Values(6,1,'x','y')",
        "Insert Into SysCsTab(CS,CSN,CSNA,CSVAL) Values(9000,1,'x','y')",
        "Insert Into OPR(OPNO,NA,PSD) Values('103','李四','')",
        "Insert Into PWR(OPNO,PWR) Values('103','0006')", "Insert Into CoA(K) Values(7)"})
    ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  auto dlg = Dialog();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);  // create
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);  // carry over
  ASSERT_TRUE(dlg->CreateDataFile()) << CSmMessageService::Instance().LastText();
  const std::string name = FileOf(2017);
  EXPECT_EQ(dlg->GetNewFile(), name);
  EXPECT_TRUE(Shown("年度文件“" + name + "” 创建成功！\n\n要执行2016─→2017年数据结转吗？"));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "结转完毕！");
  EXPECT_EQ(LogNotes(5), std::vector<std::string>{"建立数据文件：" + name});

  CSmDatabase made(GetParam());
  ASSERT_TRUE(Open(made, name));
  EXPECT_EQ(Column(made, "Select RTrim(NA) From SYSTAB"), std::vector<std::string>{"O'Neil糖厂"});
  EXPECT_EQ(made.QueryInt("Select PY From SYSTAB"), 2017);
  EXPECT_EQ(made.QueryInt("Select MM From SYSTAB"), 0);
  const auto months = Column(made, "Select RTrim(CsVal) From SysCsTab Where Cs=4 Order By CsN");
  ASSERT_EQ(months.size(), 13u);
  EXPECT_EQ(months.front(), "20161226");
  EXPECT_EQ(months[1], "20170201");
  EXPECT_EQ(months.back(), "20171231");
  EXPECT_EQ(made.QueryInt("Select Count(*) From SysCsTab Where Cs=6 Or Cs=9000"), 0);
  EXPECT_EQ(Column(made, "Select RTrim(NA) From OPR Where OPNO='103'"),
            std::vector<std::string>{"李四"});
  EXPECT_EQ(made.QueryInt("Select Count(*) From PWR Where OPNO='103'"), 1);
  EXPECT_EQ(made.QueryInt("Select K From CoA"), 7);
}

TEST_P(NewYearFileTest, AFileWithoutAPreviousYearGetsTheDefaultMonths) {
  auto dlg = Dialog();
  SetField(dlg.get(), CSmNewYearFileDlg::kYearEdit, "2030");
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  ASSERT_TRUE(dlg->CreateDataFile()) << CSmMessageService::Instance().LastText();
  const std::string name = FileOf(2030);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "数据文件“" + name + "” 创建成功！");
  EXPECT_FALSE(Shown("继续吗？"));
  CSmDatabase made(GetParam());
  ASSERT_TRUE(Open(made, name));
  EXPECT_EQ(made.QueryInt("Select PY From SYSTAB"), 2030);
  const auto months = Column(made, "Select RTrim(CsVal) From SysCsTab Where Cs=4 Order By CsN");
  ASSERT_EQ(months.size(), 13u);
  EXPECT_EQ(months.front(), "20300101");
  EXPECT_EQ(months.back(), "20301231");
  made.Close();
  if (GetParam() != 0) DropServerFile(2030);
}

TEST_P(NewYearFileTest, AFailedCopyFromThePreviousYearLeavesNoHalfMadeFile) {
  ASSERT_TRUE(m_db->ExecuteSQL("Delete From SYSTAB"));
  auto dlg = Dialog();
  SetField(dlg.get(), CSmNewYearFileDlg::kYearEdit, "2017");
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(dlg->CreateDataFile());
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "从年度文件“" + FileOf(2016) + "”拷贝信息失败！");
  EXPECT_FALSE(Exists(FileOf(2017)));
  EXPECT_TRUE(LogNotes(5).empty());
}

// Open business refuses the carry-over after the new year's file was made: the refusal says the
// file stays without it and how to carry it later. The next new year, from that empty year, says
// so before anything is made; once the year is carried into, it asks as before.
TEST_P(NewYearFileTest, ARefusedCarryOverIsToldAndTheEmptyYearWarnsTheNextNewYear) {
  if (GetParam() != 0) DropServerFile(2018);
  for (const char* sql : {"Insert Into CoA(K) Values(7)", "Insert Into CoA(K) Values(-1)"})
    ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  auto texts = [] {
    std::vector<std::string> shown;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      shown.push_back(box.text);
    return shown;
  };
  auto make = [&](int year, std::vector<int> answers) {
    SmResetMessages();
    for (int answer : answers) CSmMessageService::Instance().QueueAnswer(answer);
    auto dlg = Dialog();
    SetField(dlg.get(), CSmNewYearFileDlg::kYearEdit, std::to_string(year));
    return dlg->CreateDataFile();
  };
  const std::string y2017 = FileOf(2017), y2018 = FileOf(2018);
  ASSERT_TRUE(make(2017, {SM_IDYES, SM_IDYES}));
  EXPECT_EQ(
      texts(),
      (std::vector<std::string>{
          "真的要创建吗？", "年度文件“" + y2017 + "” 创建成功！\n\n要执行2016─→2017年数据结转吗？",
          "还有未付蔗款的结算单，如：20161210-000001\n不能执行结转！\n\n年度文件“" + y2017 +
              "”已建立，但没有结转2016年的余额和目录。待2016年的单据全部结清后，"
              "在年度文件“" +
              y2017 + "”中执行“年末转账”即可结转。"}));
  CSmDatabase made(GetParam());
  ASSERT_TRUE(Open(made, y2017));
  EXPECT_EQ(made.QueryInt("Select Count(*) From CoA"), 0);

  EXPECT_FALSE(make(2018, {SM_IDNO}));
  EXPECT_EQ(texts(), std::vector<std::string>{
                         "年度文件“" + y2017 +
                         "”没有执行过2016─→2017年数据结转，其中没有2016年的余额和目录！从它结转，"
                         "2018年也将没有这些余额。请先在年度文件“" +
                         y2017 + "”中执行“年末转账”。\n\n真的要创建吗？"});
  EXPECT_FALSE(Exists(y2018));

  // The slip paid, the year end carried in 2017: the next year is asked for as before.
  ASSERT_TRUE(m_db->ExecuteSQL("Delete From CoA Where K<0"));
  SmResetMessages();
  EXPECT_EQ(SmCarryOverAll(m_app, m_db, &made, {}), SmCarryOverResult::Done);
  made.Close();
  ASSERT_TRUE(make(2018, {SM_IDYES, SM_IDYES}));
  EXPECT_EQ(texts().front(), "真的要创建吗？");
  EXPECT_EQ(texts().back(), "结转完毕！");
  CSmDatabase next(GetParam());
  ASSERT_TRUE(Open(next, y2018));
  EXPECT_EQ(next.QueryInt("Select K From CoA"), 7);
  next.Close();
  if (GetParam() != 0) DropServerFile(2018);
}

// A data file turned into a server database from the log-in's tree, and back into a file.
TEST(NewYearFileConvertTest, AFileBecomesAServerDatabaseAndBackWithEveryRow) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  SmResetMessages();
  LoginApp app("ConvertYearFile", "tsk");  // this test's own names on the shared server
  SmInstallAdminCommands(app);
  ASSERT_TRUE(SmPgWriteTestDsn());
  ASSERT_TRUE(app.m_env.WriteDbLogin(SmPgLogin(1)));
  const std::string server = "tsk00012016";
  {
    CSmDatabase master(1);
    ASSERT_TRUE(master.Open("master", SmPgLogin(1)));
    master.ExecuteSQL("Drop Database If Exists " + server + " With (FORCE)", {}, 128, false);
  }
  const std::string root = SmTestHome() + "/convert";
  QDir(QString::fromStdString(root)).removeRecursively();
  std::string source;
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/001")));
  ASSERT_TRUE(SmCreateYearFile(app, root + "/001", 2016, &source));
  {
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(source, CSmConnInfo(0)));
    ASSERT_TRUE(db.ExecuteSQL("Update SYSTAB Set NA='转换糖厂'"));
  }
  auto counts = [](CSmDatabase& db, const std::vector<std::string>& tables) {
    std::vector<long> rows;
    for (const std::string& table : tables)
      rows.push_back(db.QueryInt("Select Count(*) From " + table));
    return rows;
  };
  std::vector<std::string> tables;
  std::vector<long> before;
  {
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(source, CSmConnInfo(0)));
    db.GetUserTables(&tables);
    before = counts(db, tables);
  }

  CSmEnvironment env(0);
  env.SetRootDir(root);
  CSmOpenDataFileDlg dlg(env, 1, &app);
  ASSERT_TRUE(dlg.Tree()->SelectFile(source));
  QObject timers;
  std::string proposed;
  OnModalOf(&timers, 813, [&](QWidget* create) {
    proposed = Find<QLineEdit>(create, CSmNewYearFileDlg::kYearEdit)->text().toStdString();
    Click(create, SM_ID_OK);
  });
  ASSERT_TRUE(dlg.Tree()->RunCommand(43161));
  EXPECT_EQ(proposed, "2016");
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "转换完毕！");
  EXPECT_EQ(dlg.GetEnvironment().GetDatabaseKind(), 1);
  EXPECT_EQ(SelectedFile(&dlg), server);
  {
    CSmDatabase db(1);
    ASSERT_TRUE(db.Open(server, SmPgLogin(1)));
    EXPECT_EQ(counts(db, tables), before);
    // The planner knows the converted rows from the first statement on.
    EXPECT_EQ(SmPgTablesWithoutStatistics(db), std::vector<std::string>{});
  }

  SmResetMessages();
  OnModalOf(&timers, 813, [&](QWidget* create) { Click(create, SM_ID_OK); });
  ASSERT_TRUE(dlg.Tree()->RunCommand(43161));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "转换完毕！");
  const std::string back = root + "/0001/2016.tsk";
  EXPECT_EQ(dlg.GetEnvironment().GetDatabaseKind(), 0);
  EXPECT_EQ(SelectedFile(&dlg), back);
  CSmDatabase db(0);
  ASSERT_TRUE(db.Open(back, CSmConnInfo(0)));
  EXPECT_EQ(counts(db, tables), before);
  EXPECT_EQ(db.QueryCountString("Max(NA) From SYSTAB"), "转换糖厂");
  db.Close();
  CSmDatabase master(1);
  ASSERT_TRUE(master.Open("master", SmPgLogin(1)));
  master.ExecuteSQL("Drop Database " + server + " With (FORCE)", {}, 128, false);
}

TEST(NewYearFileConvertTest, ATableTheNewDatabaseCannotTakeIsNamedAndNothingStays) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  SmResetMessages();
  LoginApp app("ConvertYearFileFails", "tsk");
  ASSERT_TRUE(SmPgWriteTestDsn());
  ASSERT_TRUE(app.m_env.WriteDbLogin(SmPgLogin(1)));
  const std::string server = "tsk00022016";
  CSmDatabase master(1);
  ASSERT_TRUE(master.Open("master", SmPgLogin(1)));
  master.ExecuteSQL("Drop Database If Exists " + server + " With (FORCE)", {}, 128, false);
  const std::string folder = SmTestHome() + "/convert-fails";
  QDir(QString::fromStdString(folder)).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  std::string source;
  ASSERT_TRUE(SmCreateYearFile(app, folder, 2016, &source));
  {
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(source, CSmConnInfo(0)));
    ASSERT_TRUE(db.ExecuteSQL("Create Table Extra(K Long)"));
    ASSERT_TRUE(db.ExecuteSQL("Insert Into Extra(K) Values(1)"));
  }
  CSmNewYearFileDlg dlg(app, 1, 1, {}, kSmTestDsn);
  dlg.SetConversion({}, source);
  Find<QLineEdit>(&dlg, CSmNewYearFileDlg::kPlaceEdit)->setText("0002");
  EXPECT_FALSE(dlg.CreateDataFile());
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "下列数据表转换失败：\nExtra\n");
  EXPECT_FALSE(Shown("转换完毕！"));
  EXPECT_FALSE(master.DatabaseExists(server));
}

// What the refusal of a server database in another encoding than UTF8 says, the log-in's words.
std::string ForeignEncodingRefusal(const std::string& name, const std::string& encoding) {
  return "服务器上的数据库“" + name + "”使用" + encoding +
         "字符集，本系统只能使用UTF8字符集的数据库，不能打开它。\n"
         "请数据库管理员把数据转到一个UTF8数据库中：用pg_dump导出这个数据库，"
         "用createdb -E UTF8 -T template0建一个新数据库，再用pg_restore把数据导入新数据库"
         "（命令见说明文件）。";
}

// A server database in EUC_CN (made on a cluster under a GB2312 locale) converted into a data
// file: the box says why it does not open, as the log-in does, and no file is left.
TEST(NewYearFileConvertTest, ASourceInAnotherEncodingIsRefusedWithTheReason) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  SmResetMessages();
  LoginApp app("ConvertForeign", "tgk");
  ASSERT_TRUE(SmPgWriteTestDsn());
  ASSERT_TRUE(app.m_env.WriteDbLogin(SmPgLogin(1)));
  const std::string source = "tgk00012016";
  CSmDatabase master(1);
  ASSERT_TRUE(master.Open("master", SmPgLogin(1)));
  master.ExecuteSQL("Drop Database If Exists " + source + " With (FORCE)", {}, 128, false);
  ASSERT_TRUE(master.ExecuteSQL("Create Database " + source +
                                " Encoding 'EUC_CN' LC_COLLATE 'C' LC_CTYPE 'C' "
                                "Template template0"));
  const std::string folder = SmTestHome() + "/convert-foreign";
  QDir(QString::fromStdString(folder)).removeRecursively();
  CSmNewYearFileDlg dlg(app, 1, 0, {}, {});
  dlg.SetConversion(kSmTestDsn, source);
  Find<QLineEdit>(&dlg, CSmNewYearFileDlg::kPlaceEdit)->setText(QString::fromStdString(folder));
  EXPECT_FALSE(dlg.CreateDataFile());
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "打开源数据文件“" + source + "” 失败！\n" + ForeignEncodingRefusal(source, "EUC_CN"));
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList());
  master.ExecuteSQL("Drop Database " + source + " With (FORCE)", {}, 128, false);
}

// A data file made from the log-in's tree into an account set's folder under the root of the
// account sets, refused after that folder was made: a server database converted into it, or a
// new account set's first year. The refusal is said as ever, the folder goes again with every
// level the making added, so the tree lists no account set for it, and a folder that was there
// before stays, empty as it was.
TEST(NewYearFileConvertTest, ARefusedMakingLeavesNoFolderItMade) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  LoginApp app("ConvertNoFolder", "tfk");
  ASSERT_TRUE(SmPgWriteTestDsn());
  const CSmConnInfo login = SmPgLogin(1);
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  CSmDatabase master(1);
  ASSERT_TRUE(master.Open("master", login));
  auto drop = [&master](const std::string& name) {
    master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  };
  // A whole source database of account set `code`.
  auto wholeSource = [&](const std::string& code) {
    std::string name = SmServerDatabaseName("tfk", code, 2016);
    drop(name);
    EXPECT_TRUE(SmCreateServerYearFile(app, 1, login, code, 2016, &name)) << name;
    return name;
  };
  auto foreignSource = [&] {
    const std::string name = SmServerDatabaseName("tfk", "0001", 2016);
    drop(name);
    EXPECT_TRUE(master.ExecuteSQL("Create Database " + name +
                                  " Encoding 'EUC_CN' LC_COLLATE 'C' LC_CTYPE 'C' "
                                  "Template template0"));
    return name;
  };
  auto foreignBox = [](const std::string& source) {
    return "打开源数据文件“" + source + "” 失败！\n" + ForeignEncodingRefusal(source, "EUC_CN");
  };
  const std::string fullDisk = "磁盘已满，数据没有写入！";
  enum class Before { Nothing, Root, AccountSet };  // the levels of root/set there before
  const struct {
    const char* name;
    Before before;
    const char* set;
    // The source converted, made as the case has it; null for a new account set's first year.
    std::function<std::string()> source;
    // How the last box begins (a server's reason may follow).
    std::function<std::string(const std::string& source)> box;
    bool full = false;  // made on a disk that is full
  } cases[] = {
      {"a source in another encoding", Before::Nothing, "0001", foreignSource, foreignBox},
      {"a source in another encoding, into a folder that was there", Before::AccountSet, "0001",
       foreignSource, foreignBox},
      {"a source that is not there", Before::Root, "0002",
       [&] {
         const std::string name = SmServerDatabaseName("tfk", "0002", 2016);
         drop(name);
         return name;
       },
       [](const std::string& source) { return "打开源数据文件“" + source + "” 失败！"; }},
      {"a table the data file cannot take", Before::Root, "0003",
       [&] {
         const std::string name = wholeSource("0003");
         CSmDatabase db(1);
         EXPECT_TRUE(db.Open(name, login));
         EXPECT_TRUE(db.ExecuteSQL("Create Table Extra(K Long)"));
         EXPECT_TRUE(db.ExecuteSQL("Insert Into Extra(K) Values(1)"));
         return name;
       },
       [](const std::string&) { return std::string("下列数据表转换失败：\nextra\n"); }},
      {"a conversion on a full disk", Before::Nothing, "0004", [&] { return wholeSource("0004"); },
       [&](const std::string&) { return fullDisk; }, true},
      {"a new account set's first year on a full disk", Before::Root, "001", nullptr,
       [&](const std::string&) { return fullDisk; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = SmTestHome() + "/convert-no-folder";
    const std::string root = home + "/账套";
    const std::string set = root + "/" + c.set;
    QDir(QString::fromStdString(home)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home)));
    if (c.before != Before::Nothing) {
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(c.before == Before::Root ? root : set)));
    }
    const std::string source = c.source ? c.source() : std::string();
    // As the tree asks for it: the source's account set, or the new set's folder.
    CSmNewYearFileDlg dlg(app, 1, 0, source.empty() ? set : set + "/" + source + ".tfk", {});
    if (!source.empty()) dlg.SetConversion(kSmTestDsn, source);
    ASSERT_EQ(Find<QLineEdit>(&dlg, CSmNewYearFileDlg::kPlaceEdit)->text().toStdString(), set);
    Find<QLineEdit>(&dlg, CSmNewYearFileDlg::kYearEdit)->setText("2016");
    SmResetMessages();
    if (source.empty()) CSmMessageService::Instance().QueueAnswer(SM_IDYES);  // 真的要创建吗？
    bool made = true;
    if (c.full) {
      CSmFileSizeLimit full(8192);
      made = dlg.CreateDataFile();
    } else {
      made = dlg.CreateDataFile();
    }
    EXPECT_FALSE(made);
    const std::string box = CSmMessageService::Instance().LastText();
    EXPECT_EQ(box.substr(0, c.box(source).size()), c.box(source)) << box;
    EXPECT_EQ(CSmMessageService::Instance().Shown().size(), source.empty() ? 2u : 1u) << box;
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(root)), c.before != Before::Nothing);
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(set)), c.before == Before::AccountSet);
    if (c.before == Before::AccountSet) {
      EXPECT_EQ(
          QDir(QString::fromStdString(set)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
          QStringList());
    }
    std::vector<std::string> listed;
    for (const SmFolderBook& book : CSmBookStore::ListFolderBooks(root, "tfk"))
      listed.push_back(book.name);
    EXPECT_EQ(listed, c.before == Before::AccountSet ? std::vector<std::string>{c.set}
                                                     : std::vector<std::string>{});
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(home))) << "a folder that was there";
    if (!source.empty()) drop(source);
  }
}

// The new year of an account set whose previous year the program made, before it made every
// database in UTF8, in a cluster's SQL_ASCII: the box says why the previous year does not open,
// as the log-in does, and the new year is not left behind. The cluster is the test's own.
TEST(NewYearFileForeignTest, APreviousYearInAnotherEncodingIsRefusedWithTheReason) {
  ASSERT_FALSE(SmPgEnv("SM_PG_USER").empty()) << "run the tests through make test";
  SmResetMessages();
  CSmOwnCluster cluster("SQL_ASCII");
  ASSERT_TRUE(cluster.Start()) << cluster.Dir();
  LoginApp app("NewYearForeign", "tgk");
  const CSmConnInfo login = cluster.Login();
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", login));
  ASSERT_TRUE(master.ExecuteSQL("Create Database tgk00012016"));  // in the cluster's default
  CSmNewYearFileDlg dlg(app, 1, 2, "tgk00012016", login.server);
  EXPECT_EQ(Find<QLineEdit>(&dlg, CSmNewYearFileDlg::kYearEdit)->text(), "2017");
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(dlg.CreateDataFile());
  EXPECT_EQ(
      CSmMessageService::Instance().LastText(),
      "打开年度文件“tgk00012016” 失败！\n" + ForeignEncodingRefusal("tgk00012016", "SQL_ASCII"));
  EXPECT_FALSE(master.DatabaseExists("tgk00012017"));
  EXPECT_FALSE(master.DatabaseExists("tgk00012017_new"));
  master.Close();
}

// Two workstations make the same year's database on the server at once. Both have found it not
// there when they ask "真的要创建吗？"; the server's list of databases is held until both wait
// to add theirs, so that they add them together. The one the server takes second says in one
// sentence that the other has just made the year, and the year's database is whole. The lock on
// the list of databases stops every other test's Create Database too: CTest runs this one alone.
TEST(NewYearFileRaceTest, TheSecondStationSaysTheOtherHasJustMadeTheYear) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  SmResetMessages();
  LoginApp app("RaceYearFile", "tsw");  // this test's own names on the shared server
  const CSmConnInfo login = SmPgLogin(2);
  app.m_env.SetKind(2);
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  const std::string made = "tsw00012017";
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", login));
  for (const std::string& name : {made, made + "_new"})
    master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  master.Close();

  const std::vector<std::string> madeBoxes = {"真的要创建吗？",
                                              "数据文件“" + made + "” 创建成功！"};
  const std::vector<std::string> takenBoxes = {
      "真的要创建吗？", "另一工作站刚刚建立了该年度的数据文件“" + made + "”！"};
  const std::vector<int> results = SmRunStations(3, [&](int station, const auto& go) {
    if (station == 2) {
      CSmDatabase holder(2);
      // The server's activity is read from a connection of its own, outside the holder's
      // transaction: within one transaction the server answers from the snapshot of its first
      // read, which never shows the stations that came to wait after it.
      CSmDatabase watcher(2);
      if (!watcher.Open("master", login) || !holder.Open("master", login) || !holder.BeginTrans() ||
          !holder.ExecuteSQL("Lock Table pg_database In Share Mode")) {
        ADD_FAILURE() << "the list of databases was not held: " << watcher.LastError()
                      << holder.LastError();
        return 9;
      }
      if (!go()) return 9;
      // The two stations' statements, not those of other tests on the same server.
      const std::string stationsWaiting =
          "Select Count(*) From pg_locks l Join pg_stat_activity a On a.pid=l.pid Where Not "
          "l.granted And l.relation=(Select oid From pg_class Where relname='pg_database') And "
          "position('" +
          made + "' in a.query)>0";
      long waiting = 0;
      for (int step = 0; step < 400 && waiting < 2; ++step) {
        QThread::msleep(50);
        waiting = watcher.QueryInt(stationsWaiting);
      }
      holder.CommitTrans();
      return waiting == 2 ? 0 : 8;
    }
    CSmNewYearFileDlg dlg(app, 1, 2, {}, login.server);
    Find<QLineEdit>(&dlg, CSmNewYearFileDlg::kPlaceEdit)->setText("0001");
    Find<QLineEdit>(&dlg, CSmNewYearFileDlg::kYearEdit)->setText("2017");
    SmResetMessages();
    bool went = false;
    CSmMessageService::Instance().WhileNextShown([&](const std::string&) { went = go(); });
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    const bool ok = dlg.CreateDataFile();
    std::vector<std::string> boxes;
    std::string said;
    for (const auto& box : CSmMessageService::Instance().Shown()) {
      boxes.push_back(box.text);
      said += "\n  " + box.text;
    }
    EXPECT_FALSE(boxes.empty()) << "no question came";
    if (!boxes.empty() && boxes.front() != madeBoxes.front())
      ADD_FAILURE() << "another box came before the question:" << said;
    if (!went) return 9;
    if (ok) return boxes == madeBoxes ? 0 : 5;
    return boxes == takenBoxes ? 1 : 6;
  });
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[2], 0) << "the stations did not meet at the server";
  std::vector<int> stations = {results[0], results[1]};
  std::sort(stations.begin(), stations.end());
  EXPECT_EQ(stations, (std::vector<int>{0, 1}));
  CSmDatabase year(2);
  ASSERT_TRUE(year.Open(made, login));
  EXPECT_EQ(year.QueryInt("Select Count(*) From SYSTAB"), 1);
  year.Close();
  ASSERT_TRUE(master.Open("master", login));
  EXPECT_FALSE(master.DatabaseExists(made + "_new"));
  master.ExecuteSQL("Drop Database If Exists " + made + " With (FORCE)", {}, 128, false);
}
