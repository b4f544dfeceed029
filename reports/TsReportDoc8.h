#pragma once
// The cane payments paid through the bank (template 272 "银行代付蔗款报表"): per farmer with a
// bank account the settled cane tickets and the slip deduction rows of a period not yet paid,
// or those of a saved bank batch, with the farmer's bank details. Saving it as a text file for
// the bank records a numbered batch that pays those tickets and rows; the query dialog lists the
// batches to reopen, delete, review or take the review back.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/SmLostSessions.h"
#include "reports/TsReportDoc2.h"

class QComboBox;
class QPushButton;
class CSmDatabase;

inline constexpr long kTsBankBatchCs = 4160;   // CsN batch, CsNa from+to+region, CsVal maker
inline constexpr long kTsBankReviewCs = 4161;  // CsN batch, CsVal reviewer
// CsN batch, CsVal the name of the temporary file the batch's text file was written to before it
// took its own (the file an export killed in between leaves), CsNa what the file holds: "sha256:"
// and the digest of its bytes (the previous version kept which file it was: its device, number,
// size and the time it was written). A file is the batch's when it stands under that name and
// holds that text, wherever it was copied or moved meanwhile.
inline constexpr long kTsBankFileCs = 4162;

// What the bank payment report lists: batch 0 or less the settled, unpaid cane tickets and
// deduction rows of the period and farmer region (sFilter[0]), else those of batch `nBatch`.
struct TsBankQuery : TsSettlementQuery {
  TsBankQuery() = default;
  TsBankQuery(int batch, const std::string& dateFrom, const std::string& dateTo,
              const std::string& region);

  int nBatch = 0;
};

// Appends to `rows` one row per farmer the bank pays (his name, bank number, account and account
// name as the three texts), with the sums of his slips (their tickets and deduction rows) and
// the totals; `work` has 3 texts and TsSettlementItems(0).ValueCount() values. `shownSlips`, when
// given, receives the slips those rows sum: the farmer as sCode, the slip number as sName, his
// bank details and the slip's sums. The number of rows; 0 when a query cannot run.
int FillBankPayment(const TsBankQuery& q, CTsReportRow& work, std::vector<CTsReportRow>& rows,
                    CSmDatabase* db, std::vector<CTsReportRow>* shownSlips = nullptr);

// Whether a saved batch with `batchName` (from, to, region as stored) overlaps the period and
// region: the periods share a day and one region begins with the other or either is empty.
bool TsBankBatchOverlaps(const std::string& batchName, const std::string& from,
                         const std::string& to, const std::string& region);

// Records a bank batch in one transaction: the next number, the payment marks of the tickets of
// the period and region and of their slips' deduction rows, the batch row with the operator at
// work as the maker. With `shownSlips`, the slips the report showed and the file holds
// (FillBankPayment), the batch must hold exactly those slips as they were shown, else nothing is
// marked and `changed` is set. `betweenMarks` runs inside the change once the tickets are marked,
// before their deduction rows are: where a test puts another station's work. With `temporary`,
// the batch's text file is written there until it takes its name: the batch records that name
// and which file it is, and records nothing when no file is there or the name cannot be stored
// whole. The new number; 0 when something failed or changed and nothing was kept.
int TsRecordBankBatch(const std::string& from, const std::string& to, const std::string& region,
                      CSmDatabase* db, const std::vector<CTsReportRow>* shownSlips = nullptr,
                      bool* changed = nullptr, const std::function<void()>& betweenMarks = {},
                      const std::string& temporary = {});

// The batch whose text file the file found at the path given is (under the batch's temporary
// name, holding the batch's text), in the clerk's words; empty when it is no batch's, none when
// it cannot be read or batches recorded without their files (by an earlier version) leave it
// unknown. A file under the name of a batch the previous version recorded by which file it was,
// that is no longer that file, may still be the batch's, and is said to be so.
std::optional<std::string> TsBankBatchOfFile(const std::string& temporary, CSmDatabase* db);

// Whether a batch's row can store the name of the temporary file a text file named `path` is
// written to first, whole.
bool TsBankFileNameFits(const std::string& path, CSmDatabase* db);

// Said when the slips of a report to be saved as a batch changed since it was shown.
inline constexpr const char* kTsBankReportChangedText =
    "报表显示之后，本期的结算单已有变化（可能另一工作站已结算、付款或删除），没有记录付款批次。"
    "报表已按现在的数据刷新，请核对后重新保存。";

class CTsReportDoc8 : public CTsReportDoc2 {
 public:
  CTsReportDoc8();
  void OnInitDocument() override;
  void OnCloseDocument() override;
  void DefineTitle(CSmFormDef& def) override;
  void DefineColumns(CSmFormDef& def) override;
  bool LoadRows(int openMode) override;
  void Refresh() override;
  std::string GetCountText() override;
  // The rows are read again before and after the text wizard, which records the batch.
  void SaveAsText() override;
  // Saving as text records a batch: only with the right to pay cane slips.
  bool OnUpdateCommand(int id, CSmCmdUI& ui) override;
  // The file's name and fields are checked before anything is asked or written.
  bool CheckSaveAsText(const std::string& fileName, const std::vector<int>& columns) override;
  // The batch is recorded, its file written to `temporary` until it takes its name.
  bool OnSaveAsText(const std::string& fileName, const std::vector<int>& columns,
                    const std::string& temporary) override;
  // A new batch records its file; a saved batch written again records nothing.
  bool RecordsTextFile() const override { return bankQuery.nBatch <= 0; }
  // The batch the text file was recorded as.
  std::string GetTextFileRecord() override;
  // A batch whose record could not be told: its file is kept, not said saved.
  bool TextFileRecordUntold() const override { return m_unsettledBatch > 0; }
  // Asks about every saved batch the report overlaps and records the report as a new batch,
  // the slips it shows and no other, its file written to `temporary`; false, with nothing
  // written, when empty, refused, failed or when those slips are no longer what the period
  // lists (the report is then read again and the clerk told, after the rollback). A record whose
  // commit the dropped connection cut off is said as the server tells it: recorded (true), not
  // recorded (false), or not known while no connection comes back: true then, so that the file
  // (to take the name `fileName`) is kept whatever the batch became. What became of an earlier
  // record that could not be told is told first: the report shows it, and nothing is recorded
  // (false; the box told is its word).
  bool SaveBankBatch(const std::string& temporary, const std::string& fileName = {});

  // What the report lists, edited by the query dialog; the settlement report's `query` is this
  // query's settlement part.
  TsBankQuery& bankQuery = QueryOf<TsBankQuery>();

 private:
  // Whether every field of the shown `columns` fits a line of the bank's file; else the clerk is
  // told the first farmer and field that does not.
  bool BankFileFieldsFit(const std::vector<int>& columns);

  // The slips of the last refresh: what the grid shows and an export writes.
  std::vector<CTsReportRow> m_shownSlips;
  // A record of `batch` of the report as `recorded` whose outcome could not be told is told later:
  // a report still on that new batch's period is the batch's report once it is recorded.
  void TakeToldBatch(int batch, const TsBankQuery& recorded, bool saved);

  // The batch of the last export whose record could not be told recorded or not (0: none).
  int m_unsettledBatch = 0;
  // What became of the report's batches told later.
  CSmOutcomeListener m_outcomes;
};

// "打开银行代付蔗款报表" (template 976): the period and farmer region of a new report, or a
// saved batch with its own period and region; deleting, reviewing and taking back the review
// of the chosen batch.
class CTsReportQueryDlg8 : public CTsReportQueryDlg {
  Q_OBJECT
 public:
  // Control ids (object names of the controls).
  enum ControlId : int {
    kBatchList = 1132,
    kDeleteBatch = 1133,
    kReviewBatch = 1134,
  };

  CTsReportQueryDlg8(CSmDatabase* db, const std::string& title, const std::string& dateFrom,
                     const std::string& dateTo, int batch, const std::string (&oprCode)[2],
                     const std::string& region, int level, QWidget* parent = nullptr);
  // The same on a query.
  CTsReportQueryDlg8(CSmDatabase* db, const std::string& title, const TsBankQuery& q,
                     QWidget* parent = nullptr);

  bool OnCommand(unsigned id) override;
  bool ValidateAndSave() override;

  TsBankQuery m_query;  // the batch chosen: 0 for "新单"

  void FillBatchList();
  void OnBatchCloseUp();
  void OnDeleteBatch();
  void OnReviewBatch();

 protected:
  void OnInitDialog() override;

 private:
  // Selects the line of `batch` (the first line when there is none) and applies it.
  void SelectBatch(int batch);
  void SelectIndex(int index);
  // The batch list read again, on `batch` as it is stored now (the first line when it is gone),
  // and what the command found there said.
  void ShowBatchAsFound(int batch, const char* found);
  // Inside a change: whether the batch is still stored with the period, region and maker it
  // was chosen with (another station may have deleted it and made another under its number).
  bool BatchAsChosen(int batch);
  CSmDatabase* m_db;
  QComboBox* m_batches;
  QPushButton* m_delete;
  QPushButton* m_review;
  int m_current = -1;
  std::string m_maker;
  std::string m_reviewer;
  std::string m_chosenRow;  // the batch's stored name and maker when it was chosen
};
