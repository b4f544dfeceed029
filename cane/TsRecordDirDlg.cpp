/*
 * Provides a directory dialog built around a list, for subclasses that supply columns, rows and
 * record cards. The list forwards commands, context-menu changes, command availability, column
 * alignment, its icon and Add, Open, Modify and Delete to the dialog. The dialog checks the
 * maintenance right in module 16, runs the subclass's RunCard, DeleteRecord or LoadPicked, then
 * refills the list and reselects by code. In picker mode Open and OK load the chosen record and
 * close the dialog.
 */
#include "cane/TsRecordDirDlg.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmMenuCommands.h"

namespace {

constexpr int kCaneModule = 16;
constexpr int kListId = 1056;

}  // namespace

// ---------------------------------------------------------------- the list

CTsRecordList::CTsRecordList(CTsRecordDirDlg* dlg, QWidget* parent)
    : CSmListCtrl(parent), m_dlg(dlg) {}

bool CTsRecordList::OnCommand(unsigned id) {
  // Subclass commands are offered first; the list's own handling runs only when the dialog
  // declines the id.
  return m_dlg->OnExtraCommand(id) || CSmListCtrl::OnCommand(id);
}

void CTsRecordList::CustomizeContextMenu(QMenu* popup) {
  QAction* cut = nullptr;
  for (QAction* action : popup->actions()) {
    // The last action carrying the cut id becomes the insertion point; the subclass's items go in
    // before it, and then the edit commands are removed.
    if (action->data().toUInt() == SM_ID_EDIT_CUT) cut = action;
  }
  m_dlg->AddMenuItems(popup, cut);
  SmRemoveMenuCommands(popup,
                       {SM_ID_EDIT_CUT, SM_ID_EDIT_COPY, SM_ID_EDIT_PASTE, SM_ID_EDIT_SELECT_ALL});
}

bool CTsRecordList::IsCommandAvailable(unsigned id) {
  return m_dlg->IsCommandAvailable(id);
}

Qt::Alignment CTsRecordList::GetColumnFormat(int column) {
  return m_dlg->GetColumnFormat(column);
}

std::vector<unsigned> CTsRecordList::GetIconIds() {
  return {m_dlg->GetIconId()};
}

void CTsRecordList::Add() {
  m_dlg->OnAdd();
}

void CTsRecordList::Open() {
  m_dlg->OnOpen();
}

void CTsRecordList::Modify() {
  m_dlg->OnModify();
}

void CTsRecordList::Delete() {
  m_dlg->OnDelete();
}

// ---------------------------------------------------------------- the dialog

CTsRecordDirDlg::CTsRecordDirDlg(unsigned templateId, bool picker, CSmDatabase* db,
                                 const std::string& code, const char* right, int logCode,
                                 QWidget* parent)
    : CSmDlg(templateId, parent),
      m_picker(picker),
      m_db(db),
      m_start(code),
      m_right(right),
      m_logCode(logCode),
      m_list(new CTsRecordList(this, this)) {
  setObjectName(QString::number(templateId));
  m_list->setObjectName(QString::number(kListId));
  m_list->SetDatabase(db);
  auto* page = new QVBoxLayout(this);
  page->addWidget(m_list);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, QStringLiteral("&O.确定")));
  buttons->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.关闭")));
  page->addLayout(buttons);
  resize(760, 420);
}

bool CTsRecordDirDlg::CanMaintain() const {
  return HasSmRight(kCaneModule, m_right);
}

std::string CTsRecordDirDlg::SelectedCode() const {
  const int row = m_list->FirstSelected();
  // The code is column 0's text; with nothing selected it is empty.
  return row < 0 ? std::string() : m_list->topLevelItem(row)->text(0).toStdString();
}

void CTsRecordDirDlg::SelectCode(const std::string& code) {
  m_list->clearSelection();
  // The selection is cleared first, so a code that is not found leaves nothing selected.
  const int row = m_list->FindText(code, false);
  if (row >= 0) m_list->setCurrentItem(m_list->topLevelItem(row));
}

void CTsRecordDirDlg::OnInitDialog() {
  CSmDlg::OnInitDialog();
  m_list->Initialize();
  m_list->setAllColumnsShowFocus(true);
  // Columns must exist before FillList adds rows, and the start code can be selected only after
  // they are filled.
  SetupColumns();
  FillList();
  SelectCode(m_start);
  m_list->setFocus();
}

bool CTsRecordDirDlg::IsCommandAvailable(unsigned id) {
  // Add needs only the right, Open is also allowed in a picker without it, and Modify and Delete
  // need exactly one selected row.
  const bool one = m_list->selectedItems().size() == 1;
  switch (id) {
    case SM_ID_LIST_ADD:
      return CanMaintain();
    case SM_ID_LIST_OPEN:
      return m_picker || CanMaintain();
    case SM_ID_LIST_MODIFY:
    case SM_ID_LIST_DELETE:
      return one && CanMaintain();
    case SM_ID_EDIT_CUT:
    case SM_ID_EDIT_COPY:
    case SM_ID_EDIT_PASTE:
      return false;
    default:
      return true;
  }
}

void CTsRecordDirDlg::OnAdd() {
  if (!CanMaintain()) return;
  std::string code = SelectedCode();
  // Each saved card refills the list and opens the next card starting from the code just saved,
  // until the user cancels.
  while (RunCard(code, true)) {
    FillList();
    SelectCode(code);
  }
}

void CTsRecordDirDlg::OnOpen() {
  if (m_picker) {
    OnOK();
  } else {
    OnModify();
  }
}

void CTsRecordDirDlg::OnModify() {
  if (m_list->selectedItems().size() != 1 || !CanMaintain()) return;
  std::string code = SelectedCode();
  if (!RunCard(code, false)) return;
  FillList();
  SelectCode(code);
}

void CTsRecordDirDlg::OnDelete() {
  if (m_list->selectedItems().size() != 1 || !CanMaintain()) return;
  const std::string code = SelectedCode();
  const int row = m_list->FirstSelected();
  bool deleted = false;
  // The result of DeleteRecord is kept apart, so a refused delete can be told from a failed log
  // write.
  const bool stored = SmLoggedChange(
      Database(), m_logCode, [&] { return deleted = DeleteRecord(code); },
      [&] { return FormatStr("删除：%s", code.c_str()); });
  if (!stored) {
    // A log row that could not be written has said so; the record stays.
    if (!deleted) SmMessageBox(DeleteRefusal(), SM_MB_ICONERROR);
    return;
  }
  FillList();
  const int rows = m_list->RowCount();
  if (rows > 0)
    SelectCode(m_list->topLevelItem(row < rows ? row : rows - 1)->text(0).toStdString());
}

void CTsRecordDirDlg::OnOK() {
  if (!m_picker) {
    // Outside a picker OK modifies and the dialog stays open.
    OnModify();
    return;
  }
  // A picker closes only with exactly one selected row that LoadPicked can load.
  if (m_list->selectedItems().size() != 1 || !LoadPicked(SelectedCode())) return;
  EndOK();
}
