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
//   accept          they pass again, at once;
//   delay MS        every message either way of a connection made from now on passes MS
//                   milliseconds after it came (a slow link; 0: at once again);
//   hold            nothing passes any more either way on the connections open now and those
//                   made from now on, and none is closed: a server, or a relay, that hangs with
//                   its sockets kept, whose machine's network answers the station's keepalives;
//   hold-at-commit  so is the next COMMIT held, with all that comes after it on its connection;
//   release         what was held passes, and so does all that comes from now on;
//   hold-after K    a connection made from now on is held once its K-th message from the client
//                   has passed (the start-up message is the first; a request for encryption is
//                   not counted), as a server that falls silent at that step of the log-in or
//                   after; 0: none is held so;
//   cut-after K     a connection made from now on is closed, both its sides, once its K-th
//                   message from the client has passed (counted as hold-after counts), as a
//                   network that breaks at that step of the log-in or after; 0: none is;
//   cut-after-server K  so is one once the K-th message of the server has passed to the client
//                   (a one-byte answer to a request for encryption is not counted);
//   count           says "connections N", the connections taken so far, before its "ok";
//   traffic         says "traffic M T N", the client's messages passed so far on every
//                   connection (a request for encryption not counted), the turns they took (the
//                   times the client sent after the server had answered, or first on its
//                   connection, the request for encryption among them: each a round trip, what a
//                   link's latency is paid for once each way), and the messages of the newest
//                   connection, before its "ok".
// Started with "own-network" after the server's address and port, it listens on a network of its
// own instead: a network namespace reached from here over a pair of virtual links, its addresses
// derived from the relay's process id, so that relays running at once never meet. Its first line
// is then "port N at ADDRESS", or "no-network REASON" when it cannot make one (it needs root).
// Two more commands take its machine off that network and bring it back:
//   vanish          the link goes down on the relay's side: nothing the station sends arrives, and
//                   nothing comes back, not even a reset, as when the server's machine is off or
//                   the network is broken; no connection is closed;
//   vanish-at-cut   so does the next cut, in place of closing the connection it cuts;
//   return          the link is up again: new connections pass.
// It says "cut" when it has cut a connection, and ends when its input ends or it is told to end
// (SIGTERM), removing its network. A network a relay killed left behind is removed by the next
// relay that makes one. The cluster of the tests has no SSL: a request for it is answered by the
// server with one byte, which is passed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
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

// Runs a shell command, its output and errors gathered; true when it succeeded.
bool Shell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  if (output) *output = text;
  return pclose(pipe) == 0;
}

// A network of the relay's own: a network namespace named after a free index and the relay's
// process, reached over a pair of virtual links whose addresses (two of 198.18.0.0/15, the range
// kept for tests of networks) the index gives. It lives as long as the object.
class Network {
 public:
  Network() = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;
  ~Network() {
    if (m_name.empty()) return;
    Shell("ip netns del " + m_name);
    Shell("ip link del " + m_hostLink);  // gone with the namespace, unless that was never made
  }

  // Makes it: false with `why` set when it cannot be made.
  bool Make(std::string* why) {
    RemoveLeftovers();
    const int pid = static_cast<int>(getpid());
    // The index is taken by making its links, which no other relay can make as well.
    for (int k = 0; k < kIndexes && m_name.empty(); ++k) {
      const int index = (pid + k) % kIndexes;
      const std::string link = "smr" + std::to_string(index);
      if (!Shell("ip link add " + link + "h type veth peer name " + link + "r", why)) {
        if (why->find("File exists") != std::string::npos) continue;
        return false;
      }
      m_name = "smrelay" + std::to_string(index) + "-" + std::to_string(pid);
      m_hostLink = link + "h";
      m_link = link + "r";
      m_address = Address(index, 2);
      return Shell("ip netns add " + m_name, why) &&
             Shell("ip link set " + m_link + " netns " + m_name, why) &&
             Shell("ip addr add " + Address(index, 1) + "/30 dev " + link + "h", why) &&
             Shell("ip link set " + link + "h up", why) &&
             Shell(Inside("ip addr add " + m_address + "/30 dev " + m_link), why) &&
             Shell(Inside("ip link set " + m_link + " up"), why);
    }
    if (m_name.empty()) *why = "no free index for a network of the relay's own";
    return !m_name.empty();
  }

  // A socket made inside it; -1 when none can be.
  int Socket() const {
    const int here = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
    int fd = -1;
    if (here >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0) {
      fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (setns(here, CLONE_NEWNET) != 0) {
        if (fd >= 0) close(fd);
        fd = -1;
      }
    }
    for (int open : {here, there})
      if (open >= 0) close(open);
    return fd;
  }

  const std::string& Address() const { return m_address; }
  // Takes the link down on the relay's side, or brings it up again. Brought up, the link forgets
  // on both sides that the other did not answer, as the neighbours' machines would learn it from
  // their next packet: the station's next connection passes at once, not "no route to host".
  bool Up(bool up) const {
    if (!up) return Shell(Inside("ip link set " + m_link + " down"));
    return Shell(Inside("ip link set " + m_link + " up")) &&
           Shell("ip neigh flush dev " + m_hostLink) &&
           Shell(Inside("ip neigh flush dev " + m_link));
  }

 private:
  static constexpr int kIndexes = 32768;

  static std::string Address(int index, int host) {
    const int at = index * 4 + host;
    return "198." + std::to_string(18 + (at >> 16)) + "." + std::to_string((at >> 8) & 255) + "." +
           std::to_string(at & 255);
  }
  std::string Inside(const std::string& command) const {
    return "ip netns exec " + m_name + " " + command;
  }
  // The networks of relays that were killed: their links go with them.
  static void RemoveLeftovers() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
      const std::string name = entry.path().filename().string();
      const size_t dash = name.rfind('-');
      if (name.rfind("smrelay", 0) != 0 || dash == std::string::npos) continue;
      const pid_t owner = std::atoi(name.c_str() + dash + 1);
      if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) Shell("ip netns del " + name);
    }
  }

  std::string m_name;
  std::string m_hostLink;
  std::string m_link;
  std::string m_address;
};

// What came of one side of a connection, held back until it is to pass (delay).
struct Late {
  Clock::time_point when;
  bool fromClient = false;
  std::string bytes;
};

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
  bool vanished = false;       // cut by the network vanishing: nothing passes, nothing closes
  bool held = false;           // what comes either way is kept until it is released
  int holdAfter = 0;           // held once this many of the client's messages have passed
  int cutAfter = 0;            // closed once this many of the client's messages have passed
  int cutAfterServer = 0;      // closed once this many of the server's messages have passed
  int messages = 0;            // the client's messages passed
  int serverMessages = 0;      // the server's messages passed
  bool answered = true;        // the server has sent since the client last did
  int id = 0;                  // the connections taken before it, and it
  int delayMs = 0;             // how long what comes is held back
  std::deque<Late> late;       // what came and waits for its time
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

  // Listens on the loopback address, or on the relay's own network (`network`).
  bool Listen(Network* network) {
    m_network = network;
    m_listen = network ? network->Socket() : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (network) inet_pton(AF_INET, network->Address().c_str(), &address.sin_addr);
    socklen_t length = sizeof address;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listen, 64) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return false;
    std::cout << "port " << ntohs(address.sin_port);
    if (network) std::cout << " at " << network->Address();
    std::cout << std::endl;
    return true;
  }

  // Relays until its input ends or `stop` (a signal's descriptor) is readable.
  void Run(int stop) {
    std::string commands;
    for (;;) {
      Timers();
      std::vector<pollfd> fds = {{0, POLLIN, 0}, {m_listen, POLLIN, 0}, {stop, POLLIN, 0}};
      for (const Pair& pair : m_pairs) {
        fds.push_back({pair.client, POLLIN, 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), Waiting() ? 5 : -1) < 0) continue;
      if (fds[2].revents) return;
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
      size_t k = 3;
      for (auto pair = m_pairs.begin(); pair != m_pairs.end() && k < fds.size(); k += 2) {
        bool open = true;
        if (pair->client >= 0 && fds[k].revents) open = Read(*pair, true);
        if (open && fds[k + 1].revents) open = Read(*pair, false);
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
    if (word == "delay") m_delayMs = std::atoi(rest.c_str());
    if (word == "vanish" && m_network) m_network->Up(false);
    if (word == "vanish-at-cut") m_vanishAtCut = m_network != nullptr;
    if (word == "return" && m_network) m_network->Up(true);
    if (word == "hold") {
      m_holding = true;
      for (Pair& pair : m_pairs) pair.held = true;
    }
    if (word == "hold-at-commit") m_holdAtCommit = true;
    if (word == "hold-after") m_holdAfter = std::atoi(rest.c_str());
    if (word == "cut-after") m_cutAfter = std::atoi(rest.c_str());
    if (word == "cut-after-server") m_cutAfterServer = std::atoi(rest.c_str());
    if (word == "count") std::cout << "connections " << m_connections << std::endl;
    if (word == "traffic")
      std::cout << "traffic " << m_messages << " " << m_turns << " " << m_newestMessages
                << std::endl;
    // Passed as the relay next looks at its timers, before it polls its connections again.
    if (word == "release") m_releasing = true;
    if (word == "accept") {
      m_refuse = false;
      m_refuseUntil.reset();
      m_slowMs = 0;
    }
    std::cout << "ok" << std::endl;
  }

  // Whether something waits for its time: a refusal that ends, a command at work, a connection
  // held back, what came and is held back.
  bool Waiting() const {
    return m_releasing || m_refuseUntil || m_running > 0 || !m_held.empty() ||
           std::any_of(m_pairs.begin(), m_pairs.end(),
                       [](const Pair& pair) { return !pair.late.empty(); });
  }

  void Timers() {
    if (std::exchange(m_releasing, false)) Release();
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
    for (auto pair = m_pairs.begin(); pair != m_pairs.end();) {
      if (PassLate(*pair) || !Close(*pair)) {
        ++pair;
      } else {
        pair = m_pairs.erase(pair);
      }
    }
  }

  // Reads what came on one side of the pair and passes it, now or, while messages are delayed,
  // once its time has come; false once the connection is to close.
  bool Read(Pair& pair, bool fromClient) {
    if (pair.delayMs <= 0 && pair.late.empty())
      return fromClient ? FromClient(pair, true) : FromServer(pair, true);
    std::string bytes;
    if (!Receive(fromClient ? pair.client : pair.server, bytes)) {
      if (!fromClient) pair.serverKept = false;
      return false;
    }
    pair.late.push_back(
        {Clock::now() + std::chrono::milliseconds(pair.delayMs), fromClient, std::move(bytes)});
    return true;
  }

  // Passes what was held back of the pair and whose time has come; false once the connection is
  // to close.
  bool PassLate(Pair& pair) {
    while (!pair.late.empty() && Clock::now() >= pair.late.front().when) {
      Late late = std::move(pair.late.front());
      pair.late.pop_front();
      if (late.fromClient && pair.client < 0) continue;
      std::string& into = late.fromClient ? pair.fromClient : pair.fromServer;
      into += late.bytes;
      if (!(late.fromClient ? FromClient(pair, false) : FromServer(pair, false))) return false;
    }
    return true;
  }

  // What the connections held passes now, and all that comes after it.
  void Release() {
    m_holding = false;
    m_holdAtCommit = false;
    for (auto pair = m_pairs.begin(); pair != m_pairs.end();) {
      pair->held = false;
      const bool open = FromClient(*pair, false) && FromServer(*pair, false);
      if (open || !Close(*pair)) {
        ++pair;
      } else {
        pair = m_pairs.erase(pair);
      }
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
    ++m_connections;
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
    pair.id = m_connections;
    m_newestMessages = 0;
    pair.client = client;
    pair.server = server;
    pair.delayMs = m_delayMs;
    pair.held = m_holding;
    pair.holdAfter = m_holdAfter;
    pair.cutAfter = m_cutAfter;
    pair.cutAfterServer = m_cutAfterServer;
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
    // The network vanishes in place of the cut: both sides stay open, and nothing passes.
    if (std::exchange(m_vanishAtCut, false)) {
      m_network->Up(false);
      pair.vanished = true;
      std::cout << "cut" << std::endl;
      return true;
    }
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
        // closed as it starts), and takes signals as any program does.
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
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

  // Passes the client's whole messages on, all that came at once in one write (read now with
  // `read`, else held back before); false once the connection is to close.
  bool FromClient(Pair& pair, bool read) {
    if (read && !Receive(pair.client, pair.fromClient)) return false;
    std::string& bytes = pair.fromClient;
    if (pair.vanished) {
      bytes.clear();
      return true;
    }
    if (pair.held) return true;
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
      bool counted = true;
      if (!pair.started) {
        const uint32_t code = length >= 8 ? ReadInt(message, 4) : 0;
        if (code == 80877103 || code == 80877104) {
          ++pair.rawAnswers;  // SSL or GSS encryption asked for: one byte answers
          counted = false;
        } else {
          pair.started = true;
        }
      } else if (m_holdAtCommit && CommitOf(message)) {
        // The COMMIT and all after it wait on the relay.
        m_holdAtCommit = false;
        pair.held = true;
        bytes.erase(0, at - length);
        std::cout << "cut" << std::endl;
        return Send(pair.server, out);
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
      if (counted) {
        ++pair.messages;
        ++m_messages;
        if (pair.id == m_connections) ++m_newestMessages;
      }
      if (std::exchange(pair.answered, false)) ++m_turns;
      // The connection breaks once this message has passed.
      if (counted && pair.messages == pair.cutAfter) {
        Send(pair.server, out);
        return false;
      }
      // The step this message makes is the last that passes: the rest waits on the relay.
      if (counted && pair.messages == pair.holdAfter) {
        pair.held = true;
        break;
      }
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

  // Passes the server's whole messages on, all that came at once in one write (read now with
  // `read`, else held back before); false once the connection is to close.
  bool FromServer(Pair& pair, bool read) {
    if (read && !Receive(pair.server, pair.fromServer)) {
      pair.serverKept = false;  // the server has closed it: nothing is kept open any more
      return false;
    }
    std::string& bytes = pair.fromServer;
    // A kept server side whose client is cut, or a vanished connection: what it sends goes
    // nowhere.
    if (pair.serverKept || pair.vanished) {
      bytes.clear();
      return true;
    }
    if (pair.held) return true;
    std::string out;
    size_t at = 0;
    for (;;) {
      if (pair.rawAnswers > 0) {
        if (bytes.size() == at) break;
        out += bytes[at++];
        --pair.rawAnswers;
        pair.answered = true;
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
      pair.answered = true;
      // The connection breaks once this message has passed.
      if (++pair.serverMessages == pair.cutAfterServer) {
        if (pair.client >= 0) Send(pair.client, out);
        return false;
      }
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
  int m_delayMs = 0;
  Network* m_network = nullptr;
  bool m_vanishAtCut = false;
  bool m_holding = false;       // connections made now are held
  bool m_holdAtCommit = false;  // the next COMMIT is held
  int m_holdAfter = 0;          // connections made now are held after this many messages
  int m_cutAfter = 0;           // connections made now are cut after this many messages
  int m_cutAfterServer = 0;     // and after this many of the server's
  int m_connections = 0;        // connections taken
  long long m_messages = 0;     // the clients' messages passed
  long long m_turns = 0;        // the turns they took
  int m_newestMessages = 0;     // the client's messages on the newest connection
  bool m_releasing = false;     // what is held passes at the next look at the timers
};

}  // namespace

int main(int argc, char** argv) {
  const bool ownNetwork = argc == 4 && std::string(argv[3]) == "own-network";
  if (argc != 3 && !ownNetwork) {
    std::cerr << "usage: " << argv[0] << " SERVER-ADDRESS SERVER-PORT [own-network]\n";
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a side closed meanwhile is seen as a failed write
  // Told to end, it ends as when its input ends, its network removed.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  const int stopped = signalfd(-1, &stop, SFD_CLOEXEC);
  Network network;
  std::string why;
  if (ownNetwork && !network.Make(&why)) {
    for (char& c : why)
      if (c == '\n') c = ' ';
    std::cout << "no-network " << why << std::endl;
    return 1;
  }
  Relay relay(argv[1], std::atoi(argv[2]));
  if (!relay.Listen(ownNetwork ? &network : nullptr)) return 1;
  relay.Run(stopped);
  return 0;
}
