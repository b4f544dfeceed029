/*
 * Keeps each thread's log-in time: nested CSmLogInBound scopes narrow the thread's time left and
 * fix its log-in id, then give back to the outer one what is left after this one's spending. Waits
 * cap their deadline with SmWithinLogIn and report their time with SmLogInSpent, and
 * CSmLogInSaysLoss scopes are counted per thread.
 */
#include "core/SmLogInBound.h"

#include <algorithm>
#include <atomic>

namespace {

using Clock = std::chrono::steady_clock;

// An atomic count of milliseconds, so every thread reads the bound that SmSetLogInBound set.
std::atomic<long long> g_boundMs = std::chrono::milliseconds(kSmLogInBound).count();

// Each thread's own: the program's thread and a look-up's each have theirs.
thread_local std::optional<Clock::duration> t_left;
thread_local unsigned long long t_id = 0;
thread_local int t_saysLoss = 0;
// Names each log-in, on whatever thread.
std::atomic<unsigned long long> g_logIns = 0;

}  // namespace

std::chrono::milliseconds SmLogInBound() {
  return std::chrono::milliseconds(g_boundMs.load());
}

std::chrono::milliseconds SmLogInWholeBound() {
  return SmLogInBound() * kSmLogInWholeTimes;
}

void SmSetLogInBound(std::chrono::milliseconds silence) {
  g_boundMs = silence.count();
}

CSmLogInBound::CSmLogInBound(std::chrono::milliseconds within) {
  Begin(within, 0);
}

CSmLogInBound::CSmLogInBound(const SmLogInPlace& place) {
  // A place no log-in left is a log-in of its own.
  Begin(place.id != 0 ? place.left : Clock::duration(SmLogInWholeBound()), place.id);
}

void CSmLogInBound::Begin(Clock::duration within, unsigned long long id) {
  m_outer = t_left;
  m_outerId = t_id;
  // An outer bound with 40 s left and `within` of 90 s gives this one 40 s.
  m_given = t_left ? std::min(*t_left, within) : within;
  t_left = m_given;
  // Only the outermost bound names the log-in; an id of 0 takes the next number, from 1.
  if (!m_outer) t_id = id != 0 ? id : ++g_logIns;
}

CSmLogInBound::~CSmLogInBound() {
  // What this one spent, the one around it has spent too.
  const Clock::duration spent = m_given - t_left.value_or(m_given);
  // Given 40 s with 25 s left, 15 s were spent: an outer 60 s becomes 45 s.
  t_left = m_outer ? std::optional<Clock::duration>(*m_outer - spent) : std::nullopt;
  t_id = m_outerId;
}

SmLogInPlace SmLogInHere() {
  return {SmLogInLeft().value_or(Clock::duration::zero()), t_id};
}

unsigned long long SmLogInId() {
  return t_id;
}

std::optional<Clock::duration> SmLogInLeft() {
  if (!t_left) return std::nullopt;
  // Waits may spend past the time, so a negative time left reads as zero.
  return std::max(*t_left, Clock::duration::zero());
}

Clock::time_point SmWithinLogIn(Clock::time_point deadline) {
  if (!t_left) return deadline;
  // With 50 s left and a bound of 15 s, the wait ends at now plus 15 s at most.
  const Clock::duration left =
      std::clamp<Clock::duration>(*t_left, Clock::duration::zero(), SmLogInBound());
  return std::min(deadline, Clock::now() + left);
}

void SmLogInSpent(Clock::duration spent) {
  if (t_left) *t_left -= spent;
}

CSmLogInSaysLoss::CSmLogInSaysLoss() {
  ++t_saysLoss;
}

CSmLogInSaysLoss::~CSmLogInSaysLoss() {
  --t_saysLoss;
}

bool SmLogInSaysLoss() {
  return t_saysLoss > 0;
}
