// What dropped server connections leave behind, asked about on the server: what became of a
// change's transaction by its id, and the sessions the server keeps of dropped connections, which a
// new connection ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SmDatabase.h"
#include "core/SmLostSessions.h"
#include "platform/SmMessage.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmTestMain.h"
#include "tests/core/test_server_fixture.h"

namespace {

// A connection of its own and its server session.
struct Session {
  CSmDatabase db{2};
  SmServerSession session;

  bool Open(const CSmConnInfo& login) {
    if (!db.Open("master", login)) return false;
    std::string encoding;
    std::string error;
    const std::optional<SmServerSession> own =
        SmReadServerSession(*db.Backend(), &encoding, &error);
    if (own) session = *own;
    return own.has_value();
  }
  bool Alive() { return db.Backend()->Execute("Select 1", nullptr); }
  // The id of a transaction that writes (a temporary table), left open.
  long long OpenTransaction() {
    if (!db.Backend()->BeginTrans() ||
        !db.Backend()->Execute("Create Temp Table sm_open(n int)", nullptr))
      return 0;
    return Id();
  }
  long long Id() {
    std::string error;
    std::unique_ptr<CSmDbCursor> row =
        db.Backend()->Query("Select txid_current()", &error, SmFetch::Whole);
    return row && row->Next() ? row->GetInt(0) : 0;
  }
};

// A session's process stopped (SIGSTOP) while the object lives: it ends only once it goes on.
class CStopped {
 public:
  explicit CStopped(long long pid) : m_pid(static_cast<pid_t>(pid)) {
    m_stopped = kill(m_pid, SIGSTOP) == 0;
  }
  ~CStopped() { GoOn(); }
  CStopped(const CStopped&) = delete;
  CStopped& operator=(const CStopped&) = delete;
  bool Stopped() const { return m_stopped; }
  void GoOn() {
    if (m_stopped) kill(m_pid, SIGCONT);
    m_stopped = false;
  }

 private:
  pid_t m_pid;
  bool m_stopped = false;
};

// The key the tests keep their sessions and changes under, a server no connection of the program
// is to.
std::string TestServer() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string("test|") + info->test_suite_name() + "." + info->name();
}

}  // namespace

// On a server of the test's own where nothing else runs, a transaction still open holds the
// highest id handed out. What each id tells, in the run its change began in and in another (after
// a restart or a recovery): an id in progress is never taken for one not handed out yet, and in
// another run it is another transaction's, the change's own having ended with that run.
TEST(LostSessions, EachStatusOfAnIdTellsInItsRun) {
  CSmOwnCluster cluster;
  ASSERT_TRUE(cluster.Start()) << "the test's own server did not start";
  ASSERT_TRUE(cluster.WritesItsLogOnlyAtCommits());  // no worker of its own takes ids meanwhile
  Session asker;
  Session committer;
  Session holder;
  ASSERT_TRUE(asker.Open(cluster.Login()) && committer.Open(cluster.Login()) &&
              holder.Open(cluster.Login()));
  const long long committed = committer.Id();
  ASSERT_TRUE(committer.db.Backend()->BeginTrans());
  const long long aborted = committer.Id();
  ASSERT_TRUE(committer.db.Backend()->Rollback());
  const long long inProgress = holder.OpenTransaction();
  ASSERT_GT(inProgress, aborted);
  SmServerSession otherRun = asker.session;
  ++otherRun.recovered;
  struct Case {
    const char* what;
    long long id;
    bool sameRun;
    const char* witness;
    SmCommitLookup outcome;
    bool never;
  };
  // The first asks before any transaction has ended since the one in progress took its id.
  const Case cases[] = {
      {"in progress", inProgress, true, "", SmCommitLookup::Unknown, false},
      {"in progress, another run", inProgress, false, "", SmCommitLookup::NotCommitted, false},
      {"committed", committed, true, "", SmCommitLookup::Committed, false},
      {"committed, another run", committed, false, "", SmCommitLookup::Unknown, true},
      {"committed, another run, its row there", committed, false, "Select 1",
       SmCommitLookup::Committed, false},
      {"committed, another run, its row not there", committed, false, "Select 0",
       SmCommitLookup::NotCommitted, false},
      {"aborted", aborted, true, "", SmCommitLookup::NotCommitted, false},
      {"aborted, another run", aborted, false, "", SmCommitLookup::NotCommitted, false},
      {"not handed out", inProgress + 1000, true, "", SmCommitLookup::NotCommitted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmLostChange change;
    change.id = c.id;
    change.session = c.sameRun ? asker.session : otherRun;
    change.witness = c.witness;
    bool never = false;
    std::string error;
    const std::optional<SmCommitLookup> outcome =
        SmAskCommit(*asker.db.Backend(), change, &never, &error);
    ASSERT_TRUE(outcome.has_value()) << error;
    EXPECT_EQ(*outcome, c.outcome);
    EXPECT_EQ(never, c.never);
  }
  EXPECT_TRUE(holder.db.Backend()->Rollback());
}

// A session kept of a dropped connection is ended by its process and its start together: a
// process of the same number that began otherwise is another connection's, and lives on. A session
// still ending once the wait for it has run out stays kept, to be ended by the next connection.
TEST(LostSessions, ASessionIsEndedAsItselfAndKeptUntilItHasGone) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  Session asker;
  Session other;
  Session lost;
  ASSERT_TRUE(asker.Open(SmPgLogin(2)) && other.Open(SmPgLogin(2)) && lost.Open(SmPgLogin(2)));
  const std::string server = TestServer();

  SmServerSession sameNumber = other.session;
  ++sameNumber.began;
  SmKeepLostSession(server, sameNumber);
  EXPECT_FALSE(SmSettleLostSessions(*asker.db.Backend(), server, 1000));
  EXPECT_TRUE(other.Alive()) << "another connection's session was ended";
  EXPECT_FALSE(SmLostSessionsKept(server)) << "a session not there is gone";

  SmKeepLostSession(server, lost.session);
  {
    CStopped stopped(lost.session.pid);
    ASSERT_TRUE(stopped.Stopped()) << "the session's process cannot be stopped";
    SmSettleLostSessions(*asker.db.Backend(), server, 300);
    EXPECT_TRUE(SmLostSessionsKept(server)) << "a session still there was taken for gone";
  }
  SmSettleLostSessions(*asker.db.Backend(), server, kSmLostSessionWaitMs);
  EXPECT_FALSE(SmLostSessionsKept(server));
  EXPECT_FALSE(lost.Alive());
  EXPECT_TRUE(other.Alive());
}

namespace {

// Two databases of the test server, each with a change whose commit's answer was lost: a committed
// transaction of the server's, in a run of the server said to be another (as after a restart), so
// that what it wrote of its own tells: its row, in its own database only. Asked in the other
// database, it would be told not saved.
class KeptChangeWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    for (const char* which : {"a", "b"}) {
      CSmDatabase db(2);
      ASSERT_NO_FATAL_FAILURE(
          SmFreshServerDatabase(db, SmServerTestName(std::string("w") + which)));
      m_databases.push_back(db.GetFileName());
      ASSERT_TRUE(db.ExecuteSQL("Create Table W(k varchar(8))"));
      ASSERT_TRUE(db.ExecuteSQL(std::string("Insert Into W(k) Values('") + which + "')"));
    }
    CSmDatabase db(2);
    ASSERT_TRUE(db.Open(m_databases[0], SmPgLogin(2)));
    m_committed = db.QueryInt("Select txid_current()");
    ASSERT_GT(m_committed, 0);
  }
  void TearDown() override { SmResetMessages(); }

  // The change of database `which` (0 or 1), its words, and the connection it was made on.
  SmLostChange Change(int which, const CSmConnInfo& login = SmPgLogin(2)) const {
    SmLostChange change;
    change.id = m_committed;
    change.session.run = 1;  // another run of the server
    change.witness = std::string("Select Count(*) From W Where k='") + "ab"[which] + "'";
    change.database = m_databases[static_cast<size_t>(which)];
    change.savedText = Words(which, true);
    change.notSavedText = Words(which, false);
    change.kind = 2;
    change.settings = login;
    return change;
  }
  static std::string Words(int which, bool saved) {
    return std::string(which == 0 ? "甲" : "乙") + (saved ? "库的修改已保存" : "库的修改没有保存");
  }
  // The program waits for the clerk until the changes kept have been told, `ms` at most.
  bool ToldWithin(int ms) {
    return SmWaitForTheClerkUntil([this] { return !SmLostSessionsKept(m_server); }, ms);
  }

  const std::string m_server = TestServer();
  std::vector<std::string> m_databases;
  long long m_committed = 0;
};

}  // namespace

// A kept change is asked about in its own database: a connection opened to the other database
// tells nothing of it, one to its own tells it. The watch, with changes of both databases kept,
// asks about each in its own, and tells each saved, in its words.
TEST_F(KeptChangeWatchTest, EachChangeIsAskedAboutInItsOwnDatabase) {
  SmKeepUntoldChange(m_server, Change(0));
  for (int which : {1, 0}) {
    CSmDatabase db(2);
    ASSERT_TRUE(db.Open(m_databases[static_cast<size_t>(which)], SmPgLogin(2)));
    SmResetMessages();
    SmSettleLostSessions(*db.Backend(), m_server, 1000);
    EXPECT_EQ(SmShownTexts(),
              which == 0 ? std::vector<std::string>{Words(0, true)} : std::vector<std::string>{})
        << "told on a connection to the " << (which == 0 ? "first" : "second") << " database";
  }
  SmResetMessages();
  SmKeepUntoldChange(m_server, Change(1));
  SmKeepUntoldChange(m_server, Change(0));
  EXPECT_TRUE(ToldWithin(30000)) << "not told in 30 s: " << testing::PrintToString(SmShownTexts());
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{Words(1, true), Words(0, true)}));
}

// A change the server cannot tell yet (its transaction in progress, in the server's run) is asked
// about again every few seconds, not every time the program looks for an answer: each asking is a
// connection of its own to the server.
TEST_F(KeptChangeWatchTest, AChangeNotToldYetIsAskedAboutEveryFewSeconds) {
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
  CSmDatabase holder(2);
  ASSERT_TRUE(holder.Open(m_databases[0], SmPgLogin(2)));
  std::string encoding;
  std::string error;
  const std::optional<SmServerSession> run =
      SmReadServerSession(*holder.Backend(), &encoding, &error);
  ASSERT_TRUE(run) << error;
  ASSERT_TRUE(holder.Backend()->BeginTrans());
  SmLostChange change = Change(0, relay.Login());
  change.id = holder.QueryInt("Select txid_current()");
  change.session = {0, 0, run->run, run->recovered};
  SmKeepUntoldChange(m_server, change);
  EXPECT_FALSE(SmWaitForTheClerkUntil([] { return false; }, 10000));
  const int asked = relay.Connections();
  EXPECT_GE(asked, 1) << "never asked in 10 s";
  // Every 3 s: 3 times at most; every quarter of a second it would be 40.
  EXPECT_LE(asked, 5) << "asked " << asked << " times in 10 s";
  EXPECT_TRUE(SmLostSessionsKept(m_server));
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
  EXPECT_TRUE(holder.Backend()->Rollback());
  EXPECT_TRUE(ToldWithin(30000)) << "not told in 30 s once the change ended";
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{Words(0, false)});
}

namespace {

// What keeps the program from waiting for the clerk, held for as long as `during` runs.
struct Busy {
  const char* what;
  void (*during)(const std::function<void()>& run);
};

void PrintTo(const Busy& busy, std::ostream* os) {
  *os << busy.what;
}

const Busy kBusy[] = {
    {"a change open",
     [](const std::function<void()>& run) {
       static const int connection = 0;
       SmChangeBegun(&connection, "the test");
       run();
       SmChangeEnded(&connection);
     }},
    {"a box up",
     [](const std::function<void()>& run) {
       CSmMessageService::Instance().WhileNextShown([&](const std::string&) { run(); });
       SmMessageBox("串口已断开！");
     }},
    {"a busy note up",
     [](const std::function<void()>& run) {
       QWidget note;
       SmAddBusyNote(&note, [] {});
       run();
       SmRemoveBusyNote(&note);
     }},
};

class KeptChangeNotToldWhileBusyTest : public KeptChangeWatchTest,
                                       public testing::WithParamInterface<Busy> {};

INSTANTIATE_TEST_SUITE_P(Server, KeptChangeNotToldWhileBusyTest, testing::ValuesIn(kBusy));

}  // namespace

// While the program is busy with the clerk's action (a change open, a box up, work under a busy
// note), a kept change the server could tell is not told, not even once the event loop runs for
// a while; once the program waits for him again, it is.
TEST_P(KeptChangeNotToldWhileBusyTest, AKeptChangeIsToldOnlyOnceTheProgramWaitsForTheClerk) {
  SmKeepUntoldChange(m_server, Change(0));
  bool keptThrough = false;
  GetParam().during([&] {
    // Past the first asking's time, with room for a busy machine.
    SmWaitForTheClerkUntil([] { return false; }, 8000);
    keptThrough = SmLostSessionsKept(m_server);
  });
  EXPECT_TRUE(keptThrough) << "told while the program was busy with the clerk's action";
  EXPECT_TRUE(ToldWithin(30000)) << "not told in 30 s once the program waited for the clerk";
  const std::vector<std::string> shown = SmShownTexts();
  EXPECT_EQ(shown.empty() ? std::string() : shown.back(), Words(0, true));
}
