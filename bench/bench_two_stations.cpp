// Two workstations committing back to back for five seconds each, one row per transaction: how
// the commits divide between them, beside one station alone. On the data file, on one disk; on
// the server (when the test cluster is named, see bench_server.h), beside the bare ODBC driver
// committing the same rows in the same run, so that what the program adds to a commit shows as
// the ratio of its commits to the bare driver's, on a quiet machine and on one busy at three times
// its cores. Neither station may be locked out, and no commit may fail.
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/bench_server.h"
#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"

namespace {

constexpr auto kRun = std::chrono::seconds(5);
constexpr const char* kServerDatabase = "bench_two_stations";

// One station's commits: true when one more committed. Runs until the time is up; the count
// goes back to the parent through the exit status's pipe.
using Commit = std::function<bool()>;

int CommitBackToBack(const Commit& commit, const char* station, int out) {
  int commits = 0;
  int failures = 0;
  for (const auto end = std::chrono::steady_clock::now() + kRun;
       std::chrono::steady_clock::now() < end;) {
    if (commit()) {
      ++commits;
    } else {
      ++failures;
    }
  }
  std::printf("  station %s: %d commits, %d failed\n", station, commits, failures);
  std::fflush(stdout);
  if (write(out, &commits, sizeof commits) != sizeof commits) return 1;
  return failures == 0 ? 0 : 1;
}

// Runs the stations as processes of their own (each makes its commit in its own process) and
// waits for them; the commits of all of them.
int RunStations(const std::function<int(const char* station, int out)>& station,
                const std::vector<const char*>& names) {
  std::fflush(stdout);  // a child must not print the parent's lines again
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return 0;
  std::vector<pid_t> children;
  for (const char* name : names) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      _exit(station(name, pipeEnds[1]));
    }
    children.push_back(pid);
  }
  close(pipeEnds[1]);
  int total = 0;
  for (int commits = 0; read(pipeEnds[0], &commits, sizeof commits) == sizeof commits;)
    total += commits;
  close(pipeEnds[0]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  return total;
}

// Processes that keep every core busy three times over for their lifetime, as other work on the
// machine would.
class CBusyMachine {
 public:
  CBusyMachine() {
    std::fflush(stdout);
    const unsigned count = 3 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 0; k < count; ++k) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) m_children.push_back(pid);
    }
  }
  ~CBusyMachine() {
    for (pid_t pid : m_children) kill(pid, SIGKILL);
    for (pid_t pid : m_children) waitpid(pid, nullptr, 0);
  }
  CBusyMachine(const CBusyMachine&) = delete;
  CBusyMachine& operator=(const CBusyMachine&) = delete;

 private:
  std::vector<pid_t> m_children;
};

std::string InsertOf(const char* station) {
  return std::string("Insert Into T(W) Values('") + station + "')";
}

// A station of the program on the connection `open` makes.
int ProgramStation(const std::function<bool(CSmDatabase&)>& open, int kind, const char* station,
                   int out) {
  CSmMessageService::Instance().SetTestMode(true);
  CSmDatabase db(kind);
  if (!open(db)) {
    std::printf("  station %s: cannot connect\n", station);
    return 1;
  }
  const std::string insert = InsertOf(station);
  return CommitBackToBack(
      [&] {
        if (db.BeginTrans() && db.ExecuteSQL(insert, {}, 128, false) && db.CommitTrans())
          return true;
        db.Rollback();
        return false;
      },
      station, out);
}

// A station of the bare driver: the same rows, each committed with SQLEndTran.
int BareStation(const std::string& connect, const char* station, int out) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string text = connect;
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                      SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
    return 1;
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  std::string insert = InsertOf(station);
  const int result = CommitBackToBack(
      [&] {
        const bool ok =
            SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(insert.data()), SQL_NTS));
        return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK)) && ok;
      },
      station, out);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return result;
}

void DataFile() {
  const CBenchFolder folder("bench_two_stations");
  const std::string path = folder / "2016.tsd";
  {
    CSmDatabase db(0);
    if (!db.CreateDatabase(CSmConnInfo(0), path) || !db.ExecuteSQL("Create Table T(W Char(1))"))
      return;
  }
  const auto station = [&](const char* name, int out) {
    return ProgramStation([&](CSmDatabase& db) { return db.Open(path); }, 0, name, out);
  };
  std::printf("data file, one station alone:\n");
  RunStations(station, {"A"});
  std::printf("data file, two stations at once:\n");
  RunStations(station, {"A", "B"});
}

void Server() {
  const std::optional<CSmConnInfo> login = BenchServerLogin("bench_two_stations (server)");
  if (!login) return;
  {
    CSmMessageService::Instance().SetTestMode(true);
    CSmDatabase db(2);
    db.DropDatabase(*login, kServerDatabase);
    if (!db.CreateDatabase(*login, kServerDatabase) || !db.ExecuteSQL("Create Table T(W Char(1))"))
      return;
  }
  const std::string bare = "DRIVER={" + SmOdbcDriverName() + "};SERVER=" + BenchEnv("SM_PG_HOST") +
                           ";PORT=" + BenchEnv("SM_PG_PORT") + ";DATABASE=" + kServerDatabase +
                           ";UID=" + login->user + ";PWD=" + login->password + ";Protocol=7.4-0";
  const auto program = [&](const char* name, int out) {
    return ProgramStation([&](CSmDatabase& db) { return db.Open(kServerDatabase, *login); }, 2,
                          name, out);
  };
  const auto driver = [&](const char* name, int out) { return BareStation(bare, name, out); };
  const auto run = [&](const std::string& title, const std::vector<const char*>& names) {
    std::printf("server, %s, the bare driver:\n", title.c_str());
    const int bareCommits = RunStations(driver, names);
    std::printf("server, %s, the program:\n", title.c_str());
    const int ours = RunStations(program, names);
    std::printf("server, %s: the program's commits / the bare driver's = %d / %d = %.2f\n",
                title.c_str(), ours, bareCommits,
                bareCommits > 0 ? double(ours) / bareCommits : 0.0);
  };
  for (const std::string machine : {"", " on a busy machine"}) {
    std::optional<CBusyMachine> busy;
    if (!machine.empty()) busy.emplace();
    run("one station alone" + machine, {"A"});
    run("two stations at once" + machine, {"A", "B"});
  }
  CSmDatabase(2).DropDatabase(*login, kServerDatabase);
}

}  // namespace

int main() {
  DataFile();
  Server();
  return 0;
}
