#pragma once
// The test's process speaks as a station of a mill does, on a Chinese desktop (zh_CN.UTF-8),
// while it lives: the client library under the server's ODBC driver says its own words in
// Chinese then, before the words the server sends in its own language.
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

class CSmChineseStation {
 public:
  CSmChineseStation()
      : m_ctype(std::setlocale(LC_CTYPE, nullptr)),
        m_messages(std::setlocale(LC_MESSAGES, nullptr)) {
    if (const char* language = std::getenv("LANGUAGE")) m_language = language;
    setenv("LANGUAGE", "zh_CN", 1);
    m_speaks = std::setlocale(LC_CTYPE, "zh_CN.UTF-8") != nullptr &&
               std::setlocale(LC_MESSAGES, "zh_CN.UTF-8") != nullptr;
  }
  ~CSmChineseStation() {
    std::setlocale(LC_CTYPE, m_ctype.c_str());
    std::setlocale(LC_MESSAGES, m_messages.c_str());
    if (m_language)
      setenv("LANGUAGE", m_language->c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
  CSmChineseStation(const CSmChineseStation&) = delete;
  CSmChineseStation& operator=(const CSmChineseStation&) = delete;

  // False where the system has no zh_CN.UTF-8 (scripts/setup.sh makes it).
  bool Speaks() const { return m_speaks; }

 private:
  std::string m_ctype;
  std::string m_messages;
  std::optional<std::string> m_language;
  bool m_speaks = false;
};
