// A script read as each engine reads it: where its statements end and which words they begin
// with, through white space, notes of both forms, quotes, quoted names and dollar quotes.
#include <gtest/gtest.h>

#include <set>

#include "core/SmSqlScript.h"

namespace {

using Statements = std::vector<std::string>;
// Every case below is read by both of these readers; they part on brackets and back quotes, dollar
// quotes, backslashes in E'...', notes inside notes and carriage returns, as the cases show.
constexpr SmSqlReader kFile = SmSqlReader::DataFile;
constexpr SmSqlReader kServer = SmSqlReader::Server;

// The heads of every reading, each "FIRST SECOND" (or "FIRST"), once.
std::set<std::string> Heads(std::string_view text, SmSqlReader reader) {
  // A set, so a head that recurs is kept once: "update t set a=1; ... update t set a=2" gives
  // "UPDATE T" a single time.
  std::set<std::string> heads;
  // The words arrive upper-cased, as the expected sets show ("Rollback To s" gives "ROLLBACK TO");
  // a one-word head is kept alone, and a longer one is cut to its first two words joined by a
  // space.
  for (const SmSqlHead& head : SmSqlStatementHeads(text, reader))
    heads.insert(head.words.size() < 2 ? head.words[0] : head.words[0] + " " + head.words[1]);
  return heads;
}

}  // namespace

// Each reader's statements come back trimmed, without their closing semicolon and with empty ones
// dropped: in the first case the note after "--", the empty statement between ";;" and the
// trailing blanks all vanish, leaving two statements.
TEST(SqlScript, StatementsEndWhereTheEngineEndsThem) {
  // An empty list means the reader finds no statement, as for a text that is only a note.
  struct Case {
    const char* name;
    std::string script;
    Statements file;    // as the data file's engine reads it
    Statements server;  // as the server reads it
  };
  const Case cases[] = {
      {"quotes and notes of both forms",
       "update a set b='x;y''z' -- c;d\n; /* e;f */ delete from g;;  ",
       {"update a set b='x;y''z'", "delete from g"},
       {"update a set b='x;y''z'", "delete from g"}},
      {"a quoted name",
       "select \"a;b\"\"\" from t",
       {"select \"a;b\"\"\" from t"},
       {"select \"a;b\"\"\" from t"}},
      {"only a note", " -- ;only a note", {}, {}},
      {"a note's quote opens nothing",
       "select 1 /* ' */; select 2 -- '\n",
       {"select 1", "select 2"},
       {"select 1", "select 2"}},
      {"brackets and back quotes name columns on the data file only",
       "select [a;b], `c;d` from t",
       {"select [a;b], `c;d` from t"},
       {"select [a", "b], `c", "d` from t"}},
      {"a function body in dollar quotes",
       "create function f() returns int as $f$ begin return 1; end $f$ language plpgsql; select 1",
       {"create function f() returns int as $f$ begin return 1", "end $f$ language plpgsql",
        "select 1"},
       {"create function f() returns int as $f$ begin return 1; end $f$ language plpgsql",
        "select 1"}},
      {"a dollar inside a name opens no quote",
       "select a$$b from t; select 2",
       {"select a$$b from t", "select 2"},
       {"select a$$b from t", "select 2"}},
      {"a backslash in E'...'",
       "select E'a\\';b'; select 2",
       {"select E'a\\'", "b'; select 2"},
       {"select E'a\\';b'", "select 2"}},
      {"a note inside a note", "/* a /* b; */ c; */ select 1", {"c", "*/ select 1"}, {"select 1"}},
      {"a note that ends at a carriage return", "-- a\rselect 1", {}, {"select 1"}},
      {"blanks of either engine trimmed", "\f\v select 1 \f;\r\n\t", {"select 1"}, {"select 1"}},
      {"unterminated quote and note run to the end",
       "select 'a;b; /* c;",
       {"select 'a;b; /* c;"},
       {"select 'a;b; /* c;"}},
  };
  for (const Case& c : cases) {
    // All cases share the two checks below, so the trace names the case in any failure.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SmSplitSqlScript(c.script, kFile), c.file);
    EXPECT_EQ(SmSplitSqlScript(c.script, kServer), c.server);
  }
}

// Every statement's first two words, wherever the statement stands and whatever white space or
// notes precede it; the server's text also as a driver in front of it may read it.
TEST(SqlScript, HeadsOfEveryStatementInEveryReading) {
  using Set = std::set<std::string>;
  struct Case {
    const char* name;
    std::string text;
    Set file;
    Set server;
  };
  // Traced: in "select E'\'; abort; --'" the data file takes E as a word and closes the quote at
  // the second quote, so ABORT heads a statement; the server reads the rest as one quoted text and
  // finds only SELECT. For the nested note the server's set still holds END, from its flat
  // reading.
  const Case cases[] = {
      {"a form feed",
       "update t set a=1;\n\fCOMMIT;\nupdate t set a=2",
       {"UPDATE T", "COMMIT"},
       {"UPDATE T", "COMMIT"}},
      {"a vertical tab", "\vcommit work", {"COMMIT WORK"}, {"COMMIT WORK"}},
      {"notes before it", "/* x; */ -- y\n/**/ Rollback To s", {"ROLLBACK TO"}, {"ROLLBACK TO"}},
      {"quoted keywords are no statements",
       "update t set c='commit', \"end\"=1",
       {"UPDATE T"},
       {"UPDATE T"}},
      {"not at a statement's head", "select commit from t", {"SELECT COMMIT"}, {"SELECT COMMIT"}},
      {"a word merely beginning like one",
       "commits; begin_x",
       {"COMMITS", "BEGIN_X"},
       {"COMMITS", "BEGIN_X"}},
      {"no word at the head", "(select 1); 'end'", {}, {}},
      {"a note inside a note hides on the server, not when notes are read flat",
       "/* a /* b */ ; end; */",
       {"END"},
       {"END"}},
      {"a backslash before a quote, read both ways on the server",
       "select 'a\\'; abort; select '",
       {"SELECT", "ABORT"},
       {"SELECT", "ABORT"}},
      {"E'...' keeps its backslash in every reading",
       "select E'\\'; abort; --'",
       {"SELECT E", "ABORT"},
       {"SELECT"}},
      {"dollar quotes on the server only", "select $$;end;$$", {"SELECT", "END"}, {"SELECT"}},
      {"a carriage return ends the server's line note", "-- a\rabort", {}, {"ABORT"}},
      {"prepare transaction",
       "Prepare Transaction 'x'",
       {"PREPARE TRANSACTION"},
       {"PREPARE TRANSACTION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Heads(c.text, kFile), c.file);
    EXPECT_EQ(Heads(c.text, kServer), c.server);
  }
}
