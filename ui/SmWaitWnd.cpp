#include "ui/SmWaitWnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/SmDesktop.h"
#include "platform/SmMessage.h"

namespace {
constexpr unsigned kWaitTemplate = 802;
// How long a note waits at most for the window system to show it.
constexpr qint64 kExposeWaitMs = 500;
// How long it waits at most for the windows below to be told to paint what a box or a menu that
// closed just before covered.
constexpr qint64 kUncoverWaitMs = 150;
// The events let through in the middle of long work: what paints the windows. Timers are left
// out: their work (a toolbar's update, a list's refresh) may read the data in the middle of the
// change that holds it.
constexpr QEventLoop::ProcessEventsFlags kWorkGoesOn = QEventLoop::ExcludeUserInputEvents |
                                                       QEventLoop::ExcludeSocketNotifiers |
                                                       QEventLoop::X11ExcludeTimers;
// Whether a window other than the note's was told to paint what the window system had not shown
// of it, since the watch began.
class CExposedBelow : public QObject {
 public:
  explicit CExposedBelow(const QWidget* note) : m_note(note) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~CExposedBelow() override { QCoreApplication::instance()->removeEventFilter(this); }
  CExposedBelow(const CExposedBelow&) = delete;
  CExposedBelow& operator=(const CExposedBelow&) = delete;
  bool Seen() const { return m_seen; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && m_note && watched != m_note->windowHandle())
      m_seen = true;
    return false;
  }

 private:
  const QPointer<const QWidget> m_note;
  bool m_seen = false;
};

}  // namespace

// The note's window, with the wait cursor, for as long as the work and the action it is part of
// keep it.
class CSmWaitWnd::CNote : public CSmBusyNote {
 public:
  // `midWork`: put up in the middle of work (a change waiting for its server), the note lets
  // through only what paints the windows as it shows, as KeepPainted does.
  explicit CNote(bool midWork);
  ~CNote() override;
  CNote(const CNote&) = delete;
  CNote& operator=(const CNote&) = delete;

  // Null once the window it came from has taken it away with it.
  QDialog* Window() const { return m_wnd; }
  void Show() { ShowAndPaint(QEventLoop::ExcludeUserInputEvents); }
  void Hide();

 private:
  // Shows the note and lets `events` through until the window system shows it, and the windows
  // below it that a box or menu closed just before had covered are told to paint again.
  void ShowAndPaint(QEventLoop::ProcessEventsFlags events);

  // A window of the window it came from, which may go before the note does (the program's end).
  QPointer<QDialog> m_wnd;
};

CSmWaitWnd::CNote::CNote(bool midWork) : m_wnd(new QDialog(SmAnsweredWindow())) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_wnd->setObjectName(QString::number(kWaitTemplate));
  // The note only shows that work goes on: it floats above the window it came from and never
  // takes the keyboard from it, so that the focus is where it was when the work ends. Where a
  // window manager stacks the windows (X11) it is a window of the window it came from: a tip
  // stands above every program's windows, another station's on the same desktop too, which this
  // work does not hold. Elsewhere (the offscreen platform) a tool window takes the activation as
  // it shows, and there are no other programs' windows: a tip.
  const bool managed = QGuiApplication::platformName() == QLatin1String("xcb");
  m_wnd->setWindowFlags((managed ? Qt::Tool | Qt::WindowDoesNotAcceptFocus : Qt::ToolTip) |
                        Qt::FramelessWindowHint);
  m_wnd->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* picture = new QLabel(QStringLiteral("请稍候..."), m_wnd);
  picture->setObjectName(QStringLiteral("1001"));
  picture->setMargin(12);
  auto* layout = new QVBoxLayout(m_wnd);
  layout->addWidget(picture);
  m_wnd->adjustSize();
  if (const QScreen* screen = QApplication::primaryScreen()) {
    m_wnd->move(screen->geometry().center() - m_wnd->rect().center());
  }
  // A box that comes up meanwhile puts the note aside until it is answered; then the note and
  // the windows the box covered are painted again before the work goes on.
  SmAddBusyNote(m_wnd, [this] { ShowAndPaint(kWorkGoesOn); });
  QObject::connect(m_wnd, &QObject::destroyed,
                   [window = m_wnd.data()] { SmRemoveBusyNote(window); });
  if (midWork) {
    ShowAndPaint(kWorkGoesOn);
  } else {
    Show();
  }
}

CSmWaitWnd::CNote::~CNote() {
  // Kept to the end of an action the program's end cut short, it goes with the program.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  delete m_wnd.data();
  QApplication::restoreOverrideCursor();
}

void CSmWaitWnd::CNote::ShowAndPaint(QEventLoop::ProcessEventsFlags events) {
  if (!m_wnd) return;
  const CExposedBelow below(m_wnd);
  m_wnd->show();
  // A window system shows a new window only once it has been mapped, and the work that follows
  // holds the program: until the note is on the screen, the events that paint it and the
  // windows below it are let through, and none of the user's.
  QElapsedTimer waited;
  waited.start();
  const QPointer<QWindow> handle = m_wnd->windowHandle();
  while (handle && !handle->isExposed() && waited.elapsed() < kExposeWaitMs)
    QCoreApplication::processEvents(events, 20);
  // On X11 a question box or a menu that closed just before leaves a hole in the windows below
  // it until the window manager has taken its frame away and they are told to paint it again:
  // the program waits a moment for that, so that they are whole before the work holds it.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QGuiApplication::sync();
    QElapsedTimer uncovered;
    uncovered.start();
    while (!below.Seen() && uncovered.elapsed() < kUncoverWaitMs)
      QCoreApplication::processEvents(events, 20);
  }
  QCoreApplication::processEvents(events);
  if (m_wnd) m_wnd->repaint();
}

void CSmWaitWnd::CNote::Hide() {
  if (!m_wnd) return;
  m_wnd->hide();
  if (QWidget* below = m_wnd->parentWidget()) below->repaint();
}

CSmWaitWnd::CSmWaitWnd() : m_note(std::dynamic_pointer_cast<CNote>(SmTheActionsBusyNote())) {
  if (m_note && m_note->Window()) {
    SmKeepBusyNoteToTheActionsEnd(m_note);
    // Hidden by the work before, not put aside for a box.
    if (!m_note->Window()->isVisible() && !CSmMessageService::Instance().Showing()) m_note->Show();
    return;
  }
  m_note = std::make_shared<CNote>(false);
  SmKeepBusyNoteToTheActionsEnd(m_note);
}

CSmWaitWnd::~CSmWaitWnd() {
  if (!m_note->Window() || !m_note->Window()->isVisible()) SmLetGoOfBusyNote(m_note.get());
}

void CSmWaitWnd::Show() {
  m_note->Show();
}

void CSmWaitWnd::Hide() {
  m_note->Hide();
}

QDialog* CSmWaitWnd::Window() const {
  return m_note->Window();
}

void CSmWaitWnd::KeepPainted() {
  SmKeepBusyNotePainted();
}

std::unique_ptr<CSmBusyNote> CSmWaitWnd::MidWork() {
  return std::make_unique<CNote>(true);
}
