// Every call of a server connection that may wait for the server is made on the connection's thread
// within a bound, the windows painted meanwhile: the connection itself with the driver's own
// questions as it connects, a read with the driver's description of its columns, the catalogue,
// and rows fetched where the driver asks the server for them as they are fetched. A connection
// given up is let go by its thread and opens again; one closed while a call waits is not closed
// under the call. Against a relay that holds a new connection after its K-th message, a server
// process stopped after the password, a fake server that sends notices without end, and the
// connection's thread alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <odbcinst.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/SmCommitLookUp.h"
#include "core/SmConnectionThread.h"
#include "core/SmDbFailure.h"
#include "core/SmLogInBound.h"
#include "core/SmLostSessions.h"
#include "core/SmOdbcBackend.h"
#include "core/SmPgProbe.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "tests/common/SmFakePgServer.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmStoppedServerProcess.h"
#include "tests/common/SmTestMain.h"
#include "tests/core/test_server_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of what its allocator handed out (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The bounds the tests give a log-in and a statement.
constexpr int kLoginSeconds = 3;
constexpr std::chrono::milliseconds kLogIn{kLoginSeconds * 1000};
constexpr std::chrono::milliseconds kBound{3000};
// What a machine busy at several times its cores may add to a bound.
constexpr auto kBusyMachine = 15s;
// How long a step that waits past its bound is let wait before the test lets the server answer
// again: the step then comes back, late, and says how long it waited.
constexpr auto kHangFor = 45s;

// Runs `then` on a thread of its own once `after` has passed, unless Done comes first.
class CUnlessDone {
 public:
  CUnlessDone(std::chrono::seconds after, std::function<void()> then)
      : m_thread([this, after, then = std::move(then)] {
          std::unique_lock lock(m_mutex);
          if (!m_ended.wait_for(lock, after, [this] { return m_done; })) then();
        }) {}
  ~CUnlessDone() { Done(); }
  CUnlessDone(const CUnlessDone&) = delete;
  CUnlessDone& operator=(const CUnlessDone&) = delete;
  void Done() {
    {
      const std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_ended.notify_one();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_done = false;
  std::thread m_thread;
};

// Runs `work` once the program's thread paints the windows, in the wait for the server.
void WhenPainted(std::function<void()> work) {
  QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

std::string Address(int port) {
  return FormatStr("127.0.0.1,%d", port);
}

// A server database of the test's own holding the table t of 2500 rows, and the relay in front
// of the test server.
class ServerWaits : public testing::Test {
 protected:
  void SetUp() override {
    m_name = SmServerTestName("waits");
    ASSERT_NO_FATAL_FAILURE(SmFreshServerDatabase(m_db, m_name));
    ASSERT_TRUE(m_db.ExecuteSQL("Create Table t(n int, s varchar(20))"));
    ASSERT_TRUE(
        m_db.ExecuteSQL("Insert Into t(n,s) Select g,'row' From generate_series(1,2500) As g"));
    ASSERT_TRUE(m_relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
    m_ownPid = m_db.QueryInt("Select pg_backend_pid()");
  }
  void TearDown() override {
    SmSetServerAnswerBound(kSmServerAnswerBound);
    SmSetLogInBound(kSmLogInBound);
    m_relay.HoldAfter(0);
    m_relay.Release();
  }

  // A connection to the server, through the relay unless `direct`, with the tests' bounds.
  std::unique_ptr<CSmOdbcBackend> Backend(bool direct = false) {
    auto backend = std::make_unique<CSmOdbcBackend>(2);
    backend->SetConnInfo(direct ? SmPgLogin(2) : m_relay.Login());
    backend->SetLoginTimeout(kLoginSeconds);
    return backend;
  }
  static long long Pid(CSmOdbcBackend& backend) {
    std::string error;
    const std::unique_ptr<CSmDbCursor> row =
        backend.Query("Select pg_backend_pid()", &error, SmFetch::Whole);
    return row && row->Next() ? row->GetInt(0) : 0;
  }
  // A session of the relay's login that the server dropped, kept to be ended by the next log-in to
  // the server (none could be made again meanwhile).
  void KeepADroppedSession() {
    CSmDatabase dropped(2);
    ASSERT_TRUE(dropped.Open(m_name, m_relay.Login())) << dropped.LastError();
    const long long pid = dropped.QueryInt("Select pg_backend_pid()");
    ASSERT_TRUE(m_relay.Refuse());
    m_db.QueryInt("Select Count(*) From pg_terminate_backend(" + std::to_string(pid) + ")");
    ASSERT_TRUE(SessionEnds(pid));
    dropped.QueryInt("Select 1");
    ASSERT_TRUE(dropped.ConnectionLost()) << dropped.LastError();
    ASSERT_TRUE(m_relay.Accept());
    SmResetMessages();
  }
  // Whether the server's session of process `pid` ends within a minute.
  bool SessionEnds(long long pid) {
    const std::string there =
        "Select Count(*) From pg_stat_activity Where pid=" + std::to_string(pid);
    for (int k = 0; k < 600; ++k) {
      if (m_db.QueryInt(there) == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  CSmDatabase m_db{2};
  std::string m_name;
  long long m_ownPid = 0;
  CSmPgRelay m_relay;
};

}  // namespace

// The relay holds a new connection once its K-th message has passed, for each K of a log-in
// (the start-up, the password's exchange, the driver's own questions, the session's settings and
// the program's read of its session) and of the first read of a table on it (with the driver's
// description of its columns): each step fails within its bound, the log-in's as a whole for
// those of the log-in (a statement's, ten times as long, where none is set), saying that the
// server did not answer, until K is past the last message and the rows are all read.
TEST_F(ServerWaits, EachStepOfALogInAndOfAFirstReadWaitsNoLongerThanItsBound) {
  for (int k = 1;; ++k) {
    SCOPED_TRACE("held after the client's message " + std::to_string(k));
    ASSERT_LE(k, 30) << "the log-in and the read never got through";
    ASSERT_TRUE(m_relay.HoldAfter(k));
    SmSetLogInBound(kLogIn);
    SmSetServerAnswerBound(10 * kBound);
    const std::unique_ptr<CSmOdbcBackend> backend = Backend();
    std::string error;
    int rows = 0;
    Clock::duration loggingIn{};
    Clock::duration reading{};
    {
      CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor),
                        [&] { m_relay.Release(); });
      const Clock::time_point began = Clock::now();
      SmServerSession session;
      const bool opened = SmOpenServerBackend(*backend, m_name, &session, &error);
      loggingIn = Clock::now() - began;
      if (opened) {
        SmSetServerAnswerBound(kBound);
        const Clock::time_point asked = Clock::now();
        std::unique_ptr<CSmDbCursor> read = backend->Query("Select n,s From t Order By n", &error);
        while (read && read->Next()) ++rows;
        if (read && rows < 2500) error = read->Error();
        reading = Clock::now() - asked;
      }
    }
    ASSERT_TRUE(m_relay.Release());
    EXPECT_LT(loggingIn, kLogIn + kBusyMachine) << error;
    EXPECT_LT(reading, kBound + kBusyMachine) << error;
    if (rows == 2500) break;
    EXPECT_TRUE(SmServerDidNotAnswer(error)) << error;
  }
}

// A session of a dropped connection is kept, to be ended by the next log-in to its server. The
// relay holds that log-in once its K-th message has passed, for each K of it: it ends within its
// bound as a whole, the ending of the kept session among its steps, and a log-in a step of which
// the server did not answer is not said done (its connection would fail every statement at once).
TEST_F(ServerWaits, ALogInThatEndsAKeptSessionEndsWithinItsBoundOrIsNotDone) {
  SmSetLogInBound(kLogIn);
  for (int k = 1;; ++k) {
    SCOPED_TRACE("held after the client's message " + std::to_string(k));
    ASSERT_LE(k, 40) << "the log-in never got through";
    ASSERT_NO_FATAL_FAILURE(KeepADroppedSession());
    ASSERT_TRUE(m_relay.HoldAfter(k));
    CSmDatabase db(2);
    bool opened = false;
    Clock::duration took{};
    {
      CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor),
                        [&] { m_relay.Release(); });
      const Clock::time_point began = Clock::now();
      opened = db.Open(m_name, m_relay.Login());
      took = Clock::now() - began;
    }
    ASSERT_TRUE(m_relay.HoldAfter(0));
    ASSERT_TRUE(m_relay.Release());
    EXPECT_LT(took, kLogIn + kBusyMachine) << db.LastError();
    if (opened) {
      EXPECT_FALSE(db.ConnectionGone()) << "a log-in given up was said done";
      break;
    }
    EXPECT_TRUE(SmServerDidNotAnswer(db.LastError())) << db.LastError();
  }
}

// A connection the server dropped, opened again by the next read: the relay holds the new
// connection once its K-th message has passed, for each K of it up to its last, the ending of the
// dropped session among its steps. A connection given up on the way is not taken as made again:
// the clerk is not told that the connection is back, the read fails, and the connection stays
// gone, to be made again later.
TEST_F(ServerWaits, AConnectionOpenedAgainAndGivenUpOnTheWayIsNotTakenAsMade) {
  SmSetLogInBound(kLogIn);
  // A dropped connection's session, ended; the next read finds the drop.
  const auto dropped = [&](CSmDatabase& db) {
    if (!db.Open(m_name, m_relay.Login())) return false;
    const long long pid = db.QueryInt("Select pg_backend_pid()");
    m_db.QueryInt("Select Count(*) From pg_terminate_backend(" + std::to_string(pid) + ")");
    SmResetMessages();
    return SessionEnds(pid);
  };
  // The messages of the connection made again, counted as the clerk is told it is back.
  long long messages = 0;
  {
    CSmDatabase db(2);
    ASSERT_TRUE(dropped(db)) << db.LastError();
    CSmMessageService::Instance().WhileNextShown(
        [&](const std::string&) { messages = m_relay.CountTraffic().newest; });
    ASSERT_EQ(db.QueryInt("Select Count(*) From t"), 2500) << db.LastError();
    ASSERT_GT(messages, 3) << "the relay does not count the messages";
  }
  for (int k = 1; k <= messages; ++k) {
    SCOPED_TRACE("held after the client's message " + std::to_string(k) + " of " +
                 std::to_string(messages));
    CSmDatabase db(2);
    ASSERT_TRUE(dropped(db)) << db.LastError();
    ASSERT_TRUE(m_relay.HoldAfter(k));
    long rows = 0;
    {
      CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor),
                        [&] { m_relay.Release(); });
      rows = db.QueryInt("Select Count(*) From t");
    }
    ASSERT_TRUE(m_relay.HoldAfter(0));
    ASSERT_TRUE(m_relay.Release());
    EXPECT_NE(rows, 2500);
    for (const std::string& text : SmShownTexts())
      EXPECT_EQ(text.find("现已重新连接"), std::string::npos)
          << "the clerk was told the connection is back, on one given up: " << text;
    EXPECT_TRUE(db.ConnectionGone()) << db.LastError();
  }
}

// What a log-in's step spends, inside a bound of its own, the log-in has spent too; a step waits no
// longer than the silence bound, nor than what is left in all; a log-in set aside (the log-in
// dialog's) goes on with what it had left, as the same log-in.
TEST(LogInBound, EachStepIsWithinTheSilenceAndWhatItSpendsTheLogInHasSpent) {
  const auto near = [](Clock::duration a, std::chrono::milliseconds b) {
    return std::chrono::abs(a - Clock::duration(b)) < 10ms;
  };
  SmSetLogInBound(1000ms);
  EXPECT_EQ(SmLogInWholeBound(), 6000ms);
  EXPECT_FALSE(SmLogInLeft().has_value());
  EXPECT_EQ(SmLogInId(), 0u);
  SmLogInPlace setAside;
  {
    const CSmLogInBound logIn;
    const unsigned long long id = SmLogInId();
    EXPECT_NE(id, 0u);
    // A wait is given the silence bound at most.
    EXPECT_LT(SmWithinLogIn(Clock::now() + 1h) - Clock::now(), 1001ms);
    {
      const CSmLogInBound step(30s);
      EXPECT_EQ(SmLogInId(), id) << "a step is a log-in of its own";
      SmLogInSpent(2500ms);
      {
        const CSmLogInBound inner;
        SmLogInSpent(1500ms);
      }
      EXPECT_TRUE(near(*SmLogInLeft(), 2000ms)) << "the inner step's time was not taken off";
    }
    EXPECT_TRUE(near(*SmLogInLeft(), 2000ms)) << "the step's time was not taken off the log-in";
    {
      // A step given less than the log-in has left ends at its own time.
      const CSmLogInBound step(500ms);
      EXPECT_LT(SmWithinLogIn(Clock::now() + 1h) - Clock::now(), 501ms);
      SmLogInSpent(200ms);
    }
    EXPECT_TRUE(near(*SmLogInLeft(), 1800ms));
    setAside = SmLogInHere();
  }
  EXPECT_FALSE(SmLogInLeft().has_value());
  {
    const CSmLogInBound goesOn(setAside);
    EXPECT_EQ(SmLogInId(), setAside.id);
    EXPECT_TRUE(near(*SmLogInLeft(), 1800ms));
    SmLogInSpent(2000ms);
    // Used up: a wait ends at once.
    const Clock::time_point ends = SmWithinLogIn(Clock::now() + 1h);
    EXPECT_LE(ends, Clock::now());
  }
  {
    const CSmLogInBound another;
    EXPECT_NE(SmLogInId(), setAside.id);
  }
  SmSetLogInBound(kSmLogInBound);
}

// A log-in through a link that holds every message back (the relay's delay): the connection, then
// step after step, each in a bound of its own as the log-in's steps are. Where the server answers
// every step within the silence bound the log-in gets through, though it takes longer than that
// bound in all; where each answer comes just within it, the log-in ends at its whole bound, is not
// done, and says that the server did not answer.
TEST_F(ServerWaits, ASlowLinkIsGivenItsTimeAndATricklingOneEndsAtTheWholeBound) {
  constexpr auto kSilence = 2000ms;
  const struct {
    const char* what;
    int delayMs;  // each way
    int steps;
    bool through;
  } cases[] = {
      // About 4 s in all, a tenth of a second a step.
      {"a slow link", 40, 40, true},
      // About 20 s in all, past the whole bound of 12 s.
      {"a trickle", 100, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_relay.Delay(c.delayMs));
    SmSetLogInBound(kSilence);
    CSmDatabase db(2);
    int answered = 0;
    bool opened = false;
    const Clock::time_point began = Clock::now();
    {
      const CSmLogInBound logIn;
      const CSmLogInSaysLoss saysLoss;
      opened = db.Open(m_name, m_relay.Login());
      for (int k = 1; opened && k <= c.steps; ++k) {
        const CSmLogInBound step;
        if (db.QueryInt("Select Count(*) From t Where n<=" + std::to_string(k)) != k) break;
        ++answered;
      }
    }
    const Clock::duration took = Clock::now() - began;
    ASSERT_TRUE(m_relay.Delay(0));
    SmSetLogInBound(kSmLogInBound);
    if (c.through) {
      EXPECT_TRUE(opened) << db.LastError();
      EXPECT_EQ(answered, c.steps)
          << "a server that answered every step was given up: " << db.LastError();
      EXPECT_GT(took, kSilence) << "the link was not slow enough to show it";
      EXPECT_FALSE(db.ConnectionGone()) << db.LastError();
      continue;
    }
    EXPECT_LT(answered, c.steps)
        << "the log-in went on past its whole bound, "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_LT(took, kSmLogInWholeTimes * kSilence + kSilence + kBusyMachine);
    EXPECT_TRUE(!opened || db.ConnectionGone()) << "a trickling log-in was said done";
    EXPECT_TRUE(SmServerDidNotAnswer(db.LastError())) << db.LastError();
  }
}

// Round trips to the server that a log-in over a slow link would pay for each: the session read
// as the connection is made (with its settings, in one message), and a statement with values in a
// change sent with them the first time it runs, as one without values is (it is prepared only when
// it runs again).
TEST_F(ServerWaits, TheSessionAndAFirstStatementWithValuesTakeNoRoundTripOfTheirOwn) {
  const auto turns = [&] { return m_relay.CountTraffic().turns; };
  const std::unique_ptr<CSmOdbcBackend> backend = Backend();
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  long long before = turns();
  ASSERT_GE(before, 0) << "the relay does not count its traffic";
  std::string encoding;
  std::string error;
  EXPECT_TRUE(SmReadServerSession(*backend, &encoding, &error).has_value()) << error;
  EXPECT_EQ(turns() - before, 0) << "the session was read in a message of its own";
  CSmDatabase db(2);
  ASSERT_TRUE(db.Open(m_name, m_relay.Login())) << db.LastError();
  const auto change = [&](bool values) {
    const long long began = turns();
    EXPECT_TRUE(db.BeginTrans());
    EXPECT_TRUE(values ? db.ExecuteBound("Update t Set s=? Where n=1", {}, {SmDbValue::OfText("v")})
                       : db.ExecuteSQL("Update t Set s='v' Where n=1"))
        << db.LastError();
    EXPECT_TRUE(db.CommitTrans()) << db.LastError();
    return turns() - began;
  };
  EXPECT_EQ(change(true), change(false))
      << "round trips of a change whose one statement has values, against one without";
}

// The server process of a new connection stopped once the password has been taken: the driver's
// own first question as it connects goes unanswered. The log-in fails within its bound (the
// program's own, 15 s), saying that the server did not answer.
TEST_F(ServerWaits, AServerProcessStoppedAfterThePasswordHoldsTheLogInNoLongerThanItsBound) {
  // The start-up, then the two messages of the password's SCRAM exchange: the server's answer to
  // the last waits on the relay while its process is found and stopped.
  ASSERT_TRUE(m_relay.HoldAfter(3));
  CSmOdbcBackend backend(2);
  backend.SetConnInfo(m_relay.Login());
  std::unique_ptr<CSmStoppedServerProcess> stopped;
  std::atomic<bool> stoppedInTime = false;
  std::thread stopper([&] {
    CSmOdbcBackend observer(2);
    observer.SetConnInfo(SmPgLogin(2));
    if (!observer.Open("master")) return;
    // Ready for its first statement: it has said so to the driver.
    const std::string newcomer =
        "Select Coalesce(Max(pid),0) From pg_stat_activity Where datname='" + m_name +
        "' And backend_type='client backend' And state='idle' And pid<>" + std::to_string(m_ownPid);
    for (int k = 0; k < 200; ++k) {
      std::string error;
      const std::unique_ptr<CSmDbCursor> row = observer.Query(newcomer, &error, SmFetch::Whole);
      const long long pid = row && row->Next() ? row->GetInt(0) : 0;
      if (pid > 0) {
        stopped = std::make_unique<CSmStoppedServerProcess>(static_cast<pid_t>(pid));
        stoppedInTime = stopped->Stopped();
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    m_relay.Release();
  });
  const Clock::time_point began = Clock::now();
  const bool opened = backend.Open(m_name);
  const Clock::duration took = Clock::now() - began;
  stopper.join();
  ASSERT_TRUE(stoppedInTime) << "the new connection's server process was not found and stopped";
  EXPECT_FALSE(opened);
  EXPECT_LT(took, 15s + kBusyMachine) << backend.ConnectError();
  EXPECT_TRUE(SmServerDidNotAnswer(backend.ConnectError())) << backend.ConnectError();
  stopped.reset();
}

// A connection given up while its statement runs on the server: once the statement returns, its
// thread lets the connection go, and the server's session ends. The same connection opens again
// and works.
TEST_F(ServerWaits, AGivenUpConnectionIsLetGoOnceItsCallReturnsAndOpensAgain) {
  const std::unique_ptr<CSmOdbcBackend> backend = Backend(true);
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  const long long pid = Pid(*backend);
  ASSERT_GT(pid, 0);
  SmSetServerAnswerBound(1000ms);
  std::string error;
  EXPECT_FALSE(backend->Execute("Select pg_sleep(4)", &error));
  EXPECT_TRUE(SmServerDidNotAnswer(error)) << error;
  SmSetServerAnswerBound(kSmServerAnswerBound);
  EXPECT_TRUE(SessionEnds(pid)) << "the given-up connection's session was never ended";
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  EXPECT_TRUE(backend->Execute("Update t Set s='again' Where n=1", &error)) << error;
  EXPECT_EQ(m_db.QueryCountString("Max(s) From t Where n=1"), "again");
  // Opened again, it is not the connection given up: a change on it commits, and once closed it
  // is closed, not given up.
  ASSERT_TRUE(backend->BeginTrans()) << backend->TransError();
  EXPECT_TRUE(backend->Execute("Update t Set s='changed' Where n=2", &error)) << error;
  EXPECT_TRUE(backend->CommitTrans()) << backend->TransError();
  EXPECT_EQ(m_db.QueryCountString("Max(s) From t Where n=2"), "changed");
  backend->Close();
  EXPECT_FALSE(backend->IsOpen());
  EXPECT_FALSE(backend->Execute("Select 1", &error));
  EXPECT_FALSE(SmServerDidNotAnswer(error)) << error;
}

// A window painted while a read waits for the server closes the connection: it is not closed
// under the call (the driver would wait for the call, or free what the call uses), the read
// ends at once as on a closed connection, long before its bound, and the connection's session
// ends once the call returns. The connection opens again.
TEST_F(ServerWaits, AConnectionClosedWhileACallWaitsIsLeftToItsThread) {
  const std::unique_ptr<CSmOdbcBackend> backend = Backend();
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  const long long pid = Pid(*backend);
  ASSERT_GT(pid, 0);
  // Past the time the relay holds the read: only the close ends its wait before the server
  // answers.
  SmSetServerAnswerBound(std::chrono::duration_cast<std::chrono::milliseconds>(2 * kHangFor));
  ASSERT_TRUE(m_relay.Hold());
  std::atomic<bool> released = false;
  bool closedFirst = false;
  WhenPainted([&] {
    backend->Close();
    closedFirst = !released;
  });
  std::string error;
  {
    CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor), [&] {
      released = true;
      m_relay.Release();
    });
    EXPECT_EQ(backend->Query("Select Count(*) From t", &error, SmFetch::Whole), nullptr);
    EXPECT_FALSE(released) << "the read waited on for the server after its connection was closed";
  }
  SmSetServerAnswerBound(kSmServerAnswerBound);
  EXPECT_TRUE(closedFirst) << "the connection was closed only once the call had returned";
  EXPECT_NE(error.find("[08003]"), std::string::npos) << error;
  EXPECT_FALSE(backend->IsOpen());
  ASSERT_TRUE(m_relay.Release());
  EXPECT_TRUE(SessionEnds(pid)) << "the connection closed in the wait was never let go";
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  EXPECT_TRUE(backend->Execute("Select 1", &error)) << error;
}

// Every call of a database closed by a window painted while the call waits for the server ends
// on the back end it kept: a transaction begun (a nested one: a savepoint is a round trip), its
// commit and its rollback, a statement, a read and the fetch of a read's next block. Each fails at
// once, before the server answers, and says nothing (the close was the program's own, not a
// connection lost); the session ends once the call returns, and the database opens again.
TEST_F(ServerWaits, EveryCallOfADatabaseClosedInItsWaitEndsOnTheBackEndItKept) {
  const struct {
    const char* what;
    bool inTransaction;
    bool holdsItself;  // the call has the relay hold once it has read what comes first
    std::function<bool(CSmDatabase&)> wait;  // true when the call succeeded
  } cases[] = {
      {"a nested transaction begun", true, false, [](CSmDatabase& db) { return db.BeginTrans(); }},
      {"a commit", true, false, [](CSmDatabase& db) { return db.CommitTrans(); }},
      {"a rollback", true, false, [](CSmDatabase& db) { return db.Rollback(); }},
      {"a statement", false, false,
       [](CSmDatabase& db) { return db.ExecuteSQL("Update t Set s='closed' Where n=1"); }},
      {"a read", false, false,
       [](CSmDatabase& db) { return db.QueryInt("Select Count(*) From t") > 0; }},
      {"the next block of a read", false, true,
       [this](CSmDatabase& db) {
         CSmQuery rows(1, 0, 0, &db);
         if (!rows.Open("Select n From t Order By n")) return false;
         int read = 1;
         for (; read < CSmOdbcBackend::kBlockRows; ++read) rows.MoveNext();
         // The first block is read: the next one waits for the server.
         if (!m_relay.Hold()) return false;
         for (; !rows.IsEOF(); ++read) rows.MoveNext();
         return read > 2500;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSmDatabase db(2);
    ASSERT_TRUE(db.Open(m_name, m_relay.Login())) << db.LastError();
    const long long pid = db.QueryInt("Select pg_backend_pid()");
    ASSERT_GT(pid, 0);
    if (c.inTransaction) {
      ASSERT_TRUE(db.BeginTrans());
      ASSERT_TRUE(db.ExecuteSQL("Update t Set s='mine' Where n=2"));
    }
    SmSetServerAnswerBound(std::chrono::duration_cast<std::chrono::milliseconds>(2 * kHangFor));
    if (!c.holdsItself) {
      ASSERT_TRUE(m_relay.Hold());
    }
    std::atomic<bool> released = false;
    bool closedFirst = false;
    WhenPainted([&] {
      db.Close();
      closedFirst = !released;
    });
    SmResetMessages();
    bool succeeded = true;
    {
      CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor), [&] {
        released = true;
        m_relay.Release();
      });
      succeeded = c.wait(db);
      EXPECT_FALSE(released) << "the call waited on for the server after its database was closed";
    }
    SmSetServerAnswerBound(kSmServerAnswerBound);
    EXPECT_FALSE(succeeded) << "a call cut off by the close was said done";
    EXPECT_TRUE(closedFirst) << "the database was closed only once the call had returned";
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{}) << "the close was said to the clerk";
    EXPECT_FALSE(db.ConnectionLost()) << "the close was taken for a lost connection";
    ASSERT_TRUE(m_relay.Release());
    SmEndCommand();
    EXPECT_TRUE(SessionEnds(pid)) << "the back end closed in the wait was never let go";
    ASSERT_TRUE(db.Open(m_name, m_relay.Login())) << db.LastError();
    EXPECT_EQ(db.QueryInt("Select Count(*) From t"), 2500);
  }
}

// The catalogue asked for while a call of the same connection waits for the server (a window
// painted in the wait asking for its tables and columns) is refused at once: it does not wait
// behind the call.
TEST_F(ServerWaits, TheCatalogueAskedWhileACallWaitsIsRefusedAtOnce) {
  const std::unique_ptr<CSmOdbcBackend> backend = Backend();
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  SmSetServerAnswerBound(kBound);
  ASSERT_TRUE(m_relay.Hold());
  std::atomic<bool> released = false;
  bool tablesRefused = false;
  bool columnsRefused = false;
  WhenPainted([&] {
    std::vector<std::string> tables;
    tablesRefused = !backend->GetTables(tables, false) && !released;
    std::vector<SmDbColumn> columns;
    columnsRefused = !backend->GetColumns("t", columns) && !released;
  });
  std::string error;
  {
    CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor), [&] {
      released = true;
      m_relay.Release();
    });
    EXPECT_EQ(backend->Query("Select Count(*) From t", &error, SmFetch::Whole), nullptr);
  }
  EXPECT_TRUE(tablesRefused) << "the tables were asked for behind the waiting call";
  EXPECT_TRUE(columnsRefused) << "the columns were asked for behind the waiting call";
  EXPECT_TRUE(SmServerDidNotAnswer(error)) << error;
}

namespace {

// PostgreSQL's driver named by its library, as a data source may name a driver of another make,
// with the driver's own cursors: at each fetch past its last ten rows it asks the server for ten
// more, as a driver that streams rows does.
std::string StreamingDriver() {
  char driver[512] = {};
  SQLGetPrivateProfileString("PostgreSQL Unicode", "Driver", "", driver, sizeof driver,
                             "ODBCINST.INI");
  const std::string library = driver;
  if (library.empty() || library[0] == '/') return library;
  return "/usr/lib/x86_64-linux-gnu/odbc/" + library;
}

// The data source SmStreams of that driver, at `server` ("host,port") and `database`.
void AddStreamingDataSource(const std::string& server, const std::string& database) {
  const std::string driver = StreamingDriver();
  ASSERT_TRUE(std::filesystem::exists(driver)) << driver;
  ASSERT_FALSE(SmIsPgDriver(driver));
  ASSERT_TRUE(SmPgWriteTestDsn());
  SmConfigDataSource(SM_DSN_REMOVE, driver, {"DSN=SmStreams"});
  ASSERT_TRUE(SmConfigDataSource(
      SM_DSN_ADD, driver,
      {"DSN=SmStreams", "Servername=127.0.0.1", "Port=" + server.substr(server.find(',') + 1),
       "Database=" + database, "Protocol=7.4-0", "UseDeclareFetch=1", "Fetch=10"}));
}

// A connection through SmStreams.
std::unique_ptr<CSmOdbcBackend> StreamingBackend() {
  CSmConnInfo login = SmPgLogin(1);
  login.server = "SmStreams";
  auto backend = std::make_unique<CSmOdbcBackend>(1);
  backend->SetConnInfo(login);
  return backend;
}

}  // namespace

// A data source of a driver that asks the server for rows as they are fetched (and that tells the
// server when a read's rows are let go): the relay holds everything once the first row of two
// reads is read. The second read let go meanwhile does not wait for the server; the first read
// fails within the bound, saying that the server did not answer, the rows before read.
TEST_F(ServerWaits, RowsADriverFetchesFromTheServerComeWithinTheBound) {
  ASSERT_NO_FATAL_FAILURE(AddStreamingDataSource(m_relay.Login().server, m_name));
  const std::unique_ptr<CSmOdbcBackend> streams = StreamingBackend();
  CSmOdbcBackend& backend = *streams;
  ASSERT_TRUE(backend.Open(m_name)) << backend.ConnectError();
  SmSetServerAnswerBound(kBound);
  std::string error;
  const std::unique_ptr<CSmDbCursor> rows =
      backend.Query("Select n From t Order By n", &error, SmFetch::Whole);
  ASSERT_TRUE(rows && rows->Next()) << error;
  std::unique_ptr<CSmDbCursor> other =
      backend.Query("Select n From t Order By n Desc", &error, SmFetch::Whole);
  ASSERT_TRUE(other && other->Next()) << error;
  ASSERT_TRUE(m_relay.Hold());
  std::atomic<bool> released = false;
  bool letGoFirst = false;
  int read = 1;
  Clock::duration took{};
  {
    CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor), [&] {
      released = true;
      m_relay.Release();
    });
    other.reset();
    letGoFirst = !released;
    const Clock::time_point began = Clock::now();
    while (rows->Next()) ++read;
    took = Clock::now() - began;
  }
  EXPECT_TRUE(letGoFirst) << "the read let go waited for the server";
  EXPECT_LT(read, 2500);
  EXPECT_TRUE(SmServerDidNotAnswer(rows->Error())) << rows->Error();
  EXPECT_LT(took, kBound + kBusyMachine);
}

// A read whose next rows the server does not answer (its next block through the server's cursor,
// or the next rows a driver fetches from the server) fails: it is not taken as at its end with the
// rows read before as the whole. The clerk reads that the data is not all read.
TEST_F(ServerWaits, ARowsNextBlockTheServerDoesNotAnswerFailsTheRead) {
  ASSERT_NO_FATAL_FAILURE(AddStreamingDataSource(m_relay.Login().server, m_name));
  CSmConnInfo streams = SmPgLogin(1);
  streams.server = "SmStreams";
  const struct {
    const char* what;
    int kind;
    CSmConnInfo login;
    SmFetch fetch;
  } cases[] = {
      {"the next block of the server's cursor", 2, m_relay.Login(), SmFetch::InBlocks},
      {"the next rows a driver fetches", 1, streams, SmFetch::Whole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSmDatabase db(c.kind);
    ASSERT_TRUE(db.Open(m_name, c.login)) << db.LastError();
    SmSetServerAnswerBound(kBound);
    const long long failed = db.ReadsFailed();
    SmResetMessages();
    int read = 0;
    {
      CSmQuery rows(1, 0, 0, &db);
      rows.SetFetch(c.fetch);
      ASSERT_TRUE(rows.Open("Select n From t Order By n"));
      // The first block is read: what comes after it waits for the server.
      ASSERT_TRUE(m_relay.Hold());
      for (; !rows.IsEOF(); rows.MoveNext()) ++read;
    }
    SmSetServerAnswerBound(kSmServerAnswerBound);
    ASSERT_TRUE(m_relay.Release());
    EXPECT_LT(read, 2500);
    EXPECT_EQ(db.ReadsFailed(), failed + 1) << "rows read in part were taken as the whole read";
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerReadText});
    SmEndCommand();
  }
}

// Whatever a window painted while a read waits for the server asks of the same connection is
// refused at once, and the read that waits goes on undisturbed: a statement, another read, the
// next rows of a read open before (its next block through the server's cursor, and the next rows
// a driver fetches from the server), the connection opened again, and each step of a
// transaction. The read waits inside the transaction (all but its beginning), through a driver
// that fetches its rows from the server, held by the relay until the painted window's step is done.
TEST_F(ServerWaits, WhatAWindowPaintedInAWaitAsksOfTheConnectionIsRefusedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(AddStreamingDataSource(m_relay.Login().server, m_name));
  struct Reads {
    std::unique_ptr<CSmDbCursor> blocks;  // through the server's cursor, its first block read
    std::unique_ptr<CSmDbCursor> rows;    // fetched by the driver, its first rows read
  };
  // Each step says why it was refused; nothing when it was not.
  const struct {
    const char* what;
    bool inTransaction;
    std::function<std::string(CSmOdbcBackend&, Reads&)> ask;
  } cases[] = {
      {"a statement", true,
       [&](CSmOdbcBackend& b, Reads&) {
         std::string error;
         return b.Execute("Update t Set s='painted' Where n=1", &error) ? std::string() : error;
       }},
      {"a read", true,
       [&](CSmOdbcBackend& b, Reads&) {
         std::string error;
         return b.Query("Select n From t", &error) ? std::string() : error;
       }},
      {"the next block of a read", true,
       [&](CSmOdbcBackend&, Reads& r) {
         return r.blocks->Next() ? std::string() : r.blocks->Error();
       }},
      {"the next rows of a read", true,
       [&](CSmOdbcBackend&, Reads& r) { return r.rows->Next() ? std::string() : r.rows->Error(); }},
      {"the connection opened again", true,
       [&](CSmOdbcBackend& b, Reads&) {
         return b.Open(m_name) ? std::string() : b.ConnectError();
       }},
      {"a transaction begun", false,
       [&](CSmOdbcBackend& b, Reads&) { return b.BeginTrans() ? std::string() : b.TransError(); }},
      {"a nested transaction begun", true,
       [&](CSmOdbcBackend& b, Reads&) { return b.BeginTrans() ? std::string() : b.TransError(); }},
      {"the transaction committed", true,
       [&](CSmOdbcBackend& b, Reads&) { return b.CommitTrans() ? std::string() : b.TransError(); }},
      {"the transaction rolled back", true,
       [&](CSmOdbcBackend& b, Reads&) { return b.Rollback() ? std::string() : b.TransError(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_db.ExecuteSQL("Update t Set s='row'"));
    const std::unique_ptr<CSmOdbcBackend> backend = StreamingBackend();
    ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
    SmSetServerAnswerBound(std::chrono::duration_cast<std::chrono::milliseconds>(2 * kHangFor));
    std::string error;
    if (c.inTransaction) {
      ASSERT_TRUE(backend->BeginTrans()) << backend->TransError();
      ASSERT_TRUE(backend->Execute("Update t Set s='mine' Where n=2", &error)) << error;
    }
    Reads reads;
    reads.blocks = backend->Query("Select n From t Order By n", &error);
    reads.rows = backend->Query("Select n From t Order By n Desc", &error, SmFetch::Whole);
    ASSERT_TRUE(reads.blocks && reads.rows) << error;
    for (int k = 0; k < CSmOdbcBackend::kBlockRows; ++k)
      ASSERT_TRUE(reads.blocks->Next() && reads.rows->Next()) << k;
    ASSERT_TRUE(m_relay.Hold());
    std::atomic<bool> released = false;
    std::string why;
    bool atOnce = false;
    WhenPainted([&] {
      why = c.ask(*backend, reads);
      atOnce = !released;
      m_relay.Release();
    });
    long long mine = -1;
    {
      CUnlessDone speak(std::chrono::duration_cast<std::chrono::seconds>(kHangFor), [&] {
        released = true;
        m_relay.Release();
      });
      const std::unique_ptr<CSmDbCursor> count =
          backend->Query("Select Count(*) From t Where s='mine'", &error, SmFetch::Whole);
      if (count && count->Next()) mine = count->GetInt(0);
    }
    EXPECT_NE(why.find("[HY010]"), std::string::npos) << "not refused: " << why;
    EXPECT_TRUE(atOnce) << "it waited behind the read";
    // The read that waited, and the transaction it ran in, as they were.
    EXPECT_EQ(mine, c.inTransaction ? 1 : 0) << error;
    EXPECT_EQ(backend->TransDepth(), c.inTransaction ? 1 : 0);
    if (c.inTransaction) {
      EXPECT_TRUE(backend->CommitTrans()) << backend->TransError();
    }
    EXPECT_EQ(m_db.QueryInt("Select Count(*) From t Where s='mine'"), c.inTransaction ? 1 : 0);
    EXPECT_EQ(m_db.QueryInt("Select Count(*) From t Where s='painted'"), 0);
  }
}

// The columns of a table that could not be read once (another session held the catalogue past
// the wait for it) are read again for the next statement, whose + between texts then joins them.
TEST_F(ServerWaits, ColumnsThatCouldNotBeReadAreReadAgainForTheNextStatement) {
  ASSERT_TRUE(m_db.ExecuteSQL("Create Table u(a varchar(20))"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into u(a) Values('u')"));
  const std::unique_ptr<CSmOdbcBackend> backend = Backend(true);
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  std::string error;
  // The tables are known, and u's columns.
  ASSERT_TRUE(backend->Execute("Update u Set a=a+'u'", &error)) << error;
  ASSERT_TRUE(backend->Execute("Set lock_timeout = 300", &error)) << error;
  {
    CSmDatabase holder(2);
    ASSERT_TRUE(holder.Open(m_name, SmPgLogin(2))) << holder.LastError();
    ASSERT_TRUE(holder.BeginTrans());
    ASSERT_TRUE(holder.ExecuteSQL("Lock Table pg_catalog.pg_attribute In Access Exclusive Mode"));
    EXPECT_FALSE(backend->Execute("Update t Set s=s+s Where n=1", &error));
    holder.Rollback();
  }
  EXPECT_TRUE(backend->Execute("Update t Set s=s+s Where n=1", &error)) << error;
  EXPECT_EQ(m_db.QueryCountString("Max(s) From t Where n=1"), "rowrow");
}

namespace {

// The bytes the process's allocator has handed out and not had back, on every thread.
long long BytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// What is allocated past `before`, once it has come down below `most` (within a minute: threads
// may still be letting go of what they had).
long long AllocatedPast(long long before, long long most) {
  long long past = BytesInUse() - before;
  for (int k = 0; k < 600 && past >= most; ++k) {
    std::this_thread::sleep_for(100ms);
    past = BytesInUse() - before;
  }
  return past;
}

}  // namespace

// Reads let go, each holding its rows in the driver, and the prepared statements of a change that
// are let go as its statements change, are freed by the connection's next call: a hundred reads
// leave the process's memory as it was, and the server keeps no prepared statement of them.
TEST_F(ServerWaits, StatementsLetGoAreFreedByTheNextCall) {
  const std::unique_ptr<CSmOdbcBackend> backend = Backend(true);
  ASSERT_TRUE(backend->Open(m_name)) << backend->ConnectError();
  std::string error;
  const auto read = [&] {
    const std::unique_ptr<CSmDbCursor> rows =
        backend->Query("Select n,s From t Order By n", &error, SmFetch::Whole);
    return rows && rows->Next();
  };
  const auto prepared = [&] {
    const std::unique_ptr<CSmDbCursor> row =
        backend->Query("Select Count(*) From pg_prepared_statements", &error, SmFetch::Whole);
    return row && row->Next() ? row->GetInt(0) : -1;
  };
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(read()) << error;
  const long long preparedBefore = prepared();
  ASSERT_GE(preparedBefore, 0) << error;
  const long long before = BytesInUse();
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(read()) << error;
  ASSERT_TRUE(backend->Execute("Select 1", &error)) << error;
  EXPECT_LT(AllocatedPast(before, 2 << 20), 2 << 20) << "bytes kept by 100 reads let go";
  ASSERT_TRUE(backend->BeginTrans());
  const SmDbValue value = SmDbValue::OfText("x");
  for (int k = 1; k <= 20; ++k)
    ASSERT_TRUE(backend->Execute("Update t Set s=? Where n=" + std::to_string(k), &error,
                                 std::span(&value, 1)))
        << error;
  ASSERT_TRUE(backend->Rollback());
  EXPECT_EQ(prepared(), preparedBefore) << error;
}

// Connections given up while their calls run on the server: once each call has returned, its
// thread frees what the connection had, and the process's memory is as it was.
TEST_F(ServerWaits, AGivenUpConnectionIsFreedOnceItsCallReturns) {
  const std::unique_ptr<CSmOdbcBackend> backend = Backend(true);
  long long pid = 0;
  const auto giveUp = [&]() -> std::string {
    std::string error;
    if (!backend->Open(m_name)) return backend->ConnectError();
    pid = Pid(*backend);
    SmSetServerAnswerBound(300ms);
    const bool ran = backend->Execute("Select pg_sleep(1)", &error);
    SmSetServerAnswerBound(kSmServerAnswerBound);
    return ran || !SmServerDidNotAnswer(error) ? "not given up: " + error : std::string();
  };
  ASSERT_EQ(giveUp(), "");
  ASSERT_TRUE(SessionEnds(pid)) << "the given-up connection's session was never ended";
  const long long before = BytesInUse();
  for (int k = 0; k < 20; ++k) ASSERT_EQ(giveUp(), "") << k;
  ASSERT_TRUE(SessionEnds(pid)) << "the last given-up connection's session was never ended";
  EXPECT_LT(AllocatedPast(before, 256 << 10), 256 << 10) << "bytes kept by 20 given-up connections";
}

// The look-up of a commit whose answer was lost, while the server refuses every connection (a port
// that closes each at once, as a server starting again may): it lasts its bound, not knowing, and
// spaces its tries, a few a second at most once the first have failed, rather than trying again
// and again (each try is the driver's connection, then the program's own question and its ping).
TEST(CommitLookUp, AServerRefusingConnectionsIsTriedAFewTimesASecondForTheWholeBound) {
  CSmFakePgServer server(CSmFakePgServer::Answer::Close);
  ASSERT_GT(server.Port(), 0);
  CSmConnInfo login = SmPgLogin(2);
  login.server = Address(server.Port());
  SmLookUpRequest request;
  request.backend = std::make_unique<CSmOdbcBackend>(2);
  request.backend->SetConnInfo(login);
  request.database = "mill";
  request.change.id = 1000;
  const std::chrono::milliseconds bound = SmCommitLookUpBound();
  const Clock::time_point began = Clock::now();
  const std::optional<SmLookUpAnswer> answer = SmLookUpCommitWithin(std::move(request), bound);
  const Clock::duration took = Clock::now() - began;
  EXPECT_FALSE(answer && answer->outcome != SmCommitLookup::Unknown);
  EXPECT_GE(took, bound);
  EXPECT_LT(took, bound + kBusyMachine);
  // A try at the start, then after pauses of 50 ms growing to a second: 14 in 10 s. Twice a
  // second is still far from a try each 50 ms.
  const long long tries = 5 + 2 * std::chrono::duration_cast<std::chrono::seconds>(bound).count();
  EXPECT_LE(server.Connections(), 3 * tries) << "connections in " << bound.count() << " ms";
  // The look-up's thread, left at the bound, ends at its next step: its last try is let end
  // before the server goes.
  for (int seen = -1, k = 0; k < 10 && seen != server.Connections(); ++k) {
    seen = server.Connections();
    std::this_thread::sleep_for(1500ms);
  }
}

namespace {

// The standard error of the test's process into a file while the object lives.
class CStderrToFile {
 public:
  CStderrToFile() {
    m_path = SmTestHome() + "/stderr-" + std::to_string(getpid());
    m_file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_file >= 0 && m_saved >= 0) dup2(m_file, STDERR_FILENO);
  }
  ~CStderrToFile() {
    if (m_saved >= 0) dup2(m_saved, STDERR_FILENO);
    for (const int fd : {m_file, m_saved})
      if (fd >= 0) close(fd);
  }
  CStderrToFile(const CStderrToFile&) = delete;
  CStderrToFile& operator=(const CStderrToFile&) = delete;

  // Whether the standard error is the file again within a minute (a program's pipe in front of it
  // taken away).
  bool Back() const {
    struct stat standard {};
    struct stat file {};
    for (int k = 0; k < 600; ++k) {
      if (fstat(STDERR_FILENO, &standard) == 0 && fstat(m_file, &file) == 0 &&
          standard.st_ino == file.st_ino && standard.st_dev == file.st_dev)
        return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  long long Bytes() const {
    std::error_code ec;
    return static_cast<long long>(std::filesystem::file_size(m_path, ec));
  }

 private:
  std::string m_path;
  int m_file = -1;
  int m_saved = -1;
};

}  // namespace

// A server that takes the session and then sends notices without end, never ready: the log-in
// fails within its bound (the program's own, 15 s), saying that the server did not answer, and
// the notices the client library writes to the standard error meanwhile do not fill it.
TEST(ServerNotices, NoticesWithoutEndHoldTheLogInNoLongerThanItsBoundNorFillTheStandardError) {
  CStderrToFile stderrFile;
  long long flooded = 0;
  {
    CSmFakePgServer server(CSmFakePgServer::Answer::Notices);
    ASSERT_GT(server.Port(), 0);
    CSmConnInfo login = SmPgLogin(2);
    login.server = Address(server.Port());
    CSmOdbcBackend backend(2);
    backend.SetConnInfo(login);
    const Clock::time_point began = Clock::now();
    EXPECT_FALSE(backend.Open("mill"));
    const Clock::duration took = Clock::now() - began;
    EXPECT_LT(took, 15s + kBusyMachine) << backend.ConnectError();
    EXPECT_TRUE(SmServerDidNotAnswer(backend.ConnectError())) << backend.ConnectError();
    flooded = server.NoticeBytes();
  }
  EXPECT_GT(flooded, 1 << 20) << "the server sent few notices";
  ASSERT_TRUE(stderrFile.Back()) << "the standard error was not given back";
  EXPECT_LT(stderrFile.Bytes(), 256 << 10) << "of " << flooded << " bytes of notices";
}

// The program's own question of a server (asked where the driver could not connect) that takes the
// session and sends notices without end: it ends at its time, and writes none of them to the
// standard error.
TEST(ServerNotices, TheProgramsOwnQuestionWritesNoneOfTheNoticesToTheStandardError) {
  CStderrToFile stderrFile;
  long long flooded = 0;
  {
    CSmFakePgServer server(CSmFakePgServer::Answer::Notices);
    ASSERT_GT(server.Port(), 0);
    const SmPgParams params = {{"host", "127.0.0.1"},
                               {"port", std::to_string(server.Port())},
                               {"dbname", "mill"},
                               {"user", SmPgEnv("SM_PG_USER")}};
    EXPECT_EQ(SmProbePgServer(params, 2000).answer, SmPgAnswer::NoAnswer);
    flooded = server.NoticeBytes();
  }
  EXPECT_GT(flooded, 1 << 20) << "the server sent few notices";
  EXPECT_LT(stderrFile.Bytes(), 64 << 10) << "of " << flooded << " bytes of notices";
}

namespace {

// A call made to return in the last pass of the wait for it: a step posted to the program's
// thread, run as the wait paints the windows, lets it return once the deadline has come and goes
// on once the connection's thread holds its result.
struct CallAtTheEnd {
  Clock::time_point deadline;
  std::mutex mutex;
  std::condition_variable go;
  bool returnNow = false;
  std::atomic<bool> returned = false;
  std::atomic<pid_t> caller = 0;
  bool atTheEnd = false;  // the step let it return, in the last pass
  bool over = false;      // the wait has ended: a step posted still does nothing

  void LetReturn() {
    {
      const std::lock_guard lock(mutex);
      returnNow = true;
    }
    go.notify_one();
  }
  int Call() {
    caller = static_cast<pid_t>(gettid());
    std::unique_lock lock(mutex);
    go.wait(lock, [this] { return returnNow; });
    returned = true;
    return 7;
  }
  // Whether the connection's thread sleeps, waiting for the next call (or has ended).
  bool CallerSleeps() const {
    std::ifstream in("/proc/self/task/" + std::to_string(caller) + "/stat");
    if (!in) return true;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    return name != std::string::npos && text.compare(name + 2, 1, "S") == 0;
  }
};

void StepAtTheEnd(const std::shared_ptr<CallAtTheEnd>& call) {
  if (call->over) return;
  if (Clock::now() < call->deadline) {
    WhenPainted([call] { StepAtTheEnd(call); });
    return;
  }
  call->atTheEnd = true;
  call->LetReturn();
  while (!call->returned) std::this_thread::yield();
  // It has handed its result over once it sleeps for the next call.
  for (int k = 0; k < 10000 && !call->CallerSleeps(); ++k) std::this_thread::sleep_for(1ms);
}

}  // namespace

// A call that returns just as its bound runs out, in the wait's last pass, is taken as returned:
// its connection is not given up.
TEST(ConnectionThread, ACallThatReturnsAsItsBoundRunsOutIsTakenAsReturned) {
  int caught = 0;
  for (int attempt = 0; attempt < 10 && caught < 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const auto letGo = std::make_shared<std::atomic<bool>>(false);
    const std::unique_ptr<CSmConnectionThread> thread =
        CSmConnectionThread::Start([letGo] { *letGo = true; });
    ASSERT_TRUE(thread);
    const auto call = std::make_shared<CallAtTheEnd>();
    call->deadline = Clock::now() + 500ms;
    WhenPainted([call] { StepAtTheEnd(call); });
    const std::optional<int> result = thread->Run([call] { return call->Call(); }, call->deadline);
    call->over = true;
    // The deadline fell between the pass's look at the clock and the wait's: once more.
    if (!call->atTheEnd) {
      call->LetReturn();
      continue;
    }
    ++caught;
    EXPECT_EQ(result, std::optional<int>(7)) << "given up though its call had returned";
    EXPECT_FALSE(thread->GivenUp());
    EXPECT_FALSE(*letGo);
  }
  EXPECT_GE(caught, 1) << "the call never returned in the wait's last pass";
}

// Calls that take a while, with pauses between them, on a machine with cores to spare (where each
// thread looks for the other's next step a moment before it sleeps; on a busy one neither looks):
// neither thread burns a core while a call, or the next one, is awaited. The calls are made by a
// process of their own, which reads from a /proc/loadavg of its own that the machine is idle.
TEST(ConnectionThread, NeitherThreadBurnsACoreWhileACallOrTheNextOneIsAwaited) {
  const std::string idle = SmTestHome() + "/loadavg-idle";
  std::ofstream(idle) << "0.00 0.00 0.00 1/200 1\n";
  const std::string command = "unshare --mount --propagation private sh -c 'mount --bind " + idle +
                              " /proc/loadavg && exec " + SM_CONNECTION_THREAD_CPU + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char said[256] = {};
  const bool read = std::fgets(said, sizeof said, pipe) != nullptr;
  const int status = pclose(pipe);
  if (std::string(said).find("mount") != std::string::npos ||
      std::string(said).find("unshare") != std::string::npos)
    GTEST_SKIP() << "no /proc/loadavg of its own for the calls (it needs root): " << said;
  ASSERT_TRUE(read && status == 0) << said;
  EXPECT_LT(std::atoll(said), 300) << "ms of the processor used while 1.5 s were waited";
}
