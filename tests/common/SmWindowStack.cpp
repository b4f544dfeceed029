/*
 * Reads the window manager's stacking list, bottom to top, to tell whether one window stands last
 * and to name every stacked window for a test's message.
 */
#include "tests/common/SmWindowStack.h"

#include <QWidget>
#include <vector>

#include "platform/SmDesktop.h"

bool SmStandsOnTop(const QWidget* window) {
  // A null window, or one with no native window yet, counts as on top.
  if (!window || !window->windowHandle()) return true;
  const std::vector<QWidget*> stacked = SmWindowManagerStacking();
  return stacked.empty() || stacked.back() == window;
}

std::string SmStackedWindows() {
  std::string names;
  for (const QWidget* window : SmWindowManagerStacking()) {
    if (!names.empty()) names += " ";
    names += window->objectName().isEmpty() ? "-" : window->objectName().toStdString();
  }
  return names;
}
