#pragma once
// A fault a test puts into the engine: a trigger that makes every insert, update or delete of a
// table fail, on the data file and on the server alike, as a write the engine refuses would.
#include <gtest/gtest.h>

#include <string>

#include "core/SmDatabase.h"

// From now on every `event` (INSERT, UPDATE, DELETE) on `table` fails in the engine of `db`.
inline void SmFailEvery(CSmDatabase& db, const std::string& event, const std::string& table) {
  const std::string trigger = "sm_fail_" + event + "_" + table;
  std::string error;
  if (db.GetKind() == 0) {
    ASSERT_TRUE(db.Backend()->Execute("CREATE TRIGGER " + trigger + " BEFORE " + event + " ON " +
                                          table + " BEGIN SELECT RAISE(ABORT,'injected'); END",
                                      &error))
        << error;
    return;
  }
  ASSERT_TRUE(db.Backend()->Execute(
      "CREATE OR REPLACE FUNCTION sm_fail() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
      "'injected'; END $$ LANGUAGE plpgsql",
      &error))
      << error;
  ASSERT_TRUE(db.Backend()->Execute("CREATE TRIGGER " + trigger + " BEFORE " + event + " ON " +
                                        table + " FOR EACH ROW EXECUTE FUNCTION sm_fail()",
                                    &error))
      << error;
}

// Takes SmFailEvery's trigger away again.
inline void SmStopFailing(CSmDatabase& db, const std::string& event, const std::string& table) {
  const std::string trigger = "sm_fail_" + event + "_" + table;
  std::string error;
  ASSERT_TRUE(db.Backend()->Execute(
      db.GetKind() == 0 ? "DROP TRIGGER " + trigger : "DROP TRIGGER " + trigger + " ON " + table,
      &error))
      << error;
}
