// Re-pricing the open tickets of a variety or a place after its price changed: the question,
// the change that checks the price again and rewrites the tickets with its log row, and what the
// clerk reads after it.
#include "weighing/TsRepricing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "app/SmOpLog.h"
#include "cane/TsAdrRec.h"
#include "cane/TsCaneContext.h"
#include "cane/TsCodeTable.h"
#include "cane/TsGp.h"
#include "cane/TsItems.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmPgArray.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitWnd.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsgbStore.h"

namespace {

constexpr double kPriceTolerance = 0.000001;
const char* const kBackupAdvice = "，建议务必先作一次数据备份，并请所有在线用户停止工作！";

// Asks the question; false when the tickets stay as they are, else whether the difference is
// added (`add`) or the new price set.
bool AskRepricing(const TsRepricing& texts, bool mixed, double oldPrice, double newPrice,
                  bool& add) {
  add = false;
  const char* word = newPrice - oldPrice > kPriceTolerance ? "增" : "减";
  if (!mixed) {
    const std::string question =
        FormatStr(texts.sameQuestion, oldPrice, newPrice) + "若选择“是”" + kBackupAdvice;
    return SmMessageBox(question, SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION) == SM_IDYES;
  }
  const std::string question =
      std::string(texts.mixedHead) + texts.mixedScope +
      FormatStr("选择“是”，将单价调%s%.2lf；\n", word, std::fabs(newPrice - oldPrice)) +
      FormatStr("选择“否”，将单价统一调成%.2lf；\n", newPrice) + "选择“取消”，不作处理。\n" +
      "若你选择了处理过磅单的单价" + kBackupAdvice;
  const int answer = SmMessageBox(question, SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION);
  add = answer == SM_IDYES;
  return answer == SM_IDYES || answer == SM_IDNO;
}

// Inside the re-pricing's transaction, under the row's lock: the variety (kind 0) or place
// (kind 1) still carries the price the question named. False, with `refusal` set, when another
// station changed or deleted it since; false alone when the row cannot be read.
bool StillPriced(int kind, const std::string& code, double price, std::string& refusal,
                 CSmDatabase* db) {
  if (!db->LockRows(kind == 0 ? "GP" : "AdrDir", "KNO", TsCodeWhere(code, db))) return false;
  double stored = 0;
  int found = 0;
  if (kind == 0) {
    CGp variety(db, code);
    found = variety.Load(0);
    stored = variety.PR;
  } else {
    CTsAdrRec place;
    found = TsAdrLoad(place, code, db);
    stored = place.ypr;
  }
  if (db->Spoiled()) return false;  // the query has said why
  // Prices are stored with two decimals.
  if (found > 0 && std::fabs(stored - price) < 0.005) return true;
  refusal = TsChangedElsewhereText(code, found <= 0);
  return false;
}

// At most this many ticket numbers are named in the box; the count says the rest.
constexpr size_t kNamedTickets = 30;

// What the clerk reads once the re-pricing's change has ended.
void TellRepricing(bool stored, bool reached, const std::string& refusal,
                   const TsRepriceResult& result) {
  if (!refusal.empty()) {
    SmMessageBox(refusal, SM_MB_ICONERROR);
    return;
  }
  // Nothing of the change is kept: a failed statement (said already) or the log row.
  if (!stored && (!reached || result.done > 0)) {
    SmMessageBox("调价没有保存，过磅单均未修改！", SM_MB_ICONERROR);
    return;
  }
  if (result.refused.empty()) return;
  const size_t count = result.refused.size();
  std::string text =
      FormatStr("下列%d张过磅单未能调价，单价未变：\n", static_cast<int>(count)) +
      JoinTexts(std::span(result.refused).first(std::min(count, kNamedTickets)), "、");
  if (count > kNamedTickets) text += "……";
  if (!result.reason.empty()) text += "\n" + result.reason;
  SmMessageBox(text, SM_MB_ICONWARNING);
}

}  // namespace

namespace {

// A ticket's amounts, MY0 to MY11.
constexpr size_t kAmounts = 12;

// The amounts a re-pricing of the kind may change: the kind's base amount and each item's
// that has a formula. The others keep what is stored and are neither read nor written.
std::vector<int> ChangedAmounts(int kind, const CTsgbItemCalc& calc) {
  std::vector<int> amounts{TsTicketMoneyColumn(kind, -1)};
  for (int k = 0; k < 2; ++k) {
    for (int item = 0; item < TsGetItemCount(0); ++item)
      if (calc.HasFormula(k, item)) amounts.push_back(TsTicketMoneyColumn(k, item));
  }
  std::sort(amounts.begin(), amounts.end());
  return amounts;
}

// The amounts read of each ticket: those that may change and the base amounts the formulas read.
std::vector<int> ReadAmounts(std::vector<int> changed) {
  for (int k = 0; k < 2; ++k) changed.push_back(TsTicketMoneyColumn(k, -1));
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

// What a new price changes of a ticket, as it is stored: the price of the kind and the amounts
// (those of ChangedAmounts), with two decimals.
struct Repriced {
  std::string dh;
  std::string address;  // where it stands in the table, read under its lock
  double price = 0;
  std::array<double, kAmounts> amounts{};
};

Repriced RepricedOf(const CTsgbRec& ticket, std::string address, int kind) {
  Repriced r{TrimChars(ticket.DH), std::move(address), RoundTo(ticket.PR[kind], 2), {}};
  std::copy_n(ticket.MY.begin(), std::min(ticket.MY.size(), r.amounts.size()), r.amounts.begin());
  return r;
}

// Writes the new prices and the amounts of `amounts` over the tickets, each found where it was
// read and only while it is still tared, open in the kind and of the code. On PostgreSQL a batch
// goes in one statement whose values are whole columns; elsewhere one prepared statement a
// ticket.
class CRepricedWriter {
 public:
  CRepricedWriter(int kind, const std::string& code, std::vector<int> amounts, CSmDatabase* db)
      : m_db(db), m_byColumn(db->OnPostgres()), m_amounts(std::move(amounts)) {
    const std::string open = "OPR1<>'' And " + TsgbOpenCondition(kind);
    const std::string sqlCode = db->SqlText(code);
    m_sql = FormatStr("Update gbSheet Set PR%d=", kind);
    if (m_byColumn) {
      std::string columns = "unnest(?::_tid) As sm_at,unnest(?::_numeric) As sm_pr";
      m_sql += "sm_v.sm_pr";
      for (int i : m_amounts) {
        m_sql += FormatStr(",MY%d=sm_v.sm_my%d", i, i);
        columns += FormatStr(",unnest(?::_numeric) As sm_my%d", i);
      }
      m_sql += " From (Select " + columns + ") sm_v Where gbSheet.ctid=sm_v.sm_at And " + open +
               FormatStr(" And KNO%d='%s'", 3 - kind, sqlCode.c_str());
    } else {
      m_sql += "?";
      for (int i : m_amounts) m_sql += FormatStr(",MY%d=?", i);
      m_sql += " Where rowid=? And " + open +
               FormatStr(" And rtrim(KNO%d)='%s'", 3 - kind, sqlCode.c_str());
    }
  }

  // The rows the tickets' statements changed; -1 when one failed (the rest are not tried).
  long long Write(std::span<const Repriced> tickets) {
    return m_byColumn ? WriteByColumn(tickets) : WriteByTicket(tickets);
  }

 private:
  long long WriteByColumn(std::span<const Repriced> tickets) {
    CSmPgArray addresses, prices;
    std::vector<CSmPgArray> amounts(m_amounts.size());
    for (const Repriced& t : tickets) {
      addresses.Add(std::string_view(t.address));
      prices.Add(t.price);
      for (size_t i = 0; i < m_amounts.size(); ++i) amounts[i].Add(t.amounts[m_amounts[i]]);
    }
    std::vector<SmDbValue> values{SmDbValue::OfText(addresses.Take()),
                                  SmDbValue::OfText(prices.Take())};
    for (CSmPgArray& a : amounts) values.push_back(SmDbValue::OfText(a.Take()));
    return m_db->ExecuteBound(m_sql, {}, values, false) ? m_db->RowsChanged() : -1;
  }

  long long WriteByTicket(std::span<const Repriced> tickets) {
    long long changed = 0;
    std::vector<SmDbValue> values(m_amounts.size() + 2);
    for (const Repriced& t : tickets) {
      values[0] = SmDbValue::OfDouble(t.price);
      for (size_t i = 0; i < m_amounts.size(); ++i)
        values[i + 1] = SmDbValue::OfDouble(t.amounts[m_amounts[i]]);
      values.back() = SmDbValue::OfInt(StrToLongDef(t.address, -1));
      if (!m_db->ExecuteBound(m_sql, {}, values, false)) return -1;
      changed += m_db->RowsChanged();
    }
    return changed;
  }

  CSmDatabase* m_db;
  bool m_byColumn;
  std::vector<int> m_amounts;
  std::string m_sql;
};

// The failure of the last statement stops the re-pricing when no other ticket would be written
// either (the disk, the file, the connection): said, and true.
bool StopsAll(CSmDatabase* db) {
  const SmDbFailure failure = db->LastFailure();
  if (failure == SmDbFailure::Other || failure == SmDbFailure::Duplicate) return false;
  db->ReportLastFailure();
  return true;
}

// A batch of tickets written at once, in a nested transaction. False, with nothing of it kept,
// when a statement failed or a ticket is no longer there as it was read; `stopped` when the
// failure stops every ticket.
bool WriteBatch(std::span<const Repriced> batch, CRepricedWriter& writer, CSmDatabase* db,
                bool& stopped) {
  return SmRunInTransaction(db, [&] {
    const long long changed = writer.Write(batch);
    if (changed < 0) {
      stopped = StopsAll(db);
      return false;
    }
    // One settled or deleted meanwhile: the tickets go one by one.
    return changed == static_cast<long long>(batch.size());
  });
}

// The tickets of a batch one by one, each in a nested transaction of its own, which costs the
// server two round trips more a ticket: a ticket the engine refuses keeps its price and is named
// in `result`, and the others go on. False when a failure stops every ticket.
bool WriteOneByOne(std::span<const Repriced> batch, CRepricedWriter& writer, CSmDatabase* db,
                   TsRepriceResult& result) {
  bool stopped = false;
  for (const Repriced& ticket : batch) {
    std::string refusal;
    const bool rewritten = SmRunInTransaction(db, [&] {
      const long long changed = writer.Write(std::span(&ticket, 1));
      if (changed < 0) {
        stopped = StopsAll(db);
        refusal = db->LastError();
      }
      // Settled or deleted meanwhile (none changed): left alone.
      return changed > 0;
    });
    if (stopped) return false;
    CSmWaitWnd::KeepPainted();
    if (rewritten) {
      ++result.done;
    } else if (!refusal.empty()) {
      result.refused.push_back(ticket.dh);
      if (result.reason.empty()) result.reason = refusal;
    }
  }
  return true;
}

}  // namespace

bool TsRepriceTickets(bool add, int kind, double price, const std::string& code, CSmDatabase* db,
                      TsRepriceResult& result) {
  result = {};
  const std::string where = TsgbPricedWhere(kind, code, db);
  return SmRunInTransaction(db, [&] {
    // The tickets stay open and of this code until the change ends: PostgreSQL locks them as it
    // reads them, another server beforehand; the data file's write lock holds them already.
    const bool lockedAsRead = db->OnPostgres();
    if (!lockedAsRead && !db->LockRows("gbSheet", "DH", where)) return false;
    // One calculator for every ticket: the formulas and the evaluator are taken once, the master
    // data the formulas read once a code, for a batch of tickets at a time. Only what the new
    // price changes is kept of each ticket.
    CTsgbItemCalc calc(TsCaneContextFromApp(db));
    const std::vector<int> changed = ChangedAmounts(kind, calc);
    const std::vector<int> amounts = ReadAmounts(changed);
    std::vector<Repriced> priced;
    std::vector<CTsgbRec> read;          // the tickets of the batch, their room kept for the next
    std::vector<std::string> addresses;  // where each of them stands
    size_t count = 0;
    const auto reprice = [&] {
      const auto batch = std::span(read).first(count);
      calc.LoadMasterData(batch);
      if (db->Spoiled()) return false;  // the failed read has said why
      for (size_t i = 0; i < batch.size(); ++i) {
        batch[i].SetPrice(add, kind, price, calc);
        priced.push_back(RepricedOf(batch[i], std::move(addresses[i]), kind));
      }
      count = 0;
      return true;
    };
    CTsgbPricingRead tickets(amounts, db);
    if (!tickets.Open(where)) return false;  // the query has said why
    for (; !tickets.IsEOF(); tickets.MoveNext()) {
      if (count == read.size()) {
        read.emplace_back();
        addresses.emplace_back();
      }
      addresses[count] = tickets.Address();
      tickets.Read(read[count++]);
      if (count == kTsRepriceBatch && !reprice()) return false;
      CSmWaitWnd::KeepPainted();
    }
    // A row that could not be read has been told: none is re-priced rather than some.
    if (db->Spoiled() || tickets.ReadFailed() || !reprice()) return false;
    std::sort(priced.begin(), priced.end(),
              [](const Repriced& a, const Repriced& b) { return a.dh < b.dh; });
    // The engine refuses a ticket seldom: a batch at once first, its tickets one by one only
    // when that fails.
    CRepricedWriter writer(kind, code, changed, db);
    for (size_t first = 0; first < priced.size(); first += kTsRepriceBatch) {
      const auto batch =
          std::span(priced).subspan(first, std::min(kTsRepriceBatch, priced.size() - first));
      bool stopped = false;
      if (WriteBatch(batch, writer, db, stopped)) {
        result.done += static_cast<int>(batch.size());
      } else if (stopped || !WriteOneByOne(batch, writer, db, result)) {
        return false;
      }
      CSmWaitWnd::KeepPainted();
    }
    return true;
  });
}

void TsOfferRepricing(const TsRepricing& texts, int kind, const std::string& code,
                      const std::string& name, double oldPrice, double newPrice, int logCode,
                      CSmDatabase* db) {
  if (std::fabs(newPrice - oldPrice) < kPriceTolerance) return;
  std::pair<double, double> range;
  if (TsgbPriceStats(kind, code, range, db) <= 0) return;
  bool add = false;
  if (!AskRepricing(texts, std::fabs(range.second - range.first) >= kPriceTolerance, oldPrice,
                    newPrice, add))
    return;
  const std::string change =
      add ? FormatStr("调%s%.2lf；", newPrice - oldPrice > kPriceTolerance ? "增" : "减",
                      std::fabs(newPrice - oldPrice))
          : FormatStr("调至%.2lf；", newPrice);
  TsRepriceResult result;
  std::string refusal;
  bool reached = false;  // the tickets were read and written
  bool stored = false;
  {
    CSmWaitWnd wait;
    // The tickets and the row that says so, in one change; a change that re-prices nothing
    // leaves no row.
    stored = SmLoggedChange(
        db, logCode,
        [&] {
          if (!StillPriced(kind, code, newPrice, refusal, db)) return false;
          reached =
              TsRepriceTickets(add, kind, add ? newPrice - oldPrice : newPrice, code, db, result);
          return reached && result.done > 0;
        },
        [&] {
          std::string note =
              FormatStr("%s(%s)调价：%s", code.c_str(), name.c_str(), change.c_str());
          if (!result.refused.empty())
            note += "未能调价的过磅单：" + JoinTexts(result.refused, ",");
          return note;
        });
  }
  TellRepricing(stored, reached, refusal, result);
}
