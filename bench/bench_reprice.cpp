// Re-pricing after a price change on a season's data file (200,000 tickets, or the number
// SM_BENCH_TICKETS says): the clerk's whole re-pricing of the open tickets of the variety and of
// the place with the most of them (the question answered 是, the price checked again, the
// tickets read, worked out and written, the log row), beside its floor through the bare SQLite C
// API on a copy of the file: a hand-written loop that reads the tickets' weights and writes each
// ticket's new price and base amount with one prepared UPDATE, all in one transaction; one
// UPDATE of the same rows is shown beside the loop. When the test cluster is given (SM_PG_HOST,
// SM_PG_PORT, SM_PG_USER, SM_PG_PASSWORD, as scripts/pg.sh prints them), the same on a server
// database that the program's own conversion made of the data file, beside one UPDATE sent to
// the server, with nothing analysed but by the program and the server's own maintenance: the
// first re-pricing right after the conversion beside the best later one, and the same right
// after the data file's backup was restored onto the server. Then the conversion of that server
// database into a new data file (every table through CSmDatabase::CopyTable, as the year file's
// conversion does it), beside the least any program does for it: the same rows, already in
// memory, written by prepared multi-row inserts of the bare SQLite C API in one transaction.
// Best of three rounds, the ratio to the floor.
#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "admin/SmMDBBak.h"
#include "admin/SmYearFileMaker.h"
#include "bench/bench_bare.h"
#include "bench/bench_season.h"
#include "bench/bench_server.h"
#include "cane/TsDataType.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "core/SmTableCopy.h"
#include "platform/SmMessage.h"
#include "weighing/TsRepricing.h"
#include "weighing/TsWeighingDocs.h"

namespace {

const int kYear = 2016;
const int kRounds = 3;

void Print(const std::string& what, double ours, double floor) {
  std::printf("  %-44s %9.3f s %9.3f s %7.2f\n", what.c_str(), ours, floor,
              floor > 0 ? ours / floor : 0);
  std::fflush(stdout);
}

// A variety (kind 0) or place (kind 1) and its open tickets.
struct Target {
  int kind;
  std::string code;
  long open;
};

const char* PriceColumn(int kind) {
  return kind == 0 ? "PR0" : "PR1";
}

// The code of the kind with the most tared tickets open in the kind (`rank` 1: the second).
Target Busiest(CSmDatabase& db, int kind, size_t rank = 0) {
  std::vector<std::string> rows[2];
  db.QueryStrings(FormatStr("Select KNO%d,Count(*) From gbSheet Where OPR1<>'' And rtrim(JN%d)='' "
                            "Group By KNO%d Order By 2 Desc",
                            3 - kind, kind, 3 - kind),
                  rows, 2);
  if (rows[0].size() <= rank) return {kind, "", 0};
  return {kind, TrimChars(rows[0][rank]), StrToLongDef(rows[1][rank], 0)};
}

// The price the card stores for the code: the variety's or the place's.
std::string SetCardPrice(const Target& t, int price) {
  return t.kind == 0 ? FormatStr("Update GP Set PR=%d Where KNO='%s'", price, t.code.c_str())
                     : FormatStr("Update AdrDir Set ypr=%d Where KNO='%s'", price, t.code.c_str());
}

// The open tickets' price and base amount set by one statement.
std::string OneUpdate(const Target& t, int price) {
  const char* weight = t.kind == 0 ? "(MU0-MU1-MU2)" : "(MU0-MU1)";
  return FormatStr(
      "Update gbSheet Set %s=%d,MY%d=round(%s*%d,2) Where OPR1<>'' And rtrim(JN%d)='' And "
      "KNO%d='%s'",
      PriceColumn(t.kind), price, 6 * t.kind, weight, price, t.kind, 3 - t.kind, t.code.c_str());
}

// The weight the base amount of the kind is worked out from, as OneUpdate takes it.
double Weight(int kind, double gross, double tare, double impurity) {
  return kind == 0 ? gross - tare - impurity : gross - tare;
}

// The floor on the data file: a hand-written loop over the open tickets, their weights read and
// each ticket's new price and base amount written by one prepared UPDATE, in one transaction;
// its seconds, or -1 when a statement failed or a ticket was missed.
double BareLoop(CBenchBare& bare, const Target& t, int price) {
  const auto start = std::chrono::steady_clock::now();
  CBenchPrepared select(bare, FormatStr("Select DH,MU0,MU1,MU2 From gbSheet Where OPR1<>'' And "
                                        "rtrim(JN%d)='' And KNO%d=?",
                                        t.kind, 3 - t.kind));
  CBenchPrepared update(bare, FormatStr("Update gbSheet Set %s=?,MY%d=? Where DH=?",
                                        PriceColumn(t.kind), 6 * t.kind));
  std::vector<std::pair<std::string, double>> tickets;
  sqlite3_bind_text(*select, 1, t.code.c_str(), -1, SQLITE_STATIC);
  bool ok = bare.Run("BEGIN IMMEDIATE") && select.Run([&](sqlite3_stmt* s) {
    tickets.emplace_back(CBenchBare::Column(s, 0),
                         Weight(t.kind, sqlite3_column_double(s, 1), sqlite3_column_double(s, 2),
                                sqlite3_column_double(s, 3)));
  });
  long written = 0;
  for (const auto& [dh, weight] : tickets) {
    sqlite3_bind_double(*update, 1, price);
    sqlite3_bind_double(*update, 2, std::round(weight * price * 100) / 100);
    sqlite3_bind_text(*update, 3, dh.c_str(), static_cast<int>(dh.size()), SQLITE_STATIC);
    ok = ok && update.Run();
    written += bare.Changes();
  }
  ok = bare.Run("COMMIT") && ok;
  if (!ok || written != t.open) {
    std::printf("  the floor's loop failed (%ld of %ld tickets)\n", written, t.open);
    return -1;
  }
  return BenchElapsed(start);
}

const TsRepricing kTexts[2] = {
    {"目前属于品种的未结过磅单的蔗价不完全一致，",
     "请对“属于该品种的所有未结过磅单”作出以下选择：\n",
     "是否要将目前所有未结过磅单的该品种的蔗价从%.2lf元调到%.2lf元？\n"},
    {"目前属于该砍运地的未结过磅单的运费单价不完全一致，",
     "请对“属于该砍运地的所有未结过磅单”作出以下选择：\n",
     "是否要将目前所有未结过磅单的该砍运地的运费单价从%.2lf元调到%.2lf元？\n"}};

// One re-pricing as the card offers it, from `price` to `price` + 1, answered 是; its seconds.
double Reprice(CSmDatabase& db, const Target& t, int price) {
  db.ExecuteSQL(SetCardPrice(t, price + 1));
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  const double seconds = BenchTimed([&] {
    TsOfferRepricing(kTexts[t.kind], t.kind, t.code, t.code, price, price + 1,
                     t.kind == 0 ? 1604 : 1602, &db);
  });
  const long moved =
      db.QueryInt(FormatStr("Select Count(*) From gbSheet Where OPR1<>'' And "
                            "rtrim(JN%d)='' And KNO%d='%s' And %s<%d",
                            t.kind, 3 - t.kind, t.code.c_str(), PriceColumn(t.kind), price + 1));
  if (moved != 0) std::printf("  %ld tickets were not re-priced\n", moved);
  return seconds;
}

std::string Named(const Target& t) {
  return FormatStr("%s %s, %ld tickets", t.kind == 0 ? "variety" : "place", t.code.c_str(), t.open);
}

// The program's re-pricing and the floor (`floor` sets the price given), best of the rounds; the
// program's best.
double Compare(const std::string& engine, CSmDatabase& db, const Target& t,
               const std::function<double(int)>& floor) {
  double ours = 0, bare = 0;
  for (int r = 0; r < kRounds; ++r) {
    const int price = 1000 + 10 * r;
    BenchKeepBest(bare, floor(price));
    BenchKeepBest(ours, Reprice(db, t, price));
  }
  Print(engine + ": " + Named(t), ours, bare);
  return ours;
}

// Asked once OnServer has found the cluster's login.
CSmConnInfo ServerLogin() {
  return BenchServerLogin("  on PostgreSQL").value_or(CSmConnInfo(2));
}

void DropServerDatabase(const std::string& name) {
  CSmDatabase master(2);
  if (master.Open("master", ServerLogin()))
    master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
}

// Every table of `from` copied into the same tables of `to`, emptied first.
bool CopyAll(CSmDatabase& from, CSmDatabase& to) {
  std::vector<std::string> tables;
  from.GetUserTables(&tables);
  bool copied = true;
  for (const std::string& table : tables) {
    if (!to.TableExists(table)) continue;
    to.ExecuteSQL("Delete From " + table);
    copied = CSmDatabase::CopyTable(&from, &to, table) && copied;
  }
  return copied;
}

// A new data file of the year with every table and no rows, as the conversion starts it.
std::string EmptyDataFile(CSmApp& app, const CBenchFolder& folder, const std::string& name) {
  const std::string path = folder / name;
  std::filesystem::remove(path);
  CSmDatabase file(0);
  if (!file.CreateDatabase(CSmConnInfo(0), path)) return {};
  app.AfterOpen(&file);
  std::vector<std::string> tables;
  file.GetUserTables(&tables);
  for (const std::string& table : tables) file.ExecuteSQL("Delete From " + table);
  return path;
}

// The rows of one table as the conversion's floor holds them, read before its clock starts: the
// columns in the order the copy lists them (integers, numbers, texts), the values row after row.
struct TableRows {
  std::string table;
  std::string list;
  int ints = 0;
  int numbers = 0;
  int texts = 0;
  size_t rows = 0;
  std::vector<long long> intValues;
  std::vector<double> numberValues;
  std::string textBytes;         // every text, one after the other
  std::vector<size_t> textEnds;  // where each ends in textBytes
};

std::vector<TableRows> ReadTables(CSmDatabase& server) {
  std::vector<TableRows> all;
  std::vector<std::string> tables;
  server.GetUserTables(&tables);
  for (const std::string& table : tables) {
    std::vector<std::string> groups[4];
    if (server.GetTableColumns(table, groups) == 0) continue;
    TableRows t;
    t.table = table;
    for (int g = 0; g < 3; ++g)
      for (const std::string& c : groups[g]) t.list += (t.list.empty() ? "" : ",") + c;
    t.ints = static_cast<int>(groups[0].size());
    t.numbers = static_cast<int>(groups[1].size());
    t.texts = static_cast<int>(groups[2].size());
    CSmTableRecordset rows(&server);
    if (t.list.empty() || !rows.Open("Select " + t.list + " From " + table, {})) continue;
    for (; !rows.IsEOF(); rows.MoveNext(), ++t.rows) {
      int c = 0;
      for (; c < t.ints; ++c) t.intValues.push_back(rows.GetIntAt(c));
      for (; c < t.ints + t.numbers; ++c) t.numberValues.push_back(rows.GetDoubleAt(c));
      for (; c < t.ints + t.numbers + t.texts; ++c) {
        t.textBytes += rows.GetStringAt(c);
        t.textEnds.push_back(t.textBytes.size());
      }
    }
    all.push_back(std::move(t));
  }
  return all;
}

// Rows one statement of the floor inserts, within the engine's limit of bound values.
constexpr size_t kFloorRows = 100;
constexpr size_t kEngineValues = 32766;

// "Insert Into table(list) Values(?,..),(?,..)" for `rows` rows.
std::string InsertText(const TableRows& t, size_t rows) {
  const int columns = t.ints + t.numbers + t.texts;
  std::string row = "(?";
  for (int c = 1; c < columns; ++c) row += ",?";
  row += ")";
  std::string sql = "Insert Into " + t.table + "(" + t.list + ") Values" + row;
  for (size_t r = 1; r < rows; ++r) sql += "," + row;
  return sql;
}

// The floor of the conversion: the rows of every table, already in memory, written into the
// empty data file at `path` by prepared multi-row inserts of the bare engine in one transaction;
// its seconds, or -1 when a statement failed.
double BareConvert(const std::vector<TableRows>& tables, const std::string& path) {
  CBenchBare bare(path);
  const auto start = std::chrono::steady_clock::now();
  bool ok = bare.Run("BEGIN IMMEDIATE");
  for (const TableRows& t : tables) {
    const size_t columns = static_cast<size_t>(t.ints + t.numbers + t.texts);
    const size_t perStatement = std::max<size_t>(1, std::min(kFloorRows, kEngineValues / columns));
    sqlite3_stmt* insert = nullptr;
    size_t prepared = 0;  // rows of `insert`
    size_t i = 0, n = 0, x = 0;
    for (size_t first = 0; ok && first < t.rows; first += perStatement) {
      const size_t rows = std::min(perStatement, t.rows - first);
      if (rows != prepared) {
        sqlite3_finalize(insert);
        ok = sqlite3_prepare_v2(bare.Handle(), InsertText(t, rows).c_str(), -1, &insert, nullptr) ==
             SQLITE_OK;
        prepared = rows;
      }
      int p = 1;
      for (size_t r = 0; ok && r < rows; ++r) {
        for (int c = 0; c < t.ints; ++c) sqlite3_bind_int64(insert, p++, t.intValues[i++]);
        for (int c = 0; c < t.numbers; ++c) sqlite3_bind_double(insert, p++, t.numberValues[n++]);
        for (int c = 0; c < t.texts; ++c, ++x) {
          const size_t begin = x == 0 ? 0 : t.textEnds[x - 1];
          sqlite3_bind_text(insert, p++, t.textBytes.data() + begin,
                            static_cast<int>(t.textEnds[x] - begin), SQLITE_STATIC);
        }
      }
      ok = ok && sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  ok = bare.Run("COMMIT") && ok;
  if (!ok) std::printf("  the floor cannot write: %s\n", sqlite3_errmsg(bare.Handle()));
  return ok ? BenchElapsed(start) : -1;
}

// The season's data file made a server database by the program's own conversion, as a mill
// converts it: nothing but the program and the server's own maintenance looks at the rows
// afterwards. False after saying why.
bool ConvertToServer(CSmApp& app, const std::string& path, const std::string& name) {
  SmYearFileJob job;
  job.kind = 2;
  job.server = ServerLogin().server;
  job.newFile = name;
  job.year = kYear;
  job.convert = true;
  job.sourceFile = path;
  if (!SmMakeYearFile(app, job, false)) return true;
  std::printf("  the conversion into the server failed: %s\n",
              CSmMessageService::Instance().LastText().c_str());
  return false;
}

// The first re-pricing of each target right after a load of the server's database, each beside
// the best of the later ones (`later` times the rounds of a target and returns its best).
void FirstAndLater(const std::string& load, CSmDatabase& server, const Target (&targets)[2],
                   const std::function<double(const Target&)>& later) {
  double first[2];
  for (int k = 0; k < 2; ++k) first[k] = Reprice(server, targets[k], 900 + 10 * k);
  double best[2];
  for (int k = 0; k < 2; ++k) best[k] = later(targets[k]);
  std::printf("  first re-pricing right after the %s, beside the best later one:\n", load.c_str());
  for (int k = 0; k < 2; ++k) Print("server: " + Named(targets[k]), first[k], best[k]);
}

void OnServer(CBenchSeason& season, CSmDatabase& file, const Target (&targets)[2], int tickets) {
  if (!BenchServerLogin("  on PostgreSQL")) return;
  // The program's settings, the server's log-in among them, in the run's folder.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(season.Folder() / "config"));
  season.App().m_env.WriteDbLogin(ServerLogin());
  const std::string name = FormatStr("sm_bench_reprice_%d", tickets);
  DropServerDatabase(name);
  bool converted = false;
  const double conversion =
      BenchTimed([&] { converted = ConvertToServer(season.App(), file.GetFileName(true), name); });
  CSmDatabase server(2);
  if (!converted || !server.Open(name, ServerLogin())) {
    std::printf("  the server's database cannot be opened\n");
    DropServerDatabase(name);
    return;
  }
  season.App().AfterOpen(&server);
  std::printf("  the data file converted into the server in %.3f s\n", conversion);
  FirstAndLater("conversion", server, targets, [&](const Target& t) {
    return Compare("server", server, t, [&](int price) {
      return BenchTimed([&] {
        server.BeginTrans();
        server.ExecuteSQL(OneUpdate(t, price));
        server.CommitTrans();
      });
    });
  });

  // The data file's backup restored over the server's database.
  const std::string archive = season.Folder() / "season.bak";
  bool restored = CSmMDBBak(file).SaveBackup(archive);
  const double restore =
      BenchTimed([&] { restored = restored && CSmMDBBak(server).LoadBackup(archive, 2); });
  if (!restored || !server.IsOpen()) {
    std::printf("  the restore onto the server failed: %s\n",
                CSmMessageService::Instance().LastText().c_str());
    DropServerDatabase(name);
    return;
  }
  std::printf("  the data file's backup restored onto the server in %.3f s\n", restore);
  FirstAndLater("restore", server, targets, [&](const Target& t) {
    double best = 0;
    for (int r = 0; r < kRounds; ++r) BenchKeepBest(best, Reprice(server, t, 1000 + 10 * r));
    return best;
  });

  // The server's season into a new data file.
  const std::vector<TableRows> rowsInMemory = ReadTables(server);
  double ours = 0, floor = 0;
  long long rows = 0;
  for (int r = 0; r < kRounds; ++r) {
    const std::string bare = EmptyDataFile(season.App(), season.Folder(), "bare_convert.tsd");
    BenchKeepBest(floor, BareConvert(rowsInMemory, bare));
    const std::string path = EmptyDataFile(season.App(), season.Folder(), "convert.tsd");
    CSmDatabase converted(0);
    if (bare.empty() || path.empty() || !converted.Open(path)) {
      std::printf("  the data file of the conversion cannot be made\n");
      break;
    }
    BenchKeepBest(ours, BenchTimed([&] {
                    if (!CopyAll(server, converted)) std::printf("  the conversion failed\n");
                  }));
    rows = converted.QueryInt("Select Count(*) From gbSheet");
  }
  Print(FormatStr("server to a data file: %lld tickets", rows), ours, floor);
  server.Close();
  DropServerDatabase(name);
}

int Tickets() {
  const std::string env = BenchEnv("SM_BENCH_TICKETS");
  return env.empty() ? 200000 : static_cast<int>(StrToLongDef(env, 200000));
}

}  // namespace

int main(int argc, char** argv) {
  const int tickets = Tickets();
  CBenchSeason season(argc, argv, "bench_reprice");
  auto* cane = static_cast<CTsDataType*>(season.App().FindDataType(16));
  cane->SetWeighingService(std::make_unique<CTsWeighingDocs>());
  TsSeasonShape shape;
  shape.tickets = tickets;
  shape.farmers = std::max(tickets / 10, 1000);
  const std::string path = season.MakeFile(kYear, shape);
  if (path.empty()) return 1;
  CBenchBare bare(season.BareCopy(path));
  CSmDatabase file(0);
  if (!file.Open(path) || !bare.IsOpen()) return 1;
  season.App().AfterOpen(&file);
  // The season spreads its tickets evenly over 200 places; the place gets the tickets of a
  // second variety too, as many as the busiest place of a mill's season holds.
  const Target variety = Busiest(file, 0);
  const Target second = Busiest(file, 0, 1);
  Target place = Busiest(file, 1);
  file.ExecuteSQL(FormatStr("Update gbSheet Set KNO2='%s' Where KNO3='%s'", place.code.c_str(),
                            second.code.c_str()));
  bare.Run(FormatStr("Update gbSheet Set KNO2='%s' Where KNO3='%s'", place.code.c_str(),
                     second.code.c_str()));
  place = Busiest(file, 1);
  const Target targets[2] = {variety, place};
  std::printf("re-pricing, %d tickets                                program      floor   ratio\n",
              tickets);
  for (const Target& t : targets) {
    double update = 0;
    double loop = 0;
    Compare("data file", file, t, [&](int price) {
      // Each to a price of its own: the engine leaves a row it is asked to write unchanged as
      // it was, without writing its page.
      BenchKeepBest(update, BenchTimed([&] {
                      bare.Run("BEGIN IMMEDIATE");
                      if (!bare.Run(OneUpdate(t, price + 5))) std::printf("  the update failed\n");
                      bare.Run("COMMIT");
                    }));
      const double seconds = BareLoop(bare, t, price);
      BenchKeepBest(loop, seconds);
      return seconds;
    });
    Print("  the floor's loop beside one UPDATE", loop, update);
  }
  OnServer(season, file, targets, tickets);
  return 0;
}
