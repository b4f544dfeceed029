// Special print settings: numbering, changing and deleting the fields of a print group with
// their log lines, restoring defaults, the paper of a group and the coordinate chart.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "core/SmCsRecord.h"
#include "platform/SmCommandIds.h"
#include "tests/common/SmTestPdf.h"
#include "tests/core/test_db_fixture.h"
#include "ui/SmPrintHooks.h"
#include "ui/SmPrintSetDlg.h"
#include "ui/SmPrinterService.h"

namespace {

// The fixture's database comes from DataFileTest. The print hooks are saved in SetUp and put back
// in TearDown, so the fake variables and change log reach no other test.
class PrintSetTest : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    m_saved = SmGetPrintHooks();
    SmPrintHooks& hooks = SmGetPrintHooks();
    hooks.getPrintVariables = [](int group, CSmPrintVarList& rows) {
      // Group -1 asks for the list of groups; 9601 is the only one, so the dialog opens on it.
      if (group == -1) rows.push_back({"9601", "过磅单", ""});
      if (group == 9601) {
        // A group's default fields; the first two numbers of the text are the position shown in
        // the list, such as (1200,800).
        rows.push_back({"农户", "#nhm", "300 500 14 400 0 0 宋体"});
        rows.push_back({"毛重", "#mz", "1200 800 14 700 0 0 黑体"});
      }
      // The hook reports how many rows it added.
      return static_cast<int>(rows.size());
    };
    // The row of a change is written inside the change's transaction, or the change goes.
    hooks.writeChangeLog = [this](CSmDatabase* db, int code, const std::string& note) {
      EXPECT_TRUE(db == &m_db && db->InTransaction()) << note;
      // m_refuseLog lets a test make the log write fail and check that the change is then not
      // stored.
      if (m_refuseLog) return false;
      m_log.push_back(std::to_string(code) + " " + note);
      return true;
    };
    // The printer service is reset so queued print files and state from other tests are gone.
    CSmPrinterService::Instance().Reset();
  }
  void TearDown() override {
    SmGetPrintHooks() = m_saved;
    CSmPrinterService::Instance().Reset();
  }
  // Writes a field row straight to the table, with no dialog and no log line.
  void Insert(int group, int number) {
    CSmCsRecord row(&m_db);
    row.Set(group, number, "字域\a#x", "10 10 14 400 0 0 宋体");
    ASSERT_TRUE(row.Insert(&m_db));
  }
  // setText changes the field without key events; the cast assumes the control is a QLineEdit.
  static void Type(CSmDlg& dlg, int id, const char* text) {
    static_cast<QLineEdit*>(dlg.Control(id))->setText(QString::fromUtf8(text));
  }
  // Counts the table rows whose Cs is the given group.
  long Rows(int group) {
    return m_db.QueryInt("SELECT COUNT(*) FROM SysCsTab WHERE Cs=" + std::to_string(group));
  }

  SmPrintHooks m_saved;
  std::vector<std::string> m_log;
  bool m_refuseLog = false;
};

}  // namespace

// NextNumber gives 1000 when every number in the group is below it, else the highest plus one: 12
// gives 1000, and 1003 gives 1004.
TEST_F(PrintSetTest, NewFieldsAreNumberedFromOneThousand) {
  Insert(9701, 12);
  EXPECT_EQ(CSmPrintFieldDlg::NextNumber(&m_db, 9701), 1000);
  Insert(9702, 1003);
  EXPECT_EQ(CSmPrintFieldDlg::NextNumber(&m_db, 9702), 1004);
  // A dialog opened to add a field shows that next number.
  CSmPrintFieldDlg dlg(&m_db, 9702, 0, true);
  EXPECT_EQ(static_cast<QLineEdit*>(dlg.Control(CSmPrintFieldDlg::kNumber))->text(), "1004");
}

TEST_F(PrintSetTest, AddingAndChangingFieldsCheckTheirNumbersAndLogThem) {
  Insert(9701, 1);
  {
    CSmPrintFieldDlg add(&m_db, 9701, 0, true);
    add.show();
    // A number below 1000 is refused with a message, and the dialog stays open for correction.
    Type(add, CSmPrintFieldDlg::kNumber, "999");
    add.OnCommand(SM_ID_OK);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), "用户自定义字域的序号应不小于1000！");
    EXPECT_TRUE(add.isVisible());
    Type(add, CSmPrintFieldDlg::kNumber, "1000");
    Type(add, CSmPrintFieldDlg::kName, "车号");
    Type(add, CSmPrintFieldDlg::kContent, "#ch");
    add.OnCommand(SM_ID_OK);
    EXPECT_EQ(add.result(), QDialog::Accepted);
  }
  {
    // Keeping its number is no duplicate; the new position is stored.
    CSmPrintFieldDlg change(&m_db, 9701, 1000, false);
    EXPECT_EQ(static_cast<QLineEdit*>(change.Control(CSmPrintFieldDlg::kName))->text(), "车号");
    Type(change, CSmPrintFieldDlg::kX, "250");
    Type(change, CSmPrintFieldDlg::kY, "90");
    change.OnCommand(SM_ID_OK);
    EXPECT_EQ(change.result(), QDialog::Accepted);
  }
  CSmPrintField moved;
  ASSERT_TRUE(moved.Load(9701, 1000, &m_db));
  EXPECT_EQ(moved.m_x, 250);
  EXPECT_EQ(moved.m_y, 90);
  {
    SmResetMessages();
    // Number 1 is held by the row inserted at the start, so the change is refused as a duplicate.
    CSmPrintFieldDlg taken(&m_db, 9701, 1000, false);
    taken.show();
    Type(taken, CSmPrintFieldDlg::kNumber, "1");
    taken.OnCommand(SM_ID_OK);
    EXPECT_EQ(CSmMessageService::Instance().LastText(), "字域序号重复！");
    EXPECT_TRUE(taken.isVisible());
  }
  // The rows are 1 and 1000, and only the accepted add and change wrote log lines.
  EXPECT_EQ(Rows(9701), 2);
  EXPECT_EQ(m_log, (std::vector<std::string>{"18 增加：9701(1000)", "18 修改：9701(1000-->1000)"}));
  {
    // A change whose log row cannot be written is not stored.
    m_refuseLog = true;
    // With the log refused, renumbering to 1002 fails, the dialog stays open, and 1000 is still
    // stored.
    CSmPrintFieldDlg unlogged(&m_db, 9701, 1000, false);
    unlogged.show();
    Type(unlogged, CSmPrintFieldDlg::kNumber, "1002");
    unlogged.OnCommand(SM_ID_OK);
    EXPECT_TRUE(unlogged.isVisible());
    m_refuseLog = false;
  }
  EXPECT_TRUE(moved.Load(9701, 1000, &m_db));
  EXPECT_EQ(Rows(9701), 2);

  // A quote in a field's texts is stored as typed.
  CSmPrintField quoted;
  quoted.m_number = 1001;
  quoted.m_name = "O'Brien";
  quoted.m_content = "#x'";
  ASSERT_TRUE(quoted.Save(9701, &m_db));
  ASSERT_TRUE(quoted.Load(9701, 1001, &m_db));
  EXPECT_EQ(quoted.m_name, "O'Brien");
  EXPECT_EQ(quoted.m_content, "#x'");

  SmResetMessages();
  // Number 5 is not in the group, so the dialog reports the field as missing.
  CSmPrintFieldDlg missing(&m_db, 9701, 5, false);
  EXPECT_TRUE(missing.Missing());
}

TEST_F(PrintSetTest, DeletingTheLastFieldSelectsTheNewLastRow) {
  CSmPrintSetDlg dlg(&m_db);
  EXPECT_EQ(dlg.Group(), 9601);
  CSmPrintFieldList* list = dlg.FieldList();
  ASSERT_EQ(list->RowCount(), 2);  // the group's defaults
  EXPECT_EQ(list->topLevelItem(1)->text(3), "(1200,800)");
  // Field number 2 is the last row; once it is deleted, the selection goes to the row that is now
  // last.
  list->SelectField(2);
  dlg.DeleteField();
  ASSERT_EQ(list->RowCount(), 1);
  EXPECT_EQ(list->FirstSelected(), 0);
  EXPECT_EQ(m_log, std::vector<std::string>{"18 删除：9601(2)"});
  // With the log refused, the delete does not happen and the row stays.
  m_refuseLog = true;
  dlg.DeleteField();
  EXPECT_EQ(list->RowCount(), 1);
  m_refuseLog = false;

  // Restoring the defaults answered no changes nothing; yes brings the field back.
  CSmMessageService::Instance().QueueAnswer(SM_IDNO);
  dlg.RestoreDefaults();
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "真的要恢复默认值值？");
  EXPECT_EQ(list->RowCount(), 1);
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  dlg.RestoreDefaults();
  EXPECT_EQ(list->RowCount(), 2);
}

// accept() is what Enter ends in, and this dialog stays open even with no field selected.
TEST_F(PrintSetTest, EnterNeverClosesTheDialog) {
  CSmPrintSetDlg dlg(&m_db);
  dlg.show();
  dlg.FieldList()->clearSelection();
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(PrintSetTest, ThePaperOfAGroupNeedsWidthAndLength) {
  CSmPrintSetDlg dlg(&m_db);
  dlg.show();
  auto* paper = static_cast<QComboBox*>(dlg.Control(CSmPrintSetDlg::kPaper));
  EXPECT_EQ(paper->currentText(), "2100 x 2970 A4纸");
  // The paper button starts editing and disables the field list; each press after that tries to
  // take the typed size.
  dlg.OnCommand(CSmPrintSetDlg::kPaperButton);
  ASSERT_TRUE(dlg.EditingPaper());
  EXPECT_FALSE(dlg.FieldList()->isEnabled());
  for (const char* text : {"2100", " 自定义"}) {
    paper->setEditText(QString::fromUtf8(text));
    dlg.OnCommand(CSmPrintSetDlg::kPaperButton);
    EXPECT_TRUE(dlg.EditingPaper()) << text;
  }
  // The two refused entries show their messages in the order they were tried.
  EXPECT_EQ(CSmMessageService::Instance().Shown().at(0).text, "纸张太小！");
  EXPECT_EQ(CSmMessageService::Instance().Shown().at(1).text, "未录入有效的纸张宽度！");
  paper->setEditText("1840 x 2600");
  // A width and a length are taken: editing ends, the combo shows the size with its name, and the
  // size is stored for group 9601.
  dlg.OnCommand(CSmPrintSetDlg::kPaperButton);
  EXPECT_FALSE(dlg.EditingPaper());
  EXPECT_EQ(paper->currentText(), "1840 x 2600 16开");
  CSmPrintJob stored;
  stored.LoadPaperSize(9601, &m_db);
  EXPECT_EQ(stored.m_paperWidth, 1840);
  EXPECT_EQ(stored.m_paperLength, 2600);
}

TEST_F(PrintSetTest, TheCoordinateChartPrintsOnePage) {
  const std::string pdf = SmTestHome() + "/chart.pdf";
  // The old file is removed so the page count cannot come from an earlier run.
  QFile::remove(QString::fromStdString(pdf));
  // The chart prints to the file queued here.
  CSmMessageService::Instance().QueuePrintFile(pdf);
  CSmPrintSetDlg dlg(&m_db);
  dlg.PrintChart();
  EXPECT_EQ(SmPdfPages(pdf), 1);
  bool numbered = false;
  // 2400 among the page's words shows the chart prints its axis numbers.
  for (const SmPdfWord& word : SmPdfWords(pdf)) numbered = numbered || word.text == "2400";
  EXPECT_TRUE(numbered);
}
