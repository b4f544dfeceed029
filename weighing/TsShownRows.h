#pragma once
// A list that acts on documents by their number acts only on the documents it showed. Numbers
// come back (each is the highest stored plus one): a document deleted and made again under its
// number, or changed by another station since the list read it, is not the one the clerk chose.
// Every such list goes the same three steps:
// 1. as it reads its rows, it keeps a stamp of each (CTsShownRows::Keep): what tells the
//    document apart from another under its number;
// 2. a command's change locks the document's number, compares what is stored now with the stamp
//    kept and goes no further when they differ (TsStillAsShown); it says nothing then, for no box
//    may wait for the clerk while the change holds the data;
// 3. once the change has ended, the list reads its rows again, selects the number's row as it is
//    stored now and says why it left the document alone (CTsShownRows::ShowAsStored).
// Each list gives what is its own: how a stamp is read and compared inside the change, and what it
// says. The slip list keeps TsjsSlipStamp (read with its rows, TsSlipList) and checks it in
// TsjsSetSlipStep and TsjsCancelSlip; the voucher list keeps TsVoucherStamp (TsVoucherStamps) and
// checks it with TsVoucherStoredAs; the ticket list keeps the tickets and checks their weighing
// (CTsgbRec::IsSameWeighing) in TsgbDeleteStored. The cards that show one document (the weighing
// card, the voucher card, the ledger's orphaned deduction row) keep the stamp of their one
// document and check it in their change with TsStillAsShown alike. So does the bank report: its
// batch dialog keeps the batch chosen as it read it then (period, region and maker), and a batch
// saved holds the slips the report showed; each keeps no list of rows and has a refusal of its own.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/SmMessage.h"

class CSmDatabase;

// Step 2, inside the command's change, once the document's number is locked: whether the document
// is still stored as shown (`asShown`, the list's own comparison). When it is not, the change goes
// no further: `stale` tells that another station changed the document, unless the comparison could
// not read it (the change is spoiled then, and the failure has been said).
bool TsStillAsShown(bool asShown, CSmDatabase* db, bool* stale);

// What a list showed of the documents it acts on, by number.
template <class Stamp>
class CTsShownRows {
 public:
  // Step 1: the stamps of the rows just read, in place of those kept before.
  void Keep(std::map<std::string, Stamp> stamps) { m_stamps = std::move(stamps); }
  // The stamp of the row of `number` as the list read it; nullptr for a number it did not show.
  const Stamp* Find(const std::string& number) const {
    const auto found = m_stamps.find(number);
    return found == m_stamps.end() ? nullptr : &found->second;
  }

  // Step 3, after the change: `show` reads the rows again (keeping their stamps) and selects the
  // rows of the documents left alone as they are stored now; then each text that is not empty is
  // said. While `show` runs Showing() is true: a list that checks the row the clerk chooses
  // leaves alone the row it selects here, for it was just read.
  void ShowAsStored(const std::function<void()>& show, const std::vector<std::string>& texts) {
    m_showing = true;
    show();
    m_showing = false;
    for (const std::string& text : texts) {
      if (!text.empty()) SmMessageBox(text, SM_MB_ICONWARNING);
    }
  }
  bool Showing() const { return m_showing; }

 private:
  std::map<std::string, Stamp> m_stamps;
  bool m_showing = false;
};
