#pragma once
// Operations on the settlement slips of the tickets. A slip of kind k (0 cane payment, 1
// freight) is the set of tickets carrying the same number in JN<k>.
#include <functional>
#include <string>
#include <vector>

#include "core/SmRefusal.h"

class CSmDatabase;
class CTsgbRec;
class CTsjsRec;

// One slip of a date as the settlement card lists it.
struct TsSlipLine {
  std::string number;
  std::string household;
  std::string settler;
  std::string payer;  // the payer's number, with "(银付<batch>)" for a cane slip the bank paid
  std::string reviewer;
  int prints = 0;
  // What tells the slip apart from a slip made later under its number: its household, settler,
  // date, first and last ticket, ticket count, amount and gross weight (TsjsSlipStamp).
  std::string stamp;
};

// The slips of the kind dated `date`, in number order, with their stamps, in one statement; their
// count (0 when unreadable).
int TsSlipList(int kind, const std::string& date, std::vector<TsSlipLine>& slips, CSmDatabase* db);
// Slip `number` of the kind read as TsSlipList reads it, whatever the dates of its tickets; false
// when no ticket carries the number (or the read failed).
bool TsSlipRead(int kind, const std::string& number, TsSlipLine& slip, CSmDatabase* db);
// "Where ..." of the household's tared tickets not yet on a slip of the kind (KNO<kind> the
// farmer or the driver): those a new slip of the household may take.
std::string TsSlipOpenTicketsWhere(int kind, const std::string& household, CSmDatabase* db);
// The update that puts ticket `dh` on the slip `slip` carries, when it is tared and still open
// in the kind.
std::string TsSlipAssignText(const CTsgbRec& slip, int kind, const std::string& dh,
                             CSmDatabase* db);
// Puts the tared tickets `tickets`, unsettled in the kind, on the slip whose number, date and
// settler `slip` carries (JN, JT, OPR of the kind), in one transaction: all of them or none.
// The slip must not hold a ticket yet. `alsoWrite`, when given, runs in the same transaction
// after the tickets; when it fails nothing is kept, and the refusal it gives is shown. 1 when
// made, else 0 after saying why.
int TsSlipMakeCheck(const CTsgbRec& slip, int kind, const std::vector<std::string>& tickets,
                    CSmDatabase* db,
                    const std::function<bool(std::string& refusal)>& alsoWrite = {});
// Releases the unpaid tickets of the slip. 0 when a statement failed or paid tickets remain
// ("该单已付款，或已被删除！"); a number without tickets counts as released.
int TsSlipCancel(int kind, const std::string& number, CSmDatabase* db);
// Step 0 payment, 1 review, by the operator at work, of the slip's tickets whose previous step
// is done, for a kind with bank batches (TsKindHasBankBatch) only those outside them; clearing
// takes back only the operator's own mark (and a payment only while unreviewed). True when the
// statement ran; `changed` receives the number of tickets changed (0 when none was in the state).
bool TsSlipSetStep(int kind, int step, const std::string& number, CSmDatabase* db,
                   long long* changed = nullptr);
bool TsSlipClearStep(int kind, int step, const std::string& number, CSmDatabase* db,
                     long long* changed = nullptr);
// The same for the operator `operatorNo`.
bool TsSlipSetStep(int kind, int step, const std::string& number, const std::string& operatorNo,
                   CSmDatabase* db, long long* changed = nullptr);
bool TsSlipClearStep(int kind, int step, const std::string& number, const std::string& operatorNo,
                     CSmDatabase* db, long long* changed = nullptr);
// " And <column> In (...)": the farmer code in `column` is of a farmer the bank pays, one whose
// account number (BkHO) holds a visible character (core/SmVisible.h): an account of blanks of
// any kind (tabs, U+00A0, U+3000, U+200B ...) is none. The one rule of the bank report, its
// batches and their marks, alike on every engine.
std::string TsBankFarmerCondition(const std::string& column);
// That rule on the rows of the farmer directory.
inline constexpr const char* kTsHasBankAccount = "SmHasVisible(BkHO)=1";

// Mode 0 pays the settled, unpaid slips of the kind dated from-to through bank batch `batch`;
// mode 1 reviews the paid, unreviewed tickets of the batch. Cane slips with `prefix` only under
// that farmer code, and a payment takes only farmers the bank pays (a review, every ticket of
// the batch). Unmarking takes back the operator's own marks (a payment only while unreviewed)
// on every ticket of the batch. True when the statement ran.
bool TsSlipBankMark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                    const std::string& prefix, CSmDatabase* db);
bool TsSlipBankUnmark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                      const std::string& prefix, CSmDatabase* db);
// The bank batch slip `number` of the kind was paid in, 0 when it was not paid through the bank
// (always for a kind without bank batches).
long TsSlipBankBatch(int kind, const std::string& number, CSmDatabase* db);
// The same for the operator `operatorNo`.
bool TsSlipBankMark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                    const std::string& prefix, const std::string& operatorNo, CSmDatabase* db);
bool TsSlipBankUnmark(int kind, int mode, int batch, const std::string& from, const std::string& to,
                      const std::string& prefix, const std::string& operatorNo, CSmDatabase* db);

// Makes the slips of the kind whose tickets disagree uniform, each column taking the slip's
// largest value: the date (a ticket without one takes the slip's, so that the slip's list of a
// date and a command on the slip's number read the same tickets), the household, settler, payer
// and reviewer, and for a cane slip the bank batch, so that a cane slip the bank paid stays in
// its batch. A cane slip and its deduction row then carry one batch: tickets that lost the
// batch their row carries take it back (with the row's payer where theirs was taken back), a
// row outside the tickets' batch joins it. A freight slip keeps the batch of each ticket, which
// is its cane slip's, and has no deduction row in a batch. A season whose slips agree costs one
// read of the settled tickets' index of the kind (and of the cane slips' deduction rows). False
// when a statement failed (it has been reported); the slips changed before it stay changed, the
// caller decides on the transaction.
bool TsSlipRepair(int kind, CSmDatabase* db);

// How often slip `number` of the kind has been printed (0 for a slip without tickets); each
// print counts on every ticket of the slip.
int TsSlipGetPrintCount(int kind, const std::string& number, CSmDatabase* db);
// Counts one more print of the slip; false when the statement failed (it has been reported).
bool TsSlipIncPrintCount(int kind, const std::string& number, CSmDatabase* db);

// The slip items of the kind that take a deduction: categories 1 and 2 of flag 1, in that order.
std::vector<int> TsjsDeductionItems(int kind);
// The deductions (MY per slip item) of a new slip of the kind for `household`, whose tickets
// come to `slipTotal`, before it is made: none negative ("数据不正确！"), none above what the
// household's money documents leave to deduct ("“<item>”扣多了！"), and together not above the
// slip's total ("实付款不能为负数！", on no field). The field is the slip item's MY column.
SmRefusal TsjsCheckDeductions(int kind, const std::string& household, const CTsjsRec& deductions,
                              double slipTotal, CSmDatabase* db);
