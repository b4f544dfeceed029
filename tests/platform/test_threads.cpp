// The program's threads and a fork of the process (a test's station): the forked process has none
// of its parent's threads to wait for at its end, and a fork made while another thread caps the
// standard error takes the locks of the cap and of the list of threads in the order the cap takes
// them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/SmStderrCap.h"
#include "platform/SmThreads.h"
#include "tests/common/SmRunAlone.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Set only in the processes ThreadsAlone's cases run in.
constexpr const char* kAlone = "SM_TEST_THREADS_ALONE";

}  // namespace

// A process forked while a thread of the program runs has none of it: its end waits for no thread
// and returns its code (it would wait the end's whole time for a thread that is not there, and
// then end the process at once).
TEST(Threads, AForkedProcessHasNoneOfItsParentsThreadsToWaitForAtItsEnd) {
  // The thread's own: it wakes after the test has returned.
  struct Gate {
    std::mutex mutex;
    std::condition_variable woken;
    bool go = false;
  };
  const auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(SmStartThread("sm-test-waits", [gate] {
    std::unique_lock lock(gate->mutex);
    gate->woken.wait(lock, [&gate] { return gate->go; });
  }));
  const pid_t child = fork();
  if (child == 0) _exit(SmEndProgram(5) == 5 ? 0 : 1);
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  {
    const std::lock_guard lock(gate->mutex);
    gate->go = true;
  }
  gate->woken.notify_all();
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "the forked process's end waited for its parent's thread and ended the process at once";
}

// A process whose first thread of its own is the standard error's passing thread (the cap used
// before any other thread was started) forks again and again while another thread caps the
// standard error over and over. A fork that takes the list's lock before the cap's would wait for
// ever on a cap that waits for the list: a watch ends the process with words then.
TEST(ThreadsAlone, ForksWhileTheStandardErrorIsCapped) {
  if (!std::getenv(kAlone)) GTEST_SKIP() << "run alone by Threads.AForkWhile…";
  { const CSmStderrCapped first; }
  std::thread([] {
    std::this_thread::sleep_for(30s);
    std::printf("a fork waited 30 s for the locks of the cap and of the list of threads\n");
    std::fflush(stdout);
    _exit(4);
  }).detach();
  std::atomic<bool> stop = false;
  std::thread capping([&] {
    while (!stop) {
      const CSmStderrCapped capped;
    }
  });
  const Clock::time_point until = Clock::now() + 10s;
  int forks = 0;
  for (; forks < 2000 && Clock::now() < until; ++forks) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
  }
  stop = true;
  capping.join();
  std::printf("forked %d times\n", forks);
}

TEST(Threads, AForkWhileTheStandardErrorIsCappedTakesTheLocksInTheCapsOrder) {
  const SmEndedAlone ended = SmRunAlone("ThreadsAlone.ForksWhileTheStandardErrorIsCapped", kAlone);
  EXPECT_EQ(ended.code, 0) << ended.said;
  EXPECT_NE(ended.said.find("[  PASSED  ] 1 test"), std::string::npos) << ended.said;
}
