// A server whose machine or network is gone: no reset reaches the station, nothing answers. The
// relay listens on a network of its own and takes its machine off it (the link goes down, packets
// are dropped): as the station waits for the answer to its commit, or before the station sends its
// next change. The station (a process of its own) finds the server gone within its keepalives'
// minute or two, not the system's hours, and says what became of the change; once the network is
// back, what could not be told is told.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "platform/SmMessage.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestRows.h"

namespace {

// How long a station may take at most to find the server gone and say so: the keepalives' minute,
// the look-up's ten seconds or the log-in's wait, and room for a busy machine.
constexpr int kFoundWithinMs = 150000;
// The wait for an answer is bounded above the keepalives' minute here, so that what finds the
// server gone is the keepalives, not the bound of a server that keeps its connection and answers
// nothing.
constexpr std::chrono::seconds kAnswerBoundBeyondTheKeepalives{120};

// A station whose work the test steps through: each step runs when the test says go, and says
// when it is done with a byte (its outcome, 1 for done well).
class CSteppedStation {
 public:
  explicit CSteppedStation(const std::function<bool(int step)>& work) {
    int done[2];
    int go[2];
    if (pipe(done) != 0) return;
    if (pipe(go) != 0) {
      close(done[0]);
      close(done[1]);
      return;
    }
    m_pid = SmForkStation(m_failures, [&] {
      close(done[0]);
      close(go[1]);
      char mark = 0;
      for (int step = 0; read(go[0], &mark, 1) == 1; ++step) {
        mark = work(step) ? 1 : 0;
        if (write(done[1], &mark, 1) != 1) return 98;
      }
      return 0;
    });
    close(done[1]);
    close(go[0]);
    m_done = done[0];
    m_go = go[1];
  }
  ~CSteppedStation() { End(); }
  CSteppedStation(const CSteppedStation&) = delete;
  CSteppedStation& operator=(const CSteppedStation&) = delete;

  // Runs the next step: its outcome, or nothing when the station did not end it within `ms`
  // (it is killed then).
  std::optional<bool> Step(int ms) {
    const char mark = 1;
    if (m_pid <= 0 || write(m_go, &mark, 1) != 1) return std::nullopt;
    pollfd fd{m_done, POLLIN, 0};
    char outcome = 0;
    if (poll(&fd, 1, ms) == 1 && read(m_done, &outcome, 1) == 1) return outcome == 1;
    kill(m_pid, SIGKILL);
    return std::nullopt;
  }
  void End() {
    for (int* fd : {&m_go, &m_done})
      if (*fd >= 0) close(std::exchange(*fd, -1));
    if (m_pid <= 0) return;
    waitpid(std::exchange(m_pid, -1), nullptr, 0);
    m_failures.FailTheTest();
  }

 private:
  CSmStationFailures m_failures{"the station whose server is gone"};
  pid_t m_pid = -1;
  int m_go = -1;
  int m_done = -1;
};

class GoneServerTest : public AdminFileTest {
 protected:
  void SetUp() override {
    m_app.m_dataTypes = {&m_tickets};
    AdminFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_relay.emplace(0, CSmPgRelay::Network::Own);
    if (!m_relay->NoNetwork().empty())
      GTEST_SKIP() << "the relay cannot make a network of its own to take away (it needs root): "
                   << m_relay->NoNetwork();
    ASSERT_TRUE(m_relay->Started()) << "the relay " << SM_PG_RELAY << " did not start";
    m_name = m_db->GetFileName();
  }

  // The station's change: a new ticket, committed as one change. Its step is done well when the
  // change returns `stored` and the clerk read `told`, within kFoundWithinMs.
  bool Change(CSmDatabase& db, bool stored, const std::string& told) {
    QElapsedTimer took;
    took.start();
    const bool saved = SmRunInTransaction(
        &db, [&] { return db.ExecuteSQL("Insert Into Ticket(N,T) Values(1,'gone')"); });
    const qint64 ms = took.elapsed();
    const std::vector<std::string> shown = SmShownTexts();
    EXPECT_EQ(saved, stored);
    EXPECT_EQ(shown, std::vector<std::string>{told});
    EXPECT_LT(ms, kFoundWithinMs);
    SmEndCommand();
    SmResetMessages();
    return saved == stored && shown == std::vector<std::string>{told} && ms < kFoundWithinMs;
  }

  CSmTicketModule m_tickets;
  std::optional<CSmPgRelay> m_relay;
  std::string m_name;
};

INSTANTIATE_TEST_SUITE_P(Server, GoneServerTest, testing::Values(2));

// The server committed the change and its machine vanished before the answer came back: the
// station, which has sent everything, finds it gone by its keepalives; the look-up cannot reach it
// and says so; once the network is back, the next statement tells that the change is saved.
TEST_P(GoneServerTest, TheAnswerThatNeverComesIsFoundByTheKeepalives) {
  CSmDatabase db(2);
  CSteppedStation station([&](int step) {
    if (step == 0) {
      SmSetServerAnswerBound(kAnswerBoundBeyondTheKeepalives);
      return db.Open(m_name, m_relay->Login());
    }
    if (step == 1) return Change(db, false, kSmCommitUnknownText);
    const bool held = db.QueryInt("Select Count(*) From Ticket Where T='gone'") == 1;
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitSavedText});
    return held;
  });
  ASSERT_EQ(station.Step(30000), true) << "the station did not connect through the relay";
  ASSERT_TRUE(m_relay->VanishAtTheCut());
  ASSERT_TRUE(m_relay->Arm(CSmPgRelay::Cut::AfterCommit));
  const std::optional<bool> found = station.Step(kFoundWithinMs + 10000);
  ASSERT_TRUE(found.has_value()) << "the station still waited for the gone server";
  EXPECT_TRUE(*found);
  EXPECT_TRUE(m_relay->HasCut());
  ASSERT_TRUE(m_relay->Return());
  EXPECT_EQ(station.Step(60000), true);
  station.End();
  EXPECT_EQ(SmServerRows(m_name, "Select Count(*) From Ticket Where T='gone'"), "1");
}

// The server's machine vanished while the station was idle; the station's next change sends its
// first statement into the void: it finds the server gone once nothing it sent has been taken for a
// minute, and says that the change is not saved. Once the network is back, the change goes through.
TEST_P(GoneServerTest, AStatementSentIntoTheVoidIsFoundUntaken) {
  CSmDatabase db(2);
  CSteppedStation station([&](int step) {
    if (step == 0) {
      SmSetServerAnswerBound(kAnswerBoundBeyondTheKeepalives);
      return db.Open(m_name, m_relay->Login());
    }
    if (step == 1)
      return Change(db, false, SmFailureMessage(SmDbFailure::LostConnection, {}, true));
    return Change(db, true, kSmReconnectedText);
  });
  ASSERT_EQ(station.Step(30000), true) << "the station did not connect through the relay";
  ASSERT_TRUE(m_relay->Vanish());
  const std::optional<bool> found = station.Step(kFoundWithinMs + 10000);
  ASSERT_TRUE(found.has_value()) << "the station still waited for the gone server";
  EXPECT_TRUE(*found);
  EXPECT_EQ(SmServerRows(m_name, "Select Count(*) From Ticket Where T='gone'"), "0");
  ASSERT_TRUE(m_relay->Return());
  EXPECT_EQ(station.Step(60000), true);
  station.End();
  EXPECT_EQ(SmServerRows(m_name, "Select Count(*) From Ticket Where T='gone'"), "1");
}

}  // namespace
