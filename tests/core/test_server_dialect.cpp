// The adaptation of server statements for PostgreSQL, on statements alone (no server).
#include <gtest/gtest.h>

#include "core/SmOdbcBackend.h"
#include "core/SmRegKey.h"
#include "core/SmSqlDialectPg.h"

namespace {

// A schema of one table: NHDir(KNO text, CS0 number).
class CSchema : public CSmSqlSchema {
 public:
  bool IsTable(std::string_view name) override { return SmSqlSameName(name, "NHDir"); }
  SmSqlType ColumnType(std::string_view table, std::string_view column) override {
    if (!IsTable(table)) return SmSqlType::Unknown;
    if (SmSqlSameName(column, "KNO")) return SmSqlType::Text;
    if (SmSqlSameName(column, "CS0")) return SmSqlType::Number;
    return SmSqlType::Unknown;
  }
};

}  // namespace

TEST(SqlPg, StatementsAreAdaptedOnTheirTokens) {
  const std::pair<const char*, const char*> cases[] = {
      // concatenation of texts, number + stays
      {"Select '00'+KNO,CS0+1 From NHDir", "Select '00'||KNO,CS0+1 From NHDir"},
      // functions PostgreSQL names differently or types differently
      {"Select Len(KNO) From NHDir", "Select length(CAST(KNO AS text)) From NHDir"},
      {"Select Substring(KNO,5,30) From NHDir", "Select substr(CAST(KNO AS text),5,30) From NHDir"},
      {"Select Right(100+CS0,2) From NHDir", "Select right(CAST(100+CS0 AS text),2) From NHDir"},
      {"Select Sum(iif(KNO='1',CS0,0)) From NHDir",
       "Select Sum((CASE WHEN KNO='1' THEN CS0 ELSE 0 END)) From NHDir"},
      {"Select getdate(),IsNull(KNO,'') From NHDir",
       "Select LOCALTIMESTAMP,COALESCE(KNO,'') From NHDir"},
      // nothing inside literals, and a name like a function without a call stays
      {"Select 'Len(x)+y', Left From NHDir", "Select 'Len(x)+y', Left From NHDir"},
      // LIKE: a backslash is an ordinary character
      {"Select 1 From NHDir Where KNO Like '3\\%'",
       "Select 1 From NHDir Where KNO Like '3\\%' ESCAPE ''"},
      // index names and column types
      {"Create Index NHDir On NHDir(KNO)", "Create Index NHDir_ix On NHDir(KNO)"},
      {"Create Index gb0 On NHDir(KNO)", "Create Index gb0 On NHDir(KNO)"},
      {"Drop Index NHDir On NHDir", "Drop Index NHDir_ix"},
      {"Drop Index NHDir.NHDir", "Drop Index NHDir_ix"},
      {"Drop Index NHDir.gb0", "Drop Index gb0"},
      {"Create Table T(A Long,B Double,C Char(4),D Image)",
       "Create Table T(A integer,B double precision,C Char(4) COLLATE \"C\",D bytea)"},
      {"Alter Table OPR Alter Column PSD Char(120)",
       "Alter Table OPR Alter Column PSD TYPE Char(120) COLLATE \"C\""},
      // every text column compares in byte order, whatever the database's order: a column
      // named like a type, a type of two words, a text with a constraint after it; a column's
      // own order, a type that goes on, a cast and a name after To stay as written
      {"Create Table T(text Text,V VarChar(10) Not Null,W Character Varying(20),X Char(3) "
       "Collate \"POSIX\",Y text[])",
       "Create Table T(text Text COLLATE \"C\",V VarChar(10) COLLATE \"C\" Not Null,W "
       "Character Varying(20) COLLATE \"C\",X Char(3) Collate \"POSIX\",Y text[])"},
      {"Alter Table NHDir Add Column BkNO Char(30), Add NT nchar(60)",
       "Alter Table NHDir Add Column BkNO Char(30) COLLATE \"C\", Add NT nchar(60) COLLATE "
       "\"C\""},
      {"Alter Table T Alter Column V Type Character Varying(30) Using Cast(V As Char(30))",
       "Alter Table T Alter Column V Type Character Varying(30) COLLATE \"C\" Using Cast(V As "
       "Char(30))"},
      {"Alter Table T Rename Column A To text", "Alter Table T Rename Column A To text"},
      // a table of the session, or one the server keeps no log of, alike
      {"Create Temp Table T(A Char(4),N Long)",
       "Create Temp Table T(A Char(4) COLLATE \"C\",N integer)"},
      {"create global temporary table T(A varchar(4))",
       "create global temporary table T(A varchar(4) COLLATE \"C\")"},
      {"CREATE LOCAL TEMP TABLE T (A TEXT)", "CREATE LOCAL TEMP TABLE T (A TEXT COLLATE \"C\")"},
      {"Create Unlogged Table T(A Char(4))", "Create Unlogged Table T(A Char(4) COLLATE \"C\")"},
      {"Create Temp View V As Select Cast(KNO As Char(4)) From NHDir",
       "Create Temp View V As Select Cast(KNO As Char(4)) From NHDir"},
      {"Select Cast(KNO As Char(10)) From NHDir", "Select Cast(KNO As Char(10)) From NHDir"},
      // calls inside calls, each written once
      {"Select iif(Len(Mid(KNO,1,2))>1,InStr(KNO,'a'),CStr(CS0)) From NHDir",
       "Select (CASE WHEN length(CAST(substr(CAST(KNO AS text),1,2) AS text))>1 THEN "
       "strpos(CAST(KNO AS text),CAST('a' AS text)) ELSE CAST(CS0 AS text) END) From NHDir"},
      {"Select Val(UCase(KNO)),Count(IsNull(KNO,Lower(KNO))) From NHDir",
       "Select COALESCE(CAST(substring(CAST(upper(CAST(KNO AS text)) AS text) from "
       "'^ *([-+]?[0-9]*\\.?[0-9]+)') AS double precision),0),Count(COALESCE(KNO,lower(CAST(KNO "
       "AS text)))) From NHDir"},
      // a call with a count that has no other form, and an unclosed call, stay as written
      {"Select iif(KNO='1',1), Len(KNO From NHDir", "Select iif(KNO='1',1), Len(KNO From NHDir"},
      {"Select 1 From NHDir Where KNO Like 'a' And (KNO Like 'b')",
       "Select 1 From NHDir Where KNO Like 'a' ESCAPE '' And (KNO Like 'b' ESCAPE '')"},
  };
  CSchema schema;
  for (auto [in, out] : cases) EXPECT_EQ(SmAdaptSqlForPg(in, &schema), out) << in;
}

// Deeply nested statements come out whole (their cost is measured in bench/), up to the bound
// of the nesting the adaptation follows.
TEST(SqlPg, DeepNestingIsAdaptedWhole) {
  std::string in = "Select 1 From NHDir Where KNO='0'";
  std::string out = in;
  const int levels = kSmSqlMaxNesting - 2;  // iif's and Len's brackets within the last
  for (int i = 0; i < levels; ++i) {
    in += " And (iif(KNO='1',KNO+'a',Len(KNO))>''";
    out += " And ((CASE WHEN KNO='1' THEN KNO||'a' ELSE length(CAST(KNO AS text)) END)>''";
  }
  in.append(levels, ')');
  out.append(levels, ')');
  CSchema schema;
  EXPECT_EQ(SmAdaptSqlForPg(in, &schema), out);
}

// A SELECT is read through a server cursor; what a cursor cannot hold runs as it stands.
TEST(SqlPg, OnlyAPlainSelectIsReadThroughACursor) {
  const std::pair<const char*, bool> cases[] = {
      {"Select KNO,NA From NHDir Order By KNO", true},
      {"  select distinct KNO From NHDir", true},
      {"(Select KNO From NHDir) Union (Select KNO From GP)", true},
      {"Select substring(KNO from 1 for 2) From NHDir", true},            // FOR without a lock
      {"Select 'into',\"into\" From NHDir Where NA='for update'", true},  // texts and names
      {"Select KNO Into Copy From NHDir", false},                         // stores its rows
      {"Select KNO From NHDir For Update", false},                        // locks them
      {"Select KNO From NHDir For No Key Update", false},
      {"Select KNO From NHDir For Share", false},
      {"Select 1; Select 2", false},
      {"Explain Select KNO From NHDir", false},
      {"With T As (Select KNO From NHDir) Select KNO From T", false},
      {"Insert Into GP Select KNO From NHDir", false},
      {"Show lock_timeout", false},
      {"", false},
  };
  for (const auto& [sql, cursor] : cases) EXPECT_EQ(SmPgReadsThroughCursor(sql), cursor) << sql;
}

// A new database: on PostgreSQL in UTF8 and in the C locale whatever the cluster makes by
// default, from template0, and from version 15 on with the C library's C where the cluster takes
// its order from ICU; on SQL Server with its files in the folder given, or where the server keeps
// them.
TEST(SqlPg, ANewDatabaseIsMadeInUtf8InByteOrderOrWithItsFiles) {
  const std::string made =
      "Create Database tsd00012017 Encoding 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'";
  const std::pair<int, std::string> pg[] = {
      {140011, made + " Template template0"},
      {150004, made + " Locale_Provider libc Template template0"},
      {0, made + " Template template0"},  // the version could not be read
  };
  for (const auto& [version, sql] : pg)
    EXPECT_EQ(SmPgCreateDatabaseSql("tsd00012017", version), sql) << version;
  EXPECT_EQ(SmSqlServerCreateDatabaseSql("tsd00012017", ""), "Create Database tsd00012017");
  EXPECT_EQ(SmSqlServerCreateDatabaseSql("tsd00012017", "D:\\Data"),
            "Create Database tsd00012017 ON PRIMARY (NAME=tsd00012017,"
            "FILENAME='D:\\Data\\tsd00012017.MDF') LOG ON (NAME=tsd00012017_Log,"
            "FILENAME='D:\\Data\\tsd00012017_Log.LDF')");
}

TEST(SqlPg, ServerIsRecognisedByTheDriversName) {
  EXPECT_TRUE(SmIsPostgres("PostgreSQL"));
  EXPECT_FALSE(SmIsPostgres("Microsoft SQL Server"));
  EXPECT_FALSE(SmIsPostgres(""));
}

TEST(SqlPg, ServerByNameTakesTheDriverOfTheWorkstationSetting) {
  SmSetOdbcSettingsKey("Software\\reduvor\\Test");
  CSmRegKey key;
  key.DeleteValue(SM_HKEY_CURRENT_USER, "Software\\reduvor\\Test", "OdbcDriver");
  EXPECT_EQ(SmOdbcDriverName(), "PostgreSQL Unicode");
  CSmConnInfo info(2);
  info.server = "db1,5433";
  info.user = "sa";
  info.password = "a;b";
  CSmOdbcBackend backend(2);
  backend.SetConnInfo(info);
  EXPECT_EQ(backend.ConnectionString("tsd00012016"),
            "DRIVER={PostgreSQL Unicode};SERVER=db1;PORT=5433;DATABASE=tsd00012016;UID=sa;"
            "PWD={a;b}");
  ASSERT_TRUE(key.SetValue(SM_HKEY_CURRENT_USER, "Software\\reduvor\\Test", "OdbcDriver",
                           "ODBC Driver 18 for SQL Server"));
  info.server = "(local)";
  info.password = "pw";
  backend.SetConnInfo(info);
  EXPECT_EQ(backend.ConnectionString("master"),
            "DRIVER={ODBC Driver 18 for SQL Server};SERVER=localhost;DATABASE=master;UID=sa;"
            "PWD={pw}");
  // Kind 1 keeps the data source's connection string.
  CSmOdbcBackend dsn(1);
  info.server = "MQIS";
  dsn.SetConnInfo(info);
  // A password is braced, whatever it holds.
  EXPECT_EQ(dsn.ConnectionString("cane"), "DSN=MQIS;UID=sa;PWD={pw};DATABASE=cane");
  SmSetOdbcSettingsKey("Software\\reduvor");
}
