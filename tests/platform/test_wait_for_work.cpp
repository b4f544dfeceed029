// The program's wait for work on another thread (a statement at the server), as the clerk meets
// it: what he gives meanwhile is dropped to the wait's very end, no window closes under it, the end
// of the session comes after it, a box that comes up in its middle has the keys, and the busy note
// is put up on the user interface's thread alone.
#include <gtest/gtest.h>

#include <time.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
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
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/SmMessage.h"
#include "platform/SmWaitForWork.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmWindowSystemInput.h"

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

// A wait for work that ends `ms` after it began, at the soonest: a statement's round trip.
bool WaitAtLeast(milliseconds ms) {
  const auto ends = Clock::now() + ms;
  return SmWaitForWork(
      [&](milliseconds most) {
        std::this_thread::sleep_until(std::min(ends, Clock::now() + most));
        return Clock::now() >= ends;
      },
      Clock::now() + std::chrono::seconds(60));
}

// A window with a field and a button, and what the clerk gives it as the window system gives it
// while the program works: a key, a click on the button and the window manager's close.
class CClerksWindow {
 public:
  CClerksWindow() : m_field(&m_window), m_button("确定", &m_window) {
    m_button.move(0, 40);
    m_window.show();
    m_field.setFocus();
    QApplication::processEvents();
    QObject::connect(&m_button, &QPushButton::clicked, [this] { ++m_clicked; });
  }
  void Give() {
    SmQueueAsTheWindowSystem(&m_field,
                             new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    const QPoint middle = m_button.rect().center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      SmQueueAsTheWindowSystem(
          &m_button,
          new QMouseEvent(type, middle, m_button.mapToGlobal(middle), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier));
    QMetaObject::invokeMethod(
        &m_window,
        [this] {
          QCloseEvent close;
          QSpontaneKeyEvent::setSpontaneous(&close);
          QCoreApplication::instance()->notify(m_window.windowHandle(), &close);
        },
        Qt::QueuedConnection);
  }
  // What ran of it once the action was over.
  void ExpectNothingRan() const {
    EXPECT_EQ(m_field.text().toStdString(), "") << "a key given during the action ran after it";
    EXPECT_EQ(m_clicked, 0) << "a click given during the action ran after it";
    EXPECT_TRUE(m_window.isVisible()) << "the window manager's close closed the window";
  }

 private:
  QWidget m_window;
  QLineEdit m_field;
  QPushButton m_button;
  int m_clicked = 0;
};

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
  int cameHeldOff = 0;  // while the clerk was held off

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Quit || watched != qApp) return false;
    ++came;
    if (waiting) ++cameWhileWaiting;
    if (SmClerkHeldOff()) ++cameHeldOff;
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

// An action of several waits, the busy note up in the first: the keys, the clicks, the closes and
// the end of the session the clerk gives between two waits, while work under a note of its own
// keeps the windows painted, and in the quiet start of a later wait, run nothing once the action
// is over, and the session ends after it. The action's own close of a window is done. Once the
// program waits for him again, his keys run.
TEST(WaitForWork, NothingTheClerkGivesInAnActionWithABusyNoteRunsAfterIt) {
  const CountedNotes notes;
  QWidget window;
  QLineEdit field(&window);
  QPushButton button("确定", &window);
  button.move(0, 40);
  QWidget other;
  window.show();
  other.show();
  field.setFocus();
  QApplication::processEvents();
  int clicked = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicked; });
  CSessionEnds ends;
  const QPoint middle = button.rect().center();
  // What the clerk gives: queued, as the window system queues it while the program works.
  const auto clerk = [&](const QString& typed) {
    SmQueueAsTheWindowSystem(&field,
                             new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, typed));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      SmQueueAsTheWindowSystem(
          &button, new QMouseEvent(type, middle, button.mapToGlobal(middle), Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                   Qt::NoModifier));
    // The window manager's close, and the session manager's end, come as the window system's
    // events are taken.
    QMetaObject::invokeMethod(
        &window,
        [&window] {
          QCloseEvent close;
          QSpontaneKeyEvent::setSpontaneous(&close);
          QCoreApplication::instance()->notify(window.windowHandle(), &close);
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        qApp,
        [] {
          QEvent quit(QEvent::Quit);
          QCoreApplication::sendEvent(qApp, &quit);
        },
        Qt::QueuedConnection);
  };
  EXPECT_TRUE(WaitForLooks(3));
  EXPECT_EQ(g_notes, 1);
  clerk("x");
  {
    const CSmLongWork work;
    QWidget note;
    SmAddBusyNote(&note, [] {});
    // The windows are painted at most every 200 ms.
    std::this_thread::sleep_for(milliseconds(250));
    SmKeepBusyNotePainted();
    clerk("y");
    SmRemoveBusyNote(&note);
  }
  EXPECT_TRUE(WaitForLooks(1, [&](int) { clerk("z"); }));
  EXPECT_TRUE(other.close()) << "the action's own close of a window was refused";
  SmEndCommand();
  QApplication::processEvents();
  EXPECT_EQ(field.text().toStdString(), "") << "a key given during the action ran after it";
  EXPECT_EQ(clicked, 0) << "a click given during the action ran after it";
  EXPECT_TRUE(window.isVisible()) << "a window closed as the action ended";
  EXPECT_EQ(ends.cameHeldOff, 0) << "the session ended before the action did";
  EXPECT_EQ(ends.came, 1) << "the end of the session asked for during the action is kept for after";
  EXPECT_FALSE(SmClerkHeldOff());
  SmQueueAsTheWindowSystem(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
  SmEndCommand();
  EXPECT_EQ(field.text().toStdString(), "b") << "the clerk's key after the action was dropped";
}

// An action made of many waits, each far shorter than the quiet time (the round trips of a save on
// a slow link): once they have passed it together the busy note comes up, once, and from then on
// the clerk is held off. What he gives between the waits runs nothing once the action is over.
TEST(WaitForWork, ShortWaitsThatTogetherPassTheQuietTimePutUpTheNoteAndHoldTheClerkOff) {
  const CountedNotes notes;
  CClerksWindow window;
  // 40 ms at least each, 20 of them: the quiet time is passed by the eighth at the latest.
  for (int k = 0; k < 20; ++k) {
    EXPECT_TRUE(WaitAtLeast(milliseconds(40)));
    window.Give();
  }
  EXPECT_EQ(g_notes, 1) << "the busy note did not come up once in an action of 800 ms of waits";
  EXPECT_TRUE(SmClerkHeldOff());
  SmEndCommand();
  window.ExpectNothingRan();
  EXPECT_FALSE(SmClerkHeldOff());
}

// Long work under a note of its own, with no wait in it (a report's reading on the data file):
// from the note on the clerk is held off, and what he gives meanwhile runs nothing once the action
// is over.
TEST(WaitForWork, NothingTheClerkGivesUnderANoteOfLongWorkRunsAfterIt) {
  CClerksWindow window;
  {
    QWidget note;
    SmAddBusyNote(&note, [] {});
    EXPECT_TRUE(SmClerkHeldOff());
    window.Give();
    SmRemoveBusyNote(&note);
  }
  SmEndCommand();
  window.ExpectNothingRan();
  EXPECT_FALSE(SmClerkHeldOff());
}

// Waits under a busy note already up (the log-in's reading of the year under its note): the clerk
// is held off between them too, and what he gives there runs nothing once the action is over.
TEST(WaitForWork, BetweenTheWaitsUnderANoteAlreadyUpTheClerkIsHeldOff) {
  const CountedNotes notes;
  CClerksWindow window;
  {
    const CSmLongWork work;
    QWidget note;
    SmAddBusyNote(&note, [] {});
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(WaitForLooks(3));
      window.Give();
    }
    SmRemoveBusyNote(&note);
  }
  EXPECT_EQ(g_notes, 0) << "a second note came up under the one up";
  SmEndCommand();
  window.ExpectNothingRan();
}

// The clerk's key that makes a shortcut of the window (Ctrl+S, a menu's command), given as the
// window system gives it, between the waits of an action with a busy note while its work lets the
// window system's events through: the shortcut does not run, during the action or after it. Once
// the action is over the same key runs it.
TEST(WaitForWork, AShortcutOfTheClerksKeyBetweenTheWaitsDoesNotRun) {
  const CountedNotes notes;
  QMainWindow window;
  window.setCentralWidget(new QLineEdit);
  QAction save("保存");
  save.setShortcut(QKeySequence("Ctrl+S"));
  window.addAction(&save);
  int saved = 0;
  QObject::connect(&save, &QAction::triggered, [&] { ++saved; });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(WaitForLooks(3));
  ASSERT_EQ(g_notes, 1);
  {
    const CSmLongWork work;
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(WaitForLooks(1));
  }
  SmEndCommand();
  EXPECT_EQ(saved, 0) << "the shortcut of a key given during the action ran";
  QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saved, 1) << "the shortcut's key after the action did not run it";
}

// One action puts up one busy note, which stays up between its waits to its end: a second wait of
// it, however long, shows no other.
TEST(WaitForWork, OneActionPutsUpOneNoteThatStaysUpToItsEnd) {
  const CountedNotes notes;
  EXPECT_TRUE(WaitForLooks(3));
  EXPECT_NE(SmTheActionsBusyNote(), nullptr) << "the note went down as the wait ended";
  EXPECT_TRUE(WaitForLooks(3));
  EXPECT_EQ(g_notes, 1) << "the action's note came up again in its second wait";
  SmEndCommand();
  EXPECT_EQ(SmTheActionsBusyNote(), nullptr) << "the note stayed up after its action";
}

// A box the action opens once its last wait is over (its words of the outcome) takes nothing the
// clerk gave while the note was up: a Return meant for the main window does not answer it.
TEST(WaitForWork, ABoxOpenedAfterTheLastWaitTakesNothingGivenBeforeIt) {
  const CountedNotes notes;
  EXPECT_TRUE(WaitForLooks(3));
  ASSERT_EQ(g_notes, 1);
  QDialog box;
  QLineEdit field(&box);
  // Queued while the action went on, before the box showed; the box is answered after them.
  SmQueueAsTheWindowSystem(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  QMetaObject::invokeMethod(
      &box, [&box] { box.accept(); }, Qt::QueuedConnection);
  box.exec();
  EXPECT_EQ(field.text().toStdString(), "") << "the box took a key given before it showed";
  EXPECT_FALSE(SmClerkHeldOff());
}

// Which windows take the keys in the middle of a wait: a modal box opened meanwhile only, not the
// main window, a dialog open before the wait (modal or not), nor a window shown meanwhile that is
// not modal.
TEST(WaitForWork, OnlyAModalBoxOpenedMeanwhileTakesTheKeys) {
  struct Case {
    const char* window;
    bool dialog;  // else the main window
    bool openedMeanwhile;
    bool modal;
    bool takesTheKeys;
  };
  const Case cases[] = {
      {"the main window", false, false, false, false},
      {"a modal dialog open before the wait", true, false, true, false},
      {"a dialog open before the wait", true, false, false, false},
      {"a window shown meanwhile, not modal", true, true, false, false},
      {"a modal box opened meanwhile", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    QMainWindow main;
    auto* mainField = new QLineEdit(&main);
    main.setCentralWidget(mainField);
    main.show();
    QDialog dialog(&main);
    dialog.setModal(c.modal);
    QLineEdit dialogField(&dialog);
    if (c.dialog && !c.openedMeanwhile) dialog.show();
    QApplication::processEvents();
    QLineEdit* field = c.dialog ? &dialogField : mainField;
    // A window shown meanwhile in every case, as the busy note is.
    QWidget note;
    auto key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_TRUE(WaitForLooks(4, [&](int look) {
      if (look == 2) note.show();
      if (look == 2 && c.openedMeanwhile) dialog.show();
      if (look == 3) QCoreApplication::postEvent(field, key.release());
    }));
    EXPECT_EQ(field->text() == "x", c.takesTheKeys);
  }
}

// A wait off the user interface's thread sleeps until its work ends, in `ended`: it does not look
// at the work over and over, taking a core meanwhile.
TEST(WaitForWork, AWaitOffTheUserInterfacesThreadSleeps) {
  std::mutex mutex;
  std::condition_variable changed;
  bool workEnded = false;
  long long cpuMs = -1;
  bool returned = false;
  std::thread waiting([&] {
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    returned = SmWaitForWork(
        [&](milliseconds most) {
          std::unique_lock lock(mutex);
          return changed.wait_for(lock, most, [&] { return workEnded; });
        },
        Clock::now() + std::chrono::seconds(30));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    cpuMs = (after.tv_sec - before.tv_sec) * 1000LL + (after.tv_nsec - before.tv_nsec) / 1000000;
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  {
    const std::lock_guard lock(mutex);
    workEnded = true;
  }
  changed.notify_all();
  waiting.join();
  EXPECT_TRUE(returned);
  // A thread that looks without sleeping takes what a core it shares with others gives it: a good
  // part of the two seconds even on a machine busy at several times its cores.
  EXPECT_LT(cpuMs, 150) << "the wait took " << cpuMs << " ms of the processor in 2 s";
}

// The busy note is a window: it is put up on the user interface's thread, and by no wait on
// another thread (a connection's own thread, a look-up's).
TEST(WaitForWork, PutsUpTheBusyNoteOnlyOnTheUserInterfacesThread) {
  const CountedNotes notes;
  std::thread([] { SmPutUpBusyNote(); }).join();
  EXPECT_EQ(g_notes, 0);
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
  // Once the action of the wait has ended: the look-up of a commit puts its own up.
  SmEndCommand();
  key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
  SmPutUpBusyNote();
  EXPECT_NE(SmTheActionsBusyNote(), nullptr);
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
// deadline: the wait says it ended. A box that does not take his key is closed after a while, and
// the test says so.
TEST(WaitForWork, ABoxThatComesUpInItsMiddleTakesTheKeysAndTheWaitGoesOnAfterIt) {
  const auto deadline = Clock::now() + milliseconds(1500);
  std::atomic<bool> workEnded = false;
  std::atomic<QMessageBox*> shown = nullptr;
  std::atomic<bool> cameUp = false;
  std::atomic<bool> closedByTheTest = false;
  int answer = 0;
  auto escape = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Waits on the clerk's thread until `done`, 20 seconds at most.
  const auto until = [](const std::function<bool()>& done) {
    const auto give = Clock::now() + std::chrono::seconds(20);
    while (!done() && Clock::now() < give) std::this_thread::sleep_for(milliseconds(20));
    return done();
  };
  // The clerk reads the box, and presses Escape once the deadline has passed and the work ended.
  std::thread clerk([&] {
    cameUp = until([&] { return shown.load() != nullptr; });
    while (Clock::now() < deadline + milliseconds(200))
      std::this_thread::sleep_for(milliseconds(20));
    workEnded = true;
    if (!cameUp) return;
    QCoreApplication::postEvent(shown.load(), escape.release());
    if (until([&] { return shown.load() == nullptr; })) return;
    closedByTheTest = true;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          // Hidden, not closed: a close may be refused as well.
          if (QMessageBox* box = shown.load()) box->hide();
        },
        Qt::QueuedConnection);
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
  // Nothing of this test's is left to run after it.
  QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
  EXPECT_TRUE(cameUp) << "no box came up in the middle of the wait in 20 s";
  EXPECT_FALSE(closedByTheTest) << "the box did not take the clerk's Escape in 20 s";
  EXPECT_EQ(answer, QMessageBox::Ok) << "the box did not take the clerk's Escape";
  EXPECT_TRUE(returned) << "the work that ended while the box stood was given up";
}
