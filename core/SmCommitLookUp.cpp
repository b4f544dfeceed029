#include "core/SmCommitLookUp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "core/SmDbFailure.h"
#include "core/SmLogInBound.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "platform/SmThreads.h"
#include "platform/SmWaitForWork.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the server is asked again while the session that lost its client still holds the
// change's transaction.
constexpr std::chrono::milliseconds kAskAgainAfter{50};
// The pauses after a connection that failed: the first short, each next one twice as long, up to
// the last. A server that is starting again is not flooded with every station's tries, and is
// found soon once it takes connections.
constexpr std::chrono::milliseconds kConnectAgainFirst{50};
constexpr std::chrono::milliseconds kConnectAgainAtMost{1000};
// How often the windows are painted while the program waits for the look-up.
constexpr std::chrono::milliseconds kPaintEvery{50};

std::atomic<std::chrono::milliseconds> g_bound{std::chrono::seconds(10)};

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return std::max(1, static_cast<int>(left));
}

// The look-up's own steps, on its thread. It owns everything it touches.
class CLookUp {
 public:
  CLookUp(SmLookUpRequest request, Clock::time_point deadline, const std::atomic<bool>& abandoned)
      : m_request(std::move(request)), m_deadline(deadline), m_abandoned(abandoned) {}

  SmLookUpAnswer Run() {
    bool open = false;
    std::chrono::milliseconds connectAgain = kConnectAgainFirst;
    while (!m_abandoned && !SmProgramEnding() && Clock::now() < m_deadline) {
      std::chrono::milliseconds pause = kAskAgainAfter;
      if (!open) {
        open = Reconnect();
        pause = open ? kAskAgainAfter : connectAgain;
        connectAgain = open ? kConnectAgainFirst : std::min(2 * connectAgain, kConnectAgainAtMost);
      }
      if (open && Ask(open)) break;
      Pause(pause);
    }
    if (open) m_answer.backend = std::move(m_request.backend);
    return std::move(m_answer);
  }

 private:
  // Opens the connection again and ends the sessions kept of dropped ones, the change's first, so
  // that its transaction has come to its end.
  bool Reconnect() {
    std::string error;
    m_request.backend->SetLoginTimeout((MsLeft(m_deadline) + 999) / 1000);
    if (!SmOpenServerBackend(*m_request.backend, m_request.database, &m_answer.session, &error))
      return false;
    for (const SmServerSession& session : m_request.kept) {
      if (std::find(m_answer.ended.begin(), m_answer.ended.end(), session) != m_answer.ended.end())
        continue;
      if (SmEndServerSession(*m_request.backend, session, WaitMs(), &error) == SmSessionEnd::Gone)
        m_answer.ended.push_back(session);
    }
    return true;
  }

  // Asks the server once: true once the look-up has its answer, or cannot have one. `open` goes
  // false when the connection has dropped again.
  bool Ask(bool& open) {
    std::string why;
    bool never = false;
    const std::optional<SmCommitLookup> outcome =
        SmAskCommit(*m_request.backend, m_request.change, &never, &why);
    if (outcome && (*outcome != SmCommitLookup::Unknown || never)) {
      m_answer.outcome = *outcome;
      m_answer.never = never;
      return true;
    }
    if (!outcome) {
      // A server that answers but cannot be asked will not tell later either.
      if (SmClassifyDbError(why) != SmDbFailure::LostConnection) return true;
      m_answer.dropped.push_back(std::exchange(m_answer.session, {}));
      open = false;
      return false;
    }
    // In progress still: its session had not gone when it was to be ended.
    SmEndServerSession(*m_request.backend, m_request.change.session, WaitMs(), &why);
    return false;
  }

  // Waits `pause`, or less once the look-up is abandoned or its time is up.
  void Pause(std::chrono::milliseconds pause) const {
    const Clock::time_point until = std::min(Clock::now() + pause, m_deadline);
    while (!m_abandoned && !SmProgramEnding() && Clock::now() < until)
      std::this_thread::sleep_for(std::min<Clock::duration>(kAskAgainAfter, until - Clock::now()));
  }

  int WaitMs() const { return std::min(MsLeft(m_deadline), kSmLostSessionWaitMs); }

  SmLookUpRequest m_request;
  const Clock::time_point m_deadline;
  const std::atomic<bool>& m_abandoned;
  SmLookUpAnswer m_answer;
};

// Where the look-up's thread leaves its answer, shared by both threads: the one that waits takes
// it, or gives up on it at the deadline, and then the look-up's thread drops it itself.
class CHandOver {
 public:
  std::atomic<bool> abandoned = false;

  void Give(SmLookUpAnswer answer) {
    const std::lock_guard lock(m_mutex);
    if (abandoned) return;  // the connection closes on this thread, as `answer` goes
    m_answer = std::move(answer);
    m_given.notify_one();
  }

  // Waits until the answer is given or `deadline` has passed, keeping the windows painted.
  std::optional<SmLookUpAnswer> Take(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    while (!m_answer && Clock::now() < deadline) {
      m_given.wait_until(lock, std::min(deadline, Clock::now() + kPaintEvery));
      if (m_answer) break;
      lock.unlock();
      SmKeepBusyNotePainted();
      lock.lock();
    }
    if (!m_answer) abandoned = true;
    return std::exchange(m_answer, std::nullopt);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_given;
  std::optional<SmLookUpAnswer> m_answer;
};

}  // namespace

bool SmOpenServerBackend(CSmDbBackend& backend, const std::string& name, SmServerSession* session,
                         std::string* error) {
  // A log-in, from the connection to the session read.
  const CSmLogInBound logIn;
  *session = {};
  if (!backend.Open(name)) {
    *error = backend.ConnectError();
    return false;
  }
  if (!SmIsPostgres(backend.DbmsName())) return true;
  std::string encoding;
  if (const std::optional<SmServerSession> own = SmReadServerSession(backend, &encoding, error))
    *session = *own;
  // Not answered in time: the log-in fails, whatever the database.
  if (backend.GivenUp()) {
    *session = {};
    backend.Close();
    return false;
  }
  // The maintenance database standing in for "master" holds nothing of the program; it is where
  // a UTF8 database is made on a cluster whose default is another encoding.
  if (MakeUpperCopy(name) == "MASTER") return true;
  if (session->pid == 0) {
    backend.Close();
    return false;
  }
  if (encoding != kSmPgEncoding) {
    *error = SmPgEncodingRefusal(name, encoding);
    backend.Close();
    return false;
  }
  return true;
}

std::chrono::milliseconds SmCommitLookUpBound() {
  return g_bound;
}

std::chrono::milliseconds SmSetCommitLookUpBound(std::chrono::milliseconds bound) {
  return g_bound.exchange(bound);
}

std::optional<SmLookUpAnswer> SmLookUpCommitWithin(SmLookUpRequest request,
                                                   std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  const auto handOver = std::make_shared<CHandOver>();
  const bool started = SmStartThread(
      "sm-lookup",
      [handOver, deadline, request = std::make_shared<SmLookUpRequest>(std::move(request))] {
        // Its steps, the connection made again among them, wait for the server no longer than the
        // look-up lasts.
        const CSmLogInBound bound(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        handOver->Give(CLookUp(std::move(*request), deadline, handOver->abandoned).Run());
      });
  if (!started) return std::nullopt;  // no thread to look it up on: not known yet
  // The clerk's action goes on while it waits, under its busy note.
  const CSmLongWork work;
  SmPutUpBusyNote();
  return handOver->Take(deadline);
}
