/*
 * Keeps one window rectangle per integer dialog id in two parallel vectors, m_keys and m_rects,
 * which share an index, and mirrors them to a value list under the current user's DlgPos settings
 * key. Load replaces memory with the stored values. Set and Remember change memory only. Save
 * writes back the entries whose top-left corner differs from the stored one and then reloads.
 * Restore and Place move a window from memory, and Current hands out the store the application
 * registered, else a process-wide fallback.
 */
#include "ui/SmDlgPosStore.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "core/SmRegKey.h"
#include "platform/SmDesktop.h"

namespace {
// A function-local static gives one settings key that SmSetProgramKey can overwrite, and it exists
// before any caller reads it.
std::string& ProgramKey() {
  static std::string key = "Software\\reduvor\\Zorv\\5.0";
  return key;
}

CSmDlgPosStore* g_current = nullptr;

std::string RectText(const SmWinRect& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return buf;
}

// Reads up to four integers; parsing stops at the first text that is not a number and leaves the
// remaining fields 0, so "5 6" gives {5, 6, 0, 0}.
SmWinRect ParseRect(const std::string& text) {
  int v[4] = {0, 0, 0, 0};
  const char* p = text.c_str();
  for (int& n : v) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) break;
    n = static_cast<int>(value);
    p = end;
  }
  return {v[0], v[1], v[2], v[3]};
}

// Returns the first top-level QMainWindow, or nullptr when there is none.
QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}
}  // namespace

const std::string& SmProgramKey() {
  return ProgramKey();
}
void SmSetProgramKey(const std::string& key) {
  ProgramKey() = key;
}
std::string SmDlgPosKey() {
  return SmProgramKey() + "\\DlgPos";
}

// right and bottom are left+width and top+height, so a 200x100 frame at (10, 20) gives {10, 20,
// 210, 120}.
SmWinRect SmWindowRect(const QWidget* window) {
  const QRect r = SmFrameRect(window);
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Without a registered store, every caller shares the static fallback.
CSmDlgPosStore& CSmDlgPosStore::Current() {
  static CSmDlgPosStore fallback;
  return g_current ? *g_current : fallback;
}

void CSmDlgPosStore::SetCurrent(CSmDlgPosStore* store) {
  g_current = store;
}

int CSmDlgPosStore::Load() {
  m_keys.clear();
  m_rects.clear();
  std::vector<std::string> names, data;
  // If the read fails, the store stays empty and 0 is returned; a name that is not a number
  // becomes key 0, and only as many pairs as the shorter list are read.
  if (!CSmRegKey().GetValueList(SM_HKEY_CURRENT_USER, SmDlgPosKey(), names, data)) return 0;
  for (size_t i = 0; i < names.size() && i < data.size(); ++i) {
    m_keys.push_back(std::atoi(names[i].c_str()));
    m_rects.push_back(ParseRect(data[i]));
  }
  return Count();
}

// Copies memory before Load overwrites it, so the copies are compared with what is stored now.
void CSmDlgPosStore::Save() {
  const std::vector<int> keys = m_keys;
  const std::vector<SmWinRect> rects = m_rects;
  Load();
  CSmRegKey reg;
  for (size_t i = 0; i < keys.size(); ++i) {
    SmWinRect stored;
    // Example: memory {10, 20, 310, 220} against stored {10, 20, 300, 200} has the same corner and
    // is skipped, so the stored size stays.
    if (Find(keys[i], &stored) >= 0 && stored.left == rects[i].left && stored.top == rects[i].top)
      continue;  // a change of size alone is not written
    reg.SetValue(SM_HKEY_CURRENT_USER, SmDlgPosKey(), std::to_string(keys[i]), RectText(rects[i]));
  }
  // After this reload, memory holds what the store holds, not the entries that were skipped.
  Load();
}

// Returns the index of the first match; rect is written only on a hit and may be null.
int CSmDlgPosStore::Find(int key, SmWinRect* rect) const {
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (m_keys[i] != key) continue;
    if (rect) *rect = m_rects[i];
    return static_cast<int>(i);
  }
  return -1;
}

// Overwrites an existing key's rectangle in place, else appends to both vectors so they stay the
// same length.
void CSmDlgPosStore::Set(int key, const SmWinRect& rect) {
  const int i = Find(key);
  if (i >= 0) {
    m_rects[i] = rect;
    return;
  }
  m_keys.push_back(key);
  m_rects.push_back(rect);
}

void CSmDlgPosStore::Remember(int key, const QWidget* window) {
  Set(key, SmWindowRect(window));
}

bool CSmDlgPosStore::Restore(int key, QWidget* window) const {
  SmWinRect rect;
  if (Find(key, &rect) < 0) return false;
  SmMoveFrameTo(window, {rect.left, rect.top});
  return true;
}

bool CSmDlgPosStore::Place(int key, QWidget* window, int mode, bool useParent,
                           QWidget* reference) const {
  // A remembered position always wins over mode; mode 0 without an entry leaves the window where
  // it is.
  if (Restore(key, window) || mode == 0) return true;
  QWidget* ref = reference;
  // The reference is the explicit one, else the main window unless useParent is set, else the
  // window's parent; with none, nothing moves.
  if (!ref && !useParent) ref = MainWindow();
  if (!ref) ref = window->parentWidget();
  if (!ref) return false;
  const QRect r = SmFrameRect(ref);
  const QSize size = SmFrameRect(window).size();
  const int frame = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const int caption = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  QPoint topLeft = SmFrameRect(window).topLeft();
  // Frame 2, reference at (0, 0) sized 800x600, window 200x100: the corner becomes (598, 498). Any
  // other mode keeps the current corner.
  if (mode == 10) {
    topLeft = QPoint(r.left() + r.width() - frame - size.width(),
                     r.top() + r.height() - frame - size.height());
  } else if (mode == 11) {
    // Centred horizontally; the top sits 2*frame+caption below the reference's bottom.
    topLeft = QPoint(r.left() + (r.width() - size.width()) / 2,
                     r.top() + r.height() + 2 * frame + caption);
    const QScreen* screen = window->screen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    // If the bottom would pass the screen height, the window is raised by the overshoot.
    const int excess = topLeft.y() + size.height() - screenHeight;
    if (screen && excess > 0) topLeft.ry() -= excess;
  }
  SmMoveFrameTo(window, topLeft);
  window->update();
  return true;
}
