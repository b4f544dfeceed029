/*
 * Runs the daily list of settlement slips, for cane or freight as the document's Kind() decides,
 * and the slip card that totals a slip's tickets. CTsjsListView lists the slips of the document's
 * date and keeps each slip's stamp in m_shown. Before it deletes a slip or sets or clears its pay
 * or review step, it compares that stamp, and the payer and reviewer columns, with what is stored
 * now. The operations run inside a transaction that first locks the slip number. When a slip is
 * refused or left unchanged, the list is reloaded and the reason is sorted into gone, reused,
 * bank-paid or taken by another station.
 */
#include "weighing/TsjsDoc.h"

#include <QMenu>
#include <cmath>
#include <map>
#include <utility>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "cane/TsCodeTable.h"
#include "cane/TsDocTemplates.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "forms/SmChildFrm.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "res/SmResource.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsShownRows.h"
#include "weighing/TsSlipLayout.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsjsFrmView.h"

namespace {

constexpr int kSlipTemplate = 256;
constexpr int kLogGroup = 16;

// The log's code of the slips of a kind: cane 1606, freight 1607.
int SlipLogCode(int kind) {
  return kLogGroup * 100 + 6 + kind;
}

// Right x of the slips of the kind: 1 make, 2 delete, 3 pay, 4 review, 5 print again.
bool HasSlipRight(int kind, int x) {
  // The right code is 30 + 10 × kind + x in group 16. For example, paying freight slips checks
  // right 43 and reviewing cane slips checks right 34.
  return HasSmRight(16, FormatStr("%d", 30 + 10 * kind + x));
}

// Why slips paid through a bank batch (`slips`: "number（第n期）", …) were left alone by step
// `step` of the list, and where their batch takes that step: the bank report's batch list (a
// payment is done already).
std::string BankSlipText(int step, bool cancel, const std::string& slips) {
  // A pay attempt gets only a notice. Every other case points to the bank report, with the action
  // and button text chosen from step and cancel; clearing payment (step 0, cancel) names the
  // delete button.
  if (step == 0 && !cancel) return "下列结算单已由银行代付，没有修改，请看刷新后的列表：\n" + slips;
  const char* what = step == 1 ? (cancel ? "取消复核" : "复核") : "取消付款";
  const char* button = step == 1 ? (cancel ? "删核" : "复核") : "删除";
  return FormatStr(
      "下列结算单已由银行代付，不能在这里%s，没有修改；请打开“银行代付蔗款报表”，"
      "在“已付单据”中选其所在的一期后按“%s”：\n%s",
      what, button, slips.c_str());
}

// Slips another station changed so that `what` (付款, 取消复核, 删除, ...) no longer applies.
std::string TakenSlipText(const std::string& what, const std::string& slips) {
  return FormatStr("下列结算单已不能%s（可能已被另一工作站处理），没有修改，请看刷新后的列表：\n%s",
                   what.c_str(), slips.c_str());
}

void Append(std::string& list, const std::string& number) {
  // Numbers are joined with "、", and there is no separator before the first one.
  list += (list.empty() ? "" : "、") + number;
}

// The stamps of the slips read, by number.
std::map<std::string, std::string> StampsOf(const std::vector<TsSlipLine>& slips) {
  std::map<std::string, std::string> stamps;
  for (const TsSlipLine& slip : slips) {
    // Numbers are trimmed and blank ones are skipped. If a number appears twice, emplace keeps its
    // first stamp.
    if (!TrimChars(slip.number).empty()) stamps.emplace(TrimChars(slip.number), slip.stamp);
  }
  return stamps;
}

// Whether slip `number` is stored as `shown`; the number's lock first, so that no station makes
// a slip under it until the change has ended.
bool SlipStoredAs(int kind, const std::string& number, const std::string& shown, CSmDatabase* db) {
  // Short-circuiting means the stamp is read only when the lock succeeds. The Spoiled check comes
  // after the read, so a failed read counts as not stored as shown.
  return TsLockDocNo(kTsSlipNumbers + kind, number, db) &&
         TsjsSlipStamp(kind, number, db) == shown && !db->Spoiled();
}

}  // namespace

// ---------------------------------------------------------------- CTsjsDoc

void CTsjsDoc::OnInitDocument() {
  // When there is no main frame, the card keeps its previous width and height and only the margins
  // change.
  m_layout.m_screenMargins = {10, 20, 10, 100};
  if (CSmFrameWnd* main = CSmFrameWnd::Main()) {
    const QWidget* client = main->centralWidget() ? main->centralWidget() : main;
    m_layout.m_cardWidth = client->width() * 5 / 6;
    m_layout.m_cardHeight = client->height() * 6 / 7;
  }
  // Today, or the working date chosen before; either within the open file's year.
  if (TsRememberedDate(kSlipTemplate).empty()) TsRememberDate(kSlipTemplate, TsProposedWorkDate());
  m_date = TsNearestYearDay(TsRememberedDate(kSlipTemplate));
  m_step = 0;
}

bool CTsjsDoc::LoadRows(int /*openMode*/) {
  CTsSheetOpenDlg dlg(m_date, nullptr, m_db);
  dlg.m_mode = 0;
  dlg.m_party = Kind();
  // On cancel the document keeps its date and nothing is remembered.
  if (dlg.DoModal() != SM_IDOK) return false;
  TsRememberDate(kSlipTemplate, dlg.m_date);
  m_date = dlg.m_date;
  return true;
}

std::string CTsjsDoc::GetCardTitle(int /*mode*/) {
  // Kind 1 gets the freight slip title; any other kind gets the cane invoice title.
  return Kind() == 1 ? "运费结算单" : "云南省甘蔗收购发票";
}

void CTsjsDoc::Refresh() {
  // The layout must be rebuilt before filling, because the fill writes by cell position into the
  // layout built for the current kind.
  TsSlipBuildLayout(Kind(), m_layout);
  TsSlipFillLayout(m_sums, Kind(), m_tickets, m_deductions, m_layout, m_db);
}

void CTsjsDoc::SelectSlip(const std::vector<std::string>& numbers) {
  m_sums.Clear();
  m_deductions.Clear();
  m_tickets = 0;
  m_step = 0;
  // The chosen count enables CanPayChosen, but the slip number is set only when exactly one slip
  // is chosen.
  m_chosen = numbers.size();
  if (numbers.size() == 1) m_sums.JN[Kind()] = numbers[0];
}

bool CTsjsDoc::CanPayChosen() const {
  return HasSlipRight(Kind(), 3) && m_chosen > 0;
}

void CTsjsDoc::AddTicket(const CTsgbRec& ticket, bool first) {
  const int k = Kind();
  if (first) {
    // On the first ticket, the sums are reset except for this kind's slip number, date and code.
    // Those are kept from a copy taken before Clear.
    const CTsgbRec slip = m_sums;
    m_sums.Clear();
    m_sums.JN[k] = slip.JN[k];
    m_sums.JT[k] = slip.JT[k];
    m_sums.KNO[k] = slip.KNO[k];
  }
  if (IsBrowsing()) {
    m_sums.KNO[k] = ticket.KNO[k];
    m_sums.JT[k] = ticket.JT[k];
    // While browsing, the code, date and the operators at OPR[2 + k], OPR[4 + k] and OPR[6 + k]
    // come from the ticket, so the last ticket added wins.
    for (int op : {2, 4, 6}) m_sums.OPR[op + k] = ticket.OPR[op + k];
  }
  for (int i = 0; i < 3; ++i) m_sums.MU[i] += ticket.MU[i];
  // Each kind owns six money columns: cane uses 0 to 5 and freight uses 6 to 11.
  for (int i = 6 * k; i < 6 * k + 6; ++i)
    m_sums.MY[static_cast<size_t>(i)] += ticket.MY[static_cast<size_t>(i)];
  if (first) m_sums.PR[k] = ticket.PR[k];
}

void CTsjsDoc::SetSlipPrice(bool samePrice) {
  const int k = Kind();
  if (samePrice) return;  // the first ticket's price stands
  const double weight = m_sums.GetWeight(k);
  // The price is the base money divided by the weight, rounded to 2 places. For example, 1250 /
  // 2.5 gives 500.00. A weight within 1e-6 of zero gives 0 instead of dividing.
  m_sums.PR[k] =
      std::fabs(weight) <= 1e-6 ? 0.0 : RoundTo(m_sums.MY[static_cast<size_t>(6 * k)] / weight, 2);
}

// ---------------------------------------------------------------- the slip operations

std::string TsjsGoneSlipText(const std::string& slips) {
  return "下列结算单已不存在（可能已被另一工作站删除），请看刷新后的列表：\n" + slips;
}

std::string TsjsOtherSlipText(const std::string& slips) {
  return "下列单号已是另一张结算单（可能已被另一工作站删除后重新结算），没有修改，请看刷新后的"
         "列表：\n" +
         slips;
}

std::string TsjsSlipStamp(int kind, const std::string& number, CSmDatabase* db) {
  TsSlipLine slip;
  // An empty stamp is returned when the slip cannot be read.
  return TsSlipRead(kind, number, slip, db) ? slip.stamp : std::string();
}

std::map<std::string, std::string> TsjsSlipStamps(int kind, const std::string& date,
                                                  CSmDatabase* db) {
  std::vector<TsSlipLine> slips;
  TsSlipList(kind, date, slips, db);
  return StampsOf(slips);
}

bool TsjsSettle(const CTsgbRec& slip, int kind, const std::vector<std::string>& tickets,
                CTsjsRec& deductions, CSmDatabase* db) {
  return TsSlipMakeCheck(slip, kind, tickets, db, [&](std::string& refusal) {
           // The check result must equal 1. Inside the callback, a negative insert count refuses
           // the slip.
           const int written = deductions.Insert(1, db);
           if (written < 0) return false;
           // The slip's number is new to the tickets; a deduction row of it already stored belongs
           // to a slip made under the same number elsewhere.
           const long rows = db->QueryInt("Select Count(*) From jsSheet Where " +
                                          TsVoucherWhere(kind, 0, deductions.DH, db));
           // If the stored rows under the number differ from the rows just written, another slip
           // shares the number and it is refused as a duplicate.
           if (rows != written) {
             refusal = "结算单号重号！";
             return false;
           }
           return CSmOpLog::WriteWith(db, SlipLogCode(kind), "新增：" + slip.JN[kind]);
         }) == 1;
}

bool TsjsSetSlipStep(int kind, int step, bool cancel, const std::string& number, bool& changed,
                     CSmDatabase* db) {
  // This overload acts for the current operator and skips the stamp check.
  return TsjsSetSlipStep(kind, step, cancel, number, TsOperatorNo(), changed, db);
}

bool TsjsSetSlipStep(int kind, int step, bool cancel, const std::string& number,
                     const std::string& operatorNo, bool& changed, CSmDatabase* db,
                     const std::string* shown) {
  changed = false;
  const bool stored = SmRunInTransaction(db, [&] {
    // A slip no longer as shown is left alone, unchanged; the list finds why.
    if (shown && !TsStillAsShown(SlipStoredAs(kind, number, *shown, db), db, nullptr))
      return !db->Spoiled();
    long long rows = 0;
    const bool ok = cancel ? TsSlipClearStep(kind, step, number, operatorNo, db, &rows)
                           : TsSlipSetStep(kind, step, number, operatorNo, db, &rows);
    if (!ok) return false;
    // Zero rows means the slip was already in the requested state. The call then succeeds without
    // touching deductions or writing a log entry.
    changed = rows > 0;
    if (!changed) return true;
    // For step 0, the slip's deduction records are marked or unmarked through CTsjsRec in the same
    // transaction.
    if (step == 0 && !(cancel ? CTsjsRec::CancelReview(kind, 0, number, operatorNo, db)
                              : CTsjsRec::Review(kind, 0, number, operatorNo, db)))
      return false;
    const char* what = step == 0 ? "付款" : "复核";
    return CSmOpLog::WriteWith(db, SlipLogCode(kind),
                               FormatStr(cancel ? "取消%s：%s" : "%s：%s", what, number.c_str()));
  });
  // Every change counts as undone when the transaction fails, even if rows were touched inside it.
  if (!stored) changed = false;
  return stored;
}

bool TsjsCancelSlip(int kind, const std::string& number, CSmDatabase* db, const std::string* shown,
                    bool* stale) {
  // stale is reset first, so it is true only when the stamp check in this call set it.
  if (stale) *stale = false;
  return SmRunInTransaction(db, [&] {
    if (shown && !TsStillAsShown(SlipStoredAs(kind, number, *shown, db), db, stale)) return false;
    // TsSlipCancel must report exactly 1, then the deductions are deleted and the log written, in
    // that order; the first failure ends the chain with false.
    return TsSlipCancel(kind, number, db) == 1 && CTsjsRec::DeleteDocument(kind, 0, number, db) &&
           CSmOpLog::WriteWith(db, SlipLogCode(kind), "删除：" + number);
  });
}

// ---------------------------------------------------------------- CTsjsListView

CTsjsDoc* CTsjsListView::Doc() const {
  return dynamic_cast<CTsjsDoc*>(GetDocument());
}

void CTsjsListView::OnInitialUpdate() {
  // The database is set before the base initial update, and the document hears ViewReady only
  // after multi-row selection is configured.
  if (CTsjsDoc* doc = Doc()) SetDatabase(doc->m_db);
  CSmListView::OnInitialUpdate();
  List()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List()->setSelectionBehavior(QAbstractItemView::SelectRows);
  if (CTsjsDoc* doc = Doc()) doc->ViewReady();
}

void CTsjsListView::GetColumns(std::vector<int>& widths, std::vector<std::string>& captions) {
  // The columns are number, household, settler, payer, reviewer and prints. Other methods read
  // payer as column 3 and reviewer as column 4 by index.
  widths = {56, 60, 40, 90, 40, 70};
  captions = {"单号", "结算人", "操作", "付款", "复核", "打印次数"};
}

void CTsjsListView::LoadRows() {
  CTsjsDoc* doc = Doc();
  if (!doc) return;
  // Signals are blocked so that clearing and refilling the list do not fire selection changes
  // partway through.
  const QSignalBlocker quiet(List());
  List()->clear();
  const int k = doc->Kind();
  std::vector<TsSlipLine> slips;
  TsSlipList(k, doc->m_date, slips, doc->m_db);
  // The stamps are kept from the same read that fills the rows, so later checks compare against
  // what was shown.
  m_shown.Keep(StampsOf(slips));
  // The names of the day's households, farmers or drivers, read once for the whole list.
  const auto names = TsCodeNames(k == 1 ? "DriverDir" : "NHDir",
                                 FormatStr("Select KNO%d From gbSheet Where JT%d='%s'", k, k,
                                           doc->m_db->SqlText(doc->m_date).c_str()),
                                 doc->m_db);
  for (const TsSlipLine& s : slips) {
    // The icon is 0 to 3: +1 when paid and +2 when printed at least once.
    const int icon = (s.payer.empty() ? 0 : 1) + (s.prints > 0 ? 2 : 0);
    SetItems({s.number, TsCodeName(names, s.household), s.settler, s.payer, s.reviewer,
              FormatStr("%d", s.prints)},
             icon);
  }
  // The placeholder row for a new slip is appended last, and only for users with the make right.
  if (HasSlipRight(k, 1)) SetItems({kTsNewSlip, "", "", "", "", "0"}, 0);
}

void CTsjsListView::CustomizeContextMenu(QMenu* popup) {
  QAction* remove = nullptr;
  for (QAction* action : popup->actions()) {
    const int id = CSmCommandManager::CommandId(action);
    // When no delete action exists, remove stays nullptr and Qt appends the new actions at the
    // end.
    if (id == SM_ID_LIST_DELETE) remove = action;
  }
  CSmCommandManager& commands = CSmCommandManager::Instance();
  popup->insertAction(remove, commands.Register(SM_ID_SLIP_PAY, "付款"));
  popup->insertAction(remove, commands.Register(SM_ID_SLIP_PAY_CANCEL, "取消付款"));
  popup->insertSeparator(remove);
  popup->insertAction(remove, commands.Register(SM_ID_REVIEW, "复核"));
  popup->insertAction(remove, commands.Register(SM_ID_REVIEW_CANCEL, "取消复核"));
  popup->insertSeparator(remove);
  popup->insertAction(remove, commands.Register(kTsRefresh, "刷新\tF5"));
  // Add, open, modify and the clipboard commands are removed after the insertions; slips are made
  // from the placeholder row instead.
  for (QAction* action : popup->actions()) {
    const int id = CSmCommandManager::CommandId(action);
    if (id == SM_ID_LIST_ADD || id == SM_ID_LIST_OPEN || id == SM_ID_LIST_MODIFY ||
        id == SM_ID_EDIT_CUT || id == SM_ID_EDIT_COPY || id == SM_ID_EDIT_PASTE)
      popup->removeAction(action);
  }
}

bool CTsjsListView::IsCommandAvailable(unsigned id) {
  CTsjsDoc* doc = Doc();
  if (!doc) return false;
  const int k = doc->Kind();
  std::vector<std::string> numbers;
  GetSelectedTexts(numbers);
  switch (id) {
    case SM_ID_LIST_DELETE: {
      if (!HasSlipRight(k, 2) || numbers.size() != 1) return false;
      const int row = List()->FirstSelected();
      // A slip can be deleted only when exactly one is selected and its payer column is empty.
      return row >= 0 && List()->topLevelItem(row)->text(3).isEmpty();
    }
    case SM_ID_SLIP_PAY:
    case SM_ID_SLIP_PAY_CANCEL:
      return HasSlipRight(k, 3) && !numbers.empty();
    case SM_ID_REVIEW:
    case SM_ID_REVIEW_CANCEL:
      return HasSlipRight(k, 4) && !numbers.empty();
    default:
      return true;
  }
}

void CTsjsListView::Delete() {
  CTsjsDoc* doc = Doc();
  if (!doc || !IsCommandAvailable(SM_ID_LIST_DELETE)) return;
  std::vector<std::string> numbers;
  GetSelectedTexts(numbers);
  // The availability check above guarantees exactly one selected number.
  const std::string number = numbers[0];
  if (number == kTsNewSlip) return;
  const int k = doc->Kind();
  const int row = List()->FirstSelected();
  // A slip paid or deleted meanwhile, or another slip under the number, is shown as it is now
  // instead of asked about.
  if (const SlipNow now = StoredAsShown(number, StoredSlips()); now != SlipNow::kAsShown)
    return ShowAsStored(number, now == SlipNow::kChanged ? TakenSlipText("删除", number)
                                                         : NotAsShownText(number, now));
  const char* question =
      k == 0 ? "真的要删除第%s号蔗款结算单吗？" : "真的要删除第%s号运费结算单吗？";
  if (SmMessageBox(FormatStr(question, number.c_str()), SM_MB_YESNO | SM_MB_ICONQUESTION) !=
      SM_IDYES)
    return;
  // Refused (paid in the meantime, said why; or no longer the slip shown) or done: the list
  // shows the slips as they are.
  const std::string shown = ShownStamp(number);
  bool stale = false;
  // The stamp is checked again inside the transaction, because the slip may change while the
  // question is open.
  const bool deleted = TsjsCancelSlip(k, number, doc->m_db, &shown, &stale);
  if (stale)
    return ShowAsStored(number, NotAsShownText(number, StoredAsShown(number, StoredSlips())));
  LoadRows();
  if (deleted) {
    // After a deletion, the same row position is selected, clamped to the new last row.
    SelectRow(std::min(row, List()->RowCount() - 1));
  } else {
    // When the delete is refused, the slip is reselected and the selection handler runs again, so
    // the card shows it as it now is.
    SelectTexts({number});
    OnSelectionChanged();
  }
}

void CTsjsListView::ShowAsStored(const std::string& number, const std::string& text) {
  m_shown.ShowAsStored([&] { ShowNumbers({number}); }, {text});
}

std::string CTsjsListView::ShownStamp(const std::string& number) const {
  const std::string* shown = m_shown.Find(number);
  return shown ? *shown : std::string();
}

std::string CTsjsListView::NotAsShownText(const std::string& number, SlipNow now) {
  return now == SlipNow::kGone ? TsjsGoneSlipText(number) : TsjsOtherSlipText(number);
}

void CTsjsListView::SetStep(int step, bool cancel) {
  CTsjsDoc* doc = Doc();
  if (!doc) return;
  const int k = doc->Kind();
  // Step 0 needs right 3 (pay) and step 1 needs right 4 (review).
  if (!HasSlipRight(k, 3 + step)) return;
  std::vector<std::string> numbers;
  GetSelectedTexts(numbers);
  std::vector<std::string> changed;
  std::vector<std::string> left;
  const std::string operatorNo = TsOperatorNo();
  for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) {
    if (*n == kTsNewSlip) continue;
    bool marked = false;
    const std::string shown = ShownStamp(*n);
    // Each slip gets its own transaction. A slip whose transaction fails goes into neither list
    // and is not reported.
    if (!TsjsSetSlipStep(k, step, cancel, *n, operatorNo, marked, doc->m_db, &shown)) continue;
    (marked ? changed : left).push_back(*n);
  }
  // A slip left alone is told when the list showed it ready for the step, or shows it otherwise
  // than it is stored now: one deleted, one of a bank batch (paid and reviewed with its batch, in
  // the bank report), any other as handled by another station.
  const std::map<std::string, TsSlipLine> stored =
      left.empty() ? std::map<std::string, TsSlipLine>() : StoredSlips();
  std::string gone;
  std::string other;
  std::string banked;
  std::string untouched;
  for (const std::string& n : left) {
    const SlipNow now = StoredAsShown(n, stored);
    // A slip still stored as shown that the list already showed in another state was not expected
    // to change, so it is not reported.
    if (now == SlipNow::kAsShown && !ShownReadyFor(n, step, cancel)) continue;
    if (now == SlipNow::kGone) {
      Append(gone, n);
    } else if (now == SlipNow::kOther) {
      Append(other, n);
    } else if (const long batch = TsSlipBankBatch(k, n, doc->m_db); batch > 0) {
      Append(banked, FormatStr("%s（第%ld期）", n.c_str(), batch));
    } else {
      Append(untouched, n);
    }
  }
  if (changed.empty() && gone.empty() && other.empty() && banked.empty() && untouched.empty())
    return;
  const std::string what = std::string(cancel ? "取消" : "") + (step == 0 ? "付款" : "复核");
  m_shown.ShowAsStored(
      [&] { ShowNumbers(changed.empty() ? numbers : changed); },
      {gone.empty() ? "" : TsjsGoneSlipText(gone), other.empty() ? "" : TsjsOtherSlipText(other),
       banked.empty() ? "" : BankSlipText(step, cancel, banked),
       untouched.empty() ? "" : TakenSlipText(what, untouched)});
}

std::map<std::string, TsSlipLine> CTsjsListView::StoredSlips() const {
  std::map<std::string, TsSlipLine> stored;
  const CTsjsDoc* doc = Doc();
  if (!doc) return stored;
  std::vector<TsSlipLine> slips;
  TsSlipList(doc->Kind(), doc->m_date, slips, doc->m_db);
  // Keyed by untrimmed number; for a duplicated number, emplace keeps the first slip.
  for (TsSlipLine& slip : slips) stored.emplace(slip.number, std::move(slip));
  return stored;
}

CTsjsListView::SlipNow CTsjsListView::StoredAsShown(
    const std::string& number, const std::map<std::string, TsSlipLine>& stored) const {
  const auto found = stored.find(number);
  // kGone means the number is not stored; kOther means its stamp differs from the shown one or
  // none was shown. kChanged means the stamp matches but the payer or reviewer differs from the
  // list row, or the row is missing.
  if (found == stored.end()) return SlipNow::kGone;
  const CTsjsDoc* doc = Doc();
  const std::string* shown = m_shown.Find(number);
  if (!doc || !shown || TsjsSlipStamp(doc->Kind(), number, doc->m_db) != *shown)
    return SlipNow::kOther;
  for (int row = 0; row < List()->RowCount(); ++row) {
    const QTreeWidgetItem* item = List()->topLevelItem(row);
    if (item->text(0).toStdString() != number) continue;
    const bool same = item->text(3).toStdString() == found->second.payer &&
                      item->text(4).toStdString() == found->second.reviewer;
    return same ? SlipNow::kAsShown : SlipNow::kChanged;
  }
  return SlipNow::kChanged;
}

bool CTsjsListView::ShownReadyFor(const std::string& number, int step, bool cancel) {
  for (int row = 0; row < List()->RowCount(); ++row) {
    QTreeWidgetItem* item = List()->topLevelItem(row);
    if (item->text(0).toStdString() != number) continue;
    const bool paid = !item->text(3).isEmpty();
    const bool reviewed = !item->text(4).isEmpty();
    // Pay needs an unpaid slip and clearing pay needs one paid but not reviewed. Review needs paid
    // and unreviewed, and clearing review needs reviewed. A number not in the list gives false.
    if (step == 0) return cancel ? paid && !reviewed : !paid;
    return cancel ? reviewed : paid && !reviewed;
  }
  return false;
}

void CTsjsListView::OnSelectionChanged() {
  CTsjsDoc* doc = Doc();
  if (!doc) return;
  std::vector<std::string> numbers;
  GetSelectedTexts(numbers);
  // One slip chosen that another station deleted or made again is shown as it is now, and said.
  if (!m_shown.Showing() && numbers.size() == 1 && numbers[0] != kTsNewSlip) {
    const std::string* shown = m_shown.Find(numbers[0]);
    if (!shown || TsjsSlipStamp(doc->Kind(), numbers[0], doc->m_db) != *shown)
      return ShowAsStored(numbers[0],
                          NotAsShownText(numbers[0], StoredAsShown(numbers[0], StoredSlips())));
  }
  // The document is updated only after the check passes, and only then is the card told to show
  // the record.
  doc->SelectSlip(numbers);
  doc->Notify(this, kTsHintShowRecord);
}

void CTsjsListView::OnUpdate(CSmView* sender, long hint) {
  if (hint == kTsHintPay) {
    // The document's pay hint goes through OnCommand, so the right and selection checks still
    // apply.
    OnCommand(SM_ID_SLIP_PAY);
    return;
  }
  CTsCardListView::OnUpdate(sender, hint);
}

bool CTsjsListView::OnCommand(int id) {
  switch (id) {
    case kTsRefresh:
      Refresh();
      return true;
    case SM_ID_SLIP_PAY:
    case SM_ID_SLIP_PAY_CANCEL:
    case SM_ID_REVIEW:
    case SM_ID_REVIEW_CANCEL:
      if (IsCommandAvailable(static_cast<unsigned>(id)))
        SetStep(id == SM_ID_SLIP_PAY || id == SM_ID_SLIP_PAY_CANCEL ? 0 : 1,
                id == SM_ID_SLIP_PAY_CANCEL || id == SM_ID_REVIEW_CANCEL);
      // The command counts as handled even when it is unavailable, so it never reaches the base
      // class.
      return true;
    default:
      return CTsCardListView::OnCommand(id);
  }
}

// ---------------------------------------------------------------- installation

void TsInstallSettlementCard() {
  // Template 256 gets the document factory, a card child frame, and a view factory that places the
  // slip list in the frame and returns the card form view.
  TsSetDocClasses(kSlipTemplate, {[] { return std::make_unique<CTsjsDoc>(); },
                                  [] { return new CTsCardChildFrm(7); },
                                  [](CSmDocument*, CSmChildFrame* frame) {
                                    frame->SetContent(new CTsjsListView);
                                    return new CTsjsFrmView;
                                  }});
}
