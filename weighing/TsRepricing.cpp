// Re-pricing the open tickets of a variety or a place after its price changed: the question,
// the change that checks the price again and rewrites the tickets with its log row, and what the
// clerk reads after it.
#include "weighing/TsRepricing.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "app/SmOpLog.h"
#include "cane/TsAdrRec.h"
#include "cane/TsCaneContext.h"
#include "cane/TsCodeTable.h"
#include "cane/TsGp.h"
#include "core/SmDatabase.h"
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

// Tickets written by one statement of the whole rewrite.
constexpr size_t kTicketsPerInsert = 100;

// The failure of the last statement stops the re-pricing when no other ticket would be written
// either (the disk, the file, the connection): said, and true.
bool StopsAll(CSmDatabase* db) {
  const SmDbFailure failure = db->LastFailure();
  if (failure == SmDbFailure::Other || failure == SmDbFailure::Duplicate) return false;
  db->ReportLastFailure();
  return true;
}

// Every ticket rewritten at once, in a nested transaction: their rows deleted by one statement
// and written again many a statement. False, with nothing of it kept, when a statement failed
// or the tickets are no longer all there; `stopped` when the failure stops every ticket.
bool RewriteAll(const std::vector<CTsgbRec>& priced, const std::string& where, CSmDatabase* db,
                bool& stopped) {
  return SmRunInTransaction(db, [&] {
    const auto failed = [&] {
      stopped = StopsAll(db);
      return false;
    };
    if (!db->ExecuteSQL("Delete From gbSheet " + where, {}, 128, false)) return failed();
    // One settled or deleted meanwhile: the tickets go one by one.
    if (db->RowsChanged() != static_cast<long long>(priced.size())) return false;
    const std::string head = "Insert Into gbSheet(" + CTsgbRec::ColumnList() + ") Values";
    for (size_t first = 0; first < priced.size(); first += kTicketsPerInsert) {
      std::string sql = head;
      const size_t end = std::min(priced.size(), first + kTicketsPerInsert);
      for (size_t n = first; n < end; ++n)
        sql += (n == first ? "" : ",") + priced[n].InsertValues(db);
      if (!db->ExecuteSQL(sql, {}, 128, false)) return failed();
      CSmWaitWnd::KeepPainted();
    }
    return true;
  });
}

// The tickets one by one, each in a nested transaction of its own, which costs the server two
// round trips more a ticket: a ticket the engine refuses keeps its price and is named in
// `result`, and the others go on. False when a failure stops every ticket.
bool RewriteEach(const std::vector<CTsgbRec>& priced, const std::string& where, CSmDatabase* db,
                 TsRepriceResult& result) {
  bool stopped = false;
  for (const CTsgbRec& ticket : priced) {
    std::string refusal;
    const auto refused = [&] {
      stopped = StopsAll(db);
      refusal = db->LastError();
      return false;
    };
    const bool rewritten = SmRunInTransaction(db, [&] {
      const std::string one = where + " And DH='" + db->SqlText(ticket.DH) + "'";
      if (!db->ExecuteSQL("Delete From gbSheet " + one, {}, 128, false)) return refused();
      // Settled or deleted meanwhile (a ticket that came open after the lock): left alone.
      if (db->RowsChanged() == 0) return false;
      return db->ExecuteSQL(ticket.InsertStatement(db), {}, 128, false) || refused();
    });
    if (stopped) return false;
    CSmWaitWnd::KeepPainted();
    if (rewritten) {
      ++result.done;
    } else if (!refusal.empty()) {
      result.refused.push_back(TrimChars(ticket.DH));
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
    // The tickets stay open and of this code until the change ends (the server's row locks; the
    // data file's write lock holds them already).
    if (!db->LockRows("gbSheet", "DH", where)) return false;
    std::vector<CTsgbRec> priced;
    CTsgbRec().Select(where, "Order By DH", priced, db);
    if (db->Spoiled()) return false;  // the query has said why
    // One calculator for every ticket: the formulas, the evaluator and the master data the
    // formulas read are taken once.
    CTsgbItemCalc calc(TsCaneContextFromApp(db));
    for (CTsgbRec& ticket : priced) ticket.SetPrice(add, kind, price, calc);
    CSmWaitWnd::KeepPainted();
    // The engine refuses a ticket seldom: all at once first, one by one only when that fails.
    bool stopped = false;
    if (RewriteAll(priced, where, db, stopped)) {
      result.done = static_cast<int>(priced.size());
      return true;
    }
    return !stopped && RewriteEach(priced, where, db, result);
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
