#pragma once
// The relay between the driver and the test server (tests/common/pg_relay.cpp), a process of its
// own, which cuts a connection at a COMMIT when the test arms it, or holds what passes. Needs
// SM_PG_RELAY (the relay program) defined for the test program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/SmConnInfo.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "tests/common/SmTestRows.h"
#include "tests/core/test_server_fixture.h"

// What the test server holds in the database `name`, read on a connection of its own (past the
// relay): the rows of `query` as SmJoinedRows joins them.
inline std::string SmServerRows(const std::string& name, const std::string& query) {
  CSmDatabase direct(2);
  if (!direct.Open(name, SmPgLogin(2))) return "(the server cannot be reached)";
  return SmJoinedRows(&direct, query);
}

class CSmPgRelay {
 public:
  // Where it cuts: the COMMIT's answer (the server has committed), the COMMIT itself (the server
  // never gets it), the client's side as the COMMIT passes (the server may be at it still), or
  // the answer of the next INSERT, UPDATE or DELETE (its transaction open on the server).
  enum class Cut { AfterCommit, BeforeCommit, WhileCommit, AfterWrite };

  // Where it listens: on the loopback address, or on a network of its own that the test can take
  // away (Vanish; it needs root).
  enum class Network { Loopback, Own };

  // Started in front of the test cluster, or of the server at `port` on the loopback address.
  explicit CSmPgRelay(int port = 0, Network network = Network::Loopback) {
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
    const std::string host = SmPgEnv("SM_PG_HOST");
    const std::string serverPort = port > 0 ? std::to_string(port) : SmPgEnv("SM_PG_PORT");
    char own[] = "own-network";
    char* argv[] = {const_cast<char*>(SM_PG_RELAY), const_cast<char*>(host.c_str()),
                    const_cast<char*>(serverPort.c_str()), network == Network::Own ? own : nullptr,
                    nullptr};
    if (posix_spawn(&m_pid, SM_PG_RELAY, &actions, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    const std::string first = ReadLine(20000);
    if (first.rfind("port ", 0) == 0) m_port = std::atoi(first.c_str() + 5);
    if (const size_t at = first.find(" at "); at != std::string::npos)
      m_address = first.substr(at + 4);
    if (first.rfind("no-network ", 0) == 0) m_noNetwork = first.substr(11);
  }
  ~CSmPgRelay() {
    if (m_in >= 0) close(m_in);  // the relay ends with its input
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  CSmPgRelay(const CSmPgRelay&) = delete;
  CSmPgRelay& operator=(const CSmPgRelay&) = delete;

  bool Started() const { return m_port > 0; }
  // Why it has no network of its own (empty when it has, or was not asked for one).
  const std::string& NoNetwork() const { return m_noNetwork; }
  // The test user's login to the test server through the relay: kind 2 by the relay's address,
  // kind 1 through the test data source, led to the relay as a data source's setup leads it.
  CSmConnInfo Login(int kind = 2) const {
    CSmConnInfo login = SmPgLogin(kind);
    (kind == 1 ? login.host : login.server) = FormatStr("%s,%d", m_address.c_str(), m_port);
    return login;
  }

  // The next COMMIT (or write) through the relay is cut where `cut` says.
  bool Arm(Cut cut) {
    return Command(cut == Cut::AfterCommit    ? "after-commit"
                   : cut == Cut::BeforeCommit ? "before-commit"
                   : cut == Cut::WhileCommit  ? "while-commit"
                                              : "after-write");
  }
  // The next cut closes the client's side alone: the server's session stays, unaware, in the
  // transaction it was in.
  bool KeepServerSide() { return Command("keep-server"); }
  // Connections made from now on, or from the next cut on, or in the `ms` after it, are closed
  // at once (no connection comes back); or they pass again.
  bool Refuse() { return Command("refuse"); }
  bool RefuseFromTheCut() { return Command("refuse-at-cut"); }
  bool RefuseAfterTheCut(int ms) { return Command(FormatStr("refuse-for %d", ms).c_str()); }
  // `command` runs in a shell as the next cut is made; connections are refused until it ends.
  bool RunAtTheCut(const std::string& command) { return Command(("at-cut " + command).c_str()); }
  // Connections made from now on reach the server `ms` after they were made.
  bool Slow(int ms) { return Command(FormatStr("slow %d", ms).c_str()); }
  bool Accept() { return Command("accept"); }
  // Every message either way of a connection made from now on passes `ms` later (0: at once).
  bool Delay(int ms) { return Command(FormatStr("delay %d", ms).c_str()); }
  // Nothing passes any more either way, now (the connections open and those made from now on) or
  // from the next COMMIT on (its connection), no connection closed, as when a server or a relay
  // hangs with its sockets kept; what was held passes again.
  bool Hold() { return Command("hold"); }
  bool HoldAtCommit() { return Command("hold-at-commit"); }
  bool Release() { return Command("release"); }
  // A connection made from now on is held once its `k`-th message from the client has passed (the
  // start-up message is the first), its answer held too, until Release; 0: none is held so.
  bool HoldAfter(int k) { return Command(FormatStr("hold-after %d", k).c_str()); }
  // A connection made from now on is closed, both sides, once its `k`-th message from the client
  // (counted as HoldAfter counts them), or from the server, has passed; 0: none is closed so.
  bool CutAfter(int k) { return Command(FormatStr("cut-after %d", k).c_str()); }
  bool CutAfterTheServers(int k) { return Command(FormatStr("cut-after-server %d", k).c_str()); }
  // The connections the relay has taken so far; -1 when it does not say.
  int Connections() {
    const std::string line = "count\n";
    if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
    const std::string said = ReadLine(10000);
    if (said.rfind("connections ", 0) != 0 || ReadLine(10000) != "ok") return -1;
    return std::atoi(said.c_str() + 12);
  }
  // The client messages passed so far on every connection, the turns they took (each a round
  // trip), and the messages of the newest connection; -1 each when it does not say.
  struct Traffic {
    long long messages = -1;
    long long turns = -1;
    long long newest = -1;
  };
  Traffic CountTraffic() {
    const std::string line = "traffic\n";
    if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    const std::string said = ReadLine(10000);
    Traffic traffic;
    if (said.rfind("traffic ", 0) != 0 || ReadLine(10000) != "ok" ||
        std::sscanf(said.c_str() + 8, "%lld %lld %lld", &traffic.messages, &traffic.turns,
                    &traffic.newest) != 3)
      return {};
    return traffic;
  }
  // On its own network: the server's machine vanishes from it now, or at the next cut in place of
  // the cut (no connection is closed, nothing passes, no reset comes back), and comes back.
  bool Vanish() { return Command("vanish"); }
  bool VanishAtTheCut() { return Command("vanish-at-cut"); }
  bool Return() { return Command("return"); }
  // Whether the relay has cut a connection since it was armed (it says so as it cuts).
  bool HasCut() { return ReadLine(2000) == "cut"; }

 private:
  bool Command(const char* command) {
    const std::string line = std::string(command) + "\n";
    if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    return ReadLine(10000) == "ok";
  }
  // The relay's next line, or empty when none comes within `ms`.
  std::string ReadLine(int ms) {
    std::string line;
    for (;;) {
      const size_t end = m_read.find('\n');
      if (end != std::string::npos) {
        line = m_read.substr(0, end);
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

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_port = 0;
  std::string m_address = "127.0.0.1";
  std::string m_noNetwork;
  std::string m_read;
};
