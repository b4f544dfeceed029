#pragma once
// Counts how often a window is painted while it watches.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>

// Counts the paint events of the window named `name`, or of `window`, while it lives.
class CSmPaintCount : public QObject {
 public:
  explicit CSmPaintCount(const char* name) : m_name(name) { qApp->installEventFilter(this); }
  explicit CSmPaintCount(const QWidget* window) : m_window(window) {
    qApp->installEventFilter(this);
  }
  ~CSmPaintCount() override { qApp->removeEventFilter(this); }
  CSmPaintCount(const CSmPaintCount&) = delete;
  CSmPaintCount& operator=(const CSmPaintCount&) = delete;
  // The window, to be asked to paint itself again.
  QWidget* Target() const {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == m_name) return widget;
    return nullptr;
  }
  int Count() const { return m_count; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (m_window ? watched == m_window : watched->objectName() == m_name) ++m_count;
    return false;
  }

 private:
  QString m_name;
  const QWidget* m_window = nullptr;
  int m_count = 0;
};
