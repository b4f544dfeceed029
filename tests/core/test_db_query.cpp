/*
 * Tests CSmQuery reading rows from a fresh data file. A query is declared with counts of integer,
 * number and text columns, and each getter takes a position within its own kind. Nulls read as 0
 * or empty, and texts lose their trailing blanks. Positions past the counts, statements that fail,
 * and rows that cannot be read are reported through the message service. A statement kept prepared
 * still follows the table and file that are current at each run.
 */
#include <gtest/gtest.h>

#include "core/SmQuery.h"
#include "tests/core/test_db_fixture.h"

using DbQuery = DataFileTest;

TEST_F(DbQuery, ReadsByDeclaredPositionAndResetsAtEnd) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Long,D Double,S CHAR(20),E CHAR(10))"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T Values(7,2.5,'ab  ',NULL)"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(N) Values(8)"));
  CSmQuery q(1, 1, 2, &m_db);
  ASSERT_TRUE(q.Open("Select N,D,S,E From T Order By N"));
  ASSERT_FALSE(q.IsEOF());
  EXPECT_EQ(q.GetInt(0), 7);
  EXPECT_DOUBLE_EQ(q.GetDouble(0), 2.5);
  EXPECT_EQ(q.GetString(0), "ab");  // trailing blanks go
  EXPECT_EQ(q.GetString(1), "");    // null text
  q.MoveNext();
  EXPECT_EQ(q.GetInt(0), 8);
  EXPECT_DOUBLE_EQ(q.GetDouble(0), 0.0);  // null number
  // GetIntValues gives the integers of the current row in declared order.
  EXPECT_EQ(q.GetIntValues(), std::vector<long>{8});
  q.MoveNext();
  EXPECT_TRUE(q.IsEOF());
  // Past the last row the values are reset to 0, and reading them shows no message.
  EXPECT_EQ(q.GetInt(0), 0);
  EXPECT_EQ(ShownCount(), 0u);

  // Reused for another layout; no rows: true at once with reset values.
  q.SetColumnCounts(2, 0, 0, &m_db);
  // After SetColumnCounts the same object takes a different layout: two integers and no numbers or
  // texts.
  ASSERT_TRUE(q.Open("Select N,N From T Where N>100"));
  EXPECT_TRUE(q.IsEOF());
  EXPECT_EQ(q.GetIntValues(), (std::vector<long>{0, 0}));
}

// Only blanks at the end go: spaces, tabs and line ends; those inside and in front stay.
TEST_F(DbQuery, TextsLoseTheirTrailingBlanksOnly) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Long,S CHAR(20))"));
  const std::pair<const char*, const char*> cases[] = {
      {"ab  ", "ab"}, {"a b\t\r\n", "a b"}, {" \t\n ", ""},      {"  x", "  x"},
      {"", ""},       {"甘蔗  ", "甘蔗"},   {"x\n y ", "x\n y"}, {"z", "z"}};
  int n = 0;
  // The texts are bound rather than written into the statement, so tabs and line ends reach the
  // table exactly as given.
  for (const auto& c : cases) {
    ASSERT_TRUE(m_db.ExecuteBound("Insert Into T(N,S) Values(?,?)", {},
                                  {SmDbValue::OfInt(n++), SmDbValue::OfText(c.first)}));
  }
  CSmQuery q(0, 0, 1, &m_db);
  ASSERT_TRUE(q.Open("Select S From T Order By N"));
  for (const auto& c : cases) {
    ASSERT_FALSE(q.IsEOF());
    EXPECT_EQ(q.GetString(0), c.second) << "stored: \"" << c.first << "\"";
    q.MoveNext();
  }
  EXPECT_TRUE(q.IsEOF());
}

TEST_F(DbQuery, PositionsPastTheCountAreReported) {
  // One column of each kind makes position 0 the only valid one, so both 1 and -1 are out of
  // range.
  CSmQuery q(1, 1, 1, &m_db);
  ASSERT_TRUE(q.Open("Select 1,2.0,'x'"));
  struct Case {
    int which;
    int pos;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, "执行查询时，第1个整数值超界！"},   {0, -1, "执行查询时，第-1个整数值超界！"},
      {1, 3, "执行查询时，第3个数值超界！"},     {1, -2, "执行查询时，第-2个数值超界！"},
      {2, 1, "执行查询时，第1个字符串值超界！"}, {2, -1, "执行查询时，第-1个字符串值超界！"}};
  for (const Case& c : cases) {
    // Messages are reset for each case, so each bad read must show exactly one message, naming the
    // asked position.
    SmResetMessages();
    if (c.which == 0) {
      EXPECT_EQ(q.GetInt(c.pos), 0);
    } else if (c.which == 1) {
      EXPECT_EQ(q.GetDouble(c.pos), 0.0);
    } else {
      EXPECT_EQ(q.GetString(c.pos), "");
    }
    ASSERT_EQ(ShownCount(), 1u);
    EXPECT_EQ(Shown(), c.text);
    EXPECT_EQ(CSmMessageService::Instance().Shown()[0].flags & SM_MB_ICONERROR, SM_MB_ICONERROR);
  }
}

TEST_F(DbQuery, OpenFailuresAreReportedInPlainBoxes) {
  CSmQuery q(1, 0, 0, &m_db);
  EXPECT_FALSE(q.Open("Select Nothing From Nowhere"));
  // The engine's reason stands beside the statement.
  EXPECT_EQ(Shown(),
            "near \"Nothing\": syntax error\n执行下列SQL语句时出错！\nSelect Nothing From Nowhere");
  // The box is exactly SM_MB_OK, with no icon and no extra buttons.
  EXPECT_EQ(CSmMessageService::Instance().Shown()[0].flags, unsigned{SM_MB_OK});
  // Fewer columns than declared cannot be bound.
  SmResetMessages();
  // Two integers and one text need three columns, but "Select 1,2" yields only two.
  CSmQuery two(2, 0, 1, &m_db);
  EXPECT_FALSE(two.Open("Select 1,2"));
  EXPECT_EQ(ShownCount(), 1u);
  // A closed connection.
  SmResetMessages();
  m_db.Close();
  EXPECT_FALSE(q.Open("Select 1 Where 'a' Like 'b\x07*\x08'"));
  // The report shows the pattern with its \x07 and \x08 marks dropped, as it shows every
  // statement.
  EXPECT_EQ(Shown(), "执行下列SQL语句时数据库未打开！\nSelect 1 Where 'a' Like 'b*'");
  // Two statements in one text are refused.
  ASSERT_TRUE(m_db.Open(m_path));
  SmResetMessages();
  // If the Drop had run, this QueryInt would fail with a message; the count of 0 with no message
  // shown proves the table still exists.
  EXPECT_FALSE(m_db.ExecuteSQL("Delete From SysCsTab; Drop Table SysCsTab", "", 128, false));
  EXPECT_EQ(m_db.QueryInt("Select Count(*) From SysCsTab"), 0);
  EXPECT_EQ(ShownCount(), 0u);
}

TEST_F(DbQuery, NamesAreKeptButNotRequired) {
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4,1,'a','b')"));
  // Two integers and two texts, so GetString(1) reads the trimmed CsVal.
  CSmQuery q(2, 0, 2, &m_db);
  q.SetFieldName(0, 0, "Cs");  // reading by position either way
  ASSERT_TRUE(q.Open("Select Cs,CsN,Rtrim(CsNa),Rtrim(CsVal) From SysCsTab"));
  EXPECT_EQ(q.GetInt(0), 4);
  EXPECT_EQ(q.GetInt(1), 1);
  EXPECT_EQ(q.GetString(1), "b");
}

TEST_F(DbQuery, ARowThatCannotBeReadIsReported) {
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsVal) Values(1,2,'abc')"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsVal) Values(1,0,'abc')"));
  CSmQuery q(0, 0, 1, &m_db);
  ASSERT_TRUE(q.Open("Select Mid(CsVal,CsN) From SysCsTab"));
  // The first row reads Mid('abc',2), which is "bc".
  EXPECT_EQ(q.GetString(0), "bc");
  EXPECT_EQ(ShownCount(), 0u);
  EXPECT_FALSE(q.ReadFailed());
  q.MoveNext();  // Mid from position 0 fails
  EXPECT_TRUE(q.IsEOF());
  // ReadFailed tells a row that failed apart from an ordinary end, since IsEOF is true in both
  // cases.
  EXPECT_TRUE(q.ReadFailed());
  EXPECT_EQ(Shown(),
            "Mid: invalid argument\n执行下列SQL语句时出错！\nSelect Mid(CsVal,CsN) From SysCsTab");
}

// Values are read by the declared kind whatever the engine stored; statements are kept prepared
// between runs, yet each run sees the table as it is now and the file open now.
TEST_F(DbQuery, KeptStatementsFollowTheTablesAndTheFileOpenNow) {
  const std::string select = "Select N,D,S From T";
  // Each call opens a new CSmQuery on the same text, so the kept statement is reused across the
  // changes below.
  auto readRow = [&](long n, double d, const std::string& s) {
    CSmQuery q(1, 1, 1, &m_db);
    ASSERT_TRUE(q.Open(select));
    ASSERT_FALSE(q.IsEOF());
    EXPECT_EQ(q.GetInt(0), n);
    EXPECT_DOUBLE_EQ(q.GetDouble(0), d);
    EXPECT_EQ(q.GetString(0), s);
  };
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Long,D Double,S CHAR(20))"));
  const std::string insert = "Insert Into T(N,D,S) Values(?,?,?)";
  // Values go in under kinds other than the columns': 7.6 into a Long column reads back as 8, the
  // text "2.5" as 2.5, and 12 as the text "12".
  ASSERT_TRUE(m_db.ExecuteBound(
      insert, {}, {SmDbValue::OfDouble(7.6), SmDbValue::OfText("2.5"), SmDbValue::OfInt(12)}));
  readRow(8, 2.5, "12");
  ASSERT_TRUE(m_db.ExecuteSQL("Drop Table T"));
  // The table is recreated under the same name with the kinds swapped. The same insert and select
  // texts must then run against the new columns: "x" in N reads as 0, and D's 3 as 3.0.
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N CHAR(10),D Long,S Long)"));
  ASSERT_TRUE(m_db.ExecuteBound(
      insert, {}, {SmDbValue::OfText("x"), SmDbValue::OfInt(3), SmDbValue::OfInt(4)}));
  readRow(0, 3.0, "4");

  const std::string other = SmFreshDataFile(SmTestName() + "_other");
  m_db.Close();
  // The same statement texts then run against a different file, and "乙  " comes back trimmed.
  ASSERT_TRUE(m_db.Open(other));
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Long,D Double,S CHAR(20))"));
  ASSERT_TRUE(m_db.ExecuteBound(
      insert, {}, {SmDbValue::OfInt(1), SmDbValue::OfDouble(1.5), SmDbValue::OfText("乙  ")}));
  readRow(1, 1.5, "乙");
  EXPECT_EQ(ShownCount(), 0u);
}
