#pragma once
// Input as the window system brings it, for tests that stand in for the clerk: the event is marked
// spontaneous and taken on the program's thread with the window system's events. (An event posted
// as it is reaches its object as the program's own: Qt takes the mark off.)
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QSpontaneKeyEvent>
#include <memory>

// Queues `event` (owned from here on) for `to`; callable from any thread.
inline void SmQueueAsTheWindowSystem(QObject* to, QEvent* event) {
  const std::shared_ptr<QEvent> owned(event);
  QMetaObject::invokeMethod(
      to,
      [to, owned] {
        QSpontaneKeyEvent::setSpontaneous(owned.get());
        QCoreApplication::instance()->notify(to, owned.get());
      },
      Qt::QueuedConnection);
}
