// 保存成文本文档 of a report window by the clerk's keys, with the program's own file dialog and
// the question over it before a file is replaced: the keys are back in the sheet after each save,
// on the offscreen platform and under a window manager (tests/common/SmVirtualDesktop.h), which
// takes its time to give the focus from one window to the next. The report tree's file dialog,
// left with Escape, gives the keys back to the tree the same way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/SmApp.h"
#include "app/SmMainFrm.h"
#include "app/SmTemplateBox.h"
#include "designer/BbDataType.h"
#include "designer/RiloDoc.h"
#include "designer/RiloTree.h"
#include "platform/SmMessage.h"
#include "tests/common/SmKeyRoad.h"
#include "tests/common/SmTestDataFile.h"
#include "tests/common/SmVirtualDesktop.h"
#include "tests/core/test_server_fixture.h"
#include "tests/designer/rilo_doc_helpers.h"

namespace {

// The program with the report designer, its main window and menus, logged in without a dialog.
class RiloKeysApp : public CSmApp {
 public:
  void CreateDataTypes() override { AdoptDataType(std::make_unique<CBbDataType>())->Init(); }
  void RunUpdater() override {}
  bool CheckDataEngine() override { return true; }
  bool LogIn(const std::string&) override { return true; }

 protected:
  bool RegisterDataFileType() override { return true; }
};

// Report 12 of the data file (0) or of a server year database (2), open in its window.
class RiloTextKeysTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    SmResetMessages();
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(m_app.InitInstance({}));
    m_app.m_env.SetKind(GetParam());
    CSmDatabase* db = m_app.m_env.Connection();
    if (GetParam() == 0) {
      ASSERT_TRUE(db->Open(SmCreateTestDataFile(2026)));
    } else {
      ASSERT_NO_FATAL_FAILURE(SmFreshServerDatabase(*db, SmServerTestName("rtk")));
      m_app.AfterOpen(db);
    }
    CRiloData sheet = Sheet(4, 3, "m");
    sheet.m_reportName = "月报";
    ASSERT_TRUE(sheet.SaveToDb(12, {}, false, db));
    ASSERT_NE(CBbDataType::OpenReport({}, true, 12, {}, false), nullptr);
    QWidget* main = m_app.GetMainWnd();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    SmResetMessages();
  }
  void TearDown() override {
    CSmMessageService::Instance().SetTestMode(true);
    for (const auto& doc : ReportTemplate()->Documents())
      static_cast<CRiloDoc*>(doc.get())->m_readOnly = 1;
    m_app.m_docManager.CloseAllDocuments();
    QApplication::processEvents();
    m_app.ExitInstance();
  }

  QTemporaryDir m_dir;
  RiloKeysApp m_app;
};

INSTANTIATE_TEST_SUITE_P(Engines, RiloTextKeysTest, testing::Values(0, 2));

}  // namespace

// Ten times 保存成文本文档 from the File menu to one name: the first time a new file, then over
// it, with 是 to the dialog's question. The dialog and the question over it close one after the
// other; the sheet has the keys again every time.
TEST_P(RiloTextKeysTest, TheSheetHasTheKeysAfterEverySaveAsText) {
  CSmMessageService::Instance().SetTestMode(false);
  const std::string report = SmFocusNow().window;
  const std::string dialog = "保存成文本文档";
  const std::string path = m_dir.filePath("月报.TXT").toStdString();
  std::vector<Step> road;
  for (int round = 1; round <= 10; ++round) {
    const std::string n = "-" + std::to_string(round);
    road.push_back({"menu" + n, Keys({{"Alt+F"}, Times(5, "Down")}),
                    At("菜单“文件(&F)”", "保存成文本文档 ...")});
    road.push_back({"dialog" + n, {"Return"}, At(dialog, "fileNameEdit")});
    road.push_back(
        {"named" + n, Keys({{"Ctrl+A"}, Typed(path.c_str())}), At(dialog, "fileNameEdit")});
    if (round > 1) {
      road.push_back(Step{"replace" + n,
                          {"Return"},
                          At("框：月报.TXT 已存在。\n您想要替换它吗？", "QPushButton“否(&N)”")}
                         .OnTop());
    }
    road.push_back({"saved" + n, {round > 1 ? "Alt+Y" : "Return"}, At(report, "CRiloView")});
  }
  CKeyRoad walk(std::move(road), [](const std::string&) { return std::string(); });
  walk.Start();
  walk.WalkRest();
  EXPECT_TRUE(walk.Walked());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
}

// Under a window manager on the data file: the server's variant would take the server database
// of the same name that the offscreen run of the test may be using at that moment.
TEST_F(WindowManagerTest, TheSheetHasTheKeysAfterEverySaveAsText) {
  EXPECT_TRUE(
      SmRunFramed(m_desktop, "Engines/RiloTextKeysTest.TheSheetHasTheKeysAfterEverySaveAsText/0"));
}

// 用文件对话框打开 from the report tree's menu by keys, the dialog left with Escape: the tree
// has the keys again every time.
TEST_P(RiloTextKeysTest, TheTreeHasTheKeysAfterEveryOpenFileDialog) {
  const std::string box = "模板目录";
  const std::string tree = IdName(2003);
  const std::string menu = "菜单“树视右键菜单”";
  // The report tree on the template box's one page.
  for (CSmDataType* type : m_app.m_dataTypes) type->m_pageCount = 1;
  CSmTemplateBox* templates = CSmMainFrm::TemplateBoxOf(m_app.GetMainWnd());
  ASSERT_NE(templates, nullptr);
  templates->RebuildTabs();
  templates->SelectPage(0);
  CRiloTree::Page()->Refill();
  CSmMessageService::Instance().SetTestMode(false);
  std::vector<Step> road = {{"tree", {"Alt+2"}, At(box, tree)}};
  for (int round = 1; round <= 3; ++round) {
    const std::string n = "-" + std::to_string(round);
    road.push_back(
        {"menu" + n, Keys({{"Shift+F10"}, Times(2, "Down")}), At(menu, "用文件对话框打开 ...")});
    road.push_back({"dialog" + n, {"Return"}, At("打开报表文件", "fileNameEdit")});
    road.push_back({"cancelled" + n, {"Escape"}, At(box, tree)});
  }
  CKeyRoad walk(std::move(road), [](const std::string&) { return std::string(); });
  walk.Start();
  walk.WalkRest();
  EXPECT_TRUE(walk.Walked());
}
