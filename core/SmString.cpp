/*
 * String helpers for formatting, trimming, quoted field splitting, character-class tests and
 * tab-and-line grids, which walk UTF-8 text with Utf8Next and measure width in the units of
 * GbkSize and GbkCharSize. The grid functions first fold every line-end style into '\n', then
 * reuse field splitting on '\n' and '\t'.
 */
#include "core/SmString.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>

#include "core/SmGbk.h"

namespace {

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Expected length of the UTF-8 sequence a lead byte starts (1 for ASCII or a stray byte).
size_t Utf8LeadLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

}  // namespace

std::string FormatStr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring vsnprintf consumes its va_list, so it runs on a copy and the original stays
  // usable for the real write; a size of zero or a negative error gives an empty string.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(size));
  }
  va_end(args);
  return text;
}

std::string MakeUpperCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Each character of `set` is stripped from the end in turn, one pass each, so order matters: "a x
// " with set "x " loses nothing to 'x' (the end is ' '), then the space, giving "a x".
std::string TrimRightSet(std::string_view text, std::string_view set) {
  for (char c : set) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    if (text.empty()) break;
  }
  return std::string(text);
}

std::string JoinTexts(std::span<const std::string> texts, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement) {
  // An empty search would match everywhere without advancing, so the text is returned unchanged.
  if (search.empty()) return std::string(text);
  std::string result;
  size_t from = 0;
  // Matches are taken left to right without overlap, since the search resumes after each match:
  // "aaa" with search "aa" replaces once.
  for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, from)) {
    result.append(text.substr(from, at - from)).append(replacement);
    from = at + search.size();
  }
  result.append(text.substr(from));
  return result;
}

// Pieces are joined with a backslash and also appended to `pieces` when it is given; empty text
// gives an empty result and a width below 1 means one line.
std::string SplitTextEvenly(int width, std::string_view text, std::vector<std::string>* pieces) {
  const size_t length = GbkSize(text);
  if (length == 0) return std::string();
  const size_t lineWidth = width < 1 ? length : static_cast<size_t>(width);
  // The line count rounds up and `target` rounds down. With length 10 and width 4, lines is 3 and
  // target 3, so ASCII text gives pieces of 3, 3, 3 and 1 units. A wide character can push a piece
  // past `target`.
  const size_t lines = (length + lineWidth - 1) / lineWidth;
  const size_t target = length / lines;
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    size_t taken = 0;
    while (i < text.size() && taken < target) {
      char32_t cp = 0;
      i += Utf8Next(text, i, &cp);
      taken += GbkCharSize(cp);
    }
    const std::string piece(text.substr(start, i - start));
    if (!result.empty()) result += '\\';
    result += piece;
    if (pieces) pieces->push_back(piece);
  }
  return result;
}

bool IsCharOfClass(std::string_view className, std::string_view character) {
  // Any class starting with "NOT" accepts every character, even an empty one.
  if (className.starts_with("NOT")) return true;
  if (character.empty()) return false;
  const auto c = static_cast<unsigned char>(character[0]);
  // A character with a lead byte of 0x80 or above belongs only if its bytes appear in the class
  // text.
  if (c >= 0x80) return className.find(character) != std::string_view::npos;
  if (className.starts_with("UPPERCHAR")) return c >= 'A' && c <= 'Z';
  if (className.starts_with("LOWERCHAR")) return c >= 'a' && c <= 'z';
  if (className.starts_with("SPACE")) return std::isspace(c) != 0;
  if (className.starts_with("DIGIT")) return c >= '0' && c <= '9';
  if (className.starts_with("ASCII")) return true;
  // "CHAR_DIGIT" is tested before "CHAR", because the "CHAR" prefix would also match it. A class
  // with none of the names is read as a list of the allowed ASCII characters.
  if (className.starts_with("CHAR_DIGIT")) return std::isalnum(c) != 0;
  if (className.starts_with("CHAR")) return std::isalpha(c) != 0;
  return className.find(static_cast<char>(c)) != std::string_view::npos;
}

// Returns 1 when every character is in the class, -1 when none is and 0 when mixed, adding each
// character's width when in the class and subtracting it when not. Empty text gives 1, since 0
// equals the length 0.
int MatchCharClass(std::string_view className, std::string_view text) {
  long sum = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = Utf8Next(text, i, &cp);
    const long width = static_cast<long>(GbkCharSize(cp));
    sum += IsCharOfClass(className, text.substr(i, len)) ? width : -width;
    i += len;
  }
  const auto length = static_cast<long>(GbkSize(text));
  if (sum == length) return 1;
  if (sum == -length) return -1;
  return 0;
}

int CountChar(std::string_view text, char ch, char quote) {
  // Counts fields, not separators: "a,b" gives 2 and empty text gives 1. Separators between a pair
  // of quote characters are skipped, and a quote of 0 turns quoting off.
  int count = 1;
  bool quoted = false;
  for (char c : text) {
    if (quote != 0 && c == quote) {
      quoted = !quoted;
    } else if (c == ch && !quoted) {
      ++count;
    }
  }
  return count;
}

// `n` is zero-based and the end of the text acts as a final separator, so the last field is
// reachable. Quote characters stay in the returned field; a field past the last gives an empty
// string.
std::string GetNthField(std::string_view text, int n, char separator, char quote) {
  if (n < 0) return std::string();
  int field = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (!end && quote != 0 && text[i] == quote) {
      quoted = !quoted;
      continue;
    }
    if (!end && (text[i] != separator || quoted)) continue;
    if (field == n) return std::string(text.substr(start, i - start));
    ++field;
    start = i + 1;
  }
  return std::string();
}

std::string TrimChars(std::string_view text, std::string_view set) {
  const size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(set);
  return std::string(text.substr(first, last - first + 1));
}

// Mode 1 trims the left, mode 2 the right, mode 3 removes every space (only ' '), and any other
// mode leaves the text as it is. The result is true when what remains is empty or blank.
bool TrimAndTestEmpty(std::string& text, int mode) {
  if (mode == 1) {
    const size_t first = std::find_if_not(text.begin(), text.end(), IsBlankChar) - text.begin();
    text.erase(0, first);
  } else if (mode == 2) {
    while (!text.empty() && IsBlankChar(text.back())) text.pop_back();
  } else if (mode == 3) {
    std::erase(text, ' ');
  }
  return std::all_of(text.begin(), text.end(), IsBlankChar);
}

std::string LeftOfBlank(std::string_view text) {
  const size_t at = text.find_first_of(" \t\r\n");
  return std::string(text.substr(0, at));
}

std::string LeftOfLast(std::string_view text, char ch) {
  const size_t at = text.rfind(ch);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

bool IsAllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAllAlpha(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool IsOneOf(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsOneOfText(std::string_view text, std::initializer_list<std::string_view> texts) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string ChooseText(int n, std::initializer_list<std::string_view> texts) {
  if (n < 1 || static_cast<size_t>(n) > texts.size()) return std::string();
  return std::string(*(texts.begin() + (n - 1)));
}

void FPutText(std::FILE* stream, std::string_view text, std::string_view suffix) {
  if (!stream) return;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fwrite(suffix.data(), 1, suffix.size(), stream);
}

// Looks back at most 4 bytes for a byte that is not a UTF-8 continuation byte. If the sequence it
// starts needs more bytes than remain, the text is cut before it: "ab" followed by E4 B8 gives
// "ab". When all 4 are continuation bytes the text is kept.
std::string TrimBrokenDbcs(std::string_view text) {
  size_t lead = text.size();
  for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xC0) != 0x80) {
      lead = text.size() - back;
      break;
    }
  }
  if (lead == text.size()) return std::string(text);
  const size_t expected = Utf8LeadLength(static_cast<unsigned char>(text[lead]));
  if (expected > text.size() - lead) return std::string(text.substr(0, lead));
  return std::string(text);
}

// `position` counts width units, not bytes. Returns 0 for a one-unit character, 1 for the first
// unit of a wider one and 2 for a later unit, and -1 when negative or past the end. If the first
// character is 1 unit and the second 2 units, positions 1 and 2 give 1 and 2.
int GetDbcsByteKind(std::string_view text, int position) {
  if (position < 0) return -1;
  size_t pos = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    i += Utf8Next(text, i, &cp);
    const size_t width = GbkCharSize(cp);
    const auto p = static_cast<size_t>(position);
    if (p < pos + width) return width == 1 ? 0 : (p == pos ? 1 : 2);
    pos += width;
  }
  return -1;
}

// Empties each string but keeps the number of elements.
void CSmStringArray::ClearTexts() {
  for (std::string& text : *this) text.clear();
}

namespace {

std::string NormalizeLineEnds(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      // CRLF and LFCR each become a single '\n', while "\r\r" stays two line ends.
      if ((next == '\r' || next == '\n') && next != c) ++i;
      lines += '\n';
    } else {
      lines += c;
    }
  }
  return lines;
}

}  // namespace

void GetTextGridSize(std::string_view text, int& rows, int& columns) {
  const std::string lines = NormalizeLineEnds(text);
  const int ends = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  const bool open = !lines.empty() && lines.back() != '\n';  // a last line without its end
  // A trailing line end adds no row, and at least one row is reported. Columns come from the first
  // line only: "a\tb\r\nc" gives 2 rows and 2 columns.
  rows = std::max(1, ends + (open ? 1 : 0));
  const std::string first = lines.substr(0, lines.find('\n'));
  columns = static_cast<int>(std::count(first.begin(), first.end(), '\t')) + 1;
}

// Row and column are zero-based; a missing cell gives an empty string.
std::string GetTextGridCell(std::string_view text, int row, int column) {
  const std::string lines = NormalizeLineEnds(text);
  return GetNthField(GetNthField(lines, row, '\n'), column, '\t');
}

std::vector<std::vector<std::string>> SplitTextGrid(std::string_view text) {
  auto split = [](std::string_view whole, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= whole.size(); ++i) {
      if (i < whole.size() && whole[i] != separator) continue;
      parts.emplace_back(whole.substr(start, i - start));
      start = i + 1;
    }
    return parts;
  };
  const std::string lines = NormalizeLineEnds(text);
  std::vector<std::vector<std::string>> grid;
  // Unlike GetTextGridSize, a trailing line end yields a final row holding one empty cell: "a\n"
  // gives 2 rows, and empty text gives one row with one empty cell.
  for (const std::string& line : split(lines, '\n')) grid.push_back(split(line, '\t'));
  return grid;
}

std::string SmTextGridCell(const std::vector<std::vector<std::string>>& grid, int row, int column) {
  // Rows and columns out of range give an empty string, so ragged rows can be read safely.
  if (row < 0 || row >= static_cast<int>(grid.size())) return {};
  const std::vector<std::string>& cells = grid[row];
  return column >= 0 && column < static_cast<int>(cells.size()) ? cells[column] : std::string();
}
