#pragma once
// A PostgreSQL server process stopped with SIGSTOP, as a server that hangs: it answers nothing
// while its connection stays up.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

// The station's server process stopped for as long as it lives, and at the latest until a watch
// of its own (another process) lets it go on: a test ended at its limit leaves no server stopped.
class CSmStoppedServerProcess {
 public:
  explicit CSmStoppedServerProcess(pid_t pid) : m_pid(pid) {
    const pid_t test = getpid();
    m_watch = fork();
    if (m_watch == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      signal(SIGTERM, [](int) {});
      // Until the test ends it, dies, or a minute has passed.
      for (int k = 0; k < 600 && getppid() == test; ++k) usleep(100000);
      kill(pid, SIGCONT);
      _exit(0);
    }
    m_stopped = m_watch > 0 && kill(pid, SIGSTOP) == 0;
  }
  ~CSmStoppedServerProcess() { Continue(); }
  CSmStoppedServerProcess(const CSmStoppedServerProcess&) = delete;
  CSmStoppedServerProcess& operator=(const CSmStoppedServerProcess&) = delete;

  bool Stopped() const { return m_stopped; }
  void Continue() {
    if (m_pid > 0) kill(std::exchange(m_pid, 0), SIGCONT);
    if (m_watch <= 0) return;
    kill(m_watch, SIGKILL);
    waitpid(std::exchange(m_watch, 0), nullptr, 0);
  }

 private:
  pid_t m_pid;
  pid_t m_watch = 0;
  bool m_stopped = false;
};
