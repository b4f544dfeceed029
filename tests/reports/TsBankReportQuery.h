#pragma once
// The bank payment report's query dialog answered for a new report of March 2016.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc8.h"
#include "reports/TsReportQueryDlg.h"
#include "tests/common/SmModalScript.h"

// A new batch's report of March 2016 for the farmers `region` filters ("" for all).
inline void TsNewMarchBankReport(QWidget* dlg, const char* region) {
  Control<QComboBox>(dlg, CTsReportQueryDlg8::kBatchList)->setCurrentIndex(0);
  static_cast<CTsReportQueryDlg8*>(dlg)->OnBatchCloseUp();
  using D = CTsReportQueryDlg8;
  for (const auto& [id, text] :
       std::vector<std::pair<int, const char*>>{{D::kDateFrom, "2016"},
                                                {D::kDateFromMonth, "3"},
                                                {D::kDateFromDay, "1"},
                                                {D::kDateTo, "2016"},
                                                {D::kDateToMonth, "3"},
                                                {D::kDateToDay, "31"},
                                                {D::kFarmerFilter, region}}) {
    Control<QLineEdit>(dlg, id)->setText(QString::fromUtf8(text));
  }
  Press(dlg, SM_ID_OK);
}

// Exports the name, bank columns and paid amount of `doc` to `path` through its text file wizard;
// the question that stands as 完成 writes is answered Yes, `meanwhile` running with its text, and
// `atFinish` runs just before 完成 is pressed. A refused 完成 leaves the wizard with 取消.
inline void TsExportBankColumns(CTsReportDoc8* doc, const std::string& path,
                                const std::function<void(const std::string&)>& meanwhile,
                                const std::function<void()>& atFinish = {}) {
  CModalScript script;
  script.Then(847, [&](QWidget* dlg) {
    auto* sheet = static_cast<CSaveAsTextSheet*>(dlg);
    CSaveAsTextColList* list = sheet->Page1()->List();
    const int count = list->RowCount();
    for (int row = 0; row < count; ++row) list->SetCheck(row, row < 4 || row == count - 1);
    Click(dlg, CSaveAsTextSheet::kNext);
    Click(dlg, CSaveAsTextSheet::kNext);
    Control<QLineEdit>(dlg, CSaveAsTextSheet::kFileName)->setText(QString::fromStdString(path));
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    CSmMessageService::Instance().WhileNextShown(meanwhile);
    if (atFinish) atFinish();
    Click(dlg, CSaveAsTextSheet::kFinish);
    if (dlg->isVisible()) Click(dlg, SM_ID_CANCEL);
  });
  doc->SaveAsText();
  EXPECT_TRUE(script.Done());
}
