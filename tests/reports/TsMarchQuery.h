/*
 * Fills the query dialog's six date fields with 2016-03-01 to 2016-03-31, typing the month and day
 * with a leading zero; nothing is pressed, so the caller confirms.
 */
#pragma once
// The statistics' query dialog given the whole of March 2016.
#include <QWidget>

#include "reports/TsReportQueryDlg.h"
#include "tests/common/SmModalScript.h"

inline void TsTypeMarch2016(QWidget* dlg) {
  Type(dlg, CTsReportQueryDlg::kDateFrom, "2016");
  Type(dlg, CTsReportQueryDlg::kDateFromMonth, "03");
  Type(dlg, CTsReportQueryDlg::kDateFromDay, "01");
  Type(dlg, CTsReportQueryDlg::kDateTo, "2016");
  Type(dlg, CTsReportQueryDlg::kDateToMonth, "03");
  Type(dlg, CTsReportQueryDlg::kDateToDay, "31");
}
