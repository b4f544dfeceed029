/*
 * Checks the string helpers on texts mixing ASCII and Chinese characters: formatting, replacing,
 * trimming, even splitting, pinyin initials, character classes, quoted fields, cuts by width and
 * tab-separated grids. Widths and positions are counted with the GBK sizes, two bytes for each
 * Chinese character, while the texts here are UTF-8. The table-driven tests put each case's input
 * into its failure message.
 */
#include <gtest/gtest.h>

#include "core/SmGbk.h"
#include "core/SmString.h"

TEST(String, FormatReplaceUpper) {
  // "%05.1lf" turns 3.14159 into the five-character, zero-padded "003.1"; the Chinese argument
  // passes through byte for byte.
  EXPECT_EQ(FormatStr("%s-%05.1lf-%d", "甘蔗", 3.14159, 7), "甘蔗-003.1-7");
  EXPECT_EQ(FormatStr("%s", std::string(5000, 'x').c_str()).size(), 5000u);
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // the replacement is not searched again
  EXPECT_EQ(ReplaceAll("甘蔗,甘蔗", "甘蔗", "蔗"), "蔗,蔗");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(JoinTexts({}, ","), "");
  const std::vector<std::string> numbers = {"00001", "00002", "00003"};
  // A single text gets no separator, and the separator itself may be a multi-byte character.
  EXPECT_EQ(JoinTexts(std::span(numbers).first(1), "、"), "00001");
  EXPECT_EQ(JoinTexts(numbers, "、"), "00001、00002、00003");
  EXPECT_EQ(MakeUpperCopy("abc张z"), "ABC张Z");
}

TEST(String, TrimRightSetTakesTheSetInOrder) {
  struct Case {
    const char* text;
    const char* set;
    const char* expected;
  } cases[] = {
      {"a\\/", "/\\", "a"},   // backslash then slash: both go
      {"a/\\", "/\\", "a/"},  // slash then backslash: only the backslash
      {"", "/\\", ""},         {"///", "/", ""},
      {"x  \t", " \t", "x  "},  // a character earlier in the set is not looked at again
  };
  // The set's characters are taken one after another, and each is stripped from the right as often
  // as it repeats: "///" with "/" loses all three slashes.
  for (const Case& c : cases) EXPECT_EQ(TrimRightSet(c.text, c.set), c.expected) << c.text;
  EXPECT_EQ(TrimChars("\r\n 甘蔗 \t"), "甘蔗");
  EXPECT_EQ(TrimChars("   "), "");
}

// The expected values join the pieces with backslashes. Ten letters make two pieces of five at
// width 6 and five pieces of two at width 3. "净重(吨)" counts 8 bytes, so it stays whole at width 8
// and becomes two pieces of four at width 7.
TEST(String, SplitTextEvenlyKeepsCharactersWhole) {
  struct Case {
    int width;
    const char* text;
    const char* expected;
  } cases[] = {
      {6, "abcdefghij", "abcde\\fghij"},
      {3, "abcdefghij", "ab\\cd\\ef\\gh\\ij"},
      {0, "abcdefghij", "abcdefghij"},
      {5, "甘蔗收购统计", "甘蔗\\收购\\统计"},
      {3, "甘蔗收购统", "甘\\蔗\\收\\购\\统"},
      {2, "a甘蔗", "a\\甘\\蔗"},  // one byte over where a character would be cut
      {7, "净重(吨)", "净重\\(吨)"},
      {8, "净重(吨)", "净重(吨)"},
      {1, "", ""},
      {0, "", ""},  // an empty text with a zero width: nothing to divide
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces;
    EXPECT_EQ(SplitTextEvenly(c.width, c.text, &pieces), c.expected) << c.text << c.width;
    // Below a width of 1 there is no bound to check the pieces against.
    if (c.width < 1) continue;
    // A piece may run one byte over the width where that keeps a two-byte character whole, as "甘"
    // does alone at width 2.
    for (const std::string& piece : pieces) EXPECT_LE(GbkSize(piece), size_t(c.width) + 1);
  }
}

// Chinese characters give capital initials, while ASCII letters, digits and signs stay as they are
// (the lower-case b too). Full-width punctuation, full-width digits and characters outside GB2312
// give nothing.
TEST(String, PinyinInitialsOfBothLevels) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"张三", "ZS"},
      {"A1甘蔗b-2", "A1GZb-2"},
      {"啊座", "AZ"},                          // first and last level-1 characters
      {"亍丌兀丐廿卅丕亘丞鬲", "CJWGNSPGCG"},  // first level-2 characters
      {"齄", "Z"},                             // last level-2 character
      {"葩丨丶禺", "PGZY"},                    // customary readings pā, gǔn, zhǔ, yú
      {"农户，甘蔗", "NHGZ"},                  // the full-width comma gives nothing
      {"（１）", ""},                          // full-width punctuation and digits
      {"們😀x", "x"},                           // outside GB2312
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PinyinInitials(c.text), c.expected) << c.text;
}

TEST(String, CharacterClasses) {
  struct Case {
    const char* cls;
    const char* ch;
    bool expected;
  } cases[] = {
      {"NOTHING", "张", true},   {"UPPERCHAR", "A", true},   {"UPPERCHAR", "a", false},
      {"LOWERCHAR", "z", true},  {"SPACE", "\t", true},      {"DIGIT", "7", true},
      {"DIGIT", "x", false},     {"ASCII", "~", true},       {"ASCII", "张", false},
      {"CHAR_DIGIT", "5", true}, {"CHAR_DIGIT", "_", false}, {"CHAR", "q", true},
      {"CHAR", "5", false},      {"+-.", "-", true},         {"+-.", "x", false},
      {"甘蔗", "蔗", true},      {"DIGIT甘", "甘", true},    {"DIGIT", "甘", false},
  };
  // A class is a keyword or a literal set of characters, and the two can be mixed ("DIGIT甘"). CHAR
  // takes only letters, and CHAR_DIGIT takes letters and digits but not the underscore.
  for (const Case& c : cases) EXPECT_EQ(IsCharOfClass(c.cls, c.ch), c.expected) << c.cls << c.ch;

  // The result is 1 when every character is of the class (the empty text included), -1 when none
  // is and 0 when only some are.
  EXPECT_EQ(MatchCharClass("DIGIT", "123"), 1);
  EXPECT_EQ(MatchCharClass("DIGIT", ""), 1);
  EXPECT_EQ(MatchCharClass("DIGIT", "ab张"), -1);
  EXPECT_EQ(MatchCharClass("DIGIT", "1a"), 0);
  EXPECT_EQ(MatchCharClass("甘蔗", "甘蔗"), 1);
}

TEST(String, FieldsWithQuotes) {
  const char* text = "a,\"b,c\",d";
  // Fields are counted, not separators, and a comma inside the quote is skipped: two outer commas
  // give 3 fields, all three commas give 4.
  EXPECT_EQ(CountChar(text, ',', '"'), 3);
  EXPECT_EQ(CountChar(text, ',', 0), 4);
  // Fields are numbered from 0 and keep their quotes; one past the last field gives the empty
  // text.
  EXPECT_EQ(GetNthField(text, 1, ',', '"'), "\"b,c\"");
  EXPECT_EQ(GetNthField(text, 2, ',', '"'), "d");
  EXPECT_EQ(GetNthField(text, 3, ',', '"'), "");
  EXPECT_EQ(GetNthField("甘\x01蔗", 1, '\x01'), "蔗");
  EXPECT_EQ(LeftOfBlank("abc def"), "abc");
  EXPECT_EQ(LeftOfBlank("abc"), "abc");
  EXPECT_EQ(LeftOfLast("a.b.c", '.'), "a.b");
  EXPECT_EQ(LeftOfLast("abc", '.'), "");
  EXPECT_TRUE(IsOneOf(3, {1, 2, 3}));
  EXPECT_FALSE(IsOneOfText("c", {"a", "b"}));
  // Texts are numbered from 1: 2 picks the second, while 0 and 3 fall outside and give the empty
  // text.
  EXPECT_EQ(ChooseText(2, {"一", "二"}), "二");
  EXPECT_EQ(ChooseText(0, {"一", "二"}), "");
  EXPECT_EQ(ChooseText(3, {"一", "二"}), "");
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_FALSE(IsAllAlpha("ab1"));

  std::string text2 = "  a b  ";
  // Inner blanks go as well as outer ones ("  a b  " becomes "ab"), and the result tells whether
  // nothing is left.
  EXPECT_FALSE(TrimAndTestEmpty(text2, 3));
  EXPECT_EQ(text2, "ab");
  text2 = " \t ";
  EXPECT_TRUE(TrimAndTestEmpty(text2, 1));
  EXPECT_EQ(text2, "");
}

TEST(String, DoubleByteTextIsNeverSplit) {
  // A text of Chinese characters cut to an odd width never ends in half a character.
  const std::string text = "甘蔗收购";
  // "甘蔗收购" is 8 GBK bytes, and every odd width would end halfway into a character, so the cut
  // keeps one byte less: width 5 gives 4 bytes, width 9 all 8.
  for (size_t width = 1; width <= 9; width += 2) {
    const std::string cut = GbkCut(text, width);
    EXPECT_EQ(GbkSize(cut), width - 1);
    EXPECT_EQ(TrimBrokenDbcs(cut), cut);
  }
  EXPECT_EQ(TrimBrokenDbcs(text.substr(0, 4)), "甘");  // a broken UTF-8 tail is dropped
  EXPECT_EQ(TrimBrokenDbcs("ab"), "ab");
  // Positions count GBK bytes: "a甘b" is four of them, with 1 and 2 being the character's first and
  // second byte, so 4 and -1 lie outside.
  EXPECT_EQ(GetDbcsByteKind("a甘b", 0), 0);
  EXPECT_EQ(GetDbcsByteKind("a甘b", 1), 1);
  EXPECT_EQ(GetDbcsByteKind("a甘b", 2), 2);
  EXPECT_EQ(GetDbcsByteKind("a甘b", 3), 0);
  EXPECT_EQ(GetDbcsByteKind("a甘b", 4), -1);
  EXPECT_EQ(GetDbcsByteKind("a甘b", -1), -1);
}

TEST(String, StringArrayAndGrid) {
  CSmStringArray a{"x", "y"};
  CSmStringArray b = a;
  // Clearing empties each text but keeps the count, and the copy made before it keeps its own
  // texts.
  a.ClearTexts();
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], "");
  EXPECT_EQ(b[1], "y");

  int rows = 0, columns = 0;
  // Tabs part the columns and line ends part the rows; a line end at the very end adds no row, and
  // the empty text still counts as one cell.
  GetTextGridSize("a\tb\r\nc\td\r\n", rows, columns);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 2);
  GetTextGridSize("a\tb\nc\td", rows, columns);  // the last line without its end counts
  EXPECT_EQ(rows, 2);
  GetTextGridSize("", rows, columns);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(GetTextGridCell("a\tb\r\nc\td\r\n", 1, 1), "d");
  // A lone carriage return also ends a row.
  EXPECT_EQ(GetTextGridCell("a\tb\rc\td", 1, 0), "c");
  EXPECT_EQ(GetTextGridCell("a\tb", 3, 0), "");
  // The grid split once reads every cell as the one-cell reader does.
  for (const char* text : {"a\tb\r\nc\td\r\n", "a\tb\rc\td", "a\tb", "\n\r\t\n", ""}) {
    const auto grid = SplitTextGrid(text);
    for (int row = -1; row < 4; ++row) {
      for (int column = -1; column < 3; ++column) {
        EXPECT_EQ(SmTextGridCell(grid, row, column), GetTextGridCell(text, row, column))
            << text << " " << row << " " << column;
      }
    }
  }
}
