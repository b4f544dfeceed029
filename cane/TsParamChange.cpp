/*
 * Builds the SQL that rewrites stored data when a cane parameter changes, and saves one parameter
 * change. The statements cover shorter or longer code levels, code lengths, the start month, moved
 * item columns and moved link-parameter columns. Each statement is written in the data file's form
 * with Mid(, and RunRewrite derives the server's form from it. TsSaveParamChange runs a change's
 * rewrites first, then empties a freed row, writes the log row and saves the parameter row, all
 * inside one SmRunInTransaction call.
 */
#include "cane/TsParamChange.h"

#include "app/SmOpLog.h"
#include "cane/TsDataType.h"
#include "cane/TsItems.h"
#include "core/SmCsRecord.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"

namespace {

constexpr int kParamModule = 16;
constexpr int kParamLogItem = 0;

bool RunRewrite(CSmDatabase* db, const std::string& jet) {
  // The server text is the same statement with every "Mid(" replaced by "Substring(", so rewrites
  // must use Mid( and never Substring( themselves.
  return db->ExecuteSQL(jet, ReplaceAll(jet, "Mid(", "Substring("));
}

// Deletes the parameter's row and inserts it anew with the name and value.
bool SaveRow(CSmDatabase* db, long csN, const std::string& name, const std::string& value) {
  CSmCsRecord record(db);
  record.Set(CTsDataType::kParamGroup, csN, name, value);
  // Insert runs only when Delete reports success, so a failed delete never leaves a second row.
  return record.Delete(CTsDataType::kParamGroup, csN) && record.Insert();
}

// Level statements of one column: cut `oldLen - newLen` characters after the prefix, or put
// zeros there, in every value longer than the prefix.
std::string LevelRewrite(const char* table, const std::string& column, const char* condition,
                         int prefix, int oldLen, int newLen) {
  const char* c = column.c_str();
  // Shrinking keeps the prefix and skips the cut characters: prefix 2, old 3, new 2 gives
  // Left(c,2)+Mid(c,4,30), so "01234" becomes "0134". The condition text is put straight before
  // Len, so it is empty or ends in "And ".
  if (newLen < oldLen) {
    return FormatStr("Update %s Set %s=Left(%s,%d)+Mid(%s,%d,30) Where %sLen(rtrim(%s))>%d", table,
                     c, c, prefix, c, prefix + oldLen - newLen + 1, condition, c, prefix);
  }
  // Reached with newLen >= oldLen: prefix 2, old 2, new 4 gives Left(c,2)+'00'+Mid(c,3,30), so
  // "0123" becomes "010023".
  const std::string zeros(static_cast<size_t>(newLen - oldLen), '0');
  return FormatStr("Update %s Set %s=Left(%s,%d)+'%s'+Mid(%s,%d,30) Where %sLen(rtrim(%s))>%d",
                   table, c, c, prefix, zeros.c_str(), c, prefix + 1, condition, c, prefix);
}

}  // namespace

bool TsSaveParamChange(CSmDatabase* db, const CTsParamChange& change) {
  return SmRunInTransaction(db, [&] {
    for (const std::string& jet : change.rewrites) {
      if (!RunRewrite(db, jet)) return false;
    }
    // A freed number has its row at CsN 200 + number, e.g. 3 gives 203, saved with an empty name
    // and value.
    if (change.emptiedNumber >= 0 && !SaveRow(db, 200 + change.emptiedNumber, {}, {})) return false;
    // The log code is 16 * 100 + 0 = 1600; the row saved is CsN number + 100 * kind, e.g. kind 1,
    // number 5 gives 105. The row is saved only when the log write succeeds.
    return CSmOpLog::WriteWith(db, kParamModule * 100 + kParamLogItem, change.logNote) &&
           SaveRow(db, change.number + 100L * change.kind, change.name, change.value);
  });
}

std::vector<std::string> TsLevelLengthRewrites(bool farmer, int prefix, int oldLen, int newLen) {
  // Equal lengths need no statements at all.
  if (oldLen == newLen) return {};
  std::vector<std::string> rewrites{
      LevelRewrite(farmer ? "NHDir" : "GP", "KNO", "", prefix, oldLen, newLen),
      LevelRewrite("gbSheet", farmer ? "KNO0" : "KNO3", "", prefix, oldLen, newLen)};
  // The non-farmer case stops at two statements, the variety codes and gbSheet's KNO3; farmers get
  // four.
  if (!farmer) return rewrites;
  rewrites.push_back(LevelRewrite("jsSheet", "KNO", "LB='0' And ", prefix, oldLen, newLen));
  // The places' regions are farmer codes too.
  rewrites.push_back(LevelRewrite("AdrDir", "QY", "", prefix, oldLen, newLen));
  return rewrites;
}

// Only parameters 5, 6 and 12 have columns; any other gives an empty list, and so no rewrites.
// Conditions start with "And" because they are appended after "Where column<>''".
std::vector<CTsCodeColumn> TsCodeLengthColumns(int param) {
  switch (param) {
    case 5:
      return {{"DriverDir", "KNO", "", true},
              {"gbSheet", "KNO1", "", false},
              {"jsSheet", "KNO", "And LB='1'", false}};
    case 6:
      return {{"AdrDir", "KNO", "", true}, {"gbSheet", "KNO2", "", false}};
    case 12:
      return {{"gbSheet", "DH", "", true},
              {"gbSheet", "JN0", "", true},
              {"gbSheet", "JN1", "", true},
              {"jsSheet", "DH", "", true}};
    default:
      return {};
  }
}

std::vector<std::string> TsCodeLengthRewrites(int param, int oldLen, int newLen) {
  std::vector<std::string> rewrites;
  if (oldLen == newLen) return rewrites;
  // Zeros are built only for growth; on shrinking the string stays empty and unused.
  const std::string zeros(static_cast<size_t>(newLen > oldLen ? newLen - oldLen : 0), '0');
  for (const CTsCodeColumn& c : TsCodeLengthColumns(param)) {
    // Shrinking drops leading characters: old 5, new 3 gives Mid(c,3,30), so "00123" becomes
    // "123"; growing from 3 to 5 prefixes "00". Empty values are never touched.
    if (newLen < oldLen) {
      rewrites.push_back(FormatStr("Update %s Set %s=Mid(%s,1+%d,30) Where %s<>'' %s", c.table,
                                   c.column, c.column, oldLen - newLen, c.column, c.condition));
    } else {
      rewrites.push_back(FormatStr("Update %s Set %s='%s'+%s Where %s<>'' %s", c.table, c.column,
                                   zeros.c_str(), c.column, c.column, c.condition));
    }
  }
  return rewrites;
}

std::vector<std::string> TsStartMonthRewrites(const std::string& firstDay) {
  std::vector<std::string> rewrites;
  for (const char* sheet : {"gb", "js"})
    rewrites.push_back(FormatStr("Update %sSheet Set T='%s' Where DH=''", sheet, firstDay.c_str()));
  return rewrites;
}

CTsItemColumn TsItemColumn(bool slip, int kind, int itemNo) {
  // A slip item's money column is its item number; a ticket item's column comes from
  // TsTicketMoneyColumn.
  return {slip, kind, slip ? itemNo : TsTicketMoneyColumn(kind, itemNo)};
}

std::string TsItemColumnCountSql(const CTsItemColumn& column) {
  if (!column.slip) return FormatStr("Select Count(*) From gbSheet Where MY%d<>0", column.my);
  return FormatStr("Select Count(*) From jsSheet Where LB='%d' And MY%d<>0", column.kind,
                   column.my);
}

std::string TsItemMoveRewrite(const CTsItemColumn& from, const CTsItemColumn& to) {
  if (!from.slip) {
    // Copy and zero happen in one statement, over every gbSheet row; the slip form limits itself
    // to rows of the source kind.
    return FormatStr("Update gbSheet Set MY%d=MY%d,MY%d=0", to.my, from.my, from.my);
  }
  return FormatStr("Update jsSheet Set MY%d=MY%d,MY%d=0 Where LB='%d'", to.my, from.my, from.my,
                   from.kind);
}

std::string TsLinkParamTable(bool place) {
  return place ? "AdrDir" : "NHDir";
}

std::string TsLinkParamMoveRewrite(bool place, int from, int to) {
  // As with item columns, the target CS column gets the value and the source is zeroed in the same
  // statement.
  return FormatStr("Update %s Set CS%d=CS%d,CS%d=0", TsLinkParamTable(place).c_str(), to, from,
                   from);
}

int TsSignificantLength(const std::string& value) {
  const std::string trimmed = TrimChars(value);
  const size_t first = trimmed.find_first_not_of('0');
  // Leading zeros do not count: "00120" gives 3, and an all-zero or empty value gives 0.
  return first == std::string::npos ? 0 : static_cast<int>(trimmed.size() - first);
}
