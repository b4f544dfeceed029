#pragma once
// A log-in to a server: the connection made, the year's checks and what is read before the clerk
// can work. A server that answers is given the time it takes, however slow the link to it: the
// log-in gives up a server that falls silent, at any step (the connection, the driver's own
// questions, the catalogue, the session's read, the ending of the sessions kept of dropped
// connections, the statements), once it has not answered one of them for the silence bound. And
// the log-in's waits for the server end in all at its whole bound, so that a server that answers
// each step just within the silence does not hold the clerk for ever either. A connection made
// again after a drop, and the look-up of a commit, are log-ins too.
#include <chrono>
#include <optional>

// How long a log-in waits for the server's answer at one step at most. The tests set it shorter.
inline constexpr std::chrono::seconds kSmLogInBound{15};
// How long its waits take in all at most: six times the silence bound, a minute and a half. A
// log-in takes about 40 round trips to the server, in a few seconds over a link of 25 ms a message
// each way, in 20 s over a satellite's of 250 ms: four times that is left to a link slower still
// or a server busy at the time. A server that trickles its answers, each just within the silence
// bound, is given up after six of them.
inline constexpr int kSmLogInWholeTimes = 6;
std::chrono::milliseconds SmLogInBound();
std::chrono::milliseconds SmLogInWholeBound();
// Sets the silence bound, and the whole bound with it.
void SmSetLogInBound(std::chrono::milliseconds silence);

// While one lives, a wait of this thread for a server takes no longer than the silence bound, and
// the waits take no longer than the log-in's time in all: `within`, or what the log-in around it
// has left where that is less (what this one spends, the one around it has spent too). A wait ends
// once either is used up, giving its connection up as the statement's own bound does
// (CSmOdbcBackend). The time between the waits (the program's own work, a box the clerk reads) is
// not the server's and is not counted.
// Where a log-in stands, to go on with later (the log-in dialog's look at the year, then the
// session on it): what it has left of its time in all, and which log-in it is.
struct SmLogInPlace {
  std::chrono::steady_clock::duration left{};
  unsigned long long id = 0;
};

class CSmLogInBound {
 public:
  explicit CSmLogInBound(std::chrono::milliseconds within = SmLogInWholeBound());
  // The log-in left at `place` goes on, with what it had left.
  explicit CSmLogInBound(const SmLogInPlace& place);
  ~CSmLogInBound();
  CSmLogInBound(const CSmLogInBound&) = delete;
  CSmLogInBound& operator=(const CSmLogInBound&) = delete;

 private:
  void Begin(std::chrono::steady_clock::duration within, unsigned long long id);

  std::optional<std::chrono::steady_clock::duration> m_outer;  // what the one around it had left
  unsigned long long m_outerId = 0;
  std::chrono::steady_clock::duration m_given{};  // what this one began with
};

// Where the log-in under way on this thread stands; a left of zero and no id outside one.
SmLogInPlace SmLogInHere();
// Which log-in is under way on this thread (the outermost bound names it); 0 outside one. What a
// log-in reads of the server's catalogue is read once in it.
unsigned long long SmLogInId();

// What the log-in under way on this thread has left of its time in all; none outside one.
std::optional<std::chrono::steady_clock::duration> SmLogInLeft();
// The latest a wait that begins now may end: `deadline`, or sooner where the log-in under way has
// less time left, in all or for the server's silence.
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
