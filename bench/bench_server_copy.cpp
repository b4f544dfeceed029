// Copies 200,000 ticket-sized rows from a data file to PostgreSQL through CSmDatabase::CopyTable,
// beside `psql \copy` of the same rows from a CSV file; and times 20,000 inserts on the server
// through ExecuteSQL and through ExecuteBound, each in one transaction. Reads the test cluster
// from SM_PG_HOST, SM_PG_PORT, SM_PG_USER and SM_PG_PASSWORD (scripts/pg.sh prints them);
// without them it says so and does nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_bare.h"
#include "bench/bench_folder.h"
#include "bench/bench_server.h"
#include "core/SmDatabase.h"
#include "core/SmQuery.h"
#include "core/SmString.h"

namespace {

// Row count for the data file; main later requires both the CopyTable run and the psql run to
// leave exactly this many rows on the server.
const int kRows = 200000;
const int kInserts = 20000;

// A weighing ticket's shape: codes and names, weights, prices and money items.
const char kColumns[] =
    "KNO Char(15),CNO Char(10),NA Char(40),CAR Char(12),T1 Char(14),T2 Char(14),OP Char(20),"
    "NOTE Char(60),N0 INT,N1 INT,N2 INT,N3 INT,N4 INT,N5 INT,MZ Numeric(12,2),"
    "PZ Numeric(12,2),ZB Numeric(12,2),KZ Numeric(12,2),JZ Numeric(12,2),PR Numeric(12,4),"
    "MY0 Numeric(14,2),MY1 Numeric(14,2),MY2 Numeric(14,2),MY3 Numeric(14,2),MY4 Numeric(14,2),"
    "MY5 Numeric(14,2),MY6 Numeric(14,2),MY7 Numeric(14,2)";
// Column order shared by the bound insert, the CSV writer and the psql \copy list; it must match
// the 28 values TicketValues builds and the 28 placeholders in FillDataFile.
const char kList[] =
    "KNO,CNO,NA,CAR,T1,T2,OP,NOTE,N0,N1,N2,N3,N4,N5,MZ,PZ,ZB,KZ,JZ,PR,MY0,MY1,MY2,MY3,MY4,MY5,"
    "MY6,MY7";

// Processor time of this process: the copy's own share of its wall time, the rest being the
// driver's wait for the server.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // Folds seconds and nanoseconds into one double so two readings can be subtracted.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Builds one row in kList order: 8 texts, then 6 ints, then 14 doubles. For i=14: KNO is
// "000000000000014", gross is 30014, tare is 10014, and NOTE is non-empty because 14 % 7 == 0.
std::vector<SmDbValue> TicketValues(int i) {
  const double gross = 30000 + i % 977;
  const double tare = 10000 + i % 331;
  std::vector<SmDbValue> v = {SmDbValue::OfText(FormatStr("%015d", i)),
                              SmDbValue::OfText(FormatStr("C%05d", i % 5000)),
                              SmDbValue::OfText("蔗农" + std::to_string(i % 5000)),
                              SmDbValue::OfText(FormatStr("桂A%05d", i % 9000)),
                              SmDbValue::OfText("20261209080000"),
                              SmDbValue::OfText("20261209081500"),
                              SmDbValue::OfText("过磅员(101)"),
                              SmDbValue::OfText(i % 7 == 0 ? "扣杂" : "")};
  for (int k = 0; k < 6; ++k) v.push_back(SmDbValue::OfInt((i + k) % 11));
  // Fills MZ through PR. JZ is the net weight times 0.985; for i=14 that is 20000 * 0.985 = 19700.
  for (double x : {gross, tare, 98.5, (i % 5) * 10.0, (gross - tare) * 0.985, 0.4825})
    v.push_back(SmDbValue::OfDouble(x));
  // MY0..MY7 split the same amount by 1..8; for i=14, MY0 is 20000 * 0.4825 = 9650 and MY1 is
  // 4825.
  for (int k = 0; k < 8; ++k) v.push_back(SmDbValue::OfDouble((gross - tare) * 0.4825 / (k + 1)));
  return v;
}

// Removes any earlier file first so that CreateDatabase starts from an empty table. It then
// inserts every row inside one transaction and returns false at the first failed step.
bool FillDataFile(CSmDatabase& file, const std::string& path) {
  std::filesystem::remove(path);
  if (!file.CreateDatabase(CSmConnInfo(0), path)) return false;
  if (!file.ExecuteSQL(std::string("Create Table TICKET(") + kColumns + ")")) return false;
  const std::string insert = std::string("Insert Into TICKET(") + kList +
                             ") Values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  file.BeginTrans();
  for (int i = 0; i < kRows; ++i)
    if (!file.ExecuteBound(insert, {}, TicketValues(i))) return false;
  return file.CommitTrans();
}

// The same rows as psql reads them.
bool WriteCsv(CSmDatabase& file, const std::string& path) {
  std::ofstream out(path);
  CSmQuery q(6, 14, 8, &file);
  if (!q.Open("Select N0,N1,N2,N3,N4,N5,MZ,PZ,ZB,KZ,JZ,PR,MY0,MY1,MY2,MY3,MY4,MY5,MY6,MY7,"
              "KNO,CNO,NA,CAR,T1,T2,OP,NOTE From TICKET"))
    return false;
  // Each output line puts the texts first, then the ints, then the doubles, which is the order of
  // kList and of the column list in PsqlCopy's \copy.
  for (; !q.IsEOF(); q.MoveNext()) {
    for (int k = 0; k < 8; ++k) out << q.GetString(k) << ',';
    for (int k = 0; k < 6; ++k) out << q.GetInt(k) << ',';
    // Doubles are written with four decimals, which is enough for PR's Numeric(12,4) scale; the
    // last field ends the line instead of adding a comma.
    for (int k = 0; k < 14; ++k) out << FormatStr("%.4f", q.GetDouble(k)) << (k < 13 ? ',' : '\n');
  }
  // The stream's state reports whether any write failed.
  return static_cast<bool>(out);
}

// Returns -1 when the shell command exits non-zero. Otherwise it returns wall time, which includes
// starting psql.
double PsqlCopy(const std::string& database, const std::string& csv) {
  const std::string command = BenchPsql(database) + " -c \"\\copy TICKET(" + kList + ") From '" +
                              csv + "' With (Format csv)\"";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return BenchElapsed(start);
}

// Inserts through ExecuteSQL (values in the text) or ExecuteBound, in one transaction.
double TimeInserts(CSmDatabase& server, bool bound) {
  // Empties the table so each timing starts from the same state. The results of the statements in
  // this function are not checked.
  server.ExecuteSQL("Delete From TICKET");
  const auto start = std::chrono::steady_clock::now();
  server.BeginTrans();
  for (int i = 0; i < kInserts; ++i) {
    if (bound) {
      server.ExecuteBound("Insert Into TICKET(KNO,N0,MZ) Values(?,?,?)", {},
                          {SmDbValue::OfText(std::to_string(i)), SmDbValue::OfInt(i),
                           SmDbValue::OfDouble(i * 0.5)});
    } else {
      server.ExecuteSQL(
          FormatStr("Insert Into TICKET(KNO,N0,MZ) Values('%d',%d,%lf)", i, i, i * 0.5));
    }
  }
  server.CommitTrans();
  return BenchElapsed(start);
}

}  // namespace

int main() {
  const std::optional<CSmConnInfo> cluster = BenchServerLogin("server copy");
  if (!cluster) return 0;
  const CSmConnInfo& login = *cluster;
  const std::string database = "sm_bench_copy";
  {
    CSmDatabase master(2);
    if (!master.Open("master", login)) {
      std::printf("server copy: cannot reach the server\n");
      return 1;
    }
    // Drops any database left from an earlier run, forcing off other sessions, before
    // CreateDatabase makes it anew.
    master.ExecuteSQL("Drop Database If Exists " + database + " With (FORCE)", {}, 128, false);
  }
  CSmDatabase server(2);
  if (!server.CreateDatabase(login, database) ||
      !server.ExecuteSQL(std::string("Create Table TICKET(") + kColumns + ")"))
    return 1;

  const CBenchFolder dir("sm_bench_copy");
  const std::string filePath = dir / "sm_bench_copy.tsd";
  const std::string csvPath = dir / "sm_bench_copy.csv";
  CSmDatabase file;
  // The CSV is written from the data file, so both copies load identical rows.
  if (!FillDataFile(file, filePath) || !WriteCsv(file, csvPath)) return 1;

  // Processor time is sampled around CopyTable alone. Comparing it with the wall time shows how
  // much of the copy was waiting on the server.
  const double cpuStart = CpuSeconds();
  auto start = std::chrono::steady_clock::now();
  const bool copied = CSmDatabase::CopyTable(&file, &server, "TICKET");
  const double ours = BenchElapsed(start);
  const double ourCpu = CpuSeconds() - cpuStart;
  const long count = server.QueryInt("Select Count(*) From TICKET");
  // Clears CopyTable's rows so that psql's count reflects only its own load.
  server.ExecuteSQL("Delete From TICKET");
  const double psql = PsqlCopy(database, csvPath);
  const long psqlCount = server.QueryInt("Select Count(*) From TICKET");
  // Every result is checked before any timing is printed, so a partial copy is never reported as a
  // speed.
  if (!copied || count != kRows || psql < 0 || psqlCount != kRows) {
    std::printf("server copy: failed (%ld and %ld rows)\n", count, psqlCount);
    return 1;
  }
  std::printf(
      "%d ticket rows to PostgreSQL   CopyTable %8.3f s   psql \\copy %8.3f s   ratio %6.2f   "
      "(CopyTable's own processor time %.3f s)\n",
      kRows, ours, psql, ours / psql, ourCpu);

  const double plain = TimeInserts(server, false);
  // The printed ratio is bound over plain, so a value below 1 means ExecuteBound was faster.
  const double bound = TimeInserts(server, true);
  std::printf(
      "%d server inserts            ExecuteSQL %7.3f s   ExecuteBound %6.3f s   ratio %6.2f\n",
      kInserts, plain, bound, bound / plain);
  return 0;
}
