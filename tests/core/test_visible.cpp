// What a clerk cannot see in a text: the program's own check and SmHasVisible of the statements
// answer alike on the data file and on the server, for every character at the edges of the
// invisible ranges.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "core/SmGbk.h"
#include "core/SmString.h"
#include "core/SmVisible.h"
#include "tests/core/test_db_fixture.h"

namespace {

std::string Utf8(char32_t c) {
  return QString::fromUcs4(&c, 1).toStdString();
}

class VisibleTextTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SmFreshTestDatabase(m_db, "vis"));
    ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Long,A Char(10))"));
  }

  CSmDatabase m_db{GetParam()};
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, VisibleTextTest, testing::Values(0, 2), SmEngineName);

TEST_P(VisibleTextTest, EveryEngineSeesWhatTheProgramSees) {
  // The blanks a clerk meets, and what stands right beside them.
  const std::pair<char32_t, bool> named[] = {
      {U'\t', false},     {U'\n', false},     {U' ', false},      {U'\u0085', false},
      {U'\u00A0', false}, {U'\u3000', false}, {U'\u200B', false}, {U'\u200D', false},
      {U'\u2060', false}, {U'\uFEFF', false}, {U'\u00AD', false}, {U'!', true},
      {U'\u00A1', true},  {U'\u2010', true},  {U'\u4E00', true},  {U'\uFF10', true},
  };
  std::vector<char32_t> chars;
  for (const auto& [c, visible] : named) {
    EXPECT_EQ(SmHasVisibleChar(Utf8(c)), visible) << static_cast<unsigned>(c);
    chars.push_back(c);
  }
  for (const SmCodeRange& r : SmInvisibleRanges())
    for (char32_t c : {char32_t(r.first - 1), r.first, r.last, char32_t(r.last + 1)})
      if (c > 0 && c <= 0x10FFFF) chars.push_back(c);

  std::string expected;
  for (size_t n = 0; n < chars.size(); ++n) {
    const std::string text = Utf8(chars[n]);
    ASSERT_TRUE(m_db.ExecuteSQL(FormatStr("Insert Into T(N,A) Values(%zu,'%s')", n, text.c_str())));
    if (SmHasVisibleChar(text)) expected += std::to_string(n) + " ";
  }
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(N,A) Values(9998,'')"));
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(N,A) Values(9999,Null)"));
  std::vector<std::string> found;
  m_db.QueryStrings("Select Cast(N As varchar(8)) From T Where SmHasVisible(A)=1 Order By N",
                    &found, 1);
  std::string seen;
  for (const std::string& n : found) seen += TrimChars(n) + " ";
  EXPECT_EQ(seen, expected);
}

TEST(VisibleText, TrimmingTakesTheInvisibleEndsAndKeepsTheMiddle) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"", ""},
      {"\t6222000080008\t", "6222000080008"},  // a spreadsheet cell pasted
      {"\u00A06222\u200B\r\n", "6222"},
      {"\u3000\uFEFF 6222 0000 8000 8 \u2060", "6222 0000 8000 8"},
      {"6222\u00A0000", "6222\u00A0000"},  // between visible characters it stays
      {" \t\u3000\u200B ", ""},
      {"\t\xFF\t", "\xFF"},  // a stray byte counts as visible
      {"农行", "农行"},
  };
  for (const auto& c : cases) EXPECT_EQ(SmTrimInvisible(c.text), c.trimmed) << c.text;
}

// One rule tells a character from a stray byte, a byte that begins no well-formed UTF-8
// character: every check here reads a text through it, and a text is UTF-8 exactly when it
// holds none.
TEST(VisibleText, AStrayByteIsNoCharacter) {
  const struct {
    const char* text;
    char32_t code;  // of the character, or the stray byte's value
    size_t size;
    bool stray;
  } cases[] = {
      {"6", U'6', 1, false},
      {"\x7F", U'\x7F', 1, false},
      {"\xC2\xA0", U'\u00A0', 2, false},
      {"\xE3\x80\x80", U'\u3000', 3, false},
      {"\xF0\xA0\x80\x80", U'\U00020000', 4, false},
      {"\xA0", 0xA0, 1, true},              // a lone byte of another code page
      {"\x85", 0x85, 1, true},              // likewise, not U+0085
      {"\xC2", 0xC2, 1, true},              // cut short
      {"\xE3\x80", 0xE3, 1, true},          // cut short
      {"\xC0\xA0", 0xC0, 1, true},          // an overlong U+0020
      {"\xE0\x80\xA0", 0xE0, 1, true},      // likewise, in three bytes
      {"\xF0\x80\x80\xA0", 0xF0, 1, true},  // and in four
      {"\xED\xA0\x80", 0xED, 1, true},      // a surrogate
      {"\xF4\x90\x80\x80", 0xF4, 1, true},  // past U+10FFFF
      {"\xFF", 0xFF, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const SmUtf8Char read = SmReadUtf8Char(c.text, 0);
    EXPECT_EQ(static_cast<unsigned>(read.code), static_cast<unsigned>(c.code));
    EXPECT_EQ(read.size, c.size);
    EXPECT_EQ(read.stray, c.stray);
    EXPECT_EQ(IsValidUtf8(c.text), !c.stray);
    EXPECT_EQ(SmFindStrayByte(std::string("ab") + c.text), c.stray ? 2 : std::string::npos);
    if (c.stray) {
      EXPECT_EQ(GbkFindUnheld(std::string("ab") + c.text), 2u);
    }
  }
}

// A stray byte is no blank, whatever its value: a lone 0xA0 or 0x85 (the values of U+00A0 and
// U+0085) and the bytes of a blank cut short or written overlong stay where they stand and make
// a text visible; the characters themselves are blanks.
TEST(VisibleText, AStrayByteIsNeverTrimmedAsABlank) {
  const std::string a0 = "\xA0", n85 = "\x85", overlongSpace = "\xE0\x80\xA0";
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {a0, a0},
      {n85, n85},
      {a0 + "6222" + n85, a0 + "6222" + n85},
      {" " + a0 + "\t", a0},
      {"6222" + n85 + " ", "6222" + n85},
      {"\u3000" + n85 + a0 + "\u3000", n85 + a0},
      {"\xE3\x80", "\xE3\x80"},  // U+3000 cut short
      {overlongSpace + "6222", overlongSpace + "6222"},
      {"\u00A06222\u0085", "6222"},  // U+00A0 and U+0085 themselves
      {"\u3000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SmTrimInvisible(c.text), c.trimmed);
    EXPECT_EQ(SmHasVisibleChar(c.text), !c.trimmed.empty());
  }
}

// The invisible characters a farmer's card refuses between an account's digits: any but the
// plain space that parts groups of digits. A stray byte is no character and not found here.
TEST(VisibleText, FindsTheFirstHiddenCharacterOtherThanAPlainSpace) {
  const std::string nul(1, '\0'), del = "\x7F", a0 = "\xA0", overlongSpace = "\xE0\x80\xA0";
  const struct {
    std::string text;
    size_t at;
  } cases[] = {
      {"", std::string::npos},
      {"6222 0000 8000 8", std::string::npos},
      {"  6222  ", std::string::npos},
      {"6222\u3000001", 4},
      {"6222 \u00A0001", 5},
      {"62\t22", 2},
      {"62" + nul + "22", 2},
      {"6222\x01", 4},
      {"6222" + del + "003", 4},
      {"张三\u200B", 6},
      {"6222" + a0 + "003", std::string::npos},
      {"6222" + overlongSpace + "003", std::string::npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SmFindHiddenChar(c.text), c.at);
  }
}
