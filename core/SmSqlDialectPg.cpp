#include "core/SmSqlDialectPg.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <vector>

#include "core/SmSqlDialectSqlite.h"
#include "core/SmString.h"
#include "core/SmVisible.h"

namespace {

using Tokens = std::vector<SmSqlToken>;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower((unsigned char)c));
  return out;
}

bool IsSymbol(const SmSqlToken& t, std::string_view s) {
  return t.kind == SmSqlTokenKind::Symbol && t.text == s;
}

// Where each "(" closes and which "(" each top-level comma of a call belongs to, found in one
// pass; npos where a bracket is not closed or a comma stands outside every bracket.
struct Brackets {
  std::vector<size_t> close;   // by token index of "("
  std::vector<size_t> owner;   // by token index of ","
  std::vector<size_t> commas;  // by token index of "(": its own commas
};

Brackets MatchBrackets(const Tokens& tokens) {
  constexpr size_t npos = std::string::npos;
  Brackets b{std::vector<size_t>(tokens.size(), npos), std::vector<size_t>(tokens.size(), npos),
             std::vector<size_t>(tokens.size(), 0)};
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (IsSymbol(tokens[i], "(")) open.push_back(i);
    if (IsSymbol(tokens[i], ")") && !open.empty()) {
      b.close[open.back()] = i;
      open.pop_back();
    }
    if (IsSymbol(tokens[i], ",") && !open.empty()) {
      b.owner[i] = open.back();
      ++b.commas[open.back()];
    }
  }
  return b;
}

// How a call is written for PostgreSQL: the prefix, the first argument, `afterFirst`, then
// each further argument behind its comma (or behind `commas[k - 1]` in place of the comma
// before argument k), then `close`. Every argument is written once, where it stands, so that
// nested calls cost no more than their length.
struct CallForm {
  std::string prefix, afterFirst;
  std::vector<std::string> commas;
  std::string close;
};

// A pattern that finds a visible character: one outside the invisible ranges, each written as a
// code point escape of the pattern (the server has no character 0), in an escape literal,
// which reads alike whatever the session's standard_conforming_strings says.
const std::string& VisibleCharPattern() {
  static const std::string pattern = [] {
    const auto escape = [](char32_t c) {
      const unsigned code = c < 1 ? 1 : static_cast<unsigned>(c);
      return code > 0xFFFF ? FormatStr("\\\\U%08X", code) : FormatStr("\\\\u%04X", code);
    };
    std::string text = "E'[^";
    for (const SmCodeRange& r : SmInvisibleRanges())
      text += r.first == r.last ? escape(r.first) : escape(r.first) + "-" + escape(r.last);
    return text + "]'";
  }();
  return pattern;
}

// The form of `name` with `count` arguments; nullopt when the call needs no change.
std::optional<CallForm> FormOfCall(const std::string& name, size_t count) {
  const std::string text = " AS text)";
  if (count == 0) {
    if (name == "getdate") return CallForm{"LOCALTIMESTAMP", "", {}, ""};
    return std::nullopt;
  }
  if (name == "len") return CallForm{"length(CAST(", text, {}, ")"};
  if (name == "mid" || name == "substring") return CallForm{"substr(CAST(", text, {}, ")"};
  if (name == "left" || name == "right" || name == "rtrim" || name == "ltrim")
    return CallForm{name + "(CAST(", text, {}, ")"};
  if (name == "ucase" || name == "upper") return CallForm{"upper(CAST(", text, {}, ")"};
  if (name == "lcase" || name == "lower") return CallForm{"lower(CAST(", text, {}, ")"};
  if (name == "cstr") return CallForm{"CAST(", text, {}, ""};
  if (name == "instr" && count == 2) return CallForm{"strpos(CAST(", text, {",CAST("}, text + ")"};
  // Instr(start, text, find[, compare]): the position counted from the text's beginning.
  if (name == "instr" && (count == 3 || count == 4))
    return CallForm{
        "(SELECT CASE WHEN strpos(substr(sm_instr.s,sm_instr.f),sm_instr.t)=0 THEN 0 "
        "ELSE strpos(substr(sm_instr.s,sm_instr.f),sm_instr.t)+sm_instr.f-1 END FROM "
        "(SELECT ",
        " AS f",
        {",CAST(", text + " AS s,CAST(", text + " AS t,"},
        count == 3 ? text + " AS t) sm_instr)" : " AS c) sm_instr)"};
  if (name == "val")
    return CallForm{"COALESCE(CAST(substring(CAST(",
                    text,
                    {},
                    " from '^ *([-+]?[0-9]*\\.?[0-9]+)') AS double precision),0)"};
  if (name == "iif" && count == 3)
    return CallForm{"(CASE WHEN ", "", {" THEN ", " ELSE "}, " END)"};
  if (name == "isnull" && count == 2) return CallForm{"COALESCE(", "", {","}, ")"};
  if (name == "smhasvisible" && count == 1)
    return CallForm{
        "(CASE WHEN CAST(", text + " ~ " + VisibleCharPattern(), {}, " THEN 1 ELSE 0 END)"};
  if (name == "smisnumber" && count == 1)
    return CallForm{
        "(CASE WHEN rtrim(CAST(", text + ",' ') ~ '^[0-9]+$'", {}, " THEN 1 ELSE 0 END)"};
  // stuff(text, start, length, insert): PostgreSQL's overlay takes its arguments in another
  // order, so they are named once in a scalar subquery and used there.
  if (name == "stuff" && count == 4)
    return CallForm{
        "(SELECT overlay(sm_stuff.s placing sm_stuff.r from sm_stuff.f for sm_stuff.n) "
        "FROM (SELECT CAST(",
        text + " AS s",
        {",", " AS f,", " AS n,"},
        " AS r) sm_stuff)"};
  return std::nullopt;
}

size_t ArgumentCount(const Brackets& b, size_t open) {
  return b.close[open] == open + 1 ? 0 : b.commas[open] + 1;
}

// Writes the tokens, calls in their PostgreSQL form, in one pass over the tokens.
std::string Emit(const Tokens& tokens) {
  const Brackets b = MatchBrackets(tokens);
  struct Call {
    size_t open, close, argument;
    CallForm form;
  };
  std::vector<Call> calls;  // the rewritten calls being written, innermost last
  std::string out;
  out.reserve(tokens.size() * 8);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const SmSqlToken& t = tokens[i];
    if (!calls.empty() && i == calls.back().close) {
      const Call& c = calls.back();
      if (c.argument == 0) out += c.form.afterFirst;
      out += c.form.close;
      calls.pop_back();
      continue;
    }
    if (!calls.empty() && b.owner[i] == calls.back().open) {
      Call& c = calls.back();
      if (c.argument == 0) out += c.form.afterFirst;
      out += c.argument < c.form.commas.size() ? c.form.commas[c.argument] : t.text;
      ++c.argument;
      continue;
    }
    if (t.kind == SmSqlTokenKind::Name) {
      const size_t open = SmSqlNextSolid(tokens, i);
      if (open < tokens.size() && IsSymbol(tokens[open], "(") &&
          b.close[open] != std::string::npos) {
        std::optional<CallForm> form = FormOfCall(Lower(t.text), ArgumentCount(b, open));
        if (form) {
          out += form->prefix;
          calls.push_back({open, b.close[open], 0, std::move(*form)});
          i = open;
          continue;
        }
      }
    }
    out += t.text;
  }
  return out;
}

size_t FirstSolid(const Tokens& tokens) {
  return tokens.empty() || tokens[0].kind != SmSqlTokenKind::Space ? 0 : SmSqlNextSolid(tokens, 0);
}

std::string BareName(const std::string& name) {
  if (name.size() >= 2 && (name[0] == '[' || name[0] == '"'))
    return name.substr(1, name.size() - 2);
  return name;
}

// Create [Unique] Index X On T(...), Drop Index X On T, Drop Index T.X.
void AdaptIndexNames(Tokens& tokens) {
  size_t i = FirstSolid(tokens);
  if (i >= tokens.size()) return;
  const bool create = SmSqlTokenIs(tokens[i], "create");
  if (!create && !SmSqlTokenIs(tokens[i], "drop")) return;
  size_t k = SmSqlNextSolid(tokens, i);
  if (create && k < tokens.size() &&
      (SmSqlTokenIs(tokens[k], "unique") || SmSqlTokenIs(tokens[k], "clustered") ||
       SmSqlTokenIs(tokens[k], "nonclustered")))
    k = SmSqlNextSolid(tokens, k);
  if (k >= tokens.size() || !SmSqlTokenIs(tokens[k], "index")) return;
  const size_t nameAt = SmSqlNextSolid(tokens, k);
  if (nameAt >= tokens.size()) return;
  size_t next = SmSqlNextSolid(tokens, nameAt);
  // Drop Index table.name
  if (!create && next < tokens.size() && IsSymbol(tokens[next], ".")) {
    const size_t index = SmSqlNextSolid(tokens, next);
    if (index >= tokens.size()) return;
    const std::string table = BareName(tokens[nameAt].text);
    std::string name = BareName(tokens[index].text);
    if (SmSqlSameName(name, table)) name = SmSqliteIndexName(name);
    tokens.erase(tokens.begin() + nameAt + 1, tokens.begin() + index + 1);
    tokens[nameAt] = {SmSqlTokenKind::Name, name};
    return;
  }
  if (next >= tokens.size() || !SmSqlTokenIs(tokens[next], "on")) return;
  const size_t tableAt = SmSqlNextSolid(tokens, next);
  if (tableAt >= tokens.size()) return;
  const std::string name = BareName(tokens[nameAt].text);
  if (SmSqlSameName(name, BareName(tokens[tableAt].text)))
    tokens[nameAt] = {SmSqlTokenKind::Name, SmSqliteIndexName(name)};
  if (!create) tokens.erase(tokens.begin() + nameAt + 1, tokens.end());
}

// The token "Table" of a table made or altered: Create [Global|Local] [Temp|Temporary|Unlogged]
// Table, Alter Table; npos for any other statement.
size_t TableWord(const Tokens& tokens) {
  constexpr size_t npos = std::string::npos;
  const size_t i = FirstSolid(tokens);
  if (i >= tokens.size()) return npos;
  const bool create = SmSqlTokenIs(tokens[i], "create");
  if (!create && !SmSqlTokenIs(tokens[i], "alter")) return npos;
  size_t what = SmSqlNextSolid(tokens, i);
  if (create && what < tokens.size() &&
      (SmSqlTokenIs(tokens[what], "global") || SmSqlTokenIs(tokens[what], "local")))
    what = SmSqlNextSolid(tokens, what);
  if (create && what < tokens.size() &&
      (SmSqlTokenIs(tokens[what], "temp") || SmSqlTokenIs(tokens[what], "temporary") ||
       SmSqlTokenIs(tokens[what], "unlogged")))
    what = SmSqlNextSolid(tokens, what);
  return what < tokens.size() && SmSqlTokenIs(tokens[what], "table") ? what : npos;
}

void AdaptColumnTypes(Tokens& tokens) {
  const size_t what = TableWord(tokens);
  if (what == std::string::npos) return;
  for (size_t k = what + 1; k < tokens.size(); ++k) {
    SmSqlToken& t = tokens[k];
    if (t.kind != SmSqlTokenKind::Name) continue;
    const size_t next = SmSqlNextSolid(tokens, k);
    if (next < tokens.size() && IsSymbol(tokens[next], "(")) continue;  // a call or a width
    if (SmSqlTokenIs(t, "long")) t.text = "integer";
    if (SmSqlTokenIs(t, "double")) t.text = "double precision";
    if (SmSqlTokenIs(t, "longbinary") || SmSqlTokenIs(t, "image")) t.text = "bytea";
  }
}

// The solid token before `i`; npos where there is none.
size_t PreviousSolid(const Tokens& tokens, size_t i) {
  while (i > 0)
    if (tokens[--i].kind != SmSqlTokenKind::Space) return i;
  return std::string::npos;
}

bool IsTextType(const SmSqlToken& t) {
  for (const char* type : {"char", "character", "varchar", "nchar", "text"})
    if (SmSqlTokenIs(t, type)) return true;
  return false;
}

// Whether the type at `k` is a column's: it follows the column's name, which follows the bracket
// or comma before the column or Add, Column, or it follows Type.
bool IsColumnType(const Tokens& tokens, size_t k) {
  const size_t name = PreviousSolid(tokens, k);
  if (name == std::string::npos) return false;
  if (SmSqlTokenIs(tokens[name], "type")) return true;
  if (tokens[name].kind != SmSqlTokenKind::Name && tokens[name].kind != SmSqlTokenKind::QuotedName)
    return false;
  const size_t before = PreviousSolid(tokens, name);
  return before != std::string::npos &&
         (IsSymbol(tokens[before], "(") || IsSymbol(tokens[before], ",") ||
          SmSqlTokenIs(tokens[before], "add") || SmSqlTokenIs(tokens[before], "column"));
}

// The last token of the type that begins at `k`: its width in brackets, "Character Varying".
size_t TypeEnd(const Tokens& tokens, size_t k) {
  size_t next = SmSqlNextSolid(tokens, k);
  if (next < tokens.size() && SmSqlTokenIs(tokens[k], "character") &&
      SmSqlTokenIs(tokens[next], "varying")) {
    k = next;
    next = SmSqlNextSolid(tokens, k);
  }
  if (next >= tokens.size() || !IsSymbol(tokens[next], "(")) return k;
  while (next < tokens.size() && !IsSymbol(tokens[next], ")")) ++next;
  return next < tokens.size() ? next : k;
}

// A text column of a table made or altered (a temporary or unlogged one too) compares in byte
// order, as the data file compares
// ('9' before ':' before 'A'), whatever order its database has (a year an earlier version made
// in the order of the server's language), and its upper and lower case are those of ASCII.
void AdaptTextColumns(Tokens& tokens) {
  const size_t what = TableWord(tokens);
  if (what == std::string::npos) return;
  for (size_t k = what + 1; k < tokens.size(); ++k) {
    if (tokens[k].kind != SmSqlTokenKind::Name || !IsTextType(tokens[k]) ||
        !IsColumnType(tokens, k))
      continue;
    k = TypeEnd(tokens, k);
    // Left as written: an order named already, and a type that goes on (an array's brackets).
    const size_t next = SmSqlNextSolid(tokens, k);
    const bool ends =
        next >= tokens.size() || IsSymbol(tokens[next], ",") || IsSymbol(tokens[next], ")") ||
        IsSymbol(tokens[next], ";") ||
        (tokens[next].kind == SmSqlTokenKind::Name && !SmSqlTokenIs(tokens[next], "collate"));
    if (ends) tokens[k].text += " COLLATE \"C\"";
  }
}

// Alter Table T Alter Column C Char(n): PostgreSQL names the new type after TYPE.
void AdaptAlterColumn(Tokens& tokens) {
  const char* const words[] = {"alter", "table", nullptr, "alter", "column", nullptr};
  size_t i = FirstSolid(tokens);
  for (const char* word : words) {  // nullptr: a name
    if (i >= tokens.size() || (word && !SmSqlTokenIs(tokens[i], word))) return;
    i = SmSqlNextSolid(tokens, i);
  }
  if (i >= tokens.size() || SmSqlTokenIs(tokens[i], "type")) return;
  tokens[i].text = "TYPE " + tokens[i].text;
}

// A LIKE pattern has no escape character on SQL Server unless the statement names one.
void AdaptLike(Tokens& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!SmSqlTokenIs(tokens[i], "like")) continue;
    const size_t pattern = SmSqlNextSolid(tokens, i);
    if (pattern >= tokens.size() || tokens[pattern].kind != SmSqlTokenKind::String) continue;
    const size_t after = SmSqlNextSolid(tokens, pattern);
    if (after < tokens.size() && SmSqlTokenIs(tokens[after], "escape")) continue;
    tokens[pattern].text += " ESCAPE ''";  // in place: no insertion, whatever the LIKE count
  }
}

}  // namespace

bool SmIsPostgres(std::string_view dbmsName) {
  return Lower(dbmsName).find("postgres") != std::string::npos;
}

std::optional<std::string> SmAdaptSqlForPg(std::string_view sql, CSmSqlSchema* schema) {
  Tokens tokens = SmTokenizeSql(sql);
  AdaptIndexNames(tokens);
  AdaptColumnTypes(tokens);
  AdaptTextColumns(tokens);
  AdaptAlterColumn(tokens);
  AdaptLike(tokens);
  if (!SmRewriteConcat(tokens, schema)) return std::nullopt;
  return Emit(tokens);
}

std::string SmPgServerTimeSql() {
  return "Select to_char(LOCALTIMESTAMP,'YYYYMMDDHH24MISS')";
}

std::string SmPgDatabaseExistsSql(const std::string& quotedName) {
  return "Select Count(*) From pg_database Where lower(datname)=lower('" + quotedName + "')";
}

std::string SmPgEncodingOfSql(const std::string& quotedName) {
  return "Select pg_encoding_to_char(encoding) From pg_database Where datname='" + quotedName + "'";
}

std::string SmPgDefaultEncodingSql() {
  return SmPgEncodingOfSql("template1");
}

std::string SmPgServerVersionSql() {
  return "Select current_setting('server_version_num')";
}

std::string SmPgCreateDatabaseSql(const std::string& name, int serverVersion) {
  // Since version 15 a cluster may take its order from ICU: C is then asked of the C library.
  const char* provider = serverVersion >= 150000 ? " Locale_Provider libc" : "";
  return "Create Database " + name + " Encoding '" + kSmPgEncoding +
         "' LC_COLLATE 'C' LC_CTYPE 'C'" + provider + " Template template0";
}

namespace {

// The text columns `a` of the tables `c` of the current schema that do not compare in byte order.
constexpr const char* kOutOfByteOrder =
    "c.relkind In ('r','p') And c.relnamespace=(Select oid From pg_namespace Where "
    "nspname=current_schema()) And a.attnum>0 And Not a.attisdropped And a.attcollation<>0 And "
    "a.attcollation Not In (Select oid From pg_collation Where collname In ('C','POSIX'))";

}  // namespace

std::string SmPgColumnsOutOfByteOrderSql() {
  return std::string(
             "Select c.relname,a.attname,format_type(a.atttypid,a.atttypmod) From pg_attribute a "
             "Join pg_class c On c.oid=a.attrelid Where ") +
         kOutOfByteOrder + " Order By c.relname,a.attnum";
}

std::string SmPgViewsOnColumnsOutOfByteOrderSql() {
  return std::string(
             "Select Distinct Cast(Cast(v.oid As regclass) As text),c.relname From pg_depend d "
             "Join pg_rewrite r On r.oid=d.objid Join pg_class v On v.oid=r.ev_class Join "
             "pg_class c On c.oid=d.refobjid Join pg_attribute a On a.attrelid=d.refobjid And "
             "a.attnum=d.refobjsubid Where d.classid=Cast('pg_rewrite' As regclass) And "
             "d.refclassid=Cast('pg_class' As regclass) And v.oid<>c.oid And ") +
         kOutOfByteOrder + " Order By 1,2";
}

namespace {

// A name as written in a statement, whatever characters it holds.
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string SmPgByteOrderSql(const std::string& table,
                             const std::vector<std::pair<std::string, std::string>>& columns) {
  std::string sql = "Alter Table " + QuotedName(table);
  for (size_t k = 0; k < columns.size(); ++k)
    sql += (k == 0 ? " Alter Column " : ",Alter Column ") + QuotedName(columns[k].first) +
           " Type " + columns[k].second + " Collate \"C\"";
  return sql;
}

std::string SmSqlServerCreateDatabaseSql(const std::string& name, const std::string& folder) {
  const std::string sql = "Create Database " + name;
  if (folder.empty()) return sql;
  const std::string file = folder + "\\" + name;
  return sql + " ON PRIMARY (NAME=" + name + ",FILENAME='" + file + ".MDF') LOG ON (NAME=" + name +
         "_Log,FILENAME='" + file + "_Log.LDF')";
}

std::string SmPgEncodingRefusal(const std::string& name, const std::string& encoding) {
  return "服务器上的数据库“" + name + "”使用" + encoding +
         "字符集，本系统只能使用UTF8字符集的数据库，不能打开它。\n"
         "请数据库管理员把数据转到一个UTF8数据库中：用pg_dump导出这个数据库，"
         "用createdb -E UTF8 -T template0建一个新数据库，再用pg_restore把数据导入新数据库"
         "（命令见说明文件）。";
}

std::string SmPgRenameDatabaseSql(const std::string& from, const std::string& to) {
  return "Alter Database " + from + " Rename To " + to;
}

std::string SmPgIndexExistsSql(const std::string& quotedName) {
  return "Select Count(*) From pg_indexes Where lower(indexname)=lower('" + quotedName + "')";
}

std::string SmPgIndexNamesSql() {
  return "Select indexname From pg_indexes";
}

std::string SmPgDatabaseUsersSql(const std::string& quotedName) {
  // Client sessions only: the server's own workers (autovacuum, replication, a query's parallel
  // workers) come and go on a database by themselves.
  return "Select COALESCE(host(client_addr),'local'),COALESCE(application_name,''),"
         "Cast(min(pid) As text),Cast(max(pid) As text),Cast(Count(*) As text) From "
         "pg_stat_activity Where backend_type='client backend' And lower(datname)=lower('" +
         quotedName + "') Group By 1,2";
}

std::string SmPgServerAddressSql() {
  return "Select CASE WHEN inet_server_addr() Is Null Or host(inet_server_addr()) In "
         "('127.0.0.1','::1') THEN '' ELSE host(inet_server_addr()) END";
}

std::string SmPgDatabaseNamesSql(const std::string& quotedPrefix, int length) {
  return "Select datname From pg_database Where lower(Left(datname," +
         std::to_string(quotedPrefix.size()) + "))=lower('" + quotedPrefix +
         "') And length(datname)=" + std::to_string(length) + " Order By datname";
}

std::string SmPgSeriesLockSql(const std::string& quotedName) {
  return "Select pg_advisory_xact_lock(hashtext('" + quotedName + "'))";
}

namespace {

// The key of the restore's mark among the server's advisory locks: a pair of numbers, which the
// series' single numbers never meet.
constexpr const char* kRestoreKey = "29549,23";

}  // namespace

std::string SmPgRestoreMarkSql() {
  return std::string("Select pg_advisory_xact_lock(") + kRestoreKey + ")";
}

std::string SmPgRestoreUnderWaySql(const std::string& quotedName) {
  return std::string(
             "Select Count(*) From pg_locks Where locktype='advisory' And granted And "
             "objsubid=2 And (classid,objid)=(") +
         kRestoreKey + ") And database=(Select oid From pg_database Where lower(datname)=lower('" +
         quotedName + "'))";
}

std::string SmPgTransactionIdSql(bool prepared) {
  return prepared ? "EXECUTE sm_transaction_id" : "Select txid_current_if_assigned()";
}

std::string SmPgPrepareTransactionIdSql() {
  return "PREPARE sm_transaction_id AS " + SmPgTransactionIdSql();
}

namespace {

// A time of the server as an integer of microseconds since 1970.
std::string Microseconds(const std::string& time) {
  return "Cast(extract(epoch From " + time + ")*1000000 As bigint)";
}

std::string ThisSession(long long pid, long long began) {
  return " From pg_stat_activity Where pid=" + std::to_string(pid) + " And " +
         Microseconds("backend_start") + "=" + std::to_string(began);
}

}  // namespace

std::string SmPgSessionSetupSql() {
  return "SET lock_timeout = 5000; SET standard_conforming_strings = on; "
         "SET tcp_keepalives_idle = 60; SET tcp_keepalives_interval = 10; "
         "SET tcp_keepalives_count = 6";
}

std::string SmPgSessionSql() {
  return "Select getdatabaseencoding(),pid," + Microseconds("backend_start") + "," + SmPgRunSql() +
         " From pg_stat_activity Where pid=pg_backend_pid()";
}

std::string SmPgRunSql() {
  return Microseconds("pg_postmaster_start_time()") + ",Coalesce((Select " +
         Microseconds("stats_reset") + " From pg_stat_bgwriter),0)";
}

std::string SmPgEndSessionSql(long long pid, long long began, int waitMs) {
  // A wait of 0 would not wait at all, and the session would count as gone while it ends.
  return "Select Count(*) Filter (Where Not pg_terminate_backend(pid," +
         std::to_string(std::max(waitMs, 1)) + "))" + ThisSession(pid, began);
}

std::string SmPgSessionThereSql(long long pid, long long began) {
  return "Select Count(*)" + ThisSession(pid, began);
}

std::string SmPgTransactionStatusSql(long long id) {
  const std::string x = std::to_string(id);
  // The highest id of a snapshot is that of the last transaction ended, plus one: one still in
  // progress may stand above it.
  return "Select " + SmPgRunSql() + ",CASE WHEN " + x +
         ">=txid_current() THEN 'future' ELSE txid_status(" + x + ") END";
}

std::string SmPgWrittenSinceSql(long long id) {
  // A row keeps the 32 bits of its transaction's id; the server compares them around the circle
  // of 2^32, as ids wrap.
  const std::string low = std::to_string(static_cast<unsigned long long>(id) & 0xffffffffULL);
  return "((Cast(Cast(xmin As text) As bigint)-" + low +
         ")%4294967296+4294967296)%4294967296<2147483648";
}

std::string SmPgIndexAloneHead(std::span<const std::string> words,
                               std::span<const std::string> options) {
  const auto is = [&](size_t k, const char* word) {
    return k < words.size() && SmSqlSameName(words[k], word);
  };
  if (is(0, "create") && is(1, "index") && is(2, "concurrently"))
    return "CREATE INDEX CONCURRENTLY";
  if (is(0, "create") && is(1, "unique") && is(2, "index") && is(3, "concurrently"))
    return "CREATE UNIQUE INDEX CONCURRENTLY";
  if (is(0, "drop") && is(1, "index") && is(2, "concurrently")) return "DROP INDEX CONCURRENTLY";
  if (!is(0, "reindex")) return {};
  for (const char* whole : {"SCHEMA", "DATABASE", "SYSTEM"})
    if (is(1, whole)) return std::string("REINDEX ") + whole;
  const bool concurrently =
      is(2, "concurrently") || std::any_of(options.begin(), options.end(), [](const auto& option) {
        return SmSqlSameName(option, "concurrently");
      });
  for (const char* one : {"TABLE", "INDEX"})
    if (is(1, one) && concurrently) return std::string("REINDEX ") + one + " CONCURRENTLY";
  return {};
}

bool SmPgRunsInTransaction(std::string_view sql) {
  std::vector<std::string> words;
  for (size_t at = 0; at < sql.size() && words.size() < 4;) {
    const SmSqlTokenView token = SmNextSqlToken(sql, at);
    at += token.text.size();
    if (token.kind == SmSqlTokenKind::Space) continue;
    if (token.kind != SmSqlTokenKind::Name) break;
    words.emplace_back(token.text);
  }
  const auto is = [&](size_t k, const char* word) {
    return k < words.size() && SmSqlSameName(words[k], word);
  };
  for (const char* alone : {"vacuum", "begin", "start", "commit", "end", "rollback", "abort",
                            "savepoint", "release", "prepare", "cluster", "reindex"})
    if (is(0, alone)) return false;
  for (const char* object : {"database", "tablespace", "system"})
    if ((is(0, "create") || is(0, "drop") || is(0, "alter")) && is(1, object)) return false;
  return SmPgIndexAloneHead(words).empty();
}

bool SmPgReadsThroughCursor(std::string_view sql) {
  bool selecting = false;
  bool afterFor = false;
  for (size_t at = 0; at < sql.size();) {
    const SmSqlTokenView token = SmNextSqlToken(sql, at);
    at += token.text.size();
    if (token.kind == SmSqlTokenKind::Space) continue;
    const bool name = token.kind == SmSqlTokenKind::Name;
    if (!selecting) {
      // "(Select ...) Union (Select ...)" begins with its brackets.
      if (token.text == "(") continue;
      if (!name || !SmSqlSameName(token.text, "select")) return false;
      selecting = true;
      continue;
    }
    if (token.kind == SmSqlTokenKind::Symbol && token.text == ";") return false;
    if (name && SmSqlSameName(token.text, "into")) return false;
    if (name && afterFor)
      for (const char* lock : {"update", "share", "no", "key"})
        if (SmSqlSameName(token.text, lock)) return false;
    afterFor = name && SmSqlSameName(token.text, "for");
  }
  return selecting;
}

std::string SmPgDeclareCursorSql(const std::string& name, std::string_view select, int rows) {
  std::string sql = "DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR ";
  sql += select;
  return sql + ";" + SmPgFetchSql(name, rows);
}

std::string SmPgFetchSql(const std::string& name, int rows) {
  return "FETCH FORWARD " + std::to_string(rows) + " FROM " + name;
}

std::string SmPgCloseCursorSql(const std::string& name) {
  return "CLOSE " + name;
}
