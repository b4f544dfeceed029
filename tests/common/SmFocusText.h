#pragma once
// Where the keyboard's focus is, as the clerk sees it: the window (a dialog by its title, a
// message box by its text, a document window by its title, the template box, an open menu) and
// the field in it (a control by its id, else by its kind; a button with its text; a menu's
// highlighted item). The keyboard roads compare these texts, offscreen and under a window
// manager alike.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <ostream>
#include <string>

// What a text field shows: a line edit, a spin box, a combo box or a text edit.
inline QString SmFieldText(QWidget* field) {
  if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) return spin->text();
  if (auto* combo = qobject_cast<QComboBox*>(field)) return combo->currentText();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
  return qobject_cast<QTextEdit*>(field)->toPlainText();
}

struct SmFocusText {
  std::string window;
  std::string field;
  bool operator==(const SmFocusText&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SmFocusText& focus) {
  return out << "“" << focus.window << "” › " << focus.field;
}

inline std::string SmFocusWindowOf(QWidget* widget) {
  if (auto* box = qobject_cast<QMessageBox*>(widget->window()))
    return "框：" + box->text().toStdString();
  // Within the widget's own window: a dialog of a document window is named by its title.
  for (QWidget* up = widget; up; up = up->isWindow() ? nullptr : up->parentWidget()) {
    if (auto* child = qobject_cast<QMdiSubWindow*>(up)) return child->windowTitle().toStdString();
    if (qobject_cast<QDockWidget*>(up)) return "模板目录";
  }
  if (widget->window()->inherits("CSmMainFrm")) return "主窗口";
  return widget->window()->windowTitle().toStdString();
}

inline std::string SmFocusFieldOf(QWidget* widget) {
  std::string field = widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                     : widget->objectName().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    field += "“" + button->text().toStdString() + "”";
  return field;
}

inline SmFocusText SmFocusNow() {
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
    const QAction* item = menu->activeAction();
    return {"菜单“" + menu->title().toStdString() + "”",
            item ? item->text().toStdString() : "（无）"};
  }
  if (QWidget* focus = QApplication::focusWidget())
    return {SmFocusWindowOf(focus), SmFocusFieldOf(focus)};
  // No field has it: in the active window (which leaves the keys nowhere), or in no window.
  QWidget* active = QApplication::activeWindow();
  return {active ? SmFocusWindowOf(active) : "（无）", "（无）"};
}
