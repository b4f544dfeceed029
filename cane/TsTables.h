#pragma once
// The module's six tables: the farmer, place, driver and variety directories (NHDir, AdrDir,
// DriverDir, GP), the weighing tickets (gbSheet) and the money documents (jsSheet). A new data
// file gets them at its first log-in; an older one is brought up to date in place
// (CTsDataType::CreateTables). Each creator runs its statements in the form of the connection's
// engine and reports a failed statement; false then.
#include <string>

class CSmDatabase;

bool TsCreateGpTable(CSmDatabase* db);
bool TsCreateSheetTables(CSmDatabase* db);  // gbSheet
bool TsCreateJsTable(CSmDatabase* db);

// Whether the slips of the kind (0 cane, 1 freight) are paid through bank batches (FK of the
// tickets and of the slips' deduction rows): the cane slips' only, for the bank pays farmers. A
// freight slip never writes or tests FK; its tickets keep the batch of their cane slip. Every
// place that writes, reads or repairs a batch mark asks this.
constexpr bool TsKindHasBankBatch(int kind) {
  return kind == 0;
}

// The columns every ticket of a slip of the kind carries alike, the slip number first: the date,
// household, settler, payer and reviewer, and the bank batch where the kind has one.
// The settled tickets of each kind have an index over them, so that a look at whether the
// tickets of some slip disagree reads the index alone.
std::string TsSlipColumns(int kind);

// The expression that orders the numbers of a number's column by value, whatever width each was
// written in: the digits without their leading zeros (and blanks at the end) right-aligned in
// ten places, so "000168", "0168" and "168" are all "0000000168". The ticket, slip and
// money-document numbers each have an index over it.
std::string TsNumberOrder(const std::string& column);

// The box of a data file whose tickets still live in TsSheet (no GP table): it is not converted.
extern const char* const kTsOldFormatText;
