// The program's server databases are in UTF8 whatever the cluster's default encoding, and a
// database in another encoding is not opened: the server's text functions and patterns work on
// characters only in UTF8, and only UTF8 stores every character a clerk types.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/SmSqlDialectPg.h"
#include "core/SmString.h"
#include "tests/common/SmOwnCluster.h"
#include "tests/common/SmTestRows.h"
#include "tests/core/test_server_fixture.h"

namespace {

// What the refusal of a database in another encoding says after its first sentence.
const std::string kHowToMove =
    "请数据库管理员把数据转到一个UTF8数据库中：用pg_dump导出这个数据库，"
    "用createdb -E UTF8 -T template0建一个新数据库，再用pg_restore把数据导入新数据库"
    "（命令见说明文件）。";

// A database of the suite's own cluster made in SQL_ASCII under the C locale, as initdb makes it
// where the system's locale is C: there a plain Create Database gives SQL_ASCII. The cluster has
// a port and folder of its own, so that the tests beside it never meet it.
class AsciiCluster : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    s_cluster = std::make_unique<CSmOwnCluster>("SQL_ASCII");
    s_started = s_cluster->Start();
  }
  static void TearDownTestSuite() { s_cluster.reset(); }
  void SetUp() override {
    ASSERT_TRUE(s_started) << "the SQL_ASCII cluster did not start in " << s_cluster->Dir();
    ASSERT_TRUE(SmPgWriteTestDsn());
    m_name = SmServerTestName("a" + std::to_string(GetParam()));
    ASSERT_TRUE(m_master.Open("master", Login())) << m_master.LastError();
    m_master.ExecuteSQL("Drop Database If Exists " + m_name + " With (FORCE)", {}, 128, false);
    SmResetMessages();
  }
  void TearDown() override {
    m_db.Close();
    m_master.ExecuteSQL("Drop Database If Exists " + m_name + " With (FORCE)", {}, 128, false);
  }
  // The test server's login of the kind, led to this cluster (kind 1: past its data source).
  static CSmConnInfo Login() {
    CSmConnInfo login = SmPgLogin(GetParam());
    const std::string server = FormatStr("127.0.0.1,%d", s_cluster->Port());
    (GetParam() == 1 ? login.host : login.server) = server;
    return login;
  }

  static inline std::unique_ptr<CSmOwnCluster> s_cluster;
  static inline bool s_started = false;
  CSmDatabase m_master{GetParam()};
  CSmDatabase m_db{GetParam()};
  std::string m_name;
};

// A database in EUC_CN on the ordinary cluster, as a cluster made under a GB2312 locale gives.
class ForeignEncoding : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SmPgEnv("SM_PG_PORT").empty())
        << "SM_PG_* not set: run the tests through scripts/test.sh (make test)";
    ASSERT_TRUE(SmPgWriteTestDsn());
    m_name = SmServerTestName("e" + std::to_string(GetParam()));
    ASSERT_TRUE(m_master.Open("master", SmPgLogin(GetParam()))) << m_master.LastError();
    m_master.ExecuteSQL("Drop Database If Exists " + m_name + " With (FORCE)", {}, 128, false);
    SmResetMessages();
  }
  void TearDown() override {
    m_db.Close();
    m_master.ExecuteSQL("Drop Database If Exists " + m_name + " With (FORCE)", {}, 128, false);
  }

  CSmDatabase m_master{GetParam()};
  CSmDatabase m_db{GetParam()};
  std::string m_name;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, AsciiCluster, testing::Values(1, 2));
INSTANTIATE_TEST_SUITE_P(Kinds, ForeignEncoding, testing::Values(1, 2));

TEST_P(AsciiCluster, MadeDatabaseIsUtf8AndCountsCharacters) {
  ASSERT_EQ(SmJoinedRows(&m_master, SmPgDefaultEncodingSql()),
            "SQL_ASCII");  // the cluster is what it says
  ASSERT_TRUE(m_db.CreateDatabase(Login(), m_name)) << m_db.LastError();
  EXPECT_EQ(SmJoinedRows(&m_db, "Select getdatabaseencoding()"), "UTF8");
  // The driver talks UTF8 with the server, whatever the database's own encoding.
  EXPECT_EQ(SmJoinedRows(&m_master, "Select current_setting('client_encoding')"), "UTF8");
  EXPECT_EQ(SmJoinedRows(&m_db, "Select current_setting('client_encoding')"), "UTF8");

  ASSERT_TRUE(m_db.ExecuteSQL("Create Table T(N Long,A Char(20))"));
  const std::pair<int, const char*> rows[] = {
      {1, "\u3000\u3000\u3000"},  // a bank account of full-width spaces is no account
      {2, "6222 0001"},
      {3, "喆"},  // outside GB2312
      {4, "喆甘蔗 "},
  };
  for (const auto& [n, text] : rows)
    ASSERT_TRUE(m_db.ExecuteSQL(FormatStr("Insert Into T(N,A) Values(%d,'%s')", n, text)));
  EXPECT_EQ(
      SmJoinedRows(&m_db, "Select Cast(N As varchar(4)) From T Where SmHasVisible(A)=1 Order By N"),
      "2|3|4");
  EXPECT_EQ(SmJoinedRows(&m_db, "Select A From T Where N=3"), "喆");
  EXPECT_EQ(SmJoinedRows(&m_db, "Select Cast(Len(A) As varchar(4)) From T Where N=4"), "3");
  EXPECT_EQ(SmJoinedRows(&m_db, "Select Mid(A,2,2) From T Where N=4"), "甘蔗");
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

TEST_P(AsciiCluster, DatabaseInSqlAsciiIsNotOpened) {
  // Made as the program made its databases before: in the cluster's default encoding.
  ASSERT_TRUE(m_master.ExecuteSQL("Create Database " + m_name));
  EXPECT_FALSE(m_db.Open(m_name, Login()));
  EXPECT_FALSE(m_db.IsOpen());
  EXPECT_EQ(m_db.LastError(), "服务器上的数据库“" + m_name +
                                  "”使用SQL_ASCII字符集，本系统只能使用UTF8字符集的数据库，"
                                  "不能打开它。\n" +
                                  kHowToMove);
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());  // the caller says it
}

TEST_P(ForeignEncoding, DatabaseInEucCnIsNotOpened) {
  ASSERT_TRUE(m_master.ExecuteSQL("Create Database " + m_name +
                                  " Encoding 'EUC_CN' LC_COLLATE 'C' LC_CTYPE 'C' "
                                  "Template template0"));
  EXPECT_FALSE(m_db.Open(m_name, SmPgLogin(GetParam())));
  EXPECT_FALSE(m_db.IsOpen());
  const std::string refusal =
      "服务器上的数据库“" + m_name +
      "”使用EUC_CN字符集，本系统只能使用UTF8字符集的数据库，不能打开它。\n" + kHowToMove;
  EXPECT_EQ(m_db.LastError(), refusal);
  // The log-in and the tools show it as the reason the database does not open.
  EXPECT_EQ(SmConnectFailureReport("无法连接此数据源！", m_db.LastError()),
            "无法连接此数据源！\n" + refusal);
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}
