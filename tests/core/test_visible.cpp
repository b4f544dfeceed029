// What a clerk cannot see in a text: the program's own check and SmHasVisible of the statements
// answer alike on the data file and on the server, for every character at the edges of the
// invisible ranges.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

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
