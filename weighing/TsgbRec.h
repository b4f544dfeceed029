#pragma once
// One weighing ticket: one row of gbSheet. A ticket is gross only while OPR1 is empty, tared
// once it is set, and settled in kind k (0 cane payment, 1 freight) once JN<k> is set. MY<6k>
// is the base amount of kind k and MY<6k+1+j> its ticket item j (TsTicketMoneyColumn).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "cane/TsCaneContext.h"  // TsOperatorNo
#include "cane/TsWeighingService.h"
#include "core/SmQuery.h"
#include "core/SmRefusal.h"

class CSmDatabase;
class CSmQuery;
class CCaculate;
class CSmVarCaculate;
class CTsgbItemCalc;

// Per kind (0, 1) and category (0, 1): one flag per defined ticket item, in their order.
using TsChosenItems = std::array<std::array<std::vector<bool>, 2>, 2>;

// The columns of gbSheet, one field each here under the same name (the table is made in
// cane/TsTables.cpp). Kind k is 0 for the cane payment, 1 for the freight.
//   T, TH        weighing date "yyyymmdd" (the card's working date); time of first saving
//                "hhmmss"
//   DH           ticket number, zero-padded to the ticket-number length
//   OPR0, OPR1   operator of the gross weighing; of the tare step (empty: gross only)
//   OPR[2+k]     who settled the ticket on the slip of kind k (OPR2, OPR3)
//   OPR[4+k]     who paid that slip (OPR4, OPR5)
//   OPR[6+k]     who reviewed it (OPR6, OPR7)
//   JT[k], JN[k] date and number of the slip of kind k (JN empty: not settled in that kind)
//   KNO0         farmer code (NHDir)
//   KNO1         driver code (DriverDir); may be empty
//   KNO2         cutting/transport place code (AdrDir)
//   KNO3         variety code (GP); given in the tare step
//   MU0-MU3      gross, tare and impurity weight in tons; impurity ratio in percent
//   PR0, PR1     cane price, freight price, yuan per ton
//   MY0-MY11     amounts: MY[6k] the base amount of kind k, MY[6k+1+j] its ticket item j (0-4)
//   FK           bank payment batch number (0: in none)
//   PRT0, PRT1   how often the slip of kind 0, 1 holding the ticket was printed
class CTsgbRec {
 public:
  CTsgbRec() { Clear(); }

  // Texts empty, numbers 0, twelve zero amounts.
  void Clear();
  // Field by field; texts byte for byte, numbers within 1e-6, and the amounts only when both
  // records hold exactly twelve.
  bool IsEqual(const CTsgbRec& other) const;
  bool operator!=(const CTsgbRec& other) const { return !IsEqual(other); }
  // Whether `other` is the same weighing: number, date, time, operators of both steps, codes and
  // weights alike (what tells another vehicle's ticket under the number, or a step taken again,
  // apart; the slips and prints may differ).
  bool IsSameWeighing(const CTsgbRec& other) const;

  // The columns of a whole row: 3 integers, 18 numbers, 19 texts, in that order.
  static std::string ColumnList();
  // "MY0,...,MY11".
  static std::string ItemColumnList();
  // The amounts with two decimals each, separated by ",".
  std::string ItemValueList() const;
  static void BindColumns(CSmQuery& query);
  void ReadRow(CSmQuery& query);

  // The first row of gbSheet under a whole where clause ("Where DH='...'"): 1, or 0 with the
  // record unchanged when there is none or it cannot be read.
  int Load(const std::string& where, CSmDatabase* db);
  // The rows under the clauses, each read into this record and copied to `list` (emptied
  // first); their number.
  int Select(const std::string& where, const std::string& order, std::vector<CTsgbRec>& list,
             CSmDatabase* db);
  // The same row by row: each read into this record (every field anew) and handed to `onRow`,
  // which may change or move it; their number.
  int ReadEach(const std::string& where, const std::string& order,
               const std::function<void(CTsgbRec&)>& onRow, CSmDatabase* db);
  // Writes the ticket as a new row in a transaction of its own, stamping an empty TH with the
  // connection's clock. A number another row holds already is refused ("单号重，不能修改！")
  // and nothing is stored. 1 when stored, else 0.
  int Insert(CSmDatabase* db);
  // The statement that writes the ticket as it stands as a new row.
  std::string InsertStatement(CSmDatabase* db) const;
  // Its values as that statement lists them, in parentheses: one row of a statement that
  // writes many ("Insert Into gbSheet(ColumnList()) Values(..),(..)").
  std::string InsertValues(CSmDatabase* db) const;
  // Stores this new ticket under the next ticket number: the number is taken inside the write
  // transaction while the number series is locked, so that two stations saving at once get two
  // numbers; DH holds it afterwards. Its codes are checked in the same transaction
  // (TsgbCheckCodes; `missing` gets what TsgbCheckCodes found, -1 when all are there). 1 when
  // stored; else 0 with nothing stored and DH as it was.
  int InsertNew(bool tare, CSmDatabase* db, int* missing = nullptr);
  // Stores this ticket over the stored ticket `old` (as the card selected it) in one
  // transaction: the stored row is locked and must still be `old` (else `stale` is set), the
  // codes are checked as for a new ticket (`missing`), then the old row goes (TsgbDelete mode 2)
  // and this one is inserted. 1 when stored; else 0 with the stored ticket unchanged.
  int Rewrite(const CTsgbRec& old, bool tare, CSmDatabase* db, bool* stale = nullptr,
              int* missing = nullptr);
  // Writes the chosen ticket items of this (recomputed) ticket over the stored ones where they
  // differ by 0.00001 or more, leaving alone the kinds the stored ticket is settled in. 1 when
  // every update ran; the first that fails ends the run (those before it stay, unless the
  // caller's transaction is rolled back).
  int UpdateItems(const TsChosenItems& chosen, CSmDatabase* db) const;

  // Net weight of the kind: gross less tare less impurity; the freight weight keeps the
  // impurity unless freight is priced net of it.
  double GetWeight(int kind) const;
  // Base amount of the kind plus its signed ticket items.
  double GetTotal(int kind) const;
  // Net weight of the kind times its price, to the cent.
  double BaseAmount(int kind) const;
  // The base amounts of both kinds: BaseAmount once tared, 0 on a gross ticket.
  void SetBaseAmounts(bool tare);
  // Works out what follows from the fields the clerk keyed, against the ticket as it was
  // (`before`): a changed impurity ratio gives the impurity ((gross - tare) x ratio %, to the
  // quantity precision), and so does a changed gross or tare weight while the impurity is the
  // one the ratio gave (a typed impurity stays as typed); then the base amounts; when a weight,
  // price or base amount moved, a tared ticket recomputes its items. True when something moved.
  bool Recompute(const CTsgbRec& before, bool tare, CSmDatabase* db);
  // Signed sum of the defined ticket items of the kind and category.
  double SumItems(int kind, int category) const;
  // Sets the price of the kind (or raises it by `price` when `add`), works out its base
  // amount and recomputes the items of every kind not yet on a slip.
  void SetPrice(bool add, int kind, double price, CSmDatabase* db);
  // The same with the calculator of a run over many tickets.
  void SetPrice(bool add, int kind, double price, CTsgbItemCalc& calc);
  // Works ticket item j (0-4) of the kind out from its formula; a missing formula, or one the
  // evaluator cannot read, leaves the stored amount.
  void ComputeItem(int kind, int item, CSmDatabase* db);
  void ComputeItems(CSmDatabase* db);
  // The same with the connection and evaluator of a context.
  void ComputeItems(const TsCaneContext& context);

  std::string T;
  std::string TH;
  std::string DH;
  std::string OPR[8];
  std::string JT[2];
  std::string JN[2];
  std::string KNO[4];
  double MU[4] = {0, 0, 0, 0};
  double PR[2] = {0, 0};
  std::vector<double> MY;
  int FK = 0;
  int PRT[2] = {0, 0};
};

// Works ticket items out from their formulas, for one ticket or a batch of many, with what
// does not change from ticket to ticket taken once: the evaluator, the item formulas, and the
// farmers, drivers and places the formulas read, each loaded once per code. A formula reads the
// ticket's values through the evaluator's variables, so that its steps are kept from ticket to
// ticket, wherever that reads exactly as the formula with the values written into its text;
// otherwise (a name glued to other characters, a quoted text, a function of the application, a
// negative value after a sign) the values are written into the text, as a clerk's formula was
// always read.
class CTsgbItemCalc {
 public:
  explicit CTsgbItemCalc(const TsCaneContext& context);
  ~CTsgbItemCalc();
  CTsgbItemCalc(const CTsgbItemCalc&) = delete;
  CTsgbItemCalc& operator=(const CTsgbItemCalc&) = delete;

  // Ticket item j (0-4) of the kind from its formula; a missing formula, or one the evaluator
  // cannot read, leaves the stored amount.
  void Compute(CTsgbRec& rec, int kind, int item);
  // Loads the farmers, drivers and places of `tickets` that the formulas read and that are not
  // loaded yet, one statement a kind for them all, so that a run over many tickets asks for none
  // of them one by one. A code not on file is kept as such; a failed statement has been
  // reported, and leaves its codes to be asked for one by one.
  void LoadMasterData(std::span<const CTsgbRec> tickets);
  // Whether ticket item j (0-4) of the kind has a formula: one without keeps its stored amount.
  bool HasFormula(int kind, int item) const;

  // The variables a formula reads of a ticket, in the order they are written into its text.
  static constexpr int kVariables = 21;

 private:
  struct Farmer {
    double cs[4] = {0, 0, 0, 0};
  };
  struct Driver {
    std::string low;
    std::string high;
    bool numbers = false;  // both read as plain numbers
  };
  struct Place {
    double cs[4] = {0, 0, 0, 0};
    double jl = 0;
  };
  struct Formula {
    std::string text;
    bool hooked = false;     // read through the evaluator's variables
    bool afterSign = false;  // a variable stands right after a sign: "-#sl"
    std::vector<int> reads;  // the variables it reads
  };

  Formula ReadFormula(const std::string& text) const;
  // Sets the values of the variables `formula` reads for the hooked evaluator; false when one of
  // them would read otherwise than written into the text.
  bool TakeValues(const CTsgbRec& rec, const Formula& formula);
  // Sets variable `v` as the text takes it (none when it stays a name: its farmer, driver or
  // place is not there); false when it is no plain number.
  bool TakeValue(const CTsgbRec& rec, int v);
  // The formula with the values of the ticket and its master data written in.
  std::string FormulaText(const CTsgbRec& rec, const std::string& formula);
  // A driver's load limits as the driver card stores them.
  static Driver DriverOf(const std::string& wg0, const std::string& wg1);
  const Farmer* FindFarmer(const std::string& code);
  const Driver* FindDriver(const std::string& code);
  const Place* FindPlace(const std::string& code);

  CSmDatabase* m_db = nullptr;
  // Whether a formula reads the farmer's, the driver's or the place's values (KNO order).
  std::array<bool, 3> m_readsMaster{};
  std::unique_ptr<CSmVarCaculate> m_evaluator;
  std::unique_ptr<CCaculate> m_hooked;  // answers the ticket's variables, the rest m_evaluator
  std::array<std::optional<std::string>, kVariables> m_values;
  static constexpr int kItemFormulas = 5;
  Formula m_formulas[2][kItemFormulas];
  // Per code: the record, or none when it is not on file.
  std::unordered_map<std::string, std::optional<Farmer>> m_farmers;
  std::unordered_map<std::string, std::optional<Driver>> m_drivers;
  std::unordered_map<std::string, std::optional<Place>> m_places;
};

// Reads tickets with what their amounts are worked out from (CTsgbRec::SetPrice and the
// variables of CTsgbItemCalc): MU0-MU3, PR0, PR1, the amounts MY<n> of `amounts`, DH, JN0, JN1,
// KNO0-KNO2, and where the ticket stands in the table (`Address`, the row's place on the server,
// its rowid on the data file), found by it again in the same change while the row is locked. On
// the server, whose driver costs about as much a value as a row, the numbers come as one text.
class CTsgbPricingRead {
 public:
  CTsgbPricingRead(std::vector<int> amounts, CSmDatabase* db);

  // Opens the read of the tickets of `where` (a "Where ..." of gbSheet), locked on the server.
  bool Open(const std::string& where);
  bool IsEOF() const { return m_query.IsEOF(); }
  void MoveNext() { m_query.MoveNext(); }
  bool ReadFailed() const { return m_query.ReadFailed(); }
  // The row into `ticket` (MY twelve amounts long); the amounts not read and its other fields
  // stay as they were.
  void Read(CTsgbRec& ticket);
  const std::string& Address() { return m_query.GetString(m_texts); }

 private:
  std::string Columns() const;
  void ReadPacked(CTsgbRec& ticket);

  std::vector<int> m_amounts;
  bool m_server;
  int m_texts;  // the text columns before the address
  CSmQuery m_query;
};

// What a ticket's write transaction checks of the codes it names: the farmer (a lowest-level
// code), the place and the driver when given, and in the tare step the variety (a lowest-level
// code) when given. Each row is locked first, so that another station deleting it waits for
// this ticket, or this ticket finds it gone. The index of the first code that is not there
// (as KNO: 0 farmer, 1 driver, 2 place, 3 variety), kTsgbCodesFailed when a statement failed
// (it has said so), else -1.
constexpr int kTsgbCodesFailed = 4;
int TsgbCheckCodes(const CTsgbRec& rec, bool tare, CSmDatabase* db);
// The message of a missing code of that index ("农户不存在！" ...); empty for any other value.
std::string TsgbMissingCodeText(int index);

// The fields of a ticket a check names in its refusal (SmRefusal::field); the codes in their KNO
// order. A refusal without a field (kSmNoField) sends the clerk to the list of tickets.
enum TsgbField : int {
  kTsgbFieldFarmer,
  kTsgbFieldDriver,
  kTsgbFieldPlace,
  kTsgbFieldVariety,
  kTsgbFieldGross,
  kTsgbFieldTare,
  kTsgbFieldImpurity,
  kTsgbFieldCanePrice,
  kTsgbFieldFreightPrice,
  kTsgbFieldNumber,
  kTsgbFieldCount
};
// The checks of a ticket about to be saved by the operator `operatorNo` (new, or in the tare
// step), in the order the clerk meets them: a stop ends them; the warnings (no tare, place,
// driver or variety) are gathered into one box ("...继续吗？") on the first field they name,
// and the checks after them come only once it is passed. Empty when the ticket may be saved.
// The number of a stored ticket is brought to the ticket-number length on the way.
std::vector<SmRefusal> TsgbCheckTicket(CTsgbRec& rec, bool isNew, bool tare,
                                       const std::string& operatorNo, CSmDatabase* db);

// The condition that a ticket is on no slip of the kind: "rtrim(JN<kind>)=''". Most tickets of
// a season in progress are open, yet an engine that keeps no statistics of the values finds an
// empty slip number as rare as a ticket number or a farmer and would look the open tickets up
// through the slip-number index, visiting all of them. The trimmed number is no index's, so the
// ticket, farmer, place or date the statement names finds its tickets; a slip number compares
// after right-trimming in any case.
std::string TsgbOpenCondition(int kind);

// Deletes ticket `dh`, or with mode 1 takes its tare step back. Mode 0 only a ticket that is
// neither tared nor settled, modes 1 and 2 only one not settled, mode 3 any. A ticket that
// does not qualify is left alone and counts as success; 0 ("数据操作失败！") when the
// statement fails.
int TsgbDelete(int mode, const std::string& dh, CSmDatabase* db);
// The statement of TsgbDelete.
std::string TsgbDeleteText(int mode, const std::string& dh, CSmDatabase* db);

// The ticket card's writes, each with its log row in the same transaction: the change and its
// row are stored together or not at all.
// A new ticket (CTsgbRec::InsertNew) logged "新增：<number>". 1 when stored, else 0 with nothing
// stored and `ticket` as it was. `number` (when given): the number the ticket was sent with, also
// when what became of it is told only later.
int TsgbStoreNew(CTsgbRec& ticket, bool tare, CSmDatabase* db, int* missing = nullptr,
                 std::string* number = nullptr);
// A ticket changed over `old` (CTsgbRec::Rewrite) in its gross or tare step, logged
// "修改毛重操作：<number>" or "修改除皮操作：<old> --> <new>" when the number changed.
int TsgbStoreChange(CTsgbRec& ticket, const CTsgbRec& old, bool tare, CSmDatabase* db,
                    bool* stale = nullptr, int* missing = nullptr);
// The list's delete of ticket `dh` (TsgbDelete mode 0), or of its tare step (mode 1), logged
// "删除：<number>" or "取消除皮：<number>". 1 when deleted; 0 when the ticket no longer
// qualifies (nothing changed); -1 when a write failed (said in a box, nothing changed). With
// `shown` (the ticket as the list read it) only that weighing (IsSameWeighing): one deleted or
// weighed again meanwhile, or another ticket under its number, is left alone, nothing said, 0
// and `stale` set.
int TsgbDeleteStored(bool tare, const std::string& dh, CSmDatabase* db,
                     const CTsgbRec* shown = nullptr, bool* stale = nullptr);

// Numbers are counted inside the saving transaction to find one taken twice. On the server the
// count cannot see another station's uncommitted rows, so the stations saving one number of a
// series take turns on a lock held to the end of the transaction (on the data file the write
// transaction already makes them take turns). False when the lock could not be taken.
constexpr int kTsTicketNumbers = 1605;
constexpr int kTsSlipNumbers = 1606;     // + kind
constexpr int kTsVoucherNumbers = 1610;  // + 10 x party + document type
bool TsLockDocNo(int series, const std::string& number, CSmDatabase* db);

// The next number: of a ticket (docKind -1), of a slip of `slipKind` (docKind 0), or of a
// money document of type docKind (jsSheet DB), zero-padded to the ticket-number length. Empty,
// after saying so, when the number no longer fits that length or the highest cannot be read.
std::string TsNextDocNo(int slipKind, int docKind, CSmDatabase* db);
// The statement that reads the highest number of that series by value.
std::string TsNextDocNoText(int slipKind, int docKind);
