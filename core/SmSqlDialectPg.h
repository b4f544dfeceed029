#pragma once
// What PostgreSQL reads differently from the server form of the statements, in one place.
// The statements of the server kinds are written for SQL Server; when the driver says the
// server is PostgreSQL (SQL_DBMS_NAME), the ODBC back end adapts each statement here, and the
// catalogue and server statements that have no common form are taken from here.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/SmSqlDialect.h"

// True when the driver's SQL_DBMS_NAME names PostgreSQL.
bool SmIsPostgres(std::string_view dbmsName);

// Adapts a statement in the server form for PostgreSQL:
// - `+` between texts becomes `||` (SmRewriteConcat);
// - Len, Mid/Substring, Left, Right, RTrim, LTrim, UCase/Upper, LCase/Lower, InStr take their
//   first argument as text (SQL Server converts numbers to text there); CStr and Val convert;
//   iif becomes a CASE; getdate() the local time stamp; IsNull becomes Coalesce; the
//   program's own SmHasVisible(text) (1 when the text holds a visible character,
//   core/SmVisible.h, else 0) a pattern match over the same characters, and SmIsNumber(text)
//   (1 when the text, blanks at its end aside, is digits only, else 0) a pattern match;
// - LIKE patterns have no escape character (a backslash is an ordinary character);
// - an index named like its table gets the derived name, in Create Index and Drop Index
//   ("Drop Index name On table" and "Drop Index table.name" both);
// - the column types Long, Double, LongBinary and Image of table definitions, and each text
//   column's order: byte order (COLLATE "C"), whatever the database's.
// Nothing for a statement nested too deep to adapt (SmSqlTooDeepText).
std::optional<std::string> SmAdaptSqlForPg(std::string_view sql, CSmSqlSchema* schema);

// The name of the maintenance database that stands in for "master".
inline constexpr const char* kSmPgMaintenanceDb = "postgres";

// Server statements without a common form: each returns the PostgreSQL statement.
// One row, one text column: the server's local time as "YYYYMMDDHHMMSS".
std::string SmPgServerTimeSql();
// One row, one integer column: 1 when the database exists (names compared without case).
std::string SmPgDatabaseExistsSql(const std::string& quotedName);
// One row, one integer column: 1 when the index exists (names compared without case).
std::string SmPgIndexExistsSql(const std::string& quotedName);
// The names of every index, one a row.
std::string SmPgIndexNamesSql();
// Rows of host (its address, or "local" for a local socket), program, lowest and highest
// process id and connection count of the client connections to the database (names compared
// without case; the server's own workers are none), as texts.
std::string SmPgDatabaseUsersSql(const std::string& quotedName);
// The names of the databases that begin with `quotedPrefix` and are `length` characters long,
// ordered by name (one text column).
std::string SmPgDatabaseNamesSql(const std::string& quotedPrefix, int length);
// Every database of the program is in this encoding: texts are counted, cut and matched by
// character on the server as in the program, and any character a clerk types can be stored.
inline constexpr const char* kSmPgEncoding = "UTF8";
// One row, one text column: the encoding of database `quotedName`; no row when there is none.
std::string SmPgEncodingOfSql(const std::string& quotedName);
// One row, one text column: the encoding a plain Create Database gives (that of template1).
std::string SmPgDefaultEncodingSql();
// One row, one text column: the server's version as a number (150004 for 15.4).
std::string SmPgServerVersionSql();
// Makes database `name` in kSmPgEncoding and in the C locale, whatever the cluster's default
// (a cluster is installed in its system's locale, zh_CN.UTF-8 or en_US.UTF-8, or in SQL_ASCII
// or EUC_CN): its texts compare in byte order, as the data file compares them (the orders of
// languages put ':' before '0', so a range of numbers would hold none), and only ASCII letters
// have an upper and a lower case, as on the data file. Made from template0, the one template
// another locale may be made from. `serverVersion`: SmPgServerVersionSql's, 0 when unknown.
std::string SmPgCreateDatabaseSql(const std::string& name, int serverVersion);
// One row per text column of the tables of the current schema that does not compare in byte
// order (a year an earlier version made in the order of the cluster's locale): its table, its
// name and its type as the server writes it ("character(8)"), table by table.
std::string SmPgColumnsOutOfByteOrderSql();
// The views (and rules) that use such columns, which the server does not let change their order:
// one row each of the view's name (with its schema where it lies outside the search path) and of
// the table whose columns it uses, ordered by them.
std::string SmPgViewsOnColumnsOutOfByteOrderSql();
// Gives the columns of `table` (pairs of name and type as SmPgColumnsOutOfByteOrderSql reads
// them) the byte order, in one statement; their indexes are built again in it.
std::string SmPgByteOrderSql(const std::string& table,
                             const std::vector<std::pair<std::string, std::string>>& columns);
// Its twin on SQL Server: makes database `name`, with its data and log files in `folder` (a
// folder of the server's machine) when one is given, else where the server keeps them.
std::string SmSqlServerCreateDatabaseSql(const std::string& name, const std::string& folder);
// Why a database in another encoding than kSmPgEncoding is not opened, and how it is moved.
std::string SmPgEncodingRefusal(const std::string& name, const std::string& encoding);
// Renames a database no session is connected to (SQL Server: "Alter Database %s Modify Name = %s").
std::string SmPgRenameDatabaseSql(const std::string& from, const std::string& to);
// One row, one text column: the server's address, empty when reached on this machine
// (a local socket or the loopback address).
std::string SmPgServerAddressSql();
// Takes the lock of a named series until the transaction ends (another transaction asking for
// it waits).
std::string SmPgSeriesLockSql(const std::string& quotedName);
// Marks the open transaction as a restore of the database until it ends, so that a station
// whose read waited for the restore's tables in vain can tell what held them.
std::string SmPgRestoreMarkSql();
// One row, one integer column: 1 when a restore of database `quotedName` is under way.
std::string SmPgRestoreUnderWaySql(const std::string& quotedName);

// Set on every server connection as it is made: a row another session keeps locked fails the
// statement after a while instead of freezing; a backslash in a quoted text is a character like
// any other; and the server notices within two minutes a client whose machine or network is
// gone (keepalives on the connection), so that a session it lost holds nothing for hours.
std::string SmPgSessionSetupSql();
// One row: the database's encoding (text), then the connection's session as the server knows it
// (integers): its process, when it began, and the server's run (SmPgRunSql), times in
// microseconds since 1970.
std::string SmPgSessionSql();
// Two integer columns that mark the server's run, for a select list: when the server itself
// started, and when it last reset its shared statistics. A server whose process crashed ends every
// session and recovers without starting anew, handing out again the ids of the transactions its
// log had not kept; it resets those statistics as it recovers. Any role may read both.
std::string SmPgRunSql();
// One row, one integer column: ends the session of process `pid` begun at `began` (SmPgSessionSql)
// where the server still has it, its client gone, and waits up to `waitMs` (at least 1) for it to
// be gone: its transaction has come to its end then and let go of what it locked. The count is of
// the sessions the server did not see go: 0 when it is gone, or was not there; 1 when the wait ran
// out, or it was already on its way out as it was to be ended (SmPgSessionThereSql tells which).
std::string SmPgEndSessionSql(long long pid, long long began, int waitMs);
// One row, one integer column: 1 while that session is there, else 0.
std::string SmPgSessionThereSql(long long pid, long long began);

// Whether `sql` may run inside a transaction: false for what PostgreSQL runs only on its own (a
// database or tablespace made, dropped or altered, VACUUM, REINDEX, a concurrent index, the
// server's own settings) and for the statements that begin or end transactions themselves.
bool SmPgRunsInTransaction(std::string_view sql);
// The head of a statement on indexes that PostgreSQL runs only outside a transaction, from the
// statement's first words and the words of the bracket of options after its first word, in any
// case: one that builds, rebuilds or drops an index without locking the table's writes out
// ("CREATE INDEX CONCURRENTLY", "CREATE UNIQUE INDEX CONCURRENTLY", "DROP INDEX CONCURRENTLY",
// "REINDEX TABLE CONCURRENTLY" for "REINDEX TABLE CONCURRENTLY t" and "REINDEX (CONCURRENTLY)
// TABLE t", the same for INDEX), or one that rebuilds those of a whole schema, database or
// catalogue ("REINDEX SCHEMA", "REINDEX DATABASE", "REINDEX SYSTEM"); empty for any other.
std::string SmPgIndexAloneHead(std::span<const std::string> words,
                               std::span<const std::string> options = {});

// A commit whose answer the dropped connection cut off is looked up by the transaction's id.
// One row, one integer column: the id of the open transaction; null (read as 0) while it has
// written nothing, for the server gives it none until then. `prepared`: through the statement
// SmPgPrepareTransactionIdSql made on the connection, which the server need not plan again.
std::string SmPgTransactionIdSql(bool prepared = false);
std::string SmPgPrepareTransactionIdSql();
// One row: the server's run (SmPgRunSql), and what became of transaction `id` as this run tells:
// "committed", "aborted", "in progress", or "future" for an id it has not handed out yet (a
// server that stopped at once and started again hands out the ids again whose transactions did
// not reach its disk). The statement takes an id of its own to compare with, the next one the
// server hands out: an id in progress is handed out, whatever has ended since.
std::string SmPgTransactionStatusSql(long long id);
// A condition (for a Where) that the row was written by transaction `id` or one that began after
// it, as the server orders its ids: not by a change made before that transaction.
std::string SmPgWrittenSinceSql(long long id);

// Rows read in blocks through a server cursor. The cursor is declared WITH HOLD in the same
// message as its first fetch: the server works out the whole result there, as it would for the
// statement alone (what it sees, and any error, are the statement's), keeps it, and sends it a
// block at a time; a commit leaves the cursor open, and no transaction stays open while the rows
// are read.

// Whether the rows of `sql` (as the server runs it) can be read through a cursor: one SELECT
// that neither stores its rows (INTO) nor locks them (FOR UPDATE, FOR SHARE ...).
bool SmPgReadsThroughCursor(std::string_view sql);
// Declares cursor `name` for `select` and fetches its first `rows` rows: two results, the second
// the rows.
std::string SmPgDeclareCursorSql(const std::string& name, std::string_view select, int rows);
// The next `rows` rows of cursor `name`.
std::string SmPgFetchSql(const std::string& name, int rows);
std::string SmPgCloseCursorSql(const std::string& name);
