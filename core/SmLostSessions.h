#pragma once
// What a dropped server connection leaves behind. The server may not notice for a long time that
// a connection's client is gone (the network broke, not the client): its session lives on there,
// in the transaction it was in, holding what that locked. And a change whose commit's answer was
// lost while no connection could be opened again is not known to be saved or not. Both are kept
// for the whole program until a connection to that server is open again: the first one ends the
// sessions left (so that nothing stays locked), learns what became of the changes and tells the
// clerk once.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SmConnInfo.h"

class CSmDbBackend;

// How long a connection waits at most for a session the server kept of a dropped one to be gone
// once it has ended it.
inline constexpr int kSmLostSessionWaitMs = 5000;

// A server session as the server knows it: its process, when it began, and the server's run it
// belongs to: when the server itself started, and when it last reset its shared statistics, as it
// does when it recovers from a crashed process of its own (every session ends then, and the ids of
// the transactions its log had not kept are handed out again). Times in microseconds since 1970.
// pid 0: not known.
struct SmServerSession {
  long long pid = 0;
  long long began = 0;
  long long run = 0;
  long long recovered = 0;
  bool operator==(const SmServerSession&) const = default;
};

// What became of a session the server was asked to end.
enum class SmSessionEnd {
  Gone,        // it has ended, or was not there
  StillThere,  // it is ending, but the wait ran out first: what it holds is held still
  NotAsked,    // the server could not be asked
};

// What became of a server change whose commit's answer the dropped connection cut off.
enum class SmCommitLookup {
  None,          // the commit's answer came, or there was nothing to look up
  Committed,     // the server had committed it: the change is saved
  NotCommitted,  // the server had not: nothing of it is saved
  Unknown,       // the server could not be asked, or cannot tell: not known yet
};

// Kept by a window (a member) that learns what became of its own changes told later: what it
// registered for a change (CSmLearnOutcome) runs only while it lives, so that a closed window is
// never called.
class CSmOutcomeListener {
 public:
  CSmOutcomeListener() = default;
  CSmOutcomeListener(const CSmOutcomeListener&) = delete;
  CSmOutcomeListener& operator=(const CSmOutcomeListener&) = delete;
  std::weak_ptr<const bool> Token() const { return m_token; }

 private:
  std::shared_ptr<const bool> m_token = std::make_shared<const bool>(true);
};

// A change whose commit's answer was lost, as the server is asked about it.
struct SmLostChange {
  long long id = 0;         // the server's id of its transaction
  SmServerSession session;  // the session it ran in
  // One count that the change's own writes make more than 0 once it is committed (its log row);
  // empty when it has none.
  std::string witness;
  std::string database;  // the database it was made in
  // What the clerk reads once its outcome is known later; empty: the connection's words.
  std::string savedText;
  std::string notSavedText;
  // What the window that made it learns once it is told, with whether it was saved, while
  // `listener` lives (none: no window waits for it).
  std::weak_ptr<const bool> listener;
  std::function<void(bool saved)> learn;
  // How the connection it was made on reaches the server (its kind and settings): another
  // connection opened so asks about it while it is kept.
  int kind = 0;
  CSmConnInfo settings;
};

// Tells the clerk that a change whose commit's answer was lost is saved after all, in `words`
// (empty: the connection's).
void SmTellCommitSaved(const std::string& words = {});

// The server's session of a connection just opened on `backend`, with the database's encoding;
// none, with `error`, when it cannot be read.
std::optional<SmServerSession> SmReadServerSession(CSmDbBackend& backend, std::string* encoding,
                                                   std::string* error);

// Ends `session` where the server still has it (its client gone), waiting up to `waitMs` for it to
// be gone: what its transaction locked is free then. NotAsked comes with `error`.
SmSessionEnd SmEndServerSession(CSmDbBackend& backend, const SmServerSession& session, int waitMs,
                                std::string* error);

// Asks the server, on `backend`, what became of `change` (its session no longer there to answer
// for it): Committed or NotCommitted once the server can tell; Unknown while its transaction is in
// progress still, or, with `*never` set, when it can no longer be told (the server stopped at once,
// or recovered from a crashed process, since the change's session began, may have handed out its
// id anew, and nothing the change wrote of its own is there to tell). None, with `error`, when the
// server could not be asked.
std::optional<SmCommitLookup> SmAskCommit(CSmDbBackend& backend, const SmLostChange& change,
                                          bool* never, std::string* error);

// Keeps a session whose connection dropped, on the server `server` (SmServerKey), to be ended once
// a connection to that server is open again.
void SmKeepLostSession(const std::string& server, const SmServerSession& session);
// Keeps a change whose outcome could not be told (its session is kept as well). While one is
// kept, the program asks the server again every few seconds, on a connection and a thread of
// their own (the clerk's windows are not held), and once the server tells, what became of it is
// told as soon as the program waits for the clerk (no box up, no change open, no dialog), and its
// window learns it: the clerk has nothing to do for it, and his next key does what he meant by
// it. Made on the user interface's thread; elsewhere only the next connection tells.
void SmKeepUntoldChange(const std::string& server, SmLostChange change);
// On a connection to `server` just opened on `backend`: ends the sessions kept for that server,
// learns what became of the changes kept of the connection's database and tells the clerk, once
// each (in their words, else the connection's). A change that cannot be told yet stays kept.
// `waitMs`: how long a session is waited for to be gone. True when a change was told.
bool SmSettleLostSessions(CSmDbBackend& backend, const std::string& server, int waitMs);
// Whether sessions or changes are kept for `server`.
bool SmLostSessionsKept(const std::string& server);
// Whether what became of a change made in `session`, of a connection to `server` that dropped, has
// been told since (by whichever connection settled it): the clerk has read of that drop then.
// Asked once, as that connection is opened again or closed.
bool SmTakeToldLoss(const std::string& server, const SmServerSession& session);
// The sessions kept for `server`, and those of them ended elsewhere, forgotten.
std::vector<SmServerSession> SmKeptSessions(const std::string& server);
void SmForgetLostSessions(const std::string& server, const std::vector<SmServerSession>& ended);
// Runs what the windows registered for the changes told since (those whose window still lives),
// in the order they were told; true when one of them was `listener`'s. The changes told are
// learnt here at the start of an action (CSmDatabase::SettleUntold), else once the program waits
// for the clerk again with no box up and no change open: never in the middle of a statement.
bool SmLearnToldChanges(const CSmOutcomeListener* listener = nullptr);
