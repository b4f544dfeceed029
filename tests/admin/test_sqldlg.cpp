// SQL maintenance: statements run in one transaction and kept only on the user's Yes, refused
// statements, failures rolled back, a second run that finds the data changed by another station
// taken back, and scripts read and saved as GBK files.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "admin/SmSqlDlg.h"
#include "core/SmGbk.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmStations.h"

namespace {

class SqlDlgTest : public AdminFileTest {
 protected:
  std::string Unit() { return TrimChars(m_db->QueryCountString("Max(NA) From SYSTAB")); }
  long Rows() { return m_db->QueryCountInt("Count(*) From SysCsTab Where Cs=9999"); }
  CSmMessageService& Boxes() { return CSmMessageService::Instance(); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, SqlDlgTest, testing::Values(0, 2));

TEST(SqlStatements, SplitOutsideQuotesAndComments) {
  EXPECT_EQ(SmSplitSqlStatements("update a set b='x;y' -- c;d\n; /* e;f */ delete from g;;  "),
            (std::vector<std::string>{"update a set b='x;y'", "delete from g"}));
  EXPECT_EQ(SmSplitSqlStatements("select \"a;b\" from t"),
            std::vector<std::string>{"select \"a;b\" from t"});
  EXPECT_TRUE(SmSplitSqlStatements(" -- only a note").empty());
  EXPECT_EQ(SmFindRefusedSqlKeyword({"update a set b=1", "commit"}), "COMMIT");
  EXPECT_EQ(SmFindRefusedSqlKeyword({"Attach 'x' as y"}), "ATTACH");
  EXPECT_EQ(SmFindRefusedSqlKeyword({"update vacuums set a=1"}), "");
}

TEST_P(SqlDlgTest, StatementsAreKeptOnlyWhenCommitted) {
  CSmSqlDlg dlg(m_db);
  dlg.SetSqlText("Update SYSTAB Set NA='改过'");
  Boxes().QueueAnswer(SM_IDNO);
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_EQ(Boxes().LastText(), "SQL语句处理完毕！提交吗？");
  EXPECT_NE(Unit(), "改过");
  EXPECT_TRUE(LogNotes(26).empty());

  // Several statements run together; Yes keeps them all and logs the text.
  const std::string script =
      "Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,1,'a;b');\n"
      "Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,2,'c');\nUpdate SYSTAB Set NA='改过'";
  dlg.SetSqlText(script);
  Boxes().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_EQ(Unit(), "改过");
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(LogNotes(26), std::vector<std::string>{"执行SQL语句：" + script});
}

TEST_P(SqlDlgTest, AFailingOrRefusedScriptChangesNothing) {
  CSmSqlDlg dlg(m_db);
  // The second statement fails: the first is rolled back with it, and nothing is asked.
  dlg.SetSqlText("Insert Into SysCsTab(Cs,CsN) Values(9999,1); Updat SYSTAB Set NA='x'");
  SmResetMessages();
  EXPECT_FALSE(dlg.RunSql());
  ASSERT_FALSE(Boxes().Shown().empty());
  EXPECT_NE(Boxes().LastText().find("执行下列SQL语句时出错！"), std::string::npos);
  EXPECT_NE(Boxes().LastText().find("Updat SYSTAB"), std::string::npos);
  EXPECT_EQ(Rows(), 0);

  // A statement that would end the transaction is refused before anything runs.
  dlg.SetSqlText("Insert Into SysCsTab(Cs,CsN) Values(9999,1); COMMIT");
  SmResetMessages();
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_NE(Boxes().LastText().find("COMMIT"), std::string::npos);
  EXPECT_EQ(Rows(), 0);

  dlg.SetSqlText("  ");
  SmResetMessages();
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_EQ(Boxes().LastText(), "没有要执行的SQL语句！");
  EXPECT_TRUE(LogNotes(26).empty());
}

// Yes runs the statements again: when another station has changed the data while the question
// stood, so that they change other numbers of rows than the clerk was asked about, nothing is
// kept or logged and the clerk reads which statement differed. Run again, they are kept.
TEST_P(SqlDlgTest, ASecondRunThatFindsOtherRowsIsTakenBack) {
  for (int n : {1, 2})
    ASSERT_TRUE(
        m_db->ExecuteSQL(FormatStr("Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,%d,'旧')", n)));
  const std::string file = m_db->GetFileName();
  const CSmConnInfo login = m_db->GetConnInfo();
  CSmDatabase stationDb(GetParam());
  CSmStationOnCall station(
      [&] { return stationDb.Open(file, login); },
      [&] {
        return stationDb.ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,3,'旧')") ? 0
                                                                                             : 1;
      });
  ASSERT_TRUE(station.Ready());

  // A table made first changes no rows on either run, whatever the statement before it changed.
  CSmSqlDlg dlg(m_db);
  dlg.SetSqlText(
      "Create Table SqlT(K Long);\nInsert Into SqlT(K) Select CsN From SysCsTab Where Cs=9999;\n"
      "Update SysCsTab Set CsNa='新' Where Cs=9999");
  const std::string changed = "Select Count(*) From SysCsTab Where Cs=9999 And CsNa='新'";
  int stationResult = -1;
  SmResetMessages();
  Boxes().WhileNextShown([&](const std::string&) { stationResult = station.Call(); });
  Boxes().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_EQ(stationResult, 0);
  EXPECT_EQ(
      Boxes().LastText(),
      "提交时SQL语句处理的记录数与询问前不同，数据可能已被另一工作站修改，本次修改没有保存！\n"
      "第2条语句：询问前2条记录，提交时3条记录\n"
      "第3条语句：询问前2条记录，提交时3条记录\n"
      "请重新执行SQL语句。");
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(m_db->QueryInt(changed), 0);
  EXPECT_FALSE(m_db->TableExists("SqlT"));
  EXPECT_TRUE(LogNotes(26).empty());

  SmResetMessages();
  Boxes().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_EQ(Boxes().LastText(), "SQL语句处理完毕！提交吗？");
  EXPECT_EQ(m_db->QueryInt(changed), 3);
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SqlT"), 3);
  EXPECT_EQ(LogNotes(26).size(), 1u);
}

TEST_P(SqlDlgTest, ScriptsAreReadAndSavedAsGbk) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/修改.sql";
  CSmSqlDlg dlg(m_db);

  SmResetMessages();
  dlg.SaveScript();  // an empty editor asks for no file
  EXPECT_TRUE(Boxes().Shown().empty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

  dlg.SetSqlText("Update SYSTAB Set NA='糖厂'\n");
  Boxes().QueueFileName(path);
  dlg.SaveScript();
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::string gbk;
  ASSERT_TRUE(Utf8ToGbk("Update SYSTAB Set NA='糖厂'\r\n", gbk));
  EXPECT_EQ(file.readAll().toStdString(), gbk);

  dlg.SetSqlText("");
  Boxes().QueueFileName(path);
  dlg.ReadScript();
  EXPECT_EQ(dlg.GetSqlText(), "Update SYSTAB Set NA='糖厂'\n");

  // A file that cannot be read or written says so and leaves the text.
  SmResetMessages();
  Boxes().QueueFileName(dir.path().toStdString() + "/无.sql");
  dlg.ReadScript();
  EXPECT_EQ(Boxes().LastText(), "不能读取文件“" + dir.path().toStdString() + "/无.sql”！");
  Boxes().QueueFileName(dir.path().toStdString() + "/无/x.sql");
  dlg.SaveScript();
  EXPECT_EQ(Boxes().LastText(), "不能保存文件“" + dir.path().toStdString() + "/无/x.sql”！");
  EXPECT_EQ(dlg.GetSqlText(), "Update SYSTAB Set NA='糖厂'\n");
}
