// The program's wait for work on another thread (a statement at the server), as the clerk meets
// it: what he gives meanwhile is dropped to the wait's very end, no window closes under it, the end
// of the session comes after it, a box that comes up in its middle has the keys, and the busy note
// is put up on the user interface's thread alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/SmMessage.h"
#include "platform/SmWaitForWork.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Work that ends on the `ends`-th look of the wait (the first look is the short one before the busy
// note), each look waiting as long as it is given; `atLook(n)` runs at the n-th look, before it
// answers.
bool WaitForLooks(int ends, const std::function<void(int)>& atLook = {},
                  Clock::time_point deadline = Clock::now() + std::chrono::seconds(60)) {
  int look = 0;
  return SmWaitForWork(
      [&](milliseconds) {
        ++look;
        if (atLook) atLook(look);
        return look >= ends;
      },
      deadline);
}

// The busy notes put up, and how many of them were put up off the user interface's thread.
std::atomic<int> g_notes = 0;
std::atomic<int> g_notesOffThread = 0;

std::unique_ptr<CSmBusyNote> CountedNote() {
  ++g_notes;
  if (QThread::currentThread() != qApp->thread()) ++g_notesOffThread;
  return std::make_unique<CSmBusyNote>();
}

class CountedNotes {
 public:
  CountedNotes() {
    g_notes = 0;
    g_notesOffThread = 0;
    SmSetBusyNoteMaker(&CountedNote);
  }
  ~CountedNotes() { SmSetBusyNoteMaker(nullptr); }
  CountedNotes(const CountedNotes&) = delete;
  CountedNotes& operator=(const CountedNotes&) = delete;
};

// Work on another thread that takes `ms` and ends, waited for on that thread.
bool WaitOnAnotherThread(milliseconds ms) {
  bool returned = false;
  std::thread([&] {
    const auto ends = Clock::now() + ms;
    returned = SmWaitForWork(
        [&](milliseconds most) {
          std::this_thread::sleep_for(std::min(most, milliseconds(20)));
          return Clock::now() >= ends;
        },
        Clock::now() + std::chrono::seconds(30));
  }).join();
  return returned;
}

// The application's own handling of the session's end (QEvent::Quit: every window closed, the
// event loops left) is taken by the test: it counts the ends that reached the application, and
// those that reached it while the wait was on.
class CSessionEnds : public QObject {
 public:
  CSessionEnds() { qApp->installEventFilter(this); }
  ~CSessionEnds() override { qApp->removeEventFilter(this); }
  CSessionEnds(const CSessionEnds&) = delete;
  CSessionEnds& operator=(const CSessionEnds&) = delete;

  bool waiting = false;
  int came = 0;
  int cameWhileWaiting = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Quit || watched != qApp) return false;
    ++came;
    if (waiting) ++cameWhileWaiting;
    return true;
  }
};

}  // namespace

// A key typed and a click given as the work ends, after the wait's last pass over the windows:
// they are dropped with the rest, not run once the program goes on.
TEST(WaitForWork, DropsWhatTheClerkGaveToItsVeryEnd) {
  QWidget window;
  QLineEdit field(&window);
  QPushButton button("确定", &window);
  field.move(0, 0);
  button.move(0, 40);
  window.show();
  field.setFocus();
  QApplication::processEvents();
  int clicked = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicked; });
  const QPoint middle = button.rect().center();
  // Made here: a key event names the keyboard, which Qt makes the first time it is asked.
  auto key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  auto press =
      std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, middle, button.mapToGlobal(middle),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  auto release =
      std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, middle, button.mapToGlobal(middle),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // The work ends at the third look, the busy note up since the second: the key and the click
  // come in the moment between the last pass and the end.
  EXPECT_TRUE(WaitForLooks(3, [&](int look) {
    if (look != 3) return;
    QCoreApplication::postEvent(&field, key.release());
    QCoreApplication::postEvent(&button, press.release());
    QCoreApplication::postEvent(&button, release.release());
  }));
  QApplication::processEvents();
  EXPECT_EQ(field.text().toStdString(), "") << "a key typed as the wait ended ran after it";
  EXPECT_EQ(clicked, 0) << "a click given as the wait ended ran after it";
}

// The busy note is a window: it is put up on the user interface's thread, and by no wait on
// another thread (a connection's own thread, a look-up's).
TEST(WaitForWork, PutsUpTheBusyNoteOnlyOnTheUserInterfacesThread) {
  const CountedNotes notes;
  std::unique_ptr<CSmBusyNote> offThread;
  std::thread([&] { offThread = SmPutUpBusyNote(); }).join();
  EXPECT_TRUE(offThread == nullptr);
  EXPECT_TRUE(WaitOnAnotherThread(milliseconds(600)));
  EXPECT_EQ(g_notesOffThread, 0) << "a busy note was put up off the user interface's thread";
  EXPECT_EQ(g_notes, 0);
  // The same wait on the user interface's thread puts it up, once.
  const auto ends = Clock::now() + milliseconds(600);
  EXPECT_TRUE(SmWaitForWork(
      [&](milliseconds most) {
        std::this_thread::sleep_for(std::min(most, milliseconds(20)));
        return Clock::now() >= ends;
      },
      Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(g_notes, 1);
  EXPECT_EQ(g_notesOffThread, 0);
}

// A busy note lets the window system's events through until it shows (what paints it, and the
// windows below it): a key typed and a close asked for meanwhile are dropped with the rest, in a
// wait and wherever the note is put up (the look-up of a commit).
TEST(WaitForWork, NothingTheClerkGivesRunsWhileTheBusyNoteComesUp) {
  static QLineEdit* field = nullptr;
  static QWidget* window = nullptr;
  QWidget shown;
  QLineEdit typed(&shown);
  shown.show();
  typed.setFocus();
  QApplication::processEvents();
  field = &typed;
  window = &shown;
  // Made here: a key event names the keyboard, which Qt makes the first time it is asked.
  static std::unique_ptr<QKeyEvent> key;
  SmSetBusyNoteMaker([]() -> std::unique_ptr<CSmBusyNote> {
    if (key) QCoreApplication::postEvent(field, key.release());
    QMetaObject::invokeMethod(
        window, [] { window->close(); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    return std::make_unique<CSmBusyNote>();
  });
  key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_TRUE(WaitForLooks(3));
  key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
  EXPECT_NE(SmPutUpBusyNote(), nullptr);
  SmSetBusyNoteMaker(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(typed.text().toStdString(), "") << "a key typed as the busy note came up ran";
  EXPECT_TRUE(shown.isVisible()) << "a window closed as the busy note came up";
}

// Every way a window is asked to close while the program waits: the main window, a document
// window, a dialog, and the end of the session, which closes them all. No window closes under the
// work; the session's end comes once, after the wait.
TEST(WaitForWork, NoWindowClosesUnderItAndTheSessionEndsAfterIt) {
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  QPointer<QMdiSubWindow> document = area->addSubWindow(new QLineEdit);
  QDialog dialog(&main);
  main.show();
  document->show();
  dialog.show();
  QApplication::processEvents();
  CSessionEnds ends;
  ends.waiting = true;
  EXPECT_TRUE(WaitForLooks(4, [&](int look) {
    if (look != 2) return;
    for (QWidget* window : {static_cast<QWidget*>(&main), static_cast<QWidget*>(document.data()),
                            static_cast<QWidget*>(&dialog)})
      QMetaObject::invokeMethod(
          window, [window] { window->close(); }, Qt::QueuedConnection);
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
  }));
  ends.waiting = false;
  EXPECT_TRUE(main.isVisible()) << "the main window closed under the wait";
  ASSERT_FALSE(document.isNull()) << "the document window closed under the wait";
  EXPECT_TRUE(document->isVisible()) << "the document window closed under the wait";
  EXPECT_TRUE(dialog.isVisible()) << "the dialog closed under the wait";
  EXPECT_EQ(ends.cameWhileWaiting, 0) << "the session ended under the wait";
  QApplication::processEvents();
  EXPECT_EQ(ends.came, 1)
      << "the end of the session asked for during the wait is kept for after it";
  // Once the wait is over, a window closes as it is asked to.
  EXPECT_TRUE(dialog.close());
  EXPECT_FALSE(dialog.isVisible());
}

// A box that comes up in the middle of the wait (some path shows one) has the keys: the clerk
// answers it, and the wait goes on after it. The work ended while the box stood past the wait's
// deadline: the wait says it ended.
TEST(WaitForWork, ABoxThatComesUpInItsMiddleTakesTheKeysAndTheWaitGoesOnAfterIt) {
  const auto deadline = Clock::now() + milliseconds(1500);
  std::atomic<bool> workEnded = false;
  std::atomic<QMessageBox*> shown = nullptr;
  int answer = 0;
  auto escape = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The clerk reads the box, and presses Escape once the deadline has passed and the work ended.
  std::thread clerk([&] {
    while (!shown) std::this_thread::sleep_for(milliseconds(20));
    while (Clock::now() < deadline + milliseconds(200))
      std::this_thread::sleep_for(milliseconds(20));
    workEnded = true;
    QCoreApplication::postEvent(shown.load(), escape.release());
  });
  const bool returned = SmWaitForWork(
      [&, look = 0](milliseconds) mutable {
        if (++look == 2) {
          QMetaObject::invokeMethod(
              qApp,
              [&] {
                QMessageBox box(QMessageBox::Warning, "甘蔗结算", "串口已断开！", QMessageBox::Ok);
                box.show();
                shown = &box;
                answer = box.exec();
                shown = nullptr;
              },
              Qt::QueuedConnection);
        }
        return workEnded.load();
      },
      deadline);
  clerk.join();
  EXPECT_EQ(answer, QMessageBox::Ok) << "the box did not take the clerk's Escape";
  EXPECT_TRUE(returned) << "the work that ended while the box stood was given up";
}
