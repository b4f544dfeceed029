#pragma once
// The busy indicator: the wait cursor and the small modeless window 802 for the length of a
// long piece of work.
#include <QDialog>
#include <QEventLoop>
#include <memory>

#include "platform/SmMessage.h"

class CSmWaitWnd : public CSmBusyNote {
 public:
  CSmWaitWnd() : CSmWaitWnd(false) {}
  // `midWork`: put up in the middle of work (a change waiting for its server), the note lets
  // through only what paints the windows as it shows, as KeepPainted does.
  explicit CSmWaitWnd(bool midWork);
  ~CSmWaitWnd() override;
  CSmWaitWnd(const CSmWaitWnd&) = delete;
  CSmWaitWnd& operator=(const CSmWaitWnd&) = delete;
  void Show();
  void Hide();
  QDialog* Window() const { return m_wnd.get(); }

  // Called now and then by long work under a note: at most every few tenths of a second, lets
  // the window system's and the program's paint events through, so that the windows stay drawn
  // and the note on them; never the user's keys and clicks, nor a timer's work. Nothing while no
  // note is up.
  static void KeepPainted();
  // The note that work below the windows puts up (SmSetBusyNoteMaker).
  static std::unique_ptr<CSmBusyNote> MidWork();

 private:
  // Shows the note and lets `events` through until the window system shows it, and the windows
  // below it that a box or menu closed just before had covered are told to paint again.
  void ShowAndPaint(QEventLoop::ProcessEventsFlags events);

  std::unique_ptr<QDialog> m_wnd;
};
