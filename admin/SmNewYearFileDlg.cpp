/*
 * Builds and shows the dialog that names and makes a new year's data file: with kind 0 a file in a
 * folder, otherwise a numbered account set on a server. The constructor lays out a place field and
 * a year field (a plain file name when the application keeps no year files) and fills them through
 * InitAccessFields or InitServerFields, which guess the next year or sequence from the folder's
 * files or the server's listed sets. CreateDataFile turns the fields into names with BuildNames,
 * has SmCheckNewYearFile and SmMakeYearFile check and make the file, logs it and offers the
 * carry-over from the previous year. SetConversion refills the fields for a conversion, so it runs
 * after construction and before the dialog is shown.
 */
#include "admin/SmNewYearFileDlg.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "admin/SmCarryOver.h"
#include "admin/SmYearFileMaker.h"
#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "app/SmServerYearFile.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmDate.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmFieldFocus.h"
#include "ui/SmFolderDlg.h"

namespace {

constexpr unsigned kNewYearFileTemplate = 813;
// Caps both the folder field and the non-yearly file-name field, in input type and in length.
constexpr int kPathLimit = 260;
constexpr int kLogCode = 5;

// Keeps one character, so a lone "/" or "\" survives; "D:/data//" becomes "D:/data".
std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool IsDigits(const std::string& text) {
  // The empty check matters: all_of on an empty text is true, and an empty base name must not
  // count as a year.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The business year that holds today by the cane module's start month: under the default
// start (1 November of the year before) a first file made in November or December is the next
// calendar year's. A program without the cane module counts calendar years.
std::string ThisYear() {
  const std::string xmm = TsGetDataType() ? TsGetYearStartParam() : std::string();
  return std::to_string(TsBusinessYearOf(NowText("%Y%m%d"), xmm));
}

}  // namespace

// A mode of 0 makes CreateDataFile refuse at once; kind 0 means a folder and file, any other kind
// a server whose sequence and year form the name.
CSmNewYearFileDlg::CSmNewYearFileDlg(CSmApp& app, int mode, int kind, const std::string& dataFile,
                                     const std::string& server, QWidget* parent)
    : CSmAppDlg(kNewYearFileTemplate, &app, parent),
      m_app(app),
      m_mode(mode),
      m_kind(kind),
      m_dataFile(dataFile),
      m_server(server) {
  setWindowTitle(QStringLiteral("建立新年度数据文件"));
  m_placeLabel = new QLabel(this);
  m_placeLabel->setObjectName(QString::number(kPlaceLabel));
  m_place = new CSmEdit(this);
  m_place->setObjectName(QString::number(kPlaceEdit));
  m_browse = AddButton(kBrowseButton, QStringLiteral("&B"));
  auto* yearLabel = new QLabel(
      m_app.HasYearFiles() ? QStringLiteral("&F.年  度：") : QStringLiteral("&F.文件名："), this);
  yearLabel->setObjectName(QString::number(kYearLabel));
  m_year = new CSmEdit(this);
  m_year->setObjectName(QString::number(kYearEdit));
  m_placeLabel->setBuddy(m_place);
  yearLabel->setBuddy(m_year);

  auto* fields = new QGridLayout;
  fields->addWidget(m_placeLabel, 0, 0);
  fields->addWidget(m_place, 0, 1);
  fields->addWidget(m_browse, 0, 2);
  fields->addWidget(yearLabel, 1, 0);
  fields->addWidget(m_year, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, QStringLiteral("&S.确认")));
  buttons->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.关闭")));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(420, 140);
  connect(qobject_cast<QPushButton*>(m_browse), &QPushButton::clicked, this,
          [this] { OnBrowse(); });

  // Yearly files take a four-digit year; otherwise the same field holds a file name as long as a
  // path.
  if (m_app.HasYearFiles()) {
    m_year->SetInputType("STRING DIGIT", 4);
    m_year->setMaxLength(4);
  } else {
    m_year->SetInputType("MDBSTRING", kPathLimit);
    m_year->setMaxLength(kPathLimit);
  }
  if (m_kind == 0) {
    InitAccessFields();
  } else {
    InitServerFields();
  }
}

void CSmNewYearFileDlg::SetConversion(const std::string& sourceServer,
                                      const std::string& sourceFile) {
  m_convert = true;
  m_sourceServer = sourceServer;
  m_sourceFile = sourceFile;
  if (m_kind == 0) {
    InitAccessFields();
  } else {
    InitServerFields();
  }
}

// An application that gives no extension gets "tsd".
std::string CSmNewYearFileDlg::Ext() const {
  return m_app.GetDataFileExt().empty() ? "tsd" : m_app.GetDataFileExt();
}

CSmConnInfo CSmNewYearFileDlg::Login(int kind, const std::string& server) const {
  return SmYearFileLogin(kind, server);
}

void CSmNewYearFileDlg::InitAccessFields() {
  m_placeLabel->setText(QStringLiteral("&P.位  置："));
  m_place->SetInputType("MDBSTRING", kPathLimit);
  m_place->setMaxLength(kPathLimit);
  const QFileInfo current(QString::fromStdString(m_dataFile));
  // The current file's folder, or the folder itself (also one still to be made).
  const bool isFile = current.isFile() || current.suffix().compare(QString::fromStdString(Ext()),
                                                                   Qt::CaseInsensitive) == 0;
  // An empty data file name stays empty; a path to a file, or one ending in the extension, gives
  // its folder, so "D:/a/2024.tsd" not yet made gives "D:/a".
  const std::string folder =
      m_dataFile.empty() || !isFile ? m_dataFile : current.absolutePath().toStdString();
  m_place->setText(QString::fromStdString(TrimSlashes(folder)));
  const bool yearly = m_app.HasYearFiles();
  if (yearly) {
    // A conversion takes the last four characters of the source file as the year, or nothing when
    // it is shorter.
    const std::string year =
        m_convert ? (m_sourceFile.size() >= 4 ? m_sourceFile.substr(m_sourceFile.size() - 4) : "")
                  : NextAccessYear(folder);
    m_year->setText(QString::fromStdString(year));
  } else if (current.isFile()) {
    m_year->setText(current.completeBaseName());
  }
  // The year is locked only for a yearly conversion, where it comes from the source.
  m_year->setEnabled(!(yearly && m_convert));
}

void CSmNewYearFileDlg::InitServerFields() {
  m_placeLabel->setText(QStringLiteral("&P.序  号："));
  m_place->SetInputType("STRING DIGIT", 4);
  m_place->setMaxLength(4);
  m_browse->setEnabled(false);
  m_browse->hide();
  const bool yearly = m_app.HasYearFiles();
  m_year->setEnabled(yearly && !m_convert);
  const std::string ext = Ext();
  // The current file is of this set when its name starts with the extension, case ignored, and has
  // four more characters: "TSD00012024" with "tsd" gives sequence "0001".
  const bool sameSet = yearly && m_dataFile.size() >= ext.size() + 4 &&
                       MakeUpperCopy(m_dataFile.substr(0, ext.size())) == MakeUpperCopy(ext);
  const std::string sequence = sameSet ? m_dataFile.substr(ext.size(), 4) : NextServerSequence();
  m_place->setText(QString::fromStdString(sequence));
  if (!yearly) return;
  const std::string year =
      m_convert ? QFileInfo(QString::fromStdString(m_sourceFile)).completeBaseName().toStdString()
                : NextServerYear(sequence);
  m_year->setText(QString::fromStdString(year));
}

// The largest all-digit base name among the folder's files of the extension, plus one: 2023.tsd,
// 2024.tsd and old.tsd give "2025"; with none, the business year of today.
std::string CSmNewYearFileDlg::NextAccessYear(const std::string& folder) const {
  const QDir dir(QString::fromStdString(TrimSlashes(folder)));
  int newest = -1;
  const QStringList names = dir.entryList({QString::fromStdString("*." + Ext())}, QDir::Files);
  for (const QString& name : names) {
    const std::string title = QFileInfo(name).completeBaseName().toStdString();
    if (!IsDigits(title)) continue;
    newest = std::max(newest, StrToIntDef(title, 0));
  }
  return newest < 0 ? ThisYear() : std::to_string(newest + 1);
}

// Codes that are not numbers count as 0; with no sets the first sequence is "0001", and a failed
// listing gives an empty field.
std::string CSmNewYearFileDlg::NextServerSequence() const {
  std::vector<SmServerAccountSet> sets;
  if (SmListServerAccountSets(m_kind, Login(m_kind, m_server), Ext(), sets, m_app.HasYearFiles()) <
      0)
    return {};
  int newest = 0;
  for (const SmServerAccountSet& set : sets) newest = std::max(newest, StrToIntDef(set.code, 0));
  return FormatStr("%04d", newest + 1);
}

// The set whose code equals the sequence gives its last listed year plus one; no such set gives
// today's business year, a failed listing an empty field.
std::string CSmNewYearFileDlg::NextServerYear(const std::string& sequence) const {
  std::vector<SmServerAccountSet> sets;
  if (SmListServerAccountSets(m_kind, Login(m_kind, m_server), Ext(), sets) < 0) return {};
  for (const SmServerAccountSet& set : sets) {
    if (set.code == sequence && !set.years.empty()) return FormatStr("%04d", set.years.back() + 1);
  }
  return ThisYear();
}

void CSmNewYearFileDlg::OnBrowse() {
  CSmFolderDlg dlg(m_place->text().toStdString(), this);
  if (dlg.DoModal() != SM_IDOK) return;
  m_place->setText(QString::fromStdString(TrimSlashes(dlg.GetFolder())));
}

// Checks the fields, writes them back in padded form and sets the new, previous and earlier file
// names. On a server, extension "tsd", sequence "7" and year "2025" give "tsd00072025"; in a
// folder, "D:/a" gives "D:/a/2025.tsd". Without year files the year text is the file name and the
// year is today's calendar year.
bool CSmNewYearFileDlg::BuildNames(int* year) {
  const bool yearly = m_app.HasYearFiles();
  std::string yearText = m_year->text().trimmed().toStdString();
  *year = QDate::currentDate().year();
  if (yearly) {
    *year = StrToIntDef(yearText, 0);
    // A text that is not a number reads as 0 and is refused with the other years below 1900.
    if (*year < 1900) return SmRefuse("年度有误！", m_year);
    yearText = FormatStr("%04d", *year);
    m_year->setText(QString::fromStdString(yearText));
  } else if (yearText.empty()) {
    return SmRefuse("文件名有误！", m_year);
  }
  if (m_kind != 0) {
    const int sequence = StrToIntDef(m_place->text().trimmed().toStdString(), 0);
    if (sequence < 1) return SmRefuse("序号有误！", m_place);
    const std::string code = FormatStr("%04d", sequence);
    m_place->setText(QString::fromStdString(code));
    m_folder.clear();
    m_newFile = Ext() + code + (yearly ? yearText : std::string());
  } else {
    m_folder = TrimSlashes(m_place->text().trimmed().toStdString());
    if (m_folder.empty()) return SmRefuse("位置有误！", m_place);
    m_newFile = m_folder + "/" + yearText + "." + Ext();
  }
  // Both names come from YearFile, which reads the place field and m_folder as set just above.
  m_previousFile = YearFile(*year - 1);
  m_earlierFile = YearFile(*year - 2);
  return true;
}

// Relies on BuildNames having padded the sequence field and set m_folder.
std::string CSmNewYearFileDlg::YearFile(int year) const {
  const std::string yearText = FormatStr("%04d", year);
  if (m_kind != 0) return Ext() + m_place->text().toStdString() + yearText;
  return m_folder + "/" + yearText + "." + Ext();
}

bool CSmNewYearFileDlg::CreateDataFile() {
  // A dialog opened in mode 0 never makes a file.
  if (m_mode == 0) return false;
  int year = 0;
  if (!BuildNames(&year)) return false;
  const SmYearFileJob job = Job(year);
  if (!ShowRefusal(SmCheckNewYearFile(job, m_app.HasYearFiles(), &m_previousExists))) return false;
  // A conversion is not asked about; otherwise the warning, empty when it does not apply, goes
  // before the question.
  if (!m_convert && SmMessageBox(NeverCarriedWarning(job) + "真的要创建吗？",
                                 SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) != SM_IDYES)
    return false;
  if (!ShowRefusal(SmMakeYearFile(m_app, job, m_previousExists))) return false;
  // The file is there from now on: its row goes in before anything else can stop this station.
  if (m_app.GetDatabase()) CSmOpLog(kLogCode, "建立数据文件：" + m_newFile);
  if (m_convert) {
    SmMessageBox("转换完毕！", SM_MB_OK | SM_MB_ICONINFORMATION);
  } else if (m_previousExists) {
    OfferCarryOver(year);
  } else {
    SmMessageBox("数据文件“" + m_newFile + "” 创建成功！", SM_MB_OK | SM_MB_ICONINFORMATION);
  }
  return true;
}

std::string CSmNewYearFileDlg::NeverCarriedWarning(const SmYearFileJob& job) const {
  // For year 2025 the warning says the 2023→2024 carry-over never ran in the 2024 file, so 2025
  // would lack 2023's balances too.
  if (!m_previousExists || !SmPreviousYearNeverCarried(m_app, job)) return {};
  const int previous = job.year - 1;
  return FormatStr(
      "年度文件“%s”没有执行过%d─→%d年数据结转，其中没有%d年的余额和目录！"
      "从它结转，%d年也将没有这些余额。请先在年度文件“%s”中执行“年末转账”。\n\n",
      m_previousFile.c_str(), previous - 1, previous, previous - 1, job.year,
      m_previousFile.c_str());
}

// Both files open with the same login; if either fails to open, nothing is carried and the new
// file stays as made.
void CSmNewYearFileDlg::OfferCarryOver(int year) {
  const std::string question = FormatStr("年度文件“%s” 创建成功！\n\n要执行%d─→%d年数据结转吗？",
                                         m_newFile.c_str(), year - 1, year);
  if (SmMessageBox(question, SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) != SM_IDYES) return;
  const CSmConnInfo login = Login(m_kind, m_server);
  CSmDatabase previous(m_kind);
  CSmDatabase made(m_kind);
  if (!previous.Open(m_previousFile, login)) {
    SmRefuse("打开年度文件“" + m_previousFile + "” 失败！", m_year);
    return;
  }
  if (!made.Open(m_newFile, login)) {
    SmRefuse("打开年度文件“" + m_newFile + "” 失败！", m_year);
    return;
  }
  // Handed to SmCarryOverAll with both open files, to tell how to carry over later when it
  // refuses.
  const std::string refusalNote = FormatStr(
      "\n\n年度文件“%s”已建立，但没有结转%d年的余额和目录。待%d年的单据全部结清后，在年度文件"
      "“%s”中执行“年末转账”即可结转。",
      m_newFile.c_str(), year - 1, year - 1, m_newFile.c_str());
  SmCarryOverAll(m_app, &previous, &made, refusalNote);
}

SmYearFileJob CSmNewYearFileDlg::Job(int year) const {
  // Given in the order of SmYearFileJob's members, as its brace initialisation requires.
  return {m_kind,        m_server, m_folder,  m_newFile,      m_previousFile,
          m_earlierFile, year,     m_convert, m_sourceServer, m_sourceFile};
}

bool CSmNewYearFileDlg::ShowRefusal(const SmRefusal& refusal) {
  // As SmYearFileField counts them.
  QWidget* const fields[] = {m_place, m_year};
  // A refusal's field picks the place field with 0 and the year field with 1; kSmNoField focuses
  // nothing.
  return SmShowRefusal(refusal, refusal.field == kSmNoField ? nullptr : fields[refusal.field]);
}

bool CSmNewYearFileDlg::CopyPreviousYearInfo(CSmDatabase* source, CSmDatabase* target, int year) {
  return SmCopyPreviousYearInfo(m_app, source, target, year);
}

bool SmRunNewYearFileDlg(CSmApp& app, const SmNewYearFileRequest& request, QWidget* parent,
                         SmNewYearFileResult* result) {
  // Always mode 1, so the dialog can create; the result is filled only when the dialog ends with
  // OK.
  CSmNewYearFileDlg dlg(app, 1, request.kind, request.dataFile, request.server, parent);
  if (request.convert) dlg.SetConversion(request.sourceServer, request.sourceFile);
  if (dlg.DoModal() != SM_IDOK) return false;
  if (result) *result = {dlg.GetFolder(), dlg.GetNewFile()};
  return true;
}
