/*
 * Shows the report catalogue as a tree, with a root item, one item per master report and nested
 * items per child path. Refill rebuilds the whole tree from bbInfo7, and Reselect then restores
 * the current item from m_reselect. A node path is read from item texts of the form
 * "(number)name": GetItemPathTexts collects the numbers, DecodePath turns them into nNo and subNo,
 * and EncodePath turns them back. Commands that change the catalogue store a path in m_reselect
 * and then call Refill, so the same or a nearby report stays selected.
 */
#include "designer/RiloTree.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "app/SmApp.h"
#include "app/SmDataType.h"
#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "designer/BbDataType.h"
#include "designer/RiloData.h"
#include "designer/RiloDb.h"
#include "designer/RiloDoc.h"
#include "designer/RiloPwdDlg.h"
#include "designer/RiloRptEntry.h"
#include "designer/RiloSaveDlg.h"
#include "platform/SmCommand.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "res/SmResource.h"
#include "ui/SmListCtrl.h"
#include "ui/SmWaitCursor.h"

namespace {

constexpr const char* kRootText = "我的报表";
enum : int { kImageRoot = 0, kImageMaster = 1, kImageOpen = 2, kImageChild = 3 };
constexpr int kIcons[] = {304, 600, 601, 625};

// The number a node's text starts with, after its "(".
int NodeNumber(const QTreeWidgetItem* item) {
  // Parses the text after its first character, so it expects a "(" there; only master and child
  // items are passed in, never the root.
  return std::atoi(item->text(0).toStdString().c_str() + 1);
}

QAction* MenuAction(QMenu* popup, int id, const char* text) {
  auto* action = new QAction(QString::fromUtf8(text), popup);
  action->setObjectName(QString::number(id));
  action->setData(id);
  return action;
}

QAction* FindAction(QMenu* popup, int id) {
  for (QAction* action : popup->actions()) {
    if (!action->isSeparator() && action->data().toInt() == id) return action;
  }
  return nullptr;
}

// Where-clause of the direct children of child `subNo` (the master with an empty one), in
// numeric order of their last level.
std::string ChildrenWhere(CSmDatabase* db, int nNo, const std::string& subNo) {
  if (subNo.empty())
    return FormatStr(
        "Where nNo=%d And sSubNo <>'' And sSubNo Not Like '\x07*\x08\\\x07*\x08' "
        "Order by val(sSubNo)",
        nNo);
  const std::string p = db->SqlText(subNo);
  return FormatStr(
      "Where nNo=%d And sSubNo Like '%s\\\x07*\x08' And sSubNo Not Like "
      "'%s\\\x07*\x08\\\x07*\x08' \t\t\tOrder by val(Mid(sSubNo,%d,15))",
      nNo, p.c_str(), p.c_str(), static_cast<int>(subNo.size()) + 2);
}

}  // namespace

CRiloTree::CRiloTree(CSmDatabase* db, QWidget* parent) : CSmTreeCtrl(db, parent) {
  // The only signal reactions switch icons on master items, whose parent is the root and so has no
  // parent itself.
  setObjectName("2003");
  setRootIsDecorated(true);
  Initialize();
  connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
    if (item->parent() && !item->parent()->parent())
      item->setIcon(0, SmLoadIcon(kIcons[kImageOpen]));
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    if (item->parent() && !item->parent()->parent())
      item->setIcon(0, SmLoadIcon(kIcons[kImageMaster]));
  });
}

// Finds the tree through the report module's data type page. It yields nullptr when there is no
// app, no data type, or a page of another class.
CRiloTree* CRiloTree::Page() {
  CSmApp* app = SmGetApp();
  CSmDataType* type = app ? app->FindDataType(kSmReportModule) : nullptr;
  return type ? dynamic_cast<CRiloTree*>(type->m_page.data()) : nullptr;
}

void CRiloTree::RefillPage(const std::vector<std::string>& path) {
  if (CRiloTree* tree = Page()) {
    tree->m_reselect = path;
    tree->Refill();
  }
}

// ---------------------------------------------------------------- menu and availability

void CRiloTree::CustomizeContextMenu(QMenu* popup) {
  QAction* cut = FindAction(popup, SM_ID_EDIT_CUT);
  // Each new entry is inserted before Cut, which is removed afterwards, so the entries take Cut's
  // place. The unit-table entry appears only when HasUnitTable finds such rows.
  popup->insertAction(cut, MenuAction(popup, SM_ID_RILO_OPEN_FILES, "用文件对话框打开 ..."));
  popup->insertSeparator(cut);
  popup->insertAction(cut, MenuAction(popup, SM_ID_RILO_MONTH_TABLES, "产生当前报表的月子表"));
  popup->insertAction(cut, MenuAction(popup, SM_ID_RILO_QUARTER_TABLES, "产生当前报表的季子表"));
  if (HasUnitTable())
    popup->insertAction(cut, MenuAction(popup, SM_ID_RILO_UNIT_TABLES, "产生当前报表的单位子表"));
  popup->insertSeparator(cut);
  popup->insertAction(cut, MenuAction(popup, SM_ID_RENAME_PAGE, "修改模块标签标题 ..."));
  popup->insertAction(cut, MenuAction(popup, SM_ID_TEMPLATE_BOX, "关闭文档模板框(&X)"));
  popup->insertSeparator(cut);
  popup->insertAction(FindAction(popup, SM_ID_EDIT_PASTE),
                      MenuAction(popup, SM_ID_RILO_PASTE_STRUCTURE, "粘贴子表结构 ..."));
  popup->removeAction(cut);
  QAction* help = FindAction(popup, SM_ID_HELP);
  popup->insertAction(help, MenuAction(popup, SM_ID_RILO_TREE_REFRESH, "刷新"));
  popup->insertSeparator(help);
}

bool CRiloTree::HasUnitTable() {
  CSmDatabase* db = Database();
  // True only when a PRG table exists and has at least one KNO starting with '9'.
  return db && db->TableExists("PRG") &&
         db->QueryInt("Select Count(*) From Prg Where Left(KNO,1)='9'") != 0;
}

bool CRiloTree::IsCommandEnabled(int id) {
  // Pasting a structure is disabled while the clipboard holds no rows in this tree's format; every
  // other id goes to the base class.
  if (id == SM_ID_RILO_PASTE_STRUCTURE && !SmClipboardHasRows(ClipboardFormat())) return false;
  return CSmTreeCtrl::IsCommandEnabled(id);
}

bool CRiloTree::IsCommandAvailable(int id) {
  // Calculator, refresh and help are always offered. For an administrator, every other command is
  // unavailable.
  if (id == SM_ID_CALCULATOR || id == SM_ID_RILO_TREE_REFRESH || id == SM_ID_HELP) return true;
  CSmApp* app = SmGetApp();
  if (app && app->IsAdministrator()) return false;
  std::vector<std::string> texts;
  // n is -1 with no valid selection, 0 for the root, 1 for a master and more for children. Report
  // commands need n > 0, adding also accepts the root, and cut is never available.
  const int n = GetItemPathTexts(texts);
  switch (id) {
    case SM_ID_RILO_MONTH_TABLES:
    case SM_ID_RILO_QUARTER_TABLES:
    case SM_ID_RILO_UNIT_TABLES:
    case SM_ID_LIST_OPEN:
    case SM_ID_LIST_MODIFY:
    case SM_ID_LIST_DELETE:
    case SM_ID_EDIT_COPY:
    case SM_ID_RILO_PASTE_STRUCTURE:
      return n > 0;
    case SM_ID_LIST_ADD:
      return n >= 0;
    case SM_ID_EDIT_CUT:
      return false;
    default:
      return true;
  }
}

// ---------------------------------------------------------------- paths

int CRiloTree::GetItemPathTexts(std::vector<std::string>& texts) const {
  texts.clear();
  const QTreeWidgetItem* item = currentItem();
  if (!item) return -1;
  // Walks up to the root, whose text is not included, and prepends each "(...)" content. For
  // "(2)月" under "(5)Sales" the result is {"5","2"} and the return is 2; a text without a proper
  // pair of brackets returns -1.
  for (; item && item->parent(); item = item->parent()) {
    const std::string text = item->text(0).toStdString();
    const size_t open = text.find('(');
    const size_t close = text.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return -1;
    texts.insert(texts.begin(), text.substr(open + 1, close - open - 1));
  }
  return static_cast<int>(texts.size());
}

void CRiloTree::DecodePath(const std::vector<std::string>& texts, int& nNo, std::string& subNo) {
  // {"5","2","3"} gives nNo 5 and subNo "2\3". An empty list gives nNo -1 and an empty subNo.
  nNo = texts.empty() ? -1 : std::atoi(texts.front().c_str());
  subNo.clear();
  for (size_t i = 1; i < texts.size(); ++i) subNo += (i > 1 ? "\\" : "") + texts[i];
}

std::vector<std::string> CRiloTree::EncodePath(int nNo, const std::string& subNo) {
  // Inverse of DecodePath: (5, "2\3") gives {"5","2","3"} and (5, "") gives {"5"}.
  std::vector<std::string> texts{std::to_string(nNo)};
  if (subNo.empty()) return texts;
  for (const QString& level : QString::fromStdString(subNo).split('\\'))
    texts.push_back(level.toStdString());
  return texts;
}

int CRiloTree::GetClipboardRows(std::vector<std::string>& rows) const {
  // The clipboard rows are the selected node's path texts, so a copy carries its master number and
  // child levels.
  GetItemPathTexts(rows);
  return static_cast<int>(rows.size());
}

// ---------------------------------------------------------------- refill

void CRiloTree::Refill() {
  CSmDatabase* db = Database();
  // The tree keeps the keys of its window when it had them (disabled, it loses them); a refill
  // for a report saved in its window leaves them in the sheet.
  const bool keys = window()->focusWidget() == this;
  // The tree is disabled while it is cleared and rebuilt, and enabled again after Reselect.
  setEnabled(false);
  clear();
  auto* root = new QTreeWidgetItem(this, QStringList{QString::fromUtf8(kRootText)});
  root->setIcon(0, SmLoadIcon(kIcons[kImageRoot]));
  std::vector<CRiloRptEntry> masters;
  // With no open database only the root is built. Masters are the rows with an empty sSubNo,
  // ordered by nNo and shown as "(nNo)name".
  if (db && db->IsOpen()) CRiloRptEntry::List("Where sSubNo='' Order by nNo", masters, db);
  for (const CRiloRptEntry& master : masters) {
    auto* item = new QTreeWidgetItem(root, QStringList{QString::fromStdString(FormatStr(
                                               "(%d)%s", master.m_nNo, master.m_name.c_str()))});
    item->setIcon(0, SmLoadIcon(kIcons[kImageMaster]));
    AddChildren(item, master.m_nNo, {});
  }
  Reselect();
  setEnabled(true);
  if (keys) setFocus();
}

void CRiloTree::AddChildren(QTreeWidgetItem* parent, int nNo, const std::string& subNo) {
  std::vector<CRiloRptEntry> children;
  CRiloRptEntry::List(ChildrenWhere(Database(), nNo, subNo), children, Database());
  for (const CRiloRptEntry& child : children) {
    // Shows only the last level. For "2\3" this is "3", and for a top-level "2" rfind gives npos,
    // which plus one wraps to 0, so the whole string is kept.
    const std::string last = child.m_subNo.substr(child.m_subNo.rfind('\\') + 1);
    auto* item = new QTreeWidgetItem(parent, QStringList{QString::fromStdString(FormatStr(
                                                 "(%s)%s", last.c_str(), child.m_name.c_str()))});
    item->setIcon(0, SmLoadIcon(kIcons[kImageChild]));
    // Recurses with the full path so each child's own children are listed beneath it.
    AddChildren(item, nNo, child.m_subNo);
  }
}

// A missing entry selects the next higher one at its level, or the last.
void CRiloTree::Reselect() {
  QTreeWidgetItem* root = topLevelItem(0);
  root->setExpanded(true);
  // An empty catalogue selects the root. An empty m_reselect selects the first master.
  QTreeWidgetItem* node = root->child(0);
  if (!node) {
    setCurrentItem(root);
    return;
  }
  const size_t k = m_reselect.size();
  for (size_t i = 0; i < k; ++i) {
    const int wanted = std::atoi(m_reselect[i].c_str());
    // Walks siblings in their numeric order. With wanted 3 and masters (1) and (4): (1) is not 3
    // and a next item exists, so node becomes (4); (4) is not 3 and 3 < 4, so (4) is selected.
    for (;;) {
      QTreeWidgetItem* parent = node->parent();
      QTreeWidgetItem* next = parent->child(parent->indexOfChild(node) + 1);
      if (NodeNumber(node) == wanted) break;
      if (!next || wanted < NodeNumber(node)) {
        setCurrentItem(node);
        return;
      }
      node = next;
    }
    // Descending stops at the last wanted level or at a leaf, and that node becomes current.
    if (i + 1 == k || node->childCount() == 0) break;
    node->setExpanded(true);
    node = node->child(0);
  }
  setCurrentItem(node);
}

void CRiloTree::Refresh() {
  // Captures the current path before Refill clears the items.
  GetItemPathTexts(m_reselect);
  Refill();
}

// ---------------------------------------------------------------- commands

bool CRiloTree::OnCommand(int id) {
  switch (id) {
    case SM_ID_RILO_TREE_REFRESH:
      Refresh();
      return true;
    case SM_ID_RILO_OPEN_FILES:
      CBbDataType::OpenReportFiles();
      return true;
    case SM_ID_RILO_MONTH_TABLES:
    case SM_ID_RILO_QUARTER_TABLES:
    case SM_ID_RILO_UNIT_TABLES:
      GenerateChildren(id);
      return true;
    case SM_ID_RILO_PASTE_STRUCTURE:
      PasteReport(true);
      return true;
    case SM_ID_RENAME_PAGE:
    case SM_ID_TEMPLATE_BOX:
      // Renaming the page and the template box are handled by the main window, so these ids are
      // forwarded there.
      CSmCommandManager::Instance().SendToMain(id);
      return true;
    default:
      return false;
  }
}

void CRiloTree::Open() {
  std::vector<std::string> texts;
  GetItemPathTexts(texts);
  int nNo = -1;
  std::string subNo;
  DecodePath(texts, nNo, subNo);
  // An unresolved path gives nNo -1, which goes to OpenReport as it is.
  CBbDataType::OpenReport({}, true, nNo, subNo, false);
}

bool CRiloTree::ExplainRefusal(int id) {
  // Returns false, with no message, when the command is enabled. Otherwise it shows the most
  // specific reason (no open data file, administrator, or what to select for adding) and returns
  // true.
  if (IsCommandEnabled(id)) return false;
  CSmApp* app = SmGetApp();
  std::string why = "请先在模板框“报表”页的报表目录中选择要打开的报表！";
  if (!Database() || !Database()->IsOpen()) {
    why = "没有打开的数据文件，不能打开报表！";
  } else if (app && app->IsAdministrator()) {
    why = "系统操作员“101”不能打开或新建报表，请以其他操作员注册！";
  } else if (id == SM_ID_LIST_ADD) {
    why = "请先在模板框“报表”页的报表目录中选择“我的报表”或一张报表！";
  }
  SmMessageBox(why, SM_MB_OK | SM_MB_ICONINFORMATION);
  return true;
}

void CRiloTree::OpenChosen() {
  if (!ExplainRefusal(SM_ID_LIST_OPEN)) Open();
}

void CRiloTree::AddChosen() {
  if (!ExplainRefusal(SM_ID_LIST_ADD)) Add();
}

void CRiloTree::Add() {
  std::vector<std::string> texts;
  // With the root selected, a new report is opened with no master number. Otherwise a new child of
  // the selected node is proposed through the dialog.
  if (GetItemPathTexts(texts) == 0) {
    CBbDataType::OpenReport({}, true, -1, {}, false);
    return;
  }
  int nNo = -1;
  std::string subNo;
  DecodePath(texts, nNo, subNo);
  CRiloSaveDlg dlg(SM_RILO_SAVE_CHILD, nNo, subNo, this);
  if (dlg.DoModal() != SM_IDOK) {
    setFocus();
    return;
  }
  // The report opens at the number and path confirmed in the dialog, and its sheet takes the
  // dialog's child name and code.
  CRiloDoc* doc = CBbDataType::OpenReport({}, true, dlg.m_master.m_nNo, dlg.m_child.m_subNo, false);
  if (!doc) return;
  doc->m_sheet.m_tableName = dlg.m_child.m_name;
  doc->m_sheet.m_reportCode = dlg.m_child.m_code;
}

// Reads the report's header and asks for its modify password, when it has one.
bool CRiloTree::ConfirmModify(int nNo, const std::string& subNo, std::string& name) {
  CRiloData header;
  // Fails when the header cannot be loaded. An empty modify password lets the change through
  // without asking.
  if (!header.LoadFromDb(nNo, subNo, true, Database())) return false;
  name = header.m_reportName;
  if (header.m_modifyPassword.empty()) return true;
  CRiloPwdDlg dlg(header.m_reportName, header.m_modifyPassword, this);
  if (dlg.DoModal() == SM_IDOK) return true;
  setFocus();
  return false;
}

void CRiloTree::Modify() {
  std::vector<std::string> texts;
  const int n = GetItemPathTexts(texts);
  int nNo = -1;
  std::string subNo;
  std::string name;
  DecodePath(texts, nNo, subNo);
  if (!ConfirmModify(nNo, subNo, name)) return;
  // A path of one text is a master, so the dialog edits the master. Any deeper path edits the
  // child.
  CRiloSaveDlg dlg(n == 1 ? SM_RILO_MODIFY_MASTER : SM_RILO_MODIFY_CHILD, nNo, subNo, this);
  if (dlg.DoModal() != SM_IDOK) {
    setFocus();
    return;
  }
  // The selection follows the possibly changed master number and child path.
  m_reselect = EncodePath(dlg.m_master.m_nNo, n == 1 ? std::string() : dlg.m_child.m_subNo);
  Refill();
}

void CRiloTree::Delete() {
  std::vector<std::string> texts;
  GetItemPathTexts(texts);
  int nNo = -1;
  std::string subNo;
  std::string name;
  DecodePath(texts, nNo, subNo);
  if (!ConfirmModify(nNo, subNo, name)) return;
  if (SmMessageBox("真的要删除此表吗？", SM_MB_YESNO | SM_MB_ICONQUESTION) != SM_IDYES) {
    setFocus();
    return;
  }
  // The log note names the report, for example "删除：5\2" for child "2" of master 5. The logging
  // code equals kCatalogLog in the save dialog.
  std::string note = FormatStr("删除：%d", nNo);
  if (!subNo.empty()) note += "\\" + subNo;
  // The tables go with their log row, or neither does.
  SmLoggedChange(
      Database(), kSmReportModule * 100,
      [&] { return CRiloRptEntry::Delete(nNo, subNo, Database()); }, [&] { return note; });
  // The deleted path is reselected, so Reselect falls to the next higher sibling or the last one.
  m_reselect = texts;
  Refill();
}

void CRiloTree::GenerateChildren(int id) {
  if (!IsCommandEnabled(id)) return;
  std::vector<std::string> texts;
  GetItemPathTexts(texts);
  int nNo = -1;
  std::string subNo;
  DecodePath(texts, nNo, subNo);
  CSmDatabase* db = Database();
  const std::string p = db->SqlText(subNo);
  const long existing =
      subNo.empty()
          ? db->QueryInt(FormatStr("Select Count(*) From bbinfo7 Where nNo=%d And sSubNo<>''", nNo))
          : db->QueryInt(FormatStr("Select Count(*) From bbinfo7 Where nNo=%d And sSubNo Like "
                                   "'%s\\\x07*\x08'",
                                   nNo, p.c_str()));
  // Generation is refused when the node already has any child rows.
  if (existing >= 1) {
    SmMessageBox("该表已有子表！", SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  m_reselect = texts;
  if (id == SM_ID_RILO_UNIT_TABLES) {
    CSmWaitCursor wait;
    // Unit tables are requested as the text "nNo subNo", under a wait cursor, and the tree is then
    // refilled.
    if (CSmApp* app = SmGetApp())
      app->NotifyTypes(1, FormatStr("%d %s", nNo, subNo.c_str()), nullptr);
    Refill();
    return;
  }
  const bool months = id == SM_ID_RILO_MONTH_TABLES;
  // Keeps the new paths within 15 characters, the dialog's child-number limit. For months, 12
  // characters plus "\12" make 15; for quarters, 13 plus "\4" make 15.
  if (!subNo.empty() && subNo.size() > (months ? 12u : 13u)) {
    SmMessageBox("该表子表的长度不够！", SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  const int count = months ? 12 : 4;
  const std::string prefix = subNo.empty() ? std::string() : p + "\\";
  // The inserts run as one transaction. A failed insert stops the loop and returns false to
  // SmRunInTransaction, and the tree is refilled either way.
  SmRunInTransaction(db, [&] {
    for (int i = 1; i <= count; ++i) {
      if (!db->ExecuteSQL(FormatStr("Insert Into bbinfo7(nNo,sSubNo,sNa,srptNo) "
                                    "Values(%d,'%s%d','%s','')",
                                    nNo, prefix.c_str(), i, months ? "月" : "季")))
        return false;
    }
    return true;
  });
  Refill();
}

void CRiloTree::PasteReport(bool structure) {
  std::vector<std::string> rows;
  bool cut = false;
  bool same = true;
  CSmDatabase from(0);
  // Nothing is pasted when no rows are read or the source database in `from` is not open.
  if (ReadClipboard(rows, cut, same, from) <= 0 || !from.IsOpen()) return;
  if (!structure) {
    // A whole report is pasted only from a single clipboard row. It gets a new number, which is
    // then reselected.
    if (rows.size() != 1) return;
    int newNo = -1;
    if (!CRiloRptEntry::CopyReport(std::atoi(rows.front().c_str()), newNo, Database(), &from)) {
      SmMessageBox("源报表已不存在！", SM_MB_OK | SM_MB_ICONERROR);
      return;
    }
    m_reselect = EncodePath(newNo, {});
  } else {
    std::vector<std::string> target;
    if (GetItemPathTexts(target) <= 0) return;
    int sourceNo = -1;
    int targetNo = -1;
    std::string sourceSub;
    std::string targetSub;
    // The source path comes from the clipboard rows and the target from the current selection, and
    // the copied structure is placed under the target.
    DecodePath(rows, sourceNo, sourceSub);
    DecodePath(target, targetNo, targetSub);
    CRiloRptEntry::CopyChildStructure(sourceNo, sourceSub, targetNo, targetSub, Database(), &from);
    m_reselect = target;
  }
  Refill();
}
