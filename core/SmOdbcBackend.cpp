#include "core/SmOdbcBackend.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/SmConnectionThread.h"
#include "core/SmDbFailure.h"
#include "core/SmGbk.h"
#include "core/SmPgProbe.h"
#include "core/SmRegKey.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"

namespace {

// --- Texts: the driver manager speaks UTF-16 (SQLWCHAR), the program UTF-8.
std::u16string Wide(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdU16String();
}
SQLWCHAR* W(std::u16string& s) {
  return reinterpret_cast<SQLWCHAR*>(s.data());
}
std::string Narrow(const SQLWCHAR* s, size_t chars) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), chars));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower((unsigned char)c));
  return out;
}

bool Ok(SQLRETURN r) {
  return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

std::atomic<long long> g_answerBoundMs = std::chrono::milliseconds(kSmServerAnswerBound).count();

// Why a statement failed whose answer the server did not give in time.
std::string GivenUpText() {
  return std::string(kSmNoAnswerState) +
         " the server did not answer in time: the connection was given up";
}

// Whether the driver knows the connection to be gone (it asks nothing of the server).
bool ConnectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return Ok(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

// The diagnostics of a handle: "[state] message" per record, one a line, each message whole.
// When the driver knows the connection `dbc` to be gone, a line of the state of a lost link
// comes first, whatever state the driver gave: a server gone as a statement is described is told
// under the general state, in words of the station's language.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, SQLHDBC dbc) {
  std::string text;
  for (SQLSMALLINT k = 1; handle; ++k) {
    SQLWCHAR state[6] = {};
    std::vector<SQLWCHAR> message(1024);
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRecW(type, handle, k, state, &native, message.data(),
                                 static_cast<SQLSMALLINT>(message.size()), &length);
    if (r == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<size_t>(length) + 1);
      r = SQLGetDiagRecW(type, handle, k, state, &native, message.data(),
                         static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!Ok(r)) break;
    if (!text.empty()) text += "\n";
    const size_t chars =
        std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1);
    text += "[" + Narrow(state, 5) + "] " + Narrow(message.data(), chars);
  }
  if (!dbc || SmClassifyDbError(text) == SmDbFailure::LostConnection || !ConnectionDead(dbc))
    return text;
  return "[08S01] the connection to the server is lost" + (text.empty() ? "" : "\n" + text);
}

// One statement handle, freed with its owner unless the connection was given up meanwhile (its
// thread frees the connection, and the statements with it).
class CStmt {
 public:
  CStmt(SQLHDBC dbc, std::shared_ptr<CSmConnectionThread> thread)
      : m_dbc(dbc), m_thread(std::move(thread)) {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_h))) m_h = nullptr;
  }
  ~CStmt() {
    if (m_h && !GivenUp()) SQLFreeHandle(SQL_HANDLE_STMT, m_h);
  }
  CStmt(const CStmt&) = delete;
  CStmt& operator=(const CStmt&) = delete;
  SQLHSTMT Get() const { return m_h; }
  std::string Error() const {
    return GivenUp() ? GivenUpText() : Diagnostics(SQL_HANDLE_STMT, m_h, m_dbc);
  }

 private:
  bool GivenUp() const { return m_thread && m_thread->GivenUp(); }

  SQLHDBC m_dbc;
  std::shared_ptr<CSmConnectionThread> m_thread;
  SQLHSTMT m_h = nullptr;
};

bool IsFloatType(SQLSMALLINT t) {
  return t == SQL_DOUBLE || t == SQL_FLOAT || t == SQL_REAL;
}
bool IsBinaryType(SQLSMALLINT t) {
  return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}
bool IsNumberType(SQLSMALLINT t) {
  switch (t) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
      return true;
    default:
      return IsFloatType(t);
  }
}

// A floating-point value as the data file shows it ("12.5", "3414.0").
std::string FloatText(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return text;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string s = buf;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Rows

// The rows of one SELECT: the whole result as the driver holds it, or the rows of a server
// cursor a block at a time (each block a result of its own on the same statement handle).
class CSmOdbcCursor : public CSmDbCursor {
 public:
  // `serverCursor`: the cursor the statement declared and fetched the first block of, or empty.
  CSmOdbcCursor(CSmOdbcBackend* backend, std::unique_ptr<CStmt> stmt, std::string serverCursor)
      : m_backend(backend), m_stmt(std::move(stmt)) {
    m_server.name = std::move(serverCursor);
    m_server.depth = backend->m_transDepth;
    backend->m_cursors.push_back(this);
    SQLSMALLINT n = 0;
    SQLNumResultCols(m_stmt->Get(), &n);
    for (SQLSMALLINT c = 1; c <= n; ++c) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeColW(m_stmt->Get(), c, name, 256, &nameLength, &type, &size, &decimals, &nullable);
      m_names.push_back(Narrow(name, static_cast<size_t>(std::min<SQLSMALLINT>(nameLength, 255))));
      m_types.push_back(type);
    }
    m_values.resize(m_names.size());
    m_nulls.resize(m_names.size());
  }
  ~CSmOdbcCursor() override {
    if (!m_backend) return;
    CloseServerCursor();
    std::erase(m_backend->m_cursors, this);
  }
  CSmOdbcCursor(const CSmOdbcCursor&) = delete;
  CSmOdbcCursor& operator=(const CSmOdbcCursor&) = delete;

  bool Next() override {
    for (;;) {
      if (!m_stmt) return Fail(m_gone);
      const SQLRETURN r = SQLFetch(m_stmt->Get());
      if (r == SQL_NO_DATA) {
        if (!NextBlock()) return false;
        continue;
      }
      if (!Ok(r)) return Fail(m_stmt->Error());
      ++m_blockRows;
      for (size_t c = 0; c < m_names.size(); ++c)
        if (!ReadColumn(static_cast<SQLUSMALLINT>(c + 1), c)) return false;
      return true;
    }
  }
  int ColumnCount() const override { return static_cast<int>(m_names.size()); }
  std::string ColumnName(int column) const override { return m_names[column]; }
  bool IsNull(int column) const override { return m_nulls[column]; }
  long long GetInt(int column) const override {
    const std::string& v = m_values[column];
    if (v.find_first_of(".eE") != std::string::npos)
      return static_cast<long long>(std::strtod(v.c_str(), nullptr));
    return std::strtoll(v.c_str(), nullptr, 10);
  }
  double GetDouble(int column) const override {
    // The driver's digits as they are mostly: from_chars reads them without the locale's cost
    // and rounds as strtod does; anything else (blanks, a plus sign) is strtod's.
    const std::string& v = m_values[column];
    double value = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (error == std::errc() && end == v.data() + v.size()) return value;
    return std::strtod(v.c_str(), nullptr);
  }
  std::string GetText(int column) const override {
    return IsFloatType(m_types[column]) ? FloatText(m_values[column]) : m_values[column];
  }
  std::vector<unsigned char> GetBlob(int column) const override {
    const std::string& v = m_values[column];
    return std::vector<unsigned char>(v.begin(), v.end());
  }
  const std::string& Error() const override { return m_error; }

  // The connection closes, or was given up (`why`): the rows not read yet are not read.
  void Detach(std::string why = "the connection was closed") {
    m_stmt.reset();
    m_backend = nullptr;
    m_gone = std::move(why);
  }
  // Transaction level `level` ends: a rollback of the level the server cursor was declared in
  // drops it; a commit hands it to the level around it.
  void EndLevel(int level, bool committed) {
    if (m_server.depth < level) return;
    if (committed) {
      m_server.depth = level - 1;
      return;
    }
    // The rows fetched before the rollback stay readable, as a whole result's always have.
    if (m_server.name.empty()) return;
    m_server.name.clear();
    m_dropped = true;
  }

 private:
  bool Fail(std::string error) {
    m_error = error.empty() ? "the row could not be read" : std::move(error);
    return false;
  }

  // The next block of the server cursor on the same statement handle; false at the end of the
  // rows (a block shorter than a whole one was the last) or on a failure.
  bool NextBlock() {
    const bool last = m_blockRows < CSmOdbcBackend::kBlockRows;
    if (m_dropped && !last) return Fail("the rows were taken back with their transaction");
    if (m_server.name.empty() || last) {
      CloseServerCursor();
      return false;
    }
    if (m_backend->m_transFailed) return Fail(kSpoiledTransactionText);
    m_blockRows = 0;
    SQLFreeStmt(m_stmt->Get(), SQL_CLOSE);
    const SQLRETURN r = m_backend->Wait(
        [stmt = m_stmt->Get(),
         fetch = Wide(SmPgFetchSql(m_server.name, CSmOdbcBackend::kBlockRows))]() mutable {
          return SQLExecDirectW(stmt, W(fetch), SQL_NTS);
        });
    // Given up, the connection has let the cursor go.
    if (!m_backend) return Fail(m_gone);
    if (Ok(r)) return true;
    Fail(m_stmt->Error());
    // A failed fetch inside a transaction spoils it; the server cursor stays to be closed.
    m_backend->Failed();
    return false;
  }

  void CloseServerCursor() {
    if (m_server.name.empty() || !m_backend) return;
    m_backend->CloseServerCursor(m_server);
    m_server.name.clear();
  }

  // Reads the whole value of one column: binary columns as bytes, numbers as the driver's
  // narrow text (digits alone: no wide text to make and narrow again), the rest as wide text.
  bool ReadColumn(SQLUSMALLINT column, size_t at) {
    const SQLSMALLINT type = m_types[at];
    const SQLSMALLINT target = IsBinaryType(type)   ? SQL_C_BINARY
                               : IsNumberType(type) ? SQL_C_CHAR
                                                    : SQL_C_WCHAR;
    std::string& value = m_values[at];
    std::u16string wide;
    value.clear();
    m_nulls[at] = false;
    for (;;) {
      char buf[4096];
      SQLLEN got = 0;
      const SQLRETURN r = SQLGetData(m_stmt->Get(), column, target, buf, sizeof buf, &got);
      if (r == SQL_NO_DATA) break;
      if (!Ok(r)) {
        m_error = m_stmt->Error();
        return false;
      }
      if (got == SQL_NULL_DATA) {
        m_nulls[at] = true;  // reads as 0, 0.0 or an empty text
        break;
      }
      const size_t ends = target == SQL_C_BINARY ? 0 : target == SQL_C_CHAR ? 1 : sizeof(SQLWCHAR);
      const size_t room = sizeof buf - ends;
      const size_t n =
          got == SQL_NO_TOTAL || static_cast<size_t>(got) > room ? room : static_cast<size_t>(got);
      if (target == SQL_C_WCHAR)
        wide.append(reinterpret_cast<const char16_t*>(buf), n / sizeof(char16_t));
      else
        value.append(buf, n);
      if (r == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more to come
    }
    if (target == SQL_C_WCHAR) value = Utf16ToUtf8(wide);
    return true;
  }

  CSmOdbcBackend* m_backend;  // null once the connection has closed
  std::unique_ptr<CStmt> m_stmt;
  CSmOdbcBackend::ServerCursor m_server;  // an empty name: none open
  bool m_dropped = false;                 // a rollback took the server cursor away
  int m_blockRows = 0;                    // rows read of the present block
  std::vector<std::string> m_names;
  std::vector<SQLSMALLINT> m_types;
  std::vector<std::string> m_values;
  std::vector<bool> m_nulls;
  std::string m_error;
  std::string m_gone;  // why no more rows come
};

namespace {

// A value of a connection string, in braces when it holds a separator.
std::string ConnValue(const std::string& v) {
  if (v.find_first_of(";{}") == std::string::npos) return v;
  std::string s = "{";
  for (char c : v) s += c == '}' ? std::string("}}") : std::string(1, c);
  return s + "}";
}

// "host,port" or "host:port"; "(local)" and "." are this machine.
void SplitServer(const std::string& server, std::string& host, std::string& port) {
  const size_t sep = server.find_first_of(",:");
  host = sep == std::string::npos ? server : server.substr(0, sep);
  port = sep == std::string::npos ? std::string() : server.substr(sep + 1);
  if (host.empty() || Lower(host) == "(local)" || host == ".") host = "localhost";
}

// The server of a connection string: "SERVER=host;PORT=port" for PostgreSQL's driver,
// "SERVER=host,port" for others.
std::string ServerAttributes(const std::string& driver, const std::string& server) {
  std::string host, port;
  SplitServer(server, host, port);
  if (port.empty()) return "SERVER=" + ConnValue(host);
  if (SmIsPgDriver(driver)) return "SERVER=" + ConnValue(host) + ";PORT=" + ConnValue(port);
  return "SERVER=" + ConnValue(host + "," + port);
}

std::string& SettingsKey() {
  static std::string key = "Software\\reduvor";
  return key;
}

// The driver manager keeps what it read of odbc.ini (the program's reads and the driver's alike)
// and lets an entry go only one a read once it is 20 seconds old: a data source edited meanwhile
// by another program (an editor, another station's tool) would be read, and connected to, as it
// was. It forgets everything at any write made through it: an entry is removed from a file that
// holds none.
void ForgetOdbcIniReads() {
  SQLWritePrivateProfileString("odbc.ini", "read", nullptr, "/dev/null");
}

// A value a data source names itself in the user's or the system's odbc.ini, as the file holds
// it now; empty when none.
std::string DataSourceValue(const std::string& name, const char* key) {
  if (name.empty()) return {};
  ForgetOdbcIniReads();
  char value[1024] = {};
  SQLSetConfigMode(ODBC_BOTH_DSN);
  if (SQLGetPrivateProfileString(name.c_str(), key, "", value, sizeof value, "ODBC.INI") <= 0)
    return {};
  return value;
}

// PostgreSQL's driver: the options that have the station find a server gone (its machine off,
// its network broken, no reset reaching the station) within about a minute, as it finds a server
// that has stopped: probes after 30 s without a word from the server, one each 10 s, the third
// unanswered ending the connection; and what the station sent that the server's machine has not
// taken within 60 s ending it too (a statement sent as the network broke). A connection on a local
// socket takes none of them. What the data source sets itself stands: its KeepaliveTime and
// KeepaliveInterval, and the options of its pqopt.
std::string KeepaliveOptions(const SmPgSourceOptions& source) {
  const auto names = [&](const char* option) {
    return Lower(source.pqopt).find(option) != std::string::npos;
  };
  std::string text;
  if (!source.setsKeepaliveTime && !names("keepalives_idle")) text += ";KeepaliveTime=30";
  if (!source.setsKeepaliveInterval && !names("keepalives_interval"))
    text += ";KeepaliveInterval=10";
  std::string options = source.pqopt;
  for (const char* option : {"keepalives_count=3", "tcp_user_timeout=60000"}) {
    const std::string_view name(option, std::string_view(option).find('='));
    if (names(std::string(name).c_str())) continue;
    options += (options.empty() ? "" : " ") + std::string(option);
  }
  return text + ";pqopt={" + options + "}";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Connection

CSmOdbcBackend::~CSmOdbcBackend() {
  Close();
}

void CSmOdbcBackend::SetConnInfo(const CSmConnInfo& settings) {
  m_settings = settings;
  ReadDataSource();
}

void CSmOdbcBackend::ReadDataSource() {
  m_driver = m_kind == 1 ? SmDataSourceDriver(m_settings.server) : SmOdbcDriverName();
  m_source = {};
  if (m_kind != 1) return;
  const std::string& name = m_settings.server;
  m_source.pqopt = DataSourceValue(name, "pqopt");
  m_source.sslmode = DataSourceValue(name, "SSLmode");
  m_source.setsKeepaliveTime = !DataSourceValue(name, "KeepaliveTime").empty();
  m_source.setsKeepaliveInterval = !DataSourceValue(name, "KeepaliveInterval").empty();
}

std::string CSmOdbcBackend::ConnectionString(const std::string& name) const {
  const CSmConnInfo& s = m_settings;
  if (m_kind == 1) {
    std::string text = "DSN=" + ConnValue(s.server) + ";UID=" + ConnValue(s.user) +
                       ";PWD=" + ConnValue(s.password) + ";DATABASE=" + ConnValue(name);
    return s.host.empty() ? text : text + ";" + ServerAttributes(Driver(), s.host);
  }
  return "DRIVER={" + Driver() + "};" + ServerAttributes(Driver(), s.server) +
         ";DATABASE=" + ConnValue(name) + ";UID=" + ConnValue(s.user) +
         ";PWD=" + ConnValue(s.password);
}

bool CSmOdbcBackend::Connect(const std::string& name) {
  Close();
  SQLHENV env = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_loginTimeout)), 0);
  std::string text = ConnectionString(name);
  // A failed statement leaves the transaction to us (Refused; Rollback goes back to the savepoint
  // of a nested one): the PostgreSQL driver neither rolls the whole transaction back by itself
  // nor guards every statement with a savepoint of its own, a round trip each.
  if (SmIsPgDriver(Driver())) text += ";Protocol=7.4-0" + KeepaliveOptions(m_source);
  std::u16string connect = Wide(text);
  const SQLRETURN r = SQLDriverConnectW(dbc, nullptr, W(connect), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT);
  if (!Ok(r)) {
    m_connectError = Diagnostics(SQL_HANDLE_DBC, dbc, nullptr);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  m_env = env;
  m_dbc = dbc;
  m_name = name;
  // A call left to the thread (the server did not answer in time) ends the connection there.
  m_thread = CSmConnectionThread::Start([env, dbc] {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  });
  SQLWCHAR dbms[128] = {};
  SQLSMALLINT length = 0;
  if (Ok(SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)))
    m_dbms = Narrow(dbms, static_cast<size_t>(length) / sizeof(SQLWCHAR));
  if (SmIsPostgres(m_dbms)) SetUpSession();
  return true;
}

bool CSmOdbcBackend::RunAsIs(const std::string& sql, std::string* error) {
  if (Refused(error, false)) return false;
  CStmt stmt(static_cast<SQLHDBC>(m_dbc), m_thread);
  const bool ok = stmt.Get() && Ok(Wait([h = stmt.Get(), wide = Wide(sql)]() mutable {
                    return SQLExecDirectW(h, W(wide), SQL_NTS);
                  }));
  if (error) *error = ok ? std::string() : stmt.Error();
  return ok;
}

int CSmOdbcBackend::Wait(std::function<int()> call) {
  if (!m_thread) return call();
  if (m_waiting) return SQL_ERROR;  // see Refused
  m_waiting = true;
  const std::optional<int> returned =
      m_thread->Run(std::move(call), std::chrono::steady_clock::now() +
                                         std::chrono::milliseconds(g_answerBoundMs.load()));
  m_waiting = false;
  if (returned) return *returned;
  GiveUp();
  return SQL_ERROR;
}

void CSmOdbcBackend::GiveUp() {
  m_givenUp = true;
  m_prepared = nullptr;
  m_preparedText.clear();
  for (CSmOdbcCursor* cursor : std::exchange(m_cursors, {})) cursor->Detach(GivenUpText());
  m_closeLater.clear();
  m_dbc = m_env = nullptr;
  m_thread.reset();
  if (m_transDepth > 0) m_transFailed = true;
}

bool CSmOdbcBackend::StepGivenUp(bool ends) {
  m_transError = GivenUpText();
  if (ends && m_transDepth > 0) --m_transDepth;
  if (m_transDepth == 0) m_transFailed = false;
  return false;
}

std::string CSmOdbcBackend::Why(short type, void* handle) const {
  return m_givenUp ? GivenUpText() : Diagnostics(type, handle, m_dbc);
}

void CSmOdbcBackend::SetUpSession() {
  // One message: the session's settings and the read of a transaction's id, prepared once.
  m_idPrepared = RunAsIs(SmPgSessionSetupSql() + ";" + SmPgPrepareTransactionIdSql());
  if (!m_idPrepared) RunAsIs(SmPgSessionSetupSql());
}

namespace {

// A line of the reason that says what the program found: its state, the mark of a finding, then
// its words.
std::string Finding(const char* state, const char* words) {
  return std::string(state) + " " + kSmFindingMark + words + "\n";
}

// The port PostgreSQL listens at unless another is set.
constexpr int kPgPort = 5432;

// The client library's parameters of a session that PostgreSQL's driver sets itself.
bool IsDriverParam(const std::string& key) {
  for (const char* own : {"host", "port", "dbname", "user", "password", "sslmode"})
    if (key == own) return true;
  return false;
}

// A server's SQLSTATE: five digits or capital letters.
bool IsState(const std::string& state) {
  return state.size() == 5 && std::all_of(state.begin(), state.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) ||
                  std::isupper(static_cast<unsigned char>(c));
         });
}

}  // namespace

bool CSmOdbcBackend::Open(const std::string& name) {
  // The data source as it is now: it may have been edited since the settings were given.
  ReadDataSource();
  if (SourceRefused()) return false;
  const auto began = std::chrono::steady_clock::now();
  if (OpenDatabase(name)) return true;
  if (SmIsPgDriver(Driver())) {
    const std::string database = Lower(name) == "master" ? kSmPgMaintenanceDb : name;
    m_connectError =
        ConnectFinding(database, std::chrono::steady_clock::now() - began) + m_connectError;
  }
  return false;
}

bool CSmOdbcBackend::SourceRefused() {
  if (!SmIsPgDriver(Driver())) return false;
  const SmPgSourceTls tls = SmPgSourceTlsOf(m_source.sslmode, m_source.pqopt);
  if (tls.wrong.empty()) return false;
  // Nothing is asked of the server, by the driver or the program.
  Close();
  m_connectError =
      Finding(kSmSourceSettingsState, "the data source's settings are refused") + tls.wrong;
  return true;
}

void CSmOdbcBackend::ServerAddress(std::string& host, int& port) const {
  std::string number;
  if (m_kind == 2) {
    SplitServer(m_settings.server, host, number);
  } else if (!m_settings.host.empty()) {
    SplitServer(m_settings.host, host, number);
  } else {
    SplitServer(DataSourceValue(m_settings.server, "Servername"), host, number);
    number = DataSourceValue(m_settings.server, "Port");
  }
  port = number.empty() ? kPgPort : std::atoi(number.c_str());
}

SmPgParams CSmOdbcBackend::ProbeParams(const std::string& database, const std::string& host,
                                       int port) const {
  // A data source may hold the login the connection leaves out.
  const bool fromSource = m_kind == 1 && m_settings.user.empty();
  const std::string user =
      fromSource ? DataSourceValue(m_settings.server, "Username") : m_settings.user;
  const std::string password = fromSource && m_settings.password.empty()
                                   ? DataSourceValue(m_settings.server, "Password")
                                   : m_settings.password;
  SmPgParams params = {{"host", host},
                       {"port", std::to_string(port)},
                       {"dbname", database},
                       {"user", user},
                       {"password", password}};
  // Its pqopt as the driver passes it on, but for what the driver sets itself (it refuses a pqopt
  // that sets another value there): the session is asked for where the driver asked, as it asked.
  for (auto& option : SmPgOptionParams(m_source.pqopt))
    if (!IsDriverParam(option.first)) params.push_back(std::move(option));
  // The strongest encryption the data source asks for anywhere, last, so that nothing stands over
  // it; where it asks for none, the encryption the server offers.
  const std::string mode = SmPgSourceTlsOf(m_source.sslmode, m_source.pqopt).mode;
  params.emplace_back("sslmode", mode.empty() ? "prefer" : mode);
  return params;
}

std::string CSmOdbcBackend::ConnectFinding(const std::string& database,
                                           std::chrono::steady_clock::duration took) {
  // The driver's one state for every cause is looked into; any other tells by itself.
  if (m_connectError.find("[08001]") == std::string::npos) return {};
  const auto timeout = std::chrono::seconds(m_loginTimeout > 0 ? m_loginTimeout : 15);
  if (m_loginTimeout > 0 && took >= timeout)
    return Finding(kSmNoAnswerState, "the server did not answer in time");
  std::string host;
  int port = 0;
  ServerAddress(host, port);
  // A folder is the server's local socket: the driver's reason alone tells there.
  if (host.starts_with("/")) return {};
  // Within what is left of the log-in's time.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(timeout - took);
  const SmPgProbeResult found = SmProbePgServer(
      ProbeParams(database, host, port), static_cast<int>(std::max<long long>(left.count(), 0)));
  switch (found.answer) {
    case SmPgAnswer::NoSuchHost:
      return Finding(kSmNoSuchHostState, "the server's host name is not known");
    case SmPgAnswer::NotListening:
      return Finding(kSmNotListeningState, "nothing takes connections at the server's port");
    case SmPgAnswer::NoAnswer:
      return Finding(kSmNoAnswerState, "the server did not answer in time");
    case SmPgAnswer::Refused:
      return IsState(found.state)
                 ? Finding(("[" + found.state + "]").c_str(), "the server refused the session")
                 : std::string();
    default:
      return {};
  }
}

bool CSmOdbcBackend::OpenDatabase(const std::string& name) {
  // "master" is SQL Server's: on PostgreSQL it is not tried at all (each try would leave a
  // failed connection in the server's log).
  if (Lower(name) == "master" && SmIsPgDriver(Driver())) {
    if (!Connect(kSmPgMaintenanceDb)) return false;
    m_name = name;
    return true;
  }
  if (Connect(name)) return true;
  // "master" is SQL Server's; PostgreSQL's maintenance database stands in for it.
  if (Lower(name) != "master" || !Connect(kSmPgMaintenanceDb)) return false;
  if (SmIsPostgres(m_dbms)) {
    m_name = name;
    return true;
  }
  Close();
  return false;
}

void CSmOdbcBackend::Close() {
  DropPrepared();
  for (CSmOdbcCursor* cursor : m_cursors) cursor->Detach();
  m_cursors.clear();
  m_closeLater.clear();
  if (m_dbc && m_transDepth > 0)
    Wait([dbc = m_dbc] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); });
  if (m_dbc) {
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
  }
  if (m_env) SQLFreeHandle(SQL_HANDLE_ENV, m_env);
  m_dbc = m_env = nullptr;
  m_thread.reset();
  m_givenUp = false;
  m_name.clear();
  m_dbms.clear();
  m_idPrepared = false;
  m_transDepth = 0;
  m_transFailed = false;
  m_tablesLoaded = false;
  m_tables.clear();
  m_columnTypes.clear();
}

// ---------------------------------------------------------------------------------------
// Statements

std::optional<std::string> CSmOdbcBackend::Adapt(const std::string& sql, std::string* error) {
  if (!SmIsPostgres(m_dbms)) return sql;
  std::optional<std::string> text = SmAdaptSqlForPg(sql, this);
  if (!text && error) *error = SmSqlTooDeepText();
  return text;
}

bool CSmOdbcBackend::Refused(std::string* error, bool inSpoiled) const {
  if (!m_dbc) {
    if (error) *error = m_givenUp ? GivenUpText() : "the database is not open";
    return true;
  }
  // The windows painted meanwhile ran a statement of their own: nothing more is sent on a
  // connection that waits for the server's answer.
  if (m_waiting) {
    if (error) *error = "[HY010] the connection waits for the server's answer to another statement";
    return true;
  }
  if (!inSpoiled || !m_transFailed) return false;
  // A transaction spoiled by the connection the server dropped, where nothing reported it (a
  // server cursor closed as its rows were left), is refused as the lost connection it is.
  if (error)
    *error = ConnectionDead(static_cast<SQLHDBC>(m_dbc))
                 ? "[08S01] the connection was lost in the transaction"
                 : kSpoiledTransactionText;
  return true;
}

void CSmOdbcBackend::Failed() {
  if (m_transDepth > 0) m_transFailed = true;
}

bool CSmOdbcBackend::NoStatement(std::string* error) {
  if (error) {
    *error = Diagnostics(SQL_HANDLE_DBC, m_dbc, m_dbc);
    if (error->empty()) *error = "no statement could be made on the connection";
  }
  Failed();
  return false;
}

void CSmOdbcBackend::DropPrepared() {
  // Letting it go may ask the server.
  if (void* prepared = std::exchange(m_prepared, nullptr))
    Wait([stmt = static_cast<SQLHSTMT>(prepared)] { return SQLFreeHandle(SQL_HANDLE_STMT, stmt); });
  m_preparedText.clear();
}

void* CSmOdbcBackend::PreparedFor(const std::string& text, std::string* error) {
  if (m_prepared && m_preparedText == text) {
    SQLFreeStmt(static_cast<SQLHSTMT>(m_prepared), SQL_RESET_PARAMS);
    return m_prepared;
  }
  DropPrepared();
  SQLHSTMT stmt = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(m_dbc), &stmt))) {
    NoStatement(error);
    return nullptr;
  }
  if (!Ok(Wait(
          [stmt, wide = Wide(text)]() mutable { return SQLPrepareW(stmt, W(wide), SQL_NTS); }))) {
    if (error) *error = Why(SQL_HANDLE_STMT, stmt);
    // Given up, the statement goes with the connection.
    if (!m_givenUp) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Failed();
    return nullptr;
  }
  m_prepared = stmt;
  m_preparedText = text;
  return stmt;
}

bool CSmOdbcBackend::Execute(const std::string& sql, std::string* error,
                             std::span<const SmDbValue> params) {
  m_rowsChanged = 0;
  if (Refused(error)) return false;
  const std::optional<std::string> adapted = Adapt(sql, error);
  if (!adapted) return false;
  const std::string& text = *adapted;
  if (SmSqlIsSchemaChange(text)) {
    m_tablesLoaded = false;
    m_columnTypes.clear();
    DropPrepared();
  }
  // Inside a transaction a statement with bound values keeps its prepared form for the next
  // values; any other statement is prepared for its one run.
  const bool kept = !params.empty() && m_transDepth > 0;
  std::unique_ptr<CStmt> once;
  SQLHSTMT stmt = nullptr;
  if (kept) {
    stmt = static_cast<SQLHSTMT>(PreparedFor(text, error));
  } else {
    once = std::make_unique<CStmt>(static_cast<SQLHDBC>(m_dbc), m_thread);
    stmt = once->Get();
  }
  if (!stmt) return kept ? false : NoStatement(error);
  if (m_timeout > 0)
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_timeout)), 0);
  // Bound values live until the statement has run.
  std::vector<std::u16string> texts(params.size());
  std::vector<SQLLEN> lengths(params.size());
  for (size_t k = 0; k < params.size(); ++k) {
    const SmDbValue& v = params[k];
    const auto n = static_cast<SQLUSMALLINT>(k + 1);
    SQLLEN& length = lengths[k];
    SQLRETURN r = SQL_SUCCESS;
    switch (v.type) {
      case SmDbValue::Null:
        length = SQL_NULL_DATA;
        r = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0,
                             &length);
        break;
      case SmDbValue::Int:
        r = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                             const_cast<long long*>(&v.i), 0, nullptr);
        break;
      case SmDbValue::Double:
        r = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                             const_cast<double*>(&v.d), 0, nullptr);
        break;
      case SmDbValue::Text:
        texts[k] = Wide(v.text);
        length = static_cast<SQLLEN>(texts[k].size() * sizeof(char16_t));
        r = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                             std::max<SQLULEN>(texts[k].size(), 1), 0, W(texts[k]), length,
                             &length);
        break;
      case SmDbValue::Blob:
        length = static_cast<SQLLEN>(v.blob.size());
        r = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                             std::max<SQLULEN>(v.blob.size(), 1), 0,
                             const_cast<unsigned char*>(v.blob.data()), length, &length);
        break;
    }
    if (!Ok(r)) {
      if (error) *error = Why(SQL_HANDLE_STMT, stmt);
      Failed();
      return false;
    }
  }
  // Inside a transaction on PostgreSQL a statement reads the transaction's id on its way, in the
  // same message, until the server has given it one: a commit whose answer is lost is looked up
  // by that id, and reading it costs no round trip of its own.
  const bool readsId = !kept && m_transDepth > 0 && m_transactionId == 0 && SmIsPostgres(m_dbms);
  const SQLRETURN r =
      kept ? Wait([stmt] { return SQLExecute(stmt); })
           : Wait([stmt, wide = Wide(readsId ? text + "\n;" + SmPgTransactionIdSql(m_idPrepared)
                                             : text)]() mutable {
               return SQLExecDirectW(stmt, W(wide), SQL_NTS);
             });
  if (r != SQL_NO_DATA && !Ok(r)) {
    if (error) *error = Why(SQL_HANDLE_STMT, stmt);
    Failed();
    return false;
  }
  SQLLEN rows = 0;
  if (r != SQL_NO_DATA && Ok(SQLRowCount(stmt, &rows)) && rows > 0) m_rowsChanged = rows;
  if (readsId) return ReadTransactionIdAfter(stmt, error);
  // A statement with bound values may have given the transaction its id unread.
  if (kept && m_transactionId == 0) m_transactionIdUnread = true;
  return true;
}

bool CSmOdbcBackend::ReadTransactionIdAfter(void* statement, std::string* error) {
  const auto stmt = static_cast<SQLHSTMT>(statement);
  // The id is the message's last result; those of a script's own statements come before it.
  std::optional<long long> id;
  for (SQLRETURN r; (r = SQLMoreResults(stmt)) != SQL_NO_DATA;) {
    if (!Ok(r)) {
      if (error) *error = Diagnostics(SQL_HANDLE_STMT, stmt, m_dbc);
      Failed();
      return false;
    }
    long long value = 0;
    SQLLEN indicator = 0;
    id.reset();
    if (Ok(SQLFetch(stmt)) && Ok(SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, 0, &indicator)))
      id = indicator == SQL_NULL_DATA ? 0 : value;
  }
  m_transactionIdUnread = !id;
  if (id) m_transactionId = *id;
  return true;
}

std::optional<long long> CSmOdbcBackend::TransactionId() const {
  if (m_transDepth == 0 || m_transactionIdUnread) return std::nullopt;
  return m_transactionId;
}

std::unique_ptr<CSmDbCursor> CSmOdbcBackend::Query(const std::string& sql, std::string* error,
                                                   SmFetch fetch) {
  if (Refused(error)) return nullptr;
  const std::optional<std::string> adapted = Adapt(sql, error);
  if (!adapted) return nullptr;
  auto stmt = std::make_unique<CStmt>(static_cast<SQLHDBC>(m_dbc), m_thread);
  if (!stmt->Get()) {
    NoStatement(error);
    return nullptr;
  }
  if (m_timeout > 0)
    SQLSetStmtAttr(stmt->Get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_timeout)), 0);
  std::string cursor;
  if (fetch == SmFetch::InBlocks && SmIsPostgres(m_dbms) && SmPgReadsThroughCursor(*adapted))
    cursor = "sm_rows" + std::to_string(++m_cursorsMade);
  SQLRETURN r = Wait(
      [h = stmt->Get(),
       wide = Wide(cursor.empty() ? *adapted
                                  : SmPgDeclareCursorSql(cursor, *adapted, kBlockRows))]() mutable {
        return SQLExecDirectW(h, W(wide), SQL_NTS);
      });
  // The first result is the cursor declared, the second its first block.
  if (Ok(r) && !cursor.empty()) r = SQLMoreResults(stmt->Get());
  if (!Ok(r)) {
    // A failure ends the message: the server has no cursor left of it.
    if (error) *error = stmt->Error();
    Failed();
    return nullptr;
  }
  return std::make_unique<CSmOdbcCursor>(this, std::move(stmt), std::move(cursor));
}

void CSmOdbcBackend::CloseServerCursor(const ServerCursor& cursor) {
  if (m_transFailed) {
    // The statement would be refused; a cursor of the spoiled level goes with its rollback.
    if (cursor.depth < m_transDepth) m_closeLater.push_back(cursor);
    return;
  }
  if (!RunAsIs(SmPgCloseCursorSql(cursor.name))) Failed();
}

void CSmOdbcBackend::CloseLeftCursors() {
  if (m_transFailed) return;
  for (const ServerCursor& cursor : std::exchange(m_closeLater, {})) CloseServerCursor(cursor);
}

void CSmOdbcBackend::EndLevel(int level, bool committed) {
  for (CSmOdbcCursor* cursor : m_cursors) cursor->EndLevel(level, committed);
  std::erase_if(m_closeLater, [&](ServerCursor& cursor) {
    if (cursor.depth < level) return false;
    cursor.depth = level - 1;
    return !committed;
  });
}

// ---------------------------------------------------------------------------------------
// Transactions

bool CSmOdbcBackend::SetAutocommit(bool on) {
  return Ok(SQLSetConnectAttr(
      static_cast<SQLHDBC>(m_dbc), SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
}

bool CSmOdbcBackend::RunSavepointStep(const char* pgStep, const char* sqlServerStep) {
  // The savepoint of the nested transaction at depth d + 1 is "sm_trans<d>".
  const std::string name = "sm_trans" + std::to_string(m_transDepth - 1);
  const bool pg = SmIsPostgres(m_dbms);
  const char* step = pg ? pgStep : sqlServerStep;
  if (!step) return true;  // SQL Server keeps no savepoint to release
  return RunAsIs(std::string(step) + " " + name, &m_transError);
}

bool CSmOdbcBackend::EndOutermost(bool commit) {
  DropPrepared();
  SQLRETURN r = m_dbc ? Wait([dbc = static_cast<SQLHDBC>(m_dbc), commit] {
    return SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  })
                      : SQL_ERROR;
  // Given up before its answer came: what became of it cannot be told here.
  if (m_givenUp) return StepGivenUp(true);
  m_transError = Ok(r) ? std::string() : Diagnostics(SQL_HANDLE_DBC, m_dbc, m_dbc);
  // A driver that found the connection gone meanwhile (letting a prepared statement go asks the
  // server) has no transaction left to commit and says the commit succeeded without sending it.
  if (commit && Ok(r) && ConnectionDead(static_cast<SQLHDBC>(m_dbc))) {
    r = SQL_ERROR;
    m_transError = "[08S01] the connection was lost before the commit";
  }
  SetAutocommit(true);
  m_transDepth = 0;
  m_transFailed = false;
  // A commit that fails has rolled the transaction back.
  EndLevel(1, commit && Ok(r));
  CloseLeftCursors();
  if (!commit) {
    m_tablesLoaded = false;  // a rolled-back change may have been a schema change
    m_columnTypes.clear();
  }
  return Ok(r);
}

bool CSmOdbcBackend::BeginTrans() {
  if (!m_dbc) return m_givenUp && StepGivenUp(false);
  if (m_transDepth == 0) {
    if (!SetAutocommit(false)) return false;
    m_transFailed = false;
    m_transactionId = 0;
    m_transactionIdUnread = false;
  } else {
    // A nested transaction is a savepoint of the open one; none begins in a spoiled one.
    if (m_transFailed) {
      m_transError = kSpoiledTransactionText;
      return false;
    }
    ++m_transDepth;
    if (RunSavepointStep("SAVEPOINT", "SAVE TRANSACTION")) return true;
    --m_transDepth;
    return false;
  }
  ++m_transDepth;
  return true;
}

bool CSmOdbcBackend::CommitTrans() {
  // A nested level stays to be rolled back, as on a connection lost.
  if (m_givenUp && m_transDepth > 0) return StepGivenUp(m_transDepth == 1);
  if (!m_dbc || m_transDepth == 0) return false;
  if (m_transDepth == 1) {
    const bool spoiled = m_transFailed;
    const bool ended = EndOutermost(!spoiled);
    if (spoiled && ended) m_transError = kSpoiledTransactionText;
    return ended && !spoiled;
  }
  // A nested transaction that a failed statement spoiled is taken back to its savepoint: the
  // one around it goes on.
  if (m_transFailed) {
    Rollback();
    m_transError = kSpoiledTransactionText;
    return false;
  }
  if (!RunSavepointStep("RELEASE SAVEPOINT", nullptr)) return false;  // still open: roll it back
  EndLevel(m_transDepth--, true);
  return true;
}

bool CSmOdbcBackend::Rollback() {
  if (m_givenUp && m_transDepth > 0) return StepGivenUp(true);
  if (!m_dbc || m_transDepth == 0) return false;
  if (m_transDepth == 1) return EndOutermost(false);
  // Back to the savepoint the nested transaction began at: what it did is undone, and the
  // transaction around it is usable again even after a failed statement.
  const bool back = RunSavepointStep("ROLLBACK TO SAVEPOINT", "ROLLBACK TRANSACTION") &&
                    RunSavepointStep("RELEASE SAVEPOINT", nullptr);
  EndLevel(m_transDepth--, false);
  m_transFailed = !back;
  CloseLeftCursors();
  m_tablesLoaded = false;
  m_columnTypes.clear();
  return back;
}

// ---------------------------------------------------------------------------------------
// Catalogue through the ODBC catalogue functions

bool CSmOdbcBackend::GetTables(std::vector<std::string>& names, bool withSystem) {
  if (!m_dbc || m_transFailed) return false;
  CStmt stmt(static_cast<SQLHDBC>(m_dbc), m_thread);
  if (!stmt.Get() || !Ok(Wait([h = stmt.Get(), withSystem] {
        std::u16string types = Wide(withSystem ? "TABLE,SYSTEM TABLE" : "TABLE");
        std::u16string all = Wide("%");
        return SQLTablesW(h, nullptr, 0, nullptr, 0, W(all), SQL_NTS, W(types), SQL_NTS);
      })))
    return false;
  // Column 3 of the result is the table name.
  while (Ok(SQLFetch(stmt.Get()))) {
    SQLWCHAR name[256] = {};
    SQLLEN got = 0;
    if (Ok(SQLGetData(stmt.Get(), 3, SQL_C_WCHAR, name, sizeof name, &got)) && got > 0)
      names.push_back(Narrow(name, static_cast<size_t>(got) / sizeof(SQLWCHAR)));
  }
  return true;
}

bool CSmOdbcBackend::GetColumns(const std::string& table, std::vector<SmDbColumn>& columns) {
  if (!m_dbc || m_transFailed) return false;
  CStmt stmt(static_cast<SQLHDBC>(m_dbc), m_thread);
  // Unquoted names are folded to lower case by PostgreSQL.
  if (!stmt.Get() || !Ok(Wait([h = stmt.Get(),
                               name = Wide(SmIsPostgres(m_dbms) ? Lower(table) : table)]() mutable {
        std::u16string all = Wide("%");
        return SQLColumnsW(h, nullptr, 0, nullptr, 0, W(name), SQL_NTS, W(all), SQL_NTS);
      })))
    return false;
  while (Ok(SQLFetch(stmt.Get()))) {
    SQLWCHAR column[256] = {};
    SQLLEN got = 0;
    SQLSMALLINT type = 0;
    SQLINTEGER size = 0;
    SQLLEN ind = 0;
    if (!Ok(SQLGetData(stmt.Get(), 4, SQL_C_WCHAR, column, sizeof column, &got)) || got <= 0)
      continue;
    SQLGetData(stmt.Get(), 5, SQL_C_SSHORT, &type, 0, &ind);
    SQLGetData(stmt.Get(), 7, SQL_C_SLONG, &size, 0, &ind);
    SmDbColumn c;
    c.name = Narrow(column, static_cast<size_t>(got) / sizeof(SQLWCHAR));
    switch (type) {
      case SQL_INTEGER:
      case SQL_SMALLINT:
      case SQL_TINYINT:
      case SQL_BIGINT:
        c.kind = SM_COL_INTEGER;
        break;
      case SQL_DOUBLE:
      case SQL_FLOAT:
      case SQL_REAL:
      case SQL_NUMERIC:
      case SQL_DECIMAL:
        c.kind = SM_COL_NUMBER;
        break;
      case SQL_CHAR:
      case SQL_VARCHAR:
      case SQL_WCHAR:
      case SQL_WVARCHAR:
        c.kind = SM_COL_TEXT;
        c.width = size;
        break;
      case SQL_BINARY:
      case SQL_VARBINARY:
      case SQL_LONGVARBINARY:
        c.kind = SM_COL_BINARY;
        break;
      default:
        c.kind = SM_COL_OTHER;
        break;
    }
    columns.push_back(c);
  }
  return true;
}

bool CSmOdbcBackend::IsTable(std::string_view name) {
  if (!m_tablesLoaded) {
    m_tables.clear();
    m_tablesLoaded = GetTables(m_tables, false);
  }
  for (const std::string& t : m_tables)
    if (SmSqlSameName(t, name)) return true;
  return false;
}

SmSqlType CSmOdbcBackend::ColumnType(std::string_view table, std::string_view column) {
  const std::string key = Lower(table);
  auto it = m_columnTypes.find(key);
  if (it == m_columnTypes.end()) {
    std::vector<SmDbColumn> columns;
    std::map<std::string, SmSqlType> types;
    if (GetColumns(std::string(table), columns))
      for (const SmDbColumn& c : columns)
        types[Lower(c.name)] = c.kind == SM_COL_TEXT ? SmSqlType::Text
                               : c.kind == SM_COL_INTEGER || c.kind == SM_COL_NUMBER
                                   ? SmSqlType::Number
                                   : SmSqlType::Unknown;
    it = m_columnTypes.emplace(key, std::move(types)).first;
  }
  auto c = it->second.find(Lower(column));
  return c == it->second.end() ? SmSqlType::Unknown : c->second;
}

// ---------------------------------------------------------------------------------------
// Workstation setting and data sources

void SmSetServerAnswerBound(std::chrono::milliseconds bound) {
  g_answerBoundMs = bound.count();
}

void SmSetOdbcSettingsKey(const std::string& programKey) {
  SettingsKey() = programKey;
}

bool SmIsPgDriver(const std::string& driver) {
  return Lower(driver).find("postgres") != std::string::npos;
}

std::string SmOdbcDriverName() {
  CSmRegKey key;
  std::string driver;
  if (key.Open(SM_HKEY_CURRENT_USER, SettingsKey(), "OdbcDriver", driver) && !driver.empty())
    return driver;
  return "PostgreSQL Unicode";
}

int ListOdbcDataSources(std::vector<std::string>& names, std::vector<std::string>& drivers) {
  ForgetOdbcIniReads();
  SQLHENV env = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return -1;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  int count = 0;
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLWCHAR driver[255] = {};
    SQLSMALLINT nameLength = 0, driverLength = 0;
    if (!Ok(SQLDataSourcesW(env, direction, name, SQL_MAX_DSN_LENGTH + 1, &nameLength, driver, 255,
                            &driverLength)))
      break;
    names.push_back(
        Narrow(name, static_cast<size_t>(std::min<SQLSMALLINT>(nameLength, SQL_MAX_DSN_LENGTH))));
    drivers.push_back(
        Narrow(driver, static_cast<size_t>(std::min<SQLSMALLINT>(driverLength, 254))));
    ++count;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return count;
}

std::string SmDataSourceDriver(const std::string& name) {
  std::vector<std::string> names, drivers;
  ListOdbcDataSources(names, drivers);
  for (size_t k = 0; k < names.size(); ++k)
    if (Lower(names[k]) == Lower(name)) return drivers[k];
  return {};
}

std::string SmDataSourceUser(const std::string& name) {
  return DataSourceValue(name, "Username");
}

int ListOdbcDataSourcesOfDriver(std::vector<std::string>& names, const std::string& driver) {
  std::vector<std::string> all, drivers;
  if (ListOdbcDataSources(all, drivers) < 0) return -1;
  int count = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    if (Lower(drivers[k]) != Lower(driver)) continue;
    names.push_back(all[k]);
    ++count;
  }
  return count;
}

bool SmConfigDataSource(SmDsnRequest request, const std::string& driver,
                        const std::vector<std::string>& attributes) {
  std::string dsn;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& a : attributes) {
    const size_t eq = a.find('=');
    if (eq == std::string::npos) continue;
    std::string key = a.substr(0, eq), value = a.substr(eq + 1);
    if (Lower(key) == "dsn") {
      dsn = value;
      continue;
    }
    if (!SmIsPgDriver(driver)) {
      pairs.emplace_back(key, value);
      continue;
    }
    // The keys of the PostgreSQL driver.
    if (Lower(key) == "server") {
      std::string host, port;
      SplitServer(value, host, port);
      pairs.emplace_back("Servername", host);
      if (!port.empty()) pairs.emplace_back("Port", port);
    } else if (Lower(key) == "database" && Lower(value) == "master") {
      pairs.emplace_back("Database", kSmPgMaintenanceDb);
    } else {
      pairs.emplace_back(key, value);
    }
  }
  if (dsn.empty() || dsn.size() > SQL_MAX_DSN_LENGTH) return false;
  SQLSetConfigMode(ODBC_USER_DSN);
  bool ok = true;
  if (request == SM_DSN_REMOVE) {
    std::vector<std::string> names, drivers;
    ListOdbcDataSources(names, drivers);
    bool known = false;
    for (const std::string& n : names) known = known || Lower(n) == Lower(dsn);
    ok = known && SQLRemoveDSNFromIni(dsn.c_str());
  } else {
    if (request == SM_DSN_ADD) ok = SQLWriteDSNToIni(dsn.c_str(), driver.c_str());
    for (const auto& [key, value] : pairs)
      ok = ok && SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), "ODBC.INI");
  }
  SQLSetConfigMode(ODBC_BOTH_DSN);
  return ok;
}

std::string SmNewDataSourceName(const std::vector<std::string>& names) {
  if (names.empty()) return "MQIS";
  int largest = 0;
  for (const std::string& n : names) {
    if (n.size() < 4 || Lower(n.substr(0, 4)) != "mqis") continue;
    largest = std::max(largest, std::atoi(n.c_str() + 4));
  }
  return "MQIS" + std::to_string(largest + 1);
}
