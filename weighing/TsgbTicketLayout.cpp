/*
 * Builds the cell grid of a weighing ticket card and writes one ticket record's values into it.
 * TsgbBuildTicketLayout appends cells in a fixed order: a date row, three party and weight rows, a
 * heading and value row for cane money and for freight money, and a footer row. Each cell's
 * position in the layout is its address, so TsgbFillTicketLayout writes values through SetText by
 * position. The positions must match the order in which the cells were built. The money rows have
 * one column for each defined ticket item, so a layout must be rebuilt whenever the item
 * definitions change and before it is filled.
 */
#include "weighing/TsgbTicketLayout.h"

#include <cmath>
#include <vector>

#include "app/SmOperator.h"
#include "cane/TsAdrRec.h"
#include "cane/TsDriverRec.h"
#include "cane/TsGp.h"
#include "cane/TsItems.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "forms/SmCardLayout.h"
#include "weighing/TsgbRec.h"

namespace {

// Rule codes for a cell side; kNone draws no line.
constexpr int kNone = 0;
constexpr int kSingle = 1;
constexpr int kDouble = 2;

// Passed to CSmCardItem::Set in this order: left, top, right, bottom.
struct Lines {
  int left = kNone;
  int top = kNone;
  int right = kNone;
  int bottom = kNone;
};

// The four rules of cell (row, column) of a ruled block of `rows` × `columns`: single lines
// between cells, double ones around the block.
Lines BlockLines(int row, int rows, int column, int columns) {
  // Each cell draws its own left and top rules, and draws a right or bottom rule only in the last
  // column or row, so each inner line is drawn once. For a 3 × 4 block, cell (0, 0) gets double
  // left and top rules and none right or bottom; cell (2, 3) gets single left and top rules and
  // double right and bottom rules.
  return {column == 0 ? kDouble : kSingle, row == 0 ? kDouble : kSingle,
          column == columns - 1 ? kDouble : kNone, row == rows - 1 ? kDouble : kNone};
}

void AddCell(CSmCardLayout& layout, const std::string& text, int left, int row, int right,
             const Lines& lines, int align, bool marked) {
  // The new cell's index in m_items is its address for SetText, so the order of the AddCell calls
  // fixes every kTsgbCell position.
  CSmCardItem& item = layout.m_items.emplace_back();
  item.Set(text, left, row, right, row + 1, lines.left, lines.top, lines.right, lines.bottom,
           marked, 1, 1, align, 0, 2, 2, true);
}

// The defined ticket items of the kind in the order the card shows them: deductions and
// subsidies, then withholdings.
std::vector<int> TicketItems(int kind) {
  std::vector<int> items;
  // Category 0 comes before category 1. TicketItemNames walks the same loops, so the n-th name
  // heads the column of the n-th item.
  for (int category = 0; category < 2; ++category) {
    for (int n = 0; n < TsGetKindItemCount(kind, 0, category, 0); ++n)
      items.push_back(TsGetKindItemIndex(kind, 0, category, 0, n));
  }
  return items;
}

std::vector<std::string> TicketItemNames(int kind) {
  std::vector<std::string> names;
  for (int category = 0; category < 2; ++category) {
    for (int n = 0; n < TsGetKindItemCount(kind, 0, category, 0); ++n)
      names.push_back(TsGetKindItemName(kind, 0, category, 0, n));
  }
  return names;
}

void AddDateRow(CSmCardLayout& layout, int width) {
  // Maps a position on a scale of 42 onto the width, with truncation. With width 60, x(32) = 1920
  // / 42 = 45.
  const auto x = [width](int fortySeconds) { return width * fortySeconds / 42; };
  const Lines bottom{kNone, kNone, kNone, kDouble};
  // Builds cells 0 to 7: the number caption, the number value, then the year value, 年, the month
  // value, 月, the day value, and the 日 cell that later also carries the time.
  AddCell(layout, "№：", x(32), 0, x(34), bottom, kSmCardAlignRight, false);
  AddCell(layout, "", x(34), 0, width, bottom, kSmCardAlignCenter, false);
  const char* labels[] = {"年", "月"};
  for (int k = 0; k < 2; ++k) {
    AddCell(layout, "", x(15 + 4 * k), 0, x(17 + 4 * k), bottom, kSmCardAlignCenter, true);
    AddCell(layout, labels[k], x(17 + 4 * k), 0, x(19 + 4 * k), bottom, kSmCardAlignCenter, false);
  }
  AddCell(layout, "", x(23), 0, x(25), bottom, kSmCardAlignCenter, true);
  AddCell(layout, "日", x(25), 0, x(32), bottom, kSmCardAlignLeft, false);
}

// Rows 1 to 3: captions with their values, ruled as one block.
void AddPartyRows(CSmCardLayout& layout, int width) {
  // The width is a multiple of 6, so sixths divide it exactly. In row 1, the farmer value spans
  // sixth to 4 × sixth and the driver value spans 5 × sixth to width.
  const int sixth = width / 6;
  const char* row1[] = {"交蔗单位", "", "驾驶员", ""};
  const int bounds1[] = {0, sixth, 4 * sixth, 5 * sixth, width};
  for (int c = 0; c < 4; ++c) {
    const bool value = c % 2 == 1;
    AddCell(layout, row1[c], bounds1[c], 1, bounds1[c + 1], BlockLines(0, 3, c, 4),
            value ? kSmCardAlignLeft : kSmCardAlignCenter, value);
  }
  const char* labels[2][3] = {{"砍运地点", "甘蔗品种", "毛重(吨)"},
                              {"皮重(吨)", "扣质检(吨)", "净重(吨)"}};
  // Rows 2 and 3 add cells 12 to 23, alternating caption and value. The odd positions 13 to 23
  // hold place, variety, gross, tare, impurity and net. Weight values are centred; place and
  // variety are left-aligned.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 6; ++c) {
      const bool value = c % 2 == 1;
      const bool weight = r == 1 || c == 5;
      const int align = !value || weight ? kSmCardAlignCenter : kSmCardAlignLeft;
      AddCell(layout, value ? "" : labels[r][c / 2], c * sixth, 2 + r, (c + 1) * sixth,
              BlockLines(r + 1, 3, c, 6), align, value);
    }
  }
}

// The heading and value rows of a kind's money block.
void AddMoneyRows(CSmCardLayout& layout, int width, int kind) {
  std::vector<std::string> headings = {kind == 0 ? "吨蔗价" : "吨运价",
                                       kind == 0 ? "蔗款" : "运费"};
  for (std::string& name : TicketItemNames(kind)) headings.push_back(std::move(name));
  // A total column is added only when items exist, so the column count equals
  // TsgbMoneyCellCount(kind). For example, 3 items give 2 + 3 + 1 = 6 columns.
  if (headings.size() > 2) headings.push_back(kind == 0 ? "蔗款合计" : "运费合计");
  const int columns = static_cast<int>(headings.size());
  // The width is a multiple of this kind's cell count, so the cells fill the row without a
  // remainder.
  const int cell = width / columns;
  // Cane uses rows 4 and 5 and freight uses rows 6 and 7. A kind's value row starts one row length
  // after its first heading cell.
  const int row = 4 + 2 * kind;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < columns; ++c) {
      AddCell(layout, r == 0 ? headings[c] : "", c * cell, row + r, (c + 1) * cell,
              BlockLines(r, 2, c, columns), kSmCardAlignCenter, r == 1);
    }
  }
}

void AddFooterRow(CSmCardLayout& layout, int width) {
  const auto x = [width](int fortySeconds) { return width * fortySeconds / 42; };
  const Lines top{kNone, kDouble, kNone, kNone};
  // The last four cells are the gross caption, the gross operator's value (last − 2), the tare
  // caption and the tare operator's value (last). TsgbFillTicketLayout counts these from the end.
  AddCell(layout, "毛重：", x(18), 8, x(22), top, kSmCardAlignRight, false);
  AddCell(layout, "", x(22), 8, x(35), top, kSmCardAlignLeft, true);
  AddCell(layout, "除皮：", x(32), 8, x(37), top, kSmCardAlignRight, false);
  AddCell(layout, "", x(37), 8, width, top, kSmCardAlignLeft, true);
}

void SetText(CSmCardLayout& layout, int index, std::string text) {
  // An index outside the layout is ignored and nothing is written.
  if (index >= 0 && index < static_cast<int>(layout.m_items.size()))
    layout.m_items[static_cast<size_t>(index)].sText = std::move(text);
}

std::string OperatorName(const std::string& code, CSmDatabase* db) {
  CSmOperator op;
  // An empty code returns an empty name without reading the database, and so does a failed load.
  if (code.empty() || !op.LoadByCode(code, db)) return {};
  return op.Na;
}

std::string Bracketed(const std::string& code, const std::string& name) {
  // Code "A12" with name "x" gives "(A12)x". An empty code gives an empty text even if a name is
  // present.
  return code.empty() ? std::string() : "(" + code + ")" + name;
}

std::string FarmerFullName(const std::string& code, CSmDatabase* db) {
  if (code.empty()) return {};
  std::string name;
  std::vector<std::string> codes;
  std::vector<std::string> names;
  // Only the full name is kept; the level codes and level names are discarded.
  CNH(db, code).GetLevelNames(name, codes, names);
  return name;
}

std::string DriverName(const std::string& code, CSmDatabase* db) {
  CTsDriverRec driver;
  return !code.empty() && TsDriverLoad(driver, code, db) > 0 ? driver.NA : std::string();
}

std::string PlaceName(const std::string& code, CSmDatabase* db) {
  CTsAdrRec place;
  return !code.empty() && TsAdrLoad(place, code, db) > 0 ? place.NA : std::string();
}

std::string VarietyName(const std::string& code, CSmDatabase* db) {
  CGp variety(db, code);
  return !code.empty() && variety.Load(0) > 0 ? variety.NA : std::string();
}

void FillMoneyRow(const CTsgbRec& rec, CSmCardLayout& layout, int first, int kind) {
  const auto money = [](double value) { return TsgbNumberText(value, 2, 2); };
  // The cell order follows the headings of AddMoneyRows: price, base money (the item index −1),
  // one cell per item, then the total only when items exist.
  SetText(layout, first, money(rec.PR[kind]));
  SetText(layout, first + 1, money(rec.MY[TsTicketMoneyColumn(kind, -1)]));
  const std::vector<int> items = TicketItems(kind);
  for (size_t n = 0; n < items.size(); ++n)
    SetText(layout, first + 2 + static_cast<int>(n),
            money(rec.MY[TsTicketMoneyColumn(kind, items[n])]));
  if (!items.empty())
    SetText(layout, first + 2 + static_cast<int>(items.size()), money(rec.GetTotal(kind)));
}

}  // namespace

std::string TsgbNumberText(double value, int minDecimals, int maxDecimals) {
  // The commas that FormatNumber inserts for grouping are removed.
  return ReplaceAll(FormatNumber(value, 0, minDecimals, maxDecimals, true), ",", "");
}

int TsgbMoneyCellCount(int kind) {
  const int items = TsGetKindItemCount(kind, 0, 0, 0) + TsGetKindItemCount(kind, 0, 1, 0);
  // The count is the items plus price, base money and total; with no items it is just price and
  // money. For example, 0 items give 2 and 3 items give 6.
  return items > 0 ? items + 3 : 2;
}

void TsgbBuildTicketLayout(CSmCardLayout& layout) {
  // 6 × cane × freight is divisible by 6 and by each kind's cell count. For example, 5 cane cells
  // and 2 freight cells give a width of 60, with cane cells of 12 and freight cells of 30.
  const int width = 6 * TsgbMoneyCellCount(0) * TsgbMoneyCellCount(1);
  // Clearing first matters because cells are appended and addressed from index zero.
  layout.m_items.clear();
  AddDateRow(layout, width);
  AddPartyRows(layout, width);
  AddMoneyRows(layout, width, 0);
  AddMoneyRows(layout, width, 1);
  AddFooterRow(layout, width);
}

TsgbTicketNames TsgbReadTicketNames(const CTsgbRec& rec, CSmDatabase* db) {
  // The order must follow the fields of TsgbTicketNames; TsgbNamedCodes lists the codes in the
  // same order.
  return {FarmerFullName(rec.KNO[0], db), DriverName(rec.KNO[1], db),
          PlaceName(rec.KNO[2], db),      VarietyName(rec.KNO[3], db),
          OperatorName(rec.OPR[0], db),   OperatorName(rec.OPR[1], db)};
}

std::vector<std::string> TsgbNamedCodes(const CTsgbRec& rec) {
  return {rec.KNO[0], rec.KNO[1], rec.KNO[2], rec.KNO[3], rec.OPR[0], rec.OPR[1]};
}

void TsgbFillTicketLayout(const CTsgbRec& rec, CSmCardLayout& layout, CSmDatabase* db) {
  TsgbFillTicketLayout(rec, layout, TsgbReadTicketNames(rec, db));
}

void TsgbFillTicketLayout(const CTsgbRec& rec, CSmCardLayout& layout,
                          const TsgbTicketNames& names) {
  SetText(layout, kTsgbCellNumber, rec.DH);
  // T is read as a 4-character year, then 2-character month and day. A shorter T leaves the later
  // cells empty.
  SetText(layout, kTsgbCellYear, rec.T.substr(0, 4));
  SetText(layout, kTsgbCellMonth, rec.T.size() > 4 ? rec.T.substr(4, 2) : "");
  SetText(layout, kTsgbCellDay, rec.T.size() > 6 ? rec.T.substr(6, 2) : "");
  std::string day = "日";
  if (!rec.TH.empty()) {
    // A TH of "093015" gives "日 09:30:15", and "0930" gives "日 09:30:".
    day += " " + rec.TH.substr(0, 2) + ":" + (rec.TH.size() > 2 ? rec.TH.substr(2, 2) : "") + ":" +
           (rec.TH.size() > 4 ? rec.TH.substr(4) : "");
  }
  SetText(layout, kTsgbCellDayLabel, day);
  SetText(layout, kTsgbCellFarmer, Bracketed(rec.KNO[0], names.farmer));
  SetText(layout, kTsgbCellDriver, Bracketed(rec.KNO[1], names.driver));
  SetText(layout, kTsgbCellPlace, names.place);
  SetText(layout, kTsgbCellVariety, names.variety);
  SetText(layout, kTsgbCellGross, TsWeightText(rec.MU[0]));
  SetText(layout, kTsgbCellTare, TsWeightText(rec.MU[1]));
  std::string impurity = TsWeightText(rec.MU[2]);
  // The percentage is appended only when MU[3] differs from zero by more than 0.00001, and it is
  // shown with up to four decimals.
  if (std::fabs(rec.MU[3]) > 0.00001) impurity += "(" + TsgbNumberText(rec.MU[3], 0, 4) + "％)";
  SetText(layout, kTsgbCellImpurity, impurity);
  SetText(layout, kTsgbCellNet, TsWeightText(rec.GetWeight(0)));
  // The cane value row follows its heading row, at 24 + cane. The freight headings follow both
  // cane rows, and the freight value row follows those headings. With 5 cane cells and 2 freight
  // cells, the cane values are cells 29 to 33 and the freight values are cells 36 and 37.
  const int cane = TsgbMoneyCellCount(0);
  FillMoneyRow(rec, layout, kTsgbCellMoney + cane, 0);
  FillMoneyRow(rec, layout, kTsgbCellMoney + 2 * cane + TsgbMoneyCellCount(1), 1);
  // These positions rely on the footer's four cells being the last ones built.
  const int last = static_cast<int>(layout.m_items.size()) - 1;
  SetText(layout, last - 2, names.grossOperator);
  SetText(layout, last, names.tareOperator);
}
