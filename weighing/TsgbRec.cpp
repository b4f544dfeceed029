/*
 * Reads and writes weighing tickets as rows of gbSheet, checks the codes they name, and hands out
 * and locks their numbers. Row input and output go through Texts, ColumnList, BindColumns, ReadRow
 * and InsertValues, which must all list the columns in one order: three integers, eighteen
 * numbers, nineteen texts. A write runs as one transaction: InsertNew or Rewrite locks rows,
 * checks codes with TsgbCheckCodes, then calls Insert, which locks the number and counts it to
 * refuse duplicates. TsgbStoreNew, TsgbStoreChange and TsgbDeleteStored wrap these in
 * SmLoggedChange, so the log row commits with the change. New numbers come from TsNextDocNo.
 */
#include "weighing/TsgbRec.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "app/SmOpLog.h"
#include "cane/TsAdrRec.h"
#include "cane/TsDriverRec.h"
#include "cane/TsGp.h"
#include "cane/TsItems.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "cane/TsTables.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "weighing/TsShownRows.h"

namespace {

// Two kinds, each with a base amount and five ticket items (MY[6k], MY[6k+1+j]), give twelve
// columns.
constexpr int kMoneyColumns = 12;
// IsEqual and IsSameWeighing count two numbers as equal when they lie within this distance of each
// other.
constexpr double kSame = 1e-6;

// The texts of a row in column order (after the numbers), as pointers into `rec`.
template <class Rec>
auto Texts(Rec& rec) {
  // This order must match the text columns of ColumnList and BindColumns, T first and TH last.
  // ReadRow stores text column i through pointer i, and InsertValues writes the texts in this
  // order.
  return std::array<decltype(&rec.T), 19>{
      &rec.T,      &rec.DH,     &rec.OPR[0], &rec.OPR[1], &rec.OPR[2], &rec.OPR[3], &rec.OPR[4],
      &rec.OPR[5], &rec.OPR[6], &rec.OPR[7], &rec.JT[0],  &rec.JT[1],  &rec.JN[0],  &rec.JN[1],
      &rec.KNO[0], &rec.KNO[1], &rec.KNO[2], &rec.KNO[3], &rec.TH};
}

bool Near(double a, double b) {
  return std::fabs(a - b) <= kSame;
}

// `where` is a whole clause that starts with "Where", and an empty `order` adds nothing.
std::string SelectText(const std::string& where, const std::string& order) {
  std::string sql = "Select " + CTsgbRec::ColumnList() + " From gbSheet " + where;
  if (!order.empty()) sql += " " + order;
  return sql;
}

// A stable key of a ticket number for the server's transaction lock.
int NumberKey(const std::string& dh) {
  // This is 32-bit FNV-1a over the right-trimmed number, so "00012" and "00012 " give the same
  // key. The cast to int may come out negative, which the two-int advisory lock accepts.
  uint32_t hash = 2166136261u;
  for (unsigned char c : TrimRightSet(dh, " ")) hash = (hash ^ c) * 16777619u;
  return static_cast<int>(hash);
}

}  // namespace

void CTsgbRec::Clear() {
  for (std::string* text : Texts(*this)) text->clear();
  for (double& mu : MU) mu = 0;
  PR[0] = PR[1] = 0;
  // The size is two amounts per kind (the base plus each defined item); with five items defined
  // this gives twelve.
  MY.assign(2 * (TsGetItemCount(0) + 1), 0);
  FK = PRT[0] = PRT[1] = 0;
}

bool CTsgbRec::IsEqual(const CTsgbRec& other) const {
  const auto mine = Texts(*this);
  const auto theirs = Texts(other);
  for (size_t i = 0; i < mine.size(); ++i)
    if (*mine[i] != *theirs[i]) return false;
  for (int i = 0; i < 4; ++i)
    if (!Near(MU[i], other.MU[i])) return false;
  if (!Near(PR[0], other.PR[0]) || !Near(PR[1], other.PR[1])) return false;
  // A record whose MY is not exactly twelve long equals no record, not even a copy of itself.
  if (MY.size() != kMoneyColumns || other.MY.size() != kMoneyColumns) return false;
  for (int i = 0; i < kMoneyColumns; ++i)
    if (!Near(MY[i], other.MY[i])) return false;
  return FK == other.FK && PRT[0] == other.PRT[0] && PRT[1] == other.PRT[1];
}

// Slips, prints, batch, prices, amounts and the settling operators are not compared, so settling
// or printing a ticket does not make it another weighing.
bool CTsgbRec::IsSameWeighing(const CTsgbRec& other) const {
  if (T != other.T || TH != other.TH || DH != other.DH || OPR[0] != other.OPR[0] ||
      OPR[1] != other.OPR[1])
    return false;
  for (int i = 0; i < 4; ++i) {
    if (KNO[i] != other.KNO[i] || !Near(MU[i], other.MU[i])) return false;
  }
  return true;
}

std::string CTsgbRec::ColumnList() {
  return "PRT0,PRT1,FK,MU0,MU1,MU2,MU3,PR0,PR1," + ItemColumnList() +
         ",T,DH,OPR0,OPR1,OPR2,OPR3,OPR4,OPR5,OPR6,OPR7,JT0,JT1,JN0,JN1,KNO0,KNO1,KNO2,KNO3,TH";
}

std::string CTsgbRec::ItemColumnList() {
  std::string text;
  for (int i = 0; i < kMoneyColumns; ++i) text += FormatStr(",MY%d", i);
  // The substr(1) drops the leading comma.
  return text.substr(1);
}

std::string CTsgbRec::ItemValueList() const {
  std::string text;
  for (double my : MY) text += FormatStr(",%.2lf", my + 0.0);
  // Adding 0.0 turns -0.0 into 0.0, so the text shows "0.00" and never "-0.00".
  return text.empty() ? text : text.substr(1);
}

void CTsgbRec::BindColumns(CSmQuery& query) {
  // Indices count within each group, so in ReadRow GetDouble(6 + i) is MY i, because MU0 to PR1
  // take 0 to 5.
  query.SetFieldNames(0, {"PRT0", "PRT1", "FK"});
  std::vector<std::string> numbers{"MU0", "MU1", "MU2", "MU3", "PR0", "PR1"};
  for (int i = 0; i < kMoneyColumns; ++i) numbers.push_back(FormatStr("MY%d", i));
  query.SetFieldNames(1, numbers);
  query.SetFieldNames(2, {"T", "DH", "OPR0", "OPR1", "OPR2", "OPR3", "OPR4", "OPR5", "OPR6", "OPR7",
                          "JT0", "JT1", "JN0", "JN1", "KNO0", "KNO1", "KNO2", "KNO3", "TH"});
}

void CTsgbRec::ReadRow(CSmQuery& query) {
  PRT[0] = static_cast<int>(query.GetInt(0));
  PRT[1] = static_cast<int>(query.GetInt(1));
  FK = static_cast<int>(query.GetInt(2));
  for (int i = 0; i < 4; ++i) MU[i] = query.GetDouble(i);
  PR[0] = query.GetDouble(4);
  PR[1] = query.GetDouble(5);
  MY.resize(kMoneyColumns);
  for (int i = 0; i < kMoneyColumns; ++i) MY[i] = query.GetDouble(6 + i);
  const auto texts = Texts(*this);
  for (size_t i = 0; i < texts.size(); ++i) *texts[i] = query.GetString(static_cast<int>(i));
}

int CTsgbRec::Load(const std::string& where, CSmDatabase* db) {
  // The three sizes are the column counts of the groups BindColumns names.
  CSmQuery query(3, 18, 19, db);
  BindColumns(query);
  // It returns before ReadRow, so a missing or unreadable row leaves the record as it was.
  if (!query.Open(SelectText(where, {})) || query.IsEOF()) return 0;
  ReadRow(query);
  return 1;
}

int CTsgbRec::Select(const std::string& where, const std::string& order,
                     std::vector<CTsgbRec>& list, CSmDatabase* db) {
  list.clear();
  return ReadEach(
      where, order, [&list](CTsgbRec& row) { list.push_back(row); }, db);
}

int CTsgbRec::ReadEach(const std::string& where, const std::string& order,
                       const std::function<void(CTsgbRec&)>& onRow, CSmDatabase* db) {
  CSmQuery query(3, 18, 19, db);
  BindColumns(query);
  if (!query.Open(SelectText(where, order))) return 0;
  int count = 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    ReadRow(query);
    onRow(*this);
    ++count;
  }
  return count;
}

std::string CTsgbRec::InsertStatement(CSmDatabase* db) const {
  return "Insert Into gbSheet(" + ColumnList() + ") Values" + InsertValues(db);
}

std::string CTsgbRec::InsertValues(CSmDatabase* db) const {
  // PRT and FK come first, then MU with four decimals, PR with two, the amounts, and the texts
  // quoted through SqlText, in ColumnList's order.
  std::string sql = FormatStr("(%d,%d,%d,", PRT[0], PRT[1], FK);
  for (double mu : MU) sql += FormatStr("%.4lf,", mu);
  for (double pr : PR) sql += FormatStr("%.2lf,", pr);
  sql += ItemValueList();
  for (const std::string* text : Texts(*this)) sql += ",'" + db->SqlText(*text) + "'";
  return sql + ")";
}

int CTsgbRec::Insert(CSmDatabase* db) {
  // An empty TH gets the server's time, so stations whose clocks differ still write one clock.
  if (TH.empty()) TH = db->GetServerTime("%H%M%S");
  const std::string sql = InsertStatement(db);
  if (!db->BeginTrans()) return 0;
  // The number lock is taken before the insert so that a second station saving the same number
  // waits until this commit, and its count then sees this row.
  if (!TsLockDocNo(kTsTicketNumbers, DH, db) || !db->ExecuteSQL(sql)) {
    db->Rollback();
    return 0;
  }
  // Our own row makes the count 1. A count of 2 means the number was already taken, so the
  // transaction is rolled back.
  if (db->QueryInt("Select Count(*) From gbSheet Where " + db->SameTextWhere("DH", DH)) != 1) {
    db->Rollback();
    SmMessageBox("单号重，不能修改！", SM_MB_ICONERROR);
    return 0;
  }
  return db->CommitTrans() ? 1 : 0;
}

int CTsgbRec::InsertNew(bool tare, CSmDatabase* db, int* missing) {
  // The typed number is kept so that DH can be put back if the store fails.
  const std::string typed = DH;
  int gone = -1;
  const bool stored = SmRunInTransaction(db, [&] {
    // The series lock is taken before the highest number is read, so two stations saving at once
    // get consecutive numbers.
    if (!db->LockSeries("gbSheet.DH")) return false;
    // `gone` stays -1 when a lock fails before the check runs, so `missing` then reports no
    // missing code.
    gone = TsgbCheckCodes(*this, tare, db);
    if (gone >= 0) return false;
    // An empty number (unreadable, or too wide) stops the write with nothing stored.
    DH = TsNextDocNo(0, -1, db);
    return !DH.empty() && Insert(db) == 1;
  });
  if (missing) *missing = gone;
  if (!stored) DH = typed;
  return stored ? 1 : 0;
}

int CTsgbRec::Rewrite(const CTsgbRec& old, bool tare, CSmDatabase* db, bool* stale, int* missing) {
  if (stale) *stale = false;
  int gone = -1;
  // The clause is built from old.DH, so a ticket renumbered on the card still finds its stored
  // row.
  const std::string where = "Where " + db->SameTextWhere("DH", old.DH);
  const bool stored = SmRunInTransaction(db, [&] {
    // Another station may have tared, settled or deleted the ticket since it was selected.
    CTsgbRec current;
    if (!db->LockRows("gbSheet", "DH", where)) return false;
    // A row that is gone fails Load; one that differs in any field fails IsEqual. Either way the
    // stored row is no longer `old`.
    if (!TsStillAsShown(current.Load(where, db) != 0 && current.IsEqual(old), db, stale))
      return false;
    gone = TsgbCheckCodes(*this, tare, db);
    if (gone >= 0) return false;
    // Mode 2 deletes only an unsettled ticket. One settled meanwhile deletes no row, and the
    // RowsChanged check then stops the insert of a second row.
    return TsgbDelete(2, old.DH, db) && db->RowsChanged() > 0 && Insert(db);
  });
  if (missing) *missing = gone;
  return stored ? 1 : 0;
}

int TsgbCheckCodes(const CTsgbRec& rec, bool tare, CSmDatabase* db) {
  const auto where = [db](const std::string& code) {
    return "Where KNO='" + db->SqlText(code) + "'";
  };
  // A lowest-level code of a code tree: its row and no row below it.
  const auto leaf = [](CTsCodeRec&& row) { return row.Load(0) > 0 && row.GetCount(1) == 1; };
  const char* const tables[] = {"NHDir", "DriverDir", "AdrDir", "GP"};
  for (int k = 0; k < 4; ++k) {
    const std::string& code = rec.KNO[k];
    // Example: with tare false, a variety "G1" is skipped. An empty driver or place is skipped. An
    // empty farmer is never skipped and returns 0 on the next line.
    if (code.empty() ? k != 0 : (k == 3 && !tare)) continue;
    if (code.empty()) return 0;  // no farmer
    // The row is locked before it is read, so a station deleting it waits for this transaction.
    if (!db->LockRows(tables[k], "KNO", where(code))) return kTsgbCodesFailed;
    CTsAdrRec place;
    CTsDriverRec driver;
    const bool there = k == 0   ? leaf(CNH(db, code))
                       : k == 1 ? TsDriverLoad(driver, code, db) > 0
                       : k == 2 ? TsAdrLoad(place, code, db) > 0
                                : leaf(CGp(db, code));
    if (!there) return k;
  }
  return -1;
}

std::string TsgbMissingCodeText(int index) {
  static const char* const kTexts[] = {"农户不存在！", "驾驶员不存在！", "甘蔗砍运地不存在！",
                                       "甘蔗品种不存在！"};
  // Any other index, such as kTsgbCodesFailed or -1, gives an empty text.
  return index >= 0 && index < 4 ? kTexts[index] : "";
}

int CTsgbRec::UpdateItems(const TsChosenItems& chosen, CSmDatabase* db) const {
  CTsgbRec stored;
  if (!stored.Load("Where " + db->SameTextWhere("DH", DH), db)) {
    SmMessageBox(FormatStr("<%s>号单据已不存在，修改失败！", DH.c_str()), SM_MB_ICONINFORMATION);
    return 0;
  }
  // The first update that fails ends the run: inside a caller's transaction nothing more may
  // run until it is rolled back.
  const auto writeChosen = [&](int kind) {
    for (int category = 0; category < 2; ++category) {
      const std::vector<bool>& flags = chosen[kind][category];
      // The loop stops at the shorter of the defined items and the flags given.
      const int count = TsGetKindItemCount(kind, 0, category, 0);
      for (int n = 0; n < count && n < static_cast<int>(flags.size()); ++n) {
        if (!flags[n]) continue;
        // For example, per the header's layout, kind 1 item 0 is column MY7.
        const int column = TsTicketMoneyColumn(kind, TsGetKindItemIndex(kind, 0, category, 0, n));
        if (std::fabs(MY[column] - stored.MY[column]) < 0.00001) continue;
        if (!db->ExecuteSQL(FormatStr("Update gbSheet Set MY%d=%lf Where ", column, MY[column]) +
                            db->SameTextWhere("DH", DH)))
          return false;
      }
    }
    return true;
  };
  for (int kind = 0; kind < 2; ++kind) {
    // The stored row's slip number decides, not the card's, so a slip made meanwhile keeps its
    // amounts.
    if (!stored.JN[kind].empty()) continue;  // on a slip by now: its amounts were paid
    if (writeChosen(kind)) continue;
    SmMessageBox(FormatStr("修改<%s>号单据失败！", DH.c_str()), SM_MB_ICONINFORMATION);
    return 0;
  }
  return 1;
}

std::string TsgbOpenCondition(int kind) {
  return FormatStr("rtrim(JN%d)=''", kind);
}

namespace {

// The log's code of the tickets.
constexpr int kTicketLog = 1605;

// Inside a change: locks the ticket of `where` and whether it is still the weighing `shown`.
bool StoredAsWeighed(const CTsgbRec& shown, const std::string& where, CSmDatabase* db) {
  CTsgbRec current;
  // The row is locked before it is read and compared; a row that is gone counts as not the
  // weighing shown.
  return db->LockRows("gbSheet", "DH", where) && current.Load(where, db) != 0 &&
         current.IsSameWeighing(shown);
}

}  // namespace

int TsgbStoreNew(CTsgbRec& ticket, bool tare, CSmDatabase* db, int* missing, std::string* number) {
  // The whole ticket is restored on failure, which also undoes the TH that Insert may have
  // stamped.
  const CTsgbRec typed = ticket;
  const bool stored = SmLoggedChange(
      db, kTicketLog, [&] { return ticket.InsertNew(tare, db, missing) == 1; },
      [&] { return "新增：" + ticket.DH; });
  // The number is handed back whether or not the store succeeded: it is the number the ticket was
  // sent with.
  if (number) *number = ticket.DH;
  if (stored) return 1;
  ticket = typed;
  return 0;
}

int TsgbStoreChange(CTsgbRec& ticket, const CTsgbRec& old, bool tare, CSmDatabase* db, bool* stale,
                    int* missing) {
  if (stale) *stale = false;
  const std::string step = tare ? "除皮操作" : "毛重操作";
  const std::string numbers = ticket.DH != old.DH
                                  ? FormatStr("：%s --> %s", old.DH.c_str(), ticket.DH.c_str())
                                  : "：" + ticket.DH;
  return SmLoggedChange(
             db, kTicketLog, [&] { return ticket.Rewrite(old, tare, db, stale, missing) == 1; },
             [&] { return "修改" + step + numbers; })
             ? 1
             : 0;
}

int TsgbDeleteStored(bool tare, const std::string& dh, CSmDatabase* db, const CTsgbRec* shown,
                     bool* stale) {
  if (stale) *stale = false;
  long long deleted = -1;
  const std::string where = "Where " + db->SameTextWhere("DH", dh);
  const bool stored = SmLoggedChange(
      db, kTicketLog,
      [&] {
        // The ticket the row shows, not one stored under its number meanwhile.
        if (shown && !TsStillAsShown(StoredAsWeighed(*shown, where, db), db, stale)) {
          // A spoiled connection (a statement failed) gives -1. A ticket that merely changed gives
          // 0, so the return value can tell the two apart.
          deleted = db->Spoiled() ? -1 : 0;
          return false;
        }
        // When the statement fails, `deleted` stays -1 and the function returns -1.
        if (!TsgbDelete(tare ? 1 : 0, dh, db)) return false;
        deleted = db->RowsChanged();
        // When no row is deleted, the ticket no longer qualified; `deleted` is 0 and the function
        // returns 0.
        return deleted > 0;
      },
      [&] { return FormatStr(tare ? "取消除皮：%s" : "删除：%s", dh.c_str()); });
  if (stored) return 1;
  // A ticket settled (or tared, for a delete) meanwhile is left alone: nothing to log.
  return deleted == 0 ? 0 : -1;
}

std::string TsgbDeleteText(int mode, const std::string& dh, CSmDatabase* db) {
  const std::string unsettled = " And " + TsgbOpenCondition(0) + " And " + TsgbOpenCondition(1);
  const std::string ticket = " Where " + db->SameTextWhere("DH", dh);
  std::string sql;
  if (mode == 1) {
    // Taking back the tare step clears its operator, the variety, the tare, impurity and ratio,
    // the freight price and every amount; the gross weight and the cane price stay.
    sql = "Update gbSheet Set OPR1='',KNO3='',MU1=0,MU2=0,MU3=0,PR1=0";
    for (int i = 0; i < kMoneyColumns; ++i) sql += FormatStr(",MY%d=0", i);
    return sql + ticket + unsettled;
  }
  sql = "Delete From gbSheet" + ticket;
  // Mode 3 deletes even a settled ticket. Mode 0 also requires that the ticket was never tared.
  if (mode != 3) sql += unsettled;
  if (mode == 0) sql += " And OPR1=''";
  return sql;
}

int TsgbDelete(int mode, const std::string& dh, CSmDatabase* db) {
  if (db->ExecuteSQL(TsgbDeleteText(mode, dh, db))) return 1;
  SmMessageBox("数据操作失败！", SM_MB_ICONERROR);
  return 0;
}

bool TsLockDocNo(int series, const std::string& number, CSmDatabase* db) {
  // On the data file the write transaction already makes stations take turns, so no lock is
  // needed.
  if (!db->OnPostgres()) return true;
  // The two-key advisory lock is held until the transaction ends.
  return db->ExecuteSQL(
      FormatStr("Select pg_advisory_xact_lock(%d,%d)", series, NumberKey(number)));
}

namespace {

// The first value of the statement's one row (empty without a row); false when it cannot be read
// (the query has said why).
bool ReadOne(const std::string& sql, CSmDatabase* db, std::string& value) {
  CSmQuery query(0, 0, 1, db);
  if (!query.Open(sql)) return false;
  // No row gives an empty value, which TsNextDocNo reads as 0.
  value = query.IsEOF() ? std::string() : TrimChars(query.GetString(0));
  return true;
}

}  // namespace

std::string TsNextDocNoText(int slipKind, int docKind) {
  // Only the numbers count: a text SQL or an import wrote ("B|7") is no number to follow.
  if (docKind > 0)
    return FormatStr("Select Max(%s) From jsSheet Where DB='%d' And SmIsNumber(DH)=1",
                     TsNumberOrder("DH").c_str(), docKind);
  // docKind 0 reads the slip numbers JN<slipKind>; docKind -1 reads the ticket numbers DH.
  const std::string column = docKind == 0 ? FormatStr("JN%d", slipKind) : "DH";
  // A slip's number is read among the settled tickets, which its index holds alone.
  const std::string settled = docKind == 0 ? column + "<>'' And " : "";
  return "Select Max(" + TsNumberOrder(column) + ") From gbSheet Where " + settled + "SmIsNumber(" +
         column + ")=1";
}

std::string TsNextDocNo(int slipKind, int docKind, CSmDatabase* db) {
  const int width = TsGetTicketNoLen();
  // The highest value, read off the end of the index of the numbers' order, whatever width each
  // number was written in. A read that fails gives no number (the query has said why): the
  // first number again would only be refused later, and inside the caller's transaction
  // nothing more may run.
  std::string highest;
  if (!ReadOne(TsNextDocNoText(slipKind, docKind), db, highest)) return {};
  // For example, "000123" gives 124, and an empty highest gives 1.
  const double next = std::floor(std::strtod(highest.c_str(), nullptr)) + 1.0;
  std::string text;
  // The bound is checked before the cast. IntToFixedText fails when the number is wider than
  // `width`: with width 4, 9999 gives 10000, which does not fit, and the box below reports it.
  if (next <= std::numeric_limits<int>::max() &&
      IntToFixedText(static_cast<int>(next), text, width, true))
    return text;
  SmMessageBox(FormatStr("新单号%.0f超出了%d位，请先加大系统参数“过磅单号长度”。", next, width),
               SM_MB_ICONERROR);
  return {};
}
