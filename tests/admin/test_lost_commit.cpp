// A change on the server whose connection drops at its commit: a relay between the driver and
// the server cuts the connection as the commit's answer comes (the server has committed), before
// the commit reaches the server (it never commits), or while the server is still at it; or no
// connection comes back afterwards, or only after a while, or slowly. What the clerk reads matches
// what the server holds: a plain logged change says saved or not saved in the connection's words,
// the restore of the year in its own; neither says more than one box, and what cannot be told yet
// is said as such, and told once the connection is back, the session that held it ended. A write
// sent outside a transaction is made once whatever answer the relay cuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "admin/SmBackupDlg.h"
#include "app/SmOpLog.h"
#include "app/SmOpenDataDlg.h"
#include "app/SmServerYearFile.h"
#include "core/SmDatabase.h"
#include "platform/SmMessage.h"
#include "tests/admin/SmBackupScript.h"
#include "tests/admin/test_relay_fixture.h"
#include "tests/app/test_login_fixture.h"
#include "tests/common/SmBusyNoteWatch.h"
#include "tests/common/SmPaintCount.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmTestRows.h"
#include "ui/SmWaitWnd.h"

namespace {

// A backup of `app`'s year made as the clerk makes it, as `file` in `folder`, made anew.
void BackUpTheYear(CSmApp& app, const std::string& folder, const std::string& file) {
  QDir(QString::fromStdString(folder)).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  SmBackUpThroughTheDialog(app, folder, file);
  if (testing::Test::HasFatalFailure()) return;
  SmResetMessages();
}

// The threads of this process.
int Threads() {
  return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Waits until this process has no more than `threads` threads again: a look-up that ran out of
// time is left to its thread, which ends once the step it is at returns (within the connection's
// bounds: its log-in's time, and the server's answer's).
::testing::AssertionResult ThreadsBackTo(int threads) {
  for (int wait = 0; wait < 2400; ++wait) {
    if (Threads() <= threads) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure()
         << Threads() << " threads after two minutes, " << threads << " before the look-ups";
}

// How the commit's connection is cut, and what the server then holds and the clerk reads.
struct LostCommit {
  const char* name;
  CSmPgRelay::Cut cut;
  bool comesBack;  // a connection comes back after the cut
  bool saved;      // what the server holds afterwards
};

const LostCommit kLostCommits[] = {
    {"AnswerLost", CSmPgRelay::Cut::AfterCommit, true, true},
    {"CommitNeverSent", CSmPgRelay::Cut::BeforeCommit, true, false},
    {"NoConnectionBack", CSmPgRelay::Cut::AfterCommit, false, true},
};

// The application logged in to a server year of its own through the relay.
class LostCommitTest : public RelayedFileTest {
 protected:
  // The server's sessions on the year that wait in a transaction (a session the relay cut off
  // keeps its locks there).
  std::string Waiting() const {
    return Held(
        "Select Count(*) From pg_stat_activity Where datname=current_database() And "
        "state Like 'idle in transaction%'");
  }
  // After a case without a connection coming back, the connection comes back.
  void ComeBack() {
    ASSERT_TRUE(m_relay.Accept());
    SmResetMessages();
  }
};

class LostCommitOfALoggedChangeTest : public LostCommitTest {};

INSTANTIATE_TEST_SUITE_P(Server, LostCommitOfALoggedChangeTest, testing::Values(2));

// A new ticket and its log row: the change is saved whole or not at all, the work left for its
// commit runs exactly when it is saved, the clerk reads one box that says which (or that it
// cannot be told yet), and the connection works again once it can.
TEST_P(LostCommitOfALoggedChangeTest, TheClerkReadsWhatTheServerHolds) {
  for (const LostCommit& c : kLostCommits) {
    SCOPED_TRACE(c.name);
    const std::string ticket = FormatStr("'%s'", c.name);
    ASSERT_TRUE(m_relay.Arm(c.cut));
    if (!c.comesBack) {
      ASSERT_TRUE(m_relay.RefuseFromTheCut());
    }
    bool afterCommit = false;
    const bool stored = SmLoggedChange(
        m_db, 25,
        [&] {
          m_db->AfterCommit([&] { afterCommit = true; });
          return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2," + ticket + ")");
        },
        [&] { return std::string("新增：") + c.name; });
    EXPECT_TRUE(m_relay.HasCut());
    const char* told = !c.comesBack ? kSmCommitUnknownText
                       : c.saved    ? kSmCommitSavedText
                                    : kSmCommitNotSavedText;
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{told});
    EXPECT_EQ(stored, c.comesBack && c.saved);
    EXPECT_EQ(afterCommit, stored);
    EXPECT_EQ(Held("Select rtrim(T) From Ticket Where T=" + ticket), c.saved ? c.name : "");
    EXPECT_EQ(Held(FormatStr("Select rtrim(sNote) From SmLog Where sNote='新增：%s'", c.name)),
              c.saved ? std::string("新增：") + c.name : "");
    if (!c.comesBack) ComeBack();
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Ticket Where N=2"));
    EXPECT_EQ(Held("Select Count(*) From Ticket"), "1");
    NextCommand();
  }
}

// The server is still at the commit when the connection drops (a deferred check takes its time):
// the session that lost its client is ended, so the change comes to its end at once, and the
// clerk reads what it came to.
TEST_P(LostCommitOfALoggedChangeTest, AChangeTheServerIsStillCommittingIsEndedAndTold) {
  for (const std::string& sql : SmPgLingerAtCommit("INSERT", "Ticket", 4))
    ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  // Another workstation's transaction is open meanwhile, with an id of its own: it is not ended.
  CSmDatabase other(2);
  ASSERT_TRUE(other.Open(m_name, SmPgLogin(2))) << other.LastError();
  ASSERT_TRUE(other.Backend()->BeginTrans());
  ASSERT_TRUE(other.Backend()->Execute("Update Ticket Set N=N Where N=1", nullptr));
  QElapsedTimer sinceTheCommit;
  sinceTheCommit.start();
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::WhileCommit));
  const bool stored = SmLoggedChange(
      m_db, 25, [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2,'late')"); },
      [] { return std::string("新增：late"); });
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_FALSE(stored);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNotSavedText});
  EXPECT_TRUE(other.Backend()->CommitTrans()) << "the other workstation's session was ended";
  // Read again once the commit would have ended had its session not been ended: it holds nothing.
  std::this_thread::sleep_for(
      std::chrono::milliseconds(std::max<qint64>(0, 5000 - sinceTheCommit.elapsed())));
  EXPECT_EQ(Held("Select Count(*) From Ticket Where T='late'"), "0");
  EXPECT_EQ(Held("Select Count(*) From SmLog Where sNote='新增：late'"), "0");
  EXPECT_EQ(Waiting(), "0");
}

// A change whose first write is a bound statement (its transaction's id is read before its
// commit), the connection back after a while within the look-up's wait: it is told as any other.
TEST_P(LostCommitOfALoggedChangeTest, ABoundWriteIsLookedUpAndAServerBackWithinTheWaitAnswers) {
  const LostCommit cases[] = {{"AnswerLost", CSmPgRelay::Cut::AfterCommit, true, true},
                              {"CommitNeverSent", CSmPgRelay::Cut::BeforeCommit, true, false}};
  for (const LostCommit& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_relay.Arm(c.cut));
    ASSERT_TRUE(m_relay.RefuseAfterTheCut(2000));
    const bool stored = SmLoggedChange(
        m_db, 25,
        [&] {
          return m_db->ExecuteBound("Insert Into Ticket(N,T) Values(?,?)", {},
                                    {SmDbValue::OfInt(3), SmDbValue::OfText(c.name)});
        },
        [&] { return std::string("新增：") + c.name; });
    EXPECT_TRUE(m_relay.HasCut());
    EXPECT_EQ(stored, c.saved);
    EXPECT_EQ(SmShownTexts(),
              std::vector<std::string>{c.saved ? kSmCommitSavedText : kSmCommitNotSavedText});
    EXPECT_EQ(Held(FormatStr("Select Count(*) From Ticket Where T='%s'", c.name)),
              c.saved ? "1" : "0");
    NextCommand();
  }
}

// A server that takes connections slowly after the cut: the look-up waits no longer than its ten
// seconds, however long each connection would take, and the change is told once one is back.
TEST_P(LostCommitOfALoggedChangeTest, TheLookUpsWaitIsABoundOnASlowServer) {
  ASSERT_TRUE(m_relay.Slow(60000));
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::AfterCommit));
  QElapsedTimer waited;
  waited.start();
  const bool stored = SmLoggedChange(
      m_db, 25, [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(4,'slow')"); },
      [] { return std::string("新增：slow"); });
  const qint64 ms = waited.elapsed();
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_FALSE(stored);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
  EXPECT_LT(ms, 13000) << "the look-up waited past its bound";
  ComeBack();
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket Where T='slow'"), 1);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitSavedText});
}

// A link on which every message takes its time (half a second to a second and a half each way)
// once the commit's answer is cut: however many messages the look-up's steps take, it ends within
// its ten seconds, its busy note up and the windows painted meanwhile, though no note was up
// before. It never says "not saved" of the change the server committed; what it could not tell in
// time is told once the link is quick again.
TEST_P(LostCommitOfALoggedChangeTest, TheLookUpEndsWithinItsBoundOnASlowLink) {
  QWidget window;
  window.setObjectName("window");
  window.show();
  const int threads = Threads();
  for (const int delay : {500, 1000, 1500}) {
    SCOPED_TRACE(delay);
    // The change is the clerk's command: what ran before it is over.
    SmEndCommand();
    const std::string ticket = FormatStr("'slow%d'", delay);
    // The change goes on a connection the link does not slow: one a look-up made on the slow link
    // before, and handed on, is ended and made again first.
    const long long pid = m_db->QueryInt("Select pg_backend_pid()");
    {
      CSmDatabase direct(2);
      ASSERT_TRUE(direct.Open("master", SmPgLogin(2))) << direct.LastError();
      direct.QueryInt("Select Count(*) From pg_terminate_backend(" + std::to_string(pid) + ")");
      for (int k = 0;
           k < 100 && direct.QueryInt("Select Count(*) From pg_stat_activity Where pid=" +
                                      std::to_string(pid)) > 0;
           ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(m_db->QueryInt("Select pg_backend_pid()"), pid);
    NextCommand();
    SmResetMessages();
    ASSERT_TRUE(m_relay.Delay(delay));
    ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::AfterCommit));
    CSmBusyNoteWatch notes;
    CSmPaintCount paints("window");
    std::atomic<bool> done = false;
    std::thread asker([&] {
      while (!done) {
        QMetaObject::invokeMethod(&window, "update", Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    QElapsedTimer waited;
    waited.start();
    const bool stored = SmLoggedChange(
        m_db, 25,
        [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(5," + ticket + ")"); },
        [&] { return "新增：" + ticket; });
    const qint64 ms = waited.elapsed();
    done = true;
    asker.join();
    EXPECT_TRUE(m_relay.HasCut());
    EXPECT_LT(ms, 12500) << "the look-up waited past its bound";
    EXPECT_GE(notes.Shown(), 1) << "the busy note shows while the look-up waits";
    EXPECT_GE(paints.Count(), 10) << "the windows are painted while the look-up waits";
    const std::vector<std::string> told = SmShownTexts();
    EXPECT_EQ(told, std::vector<std::string>{stored ? kSmCommitSavedText : kSmCommitUnknownText});
    ASSERT_TRUE(m_relay.Delay(0));
    NextCommand();
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket Where T=" + ticket), 1);
    EXPECT_EQ(SmShownTexts(),
              stored ? std::vector<std::string>{} : std::vector<std::string>{kSmCommitSavedText});
    NextCommand();
  }
  // Each look-up that ran out of time has ended on its thread, its connection on the slow link
  // closed, before the test ends: not as the program exits, where what the thread was letting go
  // is found lost.
  EXPECT_TRUE(ThreadsBackTo(threads));
}

// A write sent outside a transaction (a slip's print count, a plain row) whose answer the relay
// cuts: the statement's own answer (the server holds it uncommitted), its commit's answer, or the
// commit before it reaches the server. It is made exactly once, and the clerk reads that it is
// saved.
TEST_P(LostCommitTest, AWriteOutsideATransactionIsMadeOnce) {
  const CSmPgRelay::Cut cuts[] = {CSmPgRelay::Cut::AfterWrite, CSmPgRelay::Cut::AfterCommit,
                                  CSmPgRelay::Cut::BeforeCommit};
  int printed = 0;
  for (const CSmPgRelay::Cut cut : cuts) {
    SCOPED_TRACE(static_cast<int>(cut));
    ASSERT_TRUE(m_relay.Arm(cut));
    EXPECT_TRUE(m_db->ExecuteSQL("Update Ticket Set N=1+N Where T='甘蔗'"));
    EXPECT_TRUE(m_relay.HasCut());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitSavedText});
    EXPECT_EQ(Held("Select N From Ticket Where T='甘蔗'"), std::to_string(1 + ++printed));
    NextCommand();
    ASSERT_TRUE(m_relay.Arm(cut));
    EXPECT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(7,'once')"));
    EXPECT_TRUE(m_relay.HasCut());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitSavedText});
    EXPECT_EQ(Held("Select Count(*) From Ticket Where T='once'"), "1");
    EXPECT_EQ(Waiting(), "0");
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Ticket Where T='once'"));
    NextCommand();
  }
}

INSTANTIATE_TEST_SUITE_P(Server, LostCommitTest, testing::Values(2));

// The same writes with no connection coming back: a statement whose own answer was cut is not
// saved and says so; one whose commit's answer was cut cannot be told yet, and is told once the
// connection is back (by the clerk's next command), the session that held it ended meanwhile.
TEST_P(LostCommitTest, AWriteNotToldYetIsToldOnceTheConnectionIsBack) {
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::AfterWrite));
  ASSERT_TRUE(m_relay.KeepServerSide());
  ASSERT_TRUE(m_relay.RefuseFromTheCut());
  EXPECT_FALSE(m_db->ExecuteSQL("Update Ticket Set N=5 Where T='甘蔗'"));
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_EQ(SmShownTexts(),
            std::vector<std::string>{SmFailureMessage(SmDbFailure::LostConnection, {}, true)});
  EXPECT_EQ(Waiting(), "1") << "the session the relay cut off holds the row";
  ComeBack();
  EXPECT_TRUE(m_db->ExecuteSQL("Update Ticket Set N=6 Where T='甘蔗'"));
  EXPECT_EQ(Held("Select N From Ticket Where T='甘蔗'"), "6");
  EXPECT_EQ(Waiting(), "0");
  NextCommand();

  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::AfterCommit));
  ASSERT_TRUE(m_relay.RefuseFromTheCut());
  EXPECT_FALSE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(8,'later')"));
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
  EXPECT_EQ(Held("Select Count(*) From Ticket Where T='later'"), "1");
  ComeBack();
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket Where T='later'"), 1);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitSavedText});
  NextCommand();
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket"), 2);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{}) << "told once";
}

// The connection is cut before the change's commit reaches the server, which keeps its session
// waiting in the transaction (the network broke; the server has not noticed), and no connection
// comes back for fifteen seconds, longer than the look-up waits. The busy note stays painted
// while it waits; the clerk reads that it cannot be told. Once the connection is back the clerk
// redoes the change: it goes through at once (the session that held the row is ended), he reads
// once that the first one was not saved, and no session is left.
TEST_P(LostCommitOfALoggedChangeTest, AChangeThatCannotBeToldLocksNothingOnceTheConnectionIsBack) {
  const auto change = [&] {
    return SmLoggedChange(
        m_db, 25, [&] { return m_db->ExecuteSQL("Update Ticket Set T='改' Where N=1"); },
        [] { return std::string("修改：1"); });
  };
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::BeforeCommit));
  ASSERT_TRUE(m_relay.KeepServerSide());
  ASSERT_TRUE(m_relay.RefuseAfterTheCut(15000));
  QElapsedTimer sinceTheCut;
  int painted = 0;
  {
    CSmWaitWnd note;
    CSmPaintCount paints("802");
    std::atomic<bool> done = false;
    QObject* target = paints.Target();
    std::thread asker([&] {
      while (!done) {
        if (target) QMetaObject::invokeMethod(target, "update", Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    sinceTheCut.start();
    EXPECT_FALSE(change());
    done = true;
    asker.join();
    painted = paints.Count();
  }
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_GE(painted, 10) << "the busy note is painted while the look-up waits";
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
  EXPECT_EQ(Waiting(), "1") << "the session the relay cut off holds the row";
  NextCommand();
  std::this_thread::sleep_for(
      std::chrono::milliseconds(std::max<qint64>(0, 15500 - sinceTheCut.elapsed())));
  // Back by now whenever the change reached its cut on a busy machine.
  ASSERT_TRUE(m_relay.Accept());
  EXPECT_TRUE(change());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNotSavedText});
  EXPECT_EQ(Held("Select rtrim(T) From Ticket Where N=1"), "改");
  EXPECT_EQ(Held("Select Count(*) From SmLog Where sNote='修改：1'"), "1");
  EXPECT_EQ(Waiting(), "0");
  // A session whose station is gone for good is noticed by the server within two minutes.
  EXPECT_EQ(m_db->QueryCountString("current_setting('tcp_keepalives_idle')"), "60");
}

// A change that cannot be told, its session kept by the server holding the row it wrote, and then
// a connection the program opens anew once the server is back: the log-in, the open-data-file
// dialog's copy of it, or one to "master". Each ends the session kept, so that the row is free at
// once; the first two, on the change's database, tell what became of the change (the application's
// connection, opened again, says nothing more of that drop), and "master", which holds no such
// change, says nothing of it, leaving it to the application's connection, opened again by its next
// statement.
TEST_P(LostCommitTest, ANewConnectionEndsTheSessionsKeptAndTellsOnlyItsOwnDatabasesChanges) {
  ASSERT_TRUE(m_app.m_env.WriteDbLogin(m_relay.Login()));
  struct NewConnection {
    const char* name;
    std::function<bool()> open;
    bool tells;
    const char* next;  // what the application's next statement says, if anything
  };
  CSmEnvironment copy;
  CSmDatabase master(2);
  const NewConnection connections[] = {
      {"LogIn", [&] { return m_app.m_env.OpenFile(m_relay.Login().server, m_name, "101", false); },
       true, nullptr},
      {"OpenDataDialogsCopy",
       [&] {
         copy = m_app.m_env;
         return copy.OpenFile(m_relay.Login().server, m_name, "101", false);
       },
       true, nullptr},
      {"Master", [&] { return master.Open("master", m_relay.Login()); }, false,
       kSmCommitNotSavedText},
  };
  for (const NewConnection& c : connections) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::BeforeCommit));
    ASSERT_TRUE(m_relay.KeepServerSide());
    ASSERT_TRUE(m_relay.RefuseFromTheCut());
    EXPECT_FALSE(m_db->ExecuteSQL("Update Ticket Set N=9 Where T='甘蔗'"));
    EXPECT_TRUE(m_relay.HasCut());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
    ASSERT_EQ(Waiting(), "1") << "the session the relay cut off holds the row";
    ComeBack();
    ASSERT_TRUE(c.open()) << CSmMessageService::Instance().LastText();
    EXPECT_EQ(Waiting(), "0");
    EXPECT_EQ(SmShownTexts(), c.tells ? std::vector<std::string>{kSmCommitNotSavedText}
                                      : std::vector<std::string>{});
    NextCommand();
    m_db = m_app.m_env.GetDatabase();
    ASSERT_NE(m_db, nullptr);
    EXPECT_EQ(m_db->QueryInt("Select N From Ticket Where T='甘蔗'"), 1);
    EXPECT_EQ(SmShownTexts(),
              c.next ? std::vector<std::string>{c.next} : std::vector<std::string>{});
    copy.Close();
    master.Close();
    NextCommand();
  }
}

// A change that cannot be told yet is learnt, once told at the next connection, by the window
// that made it: not in the middle of the statement that opened the connection again, but once
// the program waits for the clerk, and only while the window is open. The box says it either way.
TEST_P(LostCommitOfALoggedChangeTest, AChangeToldLaterIsLearntByItsWindowWhileItIsOpen) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    auto window = std::make_unique<CSmOutcomeListener>();
    std::vector<bool> learnt;
    ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::AfterCommit));
    ASSERT_TRUE(m_relay.RefuseFromTheCut());
    {
      const CSmLearnOutcome later(*m_db, *window, [&](bool saved) { learnt.push_back(saved); });
      EXPECT_FALSE(SmLoggedChange(
          m_db, 25, [&] { return m_db->ExecuteSQL("Update Ticket Set N=N+1 Where N>0"); },
          [] { return std::string("修改：票"); }));
    }
    EXPECT_TRUE(m_relay.HasCut());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
    if (closed) window.reset();
    ComeBack();
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket"), 1);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitSavedText});
    EXPECT_TRUE(learnt.empty()) << "learnt in the middle of the statement";
    NextCommand();
    EXPECT_EQ(learnt, closed ? std::vector<bool>{} : std::vector<bool>{true});
  }
}

// The words a change that cannot be told is told in later have one owner: whatever is made
// after them for the same change, a caller that says the outcome now in its own words or the
// window that learns it, takes nothing of them, in either order.
TEST_P(LostCommitOfALoggedChangeTest, TheWordsForLaterStandWhateverIsMadeAfterThem) {
  const std::string words = "与数据库服务器的连接恢复后查明：票已经改好。";
  for (const bool ownWordsFirst : {true, false}) {
    SCOPED_TRACE(ownWordsFirst ? "own words, then the window" : "the window, then own words");
    const CSmOutcomeListener window;
    ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::AfterCommit));
    ASSERT_TRUE(m_relay.RefuseFromTheCut());
    {
      const CSmLaterWords later(*m_db, words);
      std::optional<CSmOwnCommitWords> own;
      std::optional<CSmLearnOutcome> learn;
      if (ownWordsFirst) own.emplace(*m_db);
      learn.emplace(*m_db, window, [](bool) {});
      if (!ownWordsFirst) own.emplace(*m_db);
      EXPECT_FALSE(SmLoggedChange(
          m_db, 25, [&] { return m_db->ExecuteSQL("Update Ticket Set N=N+1 Where N>0"); },
          [] { return std::string("修改：票"); }));
    }
    EXPECT_TRUE(m_relay.HasCut());
    NextCommand();
    ComeBack();
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket"), 1);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{words});
    NextCommand();
  }
}

// Words for later inside words for later (a step with its own words in the middle of a change
// with its own): the innermost alive speaks, and once it is gone the words around it are the
// change's again, whatever else was made meanwhile.
TEST_P(LostCommitOfALoggedChangeTest, NestedWordsForLaterAreTheInnermostAndPutBackAfterIt) {
  const std::string outer = "与数据库服务器的连接恢复后查明：整批票已经改好。";
  const std::string inner = "与数据库服务器的连接恢复后查明：这张票已经改好。";
  for (const bool innerAlive : {true, false}) {
    SCOPED_TRACE(innerAlive ? "made inside the inner words" : "made after the inner words");
    ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::AfterCommit));
    ASSERT_TRUE(m_relay.RefuseFromTheCut());
    {
      const CSmLaterWords around(*m_db, outer);
      std::optional<CSmLaterWords> within;
      within.emplace(*m_db, inner);
      if (!innerAlive) {
        within.reset();
        // Another, made and gone again.
        const CSmLaterWords passing(*m_db, "与数据库服务器的连接恢复后查明：别的。");
      }
      EXPECT_FALSE(SmLoggedChange(
          m_db, 25, [&] { return m_db->ExecuteSQL("Update Ticket Set N=N+1 Where N>0"); },
          [] { return std::string("修改：票"); }));
    }
    EXPECT_TRUE(m_relay.HasCut());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
    NextCommand();
    ComeBack();
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket"), 1);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{innerAlive ? inner : outer});
    NextCommand();
  }
}

class LostCommitOfARestoreTest : public LostCommitTest {
 protected:
  // A backup of the year as the fixture made it, at the position the restore looks at.
  void SetUp() override {
    LostCommitTest::SetUp();
    if (HasFatalFailure()) return;
    m_folder = SmTestHome() + "/lost-commit-media";
    BackUpTheYear(m_app, m_folder, "x_tsa.bak");
  }
  // The restore takes the year only when no other connection is on it: the sessions of the
  // connections the relay cut, and of the test's own looks past it, have ended.
  ::testing::AssertionResult Alone() {
    const std::string others =
        "Select Count(*) From pg_stat_activity Where datname=current_database() And "
        "pid<>pg_backend_pid() And backend_type='client backend'";
    for (int wait = 0; wait < 200; ++wait) {
      if (m_db->QueryInt(others) == 0) return ::testing::AssertionSuccess();
      usleep(50000);
    }
    return ::testing::AssertionFailure() << "other sessions stay on the year";
  }

  std::string m_folder;
};

INSTANTIATE_TEST_SUITE_P(Server, LostCommitOfARestoreTest, testing::Values(2));

// The restore of the year whose commit meets the cut: restored, not restored, or not known yet,
// each in the restore's own words and one box; its log row says the same, or nothing when it
// cannot be told.
TEST_P(LostCommitOfARestoreTest, TheRestoreSaysWhatBecameOfTheYear) {
  const std::string notKnown =
      "与数据库服务器的连接在数据恢复的最后一步断开，现在无法确定当前年度的数据是否已经恢复！\n"
      "连接恢复后，请退出重新注册，查看操作日志：本次工作有“成功地进行了数据恢复”一行，数据就已"
      "恢复；没有，当前数据文件没有改动。";
  for (const LostCommit& c : kLostCommits) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2,'after')"));
    ASSERT_TRUE(Alone());
    CSmBackupDlg dlg(m_app, CSmBackupDlg::kRestore);
    dlg.show();
    dlg.BrowseTo(m_folder);
    ASSERT_EQ(dlg.findChild<QComboBox*>(QString::number(CSmBackupDlg::kBackupList))->count(), 1);
    SmResetMessages();
    ASSERT_TRUE(m_relay.Arm(c.cut));
    if (!c.comesBack) {
      ASSERT_TRUE(m_relay.RefuseFromTheCut());
    }
    dlg.OnConfirm();
    EXPECT_TRUE(m_relay.HasCut());
    const std::string told = !c.comesBack ? notKnown
                             : c.saved    ? "数据恢复成功！\n  请退出重新注册。"
                                       : "数据恢复失败！\n  当前数据文件没有改动。";
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{told});
    EXPECT_EQ(dlg.GetState(),
              c.saved && c.comesBack ? CSmBackupDlg::kRestored : CSmBackupDlg::kBeforeRestore);
    EXPECT_EQ(Held("Select rtrim(T) From Ticket Order By N"), c.saved ? "甘蔗" : "甘蔗|after");
    EXPECT_EQ(Held("Select rtrim(sNote) From SmLog Where nTaskID=23"),
              c.saved ? "成功地进行了数据恢复" : "数据恢复失败。");
    if (!c.comesBack) ComeBack();
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Ticket Where N=2"));
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From SmLog Where nTaskID=23"));
    NextCommand();
  }
}

// The restore's commit never reaches the server, which keeps its session holding every table
// of the year, and no connection comes back for fifteen seconds. Once it is back, the clerk's
// first look at the year ends that session (the restore is not said as another workstation's) and
// tells him once that the year was not restored; no session is left.
TEST_P(LostCommitOfARestoreTest, ARestoreThatCannotBeToldHoldsTheYearNoLonger) {
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2,'after')"));
  ASSERT_TRUE(Alone());
  CSmBackupDlg dlg(m_app, CSmBackupDlg::kRestore);
  dlg.show();
  dlg.BrowseTo(m_folder);
  SmResetMessages();
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::BeforeCommit));
  ASSERT_TRUE(m_relay.KeepServerSide());
  ASSERT_TRUE(m_relay.RefuseAfterTheCut(15000));
  QElapsedTimer sinceTheCut;
  sinceTheCut.start();
  dlg.OnConfirm();
  EXPECT_TRUE(m_relay.HasCut());
  ASSERT_EQ(SmShownTexts().size(), 1u);
  EXPECT_EQ(
      SmShownTexts()[0].rfind("与数据库服务器的连接在数据恢复的最后一步断开，现在无法确定", 0), 0u);
  EXPECT_EQ(Waiting(), "1") << "the restore's session holds the year";
  NextCommand();
  std::this_thread::sleep_for(
      std::chrono::milliseconds(std::max<qint64>(0, 15500 - sinceTheCut.elapsed())));
  // Back by now whenever the restore reached its cut on a busy machine.
  ASSERT_TRUE(m_relay.Accept());
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From Ticket"), 2);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{
                                "与数据库服务器的连接恢复后查明：数据恢复在连接断开时没有完成，"
                                "当前数据文件没有改动。"});
  EXPECT_EQ(Held("Select rtrim(T) From Ticket Order By N"), "甘蔗|after");
  EXPECT_EQ(Waiting(), "0");
}

// A station logged in through the log-in dialog on the test data source, whose saved login leads
// through the relay, with a backup of its year as it was logged in to.
class LostCommitAtTheLogInTest : public testing::Test {
 protected:
  // The log-in dialog lists and opens every account set of the extension: this test's own.
  static constexpr const char* kExt = "tlr";

  void SetUp() override {
    SmResetMessages();
    ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
    ASSERT_TRUE(m_relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
    ASSERT_TRUE(SmPgWriteTestDsn());
    CSmServerTestDatabases::Names().push_back(kExt);
    m_app.m_dataTypes = {&m_tickets};
    const CSmConnInfo login = m_relay.Login(1);
    ASSERT_TRUE(m_app.m_env.WriteDbLogin(login));
    m_name = SmServerDatabaseName(kExt, "0001", 2016);
    {
      CSmDatabase master(1);
      ASSERT_TRUE(master.Open("master", SmPgLogin(1))) << "cannot reach the test server";
      master.ExecuteSQL("Drop Database If Exists " + m_name + " With (FORCE)", {}, 128, false);
    }
    ASSERT_TRUE(SmCreateServerYearFile(m_app, 1, login, "0001", 2016));
    m_app.m_env.SetDatabaseKind(1);
    ASSERT_TRUE(LogIn()) << CSmMessageService::Instance().LastText();
    ASSERT_TRUE(m_app.GetDatabase()->ExecuteSQL("Insert Into Ticket(N,T) Values(1,'甘蔗')"));
    m_folder = SmTestHome() + "/lost-restore-media";
    BackUpTheYear(m_app, m_folder, "x_tlr.bak");
  }
  void TearDown() override {
    m_app.ExitInstance();
    m_app.m_dataTypes.clear();
  }

  // 打开 on the year as operator 101 in the log-in dialog.
  bool LogIn() {
    QObject timers;
    OnModalOf(&timers, 815, [&](QWidget* dlg) {
      static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(m_name);
      ChooseOperator(dlg, "101");
      Click(dlg, SM_ID_OK);
      if (dlg->isVisible()) Click(dlg, SM_ID_CANCEL);
    });
    return m_app.LogIn("");
  }
  std::string Held(const std::string& query) const { return SmServerRows(m_name, query); }
  // No other client session is on the year (those of the dialog's looks at it have ended).
  ::testing::AssertionResult Alone() {
    const std::string others =
        "Select Count(*) From pg_stat_activity Where datname=current_database() And "
        "pid<>pg_backend_pid() And backend_type='client backend'";
    for (int wait = 0; wait < 200; ++wait) {
      if (m_app.GetDatabase()->QueryInt(others) == 0) return ::testing::AssertionSuccess();
      usleep(50000);
    }
    return ::testing::AssertionFailure() << "other sessions stay on the year";
  }

  CSmPgRelay m_relay;
  CSmTicketModule m_tickets;
  LoginApp m_app{"LostCommitAtTheLogIn", kExt};
  std::string m_name;
  std::string m_folder;
};

// The restore's commit never reaches the server, which keeps its session, and no connection comes
// back while the restore waits: it cannot be told. Once the connection is back the clerk logs in
// again, as its box asks: the dialog's first look at the year tells him that it was not restored,
// and 打开 ends the old session and opens the year with no second box about the same drop.
TEST_F(LostCommitAtTheLogInTest, TheDropOfARestoreToldAtTheLogInIsToldOnce) {
  ASSERT_TRUE(m_app.GetDatabase()->ExecuteSQL("Insert Into Ticket(N,T) Values(2,'after')"));
  ASSERT_TRUE(Alone());
  CSmBackupDlg dlg(m_app, CSmBackupDlg::kRestore);
  dlg.show();
  dlg.BrowseTo(m_folder);
  ASSERT_EQ(dlg.findChild<QComboBox*>(QString::number(CSmBackupDlg::kBackupList))->count(), 1);
  SmResetMessages();
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::BeforeCommit));
  ASSERT_TRUE(m_relay.KeepServerSide());
  ASSERT_TRUE(m_relay.RefuseFromTheCut());
  dlg.OnConfirm();
  EXPECT_TRUE(m_relay.HasCut());
  ASSERT_EQ(SmShownTexts().size(), 1u);
  EXPECT_EQ(
      SmShownTexts()[0].rfind("与数据库服务器的连接在数据恢复的最后一步断开，现在无法确定", 0), 0u);
  SmEndCommand();
  SmResetMessages();
  ASSERT_TRUE(m_relay.Accept());
  const int oldTask = m_app.m_opLog.nTask;
  ASSERT_TRUE(LogIn()) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{
                                "与数据库服务器的连接恢复后查明：数据恢复在连接断开时没有完成，"
                                "当前数据文件没有改动。"});
  EXPECT_EQ(Held("Select rtrim(T) From Ticket Order By N"), "甘蔗|after");
  EXPECT_EQ(
      Held(FormatStr("Select Count(*) From SmLog Where nTask=%d And rtrim(sNote) Like '%%结束工作'",
                     oldTask)),
      "1");
  EXPECT_NE(m_app.m_opLog.nTask, oldTask);
}

}  // namespace
