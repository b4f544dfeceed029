// The year-end carry-over: the items of the modules, the search for the previous year's file,
// the check and copy passes and the dialog.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

#include "admin/SmCarryOver.h"
#include "admin/SmCarryOverDlg.h"
#include "admin/SmYearFileMaker.h"
#include "app/SmOpLog.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmFailTrigger.h"

namespace {

// Items over small tables of its own: 1 and 101 are carried by copying their table, 201 repeats
// 101's item number, 2 asks first and 3 fails to copy when told to.
class CarryType : public CSmDataType {
 public:
  CarryType() { m_number = 16; }
  void CreateTables(CSmDatabase* db) override {
    for (const char* table : {"CoA", "CoB", "CoC"}) {
      if (!db->TableExists(table))
        db->ExecuteSQL(std::string("Create Table ") + table + "(K Long)");
    }
  }
  void ListCarryOverItems(std::vector<int>& codes, CSmStringList& captions,
                          CSmStringList& tables) override {
    codes = {1, 101, 201, 2};
    captions = {"农户目录", "甲", "乙", "问"};
    tables = {"CoA", "CoB", "CoA", "CoC"};
  }
  int CanCarryOver(int subCode, int item, const std::string& caption, const std::string& tables,
                   CSmDatabase* source, CSmDatabase* target, std::string& message) override {
    if (item == 2) {
      message = caption + "：要问";
      return 1;
    }
    return CSmDataType::CanCarryOver(subCode, item, caption, tables, source, target, message);
  }
  bool CarryOver(int subCode, int item, CSmDatabase* source, CSmDatabase* target,
                 QLabel*) override {
    carried.push_back(subCode * 100 + item);
    if (failing == item) return false;
    const char* table = item == 2 ? "CoC" : (subCode ? "CoB" : "CoA");
    return CSmDatabase::CopyTable(source, target, table);
  }
  std::vector<int> carried;
  int failing = -1;
};

class CarryOverTest : public AdminFileTest {
 protected:
  void SetUp() override {
    m_app.m_dataTypes = {&m_type};
    AdminFileTest::SetUp();
  }
  // A file of the year beside the open one (on the server: of the same account set).
  void MakeFile(int year) {
    if (GetParam() == 0) {
      const std::string folder = m_path.substr(0, m_path.find_last_of('/'));
      ASSERT_FALSE(SmCreateTestDataFile(year, folder).empty());
      return;
    }
    DropServerFile(year);
    ASSERT_TRUE(SmCreateServerYearFile(m_app, GetParam(), m_login, m_code, year));
  }
  void DropOlderFiles() {
    if (GetParam() == 0) return;
    for (int year = 2006; year < 2016; ++year) DropServerFile(year);
  }
  SmCarryOverSource Find() { return SmFindCarryOverSource(m_app.m_env, 2015, kExt); }
  CarryType m_type;
};

std::vector<size_t> AllRows(const SmCarryOverItems& items) {
  std::vector<size_t> rows;
  for (size_t i = 0; i < items.size(); ++i) rows.push_back(i);
  return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, CarryOverTest, testing::Values(0, 2));

TEST_P(CarryOverTest, SourceIsTheNewestOfTheTenYearsBefore) {
  DropOlderFiles();
  EXPECT_EQ(Find().env, nullptr);
  MakeFile(2014);
  SmCarryOverSource source = Find();
  ASSERT_NE(source.env, nullptr);
  EXPECT_EQ(source.yearText, "2014");
  EXPECT_EQ(source.env->GetYear(), 2014);
  MakeFile(2015);
  EXPECT_EQ(Find().yearText, "2015");
  DropOlderFiles();
}

TEST_P(CarryOverTest, ItemsAreCheckedAllBeforeAnyIsCopied) {
  DropOlderFiles();
  MakeFile(2015);
  SmCarryOverSource source = Find();
  ASSERT_NE(source.env, nullptr);
  CSmDatabase* from = source.env->GetDatabase();
  ASSERT_TRUE(from->ExecuteSQL("Insert Into CoA(K) Values(1)"));
  ASSERT_TRUE(from->ExecuteSQL("Insert Into CoB(K) Values(2)"));
  ASSERT_TRUE(from->ExecuteSQL("Insert Into CoC(K) Values(3)"));

  SmCarryOverItems items;
  items.Load(m_app);
  EXPECT_EQ(items.codes, (std::vector<int>{16001, 16101, 16002}));  // 201 listed once
  EXPECT_EQ(items.captions, (CSmStringList{"农户目录", "甲", "问"}));

  // An item whose target already holds rows stops the whole run.
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into CoB(K) Values(9)"));
  SmResetMessages();
  EXPECT_EQ(SmRunCarryOver(m_app, items, AllRows(items), from, m_db, nullptr, 0),
            SmCarryOverResult::Refused);
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "甲：已有记录，不能结转！\n问：要问\n不能执行结转！");
  EXPECT_TRUE(m_type.carried.empty());
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From CoA"), 0);

  // A question goes on only with Yes.
  const std::vector<size_t> firstAndAsking = {0, 2};
  for (int answer : {SM_IDNO, SM_IDCANCEL}) {
    CSmMessageService::Instance().QueueAnswer(answer);
    EXPECT_EQ(SmRunCarryOver(m_app, items, firstAndAsking, from, m_db, nullptr, 0),
              SmCarryOverResult::Declined);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), "问：要问\n继续吗？");
  }
  EXPECT_TRUE(m_type.carried.empty());
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  EXPECT_EQ(SmRunCarryOver(m_app, items, firstAndAsking, from, m_db, nullptr, 0),
            SmCarryOverResult::Done);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "结转完毕！");
  EXPECT_EQ(m_type.carried, (std::vector<int>{1, 2}));
  EXPECT_EQ(m_db->QueryInt("Select Sum(K) From CoA"), 1);
  EXPECT_EQ(m_db->QueryInt("Select Sum(K) From CoC"), 3);

  // A copy that fails is named instead of the end message.
  ASSERT_TRUE(m_db->ExecuteSQL("Delete From CoB"));
  m_type.failing = 1;
  m_type.carried.clear();
  EXPECT_EQ(SmRunCarryOver(m_app, items, {1}, from, m_db, nullptr, 0), SmCarryOverResult::Failed);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "下列项目结转失败：\n甲\n");
  EXPECT_EQ(m_type.carried, std::vector<int>{101});
  source.env->Close();
  DropOlderFiles();
}

// The bar between the years counts the items carried: full when "结转完毕！" shows.
TEST_P(CarryOverTest, ProgressBarIsFullWhenTheRunIsDone) {
  MakeFile(2015);
  SmCarryOverSource source = Find();
  ASSERT_NE(source.env, nullptr);
  CSmCarryOverDlg dlg(m_app, std::move(source));
  dlg.show();
  auto* list = dlg.findChild<QTreeWidget*>(QString::number(CSmCarryOverDlg::kItemList));
  auto* bar = dlg.findChild<QProgressBar*>(QString::number(CSmCarryOverDlg::kProgress));
  ASSERT_NE(bar, nullptr);
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(1)->setSelected(true);
  bool shown = false;
  int value = -1, maximum = -1;
  SmResetMessages();
  CSmMessageService::Instance().WhileNextShown([&](const std::string&) {
    shown = bar->isVisible();
    value = bar->value();
    maximum = bar->maximum();
  });
  dlg.OnCarryOver();
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "结转完毕！");
  EXPECT_EQ(m_type.carried, (std::vector<int>{1, 101}));
  EXPECT_TRUE(shown);
  EXPECT_EQ(maximum, 2);
  EXPECT_EQ(value, maximum);
  EXPECT_FALSE(bar->isVisible());
  DropOlderFiles();
}

TEST_P(CarryOverTest, DialogMarksCarriedItemsAndLogsTheRun) {
  DropOlderFiles();
  SmResetMessages();
  SmCarryOverCommand(m_app);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "无最近十年内的年度数据文件，无法结转!");

  MakeFile(2014);  // two years back
  SmCarryOverSource source = Find();
  ASSERT_NE(source.env, nullptr);
  source.env->GetDatabase()->ExecuteSQL("Insert Into CoA(K) Values(1)");
  CSmCarryOverDlg dlg(m_app, std::move(source));
  dlg.show();
  EXPECT_EQ(
      dlg.findChild<QLabel*>(QString::number(CSmCarryOverDlg::kSourceYear))->text().toStdString(),
      "2014");
  EXPECT_EQ(
      dlg.findChild<QLabel*>(QString::number(CSmCarryOverDlg::kTargetYear))->text().toStdString(),
      "2016");
  auto* list = dlg.findChild<QTreeWidget*>(QString::number(CSmCarryOverDlg::kItemList));
  ASSERT_EQ(list->topLevelItemCount(), 3);
  const qint64 emptyIcon = list->topLevelItem(0)->icon(0).cacheKey();
  EXPECT_EQ(list->topLevelItem(1)->icon(0).cacheKey(), emptyIcon);
  EXPECT_FALSE(list->topLevelItem(0)->icon(0).pixmap(16).isNull());  // an icon that shows

  SmResetMessages();
  dlg.OnCarryOver();
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "未选择结转项目！");
  list->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(LogNotes(6).empty());
  dlg.OnCarryOver();
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "结转完毕！");
  EXPECT_EQ(m_type.carried, std::vector<int>{1});
  EXPECT_EQ(LogNotes(6), std::vector<std::string>{"转账：2014到2016"});
  EXPECT_NE(list->topLevelItem(0)->icon(0).cacheKey(), list->topLevelItem(1)->icon(0).cacheKey());
  EXPECT_FALSE(list->topLevelItem(0)->icon(0).pixmap(16).isNull());

  // A refused run is not logged as a carry-over.
  list->topLevelItem(0)->setSelected(true);
  dlg.OnCarryOver();
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "农户目录：已有记录，不能结转！\n不能执行结转！");
  EXPECT_EQ(LogNotes(6).size(), 1u);
  // The busy note of the run never covers the end message or the refusal.
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
    EXPECT_FALSE(box.busyNoteVisible) << box.text;
  DropOlderFiles();
}

// The sign that an item was carried into a file is its rows there. A table the file lacks holds
// none: the dialog shows the item as not carried, without a failure to report, and the new
// year's question warns of a year never carried into exactly as when the table is there.
TEST_P(CarryOverTest, AMissingTableHoldsNoRowsForTheDialogAndTheNewYearsWarning) {
  DropOlderFiles();
  MakeFile(2015);
  SmCarryOverSource source = Find();
  ASSERT_NE(source.env, nullptr);
  ASSERT_TRUE(source.env->GetDatabase()->ExecuteSQL("Insert Into CoB(K) Values(2)"));
  ASSERT_TRUE(m_db->ExecuteSQL("Drop Table CoB"));
  SmYearFileJob job;  // the year after the open file's, as the new year's question sees it
  job.kind = GetParam();
  job.server = m_login.server;
  job.previousFile = m_app.m_env.GetDataFileName();
  job.earlierFile = source.env->GetDataFileName();
  EXPECT_TRUE(SmPreviousYearNeverCarried(m_app, job));

  SmResetMessages();
  {
    CSmCarryOverDlg dlg(m_app, std::move(source));
    dlg.show();
    auto* list = dlg.findChild<QTreeWidget*>(QString::number(CSmCarryOverDlg::kItemList));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const qint64 emptyIcon = list->topLevelItem(0)->icon(0).cacheKey();
    EXPECT_EQ(list->topLevelItem(1)->icon(0).cacheKey(), emptyIcon);  // 甲 over the missing CoB
    EXPECT_EQ(list->topLevelItem(2)->icon(0).cacheKey(), emptyIcon);
  }
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty())
      << CSmMessageService::Instance().LastText();

  // The carry-over's own check and its run take the missing table as the dialog does: not as
  // rows already carried.
  std::string message;
  EXPECT_EQ(m_type.CanCarryOver(1, 1, "甲", "CoB", nullptr, m_db, message), 0) << message;
  SmCarryOverItems items;
  items.Load(m_app);
  SmResetMessages();
  SmRunCarryOver(m_app, items, {1}, nullptr, m_db, nullptr, 0);
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
    EXPECT_EQ(box.text.find("已有记录"), std::string::npos) << box.text;

  // Carried into by another item, the file is no longer taken for one never carried into.
  ASSERT_TRUE(m_db->ExecuteSQL("Insert Into CoA(K) Values(1)"));
  EXPECT_FALSE(SmPreviousYearNeverCarried(m_app, job));
  DropOlderFiles();
}

// A row the new year's file refuses fails its item: the copy's report of it and the question
// whether to report more come once the item's change has been taken back, not while it holds
// the file, and nothing of the item stays.
TEST_P(CarryOverTest, RowReportsOfAFailedItemComeAfterItsChange) {
  DropOlderFiles();
  MakeFile(2015);
  SmCarryOverSource source = Find();
  ASSERT_NE(source.env, nullptr);
  CSmDatabase* from = source.env->GetDatabase();
  for (int k : {1, 2, 2, 3, 3})
    ASSERT_TRUE(from->ExecuteSQL(FormatStr("Insert Into CoA(K) Values(%d)", k)));
  ASSERT_TRUE(m_db->ExecuteSQL("Create Unique Index CoAKey On CoA(K)"));
  SmCarryOverItems items;
  items.Load(m_app);
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);  // no more reports after the first
  EXPECT_EQ(SmRunCarryOver(m_app, items, {0}, from, m_db, nullptr, 0), SmCarryOverResult::Failed);
  std::vector<std::string> shown;
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) shown.push_back(box.text);
  const std::string column = GetParam() == 0 ? "K" : "k";  // as the server's catalogue names it
  EXPECT_EQ(shown, (std::vector<std::string>{"复制表[CoA]出错！\n" + column + "：2\n继续报错吗？",
                                             "下列项目结转失败：\n农户目录\n"}));
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From CoA"), 0);
  source.env->Close();
  DropOlderFiles();
}

// The run's log row goes in with the first item carried: while the log refuses rows, nothing is
// carried and nothing logged; the next run carries and logs once.
TEST_P(CarryOverTest, ARefusedLogRowCarriesNothing) {
  DropOlderFiles();
  MakeFile(2015);
  SmCarryOverSource source = Find();
  ASSERT_NE(source.env, nullptr);
  ASSERT_TRUE(source.env->GetDatabase()->ExecuteSQL("Insert Into CoA(K) Values(1)"));
  ASSERT_TRUE(source.env->GetDatabase()->ExecuteSQL("Insert Into CoB(K) Values(2)"));
  CSmCarryOverDlg dlg(m_app, std::move(source));
  dlg.show();
  auto* list = dlg.findChild<QTreeWidget*>(QString::number(CSmCarryOverDlg::kItemList));
  const auto carry = [&] {
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    dlg.OnCarryOver();
  };
  ASSERT_NO_FATAL_FAILURE(SmFailEvery(*m_db, "INSERT", "SmLog"));
  SmResetMessages();
  carry();
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "下列项目结转失败：\n农户目录\n甲\n");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From CoA") + m_db->QueryInt("Select Count(*) From CoB"),
            0);
  EXPECT_TRUE(LogNotes(6).empty());
  ASSERT_NO_FATAL_FAILURE(SmStopFailing(*m_db, "INSERT", "SmLog"));
  SmResetMessages();
  carry();
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "结转完毕！");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From CoA") + m_db->QueryInt("Select Count(*) From CoB"),
            2);
  EXPECT_EQ(LogNotes(6), std::vector<std::string>{"转账：2015到2016"});
  DropOlderFiles();
}
