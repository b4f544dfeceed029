#include "app/SmDataType.h"

#include <QWidget>
#include <sstream>

#include "app/SmApp.h"
#include "app/SmVar.h"
#include "core/SmDatabase.h"
#include "core/SmRegKey.h"
#include "platform/SmDocument.h"

bool SmItemHoldsRows(CSmDatabase* db, const std::string& tables) {
  std::istringstream names(tables);
  for (std::string table; names >> table;) {
    if (db->TableExists(table) && !db->TablesAreEmpty(table)) return true;
  }
  return false;
}

std::string SmMissingTable(CSmDatabase* db, std::span<const SmKeptTable> tables, bool noneIsNew) {
  const SmKeptTable* missing = nullptr;
  bool any = false;
  for (const SmKeptTable& table : tables) {
    if (db->TableExists(table.name)) {
      any = true;
    } else if (!missing) {
      missing = &table;
    }
  }
  if (!missing || (noneIsNew && !any)) return {};
  return std::string(missing->caption) + "（" + missing->name + "）";
}

// The page window may sit in the template box by now; deleting it takes it out of there.
CSmDataType::~CSmDataType() {
  delete m_page.data();
}

std::string CSmDataType::TabLabelValueName() const {
  return "tablabel_" + std::to_string(m_number);
}

// The label lives under the selected module's program key: before a descriptor is chosen there
// is nothing to read (start-up reads the labels again once it is).
void CSmDataType::LoadTabLabel() {
  CSmApp* app = SmGetApp();
  if (!app || app->GetDocType().empty()) return;
  std::string label;
  if (CSmRegKey().Open(SM_HKEY_CURRENT_USER, app->GetSmRegKey(), TabLabelValueName(), label)) {
    m_tabLabel = label;
  }
}

// Stored under the program key, where LoadTabLabel reads it, so that a renamed tab keeps its
// label at the next start.
bool CSmDataType::SaveTabLabel() {
  CSmApp* app = SmGetApp();
  if (!app) return false;
  return CSmRegKey().SetValue(SM_HKEY_CURRENT_USER, app->GetSmRegKey(), TabLabelValueName(),
                              m_tabLabel);
}

void CSmDataType::Register(std::unique_ptr<CSmMultiDocTemplate> docTemplate) {
  CSmApp* app = SmGetApp();
  if (!app) return;
  app->m_dataTypes.push_back(this);
  if (docTemplate) app->m_docManager.AddDocTemplate(std::move(docTemplate));
}

// The variables of this module's group 0 are replaced by the module's defaults.
void CSmDataType::SetDefaultVariables(CSmDatabase* db, int /*year*/) {
  CSmVarTable vars;
  vars.m_nSoft = m_number;
  vars.m_nNo = 0;
  vars.SetDefaults();
  vars.SaveToDb(db);
}

int CSmDataType::CanCarryOver(int /*subCode*/, int /*item*/, const std::string& caption,
                              const std::string& tables, CSmDatabase* /*source*/,
                              CSmDatabase* target, std::string& message) {
  message.clear();
  if (!target || !SmItemHoldsRows(target, tables)) return 0;
  message = caption + "：已有记录，不能结转！";
  return -1;
}
