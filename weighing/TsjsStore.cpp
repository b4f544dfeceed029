// The money rows of the households (jsSheet): reading, writing vouchers and settlement
// deduction rows under a guarded number, deleting, reviewing and the bank batch marks.
#include <algorithm>
#include <functional>
#include <map>

#include "cane/TsItems.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "forms/SmDatePeriod.h"
#include "platform/SmMessage.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsRec.h"

namespace {

// Rows of the voucher (or deduction row) of `rec`'s party, type and number.
long CountNumber(const CTsjsRec& rec, CSmDatabase* db) {
  // Called inside the writing transaction after the inserts; a count other than what this call
  // wrote means rows from another station already stood under the number.
  return db->QueryInt("Select Count(*) From jsSheet Where " +
                      TsVoucherWhere(rec.LB, rec.DB, rec.DH, db));
}

// The lock is taken in the sequence of the record's party and kind, kTsVoucherNumbers + 10 × LB +
// DB, so a party-1 voucher of kind 2 locks kTsVoucherNumbers + 12.
bool LockNumber(const CTsjsRec& rec, CSmDatabase* db) {
  return TsLockDocNo(kTsVoucherNumbers + 10 * rec.LB + rec.DB, rec.DH, db);
}

// Runs `work` in a transaction; when it finds the number taken the box comes after the
// rollback, so it holds no lock on the file.
bool WriteUnderNumber(CSmDatabase* db, const std::function<bool(bool& taken)>& work) {
  // `work` sets `taken` only when it finds the number in use; a failed lock or write also returns
  // false, but with no box here.
  bool taken = false;
  if (SmRunInTransaction(db, [&] { return work(taken); })) return true;
  if (taken) SmMessageBox("单号重号！", SM_MB_ICONERROR);
  return false;
}

}  // namespace

double CTsjsRec::GetTotal() const {
  double total = 0;
  for (double my : MY) total += my;
  return total;
}

// The kind and category's slip items come from the item tables; an index outside MY (15 with 15
// items) is skipped rather than read.
double CTsjsRec::SumKind(int kind, int category) const {
  double sum = 0;
  for (int n = 0; n < TsGetKindItemCount(kind, 1, category, 0); ++n) {
    const int item = TsGetKindItemIndex(kind, 1, category, 0, n);
    if (item >= 0 && item < static_cast<int>(MY.size())) sum += MY[item];
  }
  return sum;
}

// The query matches what ColumnList reads: 1 integer, kItemCount + 2 = 17 numbers (the 15 items,
// MU0 and MU1) and 9 texts; `where` must carry its own "Where".
bool CTsjsRec::TsjsSelect(const std::string& where, CSmDatabase* db) {
  CSmQuery query(1, kItemCount + 2, 9, db);
  BindColumns(query);
  if (!query.Open("Select " + ColumnList() + " From jsSheet " + where) || query.IsEOF())
    return false;
  ReadRow(query);
  return true;
}

// Each row is read into this record before it is copied, so afterwards the record holds the last
// row read; a failed open returns 0 with the list already empty.
int CTsjsRec::Query(const std::string& where, const std::string& order, std::vector<CTsjsRec>& list,
                    CSmDatabase* db) {
  list.clear();
  CSmQuery query(1, kItemCount + 2, 9, db);
  BindColumns(query);
  std::string sql = "Select " + ColumnList() + " From jsSheet " + where;
  if (!order.empty()) sql += " " + order;
  if (!query.Open(sql)) return 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    ReadRow(query);
    list.push_back(*this);
  }
  return static_cast<int>(list.size());
}

// Insert returns 0 for an all-zero row, which fails the transaction like a failed write; after the
// insert exactly one row may carry the number, and any other count marks it taken and rolls back.
bool CTsjsRec::InsertChecked(CSmDatabase* db) {
  return WriteUnderNumber(db, [&](bool& taken) {
    if (!LockNumber(*this, db) || Insert(1, db) != 1) return false;
    taken = CountNumber(*this, db) != 1;
    return !taken;
  });
}

// All rows share the first row's LB, DB and DH, so one lock covers them. Skipped rows add 0: three
// rows with one all-zero write 2, and a stored count of 3 means another row holds the number. With
// every row zero, nothing is stored and the call succeeds.
bool CTsjsRec::InsertDocument(std::vector<CTsjsRec>& rows, CSmDatabase* db) {
  if (rows.empty()) return true;
  return WriteUnderNumber(db, [&](bool& taken) {
    if (!LockNumber(rows.front(), db)) return false;
    long written = 0;
    for (CTsjsRec& row : rows) {
      const int result = row.Insert(1, db);
      if (result < 0) return false;
      written += result;
    }
    taken = CountNumber(rows.front(), db) != written;
    return !taken;
  });
}

// A slip's deduction rows (kind 0) are deleted whatever their payment mark, and finding none still
// succeeds; a voucher is deleted only while OPR1 is empty, and zero rows changed is reported as
// reviewed or deleted.
bool CTsjsRec::DeleteDocument(int party, int kind, const std::string& number, CSmDatabase* db) {
  const std::string rows = "From jsSheet Where " + TsVoucherWhere(party, kind, number, db) +
                           (kind == 0 ? "" : " And OPR1=''");
  const bool ok = db->ExecuteSQL("Delete " + rows);
  if (ok && (kind == 0 || db->RowsChanged() > 0)) return true;
  SmMessageBox("该单已被复核，或已被删除！", SM_MB_ICONERROR);
  return false;
}

bool CTsjsRec::Review(int party, int kind, const std::string& number, CSmDatabase* db) {
  return Review(party, kind, number, TsOperatorNo(), db);
}

// FK=0 leaves rows in a bank batch alone; vouchers are marked only while unreviewed, but deduction
// rows are marked again with this operator even when already paid. The result is the statement's,
// true even when no row matched.
bool CTsjsRec::Review(int party, int kind, const std::string& number, const std::string& operatorNo,
                      CSmDatabase* db) {
  return db->ExecuteSQL("Update jsSheet Set OPR1='" + db->SqlText(operatorNo) +
                        "' Where FK=0 And " + TsVoucherWhere(party, kind, number, db) +
                        (kind == 0 ? "" : " And OPR1=''"));
}

bool CTsjsRec::CancelReview(int party, int kind, const std::string& number, CSmDatabase* db) {
  return CancelReview(party, kind, number, TsOperatorNo(), db);
}

// Deduction rows lose their mark whoever set it; a voucher's review is cleared only when OPR1
// holds this operator.
bool CTsjsRec::CancelReview(int party, int kind, const std::string& number,
                            const std::string& operatorNo, CSmDatabase* db) {
  const std::string reviewer =
      kind == 0 ? std::string() : " And OPR1='" + db->SqlText(operatorNo) + "'";
  return db->ExecuteSQL("Update jsSheet Set OPR1='' Where FK=0 And " +
                        TsVoucherWhere(party, kind, number, db) + reviewer);
}

bool CTsjsRec::MarkBankBatch(int batch, CSmDatabase* db) {
  return MarkBankBatch(batch, TsOperatorNo(), db);
}

// The batch's tickets are read from gbSheet, so this must run after they were put into batch
// `batch`; their JN0 is matched against the slip number DH.
bool CTsjsRec::MarkBankBatch(int batch, const std::string& operatorNo, CSmDatabase* db) {
  // Rows of earlier batches and rows paid by hand keep their marks; a row joins the batch with
  // its slip's tickets only, whatever its own date or household says.
  return db->ExecuteSQL(
      FormatStr("Update jsSheet Set FK=%d,OPR1='%s' Where LB='0' And DB='0' And FK=0 And "
                "OPR1='' And DH In (Select JN0 From gbSheet Where FK=%d And JN0<>'')",
                batch, db->SqlText(operatorNo).c_str(), batch));
}

// OPR1 is cleared along with FK, so a row leaving the batch becomes unpaid rather than staying
// marked as paid.
bool CTsjsRec::UnmarkBankBatch(int batch, CSmDatabase* db) {
  return db->ExecuteSQL(
      FormatStr("Update jsSheet Set FK=0,OPR1='' Where LB='0' And DB='0' And FK=%d And DH Not In "
                "(Select JN0 From gbSheet Where FK=%d And JN0<>'')",
                batch, batch));
}

// Reads 1 integer and 15 numbers. Count(*) tells whether the household has any row at all; with a
// count of 0 the record keeps its earlier MY.
bool CTsjsRec::GetHouseholdSums(int party, const std::string& code, CSmDatabase* db) {
  CSmQuery query(1, kItemCount, 0, db);
  if (!query.Open(FormatStr("Select Count(*),%s From jsSheet Where LB='%d' And KNO='%s'",
                            TsjsSumColumnList().c_str(), party, db->SqlText(code).c_str())))
    return false;
  if (query.IsEOF() || query.GetInt(0) <= 0) return true;
  MY.assign(kItemCount, 0);
  for (int i = 0; i < kItemCount; ++i) MY[i] = query.GetDouble(i);
  return true;
}

// DH<>'' keeps opening rows out. Months are compared as two-digit texts, and setting both
// unreviewedOnly and reviewedOnly matches no row.
std::string CTsjsRec::DocumentListWhere(const std::string& month, int party, int kind,
                                        bool unreviewedOnly, bool reviewedOnly, CSmDatabase* db) {
  std::string where = FormatStr("Where LB='%d' And DB='%d' And DH<>''", party, kind);
  if (!month.empty()) {
    // A month before the start month lies in the calendar year after the start.
    const std::string start = TsGetYearStartDate().substr(0, 6);
    // With a start month of 10 in year Y, month "03" is below "10" and falls in Y+1, while month
    // "11" stays in Y.
    const int year = StrToIntDef(start.substr(0, 4), 0) + (month < start.substr(4) ? 1 : 0);
    where += FormatStr(" And Left(T,6)='%04d%s'", year, db->SqlText(month, 2).c_str());
  }
  if (unreviewedOnly) where += " And OPR1=''";
  if (reviewedOnly) where += " And OPR1<>''";
  return where;
}

// Distinct runs over all four columns, so a voucher whose rows differ in date or maker is listed
// once per variant. Only those four fields are set; the rest of the record is copied as it stood.
int CTsjsRec::QueryDocumentList(const std::string& month, int party, int kind, bool unreviewedOnly,
                                bool reviewedOnly, std::vector<CTsjsRec>& list, CSmDatabase* db) {
  list.clear();
  const std::string where = DocumentListWhere(month, party, kind, unreviewedOnly, reviewedOnly, db);
  CSmQuery query(0, 0, 4, db);
  if (!query.Open("Select distinct DH,T,OPR0,OPR1 From jsSheet " + where + " Order By DH"))
    return 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    DH = TrimChars(query.GetString(0));
    T = TrimChars(query.GetString(1));
    OPR[0] = TrimChars(query.GetString(2));
    OPR[1] = TrimChars(query.GetString(3));
    list.push_back(*this);
  }
  return static_cast<int>(list.size());
}

// The advance expression adds the party's category-2 items; items 3 and 5, for example, give
// "sum(my3)+sum(my5)".
int CTsjsRec::GetSumsExcept(int party, int kind, const std::string& prefix, const std::string& date,
                            const std::string& number, std::vector<CTsjsRec>& list,
                            CSmDatabase* db) {
  list.clear();
  std::string advances;
  for (int n = 0; n < TsGetKindItemCount(party, 1, 2, 0); ++n)
    advances += FormatStr("%ssum(my%d)", n ? "+" : "", TsGetKindItemIndex(party, 1, 2, 0, n));
  // A kind without advance items owes no advance.
  if (advances.empty()) advances = "0";
  std::string sql =
      FormatStr("Select sum(MU0),sum(MU1),%s,rtrim(KNO) From jsSheet Where LB='%d' And T<='%s'",
                advances.c_str(), party, db->SqlText(date).c_str());
  // Rows of other kinds stay in; of this kind, only rows not under `number` are kept, with the
  // number compared through SameTextWhere.
  if (!number.empty())
    sql += FormatStr(" And (DB<>'%d' OR Not (", kind) + db->SameTextWhere("DH", number) + "))";
  if (party == 0 && !prefix.empty()) sql += " And KNO Like '" + db->SqlText(prefix) + "\a*\b'";
  // Each household gives 3 numbers and 1 text. Only MU, MY[0] and KNO are set; the other items are
  // copied as they stood.
  CSmQuery query(0, 3, 1, db);
  if (!query.Open(sql + " Group By KNO")) return 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    MU[0] = query.GetDouble(0);
    MU[1] = query.GetDouble(1);
    // Advances are stored negative, so negating their sum gives the positive balance owed.
    MY[0] = 0.0 - query.GetDouble(2);  // no "-0"
    KNO = query.GetString(0);
    list.push_back(*this);
  }
  return static_cast<int>(list.size());
}

// Rows dated before `to` come in date order. Each row first lets the balance held since the
// previous row earn interest, then lowers the balance by its own amount. Example: 1000 held for 10
// days at rate 5 earns 10 × 1000 × 5 × 0.0001 = 5.00.
double CTsjsRec::QueryHistory(int party, int item, const std::string& from, const std::string& to,
                              double rate, bool openingOnly, const std::string& code,
                              CSmDatabase* db) {
  // A negative item sums every column, as "MY0+MY1+...+MY14".
  const std::string amount =
      item < 0 ? ReplaceAll(TsjsItemColumns(), ",", "+") : FormatStr("MY%d", item);
  CSmQuery query(0, 1, 1, db);
  if (!query.Open(FormatStr("Select %s,T From jsSheet Where LB='%d' And KNO='%s' And T<'%s' %s "
                            "Order By T",
                            amount.c_str(), party, db->SqlText(code).c_str(),
                            db->SqlText(to).c_str(), openingOnly ? "And DH=''" : "")))
    return 0;
  double balance = 0;
  double interest = 0;
  std::string last;
  // The balance held since `last` earns up to `date`, counted from the period start.
  const auto accrue = [&](const std::string& date) {
    if (date < from) return;
    // Rows before `from` only build the balance; the first accrual inside the period, with `last`
    // still empty or earlier, is counted from `from`.
    if (last < from) last = from;
    const int days = DaysBetween(last, date, false);
    if (balance > 1e-7 && days > 0) interest += days * balance * rate * 0.0001;
  };
  for (; !query.IsEOF(); query.MoveNext()) {
    const std::string date = TrimChars(query.GetString(0));
    accrue(date);
    balance -= query.GetDouble(0);
    last = date;
  }
  // The balance left after the last row earns interest up to `to`; a failed open gives 0.
  accrue(to);
  return RoundTo(interest, 2);
}

// ---------------------------------------------------------------- what the clerk saw of a voucher

namespace {

// One row as its stamp counts it: everything but the review.
std::string RowStamp(const CTsjsRec& row) {
  // MU is fixed at 4 decimals and the items at 2, so equal values give equal text. OPR1, FK, LB,
  // DB and DH are left out, so reviewing or batching a voucher leaves its stamp unchanged.
  std::string text =
      FormatStr("%s|%s|%s|%s|%s|%.4f|%.4f", TrimChars(row.KNO).c_str(), TrimChars(row.T).c_str(),
                TrimChars(row.TH).c_str(), TrimChars(row.OPR[0]).c_str(),
                TrimChars(row.MRY).c_str(), row.MU[0], row.MU[1]);
  for (double amount : row.MY) text += FormatStr("|%.2f", amount);
  return text;
}

}  // namespace

std::string TsVoucherStamp(const std::vector<CTsjsRec>& rows) {
  std::vector<std::string> texts;
  for (const CTsjsRec& row : rows) texts.push_back(RowStamp(row));
  // Sorting makes the stamp independent of the order in which the rows come back.
  std::sort(texts.begin(), texts.end());
  return JoinTexts(texts, "\n");
}

std::string TsVoucherWhere(int party, int kind, const std::string& number, CSmDatabase* db) {
  return FormatStr("LB='%d' And DB='%d' And ", party, kind) + db->SameTextWhere("DH", number);
}

std::string TsVoucherStoredStamp(int party, int kind, const std::string& number, CSmDatabase* db) {
  std::vector<CTsjsRec> rows;
  CTsjsRec().Query("Where " + TsVoucherWhere(party, kind, number, db), {}, rows, db);
  return TsVoucherStamp(rows);
}

std::map<std::string, std::string> TsVoucherStamps(const std::string& listWhere, CSmDatabase* db) {
  // A voucher is written and reviewed whole: the rows the list takes its vouchers from are all
  // the rows of those vouchers.
  std::vector<CTsjsRec> rows;
  CTsjsRec().Query(listWhere, {}, rows, db);
  std::map<std::string, std::vector<CTsjsRec>> vouchers;
  // Rows are grouped by trimmed number, so the map's keys are trimmed DH values.
  for (CTsjsRec& row : rows) vouchers[TrimChars(row.DH)].push_back(std::move(row));
  std::map<std::string, std::string> stamps;
  for (const auto& [number, voucher] : vouchers) stamps.emplace(number, TsVoucherStamp(voucher));
  return stamps;
}

bool TsVoucherStoredAs(int party, int kind, const std::string& number, const std::string& shown,
                       CSmDatabase* db) {
  // Both parties count one sequence per kind: no station saves under the number meanwhile.
  for (int side : {0, 1}) {
    // Both locks must succeed before the stored stamp is read. The result is also false when the
    // connection reports itself spoiled.
    if (!TsLockDocNo(kTsVoucherNumbers + 10 * side + kind, number, db)) return false;
  }
  return TsVoucherStoredStamp(party, kind, number, db) == shown && !db->Spoiled();
}
