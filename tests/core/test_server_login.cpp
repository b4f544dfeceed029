// A connection the driver could not make is asked about again by the program, for the server's
// reason: here against servers of the test's own that would have the password, or hold the
// station, and against a relay between the station and the test server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/SmDatabase.h"
#include "core/SmLogInBound.h"
#include "core/SmOdbcBackend.h"
#include "core/SmPgProbe.h"
#include "core/SmString.h"
#include "tests/common/SmChineseStation.h"
#include "tests/common/SmFakePgServer.h"
#include "tests/common/SmPgRelay.h"
#include "tests/core/test_server_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNoAnswer = "连接服务器超时：网络不通，或服务器没有应答。";
constexpr const char* kNotRunning =
    "服务器没有运行，或不接受连接：请检查服务器是否已启动、端口是否正确。";
constexpr const char* kWrongLogin = "用户名或口令不正确。";
constexpr const char* kSourceRefused =
    "数据源的设置有误，程序没有连接服务器：请系统管理员检查这个数据源的设置（SSLmode 和 pqopt）。";

// The password the fake servers must never be sent where the data source demands encryption.
constexpr const char* kPassword = "the-mills-secret";

// A user data source of PostgreSQL's driver at `address` ("host,port"), with the keys given, in
// the test home's odbc.ini.
void AddDataSource(const std::string& name, const std::string& address,
                   const std::vector<std::string>& keys = {}) {
  ASSERT_TRUE(SmPgWriteTestDsn());
  // Made anew: no key of an earlier one stays.
  SmConfigDataSource(SM_DSN_REMOVE, "PostgreSQL Unicode", {"DSN=" + name});
  std::vector<std::string> attributes = {"DSN=" + name, "Server=" + address, "DataBase=master"};
  attributes.insert(attributes.end(), keys.begin(), keys.end());
  ASSERT_TRUE(SmConfigDataSource(SM_DSN_ADD, "PostgreSQL Unicode", attributes));
}

CSmConnInfo SourceLogin(const std::string& source, const std::string& password) {
  CSmConnInfo login(1);
  login.server = source;
  login.user = SmPgEnv("SM_PG_USER");
  login.password = password;
  return login;
}

struct Tried {
  bool opened = false;
  std::string reason;
  Clock::duration took{};
};

// Opens `database` on a back end whose settings were given, as the log-in does: no login
// timeout of its own.
Tried OpenSetUp(CSmOdbcBackend& backend, const std::string& database = "mill") {
  const Clock::time_point began = Clock::now();
  Tried tried;
  tried.opened = backend.Open(database);
  tried.took = Clock::now() - began;
  tried.reason = backend.ConnectError();
  return tried;
}

// The same on a back end of its own, set up with `login`.
Tried Open(int kind, const CSmConnInfo& login, const std::string& database = "mill") {
  CSmOdbcBackend backend(kind);
  backend.SetConnInfo(login);
  return OpenSetUp(backend, database);
}

// Changes the test home's odbc.ini as another program would (an editor, another process's ODBC
// tool): in the file, not through this process's driver manager. `change` edits its text; false
// when it finds nothing to change.
bool ChangeOdbcIni(const std::function<bool(std::string&)>& change) {
  const std::string path = SmTestHome() + "/.odbc.ini";
  std::string text;
  {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!change(text)) return false;
  const std::string written = path + ".edited";
  {
    std::ofstream out(written, std::ios::trunc);
    if (!(out << text)) return false;
  }
  return std::rename(written.c_str(), path.c_str()) == 0;
}

// Writes `line` under the data source `name`.
bool EditDataSource(const std::string& name, const std::string& line) {
  return ChangeOdbcIni([&](std::string& text) {
    const std::string section = "[" + name + "]\n";
    const size_t at = text.find(section);
    if (at == std::string::npos) return false;
    text.insert(at + section.size(), line + "\n");
    return true;
  });
}

// Renames the data source `from` to `to`.
bool RenameDataSource(const std::string& from, const std::string& to) {
  return ChangeOdbcIni([&](std::string& text) {
    const std::string section = "[" + from + "]\n";
    const size_t at = text.find(section);
    if (at == std::string::npos) return false;
    text.replace(at, section.size(), "[" + to + "]\n");
    return true;
  });
}

std::string Address(int port) {
  return FormatStr("127.0.0.1,%d", port);
}

// The log-in's bound where it sets none (CSmOdbcBackend's login timeout).
constexpr auto kBound = std::chrono::seconds(15);
// What a machine busy at several times its cores may add to it.
constexpr auto kBusyMachine = std::chrono::seconds(30);

}  // namespace

// What a data source asks of the channel, and the settings the driver refuses (or would take a
// weaker mode from): its own SSLmode ("disable" where it sets none) against what its pqopt sets,
// quoted, in a URI, by requiressl, once or more.
TEST(LoginProbe, ADataSourcesEncryptionIsTheStrongestItAsksForOrItsSettingsAreRefused) {
  const struct {
    const char* sslmode;
    const char* pqopt;
    const char* mode;
    bool refused;
  } cases[] = {
      {"", "", "", false},
      {"require", "", "require", false},
      {"", "sslmode=disable keepalives_idle=20", "disable", false},
      {"require", "requiressl=1", "require", false},
      {"verify-full", "sslmode = 'verify-full'", "verify-full", false},
      {"", R"(application_name='a b\' sslmode=require' sslmode=disable)", "disable", false},
      {"", "sslmode=require", "require", true},
      {"", "sslmode=require keepalives_idel=20", "require", true},
      {"", "sslmode=require application_name='x", "require", true},
      {"require", "sslmode=disable", "require", true},
      {"verify-full", "sslmode=allow", "verify-full", true},
      {"require", "requiressl=0", "require", true},
      {"disable", "sslmode=require sslmode=disable", "require", true},
      {"", "postgresql://?sslmode=verify-ca&sslmode=disable", "verify-ca", true},
      {"Require", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("SSLmode=") + c.sslmode + " pqopt=" + c.pqopt);
    const SmPgSourceTls tls = SmPgSourceTlsOf(c.sslmode, c.pqopt);
    EXPECT_EQ(tls.mode, c.mode);
    EXPECT_EQ(!tls.wrong.empty(), c.refused) << tls.wrong;
  }
}

// A data source that demands an encrypted connection, of its own (SSLmode) or through the client
// library's options (pqopt), whose server declines the encryption: neither the driver nor the
// program's own question sends the password, its MD5 answer or a SCRAM proof. Settings the driver
// refuses (or would connect by in a weaker mode than they ask for) are refused before anything is
// asked of the server, and said as the data source's. Where the data source demands none, the
// server asking for the password in clear gets it, as the data source allows, and its refusal is
// said as such.
TEST(LoginProbe, NoPasswordGoesOnAWeakerChannelThanTheDataSourceAsksFor) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  enum Outcome { DemandsTls, Refused, InClear };
  const struct {
    const char* what;
    std::vector<std::string> keys;
    Outcome outcome;
  } cases[] = {
      {"SSLmode=require", {"SSLmode=require"}, DemandsTls},
      {"SSLmode=verify-full", {"SSLmode=verify-full"}, DemandsTls},
      {"SSLmode and pqopt require", {"SSLmode=require", "pqopt=sslmode=require"}, DemandsTls},
      {"pqopt sslmode=require", {"pqopt=sslmode=require"}, Refused},
      {"pqopt with a misspelt option", {"pqopt=sslmode=require keepalives_idel=20"}, Refused},
      {"pqopt with an unclosed quote", {"pqopt=sslmode=require application_name='x"}, Refused},
      {"SSLmode=require, pqopt disable", {"SSLmode=require", "pqopt=sslmode=disable"}, Refused},
      {"SSLmode=verify-full, pqopt allow", {"SSLmode=verify-full", "pqopt=sslmode=allow"}, Refused},
      {"SSLmode=require, pqopt requiressl=0", {"SSLmode=require", "pqopt=requiressl=0"}, Refused},
      {"pqopt require, then disable",
       {"SSLmode=disable", "pqopt=sslmode=require sslmode=disable"},
       Refused},
      {"SSLmode=require, pqopt closing its braces",
       {"SSLmode=require", "pqopt=application_name=x};SSLmode=disable;pqopt={application_name=y"},
       DemandsTls},
      {"SSLmode=verify-full, pqopt closing its braces",
       {"SSLmode=verify-full", "pqopt=application_name=x};SSLmode=allow;pqopt={application_name=y"},
       DemandsTls},
      {"no encryption asked for", {}, InClear},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSmFakePgServer server(CSmFakePgServer::Answer::AsksMd5);
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(AddDataSource("SmFakeTls", Address(server.Port()), c.keys));
    const Tried tried = Open(1, SourceLogin("SmFakeTls", kPassword));
    EXPECT_FALSE(tried.opened);
    switch (c.outcome) {
      case DemandsTls:
        EXPECT_GE(server.Connections(), 1) << "the driver asked";
        EXPECT_EQ(server.Passwords(), 0) << tried.reason;
        EXPECT_NE(SmConnectFailureText(tried.reason), kWrongLogin) << tried.reason;
        break;
      case Refused:
        EXPECT_EQ(server.Connections(), 0) << tried.reason;
        EXPECT_EQ(server.Passwords(), 0) << tried.reason;
        EXPECT_EQ(SmConnectFailureText(tried.reason), kSourceRefused) << tried.reason;
        break;
      case InClear:
        EXPECT_GE(server.Passwords(), 1) << tried.reason;
        EXPECT_EQ(SmConnectFailureText(tried.reason), kWrongLogin) << tried.reason;
        break;
    }
  }
}

// A data source edited by another program while the station runs, to demand encryption: the
// next connection asks for it, whether its back end was set up after the edit (the log-in tree,
// 操作环境注册, a reconnect, the restore, the conversion) or before it and opened after (the
// look-up of a change whose answer was lost, trying again).
TEST(LoginProbe, EveryConnectionTakesTheDataSourceAsItIsThen) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  for (const bool setUpBefore : {false, true}) {
    SCOPED_TRACE(setUpBefore ? "set up before the edit" : "set up after the edit");
    CSmFakePgServer server(CSmFakePgServer::Answer::AsksMd5);
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(AddDataSource("SmFakeEdited", Address(server.Port())));
    const CSmConnInfo login = SourceLogin("SmFakeEdited", kPassword);
    // As it was: no encryption asked for, the password given.
    EXPECT_EQ(SmConnectFailureText(Open(1, login).reason), kWrongLogin);
    ASSERT_GE(server.Passwords(), 1);
    CSmOdbcBackend before(1);
    before.SetConnInfo(login);
    ASSERT_TRUE(EditDataSource("SmFakeEdited", "SSLmode=require"));
    const int sent = server.Passwords();
    const Tried tried = setUpBefore ? OpenSetUp(before) : Open(1, login);
    EXPECT_FALSE(tried.opened);
    EXPECT_EQ(server.Passwords(), sent) << tried.reason;
    EXPECT_NE(SmConnectFailureText(tried.reason), kWrongLogin) << tried.reason;
  }
}

// A relay between the station and the test server, whose server declines encryption: a data
// source that demands it, however its settings stand, opens no session there, of the driver's or
// the program's own.
TEST(LoginProbe, AManInTheMiddleDecliningEncryptionGetsNoSession) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  const std::vector<std::string> sources[] = {
      {"SSLmode=require"},
      {"pqopt=sslmode=require keepalives_idel=20"},
      {"pqopt=sslmode=require application_name='x"},
      {"SSLmode=require", "pqopt=sslmode=disable"},
      {"SSLmode=verify-full", "pqopt=sslmode=allow"},
      {"SSLmode=disable", "pqopt=sslmode=require sslmode=disable"},
      {"SSLmode=require", "pqopt=application_name=x};SSLmode=disable;pqopt={application_name=y"},
      {"SSLmode=verify-full", "pqopt=application_name=x};SSLmode=allow;pqopt={application_name=y"},
  };
  const std::string name = SmServerTestName("tlsmitm");
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", SmPgLogin(2))) << "cannot reach the test server";
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started());
  const CSmConnInfo direct = SmPgLogin(2);
  for (const auto& keys : sources) {
    SCOPED_TRACE(keys.back());
    master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
    ASSERT_TRUE(master.ExecuteSQL("Create Database " + name));
    ASSERT_NO_FATAL_FAILURE(AddDataSource("SmRelayTls", direct.server, keys));
    CSmConnInfo login = SourceLogin("SmRelayTls", direct.password);
    login.host = relay.Login(1).host;  // the data source led to the relay
    const Tried tried = Open(1, login, name);
    EXPECT_FALSE(tried.opened);
    // A session of the station's own after it, past the relay: once the server has counted it,
    // every session before it is counted too.
    {
      CSmDatabase after(2);
      ASSERT_TRUE(after.Open(name, direct)) << after.LastError();
    }
    const std::string sessions =
        "Select Coalesce(Max(sessions),0) From pg_stat_database Where datname='" + name + "'";
    long counted = 0;
    for (int k = 0; k < 300 && (counted = master.QueryInt(sessions)) < 1; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counted, 1) << "a session was opened through the relay\n" << tried.reason;
  }
  master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
}

// Users whose names and passwords hold braces, separators, "+" and "%", by the server's name and
// through a data source: each reaches the server as typed, and the session opens. Unbraced, the
// driver would read a password as a form's value ("a+b" as "a b", "p%41ss" as "pAss") or refuse it
// ("%"), and the clerk would be told his password is wrong.
TEST(LoginProbe, EveryUserAndPasswordReachesTheServerAsTyped) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  const std::string pid = std::to_string(getpid());
  const struct {
    std::string user;
    std::string password;
  } cases[] = {
      {"sm_u}" + pid, "p;w}d{x"},  {"sm_a+b" + pid, "a+b"},   {"sm_off" + pid, "50%off"},
      {"sm_p%41" + pid, "p%41ss"}, {"sm_pct" + pid, "%"},     {"sm_brace" + pid, "{p}"},
      {"sm_plus" + pid, "+%2B+"},  {"sm_amp" + pid, "a&b=c"},
  };
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", SmPgLogin(2))) << "cannot reach the test server";
  ASSERT_NO_FATAL_FAILURE(AddDataSource("SmBraces", SmPgLogin(2).server));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user + " " + c.password);
    master.ExecuteSQL("Drop Role If Exists \"" + c.user + "\"", {}, 128, false);
    ASSERT_TRUE(master.ExecuteSQL("Create Role \"" + c.user + "\" Login Password '" +
                                  master.SqlText(c.password) + "'"));
    CSmConnInfo byName = SmPgLogin(2);
    CSmConnInfo bySource = SourceLogin("SmBraces", c.password);
    byName.user = bySource.user = c.user;
    byName.password = c.password;
    for (const auto& [kind, login] : {std::pair(2, byName), std::pair(1, bySource)}) {
      SCOPED_TRACE(kind == 1 ? "through a data source" : "by the server's name");
      CSmOdbcBackend backend(kind);
      backend.SetConnInfo(login);
      ASSERT_TRUE(backend.Open("master")) << backend.ConnectError();
      std::string error;
      const std::unique_ptr<CSmDbCursor> row =
          backend.Query("Select current_user", &error, SmFetch::Whole);
      ASSERT_TRUE(row && row->Next()) << error;
      EXPECT_EQ(row->GetText(0), c.user);
    }
    master.ExecuteSQL("Drop Role If Exists \"" + c.user + "\"", {}, 128, false);
  }
}

// A user name that cannot reach the server as typed (";" in it, or "{" first: the driver would
// take the name in braces, braces and all, or read the values after it into the name) is refused
// before anything is asked of the server, in the clerk's words; its password goes nowhere.
TEST(LoginProbe, AUserNameThatCannotReachTheServerAsTypedIsRefusedBeforeIt) {
  CSmFakePgServer server(CSmFakePgServer::Answer::AsksMd5);
  ASSERT_GT(server.Port(), 0);
  ASSERT_NO_FATAL_FAILURE(AddDataSource("SmFakeUser", Address(server.Port())));
  for (const char* user : {"u;2", "{u2", "{u;2}", "{u}"}) {
    for (const int kind : {2, 1}) {
      SCOPED_TRACE(std::string(user) + (kind == 1 ? " through a data source" : " by name"));
      CSmConnInfo login = kind == 1 ? SourceLogin("SmFakeUser", kPassword) : SmPgLogin(2);
      if (kind == 2) login.server = Address(server.Port());
      login.user = user;
      login.password = kPassword;
      const int before = server.Connections();
      const Tried tried = Open(kind, login);
      EXPECT_FALSE(tried.opened);
      EXPECT_EQ(server.Connections(), before) << tried.reason;
      EXPECT_EQ(SmConnectFailureText(tried.reason),
                "用户名中有“;”或以“{”开头，程序不能用它登录服务器：请系统管理员另设一个用户名。")
          << tried.reason;
      EXPECT_EQ(tried.reason.find(kPassword), std::string::npos) << tried.reason;
    }
  }
}

// A data source whose pqopt sets a value the client library cannot read (a keepalive time with its
// unit, "keepalives_idle=20s") of a server that runs: the session is not asked for at all. That is
// said as the data source's settings, not as a server that is not running.
TEST(LoginProbe, AnOptionTheClientLibraryCannotReadIsTheDataSourcesSettings) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  for (const char* option : {"keepalives_idle=20s", "tcp_user_timeout=1m"}) {
    SCOPED_TRACE(option);
    ASSERT_NO_FATAL_FAILURE(
        AddDataSource("SmBadOption", SmPgLogin(2).server, {std::string("pqopt=") + option}));
    const Tried tried = Open(1, SourceLogin("SmBadOption", SmPgLogin(1).password), "postgres");
    EXPECT_FALSE(tried.opened);
    EXPECT_EQ(SmConnectFailureText(tried.reason), kSourceRefused) << tried.reason;
    EXPECT_LT(tried.took, kBound) << tried.reason;
  }
}

// A data source whose name holds a separator (odbc.ini edited by hand: the installer takes no such
// name) is refused before anything is asked of the server. In braces, the name would reach the
// driver with them: it would find no such data source and connect with its own defaults, none of
// the data source's settings, the encryption it demands among them.
TEST(LoginProbe, ADataSourceWhoseNameCannotReachTheDriverWholeIsRefused) {
  CSmFakePgServer server(CSmFakePgServer::Answer::AsksMd5);
  ASSERT_GT(server.Port(), 0);
  ASSERT_NO_FATAL_FAILURE(AddDataSource("SmFakeSemi", Address(server.Port()), {"SSLmode=require"}));
  ASSERT_TRUE(RenameDataSource("SmFakeSemi", "SmFake;Semi"));
  const Tried tried = Open(1, SourceLogin("SmFake;Semi", kPassword));
  EXPECT_FALSE(tried.opened);
  EXPECT_EQ(server.Connections(), 0) << tried.reason;
  EXPECT_EQ(SmConnectFailureText(tried.reason), kSourceRefused) << tried.reason;
}

// A data source edited, while a connection through it is open, to settings that are refused: the
// next opening refuses them and closes that connection, whose session ends; nothing stays open.
TEST(LoginProbe, ADataSourceRefusedClosesTheConnectionOpenThroughItBefore) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_NO_FATAL_FAILURE(AddDataSource("SmRefusedLater", SmPgLogin(2).server));
  CSmOdbcBackend backend(1);
  backend.SetConnInfo(SourceLogin("SmRefusedLater", SmPgEnv("SM_PG_PASSWORD")));
  ASSERT_TRUE(backend.Open("master")) << backend.ConnectError();
  std::string error;
  long long pid = 0;
  {
    const std::unique_ptr<CSmDbCursor> row =
        backend.Query("Select pg_backend_pid()", &error, SmFetch::Whole);
    ASSERT_TRUE(row && row->Next()) << error;
    pid = row->GetInt(0);
  }
  ASSERT_TRUE(EditDataSource("SmRefusedLater", "pqopt=sslmode=require"));
  const Tried tried = OpenSetUp(backend, "master");
  EXPECT_FALSE(tried.opened);
  EXPECT_EQ(SmConnectFailureText(tried.reason), kSourceRefused) << tried.reason;
  EXPECT_FALSE(backend.IsOpen());
  EXPECT_FALSE(backend.Execute("Select 1", &error));
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", SmPgLogin(2))) << "cannot reach the test server";
  const std::string there =
      "Select Count(*) From pg_stat_activity Where pid=" + std::to_string(pid);
  bool ended = false;
  for (int k = 0; k < 600 && !(ended = master.QueryInt(there) == 0); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ended) << "the connection open before the refusal was left open";
}

// A log-in given a time of a second or two (the look-up of a change whose answer was lost gives
// it what is left of its own) against a server that takes no connection: the driver's own time,
// which counts in whole seconds and two at least, still ends before the log-in's, and the driver
// says so itself.
TEST(LoginProbe, TheDriversOwnTimeEndsBeforeAShortLogInsTime) {
  for (const int seconds : {1, 2}) {
    SCOPED_TRACE(std::to_string(seconds) + " s");
    CSmFakePgServer server(CSmFakePgServer::Answer::Nothing);
    ASSERT_GT(server.Port(), 0);
    CSmConnInfo login = SmPgLogin(2);
    login.server = Address(server.Port());
    CSmOdbcBackend backend(2);
    backend.SetConnInfo(login);
    backend.SetLoginTimeout(seconds);
    const Tried tried = OpenSetUp(backend);
    EXPECT_FALSE(tried.opened);
    EXPECT_NE(tried.reason.find("[08001]"), std::string::npos)
        << "the log-in gave up before the driver's own time was out\n"
        << tried.reason;
    EXPECT_EQ(SmConnectFailureText(tried.reason), kNoAnswer) << tried.reason;
  }
}

// A connection made with less than a second of its log-in left (a log-in's last step, the look-up
// of a change at the end of its time) to a server that takes it and answers nothing: the log-in
// gives it up at its time and leaves the call to the connection's thread, where the driver's own
// time, never none, ends it within seconds: the connection is let go, not kept waiting for as long
// as the network holds it.
TEST(LoginProbe, AConnectionWithLittleOfItsLogInLeftIsEndedByTheDriversOwnTime) {
  CSmFakePgServer server(CSmFakePgServer::Answer::Nothing);
  ASSERT_GT(server.Port(), 0);
  CSmConnInfo login = SmPgLogin(2);
  login.server = Address(server.Port());
  Tried tried;
  {
    const CSmLogInBound logIn(std::chrono::milliseconds(600));
    tried = Open(2, login);
  }
  EXPECT_FALSE(tried.opened);
  EXPECT_EQ(SmConnectFailureText(tried.reason), kNoAnswer) << tried.reason;
  // The driver's time is two seconds at least; a busy machine is given more.
  for (int k = 0; k < 300 && server.ClosedUnanswered() < server.Connections(); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(server.Connections(), 0);
  EXPECT_EQ(server.ClosedUnanswered(), server.Connections())
      << "the connection's thread still waits, 15 s on, on a server the log-in gave up: the "
         "driver was given no time of its own";
}

// Servers that would hold the log-in: one that floods the SCRAM exchange with its steps (each a
// derivation of the key), one whose answer trickles in a byte at a time, one that answers nothing.
// The log-in sets no login timeout; the driver finds the first connection closed at once and the
// program asks again: it returns within the log-in's bound, a proof at most sent per
// connection, and says no answer only where the bound has run out.
TEST(LoginProbe, NoServerHoldsTheLogInPastItsBound) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  using Answer = CSmFakePgServer::Answer;
  const struct {
    const char* what;
    Answer first;
    Answer later;
    const char* sentence;
  } cases[] = {
      {"a flood of SCRAM steps", Answer::ScramFlood, Answer::ScramFlood, ""},
      {"an answer that trickles", Answer::Close, Answer::Trickles, kNoAnswer},
      {"no answer", Answer::Close, Answer::Nothing, kNoAnswer},
  };
  CSmChineseStation station;
  ASSERT_TRUE(station.Speaks()) << "no zh_CN.UTF-8 here: scripts/setup.sh makes it";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSmFakePgServer server(c.first, c.later);
    ASSERT_GT(server.Port(), 0);
    CSmConnInfo login = SmPgLogin(2);
    login.server = Address(server.Port());
    const Tried tried = Open(2, login);
    EXPECT_FALSE(tried.opened);
    EXPECT_LT(tried.took, kBound + kBusyMachine) << tried.reason;
    EXPECT_LE(server.Proofs(), server.Connections()) << tried.reason;
    EXPECT_EQ(SmConnectFailureText(tried.reason), c.sentence) << tried.reason;
    if (std::string(c.sentence) == kNoAnswer) {
      EXPECT_GE(tried.took, kBound) << tried.reason;
    }
  }
}

// What a server (or one between) says after a SCRAM signature that is not the server's is not
// taken: the session is refused there, and its "wrong password" is not passed on to the clerk,
// who would type the password again.
TEST(LoginProbe, AServerSignatureThatIsNotTheServersEndsTheExchange) {
  CSmFakePgServer server(CSmFakePgServer::Answer::ScramWrongSignature);
  ASSERT_GT(server.Port(), 0);
  CSmConnInfo login = SmPgLogin(2);
  login.server = Address(server.Port());
  login.password = kPassword;
  const Tried tried = Open(2, login);
  EXPECT_FALSE(tried.opened);
  EXPECT_GE(server.Proofs(), 1) << "the exchange ran to the signature";
  EXPECT_EQ(tried.reason.find("[28P01]"), std::string::npos) << tried.reason;
  EXPECT_EQ(SmConnectFailureText(tried.reason), "") << tried.reason;
}

// A server that is not running behind a relay (the relay takes the connection, then closes it)
// and a port that takes a connection and closes it at once: not running, said as soon as found,
// not a no-answer.
TEST(LoginProbe, AConnectionClosedUnansweredIsAServerNotRunning) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  int nobody = 0;
  {
    CSmFakePgServer gone(CSmFakePgServer::Answer::Close);
    nobody = gone.Port();
  }
  CSmPgRelay relay(nobody);
  ASSERT_TRUE(relay.Started());
  CSmFakePgServer closing(CSmFakePgServer::Answer::Close);
  const struct {
    const char* what;
    CSmConnInfo login;
  } cases[] = {
      {"a relay before a stopped server", relay.Login(2)},
      {"a port that closes the connection",
       [&] {
         CSmConnInfo login = SmPgLogin(2);
         login.server = Address(closing.Port());
         return login;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Tried tried = Open(2, c.login);
    EXPECT_FALSE(tried.opened);
    EXPECT_EQ(SmConnectFailureText(tried.reason), kNotRunning) << tried.reason;
    EXPECT_LT(tried.took, kBound) << tried.reason;
  }
}

// A port where nothing listens, the connection to it only started when it is refused: a server
// not running, whatever encryption the data source asks for (where something took the connection
// and ended it, a server declining the encryption asked for would end it so too; GSSAPI's, which
// this station has no credentials for, is given up before any connection is made).
TEST(LoginProbe, APortWhereNothingListensIsAServerNotRunningWhateverTheEncryption) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  int nobody = 0;
  {
    CSmFakePgServer gone(CSmFakePgServer::Answer::Close);
    nobody = gone.Port();
  }
  const struct {
    const char* what;
    std::vector<std::string> keys;
  } cases[] = {
      {"no encryption asked for", {}},
      {"SSLmode=require", {"SSLmode=require"}},
      {"SSLmode=verify-full", {"SSLmode=verify-full"}},
      {"pqopt gssencmode=require", {"pqopt=gssencmode=require"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AddDataSource("SmNobody", Address(nobody), c.keys));
    const Tried tried = Open(1, SourceLogin("SmNobody", kPassword));
    EXPECT_FALSE(tried.opened);
    EXPECT_EQ(SmConnectFailureText(tried.reason), kNotRunning) << tried.reason;
    EXPECT_LT(tried.took, kBound) << tried.reason;
  }
}

// A data source that demands GSSAPI's encryption (pqopt gssencmode=require) of a server that is
// running, on a station without the credentials for it: the client library gives up before it
// sends anything. That is not said as a server not running; the driver's reason says what it is.
TEST(LoginProbe, AnEncryptionTheStationCannotMakeIsNotAServerNotRunning) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_NO_FATAL_FAILURE(
      AddDataSource("SmGssEnc", SmPgLogin(2).server, {"pqopt=gssencmode=require"}));
  const Tried tried = Open(1, SourceLogin("SmGssEnc", SmPgLogin(1).password), "postgres");
  EXPECT_FALSE(tried.opened);
  EXPECT_NE(SmConnectFailureText(tried.reason), kNotRunning) << tried.reason;
  EXPECT_NE(tried.reason.find("[08001]"), std::string::npos) << tried.reason;
  EXPECT_LT(tried.took, kBound) << tried.reason;
}

// A connection the server dropped is made again on the data source as odbc.ini holds it then: one
// edited meanwhile to settings the program refuses is not connected to, and the clerk reads that in
// the data source's words, for a read and for a change alike, not as a connection lost for the
// server and the network to be looked after.
TEST(LoginProbe, AConnectionMadeAgainOnADataSourceWhoseSettingsAreNowRefusedSaysSo) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  const struct {
    const char* what;
    bool change;
    const char* told;
  } cases[] = {
      {"a read", false, "与数据库服务器的连接已断开，数据没有读完！\n"},
      {"a change", true, "与数据库服务器的连接已断开，本次操作没有完成，所做的修改没有保存！\n"},
  };
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", SmPgLogin(2))) << master.LastError();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AddDataSource("SmEditedLater", SmPgLogin(2).server));
    CSmDatabase db(1);
    ASSERT_TRUE(db.Open("master", SourceLogin("SmEditedLater", SmPgLogin(1).password)))
        << db.LastError();
    const std::string pid = std::to_string(db.QueryInt("Select pg_backend_pid()"));
    ASSERT_TRUE(EditDataSource("SmEditedLater", "SSLmode=require\npqopt=sslmode=disable"));
    master.QueryInt("Select Count(*) From pg_terminate_backend(" + pid + ")");
    const std::string there = "Select Count(*) From pg_stat_activity Where pid=" + pid;
    for (int k = 0; k < 300 && master.QueryInt(there) > 0; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SmResetMessages();
    if (c.change) {
      ASSERT_TRUE(db.BeginTrans());
      EXPECT_FALSE(db.ExecuteSQL("Create Temp Table t(n int)"));
      db.Rollback();
    } else {
      EXPECT_EQ(db.QueryInt("Select 1"), 0);
    }
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{std::string(c.told) + kSourceRefused});
  }
}

namespace {

// The keepalive settings (idle time, interval, in seconds) of the station's TCP connections to
// the test server's port.
std::vector<std::pair<int, int>> KeepalivesToServer() {
  std::vector<std::pair<int, int>> found;
  const int port = std::atoi(SmPgEnv("SM_PG_PORT").c_str());
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
      continue;
    int idle = 0, interval = 0;
    socklen_t size = sizeof idle;
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
    size = sizeof interval;
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
    found.emplace_back(idle, interval);
  }
  return found;
}

}  // namespace

// A data source's own KeepaliveTime and KeepaliveInterval stand; where it sets none, the
// program's 30 and 10 seconds apply.
TEST(LoginProbe, ADataSourcesOwnKeepalivesStand) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  const struct {
    const char* what;
    std::vector<std::string> keys;
    std::pair<int, int> keepalives;
  } cases[] = {
      {"its own", {"KeepaliveTime=77", "KeepaliveInterval=7"}, {77, 7}},
      {"its own time alone", {"KeepaliveTime=77"}, {77, 10}},
      {"none of its own", {}, {30, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(AddDataSource("SmKeepalives", SmPgLogin(2).server, c.keys));
    CSmOdbcBackend backend(1);
    backend.SetConnInfo(SourceLogin("SmKeepalives", SmPgEnv("SM_PG_PASSWORD")));
    ASSERT_TRUE(backend.Open("master")) << backend.ConnectError();
    const std::vector<std::pair<int, int>> expected = {c.keepalives};
    EXPECT_EQ(KeepalivesToServer(), expected);
    backend.Close();
  }
}
