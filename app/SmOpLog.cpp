/*
 * Keeps the operation log in the open data file: SmTask holds work sessions (number, thread, start
 * and end times, computer, user), SmLog the logged operations by session number, and SmLogOp the
 * operator texts. StartWork claims a session number and writes the log-in row; operations then go
 * through Write, WriteUnreported or WriteWith, which do nothing unless the environment's log is on
 * and the application's log object is enabled; EndWork stamps the session's end and writes the end
 * row. WriteWith and SmLoggedChange tie a log row to a transaction that may be on another
 * connection. QueryTasks, CSmLogRow::Query and the Fill functions read the tables back for
 * listing.
 */
#include "app/SmOpLog.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>

#include "app/SmApp.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "core/SmSystem.h"

namespace {

// Codes under 100 are the application's own; larger ones are group * 100 + item, as
// GetOperationName splits them.
constexpr int kCodeLogIn = 0;
constexpr int kCodeEndWork = 1;
// A session number taken by another workstation at the same moment is taken again, this often.
constexpr int kTaskAttempts = 5;

// Listing one session of a season's log reads its rows through this index.
constexpr const char* kSessionIndex = "SmLogTask";

void CreateSessionIndex(CSmDatabase* db) {
  db->ExecuteSQL(std::string("Create Index ") + kSessionIndex + " On SmLog(nTask)");
}

// Fourteen digits from year to second, filling the Char(14) columns and sorting as text in time
// order.
std::string Now() {
  return QDateTime::currentDateTime().toString("yyyyMMddHHmmss").toStdString();
}

CSmDatabase* AppDatabase() {
  return GetSmDatabase();
}

// All three must hold: an application, its environment's log switched on, and m_enabled nonzero.
bool LogIsOn() {
  CSmApp* app = SmGetApp();
  return app && app->m_env.IsLogOn() && app->m_opLog.m_enabled != 0;
}

// Masked to 31 bits so the thread's id fits a non-negative int; with sT1 it tells this session's
// SmTask row from another's.
int CurrentThreadNumber() {
  return static_cast<int>(reinterpret_cast<quintptr>(QThread::currentThreadId()) & 0x7fffffff);
}

// The operator text registered once in SmLogOp.
void RegisterOperatorText(CSmDatabase* db, const std::string& text) {
  // Nothing happens when the transaction cannot begin. The table CreateTables makes has no unique
  // key, so there the insert succeeds and the count finds a second copy, which is rolled back.
  if (!db->BeginTrans()) return;
  const std::vector<SmDbValue> params = {SmDbValue::OfText(text)};
  if (!db->ExecuteBound("Insert Into SmLogOp(sOp) Values(?)", {}, params, false)) {
    // Registered already (the key refuses a second row): nothing to say.
    if (db->LastFailure() != SmDbFailure::Duplicate) db->ReportLastFailure();
    db->Rollback();
    return;
  }
  if (db->QueryInt("Select Count(*) From SmLogOp Where sOp='" + db->SqlText(text) + "'") >= 2) {
    db->Rollback();
    return;
  }
  db->CommitTrans();
}

bool InsertLogRowOf(CSmDatabase* db, int task, int code, const std::string& note,
                    bool report = true) {
  // Time and note are computed once, so the witness condition matches the inserted row exactly;
  // for task 7 and code 1203 it starts "nTask=7 And nTaskID=1203".
  const std::string time = Now();
  const std::string text = SmLogNote(code, note);
  // The row is the change's own: should the server stop at once as the change commits, whether
  // it is there tells whether the change is.
  if (db->GetKind() != 0)
    db->SetCommitWitness("SmLog", FormatStr("nTask=%d And nTaskID=%d", task, code) + " And sT='" +
                                      db->SqlText(time) + "' And sNote='" + db->SqlText(text) +
                                      "'");
  return db->ExecuteBound(
      "Insert Into SmLog(nTask,sOp,sT,nTaskID,sNote) Values(?,?,?,?,?)", {},
      {SmDbValue::OfInt(task), SmDbValue::OfText(SmOperatorText()), SmDbValue::OfText(time),
       SmDbValue::OfInt(code), SmDbValue::OfText(text)},
      report);
}

// A row of the application's current work session.
bool InsertLogRow(CSmDatabase* db, int code, const std::string& note, bool report = true) {
  // Dereferences the application without checking; callers first pass LogIsOn, which requires one.
  return InsertLogRowOf(db, SmGetApp()->m_opLog.nTask, code, note, report);
}

}  // namespace

// Gives "name(number)", cut to the width of the sOp columns; empty without an application.
std::string SmOperatorText() {
  CSmApp* app = SmGetApp();
  if (!app) return {};
  return GbkCut(app->m_env.GetOperatorName() + "(" + app->m_env.GetOperatorNo() + ")",
                kSmLogOperatorWidth);
}

// Code 1203 looks up item 3 among the names of data type 12; codes under 100 look up the
// application's task names. Codes and names are paired by position up to the shorter list; no type
// or no match gives an empty name.
std::string GetOperationName(int code) {
  CSmApp* app = SmGetApp();
  if (!app) return {};
  std::vector<int> codes;
  CSmStringList names;
  if (code / 100 != 0) {
    CSmDataType* type = app->FindDataType(code / 100);
    if (!type) return {};
    type->GetItemNames(codes, names);
  } else {
    app->GetLogTaskNames(codes, names);
  }
  for (size_t i = 0; i < codes.size() && i < names.size(); ++i) {
    if (codes[i] == code % 100) return names[i];
  }
  return {};
}

// A note longer than kSmLogNoteMax is cut to it and gets "...", so the result can be three longer
// than the maximum.
std::string SmLogNote(int code, const std::string& note) {
  const std::string text = note.empty() ? GetOperationName(code) : note;
  if (GbkSize(text) <= static_cast<size_t>(kSmLogNoteMax)) return text;
  return GbkCut(text, kSmLogNoteMax) + "...";
}

CSmOpLog::CSmOpLog(int code, const std::string& note) {
  Write(code, note);
}

// Group 12 with item 3 writes code 1203.
CSmOpLog::CSmOpLog(int group, int item, const std::string& note) {
  Write(group * 100 + item, note);
}

// Copies the session fields only, not m_enabled.
void CSmOpLog::CopyFrom(const CSmOpLog& other) {
  nTask = other.nTask;
  nThreadID = other.nThreadID;
  sT1 = other.sT1;
  sT2 = other.sT2;
  sComputer = other.sComputer;
  sUser = other.sUser;
}

// *task starts as nTask. Nothing is written, and true is returned, without a connection, with the
// log off or before a session has started. When no row has this number, thread and start time but
// the number is used by another session, the row goes under Max + 1: with 41 the highest, 42. The
// log row and operator text then use *task; nTask itself is left unchanged.
bool CSmOpLog::WriteSessionRow(CSmDatabase* db, int code, const std::string& note,
                               int* task) const {
  *task = nTask;
  if (!db || !LogIsOn() || sT1.empty()) return true;
  const std::string key = FormatStr("Select Count(*) From SmTask Where nTask=%d", nTask);
  const std::string mine =
      FormatStr(" And nThreadID=%d And sT1='%s'", nThreadID, db->SqlText(sT1, 14).c_str());
  if (db->QueryInt(key + mine) == 0) {
    if (db->QueryInt(key) > 0)
      *task = static_cast<int>(db->QueryCountInt("Max(nTask) FROM SmTask")) + 1;
    if (!db->ExecuteBound(
            "Insert into SmTask(nTask,nThreadID,sT1,sT2,sComputer,sUser) Values(?,?,?,?,?,?)", {},
            {SmDbValue::OfInt(*task), SmDbValue::OfInt(nThreadID), SmDbValue::OfText(sT1),
             SmDbValue::OfText(sT2), SmDbValue::OfText(sComputer), SmDbValue::OfText(sUser)}))
      return false;
  }
  if (!InsertLogRowOf(db, *task, code, note)) return false;
  RegisterOperatorText(db, SmOperatorText());
  return true;
}

void CSmOpLog::Write(int code, const std::string& note) {
  CSmDatabase* db = AppDatabase();
  if (!db || !LogIsOn()) return;
  InsertLogRow(db, code, note);
}

// True when there is nothing to write; a failed row is returned, not reported.
bool CSmOpLog::WriteUnreported(int code, const std::string& note) {
  CSmDatabase* db = AppDatabase();
  return !db || !LogIsOn() || InsertLogRow(db, code, note, false);
}

bool CSmOpLog::WriteWith(CSmDatabase* db, int code, const std::string& note) {
  CSmDatabase* own = AppDatabase();
  // With the log off, nothing is written and the change is not held back.
  if (!own || !LogIsOn()) return true;
  // A second connection to the application's file writes the row itself: the application's
  // connection would wait for the lock this transaction holds.
  const bool sameFile =
      db == own || (db->GetKind() == own->GetKind() && own->IsOpen() && db->IsOpen() &&
                    db->GetFileName(true) == own->GetFileName(true));
  if (sameFile) return InsertLogRow(db, code, note);
  // Another year's file: the row goes on the application's file once the change there has
  // committed, so that a change that does not commit leaves no row saying it was made. A row
  // that cannot be written then is reported; the change stays.
  db->AfterCommit([code, note] {
    if (CSmDatabase* app = AppDatabase()) InsertLogRow(app, code, note);
  });
  return true;
}

bool SmLoggedChange(CSmDatabase* db, int code, const std::function<bool()>& change,
                    const std::function<std::string()>& note, std::source_location where) {
  // note() is built only once change() succeeds, and a failed row write turns the whole step false
  // for the transaction runner.
  return SmRunInTransaction(
      db, [&] { return change() && CSmOpLog::WriteWith(db, code, note()); }, where);
}

// Order matters: InsertTask keys on nThreadID and sT1 and stores the other fields, and the log-in
// row must carry the number InsertTask settles on. sT2 equals sT1 until EndWork.
void CSmOpLog::StartWork() {
  CSmDatabase* db = AppDatabase();
  if (!db || !LogIsOn()) return;
  const std::string op = SmOperatorText();
  sComputer = GbkCut(GetComputerNameText(), 240);
  sUser = GbkCut(GetUserNameText(), 240);
  nThreadID = CurrentThreadNumber();
  sT1 = Now();
  sT2 = sT1;
  InsertTask(db);
  Write(kCodeLogIn, "操作员：" + op + " 开始工作");
  RegisterOperatorText(db, op);
}

void CSmOpLog::InsertTask(CSmDatabase* db) {
  const std::string where =
      FormatStr(" Where nThreadID=%d And sT1='%s'", nThreadID, db->SqlText(sT1, 14).c_str());
  // A session already stored with this thread and start time, as from a second start within the
  // same second, keeps its number.
  const long stored = db->QueryCountInt("max(nTask) FROM SmTask" + where);
  if (stored != 0) {
    nTask = static_cast<int>(stored);
    return;
  }
  // Another workstation may take the same number at the same moment: the later one rolls back
  // and takes the next free number, so that its log rows never point at the other's session.
  int taken = 0;
  for (int attempt = 0; attempt < kTaskAttempts; ++attempt) {
    // A number another workstation holds is not tried again even before its row is visible.
    nTask = std::max(static_cast<int>(db->QueryCountInt("Max(nTask) FROM SmTask")), taken) + 1;
    if (!db->BeginTrans()) return;
    const bool inserted = db->ExecuteBound(
        "Insert into SmTask(nTask,nThreadID,sT1,sT2,sComputer,sUser) \t\tValues(?,?,?,?,?,?)", {},
        {SmDbValue::OfInt(nTask), SmDbValue::OfInt(nThreadID), SmDbValue::OfText(sT1),
         SmDbValue::OfText(sT2), SmDbValue::OfText(sComputer), SmDbValue::OfText(sUser)},
        false);
    const bool duplicate = !inserted && db->LastFailure() == SmDbFailure::Duplicate;
    if (!inserted && !duplicate) {
      db->ReportLastFailure();
      db->Rollback();
      return;
    }
    if (duplicate) {  // the key refused a number another workstation took first
      db->Rollback();
      taken = nTask;
      continue;
    }
    // Where no key refuses a duplicate number, the count inside the transaction reveals another
    // row with it; more than one means rolling back and trying the next.
    if (db->QueryInt(FormatStr("Select Count(*) From SmTask Where nTask=%d", nTask)) <= 1) {
      db->CommitTrans();
      return;
    }
    db->Rollback();
    taken = nTask;
  }
}

void CSmOpLog::EndWork() {
  CSmDatabase* db = AppDatabase();
  if (!db) return;
  // Before a session has started no SmTask row is touched, though the end row is still written
  // when the log is on.
  if (!sT1.empty()) {
    const std::string where = FormatStr(" Where nTask=%d And nThreadID=%d And sT1='%s'", nTask,
                                        nThreadID, db->SqlText(sT1, 14).c_str());
    if (db->QueryInt("Select Count(*) From SmTask" + where) > 0) {
      // Only the end time changes; the session's number, thread and start keep identifying the
      // row.
      db->ExecuteSQL("Update SmTask Set sT2='" + Now() + "'" + where);
    } else {
      db->ExecuteSQL("Delete From SmTask" + where);
    }
  }
  Write(kCodeEndWork, "操作员：" + SmOperatorText() + " 结束工作");
}

void CSmOpLog::CreateTables(CSmDatabase* db) {
  if (!db) return;
  // An existing SmTask is taken to mean all three tables exist.
  if (db->TableExists("SmTask")) {
    // Files made before the index existed get it when they are opened.
    if (db->TableExists("SmLog") && !db->IndexExists(kSessionIndex)) CreateSessionIndex(db);
    return;
  }
  const std::string width = std::to_string(kSmLogOperatorWidth);
  const std::string statements[] = {
      "Create Table SmTask(nTask Long,nThreadID Long,sT1 Char(14),sT2 Char(14),"
      "sComputer Char(240),sUser Char(240))",
      "Create Table SmLog(nTask Long,sOp Char(" + width +
          "),sT Char(14),nTaskID Long,sNote Char(240))",
      "Create Table SmLogOp(sOp Char(" + width + "))"};
  for (const std::string& jet : statements) {
    std::string server = jet;
    // Each statement has a Jet text with Long and a server text with every Long replaced by INT;
    // the search resumes at the replacement, which cannot match again. ExecuteSQL receives both.
    for (size_t at = server.find("Long"); at != std::string::npos; at = server.find("Long", at)) {
      server.replace(at, 4, "INT");
    }
    db->ExecuteSQL(jet, server);
  }
  CreateSessionIndex(db);
}

int CSmOpLog::QueryTasks(const std::string& where, const std::string& order, CSmDatabase* db,
                         CSmOpLogArray* rows) {
  rows->clear();
  if (!db) return 0;
  CSmQuery query(2, 0, 4, db);
  // rtrim strips the padding of the Char columns. GetInt(0) and GetInt(1) read nThreadID and
  // nTask, GetString(0) to GetString(3) the four text columns in select order. The list is cleared
  // first; no connection or a failed query gives 0.
  if (!query.Open("SELECT nThreadID,nTask,rtrim(sT1),rtrim(sT2),rtrim(sComputer),rtrim(sUser) "
                  "From SmTask " +
                  where + " " + order)) {
    return 0;
  }
  for (; !query.IsEOF(); query.MoveNext()) {
    CSmOpLog row;
    row.nThreadID = static_cast<int>(query.GetInt(0));
    row.nTask = static_cast<int>(query.GetInt(1));
    row.sT1 = query.GetString(0);
    row.sT2 = query.GetString(1);
    row.sComputer = query.GetString(2);
    row.sUser = query.GetString(3);
    rows->push_back(row);
  }
  return static_cast<int>(rows->size());
}

bool CSmOpLog::LoadTask(int task, CSmDatabase* db) {
  CSmOpLogArray rows;
  // When several rows share the number, the first returned is taken.
  if (QueryTasks(FormatStr("Where nTask=%d", task), "", db, &rows) == 0) return false;
  CopyFrom(rows.front());
  return true;
}

int CSmLogRow::Query(const std::string& where, const std::string& order, CSmDatabase* db,
                     CSmLogRowArray* rows) {
  rows->clear();
  if (!db) return 0;
  CSmQuery query(2, 0, 3, db);
  if (!query.Open("SELECT nTask,nTaskID,rtrim(sOp),rtrim(sT),rtrim(sNote) From SmLog " + where +
                  " " + order)) {
    return 0;
  }
  for (; !query.IsEOF(); query.MoveNext()) {
    CSmLogRow row;
    row.nTask = static_cast<int>(query.GetInt(0));
    row.nTaskID = static_cast<int>(query.GetInt(1));
    row.sOp = query.GetString(0);
    row.sT = query.GetString(1);
    row.sNote = query.GetString(2);
    rows->push_back(row);
  }
  return static_cast<int>(rows->size());
}

int CSmLogRow::QueryTask(int task, CSmDatabase* db, CSmLogRowArray* rows) {
  // Ordered by time, then by code descending within the same second: 1203 comes before 5.
  return Query(FormatStr("Where nTask = %d", task), "Order By sT,-1*nTaskID", db, rows);
}

int CSmLogRow::ListTaskNumbers(const std::string& condition, std::string& out, CSmDatabase* db) {
  // An empty condition queries nothing and gives "all" with -1.
  if (condition.empty()) {
    out = "all";
    return -1;
  }
  out.clear();
  CSmLogRowArray rows;
  const int count = Query(condition, "", db, &rows);
  // One entry per matching row, so repeated numbers repeat: sessions 3, 3 and 5 give " 3  3  5 ".
  for (const CSmLogRow& row : rows) out += FormatStr(" %d ", row.nTask);
  return count;
}

int FillLogOperationNames(std::vector<std::string>* names, CSmDatabase* db) {
  names->clear();
  if (!db) return 0;
  db->QueryStrings("SELECT RTrim(sOp) From SmLogOp", names, 1);
  return static_cast<int>(names->size());
}

int FillLogComputerNames(std::vector<std::string>* names, CSmDatabase* db) {
  names->clear();
  if (!db) return 0;
  // distinct gives each computer once, however many sessions it has.
  db->QueryStrings("SELECT distinct rtrim(sComputer) From SmTask", names, 1);
  return static_cast<int>(names->size());
}
