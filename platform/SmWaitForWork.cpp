#include "platform/SmWaitForWork.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/SmMessage.h"

namespace {

// How long the program waits for work on another thread before it puts the busy note up, and how
// often it paints the windows after that.
constexpr std::chrono::milliseconds kQuietWait{300};
constexpr std::chrono::milliseconds kPaintEvery{50};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

// The widget an event for `object` reaches: the widget itself, the widget of a top-level window
// of the window system, or the widget that owns an action or a shortcut.
QWidget* WidgetOf(QObject* object) {
  if (auto* window = qobject_cast<QWindow*>(object)) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == window) return top;
    return nullptr;
  }
  for (; object; object = object->parent())
    if (object->isWidgetType()) return static_cast<QWidget*>(object);
  return nullptr;
}

// A window that a close request takes away: a top-level one (the main window, a dialog, a floating
// pane) or a document window; not a menu or a tip, which close as they are left.
bool ClosesAsAWindow(const QWidget& widget) {
  switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
    case Qt::SubWindow:
      return true;
    default:
      return false;
  }
}

std::chrono::milliseconds Until(std::chrono::steady_clock::time_point when) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                    when - std::chrono::steady_clock::now()));
}

// Paints the windows and the note, the clerk's input taken and dropped on the way (timers' and
// sockets' work may read the data in the middle of the change: not now). The window system's
// events that a pass letting only painting through set aside (the keys and the window manager's
// close given while the note came up) are taken when the event loop is woken: with no new event
// of the window system to wake it they would wait for the end of the wait, and run after it.
void PaintDroppingInput() {
  if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance()) events->wakeUp();
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

}  // namespace

CSmClerkHeldOff::CSmClerkHeldOff() {
  QCoreApplication::instance()->installEventFilter(this);
}

CSmClerkHeldOff::~CSmClerkHeldOff() {
  QCoreApplication::instance()->removeEventFilter(this);
  if (m_quitKept)
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
}

bool CSmClerkHeldOff::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      if (QWidget* window = WidgetOf(watched); window && window->isWindow())
        m_opened.emplace_back(window);
      return false;
    case QEvent::Close:
      return CloseRefused(watched, *event);
    case QEvent::Quit:
      if (watched != QCoreApplication::instance()) return false;
      m_quitKept = true;
      event->ignore();
      return true;
    default:
      return IsUserInput(event->type()) && !InBoxOpenedMeanwhile(watched);
  }
}

bool CSmClerkHeldOff::OpenedMeanwhile(const QWidget* window) const {
  return std::any_of(m_opened.begin(), m_opened.end(),
                     [window](const QPointer<QWidget>& opened) { return opened == window; });
}

bool CSmClerkHeldOff::InBoxOpenedMeanwhile(QObject* watched) const {
  if (m_opened.empty()) return false;
  const QWidget* widget = WidgetOf(watched);
  for (const QWidget* window = widget ? widget->window() : nullptr; window;
       window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
    if (window->isModal() && OpenedMeanwhile(window)) return true;
  }
  return false;
}

bool CSmClerkHeldOff::CloseRefused(QObject* watched, QEvent& event) const {
  const QWidget* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !ClosesAsAWindow(*widget) || InBoxOpenedMeanwhile(watched)) return false;
  event.ignore();
  return true;
}

bool SmWaitForWork(const std::function<bool(std::chrono::milliseconds)>& ended,
                   std::chrono::steady_clock::time_point deadline) {
  const auto quiet = std::min(deadline, std::chrono::steady_clock::now() + kQuietWait);
  if (ended(Until(quiet))) return true;
  const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) {
    while (!ended(Until(deadline)))
      if (std::chrono::steady_clock::now() >= deadline) return false;
    return true;
  }
  const std::unique_ptr<CSmBusyNote> note = SmPutUpBusyNote();
  const CSmClerkHeldOff heldOff;
  for (;;) {
    // Past the deadline the work is looked at once more, without waiting: a box that came up in
    // the middle of the wait may have held it there while the work ended.
    const bool late = std::chrono::steady_clock::now() >= deadline;
    const bool done = ended(std::min(kPaintEvery, Until(deadline)));
    // What the clerk gave since the last pass is dropped too, before the program goes on.
    PaintDroppingInput();
    if (done) return true;
    if (late) return false;
  }
}
