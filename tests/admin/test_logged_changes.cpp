// The commands of the administration and the system menu that change stored data write their
// log row inside the change, on the data file and on the server: while the log refuses rows,
// each change is taken back whole; once it takes them again, the same command stores the change
// with its one row.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>

#include "admin/SmBizMonthDlg.h"
#include "admin/SmDataCheckDlg.h"
#include "app/SmDateArray.h"
#include "app/SmOpLog.h"
#include "app/SmOperatorDlg.h"
#include "core/SmCsRecord.h"
#include "platform/SmCommandIds.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmFailTrigger.h"
#include "tests/common/SmTestRows.h"
#include "ui/SmPrintSetDlg.h"

namespace {

class LoggedChangesTest : public AdminFileTest {
 protected:
  void SetUp() override {
    AdminFileTest::SetUp();
    if (HasFatalFailure()) return;
    m_app.m_env.SetRights("0003 0004 0005 ");
    CSmDateArray::WriteDefaultBizMonths(m_db, 2016);
    for (const char* row : {"(9005,1,'甲','0.05')", "(9005,2,'乙','-0.1')"})
      ASSERT_TRUE(
          m_db->ExecuteSQL(std::string("Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values") + row));
    CSmCsRecord field(m_db);
    field.Set(9701, 1000, "车号\a#ch", "10 10 14 400 0 0 宋体");
    ASSERT_TRUE(field.Insert(m_db));
  }
  std::string Rows(const std::string& query) { return SmJoinedRows(m_db, query); }
  long LogRows(int code) {
    return m_db->QueryInt(FormatStr("Select Count(*) From SmLog Where nTaskID=%d", code));
  }
  static void Type(QWidget& dlg, int id, const char* text) {
    dlg.findChild<QLineEdit*>(QString::number(id))->setText(QString::fromUtf8(text));
  }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, LoggedChangesTest, testing::Values(0, 2));

TEST_P(LoggedChangesTest, ARefusedLogRowTakesTheChangeBack) {
  const std::string subjects = "Select CsNa From SysCsTab Where Cs=9005 Order By CsN";
  const std::string fields = "Select CsN From SysCsTab Where Cs=9701 Order By CsN";
  const struct {
    const char* name;
    int code;
    std::string what;              // the rows the change alters
    std::function<bool()> change;  // the clerk's command; true when it says it stored
  } cases[] = {
      {"business month", 7, "Select CsVal From SysCsTab Where Cs=4 And CsN=5",
       [this] {
         CSmBizMonthDlg dlg(m_db, 2016);
         dlg.show();
         return dlg.findChild<CSmBizMonthList*>(QString::number(CSmBizMonthDlg::kMonthList))
             ->SetMonthValue(4, "20160502");
       }},
      {"new check subject", 25, subjects,
       [this] {
         CSmCheckSubjectDlg add(true, 0, m_db);
         add.SetFields("8", "丁", "0");
         return add.SaveSubject();
       }},
      {"changed check subject", 25, subjects,
       [this] {
         CSmCheckSubjectDlg modify(false, 1, m_db);
         modify.SetFields("7", "甲乙", "1");
         return modify.SaveSubject();
       }},
      {"deleted check subject", 25, subjects,
       [this] {
         CSmDataCheckDlg dlg(m_app);
         dlg.show();
         const long before = m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=9005");
         dlg.List()->clearSelection();
         dlg.List()->topLevelItem(1)->setSelected(true);
         dlg.List()->Delete();  // the question is answered Yes
         return m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=9005") < before;
       }},
      {"pasted check subject", 25, subjects,
       [this] {
         CSmDataCheckDlg dlg(m_app);
         dlg.show();
         const int before = dlg.List()->RowCount();
         dlg.List()->InsertPastedRows({"丙", "1"}, false, true, *m_db);
         return dlg.List()->RowCount() == before + 1;
       }},
      {"password", 3, "Select PSD From OPR Where OPNO='101'",
       [this] {
         CSmPasswordDlg dlg(&m_app);
         dlg.ValidateAndSave();  // the old password: none
         Type(dlg, CSmPasswordDlg::kFirstEdit, "Cane7");
         Type(dlg, CSmPasswordDlg::kSecondEdit, "Cane7");
         return dlg.ValidateAndSave();
       }},
      {"new print field", 18, fields,
       [this] {
         CSmPrintFieldDlg add(m_db, 9701, 0, true);
         add.show();
         Type(add, CSmPrintFieldDlg::kName, "皮重");
         add.OnCommand(SM_ID_OK);
         return add.result() == QDialog::Accepted;
       }},
      {"renumbered print field", 18, fields,
       [this] {
         CSmPrintFieldDlg change(m_db, 9701, 1000, false);
         change.show();
         Type(change, CSmPrintFieldDlg::kNumber, "1005");
         change.OnCommand(SM_ID_OK);
         return change.result() == QDialog::Accepted;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Rows(c.what);
    const long logged = LogRows(c.code);
    ASSERT_NO_FATAL_FAILURE(SmFailEvery(*m_db, "INSERT", "SmLog"));
    SmResetMessages();
    EXPECT_FALSE(c.change());
    EXPECT_EQ(Rows(c.what), before);
    EXPECT_EQ(LogRows(c.code), logged);
    ASSERT_NO_FATAL_FAILURE(SmStopFailing(*m_db, "INSERT", "SmLog"));
    SmResetMessages();
    EXPECT_TRUE(c.change());
    EXPECT_NE(Rows(c.what), before);
    EXPECT_EQ(LogRows(c.code), logged + 1) << CSmMessageService::Instance().LastText();
  }
}

// A change on another year's file writes its row on the application's file once it has
// committed: a box the change kept shows only after that row is stored, so that the row never
// waits for the clerk to close it. A row the log refuses then is said after the kept box, and
// the change stays.
TEST_P(LoggedChangesTest, AnotherYearsRowIsStoredBeforeTheChangesBoxesShow) {
  constexpr int kCode = 6;
  CSmDatabase other(GetParam());
  if (GetParam() == 0) {
    ASSERT_TRUE(other.Open(SmCreateTestDataFile(2015)));
  } else {
    ASSERT_NO_FATAL_FAILURE(DropServerFile(2015));
    std::string name;
    ASSERT_TRUE(SmCreateServerYearFile(m_app, GetParam(), m_login, m_code, 2015, &name));
    ASSERT_TRUE(other.Open(name, m_login));
  }
  ASSERT_TRUE(other.ExecuteSQL("Create Table CopyT(K Long)"));
  const auto copy = [&](int k) {
    return SmLoggedChange(
        &other, kCode,
        [&] {
          return other.ExecuteSQL(FormatStr("Insert Into CopyT(K) Values(%d)", k)) &&
                 SmMessageBox("复制完毕！") == SM_IDOK;
        },
        [] { return std::string("复制：2015"); });
  };
  const auto shown = [] {
    std::vector<std::string> texts;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      texts.push_back(box.text);
    return texts;
  };

  long loggedWhileShown = -1;
  std::string openWhileShown = "(not shown)";
  SmResetMessages();
  CSmMessageService::Instance().WhileNextShown([&](const std::string&) {
    loggedWhileShown = LogRows(kCode);
    openWhileShown = SmOpenChanges();
  });
  EXPECT_TRUE(copy(1));
  EXPECT_EQ(loggedWhileShown, 1) << "the box showed before the row was stored";
  EXPECT_EQ(openWhileShown, "");
  EXPECT_EQ(shown(), std::vector<std::string>{"复制完毕！"});

  ASSERT_NO_FATAL_FAILURE(SmFailEvery(*m_db, "INSERT", "SmLog"));
  SmResetMessages();
  EXPECT_TRUE(copy(2));
  const std::vector<std::string> texts = shown();
  ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "复制完毕！");
  EXPECT_NE(texts[1].find("SmLog"), std::string::npos) << texts[1];
  EXPECT_EQ(other.QueryInt("Select Count(*) From CopyT"), 2);
  EXPECT_EQ(LogRows(kCode), 1);
  ASSERT_NO_FATAL_FAILURE(SmStopFailing(*m_db, "INSERT", "SmLog"));
  other.Close();
  if (GetParam() != 0) DropServerFile(2015);
}
