// A fractional number read as an integer reads alike on the data file and on the server: the
// nearest integer, a half to the even one, whether the column holds the number or a text of it.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "core/SmString.h"
#include "tests/core/test_db_fixture.h"

namespace {

class IntegerReadTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SmFreshTestDatabase(m_db, "ints"));
    ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(K Long,D Double,A Char(20))"));
  }

  CSmDatabase m_db{GetParam()};
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, IntegerReadTest, testing::Values(0, 2), SmEngineName);

TEST_P(IntegerReadTest, AFractionReadAsAnIntegerIsTheNearestOneOnEveryEngine) {
  const struct {
    const char* number;
    long expected;
  } cases[] = {
      {"20.5", 20},   {"21.5", 22}, {"-20.5", -20}, {"-21.5", -22}, {"0.5", 0},
      {"20.4", 20},   {"20.6", 21}, {"-20.4", -20}, {"-20.6", -21}, {"2e1", 20},
      {"1.5e2", 150}, {"12", 12},   {"-7", -7},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    ASSERT_TRUE(m_db.ExecuteSQL(
        FormatStr("Insert Into T(K,D,A) Values(%zu,%s,'%s')", k, c.number, c.number)));
  }
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.number);
    EXPECT_EQ(m_db.QueryInt(FormatStr("Select D From T Where K=%zu", k)), c.expected);
    EXPECT_EQ(m_db.QueryInt(FormatStr("Select A From T Where K=%zu", k)), c.expected) << "a text";
  }
}
