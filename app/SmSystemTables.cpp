// The shell's tables of every data file, the rows a new data file starts with, and the
// application's operations that walk over every registered data type.
#include "app/SmSystemTables.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/SmApp.h"
#include "app/SmDateArray.h"
#include "app/SmOpLog.h"
#include "app/SmOperator.h"
#include "core/SmCsRecord.h"
#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "platform/SmMessage.h"
#include "ui/SmPrintInfo.h"

namespace {

// Keeps the first name given for each code, in order; pairs past the shorter list are dropped.
template <class Code>
void KeepFirstOfEachCode(std::vector<Code>& codes, CSmStringList& names) {
  std::vector<Code> keptCodes;
  CSmStringList keptNames;
  for (size_t i = 0; i < codes.size() && i < names.size(); ++i) {
    // Example: codes {1, 2, 1} with names {a, b, c} leave codes {1, 2} and names {a, b}.
    if (std::find(keptCodes.begin(), keptCodes.end(), codes[i]) != keptCodes.end()) continue;
    keptCodes.push_back(codes[i]);
    keptNames.push_back(names[i]);
  }
  codes = std::move(keptCodes);
  names = std::move(keptNames);
}

// The server text of a statement: the same with "LONG"/"Long" as "INT".
std::string ServerText(std::string text) {
  // Only these two spellings are replaced, and the search goes on from where the replacement was
  // made: "PY LONG" becomes "PY INT" and "nFlag Long" becomes "nFlag INT".
  for (const char* word : {"LONG", "Long"}) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
      text.replace(at, 4, "INT");
    }
  }
  return text;
}

// Gives ExecuteSQL two texts, the original and the INT form; CSmDatabase chooses which one runs.
void Run(CSmDatabase* db, const std::string& jet) {
  db->ExecuteSQL(jet, ServerText(jet));
}

// The widths as text, to splice into the CREATE TABLE statements; WidenColumn uses the same
// constants.
const std::string kOperatorNameWidth = std::to_string(kSmOperatorNameWidth);
const std::string kPasswordWidth = std::to_string(kSmStoredPasswordWidth);

// Columns of older data files that are too narrow for what the program stores there; the
// data file's engine does not enforce text widths, the server kinds are widened in place.
void WidenColumn(CSmDatabase* db, const std::string& table, const std::string& column, int width) {
  // Kind 0, the kind SmCreateYearFile opens for a local data file, is left alone.
  if (db->GetKind() == 0) return;
  int length = 0;
  // Only an existing column shorter than width is altered, so repeating this on every open changes
  // nothing after the first time.
  if (!db->TableExists(table) || !db->ColumnExists(table, column, &length) || length >= width) {
    return;
  }
  const std::string statement =
      FormatStr("Alter Table %s Alter Column %s Char(%d)", table.c_str(), column.c_str(), width);
  // The same text goes to both engines.
  db->ExecuteSQL(statement, statement);
}

// Keys two workstations must never write twice: the engine refuses the second row, whatever
// either station counted before it wrote.
const SmUniqueKey kUniqueKeys[] = {
    {"OPR", "OPR_OPNO", "OPNO", "操作员代码"},
    {"PWR", "PWR_OPNO_PWR", "OPNO,PWR", "操作员的操作权限"},
    {"SmTask", "SmTask_nTask", "nTask", "工作段号"},
    {"SmLogOp", "SmLogOp_sOp", "sOp", "日志中的操作员"},
};

// The shell's tables of every data file, made with the file (SYSTAB is checked before them).
const SmKeptTable kShellTables[] = {
    {"SysCsTab", "系统参数表"},
    {"OPR", "操作员表"},
    {"PWR", "操作权限表"},
    {"SmFormList", "表单目录表"},
    {"SmFormFormula", "表单栏目表"},
    {"SmFormTopWord", "表单表头表"},
    {"SmFormHeadNote", "表单页眉页脚表"},
    {"SMVAR", "报表变量表"},
    {"SmTask", "工作段表"},
    {"SmLog", "操作日志表"},
    {"SmLogOp", "日志操作员表"},
};

}  // namespace

// Returns the first missing table. Data types are asked in order, and only while nothing is
// missing yet, so the result names one table or is empty.
std::string CSmApp::MissingTable(CSmDatabase* db) {
  std::string missing = SmMissingTable(db, kShellTables, false);
  for (CSmDataType* type : m_dataTypes) {
    if (missing.empty()) missing = type->MissingTable(db);
  }
  return missing;
}

void CSmApp::CreateSystemTables(CSmDatabase* db) {
  // An existing SYSTAB means the shell tables were made, so this step makes nothing again on a
  // later open.
  if (!db || db->TableExists("SYSTAB")) return;
  Run(db,
      "CREATE TABLE SYSTAB(NA CHAR(40),KJ CHAR(8),AN CHAR(10),PY LONG,MM LONG,JT CHAR(3),"
      "T1 CHAR(8),T13 CHAR(8))");
  Run(db, "CREATE TABLE SYSCSTAB(CS LONG,CSN LONG,CSNA CHAR(200),CSVAL CHAR(200))");
  Run(db, "CREATE Index SYSCSTAB On SysCsTab(CS)");
  // Stores the database kind and the program's data version as text.
  Run(db, FormatStr("Insert Into SysCsTab(CS,CSN,CSNA,CSVAL) Values(9133,1,'%d','%d')",
                    db->GetKind(), GetDataVersion()));
  Run(db, "CREATE TABLE OPR(OPNO CHAR(3),NA CHAR(" + kOperatorNameWidth + "),PSD CHAR(" +
              kPasswordWidth + "))");
  Run(db, "CREATE TABLE PWR(OPNO CHAR(3),PWR CHAR(4))");
  Run(db, "CREATE INDEX PWR ON PWR(OPNO)");
  Run(db,
      "CREATE TABLE SmFormList(nFlag Long,nForm Long,sFna Char(200),nOpen Long,"
      "nTopNum Long)");
  Run(db,
      "CREATE TABLE SmFormFormula(nFlag Long,nForm Long,nCol Long,nType Long,nFact Long,"
      "nLess Long,nMore Long,sFormula Char(200))");
  Run(db,
      "CREATE TABLE SmFormTopWord(nFlag Long,nForm Long,nCol1 Long,nRow1 Long,nCol2 Long,"
      "nRow2 Long,sWords Char(100))");
  Run(db,
      "CREATE TABLE SmFormHeadNote(nFlag Long,nForm Long,bIsTail Long,nRow Long,"
      "nColPecent Long,bIsUse Long,bIsSystem Long,sNote Char(20),sWords Char(200))");
  Run(db,
      "CREATE TABLE SMVAR(nSoft Long,nNo Long,SVAR CHAR(10),SEXP CHAR(200),SNOTE CHAR(60),"
      "NTYPE Long)");
  Run(db, "Create Index SMVAR On SMVAR(nSoft,nNo)");
}

// Runs on a new or opened database. It makes the tables first, then widens columns that older
// files have too narrow, adds the unique keys once their tables exist, and lastly makes each data
// type's tables.
void CSmApp::AfterOpen(CSmDatabase* db) {
  if (!db) return;
  CreateSystemTables(db);
  CSmPrintInfo::CreateSmFontTable(db);
  CSmPrintInfo::CreateSmPageSetTable(db);
  CSmOpLog::CreateTables(db);
  WidenColumn(db, "OPR", "NA", kSmOperatorNameWidth);
  WidenColumn(db, "OPR", "PSD", kSmStoredPasswordWidth);
  WidenColumn(db, "SmLog", "sOp", kSmLogOperatorWidth);
  WidenColumn(db, "SmLogOp", "sOp", kSmLogOperatorWidth);
  SmEnsureUniqueKeys(db, kUniqueKeys);
  for (CSmDataType* type : m_dataTypes) type->CreateTables(db);
  // A year an earlier version made on a server compares its texts in the order of the server's
  // locale; from here on in byte order, as the tables made since and the data file.
  db->GiveTextsByteOrder();
}

// Fills a newly made database: one SYSTAB row for the year, operators 101 and 102 with the encoded
// empty password, right 0001 for 101 only, and each other listed right for 102.
void CSmApp::InsertDefaultRows(CSmDatabase* db, int year) {
  if (!db) return;
  db->ExecuteSQL(
      FormatStr("INSERT INTO SYSTAB(NA,KJ,PY,MM,AN,JT,T1,T13) \t\tVALUES('××单位','×××',"
                "%d,0,'','031','×××','')",
                year));
  const std::pair<const char*, const char*> operators[] = {{"101", "管理员"}, {"102", "×××"}};
  for (const auto& [number, name] : operators) {
    db->ExecuteBound("Insert Into OPR(OPNO,NA,PSD) Values(?,?,?)", {},
                     {SmDbValue::OfText(number), SmDbValue::OfText(name),
                      SmDbValue::OfText(SmEncodePassword(""))});
  }
  db->ExecuteSQL("INSERT INTO PWR(OPNO,PWR) VALUES('101','0001')");
  CSmStringList codes;
  CSmStringList names;
  GetRightList(codes, names);
  // Starting at index 1 skips the first right, which the operator dialog shows only to the
  // administrator.
  for (size_t i = 1; i < codes.size(); ++i) {
    // 4 is passed as the width, which matches PWR.PWR CHAR(4).
    db->ExecuteSQL("INSERT INTO PWR(OPNO,PWR) VALUES('102','" + db->SqlText(codes[i], 4) + "')");
  }
  CSmDateArray::WriteDefaultBizMonths(db, year);
  for (CSmDataType* type : m_dataTypes) type->SetDefaultVariables(db, year);
}

// The built-in rights come first, then each type's extra rights. Duplicates are dropped keeping
// the first name, and only after that are the document rights appended, so those are not
// deduplicated. The order is kept, so "0001" stays at index 0 when types only append.
void CSmApp::GetRightList(CSmStringList& codes, CSmStringList& names) {
  codes = {"0001", "0006", "0003", "0004", "0005", "0007"};
  names = {"系统管理",         "数据备份",     "数据关系检测",
           "数据关系主题操纵", "特殊打印设置", "SQL语言数据维护"};
  for (CSmDataType* type : m_dataTypes) type->GetExtraRights(codes, names);
  KeepFirstOfEachCode(codes, names);
  for (CSmDataType* type : m_dataTypes) {
    CSmStringList items;
    CSmStringList itemNames;
    type->GetDocumentRights(items, itemNames);
    for (size_t i = 0; i < items.size() && i < itemNames.size(); ++i) {
      codes.push_back(SmRightCode(type->m_number, items[i]));
      names.push_back(itemNames[i]);
    }
  }
}

namespace {

// The statements of every place a column's code is stored, with their conditions.
template <typename Build>
void ForEachPlace(const std::vector<CSmDataType*>& types, const std::string& column,
                  Build&& build) {
  // Returning false from build ends the whole walk, the remaining types included.
  for (CSmDataType* type : types) {
    CSmStringList tables, columns, jetConditions, serverConditions;
    type->GetCodeReferences(column, tables, columns, jetConditions, serverConditions);
    for (size_t i = 0; i < tables.size() && i < columns.size(); ++i) {
      const std::string jetCond = i < jetConditions.size() ? jetConditions[i] : std::string();
      std::string serverCond = i < serverConditions.size() ? serverConditions[i] : std::string();
      // An empty server condition falls back to the jet condition.
      if (serverCond.empty()) serverCond = jetCond;
      if (!build(tables[i], columns[i], jetCond, serverCond)) return;
    }
  }
}

std::string WithCondition(std::string statement, const std::string& condition) {
  if (!condition.empty()) statement += " And " + condition;
  return statement;
}

}  // namespace

// Returns true when no place holds the value, and also when there is no database. A given value is
// compared as a number; otherwise text is quoted through SqlText. The walk stops at the first
// place whose count is above 0.
bool CSmApp::CountWhere(CSmDatabase* db, const std::string& column, const std::string& text,
                        const int* value) {
  if (!db) return true;
  const std::string valueText = value ? std::to_string(*value) : "'" + db->SqlText(text) + "'";
  bool unused = true;
  ForEachPlace(
      m_dataTypes, column,
      [&](const std::string& table, const std::string& col, const std::string& jetCond,
          const std::string& serverCond) {
        const std::string base =
            "SELECT COUNT(*) from " + table + " where " + col + "=" + valueText;
        if (db->QueryInt(WithCondition(base, jetCond), WithCondition(base, serverCond)) > 0) {
          unused = false;
          return false;
        }
        return true;
      });
  return unused;
}

// Numbers are used only when both old and new values are given; otherwise both sides are quoted
// texts. A failed update stops the remaining places.
void CSmApp::UpdateWhere(CSmDatabase* db, const std::string& column, const std::string& oldText,
                         const std::string& newText, const int* oldValue, const int* newValue) {
  if (!db) return;
  const bool numbers = oldValue && newValue;
  const std::string oldV = numbers ? std::to_string(*oldValue) : "'" + db->SqlText(oldText) + "'";
  const std::string newV = numbers ? std::to_string(*newValue) : "'" + db->SqlText(newText) + "'";
  ForEachPlace(m_dataTypes, column,
               [&](const std::string& table, const std::string& col, const std::string& jetCond,
                   const std::string& serverCond) {
                 const std::string base =
                     "update " + table + " set " + col + "=" + newV + " where " + col + "=" + oldV;
                 // Inside a caller's transaction a failed statement ends the work.
                 return db->ExecuteSQL(WithCondition(base, jetCond),
                                       WithCondition(base, serverCond));
               });
}

// Copies each listed table that both databases have. It returns false if any copy failed, but
// still copies the rest, then calls each data type's hook.
bool CSmApp::CopySystemTables(CSmDatabase* source, CSmDatabase* target) {
  if (!source || !target) return false;
  bool whole = true;
  for (const char* table :
       {"OPR", "PWR", "SMFONT", "SMPAGESET", "FIELDWIDTH", "SmFormList", "SmFormFormula",
        "SmFormTopWord", "SmFormHeadNote", "SysCsTab", "SMVAR"}) {
    // A table the source has not got yet (the print tables are made on first use) has nothing
    // to give.
    if (!source->TableExists(table) || !target->TableExists(table)) continue;
    // CopyTable is called before whole is tested, so an earlier failure does not skip later
    // tables.
    whole = CSmDatabase::CopyTable(source, target, table) && whole;
  }
  for (CSmDataType* type : m_dataTypes) type->AfterCopySystemTables(source, target);
  return whole;
}

// Within one type, codes above 99 are deduplicated by their last two digits: 105 and 205 share the
// mark " 5 ", so only the first is listed. Codes 0 to 99 are never skipped. Each code kept becomes
// type number * 1000 + code, so type 3 with code 105 gives 3105.
void CSmApp::ListCarryOverItems(std::vector<int>& codes, CSmStringList& captions,
                                CSmStringList& tables) {
  codes.clear();
  captions.clear();
  tables.clear();
  for (CSmDataType* type : m_dataTypes) {
    std::vector<int> typeCodes;
    CSmStringList typeCaptions, typeTables;
    type->ListCarryOverItems(typeCodes, typeCaptions, typeTables);
    std::string seen;
    const size_t count = std::min({typeCodes.size(), typeCaptions.size(), typeTables.size()});
    for (size_t i = 0; i < count; ++i) {
      const int code = typeCodes[i];
      if (code > 99) {
        // The spaces around the mark keep " 5 " from matching inside " 15 ".
        const std::string mark = FormatStr(" %d ", code % 100);
        if (seen.find(mark) != std::string::npos) continue;
        seen += mark;
      }
      codes.push_back(type->m_number * 1000 + code);
      captions.push_back(typeCaptions[i]);
      tables.push_back(typeTables[i]);
    }
  }
}

int CSmApp::GetLogTaskNames(std::vector<int>& codes, CSmStringList& names) {
  codes = {0, 1, 2, 3, 5, 6, 7, 19, 10, 11, 12, 13, 14, 15, 16, 17, 18, 27, 22, 23, 25, 26};
  names = {"操作员注册", "结束工作",       "年度文件信息",   "口令更改",   "建新年度数据文件",
           "年末转账",   "设置业务月",     "设置相关账套",   "操作员管理", "操作日志清理",
           "新建文档",   "打开文档",       "文档模板",       "文档属性",   "文档页面设置",
           "打印文档",   "自定位套打",     "保存成文本文档", "数据备份",   "数据恢复",
           "数据关系",   "SQL语言数据维护"};
  for (CSmDataType* type : m_dataTypes) type->GetLogTaskNames(codes, names);
  // The count returned is taken after duplicates are dropped, with the built-in names winning.
  KeepFirstOfEachCode(codes, names);
  return static_cast<int>(codes.size());
}

// The file is folder/year.ext. It is refused when it already exists, and a file that does not end
// with exactly one SYSTAB row is removed again.
bool SmCreateYearFile(CSmApp& app, const std::string& folder, int year, std::string* path) {
  // "tsd" is used when the application gives no extension.
  const std::string ext = app.GetDataFileExt().empty() ? "tsd" : app.GetDataFileExt();
  const std::string file = FormatStr("%s/%d.%s", folder.c_str(), year, ext.c_str());
  if (path) *path = file;
  if (QFileInfo::exists(QString::fromStdString(file))) return false;
  CSmDatabase db(0);
  if (!db.CreateDatabase(CSmConnInfo(0), file)) return false;
  app.AfterOpen(&db);
  app.InsertDefaultRows(&db, year);
  const bool made = db.TableExists("SYSTAB") && db.QueryInt("Select Count(*) From SYSTAB") == 1;
  db.Close();
  if (!made) QFile::remove(QString::fromStdString(file));
  return made;
}
