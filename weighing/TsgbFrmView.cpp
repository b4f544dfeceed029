/*
 * The form half of the weighing card: the ticket's code, weight, price and money item edits, two
 * scale ports with their displays and 送数 buttons, the gross and tare step buttons, 打印 and 确认.
 * Control ids are the widgets' object names, so Control(id) and NumberOf tie widgets to ids.
 * Typing runs Recalc, which reads the fields into the document's m_rec, has the record recompute
 * itself against its copy from before the change, and writes the result back under m_updating so
 * the writing is not taken as typing. The document's hints arrive through OnUpdate and show a
 * ticket, take its fields or focus the first field. SaveTicket checks the ticket and hands it to
 * WriteTicket, whose outcome callbacks can reach ShowToldSaved after the save has returned.
 */
#include "weighing/TsgbFrmView.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/SmApp.h"
#include "app/SmWorkstation.h"
#include "cane/TsAdrRec.h"
#include "cane/TsDriverDirDlg.h"
#include "cane/TsDriverRec.h"
#include "cane/TsFarmerDirDlg.h"
#include "cane/TsGp.h"
#include "cane/TsItems.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "cane/TsPlaceDirDlg.h"
#include "cane/TsVarietyDirDlg.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmFieldFocus.h"
#include "weighing/SmMSComm.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsgbTicketLayout.h"
#include "weighing/TsgbTicketPrint.h"

namespace {

using enum CTsgbFrmView::ControlId;

// Command id that OnCommand sends to PrintTicket(true), which prints at kTsPrintAtPositions
// instead of the configured print style.
enum : int {
  kCustomPrint = 43125,
};

// Per-port control ids indexed by port 0 or 1, so a loop over i reaches the display, send button
// and label of one port.
const int kDisplays[2] = {kDisplay1, kDisplay2};
const int kSends[2] = {kSend1, kSend2};
const int kPortLabels[2] = {kPortLabel1, kPortLabel2};

// The id a widget carries as its object name: "1076" gives 1076, and a null widget or a name that
// is not a number gives 0, which lets callers walk up parents to the first numbered widget.
int NumberOf(const QWidget* widget) {
  bool ok = false;
  const int id = widget ? widget->objectName().toInt(&ok) : 0;
  return ok ? id : 0;
}

// True only past the tolerance: ExchangeRecord passes 1e-6, so a field reading "15.2" is not
// rewritten for a value of 15.2.
bool Differs(double a, double b, double by) {
  return std::fabs(a - b) > by;
}

}  // namespace

CTsgbFrmView::CTsgbFrmView() {
  struct Labelled {
    int label;
    const char* text;
    int field;
  };
  // Label id, caption and field id; PlaceControls lays out these same five pairs by these ids.
  const Labelled labelled[] = {{1076, "交蔗单位：", kFarmer},
                               {1077, "驾 驶 员：", kDriver},
                               {1078, "砍运地点：", kPlace},
                               {1080, "甘蔗品种：", kVariety},
                               {1095, "杂 质 比：", kRatio}};
  AddEdit(kNumber);
  for (const Labelled& l : labelled) {
    AddLabel(l.label, l.text);
    AddEdit(l.field);
  }
  // CreateItemFields then adds the money item edits, filling m_itemIds, which the entry order
  // below appends.
  for (int id : {kGross, kTare, kImpurity, kCanePrice, kFreightPrice}) AddEdit(id);
  CreateItemFields();
  // One scale reader per port; OpenScales opens it later or hides that port's controls.
  for (int i = 0; i < 2; ++i) {
    m_scales[i] = new CMSComm(this);
    m_scales[i]->setObjectName(QString::number(1072 + i));
    AddLabel(kPortLabels[i], i == 0 ? "串口1：" : "串口2：");
    auto* display = new QLineEdit(Form());
    display->setObjectName(QString::number(kDisplays[i]));
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::NoFocus);
    display->resize(90, 24);
    // The reader hands each whole weight over as it is shown: the display shows it and 送数
    // takes that same text; a lost line empties both.
    connect(m_scales[i], &CMSComm::WeightShown, this, [this, i, display](const QString& text) {
      // m_weights keeps the last whole weight per port for TakeScaleWeight to read.
      m_weights[i] = text;
      display->setText(text);
    });
    connect(m_scales[i], &CMSComm::PortLost, this, [this, i, display] {
      m_weights[i].clear();
      display->clear();
    });
    // Ctrl and the port's number: Alt+1 and Alt+2 are the program's 操作环境注册 and 文档模板目录.
    AddButton(kSends[i], i == 0 ? "送数 Ctrl+1" : "送数 Ctrl+2");
  }
  for (int id : {kGrossStep, kTareStep}) {
    auto* radio = new QRadioButton(id == kGrossStep ? "&M.毛重" : "&C.除皮", Form());
    radio->setObjectName(QString::number(id));
    // A click takes the same path as the command id, so switching steps always runs OnCommand's
    // step code.
    connect(radio, &QRadioButton::clicked, this, [this, id] { OnCommand(id); });
  }
  AddButton(kPrint, "打印(&P)");
  AddButton(SM_ID_OK, "确认(&S)");
  AddButton(SM_ID_ENTER, "默认按扭");
  // Enter goes through the ticket as it is typed: codes, weights, prices, items, confirm. Tab
  // goes the same way (OrderTab).
  m_entryOrder = {kNumber, kFarmer,   kDriver, kPlace,     kGross,       kVariety,
                  kTare,   kImpurity, kRatio,  kCanePrice, kFreightPrice};
  // Item edits come between freight price and confirm, in the order CreateItemFields made them.
  m_entryOrder.insert(m_entryOrder.end(), m_itemIds.begin(), m_itemIds.end());
  // Confirm is last; OrderTab drops it and places it again after the buttons.
  m_entryOrder.push_back(SM_ID_OK);
}

CTsgbFrmView::~CTsgbFrmView() {
  // Closes each port so no reader keeps its port once the view is gone.
  for (CMSComm* scale : m_scales) {
    if (scale) scale->SetPortOpen(false);
  }
}

CTsgbDoc* CTsgbFrmView::Doc() const {
  // Null when the document is not a CTsgbDoc; CheckCodeOrPick and WriteTicket use it unchecked and
  // are reached only from callers that checked it.
  return dynamic_cast<CTsgbDoc*>(GetDocument());
}

CSmEdit* CTsgbFrmView::AddEdit(int id, int width) {
  auto* edit = new CSmEdit(Form());
  edit->setObjectName(QString::number(id));
  edit->resize(width, 24);
  // Only user edits emit textEdited, so the SetFieldText calls in ExchangeRecord do not start
  // another Recalc.
  connect(edit, &QLineEdit::textEdited, this, [this] { Recalc(); });
  return edit;
}

QLabel* CTsgbFrmView::AddLabel(int id, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), Form());
  label->setObjectName(QString::number(id));
  label->adjustSize();
  return label;
}

// One edit per item of each kind (0 and 1) and category (0 and 1), with id kItemBase plus the
// item's money column, so rec.MY[id - kItemBase] is its value. m_firstItemId is where Enter on
// freight price goes.
void CTsgbFrmView::CreateItemFields() {
  for (int kind = 0; kind < 2; ++kind) {
    for (int category = 0; category < 2; ++category) {
      const int count = TsGetKindItemCount(kind, 0, category, 0);
      for (int n = 0; n < count; ++n) {
        const int item = TsGetKindItemIndex(kind, 0, category, 0, n);
        const int id = kItemBase + TsTicketMoneyColumn(kind, item);
        CSmEdit* edit = AddEdit(id, 20);
        edit->resize(20, 22);
        m_itemIds.push_back(id);
        if (m_firstItemId == 0) m_firstItemId = id;
      }
      // The last id of each group that has items, where Enter jumps to confirm: with three items
      // in category 0 and none in category 1, only the third is added.
      if (count > 0) m_lastItemOfGroup.push_back(m_itemIds.back());
    }
  }
}

void CTsgbFrmView::SetShown(int id, bool enabled, bool shown) {
  if (QWidget* control = Control(id)) {
    control->setEnabled(enabled);
    control->setVisible(shown);
  }
}

// ---------------------------------------------------------------- start and layout

void CTsgbFrmView::OnInitialUpdate() {
  CSmCardFrmView::OnInitialUpdate();
  // Decimals of quantity, used for gross, tare and impurity.
  const int qty = TsGetQtyPrecision();
  const auto type = [this](int id, const std::string& spec, int limit1, int limit2 = -1) {
    if (auto* edit = dynamic_cast<CSmEdit*>(Control(id))) edit->SetInputType(spec, limit1, limit2);
  };
  // Codes take digit strings limited by their configured lengths; gross, tare and impurity take
  // numbers with 12 and the quantity decimals as limits, ratio 4, prices and items 2.
  type(kNumber, "STRING DIGIT", TsGetTicketNoLen());
  type(kFarmer, "STRING DIGIT", TsGetFarmerCodeLen());
  type(kDriver, "STRING DIGIT", TsGetIntParam(TsIntParam::DriverCodeLen));
  type(kPlace, "STRING DIGIT", TsGetIntParam(TsIntParam::PlaceCodeLen));
  type(kVariety, "STRING DIGIT", TsGetVarietyCodeLen());
  for (int id : {kGross, kTare, kImpurity}) type(id, "NUMBER", 12, qty);
  type(kRatio, "NUMBER", 12, 4);
  for (int id : {kCanePrice, kFreightPrice}) type(id, "NUMBER", 12, 2);
  for (int id : m_itemIds) type(id, "NUMBER", 12, 2);
  OpenScales();
  if (CTsgbDoc* doc = Doc()) doc->ViewReady();
}

void CTsgbFrmView::OnUpdate(CSmView* sender, long hint) {
  switch (hint) {
    // Plain redraw, then the tab order is set again.
    case 0:
      CSmCardFrmView::OnUpdate(sender, hint);
      return OrderTab();
    case kTsHintShowRecord:
      // The tare-step copy kept by a step switch belongs to the ticket shown before, and the newly
      // shown ticket must not be recalculated against it.
      m_leftTareStep.reset();
      return ShowTicket();
    case kTsHintTakeFields:
      return ExchangeRecord(true);
    case kTsHintStartTyping:
      // A new ticket is typed from its farmer on, a tare from its variety.
      return FocusFirstField();
    default:
      return;
  }
}

void CTsgbFrmView::PlaceControls() {
  // Nothing to place before the layout has items.
  if (!Layout() || Layout()->m_items.empty()) return;
  // Offsets for money cells of kinds 0 and 1. With TsgbMoneyCellCount giving 6 and 5, a=4 and b=3:
  // cane price goes to cell 30, freight price to 41, the footer is 46.
  const int a = TsgbMoneyCellCount(0) - 2;
  const int b = TsgbMoneyCellCount(1) - 2;
  PlaceControl(Control(kNumber), kTsgbCellNumber, 4, true);
  PlaceControl(Control(kGross), kTsgbCellGross, 4, true);
  PlaceControl(Control(kTare), kTsgbCellTare, 4, true);
  PlaceControl(Control(kImpurity), kTsgbCellImpurity, 4, true);
  PlaceControl(Control(kCanePrice), a + 26, 4, true);
  PlaceControl(Control(kFreightPrice), 2 * a + b + 30, 4, true);
  // Walks m_itemIds in the same kind-then-category order CreateItemFields used, so each edit
  // reaches its own item's cell.
  size_t next = 0;
  for (int kind = 0; kind < 2; ++kind) {
    const int count0 = TsGetKindItemCount(kind, 0, 0, 0);
    for (int category = 0; category < 2; ++category) {
      for (int n = 0; n < TsGetKindItemCount(kind, 0, category, 0); ++n) {
        // Category 1 follows category 0's count0 items. With a=4, b=3, the first item of kind 1
        // category 0 is 28+0+0+3+2*(4+2) = 43.
        const int cell = 28 + n + category * count0 + (kind == 0 ? a : b) + 2 * kind * (a + 2);
        PlaceControl(Control(m_itemIds[next++]), cell, 4, true);
      }
    }
  }
  const int footer = 2 * a + 2 * b + 32;
  const CSmCardRect under = Layout()->GetItemRect(footer);
  // Right edge of the cell before the footer, split into three columns for the code grid.
  const int right = Layout()->GetItemRect(footer - 1).right;
  // A row as high as its label or its field, whichever is higher, so no field lies over the
  // one above.
  const int labelHeight = std::max(Control(1076)->height(), Control(kFarmer)->height());
  const std::pair<int, int> grid[] = {
      {1076, kFarmer}, {1077, kDriver}, {1078, kPlace}, {1080, kVariety}, {1095, kRatio}};
  for (int i = 0; i < 5; ++i) {
    // i%3 is the column and i/3 the row: the five pairs sit in rows of three and two.
    const int x = 5 + (i % 3) * right / 3;
    const int y = under.bottom + (i / 3) * (labelHeight + 5);
    QWidget* label = Control(grid[i].first);
    OffsetControl(label, x, y);
    OffsetControl(Control(grid[i].second), x + label->width(), y);
  }
  QWidget* ok = Control(SM_ID_OK);
  const int h = ok->height();
  // Button rows 3 and 4.5 button heights below the footer.
  const int row1 = under.bottom + 3 * h;
  const int row2 = row1 + h * 3 / 2;
  for (int i = 0; i < 2; ++i) {
    const int y = i == 0 ? row1 : row2;
    OffsetControl(Control(kPortLabels[i]), 20, y);
    OffsetControl(Control(kDisplays[i]), 75, y);
    OffsetControl(Control(kSends[i]), 170, y);
  }
  OffsetControl(Control(kGrossStep), 270, row1);
  OffsetControl(Control(kTareStep), 370, row1);
  const int printX = under.left + 2 * ok->width() + 40;
  OffsetControl(Control(kPrint), printX, row1);
  OffsetControl(ok, printX, row2);
  // Grows the form to hold the second button row; it never shrinks it.
  Form()->resize(Form()->width(), std::max(Form()->height(), row2 + 2 * h));
}

void CTsgbFrmView::OrderTab() {
  // The gross weight stands in the ticket above the codes, the buttons below them: read by
  // where they stand, Tab would go from the place to 打印 and reach the weight only after the
  // buttons and the list.
  std::vector<int> order(m_entryOrder.begin(), m_entryOrder.end() - 1);
  order.insert(order.end(), {kSend1, kGrossStep, kTareStep, kPrint, kSend2, SM_ID_OK});
  // Chains each control to the next.
  for (size_t i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(Control(order[i - 1]), Control(order[i]));
}

// ---------------------------------------------------------------- record and controls

void CTsgbFrmView::ExchangeRecord(bool toRecord) {
  CTsgbDoc* doc = Doc();
  if (!doc) return;
  CTsgbRec& rec = doc->m_rec;
  const int qty = TsGetQtyPrecision();
  const int codes[4] = {kFarmer, kDriver, kPlace, kVariety};
  const int weights[4] = {kGross, kTare, kImpurity, kRatio};
  const int prices[2] = {kCanePrice, kFreightPrice};
  if (toRecord) {
    // A new ticket keeps kTsNewTicket in DH, which is what IsNew tests; its number field is shown
    // empty.
    if (!doc->IsNew()) rec.DH = FieldText(kNumber);
    for (int k = 0; k < 4; ++k) rec.KNO[k] = FieldText(codes[k]);
    for (int k = 0; k < 4; ++k)
      rec.MU[k] = RoundTo(StrToDouble(FieldText(weights[k])), k == 3 ? 4 : qty);
    for (int k = 0; k < 2; ++k) rec.PR[k] = StrToDouble(FieldText(prices[k]));
    // Base amounts are set for the current step before the item amounts are read from their
    // fields.
    rec.SetBaseAmounts(doc->m_tare != 0);
    for (int id : m_itemIds) rec.MY[id - kItemBase] = StrToDouble(FieldText(id));
    return;
  }
  // Weights show every decimal of the quantity precision ("15.200"), the others no trailing
  // zeros.
  const auto show = [this](int id, double value, int decimals, int minDecimals = 0) {
    // A field with text that already equals the value is left alone, so "15." or "15.2" being
    // typed is not reformatted under the cursor; thousands separators are removed so the text
    // parses back.
    if (!Differs(StrToDouble(FieldText(id)), value, 1e-6) && !FieldText(id).empty()) return;
    SetFieldText(id, ReplaceAll(FormatNumber(value, 0, minDecimals, decimals), ",", ""));
  };
  SetFieldText(kNumber, doc->IsNew() ? std::string() : rec.DH);
  for (int k = 0; k < 4; ++k) SetFieldText(codes[k], rec.KNO[k]);
  // With quantity precision 3, an empty gross field for 15.2 shows "15.200".
  for (int k = 0; k < 3; ++k) show(weights[k], rec.MU[k], qty, qty);
  show(kRatio, rec.MU[3], 4);
  // Prices show up to 4 decimals, items 2, without trailing zeros.
  for (int k = 0; k < 2; ++k) show(prices[k], rec.PR[k], 4);
  for (int id : m_itemIds) show(id, rec.MY[id - kItemBase], 2);
}

void CTsgbFrmView::ShowTicket() {
  CTsgbDoc* doc = Doc();
  if (!doc) return;
  m_updating = true;
  // Cleared fields are always rewritten by the show lambda, so every number of the newly shown
  // ticket gets its full formatting.
  for (int id : {kGross, kTare, kImpurity, kRatio, kCanePrice, kFreightPrice}) SetFieldText(id, "");
  for (int id : m_itemIds) SetFieldText(id, "");
  ExchangeRecord(false);
  m_updating = false;
  // The checked step follows the document's m_tare.
  if (auto* radio = qobject_cast<QRadioButton*>(Control(doc->m_tare ? kTareStep : kGrossStep)))
    radio->setChecked(true);
  UpdateControls();
  OnUpdate(nullptr, 0);
}

void CTsgbFrmView::UpdateControls() {
  CTsgbDoc* doc = Doc();
  if (!doc) return;
  const CTsgbRec& rec = doc->m_rec;
  const bool isNew = doc->IsNew();
  const bool hasNumber = !rec.DH.empty();
  const int stage =
      (!rec.JN[0].empty() || !rec.JN[1].empty() ? 1 : 0) + (rec.OPR[1].empty() ? 0 : 1);
  const bool r24 = HasSmRight(16, "24");
  const bool r27 = HasSmRight(16, "27");
  const bool tare = doc->m_tare != 0;
  // The number is editable only on a stored ticket in the gross step, at stage 0, with right 24.
  const bool number = !isNew && !tare && r24 && stage == 0 && hasNumber;
  SetShown(kNumber, number, number);
  const bool ge = isNew || (!tare && r24 && stage == 0);
  for (int id : {kFarmer, kDriver, kPlace}) Control(id)->setEnabled(ge && hasNumber);
  SetShown(kGross, ge && hasNumber && r27, ge && hasNumber && r27);
  // The tare step edits at stage 0, or at stage 1 with right 24; never at stage 2.
  const bool te = !isNew && tare && (stage == 0 || (stage == 1 && r24));
  const bool edit = te && hasNumber;
  Control(kVariety)->setEnabled(edit);
  SetShown(kTare, edit && r27, edit && r27);
  SetShown(kImpurity, edit, edit);
  Control(kRatio)->setEnabled(edit);
  for (int id : {kCanePrice, kFreightPrice}) SetShown(id, edit, edit);
  for (int id : m_itemIds) SetShown(id, edit, edit);
  const bool w = isNew || (r24 && (tare ? stage <= 1 : stage == 0));
  for (int i = 0; i < 2; ++i) {
    // A port that did not open keeps its send button as it is.
    if (m_portOpen[i]) SetShown(kSends[i], w && hasNumber, w && hasNumber);
  }
  // Step buttons appear only when m_queryKind is set, on a stored ticket at stage 0.
  const bool steps = w && hasNumber && doc->m_queryKind && !isNew && stage == 0;
  for (int id : {kGrossStep, kTareStep}) SetShown(id, steps, steps);
  // Read by SaveTicket: saving follows the same step, stage and right rules as editing.
  doc->m_canSave =
      hasNumber && (isNew || (tare ? stage == 0 || (stage == 1 && r24) : r24 && stage == 0));
  Control(SM_ID_OK)->setEnabled(doc->m_canSave != 0);
  Control(kPrint)->setEnabled(hasNumber);  // a card with no ticket has nothing to print
}

void CTsgbFrmView::Recalc() {
  // m_rec does not hold the keystroke yet, so its copy is the ticket as it was before the edit.
  if (CTsgbDoc* doc = Doc()) Recalc(CTsgbRec(doc->m_rec));
}

void CTsgbFrmView::Recalc(const CTsgbRec& before) {
  CTsgbDoc* doc = Doc();
  // m_updating makes calls made while fields are being written do nothing.
  if (!doc || m_updating) return;
  m_updating = true;
  ExchangeRecord(true);
  doc->m_rec.Recompute(before, doc->m_tare != 0, doc->m_db);
  ExchangeRecord(false);
  m_updating = false;
  // Redraws the printed card from the recomputed ticket.
  doc->Refresh();
  Form()->update();
}

// Runs as a price field takes the focus, and only while that price is zero. Kind 0 reads the
// variety's price, kind 1 the place's; the result adds the parameter at FloatingCanePrice + kind,
// so 0.5 and 400 give 400.5.
void CTsgbFrmView::FillPrice(int kind) {
  CTsgbDoc* doc = Doc();
  if (!doc || m_updating) return;
  ExchangeRecord(true);
  CTsgbRec& rec = doc->m_rec;
  // A price already typed is never replaced.
  if (rec.PR[kind] > 1e-6) return;
  double price = 0;
  if (kind == 0) {
    CGp variety(doc->m_db, rec.KNO[3]);
    // An empty code, a failed load or any count other than one leaves the price at zero.
    if (rec.KNO[3].empty() || variety.Load(0) == 0 || variety.GetCount(1) != 1) return;
    price = variety.PR;
  } else {
    CTsAdrRec place;
    if (rec.KNO[2].empty() || TsAdrLoad(place, rec.KNO[2], doc->m_db) != 1) return;
    price = place.ypr;
  }
  rec.PR[kind] = TsGetDblParam(TsDblParam::FloatingCanePrice + kind) + price;
  SetFieldText(kind == 0 ? kCanePrice : kFreightPrice,
               ReplaceAll(FormatNumber(rec.PR[kind], 0, 0, 4), ",", ""));
  Recalc();
}

int CTsgbFrmView::ScaleOfKey(QObject* watched, QEvent* event) const {
  // ShortcutOverride is matched as well as KeyPress, so claiming it keeps a main-window shortcut
  // from taking the key.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return -1;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Exactly Ctrl: Ctrl+Shift+1 is not a send.
  if (key->modifiers() != Qt::ControlModifier) return -1;
  const int port = key->key() == Qt::Key_1 ? 0 : key->key() == Qt::Key_2 ? 1 : -1;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (port < 0 || !widget || !Doc()) return -1;
  // The card is the form and the ticket list beside it: the document's views.
  const auto& views = Doc()->Views();
  if (!std::any_of(views.begin(), views.end(),
                   [widget](const CSmView* view) { return view->isAncestorOf(widget); }))
    return -1;
  const QWidget* send = Control(kSends[port]);
  // A hidden or disabled send button means the key is not this card's.
  return send && send->isVisible() && send->isEnabled() ? port : -1;
}

bool CTsgbFrmView::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+1 and Ctrl+2 send the weight wherever the card has the focus, before any shortcut of
  // the main window.
  if (const int port = ScaleOfKey(watched, event); port >= 0) {
    // The weight is taken only on KeyPress, so one press takes it once.
    event->accept();
    if (event->type() == QEvent::KeyPress) TakeScaleWeight(port);
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // Focusing a price field fills an empty price.
  if (event->type() == QEvent::FocusIn && widget && Form()->isAncestorOf(widget)) {
    const int id = NumberOf(widget);
    if (id == kCanePrice) FillPrice(0);
    if (id == kFreightPrice) FillPrice(1);
  }
  return CSmCardFrmView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- Enter, pickers, scales

void CTsgbFrmView::OnEnterKey() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) focus = window()->focusWidget();
  // Enter on an unnumbered child is handled by its nearest numbered parent; focus outside the form
  // does nothing.
  for (QWidget* w = focus; w && w != Form(); w = w->parentWidget()) {
    if (NumberOf(w) != 0) return OnEnterField(NumberOf(w));
  }
}

// True when the typed code is found. Otherwise it opens the matching directory with the typed
// code; cancel returns false and leaves the text, and a pick writes the chosen code and refocuses
// the field, so the next Enter checks it.
bool CTsgbFrmView::CheckCodeOrPick(int id) {
  CTsgbDoc* doc = Doc();
  CSmDatabase* db = doc->m_db;
  const std::string code = FieldText(id);
  std::string picked;
  if (id == kFarmer) {
    CNH farmer(db, code);
    // Farmer and variety need a non-empty code with exactly one row; place and driver need their
    // loader to return 1.
    if (!code.empty() && farmer.Load(0) == 1 && farmer.GetCount(1) == 1) return true;
    CTsFarmerDirDlg picker(db, 1, code, this);
    if (picker.DoModal() != SM_IDOK) return false;
    picked = picker.CurrentCode();
  } else if (id == kVariety) {
    CGp variety(db, code);
    if (!code.empty() && variety.Load(0) == 1 && variety.GetCount(1) == 1) return true;
    CTsVarietyDirDlg picker(db, 1, code, this);
    if (picker.DoModal() != SM_IDOK) return false;
    picked = picker.CurrentCode();
  } else if (id == kPlace) {
    CTsAdrRec place;
    if (TsAdrLoad(place, code, db) == 1) return true;
    CTsPlaceDirDlg picker(1, db, code, this);
    if (picker.DoModal() != SM_IDOK) return false;
    picked = picker.SelectedCode();
  } else {
    CTsDriverRec driver;
    if (TsDriverLoad(driver, code, db) == 1) return true;
    CTsDriverDirDlg picker(1, db, code, this);
    if (picker.DoModal() != SM_IDOK) return false;
    picked = picker.SelectedCode();
  }
  SetFieldText(id, picked);
  FocusControl(id);
  // Also false after a pick, so Enter does not move past a code just chosen.
  return false;
}

void CTsgbFrmView::OnEnterField(int id) {
  CTsgbDoc* doc = Doc();
  if (!doc) return;
  ExchangeRecord(true);
  // Enter on the last item of a group goes to confirm.
  if (std::find(m_lastItemOfGroup.begin(), m_lastItemOfGroup.end(), id) != m_lastItemOfGroup.end())
    return FocusControl(SM_ID_OK);
  bool next = true;
  if (id == kFarmer || id == kPlace || id == kDriver || id == kVariety) {
    next = CheckCodeOrPick(id);
  } else if (id == kFreightPrice) {
    FocusControl(m_firstItemId ? m_firstItemId : SM_ID_OK);
    next = false;
  } else if (id == kGross && !doc->m_tare) {
    FocusControl(SM_ID_OK);
    next = false;
  } else if (id == SM_ID_OK) {
    // Saves, printing when the step and setting allow.
    SaveTicket(true);
    return;
  }
  // No next field leaves the focus where it is.
  if (QWidget* field = next ? NextEntryField(id) : nullptr) field->setFocus(Qt::TabFocusReason);
  Recalc();
}

QWidget* CTsgbFrmView::NextEntryField(int id) const {
  auto at = std::find(m_entryOrder.begin(), m_entryOrder.end(), id);
  // Ids outside the entry order fall back to the form's own tab chain.
  if (at == m_entryOrder.end()) return SmNextTabField(Control(id), Form());
  for (++at; at != m_entryOrder.end(); ++at) {
    if (SmTakesTabNow(Control(*at))) return Control(*at);
  }
  return nullptr;
}

void CTsgbFrmView::GoOnFrom(int id) {
  // The given field if it takes Tab now, else the first entry field that does.
  QWidget* field = SmTakesTabNow(Control(id), Form()) ? Control(id) : FirstEntryField();
  if (field) return field->setFocus(Qt::OtherFocusReason);
  // Nothing of the ticket shown can be typed (none is shown, or it is past this card's step):
  // the clerk chooses the next ticket in the list.
  if (CTsgbDoc* doc = Doc()) doc->Notify(this, kTsHintFocusList);
}

QWidget* CTsgbFrmView::FirstEntryField() const {
  for (int id : m_entryOrder) {
    if (SmTakesTabNow(Control(id), Form())) return Control(id);
  }
  return nullptr;
}

QWidget* CTsgbFrmView::FirstField() const {
  // Falls back to the base card's first field when no entry field takes Tab.
  if (QWidget* field = FirstEntryField()) return field;
  return CSmCardFrmView::FirstField();
}

void CTsgbFrmView::OpenScales() {
  std::vector<std::string> names;
  std::vector<std::string> definitions;
  // At most two ports: three configured give 2, none gives 0 and hides both ports' controls.
  const int count = std::min(LoadCommPorts(names, definitions), 2);
  for (int i = 0; i < 2; ++i) {
    m_portOpen[i] = false;
    if (i < count) {
      // A name that is not a number opens port 0.
      const int port = StrToIntDef(names[static_cast<size_t>(i)], 0);
      if (CTsgbDoc* doc = Doc()) m_scales[i]->SetHolderName(doc->m_kind.sName);
      // m_portOpen, which UpdateControls reads, records whether the port opened.
      m_portOpen[i] = m_scales[i]->OpenDefinition(port, definitions[static_cast<size_t>(i)]);
      if (auto* label = qobject_cast<QLabel*>(Control(kPortLabels[i])))
        label->setText(QString::fromStdString(FormatStr("串口%s：", names[i].c_str())));
      continue;
    }
    for (int id : {kDisplays[i], kSends[i], kPortLabels[i]}) SetShown(id, false, false);
  }
}

void CTsgbFrmView::TakeScaleWeight(int port) {
  CTsgbDoc* doc = Doc();
  if (!doc || port < 0 || port > 1) return;
  // Nothing is taken before the indicator has shown a whole weight.
  const std::string text = m_weights[port].toStdString();
  // A blank weight takes nothing.
  if (TrimChars(text).empty()) return;
  // Typed fields are taken first, so the copy differs from the new ticket only in the weight.
  ExchangeRecord(true);
  // What follows from the weight (impurity, amounts, items) is worked out against the ticket
  // as it was before it.
  const CTsgbRec before = doc->m_rec;
  const double shown = CMSComm::WeightValue(text);
  // A factor below 1 counts as 1: 15200 shown with factor 1000 gives 15.2.
  const int factor = std::max(1, m_scales[port]->GetScaleFactor());
  // Gross (MU[0]) in the gross step, tare (MU[1]) in the tare step.
  doc->m_rec.MU[doc->m_tare ? 1 : 0] = shown / factor;
  m_updating = true;
  ExchangeRecord(false);
  m_updating = false;
  Recalc(before);
}

bool CTsgbFrmView::OnCommand(int id) {
  CTsgbDoc* doc = Doc();
  switch (id) {
    case kSend1:
    case kSend2:
      TakeScaleWeight(id == kSend1 ? 0 : 1);
      return true;
    case kPrint:
      PrintTicket(false);
      return true;
    case kCustomPrint:
      PrintTicket(true);
      return true;
    case kGrossStep:
    case kTareStep: {
      if (!doc) return true;
      const bool toTare = id == kTareStep;
      // A gross weight corrected in the gross step moves the items once the ticket is back in
      // its tare step, against the ticket as the tare step left it.
      if (doc->m_tare && !toTare) m_leftTareStep = doc->m_rec;
      doc->m_tare = toTare ? 1 : 0;
      // m_gross is always the opposite of m_tare.
      doc->m_gross = 1 - doc->m_tare;
      ShowTicket();
      // ShowTicket keeps m_leftTareStep; back in the tare step, a gross corrected meanwhile (15.2
      // to 15.4) recomputes the items against the kept copy.
      if (toTare && m_leftTareStep) {
        const CTsgbRec left = *m_leftTareStep;
        m_leftTareStep.reset();
        Recalc(left);
      }
      return true;
    }
    case kTsRefresh:
      // The document is asked to read the rows again.
      if (doc) doc->Notify(this, kTsHintReread);
      return true;
    default:
      return CSmCardFrmView::OnCommand(id);
  }
}

bool CTsgbFrmView::PrintTicket(bool customPositions) {
  CTsgbDoc* doc = Doc();
  // A ticket with no number prints nothing.
  if (!doc || doc->m_rec.DH.empty()) return false;
  const int style = customPositions ? kTsPrintAtPositions : TsGetPrintStyle(0);
  // The print's own windows take the focus away; the clerk goes on where he was.
  const QPointer<QWidget> focus = window()->focusWidget();
  // The QPointer turns null if the focused widget is gone, so restoring skips it.
  const bool printed = TsgbPrintTicket(style, doc->m_rec, doc->m_layout, doc->m_db);
  OnUpdate(nullptr, 0);
  if (focus) focus->setFocus();
  return printed;
}

// ---------------------------------------------------------------- saving

QWidget* CTsgbFrmView::FieldOf(int field) const {
  // As TsgbField counts them.
  static constexpr int kFields[kTsgbFieldCount] = {kFarmer,       kDriver, kPlace,    kVariety,
                                                   kGross,        kTare,   kImpurity, kCanePrice,
                                                   kFreightPrice, kNumber};
  // Any index outside 0 to kTsgbFieldCount-1 gives null, so the refusal is shown without a field.
  if (field < 0 || field >= kTsgbFieldCount) return nullptr;
  return Control(kFields[field]);
}

bool CTsgbFrmView::SaveTicket(bool print) {
  CTsgbDoc* doc = Doc();
  // m_canSave is set by UpdateControls.
  if (!doc || !doc->m_canSave) return false;
  ExchangeRecord(true);
  CSmDatabase* db = doc->m_db;
  // What became of an earlier save of the card that could not be told is told first: the card
  // shows it, and this save goes no further (the box told is its word).
  if (db->SettleUntold(&m_outcomes)) return false;
  CTsgbRec& rec = doc->m_rec;
  const bool isNew = doc->IsNew();
  const bool tare = doc->m_tare != 0;
  const std::string op = TsOperatorNo();
  std::vector<SmRefusal> refusals;
  {
    const CSmReadsForChange checks(*db);
    // The checks run inside the CSmReadsForChange scope, which ends before any refusal is shown.
    refusals = TsgbCheckTicket(rec, isNew, tare, op, db);
  }
  // A check that could not read what it checks has said what became of the save: it refuses
  // nothing itself (a farmer it could not read is not a farmer that is not there).
  if (db->FailureTold()) return false;
  for (const SmRefusal& refusal : refusals) {
    // A true result goes on to the next refusal; the first false stops the save.
    if (SmShowRefusal(refusal, FieldOf(refusal.field))) continue;
    // A refusal of no field concerns the ticket chosen in the list.
    if (refusal.field == kSmNoField) doc->Notify(this, kTsHintFocusList);
    return false;
  }
  const bool written = WriteTicket(isNew);
  // Whether or not it was written, the tare step goes on from tare and the gross step from farmer.
  GoOnFrom(tare ? kTare : kFarmer);
  if (!written) return false;
  // The list shows the stored ticket, and the card with it.
  doc->Notify(this, kTsHintRowsStored, std::string(rec.DH));
  // Prints only after a tare-step save asked to print, with print-when setting 1.
  if (tare && print && TsGetPrintWhen(0) == 1) PrintTicket(false);
  if (isNew) {
    // After a new ticket the list selects the new-ticket row again and typing starts at the
    // farmer.
    doc->Notify(this, kTsHintSelectNumber, kTsNewTicket);
    FocusControl(kFarmer);
  }
  return true;
}

bool CTsgbFrmView::WriteTicket(bool isNew) {
  CTsgbDoc* doc = Doc();
  CTsgbRec& rec = doc->m_rec;
  CSmDatabase* db = doc->m_db;
  const std::string op = TsOperatorNo();
  // A code another station deleted since the checks above is found in the write transaction.
  int missing = -1;
  // Shows the text for `missing` when it has one, and always yields false.
  const auto refused = [&] {
    if (!TsgbMissingCodeText(missing).empty())
      SmMessageBox(TsgbMissingCodeText(missing), SM_MB_ICONERROR);
    return false;
  };
  // The typed ticket is kept so a later outcome can tell whether the card still shows it.
  const CTsgbRec typed = rec;
  if (isNew) {
    CTsgbRec ticket = rec;
    ticket.OPR[0] = op;
    // Shared so the callback sees the number TsgbStoreNew writes, even when it runs after this
    // returns.
    auto number = std::make_shared<std::string>();
    const CSmLearnOutcome later(*db, m_outcomes, [this, typed, number](bool saved) {
      if (saved) ShowToldSaved(kTsNewTicket, typed, *number);
    });
    // The number is taken as the ticket is stored; the card keeps what was typed on a refusal.
    if (!TsgbStoreNew(ticket, doc->m_tare != 0, db, &missing, number.get())) return refused();
    // Only a stored ticket replaces rec; a refusal leaves the typed ticket with its new-ticket DH.
    rec = ticket;
    return true;
  }
  // An unchanged ticket writes nothing and returns false.
  if (rec.IsEqual(doc->m_selected)) return false;
  const CTsgbRec& old = doc->m_selected;
  // A change saved in the gross step leaves OPR[1] empty, which UpdateControls counts toward the
  // stage; the tare step sets it.
  rec.OPR[1].clear();
  rec.OPR[doc->m_tare ? 1 : 0] = op;
  bool stale = false;
  const CSmLearnOutcome later(*db, m_outcomes, [this, shown = old.DH, typed](bool saved) {
    if (saved) ShowToldSaved(shown, typed, typed.DH);
  });
  if (TsgbStoreChange(rec, old, doc->m_tare != 0, db, &stale, &missing)) return true;
  // A refused change restores the operators, so the card does not keep one that was not stored.
  for (int k = 0; k < 2; ++k) rec.OPR[k] = old.OPR[k];
  // Changed or deleted by another station since it was shown: the list shows the ticket as it
  // is stored now, and says so.
  if (stale) {
    doc->Notify(this, kTsHintShowStored, std::string(old.DH));
  } else {
    refused();
  }
  // Farmer, or the first field that takes Tab.
  GoOnFrom(kFarmer);
  return false;
}

void CTsgbFrmView::ShowToldSaved(const std::string& shown, const CTsgbRec& typed,
                                 const std::string& number) {
  CTsgbDoc* doc = Doc();
  // On another ticket by now: the list shows this one once it is read again.
  if (!doc || doc->m_selected.DH != shown) return;
  ExchangeRecord(true);
  // Fields typed since the save are taken first, so the comparison includes them.
  const bool asSaved = doc->m_rec.IsEqual(typed);
  doc->Notify(this, kTsHintRowsStored, number);
  // The list is updated either way; only a new ticket still showing exactly what was saved goes
  // back to a new row.
  if (!asSaved || shown != kTsNewTicket) return;
  doc->Notify(this, kTsHintSelectNumber, kTsNewTicket);
  FocusControl(kFarmer);
}
