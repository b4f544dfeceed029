// The log-in: first start with a new year file, passwords, program stamps, switching year
// files, the operator dialogs and a data file named on the command line. The dialogs are
// driven as a user would, through their controls, while they run modally.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/SmApp.h"
#include "app/SmOpenDataDlg.h"
#include "app/SmOperatorDlg.h"
#include "app/SmServerYearFile.h"
#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "core/SmRegKey.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/app/test_login_fixture.h"
#include "tests/common/SmBusyNoteWatch.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmTestDataFile.h"
#include "tests/common/SmTestMain.h"
#include "tests/core/test_server_fixture.h"

namespace {

class LoginTest : public testing::Test {
 protected:
  void SetUp() override { SmResetMessages(); }

  void OnModal(int id, std::function<void(QWidget*)> action) {
    OnModalOf(&m_timers, id, std::move(action));
  }

  // A fresh folder of account sets under the test home.
  static std::string Root(const std::string& name) {
    const std::string root = SmTestHome() + "/" + name;
    QDir(QString::fromStdString(root)).removeRecursively();
    return root;
  }

  static long Count(const std::string& file, const std::string& sql) {
    CSmDatabase db(0);
    if (!db.Open(file, CSmConnInfo(0))) return -1;
    return db.QueryInt(sql);
  }

  static void SetAdminPassword(const std::string& file, const std::string& password) {
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(file, CSmConnInfo(0)));
    CSmOperator op("101", "管理员", password);
    ASSERT_TRUE(op.SetPassword(&db));
  }

  // Logs in to a file through the dialog with the operator and password.
  static void LogInTo(QWidget* dlg, const std::string& file, const QString& opno,
                      const QString& password) {
    ASSERT_TRUE(static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(file));
    ChooseOperator(dlg, opno);
    Find<QLineEdit>(dlg, CSmOpenDataFileDlg::kPasswordEdit)->setText(password);
    Click(dlg, SM_ID_OK);
  }

  QObject m_timers;
};

TEST_F(LoginTest, RefusedFilesStartNoSession) {
  const std::string root = Root("refused");
  const std::string locked = SmCreateTestDataFile(2025, root + "/001");
  const std::string newer = SmCreateTestDataFile(2026, root + "/001");
  SetAdminPassword(locked, "secret");
  {
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(newer, CSmConnInfo(0)));
    ASSERT_TRUE(db.ExecuteSQL("Update SysCsTab Set CsVal='99  1' Where Cs=9133 And CsN=1"));
  }
  LoginApp app("LoginRefused");
  app.m_env.SetRootDir(root);
  OnModal(815, [&](QWidget* dlg) {
    LogInTo(dlg, locked, "101", "wrong");
    EXPECT_TRUE(Shown("操作员口令不正确！"));
    LogInTo(dlg, newer, "101", "");
    const std::string& last = CSmMessageService::Instance().LastText();
    EXPECT_EQ(last.rfind("这是高版本软件", 0), 0u) << last;
    EXPECT_TRUE(dlg->isVisible());
    Click(dlg, SM_ID_CANCEL);
  });
  EXPECT_FALSE(app.LogIn(""));
  EXPECT_EQ(app.GetDatabase(), nullptr);
  EXPECT_EQ(Count(locked, "Select Count(*) From SmTask"), 0);
  EXPECT_EQ(Count(newer, "Select Count(*) From SmTask"), 0);
}

TEST_F(LoginTest, SwitchingEndsTheOldSessionInTheOldFile) {
  const std::string root = Root("switch");
  const std::string first = SmCreateTestDataFile(2025, root + "/001");
  const std::string second = SmCreateTestDataFile(2026, root + "/001");
  LoginApp app("LoginSwitch");
  app.m_env.SetRootDir(root);
  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, first, "101", ""); });
  ASSERT_TRUE(app.LogIn(""));
  const int oldTask = app.m_opLog.nTask;

  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, second, "101", ""); });
  ASSERT_TRUE(app.LogIn(""));
  EXPECT_EQ(app.m_env.GetDataFileName(), second);
  EXPECT_EQ(Count(first, "Select Count(*) From SmLog Where nTask=" + std::to_string(oldTask) +
                             " And sNote Like '*结束工作'"),
            1);
  EXPECT_EQ(Count(second, "Select Count(*) From SmLog Where sNote Like '*开始工作'"), 1);

  // Cancelling a switch goes on in the same file with a new session.
  OnModal(815, [](QWidget* dlg) { Click(dlg, SM_ID_CANCEL); });
  ASSERT_TRUE(app.LogIn(""));
  EXPECT_EQ(app.m_env.GetDataFileName(), second);
  EXPECT_EQ(Count(second, "Select Count(*) From SmLog Where sNote Like '*开始工作'"), 2);
  EXPECT_EQ(app.exitedWith, -1);
  app.ExitInstance();
}

// The year a log-in opens, at the start and by 操作环境注册, is held by its session on the
// connection the dialog checked it on: another station (or a tool) cannot remove it while the
// session lasts; the year left is let go.
TEST_F(LoginTest, AYearLoggedIntoCannotBeRemovedUnderItsSession) {
  const std::string root = Root("held");
  const std::string first = SmCreateTestDataFile(2025, root + "/001");
  const std::string second = SmCreateTestDataFile(2026, root + "/001");
  LoginApp app("LoginHeld");
  app.m_env.SetRootDir(root);
  const auto removed = [](const std::string& file) {
    CSmDatabase other(0);
    return other.DropDatabase(CSmConnInfo(0), file) ||
           !QFileInfo::exists(QString::fromStdString(file));
  };
  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, first, "101", ""); });
  ASSERT_TRUE(app.LogIn(""));
  EXPECT_FALSE(removed(first)) << "the year of the session begun at the start was removed";
  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, second, "101", ""); });
  ASSERT_TRUE(app.LogIn(""));
  ASSERT_EQ(app.m_env.GetDataFileName(), second);
  EXPECT_FALSE(removed(second)) << "the year of the session begun by 操作环境注册 was removed";
  EXPECT_TRUE(removed(first)) << "the year left is still held";
  app.ExitInstance();
}

// A server year chosen while a data file is open, whose connection the server drops once the
// dialog has checked the year on it, the relay in front of the server refusing new connections: the
// session does not begin there, the clerk reads why in one box, in the connection's own words, and
// goes on in the year he had (in a new work session, the one he had having ended as he left it);
// the program does not end, nor say that a file was deleted or moved.
TEST_F(LoginTest, ASwitchToAYearLostOnTheWaySaysWhyAndGoesOnInItsYear) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
  const std::string root = Root("switchfails");
  const std::string first = SmCreateTestDataFile(2025, root + "/001");
  LoginApp app("LoginSwitchFails");
  app.m_env.SetRootDir(root);
  const CSmConnInfo login = relay.Login(1);
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  std::string server;
  ASSERT_TRUE(SmCreateServerYearFile(app, 1, login, "0951", 2016, &server));
  CSmServerTestDatabases::Names().push_back(server);
  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, first, "101", ""); });
  ASSERT_TRUE(app.LogIn(""));
  const int task = app.m_opLog.nTask;
  SmResetMessages();
  OnModal(815, [&](QWidget* dlg) {
    Find<QComboBox>(dlg, CSmOpenDataFileDlg::kKindCombo)->setCurrentIndex(1);
    ASSERT_TRUE(static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(server));
    ChooseOperator(dlg, "101");
    Click(dlg, SM_ID_OK);
    EXPECT_FALSE(dlg->isVisible()) << CSmMessageService::Instance().LastText();
    SmResetMessages();  // what the dialog asked as it took the year
    ASSERT_TRUE(relay.Refuse());
    CSmDatabase direct(2);
    ASSERT_TRUE(direct.Open("master", SmPgLogin(2))) << direct.LastError();
    std::vector<std::string> sessions;
    direct.QueryStrings("Select pid From pg_stat_activity Where datname='" + server + "'",
                        &sessions, 1);
    ASSERT_EQ(sessions.size(), 1u) << "the dialog's connection to the year";
    EXPECT_EQ(direct.QueryInt("Select Count(*) From pg_terminate_backend(" + sessions[0] +
                              ") Where pg_terminate_backend"),
              1);
  });
  EXPECT_TRUE(app.LogIn(""));
  EXPECT_EQ(app.exitedWith, -1);
  const std::vector<std::string> shown = SmShownTexts();
  ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
  EXPECT_EQ(shown[0].rfind("打开数据库失败！\n", 0), 0u) << shown[0];
  EXPECT_EQ(shown[0].find("程序将结束"), std::string::npos) << shown[0];
  // The same year goes on.
  EXPECT_EQ(app.m_env.GetDataFileName(), first);
  EXPECT_EQ(app.m_env.GetDatabaseKind(), 0);
  ASSERT_NE(app.GetDatabase(), nullptr);
  EXPECT_EQ(app.GetDatabase()->QueryInt("Select PY From SYSTAB"), 2025);
  EXPECT_EQ(Count(first, "Select Count(*) From SmLog Where nTask=" + std::to_string(task) +
                             " And sNote Like '*结束工作'"),
            1);
  EXPECT_EQ(Count(first, "Select Count(*) From SmLog Where sNote Like '*开始工作'"), 2);
  ASSERT_TRUE(relay.Accept());
  app.ExitInstance();
}

// 操作环境注册 from a data file to a year on the server, and the start on that year, reached
// through a relay that counts the connections made through it: from 确定 on, the year is connected
// to once (the dialog checks it on the connection the session then goes on), and the log-in takes a
// few dozen round trips to the server.
TEST_F(LoginTest, AServerYearIsConnectedToOnceALogIn) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
  const std::string root = Root("switchonce");
  const std::string first = SmCreateTestDataFile(2025, root + "/001");
  LoginApp app("LoginSwitchOnce");
  app.m_env.SetRootDir(root);
  const CSmConnInfo login = relay.Login(1);
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  std::string server;
  ASSERT_TRUE(SmCreateServerYearFile(app, 1, login, "0953", 2016, &server));
  CSmServerTestDatabases::Names().push_back(server);
  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, first, "101", ""); });
  ASSERT_TRUE(app.LogIn(""));
  for (const bool switching : {true, false}) {
    SCOPED_TRACE(switching ? "操作环境注册" : "the start");
    if (!switching) {
      app.m_opLog.EndWork();
      app.m_env.Close();
    }
    int connections = -1;
    CSmPgRelay::Traffic before;
    OnModal(815, [&](QWidget* dlg) {
      Find<QComboBox>(dlg, CSmOpenDataFileDlg::kKindCombo)->setCurrentIndex(1);
      ASSERT_TRUE(static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(server));
      ChooseOperator(dlg, "101");
      connections = relay.Connections();
      before = relay.CountTraffic();
      Click(dlg, SM_ID_OK);
      EXPECT_FALSE(dlg->isVisible()) << CSmMessageService::Instance().LastText();
    });
    ASSERT_TRUE(app.LogIn(""));
    const CSmPgRelay::Traffic after = relay.CountTraffic();
    ASSERT_GE(connections, 0) << "the relay does not count its connections";
    ASSERT_GE(before.turns, 0) << "the relay does not count its traffic";
    EXPECT_EQ(app.m_env.GetDataFileName(), server);
    ASSERT_NE(app.GetDatabase(), nullptr);
    EXPECT_EQ(app.GetDatabase()->QueryInt("Select PY From SYSTAB"), 2016);
    EXPECT_EQ(relay.Connections() - connections, 1) << "connections made from 确定 on";
    // 40 and 31 here, the connection's own among them (the first log-in brings the year up to
    // date): a catalogue read for each table looked for makes 69 and 60, a cursor closed in a
    // message of its own 53 and 44.
    EXPECT_LE(after.turns - before.turns, switching ? 45 : 36)
        << "round trips to the server from 确定 on";
  }
  app.ExitInstance();
}

// The log-in to a server year as the dialog checks it (CSmEnvironment::OpenFile) whose session the
// server ends as it waits for the log-in's next message, the relay having held its connection once
// its K-th message passed, for each K: the year is not said open on a connection that is gone, and
// the log-in never connects again to go on, whichever of its steps meets the loss.
TEST_F(LoginTest, AYearWhoseSessionEndsInItsLogInIsNeitherSaidOpenNorConnectedAgain) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
  LoginApp app("LoginSessionEnds");
  const CSmConnInfo login = relay.Login(1);
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  std::string year;
  ASSERT_TRUE(SmCreateServerYearFile(app, 1, login, "0954", 2016, &year));
  CSmServerTestDatabases::Names().push_back(year);
  CSmOdbcBackend observer(2);
  observer.SetConnInfo(SmPgLogin(2));
  ASSERT_TRUE(observer.Open("master")) << observer.ConnectError();
  // The session of the log-in, waiting for its next message for a while.
  const std::string waiting =
      "Select Coalesce(Max(pid),0) From pg_stat_activity Where datname='" + year +
      "' And backend_type='client backend' And wait_event='ClientRead' And state_change < "
      "clock_timestamp() - interval '300 milliseconds'";
  for (int k = 1;; ++k) {
    SCOPED_TRACE("ended after the client's message " + std::to_string(k));
    ASSERT_LE(k, 60) << "the log-in never got through";
    ASSERT_TRUE(relay.HoldAfter(k));
    const int connections = relay.Connections();
    std::atomic<bool> over = false;
    std::atomic<bool> ended = false;
    std::thread server([&] {
      while (!over) {
        std::string error;
        const std::unique_ptr<CSmDbCursor> row = observer.Query(waiting, &error, SmFetch::Whole);
        const long long pid = row && row->Next() ? row->GetInt(0) : 0;
        if (pid > 0 && !over) {
          ended =
              observer.Execute("Select pg_terminate_backend(" + std::to_string(pid) + ")", &error);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      relay.Release();
    });
    CSmEnvironment env(1);
    const bool opened = env.OpenFile(kSmTestDsn, year, "101", false);
    const bool gone = opened && env.Connection()->ConnectionGone();
    over = true;
    server.join();
    ASSERT_TRUE(relay.HoldAfter(0));
    ASSERT_TRUE(relay.Release());
    EXPECT_EQ(relay.Connections() - connections, 1) << "the log-in connected again to go on";
    if (opened) {
      EXPECT_FALSE(gone) << "the year was said open on a connection that is gone";
      if (!ended) break;
      continue;
    }
    EXPECT_EQ(env.GetDatabase(), nullptr) << "a year was left open";
  }
}

// A log-in to a server year through a relay that closes its connections at one step of it: at
// the station's 4th, 5th or 6th message (the driver's own questions, the session's settings) or
// at the server's 35th. One box says that the year did not open, in the clerk's words only: no
// line of the driver's.
TEST_F(LoginTest, ALogInWhoseConnectionDropsIsSaidInTheClerksWordsOnly) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
  LoginApp app("LoginCut");
  const CSmConnInfo login = relay.Login(1);
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  std::string server;
  ASSERT_TRUE(SmCreateServerYearFile(app, 1, login, "0955", 2016, &server));
  CSmServerTestDatabases::Names().push_back(server);
  app.m_env.SetDatabaseKind(1);
  const struct {
    const char* what;
    int station;  // the station's message the connection is cut after
    int server;   // or the server's
  } cases[] = {
      {"the station's 4th message", 4, 0},
      {"the station's 5th message", 5, 0},
      {"the station's 6th message", 6, 0},
      {"the server's 35th message", 0, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(relay.CutAfter(c.station));
    ASSERT_TRUE(relay.CutAfterTheServers(c.server));
    SmResetMessages();
    EXPECT_FALSE(app.m_env.OpenFile(kSmTestDsn, server, "101", true));
    const std::vector<std::string> shown = SmShownTexts();
    ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
    EXPECT_EQ(shown[0].rfind("打开数据库失败！\n", 0), 0u) << shown[0];
    EXPECT_FALSE(std::any_of(shown[0].begin(), shown[0].end(),
                             [](char k) { return std::isalpha(static_cast<unsigned char>(k)); }))
        << "words other than the clerk's: " << shown[0];
  }
  ASSERT_TRUE(relay.CutAfter(0));
  ASSERT_TRUE(relay.CutAfterTheServers(0));
  SmResetMessages();
  EXPECT_TRUE(app.m_env.OpenFile(kSmTestDsn, server, "101", true))
      << testing::PrintToString(SmShownTexts());
  app.m_env.Close();
}

// The program ends on a server year whose server has fallen silent (the relay holds everything),
// also after a read the server did not answer was given up: the end waits for the server a moment
// at most for the work session's end, and says nothing of what it could not write or read.
TEST_F(LoginTest, TheProgramsEndWaitsAMomentForASilentServerAndSaysNothing) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  CSmPgRelay relay;
  ASSERT_TRUE(relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
  const CSmConnInfo login = relay.Login(1);
  std::string server;
  {
    LoginApp maker("LoginEnd");
    ASSERT_TRUE(maker.m_env.WriteDbLogin(login));
    ASSERT_TRUE(SmCreateServerYearFile(maker, 1, login, "0956", 2016, &server));
    CSmServerTestDatabases::Names().push_back(server);
  }
  for (const bool readGivenUp : {false, true}) {
    SCOPED_TRACE(readGivenUp ? "after a read given up" : "the server silent");
    LoginApp app("LoginEnd");
    app.m_env.SetDatabaseKind(1);
    ASSERT_TRUE(app.m_env.OpenFile(kSmTestDsn, server, "101", true))
        << testing::PrintToString(SmShownTexts());
    app.m_env.SetLogOn(1);
    app.m_opLog.StartWork();
    ASSERT_FALSE(app.m_opLog.sT1.empty());
    ASSERT_TRUE(relay.Hold());
    if (readGivenUp) {
      SmSetServerAnswerBound(std::chrono::milliseconds(1000));
      EXPECT_EQ(app.GetDatabase()->QueryInt("Select 1"), 0);
      SmSetServerAnswerBound(kSmServerAnswerBound);
      SmEndCommand();
    }
    SmResetMessages();
    const auto began = std::chrono::steady_clock::now();
    app.ExitInstance();
    const auto took = std::chrono::steady_clock::now() - began;
    // The moment, and what a machine busy at several times its cores may add to it; the
    // server's answer is waited for 30 s, the connection made again within 15.
    EXPECT_LT(took, std::chrono::seconds(3 + 9))
        << "the end waited " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms";
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{}) << "the end said what it could not do";
    ASSERT_TRUE(relay.Release());
  }
}

TEST_F(LoginTest, OperatorDialogsRenameWithRightsAndRefuseLowNumbers) {
  const std::string root = Root("operators");
  const std::string file = SmCreateTestDataFile(2026, root + "/001");
  LoginApp app("LoginOperators");
  app.m_env.SetRootDir(root);
  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, file, "101", ""); });
  ASSERT_TRUE(app.LogIn(""));
  CSmDatabase* db = app.GetDatabase();
  ASSERT_TRUE(SetRight(true, "102", "0008", db));

  CSmOperator op;
  ASSERT_TRUE(op.LoadByCode("102", db));
  CSmOperatorEditDlg rename(&app, op, "102");
  Find<QLineEdit>(&rename, CSmOperatorEditDlg::kNumberEdit)->setText("105");
  Click(&rename, SM_ID_OK);
  EXPECT_EQ(rename.result(), QDialog::Accepted);
  EXPECT_TRUE(HasRight("105", "0008", db));
  EXPECT_FALSE(HasRight("102", "0008", db));

  struct Case {
    const char* number;
    const char* name;
    const char* message;
  };
  const Case cases[] = {{"099", "张三", "代码应不小于101，请重输！"},
                        {"100", "张三", "代码应不小于101，请重输！"},
                        {"106", "", "姓名不能为空，请重输！"}};
  for (const Case& c : cases) {
    SmResetMessages();
    CSmOperatorEditDlg add(&app, CSmOperator(), "");
    Find<QLineEdit>(&add, CSmOperatorEditDlg::kNumberEdit)->setText(c.number);
    Find<QLineEdit>(&add, CSmOperatorEditDlg::kNameEdit)->setText(QString::fromUtf8(c.name));
    Click(&add, SM_ID_OK);
    EXPECT_NE(add.result(), QDialog::Accepted) << c.number;
    EXPECT_EQ(CSmMessageService::Instance().LastText(), c.message) << c.number;
  }
  EXPECT_EQ(db->QueryInt("Select Count(*) From OPR Where Opno<'101'"), 0);
  EXPECT_EQ(Find<QLineEdit>(&rename, CSmOperatorEditDlg::kNumberEdit)->maxLength(), 3);

  // The administrator keeps his number; the list shows every operator.
  CSmOperator admin;
  ASSERT_TRUE(admin.LoadByCode("101", db));
  CSmOperatorEditDlg editAdmin(&app, admin, "101");
  EXPECT_TRUE(Find<QLineEdit>(&editAdmin, CSmOperatorEditDlg::kNumberEdit)->isReadOnly());
  CSmOperatorDlg list(&app);
  EXPECT_EQ(Find<QTreeWidget>(&list, CSmOperatorDlg::kOperatorList)->topLevelItemCount(), 2);
  app.ExitInstance();
}

TEST_F(LoginTest, PasswordDialogChecksTheOldOneAndCancelsAPassword) {
  const std::string root = Root("password");
  const std::string file = SmCreateTestDataFile(2026, root + "/001");
  SetAdminPassword(file, "old");
  LoginApp app("LoginPassword");
  app.m_env.SetRootDir(root);
  OnModal(815, [&](QWidget* dlg) { LogInTo(dlg, file, "101", "old"); });
  ASSERT_TRUE(app.LogIn(""));

  CSmPasswordDlg dlg(&app);
  Find<QLineEdit>(&dlg, CSmPasswordDlg::kFirstEdit)->setText("bad");
  Click(&dlg, SM_ID_OK);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "老口令校验不能通过！");
  EXPECT_EQ(dlg.Step(), 0);
  Find<QLineEdit>(&dlg, CSmPasswordDlg::kFirstEdit)->setText("OLD");
  Click(&dlg, SM_ID_OK);
  ASSERT_EQ(dlg.Step(), 1);
  Find<QLineEdit>(&dlg, CSmPasswordDlg::kFirstEdit)->setText("a");
  Find<QLineEdit>(&dlg, CSmPasswordDlg::kSecondEdit)->setText("b");
  Click(&dlg, SM_ID_OK);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "两次输入不一致！请重新确认。");
  Find<QLineEdit>(&dlg, CSmPasswordDlg::kFirstEdit)->clear();
  Find<QLineEdit>(&dlg, CSmPasswordDlg::kSecondEdit)->clear();
  Click(&dlg, SM_ID_OK);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "您的口令已被取消!");
  CSmOperator op;
  ASSERT_TRUE(op.LoadByCode("101", app.GetDatabase()));
  EXPECT_EQ(op.StoredPassword(), "\x07");
  app.ExitInstance();
}

TEST_F(LoginTest, NamedFileIsPreselectedAndABadOneEndsTheStartWithAFailure) {
  const std::string root = Root("named");
  const std::string file = SmCreateTestDataFile(2026, root + "/002");
  {
    LoginApp app("LoginNamed");
    OnModal(815, [&](QWidget* dlg) {
      EXPECT_EQ(SelectedFile(dlg), file);
      ChooseOperator(dlg, "101");
      Click(dlg, SM_ID_OK);
    });
    ASSERT_TRUE(app.LogIn(file));
    EXPECT_EQ(app.m_env.GetDataFileName(), file);
    app.ExitInstance();
  }
  SmResetMessages();
  LoginApp app("LoginNamed");
  EXPECT_FALSE(app.InitInstance({root + "/002/1999.tsd"}));
  EXPECT_FALSE(CSmMessageService::Instance().Shown().empty());
  EXPECT_NE(app.ExitInstance(), 0);
}

// A large data file opens under the busy note: while the dialog checks its pages as the clerk
// chooses it, and while the log-in reads, upgrades and repairs it after 确定. A small one opens
// without it.
TEST_F(LoginTest, ALargeDataFileOpensUnderTheBusyNote) {
  const struct {
    const char* name;  // of the account sets' folder and of the settings kept for the log-in
    long long filler;  // bytes added to a new year file
    int whileChosen;   // notes shown while the dialog looks at the chosen file
    int afterOk;       // and after 确定
  } cases[] = {{"Small", 0, 0, 0}, {"Large", kSmLongOpeningBytes, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = Root(std::string("busy") + c.name);
    const std::string file = SmCreateTestDataFile(2026, root + "/001");
    {
      CSmDatabase db(0);
      ASSERT_TRUE(db.Open(file, CSmConnInfo(0)));
      ASSERT_TRUE(db.ExecuteSQL("Create Table Filler(b LongBinary)"));
      ASSERT_TRUE(db.ExecuteSQL("Insert Into Filler(b) Values(zeroblob(" +
                                std::to_string(c.filler) + "))"));
    }
    LoginApp app(std::string("LoginBusy") + c.name);
    app.m_env.SetRootDir(root);
    CSmBusyNoteWatch notes;
    int chosen = -1;
    int confirmed = -1;
    OnModal(815, [&](QWidget* dlg) {
      // The dialog may have chosen the file already as it opened: the last one logged in to.
      ASSERT_TRUE(static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(file));
      // The choice is over before the clerk presses 确定.
      SmEndCommand();
      chosen = notes.Shown();
      ChooseOperator(dlg, "101");
      Click(dlg, SM_ID_OK);
      confirmed = notes.Shown();
    });
    ASSERT_TRUE(app.LogIn(""));
    EXPECT_EQ(chosen, c.whileChosen);
    EXPECT_EQ(notes.Shown() - confirmed, c.afterOk);
    SmEndCommand();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is taken back";
    app.ExitInstance();
  }
}

TEST_F(LoginTest, ServerYearFilesAreChosenFromTheirDataSource) {
  ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
  ASSERT_TRUE(SmPgWriteTestDsn());
  const CSmConnInfo login = SmPgLogin(1);
  LoginApp app("LoginServer", "tsn");  // this test's own databases on the shared server
  {
    CSmDatabase master(1);
    ASSERT_TRUE(master.Open("master", login));
    master.ExecuteSQL("Drop Database If Exists tsn00092016 With (FORCE)", {}, 128, false);
  }
  ASSERT_TRUE(app.m_env.WriteDbLogin(login));
  std::string name;
  ASSERT_TRUE(SmCreateServerYearFile(app, 1, login, "0009", 2016, &name));
  app.m_env.SetDatabaseKind(1);
  CSmBusyNoteWatch notes;
  int confirmed = -1;
  OnModal(815, [&](QWidget* dlg) {
    auto* tree = static_cast<CSmOpenDataFileDlg*>(dlg)->Tree();
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "数据源");
    if (!tree->SelectFile(name)) {
      ADD_FAILURE() << name << " is not listed";
      Click(dlg, SM_ID_CANCEL);
      return;
    }
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "2016 年");
    EXPECT_EQ(tree->currentItem()->parent()->text(0).toStdString().rfind("0009 ", 0), 0u);
    ChooseOperator(dlg, "101");
    // What the clerk did before 确定 is over.
    SmEndCommand();
    confirmed = notes.Shown();
    Click(dlg, SM_ID_OK);
    if (dlg->isVisible()) Click(dlg, SM_ID_CANCEL);
  });
  ASSERT_TRUE(app.LogIn(""));
  EXPECT_EQ(app.m_env.GetDatabaseKind(), 1);
  EXPECT_EQ(app.m_env.GetDataFileName(), name);
  // The check of the year in the dialog and the log-in after it are one action of the clerk's,
  // however its waits fall: one note, up until it ends.
  EXPECT_EQ(notes.Shown() - confirmed, 1) << "a server database opens under one busy note";
  app.ExitInstance();
  CSmDatabase master(1);
  ASSERT_TRUE(master.Open("master", login));
  master.ExecuteSQL("Drop Database " + name + " With (FORCE)", {}, 128, false);
}

}  // namespace
