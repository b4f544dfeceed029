// The bank payment report's export by the clerk's keys, with the program's own windows and boxes:
// the file menu, the text file wizard, the question before a file is replaced and the box that
// says the file is saved. The keyboard is where the clerk looks after each key, also under a
// window manager (tests/common/SmVirtualDesktop.h), which takes its time to give the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "forms/SmSaveAsText.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc1.h"
#include "reports/TsReportDoc8.h"
#include "tests/common/SmKeyRoad.h"
#include "tests/common/SmVirtualDesktop.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/reports/TsBankReportQuery.h"
#include "tests/reports/TsReportDirs.h"
#include "tests/reports/TsSettlementFixture.h"
#include "ui/SmPrinterService.h"

namespace {

class TsBankExportKeysTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    SmResetMessages();
    CSmPrinterService::Instance().Reset();
    TsInstallReports();
    ASSERT_TRUE(m_app.Start(2016, "1633 1634 ", GetParam()));
    CSmDatabase* db = m_app.m_env.GetDatabase();
    m_app.m_env.SetOperatorNo("101");
    std::vector<std::string> rows = TsBankPayeeRows();
    for (const std::string& sql : rows) ASSERT_TRUE(db->ExecuteSQL(sql)) << sql;
    ASSERT_TRUE(m_dir.isValid());
  }
  void TearDown() override {
    CSmMessageService::Instance().SetTestMode(true);
    m_app.Stop({272});
  }

  TsCaneTestApp m_app{"ReportTest"};
  QTemporaryDir m_dir;
};

INSTANTIATE_TEST_SUITE_P(Engines, TsBankExportKeysTest, testing::Values(0, 2));

}  // namespace

// The March batch exported through the wizard by keys, ten times over: the first time to a new
// file, then over it, answering 是 to the question. After 完成 the box that says the file is saved
// has the keyboard, over the wizard; after it the report has it again.
TEST_P(TsBankExportKeysTest, TheSavedBoxAndThenTheReportHaveTheKeysEveryTime) {
  CSmChildFrame* frame =
      m_app.OpenFromTemplate(272, 0, 1, 976, [](QWidget* dlg) { TsNewMarchBankReport(dlg, ""); });
  ASSERT_NE(frame, nullptr);
  QWidget* main = m_app.GetMainWnd();
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  CSmMessageService::Instance().SetTestMode(false);
  const std::string report = frame->windowTitle().toStdString();
  const std::string wizard = "保存为文本文档";
  const std::string path = m_dir.filePath("银行.TXT").toStdString();
  std::vector<Step> road;
  for (int round = 1; round <= 10; ++round) {
    const std::string n = "-" + std::to_string(round);
    road.push_back({"menu" + n, {"Alt+F"}, At("菜单“文件(&F)”", "关闭(&C)")});
    road.push_back({"item" + n, {"Down"}, At("菜单“文件(&F)”", "保存为文本文档 ...")});
    road.push_back({"columns" + n, {"Return"}, At(wizard, "1002")});
    // The first column chosen the first time; the wizard keeps the choice.
    road.push_back({"preview" + n, round == 1 ? Strokes{"Space", "Alt+N"} : Strokes{"Alt+N"},
                    At(wizard, "1003")});
    road.push_back({"name" + n, {"Alt+N"}, At(wizard, CSaveAsTextSheet::kFileName)});
    road.push_back({"typed" + n, Keys({{"End", "Shift+Home"}, Typed(path.c_str())}),
                    At(wizard, CSaveAsTextSheet::kFileName)});
    if (round > 1) {
      road.push_back(Step{"replace" + n,
                          {"Alt+F"},
                          At("框：该文件名对应的文件已存在，覆盖吗？", "QPushButton“是(&Y)”")}
                         .OnTop());
    }
    road.push_back(Step{
        "saved" + n, {round > 1 ? "Alt+Y" : "Alt+F"}, At("框：保存完毕！", "QPushButton“确定”")}
                       .OnTop());
    road.push_back({"back" + n, {"Return"}, At(report, "CTsReportView")});
  }
  CKeyRoad walk(std::move(road), [](const std::string&) { return std::string(); });
  walk.Start();
  walk.WalkRest();
  EXPECT_TRUE(walk.Walked());
}

// Under a window manager on the data file: the server's variant would take the server database
// of the same name that the offscreen run of the test may be using at that moment.
TEST_F(WindowManagerTest, TheBankWizardsSavedBoxAndThenTheReportHaveTheKeysEveryTime) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop, "Engines/TsBankExportKeysTest.TheSavedBoxAndThenTheReportHaveTheKeysEveryTime/0"));
}
