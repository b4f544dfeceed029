#pragma once
// A wait of the program's own thread for work on another that it cannot go on without.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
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
class CSmClerkHeldOff : public QObject {
 public:
  CSmClerkHeldOff();
  ~CSmClerkHeldOff() override;
  CSmClerkHeldOff(const CSmClerkHeldOff&) = delete;
  CSmClerkHeldOff& operator=(const CSmClerkHeldOff&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool OpenedMeanwhile(const QWidget* window) const;
  // Whether an event for `watched` goes to a modal window opened meanwhile, or to a window of one
  // (its menus, a list's drop-down).
  bool InBoxOpenedMeanwhile(QObject* watched) const;
  bool CloseRefused(QObject* watched, QEvent& event) const;

  std::vector<QPointer<QWidget>> m_opened;  // the windows shown meanwhile
  bool m_quitKept = false;
};

// Waits for work on another thread (a statement at the server): `ended(ms)` waits up to `ms` for
// it and says whether it has ended. For a short while the program only waits; then, on the user
// interface's thread, the busy note is up (SmPutUpBusyNote), the windows are painted, and the keys
// and clicks the clerk gives meanwhile are dropped, not run once the work has ended as if just
// given; no window closes (CSmClerkHeldOff). A box that some path opens in the middle of the wait
// has the keys; the wait goes on once it has been answered, and looks at the work once more if the
// deadline passed meanwhile. False when `deadline` came first.
bool SmWaitForWork(const std::function<bool(std::chrono::milliseconds)>& ended,
                   std::chrono::steady_clock::time_point deadline);
