// A test server cluster goes once nothing that uses it is left, and not before: ctest ends a test
// at its time limit with SIGKILL, an interrupt ends it without its destructors, the test script
// may be killed while its ctest runs on, and two runs of the script may share a build folder's
// cluster; the server, which pg_ctl detaches, would run on after all of them otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmStations.h"

namespace {

// How long a cluster may take at most to go once its last user has gone, on a busy machine.
constexpr int kGoesWithinMs = 60000;
// How long a test script may take at most to start its cluster and its ctest the test, on a busy
// machine (the cluster is made first).
constexpr int kStartsWithinMs = 120000;
// How long a cluster still used must stay after another of its users has gone: a watchdog that
// took that going for the end would have stopped it by then.
constexpr int kStaysMs = 5000;

bool Exists(const std::string& path) {
  return QFile::exists(QString::fromStdString(path));
}

// Whether the process `pid` is there and not ended (a zombie its parent has not reaped yet).
bool Alive(pid_t pid) {
  std::ifstream stat(FormatStr("/proc/%d/stat", static_cast<int>(pid)));
  std::string number, command, state;
  return stat >> number >> command >> state && state != "Z";
}

// The process id of the server of the cluster in `dir` (0: none runs).
pid_t ServerOf(const std::string& dir) {
  std::ifstream file(dir + "/postmaster.pid");
  pid_t pid = 0;
  return file >> pid && pid > 0 && Alive(pid) ? pid : 0;
}

// The port the server of the cluster in `dir` listens on: the 4th line of its pid file.
int PortOf(const std::string& dir) {
  std::ifstream file(dir + "/postmaster.pid");
  std::string line;
  for (int n = 0; n < 4 && std::getline(file, line);) ++n;
  return std::atoi(line.c_str());
}

// The processes whose command line is `words`, one a NUL-ended word each.
std::vector<pid_t> ProcessesOf(const std::string& words) {
  std::vector<pid_t> found;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile cmdline("/proc/" + entry + "/cmdline");
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().toStdString() == words)
      found.push_back(pid);
  }
  return found;
}

// Waits until `done` holds, for `ms` at most.
template <class Done>
bool Within(int ms, const Done& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > ms) return false;
    usleep(100000);
  }
  return true;
}

// Waits until the cluster in `dir` has gone (its server process `server` ended, its folder and
// its users' lock file deleted): false when it is still there after kGoesWithinMs.
bool GoesAway(const std::string& dir, pid_t server) {
  return Within(kGoesWithinMs,
                [&] { return !Alive(server) && !Exists(dir) && !Exists(dir + ".users"); });
}

// Whether the cluster in `dir`, on `port`, is still there once kStaysMs have passed: its server
// the same and taking a session.
::testing::AssertionResult Stays(const std::string& dir, pid_t server, int port) {
  Within(kStaysMs, [&] { return ServerOf(dir) != server; });
  if (ServerOf(dir) != server) return ::testing::AssertionFailure() << "stopped";
  CSmConnInfo login(2);
  login.server = FormatStr("127.0.0.1,%d", port);
  login.user = "smtest";
  login.password = "smtest";
  CSmDatabase master(2);
  if (!master.Open("master", login))
    return ::testing::AssertionFailure() << "no session taken: " << master.LastError();
  return ::testing::AssertionSuccess();
}

// Whether the process `pid`, killed, ends within kGoesWithinMs (no child of this one).
bool Ends(pid_t pid) {
  return Within(kGoesWithinMs, [&] { return !Alive(pid); });
}

// A test process (of its own) that has started a cluster of its own and stays at work on it
// until it is killed; `withStation`: it has forked a station, which stays at work too.
class CTestWithACluster {
 public:
  explicit CTestWithACluster(bool withStation = false) {
    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0) return;
    m_pid = SmForkStation(m_failures, [&] {
      close(said[0]);
      CSmOwnCluster cluster;
      if (!cluster.Start()) return 1;
      pid_t station = 0;
      if (withStation && (station = fork()) == 0) {
        for (;;) pause();
      }
      if (station < 0) return 2;
      const std::string text = FormatStr("%s %d\n", cluster.Dir().c_str(), station);
      if (write(said[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 3;
      for (;;) pause();
    });
    close(said[1]);
    char text[256] = {};
    for (size_t got = 0; got + 1 < sizeof text && (got == 0 || text[got - 1] != '\n');) {
      const ssize_t n = read(said[0], text + got, sizeof text - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(said[0]);
    std::istringstream(text) >> m_dir >> m_station;
  }
  ~CTestWithACluster() {
    Kill();
    KillTheStation();
    if (!m_dir.empty()) (void)!std::system(("bash " SM_PG_SCRIPT " stop " + m_dir).c_str());
  }
  CTestWithACluster(const CTestWithACluster&) = delete;
  CTestWithACluster& operator=(const CTestWithACluster&) = delete;

  const std::string& Dir() const { return m_dir; }
  pid_t Pid() const { return m_pid; }
  // Killed as ctest kills a test at its time limit, and gone.
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_failures.FailTheTest();
  }
  // The station killed, and gone.
  void KillTheStation() {
    if (m_station <= 0) return;
    kill(m_station, SIGKILL);
    EXPECT_TRUE(Ends(m_station)) << "the station runs on";
    m_station = 0;
  }

 private:
  CSmStationFailures m_failures{"the test process with a cluster"};
  pid_t m_pid = -1;
  std::string m_dir;
  pid_t m_station = 0;
};

// The parent of the process `pid` (0: not known).
pid_t ParentOf(pid_t pid) {
  std::ifstream stat(FormatStr("/proc/%d/stat", static_cast<int>(pid)));
  std::string number, command, state;
  pid_t parent = 0;
  return stat >> number >> command >> state >> parent ? parent : 0;
}

// The child of the process `pid` that waits for a lock on a file (flock) it has asked for; 0 when
// none waits.
pid_t ChildWaitingForAFileLock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "7: -> FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the process 1234 waits for it.
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, mode;
    pid_t waiting = 0;
    if (words >> number >> arrow >> kind >> advisory >> mode >> waiting && arrow == "->" &&
        kind == "FLOCK" && ParentOf(waiting) == pid)
      return waiting;
  }
  return 0;
}

// Whether the process `pid` is stopped (SIGSTOP).
bool Stopped(pid_t pid) {
  std::ifstream stat(FormatStr("/proc/%d/stat", static_cast<int>(pid)));
  std::string number, command, state;
  return stat >> number >> command >> state && state == "T";
}

// Two clusters in one folder, the second started after the first was stopped, while the
// watchdog of the first is still there: it was stopped (SIGSTOP) as it waited for the first
// cluster's users, and the first cluster's stop took the lock before it. The folder is named as
// CSmOwnCluster names its own, so that a later test's start stops what this one leaves should
// its process go first.
class CEarlierWatchdog {
 public:
  CEarlierWatchdog()
      : m_dir(FormatStr("/tmp/canemill-pg-own-%d-earlier", static_cast<int>(getpid()))),
        m_port(CSmOwnCluster::FreePort()) {}
  ~CEarlierWatchdog() {
    Continue();
    LetGo();
    Script("stop");
  }
  CEarlierWatchdog(const CEarlierWatchdog&) = delete;
  CEarlierWatchdog& operator=(const CEarlierWatchdog&) = delete;

  const std::string& Dir() const { return m_dir; }
  int Port() const { return m_port; }
  pid_t Watchdog() const { return m_watchdog; }
  // The first cluster started, used by this process; its watchdog stopped once it waits for the
  // lock on the cluster's users.
  bool StoppedWaiting() {
    if (m_port <= 0 || !Use() || !Script("start", "SM_PG_WATCH=1")) return false;
    const std::string watch =
        std::string("bash") + '\0' + SM_PG_SCRIPT + '\0' + "watch" + '\0' + m_dir + '\0';
    const std::vector<pid_t> watchdogs = ProcessesOf(watch);
    if (watchdogs.size() != 1) return false;
    m_watchdog = watchdogs.front();
    pid_t waiting = 0;
    if (!Within(kGoesWithinMs, [&] { return (waiting = ChildWaitingForAFileLock(m_watchdog)); }))
      return false;
    // It leads a process group of its own, with the lock's waiting child. Stopped, the child no
    // longer waits: the lock goes to whoever asks for it next.
    m_stopped = kill(-m_watchdog, SIGSTOP) == 0;
    return m_stopped && Within(kGoesWithinMs, [&] { return Stopped(waiting); });
  }
  // This process no longer uses the first cluster, and a stop takes it away with its folder and
  // the file of its users.
  bool ClusterStopped() {
    LetGo();
    return Script("stop") && !Exists(m_dir) && !Exists(m_dir + ".users");
  }
  // The next cluster started in the folder, used by this process, with a watchdog of its own.
  bool NextStarted() { return Use() && Script("start", "SM_PG_WATCH=1"); }
  // The first cluster's watchdog goes on.
  void Continue() {
    if (std::exchange(m_stopped, false)) kill(-m_watchdog, SIGCONT);
  }
  // This process no longer uses the cluster.
  void LetGo() {
    if (m_users >= 0) close(std::exchange(m_users, -1));
  }

 private:
  bool Use() {
    m_users = open((m_dir + ".users").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return m_users >= 0 && flock(m_users, LOCK_SH) == 0;
  }
  bool Script(const char* action, const char* env = "") const {
    const std::string command = FormatStr("%s SM_PG_PORT=%d bash %s %s %s >/dev/null 2>&1", env,
                                          m_port, SM_PG_SCRIPT, action, m_dir.c_str());
    return std::system(command.c_str()) == 0;
  }

  std::string m_dir;
  int m_port;
  int m_users = -1;
  pid_t m_watchdog = 0;
  bool m_stopped = false;
};

TEST(OwnClusterTest, GoesWithItsTestProcessKilledAtItsTimeLimit) {
  CTestWithACluster test;
  ASSERT_FALSE(test.Dir().empty()) << "the test process did not start its cluster";
  const pid_t server = ServerOf(test.Dir());
  ASSERT_NE(server, 0) << "no server runs in " << test.Dir();
  test.Kill();
  EXPECT_TRUE(GoesAway(test.Dir(), server))
      << "the server of a killed test runs on in " << test.Dir();
}

// The station a test forked works on the cluster after the test was killed, until it goes too.
TEST(OwnClusterTest, StaysWhileAStationOfItsKilledTestRunsOn) {
  CTestWithACluster test(true);
  ASSERT_FALSE(test.Dir().empty()) << "the test process did not start its cluster";
  const pid_t server = ServerOf(test.Dir());
  ASSERT_NE(server, 0) << "no server runs in " << test.Dir();
  test.Kill();
  EXPECT_TRUE(Stays(test.Dir(), server, PortOf(test.Dir())))
      << "the cluster in " << test.Dir() << " went with its test while the station ran on";
  test.KillTheStation();
  EXPECT_TRUE(GoesAway(test.Dir(), server))
      << "the server of a killed test and its station runs on in " << test.Dir();
}

// A cluster left behind by a test process gone before anything could stop it (its watchdog gone
// too, as after a machine's reboot, or made before there were any) is stopped, and its folder
// deleted, as the next test starts a cluster of its own.
TEST(OwnClusterTest, OneLeftByATestGoneIsStoppedAtTheNextStart) {
  CTestWithACluster test;
  ASSERT_FALSE(test.Dir().empty()) << "the test process did not start its cluster";
  const pid_t server = ServerOf(test.Dir());
  ASSERT_NE(server, 0) << "no server runs in " << test.Dir();
  const std::string watch =
      std::string("bash") + '\0' + SM_PG_SCRIPT + '\0' + "watch" + '\0' + test.Dir() + '\0';
  const std::vector<pid_t> watchdogs = ProcessesOf(watch);
  ASSERT_EQ(watchdogs.size(), 1u) << "no watchdog of the cluster in " << test.Dir();
  ASSERT_EQ(kill(watchdogs.front(), SIGKILL), 0);
  test.Kill();
  ASSERT_EQ(ServerOf(test.Dir()), server) << "the cluster was not left behind";

  CSmOwnCluster next;
  ASSERT_TRUE(next.Start());
  EXPECT_TRUE(GoesAway(test.Dir(), server))
      << "the server of a gone test runs on in " << test.Dir();
}

// What a start leaves running (the server, the watchdog) holds nothing its starter had open,
// whatever its number: a starter that reads a pipe to its end sees the end once the start has
// returned and its own ends are closed, the cluster still in use (by this process), and the
// cluster still goes with its users. The starter (a process of its own) has the pipe's end at
// descriptor 3, the first after the standard ones, at 10, where a shell puts one it opens for
// itself (the test script's lock on the cluster's users), and where the pipe made it.
TEST(OwnClusterTest, ItsStarterSeesItsPipesEndOnceTheStartHasReturned) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);  // inherited by what the start runs, as a starter's may be
  std::optional<CSmOwnCluster> cluster(std::in_place);
  const std::string dir = cluster->Dir();
  const int users = open((dir + ".users").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(users, 0);
  ASSERT_EQ(flock(users, LOCK_SH), 0);
  CSmStationFailures failures("the starter");
  const pid_t starter = SmForkStation(failures, [&] {
    for (const int at : {3, 10})
      if (dup2(pipeEnds[1], at) != at) return 2;
    return cluster->Start() ? 0 : 1;
  });
  close(pipeEnds[1]);
  int status = -1;
  if (starter > 0) waitpid(starter, &status, 0);
  failures.FailTheTest();
  pollfd end{pipeEnds[0], POLLIN, 0};
  char byte = 0;
  const bool seen = poll(&end, 1, kGoesWithinMs) == 1 && read(pipeEnds[0], &byte, 1) == 0;
  close(pipeEnds[0]);
  const pid_t server = ServerOf(dir);
  close(users);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start failed: " << status;
  EXPECT_TRUE(seen) << "the pipe's end is held by what the start left running";
  ASSERT_NE(server, 0) << "no server runs in " << dir;
  cluster.reset();
  EXPECT_TRUE(GoesAway(dir, server)) << "the server runs on in " << dir;
}

// The watchdog of a cluster stopped before it could take the lock on the cluster's users (a stop
// that came first, as the last user went) leaves alone the cluster started in the same folder
// after it: it stops only the cluster whose users it waited for. The stop is made to come first
// by stopping the watchdog meanwhile.
TEST(OwnClusterTest, TheWatchdogOfAnEarlierClusterLeavesTheNextOneInItsFolderAlone) {
  CEarlierWatchdog earlier;
  ASSERT_TRUE(earlier.StoppedWaiting()) << "the first cluster's watchdog did not wait for it";
  ASSERT_TRUE(earlier.ClusterStopped()) << "the first cluster was not stopped";
  ASSERT_TRUE(earlier.NextStarted()) << "the next cluster did not start in " << earlier.Dir();
  const pid_t server = ServerOf(earlier.Dir());
  ASSERT_NE(server, 0) << "no server runs in " << earlier.Dir();
  earlier.Continue();
  EXPECT_TRUE(Ends(earlier.Watchdog())) << "the first cluster's watchdog runs on";
  EXPECT_TRUE(Stays(earlier.Dir(), server, earlier.Port()))
      << "the next cluster in " << earlier.Dir() << " was stopped by the first one's watchdog";
  earlier.LetGo();
  EXPECT_TRUE(GoesAway(earlier.Dir(), server)) << "the server runs on in " << earlier.Dir();
}

// How many build folders of these tests may run at once, each on ports of its own lane.
constexpr int kLanes = 8;

// A build folder of its own for the test script, whose one test is a process that uses the
// cluster until it is killed: it writes its process id to the file SM_TEST_USER names.
class CBuildFolder {
 public:
  // `lane`: 0 to kLanes - 1, one for each test that runs beside the others.
  explicit CBuildFolder(int lane) {
    // The script takes the cluster's port from the folder's name: one of the lane's, which no
    // one listens on.
    for (int tries = 0; tries < 50 * kLanes && m_port == 0; ++tries) {
      char name[] = "/tmp/canemill-script-XXXXXX";
      if (!mkdtemp(name)) return;
      char real[PATH_MAX];
      const unsigned long tag = realpath(name, real) ? Tag(real) : 0;
      const int port = static_cast<int>(55000 + tag % 900);
      if (tag == 0 || port % kLanes != lane || !PortFree(port)) {
        rmdir(name);
        continue;
      }
      m_dir = real;
      m_cluster = FormatStr("/tmp/canemill-pg-%lu", tag);
      m_port = port;
    }
    if (m_dir.empty()) return;
    std::ofstream tests(m_dir + "/CTestTestfile.cmake");
    tests << "add_test(user \"/bin/sh\" \"-c\" \"echo $$ >\\\"$SM_TEST_USER.new\\\" && "
             "mv \\\"$SM_TEST_USER.new\\\" \\\"$SM_TEST_USER\\\" && exec sleep 3600\")\n";
  }
  ~CBuildFolder() {
    if (m_dir.empty()) return;
    (void)!std::system(("bash " SM_PG_SCRIPT " stop " + m_cluster + " >/dev/null 2>&1").c_str());
    QDir(QString::fromStdString(m_dir)).removeRecursively();
  }
  CBuildFolder(const CBuildFolder&) = delete;
  CBuildFolder& operator=(const CBuildFolder&) = delete;

  const std::string& Dir() const { return m_dir; }
  // The folder of the cluster the script starts for it.
  const std::string& Cluster() const { return m_cluster; }
  int Port() const { return m_port; }

 private:
  // The tag the test script derives the cluster's folder and port from.
  static unsigned long Tag(const std::string& folder) {
    FILE* out = popen(("echo '" + folder + "' | cksum").c_str(), "r");
    if (!out) return 0;
    unsigned long tag = 0;
    if (std::fscanf(out, "%lu", &tag) != 1) tag = 0;
    pclose(out);
    return tag;
  }
  static bool PortFree(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return free;
  }

  std::string m_dir;
  std::string m_cluster;
  int m_port = 0;
};

// A run of the test script on `build` from the checkout's folder, as `make test` runs it, in a
// process group of its own (the script, its ctest and the test), its output in the folder's file
// NAME.log.
class CScriptRun {
 public:
  CScriptRun(const CBuildFolder& build, const std::string& name)
      : m_userFile(build.Dir() + "/" + name + ".user") {
    const QDir scripts = QFileInfo(SM_PG_SCRIPT).dir();
    const std::string script = scripts.filePath("test.sh").toStdString();
    const std::string checkout = QFileInfo(scripts.path()).path().toStdString();
    const std::string log = build.Dir() + "/" + name + ".log";
    std::vector<std::string> words = {"bash", script, build.Dir()};
    std::vector<std::string> env = {"SM_TEST_USER=" + m_userFile};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    m_script = fork();
    if (m_script != 0) return;
    setpgid(0, 0);
    if (chdir(checkout.c_str()) != 0) _exit(126);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execve("/bin/bash", argv.data(), envp.data());
    _exit(127);
  }
  ~CScriptRun() {
    if (m_script > 0) {
      kill(-m_script, SIGKILL);
      waitpid(m_script, nullptr, 0);
    }
    EndTheTest();
  }
  CScriptRun(const CScriptRun&) = delete;
  CScriptRun& operator=(const CScriptRun&) = delete;

  // Whether the script's test is at work (the cluster started before it).
  bool TestStarted() {
    if (m_script <= 0) return false;
    Within(kStartsWithinMs, [&] {
      std::ifstream file(m_userFile);
      return static_cast<bool>(file >> m_test);
    });
    return m_test > 0;
  }
  // The script killed with SIGKILL (no trap of its runs), its ctest at work.
  void KillTheScript() {
    kill(m_script, SIGKILL);
    waitpid(m_script, nullptr, 0);
    m_script = -1;
  }
  // The script and its ctest killed with SIGKILL, the test at work: its ctest is its parent.
  void KillTheScriptAndCtest() {
    std::ifstream stat(FormatStr("/proc/%d/stat", m_test));
    std::string pid, command, state;
    pid_t ctest = 0;
    stat >> pid >> command >> state >> ctest;
    KillTheScript();
    if (ctest > 1) kill(ctest, SIGKILL);
  }
  // The whole run killed with SIGKILL: the script, its ctest and the test.
  void KillEverything() {
    kill(-m_script, SIGKILL);
    waitpid(m_script, nullptr, 0);
    m_script = -1;
    EXPECT_TRUE(Ends(m_test)) << "the script's test runs on";
    m_test = 0;
  }
  // The test ended (killed): its ctest and the script, if still there, end after it.
  void EndTheTest() {
    if (m_test <= 0) return;
    kill(m_test, SIGKILL);
    EXPECT_TRUE(Ends(m_test)) << "the script's test runs on";
    m_test = 0;
  }
  // Whether the script ends by itself within kGoesWithinMs.
  bool ScriptEnds() {
    if (!Within(kGoesWithinMs, [&] { return waitpid(m_script, nullptr, WNOHANG) != 0; }))
      return false;
    m_script = -1;
    return true;
  }

 private:
  std::string m_userFile;
  pid_t m_script = -1;
  pid_t m_test = 0;
};

// A case of runs of the test script on one build folder: what happens to them while the
// cluster is used (leaving a test at work), and then to its last user.
struct ScriptCase {
  int lane;
  const char* id;
  const char* what;
  bool twoRuns;
  void (*whileUsed)(CScriptRun& first, CScriptRun* second);
  void (*thenTheLast)(CScriptRun& first, CScriptRun* second);
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.what;
}

class TestScriptClusterTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(TestScriptClusterTest, StaysWhileUsedAndGoesWithItsLastUser) {
  const ScriptCase& c = GetParam();
  SCOPED_TRACE(c.what);
  CBuildFolder build(c.lane);
  ASSERT_GT(build.Port(), 0) << "no build folder with a free port for its cluster";
  CScriptRun first(build, "first");
  ASSERT_TRUE(first.TestStarted()) << "the script did not start its test; see " << build.Dir();
  const pid_t server = ServerOf(build.Cluster());
  ASSERT_NE(server, 0) << "no server runs in " << build.Cluster();
  std::optional<CScriptRun> second;
  if (c.twoRuns) {
    second.emplace(build, "second");
    ASSERT_TRUE(second->TestStarted()) << "the second script did not start its test";
    ASSERT_EQ(ServerOf(build.Cluster()), server) << "the second run started a cluster again";
  }
  c.whileUsed(first, second ? &*second : nullptr);
  EXPECT_TRUE(Stays(build.Cluster(), server, build.Port()))
      << "the cluster went while a test used it";
  c.thenTheLast(first, second ? &*second : nullptr);
  EXPECT_TRUE(GoesAway(build.Cluster(), server)) << "the cluster runs on once every user has gone";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TestScriptClusterTest,
    ::testing::Values(
        // Killed with SIGKILL, the script runs no trap.
        ScriptCase{0, "ScriptKilled", "the script killed, its ctest at work", false,
                   [](CScriptRun& first, CScriptRun*) { first.KillTheScript(); },
                   [](CScriptRun& first, CScriptRun*) { first.EndTheTest(); }},
        ScriptCase{1, "ScriptAndCtestKilled", "the script and its ctest killed, the test at work",
                   false, [](CScriptRun& first, CScriptRun*) { first.KillTheScriptAndCtest(); },
                   [](CScriptRun& first, CScriptRun*) { first.EndTheTest(); }},
        // The second run on the folder found the cluster running and uses it too.
        ScriptCase{2, "SecondRunKilled",
                   "the second run on the folder killed, then the first ended", true,
                   [](CScriptRun&, CScriptRun* second) { second->KillEverything(); },
                   [](CScriptRun& first, CScriptRun*) {
                     first.EndTheTest();
                     EXPECT_TRUE(first.ScriptEnds()) << "the first run runs on";
                   }},
        ScriptCase{3, "FirstRunEnded", "the first run on the folder ended, then the second killed",
                   true,
                   [](CScriptRun& first, CScriptRun*) {
                     first.EndTheTest();
                     EXPECT_TRUE(first.ScriptEnds()) << "the first run runs on";
                   },
                   [](CScriptRun&, CScriptRun* second) { second->KillEverything(); }}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.id); });

}  // namespace
