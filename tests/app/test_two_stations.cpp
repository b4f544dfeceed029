// Two workstations on one data file: a second process holds the file's write lock while this
// one saves or reads, then changes the file information behind this one's back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SmApp.h"
#include "app/SmEnvironment.h"
#include "app/SmOperator.h"
#include "core/SmDatabase.h"
#include "core/SmQuery.h"
#include "core/SmSqliteBackend.h"
#include "platform/SmMessage.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestDataFile.h"
#include "tests/common/SmTestMain.h"

namespace {

long Count(CSmDatabase* db, const std::string& sql) {
  return db->QueryInt(sql);
}

std::string LastMessage() {
  return CSmMessageService::Instance().LastText();
}

}  // namespace

TEST(TwoStations, BusyFileIsSaidPlainlyAndALostUpdateIsCaught) {
  SmResetMessages();
  SmSetDataFileBusyWait(300);
  CSmApp app;
  app.m_moduleInfo.m_id = 9;
  app.m_moduleInfo.m_ext = "tsd";
  const std::string path = SmCreateTestDataFile(2016);
  CSmEnvironment env;
  ASSERT_TRUE(env.OpenFile("", path.substr(0, path.size() - 4), "101", true));
  CSmDatabase* db = env.GetDatabase();
  const long operators = Count(db, "Select Count(*) From OPR");
  {
    // The other workstation, in a process of its own: it takes the write lock with a change of
    // the unit name and commits when it is called.
    CSmDatabase otherDb(0);
    CSmStationOnCall other(
        [&] {
          return otherDb.Open(path) && otherDb.BeginTrans() &&
                 otherDb.ExecuteSQL("Update SYSTAB Set NA='另一工作站的单位'", {}, 128, false);
        },
        [&] {
          const bool committed = otherDb.CommitTrans();
          otherDb.Close();
          return committed ? 0 : 1;
        });
    ASSERT_TRUE(other.Ready());
    // Every save meets the other station's lock: each says so, none saves half.
    env.SetFileInfo("本站的单位", "张三", "", "");
    EXPECT_FALSE(env.WriteSysTab());
    EXPECT_EQ(LastMessage().rfind(kSmBusyText, 0), 0u) << LastMessage();
    EXPECT_NE(LastMessage().find("database is locked"), std::string::npos);
    SmResetMessages();
    CSmOperator op("104", "新来的", "口令");
    EXPECT_FALSE(op.Insert(db));
    EXPECT_EQ(LastMessage().rfind(kSmBusyText, 0), 0u) << LastMessage();
    SmResetMessages();
    EXPECT_FALSE(db->ExecuteSQL("Update OPR Set NA='x' Where OPNO='102'"));
    EXPECT_EQ(LastMessage().rfind(kSmBusyText, 0), 0u) << LastMessage();
    EXPECT_EQ(other.Call(), 0);
  }
  EXPECT_EQ(Count(db, "Select Count(*) From OPR"), operators);
  EXPECT_EQ(Count(db, "Select Count(*) From OPR Where NA='x'"), 0);

  // The other station's unit name was saved after this one read the row: saving over it is
  // refused and says why, and the other's change stays.
  SmResetMessages();
  env.SetFileInfo("本站的单位", "张三", "", "");
  EXPECT_FALSE(env.WriteSysTab());
  EXPECT_EQ(LastMessage().rfind("文件信息已被另一工作站修改", 0), 0u) << LastMessage();
  EXPECT_EQ(env.GetUnitName(true), "另一工作站的单位");
  // Read again, the change goes through.
  env.SetFileInfo("本站的单位", "张三", "", "");
  EXPECT_TRUE(env.WriteSysTab());
  EXPECT_EQ(env.GetUnitName(true), "本站的单位");
  SmSetDataFileBusyWait(5000);
}

// A read of the data file while another station holds the file for its write (the moment of its
// commit, when no other station may read): the read waits its time in vain and the clerk reads
// in one box, in a read's words, that nothing was read and nothing changed. Whatever else the
// same command reads says nothing more; the next command's read says it again.
TEST(TwoStations, AReadThatWaitsInVainForTheFileSaysSoInOneBoxInAReadsWords) {
  SmResetMessages();
  SmSetDataFileBusyWait(300);
  struct WaitAgain {
    ~WaitAgain() { SmSetDataFileBusyWait(5000); }
  } waitAgain;
  const std::string path = SmCreateTestDataFile(2016);
  CSmDatabase db(0);
  ASSERT_TRUE(db.Open(path));
  CSmDatabase otherDb(0);
  CSmStationOnCall other(
      [&] {
        return otherDb.Open(path) && otherDb.Backend()->Execute("BEGIN EXCLUSIVE", nullptr) &&
               otherDb.Backend()->Execute("Update OPR Set NA=NA", nullptr);
      },
      [&] {
        const bool released = otherDb.Backend()->Execute("ROLLBACK", nullptr);
        otherDb.Close();
        return released ? 0 : 1;
      });
  ASSERT_TRUE(other.Ready());
  const auto shown = [] {
    std::vector<std::string> texts;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      texts.push_back(box.text);
    return texts;
  };
  // A list's command: its rows, a count and a second list.
  CSmQuery rows(0, 0, 1, &db);
  EXPECT_FALSE(rows.Open("Select OPNO From OPR"));
  EXPECT_EQ(db.QueryInt("Select Count(*) From OPR"), 0);
  std::vector<std::string> names[1];
  EXPECT_EQ(db.QueryStrings("Select NA From OPR", names, 1), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{kSmBusyReadText});
  // The clerk's next command.
  SmEndCommand();
  SmResetMessages();
  EXPECT_EQ(db.QueryInt("Select Count(*) From OPR"), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{kSmBusyReadText});
  EXPECT_EQ(other.Call(), 0);
  SmEndCommand();
  SmResetMessages();
  EXPECT_GT(db.QueryInt("Select Count(*) From OPR"), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{});
}
