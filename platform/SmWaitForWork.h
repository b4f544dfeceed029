#pragma once
// A wait of the program's own thread for work on another that it cannot go on without.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// For its lifetime (on the user interface's thread) the clerk is held off the program while it
// waits for work it cannot go on without:
// - the keys and clicks he gives go nowhere, not run once the work has ended as if just given;
// - no window closes: the window manager's close (Alt+F4, the title bar's button) is a key or a
//   click like the others, and a window closed now would take with it the document or the dialog
//   whose work is on the stack, or ask about it in a box with the work half done; a close from
//   anywhere else (a document window closed by its document) is refused as well;
// - the end of the session (the session manager's quit) is kept, and comes once it is over;
// - a box that some path opens meanwhile has the keys and the clicks, and closes, as any box does:
//   the work that waits goes on once it has been answered.
// Between the waits of an action (Reach::TheClerk) the keys and clicks the window system brings are
// dropped and the end of the session is kept as well, but only the closes the window system asks
// for (the window manager's) are refused: the action's own code goes on with its windows.
class CSmClerkHeldOff : public QObject {
 public:
  enum class Reach { Everything, TheClerk };
  explicit CSmClerkHeldOff(Reach reach = Reach::Everything);
  ~CSmClerkHeldOff() override;
  CSmClerkHeldOff(const CSmClerkHeldOff&) = delete;
  CSmClerkHeldOff& operator=(const CSmClerkHeldOff&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;
  // From now on the boxes opened meanwhile are held off as well: what is queued for them was given
  // before the clerk could see them.
  void ForgetTheBoxesOpened() { m_opened.clear(); }

 private:
  // Whether user input `event` is the clerk's to hold off: all of it in a wait; between the waits
  // what the window system brings (and the shortcuts its keys make), not what the program, or a
  // test standing in for the clerk after the action, sends.
  bool TheClerksInput(const QEvent& event);
  // Whether the close `event` asks for is refused (unless it is of a box opened meanwhile).
  bool CloseHeldOff(const QEvent& event) const;
  bool OpenedMeanwhile(const QWidget* window) const;
  // Whether an event for `watched` goes to a modal window opened meanwhile, or to a window of one
  // (its menus, a list's drop-down).
  bool InBoxOpenedMeanwhile(QObject* watched) const;
  bool CloseRefused(QObject* watched, QEvent& event) const;

  const Reach m_reach;
  std::vector<QPointer<QWidget>> m_opened;  // the windows shown meanwhile
  bool m_quitKept = false;
  bool m_clerksKeyComing = false;  // the window system's shortcut override of a key came
};

class CSmBusyNote;

// The clerk's action: from its first wait for work on another thread (SmWaitForWork), its first
// busy note or its first long work, until the program next takes events with no wait going on and
// no long work (CSmLongWork), the action having returned to an event loop (the main window's, a
// box's). Its waits are counted together: once they pass the quiet time, however short each, its
// busy note comes up. From its first busy note on (one that a wait puts up, or one of long work,
// SmAddBusyNote) the clerk is held off for the rest of the action, however many waits it is made of
// and whatever runs between them; what he gave meanwhile is then taken and dropped first. Its busy
// note comes up once and stays up until it ends: a note of long work that ends before the action
// does is kept up, and a later wait or long work of the action shows the same note. Where the
// action ends in a step of an event loop that does not wait for the clerk (a dialog's loop takes
// one as it ends, and the code that opened the dialog goes on), the hold ends there but the note
// stays up until the program waits for him: work that goes on from there takes it as its own. On
// the user interface's thread only.
void SmHoldOffTheClerkForTheAction();
// Whether the clerk is held off: a wait goes on, or an action in which a busy note came up has not
// ended.
bool SmClerkHeldOff();
// The busy note up in the clerk's action, kept until it ends; null where none is.
std::shared_ptr<CSmBusyNote> SmTheActionsBusyNote();
// Keeps `note` (up now) until the clerk's action ends, and holds him off meanwhile; off the user
// interface's thread, or with no event loop to tell the action's end, `note` is not kept.
void SmKeepBusyNoteToTheActionsEnd(std::shared_ptr<CSmBusyNote> note);
// Lets go of `note` before the action ends (a note hidden as its work ended: it does not come
// back).
void SmLetGoOfBusyNote(const CSmBusyNote* note);

// Long work of the clerk's action on the user interface's thread (work under a busy note, a look-up
// that waits for another thread): for its lifetime the action goes on, whatever event loop steps
// in it. (Its busy note holds the clerk off.)
class CSmLongWork {
 public:
  CSmLongWork();
  ~CSmLongWork();
  CSmLongWork(const CSmLongWork&) = delete;
  CSmLongWork& operator=(const CSmLongWork&) = delete;

 private:
  bool m_counted = false;
};

// Waits for work on another thread (a statement at the server): `ended(ms)` waits up to `ms` for
// it and says whether it has ended. On the user interface's thread the program only waits until
// the waits of the clerk's action together pass the quiet time; then the action's busy note is up
// (SmPutUpBusyNote), the windows are painted, and the keys
// and clicks the clerk gives meanwhile are dropped, not run once the work has ended as if just
// given; no window closes (CSmClerkHeldOff). A box that some path opens in the middle of the wait
// has the keys; the wait goes on once it has been answered, and looks at the work once more if the
// deadline passed meanwhile. False when `deadline` came first.
bool SmWaitForWork(const std::function<bool(std::chrono::milliseconds)>& ended,
                   std::chrono::steady_clock::time_point deadline);
