#pragma once
// What a PostgreSQL server answers at its address, found by the program itself where the ODBC
// driver could not connect to it. The driver gives every cause the one state 08001 and tells
// them apart only in words, which come in the station's language (the client library's own) and
// in the server's (its refusals, whose SQLSTATE the driver drops). Here the server's client
// library asks for a session again, with the data source's own parameters (its TLS mode among
// them: nothing goes on a weaker channel than the driver's), and its message is read for the
// server's SQLSTATE; a session taken is left at once. No server holds the station past the time
// given: the connection is made step by step against that deadline.
#include <string>
#include <utility>
#include <vector>

enum class SmPgAnswer {
  NoSuchHost,    // the host name is not known
  NotListening,  // nothing takes connections at the address and port, or nothing serves behind
  NoAnswer,      // no answer in time: the network, a machine that is off
  Refused,       // the server refused the session, with its state
  Taken,         // the server took the session
  NotAsked,      // the client library refused its parameters before it asked (a value it cannot
                 // read, as keepalives_idle=20s), while something takes connections there
  Unknown,       // anything else (a channel or an authentication the station does not accept)
};

struct SmPgProbeResult {
  SmPgAnswer answer = SmPgAnswer::Unknown;
  std::string state;  // Refused: the server's SQLSTATE ("28P01" for a wrong password)
};

// The client library's connection parameters (keyword, value), later ones standing over earlier.
using SmPgParams = std::vector<std::pair<std::string, std::string>>;

// Asks the server for the session `params` describe, within `timeoutMs`.
SmPgProbeResult SmProbePgServer(const SmPgParams& params, int timeoutMs);
// The parameters of a text of the client library's options ("keepalives_idle=20 sslmode=require"),
// those given alone; none when the text is not one.
SmPgParams SmPgOptionParams(const std::string& options);

// The encryption a data source of PostgreSQL's driver asks for, by its SSLmode key (`sslmode`,
// empty where it sets none) and by the client library's options of its pqopt (`options`), which
// may set the mode too (sslmode, requiressl), once or more.
struct SmPgSourceTls {
  std::string mode;   // the mode asked for; empty where nothing sets one
  std::string wrong;  // why the settings are refused (the channel would be left to chance); empty
                      // when they are sound
};
// The driver passes its SSLmode ("disable" where the data source sets none) and refuses a pqopt
// that is not the client library's or that sets another mode; the client library takes the last
// of the modes a pqopt sets. Refused here as well: a mode that is none of the client library's,
// and a pqopt whose modes differ (the driver would take a weaker one than it asks for).
SmPgSourceTls SmPgSourceTlsOf(const std::string& sslmode, const std::string& options);
// The server's SQLSTATE in a message of the client library with verbose errors ("FATAL:  28P01:
// password authentication failed ..."), in any language; empty when it holds none.
std::string SmPgMessageState(const std::string& message);
