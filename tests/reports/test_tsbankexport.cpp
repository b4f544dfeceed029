// Two stations and the export of the bank payment report, on the data file and the server:
// another station settles a slip of the period while the clerk is in the text file wizard. The
// batch marks what the report showed and the file holds, or nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "core/SmString.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc1.h"
#include "reports/TsReportDoc8.h"
#include "reports/TsReportQueryDlg.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestRows.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/reports/TsBankReportQuery.h"
#include "tests/reports/TsReportDirs.h"
#include "tests/reports/TsSettlementFixture.h"
#include "ui/SmPrinterService.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsRec.h"

namespace {

class TsBankExportStationsTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    SmResetMessages();
    CSmPrinterService::Instance().Reset();
    TsInstallReports();
    ASSERT_TRUE(m_app.Start(2016, "1633 1634 ", GetParam()));
    m_db = m_app.m_env.GetDatabase();
    m_app.m_env.SetOperatorNo("101");
    std::vector<std::string> rows = TsReportDirectoryRows();
    for (const std::string& row : TsSettlementRows()) rows.push_back(row);
    rows.push_back("Update NHDir Set BkNO='B01',BkHO='6222001',BkNA='张三户' Where KNO='10101001'");
    rows.push_back("Update NHDir Set BkNO='',BkHO='6222003',BkNA='' Where KNO='20101001'");
    for (const std::string& sql : rows) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  }
  void TearDown() override { m_app.Stop({272}); }

  // The March report of every farmer with a bank account.
  CTsReportDoc8* OpenNewReport() {
    CSmChildFrame* frame =
        m_app.OpenFromTemplate(272, 0, 1, 976, [](QWidget* dlg) { TsNewMarchBankReport(dlg, ""); });
    auto* view = frame ? frame->findChild<CTsReportView*>() : nullptr;
    return view ? dynamic_cast<CTsReportDoc8*>(view->ReportDoc()) : nullptr;
  }

  // Exports the name, bank columns and paid amount to `path`; `meanwhile` runs once the file is
  // chosen, before the wizard finishes.
  static void Export(CTsReportDoc8* doc, const std::string& path,
                     const std::function<void()>& meanwhile = {}) {
    CModalScript script;
    script.Then(847, [&](QWidget* dlg) {
      auto* sheet = static_cast<CSaveAsTextSheet*>(dlg);
      CSaveAsTextColList* list = sheet->Page1()->List();
      for (int row = 0; row < list->RowCount(); ++row)
        list->SetCheck(row, row < 4 || row == list->RowCount() - 1);
      Click(dlg, CSaveAsTextSheet::kNext);
      Click(dlg, CSaveAsTextSheet::kNext);
      Control<QLineEdit>(dlg, CSaveAsTextSheet::kFileName)->setText(QString::fromStdString(path));
      if (meanwhile) meanwhile();
      Click(dlg, CSaveAsTextSheet::kFinish);
      if (dlg->isVisible()) Click(dlg, SM_ID_CANCEL);
    });
    doc->SaveAsText();
    EXPECT_TRUE(script.Done());
  }

  // The other station, a process of its own, settles 王五's open ticket 000005 on slip 000009.
  void SettleAtTheOtherStation() {
    const std::string file = m_db->GetFileName();
    const CSmConnInfo login = m_db->GetConnInfo();
    CSmStationFailures failures("the other station");
    const pid_t pid = SmForkStation(failures, [&] {
      CSmDatabase db(GetParam());
      if (!db.Open(file, login)) return 99;
      CTsgbRec slip;
      slip.JN[0] = "000009";
      slip.JT[0] = "20160320";
      slip.OPR[2] = "104";
      CTsjsRec none;
      none.MY.assign(CTsjsRec::kItemCount, 0);
      none.LB = 0;
      none.T = "20160320";
      none.KNO = "20101001";
      none.DH = "000009";
      none.OPR[0] = "104";
      return TsjsSettle(slip, 0, {"000005"}, none, &db) ? 0 : 1;
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    failures.FailTheTest();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  std::string Marks() {
    return SmJoinedRows(m_db,
                        "Select rtrim(DH)||':'||Cast(FK As varchar(4)) From gbSheet Where FK<>0 "
                        "Order By DH");
  }

  // The account and paid amount of each farmer as the grid shows them.
  std::string PaidShown(CTsReportDoc8* doc) {
    std::string shown;
    for (size_t row = 0; row < doc->m_rows.size(); ++row) {
      if (doc->IsRowEmpty(static_cast<int>(row))) continue;
      shown += (shown.empty() ? "" : "|") + doc->m_rows[row][doc->FindShownColumn(4)] + ":" +
               doc->m_rows[row][doc->FindShownColumn(27)];
    }
    return shown;
  }

  static std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      texts.push_back(box.text);
    return texts;
  }

  TsCaneTestApp m_app{"ReportTest"};
  CSmDatabase* m_db = nullptr;
  QTemporaryDir m_dir;
};

INSTANTIATE_TEST_SUITE_P(Engines, TsBankExportStationsTest, testing::Values(0, 2));

}  // namespace

TEST_P(TsBankExportStationsTest, ASlipSettledElsewhereDuringTheExportMarksNothingAndIsShown) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(PaidShown(doc), "6222001:14862.00|6222003:29700.00");
  const std::string first = m_dir.filePath("first.txt").toStdString();
  SmResetMessages();
  Export(doc, first, [&] { ASSERT_NO_FATAL_FAILURE(SettleAtTheOtherStation()); });

  // Nothing is paid through the bank, the clerk is told, and the report shows the period as it
  // is stored now, with the slip settled meanwhile.
  EXPECT_EQ(Shown(), std::vector<std::string>{kTsBankReportChangedText});
  EXPECT_EQ(Marks(), "");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From jsSheet Where FK<>0"), 0);
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 0);
  EXPECT_EQ(SmJoinedRows(m_db, "Select rtrim(sNote) From SmLog Where nTaskID=1606"), "新增：000009")
      << "the other station's slip, and no batch";
  EXPECT_EQ(doc->bankQuery.nBatch, 0);
  QFile written(QString::fromStdString(first));
  EXPECT_TRUE(!written.exists() || written.size() == 0) << "the file holds no payment";
  EXPECT_EQ(PaidShown(doc), "6222001:14862.00|6222003:49700.00");

  // Exported anew, the batch pays what the report now shows.
  SmResetMessages();
  Export(doc, m_dir.filePath("again.txt").toStdString());
  EXPECT_EQ(doc->bankQuery.nBatch, 1);
  EXPECT_EQ(Marks(), "000001:1|000002:1|000004:1|000005:1");
  EXPECT_EQ(Shown(), std::vector<std::string>{"保存完毕！"});
}
