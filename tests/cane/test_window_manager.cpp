// Tests whose fault shows only where windows have a frame: the window manager draws a title bar
// around each window and places it by that frame, which offscreen windows do not have. Each such
// test runs again here in a process of its own on the X11 platform, on a virtual display (Xvfb,
// on a display number it finds free) with openbox managing its windows. scripts/setup.sh
// installs both.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/SmMessage.h"
#include "ui/SmWaitWnd.h"

namespace {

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

 private:
  static std::string Text(const QString& text) { return text.toStdString(); }

  QTemporaryDir m_dir;
  QProcess m_server;
  QProcess m_windowManager;
  QString m_display;
};

// Runs the test of this program named `test` on the desktop; its output when it failed.
::testing::AssertionResult RunFramed(const CVirtualDesktop& desktop, const QString& test) {
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", desktop.Display());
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
  return ::testing::AssertionFailure() << test.toStdString() << " under a window manager:\n"
                                       << output.toStdString();
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fault = m_desktop.Start();
    ASSERT_EQ(fault, "") << "(scripts/setup.sh installs Xvfb and openbox)";
  }
  CVirtualDesktop m_desktop;
};

// The 增加 cards reopen where the clerk left them, their frame and not their client area there:
// placed by the client area, each opening climbs the height of its title bar.
TEST_F(WindowManagerTest, AddCardsReopenWhereTheyWereLeft) {
  EXPECT_TRUE(RunFramed(m_desktop, "TsPlaceDirsTest.AddCardsReopenWhereTheyWereLeft"));
}

// A box that long work under the busy note shows (a read another workstation holds, a lost
// connection): once the clerk has answered it, the window it covered is drawn again before the
// work goes on, so that no picture of the box stays on it while the program works.
TEST(BusyNote, TheWindowABoxCoveredIsDrawnBeforeTheWorkGoesOn) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
  CSmMessageService& messages = CSmMessageService::Instance();
  messages.SetTestMode(false);
  QDialog window;
  window.setStyleSheet("background: white");
  window.setGeometry(40, 60, 600, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(300);
  CSmWaitWnd wait;
  // The clerk answers the box a moment after it shows; where it stood is kept.
  QRect box;
  QTimer clerk;
  QObject::connect(&clerk, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown || !shown->isVisible()) return;
    box = shown->frameGeometry();
    shown->defaultButton()->click();
  });
  clerk.start(300);
  SmMessageBox(
      "另一工作站正在恢复当前年度的数据，数据没有读出，没有作任何修改，请在数据恢复完成后再试！",
      SM_MB_ICONERROR);
  clerk.stop();
  messages.SetTestMode(true);
  // The work goes on here, holding the program: what the screen shows now stays.
  const QRect covered = box.intersected(window.geometry());
  ASSERT_FALSE(covered.isEmpty());
  const QImage screen =
      QGuiApplication::primaryScreen()
          ->grabWindow(0, covered.x(), covered.y(), covered.width(), covered.height())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
  const QImage drawn = window.grab(QRect(window.mapFromGlobal(covered.topLeft()), covered.size()))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(screen == drawn) << "the picture of the box stays on the window";
}

TEST_F(WindowManagerTest, TheWindowABoxCoveredIsDrawnBeforeTheWorkGoesOn) {
  EXPECT_TRUE(RunFramed(m_desktop, "BusyNote.TheWindowABoxCoveredIsDrawnBeforeTheWorkGoesOn"));
}

}  // namespace
