// The voucher list of the advance document: months of the accounting year, the kind, party and
// review-filter buttons, and delete, review and its cancel in place with their log lines, and what
// they say of a voucher another station changed meanwhile.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>

#include "cane/TsParams.h"
#include "platform/SmCommandIds.h"
#include "tests/cane/TsDirTest.h"
#include "tests/common/SmModalScript.h"
#include "weighing/TsYfOpenDlg.h"
#include "weighing/TsjsRec.h"

namespace {

// Six vouchers are stored in SetUp, and the helpers read the list back. Listed marks a row with
// "*" when its fourth column has text; in every expectation here, only the vouchers that have a
// reviewer are marked.
class TsYfOpenDlgTest : public TsDirTest {
 protected:
  void SetUp() override {
    TsDirTest::SetUp();
    // Reads the file's system table before the year-start parameter is overridden. The assert then
    // shows that all six voucher dates, 20151110 through 20160210, fall inside one accounting
    // year.
    m_app.m_env.ReadSysTab(false);    // the business year of the file
    m_type->m_strParams[48] = "010";  // the year begins on 1 October of the year before
    ASSERT_EQ(TsGetYearStartDate(), "20151001");
    // Operator 101 made 0001, 0003, 0005 and 0006 and reviewed 0003, which is what the
    // command-enabling cases rely on.
    m_app.m_env.SetOperatorNo("101");
    m_app.m_env.SetRights("1652 1654 ");
    // Advances of farmers: 0001 and 0002 open, 0003 reviewed by this operator, 0004 by another.
    Voucher(2, "0001", "20160205", "101", "");
    Voucher(2, "0002", "20160210", "102", "");
    Voucher(2, "0003", "20151110", "101", "101");
    Voucher(2, "0004", "20151120", "102", "104");
    // A nonzero party stores the code "003" instead of the farmer code, so 0005 appears only under
    // drivers.
    Voucher(2, "0005", "20160205", "101", "", 1);  // a driver's
    // Kind 5 is what the area button lists, and the only kind for which Voucher sets MU[0] rather
    // than MY[1].
    Voucher(5, "0006", "20160205", "101", "");
  }

  void Voucher(int kind, const char* dh, const char* t, const char* maker, const char* reviewer,
               int party = 0) {
    CTsjsRec rec;
    rec.LB = party;
    rec.DB = kind;
    rec.T = t;
    rec.DH = dh;
    rec.KNO = party ? "003" : "10101001";
    rec.OPR[0] = maker;
    rec.OPR[1] = reviewer;
    rec.MY[1] = kind == 5 ? 0 : -100;
    rec.MU[0] = kind == 5 ? 2.5 : 0;
    // An ASSERT inside this helper ends only the helper, and SetUp then goes on with the next
    // voucher.
    ASSERT_EQ(rec.Insert(1, m_db), 1);
  }

  static QAbstractButton* Button(CTsYfOpenDlg& dlg, int id) {
    return Find<QAbstractButton>(&dlg, id);
  }
  static std::string Listed(CTsYfOpenDlg& dlg) {
    std::string text;
    // Joins the first column of each row with spaces, for example "0001 0002 0003* 0004*".
    for (int row = 0; row < dlg.List()->RowCount(); ++row) {
      const QTreeWidgetItem* item = dlg.List()->topLevelItem(row);
      text += (text.empty() ? "" : " ") + item->text(0).toStdString();
      if (!item->text(3).isEmpty()) text += "*";
    }
    return text;
  }
  static std::string LastBox() { return CSmMessageService::Instance().LastText(); }
  static std::string Caption(CTsYfOpenDlg& dlg) { return dlg.windowTitle().toStdString(); }
  static void Select(CTsYfOpenDlg& dlg, std::vector<std::string> numbers) {
    // Clearing first makes the selection exactly the given numbers rather than adding to what was
    // selected.
    dlg.List()->clearSelection();
    dlg.List()->SelectTexts(numbers);
  }
  static std::string Selected(CTsYfOpenDlg& dlg) {
    std::vector<std::string> texts;
    dlg.List()->GetSelectedTexts(texts);
    std::string text;
    for (const std::string& t : texts) text += (text.empty() ? "" : " ") + t;
    return text;
  }
};

TEST_F(TsYfOpenDlgTest, MonthsButtonsAndCaptionsDecideTheList) {
  // Party 1 (drivers), kind 2 and month "02" together leave only 0005: 0006 is another kind, and
  // the rest belong to farmers.
  CTsYfOpenDlg dlg(1, 2, false, false, "02", {}, m_db);
  dlg.show();
  auto* months = Find<QComboBox>(&dlg, CTsYfOpenDlg::kMonthId);
  std::string entries;
  for (int i = 0; i < months->count(); ++i) entries += months->itemText(i).toStdString() + ",";
  // The first entry is empty and stands for the whole year.
  EXPECT_EQ(entries, ",11月,12月,01月,02月,03月,04月,05月,06月,07月,08月,09月,10月,");
  EXPECT_EQ(months->currentText().toStdString(), "02月");
  EXPECT_EQ(Caption(dlg), "打开预付运户款单");
  EXPECT_EQ(Listed(dlg), "0005");

  Button(dlg, CTsYfOpenDlg::kFarmersId)->click();  // farmers
  EXPECT_EQ(dlg.Party(), 0);
  EXPECT_EQ(Caption(dlg), "打开预付农户款单");
  EXPECT_EQ(Listed(dlg), "0001 0002");
  months->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, so the test emits it just as a user's choice would.
  emit months->activated(0);
  EXPECT_EQ(dlg.Month(), "");
  // The whole year adds the two November vouchers, which are both reviewed.
  EXPECT_EQ(Listed(dlg), "0001 0002 0003* 0004*");

  // The review filters exclude each other; another change clears "未核".
  auto* unreviewed = Find<QCheckBox>(&dlg, CTsYfOpenDlg::kUnreviewedId);
  auto* reviewed = Find<QCheckBox>(&dlg, CTsYfOpenDlg::kReviewedId);
  reviewed->click();
  EXPECT_EQ(Listed(dlg), "0003* 0004*");
  // Ticking one review filter unticks the other, so the list switches straight from reviewed to
  // unreviewed vouchers.
  unreviewed->click();
  EXPECT_FALSE(reviewed->isChecked());
  EXPECT_EQ(Listed(dlg), "0001 0002");
  reviewed->click();
  EXPECT_FALSE(unreviewed->isChecked());
  EXPECT_TRUE(dlg.ReviewedOnly());
  // These two clicks leave only the unreviewed filter ticked, for the receipt button to clear.
  reviewed->click();
  unreviewed->click();
  Button(dlg, CTsYfOpenDlg::kReceiptId)->click();
  EXPECT_FALSE(unreviewed->isChecked());
  EXPECT_EQ(Caption(dlg), "打开农户退预付款单");

  // Estimates belong to farmers.
  Button(dlg, CTsYfOpenDlg::kDriversId)->click();
  EXPECT_EQ(Caption(dlg), "打开运户退预付款单");
  // By this point no filter is ticked and the month is still the whole year, so only the one
  // kind-5 voucher, 0006, is listed.
  Button(dlg, CTsYfOpenDlg::kAreaId)->click();
  EXPECT_EQ(dlg.Party(), 0);
  EXPECT_TRUE(Button(dlg, CTsYfOpenDlg::kFarmersId)->isChecked());
  EXPECT_EQ(Caption(dlg), "打开甘蔗种植面积预估单");
  EXPECT_EQ(Listed(dlg), "0006");
}

TEST_F(TsYfOpenDlgTest, CommandsFollowRightsMakerAndReviewer) {
  // Party 0, kind 2 and the whole year, with 0001 as the starting numbers. Rights are changed
  // between cases without refilling the list, so enabling is read from the current rights.
  CTsYfOpenDlg dlg(0, 2, false, false, "", {"0001"}, m_db);
  dlg.show();
  CSmListCtrl* list = dlg.List();
  const struct {
    std::vector<std::string> rows;
    const char* rights;
    bool del, review, cancel;
  } cases[] = {
      {{"0001"}, "1652 1654 ", true, true, false},
      {{"0002"}, "1652 1654 ", false, true, false},  // made by another operator
      {{"0003"}, "1652 1654 ", false, false, true},
      {{"0004"}, "1652 1654 ", false, false, false},  // reviewed by another operator
      {{"0001", "0002"}, "1652 1654 ", false, false, false},
      {{"0001"}, "1654 ", false, true, false},
      {{"0003"}, "1652 ", false, false, false},
  };
  // Two rows disable all three commands, and only the maker may delete. With only "1654 ", 0001
  // can be reviewed but not deleted; with only "1652 ", 0003 cannot be cancelled. Opening is
  // enabled in every case.
  for (const auto& c : cases) {
    m_app.m_env.SetRights(c.rights);
    Select(dlg, c.rows);
    SCOPED_TRACE(c.rows[0] + " " + c.rights);
    EXPECT_EQ(list->IsCommandEnabled(SM_ID_LIST_DELETE), c.del);
    EXPECT_EQ(list->IsCommandEnabled(CTsYfOpenDlg::kReview), c.review);
    EXPECT_EQ(list->IsCommandEnabled(CTsYfOpenDlg::kCancelReview), c.cancel);
    EXPECT_TRUE(list->IsCommandEnabled(SM_ID_LIST_OPEN));
  }
  std::vector<std::string> ids;
  const std::unique_ptr<QMenu> menu = list->CreateContextMenu();
  // Each action's object name holds its command id in decimal.
  for (QAction* action : menu->actions()) ids.push_back(action->objectName().toStdString());
  const unsigned removed[] = {SM_ID_LIST_ADD, SM_ID_LIST_MODIFY, SM_ID_EDIT_CUT, SM_ID_EDIT_COPY,
                              SM_ID_EDIT_PASTE};
  for (unsigned id : removed)
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::to_string(id)), 0) << id;
  for (unsigned id : {CTsYfOpenDlg::kReview, CTsYfOpenDlg::kCancelReview})
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::to_string(id)), 1) << id;
}

TEST_F(TsYfOpenDlgTest, DeleteReviewAndCancelAreLoggedWhenTheyChangeTheVoucher) {
  CTsYfOpenDlg dlg(0, 2, false, false, "", {}, m_db);
  dlg.show();
  Select(dlg, {"0001"});
  // A No answer leaves the list unchanged; the Yes answer queued next deletes 0001.
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);
  dlg.OnDelete();
  EXPECT_EQ(Listed(dlg), "0001 0002 0003* 0004*");
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  dlg.OnDelete();
  EXPECT_EQ(LastBox(), "真的要删除吗？");
  EXPECT_EQ(Listed(dlg), "0002 0003* 0004*");
  EXPECT_EQ(Selected(dlg), "0002") << "the row that took its place";

  Select(dlg, {"0002"});
  dlg.OnReview(false);
  Select(dlg, {"0003"});
  dlg.OnReview(true);
  EXPECT_EQ(Listed(dlg), "0002* 0003 0004*");
  EXPECT_EQ(Selected(dlg), "0003");
  // Logged joins the log lines for 1608 with "|"; there is one line for each of the three changes,
  // in the order they were made.
  EXPECT_EQ(Logged(1608),
            "修改预付农户款单：0001|复核预付农户款单：0002|取消复核预付农户款单：0003");

  // Another station reviews 0003 after this list was filled.
  CSmDatabase other;
  ASSERT_TRUE(other.Open(m_db->GetFileName()));
  ASSERT_TRUE(other.ExecuteSQL("Update jsSheet Set OPR1='104' Where DH='0003'"));
  Select(dlg, {"0003"});
  // Clears the recorded message boxes so that LastBox and Shown report only this step.
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  dlg.OnDelete();
  // The delete is refused because 0003 now has a reviewer, and the log keeps its three lines.
  EXPECT_EQ(LastBox(), "该单已被复核，或已被删除！");
  dlg.OnReview(false);
  // The refused review refreshes the list, so 0003 shows its new reviewer and nothing stays
  // selected.
  EXPECT_EQ(Listed(dlg), "0002* 0003* 0004*");
  EXPECT_EQ(Selected(dlg), "");
  EXPECT_EQ(Logged(1608),
            "修改预付农户款单：0001|复核预付农户款单：0002|取消复核预付农户款单：0003");

  // A review taken back, and one made, by another station after the list was filled: the
  // command changes nothing and says so over the list as it is now.
  ASSERT_TRUE(other.ExecuteSQL("Update jsSheet Set OPR1='' Where DH='0002'"));
  Select(dlg, {"0002"});
  SmResetMessages();
  dlg.OnReview(true);
  EXPECT_EQ(LastBox(),
            "下列单据已不能取消复核（可能已被另一工作站处理），没有修改，请看刷新后的列表：\n0002");
  EXPECT_EQ(Listed(dlg), "0002 0003* 0004*");
  EXPECT_EQ(Selected(dlg), "0002");
  ASSERT_TRUE(other.ExecuteSQL("Update jsSheet Set OPR1='104' Where DH='0002'"));
  SmResetMessages();
  dlg.OnReview(false);
  EXPECT_EQ(LastBox(),
            "下列单据已不能复核（可能已被另一工作站处理），没有修改，请看刷新后的列表：\n0002");
  // The refused review shows a single message box, listing the affected numbers after the line
  // break.
  EXPECT_EQ(CSmMessageService::Instance().Shown().size(), 1u);
  EXPECT_EQ(Listed(dlg), "0002* 0003* 0004*");
  EXPECT_EQ(Logged(1608),
            "修改预付农户款单：0001|复核预付农户款单：0002|取消复核预付农户款单：0003");
}

TEST_F(TsYfOpenDlgTest, OpenNeedsAChosenVoucher) {
  CTsYfOpenDlg dlg(0, 2, false, false, "", {}, m_db);
  dlg.show();
  dlg.List()->clearSelection();
  // With nothing selected, a message is shown and the dialog stays open.
  dlg.OnOK();
  EXPECT_EQ(LastBox(), "未选择单据！");
  EXPECT_TRUE(dlg.isVisible());
  Select(dlg, {"0004", "0002"});
  dlg.List()->OnCommand(SM_ID_LIST_OPEN);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Numbers come in list order, 0002 before 0004, whatever the order they were selected in.
  EXPECT_EQ(dlg.Numbers(), (std::vector<std::string>{"0002", "0004"}));
}

}  // namespace
