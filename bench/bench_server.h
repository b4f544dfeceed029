#pragma once
// The benchmarks' PostgreSQL cluster, named by the SM_PG_* variables that
// `scripts/pg.sh start DIR` prints. Without them a benchmark skips its server part.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/SmConnInfo.h"

inline std::string BenchEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// psql on `database` of the cluster, quiet, without the user's settings, stopping at the first
// error; the caller adds what it runs.
inline std::string BenchPsql(const std::string& database) {
  return "PGPASSWORD='" + BenchEnv("SM_PG_PASSWORD") + "' psql -q -X -v ON_ERROR_STOP=1 -h " +
         BenchEnv("SM_PG_HOST") + " -p " + BenchEnv("SM_PG_PORT") + " -U " +
         BenchEnv("SM_PG_USER") + " -d " + database;
}

// The cluster's login; none when the variables are not set, after saying that `part` is skipped.
inline std::optional<CSmConnInfo> BenchServerLogin(const char* part) {
  if (BenchEnv("SM_PG_PORT").empty()) {
    std::printf("%s: SM_PG_* not set (scripts/pg.sh start DIR prints them); skipped\n", part);
    return std::nullopt;
  }
  CSmConnInfo login(2);
  login.server = BenchEnv("SM_PG_HOST") + "," + BenchEnv("SM_PG_PORT");
  login.user = BenchEnv("SM_PG_USER");
  login.password = BenchEnv("SM_PG_PASSWORD");
  return login;
}
