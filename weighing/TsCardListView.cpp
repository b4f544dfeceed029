/*
 * The card's list pane and frame: the document sends named hints, with a row number kept in
 * m_hintNumber, through UpdateAllViews, and the list answers by reloading, selecting by number or
 * last row, or taking focus. Rows are selected with the list's signals blocked, and
 * OnSelectionChanged then shows the outcome once. The frame turns plain F5 into the 刷新 command and
 * splits its width between list and form.
 */
#include "weighing/TsCardListView.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidgetItem>
#include <vector>

#include "platform/SmCommand.h"
#include "platform/SmCommandIds.h"
#include "platform/SmDocument.h"
#include "res/SmResource.h"
#include "ui/SmWaitWnd.h"

namespace {

bool IsCardPrintCommand(int id) {
  return id == SM_ID_FILE_PRINT || id == SM_ID_FILE_PRINT_DIRECT ||
         id == SM_ID_FILE_PRINT_PREVIEW || id == SM_ID_FILE_PAGE_SETUP;
}

}  // namespace

void CTsCardDoc::Notify(CSmView* sender, TsCardHint hint, const std::string& number) {
  m_hintNumber = number;
  UpdateAllViews(sender, hint);
}

void CTsCardDoc::ViewReady() {
  // The counter equals 2 only on the second call; later calls pass it and do nothing.
  if (++m_viewsReady != 2) return;
  Notify(nullptr, kTsHintSelectLastRow);
  Notify(nullptr, kTsHintStartTyping);
}

void CTsCardListView::OnUpdate(CSmView* /*sender*/, long hint) {
  auto* doc = dynamic_cast<CTsCardDoc*>(GetDocument());
  if (!doc) return;
  switch (hint) {
    case kTsHintRowsStored: {
      // Copied before LoadRows, so SelectNumber gets a value of its own rather than the document's
      // field.
      const std::string number = doc->m_hintNumber;
      LoadRows();
      SelectNumber(number);
      break;
    }
    case kTsHintSelectNumber:
      SelectNumber(std::string(doc->m_hintNumber));
      break;
    case kTsHintSelectLastRow:
      // On an empty list this is -1, and SelectRow then only clears the selection.
      SelectRow(List()->RowCount() - 1);
      break;
    case kTsHintReread:
      Refresh();
      break;
    case kTsHintShowSelection:
      OnSelectionChanged();
      break;
    case kTsHintFocusList:
      setFocus();
      break;
    default:
      break;
  }
}

bool CTsCardListView::OnCommand(int id) {
  // A print command answers false without reaching the base list.
  return !IsCardPrintCommand(id) && CSmListView::OnCommand(id);
}

bool CTsCardListView::OnUpdateCommand(int id, CSmCmdUI& ui) {
  return !IsCardPrintCommand(id) && CSmListView::OnUpdateCommand(id, ui);
}

void CTsCardListView::Refresh() {
  CSmWaitWnd busy;
  std::vector<std::string> selected;
  GetSelectedTexts(selected);
  ShowNumbers(selected);
}

void CTsCardListView::ShowNumbers(const std::vector<std::string>& numbers) {
  LoadRows();
  SelectTexts(numbers);
  OnSelectionChanged();
}

void CTsCardListView::SelectRow(int row) {
  CSmListCtrl* list = List();
  {
    // Keeps clearSelection and setSelected from signalling, so OnSelectionChanged runs once, after
    // the block ends.
    const QSignalBlocker quiet(list);
    list->clearSelection();
    if (row >= 0 && row < list->RowCount()) {
      QTreeWidgetItem* item = list->topLevelItem(row);
      list->setCurrentItem(item);
      item->setSelected(true);
      list->scrollToItem(item);
    }
  }
  OnSelectionChanged();
}

void CTsCardListView::SelectNumber(const std::string& number) {
  for (int row = 0; row < List()->RowCount(); ++row) {
    // The first row whose column 0 equals the number wins.
    if (List()->topLevelItem(row)->text(0).toStdString() == number) return SelectRow(row);
  }
  SelectRow(List()->RowCount() - 1);
}

bool CTsCardChildFrm::Create() {
  m_resourceId = SM_IDR_EMPTY_MENU;
  return CFormChildFrm1::Create();
}

bool CTsCardChildFrm::PreTranslateMessage(QKeyEvent* event) {
  const Qt::KeyboardModifiers held =
      event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  // Ctrl, Shift or Alt with F5 goes to the base frame.
  if (event->key() != Qt::Key_F5 || held != Qt::NoModifier)
    return CFormChildFrm1::PreTranslateMessage(event);
  CSmCommandManager::Instance().Execute(kTsRefresh);
  return true;
}

void CTsCardChildFrm::SetContent(QWidget* content) {
  CFormChildFrm1::SetContent(content);
  if (!Splitter() || Splitter()->count() < 2) return;
  // Integer parts: width 1000 with m_parts 3 gives 333 and 666; 1000 is assumed without a main
  // window.
  const int width = CSmFrameWnd::Main() ? CSmFrameWnd::Main()->width() : 1000;
  Splitter()->setSizes({width / m_parts, width * (m_parts - 1) / m_parts});
}
