/*
 * Gives a tree view the application's list commands (add, open, modify, delete, cut, copy, paste,
 * help and a calculator), reached from a context menu, keys, Enter and double-click. Each path
 * ends in RunCommand, which checks IsCommandEnabled first, calls the matching member and sends
 * unknown ids to OnCommand. The enabled check needs a current item for the item commands and rows
 * of this view's clipboard format for paste, with IsCommandAvailable deciding last. Initialize
 * sets the clipboard format that copy, paste and the paste check use. Checking an item's box sets
 * the same state on all its descendants.
 */
#include "ui/SmTreeCtrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "core/SmDatabase.h"
#include "platform/SmCommandIds.h"
#include "ui/SmCalcDlg.h"
#include "ui/SmDlg.h"
#include "ui/SmListCtrl.h"

namespace {

struct MenuItem {
  int id;  // 0 for a separator
  const char* text;
};

// The menu is built top to bottom, with a separator wherever id is 0.
constexpr MenuItem kTreeMenu[] = {
    {SM_ID_LIST_ADD, "新增(&N)...\tCtrl+N"},
    {SM_ID_LIST_OPEN, "打开(&O)...\tCtrl+O"},
    {SM_ID_LIST_MODIFY, "修改(&S)...\tCtrl+M"},
    {SM_ID_LIST_DELETE, "删除(&R)\tDelete"},
    {0, nullptr},
    {SM_ID_EDIT_CUT, "剪切(&T)\tCtrl+X"},
    {SM_ID_EDIT_COPY, "复制(&C)\tCtrl+C"},
    {SM_ID_EDIT_PASTE, "粘贴(&P)\tCtrl+V"},
    {0, nullptr},
    {SM_ID_HELP, "帮助(&H)\tF1"},
    {SM_ID_CALCULATOR, "计算器(&B)\tF12"},
};

}  // namespace

CSmTreeCtrl::CSmTreeCtrl(CSmDatabase* db, QWidget* parent) : QTreeWidget(parent), m_db(db) {
  setHeaderHidden(true);
  // itemChanged also fires on text changes; only a column 0 change on a checkable item spreads the
  // check.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0 && (item->flags() & Qt::ItemIsUserCheckable)) {
      OnCheckChanged(item, item->checkState(0) == Qt::Checked);
    }
  });
}

void CSmTreeCtrl::Initialize() {
  m_clipboardFormat = GetClipboardFormat();
}

std::unique_ptr<QMenu> CSmTreeCtrl::CreateContextMenu() {
  auto menu = std::make_unique<QMenu>(QStringLiteral("树视右键菜单"));
  for (const MenuItem& item : kTreeMenu) {
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(item.text));
    action->setData(item.id);
  }
  // Subclasses change the menu before the enabled states are set, so items they add get the same
  // check.
  CustomizeContextMenu(menu.get());
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) action->setEnabled(IsCommandEnabled(action->data().toInt()));
  }
  return menu;
}

// Item commands need a current item, and paste needs rows of this view's format on the clipboard.
// Ids that pass go on to IsCommandAvailable.
bool CSmTreeCtrl::IsCommandEnabled(int id) {
  switch (id) {
    case SM_ID_LIST_OPEN:
    case SM_ID_LIST_MODIFY:
    case SM_ID_LIST_DELETE:
    case SM_ID_EDIT_COPY:
    case SM_ID_EDIT_CUT:
      if (!currentItem()) return false;
      break;
    case SM_ID_EDIT_PASTE:
      if (!SmClipboardHasRows(m_clipboardFormat)) return false;
      break;
    default:
      break;
  }
  return IsCommandAvailable(id);
}

bool CSmTreeCtrl::RunCommand(int id) {
  // A disabled id does nothing and returns false, which lets keyPressEvent pass the key on.
  if (!IsCommandEnabled(id)) return false;
  switch (id) {
    case SM_ID_CALCULATOR:
      ShowCalculator();
      return true;
    case SM_ID_LIST_ADD:
      Add();
      return true;
    case SM_ID_LIST_OPEN:
      Open();
      return true;
    case SM_ID_LIST_MODIFY:
      Modify();
      return true;
    case SM_ID_LIST_DELETE:
      Delete();
      return true;
    case SM_ID_EDIT_COPY:
      Copy();
      return true;
    case SM_ID_EDIT_CUT:
      Cut();
      return true;
    case SM_ID_EDIT_PASTE:
      Paste();
      return true;
    case SM_ID_HELP:
      SmShowHelp();
      return true;
    default:
      return OnCommand(id);
  }
}

void CSmTreeCtrl::ShowCalculator() {
  CSmCalcDlg calc(false, {});
  calc.DoModal();
}

// Collects the text of the item (or of the current item) and of each sibling after it, each put at
// the front, so the last sibling comes first: siblings A, B, C, D with item B give D, C, B and a
// count of 3. With no item the list is empty and 0 is returned.
int CSmTreeCtrl::GetSiblingTexts(std::vector<std::string>& texts,
                                 const QTreeWidgetItem* item) const {
  texts.clear();
  if (!item) item = currentItem();
  if (!item) return 0;
  const QTreeWidgetItem* parent = item->parent();
  const int count = parent ? parent->childCount() : topLevelItemCount();
  auto* self = const_cast<QTreeWidgetItem*>(item);  // Qt's index look-ups take no const item
  const int first = parent ? parent->indexOfChild(self) : indexOfTopLevelItem(self);
  for (int i = first; i < count; ++i) {
    const QTreeWidgetItem* sibling = parent ? parent->child(i) : topLevelItem(i);
    texts.insert(texts.begin(), sibling->text(0).toStdString());
  }
  return static_cast<int>(texts.size());
}

int CSmTreeCtrl::GetClipboardRows(std::vector<std::string>& rows) const {
  return GetSiblingTexts(rows);
}

// Always reports success; the rows come from GetClipboardRows.
bool CSmTreeCtrl::CopyToClipboard(bool cut) {
  std::vector<std::string> rows;
  GetClipboardRows(rows);
  SmCopyRowsToClipboard(m_clipboardFormat, SmSourceOf(m_db), cut, rows);
  return true;
}

int CSmTreeCtrl::ReadClipboard(std::vector<std::string>& rows, bool& cut, bool& sameSource,
                               CSmDatabase& source) {
  SmListSource from;
  const int count =
      SmParseClipboardRows(m_clipboardFormat, SmSourceOf(m_db), rows, cut, sameSource, from);
  // The source database is opened only when rows were read.
  if (count > 0) SmOpenClipboardSource(from, source);
  return count;
}

void CSmTreeCtrl::Paste() {
  std::vector<std::string> rows;
  bool cut = false;
  bool same = true;
  CSmDatabase from(0);
  // Rows are inserted only when the clipboard gave at least one.
  if (ReadClipboard(rows, cut, same, from) > 0) InsertPastedRows(rows, cut, same, from);
}

bool CSmTreeCtrl::GetCaretText(std::string& text) const {
  const QTreeWidgetItem* item = currentItem();
  if (!item) return false;
  text = item->text(0).toStdString();
  return true;
}

void CSmTreeCtrl::OnCheckChanged(QTreeWidgetItem* item, bool checked) {
  SetDescendantsCheck(item, checked);
}

// Sets every descendant to the same state, depth first.
void CSmTreeCtrl::SetDescendantsCheck(QTreeWidgetItem* item, bool checked) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    child->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    SetDescendantsCheck(child, checked);
  }
}

// Maps a key to a command id, or 0 for none. Delete deletes and Shift+Delete cuts, Ctrl+Home
// copies and Shift+Home pastes, and F12 and F1 ignore modifiers.
int CSmTreeCtrl::CommandOfKey(const QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Delete:
      return shift ? static_cast<int>(SM_ID_EDIT_CUT) : static_cast<int>(SM_ID_LIST_DELETE);
    case Qt::Key_Home:
      return ctrl    ? static_cast<int>(SM_ID_EDIT_COPY)
             : shift ? static_cast<int>(SM_ID_EDIT_PASTE)
                     : 0;
    case Qt::Key_M:
      return ctrl ? SM_ID_LIST_MODIFY : 0;
    case Qt::Key_N:
      return ctrl ? SM_ID_LIST_ADD : 0;
    case Qt::Key_O:
      return ctrl ? SM_ID_LIST_OPEN : 0;
    case Qt::Key_C:
      return ctrl ? SM_ID_EDIT_COPY : 0;
    case Qt::Key_V:
      return ctrl ? SM_ID_EDIT_PASTE : 0;
    case Qt::Key_X:
      return ctrl ? SM_ID_EDIT_CUT : 0;
    case Qt::Key_F12:
      return SM_ID_CALCULATOR;
    case Qt::Key_F1:
      return SM_ID_HELP;  // answered here, not again by the dialog around the tree
    default:
      return 0;
  }
}

// A parent toggles its expansion and a leaf runs open. Returns false only with no current item, so
// Enter then falls through.
bool CSmTreeCtrl::OpenOrToggleSelected() {
  QTreeWidgetItem* item = currentItem();
  if (!item) return false;
  if (item->childCount() > 0) {
    item->setExpanded(!item->isExpanded());
    return true;
  }
  RunCommand(SM_ID_LIST_OPEN);
  return true;
}

void CSmTreeCtrl::keyPressEvent(QKeyEvent* event) {
  // Shift+F10 opens the menu at the current item, as the menu key does.
  if (event->key() == Qt::Key_F10 &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
    event->accept();
    ShowContextMenu(KeyboardMenuPoint());
    return;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter counts only when no modifier other than the keypad is held.
  if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && OpenOrToggleSelected()) {
    event->accept();  // the dialog around the tree does not see this Enter
    return;
  }
  // A key that ran a command is done: the view's own handling would move the selection
  // (Ctrl+Home) or put the item's text on the clipboard over the rows (Ctrl+C).
  if (const int id = CommandOfKey(event); id && RunCommand(id)) {
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CSmTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler runs first. Open then runs only for a leaf that is both current and under the
  // pointer.
  QTreeWidget::mouseDoubleClickEvent(event);
  const QTreeWidgetItem* item = currentItem();
  if (item && item->childCount() == 0 && itemAt(event->position().toPoint()) == item)
    RunCommand(SM_ID_LIST_OPEN);
}

void CSmTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    ShowContextMenu(KeyboardMenuPoint());
    return;
  }
  // A mouse menu first makes the item under the pointer current, so the enabled checks refer to
  // that item.
  if (QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()))) {
    setCurrentItem(item);
  }
  ShowContextMenu(event->globalPos());
}

void CSmTreeCtrl::ShowContextMenu(const QPoint& globalPos) {
  std::unique_ptr<QMenu> menu = CreateContextMenu();
  // The menu is freed when this returns; closing it without a choice runs nothing.
  QAction* chosen = menu->exec(globalPos);
  if (chosen) RunCommand(chosen->data().toInt());
}

QPoint CSmTreeCtrl::KeyboardMenuPoint() const {
  const QTreeWidgetItem* item = currentItem();
  const QRect cell = item ? visualItemRect(item) : QRect();
  // Places the menu one row height right of the cell's left edge, at its vertical middle: a cell
  // with left 10, height 20 and centre y 50 gives (30, 50). With no current item, or a cell out of
  // view, it uses the viewport's top-left corner.
  const QPoint at = cell.isValid() && viewport()->rect().intersects(cell)
                        ? QPoint(cell.left() + cell.height(), cell.center().y())
                        : QPoint(0, 0);
  return viewport()->mapToGlobal(at);
}
