// The report page of the template box as a clerk uses it: a report saved in the designer is
// listed after the save, after a refresh and after a new log-in, and opens from the tree, from
// 文件 ▸ 打开 and from a report window's 打开; when nothing can be opened the clerk is told why.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "app/SmMainFrm.h"
#include "app/SmOpenDataDlg.h"
#include "app/SmTemplateBox.h"
#include "core/SmDatabase.h"
#include "designer/BbDataType.h"
#include "designer/RiloDoc.h"
#include "designer/RiloSaveDlg.h"
#include "designer/RiloTree.h"
#include "designer/RiloView.h"
#include "forms/SmDocTemplate.h"
#include "forms/SmTemplateList.h"
#include "platform/SmCommand.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "product/TsApp.h"
#include "tests/app/test_login_fixture.h"
#include "tests/common/SmTestDataFile.h"
#include "tests/designer/rilo_doc_helpers.h"
#include "weighing/TsSheetOpenDlg.h"

namespace {

class TreeApp : public CTsApp {
 public:
  void RunUpdater() override {}
};

class ReportTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    const std::string root = SmTestHome() + "/report-tree";
    QDir(QString::fromStdString(root)).removeRecursively();
    m_file = SmCreateTestDataFile(2026, root + "/001");
    ASSERT_FALSE(m_file.empty());
  }
  void TearDown() override {
    m_app.m_docManager.CloseAllDocuments();
    QApplication::processEvents();
    m_app.ExitInstance();
  }

  // Logs in to the test file as `opno` through the log-in dialog.
  void LogInAs(const QString& opno) {
    OnModalOf(&m_timers, 815, [&, opno](QWidget* dlg) {
      ASSERT_TRUE(static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(m_file));
      ChooseOperator(dlg, opno);
      Click(dlg, SM_ID_OK);
    });
  }

  // The texts of the tree's nodes, depth first.
  static std::vector<std::string> Nodes(const CRiloTree& tree) {
    std::vector<std::string> texts;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
      texts.push_back(item->text(0).toStdString());
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i));
    return texts;
  }

  // The open report documents.
  std::vector<CRiloDoc*> Reports() {
    std::vector<CRiloDoc*> docs;
    for (const auto& t : m_app.m_docManager.Templates())
      for (const auto& doc : t->Documents())
        if (auto* rilo = dynamic_cast<CRiloDoc*>(doc.get())) docs.push_back(rilo);
    return docs;
  }

  void SelectPage(int page) {
    m_app.ShowTemplateBox(true);
    CSmMainFrm::TemplateBoxOf(m_app.GetMainWnd())->SelectPage(page);
  }
  void ShowReportPage() { SelectPage(1); }

  TreeApp m_app;
  std::string m_file;
  QObject m_timers;
};

}  // namespace

TEST_F(ReportTreeTest, ASavedReportIsListedAfterEveryLogInAndOpensFromTheTreeAndTheMenus) {
  LogInAs("102");
  ASSERT_TRUE(m_app.InitInstance({m_file}));
  CRiloTree* tree = CRiloTree::Page();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Nodes(*tree), std::vector<std::string>{"我的报表"});

  // A new report from the root of the tree, saved into the data file.
  ShowReportPage();
  tree->setCurrentItem(tree->topLevelItem(0));
  SmExecuteCommand(SM_ID_FILE_NEW);
  ASSERT_EQ(Reports().size(), 1u);
  CRiloDoc* doc = Reports().front();
  doc->m_sheet = Sheet(2, 1, "收购量");
  CModalScript script;
  script.Then(832, [](QWidget* dlg) {
    Control<QLineEdit>(dlg, CRiloSaveDlg::kMasterName)->setText("甘蔗收购月报");
    Click(dlg, SM_ID_OK);
  });
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(Nodes(*tree), (std::vector<std::string>{"我的报表", "(1)甘蔗收购月报"}));
  EXPECT_TRUE(tree->RunCommand(SM_ID_RILO_TREE_REFRESH));
  EXPECT_EQ(Nodes(*tree), (std::vector<std::string>{"我的报表", "(1)甘蔗收购月报"}));
  m_app.m_docManager.CloseAllDocuments();
  QApplication::processEvents();

  // A new log-in lists it again, and 文件 ▸ 打开 opens the chosen report.
  LogInAs("102");
  ASSERT_TRUE(m_app.LogIn(""));
  tree = CRiloTree::Page();
  ASSERT_EQ(Nodes(*tree), (std::vector<std::string>{"我的报表", "(1)甘蔗收购月报"}));
  ShowReportPage();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  SmResetMessages();
  SmExecuteCommand(SM_ID_FILE_OPEN);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports().front()->m_nNo, 1);
  EXPECT_EQ(CRiloDoc::GetLayerPlain(Reports().front()->m_sheet.m_texts.front(), 0), "收购量00");
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());

  // In the report window 打开 with only the root chosen says what to do, with no other page
  // of the template box in the way.
  SelectPage(0);
  tree->setCurrentItem(tree->topLevelItem(0));
  SmExecuteCommand(SM_ID_FILE_OPEN);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "请先在模板框“报表”页的报表目录中选择要打开的报表！");
  // The tree's own open (double click, Enter) opens the chosen one.
  m_app.m_docManager.CloseAllDocuments();
  QApplication::processEvents();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  EXPECT_TRUE(tree->RunCommand(SM_ID_LIST_OPEN));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports().front()->m_nNo, 1);
}

TEST_F(ReportTreeTest, TheAdministratorIsToldWhyReportsDoNotOpen) {
  LogInAs("101");
  ASSERT_TRUE(m_app.InitInstance({m_file}));
  ShowReportPage();
  SmResetMessages();
  SmExecuteCommand(SM_ID_FILE_OPEN);
  SmExecuteCommand(SM_ID_FILE_NEW);
  EXPECT_TRUE(Reports().empty());
  ASSERT_EQ(CSmMessageService::Instance().Shown().size(), 2u);
  for (const SmShownMessage& shown : CSmMessageService::Instance().Shown())
    EXPECT_EQ(shown.text, "系统操作员“101”不能打开或新建报表，请以其他操作员注册！");
}

namespace {

// The focused widget's place: "tree" (the report page), "list" (the cane page), "tabs" (the
// box's tab bar), or the class of anything else.
std::string FocusPlace(CSmTemplateBox* box) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return "（无）";
  if (!box->isAncestorOf(focus)) return std::string("outside: ") + focus->metaObject()->className();
  if (qobject_cast<CRiloTree*>(focus)) return "tree";
  if (dynamic_cast<CSmTemplateList*>(focus)) return "list";
  if (qobject_cast<QTabBar*>(focus)) return "tabs";
  return focus->metaObject()->className();
}

void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
  QApplication::processEvents();
}

}  // namespace

// The template box by keys alone beside a card and a report window: Shift+F10 opens the report
// tree's menu at its entry, whose month tables are made from there; the box's tabs go round by
// Ctrl+Tab and Ctrl+PgDn without switching the windows; Tab stays in the box; 新建 is the
// report's as soon as the report tree has the focus.
TEST_F(ReportTreeTest, TheBoxGoesByKeysBesideACardAndAReport) {
  LogInAs("102");
  ASSERT_TRUE(m_app.InitInstance({m_file}));
  CSmDatabase* db = m_app.GetDatabase();
  ASSERT_TRUE(
      db->ExecuteSQL("Insert Into bbinfo7(nNo,sSubNo,sNa,srptNo) Values(1,'','甘蔗收购月报','')"));
  CRiloTree* tree = CRiloTree::Page();
  ASSERT_NE(tree, nullptr);
  tree->Refill();
  auto* main = dynamic_cast<CSmMainFrm*>(m_app.GetMainWnd());
  CSmTemplateBox* box = CSmMainFrm::TemplateBoxOf(main);
  ASSERT_EQ(box->GetPageCount(), 2);

  // A report window made from the tree's root by 新建, a settlement card and a statistics
  // report (whose kind is only opened, so its window greys 新建), each opened with its dialog's
  // defaults.
  ShowReportPage();
  tree->setCurrentItem(tree->topLevelItem(0));
  SmExecuteCommand(SM_ID_FILE_NEW);
  ASSERT_EQ(Reports().size(), 1u);
  const auto open = [this](int number, int openMode) -> CSmChildFrame* {
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
      if (QWidget* dialog = QApplication::activeModalWidget()) Click(dialog, SM_ID_OK);
    });
    answer.start(10);
    for (const auto& registered : m_app.m_docManager.Templates()) {
      auto* found = dynamic_cast<CSmDocTemplate*>(registered.get());
      if (found && found->m_number == number)
        return found->OpenDocumentOfKind(found->m_kinds[0], openMode, true, false);
    }
    return nullptr;
  };
  CSmChildFrame* card = open(256, 0);
  ASSERT_NE(card, nullptr);
  CSmChildFrame* statistics = open(257, 1);
  ASSERT_NE(statistics, nullptr);
  QApplication::processEvents();
  QMdiArea* area = main->MdiArea();
  ASSERT_EQ(area->activeSubWindow(), statistics);
  QApplication::setActiveWindow(main);

  // Into the box on its report page, on the report: 新建 and 打开 are the report tree's, not
  // the statistics window's.
  SelectPage(1);
  box->FocusPage();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  QApplication::processEvents();
  ASSERT_EQ(FocusPlace(box), "tree");
  emit main->FileMenu()->aboutToShow();
  EXPECT_TRUE(CSmCommandManager::Instance().Action(SM_ID_FILE_NEW)->isEnabled());
  EXPECT_TRUE(CSmCommandManager::Instance().Update(SM_ID_FILE_OPEN));
  // In the window itself 新建 stays its own.
  main->FocusActiveChild();
  EXPECT_FALSE(CSmCommandManager::Instance().Update(SM_ID_FILE_NEW));

  // The card in front, the box again.
  area->setActiveSubWindow(card);
  QApplication::setActiveWindow(main);
  box->FocusPage();
  QApplication::processEvents();
  ASSERT_EQ(FocusPlace(box), "tree");

  // Shift+F10: the tree's menu at the report; its month tables by keys.
  std::string title;
  int menuTop = -1;
  bool monthsEnabled = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    title = menu->title().toStdString();
    menuTop = menu->y();
    for (QAction* action : menu->actions()) {
      if (action->text() != "产生当前报表的月子表") continue;
      monthsEnabled = action->isEnabled();
      menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Key(Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(title, "树视右键菜单");
  EXPECT_TRUE(monthsEnabled);
  const QRect item = tree->visualItemRect(tree->currentItem());
  const QPoint itemTop = tree->viewport()->mapToGlobal(item.topLeft());
  EXPECT_GE(menuTop, itemTop.y());
  EXPECT_LE(menuTop, itemTop.y() + item.height());
  EXPECT_EQ(db->QueryInt("Select Count(*) From bbinfo7 Where nNo=1 And sSubNo<>''"), 12);
  EXPECT_EQ(Nodes(*tree).size(), 14u);
  // The offscreen platform, unlike a window manager, makes no window active again when a menu
  // closes.
  QApplication::setActiveWindow(main);
  QApplication::processEvents();
  ASSERT_EQ(FocusPlace(box), "tree");

  // The box's tabs by their keys, the card staying the active window.
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    int page;
    const char* focus;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::ControlModifier, 0, "list"},
      {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 1, "tree"},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0, "list"},
      {Qt::Key_PageDown, Qt::ControlModifier, 1, "tree"},
      {Qt::Key_PageUp, Qt::ControlModifier, 0, "list"},
      {Qt::Key_PageUp, Qt::ControlModifier, 1, "tree"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
    Key(step.key, step.modifiers);
    EXPECT_EQ(box->GetSelectedPage(), step.page);
    EXPECT_EQ(box->TabControl()->currentIndex(), step.page);
    EXPECT_EQ(FocusPlace(box), step.focus);
    EXPECT_EQ(area->activeSubWindow(), card);
  }

  // Tab and Shift+Tab go round the tree and the tabs only.
  for (const auto& [modifiers, name] :
       {std::pair{Qt::NoModifier, "Tab"}, std::pair{Qt::ShiftModifier, "Shift+Tab"}}) {
    SCOPED_TRACE(name);
    std::vector<std::string> places;
    for (int i = 0; i < 4; ++i) {
      Key(Qt::Key_Tab, modifiers);
      places.push_back(FocusPlace(box));
    }
    EXPECT_EQ(places, (std::vector<std::string>{"tabs", "tree", "tabs", "tree"}));
    EXPECT_EQ(area->activeSubWindow(), card);
  }

  // Outside the box Ctrl+Tab leaves the box's tabs alone.
  main->FocusActiveChild();
  QApplication::processEvents();
  ASSERT_TRUE(card->isAncestorOf(QApplication::focusWidget()));
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(box->GetSelectedPage(), 1);
}

namespace {

// The report window's sheet (its first pane).
CRiloView* SheetOf(CRiloDoc* doc) {
  CSmChildFrame* child = doc->Views().front()->GetParentFrame();
  return child ? dynamic_cast<CRiloView*>(child->GetActiveView()) : nullptr;
}

// Runs `keys` once on the modal dialog `id` when it shows and holds the keyboard's focus.
void OnFocusedModal(QObject* owner, int id, std::function<void(QWidget*)> keys) {
  auto* timer = new QTimer(owner);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, id, keys] {
    QWidget* dlg = QApplication::activeModalWidget();
    QWidget* focus = QApplication::focusWidget();
    if (!dlg || dlg->objectName() != QString::number(id) || !focus || !dlg->isAncestorOf(focus) ||
        !timer->isActive())
      return;
    timer->stop();
    keys(dlg);
  });
  timer->start();
}

// The keys, each to the focused field of the modal dialog `id` once it has the focus.
void KeysInDialog(QObject* owner, int id, std::vector<std::pair<int, Qt::KeyboardModifiers>> keys) {
  OnFocusedModal(owner, id, [keys](QWidget*) {
    for (const auto& [key, modifiers] : keys) {
      if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
  });
}

}  // namespace

// A report saved by keys, through the 保存母表 dialog and then by Ctrl+S, leaves the keyboard in
// the sheet on the cell it left, the template box hidden or shown: the report tree, refilled
// with the saved report, does not take it, and the arrow keys go on moving the cell.
TEST_F(ReportTreeTest, AfterASaveTheKeysStayOnTheCellTheyLeft) {
  LogInAs("102");
  ASSERT_TRUE(m_app.InitInstance({m_file}));
  auto* main = dynamic_cast<CSmMainFrm*>(m_app.GetMainWnd());
  CSmTemplateBox* box = CSmMainFrm::TemplateBoxOf(main);
  CRiloTree* tree = CRiloTree::Page();
  ASSERT_NE(tree, nullptr);
  QApplication::setActiveWindow(main);
  SelectPage(1);
  box->FocusPage();
  tree->setCurrentItem(tree->topLevelItem(0));
  QApplication::processEvents();
  ASSERT_EQ(FocusPlace(box), "tree");

  // A new report of 3 columns and 4 rows (增加行、栏), a number typed in B2.
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(Reports().size(), 1u);
  CRiloDoc* doc = Reports().front();
  CRiloView* sheet = SheetOf(doc);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(QApplication::focusWidget(), sheet);
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  KeysInDialog(&m_timers, 825,
               {{Qt::Key_Tab, none},
                {Qt::Key_A, Qt::ControlModifier},
                {Qt::Key_4, none},
                {Qt::Key_Tab, none},
                {Qt::Key_Tab, none},
                {Qt::Key_A, Qt::ControlModifier},
                {Qt::Key_3, none},
                {Qt::Key_S, Qt::AltModifier}});
  SmExecuteCommand(SM_ID_RILO_INSERT);
  // The offscreen platform, unlike a window manager, makes no window active again when a dialog
  // closes.
  QApplication::setActiveWindow(main);
  ASSERT_EQ(doc->m_sheet.m_cols, 3);
  ASSERT_EQ(doc->m_sheet.m_rows, 4);
  for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_7, Qt::Key_Return}) Key(key);
  const SmIntPair cell = doc->m_sheet.m_currentCell;
  ASSERT_EQ(cell, (SmIntPair{1, 2}));

  struct Save {
    const char* name;
    bool boxShown;
    bool asksName;
  };
  for (const Save& save : {Save{"保存母表", false, true}, Save{"Ctrl+S", false, false},
                           Save{"Ctrl+S beside the box", true, false}}) {
    SCOPED_TRACE(save.name);
    if (save.boxShown) {
      m_app.ShowTemplateBox(true);
      main->FocusActiveChild();
      QApplication::processEvents();
      ASSERT_EQ(QApplication::focusWidget(), sheet);
    }
    // A digit more in the cell above, back on the cell.
    for (int key : {Qt::Key_Up, Qt::Key_8, Qt::Key_Return}) Key(key);
    ASSERT_EQ(doc->m_sheet.m_currentCell, cell);
    ASSERT_TRUE(doc->IsModified());
    bool asked = false;
    if (save.asksName) {
      // The name typed into 表名, then 确认.
      OnFocusedModal(&m_timers, 832, [&asked](QWidget* dlg) {
        asked = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (QChar c : QStringLiteral("测试表")) {
          for (auto type : {QTest::Press, QTest::Release})
            QTest::sendKeyEvent(type, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
        QTest::keyClick(dlg, Qt::Key_S, Qt::AltModifier);
      });
    }
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, save.asksName);
    EXPECT_EQ(doc->m_nNo, 1);
    EXPECT_FALSE(doc->IsModified());
    // The main window gives its keys to the sheet when it is active again.
    const auto name = [](QWidget* widget) {
      return std::string(widget ? widget->metaObject()->className() : "（无）");
    };
    EXPECT_EQ(name(main->focusWidget()), "CRiloView");
    EXPECT_EQ(main->focusWidget(), sheet);
    QApplication::setActiveWindow(main);
    EXPECT_EQ(QApplication::focusWidget(), sheet) << name(QApplication::focusWidget());
    EXPECT_EQ(doc->m_sheet.m_currentCell, cell);
    Key(Qt::Key_Down);
    EXPECT_EQ(doc->m_sheet.m_currentCell, (SmIntPair{cell.first, cell.second + 1}));
    Key(Qt::Key_Up);
    EXPECT_EQ(doc->m_sheet.m_currentCell, cell);
  }
  EXPECT_EQ(Nodes(*tree), (std::vector<std::string>{"我的报表", "(1)测试表"}));
}
