#pragma once
// Stations working at once: each station is a process of its own (the ODBC driver manager lets
// one process talk to the server one call at a time). Every station connects, says it is ready,
// waits until all are (a station on call: until the test calls on it), then does its work and
// exits with a small number the test compares. What a station records as a test failure (a
// check of its own, a box raised inside a change, a window nobody answers) fails the test that
// started it; a station still at work long after its test began (stuck) ends, failing it in words,
// well within the test's time limit.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <source_location>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/SmDatabase.h"

// How long after its test began a station may still be at work: two thirds of the test's time
// limit, CTest's (SM_TEST_TIMEOUT, in seconds; three minutes when it is not given).
inline std::chrono::seconds SmStationBound() {
  const char* limit = std::getenv("SM_TEST_TIMEOUT");
  const int seconds = limit && std::atoi(limit) > 0 ? std::atoi(limit) : 180;
  return std::chrono::seconds(seconds * 2 / 3);
}
// The exit code of a station ended at that bound.
constexpr int kSmStationOverdue = 124;

// The failures a station's process records, carried to the test's process in a file of their
// own. The station writes each one the moment it is recorded, so that a station killed later
// still tells what it met before; the test reads them once the station has ended.
class CSmStationFailures {
 public:
  // `station` names the station in the test's output ("station 2").
  explicit CSmStationFailures(std::string station)
      : m_station(std::move(station)), m_file(std::tmpfile()) {}
  ~CSmStationFailures() {
    if (m_file) std::fclose(m_file);
  }
  CSmStationFailures(const CSmStationFailures&) = delete;
  CSmStationFailures& operator=(const CSmStationFailures&) = delete;

  // In the station's process, right after the fork: every failure recorded there from now on
  // goes to the file, also one a check of the test that started the station waits for.
  void ReportFromHere() {
    if (m_file) Reporter().emplace(fileno(m_file));
  }

  // In the station's process, right after the fork: a station still at work SmStationBound()
  // after its test began ends then, its failure recorded at `where` (where it was started). It is
  // stuck: no station's work takes so long, and the test's time limit would soon end the test
  // without a word. What a station may wait for for ever is a lock of the test's process, held by
  // one of its threads as the station was forked: in the station the lock is held by no thread.
  void EndAtTheBound(const std::source_location& where) {
    if (!m_file) return;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto now = std::chrono::system_clock::now();
    const auto began = test ? std::chrono::system_clock::time_point(
                                  std::chrono::milliseconds(test->result()->start_timestamp()))
                            : now;
    const auto left = std::chrono::ceil<std::chrono::seconds>(began + SmStationBound() - now);
    Overdue().fd = fileno(m_file);
    Overdue().record =
        std::string(where.file_name()) + '\0' + std::to_string(where.line()) + '\0' +
        "still at work " + std::to_string(SmStationBound().count()) +
        " s after its test began: it was ended there (stuck, maybe on a lock that a thread of the "
        "test's process held as the station was forked)" +
        '\0';
    struct sigaction action {};
    action.sa_handler = [](int) {
      const std::string& record = Overdue().record;
      for (size_t done = 0; done < record.size();) {
        const ssize_t n = write(Overdue().fd, record.data() + done, record.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      _exit(kSmStationOverdue);
    };
    sigaction(SIGALRM, &action, nullptr);
    alarm(static_cast<unsigned>(std::max<long long>(left.count(), 1)));
  }

  // In the test's process, once the station has ended or been killed: each failure the station
  // recorded fails the running test at its own place, with its text.
  void FailTheTest() {
    if (!m_file) {
      ADD_FAILURE() << "no file for the failures of " << m_station;
      return;
    }
    const int fd = fileno(m_file);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    if (ftruncate(fd, 0) != 0) ADD_FAILURE() << "the failures of " << m_station << " stay";
    // Records of three fields ended by a zero byte each: the file, the line, the message. A
    // station killed while it wrote leaves its last one short.
    std::vector<std::string> fields;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\0', at);
      fields.push_back(text.substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    fields.resize((fields.size() + 2) / 3 * 3);
    for (size_t k = 0; k < fields.size(); k += 3) {
      ADD_FAILURE_AT(fields[k].c_str(), std::atoi(fields[k + 1].c_str()))
          << "at " << m_station << ", in its own process:\n"
          << fields[k + 2];
    }
  }

 private:
  // Stands in for the reporter of the station's thread until the process ends.
  class CToFile : public ::testing::ScopedFakeTestPartResultReporter {
   public:
    explicit CToFile(int fd)
        : ScopedFakeTestPartResultReporter(INTERCEPT_ONLY_CURRENT_THREAD, &Unused()), m_fd(fd) {}
    void ReportTestPartResult(const ::testing::TestPartResult& result) override {
      if (!result.failed()) return;
      std::string record = std::string(result.file_name() ? result.file_name() : "") + '\0' +
                           std::to_string(result.line_number()) + '\0' + result.message() + '\0';
      for (size_t done = 0; done < record.size();) {
        const ssize_t n = write(m_fd, record.data() + done, record.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
    }

   private:
    // What the fake reporter would collect: nothing is put in it.
    static ::testing::TestPartResultArray& Unused() {
      static ::testing::TestPartResultArray unused;
      return unused;
    }
    int m_fd;
  };
  static std::optional<CToFile>& Reporter() {
    static std::optional<CToFile> reporter;
    return reporter;
  }
  // What the station writes as it ends at its bound, made before.
  struct COverdue {
    int fd = -1;
    std::string record;
  };
  static COverdue& Overdue() {
    static COverdue overdue;
    return overdue;
  }

  std::string m_station;
  FILE* m_file;
};

// Whether a thread of this process other than the calling one is at work now: it runs, is ready
// to run, or waits on the disk (state R or D), rather than sleeping until it has work.
inline bool SmOtherThreadRuns() {
  const pid_t self = gettid();
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (std::atoi(task.path().filename().c_str()) == self) continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "tid (name) state ...": the name may hold spaces and parentheses.
    const size_t name = line.rfind(')');
    if (name == std::string::npos || name + 2 >= line.size()) continue;
    if (line[name + 2] == 'R' || line[name + 2] == 'D') return true;
  }
  return false;
}

// The station, a copy of the test's process, holds what the test's threads hold as it is forked,
// with none of those threads to let go of it: a lock that a thread held then stays held in the
// station for ever. A thread at work in a library as the station is forked (a closed
// connection's, cleaning up in its driver or its encryption library) may hold that library's
// lock and hold up every connection the station makes; the helper threads of Qt's painting
// would never take the work the station's painting gives them. So the station is forked once
// the painting's helper threads have ended (they are made again in the station as it needs
// them), and once no other thread of the test's process is at work, 5 s at most each: each
// other thread then sleeps, waiting for work.
inline void SmQuietenForAFork() {
  constexpr auto kQuietWithin = std::chrono::seconds(5);
  QThreadPool::globalInstance()->waitForDone(static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kQuietWithin).count()));
  const auto deadline = std::chrono::steady_clock::now() + kQuietWithin;
  while (SmOtherThreadRuns() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Starts a station: its process runs `work` with its failures going to `failures`, and ends
// with the code `work` returns, or kSmStationOverdue at its bound (SmStationBound). The station's
// pid, or -1 when it could not be started.
inline pid_t SmForkStation(CSmStationFailures& failures, const std::function<int()>& work,
                           const std::source_location& where = std::source_location::current()) {
  SmQuietenForAFork();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  failures.ReportFromHere();
  failures.EndAtTheBound(where);
  // The test's windows are the test's to paint: a wait of the station's would paint its copies of
  // them with a painting engine whose helper threads stayed behind in the test's process, and
  // wait for them for ever.
  for (QWidget* window : QApplication::topLevelWidgets()) window->setUpdatesEnabled(false);
  _exit(work());
}

// A station's work: `station` counts from 0; `go` says ready and waits for the others, false when
// the test has given up on the stations.
using SmStationWork = std::function<int(int station, const std::function<bool()>& go)>;

// Runs `count` stations and returns their exit codes in station order (-1 for one that did not
// exit by itself), or nothing when the stations could not be started.
inline std::vector<int> SmRunStations(
    int count, const SmStationWork& work,
    const std::source_location& where = std::source_location::current()) {
  int ready[2];
  int go[2];
  if (pipe(ready) != 0) return {};
  if (pipe(go) != 0) {
    close(ready[0]);
    close(ready[1]);
    return {};
  }
  std::vector<pid_t> stations;
  std::deque<CSmStationFailures> failures;
  for (int n = 0; n < count; ++n) {
    failures.emplace_back("station " + std::to_string(n));
    const pid_t pid = SmForkStation(
        failures.back(),
        [&] {
          close(ready[0]);
          close(go[1]);
          const auto signal = [&] {
            char mark = 0;
            const bool said = write(ready[1], &mark, 1) == 1;
            close(ready[1]);  // so that the test sees the end once no station can say more
            return said && read(go[0], &mark, 1) == 1;
          };
          return work(n, signal);
        },
        where);
    if (pid < 0) break;
    stations.push_back(pid);
  }
  close(ready[1]);
  close(go[0]);
  // Every station closes its end once it has said it is ready or has ended, so a station that
  // fails to connect cannot leave this waiting.
  int readyCount = 0;
  for (char mark = 0; readyCount < static_cast<int>(stations.size()); ++readyCount) {
    if (read(ready[0], &mark, 1) != 1) break;
  }
  if (readyCount == count) {
    const std::string marks(count, '\0');
    EXPECT_EQ(write(go[1], marks.data(), count), count);
  }
  close(ready[0]);
  close(go[1]);  // stations still waiting read the end and give up
  std::vector<int> results;
  for (size_t n = 0; n < stations.size(); ++n) {
    int status = 0;
    waitpid(stations[n], &status, 0);
    failures[n].FailTheTest();
    results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  if (static_cast<int>(stations.size()) < count) return {};
  return results;
}

// A station that connects as soon as it is made and then waits until the test calls on it: for
// another workstation's work at a moment of the test's own (while a box of the test stands).
// A station never called gives up when the test lets go of it.
class CSmStationOnCall {
 public:
  // `connect` runs first in the station's process (false: it gives up); `work` runs when the
  // station is called, and its result is the station's exit code.
  CSmStationOnCall(const std::function<bool()>& connect, const std::function<int()>& work,
                   const std::source_location& where = std::source_location::current()) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0) return;
    if (pipe(go) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    m_pid = SmForkStation(
        m_failures,
        [&] {
          close(ready[0]);
          close(go[1]);
          char mark = connect() ? 1 : 0;
          const bool said = write(ready[1], &mark, 1) == 1;
          close(ready[1]);
          if (!said || mark == 0) return 99;
          return read(go[0], &mark, 1) == 1 ? work() : 98;
        },
        where);
    close(ready[1]);
    close(go[0]);
    m_go = go[1];
    char mark = 0;
    m_ready = m_pid > 0 && read(ready[0], &mark, 1) == 1 && mark == 1;
    close(ready[0]);
  }
  ~CSmStationOnCall() { End(); }
  CSmStationOnCall(const CSmStationOnCall&) = delete;
  CSmStationOnCall& operator=(const CSmStationOnCall&) = delete;

  // Whether the station connected and waits to be called.
  bool Ready() const { return m_ready; }
  // Lets the station work and waits until it has ended: its exit code, -1 when it was not ready
  // or did not exit by itself.
  int Call() { return Release() ? End() : -1; }
  // Lets the station work and returns at once, for work that waits for a lock the test holds
  // meanwhile; Ended then waits for its exit code. False when the station was not ready.
  bool Release() {
    if (!m_ready) return false;
    m_ready = false;
    const char mark = 1;
    return write(m_go, &mark, 1) == 1;
  }
  int Ended() { return End(); }

 private:
  int End() {
    if (m_go >= 0) close(m_go);  // a station still waiting reads the end and gives up
    m_go = -1;
    if (m_pid <= 0) return -1;
    int status = 0;
    waitpid(std::exchange(m_pid, -1), &status, 0);
    m_failures.FailTheTest();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  CSmStationFailures m_failures{"the station on call"};
  pid_t m_pid = -1;
  int m_go = -1;
  bool m_ready = false;
};

// Another station in the middle of a change (a process of its own): on the database `name` that
// `login` reaches (kind 2), it runs `statements` in one transaction and holds what they took until
// the test lets go of it (or ends), then rolls the change back.
class CSmStationInAChange {
 public:
  CSmStationInAChange(const std::string& name, const CSmConnInfo& login,
                      const std::vector<std::string>& statements,
                      const std::source_location& where = std::source_location::current()) {
    int held[2];
    int end[2];
    if (pipe(held) != 0) return;
    if (pipe(end) != 0) {
      close(held[0]);
      close(held[1]);
      return;
    }
    m_station = std::make_unique<CSmStationOnCall>(
        [&] { return m_db.Open(name, login); },
        [&] {
          close(held[0]);
          close(end[1]);
          bool ok = m_db.BeginTrans();
          for (const std::string& sql : statements) {
            ok = ok && m_db.ExecuteSQL(sql);
            EXPECT_TRUE(ok) << sql;
          }
          char mark = ok ? 1 : 0;
          // Holds until the test lets go: its end of the pipe closes.
          if (write(held[1], &mark, 1) != 1 || read(end[0], &mark, 1) < 0) return 2;
          return ok && m_db.Rollback() ? 0 : 3;
        },
        where);
    close(held[1]);
    close(end[0]);
    m_end = end[1];
    char mark = 0;
    m_holding = m_station->Release() && read(held[0], &mark, 1) == 1 && mark == 1;
    close(held[0]);
  }
  ~CSmStationInAChange() { LetGo(); }
  CSmStationInAChange(const CSmStationInAChange&) = delete;
  CSmStationInAChange& operator=(const CSmStationInAChange&) = delete;

  // Whether its change holds what its statements took.
  bool Holding() const { return m_holding; }
  // Ends its change and waits until the station has ended: its exit code (0: rolled back).
  int LetGo() {
    if (m_end >= 0) close(std::exchange(m_end, -1));
    m_holding = false;
    return m_station ? std::exchange(m_station, nullptr)->Ended() : -1;
  }

 private:
  CSmDatabase m_db{2};
  std::unique_ptr<CSmStationOnCall> m_station;
  int m_end = -1;
  bool m_holding = false;
};

// Server statements that make every `event` (INSERT, UPDATE) on `table` linger half a second
// after it, per ROW or per STATEMENT, so that a second station acts while the first holds its
// transaction open.
inline std::vector<std::string> SmPgLingerAfter(const std::string& event, const std::string& table,
                                                const std::string& each) {
  return {
      "CREATE OR REPLACE FUNCTION sm_linger() RETURNS trigger AS $$ BEGIN PERFORM "
      "pg_sleep(0.5); RETURN NULL; END $$ LANGUAGE plpgsql",
      "CREATE TRIGGER sm_linger AFTER " + event + " ON " + table + " FOR EACH " + each +
          " EXECUTE FUNCTION sm_linger()"};
}

// Server statements that make the COMMIT of a transaction that made an `event` (INSERT,
// UPDATE, DELETE) on `table` linger `seconds`, once, before the change is committed. A station
// killed meanwhile has its change committed by the server all the same, and never sends what it
// would have sent once the commit returned: a kill at random lands there often, where a kill
// between the commit's answer and the station's next statement hardly ever does.
inline std::vector<std::string> SmPgLingerAtCommit(const std::string& event,
                                                   const std::string& table, double seconds) {
  return {
      "CREATE OR REPLACE FUNCTION sm_linger_at_commit() RETURNS trigger AS $$ BEGIN "
      "IF current_setting('sm.lingered', true) IS DISTINCT FROM 'yes' THEN "
      "PERFORM set_config('sm.lingered', 'yes', true); PERFORM pg_sleep(" +
          std::to_string(seconds) + "); END IF; RETURN NULL; END $$ LANGUAGE plpgsql",
      "CREATE CONSTRAINT TRIGGER sm_linger_at_commit AFTER " + event + " ON " + table +
          " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION sm_linger_at_commit()"};
}

// The server sessions on the database of `db` when it is made. A station killed in the middle
// of its work leaves its session to the server, which finishes the statement it was given (a
// COMMIT among them) before it finds the station gone: what a test reads of the station's work
// is only settled once that session has ended. Does nothing on the data file, where a change is
// settled when the station's process ends.
class CSmServerSessions {
 public:
  explicit CSmServerSessions(CSmDatabase& db) : m_db(db) {
    if (m_db.GetKind() == 0) return;
    std::vector<std::string> pids;
    m_db.QueryStrings(
        "Select pid From pg_stat_activity Where datname=current_database() And " + kClients, &pids,
        1);
    for (const std::string& pid : pids) m_known += "," + pid;
  }

  // Waits until every session begun on the database since has ended.
  ::testing::AssertionResult NewOnesEnded() {
    if (m_db.GetKind() == 0) return ::testing::AssertionSuccess();
    const std::string sql =
        "Select Count(*) From pg_stat_activity Where datname=current_database() And " + kClients +
        " And pid Not In (0" + m_known + ")";
    for (int wait = 0; wait < 2000; ++wait) {
      if (m_db.QueryInt(sql) == 0) return ::testing::AssertionSuccess();
      usleep(10000);
    }
    return ::testing::AssertionFailure() << "a killed station's server session stays after 20 s";
  }

 private:
  // The server's own workers (autovacuum) come and go by themselves: they are no station's.
  inline static const std::string kClients = "backend_type='client backend'";
  CSmDatabase& m_db;
  std::string m_known;
};

// Says that a station killed at random has started (true; false when its connection did not
// open) and, after that, that it has done one more whole step.
using SmStationStep = std::function<void(bool ok)>;

// Runs `station` in a process of its own and kills it at a random moment: after a random number
// (0 to `mostWhole`) of the whole steps it reports, then up to `longestMs` into the next one.
// `station` reports its start and each step through the function it is given, and never
// returns. When this returns, the station's server session on the database of `db` has ended
// too, so that what the test reads of its work is settled.
inline ::testing::AssertionResult SmKillStationAtRandom(
    CSmDatabase& db, std::mt19937& random, int mostWhole, int longestMs,
    const std::function<void(const SmStationStep& step)>& station,
    const std::source_location& where = std::source_location::current()) {
  CSmServerSessions sessions(db);
  int ready[2];
  if (pipe(ready) != 0) return ::testing::AssertionFailure() << "no pipe to the station";
  CSmStationFailures failures("the station killed at random");
  const pid_t pid = SmForkStation(
      failures,
      [&] {
        close(ready[0]);
        const int out = ready[1];
        station([out](bool ok) {
          const char mark = ok ? 1 : 0;
          if (write(out, &mark, 1) != 1 || !ok) _exit(99);
        });
        return 98;
      },
      where);
  if (pid < 0) return ::testing::AssertionFailure() << "the station cannot be started";
  close(ready[1]);
  char mark = 0;
  const bool started = read(ready[0], &mark, 1) == 1 && mark == 1;
  std::uniform_int_distribution<int> whole(0, mostWhole);
  for (int done = whole(random); started && done > 0; --done) {
    if (read(ready[0], &mark, 1) != 1) break;
  }
  if (started) {
    std::uniform_int_distribution<int> delay(0, longestMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
  }
  kill(pid, SIGKILL);
  close(ready[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  failures.FailTheTest();
  if (!started) return ::testing::AssertionFailure() << "the station did not open the file";
  return sessions.NewOnesEnded();
}
