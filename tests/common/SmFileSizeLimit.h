#pragma once
// A disk with no more room, as a test makes one: files of this process grow no further than a
// limit while the object lives, and a write past it is refused ("File too large") instead of
// ending the process.
#include <signal.h>
#include <sys/resource.h>

class CSmFileSizeLimit {
 public:
  explicit CSmFileSizeLimit(rlim_t bytes) {
    m_handler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limited = m_old;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~CSmFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_handler);
  }
  CSmFileSizeLimit(const CSmFileSizeLimit&) = delete;
  CSmFileSizeLimit& operator=(const CSmFileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  sighandler_t m_handler;
};
