// The restore of a season's backup (200,000 tickets, or the number SM_BENCH_TICKETS says) beside
// the program's own conversion of the same season, on both engines, in one run: on the server,
// the data file converted into a new server database beside the backup restored onto that
// database; on the data file, the server database converted into a new data file beside the
// backup restored onto that data file. Both directions of both engines need the test cluster
// (SM_PG_HOST, SM_PG_PORT, SM_PG_USER, SM_PG_PASSWORD, as scripts/pg.sh prints them). Best of
// three rounds, taken in turn; the ratio of the restore to the conversion.
#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "admin/SmMDBBak.h"
#include "admin/SmYearFileMaker.h"
#include "bench/bench_bare.h"
#include "bench/bench_season.h"
#include "bench/bench_server.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmOdbcBackend.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"

namespace {

const int kYear = 2016;
const int kRounds = 3;

int Tickets() {
  const std::string env = BenchEnv("SM_BENCH_TICKETS");
  return env.empty() ? 200000 : static_cast<int>(StrToLongDef(env, 200000));
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void DropServerDatabase(const CSmConnInfo& login, const std::string& name) {
  CSmDatabase master(2);
  if (master.Open("master", login))
    master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
}

// The data source the conversion into a data file reads the server database through, kept in
// the run's folder, with its log-in saved beside the server's.
const char kDataSource[] = "SmBenchRestore";

bool AddDataSource(CSmApp& app, const CBenchFolder& folder, const CSmConnInfo& login) {
  qputenv("ODBCINI", QByteArray::fromStdString(folder / "odbc.ini"));
  CSmConnInfo source = login;
  source.server = kDataSource;
  return SmConfigDataSource(
             SM_DSN_ADD, "PostgreSQL Unicode",
             {std::string("DSN=") + kDataSource, "Server=" + login.server, "DataBase=master"}) &&
         app.m_env.WriteDbLogin(source);
}

// The program's conversion of `source` (of the other engine) into the new file `target` of
// `kind`; its seconds, or -1 after saying why it failed.
double Convert(CSmApp& app, const CSmConnInfo& login, int kind, const std::string& source,
               const std::string& target) {
  SmYearFileJob job;
  job.kind = kind;
  job.server = kind == 0 ? std::string() : login.server;
  job.folder = std::filesystem::path(target).parent_path().string();
  job.newFile = target;
  job.year = kYear;
  job.convert = true;
  job.sourceServer = kind == 0 ? std::string(kDataSource) : std::string();
  job.sourceFile = source;
  bool failed = false;
  const double seconds =
      BenchTimed([&] { failed = static_cast<bool>(SmMakeYearFile(app, job, false)); });
  if (!failed) return seconds;
  std::printf("  the conversion into %s failed: %s\n", target.c_str(),
              CSmMessageService::Instance().LastText().c_str());
  return -1;
}

// The backup at `archive` restored onto `db`; its seconds, or -1 after saying why it failed.
double Restore(CSmDatabase& db, const std::string& archive) {
  bool restored = false;
  const double seconds = BenchTimed([&] { restored = CSmMDBBak(db).LoadBackup(archive, 2); });
  if (restored && db.IsOpen()) return seconds;
  std::printf("  the restore onto %s failed: %s\n", db.GetFileName(true).c_str(),
              CSmMessageService::Instance().LastText().c_str());
  return -1;
}

void Print(const std::string& what, double restore, double conversion, long tickets) {
  std::printf("  %-12s %8.3f s %8.3f s %7.2f   %ld tickets\n", what.c_str(), restore, conversion,
              conversion > 0 ? restore / conversion : 0, tickets);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int tickets = Tickets();
  CBenchSeason season(argc, argv, "bench_restore");
  TsSeasonShape shape;
  shape.tickets = tickets;
  shape.farmers = std::max(tickets / 10, 1000);
  const std::string path = season.MakeFile(kYear, shape);
  if (path.empty()) return 1;
  const std::optional<CSmConnInfo> login = BenchServerLogin("bench_restore");
  if (!login) return 0;
  // The program's settings, the server's log-in among them, in the run's folder.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(season.Folder() / "config"));
  if (!season.App().m_env.WriteDbLogin(*login) ||
      !AddDataSource(season.App(), season.Folder(), *login)) {
    std::printf("the server's log-in and data source cannot be kept\n");
    return 1;
  }
  const std::string archive = season.Folder() / "season.bak";
  {
    CSmDatabase file(0);
    if (!file.Open(path) || !CSmMDBBak(file).SaveBackup(archive)) {
      std::printf("the season's backup cannot be made\n");
      return 1;
    }
  }
  const std::string name = FormatStr("sm_bench_restore_%d", tickets);
  const std::string converted = season.Folder() / "converted.tsd";
  std::printf("restore and conversion, %d tickets, load average %s\n", tickets,
              LoadAverage().c_str());
  std::printf("  %-12s %10s %10s %7s\n", "engine", "restore", "conversion", "ratio");
  double restore[2] = {0, 0}, conversion[2] = {0, 0};
  long restored[2] = {0, 0};
  for (int r = 0; r < kRounds; ++r) {
    // The server: the data file converted into a new database, then the backup restored onto it.
    DropServerDatabase(*login, name);
    BenchKeepBest(conversion[1], Convert(season.App(), *login, 2, path, name));
    CSmDatabase server(2);
    if (!server.Open(name, *login)) {
      std::printf("  the converted database cannot be opened\n");
      break;
    }
    BenchKeepBest(restore[1], Restore(server, archive));
    restored[1] = server.QueryInt("Select Count(*) From gbSheet");
    // The data file: that database converted into a new data file, then the backup restored
    // onto it.
    std::filesystem::remove(converted);
    BenchKeepBest(conversion[0], Convert(season.App(), *login, 0, name, converted));
    server.Close();
    CSmDatabase file(0);
    if (!file.Open(converted)) {
      std::printf("  the converted data file cannot be opened\n");
      break;
    }
    BenchKeepBest(restore[0], Restore(file, archive));
    restored[0] = file.QueryInt("Select Count(*) From gbSheet");
  }
  DropServerDatabase(*login, name);
  Print("data file", restore[0], conversion[0], restored[0]);
  Print("server", restore[1], conversion[1], restored[1]);
  std::printf("  load average at the end %s\n", LoadAverage().c_str());
  return 0;
}
