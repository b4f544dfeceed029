/*
 * Runs a three-page wizard that exports a document's rows as tab-separated text. Page 1 lists the
 * shown columns with check boxes, seeded from the choice stored in SysCsTab. Each entry into page
 * 2 builds the text from the checked columns and hands the columns, their choice string and the
 * text to page 3. Page 3 proposes a file name, checks it and writes the text through
 * SmWriteTextFileSafely, reporting each outcome. After a write, it stores the column choice and
 * the path in SysCsTab and logs the export. Free functions keep per-template record tellers in a
 * static map and turn column sets into blank-separated index lists.
 */
#include "forms/SmSaveAsText.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>

#include "app/SmOpLog.h"
#include "core/SmCsRecord.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "forms/SmDoc.h"
#include "forms/SmPublicPages.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmWaitWnd.h"

namespace {

// The folder of the last file written in this run; empty until then.
std::string& LastTextFolder() {
  // One string for the whole run, shared by every wizard.
  static std::string folder;
  return folder;
}

// The commands the first nine entries of the list's menu run: none of them applies here.
constexpr unsigned kRemovedCommands[] = {SM_ID_LIST_ADD,    SM_ID_LIST_OPEN,      SM_ID_LIST_MODIFY,
                                         SM_ID_LIST_DELETE, SM_ID_EDIT_CUT,       SM_ID_EDIT_COPY,
                                         SM_ID_EDIT_PASTE,  SM_ID_EDIT_SELECT_ALL};
// CustomizeContextMenu removes entries by position, so whatever the first nine actions are, they
// go.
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
  // For example, "A\\B\nC" becomes "A B C".
  return ReplaceAll(ReplaceAll(caption, "\\", " "), "\n", " ");
}

const char* const kTips =
    "\r\n\t操 作 提 示\r\n\r\n"
    "    请在本页对话框下方的编辑框中录入即将生成的文本文件的"
    "全路径名，然后单击“完成”按扭即可。\r\n"
    "    这里生成的文本文件可以用Windows的“记事本”程序（或其他"
    "能打开文本文件的程序）来打开。\r\n";

std::map<int, SmTextFileRecordTeller>& RecordTellers() {
  // Keyed by template number. Setting a teller again replaces the earlier one.
  static std::map<int, SmTextFileRecordTeller> tellers;
  return tellers;
}

// Whether the file system of the file's folder holds its name, and the longer names the file has
// on its way there; else the clerk is told how long a name may be.
bool NameFitsItsDisk(const std::string& path) {
  // Without a known room, the name is accepted. The length is the file name's byte count in the
  // local file-name encoding.
  const std::optional<size_t> room = SmTextFileNameRoom(path);
  const size_t length =
      QFile::encodeName(QFileInfo(QString::fromStdString(path)).fileName()).size();
  if (!room || length <= *room) return true;
  SmMessageBox(FormatStr("文件名太长，文件所在的磁盘存不下它，文件没有保存。请换一个不超过%d个字节"
                         "（一个汉字算三个字节）的文件名！",
                         static_cast<int>(*room)),
               SM_MB_OK | SM_MB_ICONERROR);
  return false;
}

}  // namespace

void SmSetTextFileRecordTeller(int templateNumber, SmTextFileRecordTeller teller) {
  RecordTellers()[templateNumber] = std::move(teller);
}

std::optional<std::string> SmTextFileRecordOfAny(const std::string& temporary, CSmDatabase* db) {
  bool told = true;
  // Tellers are asked in template-number order, and the first non-empty record wins. With no
  // tellers, or when every teller answers, the result is an empty string. With no database, or
  // when any teller fails, the result is nullopt, unless a later teller returns a record.
  for (const auto& [templateNumber, teller] : RecordTellers()) {
    const std::optional<std::string> record = db ? teller(temporary, db) : std::nullopt;
    if (record && !record->empty()) return record;
    told = told && record;
  }
  return told ? std::optional<std::string>(std::string()) : std::nullopt;
}

void SmTellTextFilesFound(const std::string& path, const std::vector<SmTextFileFound>& found) {
  for (const SmTextFileFound& file : found) {
    // A non-empty record goes on its own line above each found file's text.
    const std::string record = file.record.empty() ? std::string() : file.record + "\n";
    SmMessageBox(record + SmTextFileFoundText(path, file), SM_MB_OK | SM_MB_ICONWARNING);
  }
}

std::string SmTextFileFolder() {
  // Until a file has been written in this run, the home folder is used.
  return LastTextFolder().empty() ? QDir::homePath().toStdString() : LastTextFolder();
}

std::string SmTextColumnChoice(const std::vector<int>& columns) {
  // {0, 2} gives " 0 2 ", and an empty set gives " ".
  std::string choice = " ";
  for (int column : columns) choice += std::to_string(column) + " ";
  return choice;
}

bool SmTextColumnChosen(const std::string& choice, int index) {
  // Blanks on both sides make the match whole-number only. For example, " 12 " matches neither
  // index 1 nor index 2.
  return (" " + choice + " ").find(" " + std::to_string(index) + " ") != std::string::npos;
}

std::string SmTabSeparatedField(std::string text) {
  // Each character listed in kSmFieldBreakers is replaced by a blank.
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return kSmFieldBreakers.find(c) != std::string_view::npos; }, ' ');
  return text;
}

std::string SmBuildSaveAsText(const CSmDoc& doc, const std::vector<int>& columns,
                              const std::string& lineEnd) {
  std::vector<bool> number;
  for (int column : columns) {
    // A column counts as numeric when its type starts with NUMBER. The column index goes through
    // m_shownColumns to reach m_columns.
    number.push_back(doc.m_columns[doc.m_shownColumns[column]].type.starts_with("NUMBER"));
  }
  std::string text;
  for (const std::vector<std::string>& row : doc.m_rows) {
    for (size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) text += '\t';
      const std::string& cell = row[columns[k]];
      // An empty numeric cell is written as 0. Fields are separated by tabs, and every row ends
      // with lineEnd, the last row included.
      text += cell.empty() && number[k] ? "0" : SmTabSeparatedField(cell);
    }
    text += lineEnd;
  }
  return text;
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
    // Only column 0, the check column, emits ChecksChanged, which page 1 forwards as
    // completeChanged.
    if (column == 0) emit ChecksChanged();
  });
}

void CSaveAsTextColList::Fill(const std::string& choice) {
  // Signals are blocked while filling, so setting each check emits nothing.
  const QSignalBlocker blocker(this);
  clear();
  for (int k = 0; k < m_doc.m_shownCount; ++k) {
    std::vector<std::string> texts =
        CSmColumnList::RowTexts(m_doc.m_formDef.m_cols[m_doc.m_shownColumns[k]], k);
    texts[kCaptionText] = CaptionWords(texts[kCaptionText]);
    AddRow(texts, 0);
    // A row is checked when its index k appears in the stored choice.
    SetCheck(k, SmTextColumnChosen(choice, k));
  }
  if (RowCount() > 0) setCurrentItem(topLevelItem(0));
}

std::vector<int> CSaveAsTextColList::CheckedColumns() const {
  std::vector<int> columns;
  for (int row = 0; row < RowCount(); ++row) {
    // Row numbers equal the shown-column indexes that Fill added them under.
    if (GetCheck(row)) columns.push_back(row);
  }
  return columns;
}

bool CSaveAsTextColList::IsCommandEnabled(unsigned id) {
  // Removed commands are disabled.
  return !IsRemoved(id) && CSmListCtrl::IsCommandEnabled(id);
}

bool CSaveAsTextColList::OnCommand(unsigned id) {
  // Removed commands are reported as handled without being run.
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
  // The first three columns are left-aligned, and the rest are centred.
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
  // The stored choice is looked up by the document's flag and its form number, and it seeds the
  // checks.
  m_list->Fill(
      stored.LoadByName(kSmTextColumnsCs, doc.nFlag, FormatStr("%d", doc.m_formDef.nForm)));
  connect(m_list, &CSaveAsTextColList::ChecksChanged, this, &QWizardPage::completeChanged);
}

bool CSaveAsTextPage1::isComplete() const {
  // Next is offered only when the document has rows and at least one column is checked.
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
  // Turning off auto-default keeps the browse button from becoming the page's default button.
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
  // A last path stored in SysCsTab wins. Otherwise, leading slashes and backslashes are stripped
  // from the document's name so that QDir::filePath joins it to the folder instead of returning it
  // as it stands.
  if (stored.Load(kSmLastTextFileCs, kSmLastTextFileCsN)) return stored.CsVal;
  std::string name = m_doc.GetTextFileName();
  while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
  return (QDir(QString::fromStdString(SmTextFileFolder())).filePath(QString::fromStdString(name)))
      .toStdString();
}

void CSaveAsTextPage3::initializePage() {
  // A name is proposed only the first time the page is shown. Later visits show m_fileName as it
  // was last set.
  if (!m_named) m_fileName = ProposedFileName();
  m_named = true;
  m_name->setText(QString::fromStdString(m_fileName));
}

void CSaveAsTextPage3::OnBrowse() {
  // The typed name is taken first, so the dialog starts from it. An empty result, from a cancelled
  // dialog, keeps it.
  m_fileName = m_name->text().toStdString();
  // The dialog adds the extension to a name without one before it asks about replacing it.
  const std::string chosen =
      SmGetSaveFileName("另存为", m_fileName, "文本文档 (*.[Tt][Xx][Tt])", "TXT");
  if (chosen.empty()) return;
  m_fileName = chosen;
  m_name->setText(QString::fromStdString(m_fileName));
}

bool CSaveAsTextPage3::validatePage() {
  m_fileName = m_name->text().trimmed().toStdString();
  const Finish finished = WriteFile();
  // Failed keeps the wizard on this page and stores nothing. Refused stores only the column
  // choice, and neither the folder, the path nor the log row.
  if (finished == Finish::Failed) return false;
  // The columns chosen stay chosen, also when the export is refused: for a field to be corrected
  // first, say.
  StoreChoice();
  if (finished == Finish::Refused) return false;
  LastTextFolder() = QFileInfo(QString::fromStdString(m_fileName)).absolutePath().toStdString();
  StorePath();
  CSmOpLog(27, FormatStr("将“%s”保存成文本文档：%s", m_doc.GetTitle().c_str(),
                         (m_kept.empty() ? m_fileName : m_kept).c_str()));
  return true;
}

CSaveAsTextPage3::Finish CSaveAsTextPage3::WriteFile() {
  m_kept.clear();
  CSmWaitWnd busy;
  const QFileInfo target(QString::fromStdString(m_fileName));
  // An empty name counts as a failure. A folder, a name too long for its disk, the document's own
  // check and a declined overwrite all count as refusals.
  if (m_fileName.empty()) {
    SmMessageBox("创建文件失败！", SM_MB_OK | SM_MB_ICONERROR);
    return Finish::Failed;
  }
  if (target.isDir()) {
    SmMessageBox("文件名对应一个存在的文件夹！", SM_MB_OK | SM_MB_ICONERROR);
    return Finish::Refused;
  }
  if (!NameFitsItsDisk(m_fileName) || !m_doc.CheckSaveAsText(m_fileName, m_columns))
    return Finish::Refused;
  // The file the clerk is asked about is the one that may be replaced, and no other.
  const std::optional<SmFileStamp> replacing = SmFileStampOf(m_fileName);
  // No stamp means no file exists, so no question is asked. Only Yes goes on, while No and Cancel
  // both refuse.
  if (replacing && SmMessageBox("该文件名对应的文件已存在，覆盖吗？",
                                SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) != SM_IDYES) {
    return Finish::Refused;
  }
  busy.Show();
  // The writer gets the text built on page 2, the stamp of the file it may replace, a callback
  // that runs the document's OnSaveAsText with the temporary path, and a callback that reads a
  // record from the temporary file. The records mode depends on RecordsTextFile.
  const SmTextFileWrite written = SmWriteTextFileSafely(
      m_fileName, m_fileText, replacing,
      [this](const std::string& temporary) {
        return m_doc.OnSaveAsText(m_fileName, m_columns, temporary);
      },
      [this](const std::string& temporary) { return m_doc.GetTextFileRecordOf(temporary); },
      m_doc.RecordsTextFile() ? SmTextFileRecords::MayRecord : SmTextFileRecords::Nothing);
  busy.Hide();
  // The files found are told before the outcome, whatever the outcome is.
  SmTellTextFilesFound(m_fileName, written.found);
  switch (written.outcome) {
    case SmTextFileOutcome::NotWritten:
    case SmTextFileOutcome::DiskFull:
      SmMessageBox("创建文件失败！", SM_MB_OK | SM_MB_ICONERROR);
      return Finish::Failed;
    case SmTextFileOutcome::Refused:
      ShowRowsReadAgain();
      return Finish::Refused;
    case SmTextFileOutcome::Gone:
      // The file is told where it was kept, and the export still counts as failed.
      TellWhereKept(written);
      return Finish::Failed;
    case SmTextFileOutcome::KeptBeside:
      TellWhereKept(written);
      // A copy kept beside the target counts as written, and m_kept names it for the log.
      m_kept = written.kept;
      return Finish::Written;
    case SmTextFileOutcome::Written:
      if (!m_doc.TextFileRecordUntold())
        SmMessageBox("保存完毕！", SM_MB_OK | SM_MB_ICONINFORMATION);
      return Finish::Written;
  }
  // This is reached only for an outcome outside the listed cases.
  return Finish::Failed;
}

void CSaveAsTextPage3::TellWhereKept(const SmTextFileWrite& written) {
  // A non-empty record of the document goes on its own line above the message.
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

void CSaveAsTextPage3::StoreChoice() {
  CSmDatabase* db = m_doc.m_db;
  if (!db) return;
  const std::string form = FormatStr("%d", m_doc.m_formDef.nForm);
  // The old record for this flag and form number is deleted and the new choice is inserted in one
  // transaction, so a failed insert keeps the old choice.
  SmRunInTransaction(db, [&] {
    return db->ExecuteSQL(FormatStr("Delete From SysCsTab Where Cs=%ld And CsN=%d And CsNa='%s'",
                                    kSmTextColumnsCs, m_doc.nFlag, form.c_str())) &&
           db->ExecuteSQL(FormatStr(
               "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(%ld,%d,'%s','%s')", kSmTextColumnsCs,
               m_doc.nFlag, form.c_str(), db->SqlText(m_choice, 200).c_str()));
  });
}

void CSaveAsTextPage3::StorePath() {
  CSmDatabase* db = m_doc.m_db;
  if (!db) return;
  // A single record under this Cs and CsN holds the last path, with an empty CsNa. It is replaced
  // inside one transaction.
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
  // With this option off, page 1 also shows the Back button.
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
  // Every entry into page 2, from either direction, rebuilds the text from the current checks. It
  // hands the choice, the columns and the text to page 3, so page 3 writes what the preview
  // showed.
  connect(this, &QWizard::currentIdChanged, this, [this] {
    if (currentPage() != m_page2) return;
    const std::vector<int> columns = m_page1->List()->CheckedColumns();
    m_page3->m_choice = SmTextColumnChoice(columns);
    m_page3->m_columns = columns;
    m_page2->BuildText(columns, m_page3->m_fileText);
  });
  resize(640, 420);
}
