#pragma once
// A log-in to a server: the connection made, the year's checks and what is read before the clerk
// can work. It waits for the server no longer than its bound in all, whatever the server does at
// any step: the connection, the driver's own questions, the catalogue, the session's read, the
// ending of the sessions kept of dropped connections, the statements. A connection made again
// after a drop, and the look-up of a commit, are log-ins too.
#include <chrono>
#include <optional>

// How long a log-in waits for the server at most. The tests set it shorter.
inline constexpr std::chrono::seconds kSmLogInBound{15};
std::chrono::milliseconds SmLogInBound();
void SmSetLogInBound(std::chrono::milliseconds bound);

// While one lives, the waits of this thread for a server take no longer than the log-in's time in
// all: `within`, or what the log-in around it has left where that is less. A wait ends once that
// time is used up, giving its connection up as the statement's own bound does (CSmOdbcBackend).
// The time between the waits (the program's own work, a box the clerk reads) is not the server's
// and is not counted.
class CSmLogInBound {
 public:
  explicit CSmLogInBound(std::chrono::milliseconds within = SmLogInBound());
  ~CSmLogInBound();
  CSmLogInBound(const CSmLogInBound&) = delete;
  CSmLogInBound& operator=(const CSmLogInBound&) = delete;

 private:
  std::optional<std::chrono::steady_clock::duration> m_outer;  // what the one around it had left
  std::chrono::steady_clock::duration m_given{};               // what this one began with
};

// What the log-in under way on this thread has left of its time; none outside one.
std::optional<std::chrono::steady_clock::duration> SmLogInLeft();
// The latest a wait that begins now may end: `deadline`, or sooner where the log-in under way has
// less time left.
std::chrono::steady_clock::time_point SmWithinLogIn(std::chrono::steady_clock::time_point deadline);
// A wait of this thread for the server took `spent`: the log-in under way has that much less left.
void SmLogInSpent(std::chrono::steady_clock::duration spent);

// While one lives on this thread, a connection dropped or given up is not said by the read or the
// statement that met it: the log-in fails, and says why once itself (CSmDatabase::ConnectionGone).
class CSmLogInSaysLoss {
 public:
  CSmLogInSaysLoss();
  ~CSmLogInSaysLoss();
  CSmLogInSaysLoss(const CSmLogInSaysLoss&) = delete;
  CSmLogInSaysLoss& operator=(const CSmLogInSaysLoss&) = delete;
};
bool SmLogInSaysLoss();
