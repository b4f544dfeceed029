#pragma once
// The merge a place or driver card offers when its row's new code belongs to another row.
#include <string>

#include "app/SmOpLog.h"
#include "cane/TsCodeTable.h"
#include "core/SmString.h"

class CSmDatabase;

// What differs between the kinds of rows a card merges: the question ("...<%s>与<%s>合并吗？" of
// the old and the new code), the log code, the kind's merge and the loading of one row.
template <class Rec>
struct TsMergeKind {
  const char* question;
  int logCode;
  bool (*merge)(const Rec& shown, const std::string& newCode, CSmDatabase* db, bool* stale);
  int (*load)(Rec& rec, const std::string& code, CSmDatabase* db);
};

// Asks whether to merge the row the card showed (`shown`, its code `oldCode` as the card opened
// on it) into the row of `newCode` and, on Yes, merges it as one logged change noted
// "合并：old(name) --> new(the survivor's name)". Ask with no transaction open: the save that found
// the code taken has been rolled back, and the merge checks again that both rows are still as
// they were (`stale` tells that another station changed them). True when merged.
template <class Rec>
bool TsAskAndMerge(const TsMergeKind<Rec>& kind, const Rec& shown, const std::string& oldCode,
                   const std::string& newCode, CSmDatabase* db, bool& stale) {
  if (!TsAskMerge(kind.question, oldCode, newCode)) return false;
  return SmLoggedChange(
      db, kind.logCode, [&] { return kind.merge(shown, newCode, db, &stale); },
      [&] {
        Rec survivor;
        kind.load(survivor, newCode, db);
        return FormatStr("合并：%s(%s) --> %s(%s)", shown.KNO.c_str(), shown.NA.c_str(),
                         newCode.c_str(), survivor.NA.c_str());
      });
}
