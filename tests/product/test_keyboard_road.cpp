// The clerk's road through the whole program by keyboard alone, as on the first day at a new
// mill: the first start without any data file, the account set and its year file, the log-in,
// a parameter, a farmer, a ticket weighed from the indicator and tared, its slip settled, paid
// and reviewed from the slip list, a report and the freight card opened beside the card from the
// template box, the report saved as a text file, the document windows in turn and each closed,
// and a report of the designer made and saved. Every step is keys sent where the keyboard's focus
// is (or to the open menu); after it the test looks at where the focus went and, where the step
// stores something, at what the data file holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "admin/SmNewYearFileDlg.h"
#include "app/SmMainFrm.h"
#include "app/SmOpenDataDlg.h"
#include "cane/TsFarmerCardDlg.h"
#include "cane/TsFarmerDirDlg.h"
#include "cane/TsSysParamEditDlg.h"
#include "core/SmDatabase.h"
#include "designer/RiloRowColDlg.h"
#include "designer/RiloSaveDlg.h"
#include "forms/SmSaveAsText.h"
#include "forms/SmTemplateList.h"
#include "platform/SmMessage.h"
#include "product/TsApp.h"
#include "reports/TsReportQueryDlg.h"
#include "tests/common/SmFocusText.h"
#include "tests/common/SmKeyRoad.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmTestRows.h"
#include "tests/weighing/PtyIndicator.h"
#include "ui/SmDlgPosStore.h"
#include "weighing/SmFrameDecoder.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsgbFrmView.h"
#include "weighing/TsjsFrmView.h"

namespace {

class RoadApp : public CTsApp {
 public:
  void RunUpdater() override {}
};

// The weight on the display of the weighing card in the active document window.
std::function<bool()> DisplayShows(const char* weight) {
  return [weight] {
    auto* main = qobject_cast<CSmFrameWnd*>(SmGetApp()->GetMainWnd());
    CSmChildFrame* child = main ? main->GetActiveChild() : nullptr;
    auto* card = child ? child->findChild<CTsgbFrmView*>() : nullptr;
    auto* display =
        card ? qobject_cast<QLineEdit*>(card->Control(CTsgbFrmView::kDisplay1)) : nullptr;
    return display && display->text() == QString(weight);
  };
}

// The program runs in a home of its own (its settings, its data folder, its port) and shows
// its boxes as real windows, answered by keys like its dialogs.
class KeyboardRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    ASSERT_TRUE(m_home.isValid());
    const std::string home = m_home.path().toStdString();
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"HOME", home},
                                      {"XDG_CONFIG_HOME", home + "/.config"},
                                      {"XDG_DATA_HOME", home + "/.local/share"}}) {
      const char* old = std::getenv(name);
      m_saved.emplace_back(name, old ? old : "");
      setenv(name, value.c_str(), 1);
    }
    // Made once its home is set: it takes its data folder from there.
    m_app = std::make_unique<RoadApp>();
    CSmMessageService::Instance().SetTestMode(false);
  }
  void TearDown() override {
    CSmMessageService::Instance().SetTestMode(true);
    if (m_app) {
      m_app->m_docManager.CloseAllDocuments();
      QApplication::processEvents();
      m_app->ExitInstance();
      m_app.reset();
    }
    for (const auto& [name, value] : m_saved) setenv(name.c_str(), value.c_str(), 1);
  }

  // The year file the first start made, in the first account set.
  std::string DataFile() const {
    const QDir set(m_home.path() + "/Vornel数据/001");
    const QStringList files = set.entryList({"*.tsd"}, QDir::Files);
    return files.isEmpty() ? std::string() : set.filePath(files.front()).toStdString();
  }
  // The rows of a query, read from the data file on a connection of the test's own.
  std::string Read(const std::string& query) const {
    CSmDatabase db;
    if (!db.Open(DataFile())) return "（数据文件打不开）";
    return SmJoinedRows(&db, query);
  }

  QTemporaryDir m_home;
  std::vector<std::pair<std::string, std::string>> m_saved;
  std::unique_ptr<RoadApp> m_app;
};

}  // namespace

TEST_F(KeyboardRoadTest, FromTheFirstStartToAPaidSlipAndAReportByKeysAlone) {
  // Port 1 of the program's settings reads the indicator, which sends its frames all the time
  // while a lorry is on the weighbridge: first one of 12.34 t.
  m_app->SelectModuleInfo();
  SmSetProgramKey(m_app->GetSmRegKey());
  PtyIndicator indicator(1000);
  ASSERT_TRUE(indicator.Ready());
  std::string weight = "012340";
  QTimer player;
  QObject::connect(&player, &QTimer::timeout,
                   [&] { indicator.Send(CSmFrameDecoder::EncodeFrame(1, weight)); });

  const std::string open = "打开Vornel数据文件";
  const std::string box = "模板目录";
  const std::string templates = IdName(CSmTemplateList::kControlId);
  const std::string yes = "QPushButton“是(&Y)”";
  const std::string gross = "称毛重";
  const std::string tare = "除皮";
  const std::string slip = "蔗款结算";
  const std::string freight = "运费结算";
  const std::string report = "甘蔗收购统计表";
  const std::string list = "CSmListViewCtrl";
  const std::string menu = "菜单“列表框右键菜单”";
  const std::string reports = IdName(2003);
  const std::string sheet = "CRiloView";
  const std::string cells =
      "Select nx||','||ny||' '||sValue From bbInfo5 Where nNo=1 And sFlg='0' Order By nx,ny";
  const std::string missing = "未录入甘蔗砍运地\n未录入承运驾驶员\n";
  std::vector<Step> road = {
      // The first start: no account set yet. A new one with its year file, then the log-in.
      {"first-start", {}, At(open, CSmOpenDataFileDlg::kKindCombo)},
      {"new-year-file", {"Alt+N"}, At("建立新年度数据文件", CSmNewYearFileDlg::kPlaceEdit)},
      {"create-question", {"Alt+S"}, At("框：真的要创建吗？", yes)},
      {"created",
       {"Return"},
       [this] {
         return Focus{"框：数据文件“" + DataFile() + "” 创建成功！", "QPushButton“确定”"};
       }},
      {"back-on-password", {"Return"}, At(open, CSmOpenDataFileDlg::kPasswordEdit)},
      Step{"logged-in", {"Alt+O"}, At(box, templates)}.ActivatedByWindowManager(),
      // One clerk weighs gross and tare: parameter 15, 过磅单的毛、皮员可相同吗, becomes 1.
      {"parameters", {"Alt+S", "Return"}, At("系统参数表", "1000")},
      {"parameter-15", Keys({Times(15, "Down"), {"Alt+M"}}),
       At("修改系统参数：", CTsSysParamEditDlg::kNumberEdit)},
      {"parameter-warning", Keys({Typed("1"), {"Alt+S"}}),
       At("框：    系统参数值不要随意改动，确需改动时，\n应停止其他所有人的操作，否则，将会导致系\n"
          "统混乱、修改失败或修改不完整！继续吗？",
          yes)},
      Step{"parameter-stored", {"Alt+Y"}, At("系统参数表", "1000")}.Stores(
          "Select CsVal From SysCsTab Where Cs=9130 And CsN=15", "1"),
      {"parameters-closed", {"Alt+X"}, At(box, templates)},
      // A farmer.
      {"farmers", {"Alt+S", "Down", "Return"}, At("农户目录", CTsFarmerDirDlg::kList)},
      {"add-farmer", {"Alt+A"}, At("增加", CTsFarmerCardDlg::kOwnPart)},
      Step{"farmer-stored", Keys({{"Tab"}, Typed("张三"), {"Alt+S"}}),
           At("增加", CTsFarmerCardDlg::kOwnPart)}
          .Stores("Select rtrim(KNO)||' '||rtrim(NA) From NHDir", "1 张三"),
      {"add-closed", {"Escape"}, At("农户目录", CTsFarmerDirDlg::kList)},
      {"farmers-closed", {"Alt+X"}, At(box, templates)},
      // The gross weight from the indicator; the card asks about the codes not keyed.
      Step{"gross-date", {"Home", "Return"}, At("过磅", CTsSheetOpenDlg::kYear)}.Meanwhile(
          [&player] { player.start(100); }),
      {"gross-card", {"Alt+S"}, At(gross, CTsgbFrmView::kFarmer)},
      // Tab from the place goes on to the gross weight, before the buttons.
      {"gross-field", Keys({Typed("1"), Times(3, "Tab")}), At(gross, CTsgbFrmView::kGross)},
      Step{"gross-warning", {"Ctrl+1", "Alt+S"}, At("框：" + missing + "继续吗？", yes)}.Seeing(
          DisplayShows("012340")),
      Step{"gross-stored", {"Alt+Y"}, At(gross, CTsgbFrmView::kFarmer)}.Stores(
          "Select DH||' '||rtrim(KNO0)||' '||MU0 From gbSheet", "00001 1 12.34"),
      {"file-menu", {"Alt+F"}, At("菜单“文件(&F)”", "关闭(&C)")},
      {"file-menu-closed", {"Escape", "Escape"}, At(gross, CTsgbFrmView::kFarmer)},
      {"gross-closed", {"Ctrl+F4"}, At(box, templates)},
      // The lorry back empty: the tare from the indicator, the cane price typed.
      Step{"tare-date", {"Home", "Down", "Return"}, At("过磅", CTsSheetOpenDlg::kYear)}.Meanwhile(
          [&weight] { weight = "002340"; }),
      {"tare-card", {"Alt+S"}, At(tare, CTsgbFrmView::kVariety)},
      Step{"tare-list", {"Ctrl+1", "F6"}, At(tare, list)}.Seeing(DisplayShows("002340")),
      // Variety, tare, impurity, ratio, then the cane price.
      {"cane-price", Keys({Times(5, "Tab"), Typed("300")}), At(tare, CTsgbFrmView::kCanePrice)},
      {"tare-warning", {"Alt+S"}, At("框：" + missing + "未录入甘蔗品种\n继续吗？", yes)},
      Step{"tare-stored", {"Alt+Y"}, At(tare, CTsgbFrmView::kTare)}.Stores(
          "Select MU1||' '||PR0||' '||rtrim(OPR1) From gbSheet", "2.34 300.0 102"),
      {"tare-closed", {"Ctrl+F4"}, At(box, templates)},
      // The slip of household 1 settled, then paid and reviewed from the slip list; the lorry
      // has left the weighbridge.
      Step{"settle-date",
           {"Home", "Down", "Down", "Down", "Return"},
           At(slip, CTsSheetOpenDlg::kYear)}
          .Meanwhile([&player] { player.stop(); }),
      {"settle-card", {"Alt+S"}, At(slip, CTsjsFrmView::kHousehold)},
      {"household", Keys({Typed("1"), {"Alt+S"}}), At(slip, CTsjsFrmView::kPicker)},
      {"tickets", {"Alt+S"}, At(slip, CTsjsFrmView::kItemBase)},
      Step{"settled", {"Alt+S"}, At(slip, CTsjsFrmView::kHousehold)}.Stores(
          "Select rtrim(JN0)||' '||rtrim(OPR2) From gbSheet", "00001 102"),
      {"slip-list", {"F6", "Up"}, At(slip, list)},
      Step{"paid", {"Alt+K"}, At(slip, list)}.Stores("Select rtrim(OPR4) From gbSheet", "102"),
      {"list-menu", {"Shift+F10"}, At(menu, "（无）")},
      {"review-item", Times(3, "Down"), At(menu, "复核")},
      Step{"reviewed", {"Return"}, At(slip, list)}.Stores("Select rtrim(OPR6) From gbSheet", "102"),
      {"refreshed", {"F5"}, At(slip, list)},
      // A report beside the card, through the template box.
      {"template-box", {"Alt+2"}, At(box, templates)},
      {"report-query", Keys({{"Home"}, Times(11, "Down"), {"Return"}}),
       At("打开" + report, CTsReportQueryDlg::kDateFrom)},
      {"report", {"Alt+O"}, At(report, "CTsReportView")},
      // The report saved as a text file through the wizard: a column chosen (the list 1002),
      // past the preview (1003) to the file name; Alt with a letter the page does not use types
      // nothing into the name, Alt+F finishes.
      {"text-menu", {"Alt+F"}, At("菜单“文件(&F)”", "关闭(&C)")},
      {"text-item", {"Down"}, At("菜单“文件(&F)”", "保存为文本文档 ...")},
      {"text-columns", {"Return"}, At("保存为文本文档", "1002")},
      {"text-preview", {"Space", "Alt+N"}, At("保存为文本文档", "1003")},
      {"text-name", {"Alt+N"}, At("保存为文本文档", CSaveAsTextSheet::kFileName)},
      {"text-alt-keys", {"Alt+A", "Alt+Z"}, At("保存为文本文档", CSaveAsTextSheet::kFileName)},
      {"text-saved", {"Alt+F"}, At("框：保存完毕！", "QPushButton“确定”")},
      {"text-done", {"Return"}, At(report, "CTsReportView")},
      // And the freight card: three windows.
      {"freight-date", Keys({{"Alt+2", "Home"}, Times(4, "Down"), {"Return"}}),
       At(freight, CTsSheetOpenDlg::kYear)},
      {"freight-card", {"Alt+S"}, At(freight, CTsjsFrmView::kHousehold)},
      // The windows in turn in the order they opened, each where the clerk left it; closing
      // one goes back to the window the clerk came from: the slip card comes back in its slip
      // list, so that Up moves that list.
      {"next-window", {"Ctrl+F6"}, At(slip, list)},
      {"next-again", {"Ctrl+F6"}, At(report, "CTsReportView")},
      {"report-closed", {"Ctrl+F4", "Up"}, At(slip, list)},
      {"previous-window", {"Ctrl+Shift+F6"}, At(freight, CTsjsFrmView::kHousehold)},
      {"freight-closed", {"Ctrl+F4"}, At(slip, list)},
      {"card-closed", {"Ctrl+F4"}, At(box, templates)},
      // A report of the designer made from the box's report page, saved through 保存母表 and
      // again by Ctrl+S: after each save the keys are in the sheet, on the cell they left.
      {"report-page", {"Ctrl+Tab"}, At(box, reports)},
      {"new-report", {"Ctrl+N"}, At("新报表", sheet)},
      {"rows-columns", Keys({{"Alt+O"}, Times(5, "Down"), {"Return"}}),
       At("行、栏操作", CRiloRowColDlg::kStartRowEdit)},
      {"sheet-made",
       Keys({{"Tab", "Ctrl+A"}, Typed("4"), {"Tab", "Tab", "Ctrl+A"}, Typed("3"), {"Alt+S"}}),
       At("新报表", sheet)},
      {"cell-typed", Keys({{"Right", "Down"}, Typed("12"), {"Return"}}), At("新报表", sheet)},
      {"save-master", {"Ctrl+S"}, At("保存母表", CRiloSaveDlg::kMasterNo)},
      Step{"report-saved", Keys({{"Tab"}, Typed("测试表"), {"Alt+S"}}), At("(1)测试表", sheet)}
          .Stores(cells, "2,2 12"),
      Step{"saved-again", Keys({{"Down"}, Typed("5"), {"Return", "Ctrl+S"}}),
           At("(1)测试表", sheet)}
          .Stores(cells, "2,2 12|2,4 5"),
      {"designer-closed", {"Ctrl+F4"}, At(box, reports)},
  };
  CKeyRoad walk(std::move(road), [this](const std::string& query) { return Read(query); });
  walk.Start();
  // The log-in dialog's loop runs the first steps; the main window's loop the others.
  m_app->InitInstance({});
  walk.WalkRest();
  EXPECT_TRUE(walk.Walked());
  EXPECT_EQ(QDir(m_home.path()).entryList({"*.TXT*"}, QDir::Files).join(",").toStdString(),
            "甘蔗收购统计表.TXT");
}
