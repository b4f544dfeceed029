#include "core/SmQuery.h"

#include <string>

#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "platform/SmMessage.h"

namespace {

const char kNotOpen[] = "执行下列SQL语句时数据库未打开！\n";

bool IsTrailingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Read for every text of every row: a text that does not end in a blank is left untouched.
void TrimTrailingSpace(std::string& s) {
  if (s.empty() || !IsTrailingBlank(s.back())) return;
  size_t end = s.size() - 1;
  while (end > 0 && IsTrailingBlank(s[end - 1])) --end;
  s.resize(end);
}

}  // namespace

CSmQuery::CSmQuery(int intCount, int doubleCount, int stringCount, CSmDatabase* db) {
  SetColumnCounts(intCount, doubleCount, stringCount, db);
}

CSmQuery::~CSmQuery() = default;

void CSmQuery::SetColumnCounts(int intCount, int doubleCount, int stringCount, CSmDatabase* db) {
  m_cursor.reset();
  m_eof = true;
  m_db = db;
  m_kind = db ? db->GetKind() : 0;
  m_ints.assign(std::max(intCount, 0), 0);
  m_doubles.assign(std::max(doubleCount, 0), 0.0);
  m_strings.assign(std::max(stringCount, 0), std::string());
  // Default names are those Jet gives unnamed computed columns: Expr1000, Expr1001 ...
  int position = 1000;
  const size_t counts[3] = {m_ints.size(), m_doubles.size(), m_strings.size()};
  for (int type = 0; type < 3; ++type) {
    m_names[type].clear();
    for (size_t k = 0; k < counts[type]; ++k)
      m_names[type].push_back("Expr" + std::to_string(position++));
  }
}

void CSmQuery::SetFieldName(int type, int index, const std::string& name) {
  if (m_kind != 0 || index < 0) return;
  std::vector<std::string>& names = m_names[type == 0 ? 0 : type == 1 ? 1 : 2];
  if (names.size() <= static_cast<size_t>(index)) names.resize(index + 1);
  names[index] = name;
}

void CSmQuery::SetFieldNames(int type, const std::vector<std::string>& names) {
  if (m_kind != 0) return;
  m_names[type == 0 ? 0 : type == 1 ? 1 : 2] = names;
}

void CSmQuery::ResetValues() {
  std::fill(m_ints.begin(), m_ints.end(), 0);
  std::fill(m_doubles.begin(), m_doubles.end(), 0.0);
  std::fill(m_strings.begin(), m_strings.end(), std::string());
}

// The engine's reason stands beside the statement on every kind; a lock another workstation
// holds past the wait and a lost connection are said in plain words.
void CSmQuery::ReportError(const std::string& translated, const std::string& engineError) {
  if (m_db) m_db->NoteReadFailed();
  // A database closed while the read waited for the server (a window painted in the wait closed
  // it) says nothing: the close was the program's own.
  if (m_db && m_db->TimesClosed() != m_closes) return;
  // A halted run has said why; what it left unmade is not read.
  if (m_db && m_db->Halted()) return;
  const SmDbFailure failure = SmClassifyDbError(engineError);
  if (m_db && failure == SmDbFailure::LostConnection) return m_db->ReportLostRead(engineError);
  if (m_db && failure == SmDbFailure::Busy) return m_db->ReportBusyRead();
  SmMessageBox(SmDbFailureReport(failure, m_kind != 0, engineError, translated));
}

bool CSmQuery::Open(const std::string& jet, const std::string& server) {
  m_cursor.reset();
  m_eof = true;
  ResetValues();
  const std::string& text = server.empty() ? jet : server;
  const std::string translated = CSmDatabase::TranslateSQL(m_kind != 0, m_kind == 0 ? jet : text);
  if (!m_db || !m_db->IsOpen()) {
    if (m_kind != 2) SmMessageBox(kNotOpen + translated);
    return false;
  }
  m_closes = m_db->TimesClosed();
  std::unique_ptr<CSmDbCursor> cursor = m_db->OpenCursor(translated, m_fetch);
  std::string error = cursor ? std::string() : m_db->LastError();
  const int declared = static_cast<int>(m_ints.size() + m_doubles.size() + m_strings.size());
  if (cursor && cursor->ColumnCount() < declared) {
    error = "the statement returns fewer columns than declared";
    cursor.reset();
  }
  if (!cursor) {
    ReportError(translated, error);
    return false;
  }
  m_cursor = std::move(cursor);
  m_translated = translated;
  m_eof = !m_cursor->Next();
  if (!m_cursor->Error().empty()) {
    ReportError(translated, m_cursor->Error());
    m_cursor.reset();
    return false;
  }
  if (!m_eof) FillRow();
  return true;
}

void CSmQuery::FillRow() {
  // A null reads as 0, 0.0 or an empty text on every back end.
  m_cursor->GetRow(m_ints, m_doubles, m_strings);
  if (m_kind == 1 && m_textWidth >= 0)
    for (std::string& v : m_strings) v = GbkCut(v, m_textWidth);
  for (std::string& v : m_strings) TrimTrailingSpace(v);
}

void CSmQuery::MoveNext() {
  if (m_eof || !m_cursor) return;
  m_eof = !m_cursor->Next();
  if (!m_eof) {
    FillRow();
    return;
  }
  ResetValues();
  // A row that cannot be read is not the end of the rows: say so rather than stop quietly.
  if (!m_cursor->Error().empty()) ReportError(m_translated, m_cursor->Error());
}

void CSmQuery::Close() {
  m_cursor.reset();
  m_eof = true;
}

void CSmQuery::ReportRange(const char* what, int pos) {
  SmMessageBox("执行查询时，第" + std::to_string(pos) + "个" + what + "超界！", SM_MB_ICONERROR);
}
