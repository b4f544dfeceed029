/*
 * Shared write helpers for code tables. Each write runs through InTransaction, which wraps
 * SmRunInTransaction and tells a failed statement (its box shown, then kTsDataFailText) from a
 * plain refusal (no message). TsExecuteKeyed separates a unique-key refusal from other failures.
 * TsUpdateCode and TsMergeCode lock the rows, let the caller check the stored row, run the
 * statements, move the references, and show any refusal text only after the transaction ends.
 * TsCodeNames and TsCodeName look up names in one query, and TsNextCode derives the next numeric
 * code.
 */
#include "cane/TsCodeTable.h"

#include <utility>

#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"

const char* const kTsDataFailText = "数据操作失败！";

namespace {

// Runs `work` in one transaction. A failing statement (the work sets `failed`) has shown its
// box; kTsDataFailText follows it. Any other false answer is a refusal without a message.
bool InTransaction(CSmDatabase* db, const std::function<bool(bool& failed)>& work) {
  // Starts false, so work that returns false without setting it counts as a refusal and shows
  // nothing.
  bool failed = false;
  if (SmRunInTransaction(db, [&] { return work(failed); })) return true;
  // The box is shown only after the transaction has ended, never while it is open.
  if (failed) SmMessageBox(kTsDataFailText, SM_MB_ICONERROR);
  return false;
}

// Stops at the first statement that fails. An empty list gives true.
bool RunAll(CSmDatabase* db, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements)
    if (!db->ExecuteSQL(sql)) return false;
  return true;
}

// Locks the rows of the two codes, the lower code first, so that two stations locking the same
// two rows cannot each hold one and wait for the other.
bool LockCodes(CSmDatabase* db, const std::string& table, std::string first, std::string second) {
  // The codes are compared as strings, so "0102" and "01" always lock "01" first, whichever order
  // the caller gives them in.
  if (second < first) std::swap(first, second);
  return db->LockRows(table, "KNO", TsCodeWhere(first, db)) &&
         db->LockRows(table, "KNO", TsCodeWhere(second, db));
}

// Shows the refusal of another station's change, once the change is over; `stale` tells it.
void TellRefusal(const std::string& refusal, bool* stale) {
  // When `stale` is given it is always written, false when there is no refusal.
  if (stale) *stale = !refusal.empty();
  if (!refusal.empty()) SmMessageBox(refusal, SM_MB_ICONERROR);
}

}  // namespace

std::string TsCodeWhere(const std::string& code, CSmDatabase* db) {
  return "Where KNO='" + db->SqlText(code) + "'";
}

std::map<std::string, std::string> TsCodeNames(const char* table, const std::string& codes,
                                               CSmDatabase* db) {
  // rows[0] holds the codes and rows[1] the names. The loop stops at the shorter list, and emplace
  // keeps the first name when two rows trim to the same code.
  std::vector<std::string> rows[2];
  db->QueryStrings(
      FormatStr("Select rtrim(KNO),NA From %s Where KNO In (%s)", table, codes.c_str()), rows, 2);
  std::map<std::string, std::string> names;
  for (size_t i = 0; i < rows[0].size() && i < rows[1].size(); ++i)
    names.emplace(TrimChars(rows[0][i]), TrimChars(rows[1][i]));
  return names;
}

std::string TsCodeName(const std::map<std::string, std::string>& names, const std::string& code) {
  const auto found = names.find(code);
  return found == names.end() ? std::string() : found->second;
}

std::string TsChangedElsewhereText(const std::string& code, bool deleted) {
  return deleted ? FormatStr("“%s”已被另一工作站删除，本次修改没有保存！", code.c_str())
                 : FormatStr("“%s”已被另一工作站修改，本次修改没有保存！\n请重新打开后再修改。",
                             code.c_str());
}

long TsCountCode(CSmDatabase* db, const std::string& table, const std::string& column,
                 const std::string& code) {
  // The code goes through SqlText before it is quoted, like the one in TsCodeWhere.
  return db->QueryInt(FormatStr("Select Count(*) From %s Where %s='%s'", table.c_str(),
                                column.c_str(), db->SqlText(code).c_str()));
}

bool TsInsertUnique(CSmDatabase* db, const std::string& insert, const std::string& table,
                    const std::string& code) {
  return InTransaction(db, [&](bool& failed) {
    bool duplicate = false;
    // `failed` is set only for a non-key failure. A duplicate returns false with no message.
    failed = !TsExecuteKeyed(db, insert, duplicate) && !duplicate;
    // The count must be exactly 1. Without a unique key, a second row gives 2, and the insert is
    // rolled back.
    return !failed && !duplicate && TsCountCode(db, table, "KNO", code) == 1;
  });
}

bool TsExecuteKeyed(CSmDatabase* db, const std::string& sql, bool& duplicate) {
  duplicate = false;
  if (db->ExecuteSQL(sql, {}, 1, false)) return true;
  duplicate = db->LastFailure() == SmDbFailure::Duplicate;
  if (!duplicate) db->ReportLastFailure();
  return false;
}

bool TsDeleteUnreferenced(CSmDatabase* db, const std::string& remove,
                          const std::vector<std::string>& references) {
  return InTransaction(db, [&](bool& failed) {
    failed = !db->ExecuteSQL(remove, {}, 1);
    if (failed) return false;
    // A count above 0 returns false with `failed` still false, so the delete is rolled back and
    // nothing is shown.
    for (const std::string& count : references)
      if (db->QueryInt(count) > 0) return false;
    return true;
  });
}

bool TsUpdateCode(CSmDatabase* db, const TsCodeChange& change, bool* taken, bool* stale) {
  // Trailing blanks are trimmed first, so "01  " becomes "01" and does not count as a move that
  // would run moveReferences.
  const bool moved = TrimRightSet(change.newCode, " ") != TrimRightSet(change.oldCode, " ");
  bool codeTaken = false;  // the new code belongs to another row
  std::string refusal;
  const bool stored = InTransaction(db, [&](bool& failed) {
    failed = !db->LockRows(change.table, "KNO", TsCodeWhere(change.oldCode, db));
    // stillAsShown runs only after the old row's lock is held, so the row it checks cannot change
    // before the update.
    if (failed || (change.stillAsShown && !change.stillAsShown(refusal))) return false;
    bool duplicate = false;
    failed = !TsExecuteKeyed(db, change.update, duplicate) && !duplicate;
    if (failed) return false;
    // The table's key refuses the new code of another row; without the key it is counted.
    const long rows = duplicate ? 2 : TsCountCode(db, change.table, "KNO", change.newCode);
    // No row: the old one is gone (or the count failed); there is nothing to store.
    failed = rows < 1;
    codeTaken = moved && rows > 1;
    if (failed || codeTaken) return false;
    // References move only when the code itself changed.
    failed = moved && !RunAll(db, change.moveReferences);
    if (failed || !change.alongside || change.alongside(refusal)) return !failed;
    // If alongside refuses with text, `failed` stays false and TellRefusal shows the text. Without
    // text it is a failed statement, and kTsDataFailText is shown.
    failed = refusal.empty();
    return false;
  });
  // `taken` is written after the transaction, whether or not anything was stored.
  if (taken) *taken = codeTaken;
  TellRefusal(refusal, stale);
  return stored;
}

bool TsMergeCode(CSmDatabase* db, const TsCodeChange& change, bool* stale) {
  std::string refusal;
  const bool merged = InTransaction(db, [&](bool& failed) {
    failed = !LockCodes(db, change.table, change.oldCode, change.newCode);
    if (failed || (change.stillAsShown && !change.stillAsShown(refusal))) return false;
    const long target = TsCountCode(db, change.table, "KNO", change.newCode);
    failed = db->Spoiled();  // the count failed
    if (failed) return false;
    // A new code with no row means it was deleted meanwhile. This is a refusal, not a failure.
    if (target < 1) {
      refusal = TsChangedElsewhereText(change.newCode, true);
      return false;
    }
    // The order is beforeMerge, then the delete of the old row, then the reference moves. Each
    // step short-circuits the next, and any failure rolls all of them back.
    failed =
        (change.beforeMerge && !change.beforeMerge()) ||
        !db->ExecuteSQL("Delete From " + change.table + " " + TsCodeWhere(change.oldCode, db)) ||
        !RunAll(db, change.moveReferences);
    return !failed;
  });
  TellRefusal(refusal, stale);
  return merged;
}

bool TsAskMerge(const char* question, const std::string& oldCode, const std::string& newCode) {
  return SmMessageBox(FormatStr(question, oldCode.c_str(), newCode.c_str()),
                      SM_MB_YESNO | SM_MB_ICONQUESTION | SM_MB_DEFBUTTON2) == SM_IDYES;
}

std::string TsNextCode(CSmDatabase* db, const std::string& table, int width) {
  const std::string highest = db->QueryCountString("Max(KNO) From " + table);
  std::string code;
  // Highest "0099" with width 4 gives 100, written as "0100". An empty or non-numeric highest code
  // reads as 0 and gives 1.
  IntToFixedText(StrToIntDef(highest, 0) + 1, code, width, true);
  return code;
}
