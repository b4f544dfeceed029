#pragma once
// Re-pricing the open tickets of a variety or a place after its price changed.
#include <cstddef>
#include <string>
#include <vector>

#include "cane/TsWeighingService.h"  // TsRepricing

class CSmDatabase;

// What a re-pricing of open tickets did: how many it re-priced, and the numbers of those whose
// rewrite the engine refused (they keep their price) with the engine's reason for the first.
struct TsRepriceResult {
  int done = 0;
  std::vector<std::string> refused;
  std::string reason;
};

// After a price change of the variety (kind 0) or place (kind 1) `code` (saved already, no
// transaction open), asks whether its tared tickets not yet settled in the kind take the change;
// then, under the busy note, re-prices them (TsRepriceTickets) and logs it under `logCode`, in
// one change that first checks that the code still has the new price. The row says what was
// done; the clerk reads after the change which tickets the engine refused (they keep their
// price), or that nothing was saved. Nothing is asked when no such ticket exists.
void TsOfferRepricing(const TsRepricing& texts, int kind, const std::string& code,
                      const std::string& name, double oldPrice, double newPrice, int logCode,
                      CSmDatabase* db);

// Tickets whose new prices go to the engine at once: in one statement on PostgreSQL.
constexpr size_t kTsRepriceBatch = 1000;

// Sets (or with `add` raises by `price`) the price of every tared ticket of the variety (kind 0)
// or place (kind 1) `code` not yet on a slip of that kind, and works their amounts out again,
// all in one transaction (inside the caller's, where one is open); only the price and the
// amounts of each ticket are written, kTsRepriceBatch tickets at a time. A ticket whose new
// values the engine refuses keeps its price and is named in `result`, silently; false, with
// nothing changed, when the tickets cannot be read or no ticket can be written (a full disk, a
// lost connection), which has been reported.
bool TsRepriceTickets(bool add, int kind, double price, const std::string& code, CSmDatabase* db,
                      TsRepriceResult& result);
