#include "core/SmPgProbe.h"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct ConnFinish {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Conn = std::unique_ptr<PGconn, ConnFinish>;

int MsLeft(Clock::time_point deadline) {
  // Rounded up: the time is not up while any of it is left.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1LL << 30));
}

// The value of `key`, the last one given standing; empty when none is.
std::string ParamValue(const SmPgParams& params, const char* key) {
  std::string value;
  for (const auto& [name, given] : params)
    if (name == key) value = given;
  return value;
}

// The keywords and values as the client library takes them, each list ending in a null.
class CParamArrays {
 public:
  explicit CParamArrays(const SmPgParams& params) {
    for (const auto& [key, value] : params) {
      m_keys.push_back(key.c_str());
      m_values.push_back(value.c_str());
    }
    m_keys.push_back(nullptr);
    m_values.push_back(nullptr);
  }
  const char* const* Keys() const { return m_keys.data(); }
  const char* const* Values() const { return m_values.data(); }

 private:
  std::vector<const char*> m_keys;
  std::vector<const char*> m_values;
};

// Whether a connection in `status` has reached the server's port (it is past making the
// connection).
bool PastConnecting(ConnStatusType status) {
  return status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD;
}

struct Attempt {
  enum End { Taken, Failed, TimedOut } end = Failed;
  bool reached = false;  // something took the connection at the server's address
  std::string message;   // Failed: the client library's message
};

// Asks for the session step by step, waiting for the socket no longer than the deadline.
Attempt Connect(const SmPgParams& params, Clock::time_point deadline) {
  const CParamArrays arrays(params);
  const Conn conn(PQconnectStartParams(arrays.Keys(), arrays.Values(), 0));
  if (!conn) return {};
  // Before the server's first message is read: its SQLSTATE then stands in the message.
  PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
  Attempt attempt;
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;
  for (;;) {
    const ConnStatusType status = PQstatus(conn.get());
    attempt.reached = attempt.reached || PastConnecting(status);
    if (status == CONNECTION_OK || step == PGRES_POLLING_OK) {
      attempt.end = Attempt::Taken;
      return attempt;  // and left at once
    }
    if (status == CONNECTION_BAD || step == PGRES_POLLING_FAILED) {
      attempt.message = PQerrorMessage(conn.get());
      return attempt;
    }
    pollfd socket{PQsocket(conn.get()),
                  static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const int left = MsLeft(deadline);
    const int ready = left > 0 ? poll(&socket, 1, left) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      attempt.end = Attempt::TimedOut;
      return attempt;
    }
    step = PQconnectPoll(conn.get());
  }
}

bool HostKnown(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (found) freeaddrinfo(found);
  return error != EAI_NONAME && error != EAI_NODATA;
}

// Whether the parameters demand an encrypted connection.
bool DemandsTls(const SmPgParams& params) {
  const std::string mode = ParamValue(params, "sslmode");
  return mode == "require" || mode == "verify-ca" || mode == "verify-full";
}

// Why a session was not made where the server gave no state: whether a server answers at all is
// asked without credentials, in the time left.
SmPgProbeResult WithoutState(const SmPgParams& params, bool reached, Clock::time_point deadline) {
  // The client library waits whole seconds, two at least.
  const int seconds = MsLeft(deadline) / 1000;
  if (seconds < 2) return {};
  SmPgParams asked;
  for (const auto& param : params)
    if (param.first != "password" && param.first != "connect_timeout") asked.push_back(param);
  asked.emplace_back("connect_timeout", std::to_string(seconds));
  const CParamArrays arrays(asked);
  switch (PQpingParams(arrays.Keys(), arrays.Values(), 0)) {
    case PQPING_REJECT:
      return {SmPgAnswer::Refused, "57P03"};  // starting up or shutting down
    case PQPING_NO_RESPONSE:
      if (!reached)
        return {HostKnown(ParamValue(params, "host")) ? SmPgAnswer::NotListening
                                                      : SmPgAnswer::NoSuchHost,
                {}};
      // Something took the connection and ended it unanswered: nothing serves behind it (a
      // relay's server stopped). A server that declines the encryption demanded ends it so too.
      return {DemandsTls(params) ? SmPgAnswer::Unknown : SmPgAnswer::NotListening, {}};
    default:
      return {};  // a server answers: the channel or the authentication failed
  }
}

bool IsStateChar(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z');
}

}  // namespace

SmPgProbeResult SmProbePgServer(const SmPgParams& params, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const Attempt attempt = Connect(params, deadline);
  switch (attempt.end) {
    case Attempt::Taken:
      return {SmPgAnswer::Taken, {}};
    case Attempt::TimedOut:
      return {SmPgAnswer::NoAnswer, {}};
    case Attempt::Failed:
      break;
  }
  if (std::string state = SmPgMessageState(attempt.message); !state.empty())
    return {SmPgAnswer::Refused, std::move(state)};
  return WithoutState(params, attempt.reached, deadline);
}

SmPgParams SmPgOptionParams(const std::string& options) {
  if (options.empty()) return {};
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(options.c_str(), &error);
  if (error) PQfreemem(error);
  if (!parsed) return {};
  SmPgParams params;
  for (const PQconninfoOption* option = parsed; option->keyword; ++option)
    if (option->val) params.emplace_back(option->keyword, option->val);
  PQconninfoFree(parsed);
  return params;
}

std::string SmPgMessageState(const std::string& message) {
  // "<severity>:  <state>: <words>", the severity in the server's language.
  constexpr std::string_view kBefore = ":  ";
  for (size_t at = message.find(kBefore); at != std::string::npos;
       at = message.find(kBefore, at + 1)) {
    const size_t state = at + kBefore.size();
    if (message.size() < state + 7) break;
    if (std::all_of(message.begin() + static_cast<std::ptrdiff_t>(state),
                    message.begin() + static_cast<std::ptrdiff_t>(state + 5), IsStateChar) &&
        message.compare(state + 5, 2, ": ") == 0)
      return message.substr(state, 5);
  }
  return {};
}
