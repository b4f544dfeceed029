#pragma once
// A road of the clerk's keys: each step sends its keys where the keyboard's focus is (or to the
// open menu) and then waits until the focus is where the step says, the data as it says. The
// keys are events of the program's own, on the offscreen platform as under a window manager.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/SmApp.h"
#include "tests/common/SmFocusText.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmWindowStack.h"

// A key as the clerk presses it ("Alt+S", "Ctrl+Shift+F6", "Return"), or one character typed.
struct Stroke {
  // Implicit, so that a step's keys read as the clerk's: {"Home", "Return"}.
  Stroke(const char* key) : key(QKeySequence(QString::fromUtf8(key))[0]) {}  // NOLINT
  explicit Stroke(QChar typed) : text(typed) {}
  QKeyCombination key;
  QString text;
};
using Strokes = std::vector<Stroke>;

inline Strokes Typed(const char* text) {
  Strokes strokes;
  for (QChar c : QString::fromUtf8(text)) strokes.emplace_back(c);
  return strokes;
}

inline Strokes Times(int count, const char* key) {
  return Strokes(static_cast<size_t>(count), Stroke(key));
}

inline Strokes Keys(std::initializer_list<Strokes> parts) {
  Strokes all;
  for (const Strokes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

using Focus = SmFocusText;

inline std::function<Focus()> At(std::string window, std::string field) {
  return [focus = Focus{std::move(window), std::move(field)}] { return focus; };
}

inline std::function<Focus()> At(std::string window, int id) {
  return At(std::move(window), IdName(id));
}

// One step of the clerk: keys, then where the focus is to be; what the data file holds then.
struct Step {
  Step(std::string name, Strokes keys, std::function<Focus()> focus)
      : name(std::move(name)), keys(std::move(keys)), focus(std::move(focus)) {}
  // The rows of a query of one text column, trimmed and joined by "|".
  Step Stores(std::string query, std::string rows) && {
    stored = {std::move(query), std::move(rows)};
    return std::move(*this);
  }
  // What the clerk waits to see before the keys.
  Step Seeing(std::function<bool()> seen) && {
    ready = std::move(seen);
    return std::move(*this);
  }
  // What happens in the world before the keys.
  Step Meanwhile(std::function<void()> happening) && {
    before = std::move(happening);
    return std::move(*this);
  }
  // The offscreen platform makes every window it shows active and, unlike a window manager,
  // makes none active again when the active one closes: after the keys the road activates the
  // window a window manager would (the dialog still open, else the main window) when no window
  // is active.
  Step ActivatedByWindowManager() && {
    windowManager = true;
    return std::move(*this);
  }
  // The window with the keys stands above the program's other windows, where a window manager
  // stacks them (SmStandsOnTop).
  Step OnTop() && {
    onTop = true;
    return std::move(*this);
  }

  std::string name;
  Strokes keys;
  std::function<Focus()> focus;
  std::optional<std::pair<std::string, std::string>> stored;
  std::function<bool()> ready;
  std::function<void()> before;
  bool windowManager = false;
  bool onTop = false;
};

// The menus that close while a road is walked: the calls that closed the last one, for a step
// that does not come where it should with a menu gone from under its keys.
class CMenuCloseWatch : public QObject {
 public:
  CMenuCloseWatch() { qApp->installEventFilter(this); }
  ~CMenuCloseWatch() override { qApp->removeEventFilter(this); }
  CMenuCloseWatch(const CMenuCloseWatch&) = delete;
  CMenuCloseWatch& operator=(const CMenuCloseWatch&) = delete;

  void Forget() { m_closed.clear(); }
  const std::string& Closed() const { return m_closed; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (event->type() != QEvent::Hide || !menu) return false;
    void* frames[40];
    const int count = backtrace(frames, 40);
    const std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count),
                                                             &std::free);
    m_closed = "菜单“" + menu->title().toStdString() + "”关上时的调用：";
    for (int i = 1; names && i < count; ++i) m_closed += std::string("\n  ") + names.get()[i];
    return false;
  }

 private:
  std::string m_closed;
};

// Walks the steps from timers: a key that opens a dialog or a box returns only when it closes,
// so the keys after it are sent from a timer of its own inside the dialog's loop. A key goes to
// the open menu, else to the focused widget; while a dialog opens the road waits until the
// focus is in it. A step that does not come where it should within its time is a failure, and
// the road goes on; one whose keys find no focus to go to ends the road.
class CKeyRoad {
 public:
  using Reader = std::function<std::string(const std::string&)>;
  CKeyRoad(std::vector<Step> steps, Reader read)
      : m_steps(std::move(steps)), m_read(std::move(read)) {}

  void Start() {
    m_deadline = QDeadlineTimer(kStepMillis);
    NewTicker();
  }
  // Runs an event loop until the road is walked or has ended.
  void WalkRest() {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
      if (Done()) loop.quit();
    });
    poll.start(20);
    if (!Done()) loop.exec();
  }
  bool Walked() const { return m_step == m_steps.size() && !m_stopped; }

 private:
  static constexpr int kStepMillis = 5000;

  bool Done() const { return m_step == m_steps.size() || m_stopped; }

  // A timer does not fire again while its own call runs, and that call may be inside the loop
  // of the dialog its key opened: each key gets a fresh timer for what follows it.
  void NewTicker() {
    auto& ticker = m_tickers.emplace_back(std::make_unique<QTimer>());
    ticker->setInterval(10);
    QObject::connect(ticker.get(), &QTimer::timeout, ticker.get(), [this, t = ticker.get()] {
      if (Done()) {
        t->stop();
      } else {
        Advance(t);
      }
    });
    ticker->start();
  }

  // A step's time is the time the program had to take it. Where the program was held up in one
  // piece (a busy machine, a window manager that keeps the display to itself), the road's ticks
  // stopped as well, and that time is given back to the step.
  void GiveBackTheTimeHeldUp() {
    constexpr qint64 kHeldUpMillis = 500;
    if (!m_lastTick.isValid()) {
      m_lastTick.start();
      return;
    }
    const qint64 sinceLastTick = m_lastTick.restart();
    if (sinceLastTick > kHeldUpMillis)
      m_deadline.setRemainingTime(m_deadline.remainingTime() + sinceLastTick);
  }

  void Advance(QTimer* ticker) {
    GiveBackTheTimeHeldUp();
    const Step& step = m_steps[m_step];
    if (m_key == 0 && !m_begun) {
      m_begun = true;
      if (step.before) step.before();
    }
    if (m_key == 0 && step.ready && !step.ready()) {
      if (m_deadline.hasExpired()) Stop("没有等到按键的时候");
      return;
    }
    if (m_key < step.keys.size()) {
      // While the program works under its wait cursor the clerk's keys wait in the window
      // system's queue: the road's keys, sent straight to a widget, wait here.
      if (Working()) {
        if (m_deadline.hasExpired()) Stop("程序一直在忙，按键无处可去");
        return;
      }
      QWidget* target = KeyTarget();
      if (!target) {
        if (m_deadline.hasExpired()) Stop("焦点不在任何字段上，按键无处可去");
        return;
      }
      const Stroke stroke = step.keys[m_key++];
      ticker->stop();
      NewTicker();
      Press(target, stroke);
      return;
    }
    if (step.windowManager && !QApplication::activeWindow()) {
      QWidget* modal = QApplication::activeModalWidget();
      (modal ? modal : SmGetApp()->GetMainWnd())->activateWindow();
    }
    // A button's key clicks it a moment later, as a click with the mouse shows: the data file
    // is read until it holds the rows, too.
    const Focus now = SmFocusNow();
    const Focus expected = step.focus();
    const std::string rows = step.stored ? m_read(step.stored->first) : std::string();
    const bool stored = !step.stored || rows == step.stored->second;
    const bool onTop = !step.onTop || SmStandsOnTop(QApplication::activeWindow());
    if ((!(now == expected) || !stored || !onTop) && !m_deadline.hasExpired()) return;
    EXPECT_EQ(now, expected) << "step " << step.name
                             << (now == expected || m_menus.Closed().empty()
                                     ? std::string()
                                     : "\n" + m_menus.Closed());
    EXPECT_TRUE(onTop) << "step " << step.name << ": the window with the keys stands under another";
    if (step.stored) {
      EXPECT_EQ(rows, step.stored->second) << "step " << step.name;
    }
    ++m_step;
    m_key = 0;
    m_begun = false;
    m_menus.Forget();
    m_deadline = QDeadlineTimer(kStepMillis);
  }

  static bool Working() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
  }

  // The open menu's highlighted item, else the focused widget; none while a dialog that opened
  // does not have the focus yet.
  static QWidget* KeyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget())
      return popup->focusWidget() ? popup->focusWidget() : popup;
    QWidget* focus = QApplication::focusWidget();
    QWidget* modal = QApplication::activeModalWidget();
    if (!focus || (modal && focus->window() != modal)) return nullptr;
    return focus;
  }

  // The key's press and release; a key that closes its window has no release to go to.
  static void Press(QWidget* target, const Stroke& stroke) {
    const QPointer<QWidget> alive = target;
    if (!stroke.text.isEmpty()) {
      QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, stroke.text, Qt::NoModifier);
      if (alive) {
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, stroke.text, Qt::NoModifier);
      }
      return;
    }
    QTest::keyPress(target, stroke.key.key(), stroke.key.keyboardModifiers());
    if (alive) QTest::keyRelease(target, stroke.key.key(), stroke.key.keyboardModifiers());
  }

  // Ends the road where it cannot go on; the dialogs still open are closed so that the test
  // ends.
  void Stop(const std::string& why) {
    ADD_FAILURE() << "step " << m_steps[m_step].name << "：" << why << "；焦点在 "
                  << testing::PrintToString(SmFocusNow());
    m_stopped = true;
    QTimer::singleShot(0, [] {
      for (int i = 0; i < 10; ++i) {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      }
    });
  }

  std::vector<Step> m_steps;
  Reader m_read;
  std::vector<std::unique_ptr<QTimer>> m_tickers;
  size_t m_step = 0;
  size_t m_key = 0;
  bool m_begun = false;
  bool m_stopped = false;
  QDeadlineTimer m_deadline;
  QElapsedTimer m_lastTick;
  CMenuCloseWatch m_menus;
};
