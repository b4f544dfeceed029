#include "core/SmTableCopy.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/SmBlockInsert.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"

bool CSmTableRecordset::Open(const std::string& jet, const std::string& server) {
  m_cursor.reset();
  m_columns.clear();
  m_eof = true;
  const int kind = m_db->GetKind();
  const std::string translated =
      CSmDatabase::TranslateSQL(kind != 0, kind == 0 || server.empty() ? jet : server);
  CSmDbBackend* backend = m_db->IsOpen() ? m_db->Backend() : nullptr;
  if (!backend) {
    SmMessageBox("执行下列SQL语句时数据库未打开！\n" + translated, SM_MB_ICONERROR);
    return false;
  }
  std::string error;
  m_cursor = backend->Query(translated, &error);
  if (m_cursor) {
    m_eof = !m_cursor->Next();
    error = m_cursor->Error();
    if (!error.empty()) m_cursor.reset();
  }
  if (!m_cursor) {
    m_eof = true;
    // The engine's reason stands beside the statement.
    SmMessageBox((error.empty() ? "" : error + "\n") + "执行下列SQL语句时出错！\n" + translated,
                 SM_MB_ICONERROR);
    return false;
  }
  return true;
}

void CSmTableRecordset::MoveNext() {
  if (!m_eof && m_cursor) m_eof = !m_cursor->Next();
}

int CSmTableRecordset::Column(const std::string& name) const {
  if (!m_cursor || m_eof) return -1;
  // The columns are looked up by name for every value of every row: their positions are
  // read once.
  if (m_columns.empty()) {
    for (int k = 0; k < m_cursor->ColumnCount(); ++k)
      m_columns.emplace(MakeUpperCopy(m_cursor->ColumnName(k)), k);
  }
  const auto it = m_columns.find(MakeUpperCopy(name));
  return it == m_columns.end() ? -1 : it->second;
}

long long CSmTableRecordset::GetInt(const std::string& column) const {
  return GetIntAt(Column(column));
}

double CSmTableRecordset::GetDouble(const std::string& column) const {
  return GetDoubleAt(Column(column));
}

std::string CSmTableRecordset::GetString(const std::string& column) const {
  return GetStringAt(Column(column));
}

long long CSmTableRecordset::GetIntAt(int c) const {
  return !HasValue(c) ? 0 : m_cursor->GetInt(c);
}

double CSmTableRecordset::GetDoubleAt(int c) const {
  return !HasValue(c) ? 0.0 : m_cursor->GetDouble(c);
}

std::string CSmTableRecordset::GetStringAt(int c) const {
  if (!HasValue(c)) return {};
  return TrimRightSet(m_cursor->GetText(c), " \t\r\n");
}

bool CSmTableRecordset::HasValue(int c) const {
  return c >= 0 && m_cursor && !m_eof && c < m_cursor->ColumnCount() && !m_cursor->IsNull(c);
}

std::vector<unsigned char> CSmTableRecordset::GetBinary(const std::string& column) const {
  const int c = Column(column);
  return c < 0 || m_cursor->IsNull(c) ? std::vector<unsigned char>() : m_cursor->GetBlob(c);
}

bool CSmTableRecordset::AddNew() {
  if (!m_db->IsOpen() || m_table.empty()) return false;
  m_row.clear();
  m_adding = true;
  return true;
}

bool CSmTableRecordset::SetValue(const std::string& column, const SmDbValue& value) {
  if (!m_adding) return false;
  m_row.emplace_back(column, value);
  return true;
}

bool CSmTableRecordset::Update() {
  if (!m_adding) return false;
  m_adding = false;
  std::string names, marks;
  std::vector<SmDbValue> values;
  for (const auto& [name, value] : m_row) {
    names += (names.empty() ? "" : ",") + name;
    marks += marks.empty() ? "?" : ",?";
    values.push_back(value);
  }
  const std::string sql = "Insert Into " + m_table + "(" + names + ") Values(" + marks + ")";
  return m_db->ExecuteBound(sql, {}, values, false);
}

namespace {

std::vector<std::string> ColumnsOf(CSmDatabase* db, const std::string& table) {
  std::vector<std::string> arrays[4];
  std::vector<std::string> all;
  if (db->GetTableColumns(table, arrays) == 0) return all;
  for (const auto& a : arrays) all.insert(all.end(), a.begin(), a.end());
  return all;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (MakeUpperCopy(n) == MakeUpperCopy(name)) return true;
  return false;
}

// Reads the blocks of a copy on a thread of its own, one block ahead: while the destination
// stores a block, the next is read from the source. Only this thread reads the source until Stop.
class CBatchReader {
 public:
  // Reads the next rows into the block given; none at the end.
  using Read = std::function<void(CSmRowBlock&)>;

  CBatchReader(CSmRowBlock empty, Read read)
      : m_empty(std::move(empty)), m_read(std::move(read)), m_thread([this] { Run(); }) {}
  ~CBatchReader() { Stop(); }
  CBatchReader(const CBatchReader&) = delete;
  CBatchReader& operator=(const CBatchReader&) = delete;

  // The next block into `block`; false when the source has ended.
  bool Next(CSmRowBlock& block) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_full || m_ended; });
    if (!m_full) return false;
    block = std::move(m_block);
    m_full = false;
    m_changed.notify_all();
    return true;
  }
  // Reads no further and waits for the thread: the source is the caller's again.
  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void Run() {
    for (;;) {
      CSmRowBlock block = m_empty;
      m_read(block);
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_full || m_stop; });
      if (m_stop || block.Rows() == 0) {
        m_ended = true;
        m_changed.notify_all();
        return;
      }
      m_block = std::move(block);
      m_full = true;
      m_changed.notify_all();
    }
  }

  const CSmRowBlock m_empty;
  Read m_read;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  CSmRowBlock m_block;
  bool m_full = false;
  bool m_ended = false;
  bool m_stop = false;
  std::thread m_thread;  // last: it starts once the rest is ready
};

void ReportReadFailure(const std::string& table, const std::string& select) {
  SmMessageBox(
      FormatStr("复制表[%s]出错！\n", table.c_str()) + "执行下列SQL语句时出错！\n" + select,
      SM_MB_ICONERROR);
}

enum class BatchCopy { Done, Broken, Retry };

// The rows of a copy in blocks (CSmBlockInsert), inside the one transaction: on the server a
// round trip, on the data file a nested transaction and the work of a statement for many rows.
// A block that fails rolls everything back and asks for the copy row by row, which finds and
// reports the row as it always did.
BatchCopy CopyInBatches(CSmDatabase* source, CSmDatabase* destination, const std::string& table,
                        const std::string& select, const std::vector<std::string>* groups) {
  if (!destination->BeginTrans()) return BatchCopy::Retry;
  CSmTableRecordset from(source);
  if (!from.Open(select, {})) {
    destination->Rollback();
    return BatchCopy::Broken;
  }
  CSmBlockInsert insert(*destination, table, groups);
  // The statement lists the columns group after group: they are read by position.
  const int ints = static_cast<int>(groups[0].size());
  const int numbers = ints + static_cast<int>(groups[1].size());
  const int all = numbers + static_cast<int>(groups[2].size());
  CBatchReader reader(insert.NewBlock(), [&](CSmRowBlock& block) {
    for (; !from.IsEOF() && block.Rows() < insert.BlockRows(); from.MoveNext()) {
      for (int c = 0; c < ints; ++c) block.AddInt(from.GetIntAt(c));
      for (int c = ints; c < numbers; ++c) block.AddDouble(from.GetDoubleAt(c));
      for (int c = numbers; c < all; ++c) block.AddText(from.GetStringAt(c));
    }
  });
  bool written = true;
  for (CSmRowBlock block; written && reader.Next(block);) written = insert.Write(block);
  reader.Stop();
  if (written && !from.ReadFailed())
    return destination->CommitTrans() ? BatchCopy::Done : BatchCopy::Retry;
  destination->Rollback();
  if (written) {
    // The source broke off part way: the copy takes nothing rather than half the table.
    ReportReadFailure(table, select);
    return BatchCopy::Broken;
  }
  return BatchCopy::Retry;
}

}  // namespace

bool CSmDatabase::CopyTable(CSmDatabase* source, CSmDatabase* destination, const std::string& table,
                            const std::string& jetFilter, const std::string& serverFilter,
                            long* failedRows) {
  if (failedRows) *failedRows = 0;
  if (!source || !destination || !source->TableExists(table) || !destination->TableExists(table))
    return false;
  // The filter runs on the source: the source's dialect.
  const std::string filter =
      source->GetKind() == 0 || serverFilter.empty() ? jetFilter : serverFilter;
  std::vector<std::string> groups[4];
  if (source->GetTableColumns(table, groups) == 0) return false;
  const std::vector<std::string> target = ColumnsOf(destination, table);
  if (target.empty()) return false;
  // Columns the destination lacks are not copied.
  std::string list;
  for (auto& group : groups) {
    std::erase_if(group, [&](const std::string& c) { return !Contains(target, c); });
    for (const std::string& c : group) list += (list.empty() ? "" : ",") + c;
  }
  if (list.empty()) return false;
  const std::string select =
      FormatStr("Select %s From %s %s", list.c_str(), table.c_str(), filter.c_str());
  // Binary columns left empty are not written at all, which one statement for many rows
  // cannot say: such tables go row by row. So does a copy within one connection, whose rows
  // cannot be read beside the engine's work on them.
  if (groups[3].empty() && source != destination) {
    switch (CopyInBatches(source, destination, table, select, groups)) {
      case BatchCopy::Done:
        return true;
      case BatchCopy::Broken:
        return false;
      case BatchCopy::Retry:
        break;
    }
  }

  CSmTableRecordset from(source);
  if (!from.Open(select, {})) return false;
  CSmTableRecordset to(destination);
  to.OpenForInsert(table);

  const bool inTransaction = destination->BeginTrans();
  long failed = 0;
  // What each failed row held, told once no change holds the data any more.
  std::vector<std::string> reports;
  for (; !from.IsEOF(); from.MoveNext()) {
    // Each row in a savepoint of its own: a row that fails is taken back alone, and the copy's
    // transaction goes on, on the server as on the data file.
    const bool own = inTransaction && destination->BeginTrans();
    const bool started = to.AddNew();
    bool intact = true;
    std::string report;
    auto put = [&](const std::string& column, const SmDbValue& value, const std::string& shown) {
      const bool written = !started || to.SetValue(column, value);
      intact = intact && written;
      report += FormatStr("%s%s：%s\n", written ? "" : "×", column.c_str(), shown.c_str());
    };
    for (const std::string& c : groups[0]) {
      const SmDbValue v = SmDbValue::OfInt(from.GetInt(c));
      put(c, v, std::to_string(v.i));
    }
    for (const std::string& c : groups[1]) {
      const SmDbValue v = SmDbValue::OfDouble(from.GetDouble(c));
      put(c, v, FormatStr("%lf", v.d));
    }
    for (const std::string& c : groups[2]) {
      const SmDbValue v = SmDbValue::OfText(from.GetString(c));
      put(c, v, v.text);
    }
    for (const std::string& c : groups[3]) {
      const SmDbValue v = SmDbValue::OfBlob(from.GetBinary(c));
      if (v.blob.empty()) {
        report += FormatStr("%s：无\n", c.c_str());  // nothing written: the column stays empty
        continue;
      }
      put(c, v, "二进制流");
    }
    bool written = started && to.Update() && intact;
    if (own && written) {
      written = destination->CommitTrans();  // one that fails takes the row back itself
    } else if (own) {
      destination->Rollback();
    }
    if (written) continue;
    ++failed;
    reports.push_back(FormatStr("复制表[%s]出错！\n", table.c_str()) + report);
  }
  const bool whole = !from.ReadFailed();
  // A source that broke off part way gives nothing rather than half the table.
  bool kept = whole;
  if (inTransaction && whole) kept = destination->CommitTrans();
  if (inTransaction && !whole) destination->Rollback();
  // The copy's transaction has ended, but a caller's change around it may hold the data still:
  // the questions wait for that one too.
  SmAfterChanges([reports = std::move(reports)] {
    for (const std::string& report : reports) {
      const int answer = SmMessageBox(report + "继续报错吗？",
                                      SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION | SM_MB_DEFBUTTON2);
      if (answer == SM_IDNO) break;
    }
  });
  if (failedRows) *failedRows = failed;
  if (whole) return kept && failed == 0;
  ReportReadFailure(table, select);
  return false;
}
