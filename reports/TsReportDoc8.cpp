#include "reports/TsReportDoc8.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "cane/TsNH.h"
#include "core/SmCsRecord.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmNumber.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "core/SmTextFileSafely.h"
#include "core/SmVisible.h"
#include "forms/SmChildFrm.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitWnd.h"
#include "weighing/TsShownRows.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsRec.h"

namespace {

constexpr int kModule = 16;
constexpr const char* kPayRight = "33";  // "蔗款结算单付款"
// The log's code of the bank batches (those of the cane slips).
constexpr int kBankLog = 1606;
// The field codes of the farmer's name and of his account (the second bank text).
constexpr int kNameField = 2;
constexpr int kAccountField = 4;

struct BankDetails {
  std::string name, number, account, accountName;
};

std::string Trimmed(const std::string& text) {
  return TrimChars(text);
}

// Whose bank details LoadBankFarmers reads: the farmers the bank pays now (those with an
// account), or every farmer of the directory, as a saved batch paid some whose account may
// have gone since.
enum class BankFarmers { PaidByBank, Every };

// The bank details of the farmers asked for, by code, as they are now.
std::unordered_map<std::string, BankDetails> LoadBankFarmers(CSmDatabase* db, BankFarmers which) {
  std::unordered_map<std::string, BankDetails> farmers;
  CSmQuery query(0, 0, 5, db);
  std::string sql = "Select rtrim(KNO),rtrim(NA),rtrim(BkNO),rtrim(BkHO),rtrim(BkNA) From NHDir";
  if (which == BankFarmers::PaidByBank) sql = sql + " Where " + kTsHasBankAccount;
  if (!query.Open(sql)) return farmers;
  for (; !query.IsEOF(); query.MoveNext()) {
    farmers.insert_or_assign(Trimmed(query.GetString(0)),
                             BankDetails{query.GetString(1), query.GetString(2), query.GetString(3),
                                         query.GetString(4)});
  }
  return farmers;
}

// The cane tickets the report lists: on slips of the period under the region, those a batch
// paid whatever became of their farmers' accounts since, or the unpaid ones of farmers the bank
// pays.
std::string TicketCondition(const TsBankQuery& q, CSmDatabase* db) {
  std::string where = FormatStr("JN0<>'' And JT0>='%s' And JT0<='%s'",
                                db->SqlText(q.sDateFrom).c_str(), db->SqlText(q.sDateTo).c_str());
  where += TsPrefixCondition("KNO0", q.sFilter[0], db);
  if (q.nBatch > 0) return where + FormatStr(" And FK=%d And OPR4<>''", q.nBatch);
  return where + " And OPR2<>'' And OPR4=''" + TsBankFarmerCondition("KNO0");
}

// The deduction rows of those tickets' slips, unpaid outside any batch or paid in the batch: a
// row is listed, and paid, with its slip.
std::string DeductionCondition(const TsBankQuery& q, CSmDatabase* db) {
  return (q.nBatch > 0 ? FormatStr("FK=%d And OPR1<>''", q.nBatch)
                       : std::string("FK=0 And OPR1=''")) +
         " And DH In (Select JN0 From gbSheet Where " + TicketCondition(q, db) + ")";
}

// The slips read so far found by number: the first slip of each number.
class CSlipsByNumber {
 public:
  explicit CSlipsByNumber(const std::vector<CTsReportRow>& slips) {
    m_numbers.reserve(slips.size());
    for (size_t i = 0; i < slips.size(); ++i) m_numbers.emplace_back(slips[i].sName, i);
    std::sort(m_numbers.begin(), m_numbers.end());  // by number, then slip
    const auto sameNumber = [](const Entry& a, const Entry& b) { return a.first == b.first; };
    m_numbers.erase(std::unique(m_numbers.begin(), m_numbers.end(), sameNumber), m_numbers.end());
  }

  // The index of the slip with `number`; false when no slip carries it.
  bool Find(const std::string& number, size_t& slip) const {
    const auto entry =
        std::lower_bound(m_numbers.begin(), m_numbers.end(), number,
                         [](const Entry& a, const std::string& n) { return a.first < n; });
    if (entry == m_numbers.end() || entry->first != number) return false;
    slip = entry->second;
    return true;
  }

 private:
  using Entry = std::pair<std::string, size_t>;
  std::vector<Entry> m_numbers;
};

// Appends the cane slips whose tickets meet `tickets`, one per slip number and farmer in farmer
// order (sCode the farmer, sName the number, no texts, `valueCount` values: a slip count of 1 and
// the ticket sums), with the sums of the deduction rows that meet `deductions` added by number
// (to the first slip of the number). A row whose number no slip read carries stands as a slip of
// no farmer, after the slips. False when a query failed (it has said why). The codes and numbers
// are read as stored: the query trims what it reads.
bool ReadBankSlips(const std::string& tickets, const std::string& deductions, size_t valueCount,
                   std::vector<CTsReportRow>& slips, CSmDatabase* db) {
  const TsSettlementItems items(0);
  CSmQuery ticketSums(1, items.c00 + items.c01 + 2, 2, db);
  if (!ticketSums.Open("Select 1,sum(MU0-MU1-MU2)," + TsSettlementTicketSums(0) +
                       "KNO0,JN0 From gbSheet Where " + tickets +
                       " Group By KNO0,JN0 Order By KNO0,JN0"))
    return false;
  // A slip has no texts of its own until it is shown with its farmer's bank details.
  CTsReportRow slip(static_cast<int>(valueCount));
  for (; !ticketSums.IsEOF(); ticketSums.MoveNext()) {
    TsReadSettlementTicket(ticketSums, items, slip);
    slip.sName = ticketSums.GetString(1);
    slips.push_back(slip);
  }
  CSmQuery deductionSums(0, items.c11 + items.c12, 1, db);
  if (!deductionSums.Open("Select " + TsSettlementSlipSums(0) +
                          "DH From jsSheet Where LB='0' And DB='0' And " + deductions +
                          " Group By DH"))
    return false;
  CSlipsByNumber byNumber(slips);
  std::vector<CTsReportRow> orphans;
  const int first = items.FirstSlipItem();
  for (; !deductionSums.IsEOF(); deductionSums.MoveNext()) {
    TsReadSettlementSlip(deductionSums, items, slip);
    size_t found = 0;
    if (!byNumber.Find(slip.sCode, found)) {
      slip.sName = slip.sCode;
      slip.sCode.clear();
      orphans.push_back(slip);
      continue;
    }
    std::vector<double>& values = slips[found].Values;
    for (int j = first; j < first + items.c11 + items.c12; ++j) values[j] += slip.Values[j];
  }
  std::move(orphans.begin(), orphans.end(), std::back_inserter(slips));
  return true;
}

// What tells one slip of a batch apart: its number, farmer, the farmer's bank details and its
// sums (a hundredth of a cent or a gram apart is another slip).
bool SameSlip(const CTsReportRow& a, const CTsReportRow& b) {
  if (a.sName != b.sName || Trimmed(a.sCode) != Trimmed(b.sCode) || a.Texts != b.Texts ||
      a.Values.size() != b.Values.size())
    return false;
  for (size_t v = 0; v < a.Values.size(); ++v) {
    if (std::fabs(a.Values[v] - b.Values[v]) >= 0.0005) return false;
  }
  return true;
}

bool BySlip(const CTsReportRow& a, const CTsReportRow& b) {
  return std::tie(a.sName, a.sCode) < std::tie(b.sName, b.sCode);
}

// Whether batch `batch` holds the slips `shown` and no other: every ticket and deduction row
// that carries its number, whatever its date, region or farmer. False when it could not be read.
bool BatchHoldsTheShownSlips(int batch, std::vector<CTsReportRow> shown, CSmDatabase* db,
                             bool& same) {
  std::vector<CTsReportRow> marked;
  const std::string inBatch = FormatStr("FK=%d", batch);
  const auto valueCount = static_cast<size_t>(TsSettlementItems(0).ValueCount());
  if (!ReadBankSlips(inBatch, inBatch, valueCount, marked, db)) return false;
  const std::unordered_map<std::string, BankDetails> farmers =
      LoadBankFarmers(db, BankFarmers::PaidByBank);
  if (db->Spoiled()) return false;
  for (CTsReportRow& slip : marked) {
    const auto farmer = farmers.find(Trimmed(slip.sCode));
    if (farmer != farmers.end())
      slip.Texts = {farmer->second.number, farmer->second.account, farmer->second.accountName};
  }
  std::sort(marked.begin(), marked.end(), BySlip);
  std::sort(shown.begin(), shown.end(), BySlip);
  same = std::equal(marked.begin(), marked.end(), shown.begin(), shown.end(), SameSlip);
  return true;
}

// Why an account the bank pays to may not stand in the bank file as it is, by the farmer card's
// rule; empty when it may. The file holds an account as it is stored and shown, so one with
// invisible ends is refused too (the card stores it without them once it is saved there), and a
// line without an account pays nobody.
std::string AccountFault(const std::string& field) {
  const TsBankAccount account = TsCheckBankAccount(field);
  if (account.stored.empty()) return "为空";
  if (account.hidden != std::string::npos) {
    return FormatStr("中间含有看不见的字符（U+%04X）",
                     static_cast<unsigned>(SmReadUtf8Char(account.stored, account.hidden).code));
  }
  if (account.stored == field) return {};
  const size_t end = field.starts_with(account.stored) ? account.stored.size() : 0;
  return FormatStr("两端含有看不见的字符（U+%04X）",
                   static_cast<unsigned>(SmReadUtf8Char(field, end).code));
}

// What a field of the bank file may not hold, as the clerk is told it; empty when it fits. The
// bank reads the file as GBK text whose fields end at a tab and lines at a line break; no field
// holds another control character, and an account must pass AccountFault.
std::string BankFieldFault(const std::string& field, bool account) {
  if (const size_t at = SmFindStrayByte(field); at != std::string::npos) {
    return FormatStr("中有不能识别的字节（0x%02X）",
                     static_cast<unsigned>(static_cast<unsigned char>(field[at])));
  }
  if (field.find_first_of(kSmFieldBreakers) != std::string::npos) return "中有制表符或换行符";
  if (const size_t at = GbkFindUnheld(field); at != std::string::npos) {
    return FormatStr("中有GBK编码不能表示的字符（U+%04X）",
                     static_cast<unsigned>(SmReadUtf8Char(field, at).code));
  }
  const auto control = std::find_if(field.begin(), field.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
  });
  if (control != field.end()) {
    return FormatStr("中有控制字符（U+%04X）",
                     static_cast<unsigned>(static_cast<unsigned char>(*control)));
  }
  return account ? AccountFault(field) : std::string();
}

std::string BatchNote(int batch, const std::string& region, const std::string& from,
                      const std::string& to) {
  return FormatStr("%d-->%s(%s～%s)", batch, region.c_str(), from.c_str(), to.c_str());
}

// The lock that makes batch numbers one after another when stations record at once: the data
// file's write transaction holds it already.
bool LockBatchNumbers(CSmDatabase* db) {
  if (db->GetKind() == 0) return true;
  return db->OnPostgres() ? db->ExecuteSQL("Lock Table SysCsTab In Share Row Exclusive Mode")
                          : db->ExecuteSQL(
                                "Select Count(*) From SysCsTab With (TablockX,HoldLock) Where "
                                "Cs=4160");
}

// The width of the values of SysCsTab.
constexpr int kCsWidth = 200;

// The name of a batch's temporary text file as its row stores it.
std::string FileNameStored(const std::string& temporary, CSmDatabase* db) {
  return db->StoredText(std::filesystem::path(temporary).filename().string());
}

// Whether the row of a batch stores the name of its temporary text file whole.
bool FileNameFits(const std::string& temporary, CSmDatabase* db) {
  const std::string name = std::filesystem::path(temporary).filename().string();
  return db->StoredText(name, kCsWidth) == db->StoredText(name);
}

// Which file a batch's text file was, as the previous version kept it beside the name: its
// device, number, size and the time it was written.
std::string StampText(const SmFileStamp& stamp) {
  return FormatStr("%llu %llu %lld %lld", stamp.device, stamp.number, stamp.size, stamp.writtenNs);
}

// What a batch's row keeps beside its file's name of the text the file holds: the SHA-256 digest
// of its bytes. None when the file cannot be read.
constexpr std::string_view kDigestMark = "sha256:";
std::optional<std::string> TextDigest(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return std::nullopt;
  return std::string(kDigestMark) + hash.result().toHex().toStdString();
}

std::string BatchRecorded(long batch) {
  return FormatStr("第%ld期银行付款数据已记录。", batch);
}

// A batch deleted by another station and made again under its number.
constexpr const char* kBatchRemade =
    "该单据已被另一工作站删除后重新生成，没有修改，请看重新读出的单据！";

// A bank query of the choices given one by one.
TsBankQuery BankQuery(int batch, const std::string& dateFrom, const std::string& dateTo,
                      const std::string (&oprCode)[2], const std::string& region, int level) {
  TsBankQuery q(batch, dateFrom, dateTo, region);
  for (int k = 0; k < 2; ++k) q.sOprCode[k] = oprCode[k];
  q.nLevel = level;
  return q;
}

}  // namespace

TsBankQuery::TsBankQuery(int batch, const std::string& dateFrom, const std::string& dateTo,
                         const std::string& region)
    : nBatch(batch) {
  sDateFrom = dateFrom;
  sDateTo = dateTo;
  sFilter[0] = region;
}

int FillBankPayment(const TsBankQuery& q, CTsReportRow& work, std::vector<CTsReportRow>& rows,
                    CSmDatabase* db, std::vector<CTsReportRow>* shownSlips) {
  std::vector<CTsReportRow> slips;
  if (!ReadBankSlips(TicketCondition(q, db), DeductionCondition(q, db), work.Values.size(), slips,
                     db))
    return 0;
  // A batch shows every farmer it paid; a new payment only those the bank pays now.
  const bool batch = q.nBatch > 0;
  const std::unordered_map<std::string, BankDetails> farmers =
      LoadBankFarmers(db, batch ? BankFarmers::Every : BankFarmers::PaidByBank);
  const BankDetails notInDirectory;
  std::unordered_map<std::string, size_t> rowOf;
  // The slips come by farmer: his details and row are looked up when the farmer changes.
  std::string code;
  const BankDetails* paid = nullptr;
  size_t row = 0;
  for (size_t i = 0; i < slips.size(); ++i) {
    CTsReportRow& slip = slips[i];
    std::string slipCode = Trimmed(slip.sCode);
    if (i == 0 || slipCode != code) {
      code = std::move(slipCode);
      // A slip of no farmer, or of one the bank does not pay, is not shown.
      const auto farmer = code.empty() ? farmers.end() : farmers.find(code);
      paid = farmer != farmers.end()  ? &farmer->second
             : batch && !code.empty() ? &notInDirectory
                                      : nullptr;
      if (!paid) continue;
      const auto [at, added] = rowOf.emplace(code, rows.size());
      if (added) {
        work.Clear();
        work.sCode = slip.sCode;
        work.sName = paid->name;
        work.Texts = {paid->number, paid->account, paid->accountName};
        rows.push_back(work);
      }
      row = at->second;
    }
    if (!paid) continue;
    rows[row].AddChildQty(slip, true);
    if (!shownSlips) continue;
    slip.Texts = {paid->number, paid->account, paid->accountName};
    shownSlips->push_back(std::move(slip));
  }
  for (CTsReportRow& farmerRow : rows) ComputeSettlementTotals(farmerRow, 0);
  return static_cast<int>(rows.size());
}

bool TsBankBatchOverlaps(const std::string& batchName, const std::string& from,
                         const std::string& to, const std::string& region) {
  const std::string batchFrom = batchName.substr(0, std::min<size_t>(8, batchName.size()));
  const std::string batchTo = batchName.size() > 8 ? batchName.substr(8, 8) : std::string();
  const std::string batchRegion = batchName.size() > 16 ? Trimmed(batchName.substr(16)) : "";
  if (batchFrom > to || from > batchTo) return false;
  return batchRegion.empty() || region.empty() || batchRegion.starts_with(region) ||
         region.starts_with(batchRegion);
}

int TsRecordBankBatch(const std::string& from, const std::string& to, const std::string& region,
                      CSmDatabase* db, const std::vector<CTsReportRow>* shownSlips, bool* changed,
                      const std::function<void()>& betweenMarks, const std::string& temporary) {
  int batch = 0;
  if (changed) *changed = false;
  // The batch's file is recorded whole: its name, and what it holds, as it is written.
  const std::optional<std::string> written =
      temporary.empty() ? std::nullopt : TextDigest(temporary);
  if (!temporary.empty() && (!written || !FileNameFits(temporary, db))) return 0;
  const bool recorded = SmRunInTransaction(db, [&] {
    if (!LockBatchNumbers(db)) return false;
    batch = static_cast<int>(db->QueryCountInt("Max(CsN) From SysCsTab Where Cs=4160")) + 1;
    if (db->Spoiled()) return false;  // the highest batch could not be read
    if (!TsSlipBankMark(0, 0, batch, from, to, region, db)) return false;
    if (betweenMarks) betweenMarks();
    if (!CTsjsRec::MarkBankBatch(batch, db)) return false;
    // The batch holds what it marked, read back in its own transaction: the slips the report
    // showed or nothing, whatever another station settled or paid since.
    if (shownSlips) {
      bool same = false;
      if (!BatchHoldsTheShownSlips(batch, *shownSlips, db, same)) return false;
      if (!TsStillAsShown(same, db, changed)) return false;
    }
    CSmCsRecord row(db);
    row.Set(kTsBankBatchCs, batch, from + to + region, TsOperatorNo());
    if (!row.Insert()) return false;
    if (temporary.empty()) return true;
    row.Set(kTsBankFileCs, batch, *written, FileNameStored(temporary, db));
    return row.Insert();
  });
  return recorded ? batch : 0;
}

bool TsBankFileNameFits(const std::string& path, CSmDatabase* db) {
  return FileNameFits(SmTextFileTemporaryName(std::filesystem::path(path).filename().string()), db);
}

std::optional<std::string> TsBankBatchOfFile(const std::string& temporary, CSmDatabase* db) {
  CSmQuery query(2, 0, 2, db);
  if (!query.Open(
          FormatStr("Select Cs,CsN,Rtrim(CsNa),Rtrim(CsVal) From SysCsTab Where Cs=%ld Or Cs=%ld",
                    kTsBankBatchCs, kTsBankFileCs)))
    return std::nullopt;
  struct FileRow {
    long batch;
    std::string kept, name;  // what the row keeps of the file, and its temporary name
  };
  std::set<long> batches;
  std::vector<FileRow> files;
  for (; !query.IsEOF(); query.MoveNext()) {
    const long batch = query.GetInt(1);
    if (query.GetInt(0) == kTsBankBatchCs) {
      batches.insert(batch);
    } else {
      files.push_back({batch, Trimmed(query.GetString(0)), Trimmed(query.GetString(1))});
    }
  }
  if (query.ReadFailed()) return std::nullopt;
  const std::string name = FileNameStored(temporary, db);
  std::set<long> withFile;
  std::optional<long> maybe;  // a batch of the previous version whose file this may be
  for (const FileRow& file : files) {
    if (!batches.contains(file.batch) || file.kept.empty()) continue;  // by name alone: unknown
    withFile.insert(file.batch);
    if (file.name != name) continue;
    if (file.kept.starts_with(kDigestMark)) {
      const std::optional<std::string> digest = TextDigest(temporary);
      if (!digest) return std::nullopt;
      if (*digest == file.kept) return BatchRecorded(file.batch);
      continue;
    }
    // The previous version kept which file it was: unchanged it is the batch's; touched, copied
    // or moved it may still be, and it is named so rather than taken for no batch's.
    const std::optional<SmFileStamp> stamp = SmFileStampOf(temporary);
    if (stamp && StampText(*stamp) == file.kept) return BatchRecorded(file.batch);
    maybe = file.batch;
  }
  if (maybe) {
    return FormatStr(
        "第%ld期银行付款数据已记录；记录它的旧版本没有记下文件的内容，"
        "下面的文件可能是它的，请核对。",
        *maybe);
  }
  // A batch recorded without the file it wrote may have been written to it.
  const bool everyFile =
      std::includes(withFile.begin(), withFile.end(), batches.begin(), batches.end());
  return everyFile ? std::optional<std::string>(std::string()) : std::nullopt;
}

// ---------------------------------------------------------------- CTsReportDoc8

CTsReportDoc8::CTsReportDoc8() : CTsReportDoc2(std::make_unique<TsBankQuery>()) {}

void CTsReportDoc8::OnInitDocument() {
  CTsReportDoc::OnInitDocument();
  bankQuery.nBatch = StrToIntDef(m_openModes[11], 0);
  nSettleKind = 0;
  nRowKind = 0;
}

void CTsReportDoc8::OnCloseDocument() {
  m_openModes.resize(kTsReportVarCount);
  m_openModes[11] = std::to_string(bankQuery.nBatch);
  CTsReportDoc::OnCloseDocument();  // may destroy this document
}

void CTsReportDoc8::DefineTitle(CSmFormDef& def) {
  def.sFna = "银行代付蔗款报表";
  def.nOpen = 0;
  def.nTopNum = 3;
}

void CTsReportDoc8::DefineColumns(CSmFormDef& def) {
  DefineSettlementColumns(def);
  def.InsertCol(2, 103, 1616, 0, 0, "银行\\户码/STRING/MID");
  def.InsertCol(3, 104, 1616, 0, 0, "银行\\账号/STRING/MID");
  def.InsertCol(4, 105, 606, 0, 0, "银行\\户名/STRING/LEFT");
  ApplyColumnVisibility(def);
}

bool CTsReportDoc8::LoadRows(int /*openMode*/) {
  CTsReportQueryDlg8 dlg(m_db, m_kind.sName, bankQuery, CSmFrameWnd::Main());
  if (dlg.DoModal() != SM_IDOK) return false;
  bankQuery = dlg.m_query;
  return true;
}

void CTsReportDoc8::Refresh() {
  CSmWaitWnd busy;
  const std::vector<int> valueCodes = SettlementValueCodes();
  CTsReportRow work(3, static_cast<int>(valueCodes.size()));
  std::vector<CTsReportRow> rows;
  m_shownSlips.clear();
  FillBankPayment(bankQuery, work, rows, m_db, &m_shownSlips);
  FillFromRows({3, 4, 5}, valueCodes, rows);
}

std::string CTsReportDoc8::GetCountText() {
  if (IsEmptyDoc()) return {};
  int households = 0;
  for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
    if (!IsRowEmpty(row)) ++households;
  }
  return FormatStr("%d户", households);
}

void CTsReportDoc8::SaveAsText() {
  // What became of an earlier batch of the report that could not be told is told first: the
  // report is the batch's once it is recorded, else a new one still.
  if (m_db->SettleUntold(&m_outcomes) && m_db->ConnectionLost()) return;
  UpdateAllViews(nullptr, kTsReportReread);
  CTsReportDoc2::SaveAsText();
  UpdateAllViews(nullptr, kTsReportReread);
}

bool CTsReportDoc8::OnUpdateCommand(int id, CSmCmdUI& ui) {
  if (id != SM_ID_DOC_SAVE_AS_TEXT) return CTsReportDoc2::OnUpdateCommand(id, ui);
  ui.Enable(HasSmRight(kModule, kPayRight));
  return true;
}

bool CTsReportDoc8::CheckSaveAsText(const std::string& fileName, const std::vector<int>& columns) {
  // A new batch records its file by the name it is written to first.
  if (bankQuery.nBatch <= 0 && !TsBankFileNameFits(fileName, m_db)) {
    SmMessageBox(FormatStr("文件名太长，付款批次记不下它，银行文件没有保存。请换一个不超过%d个字节"
                           "（一个汉字算两个字节）的文件名！",
                           kCsWidth - static_cast<int>(SmTextFileTemporaryName({}).size())),
                 SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  return BankFileFieldsFit(columns);
}

bool CTsReportDoc8::OnSaveAsText(const std::string& fileName, const std::vector<int>& /*columns*/,
                                 const std::string& temporary) {
  return SaveBankBatch(temporary, fileName);
}

bool CTsReportDoc8::BankFileFieldsFit(const std::vector<int>& columns) {
  const int name = FindShownColumn(kNameField);
  for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
    if (IsRowEmpty(row)) continue;
    const std::vector<std::string>& cells = m_rows[row];
    for (int column : columns) {
      const CSmFormCol& col = m_formDef.m_cols[m_shownColumns[column]];
      const std::string fault = BankFieldFault(cells[column], col.FieldCode() == kAccountField);
      if (fault.empty()) continue;
      // The farmer's code stands in the row's hidden cell after the shown ones.
      const std::string code =
          cells.size() > static_cast<size_t>(m_shownCount) ? cells[m_shownCount] : std::string();
      SmMessageBox(FormatStr("农户%s(%s)的“%s”%s，银行文件没有保存，请先改正！",
                             Trimmed(code).c_str(), name >= 0 ? cells[name].c_str() : "",
                             ReplaceAll(col.GetCaption(), "\\", "").c_str(), fault.c_str()),
                   SM_MB_OK | SM_MB_ICONERROR);
      return false;
    }
  }
  return true;
}

std::string CTsReportDoc8::GetTextFileRecord() {
  if (m_unsettledBatch > 0)
    return FormatStr("无法确定第%d期银行付款数据是否已经记录。", m_unsettledBatch);
  return BatchRecorded(bankQuery.nBatch);
}

bool CTsReportDoc8::SaveBankBatch(const std::string& temporary, const std::string& fileName) {
  if (m_db->SettleUntold(&m_outcomes)) return false;
  m_unsettledBatch = 0;
  if (IsEmptyDoc()) {
    SmMessageBox("空文档！", SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  // A saved batch written again is the same batch: nothing more is paid.
  const TsBankQuery& q = bankQuery;
  if (q.nBatch > 0) return true;
  const std::string& region = q.sFilter[0];
  CSmCsRecordArray batches;
  {
    // The batches read to ask about an overlap are the first step of the save: a read cut off
    // says that the save was not made, in one box, and nothing more is tried.
    const CSmReadsForChange forTheSave(*m_db);
    const long long failed = m_db->ReadsFailed();
    CSmCsRecord(m_db).LoadGroup(kTsBankBatchCs, &batches);
    if (m_db->ReadsFailed() != failed) return false;
  }
  for (const CSmCsRecord& batch : batches) {
    if (!TsBankBatchOverlaps(batch.CsNa, q.sDateFrom, q.sDateTo, region)) continue;
    const std::string question =
        FormatStr("当前报表与第%ld期报表有重合部份，还要保存吧？", batch.CsN);
    if (SmMessageBox(question, SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) != SM_IDYES) return false;
  }
  int batch = 0;
  bool changed = false;
  // What became of a record whose commit's answer was lost is said here, in the batch's words.
  const CSmOwnCommitWords ownWords(*m_db);
  CSmLaterWords laterWords(*m_db);
  auto batchMade = std::make_shared<int>(0);
  const CSmLearnOutcome later(
      *m_db, m_outcomes, [this, batchMade, q](bool saved) { TakeToldBatch(*batchMade, q, saved); });
  const bool recorded = SmLoggedChange(
      m_db, kBankLog,
      [&] {
        batch = TsRecordBankBatch(q.sDateFrom, q.sDateTo, region, m_db, &m_shownSlips, &changed, {},
                                  temporary);
        *batchMade = batch;
        laterWords.Set(
            FormatStr("与数据库服务器的连接恢复后查明：第%d期银行付款数据已经记录，银行文件“%s”"
                      "就是它的文件。",
                      batch, fileName.c_str()),
            FormatStr("与数据库服务器的连接恢复后查明：第%d期银行付款数据没有记录，银行文件“%s”"
                      "不能报给银行！\n请重新保存。",
                      batch, fileName.c_str()));
        return batch > 0;
      },
      [&] { return "报给银行付款数据：" + BatchNote(batch, region, q.sDateFrom, q.sDateTo); });
  if (changed) {
    // Once nothing is held: the report shows the period as stored now (the text file wizard
    // with it), to be checked and saved anew.
    UpdateAllViews(nullptr, kTsReportReread);
    SmMessageBox(kTsBankReportChangedText, SM_MB_OK | SM_MB_ICONWARNING);
    return false;
  }
  switch (m_db->CommitLookup()) {
    case SmCommitLookup::NotCommitted:
      m_db->TellLost(FormatStr("与数据库服务器的连接在记录第%d期银行付款数据时断开，现已重新连接并"
                               "查明：这一期没有记录，银行文件没有保存！\n请重新保存。",
                               batch),
                     SM_MB_OK | SM_MB_ICONERROR);
      return false;
    case SmCommitLookup::Unknown:
      // The file is kept: it is the batch's file if the batch was recorded. The report stays a
      // new one: exported again, it holds what is still unpaid then.
      m_unsettledBatch = batch;
      m_db->TellLost(
          FormatStr("与数据库服务器的连接在记录第%d期银行付款数据时断开，现在无法确定这一期是否已"
                    "经记录！\n%s连接恢复后，请打开银行代付蔗款报表，看已付单据中有没有第%d期："
                    "有，这个文件就是它的文件；没有，这个文件不能报给银行，请重新保存。",
                    batch,
                    fileName.empty()
                        ? ""
                        : FormatStr("银行文件照常保存为“%s”。\n", fileName.c_str()).c_str(),
                    batch),
          SM_MB_OK | SM_MB_ICONWARNING);
      return true;
    default:
      break;
  }
  if (!recorded) {
    // A dropped connection or a silent server has said that the save was not made.
    if (!m_db->FailureTold()) SmMessageBox("修改单据的收款属性失败！", SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  bankQuery.nBatch = batch;
  return true;
}

void CTsReportDoc8::TakeToldBatch(int batch, const TsBankQuery& recorded, bool saved) {
  // The report of another period by now, or exported again since.
  const TsBankQuery& q = bankQuery;
  if (m_unsettledBatch != batch || q.nBatch > 0 || q.sDateFrom != recorded.sDateFrom ||
      q.sDateTo != recorded.sDateTo || q.sFilter[0] != recorded.sFilter[0])
    return;
  m_unsettledBatch = 0;
  if (!saved) return;
  bankQuery.nBatch = batch;
  UpdateAllViews(nullptr, kTsReportReread);
}

// ---------------------------------------------------------------- CTsReportQueryDlg8

CTsReportQueryDlg8::CTsReportQueryDlg8(CSmDatabase* db, const std::string& title,
                                       const std::string& dateFrom, const std::string& dateTo,
                                       int batch, const std::string (&oprCode)[2],
                                       const std::string& region, int level, QWidget* parent)
    : CTsReportQueryDlg8(db, title, BankQuery(batch, dateFrom, dateTo, oprCode, region, level),
                         parent) {}

CTsReportQueryDlg8::CTsReportQueryDlg8(CSmDatabase* db, const std::string& title,
                                       const TsBankQuery& q, QWidget* parent)
    : CTsReportQueryDlg(db, title, q.sDateFrom, q.sDateTo, q.sOprCode, {q.sFilter[0], {}, {}, {}},
                        0, std::clamp(q.nLevel, 0, 4), 0, 976, parent),
      m_query(q),
      m_db(db) {
  // The period and the region of farmers stay of the common controls.
  HideCommon([](int row, int column) { return row == 2 || (row == 3 && column >= 2) || row > 3; });
  TsRelabelBuddy(this, kDateFrom, "&F.从");
  TsRelabelBuddy(this, kDateTo, "&T.到");
  TsRelabelBuddy(this, kFarmerFilter, "&Q.区域：");
  auto* box = new QGroupBox(QStringLiteral("已付单据"), OwnRow());
  auto* column = new QVBoxLayout(box);
  column->addWidget(new QLabel(QStringLiteral("序号     操作员     复核员"), box));
  auto* line = new QHBoxLayout;
  m_batches = new QComboBox(box);
  m_batches->setObjectName(QString::number(kBatchList));
  m_batches->setMinimumWidth(220);
  line->addWidget(m_batches, 1);
  m_delete = AddButton(kDeleteBatch, QStringLiteral("&D.删除"));
  m_review = AddButton(kReviewBatch, QStringLiteral("&R.复核"));
  for (QPushButton* button : {m_delete, m_review}) {
    button->setParent(box);
    button->setAutoDefault(false);
    line->addWidget(button);
  }
  column->addLayout(line);
  auto* row = new QHBoxLayout(OwnRow());
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(box);
  connect(m_batches, &QComboBox::activated, this, [this](int) { OnBatchCloseUp(); });
}

void CTsReportQueryDlg8::OnInitDialog() {
  CTsReportQueryDlg::OnInitDialog();
  FillBatchList();
  SelectBatch(m_query.nBatch);
}

void CTsReportQueryDlg8::FillBatchList() {
  m_batches->clear();
  CSmCsRecordArray made, reviewed;
  CSmCsRecord(m_db).LoadGroup(kTsBankBatchCs, &made);
  CSmCsRecord(m_db).LoadGroup(kTsBankReviewCs, &reviewed);
  m_batches->addItem(QStringLiteral("新单"));
  for (const CSmCsRecord& batch : made) {
    std::string text = FormatStr("%-5ld--- %s", batch.CsN, Trimmed(batch.CsVal).c_str());
    for (const CSmCsRecord& review : reviewed) {
      if (review.CsN == batch.CsN) text += " --- " + Trimmed(review.CsVal);
    }
    m_batches->addItem(QString::fromStdString(text));
  }
}

void CTsReportQueryDlg8::SelectBatch(int batch) {
  int index = 0;
  for (int i = 1; batch > 0 && i < m_batches->count(); ++i) {
    if (StrToIntDef(LeftOfBlank(m_batches->itemText(i).toStdString()), 0) == batch) index = i;
  }
  SelectIndex(index);
}

void CTsReportQueryDlg8::SelectIndex(int index) {
  m_batches->setCurrentIndex(index);
  m_current = -1;
  OnBatchCloseUp();
}

void CTsReportQueryDlg8::OnBatchCloseUp() {
  const int index = m_batches->currentIndex();
  const int chosen =
      index <= 0 ? 0 : StrToIntDef(LeftOfBlank(m_batches->currentText().toStdString()), 0);
  if (chosen == m_current) return;
  m_current = chosen;
  m_maker.clear();
  m_reviewer.clear();
  m_chosenRow.clear();
  if (m_current > 0) {
    CSmCsRecord batch(m_db);
    if (batch.Load(kTsBankBatchCs, m_current)) {
      m_chosenRow = batch.CsNa + "|" + batch.CsVal;
      DoDataExchange(true);
      m_dateFrom = batch.CsNa.substr(0, std::min<size_t>(8, batch.CsNa.size()));
      m_dateTo = batch.CsNa.size() > 8 ? batch.CsNa.substr(8, 8) : std::string();
      m_filter[0] = batch.CsNa.size() > 16 ? Trimmed(batch.CsNa.substr(16)) : std::string();
      m_maker = Trimmed(batch.CsVal);
      ShowDates();
      DoDataExchange(false);
      CSmCsRecord review(m_db);
      if (review.Load(kTsBankReviewCs, m_current)) m_reviewer = Trimmed(review.CsVal);
    } else {
      m_current = 0;
      m_batches->setCurrentIndex(0);
    }
  }
  m_query.nBatch = m_current;
  const bool fresh = m_current < 1;
  EnableDates(fresh);
  for (int id : {1032, 1090}) {
    if (QWidget* control = findChild<QWidget*>(QString::number(id))) control->setEnabled(fresh);
  }
  const std::string me = TsOperatorNo();
  const bool reviewed = !m_reviewer.empty();
  m_delete->setEnabled(!fresh && HasSmRight(kModule, kPayRight) && m_maker == me && !reviewed);
  m_review->setEnabled(!fresh && HasSmRight(kModule, "34") && (!reviewed || m_reviewer == me));
  m_review->setText(reviewed ? QStringLiteral("&R.删核") : QStringLiteral("&R.复核"));
}

void CTsReportQueryDlg8::ShowBatchAsFound(int batch, const char* found) {
  FillBatchList();
  SelectBatch(batch);
  SmMessageBox(found, SM_MB_OK | SM_MB_ICONERROR);
}

bool CTsReportQueryDlg8::BatchAsChosen(int batch) {
  CSmCsRecord row(m_db);
  return LockBatchNumbers(m_db) && row.Load(kTsBankBatchCs, batch) &&
         row.CsNa + "|" + row.CsVal == m_chosenRow;
}

void CTsReportQueryDlg8::OnDeleteBatch() {
  if (m_batches->currentIndex() < 0 || m_current < 1) return;
  const int batch = m_current;
  CSmCsRecord row(m_db);
  auto refuse = [](const char* text) { SmMessageBox(text, SM_MB_OK | SM_MB_ICONERROR); };
  if (row.Load(kTsBankReviewCs, batch)) return ShowBatchAsFound(batch, "该单据已被复核！");
  if (!row.Load(kTsBankBatchCs, batch)) return ShowBatchAsFound(batch, "该单据已不存在！");
  if (Trimmed(row.CsVal) != TsOperatorNo()) return refuse("非你所作单据，不能删除！");
  bool other = false;
  const bool deleted = SmRunInTransaction(m_db, [&] {
    return TsStillAsShown(BatchAsChosen(batch), m_db, &other) &&
           TsSlipBankUnmark(0, 0, batch, m_dateFrom, m_dateTo, m_filter[0], m_db) &&
           CTsjsRec::UnmarkBankBatch(batch, m_db) && row.Delete(kTsBankBatchCs, batch) &&
           row.Delete(kTsBankReviewCs, batch) && row.Delete(kTsBankFileCs, batch) &&
           CSmOpLog::WriteWith(
               m_db, kBankLog,
               "删除银行付款数据：" + BatchNote(batch, m_filter[0], m_dateFrom, m_dateTo));
  });
  if (other) return ShowBatchAsFound(batch, kBatchRemade);
  if (!deleted) return refuse("删除单据失败！");
  const int index = m_batches->currentIndex();
  FillBatchList();
  SelectIndex(std::min(index, m_batches->count() - 1));
}

void CTsReportQueryDlg8::OnReviewBatch() {
  if (m_batches->currentIndex() < 0 || m_current < 1) return;
  const int batch = m_current;
  const std::string me = TsOperatorNo();
  CSmCsRecord row(m_db);
  auto refuse = [](const char* text) { SmMessageBox(text, SM_MB_OK | SM_MB_ICONERROR); };
  if (!row.Load(kTsBankBatchCs, batch)) return ShowBatchAsFound(batch, "该单据已不存在！");
  const bool reviewed = row.Load(kTsBankReviewCs, batch);
  // The button does what it showed: a review made or taken back meanwhile is said, not undone.
  if (reviewed != !m_reviewer.empty())
    return ShowBatchAsFound(batch, reviewed ? "该单据已被复核！" : "该单据已被取消复核！");
  if (reviewed && Trimmed(row.CsVal) != me) return refuse("非你所核单据，不能由你取消复核！");
  bool other = false;
  const bool done = SmLoggedChange(
      m_db, kBankLog,
      [&] {
        if (!TsStillAsShown(BatchAsChosen(batch), m_db, &other)) return false;
        if (reviewed) {
          return TsSlipBankUnmark(0, 1, batch, m_dateFrom, m_dateTo, m_filter[0], m_db) &&
                 row.Delete(kTsBankReviewCs, batch);
        }
        if (!TsSlipBankMark(0, 1, batch, m_dateFrom, m_dateTo, m_filter[0], m_db)) return false;
        row.Set(kTsBankReviewCs, batch, "", me);
        return row.Insert();
      },
      [&] {
        return FormatStr("%s复核银行付款数据：", reviewed ? "取消" : "") +
               BatchNote(batch, m_filter[0], m_dateFrom, m_dateTo);
      });
  if (other) return ShowBatchAsFound(batch, kBatchRemade);
  if (!done) return refuse("操作单据失败！");
  FillBatchList();
  SelectBatch(batch);
}

bool CTsReportQueryDlg8::OnCommand(unsigned id) {
  if (id == kDeleteBatch) {
    OnDeleteBatch();
    return true;
  }
  if (id == kReviewBatch) {
    OnReviewBatch();
    return true;
  }
  return CTsReportQueryDlg::OnCommand(id);
}

bool CTsReportQueryDlg8::ValidateAndSave() {
  if (!CTsReportQueryDlg::ValidateAndSave()) return false;
  m_query.nBatch = std::max(m_current, 0);
  m_query.sDateFrom = m_dateFrom;
  m_query.sDateTo = m_dateTo;
  m_query.sFilter[0] = m_filter[0];
  return true;
}
