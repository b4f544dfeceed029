/*
 * Fits the cane module's CTsWeighingService onto the weighing module. Slip repair goes to
 * TsSlipRepair, repricing to TsOfferRepricing, and the opening balances and carry-over go to
 * CTsjsRec. The service speaks in TsSlipAmounts arrays while records hold amounts in their MY
 * vector, so the helpers below copy amounts into a record before a call and back out after it;
 * nothing is kept between calls.
 */
#include "weighing/TsWeighingDocs.h"

#include <algorithm>

#include "weighing/TsRepricing.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsRec.h"

namespace {

// Copies as many MY entries as fit and leaves the rest of the value-initialised array zero: a
// record with 3 amounts fills slots 0 to 2; entries past the array's size are dropped.
TsSlipAmounts Amounts(const CTsjsRec& rec) {
  TsSlipAmounts amounts{};
  std::copy_n(rec.MY.begin(), std::min(rec.MY.size(), amounts.size()), amounts.begin());
  return amounts;
}

std::vector<TsSlipAmounts> AllAmounts(const std::vector<CTsjsRec>& records) {
  std::vector<TsSlipAmounts> all;
  for (const CTsjsRec& rec : records) all.push_back(Amounts(rec));
  return all;
}

CTsjsRec Record(const TsSlipAmounts& amounts) {
  CTsjsRec rec;
  rec.MY.assign(amounts.begin(), amounts.end());
  return rec;
}

}  // namespace

bool CTsWeighingDocs::SlipRepair(int kind, CSmDatabase* db) {
  return TsSlipRepair(kind, db);
}

void CTsWeighingDocs::OfferRepricing(const TsRepricing& texts, int kind, const std::string& code,
                                     const std::string& name, double oldPrice, double newPrice,
                                     int logCode, CSmDatabase* db) {
  TsOfferRepricing(texts, kind, code, name, oldPrice, newPrice, logCode, db);
}

bool CTsWeighingDocs::LoadOpening(int party, const std::string& code, TsSlipAmounts& amounts,
                                  CSmDatabase* db) {
  // The amounts go both ways: the record starts from them, and they are overwritten only when the
  // load succeeds, so a failed load leaves the caller's values as they were.
  CTsjsRec rec = Record(amounts);
  if (!rec.LoadOpening(party, code, db)) return false;
  amounts = Amounts(rec);
  return true;
}

bool CTsWeighingDocs::SetOpening(bool add, int party, const std::string& code,
                                 const TsSlipAmounts& amounts, CSmDatabase* db) {
  return Record(amounts).SetOpening(add, party, code, TsOperatorNo(), db);
}

bool CTsWeighingDocs::GetChildOpenings(const std::string& parent,
                                       const std::vector<std::string>& children,
                                       std::vector<TsSlipAmounts>& sums, CSmDatabase* db) {
  std::vector<CTsjsRec> openings;
  const bool ok = CTsjsRec::GetChildOpenings(parent, children, openings, db);
  // The sums are taken even when the read failed, so false comes with whatever openings were read.
  sums = AllAmounts(openings);
  return ok;
}

bool CTsWeighingDocs::GetDriverOpenings(const std::vector<std::string>& drivers,
                                        std::vector<TsSlipAmounts>& amounts, CSmDatabase* db) {
  std::vector<CTsjsRec> openings;
  const bool ok = CTsjsRec::GetDriverOpenings(drivers, openings, db);
  amounts = AllAmounts(openings);
  return ok;
}

bool CTsWeighingDocs::CarryOverBalances(CSmDatabase* source, CSmDatabase* target) {
  return CTsjsRec::CarryOverBalances(source, target);
}
