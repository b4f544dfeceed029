#include "core/SmDatabase.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <initializer_list>

#include "core/SmCommitLookUp.h"
#include "core/SmGbk.h"
#include "core/SmLogInBound.h"
#include "core/SmOdbcBackend.h"
#include "core/SmQuery.h"
#include "core/SmSqlDialect.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmSqliteBackend.h"
#include "core/SmString.h"
#include "core/SmSystem.h"
#include "core/SmWiring.h"
#include "platform/SmMessage.h"

namespace {

std::string FormatTime(const std::tm& tm, const std::string& format) {
  if (format.empty()) return {};
  char buf[256];
  size_t n = std::strftime(buf, sizeof buf, format.c_str(), &tm);
  return std::string(buf, n);
}

}  // namespace

const char* const kSmBusyText = "数据文件正被另一工作站使用，本次修改没有保存，请稍后再试！";
const char* const kSmReconnectedText = "与数据库服务器的连接曾经断开，现已重新连接，可以继续工作。";
const char* const kSmLostReadReconnectedText =
    "与数据库服务器的连接曾经断开，数据没有读完！\n现已重新连接，请重新打开或刷新。";
const char* const kSmLostReadText =
    "与数据库服务器的连接已断开，数据没有读完！\n请检查服务器和网络，稍后再试。";
const char* const kSmNoAnswerReadText =
    "数据库服务器长时间没有应答，数据没有读完！\n请检查服务器和网络，稍后再试。";
const char* const kSmNoAnswerText =
    "数据库服务器长时间没有应答，本次操作没有完成，所做的修改没有保存！\n"
    "请检查服务器和网络，稍后再试。";
const char* const kSmBusyReadText =
    "数据文件正被另一工作站使用，数据没有读出，没有作任何修改，请稍后再试！";
const char* const kSmServerBusyReadText =
    "数据库中的这些数据正被另一工作站使用，数据没有读出，没有作任何修改，请稍后再试！";
const char* const kSmRestoreReadText =
    "另一工作站正在恢复当前年度的数据，数据没有读出，没有作任何修改，请在数据恢复完成后再试！";
const char* const kSmCommitSavedText =
    "与数据库服务器的连接在保存修改时断开，现已重新连接并查明：所做的修改已经保存。";
const char* const kSmCommitNotSavedText =
    "与数据库服务器的连接在保存修改时断开，现已重新连接并查明：所做的修改没有保存！\n"
    "请重新操作。";
const char* const kSmCommitUnknownText =
    "与数据库服务器的连接在保存修改时断开，现在无法确定所做的修改是否已经保存！\n"
    "请检查服务器和网络；连接恢复后，请重新打开或刷新，查看修改是否已经保存，再决定是否重做。";
const char* const kSmCommitNoAnswerText =
    "数据库服务器在保存修改时长时间没有应答，现在无法确定所做的修改是否已经保存！\n"
    "请检查服务器和网络；连接恢复后，请重新打开或刷新，查看修改是否已经保存，再决定是否重做。";

namespace {

bool Has(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

namespace {

// Back ends closed by a window painted while a call of theirs waited for the server: each stays
// until its call has returned, its frames being on the stack below the window's, and is let go
// once the program is back in its event loop.
std::vector<std::unique_ptr<CSmDbBackend>>& ClosedInCall() {
  static std::vector<std::unique_ptr<CSmDbBackend>> closed;
  return closed;
}

void LetGoReturned() {
  std::erase_if(ClosedInCall(),
                [](const std::unique_ptr<CSmDbBackend>& backend) { return !backend->InCall(); });
  if (!ClosedInCall().empty()) QTimer::singleShot(100, &LetGoReturned);
}

void KeepUntilReturned(std::unique_ptr<CSmDbBackend> backend) {
  ClosedInCall().push_back(std::move(backend));
  QTimer::singleShot(0, &LetGoReturned);
}

// Failures that no retry and no other statement can get past: a run of writes stops at them.
bool EndsTheRun(SmDbFailure failure) {
  return failure == SmDbFailure::DiskFull || failure == SmDbFailure::ReadOnly;
}

// The engine's text without the state it begins with.
std::string ReasonOf(const std::string& error) {
  if (error.size() < 8 || error[0] != '[' || error[6] != ']') return error;
  return error.substr(error[7] == ' ' ? 8 : 7);
}

}  // namespace

std::string SmFailureMessage(SmDbFailure failure, const std::string& reason, bool server) {
  std::string text;
  switch (failure) {
    case SmDbFailure::Busy:
      text = server ? "数据库中的这些数据正被另一工作站使用，本次修改没有保存，请稍后再试！"
                    : kSmBusyText;
      break;
    case SmDbFailure::Duplicate:
      text = "已有相同代码的记录，本次修改没有保存！";
      break;
    case SmDbFailure::DiskFull:
      // The engine's words ("database or disk is full") tell the clerk nothing more.
      return "磁盘已满，数据没有写入！";
    case SmDbFailure::ReadOnly:
      text = "文件或文件夹是只读的，数据没有写入！";
      break;
    case SmDbFailure::Damaged:
      text = "数据文件已损坏，本次操作没有完成，请从备份件中恢复数据！";
      break;
    case SmDbFailure::LostConnection:
      // The driver's words mean nothing to the clerk when the server is gone.
      if (SmServerDidNotAnswer(reason)) return kSmNoAnswerText;
      return "与数据库服务器的连接已断开，本次操作没有完成，所做的修改没有保存！\n"
             "请检查服务器和网络，稍后再试。";
    default:
      return {};
  }
  return reason.empty() ? text : text + "\n" + reason;
}

std::string SmDbFailureReport(SmDbFailure failure, bool server, const std::string& error,
                              const std::string& statement) {
  // A lost connection is said in its sentence alone, without the statement.
  if (failure == SmDbFailure::LostConnection) return SmFailureMessage(failure, error, server);
  std::string shown = SmFailureMessage(failure, error, server);
  if (shown.empty()) shown = error;
  if (!shown.empty()) shown += "\n";
  return shown + "执行下列SQL语句时出错！\n" + statement;
}

namespace {

// Whether the reason is a connection made and lost again: the server's session ended under it, or
// the driver found it gone.
bool ConnectionLostIn(const std::string& reason) {
  for (const char* state : {"[08S01]", "[08003]", "[57P01]", "[57P02]"})
    if (Has(reason, state)) return true;
  return false;
}

// The lines of the reason the clerk reads. Left out, each with the lines that go on from it: what
// the program found itself (the sentence of its state says it), and the driver's own words of a
// connection it found gone (the sentence says that too; the driver speaks in its own language).
// The server's words of why it ended the session stay.
std::string ClerksLines(const std::string& reason) {
  const std::string mark = std::string("] ") + kSmFindingMark;
  std::string kept;
  bool left = false;
  for (size_t at = 0; at < reason.size();) {
    size_t end = reason.find('\n', at);
    end = end == std::string::npos ? reason.size() : end + 1;
    const std::string_view line(reason.data() + at, end - at);
    if (line.starts_with("["))
      left = line.find(mark) == 6 || line.starts_with("[08S01]") || line.starts_with("[08003]");
    if (!left) kept += line;
    at = end;
  }
  return kept;
}

}  // namespace

std::string SmConnectFailureText(const std::string& reason) {
  // By the states alone: the driver's and the server's words come in their own languages.
  const auto has = [&](std::initializer_list<const char*> states) {
    return std::any_of(states.begin(), states.end(),
                       [&](const char* state) { return Has(reason, state); });
  };
  if (has({kSmSourceSettingsState}))
    return "数据源的设置有误，程序没有连接服务器：请系统管理员检查这个数据源的设置（SSLmode 和 "
           "pqopt）。";
  if (has({kSmUserNameState}))
    return "用户名中有“;”或以“{”开头，程序不能用它登录服务器：请系统管理员另设一个用户名。";
  // The server's access rules refuse the user or the station (a reject line of pg_hba.conf, a
  // role that may not log in): not the password. Other drivers give 28000 for a wrong login.
  if (Has(reason, (std::string("[28000] ") + kSmFindingMark).c_str()))
    return "服务器不允许这个用户或这台计算机登录：请系统管理员检查服务器的访问规则和这个用户的登录"
           "权限。";
  if (has({"[28P01]", "[28000]"})) return "用户名或口令不正确。";
  if (has({kSmNoSuchHostState})) return "找不到服务器：服务器的名称不对，或网络上没有这台计算机。";
  if (has({kSmNotListeningState, "[57P03]"}))
    return "服务器没有运行，或不接受连接：请检查服务器是否已启动、端口是否正确。";
  if (has({kSmNoAnswerState, "[HYT00]", "[HYT01]"}))
    return "连接服务器超时：网络不通，或服务器没有应答。";
  if (has({"[3D000]"})) return "服务器上没有这个数据库。";
  // The connection made was lost again before the log-in was over.
  if (ConnectionLostIn(reason)) return "与服务器的连接已断开：请检查服务器和网络，稍后再试。";
  return {};
}

std::string SmConnectFailureReport(const std::string& headline, const std::string& reason) {
  std::string text = headline;
  for (const std::string& part : {SmConnectFailureText(reason), TrimChars(ClerksLines(reason))})
    if (!part.empty()) text += "\n" + part;
  return text;
}

void CSmDbCursor::GetRow(std::span<long> ints, std::span<double> doubles,
                         std::span<std::string> texts) const {
  int column = 0;
  for (long& v : ints) v = static_cast<long>(GetInt(column++));
  for (double& v : doubles) v = GetDouble(column++);
  for (std::string& v : texts) v = GetText(column++);
}

std::unique_ptr<CSmDbBackend> SmCreateDbBackend(int kind) {
  if (kind == 0) return std::make_unique<CSmSqliteBackend>();
  return std::make_unique<CSmOdbcBackend>(kind);
}

CSmDatabase::CSmDatabase(int kind) : m_settings(0), m_kind(kind) {}

CSmDatabase::~CSmDatabase() {
  Close();
}

std::string CSmDatabase::TranslateSQL(bool server, std::string text) {
  return SmTranslateSql(server, std::move(text));
}

std::unique_ptr<CSmDbBackend> CSmDatabase::OpenBackend(const std::string& name,
                                                       const CSmConnInfo& settings,
                                                       SmServerSession* session) {
  *session = {};
  std::unique_ptr<CSmDbBackend> backend = SmCreateDbBackend(m_kind);
  if (!backend) return nullptr;
  backend->SetConnInfo(settings);
  if (!SmOpenServerBackend(*backend, name, session, &m_lastError)) return nullptr;
  return backend;
}

bool CSmDatabase::Open(const std::string& name, const CSmConnInfo& settings) {
  Close();
  m_lastError.clear();
  // A data file that is not there gets no lock file; one that is being deleted is not opened;
  // one whose folder takes no lock file is.
  if (m_kind == 0) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return false;
    if (!HoldDataFile(name)) return false;
  }
  // A log-in, from the connection to the sessions of dropped connections ended.
  const CSmLogInBound logIn;
  const long long closes = m_closes;
  SmServerSession session;
  std::unique_ptr<CSmDbBackend> opened = OpenBackend(name, settings, &session);
  // Closed by a window painted while it connected: what was made is let go.
  if (m_closes != closes) return EndClosedInCall();
  m_backend = std::move(opened);
  m_session = session;
  if (!m_backend) {
    m_inUse.Unlock();
    return false;
  }
  m_settings = settings;
  m_lost = false;
  m_reopens = 0;
  switch (m_kind) {
    case 0:
      break;
    case 1:
    case 2:
    default:
      m_settings.database = name;
      break;
  }
  // What dropped connections to the server left is settled first: sessions that may hold locks
  // are ended, and what became of the changes not told yet is told.
  if (m_session.pid != 0 && SmLostSessionsKept(ServerKey()))
    SmSettleLostSessions(*m_backend, ServerKey(), kSmLostSessionWaitMs);
  if (m_closes != closes) return EndClosedInCall();
  // A step the server did not answer in time has given the connection up: not open.
  if (m_backend->GivenUp()) {
    Close();
    NoteFailure(SmGivenUpText());
    return false;
  }
  return true;
}

std::string CSmDatabase::ServerKey() const {
  return std::to_string(m_kind) + "|" + m_settings.server + "|" + m_settings.host + "|" +
         m_settings.user;
}

void CSmDatabase::NoteLost() {
  if (!m_lost) {
    SmKeepLostSession(ServerKey(), m_session);
    m_lossReason = m_lastError;
  }
  m_lost = true;
}

std::string CSmDatabase::LossReason() const {
  if (m_backend && m_backend->GivenUp()) return SmGivenUpText();
  return m_reopenRefusal.empty() ? m_lossReason : m_reopenRefusal;
}

void CSmDatabase::TakeOpen(CSmDatabase& other) {
  Close();
  other.ForgetTold();
  m_kind = other.m_kind;
  m_settings = other.m_settings;
  m_backend = std::move(other.m_backend);
  m_session = std::exchange(other.m_session, {});
  m_reopens = other.m_reopens;
  m_inUse = std::move(other.m_inUse);
  m_lost = std::exchange(other.m_lost, false);
  m_lossReason = other.m_lossReason;
  m_reopenRefusal = other.m_reopenRefusal;
  m_lastError = other.m_lastError;
  m_lastFailure = other.m_lastFailure;
  other.Close();
}

bool CSmDatabase::HoldDataFile(const std::string& path) {
  const std::string lock = SmDataFileLockPath(path);
  if (m_inUse.Lock(lock, false)) return true;
  std::error_code ec;
  // Held by another alone, or the lock file could not be made beside the data file.
  return !std::filesystem::exists(lock, ec);
}

void CSmDatabase::Close() {
  ++m_closes;
  ForgetTold();
  // What another connection told of its drop is asked about no more.
  if (m_lost) SmTakeToldLoss(ServerKey(), m_session);
  m_lost = false;
  m_reopenRefusal.clear();
  m_session = {};
  m_witness.clear();
  m_spoiled = false;
  m_afterCommit.clear();
  m_indexesLogIn = 0;
  if (m_changeOpen) {
    m_changeOpen = false;
    SmChangeEnded(this);
  }
  if (!m_backend) return;
  const std::string path = m_kind == 0 ? m_backend->Name() : std::string();
  m_backend->Close();
  if (m_backend->InCall()) {
    KeepUntilReturned(std::move(m_backend));
  } else {
    m_backend.reset();
  }
  // The last session out takes the companions of the data file with it: nobody can open it
  // between (opening takes the lock shared first).
  if (!path.empty() && m_inUse.TakeAlone()) {
    std::error_code ec;
    std::filesystem::remove(path + "-wait", ec);
  }
  m_inUse.Unlock();
}

bool CSmDatabase::IsOpen() const {
  return m_backend && m_backend->IsOpen();
}

bool CSmDatabase::Reopen() {
  switch (m_kind) {
    case 0: {
      if (!IsOpen()) return false;
      const std::string path = m_backend->Name();
      Close();
      return Open(path, CSmConnInfo(0));
    }
    case 1:
    case 2:
    default:
      return true;
  }
}

CSmConnInfo CSmDatabase::GetConnInfo() {
  switch (m_kind) {
    case 0:
      return CSmConnInfo(0);
    case 1:
    case 2:
    default: {
      if (!IsOpen()) return CSmConnInfo(m_kind);
      CSmConnInfo info = m_settings;
      return info;
    }
  }
}

std::string CSmDatabase::GetFileName(bool nameOnly) {
  if (!IsOpen()) return {};
  switch (m_kind) {
    case 0:
      return m_backend->Name();
    case 1:
    case 2:
    default: {
      const std::string name = m_backend->Name();
      // A PostgreSQL database has no file of its own to name: the database is its file.
      if (nameOnly || OnPostgres()) return name;
      return QueryCountString("max(filename) from sysfiles where name='" + SqlText(name) + "'", {},
                              nullptr, 300);
    }
  }
}

bool CSmDatabase::ExecuteSQL(const std::string& jet, const std::string& server, int options,
                             bool report) {
  (void)options;  // every statement of the data file fails as a whole
  return ExecuteBound(jet, server, std::span<const SmDbValue>(), report);
}

bool CSmDatabase::InTransaction() const {
  return m_backend && m_backend->TransDepth() > 0;
}

bool CSmDatabase::RefuseInSpoiled(const std::string& what) {
  m_lastError = kSpoiledTransactionText;
  m_lastFailure = SmDbFailure::Other;
  SmWiringFault("went on in a transaction a failed statement has spoiled (begun at " +
                m_changeWhere + "): " + what);
  return false;
}

template <class Attempt>
bool CSmDatabase::RunStatement(Attempt&& attempt, const std::string& what, bool write) {
  // A run whose transaction a failed statement spoiled reads nothing more on it either: that
  // failure stays the one to report.
  if (m_spoiled && InTransaction()) return m_stopRuns > 0 ? false : RefuseInSpoiled(what);
  // Each wait below may see the database closed by a window painted meanwhile.
  const long long closes = m_closes;
  const auto closed = [&] { return m_closes != closes; };
  const bool reopened = m_lost && MayReopen() && !GivenUpInThisCommand() && !SmLogInSaysLoss();
  if (reopened) ReopenLost();
  if (closed()) return EndClosedInCall();
  m_lastError.clear();
  bool ok = false;
  if (IsOpen()) {
    ++m_statementsSent;
    ok = attempt(&m_lastError);
  } else {
    m_lastError = "the database is not open";
  }
  if (closed()) return EndClosedInCall();
  NoteFailure(ok ? std::string() : m_lastError);
  if (m_lastFailure == SmDbFailure::LostConnection) {
    NoteLost();
    // A write outside a transaction may have been made: it is not sent again blindly. The first
    // statement of a transaction is, once the session that had it is ended uncommitted. One the
    // server did not answer in time is given up: the clerk has waited long enough.
    if (!reopened && !SmServerDidNotAnswer(m_lastError) && MayReopen() && !SmLogInSaysLoss() &&
        (!write || InTransaction()) && ReopenLost()) {
      m_lastError.clear();
      ok = attempt(&m_lastError);
      if (closed()) return EndClosedInCall();
      NoteFailure(ok ? std::string() : m_lastError);
    }
    if (closed()) return EndClosedInCall();
  }
  if (InTransaction()) {
    ++m_transStatements;
    if (!ok) m_spoiled = true;
  }
  return ok;
}

bool CSmDatabase::ExecuteBound(std::string_view jet, std::string_view server,
                               std::span<const SmDbValue> params, bool report) {
  // A run stopped by a full disk or a read-only file writes nothing more, nor one whose
  // transaction a failed statement has spoiled: that failure stays the one to report.
  if (Halted()) return false;
  const std::string_view text = server.empty() ? jet : server;
  const std::string_view source = m_kind == 0 ? jet : text;
  // A statement run again and again with other values is translated once. Otherwise it is
  // translated in the room of the last statement: no allocation per statement.
  if (!m_lastUntranslated || source != m_lastStatement) {
    m_lastStatement.assign(source);
    m_lastStatement = TranslateSQL(m_kind != 0, std::move(m_lastStatement));
    m_lastUntranslated = m_lastStatement == source;
  }
  SetQueryTimeout(0);
  if (m_indexesLogIn != 0 && SmSqlIsSchemaChange(m_lastStatement)) m_indexesLogIn = 0;
  // A statement that returns no rows may write: the commit of its transaction is looked up when
  // its answer is lost.
  if (InTransaction()) {
    m_transWrote = true;
  } else if (m_kind != 0 && OnPostgres() && SmPgRunsInTransaction(m_lastStatement)) {
    return ExecuteAlone(params, report);
  } else {
    m_witness.clear();
  }
  const long long closes = m_closes;
  const bool ok = RunStatement(
      [&](std::string* error) { return m_backend->Execute(m_lastStatement, error, params); },
      m_lastStatement, true);
  if (ok || !report || m_closes != closes) return ok;
  ReportLastFailure();
  return false;
}

bool CSmDatabase::ExecuteAlone(std::span<const SmDbValue> params, bool report) {
  const auto execute = [&](std::string* error) {
    return m_backend->Execute(m_lastStatement, error, params);
  };
  const long long closes = m_closes;
  for (int attempt = 0;; ++attempt) {
    if (!Begin(std::source_location::current(), true)) return false;
    // What became of the write is said below, once, in the words of a change.
    ++m_ownCommitWords;
    ++m_unsaidReopens;
    const long long reopens = m_reopens;
    m_transWrote = true;
    const bool ran = RunStatement(execute, m_lastStatement, true);
    // Sent again on a connection opened again, its first session ended without its commit.
    const bool resent = m_reopens != reopens;
    const bool committed = ran && CommitTrans();
    if (!ran) RollbackKeepingFailure();
    --m_ownCommitWords;
    --m_unsaidReopens;
    if (committed) {
      const bool cut = resent || attempt > 0 || m_commitLookup == SmCommitLookup::Committed;
      if (cut && m_ownCommitWords == 0) SmTellCommitSaved();
      return true;
    }
    // Closed by a window painted while it waited: ended on the back end it kept, unsaid.
    if (m_closes != closes) return false;
    // Known not to have been made: it is made now, once.
    if (m_commitLookup == SmCommitLookup::NotCommitted && attempt == 0) continue;
    if (m_commitLookup != SmCommitLookup::None) return TellCommitLookup();
    if (!ran && report) ReportLastFailure();
    return false;
  }
}

std::unique_ptr<CSmDbCursor> CSmDatabase::OpenCursor(const std::string& translated, SmFetch fetch) {
  // A read that succeeds leaves the last failed statement's reason to be reported.
  const std::string error = m_lastError;
  const SmDbFailure failure = m_lastFailure;
  std::unique_ptr<CSmDbCursor> cursor;
  RunStatement(
      [&](std::string* reason) {
        cursor = m_backend->Query(translated, reason, fetch);
        return cursor != nullptr;
      },
      translated, false);
  if (cursor) {
    m_lastError = error;
    m_lastFailure = failure;
  }
  return cursor;
}

bool CSmDatabase::GivenUpInThisCommand() const {
  return m_failureTold && SmServerDidNotAnswer(m_lastError);
}

bool CSmDatabase::MayReopen() const {
  // A transaction that has run no statement yet has sent nothing to the server.
  return m_kind != 0 && m_backend && (m_backend->TransDepth() == 0 || m_transStatements == 0);
}

bool CSmDatabase::StillConnected() {
  std::string error;
  const long long closes = m_closes;
  if (m_backend->Query("Select 1", &error, SmFetch::Whole)) return true;
  if (m_closes != closes) return EndClosedInCall();
  if (SmClassifyDbError(error) != SmDbFailure::LostConnection) return true;
  NoteFailure(error);
  NoteLost();
  return false;
}

bool CSmDatabase::ReopenLost(bool say) {
  const std::string reason = m_lastError;
  // A log-in, from the connection to the sessions of dropped connections ended.
  const CSmLogInBound logIn;
  SmServerSession session;
  const long long closes = m_closes;
  std::unique_ptr<CSmDbBackend> fresh = OpenBackend(m_backend->Name(), m_settings, &session);
  // Closed by a window painted while it connected: the connection made is let go.
  if (m_closes != closes) return false;
  // Still unreachable: the dropped connection stays, to be tried again by the next statement. A
  // data source whose settings are now refused is said in its words.
  if (!fresh) {
    m_reopenRefusal = Has(m_lastError, kSmSourceSettingsState) ? m_lastError : std::string();
    m_lastError = reason.empty() ? m_lastError : reason;
    return false;
  }
  // The server may keep the dropped connection's session, in the transaction it was in: it is
  // ended before anything runs on the new one (outside any transaction).
  bool told = session.pid != 0 && SmSettleLostSessions(*fresh, ServerKey(), kSmLostSessionWaitMs);
  if (m_closes != closes) return false;
  // Not answered in time meanwhile: the new one is given up as well.
  if (fresh->GivenUp()) {
    m_lastError = reason.empty() ? SmGivenUpText() : reason;
    return false;
  }
  // Another connection may have told meanwhile what became of the dropped session's change.
  if (SmTakeToldLoss(ServerKey(), m_session)) told = true;
  TakeReopened(std::move(fresh), session);
  // A loss said in this command is not said again as over, nor one whose change was told.
  if (say && !told && !m_failureTold && m_unsaidReopens == 0)
    SmMessageBox(kSmReconnectedText, SM_MB_OK | SM_MB_ICONINFORMATION);
  return true;
}

void CSmDatabase::ReportLostRead(const std::string& error) {
  // A fetch of the next rows the server did not answer in time: said as such, and the connection
  // is not opened again now (the clerk has waited long enough).
  const bool noAnswer = SmServerDidNotAnswer(error);
  if (noAnswer) NoteFailure(error);
  if (m_changeOpen || m_changeReads > 0) {
    if (noAnswer) NoteLost();
    ReportLost(true);
    return;
  }
  // Found by a cursor between its rows, the loss is new: the connection is opened again now, not
  // by the next statement with a box of its own. A statement that found it has tried already.
  const bool found = !m_lost;
  NoteLost();
  const long long closes = m_closes;
  const bool reopened =
      found && !noAnswer && MayReopen() && !SmLogInSaysLoss() && ReopenLost(false);
  if (m_closes != closes) return;
  if (reopened) {
    TellOnce(kSmLostReadReconnectedText, SM_MB_OK);
    return;
  }
  ReportLost(false);
}

bool CSmDatabase::ReportLost(bool change) const {
  // A log-in says itself why it failed.
  if (SmLogInSaysLoss()) return false;
  TellOnce(LostText(change), change ? SM_MB_ICONERROR : SM_MB_OK);
  return false;
}

std::string CSmDatabase::LostText(bool change) const {
  const std::string text =
      change ? SmFailureMessage(SmDbFailure::LostConnection, m_lastError, m_kind != 0)
      : SmServerDidNotAnswer(m_lastError) ? kSmNoAnswerReadText
                                          : kSmLostReadText;
  if (m_reopenRefusal.empty()) return text;
  // Not made again because the data source's settings are refused: what to do is theirs.
  return text.substr(0, text.find('\n')) + "\n" + SmConnectFailureText(m_reopenRefusal);
}

void CSmDatabase::ReportBusyRead() {
  if (m_changeOpen) {
    ReportBusy();
    return;
  }
  const char* text = m_kind == 0         ? kSmBusyReadText
                     : RestoreUnderWay() ? kSmRestoreReadText
                                         : kSmServerBusyReadText;
  TellOnce(text, SM_MB_ICONERROR);
}

bool CSmDatabase::RestoreUnderWay() const {
  // Asked on a connection of its own: this one may be in a transaction the wait has spoiled.
  return m_kind != 0 && OnPostgres() &&
         SmServerDatabaseRestoring(m_kind, m_settings, m_backend->Name());
}

bool SmServerDatabaseRestoring(CSmDatabase& master, const std::string& name) {
  return master.OnPostgres() && master.QueryInt(SmPgRestoreUnderWaySql(master.SqlText(name))) > 0;
}

bool SmServerDatabaseRestoring(int kind, const CSmConnInfo& login, const std::string& name) {
  if (kind == 0) return false;
  CSmDatabase master(kind);
  return master.Open("master", login) && SmServerDatabaseRestoring(master, name);
}

void CSmDatabase::TellOnce(const std::string& text, unsigned flags) const {
  if (m_failureTold) return;
  // Told before the box is shown: what runs while it waits for the clerk is the same loss.
  m_failureTold = true;
  SmMessageBox(text, flags);
  QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
  // Without an event loop there is no end of a command to wait for: every loss is said.
  if (!events) {
    m_failureTold = false;
    return;
  }
  // The loop of a box (this one, one kept until the change ends, the next one of the command)
  // waits for the clerk's answer, not for the next command.
  QObject::disconnect(m_toldUntil);
  m_toldUntil = QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, events, [this] {
    if (!CSmMessageService::Instance().Showing()) ForgetTold();
  });
}

void CSmDatabase::ForgetTold() const {
  QObject::disconnect(m_toldUntil);
  m_failureTold = false;
}

void CSmDatabase::ReportLastFailure() const {
  // A stopped run says once why it stopped; what failed after the stop failed for want of what
  // the run left unmade.
  if (m_stopped) {
    if (m_stopReported) return;
    m_stopReported = true;
    SmMessageBox(
        SmFailureMessage(SmClassifyDbError(m_stopError), ReasonOf(m_stopError), m_kind != 0),
        SM_MB_ICONERROR);
    return;
  }
  // A read transaction (a snapshot) has no change to lose.
  if (m_lastFailure == SmDbFailure::LostConnection) {
    ReportLost(!InTransaction() || m_changeOpen);
    return;
  }
  SmMessageBox(LastFailureText(), SM_MB_ICONERROR);
}

std::string CSmDatabase::LastFailureText() const {
  if (EndsTheRun(m_lastFailure))
    return SmFailureMessage(m_lastFailure, ReasonOf(m_lastError), m_kind != 0);
  // The engine's reason stands beside the statement on every kind.
  return SmDbFailureReport(m_lastFailure, m_kind != 0, m_lastError, m_lastStatement);
}

void CSmDatabase::NoteFailure(const std::string& error) {
  m_lastError = error;
  m_lastFailure = SmClassifyDbError(error);
  if (m_stopRuns > 0 && !m_stopped && EndsTheRun(m_lastFailure)) {
    m_stopped = true;
    m_stopError = error;
  }
}

bool CSmDatabase::EndClosedInCall() {
  m_lastError = "the database was closed while its call waited for the server";
  m_lastFailure = SmDbFailure::Other;
  return false;
}

bool CSmDatabase::ReportBusy() const {
  if (m_lastFailure == SmDbFailure::LostConnection) return ReportLost(true);
  SmMessageBox(SmFailureMessage(m_lastFailure, m_lastError, m_kind != 0), SM_MB_ICONERROR);
  return false;
}

bool CSmDatabase::TransStep(bool (CSmDbBackend::*step)(), long long lookUp) {
  if (!IsOpen()) return false;
  CSmDbBackend* const backend = m_backend.get();
  const long long closes = m_closes;
  bool ok = (backend->*step)();
  // Closed by a window painted while the step waited: it ended on the back end it kept, which
  // the database no longer has.
  if (m_closes != closes) return EndClosedInCall();
  NoteFailure(ok ? std::string() : backend->TransError());
  if (m_lastFailure == SmDbFailure::LostConnection) {
    NoteLost();
    // The server may have committed before the connection dropped: it is asked.
    if (lookUp != 0) ok = LookUpCommit(lookUp);
  }
  // The work left for the commit (another file's log row) is done before the change ends, so
  // that no box kept meanwhile waits for the clerk ahead of it; what it says itself is kept too.
  SettleAfterCommit(ok && step == &CSmDbBackend::CommitTrans);
  NoteChangeEnd();
  return ok;
}

void CSmDatabase::AfterCommit(std::function<void()> work) {
  if (!InTransaction()) {
    work();
    return;
  }
  m_afterCommit.emplace_back(m_backend->TransDepth(), std::move(work));
}

void CSmDatabase::SettleAfterCommit(bool committed) {
  const int depth = InTransaction() ? m_backend->TransDepth() : 0;
  // A committed level hands its work to the one around it; a level rolled back drops it.
  std::erase_if(m_afterCommit, [&](auto& entry) {
    if (entry.first <= depth) return false;
    entry.first = depth;
    return !committed;
  });
  if (depth > 0 || m_afterCommit.empty()) return;
  auto work = std::move(m_afterCommit);
  m_afterCommit.clear();
  for (auto& [level, run] : work) run();
}

void CSmDatabase::NoteChangeEnd() {
  if (InTransaction()) return;
  m_spoiled = false;
  m_witness.clear();
  if (!m_changeOpen) return;
  m_changeOpen = false;
  SmChangeEnded(this);
}

void CSmDatabase::SetQueryTimeout(short seconds) {
  if (IsOpen()) m_backend->SetQueryTimeout(seconds);
}

bool CSmDatabase::BeginTrans(std::source_location where) {
  return Begin(where, true);
}

bool CSmDatabase::Begin(std::source_location where, bool write) {
  if (m_stopped || !IsOpen()) return false;
  const bool outermost = m_backend->TransDepth() == 0;
  if (!outermost && m_spoiled) return Halted() ? false : RefuseInSpoiled("a nested transaction");
  const long long closes = m_closes;
  if (outermost && m_lost && (GivenUpInThisCommand() || SmLogInSaysLoss() || !ReopenLost())) {
    if (m_closes != closes) return EndClosedInCall();
    // Still unreachable: nothing is begun, and the user reads why.
    m_lastFailure = SmDbFailure::LostConnection;
    return ReportLost(write);
  }
  if (outermost) {
    m_transStatements = 0;
    m_transWrote = false;
    m_spoiled = false;
    m_commitLookup = SmCommitLookup::None;
  }
  if (!TransStep(&CSmDbBackend::BeginTrans)) {
    if (m_lastFailure == SmDbFailure::Busy) return ReportBusy();
    // A nested level is a round trip to the server: one the dropped connection or a silent
    // server cut off is said as a change not made (a read not made), once.
    if (m_lastFailure == SmDbFailure::LostConnection) return ReportLost(write);
    return false;
  }
  if (outermost && write) {
    m_changeOpen = true;
    m_changeWhere = SmCodePlace(where);
    SmChangeBegun(this, m_changeWhere);
  } else if (outermost) {
    m_changeWhere = SmCodePlace(where);
  }
  return true;
}

bool CSmDatabase::CommitTrans() {
  // A transaction that a failed statement spoiled is not kept: the failure has been reported
  // where it happened (or the caller chose to say nothing of it).
  if (m_spoiled && InTransaction()) return RollbackKeepingFailure();
  const bool change = m_changeOpen;
  const long long closes = m_closes;
  const bool outermost = InTransaction() && m_backend->TransDepth() == 1;
  if (outermost) m_commitLookup = SmCommitLookup::None;
  // A server change that wrote can be looked up by its id, should the commit's answer be lost.
  // Its statements read the id on their way; it is asked for here only when one that may have
  // given it ran since. A transaction that wrote nothing has none, and needs none.
  long long id = 0;
  const bool idRead = m_stopped || !outermost || !change || !m_transWrote || !OnPostgres() ||
                      ReadTransactionId(&id);
  if (!m_stopped && idRead && TransStep(&CSmDbBackend::CommitTrans, id)) {
    if (m_commitLookup == SmCommitLookup::Committed) TellCommitLookup();
    return true;
  }
  // Closed by a window painted while the commit waited: nothing is left here to roll back.
  if (m_closes != closes || !IsOpen()) return false;
  // A transaction that cannot commit must not stay open.
  RollbackKeepingFailure();
  if (m_commitLookup != SmCommitLookup::None) return TellCommitLookup();
  if (!m_stopped && m_lastFailure == SmDbFailure::LostConnection) return ReportLost(change);
  if (!m_stopped && m_lastFailure == SmDbFailure::Busy) return ReportBusy();
  // The commit is where a full disk often shows first.
  if (m_stopped || EndsTheRun(m_lastFailure)) ReportLastFailure();
  return false;
}

bool CSmDatabase::ReadTransactionId(long long* id) {
  if (const std::optional<long long> known = m_backend->TransactionId()) {
    *id = *known;
    return true;
  }
  std::string error;
  const long long closes = m_closes;
  std::unique_ptr<CSmDbCursor> row =
      m_backend->Query(SmPgTransactionIdSql(), &error, SmFetch::Whole);
  if (m_closes != closes) return EndClosedInCall();
  if (row && row->Next()) {
    *id = row->GetInt(0);
    return true;
  }
  NoteFailure(row ? row->Error() : error);
  if (m_lastFailure == SmDbFailure::None) NoteFailure("the transaction's id cannot be read");
  if (m_lastFailure == SmDbFailure::LostConnection) NoteLost();
  return false;
}

void CSmDatabase::TakeReopened(std::unique_ptr<CSmDbBackend> fresh,
                               const SmServerSession& session) {
  for (int depth = m_backend->TransDepth(); depth > 0; --depth) fresh->BeginTrans();
  m_backend = std::move(fresh);
  m_session = session;
  ++m_reopens;
  m_lost = false;
  m_reopenRefusal.clear();
  m_lastError.clear();
}

bool CSmDatabase::LookUpCommit(long long id) {
  const std::string error = m_lastError;
  // A log-in's change is the program's own: the log-in fails and says why, and the next log-in
  // makes it again. Its session is ended by the next connection to the server.
  if (SmLogInSaysLoss()) {
    NoteFailure(error);
    return false;
  }
  m_commitLookup = SmCommitLookup::Unknown;
  // What the change wrote of its own tells only if it was written by the change's transaction.
  const std::string witness =
      m_witness.empty() ? std::string() : m_witness + " And " + SmPgWrittenSinceSql(id);
  SmLostChange change{id, m_session, witness, m_backend->Name(), m_laterSaved, m_laterNotSaved,
                      {}, {},        m_kind,  m_settings};
  SmLookUpRequest request{SmCreateDbBackend(m_kind), m_backend->Name(), change,
                          SmKeptSessions(ServerKey())};
  // The window that made the change stays with this thread: the look-up's has no part of it.
  change.listener = m_learnListener;
  change.learn = m_learn;
  request.backend->SetConnInfo(m_settings);
  // A server that did not answer the commit in time is not asked again now: the clerk has waited
  // long enough. The next connection to it tells, or the program's asking again meanwhile.
  if (SmServerDidNotAnswer(error)) {
    SmKeepUntoldChange(ServerKey(), change);
    NoteFailure(error);
    return false;
  }
  // The connection is opened again in silence (the sessions kept ended): what is said is what
  // became of the change.
  const long long closes = m_closes;
  std::optional<SmLookUpAnswer> answer =
      SmLookUpCommitWithin(std::move(request), SmCommitLookUpBound());
  // A window painted in the wait may have closed the database: the connection the look-up made
  // is let go then.
  if (answer) SettleLookUp(*answer, m_closes != closes);
  if (answer && answer->outcome != SmCommitLookup::Unknown) {
    m_commitLookup = answer->outcome;
    const bool committed = answer->outcome == SmCommitLookup::Committed;
    // A change not made failed as the connection dropped; one made did not fail.
    NoteFailure(committed ? std::string() : error);
    return committed;
  }
  // Not known, and never to be: the server started again or recovered since, and nothing tells.
  // Else kept: the next connection to the server ends its session and tells what became of it.
  if (!answer || !answer->never) SmKeepUntoldChange(ServerKey(), change);
  NoteFailure(error);
  return false;
}

void CSmDatabase::SettleLookUp(SmLookUpAnswer& answer, bool closed) {
  SmForgetLostSessions(ServerKey(), answer.ended);
  for (const SmServerSession& session : answer.dropped) SmKeepLostSession(ServerKey(), session);
  if (!answer.backend || closed) return;
  TakeReopened(std::move(answer.backend), answer.session);
  // What other changes kept untold came to is told as the connection is back.
  if (SmLostSessionsKept(ServerKey()))
    SmSettleLostSessions(*m_backend, ServerKey(), kSmLostSessionWaitMs);
}

bool CSmDatabase::TellCommitLookup() const {
  const bool committed = m_commitLookup == SmCommitLookup::Committed;
  if (m_ownCommitWords > 0) return committed;
  switch (m_commitLookup) {
    case SmCommitLookup::Committed:
      SmTellCommitSaved();
      break;
    case SmCommitLookup::NotCommitted:
      TellOnce(kSmCommitNotSavedText, SM_MB_ICONERROR);
      break;
    default:
      TellOnce(SmServerDidNotAnswer(m_lastError) ? kSmCommitNoAnswerText : kSmCommitUnknownText,
               SM_MB_ICONERROR);
      break;
  }
  return committed;
}

bool CSmDatabase::SettleUntold(const CSmOutcomeListener* listener) {
  if (InTransaction()) return false;
  // Still unreachable: the action stops at once, and the clerk reads why (unless a window
  // painted meanwhile closed the database).
  const long long closes = m_closes;
  if (m_lost && MayReopen() && !ReopenLost()) {
    if (m_closes == closes) ReportLost(true);
    return true;
  }
  return SmLearnToldChanges(listener);
}

bool CSmDatabase::RollbackKeepingFailure() {
  const std::string error = m_lastError;
  const SmDbFailure failure = m_lastFailure;
  if (InTransaction()) TransStep(&CSmDbBackend::Rollback);
  m_spoiled = false;
  m_lastError = error;
  m_lastFailure = failure;
  return false;
}

bool CSmDatabase::Rollback() {
  const bool ok = TransStep(&CSmDbBackend::Rollback);
  m_spoiled = false;
  return ok;
}

bool CSmDatabase::LockSeries(const std::string& name) {
  if (m_kind == 0) return true;
  const std::string quoted = SqlText(name);
  return OnPostgres() ? ExecuteSQL(SmPgSeriesLockSql(quoted))
                      : ExecuteSQL("exec sp_getapplock @Resource='" + quoted +
                                   "',@LockMode='Exclusive',@LockOwner='Transaction'");
}

bool CSmDatabase::LockRows(const std::string& table, const std::string& column,
                           const std::string& where) {
  if (m_kind == 0) return true;
  return ExecuteSQL("Update " + table + " Set " + column + "=" + column + " " + where);
}

bool CSmDatabase::BeginSnapshot(std::source_location where) {
  // The data file's snapshot holds its write lock; the server's reads beside other writers.
  if (!Begin(where, m_kind == 0)) return false;
  if (m_kind == 0) return true;
  const char* isolation = OnPostgres()
                              ? "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"
                              : "SET TRANSACTION ISOLATION LEVEL SNAPSHOT";
  if (ExecuteSQL(isolation)) return true;
  Rollback();
  return false;
}

bool CSmDatabase::CopyDataFileFrom(const std::string& path) {
  NoteFailure({});
  if (!IsOpen() || m_kind != 0) return false;
  std::string error;
  const bool ok = m_backend->CopyFileIn(path, &error);
  NoteFailure(error);
  return ok;
}

long CSmDatabase::QueryInt(const std::string& jet, const std::string& server) {
  CSmQuery query(1, 0, 0, this);
  query.SetFetch(SmFetch::Whole);  // one row
  if (!query.Open(jet, server.empty() ? jet : server) || query.IsEOF()) return 0;
  return query.GetInt(0);
}

long CSmDatabase::QueryCountInt(const std::string& jet, const std::string& server, long* count) {
  if (count) *count = 0;
  CSmQuery query(2, 0, 0, this);
  query.SetFetch(SmFetch::Whole);  // one row
  const std::string& serverText = server.empty() ? jet : server;
  if (!query.Open("Select Count(*)," + jet, "Select Count(*)," + serverText) || query.IsEOF())
    return 0;
  const long rows = query.GetInt(0);
  if (count) *count = rows;
  return rows >= 1 ? query.GetInt(1) : 0;
}

std::string CSmDatabase::QueryCountString(const std::string& jet, const std::string& server,
                                          long* count, int textWidth) {
  if (count) *count = 0;
  CSmQuery query(1, 0, 1, this);
  query.SetFetch(SmFetch::Whole);  // one row
  query.SetTextWidth(textWidth);
  const std::string& serverText = server.empty() ? jet : server;
  if (!query.Open("Select Count(*)," + jet, "Select Count(*)," + serverText) || query.IsEOF())
    return {};
  const long rows = query.GetInt(0);
  if (count) *count = rows;
  return rows >= 1 ? query.GetString(0) : std::string();
}

int CSmDatabase::QueryStrings(const std::string& text, std::vector<std::string>* arrays, int n) {
  for (int k = 0; k < n; ++k) arrays[k].clear();
  CSmQuery query(0, 0, n, this);
  if (!query.Open(text, text)) return 0;
  for (; !query.IsEOF(); query.MoveNext())
    for (int k = 0; k < n; ++k) arrays[k].push_back(query.GetString(k));
  return n > 0 ? static_cast<int>(arrays[0].size()) : 0;
}

std::string CSmDatabase::SqlText(const std::string& text, int maxBytes) const {
  return ReplaceAll(StoredText(text, maxBytes), "'", "''");
}

std::string CSmDatabase::StoredText(const std::string& text, int maxBytes) const {
  std::string s = text;
  if (m_kind == 0) s = ReplaceAll(s, "|", "｜");
  if (maxBytes >= 0) s = GbkCut(s, static_cast<size_t>(maxBytes));
  return s;
}

bool CSmDatabase::SameText(std::string_view a, std::string_view b) const {
  return TextKey(a) == TextKey(b);
}

std::string CSmDatabase::TextKey(std::string_view text) const {
  // Jet refuses a "|" inside a quoted text (it reads bars there as the bounds of a reference), so
  // the data file's literals carry the full-width "｜" in its place: a "|" that came in another
  // way (SQL, an import) is asked for as that "｜" by each statement that looks for it.
  return SmTextKey(SmTextRuleOf(m_kind != 0), StoredText(std::string(text)));
}

std::string CSmDatabase::SameTextWhere(const std::string& column, const std::string& text) const {
  const std::string literal = "'" + SqlText(text) + "'";
  if (m_kind != 0 || literal.find("｜") == std::string::npos) return column + "=" + literal;
  // Only a text with a bar is looked for past the column's index; the replaced text is compared
  // as the column is, without case.
  return "Replace(" + column + ",'|','｜')=" + literal + " COLLATE NOCASE";
}

std::string CSmDatabase::SameTextIn(const std::string& column,
                                    const std::vector<std::string>& texts) const {
  std::string plain;
  std::string barred;
  for (const std::string& text : texts) {
    const std::string literal = "'" + SqlText(text) + "'";
    std::string& list = m_kind != 0 || literal.find("｜") == std::string::npos ? plain : barred;
    list += (list.empty() ? "" : ",") + literal;
  }
  std::string where;
  if (!plain.empty()) where = column + " In (" + plain + ")";
  // Without case, as SameTextWhere compares one: an In compares by the collation of its left side.
  if (!barred.empty())
    where += (where.empty() ? "" : " Or ") +
             ("Replace(" + column + ",'|','｜') COLLATE NOCASE In (" + barred + ")");
  if (where.empty()) return "1=0";
  return plain.empty() || barred.empty() ? where : "(" + where + ")";
}

std::string CSmDatabase::GetServerTime(const std::string& format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  switch (m_kind) {
    case 0:
      break;
    case 1:
    case 2:
    default: {
      if (!IsOpen()) break;
      CSmQuery query(0, 0, 1, this);
      const std::string sql =
          OnPostgres() ? SmPgServerTimeSql()
                       : "Select convert(char(8),getdate(),112) + convert(char(8),getdate(),108)";
      if (!query.Open(sql, sql) || query.IsEOF()) break;
      std::string t = query.GetString(0);
      t.erase(std::remove(t.begin(), t.end(), ':'), t.end());
      if (t.size() < 14) break;
      auto num = [&](size_t at, size_t len) { return std::atoi(t.substr(at, len).c_str()); };
      std::tm server{};
      server.tm_year = num(0, 4) - 1900;
      server.tm_mon = num(4, 2) - 1;
      server.tm_mday = num(6, 2);
      server.tm_hour = num(8, 2);
      server.tm_min = num(10, 2);
      server.tm_sec = num(12, 2);
      server.tm_isdst = -1;
      std::mktime(&server);
      tm = server;
      break;
    }
  }
  return FormatTime(tm, format);
}

bool CSmDatabase::OnPostgres() const {
  return m_backend && SmIsPostgres(m_backend->DbmsName());
}

bool CSmDatabase::PagesAreWhole() {
  if (m_kind != 0 || !IsOpen()) return true;
  std::string error;
  std::unique_ptr<CSmDbCursor> rows = m_backend->Query("PRAGMA quick_check(1)", &error);
  if (rows && rows->Next()) {
    const std::string found = rows->GetText(0);
    if (found == "ok") return true;
    NoteFailure(found);
    m_lastFailure = SmDbFailure::Damaged;
    return false;
  }
  // A page the check cannot even read is damaged as well; a lock another workstation holds
  // tells nothing either way.
  NoteFailure(rows ? rows->Error() : error);
  return m_lastFailure != SmDbFailure::Damaged;
}

std::string CSmDatabase::GetServerMachineName() {
  if (m_kind == 0 || !IsOpen()) return {};
  CSmQuery query(0, 0, 1, this);
  const std::string sql = OnPostgres()
                              ? SmPgServerAddressSql()
                              : "Select Cast(SERVERPROPERTY('MachineName') As varchar(128))";
  if (!query.Open(sql) || query.IsEOF()) return {};
  const std::string name = query.GetString(0);
  // PostgreSQL names no machine: a server reached on this machine is this machine.
  if (!name.empty() || !OnPostgres()) return name;
  return GetComputerNameText();
}

bool CSmDatabase::IsServerMachine() {
  if (m_kind == 0) return true;
  const std::string server = GetServerMachineName();
  return !server.empty() && MakeUpperCopy(server) == MakeUpperCopy(GetComputerNameText());
}

std::string CSmDatabase::BuildConnectString(const CSmConnInfo& s, int kind) {
  if (kind == 1)
    return "DSN=" + s.server + ";UID=" + s.user + ";PWD=" + s.password + ";DATABASE=" + s.database;
  return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=" + s.user +
         ";PassWord=" + s.password + ";Initial Catalog=" + s.database + ";Data Source=" + s.server;
}

std::string CSmDatabase::GetConnectValue(const std::string& connect, const std::string& key) {
  const size_t at = MakeUpperCopy(connect).find(MakeUpperCopy(key) + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 1;
  const size_t to = connect.find(';', from);
  return connect.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

CSmConnInfo CSmDatabase::ParseConnectString(const std::string& connect, int kind) {
  const bool odbc = kind == 1;
  CSmConnInfo info(kind);
  info.server = GetConnectValue(connect, odbc ? "DSN" : "Data Source");
  info.user = GetConnectValue(connect, odbc ? "UID" : "User ID");
  info.password = GetConnectValue(connect, odbc ? "PWD" : "PassWord");
  info.database = GetConnectValue(connect, odbc ? "DATABASE" : "Initial Catalog");
  return info;
}

CSmStopAtFirstFailure::~CSmStopAtFirstFailure() {
  if (--m_db.m_stopRuns > 0) return;
  m_db.m_stopped = false;
  m_db.m_stopReported = false;
  m_db.m_stopError.clear();
}

bool CSmStopAtFirstFailure::Stopped() const {
  if (m_db.m_stopped) m_db.ReportLastFailure();
  return m_db.m_stopped;
}

std::string SmCodePlace(const std::source_location& where) {
  const std::string file = where.file_name();
  // The folder and the file: "weighing/TsgbRec.cpp".
  size_t cut = file.find_last_of("/\\");
  if (cut != std::string::npos && cut > 0) cut = file.find_last_of("/\\", cut - 1);
  const std::string place = cut == std::string::npos ? file : file.substr(cut + 1);
  return place + ":" + std::to_string(where.line()) + " (" + where.function_name() + ")";
}

bool SmRunInTransaction(CSmDatabase* db, const std::function<bool()>& work,
                        std::source_location where) {
  if (!db->BeginTrans(where)) return false;
  if (!work()) {
    db->Rollback();
    return false;
  }
  return db->CommitTrans();
}
