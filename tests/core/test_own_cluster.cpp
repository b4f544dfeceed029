// A server cluster of a test's own goes with the test's process however that ends: ctest ends a
// test at its time limit with SIGKILL, and an interrupt ends it without its destructors, while
// the server, which pg_ctl detaches, would run on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmStations.h"

namespace {

// How long a cluster may take at most to go once its test process has gone, on a busy machine.
constexpr int kGoesWithinMs = 60000;

bool Exists(const std::string& path) {
  return QFile::exists(QString::fromStdString(path));
}

// The process id of the server of the cluster in `dir` (0: none runs).
pid_t ServerOf(const std::string& dir) {
  std::ifstream file(dir + "/postmaster.pid");
  pid_t pid = 0;
  return file >> pid && pid > 0 && kill(pid, 0) == 0 ? pid : 0;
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

// A test process (of its own) that has started a cluster of its own and stays at work on it
// until it is killed.
class CTestWithACluster {
 public:
  CTestWithACluster() {
    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0) return;
    m_pid = SmForkStation(m_failures, [&] {
      close(said[0]);
      CSmOwnCluster cluster;
      if (!cluster.Start()) return 1;
      const std::string dir = cluster.Dir() + "\n";
      if (write(said[1], dir.data(), dir.size()) != static_cast<ssize_t>(dir.size())) return 2;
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
    m_dir = std::string(text).substr(0, std::string(text).find('\n'));
  }
  ~CTestWithACluster() {
    Kill();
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

 private:
  CSmStationFailures m_failures{"the test process with a cluster"};
  pid_t m_pid = -1;
  std::string m_dir;
};

// Waits until the cluster in `dir` has gone (its server process `server` ended, its folder
// deleted): false when it is still there after kGoesWithinMs.
bool GoesAway(const std::string& dir, pid_t server) {
  QElapsedTimer waited;
  waited.start();
  while (kill(server, 0) == 0 || Exists(dir)) {
    if (waited.elapsed() > kGoesWithinMs) return false;
    usleep(100000);
  }
  return true;
}

TEST(OwnClusterTest, GoesWithItsTestProcessKilledAtItsTimeLimit) {
  CTestWithACluster test;
  ASSERT_FALSE(test.Dir().empty()) << "the test process did not start its cluster";
  const pid_t server = ServerOf(test.Dir());
  ASSERT_NE(server, 0) << "no server runs in " << test.Dir();
  test.Kill();
  EXPECT_TRUE(GoesAway(test.Dir(), server))
      << "the server of a killed test runs on in " << test.Dir();
}

// A cluster left behind by a test process gone before anything could stop it (its watchdog gone
// too, as after a machine's reboot, or made before there were any) is stopped, and its folder
// deleted, as the next test starts a cluster of its own.
TEST(OwnClusterTest, OneLeftByATestGoneIsStoppedAtTheNextStart) {
  CTestWithACluster test;
  ASSERT_FALSE(test.Dir().empty()) << "the test process did not start its cluster";
  const pid_t server = ServerOf(test.Dir());
  ASSERT_NE(server, 0) << "no server runs in " << test.Dir();
  const std::string watch = std::string("bash") + '\0' + SM_PG_SCRIPT + '\0' + "watch" + '\0' +
                            test.Dir() + '\0' + std::to_string(test.Pid()) + '\0';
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

}  // namespace
