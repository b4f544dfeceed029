// The server goes down as a change commits and comes back: a relay between the driver and a server
// of the test's own cuts the connection at the change's COMMIT while the server stops at once and
// starts again (a power loss), or while one of its processes is killed (the out-of-memory killer),
// which ends every session and has the server recover in place, without starting anew. A second
// workstation writes from the server's return on, or none does. The server hands out again the
// ids of the transactions it lost: the look-up never takes another transaction's outcome for the
// change's own, nor an earlier change's log row for the change's, and never says "saved" of what
// the server does not hold.
#include <gtest/gtest.h>

#include <QDateTime>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmServerCrash.h"
#include "tests/common/SmTestRows.h"

namespace {

// Who writes once the server is back.
enum class Second { Nobody, Writes, HoldsTheIdsOpen };

struct Crash {
  const char* name;
  SmServerCrash crash;
  CSmPgRelay::Cut cut;
  Second second;
  bool saved;  // what the server holds afterwards
};

const Crash kCrashes[] = {
    {"RestartCommitNeverSentAnotherWrites", SmServerCrash::Restart, CSmPgRelay::Cut::BeforeCommit,
     Second::Writes, false},
    {"RestartCommitNeverSentNobodyWrites", SmServerCrash::Restart, CSmPgRelay::Cut::BeforeCommit,
     Second::Nobody, false},
    {"RestartAnswerLostAnotherWrites", SmServerCrash::Restart, CSmPgRelay::Cut::AfterCommit,
     Second::Writes, true},
    {"KilledCommitNeverSentAnotherWrites", SmServerCrash::KilledProcess,
     CSmPgRelay::Cut::BeforeCommit, Second::Writes, false},
    {"KilledAnswerLostAnotherWrites", SmServerCrash::KilledProcess, CSmPgRelay::Cut::AfterCommit,
     Second::Writes, true},
    {"KilledCommitNeverSentIdsHeldOpen", SmServerCrash::KilledProcess,
     CSmPgRelay::Cut::BeforeCommit, Second::HoldsTheIdsOpen, false},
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
    ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(1,'甘蔗')"));
    SmResetMessages();
  }

  // Arms the relay for `c`: the cut, the server going down at it, and the second workstation
  // (none when it is to write nothing and the server restarts).
  void Arm(const Crash& c) {
    ASSERT_NO_FATAL_FAILURE(MakeSecond(c));
    ASSERT_NO_FATAL_FAILURE(ArmRelay(c));
  }
  void MakeSecond(const Crash& c) {
    m_second.reset();
    if (c.second == Second::Nobody && c.crash == SmServerCrash::Restart) return;
    m_second.emplace(m_cluster, m_name, c.second == Second::Nobody ? 0 : 40,
                     c.second == Second::HoldsTheIdsOpen);
    ASSERT_TRUE(m_second->Ready()) << "the second workstation did not connect";
  }
  void ArmRelay(const Crash& c) {
    ASSERT_TRUE(m_relay->Arm(c.cut));
    // The change's session stays until the server goes down: its end would have the server write
    // what the change wrote so far.
    ASSERT_TRUE(m_relay->KeepServerSide());
    ASSERT_TRUE(m_relay->RunAtTheCut(m_second ? m_second->AtTheCut(m_cluster, c.crash)
                                              : m_cluster.CrashCommand()));
  }
  // The second workstation has taken its ids (and lets go of those it held open).
  void SecondDone() {
    if (m_second) {
      EXPECT_EQ(m_second->Ended(), 0) << "the second workstation did not write";
    }
    m_second.reset();
  }

  // What the server holds, read past the relay.
  std::string Held(const std::string& query) const {
    CSmDatabase direct(2);
    if (!direct.Open(m_name, m_cluster.Login())) return "(the server cannot be reached)";
    return SmJoinedRows(&direct, query);
  }
  static void NextCommand() {
    SmEndCommand();
    SmResetMessages();
  }

  // A new ticket and its log row, cut at the commit in each way the server goes down as `crash`
  // says.
  void LookUpTellsTheChangesOwnOutcome(SmServerCrash crash) {
    for (const Crash& c : kCrashes) {
      if (c.crash != crash) continue;
      SCOPED_TRACE(c.name);
      const std::string ticket = FormatStr("'%s'", c.name);
      ASSERT_NO_FATAL_FAILURE(Arm(c));
      const bool stored = SmLoggedChange(
          m_db, 25,
          [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2," + ticket + ")"); },
          [&] { return std::string("新增：") + c.name; });
      EXPECT_TRUE(m_relay->HasCut());
      EXPECT_EQ(SmShownTexts(),
                std::vector<std::string>{c.saved ? kSmCommitSavedText : kSmCommitNotSavedText});
      EXPECT_EQ(stored, c.saved);
      SecondDone();
      EXPECT_EQ(Held("Select Count(*) From Ticket Where T=" + ticket), c.saved ? "1" : "0");
      EXPECT_EQ(Held(FormatStr("Select Count(*) From SmLog Where sNote='新增：%s'", c.name)),
                c.saved ? "1" : "0");
      NextCommand();
    }
  }

  // A plain row's update, cut at its commit in each way the server goes down as `crash` says,
  // another workstation writing from its return on.
  void WriteAloneIsNeverSaidSaved(SmServerCrash crash) {
    for (const Crash& c : kCrashes) {
      if (c.crash != crash || c.second != Second::Writes) continue;
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(Arm(c));
      EXPECT_FALSE(m_db->ExecuteSQL("Update Ticket Set N=N+1 Where T='甘蔗'"));
      EXPECT_TRUE(m_relay->HasCut());
      EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
      SecondDone();
      const int before = std::atoi(Held("Select N From Ticket Where T='甘蔗'").c_str());
      ASSERT_TRUE(m_db->ExecuteSQL("Update Ticket Set N=1 Where T='甘蔗'"));
      EXPECT_EQ(before, c.saved ? 2 : 1) << "sent once, or not at all";
      NextCommand();
    }
  }

  // The same change twice in one second, the second lost as the server goes down as `crash` says.
  void EarlierChangeAlikeDoesNotTellForTheLostOne(SmServerCrash crash) {
    const auto change = [&] {
      return SmLoggedChange(
          m_db, 25, [&] { return m_db->ExecuteSQL("Update Ticket Set T='改' Where N=1"); },
          [] { return std::string("修改：1"); });
    };
    const Crash c{"", crash, CSmPgRelay::Cut::BeforeCommit, Second::Writes, false};
    ASSERT_NO_FATAL_FAILURE(MakeSecond(c));
    // Both changes in one second of the clock the log rows are stamped by.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() % 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(1020 - ms));
    const std::string second =
        QDateTime::currentDateTime().toString("yyyyMMddHHmmss").toStdString();
    EXPECT_TRUE(change());
    ASSERT_NO_FATAL_FAILURE(ArmRelay(c));
    EXPECT_FALSE(change());
    EXPECT_TRUE(m_relay->HasCut());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNotSavedText});
    SecondDone();
    EXPECT_EQ(Held("Select rtrim(sT) From SmLog Where sNote='修改：1'"), second)
        << "the earlier change alike is in the same second";
  }

  CSmLookUpWaitsForTheServer m_waits;
  CSmOwnCluster m_cluster;
  CSmTicketModule m_tickets;
  std::optional<CSmPgRelay> m_relay;
  std::optional<CSmStationBesideACrash> m_second;
  std::string m_name;
};

INSTANTIATE_TEST_SUITE_P(Server, ServerCrashTest, testing::Values(2));

// A new ticket and its log row: saved is said only of a change the server holds once it is back,
// whoever took the change's id meanwhile, and not saved as soon as the server tells. The server
// restarted, or recovering from a killed process, each a test of its own, so that a busy machine's
// slow restarts do not add up past a test's time.
TEST_P(ServerCrashTest, TheLookUpTellsTheChangesOwnOutcomeAfterARestart) {
  LookUpTellsTheChangesOwnOutcome(SmServerCrash::Restart);
}
TEST_P(ServerCrashTest, TheLookUpTellsTheChangesOwnOutcomeAfterAKilledProcess) {
  LookUpTellsTheChangesOwnOutcome(SmServerCrash::KilledProcess);
}

// A write sent outside a transaction (a plain row, a slip's print count) has nothing of its own to
// tell by: once the server may have handed its id out again, its commit is said as one that cannot
// be told, never as saved, and it is not sent again.
TEST_P(ServerCrashTest, AWriteAloneIsNeverSaidSavedOnceItsIdMayBeAnothersAfterARestart) {
  WriteAloneIsNeverSaidSaved(SmServerCrash::Restart);
}
TEST_P(ServerCrashTest, AWriteAloneIsNeverSaidSavedOnceItsIdMayBeAnothersAfterAKilledProcess) {
  WriteAloneIsNeverSaidSaved(SmServerCrash::KilledProcess);
}

// The same change twice in one second (an empty note is the operation's name, and two saves of
// one ticket are alike): the first is saved, the second is cut at its commit and lost as the
// server goes down. The first one's log row is not taken for the second's.
TEST_P(ServerCrashTest, AnEarlierChangeAlikeDoesNotTellForTheLostOneAfterARestart) {
  EarlierChangeAlikeDoesNotTellForTheLostOne(SmServerCrash::Restart);
}
TEST_P(ServerCrashTest, AnEarlierChangeAlikeDoesNotTellForTheLostOneAfterAKilledProcess) {
  EarlierChangeAlikeDoesNotTellForTheLostOne(SmServerCrash::KilledProcess);
}

}  // namespace
