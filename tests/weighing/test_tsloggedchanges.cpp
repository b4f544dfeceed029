// The log row of a ticket or slip change is stored in the change's transaction, on the data file
// and on the server: a station killed at any point leaves every change with its row and no row
// without its change, and a row that cannot be written takes its change back with it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/SmOpLog.h"
#include "core/SmQuery.h"
#include "platform/SmMessage.h"
#include "tests/cane/TsFileTest.h"
#include "tests/common/SmStations.h"
#include "tests/weighing/TsStationData.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsRec.h"

namespace {

std::vector<CTsgbRec> Tickets(CSmDatabase* db) {
  std::vector<CTsgbRec> tickets;
  CTsgbRec().Select("", "Order By DH", tickets, db);
  return tickets;
}

bool DeleteSlip(CSmDatabase* db) {
  const std::string number = TsFirstSlip("OPR4=''", db);
  return !number.empty() && TsjsCancelSlip(0, number, db);
}

bool DeleteTicket(bool tare, CSmDatabase* db) {
  CTsgbRec ticket;
  if (!TsFirstTicket(tare ? "Where OPR1<>'' And JN0=''" : "Where OPR1=''", db, ticket))
    return false;
  return TsgbDeleteStored(tare, ticket.DH, db) == 1;
}

// One command chosen by `roll` (0-99): mostly forward, now and then one taken back.
bool OneCommand(int roll, CSmDatabase* db) {
  if (roll < 24) return TsSaveNewTicket(db);
  if (roll < 44) return TsTareTicket(db);
  if (roll < 58) return TsSettleTickets(db);
  if (roll < 70) return TsSlipStep(0, false, "OPR4=''", db);
  if (roll < 80) return TsSlipStep(1, false, "OPR4<>'' And OPR6=''", db);
  if (roll < 84) return TsSlipStep(1, true, "OPR6<>''", db);
  if (roll < 88) return TsSlipStep(0, true, "OPR4<>'' And OPR6=''", db);
  if (roll < 92) return DeleteSlip(db);
  if (roll < 96) return DeleteTicket(false, db);
  return DeleteTicket(true, db);
}

}  // namespace

class TsLoggedChangesTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    Run(TsStationMasterRows());
    m_app.m_env.SetOperatorNo(kTsStationClerk);
  }
  void TearDown() override {
    m_app.m_env.Close();
    TsFileTest::TearDown();
  }

  // How often each note of the tickets' (1605) and the cane slips' (1606) log stands.
  std::map<std::string, int> Notes(int code) {
    std::map<std::string, int> notes;
    CSmQuery query(0, 0, 1, &m_db);
    if (!query.Open(FormatStr("Select rtrim(sNote) From SmLog Where nTaskID=%d", code)))
      return notes;
    for (; !query.IsEOF(); query.MoveNext()) ++notes[query.GetString(0)];
    return notes;
  }

  // Every stored ticket and slip with its state has its log rows, and no row stands for a change
  // that is not stored: the rows of a number, counted forward and back, give its state.
  void ExpectChangesMatchTheLog() {
    const std::map<std::string, int> tickets = Notes(1605);
    const std::map<std::string, int> slips = Notes(1606);
    const auto count = [](const std::map<std::string, int>& notes, const std::string& note) {
      const auto found = notes.find(note);
      return found == notes.end() ? 0 : found->second;
    };
    const auto net = [&](const std::map<std::string, int>& notes, const std::string& forward,
                         const std::string& back) {
      return count(notes, forward) - count(notes, back);
    };
    std::map<std::string, bool> paid;
    std::map<std::string, bool> reviewed;
    std::set<std::string> stored;
    for (const CTsgbRec& t : Tickets(&m_db)) {
      const std::string dh = TrimChars(t.DH);
      stored.insert(dh);
      EXPECT_EQ(net(tickets, "新增：" + dh, "删除：" + dh), 1) << "ticket " << dh;
      EXPECT_EQ(net(tickets, "修改除皮操作：" + dh, "取消除皮：" + dh), t.OPR[1].empty() ? 0 : 1)
          << "tare of ticket " << dh;
      const std::string jn = TrimChars(t.JN[0]);
      if (jn.empty()) continue;
      paid[jn] = !t.OPR[4].empty();
      reviewed[jn] = !t.OPR[6].empty();
    }
    for (const auto& [note, added] : tickets) {
      if (note.rfind("新增：", 0) != 0) continue;
      const std::string dh = note.substr(std::string("新增：").size());
      if (stored.count(dh) != 0) continue;
      EXPECT_EQ(added, count(tickets, "删除：" + dh)) << "a log row of ticket " << dh << " alone";
    }
    for (const auto& [number, isPaid] : paid) {
      EXPECT_EQ(net(slips, "新增：" + number, "删除：" + number), 1) << "slip " << number;
      EXPECT_EQ(net(slips, "付款：" + number, "取消付款：" + number), isPaid ? 1 : 0)
          << "payment of slip " << number;
      EXPECT_EQ(net(slips, "复核：" + number, "取消复核：" + number), reviewed[number] ? 1 : 0)
          << "review of slip " << number;
    }
    for (const auto& [note, added] : slips) {
      if (note.rfind("新增：", 0) != 0) continue;
      const std::string number = note.substr(std::string("新增：").size());
      if (paid.count(number) != 0) continue;
      EXPECT_EQ(added, count(slips, "删除：" + number))
          << "a log row of slip " << number << " alone";
    }
  }

  // How often each note of the log of `code` that begins with `what` stands.
  int Logged(int code, const std::string& what) {
    int count = 0;
    for (const auto& [note, times] : Notes(code))
      if (note.rfind(what, 0) == 0) count += times;
    return count;
  }

  // The rounds of `half` (0, 1): in each, a station is killed after a random number of whole
  // commands, however fast the machine runs them, and then at a random moment of the next (a few
  // round trips to a server take longer).
  void KillStationsAtRandom(int half) {
    const int rounds = GetParam() == 0 ? 100 : 50;
    const int longest = GetParam() == 0 ? 25 : 120;
    ASSERT_NO_FATAL_FAILURE(StartWithEveryState());
    const auto counts = [&] {
      return std::vector<int>{Logged(1605, "修改除皮操作："), Logged(1606, "新增："),
                              Logged(1606, "付款："), Logged(1606, "复核：")};
    };
    const std::vector<int> before = counts();
    std::mt19937 random(20160315 + half);
    for (int round = half * rounds; round < (half + 1) * rounds && !HasFailure(); ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(SmKillStationAtRandom(m_db, random, 3, longest, [&](const SmStationStep& step) {
        Station(step, static_cast<unsigned>(round));
      }));
      ExpectChangesMatchTheLog();
    }
    // The stations got far: tickets were tared, slips settled, paid and reviewed.
    const std::vector<int> after = counts();
    for (size_t k = 0; k < after.size(); ++k) EXPECT_GT(after[k], before[k]) << "count " << k;
  }

  // Every command finds a ticket or a slip to change from the first station on, and the stations
  // get far however few commands a busy machine lets them do: tickets 00001 and 00002 gross,
  // 00009 and 00010 tared, slips 00001 (paid and reviewed), 00002 (paid) and 00003, made by the
  // commands themselves with their log rows.
  void StartWithEveryState() {
    CSmDatabase* db = OpenAppConnection();
    ASSERT_NE(db, nullptr);
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(TsSaveNewTicket(db));
    for (int n = 0; n < 8; ++n) ASSERT_TRUE(TsTareTicket(db, "Where DH>'00002' And OPR1=''"));
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(TsSettleTickets(db));
    for (int n = 0; n < 2; ++n) ASSERT_TRUE(TsSlipStep(0, false, "OPR4=''", db));
    ASSERT_TRUE(TsSlipStep(1, false, "OPR4<>'' And OPR6=''", db));
    // The stations, forked from this process, open the connection of their own.
    db->Close();
    ExpectChangesMatchTheLog();
  }

  // A station in a process of its own runs the commands in a loop until it is killed, and says
  // when it has opened the file and after each command it has done.
  [[noreturn]] void Station(const SmStationStep& step, unsigned seed) {
    CSmDatabase* db = OpenAppConnection();
    // The connection's first reads (a server's catalogue) are made before the clock runs.
    if (db) db->QueryInt("Select Count(*) From gbSheet Where OPR1=''");
    step(db != nullptr);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> roll(0, 99);
    for (;;) {
      OneCommand(roll(random), db);
      step(true);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, TsLoggedChangesTest, testing::Values(0, 2));

// 200 stations (100 on the server, whose connections take longer), each killed at a random
// moment of its work; after each kill the tickets, the slips with their payments and reviews,
// and the log agree. The rounds run in two halves, each on a file of its own, so that ctest runs
// them side by side: a station's connection to the server is most of a round's time.
TEST_P(TsLoggedChangesTest, AStationKilledAtAnyPointLeavesEveryChangeWithItsLogRow) {
  KillStationsAtRandom(0);
}

TEST_P(TsLoggedChangesTest, AStationKilledAtAnyPointOfOtherRoundsLeavesEveryChangeWithItsLogRow) {
  KillStationsAtRandom(1);
}

// A log row the engine refuses takes its change back: nothing of the change is stored, and the
// clerk reads the failed statement's box.
TEST_P(TsLoggedChangesTest, ALogRowThatCannotBeWrittenTakesItsChangeBack) {
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr) << db->LastError();
  // Tickets 00001 and 00003 on slip 0001, 00002 gross, 00004 tared.
  for (int n = 0; n < 4; ++n) ASSERT_TRUE(TsSaveNewTicket(db));
  for (const char* dh : {"00001", "00003"})
    ASSERT_TRUE(TsTareTicket(db, FormatStr("Where DH='%s'", dh)));
  ASSERT_TRUE(TsSettleTickets(db));
  ASSERT_TRUE(TsTareTicket(db, "Where DH='00004'"));
  FailEvery("INSERT", "SmLog");
  const auto stored = [&] {
    std::string text;
    for (const CTsgbRec& t : Tickets(&m_db))
      text += t.DH + "/" + t.OPR[1] + "/" + t.JN[0] + "/" + t.OPR[4] + "/" + t.OPR[6] + "|";
    return text + "#" + Rows("Select DH From jsSheet Order By DH");
  };
  const std::string before = stored();
  ASSERT_EQ(before, "00001/101/00001//|00002////|00003/101/00001//|00004/101///|#00001");
  const long rows = m_db.QueryInt("Select Count(*) From SmLog");
  struct Case {
    const char* command;
    std::function<bool()> run;
  };
  const Case cases[] = {
      {"a new ticket", [&] { return TsSaveNewTicket(db); }},
      {"a tare", [&] { return TsTareTicket(db); }},
      {"a ticket deleted", [&] { return TsgbDeleteStored(false, "00002", db) == 1; }},
      {"a tare taken back", [&] { return TsgbDeleteStored(true, "00004", db) == 1; }},
      {"a slip settled", [&] { return TsSettleTickets(db); }},
      {"a payment", [&] { return TsSlipStep(0, false, "OPR4=''", db); }},
      {"a slip deleted", [&] { return DeleteSlip(db); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    SmResetMessages();
    EXPECT_FALSE(c.run());
    EXPECT_EQ(stored(), before);
    ASSERT_FALSE(CSmMessageService::Instance().Shown().empty());
    const std::string& box = CSmMessageService::Instance().Shown().front().text;
    EXPECT_NE(box.find("执行下列SQL语句时出错！\nInsert Into SmLog"), std::string::npos) << box;
  }
  EXPECT_EQ(m_db.QueryInt("Select Count(*) From SmLog"), rows);
}
