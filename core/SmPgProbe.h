#pragma once
// What a PostgreSQL server answers at its address, found by the program itself where the ODBC
// driver could not connect to it. The driver gives every cause the one state 08001 and tells
// them apart only in words, which come in the station's language (the client library's own) and
// in the server's (its refusals, whose SQLSTATE the driver drops). Here the host name is looked
// up, its port connected to, and a session asked for as the driver asks: the server refuses it
// with its SQLSTATE (a wrong password, a database it does not have, a start it is still in ...)
// or takes it. The password goes only as SCRAM-SHA-256 or MD5 asks for it, never in clear (the
// driver may have had an encrypted connection, this one is none); the session is left as soon as
// it is taken.
#include <string>

enum class SmPgAnswer {
  NoSuchHost,    // the host name is not known
  NotListening,  // nothing takes connections at the address and port
  NoAnswer,      // no answer in time: the network, a machine that is off
  Refused,       // the server refused the session, with its state
  Taken,         // the server took the session
  Unknown,       // anything else (another way of authentication among them)
};

struct SmPgProbeResult {
  SmPgAnswer answer = SmPgAnswer::Unknown;
  std::string state;  // Refused: the server's SQLSTATE ("28P01" for a wrong password)
};

// Asks the server at `host` and `port` for a session of `user` with `password` on `database`,
// within `timeoutMs`.
SmPgProbeResult SmProbePgServer(const std::string& host, int port, const std::string& user,
                                const std::string& password, const std::string& database,
                                int timeoutMs);
