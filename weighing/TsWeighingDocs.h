/*
 * Each override forwards to the weighing module's code. Slip repair and repricing pass straight
 * on, and the opening balances and the carry-over between databases go through CTsjsRec. Amounts
 * are converted between TsSlipAmounts and the record's MY column on the way. The class holds no
 * state of its own.
 */
#pragma once
// What the weighing tickets, settlement slips and money documents give the cane module, handed
// to it at start-up (CTsDataType::SetWeighingService).
#include "cane/TsWeighingService.h"

class CTsWeighingDocs : public CTsWeighingService {
 public:
  bool SlipRepair(int kind, CSmDatabase* db) override;
  void OfferRepricing(const TsRepricing& texts, int kind, const std::string& code,
                      const std::string& name, double oldPrice, double newPrice, int logCode,
                      CSmDatabase* db) override;
  bool LoadOpening(int party, const std::string& code, TsSlipAmounts& amounts,
                   CSmDatabase* db) override;
  bool SetOpening(bool add, int party, const std::string& code, const TsSlipAmounts& amounts,
                  CSmDatabase* db) override;
  bool GetChildOpenings(const std::string& parent, const std::vector<std::string>& children,
                        std::vector<TsSlipAmounts>& sums, CSmDatabase* db) override;
  bool GetDriverOpenings(const std::vector<std::string>& drivers,
                         std::vector<TsSlipAmounts>& amounts, CSmDatabase* db) override;
  bool CarryOverBalances(CSmDatabase* source, CSmDatabase* target) override;
};
