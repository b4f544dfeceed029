// The server stops at once (a power loss, a killed server) as a logged change commits, and starts
// again: a relay between the driver and a server of the test's own cuts the connection at the
// change's COMMIT and has the server stopped with `-m immediate` and started again, while a second
// workstation writes from the restart on, or none does. The restarted server hands out again the
// ids of the transactions it lost: the look-up never takes another transaction's outcome for the
// change's own, and the clerk reads what the server holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmTestRows.h"

namespace {

struct Crash {
  const char* name;
  CSmPgRelay::Cut cut;
  bool secondStation;  // another workstation writes once the server is back
  bool saved;          // what the server holds afterwards
};

const Crash kCrashes[] = {
    {"CommitNeverSentAnotherWrites", CSmPgRelay::Cut::BeforeCommit, true, false},
    {"CommitNeverSentNobodyWrites", CSmPgRelay::Cut::BeforeCommit, false, false},
    {"AnswerLostAnotherWrites", CSmPgRelay::Cut::AfterCommit, true, true},
};

class ServerCrashTest : public AdminFileTest {
 protected:
  CSmConnInfo ServerLogin() const override { return m_cluster.Login(); }

  void SetUp() override {
    ASSERT_TRUE(m_cluster.Start()) << "the test's own server did not start";
    ASSERT_TRUE(m_cluster.WritesItsLogOnlyAtCommits());
    m_app.m_dataTypes = {&m_tickets};
    AdminFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_relay.emplace(m_cluster.Port());
    ASSERT_TRUE(m_relay->Started()) << "the relay " << SM_PG_RELAY << " did not start";
    m_name = m_db->GetFileName();
    ASSERT_TRUE(m_db->Open(m_name, m_relay->Login())) << m_db->LastError();
    SmResetMessages();
  }

  // What the server holds, read past the relay.
  std::string Held(const std::string& query) const {
    CSmDatabase direct(2);
    if (!direct.Open(m_name, m_cluster.Login())) return "(the server cannot be reached)";
    return SmJoinedRows(&direct, query);
  }

  CSmOwnCluster m_cluster;
  CSmTicketModule m_tickets;
  std::optional<CSmPgRelay> m_relay;
  std::string m_name;
};

INSTANTIATE_TEST_SUITE_P(Server, ServerCrashTest, testing::Values(2));

// A new ticket and its log row, its commit cut and the server stopped at once: saved is said only
// of a change the server holds after the restart, whoever took the change's id meanwhile.
TEST_P(ServerCrashTest, TheLookUpTellsTheChangesOwnOutcome) {
  for (const Crash& c : kCrashes) {
    SCOPED_TRACE(c.name);
    const std::string ticket = FormatStr("'%s'", c.name);
    ASSERT_TRUE(m_relay->Arm(c.cut));
    // The change's session stays until the server stops: its end would have the server write
    // what the change wrote so far.
    ASSERT_TRUE(m_relay->KeepServerSide());
    ASSERT_TRUE(m_relay->RunAtTheCut(m_cluster.CrashCommand(c.secondStation ? 40 : 0)));
    const bool stored = SmLoggedChange(
        m_db, 25,
        [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2," + ticket + ")"); },
        [&] { return std::string("新增：") + c.name; });
    EXPECT_TRUE(m_relay->HasCut());
    EXPECT_EQ(SmShownTexts(),
              std::vector<std::string>{c.saved ? kSmCommitSavedText : kSmCommitNotSavedText});
    EXPECT_EQ(stored, c.saved);
    EXPECT_EQ(Held("Select Count(*) From Ticket Where T=" + ticket), c.saved ? "1" : "0");
    EXPECT_EQ(Held(FormatStr("Select Count(*) From SmLog Where sNote='新增：%s'", c.name)),
              c.saved ? "1" : "0");
    SmEndCommand();
    SmResetMessages();
  }
}

}  // namespace
