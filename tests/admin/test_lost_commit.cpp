// A change on the server whose connection drops at its commit: a relay between the driver and
// the server cuts the connection as the commit's answer comes (the server has committed), before
// the commit reaches the server (it never commits), or while the server is still at it; or no
// connection comes back afterwards. What the clerk reads matches what the server holds: a plain
// logged change says saved or not saved in the connection's words, the restore of the year in
// its own; neither says more than one box, and what cannot be told yet is said as such.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <string>
#include <vector>

#include "admin/SmBackupDlg.h"
#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "platform/SmMessage.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestRows.h"

namespace {

class TicketModule : public CSmDataType {
 public:
  void CreateTables(CSmDatabase* db) override {
    if (!db->TableExists("Ticket")) db->ExecuteSQL("Create Table Ticket(N Long,T Char(20))");
  }
};

// How the commit's connection is cut, and what the server then holds and the clerk reads.
struct LostCommit {
  const char* name;
  CSmPgRelay::Cut cut;
  bool comesBack;  // a connection comes back after the cut
  bool saved;      // what the server holds afterwards
};

const LostCommit kLostCommits[] = {
    {"AnswerLost", CSmPgRelay::Cut::AfterCommit, true, true},
    {"CommitNeverSent", CSmPgRelay::Cut::BeforeCommit, true, false},
    {"NoConnectionBack", CSmPgRelay::Cut::AfterCommit, false, true},
};

// The application logged in to a server year of its own through the relay.
class LostCommitTest : public AdminFileTest {
 protected:
  void SetUp() override {
    m_app.m_dataTypes = {&m_tickets};
    AdminFileTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
    m_name = m_db->GetFileName();
    ASSERT_TRUE(m_db->Open(m_name, m_relay.Login())) << m_db->LastError();
    ASSERT_TRUE(m_db->ExecuteSQL("Update SysTab Set AN='ID42'"));
    ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(1,'甘蔗')"));
    SmResetMessages();
  }

  // What the server holds, read past the relay.
  std::string Held(const std::string& query) const { return SmServerRows(m_name, query); }
  // After a case without a connection coming back, the connection comes back.
  void ComeBack() {
    ASSERT_TRUE(m_relay.Accept());
    SmResetMessages();
  }
  // The clerk's next command: the program has waited for him since the last one.
  static void NextCommand() {
    SmEndCommand();
    SmResetMessages();
  }

  TicketModule m_tickets;
  CSmPgRelay m_relay;
  std::string m_name;
};

class LostCommitOfALoggedChangeTest : public LostCommitTest {};

INSTANTIATE_TEST_SUITE_P(Server, LostCommitOfALoggedChangeTest, testing::Values(2));

// A new ticket and its log row: the change is saved whole or not at all, the work left for its
// commit runs exactly when it is saved, the clerk reads one box that says which (or that it
// cannot be told yet), and the connection works again once it can.
TEST_P(LostCommitOfALoggedChangeTest, TheClerkReadsWhatTheServerHolds) {
  for (const LostCommit& c : kLostCommits) {
    SCOPED_TRACE(c.name);
    const std::string ticket = FormatStr("'%s'", c.name);
    ASSERT_TRUE(m_relay.Arm(c.cut));
    if (!c.comesBack) {
      ASSERT_TRUE(m_relay.RefuseFromTheCut());
    }
    bool afterCommit = false;
    const bool stored = SmLoggedChange(
        m_db, 25,
        [&] {
          m_db->AfterCommit([&] { afterCommit = true; });
          return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2," + ticket + ")");
        },
        [&] { return std::string("新增：") + c.name; });
    EXPECT_TRUE(m_relay.HasCut());
    const char* told = !c.comesBack ? kSmCommitUnknownText
                       : c.saved    ? kSmCommitSavedText
                                    : kSmCommitNotSavedText;
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{told});
    EXPECT_EQ(stored, c.comesBack && c.saved);
    EXPECT_EQ(afterCommit, stored);
    EXPECT_EQ(Held("Select rtrim(T) From Ticket Where T=" + ticket), c.saved ? c.name : "");
    EXPECT_EQ(Held(FormatStr("Select rtrim(sNote) From SmLog Where sNote='新增：%s'", c.name)),
              c.saved ? std::string("新增：") + c.name : "");
    if (!c.comesBack) ComeBack();
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Ticket Where N=2"));
    EXPECT_EQ(Held("Select Count(*) From Ticket"), "1");
    NextCommand();
  }
}

// The server is still at the commit when the connection drops (a deferred check takes its time):
// the session that lost its client is ended, so the change comes to its end at once, and the
// clerk reads what it came to.
TEST_P(LostCommitOfALoggedChangeTest, AChangeTheServerIsStillCommittingIsEndedAndTold) {
  for (const std::string& sql : SmPgLingerAtCommit("INSERT", "Ticket", 20))
    ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  ASSERT_TRUE(m_relay.Arm(CSmPgRelay::Cut::WhileCommit));
  const bool stored = SmLoggedChange(
      m_db, 25, [&] { return m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2,'late')"); },
      [] { return std::string("新增：late"); });
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_FALSE(stored);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNotSavedText});
  EXPECT_EQ(Held("Select Count(*) From Ticket Where T='late'"), "0");
  EXPECT_EQ(Held("Select Count(*) From pg_stat_activity Where datname=current_database() And "
                 "state Like 'idle in transaction%'"),
            "0");
}

class LostCommitOfARestoreTest : public LostCommitTest {
 protected:
  // A backup of the year as the fixture made it, at the position the restore looks at.
  void SetUp() override {
    LostCommitTest::SetUp();
    if (HasFatalFailure()) return;
    m_folder = SmTestHome() + "/lost-commit-media";
    QDir(QString::fromStdString(m_folder)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder)));
    CSmBackupDlg dlg(m_app, CSmBackupDlg::kBackup);
    dlg.show();
    ASSERT_FALSE(dlg.OnConfirm());
    dlg.BrowseTo(m_folder);
    dlg.findChild<QLineEdit*>(QString::number(CSmBackupDlg::kTargetEdit))
        ->setText(QString::fromStdString(m_folder + "/x_tsa.bak"));
    ASSERT_FALSE(dlg.OnConfirm());
    ASSERT_EQ(dlg.GetState(), CSmBackupDlg::kCopied) << CSmMessageService::Instance().LastText();
    SmResetMessages();
  }
  // The restore takes the year only when no other connection is on it: the sessions of the
  // connections the relay cut, and of the test's own looks past it, have ended.
  ::testing::AssertionResult Alone() {
    const std::string others =
        "Select Count(*) From pg_stat_activity Where datname=current_database() And "
        "pid<>pg_backend_pid() And backend_type='client backend'";
    for (int wait = 0; wait < 200; ++wait) {
      if (m_db->QueryInt(others) == 0) return ::testing::AssertionSuccess();
      usleep(50000);
    }
    return ::testing::AssertionFailure() << "other sessions stay on the year";
  }

  std::string m_folder;
};

INSTANTIATE_TEST_SUITE_P(Server, LostCommitOfARestoreTest, testing::Values(2));

// The restore of the year whose commit meets the cut: restored, not restored, or not known yet,
// each in the restore's own words and one box; its log row says the same, or nothing when it
// cannot be told.
TEST_P(LostCommitOfARestoreTest, TheRestoreSaysWhatBecameOfTheYear) {
  const std::string notKnown =
      "与数据库服务器的连接在数据恢复的最后一步断开，现在无法确定当前年度的数据是否已经恢复！\n"
      "连接恢复后，请退出重新注册，查看操作日志：本次工作有“成功地进行了数据恢复”一行，数据就已"
      "恢复；没有，当前数据文件没有改动。";
  for (const LostCommit& c : kLostCommits) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(2,'after')"));
    ASSERT_TRUE(Alone());
    CSmBackupDlg dlg(m_app, CSmBackupDlg::kRestore);
    dlg.show();
    dlg.BrowseTo(m_folder);
    ASSERT_EQ(dlg.findChild<QComboBox*>(QString::number(CSmBackupDlg::kBackupList))->count(), 1);
    SmResetMessages();
    ASSERT_TRUE(m_relay.Arm(c.cut));
    if (!c.comesBack) {
      ASSERT_TRUE(m_relay.RefuseFromTheCut());
    }
    dlg.OnConfirm();
    EXPECT_TRUE(m_relay.HasCut());
    const std::string told = !c.comesBack ? notKnown
                             : c.saved    ? "数据恢复成功！\n  请退出重新注册。"
                                       : "数据恢复失败！\n  当前数据文件没有改动。";
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{told});
    EXPECT_EQ(dlg.GetState(),
              c.saved && c.comesBack ? CSmBackupDlg::kRestored : CSmBackupDlg::kBeforeRestore);
    EXPECT_EQ(Held("Select rtrim(T) From Ticket Order By N"), c.saved ? "甘蔗" : "甘蔗|after");
    EXPECT_EQ(Held("Select rtrim(sNote) From SmLog Where nTaskID=23"),
              c.saved ? "成功地进行了数据恢复" : "数据恢复失败。");
    if (!c.comesBack) ComeBack();
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Ticket Where N=2"));
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From SmLog Where nTaskID=23"));
    NextCommand();
  }
}

}  // namespace
