/*
 * Reports a stale document only when the comparison failed and the change is not spoiled.
 */
#include "weighing/TsShownRows.h"

#include "core/SmDatabase.h"

bool TsStillAsShown(bool asShown, CSmDatabase* db, bool* stale) {
  if (stale) *stale = !asShown && !db->Spoiled();
  return asShown;
}
