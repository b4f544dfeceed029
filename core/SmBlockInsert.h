#pragma once
// Rows inserted into one table a block at a time, one statement a block: the way a table copy
// (CSmDatabase::CopyTable) and a restore of the backup archive load many rows. Into PostgreSQL a
// block is one statement whose values are whole columns; elsewhere a multi-row insert.
#include <cstddef>
#include <string>
#include <vector>

#include "core/SmDbBackend.h"
#include "core/SmPgArray.h"

class CSmDatabase;

// A multi-row insert holds as many rows as this many bound values take (a thousand at most).
constexpr size_t kSmCopyBatchValues = 10000;

// The rows of one block as they are bound: value after value for "Values(..),(..)", or one
// array literal per column. A row's values come in the statement's column order.
class CSmRowBlock {
 public:
  CSmRowBlock() = default;
  CSmRowBlock(size_t columns, bool byColumn) : m_columns(columns), m_byColumn(byColumn) {}

  void AddInt(long long v);
  void AddDouble(double v);
  void AddText(std::string v);
  size_t Rows() const { return m_columns == 0 ? 0 : m_count / m_columns; }
  // The bound values of the rows added since the last call, which start again.
  std::vector<SmDbValue> Take();

 private:
  void Add(SmDbValue v);
  // The array of the next value's column.
  CSmPgArray& NextColumn();

  size_t m_columns = 0;
  bool m_byColumn = false;
  size_t m_count = 0;
  std::vector<SmDbValue> m_values;
  std::vector<CSmPgArray> m_arrays;
};

// The statement that writes blocks of rows into `table` of `destination`. `groups[0..2]` are the
// integer, number and text columns written, named as the destination names them; a row's values
// follow them group after group. Whole columns go to PostgreSQL when each of its columns is of
// the group it is written from (otherwise a text could be meant for a number column, which the
// arrays cannot say).
class CSmBlockInsert {
 public:
  CSmBlockInsert(CSmDatabase& destination, const std::string& table,
                 const std::vector<std::string>* groups);

  // The rows a block holds.
  size_t BlockRows() const { return m_blockRows; }
  // An empty block for this statement's rows.
  CSmRowBlock NewBlock() const { return CSmRowBlock(m_columns, m_byColumn); }
  // The rows of `block` (taken from it) in one statement; a failure is not reported (the
  // connection's LastFailure tells why). No rows: nothing is sent.
  bool Write(CSmRowBlock& block);

 private:
  // "Insert Into table(list) Values(?,..),(?,..)" for `rows` rows.
  std::string RowsText(size_t rows) const;

  CSmDatabase& m_destination;
  std::string m_table;
  std::string m_list;
  size_t m_columns = 0;
  bool m_byColumn = false;
  size_t m_blockRows = 1;
  std::string m_blockText;  // the statement of a whole block
};
