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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "core/SmConnectionThread.h"
#include "core/SmDbFailure.h"
#include "core/SmGbk.h"
#include "core/SmLogInBound.h"
#include "core/SmNumber.h"
#include "core/SmPgProbe.h"
#include "core/SmRegKey.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"
#include "core/SmWiring.h"
#include "platform/SmStderrCap.h"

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

// What the program found of a server that did not take a connection in time.
std::string NoAnswerFinding() {
  return std::string(kSmNoAnswerState) + " " + kSmFindingMark +
         "the server did not answer in time\n";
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

// Why a statement is refused while another call of the connection waits for the server.
constexpr const char* kInFlightText =
    "[HY010] the connection waits for the server's answer to another statement";

// Why no statement handle could be made on the connection `dbc`.
std::string NoStatementText(SQLHDBC dbc) {
  const std::string why = Diagnostics(SQL_HANDLE_DBC, dbc, dbc);
  return why.empty() ? "no statement could be made on the connection" : why;
}

// Runs `sql` on the connection `dbc` as it is written, its result not read; false with the reason
// in `error` when it failed.
bool RunOn(SQLHDBC dbc, const std::string& sql, std::string* error = nullptr) {
  SQLHSTMT stmt = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    if (error) *error = NoStatementText(dbc);
    return false;
  }
  std::u16string wide = Wide(sql);
  const bool ran = Ok(SQLExecDirectW(stmt, W(wide), SQL_NTS));
  if (error) *error = ran ? std::string() : Diagnostics(SQL_HANDLE_STMT, stmt, dbc);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ran;
}

// Runs `sql` on the connection `dbc` as it is written (statements one after another): the first
// row of the last of its results that has columns, as texts; none when it failed or gave none.
std::optional<std::vector<std::string>> ReadOn(SQLHDBC dbc, const std::string& sql) {
  SQLHSTMT stmt = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return std::nullopt;
  std::u16string wide = Wide(sql);
  std::optional<std::vector<std::string>> row;
  SQLRETURN r = SQLExecDirectW(stmt, W(wide), SQL_NTS);
  for (; Ok(r); r = SQLMoreResults(stmt)) {
    SQLSMALLINT columns = 0;
    if (!Ok(SQLNumResultCols(stmt, &columns)) || columns <= 0) continue;
    row.reset();
    if (!Ok(SQLFetch(stmt))) continue;
    row.emplace();
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      SQLWCHAR value[256] = {};
      SQLLEN got = 0;
      if (!Ok(SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, value, sizeof value,
                         &got)))
        got = 0;
      row->push_back(got > 0 ? Narrow(value, static_cast<size_t>(got) / sizeof(SQLWCHAR)) : "");
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (r != SQL_NO_DATA) return std::nullopt;
  return row;
}

// The columns of a result as the program reads them, asked of the driver without the questions to
// the server it needs for what the program does not ask (whether a column may be null, and the
// exact type of a date: PostgreSQL's driver looks them up in the server's catalogue).
struct Columns {
  std::vector<std::string> names;
  std::vector<SQLSMALLINT> types;
};

void Describe(SQLHSTMT stmt, Columns& columns) {
  SQLSMALLINT n = 0;
  SQLNumResultCols(stmt, &n);
  for (SQLSMALLINT c = 1; c <= n; ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT bytes = 0;
    SQLLEN type = 0;
    SQLColAttributeW(stmt, static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name, sizeof name, &bytes,
                     nullptr);
    SQLColAttributeW(stmt, static_cast<SQLUSMALLINT>(c), SQL_DESC_TYPE, nullptr, 0, nullptr, &type);
    const size_t chars = std::min<size_t>(
        static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(SQLWCHAR), 255);
    columns.names.push_back(Narrow(name, chars));
    columns.types.push_back(static_cast<SQLSMALLINT>(type));
  }
}

// Reads the whole value of column `column` (of type `type`) of the row fetched: binary columns as
// bytes, numbers as the driver's narrow text (digits alone: no wide text to make and narrow
// again), the rest as wide text. False with `error` set when it cannot be read.
bool ReadValue(SQLHSTMT stmt, SQLHDBC dbc, SQLUSMALLINT column, SQLSMALLINT type,
               std::string& value, bool& null, std::string& error) {
  const SQLSMALLINT target = IsBinaryType(type)   ? SQL_C_BINARY
                             : IsNumberType(type) ? SQL_C_CHAR
                                                  : SQL_C_WCHAR;
  std::u16string wide;
  value.clear();
  null = false;
  for (;;) {
    char buf[4096];
    SQLLEN got = 0;
    const SQLRETURN r = SQLGetData(stmt, column, target, buf, sizeof buf, &got);
    if (r == SQL_NO_DATA) break;
    if (!Ok(r)) {
      error = Diagnostics(SQL_HANDLE_STMT, stmt, dbc);
      if (error.empty()) error = "the row could not be read";
      return false;
    }
    if (got == SQL_NULL_DATA) {
      null = true;  // reads as 0, 0.0 or an empty text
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

// Rows read on the connection's thread for a driver that may ask the server for rows as they are
// fetched.
struct RowBlock {
  std::vector<std::string> values;  // row after row
  std::vector<char> nulls;
  size_t rows = 0;
  bool end = false;   // the result has no more rows
  std::string error;  // why the row after them could not be read
};

// Reads up to `most` rows of the result of `stmt`, whose columns are of `types`.
SQLRETURN ReadBlock(SQLHSTMT stmt, SQLHDBC dbc, const std::vector<SQLSMALLINT>& types, size_t most,
                    RowBlock& block) {
  const size_t columns = types.size();
  while (block.rows < most) {
    const SQLRETURN r = SQLFetch(stmt);
    if (r == SQL_NO_DATA) {
      block.end = true;
      return SQL_SUCCESS;
    }
    if (!Ok(r)) {
      block.error = Diagnostics(SQL_HANDLE_STMT, stmt, dbc);
      if (block.error.empty()) block.error = "the row could not be read";
      return r;
    }
    block.values.resize(block.values.size() + columns);
    block.nulls.resize(block.nulls.size() + columns);
    for (size_t c = 0; c < columns; ++c) {
      const size_t at = block.rows * columns + c;
      bool null = false;
      if (!ReadValue(stmt, dbc, static_cast<SQLUSMALLINT>(c + 1), types[c], block.values[at], null,
                     block.error))
        return SQL_ERROR;
      block.nulls[at] = null;
    }
    ++block.rows;
  }
  return SQL_SUCCESS;
}

// A statement's `?` values as the driver reads them, owned by the call that sends them (a call
// left to the connection's thread may still read them).
class CBoundValues {
 public:
  explicit CBoundValues(std::span<const SmDbValue> params) {
    m_values.reserve(params.size());
    for (const SmDbValue& v : params) {
      Value& value = m_values.emplace_back();
      value.type = v.type;
      value.i = v.i;
      value.d = v.d;
      if (v.type == SmDbValue::Text) value.wide = Wide(v.text);
      if (v.type == SmDbValue::Blob) value.blob = v.blob;
    }
  }

  // Binds them to `stmt`; false when the driver refused one.
  bool Bind(SQLHSTMT stmt) {
    for (size_t k = 0; k < m_values.size(); ++k)
      if (!Ok(BindOne(stmt, static_cast<SQLUSMALLINT>(k + 1), m_values[k]))) return false;
    return true;
  }

 private:
  struct Value {
    SmDbValue::Type type = SmDbValue::Null;
    long long i = 0;
    double d = 0;
    std::u16string wide;
    std::vector<unsigned char> blob;
    SQLLEN length = 0;
  };

  static SQLRETURN BindOne(SQLHSTMT stmt, SQLUSMALLINT n, Value& v) {
    switch (v.type) {
      case SmDbValue::Null:
        v.length = SQL_NULL_DATA;
        return SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0,
                                &v.length);
      case SmDbValue::Int:
        return SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &v.i, 0,
                                nullptr);
      case SmDbValue::Double:
        return SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &v.d, 0,
                                nullptr);
      case SmDbValue::Text:
        v.length = static_cast<SQLLEN>(v.wide.size() * sizeof(char16_t));
        return SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                std::max<SQLULEN>(v.wide.size(), 1), 0, W(v.wide), v.length,
                                &v.length);
      case SmDbValue::Blob:
        v.length = static_cast<SQLLEN>(v.blob.size());
        return SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                                std::max<SQLULEN>(v.blob.size(), 1), 0, v.blob.data(), v.length,
                                &v.length);
    }
    return SQL_ERROR;
  }

  std::vector<Value> m_values;
};

// Reads the transaction's id from the last result of a statement run with its read appended: none
// when none was given, 0 when it reads null. False with `error` set when a result of the message
// failed.
bool ReadTransactionIdAfter(SQLHSTMT stmt, SQLHDBC dbc, std::optional<long long>& id,
                            std::string& error) {
  // The id is the message's last result; those of a script's own statements come before it.
  id.reset();
  for (SQLRETURN r; (r = SQLMoreResults(stmt)) != SQL_NO_DATA;) {
    if (!Ok(r)) {
      error = Diagnostics(SQL_HANDLE_STMT, stmt, dbc);
      return false;
    }
    long long value = 0;
    SQLLEN indicator = 0;
    id.reset();
    if (Ok(SQLFetch(stmt)) && Ok(SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, 0, &indicator)))
      id = indicator == SQL_NULL_DATA ? 0 : value;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Rows

// The rows of one SELECT: the whole result as the driver holds it, or the rows of a server
// cursor a block at a time (each block a result of its own on the same statement handle). Where
// the driver may ask the server for rows as they are fetched, they are read a block at a time
// on the connection's thread.
class CSmOdbcCursor : public CSmDbCursor {
 public:
  // `stmt`: the statement whose result the rows are; `serverCursor`: the cursor the statement
  // declared and fetched the first block of, or empty; `block`: the rows read already on the
  // connection's thread, where the driver may ask the server for them (none: it holds them).
  CSmOdbcCursor(CSmOdbcBackend* backend, void* stmt, std::string serverCursor, Columns columns,
                std::optional<RowBlock> block)
      : m_backend(backend),
        m_stmt(stmt),
        m_block(std::move(block)),
        m_names(std::move(columns.names)),
        m_types(std::move(columns.types)) {
    m_server.name = std::move(serverCursor);
    m_server.depth = backend->m_transDepth;
    backend->m_cursors.push_back(this);
    m_values.resize(m_names.size());
    m_nulls.resize(m_names.size());
  }
  ~CSmOdbcCursor() override {
    CloseServerCursor();
    // Given up as the cursor closed, the connection has let it go.
    if (!m_backend) return;
    m_backend->FreeLater(m_stmt);
    std::erase(m_backend->m_cursors, this);
  }
  CSmOdbcCursor(const CSmOdbcCursor&) = delete;
  CSmOdbcCursor& operator=(const CSmOdbcCursor&) = delete;

  bool Next() override {
    for (;;) {
      if (!m_stmt) return Fail(m_gone);
      if (m_block) {
        if (m_at < m_block->rows) return TakeRow();
        if (!m_block->error.empty()) return Fail(m_block->error);
        if (!(m_block->end ? NextBlock() : MoreRows())) return false;
        continue;
      }
      const SQLRETURN r = SQLFetch(m_stmt);
      if (r == SQL_NO_DATA) {
        if (!NextBlock()) return false;
        continue;
      }
      if (!Ok(r)) return Fail(Diagnostics(SQL_HANDLE_STMT, m_stmt, m_backend->m_dbc));
      ++m_blockRows;
      for (size_t c = 0; c < m_names.size(); ++c) {
        bool null = false;
        if (!ReadValue(m_stmt, m_backend->m_dbc, static_cast<SQLUSMALLINT>(c + 1), m_types[c],
                       m_values[c], null, m_error))
          return false;
        m_nulls[c] = null;
      }
      return true;
    }
  }
  int ColumnCount() const override { return static_cast<int>(m_names.size()); }
  std::string ColumnName(int column) const override { return m_names[column]; }
  bool IsNull(int column) const override { return m_nulls[column]; }
  long long GetInt(int column) const override { return IntegerOfText(m_values[column]); }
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

  // The connection closes, or was given up (`why`): the rows not read yet are not read. Its
  // statement goes with the connection.
  void Detach(std::string why = "the connection was closed") {
    m_stmt = nullptr;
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

  // The next row of the block read on the connection's thread.
  bool TakeRow() {
    const size_t columns = m_names.size();
    for (size_t c = 0; c < columns; ++c) {
      m_values[c] = std::move(m_block->values[m_at * columns + c]);
      m_nulls[c] = m_block->nulls[m_at * columns + c] != 0;
    }
    ++m_at;
    ++m_blockRows;
    return true;
  }

  // Reads the next rows of the same result on the connection's thread, in place of those read
  // before; false on a failure.
  bool MoreRows() {
    if (m_backend->m_waiting) return Fail(kInFlightText);
    auto block = std::make_shared<RowBlock>();
    const std::optional<int> r =
        m_backend->Wait([stmt = m_stmt, dbc = m_backend->m_dbc, types = m_types, block] {
          return ReadBlock(stmt, dbc, types, CSmOdbcBackend::kBlockRows, *block);
        });
    // Given up, or closed meanwhile, the connection has let the cursor go.
    if (!m_backend) return Fail(m_gone);
    if (!r) return Fail(m_backend->NotReturnedText());
    m_block = std::move(*block);
    m_at = 0;
    // The rows read before a failure are read; the failure ends the read after them.
    if (!Ok(*r) && m_block->error.empty()) m_block->error = "the row could not be read";
    return true;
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
    if (m_backend->m_waiting) return Fail(kInFlightText);
    m_blockRows = 0;
    // Read on the connection's thread too where the driver may ask the server for the rows.
    auto block = m_block ? std::make_shared<RowBlock>() : nullptr;
    const std::optional<int> r = m_backend->Wait(
        [stmt = m_stmt, dbc = m_backend->m_dbc, types = m_types, block,
         fetch = Wide(SmPgFetchSql(m_server.name, CSmOdbcBackend::kBlockRows))]() mutable {
          SQLFreeStmt(stmt, SQL_CLOSE);
          const SQLRETURN r = SQLExecDirectW(stmt, W(fetch), SQL_NTS);
          if (Ok(r) && block) ReadBlock(stmt, dbc, types, SIZE_MAX, *block);
          return r;
        });
    // Given up, or closed meanwhile, the connection has let the cursor go.
    if (!m_backend) return Fail(m_gone);
    if (r && Ok(*r)) {
      if (block) {
        m_block = std::move(*block);
        m_at = 0;
      }
      return true;
    }
    Fail(Diagnostics(SQL_HANDLE_STMT, m_stmt, m_backend->m_dbc));
    // A failed fetch inside a transaction spoils it; the server cursor stays to be closed.
    m_backend->Failed();
    return false;
  }

  void CloseServerCursor() {
    if (m_server.name.empty() || !m_backend) return;
    m_backend->CloseServerCursor(m_server);
    m_server.name.clear();
  }

  CSmOdbcBackend* m_backend;              // null once the connection has closed
  void* m_stmt;                           // null once the connection has closed
  CSmOdbcBackend::ServerCursor m_server;  // an empty name: none open
  bool m_dropped = false;                 // a rollback took the server cursor away
  int m_blockRows = 0;                    // rows read of the present block
  std::optional<RowBlock> m_block;        // the rows read on the connection's thread
  size_t m_at = 0;                        // the next of them
  std::vector<std::string> m_names;
  std::vector<SQLSMALLINT> m_types;
  std::vector<std::string> m_values;
  std::vector<bool> m_nulls;
  std::string m_error;
  std::string m_gone;  // why no more rows come
};

namespace {

// A value of a connection string in braces, each "}" in it doubled: the driver manager reads it
// back whole, and so does PostgreSQL's driver its password and pqopt. Its other values that driver
// takes as they stand, braces and all. A password is always braced: unbraced, that driver reads it
// as a form's value ("+" a blank, "%41" an "A"), and refuses one whose "%" it cannot read so.
std::string Braced(const std::string& v) {
  std::string s = "{";
  for (char c : v) s += c == '}' ? std::string("}}") : std::string(1, c);
  return s + "}";
}

// A value of a connection string: as it is where it can stand so (no ";" in it, no "{" first; a
// brace further on is read as it stands), else braced.
std::string ConnValue(const std::string& v) {
  if (v.find(';') == std::string::npos && !v.starts_with('{')) return v;
  return Braced(v);
}

// The password's value: braced, but for none at all, which leaves a data source's own to the
// driver as ever.
std::string PasswordValue(const std::string& password) {
  return password.empty() ? password : Braced(password);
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
  return text + ";pqopt=" + Braced(options);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Connection

CSmOdbcBackend::~CSmOdbcBackend() {
  // The call's frames would go on in a back end that is no more.
  if (m_waiting) SmWiringFault("a server connection was destroyed while its call waited");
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
                       ";PWD=" + PasswordValue(s.password) + ";DATABASE=" + ConnValue(name);
    return s.host.empty() ? text : text + ";" + ServerAttributes(Driver(), s.host);
  }
  return "DRIVER=" + Braced(Driver()) + ";" + ServerAttributes(Driver(), s.server) +
         ";DATABASE=" + ConnValue(name) + ";UID=" + ConnValue(s.user) +
         ";PWD=" + PasswordValue(s.password);
}

namespace {

// What the call that connects found out.
struct Connected {
  std::string error;  // why the driver did not connect
  std::string dbms;
  bool idPrepared = false;
  std::optional<std::vector<std::string>> session;  // the row of SmPgSessionSql
};

// Connects `dbc` with the connection string `connect`, on the connection's thread: the driver's
// own questions to the server as it connects, the server's product, and on PostgreSQL the session's
// settings (SmPgSessionSetupSql) with the read of a transaction's id prepared and the read of the
// session itself (SmPgSessionSql), in one message.
SQLRETURN MakeConnection(SQLHDBC dbc, std::u16string& connect, Connected& made) {
  SQLRETURN r = SQL_ERROR;
  {
    // A server may send notices before the session is ready, which the client library writes
    // to the standard error, and send them without end.
    const CSmStderrCapped capped;
    r = SQLDriverConnectW(dbc, nullptr, W(connect), SQL_NTS, nullptr, 0, nullptr,
                          SQL_DRIVER_NOPROMPT);
  }
  if (!Ok(r)) {
    made.error = Diagnostics(SQL_HANDLE_DBC, dbc, nullptr);
    return r;
  }
  SQLWCHAR dbms[128] = {};
  SQLSMALLINT length = 0;
  if (Ok(SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)))
    made.dbms = Narrow(dbms, static_cast<size_t>(length) / sizeof(SQLWCHAR));
  if (!SmIsPostgres(made.dbms)) return r;
  made.session = ReadOn(
      dbc, SmPgSessionSetupSql() + ";" + SmPgPrepareTransactionIdSql() + ";" + SmPgSessionSql());
  made.idPrepared = made.session.has_value();
  if (!made.idPrepared) RunOn(dbc, SmPgSessionSetupSql());
  return r;
}

}  // namespace

bool CSmOdbcBackend::Connect(const std::string& name) {
  // Opened by a window painted while a call waits for the server: the connection stays.
  if (m_waiting) {
    m_connectError = kInFlightText;
    return false;
  }
  Close();
  // The log-in it is part of has had its time: nothing more is asked of the server.
  if (const auto left = SmLogInLeft();
      left && *left <= std::chrono::steady_clock::duration::zero()) {
    m_connectError = NoAnswerFinding();
    return false;
  }
  SQLHENV env = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = nullptr;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  // Within the log-in's own time, and what the log-in it is part of gives a step.
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::milliseconds bound = m_loginTimeout > 0
                                              ? std::chrono::seconds(m_loginTimeout)
                                              : std::chrono::milliseconds(g_answerBoundMs.load());
  const auto deadline = SmWithinLogIn(now + bound);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline - now).count();
  // The driver's own time for the server to take the connection ends a second before the
  // log-in's, so that a server that takes none is said in the driver's words (its time counts in
  // whole seconds, 2 at least). It is never none, however little is left: a call the log-in leaves
  // to the connection's thread ends there by it.
  const int driverTimeout = std::max(static_cast<int>(seconds) - 1, 2);
  m_driverTimeout = driverTimeout;
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(driverTimeout)), 0);
  std::string text = ConnectionString(name);
  m_pgDriver = SmIsPgDriver(Driver());
  // A failed statement leaves the transaction to us (Refused; Rollback goes back to the savepoint
  // of a nested one): the PostgreSQL driver neither rolls the whole transaction back by itself
  // nor guards every statement with a savepoint of its own, a round trip each. Nor does it read
  // rows through cursors of its own (the program reads in blocks through its own): it holds a
  // result whole as the statement runs.
  if (m_pgDriver) text += ";Protocol=7.4-0;UseDeclareFetch=0" + KeepaliveOptions(m_source);
  // A call left to the thread (the server did not answer in time) ends the connection there.
  m_thread = CSmConnectionThread::Start([env, dbc] {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  });
  const std::shared_ptr<CSmConnectionThread> thread = m_thread;
  const auto made = std::make_shared<Connected>();
  const std::optional<int> r = Call(
      [dbc, made, connect = Wide(text)]() mutable { return MakeConnection(dbc, connect, *made); },
      deadline);
  if (!r) {
    // Left to the thread, which frees what the call made once it returns: the log-in has waited
    // its time, or the connection was closed meanwhile.
    m_connectError =
        m_thread == thread ? NoAnswerFinding() : "[08003] the connection was closed as it was made";
    m_thread.reset();
    return false;
  }
  if (!Ok(*r)) {
    m_connectError = made->error;
    m_thread.reset();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  m_env = env;
  m_dbc = dbc;
  m_name = name;
  m_dbms = made->dbms;
  m_idPrepared = made->idPrepared;
  m_sessionRow = std::move(made->session);
  return true;
}

bool CSmOdbcBackend::RunAsIs(const std::string& sql, std::string* error) {
  if (Refused(error, false)) return false;
  const auto why = std::make_shared<std::string>();
  const std::optional<int> r = Wait([dbc = static_cast<SQLHDBC>(m_dbc), sql, why] {
    return RunOn(dbc, sql, why.get()) ? SQL_SUCCESS : SQL_ERROR;
  });
  const bool ok = r && Ok(*r);
  if (error) *error = ok ? std::string() : r ? *why : NotReturnedText();
  return ok;
}

std::optional<int> CSmOdbcBackend::Call(std::function<int()> call,
                                        std::chrono::steady_clock::time_point deadline) {
  if (m_waiting) return SQL_ERROR;  // see Refused
  std::function<int()> made = [frees = std::exchange(m_unfreed, {}), call = std::move(call)] {
    for (void* stmt : frees) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return call();
  };
  // Held here: a window painted meanwhile may close the connection.
  const std::shared_ptr<CSmConnectionThread> thread = m_thread;
  // The time the server takes is the log-in's, where the call is part of one.
  const auto began = std::chrono::steady_clock::now();
  if (!thread) {
    const int returned = made();
    SmLogInSpent(std::chrono::steady_clock::now() - began);
    return returned;
  }
  m_waiting = true;
  const std::optional<int> returned = thread->Run(std::move(made), deadline);
  m_waiting = false;
  SmLogInSpent(std::chrono::steady_clock::now() - began);
  return returned;
}

std::optional<int> CSmOdbcBackend::Wait(std::function<int()> call) {
  const std::shared_ptr<CSmConnectionThread> thread = m_thread;
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = SmWithinLogIn(now + std::chrono::milliseconds(g_answerBoundMs.load()));
  // The log-in the call is part of has had its time: the server is asked nothing more in it.
  if (!m_waiting && deadline <= now) {
    GiveUp();
    return std::nullopt;
  }
  const std::optional<int> returned = Call(std::move(call), deadline);
  // Closed meanwhile, the connection is its thread's already.
  if (!returned && m_thread == thread) GiveUp();
  return returned;
}

std::string CSmOdbcBackend::NotReturnedText() const {
  return m_givenUp ? SmGivenUpText()
                   : "[08003] the connection was closed while it waited for the server";
}

void CSmOdbcBackend::FreeLater(void* statement) {
  if (statement && m_dbc) m_unfreed.push_back(statement);
}

void CSmOdbcBackend::GiveUp() {
  LeaveToThread(SmGivenUpText());
  m_givenUp = true;
  if (m_transDepth > 0) m_transFailed = true;
}

void CSmOdbcBackend::LeaveToThread(const std::string& why) {
  if (m_thread) m_thread->LetGo();
  m_prepared = nullptr;
  m_preparedText.clear();
  m_unfreed.clear();
  for (CSmOdbcCursor* cursor : std::exchange(m_cursors, {})) cursor->Detach(why);
  m_closeLater.clear();
  m_dbc = m_env = nullptr;
  m_thread.reset();
}

bool CSmOdbcBackend::StepGivenUp(bool ends) {
  m_transError = SmGivenUpText();
  if (ends && m_transDepth > 0) --m_transDepth;
  if (m_transDepth == 0) m_transFailed = false;
  return false;
}

bool CSmOdbcBackend::StepInFlight() {
  m_transError = kInFlightText;
  return false;
}

namespace {

// A line of the reason that says what the program found: its state, the mark of a finding, then
// its words.
std::string Finding(const char* state, const char* words) {
  return std::string(state) + " " + kSmFindingMark + words + "\n";
}

// SmProbePgServer made on a thread of its own while the program's thread waits for it with the
// windows painted: it asks the server, and may wait for it as long as the log-in has left.
SmPgProbeResult ProbeWhilePainted(const SmPgParams& params, int timeoutMs) {
  const std::unique_ptr<CSmConnectionThread> thread = CSmConnectionThread::Start([] {});
  if (!thread) return SmProbePgServer(params, timeoutMs);
  const auto found = std::make_shared<SmPgProbeResult>();
  // It ends by itself at its time; a busy machine is given a moment more.
  const std::optional<int> asked = thread->Run(
      [params, timeoutMs, found] {
        *found = SmProbePgServer(params, timeoutMs);
        return 0;
      },
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) +
          std::chrono::seconds(1));
  if (!asked) return {SmPgAnswer::NoAnswer, {}};
  return *found;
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
  if (SourceRefused() || UserRefused()) return false;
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
  std::string wrong = SmPgSourceTlsOf(m_source.sslmode, m_source.pqopt).wrong;
  // A name that cannot stand in the connection string as it is would reach the driver in braces,
  // which it takes as part of the name: it would find no such data source and connect with its
  // own defaults, none of the data source's settings.
  if (m_kind == 1 && ConnValue(m_settings.server) != m_settings.server)
    wrong = "the data source's name holds \";\" or begins with \"{\"";
  if (wrong.empty()) return false;
  // Nothing is asked of the server, by the driver or the program.
  Close();
  m_connectError =
      Finding(kSmSourceSettingsState, "the data source's settings are refused") + wrong;
  return true;
}

bool CSmOdbcBackend::UserRefused() {
  // In braces the name would reach the server with them, as another user's.
  if (!SmIsPgDriver(Driver()) || ConnValue(m_settings.user) == m_settings.user) return false;
  Close();
  m_connectError = Finding(kSmUserNameState, "the user name holds \";\" or begins with \"{\"");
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
  // The driver's own time ran out: it counts whole seconds of the clock, so it may end up to a
  // second early.
  if (m_driverTimeout > 0 && took >= std::chrono::seconds(m_driverTimeout - 1))
    return Finding(kSmNoAnswerState, "the server did not answer in time");
  const auto timeout = std::chrono::seconds(m_loginTimeout > 0 ? m_loginTimeout : 15);
  std::string host;
  int port = 0;
  ServerAddress(host, port);
  // A folder is the server's local socket: the driver's reason alone tells there.
  if (host.starts_with("/")) return {};
  // Within what is left of the log-in's time, and what the log-in it is part of gives a step.
  const auto asked = std::chrono::steady_clock::now();
  const auto rest = SmWithinLogIn(asked + (timeout - took)) - asked;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(rest);
  const SmPgProbeResult found = ProbeWhilePainted(
      ProbeParams(database, host, port), static_cast<int>(std::max<long long>(left.count(), 0)));
  SmLogInSpent(std::chrono::steady_clock::now() - asked);
  switch (found.answer) {
    case SmPgAnswer::NoSuchHost:
      return Finding(kSmNoSuchHostState, "the server's host name is not known");
    case SmPgAnswer::NotListening:
      return Finding(kSmNotListeningState, "nothing takes connections at the server's port");
    case SmPgAnswer::NoAnswer:
      return Finding(kSmNoAnswerState, "the server did not answer in time");
    case SmPgAnswer::NotAsked:
      return Finding(kSmSourceSettingsState,
                     "the client library refused the options before it asked the server");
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
  if (m_waiting) {
    // Closed by a window painted while a call waits for the server: nothing is closed under the
    // call. The connection is left to its thread, which frees it once the call has returned; the
    // call's wait ends now.
    LeaveToThread("the connection was closed");
  } else {
    Disconnect();
  }
  m_givenUp = false;
  m_name.clear();
  m_dbms.clear();
  m_idPrepared = false;
  m_sessionRow.reset();
  m_transDepth = 0;
  m_transFailed = false;
  ForgetCatalogue();
  m_tables.clear();
}

void CSmOdbcBackend::Disconnect() {
  DropPrepared();
  for (CSmOdbcCursor* cursor : std::exchange(m_cursors, {})) cursor->Detach();
  m_closeLater.clear();
  if (!m_dbc) {
    m_thread.reset();
    return;
  }
  const auto dbc = static_cast<SQLHDBC>(m_dbc);
  const auto env = static_cast<SQLHENV>(m_env);
  // Rolling back asks the server, and so may disconnecting (the driver rolls back by itself).
  const std::optional<int> r = Call(
      [dbc, rollback = m_transDepth > 0] {
        if (rollback) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        return SQLDisconnect(dbc);
      },
      SmWithinLogIn(std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(g_answerBoundMs.load())));
  // Not returned in time, what is left of the connection is its thread's to let go.
  if (r) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  m_unfreed.clear();
  m_dbc = m_env = nullptr;
  m_thread.reset();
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
    if (error) *error = m_givenUp ? SmGivenUpText() : "the database is not open";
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

void CSmOdbcBackend::DropPrepared() {
  FreeLater(std::exchange(m_prepared, nullptr));
  m_preparedText.clear();
  m_lastBoundText.clear();
}

namespace {

// What a statement's call found out, read on the program's thread once the call has returned.
struct Ran {
  std::string error;
  long long rows = 0;
  void* prepared = nullptr;     // a statement the call prepared, to be kept
  bool idRead = true;           // the results after the statement were read
  std::optional<long long> id;  // the transaction's id they gave
};

// Runs `stmt` (prepared, or with the text `text`), its values bound, and reads what it says: the
// rows it changed and, with `readsId`, the transaction's id after it. A statement made for this
// run alone is freed.
SQLRETURN RunStatement(SQLHSTMT stmt, SQLHDBC dbc, bool prepared, bool readsId, int timeout,
                       CBoundValues& values, std::u16string& text, Ran& ran) {
  if (timeout > 0)
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
  SQLRETURN r = SQL_ERROR;
  if (values.Bind(stmt)) r = prepared ? SQLExecute(stmt) : SQLExecDirectW(stmt, W(text), SQL_NTS);
  if (r != SQL_NO_DATA && !Ok(r)) {
    ran.error = Diagnostics(SQL_HANDLE_STMT, stmt, dbc);
  } else {
    SQLLEN rows = 0;
    if (r != SQL_NO_DATA && Ok(SQLRowCount(stmt, &rows)) && rows > 0) ran.rows = rows;
    if (readsId) ran.idRead = ReadTransactionIdAfter(stmt, dbc, ran.id, ran.error);
  }
  if (!prepared) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return r;
}

// What the call that opens a read found out.
struct Opened {
  std::string error;
  void* stmt = nullptr;
  Columns columns;
  std::optional<RowBlock> block;  // its first rows, read where the driver may stream them
};

}  // namespace

bool CSmOdbcBackend::Execute(const std::string& sql, std::string* error,
                             std::span<const SmDbValue> params) {
  m_rowsChanged = 0;
  if (Refused(error)) return false;
  const std::optional<std::string> adapted = Adapt(sql, error);
  if (!adapted) return false;
  const std::string& text = *adapted;
  if (SmSqlIsSchemaChange(text)) {
    ForgetCatalogue();
    DropPrepared();
  }
  // Inside a transaction a statement with bound values run again (the one before it was the same)
  // keeps its prepared form for the next values; any other statement is prepared for its one run,
  // sent with its values in one message.
  const bool kept =
      !params.empty() && m_transDepth > 0 && (m_preparedText == text || m_lastBoundText == text);
  if (kept && m_preparedText != text) DropPrepared();
  m_lastBoundText = params.empty() || m_transDepth == 0 ? std::string() : text;
  // Inside a transaction on PostgreSQL a statement reads the transaction's id on its way, in the
  // same message, until the server has given it one: a commit whose answer is lost is looked up
  // by that id, and reading it costs no round trip of its own.
  const bool readsId = !kept && m_transDepth > 0 && m_transactionId == 0 && SmIsPostgres(m_dbms);
  const auto ran = std::make_shared<Ran>();
  // One call makes (or prepares) the statement, binds its values, runs it and reads what it says.
  const std::optional<int> r = Wait(
      [dbc = static_cast<SQLHDBC>(m_dbc), kept, readsId, timeout = m_timeout, ran,
       stmt = static_cast<SQLHSTMT>(kept ? m_prepared : nullptr), values = CBoundValues(params),
       wide = Wide(readsId ? text + "\n;" + SmPgTransactionIdSql(m_idPrepared)
                           : text)]() mutable -> int {
        if (stmt) {
          SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        } else if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
          ran->error = NoStatementText(dbc);
          return SQL_ERROR;
        } else if (kept) {
          if (!Ok(SQLPrepareW(stmt, W(wide), SQL_NTS))) {
            ran->error = Diagnostics(SQL_HANDLE_STMT, stmt, dbc);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return SQL_ERROR;
          }
          ran->prepared = stmt;
        }
        return RunStatement(stmt, dbc, kept, readsId, timeout, values, wide, *ran);
      });
  if (!r) {
    if (error) *error = NotReturnedText();
    Failed();
    return false;
  }
  if (ran->prepared) {
    m_prepared = ran->prepared;
    m_preparedText = text;
  }
  if ((*r != SQL_NO_DATA && !Ok(*r)) || !ran->idRead) {
    if (error) *error = ran->error;
    Failed();
    return false;
  }
  m_rowsChanged = ran->rows;
  if (readsId) {
    m_transactionIdUnread = !ran->id;
    if (ran->id) m_transactionId = *ran->id;
  } else if (kept && m_transactionId == 0) {
    // A statement with bound values may have given the transaction its id unread.
    m_transactionIdUnread = true;
  }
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
  std::string cursor;
  if (fetch == SmFetch::InBlocks && SmIsPostgres(m_dbms) && SmPgReadsThroughCursor(*adapted))
    cursor = "sm_rows" + std::to_string(++m_cursorsMade);
  const auto opened = std::make_shared<Opened>();
  // The server cursors let go since the last read are closed in its message, first.
  const auto [closes, closed] = TakeCursorsToClose();
  // One call makes the statement, runs it and describes its rows (and reads the first of them,
  // where the driver may ask the server for them as they are fetched).
  const std::optional<int> r = Wait(
      [dbc = static_cast<SQLHDBC>(m_dbc), opened, declared = !cursor.empty(), closed,
       timeout = m_timeout, streams = !m_pgDriver,
       wide = Wide(closes + (cursor.empty() ? *adapted
                                            : SmPgDeclareCursorSql(cursor, *adapted,
                                                                   kBlockRows)))]() mutable -> int {
        SQLHSTMT stmt = nullptr;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
          opened->error = NoStatementText(dbc);
          return SQL_ERROR;
        }
        if (timeout > 0)
          SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
        SQLRETURN r = SQLExecDirectW(stmt, W(wide), SQL_NTS);
        // The cursors closed come first; then the cursor declared, then its first block.
        for (int k = 0; k < closed + (declared ? 1 : 0) && Ok(r); ++k) r = SQLMoreResults(stmt);
        if (!Ok(r)) {
          opened->error = Diagnostics(SQL_HANDLE_STMT, stmt, dbc);
          SQLFreeHandle(SQL_HANDLE_STMT, stmt);
          return r;
        }
        Describe(stmt, opened->columns);
        opened->stmt = stmt;
        if (streams) {
          RowBlock& block = opened->block.emplace();
          ReadBlock(stmt, dbc, opened->columns.types, declared ? SIZE_MAX : kBlockRows, block);
        }
        return r;
      });
  if (!r || !Ok(*r)) {
    // A failure ends the message: the server has no cursor left of it.
    if (error) *error = r ? opened->error : NotReturnedText();
    Failed();
    return nullptr;
  }
  return std::make_unique<CSmOdbcCursor>(this, opened->stmt, std::move(cursor),
                                         std::move(opened->columns), std::move(opened->block));
}

void CSmOdbcBackend::CloseServerCursor(const ServerCursor& cursor) {
  // While a failed statement spoils the transaction, a cursor of the spoiled level goes with its
  // rollback.
  if (m_transFailed && cursor.depth >= m_transDepth) return;
  m_closeLater.push_back(cursor);
}

std::pair<std::string, int> CSmOdbcBackend::TakeCursorsToClose() {
  // A statement in a spoiled transaction would be refused: they wait for its rollback.
  if (m_transFailed) return {};
  std::string text;
  const int count = static_cast<int>(m_closeLater.size());
  for (const ServerCursor& cursor : std::exchange(m_closeLater, {}))
    text += SmPgCloseCursorSql(cursor.name) + ";";
  return {text, count};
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
  const auto set = [dbc = static_cast<SQLHDBC>(m_dbc), on] {
    return SQLSetConnectAttr(
        dbc, SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
  };
  // PostgreSQL's driver sends nothing for it; another may send the server a statement.
  if (m_pgDriver) return Ok(set());
  const std::optional<int> r = Wait(set);
  return r && Ok(*r);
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
  // The kept prepared statement is let go by the same call, first.
  DropPrepared();
  const auto why = std::make_shared<std::string>();
  const std::optional<int> ended = Wait([dbc = static_cast<SQLHDBC>(m_dbc), commit, why] {
    SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!Ok(r)) {
      *why = Diagnostics(SQL_HANDLE_DBC, dbc, dbc);
    } else if (commit && ConnectionDead(dbc)) {
      // A driver that found the connection gone meanwhile (letting a prepared statement go asks
      // the server) has no transaction left to commit and says the commit succeeded without
      // sending it.
      r = SQL_ERROR;
      *why = "[08S01] the connection was lost before the commit";
    }
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return r;
  });
  // Given up before its answer came: what became of it cannot be told here.
  if (m_givenUp) return StepGivenUp(true);
  // Closed meanwhile: nothing is left of the transaction here.
  if (!ended) {
    m_transError = NotReturnedText();
    return false;
  }
  const SQLRETURN r = static_cast<SQLRETURN>(*ended);
  m_transError = Ok(r) ? std::string() : *why;
  m_transDepth = 0;
  m_transFailed = false;
  // A commit that fails has rolled the transaction back.
  EndLevel(1, commit && Ok(r));
  if (!commit) {
    ForgetCatalogue();  // a rolled-back change may have been a schema change
  }
  return Ok(r);
}

bool CSmOdbcBackend::BeginTrans() {
  if (!m_dbc) return m_givenUp && StepGivenUp(false);
  if (m_waiting) return StepInFlight();
  if (m_transDepth == 0) {
    if (!SetAutocommit(false)) return m_givenUp && StepGivenUp(false);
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
  if (m_waiting) return StepInFlight();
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
  if (m_waiting) return StepInFlight();
  if (m_transDepth == 1) return EndOutermost(false);
  // Back to the savepoint the nested transaction began at: what it did is undone, and the
  // transaction around it is usable again even after a failed statement.
  const bool back = RunSavepointStep("ROLLBACK TO SAVEPOINT", "ROLLBACK TRANSACTION") &&
                    RunSavepointStep("RELEASE SAVEPOINT", nullptr);
  EndLevel(m_transDepth--, false);
  m_transFailed = !back;
  ForgetCatalogue();
  return back;
}

// ---------------------------------------------------------------------------------------
// Catalogue through the ODBC catalogue functions

bool CSmOdbcBackend::GetTables(std::vector<std::string>& names, bool withSystem) {
  if (Refused(nullptr)) return false;
  std::optional<std::vector<std::string>>& kept = LogInCatalogue().tables[withSystem ? 1 : 0];
  if (kept) {
    names.insert(names.end(), kept->begin(), kept->end());
    return true;
  }
  const auto found = std::make_shared<std::vector<std::string>>();
  // One call makes the statement, asks the catalogue and reads its rows.
  const std::optional<int> r =
      Wait([dbc = static_cast<SQLHDBC>(m_dbc), withSystem, found]() -> int {
        SQLHSTMT stmt = nullptr;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return SQL_ERROR;
        std::u16string types = Wide(withSystem ? "TABLE,SYSTEM TABLE" : "TABLE");
        std::u16string all = Wide("%");
        const SQLRETURN r =
            SQLTablesW(stmt, nullptr, 0, nullptr, 0, W(all), SQL_NTS, W(types), SQL_NTS);
        // Column 3 of the result is the table name.
        while (Ok(r) && Ok(SQLFetch(stmt))) {
          SQLWCHAR name[256] = {};
          SQLLEN got = 0;
          if (Ok(SQLGetData(stmt, 3, SQL_C_WCHAR, name, sizeof name, &got)) && got > 0)
            found->push_back(Narrow(name, static_cast<size_t>(got) / sizeof(SQLWCHAR)));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return r;
      });
  if (!r || !Ok(*r)) return false;
  names.insert(names.end(), found->begin(), found->end());
  if (SmLogInId() != 0) LogInCatalogue().tables[withSystem ? 1 : 0] = std::move(*found);
  return true;
}

CSmOdbcBackend::Catalogue& CSmOdbcBackend::LogInCatalogue() {
  // Read once a log-in: outside one, every question goes to the server.
  if (m_catalogue.logIn != SmLogInId() || SmLogInId() == 0) m_catalogue = {SmLogInId(), {}, {}};
  return m_catalogue;
}

namespace {

// The kind of a column of the catalogue's type `type`.
SmColumnKind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
      return SM_COL_INTEGER;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return SM_COL_NUMBER;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      return SM_COL_TEXT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return SM_COL_BINARY;
    default:
      return SM_COL_OTHER;
  }
}

}  // namespace

bool CSmOdbcBackend::GetColumns(const std::string& table, std::vector<SmDbColumn>& columns) {
  if (Refused(nullptr)) return false;
  std::map<std::string, std::vector<SmDbColumn>>& kept = LogInCatalogue().columns;
  if (const auto it = kept.find(Lower(table)); it != kept.end()) {
    columns.insert(columns.end(), it->second.begin(), it->second.end());
    return true;
  }
  const auto found = std::make_shared<std::vector<SmDbColumn>>();
  // One call makes the statement, asks the catalogue and reads its rows. Unquoted names are
  // folded to lower case by PostgreSQL.
  const std::optional<int> r =
      Wait([dbc = static_cast<SQLHDBC>(m_dbc), found,
            name = Wide(SmIsPostgres(m_dbms) ? Lower(table) : table)]() mutable -> int {
        SQLHSTMT stmt = nullptr;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return SQL_ERROR;
        std::u16string all = Wide("%");
        const SQLRETURN r =
            SQLColumnsW(stmt, nullptr, 0, nullptr, 0, W(name), SQL_NTS, W(all), SQL_NTS);
        while (Ok(r) && Ok(SQLFetch(stmt))) {
          SQLWCHAR column[256] = {};
          SQLLEN got = 0;
          SQLSMALLINT type = 0;
          SQLINTEGER size = 0;
          SQLLEN ind = 0;
          if (!Ok(SQLGetData(stmt, 4, SQL_C_WCHAR, column, sizeof column, &got)) || got <= 0)
            continue;
          SQLGetData(stmt, 5, SQL_C_SSHORT, &type, 0, &ind);
          SQLGetData(stmt, 7, SQL_C_SLONG, &size, 0, &ind);
          SmDbColumn& c = found->emplace_back();
          c.name = Narrow(column, static_cast<size_t>(got) / sizeof(SQLWCHAR));
          c.kind = KindOf(type);
          if (c.kind == SM_COL_TEXT) c.width = size;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return r;
      });
  if (!r || !Ok(*r)) return false;
  columns.insert(columns.end(), found->begin(), found->end());
  if (SmLogInId() != 0) kept[Lower(table)] = std::move(*found);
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
    // Not known this time: asked again for the next statement.
    if (!GetColumns(std::string(table), columns)) return SmSqlType::Unknown;
    std::map<std::string, SmSqlType> types;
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

std::string SmGivenUpText() {
  return std::string(kSmNoAnswerState) + " " + kSmFindingMark +
         "the server did not answer in time: the connection was given up";
}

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
