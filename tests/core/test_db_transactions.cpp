// Nested transactions behave alike on the data file and on the server: a nested one is a
// savepoint, a failed statement spoils the innermost open transaction until it is rolled back,
// and the one around it goes on. Boxes raised while a change is open show after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/SmQuery.h"
#include "core/SmWiring.h"
#include "tests/core/test_db_fixture.h"
#include "tests/core/test_server_fixture.h"

namespace {

class TransactionTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SmFreshTestDatabase(m_db, "tr"));
    ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(A Char(10))"));
    ASSERT_TRUE(m_db.ExecuteSQL("Create Unique Index TA On T(A)"));
    SmResetMessages();
  }

  // The values stored, in order.
  std::string Stored() {
    std::vector<std::string> values;
    m_db.QueryStrings("Select rtrim(A) From T Order By A", &values, 1);
    std::string text;
    for (const std::string& v : values) text += v;
    return text;
  }

  CSmDatabase m_db{GetParam()};
};

// The wiring faults raised while it lives, kept instead of failing the test.
class CFaultsCaught {
 public:
  CFaultsCaught() { m_before = SmSetWiringFaultHandler(&Keep); }
  ~CFaultsCaught() { SmSetWiringFaultHandler(m_before); }
  CFaultsCaught(const CFaultsCaught&) = delete;
  CFaultsCaught& operator=(const CFaultsCaught&) = delete;
  static std::vector<std::string>& Faults() {
    static std::vector<std::string> faults;
    return faults;
  }

 private:
  static void Keep(const std::string& what) { Faults().push_back(what); }
  SmWiringFaultHandler m_before = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, TransactionTest, testing::Values(0, 2), SmEngineName);

// Each step: B begin, C commit, R rollback, a letter inserts it, ! a statement that fails
// ("a", which the table holds from the start, a second time: the unique key refuses it), W work
// left for the commit (numbered 1, 2, ... in the order left). `results` is what each begin,
// commit and rollback answers, in order; `stored` what the table holds at the end; `after` the
// work that ran, each once no transaction was open.
TEST_P(TransactionTest, NestedStepsAndFailuresEndAlikeOnEveryEngine) {
  const struct {
    const char* name;
    const char* steps;
    const char* results;
    const char* stored;
    const char* after;
  } cases[] = {
      {"inner failure rolled back, outer commits", "B b W B c W ! R d C", "1 1 1 1", "abd", "1"},
      {"inner failure committed: that level rolls back, outer commits", "B b B c W ! C d W C",
       "1 1 0 1", "abd", "2"},
      {"inner success, outer rolls back", "B b W B c W C R", "1 1 1 1", "a", ""},
      {"failure at the outer level: the commit rolls back", "B b W ! C", "1 0", "a", ""},
      {"outside a transaction: at once", "W b B W c C", "1 1", "abc", "12"},
      {"three levels, innermost fails and is rolled back", "B b B c W B d W ! R e C f C",
       "1 1 1 1 1 1", "abcef", "1"},
      {"three levels, middle rolled back after the innermost committed", "B W b B c B d W C R e C",
       "1 1 1 1 1 1", "abe", "1"},
      {"three levels, innermost committed spoiled, middle and outer commit",
       "B b B c B W ! C d C C", "1 1 1 0 1 1", "abcd", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_db.ExecuteSQL("Delete From T"));
    ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(A) Values('a')"));
    std::string results;
    std::string after;
    int left = 0;
    for (const char* step = c.steps; *step; ++step) {
      bool ok = true;
      switch (*step) {
        case ' ':
          continue;
        case 'B':
          ok = m_db.BeginTrans();
          break;
        case 'C':
          ok = m_db.CommitTrans();
          break;
        case 'R':
          ok = m_db.Rollback();
          break;
        case 'W':
          m_db.AfterCommit([&, number = ++left] {
            EXPECT_FALSE(m_db.InTransaction());
            after += std::to_string(number);
          });
          continue;
        case '!':
          EXPECT_FALSE(m_db.ExecuteSQL("Insert Into T(A) Values('a')", {}, 128, false));
          EXPECT_EQ(m_db.LastFailure(), SmDbFailure::Duplicate);
          EXPECT_TRUE(m_db.Spoiled());
          continue;
        default:
          EXPECT_TRUE(m_db.ExecuteSQL(std::string("Insert Into T(A) Values('") + *step + "')"))
              << *step << ": " << m_db.LastError();
          continue;
      }
      results += std::string(results.empty() ? "" : " ") + (ok ? "1" : "0");
    }
    EXPECT_EQ(results, c.results);
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(after, c.after);
  }
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

// Code that goes on in a spoiled transaction is refused at once, and told of as a fault of the
// caller: nothing of it runs, on the data file as on the server.
TEST_P(TransactionTest, AStatementInASpoiledTransactionIsRefusedAsAFault) {
  const CFaultsCaught caught;
  CFaultsCaught::Faults().clear();
  ASSERT_TRUE(m_db.BeginTrans());
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(A) Values('x')"));
  EXPECT_FALSE(m_db.ExecuteSQL("Insert Into T(A) Values('x')", {}, 128, false));
  EXPECT_FALSE(m_db.ExecuteSQL("Insert Into T(A) Values('y')", {}, 128, false));
  EXPECT_EQ(m_db.LastError(), kSpoiledTransactionText);
  CSmQuery query(0, 0, 1, &m_db);
  EXPECT_FALSE(query.Open("Select A From T"));
  EXPECT_FALSE(m_db.BeginTrans());
  ASSERT_EQ(CFaultsCaught::Faults().size(), 3u);
  EXPECT_NE(CFaultsCaught::Faults()[0].find("Values('y')"), std::string::npos);
  EXPECT_NE(CFaultsCaught::Faults()[0].find("test_db_transactions.cpp"), std::string::npos)
      << "names where the transaction began: " << CFaultsCaught::Faults()[0];
  EXPECT_TRUE(m_db.Rollback());
  EXPECT_EQ(Stored(), "");
  ASSERT_TRUE(m_db.ExecuteSQL("Insert Into T(A) Values('z')"));
  EXPECT_EQ(Stored(), "z");
  EXPECT_EQ(CFaultsCaught::Faults().size(), 3u);
}

// A failure box raised inside a change waits for the change to end: meanwhile the data is free
// of it only once the transaction is over, so the box comes after the rollback.
TEST_P(TransactionTest, BoxesRaisedInAChangeShowOnceTheOutermostTransactionHasEnded) {
  const auto& shown = CSmMessageService::Instance().Shown();
  EXPECT_FALSE(SmRunInTransaction(&m_db, [&] {
    EXPECT_TRUE(m_db.ExecuteSQL("Insert Into T(A) Values('x')"));
    EXPECT_TRUE(SmRunInTransaction(&m_db, [&] {
      EXPECT_EQ(SmMessageBox("代码不合适！"), SM_IDOK);
      return true;
    }));
    EXPECT_FALSE(m_db.ExecuteSQL("Insert Into NoSuchTable(A) Values('y')"));
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(SmOpenChanges().find("test_db_transactions.cpp"), std::string::npos)
        << SmOpenChanges();
    return false;
  }));
  EXPECT_TRUE(SmOpenChanges().empty());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "代码不合适！");
  EXPECT_NE(shown[1].text.find("执行下列SQL语句时出错！\nInsert Into NoSuchTable"),
            std::string::npos)
      << shown[1].text;
  EXPECT_EQ(Stored(), "");
}
