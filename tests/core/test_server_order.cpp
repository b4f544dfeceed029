// Texts compare in byte order on the server as on the data file, whatever locale the server is
// installed in (the suite's cluster in zh_CN.UTF-8, as a mill's, where ':' comes before '0'): a
// new year is made in it, and a year an earlier version made in the language's order is given it
// as it is opened, whole or not at all. A range or a prefix of codes stays an index read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"
#include "tests/common/SmEarlierYear.h"
#include "tests/common/SmTestRows.h"
#include "tests/core/test_db_fixture.h"

namespace {

// Codes as clerks, imports and SQL write them: digits and what follows them among the bytes, a
// dash and a bar the languages' orders pass over, a wide digit, Chinese. No small letter: the
// data file compares letters without their case.
const std::vector<std::string> kCodes = {"A1", ":", "9",  "10",   "A-1", "B|7",
                                         "0",  "Z", ";1", "甘蔗", "１",  "-5"};

std::string InByteOrder() {
  std::vector<std::string> codes = kCodes;
  std::sort(codes.begin(), codes.end());
  std::string text;
  for (const std::string& code : codes) text += (text.empty() ? "" : "|") + code;
  return text;
}

// The codes in table T(K Char(10)), with a unique key on K.
void StoreCodes(CSmDatabase& db) {
  ASSERT_TRUE(db.ExecuteSQL("Create Table T(K Char(10),V VarChar(20),N Long)"));
  ASSERT_TRUE(db.ExecuteSQL("Create Unique Index TK On T(K)"));
  for (const std::string& code : kCodes)
    ASSERT_TRUE(db.ExecuteSQL("Insert Into T(K,V,N) Values('" + code + "','" + code + "',1)"));
}

// The plan of the highest code that begins with a digit, read as new numbers are read, where
// the server may not read the whole table: an index read, or a table read it had to make.
std::string PlanOfTheNumbersRange(CSmDatabase& db) {
  EXPECT_TRUE(db.ExecuteSQL("Set enable_seqscan=off"));
  return SmJoinedRows(&db, "Explain Select Max(K) From T Where K>='0' And K<':'");
}

class ServerOrder : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { SmResetMessages(); }
  CSmDatabase m_db{GetParam()};
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, ServerOrder, testing::Values(0, 1, 2));

// The same codes come in the same order on every engine, the bytes', and a range of them holds
// what the bytes put in it; on the server a new year is in the C locale whatever the cluster's.
TEST_P(ServerOrder, ANewYearReadsInTheDataFilesOrder) {
  ASSERT_NO_FATAL_FAILURE(SmFreshTestDatabase(m_db, "o"));
  ASSERT_NO_FATAL_FAILURE(StoreCodes(m_db));
  EXPECT_EQ(SmJoinedRows(&m_db, "Select K From T Order By K"), InByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, "Select V From T Order By V"), InByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, "Select Max(K) From T Where K>='0' And K<':'"), "9");
  // Only ASCII letters have a case, as on the data file.
  EXPECT_EQ(SmJoinedRows(&m_db, "Select UCase('ａb甘') From T Where K='0'"), "ａB甘");
  if (GetParam() == 0) return;
  EXPECT_EQ(SmJoinedRows(&m_db,
                         "Select datcollate||' '||datctype From pg_database Where "
                         "datname=current_database()"),
            "C C");
  EXPECT_EQ(PlanOfTheNumbersRange(m_db).find("Seq Scan"), std::string::npos);
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

// The earlier year holds two tables whose texts are in the language's order: T with the codes,
// and U after it, with a code of its own.
class EarlierServerYear : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SmMakeYearAsEarlierVersionsDid(m_db, SmServerTestName("eo")));
    ASSERT_NO_FATAL_FAILURE(StoreCodes(m_db));
    ASSERT_TRUE(m_db.ExecuteSQL("Create Table U(K Char(10),N Long)"));
    ASSERT_TRUE(m_db.ExecuteSQL("Insert Into U(K,N) Values(':',1)"));
    ASSERT_NO_FATAL_FAILURE(SmGiveTextsTheDatabasesOrder(m_db));
    ASSERT_EQ(SmJoinedRows(&m_db, "Select Count(*) From T Where K>='0' And K<':'"), "0")
        << "the codes compare in the language's order, as an earlier version left them";
    m_before = SmJoinedRows(&m_db, SmPgColumnsOutOfByteOrderSql());
    ASSERT_EQ(m_before, "t|t|u");
    SmResetMessages();
  }

  // Whether nothing was changed: every table still in the language's order.
  void ExpectLeftAsItWas() {
    EXPECT_EQ(SmJoinedRows(&m_db, SmPgColumnsOutOfByteOrderSql()), m_before);
    EXPECT_EQ(SmJoinedRows(&m_db, "Select Count(*) From T Where K>='0' And K<':'"), "0");
  }

  CSmDatabase m_db{2};
  std::string m_before;
};

// Its text columns are given the byte order once, with their rows and keys, in every table: it
// reads as a new year does, a table made in it later compares so too (one of the session, or one
// the server keeps no log of, alike), and the range of numbers is an index read.
TEST_F(EarlierServerYear, IsGivenTheByteOrderWhole) {
  EXPECT_TRUE(m_db.GiveTextsByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, SmPgColumnsOutOfByteOrderSql()), "");
  EXPECT_EQ(SmJoinedRows(&m_db, "Select K From T Order By K"), InByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, "Select Max(K) From T Where K>='0' And K<':'"), "9");
  EXPECT_EQ(SmJoinedRows(&m_db, "Select Count(*) From U Where K>'9'"), "1");
  EXPECT_EQ(PlanOfTheNumbersRange(m_db).find("Seq Scan"), std::string::npos);
  EXPECT_FALSE(m_db.ExecuteSQL("Insert Into T(K,V,N) Values('9','',2)", {}, 128, false));
  EXPECT_EQ(m_db.LastFailure(), SmDbFailure::Duplicate);
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table Later(K Char(5),V VarChar(9))"));
  ASSERT_TRUE(m_db.ExecuteSQL("Alter Table T Alter Column V VarChar(30)"));
  EXPECT_EQ(SmJoinedRows(&m_db, SmPgColumnsOutOfByteOrderSql()), "");
  for (const char* kind : {"Temp", "Temporary", "Unlogged"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(m_db.ExecuteSQL(std::string("Create ") + kind + " Table W(K Char(5))"));
    ASSERT_TRUE(m_db.ExecuteSQL("Insert Into W(K) Values('0')"));
    ASSERT_TRUE(m_db.ExecuteSQL("Insert Into W(K) Values(':')"));
    EXPECT_EQ(SmJoinedRows(&m_db, "Select K From W Order By K"), "0|:");
    ASSERT_TRUE(m_db.ExecuteSQL("Drop Table W"));
  }
  EXPECT_TRUE(m_db.GiveTextsByteOrder());  // nothing left to do
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

// Another station's change holds its second table past the wait: nothing is changed, the first
// table neither, and nothing is said (the clerk changed nothing). Once the change has ended the
// next log-in gives it the order.
TEST_F(EarlierServerYear, HeldByAnotherStationIsLeftAsItWasAndTriedAgain) {
  CSmDatabase other(2);
  ASSERT_TRUE(other.Open(m_db.GetFileName(), SmPgLogin(2)));
  ASSERT_TRUE(other.BeginTrans());
  ASSERT_TRUE(other.ExecuteSQL("Update U Set N=2"));
  EXPECT_FALSE(m_db.GiveTextsByteOrder());
  ExpectLeftAsItWas();
  // The other station's change is open in this process too: a box would show once it has ended.
  ASSERT_TRUE(other.Rollback());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
  ExpectLeftAsItWas();
  EXPECT_TRUE(m_db.GiveTextsByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, "Select K From T Order By K"), InByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, SmPgColumnsOutOfByteOrderSql()), "");
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
}

// A refusal of the server is told with what to do about it: the owner's log-in only where the
// server wants the owner (a user who may write the tables but does not own them); what else
// refuses it (a row policy of the mill's own on a code) goes to the database's administrator.
// Nothing is changed either way, and once the cause is gone the next log-in gives the order.
TEST_F(EarlierServerYear, ARefusalAsksForTheOwnersLogInOnlyWhereTheServerWantsTheOwner) {
  constexpr const char* kOwnersLogIn = "请用建立这个年度的数据库用户登录一次，程序会再次修改。";
  constexpr const char* kToTheAdministrator =
      "请把上面的原因告诉数据库管理员，程序在下次登录时会再次修改。";
  struct Case {
    const char* name;
    bool asTheClerk;      // logged in as a user who owns no table; else a policy is made
    const char* asks;     // what the box asks for
    const char* notAsks;  // what it must not ask for
  };
  const Case cases[] = {{"not the owner", true, kOwnersLogIn, kToTheAdministrator},
                        {"a row policy", false, kToTheAdministrator, kOwnersLogIn}};
  {
    // A clerk's user of the mill, who writes every table of the year and owns none (left for the
    // next run: the cluster's users outlive the databases).
    CSmDatabase master(2);
    ASSERT_TRUE(master.Open("master", SmPgLogin(2)));
    master.ExecuteSQL("Create Role smyearclerk Login Password 'smyearclerk'", {}, 128, false);
    ASSERT_EQ(master.QueryInt("Select Count(*) From pg_roles Where rolname='smyearclerk'"), 1);
  }
  ASSERT_TRUE(m_db.ExecuteSQL("Grant All On All Tables In Schema " +
                              SmJoinedRows(&m_db, "Select current_schema()") + " To smyearclerk"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmResetMessages();
    CSmDatabase year(2);
    CSmConnInfo login = SmPgLogin(2);
    if (c.asTheClerk) {
      login.user = "smyearclerk";
      login.password = "smyearclerk";
    } else {
      ASSERT_TRUE(m_db.ExecuteSQL("Create Policy SmCodes On U Using (K<>'x')"));
    }
    ASSERT_TRUE(year.Open(m_db.GetFileName(), login)) << year.LastError();
    EXPECT_FALSE(year.GiveTextsByteOrder());
    ExpectLeftAsItWas();
    const std::vector<std::string> shown = SmShownTexts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("当前年度的数据库是早先的版本按服务器所用语言的顺序建立的", 0), 0u)
        << shown[0];
    EXPECT_NE(shown[0].find(c.asks), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find(c.notAsks), std::string::npos) << shown[0];
  }
  ASSERT_TRUE(m_db.ExecuteSQL("Drop Policy SmCodes On U"));
  SmResetMessages();
  EXPECT_TRUE(m_db.GiveTextsByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, SmPgColumnsOutOfByteOrderSql()), "");
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
}

// A view of the mill's own on the tickets uses their texts, and the server changes no column a
// view uses: nothing is tried, and the box names the view and the table, and what to do, whoever
// is logged in. Once the view is gone the next log-in gives the year the order.
TEST_F(EarlierServerYear, AViewOnItsTextsIsNamedWithWhatToDo) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create View Codes As Select K From U Where N>0"));
  for (int login = 0; login < 2; ++login) {
    SmResetMessages();
    EXPECT_FALSE(m_db.GiveTextsByteOrder());
    ExpectLeftAsItWas();
    EXPECT_EQ(SmShownTexts(),
              std::vector<std::string>{
                  "当前年度的数据库是早先的版本按服务器所用语言的顺序建立的，代码等文字按这种语言"
                  "的顺序排列（如“:”排在“0”前面），与数据文件的顺序不同。本次登录没能把它改为按"
                  "字节顺序，没有作任何修改：\n视图“codes”用到表u的文字列，服务器不能改变视图用"
                  "到的列。\n请数据库管理员删除这些视图（或改为不用这些列）后重新登录，程序会再次"
                  "修改，之后可以重新建立视图。"});
  }
  ASSERT_TRUE(m_db.ExecuteSQL("Drop View Codes"));
  SmResetMessages();
  EXPECT_TRUE(m_db.GiveTextsByteOrder());
  EXPECT_EQ(SmJoinedRows(&m_db, SmPgColumnsOutOfByteOrderSql()), "");
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}
