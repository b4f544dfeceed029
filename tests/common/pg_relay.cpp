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
//   after-write     the next answer of an INSERT, UPDATE or DELETE (its CommandComplete) is not
//                   passed: both sides are closed instead, the server holding the statement's
//                   transaction uncommitted until it notices;
//   keep-server     the next cut closes the client's side alone: the server's side stays open,
//                   as when the network breaks and the server does not notice, its session
//                   waiting in whatever it was in (what it sends is dropped);
//   refuse          connections made from now on are closed at once;
//   refuse-at-cut   so are those made once the next cut is made;
//   refuse-for MS   so are those made in the MS milliseconds after the next cut;
//   at-cut COMMAND  the shell command runs as the next cut is made, and connections made while
//                   it runs are closed at once (it may stop and start the server, and write on
//                   it as another workstation);
//   slow MS         a connection made from now on reaches the server only MS milliseconds later
//                   (a server slow to take connections);
//   accept          they pass again, at once.
// It says "cut" when it has cut a connection, and ends when its input ends. The cluster of the
// tests has no SSL: a request for it is answered by the server with one byte, which is passed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Armed { None, AfterCommit, BeforeCommit, WhileCommit, AfterWrite };

using Clock = std::chrono::steady_clock;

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
  bool cutAtWrite = false;     // after-write: the answer of the next write is cut
  bool serverKept = false;     // the client's side is cut, the server's stays open
};

// A connection accepted and held back before it reaches the server (slow).
struct Held {
  int client = -1;
  Clock::time_point until;
};

class Relay {
 public:
  Relay(const char* host, int port) {
    m_server.sin_family = AF_INET;
    m_server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &m_server.sin_addr);
  }

  bool Listen() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
      Timers();
      std::vector<pollfd> fds = {{0, POLLIN, 0}, {m_listen, POLLIN, 0}};
      for (const Pair& pair : m_pairs) {
        fds.push_back({pair.client, POLLIN, 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), Waiting() ? 20 : -1) < 0) continue;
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
        if (open || !Close(*pair)) {
          ++pair;
        } else {
          pair = m_pairs.erase(pair);
        }
      }
      if (fds[1].revents) Accept();
    }
  }

 private:
  void Command(const std::string& line) {
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (word == "after-commit") m_armed = Armed::AfterCommit;
    if (word == "before-commit") m_armed = Armed::BeforeCommit;
    if (word == "while-commit") m_armed = Armed::WhileCommit;
    if (word == "after-write") m_armed = Armed::AfterWrite;
    if (word == "keep-server") m_keepServer = true;
    if (word == "refuse") m_refuse = true;
    if (word == "refuse-at-cut") m_refuseAtCut = true;
    if (word == "refuse-for") m_refuseForMs = std::atoi(rest.c_str());
    if (word == "at-cut") m_atCut = rest;
    if (word == "slow") m_slowMs = std::atoi(rest.c_str());
    if (word == "accept") {
      m_refuse = false;
      m_refuseUntil.reset();
      m_slowMs = 0;
    }
    std::cout << "ok" << std::endl;
  }

  // Whether something waits for its time: a refusal that ends, a command at work, a connection
  // held back.
  bool Waiting() const { return m_refuseUntil || m_running > 0 || !m_held.empty(); }

  void Timers() {
    if (m_refuseUntil && Clock::now() >= *m_refuseUntil) {
      m_refuseUntil.reset();
      m_refuse = false;
    }
    if (m_running > 0 && waitpid(m_running, nullptr, WNOHANG) == m_running) {
      m_running = 0;
      m_refuse = false;
    }
    for (auto held = m_held.begin(); held != m_held.end();) {
      if (Clock::now() < held->until) {
        ++held;
        continue;
      }
      Connect(held->client);
      held = m_held.erase(held);
    }
  }

  void Accept() {
    const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    if (m_slowMs > 0 && !m_refuse) {
      m_held.push_back({client, Clock::now() + std::chrono::milliseconds(m_slowMs)});
      return;
    }
    Connect(client);
  }

  void Connect(int client) {
    const int server = m_refuse ? -1 : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

  // Closes the pair's sides, or its client's alone when its server's side is kept: true when the
  // pair is gone.
  static bool Close(Pair& pair) {
    if (pair.client >= 0) close(pair.client);
    pair.client = -1;
    if (pair.serverKept) return false;
    if (pair.server >= 0) close(pair.server);
    pair.server = -1;
    return true;
  }

  // The pair's connection is cut: false, for FromClient and FromServer to return (the client's
  // side goes, and the server's unless it is kept).
  bool Cut(Pair& pair) {
    pair.serverKept = std::exchange(m_keepServer, false);
    if (m_refuseAtCut) m_refuse = true;
    m_refuseAtCut = false;
    if (m_refuseForMs > 0) {
      m_refuse = true;
      m_refuseUntil = Clock::now() + std::chrono::milliseconds(std::exchange(m_refuseForMs, 0));
    }
    if (!m_atCut.empty()) {
      m_refuse = true;
      m_running = fork();
      if (m_running == 0) {
        // The command talks neither to the test nor through the relay's connections (they are
        // closed as it starts).
        const int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(none, 1);
        execl("/bin/sh", "sh", "-c", m_atCut.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      if (m_running < 0) m_running = 0;
      m_atCut.clear();
    }
    std::cout << "cut" << std::endl;
    return false;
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
      } else if (m_armed == Armed::AfterWrite && !pair.cutAtWrite) {
        m_armed = Armed::None;
        pair.cutAtWrite = true;
      } else if (m_armed != Armed::None && m_armed != Armed::AfterWrite && CommitOf(message)) {
        const Armed armed = std::exchange(m_armed, Armed::None);
        if (armed == Armed::BeforeCommit) {
          Send(pair.server, out);
          return Cut(pair);
        }
        if (armed == Armed::WhileCommit) {
          const bool sent = Send(pair.server, out + message);
          close(pair.client);
          pair.client = -1;
          pair.closeAtAnswer = true;
          Cut(pair);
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

  // The CommandComplete of an INSERT, UPDATE or DELETE.
  static bool WriteAnswer(const std::string& message) {
    if (message[0] != 'C') return false;
    for (const char* tag : {"INSERT ", "UPDATE ", "DELETE "})
      if (message.compare(5, 7, tag) == 0) return true;
    return false;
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
    if (!Receive(pair.server, pair.fromServer)) {
      pair.serverKept = false;  // the server has closed it: nothing is kept open any more
      return false;
    }
    std::string& bytes = pair.fromServer;
    // A kept server side whose client is cut: what it sends goes nowhere.
    if (pair.serverKept) {
      bytes.clear();
      return true;
    }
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
        if (pair.cutAtAnswer) return Cut(pair);
        return false;
      }
      if (pair.cutAtWrite && WriteAnswer(message)) {
        if (pair.client >= 0) Send(pair.client, out);
        return Cut(pair);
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
  bool m_keepServer = false;
  bool m_refuse = false;
  bool m_refuseAtCut = false;
  int m_refuseForMs = 0;
  std::optional<Clock::time_point> m_refuseUntil;
  std::string m_atCut;
  pid_t m_running = 0;  // the at-cut command at work
  int m_slowMs = 0;
  std::list<Held> m_held;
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
