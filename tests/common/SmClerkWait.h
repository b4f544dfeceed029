#pragma once
// A piece of work the clerk waits for, as he meets it: a window asked to paint itself all along,
// and a key typed into a field once the wait has gone on for a second, as into a window that
// seems to hang.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "tests/common/SmBusyNoteWatch.h"
#include "tests/common/SmPaintCount.h"
#include "tests/common/SmTestMain.h"

// What the clerk met while the program worked.
struct SmClerkWaited {
  bool ok = false;      // what the work returned
  qint64 waitedMs = 0;  // how long it took
  int notes = 0;        // how often the busy note was shown meanwhile
  int paints = 0;       // how often `window` was painted meanwhile
};

// Runs `work` as the clerk waits for it: `window`, when given, asked to paint itself every tenth of
// a second meanwhile (its paints counted by its object name), and the key `key` (`text`) typed into
// `field` a second into the wait. The program waits for the clerk before the work (what ran before
// has ended, its busy note down) and then again, so that what he
// typed meanwhile would run now. The clerk is a thread of his own; everything that is a QObject
// (the key's event, and the keyboard it names, which Qt makes the first time it is asked) is made
// here, on the program's thread.
inline SmClerkWaited SmWaitAsTheClerk(const std::function<bool()>& work, QWidget* field,
                                      Qt::Key key, const QString& text, QWidget* window = nullptr) {
  // The clerk's command begins as the program waits for him: what the test did before is over.
  SmEndCommand();
  CSmBusyNoteWatch notes;
  std::optional<CSmPaintCount> paints;
  if (window) paints.emplace(window->objectName().toUtf8().constData());
  auto typed = std::make_unique<QKeyEvent>(QEvent::KeyPress, key, Qt::NoModifier, text);
  std::atomic<bool> done = false;
  std::thread clerk([&] {
    for (int k = 0; !done; ++k) {
      if (window) QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
      if (k == 10) QCoreApplication::postEvent(field, typed.release());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  SmClerkWaited waited;
  QElapsedTimer took;
  took.start();
  waited.ok = work();
  waited.waitedMs = took.elapsed();
  done = true;
  clerk.join();
  waited.notes = notes.Shown();
  waited.paints = paints ? paints->Count() : 0;
  QCoreApplication::processEvents();
  return waited;
}
