#pragma once
// The bank payment report's query dialog answered for a new report of March 2016.
#include <QComboBox>
#include <QLineEdit>
#include <utility>
#include <vector>

#include "platform/SmCommandIds.h"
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
