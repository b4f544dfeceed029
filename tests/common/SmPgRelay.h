#pragma once
// The relay between the driver and the test server (tests/common/pg_relay.cpp), a process of its
// own, which cuts a connection at a COMMIT when the test arms it, or holds what passes. Needs
// SM_PG_RELAY (the relay program) defined for the test program.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/SmConnInfo.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "tests/common/SmRelayProcess.h"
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
  explicit CSmPgRelay(int port = 0, Network network = Network::Loopback)
      : m_process(SM_PG_RELAY, Arguments(port, network)) {
    const std::string& first = m_process.FirstLine();
    if (first.rfind("no-network ", 0) == 0) m_noNetwork = first.substr(11);
  }

  bool Started() const { return m_process.Port() > 0; }
  // Why it has no network of its own (empty when it has, or was not asked for one).
  const std::string& NoNetwork() const { return m_noNetwork; }
  // The test user's login to the test server through the relay: kind 2 by the relay's address,
  // kind 1 through the test data source, led to the relay as a data source's setup leads it.
  CSmConnInfo Login(int kind = 2) const {
    CSmConnInfo login = SmPgLogin(kind);
    (kind == 1 ? login.host : login.server) =
        FormatStr("%s,%d", m_process.Address().c_str(), m_process.Port());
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
    const std::string said = m_process.Ask("count");
    if (said.rfind("connections ", 0) != 0 || m_process.ReadLine(10000) != "ok") return -1;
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
    const std::string said = m_process.Ask("traffic");
    Traffic traffic;
    if (said.rfind("traffic ", 0) != 0 || m_process.ReadLine(10000) != "ok" ||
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
  bool HasCut() { return m_process.ReadLine(2000) == "cut"; }

 private:
  static std::vector<std::string> Arguments(int port, Network network) {
    std::vector<std::string> args{SmPgEnv("SM_PG_HOST"),
                                  port > 0 ? std::to_string(port) : SmPgEnv("SM_PG_PORT")};
    if (network == Network::Own) args.emplace_back("own-network");
    return args;
  }
  bool Command(const char* command) { return m_process.Command(command); }

  CSmRelayProcess m_process;
  std::string m_noNetwork;
};
