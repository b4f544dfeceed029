#pragma once
// What the place and driver tables share: an insert that refuses a code already there, a delete
// refused while the code is referenced, an update that moves the references to a changed code, a
// merge of one row into another with the code taken, and the next free code; and the names a
// list shows beside the codes of its rows, read at once.
#include <functional>
#include <map>
#include <string>
#include <vector>

class CSmDatabase;

extern const char* const kTsDataFailText;  // "数据操作失败！"

// Why a card's save of the row `code` was refused: another workstation deleted or changed it
// after the card read it.
std::string TsChangedElsewhereText(const std::string& code, bool deleted);

// Runs `insert` in a transaction and keeps it when `table` then holds the code exactly once.
// A failing statement shows its box and kTsDataFailText; an existing code (counted, or refused
// by the table's unique key) answers false alone.
bool TsInsertUnique(CSmDatabase* db, const std::string& insert, const std::string& table,
                    const std::string& code);

// Runs one statement that a unique key of its table may refuse: `duplicate` tells that it did
// (no message then); any other failure shows its box. True when it ran.
bool TsExecuteKeyed(CSmDatabase* db, const std::string& sql, bool& duplicate);

// Runs `remove` in a transaction and keeps it when every count of `references` is 0; a
// referenced code is rolled back and answers false with no message.
bool TsDeleteUnreferenced(CSmDatabase* db, const std::string& remove,
                          const std::vector<std::string>& references);

// "Where KNO='...'" of one code of a code table.
std::string TsCodeWhere(const std::string& code, CSmDatabase* db);

// Code to name of the rows of code table `table` (NHDir, DriverDir, AdrDir, GP) whose codes the
// statement `codes` selects (one column), in one statement however many rows a list shows.
std::map<std::string, std::string> TsCodeNames(const char* table, const std::string& codes,
                                               CSmDatabase* db);
// The name of `code` in `names` (TsCodeNames), empty for a code without a row.
std::string TsCodeName(const std::map<std::string, std::string>& names, const std::string& code);

// A changed row of a code table: the update statement, the table and the two codes, the
// statements that move the references from the old code to the new one, and what a merge does
// first (may be empty). `stillAsShown`, when given, tells whether the stored old row is still the
// one the caller showed (run under the row's lock; a refusal sets the text); `alongside` stores
// what else belongs to the update (false with the text set refuses, false without it is a failed
// statement). A merge uses neither the update statement nor `alongside`.
struct TsCodeChange {
  std::string update;
  std::string table;
  std::string oldCode;  // as given to SqlText
  std::string newCode;
  std::vector<std::string> moveReferences;
  std::function<bool()> beforeMerge;
  std::function<bool(std::string& refusal)> stillAsShown;
  std::function<bool(std::string& refusal)> alongside;
};

// Stores the change in one transaction (a savepoint of the caller's when one is open); the
// references follow a changed code. Nothing is stored when the new code belongs to another row:
// `taken` tells it, and nothing is said, so that the caller can offer the merge once no
// transaction is open. A row another station changed meanwhile is refused with its text (`stale`
// tells it); a failure shows kTsDataFailText. True when stored.
bool TsUpdateCode(CSmDatabase* db, const TsCodeChange& change, bool* taken, bool* stale = nullptr);

// Merges the old row into the row of the new code in one transaction: under the locks of both
// rows the old one must still be as shown and the new code still there, else the merge is refused
// with the changed-elsewhere text (`stale` tells it). Then what a merge does first, the old row is
// deleted, so that the other survives as it is, and the references move to the new code. A
// failure shows kTsDataFailText and changes nothing. True when merged.
bool TsMergeCode(CSmDatabase* db, const TsCodeChange& change, bool* stale = nullptr);

// Asks the merge question `question` ("...<%s>与<%s>合并吗？" of the old and the new code), No
// the default: true when the answer is Yes. A question waits for the clerk: ask it with no
// transaction open.
bool TsAskMerge(const char* question, const std::string& oldCode, const std::string& newCode);

// The highest code of `table` plus 1, padded with "0" to `width` (its right-most digits when
// longer); a table without rows or with a non-numeric highest code gives 1.
std::string TsNextCode(CSmDatabase* db, const std::string& table, int width);

// "Select Count(*) From <table> Where <column>='<code>'" with the code made safe.
long TsCountCode(CSmDatabase* db, const std::string& table, const std::string& column,
                 const std::string& code);
