// The backup archive on the data file: what its header holds, a backup restored row for row,
// and archives that are cut, damaged or of another year leaving the data file as it was.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "admin/SmBackupDlg.h"
#include "admin/SmMDBBak.h"
#include "app/SmApp.h"
#include "core/SmArchive.h"
#include "core/SmBlockInsert.h"
#include "core/SmDatabase.h"
#include "core/SmQuery.h"
#include "platform/SmMessage.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmTestDataFile.h"
#include "tests/common/SmTestMain.h"

namespace {

class BackupApp : public CSmApp {
 public:
  bool InitInstance(const std::vector<std::string>&) override { return true; }
  void ExitProcess(int code) override { exitedWith = code; }
  int exitedWith = -1;
};

// A module whose table the restore makes again before it fills it.
class TicketModule : public CSmDataType {
 public:
  void CreateTables(CSmDatabase* db) override {
    if (!db->TableExists("Ticket"))
      db->ExecuteSQL("Create Table Ticket(N Long,W Double,T Char(20))");
  }
};

class MDBBakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    app.m_moduleInfo.m_ext = "tsd";
    app.m_moduleInfo.m_id = 9;
    app.m_dataTypes = {&tickets};
    path = SmCreateTestDataFile(2016);
    ASSERT_TRUE(app.m_env.OpenFile("", path, "101", true));
    db = app.m_env.GetDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->ExecuteSQL("Update SysTab Set AN='ID42',NA='某单位'"));
    app.m_env.GetUnitName(true);
    ASSERT_TRUE(db->ExecuteSQL("Insert Into Ticket(N,W,T) Values(1,12.12345678,'甘蔗''s|1')"));
    ASSERT_TRUE(db->ExecuteSQL("Insert Into Ticket(N,W,T) Values(-2,123456789012345678901.5,'')"));
    archive = path + ".bak";
  }

  std::vector<std::string> Rows() {
    std::vector<std::string> rows[1];
    db->QueryStrings(
        "Select Cast(N As Char(12))+'/'+Cast(W As Char(40))+'/'+T From Ticket Order By N", rows, 1);
    return rows[0];
  }

  std::string Bytes() {
    QFile file(QString::fromStdString(archive));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }
  void WriteBytes(const std::string& bytes) {
    QFile file(QString::fromStdString(archive));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  void TearDown() override { app.m_dataTypes.clear(); }

  TicketModule tickets;
  BackupApp app;
  std::string path;
  std::string archive;
  CSmDatabase* db = nullptr;
};

TEST_F(MDBBakTest, HeaderAndTableListOrder) {
  CSmMDBBak bak(*db);
  bak.m_time = "2016年12月07日10时30分";
  std::vector<std::string> tables;
  EXPECT_GT(bak.GetTableList(tables), 3);
  ASSERT_GE(tables.size(), 2u);
  EXPECT_EQ(tables[0], "SysTab");
  EXPECT_EQ(tables[1], "SysCsTab");
  ASSERT_TRUE(bak.SaveBackup(archive));

  const std::string bytes = Bytes();
  // The marker and the identification code: one length byte, then the text in the code page.
  const std::string first = std::string("\x0E", 1) + CSmMDBBak::kMarker + "/ID42";
  EXPECT_EQ(bytes.substr(0, first.size()), first);
  CSmArchiveReader in(bytes);
  std::string text, file, unit, oper, time;
  int32_t module = 0, year = 0, count = 0;
  ASSERT_TRUE(in.ReadText(text) && in.ReadText(file) && in.ReadInt(module) && in.ReadInt(year) &&
              in.ReadText(unit) && in.ReadText(oper) && in.ReadText(time) && in.ReadInt(count));
  EXPECT_EQ(file, path);
  EXPECT_EQ(module, 9);
  EXPECT_EQ(year, 2016);
  EXPECT_EQ(unit, "某单位");
  EXPECT_EQ(time, "2016年12月07日10时30分");
  EXPECT_EQ(count, static_cast<int32_t>(tables.size()));
  // The unit name is two bytes a character in the file.
  EXPECT_NE(bytes.find(std::string("\x06\xC4\xB3\xB5\xA5\xCE\xBB", 7)), std::string::npos);

  CSmMDBBak reader(*db);
  EXPECT_TRUE(reader.LoadBackup(archive, 0));
  EXPECT_TRUE(reader.LoadBackup(archive, 1));
  EXPECT_EQ(reader.m_unitName, "某单位");
  EXPECT_EQ(reader.m_archiveCode, "ID42");
}

TEST_F(MDBBakTest, RestoreGivesEveryRowBackExactly) {
  const std::vector<std::string> before = Rows();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(CSmMDBBak(*db).SaveBackup(archive));
  ASSERT_TRUE(db->ExecuteSQL("Delete From Ticket Where N=1"));
  ASSERT_TRUE(db->ExecuteSQL("Insert Into Ticket(N,W,T) Values(9,9,'junk')"));
  const long operators = db->QueryInt("Select Count(*) From OPR");
  SmResetMessages();
  ASSERT_TRUE(CSmMDBBak(*db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  EXPECT_TRUE(
      CSmMessageService::Instance().Shown().empty());  // equal codes and counts: no question
  // The archive keeps texts in the data file's literal form, where "|" is the full-width bar.
  std::vector<std::string> expected = before;
  expected[1] = "1/12.12345678/甘蔗's｜1";
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(db->QueryInt("Select Count(*) From OPR"), operators);
  EXPECT_EQ(db->QueryInt("Select Count(*) From SysCsTab Where CS=9133"), 1);
  // More than six decimals come back as they were.
  EXPECT_EQ(db->QueryInt("Select Count(*) From Ticket Where W=12.12345678"), 1);
}

TEST_F(MDBBakTest, DamagedArchivesChangeNothing) {
  ASSERT_TRUE(CSmMDBBak(*db).SaveBackup(archive));
  const std::string whole = Bytes();
  ASSERT_TRUE(db->ExecuteSQL("Insert Into Ticket(N,W,T) Values(7,7,'after')"));
  const std::vector<std::string> now = Rows();
  for (size_t cut : {size_t{5}, size_t{40}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    WriteBytes(whole.substr(0, cut));
    EXPECT_FALSE(CSmMDBBak(*db).LoadBackup(archive, 2));
    EXPECT_EQ(Rows(), now);
  }
  // Another business year: not loaded, without a word.
  ASSERT_TRUE(db->ExecuteSQL("Update SysTab Set PY=2017"));
  app.m_env.GetYear(true);
  WriteBytes(whole);
  SmResetMessages();
  CSmMDBBak other(*db);
  EXPECT_TRUE(other.LoadBackup(archive, 0));
  EXPECT_FALSE(other.LoadBackup(archive, 1));
  EXPECT_FALSE(other.LoadBackup(archive, 2));
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  EXPECT_EQ(Rows(), now);
  // Unless the year is not asked for.
  other.m_checkYear = false;
  EXPECT_TRUE(other.LoadBackup(archive, 1));
  EXPECT_EQ(other.m_year, 2016);
  // An empty file fails the marker test.
  WriteBytes("");
  EXPECT_FALSE(other.LoadBackup(archive, 0));
}

// A module whose ticket table keeps each number once, by the table's own key or by an index.
class KeyedTicketModule : public CSmDataType {
 public:
  explicit KeyedTicketModule(std::vector<std::string> statements)
      : m_statements(std::move(statements)) {}
  void CreateTables(CSmDatabase* db) override {
    if (db->TableExists("Ticket")) return;
    for (const std::string& statement : m_statements) db->ExecuteSQL(statement);
  }

 private:
  std::vector<std::string> m_statements;
};

// An archive whose rows share a number the restored table keeps once: one box says that the
// restore was not done (not a card's "本次修改没有保存"), and the data file stays as it was.
TEST_F(MDBBakTest, RowsSharingAKeyRefuseTheRestoreInItsOwnWords) {
  ASSERT_TRUE(db->ExecuteSQL("Insert Into Ticket(N,W,T) Values(1,5,'twice')"));
  ASSERT_TRUE(CSmMDBBak(*db).SaveBackup(archive));
  const std::vector<std::string> now = Rows();
  const std::vector<std::vector<std::string>> keys = {
      {"Create Table Ticket(N Long Primary Key,W Double,T Char(20))"},
      {"Create Table Ticket(N Long,W Double,T Char(20))",
       "Create Unique Index TicketNumber On Ticket(N)"},
  };
  for (const std::vector<std::string>& key : keys) {
    SCOPED_TRACE(key.back());
    KeyedTicketModule keyed(key);
    app.m_dataTypes = {&keyed};
    SmResetMessages();
    CSmMDBBak bak(*db);
    EXPECT_FALSE(bak.LoadBackup(archive, 2));
    EXPECT_TRUE(bak.m_archiveRefused);
    const std::vector<SmShownMessage>& shown = CSmMessageService::Instance().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "备份件中数据表“Ticket”有重复的记录，数据没有恢复！\n当前数据文件没有任何改动。");
    EXPECT_EQ(Rows(), now);
  }
}

// A module table closes the data file's connection while the side file is being filled: the
// data file cannot be switched to any more, and the program ends with a non-zero code.
class ClosingModule : public CSmDataType {
 public:
  void CreateTables(CSmDatabase* db) override {
    if (keep && db != keep) keep->Close();
  }
  CSmDatabase* keep = nullptr;
};

TEST_F(MDBBakTest, RestoreThatLosesTheDataFileEndsTheProgram) {
  const std::string folder = SmTestHome() + "/lost";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  ASSERT_TRUE(CSmMDBBak(*db).SaveBackup(folder + "/x_tsd.bak"));
  CSmBackupDlg dlg(app, CSmBackupDlg::kRestore);
  dlg.show();
  dlg.BrowseTo(folder);
  ClosingModule closing;
  closing.keep = db;
  app.m_dataTypes = {&tickets, &closing};
  SmResetMessages();
  dlg.OnConfirm();
  EXPECT_EQ(app.exitedWith, 1);
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "数据恢复后不能重新打开数据文件“" + path + "”，程序将退出！");
}

}  // namespace

// The same backup and restore on a server database: its tables are made again and filled in
// one transaction of the database, while no other session uses it.
#include "tests/common/SmOwnCluster.h"
#include "tests/core/test_server_fixture.h"

namespace {

TEST(MDBBakServer, RestoreFillsTheDatabasesTablesAnew) {
  BackupApp app;
  TicketModule tickets;
  app.m_dataTypes = {&tickets};
  CSmDatabase db(2);
  const std::string name = SmServerTestName("bak");
  SmFreshServerDatabase(db, name);
  app.AfterOpen(&db);
  ASSERT_TRUE(db.ExecuteSQL("Insert Into Ticket(N,W,T) Values(1,12.12345678,'甘蔗''s|1')"));
  const std::string archive = SmTestHome() + "/" + name + ".bak";
  SmResetMessages();
  ASSERT_TRUE(CSmMDBBak(db).SaveBackup(archive)) << CSmMessageService::Instance().LastText();
  ASSERT_TRUE(db.ExecuteSQL("Delete From Ticket"));
  ASSERT_TRUE(CSmMDBBak(db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  ASSERT_TRUE(db.IsOpen());
  std::vector<std::string> rows[1];
  db.QueryStrings("Select T From Ticket Where W=12.12345678", rows, 1);
  EXPECT_EQ(rows[0], std::vector<std::string>{"甘蔗's|1"});
  // The planner knows the restored rows from the first statement on.
  EXPECT_EQ(SmPgTablesWithoutStatistics(db), std::vector<std::string>{});
  app.m_dataTypes.clear();
}

// The server gone when a restore of its database begins: the identification code could not be
// read, and the restore asks nothing about two codes that differ and begins nothing; the one box
// is the read's, that the server is not reached.
TEST(MDBBakOwnServer, ARestoreWhoseServerHasGoneAsksNothing) {
  ASSERT_FALSE(SmPgEnv("SM_PG_USER").empty()) << "run the tests through make test";
  CSmOwnCluster cluster;
  ASSERT_TRUE(cluster.Start());
  BackupApp app;
  TicketModule tickets;
  app.m_dataTypes = {&tickets};
  CSmDatabase db(2);
  ASSERT_TRUE(db.CreateDatabase(cluster.Login(), "gone")) << db.LastError();
  app.AfterOpen(&db);
  ASSERT_TRUE(db.ExecuteSQL("Insert Into SysTab(AN) Values('ID42')"));
  const std::string archive = SmTestHome() + "/gone.bak";
  ASSERT_TRUE(CSmMDBBak(db).SaveBackup(archive));
  ASSERT_TRUE(cluster.Halt());
  SmResetMessages();
  CSmMDBBak bak(db);
  EXPECT_FALSE(bak.LoadBackup(archive, 2));
  std::vector<std::string> boxes;
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) boxes.push_back(box.text);
  EXPECT_EQ(boxes, std::vector<std::string>{kSmLostReadText});
  db.Close();
  app.m_dataTypes.clear();
}

// The tickets of the server database `name`, opened afresh.
std::vector<std::string> ServerTickets(const std::string& name) {
  CSmDatabase db(2);
  std::vector<std::string> rows[1];
  if (db.Open(name, SmPgLogin(2))) db.QueryStrings("Select T From Ticket Order By N", rows, 1);
  return rows[0];
}

// A worker of the server's own on the server database `name`, as autovacuum starts one there now
// and then: the apply worker of a subscription whose publisher takes the connection and never
// answers stays on the database, a process at "local" without a program's name, until the
// subscription is dropped.
class ServerWorkerOn {
 public:
  explicit ServerWorkerOn(std::string name) : m_name(std::move(name)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* bare = reinterpret_cast<sockaddr*>(&address);
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0 || bind(m_listener, bare, size) != 0 || listen(m_listener, 4) != 0 ||
        getsockname(m_listener, bare, &size) != 0)
      return;
    CSmDatabase db(2);
    m_made = db.Open(m_name, SmPgLogin(2)) &&
             db.ExecuteSQL("Create Subscription sm_worker Connection 'host=127.0.0.1 port=" +
                           std::to_string(ntohs(address.sin_port)) +
                           " dbname=none' Publication none With (connect=false)");
    m_made = m_made && db.ExecuteSQL("Alter Subscription sm_worker Set (slot_name='sm_worker')") &&
             db.ExecuteSQL("Alter Subscription sm_worker Enable");
  }
  ~ServerWorkerOn() {
    CSmDatabase db(2);
    if (m_made && db.Open(m_name, SmPgLogin(2))) {
      db.ExecuteSQL("Alter Subscription sm_worker Disable");
      db.ExecuteSQL("Alter Subscription sm_worker Set (slot_name=NONE)");
      db.ExecuteSQL("Drop Subscription sm_worker");
    }
    if (m_listener >= 0) close(m_listener);
  }
  ServerWorkerOn(const ServerWorkerOn&) = delete;
  ServerWorkerOn& operator=(const ServerWorkerOn&) = delete;

  // Whether the worker is on the database, and no client session there but that of `db`.
  ::testing::AssertionResult OnTheDatabaseBeside(CSmDatabase& db) const {
    if (!m_made) return ::testing::AssertionFailure() << "the subscription was not made";
    const std::string others =
        "Select Count(*) From pg_stat_activity Where datname=current_database() And "
        "pid<>pg_backend_pid() And ";
    for (int wait = 0; wait < 600; ++wait) {
      if (db.QueryInt(others + "backend_type='logical replication worker'") == 1 &&
          db.QueryInt(others + "backend_type='client backend'") == 0)
        return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "no worker on the database after 30 s";
  }

 private:
  std::string m_name;
  int m_listener = -1;
  bool m_made = false;
};

// A server database with the ticket "backed up" in its archive, then "changed" in place of it,
// open on `db`.
class MDBBakServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.m_dataTypes = {&tickets};
    SmFreshServerDatabase(db, name);
    app.AfterOpen(&db);
    ASSERT_TRUE(db.ExecuteSQL("Insert Into Ticket(N,W,T) Values(1,1,'backed up')"));
    ASSERT_TRUE(CSmMDBBak(db).SaveBackup(archive)) << CSmMessageService::Instance().LastText();
    ASSERT_TRUE(db.ExecuteSQL("Update Ticket Set T='changed'"));
    SmResetMessages();
  }
  void TearDown() override { app.m_dataTypes.clear(); }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      boxes.push_back(box.text);
    return boxes;
  }

  BackupApp app;
  TicketModule tickets;
  CSmDatabase db{2};
  const std::string name = SmServerTestName("bak", 48);
  const std::string archive = SmTestHome() + "/" + name + ".bak";
};

// Databases an administrator keeps beside the year's under the names a move between encodings
// or an earlier program gave them ("<name>_old", "<name>_restore") are none of the restore's:
// it goes through with them there, and each keeps what it holds.
TEST_F(MDBBakServerTest, DatabasesBesideTheYearsAreNeitherInTheWayNorTouched) {
  const std::vector<std::string> beside = {name + "_old", name + "_restore"};
  for (const std::string& other : beside) {
    CSmDatabase kept(2);
    ASSERT_NO_FATAL_FAILURE(SmFreshServerDatabase(kept, other));
    ASSERT_TRUE(kept.ExecuteSQL("Create Table Kept(K Long)"));
    ASSERT_TRUE(kept.ExecuteSQL("Insert Into Kept(K) Values(7)"));
  }
  EXPECT_TRUE(CSmMDBBak(db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_TRUE(db.IsOpen());
  db.Close();
  EXPECT_EQ(ServerTickets(name), std::vector<std::string>{"backed up"});
  for (const std::string& other : beside) {
    SCOPED_TRACE(other);
    CSmDatabase kept(2);
    ASSERT_TRUE(kept.Open(other, SmPgLogin(2)));
    EXPECT_EQ(kept.QueryInt("Select K From Kept"), 7);
    kept.Close();
    CSmDatabase(2).DropDatabase(SmPgLogin(2), other);
  }
}

// Another workstation on the database keeps it: the restore is refused before anything is
// written, in the box that names the workstation, and the database holds what it held.
TEST_F(MDBBakServerTest, AnotherWorkstationOnTheDatabaseKeepsItFromTheRestore) {
  CSmDatabase other(2);
  ASSERT_TRUE(other.Open(name, SmPgLogin(2)));
  EXPECT_FALSE(CSmMDBBak(db).LoadBackup(archive, 2));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(CSmMessageService::Instance().LastText().find(
                "上述机器上的程序正在使用当前数据库文件：\n" + name + "\n不能以独占方式打开它！"),
            std::string::npos)
      << CSmMessageService::Instance().LastText();
  EXPECT_EQ(other.QueryCountString("Max(T) From Ticket"), "changed");
}

// A worker of the server's own on the database is no workstation: the restore goes through
// beside it, in silence.
TEST_F(MDBBakServerTest, TheServersOwnWorkerOnTheDatabaseKeepsNothingFromTheRestore) {
  const ServerWorkerOn worker(name);
  ASSERT_TRUE(worker.OnTheDatabaseBeside(db));
  EXPECT_TRUE(CSmMDBBak(db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_TRUE(worker.OnTheDatabaseBeside(db));  // there all along
  EXPECT_EQ(ServerTickets(name), std::vector<std::string>{"backed up"});
}

// A view an administrator made on a table of the year depends on it: the restore cannot drop the
// table, says so with the server's reason in one box, and the year and the view stay as they
// were.
TEST_F(MDBBakServerTest, AnAdministratorsViewOnATableKeepsTheRestoreOff) {
  ASSERT_TRUE(db.ExecuteSQL("Create View TicketNames As Select T From Ticket"));
  EXPECT_FALSE(CSmMDBBak(db).LoadBackup(archive, 2));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("[2BP01]"), std::string::npos) << Boxes()[0];
  db.Close();
  EXPECT_EQ(ServerTickets(name), std::vector<std::string>{"changed"});
  CSmDatabase reopened(2);
  ASSERT_TRUE(reopened.Open(name, SmPgLogin(2)));
  EXPECT_EQ(reopened.QueryCountString("Max(T) From TicketNames"), "changed");
}

// The server drops the restore's connection while the user reads one of the restore's questions,
// before the restore has sent anything on it: the connection is opened again without a word, the
// year's tables are listed on it, and every one of them is replaced.
TEST_F(MDBBakServerTest, AConnectionDroppedWhileAQuestionIsReadIsOpenedAgainInSilence) {
  ASSERT_TRUE(db.ExecuteSQL("Create Table Extra(K Long)"));
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  CSmMessageService::Instance().WhileNextShown([&](const std::string&) {
    CSmDatabase master(2);
    ASSERT_TRUE(master.Open("master", SmPgLogin(2)));
    EXPECT_EQ(master.QueryInt("Select Count(pg_terminate_backend(pid,5000)) From pg_stat_activity "
                              "Where backend_type='client backend' And datname='" +
                              name + "'"),
              1);
  });
  EXPECT_TRUE(CSmMDBBak(db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"备份集中的表数目与当前数据文件中的表数目不一致，继续吗！"});
  // The table the backup does not hold was listed and dropped with the others.
  EXPECT_FALSE(db.TableExists("Extra"));
  db.Close();
  EXPECT_EQ(ServerTickets(name), std::vector<std::string>{"backed up"});
}

// The connection cut by the server in a step of the restore: as the second of the year's tables
// is dropped, as the second is made again, or just before the commit. The server takes the whole
// restore back, nothing more is sent on the spoiled transaction, the database holds what it held
// and one box says that nothing was saved (at the commit, in the restore's own words).
struct RestoreCut {
  const char* what;
  const char* event;  // the event whose second firing ends the restore's own session; none:
                      // the session is ended from another one just before the commit
};

class RestoreCutTest : public MDBBakServerTest, public ::testing::WithParamInterface<RestoreCut> {};

TEST_P(RestoreCutTest, ARestoreCutOffInAnyStepLeavesTheDatabaseAsItWas) {
  CSmMDBBak bak(db);
  if (GetParam().event) {
    // A sequence counts the firings whatever the transaction does.
    ASSERT_TRUE(db.ExecuteSQL("Create Sequence sm_firings"));
    ASSERT_TRUE(db.ExecuteSQL(
        "Create Function sm_cut() Returns event_trigger Language plpgsql As $$ Begin If "
        "nextval('sm_firings')=2 Then Perform pg_terminate_backend(pg_backend_pid()); End If; End "
        "$$"));
    ASSERT_TRUE(db.ExecuteSQL(std::string("Create Event Trigger sm_cut On ") + GetParam().event +
                              " Execute Function sm_cut()"));
  } else {
    bak.m_alongside = [&](CSmDatabase& restored) {
      CSmDatabase master(2);
      return master.Open("master", SmPgLogin(2)) &&
             master.QueryInt(
                 "Select Count(pg_terminate_backend(pid,5000)) From pg_stat_activity Where "
                 "backend_type='client backend' And datname='" +
                 name + "'") == 1 &&
             restored.IsOpen();
    };
  }
  EXPECT_FALSE(bak.LoadBackup(archive, 2));
  // A commit whose answer the drop cut off is looked up: the restore says it did not take place.
  const std::string box = GetParam().event
                              ? SmFailureMessage(SmDbFailure::LostConnection, {}, true)
                              : std::string("数据恢复失败！\n  当前数据文件没有改动。");
  EXPECT_EQ(Boxes(), std::vector<std::string>{box});
  db.Close();
  EXPECT_EQ(ServerTickets(name), std::vector<std::string>{"changed"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RestoreCutTest,
    testing::Values(RestoreCut{"TableDropped", "sql_drop"},
                    RestoreCut{"TableMadeAgain", "ddl_command_end When Tag In ('CREATE TABLE')"},
                    RestoreCut{"BeforeTheCommit", nullptr}),
    [](const testing::TestParamInfo<RestoreCut>& info) { return std::string(info.param.what); });

}  // namespace

// Table blocks byte for byte, on the data file and on the server: the columns in their groups,
// texts in the literal form cut to the column's width, and the header as the reader expects it.
namespace {

// Writes single table blocks, and lets a second connection change two tables between two
// blocks of a whole archive.
class ExposedBak : public CSmMDBBak {
 public:
  using CSmMDBBak::CSmMDBBak;
  std::string Block(const std::string& table) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    {
      CSmArchiveWriter out(buffer);
      ok = WriteTable(out, table) && out.Flush();
    }
    return ok ? buffer.data().toStdString() : "failed";
  }
  // One table block read from `in` into `target`.
  bool RestoreInto(CSmArchiveReader& in, CSmDatabase& target) {
    std::vector<std::string> tables;
    target.GetUserTables(&tables);
    return RestoreTable(in, &target, &tables);
  }
  bool WriteTable(CSmArchiveWriter& out, const std::string& table) override {
    if (MakeUpperCopy(table) == "PAIRB" && between) {
      const std::function<void()> run = std::move(between);
      between = nullptr;
      run();
    }
    return CSmMDBBak::WriteTable(out, table);
  }
  std::function<void()> between;
};

class PairModule : public CSmDataType {
 public:
  void CreateTables(CSmDatabase* db) override {
    for (const char* table : {"PairA", "PairB"}) {
      if (!db->TableExists(table))
        db->ExecuteSQL(std::string("Create Table ") + table + "(K Long)");
    }
  }
};

class ArchiveBytesTest : public AdminFileTest {
 protected:
  void SetUp() override {
    m_app.m_dataTypes = {&m_pairs};
    AdminFileTest::SetUp();
  }
  // Column names as the server's catalogue gives them back.
  std::string Name(std::string name) {
    if (GetParam() != 0) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
  }
  PairModule m_pairs;
};

TEST_P(ArchiveBytesTest, TableBlocksByteForByte) {
  ASSERT_TRUE(
      m_db->ExecuteSQL("Create Table Mix(T Char(6),N Long,B LongBinary,W Double,S Char(5))"));
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Mix(T,N,W,S) Values('a甘蔗甘',-2,0.1,'o''k|')"));
  ASSERT_TRUE(m_db->ExecuteSQL("Create Table Empty(N Long)"));
  ASSERT_TRUE(m_db->ExecuteSQL("Create Table Wide(T Char(255))"));
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Wide(T) Values('" + std::string(255, 'x') + "')"));
  ExposedBak bak(*m_db);

  // Integers, then numbers, then texts; the binary column is counted but not kept. The text is
  // cut to six bytes before a character would be split; the quote is doubled; "|" is the
  // full-width bar on the data file only.
  const std::string mix = std::string("\x0C", 1) + "Mix(" + Name("N,W,T,S") + ")" +
                          std::string(
                              "\x05\0\0\0"
                              "\x01\0\0\0"
                              "\x01\0\0\0"
                              "\x02\0\0\0"
                              "\x01\0\0\0",
                              20) +
                          "\xFE\xFF\xFF\xFF"
                          "\x9A\x99\x99\x99\x99\x99\xB9\x3F"
                          "\x05"
                          "a\xB8\xCA\xD5\xE1" +
                          (GetParam() == 0 ? "\x06o''k\xA3\xFC" : "\x05o''k|");
  EXPECT_EQ(bak.Block("Mix"), mix);
  EXPECT_EQ(bak.Block("Empty"), std::string("\x08", 1) + "Empty(" + Name("N") + ")" +
                                    std::string("\x01\0\0\0"
                                                "\x01\0\0\0"
                                                "\0\0\0\0"
                                                "\0\0\0\0"
                                                "\0\0\0\0",
                                                20));
  // 255 bytes take the long prefix.
  EXPECT_EQ(bak.Block("Wide"), std::string("\x07", 1) + "Wide(" + Name("T") + ")" +
                                   std::string("\x01\0\0\0"
                                               "\0\0\0\0"
                                               "\0\0\0\0"
                                               "\x01\0\0\0"
                                               "\x01\0\0\0"
                                               "\xFF\xFF\x00",
                                               23) +
                                   std::string(255, 'x'));
}

TEST_P(ArchiveBytesTest, HeaderByteForByte) {
  ASSERT_TRUE(m_db->ExecuteSQL("Update SysTab Set AN='ID42'"));
  ExposedBak bak(*m_db);
  bak.m_dataFile = "2016.tsa";
  bak.m_moduleId = 9;
  bak.m_unitName = "某单位";
  bak.m_operator = "系统管理员(101)";
  bak.m_time = "2016年12月07日10时30分";
  std::vector<std::string> tables;
  const int count = bak.GetTableList(tables);
  ASSERT_LT(count, 128);
  const std::string archive = SmTestHome() + "/header.bak";
  ASSERT_TRUE(bak.SaveBackup(archive));
  QFile file(QString::fromStdString(archive));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string bytes = file.readAll().toStdString();
  const std::string header = std::string(
                                 "\x0E\x02\x03\x06\x04\x08\x1B\x15\x10\x07/ID42"
                                 "\x08"
                                 "2016.tsa"
                                 "\x09\0\0\0"
                                 "\xE0\x07\0\0"
                                 "\x06\xC4\xB3\xB5\xA5\xCE\xBB"
                                 "\x0F\xCF\xB5\xCD\xB3\xB9\xDC\xC0\xED\xD4\xB1(101)"
                                 "\x16"
                                 "2016\xC4\xEA"
                                 "12\xD4\xC2"
                                 "07\xC8\xD5"
                                 "10\xCA\xB1"
                                 "30\xB7\xD6",
                                 78) +
                             static_cast<char>(count) + std::string(3, '\0');
  EXPECT_EQ(bytes.substr(0, header.size()), header);
}

TEST_P(ArchiveBytesTest, OnlyBinaryOrUnknownColumnsRefuseTheBackup) {
  const std::string archive = SmTestHome() + "/refused.bak";
  ASSERT_TRUE(m_db->ExecuteSQL("Create Table Bin(B LongBinary)"));
  EXPECT_EQ(ExposedBak(*m_db).Block("Bin"), "failed");
  EXPECT_FALSE(CSmMDBBak(*m_db).SaveBackup(archive));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(archive)));  // nothing half written
  ASSERT_TRUE(m_db->ExecuteSQL("Drop Table Bin"));
  ASSERT_TRUE(m_db->ExecuteSQL("Create Table Odd(N Long,D Date)"));
  SmResetMessages();
  EXPECT_FALSE(CSmMDBBak(*m_db).SaveBackup(archive));
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "表“" + Name("Odd") + "”的列“" + Name("D") + "”的类型不能备份！");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(archive)));
}

TEST_P(ArchiveBytesTest, ChangeCommittedBetweenTwoTablesIsInBothOrNeither) {
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairA(K) Values(1)"));
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairB(K) Values(1)"));
  CSmDatabase other(GetParam());
  ASSERT_TRUE(other.Open(m_db->GetFileName(true), m_db->GetConnInfo()));
  other.SetQueryTimeout(1);
  ExposedBak bak(*m_db);
  bool committed = false;
  bak.between = [&] {
    // On the data file the backup holds the write lock: the change waits, then gives up.
    if (!other.BeginTrans()) return;
    committed = other.ExecuteSQL("Insert Into PairA(K) Values(2)") &&
                other.ExecuteSQL("Insert Into PairB(K) Values(2)") && other.CommitTrans();
    if (!committed) other.Rollback();
  };
  const std::string archive = SmTestHome() + "/pairs.bak";
  ASSERT_TRUE(bak.SaveBackup(archive));
  EXPECT_EQ(committed, GetParam() != 0);
  other.Close();
  SmResetMessages();
  ASSERT_TRUE(CSmMDBBak(*m_db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From PairA"), 1);
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From PairB"), 1);
}

TEST_P(ArchiveBytesTest, CutOrMiscountedArchivesChangeNothing) {
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairA(K) Values(1)"));
  const std::string archive = SmTestHome() + "/cut.bak";
  ASSERT_TRUE(CSmMDBBak(*m_db).SaveBackup(archive));
  QFile file(QString::fromStdString(archive));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string whole = file.readAll().toStdString();
  file.close();
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairA(K) Values(2)"));
  // PairB's row count (after its name and four counts) raised to rows the file cannot hold.
  const size_t name = MakeUpperCopy(whole).find("PAIRB(K)");
  ASSERT_NE(name, std::string::npos);
  std::string miscounted = whole;
  miscounted[name + 8 + 16 + 2] = '\x10';
  const std::string cases[] = {whole.substr(0, 30), whole.substr(0, whole.size() / 3),
                               whole.substr(0, whole.size() - 2), miscounted};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    SmResetMessages();
    EXPECT_FALSE(CSmMDBBak(*m_db).LoadBackup(archive, 2));
    EXPECT_FALSE(CSmMessageService::Instance().Shown().empty());  // the user is told
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From PairA"), 2);
    EXPECT_TRUE(m_db->IsOpen());
  }
}

// Every row of every table of the data file, each as its values in column-group order,
// sorted within its table.
std::map<std::string, std::vector<std::string>> EveryRow(CSmDatabase& db) {
  std::map<std::string, std::vector<std::string>> all;
  std::vector<std::string> tables;
  CSmMDBBak(db).GetTableList(tables);
  for (const std::string& table : tables) {
    std::vector<std::string> groups[4];
    db.GetTableColumns(table, groups);
    CSmQuery query(static_cast<int>(groups[0].size()), static_cast<int>(groups[1].size()),
                   static_cast<int>(groups[2].size()), &db);
    std::string list;
    for (int group = 0; group < 3; ++group) {
      query.SetFieldNames(group, groups[group]);
      for (const std::string& name : groups[group]) list += (list.empty() ? "" : ",") + name;
    }
    std::vector<std::string>& rows = all[MakeUpperCopy(table)];
    if (!query.Open("Select " + list + " From " + table)) {
      rows.push_back("(not read)");
      continue;
    }
    for (; !query.IsEOF(); query.MoveNext()) {
      std::string row;
      for (size_t i = 0; i < groups[0].size(); ++i)
        row += std::to_string(query.GetInt(static_cast<int>(i))) + "|";
      for (size_t i = 0; i < groups[1].size(); ++i)
        row += FormatStr("%.17g|", query.GetDouble(static_cast<int>(i)));
      for (size_t i = 0; i < groups[2].size(); ++i)
        row += query.GetString(static_cast<int>(i)) + "|";
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
  }
  return all;
}

TEST_P(ArchiveBytesTest, WholeDataFileComesBackRowForRow) {
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairA(K) Values(1)"));
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairA(K) Values(-7)"));
  ASSERT_TRUE(m_db->ExecuteSQL(
      "Insert Into SmFormList(nFlag,nForm,sFna,nOpen,nTopNum) Values(257,3,'农户''年报表',1,2)"));
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into SysCsTab(CS,CSN,CSNA,CSVAL) Values(9130,5,'甘蔗款','" +
                               std::string(150, 'x') + "')"));
  const auto before = EveryRow(*m_db);
  ASSERT_EQ(before.at("PAIRB").size(), 0u);
  ASSERT_EQ(before.at("PAIRA").size(), 2u);
  // The data file's indexes, built again once the rows are in.
  auto indexes = [this] {
    std::vector<std::string> named[2];
    if (GetParam() == 0)
      m_db->QueryStrings(
          "Select name,sql From sqlite_master Where type='index' And sql Is Not Null Order By name",
          named, 2);
    return std::pair(named[0], named[1]);
  };
  const auto indexesBefore = indexes();
  ASSERT_EQ(indexesBefore.first.empty(), GetParam() != 0);
  const std::string archive = SmTestHome() + "/whole.bak";
  ASSERT_TRUE(CSmMDBBak(*m_db).SaveBackup(archive));

  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairB(K) Values(5)"));
  ASSERT_TRUE(m_db->ExecuteSQL("Delete From PairA"));
  ASSERT_TRUE(m_db->ExecuteSQL("Delete From SmFormList"));
  ASSERT_TRUE(m_db->ExecuteSQL("Update SysCsTab Set CSVAL='changed'"));
  SmResetMessages();
  ASSERT_TRUE(CSmMDBBak(*m_db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  EXPECT_EQ(EveryRow(*m_db), before);
  EXPECT_EQ(indexes(), indexesBefore);
}

// An archive made by hand: the header of this data file and the table blocks given.
struct CraftedBlock {
  std::string head;
  std::vector<int32_t> counts;  // total, integers, numbers, texts, rows
  std::function<void(CSmArchiveWriter&)> rows;
};

std::string CraftArchive(CSmDatabase& db, int32_t tableCount,
                         const std::vector<CraftedBlock>& blocks) {
  CSmMDBBak like(db);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    CSmArchiveWriter out(buffer);
    out.WriteText(CSmMDBBak::kMarker + "/" + like.m_currentCode);
    out.WriteText(like.m_dataFile);
    out.WriteInt(like.m_moduleId);
    out.WriteInt(like.m_year);
    out.WriteText(like.m_unitName);
    out.WriteText(like.m_operator);
    out.WriteText(like.m_time);
    out.WriteInt(tableCount);
    for (const CraftedBlock& block : blocks) {
      out.WriteText(block.head);
      for (int32_t count : block.counts) out.WriteInt(count);
      if (block.rows) block.rows(out);
    }
  }
  return buffer.data().toStdString();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Texts that would end the statement they were pasted into, and names that would carry one:
// the texts are stored as they stand, the names are refused, and no statement of theirs runs.
TEST_P(ArchiveBytesTest, HostileTextsAreStoredAsTheyStandAndRunNothing) {
  const std::vector<std::string> hostile = {
      "x'); Create Table Pwned(K Long); --",
      "'; Update SysTab Set NA='pwned'; Drop Table PairB; --",
      "a''b",
      "1;2;3 \\'\\",
      "甘蔗'); Delete From PairA; Select ('",
  };
  const auto rows = [&](CSmArchiveWriter& out) {
    for (size_t n = 0; n < hostile.size(); ++n) {
      out.WriteInt(77);
      out.WriteInt(static_cast<int32_t>(n));
      out.WriteText(hostile[n]);
      out.WriteText(hostile[n]);
    }
  };
  const std::string archive = SmTestHome() + "/hostile.bak";
  WriteFile(
      archive,
      CraftArchive(*m_db, 2,
                   {{"PairA(K)", {1, 1, 0, 0, 1}, [](CSmArchiveWriter& out) { out.WriteInt(5); }},
                    {"SysCsTab(CS,CSN,CSNA,CSVAL)",
                     {4, 2, 0, 2, static_cast<int32_t>(hostile.size())},
                     rows}}));
  SmResetMessages();
  ASSERT_TRUE(CSmMDBBak(*m_db).LoadBackup(archive, 2)) << CSmMessageService::Instance().LastText();
  std::vector<std::string> stored[2];
  m_db->QueryStrings("Select rtrim(CSNA),rtrim(CSVAL) From SysCsTab Where CS=77 Order By CSN",
                     stored, 2);
  std::vector<std::string> expected = hostile;
  expected[2] = "a'b";  // a doubled quote is the archive's way of writing one
  EXPECT_EQ(stored[0], expected);
  EXPECT_EQ(stored[1], expected);
  EXPECT_FALSE(m_db->TableExists("Pwned"));
  EXPECT_TRUE(m_db->TableExists("PairB"));
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From PairA"), 1);
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysTab Where NA='pwned'"), 0);

  // A statement hidden in a table's or a column's name is no name of the data file.
  const auto one = [](CSmArchiveWriter& out) { out.WriteInt(9); };
  const struct {
    const char* head;
    const char* said;
  } names[] = {
      {"PairA(K) Values(9); Create Table Pwned(K Long); --(K)",
       "备份件中数据表“PairA”的列“K) Values(9); Create Table Pwned(K Long); --(K”"},
      {"PairA;Create Table Pwned(K Long)(K)", "备份件中的数据表“PairA;Create Table Pwned”"},
      {"PairA(K,K)", "备份件中数据表“PairA”的列“K”"},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name.head);
    const bool twoColumns = std::string(name.head) == "PairA(K,K)";
    WriteFile(archive, CraftArchive(*m_db, 1,
                                    {{name.head,
                                      {twoColumns ? 2 : 1, twoColumns ? 2 : 1, 0, 0, 1},
                                      [&](CSmArchiveWriter& out) {
                                        one(out);
                                        if (twoColumns) one(out);
                                      }}}));
    SmResetMessages();
    EXPECT_FALSE(CSmMDBBak(*m_db).LoadBackup(archive, 2));
    EXPECT_EQ(CSmMessageService::Instance().LastText().rfind(name.said, 0), 0u)
        << CSmMessageService::Instance().LastText();
    EXPECT_FALSE(m_db->TableExists("Pwned"));
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From PairA"), 1);
  }
}

// Counts read from an archive are checked before they are used or added: each crafted count is
// refused with a message, and the data file stays as it was.
TEST_P(ArchiveBytesTest, CraftedCountsAreRefused) {
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairA(K) Values(1)"));
  const int32_t most = std::numeric_limits<int32_t>::max();
  const auto block = [](std::vector<int32_t> counts) {
    return CraftedBlock{"PairA(K)", std::move(counts),
                        [](CSmArchiveWriter& out) { out.WriteInt(2); }};
  };
  const struct {
    const char* what;
    int32_t tables;
    std::vector<int32_t> counts;
  } cases[] = {
      {"tables", most, {1, 1, 0, 0, 1}},
      {"negative tables", -1, {1, 1, 0, 0, 1}},
      {"rows", 1, {1, 1, 0, 0, most}},
      {"negative rows", 1, {1, 1, 0, 0, -5}},
      {"columns that overflow a sum", 1, {most, most, most, 2, 1}},
      {"negative columns", 1, {1, 2, -1, 0, 1}},
      {"more listed than there are", 1, {1, 1, 1, 0, 1}},
      {"none listed", 1, {1, 0, 0, 0, 1}},
      {"too many columns", 1, {5000, 5000, 0, 0, 1}},
  };
  const std::string archive = SmTestHome() + "/counts.bak";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(archive, CraftArchive(*m_db, c.tables, {block(c.counts)}));
    SmResetMessages();
    EXPECT_FALSE(CSmMDBBak(*m_db).LoadBackup(archive, 2));
    EXPECT_EQ(CSmMessageService::Instance().LastText(),
              "备份件已损坏或不完整，不能恢复！\n当前数据文件没有任何改动。");
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From PairA"), 1);
  }
  // A text whose length runs past the end of the file.
  std::string bytes = CraftArchive(*m_db, 1, {block({1, 0, 0, 1, 1})});
  bytes.resize(bytes.size() - 4);
  bytes += std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7);
  WriteFile(archive, bytes);
  SmResetMessages();
  EXPECT_FALSE(CSmMDBBak(*m_db).LoadBackup(archive, 2));
  EXPECT_FALSE(CSmMessageService::Instance().Shown().empty());
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From PairA"), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveBytesTest, testing::Values(0, 2));

// A table that keeps each number once by its own key, restored in blocks: one row fewer than a
// block holds, as many, one more, one fewer than two blocks hold, and two and a half blocks' worth.
class CaneModule : public CSmDataType {
 public:
  void CreateTables(CSmDatabase* db) override {
    if (!db->TableExists("Cane"))
      db->ExecuteSQL("Create Table Cane(K Long Primary Key,W Double,T Char(20))");
  }
};

class RestoreBlocksTest : public ArchiveBytesTest {
 protected:
  void SetUp() override {
    ArchiveBytesTest::SetUp();
    m_app.m_dataTypes.push_back(&m_cane);
    m_cane.CreateTables(m_db);
    const std::vector<std::string> groups[3] = {{"K"}, {"W"}, {"T"}};
    m_blockRows = static_cast<int>(CSmBlockInsert(*m_db, "Cane", groups).BlockRows());
  }
  static std::string Text(int k) { return FormatStr("行%05d", k); }
  // The archive's block of the table Cane with rows 1 to `rows`: K key(k), W k/4, T Text(k).
  static std::string CaneBlock(
      int rows, const std::function<int(int)>& key = [](int k) { return k; }) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      CSmArchiveWriter out(buffer);
      out.WriteText("Cane(K,W,T)");
      for (int32_t count : {3, 1, 1, 1, rows}) out.WriteInt(count);
      for (int k = 1; k <= rows; ++k) {
        out.WriteInt(key(k));
        out.WriteDouble(k / 4.0);
        out.WriteText(Text(k));
      }
    }
    return buffer.data().toStdString();
  }
  // Rows 1 to `rows`: K k, W k/4, T Text(k).
  void Fill(int rows) {
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From Cane"));
    ASSERT_TRUE(m_db->BeginTrans());
    for (int k = 1; k <= rows; ++k) {
      ASSERT_TRUE(m_db->ExecuteBound(
          "Insert Into Cane(K,W,T) Values(?,?,?)", {},
          {SmDbValue::OfInt(k), SmDbValue::OfDouble(k / 4.0), SmDbValue::OfText(Text(k))}));
    }
    ASSERT_TRUE(m_db->CommitTrans());
  }
  // Whether a side file or database of a restore was left behind.
  bool SideLeft() {
    const std::string side = m_db->GetFileName(true) + "_restore";
    if (GetParam() == 0) return QFile::exists(QString::fromStdString(side));
    return m_db->DatabaseExists(side) != 0;
  }
  CaneModule m_cane;
  int m_blockRows = 0;
};

// Where each row of Cane's block starts in an archive's bytes.
std::vector<size_t> CaneRowStarts(const std::string& bytes, const std::string& head, int rows) {
  std::vector<size_t> starts;
  const size_t at = bytes.find(head);
  if (at == std::string::npos) return starts;
  CSmArchiveReader in(std::string_view(bytes).substr(at + head.size() + 5 * 4));
  for (int r = 0; r < rows; ++r) {
    starts.push_back(at + head.size() + 5 * 4 + in.Position());
    int32_t k = 0;
    double w = 0;
    std::string t;
    if (!in.ReadInt(k) || !in.ReadDouble(w) || !in.ReadRawText(t)) return {};
  }
  return starts;
}

// A row that shares its key with another, or whose text does not read, in the first block or the
// last, or an archive cut in the last block: the whole restore is refused and every table stays
// as it was, with no side file or database left. Without a fault, every row arrives once.
TEST_P(RestoreBlocksTest, EachBlockEdgeRestoresWholeOrRefusesWhole) {
  ASSERT_GT(m_blockRows, 1);
  const std::string archive = SmTestHome() + "/blocks.bak";
  const std::string head = Name("Cane(K,W,T)");
  const std::string table = Name("Cane");
  for (const int rows :
       {m_blockRows - 1, m_blockRows, m_blockRows + 1, 2 * m_blockRows - 1, m_blockRows * 5 / 2}) {
    SCOPED_TRACE(testing::Message() << rows << " rows, " << m_blockRows << " a block");
    ASSERT_NO_FATAL_FAILURE(Fill(rows));
    ASSERT_TRUE(CSmMDBBak(*m_db).SaveBackup(archive));
    const auto backedUp = EveryRow(*m_db);
    ASSERT_EQ(backedUp.at("CANE").size(), static_cast<size_t>(rows));
    ASSERT_TRUE(m_db->ExecuteSQL("Update Cane Set W=-1 Where K=2"));
    ASSERT_TRUE(m_db->ExecuteSQL("Insert Into PairA(K) Values(7)"));
    const auto now = EveryRow(*m_db);
    QFile file(QString::fromStdString(archive));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string whole = file.readAll().toStdString();
    file.close();
    const std::vector<size_t> starts = CaneRowStarts(whole, head, rows);
    ASSERT_EQ(starts.size(), static_cast<size_t>(rows));
    enum Fault { kNone, kSharedKey, kUnreadable, kCut };
    const struct {
      const char* what;
      Fault fault;
      int row;  // the row changed (from 0)
    } cases[] = {
        {"a key twice in the first block", kSharedKey, 1},
        {"a key of the first block again in the last", kSharedKey, rows - 1},
        {"an unreadable text in the first block", kUnreadable, 0},
        {"an unreadable text in the last block", kUnreadable, rows - 1},
        {"the archive cut in the last block", kCut, rows - 1},
        {"nothing wrong", kNone, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::string bytes = whole;
      std::string said;
      switch (c.fault) {
        case kNone:
          break;
        case kSharedKey:  // the key of the first row
          bytes.replace(starts[c.row], 4, whole, starts[0], 4);
          said = "备份件中数据表“" + table +
                 "”有重复的记录，数据没有恢复！\n当前数据文件没有任何改动。";
          break;
        case kUnreadable:  // a byte that starts no character of the code page
          bytes[starts[c.row] + 4 + 8 + 1] = '\xFF';
          said = FormatStr("备份件中数据表“%s”第%d行有不能识别的文字，数据没有恢复！",
                           table.c_str(), c.row + 1);
          break;
        case kCut:  // within the row's number
          bytes.resize(starts[c.row] + 4 + 3);
          said = "备份件已损坏或不完整，不能恢复！\n当前数据文件没有任何改动。";
          break;
      }
      WriteFile(archive, bytes);
      SmResetMessages();
      EXPECT_EQ(CSmMDBBak(*m_db).LoadBackup(archive, 2), c.fault == kNone);
      EXPECT_EQ(CSmMessageService::Instance().LastText(), said);
      EXPECT_LE(CSmMessageService::Instance().Shown().size(), 1u);
      EXPECT_EQ(EveryRow(*m_db), c.fault == kNone ? backedUp : now);
      EXPECT_FALSE(SideLeft());
    }
  }
}

// The rows of a table reach the database in a statement a block, not one a row, after the one
// that empties the table: a thousand rows a block of the data file's multi-row insert (three
// columns), five thousand whole columns a block on the server. A block one row short of whole,
// and a whole one with one short after it, arrive as exactly their rows.
TEST_P(RestoreBlocksTest, RowsGoInAStatementABlock) {
  struct Case {
    int rows;
    int blocks;
  };
  const std::vector<Case> cases =
      GetParam() == 0 ? std::vector<Case>{{999, 1}, {1000, 1}, {1001, 2}, {1999, 2}, {2500, 3}}
                      : std::vector<Case>{{4999, 1}, {5000, 1}, {5001, 2}, {9999, 2}, {12500, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows");
    const std::string bytes = CaneBlock(c.rows);
    CSmArchiveReader in(bytes);
    ExposedBak bak(*m_db);
    SmResetMessages();
    const long long before = m_db->StatementsSent();
    ASSERT_TRUE(bak.RestoreInto(in, *m_db)) << CSmMessageService::Instance().LastText();
    EXPECT_EQ(m_db->StatementsSent() - before, 1 + c.blocks);
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From Cane"), c.rows);
    EXPECT_EQ(m_db->QueryInt("Select Sum(K) From Cane"),
              static_cast<long>(c.rows) * (c.rows + 1) / 2);
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From Cane Where W*4<>K Or T Is Null"), 0);
    for (const int k : {1, c.rows - 1, c.rows}) {
      EXPECT_EQ(m_db->QueryCountString(FormatStr("Max(T) From Cane Where K=%d", k)), Text(k)) << k;
    }
  }
}

// A block the engine refuses (a key twice in the first of two and a half blocks) ends the
// table's rows there: the blocks after it are not sent, and nothing of them is stored.
TEST_P(RestoreBlocksTest, ARefusedBlockEndsTheRowsThere) {
  const int rows = m_blockRows * 5 / 2;
  const std::string bytes = CaneBlock(rows, [](int k) { return k == 2 ? 1 : k; });
  CSmArchiveReader in(bytes);
  ExposedBak bak(*m_db);
  SmResetMessages();
  const long long before = m_db->StatementsSent();
  EXPECT_FALSE(bak.RestoreInto(in, *m_db));
  EXPECT_EQ(m_db->StatementsSent() - before, 2) << "the table emptied, its first block refused";
  EXPECT_EQ(CSmMessageService::Instance().Shown().size(), 1u);
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From Cane"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestoreBlocksTest, testing::Values(0, 2));

}  // namespace
