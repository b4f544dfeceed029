// Saving chosen columns of a table document as a text file: the column page and its stored
// choice, the preview, the proposed name, the keys of the last page, and finishing with its
// refusals, the file's bytes, the stored rows and the log row; a file the document recorded
// that cannot take its name, the file of a station killed before it took its name, and the
// leftovers of killed exports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app/SmApp.h"
#include "core/SmCsRecord.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmString.h"
#include "core/SmTextFileSafely.h"
#include "forms/SmDoc.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestDataFile.h"
#include "tests/common/SmTestMain.h"
#include "ui/SmEdit.h"

namespace {

// Three columns: a name, a weight and an amount; the hook answers as told and records the name.
class TextDoc : public CSmDoc {
 public:
  TextDoc() {
    nFlag = 260;
    m_kind.nNumber = 3;
    m_kind.sName = "收购统计表";
  }
  void DefineTitle(CSmFormDef& def) override {
    def.sFna = "收购统计表";
    def.nTopNum = 1;
  }
  void DefineColumns(CSmFormDef& def) override {
    def.InsertCol(0, 101, 1208, 0, 0, "户名/STRING/LEFT");
    def.InsertCol(1, 102, 1010, 2, 2, "重量/NUMBER/RIGHT");
    def.InsertCol(2, 103, 1210, 2, 2, "金额/NUMBER/RIGHT");
  }
  bool OnSaveAsText(const std::string& fileName, const std::vector<int>& /*columns*/,
                    const std::string& /*temporary*/) override {
    m_hookAsked = fileName;
    if (m_hookAgrees && m_meanwhile) m_meanwhile();
    return m_hookAgrees;
  }
  bool RecordsTextFile() const override { return !m_record.empty(); }
  std::string GetTextFileRecord() override { return m_record; }
  std::optional<std::string> GetTextFileRecordOf(const std::string& temporary) override {
    return m_recordOf ? m_recordOf(temporary) : CSmDoc::GetTextFileRecordOf(temporary);
  }
  void Open(const std::vector<std::vector<std::string>>& rows) {
    InitDocument();
    LoadFormDef();
    SetTitle({});
    m_rows.clear();
    m_rowFlags.clear();
    for (const auto& row : rows) {
      AppendRow();
      for (size_t c = 0; c < row.size(); ++c) m_rows.back()[c] = row[c];
    }
  }

  bool m_hookAgrees = true;
  std::string m_hookAsked;
  std::function<void()> m_meanwhile;  // once the hook agreed: what happens then
  std::string m_record;
  // What the document tells it recorded of a file an export left; unset: what any kind of
  // document tells.
  std::function<std::optional<std::string>(const std::string& temporary)> m_recordOf;
};

const std::vector<std::vector<std::string>> kRows = {
    {"张三", "1.50", "300.00"}, {"李四", "", "12.00"}, {"", "2.00", ""}};

std::string Gbk(const std::string& utf8) {
  std::string gbk;
  EXPECT_TRUE(Utf8ToGbk(utf8, gbk));
  return gbk;
}

std::string ReadBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class SaveAsTextTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    ASSERT_TRUE(m_app.m_env.OpenFile("", SmCreateTestDataFile(2016), "101", true));
    m_db = m_app.m_env.GetDatabase();
    m_app.m_env.SetLogOn(1);
    m_app.m_opLog.m_enabled = 1;
    m_doc.m_db = m_db;
    m_doc.Open(kRows);
    ASSERT_TRUE(m_dir.isValid());
  }

  std::string Path(const std::string& name) const {
    return QDir(m_dir.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  // The wizard shown on its first page with the columns checked.
  std::unique_ptr<CSaveAsTextSheet> Wizard(const std::vector<int>& checked) {
    auto sheet = std::make_unique<CSaveAsTextSheet>(m_doc);
    sheet->show();
    CSaveAsTextColList* list = sheet->Page1()->List();
    for (int row = 0; row < list->RowCount(); ++row) list->SetCheck(row, false);
    for (int row : checked) list->SetCheck(row, true);
    return sheet;
  }
  static bool CanPress(CSaveAsTextSheet& sheet, QWizard::WizardButton which) {
    QAbstractButton* b = sheet.button(which);
    return b->isVisible() && b->isEnabled();
  }
  // To page 3 with the file name typed, then Finish.
  static void Finish(CSaveAsTextSheet& sheet, const std::string& path) {
    sheet.next();
    sheet.next();
    ASSERT_EQ(sheet.currentPage(), sheet.Page3());
    Control<CSmEdit>(&sheet, CSaveAsTextSheet::kFileName)->setText(QString::fromStdString(path));
    Click(&sheet, CSaveAsTextSheet::kFinish);
  }
  std::string Stored(long cs, long csN, const std::string& name) {
    return CSmCsRecord(m_db).LoadByName(cs, csN, name);
  }
  long Count(const std::string& sql) { return m_db->QueryInt(sql); }
  std::vector<std::string> LogNotes() {
    std::vector<std::string> notes;
    m_db->QueryStrings("Select rtrim(sNote) From SmLog Where nTaskID=27", &notes, 1);
    return notes;
  }

  CSmApp m_app;
  CSmDatabase* m_db = nullptr;
  TextDoc m_doc;
  QTemporaryDir m_dir;
};

TEST(SaveAsTextChoice, IndexesAreMatchedWithASpaceOnEachSide) {
  EXPECT_EQ(SmTextColumnChoice({0, 2, 5}), " 0 2 5 ");
  EXPECT_EQ(SmTextColumnChoice({}), " ");
  struct Case {
    const char* stored;
    int index;
    bool chosen;
  };
  for (const Case& c : {Case{" 10 ", 1, false}, Case{" 10 ", 0, false}, Case{" 10 ", 10, true},
                        Case{" 0 2 ", 2, true}, Case{"0 2", 0, true}, Case{"0 2", 2, true},
                        Case{" 12 ", 2, false}, Case{"", 0, false}}) {
    EXPECT_EQ(SmTextColumnChosen(c.stored, c.index), c.chosen) << c.stored << c.index;
  }
}

TEST_F(SaveAsTextTest, ColumnPageFollowsTheStoredChoiceAndGatesNext) {
  ASSERT_TRUE(
      m_db->ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(1358,260,'3',' 2 10 ')"));
  CSaveAsTextSheet sheet(m_doc);
  sheet.show();
  CSaveAsTextColList* list = sheet.Page1()->List();
  ASSERT_EQ(list->RowCount(), 3);
  EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "2");
  EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "重量");
  EXPECT_EQ(list->topLevelItem(1)->text(4).toStdString(), "数值");
  EXPECT_EQ(list->CheckedColumns(), (std::vector<int>{2}));
  EXPECT_TRUE(CanPress(sheet, QWizard::NextButton));
  EXPECT_FALSE(CanPress(sheet, QWizard::BackButton));
  EXPECT_FALSE(CanPress(sheet, QWizard::FinishButton));
  // Unchecking the last checked column takes Next away.
  list->SetCheck(2, false);
  EXPECT_FALSE(CanPress(sheet, QWizard::NextButton));
  list->SetCheck(0, true);
  EXPECT_TRUE(CanPress(sheet, QWizard::NextButton));
  // The trimmed menu starts with what applies to a list of checks.
  std::unique_ptr<QMenu> menu = list->CreateContextMenu();
  EXPECT_EQ(menu->actions().front()->data().toUInt(), SM_ID_LIST_INVERT_SELECTION);
  EXPECT_FALSE(list->IsCommandEnabled(SM_ID_EDIT_COPY));
}

TEST_F(SaveAsTextTest, ADocumentWithoutRowsCannotLeaveTheFirstPage) {
  m_doc.m_rows.clear();
  auto sheet = Wizard({0, 1, 2});
  EXPECT_FALSE(CanPress(*sheet, QWizard::NextButton));
  sheet->next();  // as Enter would
  EXPECT_EQ(sheet->currentPage(), sheet->Page1());
}

TEST_F(SaveAsTextTest, ThePreviewIsRebuiltEachTimeItsPageComesUp) {
  auto sheet = Wizard({0, 1, 2});
  sheet->next();
  ASSERT_EQ(sheet->currentPage(), sheet->Page2());
  EXPECT_TRUE(CanPress(*sheet, QWizard::BackButton));
  EXPECT_TRUE(CanPress(*sheet, QWizard::NextButton));
  EXPECT_EQ(sheet->Page2()->Preview()->toPlainText().toStdString(),
            "张三\t1.50\t300.00\n李四\t0\t12.00\n\t2.00\t0\n");
  sheet->next();
  EXPECT_TRUE(CanPress(*sheet, QWizard::BackButton));
  EXPECT_TRUE(CanPress(*sheet, QWizard::FinishButton));
  EXPECT_FALSE(CanPress(*sheet, QWizard::NextButton));
  sheet->back();
  sheet->back();
  sheet->Page1()->List()->SetCheck(1, false);
  sheet->next();
  EXPECT_EQ(sheet->Page2()->Preview()->toPlainText().toStdString(),
            "张三\t300.00\n李四\t12.00\n\t0\n");
  EXPECT_EQ(sheet->Page3()->m_fileText, "张三\t300.00\n李四\t12.00\n\t0\n");
}

TEST_F(SaveAsTextTest, FinishWritesTheFileStoresTheChoiceAndThePathAndLogs) {
  ASSERT_TRUE(m_db->ExecuteSQL(
      "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(9139,2,'','/elsewhere/old.TXT')"));
  const std::string path = Path("甘蔗收购.TXT");
  auto sheet = Wizard({0, 2});
  sheet->next();
  sheet->next();
  EXPECT_EQ(Control<CSmEdit>(sheet.get(), CSaveAsTextSheet::kFileName)->text().toStdString(),
            "/elsewhere/old.TXT");
  EXPECT_NE(Control<QPlainTextEdit>(sheet.get(), CSaveAsTextSheet::kTips)
                ->toPlainText()
                .indexOf("操 作 提 示"),
            -1);
  Finish(*sheet, path);
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(ReadBytes(path), Gbk("张三\t300.00\r\n李四\t12.00\r\n\t0\r\n"));
  EXPECT_EQ(m_doc.m_hookAsked, path);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "保存完毕！");
  EXPECT_EQ(Count("Select Count(*) From SysCsTab Where Cs=1358 And CsN=260 And CsNa='3' And "
                  "CsVal=' 0 2 '"),
            1);
  EXPECT_EQ(Count("Select Count(*) From SysCsTab Where Cs=9139 And CsN=2"), 1);
  EXPECT_EQ(Stored(9139, 2, ""), path);
  EXPECT_EQ(LogNotes(), (std::vector<std::string>{"将“收购统计表”保存成文本文档：" + path}));
  EXPECT_EQ(SmTextFileFolder(), m_dir.path().toStdString());

  // The next run proposes that path and starts from the stored choice; saving again keeps one
  // row of each.
  auto again = std::make_unique<CSaveAsTextSheet>(m_doc);
  again->show();
  EXPECT_EQ(again->Page1()->List()->CheckedColumns(), (std::vector<int>{0, 2}));
  again->next();
  again->next();
  EXPECT_EQ(Control<CSmEdit>(again.get(), CSaveAsTextSheet::kFileName)->text().toStdString(), path);
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  Click(again.get(), CSaveAsTextSheet::kFinish);
  EXPECT_EQ(again->result(), QDialog::Accepted);
  EXPECT_EQ(Count("Select Count(*) From SysCsTab Where Cs=1358 And CsN=260"), 1);
  EXPECT_EQ(Count("Select Count(*) From SysCsTab Where Cs=9139 And CsN=2"), 1);
}

TEST_F(SaveAsTextTest, WithoutAStoredNameTheFolderTitleAndTxtAreProposed) {
  auto sheet = Wizard({0});
  sheet->next();
  sheet->next();
  EXPECT_EQ(Control<CSmEdit>(sheet.get(), CSaveAsTextSheet::kFileName)->text().toStdString(),
            SmTextFileFolder() + "/收购统计表.TXT");
  // Browsing gives the chosen name, with ".TXT" when it has no extension.
  CSmMessageService::Instance().QueueFileName(Path("结算"));
  Click(sheet.get(), CSaveAsTextSheet::kBrowse);
  EXPECT_EQ(Control<CSmEdit>(sheet.get(), CSaveAsTextSheet::kFileName)->text().toStdString(),
            Path("结算.TXT"));
  CSmMessageService::Instance().QueueFileName("");
  Click(sheet.get(), CSaveAsTextSheet::kBrowse);
  EXPECT_EQ(Control<CSmEdit>(sheet.get(), CSaveAsTextSheet::kFileName)->text().toStdString(),
            Path("结算.TXT"));
}

// Every refusal keeps the wizard on its last page, leaves what was on the disk, and stores
// neither the path nor a log row; the columns chosen are kept for the next export when the
// file was refused, not when it could not be created.
TEST_F(SaveAsTextTest, RefusalsLeaveTheDiskAsItWasAndKeepOnlyTheColumnsChosen) {
  const std::string existing = Path("旧.TXT");
  const std::string locked = Path("只读");
  ASSERT_TRUE(QDir(m_dir.path()).mkdir("只读"));
  QFile::setPermissions(QString::fromStdString(locked), QFile::ReadOwner | QFile::ExeOwner);
  const bool runsAsRoot = QFile(QString::fromStdString(locked + "/x")).open(QIODevice::WriteOnly);
  struct Case {
    const char* what;
    std::string path;
    std::vector<int> answers;
    bool hookAgrees;
    const char* message;
  };
  const Case cases[] = {
      {"folder", m_dir.path().toStdString(), {}, true, "文件名对应一个存在的文件夹！"},
      {"overwrite no", existing, {SM_IDNO}, true, "该文件名对应的文件已存在，覆盖吗？"},
      {"overwrite cancel", existing, {SM_IDCANCEL}, true, "该文件名对应的文件已存在，覆盖吗？"},
      {"hook refuses", existing, {SM_IDYES}, false, "该文件名对应的文件已存在，覆盖吗？"},
      {"no such folder", Path("无此目录/新.TXT"), {}, true, "创建文件失败！"},
      {"read-only folder", locked + "/新.TXT", {}, true, "创建文件失败！"},
      {"not convertible", Path("新.TXT"), {}, true, "创建文件失败！"},
  };
  for (const Case& c : cases) {
    if (runsAsRoot && std::string(c.what) == "read-only folder") continue;
    SmResetMessages();
    WriteBytes(existing, "old text");
    for (int answer : c.answers) CSmMessageService::Instance().QueueAnswer(answer);
    m_doc.m_hookAgrees = c.hookAgrees;
    m_doc.m_rows[0][0] = std::string(c.what) == "not convertible" ? "张三\xff" : "张三";
    auto sheet = Wizard({0, 1});
    Finish(*sheet, c.path);
    EXPECT_EQ(sheet->currentPage(), sheet->Page3()) << c.what;
    EXPECT_TRUE(sheet->isVisible()) << c.what;
    EXPECT_EQ(CSmMessageService::Instance().LastText(), c.message) << c.what;
    EXPECT_EQ(ReadBytes(existing), "old text") << c.what;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("新.TXT")))) << c.what;
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << c.what;
    const bool failed = std::string(c.message) == "创建文件失败！";
    EXPECT_EQ(Stored(1358, 260, "3"), failed ? "" : " 0 1") << c.what;
    EXPECT_EQ(Count("Select Count(*) From SysCsTab Where Cs=9139"), 0) << c.what;
    EXPECT_TRUE(LogNotes().empty()) << c.what;
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From SysCsTab Where Cs=1358"));
  }
  QFile::setPermissions(QString::fromStdString(locked),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The last page by keyboard: Alt+A goes to the file name, Alt+F finishes; no Alt key types a
// letter into the name.
TEST_F(SaveAsTextTest, AltKeysInTheFileNameTypeNothingAndAltFFinishes) {
  const std::string path = Path("键盘.TXT");
  auto sheet = Wizard({0});
  sheet->next();
  sheet->next();
  auto* name = Control<CSmEdit>(sheet.get(), CSaveAsTextSheet::kFileName);
  name->setText(QString::fromStdString(path));
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
  const auto focused = [] {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                       : std::string("none");
  };
  const std::string kName = std::to_string(CSaveAsTextSheet::kFileName);
  name->setFocus();
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_Z}) {
    const std::string what = "Alt+" + QKeySequence(key).toString().toStdString();
    QTest::keyClick(name, key, Qt::AltModifier);
    EXPECT_EQ(focused(), kName) << what;
    EXPECT_EQ(name->text().toStdString(), path) << what;
  }
  QTest::keyClick(name, Qt::Key_F, Qt::AltModifier);
  // A button's key presses it as a click would, shown pressed for a moment first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 5000));
  EXPECT_EQ(name->text().toStdString(), path);
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(ReadBytes(path), Gbk("张三\r\n李四\r\n\r\n"));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "保存完毕！");
}

// Once the document recorded the file, the file is not deleted: when it cannot take its name
// (taken meanwhile by a folder, by another file at a name that was free, or by another file in
// place of the one the clerk agreed to replace) it stays beside under another, with a file's
// permissions, one box tells what was recorded and where the file is, and the wizard ends as
// saved; when its folder went away meanwhile the box says so and the wizard stays.
TEST_F(SaveAsTextTest, ARecordedFileThatCannotTakeItsNameIsKeptAndTold) {
  const std::string text = Gbk("张三\r\n李四\r\n\r\n");
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> before;  // then 完成
    std::function<void(const std::string& folder)> meanwhile;
    const char* kept;       // "" when gone with the folder, "*" its temporary name
    const char* atTheName;  // what the name holds afterwards, when a file
  };
  const auto folderAtTheName = [](const std::string& folder) {
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder + "/新.TXT")));
  };
  const auto earlierFile = [](const std::string& folder) {
    WriteBytes(folder + "/新.TXT", "earlier");
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  };
  // Another station's file takes the name as its safe write does: whole, by a rename.
  const auto anotherStationsFile = [](const std::string& folder) {
    WriteBytes(folder + "/other.tmp", "another station's");
    std::filesystem::rename(folder + "/other.tmp", folder + "/新.TXT");
  };
  const Case cases[] = {
      {"a folder made at the name", nullptr, folderAtTheName, "新(1).TXT", nullptr},
      {"the next name taken too",
       [](const std::string& folder) { WriteBytes(folder + "/新(1).TXT", "other"); },
       folderAtTheName, "新(2).TXT", nullptr},
      {"no other name free",
       [](const std::string& folder) {
         for (int n = 1; n < 100; ++n) WriteBytes(folder + FormatStr("/新(%d).TXT", n), "other");
       },
       folderAtTheName, "*", nullptr},
      {"another file at the free name", nullptr, anotherStationsFile, "新(1).TXT",
       "another station's"},
      {"the file agreed to be replaced, replaced", earlierFile, anotherStationsFile, "新(1).TXT",
       "another station's"},
      {"the file agreed to be replaced, written again in place", earlierFile,
       [](const std::string& folder) { WriteBytes(folder + "/新.TXT", "written again"); },
       "新(1).TXT", "written again"},
      {"the folder moved away", nullptr,
       [](const std::string& folder) {
         ASSERT_TRUE(QDir().rename(QString::fromStdString(folder),
                                   QString::fromStdString(folder + "-moved")));
       },
       "", nullptr},
  };
  m_doc.m_record = "第7期数据已记录。";
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmResetMessages();
    ASSERT_TRUE(m_db->ExecuteSQL("Delete From SmLog"));
    const std::string folder = Path(FormatStr("case%d", ++number));
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    const std::string target = folder + "/新.TXT";
    if (c.before) c.before(folder);
    const bool asked = QFileInfo::exists(QString::fromStdString(target));
    m_doc.m_meanwhile = [&] { c.meanwhile(folder); };
    auto sheet = Wizard({0});
    Finish(*sheet, target);
    std::string kept = *c.kept ? folder + "/" + c.kept : "";
    if (std::string(c.kept) == "*") {
      const QStringList temporaries = QDir(QString::fromStdString(folder))
                                          .entryList({".~新.TXT.*"}, QDir::Files | QDir::Hidden);
      ASSERT_EQ(temporaries.size(), 1);
      kept = folder + "/" + temporaries[0].toStdString();
      EXPECT_FALSE(QFileInfo(QString::fromStdString(kept)).permissions() & QFile::WriteOwner)
          << "read-only, so that no export takes it for a leftover";
    } else if (!kept.empty()) {
      EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0644))
          << "a file's permissions";
    }
    const std::string told = kept.empty()
                                 ? "文件不能保存为“" + target + "”：它所在的文件夹已被移走或删除。"
                                 : "文件不能保存为“" + target + "”，已保存为“" + kept + "”。";
    std::vector<std::string> boxes;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      boxes.push_back(box.text);
    std::vector<std::string> expected = {"第7期数据已记录。\n" + told};
    if (asked) expected.insert(expected.begin(), "该文件名对应的文件已存在，覆盖吗？");
    EXPECT_EQ(boxes, expected);
    if (kept.empty()) {
      EXPECT_TRUE(sheet->isVisible());
      EXPECT_EQ(sheet->currentPage(), sheet->Page3());
      EXPECT_TRUE(LogNotes().empty());
      const QDir moved(QString::fromStdString(folder + "-moved"));
      const QStringList there = moved.entryList(QDir::Files | QDir::Hidden);
      ASSERT_EQ(there.size(), 1) << "the file went with its folder";
      EXPECT_EQ(ReadBytes(moved.filePath(there[0]).toStdString()), text);
      continue;
    }
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(ReadBytes(kept), text);
    if (c.atTheName) {
      EXPECT_EQ(ReadBytes(target), c.atTheName);
    }
    if (std::string(c.what) == "the next name taken too") {
      EXPECT_EQ(ReadBytes(folder + "/新(1).TXT"), "other");
    }
    EXPECT_EQ(LogNotes(), std::vector<std::string>{"将“收购统计表”保存成文本文档：" + kept});
    EXPECT_EQ(Stored(9139, 2, ""), target);
  }
}

// A station killed after its document recorded the file and before the file took its name
// leaves it under its temporary name, as it was written. The next export to that name, a day
// later and more, keeps it beside as a text file and names it with what the document tells it
// recorded of it.
TEST_F(SaveAsTextTest, AFileRecordedByAStationKilledBeforeItTookItsNameIsKeptAndNamed) {
  const std::string target = Path("新.TXT");
  const std::string file = m_db->GetFileName();
  int recorded[2];
  ASSERT_EQ(pipe(recorded), 0);
  CSmStationFailures failures("the station killed");
  const pid_t station = SmForkStation(failures, [&] {
    close(recorded[0]);
    CSmDatabase db(0);
    if (!db.Open(file)) return 1;
    SmWriteTextFileSafely(target, "第1期\n", std::nullopt, [&](const std::string& temporary) {
      const bool committed = SmRunInTransaction(&db, [&] {
        return db.ExecuteSQL("Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,1,'','" +
                             std::filesystem::path(temporary).filename().string() + "')");
      });
      const char mark = committed ? 1 : 0;
      if (write(recorded[1], &mark, 1) != 1 || !committed) return false;
      for (;;) pause();  // killed here
    });
    return 2;
  });
  ASSERT_GT(station, 0);
  close(recorded[1]);
  char mark = 0;
  const bool committed = read(recorded[0], &mark, 1) == 1 && mark == 1;
  kill(station, SIGKILL);
  waitpid(station, nullptr, 0);
  close(recorded[0]);
  failures.FailTheTest();
  ASSERT_TRUE(committed);
  ASSERT_EQ(Count("Select Count(*) From SysCsTab Where Cs=4160"), 1) << "the station's commit";
  const QStringList left = QDir(m_dir.path()).entryList({".~新.TXT.*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(left.size(), 1);
  const std::string leftover = Path(left[0].toStdString());
  std::filesystem::last_write_time(
      leftover, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));

  m_doc.m_recordOf = [&](const std::string& temporary) -> std::optional<std::string> {
    const std::string name = std::filesystem::path(temporary).filename().string();
    return Count("Select Count(*) From SysCsTab Where Cs=4160 And CsVal='" + name + "'") > 0
               ? "第1期数据已记录。"
               : "";
  };
  SmResetMessages();
  auto sheet = Wizard({0});
  Finish(*sheet, target);
  ASSERT_FALSE(sheet->isVisible());
  EXPECT_EQ(ReadBytes(target), Gbk("张三\r\n李四\r\n\r\n"));
  const std::string kept = Path("新(1).TXT");
  std::vector<std::string> boxes;
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) boxes.push_back(box.text);
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"第1期数据已记录。\n它的文件在保存时中断，没有取得文件名“" +
                                          target + "”，已保存为“" + kept + "”。",
                                      "保存完毕！"}));
  EXPECT_EQ(ReadBytes(kept), Gbk("第1期\r\n"));
  EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0644));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(leftover)));
}

// No field of a line holds a tab or a line break (a vertical tab and a form feed among them):
// each becomes one plain space, in the preview and in the file alike.
TEST_F(SaveAsTextTest, ATabOrALineBreakInACellBecomesOneSpace) {
  struct Case {
    const char* cell;
    const char* field;
  };
  const Case cases[] = {
      {"张\t三", "张 三"}, {"张三\r\n", "张三  "}, {"\n李四", " 李四"}, {"a\rb\tc\nd", "a b c d"},
      {"\t", " "},         {"张三", "张三"},       {"a\vb\fc", "a b c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    m_doc.Open({{c.cell, "", "1.00"}});
    EXPECT_EQ(SmBuildSaveAsText(m_doc, {0, 1, 2}, "\n"), std::string(c.field) + "\t0\t1.00\n");
  }
  m_doc.Open({{"张\t三\r\n", "1.50", "3\n00"}, {"李四", "", ""}});
  const std::string path = Path("空白.TXT");
  auto sheet = Wizard({0, 2});
  sheet->next();
  EXPECT_EQ(sheet->Page2()->Preview()->toPlainText().toStdString(), "张 三  \t3 00\n李四\t0\n");
  sheet->back();
  Finish(*sheet, path);
  EXPECT_EQ(ReadBytes(path), Gbk("张 三  \t3 00\r\n李四\t0\r\n"));
}

// An export removes the temporary files that exports to the same name left when they were
// killed, once older than an export in progress could be, when their names say their exports
// recorded nothing: a younger one may be another station's export, and one kept read-only holds
// a file its clerk was told of. One of an export that may have recorded it, which this data
// knows nothing of, is kept beside and named, as the data of another year or account set may
// hold its record.
TEST_F(SaveAsTextTest, OnlyOldLeftoversOfExportsThatRecordNothingAreRemoved) {
  struct Leftover {
    const char* name;
    int hoursOld;
    bool readOnly;
    bool removed;
  };
  const Leftover leftovers[] = {
      {".-新.TXT.Ab12Cd", 25, false, true},  {".-新.TXT.Ef34Gh", 23, false, false},
      {".-新.TXT.Ij56Kl", 0, false, false},  {".-新.TXT.Mn78Op", 48, true, false},
      {".-旧.TXT.Qr90St", 48, false, false}, {".-新.TXT.Uv12", 48, false, false},
      {".~新.TXT.Wx34Yz", 48, false, true},
  };
  for (const Leftover& l : leftovers) {
    const std::string path = Path(l.name);
    WriteBytes(path, l.name);
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(l.hoursOld));
    if (l.readOnly) QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner);
  }
  SmResetMessages();
  auto sheet = Wizard({0});
  Finish(*sheet, Path("新.TXT"));
  ASSERT_FALSE(sheet->isVisible());
  for (const Leftover& l : leftovers)
    EXPECT_EQ(QFile::exists(QString::fromStdString(Path(l.name))), !l.removed) << l.name;
  const std::string kept = Path("新(1).TXT");
  EXPECT_EQ(ReadBytes(kept), ".~新.TXT.Wx34Yz");
  std::vector<std::string> boxes;
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) boxes.push_back(box.text);
  EXPECT_EQ(boxes,
            (std::vector<std::string>{
                "一次保存在取得文件名“" + Path("新.TXT") + "”之前中断，留下的文件已保存为“" + kept +
                    "”。它可能是某一年度或某一账套记录过的文件（例如某期银行付款"
                    "数据的文件），请核对。",
                "保存完毕！"}));
}

// A name the folder's disk cannot hold together with the names the file has on its way there (its
// temporary name and that of what it moves aside: 15 bytes more) is refused before anything is
// asked or written, also where a file stands at the name, in words that say how long a name may
// be; as long as the disk holds, the file is saved.
TEST_F(SaveAsTextTest, ANameItsDiskCannotHoldIsRefusedBeforeAnything) {
  const long nameMax = pathconf(m_dir.path().toStdString().c_str(), _PC_NAME_MAX);
  ASSERT_GT(nameMax, 100);
  const size_t room = static_cast<size_t>(nameMax) - 15;
  const auto name = [](size_t bytes) {
    std::string chinese;
    for (size_t k = 0; k < (bytes - 4) / 3; ++k) chinese += "新";
    return chinese + std::string((bytes - 4) % 3, 'a') + ".TXT";
  };
  const struct {
    size_t bytes;
    bool fileThere;
    bool saved;
  } cases[] = {{room + 1, false, false},
               {static_cast<size_t>(nameMax) - 5, true, false},
               {room, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatStr("%d bytes", static_cast<int>(c.bytes)));
    SmResetMessages();
    const std::string path = Path(name(c.bytes));
    if (c.fileThere) WriteBytes(path, "earlier");
    auto sheet = Wizard({0});
    Finish(*sheet, path);
    std::vector<std::string> boxes;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      boxes.push_back(box.text);
    const QStringList temporaries =
        QDir(m_dir.path()).entryList({".~*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(temporaries.isEmpty()) << temporaries.join(",").toStdString();
    if (c.saved) {
      EXPECT_EQ(boxes, std::vector<std::string>{"保存完毕！"});
      EXPECT_EQ(ReadBytes(path), Gbk("张三\r\n李四\r\n\r\n"));
      continue;
    }
    EXPECT_EQ(boxes, std::vector<std::string>{FormatStr(
                         "文件名太长，文件所在的磁盘存不下它，文件没有保存。请换一个不超过%d个字节"
                         "（一个汉字算三个字节）的文件名！",
                         static_cast<int>(room))});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(ReadBytes(path), c.fileThere ? "earlier" : "<missing>");
    EXPECT_TRUE(LogNotes().empty());
  }
}

}  // namespace
