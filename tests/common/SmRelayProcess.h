#pragma once
// The relay between the driver and a server (tests/common/pg_relay.cpp) as a process of its own,
// told what to do one line at a time on its input; it answers each line on its output. For the
// tests and the benchmarks alike: nothing here needs a test framework.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

class CSmRelayProcess {
 public:
  // The relay `program` started with `args` (the server's host and port, and what else it
  // takes); its first line says where it listens, or why it could not.
  CSmRelayProcess(const char* program, std::vector<std::string> args) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    m_first = ReadLine(20000);
    if (m_first.rfind("port ", 0) == 0) m_port = std::atoi(m_first.c_str() + 5);
    if (const size_t at = m_first.find(" at "); at != std::string::npos)
      m_address = m_first.substr(at + 4);
  }
  ~CSmRelayProcess() {
    if (m_in >= 0) close(m_in);  // the relay ends with its input
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  CSmRelayProcess(const CSmRelayProcess&) = delete;
  CSmRelayProcess& operator=(const CSmRelayProcess&) = delete;

  // Where it listens; 0 when it did not start.
  int Port() const { return m_port; }
  const std::string& Address() const { return m_address; }
  // Its first line, as it said it.
  const std::string& FirstLine() const { return m_first; }

  // Whether the relay did `command` ("ok").
  bool Command(const std::string& command) { return Ask(command) == "ok"; }
  // The line the relay answers `command` with first; empty when none comes within 10 s.
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    return ReadLine(10000);
  }
  // The relay's next line, or empty when none comes within `ms`.
  std::string ReadLine(int ms) {
    for (;;) {
      const size_t end = m_read.find('\n');
      if (end != std::string::npos) {
        std::string line = m_read.substr(0, end);
        m_read.erase(0, end + 1);
        return line;
      }
      pollfd fd{m_out, POLLIN, 0};
      if (m_out < 0 || poll(&fd, 1, ms) <= 0) return {};
      char buffer[256];
      const ssize_t n = read(m_out, buffer, sizeof buffer);
      if (n <= 0) return {};
      m_read.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_port = 0;
  std::string m_address = "127.0.0.1";
  std::string m_first;
  std::string m_read;
};
