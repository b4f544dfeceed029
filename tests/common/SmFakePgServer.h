#pragma once
// A server of the test's own at a free port of the loopback address, which takes connections as
// PostgreSQL does and then answers as the test asks: nothing (a server machine that hangs, a
// network that drops what comes back); a refusal of every session as a PostgreSQL gives it while
// it is starting up, in Chinese, as a cluster installed in zh_CN.UTF-8 does; a connection closed
// at once; or as a server (or anyone between) that would have the password: asked for with MD5
// once the encryption is declined, a flood of SCRAM steps, a SCRAM signature that is not the
// server's, an answer that trickles in a byte at a time; or a session taken and then notices
// without end, never ready. It declines every request for an encrypted connection, and counts the
// passwords and SCRAM proofs it is sent, the bytes of notices, and the connections it never
// answered that the client gave up.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class CSmFakePgServer {
 public:
  enum class Answer {
    Nothing,
    StartingUp,
    Close,
    // The password asked for with MD5, then refused as a wrong one (28P01).
    AsksMd5,
    // SCRAM-SHA-256 asked for; the client's first message answered with kScramFlood steps.
    ScramFlood,
    // SCRAM-SHA-256 asked for and run to its end with a signature that is not the server's, then
    // the password refused as a wrong one: what one between the station and the server, who does
    // not know the password, could say.
    ScramWrongSignature,
    // The encryption declined, then a refusal that comes a byte each 50 ms (in 17 minutes).
    Trickles,
    // The session taken without a password, then notices as fast as the client reads them, for a
    // minute (or as long as the server lives): the session is never ready.
    Notices,
  };
  static constexpr int kScramFlood = 200;

  // `first` answers the first connection (a server that goes silent after its first refusal),
  // `answer` every later one.
  explicit CSmFakePgServer(Answer answer) : CSmFakePgServer(answer, answer) {}
  CSmFakePgServer(Answer first, Answer answer) : m_first(first), m_answer(answer) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CSmFakePgServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (std::thread& connection : m_connections) connection.join();
    for (int connection : m_held) close(connection);
    if (m_listen >= 0) close(m_listen);
  }
  CSmFakePgServer(const CSmFakePgServer&) = delete;
  CSmFakePgServer& operator=(const CSmFakePgServer&) = delete;

  // 0 when it could not listen.
  int Port() const { return m_port; }
  // The connections taken, the password messages received (an MD5 answer, or each message of a
  // SCRAM exchange) and the SCRAM proofs among them.
  int Connections() const { return m_made; }
  // The connections never answered (Nothing) that the client has closed since.
  int ClosedUnanswered() const { return m_heldClosed; }
  int Passwords() const { return m_passwords; }
  int Proofs() const { return m_proofs; }
  // The bytes of notices sent.
  long long NoticeBytes() const { return m_noticeBytes; }

 private:
  void Serve() {
    while (!m_stop) {
      std::vector<pollfd> waiting = {{m_listen, POLLIN, 0}};
      for (int held : m_held) waiting.push_back({held, POLLIN, 0});
      if (poll(waiting.data(), waiting.size(), 50) <= 0) continue;
      for (size_t k = 1; k < waiting.size(); ++k)
        if (waiting[k].revents) Drain(waiting[k].fd);
      if (!waiting[0].revents) continue;
      const int connection = accept(m_listen, nullptr, nullptr);
      if (connection < 0) continue;
      const Answer answer = m_made++ == 0 ? m_first : m_answer;
      if (answer == Answer::Nothing) {
        m_held.push_back(connection);
        continue;
      }
      m_connections.emplace_back([this, connection, answer] {
        Respond(connection, answer);
        close(connection);
      });
    }
  }

  // What a connection never answered sends is dropped; once the client has closed it, it is
  // closed here too.
  void Drain(int connection) {
    char bytes[1024];
    if (read(connection, bytes, sizeof bytes) > 0) return;
    close(connection);
    std::erase(m_held, connection);
    ++m_heldClosed;
  }

  void Respond(int connection, Answer answer) {
    if (answer == Answer::Close || !ReadStartup(connection)) return;
    switch (answer) {
      case Answer::StartingUp:
        Refuse(connection, "57P03", "数据库系统启动中");
        return;
      case Answer::AsksMd5:
        if (!Send(connection, Message('R', Int32(5) + "salt"))) return;
        if (ReadPassword(connection).empty()) return;
        Refuse(connection, "28P01", "用户 认证失败");
        return;
      case Answer::ScramFlood:
      case Answer::ScramWrongSignature:
        Scram(connection, answer);
        return;
      case Answer::Notices:
        SendNotices(connection);
        return;
      case Answer::Trickles:
        // An error as long as the client library takes one.
        for (char c : Message('E', "SFATAL" + std::string(1, '\0') + "C57P03" + '\0' + "M" +
                                       std::string(20000, 'x') + '\0' + '\0')) {
          if (m_stop || !Send(connection, std::string(1, c))) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return;
      default:
        return;
    }
  }

  void Scram(int connection, Answer answer) {
    if (!Send(connection, Message('R', Int32(10) + "SCRAM-SHA-256" + '\0' + '\0'))) return;
    // The client's first message: the mechanism, the length of the rest, "n,,n=,r=<nonce>".
    const std::string first = ReadPassword(connection);
    const size_t nonce = first.find("r=");
    if (nonce == std::string::npos) return;
    const std::string serverFirst =
        "r=" + first.substr(nonce + 2) + "fakeservernonce,s=c2FsdHNhbHRzYWx0c2FsdA==,i=4096";
    const std::string step = Message('R', Int32(11) + serverFirst);
    if (answer == Answer::ScramFlood) {
      std::string flood;
      for (int k = 0; k < kScramFlood; ++k) flood += step;
      if (!Send(connection, flood)) return;
      // Every proof it is sent, while the client goes on answering.
      while (!m_stop && !ReadPassword(connection).empty()) {
      }
      return;
    }
    if (!Send(connection, step) || ReadPassword(connection).empty()) return;
    const std::string wrong = "v=" + std::string(43, 'A') + "=";
    if (!Send(connection, Message('R', Int32(12) + wrong))) return;
    Refuse(connection, "28P01", "用户 认证失败");
  }

  void SendNotices(int connection) {
    if (!Send(connection, Message('R', Int32(0)))) return;
    std::string fields;
    for (const std::string& field :
         {std::string("SNOTICE"), std::string("VNOTICE"), std::string("C00000"),
          "M" + std::string("服务器的通知 ") + std::string(200, 'n')})
      fields.append(field).push_back('\0');
    fields.push_back('\0');
    std::string notices;
    for (int k = 0; k < 1000; ++k) notices += Message('N', fields);
    // Far more queued than the client reads at once: it never finds the connection quiet, which
    // would end its wait at its connect_timeout.
    const int queued = 16 << 20;
    setsockopt(connection, SOL_SOCKET, SO_SNDBUFFORCE, &queued, sizeof queued);
    // Never blocked in a send: a client that stops reading does not keep the server from ending.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (size_t at = 0; !m_stop && std::chrono::steady_clock::now() < until;) {
      pollfd writable{connection, POLLOUT, 0};
      if (poll(&writable, 1, 50) <= 0) continue;
      const ssize_t sent =
          send(connection, notices.data() + at, notices.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
      if (sent <= 0) continue;
      m_noticeBytes += sent;
      at = (at + static_cast<size_t>(sent)) % notices.size();
    }
  }

  // Reads `count` bytes, waiting a second at most for each part.
  bool Read(int connection, std::string& bytes, size_t count) {
    bytes.clear();
    while (bytes.size() < count) {
      pollfd waiting{connection, POLLIN, 0};
      if (m_stop || poll(&waiting, 1, 1000) <= 0) return false;
      char part[512];
      const ssize_t got = recv(connection, part, std::min(sizeof part, count - bytes.size()), 0);
      if (got <= 0) return false;
      bytes.append(part, static_cast<size_t>(got));
    }
    return true;
  }

  static bool Send(int connection, const std::string& bytes) {
    return send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  static uint32_t Int32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) value = (value << 8) | static_cast<uint8_t>(bytes[at + k]);
    return value;
  }
  static std::string Int32(uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
  }
  static std::string Message(char type, const std::string& body) {
    return type + Int32(static_cast<uint32_t>(body.size() + 4)) + body;
  }

  // The start of a session, after any request for an encrypted connection (declined, as a server
  // without SSL declines it); false when none comes.
  bool ReadStartup(int connection) {
    constexpr uint32_t kSslRequest = 80877103;
    constexpr uint32_t kGssRequest = 80877104;
    for (;;) {
      std::string head, body;
      if (!Read(connection, head, 8)) return false;
      const uint32_t length = Int32At(head, 0);
      const uint32_t code = Int32At(head, 4);
      if (code == kSslRequest || code == kGssRequest) {
        if (!Send(connection, "N")) return false;
        continue;
      }
      return length >= 8 && length <= 10000 && Read(connection, body, length - 8);
    }
  }

  // The body of the client's next password message ('p'); empty when none comes.
  std::string ReadPassword(int connection) {
    std::string head, body;
    if (!Read(connection, head, 5) || head[0] != 'p') return {};
    const uint32_t length = Int32At(head, 1);
    if (length < 5 || length > 10000 || !Read(connection, body, length - 4)) return {};
    ++m_passwords;
    if (body.find(",p=") != std::string::npos) ++m_proofs;
    return body;
  }

  static void Refuse(int connection, const char* state, const char* words) {
    std::string fields;
    for (const std::string& field : {std::string("SFATAL"), std::string("VFATAL"),
                                     "C" + std::string(state), "M" + std::string(words)})
      fields.append(field).push_back('\0');
    fields.push_back('\0');
    Send(connection, Message('E', fields));
  }

  Answer m_first;
  Answer m_answer;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_made{0};
  std::atomic<int> m_heldClosed{0};
  std::atomic<int> m_passwords{0};
  std::atomic<int> m_proofs{0};
  std::atomic<long long> m_noticeBytes{0};
  std::thread m_thread;
  std::vector<std::thread> m_connections;
  std::vector<int> m_held;  // connections taken and never answered
};
