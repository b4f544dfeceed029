// The ticket store on a season's data file (200,000 tickets, 20,000 farmers): saving a new
// ticket (next number, insert, count of the number) and loading one day's tickets, beside the
// same statements through the bare SQLite C API on a copy of the same file, each prepared once
// and run again with its values bound, as a plain program does. Best of three rounds, in turns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_bare.h"
#include "bench/bench_season.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "weighing/TsgbRec.h"

namespace {

const int kYear = 2016;
// Each round saves 200 new tickets on each file and loads 20 consecutive days starting at season
// day 40.
const int kSaves = 200;
const int kDays = 20;

// The ticket has fixed fields dated season day 119 and the same farmer codes every time. DH is
// left for the caller to fill with the next number.
CTsgbRec NewTicket() {
  CTsgbRec rec;
  rec.T = TsSeasonDay(kYear, 119);
  rec.OPR[0] = "101";
  rec.KNO[0] = "10101001";
  rec.KNO[1] = "001";
  rec.KNO[2] = "001";
  rec.MU[0] = 31.5;
  return rec;
}

// --- through the program

double SaveThroughStore(CSmDatabase& db) {
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kSaves; ++n) {
    CTsgbRec rec = NewTicket();
    // TsNextDocNo supplies the number. An empty number, or an Insert that does not report 1,
    // returns -1.
    rec.DH = TsNextDocNo(0, -1, &db);
    if (rec.DH.empty() || rec.Insert(&db) != 1) return -1;
  }
  return BenchElapsed(start);
}

double LoadThroughStore(CSmDatabase& db, long& rows) {
  const auto start = std::chrono::steady_clock::now();
  CTsgbRec rec;
  std::vector<CTsgbRec> list;
  for (int day = 0; day < kDays; ++day)
    rows += rec.Select("Where T='" + TsSeasonDay(kYear, 40 + day) + "'", "Order by DH", list, &db);
  return BenchElapsed(start);
}

// --- through the bare engine

double SaveThroughBare(CBenchBare& db) {
  const CTsgbRec rec = NewTicket();
  CBenchPrepared begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT");
  CBenchPrepared highest(db, "Select Max(DH) From gbSheet");
  // The placeholders follow the column list as MU0, the MY figures, T, DH, OPR0, KNO0 to KNO2, and
  // TH; every other column gets a literal zero or an empty string. The binds below must stay in
  // this order.
  CBenchPrepared insert(db,
                        "Insert Into gbSheet(" + CTsgbRec::ColumnList() +
                            ") Values(0,0,0,?,0,0,0,0,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'','','','',"
                            "'','','','','','','',?,?,?,'',?)");
  CBenchPrepared count(db, "Select Count(*) From gbSheet Where DH=?");
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kSaves; ++n) {
    long max = 0;
    long counted = 0;
    if (!begin.Run() ||
        !highest.Run([&](sqlite3_stmt* s) { max = StrToLongDef(CBenchBare::Column(s, 0), 0); }))
      return -1;
    // The next number is the highest plus one, at the ticket number length, so "000123" becomes
    // "000124" when the length is 6.
    const std::string dh = IntToFixedStr(static_cast<int>(max + 1), TsGetTicketNoLen());
    int p = 1;
    sqlite3_bind_double(*insert, p++, rec.MU[0]);
    for (double my : rec.MY) sqlite3_bind_double(*insert, p++, my);
    for (const std::string* text :
         {&rec.T, &dh, &rec.OPR[0], &rec.KNO[0], &rec.KNO[1], &rec.KNO[2]}) {
      sqlite3_bind_text(*insert, p++, text->c_str(), static_cast<int>(text->size()), SQLITE_STATIC);
    }
    // TH takes the fixed time text "083000" as the last placeholder.
    sqlite3_bind_text(*insert, p, "083000", -1, SQLITE_STATIC);
    sqlite3_bind_text(*count, 1, dh.c_str(), static_cast<int>(dh.size()), SQLITE_STATIC);
    // The insert must leave exactly one row with the new number before COMMIT runs. Any failure
    // returns -1, skipping the commit.
    const bool ok = insert.Run() &&
                    count.Run([&](sqlite3_stmt* s) { counted = sqlite3_column_int(s, 0); }) &&
                    counted == 1 && commit.Run();
    if (!ok) return -1;
  }
  return BenchElapsed(start);
}

double LoadThroughBare(CBenchBare& db, long& rows) {
  CBenchPrepared select(db,
                        "Select " + CTsgbRec::ColumnList() + " From gbSheet Where T=? Order by DH");
  const auto start = std::chrono::steady_clock::now();
  std::vector<CTsgbRec> list;
  for (int day = 0; day < kDays; ++day) {
    // The list is cleared per day, so rows adds each day's tickets exactly once.
    list.clear();
    const std::string date = TsSeasonDay(kYear, 40 + day);
    sqlite3_bind_text(*select, 1, date.c_str(), static_cast<int>(date.size()), SQLITE_STATIC);
    select.Run([&](sqlite3_stmt* s) {
      CTsgbRec& rec = list.emplace_back();
      rec.PRT[0] = sqlite3_column_int(s, 0);
      rec.PRT[1] = sqlite3_column_int(s, 1);
      rec.FK = sqlite3_column_int(s, 2);
      for (int i = 0; i < 4; ++i) rec.MU[i] = sqlite3_column_double(s, 3 + i);
      rec.PR[0] = sqlite3_column_double(s, 7);
      rec.PR[1] = sqlite3_column_double(s, 8);
      for (int i = 0; i < 12; ++i) rec.MY[i] = sqlite3_column_double(s, 9 + i);
      std::string* texts[] = {&rec.T,      &rec.DH,     &rec.OPR[0], &rec.OPR[1], &rec.OPR[2],
                              &rec.OPR[3], &rec.OPR[4], &rec.OPR[5], &rec.OPR[6], &rec.OPR[7],
                              &rec.JT[0],  &rec.JT[1],  &rec.JN[0],  &rec.JN[1],  &rec.KNO[0],
                              &rec.KNO[1], &rec.KNO[2], &rec.KNO[3], &rec.TH};
      for (int i = 0; i < 19; ++i) *texts[i] = CBenchBare::Column(s, 21 + i);
    });
    rows += static_cast<long>(list.size());
  }
  return BenchElapsed(start);
}

void ShowPlans(CBenchBare& db) {
  for (const char* sql :
       {"Select Count(*) From gbSheet Where DH='000001'", "Select Max(DH) From gbSheet"}) {
    std::string plan;
    db.Run(std::string("EXPLAIN QUERY PLAN ") + sql,
           [&](sqlite3_stmt* s) { plan += (plan.empty() ? "" : "; ") + CBenchBare::Column(s, 3); });
    std::printf("  plan of %s: %s\n", sql, plan.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CBenchSeason season(argc, argv, "bench_ticket_store");
  // This times the making of the season file alone, before the bare copy is taken.
  const auto made = std::chrono::steady_clock::now();
  const std::string path = season.MakeFile(kYear);
  if (path.empty()) return 1;
  std::printf("bench_ticket_store: season file made in %.1f s (ticket number length %d)\n",
              BenchElapsed(made), TsGetTicketNoLen());
  const std::string bare = season.BareCopy(path);

  CSmDatabase db;
  CBenchBare engine(bare);
  if (!db.Open(path) || !engine.IsOpen()) return 1;
  ShowPlans(engine);

  // The best of three rounds each, taken in turns.
  double saveBare = 0;
  double saveStore = 0;
  long rowsBare = 0;
  long rowsStore = 0;
  double loadBare = 1e9;
  double loadStore = 1e9;
  for (int round = 0; round < 3; ++round) {
    const double bare = SaveThroughBare(engine);
    const double store = SaveThroughStore(db);
    // A failure in either save marks both as -1. The check below then stops keeping times, and
    // main reports the failure.
    if (bare < 0 || store < 0) saveBare = saveStore = -1;
    if (saveBare >= 0) {
      BenchKeepBest(saveBare, bare);
      BenchKeepBest(saveStore, store);
    }
    // The row counts are reset so that each loader's count covers one round and the two can be
    // compared.
    rowsBare = rowsStore = 0;
    loadBare = std::min(loadBare, LoadThroughBare(engine, rowsBare));
    loadStore = std::min(loadStore, LoadThroughStore(db, rowsStore));
  }
  // The run fails on a failed save or when the two loaders read different numbers of tickets.
  if (saveBare < 0 || saveStore < 0 || rowsBare != rowsStore) {
    std::printf("bench_ticket_store: a run failed (%ld and %ld rows)\n", rowsBare, rowsStore);
    return 1;
  }
  // Each total covers 200 saves, so total * 1000 / kSaves gives milliseconds per ticket.
  std::printf("  save a new ticket:  store %.3f ms, bare SQLite %.3f ms, ratio %.2f\n",
              saveStore * 1000 / kSaves, saveBare * 1000 / kSaves, saveStore / saveBare);
  // rowsStore / kDays is the integer average number of tickets per day.
  std::printf("  load a day (%ld tickets): store %.2f ms, bare SQLite %.2f ms, ratio %.2f\n",
              rowsStore / kDays, loadStore * 1000 / kDays, loadBare * 1000 / kDays,
              loadStore / loadBare);
  return 0;
}
