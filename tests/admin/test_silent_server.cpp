// A server that keeps the connection and answers nothing: the station's own server process stopped
// (SIGSTOP), or a relay that stops passing bytes with its sockets kept. No keepalive finds it: the
// station's connection is alive. A statement of a change, the change's commit and a read each
// wait no longer than the connection's bound, with the busy note up, the windows painted and the
// keys typed meanwhile dropped; the clerk reads that the server does not answer, and a commit that
// cannot be told is looked up at the next connection.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "core/SmQuery.h"
#include "platform/SmMessage.h"
#include "tests/admin/test_relay_fixture.h"
#include "tests/common/SmClerkWait.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmStoppedServerProcess.h"
#include "tests/common/SmTestRows.h"

namespace {

// The bound the tests give a statement, and how long past it the call may take to come back on a
// busy machine (the connection given up, the words told).
constexpr std::chrono::milliseconds kBound{3000};
constexpr qint64 kBackWithinMs = 3000 + 15000;

// How the server falls silent.
enum class Silence { StoppedProcess, HeldRelay };

const char* Name(Silence silence) {
  return silence == Silence::StoppedProcess ? "StoppedProcess" : "HeldRelay";
}

// The application logged in to a server year of its own through the relay, a shown window with a
// field that has the keyboard.
class SilentServerTest : public RelayedFileTest {
 protected:
  void SetUp() override {
    RelayedFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_window.setObjectName("window");
    m_window.show();
    m_window.activateWindow();
    m_window.setFocus();
  }
  void TearDown() override {
    SmSetServerAnswerBound(kSmServerAnswerBound);
    m_stopped.reset();
    m_relay.Release();
    RelayedFileTest::TearDown();
  }

  // The station's server process.
  pid_t ServerPid() const { return static_cast<pid_t>(m_db->QueryInt("Select pg_backend_pid()")); }
  // The server falls silent now (the station's server process `pid` stopped, or everything held
  // on the relay), or from the next COMMIT on (the relay).
  void FallSilent(Silence silence, pid_t pid, bool atCommit = false) {
    SmSetServerAnswerBound(kBound);
    if (silence == Silence::HeldRelay) {
      ASSERT_TRUE(atCommit ? m_relay.HoldAtCommit() : m_relay.Hold());
      return;
    }
    ASSERT_GT(pid, 0);
    m_stopped = std::make_unique<CSmStoppedServerProcess>(pid);
    ASSERT_TRUE(m_stopped->Stopped());
  }
  // The server answers again: what it holds passes, or its process goes on.
  void Speak() {
    SmSetServerAnswerBound(kSmServerAnswerBound);
    m_stopped.reset();
    ASSERT_TRUE(m_relay.Release());
  }

  // Runs `work` as the clerk waits for it: the windows asked to paint themselves meanwhile, and a
  // key typed into the field once the busy note is up. Whether the work did well.
  bool Waited(const std::function<bool()>& work) {
    m_waited = SmWaitAsTheClerk(work, &m_field, Qt::Key_X, QStringLiteral("x"), &m_window);
    return m_waited.ok;
  }
  // What the clerk met while the program waited.
  void ExpectTheWaitWasSeen() {
    EXPECT_LT(m_waited.waitedMs, kBackWithinMs) << "the call waited past its bound";
    EXPECT_GE(m_waited.waitedMs, kBound.count() - 100) << "given up before its bound";
    EXPECT_GE(m_waited.notes, 1) << "the busy note shows while the server does not answer";
    EXPECT_GE(m_waited.paints, 5) << "the windows are painted while the server does not answer";
    EXPECT_EQ(m_field.text().toStdString(), "") << "a key typed meanwhile ran afterwards";
  }

  std::unique_ptr<CSmStoppedServerProcess> m_stopped;
  QWidget m_window;
  QLineEdit m_field{&m_window};
  SmClerkWaited m_waited;
};

INSTANTIATE_TEST_SUITE_P(Server, SilentServerTest, testing::Values(2));

constexpr Silence kSilences[] = {Silence::StoppedProcess, Silence::HeldRelay};

// A statement of a change the server does not answer: the change is not saved and the clerk reads
// that the server does not answer; once it answers again, the next change is made, and nothing of
// the first is there.
TEST_P(SilentServerTest, AStatementOfAChangeIsGivenUpAtItsBound) {
  for (const Silence silence : kSilences) {
    SCOPED_TRACE(Name(silence));
    const std::string ticket = Name(silence);
    FallSilent(silence, ServerPid());
    if (HasFatalFailure()) return;
    const bool stored = Waited([&] {
      return SmLoggedChange(
          m_db, 25,
          [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2,'" + ticket + "')"); },
          [&] { return "新增：" + ticket; });
    });
    EXPECT_FALSE(stored);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerText});
    ExpectTheWaitWasSeen();
    Speak();
    NextCommand();
    EXPECT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(3,'" + ticket + "')"));
    EXPECT_EQ(Held("Select Count(*) From Ticket Where N=2"), "0");
    EXPECT_EQ(Held("Select Count(*) From Ticket Where N=3 And T='" + ticket + "'"), "1");
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Ticket Where N=3"));
    NextCommand();
  }
}

// The commit the server does not answer: what became of the change cannot be told then; the next
// connection tells it, in words that agree with what the server holds.
TEST_P(SilentServerTest, ACommitIsGivenUpAndLookedUpAtTheNextConnection) {
  for (const Silence silence : kSilences) {
    SCOPED_TRACE(Name(silence));
    const std::string ticket = Name(silence);
    const pid_t pid = ServerPid();
    const bool stored = Waited([&] {
      return SmRunInTransaction(m_db, [&] {
        const bool written = m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(4,'" + ticket + "')");
        // Silent from the commit on.
        FallSilent(silence, pid, true);
        return written;
      });
    });
    if (HasFatalFailure()) return;
    if (silence == Silence::HeldRelay) {
      EXPECT_TRUE(m_relay.HasCut());
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNoAnswerText});
    ExpectTheWaitWasSeen();
    // The held relay's connection stays held while the next connection looks the change up.
    if (silence == Silence::StoppedProcess) Speak();
    NextCommand();
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket Where N=1"), 1);
    const std::string held = Held("Select Count(*) From Ticket Where N=4 And T='" + ticket + "'");
    EXPECT_EQ(SmShownTexts(),
              std::vector<std::string>{held == "1" ? kSmCommitSavedText : kSmCommitNotSavedText});
    Speak();
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Ticket Where N=4"));
    NextCommand();
  }
}

// A read the server does not answer, as it opens or as it fetches its next block of rows: the
// clerk reads that the data is not all read because the server does not answer; the next read,
// once it answers again, reads it.
TEST_P(SilentServerTest, AReadIsGivenUpAtItsBound) {
  ASSERT_TRUE(m_db->ExecuteSQL(
      "Insert Into Ticket(N,T) Select 100+g,'行' From generate_series(1,2500) As g"));
  for (const Silence silence : kSilences) {
    for (const bool nextBlock : {false, true}) {
      SCOPED_TRACE(std::string(Name(silence)) + (nextBlock ? " NextBlock" : " Open"));
      const pid_t pid = ServerPid();
      CSmQuery rows(1, 0, 0, m_db);
      int read = 0;
      const bool whole = Waited([&] {
        if (!nextBlock) FallSilent(silence, pid);
        if (HasFatalFailure() || !rows.Open("Select N From Ticket Order By N")) return false;
        for (; !rows.IsEOF(); rows.MoveNext())
          if (++read == CSmOdbcBackend::kBlockRows - 1 && nextBlock) FallSilent(silence, pid);
        return read == 2501;
      });
      if (HasFatalFailure()) return;
      EXPECT_FALSE(whole);
      EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerReadText});
      ExpectTheWaitWasSeen();
      Speak();
      NextCommand();
      EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket"), 2501);
      NextCommand();
    }
  }
}

// A second change of the command that gave up on the server, the server still answering
// nothing: it is not begun on a connection made again (the clerk has waited long enough), and the
// clerk reads once that the server does not answer.
TEST_P(SilentServerTest, ASecondChangeOfTheCommandThatGaveUpConnectsNoMore) {
  FallSilent(Silence::HeldRelay, 0);
  if (HasFatalFailure()) return;
  const int connections = m_relay.Connections();
  ASSERT_GT(connections, 0);
  const bool stored = Waited([&] {
    const bool first = SmRunInTransaction(
        m_db, [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(5,'一')"); });
    const bool second = SmRunInTransaction(
        m_db, [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(6,'二')"); });
    return first || second;
  });
  EXPECT_FALSE(stored);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerText});
  ExpectTheWaitWasSeen();
  // The clerk has waited long enough: the second change was not begun on a connection made again.
  EXPECT_EQ(m_relay.Connections(), connections) << "the second change connected again";
  Speak();
  NextCommand();
  EXPECT_EQ(Held("Select Count(*) From Ticket Where N In (5,6)"), "0");
}

// The next command after a give-up, while the server still answers nothing (the relay holds
// every connection, a new one too): the connection made again for it waits no longer than the
// log-in's bound, with the busy note up, the windows painted and the keys typed meanwhile dropped,
// and the clerk reads that the server does not answer.
TEST_P(SilentServerTest, TheConnectionMadeAgainForTheNextCommandWaitsNoLongerThanTheLogIn) {
  FallSilent(Silence::HeldRelay, 0);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(Waited([&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(7,'七')"); }));
  NextCommand();
  const bool stored =
      Waited([&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(8,'八')"); });
  EXPECT_FALSE(stored);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerText});
  // The log-in's bound, 15 s, and what a busy machine adds.
  EXPECT_LT(m_waited.waitedMs, 15000 + 15000) << "the connection made again waited past its bound";
  EXPECT_GE(m_waited.notes, 1) << "the busy note shows while the connection is made";
  EXPECT_GE(m_waited.paints, 5) << "the windows are painted while the connection is made";
  EXPECT_EQ(m_field.text().toStdString(), "") << "a key typed meanwhile ran afterwards";
  Speak();
  NextCommand();
  EXPECT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(9,'九')"));
  EXPECT_EQ(Held("Select Count(*) From Ticket Where N In (7,8,9)"), "1");
}

}  // namespace
