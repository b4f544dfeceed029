#include "ui/SmFieldFocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"

bool SmShowRefusal(const SmRefusal& refusal, QWidget* field) {
  if (!refusal) return true;
  if (refusal.IsStop()) {
    if (!refusal.text.empty()) SmMessageBox(refusal.text, SM_MB_ICONERROR);
  } else if (SmMessageBox(refusal.text, SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) == SM_IDYES) {
    return true;
  }
  if (field) field->setFocus();
  return false;
}

bool SmRefuse(const std::string& text, QWidget* field) {
  return SmShowRefusal(SmRefusal::Stop(kSmNoField, text), field);
}

bool SmIsTextField(const QWidget* widget) {
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool SmTextFieldTakesKey(const QWidget* widget, const QKeyEvent& key) {
  return key.matches(QKeySequence::SelectAll) && SmIsTextField(widget);
}

namespace {

void SelectText(QWidget* field) {
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
  if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
    combo->lineEdit()->selectAll();
}

// A window takes keys before the window system has made it active (a card opened again right
// after the last closed); the focus then moves without a focus event and arrives, once the window
// is active, as the window's own. The keys' window and the field they started from are kept
// until then.
class CFieldSelection : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress) {
      QWidget* window = widget->window();
      if (!window->isActiveWindow() && m_window != window) {
        m_window = window;
        m_from = window->focusWidget();
      }
      return false;
    }
    if (event->type() != QEvent::FocusIn || !m_window || widget->window() != m_window) return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason && widget != m_from && SmIsTextField(widget))
      SelectText(widget);
    m_window = nullptr;
    m_from = nullptr;
    return false;
  }

 private:
  QPointer<QWidget> m_window;
  QPointer<QWidget> m_from;
};

// A key press that reaches a text field has found no key of its window to take it: the
// window's keys (mnemonics and shortcuts) are tried before a field sees the key.
class CAltLetterGuard : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = key->modifiers();
    if (!(held & Qt::AltModifier) || (held & Qt::ControlModifier)) return false;
    if (key->text().isEmpty() || !key->text().at(0).isPrint()) return false;
    if (!SmIsTextField(static_cast<QWidget*>(watched))) return false;
    key->ignore();
    return true;
  }
};

}  // namespace

void SmKeepAltLettersOutOfFields() {
  static QPointer<CAltLetterGuard> installed;
  if (installed || !qApp) return;
  installed = new CAltLetterGuard;
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}

void SmSelectFieldsReachedByKeys() {
  static QPointer<CFieldSelection> installed;
  if (installed || !qApp) return;
  installed = new CFieldSelection;
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}

bool SmTakesTabNow(const QWidget* widget, const QWidget* within) {
  if (!widget || (widget->focusPolicy() & Qt::TabFocus) == 0 || widget->focusProxy()) return false;
  return (within ? widget->isVisibleTo(within) : widget->isVisible()) && widget->isEnabled();
}

QWidget* SmNextTabField(QWidget* from, const QWidget* within) {
  if (!from) return nullptr;
  // The guard ends a chain that never comes back to `from`.
  QWidget* next = from->nextInFocusChain();
  for (int guard = 0; next && next != from && guard < 10000; ++guard) {
    if ((!within || within->isAncestorOf(next)) && SmTakesTabNow(next, within)) return next;
    next = next->nextInFocusChain();
  }
  return nullptr;
}

namespace {

bool TakesTab(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->focusProxy();
}

// The fields below `parent` in its window; a field's own children are its parts.
void CollectFields(const QWidget* parent, std::vector<QWidget*>& fields) {
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow()) continue;
    if (TakesTab(widget)) {
      fields.push_back(widget);
    } else {
      CollectFields(widget, fields);
    }
  }
}

struct Placed {
  QWidget* field;
  QRect rect;
};

// Rows in turn, each begun by the highest field not yet read, left to right in a row.
void ReadRows(std::vector<Placed> placed, std::vector<QWidget*>& order) {
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top()
                                        : a.rect.left() < b.rect.left();
  });
  const auto byLeft = [](const Placed& a, const Placed& b) {
    return a.rect.left() < b.rect.left();
  };
  for (auto first = placed.begin(); first != placed.end();) {
    const QRect lead = first->rect;
    auto end = std::next(first);
    while (end != placed.end() &&
           end->rect.top() - lead.top() < std::min(lead.height(), end->rect.height()) / 2)
      ++end;
    std::stable_sort(first, end, byLeft);
    for (auto it = first; it != end; ++it) order.push_back(it->field);
    first = end;
  }
}

}  // namespace

void SmOrderTabByPosition(QWidget* within) {
  if (!within) return;
  std::vector<QWidget*> fields;
  CollectFields(within, fields);
  std::vector<Placed> placed;
  int rightmost = std::numeric_limits<int>::min();
  int lowest = std::numeric_limits<int>::min();
  for (QWidget* field : fields) {
    placed.push_back({field, QRect(field->mapTo(within, QPoint(0, 0)), field->size())});
    if (qobject_cast<QPushButton*>(field)) continue;
    rightmost = std::max(rightmost, placed.back().rect.right());
    lowest = std::max(lowest, placed.back().rect.bottom());
  }
  // OK and Cancel standing right of every field, beside them, head the window's column of
  // commands: those buttons are read after the fields beside them, so that the last field
  // leads to OK. Below the fields they stand in a row of their own, and a button beside a
  // field (a browse button) is read with that field.
  std::vector<QRect> heads;
  for (const Placed& p : placed) {
    const QString id = p.field->objectName();
    const bool head = id == QString::number(SM_ID_OK) || id == QString::number(SM_ID_CANCEL);
    if (head && qobject_cast<QPushButton*>(p.field) && p.rect.left() > rightmost &&
        p.rect.top() <= lowest)
      heads.push_back(p.rect);
  }
  const auto command = [&heads, rightmost](const Placed& p) {
    if (!qobject_cast<QPushButton*>(p.field) || p.rect.left() <= rightmost) return false;
    return std::any_of(heads.begin(), heads.end(), [&p](const QRect& head) {
      return p.rect.left() <= head.right() && head.left() <= p.rect.right();
    });
  };
  const auto commands = std::stable_partition(placed.begin(), placed.end(),
                                              [&command](const Placed& p) { return !command(p); });
  std::vector<QWidget*> order;
  ReadRows({placed.begin(), commands}, order);
  ReadRows({commands, placed.end()}, order);
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}
