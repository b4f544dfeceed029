#include "core/SmSqlScript.h"

#include <algorithm>

namespace {

// One way of reading the text.
struct Reading {
  bool server;           // the server's rules; else the data file engine's
  bool nestedNotes;      // "/*" inside a note opens another one
  bool backslashQuotes;  // a backslash inside '...' takes the next character with it
};

constexpr Reading kDataFileReading{false, false, false};
constexpr Reading kServerReading{true, true, false};
constexpr Reading kServerReadings[] = {
    kServerReading, {true, true, true}, {true, false, false}, {true, false, true}};

enum class Kind { Blank, Note, Word, Quoted, End, Other };

struct Lexeme {
  Kind kind;
  size_t size;
};

// The byte order mark U+FEFF in UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The size of the white space character at `i`; 0 when none stands there. The data file's
// engine takes a vertical tab as white space after another blank, newer servers everywhere; it
// takes a byte order mark for white space where a word would begin, and the server's way in
// drops one that begins a statement: both count as white space wherever they stand.
size_t BlankSize(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  const char c = s[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return 1;
  return s.substr(i, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// ASCII tests of our own: the C library's consult the locale. Bytes above 0x7F are letters to
// both engines.
bool IsWordStart(unsigned char c) {
  const unsigned char lower = c | 0x20;
  return (lower >= 'a' && lower <= 'z') || c == '_' || c >= 0x80;
}

bool IsWordByte(unsigned char c) {
  return IsWordStart(c) || IsDigit(c) || c == '$';
}

unsigned char At(std::string_view s, size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// From the opening quote at `start` to the `close` that ends it (doubled, it stays inside, but
// for "]"), or to the end of the text.
size_t QuotedSize(std::string_view s, size_t start, char close, bool backslash) {
  for (size_t i = start + 1; i < s.size();) {
    const char c = s[i];
    if (backslash && c == '\\') {
      i += 2;
      continue;
    }
    ++i;
    if (c != close) continue;
    if (close != ']' && i < s.size() && s[i] == close) {
      ++i;
      continue;
    }
    return i - start;
  }
  return s.size() - start;
}

// The size of the delimiter "$tag$" (the tag may be empty) at `start`; 0 when none is there.
size_t DollarTagSize(std::string_view s, size_t start) {
  size_t i = start + 1;
  if (IsWordStart(At(s, i))) {
    while (IsWordStart(At(s, i)) || IsDigit(At(s, i))) ++i;
  }
  return At(s, i) == '$' ? i + 1 - start : 0;
}

// A dollar-quoted text from its delimiter at `start` to the same delimiter again, or the end.
size_t DollarQuotedSize(std::string_view s, size_t start, size_t tagSize) {
  const size_t close = s.find(s.substr(start, tagSize), start + tagSize);
  return close == std::string_view::npos ? s.size() - start : close + tagSize - start;
}

// "--" to the end of the line (the server also ends it at a carriage return), the line break
// left out.
size_t LineNoteSize(std::string_view s, size_t start, bool server) {
  const size_t end = s.find_first_of(server ? std::string_view("\n\r") : "\n", start);
  return (end == std::string_view::npos ? s.size() : end) - start;
}

// "/*" to its "*/", or to the end of the text.
size_t BlockNoteSize(std::string_view s, size_t start, bool nested) {
  int depth = 1;
  for (size_t i = start + 2; i < s.size();) {
    if (s[i] == '*' && At(s, i + 1) == '/') {
      i += 2;
      if (--depth == 0) return i - start;
    } else if (nested && s[i] == '/' && At(s, i + 1) == '*') {
      i += 2;
      ++depth;
    } else {
      ++i;
    }
  }
  return s.size() - start;
}

Lexeme Next(std::string_view s, size_t i, const Reading& reading) {
  const unsigned char c = At(s, i);
  const unsigned char next = At(s, i + 1);
  if (BlankSize(s, i) > 0) {
    size_t end = i;
    while (const size_t blank = BlankSize(s, end)) end += blank;
    return {Kind::Blank, end - i};
  }
  if (c == '-' && next == '-') return {Kind::Note, LineNoteSize(s, i, reading.server)};
  if (c == '/' && next == '*') return {Kind::Note, BlockNoteSize(s, i, reading.nestedNotes)};
  if (c == ';') return {Kind::End, 1};
  if (c == '\'') return {Kind::Quoted, QuotedSize(s, i, '\'', reading.backslashQuotes)};
  if (c == '"') return {Kind::Quoted, QuotedSize(s, i, '"', false)};
  if (!reading.server && c == '[') return {Kind::Quoted, QuotedSize(s, i, ']', false)};
  if (!reading.server && c == '`') return {Kind::Quoted, QuotedSize(s, i, '`', false)};
  if (reading.server && c == '$') {
    if (const size_t tag = DollarTagSize(s, i)) return {Kind::Quoted, DollarQuotedSize(s, i, tag)};
  }
  if (IsWordStart(c)) {
    // E'...' on the server: a backslash always takes the next character with it.
    if (reading.server && (c | 0x20) == 'e' && next == '\'')
      return {Kind::Quoted, 1 + QuotedSize(s, i + 1, '\'', true)};
    size_t end = i + 1;
    while (end < s.size() && IsWordByte(At(s, end)) && BlankSize(s, end) == 0) ++end;
    return {Kind::Word, end - i};
  }
  if (IsDigit(c)) {
    size_t end = i + 1;
    while (end < s.size() && (IsWordStart(At(s, end)) || IsDigit(At(s, end)) || s[end] == '.') &&
           BlankSize(s, end) == 0)
      ++end;
    return {Kind::Other, end - i};
  }
  return {Kind::Other, 1};
}

std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string_view TrimBlanks(std::string_view s) {
  while (const size_t blank = BlankSize(s, 0)) s.remove_prefix(blank);
  while (!s.empty()) {
    const size_t last = s.ends_with(kByteOrderMark) ? kByteOrderMark.size() : 1;
    if (BlankSize(s, s.size() - last) != last) break;
    s.remove_suffix(last);
  }
  return s;
}

void AddHeads(std::string_view text, const Reading& reading, std::vector<SmSqlHead>& heads) {
  // What of the statement's head is being read: its words, until a token that is no word; the
  // bracket of options after its first word; or nothing more.
  enum class Part { Words, Options, Done };
  Part part = Part::Words;
  bool hadOptions = false;
  SmSqlHead head;
  const auto finish = [&] {
    if (!head.words.empty()) heads.push_back(std::move(head));
    head = SmSqlHead();
    part = Part::Words;
    hadOptions = false;
  };
  for (size_t i = 0; i < text.size();) {
    const Lexeme lexeme = Next(text, i, reading);
    const std::string_view piece = text.substr(i, lexeme.size);
    i += lexeme.size;
    switch (lexeme.kind) {
      case Kind::Blank:
      case Kind::Note:
        break;
      case Kind::End:
        finish();
        break;
      case Kind::Word:
        if (part == Part::Options) head.options.push_back(Upper(piece));
        if (part == Part::Words && head.words.size() < kSmSqlHeadWords)
          head.words.push_back(Upper(piece));
        break;
      default:
        // Inside the options their values (numbers, quoted names) and commas are passed over.
        if (part == Part::Words && piece == "(" && head.words.size() == 1 && !hadOptions) {
          part = Part::Options;
          hadOptions = true;
        } else if (part == Part::Options && piece == ")") {
          part = Part::Words;
        } else if (part != Part::Options || piece == "(") {
          part = Part::Done;
        }
    }
  }
  finish();
}

}  // namespace

std::vector<std::string> SmSplitSqlScript(std::string_view script, SmSqlReader reader) {
  const Reading& reading = reader == SmSqlReader::Server ? kServerReading : kDataFileReading;
  std::vector<std::string> statements;
  std::string current;
  const auto finish = [&] {
    const std::string_view statement = TrimBlanks(current);
    if (!statement.empty()) statements.emplace_back(statement);
    current.clear();
  };
  for (size_t i = 0; i < script.size();) {
    const Lexeme lexeme = Next(script, i, reading);
    if (lexeme.kind == Kind::End) {
      finish();
    } else if (lexeme.kind == Kind::Note) {
      current += ' ';
    } else {
      current.append(script.substr(i, lexeme.size));
    }
    i += lexeme.size;
  }
  finish();
  return statements;
}

std::vector<SmSqlHead> SmSqlStatementHeads(std::string_view text, SmSqlReader reader) {
  std::vector<SmSqlHead> heads;
  if (reader == SmSqlReader::DataFile) {
    AddHeads(text, kDataFileReading, heads);
    return heads;
  }
  for (const Reading& reading : kServerReadings) AddHeads(text, reading, heads);
  return heads;
}

std::string SmSqlDroppedCharacter(std::string_view text, SmSqlReader reader) {
  if (reader == SmSqlReader::DataFile) return {};
  for (const Reading& reading : kServerReadings) {
    for (size_t i = 0; i < text.size();) {
      const Lexeme lexeme = Next(text, i, reading);
      if (lexeme.kind == Kind::Other && (text[i] == '{' || text[i] == '}'))
        return std::string(1, text[i]);
      i += lexeme.size;
    }
  }
  return {};
}
