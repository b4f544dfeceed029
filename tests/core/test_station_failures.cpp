// The stations of the tests work in processes of their own: a failure recorded there fails the
// test that started the station, with the station's text, also when the station is killed
// after it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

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

}  // namespace
