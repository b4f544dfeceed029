#pragma once
// Counts how often the busy note (window 802) is shown while it watches.
#include <QApplication>
#include <QEvent>
#include <QObject>

class CSmBusyNoteWatch : public QObject {
 public:
  CSmBusyNoteWatch() { qApp->installEventFilter(this); }
  ~CSmBusyNoteWatch() override { Stop(); }
  void Stop() { qApp->removeEventFilter(this); }
  int Shown() const { return m_shown; }

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->objectName() == "802") ++m_shown;
    return false;
  }

 private:
  int m_shown = 0;
};
