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
#include <utility>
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

bool IsClick(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::NonClientAreaMouseButtonPress ||
         type == QEvent::NonClientAreaMouseButtonDblClick;
}

// The waits going on (the clerk held off from everything).
int g_waits = 0;
// The clerk clicked a window while he was held off: the window manager raised it, perhaps above
// the busy note.
bool g_clicked = false;

// The clerk's action, followed from its first wait, note or long work to its end.
struct Action {
  bool going = false;
  std::chrono::steady_clock::duration waited{};  // its waits together
  int longWork = 0;
  QPointer<CSmClerkHeldOff> heldOff;  // the application's: it goes at the latest with it
  std::vector<std::shared_ptr<CSmBusyNote>> notes;  // kept up to its end
  // The notes of an action that ended in a step of an event loop that does not wait for the clerk
  // (a dialog's loop ends with one, the code that opened it goes on): up until the program waits
  // for him, or until the action that goes on takes them.
  std::vector<std::shared_ptr<CSmBusyNote>> lingering;
  std::vector<QMetaObject::Connection> looks;  // at the event loop's steps
  bool ending = false;
};

Action& TheAction() {
  static Action action;
  return action;
}

bool OnTheUserInterfacesThread() {
  const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

// The action has returned to an event loop (`waits`: one that waits for the clerk now). What the
// window system queued meanwhile (the clerk's keys, clicks and closes) is taken and dropped while
// he is still held off, and then the hold ends. Its note goes down where the loop waits for the
// clerk, and lingers otherwise.
void EndTheAction(bool waits) {
  Action& action = TheAction();
  if (action.heldOff) {
    // A box the action opened after its last wait (its loop is the one that steps now) did not
    // take what is queued either.
    action.heldOff->ForgetTheBoxesOpened();
    PaintDroppingInput();
  }
  std::vector<std::shared_ptr<CSmBusyNote>> notes = std::exchange(action.notes, {});
  if (!waits) action.lingering.insert(action.lingering.end(), notes.begin(), notes.end());
  delete action.heldOff.data();
  action.waited = {};
  action.going = false;
  g_clicked = false;
}

// At each step of an event loop while an action is followed, or its notes linger: once no wait
// goes on and no long work, the action has returned to an event loop; lingering notes go down once
// the program waits for the clerk.
void AtAStepOfAnEventLoop(bool waits) {
  Action& action = TheAction();
  if (action.ending) return;
  if (action.going && (g_waits > 0 || action.longWork > 0)) return;
  action.ending = true;
  if (action.going) EndTheAction(waits);
  // Taken out first: a note that goes may take events.
  if (waits) std::exchange(action.lingering, {}).clear();
  if (!action.going && action.lingering.empty()) {
    for (const QMetaObject::Connection& look : action.looks) QObject::disconnect(look);
    action.looks.clear();
  }
  action.ending = false;
}

// The program's end cut the action short: the notes it kept go while the application, and so
// their windows, still stand.
void LetGoOfTheActionsNotes() {
  Action& action = TheAction();
  std::exchange(action.notes, {}).clear();
  std::exchange(action.lingering, {}).clear();
}

// Follows the clerk's action to its end, from its first wait, note or long work on; false where
// there is no event loop to tell it (off the user interface's thread).
bool FollowTheAction() {
  if (!OnTheUserInterfacesThread()) return false;
  Action& action = TheAction();
  if (action.looks.empty()) {
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    if (!events) return false;
    // Once, at the start of the application's end.
    qRemovePostRoutine(LetGoOfTheActionsNotes);
    qAddPostRoutine(LetGoOfTheActionsNotes);
    // An event loop's step begins with the one or the other, before it takes any event.
    action.looks = {QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock,
                                     [] { AtAStepOfAnEventLoop(true); }),
                    QObject::connect(events, &QAbstractEventDispatcher::awake,
                                     [] { AtAStepOfAnEventLoop(false); })};
  }
  action.going = true;
  return true;
}

// Counts a wait of the action on the user interface's thread for its lifetime.
class CActionsWait {
 public:
  CActionsWait() : m_began(std::chrono::steady_clock::now()) {}
  ~CActionsWait() { TheAction().waited += std::chrono::steady_clock::now() - m_began; }
  CActionsWait(const CActionsWait&) = delete;
  CActionsWait& operator=(const CActionsWait&) = delete;

  // When the quiet time of the action is over: now once its waits have passed it.
  std::chrono::steady_clock::time_point QuietUntil() const {
    const auto left = kQuietWait - TheAction().waited;
    return m_began +
           std::max(std::chrono::steady_clock::duration::zero(),
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(left));
  }

 private:
  const std::chrono::steady_clock::time_point m_began;
};

}  // namespace

CSmClerkHeldOff::CSmClerkHeldOff(Reach reach) : m_reach(reach) {
  if (m_reach == Reach::Everything) ++g_waits;
  QCoreApplication::instance()->installEventFilter(this);
}

CSmClerkHeldOff::~CSmClerkHeldOff() {
  if (m_reach == Reach::Everything) --g_waits;
  // Gone with the application, the hold of an action it ended in has nothing left to hold.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  app->removeEventFilter(this);
  if (m_quitKept) QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
}

bool CSmClerkHeldOff::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      if (QWidget* window = WidgetOf(watched); window && window->isWindow())
        m_opened.emplace_back(window);
      return false;
    case QEvent::Close:
      return CloseHeldOff(*event) && CloseRefused(watched, *event);
    case QEvent::Quit:
      if (watched != QCoreApplication::instance()) return false;
      m_quitKept = true;
      event->ignore();
      return true;
    default:
      if (!IsUserInput(event->type()) || InBoxOpenedMeanwhile(watched)) return false;
      if (!TheClerksInput(*event)) return false;
      g_clicked = g_clicked || IsClick(event->type());
      return true;
  }
}

bool CSmClerkHeldOff::TheClerksInput(const QEvent& event) {
  if (m_reach == Reach::Everything) return true;
  // A key of his comes as the window system's, the shortcut it makes from the shortcut map.
  if (event.type() == QEvent::ShortcutOverride && event.spontaneous()) m_clerksKeyComing = true;
  if (event.type() == QEvent::Shortcut || event.type() == QEvent::KeyPress)
    return std::exchange(m_clerksKeyComing, false) || event.spontaneous();
  return event.spontaneous();
}

bool CSmClerkHeldOff::CloseHeldOff(const QEvent& event) const {
  return m_reach == Reach::Everything || event.spontaneous();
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

void SmHoldOffTheClerkForTheAction() {
  if (!FollowTheAction()) return;
  Action& action = TheAction();
  if (action.heldOff) return;
  action.heldOff = new CSmClerkHeldOff(CSmClerkHeldOff::Reach::TheClerk);
  action.heldOff->setParent(QCoreApplication::instance());
}

bool SmClerkHeldOff() {
  return g_waits > 0 || TheAction().heldOff != nullptr;
}

std::shared_ptr<CSmBusyNote> SmTheActionsBusyNote() {
  const Action& action = TheAction();
  if (!action.notes.empty()) return action.notes.front();
  return action.lingering.empty() ? nullptr : action.lingering.front();
}

void SmKeepBusyNoteToTheActionsEnd(std::shared_ptr<CSmBusyNote> note) {
  if (!note || !FollowTheAction()) return;
  SmHoldOffTheClerkForTheAction();
  Action& action = TheAction();
  std::erase(action.lingering, note);
  if (std::find(action.notes.begin(), action.notes.end(), note) == action.notes.end())
    action.notes.push_back(std::move(note));
}

void SmLetGoOfBusyNote(const CSmBusyNote* note) {
  const auto same = [note](const std::shared_ptr<CSmBusyNote>& kept) { return kept.get() == note; };
  std::erase_if(TheAction().notes, same);
  std::erase_if(TheAction().lingering, same);
}

CSmLongWork::CSmLongWork() {
  if (!FollowTheAction()) return;
  m_counted = true;
  ++TheAction().longWork;
}

CSmLongWork::~CSmLongWork() {
  if (m_counted) --TheAction().longWork;
}

bool SmWaitForWork(const std::function<bool(std::chrono::milliseconds)>& ended,
                   std::chrono::steady_clock::time_point deadline) {
  if (!OnTheUserInterfacesThread() || !FollowTheAction()) {
    const auto quiet = std::min(deadline, std::chrono::steady_clock::now() + kQuietWait);
    if (ended(Until(quiet))) return true;
    while (!ended(Until(deadline)))
      if (std::chrono::steady_clock::now() >= deadline) return false;
    return true;
  }
  const CActionsWait counted;
  if (ended(Until(std::min(deadline, counted.QuietUntil())))) return true;
  SmPutUpBusyNote();
  const CSmClerkHeldOff heldOff;
  for (;;) {
    // Past the deadline the work is looked at once more, without waiting: a box that came up in
    // the middle of the wait may have held it there while the work ended.
    const bool late = std::chrono::steady_clock::now() >= deadline;
    const bool done = ended(std::min(kPaintEvery, Until(deadline)));
    // What the clerk gave since the last pass is dropped too, before the program goes on.
    PaintDroppingInput();
    // A note the window manager is still putting up is shown again once it stands.
    const bool clicked = std::exchange(g_clicked, false);
    if (!SmBusyNotesUpAgain(clicked)) g_clicked = clicked;
    if (done) return true;
    if (late) return false;
  }
}
