/*
 * Stores drivers in the DriverDir table: loading, inserting, updating, merging and deleting rows,
 * proposing the next code, and checking a typed record. Update and merge describe the change as a
 * TsCodeChange, with the statements that carry references in gbSheet and jsSheet over to the new
 * code and an optional check that the stored row is still the one a card showed, and hand it to
 * TsUpdateCode or TsMergeCode. A merge also folds the old driver's opening row into the
 * survivor's.
 */
#include "cane/TsDriverRec.h"

#include "cane/TsCodeTable.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmQuery.h"
#include "core/SmString.h"

namespace {

// A load limit in its plain form; false when one is given that is not above 0.
bool FixLoadLimit(std::string& limit) {
  // An empty limit means none and is accepted unchanged.
  if (limit.empty()) return true;
  const double value = StrToDouble(limit);
  // Thousands separators are stripped so the stored text is a plain number; the text is rewritten
  // even when it is then refused.
  limit = ReplaceAll(FormatNumber(value, 0, 0, 4, true), ",", "");
  return value > 0.000001;
}

constexpr int kItems = 15;  // money columns MY0-MY14 of jsSheet

struct DriverTexts {
  DriverTexts(const CTsDriverRec& rec, CSmDatabase* db)
      : KNO(db->SqlText(rec.KNO, 5)),
        NA(db->SqlText(rec.NA, 40)),
        PNO(db->SqlText(rec.PNO, 10)),
        TEL(db->SqlText(rec.TEL, 20)),
        ADR(db->SqlText(rec.ADR, 40)),
        NT(db->SqlText(rec.NT, 60)),
        WG0(db->SqlText(rec.WG0, 10)),
        WG1(db->SqlText(rec.WG1, 10)) {}
  std::string KNO, NA, PNO, TEL, ADR, NT, WG0, WG1;
};

std::string OpeningRows(const std::string& code, CSmDatabase* db) {
  // Opening rows are the jsSheet rows of LB '1' with an empty DH.
  return "From jsSheet Where LB='1' And DH='' And KNO='" + db->SqlText(code) + "'";
}

// A driver keeps one opening row: the old driver's is added into the survivor's, when both
// have one, and removed (the rename moves it otherwise).
bool MergeOpenings(const std::string& oldCode, const std::string& newCode, CSmDatabase* db) {
  const std::string oldRows = OpeningRows(oldCode, db);
  // With no old opening row there is nothing to fold; with no survivor row the code change itself
  // moves the old one.
  if (db->QueryInt("Select Count(*) " + oldRows) < 1) return true;
  if (db->QueryInt("Select Count(*) " + OpeningRows(newCode, db)) < 1) return true;
  std::string sums;
  // Builds sum(MY0),sum(MY1),... through sum(MY14), read back as columns 0 to 14.
  for (int i = 0; i < kItems; ++i) sums += FormatStr("%ssum(MY%d)", i ? "," : "", i);
  CSmQuery query(0, kItems, 0, db);
  if (!query.Open("Select " + sums + " " + oldRows) || query.IsEOF()) return false;
  std::string assign;
  for (int i = 0; i < kItems; ++i)
    assign += FormatStr("%sMY%d=MY%d+%.2lf", i ? "," : "", i, i, query.GetDouble(i));
  query.Close();
  const std::string survivor = "Where LB='1' And DH='' And KNO='" + db->SqlText(newCode) + "'";
  // The old rows are deleted only after the survivor's update succeeded.
  return db->ExecuteSQL("Update jsSheet Set " + assign + " " + survivor) &&
         db->ExecuteSQL("Delete " + oldRows);
}

// A driver's change from `oldCode` to `newCode`: his tickets and money documents follow the
// code; with `shown` the stored old driver must still be the one a card showed.
TsCodeChange DriverChange(const std::string& oldCode, const std::string& newCode,
                          const CTsDriverRec* shown, CSmDatabase* db) {
  const std::string from = db->SqlText(oldCode);
  const std::string to = db->SqlText(newCode, 5);
  TsCodeChange change;
  change.table = "DriverDir";
  change.oldCode = oldCode;
  change.newCode = newCode;
  change.moveReferences = {
      FormatStr("Update gbSheet Set KNO1='%s' Where KNO1='%s'", to.c_str(), from.c_str()),
      FormatStr("Update jsSheet Set KNO='%s' Where LB='1' And KNO='%s'", to.c_str(), from.c_str())};
  if (shown) {
    // The check compares all fields of the stored row; when no row is found, stored.KNO stays
    // empty and the refusal text says so.
    change.stillAsShown = [=](std::string& refusal) {
      CTsDriverRec stored;
      if (TsDriverLoad(stored, oldCode, db) > 0 && stored == *shown) return true;
      refusal = TsChangedElsewhereText(oldCode, stored.KNO.empty());
      return false;
    };
  }
  return change;
}

}  // namespace

int TsDriverSelect(std::vector<CTsDriverRec>& list, const std::string& where,
                   const std::string& order, CSmDatabase* db) {
  list.clear();
  CSmQuery query(0, 0, 8, db);
  // rtrim drops column padding; the column order must match the fields array below.
  const std::string sql = FormatStr(
      "Select rtrim(KNO),rtrim(NA),rtrim(PNO),rtrim(TEL),rtrim(ADR),rtrim(NT),rtrim(WG0),"
      "rtrim(WG1) From DriverDir %s %s",
      where.c_str(), order.c_str());
  // A failed query gives 0 and an empty list, the same as no rows.
  if (!query.Open(sql)) return 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    CTsDriverRec rec;
    std::string* fields[] = {&rec.KNO, &rec.NA, &rec.PNO, &rec.TEL,
                             &rec.ADR, &rec.NT, &rec.WG0, &rec.WG1};
    for (int n = 0; n < 8; ++n) *fields[n] = query.GetString(n);
    list.push_back(rec);
  }
  return static_cast<int>(list.size());
}

int TsDriverLoad(CTsDriverRec& rec, const std::string& code, CSmDatabase* db) {
  std::vector<CTsDriverRec> list;
  // rec is left untouched when no driver has the code.
  const int count = TsDriverSelect(list, TsCodeWhere(code, db), {}, db);
  if (count > 0) rec = list.front();
  return count;
}

int TsDriverLoadAll(std::vector<CTsDriverRec>& list, CSmDatabase* db) {
  return TsDriverSelect(list, {}, "Order By KNO", db);
}

bool TsDriverInsert(const CTsDriverRec& rec, CSmDatabase* db) {
  const DriverTexts t(rec, db);
  const std::string insert = FormatStr(
      "Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) "
      "Values('%s','%s','%s','%s','%s','%s','%s','%s')",
      t.KNO.c_str(), t.NA.c_str(), t.PNO.c_str(), t.TEL.c_str(), t.ADR.c_str(), t.NT.c_str(),
      t.WG0.c_str(), t.WG1.c_str());
  return TsInsertUnique(db, insert, "DriverDir", rec.KNO);
}

bool TsDriverUpdate(const CTsDriverRec& rec, const std::string& oldCode, CSmDatabase* db,
                    bool* taken, const CTsDriverRec* shown,
                    const std::function<bool(std::string& refusal)>& alongside, bool* stale) {
  const DriverTexts t(rec, db);
  TsCodeChange change = DriverChange(oldCode, rec.KNO, shown, db);
  change.update = FormatStr(
      "Update DriverDir Set KNO='%s',NA='%s',PNO='%s',TEL='%s',ADR='%s',NT='%s',WG0='%s',"
      "WG1='%s' Where KNO='%s'",
      t.KNO.c_str(), t.NA.c_str(), t.PNO.c_str(), t.TEL.c_str(), t.ADR.c_str(), t.NT.c_str(),
      t.WG0.c_str(), t.WG1.c_str(), db->SqlText(oldCode).c_str());
  change.alongside = alongside;
  return TsUpdateCode(db, change, taken, stale);
}

bool TsDriverMerge(const CTsDriverRec& shown, const std::string& newCode, CSmDatabase* db,
                   bool* stale) {
  TsCodeChange change = DriverChange(shown.KNO, newCode, &shown, db);
  // Captured by reference, so it must run within TsMergeCode, while shown and newCode are still
  // alive.
  change.beforeMerge = [&] { return MergeOpenings(shown.KNO, newCode, db); };
  return TsMergeCode(db, change, stale);
}

bool TsDriverDelete(const std::string& code, CSmDatabase* db) {
  const std::string c = db->SqlText(code);
  // The driver is referenced by tickets in gbSheet.KNO1 and by jsSheet rows of LB '1'; these are
  // the two counts passed.
  return TsDeleteUnreferenced(db, "Delete From DriverDir Where KNO='" + c + "'",
                              {"Select Count(*) From gbSheet Where KNO1='" + c + "'",
                               "Select Count(*) From jsSheet Where LB='1' And KNO='" + c + "'"});
}

std::string TsDriverNextCode(CSmDatabase* db) {
  return TsNextCode(db, "DriverDir", TsGetIntParam(TsIntParam::DriverCodeLen));
}

SmRefusal TsDriverCheck(CTsDriverRec& rec) {
  using R = SmRefusal;
  // The code is fixed to DriverCodeLen digits; an unfit one is refused on the code field.
  if (!FixNumberText(rec.KNO, TsGetIntParam(TsIntParam::DriverCodeLen), false))
    return R::Stop(kTsDriverFieldCode, "代码不合适，请重输！");
  if (TrimChars(rec.NA).empty()) return R::Stop(kTsDriverFieldName, "姓名不能为空，请重输！");
  if (!FixLoadLimit(rec.WG0)) return R::Stop(kTsDriverFieldLowLimit, "限载数应大于0，请重输！");
  if (!FixLoadLimit(rec.WG1)) return R::Stop(kTsDriverFieldHighLimit, "限载数应大于0，请重输！");
  // With both limits given, a lower above the upper is refused on the lower field, e.g. 20 and 10
  // tonnes.
  if (!rec.WG0.empty() && !rec.WG1.empty() && StrToDouble(rec.WG0) > StrToDouble(rec.WG1))
    return R::Stop(kTsDriverFieldLowLimit, "限载数倒置，请重输！");
  // An empty refusal means the record passed.
  return {};
}
