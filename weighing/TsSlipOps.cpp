#include "weighing/TsSlipOps.h"

#include <string>
#include <utility>
#include <vector>

#include "cane/TsTables.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsRec.h"

namespace {

// The tickets' bank batch and payer given to a cane slip's deduction row, or the row's to tickets
// that lost theirs: the bank paid the slip net of that row, so the two keep one batch. A ticket
// that lost its batch kept its payer unless the payment was taken back by hand since; the batch
// maker, who stands as the payer on the row, is its payer again.
bool JoinSlipAndDeductionBatch(CSmDatabase* db) {
  std::vector<std::string> slips[5];
  const int count = db->QueryStrings(
      "Select rtrim(g.JN0),max(g.FK),max(g.OPR4),max(j.FK),max(j.OPR1) From gbSheet g,jsSheet j "
      "Where g.JN0<>'' And j.LB='0' And j.DB='0' And j.DH=g.JN0 And j.FK<>g.FK And (g.FK=0 Or "
      "j.FK=0) Group By rtrim(g.JN0)",
      slips, 5);
  if (db->Spoiled()) return false;
  for (int n = 0; n < count; ++n) {
    const std::string onSlip = db->SameTextWhere("JN0", slips[0][n]);
    const int tickets = StrToIntDef(slips[1][n], 0);
    std::vector<std::string> sql;
    if (tickets == 0) {
      const int row = StrToIntDef(slips[3][n], 0);
      sql = {FormatStr("Update gbSheet Set FK=%d Where ", row) + onSlip,
             FormatStr("Update gbSheet Set OPR4='%s' Where ", db->SqlText(slips[4][n]).c_str()) +
                 onSlip + " And OPR4=''"};
    } else {
      sql = {FormatStr("Update jsSheet Set FK=%d,OPR1='%s' Where ", tickets,
                       db->SqlText(slips[2][n]).c_str()) +
             TsVoucherWhere(0, 0, slips[0][n], db)};
    }
    for (const std::string& statement : sql)
      if (!db->ExecuteSQL(statement)) return false;
  }
  return true;
}

// Every ticket of a slip whose tickets disagree on the date takes the latest date of the slip,
// as it takes the largest of each other column; a ticket without a date (NULL or empty) takes the
// slip's. One statement for all such slips.
bool GiveSlipsOneDate(int k, CSmDatabase* db) {
  return db->ExecuteSQL(FormatStr(
      "Update gbSheet Set JT%d=(Select max(s.JT%d) From gbSheet s Where s.JN%d=gbSheet.JN%d) "
      "Where JN%d In (Select JN%d From gbSheet Where JN%d<>'' Group By JN%d Having "
      "Count(JT%d)<Count(*) Or min(JT%d)<>max(JT%d))",
      k, k, k, k, k, k, k, k, k, k, k));
}

// Whether the tickets of some slip of the kind may disagree: they carry more distinct sets of
// the slip's columns than there are slips. Two passes over the index of the settled tickets,
// which holds those columns, and no grouping: a season whose slips agree is found so at the
// cost of reading that index. A NULL counts as a value of its own here, so a slip whose tickets
// differ by a NULL alone is looked at by the repair, which finds what really disagrees. Slips
// are told apart by their number as stored, where the repair groups by the number without
// trailing blanks: the server compares its fixed-width texts without them, and the data file
// holds numbers without them (a table copied from a server is trimmed). False with `failed` set
// when the read failed (it has been reported).
bool SlipsMayDisagree(int k, CSmDatabase* db, bool& failed) {
  const std::string sql = FormatStr(
      "Select (Select Count(*) From (Select Distinct %s From gbSheet Where JN%d<>'') a)-"
      "(Select Count(*) From (Select Distinct JN%d From gbSheet Where JN%d<>'') b)",
      TsSlipColumns(k).c_str(), k, k, k);
  CSmQuery query(1, 0, 0, db);
  failed = !query.Open(sql) || query.IsEOF();
  return !failed && query.GetInt(0) != 0;
}

// The tickets of each slip of the kind whose tickets disagree made uniform, each column taking
// the slip's largest value.
bool MakeSlipsUniform(int k, CSmDatabase* db) {
  if (!GiveSlipsOneDate(k, db)) return false;
  // A slip of a kind without bank batches keeps each ticket's batch: its tickets may lie in
  // several, those of their cane slips.
  const bool banked = TsKindHasBankBatch(k);
  std::vector<std::string> slips[6];
  const std::string select = FormatStr(
      "Select rtrim(JN%d),max(KNO%d),max(OPR%d),max(OPR%d),max(OPR%d),max(FK) From gbSheet "
      "\t\tWhere JN%d<>'' Group By rtrim(JN%d) Having %smin(KNO%d)<>max(KNO%d) Or "
      "\t\tmin(OPR%d)<>max(OPR%d) Or min(OPR%d)<>max(OPR%d) Or min(OPR%d)<>max(OPR%d)",
      k, k, 2 + k, 4 + k, 6 + k, k, k, banked ? "min(FK)<>max(FK) Or " : "", k, k, 2 + k, 2 + k,
      4 + k, 4 + k, 6 + k, 6 + k);
  const int count = db->QueryStrings(select, slips, 6);
  if (db->Spoiled()) return false;  // the read failed inside the caller's transaction
  for (int n = 0; n < count; ++n) {
    std::string values[5];
    for (int c = 0; c < 5; ++c) values[c] = db->SqlText(slips[c][n]);
    // A slip keeps the batch its marked tickets carry, as it keeps their payer.
    const std::string batch =
        banked ? FormatStr("FK=%d,", StrToIntDef(slips[5][n], 0)) : std::string();
    const std::string update =
        FormatStr("Update gbSheet Set %sKNO%d='%s',OPR%d='%s',OPR%d='%s',OPR%d='%s' Where ",
                  batch.c_str(), k, values[1].c_str(), 2 + k, values[2].c_str(), 4 + k,
                  values[3].c_str(), 6 + k, values[4].c_str()) +
        db->SameTextWhere(FormatStr("JN%d", k), slips[0][n]);
    if (!db->ExecuteSQL(update)) return false;
  }
  return true;
}

}  // namespace

bool TsSlipRepair(int kind, CSmDatabase* db) {
  bool failed = false;
  if (SlipsMayDisagree(kind, db, failed) && !MakeSlipsUniform(kind, db)) return false;
  return !failed && (!TsKindHasBankBatch(kind) || JoinSlipAndDeductionBatch(db));
}

int TsSlipGetPrintCount(int kind, const std::string& number, CSmDatabase* db) {
  return static_cast<int>(db->QueryCountInt(FormatStr("max(PRT%d) From gbSheet Where ", kind) +
                                            db->SameTextWhere(FormatStr("JN%d", kind), number)));
}

bool TsSlipIncPrintCount(int kind, const std::string& number, CSmDatabase* db) {
  return db->ExecuteSQL(FormatStr("Update gbSheet Set PRT%d=1+PRT%d Where ", kind, kind) +
                        db->SameTextWhere(FormatStr("JN%d", kind), number));
}

namespace {

bool Refuse(std::string& refusal, const std::string& text) {
  refusal = text;
  return false;
}

bool Stop(const std::string& text) {
  SmMessageBox(text, SM_MB_ICONERROR);
  return false;
}

// Puts the tickets on the slip inside the caller's transaction. On a refusal `refusal` says why;
// it is shown once the transaction is rolled back, so no box holds the file locked.
bool AssignTickets(const CTsgbRec& slip, int kind, const std::vector<std::string>& tickets,
                   CSmDatabase* db, std::string& refusal) {
  const int k = kind;
  // Counted as the key compares numbers: a ticket that SQL or an import put on the slip's number
  // with a "|" is the slip's too.
  const std::string count =
      "Select Count(*) From gbSheet Where " + db->SameTextWhere(FormatStr("JN%d", k), slip.JN[k]);
  if (!TsLockDocNo(kTsSlipNumbers + k, slip.JN[k], db)) return false;
  for (const std::string& dh : tickets) {
    // Only a tared ticket still open in the kind joins, and only one row of that number.
    if (!db->ExecuteSQL(TsSlipAssignText(slip, kind, dh, db))) return false;
    const long long changed = db->RowsChanged();
    if (changed == 0) return Refuse(refusal, FormatStr("过磅单<%s>已结算或被删除！", dh.c_str()));
    if (changed != 1) return Refuse(refusal, "结算单号重号！");
  }
  // Each ticket changed one row: a larger count means the slip held tickets before, made
  // under the same number by another station.
  if (db->QueryInt(count) != static_cast<long>(tickets.size()))
    return Refuse(refusal, "结算单号重号！");
  return true;
}

bool RunCounted(const std::string& sql, CSmDatabase* db, long long* changed) {
  const bool ok = db->ExecuteSQL(sql);
  if (changed) *changed = ok ? db->RowsChanged() : 0;
  return ok;
}

// The condition that keeps a step by hand off the tickets of a bank batch; a slip of a kind
// without batches is paid and reviewed by hand on all its tickets.
const char* OutsideBatch(int kind) {
  return TsKindHasBankBatch(kind) ? "Fk=0 And " : "";
}

// The date range and, for a kind with bank batches, the prefix and, when tickets `join` a
// batch, the farmers paid through the bank. The tickets of a batch stay the batch's whatever
// became of a farmer's account since: its review and its deletion take every one of them.
std::string BankFilter(int kind, const std::string& from, const std::string& to,
                       const std::string& prefix, bool join, CSmDatabase* db) {
  std::string where = FormatStr(" And JT%d>='%s' And JT%d<='%s'", kind, db->SqlText(from).c_str(),
                                kind, db->SqlText(to).c_str());
  if (!TsKindHasBankBatch(kind)) return where;
  if (!prefix.empty()) where += " And KNO0 Like '" + db->SqlText(prefix) + "\a*\b'";
  return join ? where + TsBankFarmerCondition("KNO0") : where;
}

}  // namespace

std::string TsBankFarmerCondition(const std::string& column) {
  // An account of blanks of any kind, stored before the card left such an account empty, is
  // no account, on the data file as on the server. The code is tested through Coalesce, which
  // no index serves, so that the statement's period leads: the data file took the code's index
  // for the farmers with an account and visited every ticket of theirs, settled or not, of the
  // whole season.
  return FormatStr(" And Coalesce(%s,'') In (Select KNO From NHDir Where %s)", column.c_str(),
                   kTsHasBankAccount);
}

namespace {

// The slips of the kind whose tickets meet `where`, in number order, each with its stamp; their
// count (0 when unreadable).
int ReadSlips(int kind, const std::string& where, std::vector<TsSlipLine>& slips, CSmDatabase* db) {
  const int k = kind;
  slips.clear();
  CSmQuery query(3, 2, 8, db);
  const std::string sql = FormatStr(
      "Select min(FK),max(PRT%d),Count(*),Sum(MY%d),Sum(MU0),rtrim(JN%d),max(KNO%d),max(OPR%d),"
      "max(OPR%d),max(OPR%d),max(JT%d),min(DH),max(DH) From gbSheet \t\tWhere %s Group By "
      "rtrim(JN%d) Order By rtrim(JN%d)",
      k, 6 * k, k, k, 2 + k, 4 + k, 6 + k, k, where.c_str(), k, k);
  if (!query.Open(sql)) return 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    TsSlipLine line;
    const long batch = query.GetInt(0);
    line.prints = static_cast<int>(query.GetInt(1));
    line.number = query.GetString(0);
    line.household = query.GetString(1);
    line.settler = query.GetString(2);
    // A freight slip's tickets may lie in the batches of their cane slips: not its own.
    const bool banked = TsKindHasBankBatch(k) && batch > 0;
    line.payer = query.GetString(3) + (banked ? FormatStr("(银付%ld)", batch) : "");
    line.reviewer = query.GetString(4);
    // Household, settler, date, first and last ticket; count, amount and gross weight.
    for (int c : {1, 2, 5, 6, 7}) line.stamp += TrimChars(query.GetString(c)) + "|";
    line.stamp +=
        FormatStr("%ld|%.2f|%.3f", query.GetInt(2), query.GetDouble(0), query.GetDouble(1));
    slips.push_back(std::move(line));
  }
  return static_cast<int>(slips.size());
}

}  // namespace

int TsSlipList(int kind, const std::string& date, std::vector<TsSlipLine>& slips, CSmDatabase* db) {
  return ReadSlips(kind, FormatStr("JT%d='%s'", kind, db->SqlText(date).c_str()), slips, db);
}

bool TsSlipRead(int kind, const std::string& number, TsSlipLine& slip, CSmDatabase* db) {
  std::vector<TsSlipLine> slips;
  ReadSlips(kind,
            FormatStr("JN%d<>'' And ", kind) + db->SameTextWhere(FormatStr("JN%d", kind), number),
            slips, db);
  for (TsSlipLine& line : slips) {
    if (!db->SameText(TrimChars(line.number), number)) continue;
    slip = std::move(line);
    return true;
  }
  return false;
}

std::string TsSlipOpenTicketsWhere(int kind, const std::string& household, CSmDatabase* db) {
  return FormatStr("Where KNO%d='%s' And OPR1<>'' And ", kind, db->SqlText(household).c_str()) +
         TsgbOpenCondition(kind);
}

std::string TsSlipAssignText(const CTsgbRec& slip, int kind, const std::string& dh,
                             CSmDatabase* db) {
  const int k = kind;
  // A freight slip leaves the cane bank batch its tickets were paid in as it is. The ticket is
  // looked for as the key compares numbers: one that SQL or an import numbered with a "|" is
  // found on the data file too.
  return FormatStr("Update gbSheet Set %sJT%d='%s',JN%d='%s',OPR%d='%s' Where ",
                   TsKindHasBankBatch(k) ? "FK=0," : "", k, db->SqlText(slip.JT[k]).c_str(), k,
                   db->SqlText(slip.JN[k]).c_str(), 2 + k, db->SqlText(slip.OPR[2 + k]).c_str()) +
         db->SameTextWhere("DH", dh) + " And OPR1<>'' And " + TsgbOpenCondition(k);
}

int TsSlipMakeCheck(const CTsgbRec& slip, int kind, const std::vector<std::string>& tickets,
                    CSmDatabase* db, const std::function<bool(std::string& refusal)>& alsoWrite) {
  if (tickets.empty()) return Stop("未选择供结算的过磅单！");
  std::string refusal;
  if (SmRunInTransaction(db, [&] {
        return AssignTickets(slip, kind, tickets, db, refusal) &&
               (!alsoWrite || alsoWrite(refusal));
      }))
    return 1;
  if (!refusal.empty()) Stop(refusal);
  return 0;
}

int TsSlipCancel(int kind, const std::string& number, CSmDatabase* db) {
  const int k = kind;
  const std::string tickets = db->SameTextWhere(FormatStr("JN%d", k), number);
  if (!db->ExecuteSQL(FormatStr("Update gbSheet Set JN%d='',JT%d='',OPR%d='' Where ", k, k, 2 + k) +
                      tickets + FormatStr(" And OPR%d=''", 4 + k)))
    return 0;
  if (!db->QueryCountString(FormatStr("max(OPR%d) From gbSheet Where ", 2 + k) + tickets).empty()) {
    return Stop("该单已付款，或已被删除！");
  }
  return 1;
}

bool TsSlipSetStep(int kind, int step, const std::string& number, CSmDatabase* db,
                   long long* changed) {
  return TsSlipSetStep(kind, step, number, TsOperatorNo(), db, changed);
}

bool TsSlipSetStep(int kind, int step, const std::string& number, const std::string& operatorNo,
                   CSmDatabase* db, long long* changed) {
  const int mark = 4 + kind + 2 * step;
  return RunCounted(FormatStr("Update gbSheet Set OPR%d='%s' Where %s", mark,
                              db->SqlText(operatorNo).c_str(), OutsideBatch(kind)) +
                        db->SameTextWhere(FormatStr("JN%d", kind), number) +
                        FormatStr(" And OPR%d<>'' And OPR%d=''", mark - 2, mark),
                    db, changed);
}

bool TsSlipClearStep(int kind, int step, const std::string& number, CSmDatabase* db,
                     long long* changed) {
  return TsSlipClearStep(kind, step, number, TsOperatorNo(), db, changed);
}

bool TsSlipClearStep(int kind, int step, const std::string& number, const std::string& operatorNo,
                     CSmDatabase* db, long long* changed) {
  const int mark = 4 + kind + 2 * step;
  std::string sql = FormatStr("Update gbSheet Set OPR%d='' Where %s", mark, OutsideBatch(kind)) +
                    db->SameTextWhere(FormatStr("JN%d", kind), number) +
                    FormatStr(" And OPR%d='%s'", mark, db->SqlText(operatorNo).c_str());
  if (step == 0) sql += FormatStr(" And OPR%d=''", 6 + kind);
  return RunCounted(sql, db, changed);
}

long TsSlipBankBatch(int kind, const std::string& number, CSmDatabase* db) {
  if (!TsKindHasBankBatch(kind)) return 0;
  return db->QueryCountInt("Max(FK) From gbSheet Where " +
                           db->SameTextWhere(FormatStr("JN%d", kind), number));
}

bool TsSlipBankMark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                    const std::string& prefix, CSmDatabase* db) {
  return TsSlipBankMark(kind, mode, batch, from, to, prefix, TsOperatorNo(), db);
}

bool TsSlipBankMark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                    const std::string& prefix, const std::string& operatorNo, CSmDatabase* db) {
  const std::string opr = db->SqlText(operatorNo);
  std::string sql;
  if (mode == 0) {
    sql = FormatStr("Update gbSheet Set FK=%d,OPR%d='%s' Where OPR%d<>'' And OPR%d=''", batch,
                    4 + kind, opr.c_str(), 2 + kind, 4 + kind);
  } else {
    const int mark = 4 + kind + 2 * mode;
    sql = FormatStr("Update gbSheet Set OPR%d='%s' Where FK=%d And OPR%d<>'' And OPR%d=''", mark,
                    opr.c_str(), batch, mark - 2, mark);
  }
  return db->ExecuteSQL(sql + BankFilter(kind, from, to, prefix, mode == 0, db));
}

bool TsSlipBankUnmark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                      const std::string& prefix, CSmDatabase* db) {
  return TsSlipBankUnmark(kind, mode, batch, from, to, prefix, TsOperatorNo(), db);
}

bool TsSlipBankUnmark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                      const std::string& prefix, const std::string& operatorNo, CSmDatabase* db) {
  const std::string opr = db->SqlText(operatorNo);
  std::string sql;
  if (mode == 0) {
    sql = FormatStr("Update gbSheet Set FK=0,OPR%d='' Where FK=%d And OPR%d='%s' And OPR%d=''",
                    4 + kind, batch, 4 + kind, opr.c_str(), 6 + kind);
  } else {
    const int mark = 4 + kind + 2 * mode;
    sql = FormatStr("Update gbSheet Set OPR%d='' Where FK=%d And OPR%d='%s'", mark, batch, mark,
                    opr.c_str());
  }
  return db->ExecuteSQL(sql + BankFilter(kind, from, to, prefix, false, db));
}
