/*
 * Helpers the code cards share to build and check their fields. They add labelled edits to a grid,
 * fix a code's own part and check a name with a message box on refusal, choose where Enter goes,
 * and format numbers for fields. They also store opening balances only when these still match what
 * the card showed.
 */
#include "cane/TsCardFields.h"

#include <QGridLayout>
#include <QLabel>
#include <cmath>

#include "cane/TsCodeTable.h"
#include "cane/TsItems.h"
#include "cane/TsWeighingService.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmFieldFocus.h"

CSmEdit* TsAddCardField(QWidget* dlg, QGridLayout* grid, int row, int col, int id,
                        const std::string& caption, const std::string& type, int limit,
                        int decimals) {
  auto* edit = new CSmEdit(dlg);
  edit->setObjectName(QString::number(id));
  edit->SetInputType(type, limit, decimals);
  if (type != "NUMBER") edit->setMaxLength(limit);
  auto* label = new QLabel(QString::fromStdString(caption), dlg);
  label->setBuddy(edit);
  // Caption and edit take columns 2*col and 2*col+1, so col 1 fills grid columns 2 and 3.
  grid->addWidget(label, row, 2 * col);
  grid->addWidget(edit, row, 2 * col + 1);
  return edit;
}

QLabel* TsUnitLabel(const QString& unit, QWidget* dlg) {
  auto* label = new QLabel(unit, dlg);
  label->setContentsMargins(0, 0, 2, 0);
  return label;
}

bool TsFixOwnPart(std::string& own, int length) {
  // Works on a copy, so `own` stays as typed on refusal. For example, "7" with length 3 becomes
  // "007", while "0" is refused because it is not positive.
  std::string fixed = own;
  if (FixNumberText(fixed, length, false) && static_cast<int>(fixed.size()) == length &&
      StrToLongDef(own, 0) > 0) {
    own = fixed;
    return true;
  }
  SmMessageBox("代码不合适!", SM_MB_ICONERROR);
  return false;
}

bool TsCheckName(const std::string& name) {
  if (!TrimChars(name).empty()) return true;
  SmMessageBox("名称不能为空，请重输!", SM_MB_ICONERROR);
  return false;
}

bool TsCheckCodeAndName(CSmEdit* own, CSmEdit* name, int length) {
  std::string code = own->text().toStdString();
  if (!TsFixOwnPart(code, length)) {
    own->setFocus();
    return false;
  }
  // The padded code goes back into the field even when the name is then refused.
  own->setText(QString::fromStdString(code));
  if (TsCheckName(name->text().toStdString())) return true;
  name->setFocus();
  return false;
}

QWidget* TsEnterTarget(QWidget* dlg, QWidget* note, QWidget* firstGenerated, QWidget* code) {
  QWidget* focus = dlg->focusWidget();
  if (focus == note && firstGenerated) return firstGenerated;
  // The field after the focused one in tab order, skipping what cannot take the focus.
  QWidget* next = SmNextTabField(focus, nullptr);
  return next && next == code ? dlg->findChild<QWidget*>(QStringLiteral("1")) : nullptr;
}

std::string TsFieldNumber(double value, int decimals) {
  return ReplaceAll(FormatNumber(value, 0, 0, decimals), ",", "");
}

bool TsStoreShownOpenings(int party, const std::string& code, const std::vector<int>& items,
                          const TsSlipAmounts& shown, const TsSlipAmounts& typed,
                          const std::string& shownCode, std::string& failure, CSmDatabase* db) {
  CTsWeighingService* service = TsGetWeighingService();
  // Without a weighing service or balance fields, there is nothing to check or store, and that
  // counts as success.
  if (!service || items.empty()) return true;
  TsSlipAmounts stored{};
  if (!service->LoadOpening(party, code, stored, db)) return false;
  for (const int item : items) {
    // Amounts within 0.005 count as unchanged, e.g. stored 10.004 against shown 10.00. One item
    // differing by more stops the whole store.
    if (std::fabs(stored[item] - shown[item]) <= 0.005) continue;
    failure = TsChangedElsewhereText(shownCode, false);
    return false;
  }
  // The typed amounts are written only after every listed item matched.
  return service->SetOpening(false, party, code, typed, db);
}

int TsAdvanceCount(int party) {
  return TsGetKindItemCount(party, 1, 2, 0);
}

int TsAdvanceIndex(int party, int n) {
  return TsGetKindItemIndex(party, 1, 2, 0, n);
}

std::string TsAdvanceName(int party, int n) {
  return TsGetKindItemName(party, 1, 2, 0, n);
}

bool TsRefuseSave(bool stale, QWidget* code) {
  // A change another station made has been said already.
  return SmShowRefusal(SmRefusal::Stop(kSmNoField, stale ? "" : "代码不合适，操作数据库失败！"),
                       code);
}
