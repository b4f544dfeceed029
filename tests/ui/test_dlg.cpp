/*
 * Drives the dialog base classes with synthetic key events and direct commands, then checks where
 * focus, visibility, stored positions, balloons and shown messages end up. Child widgets carry
 * numeric object names because Control(id), the tool ids and the expected tab orders all read
 * those names as control ids. Each position test installs a CSmDlgPosStore with SetCurrent and
 * clears it with SetCurrent(nullptr) before it returns. Message checks call SmResetMessages first
 * and then read what CSmMessageService recorded. The last Alt test releases Ctrl so the tests
 * after it start with no modifier held.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include "core/SmRegKey.h"
#include "core/SmShell.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/common/SmDialogChecks.h"
#include "tests/common/SmFocusText.h"
#include "tests/common/SmTestMain.h"
#include "ui/SmDlgPosStore.h"
#include "ui/SmEdit.h"
#include "ui/SmFieldFocus.h"
#include "ui/SmListCtrl.h"
#include "ui/SmPosDlg.h"
#include "ui/SmToolTip.h"
#include "ui/SmWordCB.h"

namespace {

// A dialog with two text fields and OK/Cancel; counts how often OnOK ran.
class TwoFieldDlg : public CSmPosDlg {
 public:
  // The id handed to CSmPosDlg is the key the position store files this dialog under, so the
  // position tests pass 910 and 911 to keep their records apart. The object names 1000 and 1001
  // are the field ids, and the buttons come from AddButton with ids 1 and 2.
  explicit TwoFieldDlg(unsigned id = 900) : CSmPosDlg(id) {
    auto* layout = new QVBoxLayout(this);
    first = new QLineEdit(this);
    first->setObjectName("1000");
    second = new QLineEdit(this);
    second->setObjectName("1001");
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(AddButton(1, "确定"));
    layout->addWidget(AddButton(2, "取消"));
  }
  // Counts first and then delegates, so a test can tell that Enter reached OnOK even when
  // ValidateAndSave refuses and the dialog stays open.
  void OnOK() override {
    ++okCalls;
    CSmPosDlg::OnOK();
  }
  // Lets a test refuse OK through allowClose; a refused OK leaves the dialog visible and writes no
  // position for it.
  bool ValidateAndSave() override { return allowClose; }

  QLineEdit* first;
  QLineEdit* second;
  int okCalls = 0;
  bool allowClose = true;
};

// sendEvent delivers synchronously to the given widget rather than to the focus widget. The "\r"
// text goes with the key so handlers that look at the text also see a character.
void PressEnter(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(target, &press);
}

// Pumping events here lets show and activation take effect before the test sets focus or sends
// keys.
void ShowActive(QWidget* w) {
  w->show();
  w->activateWindow();
  QApplication::processEvents();
}

}  // namespace

// Enter moves focus by default (the next Enter test turns that off), so Enter in the first field
// only moves on. On the OK button the same key runs OnOK once, which hides the dialog and leaves
// it accepted.
TEST(SmDlg, EnterMovesToNextFieldAndClosesOnOk) {
  TwoFieldDlg dlg;
  ShowActive(&dlg);
  dlg.first->setFocus();
  PressEnter(dlg.first);
  EXPECT_EQ(ActiveFocus(&dlg), dlg.second);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.okCalls, 0);

  // The cast assumes Control returns the button that AddButton made for OK.
  auto* ok = static_cast<QPushButton*>(dlg.Control(SM_ID_OK));
  ok->setFocus();
  PressEnter(ok);
  EXPECT_EQ(dlg.okCalls, 1);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Tab follows where the fields stand, whatever order they were made in: a list beside a column
// of fields comes first, a field and its picker button share a row, a button under the fields
// follows them, and the column of OK and Cancel on the right comes last.
TEST(SmDlg, TabFollowsTheFieldsAsTheyStand) {
  // The widgets are made out of order on purpose, so an order that merely followed creation would
  // fail.
  CSmDlg dlg(901);
  auto* grid = new QGridLayout(&dlg);
  // rows defaults to one; only the list is given a span of three.
  const auto field = [&dlg, grid](QWidget* widget, const char* id, int row, int column,
                                  int rows = 1) {
    widget->setObjectName(id);
    grid->addWidget(widget, row, column, rows, 1);
  };
  field(new QPushButton("取消", &dlg), "2", 1, 4);
  field(new QPushButton("确定", &dlg), "1", 0, 4);
  field(new QComboBox(&dlg), "1003", 2, 2);
  field(new QPushButton("...", &dlg), "1004", 1, 3);
  field(new QPushButton("清除", &dlg), "1005", 3, 0);
  field(new QLineEdit(&dlg), "1002", 1, 2);
  field(new QLineEdit(&dlg), "1001", 0, 2);
  // The list spans rows 0 to 2 of column 0, the leftmost column, which is why it comes first and
  // is where focus starts.
  field(new CSmListCtrl(&dlg), "1000", 0, 0, 3);
  ShowActive(&dlg);
  dlg.Control(1000)->setFocus();
  // Eight Tabs visit the seven other widgets and then wrap back to the list, so the last entry
  // proves the cycle closes.
  std::vector<std::string> road;
  for (int i = 0; i < 8; ++i) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(dlg.focusWidget(), &tab);
    road.push_back(dlg.focusWidget()->objectName().toStdString());
  }
  // Traced: from the list, column 2 gives 1001 on row 0 and 1002 on row 1, whose picker 1004 sits
  // on the same row in column 3, then 1003 on row 2, then 1005 on row 3 under the fields, then OK
  // on row 0 and Cancel on row 1 of column 4, and back to 1000.
  EXPECT_EQ(road,
            (std::vector<std::string>{"1001", "1002", "1004", "1003", "1005", "1", "2", "1000"}));
}

// OK and Cancel in a row under the fields head no column: a browse button right of its field is
// read with that field, top-down and left to right, as in a dialog that makes a new file.
TEST(SmDlg, TabReadsABrowseButtonWithItsFieldAboveARowOfOkAndCancel) {
  // Here the order is set by calling SmOrderTabByPosition after each resize and show, so the
  // positions it reads are the final ones.
  CSmDlg dlg(902);
  auto* grid = new QGridLayout;
  const auto add = [&dlg](QWidget* widget, const char* id) {
    widget->setObjectName(id);
    return widget;
  };
  grid->addWidget(add(new QLineEdit(&dlg), "1001"), 0, 1);
  grid->addWidget(add(new QPushButton("&B", &dlg), "1002"), 0, 2);
  grid->addWidget(add(new QLineEdit(&dlg), "1003"), 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(add(new QPushButton("&S.确认", &dlg), "1"));
  buttons->addWidget(add(new QPushButton("&X.关闭", &dlg), "2"));
  auto* layout = new QVBoxLayout(&dlg);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // The expected order is the same at both widths, so it must not depend on how far the stretch
  // pushes OK and Cancel across.
  for (const int width : {420, 240}) {
    SCOPED_TRACE(width);
    dlg.resize(width, 140);
    ShowActive(&dlg);
    SmOrderTabByPosition(&dlg);
    dlg.Control(1001)->setFocus();
    std::vector<std::string> road;
    for (int i = 0; i < 5; ++i) {
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
      QApplication::sendEvent(dlg.focusWidget(), &tab);
      road.push_back(dlg.focusWidget()->objectName().toStdString());
    }
    // 1001 leads to its browse button 1002 on the same row, then 1003, then OK and Cancel in the
    // bottom row, and the fifth Tab wraps to 1001.
    EXPECT_EQ(road, (std::vector<std::string>{"1002", "1003", "1", "2", "1001"}));
  }
}

// With Enter no longer moving focus, Enter in a text field goes straight to OnOK and closes the
// dialog.
TEST(SmDlg, EnterWithFocusMovingOffClosesThroughOnOk) {
  TwoFieldDlg dlg;
  dlg.SetEnterMovesFocus(false);
  ShowActive(&dlg);
  dlg.first->setFocus();
  PressEnter(dlg.first);
  EXPECT_EQ(dlg.okCalls, 1);
  EXPECT_FALSE(dlg.isVisible());
}

// The subclass disables only command 43002; CreateContextMenu must ask IsMenuCommandEnabled for
// every item, which shows up as help enabled and 43002 disabled.
TEST(SmDlg, ContextMenuHasTheDialogItemsAndAsksEachOne) {
  class NoCalcDlg : public CSmDlg {
   public:
    NoCalcDlg() : CSmDlg(901) {}
    bool IsMenuCommandEnabled(unsigned id) override { return id != 43002; }
  } dlg;
  auto menu = dlg.CreateContextMenu();
  // ASSERT rather than EXPECT, so the index reads below are never past the end.
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text(), "帮助(&H)\tF1");
  // Each action's object name is its command id; 57670 is the same help command the F1 test sends
  // through OnCommand.
  EXPECT_EQ(menu->actions()[0]->objectName(), "57670");
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  EXPECT_EQ(menu->actions()[1]->objectName(), "43002");
  EXPECT_FALSE(menu->actions()[1]->isEnabled());
}

// A refused OK must write nothing, an accepted OK records the frame position, and a new dialog
// with the same id reopens there.
TEST(SmPosDlg, ReopensWhereClosedAndRefusedOkIsNotRemembered) {
  CSmDlgPosStore store;
  CSmDlgPosStore::SetCurrent(&store);
  {
    TwoFieldDlg dlg(910);
    ShowActive(&dlg);
    // The move comes after showing so the stored frame position is the one the window really took.
    dlg.move(130, 90);
    dlg.allowClose = false;
    dlg.OnCommand(SM_ID_OK);
    EXPECT_TRUE(dlg.isVisible());
    // Find returns -1 when the store has no entry for the id.
    EXPECT_EQ(store.Find(910), -1);
    dlg.allowClose = true;
    dlg.OnCommand(SM_ID_OK);
    EXPECT_FALSE(dlg.isVisible());
  }
  SmWinRect saved;
  // With an output rect Find fills it and returns an index of zero or more.
  ASSERT_GE(store.Find(910, &saved), 0);
  EXPECT_EQ(saved.left, 130);
  EXPECT_EQ(saved.top, 90);
  {
    TwoFieldDlg dlg(910);
    ShowActive(&dlg);
    // The stored position is that of the window frame, so the frame's top left is compared, not
    // the client area.
    EXPECT_EQ(dlg.frameGeometry().topLeft(), QPoint(130, 90));
    // Cancel without saving on cancel keeps the earlier position.
    dlg.SetSaveOnCancel(false);
    dlg.move(150, 100);
    dlg.OnCommand(SM_ID_CANCEL);
  }
  // The return value is left unchecked because the entry is known to exist from the check above.
  store.Find(910, &saved);
  EXPECT_EQ(saved.left, 130);
  CSmDlgPosStore::SetCurrent(nullptr);
}

TEST(SmPosDlg, PositionOffScreenIsReplacedByACentredDialog) {
  CSmDlgPosStore store;
  CSmDlgPosStore::SetCurrent(&store);
  // Rects are left, top, right, bottom; this one lies far beyond the primary screen's available
  // area.
  store.Set(911, {5000, 4000, 5300, 4200});
  TwoFieldDlg dlg(911);
  ShowActive(&dlg);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(work.contains(dlg.frameGeometry().center()));
  // One pixel of slack allows for the rounding of an odd difference when centring.
  EXPECT_LE(std::abs(dlg.frameGeometry().center().x() - work.center().x()), 1);
  CSmDlgPosStore::SetCurrent(nullptr);
}

// Save writes an entry only when its position moved; a change of size alone leaves the stored
// value, and the store itself then holds what is stored.
TEST(DlgPosStore, SaveWritesMovesButNotSizeChanges) {
  const std::string key = SmDlgPosKey();
  // Values left by earlier runs are deleted first so Save and Load see only what this test writes.
  CSmRegKey().DeleteValues(SM_HKEY_CURRENT_USER, key);
  CSmDlgPosStore store;
  store.Set(800, {10, 20, 110, 220});
  store.Set(803, {30, 40, 130, 140});
  store.Save();
  std::string text;
  ASSERT_TRUE(CSmRegKey().Open(SM_HKEY_CURRENT_USER, key, "800", text));
  EXPECT_EQ(text, "10 20 110 220");

  // Right and bottom grow by 400 while left and top stay, so only the size changed.
  store.Set(800, {10, 20, 510, 520});  // size only
  store.Set(803, {31, 40, 131, 140});  // moved
  store.Save();
  CSmRegKey().Open(SM_HKEY_CURRENT_USER, key, "800", text);
  EXPECT_EQ(text, "10 20 110 220");
  CSmRegKey().Open(SM_HKEY_CURRENT_USER, key, "803", text);
  EXPECT_EQ(text, "31 40 131 140");
  SmWinRect rect;
  // Right is 110, not the 510 set in memory, so after Save the store holds the value it kept.
  ASSERT_GE(store.Find(800, &rect), 0);  // the store holds what was read back
  EXPECT_EQ(rect.right, 110);

  // A value whose name is not a number and that holds only two numbers, to see how Load reads a
  // malformed entry.
  CSmRegKey().SetValue(SM_HKEY_CURRENT_USER, key, "x", "1 2");
  CSmDlgPosStore loaded;
  // Three entries are read: 800, 803 and x.
  EXPECT_EQ(loaded.Load(), 3);
  ASSERT_GE(loaded.Find(0, &rect), 0);
  // The name x gives id 0, and the two missing numbers become 0.
  EXPECT_EQ(rect, (SmWinRect{1, 2, 0, 0}));
  CSmRegKey().DeleteValues(SM_HKEY_CURRENT_USER, key);
}

// With a reference window, Place puts the window by its mode number. Mode 10 must leave the right
// edge inside the reference's right edge and no more than 10 pixels in, and mode 11 must centre it
// horizontally on the reference.
TEST(DlgPosStore, PlaceBottomRightAndBelowTheReference) {
  CSmDlgPosStore store;
  QWidget reference;
  reference.setGeometry(100, 100, 400, 300);
  QWidget window;
  window.resize(100, 50);
  ASSERT_TRUE(store.Place(1, &window, 10, true, &reference));
  const QRect ref = reference.frameGeometry();
  EXPECT_LE(window.frameGeometry().right(), ref.right());
  EXPECT_GE(window.frameGeometry().right(), ref.right() - 10);
  ASSERT_TRUE(store.Place(2, &window, 11, true, &reference));
  EXPECT_EQ(window.frameGeometry().center().x(), ref.center().x());
  // With no reference and a window that has no parent there is nothing to place against, and Place
  // returns false.
  EXPECT_FALSE(store.Place(3, &window, 11, true, nullptr));  // no reference, no parent
}

// A dialog uses the picture named after the program path plus _Dlg and its own id when that file
// exists, else the common _Dlg picture; widths 6 and 8 tell the two apart.
TEST(SmDlg, BackgroundPictureOwnFileWinsAndChangeCopiesOverIt) {
  const std::string base = SmTestHome() + "/prog";
  SmSetProgramFilePath(base + ".exe");
  QImage image(8, 4, QImage::Format_RGB888);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(base + "_Dlg.bmp"), "BMP"));
  // Scaling to 6 by 6 gives the dialog's own picture a width unlike the common one.
  image = image.scaled(6, 6);
  ASSERT_TRUE(image.save(QString::fromStdString(base + "_Dlg920.bmp"), "BMP"));
  {
    CSmDlg own(920), common(921);
    // Pictures are checked after show, which is when the dialogs load them.
    own.show();
    common.show();
    EXPECT_EQ(own.Picture().Width(), 6);
    EXPECT_EQ(common.Picture().Width(), 8);
  }
  {
    CSmDlg dlg(921);
    dlg.show();
    SmResetMessages();
    // Command 43022 takes its file name from the message service queue, so the name is queued
    // before the command runs.
    CSmMessageService::Instance().QueueFileName(base + "_Dlg920.bmp");
    dlg.OnCommand(43022);
    EXPECT_EQ(dlg.Picture().Width(), 6);
    // The copy goes to the user's data folder, never beside the program.
    const std::string copy = GetUserDataFolder() + "/prog_Dlg921.bmp";
    // The program folder gets no copy, and the common picture is still the 8-wide original.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(copy)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "_Dlg921.bmp")));
    EXPECT_EQ(QImage(QString::fromStdString(base + "_Dlg.bmp")).width(), 8);
    // A new dialog with the same id finds the copy in the user's data folder.
    CSmDlg again(921);
    again.show();
    EXPECT_EQ(again.Picture().Width(), 6);
    // 0x0077 masks the group and other bits of QFileDevice::Permissions, so the data folder must
    // grant them nothing.
    EXPECT_EQ(
        (QFileInfo(QString::fromStdString(GetUserDataFolder())).permissions() & 0x0077).toInt(), 0);
    // A missing source file shows a message and leaves the current picture as it was.
    CSmMessageService::Instance().QueueFileName(base + "_missing.bmp");
    dlg.OnCommand(43022);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), "拷贝文件失败！");
    EXPECT_EQ(dlg.Picture().Width(), 6);
  }
  SmSetProgramFilePath("x.e");  // too short: no picture is looked for
  CSmDlg none(920);
  none.show();
  EXPECT_TRUE(none.Picture().IsNull());
  // Clears the program path so later tests do not look for pictures.
  SmSetProgramFilePath({});
}

// Load reads an 8-bit indexed BMP with its palette; Read turns down a header of the older OS/2
// kind and a buffer without the BM mark, giving a reason for each.
TEST(SmDib, ReadsWindowsBitmapsAndRefusesOtherFiles) {
  QImage image(3, 2, QImage::Format_Indexed8);
  // Twenty palette entries make sure the saved file carries a palette.
  image.setColorCount(20);
  for (int i = 0; i < 20; ++i) image.setColor(i, qRgb(i * 10, 0, 0));
  image.fill(1);
  const QString path = QString::fromStdString(SmTestHome() + "/dib8.bmp");
  ASSERT_TRUE(image.save(path, "BMP"));
  CSmDib dib;
  ASSERT_TRUE(dib.Load(path.toStdString()));
  EXPECT_EQ(dib.Width(), 3);
  EXPECT_EQ(dib.BitCount(), 8);
  EXPECT_GT(dib.PaletteSize(), 0);

  QByteArray os2("BM");
  os2.append(12, '\0');
  // BM and 12 zero bytes make the 14-byte file header; the info header size of 12 that follows
  // marks the older core header.
  os2.append(char(12)).append(60, '\0');
  EXPECT_FALSE(dib.Read(os2));
  // A failed read leaves the image empty, not holding the earlier bitmap.
  EXPECT_TRUE(dib.IsNull());
  EXPECT_EQ(dib.LastReason(), "Error:OS2 PM BMP Format not supported\n");
  // Eighty bytes with no BM at the start are refused as no DIB at all.
  EXPECT_FALSE(dib.Read(QByteArray(80, 'x')));
  EXPECT_EQ(dib.LastReason(), "Error:Unexpected file type, not a DIB\n");
  EXPECT_FALSE(dib.Load(SmTestHome() + "/none.bmp"));
}

// Code 101 is left out of the combo. Entries read code then name, the saved code selects its
// entry, and the last argument decides whether a blank entry comes first.
TEST(SmAppDlg, OperatorComboLeavesOut101AndSelectsByCode) {
  QComboBox combo;
  const std::vector<std::pair<std::string, std::string>> operators = {
      {"101", "系统管理员"}, {"102", "张三"}, {"103", "李四"}};
  CSmAppDlg::FillOperatorCombo(&combo, operators, "103", true);
  ASSERT_EQ(combo.count(), 3);
  // The blank entry from the true flag sits at index 0, so 102 and 103 make up the other two of
  // the count of three.
  EXPECT_EQ(combo.itemText(0), "");
  EXPECT_EQ(combo.currentText(), "103李四");
  std::string code;
  EXPECT_TRUE(CSmAppDlg::GetSelectedOperator(&combo, code, false));
  EXPECT_EQ(code, "103");

  // No saved operator: the empty entry where there is one.
  CSmAppDlg::FillOperatorCombo(&combo, operators, "", true);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.currentText(), "");

  // No blank entry here, and 999 is not in the list, so the selection falls back to the first
  // entry that is left, 102.
  CSmAppDlg::FillOperatorCombo(&combo, operators, "999", false);
  EXPECT_EQ(combo.currentText(), "102张三");
  combo.setCurrentIndex(-1);
  SmResetMessages();
  // With nothing selected and the last argument false, GetSelectedOperator refuses and shows a
  // message; with true it succeeds and gives an empty code.
  EXPECT_FALSE(CSmAppDlg::GetSelectedOperator(&combo, code, false));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "未选择操作员！");
  EXPECT_TRUE(CSmAppDlg::GetSelectedOperator(&combo, code, true));
  EXPECT_EQ(code, "");
}

// CSmWordCB, combo and list each get a hint balloon with a fixed text and the control's id, a
// plain edit gets none, and no child keeps a Qt tooltip.
TEST(SmDlg, InputControlsGetHintBalloonsAndNoPlainTooltips) {
  CSmDlg dlg(930);
  dlg.setGeometry(50, 50, 400, 300);
  auto* words = new CSmWordCB(&dlg);
  words->setObjectName("999");
  words->setGeometry(10, 10, 150, 30);
  auto* combo = new QComboBox(&dlg);
  combo->setObjectName("1000");
  combo->setGeometry(10, 50, 150, 30);
  auto* list = new CSmListCtrl(&dlg);
  list->setObjectName("1001");
  list->setGeometry(10, 90, 150, 100);
  auto* edit = new QLineEdit(&dlg);
  edit->setObjectName("1002");
  edit->setGeometry(10, 200, 150, 30);
  ShowActive(&dlg);

  CSmToolTip* tip = dlg.ToolTip();
  ASSERT_NE(tip, nullptr);
  // Every balloon text starts with this same heading before its hint.
  const std::string head = "<al_c>提示<br><hr=100%><br><al_l>";
  const std::pair<QWidget*, std::string> expected[] = {
      {words, "鼠标指向右边的下拉箭头，按下鼠标右键，调出操作功能菜单，可保存或删除词组。"},
      {combo, "单击右边的下拉箭头，或按下箭头键，可弹出列表框供选择。"},
      {list, "按下鼠标右键，可调出操作功能菜单。"},
  };
  ASSERT_EQ(tip->ToolCount(), 3) << "a plain edit gets no balloon";
  for (int i = 0; i < 3; ++i) {
    // Tools are listed in the order the controls were made: word box, combo, list.
    EXPECT_EQ(tip->Tool(i).window, expected[i].first);
    EXPECT_EQ(tip->Tool(i).text, head + expected[i].second);
    EXPECT_EQ(tip->Tool(i).id, expected[i].first->objectName().toInt());
  }
  for (QWidget* widget : dlg.findChildren<QWidget*>())
    EXPECT_TRUE(widget->toolTip().isEmpty()) << widget->objectName().toStdString();

  // The real cursor is moved over the combo; the balloon shows only after a delay, so the loop
  // polls for it.
  QCursor::setPos(combo->mapToGlobal(QPoint(40, 15)));
  QDeadlineTimer deadline(3000);
  // Events are pumped in 20 ms slices with short sleeps for at most three seconds.
  while (!tip->isVisible() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->CurrentTip().id, 1000);
}

// F1 on a child field, on the list and on the dialog itself must each answer once, so a key a
// child handles must not also be answered by the dialog.
TEST(SmDlg, HelpFromMenuOrF1AnswersOnce) {
  CSmDlg dlg(931);
  auto* list = new CSmListCtrl(&dlg);
  auto* edit = new QLineEdit(&dlg);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(list);
  layout->addWidget(edit);
  dlg.show();
  QWidget* const targets[] = {edit, list, &dlg};
  for (QWidget* target : targets) {
    SmResetMessages();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // A count of exactly one catches a second answer given by a parent as well.
    ASSERT_EQ(CSmMessageService::Instance().Shown().size(), 1u)
        << target->metaObject()->className();
    EXPECT_EQ(CSmMessageService::Instance().LastText(), "本系统没有帮助文件。");
  }
  SmResetMessages();
  EXPECT_TRUE(dlg.OnCommand(57670));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "本系统没有帮助文件。");
}

// Alt with a letter that no key of the window takes types nothing into any kind of text field
// and leaves the focus where it is, while the field still takes what is typed; Alt with the
// letter of a labelled field or a button still goes there or presses it.
TEST(AltLetters, TypeNothingIntoAnyTextFieldWhileTheWindowsLettersStillAct) {
  // A plain QDialog, so the behaviour checked here does not rest on CSmDlg.
  QDialog dlg;
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = new QLabel("名称(&N)", &dlg);
  auto* named = new QLineEdit(&dlg);
  // The buddy makes Alt+N move focus to named.
  label->setBuddy(named);
  auto* typed = new CSmEdit(&dlg);
  typed->SetInputType("STRING");
  auto* spin = new QSpinBox(&dlg);
  // The ranges leave room for the typed 7 to be taken.
  spin->setRange(0, 99999);
  auto* number = new QDoubleSpinBox(&dlg);
  number->setRange(0, 99999);
  auto* combo = new QComboBox(&dlg);
  combo->setEditable(true);
  auto* words = new CSmWordCB(&dlg);
  auto* plain = new QPlainTextEdit(&dlg);
  // Tab must leave the plain text edit for the loop to reach the next field; the rich edit is last
  // and is never tabbed out of.
  plain->setTabChangesFocus(true);
  auto* rich = new QTextEdit(&dlg);
  auto* button = new QPushButton("检查(&K)", &dlg);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  const std::vector<QWidget*> fields = {named, typed, spin, number, combo, words, plain, rich};
  layout->addWidget(label);
  for (QWidget* field : fields) layout->addWidget(field);
  layout->addWidget(button);
  ShowActive(&dlg);
  // QTest key clicks need the window active to reach the focus widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  named->setFocus();
  for (size_t i = 0; i < fields.size(); ++i) {
    QWidget* field = fields[i];
    SCOPED_TRACE(field->metaObject()->className());
    ASSERT_EQ(QApplication::focusWidget(), field);
    const QString before = SmFieldText(field);
    // A, Z and 1 match no mnemonic in the window, and each is tried with and without Shift.
    for (const Qt::Key letter : {Qt::Key_A, Qt::Key_Z, Qt::Key_1}) {
      QTest::keyClick(field, letter, Qt::AltModifier);
      QTest::keyClick(field, letter, Qt::AltModifier | Qt::ShiftModifier);
    }
    EXPECT_EQ(SmFieldText(field).toStdString(), before.toStdString());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // A plain 7 has to change the text, which proves the unchanged text above is not a field that
    // takes no input at all.
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_NE(SmFieldText(field).toStdString(), before.toStdString());
    // The last field keeps focus for the mnemonic checks that follow.
    if (i + 1 < fields.size()) QTest::keyClick(field, Qt::Key_Tab);
  }
  // Alt+N from the last field returns to the labelled field, and Alt+K then presses the button.
  QTest::keyClick(rich, Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), named);
  QTest::keyClick(named, Qt::Key_K, Qt::AltModifier);
  // The click may arrive later than the key event, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }));
  // Only the 7 typed into named went in; none of the Alt letters did.
  EXPECT_EQ(named->text().toStdString(), "7");
}

namespace {

// A window that keeps the keys with a character that reach it (not Ctrl or Alt pressed alone).
class KeyRecordingWindow : public QWidget {
 public:
  // Each key reaches here as its QKeySequence text, such as Alt+Q.
  std::vector<std::string> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Keys with no text, such as Ctrl or Alt pressed alone, are not kept.
    if (!event->text().isEmpty())
      keys.push_back(QKeySequence(event->keyCombination()).toString().toStdString());
  }
};

}  // namespace

// An Alt letter that no key of the window takes is not lost in a text field: it goes on to the
// window around it, as any key the field leaves. Ctrl+Alt with a letter is how AltGr arrives on
// some keyboards (@ on a German Q, ą on a Polish A): it types its character, and the window gets
// nothing.
TEST(AltLetters, GoOnToTheWindowAroundTheFieldAndCtrlAltStillTypes) {
  // The window records every key that one of its fields passes on.
  KeyRecordingWindow window;
  auto* layout = new QVBoxLayout(&window);
  auto* line = new QLineEdit(&window);
  auto* combo = new QComboBox(&window);
  combo->setEditable(true);
  const std::vector<QWidget*> fields = {line, combo, new QPlainTextEdit(&window),
                                        new QTextEdit(&window)};
  for (QWidget* field : fields) layout->addWidget(field);
  ShowActive(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const std::pair<Qt::Key, QString> altGr[] = {{Qt::Key_Q, "@"}, {Qt::Key_A, "ą"}};
  for (QWidget* field : fields) {
    SCOPED_TRACE(field->metaObject()->className());
    field->setFocus();
    window.keys.clear();
    // Alt+Q types nothing into the field and reaches the window exactly once.
    QTest::keyClick(field, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(SmFieldText(field).toStdString(), "");
    EXPECT_EQ(window.keys, std::vector<std::string>{"Alt+Q"});
    for (const auto& [key, text] : altGr)
      QTest::sendKeyEvent(QTest::Click, field, key, text, Qt::ControlModifier | Qt::AltModifier);
    // Both characters are typed, and the window's list still holds only the earlier Alt+Q.
    EXPECT_EQ(SmFieldText(field).toStdString(), "@ą");
    EXPECT_EQ(window.keys, std::vector<std::string>{"Alt+Q"});
  }
  // QTest's release of Ctrl still carries Ctrl, and the application takes it as held from then
  // on (a list would toggle its selection); a release without it ends that for the next tests.
  QTest::keyRelease(&window, Qt::Key_Control);
  // The explicit release must leave no modifier recorded as held.
  EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}
