#pragma once
// A script of statements as the engine that runs it reads the text: where each statement ends,
// and what is only white space or a note. The engines read a few things apart (a vertical tab,
// a note inside a note, dollar quotes, a backslash inside quotes), and whoever must know every
// statement an engine will run (the SQL window refuses those that end its transaction) reads
// the text by that engine's rules, not by the neutral dialect's tokens (SmSqlDialect.h), which
// know no notes.
#include <string>
#include <string_view>
#include <vector>

// Whose rules read the text: the data file's engine (SQLite) or the server's (PostgreSQL).
enum class SmSqlReader { DataFile, Server };

// The statements of a script: split at every ";" outside quotes, quoted names and notes, each
// note made one blank, the blanks around each statement trimmed, blank statements dropped.
std::vector<std::string> SmSplitSqlScript(std::string_view script, SmSqlReader reader);

// The first words of a statement (up to kSmSqlHeadWords), upper-cased, up to the first token
// that is no word; a statement that does not begin with a word has no head. A bracket of options
// right after the first word ("REINDEX (VERBOSE, CONCURRENTLY) TABLE t") does not end the head:
// its words are the options, upper-cased, and the words after it go on the head's.
inline constexpr size_t kSmSqlHeadWords = 4;
struct SmSqlHead {
  std::vector<std::string> words;
  std::vector<std::string> options;
};

// The heads of every statement of `text`, as the engine, or a driver in front of it, may read
// it: the server's notes nested (its own reading) and not, and its quotes with and without a
// backslash taking the next character (the server's standard_conforming_strings off); white
// space is every character either engine takes as such or its way in drops before a
// statement (a byte order mark among them).
std::vector<SmSqlHead> SmSqlStatementHeads(std::string_view text, SmSqlReader reader);

// The first character outside quotes, quoted names and notes, in any reading of `text`, that
// the way to the engine drops or rewrites in the middle of a statement, so that no reading of
// the text tells what the engine runs: on the server the braces of the ODBC driver's escape
// sequences (it drops a "}" wherever it stands, and "{oj ...}" becomes what it holds). Empty
// when there is none.
std::string SmSqlDroppedCharacter(std::string_view text, SmSqlReader reader);
