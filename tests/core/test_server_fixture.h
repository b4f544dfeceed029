#pragma once
// The server tests run on the PostgreSQL cluster the test script starts on loopback
// (SM_PG_HOST, SM_PG_PORT, SM_PG_USER, SM_PG_PASSWORD). A test that cannot reach it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "platform/SmMessage.h"
#include "tests/common/SmTestMain.h"

inline const char* kSmTestDsn = "SmTestPg";

inline std::string SmPgEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The login of kind 1 (through the user data source kSmTestDsn) or kind 2 (the server by name).
inline CSmConnInfo SmPgLogin(int kind) {
  CSmConnInfo info(kind);
  info.server =
      kind == 1 ? std::string(kSmTestDsn) : SmPgEnv("SM_PG_HOST") + "," + SmPgEnv("SM_PG_PORT");
  info.user = SmPgEnv("SM_PG_USER");
  info.password = SmPgEnv("SM_PG_PASSWORD");
  return info;
}

// Writes the user data source of the test cluster into an odbc.ini of the test home (the
// driver manager finds the user's file through ODBCINI, not through HOME).
inline bool SmPgWriteTestDsn() {
  setenv("ODBCINI", (SmTestHome() + "/.odbc.ini").c_str(), 1);
  return SmConfigDataSource(
      SM_DSN_ADD, "PostgreSQL Unicode",
      {std::string("DSN=") + kSmTestDsn, "Description=SQL Server 数据源",
       "Server=" + SmPgEnv("SM_PG_HOST") + "," + SmPgEnv("SM_PG_PORT"), "DataBase=master"});
}

// A fresh, empty server database `name`, left open on `db` (of kind 1 or 2).
inline void SmFreshServerDatabase(CSmDatabase& db, const std::string& name) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty())
      << "SM_PG_* not set: run the tests through scripts/test.sh (make test)";
  ASSERT_TRUE(SmPgWriteTestDsn());
  const CSmConnInfo login = SmPgLogin(db.GetKind());
  {
    CSmDatabase master(db.GetKind());
    ASSERT_TRUE(master.Open("master", login)) << "cannot reach the test server";
    ASSERT_TRUE(master.OnPostgres());
    master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  }
  ASSERT_TRUE(db.CreateDatabase(login, name)) << db.LastError();
  ASSERT_TRUE(db.IsOpen());
}

// The databases of the names this test process derived, dropped once its tests have run: a
// database named so, or a year file of one (the name, an account set's code and a year). A
// whole run would otherwise leave gigabytes on the test cluster. SM_TEST_KEEP_HOME keeps them
// with the test home. Stations are forked and end with _exit, so only the test's process drops.
class CSmServerTestDatabases : public testing::Environment {
 public:
  static std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
  }
  void TearDown() override {
    if (Names().empty() || SmPgEnv("SM_PG_PORT").empty() || std::getenv("SM_TEST_KEEP_HOME"))
      return;
    CSmDatabase master(2);
    if (!master.Open("master", SmPgLogin(2))) return;
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
      std::vector<std::string> made;
      const std::string literal = master.SqlText(name);
      master.QueryStrings("Select datname From pg_database Where datname='" + literal +
                              "' Or (left(datname," + std::to_string(name.size()) + ")='" +
                              literal + "' And substr(datname," + std::to_string(name.size() + 1) +
                              ") ~ '^[0-9a-z]{4}[0-9]{4}$')",
                          &made, 1);
      for (const std::string& database : made)
        master.ExecuteSQL("Drop Database If Exists \"" + database + "\" With (FORCE)", {}, 128,
                          false);
    }
  }
};
inline testing::Environment* const kSmServerTestDatabases =
    testing::AddGlobalTestEnvironment(new CSmServerTestDatabases);

// A server database per test, lower-case name derived from the test, at most `length`
// characters. Tests run side by side on one server, so no two tests may share a name: a name
// too long is cut and ends in a hash of the whole, which tells apart the kinds of a
// parameterised test (".../1", ".../2") that the cut would lose.
inline std::string SmServerTestName(const std::string& prefix, size_t length = 60) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + "_" + info->test_suite_name() + "_" + info->name();
  uint32_t hash = 2166136261u;  // FNV-1a over the whole name
  for (char& c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  }
  if (name.size() > length) {
    char tail[10];
    std::snprintf(tail, sizeof tail, "_%08x", static_cast<unsigned>(hash));
    name = name.substr(0, length - 9) + tail;
  }
  CSmServerTestDatabases::Names().push_back(name);
  return name;
}

// The tables of the server database on `db` that hold rows of which the planner has no column
// statistics: no ANALYZE has looked at them yet.
inline std::vector<std::string> SmPgTablesWithoutStatistics(CSmDatabase& db) {
  std::vector<std::string> tables, without;
  db.GetUserTables(&tables);
  for (const std::string& table : tables) {
    if (db.QueryInt("Select Count(*) From " + table) > 0 &&
        db.QueryInt("Select Count(*) From pg_stats Where schemaname=current_schema() And "
                    "tablename='" +
                    db.SqlText(table) + "'") == 0)
      without.push_back(table);
  }
  return without;
}
