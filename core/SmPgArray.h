#pragma once
// A whole column of many rows as one bound value for PostgreSQL: an array literal ("{1,2.5}",
// "{"a","b"}") that a statement unpacks with unnest(?::_numeric), so that one statement and one
// round trip carry the rows (a table copy's inserts, the prices of many tickets).
#include <string>
#include <string_view>

class CSmPgArray {
 public:
  void Add(long long v);
  // With the 17 significant digits the driver sends for a bound double, so that a decimal
  // column rounds it to its scale exactly as it rounds a bound value.
  void Add(double v);
  // In double quotes with `"` and `\` escaped, so that braces, commas, blanks and the word NULL
  // stay texts.
  void Add(std::string_view v);
  // The literal of the elements added since the last call, which start again.
  std::string Take();

 private:
  // The literal so far, ready for the next element.
  std::string& Next();

  std::string m_text;
};
