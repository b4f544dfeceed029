/*
 * Lays out a settlement slip as a card of ruled cells and fills it from a slip's ticket sums and
 * deduction row. TsSlipBuildLayout appends the cells band by band, and a cell's index is its place
 * in that order. So every index TsSlipFillLayout writes (c+6, 4c+9 and the rest, c being
 * TsSlipGridColumns) holds only for a layout built for the same kind. Headings, ItemAmounts and
 * TsSlipItemCell all follow the kGroups order, which keeps each amount under its heading.
 */
#include "weighing/TsSlipLayout.h"

#include <cmath>
#include <vector>

#include "app/SmOperator.h"
#include "cane/TsCaneContext.h"
#include "cane/TsDriverRec.h"
#include "cane/TsItems.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "core/SmVisible.h"
#include "forms/SmCardLayout.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsgbTicketLayout.h"
#include "weighing/TsjsRec.h"

namespace {

// Band b spans b*kRow to (b+1)*kRow, so the nine bands 0 to 8 fill 0 to 729.
constexpr int kWidth = 2100;
constexpr int kRow = 81;
constexpr int kNone = 0;
constexpr int kSingle = 1;
constexpr int kDouble = 2;

struct Rules {
  int left = kNone;
  int top = kNone;
  int right = kNone;
  int bottom = kNone;
};

// One heading group of the slip: (class, category) of the items, in the order they are shown.
struct ItemGroup {
  int itemClass;
  int category;
};
// Headings and ItemAmounts both walk this array, so reordering it moves headings and amounts
// together.
constexpr ItemGroup kGroups[] = {{0, 0}, {0, 1}, {1, 1}, {1, 2}};

int HeadingCount(int kind) {
  int count = 0;
  for (const ItemGroup& g : kGroups) count += TsGetKindItemCount(kind, g.itemClass, g.category, 1);
  return count;
}

// The new cell's index in m_items is the count of cells added before it, which is what SetText
// addresses.
void AddCell(CSmCardLayout& layout, const std::string& text, int left, int band, int right,
             const Rules& rules, int align, bool marked) {
  CSmCardItem& item = layout.m_items.emplace_back();
  item.Set(text, left, band * kRow, right, (band + 1) * kRow, rules.left, rules.top, rules.right,
           rules.bottom, marked, 1, 1, align, 0, 2, 2, true);
}

// Cells 0 to 5: cell 1 takes the ticket count, 3 the slip number and 5 the household; band 1 is
// closed below by a double rule.
void AddTopRows(CSmCardLayout& layout) {
  AddCell(layout, "过磅单：", 0, 0, 233, {}, kSmCardAlignLeft, false);
  AddCell(layout, "", 233, 0, 466, {}, kSmCardAlignLeft, true);
  AddCell(layout, "№", 1400, 0, 1633, {}, kSmCardAlignRight, false);
  AddCell(layout, "", 1633, 0, kWidth, {}, kSmCardAlignLeft, false);
  const Rules bottom{kNone, kNone, kNone, kDouble};
  AddCell(layout, "客户名称：", 1166, 1, 1400, bottom, kSmCardAlignLeft, false);
  AddCell(layout, "", 1400, 1, kWidth, bottom, kSmCardAlignLeft, true);
}

// Slots 0 to columns-1 head grid row 0 and the rest head grid row 2; a deduction (category 2) is
// prefixed with 扣. TsSlipGridColumns always leaves room, and the size check keeps each write in
// range.
std::vector<std::string> Headings(int kind, int columns) {
  std::vector<std::string> headings(static_cast<size_t>(2 * columns));
  headings[0] = "蔗重(吨)";
  headings[1] = "单价";
  headings[2] = kind == 0 ? "蔗款" : "运费";
  size_t at = 3;
  for (const ItemGroup& g : kGroups) {
    for (int n = 0; n < TsGetKindItemCount(kind, g.itemClass, g.category, 1); ++n, ++at) {
      const std::string name = TsGetKindItemName(kind, g.itemClass, g.category, 1, n);
      if (at < headings.size()) headings[at] = g.category == 2 ? "扣" + name : name;
    }
  }
  return headings;
}

// Two pairs of a heading row over its value row, each pair ruled as one block.
void AddGrid(CSmCardLayout& layout, int kind, int columns) {
  const std::vector<std::string> headings = Headings(kind, columns);
  // Cells 6 to 4*columns+5, row by row: the cell at column c of grid row r has index
  // 6+r*columns+c.
  for (int row = 0; row < 4; ++row) {
    const bool value = row % 2 == 1;
    for (int c = 0; c < columns; ++c) {
      // Each heading/value pair is boxed in double rules, with a single rule between heading and
      // value.
      const Rules rules{c == 0 ? kDouble : kSingle, value ? kSingle : kDouble,
                        c == columns - 1 ? kDouble : kNone, value ? kDouble : kNone};
      // Value cells start blank; TsSlipFillLayout writes them by index.
      const std::string text = value ? std::string() : headings[(row / 2) * columns + c];
      AddCell(layout, text, c * kWidth / columns, 2 + row, (c + 1) * kWidth / columns, rules,
              kSmCardAlignCenter, value);
    }
  }
}

// Band 6, cells 4c+6 to 4c+9: 4c+7 takes the payable amount in words and 4c+9 in figures.
void AddPaymentRow(CSmCardLayout& layout) {
  AddCell(layout, "实付款大写(人民币)：", 0, 6, 466, {kDouble, kDouble, kNone, kDouble},
          kSmCardAlignLeft, false);
  AddCell(layout, "", 466, 6, 1400, {kNone, kDouble, kNone, kDouble}, kSmCardAlignLeft, true);
  AddCell(layout, "实付款", 1400, 6, 1633, {kSingle, kDouble, kNone, kDouble}, kSmCardAlignCenter,
          false);
  AddCell(layout, "", 1633, 6, kWidth, {kSingle, kDouble, kDouble, kDouble}, kSmCardAlignCenter,
          true);
}

// Value cells are 4c+11+2n: 4c+11 takes the unit name, 4c+13 the household name, and 4c+15, 4c+17
// and 4c+19 the operators' names.
void AddSignatureRow(CSmCardLayout& layout) {
  const char* labels[] = {"付款单位：", "收款：", "审核：", "付款：", "结算："};
  const Rules top{kNone, kDouble, kNone, kNone};
  for (int n = 0; n < 5; ++n) {
    AddCell(layout, labels[n], 420 * n, 7, 420 * n + 210, top, kSmCardAlignRight, false);
    AddCell(layout, "", 420 * n + 210, 7, 420 * n + 420, top, kSmCardAlignLeft, true);
  }
}

// Year, month and day go to cells 4c+20, 4c+22 and 4c+24, each followed by its unit. The wide cell
// to their left is added last, so it is 4c+26, where the bank note goes.
void AddDateRow(CSmCardLayout& layout) {
  const char* units[] = {"年", "月", "日"};
  const int bounds[] = {1680, 1800, 1860, 1920, 1980, 2040, 2100};
  for (int n = 0; n < 6; ++n) {
    AddCell(layout, n % 2 == 0 ? "" : units[n / 2], bounds[n], 8, bounds[n + 1], {},
            kSmCardAlignCenter, n % 2 == 0);
  }
  AddCell(layout, "", 0, 8, 1680, {}, kSmCardAlignLeft, false);
}

// An index outside the layout is ignored.
void SetText(CSmCardLayout& layout, int index, std::string text) {
  if (index >= 0 && index < static_cast<int>(layout.m_items.size()))
    layout.m_items[static_cast<size_t>(index)].sText = std::move(text);
}

// Rounded first: an amount that rounds to zero reads "0.00", never blank or "-0.00".
std::string Money(double value) {
  return TsgbNumberText(RoundTo(value, 2) + 0.0, 2, 2);
}

// Empty when `from` is past the end; substr clips `length`, so a short text gives a shorter or
// empty part.
std::string Cut(const std::string& text, size_t from, size_t length) {
  return from < text.size() ? text.substr(from, length) : std::string();
}

// Empty for an empty code, with no lookup, and for a code that does not load.
std::string OperatorName(const std::string& code, CSmDatabase* db) {
  CSmOperator op;
  return !code.empty() && op.LoadByCode(code, db) ? op.Na : std::string();
}

// Clears the household cell, the name cell and the bank note first, so a record that does not load
// leaves none of a previous fill's values.
void FillHousehold(const std::string& code, int kind, int columns, CSmCardLayout& layout,
                   CSmDatabase* db) {
  for (int cell : {5, 4 * columns + 13, 4 * columns + 26}) SetText(layout, cell, "");
  if (kind == 1) {
    CTsDriverRec driver;
    if (code.empty() || TsDriverLoad(driver, code, db) <= 0) return;
    SetText(layout, 5, driver.NA);
    SetText(layout, 4 * columns + 13, driver.NA);
    return;
  }
  CNH farmer(db, code);
  std::string levels;
  std::vector<std::string> codes;
  std::vector<std::string> names;
  if (!code.empty()) farmer.GetLevelNames(levels, codes, names);
  // Written before the load: the code and level names show even when the farmer does not load.
  SetText(layout, 5, code + "\\" + levels);
  if (code.empty() || farmer.Load(0) <= 0) return;
  SetText(layout, 4 * columns + 13, farmer.NA);
  // Only a farmer the bank pays: an account of blanks alone is none (core/SmVisible.h).
  if (SmHasVisibleChar(farmer.BkHO)) {
    SetText(layout, 4 * columns + 26,
            FormatStr("注：户码(%s)，账号(%s)，户名(%s)", farmer.BkNO.c_str(), farmer.BkHO.c_str(),
                      farmer.BkNA.c_str()));
  }
}

// The item amounts in heading order: the slip's ticket items, then its deductions.
std::vector<double> ItemAmounts(const CTsgbRec& sums, int kind, const CTsjsRec& deductions) {
  std::vector<double> amounts;
  for (const ItemGroup& g : kGroups) {
    for (int n = 0; n < TsGetKindItemCount(kind, g.itemClass, g.category, 1); ++n) {
      const int item = TsGetKindItemIndex(kind, g.itemClass, g.category, 1, n);
      // Ticket items come from the sums' money column for the item. A deduction comes from the
      // row's MY at the item index, or is 0 when the row has no such entry.
      if (g.itemClass == 0) {
        amounts.push_back(sums.MY[static_cast<size_t>(TsTicketMoneyColumn(kind, item))]);
      } else {
        amounts.push_back(item < static_cast<int>(deductions.MY.size())
                              ? deductions.MY[static_cast<size_t>(item)]
                              : 0.0);
      }
    }
  }
  return amounts;
}

}  // namespace

// Makes 3 fixed headings plus H item headings fit 2*columns slots. H=5 gives (5-2)/2+3 = 4
// columns, and all 8 slots are used. H=4 also gives 4 columns, with one slot blank. Three or fewer
// keeps 3 columns.
int TsSlipGridColumns(int kind) {
  const int headings = HeadingCount(kind);
  return headings > 3 ? (headings - 2) / 2 + 3 : 3;
}

// The first columns-3 items follow the fixed values in grid row 1; the rest start at column 0 of
// grid row 3. With c=4, item 0 is cell 4+9+0 = 13 and item 1 is 3*4+6+0 = 18.
int TsSlipItemCell(int kind, int n) {
  const int columns = TsSlipGridColumns(kind);
  return n < columns - 3 ? columns + 9 + n : 3 * columns + 6 + (n - (columns - 3));
}

// The order of these calls fixes every cell index.
void TsSlipBuildLayout(int kind, CSmCardLayout& layout) {
  const int columns = TsSlipGridColumns(kind);
  layout.m_items.clear();
  AddTopRows(layout);
  AddGrid(layout, kind, columns);
  AddPaymentRow(layout);
  AddSignatureRow(layout);
  AddDateRow(layout);
}

void TsSlipFillLayout(const CTsgbRec& sums, int kind, int tickets, const CTsjsRec& deductions,
                      CSmCardLayout& layout, CSmDatabase* db) {
  // Fills the same cells with the cane context the application gives for `db`.
  TsSlipFillLayout(sums, kind, tickets, deductions, layout, TsCaneContextFromApp(db));
}

void TsSlipFillLayout(const CTsgbRec& sums, int kind, int tickets, const CTsjsRec& deductions,
                      CSmCardLayout& layout, const TsCaneContext& context) {
  CSmDatabase* db = context.db;
  const int c = TsSlipGridColumns(kind);
  SetText(layout, 1, FormatStr("%d份", tickets));
  SetText(layout, 3, sums.JN[kind]);
  FillHousehold(sums.KNO[kind], kind, c, layout, db);
  // Grid row 1, columns 0 to 2: weight, price and the kind's main amount (money column -1).
  SetText(layout, c + 6, TsWeightText(sums.GetWeight(kind)));
  SetText(layout, c + 7, Money(sums.PR[kind]));
  SetText(layout, c + 8, Money(sums.MY[static_cast<size_t>(TsTicketMoneyColumn(kind, -1))]));
  const std::vector<double> amounts = ItemAmounts(sums, kind, deductions);
  for (size_t n = 0; n < amounts.size(); ++n)
    SetText(layout, TsSlipItemCell(kind, static_cast<int>(n)), Money(amounts[n]));
  // Ticket total less the deduction row's total.
  const double payable = sums.GetTotal(kind) - deductions.GetTotal();
  SetText(layout, 4 * c + 7, AmountInWords(RoundTo(payable, 2)));
  SetText(layout, 4 * c + 9, std::fabs(payable) < 0.001 ? "0.00" : Money(payable));
  SetText(layout, 4 * c + 11, context.unitName);
  // Each pair is a value-cell offset and an OPR base; the column read is base+kind.
  const std::pair<int, int> operators[] = {{15, 6}, {17, 4}, {19, 2}};
  for (const auto& [cell, column] : operators)
    SetText(layout, 4 * c + cell, OperatorName(sums.OPR[column + kind], db));
  // Characters 0-3, 4-5 and 6-7 of the date go to the year, month and day cells.
  const std::string& date = sums.JT[kind];
  SetText(layout, 4 * c + 20, Cut(date, 0, 4));
  SetText(layout, 4 * c + 22, Cut(date, 4, 2));
  SetText(layout, 4 * c + 24, Cut(date, 6, 2));
}
