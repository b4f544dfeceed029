#pragma once
// The look-up of a commit whose answer a dropped server connection cut off (CSmDatabase), bounded
// in time whatever the network does. Each of its steps (the connection opened again, the sessions
// the server kept of dropped ones ended, the server asked what became of the change) may wait on
// the network as long as the connection's keepalives let it, so the steps run on a thread of their
// own, and the program waits for them no longer than the bound, with the busy note up and the
// windows painted. A look-up that runs out of time is left to its thread, which stops at its next
// step and closes the connection it opened.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SmDbBackend.h"
#include "core/SmLostSessions.h"

// Opens `backend` (set up with its connection's settings) on database `name`, as every connection
// to a server is opened: its session read (`session`, PostgreSQL) and a database in another
// encoding refused. False with `error` set when it does not open.
bool SmOpenServerBackend(CSmDbBackend& backend, const std::string& name, SmServerSession* session,
                         std::string* error);

// What a look-up is given. Its thread owns it.
struct SmLookUpRequest {
  // Set up with the connection's settings, not open: the look-up opens it.
  std::unique_ptr<CSmDbBackend> backend;
  std::string database;
  SmLostChange change;
  // The sessions kept of dropped connections to the server, the change's own among them: ended
  // before the server is asked.
  std::vector<SmServerSession> kept;
};

// What a look-up learnt.
struct SmLookUpAnswer {
  // The connection opened again (null: none could be), and its session.
  std::unique_ptr<CSmDbBackend> backend;
  SmServerSession session;
  // Kept sessions the look-up ended, and sessions of connections it opened that dropped again.
  std::vector<SmServerSession> ended;
  std::vector<SmServerSession> dropped;
  // Committed or NotCommitted once the server told; Unknown when it could not, for good with
  // `never` (SmAskCommit).
  SmCommitLookup outcome = SmCommitLookup::Unknown;
  bool never = false;
};

// How long the server is asked at most what became of a commit whose answer was lost: while it
// comes back (restarted), and while the session that lost its client still holds the transaction.
// Ten seconds unless set: tests of a server that goes down and starts again lengthen it, so that a
// busy machine's slow restart does not decide what they read. The setter gives the bound it
// replaces.
std::chrono::milliseconds SmCommitLookUpBound();
std::chrono::milliseconds SmSetCommitLookUpBound(std::chrono::milliseconds bound);

// Looks `request.change` up for at most `bound`: the answer, or nothing when the bound ran out
// first (not known yet).
std::optional<SmLookUpAnswer> SmLookUpCommitWithin(SmLookUpRequest request,
                                                   std::chrono::milliseconds bound);
