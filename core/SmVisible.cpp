/*
 * Decides which characters of a UTF-8 text a clerk cannot see, using one sorted table of code
 * point ranges. Texts are walked one character at a time with SmReadUtf8Char, which turns any byte
 * that starts no well-formed sequence into a one-byte stray. The finding, testing and trimming
 * functions each loop that way. As a result, a stray byte counts as visible and is never trimmed
 * or reported as hidden.
 */
#include "core/SmVisible.h"

#include <algorithm>
#include <iterator>

#include "core/SmGbk.h"

namespace {

// White_Space, controls and Default_Ignorable_Code_Point of Unicode 15, merged where they
// touch.
constexpr SmCodeRange kInvisible[] = {
    {0x0000, 0x0020},   {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F},   {0x061C, 0x061C},
    {0x115F, 0x1160},   {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

}  // namespace

std::span<const SmCodeRange> SmInvisibleRanges() {
  return kInvisible;
}

// lower_bound needs the table sorted and its ranges disjoint. For c = 0x41 the first range not
// ending before it is {0x007F, 0x00A0}, and since 0x7F > 0x41 the character is visible. For c =
// 0xA0 the same range holds it, so it is invisible.
bool SmIsInvisibleChar(char32_t c) {
  // The first range that does not end before c.
  const auto range = std::lower_bound(std::begin(kInvisible), std::end(kInvisible), c,
                                      [](const SmCodeRange& r, char32_t v) { return r.last < v; });
  return range != std::end(kInvisible) && range->first <= c;
}

SmUtf8Char SmReadUtf8Char(std::string_view text, size_t at) {
  SmUtf8Char c;
  // kLeast is indexed by the length read. A two-byte form that yields a code below 0x80 is
  // rejected, and so is any surrogate or any code above U+10FFFF.
  c.size = Utf8Next(text, at, &c.code);
  // The smallest character each length may write: anything below is an overlong form.
  constexpr char32_t kLeast[] = {0, 0x80, 0x80, 0x800, 0x10000};
  const bool wellFormed = c.size > 1 ? c.code >= kLeast[c.size] && c.code <= 0x10FFFF &&
                                           (c.code < 0xD800 || c.code > 0xDFFF)
                                     : c.code < 0x80;
  if (wellFormed) return c;
  // A rejected sequence gives only its first byte, as its raw value, so the caller moves on one
  // byte and rereads the rest.
  c.code = static_cast<unsigned char>(text[at]);
  c.size = 1;
  c.stray = true;
  return c;
}

size_t SmFindStrayByte(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const SmUtf8Char c = SmReadUtf8Char(text, i);
    if (c.stray) return i;
    i += c.size;
  }
  return std::string_view::npos;
}

bool SmHasVisibleChar(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const SmUtf8Char c = SmReadUtf8Char(text, i);
    if (c.stray || !SmIsInvisibleChar(c.code)) return true;
    i += c.size;
  }
  return false;
}

// begin ends at the offset of the first visible character and end just past the last one. For "
// ab " that is begin 2, end 4, giving "ab". With nothing visible, begin stays at the size and end
// at 0, so the result is empty.
std::string SmTrimInvisible(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    const SmUtf8Char c = SmReadUtf8Char(text, i);
    if (c.stray || !SmIsInvisibleChar(c.code)) {
      begin = std::min(begin, i);
      end = i + c.size;
    }
    i += c.size;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

size_t SmFindHiddenChar(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const SmUtf8Char c = SmReadUtf8Char(text, i);
    // Stray bytes are skipped, and so is U+0020, so only a space of another kind, a control or a
    // zero-width character is reported.
    if (!c.stray && c.code != U' ' && SmIsInvisibleChar(c.code)) return i;
    i += c.size;
  }
  return std::string_view::npos;
}
