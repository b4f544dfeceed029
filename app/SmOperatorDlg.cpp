/*
 * Manages operators and their rights, and lets the signed-in operator change the password; the two
 * System-menu commands at the end open these dialogs only when a database is open. CSmOperatorDlg
 * shows one tab per right-code prefix, the operator list and a checkable rights list, and it
 * rebuilds the rights list whenever the tab or the selected operator changes. Checking a right
 * writes it at once. CSmOperatorList forwards its add, open, modify and delete commands to the
 * dialog, which opens CSmOperatorEditDlg and then reloads the list with the saved number selected.
 * CSmPasswordDlg works in two steps inside one dialog: it checks the old password, then takes the
 * new one twice and logs and stores the change.
 */
#include "app/SmOperatorDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "app/SmApp.h"
#include "app/SmMainFrm.h"
#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmFieldFocus.h"

namespace {

constexpr unsigned kOperatorTemplate = 810;
constexpr unsigned kOperatorEditTemplate = 811;
constexpr unsigned kPasswordTemplate = 812;
// Passed to SmLoggedChange as the log kind of a password change.
constexpr int kLogPassword = 3;
// The operator number the dialogs treat as the administrator: it cannot be deleted, its number is
// read-only when edited, only it is shown the first right, and its rights cannot be changed.
const char* const kAdmin = "101";

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Compares through QString so that Qt's case folding applies; it is used to compare the two
// entries of a new password.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---------------------------------------------------------------- 810

CSmOperatorList::CSmOperatorList(CSmOperatorDlg* dlg, QWidget* parent)
    : CSmListCtrl(parent), m_dlg(dlg) {}

// Open and modify need exactly one selected operator, because SelectedOperator is empty otherwise.
// Delete also excludes the administrator, which matches the guard in DeleteOperator.
bool CSmOperatorList::IsCommandAvailable(unsigned id) {
  switch (id) {
    case SM_ID_EDIT_PASTE:
      return false;
    case SM_ID_LIST_OPEN:
    case SM_ID_LIST_MODIFY:
      return !m_dlg->SelectedOperator().empty();
    case SM_ID_LIST_DELETE: {
      const std::string opno = m_dlg->SelectedOperator();
      return !opno.empty() && opno != kAdmin;
    }
    default:
      return true;
  }
}

void CSmOperatorList::Add() {
  m_dlg->AddOperator();
}

// Open and Modify both lead to the same edit dialog.
void CSmOperatorList::Open() {
  m_dlg->ModifyOperator();
}

void CSmOperatorList::Modify() {
  m_dlg->ModifyOperator();
}

void CSmOperatorList::Delete() {
  m_dlg->DeleteOperator();
}

CSmOperatorDlg::CSmOperatorDlg(CSmApp* app, QWidget* parent)
    : CSmAppDlg(kOperatorTemplate, app, parent) {
  setWindowTitle(QStringLiteral("操作员及其操作权限表"));
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QString::number(kTabs));
  m_tabs->addTab(QStringLiteral("共享权限"));
  // m_prefixes runs parallel to the tabs, so LoadRights can turn the current tab index into a
  // right-code prefix; index 0 is the shared prefix "00".
  m_prefixes.push_back("00");
  if (app) {
    for (CSmDataType* type : app->m_dataTypes) {
      m_tabs->addTab(
          Q(type->m_tabLabel.empty() ? std::to_string(type->m_number) : type->m_tabLabel));
      // Adding 100 and taking characters 1 and 2 gives two zero-padded digits for numbers 0 to 99:
      // 5 gives "105" and then "05", and 12 gives "112" and then "12".
      m_prefixes.push_back(std::to_string(type->m_number + 100).substr(1, 2));
    }
  }
  m_operators = new CSmOperatorList(this, this);
  m_operators->setObjectName(QString::number(kOperatorList));
  m_operators->SetDatabase(Db());
  m_operators->Initialize();
  m_operators->SetColumns({60, 120}, {"代码", "姓  名"});
  m_rights = new QTreeWidget(this);
  m_rights->setObjectName(QString::number(kRightList));
  m_rights->setHeaderLabels({QStringLiteral("操作权限")});
  m_rights->setRootIsDecorated(false);
  // Extended selection lets the context-menu toggle flip several rights at once.
  m_rights->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_rights->setContextMenuPolicy(Qt::CustomContextMenu);
  m_label = new QLabel(this);
  m_label->setObjectName(QString::number(kRightLabel));

  auto* lists = new QHBoxLayout;
  lists->addWidget(m_operators);
  auto* right = new QVBoxLayout;
  right->addWidget(m_label);
  right->addWidget(m_rights);
  lists->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.关闭")));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(lists);
  layout->addLayout(buttons);
  resize(560, 380);

  // Tab changes and selection changes both rebuild the rights list; LoadRights reads the current
  // tab and the selected operator itself.
  connect(m_tabs, &QTabBar::currentChanged, this, [this] { LoadRights(); });
  connect(m_operators, &QTreeWidget::itemSelectionChanged, this, [this] { LoadRights(); });
  // itemChanged also fires when LoadRights sets check states, which is why OnRightChanged checks
  // m_filling.
  connect(m_rights, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item) { OnRightChanged(item); });
  connect(m_rights, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    QAction* toggle = menu.addAction(QStringLiteral("收授操作权"));
    // The toggle only flips check states; each flip raises itemChanged, so OnRightChanged stores
    // every flipped right one by one.
    if (menu.exec(m_rights->viewport()->mapToGlobal(at)) == toggle) ToggleSelectedRights();
  });
  LoadOperators();
  m_operators->setFocus();
}

CSmDatabase* CSmOperatorDlg::Db() const {
  return App() ? App()->GetDatabase() : nullptr;
}

// Returns a code only when exactly one operator is selected. With none or several it returns an
// empty string, which every caller treats as no operator.
std::string CSmOperatorDlg::SelectedOperator() const {
  const QList<QTreeWidgetItem*> selected = m_operators->selectedItems();
  return selected.size() == 1 ? selected.front()->text(0).toStdString() : std::string();
}

// select names the operator to show after reloading. The first row is made current only when
// select is empty or FindText returns a negative index.
void CSmOperatorDlg::LoadOperators(const std::string& select) {
  m_operators->clear();
  CSmOperatorArray rows;
  LoadOperatorList(&rows, Db(), true);
  // Plain rows: the operator list has no check boxes.
  for (const CSmOperator& op : rows) new QTreeWidgetItem(m_operators, {Q(op.Opno), Q(op.Na)});
  // With no operators the rights list is still rebuilt, so it and its label are cleared instead of
  // showing the previous operator.
  if (m_operators->RowCount() == 0) {
    LoadRights();
    return;
  }
  if (select.empty() || m_operators->FindText(select, false) < 0) {
    m_operators->setCurrentItem(m_operators->topLevelItem(0));
  }
  LoadRights();
}

// m_filling stays true while items are built and checked, so the itemChanged signals this raises
// do not write rights back.
void CSmOperatorDlg::LoadRights() {
  m_filling = true;
  m_rights->clear();
  const std::string opno = SelectedOperator();
  const QList<QTreeWidgetItem*> selected = m_operators->selectedItems();
  // selected.front() is read only when opno is non-empty, which guarantees exactly one selected
  // item; column 1 holds the name.
  m_label->setText(opno.empty() ? QString()
                                : selected.front()->text(1) + QStringLiteral("的操作权限："));
  CSmStringList codes;
  CSmStringList names;
  if (App()) App()->GetRightList(codes, names);
  const int tab = m_tabs->currentIndex();
  // Nothing is listed without a single selected operator, or when the tab index falls outside
  // m_prefixes.
  if (!opno.empty() && tab >= 0 && tab < static_cast<int>(m_prefixes.size())) {
    for (size_t i = 0; i < codes.size(); ++i) {
      // The first right (system administration) is the administrator's alone: it is all he is
      // shown, and it is never offered to anyone else.
      const bool admin = opno == kAdmin;
      if (admin != (i == 0)) continue;
      // rfind at position 0 is a starts-with test: on tab 0, with prefix "00", code "0006" is
      // listed and a code beginning "05" is not.
      if (codes[i].rfind(m_prefixes[tab], 0) != 0) continue;
      // When no name exists at that index, the code is shown instead.
      auto* item = new QTreeWidgetItem(m_rights, {Q(i < names.size() ? names[i] : codes[i])});
      // The code is kept in UserRole so OnRightChanged can write it without parsing the shown
      // text.
      item->setData(0, Qt::UserRole, Q(codes[i]));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // The administrator's item is checked without a lookup; for anyone else each right is read
      // through HasRight.
      const bool held = admin || HasRight(opno, codes[i], Db());
      item->setCheckState(0, held ? Qt::Checked : Qt::Unchecked);
    }
  }
  m_filling = false;
}

// Writes one right at once. For the administrator, or when SetRight fails, the list is rebuilt
// from storage, which undoes the click; that rebuild runs with m_filling set, so it does not come
// back here.
void CSmOperatorDlg::OnRightChanged(QTreeWidgetItem* item) {
  if (m_filling) return;
  const std::string opno = SelectedOperator();
  const std::string code = item->data(0, Qt::UserRole).toString().toStdString();
  const bool grant = item->checkState(0) == Qt::Checked;
  // The administrator's rights are fixed; a failed change shows what is stored.
  if (opno == kAdmin || !SetRight(grant, opno, code, Db())) LoadRights();
}

void CSmOperatorDlg::ToggleSelectedRights() {
  for (QTreeWidgetItem* item : m_rights->selectedItems()) {
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
}

// The new number is one above the largest numeric code listed, padded with zeros to three digits:
// codes 101, 102 and 107 give "108". Codes that are not numbers count as 0 through toInt.
void CSmOperatorDlg::AddOperator() {
  int largest = 0;
  for (int i = 0; i < m_operators->topLevelItemCount(); ++i) {
    largest = std::max(largest, m_operators->topLevelItem(i)->text(0).toInt());
  }
  char number[16];
  std::snprintf(number, sizeof number, "%03d", largest + 1);
  // The empty old number tells the edit dialog to insert rather than update.
  CSmOperatorEditDlg dlg(App(), CSmOperator(number, "", ""), "", this);
  if (dlg.DoModal() == SM_IDOK) LoadOperators(dlg.Operator().Opno);
}

// The operator is read again from the database before editing; if that read fails, no dialog
// opens.
void CSmOperatorDlg::ModifyOperator() {
  const std::string opno = SelectedOperator();
  CSmOperator op;
  if (opno.empty() || !op.LoadByCode(opno, Db())) return;
  CSmOperatorEditDlg dlg(App(), op, opno, this);
  if (dlg.DoModal() != SM_IDOK) return;
  // When the edited operator is the one signed in, the environment takes the possibly changed
  // number and name, and the main window title is refreshed.
  if (App() && opno == App()->m_env.GetOperatorNo()) {
    App()->m_env.SetOperatorNo(dlg.Operator().Opno);
    App()->m_env.SetOperatorName(dlg.Operator().Na);
    if (auto* frame = dynamic_cast<CSmMainFrm*>(App()->GetMainWnd())) frame->UpdateTitle(true);
  }
  // Reloads with the saved number, which may differ from the old one, so the edited row stays
  // selected.
  LoadOperators(dlg.Operator().Opno);
}

void CSmOperatorDlg::DeleteOperator() {
  const std::string opno = SelectedOperator();
  if (opno.empty() || opno == kAdmin) return;
  // The list is reloaded only when the deletion reports success; the first row then becomes
  // current.
  if (::DeleteOperator(opno, Db())) LoadOperators();
}

// ---------------------------------------------------------------- 811

CSmOperatorEditDlg::CSmOperatorEditDlg(CSmApp* app, const CSmOperator& op,
                                       const std::string& oldNumber, QWidget* parent)
    : CSmAppDlg(kOperatorEditTemplate, app, parent), m_op(op), m_oldNumber(oldNumber) {
  // An empty oldNumber means adding; otherwise it is the key the update uses, so the number itself
  // can change.
  setWindowTitle(oldNumber.empty() ? QStringLiteral("增加操作员...")
                                   : QStringLiteral("修改操作员..."));
  m_number = new QLineEdit(Q(op.Opno), this);
  m_number->setObjectName(QString::number(kNumberEdit));
  // Three characters, the width of OPR.OPNO.
  m_number->setMaxLength(3);
  // The administrator's number cannot be edited.
  m_number->setReadOnly(oldNumber == kAdmin);
  m_name = new CSmEdit(this);
  m_name->setObjectName(QString::number(kNameEdit));
  // The width comes from kSmOperatorNameWidth, the same constant that sizes and widens OPR.NA.
  m_name->SetInputType("STRING NOT |[]'\"", kSmOperatorNameWidth);
  m_name->setText(Q(op.Na));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("代码："), m_number);
  form->addRow(QStringLiteral("姓名："), m_name);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, QStringLiteral("&S.保存")));
  buttons->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.取消")));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

// Builds the operator from the trimmed fields and refuses an invalid number or an empty name,
// focusing the field at fault. It then inserts or updates. m_op changes only after a successful
// save, so Operator() gives the caller the stored values.
bool CSmOperatorEditDlg::ValidateAndSave() {
  CSmOperator op = m_op;
  op.Opno = m_number->text().trimmed().toStdString();
  op.Na = m_name->text().trimmed().toStdString();
  if (!IsValidOperatorNumber(op.Opno)) return SmRefuse("代码应不小于101，请重输！", m_number);
  if (op.Na.empty()) return SmRefuse("姓名不能为空，请重输！", m_name);
  CSmDatabase* db = App() ? App()->GetDatabase() : nullptr;
  // When a modified operator has the same number and name as before, it returns true without
  // writing.
  if (!m_oldNumber.empty() && op.Opno == m_op.Opno && op.Na == m_op.Na) return true;
  const bool saved = m_oldNumber.empty() ? op.Insert(db) : op.Update(m_oldNumber, db);
  if (!saved) return false;
  m_op = op;
  return true;
}

// ---------------------------------------------------------------- 812

CSmPasswordDlg::CSmPasswordDlg(CSmApp* app, QWidget* parent)
    : CSmAppDlg(kPasswordTemplate, app, parent) {
  setWindowTitle(QStringLiteral("操作员口令设置"));
  m_label = new QLabel(QStringLiteral("输入老口令："), this);
  m_label->setObjectName(QString::number(kPromptLabel));
  m_first = new QLineEdit(this);
  m_first->setObjectName(QString::number(kFirstEdit));
  m_second = new QLineEdit(this);
  m_second->setObjectName(QString::number(kSecondEdit));
  for (QLineEdit* edit : {m_first, m_second}) {
    edit->setMaxLength(kSmPasswordMaxLength);
    edit->setEchoMode(QLineEdit::Password);
  }
  // The second field stays disabled until the old password has passed.
  m_second->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, QStringLiteral("&O.确定")));
  buttons->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.取消")));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_first);
  layout->addWidget(m_second);
  layout->addLayout(buttons);
}

// Runs on each OK press. Step 0 checks the old password and, when it passes, turns the same fields
// into the two new-password entries; it returns false so the dialog stays open. Step 1 compares
// the entries and stores the new password.
bool CSmPasswordDlg::ValidateAndSave() {
  if (!App() || !App()->GetDatabase()) return false;
  CSmEnvironment& env = App()->m_env;
  CSmOperator op;
  // The signed-in operator is read again on every press; if the read fails, nothing happens.
  if (!op.LoadByCode(env.GetOperatorNo(), App()->GetDatabase())) return false;
  const std::string first = m_first->text().toStdString();
  if (m_step == 0) {
    if (!op.CheckPassword(first, App()->GetDatabase()))
      return SmRefuse("老口令校验不能通过！", m_first);
    m_step = 1;
    m_oldPassword = first;
    m_label->setText(QStringLiteral("输入口令："));
    m_first->clear();
    m_second->clear();
    m_second->setEnabled(true);
    m_first->setFocus();
    return false;
  }
  // The two entries are compared without regard to case.
  if (!SameIgnoringCase(first, m_second->text().toStdString()))
    return SmRefuse("两次输入不一致！请重新确认。", m_first);
  // Entering the old password again counts as success, with nothing written or logged.
  if (first == m_oldPassword) return true;
  op.Psd = first;
  CSmDatabase* db = App()->GetDatabase();
  // A false result keeps the dialog open and leaves the environment's password unchanged.
  if (!SmLoggedChange(
          db, kLogPassword, [&] { return op.SetPassword(db); },
          [&] { return "操作员(" + op.Opno + ")"; }))
    return false;
  // The environment keeps the stored form of the password, not the typed text.
  env.SetOperatorPassword(op.StoredPassword());
  // An empty new password gets the message that the password has been removed.
  SmMessageBox(first.empty() ? "您的口令已被取消!" : "您的口令设置成功，请牢记之！",
               SM_MB_OK | SM_MB_ICONINFORMATION);
  return true;
}

// ---------------------------------------------------------------- the System menu's commands

void CSmApp::OnOperators() {
  // Without an open database, neither dialog opens.
  if (!GetDatabase()) return;
  CSmOperatorDlg dlg(this, GetMainWnd());
  dlg.DoModal();
}

void CSmApp::OnPassword() {
  if (!GetDatabase()) return;
  CSmPasswordDlg dlg(this, GetMainWnd());
  dlg.DoModal();
}
