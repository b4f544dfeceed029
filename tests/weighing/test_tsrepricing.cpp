// Re-pricing the open tickets of a place after its freight price changed, as the place card
// offers it, on the data file and on the server: the tickets and the log row that says so are
// one change. A ticket the engine refuses keeps its price and the row does not count it; a row
// that cannot be written takes the re-pricing back; a price changed at another station meanwhile
// stops it; the clerk reads each of these after the change. A station killed at any moment of
// a re-pricing leaves all its tickets re-priced with its row, or nothing of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cane/TsItems.h"
#include "platform/SmMessage.h"
#include "tests/cane/TsFileTest.h"
#include "tests/common/SmBusyNoteWatch.h"
#include "tests/common/SmStations.h"
#include "weighing/TsRepricing.h"
#include "weighing/TsWeighingDocs.h"
#include "weighing/TsgbRec.h"

namespace {

constexpr int kPlaceLog = 1602;
constexpr double kFirstPrice = 20;

const TsRepricing kPlaceTexts{"目前属于该砍运地的未结过磅单的运费单价不完全一致，",
                              "请对“属于该砍运地的所有未结过磅单”作出以下选择：\n",
                              "是否要将目前所有未结过磅单的该砍运地的运费单价从%.2lf元调到"
                              "%.2lf元？\n"};

}  // namespace

class TsRepricingTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_type->SetWeighingService(std::make_unique<CTsWeighingDocs>());
    TsBuildItemTables();
    Run(
        {"Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) "
         "Values('10101001','张三','','01','','张三','',0,0,0,0)",
         "Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) "
         "Values('003','王五','','','','','','')",
         FormatStr("Insert Into AdrDir(KNO,NA,QY,NT,jl,ypr,cs0,cs1,cs2,cs3) "
                   "Values('012','北坡','','',12.5,%.2lf,0,0,0,0)",
                   kFirstPrice)});
    m_app.m_env.SetOperatorNo("101");
  }
  void TearDown() override {
    m_app.m_env.Close();
    TsFileTest::TearDown();
  }

  // Tared ticket `n` (number "%05d") of place 012, net 20, at the freight price, not settled.
  static CTsgbRec Ticket(int n, double price = kFirstPrice) {
    CTsgbRec rec;
    rec.T = "20160315";
    rec.TH = "080000";
    rec.DH = FormatStr("%05d", n);
    rec.OPR[0] = rec.OPR[1] = "101";
    rec.KNO[0] = "10101001";
    rec.KNO[1] = "003";
    rec.KNO[2] = "012";
    rec.MU[0] = 30;
    rec.MU[1] = 10;
    rec.PR[1] = price;
    rec.SetBaseAmounts(true);
    return rec;
  }
  // Tickets 00001.. at the first freight price, each saved as the card saves it.
  void AddTickets(int count) {
    for (int n = 1; n <= count; ++n) {
      CTsgbRec rec = Ticket(n);
      ASSERT_EQ(rec.Insert(&m_db), 1) << rec.DH;
    }
  }
  // Tickets 00001.. at 20 and 22 in turn, written many a statement.
  void AddManyTickets(int count) {
    std::string sql;
    for (int n = 1; n <= count; ++n) {
      sql += (sql.empty() ? "Insert Into gbSheet(" + CTsgbRec::ColumnList() + ") Values" : ",") +
             Ticket(n, n % 2 == 1 ? 20 : 22).InsertValues(&m_db);
      if (n % 500 == 0 || n == count) {
        ASSERT_NO_FATAL_FAILURE(Run({sql}));
        sql.clear();
      }
    }
  }

  // The place card's re-pricing after its price went from `from` to `to` (stored already),
  // answered 是.
  void Reprice(double from, double to, CSmDatabase* db) {
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    TsOfferRepricing(kPlaceTexts, 1, "012", "北坡", from, to, kPlaceLog, db);
  }
  void SetPlacePrice(double price, CSmDatabase* db) {
    ASSERT_TRUE(db->ExecuteSQL(FormatStr("Update AdrDir Set ypr=%.2lf Where KNO='012'", price)));
  }

  // "DH:PR1:MY6" of every ticket in number order.
  std::string Tickets() {
    return Rows(
        "Select DH||':'||Cast(PR1 As Integer)||':'||Cast(MY6 As Integer) From gbSheet "
        "Order By DH");
  }
  // The notes of the re-pricings' rows, sorted.
  std::string Logged() {
    std::vector<std::string> notes;
    m_db.QueryStrings(FormatStr("Select rtrim(sNote) From SmLog Where nTaskID=%d", kPlaceLog),
                      &notes, 1);
    std::sort(notes.begin(), notes.end());
    std::string joined;
    for (const std::string& note : notes) joined += (joined.empty() ? "" : "|") + note;
    return joined;
  }

  // Every change of a ticket or insert of a log row (`event` "UPDATE" or "INSERT"), or those
  // `when` picks, refused by the engine until Allow.
  void Refuse(const std::string& event, const std::string& table, const std::string& when = {}) {
    m_refused.push_back(table);
    if (GetParam() == 0) {
      Run({"CREATE TRIGGER sm_refuse_" + table + " BEFORE " + event + " ON " + table +
           (when.empty() ? "" : " WHEN " + when) + " BEGIN SELECT RAISE(ABORT,'injected'); END"});
      return;
    }
    Run(
        {"CREATE OR REPLACE FUNCTION sm_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
         "'injected'; END $$ LANGUAGE plpgsql",
         "CREATE TRIGGER sm_refuse_" + table + " BEFORE " + event + " ON " + table +
             " FOR EACH ROW " + (when.empty() ? "" : "WHEN (" + when + ") ") +
             "EXECUTE FUNCTION sm_refuse()"});
  }
  void Allow() {
    for (const std::string& table : m_refused)
      Run({"DROP TRIGGER sm_refuse_" + table + (GetParam() == 0 ? "" : " ON " + table)});
    m_refused.clear();
  }

  std::vector<std::string> m_refused;
};

INSTANTIATE_TEST_SUITE_P(Engines, TsRepricingTest, testing::Values(0, 2));

// The place's price goes from 20 to 25 and the clerk answers 是: what is stored, what the log
// says and what the clerk reads after the change.
TEST_P(TsRepricingTest, TheLogSaysOnlyWhatWasRepricedAndTheClerkReadsWhatWasNot) {
  ASSERT_NO_FATAL_FAILURE(AddTickets(3));
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  const std::string before = Tickets();
  ASSERT_EQ(before, "00001:20:400|00002:20:400|00003:20:400");
  const std::string all = "00001:25:500|00002:25:500|00003:25:500";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* tickets;
    const char* logged;
    std::vector<std::string> told;  // in each box after the question
    bool reason;                    // the engine's reason stands under the ticket numbers
  };
  const Case cases[] = {
      {"all re-priced", [] {}, all.c_str(), "012(北坡)调价：调至25.00；", {}, false},
      {"one ticket refused",
       [&] { Refuse("UPDATE", "gbSheet", "NEW.PR1<>OLD.PR1 And NEW.DH='00002'"); },
       "00001:25:500|00002:20:400|00003:25:500",
       "012(北坡)调价：调至25.00；未能调价的过磅单：00002",
       {"下列1张过磅单未能调价，单价未变：\n00002\n"},
       true},
      {"every ticket refused",
       [&] { Refuse("UPDATE", "gbSheet", "NEW.PR1<>OLD.PR1"); },
       before.c_str(),
       "",
       {"下列3张过磅单未能调价，单价未变：\n00001、00002、00003\n"},
       true},
      {"the log row refused",
       [&] { Refuse("INSERT", "SmLog"); },
       before.c_str(),
       "",
       {"执行下列SQL语句时出错！\nInsert Into SmLog", "调价没有保存，过磅单均未修改！"},
       false},
      {"the price changed at another station while the question stood",
       [&] {
         CSmMessageService::Instance().WhileNextShown(
             [&](const std::string&) { SetPlacePrice(26, &m_db); });
       },
       before.c_str(),
       "",
       {"“012”已被另一工作站修改，本次修改没有保存！"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run({"Delete From gbSheet", "Delete From SmLog"});
    ASSERT_NO_FATAL_FAILURE(AddTickets(3));
    ASSERT_NO_FATAL_FAILURE(SetPlacePrice(25, &m_db));
    SmResetMessages();
    c.arrange();
    Reprice(kFirstPrice, 25, db);
    Allow();
    EXPECT_EQ(Tickets(), c.tickets);
    EXPECT_EQ(Logged(), c.logged);
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), c.told.size() + 1) << (shown.empty() ? "" : shown.back());
    EXPECT_NE(shown[0].find("从20.00元调到25.00元"), std::string::npos) << shown[0];
    for (size_t k = 0; k < c.told.size(); ++k) {
      EXPECT_NE(shown[k + 1].find(c.told[k]), std::string::npos) << shown[k + 1];
    }
    if (c.reason) {
      EXPECT_NE(shown.back().find("injected"), std::string::npos) << shown.back();
    }
  }
}

// What the clerk answers, and whether the open tickets had one price (the question then
// names the old and the new one) or several (then 是 adds the difference and 否 sets the new
// price); nothing is asked when the price stays or no ticket is open.
TEST_P(TsRepricingTest, TheAnswerSetsThePriceOrAddsTheDifference) {
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  struct Case {
    std::vector<int> prices;  // of the open tickets, before
    double to;
    int answer;
    const char* asked;  // empty: no question
    const char* tickets;
    const char* logged;
  };
  const Case cases[] = {
      {{20, 20},
       25,
       SM_IDYES,
       "从20.00元调到25.00元",
       "00001:25:500|00002:25:500",
       "012(北坡)调价：调至25.00；"},
      {{20, 20}, 25, SM_IDNO, "从20.00元调到25.00元", "00001:20:400|00002:20:400", ""},
      {{20, 22},
       25,
       SM_IDYES,
       "选择“是”，将单价调增5.00；\n选择“否”，将单价统一调成25.00；",
       "00001:25:500|00002:27:540",
       "012(北坡)调价：调增5.00；"},
      {{20, 22},
       15,
       SM_IDYES,
       "将单价调减5.00",
       "00001:15:300|00002:17:340",
       "012(北坡)调价：调减5.00；"},
      {{20, 22},
       25,
       SM_IDNO,
       "将单价统一调成25.00",
       "00001:25:500|00002:25:500",
       "012(北坡)调价：调至25.00；"},
      {{20, 22}, 25, SM_IDCANCEL, "选择“取消”，不作处理。", "00001:20:400|00002:22:440", ""},
      {{20, 20}, 20, SM_IDYES, "", "00001:20:400|00002:20:400", ""},
      {{}, 25, SM_IDYES, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to << " " << c.answer << " " << c.prices.size());
    Run({"Delete From gbSheet", "Delete From SmLog"});
    ASSERT_NO_FATAL_FAILURE(AddTickets(static_cast<int>(c.prices.size())));
    for (size_t n = 0; n < c.prices.size(); ++n) {
      Run({FormatStr("Update gbSheet Set PR1=%d,MY6=%d Where DH='%05d'", c.prices[n],
                     c.prices[n] * 20, static_cast<int>(n + 1))});
    }
    ASSERT_NO_FATAL_FAILURE(SetPlacePrice(c.to, &m_db));
    SmResetMessages();
    CSmMessageService::Instance().QueueAnswer(c.answer);
    TsOfferRepricing(kPlaceTexts, 1, "012", "北坡", kFirstPrice, c.to, kPlaceLog, db);
    const std::vector<std::string> shown = Shown();
    if (*c.asked) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find(c.asked), std::string::npos) << shown[0];
    } else {
      EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(Tickets(), c.tickets);
    EXPECT_EQ(Logged(), c.logged);
  }
}

// The tickets go to the engine kTsRepriceBatch at a time: as many as one batch holds, one more,
// and two and a half batches, also with a ticket the engine refuses in the middle of a batch.
// Every other ticket takes the difference once, with its amount; the refused one keeps its price
// and is named; no row comes or goes.
TEST_P(TsRepricingTest, EveryTicketIsRepricedOnceAcrossTheBatches) {
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  const int batch = static_cast<int>(kTsRepriceBatch);
  struct Case {
    int tickets;
    int refused;  // the number of the ticket the engine refuses; 0: none
  };
  const Case cases[] = {
      {batch, 0}, {batch + 1, 0}, {batch * 5 / 2, 0}, {batch * 5 / 2, batch * 3 / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tickets << " tickets, refused " << c.refused);
    Run({"Delete From gbSheet", "Delete From SmLog"});
    ASSERT_NO_FATAL_FAILURE(AddManyTickets(c.tickets));
    ASSERT_NO_FATAL_FAILURE(SetPlacePrice(25, &m_db));
    if (c.refused > 0) Refuse("UPDATE", "gbSheet", FormatStr("NEW.DH='%05d'", c.refused));
    SmResetMessages();
    Reprice(kFirstPrice, 25, db);  // the prices differ: 是 adds 5
    Allow();
    // Ticket n was at 20 (odd) or 22 (even); net 20.
    const int odd = (c.tickets + 1) / 2;
    long expected = 20L * odd + 22L * (c.tickets - odd) + 5L * c.tickets;
    if (c.refused > 0) expected -= 5;
    EXPECT_EQ(m_db.QueryInt("Select Count(*) From gbSheet"), c.tickets);
    EXPECT_EQ(m_db.QueryInt("Select Cast(Sum(PR1) As Integer) From gbSheet"), expected);
    EXPECT_EQ(m_db.QueryInt("Select Count(*) From gbSheet Where MY6<>PR1*20"), 0);
    const std::string refused = c.refused > 0 ? FormatStr("%05d", c.refused) : "";
    if (!refused.empty()) {
      EXPECT_EQ(Rows("Select Cast(PR1 As Integer) From gbSheet Where DH='" + refused + "'"),
                c.refused % 2 == 1 ? "20" : "22");
    }
    EXPECT_EQ(Logged(), "012(北坡)调价：调增5.00；" +
                            (refused.empty() ? "" : "未能调价的过磅单：" + refused));
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), refused.empty() ? 1u : 2u);
    if (!refused.empty()) {
      EXPECT_NE(shown[1].find("下列1张过磅单未能调价，单价未变：\n" + refused), std::string::npos)
          << shown[1];
    }
  }
}

// Each ticket is written where it was read, not found again by its number: two tickets under one
// number (as an old file may hold) each get the amount of their own weight.
TEST_P(TsRepricingTest, TwoTicketsUnderOneNumberEachKeepTheirOwnWeight) {
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  ASSERT_NO_FATAL_FAILURE(AddTickets(2));
  Run({"Update gbSheet Set DH='00001',MU0=40,MY6=600 Where DH='00002'"});
  ASSERT_NO_FATAL_FAILURE(SetPlacePrice(25, &m_db));
  Reprice(kFirstPrice, 25, db);
  // DH:net:PR1:MY6.
  EXPECT_EQ(Rows("Select DH||':'||Cast(MU0-MU1 As Integer)||':'||Cast(PR1 As Integer)||':'||"
                 "Cast(MY6 As Integer) From gbSheet Order By MU0"),
            "00001:20:25:500|00001:30:25:750");
}

// The items that have a formula are worked out again, in each kind the ticket is not settled
// in; an item without one and the other kind's base amount keep what is stored, even where it is
// not what a formula or the weight would give.
TEST_P(TsRepricingTest, ItemsWithAFormulaFollowThePriceAndTheOthersKeepTheirAmounts) {
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  for (int i = 0; i < 10; ++i) m_type->m_strParams[i].clear();
  m_type->m_strParams[0] = "品种补助\t0+\t#djz+1";  // the variety's first item, MY1
  m_type->m_strParams[5] = "运费补助\t0+\t#djy*2";  // the place's first item, MY7
  TsBuildItemTables();
  ASSERT_NO_FATAL_FAILURE(AddTickets(2));
  Run({"Update gbSheet Set PR0=30,MY0=123.5,MY1=0,MY2=7.75,MY7=0,MY9=3.25",
       "Update gbSheet Set JN0='00000001' Where DH='00002'"});
  ASSERT_NO_FATAL_FAILURE(SetPlacePrice(25, &m_db));
  Reprice(kFirstPrice, 25, db);
  // DH:PR1:MY6:MY7, then MY0, MY1, MY2 and MY9 in hundredths.
  EXPECT_EQ(Rows("Select DH||':'||Cast(PR1 As Integer)||':'||Cast(MY6 As Integer)||':'||"
                 "Cast(MY7 As Integer)||':'||Cast(MY0*100 As Integer)||':'||"
                 "Cast(MY1*100 As Integer)||':'||Cast(MY2*100 As Integer)||':'||"
                 "Cast(MY9*100 As Integer) From gbSheet Order By DH"),
            "00001:25:500:50:12350:3100:775:325|00002:25:500:50:12350:0:775:325");
}

// While the tickets are rewritten under the busy note, the program's paint events go on being
// delivered, so that the windows stay drawn; the note is shown once.
TEST_P(TsRepricingTest, TheWindowsStayPaintedWhileTheTicketsAreRewritten) {
  ASSERT_NO_FATAL_FAILURE(AddTickets(40));
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  ASSERT_NO_FATAL_FAILURE(SetPlacePrice(25, &m_db));
  // An event that posts itself again each time it arrives, noting whether a change was open.
  class CRepost : public QObject {
   public:
    explicit CRepost(CSmDatabase* db) : m_db(db) {}
    bool event(QEvent* e) override {
      if (e->type() != QEvent::User) return QObject::event(e);
      if (m_db->InTransaction()) {
        ++m_inChange;
      } else {
        // Longer than the note lets pass between two rounds of paint events.
        QThread::msleep(300);
      }
      QCoreApplication::postEvent(this, new QEvent(QEvent::User));
      return true;
    }
    CSmDatabase* m_db;
    int m_inChange = 0;
  } repost(db);
  CSmBusyNoteWatch notes;
  QCoreApplication::postEvent(&repost, new QEvent(QEvent::User));
  Reprice(kFirstPrice, 25, db);
  notes.Stop();
  QCoreApplication::removePostedEvents(&repost);
  EXPECT_EQ(Tickets().substr(0, 12), "00001:25:500");
  EXPECT_GT(repost.m_inChange, 0);
  EXPECT_EQ(notes.Shown(), 1);
}

// Stations in processes of their own re-price the place's tickets again and again (each time a
// unit dearer) until one is killed at a random moment; after each kill every ticket has one
// price, and the log holds one row for each step up to it and none beyond.
TEST_P(TsRepricingTest, AStationKilledWhileRepricingLeavesEveryTicketWithItsRowOrNothing) {
  const bool server = GetParam() != 0;
  ASSERT_NO_FATAL_FAILURE(AddTickets(server ? 40 : 80));
  // Kills land in the server's commit too, where a row written after it would be lost.
  if (server) Run(SmPgLingerAtCommit("UPDATE", "gbSheet", 0.1));
  const int rounds = server ? 25 : 40;
  const int longest = server ? 250 : 40;  // ms after a random number of whole re-pricings
  std::mt19937 random(20160315);
  int highest = static_cast<int>(kFirstPrice);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(SmKillStationAtRandom(m_db, random, 2, longest, [&](const SmStationStep& step) {
      CSmDatabase* db = OpenAppConnection();
      step(db != nullptr);
      for (;;) {
        const long price = db->QueryInt("Select Max(Cast(PR1 As Integer)) From gbSheet");
        SetPlacePrice(static_cast<double>(price + 1), db);
        Reprice(static_cast<double>(price), static_cast<double>(price + 1), db);
        step(true);
      }
    }));
    const long lowest = m_db.QueryInt("Select Min(Cast(PR1 As Integer)) From gbSheet");
    highest = static_cast<int>(m_db.QueryInt("Select Max(Cast(PR1 As Integer)) From gbSheet"));
    ASSERT_EQ(lowest, highest) << "a re-pricing stored in part";
    std::vector<std::string> steps;
    for (int price = static_cast<int>(kFirstPrice) + 1; price <= highest; ++price)
      steps.push_back(FormatStr("012(北坡)调价：调至%d.00；", price));
    std::sort(steps.begin(), steps.end());
    std::string expected;
    for (const std::string& step : steps) expected += (expected.empty() ? "" : "|") + step;
    ASSERT_EQ(Logged(), expected) << "the rows do not match the re-pricings stored";
  }
  // The stations got far: many re-pricings were stored whole.
  EXPECT_GT(highest - kFirstPrice, rounds / 2);
}
