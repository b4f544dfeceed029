/*
 * Edits one jsSheet voucher for farmers (party 0) or drivers (party 1): kinds 1 to 4 hold money in
 * one slip item of MY, signed by Sign(), and kinds 5 and 6 hold an area or output estimate in MU.
 * Its 18 options are strings in m_openModes, parsed by ReadOptions and rewritten after either
 * dialog accepts. A new voucher lists the households with proposed amounts, spread across
 * side-by-side column groups; an opened one reads its rows and keeps their stamp. Saving collects
 * the rows with a nonzero amount and, in one transaction, checks that stamp before replacing the
 * stored rows.
 */
#include "weighing/TsYfDoc.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <utility>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "app/SmOperator.h"
#include "app/SmWorkstation.h"
#include "cane/TsCodeTable.h"
#include "cane/TsDocTemplates.h"
#include "cane/TsDriverRec.h"
#include "cane/TsItems.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmDate.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitWnd.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsShownRows.h"
#include "weighing/TsYfOpenDlg.h"
#include "weighing/TsYfView.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsRec.h"

namespace {

constexpr int kAdvanceTemplate = 260;
constexpr int kModule = 16;
// A voucher change is logged under kModule * 100 + this, 16 * 100 + 8 = 1608.
constexpr int kVoucherLog = 8;
const char* const kMakeRight = "52";

// Field codes of a group's columns: 10g + the field.
enum Field { kCode = 1, kName = 2, kBalance = 3, kAmount = 4, kNote = 5 };

// Any party other than 1 reads as a farmer.
std::string PartyWord(int party) {
  return party == 1 ? "运户" : "农户";
}

// At most `decimals` decimals, no group separators; blank for zero.
std::string PlainAmount(double value, int decimals) {
  // Stripping the grouping commas keeps the text readable by StrToDouble when AmountOf reads the
  // cell back.
  return ReplaceAll(FormatNumber(value, 0, 0, decimals), ",", "");
}

// One number per dash-separated field: "A-B" gives {"A", "B"}, and an empty text gives one empty
// number, which Refresh treats as no voucher.
std::vector<std::string> SplitNumbers(const std::string& text) {
  std::vector<std::string> numbers;
  const int count = CountChar(text, '-') + 1;
  for (int i = 0; i < count; ++i) numbers.push_back(GetNthField(text, i, '-'));
  return numbers;
}

// One entry per option index that ReadOptions reads, 0 to 17: farmer party, advance kind 2, the
// current month, the proposed work date, the year's first and last day as interest period, daily
// rate 4, opening-only and whole amounts on.
std::vector<std::string> DefaultOptions() {
  return {"0",
          "2",
          "0",
          "0",
          NowText("%m"),
          "",
          TsProposedWorkDate(),
          TsGetYearStartDate(),
          TsGetYearEndDate(),
          "4",
          "",
          ".000000",
          ".000000",
          "0",
          "1",
          "",
          "",
          "1"};
}

// The length of each farmer code level, counted from the start of the code: [0] 0, [k] the
// length of a code of k levels.
std::vector<size_t> FarmerLevelLengths() {
  // The lengths add up level by level: with level lengths 2, 2, 3 and 3 the result is {0, 2, 4, 7,
  // 10}, five entries in all.
  std::vector<size_t> lengths = {0};
  for (int i = 0; i < 4; ++i)
    lengths.push_back(lengths.back() + TsGetIntParam(TsIntParam::FarmerLevel1Len + i));
  return lengths;
}

// The code cut to one level less than `level`; empty when no level is left.
std::string UpperLevel(const std::string& code, int level) {
  const std::vector<size_t> lengths = FarmerLevelLengths();
  // Only levels 2 to 5 have an upper level; with lengths {0, 2, 4, 7, 10}, code "0102003" at level
  // 3 becomes "0102", and a code shorter than the cut stays whole.
  if (level <= 1 || level >= static_cast<int>(lengths.size()) + 1) return {};
  return code.substr(0, std::min(code.size(), lengths[level - 1]));
}

}  // namespace

// ---------------------------------------------------------------- options and the form

void CTsYfDoc::OnInitDocument() {
  // LayOut keeps each group's household name in the cell at m_shownCount plus the group's index,
  // one cell per group past the shown columns.
  m_extraCount = kGroups;
  m_shown = 0;
  // Stored options of any other count are replaced as a whole, since ReadOptions reads indexes 0
  // to 17 without checking the size.
  if (m_openModes.size() != kOptionCount) m_openModes = DefaultOptions();
  ReadOptions();
}

void CTsYfDoc::ReadOptions() {
  const std::vector<std::string>& o = m_openModes;
  // StrToIntDef gives 0 for text that is no number, so a damaged option falls back to a farmer,
  // kind 0 and flags off.
  m_party = StrToIntDef(o[0], 0);
  m_voucherKind = StrToIntDef(o[1], 0);
  m_unreviewedOnly = StrToIntDef(o[2], 0) != 0;
  m_reviewedOnly = StrToIntDef(o[3], 0) != 0;
  m_month = o[4];
  m_region = o[5];
  m_date = o[6];
  m_interestFrom = o[7];
  m_interestTo = o[8];
  m_dailyRate = StrToDouble(o[9]);
  // Option 10 holds the chosen numbers joined by dashes, as ChooseVoucher writes them.
  m_numbers = SplitNumbers(o[10]);
  m_rate1 = StrToDouble(o[11]);
  m_rate2 = StrToDouble(o[12]);
  m_item = StrToIntDef(o[13], 0);
  m_openingOnly = StrToIntDef(o[14], 0) != 0;
  m_lower = o[15];
  m_upper = o[16];
  m_whole = StrToIntDef(o[17], 0) != 0;
}

// The options go to the template's list at once, so that a document opened next offers them.
void CTsYfDoc::WriteOptions() {
  WriteDocOpenMode(nFlag, 0, m_openModes);
}

// Kinds outside 1 to 6 give no title, and DefineTitle then keeps the template's own.
std::string CTsYfDoc::TitleOf(int kind, int party) {
  const std::string word = PartyWord(party);
  switch (kind) {
    case 1:
      return word + "退预付款单";
    case 2:
      return "预付" + word + "款单";
    case 3:
      return "委托代扣" + word + "款单";
    case 4:
      return word + "预付款计息单";
    case 5:
      return "甘蔗种植面积预估单";
    case 6:
      return "甘蔗种植产量预估单";
    default:
      return {};
  }
}

void CTsYfDoc::DefineTitle(CSmFormDef& def) {
  const std::string title = TitleOf(m_voucherKind, m_party);
  if (!title.empty()) def.sFna = title;
  def.nTopNum = std::max(def.nTopNum, 1);  // one heading row for the column captions
}

void CTsYfDoc::DefineColumns(CSmFormDef& def) {
  // Money kinds 1 to 4 show exactly 2 decimals; an area (kind 5) 0 to 4, an output (kind 6) 0 to
  // the quantity precision.
  const bool money = m_voucherKind >= 1 && m_voucherKind <= 4;
  const char* caption = m_voucherKind == 5 ? "面积(亩)" : m_voucherKind == 6 ? "产量(吨)" : "金额";
  const int less = money ? 2 : 0;
  const int more = money ? 2 : m_voucherKind == 5 ? 4 : TsGetQtyPrecision();
  // An advance voucher, kind 2, gives two groups the +100 in their field codes, the other kinds
  // three; the code column never gets it.
  const int limit = m_voucherKind == 2 ? 2 : 3;
  def.m_cols.clear();
  for (int g = 0; g < kGroups; ++g) {
    const int shown = g < limit ? 100 : 0;
    const auto add = [&](int field, int type, int fact, int l, int m, const std::string& spec) {
      // Columns are appended, five per group in group order, so group 2's amount has field code 10
      // * 2 + 4 = 24, plus 100 when shown.
      def.InsertCol(static_cast<int>(def.m_cols.size()), 10 * g + field + type, fact, l, m, spec);
    };
    add(kCode, 0, 909, 0, 0, "户码/STRING DIGIT/LEFT");
    add(kName, shown, 909, 0, 0, "户名/MDBSTRING/LEFT");
    add(kBalance, shown, 1010, 2, 2, "当前余额/NUMBER/RIGHT");
    add(kAmount, shown, 1010, less, more, FormatStr("%s/NUMBER/RIGHT", caption));
    add(kNote, shown, 1040, 0, 0, "备注/MDBSTRING/LEFT");
  }
  ApplyColumnVisibility(def);
}

int CTsYfDoc::GetColumnVisibility(const CSmFormDef& def, int column) {
  const int code = def.m_cols[column].FieldCode();
  if (code == kName || code == kAmount) return 1;
  // Only balance columns depend on the kind: any group's balance, a code ending in 3, gets 2 on an
  // advance voucher and 0 on the others.
  if (code % 10 == kBalance) return m_voucherKind == 2 ? 2 : 0;
  return 2;
}

void CTsYfDoc::DefineHeadNotes(CSmFormDef& def) {
  struct Note {
    int tail, position;
    const char* name;
    const char* words;
  };
  static const Note notes[] = {
      {0, 0, "区域", ""},          {0, 45, "单据时间", ""},      {0, 70, "款项", ""},
      {0, 92, "单号", ""},         {1, 0, "主体名", "系统生成"}, {1, 60, "复核", "系统生成"},
      {1, 80, "制单", "系统生成"}, {1, 49, "页码", "第 #pp 页"},
  };
  def.m_headNotes.clear();
  for (const Note& note : notes) {
    def.m_headNotes.emplace_back();
    def.m_headNotes.back().Set(note.tail, 0, note.position, 1, 0, note.name, note.words);
  }
}

CTsYfDoc::GroupColumns CTsYfDoc::Group(int g) const {
  GroupColumns group;
  group.index = g;
  // Columns not found are negative; LayOut, CodeOf and FillBalances test code, balance and note
  // before using them.
  group.code = FindShownColumn(10 * g + kCode);
  group.name = FindShownColumn(10 * g + kName);
  group.balance = FindShownColumn(10 * g + kBalance);
  group.amount = FindShownColumn(10 * g + kAmount);
  group.note = FindShownColumn(10 * g + kNote);
  return group;
}

// ---------------------------------------------------------------- state

bool CTsYfDoc::IsReadOnly() {
  // Without right 52 of module 16 everything is read-only; a new voucher is editable, an opened
  // one only while unreviewed (OPR[1] empty) and made by the operator at work.
  if (!HasSmRight(kModule, kMakeRight)) return true;
  if (!m_openMode) return false;
  return !m_header.OPR[1].empty() || m_header.OPR[0] != TsOperatorNo();
}

int CTsYfDoc::ApplyParams(const std::vector<std::string>& params) {
  // Exactly three parameters, party, kind and one number, open that voucher; any other count is
  // refused with 0.
  if (params.size() != 3) return 0;
  m_party = StrToIntDef(params[0], 0);
  m_voucherKind = StrToIntDef(params[1], 0);
  m_numbers = {params[2]};
  m_shown = 0;
  ChooseKindNumber();
  return 1;
}

bool CTsYfDoc::GetSavePrompt(std::string& prompt) {
  prompt.clear();
  // A new voucher is worth keeping only with an amount to store, typed or proposed.
  return IsModifiedEditable() && (m_openMode != 0 || HoldsAmounts());
}

void CTsYfDoc::OnCloseDocument() {
  m_kind.nNumber = 0;
  CSmDoc::OnCloseDocument();
}

// An index outside m_numbers yields the empty number, which Refresh reads as no voucher.
std::string CTsYfDoc::ShownNumber() const {
  return m_shown >= 0 && m_shown < static_cast<int>(m_numbers.size()) ? m_numbers[m_shown]
                                                                      : std::string();
}

// Kinds 2 to 4 are stored negated: 100 typed on an advance voucher is saved as -100 in MY and
// shown as 100 again by Refresh, while kinds 1, 5 and 6 keep their sign.
int CTsYfDoc::Sign() const {
  return m_voucherKind == 1 || m_voucherKind >= 5 ? 1 : -1;
}

int CTsYfDoc::ItemNumber() const {
  // m_item is a position among the kind's flag-1 items of the category; at or past the count it
  // gives -1, which HasItemForAmounts and Refresh read as no item.
  if (m_item >= TsGetKindItemCount(m_party, 1, ItemCategory(), 0)) return -1;
  return TsGetKindItemIndex(m_party, 1, ItemCategory(), 0, m_item);
}

// ---------------------------------------------------------------- choosing the voucher

bool CTsYfDoc::LoadRows(int openMode) {
  m_shown = 0;
  // Nonzero opens a stored voucher, zero makes a new one; the options are written only when the
  // dialog was accepted.
  if (!(openMode ? ChooseVoucher() : ChooseNewVoucher())) return false;
  ChooseKindNumber();
  WriteOptions();
  return true;
}

bool CTsYfDoc::ChooseVoucher() {
  CTsYfOpenDlg dlg(m_party, m_voucherKind, m_unreviewedOnly, m_reviewedOnly, m_month, m_numbers,
                   m_db, CSmFrameWnd::Main());
  if (dlg.DoModal() != SM_IDOK) return false;
  m_party = dlg.Party();
  m_voucherKind = dlg.Kind();
  m_unreviewedOnly = dlg.UnreviewedOnly();
  m_reviewedOnly = dlg.ReviewedOnly();
  m_month = dlg.Month();
  m_numbers = dlg.Numbers();
  m_openModes[0] = FormatStr("%d", m_party);
  m_openModes[1] = FormatStr("%d", m_voucherKind);
  m_openModes[2] = FormatStr("%d", m_unreviewedOnly ? 1 : 0);
  m_openModes[3] = FormatStr("%d", m_reviewedOnly ? 1 : 0);
  m_openModes[4] = m_month;
  m_openModes[10] = JoinTexts(m_numbers, "-");
  // Only a farmer advance voucher reads its header here, from the rows of the first number chosen.
  if (m_party == 0 && m_voucherKind == 2 && !m_numbers.empty()) {
    m_header.TsjsSelect("Where " + TsVoucherWhere(m_party, m_voucherKind, m_numbers.front(), m_db),
                        m_db);
  }
  return true;
}

bool CTsYfDoc::ChooseNewVoucher() {
  if (!HasSmRight(kModule, kMakeRight)) {
    SmMessageBox("您无单据制作权！", SM_MB_ICONERROR);
    return false;
  }
  // The date chosen before stays where the open file's year holds it.
  CTsSheetOpenDlg dlg(TsNearestYearDay(m_date), CSmFrameWnd::Main(), m_db);
  dlg.m_mode = m_voucherKind;
  dlg.m_party = m_party;
  dlg.m_region = m_region;
  dlg.m_interestFrom = m_interestFrom;
  dlg.m_interestTo = m_interestTo;
  dlg.m_dailyRate = m_dailyRate;
  dlg.m_advancePerTon = m_rate1;
  dlg.m_advanceAtMost = m_rate2;
  dlg.m_item = m_item;
  dlg.m_openingOnly = m_openingOnly ? 1 : 0;
  dlg.m_totalFrom = m_lower;
  dlg.m_totalTo = m_upper;
  dlg.m_dropCents = m_whole ? 1 : 0;
  // Fields are copied only after OK, so a cancelled dialog leaves members and options unchanged.
  if (dlg.DoModal() != SM_IDOK) return false;
  m_voucherKind = dlg.m_mode;
  m_party = dlg.m_party;
  m_region = dlg.m_region;
  m_date = dlg.m_date;
  m_interestFrom = dlg.m_interestFrom;
  m_interestTo = dlg.m_interestTo;
  m_dailyRate = dlg.m_dailyRate;
  m_rate1 = dlg.m_advancePerTon;
  m_rate2 = dlg.m_advanceAtMost;
  m_item = dlg.m_item;
  m_openingOnly = dlg.m_openingOnly != 0;
  m_lower = dlg.m_totalFrom;
  m_upper = dlg.m_totalTo;
  m_whole = dlg.m_dropCents != 0;
  std::vector<std::string>& o = m_openModes;
  o[0] = FormatStr("%d", m_party);
  o[1] = FormatStr("%d", m_voucherKind);
  o[5] = m_region;
  o[6] = m_date;
  o[7] = m_interestFrom;
  o[8] = m_interestTo;
  // The rates keep their own precisions (daily rate six decimals, rate 1 the quantity precision,
  // rate 2 cents) and ReadOptions parses them back.
  o[9] = FormatStr("%lf", m_dailyRate);
  o[11] = FormatStr("%.*lf", TsGetQtyPrecision(), m_rate1);
  o[12] = FormatStr("%.2lf", m_rate2);
  o[13] = FormatStr("%d", m_item);
  o[14] = FormatStr("%d", m_openingOnly ? 1 : 0);
  o[15] = m_lower;
  o[16] = m_upper;
  o[17] = FormatStr("%d", m_whole ? 1 : 0);
  // A new voucher shows one empty number: Refresh reads nothing for it, and Save asks NextNumber
  // for one.
  m_numbers = {std::string()};
  return true;
}

// ---------------------------------------------------------------- filling

std::vector<CTsYfDoc::GroupColumns> CTsYfDoc::UsableGroups() const {
  std::vector<GroupColumns> groups;
  for (int g = 0; g < kGroups; ++g) {
    const GroupColumns group = Group(g);
    if (group.Usable()) groups.push_back(group);
  }
  return groups;
}

void CTsYfDoc::LayOut(const std::vector<Household>& households) {
  const std::vector<GroupColumns> groups = UsableGroups();
  if (groups.empty()) return;
  for (size_t i = 0; i < households.size(); ++i) {
    // Households fill the groups left to right and then wrap: with 3 groups, 7 households take 3
    // rows, the last holding one.
    const size_t slot = i % groups.size();
    if (slot == 0) AppendRow();
    std::vector<std::string>& cells = m_rows.back();
    const GroupColumns& group = groups[slot];
    const Household& household = households[i];
    if (group.code >= 0) cells[group.code] = household.code;
    // A group without a code column shows the code in its name column, where CodeOf reads it back;
    // the name then lives only in the extra cell.
    cells[group.name] = group.code >= 0 ? household.name : household.code;
    cells[m_shownCount + group.index] = household.name;
    cells[group.amount] = household.amount;
    if (group.note >= 0) cells[group.note] = household.note;
  }
}

void CTsYfDoc::AppendBlankRow() {
  const CSmWaitWnd busy;
  m_header.Clear();
  m_header.LB = m_party;
  m_header.DB = m_voucherKind;
  m_header.T = m_date;
  m_header.OPR[0] = TsOperatorNo();
  m_rows.clear();
  m_rowFlags.clear();

  std::vector<Household> households;
  if (m_party == 1) {
    std::vector<CTsDriverRec> drivers;
    TsDriverLoadAll(drivers, m_db);
    for (const CTsDriverRec& driver : drivers)
      households.push_back({TrimChars(driver.KNO), driver.NA, {}, {}});
  } else {
    std::vector<std::string> rows[2];
    m_db->QueryStrings(FormatStr("Select rtrim(KNO),NA From NHDir Where KNO Like '%s\a*\b' Order "
                                 "By KNO",
                                 m_db->SqlText(m_region).c_str()),
                       rows, 2);
    // A code that the next one extends is a region: only the last level takes vouchers.
    for (size_t i = 0; i < rows[0].size(); ++i) {
      const std::string code = TrimChars(rows[0][i]);
      // Codes arrive in order, so a region sorts just before the first code it begins: after "01"
      // comes "0101", and "01" is skipped; the last row is always kept.
      if (i + 1 < rows[0].size() && TrimChars(rows[0][i + 1]).starts_with(code)) continue;
      households.push_back({code, TrimChars(rows[1][i]), {}, {}});
    }
  }
  if (m_voucherKind == 4) {
    // An interest voucher proposes each household's interest before the layout.
    for (Household& household : households) household.amount = ProposedInterest(household.code);
  }
  LayOut(households);
  MakeNotes();
  // true lets FillBalances propose advance or output amounts for farmers.
  FillBalances(true);
}

std::string CTsYfDoc::ProposedInterest(const std::string& code) const {
  // Interest on the chosen item over the interest period at the daily rate; zero shows as a blank
  // cell.
  const double interest = CTsjsRec::QueryHistory(
      m_party, ItemNumber(), m_interestFrom, m_interestTo, m_dailyRate, m_openingOnly, code, m_db);
  return PlainAmount(interest, 2);
}

double CTsYfDoc::ProposeAdvance(double rate1, double rate2, double output, double balance,
                                const std::string& lower, const std::string& upper, bool whole) {
  // Worked through: rate1 50, rate2 80, output 100, balance 6000 give a = 5000 and cap = 8000;
  // since 5000 + 6000 exceeds the cap, a drops to 8000 - 6000 = 2000. A lower limit of 3000 then
  // makes it 0, an upper limit of 1500 makes it 1500, and whole cuts the cents.
  double a = RoundTo(rate1 * output, 2);
  const double cap = RoundTo(rate2 * output, 2);
  // The advance is cut so that balance plus advance stays at the cap; a balance already above the
  // cap drives a below zero, and the next line makes it 0.
  if (cap < a + balance) a = cap - balance;
  if (a < 0.0001) a = 0;
  if (!lower.empty() && a < StrToDouble(lower)) a = 0;
  if (!upper.empty() && StrToDouble(upper) < a) a = StrToDouble(upper);
  if (whole) a = std::trunc(a);
  return a;
}

std::string CTsYfDoc::CodeOf(int row, const GroupColumns& group) const {
  const std::vector<std::string>& cells = m_rows[row];
  // Without a code column the code sits in the name column, as LayOut puts it; a column outside
  // the row gives no code.
  const int column = group.code >= 0 ? group.code : group.name;
  return column >= 0 && column < static_cast<int>(cells.size()) ? TrimChars(cells[column])
                                                                : std::string();
}

void CTsYfDoc::FillBalances(bool propose) {
  // Only advance vouchers (kind 2) and output estimates (kind 6) show balances or get proposals.
  if (m_voucherKind != 2 && m_voucherKind != 6) return;
  std::vector<CTsjsRec> sums;
  CTsjsRec reader;
  reader.GetSumsExcept(m_party, m_voucherKind, m_region, m_header.T, m_header.DH, sums, m_db);
  std::map<std::string, const CTsjsRec*> byCode;
  // Sums are found by trimmed household code; a code that repeats keeps its first sum.
  for (const CTsjsRec& sum : sums) byCode.emplace(TrimChars(sum.KNO), &sum);
  // Proposals are made only for farmers and only when asked, which AppendBlankRow does and Refresh
  // does not.
  const bool proposals = propose && m_party == 0;
  for (const GroupColumns& group : UsableGroups()) {
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
      const std::string code = CodeOf(row, group);
      const auto found = code.empty() ? byCode.end() : byCode.find(code);
      if (found == byCode.end()) continue;
      const CTsjsRec& sum = *found->second;
      if (group.balance >= 0) m_rows[row][group.balance] = PlainAmount(sum.MY[0], 2);
      if (!proposals) continue;
      const double amount =
          m_voucherKind == 2
              ? ProposeAdvance(m_rate1, m_rate2, sum.MU[1], sum.MY[0], m_lower, m_upper, m_whole)
              : RoundTo(m_rate1 * sum.MU[0], TsGetQtyPrecision());
      m_rows[row][group.amount] = PlainAmount(amount, 4);
    }
  }
}

// ---------------------------------------------------------------- loading

void CTsYfDoc::Refresh() {
  const CSmWaitWnd busy;
  m_rows.clear();
  m_rowFlags.clear();
  m_header.Clear();
  // The stamp is cleared first, so a voucher that reads no rows leaves it empty, which
  // ShowAsStored takes as deleted.
  m_readStamp.clear();
  // An empty number marks the opening balances, never a voucher.
  if (ShownNumber().empty()) return;
  std::vector<CTsjsRec> rows;
  CTsjsRec reader;
  const std::string voucher = TsVoucherWhere(m_party, m_voucherKind, ShownNumber(), m_db);
  reader.Query("Where " + voucher, "Order By KNO", rows, m_db);
  // TsWriteVoucher compares the stored voucher with this stamp before replacing it, catching a
  // change by another station.
  m_readStamp = TsVoucherStamp(rows);
  RecoverItem(rows);
  const int item = m_voucherKind <= 4 ? ItemNumber() : -1;
  // The names of the voucher's households, read once for all its rows.
  const auto names = TsCodeNames(m_party == 1 ? "DriverDir" : "NHDir",
                                 "Select KNO From jsSheet Where " + voucher, m_db);
  std::vector<Household> households;
  for (const CTsjsRec& row : rows) {
    // Every row becomes the header in turn, so the DH, T and operators of the last row in code
    // order stand.
    m_header = row;
    Household household{TrimChars(row.KNO), {}, {}, row.MRY};
    household.name = TsCodeName(names, household.code);
    if (m_voucherKind == 5) {
      household.amount = PlainAmount(row.MU[0], 4);
    } else if (m_voucherKind == 6) {
      household.amount = PlainAmount(row.MU[1], TsGetQtyPrecision());
    } else if (item >= 0 && item < static_cast<int>(row.MY.size())) {
      // Money rows show the one item's amount through Sign(), undoing the negation applied at
      // saving.
      household.amount = PlainAmount(Sign() * row.MY[item], 2);
    }
    households.push_back(std::move(household));
  }
  LayOut(households);
  if (m_party == 0) RecoverRegion(rows);
  MakeNotes();
  FillBalances(false);
}

void CTsYfDoc::RecoverItem(const std::vector<CTsjsRec>& rows) {
  // Only money kinds have an item: the first row holding any nonzero item amount decides, by its
  // first nonzero item in item order, and all-zero rows leave item 0.
  if (m_voucherKind < 1 || m_voucherKind > 4) return;
  m_item = 0;
  const int count = TsGetKindItemCount(m_party, 1, ItemCategory(), 0);
  for (const CTsjsRec& row : rows) {
    for (int i = 0; i < count; ++i) {
      const int number = TsGetKindItemIndex(m_party, 1, ItemCategory(), 0, i);
      if (number < 0 || number >= static_cast<int>(row.MY.size())) continue;
      if (std::fabs(row.MY[number]) > 1e-6) {
        m_item = i;
        return;
      }
    }
  }
}

void CTsYfDoc::RecoverRegion(const std::vector<CTsjsRec>& rows) {
  m_region.clear();
  if (rows.empty()) return;
  const std::string first = TrimChars(rows.front().KNO);
  m_region = UpperLevel(first, TsGetFarmerCodeLevel(first));
  for (const CTsjsRec& row : rows) {
    const std::string code = TrimChars(row.KNO);
    // The region is cut a level at a time until each code starts with it: from "0102", code
    // "0105001" forces it to "01" when "0102" is at level 2, so the result is the deepest level
    // all codes share, or empty.
    while (!m_region.empty() && !code.starts_with(m_region))
      m_region = UpperLevel(m_region, TsGetFarmerCodeLevel(m_region));
  }
}

void CTsYfDoc::MakeNotes() {
  for (std::string& note : m_notes) note.clear();
  if (m_party == 0 && !m_region.empty()) {
    CNH region(m_db, m_region);
    std::string full;
    std::vector<std::string> codes, names;
    region.GetLevelNames(full, codes, names);
    m_notes[0] = "区域：" + full;
  }
  const std::string& t = m_header.T;
  const auto part = [&t](size_t from, size_t count) {
    // T is read as year, month and day from characters 0 to 3, 4 to 5 and 6 to 7; a shorter T
    // leaves the missing parts blank.
    return from < t.size() ? t.substr(from, count) : std::string();
  };
  m_notes[1] =
      FormatStr("%s年 %s月 %s日", part(0, 4).c_str(), part(4, 2).c_str(), part(6, 2).c_str());
  if (m_voucherKind >= 1 && m_voucherKind <= 4)
    m_notes[2] = "款项：" + TsGetKindItemName(m_party, 1, ItemCategory(), 0, m_item);
  m_notes[3] = m_header.DH;
  const char* captions[] = {"制单：", "复核："};
  for (int k = 0; k < 2; ++k) {
    m_notes[4 + k] = captions[k];
    CSmOperator op;
    // The operator's name is added only when OPR holds a code that loads; otherwise the caption
    // stands alone.
    if (!m_header.OPR[k].empty() && op.LoadByCode(m_header.OPR[k], m_db)) m_notes[4 + k] += op.Na;
  }
}

// ---------------------------------------------------------------- checking and saving

bool CTsYfDoc::FindHousehold(const std::string& code, std::string* name) const {
  if (code.empty()) return false;
  if (m_party == 1) {
    CTsDriverRec driver;
    if (TsDriverLoad(driver, code, m_db) <= 0) return false;
    if (name) *name = driver.NA;
    return true;
  }
  CNH farmer(m_db, code);
  // A farmer code counts only when GetCount(1) finds exactly one; the name may come back empty
  // while the code still counts.
  if (farmer.GetCount(1) != 1) return false;
  if (name) *name = farmer.Load(0) > 0 ? farmer.NA : std::string();
  return true;
}

double CTsYfDoc::AmountOf(int row, const GroupColumns& group) const {
  // Rounded to cents before the sign: "123.456" on an advance voucher gives -123.46.
  return Sign() * RoundTo(StrToDouble(TrimChars(m_rows[row][group.amount])), 2);
}

bool CTsYfDoc::HasItemForAmounts() const {
  const int item = ItemNumber();
  // Estimates (kinds 5 and 6) store in MU and need no item; money needs an item inside the
  // record's kItemCount slots.
  return m_voucherKind >= 5 || (item >= 0 && item < CTsjsRec::kItemCount);
}

bool CTsYfDoc::HoldsAmounts() const {
  if (!HasItemForAmounts()) return false;
  for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
    for (const GroupColumns& group : UsableGroups()) {
      if (!CodeOf(row, group).empty() && std::fabs(AmountOf(row, group)) >= 1e-6) return true;
    }
  }
  return false;
}

int CTsYfDoc::CollectRows(int firstRow, int lastRow, int firstColumn, int lastColumn,
                          std::vector<CTsjsRec>& rows) const {
  rows.clear();
  if (!HasItemForAmounts()) return 0;  // no item to hold the amounts
  const int item = ItemNumber();
  for (int row = std::max(firstRow, 0); row <= lastRow && row < static_cast<int>(m_rows.size());
       ++row) {
    for (const GroupColumns& group : UsableGroups()) {
      // Only groups within the column range count, so a partial range collects only its groups.
      if (!group.Within(firstColumn, lastColumn)) continue;
      const std::string code = CodeOf(row, group);
      if (code.empty() || !IsHousehold(code)) continue;
      // Each row starts from the header (number, date, operators, party and kind) with every
      // amount zeroed, so exactly one slot holds the cell's amount.
      CTsjsRec rec = m_header;
      rec.KNO = code;
      rec.MY.assign(CTsjsRec::kItemCount, 0);
      rec.MU[0] = rec.MU[1] = 0;
      const double x = AmountOf(row, group);
      // A zero amount drops the household, so clearing a cell removes it from a replaced voucher.
      if (std::fabs(x) < 1e-6) continue;
      if (m_voucherKind >= 5) {
        rec.MU[m_voucherKind - 5] = x;
      } else {
        rec.MY[item] = x;
      }
      rec.MRY = group.note >= 0 ? m_rows[row][group.note] : std::string();
      rows.push_back(rec);
    }
  }
  return static_cast<int>(rows.size());
}

std::string CTsYfDoc::NextNumber() {
  return TsNextDocNo(m_party, m_voucherKind, m_db);
}

bool CTsYfDoc::WriteVoucher(std::vector<CTsjsRec>& rows, std::string& number, bool& stale) {
  const bool opened = m_openMode != 0;
  if (!opened) {
    // Taken before the transaction: the insert's check finds a number another station took.
    number = NextNumber();
    if (number.empty()) return false;
  }
  // Shared, because the deferred outcome below must see the stamp TsWriteVoucher stores, even
  // after this call has returned.
  auto stamp = std::make_shared<std::string>(m_readStamp);
  const CSmLaterWords laterWords(*m_db,
                                 "与数据库服务器的连接恢复后查明：" + SavedText(number, rows));
  // When the outcome of a save that could not be told is learned later and it was saved,
  // TakeToldSaved takes the number; number and opened are copied, and typed is the stamp of the
  // rows as sent.
  const CSmLearnOutcome later(
      *m_db, m_outcomes, [this, number, opened, stamp, typed = TsVoucherStamp(rows)](bool saved) {
        if (saved) TakeToldSaved(number, opened, *stamp, typed);
      });
  // Logged as 1608 with a text naming new or changed, the title and the number.
  const bool written = SmLoggedChange(
      m_db, kModule * 100 + kVoucherLog,
      [&] {
        return TsWriteVoucher(m_party, m_voucherKind, opened, number, rows, m_db, stamp.get(),
                              &stale);
      },
      [&] {
        return FormatStr(opened ? "修改%s：%s" : "新增%s：%s", m_formDef.sFna.c_str(),
                         number.c_str());
      });
  // The read stamp advances only on success, so a failed save is still compared against what was
  // read.
  if (written) m_readStamp = *stamp;
  return written;
}

void CTsYfDoc::TakeSaved(const std::string& number, bool opened) {
  m_header.DH = number;
  // The saved number replaces the shown one, or becomes the only one when the index was out of
  // range.
  if (m_shown >= 0 && m_shown < static_cast<int>(m_numbers.size())) {
    m_numbers[m_shown] = number;
  } else {
    m_numbers = {number};
    m_shown = 0;
  }
  m_notes[3] = number;
  // A new voucher's number becomes option 10, so the next opening offers it.
  if (!opened) {
    m_openModes[10] = number;
    WriteOptions();
  }
  // From now on the document is an opened voucher: the next save replaces, and IsReadOnly applies
  // the review and maker rules.
  m_openMode = 1;
  UpdateAllViews(nullptr, 0);
}

void CTsYfDoc::TakeToldSaved(const std::string& number, bool opened, const std::string& stamp,
                             const std::string& typed) {
  // On another voucher by now: it is seen stored once opened.
  if (opened ? m_openMode == 0 || ShownNumber() != number : m_openMode != 0) return;
  std::vector<CTsjsRec> rows;
  CollectRows(0, static_cast<int>(m_rows.size()) - 1, 0, m_shownCount - 1, rows);
  // Edit marks are cleared only when the rows now held match those sent, so edits made after the
  // save stay marked.
  const bool asSaved = TsVoucherStamp(rows) == typed;
  m_readStamp = stamp;
  TakeSaved(number, opened);
  if (asSaved) ClearEditMarks();
}

namespace {

// Inside a change: whether voucher `number` is stored as `stamp` and still unreviewed.
bool StoredUnreviewedAs(int party, int kind, const std::string& number, const std::string& stamp,
                        CSmDatabase* db) {
  // Stored as read, and no row carries a reviewer (OPR1 nonempty).
  return TsVoucherStoredAs(party, kind, number, stamp, db) &&
         db->QueryInt("Select Count(*) From jsSheet Where " +
                      TsVoucherWhere(party, kind, number, db) + " And OPR1<>''") == 0;
}

}  // namespace

bool TsWriteVoucher(int party, int kind, bool replace, const std::string& number,
                    std::vector<CTsjsRec>& rows, CSmDatabase* db, std::string* stamp, bool* stale) {
  for (CTsjsRec& row : rows) row.DH = number;
  if (stale) *stale = false;
  bool otherParty = false;
  const bool written = SmRunInTransaction(db, [&] {
    // Both parties count one sequence per kind: the stations saving one number take turns.
    for (int side : {0, 1}) {
      // Both parties' sequences are locked for the kind, always side 0 first: kind 2 locks
      // kTsVoucherNumbers + 2, then + 12.
      if (!TsLockDocNo(kTsVoucherNumbers + 10 * side + kind, number, db)) return false;
    }
    // The voucher replaced is the one read, still unreviewed: not one saved or made under its
    // number meanwhile.
    if (replace && stamp &&
        !TsStillAsShown(StoredUnreviewedAs(party, kind, number, *stamp, db), db, stale))
      return false;
    // Replacing deletes the stored rows before inserting the new set, all inside the transaction.
    if (replace && !CTsjsRec::DeleteDocument(party, kind, number, db)) return false;
    if (!CTsjsRec::InsertDocument(rows, db)) return false;
    // A row of the other party under the same kind and number fails the transaction and, after it,
    // brings up the duplicate-number message.
    otherParty = db->QueryInt(FormatStr("Select Count(*) From jsSheet Where LB<>'%d' And "
                                        "DB='%d' And ",
                                        party, kind) +
                              db->SameTextWhere("DH", number)) != 0;
    // The stamp is read back from storage, so it matches what a later read would give.
    if (!otherParty && stamp) *stamp = TsVoucherStoredStamp(party, kind, number, db);
    return !otherParty && !db->Spoiled();
  });
  if (otherParty) SmMessageBox("单号重号！", SM_MB_ICONERROR);
  return written;
}

void CTsYfDoc::ShowAsStored() {
  Refresh();
  SetModifiedFlag(false);
  UpdateAllViews(nullptr, 0);
  // An empty stamp after the reread means the voucher has no rows left.
  SmMessageBox(m_readStamp.empty() ? "该单据已不存在（可能已被另一工作站删除），没有存盘。"
                                   : "该单据已被另一工作站修改，没有存盘；现在显示的是存储的单据。",
               SM_MB_ICONWARNING);
}

bool CTsYfDoc::Save(int /*saveAs*/) {
  // A read-only document is refused with a message but reported as done.
  if (UpdateReadOnly()) {
    SmMessageBox("该文档是只读的，不能存盘！", SM_MB_ICONERROR);
    return true;
  }
  // What became of an earlier save that could not be told is told first: the document shows it,
  // and this save goes no further (the box told is its word); it is done when the voucher saved
  // then is all the document holds.
  if (m_db->SettleUntold(&m_outcomes)) return !IsModifiedEditable();
  std::vector<CTsjsRec> rows;
  CollectRows(0, static_cast<int>(m_rows.size()) - 1, 0, m_shownCount - 1, rows);
  std::string number = m_header.DH;
  const bool opened = m_openMode != 0;
  // A new voucher without a row would be a number with nothing under it (an opened one emptied
  // is stored so: its rows are deleted).
  if (!opened && rows.empty()) {
    SmMessageBox("单据中没有可保存的户（户码有效、金额不为零），没有存盘！", SM_MB_ICONERROR);
    return false;
  }
  DefineTitle(m_formDef);  // the log row names the voucher by its title
  bool stale = false;
  // stale is set only when the stored voucher differed from the one read; then the stored one is
  // shown in place of the edits.
  if (!WriteVoucher(rows, number, stale)) {
    if (stale) ShowAsStored();
    return false;
  }
  TakeSaved(number, opened);
  SmMessageBox(SavedText(number, rows), SM_MB_OK | SM_MB_ICONINFORMATION);
  return true;
}

std::string CTsYfDoc::SavedText(const std::string& number,
                                const std::vector<CTsjsRec>& rows) const {
  double total = 0;
  for (const CTsjsRec& row : rows) {
    // CollectRows fills one slot per row, so summing every MY item adds just that amount.
    total += m_voucherKind >= 5 ? row.MU[m_voucherKind - 5]
                                : std::accumulate(row.MY.begin(), row.MY.end(), 0.0);
  }
  // The absolute total reads positive for the negated kinds: rows of -100 and -50 give 150.00.
  total = std::fabs(total);
  const std::string sum = m_voucherKind == 5 ? FormatStr("合计面积%.2lf亩", total)
                          : m_voucherKind == 6
                              ? FormatStr("合计产量%.*lf吨", TsGetQtyPrecision(), total)
                              : FormatStr("合计%.2lf元", total);
  return FormatStr("%s %s号已保存：%d户，%s。", m_formDef.sFna.c_str(), number.c_str(),
                   static_cast<int>(rows.size()), sum.c_str());
}

// ---------------------------------------------------------------- installation

void TsInstallAdvanceDoc() {
  // Template 260 gets a factory for the document and one for its view; the middle entry is empty.
  TsSetDocClasses(kAdvanceTemplate, {[] { return std::make_unique<CTsYfDoc>(); }, nullptr,
                                     [](CSmDocument*, CSmChildFrame*) { return new CTsYfView; }});
}
