#pragma once
// The busy indicator: the wait cursor and the small modeless window 802 for the length of a
// long piece of work, and to the end of the clerk's action it is part of.
#include <QDialog>
#include <QEventLoop>
#include <memory>

#include "platform/SmMessage.h"
#include "platform/SmWaitForWork.h"

class CSmWaitWnd {
 public:
  // Puts the note of the clerk's action up, or shows the one up already: one action shows one
  // note, which stays up until the action ends.
  CSmWaitWnd();
  // A note hidden as the work ends goes with it: a box follows, which the work has left to its
  // action.
  ~CSmWaitWnd();
  CSmWaitWnd(const CSmWaitWnd&) = delete;
  CSmWaitWnd& operator=(const CSmWaitWnd&) = delete;
  void Show();
  void Hide();
  QDialog* Window() const;

  // Called now and then by long work under a note: at most every few tenths of a second, lets
  // the window system's and the program's paint events through, so that the windows stay drawn
  // and the note on them; never the user's keys and clicks, nor a timer's work. Nothing while no
  // note is up.
  static void KeepPainted();
  // The note that work below the windows puts up (SmSetBusyNoteMaker).
  static std::unique_ptr<CSmBusyNote> MidWork();

 private:
  class CNote;

  const CSmLongWork m_work;
  std::shared_ptr<CNote> m_note;
};
