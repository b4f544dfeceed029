#include "platform/SmStderrCap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The standard error as it was while it goes through the pipe, and how many want it so.
struct Redirected {
  std::mutex mutex;
  int users = 0;
  int saved = -1;
};

Redirected& State() {
  static Redirected state;
  return state;
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Passes what comes through `pipe` on to `out`, up to the cap, until the pipe's end; then says how
// much it left out.
void Pass(int pipe, int out) {
  size_t passed = 0;
  unsigned long long left = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipe, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t take = std::min(static_cast<size_t>(n), CSmStderrCapped::kCap - passed);
    if (take > 0 && WriteAll(out, buffer, take)) passed += take;
    left += static_cast<unsigned long long>(n) - take;
  }
  if (left > 0) {
    const std::string note = "(" + std::to_string(left) +
                             " more bytes written to the standard error while a connection to a "
                             "server was made were left out)\n";
    WriteAll(out, note.data(), note.size());
  }
  close(pipe);
  close(out);
}

}  // namespace

CSmStderrCapped::CSmStderrCapped() {
  Redirected& state = State();
  const std::lock_guard lock(state.mutex);
  if (state.users++ > 0) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int out = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  bool passing = saved >= 0 && out >= 0;
  if (passing) {
    try {
      std::thread(Pass, ends[0], out).detach();
    } catch (const std::system_error&) {
      passing = false;
    }
  }
  if (!passing) {
    for (const int fd : {ends[0], saved, out})
      if (fd >= 0) close(fd);
    close(ends[1]);
    return;
  }
  std::fflush(stderr);
  dup2(ends[1], STDERR_FILENO);
  close(ends[1]);
  state.saved = saved;
}

CSmStderrCapped::~CSmStderrCapped() {
  Redirected& state = State();
  const std::lock_guard lock(state.mutex);
  if (--state.users > 0 || state.saved < 0) return;
  std::fflush(stderr);
  // The pipe's last end the program holds goes with it: the passing thread ends.
  dup2(state.saved, STDERR_FILENO);
  close(state.saved);
  state.saved = -1;
}
