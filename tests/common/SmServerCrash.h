#pragma once
// A server of the test's own that goes down as the relay cuts a change's connection (the relay's
// command at the cut), and another workstation that writes on it from its return on, taking the
// ids of the transactions the server lost. The server goes down in one of two ways: it stops at
// once and starts again (a power loss), or one of its processes is killed (the out-of-memory
// killer, a crash in a backend), and the server ends every session and recovers in place.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "core/SmCommitLookUp.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmStations.h"

enum class SmServerCrash { Restart, KilledProcess };

// While it lives, the look-up of a commit whose answer was lost waits for the server as long as a
// busy machine may take to bring it back: what the test reads is the look-up's answer, not how
// fast the machine restarted the server. The look-up returns as soon as it knows.
class CSmLookUpWaitsForTheServer {
 public:
  CSmLookUpWaitsForTheServer() : m_before(SmSetCommitLookUpBound(std::chrono::seconds(120))) {}
  ~CSmLookUpWaitsForTheServer() { SmSetCommitLookUpBound(m_before); }
  CSmLookUpWaitsForTheServer(const CSmLookUpWaitsForTheServer&) = delete;
  CSmLookUpWaitsForTheServer& operator=(const CSmLookUpWaitsForTheServer&) = delete;

 private:
  std::chrono::milliseconds m_before;
};

class CSmStationBesideACrash {
 public:
  // A station (a process of its own) on database `name` of `cluster`. Once its connection is gone
  // it connects again as soon as the server takes connections and writes a row `ids` times, taking
  // as many transaction ids: each in a transaction it commits (and the server keeps), or, with
  // `holdOpen`, all in one transaction (a savepoint each) that it keeps open until the test lets
  // go of it.
  CSmStationBesideACrash(const CSmOwnCluster& cluster, const std::string& name, int ids,
                         bool holdOpen)
      : m_done(QDir::tempPath().toStdString() +
               FormatStr("/sm-crash-station-%d-%d", static_cast<int>(getpid()), ++s_made)) {
    unlink(m_done.c_str());
    int ready[2];
    int hold[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(hold, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    const CSmConnInfo login = cluster.Login();
    m_pid = SmForkStation(m_failures, [&] {
      close(ready[0]);
      close(hold[1]);
      return Work(name, login, ids, holdOpen ? hold[0] : -1, ready[1]);
    });
    close(ready[1]);
    close(hold[0]);
    m_hold = hold[1];
    char text[32] = {};
    pollfd fd{ready[0], POLLIN, 0};
    if (m_pid > 0 && poll(&fd, 1, kGivesUpAfterS * 1000) == 1 &&
        read(ready[0], text, sizeof text - 1) > 0)
      m_serverPid = std::atoll(text);
    close(ready[0]);
  }
  ~CSmStationBesideACrash() { Ended(); }
  CSmStationBesideACrash(const CSmStationBesideACrash&) = delete;
  CSmStationBesideACrash& operator=(const CSmStationBesideACrash&) = delete;

  // Whether it is connected, its server process known.
  bool Ready() const { return m_serverPid > 0; }

  // The shell command for the relay to run at the cut: the server goes down as `crash` says (the
  // killed process is the station's own), and the command ends once the station has taken its
  // ids, however long a busy machine takes for them, or once the station has given up.
  std::string AtTheCut(const CSmOwnCluster& cluster, SmServerCrash crash) const {
    const std::string down = crash == SmServerCrash::Restart
                                 ? cluster.CrashCommand()
                                 : FormatStr("kill -9 %lld", m_serverPid);
    return down + FormatStr(
                      "; end=$(($(date +%%s)+%d)); until [ -e %s ]; do [ $(date +%%s) -lt $end ] "
                      "|| exit 1; sleep 0.05; done",
                      kGivesUpAfterS, m_done.c_str());
  }

  // Lets go of the station and waits for its end: 0 when it took its ids.
  int Ended() {
    if (m_hold >= 0) close(std::exchange(m_hold, -1));
    if (m_pid <= 0) return -1;
    int status = 0;
    waitpid(std::exchange(m_pid, -1), &status, 0);
    m_failures.FailTheTest();
    unlink(m_done.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // The station's work in its process; its exit code. `hold`: the pipe whose end lets go of the
  // transaction held open (-1: none is).
  int Work(const std::string& name, const CSmConnInfo& login, int ids, int hold, int ready) const {
    using namespace std::chrono_literals;
    const auto givesUp = std::chrono::steady_clock::now() + std::chrono::seconds(kGivesUpAfterS);
    {
      CSmDatabase db(2);
      if (!db.Open(name, login)) return 90;
      const std::string pid = std::to_string(db.QueryInt("Select pg_backend_pid()"));
      if (write(ready, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) return 91;
      close(ready);
      // Its session ends with the server's, or with its own process.
      std::string error;
      while (db.Backend()->Execute("Select 1", &error)) {
        if (std::chrono::steady_clock::now() > givesUp) return 92;
        std::this_thread::sleep_for(20ms);
      }
    }
    CSmDatabase db(2);
    while (!db.Open(name, login)) {
      if (std::chrono::steady_clock::now() > givesUp) return 93;
      std::this_thread::sleep_for(20ms);
    }
    if (!TakeIds(*db.Backend(), ids, hold >= 0)) return 94;
    const int done = open(m_done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (done < 0) return 95;
    close(done);
    char mark = 0;
    if (hold >= 0) (void)!read(hold, &mark, 1);  // the transaction stays open meanwhile
    return 0;
  }

  // A transaction that only takes its id is committed without the server writing its log to disk:
  // a later crash would hand the id out again. A row written makes the commit the server's for
  // good.
  static bool TakeIds(CSmDbBackend& backend, int ids, bool holdOpen) {
    if (holdOpen && !backend.BeginTrans()) return false;
    if (!backend.Execute("Create Table If Not Exists sm_second(n int)", nullptr)) return false;
    for (int k = 0; k < ids; ++k) {
      if (holdOpen && !backend.BeginTrans()) return false;
      if (!backend.Execute("Insert Into sm_second Values(1)", nullptr)) return false;
      if (holdOpen && !backend.CommitTrans()) return false;
    }
    return true;
  }

  // How long the station waits at most for the server to go down and come back, a busy machine's
  // restart included, and the command at the cut for the station.
  static constexpr int kGivesUpAfterS = 120;
  static inline int s_made = 0;
  CSmStationFailures m_failures{"the station beside the crash"};
  std::string m_done;  // made once the station has taken its ids
  pid_t m_pid = -1;
  int m_hold = -1;
  long long m_serverPid = 0;
};
