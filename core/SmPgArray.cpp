/*
 * Builds a PostgreSQL array literal one element at a time. Each Add goes through Next, which opens
 * the brace before the first element and puts a comma before every later one, so Add(1) then
 * Add(2.5) gives {1,2.5}.
 */
#include "core/SmPgArray.h"

#include <charconv>
#include <cmath>
#include <utility>

std::string& CSmPgArray::Next() {
  m_text += m_text.empty() ? '{' : ',';
  return m_text;
}

void CSmPgArray::Add(long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  Next().append(buf, r.ptr);
}

void CSmPgArray::Add(double v) {
  std::string& out = Next();
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
  } else {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    out.append(buf, r.ptr);
  }
}

void CSmPgArray::Add(std::string_view v) {
  std::string& out = Next();
  out += '"';
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

std::string CSmPgArray::Take() {
  // With nothing added the literal is the empty array. After the move, the clear leaves m_text
  // empty, so the next Add opens a new literal.
  std::string text = m_text.empty() ? "{}" : std::move(m_text += '}');
  m_text.clear();
  return text;
}
