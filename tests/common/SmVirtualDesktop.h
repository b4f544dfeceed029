#pragma once
// Tests whose fault shows only where a window manager frames the windows and gives the focus
// between them: such a test runs again in a process of its own on the X11 platform, on a virtual
// display (Xvfb, on a display number it finds free) with openbox managing its windows.
// scripts/setup.sh installs both.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

// Xvfb and openbox on it, ended with the object.
class CVirtualDesktop {
 public:
  ~CVirtualDesktop() {
    for (QProcess* process : {&m_windowManager, &m_server}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(5000);
    }
  }

  // Starts both and waits until the window manager manages the screen; says what failed.
  std::string Start() {
    // -displayfd: the server takes the first free display and writes its number once it takes
    // connections, so runs beside each other never meet.
    m_server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1366x768x24"});
    if (!m_server.waitForStarted(5000))
      return "Xvfb does not start: " + Text(m_server.errorString());
    while (!m_server.canReadLine()) {
      if (!m_server.waitForReadyRead(10000)) return "Xvfb gave no display number";
    }
    m_display = ":" + QString::fromLatin1(m_server.readLine()).trimmed();
    // openbox runs its startup command once it manages the screen.
    const QString ready = m_dir.filePath("ready");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start("openbox", {"--sm-disable", "--startup", "touch '" + ready + "'"});
    if (!m_windowManager.waitForStarted(5000))
      return "openbox does not start: " + Text(m_windowManager.errorString());
    if (!QTest::qWaitFor([&] { return QFile::exists(ready); }, 20000))
      return "openbox does not manage the screen";
    return "";
  }

  const QString& Display() const { return m_display; }
  qint64 WindowManagerPid() const { return m_windowManager.processId(); }

 private:
  static std::string Text(const QString& text) { return text.toStdString(); }

  QTemporaryDir m_dir;
  QProcess m_server;
  QProcess m_windowManager;
  QString m_display;
};

// Runs the test of this program named `test` on the desktop; its output when it failed.
inline ::testing::AssertionResult SmRunFramed(const CVirtualDesktop& desktop, const QString& test) {
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", desktop.Display());
  // A test may hold the window manager a moment (SIGSTOP) to see the program while it is busy.
  env.insert("SM_WINDOW_MANAGER_PID", QString::number(desktop.WindowManagerPid()));
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test});
  const bool finished = run.waitForFinished(120000);
  if (!finished) run.kill();
  run.waitForFinished(5000);
  const QString output = QString::fromUtf8(run.readAll());
  // A filter that matches nothing passes too: the test must have run.
  if (finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
      output.contains("[       OK ] " + test)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << test.toStdString() << " under a window manager"
         << (finished ? "" : " did not end within 120 s and was ended") << ":\n"
         << output.toStdString();
}

// Presses `keys` ("alt+F4", "Return") as the clerk's keyboard does, through the X server of the
// program's display (xdotool, by the XTEST extension): the window manager takes the keys that are
// its own (Alt+F4 closes the window with the focus), the window with the focus the others. Returns
// once the X server has them; false when they could not be sent (scripts/setup.sh installs
// xdotool). Safe on any thread.
inline bool SmPressThroughWindowManager(const char* keys) {
  char program[] = "xdotool";
  char command[] = "key";
  char clear[] = "--clearmodifiers";
  std::string pressed = keys;
  char* argv[] = {program, command, clear, pressed.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Clicks the left button `times` times in a row (2: a double click) at the point `x`, `y` of the
// screen, as the clerk's mouse does, through the X server of the program's display: the window
// manager sees the click as well (it raises the window clicked). The pointer comes to the point
// from a corner of the screen: xdotool waits for it to move there, 15 s where it stood there
// already. Safe on any thread.
inline bool SmClickThroughWindowManager(int x, int y, int times = 1) {
  const std::string corner = x == 0 && y == 0 ? "1" : "0";
  std::vector<std::string> args = {"xdotool",
                                   "mousemove",
                                   corner,
                                   corner,
                                   "mousemove",
                                   "--sync",
                                   std::to_string(x),
                                   std::to_string(y),
                                   "click",
                                   "--repeat",
                                   std::to_string(times),
                                   "--delay",
                                   "80",
                                   "1"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A test that runs others of its program on a desktop of its own.
class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fault = m_desktop.Start();
    ASSERT_EQ(fault, "") << "(scripts/setup.sh installs Xvfb and openbox)";
  }
  CVirtualDesktop m_desktop;
};
