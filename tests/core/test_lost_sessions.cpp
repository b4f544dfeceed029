// What dropped server connections leave behind, asked about on the server: what became of a
// change's transaction by its id, and the sessions the server keeps of dropped connections, which a
// new connection ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>

#include "core/SmDatabase.h"
#include "core/SmLostSessions.h"
#include "tests/common/SmOwnCluster.h"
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
