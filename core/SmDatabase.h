#pragma once
// One connection to one data file, whatever engine holds it. Kind 0 is the yearly data file
// (an SQLite file), kind 1 a server database through an ODBC data source, kind 2 a server
// reached by name through an ODBC driver. Every operation switches on the kind; statements
// are written once in the neutral dialect (TranslateSQL) and reach the engine through the
// back end of the kind (SmDbBackend.h).
#include <QMetaObject>
#include <functional>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/SmConnInfo.h"
#include "core/SmDbBackend.h"
#include "core/SmDbFailure.h"
#include "core/SmFileLock.h"
#include "core/SmLostSessions.h"

struct SmLookUpAnswer;

// The sentence the user reads for a failure of the kind, on the data file or (`server`) on a
// server database, the system's reason on a line after it (a lost connection is said without
// it); empty for None and Other, where the reason and the failed statement speak alone.
std::string SmFailureMessage(SmDbFailure failure, const std::string& reason, bool server = false);
// The box text of a failed statement: the failure's sentence, the engine's reason and
// "执行下列SQL语句时出错！" with the statement; a lost connection is said in its sentence alone.
std::string SmDbFailureReport(SmDbFailure failure, bool server, const std::string& error,
                              const std::string& statement);
// The sentence put before the driver's own reason when a server cannot be connected to (wrong
// login, unknown host, server not running, no answer in time, no such database, a data source
// whose settings were refused), told by the
// states of the reason (the driver's, or what the back end found, core/SmDbBackend.h); empty
// when the reason is none of these.
std::string SmConnectFailureText(const std::string& driverReason);
// `headline`, then that sentence, then the driver's reason, one a line (empty parts left out).
// The lines of what the back end found itself are not shown: their sentence says them.
std::string SmConnectFailureReport(const std::string& headline, const std::string& driverReason);

// The text that says a change was not saved because another workstation holds the data file.
extern const char* const kSmBusyText;
// The information given when a connection the server had dropped is open again.
extern const char* const kSmReconnectedText;
// What a read cut off by a dropped connection says: open again at once, or still not.
extern const char* const kSmLostReadReconnectedText;
extern const char* const kSmLostReadText;
// The same, and what a change says, when the server did not answer in time (the connection was
// given up).
extern const char* const kSmNoAnswerReadText;
extern const char* const kSmNoAnswerText;
// What a read that waited in vain for data another workstation holds says: on the data file, on
// a server database, and on one another workstation is restoring.
extern const char* const kSmBusyReadText;
extern const char* const kSmServerBusyReadText;
extern const char* const kSmRestoreReadText;
// What the clerk is told of a change whose commit the dropped connection cut off before its
// answer came, once the server has been asked: saved, not saved, or not known while no
// connection comes back.
extern const char* const kSmCommitSavedText;
extern const char* const kSmCommitNotSavedText;
extern const char* const kSmCommitUnknownText;
// Not known either: the server did not answer the commit in time.
extern const char* const kSmCommitNoAnswerText;

class CSmDatabase {
 public:
  CSmDatabase() : CSmDatabase(0) {}
  explicit CSmDatabase(int kind);
  virtual ~CSmDatabase();
  CSmDatabase(const CSmDatabase&) = delete;
  CSmDatabase& operator=(const CSmDatabase&) = delete;

  // Stores the kind; neither closes nor opens. A caller that switches engines closes first.
  virtual void SetKind(int kind) { m_kind = kind; }
  int GetKind() const { return m_kind; }

  // Kind 0: `name` is the data file's path (it must exist; the data file has no password).
  // Kinds 1 and 2: `name` is the database. Closes whatever was open first; shows nothing. A log-in
  // (SmLogInBound.h): a step the server does not answer in time leaves it closed.
  bool Open(const std::string& name, const CSmConnInfo& settings = CSmConnInfo());
  void Close();
  // Takes the connection `other` has open (outside any transaction), as it is: nothing is opened
  // again. `other` is left closed.
  void TakeOpen(CSmDatabase& other);
  bool IsOpen() const;
  bool Reopen();
  CSmConnInfo GetConnInfo();
  // Kind 0: the data file's path. Server kinds: the database name, or with `nameOnly` false
  // the server's file of the database.
  std::string GetFileName(bool nameOnly = true);

  // Runs one statement that returns no rows. An empty server text means the Jet text. On
  // failure with `report` on, a stop box shows "执行下列SQL语句时出错！\n" and the statement.
  // Outside a transaction on PostgreSQL the statement runs in a transaction of its own, so that a
  // write whose answer the dropped connection cut off is made once: its commit is looked up, or it
  // is sent again only where it is known not to have been made; the user reads what became of it
  // as of a change.
  bool ExecuteSQL(const std::string& jet, const std::string& server = {}, int options = 128,
                  bool report = true);
  void SetQueryTimeout(short seconds);
  // The number of rows the last statement run through ExecuteSQL or ExecuteBound inserted,
  // changed or deleted; 0 when it failed or the connection is closed.
  long long RowsChanged() const { return m_backend ? m_backend->RowsChanged() : 0; }

  // Transactions; nested calls nest, alike on every engine: a nested transaction is a savepoint
  // of the one around it. A failed statement spoils the innermost open transaction: every later
  // statement on the connection is refused (a fault of the caller, reported as a wiring fault)
  // until it is rolled back, and committing it rolls it back and fails; the one around it is
  // usable again then. When another workstation holds the data past the wait, BeginTrans and
  // CommitTrans say so in a box; a failed commit is rolled back, so that nothing stays half-saved.
  //
  // A transaction that may write (every one on the data file, which locks it for writing, and a
  // server transaction other than a snapshot) is a change in progress from the outermost
  // BeginTrans (`where`: the caller) to its end: no box waits for the clerk meanwhile, and boxes
  // with OK alone show after it (SmChangeBegun in platform/SmMessage.h).
  //
  // Server kinds: a connection the server has dropped is found by the failure of a statement.
  // It is opened again as the log-in opened it, and the session the server may still keep of the
  // dropped one is ended (SmLostSessions.h). A read outside a transaction, and the first statement
  // of one (the transaction had sent nothing before it, and its session is ended uncommitted),
  // run once more on it and the user is told so. A statement later in a transaction fails (its
  // change is not saved; the caller rolls back), and the connection is opened again for the next
  // statement outside a transaction. A write outside a transaction is never sent again blindly: on
  // PostgreSQL it runs in a transaction of its own (ExecuteSQL), elsewhere its failure is said.
  //
  // The commit of a change that wrote on PostgreSQL may have been made by the server when the
  // connection drops before its answer comes: the transaction's id is read on its way, and once
  // the connection is open again the server is asked what became of it (CommitLookup), for up to
  // ten seconds, however slow the network, the busy note up meanwhile (SmCommitLookUp.h). A change
  // the server committed is committed here too: true, and the work left for the commit runs. The
  // user is told what became of it (saved, not saved, or not known while no connection comes back),
  // unless the caller says it in its own words (CSmOwnCommitWords). A change not known yet is kept:
  // the next connection to the server ends the session that held it and tells what became of it,
  // or the program's own asking again while it waits for the clerk does (SmKeepUntoldChange).
  // After a restart of the server, or its recovery from a crashed process, either of which hands
  // out the ids of what it lost again, a committed id tells only through what the change wrote of
  // its own (SetCommitWitness), else it cannot be told. On SQL Server such a commit is said as not
  // saved.
  bool BeginTrans(std::source_location where = std::source_location::current());
  bool CommitTrans();
  // What the server told of the last outermost commit whose answer the dropped connection cut
  // off; None when its answer came.
  SmCommitLookup CommitLookup() const { return m_commitLookup; }
  // At the start of a clerk's action that may write, before it reads anything (outside any
  // transaction): a connection the server dropped is opened again now, so that what became of
  // the changes kept untold is told first (in their boxes), and the windows that made them learn
  // it (CSmLearnOutcome) before the action goes on. True when a change of `listener`'s window was
  // told: that window shows what became of it now, and the action it started must not write on
  // what it assumed before; it stops, the box told being its word, or goes on knowing it. True as
  // well when the connection cannot be opened again (said): the action stops.
  bool SettleUntold(const CSmOutcomeListener* listener = nullptr);
  // In the open transaction: the rows of `table` that `where` selects are what the change writes of
  // its own (its log row), so that a commit lost as the server stopped at once is told by whether
  // such a row written by the change's transaction is there (not one an earlier change wrote
  // alike). Forgotten when the outermost transaction ends; set just before a write outside a
  // transaction, it serves the write's own transaction.
  void SetCommitWitness(const std::string& table, const std::string& where) {
    m_witness = "Select Count(*) From " + table + " Where (" + where + ")";
  }
  bool Rollback();
  // A transaction that reads one consistent snapshot of every table (ended with Rollback): on
  // the data file a write lock other stations wait for, on the server a read-only repeatable
  // read transaction.
  bool BeginSnapshot(std::source_location where = std::source_location::current());
  // Whether a transaction is open; whether the innermost one is spoiled by a failed statement.
  bool InTransaction() const;
  bool Spoiled() const { return m_spoiled; }
  // Runs `work` once the outermost open transaction has committed, or at once outside one; a
  // transaction level that is rolled back drops what was left for it. The boxes kept during the
  // change show after the work, not before it.
  void AfterCommit(std::function<void()> work);
  // The data file only: its whole content replaced by that of the file at `path`, in place.
  bool CopyDataFileFrom(const std::string& path);

  // One-value queries; an empty server text means the Jet text.
  long QueryInt(const std::string& jet, const std::string& server = {});
  // `jet` is the part after "Select " of one aggregate, e.g. "Max(CsN) From SysCsTab".
  long QueryCountInt(const std::string& jet, const std::string& server = {}, long* count = nullptr);
  std::string QueryCountString(const std::string& jet, const std::string& server = {},
                               long* count = nullptr, int textWidth = 255);
  // Runs `text` with n text columns into arrays[0..n-1]; returns the rows of the first array.
  int QueryStrings(const std::string& text, std::vector<std::string>* arrays, int n);

  // A value made safe for a quoted SQL literal: "|" becomes "｜" on kind 0, the text is cut to
  // `maxBytes` GBK bytes (when not negative) without half characters, quotes are doubled.
  std::string SqlText(const std::string& text, int maxBytes = -1) const;
  // The text such a literal stores, for binding in its place: SqlText without the doubled quotes.
  std::string StoredText(const std::string& text, int maxBytes = -1) const;
  // Whether the program's statements find two values of a text column equal, and the key under
  // which they do (for sets and maps): the engine's rule (SmTextRuleOf in SmSqlDialect.h) over
  // the texts as a quoted literal stores them (StoredText), so that on the data file "|" and "｜"
  // are one character, as every statement asks for the one in place of the other.
  bool SameText(std::string_view a, std::string_view b) const;
  std::string TextKey(std::string_view text) const;
  // A condition (for a Where) that text column `column` holds `text` as SameText matches them:
  // on the data file also where the column holds a "|" that came in by SQL or an import.
  std::string SameTextWhere(const std::string& column, const std::string& text) const;
  // The same for a list: a condition that `column` holds one of `texts` (none: no row). A text
  // without a bar is looked for by the column's index, on the data file too.
  std::string SameTextIn(const std::string& column, const std::vector<std::string>& texts) const;
  // The current date and time formatted with strftime codes: the server's on server kinds.
  std::string GetServerTime(const std::string& format);

  // The name of the server's machine (empty on the data file or when it cannot be read).
  std::string GetServerMachineName();
  // True for the data file; on a server, when its machine is this computer (names compared
  // without regard to case).
  bool IsServerMachine();
  // True when the server of the open connection is PostgreSQL (its driver says so).
  bool OnPostgres() const;
  // The data file: false when the engine's quick check of every page finds one damaged (what it
  // found is the last error then). A server keeps its own pages: true.
  bool PagesAreWhole();

  // Turns the marked tokens of the neutral dialect into the form of the engine.
  static std::string TranslateSQL(bool server, std::string text);

  static std::string BuildConnectString(const CSmConnInfo& settings, int kind);
  static CSmConnInfo ParseConnectString(const std::string& connect, int kind);
  static std::string GetConnectValue(const std::string& connect, const std::string& key);

  // Takes, inside the open transaction, the lock of a named series (the numbers of one kind of
  // document, a table being carried over): another station's transaction that asks for the
  // same name waits until this one ends. The data file's write transaction holds it already.
  bool LockSeries(const std::string& name);
  // Takes, inside the open transaction, the write lock of the rows of `table` that `where` (a
  // whole clause) selects, so that another station's change or deletion of them waits until
  // this transaction ends, and this one then reads them as they are stored. `column` is one of
  // the table's columns (set to itself). The data file's write transaction holds them already.
  bool LockRows(const std::string& table, const std::string& column, const std::string& where);

  // Runs one statement with `?` parameters bound to values (never pasted into the text).
  // The texts are read, not kept: a statement written out in the call is not copied first.
  bool ExecuteBound(std::string_view jet, std::string_view server,
                    std::span<const SmDbValue> params, bool report = true);
  // The same with the values written out in the call: no list of them is built.
  bool ExecuteBound(std::string_view jet, std::string_view server,
                    std::initializer_list<SmDbValue> params, bool report = true) {
    return ExecuteBound(jet, server, std::span<const SmDbValue>(params.begin(), params.size()),
                        report);
  }

  // --- Catalogue and schema
  // A catalogue that cannot be read answers as of what is not there; on a server, a connection
  // found dropped so is noted as lost (ConnectionGone), for the caller to tell from an answer.
  // Non-zero when the table exists (on the data file also the engine's own tables).
  int TableExists(const std::string& name);
  // `*length`: a text column's width (4 for an integer, 8 for a number column).
  bool ColumnExists(const std::string& table, const std::string& column, int* length = nullptr);
  // Table names separated by blanks; true when every one holds no row. A table that cannot be
  // counted is reported and counts as not empty.
  bool TablesAreEmpty(const std::string& list);
  int DatabaseExists(const std::string& name);
  // Non-zero when an index of that name exists (names compared without case). On PostgreSQL a
  // log-in reads the names once (SmLogInId), until a statement changes the schema.
  int IndexExists(const std::string& name);
  // Appends the columns to arrays[0] integer, [1] number, [2] text (widths to `lengths`),
  // [3] binary; 0 for a missing table, an engine table or a column of another kind, else the
  // sum of the four array sizes.
  int GetTableColumns(const std::string& table, std::vector<std::string>* arrays,
                      std::vector<long>* lengths = nullptr);
  int GetUserTables(std::vector<std::string>* names);
  // Another connection of the program has changed the tables (CSmDbBackend::ForgetCatalogue).
  void ForgetCatalogue() {
    if (m_backend) m_backend->ForgetCatalogue();
  }
  // After a load of many rows into `tables` at once (a conversion, a restore): the server's
  // planner gets their statistics now rather than when its own maintenance comes round, which
  // may be after the clerk's first work on them. Nothing on the data file. The load stands
  // without them: a failure is not reported.
  void AnalyzeLoaded(const std::vector<std::string>& tables);
  // True when no other program uses the server database (always on the data file).
  bool ListDatabaseUsers(bool report);
  // Kind 0: `name` is the path of a new data file, which must not exist yet. On a server a
  // failed statement is reported, unless the database exists already (LastFailure Duplicate:
  // another workstation made it meanwhile), which is left to the caller to tell.
  bool CreateDatabase(const CSmConnInfo& settings, const std::string& name);
  bool DropDatabase(const CSmConnInfo& settings, const std::string& name);
  bool RecreateDatabase(const CSmConnInfo& settings);
  // On PostgreSQL: the text columns of the year that compare in another order than the bytes'
  // (a year an earlier version made in the order of the server's locale, where ':' comes before
  // '0') are given the byte order the data file compares in, all in one transaction (stations
  // connected meanwhile keep working; a change of one in progress is waited for). False when
  // that could not be done: nothing is changed then, and the next log-in tries again. A change
  // of another station that holds a table past the wait is said to nobody (the clerk changed
  // nothing); any other refusal is told, with what to do. Nothing to do on the data file.
  bool GiveTextsByteOrder();
  // The data file has no password: says so and changes nothing (false).
  bool SetDatabasePassword(const std::string& oldPassword, const std::string& newPassword);
  // type 0 integer, 1 number (width, decimals), 2 text (width); every row gets the default
  // ("0" or empty text when none is given).
  bool AddColumn(const std::string& table, const std::string& column, int type, int width,
                 int decimals, const std::string& defaultText = {});

  // Copies every row of `table` from `source` to the table of the same name on `destination`,
  // column by column and by name; columns the destination lacks are skipped. A row that fails
  // is reported (until the user answers No) and the copy goes on; the reports come once no
  // change holds the data, after a caller's change around the copy too. False when the copy could
  // not start or any row failed; `failedRows` (if given) receives the number of failed rows.
  static bool CopyTable(CSmDatabase* source, CSmDatabase* destination, const std::string& table,
                        const std::string& jetFilter = {}, const std::string& serverFilter = {},
                        long* failedRows = nullptr);

  // The back end of the open connection (null when closed).
  CSmDbBackend* Backend() const { return m_backend.get(); }
  // Opens the rows of a statement already translated for the engine, as ExecuteBound runs a
  // statement (a dropped connection opened again); null with LastError set on failure. The
  // query object reads its rows through this.
  std::unique_ptr<CSmDbCursor> OpenCursor(const std::string& translated,
                                          SmFetch fetch = SmFetch::InBlocks);
  // The engine's text of the last failed statement or connection (not shown to the user).
  const std::string& LastError() const { return m_lastError; }
  // Statements sent to the engine through this connection since it was made (a query counts
  // once, whatever rows it returns; transaction steps do not count).
  long long StatementsSent() const { return m_statementsSent; }
  SmDbFailure LastFailure() const { return m_lastFailure; }
  // Shows the failure's sentence with the engine's reason (a lost connection as ReportLost
  // says it for a change); false, for returning.
  bool ReportBusy() const;
  // Shows the box of the last failed statement, as ExecuteSQL with `report` on would have.
  // A full disk or a read-only file is said in plain words, once per stopped run.
  void ReportLastFailure() const;
  // The text of that box outside a stopped run: a full disk or a read-only file in plain words,
  // else the failure's sentence or the engine's reason, with the statement.
  std::string LastFailureText() const;
  // A read the server's dropped connection cut off, said in one box: outside a change the
  // connection is opened again at once where that is safe, and the box says whether it is; a
  // read inside a change says that the change is not saved.
  void ReportLostRead(const std::string& error = {});
  // A dropped connection said in words true for a change (`change`: what was done is not
  // saved) or for a read (the data is not all read); false, for returning. In a log-in nothing is
  // said: the log-in says why it failed (CSmLogInSaysLoss).
  bool ReportLost(bool change) const;
  // A read that waited in vain for data another workstation holds (a restore of the year, where
  // the server tells), said in one box in a read's words; inside a change, as the change's
  // failure.
  void ReportBusyRead();
  // Whether a dropped connection or held data has been said in the command under way: what else
  // the command meets for it says nothing more.
  bool FailureTold() const { return m_failureTold; }
  // How many reads (CSmQuery) have failed on the connection since it was made: a query that did
  // not open, or rows that could not all be fetched, whatever the failure. What shows what it read
  // compares it before and after, so that rows read in part are not shown as the whole.
  long long ReadsFailed() const { return m_readsFailed; }
  void NoteReadFailed() { ++m_readsFailed; }
  // Says `text` in place of the box of a dropped connection, as ReportLost would: what the same
  // command meets of it says nothing more.
  void TellLost(const std::string& text, unsigned flags) const { TellOnce(text, flags); }
  // How many times the database has been closed. A call that finds the count changed as it
  // returns was closed while it waited for the server (a window painted in the wait closed it): it
  // ended on the back end it kept, failed, and says nothing, the close being the program's own.
  long long TimesClosed() const { return m_closes; }
  // Server kinds: the server dropped the connection, and it has not been opened again since.
  bool ConnectionLost() const { return m_lost; }
  // The same, or the server did not answer in time and the connection was given up.
  bool ConnectionGone() const { return m_lost || (m_backend && m_backend->GivenUp()); }
  // Why it is gone, as the engine said it (or the program found it): the reason a box tells by
  // its state (SmConnectFailureText), a data source's settings refused as it was made again among
  // them.
  std::string LossReason() const;
  // Whether a run of writes (CSmStopAtFirstFailure) met a full disk or a read-only file.
  bool Stopped() const { return m_stopped; }
  // Whether such a run sends nothing more: it stopped, or a failed statement spoiled its
  // transaction. The failure that halted it is the one to report (LastFailure).
  bool Halted() const { return m_stopped || (m_stopRuns > 0 && m_spoiled && InTransaction()); }

 private:
  // IndexExists on PostgreSQL.
  int PgIndexExists(const std::string& name);
  friend class CSmStopAtFirstFailure;
  friend class CSmOwnCommitWords;
  friend class CSmLaterWords;
  friend class CSmLearnOutcome;
  friend class CSmReopenUnsaid;
  friend class CSmReadsForChange;

  static std::vector<std::string> SplitFields(const std::string& list);
  void NoteFailure(const std::string& error);
  // Ends a call whose database was closed while it waited (TimesClosed): failed, and said by
  // nobody; false, for returning.
  bool EndClosedInCall();
  // `lookUp`: the server's id of the transaction a commit ends, looked up when the dropped
  // connection cuts off the commit's answer (0: none).
  bool TransStep(bool (CSmDbBackend::*step)(), long long lookUp = 0);
  // The id of the open transaction (0 when it has none): as its statements read it, else asked
  // before its commit; false, with the failure noted, when it cannot be read.
  bool ReadTransactionId(long long* id);
  // Asks the server, on a connection opened again, what became of transaction `id`; true when
  // it was committed.
  bool LookUpCommit(long long id);
  // Takes what a look-up learnt of the sessions kept, and the connection it opened again unless
  // the database was `closed` meanwhile.
  void SettleLookUp(SmLookUpAnswer& answer, bool closed);
  // The connection opened again in place of the dropped one, in the transactions it was in.
  void TakeReopened(std::unique_ptr<CSmDbBackend> fresh, const SmServerSession& session);
  // Says what became of a commit that was looked up (unless the caller says it); false when
  // it was not committed.
  bool TellCommitLookup() const;
  bool Begin(std::source_location where, bool write);
  // Rolls the open transaction back, if one is, the failure that ended it staying the one to
  // report; false, for returning.
  bool RollbackKeepingFailure();
  // A statement outside a transaction, on PostgreSQL: run in a transaction of its own (ExecuteSQL).
  bool ExecuteAlone(std::span<const SmDbValue> params, bool report);
  // The server the connection leads to, as the sessions it dropped are kept (SmLostSessions.h).
  std::string ServerKey() const;
  // The connection is found dropped: its session is kept, to be ended once one is open again.
  void NoteLost();
  // Ends the change in progress once no transaction is open any more.
  void NoteChangeEnd();
  // Runs or drops the work left for the commit once a transaction step has ended a level.
  void SettleAfterCommit(bool committed);
  // A statement asked for in a spoiled transaction: refused, and reported as the caller's fault.
  bool RefuseInSpoiled(const std::string& what);
  // The back end of `name` opened with the session's settings: the one way both the first open
  // and a reopen after a dropped connection go (SmOpenServerBackend). Null with m_lastError set on
  // failure. `session`: the server's session of it (PostgreSQL).
  std::unique_ptr<CSmDbBackend> OpenBackend(const std::string& name, const CSmConnInfo& settings,
                                            SmServerSession* session);
  // Runs one statement through `attempt` (bool(std::string* error)) on the current back end,
  // opening a dropped connection again where that is safe (see BeginTrans): a statement that may
  // write (`write`) runs once more only as the first of a transaction.
  template <class Attempt>
  bool RunStatement(Attempt&& attempt, const std::string& what, bool write);
  bool MayReopen() const;
  // Whether the server did not answer a statement of the command under way, and the clerk has
  // read so: the command tries no other connection (each would wait for the server as long).
  bool GivenUpInThisCommand() const;
  // Server kinds: whether the connection still answers a statement, asked on it as it is (not
  // opened again). A dropped one is noted as lost.
  bool StillConnected();
  // Server kinds: the catalogue could not be read; a connection dropped meanwhile is noted.
  void NoteCatalogueFailure();
  // Opens the dropped connection again, in the transactions it was in, having ended the sessions
  // the server keeps of dropped ones and told what became of the changes kept; says so when it
  // did (`say`).
  bool ReopenLost(bool say = true);
  // The text ReportLost shows.
  std::string LostText(bool change) const;
  // Shows the box of a dropped connection or of held data once for the command that met it:
  // what the same command runs after it (a list's further reads, a rollback, a log row, the
  // connection opened again) says nothing more of it, until the program waits for the clerk
  // again.
  void TellOnce(const std::string& text, unsigned flags) const;
  void ForgetTold() const;
  // A restore of the database is under way on another connection (the server tells; false
  // where it cannot).
  bool RestoreUnderWay() const;
  // Kind 0: takes the data file's lock shared; false while another deletes the file.
  bool HoldDataFile(const std::string& path);

  CSmConnInfo m_settings;
  std::unique_ptr<CSmDbBackend> m_backend;
  // PostgreSQL: the server's session of the connection (pid 0 when not known).
  SmServerSession m_session;
  // Connections opened again since this one was opened.
  long long m_reopens = 0;
  long long m_closes = 0;  // TimesClosed
  // Kind 0: held shared while the data file is open, so that it is not deleted under it.
  CSmFileLock m_inUse;
  int m_kind = 0;
  std::string m_lastError;
  std::string m_lastStatement;      // as translated for the engine
  bool m_lastUntranslated = false;  // the last statement ran as it was written
  SmDbFailure m_lastFailure = SmDbFailure::None;
  // Server kinds: the server dropped the connection; it is opened again before the next
  // statement that may. What it failed with; and why it was last not made again, where the data
  // source's settings were refused.
  bool m_lost = false;
  std::string m_lossReason;
  std::string m_reopenRefusal;
  // Statements run since the outermost transaction began; whether one of them may have written.
  int m_transStatements = 0;
  bool m_transWrote = false;
  SmCommitLookup m_commitLookup = SmCommitLookup::None;
  std::string m_witness;     // SetCommitWitness
  int m_ownCommitWords = 0;  // CSmOwnCommitWords alive
  // What a change kept untold is told in, once it is known (CSmLaterWords; empty: the
  // connection's words).
  std::string m_laterSaved;
  std::string m_laterNotSaved;
  // What the window saving learns of a change kept untold, once it is known (CSmLearnOutcome).
  std::weak_ptr<const bool> m_learnListener;
  std::function<void(bool saved)> m_learn;
  // A failed statement spoiled the innermost open transaction.
  bool m_spoiled = false;
  // The outermost transaction is a change in progress (SmChangeBegun), begun at m_changeWhere.
  bool m_changeOpen = false;
  std::string m_changeWhere;
  // Work left for the outermost commit, each with the transaction level it was left in.
  std::vector<std::pair<int, std::function<void()>>> m_afterCommit;
  long long m_statementsSent = 0;
  // The server's index names (upper case), as the log-in m_indexesLogIn read them (0: none read).
  std::vector<std::string> m_indexNames;
  unsigned long long m_indexesLogIn = 0;
  int m_stopRuns = 0;
  bool m_stopped = false;
  std::string m_stopError;  // the engine's reason for the failure that stopped the run
  mutable bool m_stopReported = false;
  // A dropped connection or held data has been said in this command; m_toldUntil ends that when
  // the program next waits for the clerk.
  mutable bool m_failureTold = false;
  mutable QMetaObject::Connection m_toldUntil;
  // CSmReopenUnsaid objects alive on the connection.
  int m_unsaidReopens = 0;
  // CSmReadsForChange objects alive on the connection.
  int m_changeReads = 0;
  long long m_readsFailed = 0;
};

// The reads a change makes before it writes (the checks of what the clerk typed): while one lives,
// a read the lost connection cuts off says what became of the change, not that data was not read.
class CSmReadsForChange {
 public:
  explicit CSmReadsForChange(CSmDatabase& db) : m_db(db) { ++m_db.m_changeReads; }
  ~CSmReadsForChange() { --m_db.m_changeReads; }
  CSmReadsForChange(const CSmReadsForChange&) = delete;
  CSmReadsForChange& operator=(const CSmReadsForChange&) = delete;

 private:
  CSmDatabase& m_db;
};

// A command that says its own outcome in one box (a restore): while one lives, a connection the
// server dropped that is opened again before anything was sent on it is not said.
class CSmReopenUnsaid {
 public:
  explicit CSmReopenUnsaid(CSmDatabase& db) : m_db(db) { ++m_db.m_unsaidReopens; }
  ~CSmReopenUnsaid() { --m_db.m_unsaidReopens; }
  CSmReopenUnsaid(const CSmReopenUnsaid&) = delete;
  CSmReopenUnsaid& operator=(const CSmReopenUnsaid&) = delete;

 private:
  CSmDatabase& m_db;
};

// A run of many writes on one connection (a new data file, a log-in) that stops at its first
// failed write: while one lives, the first statement that fails for a full disk or a read-only
// file is reported once, and every later statement and transaction on the connection fails at
// once without a word. In a transaction any failed statement ends the run's writes the same way
// (the transaction is spoiled; its owner rolls it back and says why). Reads go on.
class CSmStopAtFirstFailure {
 public:
  explicit CSmStopAtFirstFailure(CSmDatabase& db) : m_db(db) { ++m_db.m_stopRuns; }
  ~CSmStopAtFirstFailure();
  CSmStopAtFirstFailure(const CSmStopAtFirstFailure&) = delete;
  CSmStopAtFirstFailure& operator=(const CSmStopAtFirstFailure&) = delete;
  // True once the run has stopped; the user has been told why (said now if not yet).
  bool Stopped() const;

 private:
  CSmDatabase& m_db;
};

// While one lives, the caller says in its own words what became of a commit of `db` whose answer
// the dropped connection cut off (CSmDatabase::CommitLookup): the connection says nothing of it.
// What a change that cannot be told yet is told in later is CSmLaterWords'.
class CSmOwnCommitWords {
 public:
  explicit CSmOwnCommitWords(CSmDatabase& db) : m_db(db) { ++m_db.m_ownCommitWords; }
  ~CSmOwnCommitWords() { --m_db.m_ownCommitWords; }
  CSmOwnCommitWords(const CSmOwnCommitWords&) = delete;
  CSmOwnCommitWords& operator=(const CSmOwnCommitWords&) = delete;

 private:
  CSmDatabase& m_db;
};

// While one lives, a change of `db` that cannot be told when it is made is told later, once a
// connection is back, in `saved` or `notSaved` (empty: the connection's words). These words have
// no other owner: the innermost one alive speaks, whatever else is made around it.
class CSmLaterWords {
 public:
  explicit CSmLaterWords(CSmDatabase& db, std::string saved = {}, std::string notSaved = {})
      : m_db(db),
        m_saved(std::exchange(db.m_laterSaved, std::move(saved))),
        m_notSaved(std::exchange(db.m_laterNotSaved, std::move(notSaved))) {}
  ~CSmLaterWords() {
    m_db.m_laterSaved = std::move(m_saved);
    m_db.m_laterNotSaved = std::move(m_notSaved);
  }
  CSmLaterWords(const CSmLaterWords&) = delete;
  CSmLaterWords& operator=(const CSmLaterWords&) = delete;
  // The words, once the change knows what it is (before its commit).
  void Set(std::string saved, std::string notSaved) {
    m_db.m_laterSaved = std::move(saved);
    m_db.m_laterNotSaved = std::move(notSaved);
  }

 private:
  CSmDatabase& m_db;
  std::string m_saved;  // the words of the one around it
  std::string m_notSaved;
};

// Whether another workstation is restoring the server database `name`, asked on `master`, a
// connection to the same server outside a transaction: the server tells at once. False where it
// cannot tell.
bool SmServerDatabaseRestoring(CSmDatabase& master, const std::string& name);
// The same asked on a connection of its own to the server that `login` reaches (kind 1 or 2);
// false on the data file.
bool SmServerDatabaseRestoring(int kind, const CSmConnInfo& login, const std::string& name);

// For the length of a window's save on `db`: a change of it that cannot be told when it is made
// is kept with `learn`, which runs with whether it was saved once a later connection tells it
// (SmLearnToldChanges), as long as `listener`'s window lives. What the clerk reads then is
// CSmLaterWords'.
class CSmLearnOutcome {
 public:
  CSmLearnOutcome(CSmDatabase& db, const CSmOutcomeListener& listener,
                  std::function<void(bool saved)> learn)
      : m_db(db),
        m_listener(std::exchange(db.m_learnListener, listener.Token())),
        m_learn(std::exchange(db.m_learn, std::move(learn))) {}
  ~CSmLearnOutcome() {
    m_db.m_learnListener = std::move(m_listener);
    m_db.m_learn = std::move(m_learn);
  }
  CSmLearnOutcome(const CSmLearnOutcome&) = delete;
  CSmLearnOutcome& operator=(const CSmLearnOutcome&) = delete;

 private:
  CSmDatabase& m_db;
  std::weak_ptr<const bool> m_listener;  // those of the one around it
  std::function<void(bool saved)> m_learn;
};

// Runs `work` in one transaction of `db`: committed when it returns true, else rolled back.
bool SmRunInTransaction(CSmDatabase* db, const std::function<bool()>& work,
                        std::source_location where = std::source_location::current());
// "folder/file.cpp:line (function)" of a place in the code.
std::string SmCodePlace(const std::source_location& where);

// A key the engine keeps unique whatever two workstations counted before they wrote: its
// table, index, columns and, for the message, what the columns hold.
struct SmUniqueKey {
  const char* table;
  const char* index;
  const char* columns;
  const char* what;
};
// The upgrade step of older files and databases: each existing table gets its unique key when
// it has none yet. Rows that already hold a value twice keep the key from being made; they are
// named in a warning, and the key is tried again at the next opening.
void SmEnsureUniqueKeys(CSmDatabase* db, std::span<const SmUniqueKey> keys);
