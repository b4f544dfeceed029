/*
 * Runs one test of this program in a child process. It finds its own executable through
 * /proc/self/exe and spawns it with a gtest filter, its standard output and error joined into one
 * pipe. It collects that output until the pipe closes or a minute passes, then reaps the child.
 */
#include "tests/common/SmRunAlone.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>

extern char** environ;

SmEndedAlone SmRunAlone(const std::string& test, const char* flag) {
  using Clock = std::chrono::steady_clock;
  SmEndedAlone ended;
  char self[PATH_MAX] = {};
  // The last byte stays zero as the terminator, since readlink writes none.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return ended;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return ended;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  const std::string filter = "--gtest_filter=" + test;
  char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
  if (flag) setenv(flag, "1", 1);
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ) == 0;
  // Set only around the spawn, so the flag reaches the child through environ and this process
  // keeps none.
  if (flag) unsetenv(flag);
  posix_spawn_file_actions_destroy(&actions);
  // With this end closed, read returns 0 once the child's side closes.
  close(out[1]);
  const Clock::time_point until = Clock::now() + std::chrono::minutes(1);
  for (char buffer[4096]; spawned;) {
    pollfd fd{out[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // A poll timeout or error kills the child.
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      ended.said += "\n(the process did not end within a minute: killed)";
      break;
    }
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    ended.said.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  if (spawned && waitpid(pid, &status, 0) == pid)
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ended;
}
