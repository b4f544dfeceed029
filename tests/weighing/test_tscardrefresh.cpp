// F5 on the cards whose list menu shows "刷新\tF5" (the weighing card in its three kinds, the
// settlement card in its two): with the keys in the list or in a field of the form, the list
// reads again what another station stored meanwhile and keeps the row it had selected.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <string>
#include <vector>

#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "forms/SmCardView.h"
#include "platform/SmMessage.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/weighing/TsStationData.h"
#include "weighing/TsCardListView.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsjsDoc.h"

namespace {

constexpr int kTicketCard = 255;
constexpr int kSlipCard = 256;

class TsCardRefreshTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    TsInstallWeighingCard();
    TsInstallSettlementCard();
    ASSERT_TRUE(
        m_app.Start(2016, "1620 1621 1622 1623 1624 1631 1632 1633 1634 1641 1642 1643 1644 "));
    m_db = m_app.m_env.GetDatabase();
    Run({"Insert Into NHDir(KNO,NA) Values('10102001','张三')",
         "Insert Into DriverDir(KNO,NA,WG0,WG1) Values('003','李四','','')"});
    // 00001 tared and on slip 00001 of both kinds, 00002 weighed gross.
    for (const char* dh : {"00001", "00002"}) Weigh(dh);
    Run(
        {"Update gbSheet Set OPR1='103',JN0='00001',JT0='20160315',OPR2='101',JN1='00001',"
         "JT1='20160315',OPR3='101' Where DH='00001'"});
  }
  void TearDown() override { m_app.Stop({kTicketCard, kSlipCard}); }

  void Run(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  }
  void Weigh(const char* dh) {
    ASSERT_EQ(TsTicket("10102001").Numbered(dh).WeighedBy("102").Hauled("003", "").Insert(m_db), 1);
  }
  // Opens kind `kind` of the card on 20160315.
  CSmChildFrame* Open(int card, int kind) {
    return m_app.OpenFromTemplate(card, static_cast<size_t>(kind), 0, 960, [](QWidget* dlg) {
      Type(dlg, CTsSheetOpenDlg::kYear, "2016");
      Type(dlg, CTsSheetOpenDlg::kMonth, "03");
      Type(dlg, CTsSheetOpenDlg::kDay, "15");
      Press(dlg, SM_ID_OK);
    });
  }
  // Each row of the list: its number and, for slips, the payer.
  static std::vector<std::string> Rows(CTsCardListView* list, bool slips) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->List()->RowCount(); ++i) {
      const QTreeWidgetItem* item = list->List()->topLevelItem(i);
      std::string row = item->text(0).toStdString();
      if (slips && !item->text(3).isEmpty()) row += " " + item->text(3).toStdString();
      rows.push_back(row);
    }
    return rows;
  }

  TsCaneTestApp m_app{"CardRefreshTest"};
  CSmDatabase* m_db = nullptr;
};

}  // namespace

TEST_F(TsCardRefreshTest, F5RefreshesEveryListWhoseMenuNamesItFromEitherPane) {
  struct Card {
    const char* name;
    int card;
    int kind;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const Card cards[] = {
      {"称毛重", kTicketCard, 0, {"00001", "00002", "新单"}, {"00001", "00002", "00003", "新单"}},
      {"除皮", kTicketCard, 1, {"00001", "00002"}, {"00001", "00002", "00003"}},
      {"过磅单", kTicketCard, 2, {"00001", "00002", "新单"}, {"00001", "00002", "00003", "新单"}},
      {"蔗款结算", kSlipCard, 0, {"00001", "新单"}, {"00001 102", "00002", "新单"}},
      {"运费结算", kSlipCard, 1, {"00001", "新单"}, {"00001 102", "00002", "新单"}},
  };
  for (const Card& c : cards) {
    for (const bool inForm : {false, true}) {
      SCOPED_TRACE(FormatStr("%s, the keys in the %s", c.name, inForm ? "form" : "list"));
      const bool slips = c.card == kSlipCard;
      CSmChildFrame* frame = Open(c.card, c.kind);
      ASSERT_NE(frame, nullptr);
      auto* list = frame->findChild<CTsCardListView*>();
      auto* form = frame->findChild<CSmCardFrmView*>();
      ASSERT_NE(list, nullptr);
      ASSERT_NE(form, nullptr);
      // The list's menu names the key.
      const auto menu = list->List()->CreateContextMenu();
      QStringList texts;
      for (const QAction* action : menu->actions())
        texts << action->text() + "\t" + action->shortcut().toString();
      EXPECT_TRUE(texts.contains("刷新\tF5")) << texts.join("|").toStdString();
      list->SelectNumber("00001");
      ASSERT_EQ(Rows(list, slips), c.before);

      // The keys in the list, or a pane further (F6) in the form's field.
      QApplication::setActiveWindow(frame->window());
      list->List()->setFocus();
      QApplication::processEvents();
      ASSERT_TRUE(list->List()->hasFocus());
      if (inForm) QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
      QWidget* keys = QApplication::focusWidget();
      ASSERT_NE(keys, nullptr);
      ASSERT_TRUE((inForm ? static_cast<QWidget*>(form) : list)->isAncestorOf(keys))
          << keys->metaObject()->className();

      // Another station stores a ticket, or a slip and pays slip 00001.
      if (slips) {
        Run({FormatStr("Update gbSheet Set JN%d='00002',JT%d='20160315',OPR%d='101' Where "
                       "DH='00002'",
                       c.kind, c.kind, 2 + c.kind),
             FormatStr("Update gbSheet Set OPR%d='102' Where DH='00001'", 4 + c.kind)});
      } else {
        Weigh("00003");
      }
      EXPECT_EQ(Rows(list, slips), c.before) << "the list as it was read";
      QTest::keyClick(keys, Qt::Key_F5);
      EXPECT_EQ(Rows(list, slips), c.after);
      EXPECT_EQ(list->List()->FirstSelected(), 0);
      EXPECT_EQ(QApplication::focusWidget(), keys);
      EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());

      // As it was for the next case.
      m_app.m_docManager.CloseAllDocuments();
      QApplication::processEvents();
      Run({"Delete From gbSheet Where DH='00003'",
           "Update gbSheet Set JN0='',JT0='',OPR2='',JN1='',JT1='',OPR3='' Where DH='00002'",
           "Update gbSheet Set OPR4='',OPR5='' Where DH='00001'"});
    }
  }
}
