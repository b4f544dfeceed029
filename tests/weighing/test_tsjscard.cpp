// The settlement card: opened through its template after the open dialog, a slip made from a
// household's tared tickets with its default deductions, the checks of each step, the keyboard
// road, two cards on one household, and paying, deleting and printing through the card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/SmApp.h"
#include "cane/TsDataType.h"
#include "cane/TsDocTemplates.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "forms/SmDocTemplate.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmTestDataFile.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmTestPdf.h"
#include "tests/common/SmTestRows.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/weighing/TsElsewhere.h"
#include "ui/SmPrintHooks.h"
#include "ui/SmPrinterService.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsSlipLayout.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsFrmView.h"

namespace {

// Farmer 10102001 has tickets 00001 (20 t at 300) and 00002 (10 t at 310) tared, 00003 not
// tared, and owes 扣贷款 100 and 预付款 500; farmer 10102002 has ticket 00004 tared. Driver
// 003 carried 00001 and 00002 (freight 406 and 203).
struct DayTicket {
  const char* dh;
  const char* farmer;
  const char* driver;
  bool tared;
  double gross, tare, canePrice, freightPrice, cane, freight;
};
const DayTicket kDay[] = {
    {"00001", "10102001", "003", true, 30, 10, 300, 20, 6000, 406},
    {"00002", "10102001", "003", true, 20, 10, 310, 20, 3100, 203},
    {"00003", "10102001", "003", false, 30, 0, 0, 0, 0, 0},
    {"00004", "10102002", "", true, 30, 10, 300, 0, 6000, 0},
};

class TsjsCardTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    CSmPrinterService::Instance().Reset();
    TsInstallSettlementCard();
    ASSERT_TRUE(m_app.Start(2016, "1630 1631 1632 1633 1634 1640 1641 1642 1643 1644 ", Kind()));
    m_app.m_opLog.m_enabled = 1;
    m_db = m_app.m_env.GetDatabase();
    Run({"Insert Into NHDir(KNO,NA) Values('1','某镇')",
         "Insert Into NHDir(KNO,NA) Values('101','东乡')",
         "Insert Into NHDir(KNO,NA) Values('10102','西村')",
         "Insert Into NHDir(KNO,NA) Values('10102001','张三')",
         "Insert Into NHDir(KNO,NA) Values('10102002','王五')",
         "Insert Into DriverDir(KNO,NA,WG0,WG1) Values('003','李四','','')"});
    for (const DayTicket& d : kDay) {
      CTsgbRec t;
      t.T = "20160315";
      t.TH = "080000";
      t.DH = d.dh;
      t.OPR[0] = "102";
      t.OPR[1] = d.tared ? "103" : "";
      t.KNO[0] = d.farmer;
      t.KNO[1] = d.driver;
      t.MU[0] = d.gross;
      t.MU[1] = d.tare;
      t.PR[0] = d.canePrice;
      t.PR[1] = d.freightPrice;
      t.MY[0] = d.cane;
      t.MY[6] = d.freight;
      ASSERT_EQ(t.Insert(m_db), 1);
    }
    Owe("10102001", 0, 100);
    Owe("10102001", 1, 500);
  }
  void TearDown() override { m_app.Stop({256}); }
  // The data file, or a server year file.
  virtual int Kind() const { return 0; }
  void Run(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  }
  // An advance voucher of the farmer: the balance of slip item `item` grows by `amount`.
  void Owe(const std::string& farmer, int item, double amount) {
    static int number = 0;
    CTsjsRec row;
    row.DB = 2;
    row.T = "20160301";
    row.DH = FormatStr("%05d", ++number);
    row.KNO = farmer;
    row.OPR[0] = "101";
    row.MY[static_cast<size_t>(item)] = -amount;
    ASSERT_EQ(row.Insert(1, m_db), 1);
  }
  std::string Rows(const std::string& query) { return SmJoinedRows(m_db, query); }
  std::string Logged(int code = 1606) {
    return Rows(FormatStr("Select sNote From SmLog Where nTaskID=%d Order By sT", code));
  }

  // Opens a kind of the settlement card on 20160315.
  CTsjsFrmView* Open(int kind) {
    CSmChildFrame* frame =
        m_app.OpenFromTemplate(256, static_cast<size_t>(kind), 0, 960, [](QWidget* dlg) {
          Type(dlg, CTsSheetOpenDlg::kYear, "2016");
          Type(dlg, CTsSheetOpenDlg::kMonth, "03");
          Type(dlg, CTsSheetOpenDlg::kDay, "15");
          Press(dlg, SM_ID_OK);
        });
    return frame ? frame->findChild<CTsjsFrmView*>() : nullptr;
  }
  static CTsjsListView* List(CTsjsFrmView* form) {
    return form->Doc()->FindViewOfClass<CTsjsListView>();
  }
  static std::vector<std::string> Rows(CTsjsListView* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->List()->RowCount(); ++i)
      rows.push_back(list->List()->topLevelItem(i)->text(0).toStdString());
    return rows;
  }
  static std::vector<std::string> Picked(CTsjsFrmView* form) {
    std::vector<std::string> rows;
    for (int i = 0; i < form->Picker()->RowCount(); ++i) {
      QTreeWidgetItem* item = form->Picker()->topLevelItem(i);
      rows.push_back(item->text(0).toStdString() + (item->isSelected() ? "*" : ""));
    }
    return rows;
  }
  // The deduction field of slip item `item`.
  static constexpr int Item(int item) { return CTsjsFrmView::kItemBase + item; }
  static void Field(CTsjsFrmView* form, int id, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(form->Control(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromStdString(text));
  }
  static std::string Text(CTsjsFrmView* form, int id) {
    auto* edit = qobject_cast<QLineEdit*>(form->Control(id));
    return edit ? edit->text().toStdString() : "?";
  }
  static std::string Cell(CTsjsFrmView* form, int cell) {
    return form->Doc()->m_layout.m_items[static_cast<size_t>(cell)].sText;
  }
  static void Step(CTsjsFrmView* form, std::initializer_list<int> answers = {}) {
    SmResetMessages();
    for (int answer : answers) CSmMessageService::Instance().QueueAnswer(answer);
    form->OnCommand(SM_ID_OK);
  }
  static int Focused(CTsjsFrmView* form) {
    QWidget* focus = form->window()->focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
      bool ok = false;
      const int id = w->objectName().toInt(&ok);
      if (ok) return id;
    }
    return 0;
  }
  static void Enter(CTsjsFrmView* form) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(form->window()->focusWidget(), &press);
  }
  static void Keys(CTsjsFrmView* form, const std::string& text) {
    for (QChar c : QString::fromStdString(text)) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(form->window()->focusWidget(), &press);
    }
  }

  TsCaneTestApp m_app{"SettleCardTest"};
  CSmDatabase* m_db = nullptr;
};

}  // namespace

TEST_F(TsjsCardTest, CaneSlipFromHouseholdToPaidAndDeleted) {
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  CTsjsDoc* doc = form->Doc();
  EXPECT_EQ(doc->m_date, "20160315");
  EXPECT_EQ(Rows(List(form)), std::vector<std::string>{"新单"});
  ASSERT_TRUE(doc->IsNew());
  const int c = TsSlipGridColumns(0);
  ASSERT_EQ(doc->m_layout.m_items.size(), static_cast<size_t>(4 * c + 27));

  // A region is no household; the farmer is.
  Field(form, CTsjsFrmView::kHousehold, "10102");
  Step(form);
  EXPECT_EQ(doc->m_step, 0);
  Field(form, CTsjsFrmView::kHousehold, "10102001");
  Step(form);
  ASSERT_EQ(doc->m_step, 1);
  EXPECT_EQ(Picked(form), (std::vector<std::string>{"00001*", "00002*"}));

  // Default deductions: the whole open balance of each item; two prices give their average.
  Step(form);
  ASSERT_EQ(doc->m_step, 2);
  EXPECT_EQ(form->ItemIds(), (std::vector<int>{Item(0), Item(1), Item(2), Item(4)}));
  EXPECT_EQ(Text(form, Item(0)), "100.00");
  EXPECT_EQ(Text(form, Item(1)), "500.00");
  EXPECT_EQ(Text(form, Item(2)), "0.00");
  EXPECT_EQ(Cell(form, c + 7), "303.33");
  EXPECT_EQ(Cell(form, 4 * c + 9), "8500.00");
  EXPECT_EQ(Cell(form, 4 * c + 20) + Cell(form, 4 * c + 22) + Cell(form, 4 * c + 24), "20160315");
  // The preview follows the typing.
  auto* advance = qobject_cast<QLineEdit*>(form->Control(Item(1)));
  advance->setText("300");
  emit advance->textEdited("300");
  EXPECT_EQ(Cell(form, 4 * c + 9), "8700.00");

  Step(form);
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  EXPECT_EQ(Rows("Select JN0"
                 " From gbSheet Where OPR2='101' Order By DH"),
            "00001|00001");
  EXPECT_EQ(Rows("Select JT0 From gbSheet Where JN0='00001'"), "20160315|20160315");
  EXPECT_EQ(Rows("Select DH From jsSheet Where LB='0' And DB='0' And OPR0='101'"), "00001");
  EXPECT_EQ(Rows("Select OPR0 From jsSheet Where DB='0' And MY1>299.99 And MY1<300.01"), "101");
  EXPECT_EQ(Logged(), "新增：00001");
  EXPECT_EQ(Rows(List(form)), (std::vector<std::string>{"00001", "新单"}));
  EXPECT_TRUE(doc->IsNew());
  EXPECT_EQ(doc->m_step, 0);

  // Browsing the slip: its tickets, weight, price and stored deductions; the slip's weight and
  // its tickets' read as a ticket writes them.
  List(form)->SelectNumber("00001");
  EXPECT_TRUE(doc->IsBrowsing());
  ASSERT_EQ(Picked(form).size(), 2u);
  EXPECT_EQ(form->Picker()->topLevelItem(0)->text(2).toStdString(), "20.000");
  EXPECT_EQ(form->Picker()->topLevelItem(1)->text(2).toStdString(), "10.000");
  EXPECT_EQ(Cell(form, c + 6), "30.000");
  EXPECT_EQ(Cell(form, c + 7), "303.33");
  EXPECT_EQ(Cell(form, 4 * c + 9), "8700.00");
  EXPECT_EQ(qobject_cast<QPushButton*>(form->Control(SM_ID_OK))->text(), QString("浏览状态"));
  EXPECT_TRUE(form->Control(CTsjsFrmView::kPayButton)->isEnabled());

  // Paying marks the deduction row; a paid slip cannot be deleted; taking it back unmarks.
  CTsjsListView* list = List(form);
  list->OnCommand(44607);
  EXPECT_EQ(Rows("Select OPR4 From gbSheet Where JN0='00001'"), "101|101");
  EXPECT_EQ(Rows("Select OPR1 From jsSheet Where DB='0'"), "101");
  EXPECT_FALSE(list->IsCommandAvailable(SM_ID_LIST_DELETE));
  list->OnCommand(44607);  // nothing changes: nothing logged
  list->OnCommand(44608);
  EXPECT_EQ(Rows("Select OPR1 From jsSheet Where DB='0'"), "");
  EXPECT_EQ(Logged(), "新增：00001|付款：00001|取消付款：00001");

  ASSERT_TRUE(list->IsCommandAvailable(SM_ID_LIST_DELETE));
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);
  list->Delete();
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "真的要删除第00001号蔗款结算单吗？");
  EXPECT_EQ(Rows("Select count(*) From jsSheet Where DB='0'"), "1");
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  list->Delete();
  EXPECT_EQ(Rows("Select count(*) From gbSheet Where JN0<>''"), "0");
  EXPECT_EQ(Rows("Select count(*) From jsSheet Where DB='0'"), "0");
  EXPECT_EQ(Rows(list), std::vector<std::string>{"新单"});
}

TEST_F(TsjsCardTest, EachStepRefusesWhatCannotBeSettled) {
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  CTsjsDoc* doc = form->Doc();
  Field(form, CTsjsFrmView::kHousehold, "10102001");
  Step(form);
  form->Picker()->clearSelection();
  Step(form);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "未选择过磅单!");
  EXPECT_EQ(doc->m_step, 1);
  form->Picker()->selectAll();
  Step(form);
  ASSERT_EQ(doc->m_step, 2);

  struct Case {
    const char* loan;
    const char* advance;
    const char* message;
    int focus;
  };
  const Case cases[] = {
      {"100", "500.01", "“预付款”扣多了！", Item(1)},
      {"-5", "0", "数据不正确！", Item(0)},
      {"100.01", "0", "“扣贷款”扣多了！", Item(0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    Field(form, Item(0), k.loan);
    Field(form, Item(1), k.advance);
    Step(form);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), k.message);
    EXPECT_EQ(Focused(form), k.focus);
  }
  EXPECT_EQ(Rows("Select count(*) From gbSheet Where JN0<>''"), "0");

  // A balance larger than the slip: the default payment would be negative.
  Owe("10102001", 0, 20000);
  form->OnCommand(SM_ID_CANCEL);
  Field(form, CTsjsFrmView::kHousehold, "10102001");
  Step(form);
  Step(form);
  Step(form);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "实付款不能为负数！");
  EXPECT_EQ(Rows("Select count(*) From jsSheet Where DB='0'"), "0");
  EXPECT_EQ(Logged(), "");
}

// The card opens on the household code; Tab goes on to the picker button beside it and the
// step button (the ticket list waits for its step), Shift+Tab comes back.
TEST_F(TsjsCardTest, KeyboardAloneMakesASlip) {
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  form->window()->show();
  form->window()->activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(Focused(form), CTsjsFrmView::kHousehold);
  for (int id : {int{CTsjsFrmView::kPick}, int{SM_ID_OK}}) {
    QTest::keyClick(form->window()->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Focused(form), id);
  }
  for (int i = 0; i < 2; ++i)
    QTest::keyClick(form->window()->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(form), CTsjsFrmView::kHousehold);
  Keys(form, "10102001");
  Enter(form);
  EXPECT_EQ(Focused(form), SM_ID_OK);
  Enter(form);
  EXPECT_EQ(Focused(form), CTsjsFrmView::kPicker);
  Enter(form);
  EXPECT_EQ(Focused(form), SM_ID_OK);
  Enter(form);
  EXPECT_EQ(form->Doc()->m_step, 2);
  EXPECT_EQ(Focused(form), Item(0));
  for (int id : {Item(1), Item(2), Item(4)}) {
    Enter(form);
    EXPECT_EQ(Focused(form), id);
  }
  Enter(form);
  EXPECT_EQ(Focused(form), SM_ID_OK);
  Enter(form);
  EXPECT_EQ(Logged(), "新增：00001");
  EXPECT_TRUE(form->Doc()->IsNew());
  EXPECT_EQ(Focused(form), CTsjsFrmView::kHousehold);
}

TEST_F(TsjsCardTest, TwoCardsOnOneHouseholdMakeOneSlip) {
  CTsjsFrmView* first = Open(0);
  CTsjsFrmView* second = Open(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (CTsjsFrmView* form : {first, second}) {
    Field(form, CTsjsFrmView::kHousehold, "10102001");
    Step(form);
    Step(form);
    ASSERT_EQ(form->Doc()->m_step, 2);
  }
  Step(first);
  EXPECT_EQ(Logged(), "新增：00001");
  // The first slip took the balances: the second deducts nothing.
  Field(second, Item(0), "0");
  Field(second, Item(1), "0");
  Step(second);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "过磅单<00001>已结算或被删除！");
  // Back at the ticket choice of a new slip: nothing open is left.
  EXPECT_TRUE(second->Doc()->IsNew());
  EXPECT_EQ(second->Doc()->m_step, 1);
  EXPECT_TRUE(Picked(second).empty());
  EXPECT_EQ(Rows("Select distinct JN0 From gbSheet Where JN0<>''"), "00001");
  EXPECT_EQ(Rows("Select DH From jsSheet Where DB='0'"), "00001");
  EXPECT_EQ(Logged(), "新增：00001");
}

TEST_F(TsjsCardTest, FreightSlipForADriverAndItsPrints) {
  CTsjsFrmView* form = Open(1);
  ASSERT_NE(form, nullptr);
  Field(form, CTsjsFrmView::kHousehold, "003");
  Step(form);
  EXPECT_EQ(Picked(form), (std::vector<std::string>{"00001*", "00002*"}));
  Step(form);
  Step(form);
  EXPECT_EQ(Rows("Select JN1 From gbSheet Where OPR3='101'"), "00001|00001");
  EXPECT_EQ(Logged(1607), "新增：00001");

  // The first print asks nothing; a second needs the re-print right.
  List(form)->SelectNumber("00001");
  SmResetMessages();
  const std::string pdf = SmQueueTestPdf("freight_slip");
  ASSERT_TRUE(form->PrintSlip(false)) << CSmMessageService::Instance().LastText();
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  std::vector<std::string> words;
  for (const SmPdfWord& w : SmPdfWords(pdf)) words.push_back(w.text);
  for (const char* text : {"运费结算单", "李四", "609.00"})
    EXPECT_NE(std::find(words.begin(), words.end(), text), words.end()) << text;
  EXPECT_EQ(Rows("Select PRT1 From gbSheet Where JN1='00001'"), "1|1");
  EXPECT_EQ(List(form)->List()->topLevelItem(0)->text(5), QString("1"));
  EXPECT_FALSE(form->PrintSlip(false));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "不能重复打印结算单！");
  EXPECT_EQ(Logged(1607), "新增：00001|打印：00001");

  // Without a printer the print button offers the print dialog and its PDF output.
  m_app.m_env.SetRights(m_app.m_env.GetRights() + "1645 ");
  SmGetPrintHooks().hasDefaultPrinter = [] { return false; };
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  const std::string again = SmQueueTestPdf("freight_slip_noprinter");
  Press(form, CTsjsFrmView::kPrint);
  SmGetPrintHooks().hasDefaultPrinter = nullptr;
  EXPECT_EQ(CSmMessageService::Instance().PrintDialogs().back(), "打印");
  EXPECT_EQ(SmPdfPages(again), 1) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(Logged(1607), "新增：00001|打印：00001|打印：00001");
}

// A slip whose number holds a "|" written by SQL or an import, on its tickets and its deduction
// row: on the data file every statement of the card and its list asks for the number as the key
// matches it (the "｜" its literals store), so the slip is browsed with its tickets and
// deduction, paid and paid back, printed and deleted like any other.
TEST_F(TsjsCardTest, ASlipWhoseNumberHoldsABarWrittenBySqlIsWorkedLikeAnyOther) {
  CTsjsRec deduction;
  deduction.T = "20160315";
  deduction.DH = "X";
  deduction.KNO = "10102001";
  deduction.OPR[0] = "102";
  deduction.MY[0] = 100;
  ASSERT_EQ(deduction.Insert(1, m_db), 1);
  Run({"Update gbSheet Set JN0='B|1',JT0='20160315',OPR2='102' Where DH In ('00001','00002')",
       "Update jsSheet Set DH='B|1' Where DB='0'"});
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  CTsjsListView* list = List(form);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"B|1", "新单"}));

  list->SelectNumber("B|1");
  ASSERT_TRUE(form->Doc()->IsBrowsing());
  EXPECT_EQ(Picked(form), (std::vector<std::string>{"00001", "00002"}));
  EXPECT_EQ(Text(form, Item(0)), "100.00");

  SmResetMessages();
  list->OnCommand(44607);
  EXPECT_EQ(Rows("Select OPR4 From gbSheet Where JN0='B|1'"), "101|101");
  EXPECT_EQ(Rows("Select OPR1 From jsSheet Where DB='0'"), "101");
  list->OnCommand(44608);
  EXPECT_EQ(Rows("Select count(*) From gbSheet Where OPR4<>''"), "0");
  EXPECT_EQ(Rows("Select OPR1 From jsSheet Where DB='0'"), "");

  list->SelectNumber("B|1");
  const std::string pdf = SmQueueTestPdf("slip_with_a_bar");
  EXPECT_TRUE(form->PrintSlip(false)) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(SmPdfPages(pdf), 1);
  EXPECT_EQ(Rows("Select PRT0 From gbSheet Where JN0='B|1'"), "1|1");
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty())
      << CSmMessageService::Instance().LastText();
  EXPECT_FALSE(form->PrintSlip(false));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "不能重复打印结算单！");
  SmResetMessages();

  list->SelectNumber("B|1");
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  list->Delete();
  EXPECT_EQ(Rows("Select count(*) From gbSheet Where JN0<>''"), "0");
  EXPECT_EQ(Rows("Select count(*) From jsSheet Where DB='0'"), "0");
  EXPECT_EQ(Rows(list), std::vector<std::string>{"新单"});
  EXPECT_EQ(Logged(), "付款：B|1|取消付款：B|1|打印：B|1|删除：B|1");
}

class TsjsCardStationsTest : public TsjsCardTest, public testing::WithParamInterface<int> {
 protected:
  int Kind() const override { return GetParam(); }
  // Another station sets `set` on the tickets of slip 00001, through a connection of its own.
  void ChangeSlipElsewhere(const std::string& set) {
    CSmDatabase other(GetParam());
    ASSERT_TRUE(other.Open(m_db->GetFileName(), m_db->GetConnInfo()));
    ASSERT_TRUE(other.ExecuteSQL("Update gbSheet Set " + set + " Where JN0='00001'"));
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, TsjsCardStationsTest, testing::Values(0, 2));

// The list shows a slip unpaid that another station has just paid: paying it changes nothing,
// says so and shows the list as it is now.
TEST_P(TsjsCardStationsTest, ASlipPaidByAnotherStationIsSaidAndShown) {
  Run({"Update gbSheet Set JN0='00001',JT0='20160315',OPR2='101' Where DH In ('00001','00002')",
       "Update gbSheet Set JN0='00002',JT0='20160315',OPR2='101' Where DH='00004'"});
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  CTsjsListView* list = List(form);
  ASSERT_EQ(Rows(list), (std::vector<std::string>{"00001", "00002", "新单"}));
  ASSERT_NO_FATAL_FAILURE(ChangeSlipElsewhere("OPR4='102'"));
  EXPECT_TRUE(list->List()->topLevelItem(0)->text(3).isEmpty()) << "the list as it was read";
  SmResetMessages();
  list->SelectTexts({"00001", "00002"});
  list->OnCommand(44607);
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "下列结算单已不能付款（可能已被另一工作站处理），没有修改，请看刷新后的列表：\n00001");
  EXPECT_EQ(list->List()->topLevelItem(0)->text(3).toStdString(), "102");
  EXPECT_EQ(list->List()->topLevelItem(1)->text(3).toStdString(), "101");
  EXPECT_EQ(Rows("Select OPR4 From gbSheet Where JN0='00001'"), "102|102");
  EXPECT_EQ(Logged(), "付款：00002");
}

// Five tickets of one farmer hauled by one driver, two of them numbered with a "|" by SQL (an
// import): the cane and the freight card list all five, their sums (count, net weight, payable)
// are those of all five as the test adds them up, while the slip is made and once it is browsed,
// and the stored slip holds the five.
TEST_P(TsjsCardStationsTest, TheSumsTakeTicketsNumberedWithABar) {
  Run({"Insert Into NHDir(KNO,NA) Values('10102003','赵六')",
       "Insert Into DriverDir(KNO,NA,WG0,WG1) Values('005','周七','','')"});
  struct Five {
    const char* dh;  // as SQL numbers it
    double gross, tare, canePrice, freightPrice;
  };
  const Five five[] = {
      {"A|1", 22.1, 10, 510, 20},   {"00011", 20.5, 10, 500, 20}, {"A|2", 23.2, 10, 505, 21},
      {"00012", 21.7, 10, 520, 19}, {"B|1", 23.0, 10, 500, 20},
  };
  double weight = 0;
  double amounts[2] = {0, 0};
  for (size_t i = 0; i < std::size(five); ++i) {
    const Five& f = five[i];
    CTsgbRec t;
    t.T = "20160315";
    t.TH = "090000";
    t.DH = FormatStr("0009%d", static_cast<int>(i));
    t.OPR[0] = "102";
    t.OPR[1] = "103";
    t.KNO[0] = "10102003";
    t.KNO[1] = "005";
    t.MU[0] = f.gross;
    t.MU[1] = f.tare;
    t.PR[0] = f.canePrice;
    t.PR[1] = f.freightPrice;
    t.MY[0] = RoundTo((f.gross - f.tare) * f.canePrice, 2);
    t.MY[6] = RoundTo((f.gross - f.tare) * f.freightPrice, 2);
    ASSERT_EQ(t.Insert(m_db), 1);
    Run({FormatStr("Update gbSheet Set DH='%s' Where DH='%s'", f.dh, t.DH.c_str())});
    weight += f.gross - f.tare;
    amounts[0] += t.MY[0];
    amounts[1] += t.MY[6];
  }
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "cane" : "freight");
    CTsjsFrmView* form = Open(kind);
    ASSERT_NE(form, nullptr);
    const int columns = TsSlipGridColumns(kind);
    const auto sums = [&](const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(Cell(form, 1), "5份");
      EXPECT_EQ(Cell(form, columns + 6), FormatStr("%.3f", weight));
      EXPECT_EQ(Cell(form, 4 * columns + 9), FormatStr("%.2f", amounts[kind]));
    };
    Field(form, CTsjsFrmView::kHousehold, kind == 0 ? "10102003" : "005");
    Step(form);
    ASSERT_EQ(form->Doc()->m_step, 1);
    EXPECT_EQ(Picked(form).size(), 5u);
    Step(form);
    ASSERT_EQ(form->Doc()->m_step, 2);
    sums("made");
    Step(form);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
    EXPECT_EQ(Rows(FormatStr("Select Count(*) From gbSheet Where KNO%d='%s' And JN%d<>''", kind,
                             kind == 0 ? "10102003" : "005", kind)),
              "5");
    const std::string slip = Rows(FormatStr("Select Max(JN%d) From gbSheet Where KNO%d='%s'", kind,
                                            kind, kind == 0 ? "10102003" : "005"));
    List(form)->SelectNumber(slip);
    ASSERT_TRUE(form->Doc()->IsBrowsing());
    EXPECT_EQ(Picked(form).size(), 5u);
    sums("browsed");
  }
}

// On the data file a ticket number is the same whatever the case of its letters, as its key takes
// it: a ticket an import numbered "B|7", written again as "b|7" by another station's import while
// the clerk had it chosen, counts in the slip's sums and is settled on the slip.
TEST_F(TsjsCardTest, AChosenTicketNumberedWithABarIsFoundWhateverTheCaseOfItsLetters) {
  Run({"Update gbSheet Set DH='B|7' Where DH='00002'"});
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  Field(form, CTsjsFrmView::kHousehold, "10102001");
  Step(form);
  ASSERT_EQ(form->Doc()->m_step, 1);
  ASSERT_EQ(Picked(form), (std::vector<std::string>{"00001*", "B|7*"}));
  Run({"Update gbSheet Set DH='b|7' Where DH='B|7'"});
  Step(form);
  ASSERT_EQ(form->Doc()->m_step, 2) << CSmMessageService::Instance().LastText();
  const int columns = TsSlipGridColumns(0);
  EXPECT_EQ(Cell(form, 1), "2份");
  EXPECT_EQ(Cell(form, columns + 6), "30.000");
  EXPECT_EQ(Cell(form, 4 * columns + 9), "8500.00");  // 6000 and 3100, less the 600 owed
  Step(form);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
  EXPECT_EQ(Rows("Select DH From gbSheet Where JN0<>'' Order By DH"), "00001|b|7");
}

// A slip paid through a bank batch is reviewed (and its review or payment taken back) with its
// batch, in the bank report's batch list: the slip list changes nothing and says so and where;
// a slip another station reviewed first is still told as such.
TEST_P(TsjsCardStationsTest, ASlipOfABankBatchIsSentToTheBankReportsBatchList) {
  const auto bank = [](const char* what, const char* button) {
    return FormatStr(
        "下列结算单已由银行代付，不能在这里%s，没有修改；请打开“银行代付蔗款报表”，在“已付单据”"
        "中选其所在的一期后按“%s”：\n00001（第3期）",
        what, button);
  };
  struct Case {
    const char* name;
    const char* state;      // of slip 00001 as the list shows it
    const char* meanwhile;  // what another station does before the command
    int command;
    std::string message;
  };
  const Case cases[] = {
      {"review", "FK=3,OPR4='102',OPR6=''", "", SM_ID_REVIEW, bank("复核", "复核")},
      {"cancel review", "FK=3,OPR4='102',OPR6='101'", "", SM_ID_REVIEW_CANCEL,
       bank("取消复核", "删核")},
      {"cancel payment", "FK=3,OPR4='101',OPR6=''", "", SM_ID_SLIP_PAY_CANCEL,
       bank("取消付款", "删除")},
      {"paid by hand, reviewed meanwhile", "FK=0,OPR4='102',OPR6=''", "OPR6='103'", SM_ID_REVIEW,
       "下列结算单已不能复核（可能已被另一工作站处理），没有修改，请看刷新后的列表：\n00001"},
      {"paid in a batch meanwhile", "FK=0,OPR4='',OPR6=''", "FK=3,OPR4='102'", SM_ID_SLIP_PAY,
       "下列结算单已由银行代付，没有修改，请看刷新后的列表：\n00001（第3期）"},
  };
  Run({"Update gbSheet Set JN0='00001',JT0='20160315',OPR2='102' Where DH In ('00001','00002')"});
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  CTsjsListView* list = List(form);
  const std::string slip = "Select rtrim(OPR4)||'/'||rtrim(OPR6) From gbSheet Where JN0='00001'";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run({std::string("Update gbSheet Set ") + c.state + " Where JN0='00001'"});
    list->OnCommand(kTsRefresh);
    if (*c.meanwhile) {
      ASSERT_NO_FATAL_FAILURE(ChangeSlipElsewhere(c.meanwhile));
    }
    const std::string before = Rows(slip);
    SmResetMessages();
    list->SelectTexts({"00001"});
    list->OnCommand(c.command);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), c.message);
    EXPECT_LE(CSmMessageService::Instance().Shown().size(), 1u);
    EXPECT_EQ(Rows(slip), before);
  }
  EXPECT_EQ(Logged(), "");
}

// A command on a row that another station changed since the list read it (paid through a bank
// batch, paid or reviewed by hand, deleted), before the command or while its question stands,
// changes nothing, shows the slip as it is stored now and says what it found; a command on a row
// stored as shown that does not apply to it (复核 of an unpaid slip among others) stays quiet, as
// before.
TEST_P(TsjsCardStationsTest, ACommandOnAStaleRowShowsAndSaysWhatItFound) {
  const auto bank = [](const char* what, const char* button) {
    return FormatStr(
        "下列结算单已由银行代付，不能在这里%s，没有修改；请打开“银行代付蔗款报表”，在“已付单据”"
        "中选其所在的一期后按“%s”：\n00001（第1期）",
        what, button);
  };
  const auto taken = [](const char* what) {
    return FormatStr(
        "下列结算单已不能%s（可能已被另一工作站处理），没有修改，请看刷新后的列表：\n00001", what);
  };
  const std::string gone =
      "下列结算单已不存在（可能已被另一工作站删除），请看刷新后的列表：\n00001";
  const char* const unpaid = "FK=0,OPR4='',OPR6=''";
  const char* const deleted = "JN0='',JT0='',OPR2=''";
  struct Case {
    const char* name;
    const char* shown;      // slip 00001 as the list shows it
    const char* meanwhile;  // what another station stores before the command (or its question)
    int command;
    std::string message;      // empty: none
    const char* payer;        // the payer's column of 00001 after the command; null: no row
    bool whileAsked = false;  // the other station stores it while the question stands
  };
  const Case cases[] = {
      {"review, paid through bank batch 1", unpaid, "FK=1,OPR4='102'", SM_ID_REVIEW,
       bank("复核", "复核"), "102(银付1)"},
      {"cancel the payment, paid through bank batch 1", unpaid, "FK=1,OPR4='102'",
       SM_ID_SLIP_PAY_CANCEL, bank("取消付款", "删除"), "102(银付1)"},
      {"review, paid and reviewed by hand", unpaid, "OPR4='102',OPR6='103'", SM_ID_REVIEW,
       taken("复核"), "102"},
      {"cancel the review, reviewed", "FK=0,OPR4='102',OPR6=''", "OPR6='103'", SM_ID_REVIEW_CANCEL,
       taken("取消复核"), "102"},
      {"pay, deleted", unpaid, deleted, SM_ID_SLIP_PAY, gone, nullptr},
      {"review, deleted", unpaid, deleted, SM_ID_REVIEW, gone, nullptr},
      {"delete, paid", unpaid, "OPR4='102'", SM_ID_LIST_DELETE, taken("删除"), "102"},
      {"delete, deleted", unpaid, deleted, SM_ID_LIST_DELETE, gone, nullptr},
      {"delete, paid while asked", unpaid, "OPR4='102'", SM_ID_LIST_DELETE,
       "该单已付款，或已被删除！", "102", true},
      {"delete, deleted while asked", unpaid, deleted, SM_ID_LIST_DELETE, gone, nullptr, true},
      {"review of an unpaid slip, nothing changed", unpaid, "", SM_ID_REVIEW, "", ""},
  };
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  CTsjsListView* list = List(form);
  const std::string slip =
      "Select rtrim(JN0)||'/'||FK||'/'||rtrim(OPR4)||'/'||rtrim(OPR6) From gbSheet Where DH In "
      "('00001','00002') Order By DH";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run({std::string("Update gbSheet Set JN0='00001',JT0='20160315',OPR2='102',") + c.shown +
         " Where DH In ('00001','00002')"});
    list->OnCommand(kTsRefresh);
    list->SelectNumber("00001");
    std::string before;
    SmResetMessages();
    if (c.whileAsked) CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    TsActElsewhere(c.whileAsked, [&] {
      if (*c.meanwhile) ChangeSlipElsewhere(c.meanwhile);
      before = Rows(slip);
    });
    list->OnCommand(c.command);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), c.message);
    EXPECT_EQ(CSmMessageService::Instance().Shown().size(), c.message.empty() ? 0u
                                                            : c.whileAsked    ? 2u
                                                                              : 1u)
        << "no question before the message, but the one the other station acted during";
    EXPECT_EQ(Rows(slip), before);
    const std::vector<std::string> rows = Rows(list);
    const auto row = std::find(rows.begin(), rows.end(), "00001");
    if (!c.payer) {
      EXPECT_EQ(row, rows.end());
      continue;
    }
    ASSERT_NE(row, rows.end());
    const QTreeWidgetItem* item = list->List()->topLevelItem(static_cast<int>(row - rows.begin()));
    EXPECT_EQ(item->text(3).toStdString(), c.payer);
    EXPECT_TRUE(item->isSelected());
  }
  EXPECT_EQ(Logged(), "");
}

// Another station deletes slip 00001 of 张三 and settles 王五's ticket, whose slip takes the
// number again, before the command or while its question stands: every command from the row that
// still shows 张三's slip changes nothing, says so and shows the slip stored now; choosing the
// row does the same at once.
TEST_P(TsjsCardStationsTest, ACommandOnASlipWhoseNumberCameBackActsOnNothing) {
  struct Case {
    const char* name;
    const char* state;        // payment and review of both slips
    int command;              // 0: the row is only chosen
    bool whileAsked = false;  // the other station acts while the question stands
  };
  const Case cases[] = {
      {"delete", "OPR4='',OPR6=''", SM_ID_LIST_DELETE},
      {"delete, while asked", "OPR4='',OPR6=''", SM_ID_LIST_DELETE, true},
      {"pay", "OPR4='',OPR6=''", SM_ID_SLIP_PAY},
      {"cancel the payment", "OPR4='101',OPR6=''", SM_ID_SLIP_PAY_CANCEL},
      {"review", "OPR4='102',OPR6=''", SM_ID_REVIEW},
      {"cancel the review", "OPR4='102',OPR6='101'", SM_ID_REVIEW_CANCEL},
      {"choose the row", "OPR4='',OPR6=''", 0},
  };
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  CTsjsListView* list = List(form);
  const std::string tickets =
      "Select DH||'/'||rtrim(JN0)||'/'||rtrim(OPR2)||'/'||rtrim(OPR4)||'/'||rtrim(OPR6) From "
      "gbSheet Order By DH";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run({"Update gbSheet Set JN0='',JT0='',OPR2='',OPR4='',OPR6=''",
         std::string("Update gbSheet Set JN0='00001',JT0='20160315',OPR2='102',") + c.state +
             " Where DH In ('00001','00002')"});
    list->OnCommand(kTsRefresh);
    list->SelectNumber(c.command != 0 ? "00001" : kTsNewSlip);
    if (c.command != 0) {
      ASSERT_EQ(form->Doc()->m_sums.KNO[0], "10102001");
    }
    const std::vector<std::string> elsewhere = {
        "Update gbSheet Set JN0='',JT0='',OPR2='',OPR4='',OPR6='' Where JN0='00001'",
        std::string("Update gbSheet Set JN0='00001',JT0='20160315',OPR2='102',") + c.state +
            " Where DH='00004'"};
    std::string before;
    SmResetMessages();
    TsActElsewhere(c.whileAsked, [&] {
      EXPECT_TRUE(TsStoreElsewhere(m_db, elsewhere));
      before = Rows(tickets);
    });
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    if (c.command != 0) {
      list->OnCommand(c.command);
    } else {
      list->SelectNumber("00001");
    }
    EXPECT_EQ(CSmMessageService::Instance().LastText(),
              "下列单号已是另一张结算单（可能已被另一工作站删除后重新结算），没有修改，请看刷新后"
              "的列表：\n00001");
    EXPECT_EQ(CSmMessageService::Instance().Shown().size(), c.whileAsked ? 2u : 1u)
        << "no question before it, but the one the other station acted during";
    EXPECT_EQ(Rows(tickets), before);
    ASSERT_EQ(Rows(list), (std::vector<std::string>{"00001", "新单"}));
    EXPECT_EQ(list->List()->topLevelItem(0)->text(1).toStdString(), "王五");
    EXPECT_TRUE(list->List()->topLevelItem(0)->isSelected());
    EXPECT_EQ(form->Doc()->m_sums.KNO[0], "10102002");
    EXPECT_EQ(form->Doc()->m_tickets, 1);
  }
  EXPECT_EQ(Logged(), "");
}

// The slip shown on the card was deleted by another station: printing it prints nothing and
// says so, and the list shows the slips as they are.
TEST_F(TsjsCardTest, PrintingASlipDeletedMeanwhilePrintsNothingAndSaysSo) {
  Run({"Update gbSheet Set JN0='00001',JT0='20160315',OPR2='102' Where DH In ('00001','00002')"});
  CTsjsFrmView* form = Open(0);
  ASSERT_NE(form, nullptr);
  List(form)->SelectNumber("00001");
  Run({"Update gbSheet Set JN0='',JT0='',OPR2='' Where JN0='00001'"});
  SmResetMessages();
  const std::string pdf = SmQueueTestPdf("deleted_slip");
  EXPECT_FALSE(form->PrintSlip(false));
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "下列结算单已不存在（可能已被另一工作站删除），请看刷新后的列表：\n00001");
  EXPECT_EQ(CSmMessageService::Instance().Shown().size(), 1u);
  EXPECT_EQ(SmPdfPages(pdf), 0);
  EXPECT_EQ(Rows(List(form)), std::vector<std::string>{"新单"});
  EXPECT_EQ(Logged(), "");
}
