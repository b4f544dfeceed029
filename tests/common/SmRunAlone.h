#pragma once
// Runs one test of the running test program in a process of its own, as the program runs alone.
#include <string>

struct SmEndedAlone {
  int code = -1;     // the exit code, 128 + the signal of one killed
  std::string said;  // what it wrote on its standard output and error
};

// Runs this test program with --gtest_filter=`test` (`flag`, where given, set to 1 in its
// environment only): its exit code and what it wrote. One that has not ended after a minute is
// killed.
SmEndedAlone SmRunAlone(const std::string& test, const char* flag = nullptr);
