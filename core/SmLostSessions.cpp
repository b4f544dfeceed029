#include "core/SmLostSessions.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/SmDatabase.h"
#include "core/SmDbBackend.h"
#include "core/SmSqlDialectPg.h"
#include "platform/SmMessage.h"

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

}  // namespace

std::optional<SmServerSession> SmReadServerSession(CSmDbBackend& backend, std::string* encoding,
                                                   std::string* error) {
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
