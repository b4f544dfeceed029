#include "core/SmLogInBound.h"

#include <algorithm>
#include <atomic>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> g_boundMs = std::chrono::milliseconds(kSmLogInBound).count();

// Each thread's own: the program's thread and a look-up's each have theirs.
thread_local std::optional<Clock::duration> t_left;
thread_local int t_saysLoss = 0;

}  // namespace

std::chrono::milliseconds SmLogInBound() {
  return std::chrono::milliseconds(g_boundMs.load());
}

void SmSetLogInBound(std::chrono::milliseconds bound) {
  g_boundMs = bound.count();
}

CSmLogInBound::CSmLogInBound(std::chrono::milliseconds within) : m_outer(t_left) {
  m_given = t_left ? std::min<Clock::duration>(*t_left, within) : Clock::duration(within);
  t_left = m_given;
}

CSmLogInBound::~CSmLogInBound() {
  // What this one spent, the one around it has spent too.
  const Clock::duration spent = m_given - t_left.value_or(m_given);
  t_left = m_outer ? std::optional<Clock::duration>(*m_outer - spent) : std::nullopt;
}

std::optional<Clock::duration> SmLogInLeft() {
  if (!t_left) return std::nullopt;
  return std::max(*t_left, Clock::duration::zero());
}

Clock::time_point SmWithinLogIn(Clock::time_point deadline) {
  if (!t_left) return deadline;
  return std::min(deadline, Clock::now() + std::max(*t_left, Clock::duration::zero()));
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
