#include "platform/SmWaitForWork.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <memory>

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

// For its lifetime the keys and clicks the clerk gives go nowhere.
class CUserInputDropped : public QObject {
 public:
  CUserInputDropped() { QCoreApplication::instance()->installEventFilter(this); }
  ~CUserInputDropped() override { QCoreApplication::instance()->removeEventFilter(this); }
  CUserInputDropped(const CUserInputDropped&) = delete;
  CUserInputDropped& operator=(const CUserInputDropped&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    (void)watched;
    return IsUserInput(event->type());
  }
};

std::chrono::milliseconds Until(std::chrono::steady_clock::time_point when) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                    when - std::chrono::steady_clock::now()));
}

// Paints the windows and the note, the clerk's input taken and dropped on the way (timers' and
// sockets' work may read the data in the middle of the change: not now).
void PaintDroppingInput() {
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

}  // namespace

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
  const CUserInputDropped dropped;
  for (;;) {
    const bool done = ended(std::min(kPaintEvery, Until(deadline)));
    // What the clerk gave since the last pass is dropped too, before the program goes on.
    PaintDroppingInput();
    if (done) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}
