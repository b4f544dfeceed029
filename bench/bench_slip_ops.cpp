// Settlement slips on a season's data file (200,000 tickets, 20,000 farmers): making a slip of
// 30 tickets in one write transaction and listing one day's slips, beside the same statements
// through the bare SQLite C API on a copy of the same file, the slip's prepared once and run
// again with its values bound, as a plain program does. Best of three rounds, in turns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_bare.h"
#include "bench/bench_season.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsgbRec.h"

namespace {

const int kYear = 2016;
// Each run makes 20 slips of 30 tickets; the listing walks 20 consecutive days starting at season
// day 40.
const int kSlips = 20;
const int kTicketsPerSlip = 30;
const int kDays = 20;
// The default shape is passed to MakeFile, and its ticketNoLen, days and tickets values place the
// open tickets and size the slip and ticket numbers.
const TsSeasonShape kShape;

// Tickets of the last days are not on slips yet; slip s takes 30 of them.
std::vector<std::string> SlipTickets(int slip, int firstBase) {
  // Slip s takes a run of 30 consecutive ticket numbers starting at firstBase + s * 30. For
  // example, firstBase 1000 and slip 2 give 1060 to 1089, each fixed to the ticket number length.
  std::vector<std::string> tickets;
  for (int n = 0; n < kTicketsPerSlip; ++n)
    tickets.push_back(IntToFixedStr(firstBase + slip * kTicketsPerSlip + n, kShape.ticketNoLen));
  return tickets;
}

std::string SlipNumber(int slip) {
  // Slip s is numbered 900000 + s at the ticket number width, so slip 5 becomes 900005.
  return IntToFixedStr(900000 + slip, kShape.ticketNoLen);
}

std::string SlipDate() {
  // Every slip is dated the season's last day, which is index days - 1 in TsSeasonDay.
  return TsSeasonDay(kYear, kShape.days - 1);
}

// The store path builds one record per slip from its number, its date and the code "104", then
// hands it to TsSlipMakeCheck with its 30 tickets. Any result other than 1 returns -1, and main
// then marks the store run as failed.
double MakeThroughStore(CSmDatabase& db, int firstTicket, int firstSlip) {
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kSlips; ++s) {
    CTsgbRec slip;
    slip.JN[0] = SlipNumber(firstSlip + s);
    slip.JT[0] = SlipDate();
    slip.OPR[2] = "104";
    if (TsSlipMakeCheck(slip, 0, SlipTickets(s, firstTicket), &db) != 1) return -1;
  }
  return BenchElapsed(start);
}

// The statements the store runs: one guarded update per ticket that must change one row, then
// the slip counted.
double MakeThroughBare(CBenchBare& db, int firstTicket, int firstSlip) {
  // These statements are prepared before the clock starts, and each slip only binds new values.
  // SQLITE_STATIC is sound here because date, number and each dh live until the statement runs.
  CBenchPrepared begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT");
  CBenchPrepared update(db,
                        "Update gbSheet Set FK=0,JT0=?,JN0=?,OPR2='104' Where DH=? And OPR1<>'' "
                        "And rtrim(JN0)=''");
  CBenchPrepared count(db, "Select Count(*) From gbSheet Where JN0=?");
  const std::string date = SlipDate();
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kSlips; ++s) {
    const std::string number = SlipNumber(firstSlip + s);
    bool ok = begin.Run();
    const std::vector<std::string> tickets = SlipTickets(s, firstTicket);
    sqlite3_bind_text(*update, 1, date.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(*update, 2, number.c_str(), -1, SQLITE_STATIC);
    for (const std::string& dh : tickets) {
      sqlite3_bind_text(*update, 3, dh.c_str(), -1, SQLITE_STATIC);
      // The Where clause only matches a ticket whose OPR1 is set and whose JN0 is blank. A ticket
      // already on a slip therefore changes 0 rows and fails the slip. Because of the && chain, no
      // further update runs after the first failure.
      ok = ok && update.Run() && db.Changes() == 1;
    }
    long counted = -1;
    sqlite3_bind_text(*count, 1, number.c_str(), -1, SQLITE_STATIC);
    // The ticket count under the new slip number must equal the 30 tickets before COMMIT runs.
    // counted stays -1 if the query returns no row.
    ok = ok && count.Run([&](sqlite3_stmt* row) { counted = sqlite3_column_int(row, 0); }) &&
         counted == static_cast<long>(tickets.size()) && commit.Run();
    // A failed slip returns -1 with its transaction still open, and main treats the whole mode as
    // failed.
    if (!ok) return -1;
  }
  return BenchElapsed(start);
}

// The check counted per ticket: the ticket open, the slip before and after the update.
double MakeThroughBarePerTicket(CBenchBare& db, int firstTicket, int firstSlip) {
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kSlips; ++s) {
    const std::string number = SlipNumber(firstSlip + s);
    // Every statement here is built as new text with the values inlined, so none of them is
    // prepared ahead.
    const std::string count = "Select Count(*) From gbSheet Where JN0='" + number + "'";
    bool ok = db.Run("BEGIN IMMEDIATE");
    for (const std::string& dh : SlipTickets(s, firstTicket)) {
      // Each ticket pays for four statements: a check that the ticket is still open, a count of
      // the slip before the update, the update, and a count after it that must be exactly one
      // higher.
      ok = ok && db.Count("Select Count(*) From gbSheet Where DH='" + dh +
                          "' And OPR1<>'' And rtrim(JN0)=''") >= 1;
      // before is left at -1 when the open check failed; the && chain then skips the update.
      const long before = ok ? db.Count(count) : -1;
      ok = ok &&
           db.Run("Update gbSheet Set FK=0,JT0='" + SlipDate() + "',JN0='" + number +
                  "',OPR2='104' Where DH='" + dh + "'") &&
           db.Count(count) == before + 1;
    }
    ok = ok && db.Run("COMMIT");
    if (!ok) return -1;
  }
  return BenchElapsed(start);
}

double ListThroughStore(CSmDatabase& db, long& slips) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<TsSlipLine> lines;
  for (int day = 0; day < kDays; ++day)
    slips += TsSlipList(0, TsSeasonDay(kYear, 40 + day), lines, &db);
  return BenchElapsed(start);
}

double ListThroughBare(CBenchBare& db, long& slips) {
  // The statement groups one day's tickets by trimmed slip number and is prepared once; each day
  // rebinds only the date.
  CBenchPrepared list(db,
                      "Select min(FK),max(PRT0),Count(*),Sum(MY0),Sum(MU0),rtrim(JN0),max(KNO0),"
                      "max(OPR2),max(OPR4),max(OPR6),max(JT0),min(DH),max(DH) From gbSheet Where "
                      "JT0=? Group By rtrim(JN0) Order By rtrim(JN0)");
  const auto start = std::chrono::steady_clock::now();
  for (int day = 0; day < kDays; ++day) {
    std::vector<TsSlipLine> lines;
    const std::string date = TsSeasonDay(kYear, 40 + day);
    sqlite3_bind_text(*list, 1, date.c_str(), -1, SQLITE_STATIC);
    list.Run([&](sqlite3_stmt* s) {
      TsSlipLine& line = lines.emplace_back();
      const int batch = sqlite3_column_int(s, 0);
      line.prints = sqlite3_column_int(s, 1);
      line.number = CBenchBare::Column(s, 5);
      line.household = CBenchBare::Column(s, 6);
      line.settler = CBenchBare::Column(s, 7);
      // batch is min(FK). When it is positive, the payer text gets a suffix carrying that number.
      line.payer = CBenchBare::Column(s, 8) + (batch > 0 ? FormatStr("(银付%d)", batch) : "");
      line.reviewer = CBenchBare::Column(s, 9);
      // The slip's stamp, kept with its row.
      for (int c : {6, 7, 10, 11, 12}) line.stamp += TrimChars(CBenchBare::Column(s, c)) + "|";
      line.stamp += FormatStr("%d|%.2f|%.3f", sqlite3_column_int(s, 2), sqlite3_column_double(s, 3),
                              sqlite3_column_double(s, 4));
    });
    // Only the number of slip rows is returned; main compares it with the store's count.
    slips += static_cast<long>(lines.size());
  }
  return BenchElapsed(start);
}

}  // namespace

int main(int argc, char** argv) {
  CBenchSeason season(argc, argv, "bench_slip_ops");
  const std::string path = season.MakeFile(kYear, kShape);
  if (path.empty()) return 1;
  const std::string bare = season.BareCopy(path);
  CSmDatabase db;
  CBenchBare engine(bare);
  if (!db.Open(path) || !engine.IsOpen()) return 1;

  // Open tickets: those of the last nine days; each round makes slips of tickets of its own.
  const int firstOpen = kShape.tickets - kShape.tickets / kShape.days * 9;
  const int perRun = kSlips * kTicketsPerSlip;
  double makeBare = 0, makeStore = 0, makePerTicket = 0;
  for (int round = 0; round < 3; ++round) {
    // Each round uses 1200 fresh tickets. The first 600 go to the bare run and the store run,
    // which work on separate files, and the next 600 go to the per-ticket run. Slip numbers also
    // advance by 60 per round, and the per-ticket run takes the 20 numbers after the shared ones.
    const int first = firstOpen + 2 * perRun * round;
    const double times[3] = {
        MakeThroughBare(engine, first, 3 * kSlips * round),
        MakeThroughStore(db, first, 3 * kSlips * round),
        MakeThroughBarePerTicket(engine, first + perRun, 3 * kSlips * round + kSlips)};
    double* best[3] = {&makeBare, &makeStore, &makePerTicket};
    for (int k = 0; k < 3; ++k) {
      // Once a mode records -1 it stays failed, because later rounds skip BenchKeepBest for it.
      if (times[k] < 0) *best[k] = -1;
      if (*best[k] >= 0) BenchKeepBest(*best[k], times[k]);
    }
  }
  long slipsBare = 0;
  long slipsStore = 0;
  double listBare = 1e9;
  double listStore = 1e9;
  for (int round = 0; round < 3; ++round) {
    // The counts are reset so that after the loop they hold a single round's slips, which keeps
    // the two paths comparable.
    slipsBare = slipsStore = 0;
    listBare = std::min(listBare, ListThroughBare(engine, slipsBare));
    listStore = std::min(listStore, ListThroughStore(db, slipsStore));
  }
  // The run fails if any make mode failed or if the two listings disagree on the number of slips.
  if (makeBare < 0 || makeStore < 0 || makePerTicket < 0 || slipsBare != slipsStore) {
    std::printf("bench_slip_ops: a run failed (%ld and %ld slips)\n", slipsBare, slipsStore);
    return 1;
  }
  std::printf("bench_slip_ops (%d tickets):\n", kShape.tickets);
  // Each total covers 20 slips, so total * 1000 / kSlips gives milliseconds per slip.
  std::printf("  make a slip of %d tickets: store %.2f ms, bare SQLite %.2f ms, ratio %.2f\n",
              kTicketsPerSlip, makeStore * 1000 / kSlips, makeBare * 1000 / kSlips,
              makeStore / makeBare);
  std::printf("  the same slip counted per ticket, bare SQLite %.2f ms, ratio %.2f to the store\n",
              makePerTicket * 1000 / kSlips, makePerTicket / makeStore);
  // slipsStore / kDays is the integer average number of slips per day.
  std::printf("  list a day's slips (%ld): store %.2f ms, bare SQLite %.2f ms, ratio %.2f\n",
              slipsStore / kDays, listStore * 1000 / kDays, listBare * 1000 / kDays,
              listStore / listBare);
  return 0;
}
