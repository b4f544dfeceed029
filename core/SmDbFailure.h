#pragma once
// The kinds of failure of a statement, a transaction step or a file write that the program acts
// on, and how an engine's or the system's reason is sorted into them. Below the back ends and
// the connection, which both use them.
#include <string>

class QFileDevice;

// Why the last statement or transaction step failed, as far as the program acts on it.
enum class SmDbFailure {
  None,
  Busy,            // another workstation holds the lock longer than we wait
  Duplicate,       // a unique key already holds the value
  DiskFull,        // the disk is full, or a file reached the size it may grow to
  ReadOnly,        // the file, its folder or the disk takes no writes
  LostConnection,  // the server dropped the connection (SQLSTATE class 08, 57P01-57P03)
  Damaged,         // a page of the data file is damaged: its engine finds it malformed
  Other,
};

// The kind of failure an engine's reason tells ("[state] message" of the server, SQLite's text).
SmDbFailure SmClassifyDbError(const std::string& error);
// The kind of a failed file open or write (QFile, QSaveFile): a full disk or a read-only file
// or folder, else Other.
SmDbFailure SmFileFailure(const QFileDevice& file);
// Whether a lost connection is one the program gave up because the server did not answer in time
// (kSmNoAnswerState): it said nothing, neither that it went on nor that it stopped.
bool SmServerDidNotAnswer(const std::string& error);
// The same from the system's error number (errno); None for 0.
SmDbFailure SmSystemFailure(int code);
