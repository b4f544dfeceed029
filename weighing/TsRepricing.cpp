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

bool TsRepriceTickets(bool add, int kind, double price, const std::string& code, CSmDatabase* db,
                      TsRepriceResult& result) {
  CSmWaitWnd wait;
  result = {};
  const std::string where = TsgbPricedWhere(kind, code, db);
  return SmRunInTransaction(db, [&] {
    // The tickets stay open and of this code until the change ends (the server's row locks; the
    // data file's write lock holds them already).
    if (!db->LockRows("gbSheet", "DH", where)) return false;
    std::vector<CTsgbRec> tickets;
    CTsgbRec().Select(where, "Order By DH", tickets, db);
    if (db->Spoiled()) return false;  // the query has said why
    bool stopped = false;
    for (CTsgbRec& ticket : tickets) {
      std::string refusal;
      // Each ticket's delete and insert stand or fall together in a nested transaction: a ticket
      // the engine refuses keeps its price, and the others go on.
      const auto refused = [&] {
        const SmDbFailure failure = db->LastFailure();
        // The disk, the file or the connection: no other ticket would be written either.
        stopped = failure != SmDbFailure::Other && failure != SmDbFailure::Duplicate;
        if (stopped) db->ReportLastFailure();
        refusal = db->LastError();
        return false;
      };
      const bool rewritten = SmRunInTransaction(db, [&] {
        const std::string one = where + " And DH='" + db->SqlText(ticket.DH) + "'";
        if (!db->ExecuteSQL("Delete From gbSheet " + one, {}, 128, false)) return refused();
        // Settled or deleted meanwhile (a ticket that came open after the lock): left alone.
        if (db->RowsChanged() == 0) return false;
        ticket.SetPrice(add, kind, price, db);
        return db->ExecuteSQL(ticket.InsertStatement(db), {}, 128, false) || refused();
      });
      if (stopped) return false;
      if (rewritten) {
        ++result.done;
      } else if (!refusal.empty()) {
        result.refused.push_back(TrimChars(ticket.DH));
        if (result.reason.empty()) result.reason = refusal;
      }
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
