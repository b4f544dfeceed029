// A script as the SQL window reads it: split into statements and searched for the keywords it
// refuses and the characters the way to the engine would drop, on the data file and on the
// server. Each statement comes out whole (read again, it is one statement); on the data file, no
// statement the window lets through is one that the engine itself takes for a transaction step
// or an attachment and would run, as SQLite's authorizer reports while it prepares the statement
// the way the data file's back end does (translated, adapted, the first statement of the text).
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/SmSqlDlg.h"
#include "core/SmSqlDialect.h"
#include "core/SmSqlDialectSqlite.h"
#include "core/SmSqlScript.h"
#include "fuzz/SmFuzzSupport.h"

namespace {

class CNoSchema : public CSmSqlSchema {
 public:
  bool IsTable(std::string_view) override { return false; }
  SmSqlType ColumnType(std::string_view, std::string_view) override { return SmSqlType::Unknown; }
};

// What the authorizer saw of the statement being prepared.
int g_transactionSteps = 0;

int Authorize(void*, int action, const char*, const char*, const char*, const char*) {
  if (action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT || action == SQLITE_ATTACH ||
      action == SQLITE_DETACH)
    ++g_transactionSteps;
  return SQLITE_OK;
}

sqlite3* Engine() {
  static sqlite3* db = [] {
    sqlite3* opened = nullptr;
    if (sqlite3_open(":memory:", &opened) != SQLITE_OK) SmFuzzFail("no engine to compare with");
    sqlite3_set_authorizer(opened, Authorize, nullptr);
    return opened;
  }();
  return db;
}

// Whether the engine takes the first statement of `text` for a transaction step or an attachment
// that it would run: one it only describes (EXPLAIN), or cannot prepare, runs none.
bool EngineTakesForATransactionStep(const std::string& text) {
  g_transactionSteps = 0;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(Engine(), text.c_str(), static_cast<int>(text.size()) + 1, &stmt, nullptr);
  const bool runs = stmt && sqlite3_stmt_isexplain(stmt) == 0;
  sqlite3_finalize(stmt);
  return runs && g_transactionSteps > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  for (const SmSqlReader reader : {SmSqlReader::DataFile, SmSqlReader::Server}) {
    const std::vector<std::string> statements = SmSplitSqlScript(script, reader);
    for (const std::string& statement : statements) {
      if (SmSplitSqlScript(statement, reader) != std::vector<std::string>{statement})
        SmFuzzFail("a statement read again is not one statement");
    }
    const bool server = reader == SmSqlReader::Server;
    const bool refused = !SmFindRefusedSqlKeyword(statements, server).empty() ||
                         !SmFindDroppedSqlCharacter(statements, server).empty();
    if (server || refused) continue;
    CNoSchema schema;
    for (const std::string& statement : statements) {
      const std::string translated = SmTranslateSql(false, statement);
      const auto adapted = SmSqliteNeedsAdapting(translated)
                               ? SmAdaptSqlTokensForSqlite(translated, &schema)
                               : std::optional<std::string>(translated);
      if (adapted && EngineTakesForATransactionStep(*adapted))
        SmFuzzFail("a statement the engine takes for a transaction step is let through");
    }
  }
  return 0;
}
