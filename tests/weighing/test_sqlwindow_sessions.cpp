// What the SQL window runs, kept with 是, leaves the program's own connection as the log-in made
// it: its texts are stored as typed, its vouchers save where every station reads them, and a row
// another station holds is still waited for a while and then refused, on the data file and on
// the server.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "admin/SmSqlDlg.h"
#include "platform/SmMessage.h"
#include "tests/cane/TsFileTest.h"
#include "tests/common/SmStations.h"
#include "weighing/TsYfDoc.h"
#include "weighing/TsjsRec.h"

namespace {

class SqlWindowSessionTest : public TsFileTest {
 protected:
  void SetUp() override {
    TsFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_app.m_env.SetOperatorNo("101");
    m_conn = OpenAppConnection();
    ASSERT_NE(m_conn, nullptr);
  }
  void TearDown() override {
    if (m_conn) m_conn->Close();
    TsFileTest::TearDown();
  }

  CSmDatabase* m_conn = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Engines, SqlWindowSessionTest, testing::Values(0, 2));

// Whether the station holding a row sees another session wait for it: on the server a lock the
// program's session (`pid`) is refused for the while, on the data file the wait sign beside the
// file, which a waiting station holds shared.
bool SomeoneWaits(CSmDatabase& watcher, long pid, int sign) {
  if (sign < 0)
    return watcher.QueryInt(
               FormatStr("Select Count(*) From pg_locks Where Not granted And pid=%ld", pid)) > 0;
  if (::flock(sign, LOCK_EX | LOCK_NB) != 0) return true;
  ::flock(sign, LOCK_UN);
  return false;
}

}  // namespace

TEST_P(SqlWindowSessionTest, WhatTheWindowRunsEndsWithItsRun) {
  const bool server = GetParam() != 0;
  struct Case {
    const char* name;
    const char* script;
    bool onServer;  // else on the data file
  };
  const Case cases[] = {
      {"quotes read the old way", "SET standard_conforming_strings = off", true},
      {"transactions read-only", "SET SESSION default_transaction_read_only = on", true},
      {"transactions read-only, said otherwise",
       "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", true},
      {"no lock wait", "SET lock_timeout = 0", true},
      {"all of them without the word",
       "Select set_config('standard_conforming_strings', 'off', false), set_config('lock_timeout', "
       "'0', false), set_config('default_transaction_read_only', 'on', false)",
       true},
      {"every setting back to the server's", "RESET ALL", true},
      {"the vouchers found elsewhere",
       "Create Schema sm_side; Create Table sm_side.jsSheet As Select * From jsSheet Where 1=0; "
       "SET search_path = sm_side, public",
       true},
      {"a statement prepared", "PREPARE sm_q AS Select 1", true},
      {"a temporary table over the vouchers",
       "Create Temp Table jsSheet As Select * From jsSheet Where 1=0", true},
      {"a temporary table over the vouchers", "Create Temp Table jsSheet As Select * From jsSheet",
       false},
      {"a temporary view over the vouchers",
       "Create Temp View jsSheet As Select * From main.jsSheet Where 1=0", false},
  };
  const std::string text = "张'三\\' Or 1=1";
  int voucher = 0;
  for (const Case& c : cases) {
    if (c.onServer != server) continue;
    SCOPED_TRACE(c.name);
    CSmSqlDlg dlg(m_conn);
    dlg.SetSqlText(c.script);
    SmResetMessages();
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    dlg.RunSql();
    EXPECT_EQ(CSmMessageService::Instance().LastText(), "SQL语句处理完毕！提交吗？");
    EXPECT_EQ(Rows("Select Count(*) From SmLog Where nTaskID=26 And sNote='执行SQL语句：" +
                   m_db.SqlText(c.script) + "'"),
              "1");

    // The program's own literal holds the text as typed.
    EXPECT_TRUE(m_conn->ExecuteSQL("Update SYSTAB Set NA='" + m_conn->SqlText(text) + "'"));
    EXPECT_EQ(Rows("Select NA From SYSTAB"), text);
    // A voucher saves where every station reads it.
    const std::string number = FormatStr("%04d", ++voucher);
    CTsjsRec row;
    row.LB = 0;
    row.DB = 2;
    row.KNO = "10101001";
    row.T = "20160205";
    row.MRY = text;
    row.OPR[0] = "101";
    row.MY[1] = -100;
    std::vector<CTsjsRec> rows = {row};
    EXPECT_TRUE(TsWriteVoucher(0, 2, false, number, rows, m_conn));
    EXPECT_EQ(Rows("Select MRY From jsSheet Where DH='" + number + "'"), text);
  }

  // Another station holds the row of the unit: the program waits for it, and a while later
  // refuses with its own words. The station tells whether it saw the program wait (0), saw no
  // wait (1), or let go after the wait outlasted any limit of the program (2).
  const long pid = server ? m_conn->QueryInt("Select pg_backend_pid()") : 0;
  const std::string file = m_db.GetFileName();
  const CSmConnInfo login = m_db.GetConnInfo();
  CSmDatabase holder(GetParam());
  CSmDatabase watcher(GetParam());
  int sign = -1;
  CSmStationOnCall station(
      [&] {
        if (!server) sign = ::open((file + "-wait").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        return holder.Open(file, login) && holder.BeginTrans() &&
               holder.ExecuteSQL("Update SYSTAB Set NA=NA") &&
               (!server || watcher.Open(file, login));
      },
      [&] {
        using namespace std::chrono_literals;
        const auto limit = std::chrono::steady_clock::now() + 30s;
        bool seen = false;
        while (std::chrono::steady_clock::now() < limit) {
          const bool waits = SomeoneWaits(watcher, pid, sign);
          if (seen && !waits) return 0;
          seen = seen || waits;
          std::this_thread::sleep_for(10ms);
        }
        return seen ? 2 : 1;
      });
  ASSERT_TRUE(station.Ready());
  ASSERT_TRUE(station.Release());
  SmResetMessages();
  EXPECT_FALSE(m_conn->ExecuteSQL("Update SYSTAB Set NA='等'"));
  EXPECT_EQ(m_conn->LastFailure(), SmDbFailure::Busy);
  EXPECT_EQ(CSmMessageService::Instance().LastText().find(
                SmFailureMessage(SmDbFailure::Busy, {}, server)),
            0u);
  EXPECT_EQ(station.Ended(), 0);
}
