#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "core/SmQuery.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"
#include "core/SmSystem.h"
#include "tests/common/SmChineseStation.h"
#include "tests/common/SmFakePgServer.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/core/test_server_fixture.h"

namespace {

class ServerDatabase : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_name = SmServerTestName("k" + std::to_string(GetParam()));
    ASSERT_NO_FATAL_FAILURE(SmFreshServerDatabase(m_db, m_name));
    SmResetMessages();
  }
  // The server ends the connection of m_db, as a server restart or a dropped network would.
  void CutConnection() {
    const long pid = m_db.QueryInt("Select pg_backend_pid()");
    CSmDatabase master(GetParam());
    ASSERT_TRUE(master.Open("master", SmPgLogin(GetParam())));
    ASSERT_TRUE(master.ExecuteSQL(FormatStr("Select pg_terminate_backend(%ld)", pid)));
    const std::string alive = FormatStr("Select Count(*) From pg_stat_activity Where pid=%ld", pid);
    for (int k = 0; k < 200 && master.QueryInt(alive) > 0; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  CSmDatabase m_db{GetParam()};
  std::string m_name;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, ServerDatabase, testing::Values(1, 2));

TEST_P(ServerDatabase, OpensThroughTheDriverAndKnowsItsServer) {
  EXPECT_TRUE(m_db.OnPostgres());
  EXPECT_EQ(m_db.GetFileName(true), m_name);
  EXPECT_EQ(m_db.GetFileName(false), m_name);  // PostgreSQL names no file of a database
  // The server on loopback is this machine.
  EXPECT_EQ(m_db.GetServerMachineName(), GetComputerNameText());
  EXPECT_TRUE(m_db.IsServerMachine());
  const CSmConnInfo info = m_db.GetConnInfo();
  EXPECT_EQ(info.database, m_name);
  EXPECT_EQ(info.user, SmPgEnv("SM_PG_USER"));
  // A wrong password opens nothing and shows nothing.
  CSmConnInfo wrong = SmPgLogin(GetParam());
  wrong.password = "not-the-password";
  CSmDatabase other(GetParam());
  EXPECT_FALSE(other.Open(m_name, wrong));
  EXPECT_FALSE(other.IsOpen());
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

TEST_P(ServerDatabase, CatalogueOperations) {
  ASSERT_TRUE(
      m_db.ExecuteSQL("Create Table NHDir(KNO Char(15),NA Char(30),CS0 Numeric(12,2),"
                      "N \x07Long\x08,B Image)"));
  ASSERT_TRUE(m_db.ExecuteSQL("Create Index NHDir On NHDir(KNO)"));
  EXPECT_TRUE(m_db.TableExists("NHDir"));
  EXPECT_TRUE(m_db.TableExists("nhdir"));
  EXPECT_FALSE(m_db.TableExists("GP"));
  ASSERT_TRUE(m_db.ExecuteSQL("Create Index NHDirName On NHDir(NA)"));
  EXPECT_TRUE(m_db.IndexExists("nhdirname"));
  EXPECT_FALSE(m_db.IndexExists("Missing"));
  int length = 0;
  EXPECT_TRUE(m_db.ColumnExists("NHDir", "KNO", &length));
  EXPECT_EQ(length, 15);
  EXPECT_FALSE(m_db.ColumnExists("NHDir", "TEL"));

  std::vector<std::string> columns[4];
  std::vector<long> widths;
  EXPECT_EQ(m_db.GetTableColumns("NHDir", columns, &widths), 5);
  EXPECT_EQ(columns[0], std::vector<std::string>{"n"});
  EXPECT_EQ(columns[1], std::vector<std::string>{"cs0"});
  EXPECT_EQ(columns[2], (std::vector<std::string>{"kno", "na"}));
  EXPECT_EQ(widths, (std::vector<long>{15, 30}));
  EXPECT_EQ(columns[3], std::vector<std::string>{"b"});
  std::vector<std::string> none[4];
  EXPECT_EQ(m_db.GetTableColumns("Missing", none), 0);

  ASSERT_TRUE(m_db.ExecuteSQL("Create Table GP(KNO Char(15))"));
  std::vector<std::string> tables;
  EXPECT_EQ(m_db.GetUserTables(&tables), 2);
  EXPECT_EQ(m_db.DatabaseExists(m_name), 1);
  EXPECT_EQ(m_db.DatabaseExists(MakeUpperCopy(m_name)), 1);
  EXPECT_EQ(m_db.DatabaseExists("tsd99999999"), 0);

  // A new column is filled with its default on every row, in one change.
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into GP(KNO) Values('1')"));
  EXPECT_TRUE(m_db.AddColumn("GP", "PR", 1, 12, 2));
  EXPECT_TRUE(m_db.AddColumn("GP", "NT", 2, 60, 0, "'无'"));
  EXPECT_FALSE(m_db.AddColumn("GP", "NT", 2, 60, 0));  // exists already
  EXPECT_EQ(m_db.QueryCountString("Max(NT) From GP"), "无");
  EXPECT_EQ(m_db.QueryInt("Select Count(*) From GP Where PR=0"), 1);
  EXPECT_TRUE(m_db.ExecuteSQL("Drop Index NHDir.NHDir"));
  EXPECT_TRUE(m_db.TablesAreEmpty("NHDir"));
  EXPECT_FALSE(m_db.TablesAreEmpty("NHDir GP"));
}

TEST_P(ServerDatabase, ServerTimeIsTheServersClock) {
  // Put the server's session an hour away from local time: the time read must follow it.
  ASSERT_TRUE(m_db.ExecuteSQL("Set TIME ZONE 'UTC'"));
  std::tm utc{};
  std::time_t now = std::time(nullptr);
  gmtime_r(&now, &utc);
  char expected[16];
  std::strftime(expected, sizeof expected, "%Y%m%d%H", &utc);
  const std::string read = m_db.GetServerTime("%Y%m%d%H");
  std::time_t later = std::time(nullptr);
  gmtime_r(&later, &utc);
  char expectedLater[16];
  std::strftime(expectedLater, sizeof expectedLater, "%Y%m%d%H", &utc);
  EXPECT_TRUE(read == expected || read == expectedLater) << read;
  ASSERT_TRUE(m_db.ExecuteSQL("Set TIME ZONE 'Etc/GMT+5'"));
  now = std::time(nullptr) - 5 * 3600;
  gmtime_r(&now, &utc);
  std::strftime(expected, sizeof expected, "%Y%m%d%H", &utc);
  const std::string shifted = m_db.GetServerTime("%Y%m%d%H");
  EXPECT_TRUE(shifted == expected || shifted.substr(0, 8) == std::string(expected).substr(0, 8))
      << shifted;
  EXPECT_NE(shifted, read);
}

TEST_P(ServerDatabase, FailedStatementRollsTheWholeChangeBack) {
  ASSERT_TRUE(
      m_db.ExecuteSQL("Create Table SysCsTab(Cs Int,CsN Int,CsNa Char(200),CsVal Char(200))"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(1,1,'a','b')"));
  ASSERT_TRUE(m_db.BeginTrans());
  EXPECT_TRUE(m_db.ExecuteSQL("Update SysCsTab Set CsVal='c' Where Cs=1"));
  EXPECT_TRUE(m_db.ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(2,1,'x','y')"));
  SmResetMessages();
  EXPECT_FALSE(m_db.ExecuteSQL("Insert Into NoSuchTable(A) Values(1)"));
  EXPECT_TRUE(m_db.Spoiled());
  // Its box waits until the transaction has ended.
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  EXPECT_FALSE(m_db.CommitTrans());
  ASSERT_EQ(CSmMessageService::Instance().Shown().size(), 1u);
  EXPECT_EQ(m_db.QueryInt("Select Count(*) From SysCsTab"), 1);
  EXPECT_EQ(m_db.QueryCountString("Max(CsVal) From SysCsTab"), "b");
  // The connection works on after the rollback; a clean transaction commits.
  ASSERT_TRUE(m_db.BeginTrans());
  EXPECT_TRUE(m_db.ExecuteSQL("Update SysCsTab Set CsVal='d' Where Cs=1"));
  EXPECT_TRUE(m_db.CommitTrans());
  EXPECT_EQ(m_db.QueryCountString("Max(CsVal) From SysCsTab"), "d");
  // Both kinds show the driver's diagnostics before the statement.
  SmResetMessages();
  EXPECT_FALSE(m_db.ExecuteSQL("Select * From NoSuchTable"));
  const std::string shown = CSmMessageService::Instance().LastText();
  EXPECT_NE(shown.find("执行下列SQL语句时出错！\nSelect * From NoSuchTable"), std::string::npos);
  EXPECT_NE(shown.find("[42P01]"), std::string::npos) << shown;
}

// A change whose connection the server cut before its commit is not saved, and the commit says
// so, also when its last statement had values bound and ran again (prepared once, for the values
// after the first): the driver lets that statement's prepared form go before the commit, finds
// the connection gone there, and would answer the commit as done without sending it. The change's
// statements read its transaction's id on their way (a statement with values bound too, the first
// time it runs): it is looked up on a connection opened again, and said as the server tells it.
TEST_P(ServerDatabase, ACommitOnACutConnectionFailsAndSaysSo) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table t(k Int)"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into t Values(1)"));
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound" : "plain");
    // A connection of its own: each loss is said once for the command that met it.
    m_db.Close();
    ASSERT_TRUE(m_db.Open(m_name, SmPgLogin(GetParam())));
    ASSERT_TRUE(m_db.BeginTrans());
    for (int run = 0; run < (bound ? 2 : 1); ++run)
      ASSERT_TRUE(bound ? m_db.ExecuteBound("Update t Set k=?", {}, {SmDbValue::OfInt(2 + run)})
                        : m_db.ExecuteSQL("Update t Set k=2"));
    ASSERT_NO_FATAL_FAILURE(CutConnection());
    SmResetMessages();
    EXPECT_FALSE(m_db.CommitTrans());
    EXPECT_EQ(m_db.LastFailure(), SmDbFailure::LostConnection);
    EXPECT_EQ(CSmMessageService::Instance().Shown().size(), 1u);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), kSmCommitNotSavedText);
    EXPECT_EQ(m_db.CommitLookup(), SmCommitLookup::NotCommitted);
    CSmDatabase other(GetParam());
    ASSERT_TRUE(other.Open(m_name, SmPgLogin(GetParam())));
    EXPECT_EQ(other.QueryInt("Select k From t"), 1);
  }
}

// A list read in blocks, left once the server has cut the connection, spoils the transaction where
// no statement reports it (its server cursor cannot be closed): the next statement says that the
// connection was lost, not that a statement before it failed.
TEST_P(ServerDatabase, AStatementAfterAListLeftOnACutConnectionSaysTheLoss) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table t(k Int)"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into t Select generate_series(1,3000)"));
  m_db.Close();
  ASSERT_TRUE(m_db.Open(m_name, SmPgLogin(GetParam())));
  ASSERT_TRUE(m_db.BeginTrans());
  {
    CSmQuery rows(1, 0, 0, &m_db);
    ASSERT_TRUE(rows.Open("Select k From t Order By k"));
    ASSERT_NO_FATAL_FAILURE(CutConnection());
  }
  SmResetMessages();
  EXPECT_FALSE(m_db.ExecuteSQL("Update t Set k=2"));
  EXPECT_EQ(m_db.LastFailure(), SmDbFailure::LostConnection) << m_db.LastError();
  m_db.Rollback();
  ASSERT_EQ(CSmMessageService::Instance().Shown().size(), 1u);
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            SmFailureMessage(SmDbFailure::LostConnection, {}, true));
}

// A statement nested past the bound of the adaptation fails with its reason before it reaches
// the server; the connection works on once its transaction is rolled back.
TEST_P(ServerDatabase, StatementNestedTooDeepFailsWithItsReason) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(A Char(10))"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(A) Values('a')"));
  const std::string deep = std::string(100000, '(') + "A+'x'" + std::string(100000, ')');
  ASSERT_TRUE(m_db.BeginTrans());
  SmResetMessages();
  EXPECT_FALSE(m_db.ExecuteSQL("Update T Set A=" + deep));
  EXPECT_TRUE(m_db.Rollback());
  ASSERT_EQ(CSmMessageService::Instance().Shown().size(), 1u);
  EXPECT_TRUE(CSmMessageService::Instance().LastText().starts_with(
      SmSqlTooDeepText() + "\n执行下列SQL语句时出错！\nUpdate T"));
  CSmQuery query(0, 0, 1, &m_db);
  EXPECT_FALSE(query.Open("Select " + deep + " From T"));
  ASSERT_TRUE(m_db.BeginTrans());
  EXPECT_TRUE(m_db.ExecuteSQL("Update T Set A=A+'y'"));
  EXPECT_TRUE(m_db.CommitTrans());
  EXPECT_EQ(m_db.QueryCountString("Max(A) From T"), "ay");
}

TEST_P(ServerDatabase, BoundValuesAndChineseTextsRoundTrip) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Int,D Double,S Char(20),B Image)"));
  const std::vector<unsigned char> blob = {0, 1, 2, 255, 0, 7};
  ASSERT_TRUE(m_db.ExecuteBound("Insert Into T(N,D,S,B) Values(?,?,?,?)", {},
                                {SmDbValue::OfInt(-7), SmDbValue::OfDouble(1234.56),
                                 SmDbValue::OfText("王'五|x"), SmDbValue::OfBlob(blob)}));
  CSmQuery query(1, 1, 1, &m_db);
  ASSERT_TRUE(query.Open("Select N,D,rtrim(S) From T"));
  ASSERT_FALSE(query.IsEOF());
  EXPECT_EQ(query.GetInt(0), -7);
  EXPECT_DOUBLE_EQ(query.GetDouble(0), 1234.56);
  EXPECT_EQ(query.GetString(0), "王'五|x");
  EXPECT_EQ(m_db.SqlText("a|'b"), "a|''b");  // the server keeps "|"
  auto cursor = m_db.Backend()->Query("Select B From T", nullptr);
  ASSERT_TRUE(cursor && cursor->Next());
  EXPECT_EQ(cursor->GetBlob(0), blob);
}

// A database whose sessions would read a backslash in quotes as an escape by default: the
// program's connection reads quotes as SqlText writes them, and a text holding a quote and a
// backslash is stored as it stands.
TEST_P(ServerDatabase, QuotedTextsAreExactWhateverTheDatabasesDefaults) {
  ASSERT_TRUE(
      m_db.ExecuteSQL("Alter Database " + m_name + " Set standard_conforming_strings = off"));
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(S varchar(40))"));
  CSmDatabase other(GetParam());
  ASSERT_TRUE(other.Open(m_name, m_db.GetConnInfo()));
  const std::string text = "王'五\\'); Drop Table T; --";
  EXPECT_TRUE(other.ExecuteSQL("Insert Into T(S) Values('" + other.SqlText(text) + "')"));
  EXPECT_EQ(m_db.QueryCountString("Max(S) From T"), text);
}

// Numbers of every type read as their text, their value and their whole part: the digits the
// server writes, a floating-point value as the data file shows it, a null as nothing, and a
// number longer than one read of the driver whole.
TEST_P(ServerDatabase, NumbersReadAsTheServerWritesThem) {
  const std::string huge(5000, '9');
  struct Case {
    std::string expression;
    std::string text;
    double value;
    long long whole;
  };
  const Case cases[] = {
      {"Cast(12.50 As Numeric(12,2))", "12.50", 12.5, 12},
      {"Cast(-0.5 As Numeric(12,4))", "-0.5000", -0.5, 0},
      {"Cast(1e-7 As Double Precision)", "1e-07", 1e-7, 0},
      {"Cast(3414 As Double Precision)", "3414.0", 3414, 3414},
      {"Cast(-2147483648 As Int)", "-2147483648", -2147483648.0, -2147483648LL},
      {"Cast(9007199254740993 As BigInt)", "9007199254740993", 9007199254740992.0,
       9007199254740993LL},
      {"Cast(" + huge + " As Numeric)", huge, HUGE_VAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression.substr(0, 40));
    auto cursor =
        m_db.Backend()->Query("Select " + c.expression + ",Cast(Null As Numeric)", nullptr);
    ASSERT_TRUE(cursor && cursor->Next());
    EXPECT_FALSE(cursor->IsNull(0));
    EXPECT_EQ(cursor->GetText(0), c.text);
    EXPECT_EQ(cursor->GetDouble(0), c.value);
    if (c.text != huge) {
      EXPECT_EQ(cursor->GetInt(0), c.whole);
    }
    EXPECT_TRUE(cursor->IsNull(1));
    EXPECT_EQ(cursor->GetText(1), "");
    EXPECT_EQ(cursor->GetDouble(1), 0.0);
    EXPECT_EQ(cursor->GetInt(1), 0);
  }
}

TEST_P(ServerDatabase, DatabaseInUseIsNotDroppedAndRecreateEmptiesIt) {
  const CSmConnInfo login = SmPgLogin(GetParam());
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table GP(KNO Char(15))"));
  EXPECT_TRUE(m_db.ListDatabaseUsers(true));  // only this connection
  CSmDatabase other(GetParam());
  ASSERT_TRUE(other.Open(m_name, login));
  EXPECT_FALSE(m_db.ListDatabaseUsers(true));
  EXPECT_NE(CSmMessageService::Instance().LastText().find("不能以独占方式打开它！"),
            std::string::npos);
  CSmDatabase dropper(GetParam());
  EXPECT_FALSE(dropper.DropDatabase(login, m_name));
  EXPECT_EQ(m_db.DatabaseExists(m_name), 1);
  other.Close();
  // The server ends the other connection's process after the client has left.
  for (int k = 0; k < 100 && !m_db.ListDatabaseUsers(false); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SmResetMessages();
  // Recreating drops and makes the database again, empty.
  EXPECT_TRUE(m_db.RecreateDatabase(login)) << CSmMessageService::Instance().LastText();
  EXPECT_TRUE(m_db.IsOpen());
  EXPECT_FALSE(m_db.TableExists("GP"));
  m_db.Close();
  EXPECT_TRUE(dropper.DropDatabase(login, m_name));
  CSmDatabase master(GetParam());
  ASSERT_TRUE(master.Open("master", login));
  EXPECT_EQ(master.DatabaseExists(m_name), 0);
}

// A row another connection holds past the wait is said in plain words that speak of the
// database, with the server's reason in full. A server that cannot be connected to is said in a
// sentence of its cause before the driver's own words, whatever languages the server (the suite's
// cluster is installed in zh_CN.UTF-8, as a mill's) and the station speak: each case here runs on
// a Chinese desktop.
TEST_P(ServerDatabase, LockAndConnectionFailuresAreSaidInChinese) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table t(k Char(5),v Int)"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into t Values('a',1)"));
  CSmDatabase other(GetParam());
  ASSERT_TRUE(other.Open(m_name, SmPgLogin(GetParam())));
  ASSERT_TRUE(other.BeginTrans());
  ASSERT_TRUE(other.ExecuteSQL("Update t Set v=2"));
  EXPECT_FALSE(m_db.ExecuteSQL("Update t Set v=3"));  // gives up after the lock time-out
  other.Rollback();
  EXPECT_EQ(m_db.LastFailure(), SmDbFailure::Busy);
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            SmFailureMessage(SmDbFailure::Busy, {}, true) + "\n" + m_db.LastError() +
                "\n执行下列SQL语句时出错！\nUpdate t Set v=3");
  EXPECT_NE(m_db.LastError().find("[55P03]"), std::string::npos) << m_db.LastError();
  EXPECT_EQ(SmFailureMessage(SmDbFailure::Busy, {}, true).find("数据文件"), std::string::npos);
  if (GetParam() != 2) return;

  struct Case {
    const char* what;
    std::string server;
    std::string password;
    std::string database;
    const char* sentence;
  };
  const CSmConnInfo login = SmPgLogin(2);
  const std::string notRunning =
      "服务器没有运行，或不接受连接：请检查服务器是否已启动、端口是否正确。";
  CSmFakePgServer silent(CSmFakePgServer::Answer::Nothing);
  CSmFakePgServer starting(CSmFakePgServer::Answer::StartingUp);
  ASSERT_GT(silent.Port(), 0);
  ASSERT_GT(starting.Port(), 0);
  const Case cases[] = {
      {"wrong password", login.server, "not-the-password", m_name, "用户名或口令不正确。"},
      {"wrong password on the maintenance database", login.server, "not-the-password", "master",
       "用户名或口令不正确。"},
      {"no such database", login.server, login.password, m_name + "_none",
       "服务器上没有这个数据库。"},
      {"unknown host", "nosuchhost.invalid," + SmPgEnv("SM_PG_PORT"), login.password, m_name,
       "找不到服务器：服务器的名称不对，或网络上没有这台计算机。"},
      {"server down", "127.0.0.1,1", login.password, m_name, notRunning.c_str()},
      {"server starting up", FormatStr("127.0.0.1,%d", starting.Port()), login.password, m_name,
       notRunning.c_str()},
      {"no answer", FormatStr("127.0.0.1,%d", silent.Port()), login.password, m_name,
       "连接服务器超时：网络不通，或服务器没有应答。"},
  };
  CSmChineseStation station;
  ASSERT_TRUE(station.Speaks()) << "no zh_CN.UTF-8 here: scripts/setup.sh makes it";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSmConnInfo tried = login;
    tried.server = c.server;
    tried.password = c.password;
    CSmOdbcBackend unreachable(2);
    unreachable.SetConnInfo(tried);
    unreachable.SetLoginTimeout(3);
    ASSERT_FALSE(unreachable.Open(c.database));
    const std::string reason = unreachable.ConnectError();
    // The sentence, then the driver's words: no line of the program's own.
    const size_t words = reason.find("[08001]");
    ASSERT_NE(words, std::string::npos) << reason;
    EXPECT_EQ(
        SmConnectFailureReport("无法连接此数据源！", reason),
        std::string("无法连接此数据源！\n") + c.sentence + "\n" + TrimChars(reason.substr(words)));
    // The driver's words are Chinese here: the sentence comes from no English word.
    EXPECT_TRUE(std::any_of(reason.begin() + words, reason.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80;
    })) << reason;
  }
}

// A session whose server process dies in the middle of a change (killed, as the system's
// out-of-memory killer does) is the lost connection, whatever words the driver has for it: on a
// Chinese desktop its client library says it in Chinese, and where a prepared statement was on its
// way under a general state. The clerk reads the lost connection's sentence, not a failed
// statement. On a cluster of the test's own: the server ends every session as the process dies.
TEST(OwnServer, AServerProcessThatDiesIsALostConnectionWhateverTheStationSpeaks) {
  ASSERT_FALSE(SmPgEnv("SM_PG_USER").empty()) << "run the tests through make test";
  CSmOwnCluster cluster;
  ASSERT_TRUE(cluster.Start());
  CSmDatabase db(2);
  ASSERT_TRUE(db.CreateDatabase(cluster.Login(), "died")) << db.LastError();
  ASSERT_TRUE(db.ExecuteSQL("Create Table t(k Char(5),v Int)"));
  const std::pair<const char*, std::function<bool()>> writes[] = {
      {"a statement of its own", [&] { return db.ExecuteSQL("Insert Into t(k,v) Values('a',1)"); }},
      {"a prepared statement with its values",
       [&] {
         return db.ExecuteBound("Insert Into t(k,v) Values(?,?)", {},
                                {SmDbValue::OfText("b"), SmDbValue::OfInt(2)});
       }},
  };
  // The server takes sessions again once it has recovered from a process that died (and stops
  // at once only then).
  const auto recovered = [&] {
    CSmDatabase back(2);
    for (int k = 0; k < 300 && !back.Open("died", cluster.Login()); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(back.IsOpen()) << back.LastError();
  };
  CSmChineseStation station;
  ASSERT_TRUE(station.Speaks()) << "no zh_CN.UTF-8 here: scripts/setup.sh makes it";
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    ASSERT_NO_FATAL_FAILURE(recovered());
    const long pid = db.QueryInt("Select pg_backend_pid()");
    ASSERT_GT(pid, 0);
    SmEndCommand();  // each write is a command of the clerk's
    SmResetMessages();
    ASSERT_TRUE(db.BeginTrans());
    ASSERT_TRUE(db.ExecuteSQL("Update t Set v=0"));  // the change has begun on the server
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
    EXPECT_FALSE(write());
    EXPECT_EQ(db.LastFailure(), SmDbFailure::LostConnection) << db.LastError();
    db.Rollback();
    std::vector<std::string> shown;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      shown.push_back(box.text);
    EXPECT_EQ(shown,
              std::vector<std::string>{SmFailureMessage(SmDbFailure::LostConnection, {}, true)});
  }
  ASSERT_NO_FATAL_FAILURE(recovered());
}

// ---------------------------------------------------------------- rows read in blocks

namespace {

const int kBlock = CSmOdbcBackend::kBlockRows;

// The texts of the boxes shown since the last reset.
std::vector<std::string> ShownTexts() {
  std::vector<std::string> texts;
  for (const SmShownMessage& m : CSmMessageService::Instance().Shown()) texts.push_back(m.text);
  return texts;
}

// Stores numbers `from` to `to` in table T(N).
bool StoreNumbers(CSmDatabase& db, int from, int to) {
  return db.ExecuteSQL(
      FormatStr("Insert Into T(N) Select g From generate_series(%d,%d) g", from, to));
}

// The numbers the query reads from where it stands, joined with "," between runs: "1-2001".
std::string ReadNumbers(CSmQuery& query) {
  std::string runs;
  long first = 0, last = 0;
  const auto close = [&] {
    if (first) runs += (runs.empty() ? "" : ",") + FormatStr("%ld-%ld", first, last);
  };
  for (; !query.IsEOF(); query.MoveNext()) {
    const long n = query.GetInt(0);
    if (first && n == last + 1) {
      last = n;
      continue;
    }
    close();
    first = last = n;
  }
  close();
  return runs;
}

}  // namespace

// A large result comes from the server a block at a time as it is read, through a cursor of the
// server that is closed when the rows end or the query does; rows across the block edges arrive
// whole and in order. A statement of one value is read whole.
TEST_P(ServerDatabase, RowsComeFromTheServerInBlocksAsTheyAreRead) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Int,S Char(12))"));
  ASSERT_TRUE(m_db.ExecuteSQL(FormatStr(
      "Insert Into T(N,S) Select g,'行'||g From generate_series(1,%d) g", 2 * kBlock + 1)));
  // The driver reads the description of a table's columns once, with the first row of it.
  EXPECT_EQ(m_db.QueryInt("Select N From T Where N=1"), 1);
  const long pid = m_db.QueryInt("Select pg_backend_pid()");
  CSmDatabase watcher(GetParam());
  ASSERT_TRUE(watcher.Open(m_name, SmPgLogin(GetParam())));
  // The last statement the connection sent, as the server saw it.
  const auto lastSent = [&] {
    return watcher.QueryCountString(
        FormatStr("Max(query) From pg_stat_activity Where pid=%ld", pid), {}, nullptr, 1000);
  };
  const auto cursorsOpen = [&] { return m_db.QueryInt("Select Count(*) From pg_cursors"); };

  CSmQuery query(1, 0, 1, &m_db);
  ASSERT_TRUE(query.Open("Select N,S From T Order By N"));
  EXPECT_TRUE(lastSent().starts_with("DECLARE sm_rows")) << lastSent();
  int read = 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    ++read;
    ASSERT_EQ(query.GetInt(0), read);
    ASSERT_EQ(query.GetString(0), "行" + std::to_string(read));
    if (read == kBlock + 1) {
      EXPECT_TRUE(lastSent().starts_with(FormatStr("FETCH FORWARD %d FROM sm_rows", kBlock)))
          << "the second block is fetched when its first row is read: " << lastSent();
      // While the rows are read no transaction stays open: another station's change of the
      // table, even of its columns, does not wait for the reader.
      EXPECT_EQ(watcher.QueryCountString(
                    FormatStr("Max(state) From pg_stat_activity Where pid=%ld", pid)),
                "idle");
      EXPECT_TRUE(watcher.ExecuteSQL("Alter Table T Add X Int"));
      EXPECT_EQ(cursorsOpen(), 1);
    }
  }
  EXPECT_EQ(read, 2 * kBlock + 1);
  EXPECT_TRUE(query.IsEOF());
  EXPECT_EQ(cursorsOpen(), 0) << "closed at the end of the rows";
  {
    CSmQuery first(1, 0, 0, &m_db);
    ASSERT_TRUE(first.Open("Select N From T"));
    EXPECT_EQ(cursorsOpen(), 1);
  }
  EXPECT_EQ(cursorsOpen(), 0) << "closed with its query";
  EXPECT_EQ(m_db.QueryCountInt("Max(N) From T"), 2 * kBlock + 1);
  EXPECT_FALSE(lastSent().starts_with("DECLARE")) << "one value is read whole";
  EXPECT_TRUE(ShownTexts().empty());

  // A statement the server refuses is said with the statement as it was written, and the next
  // one runs: no transaction is left behind.
  EXPECT_FALSE(query.Open("Select 1/(N-N) From T"));
  ASSERT_EQ(ShownTexts().size(), 1u);
  EXPECT_NE(ShownTexts()[0].find("\nSelect 1/(N-N) From T"), std::string::npos) << ShownTexts()[0];
  EXPECT_TRUE(m_db.ExecuteSQL("Delete From T Where N=1"));
  CSmDatabase other(GetParam());
  ASSERT_TRUE(other.Open(m_name, SmPgLogin(GetParam())));
  EXPECT_EQ(other.QueryInt("Select Count(*) From T"), 2 * kBlock);
}

// A change reads its own rows, not yet committed, through the same cursors: what a change sees
// is what it saw when results came whole. A cursor of a nested level goes with its rollback and
// the change goes on; a read opened before the change reads on after its commit and its rollback.
TEST_P(ServerDatabase, AChangeReadsItsOwnRowsInBlocks) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Int)"));
  ASSERT_TRUE(StoreNumbers(m_db, 1, kBlock));
  CSmDatabase other(GetParam());
  ASSERT_TRUE(other.Open(m_name, SmPgLogin(GetParam())));
  CSmQuery before(1, 0, 0, &m_db);
  ASSERT_TRUE(before.Open("Select N From T Order By N"));
  auto early = std::make_unique<CSmQuery>(1, 0, 0, &m_db);
  ASSERT_TRUE(early->Open("Select N From T Order By N"));

  ASSERT_TRUE(m_db.BeginTrans());
  ASSERT_TRUE(StoreNumbers(m_db, kBlock + 1, 2 * kBlock + 1));
  CSmQuery mine(1, 0, 0, &m_db);
  ASSERT_TRUE(mine.Open("Select N From T Order By N"));
  EXPECT_EQ(ReadNumbers(mine), FormatStr("1-%d", 2 * kBlock + 1));
  EXPECT_EQ(other.QueryInt("Select Count(*) From T"), kBlock) << "not committed";

  ASSERT_TRUE(m_db.BeginTrans());
  CSmQuery inner(1, 0, 0, &m_db);
  ASSERT_TRUE(inner.Open("Select N From T Order By N"));
  ASSERT_TRUE(m_db.Rollback());
  // What came before the rollback is read; the rest went with it, and that is said.
  EXPECT_EQ(ReadNumbers(inner), FormatStr("1-%d", kBlock));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(N) Values(0)")) << "the change goes on";
  ASSERT_TRUE(m_db.CommitTrans());
  ASSERT_EQ(ShownTexts().size(), 1u);
  EXPECT_NE(ShownTexts()[0].find("taken back"), std::string::npos) << ShownTexts()[0];
  EXPECT_EQ(other.QueryInt("Select Count(*) From T"), 2 * kBlock + 2);

  // A failed statement spoils the next change: a read of the rows before it, dropped meanwhile,
  // is closed once the change is rolled back, and the other reads on across both changes.
  SmResetMessages();
  ASSERT_TRUE(m_db.BeginTrans());
  ASSERT_TRUE(m_db.ExecuteSQL("Delete From T"));
  EXPECT_FALSE(m_db.ExecuteSQL("Insert Into Missing(N) Values(1)", {}, 128, false));
  early.reset();
  ASSERT_TRUE(m_db.Rollback());
  EXPECT_EQ(m_db.QueryInt("Select Count(*) From pg_cursors"), 1);
  EXPECT_EQ(ReadNumbers(before), FormatStr("1-%d", kBlock));
  EXPECT_EQ(m_db.QueryInt("Select Count(*) From pg_cursors"), 0);
  EXPECT_EQ(m_db.QueryInt("Select Count(*) From T"), 2 * kBlock + 2);
  EXPECT_TRUE(ShownTexts().empty());
}

// The server ends the connection while a result is read: the clerk reads one box, in words true
// for a read. A read alone has its connection opened again at once, and the reads that follow
// (a list's next statements) say nothing more; a read inside a transaction cannot be opened again
// there, and the next read after it does so and says so. Only a change's read speaks of a change
// not saved.
TEST_P(ServerDatabase, AConnectionLostWhileRowsAreReadIsOpenedAgainForTheNextRead) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Int)"));
  ASSERT_TRUE(StoreNumbers(m_db, 1, 2 * kBlock));
  const std::string lostChange = SmFailureMessage(SmDbFailure::LostConnection, {}, true);
  const struct {
    const char* name;
    bool (CSmDatabase::*begin)(std::source_location);  // the read's transaction; none: null
    std::vector<std::string> said;                     // when the rows stop
    std::vector<std::string> next;                     // by the next read
  } cases[] = {
      {"a read alone", nullptr, {kSmLostReadReconnectedText}, {}},
      {"a snapshot", &CSmDatabase::BeginSnapshot, {kSmLostReadText}, {kSmReconnectedText}},
      {"a change", &CSmDatabase::BeginTrans, {lostChange}, {kSmReconnectedText}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.begin) {
      ASSERT_TRUE((m_db.*c.begin)(std::source_location::current()));
    }
    CSmQuery query(1, 0, 0, &m_db);
    ASSERT_TRUE(query.Open("Select N From T Order By N"));
    ASSERT_NO_FATAL_FAILURE(CutConnection());
    SmResetMessages();
    EXPECT_EQ(ReadNumbers(query), FormatStr("1-%d", kBlock));
    if (c.begin) m_db.Rollback();
    EXPECT_EQ(ShownTexts(), c.said);
    SmEndCommand();
    SmResetMessages();
    ASSERT_TRUE(query.Open("Select N From T Order By N"));
    EXPECT_EQ(ReadNumbers(query), FormatStr("1-%d", 2 * kBlock));
    EXPECT_EQ(ShownTexts(), c.next);
  }
}

// The server ends the connection inside a transaction, and the next statement there, or the
// transaction's end, meets it: in a snapshot the clerk reads that the data was not all read, as
// for any read (a snapshot changes nothing); in a change, that what was done is not saved.
TEST_P(ServerDatabase, AStatementCutOffInASnapshotIsSaidInTheWordsOfARead) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Int)"));
  const std::string read =
      "与数据库服务器的连接已断开，数据没有读完！\n请检查服务器和网络，稍后再试。";
  const std::string change =
      "与数据库服务器的连接已断开，本次操作没有完成，所做的修改没有保存！\n"
      "请检查服务器和网络，稍后再试。";
  const struct {
    const char* name;
    bool (CSmDatabase::*begin)(std::source_location);
    bool end;  // the transaction's end meets the cut, rather than a statement in it
    std::string said;
  } cases[] = {
      {"a statement in a snapshot", &CSmDatabase::BeginSnapshot, false, read},
      {"the end of a snapshot", &CSmDatabase::BeginSnapshot, true, read},
      {"a statement in a change", &CSmDatabase::BeginTrans, false, change},
      {"the end of a change", &CSmDatabase::BeginTrans, true, change},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE((m_db.*c.begin)(std::source_location::current()));
    ASSERT_EQ(m_db.QueryInt("Select Count(*)+1 From T"), 1);
    ASSERT_NO_FATAL_FAILURE(CutConnection());
    SmResetMessages();
    if (c.end) {
      EXPECT_FALSE(m_db.CommitTrans());
    } else {
      EXPECT_FALSE(m_db.ExecuteSQL("Select Count(*) From T"));
      m_db.Rollback();
    }
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.said});
    EXPECT_FALSE(m_db.InTransaction());
    SmEndCommand();
    SmResetMessages();
    EXPECT_EQ(m_db.QueryInt("Select Count(*)+1 From T"), 1);  // open again for the next command
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{kSmReconnectedText});
    SmEndCommand();
  }
}

namespace {

// What one command of the clerk's that opens a list runs: the list's rows (cut off by `cut` after
// the first block; in a snapshot, which ends with them), then its further reads (a count, a
// second list, a read in a snapshot), the operation log's row and a change begun and rolled back
// as a closing window would. The list's
// rows read are returned.
std::string OpenListCommand(CSmDatabase& db, const std::function<void()>& cut, bool inSnapshot) {
  std::string rows;
  if (inSnapshot && !db.BeginSnapshot()) return "no snapshot";
  CSmQuery list(1, 0, 0, &db);
  if (!list.Open("Select N From T Order By N")) return "not opened";
  cut();
  SmResetMessages();
  rows = ReadNumbers(list);
  if (inSnapshot) db.CommitTrans();
  db.QueryInt("Select Count(*) From T");
  std::vector<std::string> names[1];
  db.QueryStrings("Select Cast(N As varchar(10)) From T Where N<3", names, 1);
  if (db.BeginSnapshot()) {
    db.QueryInt("Select Max(N) From T");
    db.CommitTrans();
  }
  db.ExecuteSQL("Insert Into L(N) Values(1)");
  if (db.BeginTrans()) db.Rollback();
  return rows;
}

}  // namespace

// A list read cut off by the server while the server takes connections again at once: one box,
// in the words of a read, however many statements the same command runs after it; the command's
// later statements run on the connection opened again.
TEST_P(ServerDatabase, AListReadCutOffSaysItOnceWhenTheServerIsBackAtOnce) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Int)"));
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table L(N Int)"));
  ASSERT_TRUE(StoreNumbers(m_db, 1, 2 * kBlock));
  const auto cut = [this] { CutConnection(); };
  const struct {
    const char* name;
    bool inSnapshot;
    std::string said;
  } cases[] = {
      {"a read alone", false, kSmLostReadReconnectedText},
      {"a read in a snapshot", true, kSmLostReadText},
  };
  long logRows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenListCommand(m_db, cut, c.inSnapshot), FormatStr("1-%d", kBlock));
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.said});
    EXPECT_EQ(m_db.QueryInt("Select Count(*) From L"), ++logRows);
    SmEndCommand();
    SmResetMessages();
  }
  EXPECT_TRUE(ShownTexts().empty());
}

// The server stops while a list is read and stays down: the command says so once, in the words
// of a read (nothing was being changed). The next command, still down, says it once again; once
// the server is back, the next command says the connection is open again and reads.
// A server that asks for the password as MD5 (a cluster installed before SCRAM was the default)
// refuses a wrong one and a database it does not have as one asking through SCRAM does, and the
// clerk reads the same sentences, on a Chinese desktop.
// A user or station the server's access rules refuse (a reject line of pg_hba.conf, a role
// that may not log in) is not told as a wrong password.
TEST(OwnServer, ALoginRefusedIsSaidAsSuchWhicheverWayThePasswordIsAskedFor) {
  constexpr const char* kRefusedHere =
      "服务器不允许这个用户或这台计算机登录：请系统管理员检查服务器的访问规则和这个用户的登录"
      "权限。";
  ASSERT_FALSE(SmPgEnv("SM_PG_USER").empty()) << "run the tests through make test";
  CSmOwnCluster cluster;
  ASSERT_TRUE(cluster.Start());
  {
    CSmDatabase master(2);
    ASSERT_TRUE(master.Open("master", cluster.Login())) << master.LastError();
    ASSERT_TRUE(master.ExecuteSQL("Create Role smrejected Login Password 'smrejected'"));
    ASSERT_TRUE(master.ExecuteSQL("Create Role smnologin NoLogin Password 'smnologin'"));
    ASSERT_TRUE(master.ExecuteSQL("Set password_encryption='md5'"));
    ASSERT_TRUE(master.ExecuteSQL("Create Role smmd5 Login Password 'smmd5'"));
    // Its first lines, before the cluster's own, which ask through SCRAM.
    const std::string hba = cluster.Dir() + "/pg_hba.conf";
    std::stringstream lines;
    lines << "host all smmd5 127.0.0.1/32 md5\n"
          << "host all smrejected 127.0.0.1/32 reject\n"
          << std::ifstream(hba).rdbuf();
    ASSERT_TRUE(static_cast<bool>(std::ofstream(hba) << lines.str()));
    ASSERT_EQ(master.QueryInt("Select Count(*) From pg_reload_conf()"), 1);
  }
  struct Case {
    const char* what;
    const char* user;
    const char* password;
    const char* database;
    const char* sentence;
  };
  const Case cases[] = {
      {"MD5, a wrong password", "smmd5", "wrong", "postgres", "用户名或口令不正确。"},
      {"MD5, no such database", "smmd5", "smmd5", "nosuchyear", "服务器上没有这个数据库。"},
      {"SCRAM, no such database", nullptr, nullptr, "nosuchyear", "服务器上没有这个数据库。"},
      // Not the password: the server's access rules do not let the user in.
      {"a reject line of pg_hba.conf", "smrejected", "smrejected", "postgres", kRefusedHere},
      {"a role that may not log in", "smnologin", "smnologin", "postgres", kRefusedHere},
  };
  CSmChineseStation station;
  ASSERT_TRUE(station.Speaks()) << "no zh_CN.UTF-8 here: scripts/setup.sh makes it";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSmConnInfo login = cluster.Login();
    if (c.user) login.user = c.user;
    if (c.password) login.password = c.password;
    CSmOdbcBackend refused(2);
    refused.SetConnInfo(login);
    ASSERT_FALSE(refused.Open(c.database));
    EXPECT_EQ(SmConnectFailureText(refused.ConnectError()), c.sentence) << refused.ConnectError();
  }
}

TEST(OwnServer, AListReadCutOffByAServerThatStaysDownSaysItOncePerCommand) {
  ASSERT_FALSE(SmPgEnv("SM_PG_USER").empty()) << "run the tests through make test";
  SmResetMessages();
  CSmOwnCluster cluster;
  ASSERT_TRUE(cluster.Start());
  CSmDatabase db(2);
  ASSERT_TRUE(db.CreateDatabase(cluster.Login(), "listread")) << db.LastError();
  ASSERT_TRUE(db.ExecuteSQL("Create Table T(N Int)"));
  ASSERT_TRUE(db.ExecuteSQL("Create Table L(N Int)"));
  ASSERT_TRUE(StoreNumbers(db, 1, 2 * kBlock));
  const auto down = [&] { ASSERT_TRUE(cluster.Halt()); };
  for (bool inSnapshot : {false, true}) {
    SCOPED_TRACE(inSnapshot ? "in a snapshot" : "a read alone");
    EXPECT_EQ(OpenListCommand(db, down, inSnapshot), FormatStr("1-%d", kBlock));
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{kSmLostReadText});
    SmEndCommand();

    SmResetMessages();
    EXPECT_EQ(db.QueryInt("Select Count(*) From T"), 0);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{kSmLostReadText}) << "still down";
    SmEndCommand();
    // A read that would begin with a snapshot has nothing to lose either.
    SmResetMessages();
    EXPECT_FALSE(db.BeginSnapshot());
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{kSmLostReadText}) << "still down";
    SmEndCommand();

    ASSERT_TRUE(cluster.Start());
    SmResetMessages();
    EXPECT_EQ(db.QueryInt("Select Count(*) From T"), 2 * kBlock);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{kSmReconnectedText});
    EXPECT_EQ(db.QueryInt("Select Count(*) From L"), 0);
    SmEndCommand();
  }
  db.Close();
}

// A read that waits in vain for a table another connection holds says that a restore holds the
// year only when the restore's mark is on the year's own database: a restore of another year,
// marked on that year's database, is not said as this year's.
TEST_P(ServerDatabase, AReadThatWaitsInVainNamesOnlyARestoreOfItsOwnDatabase) {
  const CSmConnInfo login = SmPgLogin(GetParam());
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table t(k Int)"));
  const std::string otherYear = SmServerTestName("o" + std::to_string(GetParam()));
  {
    CSmDatabase made(GetParam());
    ASSERT_NO_FATAL_FAILURE(SmFreshServerDatabase(made, otherYear));
  }
  // The reader gives up after a moment.
  ASSERT_TRUE(m_db.ExecuteSQL("Set lock_timeout = 300"));
  struct Case {
    const char* what;
    bool markedHere;  // else on the other year's database
    const char* said;
  };
  const Case cases[] = {
      {"a restore of this year", true, kSmRestoreReadText},
      {"a restore of another year", false, kSmServerBusyReadText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Another workstation's restore: the table held, the mark taken, each in a transaction of
    // its own that stays open (on the back ends, as another process's would).
    CSmDatabase holder(GetParam());
    ASSERT_TRUE(holder.Open(m_name, login));
    ASSERT_TRUE(holder.Backend()->BeginTrans());
    ASSERT_TRUE(holder.Backend()->Execute("Lock Table t In Access Exclusive Mode", nullptr));
    CSmDatabase marker(GetParam());
    ASSERT_TRUE(marker.Open(c.markedHere ? m_name : otherYear, login));
    ASSERT_TRUE(marker.Backend()->BeginTrans());
    ASSERT_TRUE(marker.Backend()->Execute(SmPgRestoreMarkSql(), nullptr));
    SmResetMessages();
    EXPECT_EQ(m_db.QueryInt("Select Count(*) From t"), 0);
    EXPECT_EQ(m_db.LastFailure(), SmDbFailure::Busy) << m_db.LastError();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.said});
    SmEndCommand();
  }
  CSmDatabase(GetParam()).DropDatabase(login, otherYear);
}
