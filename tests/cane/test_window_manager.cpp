// Tests whose fault shows only where windows have a frame: the window manager draws a title bar
// around each window and places it by that frame, which offscreen windows do not have. Each such
// test runs again here under a window manager (tests/common/SmVirtualDesktop.h).
#include <gtest/gtest.h>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/SmMessage.h"
#include "tests/common/SmVirtualDesktop.h"
#include "tests/common/SmWindowStack.h"
#include "ui/SmWaitWnd.h"

namespace {

// The 增加 cards reopen where the clerk left them, their frame and not their client area there:
// placed by the client area, each opening climbs the height of its title bar.
TEST_F(WindowManagerTest, AddCardsReopenWhereTheyWereLeft) {
  EXPECT_TRUE(SmRunFramed(m_desktop, "TsPlaceDirsTest.AddCardsReopenWhereTheyWereLeft"));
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
  EXPECT_TRUE(SmRunFramed(m_desktop, "BusyNote.TheWindowABoxCoveredIsDrawnBeforeTheWorkGoesOn"));
}

// Another program's window (another station's, on the same desktop) opened while the busy note
// of long work shows comes above the note, as above any window of the working program: the note
// stands above the window it came from only. A tip would stay above every window of every
// program, in the middle of the other station's dialog and across its boxes, until the work
// ended.
TEST(BusyNote, AnotherProgramsWindowComesAboveIt) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
  QDialog window;
  auto* field = new QLineEdit(&window);
  window.setGeometry(40, 60, 600, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  CSmWaitWnd wait;
  const QRect note = wait.Window()->frameGeometry();
  ASSERT_TRUE(wait.Window()->isVisible());
  // The window manager gives the note no focus: the clerk's field keeps it.
  QTest::qWait(300);
  EXPECT_EQ(QApplication::activeWindow(), &window);
  EXPECT_EQ(QApplication::focusWidget(), field);
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("SM_OTHER_PROGRAM", "1");
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=BusyNote.AWindowOfAnotherProgram"});
  ASSERT_TRUE(other.waitForStarted(10000));
  while (!other.readAllStandardOutput().contains("shown")) {
    ASSERT_TRUE(other.waitForReadyRead(30000)) << "the other program shows no window";
  }
  QTest::qWait(300);
  const QImage screen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, note.x(), note.y(), note.width(), note.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
  other.closeWriteChannel();
  other.waitForFinished(10000);
  int notCovered = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) notCovered += screen.pixel(x, y) != qRgb(0, 0, 128);
  EXPECT_EQ(notCovered, 0) << "the note stands above the other program's window";
}

// The other program of the test above: one window of a single colour over the middle of the
// screen, until its input ends.
TEST(BusyNote, AWindowOfAnotherProgram) {
  if (!std::getenv("SM_OTHER_PROGRAM")) GTEST_SKIP() << "the other program of a test";
  QDialog window;
  window.setStyleSheet("background: rgb(0, 0, 128)");
  QRect place(0, 0, 700, 400);
  place.moveCenter(QGuiApplication::primaryScreen()->geometry().center());
  window.setGeometry(place);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(300);
  std::puts("shown");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
}

TEST_F(WindowManagerTest, AnotherProgramsWindowComesAboveTheBusyNote) {
  EXPECT_TRUE(SmRunFramed(m_desktop, "BusyNote.AnotherProgramsWindowComesAboveIt"));
}

// How many times a window was hidden.
class CHideCount : public QObject {
 public:
  explicit CHideCount(QWidget* window) : m_window(window) { window->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::Hide) ++count;
    return false;
  }

 private:
  QWidget* m_window;
};

// Whether the X server answers this program within `ms`: it answers none while another program
// holds it to itself (a window manager does as it puts a window up or takes one down).
bool DisplayAnswersWithin(std::chrono::milliseconds ms) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  const xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(connection);
  xcb_flush(connection);
  const auto until = std::chrono::steady_clock::now() + ms;
  while (std::chrono::steady_clock::now() < until) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection, asked.sequence, &reply, &error)) {
      std::free(reply);
      std::free(error);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  xcb_discard_reply(connection, asked.sequence);
  return false;
}

// Stops the window manager (SIGSTOP) at a moment it does not hold the X server to itself: stopped
// in such a moment it would hold every other program, this test too, until it went on.
bool StopWhileTheDisplayIsFree(pid_t windowManager) {
  for (int tries = 0; tries < 20; ++tries) {
    if (kill(windowManager, SIGSTOP) != 0) return false;
    if (DisplayAnswersWithin(std::chrono::seconds(2))) return true;
    kill(windowManager, SIGCONT);
    QTest::qWait(200);
  }
  return false;
}

// The clerk clicks the window under the busy note before the window manager has put the note up
// (the machine is busy): the note is left to the window manager, which puts it up above that
// window. Hidden and shown again in the middle of its putting it up, it may be lost to it.
TEST(BusyNote, AClickBeforeTheWindowManagerHasTheNoteLeavesItToTheWindowManager) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
  const auto windowManager =
      static_cast<pid_t>(qEnvironmentVariableIntValue("SM_WINDOW_MANAGER_PID"));
  ASSERT_GT(windowManager, 0) << "the window manager's process is not known";
  QDialog window;
  window.setGeometry(40, 60, 600, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(StopWhileTheDisplayIsFree(windowManager))
      << "the window manager kept the display to itself every time it was stopped";
  CSmWaitWnd wait;
  QWidget* note = wait.Window();
  CHideCount hidden(note);
  const bool whileHeld = SmBusyNotesUpAgain(true);
  ASSERT_EQ(kill(windowManager, SIGCONT), 0);
  EXPECT_FALSE(whileHeld) << "the note was said shown again before the window manager had it";
  EXPECT_EQ(hidden.count, 0) << "the note was hidden while the window manager was putting it up";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(note, 20000))
      << "the window manager never put up the note";
  EXPECT_TRUE(SmBusyNotesUpAgain(true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return SmStandsOnTop(note); }, 10000))
      << "the note stands below the window: " << SmStackedWindows();
}

TEST_F(WindowManagerTest, AClickBeforeTheWindowManagerHasTheBusyNote) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop, "BusyNote.AClickBeforeTheWindowManagerHasTheNoteLeavesItToTheWindowManager"));
}

}  // namespace
