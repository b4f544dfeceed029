// A relay between the ODBC driver and the test server that cuts a connection at a COMMIT, for
// the tests of a commit whose answer is lost. It listens on a free port of the loopback address
// (printed first, "port N"), passes every connection on to the server named on its command line
// and reads commands on its input, one a line, each answered "ok":
//   after-commit    the next COMMIT's answer (CommandComplete "COMMIT") is not passed: both
//                   sides of its connection are closed instead, the server having committed;
//   before-commit   the next COMMIT is not passed: both sides are closed instead, and the server
//                   never commits;
//   while-commit    the next COMMIT is passed and the client's side closed at once, while the
//                   server may still be at the commit; the server's side closes at its answer;
//   refuse          connections made from now on are closed at once;
//   refuse-at-cut   so are those made once the next cut is made;
//   accept          they pass again.
// It says "cut" when it has cut a connection, and ends when its input ends. The cluster of the
// tests has no SSL: a request for it is answered by the server with one byte, which is passed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Armed { None, AfterCommit, BeforeCommit, WhileCommit };

uint32_t ReadInt(const std::string& bytes, size_t at) {
  return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
         (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// Whether a statement's text is a COMMIT.
bool IsCommit(std::string text) {
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
      if (!word.empty()) break;
      continue;
    }
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return word == "COMMIT";
}

// One connection: the client's socket, the server's, and what came of each not yet passed.
struct Pair {
  int client = -1;
  int server = -1;
  std::string fromClient;
  std::string fromServer;
  bool started = false;        // the client's start-up message has passed
  int rawAnswers = 0;          // one-byte answers of the server to come (a refused SSL request)
  bool cutAtAnswer = false;    // after-commit: the COMMIT has passed, its answer is cut
  bool closeAtAnswer = false;  // while-commit: the server's side closes at the COMMIT's answer
};

class Relay {
 public:
  Relay(const char* host, int port) {
    m_server.sin_family = AF_INET;
    m_server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &m_server.sin_addr);
  }

  bool Listen() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listen, 64) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return false;
    std::cout << "port " << ntohs(address.sin_port) << std::endl;
    return true;
  }

  void Run() {
    std::string commands;
    for (;;) {
      std::vector<pollfd> fds = {{0, POLLIN, 0}, {m_listen, POLLIN, 0}};
      for (const Pair& pair : m_pairs) {
        fds.push_back({pair.client, POLLIN, 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) {
        char buffer[256];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return;
        commands.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = commands.find('\n')) != std::string::npos;) {
          Command(commands.substr(0, end));
          commands.erase(0, end + 1);
        }
      }
      // Only the pairs polled are looked at: one accepted now joins them at the next poll.
      size_t k = 2;
      for (auto pair = m_pairs.begin(); pair != m_pairs.end() && k < fds.size(); k += 2) {
        bool open = true;
        if (pair->client >= 0 && fds[k].revents) open = FromClient(*pair);
        if (open && fds[k + 1].revents) open = FromServer(*pair);
        if (open) {
          ++pair;
        } else {
          Close(*pair);
          pair = m_pairs.erase(pair);
        }
      }
      if (fds[1].revents) Accept();
    }
  }

 private:
  void Command(const std::string& line) {
    if (line == "after-commit") m_armed = Armed::AfterCommit;
    if (line == "before-commit") m_armed = Armed::BeforeCommit;
    if (line == "while-commit") m_armed = Armed::WhileCommit;
    if (line == "refuse") m_refuse = true;
    if (line == "refuse-at-cut") m_refuseAtCut = true;
    if (line == "accept") m_refuse = false;
    std::cout << "ok" << std::endl;
  }

  void Accept() {
    const int client = accept(m_listen, nullptr, nullptr);
    if (client < 0) return;
    const int server = m_refuse ? -1 : socket(AF_INET, SOCK_STREAM, 0);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr*>(&m_server), sizeof m_server) != 0) {
      if (server >= 0) close(server);
      close(client);
      return;
    }
    // Each message goes on at once, as it would without the relay.
    const int on = 1;
    for (int fd : {client, server}) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Pair pair;
    pair.client = client;
    pair.server = server;
    m_pairs.push_back(pair);
  }

  static void Close(Pair& pair) {
    if (pair.client >= 0) close(pair.client);
    if (pair.server >= 0) close(pair.server);
    pair.client = pair.server = -1;
  }

  void Cut() {
    if (m_refuseAtCut) m_refuse = true;
    m_refuseAtCut = false;
    std::cout << "cut" << std::endl;
  }

  static bool Send(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  static bool Receive(int fd, std::string& into) {
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }

  // Passes the client's whole messages on, all that came at once in one write; false once the
  // connection is to close.
  bool FromClient(Pair& pair) {
    if (!Receive(pair.client, pair.fromClient)) return false;
    std::string& bytes = pair.fromClient;
    std::string out;
    size_t at = 0;
    for (;;) {
      // Start-up messages have no type byte: a length, then a code.
      const size_t head = pair.started ? 5 : 4;
      if (bytes.size() - at < head) break;
      const size_t length = ReadInt(bytes, at + head - 4) + head - 4;
      if (bytes.size() - at < length) break;
      const std::string message = bytes.substr(at, length);
      at += length;
      if (!pair.started) {
        const uint32_t code = length >= 8 ? ReadInt(message, 4) : 0;
        if (code == 80877103 || code == 80877104) {
          ++pair.rawAnswers;  // SSL or GSS encryption asked for: one byte answers
        } else {
          pair.started = true;
        }
      } else if (m_armed != Armed::None && CommitOf(message)) {
        const Armed armed = std::exchange(m_armed, Armed::None);
        if (armed == Armed::BeforeCommit) {
          Send(pair.server, out);
          Cut();
          return false;
        }
        if (armed == Armed::WhileCommit) {
          const bool sent = Send(pair.server, out + message);
          close(pair.client);
          pair.client = -1;
          pair.closeAtAnswer = true;
          Cut();
          bytes.clear();
          return sent;
        }
        pair.cutAtAnswer = true;
      }
      out += message;
    }
    bytes.erase(0, at);
    return Send(pair.server, out);
  }

  // A simple query of COMMIT, or one parsed to run.
  static bool CommitOf(const std::string& message) {
    if (message[0] == 'Q') return IsCommit(message.substr(5));
    if (message[0] != 'P') return false;
    const size_t name = message.find('\0', 5);
    return name != std::string::npos && IsCommit(message.substr(name + 1));
  }

  // Passes the server's whole messages on, all that came at once in one write; false once the
  // connection is to close.
  bool FromServer(Pair& pair) {
    if (!Receive(pair.server, pair.fromServer)) return false;
    std::string& bytes = pair.fromServer;
    std::string out;
    size_t at = 0;
    for (;;) {
      if (pair.rawAnswers > 0) {
        if (bytes.size() == at) break;
        out += bytes[at++];
        --pair.rawAnswers;
        continue;
      }
      if (bytes.size() - at < 5) break;
      const size_t length = ReadInt(bytes, at + 1) + 1;
      if (bytes.size() - at < length) break;
      const std::string message = bytes.substr(at, length);
      at += length;
      const bool commitAnswer =
          message[0] == 'C' && message.compare(5, 7, std::string("COMMIT\0", 7)) == 0;
      if (commitAnswer && (pair.closeAtAnswer || pair.cutAtAnswer)) {
        if (pair.client >= 0) Send(pair.client, out);
        if (pair.cutAtAnswer) Cut();
        return false;
      }
      out += message;
    }
    bytes.erase(0, at);
    return pair.client < 0 || Send(pair.client, out);
  }

  sockaddr_in m_server{};
  int m_listen = -1;
  std::list<Pair> m_pairs;
  Armed m_armed = Armed::None;
  bool m_refuse = false;
  bool m_refuseAtCut = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " SERVER-ADDRESS SERVER-PORT\n";
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a side closed meanwhile is seen as a failed write
  Relay relay(argv[1], std::atoi(argv[2]));
  if (!relay.Listen()) return 1;
  relay.Run();
  return 0;
}
