#pragma once
// The one way the program reads the rows of a SELECT. The caller declares how many integer,
// number and text columns the statement returns (the SELECT lists them in that order) and
// reads the current row by position within each type.
#include <memory>
#include <string>
#include <vector>

#include "core/SmDbBackend.h"

class CSmDatabase;

class CSmQuery {
 public:
  CSmQuery(int intCount, int doubleCount, int stringCount, CSmDatabase* db);
  ~CSmQuery();
  CSmQuery(const CSmQuery&) = delete;
  CSmQuery& operator=(const CSmQuery&) = delete;

  // Declares the counts (again, before the next Open) and takes the connection's kind.
  void SetColumnCounts(int intCount, int doubleCount, int stringCount, CSmDatabase* db);
  // Column names of one type (0 integer, 1 number, other text). Kept for the data file kind;
  // columns are read by position there as well, so naming is never required.
  void SetFieldName(int type, int index, const std::string& name);
  void SetFieldNames(int type, const std::vector<std::string>& names);
  // Longest text read on the server kinds (255 unless set).
  void SetTextWidth(int width) { m_textWidth = width; }
  // How the rows of the next Open come from a server (SmFetch): in blocks as they are read,
  // unless set.
  void SetFetch(SmFetch fetch) { m_fetch = fetch; }

  // Runs the statement; an empty server text means the Jet text. Failures are reported.
  bool Open(const std::string& jet, const std::string& server = {});
  bool IsEOF() const { return m_eof; }
  // True when the rows ended on a row that could not be read rather than at their end.
  bool ReadFailed() const { return m_cursor && !m_cursor->Error().empty(); }
  void MoveNext();
  void Close();

  // Values of the current row; a position past the declared count is reported and gives a
  // neutral value. Read for every value of every row, so the in-range read is inline.
  long GetInt(int pos) {
    if (Within(pos, m_ints)) return m_ints[pos];
    ReportRange("整数值", pos);
    return 0;
  }
  double GetDouble(int pos) {
    if (Within(pos, m_doubles)) return m_doubles[pos];
    ReportRange("数值", pos);
    return 0.0;
  }
  const std::string& GetString(int pos) {
    if (Within(pos, m_strings)) return m_strings[pos];
    ReportRange("字符串值", pos);
    return m_empty;
  }
  const std::vector<long>& GetIntValues() const { return m_ints; }
  const std::vector<double>& GetDoubleValues() const { return m_doubles; }
  const std::vector<std::string>& GetStringValues() const { return m_strings; }

 private:
  // One comparison: a negative position converts to one past every count.
  template <class T>
  static bool Within(int pos, const std::vector<T>& values) {
    return static_cast<size_t>(pos) < values.size();
  }
  static void ReportRange(const char* what, int pos);
  void ResetValues();
  void FillRow();
  void ReportError(const std::string& translated, const std::string& engineError);

  CSmDatabase* m_db = nullptr;
  int m_kind = 0;
  int m_textWidth = 255;
  SmFetch m_fetch = SmFetch::InBlocks;
  std::unique_ptr<CSmDbCursor> m_cursor;
  std::string m_translated;  // the statement as it was run
  long long m_closes = 0;    // the database's TimesClosed as it was run
  bool m_eof = true;
  std::vector<long> m_ints;
  std::vector<double> m_doubles;
  std::vector<std::string> m_strings;
  std::vector<std::string> m_names[3];
  std::string m_empty;
};
