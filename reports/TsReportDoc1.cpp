/*
 * Builds the purchase statistics report (cane, or freight under template 258) and registers the
 * document and view classes of every report template. TsLoadReportNames loads the named rows and
 * picks the grouping key. TicketStatement and TsTicketConditions sum the tickets per key, and
 * FillPurchase rolls each result into the rows, adds the estimate sums for cane rows by farmer
 * code, then lets ComputeRates derive the per-row figures. A row's values are the ticket count 0,
 * the percent over estimate 1, the two estimate sums 2 and 3, quantity 4, average price 5, amount
 * 6, the category-0 ticket items from 7 and, with any item, their payable last. The query's extra
 * choices travel through open modes 11 to 13.
 */
#include "reports/TsReportDoc1.h"

#include "app/SmApp.h"
#include "cane/TsDocTemplates.h"
#include "cane/TsItems.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmMessage.h"
#include "reports/TsBookDoc.h"
#include "reports/TsReportDoc2.h"
#include "reports/TsReportDoc3.h"
#include "reports/TsReportDoc4.h"
#include "reports/TsReportDoc5.h"
#include "reports/TsReportDoc6.h"
#include "reports/TsReportDoc7.h"
#include "reports/TsReportDoc8.h"
#include "reports/TsReportQueryDlg.h"
#include "res/SmResource.h"
#include "ui/SmWaitWnd.h"

namespace {

// Template of the freight report; under it CTsReportDoc1 works in settlement kind 1, under any
// other in kind 0.
constexpr int kFreightTemplate = 258;

// Number of category-0 ticket items of settlement kind `kind`, the set whose amounts ComputeRates
// signs into the payable.
int ItemCount(int kind) {
  return TsGetKindItemCount(kind, 0, 0, 0);
}

// gbSheet money column of the i-th category-0 ticket item.
int ItemColumn(int kind, int i) {
  return TsTicketMoneyColumn(kind, TsGetKindItemIndex(kind, 0, 0, 0, i));
}

// Result order: the ticket count as the query's one integer, quantity and amount as its first two
// numbers, one number per item from the third, and the grouping key as its one string;
// FillPurchase reads them back in that order.
std::string TicketStatement(const TsPurchaseQuery& q, const std::string& key,
                            const std::string& net, CSmDatabase* db) {
  const int k = q.nSettleKind;
  std::string sql = FormatStr("Select Count(DH),sum(MU0-MU1%s),sum(MY%d)", net.c_str(),
                              TsTicketMoneyColumn(k, -1));
  for (int i = 0; i < ItemCount(k); ++i) sql += FormatStr(",sum(MY%d)", ItemColumn(k, i));
  sql += FormatStr(",%s From gbSheet Where T>='%s' And T<='%s'", key.c_str(),
                   db->SqlText(q.sDateFrom).c_str(), db->SqlText(q.sDateTo).c_str());
  return sql + TsTicketConditions(q, key, net, db);
}

// Sums MU0 and MU1 of the kind-0 rows of jsSheet per key, which become values 2 and 3; the caller
// hands in the key with KNO0 renamed to KNO, the code column of jsSheet.
std::string EstimateStatement(const TsPurchaseQuery& q, const std::string& key, CSmDatabase* db) {
  std::string sql = FormatStr(
      "Select sum(MU0),sum(MU1),%s From jsSheet Where T>='%s' And "
      "T<='%s' And LB='0'",
      key.c_str(), db->SqlText(q.sDateFrom).c_str(), db->SqlText(q.sDateTo).c_str());
  if (!q.sOprCode[0].empty()) sql += " And OPR0='" + db->SqlText(q.sOprCode[0]) + "'";
  sql += TsPrefixCondition("KNO", q.sFilter[0], db);
  return sql + FormatStr(" Group By %s Order By %s", key.c_str(), key.c_str());
}

}  // namespace

// Row kinds 0 and 3 have levelled codes and group by the code prefix of the chosen level; with a
// quantity bound the key stays the full trimmed code, so the Having bounds test each code's own
// sum before the roll-up gathers it into its level's row.
std::string TsLoadReportNames(const TsPurchaseQuery& q, CTsReportRow& work,
                              std::vector<CTsReportRow>& rows, CSmDatabase* db) {
  const int kind = q.nRowKind;
  const bool levelled = kind == 0 || kind == 3;
  const std::array<int, 5> lengths = TsGetLevelLengths(kind == 3);
  // Levels outside 0..4 are pinned to the nearer end, so lengths[level] stays inside the array.
  const int level = std::clamp(q.nLevel, 0, 4);
  const bool range = !q.sQtyRange[0].empty() || !q.sQtyRange[1].empty();
  work.LoadNames(kind, lengths, level, q.sFilter[kind], rows, db);
  return levelled && !range ? FormatStr("Left(KNO%d,%d)", kind, lengths[level])
                            : FormatStr("rtrim(KNO%d)", kind);
}

std::string TsTicketConditions(const TsPurchaseQuery& q, const std::string& key,
                               const std::string& net, CSmDatabase* db) {
  std::string sql;
  if (!q.sOprCode[0].empty()) sql += " And OPR0='" + db->SqlText(q.sOprCode[0]) + "'";
  // Untared only keeps tickets with empty OPR1; otherwise a chosen OPR1 operator, or any ticket
  // whose OPR1 is set.
  if (q.bUntaredOnly) {
    sql += " And OPR1=''";
  } else if (!q.sOprCode[1].empty()) {
    sql += " And OPR1='" + db->SqlText(q.sOprCode[1]) + "'";
  } else {
    sql += " And OPR1<>''";
  }
  for (int f = 0; f < 4; ++f) sql += TsPrefixCondition(FormatStr("KNO%d", f), q.sFilter[f], db);
  sql += " Group By " + key;
  // Whichever bound is written first opens the Having clause and a second joins it with And, so an
  // upper bound alone gives " Having sum(...)<=" followed by the bound.
  const char* joins[2] = {" Having", " And"};
  int bounds = 0;
  for (int b = 0; b < 2; ++b) {
    if (q.sQtyRange[b].empty()) continue;
    sql += FormatStr("%s sum(MU0-MU1%s)%c=%s", joins[bounds++], net.c_str(), b == 0 ? '>' : '<',
                     PlainBound(q.sQtyRange[b]).c_str());
  }
  return sql + " Order By " + key;
}

int TsPurchaseValueCount(int kind) {
  const int items = ItemCount(kind);
  // Seven fixed values, one per item and a payable slot only when there is an item: 3 items give
  // 11 values, none gives 7.
  return 7 + items + (items >= 1 ? 1 : 0);
}

int FillPurchase(const TsPurchaseQuery& q, CTsReportRow& work, std::vector<CTsReportRow>& rows,
                 CSmDatabase* db) {
  const int k = q.nSettleKind;
  const int kind = q.nRowKind;
  const bool levelled = kind == 0 || kind == 3;
  const std::string key = TsLoadReportNames(q, work, rows, db);
  // Cane quantities always subtract MU2 as well; freight does so only when
  // TsGetFreightNetOfImpurity says so.
  const std::string net = k == 0 || TsGetFreightNetOfImpurity() ? "-MU2" : "";
  const int items = ItemCount(k);

  // Non-levelled row kinds have flat codes, so each result is matched to a whole code rather than
  // to every row it begins.
  CTsRollUp rollUp(rows, CTsRollUp::Purchase, !levelled);
  CSmQuery tickets(1, items + 2, 1, db);
  // A failed query returns 0, leaving rows with only the names LoadNames put there.
  if (!tickets.Open(TicketStatement(q, key, net, db))) return 0;
  for (; !tickets.IsEOF(); tickets.MoveNext()) {
    work.Clear();
    work.Values[0] = static_cast<double>(tickets.GetInt(0));
    work.Values[4] = tickets.GetDouble(0);
    work.Values[6] = tickets.GetDouble(1);
    for (int i = 0; i < items; ++i) work.Values[7 + i] = tickets.GetDouble(2 + i);
    work.sCode = tickets.GetString(0);
    rollUp.Add(work);
  }

  if (k == 0 && kind == 0) {
    CSmQuery estimates(0, 2, 1, db);
    if (!estimates.Open(EstimateStatement(q, ReplaceAll(key, "KNO0", "KNO"), db))) return 0;
    // Cleared once before the loop: each estimate row writes only values 2 and 3, so the other
    // values stay zero as it is added.
    work.Clear();
    for (; !estimates.IsEOF(); estimates.MoveNext()) {
      work.Values[2] = estimates.GetDouble(0);
      work.Values[3] = estimates.GetDouble(1);
      work.sCode = estimates.GetString(0);
      rollUp.Add(work);
    }
  }
  // Derived after the roll-up, so each parent row gets rates from its own sums rather than a sum
  // of rates.
  for (CTsReportRow& row : rows) ComputeRates(row, k);
  return static_cast<int>(rows.size());
}

void ComputeRates(CTsReportRow& row, int kind) {
  std::vector<double>& v = row.Values;
  if (v.size() < 7) return;
  v[1] = 0;
  v[5] = 0;
  // Value 1 is the percent by which quantity v[4] exceeds the estimate v[3] (1200 against 1000
  // gives 20); value 5 is amount over quantity. A zero divisor leaves 0.
  if (v[3] != 0) v[1] = RoundTo(v[4] * 100 / v[3] - 100, 2);
  if (v[4] != 0) v[5] = RoundTo(v[6] / v[4], 2);
  const int items = ItemCount(kind);
  // Without items, or in a row too short for the payable slot, only the two rates are set.
  if (items < 1 || v.size() < static_cast<size_t>(8 + items)) return;
  // Starts from the amount and adds each item with its ticket sign: amount 1000 and one item of 50
  // with sign -1 give 950.
  double payable = v[6];
  for (int i = 0; i < items; ++i) {
    payable += TsGetTicketItemSign(kind, TsGetKindItemIndex(kind, 0, 0, 0, i)) * v[7 + i];
  }
  v[7 + items] = RoundTo(payable, 2);
}

// ---------------------------------------------------------------- CTsReportDoc1

CTsReportDoc1::CTsReportDoc1() : CTsReportDoc(std::make_unique<TsPurchaseQuery>()) {}

void CTsReportDoc1::OnInitDocument() {
  // The kind is set before the base initialisation runs; open modes 11 to 13 are read after it,
  // the same slots TakeChoices writes.
  nSettleKind = nFlag == kFreightTemplate ? 1 : 0;
  CTsReportDoc::OnInitDocument();
  query.bUntaredOnly = StrToIntDef(m_openModes[11], 0);
  query.sQtyRange[0] = m_openModes[12];
  query.sQtyRange[1] = m_openModes[13];
}

void CTsReportDoc1::DefineTitle(CSmFormDef& def) {
  def.sFna = nSettleKind == 1 ? "运费统计表" : "甘蔗收购统计表";
  def.nOpen = 0;
  def.nTopNum = 3;
}

void CTsReportDoc1::DefineColumns(CSmFormDef& def) {
  DefineBaseColumns(def);
  if (nSettleKind == 0) {
    def.InsertCol(3, 111, 707, 0, 0, "超计\\划率\\(％)/NUMBER/RIGHT/00/0");
    def.InsertCol(4, 112, 707, 0, 4, "估产\\面积/NUMBER/RIGHT");
    def.InsertCol(5, 113, 707, 0, TsGetQtyPrecision(), "预估\\产量/NUMBER/RIGHT");
  }
  ApplyColumnVisibility(def);
}

bool CTsReportDoc1::LoadRows(int /*openMode*/) {
  CTsReportQueryDlg1 dlg(m_db, m_kind.sName, query, bSkipEmpty, CSmFrameWnd::Main());
  // Cancel returns false with the previous query kept; OK copies the dialog's choices through
  // TakeChoices.
  if (dlg.DoModal() != SM_IDOK) return false;
  TakeChoices(dlg);
  return true;
}

void CTsReportDoc1::TakeChoices(const CTsReportQueryDlg1& dlg) {
  query = dlg.m_query;
  bSkipEmpty = dlg.m_skipEmpty;
  // The flag is stored as "0" or "1", which OnInitDocument reads back with StrToIntDef.
  m_openModes[11] = std::to_string(query.bUntaredOnly);
  m_openModes[12] = query.sQtyRange[0];
  m_openModes[13] = query.sQtyRange[1];
}

void CTsReportDoc1::Refresh() {
  CSmWaitWnd busy;
  const int count = TsPurchaseValueCount(nSettleKind);
  std::vector<int> valueCodes(static_cast<size_t>(count));
  // Value codes equal the value positions, so value i lands in value code i.
  for (int i = 0; i < count; ++i) valueCodes[static_cast<size_t>(i)] = i;
  CTsReportRow work(count);
  std::vector<CTsReportRow> rows;
  FillPurchase(query, work, rows, m_db);
  FillFromRows({}, valueCodes, rows);
}

// ---------------------------------------------------------------- installation

namespace {

template <class Doc, class View = CTsReportView>
void InstallReport(int templateNumber) {
  // Registers, for one template, a factory of Doc and a maker of a View for each frame; the middle
  // slot is left null.
  TsSetDocClasses(templateNumber, {[] { return std::make_unique<Doc>(); }, nullptr,
                                   [](CSmDocument*, CSmChildFrame*) { return new View; }});
}

}  // namespace

void TsInstallReports() {
  for (int templateNumber : {257, kFreightTemplate}) InstallReport<CTsReportDoc1>(templateNumber);
  for (int templateNumber : {259, 263}) InstallReport<CTsReportDoc2>(templateNumber);
  for (int templateNumber : {264, 265}) InstallReport<CTsReportDoc3>(templateNumber);
  for (int templateNumber : {266, 267}) InstallReport<CTsReportDoc4>(templateNumber);
  InstallReport<CTsReportDoc5>(268);
  for (int templateNumber : {269, 270}) InstallReport<CTsReportDoc6>(templateNumber);
  InstallReport<CTsReportDoc7, CTsReportView7>(271);
  InstallReport<CTsReportDoc8>(272);
  // Template 272 also gets TsBankBatchOfFile as the record teller of its text files.
  SmSetTextFileRecordTeller(272, TsBankBatchOfFile);
  for (int templateNumber : {261, 262}) InstallReport<CTsBookDoc, CTsBookView>(templateNumber);
}
