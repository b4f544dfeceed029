#pragma once
// The settlement card: one window per working date and kind ("蔗款结算", "运费结算") with the
// slips of the date beside the slip form. The document holds the slip being shown or made (its
// tickets summed), its deduction row, the ticket count and the step of the making.
#include <map>
#include <string>
#include <vector>

#include "forms/SmCardDoc.h"
#include "weighing/TsCardListView.h"
#include "weighing/TsShownRows.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsRec.h"

class CSmView;

inline constexpr const char* kTsNewSlip = "新单";

class CTsjsDoc : public CTsCardDoc {
 public:
  void OnInitDocument() override;
  // The open dialog gives the working date; false (cancelled) drops the document.
  bool LoadRows(int openMode) override;
  // The preview shows the slip as it prints.
  void Refresh() override;
  std::string GetCardTitle(int /*mode*/) override;
  int GetCardTitleHeight(int /*mode*/) override { return 120; }

  // 0 cane payment, 1 freight.
  int Kind() const { return m_kind.nNumber == 1 ? 1 : 0; }
  const std::string& Number() const { return m_sums.JN[Kind()]; }
  bool IsNew() const { return Number() == kTsNewSlip; }
  // A stored slip is shown: nothing of it can be typed.
  bool IsBrowsing() const { return !Number().empty() && !IsNew(); }
  // Takes the selected rows' numbers as the slip shown: empty sums and deductions, step 0.
  void SelectSlip(const std::vector<std::string>& numbers);
  // Whether the operator may pay the slips last chosen in the list (at least one).
  bool CanPayChosen() const;
  // Adds a ticket to the sums; `first` starts them.
  void AddTicket(const CTsgbRec& ticket, bool first);
  // The slip's price: the tickets' common price, else base amount over weight.
  void SetSlipPrice(bool samePrice);

  std::string m_date;
  CTsgbRec m_sums;
  CTsjsRec m_deductions;
  int m_step = 0;
  int m_tickets = 0;

 private:
  size_t m_chosen = 0;  // how many rows the list had selected at the last choice
};

// What the card says of slips it shows that are no longer stored (`slips`: "number、…").
std::string TsjsGoneSlipText(const std::string& slips);
// What it says of slips whose numbers now carry another slip, or whose tickets changed.
std::string TsjsOtherSlipText(const std::string& slips);
// What tells slip `number` of the kind apart from a slip made later under its number: its
// household, settler, date, tickets and amount. Empty when no ticket carries the number.
std::string TsjsSlipStamp(int kind, const std::string& number, CSmDatabase* db);
// The stamps of the slips of the kind dated `date`, by number, as the list keeps them (TsSlipList
// reads them with its rows).
std::map<std::string, std::string> TsjsSlipStamps(int kind, const std::string& date,
                                                  CSmDatabase* db);
// Puts the tickets on the slip whose number, date and settler `slip` carries and writes its
// deduction row (none when all zero) with the log row "新增：<number>", all in one transaction:
// all or nothing. False after saying why.
bool TsjsSettle(const CTsgbRec& slip, int kind, const std::vector<std::string>& tickets,
                CTsjsRec& deductions, CSmDatabase* db);
// Step 0 payment, 1 review of the slip by the operator at work, or its cancellation; a payment
// marks (unmarks) the slip's deduction row, and a change writes its log row ("付款：<number>",
// "取消复核：<number>", ...), in the same transaction. False when a statement failed (nothing
// changed then); `changed` tells whether any ticket changed.
bool TsjsSetSlipStep(int kind, int step, bool cancel, const std::string& number, bool& changed,
                     CSmDatabase* db);
// The same by the operator `operatorNo`. With `shown` (the slip's stamp as the clerk saw it)
// nothing changes unless the slip is still stored so: another slip under the number, or the
// slip made again, is left alone (`changed` false).
bool TsjsSetSlipStep(int kind, int step, bool cancel, const std::string& number,
                     const std::string& operatorNo, bool& changed, CSmDatabase* db,
                     const std::string* shown = nullptr);
// Releases the slip's tickets and deletes its deduction rows, with the log row "删除：<number>",
// in one transaction. With `shown`, only while the slip is stored as that stamp; otherwise
// nothing changes, nothing is said and `stale` is set.
bool TsjsCancelSlip(int kind, const std::string& number, CSmDatabase* db,
                    const std::string* shown = nullptr, bool* stale = nullptr);

class CTsjsListView : public CTsCardListView {
  Q_OBJECT
 public:
  void OnInitialUpdate() override;
  void GetColumns(std::vector<int>& widths, std::vector<std::string>& captions) override;
  std::vector<unsigned> GetIconIds() override { return {616, 701, 675, 676}; }
  void LoadRows() override;
  void CustomizeContextMenu(QMenu* popup) override;
  bool IsCommandAvailable(unsigned id) override;
  void Delete() override;
  void OnSelectionChanged() override;
  bool OnCommand(int id) override;
  void OnUpdate(CSmView* sender, long hint) override;

  // Pays or reviews (or takes back) the selected slips; a slip left alone that the list showed
  // ready for the step, or shows otherwise than it is stored now, is shown as it is and told.
  void SetStep(int step, bool cancel);
  // Whether the list shows the slip in a state the step (or its cancelling) applies to.
  bool ShownReadyFor(const std::string& number, int step, bool cancel);
  CTsjsDoc* Doc() const;

 private:
  // A slip as stored now against its row: as shown (payer and reviewer), changed, no longer
  // stored under the list's date, or another slip (or the slip made again) under its number.
  enum class SlipNow { kAsShown, kChanged, kGone, kOther };
  // The slips stored under the list's date, by number, read once.
  std::map<std::string, TsSlipLine> StoredSlips() const;
  SlipNow StoredAsShown(const std::string& number,
                        const std::map<std::string, TsSlipLine>& stored) const;
  // The slip's stamp when the list read it (empty for a number it does not show).
  std::string ShownStamp(const std::string& number) const;
  // What is said of a slip left alone because it is no longer as shown, by what is stored now
  // (`now`): no longer stored, or another slip under its number.
  static std::string NotAsShownText(const std::string& number, SlipNow now);
  // Reads the rows again, selects `number`, shows it and says `text`.
  void ShowAsStored(const std::string& number, const std::string& text);

  CTsShownRows<std::string> m_shown;  // the stamps of the rows shown (TsjsSlipStamp)
};

// Installs the settlement card as the documents of template 256.
void TsInstallSettlementCard();
