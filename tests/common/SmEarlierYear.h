#pragma once
// A server year as earlier versions of the program made it on a cluster installed in a
// language's locale (zh_CN.UTF-8 on the tests' cluster, as on a mill's server): a plain Create
// Database, which takes the cluster's order, and tables whose text columns have no order of
// their own, so that every text compares in the language's order (':' before '0').
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SmDatabase.h"
#include "tests/core/test_server_fixture.h"

// Makes database `name` with a plain Create Database on the test cluster (dropping one left by
// an earlier run) and leaves it open on `db` (kind 2).
inline void SmMakeYearAsEarlierVersionsDid(CSmDatabase& db, const std::string& name) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  CSmDatabase master(2);
  ASSERT_TRUE(master.Open("master", SmPgLogin(2))) << master.LastError();
  master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  ASSERT_TRUE(master.ExecuteSQL("Create Database " + name));
  ASSERT_EQ(master.QueryInt("Select Count(*) From pg_database Where datname='" + name +
                            "' And datcollate<>'C'"),
            1)
      << "the test cluster is in the C locale: scripts/pg.sh makes it in zh_CN.UTF-8";
  db.SetKind(2);
  ASSERT_TRUE(db.Open(name, SmPgLogin(2))) << db.LastError();
}

// Gives every text column of the tables on `db` the database's own order again, as the tables
// of earlier versions had it.
inline void SmGiveTextsTheDatabasesOrder(CSmDatabase& db) {
  std::vector<std::string> rows[3];
  db.QueryStrings(
      "Select c.relname,a.attname,format_type(a.atttypid,a.atttypmod) From pg_attribute a Join "
      "pg_class c On c.oid=a.attrelid Where c.relkind='r' And c.relnamespace=(Select oid From "
      "pg_namespace Where nspname=current_schema()) And a.attnum>0 And Not a.attisdropped And "
      "a.attcollation<>0",
      rows, 3);
  for (size_t k = 0; k < rows[0].size(); ++k)
    ASSERT_TRUE(db.ExecuteSQL("Alter Table \"" + rows[0][k] + "\" Alter Column \"" + rows[1][k] +
                              "\" Type " + rows[2][k] + " Collate \"default\""));
}
