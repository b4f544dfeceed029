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

// True when the UTF-8 text holds a character that is not invisible; a byte that begins no
// UTF-8 character counts as visible.
bool SmHasVisibleChar(std::string_view text);

// The text without the invisible characters at its two ends; empty when it holds nothing
// visible. What stands between its visible characters stays as it is.
std::string SmTrimInvisible(std::string_view text);
