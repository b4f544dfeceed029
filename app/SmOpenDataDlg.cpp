/*
 * Lets the user pick a year data file, choose an operator and log in. CBookDirTree lists account
 * sets and their year files, either as folders under a root folder (kind 0) or as ODBC data
 * sources with their account sets (any other kind); each item keeps its level, path, data source
 * and set code in item data roles, and the tree's menu commands call back into the dialog.
 * Choosing a year opens a copy of the environment as administrator only to fill the operator
 * combo, while ValidateAndSave later opens the dialog's own environment with the chosen operator,
 * checks the password and file stamp, and leaves the file open. Whenever the root folder changes,
 * m_rootDir and the environment's root are set together before the tree is refilled.
 */
#include "app/SmOpenDataDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "app/SmApp.h"
#include "app/SmBookStore.h"
#include "app/SmDbLoginDlg.h"
#include "app/SmServerYearFile.h"
#include "core/SmDatabase.h"
#include "core/SmLogInBound.h"
#include "core/SmOdbcBackend.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmFieldFocus.h"
#include "ui/SmFolderDlg.h"
#include "ui/SmWaitWnd.h"

namespace {

constexpr unsigned kOpenDataTemplate = 815;
// Ids of the two actions CustomizeContextMenu adds; OnCommand and IsCommandAvailable match them
// against each action's data.
constexpr int kRefresh = 43112;
constexpr int kConvert = 43161;
// Data roles of column 0: the path is a file or folder path for folders, and a source name,
// "source/code" or database name for servers; the source and code roles are set only on server
// items.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kSourceRole = Qt::UserRole + 2;
constexpr int kCodeRole = Qt::UserRole + 3;
constexpr int kServerKind = 1;  // data sources are reached through ODBC

// Paths compared ignoring case and slash direction.
QString PathKey(const std::string& path) {
  QString key = QString::fromStdString(path);
  key.replace('\\', '/');
  while (key.size() > 1 && key.endsWith('/')) key.chop(1);
  return key.toLower();
}

std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Added to a set's or a year's caption while it is being restored; the tree later finds it with
// endsWith, so adding and checking must use this same text.
constexpr const char* kRestoringNote = " （正在恢复数据）";

// What the tree shows of a server's account set: its code and name, or why it does not open.
std::string SetCaption(const SmServerAccountSet& set) {
  // A foreign encoding is shown before a restore; only a set that is neither gets its code and
  // name.
  if (set.closed == SmServerAccountSet::Closed::ForeignEncoding)
    return set.code + " （字符集不是UTF8，不能打开）";
  if (set.closed == SmServerAccountSet::Closed::Restoring) return set.code + kRestoringNote;
  return set.code + " " + set.name;
}

// Every item below (and with) the item, depth first.
void CollectItems(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& out) {
  // Pre-order: each item comes before its children.
  out.push_back(item);
  for (int i = 0; i < item->childCount(); ++i) CollectItems(item->child(i), out);
}

}  // namespace

// ---------------------------------------------------------------- account-set tree

CBookDirTree::CBookDirTree(CSmOpenDataFileDlg* dlg, QWidget* parent)
    : CSmTreeCtrl(nullptr, parent), m_dlg(dlg) {
  setObjectName(QString::number(CSmOpenDataFileDlg::kTree));
}

int CBookDirTree::LevelOf(const QTreeWidgetItem* item) {
  // A null item gives -1, so no selection matches any level.
  return item ? item->data(0, kLevelRole).toInt() : -1;
}

std::string CBookDirTree::PathOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kPathRole).toString().toStdString() : std::string();
}

void CBookDirTree::Fill(int kind, const std::string& root, const std::string& ext) {
  // Expanded items and the current item are remembered by PathKey, so that after the rebuild the
  // same places are expanded and selected again, wherever their keys still exist.
  std::vector<QString> expanded;
  QString selected;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    std::vector<QTreeWidgetItem*> items;
    CollectItems(topLevelItem(i), items);
    for (QTreeWidgetItem* item : items) {
      if (item->isExpanded()) expanded.push_back(PathKey(PathOf(item)));
    }
  }
  if (currentItem()) selected = PathKey(PathOf(currentItem()));
  clear();
  m_kind = kind;
  m_root = root;
  m_ext = ext;
  auto* top = new QTreeWidgetItem(this);
  top->setData(0, kLevelRole, kTop);
  // A non-zero kind lists data sources; zero lists folders under the root.
  if (kind != 0) {
    top->setText(0, QStringLiteral("数据源"));
    FillServer(top, ext);
  } else {
    FillFolders(top, root, ext);
  }
  top->setExpanded(true);
  std::vector<QTreeWidgetItem*> items;
  CollectItems(top, items);
  for (QTreeWidgetItem* item : items) {
    const QString key = PathKey(PathOf(item));
    if (std::find(expanded.begin(), expanded.end(), key) != expanded.end()) item->setExpanded(true);
    if (!selected.isEmpty() && key == selected) setCurrentItem(item);
  }
}

// Three levels below the top: data source (given the kAccountSet level, which is why
// IsDataSourceSelected tests that level), account set (kServerSet) and year (kYearFile). A year's
// path is the database name SmServerDatabaseName gives.
void CBookDirTree::FillServer(QTreeWidgetItem* top, const std::string& ext) {
  for (const SmServerSource& found : CSmBookStore::ListServerSources(ext)) {
    const QString sourceName = QString::fromStdString(found.name);
    auto* source = new QTreeWidgetItem(top);
    source->setText(0, sourceName);
    source->setData(0, kLevelRole, kAccountSet);
    source->setData(0, kPathRole, sourceName);
    source->setData(0, kSourceRole, sourceName);
    for (const SmServerAccountSet& set : found.sets) {
      const QString code = QString::fromStdString(set.code);
      auto* setItem = new QTreeWidgetItem(source);
      setItem->setText(0, QString::fromStdString(SetCaption(set)));
      setItem->setData(0, kLevelRole, kServerSet);
      setItem->setData(0, kPathRole, sourceName + "/" + code);
      setItem->setData(0, kSourceRole, sourceName);
      setItem->setData(0, kCodeRole, code);
      for (int year : set.years) {
        auto* yearItem = new QTreeWidgetItem(setItem);
        yearItem->setText(0, QString::number(year) + QStringLiteral(" 年"));
        yearItem->setData(0, kLevelRole, kYearFile);
        yearItem->setData(0, kPathRole,
                          QString::fromStdString(SmServerDatabaseName(ext, set.code, year)));
        // Years also carry source and code, so SelectedDataSource and SelectedServerCode work from
        // a year as from its set.
        yearItem->setData(0, kSourceRole, sourceName);
        yearItem->setData(0, kCodeRole, code);
      }
    }
  }
}

// The top item is the root folder, with sets at the kAccountSet level holding folder paths and
// years holding full file paths; no source or code role is set here.
void CBookDirTree::FillFolders(QTreeWidgetItem* top, const std::string& root,
                               const std::string& ext) {
  top->setText(0, QString::fromStdString(root));
  top->setData(0, kPathRole, QString::fromStdString(root));
  for (const SmFolderBook& book : CSmBookStore::ListFolderBooks(root, ext)) {
    auto* setItem = new QTreeWidgetItem(top);
    setItem->setText(0, QString::fromStdString(book.name));
    setItem->setData(0, kLevelRole, kAccountSet);
    setItem->setData(0, kPathRole, QString::fromStdString(book.path));
    for (const std::string& file : book.files) {
      const QFileInfo info(QString::fromStdString(file));
      auto* fileItem = new QTreeWidgetItem(setItem);
      fileItem->setText(0, info.fileName());
      fileItem->setData(0, kLevelRole, kYearFile);
      fileItem->setData(0, kPathRole, info.filePath());
    }
  }
}

// Only year items are matched. A server year's path is just a database name, so with a source the
// item must also belong to that data source; folder years carry no source, so a non-empty source
// never matches them.
bool CBookDirTree::SelectFile(const std::string& file, const std::string& source) {
  if (file.empty() || topLevelItemCount() == 0) return false;
  std::vector<QTreeWidgetItem*> items;
  CollectItems(topLevelItem(0), items);
  const QString key = PathKey(file);
  for (QTreeWidgetItem* item : items) {
    if (LevelOf(item) != kYearFile || PathKey(PathOf(item)) != key) continue;
    if (!source.empty() && item->data(0, kSourceRole).toString().toStdString() != source) continue;
    // Every ancestor is expanded so that the selected year can be seen.
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
    setCurrentItem(item);
    return true;
  }
  return false;
}

bool CBookDirTree::GetSelection(std::string& folder, std::string& file) const {
  const QTreeWidgetItem* item = currentItem();
  // Only a year counts as a selection.
  if (LevelOf(item) != kYearFile) return false;
  file = PathOf(item);
  if (m_kind != 0) {
    folder = item->data(0, kSourceRole).toString().toStdString();
    // For servers, `folder` receives the data source name.
    return !file.empty();
  }
  folder = PathOf(item->parent());
  const QFileInfo info(QString::fromStdString(file));
  // For folders, a file removed or turned into a directory since the fill is refused.
  return info.exists() && !info.isDir();
}

std::string CBookDirTree::SelectedAccountSet() const {
  const QTreeWidgetItem* item = currentItem();
  // From a year, its set is looked at. In server mode the kAccountSet level is the data source and
  // a year's parent is kServerSet, so a server year gives an empty string.
  if (LevelOf(item) == kYearFile) item = item->parent();
  return LevelOf(item) == kAccountSet ? item->text(0).toStdString() : std::string();
}

bool CBookDirTree::IsDataSourceSelected() const {
  return m_kind != 0 && LevelOf(currentItem()) == kAccountSet;
}

std::string CBookDirTree::SelectedDataSource() const {
  const QTreeWidgetItem* item = currentItem();
  if (m_kind == 0 || !item) return {};
  return item->data(0, kSourceRole).toString().toStdString();
}

std::string CBookDirTree::SelectedServerCode() const {
  const QTreeWidgetItem* item = currentItem();
  if (m_kind == 0 || !item) return {};
  // Empty at the top and source levels, since only set and year items carry a code.
  return item->data(0, kCodeRole).toString().toStdString();
}

std::vector<std::string> CBookDirTree::ServerCodes(const std::string& source) const {
  std::vector<std::string> codes;
  if (m_kind == 0 || topLevelItemCount() == 0) return codes;
  const QTreeWidgetItem* top = topLevelItem(0);
  for (int i = 0; i < top->childCount(); ++i) {
    const QTreeWidgetItem* node = top->child(i);
    // Exact string comparison with the source item's path, not PathKey.
    if (PathOf(node) != source) continue;
    for (int k = 0; k < node->childCount(); ++k)
      codes.push_back(node->child(k)->data(0, kCodeRole).toString().toStdString());
  }
  return codes;
}

void CBookDirTree::ShowSelectionRestoring(bool restoring) {
  QTreeWidgetItem* item = currentItem();
  if (LevelOf(item) != kYearFile) return;
  const QString note = QString::fromUtf8(kRestoringNote);
  QString text = item->text(0);
  // Any note already present is removed first, so repeated calls never stack it.
  if (text.endsWith(note)) text.chop(note.size());
  const QTreeWidgetItem* set = item->parent();
  // The year is marked only when its set does not already show the note.
  if (restoring && !(set && set->text(0).endsWith(note))) text += note;
  item->setText(0, text);
}

bool CBookDirTree::SelectionNamesRestoringSet() const {
  const QTreeWidgetItem* item = currentItem();
  if (m_kind == 0 || LevelOf(item) != kYearFile) return false;
  const QTreeWidgetItem* set = item->parent();
  // True for the last child year of a set whose caption carries the note: the set was listed from
  // that year, so opening it can give the set its name.
  return set && set->child(set->childCount() - 1) == item &&
         set->text(0).endsWith(QString::fromUtf8(kRestoringNote));
}

void CBookDirTree::ShowSelectionOpened(const std::string& setName) {
  const bool namesSet = SelectionNamesRestoringSet();
  ShowSelectionRestoring(false);
  if (!namesSet) return;
  // The set's caption is rebuilt from its code and the name read from the opened year.
  QTreeWidgetItem* set = currentItem()->parent();
  SmServerAccountSet shown;
  shown.code = set->data(0, kCodeRole).toString().toStdString();
  shown.name = setName;
  set->setText(0, QString::fromStdString(SetCaption(shown)));
}

void CBookDirTree::CustomizeContextMenu(QMenu* popup) {
  QAction* separatorAfterDelete = nullptr;
  for (QAction* action : popup->actions()) {
    const int id = action->data().toInt();
    // Cut, copy and paste are always removed; Modify is removed for folders and becomes the data
    // source setup command for servers.
    if (id == SM_ID_EDIT_CUT || id == SM_ID_EDIT_COPY || id == SM_ID_EDIT_PASTE) {
      popup->removeAction(action);
    } else if (id == SM_ID_LIST_MODIFY && m_kind == 0) {
      popup->removeAction(action);
    } else if (id == SM_ID_LIST_MODIFY) {
      action->setText(QStringLiteral("配置(&M)\tCtrl+M"));
    }
  }
  for (QAction* action : popup->actions()) {
    if (action->isSeparator()) {
      separatorAfterDelete = action;
      break;
    }
  }
  // The label names the other kind, the one the selection would be converted into.
  const QString convert = QStringLiteral("转换成%1数据文件 ...")
                              .arg(m_kind != 0 ? QStringLiteral("Access") : "SQL Server");
  auto add = [&](int id, const QString& text) {
    auto* action = new QAction(text, popup);
    action->setData(id);
    // New actions go before the first separator left in the menu; with none, a null `before`
    // appends them at the end.
    popup->insertAction(separatorAfterDelete, action);
  };
  add(kConvert, convert);
  popup->insertSeparator(separatorAfterDelete);
  add(kRefresh, QStringLiteral("刷新"));
  add(SM_ID_EDIT_FIND, QStringLiteral("搜索 ..."));
}

bool CBookDirTree::IsCommandAvailable(int id) {
  std::string folder;
  std::string file;
  switch (id) {
    case SM_ID_LIST_OPEN:
    case SM_ID_LIST_DELETE:
      // Open and delete take either a valid year or a selected data source.
      return GetSelection(folder, file) || IsDataSourceSelected();
    case SM_ID_LIST_MODIFY:
      return IsDataSourceSelected();
    case SM_ID_EDIT_CUT:
    case SM_ID_EDIT_COPY:
    case SM_ID_EDIT_PASTE:
      return false;
    case kConvert:
      return GetSelection(folder, file);
    case SM_ID_EDIT_FIND:
      return m_dlg->CanSearchBooks();
    // Ids not listed here stay enabled.
    default:
      return true;
  }
}

void CBookDirTree::Add() {
  m_dlg->OnNewFile();
}

void CBookDirTree::Open() {
  // Opening a data source asks for its log-in user instead of opening a file.
  if (IsDataSourceSelected()) {
    m_dlg->OnSetDataSourceUser();
    return;
  }
  m_dlg->OnOK();
}

void CBookDirTree::Modify() {
  m_dlg->OnConfigureDataSource();
}

void CBookDirTree::Delete() {
  m_dlg->OnDelete();
}

bool CBookDirTree::OnCommand(int id) {
  if (id == SM_ID_EDIT_FIND) {
    m_dlg->OnSearchBooks();
    return true;
  }
  if (id == kConvert) {
    m_dlg->OnConvert();
    return true;
  }
  // Ids not handled here return false so the caller can deal with them.
  if (id != kRefresh) return false;
  CSmWaitWnd wait;
  m_dlg->RefillTree();
  return true;
}

// ---------------------------------------------------------------- dialog

CSmOpenDataFileDlg::CSmOpenDataFileDlg(const CSmEnvironment& env, int moduleId, CSmApp* app,
                                       QWidget* parent)
    : CSmAppDlg(kOpenDataTemplate, app, parent), m_env(env), m_moduleId(moduleId) {
  setWindowTitle(QStringLiteral("打开Vornel数据文件"));
  m_rootDir = TrimSlashes(env.GetRootDir());
  const std::string& file = env.GetDataFileName();
  if (env.GetDatabaseKind() == 0 && !file.empty()) {
    const QString key = PathKey(file);
    // The "/" added to the root keeps "/books2/..." from counting as inside "/books".
    if (m_rootDir.empty() || !key.startsWith(PathKey(m_rootDir) + "/")) {
      // The account set's folder holds the file; the folder above it holds the account sets.
      const QDir set = QFileInfo(QString::fromStdString(file)).absoluteDir();
      QDir root = set;
      root.cdUp();
      m_rootDir = TrimSlashes(root.absolutePath().toStdString());
    }
  }
  // m_env is the dialog's own copy of the environment; the new root is stored in it.
  m_env.SetRootDir(m_rootDir);
  m_opno = env.GetOperatorNo();
  // The operator logged in when the dialog opened; ValidateAndSave lets that operator log in again
  // with an empty password.
  m_startOp = CSmOperator(env.GetOperatorNo(), env.GetOperatorName(), env.GetOperatorPassword());

  m_kindCombo = new QComboBox(this);
  m_kindCombo->setObjectName(QString::number(kKindCombo));
  m_kindCombo->addItems({QStringLiteral("Access 数据库"), QStringLiteral("SQL Server 数据库")});
  // The combo index is used directly as the database kind: 0 for folders, 1 for servers.
  m_kindCombo->setCurrentIndex(env.GetDatabaseKind() != 0 ? 1 : 0);
  m_moduleCombo = new QComboBox(this);
  m_moduleCombo->setObjectName(QString::number(kModuleCombo));
  std::vector<CSmModuleInfo> infos;
  if (app) app->GetModuleInfos(infos);
  int chosen = 0;
  for (size_t i = 0; i < infos.size(); ++i) {
    const CSmModuleInfo& info = infos[i];
    const std::string text =
        info.m_suffix.empty() ? info.m_title : info.m_title + "(" + info.m_suffix + "版)";
    // Module id in the default user role, its file extension in UserRole + 1, which ModuleExt
    // reads.
    m_moduleCombo->addItem(QString::fromStdString(text), info.m_id);
    m_moduleCombo->setItemData(static_cast<int>(i), QString::fromStdString(info.m_ext),
                               Qt::UserRole + 1);
    // `chosen` stays 0 when moduleId is below 1 or no module has it.
    if (moduleId >= 1 && info.m_id == moduleId) chosen = static_cast<int>(i);
  }
  if (!infos.empty()) m_moduleCombo->setCurrentIndex(chosen);
  // With only one module the combo is hidden.
  m_moduleCombo->setVisible(infos.size() > 1);
  m_operatorCombo = new QComboBox(this);
  m_operatorCombo->setObjectName(QString::number(kOperatorCombo));
  // Takes every character the password dialog lets an operator set.
  auto* password = new CSmEdit(this);
  password->setEchoMode(QLineEdit::Password);
  password->setMaxLength(kSmPasswordMaxLength);
  password->setObjectName(QString::number(kPasswordEdit));
  m_password = password;
  m_tree = new CBookDirTree(this, this);

  auto* left = new QVBoxLayout;
  left->addWidget(m_kindCombo);
  left->addWidget(m_moduleCombo);
  left->addWidget(m_tree, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("操作员："), this));
  right->addWidget(m_operatorCombo);
  right->addWidget(new QLabel(QStringLiteral("口令："), this));
  right->addWidget(m_password);
  right->addStretch();
  right->addWidget(AddButton(kRootButton, QStringLiteral("&B.账套位置")));
  right->addWidget(AddButton(kSearchButton, QStringLiteral("&F.搜索")));
  right->addWidget(AddButton(kNewButton, QStringLiteral("&N.新建")));
  right->addWidget(AddButton(SM_ID_OK, QStringLiteral("&O.打开")));
  right->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.取消")));
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
  resize(520, 360);

  connect(m_kindCombo, &QComboBox::currentIndexChanged, this,
          [this](int index) { OnKindChanged(index); });
  connect(m_moduleCombo, &QComboBox::currentIndexChanged, this, [this] { RefillTree(); });
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
  // The kind index was set before the signal was connected, so the first fill is started here.
  OnKindChanged(m_kindCombo->currentIndex());
  m_tree->SelectFile(file);
}

std::string CSmOpenDataFileDlg::ModuleExt() const {
  const std::string ext = m_moduleCombo->currentData(Qt::UserRole + 1).toString().toStdString();
  // "tsd" when there is no module or its extension is empty.
  return ext.empty() ? "tsd" : ext;
}

void CSmOpenDataFileDlg::RefillTree() {
  m_tree->Fill(m_env.GetDatabaseKind(), m_rootDir, ModuleExt());
}

void CSmOpenDataFileDlg::OnKindChanged(int kind) {
  m_env.SetKind(kind);
  // Choosing a root folder only applies to folders; searching follows CanSearchBooks.
  if (QWidget* button = Control(kRootButton)) button->setEnabled(kind == 0);
  if (QWidget* button = Control(kSearchButton)) button->setEnabled(CanSearchBooks());
  RefillTree();
}

void CSmOpenDataFileDlg::OnSelectionChanged() {
  std::string folder;
  std::string file;
  // Choosing the file whose operators are already listed does not open it again.
  if (!m_tree->GetSelection(folder, file) || file == m_loadedFile) return;
  LoadOperators(folder, file, false);
}

bool CSmOpenDataFileDlg::LoadOperators(const std::string& folder, const std::string& file,
                                       bool show) {
  // A file that did not open is opened again when it is chosen again.
  m_loadedFile.clear();
  m_operatorCombo->clear();
  // A log-in to the year: within its bound in all, a connection dropped or not answered in it said
  // once (when `show`), as the open failing.
  const CSmLogInBound logIn;
  const CSmLogInSaysLoss saysLoss;
  const int kind = m_env.GetDatabaseKind();
  // A server year still being restored is only marked in the tree, not opened.
  if (kind != 0 && SmServerDatabaseRestoring(kind, m_env.SavedLogin(kind, folder), file)) {
    m_tree->ShowSelectionRestoring(true);
    if (show) SmMessageBox(kSmRestoreReadText, SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  // A copy opened as administrator, so the dialog's own environment stays closed until
  // ValidateAndSave.
  CSmEnvironment copy(m_env);
  if (!copy.OpenFile(folder, file, CSmBookStore::kAdministrator, show)) return false;
  CSmOperatorArray operators;
  LoadOperatorList(&operators, copy.GetDatabase(), true);
  // A set listed while its newest year was being restored takes its name from that year.
  const std::string setName =
      m_tree->SelectionNamesRestoringSet()
          ? TrimChars(copy.GetDatabase()->QueryCountString("max(Na) From SysTab"))
          : std::string();
  // With `show`, a lost connection is reported in a box; otherwise it is only tested.
  const bool lost = show ? SayLoss(*copy.Connection()) : copy.Connection()->ConnectionGone();
  copy.Close();
  if (lost) return false;
  m_tree->ShowSelectionOpened(setName);
  m_loadedFile = file;
  int remembered = -1;
  for (const CSmOperator& op : operators) {
    // Entries read "Opno Na"; the operator remembered in m_opno is selected again.
    if (op.Opno == m_opno) remembered = m_operatorCombo->count();
    m_operatorCombo->addItem(QString::fromStdString(op.Opno + " " + op.Na));
  }
  // With no match and several operators, index 1 is chosen; otherwise the combo keeps its own
  // current item.
  if (remembered < 0 && m_operatorCombo->count() > 1) remembered = 1;
  if (remembered >= 0) m_operatorCombo->setCurrentIndex(remembered);
  m_password->setFocus();
  // True only when the file listed an operator; ValidateAndSave treats an empty combo as a reason
  // to try again.
  return m_operatorCombo->count() > 0;
}

bool CSmOpenDataFileDlg::OnCommand(unsigned id) {
  switch (id) {
    case kRootButton:
      OnRootFolder();
      return true;
    case kNewButton:
      OnNewFile();
      return true;
    case kSearchButton:
      OnSearchBooks();
      return true;
    default:
      return CSmAppDlg::OnCommand(id);
  }
}

bool CSmOpenDataFileDlg::CanSearchBooks() const {
  // Searching only applies to folders, and only when the application offers a book search.
  return m_env.GetDatabaseKind() == 0 && App() && App()->HasBookSearch();
}

void CSmOpenDataFileDlg::OnSearchBooks() {
  if (!CanSearchBooks()) return;
  const std::string file = App()->RunBookSearch(this);
  // Nothing happens when the search was cancelled or the file is already in the tree.
  if (file.empty() || m_tree->SelectFile(file)) return;
  // A set outside the folder shown: show the folder that holds it.
  QDir root = QFileInfo(QString::fromStdString(file)).absoluteDir();
  root.cdUp();
  m_rootDir = TrimSlashes(root.absolutePath().toStdString());
  m_env.SetRootDir(m_rootDir);
  RefillTree();
  m_tree->SelectFile(file);
}

void CSmOpenDataFileDlg::OnRootFolder() {
  CSmFolderDlg dlg(m_rootDir, this);
  if (dlg.DoModal() != SM_IDOK) return;
  const std::string folder = TrimSlashes(dlg.GetFolder());
  // Choosing the same folder (by PathKey) changes nothing and leaves the tree as it is.
  if (PathKey(folder) == PathKey(m_rootDir)) return;
  m_rootDir = folder;
  m_env.SetRootDir(folder);
  RefillTree();
}

void CSmOpenDataFileDlg::OnNewFile() {
  SmNewYearFileRequest request;
  request.kind = m_env.GetDatabaseKind();
  if (request.kind == 0) {
    // The selected account set (or year file) gets the new year; else a new account set.
    const QTreeWidgetItem* item = m_tree->currentItem();
    // A set or deeper item (compared by level value) gives its path, so a year passes its file
    // path; the top item or no selection gets a new numbered folder.
    request.dataFile = CBookDirTree::LevelOf(item) >= CBookDirTree::kAccountSet
                           ? CBookDirTree::PathOf(item)
                           : NewAccountSetFolder();
    RunNewYearFile(request);
    return;
  }
  // At the top of the server tree, New makes a data source instead.
  if (CBookDirTree::LevelOf(m_tree->currentItem()) == CBookDirTree::kTop) {
    OnNewDataSource();
    return;
  }
  request.server = m_tree->SelectedDataSource();
  {
    // The connection to master only tests that the source can be reached; it closes at the end of
    // this block, before the new-year dialog runs.
    CSmDatabase master(kServerKind);
    if (request.server.empty() ||
        !master.Open("master", CSmBookStore::DataSourceLogin(request.server))) {
      SmMessageBox("无法打开此数据源！", SM_MB_OK | SM_MB_ICONERROR);
      return;
    }
  }
  // The selected account set gets its next year; otherwise a new set is proposed.
  const std::string code = m_tree->SelectedServerCode();
  // Example: extension "tsd" and code "0003" give "tsd0003"; at the source level the code is empty
  // and no file is proposed.
  if (!code.empty()) request.dataFile = ModuleExt() + code;
  RunNewYearFile(request);
}

void CSmOpenDataFileDlg::OnConvert() {
  std::string folder;
  std::string file;
  if (!m_tree->GetSelection(folder, file)) return;
  SmNewYearFileRequest request;
  request.convert = true;
  request.sourceFile = file;
  if (m_env.GetDatabaseKind() == 0) {
    request.kind = kServerKind;
    // Folder to server: the target is the first data source that opens.
    request.server = FirstReachableDataSource();
    if (request.server.empty()) {
      SmMessageBox("没有可以打开的数据源！", SM_MB_OK | SM_MB_ICONERROR);
      return;
    }
  } else {
    // Into a folder of the account set's sequence number under the root folder.
    request.sourceServer = folder;
    const std::string ext = ModuleExt();
    // Server to folder: with extension "tsd", "tsd0003abc" gives the code "0003" and the file
    // root/0003/tsd0003abc.tsd; a name shorter than the extension plus four characters is used
    // whole as the folder.
    const std::string code = file.size() >= ext.size() + 4 ? file.substr(ext.size(), 4) : file;
    request.dataFile = m_rootDir + "/" + code + "/" + file + "." + ext;
  }
  RunNewYearFile(request);
}

std::string CSmOpenDataFileDlg::NewAccountSetFolder() const {
  for (int number = 1;; ++number) {
    // Example: with 001 and 002 present this gives root/003; past 999, "%03d" just writes more
    // digits. The loop ends only on a free name.
    const std::string folder = FormatStr("%s/%03d", m_rootDir.c_str(), number);
    if (!QFileInfo::exists(QString::fromStdString(folder))) return folder;
  }
}

std::string CSmOpenDataFileDlg::FirstReachableDataSource() {
  std::vector<std::string> names;
  ListOdbcDataSourcesOfDriver(names, SmOdbcDriverName());
  // Sources are tried in list order; each test connection closes at the end of its iteration.
  for (const std::string& name : names) {
    CSmDatabase master(kServerKind);
    if (master.Open("master", CSmBookStore::DataSourceLogin(name))) return name;
  }
  return {};
}

void CSmOpenDataFileDlg::RunNewYearFile(const SmNewYearFileRequest& request) {
  SmNewYearFileResult made;
  // Nothing is refreshed when the application made no file.
  if (!App() || !App()->RunNewYearFile(request, this, &made)) return;
  if (request.kind == 0 && !made.folder.empty()) {
    // The tree shows the account sets under the root: the new file's folder is one of them.
    const QString parent = QFileInfo(QString::fromStdString(made.folder)).absolutePath();
    if (PathKey(parent.toStdString()) != PathKey(m_rootDir)) {
      m_rootDir = TrimSlashes(parent.toStdString());
      m_env.SetRootDir(m_rootDir);
    }
  }
  // Changing the combo fires OnKindChanged, which refills the tree itself; otherwise the tree is
  // refilled here.
  if (request.kind != m_env.GetDatabaseKind()) {
    m_kindCombo->setCurrentIndex(request.kind != 0 ? 1 : 0);  // refills the tree
  } else {
    RefillTree();
  }
  // The source is passed so that a server year is found under the data source it was made in.
  m_tree->SelectFile(made.file, request.server);
  // The new-file dialog and its boxes have closed one after the other; a window manager does
  // not always give this dialog the keyboard back, so it takes it, on the password.
  activateWindow();
  m_password->setFocus();
}

bool CSmOpenDataFileDlg::AskSetup(const std::string& name, SmDataSourceSetup& setup) {
  // Repeats until the server accepts the setup or the dialog is cancelled; each round starts from
  // the values last typed. True only after TryServer succeeds.
  for (;;) {
    CSmDbLoginDlg dlg(this);
    dlg.setWindowTitle(QString::fromStdString("数据源“" + name + "”"));
    dlg.SetServer(setup.host, setup.port);
    dlg.SetUser(setup.user);
    dlg.SetPassword(setup.password);
    if (dlg.DoModal() != SM_IDOK) return false;
    setup = {dlg.GetHost(), dlg.GetPort(), dlg.GetUser(), dlg.GetPassword()};
    std::string reason;
    if (CSmBookStore::TryServer(setup, &reason)) return true;
    ShowConnectFailure(reason);  // and the setup is offered again as typed
  }
}

bool CSmOpenDataFileDlg::SayLoss(CSmDatabase& db) {
  // True, after a box giving the reason, only when the connection is gone.
  if (!db.ConnectionGone()) return false;
  SmMessageBox(SmLogInLossText(db.LossReason()), SM_MB_OK | SM_MB_ICONERROR);
  return true;
}

void CSmOpenDataFileDlg::ShowConnectFailure(const std::string& reason) {
  SmMessageBox(SmConnectFailureReport("无法连接此数据源！", reason), SM_MB_OK | SM_MB_ICONERROR);
}

void CSmOpenDataFileDlg::OnNewDataSource() {
  const std::string name = CSmBookStore::NewDataSourceName();
  SmDataSourceSetup setup = CSmBookStore::NewSetup(SmOdbcDriverName());
  if (!AskSetup(name, setup)) return;
  // Saved with true here, where the configure command below passes false.
  if (!CSmBookStore::SaveDataSource(name, setup, true)) {
    SmMessageBox("建立数据源“" + name + "”失败！", SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  RefillTree();
}

void CSmOpenDataFileDlg::OnConfigureDataSource() {
  if (!m_tree->IsDataSourceSelected()) return;
  const std::string name = m_tree->SelectedDataSource();
  SmDataSourceSetup setup = CSmBookStore::ReadSetup(name);
  if (!AskSetup(name, setup)) return;
  if (!CSmBookStore::SaveDataSource(name, setup, false)) {
    SmMessageBox("配置数据源“" + name + "”失败！", SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  RefillTree();
}

void CSmOpenDataFileDlg::OnSetDataSourceUser() {
  if (!m_tree->IsDataSourceSelected()) return;
  CSmConnInfo login = CSmBookStore::DataSourceLogin(m_tree->SelectedDataSource());
  CSmDbLoginDlg dlg(this);
  dlg.SetUser(login.user);
  dlg.SetPassword(login.password);
  if (dlg.DoModal() != SM_IDOK) return;
  login.user = dlg.GetUser();
  login.password = dlg.GetPassword();
  {
    CSmDatabase master(kServerKind);
    // The new user and password are tested on master before they are written; the test connection
    // closes before WriteDbLogin.
    if (!master.Open("master", login)) {
      ShowConnectFailure(master.LastError());
      return;
    }
  }
  CSmEnvironment().WriteDbLogin(login);
  // Its account sets can be listed now.
  RefillTree();
}

void CSmOpenDataFileDlg::OnDelete() {
  if (m_tree->IsDataSourceSelected()) {
    DeleteDataSource();
  } else {
    DeleteYearFile();
  }
}

void CSmOpenDataFileDlg::DeleteDataSource() {
  if (CSmBookStore::DeleteDataSource(m_tree->SelectedDataSource())) RefillTree();
}

std::string CSmOpenDataFileDlg::ChosenOperator() const {
  const std::string text = m_operatorCombo->currentText().toStdString();
  // No selection gives an empty number; otherwise the text up to the first space, or all of it
  // when there is none.
  if (m_operatorCombo->currentIndex() < 0) return {};
  return text.substr(0, text.find(' '));
}

void CSmOpenDataFileDlg::DeleteYearFile() {
  std::string folder;
  std::string file;
  if (!m_tree->GetSelection(folder, file)) return;
  using Refused = CSmBookStore::Refused;
  // The store checks the operator and password; the outcome puts the focus on the field it
  // refused.
  switch (CSmBookStore::DeleteYearFile(m_env, folder, file, ChosenOperator(),
                                       m_password->text().toStdString())) {
    case Refused::No:
      // After a delete the loaded file is forgotten, so choosing a year again reads its operators.
      m_loadedFile.clear();
      m_operatorCombo->clear();
      RefillTree();
      return;
    case Refused::Operator:
      m_operatorCombo->setFocus();
      return;
    case Refused::Password:
      m_password->setFocus();
      return;
    case Refused::File:
      m_tree->setFocus();
      return;
    case Refused::Declined:
      return;
  }
}

void CSmOpenDataFileDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter after the password logs in.
  if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && focusWidget() == m_password) {
    OnOK();
    return;
  }
  CSmAppDlg::keyPressEvent(event);
}

bool CSmOpenDataFileDlg::ValidateAndSave() {
  // The module combo has entries but none of them is chosen.
  if (m_moduleCombo->currentIndex() < 0 && m_moduleCombo->count() > 0) {
    SmMessageBox("未选择合适版本的软件！", SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  std::string folder;
  std::string file;
  if (!m_tree->GetSelection(folder, file)) return SmRefuse("不是有效的年度数据文件！", m_tree);
  // The file gave no operators when it was selected: they are read now (the file may open by
  // now, a restore having ended), or the clerk reads why it does not open.
  if (m_operatorCombo->count() == 0 && !LoadOperators(folder, file, true)) {
    m_tree->setFocus();
    return false;
  }
  const std::string opno = ChosenOperator();
  if (opno.empty()) return SmRefuse("未选择操作员！", m_operatorCombo);
  // The year's log-in, from the connection to its checks: within its bound in all, a connection
  // dropped or not answered in it said once, as the open failing.
  const CSmLogInBound logIn;
  const CSmLogInSaysLoss saysLoss;
  // The dialog's own environment is opened now, with the chosen operator.
  if (!m_env.OpenFile(folder, file, opno, true)) {
    m_tree->setFocus();
    return false;
  }
  CSmDatabase* db = m_env.GetDatabase();
  CSmOperator op;
  // On failure the file is closed again and any lost connection is reported.
  if (!CheckStoredPasswords(db) || !op.LoadByCode(opno, db)) {
    SayLoss(*db);
    m_env.Close();
    m_tree->setFocus();
    return false;
  }
  m_env.SetOperatorPassword(op.StoredPassword());
  // For folders, the process's current directory becomes the data folder.
  if (m_env.GetDatabaseKind() == 0) QDir::setCurrent(QString::fromStdString(m_env.GetDataFolder()));
  const std::string typed = m_password->text().toStdString();
  // The operator the dialog started with, unchanged and with an empty password typed, logs in
  // again without the password being checked.
  const bool unchanged = typed.empty() && op.Opno == m_startOp.Opno && op.Na == m_startOp.Na &&
                         op.StoredPassword() == m_startOp.Psd;  // the stored form
  if (!unchanged && !op.CheckPassword(typed, db)) {
    SmMessageBox("操作员口令不正确！", SM_MB_OK | SM_MB_ICONERROR);
    m_env.Close();
    m_password->setFocus();
    return false;
  }
  // The year stays open for the session to take.
  if (!m_env.CheckFileStamp(db) || SayLoss(*db)) {
    m_env.Close();
    m_tree->setFocus();
    return false;
  }
  // The log-in, operator and module are recorded only after every check has passed.
  m_logIn = SmLogInHere();
  m_opno = opno;
  m_moduleId =
      m_moduleCombo->currentData().isValid() ? m_moduleCombo->currentData().toInt() : m_moduleId;
  return true;
}
