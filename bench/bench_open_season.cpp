// Opening a season's data file at the log-in: 900,000 tickets of 90,000 farmers from the season
// maker, a deduction row on every third cane slip. Timed, best of three rounds taken in turns:
// the log-in dialog's look at the chosen file (the engine's check of every page, the file's
// tables, program stamp and operator) and the log-in after the dialog (rights, stamp, business
// months, the tables with their upgrades and the slip repair, the work session), as the program
// does them; beside the floor through the bare SQLite C API on a copy of the same file in the
// same run: the file opened, its pages checked and the slips' agreement read by hand from the
// same indexes in one write transaction. Apart: the slip repair alone beside those reads. When
// the test cluster is given (SM_PG_HOST, SM_PG_PORT, SM_PG_USER, SM_PG_PASSWORD, as
// scripts/pg.sh prints them), the same on a server database holding the season, beside the same
// reads sent through one connection. A first argument "small" takes 200,000 tickets.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/SmServerYearFile.h"
#include "bench/bench_bare.h"
#include "bench/bench_folder.h"
#include "bench/bench_server.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "product/TsApp.h"
#include "tools/season_file/TsSeasonFile.h"
#include "weighing/TsSlipOps.h"

namespace {

const int kYear = 2016;
const int kRounds = 3;
const double kGoalSeconds = 1.5;
const char* const kOperator = "102";
const char* const kServerCode = "0901";  // the account set of the server database

void Print(const std::string& name, double ours, double floor) {
  std::printf("  %-44s %9.1f ms %9.1f ms %7.2f\n", name.c_str(), ours * 1000, floor * 1000,
              ours / floor);
  std::fflush(stdout);
}

// The slips' agreement written by hand, as the repair must read it: per kind, the distinct sets
// of the columns a slip gives its tickets against the distinct slips, from the index of the
// settled tickets; and the cane slips whose deduction row lies outside their batch.
const char* SlipColumns(int k) {
  return k == 0 ? "JN0,JT0,KNO0,OPR2,OPR4,OPR6,FK" : "JN1,JT1,KNO1,OPR3,OPR5,OPR7";
}

std::string SlipCheck(int k) {
  return FormatStr(
      "Select (Select Count(*) From (Select Distinct %s From gbSheet Where JN%d<>'') a)-"
      "(Select Count(*) From (Select Distinct JN%d From gbSheet Where JN%d<>'') b)",
      SlipColumns(k), k, k, k);
}

const char* const kBatchCheck =
    "Select Count(*) From gbSheet g,jsSheet j Where g.JN0<>'' And j.LB='0' And j.DB='0' And "
    "j.DH=g.JN0 And j.FK<>g.FK And (g.FK=0 Or j.FK=0)";

// A deduction row (an advance taken back) on every third cane slip.
const char* const kDeductions =
    "Insert Into jsSheet(LB,DB,T,TH,DH,KNO,MRY,OPR0,OPR1,MU0,MU1,MY0,MY1,MY2,MY3,MY4,MY5,MY6,MY7,"
    "MY8,MY9,MY10,MY11,MY12,MY13,MY14,FK) Select '0','0',max(JT0),'000000',JN0,max(KNO0),'',"
    "'102','',0,0,10,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 From gbSheet Where JN0<>'' Group By JN0 "
    "Having Cast(JN0 As Integer)%3=0";

class COpenBench {
 public:
  COpenBench(int& argc, char** argv) : m_qt(Offscreen(argc), argv) {
    SmUseCNumericLocale();
    CSmMessageService::Instance().SetTestMode(true);
    m_app.SelectModuleInfo();
    m_app.CreateDataTypes();
    m_shape.tickets = argc > 1 && std::string(argv[1]) == "small" ? 200000 : 900000;
    m_shape.farmers = m_shape.tickets / 10;
    m_shape.drivers = 999;
    m_shape.places = m_shape.farmers / 100;
    m_shape.ticketNoLen = 7;
  }

  int Run() {
    const std::string path = TsMakeSeasonFile(m_app, m_folder.Path().string(), kYear, m_shape);
    if (path.empty() || !AddDeductions(path)) {
      std::printf("bench_open_season: the season file could not be made\n");
      return 1;
    }
    // The first log-in brings the file up to date (indexes added since the season maker made
    // it); the floor's copy is taken after it.
    CSmEnvironment chosen = Chosen(0, path, {});
    if (!LogIn(chosen)) return 1;
    const std::string bare = m_folder / "bare.tsd";
    std::filesystem::copy_file(path, bare);
    if (!IndexSlips(bare)) return 1;
    std::printf("bench_open_season: %d tickets, %ld deduction rows, a file of %.0f MB\n",
                m_shape.tickets, CBenchBare(bare).Count("Select Count(*) From jsSheet"),
                std::filesystem::file_size(path) / 1048576.0);
    std::printf("  %-44s %12s %12s %7s\n", "", "program", "floor", "ratio");
    OnFile(chosen, bare);
    OnServer(path);
    return 0;
  }

 private:
  static int& Offscreen(int& argc) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
  }

  // The floor reads the slips' columns from an index of the settled tickets of each kind.
  static std::string SlipIndex(int k) {
    return FormatStr("CREATE INDEX IF NOT EXISTS gbSheet%d ON gbSheet(%s) WHERE JN%d<>''", 10 + k,
                     SlipColumns(k), k);
  }

  static bool IndexSlips(const std::string& path) {
    CBenchBare bare(path);
    for (int k = 0; k < 2; ++k) {
      if (!bare.Run(SlipIndex(k))) {
        std::printf("bench_open_season: the floor's index cannot be made\n");
        return false;
      }
    }
    return true;
  }

  bool AddDeductions(const std::string& path) {
    CSmDatabase db;
    return db.Open(path) && db.ExecuteSQL(kDeductions);
  }

  // The environment the log-in dialog hands over for `file` of kind 0 or of a server.
  CSmEnvironment Chosen(int kind, const std::string& file, const CSmConnInfo& login) {
    CSmEnvironment env(kind);
    env.SetRootDir(m_folder.Path().string());
    if (kind != 0) env.SetConnInfo(login);
    env.SetDataFileName(file);
    env.SetOperatorNo(kOperator);
    return env;
  }

  // The dialog's look at the file as the clerk chooses it, then the log-in after the dialog;
  // the session is ended and the file closed again after it, as a switch does.
  bool LogIn(const CSmEnvironment& chosen, double* look = nullptr, double* after = nullptr) {
    CSmEnvironment copy(chosen);
    bool opened = false;
    const double looked = BenchTimed([&] {
      opened =
          copy.OpenFile(chosen.GetConnInfo().server, chosen.GetDataFileName(), kOperator, false);
      copy.Close();
    });
    m_app.m_env = chosen;
    const double logged = BenchTimed([&] { opened = opened && m_app.OpenChosenFile(false); });
    m_app.m_opLog.EndWork();
    m_app.m_env.Close();
    if (!opened) {
      std::printf("  the log-in failed: %s\n", CSmMessageService::Instance().LastText().c_str());
      return false;
    }
    if (look) *look = std::min(*look, looked);
    if (after) *after = std::min(*after, logged);
    return true;
  }

  // The slip repair of both kinds in one transaction, as the log-in runs it.
  static double Repair(CSmDatabase& db) {
    return BenchTimed([&] {
      SmRunInTransaction(&db, [&] { return TsSlipRepair(0, &db) && TsSlipRepair(1, &db); });
    });
  }

  static double BareChecks(CBenchBare& db) {
    return BenchTimed([&] {
      db.Run("BEGIN IMMEDIATE");
      if (db.Count(SlipCheck(0)) != 0 || db.Count(SlipCheck(1)) != 0 || db.Count(kBatchCheck) != 0)
        std::printf("  the floor finds slips to repair\n");
      db.Run("COMMIT");
    });
  }

  void OnFile(const CSmEnvironment& chosen, const std::string& barePath) {
    double look = 1e9, after = 1e9, floor = 1e9, pages = 1e9, checks = 1e9, repair = 1e9;
    for (int r = 0; r < kRounds; ++r) {
      if (!LogIn(chosen, &look, &after)) return;
      const double opened = BenchTimed([&] {
        CBenchBare bare(barePath);
        pages = std::min(pages, BenchTimed([&] { bare.Count("PRAGMA quick_check(1)"); }));
        checks = std::min(checks, BareChecks(bare));
      });
      floor = std::min(floor, opened);
      CSmDatabase db;
      if (db.Open(chosen.GetDataFileName())) repair = std::min(repair, Repair(db));
    }
    Print("data file: the dialog's look at the file", look, pages);
    Print("data file: the log-in after the dialog", after, checks);
    Print("data file: open the file, both together", look + after, floor);
    Print("data file: of which the slip repair", repair, checks);
    std::printf(
        "  data file: %.2f s to open, %s\n", look + after,
        look + after < kGoalSeconds ? "within the goal of 1.5 s" : "ABOVE THE GOAL OF 1.5 s");
  }

  void OnServer(const std::string& path) {
    const std::optional<CSmConnInfo> cluster = BenchServerLogin("  on PostgreSQL");
    if (!cluster) return;
    const CSmConnInfo& login = *cluster;
    const std::string name = SmServerDatabaseName("tsd", kServerCode, kYear);
    DropServerDatabase(login, name);
    if (!CopySeason(login, name, path)) {
      std::printf("  the season could not be copied to the server\n");
      DropServerDatabase(login, name);
      return;
    }
    m_app.m_env.WriteDbLogin(login);  // as the log-in dialog keeps it for the server
    const CSmEnvironment chosen = Chosen(2, name, login);
    double look = 1e9, after = 1e9, connect = 1e9, checks = 1e9, repair = 1e9;
    for (int r = 0; r < kRounds; ++r) {
      if (!LogIn(chosen, &look, &after)) break;
      CSmDatabase db(2);
      connect = std::min(connect, BenchTimed([&] { db.Open(name, login); }));
      checks = std::min(checks, BenchTimed([&] {
                          db.BeginTrans();
                          if (db.QueryInt(SlipCheck(0)) != 0 || db.QueryInt(SlipCheck(1)) != 0 ||
                              db.QueryInt(kBatchCheck) != 0)
                            std::printf("  the floor finds slips to repair\n");
                          db.CommitTrans();
                        }));
      repair = std::min(repair, Repair(db));
      db.Close();
    }
    Print("server: open the database at the log-in", look + after, connect + checks);
    Print("server: of which the slip repair", repair, checks);
    DropServerDatabase(login, name);
  }

  // The season's tables in a new server database of the year, with the floor's indexes, vacuumed
  // and analysed as the server's own maintenance keeps them.
  bool CopySeason(const CSmConnInfo& login, const std::string& name, const std::string& path) {
    CSmDatabase file;
    CSmDatabase server(2);
    if (!file.Open(path) || !server.CreateDatabase(login, name)) return false;
    m_app.AfterOpen(&server);
    std::vector<std::string> tables;
    file.GetUserTables(&tables);
    bool copied = true;
    for (const std::string& table : tables) {
      if (!server.TableExists(table)) continue;
      server.ExecuteSQL("Delete From " + table);
      copied = CSmDatabase::CopyTable(&file, &server, table) && copied;
    }
    return copied && server.ExecuteSQL(SlipIndex(0)) && server.ExecuteSQL(SlipIndex(1)) &&
           server.ExecuteSQL("Vacuum Analyze");
  }

  static void DropServerDatabase(const CSmConnInfo& login, const std::string& name) {
    CSmDatabase master(2);
    if (master.Open("master", login))
      master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  }

  QApplication m_qt;
  CBenchFolder m_folder{"bench_open_season"};
  bool m_config = Config();  // the program's settings in the run's folder, before the program
  CTsApp m_app;
  TsSeasonShape m_shape;

  bool Config() {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_folder / "config"));
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  COpenBench bench(argc, argv);
  return bench.Run();
}
