// The program's end leaves no thread of its own running under what it destroys: a connection's
// thread whose call was given up, a look-up of a commit left to its thread, the standard error's
// passing thread. Each case runs in a test process of its own, which ends as the test program (and
// the program) ends, with the thread still at work; a check registered to run as the process ends
// says which of the program's threads were still running then (registered last, it runs first).
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/SmCommitLookUp.h"
#include "core/SmOdbcBackend.h"
#include "core/SmString.h"
#include "platform/SmStderrCap.h"
#include "platform/SmThreads.h"
#include "tests/common/SmFakePgServer.h"
#include "tests/common/SmRunAlone.h"
#include "tests/core/test_server_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The port of the server that never answers, for the processes the test starts: set only there,
// where the cases of ProgramEndAlone run.
constexpr const char* kSilentPort = "SM_TEST_SILENT_PORT";

// The threads of the program's own (named "sm-…") still running in this process.
std::string ProgramThreadsRunning() {
  std::string names;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return names;
  while (const dirent* task = readdir(tasks)) {
    std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("sm-", 0) == 0) names += " " + name;
  }
  closedir(tasks);
  return names;
}

// Run as the process ends, before what it keeps is destroyed.
void SayThreadsLeftAtTheEnd() {
  const std::string left = ProgramThreadsRunning();
  if (left.empty()) return;
  std::printf("threads of the program ran on under its end:%s\n", left.c_str());
  std::fflush(stdout);
  _exit(3);
}

}  // namespace

// A statement given up at the program's bound while the server still works on it: the
// connection's thread makes the call on.
TEST(ProgramEndAlone, AStatementGivenUp) {
  if (SmPgEnv(kSilentPort).empty()) GTEST_SKIP() << "run alone by ProgramEnd.NoThread…";
  CSmOdbcBackend backend(2);
  backend.SetConnInfo(SmPgLogin(2));
  ASSERT_TRUE(backend.Open("master")) << backend.ConnectError();
  SmSetServerAnswerBound(500ms);
  std::string error;
  EXPECT_FALSE(backend.Execute("Select pg_sleep(20)", &error));
  EXPECT_TRUE(SmServerDidNotAnswer(error)) << error;
  std::atexit(SayThreadsLeftAtTheEnd);
}

// A look-up of a commit whose bound ran out while it still connects to a server that never
// answers.
TEST(ProgramEndAlone, ALookUpLeftToItsThread) {
  if (SmPgEnv(kSilentPort).empty()) GTEST_SKIP() << "run alone by ProgramEnd.NoThread…";
  CSmConnInfo login = SmPgLogin(2);
  login.server = "127.0.0.1," + SmPgEnv(kSilentPort);
  SmLookUpRequest request;
  request.backend = std::make_unique<CSmOdbcBackend>(2);
  request.backend->SetConnInfo(login);
  request.database = "mill";
  request.change.id = 1;
  // Its answer, not known either way, may come at the bound itself on a busy machine; its
  // connection's call is left to its thread all the same (the driver's own time is longer).
  (void)SmLookUpCommitWithin(std::move(request), 300ms);
  std::atexit(SayThreadsLeftAtTheEnd);
}

// The standard error capped for a library by another thread as the program ends.
TEST(ProgramEndAlone, TheStandardErrorCapped) {
  if (SmPgEnv(kSilentPort).empty()) GTEST_SKIP() << "run alone by ProgramEnd.NoThread…";
  std::thread([] {
    const CSmStderrCapped capped;
    std::this_thread::sleep_for(20s);
  }).detach();
  std::this_thread::sleep_for(100ms);
  std::atexit(SayThreadsLeftAtTheEnd);
}

// A look-up under way, against a server that takes no connections, as the program's end begins
// on another thread: it stops at its next step, so that the end finds every thread of the program
// ended and returns (it would end the process at once after waiting the whole time for it).
TEST(ProgramEndAlone, ALookUpUnderWayAsTheEndBegins) {
  if (SmPgEnv(kSilentPort).empty()) GTEST_SKIP() << "run alone by ProgramEnd.NoThread…";
  // A port of this machine where nothing listens.
  const int closed = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(closed);
  CSmConnInfo login = SmPgLogin(2);
  login.server = "127.0.0.1," + std::to_string(ntohs(address.sin_port));
  SmLookUpRequest request;
  request.backend = std::make_unique<CSmOdbcBackend>(2);
  request.backend->SetConnInfo(login);
  request.database = "mill";
  request.change.id = 1;
  std::thread ending([] {
    std::this_thread::sleep_for(500ms);
    std::printf("the end returned %d\n", SmEndProgram(7));
    std::fflush(stdout);
  });
  (void)SmLookUpCommitWithin(std::move(request), 20s);
  ending.join();
}

// Each such process ends with its test's outcome, whether its thread has ended by then or is
// left where nothing it uses is destroyed under it, and soon: not after the call it left.
TEST(ProgramEnd, NoThreadOfTheProgramRunsUnderItsEnd) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  CSmFakePgServer silent(CSmFakePgServer::Answer::Nothing);
  ASSERT_GT(silent.Port(), 0);
  setenv(kSilentPort, std::to_string(silent.Port()).c_str(), 1);
  for (const char* test : {"AStatementGivenUp", "ALookUpLeftToItsThread", "TheStandardErrorCapped",
                           "ALookUpUnderWayAsTheEndBegins"}) {
    SCOPED_TRACE(test);
    const Clock::time_point began = Clock::now();
    const SmEndedAlone ended = SmRunAlone(std::string("ProgramEndAlone.") + test);
    EXPECT_EQ(ended.code, 0) << ended.said;
    EXPECT_NE(ended.said.find("[  PASSED  ] 1 test"), std::string::npos) << ended.said;
    EXPECT_LT(Clock::now() - began, 15s) << ended.said;
    if (std::string(test) == "ALookUpUnderWayAsTheEndBegins") {
      EXPECT_NE(ended.said.find("the end returned 7"), std::string::npos)
          << "the look-up went on under the program's end\n"
          << ended.said;
    }
  }
}
