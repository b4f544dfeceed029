#pragma once
// A server of the test's own at a free port of the loopback address, which takes connections as
// PostgreSQL does and then either answers nothing (a server machine that hangs, a network that
// drops what comes back), or refuses every session as a PostgreSQL does while it is starting up,
// in Chinese, as a cluster installed in zh_CN.UTF-8 does.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class CSmFakePgServer {
 public:
  enum class Answer { Nothing, StartingUp };

  explicit CSmFakePgServer(Answer answer) : m_answer(answer) {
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
    for (int connection : m_held) close(connection);
    if (m_listen >= 0) close(m_listen);
  }
  CSmFakePgServer(const CSmFakePgServer&) = delete;
  CSmFakePgServer& operator=(const CSmFakePgServer&) = delete;

  // 0 when it could not listen.
  int Port() const { return m_port; }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd waiting{m_listen, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int connection = accept(m_listen, nullptr, nullptr);
      if (connection < 0) continue;
      if (m_answer == Answer::Nothing) {
        m_held.push_back(connection);
        continue;
      }
      RefuseAsStartingUp(connection);
      close(connection);
    }
  }

  // Reads `count` bytes, waiting a second at most for each part.
  static bool Read(int connection, std::string& bytes, size_t count) {
    bytes.clear();
    while (bytes.size() < count) {
      pollfd waiting{connection, POLLIN, 0};
      if (poll(&waiting, 1, 1000) <= 0) return false;
      char part[512];
      const ssize_t got = recv(connection, part, std::min(sizeof part, count - bytes.size()), 0);
      if (got <= 0) return false;
      bytes.append(part, static_cast<size_t>(got));
    }
    return true;
  }

  static uint32_t Int32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) value = (value << 8) | static_cast<uint8_t>(bytes[at + k]);
    return value;
  }

  // The start of a session, after any request for an encrypted connection (declined, as a server
  // without SSL declines it), is refused with the state of a server starting up.
  static void RefuseAsStartingUp(int connection) {
    constexpr uint32_t kSslRequest = 80877103;
    constexpr uint32_t kGssRequest = 80877104;
    for (;;) {
      std::string head, body;
      if (!Read(connection, head, 8)) return;
      const uint32_t length = Int32(head, 0);
      const uint32_t code = Int32(head, 4);
      if (code == kSslRequest || code == kGssRequest) {
        if (send(connection, "N", 1, MSG_NOSIGNAL) != 1) return;
        continue;
      }
      if (length < 8 || length > 10000 || !Read(connection, body, length - 8)) return;
      break;
    }
    std::string fields;
    for (const char* field : {"SFATAL", "VFATAL", "C57P03", "M数据库系统启动中"})
      fields.append(field).push_back('\0');
    fields.push_back('\0');
    std::string message = "E";
    const uint32_t length = static_cast<uint32_t>(fields.size() + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
      message.push_back(static_cast<char>((length >> shift) & 0xFF));
    message += fields;
    send(connection, message.data(), message.size(), MSG_NOSIGNAL);
  }

  Answer m_answer;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<int> m_held;  // connections taken and never answered
};
