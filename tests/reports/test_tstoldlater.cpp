// A change whose commit's answer a dropped connection cut off, and which no connection could be
// opened again to look up (the relay keeps the server's side open and refuses connections for
// longer than the look-up waits): the clerk reads that it cannot be told. Once the connection is
// back, the clerk's next S, 是, 打印 or 完成 in the window that made it tells what became of it,
// and the window goes on from there: a change told saved is not made a second time, one told not
// saved is made once when the clerk does it again, and no box says otherwise. Each window is the
// real one: the weighing card, the advance voucher, the settlement card (a cane and a freight
// slip, a slip's print), the farmer card and the bank payment report with its text file wizard;
// and the template box's double-click that opens the bank payment report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cane/TsDataType.h"
#include "cane/TsFarmerCardDlg.h"
#include "core/SmDatabase.h"
#include "forms/SmDocTemplate.h"
#include "forms/SmFormDataType.h"
#include "forms/SmSaveAsText.h"
#include "forms/SmTemplateList.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc1.h"
#include "reports/TsReportDoc8.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmTestPdf.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/reports/TsBankReportQuery.h"
#include "tests/reports/TsReportDirs.h"
#include "tests/reports/TsSettlementFixture.h"
#include "ui/SmEdit.h"
#include "ui/SmPrinterService.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsWeighingDocs.h"
#include "weighing/TsYfDoc.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsgbFrmView.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsFrmView.h"

namespace {

// How long no connection comes back after the cut: longer than the look-up waits.
constexpr int kRefusedMs = 13000;

constexpr const char* kOverlap = "当前报表与第1期报表有重合部份，还要保存吧？";

// What the server holds once the change is saved, or once it is made again.
struct HeldRows {
  const char* query;
  const char* rows;
};

class TsToldLaterFixture;

// One window's change: what the window starts from, the clerk's act that saves it (`arm` cuts
// its commit: called once the act has come as far as that), what the clerk reads when its
// commit is cut and when it is told (saved or not saved), the change told not saved made again
// with what he reads then (none: the act told made it), what the server holds at the end, and
// what the window shows then.
struct ToldCase {
  const char* name;
  std::function<void(TsToldLaterFixture&)> prepare;
  std::function<void(TsToldLaterFixture&, const std::function<void()>& arm)> act;
  std::function<std::vector<std::string>(TsToldLaterFixture&)> cut;
  std::function<std::vector<std::string>(TsToldLaterFixture&, bool saved)> told;
  std::function<std::vector<std::string>(TsToldLaterFixture&)> madeAgain;
  std::vector<HeldRows> held;
  std::function<void(TsToldLaterFixture&)> shows;
};

// The case by its name in a test's output.
void PrintTo(const ToldCase& c, std::ostream* os) {
  *os << c.name;
}

// The application on a server year of its own, its connection through the relay, with the
// settled tickets and slips of the bank report, an earlier bank batch, and a tared ticket of 王六
// hauled by 丙车 on no slip yet.
class TsToldLaterFixture : public testing::Test {
 public:
  void SetUp() override {
    SmResetMessages();
    CSmPrinterService::Instance().Reset();
    TsInstallReports();
    TsInstallWeighingCard();
    TsInstallSettlementCard();
    TsInstallAdvanceDoc();
    ASSERT_TRUE(m_relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
    ASSERT_TRUE(m_app.Start(2016,
                            "1620 1621 1622 1623 1624 1630 1631 1632 1633 1634 1640 1641 1642 "
                            "1643 1644 1651 1652 1654 ",
                            2));
    m_app.m_opLog.m_enabled = 1;
    m_db = m_app.m_env.GetDatabase();
    m_app.m_env.SetOperatorNo("101");
    auto* cane = static_cast<CTsDataType*>(m_app.FindDataType(16));
    cane->SetWeighingService(std::make_unique<CTsWeighingDocs>());
    std::vector<std::string> rows = TsBankPayeeRows();
    // A ticket of 王六's hauled by 丙车, tared and on no slip yet; neither owes anything.
    rows.push_back("Insert Into NHDir(KNO,NA) Values('10101003','王六')");
    rows.push_back("Insert Into DriverDir(KNO,NA,WG0,WG1) Values('13','丙车','','')");
    rows.push_back(TsSettledTicketRow(
        {"000007", "10101003", "13", 30, 10, 6000, 0, 0, 0, 0, "", "", "", "", 406, 0, ""}));
    // An earlier bank batch the report overlaps.
    rows.push_back(
        "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,1,'2016020120160301','102')");
    for (const std::string& sql : rows) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
    m_name = m_db->GetFileName();
    // The application's connection goes through the relay.
    ASSERT_TRUE(m_db->Open(m_name, m_relay.Login())) << m_db->LastError();
    SmResetMessages();
  }
  void TearDown() override { m_app.Stop({255, 256, 260, 272}); }

  bool Saved() const { return m_saved; }

  // The next commit through the relay is cut as the case's outcome needs, and no connection
  // comes back until the look-up has given up: as the commit's answer comes (the server has
  // committed), or before the commit reaches the server, which keeps the session waiting in its
  // transaction (the network broke).
  void ArmTheCut() {
    ASSERT_TRUE(
        m_relay.Arm(Saved() ? CSmPgRelay::Cut::AfterCommit : CSmPgRelay::Cut::BeforeCommit));
    if (!Saved()) {
      ASSERT_TRUE(m_relay.KeepServerSide());
    }
    ASSERT_TRUE(m_relay.RefuseAfterTheCut(kRefusedMs));
    m_sinceTheCut.start();
  }
  // The clerk's next command, once connections pass the relay again.
  void WaitForTheConnection() {
    SmEndCommand();
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::max<qint64>(0, kRefusedMs + 500 - m_sinceTheCut.elapsed())));
    // Back by now whenever the change reached its cut on a busy machine.
    ASSERT_TRUE(m_relay.Accept());
    SmResetMessages();
  }
  // What the server holds, read past the relay.
  std::string Held(const std::string& query) const { return SmServerRows(m_name, query); }

  // ---- the windows

  CSmChildFrame* OpenOn20160315(int templateNumber, int kind) {
    return m_app.OpenFromTemplate(templateNumber, static_cast<size_t>(kind), 0, 960,
                                  [](QWidget* dlg) {
                                    Type(dlg, CTsSheetOpenDlg::kYear, "2016");
                                    Type(dlg, CTsSheetOpenDlg::kMonth, "03");
                                    Type(dlg, CTsSheetOpenDlg::kDay, "15");
                                    Press(dlg, SM_ID_OK);
                                  });
  }
  // The weighing card of the gross step, a ticket of 张三 typed into it.
  void TypeTicket() {
    CSmChildFrame* frame = OpenOn20160315(255, 0);
    m_ticketCard = frame ? frame->findChild<CTsgbFrmView*>() : nullptr;
    ASSERT_NE(m_ticketCard, nullptr);
    for (const auto& [id, text] :
         std::vector<std::pair<int, const char*>>{{CTsgbFrmView::kFarmer, "10101001"},
                                                  {CTsgbFrmView::kDriver, "12"},
                                                  {CTsgbFrmView::kPlace, "012"},
                                                  {CTsgbFrmView::kGross, "30.5"}}) {
      qobject_cast<QLineEdit*>(m_ticketCard->Control(id))->setText(QString::fromUtf8(text));
      m_ticketCard->Recalc();
    }
  }
  // The settlement card of slips of `kind`, 王六's ticket or 丙车's chosen, its deductions shown.
  void ChooseSlipTickets(int kind) {
    CSmChildFrame* frame = OpenOn20160315(256, kind);
    m_slipCard = frame ? frame->findChild<CTsjsFrmView*>() : nullptr;
    ASSERT_NE(m_slipCard, nullptr);
    qobject_cast<QLineEdit*>(m_slipCard->Control(CTsjsFrmView::kHousehold))
        ->setText(kind == 0 ? "10101003" : "13");
    Step();
    Step();
    ASSERT_EQ(m_slipCard->Doc()->m_step, 2) << CSmMessageService::Instance().LastText();
  }
  // The settlement card's OK: the step it stands at.
  void Step() { m_slipCard->OnCommand(SM_ID_OK); }
  // 打印 of the slip the settlement card shows, into a PDF file of its own.
  void PrintSlip() {
    m_printed = SmQueueTestPdf("told_later_slip_" + std::to_string(++m_prints));
    m_slipCard->PrintSlip(false);
  }
  // The slip made from the step the card stands at, as the clerk takes the steps.
  void MakeSlip() {
    for (int step = m_slipCard->Doc()->m_step; step <= 2; ++step) Step();
  }
  // A new advance voucher of the farmers, 500 for 张三.
  void TypeVoucher() {
    m_voucher = std::make_unique<CTsYfDoc>();
    CTsYfDoc& doc = *m_voucher;
    doc.m_module = 16;
    doc.nFlag = 260;
    doc.m_kind.sName = "预付款业务";
    doc.m_openMode = 0;
    doc.InitDocument();
    doc.m_party = 0;
    doc.m_voucherKind = 2;
    doc.m_date = "20160315";
    QObject timers;
    OnModalOf(&timers, 960, [](QWidget* dlg) { Press(dlg, SM_ID_OK); });
    ASSERT_TRUE(doc.LoadRows(0)) << CSmMessageService::Instance().LastText();
    doc.LoadFormDef();
    doc.AppendBlankRow();
    for (int row = 0; row < static_cast<int>(doc.m_rows.size()); ++row) {
      for (int g = 0; g < CTsYfDoc::kGroups; ++g) {
        const CTsYfDoc::GroupColumns group = doc.Group(g);
        if (!group.Usable() || doc.CodeOf(row, group) != "10101001") continue;
        doc.m_rows[row][group.amount] = "500";
        doc.SetModifiedFlag(true);
        return;
      }
    }
    FAIL() << "张三 is not on the voucher";
  }
  // A new bank payment report of March.
  void OpenBankReport() {
    CSmChildFrame* frame =
        m_app.OpenFromTemplate(272, 0, 1, 976, [](QWidget* dlg) { TsNewMarchBankReport(dlg, ""); });
    auto* view = frame ? frame->findChild<CTsReportView*>() : nullptr;
    m_bank = view ? dynamic_cast<CTsReportDoc8*>(view->ReportDoc()) : nullptr;
    ASSERT_NE(m_bank, nullptr);
  }
  // The text file wizard of the bank report, to a file of its own each time: the name, bank
  // columns and paid amount; `arm` runs as the question about the earlier batch stands. A
  // refused 完成 leaves the wizard with 取消.
  void ExportBank(const std::function<void()>& arm) {
    m_bankFiles.push_back(
        m_dir.filePath(QString("bank%1.txt").arg(m_bankFiles.size() + 1)).toStdString());
    const std::string path = m_bankFiles.back();
    TsExportBankColumns(m_bank, path, [&](const std::string& text) {
      if (text == kOverlap) arm();
    });
  }
  std::string BankFile(size_t n) const { return n < m_bankFiles.size() ? m_bankFiles[n] : ""; }

  bool m_saved = true;  // the change cut is saved: its commit's answer is lost
  CSmPgRelay m_relay;
  TsCaneTestApp m_app{"ToldLaterTest"};
  CSmDatabase* m_db = nullptr;
  std::string m_name;
  QElapsedTimer m_sinceTheCut;
  QTemporaryDir m_dir;
  CTsgbFrmView* m_ticketCard = nullptr;
  CTsjsFrmView* m_slipCard = nullptr;
  std::unique_ptr<CTsYfDoc> m_voucher;
  std::unique_ptr<CTsFarmerCardDlg> m_farmerCard;
  CTsReportDoc8* m_bank = nullptr;
  std::vector<std::string> m_bankFiles;
  std::string m_printed;  // the PDF the slip's last 打印 was to print into
  int m_prints = 0;
};

std::vector<std::string> Unknown(TsToldLaterFixture&) {
  return {kSmCommitUnknownText};
}
std::vector<std::string> ToldInTheConnectionsWords(TsToldLaterFixture&, bool saved) {
  return {saved ? kSmCommitSavedText : kSmCommitNotSavedText};
}

// A new slip of `kind` made on the settlement card: the card's OK at its last step.
ToldCase SlipCase(const char* name, int kind) {
  const char* slip = kind == 0 ? "00005" : "00002";
  return {name,
          [kind](TsToldLaterFixture& t) { t.ChooseSlipTickets(kind); },
          [](TsToldLaterFixture& t, const std::function<void()>& arm) {
            arm();
            t.Step();
          },
          Unknown,
          ToldInTheConnectionsWords,
          [](TsToldLaterFixture& t) -> std::vector<std::string> {
            t.MakeSlip();
            return {};
          },
          {{kind == 0 ? "Select rtrim(JN0) From gbSheet Where DH='000007'"
                      : "Select rtrim(JN1) From gbSheet Where DH='000007'",
            slip},
           {kind == 0 ? "Select Count(*) From SmLog Where nTaskID=1606"
                      : "Select Count(*) From SmLog Where nTaskID=1607",
            "1"}},
          // The list shows the slip; the card is on a new one.
          [slip](TsToldLaterFixture& t) {
            CTsjsDoc* doc = t.m_slipCard->Doc();
            EXPECT_TRUE(doc->IsNew());
            EXPECT_EQ(doc->m_step, 0);
            auto* list = doc->FindViewOfClass<CTsjsListView>();
            ASSERT_NE(list, nullptr);
            std::vector<std::string> rows;
            for (int row = 0; row < list->List()->RowCount(); ++row)
              rows.push_back(list->List()->topLevelItem(row)->text(0).toStdString());
            EXPECT_NE(std::find(rows.begin(), rows.end(), slip), rows.end());
          }};
}

// The ticket card's save, the fault armed just before it.
void SaveTicketArmed(TsToldLaterFixture& t, const std::function<void()>& arm) {
  arm();
  t.m_ticketCard->SaveTicket(true);
}

// The ticket card's save made again by the clerk; it says nothing of its own.
std::vector<std::string> SaveTicketAgain(TsToldLaterFixture& t) {
  t.m_ticketCard->SaveTicket(true);
  return {};
}

const ToldCase kCases[] = {
    {"ANewTicket",
     [](TsToldLaterFixture& t) { t.TypeTicket(); },
     SaveTicketArmed,
     Unknown,
     ToldInTheConnectionsWords,
     SaveTicketAgain,
     {{"Select Count(*) From gbSheet Where T='20160315'", "1"},
      {"Select Count(*) From SmLog Where nTaskID=1605 And sNote Like '新增：%'", "1"}},
     // The card is on the next new ticket, and the list shows the one stored.
     [](TsToldLaterFixture& t) {
       CTsgbDoc* doc = t.m_ticketCard->Doc();
       EXPECT_TRUE(doc->IsNew());
       EXPECT_EQ(doc->m_rec.MU[0], 0);
       auto* list = doc->FindViewOfClass<CTsgbListView>();
       ASSERT_NE(list, nullptr);
       EXPECT_EQ(list->List()->topLevelItem(0)->text(0).toStdString(),
                 t.Held("Select rtrim(DH) From gbSheet Where T='20160315'"));
     }},
    {"AChangedTicket",
     // A gross ticket of 张三 weighed earlier that day, its gross weight typed again.
     [](TsToldLaterFixture& t) {
       ASSERT_TRUE(t.m_db->ExecuteSQL(
           "Insert Into gbSheet(T,TH,DH,JN0,JN1,OPR0,OPR1,KNO0,KNO1,KNO2,MU0) "
           "Values('20160315','070000','00008','','','102','','10101001','12','012',30)"));
       CSmChildFrame* frame = t.OpenOn20160315(255, 0);
       t.m_ticketCard = frame ? frame->findChild<CTsgbFrmView*>() : nullptr;
       ASSERT_NE(t.m_ticketCard, nullptr);
       t.m_ticketCard->Doc()->FindViewOfClass<CTsgbListView>()->SelectNumber("00008");
       ASSERT_EQ(t.m_ticketCard->Doc()->m_selected.DH, "00008");
       qobject_cast<QLineEdit*>(t.m_ticketCard->Control(CTsgbFrmView::kGross))->setText("35.5");
       t.m_ticketCard->Recalc();
     },
     SaveTicketArmed,
     Unknown,
     ToldInTheConnectionsWords,
     SaveTicketAgain,
     {{"Select Count(*) From gbSheet Where DH='00008' And MU0>35.4 And MU0<35.6", "1"},
      {"Select Count(*) From SmLog Where nTaskID=1605 And sNote='修改毛重操作：00008'", "1"}},
     // The card holds the ticket as saved: the clerk's next S finds nothing to save and says
     // nothing (a card that had not learnt it would take the stored ticket for another
     // station's change).
     [](TsToldLaterFixture& t) {
       CTsgbDoc* doc = t.m_ticketCard->Doc();
       EXPECT_EQ(doc->m_selected.DH, "00008");
       EXPECT_EQ(doc->m_selected.MU[0], 35.5);
       SmResetMessages();
       EXPECT_FALSE(t.m_ticketCard->SaveTicket(true));
       EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
       EXPECT_EQ(t.Held("Select Count(*) From SmLog Where nTaskID=1605"), "1");
     }},
    {"AnAdvanceVoucher",
     [](TsToldLaterFixture& t) { t.TypeVoucher(); },
     // Closing the voucher asks whether to save it: 是.
     [](TsToldLaterFixture& t, const std::function<void()>& arm) {
       arm();
       CSmMessageService::Instance().QueueAnswer(SM_IDYES);
       t.m_voucher->SaveModified();
     },
     [](TsToldLaterFixture&) -> std::vector<std::string> {
       return {"当前文档已发生了变化，存盘吗？", kSmCommitUnknownText};
     },
     [](TsToldLaterFixture&, bool saved) -> std::vector<std::string> {
       if (!saved) return {"当前文档已发生了变化，存盘吗？", kSmCommitNotSavedText};
       return {"当前文档已发生了变化，存盘吗？",
               "与数据库服务器的连接恢复后查明：预付农户款单 00001号已保存：1户，合计500.00元。"};
     },
     [](TsToldLaterFixture& t) -> std::vector<std::string> {
       CSmMessageService::Instance().QueueAnswer(SM_IDYES);
       t.m_voucher->SaveModified();
       return {"当前文档已发生了变化，存盘吗？", "预付农户款单 00001号已保存：1户，合计500.00元。"};
     },
     {{"Select rtrim(DH)||'/'||rtrim(KNO) From jsSheet Where DB='2'", "00001/10101001"}},
     // Saved, and nothing more to save: closing asks nothing.
     [](TsToldLaterFixture& t) {
       EXPECT_EQ(t.m_voucher->m_header.DH, "00001");
       SmResetMessages();
       EXPECT_TRUE(t.m_voucher->SaveModified());
       EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
     }},
    SlipCase("ANewCaneSlip", 0),
    SlipCase("ANewFreightSlip", 1),
    {"AFarmerCard",
     [](TsToldLaterFixture& t) {
       t.m_farmerCard = std::make_unique<CTsFarmerCardDlg>(t.m_db, "10101", "10101001", false);
       t.m_farmerCard->show();
       Find<CSmEdit>(t.m_farmerCard.get(), CTsFarmerCardDlg::kName)->setText("张三丰");
     },
     [](TsToldLaterFixture& t, const std::function<void()>& arm) {
       arm();
       t.m_farmerCard->OnOK();
     },
     Unknown,
     ToldInTheConnectionsWords,
     [](TsToldLaterFixture& t) -> std::vector<std::string> {
       t.m_farmerCard->OnOK();
       return {};
     },
     {{"Select rtrim(NA) From NHDir Where KNO='10101001'", "张三丰"},
      {"Select Count(*) From SmLog Where sNote Like '修改：10101001%'", "1"}},
     // The card has closed as after its save.
     [](TsToldLaterFixture& t) {
       EXPECT_EQ(t.m_farmerCard->result(), QDialog::Accepted);
       EXPECT_EQ(t.m_farmerCard->Farmer().NA, "张三丰");
     }},
    {"APrintOfASlip",
     [](TsToldLaterFixture& t) {
       CSmChildFrame* frame = t.OpenOn20160315(256, 0);
       t.m_slipCard = frame ? frame->findChild<CTsjsFrmView*>() : nullptr;
       ASSERT_NE(t.m_slipCard, nullptr);
       t.m_slipCard->Doc()->FindViewOfClass<CTsjsListView>()->SelectNumber("000003");
       ASSERT_TRUE(t.m_slipCard->Doc()->IsBrowsing());
     },
     [](TsToldLaterFixture& t, const std::function<void()>& arm) {
       arm();
       t.PrintSlip();
     },
     Unknown,
     // Told saved, the count is the print's: the print goes out, uncounted and unasked.
     [](TsToldLaterFixture&, bool saved) -> std::vector<std::string> {
       return {saved
                   ? "与数据库服务器的连接恢复后查明：第000003号结算单的那次打印已经记入打印次数，"
                     "但结算单没有打印出来！"
                   : "与数据库服务器的连接恢复后查明：第000003号结算单的那次打印没有记入打印次"
                     "数，结算单也没有打印出来。"};
     },
     [](TsToldLaterFixture& t) -> std::vector<std::string> {
       t.PrintSlip();
       return {};
     },
     {{"Select PRT0 From gbSheet Where JN0='000003'", "1"},
      {"Select Count(*) From SmLog Where sNote='打印：000003'", "1"}},
     // The count and the print are one: the slip went out once.
     [](TsToldLaterFixture& t) { EXPECT_EQ(SmPdfPages(t.m_printed), 1); }},
    {"ABankBatch",
     [](TsToldLaterFixture& t) { t.OpenBankReport(); },
     [](TsToldLaterFixture& t, const std::function<void()>& arm) { t.ExportBank(arm); },
     // The file is kept, and not said saved: whether it is the batch's cannot be told.
     [](TsToldLaterFixture& t) -> std::vector<std::string> {
       return {kOverlap,
               "与数据库服务器的连接在记录第2期银行付款数据时断开，现在无法确定这一期是否已经记录"
               "！\n银行文件照常保存为“" +
                   t.BankFile(0) +
                   "”。\n连接恢复后，请打开银行代付蔗款报表，看已付单据中有没有第2期：有，这个"
                   "文件就是它的文件；没有，这个文件不能报给银行，请重新保存。"};
     },
     // Told as the wizard opens; its 完成 then writes the batch's file, or records the batch.
     [](TsToldLaterFixture& t, bool saved) -> std::vector<std::string> {
       if (saved)
         return {"与数据库服务器的连接恢复后查明：第2期银行付款数据已经记录，银行文件“" +
                     t.BankFile(0) + "”就是它的文件。",
                 "保存完毕！"};
       return {"与数据库服务器的连接恢复后查明：第2期银行付款数据没有记录，银行文件“" +
                   t.BankFile(0) + "”不能报给银行！\n请重新保存。",
               kOverlap, "保存完毕！"};
     },
     nullptr,
     {{"Select CsN From SysCsTab Where Cs=4160 Order By CsN", "1|2"},
      {"Select rtrim(DH) From gbSheet Where FK=2 Order By DH", "000001|000002|000004"},
      {"Select Count(*) From SmLog Where nTaskID=1606", "1"}},
     [](TsToldLaterFixture& t) { EXPECT_EQ(t.m_bank->bankQuery.nBatch, 2); }},
};

class TsToldLaterTest : public TsToldLaterFixture,
                        public testing::WithParamInterface<std::tuple<ToldCase, bool>> {
 protected:
  void SetUp() override {
    m_saved = std::get<1>(GetParam());
    TsToldLaterFixture::SetUp();
  }
  const ToldCase& Case() const { return std::get<0>(GetParam()); }
};

}  // namespace

TEST_P(TsToldLaterTest, TheWindowGoesOnFromWhatItIsTold) {
  const ToldCase& c = Case();
  ASSERT_NO_FATAL_FAILURE(c.prepare(*this));
  SmResetMessages();
  c.act(*this, [this] { ArmTheCut(); });
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_EQ(SmShownTexts(), c.cut(*this));
  WaitForTheConnection();

  c.act(*this, [] {});
  EXPECT_EQ(SmShownTexts(), c.told(*this, Saved()));
  if (!Saved() && c.madeAgain) {
    SmEndCommand();
    SmResetMessages();
    const std::vector<std::string> expected = c.madeAgain(*this);
    EXPECT_EQ(SmShownTexts(), expected) << "made again";
  }
  SmEndCommand();
  for (const HeldRows& h : c.held) EXPECT_EQ(Held(h.query), h.rows) << h.query;
  c.shows(*this);
}

INSTANTIATE_TEST_SUITE_P(Server, TsToldLaterTest,
                         testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<ToldCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Saved" : "_NotSaved");
                         });

namespace {

class TsToldReportOpenTest : public TsToldLaterFixture {
 protected:
  // The bank payment reports open.
  size_t BankReports() {
    for (const auto& t : m_app.m_docManager.Templates()) {
      auto* found = dynamic_cast<CSmDocTemplate*>(t.get());
      if (found && found->m_number == 272) return found->Documents().size();
    }
    return 0;
  }
};

}  // namespace

// A batch whose record cannot be told, the connection back: the clerk double-clicks
// 银行代付蔗款报表 in the template box, as the box that could not tell asked him to. What became of
// the batch is told before the report's query dialog shows, not in the middle of showing it, and
// after 确定 the report opens on the batches as told.
TEST_F(TsToldReportOpenTest, TheReportOpensAfterTheBatchIsTold) {
  // The template box's page, shown as it stands beside the report.
  auto* cane = dynamic_cast<CFormDataType*>(m_app.FindDataType(16));
  ASSERT_NE(cane, nullptr);
  ASSERT_TRUE(cane->CreateTemplateList(nullptr));
  CSmTemplateList* list = cane->TemplateList();
  list->show();
  QTreeWidgetItem* item = nullptr;
  for (int row = 0; row < list->RowCount() && !item; ++row)
    if (list->topLevelItem(row)->text(0) == "银行代付蔗款报表") item = list->topLevelItem(row);
  ASSERT_NE(item, nullptr);
  ASSERT_NO_FATAL_FAILURE(OpenBankReport());
  ExportBank([this] { ArmTheCut(); });
  EXPECT_TRUE(m_relay.HasCut());
  WaitForTheConnection();

  // Whether a dialog shows as the box is up.
  bool dialogUp = true;
  CSmMessageService::Instance().WhileNextShown([&](const std::string&) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    dialogUp = std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
      return qobject_cast<const QDialog*>(window) && window->isVisible();
    });
  });
  QObject timers;
  std::vector<std::string> toldBeforeTheDialog;
  OnModalOf(&timers, 976, [&](QWidget* dlg) {
    toldBeforeTheDialog = SmShownTexts();
    TsNewMarchBankReport(dlg, "");
  });
  const size_t open = BankReports();
  DoubleClick(list, item);
  QApplication::processEvents();
  const std::vector<std::string> told = {
      "与数据库服务器的连接恢复后查明：第2期银行付款数据已经记录，银行文件“" + BankFile(0) +
      "”就是它的文件。"};
  EXPECT_EQ(toldBeforeTheDialog, told);
  EXPECT_FALSE(dialogUp) << "told in the middle of showing the report's dialog";
  EXPECT_EQ(SmShownTexts(), told);
  EXPECT_EQ(BankReports(), open + 1);
}

namespace {

// The field of the settlement card that has the focus, by its id.
int FocusedOn(CTsjsFrmView* form) {
  for (QWidget* w = form->window()->focusWidget(); w; w = w->parentWidget()) {
    bool ok = false;
    const int id = w->objectName().toInt(&ok);
    if (ok) return id;
  }
  return 0;
}

// The clerk's Alt+S on the settlement card, which clicks its step button a moment later: done
// once `done` holds.
void PressS(CTsjsFrmView* form, const std::function<bool()>& done) {
  QWidget* focus = form->window()->focusWidget();
  QTest::keyClick(focus ? focus : form->window(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor(done, 60000)) << "Alt+S did nothing";
}

class TsSlipNotSavedTest : public TsToldLaterFixture, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Kinds, TsSlipNotSavedTest, testing::Values(0, 1));

}  // namespace

// A new slip whose commit the connection cut before it reached the server, a connection back at
// once: the clerk reads that it was not saved, and the card stays as he made it, its step button
// focused, so that his next S.结算 settles the slip.
TEST_P(TsSlipNotSavedTest, TheClerksNextSSettlesIt) {
  const int kind = GetParam();
  ASSERT_NO_FATAL_FAILURE(ChooseSlipTickets(kind));
  QWidget* window = m_slipCard->window();
  window->show();
  window->activateWindow();
  QApplication::processEvents();
  const std::string slip =
      FormatStr("Select Coalesce(rtrim(JN%d),'') From gbSheet Where DH='000007'", kind);
  SmResetMessages();
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::BeforeCommit));
  PressS(m_slipCard, [] { return !SmShownTexts().empty(); });
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNotSavedText});
  EXPECT_EQ(Held(slip), "");
  EXPECT_EQ(m_slipCard->Doc()->m_step, 2);
  EXPECT_EQ(FocusedOn(m_slipCard), SM_ID_OK);

  SmEndCommand();
  SmResetMessages();
  CTsjsDoc* doc = m_slipCard->Doc();
  PressS(m_slipCard, [doc] { return doc->m_step == 0 || !SmShownTexts().empty(); });
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
  EXPECT_EQ(Held(slip), kind == 0 ? "00005" : "00002");
  EXPECT_TRUE(m_slipCard->Doc()->IsNew());
  EXPECT_EQ(m_slipCard->Doc()->m_step, 0);
  EXPECT_EQ(FocusedOn(m_slipCard), CTsjsFrmView::kHousehold);
}

namespace {

class TsToldByItselfTest : public TsToldLaterFixture, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    m_saved = GetParam();
    TsToldLaterFixture::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Server, TsToldByItselfTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Saved" : "NotSaved");
                         });

}  // namespace

// A new cane slip whose commit the connection cut off, no connection coming back until long after
// the look-up has given up: the clerk reads that it cannot be told. Once connections pass again,
// what became of it is told without a key of his while the program waits for him, and the card
// shows it. His next key then does what he meant by it: told not saved, S.结算 settles the slip;
// told saved, the card is on a new slip and what he types goes into its household.
TEST_P(TsToldByItselfTest, TheOutcomeComesWithoutAKeyAndTheNextKeyDoesWhatItMeans) {
  ASSERT_NO_FATAL_FAILURE(ChooseSlipTickets(0));
  QWidget* window = m_slipCard->window();
  window->show();
  window->activateWindow();
  QApplication::processEvents();
  CTsjsDoc* doc = m_slipCard->Doc();
  const char* const slip = "Select Coalesce(rtrim(JN0),'') From gbSheet Where DH='000007'";
  SmResetMessages();
  ASSERT_TRUE(m_relay.Arm(Saved() ? CSmPgRelay::Cut::AfterCommit : CSmPgRelay::Cut::BeforeCommit));
  if (!Saved()) {
    ASSERT_TRUE(m_relay.KeepServerSide());
  }
  ASSERT_TRUE(m_relay.RefuseFromTheCut());
  PressS(m_slipCard, [] { return !SmShownTexts().empty(); });
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
  EXPECT_EQ(doc->m_step, 2);

  SmResetMessages();
  ASSERT_TRUE(m_relay.Accept());
  EXPECT_TRUE(SmWaitForTheClerkUntil([] { return !SmShownTexts().empty(); }, 60000))
      << "not told without a key once the connection can come back";
  EXPECT_EQ(SmShownTexts(),
            std::vector<std::string>{Saved() ? kSmCommitSavedText : kSmCommitNotSavedText});
  EXPECT_EQ(Held(slip), Saved() ? "00005" : "");
  // The card learns it as the program waits for the clerk.
  if (Saved()) {
    EXPECT_TRUE(SmWaitForTheClerkUntil([doc] { return doc->IsNew() && doc->m_step == 0; }, 10000));
  } else {
    SmEndCommand();
  }
  EXPECT_EQ(FocusedOn(m_slipCard),
            Saved() ? static_cast<int>(CTsjsFrmView::kHousehold) : static_cast<int>(SM_ID_OK));

  SmResetMessages();
  if (Saved()) {
    QTest::keyClicks(window->focusWidget(), "1");
    EXPECT_EQ(qobject_cast<QLineEdit*>(m_slipCard->Control(CTsjsFrmView::kHousehold))
                  ->text()
                  .toStdString(),
              "1");
  } else {
    PressS(m_slipCard, [doc] { return doc->m_step == 0 || !SmShownTexts().empty(); });
    EXPECT_EQ(Held(slip), "00005");
    EXPECT_TRUE(doc->IsNew());
  }
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
  EXPECT_EQ(Held("Select Count(*) From SmLog Where nTaskID=1606"), "1");
}

// The farmer card whose save could not be told, told saved at the clerk's next OK once the
// connection is back, after he typed into another field: the card does not close as after that
// save, what he typed stays, and his next OK saves it.
TEST_F(TsToldLaterFixture, AFarmerCardTypedIntoSinceStaysWithWhatWasTyped) {
  m_farmerCard = std::make_unique<CTsFarmerCardDlg>(m_db, "10101", "10101001", false);
  m_farmerCard->show();
  auto* name = Find<CSmEdit>(m_farmerCard.get(), CTsFarmerCardDlg::kName);
  auto* phone = Find<CSmEdit>(m_farmerCard.get(), 1014);
  ASSERT_NE(phone, nullptr);
  name->setText("张三丰");
  SmResetMessages();
  ArmTheCut();
  m_farmerCard->OnOK();
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitUnknownText});
  phone->setText("13800000000");
  WaitForTheConnection();

  const char* const held =
      "Select rtrim(NA)||'/'||Coalesce(rtrim(TEL),'') From NHDir Where KNO='10101001'";
  m_farmerCard->OnOK();
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitSavedText});
  EXPECT_NE(m_farmerCard->result(), QDialog::Accepted);
  EXPECT_TRUE(m_farmerCard->isVisible());
  EXPECT_EQ(name->text().toStdString(), "张三丰");
  EXPECT_EQ(phone->text().toStdString(), "13800000000");
  EXPECT_EQ(Held(held), "张三丰/");

  SmEndCommand();
  SmResetMessages();
  m_farmerCard->OnOK();
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
  EXPECT_EQ(m_farmerCard->result(), QDialog::Accepted);
  EXPECT_EQ(Held(held), "张三丰/13800000000");
  EXPECT_EQ(Held("Select Count(*) From SmLog Where sNote Like '修改：10101001%'"), "2");
}
