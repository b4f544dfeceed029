#pragma once
// A server cluster of a test's own, on its own port and in its own folder, so that the tests
// running beside it never see it stop or meet its encoding. It goes with the test's process and
// the stations it forked, however they end: once none of them is left (killed at the test's time
// limit, interrupted), the cluster is stopped and its folder deleted by the cluster helper's
// watchdog, and the clusters of test processes gone before there was one are at the next start.
// Needs SM_PG_SCRIPT (the test script's cluster helper) defined for the test program.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/SmConnInfo.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "tests/core/test_server_fixture.h"

class CSmOwnCluster {
 public:
  // `encoding`: the one initdb makes its databases in by default.
  explicit CSmOwnCluster(std::string encoding = "UTF8")
      : m_dir(FormatStr("/tmp/canemill-pg-own-%d-%d", static_cast<int>(getpid()), ++s_made)),
        m_port(FreePort()),
        m_encoding(std::move(encoding)) {}
  ~CSmOwnCluster() {
    if (m_users >= 0) close(m_users);
    Run("stop");
  }
  CSmOwnCluster(const CSmOwnCluster&) = delete;
  CSmOwnCluster& operator=(const CSmOwnCluster&) = delete;

  // Starts it (made on the first start); true when it runs.
  bool Start() {
    if (m_port <= 0) return false;
    if (m_users >= 0) return Run("start");
    StopTheClustersOfGoneTests();
    if (!UseIt()) return false;
    return Run("start", "SM_PG_WATCH=1");
  }
  // Stops it and keeps its data, to be started again.
  bool Halt() { return Run("halt"); }
  const std::string& Dir() const { return m_dir; }
  // Makes the server write its log only when a commit asks for it (no log writer, no background
  // writer, no autovacuum at work meanwhile): what a transaction wrote before the server stops at
  // once is lost with it, and its id is handed out again after the restart.
  bool WritesItsLogOnlyAtCommits() const {
    CSmDatabase master(2);
    if (!master.Open("master", Login())) return false;
    for (const char* setting :
         {"wal_writer_delay='10s'", "bgwriter_lru_maxpages=0", "autovacuum=off"})
      if (!master.ExecuteSQL(std::string("Alter System Set ") + setting, {}, 128, false))
        return false;
    return master.QueryInt("Select Count(pg_reload_conf())") == 1;
  }
  // The shell command that stops the server at once, as a power loss would, and starts it again.
  std::string CrashCommand() const {
    return FormatStr("SM_PG_PORT=%d bash %s crash %s", m_port, SM_PG_SCRIPT, m_dir.c_str());
  }
  int Port() const { return m_port; }
  // The test user's login to it by server name (kind 2).
  CSmConnInfo Login() const {
    CSmConnInfo login(2);
    login.server = FormatStr("127.0.0.1,%d", m_port);
    login.user = SmPgEnv("SM_PG_USER");
    login.password = SmPgEnv("SM_PG_PASSWORD");
    return login;
  }

  // A port no one listens on now.
  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    close(s);
    return port;
  }

 private:
  bool Run(const char* action, const std::string& env = {}) const {
    const std::string command =
        FormatStr("%s SM_PG_PORT=%d SM_PG_ENCODING=%s bash %s %s %s >/dev/null", env.c_str(),
                  m_port, m_encoding.c_str(), SM_PG_SCRIPT, action, m_dir.c_str());
    return std::system(command.c_str()) == 0;
  }
  // Takes the shared lock that says this process uses the cluster, on a descriptor the stations
  // it forks and the programs it starts inherit, for the watchdog to wait for. The folder's name
  // holds this process's id: no one else stops the cluster, and deletes the lock's file, while it
  // lives.
  bool UseIt() {
    const int fd = open((m_dir + ".users").c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return false;
    if (flock(fd, LOCK_SH) != 0) {
      close(fd);
      return false;
    }
    m_users = fd;
    return true;
  }
  // Stops the clusters whose test processes have gone and deletes their folders.
  static void StopTheClustersOfGoneTests() {
    const QStringList folders =
        QDir("/tmp").entryList({"canemill-pg-own-*-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
      const int pid = folder.section('-', 3, 3).toInt();
      if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
      const std::string command = FormatStr("bash %s stop /tmp/%s >/dev/null 2>&1", SM_PG_SCRIPT,
                                            folder.toStdString().c_str());
      (void)!std::system(command.c_str());
    }
  }

  static inline int s_made = 0;
  std::string m_dir;
  int m_port;
  std::string m_encoding;
  int m_users = -1;  // the lock on the cluster's users, held from the first start on
};
