/*
 * Runs the settlement card's slip form: a household edit with its directory button, a picker
 * listing the household's tickets, one amount edit per deduction item of the kind, and the step
 * buttons. A new slip moves through the document's m_step: 0 takes the household and lists its
 * open tickets, 1 sums the chosen tickets into the document's m_sums and presets the deductions, 2
 * checks the deductions and settles them through TsjsSettle. A stored slip is browsed instead,
 * with its tickets and deduction row read back, and can be printed or paid. Outcomes learned after
 * a lost connection come back through m_outcomes and m_countedUnprinted.
 */
#include "weighing/TsjsFrmView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "app/SmApp.h"
#include "cane/TsDriverDirDlg.h"
#include "cane/TsDriverRec.h"
#include "cane/TsFarmerDirDlg.h"
#include "cane/TsItems.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmFieldFocus.h"
#include "weighing/TsSlipLayout.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsSlipPrint.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsRec.h"

namespace {

using enum CTsjsFrmView::ControlId;

// kAbort reuses the cancel id, so the abort button and cancel share one command; kCustomPrint
// reaches OnCommand as the print at custom positions.
enum : int {
  kAbort = SM_ID_CANCEL,
  kCustomPrint = 43125,
};

// The buttons beside the picker, top to bottom.
constexpr int kButtons[] = {SM_ID_OK, kAbort, kPrint, kPayButton};

// Controls are known by their object names read as integers; a null widget or a non-numeric name
// gives 0, so OnEnterKey keeps walking up to a numbered parent.
int NumberOf(const QWidget* widget) {
  bool ok = false;
  const int id = widget ? widget->objectName().toInt(&ok) : 0;
  return ok ? id : 0;
}

// Rounds to maxDecimals first, and adding 0.0 turns a rounded negative zero into positive zero, so
// no "-0.00" appears; any "," separators are then stripped, so the text reads back as a number.
std::string Plain(double value, int minDecimals, int maxDecimals) {
  return ReplaceAll(
      FormatNumber(RoundTo(value, maxDecimals) + 0.0, 0, minDecimals, maxDecimals, true), ",", "");
}

}  // namespace

// ---------------------------------------------------------------- the ticket picker

CTsjsTicketList::CTsjsTicketList(QWidget* parent) : CSmListCtrl(parent) {
  // The numeric object name lets OnEnterKey resolve focus inside the picker to kPicker.
  setObjectName(QString::number(kPicker));
  setWindowTitle(QStringLiteral("甘蔗收购发票过磅单清单"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
}

// Column 0 holds the ticket number, which ChosenTickets reads back; only the price and amount
// captions depend on the kind.
void CTsjsTicketList::SetKind(int kind) {
  SetColumns({80, 90, 90, 90, 100},
             {"单号", "时间", "蔗重", kind == 0 ? "蔗价" : "运价", kind == 0 ? "蔗款" : "运费"});
}

// ---------------------------------------------------------------- the form

CTsjsFrmView::CTsjsFrmView() {
  // The label is named "1014" because PlaceControls finds it through Control(1014). The hidden
  // number edit carries the slip number, and the deduction edits are added in OnInitialUpdate once
  // the kind is known.
  auto* label = new QLabel(QStringLiteral("&N.户号："), Form());
  label->setObjectName("1014");
  label->adjustSize();
  auto* household = new CSmEdit(Form());
  household->setObjectName(QString::number(kHousehold));
  household->resize(120, 24);
  label->setBuddy(household);
  AddButton(kPick, "&B");
  Control(kPick)->resize(28, 24);
  auto* pickerLabel = new QLabel(QStringLiteral("&L\n过\n磅\n单"), Form());
  pickerLabel->setObjectName(QString::number(kPickerLabel));
  pickerLabel->adjustSize();
  m_picker = new CTsjsTicketList(Form());
  pickerLabel->setBuddy(m_picker);
  m_picker->resize(460, 150);
  auto* number = new QLineEdit(Form());
  number->setObjectName(QString::number(kNumber));
  number->hide();
  AddButton(SM_ID_ENTER, "默认按扭");
  AddButton(SM_ID_OK, "&S.确认结算");
  AddButton(kAbort, "&X.中止");
  AddButton(kPrint, "&P.打印");
  AddButton(kPayButton, "&K.付款");
}

CTsjsDoc* CTsjsFrmView::Doc() const {
  return dynamic_cast<CTsjsDoc*>(GetDocument());
}

void CTsjsFrmView::OnInitialUpdate() {
  CTsjsDoc* doc = Doc();
  const int k = doc ? doc->Kind() : 0;
  // The deduction edits follow the kind's slip items.
  for (int item : TsjsDeductionItems(k)) {
    auto* edit = new CSmEdit(Form());
    const int id = kItemBase + item;
    edit->setObjectName(QString::number(id));
    edit->SetInputType("NUMBER", 12, 2);
    edit->resize(60, 22);
    // textEdited fires only on typing, not on setText, so ShowDeductions filling the edits does
    // not feed back here.
    connect(edit, &QLineEdit::textEdited, this, [this] { ReadDeductions(); });
    m_itemIds.push_back(id);
  }
  CSmCardFrmView::OnInitialUpdate();
  m_picker->SetKind(k);
  // The household code length follows the kind: the driver code length for freight, the farmer
  // code length for cane.
  if (auto* household = dynamic_cast<CSmEdit*>(Control(kHousehold)))
    household->SetInputType(
        "STRING DIGIT", k == 1 ? TsGetIntParam(TsIntParam::DriverCodeLen) : TsGetFarmerCodeLen());
  if (doc) doc->ViewReady();
}

// Hints other than these two, and anything but 0, are ignored by this view.
void CTsjsFrmView::OnUpdate(CSmView* sender, long hint) {
  if (hint == kTsHintShowRecord) return ShowSlip();
  // A slip is typed from its household on (or its tickets, while one is browsed).
  if (hint == kTsHintStartTyping) return FocusFirstField();
  if (hint == 0) CSmCardFrmView::OnUpdate(sender, hint);
}

// Deduction edits take the layout cells that follow the ticket items, so edit n sits in cell
// ticketItems + n. With the picker 460 wide, the button column starts at x = 40 + 460 + 16 = 516.
void CTsjsFrmView::PlaceControls() {
  CTsjsDoc* doc = Doc();
  if (!doc || !Layout() || Layout()->m_items.empty()) return;
  const int k = doc->Kind();
  const int ticketItems = TsGetKindItemCount(k, 0, 0, 1) + TsGetKindItemCount(k, 0, 1, 1);
  for (size_t n = 0; n < m_itemIds.size(); ++n)
    PlaceControl(Control(m_itemIds[n]), TsSlipItemCell(k, ticketItems + static_cast<int>(n)), 2,
                 true);
  PlaceControl(Control(kNumber), 3, 2, true);
  // Below the preview: household, picker and the buttons.
  const int bottom = Layout()->GetItemRect(static_cast<int>(Layout()->m_items.size()) - 1).bottom;
  const int y = bottom + 12;
  QWidget* label = Control(1014);
  OffsetControl(label, 10, y + 4);
  OffsetControl(Control(kHousehold), 10 + label->width() + 4, y);
  OffsetControl(Control(kPick), 10 + label->width() + 128, y);
  OffsetControl(Control(kPickerLabel), 10, y + 34);
  OffsetControl(m_picker, 40, y + 34);
  const int x = 40 + m_picker->width() + 16;
  int row = y + 34;
  for (int id : kButtons) {
    Control(id)->resize(110, Control(id)->height());
    OffsetControl(Control(id), x, row);
    row += Control(id)->height() + 6;
  }
  // The form only grows: with the picker 150 high it must reach at least y + 34 + 150 + 20.
  Form()->resize(Form()->width(), std::max(Form()->height(), y + 34 + m_picker->height() + 20));
}

// ---------------------------------------------------------------- showing a slip

void CTsjsFrmView::ShowSlip() {
  // LoadPicker runs first because, for a browsed slip, it fills the sums and deductions that
  // Refresh and ShowDeductions then show.
  CTsjsDoc* doc = Doc();
  if (!doc) return;
  LoadPicker();
  doc->Refresh();
  ShowDeductions();
  SetFieldText(kHousehold, doc->m_sums.KNO[doc->Kind()]);
  SetFieldText(kNumber, doc->Number());
  UpdateControls();
  OnUpdate(nullptr, 0);
}

// With no slip, the picker stays empty. Browsing reads the slip's deduction row and the tickets
// whose JN of the kind equals its number; a failed read leaves the row cleared. A new slip lists
// the household's open tickets instead and stamps the working date on the sums.
void CTsjsFrmView::LoadPicker() {
  CTsjsDoc* doc = Doc();
  m_picker->clear();
  if (!doc || doc->Number().empty()) return;
  const int k = doc->Kind();
  CSmDatabase* db = doc->m_db;
  std::string where;
  if (doc->IsBrowsing()) {
    const std::string number = doc->Number();
    doc->m_deductions.Clear();
    if (!doc->m_deductions.TsjsSelect("Where " + TsVoucherWhere(k, 0, number, db), db))
      doc->m_deductions.Clear();
    where = "Where " + db->SameTextWhere(FormatStr("JN%d", k), number);
  } else {
    doc->m_sums.JT[k] = doc->m_date;
    if (doc->m_sums.KNO[k].empty()) return;
    where = TsSlipOpenTicketsWhere(k, doc->m_sums.KNO[k], db);
  }
  std::vector<CTsgbRec> tickets;
  CTsgbRec reader;
  reader.Select(where, "Order by DH", tickets, db);
  doc->m_tickets = static_cast<int>(tickets.size());
  bool samePrice = true;
  for (size_t i = 0; i < tickets.size(); ++i) {
    const CTsgbRec& t = tickets[i];
    m_picker->AddRow({t.DH, t.T, TsWeightText(t.GetWeight(k)), Plain(t.PR[k], 2, 4),
                      Plain(t.MY[static_cast<size_t>(6 * k)], 2, 2)});
    if (!doc->IsBrowsing()) continue;
    doc->AddTicket(t, i == 0);
    // Prices count as equal within 1e-6 of the first ticket's price; ConfirmTickets compares
    // 4-decimal texts instead.
    samePrice = samePrice && std::fabs(t.PR[k] - tickets[0].PR[k]) <= 1e-6;
  }
  if (doc->IsBrowsing()) {
    doc->SetSlipPrice(samePrice);
    return;
  }
  // Every open ticket starts chosen, so m_tickets is the full count until the clerk narrows the
  // selection.
  m_picker->selectAll();
  doc->m_tickets = static_cast<int>(m_picker->selectedItems().size());
}

// Returns the numbers of the selected rows in list order, which is ticket-number order as
// LoadPicker reads them.
std::vector<std::string> CTsjsFrmView::ChosenTickets() const {
  std::vector<std::string> numbers;
  for (int row = 0; row < m_picker->RowCount(); ++row) {
    QTreeWidgetItem* item = m_picker->topLevelItem(row);
    if (item->isSelected()) numbers.push_back(item->text(0).toStdString());
  }
  return numbers;
}

void CTsjsFrmView::ShowDeductions() {
  CTsjsDoc* doc = Doc();
  if (!doc) return;
  // m_updating makes ReadDeductions return while the edits are being filled.
  m_updating = true;
  for (int id : m_itemIds)
    SetFieldText(id, Plain(doc->m_deductions.MY[static_cast<size_t>(id - kItemBase)], 2, 2));
  m_updating = false;
}

// Each edit's value is rounded to 2 decimals into its item's MY slot, then the preview is redrawn,
// so the printed slip follows every keystroke.
void CTsjsFrmView::ReadDeductions() {
  CTsjsDoc* doc = Doc();
  if (!doc || m_updating) return;
  for (int id : m_itemIds)
    doc->m_deductions.MY[static_cast<size_t>(id - kItemBase)] =
        RoundTo(StrToDouble(FieldText(id)), 2);
  doc->Refresh();
  Form()->update();
}

void CTsjsFrmView::UpdateControls() {
  CTsjsDoc* doc = Doc();
  if (!doc) return;
  const bool browsing = doc->IsBrowsing();
  const int step = doc->m_step;
  auto* ok = qobject_cast<QPushButton*>(Control(SM_ID_OK));
  const char* texts[] = {"&S.确认户号", "&S.确认过磅单", "&S.结算"};
  // The step is clamped to 0..2 for the caption, e.g. step 2 shows "&S.结算".
  ok->setText(QString::fromUtf8(browsing ? "浏览状态" : texts[std::clamp(step, 0, 2)]));
  ok->setEnabled(!browsing);
  const int k = doc->Kind();
  // A browsed slip is payable while OPR[2+k] (set to the maker by Settle) is filled and OPR[4+k]
  // is empty; with no slip shown, the list's last choice decides.
  const bool payable =
      browsing && doc->m_sums.OPR[4 + k].empty() && !doc->m_sums.OPR[2 + k].empty();
  const bool pay = doc->Number().empty() ? doc->CanPayChosen() : payable;
  Control(kPayButton)->setEnabled(pay);
  Control(kAbort)->setEnabled(!browsing && step != 0);
  Control(kHousehold)->setEnabled(!browsing && step == 0);
  Control(kPick)->setEnabled(!browsing && step == 0);
  m_picker->setEnabled(browsing || step == 1);
  Control(kNumber)->setVisible(false);
  // Deduction edits are shown and typed only at step 2 of a new slip.
  const bool deductions = !browsing && step == 2;
  for (int id : m_itemIds) {
    Control(id)->setEnabled(deductions);
    Control(id)->setVisible(deductions);
  }
}

// ---------------------------------------------------------------- the steps

bool CTsjsFrmView::CheckHousehold() {
  // Dereferences the document without a check, so it needs one. Freight needs a driver that loads;
  // cane needs a farmer code that loads exactly once.
  CTsjsDoc* doc = Doc();
  const std::string code = FieldText(kHousehold);
  if (doc->Kind() == 1) {
    CTsDriverRec driver;
    return !code.empty() && TsDriverLoad(driver, code, doc->m_db) > 0;
  }
  if (code.empty()) return false;
  CNH farmer(doc->m_db, code);
  // A code with lower levels is a region, not a farmer.
  return farmer.Load(0) == 1 && farmer.GetCount(1) == 1;
}

// The directory opens at the typed code; only an accepted, non-empty pick replaces the field, and
// focus returns to the household either way.
void CTsjsFrmView::PickHousehold() {
  CTsjsDoc* doc = Doc();
  if (!doc) return;
  const std::string code = FieldText(kHousehold);
  std::string picked;
  if (doc->Kind() == 1) {
    CTsDriverDirDlg picker(true, doc->m_db, code, this);
    if (picker.DoModal() == SM_IDOK) picked = picker.SelectedCode();
  } else {
    CTsFarmerDirDlg picker(doc->m_db, 1, code, this);
    if (picker.DoModal() == SM_IDOK) picked = picker.CurrentCode();
  }
  if (!picked.empty()) SetFieldText(kHousehold, picked);
  FocusControl(kHousehold);
}

// Moves from step 0 to 1. An invalid code only refocuses the field; Settle also calls this to
// restart a refused slip.
bool CTsjsFrmView::ConfirmHousehold() {
  CTsjsDoc* doc = Doc();
  if (!CheckHousehold()) {
    FocusControl(kHousehold);
    return false;
  }
  doc->m_sums.KNO[doc->Kind()] = FieldText(kHousehold);
  doc->m_step = 1;
  LoadPicker();
  doc->Refresh();
  UpdateControls();
  OnUpdate(nullptr, 0);
  m_picker->setFocus();
  return true;
}

bool CTsjsFrmView::ConfirmTickets() {
  CTsjsDoc* doc = Doc();
  const int k = doc->Kind();
  const std::vector<std::string> chosen = ChosenTickets();
  // A slip needs at least one ticket; the refusal points at the picker.
  if (chosen.empty()) return SmRefuse("未选择过磅单!", Control(kPicker));
  doc->m_tickets = static_cast<int>(chosen.size());
  // The chosen tickets, read at once, each found as the key matches its number (on the data file
  // one that SQL or an import numbered with a "|" too); one gone meanwhile counts as an empty
  // ticket.
  CSmDatabase* db = doc->m_db;
  std::vector<CTsgbRec> read;
  // All chosen tickets come in one query; keying by TextKey matches them the way the database
  // compares text.
  CTsgbRec().Select("Where " + db->SameTextIn("DH", chosen), {}, read, db);
  std::map<std::string, CTsgbRec> stored;
  for (CTsgbRec& ticket : read) stored.emplace(db->TextKey(ticket.DH), std::move(ticket));
  bool samePrice = true;
  std::string firstPrice;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const auto found = stored.find(db->TextKey(chosen[i]));
    const CTsgbRec ticket = found == stored.end() ? CTsgbRec() : found->second;
    doc->AddTicket(ticket, i == 0);
    // Prices are compared as 4-decimal texts, so 12.30001 and 12.3 both read "12.30" and count as
    // the same price.
    const std::string price = Plain(ticket.PR[k], 2, 4);
    if (i == 0) firstPrice = price;
    samePrice = samePrice && price == firstPrice;
  }
  doc->SetSlipPrice(samePrice);
  CTsjsRec sums;
  sums.GetHouseholdSums(k, doc->m_sums.KNO[k], db);
  doc->m_deductions.Clear();
  for (int id : m_itemIds) {
    const auto item = static_cast<size_t>(id - kItemBase);
    // Each deduction starts as the household's negated sum, rounded: a sum of 35.5 presets -35.50,
    // and +0.0 keeps a zero sum from showing "-0.00".
    doc->m_deductions.MY[item] = RoundTo(-sums.MY[item], 2) + 0.0;
  }
  doc->m_step = 2;
  doc->Refresh();
  ShowDeductions();
  UpdateControls();
  OnUpdate(nullptr, 0);
  FocusControl(m_itemIds.empty() ? static_cast<int>(SM_ID_OK) : m_itemIds.front());
  return true;
}

// ReadDeductions runs first so the check sees what is typed now. A refusal focuses the edit of its
// field, or the first deduction edit (OK when there is none) when it names no field.
bool CTsjsFrmView::Settle() {
  CTsjsDoc* doc = Doc();
  const int k = doc->Kind();
  CSmDatabase* db = doc->m_db;
  ReadDeductions();
  const SmRefusal refusal =
      TsjsCheckDeductions(k, doc->m_sums.KNO[k], doc->m_deductions, doc->m_sums.GetTotal(k), db);
  if (refusal) {
    const int first = m_itemIds.empty() ? static_cast<int>(SM_ID_OK) : m_itemIds.front();
    return SmShowRefusal(refusal,
                         Control(refusal.field == kSmNoField ? first : kItemBase + refusal.field));
  }
  const std::string number = TsNextDocNo(k, 0, db);
  // An empty number stops the settling here with nothing written.
  if (number.empty()) return false;
  CTsjsRec row = doc->m_deductions;
  row.FK = 0;
  row.LB = k;
  row.DB = 0;
  row.T = doc->m_date;
  row.KNO = doc->m_sums.KNO[k];
  row.DH = number;
  row.OPR[0] = TsOperatorNo();
  // The slip written is a copy of the sums with the new number, date and maker; the document keeps
  // its own sums until the list shows the new slip.
  CTsgbRec slip = doc->m_sums;
  slip.JN[k] = number;
  slip.JT[k] = doc->m_date;
  slip.OPR[2 + k] = row.OPR[0];
  // A slip that prints as it is made goes out with the making: one told made later did not.
  const CSmLaterWords laterWords(
      *db, TsGetPrintWhen(1 + k) == 1
               ? FormatStr("与数据库服务器的连接恢复后查明：第%s号结算单已经保存，但没有打印。",
                           number.c_str())
               : std::string());
  // If the slip's fate is learned later and it was made, ShowToldMade moves the card on; household
  // and number are captured by value for that.
  const CSmLearnOutcome later(*db, m_outcomes, [this, household = slip.KNO[k], number](bool made) {
    if (made) ShowToldMade(household, number);
  });
  if (!TsjsSettle(slip, k, ChosenTickets(), row, db)) {
    // The connection cut the slip's commit off: not saved, or not known yet (told at the clerk's
    // next step). Its tickets were all free and its number new; the card stays as the clerk
    // made it, so that his next S settles it.
    if (db->CommitLookup() != SmCommitLookup::None) {
      FocusControl(SM_ID_OK);
      return false;
    }
    // Refused: back to the ticket choice of a new slip for the same household.
    const std::string household = doc->m_sums.KNO[k];
    doc->SelectSlip({kTsNewSlip});
    SetFieldText(kHousehold, household);
    ConfirmHousehold();
    return false;
  }
  // The list reads the stored rows before the slip is printed, and only then does the card go back
  // to a new slip.
  doc->Notify(this, kTsHintRowsStored, number);
  if (TsGetPrintWhen(1 + k) == 1) PrintSlip(false);
  doc->Notify(this, kTsHintSelectNumber, kTsNewSlip);
  FocusControl(kHousehold);
  return true;
}

// Acts only while the card still makes a new slip for the same household; otherwise the clerk has
// moved on and the list shows the slip on its next read.
void CTsjsFrmView::ShowToldMade(const std::string& household, const std::string& number) {
  CTsjsDoc* doc = Doc();
  // Making another slip by now: the list shows this one once it is read again.
  if (!doc || !doc->IsNew() || FieldText(kHousehold) != household) return;
  doc->Notify(this, kTsHintRowsStored, number);
  doc->Notify(this, kTsHintSelectNumber, kTsNewSlip);
  FocusControl(kHousehold);
}

// Browsing, or no slip at all, makes Enter on OK do nothing; otherwise the step decides the
// action.
void CTsjsFrmView::OnEnterButton() {
  CTsjsDoc* doc = Doc();
  if (!doc || doc->IsBrowsing() || doc->Number().empty()) return;
  // What became of an earlier slip of the card that could not be told is told first: the card
  // shows it, and the step goes no further (the box told is its word).
  if (doc->m_db->SettleUntold(&m_outcomes)) return;
  switch (doc->m_step) {
    case 0:
      ConfirmHousehold();
      break;
    case 1:
      ConfirmTickets();
      break;
    default:
      Settle();
      break;
  }
}

void CTsjsFrmView::OnEnterList() {
  if (CTsjsDoc* doc = Doc()) doc->Notify(this, kTsHintShowSelection);
}

// Finds the numbered control holding focus by walking up from the focused widget. Enter on the
// last deduction edit or on the picker goes to OK; a valid household goes to OK, an invalid one
// opens the directory; other controls pass focus to the next tab field.
void CTsjsFrmView::OnEnterKey() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) focus = window()->focusWidget();
  int id = 0;
  for (QWidget* w = focus; w && w != Form() && id == 0; w = w->parentWidget()) id = NumberOf(w);
  if (!m_itemIds.empty() && id == m_itemIds.back()) return FocusControl(SM_ID_OK);
  switch (id) {
    case SM_ID_OK:
      return OnEnterButton();
    case kAbort:
      return OnEnterList();
    case kPicker:
      return FocusControl(SM_ID_OK);
    case kHousehold:
      if (CheckHousehold()) return FocusControl(SM_ID_OK);
      return PickHousehold();
    case kPick:
      return PickHousehold();
    default:
      break;
  }
  if (QWidget* next = SmNextTabField(Control(id), Form())) next->setFocus(Qt::TabFocusReason);
}

// ---------------------------------------------------------------- commands and printing

bool CTsjsFrmView::PrintSlip(bool customPositions) {
  // Only a browsed slip prints. A print whose count was learned later prints without counting
  // again; any other print counts first through CountPrint and stops if that fails.
  CTsjsDoc* doc = Doc();
  if (!doc) return false;
  // What became of an earlier slip or count of the card that could not be told is told first.
  const bool told = doc->m_db->SettleUntold(&m_outcomes);
  if (!doc->IsBrowsing()) return false;
  const int k = doc->Kind();
  const std::string number = doc->Number();
  // The print whose count was told is this one, made now; after anything else told the card
  // shows it, and the print goes no further (the box told is its word).
  const bool counted = !m_countedUnprinted.empty() && m_countedUnprinted == number;
  if (told && !counted) return false;
  // A slip deleted meanwhile prints nothing: the list shows the slips as they are.
  if (doc->m_db->QueryInt("Select Count(*) From gbSheet Where " +
                          doc->m_db->SameTextWhere(FormatStr("JN%d", k), number)) < 1) {
    doc->Notify(this, kTsHintRowsStored, number);
    SmMessageBox(TsjsGoneSlipText(number), SM_MB_ICONWARNING);
    return false;
  }
  if (counted) {
    m_countedUnprinted.clear();
  } else if (!CountPrint(number)) {
    return false;
  }
  doc->Notify(this, kTsHintRowsStored, number);
  // Custom positions override the style set for the kind.
  const int style = customPositions ? kTsPrintAtPositions : TsGetPrintStyle(1 + k);
  doc->Refresh();
  OnUpdate(nullptr, 0);
  return TsSlipPrint(style, doc->m_sums, k, doc->m_tickets, doc->m_deductions, doc->m_layout,
                     doc->m_db);
}

// Gives the connection layer two texts, one for a print counted and one for a print not counted;
// if the count is learned later as made, m_countedUnprinted lets the next PrintSlip of that number
// print without counting it twice.
bool CTsjsFrmView::CountPrint(const std::string& number) {
  CTsjsDoc* doc = Doc();
  const CSmLaterWords laterWords(
      *doc->m_db,
      FormatStr("与数据库服务器的连接恢复后查明：第%s号结算单的那次打印已经记入打印次数，但结算单"
                "没有打印出来！",
                number.c_str()),
      FormatStr("与数据库服务器的连接恢复后查明：第%s号结算单的那次打印没有记入打印次数，结算单也"
                "没有打印出来。",
                number.c_str()));
  const CSmLearnOutcome later(*doc->m_db, m_outcomes, [this, number](bool counted) {
    if (counted) m_countedUnprinted = number;
  });
  return TsSlipReprintCheck(doc->Kind(), number, doc->m_db);
}

// Pay and reread go to the list through document hints; ids not handled here go to the base card
// view.
bool CTsjsFrmView::OnCommand(int id) {
  CTsjsDoc* doc = Doc();
  switch (id) {
    case kPick:
      PickHousehold();
      return true;
    case kAbort:
      OnEnterList();
      return true;
    case kPrint:
      PrintSlip(false);
      return true;
    case kCustomPrint:
      PrintSlip(true);
      return true;
    case kPayButton:
      if (doc) doc->Notify(this, kTsHintPay);
      return true;
    case kTsRefresh:
      if (doc) doc->Notify(this, kTsHintReread);
      return true;
    default:
      return CSmCardFrmView::OnCommand(id);
  }
}
