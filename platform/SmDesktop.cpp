#include "platform/SmDesktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOption>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(SM_HAVE_X11)
#include <QtGui/qguiapplication_platform.h>
// After every Qt header: the X11 headers define macros such as None and Bool.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#endif

namespace {

// Qt 6 asks for the names of folders, drives and links ("Folder", "Drive", "Shortcut") under
// the context of its file icon provider, where Qt 5 asked under the file dialog's; translations
// still made for Qt 5 hold them only there, and the file dialogs would list "Folder" among
// Chinese texts. This answers for the new context from the old one when Qt's has no answer.
class CIconProviderTranslator : public QTranslator {
 public:
  CIconProviderTranslator(const QTranslator& qt, QObject* parent) : QTranslator(parent), m_qt(qt) {}

  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    const QString own = m_qt.translate(context, source, disambiguation, n);
    return own.isEmpty() ? m_qt.translate("QFileDialog", source, disambiguation, n) : own;
  }

 private:
  const QTranslator& m_qt;
};

bool InstallTranslation(const QLocale& locale) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(locale, "qtbase", "_", folder) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(new CIconProviderTranslator(*translator, translator));
  return true;
}

// An icon made when it is first drawn or asked about, not when it is made: menus, tool bars
// and lists get their icons at start-up, long before most of them are seen (and the first theme
// lookup reads the theme's index). Once made it answers as the made icon does; the size of a
// picture of known side and "not null" where that is known are answered without making it.
class CLazyIconEngine : public QIconEngine {
 public:
  CLazyIconEngine(std::function<QIcon()> make, int side, bool neverNull)
      : m_make(std::move(make)), m_side(side), m_neverNull(neverNull) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Made().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  // As a pixmap icon answers: the square, made smaller to fit.
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (m_side <= 0) return Made().actualSize(size, mode, state);
    QSize actual(m_side, m_side);
    if (actual.width() > size.width() || actual.height() > size.height()) {
      actual.scale(size, Qt::KeepAspectRatio);
    }
    return actual;
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Made().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return Made().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Made().availableSizes(mode, state);
  }
  QString iconName() override { return Made().name(); }
  bool isNull() override { return !m_neverNull && Made().isNull(); }
  QString key() const override { return QStringLiteral("SmLazy"); }
  QIconEngine* clone() const override { return new CLazyIconEngine(*this); }

 private:
  const QIcon& Made() {
    if (m_make) m_icon = std::exchange(m_make, nullptr)();
    return m_icon;
  }

  std::function<QIcon()> m_make;  // empty once made
  int m_side;
  bool m_neverNull;
  QIcon m_icon;
};

// Draws the frame of the focus inside a push button that has it, whether a key brought the
// focus or not.
class CSmFocusFrameStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button || !(button->state & State_HasFocus)) return;
    // A dotted line in the text's colour, a little inside the button's border.
    const QRect frame = button->rect.adjusted(4, 4, -5, -5);
    if (frame.width() < 4 || frame.height() < 4) return;
    painter->save();
    painter->setPen(QPen(button->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
    painter->restore();
  }
};

}  // namespace

void SmUseFocusFrames() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (dynamic_cast<CSmFocusFrameStyle*>(QApplication::style())) return;
  QApplication::setStyle(new CSmFocusFrameStyle(QApplication::style()->name()));
}

bool SmLoadQtTranslation(const QLocale& locale) {
  if (!QCoreApplication::instance()) return false;
  // The program's own texts are Chinese: Qt's texts follow a Chinese system locale (simplified
  // or traditional) and are simplified Chinese on any other.
  if (locale.language() == QLocale::Chinese && InstallTranslation(locale)) return true;
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  if (!InstallTranslation(chinese)) return false;
  // What Qt writes from its locale (the names of file types in the file dialogs) then speaks
  // the language of its texts too, not the system's.
  QLocale::setDefault(chinese);
  return true;
}

void SmUseIconTheme() {
  const QString theme = QIcon::themeName();
  if (theme.isEmpty() || theme == "hicolor") QIcon::setThemeName("breeze");
  QIcon::setFallbackThemeName("breeze");
}

QIcon SmLazyIcon(std::function<QIcon()> make, int side, bool neverNull) {
  return QIcon(new CLazyIconEngine(std::move(make), side, neverNull));
}

QIcon SmThemeIcon(const char* name, const QIcon& fallback) {
  // With a picture to fall back on the icon is never null, found in the theme or not.
  return SmLazyIcon(
      [name = QString::fromLatin1(name), fallback] {
        return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : fallback;
      },
      0, !fallback.isNull());
}

std::vector<QWidget*> SmWindowManagerStacking() {
  std::vector<QWidget*> windows;
#if defined(SM_HAVE_X11) && !defined(Q_OS_WIN)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return windows;
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", True);
  if (list == 0) return windows;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 65536, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) != Success) {
    return windows;
  }
  const std::unique_ptr<unsigned char, int (*)(void*)> held(data, XFree);
  if (!data || format != 32) return windows;
  // Xlib hands 32-bit items back as longs.
  const auto* ids = reinterpret_cast<const unsigned long*>(data);
  const QWidgetList ours = QApplication::topLevelWidgets();
  for (unsigned long i = 0; i < count; ++i) {
    for (QWidget* top : ours) {
      if (top->isVisible() && top->windowHandle() && top->internalWinId() == ids[i])
        windows.push_back(top);
    }
  }
#endif
  return windows;
}

SmLockKeys SmGetLockKeys() {
  SmLockKeys keys;
#ifdef Q_OS_WIN
  keys.caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  keys.num = (GetKeyState(VK_NUMLOCK) & 1) != 0;
#elif defined(SM_HAVE_X11)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return keys;
  Display* display = x11->display();
  XkbStateRec state;
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return keys;
  keys.caps = (state.locked_mods & LockMask) != 0;
  // Num Lock is whichever modifier the keyboard map gives its key.
  const unsigned numMask = XkbKeysymToModifiers(display, XK_Num_Lock);
  keys.num = numMask != 0 && (state.locked_mods & numMask) != 0;
#endif
  return keys;
}

namespace {
// The window the last dialog to close gave the keyboard back to, until the window system has
// made it active.
QPointer<QWidget> g_handedBack;
}  // namespace

CSmActiveWindowReturn::CSmActiveWindowReturn() : m_window(QApplication::activeWindow()) {
  // A dialog that opens as soon as another closed (the next card of a directory's 增加) finds no
  // window active yet: the window system has not yet made active the one the closed dialog gave
  // the keyboard back to. That one is where this dialog gives it back too.
  if (!m_window && g_handedBack && g_handedBack->isVisible()) m_window = g_handedBack;
  g_handedBack = nullptr;
}

CSmActiveWindowReturn::~CSmActiveWindowReturn() {
  if (!m_window || !m_window->isVisible()) return;
  m_window->activateWindow();
  g_handedBack = m_window;
}

namespace {

bool ShowsAsAnswerable(const QWidget* window) {
  if (!window || !window->isVisible() || !window->isWindow()) return false;
  const Qt::WindowType type = window->windowType();
  return type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen &&
         type != Qt::Desktop;
}

// The frame around the client area of a window that shows, as margins. They are asked of the
// window system: QWidget::frameGeometry() keeps the frame it knew at the window's last move,
// none at all when the window manager framed the window after that.
QMargins FrameMarginsOf(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

// The frame `window` has, or the frame of a window of the program that shows before it does.
QMargins ExpectedFrameMargins(const QWidget* window) {
  if (const QWindow* handle = window->windowHandle()) {
    // Known once the window shows; some window systems know it before.
    const QMargins own = handle->frameMargins();
    if (!own.isNull() || handle->isExposed()) return own;
  }
  if (window->windowFlags() & Qt::FramelessWindowHint) return {};
  std::vector<const QWidget*> shown = {
      window->parentWidget() ? window->parentWidget()->window() : nullptr, SmAnsweredWindow()};
  for (const QWidget* other : QApplication::topLevelWidgets()) shown.push_back(other);
  for (const QWidget* other : shown) {
    if (other == window || !ShowsAsAnswerable(other)) continue;
    const QMargins margins = FrameMarginsOf(other);
    if (!margins.isNull()) return margins;
  }
  return {};
}

}  // namespace

QRect SmFrameRect(const QWidget* window) {
  return window->geometry().marginsAdded(ExpectedFrameMargins(window));
}

void SmMoveFrameTo(QWidget* window, const QPoint& topLeft) {
  const QMargins margins = ExpectedFrameMargins(window);
  // The client area is placed: Qt cannot place a frame it does not know yet.
  window->setGeometry(QRect(topLeft + QPoint(margins.left(), margins.top()), window->size()));
}

void SmCentreFrameOver(QWidget* window, const QWidget* over) {
  const QScreen* screen = over ? over->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  QRect frame = SmFrameRect(window);
  frame.moveCenter(ShowsAsAnswerable(over) ? SmFrameRect(over).center() : area.center());
  if (!area.isEmpty()) {
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
  }
  SmMoveFrameTo(window, frame.topLeft());
}

QWidget* SmAnsweredWindow() {
  if (QWidget* active = QApplication::activeWindow(); ShowsAsAnswerable(active)) return active;
  if (QWidget* modal = QApplication::activeModalWidget(); ShowsAsAnswerable(modal)) return modal;
  if (ShowsAsAnswerable(g_handedBack)) return g_handedBack;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(window) && ShowsAsAnswerable(window)) return window;
  return nullptr;
}
