// The data file information dialog: required fields, the background picture check, and what OK
// writes and logs for each kind of change, including a SYSTAB row another station changed and a
// write (of the row or of its log row) the engine refuses.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include "admin/SmYearFileInfoDlg.h"
#include "app/SmWorkstation.h"
#include "core/SmRegKey.h"
#include "tests/admin/test_admin_fixture.h"

namespace {

class YearFileInfoTest : public AdminFileTest {
 protected:
  void SetUp() override {
    AdminFileTest::SetUp();
    if (HasFatalFailure()) return;
    SaveFrameBackground(0, "", "");
    m_dlg = std::make_unique<CSmYearFileInfoDlg>(m_app);
    m_dlg->show();
    SmResetMessages();
  }
  void Set(int id, const std::string& text) {
    m_dlg->findChild<QLineEdit*>(QString::number(id))->setText(QString::fromStdString(text));
  }
  std::string Stored(const char* column) {
    return TrimChars(m_db->QueryCountString(FormatStr("Max(%s) From SYSTAB", column)));
  }
  long LogRows() { return m_db->QueryCountInt("Count(*) From SmLog"); }
  // Every insert into `table` refused by the engine, until Allow.
  void Refuse(const std::string& table) {
    std::string error;
    const std::string trigger = "CREATE TRIGGER sm_refuse BEFORE INSERT ON " + table;
    if (GetParam() == 0) {
      ASSERT_TRUE(
          m_db->Backend()->Execute(trigger + " BEGIN SELECT RAISE(ABORT,'injected'); END", &error))
          << error;
    } else {
      ASSERT_TRUE(m_db->Backend()->Execute(
          "CREATE OR REPLACE FUNCTION sm_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
          "'injected'; END $$ LANGUAGE plpgsql",
          &error))
          << error;
      ASSERT_TRUE(
          m_db->Backend()->Execute(trigger + " FOR EACH ROW EXECUTE FUNCTION sm_refuse()", &error))
          << error;
    }
    m_refused = table;
  }
  void Allow() {
    std::string error;
    ASSERT_TRUE(m_db->Backend()->Execute(
        "DROP TRIGGER sm_refuse" + (GetParam() == 0 ? std::string() : " ON " + m_refused), &error))
        << error;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const SmShownMessage& box : Boxes().Shown()) texts.push_back(box.text);
    return texts;
  }
  std::string m_refused;
  CSmMessageService& Boxes() { return CSmMessageService::Instance(); }

  std::unique_ptr<CSmYearFileInfoDlg> m_dlg;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, YearFileInfoTest, testing::Values(0, 2));

TEST_P(YearFileInfoTest, RequiredFieldsAndThePictureAreChecked) {
  const struct {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {CSmYearFileInfoDlg::kUnitEdit, " \t ", "主体名不能为空！"},
      {CSmYearFileInfoDlg::kT1Edit, "", "法人代表名不能为空！"},
      {CSmYearFileInfoDlg::kSupervisorEdit, "  ", "业务主管名不能为空！"},
      {CSmYearFileInfoDlg::kPictureFileEdit, "/无此图.bmp", "背景图像文件</无此图.bmp>不存在！"},
  };
  const std::string unit = Stored("NA");
  for (const auto& c : cases) {
    m_dlg->show();
    Set(CSmYearFileInfoDlg::kUnitEdit, "糖厂");
    Set(CSmYearFileInfoDlg::kT1Edit, "甲");
    Set(CSmYearFileInfoDlg::kSupervisorEdit, "乙");
    Set(CSmYearFileInfoDlg::kPictureFileEdit, "");
    Set(c.id, c.text);
    SmResetMessages();
    EXPECT_FALSE(m_dlg->SaveInfo()) << c.message;
    EXPECT_EQ(Boxes().LastText(), c.message);
  }
  EXPECT_EQ(Stored("NA"), unit);
  EXPECT_TRUE(LogNotes(2).empty());

  // An empty picture text in picture mode needs no file; OK without a change writes nothing.
  CSmYearFileInfoDlg same(m_app);
  same.show();
  const long rows = LogRows();
  SmResetMessages();
  EXPECT_TRUE(same.SaveInfo());
  EXPECT_TRUE(Boxes().Shown().empty());
  EXPECT_EQ(LogRows(), rows);
}

// A new workstation has no picture of its own: the default one beside the program is missing,
// and a new unit name is saved all the same.
TEST_P(YearFileInfoTest, TheUnitNameIsSavedWhileTheUntouchedDefaultPictureIsMissing) {
  CSmRegKey().DeleteValue(SM_HKEY_CURRENT_USER, m_app.GetSmRegKey(), "BackGround_0");
  CSmYearFileInfoDlg dlg(m_app);
  dlg.show();
  const std::string picture =
      dlg.findChild<QLineEdit*>(QString::number(CSmYearFileInfoDlg::kPictureFileEdit))
          ->text()
          .toStdString();
  ASSERT_FALSE(picture.empty());
  ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(picture)));
  dlg.findChild<QLineEdit*>(QString::number(CSmYearFileInfoDlg::kUnitEdit))->setText("新华糖厂");
  SmResetMessages();
  EXPECT_TRUE(dlg.SaveInfo()) << Boxes().LastText();
  EXPECT_TRUE(Boxes().Shown().empty());
  EXPECT_EQ(Stored("NA"), "新华糖厂");
  EXPECT_EQ(LogNotes(2), std::vector<std::string>{"修改了数据文件信息"});
}

TEST_P(YearFileInfoTest, EachChangeIsWrittenAndLogged) {
  // The log switch alone: switched on, it is stored and a new work session starts; SYSTAB and
  // its log line stay.
  m_app.m_env.SetLogOn(0);
  ASSERT_TRUE(m_app.m_env.SaveLogSwitch());
  CSmYearFileInfoDlg logDlg(m_app);
  logDlg.show();
  logDlg.findChild<QRadioButton*>(QString::number(CSmYearFileInfoDlg::kLogOn))->setChecked(true);
  const size_t sessions = LogNotes(0).size();
  EXPECT_TRUE(logDlg.SaveInfo());
  EXPECT_TRUE(m_app.m_env.IsLogOn());
  EXPECT_EQ(TrimChars(m_db->QueryCountString("Max(CsVal) From SysCsTab Where Cs=0 And CsN=0")),
            "1");
  EXPECT_EQ(LogNotes(0).size(), sessions + 1);
  EXPECT_TRUE(LogNotes(2).empty());

  // The identity: the row and the environment take the new texts.
  CSmYearFileInfoDlg info(m_app);
  info.show();
  info.findChild<QLineEdit*>(QString::number(CSmYearFileInfoDlg::kUnitEdit))->setText("南方糖厂");
  info.findChild<QLineEdit*>(QString::number(CSmYearFileInfoDlg::kIdCodeEdit))->setText("X01");
  EXPECT_TRUE(info.SaveInfo());
  EXPECT_EQ(Stored("NA"), "南方糖厂");
  EXPECT_EQ(Stored("AN"), "X01");
  EXPECT_EQ(m_app.m_env.GetUnitName(), "南方糖厂");
  EXPECT_EQ(LogNotes(2), std::vector<std::string>{"修改了数据文件信息"});

  // The background scheme: stored for the next start, logged and announced.
  QTemporaryDir dir;
  const std::string picture = dir.path().toStdString() + "/背景.bmp";
  ASSERT_TRUE(QFile(QString::fromStdString(picture)).open(QIODevice::WriteOnly));
  CSmYearFileInfoDlg back(m_app);
  back.show();
  back.findChild<QLineEdit*>(QString::number(CSmYearFileInfoDlg::kPictureFileEdit))
      ->setText(QString::fromStdString(picture));
  SmResetMessages();
  EXPECT_TRUE(back.SaveInfo());
  EXPECT_EQ(Boxes().LastText(), "您修改了程序框架背景方案，下次启动软件时方可生效！");
  int mode = 1;
  std::string stored;
  std::string page;
  LoadFrameBackground(mode, stored, page, false);
  EXPECT_EQ(stored, picture);
  EXPECT_EQ(LogNotes(2), (std::vector<std::string>{"修改了数据文件信息", "修改了背景方案"}));
}

TEST_P(YearFileInfoTest, ARowChangedByAnotherStationIsNotOverwritten) {
  ASSERT_TRUE(m_db->ExecuteSQL("Update SYSTAB Set NA='别处改的'"));
  const std::string unit = m_app.m_env.GetUnitName();
  Set(CSmYearFileInfoDlg::kUnitEdit, "这里改的");
  SmResetMessages();
  EXPECT_FALSE(m_dlg->SaveInfo());
  EXPECT_NE(Boxes().LastText().find("文件信息已被另一工作站修改"), std::string::npos);
  EXPECT_EQ(Stored("NA"), "别处改的");
  EXPECT_EQ(m_app.m_env.GetUnitName(), unit);
  EXPECT_TRUE(LogNotes(2).empty());
}

// A write the engine refuses, of SYSTAB or of the log row, leaves the file's information, the
// background scheme and the log as they were, and the clerk reads the failure; once the engine
// takes writes again, the same OK saves (nothing was left half-written or wrongly remembered).
TEST_P(YearFileInfoTest, ARefusedWriteLeavesNoRowAndTheClerkReadsIt) {
  const std::string unit = Stored("NA");
  QTemporaryDir dir;
  const std::string picture = dir.path().toStdString() + "/背景.bmp";
  ASSERT_TRUE(QFile(QString::fromStdString(picture)).open(QIODevice::WriteOnly));
  struct Case {
    const char* refused;  // the table whose inserts fail
    bool info;            // the unit name is changed, else the background picture
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"SYSTAB", true, {"执行下列SQL语句时出错！\nINSERT INTO SYSTAB"}},
      {"SmLog", true, {"执行下列SQL语句时出错！\nInsert Into SmLog", "数据文件信息没有保存！"}},
      {"SmLog", false, {"执行下列SQL语句时出错！\nInsert Into SmLog", "背景方案没有保存！"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + (c.info ? " info" : " background"));
    const long rows = LogRows();
    CSmYearFileInfoDlg dlg(m_app);
    dlg.show();
    const auto set = [&](int id, const std::string& text) {
      dlg.findChild<QLineEdit*>(QString::number(id))->setText(QString::fromStdString(text));
    };
    if (c.info) {
      set(CSmYearFileInfoDlg::kUnitEdit, "南方糖厂");
    } else {
      set(CSmYearFileInfoDlg::kPictureFileEdit, picture);
    }
    ASSERT_NO_FATAL_FAILURE(Refuse(c.refused));
    SmResetMessages();
    EXPECT_FALSE(dlg.SaveInfo());
    ASSERT_NO_FATAL_FAILURE(Allow());
    const std::vector<std::string> told = Texts();
    ASSERT_EQ(told.size(), c.told.size()) << (told.empty() ? "" : told.back());
    for (size_t k = 0; k < told.size(); ++k)
      EXPECT_NE(told[k].find(c.told[k]), std::string::npos) << told[k];
    EXPECT_EQ(LogRows(), rows);
    EXPECT_EQ(Stored("NA"), unit);
    EXPECT_EQ(m_app.m_env.GetUnitName(), unit);
    int mode = 1;
    std::string stored;
    std::string page;
    LoadFrameBackground(mode, stored, page, false);
    EXPECT_EQ(stored, "");

    SmResetMessages();
    EXPECT_TRUE(dlg.SaveInfo()) << Boxes().LastText();
    EXPECT_EQ(LogRows(), rows + 1);
    if (c.info) {
      EXPECT_EQ(Stored("NA"), "南方糖厂");
      ASSERT_TRUE(m_db->ExecuteSQL("Update SYSTAB Set NA='" + unit + "'"));
      m_app.m_env.ReadSysTab(false);
    } else {
      LoadFrameBackground(mode, stored, page, false);
      EXPECT_EQ(stored, picture);
      SaveFrameBackground(0, "", "");
    }
  }
}
