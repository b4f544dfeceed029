#include "forms/SmSaveAsText.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/SmOpLog.h"
#include "core/SmCsRecord.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "core/SmTextFile.h"
#include "forms/SmDoc.h"
#include "forms/SmPublicPages.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmWaitWnd.h"

namespace {

// The folder of the last file written in this run; empty until then.
std::string& LastTextFolder() {
  static std::string folder;
  return folder;
}

// The commands the first nine entries of the list's menu run: none of them applies here.
constexpr unsigned kRemovedCommands[] = {SM_ID_LIST_ADD,    SM_ID_LIST_OPEN,      SM_ID_LIST_MODIFY,
                                         SM_ID_LIST_DELETE, SM_ID_EDIT_CUT,       SM_ID_EDIT_COPY,
                                         SM_ID_EDIT_PASTE,  SM_ID_EDIT_SELECT_ALL};
constexpr int kRemovedMenuEntries = 9;

bool IsRemoved(unsigned id) {
  return std::find(std::begin(kRemovedCommands), std::end(kRemovedCommands), id) !=
         std::end(kRemovedCommands);
}

// The column's caption in its row of the list.
constexpr size_t kCaptionText = 1;

// A caption as words on one line: where the grid's heading breaks a line (a "\" mark) stands a
// blank.
std::string CaptionWords(const std::string& caption) {
  return ReplaceAll(ReplaceAll(caption, "\\", " "), "\n", " ");
}

const char* const kTips =
    "\r\n\t操 作 提 示\r\n\r\n"
    "    请在本页对话框下方的编辑框中录入即将生成的文本文件的"
    "全路径名，然后单击“完成”按扭即可。\r\n"
    "    这里生成的文本文件可以用Windows的“记事本”程序（或其他"
    "能打开文本文件的程序）来打开。\r\n";

}  // namespace

std::string SmTextFileFolder() {
  return LastTextFolder().empty() ? QDir::homePath().toStdString() : LastTextFolder();
}

std::string SmTextColumnChoice(const std::vector<int>& columns) {
  std::string choice = " ";
  for (int column : columns) choice += std::to_string(column) + " ";
  return choice;
}

bool SmTextColumnChosen(const std::string& choice, int index) {
  return (" " + choice + " ").find(" " + std::to_string(index) + " ") != std::string::npos;
}

std::string SmTabSeparatedField(std::string text) {
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return kSmFieldBreakers.find(c) != std::string_view::npos; }, ' ');
  return text;
}

std::string SmBuildSaveAsText(const CSmDoc& doc, const std::vector<int>& columns,
                              const std::string& lineEnd) {
  std::vector<bool> number;
  for (int column : columns) {
    number.push_back(doc.m_columns[doc.m_shownColumns[column]].type.starts_with("NUMBER"));
  }
  std::string text;
  for (const std::vector<std::string>& row : doc.m_rows) {
    for (size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) text += '\t';
      const std::string& cell = row[columns[k]];
      text += cell.empty() && number[k] ? "0" : SmTabSeparatedField(cell);
    }
    text += lineEnd;
  }
  return text;
}

std::optional<SmFileStamp> SmFileStampOf(const std::string& path) {
#ifdef _WIN32
  struct _stat64 status;
  if (_wstat64(QString::fromStdString(path).toStdWString().c_str(), &status) != 0) return {};
  return SmFileStamp{static_cast<unsigned long long>(status.st_dev),
                     static_cast<unsigned long long>(status.st_ino), status.st_size,
                     status.st_mtime * 1000000000LL};
#else
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return {};
  return SmFileStamp{static_cast<unsigned long long>(status.st_dev),
                     static_cast<unsigned long long>(status.st_ino), status.st_size,
                     status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
#endif
}

namespace {

// An export holds its temporary file while the document records what it holds, which may wait
// for the clerk's answers and another station's lock: a day is longer than any export takes.
constexpr std::chrono::hours kExportInProgressAtMost{24};

// The permissions of a new text file.
constexpr QFile::Permissions kTextFilePermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
// Those of a file its document may have recorded, until it has its name.
constexpr QFile::Permissions kRecordedFilePermissions =
    QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

// The temporary files earlier exports to `target` left beside it when they were killed before
// their file took its name: ".~<name>." and six more characters, last written longer ago than
// an export takes, and not read-only (as one is whose document may have recorded it).
void RemoveLeftoverTemporaries(const QFileInfo& target) {
  namespace fs = std::filesystem;
  const std::string prefix = ".~" + target.fileName().toStdString() + ".";
  const fs::file_time_type oldest = fs::file_time_type::clock::now() - kExportInProgressAtMost;
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator entry(target.absolutePath().toStdString(), error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) leftovers.push_back(*entry);
  }
  for (const fs::path& leftover : leftovers) {
    const fs::file_status status = fs::status(leftover, error);
    if (error || !fs::is_regular_file(status)) continue;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) continue;
    const fs::file_time_type written = fs::last_write_time(leftover, error);
    if (!error && written < oldest) fs::remove(leftover, error);
  }
}

SmTextFileOutcome NotWritten(SmDbFailure why) {
  return why == SmDbFailure::DiskFull ? SmTextFileOutcome::DiskFull : SmTextFileOutcome::NotWritten;
}

enum class Move { Moved, NameTaken, Failed };

// Gives the file `from` the name `to` only when nothing stands at `to`, in one step of the file
// system: what another put there meanwhile is never replaced.
Move MoveWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExW(QString::fromStdString(from).toStdWString().c_str(),
                  QString::fromStdString(to).toStdWString().c_str(), 0))
    return Move::Moved;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Move::NameTaken
                                                                     : Move::Failed;
#else
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return Move::Moved;
  if (errno == EEXIST) return Move::NameTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Move::Failed;
#endif
  // A file system without such a rename: a second link is made only at a free name.
  if (link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? Move::NameTaken : Move::Failed;
  unlink(from.c_str());
  return Move::Moved;
#endif
}

// Where the written file stays when it cannot take `target`'s name: the first free name of
// "<name>(n).<ext>" beside it, else its own name; empty when it is gone.
std::string KeepUnderAnotherName(const std::string& temporary, const QFileInfo& target) {
  const QString suffix = target.suffix().isEmpty() ? QString() : "." + target.suffix();
  const QString stem = target.absolutePath() + "/" +
                       (suffix.isEmpty() ? target.fileName() : target.completeBaseName());
  for (int n = 1; n < 100; ++n) {
    const std::string other = (stem + "(" + QString::number(n) + ")" + suffix).toStdString();
    const Move moved = MoveWithoutReplacing(temporary, other);
    if (moved == Move::Moved) return other;
    // Only a name that is taken is worth another try.
    if (moved == Move::Failed) break;
  }
  return QFile::exists(QString::fromStdString(temporary)) ? temporary : std::string();
}

}  // namespace

SmTextFileWrite SmWriteTextFileSafely(const std::string& path, const std::string& text,
                                      const std::optional<SmFileStamp>& replacing,
                                      const std::function<bool()>& agree) {
  const QFileInfo target(QString::fromStdString(path));
  RemoveLeftoverTemporaries(target);
  // The temporary file only reserves a name beside the target; the text file writes it.
  QTemporaryFile reserved(target.absolutePath() + "/.~" + target.fileName() + ".XXXXXX");
  if (!reserved.open()) return {NotWritten(SmFileFailure(reserved)), {}};
  const std::string temporary = reserved.fileName().toStdString();
  reserved.close();
  // The file is whole on the disk before `agree` records anything; what `agree` refuses leaves
  // no file behind.
  CSmTextFile file;
  if (!file.Open(temporary, CSmTextFile::modeCreate | CSmTextFile::modeWrite)) return {};
  file.WriteString(text);
  if (!file.Flush() || !file.Close()) return {NotWritten(SmSystemFailure(file.WriteError())), {}};
  // What `agree` records may be seen before it returns, and the process may end right then: from
  // now on the file is what may have been recorded, and read-only, so that no export takes it
  // for a leftover.
  reserved.setPermissions(kRecordedFilePermissions);
  if (!agree()) {
    reserved.setPermissions(kTextFilePermissions);
    return {SmTextFileOutcome::Refused, {}};
  }
  reserved.setAutoRemove(false);
  // The name is taken only when it is still as it was when the clerk agreed: free, or the very
  // file he agreed to replace, whose permissions the new file keeps. It is writable only once
  // it has its name.
  const QFile::Permissions theirs = QFile::permissions(target.filePath());
  const bool replaces = replacing && SmFileStampOf(path) == replacing;
  bool named = false;
  if (replaces) {
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    named = !error;
  } else {
    named = MoveWithoutReplacing(temporary, path) == Move::Moved;
  }
  if (named) {
    QFile::setPermissions(target.filePath(), replaces ? theirs : kTextFilePermissions);
    return {SmTextFileOutcome::Written, {}};
  }
  const std::string kept = KeepUnderAnotherName(temporary, target);
  if (kept.empty()) return {SmTextFileOutcome::Gone, {}};
  if (kept != temporary) QFile::setPermissions(QString::fromStdString(kept), kTextFilePermissions);
  return {SmTextFileOutcome::KeptBeside, kept};
}

std::string SmTextFileKeptText(const std::string& path, const SmTextFileWrite& write) {
  return write.outcome == SmTextFileOutcome::Gone
             ? FormatStr("文件不能保存为“%s”：它所在的文件夹已被移走或删除。", path.c_str())
             : FormatStr("文件不能保存为“%s”，已保存为“%s”。", path.c_str(), write.kept.c_str());
}

// ---------------------------------------------------------------- column list

CSaveAsTextColList::CSaveAsTextColList(CSmDoc& doc, QWidget* parent)
    : CSmListCtrl(parent), m_doc(doc) {
  setObjectName("1002");
  SetDatabase(doc.m_db);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAllColumnsShowFocus(true);
  setFrameShadow(QFrame::Sunken);
  Initialize();
  SetColumns({50, 100, 100, 50, 50, 60, 60, 60, 75, 75, 75, 70, 70},
             {"栏序", "栏名称", "栏公式", "栏类型", "值类型", "对齐方式", "显示宽度", "编辑宽度",
              "至少小数位", "至多小数位", "放缩因子", "合计栏", "折行"});
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    if (column == 0) emit ChecksChanged();
  });
}

void CSaveAsTextColList::Fill(const std::string& choice) {
  const QSignalBlocker blocker(this);
  clear();
  for (int k = 0; k < m_doc.m_shownCount; ++k) {
    std::vector<std::string> texts =
        CSmColumnList::RowTexts(m_doc.m_formDef.m_cols[m_doc.m_shownColumns[k]], k);
    texts[kCaptionText] = CaptionWords(texts[kCaptionText]);
    AddRow(texts, 0);
    SetCheck(k, SmTextColumnChosen(choice, k));
  }
  if (RowCount() > 0) setCurrentItem(topLevelItem(0));
}

std::vector<int> CSaveAsTextColList::CheckedColumns() const {
  std::vector<int> columns;
  for (int row = 0; row < RowCount(); ++row) {
    if (GetCheck(row)) columns.push_back(row);
  }
  return columns;
}

bool CSaveAsTextColList::IsCommandEnabled(unsigned id) {
  return !IsRemoved(id) && CSmListCtrl::IsCommandEnabled(id);
}

bool CSaveAsTextColList::OnCommand(unsigned id) {
  if (IsRemoved(id)) return true;
  return CSmListCtrl::OnCommand(id);
}

void CSaveAsTextColList::CustomizeContextMenu(QMenu* popup) {
  const QList<QAction*> actions = popup->actions();
  for (int i = 0; i < kRemovedMenuEntries && i < actions.size(); ++i) {
    popup->removeAction(actions[i]);
  }
}

Qt::Alignment CSaveAsTextColList::GetColumnFormat(int column) {
  return column <= 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
}

// ---------------------------------------------------------------- pages

CSaveAsTextPage1::CSaveAsTextPage1(CSmDoc& doc, QWidget* parent)
    : QWizardPage(parent), m_doc(doc), m_list(new CSaveAsTextColList(doc, this)) {
  setObjectName("847");
  setTitle("选择输出栏");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  CSmCsRecord stored(doc.m_db);
  m_list->Fill(
      stored.LoadByName(kSmTextColumnsCs, doc.nFlag, FormatStr("%d", doc.m_formDef.nForm)));
  connect(m_list, &CSaveAsTextColList::ChecksChanged, this, &QWizardPage::completeChanged);
}

bool CSaveAsTextPage1::isComplete() const {
  return !m_doc.m_rows.empty() && !m_list->CheckedColumns().empty();
}

CSaveAsTextPage2::CSaveAsTextPage2(CSmDoc& doc, QWidget* parent)
    : QWizardPage(parent), m_doc(doc), m_preview(new QPlainTextEdit(this)) {
  setObjectName("848");
  setTitle("预览");
  m_preview->setObjectName("1003");
  m_preview->setReadOnly(true);
  m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_preview);
}

void CSaveAsTextPage2::BuildText(const std::vector<int>& columns, std::string& fileText) {
  CSmWaitWnd busy;
  busy.Show();
  m_preview->clear();
  // The preview shows the file's lines; the edit needs no CR of its own.
  fileText = SmBuildSaveAsText(m_doc, columns, "\n");
  m_preview->setPlainText(QString::fromStdString(fileText));
}

CSaveAsTextPage3::CSaveAsTextPage3(CSmDoc& doc, QWidget* parent)
    : QWizardPage(parent), m_doc(doc), m_name(new CSmEdit(this)) {
  setObjectName("849");
  setTitle("保存");
  auto* tips = new QPlainTextEdit(this);
  tips->setObjectName(QString::number(CSaveAsTextSheet::kTips));
  tips->setReadOnly(true);
  m_tips = kTips;
  tips->setPlainText(QString::fromStdString(m_tips));
  m_name->setObjectName(QString::number(CSaveAsTextSheet::kFileName));
  m_name->SetInputType("STRING NOT ?*\"<>|");
  auto* browse = new QPushButton(QStringLiteral("…"), this);
  browse->setObjectName(QString::number(CSaveAsTextSheet::kBrowse));
  browse->setAutoDefault(false);
  auto* label = new QLabel(QStringLiteral("保存成："), this);
  label->setBuddy(m_name);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(m_name, 1);
  row->addWidget(browse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tips, 1);
  layout->addLayout(row);
  connect(browse, &QPushButton::clicked, this, &CSaveAsTextPage3::OnBrowse);
}

std::string CSaveAsTextPage3::ProposedFileName() const {
  CSmCsRecord stored(m_doc.m_db);
  if (stored.Load(kSmLastTextFileCs, kSmLastTextFileCsN)) return stored.CsVal;
  std::string name = m_doc.GetTextFileName();
  while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
  return (QDir(QString::fromStdString(SmTextFileFolder())).filePath(QString::fromStdString(name)))
      .toStdString();
}

void CSaveAsTextPage3::initializePage() {
  if (!m_named) m_fileName = ProposedFileName();
  m_named = true;
  m_name->setText(QString::fromStdString(m_fileName));
}

void CSaveAsTextPage3::OnBrowse() {
  m_fileName = m_name->text().toStdString();
  std::string chosen = SmGetSaveFileName("另存为", m_fileName, "文本文档 (*.[Tt][Xx][Tt])");
  if (chosen.empty()) return;
  if (QFileInfo(QString::fromStdString(chosen)).suffix().isEmpty()) chosen += ".TXT";
  m_fileName = chosen;
  m_name->setText(QString::fromStdString(m_fileName));
}

bool CSaveAsTextPage3::validatePage() {
  m_fileName = m_name->text().trimmed().toStdString();
  CSmWaitWnd busy;
  const QFileInfo target(QString::fromStdString(m_fileName));
  if (m_fileName.empty()) {
    SmMessageBox("创建文件失败！", SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  if (target.isDir()) {
    SmMessageBox("文件名对应一个存在的文件夹！", SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  if (!m_doc.CheckSaveAsText(m_columns)) return false;
  // The file the clerk is asked about is the one that may be replaced, and no other.
  const std::optional<SmFileStamp> replacing = SmFileStampOf(m_fileName);
  if (replacing && SmMessageBox("该文件名对应的文件已存在，覆盖吗？",
                                SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) != SM_IDYES) {
    return false;
  }
  busy.Show();
  const SmTextFileWrite written = SmWriteTextFileSafely(m_fileName, m_fileText, replacing, [this] {
    return m_doc.OnSaveAsText(m_fileName, m_columns);
  });
  busy.Hide();
  switch (written.outcome) {
    case SmTextFileOutcome::NotWritten:
    case SmTextFileOutcome::DiskFull:
      SmMessageBox("创建文件失败！", SM_MB_OK | SM_MB_ICONERROR);
      return false;
    case SmTextFileOutcome::Refused:
      ShowRowsReadAgain();
      return false;
    case SmTextFileOutcome::Gone:
      TellWhereKept(written);
      return false;
    case SmTextFileOutcome::KeptBeside:
      TellWhereKept(written);
      break;
    case SmTextFileOutcome::Written:
      SmMessageBox("保存完毕！", SM_MB_OK | SM_MB_ICONINFORMATION);
      break;
  }
  LastTextFolder() = target.absolutePath().toStdString();
  StoreChoiceAndPath();
  CSmOpLog(27, FormatStr("将“%s”保存成文本文档：%s", m_doc.GetTitle().c_str(),
                         (written.kept.empty() ? m_fileName : written.kept).c_str()));
  return true;
}

void CSaveAsTextPage3::TellWhereKept(const SmTextFileWrite& written) {
  std::string text = m_doc.GetTextFileRecord();
  if (!text.empty()) text += "\n";
  SmMessageBox(text + SmTextFileKeptText(m_fileName, written), SM_MB_OK | SM_MB_ICONWARNING);
}

void CSaveAsTextPage3::ShowRowsReadAgain() {
  auto* sheet = qobject_cast<CSaveAsTextSheet*>(wizard());
  if (!sheet) return;
  const std::vector<int> columns = sheet->Page1()->List()->CheckedColumns();
  // Back on the preview, the text is built again from the rows as the document holds them now.
  if (SmBuildSaveAsText(m_doc, columns, "\n") != m_fileText) sheet->back();
}

void CSaveAsTextPage3::StoreChoiceAndPath() {
  CSmDatabase* db = m_doc.m_db;
  if (!db) return;
  const std::string form = FormatStr("%d", m_doc.m_formDef.nForm);
  SmRunInTransaction(db, [&] {
    return db->ExecuteSQL(FormatStr("Delete From SysCsTab Where Cs=%ld And CsN=%d And CsNa='%s'",
                                    kSmTextColumnsCs, m_doc.nFlag, form.c_str())) &&
           db->ExecuteSQL(FormatStr(
               "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(%ld,%d,'%s','%s')", kSmTextColumnsCs,
               m_doc.nFlag, form.c_str(), db->SqlText(m_choice, 200).c_str()));
  });
  SmRunInTransaction(db, [&] {
    return db->ExecuteSQL(FormatStr("Delete From SysCsTab Where Cs=%ld And CsN=%ld",
                                    kSmLastTextFileCs, kSmLastTextFileCsN)) &&
           db->ExecuteSQL(FormatStr(
               "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(%ld,%ld,'','%s')", kSmLastTextFileCs,
               kSmLastTextFileCsN, db->SqlText(m_fileName, 200).c_str()));
  });
}

// ---------------------------------------------------------------- the wizard

CSaveAsTextSheet::CSaveAsTextSheet(CSmDoc& doc, QWidget* parent)
    : QWizard(parent),
      m_page1(new CSaveAsTextPage1(doc, this)),
      m_page2(new CSaveAsTextPage2(doc, this)),
      m_page3(new CSaveAsTextPage3(doc, this)) {
  setObjectName("847");
  setWindowTitle(QStringLiteral("保存为文本文档"));
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, false);
  setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                   QWizard::FinishButton, QWizard::CancelButton});
  setButtonText(QWizard::BackButton, QStringLiteral("< 上一步(&B)"));
  setButtonText(QWizard::NextButton, QStringLiteral("下一步(&N) >"));
  setButtonText(QWizard::FinishButton, QStringLiteral("完成(&F)"));
  setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
  button(QWizard::BackButton)->setObjectName("12323");
  button(QWizard::NextButton)->setObjectName(QString::number(kNext));
  button(QWizard::FinishButton)->setObjectName(QString::number(kFinish));
  button(QWizard::CancelButton)->setObjectName("2");
  addPage(m_page1);
  addPage(m_page2);
  addPage(m_page3);
  connect(this, &QWizard::currentIdChanged, this, [this] {
    if (currentPage() != m_page2) return;
    const std::vector<int> columns = m_page1->List()->CheckedColumns();
    m_page3->m_choice = SmTextColumnChoice(columns);
    m_page3->m_columns = columns;
    m_page2->BuildText(columns, m_page3->m_fileText);
  });
  resize(640, 420);
}
