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

// A keyword is found in a statement as it stands and as translated for the engine: a mark the
// translation takes away may end a quote or open a note.
TEST(SqlStatements, RefusedKeywordsAsTheEngineReadsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> statements;
    bool server;
    const char* refused;
  };
  const Case cases[] = {
      {"a later statement", {"update a set b=1", "commit"}, false, "COMMIT"},
      {"beyond the data file", {"Attach 'x' as y"}, false, "ATTACH"},
      {"a word beginning like one", {"update vacuums set a=1"}, false, ""},
      {"the server's commit", {"End Work"}, true, "END"},
      {"two words", {"prepare transaction 'x'"}, true, "PREPARE TRANSACTION"},
      {"a statement merely prepared", {"prepare q as select 1"}, true, ""},
      {"an index made concurrently",
       {"create /* now */ index\nconcurrently i on t(a)"},
       true,
       "CREATE INDEX CONCURRENTLY"},
      {"a unique one",
       {"Create Unique Index Concurrently i On t(a)"},
       true,
       "CREATE UNIQUE INDEX CONCURRENTLY"},
      {"one dropped so",
       {"select 1", "Drop Index Concurrently i"},
       true,
       "DROP INDEX CONCURRENTLY"},
      {"on the data file an index named so", {"create index concurrently on t(a)"}, false, ""},
      {"an index rebuilt so", {"reindex index concurrently i"}, true, "REINDEX INDEX CONCURRENTLY"},
      {"a table's, the word among the options",
       {"Reindex /* all */ (Verbose, Concurrently 1) Table \"t\""},
       true,
       "REINDEX TABLE CONCURRENTLY"},
      {"a table's, the options before the word",
       {"REINDEX (TABLESPACE \"x\") TABLE CONCURRENTLY t"},
       true,
       "REINDEX TABLE CONCURRENTLY"},
      {"a whole database's, with or without the word",
       {"Reindex (Concurrently) Database d"},
       true,
       "REINDEX DATABASE"},
      {"a schema's", {"reindex schema public"}, true, "REINDEX SCHEMA"},
      {"a table's in the transaction", {"Reindex (Verbose) Table t", "reindex index i"}, true, ""},
      {"a word among a call's arguments", {"select concat(concurrently) from t"}, true, ""},
      {"a note the translation opens",
       {"Select 1 /\x07*\x08 ' */ ; COMMIT ; --'"},
       false,
       "COMMIT"},
      {"a dollar quote the translation closes",
       {"Select $Numeric$ x $\x07Numeric\x08$ ; ABORT ; $Numeric$"},
       true,
       "ABORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SmFindRefusedSqlKeyword(c.statements, c.server), c.refused);
  }
}

// The server's ODBC driver drops a "}" outside quotes and notes wherever it stands and unwraps
// "{oj ...}": such a brace is found in every reading of the server, never on the data file.
TEST(SqlStatements, BracesTheServerDriverDropsAreFound) {
  struct Case {
    const char* name;
    std::string statement;
    bool server;
    const char* dropped;
  };
  const Case cases[] = {
      {"inside a word", "COM}MIT", true, "}"},
      {"an escape around", "{oj End}", true, "{"},
      {"after a quote that a backslash may end or not", "Select '\\'}'", true, "}"},
      {"in quotes, quoted names and dollar quotes", "Select '{}', \"}\", $t$ } $t$", true, ""},
      {"in a note", "Select 1 /* } */", true, ""},
      {"on the data file", "COM}MIT", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SmFindDroppedSqlCharacter({c.statement}, c.server), c.dropped);
  }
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

// Texts that would end, open or split the window's transaction, whatever stands before the
// statement, are refused before anything runs, so that 否 keeps nothing and 是 nothing unlogged;
// so are the braces the server's driver would drop or unwrap (the data file's engine refuses the
// statement itself). Keywords and braces inside quotes and notes are no statements, and such
// texts run and are kept on 是 with their log row.
TEST_P(SqlDlgTest, TransactionStatementsAreRefusedWhereverTheyStand) {
  const std::string first = "Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,1,'a');";
  const std::string second = "\nInsert Into SysCsTab(Cs,CsN,CsNa) Values(9999,2,'b')";
  const std::string bom = "\xEF\xBB\xBF";
  const auto keyword = [](const char* word) {
    return FormatStr("不能执行%s语句：语句由本窗口在一个事务中执行，提交与否在执行后询问。", word);
  };
  const auto brace = [&](const char* dropped) {
    if (GetParam() == 0) return std::string("执行下列SQL语句时出错！");
    return FormatStr(
        "不能执行SQL语句：引号和注释以外的“%s”在送往服务器时会被去掉，服务器执行的将"
        "不是所写的语句。",
        dropped);
  };
  struct Case {
    const char* name;
    std::string text;
    std::string refused;  // what the box says; empty: run
    long kept;            // rows of 9999 after 是
  };
  const Case cases[] = {
      {"after a form feed", first + "\n\fCOMMIT;" + second, keyword("COMMIT"), 0},
      {"after vertical tabs", first + "\v \vcommit work;" + second, keyword("COMMIT"), 0},
      {"after notes of both forms", first + " /* it's; */ -- ;\n End;" + second, keyword("END"), 0},
      {"the server's rollback", first + "\r\nabort;" + second, keyword("ABORT"), 0},
      {"a transaction begun", first + "Start Transaction;" + second, keyword("START"), 0},
      {"begin", "begin;" + first + "commit", keyword("BEGIN"), 0},
      {"a savepoint", first + "Savepoint s;" + second + ";Rollback To s", keyword("SAVEPOINT"), 0},
      {"a savepoint released", first + "Release s;" + second, keyword("RELEASE"), 0},
      {"prepared to commit", first + "Prepare Transaction 'x'", keyword("PREPARE TRANSACTION"), 0},
      {"after a byte order mark", first + "\n" + bom + "COMMIT;" + second, keyword("COMMIT"), 0},
      {"after byte order marks among blanks", first + " " + bom + "\t" + bom + "End;" + second,
       keyword("END"), 0},
      {"a rollback after a byte order mark", first + bom + "Rollback;" + second,
       keyword("ROLLBACK"), 0},
      {"a brace inside a word", first + "COM}MIT;" + second, brace("}"), 0},
      {"a brace before a word", first + "}End;" + second, brace("}"), 0},
      {"an escape around", first + "{oj Rollback};" + second, brace("{"), 0},
      {"after a doubled quote", "Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,1,'it''s;');COMMIT",
       keyword("COMMIT"), 0},
      {"keywords in quotes", "Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,1,'commit; end')", "",
       1},
      {"keywords and braces in notes",
       "-- COMMIT;\n/* ROLLBACK; } */ " + first + " -- ;abort}\n" + second + "/* ;end */", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSmSqlDlg dlg(m_db);
    dlg.SetSqlText(c.text);
    for (const int answer : {SM_IDNO, SM_IDYES}) {
      SmResetMessages();
      Boxes().QueueAnswer(answer);
      EXPECT_FALSE(dlg.RunSql());
      const bool kept = answer == SM_IDYES && c.refused.empty();
      EXPECT_EQ(Rows(), kept ? c.kept : 0);
      EXPECT_EQ(LogNotes(26), kept ? std::vector<std::string>{"执行SQL语句：" + c.text}
                                   : std::vector<std::string>());
      if (!c.refused.empty()) {
        EXPECT_NE(Boxes().LastText().find(c.refused), std::string::npos);
      }
    }
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From SysCsTab Where Cs=9999"));
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From SmLog Where nTaskID=26"));
  }
  // Braces in quotes are stored as written.
  CSmSqlDlg quoted(m_db);
  quoted.SetSqlText("Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,1,'{oj}')");
  Boxes().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(quoted.RunSql());
  EXPECT_EQ(m_db->QueryCountString("Max(CsNa) From SysCsTab Where Cs=9999"), "{oj}");
  ASSERT_TRUE(m_db->ExecuteSQL("Delete From SysCsTab Where Cs=9999"));
  ASSERT_TRUE(m_db->ExecuteSQL("Delete From SmLog Where nTaskID=26"));
  if (GetParam() == 0) return;
  // A block of the server may hold a COMMIT: the server refuses it inside the window's
  // transaction, and the block changes nothing.
  CSmSqlDlg dlg(m_db);
  dlg.SetSqlText("DO $$ BEGIN " + first + " COMMIT; END $$");
  SmResetMessages();
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_NE(Boxes().LastText().find("执行下列SQL语句时出错！"), std::string::npos);
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(LogNotes(26).empty());
}

// The server builds, rebuilds or drops an index concurrently only outside a transaction, and the
// window runs its statements in one: such a statement is refused before anything runs, with the
// reason and the way that does run, where the server would say only that it cannot.
TEST_P(SqlDlgTest, AnIndexMadeOrDroppedConcurrentlyIsRefusedWithItsReason) {
  if (GetParam() == 0) return;  // the data file's engine has no such statement
  const std::string reason =
      "语句由本窗口在一个事务中执行，提交与否在执行后询问。去掉CONCURRENTLY即可在本窗口中执行。";
  ASSERT_TRUE(m_db->ExecuteSQL("Create Index SysCsTabN On SysCsTab(CsN)"));
  const std::pair<const char*, const char*> statements[] = {
      {"Create Index Concurrently SysCsTabNa On SysCsTab(CsNa)", "CREATE INDEX CONCURRENTLY"},
      {"create unique index concurrently SysCsTabNa on SysCsTab(Cs,CsN)",
       "CREATE UNIQUE INDEX CONCURRENTLY"},
      {"Drop Index Concurrently SysCsTabN", "DROP INDEX CONCURRENTLY"},
      {"Reindex Index Concurrently SysCsTabN", "REINDEX INDEX CONCURRENTLY"},
      {"REINDEX (CONCURRENTLY) TABLE SysCsTab", "REINDEX TABLE CONCURRENTLY"},
  };
  for (const auto& [statement, head] : statements) {
    SCOPED_TRACE(statement);
    CSmSqlDlg dlg(m_db);
    dlg.SetSqlText(std::string("Insert Into SysCsTab(Cs,CsN,CsNa) Values(9999,1,'a');") +
                   statement);
    SmResetMessages();
    Boxes().QueueAnswer(SM_IDYES);
    EXPECT_FALSE(dlg.RunSql());
    EXPECT_EQ(Boxes().LastText(), std::string("不能执行") + head + "语句：" + reason);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(m_db->IndexExists("SysCsTabNa"), 0);
    EXPECT_EQ(m_db->IndexExists("SysCsTabN"), 1);
    EXPECT_TRUE(LogNotes(26).empty());
  }
  // Without it the index is made in the window's transaction, and kept on 是.
  CSmSqlDlg dlg(m_db);
  dlg.SetSqlText("Create Index SysCsTabNa On SysCsTab(CsNa)");
  Boxes().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_EQ(m_db->IndexExists("SysCsTabNa"), 1);
}

// The window's statements run on a connection of their own: the program's connection learns the
// tables they made, so that its statements adapt to their columns.
TEST_P(SqlDlgTest, TheProgramKnowsTheTablesTheWindowMade) {
  EXPECT_EQ(TrimChars(m_db->QueryCountString("Max(NA+'') From SYSTAB")), Unit());
  CSmSqlDlg dlg(m_db);
  dlg.SetSqlText(
      "Create Table SqlCat(A varchar(4), B varchar(4)); Insert Into SqlCat(A,B) Values('ab','cd')");
  Boxes().QueueAnswer(SM_IDYES);
  EXPECT_FALSE(dlg.RunSql());
  EXPECT_EQ(m_db->QueryCountString("Max(A+B) From SqlCat"), "abcd");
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
