// The place and driver directories and their cards: columns, the right to change, the card's
// checks and log lines, re-pricing after a freight-price change, merges, opening balances.
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <functional>

#include "cane/TsDriverDirDlg.h"
#include "cane/TsFarmerDirDlg.h"
#include "cane/TsPlaceDirDlg.h"
#include "platform/SmCommandIds.h"
#include "tests/cane/TsDirTest.h"
#include "ui/SmDlgPosStore.h"
#include "ui/SmEdit.h"

namespace {

// Fixture for the place and driver directory dialogs: sample farmers, three-character codes for
// drivers and places, two items, the rights 1603 and 1604, and three places 001 to 003 with
// regions 1, 2 and none and freight prices 50, 40 and 30. Tests lean on these numbers: the next
// suggested place code is 004, and a typed "7" is stored as 007.
class TsPlaceDirsTest : public TsDirTest {
 protected:
  void SetUp() override {
    TsDirTest::SetUp();
    AddSampleFarmers();
    m_type->m_intParams[5] = 3;  // driver code length
    m_type->m_intParams[6] = 3;  // place code length
    // The two items in strParams 25 and 27 give the driver card its two advance fields and the
    // totals box its two item lines; TsBuildItemTables must run after they are set so the tables
    // contain them.
    m_type->m_strParams[25] = "油费\t21";
    m_type->m_strParams[27] = "路费\t21";
    TsBuildItemTables();
    // 1603 enables changes in the place directory and 1604 in the driver directory, as
    // EachDirectoryNeedsItsOwnRightToChange shows.
    m_app.m_env.SetRights("1603 1604 ");
    AddPlace("001", "河边", "1", 50);
    AddPlace("002", "山脚", "2", 40);
    AddPlace("003", "坡地", "", 30);
  }
  // Every sample place gets jl 12 and cs1 0.5. The place list's named-parameter column shows cs1,
  // which is why that column reads "0.5".
  void AddPlace(const std::string& code, const std::string& name, const std::string& region,
                double price) {
    Run(
        {FormatStr("Insert Into AdrDir(KNO,NA,QY,NT,jl,ypr,cs0,cs1,cs2,cs3) "
                   "Values('%s','%s','%s','',12,%g,0,0.5,0,0)",
                   code.c_str(), name.c_str(), region.c_str(), price)});
  }
  // The place goes into KNO2 and the driver into KNO1; note the argument order is place before
  // driver. Such a ticket makes its place and driver count as referenced when deleting or merging.
  void AddTicket(const std::string& number, const std::string& place, const std::string& driver,
                 double freight) {
    Run({FormatStr(
        "Insert Into gbSheet(DH,KNO1,KNO2,OPR1,JN1,PR1) Values('%s','%s','%s','101','',%g)",
        number.c_str(), driver.c_str(), place.c_str(), freight)});
  }
  // Set and Get dereference the edit found by id, so the id must exist on the dialog; Find returns
  // nullptr for a field the dialog lacks.
  static void Set(QWidget* dlg, int id, const std::string& text) {
    Find<CSmEdit>(dlg, id)->setText(QString::fromStdString(text));
  }
  static std::string Get(QWidget* dlg, int id) {
    return Find<CSmEdit>(dlg, id)->text().toStdString();
  }
  void AddDriver(const std::string& code, const std::string& name) {
    Run({"Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) Values('" + code + "','" + name +
         "','','','','','','')"});
  }
  // The text of the latest box shown through the message service; refusals are checked by
  // comparing this text.
  static std::string LastBox() { return CSmMessageService::Instance().LastText(); }
  // The menu is built afresh from the list and freed by the unique_ptr. Action object names hold
  // command ids as decimal text, which Has compares against std::to_string(id).
  static std::vector<std::string> MenuIds(CSmListCtrl* list) {
    std::vector<std::string> ids;
    const std::unique_ptr<QMenu> menu = list->CreateContextMenu();
    for (QAction* action : menu->actions()) ids.push_back(action->objectName().toStdString());
    return ids;
  }
  static bool Has(const std::vector<std::string>& ids, int id) {
    return std::find(ids.begin(), ids.end(), std::to_string(id)) != ids.end();
  }
};

TEST_F(TsPlaceDirsTest, PlaceListColumnsFollowTheNamedParameters) {
  {
    // false opens the directory for managing rather than picking, with 002 selected on show.
    CTsPlaceDirDlg dlg(false, m_db, "002");
    dlg.show();
    ASSERT_EQ(dlg.List()->columnCount(), 7);
    EXPECT_EQ(dlg.List()->headerItem()->text(6).toStdString(), "运距");
    EXPECT_EQ(dlg.SelectedCode(), "002");
    const QTreeWidgetItem* row = dlg.List()->topLevelItem(0);
    // Row 0 is 001. Its region column joins the region code and the region's name.
    EXPECT_EQ(row->text(2).toStdString(), "1 东区");
    // The freight price is shown with two decimals, so 50 becomes "50.00".
    EXPECT_EQ(row->text(4).toStdString(), "50.00");
    EXPECT_EQ(row->text(6).toStdString(), "0.5");
    // The list offers batch parameters but none of the edit clipboard or select-all commands.
    const auto ids = MenuIds(dlg.List());
    EXPECT_TRUE(Has(ids, SM_ID_BATCH_PARAMS));
    for (int id : {SM_ID_EDIT_CUT, SM_ID_EDIT_COPY, SM_ID_EDIT_PASTE, SM_ID_EDIT_SELECT_ALL})
      EXPECT_FALSE(Has(ids, id)) << id;
  }
  // Clearing the named parameter in strParams 45 and rebuilding the tables removes three things:
  // its list column (7 columns become 6), the batch-parameter menu entry and the card's first
  // parameter field.
  m_type->m_strParams[45].clear();
  TsBuildItemTables();
  CTsPlaceDirDlg dlg(false, m_db, "");
  dlg.show();
  EXPECT_EQ(dlg.List()->columnCount(), 6);
  EXPECT_FALSE(Has(MenuIds(dlg.List()), SM_ID_BATCH_PARAMS));
  CTsPlaceCardDlg card(1, "", m_db);
  card.show();
  EXPECT_EQ(Find<CSmEdit>(&card, CTsPlaceCardDlg::kFirstParam), nullptr);
}

TEST_F(TsPlaceDirsTest, PlaceCardChecksItsFieldsAndLogs) {
  struct Case {
    const char* code;
    const char* name;
    const char* region;
    const char* refusal;
  };
  const Case cases[] = {
      {"0", "田头", "", "代码不合适，请重输！"},
      {"7", "", "", "名称不能为空，请重输！"},
      {"7", "田头", "9", "所在区域不存在，请重输！"},
      {"7", "田头", "101", nullptr},
  };
  // Each case opens a fresh add card in mode 1. Refused cards store nothing, so every card
  // suggests 004.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SmResetMessages();
    CTsPlaceCardDlg card(1, "", m_db);
    card.show();
    EXPECT_EQ(Get(&card, CTsPlaceCardDlg::kCode), "004");
    Set(&card, CTsPlaceCardDlg::kCode, c.code);
    Set(&card, CTsPlaceCardDlg::kName, c.name);
    Set(&card, CTsPlaceCardDlg::kRegion, c.region);
    // OnOK either accepts and stores, or shows one refusal box and leaves the card open.
    card.OnOK();
    EXPECT_EQ(card.result() == QDialog::Accepted, c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(LastBox(), c.refusal);
    }
  }
  // Only the last case stored a place. "7" was padded to 007 and kept region 101.
  EXPECT_EQ(Rows("Select QY From AdrDir Where KNO='007'"), "101");
  // A code longer than the code length cannot be typed.
  CTsPlaceCardDlg longer(1, "", m_db);
  longer.show();
  Set(&longer, CTsPlaceCardDlg::kCode, "1234");
  EXPECT_EQ(Get(&longer, CTsPlaceCardDlg::kCode), "123");
  // The add is logged under 1602 with code and name; the unsaved longer card logs nothing.
  EXPECT_EQ(Logged(1602), "新增：007 - 田头");

  // Mode 0 edits 007. The region label shows the name path belonging to region 101.
  CTsPlaceCardDlg card(0, "007", m_db);
  card.show();
  EXPECT_EQ(Find<QLabel>(&card, CTsPlaceCardDlg::kRegionName)->text().toStdString(), "东区/一村");
  Set(&card, CTsPlaceCardDlg::kName, "田尾");
  card.OnOK();
  // A change appends its own line after the add, separated by "|", with the old code and name left
  // of the arrow and the new ones right of it.
  EXPECT_EQ(Logged(1602), "新增：007 - 田头|修改：007(田头) --> 007(田尾)");
}

TEST_F(TsPlaceDirsTest, AddingStartsFromTheSelectedPlaceAndComesBack) {
  CTsPlaceDirDlg dlg(false, m_db, "001");
  dlg.show();
  // The script answers the place card (id 955) each time it opens. The first card is saved; the
  // card that reopens after it is cancelled, which ends the add.
  CModalScript script;
  std::vector<std::string> shown;
  script.Then(955, [&](QWidget* card) {
    for (int id : {CTsPlaceCardDlg::kCode, CTsPlaceCardDlg::kName, CTsPlaceCardDlg::kRegion,
                   CTsPlaceCardDlg::kPrice})
      shown.push_back(Get(card, id));
    Press(card, SM_ID_OK);
  });
  script.Then(955, Cancel);
  dlg.List()->OnCommand(SM_ID_LIST_ADD);
  EXPECT_TRUE(script.Done());
  // The new card copies name and region from the selected 001 and suggests the next code, but
  // leaves the price empty.
  EXPECT_EQ(shown, (std::vector<std::string>{"004", "河边", "1", ""}));
  // After the add the list selects the place just stored.
  EXPECT_EQ(dlg.SelectedCode(), "004");
}

// The card opened again for the next code shows the last place's name. Reached by Tab or Enter
// (typed even before the window system made the card active), by its letter, or with Ctrl+A
// where a click left the cursor, the name is selected and what the clerk types replaces it.
TEST_F(TsPlaceDirsTest, TheNextPlacesNameIsReplacedByWhatTheClerkTypes) {
  // Keys go to the focused widget, or to the card itself while nothing has focus yet.
  const auto key = [](QWidget* card, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(card->focusWidget() ? card->focusWidget() : card, key, modifiers);
  };
  struct Case {
    const char* how;
    bool beforeActive;
    std::function<void(QWidget*)> reach;
    const char* typed;
  };
  const Case cases[] = {
      {"Tab", true, [&](QWidget* card) { key(card, Qt::Key_Tab); }, "东岭"},
      {"Enter", true, [&](QWidget* card) { key(card, Qt::Key_Return); }, "西岭"},
      {"its letter", false, [&](QWidget* card) { key(card, Qt::Key_M, Qt::AltModifier); }, "南岭"},
      {"Ctrl+A after a click", false,
       [&](QWidget* card) {
         Find<CSmEdit>(card, CTsPlaceCardDlg::kName)->setFocus(Qt::MouseFocusReason);
         key(card, Qt::Key_A, Qt::ControlModifier);
       },
       "北岭"},
  };
  CTsPlaceDirDlg dlg(false, m_db, "001");
  dlg.show();
  CModalScript script;
  std::vector<std::string> names;
  // One script step per case. Each save reopens the card with the next code and the name just
  // saved. So the first card starts from 河边 and each later card starts from the name typed before
  // it.
  for (const Case& c : cases) {
    script.Then(955, [&](QWidget* card) {
      SCOPED_TRACE(c.how);
      auto* name = Find<CSmEdit>(card, CTsPlaceCardDlg::kName);
      // Each card opens with the cursor in the code field.
      EXPECT_EQ(card->focusWidget(), Find<CSmEdit>(card, CTsPlaceCardDlg::kCode));
      // Tab and Enter are pressed before the window is active; the letter and Ctrl+A cases run
      // only after activation.
      if (c.beforeActive) c.reach(card);
      EXPECT_TRUE(QTest::qWaitForWindowActive(card));
      if (!c.beforeActive) c.reach(card);
      EXPECT_EQ(QApplication::focusWidget(), name);
      EXPECT_FALSE(name->text().isEmpty());
      // The whole name is selected, so the next typed text replaces it instead of being inserted.
      EXPECT_EQ(name->selectedText(), name->text());
      // A key press with key code 0 that carries only text, so the selection is replaced by the
      // whole string at once.
      QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(c.typed));
      QApplication::sendEvent(name, &typed);
      // Codes climb from 004 to 007 as each card is saved.
      names.push_back(Get(card, CTsPlaceCardDlg::kCode) + " " + Get(card, CTsPlaceCardDlg::kName));
      Press(card, SM_ID_OK);
    });
  }
  // The fifth card is cancelled, which ends the chain of add cards.
  script.Then(955, Cancel);
  dlg.List()->OnCommand(SM_ID_LIST_ADD);
  EXPECT_TRUE(script.Done());
  const std::vector<std::string> typed = {"004 东岭", "005 西岭", "006 南岭", "007 北岭"};
  EXPECT_EQ(names, typed);
  EXPECT_EQ(Rows("Select KNO||' '||NA From AdrDir Where KNO>'003' Order By KNO"),
            "004 东岭|005 西岭|006 南岭|007 北岭");
}

// The card offers the place's open tickets the change once the new price is saved; the question
// and the re-pricing are the weighing tickets' (tests/weighing/test_tsrepricing.cpp).
TEST_F(TsPlaceDirsTest, FreightPriceChangeOffersToRepriceOpenTickets) {
  // Ticket 00001 is on place 001 with freight 50, and the place's own price is set to match at 50.
  AddTicket("00001", "001", "", 50);
  Run({"Update AdrDir Set ypr=50 Where KNO='001'"});
  // Cleared so that only this card's offer is counted.
  m_weighing->offers.clear();
  CTsPlaceCardDlg card(0, "001", m_db);
  card.show();
  Set(&card, CTsPlaceCardDlg::kPrice, "55");
  card.OnOK();
  EXPECT_EQ(card.result(), QDialog::Accepted);
  // Saving 55 over 50 makes exactly one offer: kind 1, the place code and both prices. The new
  // price is stored whatever becomes of the offer.
  ASSERT_EQ(m_weighing->offers.size(), 1u);
  EXPECT_EQ(m_weighing->offers[0].kind, 1);
  EXPECT_EQ(m_weighing->offers[0].code, "001");
  EXPECT_DOUBLE_EQ(m_weighing->offers[0].oldPrice, 50);
  EXPECT_DOUBLE_EQ(m_weighing->offers[0].newPrice, 55);
  EXPECT_EQ(Rows("Select Cast(ypr As Integer) From AdrDir Where KNO='001'"), "55");
}

TEST_F(TsPlaceDirsTest, MergedPlacesAreNotRepricedAndADeclinedMergeChangesNothing) {
  AddTicket("00001", "002", "", 40);
  // The coming merge question is answered No.
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);
  CTsPlaceCardDlg declined(0, "002", m_db);
  declined.show();
  // "1" pads to 001, a code another place already has, so saving asks whether to merge.
  Set(&declined, CTsPlaceCardDlg::kCode, "1");
  declined.OnOK();
  // Declining shows this box, keeps the card open and leaves the table as it was.
  EXPECT_EQ(LastBox(), "代码不合适，操作数据库失败！");
  EXPECT_TRUE(declined.isVisible());
  EXPECT_EQ(Rows("Select KNO From AdrDir Order By KNO"), "001|002|003");

  m_weighing->offers.clear();
  // This time Yes is queued, and the price change to 45 is made together with the merge.
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  CTsPlaceCardDlg merge(0, "002", m_db);
  merge.show();
  Set(&merge, CTsPlaceCardDlg::kCode, "1");
  Set(&merge, CTsPlaceCardDlg::kPrice, "45");
  merge.OnOK();
  EXPECT_EQ(merge.result(), QDialog::Accepted);
  // 002 is gone and its ticket now names 001.
  EXPECT_EQ(Rows("Select KNO From AdrDir Order By KNO"), "001|003");
  EXPECT_EQ(Rows("Select KNO2 From gbSheet"), "001");
  // A merge makes no re-pricing offer, even though the price changed from 40 to 45.
  EXPECT_TRUE(m_weighing->offers.empty());
}

TEST_F(TsPlaceDirsTest, PickerListsTheFarmersRegionsFirst) {
  // true opens the directory as a picker, here for farmer 20101001.
  CTsPlaceDirDlg dlg(true, m_db, "");
  dlg.SetFarmerCode("20101001");
  dlg.show();
  // The farmer's region is listed first, which puts 002 ahead of 001.
  EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0).toStdString(), "002");
  EXPECT_EQ(dlg.List()->topLevelItem(1)->text(0).toStdString(), "001");
  dlg.SelectCode("003");
  // Opening the selected row accepts the picker, and Place() returns the record of 003.
  dlg.List()->OnCommand(SM_ID_LIST_OPEN);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Place().NA, "坡地");
}

TEST_F(TsPlaceDirsTest, DeletingRefusesReferencedRecordsAndLogsTheOthers) {
  AddTicket("00001", "001", "", 50);
  CTsPlaceDirDlg places(false, m_db, "001");
  places.show();
  // 001 is on ticket 00001, so the delete is refused with a box.
  places.List()->OnCommand(SM_ID_LIST_DELETE);
  EXPECT_EQ(LastBox(), "该地已被引用，不能删除！");
  places.SelectCode("003");
  places.List()->OnCommand(SM_ID_LIST_DELETE);
  // After 003 is deleted, the selection moves to 002 and the deletion is logged under 1602 with
  // the code only.
  EXPECT_EQ(places.SelectedCode(), "002");
  EXPECT_EQ(Logged(1602), "删除：003");

  // Driver 001 is put on the ticket, so deleting him is refused in the same way.
  Run({"Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) Values('001','王','','','','','','')",
       "Update gbSheet Set KNO1='001'"});
  CTsDriverDirDlg drivers(false, m_db, "001");
  drivers.show();
  drivers.List()->OnCommand(SM_ID_LIST_DELETE);
  EXPECT_EQ(LastBox(), "该驾驶员已被引用，不能删除！");
}

TEST_F(TsPlaceDirsTest, WithoutTheRightOnlyPickingWorks) {
  m_app.m_env.SetRights("");
  CTsPlaceDirDlg dlg(true, m_db, "001");
  dlg.show();
  for (unsigned id :
       std::initializer_list<unsigned>{SM_ID_LIST_ADD, SM_ID_LIST_MODIFY, SM_ID_LIST_DELETE})
    EXPECT_FALSE(dlg.List()->IsCommandEnabled(id)) << id;
  // Sending Add anyway does nothing and shows no box.
  dlg.List()->OnCommand(SM_ID_LIST_ADD);
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  // OK still accepts the picker and returns the selected 001.
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Place().KNO, "001");
}

TEST_F(TsPlaceDirsTest, DriverCardChecksTheLoadLimits) {
  struct Case {
    const char* lower;
    const char* upper;
    const char* refusal;
    const char* stored;
  };
  // Limits are refused when the lower is above the upper, or when either given limit is 0. An
  // empty limit stays empty, and trailing zeros are dropped, so 25.500 is stored as 25.5.
  const Case cases[] = {
      {"30", "20", "限载数倒置，请重输！", nullptr}, {"0", "", "限载数应大于0，请重输！", nullptr},
      {"", "0", "限载数应大于0，请重输！", nullptr}, {"30", "", nullptr, "30|"},
      {"25.500", "40", nullptr, "25.5|40"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    SmResetMessages();
    CTsDriverCardDlg card(1, "", m_db);
    card.show();
    // One code per case, 1 to 5, stored padded as 001 to 005; the %03d below rebuilds that padded
    // code.
    Set(&card, CTsDriverCardDlg::kCode, std::to_string(++number));
    Set(&card, CTsDriverCardDlg::kName, "司机");
    Set(&card, CTsDriverCardDlg::kLowerLimit, c.lower);
    Set(&card, CTsDriverCardDlg::kUpperLimit, c.upper);
    card.OnOK();
    EXPECT_EQ(card.result() == QDialog::Accepted, c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(LastBox(), c.refusal);
    }
    // Refused cards store no row, so only accepted cases are read back.
    if (!c.stored) continue;
    const std::string where = FormatStr(" From DriverDir Where KNO='%03d'", number);
    EXPECT_EQ(Rows("Select WG0" + where) + "|" + Rows("Select WG1" + where), c.stored);
  }
  // A card left without a name is refused even though a code is suggested.
  CTsDriverCardDlg unnamed(1, "", m_db);
  unnamed.show();
  unnamed.OnOK();
  EXPECT_EQ(LastBox(), "姓名不能为空，请重输！");
}

TEST_F(TsPlaceDirsTest, DriverOpeningBalancesAndTotals) {
  CTsDriverCardDlg card(1, "", m_db);
  card.show();
  // One advance field per item from strParams 25 and 27.
  ASSERT_EQ(card.AdvanceFieldCount(), 2);
  Set(&card, CTsDriverCardDlg::kName, "王师傅");
  Find<CSmEdit>(&card, CTsDriverCardDlg::kNote)->setFocus();
  // Focus must settle before Enter is sent; Enter then moves from the note to the first advance
  // field.
  QApplication::processEvents();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&card, &enter);
  EXPECT_EQ(card.focusWidget(), Find<CSmEdit>(&card, CTsDriverCardDlg::kFirstAdvance));
  // The second advance field lands at index 2 of driver 001's opening amounts.
  Set(&card, CTsDriverCardDlg::kFirstAdvance + 1, "88.5");
  card.OnOK();
  ASSERT_EQ(card.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(m_weighing->openings["001"][2], 88.5);
  // Reopening 001 reads the amount back into the same field.
  CTsDriverCardDlg again(0, "001", m_db);
  again.show();
  EXPECT_EQ(Get(&again, CTsDriverCardDlg::kFirstAdvance + 1), "88.5");

  CTsDriverDirDlg picker(true, m_db, "");
  picker.show();
  // The picker has 8 columns and no totals entry; the managing list has 10 columns and offers the
  // totals.
  EXPECT_EQ(picker.List()->columnCount(), 8);
  EXPECT_FALSE(Has(MenuIds(picker.List()), SM_ID_FARMER_ADVANCE_TOTALS));
  // The stand-in has no driver openings: the totals list the items without amounts.
  CTsDriverDirDlg dlg(false, m_db, "");
  dlg.show();
  EXPECT_EQ(dlg.List()->columnCount(), 10);
  EXPECT_TRUE(Has(MenuIds(dlg.List()), SM_ID_FARMER_ADVANCE_TOTALS));
  dlg.List()->OnCommand(SM_ID_FARMER_ADVANCE_TOTALS);
  // The totals box lists each item and then a total line, here with no amounts.
  EXPECT_EQ(LastBox(), "当前驾驶员预付款合计数为：\n\n    油费：\n    路费：\n    合计：");
}

TEST_F(TsPlaceDirsTest, AMergedDriverKeepsTheMergedOpeningRow) {
  Run({"Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) Values('001','王','','','','','','')",
       "Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) "
       "Values('002','李','','','','','','')"});
  // Driver 001 already holds opening amount 10 at index 0.
  TsSlipAmounts amounts{};
  amounts[0] = 10;
  m_weighing->openings["001"] = amounts;
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  CTsDriverCardDlg card(0, "002", m_db);
  card.show();
  // Renaming 002 to "1" hits the existing 001, and the queued Yes merges the two drivers.
  Set(&card, CTsDriverCardDlg::kCode, "1");
  card.OnOK();
  EXPECT_EQ(card.result(), QDialog::Accepted);
  EXPECT_EQ(Rows("Select KNO From DriverDir"), "001");
  // Only 001 remains, and its opening amount of 10 survives the merge.
  EXPECT_DOUBLE_EQ(m_weighing->openings["001"][0], 10);
}

TEST_F(TsPlaceDirsTest, EachDirectoryNeedsItsOwnRightToChange) {
  AddDriver("001", "王");
  struct Case {
    const char* rights;
    bool places, drivers;
  };
  // 1604 alone enables only the driver directory's editing commands; 1603 alone enables only the
  // place directory's.
  const Case cases[] = {{"1604 ", false, true}, {"1603 ", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    m_app.m_env.SetRights(c.rights);
    CTsPlaceDirDlg places(true, m_db, "001");
    CTsDriverDirDlg drivers(true, m_db, "001");
    // Both dialogs open as pickers on 001, so OK accepts whichever right is held.
    const std::pair<CTsRecordDirDlg*, bool> dirs[] = {{&places, c.places}, {&drivers, c.drivers}};
    for (const auto& [dlg, allowed] : dirs) {
      SCOPED_TRACE(dlg->objectName().toStdString());
      dlg->show();
      for (unsigned id :
           std::initializer_list<unsigned>{SM_ID_LIST_ADD, SM_ID_LIST_MODIFY, SM_ID_LIST_DELETE})
        EXPECT_EQ(dlg->List()->IsCommandEnabled(id), allowed) << id;
      const auto ids = MenuIds(dlg->List());
      for (int id : {SM_ID_EDIT_CUT, SM_ID_EDIT_COPY, SM_ID_EDIT_PASTE, SM_ID_EDIT_SELECT_ALL})
        EXPECT_FALSE(Has(ids, id)) << id;
      dlg->OnOK();
      EXPECT_EQ(dlg->result(), QDialog::Accepted);
    }
    EXPECT_EQ(drivers.Driver().NA, "王");
  }
}

TEST_F(TsPlaceDirsTest, DriverChangesAreLoggedUnderTheirOwnCode) {
  // The add card suggests 001, so the driver is stored as 001 王师傅.
  CTsDriverCardDlg added(1, "", m_db);
  added.show();
  Set(&added, CTsDriverCardDlg::kName, "王师傅");
  added.OnOK();
  ASSERT_EQ(added.result(), QDialog::Accepted);
  CTsDriverCardDlg renamed(0, "001", m_db);
  renamed.show();
  // "2" pads to 002, a free code, so this save is a rename rather than a merge.
  Set(&renamed, CTsDriverCardDlg::kCode, "2");
  Set(&renamed, CTsDriverCardDlg::kName, "王二");
  renamed.OnOK();
  ASSERT_EQ(renamed.result(), QDialog::Accepted);
  CTsDriverDirDlg dlg(false, m_db, "002");
  dlg.show();
  dlg.List()->OnCommand(SM_ID_LIST_DELETE);
  EXPECT_EQ(Rows("Select KNO From DriverDir"), "");
  // All three changes are logged under 1603, and none under the places' 1602.
  EXPECT_EQ(Logged(1603), "新增：001 - 王师傅|修改：001(王师傅) --> 002(王二)|删除：002");
  EXPECT_EQ(Logged(1602), "");
}

TEST_F(TsPlaceDirsTest, EnterFromTheLastDriverFieldReachesOK) {
  struct Case {
    bool items;
    int last;
  };
  // With items, the last field is the second advance field. With the items cleared and the tables
  // rebuilt, the note is last. The clearing happens only in the second pass, after the first pass
  // ran with items.
  for (const Case c :
       {Case{true, CTsDriverCardDlg::kFirstAdvance + 1}, Case{false, CTsDriverCardDlg::kNote}}) {
    SCOPED_TRACE(c.last);
    if (!c.items) {
      m_type->m_strParams[25].clear();
      m_type->m_strParams[27].clear();
      TsBuildItemTables();
    }
    CTsDriverCardDlg card(1, "", m_db);
    card.show();
    Set(&card, CTsDriverCardDlg::kName, "王师傅");
    Find<CSmEdit>(&card, c.last)->setFocus();
    QApplication::processEvents();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&card, &enter);
    ASSERT_NE(card.focusWidget(), nullptr);
    // The first Enter moves focus to the widget named "1"; the second Enter there accepts the
    // card.
    EXPECT_EQ(card.focusWidget()->objectName().toStdString(), "1");
    QApplication::sendEvent(&card, &enter);
    EXPECT_EQ(card.result(), QDialog::Accepted);
  }
  // Each pass stored one driver under the next free code.
  EXPECT_EQ(Rows("Select KNO From DriverDir Order By KNO"), "001|002");
}

TEST_F(TsPlaceDirsTest, DriverMergeMovesHisTicketsAndDocumentsOnlyAfterYes) {
  AddDriver("001", "王");
  AddDriver("002", "李");
  // Ticket 00001 is on place 001 with driver 002.
  AddTicket("00001", "001", "002", 50);
  // Two documents are coded 002. LB 1 is the driver's row; LB 0 is a farmer's row that shares the
  // code.
  Run({"Insert Into jsSheet(LB,DB,DH,KNO,MY2) Values('1','2','J0001','002',30)",
       "Insert Into jsSheet(LB,DB,DH,KNO,MY2) Values('0','2','J0002','002',40)"});
  // Joins the driver rows, the ticket's driver and each document's party and code, so one
  // comparison covers all three tables.
  const auto state = [this] {
    return Rows("Select KNO||NA From DriverDir Order By KNO") + "/" +
           Rows("Select KNO1 From gbSheet") + "/" +
           Rows("Select LB||rtrim(KNO) From jsSheet Order By DH");
  };
  const std::string before = state();
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);
  CTsDriverCardDlg declined(0, "002", m_db);
  declined.show();
  Set(&declined, CTsDriverCardDlg::kCode, "1");
  declined.OnOK();
  EXPECT_EQ(LastBox(), "代码不合适，操作数据库失败！");
  EXPECT_TRUE(declined.isVisible());
  EXPECT_EQ(state(), before);
  EXPECT_EQ(Logged(1603), "");

  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  CTsDriverCardDlg merge(0, "002", m_db);
  merge.show();
  Set(&merge, CTsDriverCardDlg::kCode, "1");
  merge.OnOK();
  EXPECT_EQ(merge.result(), QDialog::Accepted);
  // After Yes, only 001 王 remains. The ticket and the driver document move to 001, while the
  // farmer document keeps 002.
  EXPECT_EQ(state(), "001王/001/1001|0002");
}

// The 增加 card of each directory opens, time after time, where the clerk last left it. Offscreen
// windows have no frame, so a card placed by its client area instead of its frame cannot climb
// there: WindowManagerTest runs this test again under a window manager, where it can.
TEST_F(TsPlaceDirsTest, AddCardsReopenWhereTheyWereLeft) {
  m_app.m_env.SetRights("1602 1603 1604 ");
  // Under xcb a window manager draws frames; without one, frame margins stay null, so the margin
  // check only runs when framed.
  const bool framed = QGuiApplication::platformName() == "xcb";
  // A window manager on a busy machine may take its time.
  constexpr int kWindowSystemMs = 20000;
  const struct {
    const char* name;
    int card;
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<void(QDialog*)> add;
  } cases[] = {
      {"farmers", 953, [this] { return std::make_unique<CTsFarmerDirDlg>(m_db, 0, "10101001"); },
       [](QDialog* dir) { Click(dir, CTsFarmerDirDlg::kAdd); }},
      {"places", 955, [this] { return std::make_unique<CTsPlaceDirDlg>(false, m_db, "001"); },
       [](QDialog* dir) { static_cast<CTsRecordDirDlg*>(dir)->OnAdd(); }},
      {"drivers", 957, [this] { return std::make_unique<CTsDriverDirDlg>(false, m_db, ""); },
       [](QDialog* dir) { static_cast<CTsRecordDirDlg*>(dir)->OnAdd(); }},
  };
  // The frame's top-left corner that the first card is dragged to.
  const QPoint left(150, 120);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh position store per directory, made current so the cards save and restore through it,
    // and detached after the loop.
    CSmDlgPosStore store;
    CSmDlgPosStore::SetCurrent(&store);
    const std::unique_ptr<QDialog> dir = c.open();
    dir->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dir.get(), kWindowSystemMs));
    std::vector<std::string> opened;
    // Seven opens per directory: the first card is moved, and the other six must come back at
    // 150,120.
    for (int open = 0; open < 7; ++open) {
      CModalScript script;
      script.Then(c.card, [&](QWidget* card) {
        // Where the card stands once the window system shows it, frame and all (as the
        // window system has it: Qt's own frame geometry may lag behind the window manager's).
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card, kWindowSystemMs));
        if (framed) {
          EXPECT_FALSE(card->windowHandle()->frameMargins().isNull());
        }
        // The frame's top left as the window system reports it.
        const QPoint at = card->windowHandle()->frameGeometry().topLeft();
        opened.push_back(FormatStr("%d,%d", at.x(), at.y()));
        // The clerk drags the first card aside by its title bar.
        if (open == 0) {
          EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(at));
          QWindow* window = card->windowHandle();
          window->setFramePosition(left);
          // Waits until the frame stands at 150,120 and the widget's geometry agrees with the
          // window's, so the card closes at its new place.
          EXPECT_TRUE(QTest::qWaitFor(
              [&] {
                return window->frameGeometry().topLeft() == left &&
                       card->geometry() == window->geometry();
              },
              kWindowSystemMs));
        }
        Cancel(card);
      });
      // Add opens the card modally; the script step runs inside that call and cancels the card.
      c.add(dir.get());
      EXPECT_TRUE(script.Done());
    }
    CSmDlgPosStore::SetCurrent(nullptr);
    ASSERT_EQ(opened.size(), 7u);
    // The first entry is wherever the card first opened, so it is left out of the comparison.
    EXPECT_EQ(std::vector<std::string>(opened.begin() + 1, opened.end()),
              std::vector<std::string>(6, "150,120"));
  }
}

}  // namespace
