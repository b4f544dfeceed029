#include "core/SmPgProbe.h"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <memory>
#include <string_view>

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
  // The server's notices say nothing the question needs; the client library would write them to
  // the standard error, as many as a server sends.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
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

// Whether they demand the encryption of GSSAPI, which the client library gives up on before it
// sends the server anything where this station has no credentials for it.
bool DemandsGss(const SmPgParams& params) {
  return ParamValue(params, "gssencmode") == "require";
}

// Whether something takes a connection at the parameters' host and port by `deadline`; nothing is
// sent on it.
bool PortTakesConnections(const SmPgParams& params, Clock::time_point deadline) {
  const std::string port = ParamValue(params, "port");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(ParamValue(params, "host").c_str(), port.empty() ? "5432" : port.c_str(), &hints,
                  &found) != 0)
    return false;
  bool taken = false;
  for (const addrinfo* at = found; at && !taken; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
      taken = true;
    } else if (errno == EINPROGRESS) {
      pollfd socket{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      taken = poll(&socket, 1, MsLeft(deadline)) > 0 &&
              getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return taken;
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
      // The client library gave up before it reached the address: where something takes
      // connections there all the same, the station's own parameters are why. GSSAPI's encryption
      // demanded without the credentials for it here is one; any other is a value the client
      // library cannot read.
      if (!reached && PortTakesConnections(params, deadline))
        return {DemandsGss(params) ? SmPgAnswer::Unknown : SmPgAnswer::NotAsked, {}};
      if (!reached)
        return {HostKnown(ParamValue(params, "host")) ? SmPgAnswer::NotListening
                                                      : SmPgAnswer::NoSuchHost,
                {}};
      // Something took the connection and ended it unanswered: nothing serves behind it (a
      // relay's server stopped). A server that declines the encryption demanded ends it so too,
      // and a station that cannot make it never asks.
      return {
          DemandsTls(params) || DemandsGss(params) ? SmPgAnswer::Unknown : SmPgAnswer::NotListening,
          {}};
    default:
      return {};  // a server answers: the channel or the authentication failed
  }
}

// The client library's encryption modes, the weakest first.
constexpr std::string_view kSslModes[] = {"disable", "allow",     "prefer",
                                          "require", "verify-ca", "verify-full"};

// The strength of `mode` among them; -1 for none of them.
int SslStrength(std::string_view mode) {
  const auto found = std::find(std::begin(kSslModes), std::end(kSslModes), mode);
  return found == std::end(kSslModes) ? -1 : static_cast<int>(found - std::begin(kSslModes));
}

// Why the client library does not take a text of its options; empty when it takes it.
std::string OptionsRefused(const std::string& options) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(options.c_str(), &error);
  std::string why = error ? error : "";
  if (error) PQfreemem(error);
  if (parsed) {
    PQconninfoFree(parsed);
    return {};
  }
  while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
  return why.empty() ? "not a text of the client library's options" : why;
}

// A URI's parameters, each as a URI of its own ("postgresql://?sslmode=require").
std::vector<std::string> UriOptionTexts(const std::string& uri) {
  std::vector<std::string> texts;
  const size_t query = uri.find('?');
  if (query == std::string::npos) return texts;
  for (size_t at = query + 1; at <= uri.size();) {
    const size_t end = std::min(uri.find('&', at), uri.size());
    texts.push_back("postgresql://?" + uri.substr(at, end - at));
    at = end + 1;
  }
  return texts;
}

// Each option of a text of the client library's options as it stands there, in order, a keyword
// given twice twice: "keyword=value" (its value quoted or not), or a URI's parameter.
std::vector<std::string> OptionTexts(const std::string& options) {
  if (options.starts_with("postgresql://") || options.starts_with("postgres://"))
    return UriOptionTexts(options);
  const auto space = [&](size_t at) {
    return at < options.size() && std::isspace(static_cast<unsigned char>(options[at]));
  };
  std::vector<std::string> texts;
  size_t at = 0;
  for (;;) {
    while (space(at)) ++at;
    if (at >= options.size()) return texts;
    const size_t begin = at;
    at = std::min(options.find('=', at), options.size()) + 1;
    while (space(at)) ++at;
    const bool quoted = at < options.size() && options[at] == '\'';
    if (quoted) ++at;
    for (; at < options.size(); ++at) {
      if (options[at] == '\\') {
        ++at;  // the character it escapes
        continue;
      }
      if (quoted ? options[at] == '\'' : space(at)) break;
    }
    if (quoted) ++at;
    texts.push_back(options.substr(begin, std::min(at, options.size()) - begin));
  }
}

// The modes a text of options sets, in order (requiressl read as the client library reads it).
std::vector<std::string> SslModesSet(const std::string& options) {
  std::vector<std::string> modes;
  for (const std::string& text : OptionTexts(options))
    for (auto& [key, value] : SmPgOptionParams(text))
      if (key == "sslmode") modes.push_back(std::move(value));
  return modes;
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

SmPgSourceTls SmPgSourceTlsOf(const std::string& sslmode, const std::string& options) {
  const std::vector<std::string> set = SslModesSet(options);
  SmPgSourceTls tls;
  // The strongest asked for anywhere, whatever else is refused.
  for (const std::string& mode : set)
    if (SslStrength(mode) > SslStrength(tls.mode)) tls.mode = mode;
  if (SslStrength(sslmode) > SslStrength(tls.mode)) tls.mode = sslmode;
  if (!sslmode.empty() && SslStrength(sslmode) < 0) {
    tls.wrong = "invalid SSLmode value: \"" + sslmode + "\"";
    return tls;
  }
  if (std::string why = OptionsRefused(options); !why.empty()) {
    tls.wrong = "pqopt: " + why;
    return tls;
  }
  // The driver's own mode where the data source sets none.
  const std::string passed = sslmode.empty() ? "disable" : sslmode;
  for (const std::string& mode : set) {
    if (mode == passed) continue;
    tls.wrong = "pqopt's sslmode=" + mode + " conflicts with " +
                (sslmode.empty() ? "the driver's sslmode=disable (the data source sets no SSLmode)"
                                 : "the data source's SSLmode=" + sslmode);
    return tls;
  }
  return tls;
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
