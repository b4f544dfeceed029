/*
 * Implements the shared directory dialog on top of CSmCodeListDlg. The list calls back through the
 * overrides, and each override works on a fresh record that Record clones from the subclass's
 * prototype. The module right is read once into m_maintain, which gates the buttons, the command
 * states and EditCode. Delete, copy and move run through Logged, so each change and its log row go
 * together; the card itself is left to RunCard.
 */
#include "cane/TsCodeDirDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "cane/TsCodeRec.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitCursor.h"

namespace {

// Module number used for the right check and as the hundreds of every log code here.
constexpr int kCaneModule = 16;

}  // namespace

CTsCodeDirDlg::CTsCodeDirDlg(unsigned templateId, const TsCodeDirIds& ids, CSmDatabase* db,
                             int mode, const std::string& startCode, const char* right, int logItem,
                             std::unique_ptr<CTsCodeRec> prototype, QWidget* parent)
    : CSmCodeListDlg(templateId, ids.list, db, mode, parent),
      m_ids(ids),
      m_right(right),
      m_logItem(logItem),
      m_maintain(HasSmRight(kCaneModule, right)),
      m_prototype(std::move(prototype)),
      m_parentText(new QLabel(this)) {
  SetCurrentCode(startCode);
  // Levels have fixed lengths: a pasted code is the parent's code and its own part.
  SetSeparator({});
  m_parentText->setObjectName(QString::number(ids.parentText));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("父项："), this), 0, 0);
  grid->addWidget(m_parentText, 0, 1);
  grid->addWidget(List(), 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(AddButton(ids.add, QStringLiteral("&A.新增")));
  buttons->addWidget(AddButton(ids.modify, QStringLiteral("&M.修改")));
  buttons->addWidget(AddButton(ids.remove, QStringLiteral("&D.删除")));
  buttons->addWidget(AddButton(ids.down, QStringLiteral("进子项")));
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, QStringLiteral("&O.打开")));
  buttons->addWidget(AddButton(ids.back, QStringLiteral("&X.关闭")));
  grid->addLayout(buttons, 1, 2);
  resize(760, 420);
}

CTsCodeDirDlg::~CTsCodeDirDlg() = default;

std::unique_ptr<CTsCodeRec> CTsCodeDirDlg::Record(const std::string& code, CSmDatabase* db) const {
  // Cloning keeps the subclass's record type, and Clear drops what the prototype held, so each
  // call starts empty before the key is set.
  std::unique_ptr<CTsCodeRec> record = m_prototype->Clone();
  record->Clear();
  record->SetKey(db ? db : Database(), code);
  return record;
}

bool CTsCodeDirDlg::Logged(const std::function<bool()>& change,
                           const std::function<std::string()>& note) const {
  // For example, log item 3 gives code 1603.
  return SmLoggedChange(Database(), kCaneModule * 100 + m_logItem, change, note);
}

void CTsCodeDirDlg::ShowParent() {
  const std::string& code = CurrentCode();
  std::string text;
  if (!code.empty()) {
    // Below the top level the current code is the parent, and its name is loaded for the line.
    std::unique_ptr<CTsCodeRec> parent = Record(code);
    parent->Load(0);
    text = code + "  " + parent->NA;
  }
  m_parentText->setText(QString::fromStdString(text));
  if (QWidget* back = Control(m_ids.back)) {
    // The caption follows OnCommand: at the top level the button closes the dialog, below it the
    // button goes up one level.
    static_cast<QPushButton*>(back)->setText(code.empty() ? QStringLiteral("&X.关闭")
                                                          : QStringLiteral("&X.后退"));
  }
}

bool CTsCodeDirDlg::OnCommand(unsigned id) {
  CSmCodeList* list = List();
  const int command = static_cast<int>(id);
  if (command == m_ids.add || command == m_ids.remove) {
    // Without the right the click is still taken, so it never reaches the base dialog.
    if (m_maintain) list->OnCommand(command == m_ids.add ? SM_ID_LIST_ADD : SM_ID_LIST_DELETE);
    return true;
  }
  if (command == m_ids.modify) {
    if (!list->IsCommandEnabled(SM_ID_LIST_MODIFY)) return true;
    CSmWaitCursor wait;
    list->OnCommand(SM_ID_LIST_MODIFY);
    return true;
  }
  if (command == m_ids.down) {
    if (list->IsCommandEnabled(SM_ID_GO_FORWARD)) list->OnCommand(SM_ID_GO_FORWARD);
    return true;
  }
  if (command == m_ids.back) {
    if (CurrentCode().empty()) {
      OnCancel();
    } else {
      list->OnCommand(SM_ID_GO_BACK);
    }
    return true;
  }
  return CSmCodeListDlg::OnCommand(id);
}

void CTsCodeDirDlg::SetupColumns() {
  for (int id : {m_ids.add, m_ids.modify, m_ids.remove}) {
    if (QWidget* button = Control(id)) button->setEnabled(m_maintain);
  }
}

bool CTsCodeDirDlg::IsCommandEnabled(unsigned id) {
  // Open and modify need exactly one selected row, and delete needs at least one. All other
  // commands stay enabled.
  const int selected = static_cast<int>(List()->selectedItems().size());
  switch (id) {
    case SM_ID_LIST_ADD:
    case SM_ID_EDIT_CUT:
    case SM_ID_EDIT_PASTE:
      return m_maintain;
    case SM_ID_LIST_OPEN:
      return selected == 1;
    case SM_ID_LIST_MODIFY:
      return m_maintain && selected == 1;
    case SM_ID_LIST_DELETE:
      return m_maintain && selected > 0;
    default:
      return true;
  }
}

bool CTsCodeDirDlg::CodeExists(const std::string& code) {
  return Record(code)->Load(0) > 0;
}

bool CTsCodeDirDlg::IsCodeReferenced(const std::string& code) {
  return Record(code)->IsReferenced();
}

bool CTsCodeDirDlg::IsLowestLevel(const std::string& code) {
  return Record(code)->Load(1) == 1;
}

bool CTsCodeDirDlg::CanGoDown(const std::string& code) {
  // A code shorter than the full length still has a level below it.
  return static_cast<int>(code.size()) < FullCodeLength();
}

std::string CTsCodeDirDlg::GetParentCode(const std::string& code) {
  return Record(code)->GetParentCode(code);
}

bool CTsCodeDirDlg::EditCode(std::string& code, bool add) {
  return m_maintain && RunCard(code, add);
}

bool CTsCodeDirDlg::CanDelete(const std::string& code) {
  std::string message;
  // A nonzero result allows the delete; otherwise the record's message is shown and false is
  // returned.
  if (Record(code)->CanDelete(message) != 0) return true;
  SmMessageBox(message, SM_MB_ICONERROR);
  return false;
}

void CTsCodeDirDlg::DeleteCode(const std::string& code) {
  Logged([&] { return Record(code)->Delete(true); },
         [&] { return FormatStr("删除：%s", code.c_str()); });
}

int CTsCodeDirDlg::ExpandCodes(CSmDatabase* db, std::vector<std::string>& codes) {
  std::vector<std::string> expanded;
  for (const std::string& code : codes) {
    std::vector<std::unique_ptr<CTsCodeRec>> rows;
    // Each code is replaced by the rows SelectCopies gives for it, so the list can grow, shrink or
    // empty. The new count is returned.
    Record(code, db)->SelectCopies(rows, 1);
    for (const auto& row : rows) expanded.push_back(row->KNO);
  }
  codes = std::move(expanded);
  return static_cast<int>(codes.size());
}

std::string CTsCodeDirDlg::MakePastedCode(const std::string& targetParent,
                                          const std::string& ownPart) {
  const int level = CodeLevel(targetParent);
  if (level >= LevelCount()) return {};
  // The own part is read as a number and left-padded to the level's length, e.g. "12" at length 3
  // gives "012". A target at the last level or a number too long gives an empty code, and
  // non-numeric text reads as 0.
  const std::string number = std::to_string(StrToLongDef(ownPart, 0));
  const int length = LevelLength(level);
  if (static_cast<int>(number.size()) > length) return {};
  return std::string(length - number.size(), '0') + number;
}

bool CTsCodeDirDlg::CopyOrMoveCode(CSmDatabase* source, const std::string& oldCode,
                                   std::string& newCode, bool move) {
  std::unique_ptr<CTsCodeRec> from = Record(oldCode, source);
  // The source row is reloaded first, because it can be gone by the time of the paste.
  if (from->Load(0) == 0) {
    SmMessageBox(FormatStr("源对象“%s”已不存在，不能粘贴！", oldCode.c_str()), SM_MB_ICONERROR);
    return false;
  }
  // The clone keeps the loaded values; only its key moves to the new code on the dialog's own
  // connection.
  std::unique_ptr<CTsCodeRec> to = from->Clone();
  to->SetKey(Database(), newCode);
  const bool done =
      Logged([&] { return move ? to->ChangeCode(*from, true) : to->Paste(*from, true); },
             [&] {
               // The note reads to->KNO after the change, so it names the code actually stored,
               // which newCode then takes too.
               return FormatStr(move ? "移动：%s(%s-->%s)" : "复制：%s(%s-->%s)", to->NA.c_str(),
                                oldCode.c_str(), to->KNO.c_str());
             });
  if (!done) return false;
  newCode = to->KNO;
  return true;
}
