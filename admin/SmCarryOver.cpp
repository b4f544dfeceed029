/*
 * Runs the year-end carry-over. Items come from the application as packed codes, each with a
 * caption and a table list. Each code is split into a data type, a sub-code and an item number,
 * which the type's own CanCarryOver and CarryOver act on. A run first asks every chosen item in a
 * check pass and copies nothing if one refuses. It then copies each item in its own transaction
 * into tables that must still be empty. SmFindCarryOverSource looks back year by year for the
 * previous data file, and SmNeverCarriedInto compares which of two files holds item rows.
 */
#include "admin/SmCarryOver.h"

#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>

#include "app/SmApp.h"
#include "app/SmDataType.h"
#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitWnd.h"

namespace {

// Number of candidates tried before giving up; a candidate whose name could not be stepped still
// uses up one try.
constexpr int kAttempts = 10;

struct ItemCode {
  CSmDataType* type;
  int subCode;
  int item;
};

ItemCode SplitCode(CSmApp& app, int code) {
  // Example: code 12345 gives type 12 (12345 / 1000), sub-code 3 (123 % 10) and item 45 (12345 %
  // 100). A type number the application does not find leaves type null, and the callers here skip
  // that item.
  return {app.FindDataType(code / 1000), (code / 100) % 10, code % 100};
}

// The year of a candidate as the dialog shows it: a file's first four name characters, a
// server database's name after its prefix and sequence number.
std::string YearTextOf(int kind, const std::string& candidate) {
  // For a server database the first seven characters are dropped, so a name of seven characters or
  // fewer yields an empty year.
  if (kind != 0) return candidate.size() > 7 ? candidate.substr(7) : std::string();
  const size_t slash = candidate.find_last_of("/\\");
  // Example: "/data/2023.mdb" yields "2023"; a name without any slash is read from its start.
  return candidate.substr(slash == std::string::npos ? 0 : slash + 1, 4);
}

// -1 when some item refuses, 1 when some asks, else 0; `text` collects their lines.
int CheckItems(CSmApp& app, const SmCarryOverItems& items, const std::vector<size_t>& rows,
               CSmDatabase* source, CSmDatabase* target, std::string& text) {
  bool refused = false, asks = false;
  for (size_t row : rows) {
    const ItemCode code = SplitCode(app, items.codes[row]);
    if (!code.type) continue;
    std::string message;
    const int answer = code.type->CanCarryOver(code.subCode, code.item, items.captions[row],
                                               items.tables[row], source, target, message);
    // An item that answers 0 adds neither a flag nor a message, so the text holds only refusals
    // and questions.
    if (answer == 0) continue;
    refused = refused || answer < 0;
    asks = asks || answer > 0;
    if (!message.empty()) text += message + "\n";
  }
  // A refusal outranks a question: with one of each the result is -1.
  return refused ? -1 : (asks ? 1 : 0);
}

// Whether `db` holds rows of some item.
bool HoldsItemRows(const SmCarryOverItems& items, CSmDatabase* db) {
  for (const std::string& tables : items.tables) {
    if (SmItemHoldsRows(db, tables)) return true;
  }
  return false;
}

}  // namespace

void SmCarryOverItems::Load(CSmApp& app) {
  app.ListCarryOverItems(codes, captions, tables);
}

SmCarryOverSource SmFindCarryOverSource(const CSmEnvironment& current, int year,
                                        const std::string& ext) {
  SmCarryOverSource found;
  CSmDatabase* target = current.GetDatabase();
  if (!target) return found;
  const int kind = current.GetDatabaseKind();
  std::string candidate = current.GetDataFileName();
  // Year goes down by one with each attempt but only file candidates use it; a continue still uses
  // up the attempt.
  for (int attempt = 0; attempt < kAttempts; ++attempt, --year) {
    if (kind == 0) {
      // Example: folder "/d", year 2023 and ext "mdb" give "/d/2023.mdb", then "/d/2022.mdb" on
      // the next attempt.
      candidate = FormatStr("%s/%d.%s", current.GetDataFolder().c_str(), year, ext.c_str());
    } else if (!StepTrailingNumber(candidate, false)) {
      continue;
    }
    // A candidate that does not exist or fails to open is passed over, and the search goes on to
    // the one before it.
    if (!target->DatabaseExists(candidate)) continue;
    // The copy of the current environment is what opens the candidate, so the current one stays on
    // its own file.
    auto env = std::make_unique<CSmEnvironment>(current);
    if (!env->OpenFile(current.GetConnInfo().server, candidate, "101", false)) continue;
    found.env = std::move(env);
    found.yearText = YearTextOf(kind, candidate);
    return found;
  }
  return found;
}

SmCarryOverResult SmRunCarryOver(CSmApp& app, const SmCarryOverItems& items,
                                 const std::vector<size_t>& rows, CSmDatabase* source,
                                 CSmDatabase* target, QLabel* status, unsigned doneFlags,
                                 QProgressBar* progress, int logCode, const std::string& logNote,
                                 const std::string& refusalNote) {
  std::string text;
  // Check pass over every chosen row, before anything is copied.
  const int check = CheckItems(app, items, rows, source, target, text);
  if (check < 0) {
    SmMessageBox(text + "不能执行结转！" + refusalNote, SM_MB_OK | SM_MB_ICONERROR);
    return SmCarryOverResult::Refused;
  }
  // Answering No or Cancel to a question ends the run as Declined with nothing copied.
  if (check > 0 &&
      SmMessageBox(text + "继续吗？", SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) != SM_IDYES) {
    return SmCarryOverResult::Declined;
  }
  std::string failed, taken;
  if (progress) {
    progress->setRange(0, static_cast<int>(rows.size()));
    progress->setValue(0);
  }
  int done = 0;
  // With no log note there is no row to write, so the run starts as if it were written; otherwise
  // the first item whose transaction commits writes it, and a failed transaction takes its log row
  // back with it.
  bool logged = logNote.empty();
  for (size_t row : rows) {
    // Every item counts, carried or not; the work runs on this thread, so the bar is drawn at
    // once rather than when the run is over.
    const auto step = qScopeGuard([&] {
      if (!progress) return;
      progress->setValue(++done);
      progress->repaint();
    });
    const ItemCode code = SplitCode(app, items.codes[row]);
    // An item whose type is not found is skipped without a message but still moves the bar on
    // through the guard.
    if (!code.type) continue;
    bool empty = true;
    // The item goes in whole, into tables that are still empty: another station carrying the
    // same item over at the same moment takes its turn on the lock and then finds the rows.
    const bool carried = SmRunInTransaction(target, [&] {
      if (!target->LockSeries("carry over " + items.tables[row])) return false;
      empty = !SmItemHoldsRows(target, items.tables[row]);
      return empty && code.type->CarryOver(code.subCode, code.item, source, target, status) &&
             (logged || CSmOpLog::WriteWith(target, logCode, logNote));
    });
    logged = logged || carried;
    // Tables already holding rows put the item on the taken list; an empty item whose copy or log
    // row failed goes on the failed list.
    if (!empty) {
      taken += FormatStr("%s：已有记录，不能结转！\n", items.captions[row].c_str());
    } else if (!carried) {
      failed += items.captions[row] + "\n";
    }
  }
  if (status) status->clear();
  // Only taken items give Refused; any failure gives Failed, with the taken lines shown above the
  // failures; Done needs both lists empty.
  if (!taken.empty() && failed.empty()) {
    SmMessageBox(taken + "这些项目没有结转！", SM_MB_OK | SM_MB_ICONERROR);
    return SmCarryOverResult::Refused;
  }
  if (!failed.empty()) {
    SmMessageBox(taken + "下列项目结转失败：\n" + failed, SM_MB_OK | SM_MB_ICONERROR);
    return SmCarryOverResult::Failed;
  }
  SmMessageBox("结转完毕！", SM_MB_OK | doneFlags);
  return SmCarryOverResult::Done;
}

SmCarryOverResult SmCarryOverAll(CSmApp& app, CSmDatabase* source, CSmDatabase* target,
                                 const std::string& refusalNote) {
  SmCarryOverItems items;
  items.Load(app);
  std::vector<size_t> rows(items.size());
  // Every item is chosen: rows holds 0 to size - 1.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  CSmWaitWnd wait;
  wait.Show();
  // No status label, no progress bar and no log row; the done message carries the information
  // icon.
  return SmRunCarryOver(app, items, rows, source, target, nullptr, SM_MB_ICONINFORMATION, nullptr,
                        0, {}, refusalNote);
}

bool SmNeverCarriedInto(CSmApp& app, CSmDatabase* file, CSmDatabase* yearBefore) {
  SmCarryOverItems items;
  items.Load(app);
  return HoldsItemRows(items, yearBefore) && !HoldsItemRows(items, file);
}
