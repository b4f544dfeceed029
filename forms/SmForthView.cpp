/*
 * Connects a table view to its form document, drawing the document's rows and the totals in the
 * form footer. Cell reads, writes and row inserts go to the CSmDoc when one is attached, and to
 * the base view otherwise. Text cells are formatted per shown column, and flagged cells are
 * painted in a fixed colour. When m_nFormFootLines is positive, DrawTotals builds sums through
 * TotalsRow and AddRowToTotals and runs the document's column formulas on them. m_formulasBroken
 * is cleared by ResetLayout and set by TotalsRow, so a formula that fails is tried again only
 * after the next layout reset.
 */
#include "forms/SmForthView.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "app/SmApp.h"
#include "app/SmDataType.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "core/SmVarCaculate.h"
#include "forms/SmDoc.h"
#include "forms/SmDocTemplate.h"
#include "forms/SmFormDataType.h"
#include "forms/SmTemplateList.h"
#include "platform/SmCommandIds.h"
#include "ui/SmPrintInfo.h"
#include "ui/SmWaitWnd.h"

namespace {

constexpr SmColorRef kRefusedColor = 0xFF0000;  // blue
constexpr int kScreenMargin = 10;

// The low byte is read as red, the next as green and the third as blue, so kRefusedColor 0xFF0000
// gives pure blue.
QColor ToQColor(SmColorRef color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Strips grouping commas so StrToDouble reads "1,234.5" as 1234.5.
std::string NoCommas(const std::string& text) {
  return ReplaceAll(text, ",", "");
}

// A sum as the formulas read it: up to six decimals, no grouping.
std::string PlainTotal(double value) {
  return NoCommas(FormatNumber(value, 0, 0, 6));
}

bool IsNumberType(const std::string& type) {
  // rfind at position 0 is a prefix test: "NUMBER" and "NUMBER(12,2)" match, "INTNUMBER" does not.
  return type.rfind("NUMBER", 0) == 0;
}

const CSmDoc::Column& ShownColumn(const CSmDoc& doc, int shown) {
  // Maps a position among the shown columns to its column definition; shown is not range-checked
  // here.
  return doc.m_columns[doc.m_shownColumns[shown]];
}

}  // namespace

CForthView::CForthView(QWidget* parent) : CThirdView(parent) {}

void CForthView::OnInitialUpdate() {
  if (CSmDoc* doc = GetFormDoc()) {
    m_db = doc->m_db;
    m_nFlag = doc->nFlag;
  }
  // The total rows are the application view's choice: they outlast the reset.
  const int totalRows = m_nFormFootLines;
  // ResetViewState may change m_nFormFootLines; if it does, the saved count is restored and
  // ResetLayout runs again so the footer keeps that many rows.
  ResetViewState();
  if (m_nFormFootLines != totalRows) {
    m_nFormFootLines = totalRows;
    ResetLayout();
  }
  CThirdView::OnInitialUpdate();
  // Runs after the base initialisation so the scroll sizes reflect the final layout.
  UpdateScrollSizes(true);
}

// ---------------------------------------------------------------- cells through the document

void CForthView::GetCell(int row, int column, const std::string& region, std::string& text,
                         std::string& type, int& limit1, int& limit2, void* /*extra*/) {
  CSmDoc* doc = GetFormDoc();
  if (!doc) {
    CThirdView::GetCell(row, column, region, text, type, limit1, limit2);
    return;
  }
  // With a document, every region is answered by it, the limits included.
  doc->GetCell(row, column, region, text, type, limit1, limit2);
}

void CForthView::SetCell(int row, int column, const std::string& region, const std::string& text) {
  if (CSmDoc* doc = GetFormDoc()) doc->SetCell(row, column, region, text);
}

void CForthView::AddRows(int n) {
  if (CSmDoc* doc = GetFormDoc()) doc->AddRows(n);
}

void CForthView::InsertRows(int at, int last, int count) {
  if (CSmDoc* doc = GetFormDoc()) doc->InsertRows(at, last, count);
}

void CForthView::ResetLayout() {
  CSmDoc* doc = GetFormDoc();
  if (doc) {
    // Refreshes m_readOnly before m_bEditable is derived from it.
    doc->UpdateReadOnly();
    m_screenMargins = {kScreenMargin, kScreenMargin, kScreenMargin, kScreenMargin};
    m_bEditable = !doc->m_readOnly;
  }
  // Clearing the flag lets the next totals paint try the column formulas again.
  m_formulasBroken = false;
  CThirdView::ResetLayout();
}

void CForthView::OnCellChanged(const std::string& text, int row, int column,
                               const std::string& region) {
  // Only in-range text cells are stored. The totals are redrawn after any change, head and foot
  // cells included.
  CSmDoc* doc = GetFormDoc();
  if (doc && region == "TEXT" && row >= 0 && row < static_cast<int>(doc->m_rows.size()) &&
      column >= 0 && column < doc->m_shownCount) {
    doc->SetCellValue(row, column, text);
  }
  RedrawTotals();
}

bool CForthView::ValidateCurrentCell() {
  CSmDoc* doc = GetFormDoc();
  if (!doc || m_current.region != "TEXT") return CThirdView::ValidateCurrentCell();
  const int row = m_current.row;
  const int column = m_current.column;
  // Out-of-range cells are rejected outright.
  if (row < 0 || row >= static_cast<int>(doc->m_rows.size()) || column < 0 ||
      column >= doc->m_shownCount) {
    return false;
  }
  // Resubmits the stored value. When the document accepts it the method returns false; otherwise
  // the drop list opens and its result is returned.
  const bool accepted = doc->SetCellValue(row, column, doc->m_rows[row][column]);
  update();
  if (accepted) return false;
  return ShowDropList(row, column, "TEXT");
}

const CSmFormHeadNote* CForthView::NoteOfCell(int row, int column,
                                              const std::string& region) const {
  CSmDoc* doc = GetFormDoc();
  if (!doc) return nullptr;
  // HEAD uses the first set of note rows; every other region, FOOT included, uses the second.
  const std::vector<CSmDoc::NoteRow>& rows = doc->m_noteRows[region == "HEAD" ? 0 : 1];
  if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
  const std::vector<int>& notes = rows[row].notes;
  if (column < 0 || column >= static_cast<int>(notes.size())) return nullptr;
  // The row's notes vector holds indexes into the form definition's head notes, one per column.
  return &doc->m_formDef.m_headNotes[notes[column]];
}

std::string CForthView::GetCellHint(int row, int column, const std::string& region) {
  CSmDoc* doc = GetFormDoc();
  if (!doc) return {};
  // Text cells are hinted by column alone, so the row does not matter; regions other than head and
  // foot get no hint.
  if (region == "TEXT") return doc->GetColumnHint(column);
  if (region != "HEAD" && region != "FOOT") return {};
  const CSmFormHeadNote* note = NoteOfCell(row, column, region);
  return note ? doc->GetNoteHint(*note) : std::string();
}

SmColorRef CForthView::GetCellTextColor(int column, int row, const std::string& region) {
  CSmDoc* doc = GetFormDoc();
  if (!doc) return CThirdView::GetCellTextColor(column, row, region);
  const std::string* flags = nullptr;
  if (region == "TEXT" && row >= 0 && row < static_cast<int>(doc->m_rowFlags.size())) {
    flags = &doc->m_rowFlags[row];
  } else if (region == "HEAD" || region == "FOOT" || region == "TAIL") {
    // TAIL shares the second set of note rows with FOOT.
    const std::vector<CSmDoc::NoteRow>& rows = doc->m_noteRows[region == "HEAD" ? 0 : 1];
    if (row >= 0 && row < static_cast<int>(rows.size())) flags = &rows[row].flags;
  }
  // Each flag string has one character per column; any character other than '0' marks the cell,
  // e.g. flags "010" colours column 1 only.
  if (flags && column >= 0 && column < static_cast<int>(flags->size()) && (*flags)[column] != '0') {
    return kRefusedColor;
  }
  return CThirdView::GetCellTextColor(column, row, region);
}

// ---------------------------------------------------------------- drawing

std::string CForthView::NumberText(double value, int column) const {
  // Assumes a document is attached; the shown column's less and more are passed as the last two
  // FormatNumber arguments.
  const CSmDoc::Column& col = ShownColumn(*GetFormDoc(), column);
  return FormatNumber(value, 0, col.less, col.more);
}

void CForthView::DrawCell(CSmFormDC& dc, int row, int column, const std::string& region) {
  CSmDoc* doc = GetFormDoc();
  if (!doc) return;
  const bool note = region == "HEAD" || region == "FOOT";
  // In a printed overlay, a head or foot cell is drawn only when its note has bIsUse equal to 1.
  if (note && dc.printing && m_bOverlay) {
    const CSmFormHeadNote* from = NoteOfCell(row, column, region);
    if (!from || from->bIsUse != 1) return;
  }
  // OwnerDrawCell gets the first chance; if it handles the cell, nothing else is drawn.
  if (OwnerDrawCell(dc, row, column, region)) return;
  if (note) {
    const auto& cells = region == "HEAD" ? m_headCells : m_footCells;
    if (row < 0 || row >= static_cast<int>(cells.size()) || column < 0 ||
        column >= static_cast<int>(cells[row].size())) {
      return;
    }
    std::string text, type;
    int width = 0, decimals = 0;
    doc->GetCell(row, column, region, text, type, width, decimals);
    DrawCellString(row, cells[row][column].position, dc, text, region);
    return;
  }
  if (region != "TEXT" || row < 0 || row >= static_cast<int>(doc->m_rows.size()) || column < 0 ||
      column >= doc->m_shownCount) {
    return;
  }
  const std::vector<std::string>& cells = doc->m_rows[row];
  const CSmDoc::Column& col = ShownColumn(*doc, column);
  const int linked =
      column < static_cast<int>(doc->m_linkedCells.size()) ? doc->m_linkedCells[column] : -1;
  std::string text;
  // A linked cell shows another cell of the same row, as stored. Otherwise number-typed text is
  // reparsed without commas and reformatted for its column.
  if (linked >= 0 && linked < static_cast<int>(cells.size())) {
    text = cells[linked];
  } else {
    text = cells[column];
    if (IsNumberType(col.type)) text = NumberText(StrToDouble(NoCommas(text)), column);
  }
  DrawCellText(row, column, dc, text, col.align, "TEXT", 0, col.wrap != 0);
}

void CForthView::DrawHeadFootNotes(CSmFormDC& dc) {
  const bool totals = m_nFormFootLines > 0;
  // Totals go first and the number column lines last, so the lines are drawn over both totals and
  // notes.
  if (totals) DrawTotals(dc);
  DrawNotes(dc);
  if (totals) DrawNumberColumnLines(dc);
}

void CForthView::DrawTitle(CSmFormDC& dc) {
  if (m_nFormFootLines > 0) DrawTotalLines(dc);
  CThirdView::DrawTitle(dc);
}

void CForthView::DrawNumberColumnLines(CSmFormDC& dc) {
  CSmDoc* doc = GetFormDoc();
  if (!doc) return;
  // Bounded by both the document's shown columns and the view's columns.
  for (int k = 0; k < doc->m_shownCount && k < Columns(); ++k) {
    if (IsNumberType(ShownColumn(*doc, k).type)) DrawColumnFootLines(k, dc);
  }
}

void CForthView::DrawColumnFootLines(int column, CSmFormDC& dc) {
  if (column < 0 || !dc.painter || m_nFormFootLines <= 0) return;
  // Printed overlays get no footer column lines.
  if (dc.printing && m_bOverlay) return;
  static const CSmPrintInfo defaults;
  // Without print info, a default-constructed CSmPrintInfo supplies the line colour.
  const CSmPrintInfo& info = m_printInfo ? *m_printInfo : defaults;
  const int top = GetRowLineY(0, dc, "FORMFOOT");
  const int bottom = GetRowLineY(m_nFormFootLines, dc, "FORMFOOT");
  QPainter& painter = *dc.painter;
  painter.save();
  painter.setPen(QPen(ToQColor(info.FormLine), dc.lineWidth, Qt::SolidLine, Qt::FlatCap));
  // Draws the left and right edges of the column, from the top of footer row 0 to the bottom of
  // the last footer row.
  for (int edge : {column, column + 1}) {
    const int x = GetColumnLineX(edge, dc, "FORMFOOT", 0);
    painter.drawLine(x, top, x, bottom);
  }
  painter.restore();
}

// ---------------------------------------------------------------- totals

void CForthView::RedrawTotals() {
  if (m_nFormFootLines > 0) update();
}

void CForthView::AddRowToTotals(int row, std::vector<double>& totals) {
  CSmDoc* doc = GetFormDoc();
  if (!doc || row < 0 || row >= static_cast<int>(doc->m_rows.size())) return;
  const std::vector<std::string>& cells = doc->m_rows[row];
  const int count = std::min<int>(doc->m_shownCount, static_cast<int>(totals.size()));
  for (int k = 0; k < count && k < static_cast<int>(cells.size()); ++k) {
    const CSmDoc::Column& col = ShownColumn(*doc, k);
    // Only columns with total equal to 1 are summed, and only if they are number-typed or have a
    // nonzero kind.
    if ((!IsNumberType(col.type) && col.kind == 0) || col.total != 1) continue;
    totals[k] += StrToDouble(NoCommas(cells[k]));
  }
}

std::vector<std::string> CForthView::TotalsRow(int from, int to) {
  CSmDoc* doc = GetFormDoc();
  const int shown = doc->m_shownCount;
  // Sums rows from the first index up to, but not including, the second. Assumes a document, which
  // DrawTotals has checked.
  std::vector<double> totals(shown, 0.0);
  for (int row = from; row < to; ++row) AddRowToTotals(row, totals);
  std::vector<std::string> cells;
  std::string flags;
  doc->NewRow(cells, flags);
  cells.resize(std::max<size_t>(cells.size(), shown));
  // Every shown column gets its plain sum first, so the formulas read sums rather than the blank
  // new row.
  for (int k = 0; k < shown; ++k) cells[k] = PlainTotal(totals[k]);
  if (!m_formulasBroken) {
    CSmApp* app = SmGetApp();
    std::unique_ptr<CSmVarCaculate> calc =
        app ? app->CreateColumnEvaluator() : std::make_unique<CSmVarCaculate>();
    std::vector<int> columns;
    std::vector<std::string> formulas;
    // A formula that does not read was reported when the rows were computed: not at each paint.
    m_formulasBroken = !doc->PrepareColumnFormulas(*calc, columns, formulas);
    if (!m_formulasBroken && !columns.empty()) {
      doc->EvalCellFormulas(*calc, columns, formulas, cells);
    }
  }
  for (int k = 0; k < shown; ++k) {
    // Summed columns are written again after the formulas, so a formula's result never replaces a
    // real sum.
    if (ShownColumn(*doc, k).total == 1) cells[k] = PlainTotal(totals[k]);
  }
  return cells;
}

void CForthView::DrawTotalLabel(CSmFormDC& dc, const std::string& label, int first, int last) {
  CSmDoc* doc = GetFormDoc();
  const int column = doc->FindAnchorColumn();
  if (column < 0 || column >= Columns()) return;
  // The label and the document's count text are centred in the anchor column across footer rows
  // first to last; nothing is drawn when the anchor is outside the view.
  DrawBoxText(dc, label + doc->GetCountText(), column, first, column, last, "FORMFOOT", "MID");
}

void CForthView::DrawTotals(CSmFormDC& dc) {
  CSmDoc* doc = GetFormDoc();
  const int totalRows = m_nFormFootLines;
  if (!doc || totalRows <= 0 || doc->m_shownCount <= 0) return;
  const int rows = static_cast<int>(doc->m_rows.size());
  const int pageRows = GetPageRows(dc);
  const bool pageSum = doc->m_pageSum != 0;
  const bool onePage = rows <= pageRows;
  int from = 0;
  int to = rows;
  // Printing restricts the sum to the page. For example, 50 rows with 20 per page and firstRow 20
  // gives the range 20 to 40.
  if (dc.printing) {
    from = std::min(dc.firstRow, rows);
    to = std::min(dc.firstRow + pageRows, rows);
    // A single footer row on a multi-page print without page sums becomes cumulative: with the
    // example, rows 0 to 40 under the second label.
    if (totalRows == 1 && !pageSum && !onePage) from = 0;
  }
  const int last = totalRows - 1;
  // On screen, with page sums, or when all rows fit on one page, one total spans every footer row.
  if (!dc.printing || pageSum || onePage) {
    DrawTotalLabel(dc, "合计", 0, last);
    DrawTotalRow(0, last, TotalsRow(from, to), dc);
    return;
  }
  // Otherwise footer row 0 holds the page total, and rows 1 to last hold the running total from
  // row 0 to the page's end.
  DrawTotalLabel(dc, totalRows == 1 ? "累计" : "合计", 0, 0);
  DrawTotalRow(0, 0, TotalsRow(from, to), dc);
  if (totalRows < 2) return;
  DrawTotalLabel(dc, "累计", 1, last);
  DrawTotalRow(1, last, TotalsRow(0, to), dc);
}

void CForthView::DrawTotalRow(int first, int last, const std::vector<std::string>& values,
                              CSmFormDC& dc) {
  CSmDoc* doc = GetFormDoc();
  if (!doc) return;
  const int count = std::min({doc->m_shownCount, Columns(), static_cast<int>(values.size())});
  for (int k = 0; k < count; ++k) {
    const CSmDoc::Column& col = ShownColumn(*doc, k);
    // Skips only columns whose total is 0, so any nonzero total value is shown here.
    if ((!IsNumberType(col.type) && col.kind == 0) || col.total == 0) continue;
    const std::string text = NumberText(StrToDouble(NoCommas(values[k])), k);
    // m_bTotalsNoGrouping strips the grouping commas that FormatNumber may add.
    DrawBoxText(dc, m_bTotalsNoGrouping ? NoCommas(text) : text, k, first, k, last, "FORMFOOT",
                col.align);
  }
}

// ---------------------------------------------------------------- commands

void CForthView::Reread() {
  CSmDoc* doc = GetFormDoc();
  if (!doc) return;
  // The drop list is hidden before the refresh replaces the rows it edits.
  HideDropList(false);
  const CSmWaitWnd busy;
  doc->Refresh();
  // Keeps at least one row, so the clamped current row below is never negative.
  if (doc->m_rows.empty()) doc->AppendRow();
  m_nTextRows = static_cast<int>(doc->m_rows.size());
  // Formula columns are computed before the number columns are rescaled.
  doc->ComputeFormulaColumns();
  doc->RescaleNumberColumns();
  if (m_current.region == "TEXT") m_current.row = std::min(m_current.row, m_nTextRows - 1);
  // The selection collapses to the current cell.
  m_anchor = m_current;
  LoadEditCell();
  m_bEditable = !doc->UpdateReadOnly();
  UpdateScrollSizes(false);
  ScrollToCurrentCell();
  update();
}

void CForthView::ReopenKind(int id) {
  CSmDoc* doc = GetFormDoc();
  // The kind, the template number and the template pointer are captured first, since closing the
  // frame or document may drop the document.
  auto* docTemplate = doc ? dynamic_cast<CSmDocTemplate*>(doc->GetDocTemplate()) : nullptr;
  if (!docTemplate) return;
  const CSmDocKind kind = doc->m_kind;
  const int templateNumber = doc->nFlag;
  if (auto* type = dynamic_cast<CFormDataType*>(FindSmDataType(doc->m_module))) {
    CSmTemplateList* list = type->TemplateList();
    const int row = list ? list->RowOf(templateNumber, kind.nNumber) : -1;
    // Selects the matching entry in the module's template list when the data type has one.
    if (row >= 0) list->SelectRows({row});
  }
  // The frame goes later; the document goes now, unless its save question was cancelled.
  CSmChildFrame* frame = GetParentFrame();
  if (frame) {
    frame->close();
  } else {
    if (!doc->SaveModified()) return;
    doc->OnCloseDocument();
  }
  // A document still attached means the close was cancelled, so nothing is reopened.
  if (GetDocument()) return;
  // A disabled kind is never reopened, and New never reopens a kind that is open-only.
  if (!kind.bEnabled || (id == SM_ID_FILE_NEW && kind.bOpenOnly)) return;
  const int openMode = id == SM_ID_FILE_OPEN ? 1 : 0;
  // Open passes mode 1 and New mode 0; only on success is the template box hidden and
  // OpeningTemplates cleared.
  if (!docTemplate->OpenDocumentOfKind(kind, openMode, true, false)) return;
  if (CSmApp* app = SmGetApp()) {
    app->ShowTemplateBox(false);
    app->OpeningTemplates.clear();
  }
}

bool CForthView::OnCommand(int id) {
  switch (id) {
    case SM_ID_OVERLAY_PREVIEW:
      // m_bOverlay is set only while Print runs, so DrawCell and DrawColumnFootLines skip their
      // overlay parts during the preview and not afterwards.
      m_bOverlay = true;
      Print(SM_ID_FILE_PRINT_PREVIEW);
      m_bOverlay = false;
      UpdateScrollSizes(true);
      return true;
    case SM_ID_DOC_REREAD:
      Reread();
      return true;
    case SM_ID_FILE_NEW:
    case SM_ID_FILE_OPEN:
      // Without a form document, New and Open fall through to the base view.
      if (!GetFormDoc()) return CThirdView::OnCommand(id);
      ReopenKind(id);
      return true;
    default:
      return CThirdView::OnCommand(id);
  }
}

bool CForthView::OnUpdateCommand(int id, CSmCmdUI& ui) {
  switch (id) {
    case SM_ID_FILE_NEW:
      // A kind that is only opened makes no new document: New is greyed, never silent.
      if (const CSmDoc* doc = GetFormDoc();
          doc && (!doc->m_kind.bEnabled || doc->m_kind.bOpenOnly)) {
        ui.Enable(false);
        return true;
      }
      return CThirdView::OnUpdateCommand(id, ui);
    case SM_ID_OVERLAY_PREVIEW:
    case SM_ID_DOC_REREAD:
      // Overlay preview and reread are enabled exactly when a form document is attached.
      ui.Enable(GetFormDoc() != nullptr);
      return true;
    default:
      return CThirdView::OnUpdateCommand(id, ui);
  }
}
