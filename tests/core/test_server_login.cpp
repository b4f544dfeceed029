// A connection the driver could not make is asked about again by the program, for the server's
// reason: here against servers of the test's own that would have the password, or hold the
// station, and against a relay between the station and the test server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/SmOdbcBackend.h"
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

// Opens `database` with `login` as the log-in does: no login timeout of its own.
Tried Open(int kind, const CSmConnInfo& login, const std::string& database = "mill") {
  CSmOdbcBackend backend(kind);
  backend.SetConnInfo(login);
  const Clock::time_point began = Clock::now();
  Tried tried;
  tried.opened = backend.Open(database);
  tried.took = Clock::now() - began;
  tried.reason = backend.ConnectError();
  return tried;
}

std::string Address(int port) {
  return FormatStr("127.0.0.1,%d", port);
}

// The log-in's bound where it sets none (CSmOdbcBackend's login timeout).
constexpr auto kBound = std::chrono::seconds(15);
// What a machine busy at several times its cores may add to it.
constexpr auto kBusyMachine = std::chrono::seconds(30);

}  // namespace

// A data source that demands an encrypted connection, of its own (SSLmode) or through the client
// library's options (pqopt), whose server declines the encryption: neither the driver nor the
// program's own question sends the password, its MD5 answer or a SCRAM proof. Where the data
// source demands none, the server asking for the password in clear gets it, as the data source
// allows, and its refusal is said as such.
TEST(LoginProbe, NoPasswordGoesOnAWeakerChannelThanTheDataSourceAsksFor) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  const struct {
    const char* what;
    std::vector<std::string> keys;
    bool demandsTls;
  } cases[] = {
      {"SSLmode=require", {"SSLmode=require"}, true},
      {"SSLmode=verify-full", {"SSLmode=verify-full"}, true},
      {"pqopt sslmode=require", {"pqopt=sslmode=require"}, true},
      {"no encryption asked for", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSmFakePgServer server(CSmFakePgServer::Answer::AsksMd5);
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(AddDataSource("SmFakeTls", Address(server.Port()), c.keys));
    const Tried tried = Open(1, SourceLogin("SmFakeTls", kPassword));
    EXPECT_FALSE(tried.opened);
    EXPECT_GE(server.Connections(), 1) << "the driver asked";
    if (c.demandsTls) {
      EXPECT_EQ(server.Passwords(), 0) << tried.reason;
      EXPECT_NE(SmConnectFailureText(tried.reason), kWrongLogin) << tried.reason;
    } else {
      EXPECT_GE(server.Passwords(), 1) << tried.reason;
      EXPECT_EQ(SmConnectFailureText(tried.reason), kWrongLogin) << tried.reason;
    }
  }
}

// A relay between the station and the test server, whose server declines encryption: a data
// source that demands it opens no session there, of the driver's or the program's own.
TEST(LoginProbe, AManInTheMiddleDecliningEncryptionGetsNoSession) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  const std::string name = SmServerTestName("tlsmitm");
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", SmPgLogin(2))) << "cannot reach the test server";
  master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  ASSERT_TRUE(master.ExecuteSQL("Create Database " + name));
  const std::string sessions =
      "Select Coalesce(Max(sessions),0) From pg_stat_database Where datname='" + name + "'";
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started());
  const CSmConnInfo direct = SmPgLogin(2);
  ASSERT_NO_FATAL_FAILURE(AddDataSource("SmRelayTls", direct.server, {"SSLmode=require"}));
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
  long counted = 0;
  for (int k = 0; k < 300 && (counted = master.QueryInt(sessions)) < 1; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(counted, 1) << "a session was opened through the relay\n" << tried.reason;
  master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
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
