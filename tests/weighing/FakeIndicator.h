#pragma once
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <string>

#include "tests/common/SmTestMain.h"

// A pseudo-terminal pair standing in for an indicator on a serial cable; the slave side is raw
// so that CR and bytes with the high bit pass unchanged.
//
// The line is named by a link of this test program's own: the lock files of serial lines lie in
// one folder of the machine, named after the device, and the number of a pseudo-terminal
// another test has just let go comes back at once, while that test may still hold its lock.
class FakeIndicator {
 public:
  FakeIndicator() {
    char device[256] = {};
    if (openpty(&m_master, &m_slave, device, nullptr, nullptr) != 0) return;
    termios raw{};
    tcgetattr(m_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
    static std::atomic<int> made = 0;
    const std::string name = SmTestHome() + "/ttyIndicator" + std::to_string(++made);
    if (symlink(device, name.c_str()) != 0) return;
    m_device = device;
    m_name = name;
  }
  ~FakeIndicator() {
    CloseMaster();
    if (m_slave >= 0) close(m_slave);
    if (!m_name.empty()) unlink(m_name.c_str());
  }
  FakeIndicator(const FakeIndicator&) = delete;
  FakeIndicator& operator=(const FakeIndicator&) = delete;

  const std::string& Name() const { return m_name; }
  bool Send(const std::string& bytes) const {
    return write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // The indicator's end closed: the line hangs up and its device goes with it.
  void CloseMaster() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
  }
  // The line hung up while its device stays (as a line whose carrier drops); false where the
  // system allows it only to an administrator.
  bool HangUp() const { return ioctl(m_slave, TIOCVHANGUP) == 0; }
  // Every other reader of the line in this process fails its next read: its descriptor of the
  // line reads a folder from now on. The number of descriptors so broken.
  int BreakReaders() const {
    int broken = 0;
    const int folder = open("/", O_RDONLY | O_DIRECTORY);
    for (const QString& entry : QDir("/proc/self/fd").entryList(QDir::System | QDir::Files)) {
      const int fd = entry.toInt();
      if (fd == m_slave || fd == folder ||
          QFile::symLinkTarget("/proc/self/fd/" + entry).toStdString() != m_device)
        continue;
      broken += dup2(folder, fd) == fd ? 1 : 0;
    }
    close(folder);
    return broken;
  }

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_device;  // the pseudo-terminal
  std::string m_name;    // the link the tests give the serial port
};
