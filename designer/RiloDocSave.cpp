// Saving a report: the save commands, the question before a changed report closes, files and
// the data file, row and column changes carried over to the child tables, and the sheet as text.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "core/SmPath.h"
#include "core/SmString.h"
#include "core/SmTextFileSafely.h"
#include "core/SmUtil.h"
#include "designer/RiloDb.h"
#include "designer/RiloDoc.h"
#include "designer/RiloSaveDlg.h"
#include "designer/RiloTree.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitWnd.h"

namespace fs = std::filesystem;

namespace {

// Separates the layers packed into one cell's text; Layer counts these separators to pick out one
// layer.
constexpr char kLayerSeparator = '\x01';

// True only for a file that exists and lacks the owner's write permission, so a missing file
// counts as writable and a first save goes to the given path.
bool IsReadOnlyOnDisk(const std::string& path) {
  const QString name = QString::fromStdString(SmNativePath(path));
  return QFileInfo::exists(name) && !(QFile::permissions(name) & QFileDevice::WriteOwner);
}

// Appends the extension only when GetPathExt finds none, so a chosen name that already has an
// extension is kept as typed.
std::string WithExtension(std::string path, const char* ext) {
  if (GetPathExt(path).empty()) path += std::string(".") + ext;
  return path;
}

// Returns layer k of a cell, counting from 0, or an empty string when the cell has fewer layers.
// For "a\x01b\x01c", k=1 skips one separator, starts at 2 and stops at the next separator, giving
// "b"; k=2 runs to the end, giving "c"; k=3 finds no third separator and gives empty.
std::string Layer(std::string_view cell, int k) {
  size_t start = 0;
  for (int i = 0; i < k; ++i) {
    start = cell.find(kLayerSeparator, start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  const size_t end = cell.find(kLayerSeparator, start);
  return std::string(cell.substr(start, end == std::string_view::npos ? cell.npos : end - start));
}

// Inserts (count > 0) or removes `count` cells at `index`; false when they are not all there.
bool SpliceCells(std::vector<std::string>& cells, size_t index, int count, bool insert) {
  // An index equal to the size is allowed, so an insertion can append at the end.
  if (index > cells.size()) return false;
  if (insert) {
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(index), static_cast<size_t>(count),
                 std::string());
    return true;
  }
  // A removal that would run past the end fails instead of being clamped.
  if (index + static_cast<size_t>(count) > cells.size()) return false;
  const auto first = cells.begin() + static_cast<std::ptrdiff_t>(index);
  cells.erase(first, first + count);
  return true;
}

// One recorded change applied to a child's cells; 0 or the error code.
int ApplyOneChange(const SmIntRect& change, CRiloData& child) {
  int c = change.left;
  int r = change.top;
  int nc = change.right;
  int nr = change.bottom;
  if ((nc < 0 && nr > 0) || (nc > 0 && nr < 0)) return CRiloDoc::kStructureBadCounts;
  if (c < 0 || r < 0) return CRiloDoc::kStructureBadStart;
  // Deletion is judged by the sum of the counts, so (-2,-1) deletes and (0,0) inserts nothing.
  const bool deletion = nc + nr < 0;
  nc = std::abs(nc);
  nr = std::abs(nr);
  // A start equal to the current size is accepted, which lets an insertion append after the last
  // row or column.
  if (c > child.m_cols || r > child.m_rows) return CRiloDoc::kStructureBadStart;
  if (deletion && c == child.m_cols && r == child.m_rows) return CRiloDoc::kStructureBadStart;
  if (deletion && (c + nc > child.m_cols || r + nr > child.m_rows))
    return CRiloDoc::kStructureDeletionTooLarge;
  std::vector<std::string>& cells = child.m_texts;
  // Pads or trims the cells to exactly cols*rows, so the offsets computed below fall inside the
  // list even when the stored texts were short.
  cells.resize(static_cast<size_t>(child.m_cols) * static_cast<size_t>(child.m_rows));
  // Rows are spliced first, as whole runs of m_cols cells starting at row r. With 4 columns,
  // inserting 2 rows at r=1 adds 8 empty cells at index 4.
  if (nr > 0) {
    if (!SpliceCells(cells, static_cast<size_t>(child.m_cols) * static_cast<size_t>(r),
                     nr * child.m_cols, !deletion))
      return CRiloDoc::kStructureDeletionTooLarge;
    child.m_rows += deletion ? -nr : nr;
  }
  if (nc > 0) {
    // Columns use the final row count and the new width as stride, because the rows before row i
    // are already at the new width. For a 3x2 grid [a b c d e f], inserting one column at c=1
    // inserts at 1 and then at 1+4=5, giving [a _ b c d _ e f].
    child.m_cols += deletion ? -nc : nc;
    for (int i = 0; i < child.m_rows; ++i) {
      if (!SpliceCells(cells, static_cast<size_t>(c + i * child.m_cols), nc, !deletion))
        return CRiloDoc::kStructureDeletionTooLarge;
    }
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- commands

bool CRiloDoc::OnSaveCommand(int id) {
  // Save As passes an empty path and -1, so DoSave asks for a destination; ids it does not handle
  // return false.
  switch (id) {
    case SM_ID_FILE_SAVE:
      DoFileSave();
      return true;
    case SM_ID_FILE_SAVE_AS:
      DoSave({}, -1);
      return true;
    case SM_ID_RILO_SAVE_TEXT:
      SaveAsText();
      return true;
    default:
      return false;
  }
}

bool CRiloDoc::OnUpdateSaveCommand(int id, CSmCmdUI& ui) {
  if (id != SM_ID_FILE_SAVE && id != SM_ID_FILE_SAVE_AS && id != SM_ID_RILO_SAVE_TEXT) return false;
  // The three save commands are enabled only for a sheet with rows and columns that is not
  // read-only.
  ui.Enable(m_sheet.m_rows > 0 && m_sheet.m_cols > 0 && !m_readOnly);
  return true;
}

// ---------------------------------------------------------------- the question before closing

std::string CRiloDoc::SaveQuestion() const {
  // A recorded row or column change selects the wording about changed counts, and for files it
  // takes priority over naming the open child.
  const bool reshaped = !m_structureChanges.empty();
  if (m_storage == SM_RILO_FILE) {
    if (m_path.empty()) return "新建报表存盘吗？";
    if (reshaped)
      return FormatStr("当前报表：\n\n  %s\n\n    的行栏数已被改变，存盘吗？", m_path.c_str());
    if (m_childOpen)
      return FormatStr("当前报表：\n\n  %s\n  %s\n\n    已被改变，存盘吗？", m_path.c_str(),
                       m_childPath.c_str());
    return FormatStr("当前报表：\n\n  %s\n\n    已被改变，存盘吗？", m_path.c_str());
  }
  // In the database, an m_nNo of -1 marks a report that was never stored.
  if (m_nNo == -1) return "新建报表存盘吗？";
  // The child number follows a backslash, as in the labels ApplyToDbChildren builds. Report 12
  // named X with child 3 shows as (12)X\3.
  const std::string child = m_childOpen ? "\\" + m_subNo : std::string();
  return FormatStr(reshaped ? "当前报表：\n\n  (%d)%s%s\n\n    的行栏数已被改变，存盘吗？"
                            : "当前报表：\n\n  (%d)%s%s\n\n    已被改变，存盘吗？",
                   m_nNo, m_sheet.m_reportName.c_str(), child.c_str());
}

bool CRiloDoc::SaveModified() {
  // Returns false only when the user cancels. No discards the changes by returning true, and Yes
  // returns the save's result.
  if (!IsModified()) return true;
  const int answer = SmMessageBox(SaveQuestion(), SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION);
  if (answer == SM_IDCANCEL) return false;
  if (answer == SM_IDNO) return true;
  return DoFileSave();
}

// ---------------------------------------------------------------- saving

bool CRiloDoc::DoFileSave() {
  // A count of bbInfo rows below 1 means the number is not stored yet. Passing -1 then makes
  // SaveToDbStorage ask for a number; otherwise the save goes to the current number.
  if (m_storage == SM_RILO_DB) {
    const long stored =
        GetSmDatabase()->QueryInt(FormatStr("Select Count(*) From bbInfo Where nNo=%d", m_nNo));
    return DoSave({}, stored < 1 ? -1 : m_nNo);
  }
  // A read-only master file turns a plain save into Save As. The check is skipped while a child is
  // open.
  if (!m_childOpen && IsReadOnlyOnDisk(m_path)) return DoSave({}, -1);
  return DoSave(m_path, -1);
}

bool CRiloDoc::SaveReshaped() {
  // SaveCopy and m_copyValid=1 are reached only after the reshaped save and its child updates
  // succeed.
  CSmWaitWnd wait;
  wait.Show();
  if (!SaveWithStructureChanges()) return false;
  SaveCopy();
  m_copyValid = 1;
  return true;
}

bool CRiloDoc::DoSave(const std::string& path, int nNo, bool /*replace*/) {
  if (m_storage == SM_RILO_DB) return SaveToDbStorage(nNo);
  // Choosing a new file resets the edit mode and closes the child, so the whole sheet is then
  // written as a master. With a given path, pending row and column changes go through SaveReshaped
  // instead of a plain write.
  if (path.empty()) {
    const std::string chosen =
        SmGetSaveFileName("另存为", m_path, SmQtFileFilter("Vornel报表文件(*.QLN)|*.QLN||"));
    if (chosen.empty()) return false;
    m_path = WithExtension(chosen, "QLN");
    m_editMode = 0;
    m_childOpen = 0;
  } else if (!m_structureChanges.empty()) {
    return SaveReshaped();
  }
  CSmWaitWnd wait;
  wait.Show();
  if (!SaveToFiles(true)) return false;
  SaveCopy();
  m_copyValid = 1;
  return true;
}

// Asks for the number and names of a new report (or child); writes what changed and the save's
// log row in one transaction.
bool CRiloDoc::SaveToDbStorage(int nNo) {
  CSmDatabase* db = GetSmDatabase();
  // m_copyValid starts at 1 and drops to 0 when the dialog supplies a number, so isNew is true for
  // every save through the dialog and for any changed number.
  m_copyValid = 1;
  std::string subNo = m_subNo;
  if (nNo < 0) {
    CRiloSaveDlg dlg(m_childOpen ? SM_RILO_SAVE_BOTH : SM_RILO_SAVE_MASTER, m_nNo, m_subNo,
                     QApplication::activeWindow());
    if (dlg.DoModal() != SM_IDOK) return false;
    nNo = dlg.m_master.m_nNo;
    m_sheet.m_reportName = dlg.m_master.m_name;
    if (m_childOpen) subNo = dlg.m_child.m_subNo;
    m_copyValid = 0;
  } else if (!m_structureChanges.empty()) {
    return SaveReshaped();
  }
  // isNew selects the log code (kSmReportModule*100 plus 0 or 1) and the word in the note.
  const bool isNew = nNo != m_nNo || m_copyValid == 0;
  // When no child is open, an empty sub number is stored even if m_subNo held one.
  const std::string storedSubNo = m_childOpen ? subNo : std::string();
  std::string note = FormatStr("%s：%d", isNew ? "新增" : "保存", nNo);
  if (m_childOpen) note += "\\" + storedSubNo;
  CSmWaitWnd wait;
  wait.Show();
  const bool saved = SmLoggedChange(
      db, kSmReportModule * 100 + (isNew ? 0 : 1),
      [&] { return m_sheet.SaveChangedToDb(m_saved, m_copyValid != 0, nNo, storedSubNo, db); },
      [&] { return note; });
  if (!saved) {
    m_copyValid = 0;  // the next save writes everything again
    return false;
  }
  // The document takes on the number and sub number only after the transaction succeeds, so a
  // failure keeps its old identity.
  m_nNo = nNo;
  m_subNo = storedSubNo;
  AfterDbSave();
  SaveCopy();
  m_copyValid = 1;
  return true;
}

void CRiloDoc::AfterSave() {
  ResetEditState();
  // Once any save succeeds, the recorded row and column changes count as applied.
  m_structureChanges.clear();
}

void CRiloDoc::AfterDbSave() {
  // Refreshes the tree page at the encoded number and sub number before the edit state is reset.
  CRiloTree::RefillPage(CRiloTree::EncodePath(m_nNo, m_subNo));
  AfterSave();
  SetPathName(m_path);
}

bool CRiloDoc::SaveToFiles(bool master) {
  // A read-only document reports success without writing anything.
  if (m_readOnly) return true;
  // The child file gets only layer 3 of each cell. The master file gets the cells with layer 3
  // emptied, and master=false skips it while a child is open.
  if (m_childOpen) {
    CRiloData work;
    work.m_cols = m_sheet.m_cols;
    work.m_rows = m_sheet.m_rows;
    for (const std::string& cell : m_sheet.m_texts) work.m_texts.push_back(Layer(cell, 3));
    if (!work.SaveFile(m_childPath)) return false;
    SetPathName(m_path);
  }
  if (!m_childOpen || master) {
    // The cells are copied and restored before the result is checked, so emptying layer 3 for the
    // file never changes what the window holds, even when the write fails.
    const std::vector<std::string> kept = m_sheet.m_texts;
    for (std::string& cell : m_sheet.m_texts) cell = SetCellLayer(cell, {}, 3);
    const bool written = m_sheet.SaveFile(m_path);
    m_sheet.m_texts = kept;
    if (!written) return false;
    if (!m_childOpen) SetPathName(m_path);
  }
  AfterSave();
  return true;
}

bool CRiloDoc::HasChildFiles() const {
  // Database storage counts the bbInfo6 rows of the number; file storage asks CSmUtil for a data
  // file belonging to the path.
  if (m_storage == SM_RILO_DB) {
    return GetSmDatabase()->QueryInt(
               FormatStr("Select Count(*) From bbInfo6 Where nNo=%d", m_nNo)) > 0;
  }
  return CSmUtil().FindReportDataFile(m_path);
}

bool CRiloDoc::SaveWithStructureChanges() {
  // Children are reshaped before the master is saved. In file storage, a child that fails is
  // reported and skipped, and the master save still goes ahead. In the database, the child
  // rewrites and the master save share one transaction.
  const bool children = HasChildFiles();
  CSmWaitWnd wait;
  wait.Show();
  // With children present, any other open window on the same report stops the save;
  // CheckOpenReports shows the list.
  if (children && CheckOpenReports()) return false;
  if (m_storage == SM_RILO_FILE) {
    if (children) {
      const std::string folder = GetPathFolder(m_path);
      const std::string title = GetPathTitle(m_path);
      const std::string own = SmNativePath(folder + "\\" + title + ".BSJ");
      // The .BSJ file named after the report beside it is reshaped first, then every .BSJ file
      // under the folder of the same title, recursively.
      if (QFileInfo::exists(QString::fromStdString(own))) ApplyToChildFile(own);
      ApplyToChildFolder(folder + "\\" + title);
    }
    return SaveToFiles(true);
  }
  CSmDatabase* db = GetSmDatabase();
  const bool saved = SmRunInTransaction(db, [&] {
    if (children && !ApplyToDbChildren(db)) return false;
    return m_sheet.SaveToDb(m_nNo, m_childOpen ? m_subNo : std::string(), false, db);
  });
  if (!saved) {
    SmMessageBox("报表未能存入数据文件，所做的修改仍在窗口中。", SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  AfterDbSave();
  return true;
}

bool CRiloDoc::ApplyToDbChildren(CSmDatabase* db) const {
  // Each child starts from the master as stored in the database, not the window's sheet. Its cells
  // are emptied to cols*rows before its own cells are read. A child whose changes fail is reported
  // and left unwritten, while a database error fails the whole transaction.
  CRiloData stored;
  if (!stored.LoadFromDb(m_nNo, {}, true, db)) return false;
  std::vector<std::string> numbers;
  db->QueryStrings(FormatStr("Select Distinct Rtrim(sSubNo) From bbInfo6 Where nNo=%d", m_nNo),
                   &numbers, 1);
  // The query's result is not used directly; a spoiled connection afterwards fails the
  // transaction.
  if (db->Spoiled()) return false;
  for (const std::string& subNo : numbers) {
    CRiloData child = stored;
    child.m_texts.assign(static_cast<size_t>(child.m_cols) * static_cast<size_t>(child.m_rows),
                         std::string());
    if (!child.ReadChildCells(m_nNo, subNo, true, db)) return false;
    const std::string label =
        FormatStr("(%d)%s\\%s", m_nNo, m_saved.m_reportName.c_str(), subNo.c_str());
    if (!ApplyStructureChanges(label, child)) continue;
    if (!child.WriteChildCells(m_nNo, subNo, true, db)) return false;
  }
  return true;
}

void CRiloDoc::ApplyToChildFile(const std::string& path) const {
  CRiloData child;
  // An unreadable file is reported and left as it is. The file is rewritten only when every change
  // applied and the counts match the sheet.
  if (!child.LoadFile(path)) {
    ShowStructureError(path, kStructureUnreadable);
    return;
  }
  if (ApplyStructureChanges(path, child)) child.SaveFile(path);
}

void CRiloDoc::ApplyToChildFolder(const std::string& folder) const {
  // Trailing separators are stripped before listing, keeping a one-character root. An iteration
  // error ends the listing, and the entries gathered so far are still handled.
  std::string base = SmNativePath(folder);
  while (base.size() > 1 && (base.ends_with('/') || base.ends_with('\\'))) base.pop_back();
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(fs::path(base), ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  // Sorting handles files in path order, and all .BSJ files of a folder come before its
  // subfolders.
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    if (!entry.is_directory(ec) && GetPathExt(entry.path().string()) == "BSJ")
      ApplyToChildFile(entry.path().string());
  }
  for (const fs::directory_entry& entry : entries) {
    if (entry.is_directory(ec)) ApplyToChildFolder(entry.path().string());
  }
}

bool CRiloDoc::ApplyStructureChanges(const std::string& label, CRiloData& child) const {
  // Changes are replayed in recorded order, each one in the coordinates the previous left. The
  // first failing change stops the rest and is reported under the label. The child must then match
  // the window's sheet in both counts.
  for (const SmIntRect& change : m_structureChanges) {
    if (const int code = ApplyOneChange(change, child)) {
      ShowStructureError(label, code);
      return false;
    }
  }
  if (child.m_cols != m_sheet.m_cols || child.m_rows != m_sheet.m_rows) {
    ShowStructureError(label, kStructureSizesDiffer);
    return false;
  }
  return true;
}

void CRiloDoc::ShowStructureError(const std::string& label, int code) {
  // By -code - 1; any other code reads as the last.
  static const char* const texts[] = {
      "\n\n无法读出该表的数据！",
      "\n\n行栏增减数目不合理，修改失败！",
      "\n\n行、栏起始坐标不合理，修改失败！",
      "\n\n删除区域过大，修改失败！",
      "\n\n该表和母表的栏、行数目不相等，修改失败！",
  };
  const bool known = code <= kStructureUnreadable && code >= kStructureSizesDiffer;
  // The label heads the message, and each text starts with blank lines to set it apart.
  SmMessageBox(label + texts[known ? -code - 1 : 4], SM_MB_OK | SM_MB_ICONERROR);
}

bool CRiloDoc::CheckOpenReports() const {
  std::string list;
  for (const auto& owned : GetDocTemplate()->Documents()) {
    const auto* other = dynamic_cast<const CRiloDoc*>(owned.get());
    // Another document is the same report when it uses the same storage and the same file path or,
    // in the database, the same number. A document with an empty path or number -1 matches none.
    if (!other || other == this || other->m_storage != m_storage) continue;
    const bool same = m_storage == SM_RILO_FILE ? !m_path.empty() && other->m_path == m_path
                                                : m_nNo != -1 && other->m_nNo == m_nNo;
    if (!same) continue;
    list += "\n    ";
    if (m_storage == SM_RILO_FILE) {
      list += other->m_childOpen ? other->m_childPath : other->m_path;
    } else if (other->m_childOpen) {
      list += FormatStr("(%d)%s/%s", other->m_nNo, other->m_sheet.m_reportName.c_str(),
                        other->m_subNo.c_str());
    } else {
      list += FormatStr("(%d)%s", other->m_nNo, other->m_sheet.m_reportName.c_str());
    }
  }
  // Returning true after the message tells the caller to stop the save.
  if (list.empty()) return false;
  SmMessageBox("    请关闭下列已打开的报表后，\n才可以将当前的报表存盘！\n" + list,
               SM_MB_OK | SM_MB_ICONERROR);
  return true;
}

// ---------------------------------------------------------------- save as text

std::string CRiloDoc::TextFileName() const {
  const std::string& name = m_sheet.m_reportName;
  if (name.empty()) return "××表.TXT";
  if (m_subNo.empty()) return name + ".TXT";
  std::string child = m_subNo;
  // Backslashes in the child number become '-'. Report R, child 2\1 and table T give R(2-1T).TXT.
  std::replace(child.begin(), child.end(), '\\', '-');
  return FormatStr("%s(%s%s).TXT", name.c_str(), child.c_str(), m_sheet.m_tableName.c_str());
}

bool CRiloDoc::WriteTextFile(const std::string& path,
                             const std::optional<SmFileStamp>& replacing) const {
  std::string text;
  // One line per row, with tab-separated fields. Each field is layer 0 with codes stripped, or
  // layer 3 when that comes out empty, and cells past the stored list count as empty.
  for (int r = 0; r < m_sheet.m_rows; ++r) {
    for (int c = 0; c < m_sheet.m_cols; ++c) {
      const size_t index = static_cast<size_t>(c + r * m_sheet.m_cols);
      const std::string cell = index < m_sheet.m_texts.size() ? m_sheet.m_texts[index] : "";
      std::string field = StripCodes(Layer(cell, 0));
      if (field.empty()) field = Layer(cell, 3);
      if (c > 0) text += '\t';
      text += SmTabSeparatedField(field);
    }
    text += '\n';
  }
  // The sheet records nothing of its file; what earlier exports to the name left is told apart
  // as any export tells it.
  const SmTextFileWrite written = SmWriteTextFileSafely(
      path, text, replacing, [](const std::string&) { return true; },
      [](const std::string& temporary) {
        return SmTextFileRecordOfAny(temporary, GetSmDatabase());
      },
      SmTextFileRecords::Nothing);
  // Earlier files found under the name are reported whatever the outcome.
  SmTellTextFilesFound(path, written.found);
  switch (written.outcome) {
    case SmTextFileOutcome::Written:
      return true;
    case SmTextFileOutcome::DiskFull:
      SmMessageBox(SmFailureMessage(SmDbFailure::DiskFull, {}), SM_MB_OK | SM_MB_ICONERROR);
      return false;
    // Both outcomes show where the text ended up; only KeptBeside counts as saved.
    case SmTextFileOutcome::KeptBeside:
    case SmTextFileOutcome::Gone:
      SmMessageBox(SmTextFileKeptText(path, written), SM_MB_OK | SM_MB_ICONWARNING);
      return written.outcome == SmTextFileOutcome::KeptBeside;
    default:
      SmMessageBox("创建文件失败！", SM_MB_OK | SM_MB_ICONERROR);
      return false;
  }
}

void CRiloDoc::SaveAsText() {
  const std::string home = QDir::homePath().toStdString();
  // The dialog asks whether to replace the file of the name it gives back, extension added: that
  // file, as it stands when the clerk answers, is the one that may be replaced.
  const std::string chosen =
      SmGetSaveFileName("保存成文本文档", home + "/" + TextFileName(),
                        SmQtFileFilter("文本文档(*.TXT;*.XLS)|*.TXT;*.XLS||"), "TXT");
  if (chosen.empty()) return;
  const std::optional<SmFileStamp> replacing = SmFileStampOf(chosen);
  CSmWaitWnd wait;
  wait.Show();
  // WriteTextFile shows its own messages, so its result is not needed here.
  WriteTextFile(chosen, replacing);
}
