// A season where cane and freight slips share tickets, on the data file and the server: cane
// slips, a cane bank batch paid and reviewed, freight slips made before and after it, paid,
// reviewed and taken back by hand, the file opened again (its slips repaired), advances to
// farmers and drivers; then the year is closed and carried into the next. The bank batch and
// the carried balances are checked against figures this test works out from the rows it wrote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "admin/SmCarryOver.h"
#include "core/SmNumber.h"
#include "reports/TsReportDoc8.h"
#include "tests/cane/TsFileTest.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsWeighingDocs.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsRec.h"

namespace {

constexpr const char* kDay = "20151210";
constexpr const char* kFrom = "20151201";
constexpr const char* kTo = "20151231";

// Cane slip item 1 (预付款) and freight slip item 2 (预付款) take the advance back; both
// carry into the same item of the next year.
constexpr int kCaneAdvance = 1;
constexpr int kFreightAdvance = 2;

struct Ticket {
  const char* dh;
  const char* farmer;
  const char* driver;
  double cane;     // MY0
  double freight;  // MY6
};

// 0101001 and 0101002 are paid through the bank; 0101003 has no account.
const Ticket kTickets[] = {
    {"00000001", "0101001", "D01", 1200.50, 80.25},
    {"00000002", "0101001", "D01", 980.00, 60.00},
    {"00000003", "0101001", "D01", 455.35, 31.10},
    {"00000004", "0101002", "D01", 2210.40, 150.00},
    {"00000005", "0101002", "D02", 1875.10, 120.45},
    {"00000006", "0101003", "D02", 640.00, 44.40},
};

// A money row the season wrote: party (0 farmer, 1 driver), household, item and amount.
struct Money {
  int party;
  std::string household;
  int item;
  double amount;
};

class TsBankSeasonTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_type->SetWeighingService(std::make_unique<CTsWeighingDocs>());
    // The next year's file is the program's open file; the season is the file of 2015.
    ASSERT_NO_FATAL_FAILURE(OpenAppOnTheFile());
    m_new = m_app.GetDatabase();
    ASSERT_NO_FATAL_FAILURE(CreateYearFile(2015, m_seasonName));
    ASSERT_NO_FATAL_FAILURE(OpenSeason());
    m_items.Load(m_app);
  }

  void OpenSeason() { OpenYearFile(m_season, m_seasonName); }

  // The season's file closed and opened again as at the next log-in: the cane module's tables
  // step repairs the slips. The next year's parameters are read back afterwards.
  void LogInAgain() {
    m_season.Close();
    ASSERT_NO_FATAL_FAILURE(OpenSeason());
    m_type->CreateTables(&m_season);
    m_type->SetDefaultParams();
    m_type->LoadParams(m_new);
  }

  void RunSeason(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) ASSERT_TRUE(m_season.ExecuteSQL(sql)) << sql;
  }

  void StoreTickets() {
    for (const Ticket& t : kTickets) {
      CTsgbRec rec;
      rec.T = "20151205";
      rec.TH = "080000";
      rec.DH = t.dh;
      rec.OPR[0] = rec.OPR[1] = "101";
      rec.KNO[0] = t.farmer;
      rec.KNO[1] = t.driver;
      rec.MU[0] = 30;
      rec.MU[1] = 10;
      rec.MY.assign(12, 0);
      rec.MY[0] = t.cane;
      rec.MY[6] = t.freight;
      ASSERT_EQ(rec.Insert(&m_season), 1) << t.dh;
    }
  }

  // Settles `tickets` on slip `number` of the kind by clerk 101, with `deduction` taking the
  // household's advance back.
  void Settle(int kind, const std::string& number, const std::string& household,
              const std::vector<std::string>& tickets, double deduction) {
    CTsgbRec slip;
    slip.JN[kind] = number;
    slip.JT[kind] = kDay;
    slip.OPR[2 + kind] = "101";
    CTsjsRec row;
    row.MY.assign(CTsjsRec::kItemCount, 0);
    row.MY[kind == 0 ? kCaneAdvance : kFreightAdvance] = deduction;
    row.LB = kind;
    row.DB = 0;
    row.T = kDay;
    row.KNO = household;
    row.DH = number;
    row.OPR[0] = "101";
    ASSERT_TRUE(TsjsSettle(slip, kind, tickets, row, &m_season)) << number;
    if (deduction != 0)
      m_money.push_back({kind, household, kind == 0 ? kCaneAdvance : kFreightAdvance, deduction});
  }

  // A step by hand as the settlement card runs it; it must change the slip.
  void Step(int kind, int step, bool cancel, const std::string& number, const char* opr) {
    bool changed = false;
    ASSERT_TRUE(TsjsSetSlipStep(kind, step, cancel, number, opr, changed, &m_season));
    EXPECT_TRUE(changed) << "kind " << kind << " step " << step << (cancel ? " taken back " : " ")
                         << number;
  }

  // A reviewed advance of `amount` (negative: money the household owes).
  void Advance(int party, const std::string& household, int item, const std::string& dh,
               double amount) {
    std::string amounts;
    for (int i = 0; i < CTsjsRec::kItemCount; ++i)
      amounts += FormatStr("%s%.2f", i ? "," : "", i == item ? amount : 0.0);
    RunSeason({FormatStr(
        "Insert Into jsSheet(LB,DB,T,TH,DH,KNO,MRY,OPR0,OPR1,MU0,MU1,%s,FK) "
        "Values('%d','2','20151120','000000','%s','%s','','101','103',0,0,%s,0)",
        TsjsItemColumns().c_str(), party, dh.c_str(), household.c_str(), amounts.c_str())});
    m_money.push_back({party, household, item, amount});
  }

  // Per farmer with a bank account, what the bank pays in batch `batch`: his tickets' cane
  // amounts less his slips' deductions, from the rows this test wrote.
  std::map<std::string, double> ExpectedBankPayments(const std::vector<std::string>& farmers) {
    std::map<std::string, double> paid;
    for (const Ticket& t : kTickets)
      if (std::find(farmers.begin(), farmers.end(), t.farmer) != farmers.end())
        paid[t.farmer] += t.cane;
    for (const Money& m : m_deductionsPaidByBank) paid[m.household] -= m.amount;
    return paid;
  }

  std::map<std::string, double> BankPayments(int batch) {
    CTsReportRow work(3, TsSettlementItems(0).ValueCount());
    std::vector<CTsReportRow> rows;
    FillBankPayment(TsBankQuery(batch, kFrom, kTo, ""), work, rows, &m_season);
    std::map<std::string, double> paid;
    for (const CTsReportRow& row : rows) paid[TrimChars(row.sCode)] = row.Values.back();
    return paid;
  }

  std::string SlipColumns(const char* columns) {
    return SmJoinedRows(&m_season, FormatStr("Select %s From gbSheet Order By DH", columns));
  }

  CSmDatabase m_season;
  std::string m_seasonName;
  CSmDatabase* m_new = nullptr;
  SmCarryOverItems m_items;
  std::vector<Money> m_money;
  std::vector<Money> m_deductionsPaidByBank;
};

INSTANTIATE_TEST_SUITE_P(Engines, TsBankSeasonTest, testing::Values(0, 2));

}  // namespace

TEST_P(TsBankSeasonTest, CaneAndFreightSlipsOnSharedTicketsCloseTheYearWithTheirBalances) {
  RunSeason(
      {"Insert Into NHDir(KNO,NA,BkNO,BkHO,BkNA,cs0,cs1,cs2,cs3) "
       "Values('0101001','张三','01','6222001','张三',0,0,0,0)",
       "Insert Into NHDir(KNO,NA,BkNO,BkHO,BkNA,cs0,cs1,cs2,cs3) "
       "Values('0101002','李四','02','6222002','李四',0,0,0,0)",
       "Insert Into NHDir(KNO,NA,BkNO,BkHO,BkNA,cs0,cs1,cs2,cs3) "
       "Values('0101003','王五','','','',0,0,0,0)"});
  ASSERT_NO_FATAL_FAILURE(StoreTickets());
  ASSERT_NO_FATAL_FAILURE(Advance(0, "0101001", kCaneAdvance, "000001", -1000));
  ASSERT_NO_FATAL_FAILURE(Advance(0, "0101002", kCaneAdvance, "000002", -500.30));
  ASSERT_NO_FATAL_FAILURE(Advance(0, "0101003", kCaneAdvance, "000003", -150));
  ASSERT_NO_FATAL_FAILURE(Advance(1, "D01", kFreightAdvance, "000004", -200));
  ASSERT_NO_FATAL_FAILURE(Advance(1, "D02", kFreightAdvance, "000005", -80.60));

  // Cane slips; the freight of three tickets is settled and paid before the bank batch.
  ASSERT_NO_FATAL_FAILURE(Settle(0, "000001", "0101001", {"00000001", "00000002"}, 300));
  ASSERT_NO_FATAL_FAILURE(Settle(0, "000002", "0101002", {"00000004", "00000005"}, 120.15));
  ASSERT_NO_FATAL_FAILURE(Settle(0, "000003", "0101003", {"00000006"}, 100));
  ASSERT_NO_FATAL_FAILURE(Settle(0, "000004", "0101001", {"00000003"}, 0));
  m_deductionsPaidByBank = {m_money[5], m_money[6]};
  ASSERT_NO_FATAL_FAILURE(Settle(1, "000001", "D01", {"00000001", "00000002", "00000004"}, 0));
  ASSERT_NO_FATAL_FAILURE(Step(1, 0, false, "000001", "102"));

  // The bank batch pays both farmers with an account and is reviewed; the third is paid by hand.
  m_app.m_env.SetOperatorNo("102");
  ASSERT_EQ(TsRecordBankBatch(kFrom, kTo, "", &m_season), 1);
  ASSERT_TRUE(TsSlipBankMark(0, 1, 1, kFrom, kTo, "", "103", &m_season));
  RunSeason({"Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4161,1,'','103')"});
  ASSERT_NO_FATAL_FAILURE(Step(0, 0, false, "000003", "102"));
  ASSERT_NO_FATAL_FAILURE(Step(0, 1, false, "000003", "103"));
  const std::map<std::string, double> paid = ExpectedBankPayments({"0101001", "0101002"});
  ASSERT_EQ(BankPayments(1).size(), 2u);

  // Freight after the batch: the slip of before is reviewed; two new slips, one reviewed and
  // taken back by hand down to settled, then paid and reviewed again.
  ASSERT_NO_FATAL_FAILURE(Step(1, 1, false, "000001", "103"));
  ASSERT_NO_FATAL_FAILURE(Settle(1, "000002", "D02", {"00000005", "00000006"}, 0));
  ASSERT_NO_FATAL_FAILURE(Settle(1, "000003", "D01", {"00000003"}, 60.40));
  for (const char* slip : {"000002", "000003"}) {
    ASSERT_NO_FATAL_FAILURE(Step(1, 0, false, slip, "102"));
    ASSERT_NO_FATAL_FAILURE(Step(1, 1, false, slip, "103"));
  }
  ASSERT_NO_FATAL_FAILURE(Step(1, 1, true, "000002", "103"));
  ASSERT_NO_FATAL_FAILURE(Step(1, 0, true, "000002", "102"));
  std::vector<TsSlipLine> lines;
  ASSERT_EQ(TsSlipList(1, kDay, lines, &m_season), 3);
  EXPECT_EQ(lines[1].payer, "") << "a freight slip on tickets of the bank batch is not bank-paid";
  EXPECT_EQ(TsSlipBankBatch(1, "000002", &m_season), 0);
  ASSERT_NO_FATAL_FAILURE(Step(1, 0, false, "000002", "102"));
  ASSERT_NO_FATAL_FAILURE(Step(1, 1, false, "000002", "103"));

  ASSERT_NO_FATAL_FAILURE(LogInAgain());

  // Every ticket of the bank's farmers stays in the batch, paid and reviewed in both kinds.
  EXPECT_EQ(SlipColumns("rtrim(DH)||':'||Cast(FK As varchar(4))||rtrim(OPR4)||rtrim(OPR6)||'/'||"
                        "rtrim(OPR5)||rtrim(OPR7)"),
            "00000001:1102103/102103|00000002:1102103/102103|00000003:1102103/102103|"
            "00000004:1102103/102103|00000005:1102103/102103|00000006:0102103/102103");
  EXPECT_EQ(SmJoinedRows(&m_season,
                         "Select rtrim(DH)||':'||Cast(FK As varchar(4)) From jsSheet "
                         "Where DB='0' Order By LB,DH"),
            "000001:1|000002:1|000003:0|000003:0");
  const std::map<std::string, double> banked = BankPayments(1);
  ASSERT_EQ(banked.size(), paid.size());
  for (const auto& [farmer, amount] : paid) {
    ASSERT_TRUE(banked.count(farmer)) << farmer;
    EXPECT_NEAR(banked.at(farmer), amount, 0.001) << farmer;
  }
  EXPECT_TRUE(BankPayments(0).empty()) << "nothing is left for a second batch";

  // The year is closed and its balances carry into the next, to the cent.
  std::string message;
  EXPECT_EQ(
      m_type->CanCarryOver(0, 4, m_items.captions[4], m_items.tables[4], &m_season, m_new, message),
      1)
      << message;
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  ASSERT_EQ(SmRunCarryOver(m_app, m_items, {4}, &m_season, m_new, nullptr, 0),
            SmCarryOverResult::Done)
      << CSmMessageService::Instance().LastText();
  std::map<std::tuple<int, std::string, int>, double> expected;
  for (const Money& m : m_money) expected[{m.party, m.household, m.item}] += m.amount;
  std::string want;
  for (const auto& [key, amount] : expected) {
    if (std::fabs(amount) < 0.005) continue;
    want += FormatStr("%s%d %s MY%d %.2f", want.empty() ? "" : "|", std::get<0>(key),
                      std::get<1>(key).c_str(), std::get<2>(key), amount);
  }
  std::vector<std::string> carried[4];
  const std::string items = FormatStr(
      "Select rtrim(LB),rtrim(KNO),Cast(Cast(Round(MY%d*100) As Integer) As varchar(16)),"
      "Cast(Cast(Round(MY%d*100) As Integer) As varchar(16)) From jsSheet Where DB='2' Order By "
      "LB,KNO",
      kCaneAdvance, kFreightAdvance);
  const int rows = m_new->QueryStrings(items, carried, 4);
  std::string got;
  for (int r = 0; r < rows; ++r) {
    const int party = StrToIntDef(carried[0][r], -1);
    const int item = party == 0 ? kCaneAdvance : kFreightAdvance;
    const double cents = StrToIntDef(carried[party == 0 ? 2 : 3][r], 0);
    got += FormatStr("%s%d %s MY%d %.2f", got.empty() ? "" : "|", party,
                     TrimChars(carried[1][r]).c_str(), item, cents / 100);
  }
  EXPECT_EQ(got, want);
}
