// The stations of the tests work in processes of their own: a failure recorded there fails the
// test that started the station, with the station's text, also when the station is killed
// after it. A station is no copy of a lock that another thread of the test held as it was forked,
// and one stuck all the same ends well before the test's time limit, failing it in words.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "tests/common/SmStations.h"
#include "tests/core/test_db_fixture.h"

namespace {

using StationFailures = DataFileTest;

constexpr const char* kBoxInChange = "a window waits for the clerk while a change holds the data";

// A station's own connection asks the clerk a question while its change holds the file.
bool AskInsideAChange(const std::string& path) {
  CSmDatabase db;
  if (!db.Open(path)) return false;
  return SmRunInTransaction(&db, [] {
    SmMessageBox("继续吗？", SM_MB_YESNO | SM_MB_ICONQUESTION);
    return true;
  });
}

TEST_F(StationFailures, AQuestionInsideAChangeAtAStationFailsItsTest) {
  struct Case {
    const char* station;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"station 1",
       [&] {
         SmRunStations(2, [&](int n, const std::function<bool()>& go) {
           if (!go()) return 99;
           return n == 1 && !AskInsideAChange(m_path) ? 1 : 0;
         });
       }},
      {"the station on call",
       [&] {
         CSmStationOnCall station([] { return true; },
                                  [&] { return AskInsideAChange(m_path) ? 0 : 1; });
         EXPECT_EQ(station.Call(), 0);
       }},
      // Killed once it has started: what it recorded before is not lost with it.
      {"the station killed at random",
       [&] {
         std::mt19937 random(1);
         EXPECT_TRUE(SmKillStationAtRandom(m_db, random, 0, 0, [&](const SmStationStep& step) {
           step(AskInsideAChange(m_path));
           for (;;) pause();
         }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    ::testing::TestPartResultArray failures;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      c.run();
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string text = failures.GetTestPartResult(0).message();
    EXPECT_NE(text.find(std::string("at ") + c.station + ", in its own process"), std::string::npos)
        << text;
    EXPECT_NE(text.find(kBoxInChange), std::string::npos) << text;
    // Where the station's change began.
    EXPECT_NE(text.find("test_station_failures.cpp"), std::string::npos) << text;
  }
}

// The status `station` ended with; killed, and `late` said, when it has not ended within 30 s.
int EndOf(pid_t station, const char* late) {
  int status = -1;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(station, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      kill(station, SIGKILL);
      waitpid(station, &status, 0);
      ADD_FAILURE() << late;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

// Another thread of the test holds a lock while it runs (as a thread of the program that is
// ending holds its library's in the library's clean-up), the station is started meanwhile and
// takes the lock: it is forked once that thread has let go.
TEST(StationFork, AStationIsForkedOnceNoOtherThreadOfItsTestRuns) {
  std::timed_mutex lock;
  std::atomic<bool> holding = false;
  std::thread other([&] {
    const std::lock_guard held(lock);
    holding = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
  });
  while (!holding) std::this_thread::yield();
  CSmStationFailures failures("the station");
  const pid_t station = SmForkStation(failures, [&] {
    // Held in the station by no thread at all, the lock would never be let go.
    return lock.try_lock_for(std::chrono::seconds(5)) ? 0 : 1;
  });
  other.join();
  int status = -1;
  if (station > 0) waitpid(station, &status, 0);
  failures.FailTheTest();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the station found the lock held by a thread it has not: it was forked as the thread held "
         "it (status "
      << status << ")";
}

// The station's painting hands its work to helper threads, as the test's painting did before it
// was forked: the station has threads of its own to do it.
TEST(StationFork, AStationsPaintingHasHelperThreadsOfItsOwn) {
  QImage image(1024, 1024, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_EQ(image.convertToFormat(QImage::Format_RGB888).pixel(7, 7), QColor(Qt::darkGreen).rgb());
  CSmStationFailures failures("the painting station");
  const pid_t station = SmForkStation(failures, [&] {
    return image.convertToFormat(QImage::Format_RGB888).pixel(7, 7) == QColor(Qt::darkGreen).rgb()
               ? 0
               : 1;
  });
  ASSERT_GT(station, 0);
  const int status =
      EndOf(station, "the station's painting still waited for helper threads after 30 s");
  failures.FailTheTest();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A station stuck for ever (on a lock held by no thread of its own, say) ends at its bound, well
// within the test's time limit, and fails the test where it was started, in words. The limit is
// made 9 s here, the bound two thirds of it.
TEST(StationFork, AStationStuckForEverEndsAtItsBoundWithWords) {
  const char* limit = std::getenv("SM_TEST_TIMEOUT");
  const std::string kept = limit ? limit : "";
  setenv("SM_TEST_TIMEOUT", "9", 1);
  CSmStationFailures failures("the stuck station");
  const int line = __LINE__ + 1;
  const pid_t station = SmForkStation(failures, [] {
    for (;;) pause();
    return 0;
  });
  if (limit) {
    setenv("SM_TEST_TIMEOUT", kept.c_str(), 1);
  } else {
    unsetenv("SM_TEST_TIMEOUT");
  }
  ASSERT_GT(station, 0);
  const int status = EndOf(station, "the stuck station was still there 30 s after it was started");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kSmStationOverdue) << status;
  ::testing::TestPartResultArray reported;
  {
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
    failures.FailTheTest();
  }
  ASSERT_EQ(reported.size(), 1);
  const ::testing::TestPartResult& failure = reported.GetTestPartResult(0);
  EXPECT_NE(std::string(failure.message()).find("still at work 6 s after its test began"),
            std::string::npos)
      << failure.message();
  EXPECT_NE(std::string(failure.file_name()).find("test_station_failures.cpp"), std::string::npos);
  EXPECT_EQ(failure.line_number(), line);
}

}  // namespace
