/*
 * Implements a form document. It holds a form definition, either read from the database or built
 * by the virtual Define hooks and then stored, and a grid of string rows with one flag string per
 * row that marks invalid cells. LoadFormDef turns the definition into the list of shown columns,
 * one record per column with formulas expanded, the linked-cell map and the head and tail note
 * rows. Formula columns are then worked out row by row with one calculator prepared once. The
 * document also ties save prompts and modified marks to its attached form views, and hides or
 * restores the main frame's bars and template box as document windows come and go.
 */
#include "forms/SmDoc.h"

#include <algorithm>
#include <cmath>

#include "app/SmApp.h"
#include "app/SmAppCommands.h"
#include "app/SmMainFrm.h"
#include "app/SmTemplateBox.h"
#include "app/SmWorkstation.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "core/SmVarCaculate.h"
#include "forms/SmFormView.h"
#include "forms/SmPublicSheet.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmDesktop.h"
#include "platform/SmMessage.h"

namespace {

// IsRowEmpty trims these characters, so a cell holding only blanks and line breaks counts as
// empty.
const char kBlanks[] = " \n\t\r\n";

bool StartsWith(const std::string& text, const char* prefix) {
  // rfind from position 0 can only match at the start, so this is a prefix test.
  return text.rfind(prefix, 0) == 0;
}

std::string WithoutCommas(const std::string& text) {
  // Number cells may hold thousands separators; they are taken out before parsing or evaluation.
  return ReplaceAll(text, ",", "");
}

void ShowFormulaError(const std::string& formula) {
  SmMessageBox("栏公式：“" + formula + "”出错！", SM_MB_OK | SM_MB_ICONERROR);
}

// Reads the digits at `at`; false when there are none.
bool ReadNumberAt(const std::string& text, size_t& at, int& value) {
  // At most six digits are read; a longer run fails, and the text is then copied as it stands.
  const size_t begin = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == begin || at - begin > 6) return false;
  value = std::atoi(text.substr(begin, at - begin).c_str());
  return true;
}

// "#cA:B" (or "#cA:#cB") becomes "(#cA+#cA+1+...+#cB)".
std::string ExpandRanges(const std::string& text) {
  std::string out;
  size_t i = 0;
  // A mark that is not followed by a complete range is copied one character at a time, and the
  // scan goes on.
  while (i < text.size()) {
    const bool mark =
        text[i] == '#' && i + 1 < text.size() && (text[i + 1] == 'c' || text[i + 1] == 'C');
    size_t at = i + 2;
    int first = 0;
    int last = 0;
    if (mark && ReadNumberAt(text, at, first) && at < text.size() && text[at] == ':') {
      size_t to = at + 1;
      if (to + 1 < text.size() && text[to] == '#' && (text[to + 1] == 'c' || text[to + 1] == 'C'))
        to += 2;
      // For example, "#c2:4" gives first 2 and last 4, the loop builds "(#c2+#c3+#c", and the
      // result is "(#c2+#c3+#c4)". A reversed range such as "#c5:3" yields "(#c3)".
      if (ReadNumberAt(text, to, last)) {
        std::string sum = "(#c";
        for (int col = first; col < last; ++col) sum += FormatStr("%d+#c", col);
        out += sum + std::to_string(last) + ")";
        i = to;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Comments out, group prefix taken, ranges expanded; false on a broken comment or quote.
bool PrepareFormula(std::string& text, int& group) {
  // Comments are taken off before the group prefix is read and the ranges are expanded. Any
  // stripping failure rejects the whole formula.
  if (!CCaculate::StripLineComments(text) || !CCaculate::StripBlockComments(text, 0) ||
      !CCaculate::StripBlockComments(text, 1)) {
    return false;
  }
  group = CCaculate::TakeGroupPrefix(text);
  text = ExpandRanges(text);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- class-library operations

void CSmDoc::SetTitle(const std::string& /*title*/) {
  // The title passed in is ignored; the kind's name is used, cut to 28 plus "..." when its GbkSize
  // exceeds 30.
  std::string name = m_kind.sName;
  if (GbkSize(name) > 30) name = GbkCut(name, 28) + "...";
  CSmDocument::SetTitle(name);
}

bool CSmDoc::OnOpenDocument(const std::string& /*path*/) {
  return false;
}

void CSmDoc::OnCloseDocument() {
  // The open modes are written and the app and module are copied into locals before the base
  // close, because this object may be gone after it.
  WriteDocOpenMode(nFlag, m_kind.nNumber, m_openModes);
  CSmApp* app = SmGetApp();
  const int module = m_module;
  CSmDocument::OnCloseDocument();  // may destroy this document
  if (!app) return;
  // After closing, the owning data type's page is refreshed, and the bars come back if no document
  // window is left.
  if (CSmDataType* type = app->FindDataType(module)) type->RefreshPage();
  SmRestoreBarsWithoutDocuments();
}

void SmHideBarsForDocuments() {
  if (auto* main = qobject_cast<CSmMainFrm*>(CSmFrameWnd::Main())) main->HideOwnBars();
  if (CSmApp* app = SmGetApp()) app->ShowTemplateBox(false);
}

void SmRestoreBarsWithoutDocuments() {
  CSmApp* app = SmGetApp();
  // Restoring happens only once no document has a view. The template box then reselects its page
  // and takes the focus, unless no page is selected.
  if (!app || SmDocumentWindowsOpen()) return;
  auto* main = qobject_cast<CSmMainFrm*>(CSmFrameWnd::Main());
  if (main) main->RestoreOwnBars();
  app->ShowTemplateBox(true);
  CSmTemplateBox* box = main ? main->TemplateBox() : nullptr;
  if (!box || box->GetSelectedPage() < 0) return;
  box->SelectPage(box->GetSelectedPage());
  box->update();
  app->FocusTemplateBox();
}

bool SmDocumentWindowsOpen() {
  CSmApp* app = SmGetApp();
  if (!app) return false;
  for (const auto& docTemplate : app->m_docManager.Templates()) {
    for (const auto& doc : docTemplate->Documents()) {
      // A document counts only while it has at least one view.
      if (!doc->Views().empty()) return true;
    }
  }
  return false;
}

bool CSmDoc::SaveModified() {
  // A read-only document closes without a prompt, and its edit marks are left as they are.
  if (UpdateReadOnly()) return true;
  std::string prompt;
  // GetSavePrompt decides whether to ask at all, and empty text gets the default question. Cancel
  // stops the close, Yes stops it if saving fails, and No drops the edits.
  if (GetSavePrompt(prompt)) {
    if (prompt.empty()) prompt = "当前文档已发生了变化，存盘吗？";
    const int answer = SmMessageBox(prompt, SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION);
    if (answer == SM_IDCANCEL) return false;
    if (answer == SM_IDYES && !DoFileSave()) return false;
  }
  ClearEditMarks();
  return true;
}

bool CSmDoc::DoFileSave() {
  // Save(0) saves in place (Save As uses 1); the marks are cleared only when saving succeeds.
  if (!Save(0)) return false;
  ClearEditMarks();
  return true;
}

// ---------------------------------------------------------------- opening and the definition

void CSmDoc::InitDocument() {
  m_db = GetSmDatabase();
  m_formDef.Attach(m_db, nFlag, m_kind.nNumber);
  m_extraCount = 0;
  // The flag is added with a space on each side, for example flag 7 adds " 7 ".
  if (CSmApp* app = SmGetApp()) app->OpeningTemplates += FormatStr(" %d ", nFlag);
  ReadDocOpenModes(nFlag, m_kind.nNumber, m_openModes);
  OnInitDocument();
}

// A result of 1 sets nType to the field code plus 100 and a result of 0 sets the bare code, for
// example code 12 gives 112 or 12. Other results, and columns with code 0, are left unchanged.
int CSmDoc::ApplyColumnVisibility(CSmFormDef& def) {
  for (int i = 0; i < static_cast<int>(def.m_cols.size()); ++i) {
    CSmFormCol& col = def.m_cols[i];
    if (col.FieldCode() == 0) continue;
    const int shown = GetColumnVisibility(def, i);
    if (shown == 1) col.nType = col.FieldCode() + 100;
    if (shown == 0) col.nType = col.FieldCode();
  }
  return static_cast<int>(def.m_cols.size());
}

void CSmDoc::ClearLayout() {
  // Clears every derived table, so a reload never keeps rows or links from the previous
  // definition.
  m_formDef.ClearLayout();
  m_shownCount = 0;
  m_shownWidths.clear();
  m_shownColumns.clear();
  m_linkedCells.clear();
  m_columns.clear();
  m_noteRows[0].clear();
  m_noteRows[1].clear();
}

void CSmDoc::LoadFormDef() {
  m_formDef.Attach(m_db, nFlag, m_kind.nNumber);
  ClearLayout();
  // The failure count is noted before the read so the check below can tell a failed read apart.
  const long long failed = m_db ? m_db->ReadsFailed() : 0;
  const bool stored = m_formDef.LoadList();
  // A definition that could not be read is no definition never stored: none is made and stored
  // over it. The read has said why.
  if (!stored && m_db && m_db->ReadsFailed() != failed) return;
  // A stored definition is loaded piece by piece; otherwise the virtual Define hooks build it.
  // AdjustFormDef runs in both cases.
  if (stored) {
    m_pageSum = m_formDef.bPageSum;
    m_formDef.LoadCols();
    m_formDef.LoadTopWords();
    m_formDef.LoadHeadNotes();
    ApplyColumnVisibility(m_formDef);
  } else {
    DefineTitle(m_formDef);
    DefineColumns(m_formDef);
    DefineHeadNotes(m_formDef);
  }
  AdjustFormDef(m_formDef);
  // With no columns, nothing more is set up: no shown columns, no default top words, no save and
  // no OnFormDefReady.
  if (m_formDef.m_cols.empty()) return;
  for (int i = 0; i < static_cast<int>(m_formDef.m_cols.size()); ++i) {
    const CSmFormCol& col = m_formDef.m_cols[i];
    if (!col.IsShown()) continue;
    // nFact holds the display width in hundreds and a two-digit remainder. For example, 1208 gives
    // width 12 here and 8 to the column record built below.
    m_shownWidths.push_back(col.nFact / 100);
    m_shownColumns.push_back(i);
  }
  m_shownCount = static_cast<int>(m_shownColumns.size());
  m_linkedCells.assign(m_shownCount, -1);
  // A default definition is saved only after its shown columns are known, together with top words
  // made from them.
  if (!stored) {
    MakeDefaultTopWords(m_formDef);
    m_formDef.Save();
  }
  OnFormDefReady(m_formDef);
  // m_columns gets one record per defined column, shown or not, in definition order.
  for (const CSmFormCol& col : m_formDef.m_cols) {
    const CSmColSpec spec = col.ParseSpec();
    m_columns.push_back({spec.align, spec.type, col.nFact % 100, col.nMore, col.nLess, spec.kind,
                         spec.scale, spec.total, spec.formula, spec.wrap});
  }
  ExpandColumnReferences();
  for (int k = 0; k < m_shownCount; ++k) {
    const int linked = GetLinkedColumn(k);
    // A linked column points past the shown cells into the extra ones. For example, with 5 shown
    // columns, linked 2 gives cell 7.
    if (linked >= 0) m_linkedCells[k] = m_shownCount + linked;
  }
  LayOutNotes();
}

// "@nn" in a formula stands for the formula of column nn (from 01). A formula that would grow
// past the longest allowed (columns that refer to each other) is refused and left empty.
void CSmDoc::ExpandColumnReferences() {
  // Works on the text only. For example, column 1 "#c2+1" and column 3 "@01*2" make column 3
  // "#c2+1*2", with no parentheses added. Sources are taken in column order, so a formula brought
  // in with a later @ mark still gets that mark replaced. The first formula that grows too long
  // ends the whole expansion.
  const int count = static_cast<int>(m_columns.size());
  for (int j = 0; j < count; ++j) {
    // Columns of type "0" neither give their formula nor receive others.
    if (m_columns[j].type == "0") continue;
    // Two digits for columns 1 to 99; column 100 would look for "@100".
    const std::string mark = FormatStr("@%02d", j + 1);
    for (int k = 0; k < count; ++k) {
      Column& target = m_columns[k];
      if (k == j || target.type == "0" || target.formula.find(mark) == std::string::npos) continue;
      const std::string expanded = ReplaceAll(target.formula, mark, m_columns[j].formula);
      if (expanded.size() > kSmMaxColumnFormula) {
        ShowFormulaError(m_formDef.m_cols[k].ParseSpec().formula);
        target.formula.clear();
        return;
      }
      target.formula = expanded;
    }
  }
}

void CSmDoc::LayOutNotes() {
  // Side 1 holds the tail notes (bIsTail) and side 0 the head notes, which GetCell reaches as
  // region "HEAD".
  for (int side : {1, 0}) {
    const int rows = m_formDef.GetNoteRowCount(side, true);
    m_noteRows[side].assign(rows, {});
    for (int i = 0; i < static_cast<int>(m_formDef.m_headNotes.size()); ++i) {
      const CSmFormHeadNote& note = m_formDef.m_headNotes[i];
      // Only notes with bIsSystem set and a row inside the counted rows are placed. Each placed
      // note gets an empty text and a '0' flag.
      if (note.bIsTail != side || note.bIsSystem == 0 || note.nRow < 0 || note.nRow >= rows)
        continue;
      NoteRow& row = m_noteRows[side][note.nRow];
      row.notes.push_back(i);
      row.texts.emplace_back();
      row.flags += '0';
    }
  }
}

void CSmDoc::MakeDefaultTopWords(CSmFormDef& def) {
  def.m_topWords.clear();
  int k = 0;
  for (const CSmFormCol& col : def.m_cols) {
    if (!col.IsShown()) continue;
    ++k;
    def.m_topWords.emplace_back();
    // Numbered by shown position from 1, each entry carries the column caption and the
    // definition's nTopNum.
    def.m_topWords.back().Set(k, 1, k, def.nTopNum, col.GetCaption());
  }
}

void CSmDoc::AddColumnTopWords(CSmFormDef& def, std::initializer_list<int> codes) {
  for (int code : codes) {
    const int k = FindShownColumn(code, &def);
    const int index = FindColumn(code, &def);
    // The code must be both shown and defined; k + 1 makes the position one-based.
    if (k < 0 || index < 0) continue;
    def.m_topWords.emplace_back();
    def.m_topWords.back().Set(k + 1, 1, k + 1, 1, def.m_cols[index].GetCaption());
  }
}

// ---------------------------------------------------------------- formula columns

bool CSmDoc::IsNumberColumn(int shown) const {
  // A column counts as a number when its type starts with "NUMBER".
  return StartsWith(ShownColumn(shown).type, "NUMBER");
}

bool CSmDoc::PrepareColumnFormulas(CSmVarCaculate& calc, std::vector<int>& columns,
                                   std::vector<std::string>& formulas) {
  columns.clear();
  formulas.clear();
  std::vector<int> groups;
  for (int k = 0; k < m_shownCount; ++k) {
    // Only kind 2 columns are computed.
    if (ShownColumn(k).kind != 2) continue;
    std::string text = ShownColumn(k).formula;
    int group = 0;
    // The first broken formula shows its original text and fails the whole preparation, so no
    // column is computed.
    if (!PrepareFormula(text, group)) {
      ShowFormulaError(ShownColumn(k).formula);
      return false;
    }
    columns.push_back(k);
    formulas.push_back(text);
    groups.push_back(group);
  }
  // Orders the lists by group, lowest first, moving columns and formulas along with it. For
  // example, groups [2,1,1] for A, B, C end as [1,1,2] for B, C, A.
  for (size_t i = 0; i < groups.size(); ++i) {
    for (size_t j = i + 1; j < groups.size(); ++j) {
      if (groups[j] >= groups[i]) continue;
      std::swap(groups[i], groups[j]);
      std::swap(columns[i], columns[j]);
      std::swap(formulas[i], formulas[j]);
    }
  }
  for (int k = 0; k < m_shownCount; ++k) {
    // #c1..#cN are declared in shown order, so variable index k is the k that SetVariableValue
    // uses.
    calc.DeclareVariable(FormatStr("#c%d", k + 1), "", IsNumberColumn(k) ? CAC_NUMBER : CAC_STRING);
  }
  // Comments and group prefixes are already off the prepared formulas.
  calc.m_db = m_db;
  calc.m_bPreprocess = 0;
  calc.m_bGroupFilter = 1;
  calc.Prepare();
  return true;
}

int CSmDoc::EvalRowFormulas(CSmVarCaculate& calc, const std::vector<int>& columns,
                            const std::vector<std::string>& formulas, int row) {
  return EvalCellFormulas(calc, columns, formulas, m_rows[row]);
}

int CSmDoc::EvalCellFormulas(CSmVarCaculate& calc, const std::vector<int>& columns,
                             const std::vector<std::string>& formulas,
                             std::vector<std::string>& cells) {
  for (int k = 0; k < m_shownCount; ++k) {
    // Numbers go in without commas and text goes in quoted: "1,234" becomes 1234, and abc becomes
    // "abc".
    calc.SetVariableValue(k, IsNumberColumn(k) ? WithoutCommas(cells[k]) : "\"" + cells[k] + "\"");
  }
  // The groups are reset for each row.
  calc.m_nRequiredGroup = 0;
  calc.m_nFormulaGroup = 0;
  int written = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const int k = columns[i];
    std::string value = cells[k];
    if (!formulas[i].empty()) {
      int type = CAC_NUMBER;
      // A formula that fails to evaluate empties the cell; an empty formula keeps the cell's
      // current value.
      if (!calc.Evaluate(formulas[i], value, type)) value.clear();
    }
    // When the groups differ after evaluation, the result is neither stored nor counted.
    if (calc.m_nRequiredGroup != calc.m_nFormulaGroup) continue;
    cells[k] = value;
    // The new value is fed back, so formulas later in group order see it.
    calc.SetVariableValue(k, IsNumberColumn(k) ? value : "\"" + value + "\"");
    ++written;
  }
  return written;
}

void CSmDoc::ComputeFormulaColumns() {
  CSmApp* app = SmGetApp();
  std::unique_ptr<CSmVarCaculate> calc =
      app ? app->CreateColumnEvaluator() : std::make_unique<CSmVarCaculate>();
  std::vector<int> columns;
  std::vector<std::string> formulas;
  if (!PrepareColumnFormulas(*calc, columns, formulas)) return;
  if (columns.empty()) return;
  for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
    EvalRowFormulas(*calc, columns, formulas, row);
  }
}

int CSmDoc::RescaleNumberColumns() {
  for (int k = 0; k < m_shownCount; ++k) {
    if (!IsNumberColumn(k)) continue;
    const Column& column = ShownColumn(k);
    // For example, scale 2 turns "1,234.5" into 123450 before it is formatted with the column's
    // less and more and the commas are taken out. The result is the row count.
    const double factor = std::pow(10.0, column.scale);
    for (std::vector<std::string>& cells : m_rows) {
      const double value = StrToDouble(WithoutCommas(cells[k])) * factor;
      cells[k] = WithoutCommas(FormatNumber(value, 0, column.less, column.more));
    }
  }
  return static_cast<int>(m_rows.size());
}

// ---------------------------------------------------------------- rows and cells

int CSmDoc::NewRow(std::vector<std::string>& cells, std::string& flags) {
  // Cells cover the shown and the extra columns, but flags cover only the shown ones.
  cells.assign(m_shownCount + m_extraCount, std::string());
  flags.assign(m_shownCount, '0');
  return m_shownCount;
}

void CSmDoc::AppendRow() {
  std::vector<std::string> cells;
  std::string flags;
  NewRow(cells, flags);
  m_rows.push_back(std::move(cells));
  m_rowFlags.push_back(std::move(flags));
}

void CSmDoc::AddRows(int n) {
  for (int i = 0; i < n; ++i) AppendRow();
  // A positive n appends rows; a negative n removes up to that many from the end. At least one row
  // always remains.
  const size_t remove = n < 0 ? std::min<size_t>(static_cast<size_t>(-n), m_rows.size()) : 0;
  m_rows.resize(m_rows.size() - remove);
  m_rowFlags.resize(m_rowFlags.size() - remove);
  if (m_rows.empty()) AppendRow();
}

// The row count stays the same. For example, n 2 with after 5 removes rows 6 and 7 and then puts
// two blank rows in at at. A negative n inserts after after and then removes the -n rows ending
// just before at.
void CSmDoc::InsertRows(int at, int after, int n) {
  auto removeRows = [this](int from, int count) {
    // Clamping turns out-of-range positions and counts into smaller or empty removals.
    from = std::clamp(from, 0, static_cast<int>(m_rows.size()));
    count = std::clamp(count, 0, static_cast<int>(m_rows.size()) - from);
    m_rows.erase(m_rows.begin() + from, m_rows.begin() + from + count);
    m_rowFlags.erase(m_rowFlags.begin() + from, m_rowFlags.begin() + from + count);
  };
  // All new rows go in at once: a whole text file inserted row by row would move the rows
  // below it once per row.
  auto insertRows = [this](int from, int count) {
    from = std::clamp(from, 0, static_cast<int>(m_rows.size()));
    if (count <= 0) return;
    std::vector<std::string> cells;
    std::string flags;
    NewRow(cells, flags);
    m_rows.insert(m_rows.begin() + from, count, cells);
    m_rowFlags.insert(m_rowFlags.begin() + from, count, flags);
  };
  if (n > 0) {
    removeRows(after + 1, n);
    insertRows(at, n);
  } else if (n < 0) {
    insertRows(after + 1, -n);
    removeRows(at + n, -n);
  }
}

CSmDoc::NoteRow* CSmDoc::NoteRowOf(int side, int row) {
  // Null for a row outside the side's note rows.
  if (row < 0 || row >= static_cast<int>(m_noteRows[side].size())) return nullptr;
  return &m_noteRows[side][row];
}

void CSmDoc::GetCell(int row, int column, const std::string& region, std::string& text,
                     std::string& type, int& width, int& decimals) {
  text.clear();
  if (region == "TEXT") {
    // An out-of-range grid cell gives empty text and leaves type, width and decimals untouched.
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= m_shownCount) {
      return;
    }
    const Column& col = ShownColumn(column);
    text = m_rows[row][column];
    type = col.type;
    width = col.editWidth;
    decimals = col.more;
    return;
  }
  // "HEAD" reads side 0 and any other region reads side 1; note cells are always STRING, and width
  // comes from the note's nColPecent / 100.
  NoteRow* notes = NoteRowOf(region == "HEAD" ? 0 : 1, row);
  type = "STRING";
  width = 0;
  decimals = 0;
  if (!notes || column < 0 || column >= static_cast<int>(notes->texts.size())) return;
  text = notes->texts[column];
  width = m_formDef.m_headNotes[notes->notes[column]].nColPecent / 100;
}

void CSmDoc::SetCell(int row, int column, const std::string& region, const std::string& text) {
  if (region == "TEXT") {
    // Writes may reach the extra cells, while GetCell reads only shown columns.
    if (row >= 0 && row < static_cast<int>(m_rows.size()) && column >= 0 &&
        column < static_cast<int>(m_rows[row].size())) {
      m_rows[row][column] = text;
    }
    return;
  }
  NoteRow* notes = NoteRowOf(region == "HEAD" ? 0 : 1, row);
  if (notes && column >= 0 && column < static_cast<int>(notes->texts.size()))
    notes->texts[column] = text;
}

bool CSmDoc::SetCellValue(int row, int column, const std::string& text) {
  const int linked = m_linkedCells[column];
  std::vector<std::string>& cells = m_rows[row];
  // The linked cell is emptied before validation. The text is stored even when invalid, with flag
  // '1', and the linked value is written only when the text is valid.
  if (linked >= 0) cells[linked].clear();
  std::string linkedValue;
  const bool valid = ValidateCell(row, column, text, linkedValue);
  m_rowFlags[row][column] = valid ? '0' : '1';
  cells[column] = text;
  if (valid && linked >= 0) cells[linked] = linkedValue;
  return valid;
}

bool CSmDoc::CheckAllCells(bool show) {
  // Without show, an empty document passes through the loop and also returns true.
  if (show && IsEmptyDoc()) {
    SmMessageBox("空文档！", SM_MB_OK | SM_MB_ICONINFORMATION);
    return true;
  }
  std::string list;
  for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
    if (IsRowEmpty(row)) continue;
    std::string bad;
    for (int column = 0; column < m_shownCount; ++column) {
      // Running each cell through SetCellValue again also refreshes its flag and linked cell. The
      // list gets one line per bad row, with one-based numbers.
      if (SetCellValue(row, column, m_rows[row][column])) continue;
      if (!bad.empty()) bad += "、";
      bad += FormatStr("%d栏", column + 1);
    }
    if (!bad.empty()) list += FormatStr("%d行：%s\n", row + 1, bad.c_str());
  }
  if (list.empty()) return true;
  if (show) SmMessageBox("下列单元格出错：\n" + list, SM_MB_OK | SM_MB_ICONERROR);
  return false;
}

bool CSmDoc::IsRowEmpty(int row) const {
  const std::vector<std::string>& cells = m_rows[row];
  for (int k = 0; k < m_shownCount && k < static_cast<int>(cells.size()); ++k) {
    if (!TrimChars(cells[k], kBlanks).empty()) return false;
  }
  return true;
}

bool CSmDoc::IsEmptyDoc() const {
  for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
    if (!IsRowEmpty(row)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- columns and hints

int CSmDoc::FindShownColumn(int code, const CSmFormDef* def) const {
  // A null def means the document's own definition.
  const CSmFormDef& from = def ? *def : m_formDef;
  int shown = 0;
  for (const CSmFormCol& col : from.m_cols) {
    if (!col.IsShown()) continue;
    // The result counts only the shown columns before the match; -1 when the code is not shown.
    if (col.FieldCode() == code) return shown;
    ++shown;
  }
  return -1;
}

int CSmDoc::FindColumn(int code, const CSmFormDef* def) const {
  const CSmFormDef& from = def ? *def : m_formDef;
  for (int i = 0; i < static_cast<int>(from.m_cols.size()); ++i) {
    // Returns the first match among all columns, shown or not.
    if (from.m_cols[i].FieldCode() == code) return i;
  }
  return -1;
}

bool CSmDoc::PickColumns(const CSmFormDef& def, int& position, std::vector<int>& codes,
                         std::initializer_list<int> listed) const {
  codes.clear();
  position = -1;
  int shown = -1;
  int previous = -1;
  bool together = true;
  for (const CSmFormCol& col : def.m_cols) {
    if (!col.IsShown()) continue;
    ++shown;
    if (std::find(listed.begin(), listed.end(), col.FieldCode()) == listed.end()) continue;
    codes.push_back(col.FieldCode());
    if (position < 0) position = shown;
    if (previous >= 0 && shown != previous + 1) together = false;
    previous = shown;
  }
  return together;
}

// Picks the widest column in the first run of plain text columns (kind 0, not a number). For
// example, widths plain 10, plain 20, number, plain 30 give 1. With no plain column the result is
// -1.
int CSmDoc::FindAnchorColumn() {
  int candidate = -1;
  int widest = -1;
  for (int k = 0; k < m_shownCount; ++k) {
    const Column& col = ShownColumn(k);
    const bool number = StartsWith(col.type, "NUMBER");
    if (col.kind == 0 && !number) {
      if (m_shownWidths[k] > widest) {
        candidate = k;
        widest = m_shownWidths[k];
      }
      continue;
    }
    if (candidate >= 0) return candidate;
  }
  return candidate;
}

std::string CSmDoc::ComposeHint(const std::string& first, const std::string& second) {
  auto indent = [](const std::string& text) {
    // Text already starting with a full-width space, or empty text, is left as it is; others get
    // two full-width spaces.
    return text.empty() || StartsWith(text, "　") ? text : "　　" + text;
  };
  const std::string a = indent(first);
  const std::string b = indent(second);
  // The two parts are joined with <br> only when both are present.
  if (!a.empty() && !b.empty()) return a + "<br>" + b;
  return a + b;
}

std::string CSmDoc::GetTextFileName() {
  return "/" + GetTitle() + ".TXT";
}

std::optional<std::string> CSmDoc::GetTextFileRecordOf(const std::string& temporary) {
  return SmTextFileRecordOfAny(temporary, m_db);
}

void CSmDoc::SaveAsText() {
  // Once the box that says the file is saved and the wizard under it have closed, the document's
  // window has the keys again.
  const CSmActiveWindowReturn back;
  CSaveAsTextSheet sheet(*this, CSmFrameWnd::Main());
  sheet.exec();
}

bool CSmDoc::UpdateReadOnly() {
  // The read-only state is fetched again on each call and kept in m_readOnly.
  m_readOnly = IsReadOnly();
  return m_readOnly;
}

void CSmDoc::AddFormView(CSmFormView* view) {
  m_formViews.push_back(view);
}

void CSmDoc::OnViewRemoved(CSmView* view) {
  // Removes every entry for this view, so a view added twice is dropped at once.
  std::erase(m_formViews, view);
}

bool CSmDoc::IsModifiedEditable() {
  bool modified = IsModified();
  // Once one source reports a change, the remaining views are not asked.
  for (CSmFormView* form : m_formViews) modified = modified || form->IsModified();
  return modified && !UpdateReadOnly();
}

void CSmDoc::ClearEditMarks() {
  SetModifiedFlag(false);
  for (CSmFormView* form : m_formViews) form->SetModified(false);
}

// ---------------------------------------------------------------- commands

void CSmDoc::ShowPropertySheet() {
  CSmPublicSheet sheet(*this, "文档属性", CSmFrameWnd::Main());
  sheet.DoModal();
  // The first view lays itself out again when it is a grid view.
  if (!m_formViews.empty() && m_formViews.front() == Views().front()) {
    m_formViews.front()->ResetLayout();
  }
}

bool CSmDoc::OnCommand(int id) {
  switch (id) {
    case SM_ID_FILE_SAVE:
      // The result of saving is not passed back; the command always counts as handled.
      DoFileSave();
      return true;
    case SM_ID_FILE_SAVE_AS:
      Save(1);
      return true;
    case SM_ID_FILE_CLOSE:
      // The document closes only when SaveModified lets it go on.
      if (SaveModified()) OnCloseDocument();
      return true;
    case SM_ID_DOC_PROPERTIES:
      ShowPropertySheet();
      return true;
    case SM_ID_DOC_SAVE_AS_TEXT:
      SaveAsText();
      return true;
    default:
      // False leaves the command unhandled here.
      return false;
  }
}

bool CSmDoc::OnUpdateCommand(int id, CSmCmdUI& ui) {
  switch (id) {
    case SM_ID_FILE_SAVE:
    case SM_ID_FILE_SAVE_AS:
    case SM_ID_DOC_LOAD_TEXT:
      // A read-only document disables saving and loading text; properties need a nonzero nTopNum.
      ui.Enable(!UpdateReadOnly());
      return true;
    case SM_ID_DOC_PROPERTIES:
      ui.Enable(m_formDef.nTopNum != 0);
      return true;
    default:
      return false;
  }
}
