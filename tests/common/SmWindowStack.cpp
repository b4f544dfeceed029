#include "tests/common/SmWindowStack.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <vector>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#define SM_TEST_HAVE_X11 1
#endif

namespace {

#ifdef SM_TEST_HAVE_X11
// The client windows the window manager stacks, bottom to top; empty when it does not tell.
std::vector<unsigned long> StackedClients(Display* display) {
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", True);
  if (list == 0) return {};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 4096, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) != Success ||
      !data) {
    return {};
  }
  std::vector<unsigned long> windows;
  if (format == 32) {
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    windows.assign(ids, ids + count);
  }
  XFree(data);
  return windows;
}

Display* X11Display() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}
#endif

}  // namespace

bool SmStandsOnTop(const QWidget* window) {
#ifdef SM_TEST_HAVE_X11
  Display* display = X11Display();
  if (!display || !window || !window->windowHandle()) return true;
  std::vector<unsigned long> ours;
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowHandle()) ours.push_back(top->winId());
  const std::vector<unsigned long> stacked = StackedClients(display);
  for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
    if (std::find(ours.begin(), ours.end(), *it) != ours.end()) return *it == window->winId();
  }
  return true;
#else
  (void)window;
  return true;
#endif
}

std::string SmStackedWindows() {
  std::string names;
#ifdef SM_TEST_HAVE_X11
  Display* display = X11Display();
  if (!display) return names;
  for (unsigned long id : StackedClients(display)) {
    for (const QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->windowHandle() || top->winId() != id) continue;
      if (!names.empty()) names += " ";
      names += top->objectName().isEmpty() ? "-" : top->objectName().toStdString();
    }
  }
#endif
  return names;
}
