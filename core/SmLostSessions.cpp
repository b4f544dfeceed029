#include "core/SmLostSessions.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/SmCommitLookUp.h"
#include "core/SmDatabase.h"
#include "core/SmDbBackend.h"
#include "core/SmSqlDialectPg.h"
#include "platform/SmMessage.h"
#include "platform/SmThreads.h"

namespace {

struct KeptSession {
  std::string server;
  SmServerSession session;
};
struct KeptChange {
  std::string server;
  SmLostChange change;
};

std::vector<KeptSession>& KeptSessions() {
  static std::vector<KeptSession> sessions;
  return sessions;
}
std::vector<KeptChange>& KeptChanges() {
  static std::vector<KeptChange> changes;
  return changes;
}
// The sessions whose kept changes were told, until their connections ask (SmTakeToldLoss).
std::vector<KeptSession>& ToldSessions() {
  static std::vector<KeptSession> sessions;
  return sessions;
}

// A change told, for its window to learn.
struct ToldChange {
  std::weak_ptr<const bool> listener;
  std::function<void(bool saved)> learn;
  bool saved = false;
};
std::vector<ToldChange>& ToldChanges() {
  static std::vector<ToldChange> told;
  return told;
}

// The changes told are learnt once the program waits for the clerk again, if no action of their
// window has learnt them first.
void LearnWhenIdle() {
  static QMetaObject::Connection waiting;
  QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
  if (waiting || !events) return;
  waiting = QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, events, [] {
    if (CSmMessageService::Instance().Showing() || !SmOpenChanges().empty()) return;
    QObject::disconnect(waiting);
    waiting = {};
    SmLearnToldChanges();
  });
}

// The one row of `sql`, or null with `error` set.
std::unique_ptr<CSmDbCursor> OneRow(CSmDbBackend& backend, const std::string& sql,
                                    std::string* error) {
  std::unique_ptr<CSmDbCursor> row = backend.Query(sql, error, SmFetch::Whole);
  if (row && row->Next()) return row;
  if (row && error) *error = row->Error().empty() ? "no row" : row->Error();
  return nullptr;
}

void Tell(const SmLostChange& change, SmCommitLookup outcome) {
  const bool saved = outcome == SmCommitLookup::Committed;
  if (saved) {
    SmTellCommitSaved(change.savedText);
  } else {
    SmMessageBox(change.notSavedText.empty() ? kSmCommitNotSavedText : change.notSavedText,
                 SM_MB_OK | SM_MB_ICONERROR);
  }
  if (!change.learn) return;
  ToldChanges().push_back({change.listener, change.learn, saved});
  LearnWhenIdle();
}

// ---- the changes kept untold, asked about again while they are kept

using Clock = std::chrono::steady_clock;

// How long after one asking the server is asked again, and how often the program looks whether
// an asking has its answer (only while changes are kept).
constexpr std::chrono::milliseconds kAskAgainAfter{3000};
constexpr int kLookForTheAnswerMs = 250;

// One asking about the changes kept of one database: what its thread is given, and owns.
struct Asking {
  std::unique_ptr<CSmDbBackend> backend;  // set up with the changes' connection, not open
  std::string database;
  std::vector<SmServerSession> sessions;  // kept for the server: ended first
  std::vector<SmLostChange> changes;      // without what their windows registered
};

// What it learnt: the sessions it ended, and what the server told of each change in turn (as
// far as it could ask; Unknown while not known, for good with `never`).
struct Asked {
  std::vector<SmServerSession> ended;
  std::vector<std::pair<SmCommitLookup, bool>> outcomes;
};

// Where the asking's thread leaves its answer for the program's thread.
struct AskedHandOver {
  std::mutex mutex;
  std::optional<Asked> asked;
};

Asked Ask(Asking& asking) {
  Asked asked;
  SmServerSession session;
  std::string error;
  if (!SmOpenServerBackend(*asking.backend, asking.database, &session, &error)) return asked;
  // The program's end stops it at its next step.
  for (const SmServerSession& kept : asking.sessions) {
    if (SmProgramEnding()) return asked;
    if (SmEndServerSession(*asking.backend, kept, kSmLostSessionWaitMs, &error) ==
        SmSessionEnd::Gone)
      asked.ended.push_back(kept);
  }
  for (const SmLostChange& change : asking.changes) {
    if (SmProgramEnding()) break;
    bool never = false;
    const std::optional<SmCommitLookup> outcome =
        SmAskCommit(*asking.backend, change, &never, &error);
    if (!outcome) break;
    asked.outcomes.emplace_back(*outcome, never);
  }
  return asked;
}

// The watch over the changes kept, on the program's thread.
struct Watch {
  QPointer<QTimer> timer;
  std::shared_ptr<AskedHandOver> asking;  // the asking under way, if any
  std::string server;                     // its server, and the changes it asks about
  std::vector<SmLostChange> changes;
  Clock::time_point nextAsking;
  bool looking = false;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

// Whether the program waits for the clerk: no box up, no change open, no dialog of his, no work
// under a busy note (a wait for the server puts one up, and its timers may run as it comes up).
bool WaitsForTheClerk() {
  return !CSmMessageService::Instance().Showing() && SmOpenChanges().empty() && !SmBusyNoteUp() &&
         !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

bool SameChange(const SmLostChange& a, const SmLostChange& b) {
  return a.id == b.id && a.session == b.session && a.database == b.database;
}

// Takes what the asking under way learnt, if it has ended, and tells it.
void TakeTheAnswer(Watch& watch) {
  std::optional<Asked> asked;
  {
    const std::lock_guard lock(watch.asking->mutex);
    asked = std::exchange(watch.asking->asked, std::nullopt);
  }
  if (!asked) return;
  watch.asking.reset();
  watch.nextAsking = Clock::now() + kAskAgainAfter;
  const std::string server = std::exchange(watch.server, {});
  const std::vector<SmLostChange> changes = std::exchange(watch.changes, {});
  SmForgetLostSessions(server, asked->ended);
  for (size_t k = 0; k < asked->outcomes.size() && k < changes.size(); ++k) {
    const auto [outcome, never] = asked->outcomes[k];
    if (outcome == SmCommitLookup::Unknown && !never) continue;
    // Told by now by a connection of the program's own, or still to be told here: taken out of
    // the list before the box shows, as the connection does.
    std::vector<KeptChange>& kept = KeptChanges();
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptChange& c) {
      return c.server == server && SameChange(c.change, changes[k]);
    });
    if (found == kept.end()) continue;
    const SmLostChange change = std::move(found->change);
    kept.erase(found);
    if (outcome == SmCommitLookup::Unknown) continue;
    if (change.session.pid != 0) ToldSessions().push_back({server, change.session});
    Tell(change, outcome);
  }
}

// Asks about the changes kept of the first one's database, on a thread of its own.
void StartAsking(Watch& watch) {
  const KeptChange& first = KeptChanges().front();
  Asking asking;
  asking.backend = SmCreateDbBackend(first.change.kind);
  if (!asking.backend) return;
  asking.backend->SetConnInfo(first.change.settings);
  asking.database = first.change.database;
  asking.sessions = SmKeptSessions(first.server);
  std::vector<SmLostChange> changes;
  for (const KeptChange& kept : KeptChanges()) {
    if (kept.server != first.server || kept.change.database != asking.database) continue;
    SmLostChange change = kept.change;
    change.listener.reset();
    change.learn = nullptr;
    changes.push_back(change);
  }
  asking.changes = changes;
  const std::string server = first.server;
  auto handOver = std::make_shared<AskedHandOver>();
  const bool started =
      SmStartThread("sm-asking", [handOver, asking = std::make_shared<Asking>(std::move(asking))] {
        Asked asked = Ask(*asking);
        const std::lock_guard lock(handOver->mutex);
        handOver->asked = std::move(asked);
      });
  if (!started) {
    watch.nextAsking = Clock::now() + kAskAgainAfter;
    return;  // no thread to ask on now: asked again later
  }
  watch.asking = std::move(handOver);
  watch.server = server;
  watch.changes = std::move(changes);
}

// At each look, while the program waits for the clerk: the answer taken and told, the next
// asking started when it is due; the watch ends once nothing is kept and nothing is asked.
void Look() {
  Watch& watch = TheWatch();
  if (watch.looking || !WaitsForTheClerk()) return;
  watch.looking = true;
  if (watch.asking) TakeTheAnswer(watch);
  if (!watch.asking && KeptChanges().empty()) {
    if (watch.timer) watch.timer->stop();
  } else if (!watch.asking && Clock::now() >= watch.nextAsking) {
    StartAsking(watch);
  }
  watch.looking = false;
}

void WatchKeptChanges() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  Watch& watch = TheWatch();
  if (!watch.timer) {
    watch.timer = new QTimer(app);  // the application owns it
    watch.timer->setInterval(kLookForTheAnswerMs);
    QObject::connect(watch.timer, &QTimer::timeout, watch.timer, &Look);
  }
  if (watch.timer->isActive()) return;
  watch.nextAsking = Clock::now() + kAskAgainAfter;
  watch.timer->start();
}

}  // namespace

std::optional<SmServerSession> SmReadServerSession(CSmDbBackend& backend, std::string* encoding,
                                                   std::string* error) {
  // Read as the connection was made, where it was: no message of its own.
  if (const auto read = backend.TakeSessionRow(); read && read->size() == 5) {
    const auto number = [&](size_t k) { return std::strtoll((*read)[k].c_str(), nullptr, 10); };
    if (encoding) *encoding = (*read)[0];
    return SmServerSession{number(1), number(2), number(3), number(4)};
  }
  const std::unique_ptr<CSmDbCursor> row = OneRow(backend, SmPgSessionSql(), error);
  if (!row) return std::nullopt;
  if (encoding) *encoding = row->GetText(0);
  return SmServerSession{row->GetInt(1), row->GetInt(2), row->GetInt(3), row->GetInt(4)};
}

SmSessionEnd SmEndServerSession(CSmDbBackend& backend, const SmServerSession& session, int waitMs,
                                std::string* error) {
  if (session.pid == 0) return SmSessionEnd::Gone;
  std::unique_ptr<CSmDbCursor> row =
      OneRow(backend, SmPgEndSessionSql(session.pid, session.began, waitMs), error);
  if (!row) return SmSessionEnd::NotAsked;
  if (row->GetInt(0) == 0) return SmSessionEnd::Gone;
  // Not seen to go: still there, or already gone as it was to be ended.
  row = OneRow(backend, SmPgSessionThereSql(session.pid, session.began), error);
  if (!row) return SmSessionEnd::NotAsked;
  return row->GetInt(0) == 0 ? SmSessionEnd::Gone : SmSessionEnd::StillThere;
}

std::optional<SmCommitLookup> SmAskCommit(CSmDbBackend& backend, const SmLostChange& change,
                                          bool* never, std::string* error) {
  *never = false;
  const std::unique_ptr<CSmDbCursor> row =
      OneRow(backend, SmPgTransactionStatusSql(change.id), error);
  if (!row) return std::nullopt;
  const bool sameRun =
      row->GetInt(0) == change.session.run && row->GetInt(1) == change.session.recovered;
  const std::string status = row->GetText(2);
  // An id not handed out yet, or one that ended without its commit, was never committed: a
  // transaction the server lost as it stopped is not in its log, and one that took the id again
  // after a restart is in progress or ended without it, whichever took it.
  if (status == "future" || status == "aborted") return SmCommitLookup::NotCommitted;
  if (status == "in progress")
    return sameRun ? SmCommitLookup::Unknown : SmCommitLookup::NotCommitted;
  if (status != "committed") {
    *never = true;  // too old an id for the server to tell
    return SmCommitLookup::Unknown;
  }
  if (sameRun) return SmCommitLookup::Committed;
  // The server started again, or recovered, since: another transaction may have taken the id and
  // committed. What the change wrote of its own tells, where it can be read.
  if (change.witness.empty()) {
    *never = true;
    return SmCommitLookup::Unknown;
  }
  const std::unique_ptr<CSmDbCursor> count = OneRow(backend, change.witness, error);
  if (!count) return std::nullopt;
  return count->GetInt(0) > 0 ? SmCommitLookup::Committed : SmCommitLookup::NotCommitted;
}

void SmKeepLostSession(const std::string& server, const SmServerSession& session) {
  if (session.pid == 0) return;
  std::vector<KeptSession>& kept = KeptSessions();
  const bool known = std::any_of(kept.begin(), kept.end(), [&](const KeptSession& k) {
    return k.server == server && k.session == session;
  });
  if (!known) kept.push_back({server, session});
}

void SmKeepUntoldChange(const std::string& server, SmLostChange change) {
  SmKeepLostSession(server, change.session);
  KeptChanges().push_back({server, std::move(change)});
  WatchKeptChanges();
}

std::vector<SmServerSession> SmKeptSessions(const std::string& server) {
  std::vector<SmServerSession> sessions;
  for (const KeptSession& kept : KeptSessions())
    if (kept.server == server) sessions.push_back(kept.session);
  return sessions;
}

void SmForgetLostSessions(const std::string& server, const std::vector<SmServerSession>& ended) {
  std::erase_if(KeptSessions(), [&](const KeptSession& kept) {
    return kept.server == server &&
           std::find(ended.begin(), ended.end(), kept.session) != ended.end();
  });
}

bool SmLostSessionsKept(const std::string& server) {
  const auto ofServer = [&](const auto& kept) { return kept.server == server; };
  return std::any_of(KeptSessions().begin(), KeptSessions().end(), ofServer) ||
         std::any_of(KeptChanges().begin(), KeptChanges().end(), ofServer);
}

void SmTellCommitSaved(const std::string& words) {
  SmMessageBox(words.empty() ? kSmCommitSavedText : words, SM_MB_OK | SM_MB_ICONINFORMATION);
}

bool SmLearnToldChanges(const CSmOutcomeListener* listener) {
  // Taken out first: what a window does as it learns may tell more.
  const std::vector<ToldChange> told = std::exchange(ToldChanges(), {});
  const std::shared_ptr<const bool> own = listener ? listener->Token().lock() : nullptr;
  bool ownTold = false;
  for (const ToldChange& change : told) {
    const std::shared_ptr<const bool> alive = change.listener.lock();
    if (!alive) continue;
    ownTold = ownTold || alive == own;
    change.learn(change.saved);
  }
  return ownTold;
}

bool SmSettleLostSessions(CSmDbBackend& backend, const std::string& server, int waitMs) {
  std::string error;
  bool told = false;
  std::vector<KeptSession>& sessions = KeptSessions();
  for (auto kept = sessions.begin(); kept != sessions.end();) {
    if (kept->server != server) {
      ++kept;
      continue;
    }
    // A session the server cannot be asked about now stays kept, for the next connection; so does
    // one still ending once the wait has run out.
    const SmSessionEnd end = SmEndServerSession(backend, kept->session, waitMs, &error);
    if (end == SmSessionEnd::NotAsked) return false;
    kept = end == SmSessionEnd::Gone ? sessions.erase(kept) : kept + 1;
  }
  std::vector<KeptChange>& changes = KeptChanges();
  for (size_t k = 0; k < changes.size();) {
    // A change is asked about in its own database: the server of another run on the same address
    // (another cluster) holds no such database.
    if (changes[k].server != server || changes[k].change.database != backend.Name()) {
      ++k;
      continue;
    }
    bool never = false;
    const std::optional<SmCommitLookup> outcome =
        SmAskCommit(backend, changes[k].change, &never, &error);
    if (!outcome) return told;
    if (*outcome == SmCommitLookup::Unknown && !never) {
      ++k;
      continue;
    }
    // Taken out of the list before the box shows: what runs while it waits finds it told.
    const SmLostChange change = std::move(changes[k].change);
    changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(k));
    // One that can no longer be told has been said as such: nothing more is known of it.
    if (*outcome == SmCommitLookup::Unknown) continue;
    if (change.session.pid != 0) ToldSessions().push_back({server, change.session});
    Tell(change, *outcome);
    told = true;
  }
  return told;
}

bool SmTakeToldLoss(const std::string& server, const SmServerSession& session) {
  return std::erase_if(ToldSessions(), [&](const KeptSession& told) {
           return told.server == server && told.session == session;
         }) > 0;
}
