/*
 * A dialog base that positions itself from the current position store when it initialises, and
 * that remembers its rectangle under its template id on OK, after validation passes, or on Cancel
 * when m_saveOnCancel is set. If the frame's centre or top-left corner ends up outside every
 * screen's available area, the dialog is centred over its owner window, or over SmAnsweredWindow
 * when that owner is absent or hidden.
 */
#include "ui/SmPosDlg.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/SmDesktop.h"
#include "ui/SmDlgPosStore.h"

namespace {
bool InWorkArea(const QPoint& point) {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(point)) return true;
  return false;
}

void CentreOnOwner(QWidget* dialog) {
  const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  SmCentreFrameOver(dialog, owner && owner->isVisible() ? owner : SmAnsweredWindow());
}
}  // namespace

CSmPosDlg::CSmPosDlg(unsigned templateId, CSmApp* app, QWidget* parent, unsigned iconId)
    : CSmAppDlg(templateId, app, parent, iconId) {}

void CSmPosDlg::OnInitDialog() {
  CSmAppDlg::OnInitDialog();
  CSmDlgPosStore& store = CSmDlgPosStore::Current();
  const int key = static_cast<int>(TemplateId());
  // Mode 0 only restores a remembered position; other modes fall back to Place's layouts, relative
  // to the main window.
  if (m_placementMode == 0)
    store.Restore(key, this);
  else
    store.Place(key, this, m_placementMode, false, nullptr);
  const QRect frame = SmFrameRect(this);
  if (!InWorkArea(frame.center()) || !InWorkArea(frame.topLeft())) CentreOnOwner(this);
}

void CSmPosDlg::OnOK() {
  UpdateData(true);
  // A failed validation keeps the dialog open and remembers nothing.
  if (!ValidateAndSave()) return;
  CSmDlgPosStore::Current().Remember(static_cast<int>(TemplateId()), this);
  EndOK();
}

void CSmPosDlg::OnCancel() {
  if (m_saveOnCancel) CSmDlgPosStore::Current().Remember(static_cast<int>(TemplateId()), this);
  CSmAppDlg::OnCancel();
}
