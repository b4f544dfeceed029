// The product as an unlucky site runs it, each workstation a process of its own: killed at many
// points while it makes a new year's data file or restores a backup on the server, and given a
// full disk or a read-only folder while it backs up, restores, makes a year file or logs in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "admin/SmBackupDlg.h"
#include "admin/SmMDBBak.h"
#include "app/SmServerYearFile.h"
#include "app/SmSystemTables.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmStoppedServerProcess.h"
#include "tests/common/SmTestMain.h"
#include "tests/core/test_server_fixture.h"
#include "tests/product/TsStationApp.h"
#include "tests/reports/TsReportDirs.h"
#include "tests/reports/TsSettlementFixture.h"

namespace {

struct StationRun {
  bool killed = false;
  int exitCode = -1;
  qint64 workedMs = 0;             // from the mark waited for to the end
  std::vector<std::string> boxes;  // the boxes that told something
  std::vector<std::string> asked;  // the questions
  std::vector<std::string> steps;  // the other lines it said ("begin", the steps of its task)
};

// A station of the product at work on a task, in a process of its own, beside the test.
class StationProcess {
 public:
  explicit StationProcess(const QStringList& task, const std::map<QString, QString>& env = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env) environment.insert(name, value);
    m_station.setProcessEnvironment(environment);
    m_station.start(SM_PRODUCT_STATION, task);
    m_started = m_station.waitForStarted(10000);
  }
  ~StationProcess() {
    if (m_station.state() == QProcess::NotRunning) return;
    m_station.kill();
    m_station.waitForFinished(10000);
  }
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  // Waits until the station has said the line `mark`: false when it ended without saying it.
  bool WaitFor(const QByteArray& mark) {
    while (m_started && !m_out.contains("\n" + mark + "\n")) {
      if (m_station.state() != QProcess::Running) return false;
      m_station.waitForReadyRead(100);
      m_out += m_station.readAllStandardOutput();
    }
    return m_started;
  }
  // Whether it has said `mark` by now.
  bool Said(const QByteArray& mark) {
    m_out += m_station.readAllStandardOutput();
    return m_out.contains("\n" + mark + "\n");
  }
  // Whether its process has ended.
  bool Ended() {
    m_station.waitForFinished(0);
    return m_station.state() == QProcess::NotRunning;
  }
  // Ends the station's input: a station that stays on its file until then goes.
  void LetGo() { m_station.closeWriteChannel(); }
  // Waits for its end; with `killAfterMs` it is killed when it has not ended by then, `beforeKill`
  // run just before. What it said since it started.
  StationRun Finish(int killAfterMs = -1, const std::function<void()>& beforeKill = {}) {
    StationRun run;
    if (!m_started) return run;
    QElapsedTimer clock;
    clock.start();
    if (killAfterMs >= 0 && !m_station.waitForFinished(killAfterMs)) {
      if (beforeKill) beforeKill();
      m_station.kill();
      run.killed = true;
    }
    m_station.waitForFinished(120000);
    run.workedMs = clock.elapsed();
    m_out += m_station.readAllStandardOutput();
    if (!run.killed && m_station.exitStatus() == QProcess::NormalExit)
      run.exitCode = m_station.exitCode();
    for (const QByteArray& line : m_out.split('\n')) {
      const std::string text = ReplaceAll(line.mid(5).toStdString(), "\\n", "\n");
      if (line.startsWith("box: ")) {
        run.boxes.push_back(text);
      } else if (line.startsWith("ask: ")) {
        run.asked.push_back(text);
      } else if (!line.isEmpty()) {
        run.steps.push_back(line.toStdString());
      }
    }
    return run;
  }

 private:
  QProcess m_station;
  bool m_started = false;
  QByteArray m_out = "\n";  // every line it said begins after a line break
};

// Runs the product's station on a task; with `killAfterMs` it is killed that long after it
// said `mark` ("begin", or a mark of the task's own; unless it has ended by then), `beforeKill`
// run just before.
StationRun RunStation(const QStringList& task, const std::map<QString, QString>& env = {},
                      int killAfterMs = -1, const QByteArray& mark = "begin",
                      const std::function<void()>& beforeKill = {}) {
  StationProcess station(task, env);
  station.WaitFor(mark);
  return station.Finish(killAfterMs, beforeKill);
}

// Every table of a data file with its row count: what a whole new year's file holds.
std::map<std::string, long> Contents(CSmDatabase& db) {
  std::map<std::string, long> rows;
  std::vector<std::string> tables;
  db.GetUserTables(&tables);
  for (const std::string& table : tables)
    rows[MakeUpperCopy(table)] = db.QueryInt("Select Count(*) From " + table);
  return rows;
}

std::string Bytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files))
    names.push_back(name.toStdString());
  return names;
}

// The year 2017 of an account set whose 2016 file exists, as a data file in a folder or as a
// server database.
class YearFileKillTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    SmResetMessages();
    if (Server()) {
      ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
      m_login = SmPgLogin(2);
      m_app.m_env.SetKind(2);
      ASSERT_TRUE(m_app.m_env.WriteDbLogin(m_login));
      DropServer(SmServerDatabaseName("tsd", m_code, 2016));
      DropServer(Made());
      DropServer(Work());
      ASSERT_TRUE(SmCreateServerYearFile(m_app, 2, m_login, m_code, 2016));
      return;
    }
    m_folder = SmTestHome() + "/kill";
    QDir(QString::fromStdString(m_folder)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder)));
    ASSERT_TRUE(SmCreateYearFile(m_app, m_folder, 2016, nullptr));
  }
  void TearDown() override {
    if (!Server()) return;
    DropServer(SmServerDatabaseName("tsd", m_code, 2016));
    DropServer(Made());
    DropServer(Work());
  }

  bool Server() const { return GetParam() != 0; }
  std::string Made() const {
    return Server() ? SmServerDatabaseName("tsd", m_code, 2017) : m_folder + "/2017.tsd";
  }
  std::string Work() const { return Made() + (Server() ? "_new" : ".new"); }
  QStringList Task() const {
    return Server() ? QStringList{"yearfile-server", m_code, "2017"}
                    : QStringList{"yearfile", QString::fromStdString(m_folder), "2017"};
  }
  bool Exists(const std::string& name) const {
    if (!Server()) return QFile::exists(QString::fromStdString(name));
    CSmDatabase master(2);
    return master.Open("master", m_login) && master.DatabaseExists(name);
  }
  std::map<std::string, long> ContentsOf(const std::string& name) const {
    CSmDatabase db(GetParam());
    if (!db.Open(name, Server() ? m_login : CSmConnInfo(0))) return {};
    return Contents(db);
  }
  void DropServer(const std::string& name) const {
    CSmDatabase master(2);
    if (master.Open("master", m_login))
      master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  }
  void Remove(const std::string& name) const {
    if (Server()) {
      DropServer(name);
    } else {
      CSmDatabase(0).DropDatabase(CSmConnInfo(0), name);
    }
  }

  // The server finishes what a killed station had sent it (making or renaming the database)
  // before it ends the station's sessions: the clerk's next try comes after that.
  void WaitForTheKilledStationsSessions() const {
    if (!Server()) return;
    CSmDatabase master(2);
    ASSERT_TRUE(master.Open("master", m_login));
    const std::string sql = FormatStr(
        "Select Count(*) From pg_stat_activity Where pid<>pg_backend_pid() And "
        "backend_type='client backend' And (datname In ('%s','%s') Or query ILike '%%%s%%')",
        Made().c_str(), Work().c_str(), Made().c_str());
    QElapsedTimer waited;
    waited.start();
    while (master.QueryInt(sql) != 0) {
      ASSERT_LT(waited.elapsed(), 20000) << "the killed station's sessions stay on the server";
      usleep(50000);
    }
  }

  // Each test of its own account set on the server, so that tests running side by side do not
  // drop each other's databases.
  const char* m_code = "0979";
  TsStationApp m_app;
  std::string m_folder;
  CSmConnInfo m_login;
};

INSTANTIATE_TEST_SUITE_P(Kinds, YearFileKillTest, testing::Values(0, 2));

// Killed at delays that step through the whole making, the station leaves no file of the year
// or a whole one, and the year is made again after each kill.
TEST_P(YearFileKillTest, AKillLeavesNoFileOrAWholeOneAndTheYearIsMadeAgain) {
  const std::string asked = "年度文件“" + Made() + "” 创建成功！\n\n要执行2016─→2017年数据结转吗？";
  const std::vector<std::string> questions = {"真的要创建吗？", asked};
  const StationRun first = RunStation(Task());
  ASSERT_EQ(first.exitCode, 0);
  ASSERT_EQ(first.asked, questions);
  ASSERT_TRUE(first.boxes.empty());
  const std::map<std::string, long> whole = ContentsOf(Made());
  ASSERT_GT(whole.size(), 20u);
  ASSERT_EQ(whole.at("SYSTAB"), 1);
  Remove(Made());

  const int kKills = Server() ? 8 : 12;
  int midway = 0;
  for (int k = 0; k < kKills; ++k) {
    const int delay = static_cast<int>(first.workedMs * k / kKills);
    SCOPED_TRACE(delay);
    const StationRun killed = RunStation(Task(), {}, delay);
    ASSERT_NO_FATAL_FAILURE(WaitForTheKilledStationsSessions());
    if (Exists(Made())) {
      EXPECT_EQ(ContentsOf(Made()), whole);
      Remove(Made());
    } else if (killed.killed && Exists(Work())) {
      ++midway;
    }
    const StationRun again = RunStation(Task());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.asked, questions);
    EXPECT_TRUE(again.boxes.empty());
    EXPECT_EQ(ContentsOf(Made()), whole);
    EXPECT_FALSE(Exists(Work()));
    Remove(Made());
  }
  EXPECT_GT(midway, 0) << "no kill landed while the file was being made";
}

// The same year made by the administrator logged in to the year before, who carries the year
// over from a directory of some thousands of farmers.
class YearFileCarryKillTest : public YearFileKillTest {
 protected:
  YearFileCarryKillTest() { m_code = "0978"; }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(YearFileKillTest::SetUp());
    CSmDatabase db(GetParam());
    ASSERT_TRUE(db.Open(Previous(), Login()));
    ASSERT_TRUE(db.BeginTrans());
    for (const char* parent : {"1", "101"})
      ASSERT_TRUE(
          db.ExecuteSQL(FormatStr("Insert Into NHDir(KNO,NA) Values('%s','上级')", parent)));
    for (int group = 1; group <= kGroups; ++group) {
      ASSERT_TRUE(
          db.ExecuteSQL(FormatStr("Insert Into NHDir(KNO,NA) Values('101%02d','组')", group)));
      for (int farmer = 1; farmer <= 999; ++farmer) {
        const std::vector<SmDbValue> row = {
            SmDbValue::OfText(FormatStr("101%02d%03d", group, farmer)),
            SmDbValue::OfText(FormatStr("农户%d", farmer))};
        ASSERT_TRUE(db.ExecuteBound("Insert Into NHDir(KNO,NA) Values(?,?)", {}, row));
      }
    }
    ASSERT_TRUE(db.CommitTrans());
  }

  CSmConnInfo Login() const { return Server() ? m_login : CSmConnInfo(0); }
  std::string Previous() const {
    return Server() ? SmServerDatabaseName("tsd", m_code, 2016) : m_folder + "/2016.tsd";
  }
  QStringList CarryTask() const {
    QStringList task = Task();
    task[0] = Server() ? "carry-server" : "carry";
    return task;
  }
  // What the log of the year before says was made.
  std::vector<std::string> MadeRows() const {
    CSmDatabase db(GetParam());
    std::vector<std::string> notes;
    if (db.Open(Previous(), Login()))
      db.QueryStrings("Select RTrim(sNote) From SmLog Where nTaskID=5", &notes, 1);
    return notes;
  }
  void ForgetMadeRows() const {
    CSmDatabase db(GetParam());
    ASSERT_TRUE(db.Open(Previous(), Login()));
    ASSERT_TRUE(db.ExecuteSQL("Delete From SmLog Where nTaskID=5"));
  }

  static constexpr int kGroups = 3;
};

INSTANTIATE_TEST_SUITE_P(Kinds, YearFileCarryKillTest, testing::Values(0, 2));

// Killed at delays that step through the carry-over, the station leaves the new year's file, and
// the log of the year before holds its one row.
TEST_P(YearFileCarryKillTest, AKillWhileCarryingOverLeavesTheFileWithItsLogRow) {
  const std::vector<std::string> row = {"建立数据文件：" + Made()};
  const StationRun first = RunStation(CarryTask(), {}, -1, "carry");
  ASSERT_EQ(first.exitCode, 0);
  ASSERT_EQ(first.boxes, std::vector<std::string>{"结转完毕！"});
  ASSERT_EQ(MadeRows(), row);
  const std::map<std::string, long> carried = ContentsOf(Made());
  ASSERT_EQ(carried.at("NHDIR"), 2 + kGroups * 1000);
  Remove(Made());
  ASSERT_NO_FATAL_FAILURE(ForgetMadeRows());

  constexpr int kKills = 6;
  int midway = 0;
  for (int k = 0; k < kKills; ++k) {
    const int delay = static_cast<int>(first.workedMs * k / kKills);
    SCOPED_TRACE(delay);
    const StationRun killed = RunStation(CarryTask(), {}, delay, "carry");
    ASSERT_NO_FATAL_FAILURE(WaitForTheKilledStationsSessions());
    ASSERT_TRUE(Exists(Made()));
    EXPECT_EQ(MadeRows(), row);
    if (killed.killed && ContentsOf(Made()) != carried) ++midway;
    Remove(Made());
    ASSERT_NO_FATAL_FAILURE(ForgetMadeRows());
  }
  EXPECT_GT(midway, 0) << "no kill landed while the year was carried over";
}

// The year's database on the server restored by the administrator's station from a backup of
// some thousands of farmers, over content changed since; the station killed at delays that step
// through the restore and at random ones.
class RestoreKillTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty()) << "run the tests through make test";
    // A server of its own: a workstation of another test that lists the account sets of the
    // server opens the year's database, and keeps it from a restore as a clerk would.
    ASSERT_TRUE(m_cluster.Start());
    m_login = m_cluster.Login();
    m_app.m_env.SetKind(2);
    ASSERT_TRUE(m_app.m_env.WriteDbLogin(m_login));
    DropYearsDatabases();
    ASSERT_TRUE(SmCreateServerYearFile(m_app, 2, m_login, m_code, 2016));
    m_folder = SmTestHome() + "/restore-kill";
    QDir(QString::fromStdString(m_folder)).removeRecursively();
    for (const char* sub : {"/backup", "/before"})
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder + sub)));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    CSmDatabase& db = *m_app.m_env.GetDatabase();
    ASSERT_NO_FATAL_FAILURE(AddFarmers(db, 1, 3000));
    ASSERT_TRUE(CSmMDBBak(db).SaveBackup(m_folder + "/backup/2016_tsd.bak"));
    m_restored = Business(db);
    ASSERT_NO_FATAL_FAILURE(AddFarmers(db, 3001, 3500));
    ASSERT_TRUE(db.ExecuteSQL("Update NHDir Set NA='改过' Where KNO='10001'"));
    ASSERT_TRUE(CSmMDBBak(db).SaveBackup(m_folder + "/before/2016_tsd.bak"));
    m_before = Business(db);
    m_app.m_env.Close();
  }
  void TearDown() override { DropYearsDatabases(); }

  std::string Year() const { return SmServerDatabaseName("tsd", m_code, 2016); }
  void LogIn() {
    ASSERT_TRUE(m_app.m_env.OpenFile(m_login.server, Year(), "101", true))
        << CSmMessageService::Instance().LastText();
  }
  static void AddFarmers(CSmDatabase& db, int from, int to) {
    ASSERT_TRUE(db.BeginTrans());
    for (int n = from; n <= to; ++n) {
      const std::vector<SmDbValue> row = {SmDbValue::OfText(FormatStr("%d", 10000 + n)),
                                          SmDbValue::OfText(FormatStr("农户%d", n))};
      ASSERT_TRUE(db.ExecuteBound("Insert Into NHDir(KNO,NA) Values(?,?)", {}, row));
    }
    ASSERT_TRUE(db.CommitTrans());
  }
  // Every table but the log's, with its rows, and the name the change gave farmer 10001.
  static std::map<std::string, long> Business(CSmDatabase& db) {
    std::map<std::string, long> rows = Contents(db);
    for (const char* log : {"SMTASK", "SMLOG", "SMLOGOP"}) rows.erase(log);
    rows["NA OF 10001 IS 改过"] = db.QueryInt("Select Count(*) From NHDir Where NA='改过'");
    return rows;
  }
  // What the year's name opens: "restored" (the backup's content with the one log row of its
  // restore), "as before" (the content changed since, with no such row), or what is wrong.
  std::string State() const {
    CSmDatabase db(2);
    if (!db.Open(Year(), m_login)) return "no database of the year";
    const long logged =
        db.QueryInt("Select Count(*) From SmLog Where nTaskID=23 And sNote='成功地进行了数据恢复'");
    const std::map<std::string, long> business = Business(db);
    if (business == m_restored && logged == 1) return "restored";
    if (business == m_before && logged == 0) return "as before";
    return FormatStr("%zu tables, %ld rows of NHDir, %ld restore rows", business.size(),
                     business.count("NHDIR") ? business.at("NHDIR") : -1L, logged);
  }
  // The databases whose names begin with the year's.
  std::vector<std::string> YearsDatabases() const {
    CSmDatabase master(2);
    std::vector<std::string> names;
    if (master.Open("master", m_login))
      master.QueryStrings(
          "Select datname From pg_database Where datname Like '" + Year() + "%' Order By datname",
          &names, 1);
    return names;
  }
  // The content changed since the backup, put back as it was (no log row of a restore).
  void PutBack() {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(
        CSmMDBBak(*m_app.m_env.GetDatabase()).LoadBackup(m_folder + "/before/2016_tsd.bak", 2))
        << CSmMessageService::Instance().LastText();
    m_app.m_env.Close();
    ASSERT_EQ(State(), "as before");
  }
  void DropYearsDatabases() const {
    CSmDatabase master(2);
    if (!master.Open("master", m_login)) return;
    for (const std::string& name : YearsDatabases())
      master.ExecuteSQL("Drop Database If Exists " + name + " With (FORCE)", {}, 128, false);
  }
  // Whether a station's restore is under way on the year's database: it holds the year's
  // tables it replaces.
  bool RestoreUnderWay() const {
    CSmDatabase master(2);
    return master.Open("master", m_login) &&
           master.QueryInt(
               "Select Count(*) From pg_locks l Join pg_stat_activity a On "
               "a.pid=l.pid Where a.datname='" +
               Year() + "' And l.mode='AccessExclusiveLock' And l.granted") > 0;
  }
  // The server finishes the statement a killed station had sent before it ends its session.
  void WaitForTheStationsSessions() const {
    CSmDatabase master(2);
    ASSERT_TRUE(master.Open("master", m_login));
    const std::string sql =
        "Select Count(*) From pg_stat_activity Where pid<>pg_backend_pid() And "
        "backend_type='client backend' And datname Like '" +
        Year() + "%'";
    QElapsedTimer waited;
    waited.start();
    while (master.QueryInt(sql) != 0) {
      ASSERT_LT(waited.elapsed(), 20000) << "the station's sessions stay on the server";
      usleep(50000);
    }
  }
  // The restore's first statement of the kind `tag` waits in the server, before it begins, until
  // the plpgsql loop `waitUntil` (with the boolean variables `seen` and `now` at hand) exits,
  // for a minute at most.
  void HoldTheRestoreAt(const std::string& tag, const std::string& waitUntil) const {
    CSmDatabase db(2);
    ASSERT_TRUE(db.Open(Year(), m_login));
    ASSERT_NO_FATAL_FAILURE(MakeHold(db, "event_trigger", waitUntil, ""));
    ASSERT_TRUE(db.ExecuteSQL("Create Event Trigger sm_hold On ddl_command_start When Tag In ('" +
                              tag + "') Execute Function sm_hold()"));
  }
  // The restore's first insert of farmers waits in the server for a minute at most: the making
  // of the farmers' table again gives it, in the restore's transaction, a trigger that holds it.
  void HoldTheFill() const {
    CSmDatabase db(2);
    ASSERT_TRUE(db.Open(Year(), m_login));
    ASSERT_NO_FATAL_FAILURE(MakeHold(db, "trigger", "", "Return Null;"));
    ASSERT_TRUE(db.ExecuteSQL(
        "Create Function sm_arm() Returns event_trigger Language plpgsql As $$ Begin If "
        "Exists(Select 1 From pg_event_trigger_ddl_commands() Where "
        "object_identity='public.nhdir') Then Execute 'Create Trigger sm_hold Before Insert On "
        "nhdir For Each Statement Execute Function sm_hold()'; End If; End $$"));
    ASSERT_TRUE(
        db.ExecuteSQL("Create Event Trigger sm_arm On ddl_command_end When Tag In "
                      "('CREATE TABLE') Execute Function sm_arm()"));
  }
  // Makes the plpgsql function sm_hold() returning `returns`, whose first call (of all, in any
  // transaction) waits until the loop `waitUntil` (with the boolean variables `seen` and `now`
  // at hand) exits, for a minute at most, and then runs `end`.
  static void MakeHold(CSmDatabase& db, const std::string& returns, const std::string& waitUntil,
                       const std::string& end) {
    ASSERT_TRUE(db.ExecuteSQL("Create Sequence sm_holds"));
    ASSERT_TRUE(db.ExecuteSQL(
        "Create Function sm_hold() Returns " + returns +
        " Language plpgsql As $$ Declare deadline timestamptz := clock_timestamp() + interval "
        "'60 s'; seen boolean := false; now boolean; Begin If nextval('sm_holds')=1 Then Loop "
        "Perform pg_stat_clear_snapshot(); " +
        waitUntil +
        " Exit When clock_timestamp()>deadline; Perform pg_sleep(0.02); End Loop; End If; " + end +
        " End $$"));
  }
  // Waits until a session on the year's database sleeps in the server: the held restore.
  void WaitUntilTheRestoreIsHeld() const {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      CSmDatabase master(2);
      if (master.Open("master", m_login) &&
          master.QueryInt("Select Count(*) From pg_stat_activity Where datname='" + Year() +
                          "' And wait_event='PgSleep'") > 0)
        return;
      ASSERT_LT(waited.elapsed(), 60000) << "the restore was not held";
      usleep(20000);
    }
  }
  QStringList RestoreTask() const {
    return {"restore-server", m_code, "2016", QString::fromStdString(m_folder + "/backup")};
  }
  // What a station needs to reach the server of m_login; it shows its boxes as to a clerk, each
  // in its own event loop.
  std::map<QString, QString> StationEnv() const {
    const std::string port = m_login.server.substr(m_login.server.find(',') + 1);
    return {{"SM_PG_PORT", QString::fromStdString(port)}, {"SM_BOXES_SHOWN", "1"}};
  }

  static constexpr const char* kRestoredBox = "数据恢复成功！\n  请退出重新注册。";
  const char* m_code = "0977";
  CSmOwnCluster m_cluster;
  TsStationApp m_app;
  CSmConnInfo m_login;
  std::string m_folder;
  std::map<std::string, long> m_restored;
  std::map<std::string, long> m_before;
};

// Wherever the station dies, the year's name opens the content as it was or the restored one,
// whole, with the restore's log row exactly when restored; nothing is left beside the database
// that a log-in or the next restore would have to find; the log-in goes through without a word,
// and a second restore brings the backup back.
TEST_F(RestoreKillTest, AKillLeavesTheYearWholeAndTheNextLogInAndRestoreGoThrough) {
  const StationRun first = RunStation(RestoreTask(), StationEnv());
  ASSERT_EQ(first.exitCode, 0);
  ASSERT_EQ(first.boxes, std::vector<std::string>{kRestoredBox});
  ASSERT_EQ(State(), "restored");
  ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
  ASSERT_NO_FATAL_FAILURE(PutBack());

  // Each round restores three times over: a few steps through the restore and one random moment
  // keep the test within its time on a busy machine.
  constexpr int kSteps = 4;
  std::vector<int> delays;
  for (int k = 0; k < kSteps; ++k) delays.push_back(static_cast<int>(first.workedMs * k / kSteps));
  std::mt19937 random(std::random_device{}());
  delays.push_back(std::uniform_int_distribution<int>(0, static_cast<int>(first.workedMs))(random));
  int midway = 0;
  for (const int delay : delays) {
    SCOPED_TRACE(delay);
    bool underWay = false;
    RunStation(RestoreTask(), StationEnv(), delay, "begin", [&] { underWay = RestoreUnderWay(); });
    midway += underWay;
    ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
    const std::string state = State();
    EXPECT_TRUE(state == "restored" || state == "as before") << state;

    const StationRun login = RunStation({"login-server", m_code, "2016"}, StationEnv());
    EXPECT_EQ(login.exitCode, 0);
    EXPECT_TRUE(login.boxes.empty()) << login.boxes.front();
    ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
    const StationRun again = RunStation(RestoreTask(), StationEnv());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.boxes, std::vector<std::string>{kRestoredBox});
    EXPECT_EQ(State(), "restored");
    EXPECT_EQ(YearsDatabases(), std::vector<std::string>{Year()});
    ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
    ASSERT_NO_FATAL_FAILURE(PutBack());
  }
  EXPECT_GT(midway, 0) << "no kill landed while the restore was under way";
}

// The same restore on a server of the test's own, stopped and started again while the restore
// is under way: while it makes the year's tables again (held there until the server stops), and
// at moments that step through the whole restore. The station says in one box that the
// connection was lost and nothing was saved (or, at the commit, that the year was not restored),
// sends nothing more on the transaction the loss
// spoiled, and the year is as it was, or restored when the restore got through first.
class RestoreServerStopTest : public RestoreKillTest {
 protected:
  // Stops the server at once, as its fast shutdown does (SIGINT) or its immediate one (SIGQUIT),
  // and starts it again unless told not to.
  void StopAndStartTheServer(int shutdown = SIGINT, bool start = true) {
    pid_t server = 0;
    ASSERT_NO_FATAL_FAILURE(ReadTheServersPid(&server));
    ASSERT_EQ(kill(server, shutdown), 0);
    ASSERT_NO_FATAL_FAILURE(WaitUntilTheServerHasStopped());
    if (start) {
      ASSERT_TRUE(m_cluster.Start());
    }
  }
  void ReadTheServersPid(pid_t* server) const {
    std::ifstream read(m_cluster.Dir() + "/postmaster.pid");
    ASSERT_TRUE(read >> *server);
  }
  void WaitUntilTheServerHasStopped() const {
    const QString pidFile = QString::fromStdString(m_cluster.Dir() + "/postmaster.pid");
    QElapsedTimer waited;
    waited.start();
    while (QFile::exists(pidFile)) {
      ASSERT_LT(waited.elapsed(), 60000) << "the server does not stop";
      usleep(10000);
    }
  }
  // The restore held at its drop of the tables until another station is on the year: let go
  // then, it finds that station there and asks who is on the year for a second.
  void HoldTheRestoreUntilAnotherStationComes() const {
    HoldTheRestoreAt("DROP TABLE",
                     "Exit When (Select Count(*) From pg_stat_activity Where "
                     "datname=current_database() And backend_type='client backend')>1;");
  }
  // `other` comes on the year the restore holds, and the test waits until the restore asks who
  // is on it, looking on `master`, opened first on the maintenance database so that the second
  // of the question is not spent opening it.
  void ComeOnTheYearUntilTheStationAsksWhoIsOn(CSmDatabase& other, CSmDatabase& master) const {
    ASSERT_TRUE(master.Open("master", m_login));
    ASSERT_TRUE(other.Open(Year(), m_login));
    QElapsedTimer waited;
    waited.start();
    while (master.QueryInt(std::string("Select Count(*) From pg_stat_activity Where "
                                       "datname='postgres' And query Like '") +
                           kWhoIsOn + "%'") == 0) {
      ASSERT_LT(waited.elapsed(), 60000) << "the station did not ask who is on the year";
      usleep(5000);
    }
  }
  // How the station's question of who is on the year begins.
  static constexpr const char* kWhoIsOn = "Select COALESCE(host(client_addr)";
  // Waits until the station's restore holds the year's tables; false when it ended first.
  bool UnderWay(StationProcess& restore) const {
    while (!RestoreUnderWay())
      if (restore.Ended()) return false;
    return true;
  }
  static void ExpectNoWiringFault(const StationRun& run) {
    for (const std::string& step : run.steps) {
      EXPECT_FALSE(step.starts_with("wiring: ")) << step;
    }
  }
  // One box of the lost connection, or the restore through before the server stopped, said in
  // its one box: nothing is written after it.
  void ExpectLostOrRestored(const StationRun& run) {
    ExpectNoWiringFault(run);
    if (run.exitCode == 0) {
      EXPECT_EQ(run.boxes, std::vector<std::string>{kRestoredBox});
      EXPECT_EQ(State(), "restored");
      return;
    }
    // Stopped at the commit, the restore looked its commit up: it says in its own words that the
    // year was not restored.
    ASSERT_EQ(run.boxes.size(), 1u) << testing::PrintToString(run.boxes);
    EXPECT_THAT(run.boxes[0],
                testing::AnyOf(SmFailureMessage(SmDbFailure::LostConnection, {}, true),
                               std::string("数据恢复失败！\n  当前数据文件没有改动。")));
    EXPECT_EQ(State(), "as before");
  }
};

// The moments of a restore at which the server stops, fast or immediately, each held there in the
// server (or, before the restore, in the station) until the test has stopped the server and
// started it again.
enum class StopMoment {
  BeforeTheRestore,
  DownAtTheRestore,  // stopped before the restore and started again only after it
  WhileAskingWhoIsOn,
  WhileTheTablesAreMadeAgain,
  InTheFill
};

struct ServerStop {
  const char* what;
  StopMoment moment;
  int shutdown;  // SIGINT: fast; SIGQUIT: immediate
};

class RestoreServerStopAtTest : public RestoreServerStopTest,
                                public testing::WithParamInterface<ServerStop> {};

// Before the restore (the connection it has is dropped): the connection is opened again without a
// word, and the restore goes through, said in its one box. With the server still down then, or
// once the restore has begun, one box says that the connection was lost and nothing was saved,
// and the year is as it was; the clerk reads nothing else, nor does the station send anything on
// the transaction the loss spoiled. While the restore asks who is on the year, another station is
// on it, so that the restore asks for a second and waits between its questions.
TEST_P(RestoreServerStopAtTest, OneBoxSaysWhatBecameOfTheYear) {
  const StopMoment moment = GetParam().moment;
  std::map<QString, QString> env = StationEnv();
  switch (moment) {
    case StopMoment::BeforeTheRestore:
    case StopMoment::DownAtTheRestore:
      env["SM_HOLD_AT_BEGIN"] = "1";
      break;
    case StopMoment::WhileAskingWhoIsOn:
      ASSERT_NO_FATAL_FAILURE(HoldTheRestoreUntilAnotherStationComes());
      break;
    case StopMoment::WhileTheTablesAreMadeAgain:
      ASSERT_NO_FATAL_FAILURE(HoldTheRestoreAt("CREATE TABLE", ""));
      break;
    case StopMoment::InTheFill:
      ASSERT_NO_FATAL_FAILURE(HoldTheFill());
      break;
  }
  StationProcess restore(RestoreTask(), env);
  ASSERT_TRUE(restore.WaitFor("begin"));
  const bool held = env.count("SM_HOLD_AT_BEGIN") != 0;
  CSmDatabase other(2);
  if (!held) {
    ASSERT_NO_FATAL_FAILURE(WaitUntilTheRestoreIsHeld());
  }
  if (moment == StopMoment::WhileAskingWhoIsOn) {
    CSmDatabase master(2);
    ASSERT_NO_FATAL_FAILURE(ComeOnTheYearUntilTheStationAsksWhoIsOn(other, master));
  }
  const bool down = moment == StopMoment::DownAtTheRestore;
  ASSERT_NO_FATAL_FAILURE(StopAndStartTheServer(GetParam().shutdown, !down));
  restore.LetGo();
  const StationRun run = restore.Finish();
  if (down) {
    ASSERT_TRUE(m_cluster.Start());
  }
  ExpectNoWiringFault(run);
  if (moment == StopMoment::BeforeTheRestore) {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.boxes, std::vector<std::string>{kRestoredBox});
    EXPECT_EQ(State(), "restored");
    return;
  }
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.boxes,
            std::vector<std::string>{SmFailureMessage(SmDbFailure::LostConnection, {}, true)});
  EXPECT_EQ(State(), "as before");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RestoreServerStopAtTest,
    testing::Values(ServerStop{"FastBeforeTheRestore", StopMoment::BeforeTheRestore, SIGINT},
                    ServerStop{"ImmediateBeforeTheRestore", StopMoment::BeforeTheRestore, SIGQUIT},
                    ServerStop{"FastAndDownAtTheRestore", StopMoment::DownAtTheRestore, SIGINT},
                    ServerStop{"FastWhileAskingWhoIsOn", StopMoment::WhileAskingWhoIsOn, SIGINT},
                    ServerStop{"ImmediateWhileAskingWhoIsOn", StopMoment::WhileAskingWhoIsOn,
                               SIGQUIT},
                    ServerStop{"FastWhileTheTablesAreMadeAgain",
                               StopMoment::WhileTheTablesAreMadeAgain, SIGINT},
                    ServerStop{"ImmediateWhileTheTablesAreMadeAgain",
                               StopMoment::WhileTheTablesAreMadeAgain, SIGQUIT},
                    ServerStop{"FastInTheFill", StopMoment::InTheFill, SIGINT},
                    ServerStop{"ImmediateInTheFill", StopMoment::InTheFill, SIGQUIT}),
    [](const testing::TestParamInfo<ServerStop>& info) { return std::string(info.param.what); });

// Whether the server holds a connection made to it that it has not taken yet.
static bool AConnectionWaitsToBeTaken(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);
  while (std::getline(tcp, line)) {
    unsigned localPort = 0, state = 0, waiting = 0;
    if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%*x %x %*x:%x", &localPort, &state, &waiting) ==
            3 &&
        static_cast<int>(localPort) == port && state == 0x0A && waiting > 0)
      return true;
  }
  return false;
}

// A server going down tells its sessions to end one after the other, so that the restore's own
// session may still answer just after its question of who is on the year was dropped. The server
// is held there (stopped once the question's connection alone is dropped) until the station has
// made a new connection to it, and only then goes down: the station says that the connection was
// lost, as at any other moment of the restore, not that who is on the year could not be read.
TEST_F(RestoreServerStopTest,
       AServerGoingDownIsALostConnectionThoughTheYearAnsweredAfterTheQuestion) {
  ASSERT_NO_FATAL_FAILURE(HoldTheRestoreUntilAnotherStationComes());
  StationProcess restore(RestoreTask(), StationEnv());
  ASSERT_TRUE(restore.WaitFor("begin"));
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheRestoreIsHeld());
  pid_t server = 0;
  ASSERT_NO_FATAL_FAILURE(ReadTheServersPid(&server));
  CSmDatabase admin(2);
  CSmDatabase other(2);
  ASSERT_NO_FATAL_FAILURE(ComeOnTheYearUntilTheStationAsksWhoIsOn(other, admin));
  {
    CSmStoppedServerProcess held(server);
    ASSERT_TRUE(held.Stopped());
    ASSERT_EQ(admin.QueryInt(std::string("Select Count(pg_terminate_backend(pid)) From "
                                         "pg_stat_activity Where datname='postgres' And "
                                         "pid<>pg_backend_pid() And query Like '") +
                             kWhoIsOn + "%'"),
              1);
    QElapsedTimer waited;
    waited.start();
    while (!AConnectionWaitsToBeTaken(m_cluster.Port())) {
      if (restore.Ended()) {
        FAIL() << "the station ended without connecting to the server again, saying "
               << testing::PrintToString(restore.Finish().boxes);
      }
      ASSERT_LT(waited.elapsed(), 30000)
          << "the station did not connect to the server again after its question was dropped";
      usleep(5000);
    }
    ASSERT_EQ(kill(server, SIGINT), 0);
  }
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheServerHasStopped());
  ASSERT_TRUE(m_cluster.Start());
  const StationRun run = restore.Finish();
  ExpectNoWiringFault(run);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.boxes,
            std::vector<std::string>{SmFailureMessage(SmDbFailure::LostConnection, {}, true)});
  EXPECT_EQ(State(), "as before");
}

// The server refuses the connection on which the restore asks who is on the year, while the
// station's own connection works on: its maintenance database takes no connections, the
// station's user has no connection left, or the server drops that connection while it waits to
// look again. The restore does not begin, and one box says that who is on the year cannot be
// read, with the server's reason, not that the connection was lost or opened again.
TEST_F(RestoreServerStopTest, ARefusedQuestionOfWhoIsOnTheYearIsSaidAsSuch) {
  // Run by the test's user on a connection of its own.
  const auto run = [&](const std::string& sql) {
    CSmDatabase year(2);
    return year.Open(Year(), m_login) && year.ExecuteSQL(sql);
  };
  // A user who may do what the test's user does, with one connection.
  CSmConnInfo clerk = m_login;
  clerk.user = "smclerk";
  clerk.password = "smclerk";
  ASSERT_TRUE(run("Create Role smclerk Login Password 'smclerk' Connection Limit 1 In Role " +
                  m_login.user));
  struct Case {
    const char* what;
    const char* refuse;  // the statement that makes the server refuse (if any), and its undoing
    const char* allow;
    const CSmConnInfo* login;
    // What the server's reason names, in whatever language it speaks: the connection's refusal
    // comes in the server's words after the driver's state, a dropped one by its own state.
    const char* reason;
  };
  const Case cases[] = {
      {"the maintenance database takes no connections",
       "Alter Database postgres Allow_Connections false",
       "Alter Database postgres Allow_Connections true", &m_login, "\"postgres\""},
      {"the user has no connection left", nullptr, nullptr, &clerk, "\"smclerk\""},
      {"the question's connection is dropped while another station keeps it asking",
       "Alter Database postgres Set idle_session_timeout = '50ms'",
       "Alter Database postgres Reset idle_session_timeout", &m_login, "[57P05]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_app.m_env.WriteDbLogin(*c.login));
    if (c.refuse) {
      ASSERT_TRUE(run(c.refuse));
    }
    // Another station on the year: the question looks again after a moment.
    CSmDatabase other(2);
    ASSERT_TRUE(other.Open(Year(), m_login));
    const StationRun restore = RunStation(RestoreTask(), StationEnv());
    other.Close();
    if (c.allow) {
      ASSERT_TRUE(run(c.allow));
    }
    ASSERT_TRUE(m_app.m_env.WriteDbLogin(m_login));
    ExpectNoWiringFault(restore);
    EXPECT_EQ(restore.exitCode, 1);
    ASSERT_EQ(restore.boxes.size(), 1u) << (restore.boxes.empty() ? "" : restore.boxes.back());
    EXPECT_EQ(restore.boxes[0].rfind("不能查看当前数据库的使用者！\n", 0), 0u) << restore.boxes[0];
    EXPECT_NE(restore.boxes[0].find(c.reason), std::string::npos) << restore.boxes[0];
    EXPECT_EQ(State(), "as before");
    ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
  }
}

TEST_F(RestoreServerStopTest, TheServerStoppedAtAnyMomentOfTheRestoreGivesOneBox) {
  StationProcess timed(RestoreTask(), StationEnv());
  ASSERT_TRUE(timed.WaitFor("begin"));
  ASSERT_TRUE(UnderWay(timed));
  const StationRun first = timed.Finish();
  ASSERT_EQ(first.boxes, std::vector<std::string>{kRestoredBox});
  ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
  ASSERT_NO_FATAL_FAILURE(PutBack());
  // From the moment the restore holds the tables to its end.
  constexpr int kMoments = 6;
  int lost = 0;
  for (int k = 0; k < kMoments; ++k) {
    const int delay = static_cast<int>(first.workedMs * k / kMoments);
    SCOPED_TRACE(delay);
    StationProcess restore(RestoreTask(), StationEnv());
    ASSERT_TRUE(restore.WaitFor("begin"));
    ASSERT_TRUE(UnderWay(restore));
    usleep(delay * 1000);
    ASSERT_NO_FATAL_FAILURE(StopAndStartTheServer());
    const StationRun run = restore.Finish();
    lost += run.exitCode != 0;
    ASSERT_NO_FATAL_FAILURE(ExpectLostOrRestored(run));
    ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
    if (run.exitCode == 0) {
      ASSERT_NO_FATAL_FAILURE(PutBack());
    }
  }
  EXPECT_GT(lost, 0) << "the server never stopped while the restore was under way";
}

// A clerk's station at work on the year while the administrator's station restores it: the clerk
// opens the year, logs in, reads the farmers and saves a new one, then stays on the year as a
// program does. No farmer the clerk was told is saved is lost: a clerk who came before the
// restore held the year's tables keeps the year from the restore, one who came after waits for
// it, and reads, when the wait is too long, in one box that a restore holds the year.
class RestoreBesideClerkTest : public RestoreKillTest {
 protected:
  static constexpr const char* kFarmer = "19999";

  QStringList ClerkTask() const { return {"clerk-server", m_code, "2016", kFarmer}; }
  // Whether the clerk's farmer is in the year; it is taken out again, so that the year's state
  // reads as the restore left it.
  bool TakeOutTheFarmer() const {
    CSmDatabase db(2);
    if (!db.Open(Year(), m_login)) return false;
    const bool there =
        db.QueryInt(std::string("Select Count(*) From NHDir Where KNO='") + kFarmer + "'") == 1;
    db.ExecuteSQL(std::string("Delete From NHDir Where KNO='") + kFarmer + "'");
    return there;
  }
  // The restore, and the clerk's station started once the restore is held: what each said.
  std::pair<StationRun, StationRun> RestoreWithTheClerkComingWhileHeld() {
    StationProcess restore(RestoreTask(), StationEnv());
    if (!restore.WaitFor("begin")) ADD_FAILURE() << "the restore did not begin";
    WaitUntilTheRestoreIsHeld();
    StationProcess clerk(ClerkTask(), StationEnv());
    const StationRun restored = restore.Finish();
    clerk.LetGo();
    return {restored, clerk.Finish()};
  }
  static bool Saved(const StationRun& clerk) {
    return std::find(clerk.steps.begin(), clerk.steps.end(), "saved") != clerk.steps.end();
  }
  // The restore of the administrator's station refused because the clerk is on the year: the box
  // that names who is on it says why, and no other follows.
  static void ExpectRefusedForTheClerk(const StationRun& restore) {
    ASSERT_EQ(restore.boxes.size(), 1u) << restore.boxes.back();
    EXPECT_NE(restore.boxes[0].find("上述机器上的程序正在使用当前数据库文件：\n"),
              std::string::npos)
        << restore.boxes[0];
  }
};

// The clerk comes while the restore is between its question and its first drop, and saves the
// farmer there: the restore, holding every table at last, finds the clerk on the year and gives
// it up; the farmer stays.
TEST_F(RestoreBesideClerkTest, AClerkWhoCameBeforeTheTablesWereHeldKeepsTheYear) {
  ASSERT_NO_FATAL_FAILURE(HoldTheRestoreAt(
      "DROP TABLE",
      std::string("Exit When Exists(Select 1 From NHDir Where KNO='") + kFarmer + "');"));
  const auto [restored, clerked] = RestoreWithTheClerkComingWhileHeld();
  EXPECT_EQ(clerked.exitCode, 0);
  EXPECT_TRUE(Saved(clerked));
  EXPECT_EQ(clerked.boxes, std::vector<std::string>{});
  EXPECT_EQ(restored.exitCode, 1);
  ExpectRefusedForTheClerk(restored);
  EXPECT_TRUE(TakeOutTheFarmer()) << "the farmer the clerk saved is lost";
  EXPECT_EQ(State(), "as before");
}

// The clerk comes once the restore holds every table and has asked again, and waits for them
// longer than a station waits: it reads, in one box, that a restore holds the year, and has
// changed nothing; the restore goes through.
TEST_F(RestoreBesideClerkTest, AClerkWhoComesWhileTheTablesAreHeldIsToldOfTheRestore) {
  ASSERT_NO_FATAL_FAILURE(HoldTheRestoreAt(
      "CREATE TABLE",
      "now := Exists(Select 1 From pg_stat_activity Where datname=current_database() And "
      "backend_type='client backend' And wait_event_type='Lock'); seen := seen Or now; Exit When "
      "seen And Not now;"));
  const auto [restored, clerked] = RestoreWithTheClerkComingWhileHeld();
  EXPECT_EQ(restored.boxes, std::vector<std::string>{kRestoredBox});
  EXPECT_EQ(clerked.exitCode, 1);
  EXPECT_FALSE(Saved(clerked));
  EXPECT_EQ(clerked.boxes, std::vector<std::string>{kSmRestoreReadText});
  EXPECT_FALSE(TakeOutTheFarmer());
  EXPECT_EQ(State(), "restored");
}

// The clerk's station started at moments that step from the restore's first milliseconds to its
// end: whatever the clerk meets, a farmer the clerk was told is saved is in the year, the year
// is the restored one exactly when the restore said so, and the clerk reads at most one box.
TEST_F(RestoreBesideClerkTest, AtAnyMomentOfTheRestoreNoSavedFarmerIsLostUnseen) {
  const StationRun first = RunStation(RestoreTask(), StationEnv());
  ASSERT_EQ(first.boxes, std::vector<std::string>{kRestoredBox});
  ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
  ASSERT_NO_FATAL_FAILURE(PutBack());
  constexpr int kMoments = 6;
  for (int k = 0; k < kMoments; ++k) {
    const int delay = static_cast<int>(first.workedMs * k / kMoments);
    SCOPED_TRACE(delay);
    StationProcess restore(RestoreTask(), StationEnv());
    ASSERT_TRUE(restore.WaitFor("begin"));
    usleep(delay * 1000);
    StationProcess clerk(ClerkTask(), StationEnv());
    const StationRun restored = restore.Finish();
    clerk.LetGo();
    const StationRun clerked = clerk.Finish();
    const bool wasRestored = restored.boxes == std::vector<std::string>{kRestoredBox};
    if (!wasRestored) ExpectRefusedForTheClerk(restored);
    if (Saved(clerked)) {
      EXPECT_EQ(clerked.boxes, std::vector<std::string>{});
    } else {
      EXPECT_EQ(clerked.boxes, std::vector<std::string>{kSmRestoreReadText});
    }
    EXPECT_EQ(TakeOutTheFarmer(), Saved(clerked)) << "a farmer the clerk saved is lost";
    EXPECT_EQ(State(), wasRestored ? "restored" : "as before");
    ASSERT_NO_FATAL_FAILURE(WaitForTheStationsSessions());
    if (wasRestored) {
      ASSERT_NO_FATAL_FAILURE(PutBack());
    }
  }
}

// A full disk (a file-size limit the station cannot pass) and a read-only folder: each task
// stops at its first failed write with one box that says so, the system's reason after it, and
// leaves nothing half written and nothing else changed.
constexpr const char* kFull = "磁盘已满，数据没有写入！";
constexpr const char* kReadOnly = "文件或文件夹是只读的，数据没有写入！";

class StationFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    // The station that runs as the unprivileged user must reach the test's files.
    ASSERT_EQ(chmod(SmTestHome().c_str(), 0755), 0);
  }
  std::string Folder(const std::string& name) {
    const std::string folder = SmTestHome() + "/" + name;
    QDir(QString::fromStdString(folder)).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/001")));
    return folder;
  }
  // One box: a full disk in its sentence alone, a read-only folder with the system's reason.
  static void ExpectOneBox(const StationRun& run, const std::string& first) {
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.boxes.size(), 1u) << (run.boxes.empty() ? "" : run.boxes.back());
    if (first == kFull) {
      EXPECT_EQ(run.boxes[0], first);
      return;
    }
    EXPECT_EQ(run.boxes[0].rfind(first + "\n", 0), 0u) << run.boxes[0];
    EXPECT_GT(run.boxes[0].size(), first.size() + 1) << "the system's reason follows";
  }

  TsStationApp m_app;
};

const std::map<QString, QString> kFullDisk = {{"SM_FILE_SIZE_LIMIT", "4096"}};
const std::map<QString, QString> kNobody = {{"SM_AS_NOBODY", "1"}};

TEST_F(StationFaultTest, BackupStopsAtTheFullDiskAndSaysAReadOnlyFolderIsReadOnly) {
  const std::string root = Folder("backup");
  std::string file;
  ASSERT_TRUE(SmCreateYearFile(m_app, root + "/001", 2016, &file));
  const std::string before = Bytes(file);
  const QString data = QString::fromStdString(file);
  ExpectOneBox(RunStation({"backup", data}, {{"SM_FILE_SIZE_LIMIT", "1024"}}), kFull);
  EXPECT_EQ(FolderEntries(root + "/001"), std::vector<std::string>{"2016.tsd"});
  EXPECT_EQ(Bytes(file), before);

  // A write-protected medium: the unload beside the data file goes, the copy is refused.
  const std::string medium = root + "/medium";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(medium)));
  ASSERT_EQ(chmod(medium.c_str(), 0555), 0);
  ASSERT_EQ(chmod((root + "/001").c_str(), 0777), 0);
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ExpectOneBox(RunStation({"backup", data, QString::fromStdString(medium)}, kNobody), kReadOnly);
  EXPECT_TRUE(FolderEntries(medium).empty());
  ASSERT_EQ(chmod(medium.c_str(), 0755), 0);
  // With room again the same backup is made.
  EXPECT_EQ(RunStation({"backup", data, QString::fromStdString(medium)}).exitCode, 0);
  EXPECT_EQ(FolderEntries(medium).size(), 1u);
}

// 数据备份 under file-size limits that step from below the archive's size to past what the log
// row needs. A limit the archive cannot pass stops the backup with the full disk alone and
// leaves no backup. A limit the backup passes but the data file's log row does not says that
// the backup was made and where, and that the log holds no row of it, the full disk in the
// program's words, whichever of the data file and its journal was refused. With room for both,
// the backup and its row are made without a word. Nothing else of the data file changes.
TEST_F(StationFaultTest, BackupUnderAFileSizeLimitSaysWhatWasMadeAndWhatWasNotLogged) {
  const std::string root = Folder("backup-limits");
  std::string file;
  ASSERT_TRUE(SmCreateYearFile(m_app, root + "/001", 2016, &file));
  const std::string medium = root + "/medium";
  const QStringList task = {"backup", QString::fromStdString(file), QString::fromStdString(medium)};
  const auto contents = [&] {
    CSmDatabase db(0);
    return db.Open(file) ? Contents(db) : std::map<std::string, long>();
  };
  // The backup at the medium, whole (the unload beside the data file, byte for byte) and
  // readable as a backup of the data file; else what is wrong with it.
  const auto backupAtMedium = [&]() -> std::string {
    const std::vector<std::string> names = FolderEntries(medium);
    if (names.size() != 1) return "no backup";
    const std::string path = medium + "/" + names[0];
    if (Bytes(path).empty() || Bytes(path) != Bytes(file + ".bak")) return "not the unload";
    if (!m_app.m_env.OpenFile("", file, "101", true)) return "data file not opened";
    CSmMDBBak bak(*m_app.m_env.GetDatabase());
    const bool usable = bak.LoadBackup(path, 0) && bak.LoadBackup(path, 1);
    m_app.m_env.Close();
    return usable ? path : "unusable";
  };
  // Each run unloads afresh: neither the work file beside the data file nor a backup stays.
  const auto run = [&](long limit) {
    QFile::remove(QString::fromStdString(file + ".bak"));
    QDir(QString::fromStdString(medium)).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(medium)));
    return RunStation(
        task, limit > 0 ? std::map<QString, QString>{{"SM_FILE_SIZE_LIMIT", QString::number(limit)}}
                        : std::map<QString, QString>{});
  };

  std::map<std::string, long> before = contents();
  const StationRun room = run(0);
  ASSERT_EQ(room.exitCode, 0);
  ASSERT_TRUE(room.boxes.empty()) << room.boxes.front();
  ASSERT_EQ(backupAtMedium().rfind(medium, 0), 0u) << backupAtMedium();
  ++before["SMLOG"];
  ASSERT_EQ(contents(), before);

  int stopped = 0, unlogged = 0, logged = 0;
  // Every kilobyte up to where the data file's journal holds the row's pages, then room.
  std::vector<long> limits;
  for (long limit = 1024; limit <= 20480; limit += 1024) limits.push_back(limit);
  limits.push_back(1 << 20);
  for (long limit : limits) {
    SCOPED_TRACE(limit);
    const StationRun limited = run(limit);
    const std::string backup = backupAtMedium();
    if (FolderEntries(medium).empty()) {
      ++stopped;
      EXPECT_EQ(limited.exitCode, 1);
      EXPECT_EQ(limited.boxes, std::vector<std::string>{kFull});
      EXPECT_EQ(FolderEntries(root + "/001"), std::vector<std::string>{"2016.tsd"});
    } else if (limited.boxes.empty()) {
      ++logged;
      EXPECT_EQ(limited.exitCode, 0);
      EXPECT_EQ(backup.rfind(medium, 0), 0u) << backup;
      ++before["SMLOG"];
    } else {
      ++unlogged;
      EXPECT_EQ(limited.exitCode, 0);
      ASSERT_EQ(backup.rfind(medium, 0), 0u) << backup;
      EXPECT_EQ(limited.boxes,
                std::vector<std::string>{"备份成功，备份件为“" + backup +
                                         "”。\n但这次备份没有记入操作日志：\n" + kFull});
    }
    EXPECT_EQ(contents(), before);
  }
  EXPECT_GT(stopped, 0);
  EXPECT_GT(unlogged, 0);
  EXPECT_GT(logged, 0);
}

// A small disk of the test's own (a tmpfs), mounted on a folder; false where the system lets
// no test mount one. What the disk holds goes with it.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, long bytes) : m_folder(folder) {
    QDir().mkpath(QString::fromStdString(folder));
    m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0,
                      FormatStr("size=%ld,mode=0755", bytes).c_str()) == 0;
  }
  ~SmallDisk() {
    if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return m_mounted; }
  // Leaves `bytes` free on it with a file that takes the rest; false when it holds more already.
  bool LeaveFree(long bytes) const {
    const std::string filler = m_folder + "/filler";
    QFile::remove(QString::fromStdString(filler));
    struct statvfs disk;
    if (statvfs(m_folder.c_str(), &disk) != 0) return false;
    const long free = static_cast<long>(disk.f_bavail * disk.f_frsize);
    if (free < bytes) return false;
    QFile file(QString::fromStdString(filler));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray block(4096, 'x');
    for (long left = free - bytes; left > 0; left -= block.size())
      if (file.write(block.constData(), std::min<long>(left, block.size())) < 0) return false;
    return file.flush();
  }

 private:
  std::string m_folder;
  bool m_mounted = false;
};

// 数据恢复 onto the data file from a nearly full disk to room enough: under file-size limits, and
// on a disk that fills up (a small disk of its own, where the system lets a test mount one)
// from no room for the dialog's copy to room for the copy, the side file and its copy into the
// data file. It goes through the dialog (whose copy of the data file comes first) and through the
// archive alone (as the form structures' import restores). The backup holds more farmers than
// the data file, so that the restored content is refused where the dialog's copy passes, and
// room for the side file is not yet room for its copy. Each run restores the backup, or stops
// with one box that says the disk is full; the data file is whole either way, the backup's
// content or its own, and nothing of the restore stays beside it but the dialog's copy.
// Run apart, the restore through the dialog and the archive's alone: each restores under some
// fifty rooms.
class RestoreFaultTest : public StationFaultTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(RestoreFaultTest, RestoreOnAFullDiskSaysItOnceAndKeepsTheFileWhole) {
  const std::string root = Folder("restore-limits");
  const std::string disk = root + "/disk";
  SmallDisk small(disk, 64L << 20);
  const std::string folder = (small.Mounted() ? disk : root) + "/001";
  const std::string backup = root + "/backup/2016_tsd.bak";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/backup")));
  std::string file;
  const auto yearWithFarmers = [&](int farmers) {
    QFile::remove(QString::fromStdString(file));
    ASSERT_TRUE(SmCreateYearFile(m_app, folder, 2016, &file));
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(file));
    ASSERT_TRUE(db.BeginTrans());
    for (int n = 1; n <= farmers; ++n)
      ASSERT_TRUE(db.ExecuteBound("Insert Into NHDir(KNO,NA) Values(?,?)", {},
                                  {SmDbValue::OfText(FormatStr("%d", 10000 + n)),
                                   SmDbValue::OfText(FormatStr("农户%d", n))}));
    ASSERT_TRUE(db.CommitTrans());
  };
  const auto contents = [&] {
    CSmDatabase db(0);
    std::map<std::string, long> rows;
    if (db.Open(file)) rows = Contents(db);
    for (const char* log : {"SMLOG", "SMLOGOP", "SMTASK"}) rows.erase(log);  // the sessions' rows
    return rows;
  };
  ASSERT_NO_FATAL_FAILURE(yearWithFarmers(2500));
  ASSERT_TRUE(m_app.m_env.OpenFile("", file, "101", true));
  ASSERT_TRUE(CSmMDBBak(*m_app.m_env.GetDatabase()).SaveBackup(backup));
  m_app.m_env.Close();
  const std::map<std::string, long> backedUp = contents();
  const long restoredSize = static_cast<long>(Bytes(file).size());
  ASSERT_NO_FATAL_FAILURE(yearWithFarmers(500));
  const std::map<std::string, long> before = contents();
  const std::string bytes = Bytes(file);
  const long size = static_cast<long>(bytes.size());

  // A limit of the file size, or the room left on the small disk.
  struct Room {
    long limit = -1;
    long free = -1;
  };
  std::vector<Room> rooms;
  for (const long limit : {16384L, size, size + 16384, 1L << 24}) rooms.push_back({limit, -1});
  constexpr int kFreeSizes = 24;
  if (small.Mounted()) {
    for (int k = 0; k <= kFreeSizes; ++k)
      rooms.push_back({-1, 16384 + 2 * (size + restoredSize) * k / kFreeSizes});
  }
  const std::string kept = CSmBackupDlg::KeptCopyOf(file);
  const std::string copyRefused =
      "复制当前数据文件：\n" + file + "\n\t成\n" + kept + "\n时出错，请退出查看该文件！\n" + kFull;
  const std::vector<std::string> restoredBox = {"数据恢复成功！\n  请退出重新注册。"};
  const bool dialog = std::string(GetParam()) == "restore";
  const QStringList task = {GetParam(), QString::fromStdString(file),
                            QString::fromStdString(dialog ? root + "/backup" : backup)};
  int copyStopped = 0, restoreStopped = 0, restored = 0;
  for (const Room& room : rooms) {
    SCOPED_TRACE(task.join(" ").toStdString() +
                 (room.limit >= 0 ? FormatStr(" under %ld bytes", room.limit)
                                  : FormatStr(" with %ld bytes free", room.free)));
    QFile::remove(QString::fromStdString(kept));
    QFile::remove(QString::fromStdString(file));
    {
      QFile data(QString::fromStdString(file));
      ASSERT_TRUE(data.open(QIODevice::WriteOnly));
      ASSERT_EQ(data.write(bytes.data(), size), size);
    }
    std::map<QString, QString> env;
    if (room.limit >= 0) env["SM_FILE_SIZE_LIMIT"] = QString::number(room.limit);
    if (room.free >= 0) {
      ASSERT_TRUE(small.LeaveFree(room.free));
    }
    const StationRun run = RunStation(task, env);
    QFile::remove(QString::fromStdString(disk + "/filler"));
    std::vector<std::string> left = FolderEntries(folder);
    std::erase(left, "2016.tsd.before-restore");
    EXPECT_EQ(left, std::vector<std::string>{"2016.tsd"});
    if (run.exitCode == 0) {
      ++restored;
      EXPECT_EQ(run.boxes, dialog ? restoredBox : std::vector<std::string>{});
      EXPECT_EQ(contents(), backedUp);
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(run.boxes.size(), 1u) << JoinTexts(run.boxes, "\n…\n");
    if (run.boxes.empty()) continue;
    if (dialog && run.boxes[0] == copyRefused) {
      ++copyStopped;
      continue;
    }
    ++restoreStopped;
    EXPECT_EQ(run.boxes[0], kFull);
  }
  SCOPED_TRACE(task[0].toStdString());
  EXPECT_EQ(copyStopped > 0, dialog);
  EXPECT_GT(restoreStopped, 0);
  EXPECT_GT(restored, 0);
}

INSTANTIATE_TEST_SUITE_P(Tasks, RestoreFaultTest, ::testing::Values("restore", "unarchive"),
                         [](const auto& task) { return std::string(task.param); });

TEST_F(StationFaultTest, NewYearFileStopsAtTheFullDiskAndLeavesNothing) {
  const std::string folder = Folder("yearfile") + "/001";
  ASSERT_TRUE(SmCreateYearFile(m_app, folder, 2016, nullptr));
  const QStringList task = {"yearfile", QString::fromStdString(folder), "2017"};
  ExpectOneBox(RunStation(task, {{"SM_FILE_SIZE_LIMIT", "65536"}}), kFull);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"2016.tsd"});

  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  ExpectOneBox(RunStation(task, kNobody), kReadOnly);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"2016.tsd"});
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(RunStation(task).exitCode, 0);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/2017.tsd")));
}

TEST_F(StationFaultTest, LogInStopsAtTheFullDiskAndBeginsNoSession) {
  const std::string root = Folder("login");
  std::string file;
  ASSERT_TRUE(SmCreateYearFile(m_app, root + "/001", 2016, &file));
  const std::string before = Bytes(file);
  const QStringList task = {"login", QString::fromStdString(root), QString::fromStdString(file)};
  // A log-in opens on the folder and file the last one used: the station gets a registry of its
  // own, not the one that the tests before it left.
  const QString registry = QString::fromStdString(SmTestHome() + "/login-registry");
  ExpectOneBox(RunStation(task, {{"SM_FILE_SIZE_LIMIT", "1"}, {"XDG_CONFIG_HOME", registry}}),
               kFull);
  EXPECT_EQ(Bytes(file), before);
  EXPECT_EQ(FolderEntries(root + "/001"), std::vector<std::string>{"2016.tsd"});
  // With room again the log-in begins its session.
  EXPECT_EQ(RunStation(task, {{"XDG_CONFIG_HOME", registry}}).exitCode, 0);
  CSmDatabase db(0);
  ASSERT_TRUE(db.Open(file));
  EXPECT_EQ(db.QueryInt("Select Count(*) From SmTask"), 1);
}

// The bank payment report saved for the bank on a full disk: the text file is refused before
// anything is recorded, and the batch recorded on its own is refused by the data file; nothing
// is paid or recorded, and nothing is left beside the data file, not even a temporary file.
// With room the same export records batch 1 and writes its file.
TEST_F(StationFaultTest, BankExportOnAFullDiskRecordsNothingAndLeavesNothing) {
  const std::string folder = Folder("bank") + "/001";
  std::string file;
  ASSERT_TRUE(SmCreateYearFile(m_app, folder, 2016, &file));
  {
    CSmDatabase db(0);
    ASSERT_TRUE(db.Open(file));
    std::vector<std::string> rows = TsReportDirectoryRows();
    for (const std::string& row : TsSettlementRows()) rows.push_back(row);
    rows.push_back("Update NHDir Set BkNO='B01',BkHO='6222001',BkNA='张三户' Where KNO='10101001'");
    for (const std::string& sql : rows) ASSERT_TRUE(db.ExecuteSQL(sql)) << sql;
  }
  const auto everything = [&] {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Files | QDir::Hidden)
        .join(",")
        .toStdString();
  };
  const auto recorded = [&] {
    CSmDatabase db(0);
    if (!db.Open(file)) return std::string("no data file");
    return FormatStr("paid %ld, batches %ld, log %ld",
                     db.QueryInt("Select Count(*) From gbSheet Where FK<>0") +
                         db.QueryInt("Select Count(*) From jsSheet Where FK<>0"),
                     db.QueryInt("Select Count(*) From SysCsTab Where Cs=4160"),
                     db.QueryInt("Select Count(*) From SmLog Where nTaskID=1606"));
  };
  const QStringList task = {"bankexport", QString::fromStdString(file),
                            QString::fromStdString(folder + "/bank.txt")};
  const StationRun full = RunStation(task, {{"SM_FILE_SIZE_LIMIT", "16"}});  // below the text
  EXPECT_EQ(full.exitCode, 1) << "the station ended by itself";
  EXPECT_EQ(full.boxes,
            (std::vector<std::string>{"创建文件失败！", kFull, "修改单据的收款属性失败！"}));
  EXPECT_EQ(recorded(), "paid 0, batches 0, log 0");
  EXPECT_EQ(everything(), "2016.tsd");

  const StationRun room = RunStation(task);
  EXPECT_EQ(room.exitCode, 0);
  EXPECT_EQ(room.boxes, std::vector<std::string>{"保存完毕！"});
  EXPECT_EQ(recorded(), "paid 4, batches 1, log 1");
  EXPECT_EQ(everything(), "2016.tsd,bank.txt");
}

}  // namespace
