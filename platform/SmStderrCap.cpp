#include "platform/SmStderrCap.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/SmThreads.h"

// Where the sanitizers write their reports, where the program is built with one.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

// The standard error as it was while it goes through the pipe, and how many want it so.
struct Redirected {
  std::mutex mutex;
  int users = 0;
  // The standard error as it was: where the program's own words go meanwhile (-1: no pipe).
  int saved = -1;
  QtMessageHandler handler = nullptr;  // the windows' library's, given back at the end
};

void GiveBackInTheChild(Redirected& state);

Redirected& State() {
  static Redirected state;
  static const bool forks = [] {
    // The cap's lock is held as it starts its passing thread: a fork takes it before the list's.
    SmReadyThreads();
    pthread_atfork([] { State().mutex.lock(); }, [] { State().mutex.unlock(); },
                   [] {
                     GiveBackInTheChild(State());
                     State().mutex.unlock();
                   });
    return true;
  }();
  (void)forks;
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

// The windows' library's messages while the pipe stands: past it.
void PastThePipe(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  SmWriteToStderr((qFormatLogMessage(type, context, message) + QLatin1Char('\n')).toStdString());
}

void ReportTo(int fd) {
  if (__sanitizer_set_report_fd)
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
}

// What a process forked from this one (a test's station) has of the pipe: its passing thread
// is not there. The standard error is given back to it as it was.
void GiveBackInTheChild(Redirected& state) {
  state.users = 0;
  if (state.saved >= 0) {
    dup2(state.saved, STDERR_FILENO);
    close(state.saved);
    state.saved = -1;
    ReportTo(STDERR_FILENO);
    qInstallMessageHandler(state.handler);
    state.handler = nullptr;
  }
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
  if (saved < 0 || out < 0 || !SmStartThread("sm-stderr", [ends, out] { Pass(ends[0], out); })) {
    for (const int fd : {ends[0], saved, out})
      if (fd >= 0) close(fd);
    close(ends[1]);
    return;
  }
  std::fflush(stderr);
  state.saved = saved;
  state.handler = qInstallMessageHandler(PastThePipe);
  ReportTo(saved);
  dup2(ends[1], STDERR_FILENO);
  close(ends[1]);
}

CSmStderrCapped::~CSmStderrCapped() {
  Redirected& state = State();
  const std::lock_guard lock(state.mutex);
  if (--state.users > 0 || state.saved < 0) return;
  std::fflush(stderr);
  // The pipe's last end the program holds goes with it: the passing thread ends.
  const int saved = state.saved;
  dup2(saved, STDERR_FILENO);
  ReportTo(STDERR_FILENO);
  qInstallMessageHandler(state.handler);
  state.handler = nullptr;
  state.saved = -1;
  close(saved);
}

void SmWriteToStderr(std::string_view text) {
  Redirected& state = State();
  // Not while the pipe is put up or taken down: the saved descriptor is closed then.
  const std::lock_guard lock(state.mutex);
  WriteAll(state.saved >= 0 ? state.saved : STDERR_FILENO, text.data(), text.size());
}
