/*
 * Reads, lists, renames, deletes and copies report entries kept as bbInfo7 rows, keyed by nNo and
 * a backslash-separated sSubNo, together with the related rows in bbInfo through bbInfo7 and
 * SMVAR. A child's descendants are the rows whose sSubNo starts with its number and a backslash;
 * SubtreeCondition selects them and MoveSubtree renumbers them. Update compares an edited entry
 * with its stored form and sends it to UpdateChild or UpdateMaster once CheckStorable accepts the
 * widths. Every change that touches several rows runs inside SmRunInTransaction, whose lambda
 * returns false on any refusal or failed statement.
 */
#include "designer/RiloRptEntry.h"

#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "designer/RiloData.h"
#include "designer/RiloDb.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitCursor.h"

namespace {

// The prefix is added only when the name lacks it, so copying a copy does not repeat it.
constexpr char kCopyPrefix[] = "复件_";

int Refuse(const char* text) {
  SmMessageBox(text, SM_MB_OK);
  return 0;
}

// The condition that selects a child number and its descendants.
std::string SubtreeCondition(CSmDatabase* db, const std::string& subNo) {
  const std::string quoted = db->SqlText(subNo);
  // For subNo '2' this matches '2' and anything starting with '2\', such as '2\1', but not '21'.
  return FormatStr("(sSubNo='%s' Or Left(sSubNo,%d+1)='%s\\')", quoted.c_str(),
                   static_cast<int>(subNo.size()), quoted.c_str());
}

bool MoveSubtree(CSmDatabase* db, int nNo, const std::string& from, const std::string& to) {
  // Keeps the part of each sub number after the old prefix (Mid from oldLength+1, up to 15
  // characters) and puts the new prefix before it, so moving '2' to '5' turns '2\1' into '5\1'. In
  // bbInfo7 only descendants are matched, because UpdateChild has already renamed the entry's own
  // row there.
  const std::string newPrefix = db->SqlText(to);
  const std::string oldPath = db->SqlText(from);
  const int oldLength = static_cast<int>(from.size());
  return db->ExecuteSQL(FormatStr("Update bbInfo6 Set sSubNo='%s'+Mid(sSubNo,%d,15) Where nNo=%d "
                                  "And %s",
                                  newPrefix.c_str(), oldLength + 1, nNo,
                                  SubtreeCondition(db, from).c_str())) &&
         db->ExecuteSQL(FormatStr("Update bbInfo7 Set sSubNo='%s'+Mid(sSubNo,%d,15) Where nNo=%d "
                                  "And Left(sSubNo,%d+1)='%s\\'",
                                  newPrefix.c_str(), oldLength + 1, nNo, oldLength,
                                  oldPath.c_str()));
}

}  // namespace

bool CRiloRptEntry::Load(int nNo, const std::string& subNo, CSmDatabase* db) {
  // Returns false and leaves the members unchanged when the query fails or finds no row; an empty
  // subNo selects the master's row.
  CSmQuery query(0, 0, 2, db);
  if (!query.Open(FormatStr("Select rtrim(sNa),rtrim(srptNo) From bbInfo7 Where nNo=%d And "
                            "sSubNo='%s'",
                            nNo, db->SqlText(subNo).c_str())) ||
      query.IsEOF())
    return false;
  m_nNo = nNo;
  m_subNo = subNo;
  m_name = query.GetString(0);
  m_code = query.GetString(1);
  return true;
}

int CRiloRptEntry::List(const std::string& where, std::vector<CRiloRptEntry>& entries,
                        CSmDatabase* db) {
  // The where text follows the table name as given. Entries are appended, and the returned size
  // includes any already in the vector, while a failed query returns 0.
  CSmQuery query(1, 0, 3, db);
  if (!query.Open("Select nNo,rtrim(sSubNo),rtrim(sNa),rtrim(srptNo) From bbInfo7 " + where))
    return 0;
  for (; !query.IsEOF(); query.MoveNext()) {
    entries.emplace_back(static_cast<int>(query.GetInt(0)), query.GetString(0), query.GetString(1),
                         query.GetString(2));
  }
  return static_cast<int>(entries.size());
}

bool CRiloRptEntry::HasChildCells(int nNo, CSmDatabase* db) {
  // Like every QueryCountInt call here, the text starts after Select.
  return db->QueryCountInt(FormatStr("Count(*) From bbInfo6 Where nNo=%d", nNo)) > 0;
}

bool CRiloRptEntry::CheckStorable() const {
  // Name and code are measured in GBK bytes and the sub number by its string size. The first limit
  // exceeded shows its message and returns SmRefuseStore's result.
  if (GbkSize(m_name) > kSmReportNameWidth)
    return SmRefuseStore(FormatStr("名称超过%zu个字节，不能保存！", kSmReportNameWidth));
  if (GbkSize(m_code) > kSmReportCodeWidth)
    return SmRefuseStore(FormatStr("上报表号超过%zu个字节，不能保存！", kSmReportCodeWidth));
  if (m_subNo.size() > kSmChildNoWidth)
    return SmRefuseStore(FormatStr("子表号超过%zu个字符，不能保存！", kSmChildNoWidth));
  return true;
}

int CRiloRptEntry::Update(const CRiloRptEntry& old, CSmDatabase* db) const {
  // An unchanged entry returns 1 at once. Moving an entry between master and child, or a child to
  // another number, returns 0 without a message.
  if (*this == old) return 1;
  if (!m_subNo.empty() && !old.m_subNo.empty() && m_nNo == old.m_nNo)
    return CheckStorable() ? UpdateChild(old, db) : 0;
  if (m_subNo.empty() && old.m_subNo.empty()) return CheckStorable() ? UpdateMaster(old, db) : 0;
  return 0;
}

int CRiloRptEntry::UpdateChild(const CRiloRptEntry& old, CSmDatabase* db) const {
  // Moving '2' to '2\1' is refused, but moving it to '21' is allowed.
  if (m_subNo.starts_with(old.m_subNo + "\\")) return Refuse("子表不能移到它自己的下级！");
  const bool done = SmRunInTransaction(db, [&] {
    // The entry's own row is renamed first, so a count other than one under the new sub number
    // means another entry already held it.
    if (!db->ExecuteSQL(FormatStr("Update bbInfo7 Set sSubNo='%s',sNa='%s',srptNo='%s' \t\t\t"
                                  "Where nNo=%d And sSubNo='%s'",
                                  db->SqlText(m_subNo).c_str(), db->SqlText(m_name).c_str(),
                                  db->SqlText(m_code).c_str(), m_nNo,
                                  db->SqlText(old.m_subNo).c_str())))
      return false;
    if (db->QueryCountInt(FormatStr("Count(*) From bbInfo7 Where nNo=%d And sSubNo='%s'", m_nNo,
                                    db->SqlText(m_subNo).c_str())) != 1)
      return Refuse("该子表已存在！") != 0;
    // longest is the longest sub number left in the old subtree, or oldLength when none remains.
    // Moving '2' to '55' with a descendant '2\10' gives 2+4-1=5 characters.
    const int oldLength = static_cast<int>(old.m_subNo.size());
    long longest =
        db->QueryCountInt(FormatStr("max(Len(Rtrim(sSubNo))) From bbInfo7 Where nNo=%d "
                                    "And %s",
                                    m_nNo, SubtreeCondition(db, old.m_subNo).c_str()));
    if (longest < 1) longest = oldLength;
    if (static_cast<long>(m_subNo.size()) + longest - oldLength >
        static_cast<long>(kSmChildNoWidth))
      return Refuse("修改成目标表号后表号超长！") != 0;
    // An unchanged sub number needs no move.
    return m_subNo == old.m_subNo || MoveSubtree(db, m_nNo, old.m_subNo, m_subNo);
  });
  return done ? 1 : 0;
}

int CRiloRptEntry::UpdateMaster(const CRiloRptEntry& old, CSmDatabase* db) const {
  const bool done = SmRunInTransaction(db, [&] {
    // The bbInfo row is renumbered first, so a count other than one under the new number means
    // another report held it.
    if (!db->ExecuteSQL(FormatStr("Update bbInfo Set nNo=%d,sNa='%s' Where nNo=%d", m_nNo,
                                  db->SqlText(m_name).c_str(), old.m_nNo),
                        {}, 1))
      return false;
    if (db->QueryCountInt(FormatStr("Count(*) From bbInfo Where nNo=%d", m_nNo)) != 1)
      return Refuse("该报表已存在！") != 0;
    if (!db->ExecuteSQL(FormatStr("Update bbInfo7 Set sNa='%s',srptNo='%s' Where nNo=%d And "
                                  "sSubNo=''",
                                  db->SqlText(m_name).c_str(), db->SqlText(m_code).c_str(),
                                  old.m_nNo)))
      return false;
    // A new number is carried to bbInfo1 through bbInfo7 and to this module's SMVAR rows.
    if (m_nNo != old.m_nNo) {
      for (int table = 1; table <= 7; ++table) {
        if (!db->ExecuteSQL(
                FormatStr("Update bbInfo%d Set nNo=%d Where nNo=%d", table, m_nNo, old.m_nNo)))
          return false;
      }
      if (!db->ExecuteSQL(FormatStr("Update SMVAR Set nNo=%d Where nSoft=%d And nNo=%d", m_nNo,
                                    kSmReportModule, old.m_nNo)))
        return false;
    }
    return true;
  });
  return done ? 1 : 0;
}

bool CRiloRptEntry::Delete(int nNo, const std::string& subNo, CSmDatabase* db) {
  return SmRunInTransaction(db, [&] {
    // A child deletion touches only bbInfo6 and bbInfo7, covering the child and its descendants;
    // the empty suffix below stands for bbInfo.
    if (!subNo.empty()) {
      const std::string where = SubtreeCondition(db, subNo);
      return db->ExecuteSQL(
                 FormatStr("Delete From bbInfo6 Where nNo=%d And %s", nNo, where.c_str())) &&
             db->ExecuteSQL(
                 FormatStr("Delete From bbInfo7 Where nNo=%d And %s", nNo, where.c_str()));
    }
    for (const char* suffix : {"", "1", "2", "3", "4", "5", "6", "7"}) {
      if (!db->ExecuteSQL(FormatStr("Delete From bbInfo%s Where nNo=%d", suffix, nNo)))
        return false;
    }
    return db->ExecuteSQL(
        FormatStr("Delete From SMVAR Where nSoft=%d And nNo=%d", kSmReportModule, nNo));
  });
}

bool CRiloRptEntry::CopyReport(int sourceNo, int& newNo, CSmDatabase* target, CSmDatabase* source) {
  // newNo is set only on success. The source number is kept unless the target already has its
  // master entry. In that case the copy takes one past the target's highest number, so a target
  // holding 12 and 30 gives 31, and its name is cut to kSmReportNameWidth GBK bytes.
  if (source->QueryCountInt(FormatStr("Count(*) From bbInfo Where nNo=%d", sourceNo)) < 1)
    return false;
  CSmWaitCursor wait;
  CRiloData sheet;
  if (!sheet.LoadFromDb(sourceNo, {}, false, source)) return false;
  std::vector<std::string> children;
  source->QueryStrings(
      FormatStr("Select rtrim(sSubNo) From bbInfo7 Where nNo=%d And sSubNo<>''", sourceNo),
      &children, 1);
  int number = sourceNo;
  if (CRiloRptEntry().Load(sourceNo, {}, target)) {
    number = static_cast<int>(target->QueryCountInt("max(nNo) From bbInfo")) + 1;
    if (!sheet.m_reportName.starts_with(kCopyPrefix))
      sheet.m_reportName = GbkCut(kCopyPrefix + sheet.m_reportName, kSmReportNameWidth);
  }
  const bool copied = SmRunInTransaction(target, [&] {
    if (!sheet.SaveToDb(number, {}, false, target)) return false;
    // The same sheet object holds each child in turn, keeping the master's layout while that
    // child's cells are read.
    for (const std::string& child : children) {
      sheet.ReadChildCells(sourceNo, child, true, source);
      if (!sheet.WriteChildCells(number, child, true, target)) return false;
    }
    return true;
  });
  if (copied) newNo = number;
  return copied;
}

int CRiloRptEntry::CopyChildStructure(int sourceNo, const std::string& sourceSubNo, int targetNo,
                                      const std::string& targetSubNo, CSmDatabase* target,
                                      CSmDatabase* source) {
  std::vector<CRiloRptEntry> entries;
  // Copies bbInfo7 entries only, without cells: those below sourceSubNo, or all children when it
  // is empty. Source '2' with entry '2\1' to target '' gives '1'; source '' with '3' to target '5'
  // gives '5\3'; source '2' to target '7' gives '7\1'.
  const std::string where =
      sourceSubNo.empty()
          ? FormatStr("Where nNo=%d And sSubNo<>''", sourceNo)
          : FormatStr("Where nNo=%d And Left(sSubNo,%d+1)='%s\\'", sourceNo,
                      static_cast<int>(sourceSubNo.size()), source->SqlText(sourceSubNo).c_str());
  List(where, entries, source);
  const std::string joint = !targetSubNo.empty() && sourceSubNo.empty() ? "\\" : "";
  const size_t cut = sourceSubNo.size() + (targetSubNo.empty() && !sourceSubNo.empty() ? 1 : 0);
  return SmRunInTransaction(target,
                            [&] {
                              for (const CRiloRptEntry& entry : entries) {
                                CRiloRptEntry copy(targetNo,
                                                   targetSubNo + joint + entry.m_subNo.substr(cut),
                                                   entry.m_name, entry.m_code);
                                // An entry whose new sub number is too long is skipped without
                                // failing the copy.
                                if (copy.m_subNo.size() > kSmChildNoWidth) continue;
                                CRiloRptEntry stored;
                                // An entry already stored at the new sub number is updated in
                                // place; otherwise a new row is inserted after CheckStorable.
                                if (stored.Load(copy.m_nNo, copy.m_subNo, target)) {
                                  if (!copy.Update(stored, target)) return false;
                                  continue;
                                }
                                if (!copy.CheckStorable() ||
                                    !target->ExecuteSQL(FormatStr(
                                        "Insert into bbInfo7(nNo,sSubNo,sNa,srptNo) \t\t\t\t"
                                        "Values(%d,'%s','%s','%s')",
                                        copy.m_nNo, target->SqlText(copy.m_subNo).c_str(),
                                        target->SqlText(copy.m_name).c_str(),
                                        target->SqlText(copy.m_code).c_str())))
                                  return false;
                              }
                              return true;
                            })
             ? 1
             : 0;
}
