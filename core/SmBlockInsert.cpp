#include "core/SmBlockInsert.h"

#include <algorithm>
#include <set>

#include "core/SmDatabase.h"
#include "core/SmString.h"

namespace {

// At most this many rows a multi-row insert.
constexpr size_t kBatchRows = 1000;
// On PostgreSQL a block is one statement whose values are whole columns (ColumnInsertText).
constexpr size_t kColumnBatchRows = 5000;

// "Insert Into table(list) Select unnest(?::_int8),unnest(?::_numeric),unnest(?::_text)": one
// array parameter per column, unpacked side by side into rows (in the select list, so that
// the rows stream into the table rather than being gathered first). The server reads each
// element as it reads a single bound value: whole numbers as bigint, real numbers as the
// decimal the driver writes for a bound double, texts as they are.
std::string ColumnInsertText(const std::string& table, const std::string& list,
                             const std::vector<std::string>* groups) {
  std::string arrays;
  for (int kind = 0; kind < 3; ++kind) {
    const char* type = kind == 0   ? "unnest(?::_int8)"
                       : kind == 1 ? "unnest(?::_numeric)"
                                   : "unnest(?::_text)";
    for (size_t k = 0; k < groups[kind].size(); ++k)
      arrays += (arrays.empty() ? "" : ",") + std::string(type);
  }
  return "Insert Into " + table + "(" + list + ") Select " + arrays;
}

// True when the destination is PostgreSQL and each column written is, there, of the group it is
// written from.
bool TakesColumns(CSmDatabase& destination, const std::string& table,
                  const std::vector<std::string>* groups) {
  if (!destination.OnPostgres()) return false;
  std::vector<std::string> target[4];
  if (destination.GetTableColumns(table, target) == 0) return false;
  for (int kind = 0; kind < 3; ++kind) {
    std::set<std::string> names;
    for (const std::string& c : target[kind]) names.insert(MakeUpperCopy(c));
    for (const std::string& c : groups[kind])
      if (names.count(MakeUpperCopy(c)) == 0) return false;
  }
  return true;
}

}  // namespace

void CSmRowBlock::AddInt(long long v) {
  if (!m_byColumn) return Add(SmDbValue::OfInt(v));
  NextColumn().Add(v);
}

void CSmRowBlock::AddDouble(double v) {
  if (!m_byColumn) return Add(SmDbValue::OfDouble(v));
  NextColumn().Add(v);
}

void CSmRowBlock::AddText(std::string v) {
  if (!m_byColumn) return Add(SmDbValue::OfText(std::move(v)));
  NextColumn().Add(std::string_view(v));
}

std::vector<SmDbValue> CSmRowBlock::Take() {
  std::vector<SmDbValue> out;
  if (m_byColumn) {
    for (CSmPgArray& a : m_arrays) out.push_back(SmDbValue::OfText(a.Take()));
  } else {
    out.swap(m_values);
  }
  m_count = 0;
  return out;
}

void CSmRowBlock::Add(SmDbValue v) {
  m_values.push_back(std::move(v));
  ++m_count;
}

CSmPgArray& CSmRowBlock::NextColumn() {
  if (m_arrays.empty()) m_arrays.resize(m_columns);
  return m_arrays[m_count++ % m_columns];
}

CSmBlockInsert::CSmBlockInsert(CSmDatabase& destination, const std::string& table,
                               const std::vector<std::string>* groups)
    : m_destination(destination), m_table(table) {
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<std::string>& group = groups[kind];
    for (const std::string& c : group) m_list += (m_list.empty() ? "" : ",") + c;
    m_columns += group.size();
  }
  m_byColumn = TakesColumns(destination, table, groups);
  if (m_byColumn) {
    m_blockRows = kColumnBatchRows;
    m_blockText = ColumnInsertText(table, m_list, groups);
  } else {
    m_blockRows =
        std::clamp<size_t>(kSmCopyBatchValues / std::max<size_t>(m_columns, 1), 1, kBatchRows);
    m_blockText = RowsText(m_blockRows);
  }
}

std::string CSmBlockInsert::RowsText(size_t rows) const {
  std::string row = "(";
  for (size_t c = 0; c < m_columns; ++c) row += c == 0 ? "?" : ",?";
  row += ")";
  std::string text = "Insert Into " + m_table + "(" + m_list + ") Values";
  text.reserve(text.size() + rows * (row.size() + 1));
  for (size_t r = 0; r < rows; ++r) {
    if (r > 0) text += ',';
    text += row;
  }
  return text;
}

bool CSmBlockInsert::Write(CSmRowBlock& block) {
  const size_t rows = block.Rows();
  if (rows == 0) return true;
  const std::vector<SmDbValue> values = block.Take();
  const bool whole = m_byColumn || rows == m_blockRows;
  return m_destination.ExecuteBound(whole ? m_blockText : RowsText(rows), {}, values, false);
}
