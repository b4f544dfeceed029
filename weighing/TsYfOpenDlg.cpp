/*
 * Lets the clerk pick one or more money vouchers of a party, kind, review filter and month to
 * open, and delete, review or take back review of them from the list. Every change in the side
 * column of choices refills the list, and the list keeps the stamp of each voucher it shows.
 * Deleting and reviewing run as logged changes that act only while the stored voucher still
 * matches that stamp; otherwise the list is refilled and the clerk is told which numbers are gone
 * or now hold another voucher. The list control hands opening, deleting and its review menu items
 * to the dialog, which also decides which commands are enabled. Opening leaves the chosen numbers
 * in m_numbers.
 */
#include "weighing/TsYfOpenDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmFieldFocus.h"
#include "ui/SmMenuCommands.h"
#include "weighing/TsShownRows.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsRec.h"

namespace {

constexpr unsigned kTemplate = 962;
// Same order as kKindTexts; the button at index n gets id n + 1 in m_kinds, so the checked id is
// the voucher kind 1 to 6.
constexpr int kKindIds[] = {CTsYfOpenDlg::kReceiptId,  CTsYfOpenDlg::kPaymentId,
                            CTsYfOpenDlg::kWithheldId, CTsYfOpenDlg::kInterestId,
                            CTsYfOpenDlg::kAreaId,     CTsYfOpenDlg::kEstimateId};
constexpr const char* kKindTexts[] = {"&1.收款", "&2.付款", "&3.代扣",
                                      "&4.计息", "&5.面积", "&6.估产"};
constexpr int kVoucherLog = 1608;
constexpr int kUnreviewedIcon = 630;
constexpr int kReviewedIcon = 631;

// Needed to delete, both for enabling the command and in OnDelete itself.
bool MayChange() {
  return HasSmRight(16, "52");
}

// Needed for both reviewing and taking back a review.
bool MayReview() {
  return HasSmRight(16, "54");
}

// Returns the button it names so it can be built and named inside a member initializer list.
template <class Button>
Button* Named(Button* button, int id) {
  button->setObjectName(QString::number(id));
  return button;
}

}  // namespace

// ---------------------------------------------------------------- the list

CTsYfSheetList::CTsYfSheetList(CTsYfOpenDlg* dlg, QWidget* parent)
    : CSmListCtrl(parent), m_dlg(dlg) {}

// Only the two review items are handled here; cancelling is told apart by id and passed on as a
// flag.
bool CTsYfSheetList::OnCommand(unsigned id) {
  if (id != CTsYfOpenDlg::kReview && id != CTsYfOpenDlg::kCancelReview)
    return CSmListCtrl::OnCommand(id);
  m_dlg->OnReview(id == CTsYfOpenDlg::kCancelReview);
  return true;
}

// The review items go where Cut stood, before it; if no Cut action is found, `cut` stays null and
// Qt appends them at the end. Cut and the other edit and add commands are then removed.
void CTsYfSheetList::CustomizeContextMenu(QMenu* popup) {
  QAction* cut = nullptr;
  for (QAction* action : popup->actions()) {
    if (action->data().toUInt() == SM_ID_EDIT_CUT) cut = action;
  }
  const std::pair<unsigned, const char*> items[] = {{CTsYfOpenDlg::kReview, "复核"},
                                                    {CTsYfOpenDlg::kCancelReview, "取消复核"}};
  for (const auto& [id, text] : items) {
    auto* action = new QAction(QString::fromUtf8(text), popup);
    action->setObjectName(QString::number(id));
    action->setData(id);
    popup->insertAction(cut, action);
  }
  popup->insertSeparator(cut);
  SmRemoveMenuCommands(popup, {SM_ID_LIST_ADD, SM_ID_LIST_MODIFY, SM_ID_EDIT_CUT, SM_ID_EDIT_COPY,
                               SM_ID_EDIT_PASTE});
}

bool CTsYfSheetList::IsCommandAvailable(unsigned id) {
  return m_dlg->IsListCommandEnabled(id);
}

// Index 0 is unreviewed and 1 is reviewed, matching the icon that FillList gives each row.
std::vector<unsigned> CTsYfSheetList::GetIconIds() {
  return {kUnreviewedIcon, kReviewedIcon};
}

void CTsYfSheetList::Open() {
  m_dlg->OnOK();
}

void CTsYfSheetList::Delete() {
  m_dlg->OnDelete();
}

// ---------------------------------------------------------------- the dialog

CTsYfOpenDlg::CTsYfOpenDlg(int party, int kind, bool unreviewedOnly, bool reviewedOnly,
                           const std::string& month, const std::vector<std::string>& numbers,
                           CSmDatabase* db, QWidget* parent)
    : CSmDlg(kTemplate, parent),
      m_party(party),
      m_kind(kind),
      m_unreviewedOnly(unreviewedOnly),
      m_reviewedOnly(reviewedOnly),
      m_month(month),
      m_numbers(numbers),
      m_db(db),
      m_list(new CTsYfSheetList(this, this)),
      m_kinds(new QButtonGroup(this)),
      m_parties(new QButtonGroup(this)),
      m_unreviewed(Named(new QCheckBox(QStringLiteral("&W.未核"), this), kUnreviewedId)),
      m_reviewed(Named(new QCheckBox(QStringLiteral("&Y.已核"), this), kReviewedId)),
      m_months(Named(new QComboBox(this), kMonthId)) {
  setObjectName(QString::number(kTemplate));
  m_list->setObjectName(QString::number(kListId));
  m_list->SetDatabase(db);
  // Several rows may be selected so they can be reviewed or opened together; deleting still needs
  // exactly one.
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* page = new QHBoxLayout(this);
  page->addWidget(m_list, 1);
  page->addWidget(BuildChoices());
  resize(620, 400);
}

QWidget* CTsYfOpenDlg::BuildChoices() {
  auto* side = new QWidget(this);
  auto* column = new QVBoxLayout(side);
  auto* kinds = new QGridLayout;
  // Lays the six kinds out as 3 rows by 2 columns: n = 3 goes to row 1, column 1.
  for (int n = 0; n < 6; ++n) {
    auto* button = Named(new QRadioButton(QString::fromUtf8(kKindTexts[n]), side), kKindIds[n]);
    m_kinds->addButton(button, n + 1);
    kinds->addWidget(button, n / 2, n % 2);
  }
  column->addLayout(kinds);
  auto* parties = new QHBoxLayout;
  const std::pair<int, const char*> partyButtons[] = {{kFarmersId, "&Z.蔗农"},
                                                      {kDriversId, "&C.车主"}};
  for (int p = 0; p < 2; ++p) {
    auto* button = Named(new QRadioButton(QString::fromUtf8(partyButtons[p].second), side),
                         partyButtons[p].first);
    // Party ids are 0 for farmers and 1 for drivers, the values m_party holds.
    m_parties->addButton(button, p);
    parties->addWidget(button);
  }
  column->addLayout(parties);
  auto* filters = new QHBoxLayout;
  filters->addWidget(m_unreviewed);
  filters->addWidget(m_reviewed);
  column->addLayout(filters);
  column->addWidget(m_months);
  column->addStretch();
  column->addWidget(AddButton(SM_ID_OK, QStringLiteral("&O.打开")));
  column->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.关闭")));
  // Every choice refills the list through OnChange; activated fires only on the clerk's own pick,
  // not when FillMonths sets the index.
  connect(m_kinds, &QButtonGroup::idClicked, this, [this] { OnChange(); });
  connect(m_parties, &QButtonGroup::idClicked, this, [this] { OnChange(); });
  connect(m_unreviewed, &QCheckBox::clicked, this, [this] { OnChange(); });
  connect(m_reviewed, &QCheckBox::clicked, this, [this] { OnChange(); });
  connect(m_months, &QComboBox::activated, this, [this] { OnChange(); });
  return side;
}

void CTsYfOpenDlg::OnInitDialog() {
  CSmDlg::OnInitDialog();
  FillMonths();
  // A kind outside 1 to 6 has no button, so then none is checked and OnChange keeps m_kind.
  if (QAbstractButton* kind = m_kinds->button(m_kind)) kind->setChecked(true);
  m_parties->button(m_party == 1 ? 1 : 0)->setChecked(true);
  m_unreviewed->setChecked(m_unreviewedOnly);
  m_reviewed->setChecked(m_reviewedOnly);
  setWindowTitle(QString::fromStdString(Caption()));
  m_list->Initialize();
  m_list->setAllColumnsShowFocus(true);
  m_list->SetColumns({70, 80, 70, 70}, {"单号", "时间", "操作员", "复核员"});
  FillList();
  // Selects again the numbers the dialog was given, once the list holds them.
  m_list->SelectTexts(m_numbers);
  m_list->setFocus();
}

void CTsYfOpenDlg::FillMonths() {
  // The months of the accounting year, the first after the start month, the start month last.
  const std::string start = TsGetYearStartDate();
  // Reads the month from characters 4 and 5 of the start date and falls back to 1 when the date is
  // short or those characters are not a number.
  const int first = start.size() >= 6 ? StrToIntDef(start.substr(4, 2), 1) : 1;
  // The blank first item means no month filter: OnChange then reads an empty m_month.
  m_months->addItem(QString());
  for (int n = 1; n <= 12; ++n)
    m_months->addItem(QString::fromStdString(FormatStr("%02d月", (first - 1 + n) % 12 + 1)));
  int chosen = 0;
  // Picks the item whose text begins with m_month, so "04" matches "04月"; with no match the blank
  // item stays chosen.
  for (int i = 1; !m_month.empty() && i < m_months->count(); ++i) {
    if (m_months->itemText(i).startsWith(QString::fromStdString(m_month))) chosen = i;
  }
  m_months->setCurrentIndex(chosen);
}

void CTsYfOpenDlg::OnChange() {
  // The checked id is -1 when no kind is checked, and the previous kind is kept.
  m_kind = m_kinds->checkedId() > 0 ? m_kinds->checkedId() : m_kind;
  // Kinds 5 and 6 are always shown for farmers, and the party buttons are set to match.
  m_party = m_kind >= 5 ? 0 : m_parties->checkedId();
  m_parties->button(m_party)->setChecked(true);
  // Checking one review filter clears the other; any other change clears "未核".
  if (m_unreviewed->isChecked()) (m_unreviewedOnly ? m_unreviewed : m_reviewed)->setChecked(false);
  m_unreviewedOnly = m_unreviewed->isChecked();
  m_reviewedOnly = m_reviewed->isChecked();
  // Takes the first two characters of the month item, "04" from "04月"; the blank item gives an
  // empty month.
  m_month = m_months->currentText().left(2).toStdString();
  setWindowTitle(QString::fromStdString(Caption()));
  FillList();
}

std::string CTsYfOpenDlg::Caption() const {
  static const char* const kCaptions[][2] = {
      {"打开农户退预付款单", "打开运户退预付款单"},
      {"打开预付农户款单", "打开预付运户款单"},
      {"打开委托代扣农户款单", "打开委托代扣运户款单"},
      {"打开农户预付款计息单", "打开运户预付款计息单"},
      {"打开甘蔗种植面积预估单", "打开甘蔗种植面积预估单"},
      {"打开甘蔗种植产量预估单", "打开甘蔗种植产量预估单"},
  };
  if (m_kind < 1 || m_kind > 6) return "打开预付款单据";
  // Any party other than 1 takes the farmers' caption.
  return kCaptions[m_kind - 1][m_party == 1 ? 1 : 0];
}

std::string CTsYfOpenDlg::LogName() const {
  // Drops the two leading characters "打开", counted as QString characters rather than UTF-8 bytes,
  // to name the voucher in the log.
  return QString::fromStdString(Caption()).mid(2).toStdString();
}

void CTsYfOpenDlg::FillList() {
  m_list->clear();
  CTsjsRec rec;
  std::vector<CTsjsRec> vouchers;
  rec.QueryDocumentList(m_month, m_party, m_kind, m_unreviewedOnly, m_reviewedOnly, vouchers, m_db);
  // Keeps the stamps of the vouchers under the same conditions as the list, so that a later delete
  // or review can tell whether the stored voucher is still the one shown.
  m_shown.Keep(TsVoucherStamps(
      CTsjsRec::DocumentListWhere(m_month, m_party, m_kind, m_unreviewedOnly, m_reviewedOnly, m_db),
      m_db));
  for (const CTsjsRec& v : vouchers)
    m_list->AddRow({v.DH, v.T, v.OPR[0], v.OPR[1]}, v.OPR[1].empty() ? 0 : 1);
}

int CTsYfOpenDlg::OnlySelected() const {
  // Returns -1 unless exactly one row is selected.
  return m_list->selectedItems().size() == 1 ? m_list->FirstSelected() : -1;
}

std::string CTsYfOpenDlg::Cell(int row, int column) const {
  return m_list->topLevelItem(row)->text(column).toStdString();
}

void CTsYfOpenDlg::SelectRow(int row) {
  m_list->clearSelection();
  // An index past either end only clears the selection, as happens after the last row is deleted.
  if (row < 0 || row >= m_list->RowCount()) return;
  QTreeWidgetItem* item = m_list->topLevelItem(row);
  m_list->setCurrentItem(item);
  m_list->scrollToItem(item);
}

bool CTsYfOpenDlg::IsListCommandEnabled(unsigned id) {
  const int row = OnlySelected();
  switch (id) {
    case SM_ID_LIST_DELETE:
      // Only an unreviewed voucher made by the current operator may be deleted, with one row
      // selected.
      return MayChange() && row >= 0 && Cell(row, 3).empty() && Cell(row, 2) == TsOperatorNo();
    case kReview:
      return MayReview() && row >= 0 && Cell(row, 3).empty();
    case kCancelReview:
      // Only the operator who reviewed a voucher may take the review back.
      return MayReview() && row >= 0 && Cell(row, 3) == TsOperatorNo();
    case SM_ID_LIST_ADD:
    case SM_ID_LIST_MODIFY:
    case SM_ID_EDIT_COPY:
    case SM_ID_EDIT_CUT:
    case SM_ID_EDIT_PASTE:
      return false;
    default:
      return true;
  }
}

std::string CTsYfOpenDlg::ShownStamp(const std::string& number) const {
  // Empty for a number the list did not show.
  const std::string* shown = m_shown.Find(number);
  return shown ? *shown : std::string();
}

void CTsYfOpenDlg::ShowAsStored(const std::vector<std::string>& stale,
                                const std::vector<std::string>& selected,
                                const std::string& alsoSaid) {
  // A number may be stored still, as another voucher or outside the month or review chosen.
  std::vector<std::string> gone;
  std::vector<std::string> other;
  for (const std::string& n : stale)
    (TsVoucherStoredStamp(m_party, m_kind, n, m_db).empty() ? gone : other).push_back(n);
  const auto said = [](const char* text, const std::vector<std::string>& numbers) {
    // A group with no numbers adds an empty text.
    return numbers.empty() ? std::string() : text + JoinTexts(numbers, "、");
  };
  m_shown.ShowAsStored(
      [&] {
        FillList();
        m_list->SelectTexts(selected);
      },
      {said("下列单据已不存在（可能已被另一工作站删除），没有修改，请看刷新后的列表：\n", gone),
       said("下列单据已不是列表所示的单据（可能已被另一工作站修改，或删除后以同一单号重新录入），"
            "没有修改，请看刷新后的列表：\n",
            other),
       alsoSaid});
}

// The row keeps its index after the refill, so the row that moves up into its place is selected;
// deleting the last of 5 rows selects index 3.
void CTsYfOpenDlg::OnDelete() {
  const int row = OnlySelected();
  if (row < 0 || !MayChange()) return;
  if (SmMessageBox("真的要删除吗？", SM_MB_YESNO | SM_MB_ICONQUESTION) != SM_IDYES) return;
  const std::string number = Cell(row, 0);
  const std::string shown = ShownStamp(number);
  bool stale = false;
  if (!SmLoggedChange(
          m_db, kVoucherLog,
          [&] {
            // Only the voucher the row shows: not one made or saved under its number meanwhile.
            return TsStillAsShown(TsVoucherStoredAs(m_party, m_kind, number, shown, m_db), m_db,
                                  &stale) &&
                   CTsjsRec::DeleteDocument(m_party, m_kind, number, m_db);
          },
          [&] { return FormatStr("修改%s：%s", LogName().c_str(), number.c_str()); })) {
    // The stored voucher no longer matched the shown stamp, so nothing was deleted and the clerk
    // is told why.
    if (stale) return ShowAsStored({number}, {number});
    FillList();  // show the voucher as it now stands
    return;
  }
  FillList();
  SelectRow(row < m_list->RowCount() ? row : m_list->RowCount() - 1);
}

void CTsYfOpenDlg::OnReview(bool cancel) {
  if (m_list->FirstSelected() < 0 || !MayReview()) return;
  std::vector<std::string> done;
  std::vector<std::string> taken;
  std::vector<std::string> stale;
  const std::string operatorNo = TsOperatorNo();
  // Goes from the bottom row up; the lists of numbers are reversed afterwards to give list order.
  for (int row = m_list->RowCount() - 1; row >= 0; --row) {
    if (!m_list->topLevelItem(row)->isSelected()) continue;
    const std::string number = Cell(row, 0);
    const std::string shown = ShownStamp(number);
    // Another station may have been first: only a voucher that changed is done, one left as it
    // was is told; one no longer the voucher shown is left alone and told.
    bool unchanged = false;
    bool other = false;
    const bool changed = SmLoggedChange(
        m_db, kVoucherLog,
        [&] {
          if (!TsStillAsShown(TsVoucherStoredAs(m_party, m_kind, number, shown, m_db), m_db,
                              &other))
            return false;
          const bool ok = cancel ? CTsjsRec::CancelReview(m_party, m_kind, number, operatorNo, m_db)
                                 : CTsjsRec::Review(m_party, m_kind, number, operatorNo, m_db);
          // The statement succeeded but changed no row, meaning another station had already done
          // the same, so it is not counted as done.
          unchanged = ok && m_db->RowsChanged() == 0;
          return ok && !unchanged;
        },
        [&] {
          return FormatStr(cancel ? "取消复核%s：%s" : "复核%s：%s", LogName().c_str(),
                           number.c_str());
        });
    if (other) stale.push_back(number);
    if (unchanged) taken.push_back(number);
    if (changed) done.push_back(number);
  }
  // The list shows what is stored, on the vouchers done (else those left alone), and says why
  // each left alone was: one no longer the voucher shown, one another station reviewed or took
  // back first; in list order.
  std::reverse(stale.begin(), stale.end());
  std::reverse(taken.begin(), taken.end());
  const std::string takenText =
      taken.empty()
          ? std::string()
          : FormatStr(
                "下列单据已不能%s（可能已被另一工作站处理），没有修改，请看刷新后的列表：\n%s",
                cancel ? "取消复核" : "复核", JoinTexts(taken, "、").c_str());
  // The refreshed list selects the vouchers that were done; with none done, those another station
  // handled first, and otherwise the stale ones.
  ShowAsStored(stale, done.empty() ? (taken.empty() ? stale : taken) : done, takenText);
}

void CTsYfOpenDlg::OnOK() {
  std::vector<std::string> chosen;
  // The numbers are collected from the top down and handed back in m_numbers once EndOK closes the
  // dialog.
  for (int row = 0; row < m_list->RowCount(); ++row) {
    if (m_list->topLevelItem(row)->isSelected()) chosen.push_back(Cell(row, 0));
  }
  if (chosen.empty()) {
    SmRefuse("未选择单据！", m_list);
    return;
  }
  m_numbers = chosen;
  EndOK();
}
