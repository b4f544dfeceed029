#pragma once
// What a clerk cannot see in a text. A character is invisible when Unicode gives it one of
// three properties:
// - White_Space: the spaces of every width (U+0020, U+00A0, U+1680, U+2000-U+200A, U+202F,
//   U+205F, U+3000 the full-width space), tabs and line breaks (U+0009-U+000D, U+0085,
//   U+2028, U+2029);
// - a control character (U+0000-U+001F, U+007F-U+009F);
// - Default_Ignorable_Code_Point: the characters that show nothing, such as the zero-width
//   space, joiners and direction marks (U+200B-U+200F), the word joiner (U+2060), the byte
//   order mark (U+FEFF), the soft hyphen, variation selectors, fillers and tags.
// One table serves the program's own checks, the data file's function and the server's
// pattern (core/SmSqlDialectSqlite.h, core/SmSqlDialectPg.h), so that a text holds something
// visible alike on every engine.
#include <span>
#include <string>
#include <string_view>

struct SmCodeRange {
  char32_t first, last;
};

// The invisible characters, as ranges in ascending order.
std::span<const SmCodeRange> SmInvisibleRanges();

bool SmIsInvisibleChar(char32_t c);

// One step through a UTF-8 text: the character that begins at a byte and its size. A byte
// that begins no well-formed UTF-8 character (a byte of an older file's code page, a sequence
// cut short, overlong, of a surrogate or past U+10FFFF) is a stray byte, one byte long: it is
// no character, not even the one its value names (a lone 0xA0 is not U+00A0), so it is never
// taken for a blank. Every check of this file reads a text this way.
struct SmUtf8Char {
  char32_t code = 0;  // the character; a stray byte's value
  size_t size = 1;
  bool stray = false;
};
SmUtf8Char SmReadUtf8Char(std::string_view text, size_t at);

// The offset of the first stray byte; npos when there is none (the text is UTF-8).
size_t SmFindStrayByte(std::string_view text);

// True when the UTF-8 text holds a character that is not invisible, or a stray byte.
bool SmHasVisibleChar(std::string_view text);

// The text without the invisible characters at its two ends; empty when it holds nothing
// visible. What stands between its visible characters stays as it is, and a stray byte stays
// wherever it stands.
std::string SmTrimInvisible(std::string_view text);

// The offset of the first invisible character other than a plain space (U+0020), the one blank
// that may part groups of digits a clerk reads out; npos when there is none.
size_t SmFindHiddenChar(std::string_view text);
