#pragma once
// Ties the program's windows to the desktop it runs on: Qt's own texts (message-box buttons,
// file and colour dialogs) in the user's language, the desktop's icon theme, the state of the
// lock keys for the status bar, and how the window manager stacks the program's windows.
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

// Installs Qt's translation of its own texts: for `locale` when it is a Chinese one, else
// simplified Chinese, which then becomes the program's locale as well; false when none could
// be loaded (Qt's English texts stay).
bool SmLoadQtTranslation(const QLocale& locale = QLocale::system());

// Makes the desktop's icon theme available; without a desktop (no theme set) the installed
// theme "breeze" is used.
void SmUseIconTheme();

// Installs the program's style over the desktop's: a push button that has the focus shows its
// focus frame, also when the focus came to it without a key (a dialog that opens with its
// default button focused), where the desktop's style would show it only after a key moved it.
void SmUseFocusFrames();

// An icon that `make`s itself when it is first drawn or asked about, then answers exactly as
// the made icon. `side` > 0: a square picture of that side, whose size is answered without
// making it; `neverNull`: the made icon is known not to be null.
QIcon SmLazyIcon(std::function<QIcon()> make, int side = 0, bool neverNull = false);
// The themed icon `name`, or `fallback` when the theme has no such icon; looked up when the
// icon is first drawn or asked about.
QIcon SmThemeIcon(const char* name, const QIcon& fallback);

// Whether Caps Lock and Num Lock are on; both off where the system does not tell.
struct SmLockKeys {
  bool caps = false;
  bool num = false;
};
SmLockKeys SmGetLockKeys();

// Around a modal dialog or box: when it ends, the window that was active when it began is made
// active again. A window manager does not always give the focus back when a dialog and a box
// over it close one after the other, and then no window of the program has it.
class CSmActiveWindowReturn {
 public:
  CSmActiveWindowReturn();
  ~CSmActiveWindowReturn();
  CSmActiveWindowReturn(const CSmActiveWindowReturn&) = delete;
  CSmActiveWindowReturn& operator=(const CSmActiveWindowReturn&) = delete;

 private:
  QPointer<QWidget> m_window;
};

// Window placement. A window manager tells the size of a window's frame (title bar and border)
// only once the window shows; until then the frame of a window of the program that shows
// stands in for it, so that a window placed before it shows opens with its frame where it was
// put, and not one title bar higher.
// Puts the frame of the top-level `window` at `topLeft`.
void SmMoveFrameTo(QWidget* window, const QPoint& topLeft);
// The frame rectangle `window` has, or will have once it shows.
QRect SmFrameRect(const QWidget* window);
// Centres the frame of `window` over the frame of `over`, or over the screen's work area
// without it, and keeps it inside the work area: its title bar is never off the screen.
void SmCentreFrameOver(QWidget* window, const QWidget* over);
// The program's top-level windows that show, in the order the window manager stacks them,
// bottom to top, where it tells (X11); empty where it does not.
std::vector<QWidget*> SmWindowManagerStacking();
// The window a box or dialog that names none answers: the active window, else the modal
// dialog that runs, else the main window; never a busy note, a tip or a window that does not
// show. Null without any.
QWidget* SmAnsweredWindow();
