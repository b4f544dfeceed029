/*
 * Runs the weighing-ticket card: the document keeps the working date, the ticket shown and the
 * tare/gross step, and the list view shows that day's tickets. Choosing a row in the list calls
 * SelectTicket, which loads the ticket, resets the step and calls Refresh to redraw the card
 * layout; Notify then tells the views to show the record. Before a delete, and when a single row
 * is chosen, the list loads the stored ticket again and compares it with the copy it read when
 * listing. If they differ, the list is shown again as stored instead of acting on an outdated row.
 * TsInstallWeighingCard ties the document, frame, list and form together under one template id.
 */
#include "weighing/TsgbDoc.h"

#include <QMenu>
#include <map>
#include <utility>

#include "app/SmApp.h"
#include "cane/TsCodeTable.h"
#include "cane/TsDocTemplates.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "forms/SmChildFrm.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "res/SmResource.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsgbFrmView.h"
#include "weighing/TsgbTicketLayout.h"

namespace {

// The template id under which the card's classes are registered and its working date is
// remembered.
constexpr int kTicketTemplate = 255;

}  // namespace

// ---------------------------------------------------------------- CTsgbDoc

void CTsgbDoc::OnInitDocument() {
  m_layout.m_screenMargins = {10, 20, 10, 100};
  if (CSmFrameWnd* main = CSmFrameWnd::Main()) {
    // The client area is what the window's documents share.
    const QWidget* client = main->centralWidget() ? main->centralWidget() : main;
    // The card takes four fifths of the client area; for example, a client area 1000 wide gives a
    // card 785 wide.
    m_layout.m_cardWidth = client->width() * 4 / 5 - 15;
    m_layout.m_cardHeight = client->height() * 4 / 5;
  }
  // Today, or the working date chosen before; either within the open file's year.
  if (TsRememberedDate(kTicketTemplate).empty())
    TsRememberDate(kTicketTemplate, TsProposedWorkDate());
  m_date = TsNearestYearDay(TsRememberedDate(kTicketTemplate));
  const int kind = m_kind.nNumber;
  // Kind 2 makes this the query document, where the step follows the ticket chosen; kind 1 starts
  // on the tare step, and any other kind starts on the gross step.
  m_queryKind = kind == 2 ? 1 : 0;
  m_tare = kind == 1 ? 1 : 0;
  m_gross = m_tare ? 0 : 1;
}

bool CTsgbDoc::LoadRows(int /*openMode*/) {
  CTsSheetOpenDlg dlg(m_date, nullptr, m_db);
  if (dlg.DoModal() != SM_IDOK) return false;
  TsRememberDate(kTicketTemplate, dlg.m_date);
  m_date = dlg.m_date;
  return true;
}

void CTsgbDoc::Refresh() {
  TsgbBuildTicketLayout(m_layout);
  // A connection lost meanwhile leaves the names as the card showed them; names that could not
  // be read are read again the next time.
  std::vector<std::string> codes = TsgbNamedCodes(m_rec);
  if (codes != m_namedCodes) {
    // The read-failure count is compared before and after, so that a connection lost during the
    // name read can be detected.
    const long long failed = m_db->ReadsFailed();
    m_names = TsgbReadTicketNames(m_rec, m_db);
    // Clearing the codes makes them differ from the next ticket's codes, so the names are read
    // again on the next Refresh.
    if (m_db->ReadsFailed() != failed) codes.clear();
    m_namedCodes = std::move(codes);
  }
  TsgbFillTicketLayout(m_rec, m_layout, m_names);
}

void CTsgbDoc::SelectTicket(const std::vector<std::string>& numbers) {
  if (numbers.size() == 1 && numbers[0] == kTsNewTicket) {
    // A new ticket starts from the gross-step codes of the ticket shown before.
    CTsgbRec fresh;
    for (int k = 0; k < 3; ++k) fresh.KNO[k] = m_rec.KNO[k];
    m_rec = fresh;
    m_rec.DH = kTsNewTicket;
    m_rec.T = m_date;
    // In the query document a new or empty selection is on the gross step, and a loaded ticket is
    // on the tare step.
    if (m_queryKind) m_tare = 0;
  } else if (numbers.size() == 1) {
    m_rec.Load("Where " + m_db->SameTextWhere("DH", numbers[0]), m_db);
    if (m_queryKind) m_tare = 1;
  } else {
    m_rec.Clear();
    if (m_queryKind) m_tare = 0;
  }
  m_gross = m_tare ? 0 : 1;
  // Clearing the remembered codes forces Refresh to read the names even when the codes are
  // unchanged.
  m_namedCodes.clear();  // read as they are stored now
  Refresh();
  // This copy is what GetSavePrompt compares against to detect edits.
  m_selected = m_rec;
}

bool CTsgbDoc::GetSavePrompt(std::string& prompt) {
  prompt.clear();
  if (!m_canSave) return false;
  // The views first write their fields into m_rec, so the comparison sees what was typed.
  Notify(nullptr, kTsHintTakeFields);
  return !m_rec.IsEqual(m_selected);
}

// Only the form stores a ticket: without it nothing is stored.
bool CTsgbDoc::Save(int saveAs) {
  CSmCardFrmView* form = CardForm();
  return form && form->Save(saveAs);
}

// ---------------------------------------------------------------- CTsgbListView

CTsgbDoc* CTsgbListView::Doc() const {
  return dynamic_cast<CTsgbDoc*>(GetDocument());
}

void CTsgbListView::OnInitialUpdate() {
  // The database has to be set before the base class starts its first update.
  if (CTsgbDoc* doc = Doc()) SetDatabase(doc->m_db);
  CSmListView::OnInitialUpdate();
  List()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List()->setSelectionBehavior(QAbstractItemView::SelectRows);
  if (CTsgbDoc* doc = Doc()) doc->ViewReady();
}

void CTsgbListView::GetColumns(std::vector<int>& widths, std::vector<std::string>& captions) {
  widths = {80, 80, 80, 120, 120};
  captions = {"单号", "车主", "蔗主", "运费结算单", "蔗款结算单"};
}

void CTsgbListView::LoadRows() {
  CTsgbDoc* doc = Doc();
  if (!doc) return;
  // Signals are blocked while rows are cleared and added, so the selection handler does not run on
  // a half-built list.
  const QSignalBlocker quiet(List());
  List()->clear();
  const std::string day = doc->m_db->SqlText(doc->m_date);
  std::vector<CTsgbRec> tickets;
  CTsgbRec reader;
  reader.Select(FormatStr("Where T='%s'", day.c_str()), "Order by DH", tickets, doc->m_db);
  // The names of the day's drivers and farmers, read once for the whole list.
  const auto codes = [&](int k) {
    return FormatStr("Select KNO%d From gbSheet Where T='%s'", k, day.c_str());
  };
  const auto drivers = TsCodeNames("DriverDir", codes(1), doc->m_db);
  const auto farmers = TsCodeNames("NHDir", codes(0), doc->m_db);
  std::map<std::string, CTsgbRec> shown;
  for (const CTsgbRec& t : tickets) shown.emplace(t.DH, t);
  m_shown.Keep(std::move(shown));
  for (const CTsgbRec& t : tickets) {
    // The icon is the sum of three flags: OPR[1] set adds 1, JN[0] set adds 1 and JN[1] set adds
    // 2. For example, OPR[1] and JN[1] set give icon 3.
    const int icon =
        (t.OPR[1].empty() ? 0 : 1) + (t.JN[0].empty() ? 0 : 1) + 2 * (t.JN[1].empty() ? 0 : 1);
    SetItems({t.DH, TsCodeName(drivers, t.KNO[1]), TsCodeName(farmers, t.KNO[0]), t.JN[1], t.JN[0]},
             icon);
  }
  // The row for a new ticket is offered only on a gross step or in the query document, and only
  // with right 1623.
  if ((doc->m_queryKind || !doc->m_tare) && HasSmRightCode("1623"))
    SetItems({kTsNewTicket, "", "", "", ""}, 0);
}

void CTsgbListView::CustomizeContextMenu(QMenu* popup) {
  QAction* cut = nullptr;
  for (QAction* action : popup->actions()) {
    const int id = CSmCommandManager::CommandId(action);
    if (id == SM_ID_EDIT_CUT) cut = action;
  }
  QAction* refresh = CSmCommandManager::Instance().Register(kTsRefresh, "刷新\tF5");
  // When the menu has no cut action, cut is null and the refresh action goes at the end.
  popup->insertAction(cut, refresh);
  popup->insertSeparator(cut);
  for (QAction* action : popup->actions()) {
    const int id = CSmCommandManager::CommandId(action);
    if (id == SM_ID_LIST_ADD || id == SM_ID_LIST_OPEN || id == SM_ID_LIST_MODIFY ||
        id == SM_ID_EDIT_CUT || id == SM_ID_EDIT_COPY || id == SM_ID_EDIT_PASTE)
      popup->removeAction(action);
  }
}

bool CTsgbListView::IsCommandAvailable(unsigned id) {
  if (id != SM_ID_LIST_DELETE) return true;
  std::vector<std::string> numbers;
  GetSelectedTexts(numbers);
  // Only delete is restricted: it needs right 1624 and exactly one real ticket selected.
  return HasSmRightCode("1624") && numbers.size() == 1 && numbers[0] != kTsNewTicket;
}

void CTsgbListView::Delete() {
  CTsgbDoc* doc = Doc();
  if (!doc || !IsCommandAvailable(SM_ID_LIST_DELETE)) return;
  std::vector<std::string> numbers;
  GetSelectedTexts(numbers);
  const std::string number = numbers[0];
  const int row = List()->FirstSelected();
  const std::string question =
      doc->m_tare ? FormatStr("真的要删除第%s号过磅单的除皮操作吗？", number.c_str())
                  : FormatStr("真的要删除第%s号过磅单吗？", number.c_str());
  // A ticket another station changed or deleted, or a new one under its number, is shown as
  // it is now instead of asked about.
  if (!StoredAsShown(number)) return ShowAsStored(number);
  if (SmMessageBox(question, SM_MB_YESNO | SM_MB_ICONQUESTION) != SM_IDYES) return;
  bool stale = false;
  const int deleted =
      TsgbDeleteStored(doc->m_tare != 0, number, doc->m_db, m_shown.Find(number), &stale);
  // When the stored ticket no longer matches the shown copy at the moment of deletion, the list is
  // reshown instead.
  if (stale) return ShowAsStored(number);
  if (deleted < 0) return;
  // A ticket settled (or tared, for a delete) meanwhile is left alone.
  if (deleted == 0) SmMessageBox("数据操作失败！", SM_MB_ICONERROR);
  LoadRows();
  // The same row position is selected again, clamped to the end; for example, deleting row 4 of 5
  // leaves 4 rows and selects row 3.
  SelectRow(std::min(row, List()->RowCount() - 1));
}

bool CTsgbListView::StoredAsShown(const std::string& number) const {
  const CTsgbDoc* doc = Doc();
  const CTsgbRec* shown = m_shown.Find(number);
  if (!doc || !shown) return false;
  CTsgbRec stored;
  // The ticket must be found exactly once and weigh the same as the copy kept when listing.
  return stored.Load("Where " + doc->m_db->SameTextWhere("DH", number), doc->m_db) == 1 &&
         stored.IsSameWeighing(*shown);
}

void CTsgbListView::ShowAsStored(const std::string& number) {
  m_shown.ShowAsStored(
      [&] { ShowNumbers({number}); },
      {FormatStr("第%s号过磅单已被另一工作站修改或删除（单号可能已是另一张过磅单），"
                 "没有修改，请看刷新后的列表。",
                 number.c_str())});
}

void CTsgbListView::OnSelectionChanged() {
  CTsgbDoc* doc = Doc();
  if (!doc) return;
  std::vector<std::string> numbers;
  GetSelectedTexts(numbers);
  // One ticket chosen that another station changed or deleted is shown as stored, and said.
  if (!m_shown.Showing() && numbers.size() == 1 && numbers[0] != kTsNewTicket &&
      !StoredAsShown(numbers[0]))
    return ShowAsStored(numbers[0]);
  doc->SelectTicket(numbers);
  doc->Notify(this, kTsHintShowRecord);
}

void CTsgbListView::OnUpdate(CSmView* sender, long hint) {
  CTsgbDoc* doc = Doc();
  // Another view can ask for a stored-state reshow through this hint; the number travels in the
  // document's m_hintNumber.
  if (hint == kTsHintShowStored && doc) return ShowAsStored(std::string(doc->m_hintNumber));
  CTsCardListView::OnUpdate(sender, hint);
}

bool CTsgbListView::OnCommand(int id) {
  if (id != kTsRefresh) return CTsCardListView::OnCommand(id);
  Refresh();
  return true;
}

// ---------------------------------------------------------------- installation

void TsInstallWeighingCard() {
  TsSetDocClasses(kTicketTemplate, {[] { return std::make_unique<CTsgbDoc>(); },
                                    [] { return new CTsCardChildFrm(5); },
                                    [](CSmDocument*, CSmChildFrame* frame) {
                                      // The frame holds the list as its content, and the returned
                                      // form view is the card that edits and saves tickets.
                                      frame->SetContent(new CTsgbListView);
                                      return new CTsgbFrmView;
                                    }});
}
