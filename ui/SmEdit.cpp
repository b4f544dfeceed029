/*
 * A line edit that checks each change against an input spec with ValidateFieldText. keyPressEvent
 * builds the text a printable key would produce and swallows the key when that text fails.
 * OnTextUpdate catches other changes, such as pastes, and puts back the last valid text. F12 opens
 * a calculator seeded with the field's number.
 */
#include "ui/SmEdit.h"

#include <QKeyEvent>
#include <cstdlib>

#include "core/SmNumber.h"
#include "platform/SmMessage.h"
#include "ui/SmCalcDlg.h"
#include "ui/SmInputSpec.h"

std::string SmNumberToExprText(double value) {
  // Commas are stripped, so the text given to the calculator has no grouping separators.
  std::string text = FormatNumber(value, 0, 0, 6, true);
  std::erase(text, ',');
  return text;
}

CSmEdit::CSmEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &CSmEdit::OnTextUpdate);
}

void CSmEdit::SetInputType(const std::string& spec, int limit1, int limit2) {
  m_spec = spec == "MDBSTRING" ? std::string("STRING NOT |[]'") : spec;
  m_limit1 = limit1;
  m_limit2 = limit2;
}

void CSmEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F12) {
    OpenCalculator();
    return;
  }
  const QString typed = event->text();
  const Qt::KeyboardModifiers held = event->modifiers();
  // Keys with no text, control characters, and chords with Ctrl, Alt or Meta skip validation.
  const bool control = typed.isEmpty() || typed.at(0).category() == QChar::Other_Control ||
                       (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (control || m_spec.empty()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  QString wouldBe = text();
  // A typed key replaces any selection, so the prediction does the same.
  if (hasSelectedText())
    wouldBe.replace(selectionStart(), selectedText().size(), typed);
  else
    wouldBe.insert(cursorPosition(), typed);
  if (!ValidateFieldText(wouldBe.toStdString(), {}, 0, m_spec, m_limit1, m_limit2)) {
    event->accept();  // swallowed
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CSmEdit::OnTextUpdate(const QString& text) {
  // The setText below fires textChanged again; this flag stops that reentry.
  if (m_restoring) return;
  const std::string now = text.toStdString();
  if (ValidateFieldText(now, {}, 0, m_spec, m_limit1, m_limit2)) {
    m_lastValid = now;
    return;
  }
  // If the remembered text itself fails validation, it equals now and nothing is reset.
  if (now == m_lastValid) return;
  m_restoring = true;
  setText(QString::fromStdString(m_lastValid));
  m_restoring = false;
}

void CSmEdit::OpenCalculator() {
  const bool sendAllowed = !isReadOnly() && isEnabled() && isVisible();
  // Text that is not a number gives 0.
  const double value = std::atof(text().toStdString().c_str());
  CSmCalcDlg calc(sendAllowed, SmNumberToExprText(value), this);
  // The result is written only when the field could take it.
  if (calc.DoModal() == SM_IDOK && sendAllowed) setText(QString::fromStdString(calc.ResultText()));
}
