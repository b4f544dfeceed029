#include "app/SmServerYearFile.h"

#include <algorithm>

#include "app/SmApp.h"
#include "app/SmEnvironment.h"
#include "core/SmDatabase.h"
#include "core/SmQuery.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"

namespace {

std::string ExtOf(CSmApp& app) {
  return app.GetDataFileExt().empty() ? "tsd" : app.GetDataFileExt();
}

// Whether the server's database `name` is there in another encoding than the program's: it is
// not opened, and says why when a clerk chooses it.
bool InForeignEncoding(CSmDatabase& master, const std::string& name) {
  std::vector<std::string> encoding;
  master.QueryStrings(SmPgEncodingOfSql(master.SqlText(name)), &encoding, 1);
  return !encoding.empty() && !encoding[0].empty() && encoding[0] != kSmPgEncoding;
}

}  // namespace

std::string SmServerDatabaseName(const std::string& ext, const std::string& code, int year) {
  return FormatStr("%s%s%04d", ext.c_str(), code.c_str(), year);
}

int SmListServerAccountSets(int kind, const CSmConnInfo& login, const std::string& ext,
                            std::vector<SmServerAccountSet>& sets, bool yearly) {
  CSmDatabase master(kind);
  if (!master.Open("master", login)) return -1;
  const int length = static_cast<int>(ext.size()) + 4 + (yearly ? 4 : 0);
  const std::string sql =
      master.OnPostgres()
          ? SmPgDatabaseNamesSql(master.SqlText(ext), length)
          : FormatStr(
                "Select name From sysdatabases Where Left(name,%d)='%s' And Len(name)=%d "
                "Order By name",
                static_cast<int>(ext.size()), master.SqlText(ext).c_str(), length);
  std::vector<std::string> names;
  master.QueryStrings(sql, &names, 1);
  for (const std::string& full : names) {
    const std::string code = full.substr(ext.size(), 4);
    const std::string digits = full.substr(ext.size() + 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (sets.empty() || sets.back().code != code) sets.push_back({code, {}, {}});
    if (yearly) sets.back().years.push_back(std::stoi(digits));
  }
  // The name of each set is that of its newest year. PostgreSQL reads no other database from
  // a connection, so each newest database is opened on its own there.
  for (SmServerAccountSet& set : sets) {
    const std::string newest =
        yearly ? SmServerDatabaseName(ext, set.code, set.years.back()) : ext + set.code;
    if (master.OnPostgres()) {
      // A restore holds the year's tables until it ends: its name is not waited for.
      const auto restoring = [&] { return SmServerDatabaseRestoring(master, newest); };
      if (restoring()) {
        set.closed = SmServerAccountSet::Closed::Restoring;
        continue;
      }
      CSmDatabase year(kind);
      if (year.Open(newest, login) && year.TableExists("SysTab"))
        set.name = TrimChars(year.QueryCountString("max(Na) From SysTab"));
      else if (!year.IsOpen() && InForeignEncoding(master, newest))
        set.closed = SmServerAccountSet::Closed::ForeignEncoding;
      // A restore that began meanwhile has held the name from the read.
      if (set.name.empty() && set.closed == SmServerAccountSet::Closed::No && restoring())
        set.closed = SmServerAccountSet::Closed::Restoring;
    } else {
      set.name = TrimChars(
          master.QueryCountString(FormatStr("max(Na) From %s.dbo.SysTab", newest.c_str())));
    }
  }
  std::erase_if(sets, [](const SmServerAccountSet& s) {
    return s.name.empty() && s.closed == SmServerAccountSet::Closed::No;
  });
  return static_cast<int>(sets.size());
}

bool SmCreateServerYearFile(CSmApp& app, int kind, const CSmConnInfo& login,
                            const std::string& code, int year, std::string* name) {
  const std::string database = SmServerDatabaseName(ExtOf(app), code, year);
  if (name) *name = database;
  {
    CSmDatabase master(kind);
    if (!master.Open("master", login) || master.DatabaseExists(database)) return false;
  }
  CSmDatabase db(kind);
  if (!db.CreateDatabase(login, database)) return false;
  app.AfterOpen(&db);
  app.InsertDefaultRows(&db, year);
  // Stamped by this program, as a file the new-year dialog makes: opening it asks nothing.
  CSmEnvironment(kind).CheckVersionStamp(&db, nullptr, nullptr, nullptr);
  const bool made = db.TableExists("SYSTAB") && db.QueryInt("Select Count(*) From SYSTAB") == 1;
  db.Close();
  if (!made) {
    CSmDatabase dropper(kind);
    dropper.DropDatabase(login, database);
  }
  return made;
}
