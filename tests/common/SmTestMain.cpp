#include "tests/common/SmTestMain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "core/SmGbk.h"
#include "core/SmWiring.h"
#include "platform/SmMessage.h"
#include "platform/SmThreads.h"
#include "ui/SmFieldFocus.h"

namespace {
QTemporaryDir* g_home = nullptr;

// A part of the program asked for but never loaded fails the test that asked.
void FailWiring(const std::string& what) {
  ADD_FAILURE() << "wiring fault: " << what;
}

// A box or dialog that would wait for the clerk while a change holds the data (every other
// station that writes would wait with it) fails the test that opened it.
void FailBoxInChange(const std::string& box, const std::string& where) {
  ADD_FAILURE() << "a window waits for the clerk while a change holds the data: " << box
                << "\n  the change began at " << where;
}
// The window a test is waiting on: its class, title, and the texts of its labels and buttons.
std::string Describe(QWidget* window) {
  std::string text = std::string(window->metaObject()->className()) + " “" +
                     window->windowTitle().toStdString() + "”";
  if (auto* menu = qobject_cast<QMenu*>(window)) text += " “" + menu->title().toStdString() + "”";
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty())
      text += "\n  " + label->text().toStdString();
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && !button->text().isEmpty())
      text += "\n  [" + button->text().toStdString() + "]";
  }
  return text;
}

// Every modal dialog, box or menu that comes up while a change is open is such a window. The
// message service reports its own boxes and dialogs, which tests do not show.
class CBoxInChangeWatch : public QObject {
 public:
  CBoxInChangeWatch() { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    const bool waits = qobject_cast<QMenu*>(window) || window->isModal();
    if (waits && !SmOpenChanges().empty()) SmBoxInChange(Describe(window));
    return false;
  }
};

// A modal dialog or box, or a menu, that stands while the event loop waits on it with nothing
// answering it would hold its test until CTest's timeout: after the looks of
// kSmUnansweredWindowMs the running test fails with what the window says, and the window is
// closed so the test goes on.
class CUnansweredWindowWatch : public QObject {
 public:
  CUnansweredWindowWatch() {
    // Never early: each look comes a whole interval after the one before it, so that the looks
    // in a row that fail a window take kSmUnansweredWindowMs at least. A repeating timer would
    // keep its first schedule and come sooner after a look the loop held late: the window
    // found by that look would fail up to an interval early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSmUnansweredWindowTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
    m_timer.start();
  }

 private:
  static constexpr int kLooks = kSmUnansweredWindowMs / kSmUnansweredWindowTickMs;

  void Look() {
    m_timer.start();
    QWidget* window = QApplication::activePopupWidget();
    if (!window) window = QApplication::activeModalWidget();
    if (window != m_window) {
      m_window = window;
      m_looks = 0;
      return;
    }
    if (!window || ++m_looks < kLooks) return;
    ADD_FAILURE() << "a window stood " << kLooks << " looks (" << kSmUnansweredWindowMs / 1000.0
                  << " s of the free event loop) with nothing answering it: " << Describe(window);
    m_window = nullptr;
    m_looks = 0;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else {
      window->close();
    }
  }

  QTimer m_timer;
  QPointer<QWidget> m_window;
  int m_looks = 0;
};
// Each test begins as a command of the clerk's of its own: an action a test before left to the
// event loop (which did not run after it) ends first, its busy note down and the clerk no longer
// held off.
class CActionPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override {
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
      emit events->aboutToBlock();
  }
};
}  // namespace

std::string SmTestHome() {
  return g_home->path().toStdString();
}

void SmResetMessages() {
  CSmMessageService::Instance().Clear();
}

std::vector<std::string> SmShownTexts() {
  std::vector<std::string> texts;
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) texts.push_back(box.text);
  return texts;
}

void SmEndCommand() {
  QEventLoop loop;
  QTimer::singleShot(1, &loop, &QEventLoop::quit);
  loop.exec();
}

bool SmWaitForTheClerkUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(20);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  // What made it hold may have run in the step of the loop that found it, with its action not yet
  // ended: the program goes back to waiting for the clerk before the test goes on as the clerk.
  SmEndCommand();
  return done();
}

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  // SM_TEST_KEEP_HOME=1 keeps the printed pages and data files of a run for looking at them.
  if (std::getenv("SM_TEST_KEEP_HOME")) {
    home.setAutoRemove(false);
    std::fprintf(stderr, "test home kept: %s\n", home.path().toUtf8().constData());
  }
  g_home = &home;
  const std::string path = home.path().toStdString();
  setenv("HOME", path.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (path + "/.local/share").c_str(), 1);
  QApplication app(argc, argv);
  SmUseCNumericLocale();
  SmKeepAltLettersOutOfFields();
  CSmMessageService::Instance().SetTestMode(true);
  SmSetWiringFaultHandler(FailWiring);
  SmSetBoxInChangeHandler(FailBoxInChange);
  const CUnansweredWindowWatch watch;
  const CBoxInChangeWatch changeWatch;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new CActionPerTest);
  // The program's threads end before the windows' library and what the tests keep do.
  return SmEndProgram(RUN_ALL_TESTS());
}
