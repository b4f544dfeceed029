// The household ledger: the value positions of each kind, the rows of tickets, settlements,
// money documents, the opening balance and the year's total worked out by hand, the orphaned
// settlement deduction; then the ledger opened from its template through the household picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <functional>
#include <utility>

#include "cane/TsDataType.h"
#include "cane/TsItems.h"
#include "cane/TsParams.h"
#include "cane/TsRecordDirDlg.h"
#include "core/SmString.h"
#include "forms/SmCodeListDlg.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsBookDoc.h"
#include "reports/TsReportDoc1.h"
#include "tests/cane/TsFileTest.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmTestPdf.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/weighing/TsElsewhere.h"
#include "ui/SmPrinterService.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsRec.h"

namespace {

struct Line {
  int tag;
  std::string date, code, name;
  std::vector<double> values;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
  out << l.tag << " " << l.date << " " << l.code << " " << l.name;
  for (double v : l.values) out << " " << v;
  return out;
}

// A tared ticket: weights, cane price and amounts MY0-MY4, freight amount MY6, the cane and the
// freight slip numbers.
struct Ticket {
  const char *number, *date, *farmer, *driver;
  double gross, tare, impurity, price, amount, items[4], freight;
  const char *caneSlip, *freightSlip;

  std::string Sql() const {
    return FormatStr(
        "Insert Into gbSheet(T,TH,DH,OPR0,OPR1,OPR2,OPR3,OPR4,OPR5,OPR6,OPR7,JT0,JT1,JN0,JN1,"
        "KNO0,KNO1,KNO2,KNO3,MU0,MU1,MU2,MU3,PR0,PR1,MY0,MY1,MY2,MY3,MY4,MY5,MY6,MY7,MY8,MY9,"
        "MY10,MY11,FK,PRT0,PRT1) Values('%s','080000','%s','102','103','','','','','','','','',"
        "'%s','%s','%s','%s','012','101',%g,%g,%g,0,%g,20,%g,%g,%g,%g,%g,0,%g,0,0,0,0,0,0,0,0)",
        date, number, caneSlip, freightSlip, farmer, driver, gross, tare, impurity, price, amount,
        items[0], items[1], items[2], items[3], freight);
  }
};

// A money row: party, type, date, number, household, note and the amounts of items MY0-MY4.
std::string Money(int party, int type, const char* date, const char* number, const char* code,
                  const char* note, std::array<double, 5> items) {
  return FormatStr(
      "Insert Into jsSheet(LB,DB,T,TH,DH,KNO,MRY,OPR0,OPR1,MU0,MU1,MY0,MY1,MY2,MY3,MY4,MY5,MY6,"
      "MY7,MY8,MY9,MY10,MY11,MY12,MY13,MY14,FK) Values('%d','%d','%s','000000','%s','%s','%s',"
      "'101','',0,0,%.2f,%.2f,%.2f,%.2f,%.2f,0,0,0,0,0,0,0,0,0,0,0)",
      party, type, date, number, code, note, items[0], items[1], items[2], items[3], items[4]);
}

// 张三 (10101001): an opening balance, two tickets settled together with a loan withheld and an
// advance deducted, an advance between the tickets; a withholding voucher and an estimate that
// the ledger leaves out. 李四 (10101002): one unsettled ticket. Driver 12 carried both tickets
// of 张三, the first on freight slip 0002.
const std::vector<std::string> kFixture = {
    "Insert Into NHDir(KNO,NA) Values('1','东镇')",
    "Insert Into NHDir(KNO,NA) Values('101','一村')",
    "Insert Into NHDir(KNO,NA) Values('10101','一组')",
    "Insert Into NHDir(KNO,NA) Values('10101001','张三')",
    "Insert Into NHDir(KNO,NA) Values('10101002','李四')",
    "Insert Into DriverDir(KNO,NA,WG0,WG1) Values('12','乙车','','')",
    Ticket{"000001",
           "20160301",
           "10101001",
           "12",
           30,
           10,
           0,
           500,
           10000,
           {200, 100, 0, 40},
           400,
           "0001",
           "0002"}
        .Sql(),
    Ticket{"000002",
           "20160303",
           "10101001",
           "12",
           25,
           10,
           1,
           500,
           7000,
           {0, 70, 0, 28},
           300,
           "0001",
           ""}
        .Sql(),
    Ticket{"000003", "20160304", "10101002", "", 12, 2, 0, 500, 5000, {0, 0, 0, 0}, 0, "", ""}
        .Sql(),
    Money(0, 0, "20160305", "0001", "10101001", "", {300, 500, 0, 0, 0}),
    Money(0, 2, "20151001", "", "10101001", "", {0, -1000, 0, 0, -200}),
    Money(0, 2, "20160302", "0005", "10101001", "春耕", {0, 0, -800, 0, 0}),
    Money(0, 3, "20160302", "0006", "10101001", "", {-50, 0, 0, 0, 0}),
    Money(0, 5, "20160302", "0007", "10101001", "", {0, 0, 0, 0, 0}),
};

class TsLedgerTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    Run(kFixture);
  }

  std::vector<Line> Fill(int kind, const std::string& code) {
    std::vector<CTsReportRow> rows;
    const int count = FillLedger(kind, code, rows, &m_db);
    EXPECT_EQ(count, static_cast<int>(rows.size()));
    std::vector<Line> lines;
    for (const CTsReportRow& r : rows)
      lines.push_back({r.nTag, r.sDate, r.sCode, r.sName, r.Values});
    return lines;
  }

  // Once: another station settles 李四's open ticket 000003 on slip 0010, deducting 20.
  std::function<void()> SettleTicket3Elsewhere() {
    return [this, settled = false]() mutable {
      if (std::exchange(settled, true)) return;
      EXPECT_TRUE(TsChangeElsewhere(&m_db, [](CSmDatabase& other) {
        CTsgbRec slip;
        slip.JN[0] = "0010";
        slip.JT[0] = "20160305";
        slip.OPR[2] = "104";
        CTsjsRec row;
        row.MY.assign(CTsjsRec::kItemCount, 0);
        row.MY[1] = 20;
        row.T = "20160305";
        row.KNO = "10101002";
        row.DH = "0010";
        row.OPR[0] = "104";
        return TsjsSettle(slip, 0, {"000003"}, row, &other);
      }));
    };
  }
  // The ledger filled on `db`, as FillLedger leaves it; one read more than ten times fails the
  // test rather than hanging it.
  std::vector<CTsReportRow> FillWatched(int kind, const std::string& code, CSmDatabase* db,
                                        int* reads = nullptr) {
    struct ReadWithoutEnd {};
    std::vector<CTsReportRow> rows;
    int count = 0;
    try {
      FillLedger(kind, code, rows, db, [&count] {
        if (++count > 10) throw ReadWithoutEnd{};
      });
    } catch (const ReadWithoutEnd&) {
      ADD_FAILURE() << "the ledger was read again and again";
    }
    if (reads) *reads = count;
    return rows;
  }
  static std::vector<std::string> Listed(const std::vector<CTsReportRow>& rows) {
    std::vector<std::string> listed;
    for (const CTsReportRow& row : rows) listed.push_back(row.sCode + " " + row.sName);
    return listed;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, TsLedgerTest, testing::Values(0, 2));

struct LayoutCase {
  const char* what;
  int kind;
  std::vector<int> emptied;  // text parameters of items taken away
  std::array<int, 9> positions;
};

}  // namespace

TEST_F(TsAppTest, LedgerPositionsFollowTheItemsOfTheKind) {
  const LayoutCase cases[] = {
      // 3 category-0, 1 category-1 ticket items, 1 withholding, 4 advances: 17 values
      {"farmer", 0, {}, {3, 6, 7, 8, 9, 10, 11, 15, 16}},
      // 2 category-0 ticket items, 2 withholdings, 3 advances: 15 values
      {"driver", 1, {}, {3, 5, 6, 6, 8, 9, 10, 13, 14}},
      // no category-0 ticket items: no payable
      {"driver without ticket items", 1, {5, 6}, {3, 3, 3, 3, 5, 6, 7, 10, 11}},
      // one advance item: no advance total
      {"farmer with one advance", 0, {12, 13, 14}, {3, 6, 7, 8, 9, 10, 11, 12, 12}},
      // no advance item: neither advance deducted nor total
      {"driver without advances", 1, {27, 28, 29}, {3, 5, 6, 6, 8, 8, 9, 9, 9}},
  };
  for (const LayoutCase& c : cases) {
    m_type->SetDefaultParams();
    for (int n : c.emptied) m_type->m_strParams[static_cast<size_t>(n)].clear();
    TsBuildItemTables();
    const TsLedgerLayout l(c.kind);
    EXPECT_EQ((std::array<int, 9>{l.P0, l.P1, l.P2, l.P3, l.P4, l.P5, l.P6, l.P7, l.P8}),
              c.positions)
        << c.what;
  }
}

// Farmer values: 0 weight, 1 price, 2 amount, 3 补助款, 4 扣义运, 5 扣限载, 6 应付款, 7 扣修路费,
// 8 扣贷款, 9 扣预付款, 10 实付款, 11 预付款, 12 周转金, 13 蔗种款, 14 化肥款, 15 预付款合计,
// 16 未付款.
TEST_P(TsLedgerTest, FarmerLedgerListsTheYearInDateOrderWithItsTotal) {
  using V = std::vector<double>;
  // The settlement pays 10060 + 6902 less the loan 300 and the advance 500. The total is left
  // with nothing unpaid but the advances: 17030 - 68 - 300 - 500 - 16162 - 1500 = -1500.
  EXPECT_EQ(Fill(0, "10101001"),
            (std::vector<Line>{
                {-2, "20151001", "", "年初余额",
                 V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 200, 1200, -1200}},
                {-1, "20160301", "000001", "交蔗(已结0001)",
                 V{20, 500, 10000, 200, 100, 0, 10100, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                {2, "20160302", "0005", "预付款(春耕)",
                 V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 800, 0, 0, 800, 0}},
                {-1, "20160303", "000002", "交蔗(已结0001)",
                 V{14, 500, 7000, 0, 70, 0, 6930, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                {0, "20160303", "0001", "结2张过磅单",
                 V{0, 0, 0, 0, 0, 0, 0, 0, 300, 500, 16162, -500, 0, 0, 0, -500, 0}},
                {-2, TsGetYearEndDate(), "", "本年累计",
                 V{34, 500, 17000, 200, 170, 0, 17030, 68, 300, 500, 16162, 500, 800, 0, 200, 1500,
                   -1500}},
            }));
  // One unsettled ticket alone: no settlement, no total.
  EXPECT_EQ(Fill(0, "10101002"),
            (std::vector<Line>{{-1, "20160304", "000003", "交蔗(未结)",
                                V{10, 500, 5000, 0, 0, 0, 5000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}));
  EXPECT_EQ(Fill(0, "10101003"), std::vector<Line>{});
}

// Without ticket items the driver ledger has no payable: its unpaid total starts from the
// amount, 700 carried less 400 paid.
TEST_P(TsLedgerTest, DriverLedgerWithoutTicketItemsStartsTheUnpaidFromTheAmount) {
  for (int n : {5, 6}) m_type->m_strParams[static_cast<size_t>(n)].clear();
  TsBuildItemTables();
  using V = std::vector<double>;
  // 0 weight, 1 price, 2 amount, 3 养路费, 4 修车费, 5 扣预付款, 6 实付款, 7 预付款, 8 油款,
  // 9 修理费, 10 预付款合计, 11 未付款.
  EXPECT_EQ(
      Fill(1, "12"),
      (std::vector<Line>{
          {-1, "20160301", "000001", "运蔗(已结0002)", V{20, 20, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
          {0, "20160301", "0002", "结1张过磅单", V{0, 0, 0, 0, 0, 0, 400, 0, 0, 0, 0, 0}},
          {-1, "20160303", "000002", "运蔗(未结)", V{15, 20, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
          {-2, TsGetYearEndDate(), "", "本年累计",
           V{35, 700.0 / 35, 700, 0, 0, 0, 400, 0, 0, 0, 0, 300}},
      }));
}

// With a single advance item there is no advance total: the item's own column is the advance
// balance of the opening row and of the year's total (1000 opened, 500 deducted).
TEST_P(TsLedgerTest, SingleAdvanceItemCountsAsTheAdvanceTotal) {
  for (int n : {12, 13, 14}) m_type->m_strParams[static_cast<size_t>(n)].clear();
  TsBuildItemTables();
  const std::vector<Line> lines = Fill(0, "10101001");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.front().values,
            (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, -1000}));
  EXPECT_EQ(lines.back().values, (std::vector<double>{34, 500, 17000, 200, 170, 0, 17030, 68, 300,
                                                      500, 16162, 500, -500}));
}

// A settlement deduction whose tickets are gone: Yes deletes it, any other answer lists it. One
// whose slip holds another household's ticket (0012, 张三's) is no orphan: it is never asked
// about and stays listed. A second answer waits, so that a question too many shows in the boxes.
TEST_P(TsLedgerTest, OrphanedDeductionIsDeletedOnYesAndListedOtherwise) {
  Run({Money(0, 0, "20160306", "0009", "10101002", "", {0, 60, 0, 0, 0}),
       Ticket{
           "000004", "20160305", "10101001", "", 12, 2, 0, 500, 5000, {0, 0, 0, 0}, 0, "0012", ""}
           .Sql(),
       Money(0, 0, "20160307", "0012", "10101002", "", {0, 40, 0, 0, 0})});
  const std::vector<std::string> asked = {
      "数据异常：结算单0009的过磅单信息已被删除，但预付款内容仍存在！要删除它吗？"};
  for (int answer : {SM_IDNO, SM_IDCANCEL, SM_IDYES}) {
    SmResetMessages();
    CSmMessageService::Instance().QueueAnswer(answer);
    CSmMessageService::Instance().QueueAnswer(SM_IDNO);
    const std::vector<Line> lines = Fill(0, "10101002");
    EXPECT_EQ(Shown(), asked) << answer;
    const bool kept = answer != SM_IDYES;
    std::vector<std::string> listed;
    for (const Line& line : lines) listed.push_back(line.code + " " + line.name);
    const std::vector<std::string> expected =
        kept ? std::vector<std::string>{"000003 交蔗(未结)", "0009 异常记录", "0012 异常记录",
                                        " 本年累计"}
             : std::vector<std::string>{"000003 交蔗(未结)", "0012 异常记录", " 本年累计"};
    EXPECT_EQ(listed, expected) << answer;
    if (kept) {
      ASSERT_EQ(lines.size(), 4u);
      EXPECT_EQ(lines[1].values[11], -60);
      EXPECT_EQ(lines[1].values[15], -60);
    }
    EXPECT_EQ(Rows("Select rtrim(DH) From jsSheet Where DB='0' And KNO='10101002' Order By DH"),
              kept ? "0009|0012" : "0012")
        << answer;
  }
}

// 是 deletes a settlement deduction as a change of its own, with its log row, and only while no
// ticket carries its number and the row is as the ledger read it. Another station settles 李四's
// open ticket on slip 0010 between the ledger's reads of the tickets and of the money rows, so
// that its deduction row comes without its ticket: it is no orphan, nobody is asked, and the
// ledger is read again. The true orphan 0009 is deleted. Row 0011, which another station makes
// again while the question about it stands, stays: the clerk is told and asked again.
TEST_P(TsLedgerTest, AYesDeletesOnlyADeductionStillWithoutTickets) {
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  Run({Money(0, 0, "20160306", "0009", "10101002", "", {0, 60, 0, 0, 0}),
       Money(0, 0, "20160307", "0011", "10101002", "", {0, 70, 0, 0, 0})});
  bool remade = false;
  std::function<void(const std::string&)> remakeWhileAsked = [&](const std::string& text) {
    if (text.find("结算单0011的") != std::string::npos) {
      remade = true;
      EXPECT_TRUE(TsStoreElsewhere(
          &m_db, {"Delete From jsSheet Where DB='0' And DH='0011'",
                  Money(0, 0, "20160307", "0011", "10101002", "", {0, 75, 0, 0, 0})}));
    }
    if (!remade) CSmMessageService::Instance().WhileNextShown(remakeWhileAsked);
  };
  SmResetMessages();
  CSmMessageService::Instance().WhileNextShown(remakeWhileAsked);
  for (int answer : {SM_IDYES, SM_IDYES, SM_IDOK, SM_IDNO})
    CSmMessageService::Instance().QueueAnswer(answer);
  std::vector<CTsReportRow> rows;
  FillLedger(0, "10101002", rows, db, SettleTicket3Elsewhere());

  auto asked = [](const char* number) {
    return FormatStr("数据异常：结算单%s的过磅单信息已被删除，但预付款内容仍存在！要删除它吗？",
                     number);
  };
  auto changed = [](const char* number) {
    return FormatStr(
        "结算单%s已有变化（可能另一工作站已结算），没有删除；明细账已按现在的数据重新读出。",
        number);
  };
  EXPECT_EQ(Shown(), (std::vector<std::string>{asked("0009"), asked("0011"), changed("0011"),
                                               asked("0011")}));
  EXPECT_EQ(Rows("Select rtrim(DH)||':'||Cast(Cast(MY1 As Integer) As varchar(8)) From jsSheet "
                 "Where DB='0' And KNO='10101002' Order By DH"),
            "0010:20|0011:75");
  EXPECT_EQ(Rows("Select rtrim(sNote) From SmLog Where nTaskID=1606 Order By 1"),
            "删除异常记录：0009|新增：0010")
      << "one row of the deletion, and the other station's slip";
  EXPECT_EQ(Listed(rows), (std::vector<std::string>{"000003 交蔗(已结0010)", "0010 结1张过磅单",
                                                    "0011 异常记录", " 本年累计"}));
}

// Slip 0010 settled by another station between the ledger's reads of the tickets and of the money
// rows: its deduction row comes without its ticket, but it is no orphan. Nobody is asked, and the
// ledger is read again.
TEST_P(TsLedgerTest, ASlipSettledBetweenTheReadsIsReadAgainUnasked) {
  SmResetMessages();
  std::vector<CTsReportRow> rows;
  FillLedger(0, "10101002", rows, &m_db, SettleTicket3Elsewhere());
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  EXPECT_EQ(Listed(rows),
            (std::vector<std::string>{"000003 交蔗(已结0010)", "0010 结1张过磅单", " 本年累计"}));
}

// The ledger matches the slip numbers of tickets and deduction rows itself: it must find equal
// what the engine finds equal when it joins the two columns as the program writes them, whatever
// the letters' case, blanks at the end, letters beyond ASCII, full-width ones or a "|".
TEST_P(TsLedgerTest, SlipNumbersAreMatchedAsTheEngineMatchesThem) {
  const std::pair<const char*, const char*> pairs[] = {
      {"a0001", "A0001"}, {"Ab01", "aB01"}, {"0001", "0001"}, {"0001", "0002"},
      {"A1 ", "A1"},      {"é1", "É1"},     {"ａ1", "Ａ1"},   {"a1", "ａ1"},
      {"B|1", "B｜1"},    {"b|1", "B｜1"},  {"B|1", "B|1"},   {"B|1", "B!1"},
  };
  for (const auto& [ticket, deduction] : pairs) {
    SCOPED_TRACE(std::string(ticket) + " " + deduction);
    Run({"Delete From gbSheet", "Delete From jsSheet",
         FormatStr("Insert Into gbSheet(T,DH,JN0,KNO0) Values('20160301','000001','%s','1')",
                   m_db.SqlText(ticket).c_str()),
         FormatStr("Insert Into jsSheet(LB,DB,T,DH,KNO) Values('0','0','20160301','%s','1')",
                   m_db.SqlText(deduction).c_str())});
    const bool engine =
        Rows("Select Count(*) From gbSheet,jsSheet Where gbSheet.JN0=jsSheet.DH") == "1";
    EXPECT_EQ(m_db.SameText(ticket, deduction), engine);
    EXPECT_EQ(m_db.TextKey(ticket) == m_db.TextKey(deduction), engine);
  }
  // The data file compares without case, the server as written.
  EXPECT_EQ(m_db.SameText("a0001", "A0001"), GetParam() == 0);
}

// Slip numbers written in another case on some tickets and on the deduction rows (an old file, an
// import, the SQL window): on the data file they are one slip, whose deduction the ledger takes
// into its settlement row, without a box; on the server they are slips of their own, and the
// deduction whose number no ticket carries is an orphan, asked about. Never read without end.
TEST_P(TsLedgerTest, SlipNumbersInAnotherCaseAreOneSlipWhereTheEngineSaysSo) {
  Run({"Update gbSheet Set JN0='a0021',JT0='20160305' Where DH='000003'",
       Ticket{
           "000005", "20160305", "10101002", "", 12, 2, 0, 500, 5000, {0, 0, 0, 0}, 0, "A0021", ""}
           .Sql(),
       Ticket{
           "000006", "20160306", "10101002", "", 12, 2, 0, 500, 5000, {0, 0, 0, 0}, 0, "b0022", ""}
           .Sql(),
       Money(0, 0, "20160306", "A0021", "10101002", "", {60, 0, 0, 0, 0}),
       Money(0, 0, "20160307", "B0022", "10101002", "", {40, 0, 0, 0, 0})});
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);
  int reads = 0;
  const std::vector<CTsReportRow> rows = FillWatched(0, "10101002", &m_db, &reads);
  const bool file = GetParam() == 0;
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(Shown(), file ? std::vector<std::string>{}
                          : std::vector<std::string>{
                                "数据异常：结算单B0022的过磅单信息已被删除，但预付款内容仍存在！"
                                "要删除它吗？"});
  EXPECT_EQ(Listed(rows),
            file ? (std::vector<std::string>{"000003 交蔗(已结a0021)", "000005 交蔗(已结A0021)",
                                             "a0021 结2张过磅单", "000006 交蔗(已结b0022)",
                                             "b0022 结1张过磅单", " 本年累计"})
                 : (std::vector<std::string>{"000003 交蔗(已结a0021)", "a0021 结1张过磅单",
                                             "000005 交蔗(已结A0021)", "A0021 结1张过磅单",
                                             "000006 交蔗(已结b0022)", "b0022 结1张过磅单",
                                             "B0022 异常记录", " 本年累计"}));
  // 扣贷款 (8) of the settlements: each deduction counts once, in the slip the engine puts it in.
  std::vector<double> loans;
  for (const CTsReportRow& row : rows) {
    if (row.nTag == kTsLedgerSettlement && row.sName != "异常记录") loans.push_back(row.Values[8]);
  }
  EXPECT_EQ(loans, file ? (std::vector<double>{60, 40}) : (std::vector<double>{0, 60, 0}));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().Values[8], file ? 100 : 60);
}

// A deduction row the ledger cannot put with its tickets: here the tickets cannot be read (a
// column the read needs is gone), while the slip's statements find 张三's tickets on slip 0001.
// Read again, the same is found: the ledger stops and says so, listing nothing.
TEST_P(TsLedgerTest, ASlipFoundInDisagreementTwiceRunningStopsTheLedger) {
  Run({"Alter Table gbSheet Rename Column PRT1 To PRTX"});
  SmResetMessages();
  int reads = 0;
  const std::vector<CTsReportRow> rows = FillWatched(0, "10101001", &m_db, &reads);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(Listed(rows), std::vector<std::string>{});
  const auto& boxes = CSmMessageService::Instance().Shown();
  ASSERT_EQ(boxes.size(), 3u) << CSmMessageService::Instance().LastText();
  for (size_t k : {0u, 1u})
    EXPECT_NE(boxes[k].text.find("执行下列SQL语句时出错"), std::string::npos) << boxes[k].text;
  EXPECT_EQ(boxes[2].text, "结算单0001的过磅单和扣款记录不一致，明细账无法生成。");
  EXPECT_EQ(boxes[2].flags & 0xF0, SM_MB_ICONERROR);
  EXPECT_EQ(Rows("Select Count(*) From jsSheet Where DB='0' And KNO='10101001'"), "1");
}

// Slip numbers with a "|" written by SQL or an import beside the "｜" the program writes in its
// place: on the data file every statement asks for the one as the other, so they are one slip,
// whose deduction its settlement row takes in, without a box; on the server they are slips of
// their own, and the deduction whose number no ticket carries is an orphan, asked about and kept.
TEST_P(TsLedgerTest, ABarInASlipNumberIsTheFullWidthBarOnTheDataFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"B｜1", "B|1"}, {"B|1", "B｜1"}, {"b｜1", "B|1"},
      {"b|1", "B|1"},  {"B|1", "B|1"},  {"B｜1", "B｜1"},
  };
  for (const auto& [ticket, deduction] : cases) {
    SCOPED_TRACE(std::string("ticket ") + ticket + ", deduction " + deduction);
    Run({"Delete From jsSheet Where DB='0'",
         FormatStr("Update gbSheet Set JN0='%s',JT0='20160305' Where DH='000003'", ticket),
         Money(0, 0, "20160306", deduction, "10101002", "", {60, 0, 0, 0, 0})});
    SmResetMessages();
    CSmMessageService::Instance().QueueAnswer(SM_IDNO);
    int reads = 0;
    const std::vector<CTsReportRow> rows = FillWatched(0, "10101002", &m_db, &reads);
    const bool oneSlip = GetParam() == 0 || std::string(ticket) == deduction;
    EXPECT_EQ(reads, 1);
    const std::string settled = FormatStr("000003 交蔗(已结%s)", ticket);
    const std::string settlement = FormatStr("%s 结1张过磅单", ticket);
    if (oneSlip) {
      EXPECT_EQ(Shown(), std::vector<std::string>{});
      EXPECT_EQ(Listed(rows), (std::vector<std::string>{settled, settlement, " 本年累计"}));
    } else {
      EXPECT_EQ(Shown(),
                std::vector<std::string>{FormatStr(
                    "数据异常：结算单%s的过磅单信息已被删除，但预付款内容仍存在！要删除它吗？",
                    deduction)});
      EXPECT_EQ(Listed(rows),
                (std::vector<std::string>{settled, settlement, std::string(deduction) + " 异常记录",
                                          " 本年累计"}));
    }
    // 扣贷款 (8) of the settlement: the deduction's loan where the engine puts it in.
    std::vector<double> loans;
    for (const CTsReportRow& row : rows) {
      if (row.nTag == kTsLedgerSettlement && row.sName != "异常记录")
        loans.push_back(row.Values[8]);
    }
    EXPECT_EQ(loans, std::vector<double>{oneSlip ? 60.0 : 0.0});
    EXPECT_EQ(Rows("Select Count(*) From jsSheet Where DB='0' And KNO='10101002'"), "1");
  }
}

// A deduction whose number holds a "|" written by SQL or an import is looked for by the ledger's
// statements as its key matches it: on the data file slip "B|1" is slip "B｜1" whichever of the two
// rows and tickets hold. With another household's ticket on its slip it is no orphan, listed
// without a question; with none, 是 deletes it.
TEST_P(TsLedgerTest, ADeductionWithABarIsLookedForAsItsKeyMatchesIt) {
  struct Case {
    const char* deduction;
    const char* otherTicket;  // the slip of 张三's ticket 000001, or none on it
  };
  const Case cases[] = {
      {"B|1", nullptr}, {"B|1", "B|1"}, {"B｜1", "B|1"}, {"B|1", "B｜1"}, {"b|1", "B|1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("deduction ") + c.deduction + ", ticket " +
                 (c.otherTicket ? c.otherTicket : "none"));
    Run({"Delete From jsSheet Where DB='0'",
         FormatStr("Update gbSheet Set JN0='%s' Where DH='000001'",
                   c.otherTicket ? c.otherTicket : "0001"),
         Money(0, 0, "20160306", c.deduction, "10101002", "", {60, 0, 0, 0, 0})});
    SmResetMessages();
    for (int answer : {SM_IDYES, SM_IDOK, SM_IDNO})
      CSmMessageService::Instance().QueueAnswer(answer);
    const std::vector<CTsReportRow> rows = FillWatched(0, "10101002", &m_db);
    const bool held =
        c.otherTicket && (GetParam() == 0 || std::string(c.otherTicket) == c.deduction);
    EXPECT_EQ(Shown(),
              held ? std::vector<std::string>{}
                   : std::vector<std::string>{FormatStr("数据异常：结算单%s的过磅单信息已被删除，"
                                                        "但预付款内容仍存在！要删除它吗？",
                                                        c.deduction)});
    EXPECT_EQ(Listed(rows),
              held ? (std::vector<std::string>{"000003 交蔗(未结)",
                                               std::string(c.deduction) + " 异常记录", " 本年累计"})
                   : std::vector<std::string>{"000003 交蔗(未结)"});
    EXPECT_EQ(Rows("Select Count(*) From jsSheet Where DB='0'"), held ? "1" : "0");
  }
}

// An orphan the clerk keeps is not asked about again when the ledger is read again in the same
// run: here slip 0010, settled by another station between the reads of the first reading, makes
// the second. The orphan's number has capitals: on the data file its key is not the number.
TEST_P(TsLedgerTest, AKeptOrphanIsNotAskedAboutAgainWhenTheLedgerIsReadAgain) {
  Run({Money(0, 0, "20160301", "A0009", "10101002", "", {0, 60, 0, 0, 0})});
  SmResetMessages();
  for (int answer : {SM_IDNO, SM_IDNO}) CSmMessageService::Instance().QueueAnswer(answer);
  std::vector<CTsReportRow> rows;
  FillLedger(0, "10101002", rows, &m_db, SettleTicket3Elsewhere());
  EXPECT_EQ(Shown(),
            std::vector<std::string>{
                "数据异常：结算单A0009的过磅单信息已被删除，但预付款内容仍存在！要删除它吗？"});
  EXPECT_EQ(Listed(rows), (std::vector<std::string>{"A0009 异常记录", "000003 交蔗(已结0010)",
                                                    "0010 结1张过磅单", " 本年累计"}));
}

// Two deduction rows of one orphaned slip, the one written by the program and the other by SQL
// or an import with another bar or case: on the data file they are one slip, asked about once,
// and the clerk's 否 keeps both listed; on the server they are two slips, each asked about.
// Distinct slips are asked about one by one on both engines.
TEST_P(TsLedgerTest, AKeptOrphanIsOneQuestionForEveryRowOfItsSlip) {
  struct Case {
    const char* first;
    const char* second;
    bool oneKey;  // on the data file
  };
  const Case cases[] = {{"B|1", "B｜1", true}, {"B|1", "b|1", true}, {"B|1", "C|1", false}};
  auto asked = [](const char* number) {
    return FormatStr("数据异常：结算单%s的过磅单信息已被删除，但预付款内容仍存在！要删除它吗？",
                     number);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    Run({"Delete From jsSheet Where DB='0'",
         Money(0, 0, "20160306", c.first, "10101002", "", {60, 0, 0, 0, 0}),
         Money(0, 0, "20160307", c.second, "10101002", "", {40, 0, 0, 0, 0})});
    SmResetMessages();
    for (int answer : {SM_IDNO, SM_IDNO, SM_IDNO})
      CSmMessageService::Instance().QueueAnswer(answer);
    const std::vector<CTsReportRow> rows = FillWatched(0, "10101002", &m_db);
    const bool oneSlip = GetParam() == 0 && c.oneKey;
    const std::vector<std::string> questions =
        oneSlip ? std::vector<std::string>{asked(c.first)}
                : std::vector<std::string>{asked(c.first), asked(c.second)};
    EXPECT_EQ(Shown(), questions);
    EXPECT_EQ(Listed(rows),
              (std::vector<std::string>{"000003 交蔗(未结)", std::string(c.first) + " 异常记录",
                                        std::string(c.second) + " 异常记录", " 本年累计"}));
    EXPECT_EQ(Rows("Select Count(*) From jsSheet Where DB='0'"), "2");
  }
}

// Another station settles 李四's open ticket between the ledger's reads of the tickets and of the
// money rows, on a slip whose number holds a "|" written by SQL or an import, with its deduction
// row. The deduction's slip holds a ticket of the household that the reading did not find there:
// the ledger is read again, unasked, and lists the settlement with its deduction, not the ticket
// as open beside a deduction called an anomaly.
TEST_P(TsLedgerTest, ASlipWithABarSettledBetweenTheReadsIsReadAgain) {
  SmResetMessages();
  bool settled = false;
  int reads = 0;
  std::vector<CTsReportRow> rows;
  FillLedger(0, "10101002", rows, &m_db, [&] {
    ++reads;
    if (std::exchange(settled, true)) return;
    EXPECT_TRUE(TsStoreElsewhere(
        &m_db, {"Update gbSheet Set JN0='B|1',JT0='20160305',OPR2='104' Where DH='000003'",
                Money(0, 0, "20160305", "B|1", "10101002", "", {0, 20, 0, 0, 0})}));
  });
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  EXPECT_EQ(Listed(rows),
            (std::vector<std::string>{"000003 交蔗(已结B|1)", "B|1 结1张过磅单", " 本年累计"}));
}

// While the question about deleting orphan 0009 stands, another station puts 李四's ticket on
// slip 0009. The clerk's 是 finds the deduction row as read but no longer an orphan: nothing is
// deleted, the clerk is told, and the ledger read again lists the slip with its deduction.
TEST_P(TsLedgerTest, AYesKeepsADeductionWhoseSlipGotATicketWhileAsked) {
  CSmDatabase* db = OpenAppConnection();
  ASSERT_NE(db, nullptr);
  Run({Money(0, 0, "20160306", "0009", "10101002", "", {60, 0, 0, 0, 0})});
  SmResetMessages();
  CSmMessageService::Instance().WhileNextShown([this](const std::string&) {
    EXPECT_TRUE(TsStoreElsewhere(
        &m_db, {"Update gbSheet Set JN0='0009',JT0='20160306',OPR2='104' Where DH='000003'"}));
  });
  for (int answer : {SM_IDYES, SM_IDOK}) CSmMessageService::Instance().QueueAnswer(answer);
  const std::vector<CTsReportRow> rows = FillWatched(0, "10101002", db);
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{
                "数据异常：结算单0009的过磅单信息已被删除，但预付款内容仍存在！要删除它吗？",
                "结算单0009已有变化（可能另一工作站已结算），没有删除；明细账已按现在的数据重新"
                "读出。"}));
  EXPECT_EQ(Rows("Select rtrim(DH) From jsSheet Where DB='0' And KNO='10101002'"), "0009");
  EXPECT_EQ(Rows("Select Count(*) From SmLog Where nTaskID=1606"), "0");
  EXPECT_EQ(Listed(rows),
            (std::vector<std::string>{"000003 交蔗(已结0009)", "0009 结1张过磅单", " 本年累计"}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].Values[8], 60);
}

// ---------------------------------------------------------------- the ledger window

namespace {

class TsLedgerOpenTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    CSmPrinterService::Instance().Reset();
    TsInstallReports();
    ASSERT_TRUE(m_app.Start(2016, "1661 1662 "));
    CSmDatabase* db = m_app.m_env.GetDatabase();
    for (const std::string& sql : kFixture) ASSERT_TRUE(db->ExecuteSQL(sql)) << sql;
  }
  void TearDown() override { m_app.Stop({257, 258, 268, 269, 270, 261, 262}); }

  CTsBookDoc* Open(int templateNumber, int picker, std::function<void(QWidget*)> answer) {
    CSmChildFrame* frame = m_app.OpenFromTemplate(templateNumber, 0, 1, picker, std::move(answer));
    CTsBookView* view = frame ? frame->findChild<CTsBookView*>() : nullptr;
    return view ? dynamic_cast<CTsBookDoc*>(view->GetFormDoc()) : nullptr;
  }
  // The farmer picker goes down the first row of every level to the first farmer.
  static void PickFirstFarmer(QWidget* dlg) {
    auto* picker = static_cast<CSmCodeListDlg*>(dlg);
    for (int step = 0; step < 4 && picker->isVisible(); ++step) picker->OnOK();
  }
  static std::vector<std::string> Column(const CTsBookDoc* doc, int code) {
    const int k = doc->FindShownColumn(code);
    std::vector<std::string> cells;
    for (const auto& row : doc->m_rows) cells.push_back(k >= 0 ? row[static_cast<size_t>(k)] : "?");
    return cells;
  }

  TsCaneTestApp m_app{"LedgerTest"};
};

std::vector<std::string> Blocks(const CSmFormDef& def) {
  std::vector<std::string> blocks;
  for (const CSmFormTopWord& w : def.m_topWords) {
    blocks.push_back(
        FormatStr("%d,%d-%d,%d %s", w.nCol1, w.nRow1, w.nCol2, w.nRow2, w.sWords.c_str()));
  }
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

}  // namespace

TEST_F(TsLedgerOpenTest, FarmerLedgerOpensFromThePickerWithTwoHeadingRowsAndPrints) {
  CTsBookDoc* doc = Open(261, 952, PickFirstFarmer);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->sHouseCode, "10101001");
  EXPECT_EQ(doc->sHouseName, "农户：东镇/一村/一组/张三");
  EXPECT_EQ(doc->m_formDef.sFna, "农户明细账");
  EXPECT_EQ(Column(doc, 1), (std::vector<std::string>{"10", "03", "03", "03", "03",
                                                      TsGetYearEndDate().substr(4, 2)}));
  EXPECT_EQ(Column(doc, 3),
            (std::vector<std::string>{"", "过000001", "付0005", "过000002", "结0001", ""}));
  EXPECT_EQ(Column(doc, 10), (std::vector<std::string>{"", "20.000", "", "14.000", "", "34.000"}));
  EXPECT_EQ(Column(doc, 26), (std::vector<std::string>{"-1200.00", "", "", "", "", "-1500.00"}));
  // Every heading cell is covered once: no question about restoring the default headings.
  EXPECT_EQ(CSmMessageService::Instance().Shown().size(), 0u)
      << CSmMessageService::Instance().LastText();
  const std::string gap4(4, ' '), gap10(10, ' '), gap14(14, ' ');
  EXPECT_EQ(Blocks(doc->m_formDef),
            (std::vector<std::string>{"1,1-1,2 月",
                                      "10,2-10,2 扣限载",
                                      "11,2-11,2 合计",
                                      "12,1-13,1 代" + gap4 + "扣" + gap4 + "款",
                                      "12,2-12,2 扣修路费",
                                      "13,2-13,2 扣贷款",
                                      "14,1-14,2 扣预付款",
                                      "15,1-15,2 实付款",
                                      "16,1-20,1 预" + gap10 + "付" + gap10 + "款",
                                      "16,2-16,2 预付款",
                                      "17,2-17,2 周转金",
                                      "18,2-18,2 蔗种款",
                                      "19,2-19,2 化肥款",
                                      "2,1-2,2 日",
                                      "20,2-20,2 合计",
                                      "21,1-21,2 未付款",
                                      "3,1-3,2 单号",
                                      "4,1-4,2 摘要",
                                      "5,1-11,1 应" + gap14 + "付" + gap14 + "款",
                                      "5,2-5,2 数量",
                                      "6,2-6,2 单价",
                                      "7,2-7,2 价款",
                                      "8,2-8,2 补助款",
                                      "9,2-9,2 扣义运"}));

  auto* view = doc->FindViewOfClass<CTsBookView>();
  ASSERT_NE(view, nullptr);
  const std::string pdf = SmQueueTestPdf("ledger");
  EXPECT_TRUE(view->OnCommand(SM_ID_FILE_PRINT_PREVIEW));
  std::string words;
  for (const SmPdfWord& word : SmPdfWords(pdf)) words += word.text + " ";
  // (the PDF text gives some characters as their radical forms)
  for (const char* text :
       {"明细账", "东镇/", "/张三", "年初余额", "本年累计", "蔗种款", "-1,500.00"})
    EXPECT_NE(words.find(text), std::string::npos) << text << ": " << words;
  doc->OnCloseDocument();
  QApplication::processEvents();

  // The picker starts at the last household; Cancel opens nothing.
  std::string parent;
  EXPECT_EQ(Open(261, 952,
                 [&parent](QWidget* dlg) {
                   parent = static_cast<CSmCodeListDlg*>(dlg)->CurrentCode();
                   static_cast<QDialog*>(dlg)->reject();
                 }),
            nullptr);
  EXPECT_EQ(parent, "10101");
}

TEST_F(TsLedgerOpenTest, DriverLedgerOpensFromTheDriverPickerAndRefreshes) {
  CTsBookDoc* doc = Open(262, 956, [](QWidget* dlg) {
    static_cast<CTsRecordDirDlg*>(dlg)->SelectCode("12");
    Press(dlg, SM_ID_OK);
  });
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->sHouseName, "驾驶员：乙车");
  EXPECT_EQ(doc->m_formDef.sFna, "运户明细账");
  EXPECT_EQ(Column(doc, 4),
            (std::vector<std::string>{"运蔗(已结0002)", "结1张过磅单", "运蔗(未结)", "本年累计"}));
  ASSERT_TRUE(m_app.m_env.GetDatabase()->ExecuteSQL(
      Money(1, 2, "20160302", "0003", "12", "", {0, 0, -90, 0, 0})));
  auto* view = doc->FindViewOfClass<CTsBookView>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->OnCommand(SM_ID_DOC_REREAD));
  EXPECT_EQ(Column(doc, 4), (std::vector<std::string>{"运蔗(已结0002)", "结1张过磅单", "预付款",
                                                      "运蔗(未结)", "本年累计"}));
  ASSERT_FALSE(Column(doc, 3).empty());
  EXPECT_EQ(Column(doc, 3).back(), "");
  // "刷新" comes before select-all in the grid's menu.
  QMenu menu;
  menu.addAction(QStringLiteral("全选"))->setData(SM_ID_EDIT_SELECT_ALL);
  view->AddContextMenuItems(menu);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->data().toInt(), SM_ID_DOC_REREAD);
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("刷新"));
}

// Another part of the system opens a household's ledger by its code, without the picker.
TEST_F(TsLedgerOpenTest, OneCodeOpensTheLedgerWithoutThePicker) {
  CTsBookDoc doc;
  doc.m_db = m_app.m_env.GetDatabase();
  doc.nFlag = 261;
  doc.m_kind.nNumber = 0;
  doc.InitDocument();
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{}, std::vector<std::string>{""},
        std::vector<std::string>{"10101001", "10101002"}})
    EXPECT_EQ(doc.ApplyParams(refused), 0);
  EXPECT_EQ(doc.ApplyParams({"10101002"}), 1);
  doc.LoadFormDef();
  doc.Refresh();
  EXPECT_EQ(doc.sHouseName, "农户：东镇/一村/一组/李四");
  ASSERT_EQ(doc.m_rows.size(), 1u);
  const int summary = doc.FindShownColumn(4);
  ASSERT_GE(summary, 0);
  EXPECT_EQ(doc.m_rows[0][static_cast<size_t>(summary)], "交蔗(未结)");
}
