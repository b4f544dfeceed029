#pragma once
// Kinds 1 and 2: a server database through the ODBC C API. Kind 1 connects through a data
// source ("DSN=%s;UID=%s;PWD=%s;DATABASE=%s", and the data source's server when the login
// names one); kind 2 names the server and an ODBC driver
// (the workstation setting "OdbcDriver"). Statements arrive in the server form; when the
// driver says the server is PostgreSQL they are adapted by SmSqlDialectPg.
//
// Rows come in blocks as they are read. PostgreSQL's driver would hold a whole result in memory,
// so a SELECT there is read through a server cursor of its own (SmPgDeclareCursorSql), kBlockRows
// rows a fetch; SQL Server's driver streams a forward-only result as it is read.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/SmConnInfo.h"
#include "core/SmDbBackend.h"
#include "core/SmPgProbe.h"
#include "core/SmSqlDialect.h"

class CSmConnectionThread;
class CSmOdbcCursor;

// How long a statement, a commit or a block of rows waits for the server at most. Past it the
// server counts as not answering (a server process that hangs, a network that holds what it was
// given): the statement fails under kSmNoAnswerState and the connection is given up, as a lost
// one is. The tests set it shorter.
inline constexpr std::chrono::seconds kSmServerAnswerBound{30};
void SmSetServerAnswerBound(std::chrono::milliseconds bound);
// Why a statement fails on a connection given up so: what the program found (a box says it in
// the sentence of its state).
std::string SmGivenUpText();

// What a data source of PostgreSQL's driver sets itself in odbc.ini, beyond its server and login.
struct SmPgSourceOptions {
  std::string pqopt;    // the client library's options ("keepalives_idle=20 sslmode=require")
  std::string sslmode;  // its SSLmode, as written; empty when it sets none
  bool setsKeepaliveTime = false;
  bool setsKeepaliveInterval = false;
};

class CSmOdbcBackend : public CSmDbBackend, private CSmSqlSchema {
 public:
  // The rows of one fetch through a server cursor.
  static constexpr int kBlockRows = 1000;
  // The shortest log-in time, in seconds.
  static constexpr int kShortestLoginTimeout = 3;

  explicit CSmOdbcBackend(int kind) : m_kind(kind) {}
  ~CSmOdbcBackend() override;
  CSmOdbcBackend(const CSmOdbcBackend&) = delete;
  CSmOdbcBackend& operator=(const CSmOdbcBackend&) = delete;

  // Also resolves the driver the connection goes through (and a data source's own options).
  void SetConnInfo(const CSmConnInfo& settings) override;
  // A log-in's time is kShortestLoginTimeout at least: the driver's own time for the server to
  // take the connection ends a second before it, and counts in whole seconds, 2 at least.
  void SetLoginTimeout(int seconds) override {
    m_loginTimeout = seconds > 0 ? std::max(seconds, kShortestLoginTimeout) : seconds;
  }
  // Connects to database `name`. "master" is the server's maintenance database (on
  // PostgreSQL "postgres"). The data source is read again first, as odbc.ini holds it now; one
  // whose settings leave the channel's encryption to chance (SmPgSourceTlsOf) is not connected
  // to at all, its reason under kSmSourceSettingsState.
  bool Open(const std::string& name) override;
  void Close() override;
  // Open still when the connection was given up: every statement fails as on a lost one.
  bool IsOpen() const override { return m_dbc != nullptr || m_givenUp; }
  bool InCall() const override { return m_waiting; }
  bool GivenUp() const override { return m_givenUp; }
  std::string Name() const override { return m_name; }
  std::string DbmsName() const override { return m_dbms; }
  void SetQueryTimeout(int seconds) override { m_timeout = seconds; }

  bool Execute(const std::string& sql, std::string* error,
               std::span<const SmDbValue> params = {}) override;
  long long RowsChanged() const override { return m_rowsChanged; }
  std::unique_ptr<CSmDbCursor> Query(const std::string& sql, std::string* error,
                                     SmFetch fetch = SmFetch::InBlocks) override;

  // A failed statement inside a transaction spoils it (PostgreSQL aborts it): later
  // statements are refused and the commit rolls back and fails. A nested transaction is a
  // savepoint: rolling it back (or committing it spoiled, which rolls it back and fails) makes
  // the transaction around it usable again.
  bool BeginTrans() override;
  bool CommitTrans() override;
  bool Rollback() override;
  int TransDepth() const override { return m_transDepth; }
  std::optional<long long> TransactionId() const override;
  std::string TransError() const override { return m_transError; }

  bool GetTables(std::vector<std::string>& names, bool withSystem) override;
  bool GetColumns(const std::string& table, std::vector<SmDbColumn>& columns) override;
  void ForgetCatalogue() override {
    m_tablesLoaded = false;
    m_columnTypes.clear();
    m_catalogue = {};
  }

  // The statement as the server runs it; nothing, with the reason in `error`, for a statement
  // nested too deep to adapt.
  std::optional<std::string> Adapt(const std::string& sql, std::string* error = nullptr);
  // The ODBC connection string for database `name` (the password included).
  std::string ConnectionString(const std::string& name) const;
  // The last connection failure's diagnostics.
  std::string ConnectError() const override { return m_connectError; }
  std::optional<std::vector<std::string>> TakeSessionRow() override {
    return std::exchange(m_sessionRow, std::nullopt);
  }

 private:
  friend class CSmOdbcCursor;

  // A server cursor and the transaction depth it was declared at (0: outside any), which a
  // rollback of that level drops and a commit hands to the level around it.
  struct ServerCursor {
    std::string name;
    int depth = 0;
  };

  // Reads the driver and the data source's own options (kind 1) as they are now.
  void ReadDataSource();
  // Whether the data source's settings are refused (PostgreSQL's driver): its reason set.
  bool SourceRefused();
  // Whether the user name is refused (PostgreSQL's driver, which takes a name in braces with
  // them: one that cannot stand in the connection string as it is): its reason set.
  bool UserRefused();
  // Connects on the connection's thread, waiting no longer than the log-in's time for it (the
  // driver's own questions to the server and the session's settings included), nor than the
  // log-in it is part of lasts.
  bool Connect(const std::string& name);
  bool OpenDatabase(const std::string& name);
  // What the program finds out itself of a connection to PostgreSQL's `database` that the driver
  // refused with its one state for every cause after `took` (SmPgProbe.h): a line of the
  // reason with the state of what was found (the server's own, or kSmNoSuchHostState ...),
  // empty when nothing was.
  std::string ConnectFinding(const std::string& database, std::chrono::steady_clock::duration took);
  // The client library's parameters of a session on `database` at `host` and `port` as the
  // driver asks for it: the login, the data source's pqopt and the strongest encryption it asks
  // for anywhere.
  SmPgParams ProbeParams(const std::string& database, const std::string& host, int port) const;
  // The server's host and port as the connection reaches them.
  void ServerAddress(std::string& host, int& port) const;
  // Runs `sql` as it is written (not adapted), its result not read; false when it failed, with
  // the reason in `error` (emptied when it ran).
  bool RunAsIs(const std::string& sql, std::string* error = nullptr);
  // The ODBC driver the connection goes through (kind 1: the data source's).
  const std::string& Driver() const { return m_driver; }
  bool IsTable(std::string_view name) override;
  SmSqlType ColumnType(std::string_view table, std::string_view column) override;
  // Whether a statement is refused (`error` set): the connection is not open, or (`inSpoiled`) a
  // failed statement has spoiled the transaction.
  bool Refused(std::string* error, bool inSpoiled = true) const;
  // Turns autocommit off or on outside a transaction.
  bool SetAutocommit(bool on);
  // Runs the savepoint statement of the innermost nested transaction (the PostgreSQL form, or
  // SQL Server's, where null means there is nothing to run).
  bool RunSavepointStep(const char* pgStep, const char* sqlServerStep);
  // Commits or rolls back the outermost transaction and goes back to autocommit.
  bool EndOutermost(bool commit);
  void Failed();
  // Makes an ODBC call that may wait for the server on the connection's thread, the statements
  // let go since the last call freed there first, waiting until `deadline` at most with the
  // windows painted: what the call returned; nothing when the deadline came first or the
  // connection was closed meanwhile (the connection is its thread's then). SQL_ERROR at once while
  // another call waits. The call owns what it needs, and what it finds out, once it has begun:
  // a call left to the thread goes on there.
  std::optional<int> Call(std::function<int()> call,
                          std::chrono::steady_clock::time_point deadline);
  // A call for as long as the server may take to answer, and no longer than the log-in it is part
  // of lasts (SmLogInBound.h); past that the connection is given up.
  std::optional<int> Wait(std::function<int()> call);
  // Why a call did not return: the connection was given up, or closed while it waited.
  std::string NotReturnedText() const;
  // The connection is left to its thread, which frees its handles once the call it makes returns;
  // the open transaction, cursors and prepared statement go with it.
  void GiveUp();
  // The connection's handles are no longer the program's: its thread frees them once its call
  // returns. The cursors read no more rows, said as `why`.
  void LeaveToThread(const std::string& why);
  // Lets the connection go: rolled back and disconnected on its thread, waiting for the server as
  // long as a statement may.
  void Disconnect();
  // A statement handle no longer used, freed by the connection's next call (letting it go may ask
  // the server).
  void FreeLater(void* statement);
  // A transaction step on a connection given up: it fails, said as `m_transError`.
  bool StepGivenUp(bool ends);
  // A transaction step while a call waits for the server (the windows painted meanwhile asked for
  // it): refused, said as `m_transError`.
  bool StepInFlight();
  // Settles the cursors of transaction level `level` (CSmOdbcCursor) as it ends: a commit hands
  // them to the level around it, a rollback drops those the server has dropped.
  void EndLevel(int level, bool committed);
  // A server cursor whose rows are no longer read is closed by the next read the connection
  // sends, in the same message (no round trip of its own); while a failed statement spoils the
  // transaction, once it has been rolled back (if the cursor outlives that).
  void CloseServerCursor(const ServerCursor& cursor);
  // The statements that close the cursors left to close, and how many, for the next read's
  // message; none while the transaction is spoiled.
  std::pair<std::string, int> TakeCursorsToClose();
  // The prepared statement kept while a transaction lasts (a statement run again and again with
  // other values is prepared once) is let go.
  void DropPrepared();

  int m_kind;
  CSmConnInfo m_settings;
  std::string m_driver;
  SmPgSourceOptions m_source;  // kind 1: what the data source sets itself
  void* m_env = nullptr;
  void* m_dbc = nullptr;
  std::shared_ptr<CSmConnectionThread> m_thread;  // where calls that wait for the server are made
  bool m_givenUp = false;                         // the server did not answer in time
  bool m_waiting = false;                         // a call is at the server
  // PostgreSQL's driver, its own reading of rows through cursors turned off: it holds a result
  // whole as the statement runs, and sends the server nothing to fetch a row, describe a column
  // or set autocommit. Another driver may: rows are read through the connection's thread then.
  bool m_pgDriver = false;
  std::vector<void*> m_unfreed;  // statements let go, freed by the next call
  std::string m_name;
  std::string m_dbms;
  std::string m_connectError;
  std::optional<std::vector<std::string>> m_sessionRow;  // read as the connection was made
  int m_timeout = 0;
  int m_loginTimeout = 15;  // seconds
  int m_driverTimeout = 0;  // the driver's own, of the last connection made (seconds; 0: none)
  int m_transDepth = 0;
  long long m_rowsChanged = 0;
  bool m_transFailed = false;
  // The server's id of the open transaction, read with the statements that run in it on
  // PostgreSQL (0: none given yet), and whether a statement since may have given it one unread.
  long long m_transactionId = 0;
  bool m_transactionIdUnread = false;
  bool m_idPrepared = false;   // the connection prepared the read of the id
  std::string m_transError;    // why the last transaction step failed
  void* m_prepared = nullptr;  // the kept prepared statement
  std::string m_preparedText;
  std::string m_lastBoundText;  // the last statement with bound values run in the transaction
  // The open cursors, told when the connection closes or their transaction level ends.
  std::vector<CSmOdbcCursor*> m_cursors;
  long long m_cursorsMade = 0;  // names the next server cursor
  // Server cursors to close with the next read (once a spoiled transaction has been rolled back).
  std::vector<ServerCursor> m_closeLater;
  // What the log-in under way has read of the catalogue (its tables, without and with the system's,
  // and the columns of tables), dropped when the schema changes.
  struct Catalogue {
    unsigned long long logIn = 0;
    std::optional<std::vector<std::string>> tables[2];
    std::map<std::string, std::vector<SmDbColumn>> columns;  // lower-case names
  };
  Catalogue m_catalogue;
  // The log-in's, emptied when another log-in (or none) is under way.
  Catalogue& LogInCatalogue();
  // Column types of the tables for the `+` rewrite, dropped when the schema changes.
  bool m_tablesLoaded = false;
  std::vector<std::string> m_tables;
  std::map<std::string, std::map<std::string, SmSqlType>> m_columnTypes;  // lower-case names
};

// The ODBC driver of kind 2, from the workstation setting "OdbcDriver" under the program key
// (default "PostgreSQL Unicode").
std::string SmOdbcDriverName();
// The program key the setting is read under (the application sets it at start-up).
void SmSetOdbcSettingsKey(const std::string& programKey);
// Whether the ODBC driver (its name or description) is PostgreSQL's.
bool SmIsPgDriver(const std::string& driver);

// Data sources of the ODBC driver manager: names and driver descriptions; -1 when no
// environment can be allocated.
int ListOdbcDataSources(std::vector<std::string>& names, std::vector<std::string>& drivers);
// The driver of a data source, or empty when there is no such data source.
std::string SmDataSourceDriver(const std::string& name);
// The user a data source names itself (its "Username" in the user's or the system's odbc.ini);
// empty when it names none.
std::string SmDataSourceUser(const std::string& name);
// The names of the data sources of `driver` (compared without regard to case).
int ListOdbcDataSourcesOfDriver(std::vector<std::string>& names, const std::string& driver);

// The installer's requests on a user data source.
enum SmDsnRequest { SM_DSN_ADD = 1, SM_DSN_CONFIG = 2, SM_DSN_REMOVE = 3 };
// Adds, reconfigures or removes a user data source of `driver`. `attributes` are "key=value"
// pairs in the form of the installer ("DSN=%s" names the source; "Server" may carry
// "host,port"; "(local)" is this machine). Written to the user's odbc.ini through the
// installer API, with the keys the driver reads.
bool SmConfigDataSource(SmDsnRequest request, const std::string& driver,
                        const std::vector<std::string>& attributes);
// The name of a new data source: "MQIS" when `names` holds none, else "MQIS%d" of one more than
// the largest number following "MQIS" in the names beginning with it (0 when none has one).
std::string SmNewDataSourceName(const std::vector<std::string>& names);
