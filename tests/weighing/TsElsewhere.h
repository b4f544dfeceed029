#pragma once
// Another station's change, made in a process of its own on the test's data file or server
// database and ended before the test goes on: statements in one transaction, or any work.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "core/SmDatabase.h"
#include "platform/SmMessage.h"
#include "tests/common/SmStations.h"

// `work` runs on the other station's connection; false fails the test.
inline ::testing::AssertionResult TsChangeElsewhere(CSmDatabase* db,
                                                    const std::function<bool(CSmDatabase&)>& work) {
  const std::string file = db->GetFileName();
  const CSmConnInfo login = db->GetConnInfo();
  const int kind = db->GetKind();
  CSmStationFailures failures("the other station");
  const pid_t pid = SmForkStation(failures, [&] {
    CSmDatabase other(kind);
    if (!other.Open(file, login)) return 1;
    return work(other) ? 0 : 2;
  });
  if (pid < 0) return ::testing::AssertionFailure() << "no station process";
  int status = -1;
  waitpid(pid, &status, 0);
  failures.FailTheTest();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "the other station's change failed: " << status;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult TsStoreElsewhere(CSmDatabase* db,
                                                   const std::vector<std::string>& statements) {
  return TsChangeElsewhere(db, [&](CSmDatabase& other) {
    if (!other.BeginTrans()) return false;
    for (const std::string& sql : statements) {
      if (!other.ExecuteSQL(sql)) return false;
    }
    return other.CommitTrans();
  });
}

// Another station's `change` made now, or, with `whileAsked`, while the next box waits for its
// answer (the question of the command the test runs next).
inline void TsActElsewhere(bool whileAsked, const std::function<void()>& change) {
  if (!whileAsked) return change();
  CSmMessageService::Instance().WhileNextShown([change](const std::string&) { change(); });
}
