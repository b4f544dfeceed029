// Saving reports: the save dialog's proposals and checks, the question before closing, files
// and the data file, row and column changes carried over to every child table, save as text,
// and the report tree of the template box.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QTreeWidgetItem>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app/SmApp.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmString.h"
#include "core/SmTextFileSafely.h"
#include "designer/BbDataType.h"
#include "designer/RiloDoc.h"
#include "designer/RiloRowColDlg.h"
#include "designer/RiloSaveDlg.h"
#include "designer/RiloTree.h"
#include "designer/RiloView.h"
#include "platform/SmCommandIds.h"
#include "platform/SmDocument.h"
#include "platform/SmMessage.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestMain.h"
#include "tests/designer/report_db_fixture.h"
#include "tests/designer/rilo_codes.h"
#include "tests/designer/rilo_doc_helpers.h"
#include "tests/designer/rilo_focus.h"

namespace {

// Closes every report window without the question before closing.
void CloseReports() {
  // Setting m_readOnly on every document first is what lets CloseAllDocuments skip the question.
  // TearDown and the log test rely on it so that no window survives into the next case.
  for (const auto& doc : ReportTemplate()->Documents())
    static_cast<CRiloDoc*>(doc.get())->m_readOnly = 1;
  ReportTemplate()->CloseAllDocuments();
}

// Inserts `count` empty columns at `column` as the view does, and records the change.
void InsertColumns(CRiloDoc& doc, int column, int count) {
  // Rebuilds the row-major texts one row at a time. New columns before `column` copy the old ones,
  // the next `count` are empty, and the rest take old column c - count. Example: 4 columns, column
  // 3, count 2 gives old 0, 1, 2, empty, empty, old 3.
  CRiloData& s = doc.m_sheet;
  std::vector<std::string> cells;
  for (int r = 0; r < s.m_rows; ++r)
    for (int c = 0; c < s.m_cols + count; ++c)
      cells.push_back(c < column ? s.m_texts[static_cast<size_t>(c + r * s.m_cols)]
                      : c < column + count
                          ? std::string()
                          : s.m_texts[static_cast<size_t>(c - count + r * s.m_cols)]);
  s.m_cols += count;
  s.m_texts = cells;
  // The width list is resized to the new column count, with 200 for each added entry.
  s.m_colWidths.resize(static_cast<size_t>(s.m_cols), 200);
  // The record is {column, row, columns, rows}. A positive column count inserts and DeleteColumns
  // records a negative one; saving carries these records to the child tables.
  doc.m_structureChanges.push_back({column, 0, count, 0});
}

void DeleteColumns(CRiloDoc& doc, int column, int count) {
  CRiloData& s = doc.m_sheet;
  std::vector<std::string> cells;
  // Keeps every cell whose column lies outside [column, column + count). Widths are cut from the
  // end.
  for (int r = 0; r < s.m_rows; ++r)
    for (int c = 0; c < s.m_cols; ++c)
      if (c < column || c >= column + count)
        cells.push_back(s.m_texts[static_cast<size_t>(c + r * s.m_cols)]);
  s.m_cols -= count;
  s.m_texts = cells;
  s.m_colWidths.resize(static_cast<size_t>(s.m_cols));
  doc.m_structureChanges.push_back({column, 0, -count, 0});
}

// Inserts (or deletes) through the report window's command and its row and column dialog, from
// the one-based row and the column letters.
void ChangeThroughView(CRiloDoc& doc, bool insert, const char* row, const char* column,
                       const char* rows, const char* columns) {
  // Fails through ASSERT when the document has no report view, which is why callers wrap the call
  // in ASSERT_NO_FATAL_FAILURE.
  auto* view = dynamic_cast<CRiloView*>(doc.Views().front());
  ASSERT_NE(view, nullptr);
  CModalScript script;
  script.Then(825, [&](QWidget* dlg) {
    Type(dlg, CRiloRowColDlg::kStartRowEdit, row);
    Type(dlg, CRiloRowColDlg::kStartColumnEdit, column);
    Type(dlg, CRiloRowColDlg::kRowCountEdit, rows);
    Type(dlg, CRiloRowColDlg::kColumnCountEdit, columns);
    Press(dlg, SM_ID_OK);
  });
  // The same dialog serves insertion and deletion; the command decides which is done.
  view->OnCommand(insert ? SM_ID_RILO_INSERT : SM_ID_RILO_DELETE);
  ASSERT_TRUE(script.Done());
}

// ApplyHistory(true) on the first view steps back once.
void Undo(CRiloDoc& doc) {
  dynamic_cast<CRiloView*>(doc.Views().front())->ApplyHistory(true);
}

// The texts of one row: m_cols cells starting at row * m_cols.
std::vector<std::string> Row(const CRiloData& sheet, int row) {
  return {sheet.m_texts.begin() + row * sheet.m_cols,
          sheet.m_texts.begin() + (row + 1) * sheet.m_cols};
}

std::string ReadBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // Returning "?" when the file cannot be read makes a missing file fail any byte comparison.
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("?");
}

}  // namespace

// ---------------------------------------------------------------- files

class RiloFileSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    m_app.AdoptDataType(std::make_unique<CBbDataType>())->Init();
    m_frame.MakeMain();
    // Each test gets its own folder named after it, with 月报/1 made ready for child files.
    // Leftovers from an earlier run are removed first.
    m_dir =
        SmTestHome() + "/rilosave/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    QDir(QString::fromStdString(m_dir)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir + "/月报/1")));
  }
  void TearDown() override {
    CloseReports();
    // Gives the owner write permission back on 月报.QLN, which the read-only test takes away.
    QFile::setPermissions(QString::fromStdString(m_dir + "/月报.QLN"),
                          QFile::ReadOwner | QFile::WriteOwner);
  }

  std::string Save(const CRiloData& sheet, const std::string& name) {
    const std::string path = m_dir + "/" + name;
    EXPECT_TRUE(sheet.SaveFile(path));
    return path;
  }
  static CRiloDoc* Open(const std::string& path) {
    // Passing false opens a report file. OpenDb below passes true with a number to open a report
    // in the data file.
    return CBbDataType::OpenReport(path, false, -1, {}, false);
  }
  static CRiloData Load(const std::string& path) {
    CRiloData sheet;
    EXPECT_TRUE(sheet.LoadFile(path)) << path;
    return sheet;
  }

  CSmApp m_app;
  CSmFrameWnd m_frame;
  std::string m_dir;
};

TEST_F(RiloFileSaveTest, InsertedColumnsReachEveryChildFileBeforeTheMaster) {
  // Sheet(columns, rows, prefix) fills each cell with the prefix, its column and its row, so "a21"
  // is column 2, row 1 of child a.
  const std::string master = Save(Sheet(4, 2, "m"), "月报.QLN");
  // The children are the .BSJ file beside the master and the .BSJ files in the folder named after
  // it and the folders below that.
  const std::vector<std::string> children = {Save(Sheet(4, 2, "a"), "月报.BSJ"),
                                             Save(Sheet(4, 2, "b"), "月报/1.BSJ"),
                                             Save(Sheet(4, 2, "c"), "月报/1/2.BSJ")};
  CRiloDoc* doc = Open(master);
  ASSERT_NE(doc, nullptr);
  InsertColumns(*doc, 3, 2);
  // A structure change switches the save question to one saying the row and column count changed.
  EXPECT_EQ(doc->SaveQuestion(),
            "当前报表：\n\n  " + master + "\n\n    的行栏数已被改变，存盘吗？");
  ASSERT_TRUE(doc->DoFileSave());
  for (const std::string& path : children) {
    const CRiloData child = Load(path);
    const std::string p = path == children[0] ? "a" : path == children[1] ? "b" : "c";
    EXPECT_EQ(child.m_cols, 6) << path;
    // Each child's row 1 gets the two empty columns at indexes 3 and 4, just as the master does.
    EXPECT_EQ(Row(child, 1),
              (std::vector<std::string>{p + "01", p + "11", p + "21", "", "", p + "31"}))
        << path;
  }
  EXPECT_EQ(Load(master).m_cols, 6);
  // A successful save empties m_structureChanges and clears the modified state without any
  // message.
  EXPECT_TRUE(doc->m_structureChanges.empty());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

TEST_F(RiloFileSaveTest, AnInsertionSavedAndThenUndoneReachesTheChildFilesBothTimes) {
  const std::string master = Save(Sheet(3, 2, "m"), "月报.QLN");
  const std::vector<std::string> children = {Save(Sheet(3, 2, "a"), "月报/1.BSJ"),
                                             Save(Sheet(3, 2, "b"), "月报/1/2.BSJ")};
  CRiloDoc* doc = Open(master);
  ASSERT_NE(doc, nullptr);
  // Inserts one row at row 2 and one column at B through the view's dialog.
  ASSERT_NO_FATAL_FAILURE(ChangeThroughView(*doc, true, "2", "B", "1", "1"));
  ASSERT_TRUE(doc->DoFileSave());
  for (const std::string& path : children) {
    SCOPED_TRACE(path);
    const CRiloData child = Load(path);
    const std::string p = path == children[0] ? "a" : "b";
    ASSERT_EQ(child.m_rows, 3);
    // In each child, row 0 gains an empty column B, a new empty row 1 appears, and the old row 1
    // moves to row 2.
    EXPECT_EQ(Row(child, 0), (std::vector<std::string>{p + "00", "", p + "10", p + "20"}));
    EXPECT_EQ(Row(child, 1), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(Row(child, 2), (std::vector<std::string>{p + "01", "", p + "11", p + "21"}));
  }
  Undo(*doc);
  EXPECT_TRUE(doc->IsModified());
  // Undo records the opposite change at the same place, {1, 1, -1, -1}. The document is therefore
  // modified again, and the next save takes the row and column out of each child.
  EXPECT_EQ(doc->m_structureChanges, (std::vector<SmIntRect>{{1, 1, -1, -1}}));
  ASSERT_TRUE(doc->DoFileSave());
  for (const std::string& path : children) {
    const std::string p = path == children[0] ? "a" : "b";
    const CRiloData child = Load(path);
    // After the second save each child equals its original sheet again.
    EXPECT_EQ(child.m_texts, Sheet(3, 2, p).m_texts) << path;
  }
  const CRiloData saved = Load(master);
  ASSERT_EQ(saved.m_texts.size(), 6u);
  // The master is back to 3 x 2, so text 3 is column 0 of row 1, "m01".
  EXPECT_EQ(CRiloDoc::GetLayerPlain(saved.m_texts[3], 0), "m01");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

TEST_F(RiloFileSaveTest, ADeletionPastAChildsLastColumnLeavesThatChild) {
  const std::string master = Save(Sheet(5, 1, "m"), "月报.QLN");
  // The narrow child has 4 columns, so deleting columns 3 and 4 reaches past its last column.
  const std::string narrow = Save(Sheet(4, 1, "n"), "月报/1/9.BSJ");
  const std::string wide = Save(Sheet(5, 1, "w"), "月报/2.BSJ");
  CRiloDoc* doc = Open(master);
  ASSERT_NE(doc, nullptr);
  DeleteColumns(*doc, 3, 2);
  ASSERT_TRUE(doc->DoFileSave());
  // The narrow child is named in a message and left as it was. The save still succeeds for the
  // master and the wide child.
  EXPECT_TRUE(Shown(narrow + "\n\n删除区域过大，修改失败！"));
  EXPECT_EQ(Load(narrow).m_cols, 4);
  // The wide child loses columns D and E.
  EXPECT_EQ(Row(Load(wide), 0), (std::vector<std::string>{"w00", "w10", "w20"}));
  EXPECT_EQ(Load(master).m_cols, 3);
}

TEST_F(RiloFileSaveTest, AChildOpenElsewhereIsListedAndNothingIsWritten) {
  const std::string master = Save(Sheet(4, 1, "m"), "月报.QLN");
  const std::string child = Save(Sheet(4, 1, "c"), "月报/1.BSJ");
  CRiloDoc* doc = Open(master);
  // Opening the child in its own window is what blocks the save.
  ASSERT_NE(Open(child), nullptr);
  InsertColumns(*doc, 1, 1);
  // The save refuses before writing anything and lists the open child. The document stays modified
  // and keeps its change record for a later save.
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "    请关闭下列已打开的报表后，\n才可以将当前的报表存盘！\n\n    " + child);
  EXPECT_EQ(Load(master).m_cols, 4);
  EXPECT_EQ(Load(child).m_cols, 4);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_structureChanges.size(), 1u);
}

TEST_F(RiloFileSaveTest, AReadOnlyReportFileAsksForANewName) {
  const std::string master = Save(Sheet(2, 1, "m"), "月报.QLN");
  CRiloDoc* doc = Open(master);
  ASSERT_NE(doc, nullptr);
  doc->m_sheet.m_texts[0] = "新";
  doc->m_changes[0] = 1;
  // Only the owner's read permission is left, so saving in place cannot succeed.
  ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(master), QFile::ReadOwner));
  // With no name queued, the file dialog answers as cancelled and the save returns false.
  EXPECT_FALSE(doc->DoFileSave());  // the file dialog cancelled
  const std::string copy = m_dir + "/副本";
  CSmMessageService::Instance().QueueFileName(copy);
  ASSERT_TRUE(doc->DoFileSave());
  // The name typed without an extension gets ".QLN". The document takes the new path, while the
  // read-only original keeps "m00".
  EXPECT_EQ(doc->m_path, copy + ".QLN");
  EXPECT_EQ(CRiloDoc::GetLayerPlain(Load(copy + ".QLN").m_texts[0], 0), "新");
  EXPECT_EQ(Load(master).m_texts[0], "m00");
}

TEST_F(RiloFileSaveTest, TheQuestionBeforeClosing) {
  CRiloDoc* empty = Open({});
  ASSERT_NE(empty, nullptr);
  // Open({}) gives a new report without rows, for which SaveModified returns true at once.
  EXPECT_TRUE(empty->SaveModified());  // a new report without rows asks nothing
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());

  const std::string master = Save(Sheet(2, 1, "m"), "月报.QLN");
  CRiloDoc* doc = Open(master);
  ASSERT_NE(doc, nullptr);
  doc->m_sheet.m_texts[0] = "改";
  doc->m_changes[0] = 1;
  auto& messages = CSmMessageService::Instance();
  // Cancel keeps the window open (false). No closes without saving (true), and the file still
  // holds "m00".
  messages.QueueAnswer(SM_IDCANCEL);
  EXPECT_FALSE(doc->SaveModified());
  EXPECT_EQ(messages.LastText(), "当前报表：\n\n  " + master + "\n\n    已被改变，存盘吗？");
  messages.QueueAnswer(SM_IDNO);
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_EQ(Load(master).m_texts[0], "m00");

  ASSERT_TRUE(QDir(QString::fromStdString(m_dir)).removeRecursively());  // the save fails
  messages.QueueAnswer(SM_IDYES);
  // Yes with a failing save returns false and keeps the document modified. Once the folder exists
  // again, Yes saves and clears the modified state.
  EXPECT_FALSE(doc->SaveModified());
  EXPECT_TRUE(doc->IsModified());
  messages.QueueAnswer(SM_IDYES);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir)));
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(RiloFileSaveTest, SaveAsTextOffersTheReportNameAndExportsChildValues) {
  const std::string master = Save(Sheet(2, 2, "m"), "月报.QLN");
  CRiloDoc* doc = Open(master);
  ASSERT_NE(doc, nullptr);
  // Without a report name, the proposed name is "××表.TXT". With one, it is that name plus ".TXT".
  EXPECT_EQ(doc->TextFileName(), "××表.TXT");
  doc->m_sheet.m_reportName = "月报";
  EXPECT_EQ(doc->TextFileName(), "月报.TXT");
  doc->m_subNo = "3\\1";
  doc->m_sheet.m_tableName = "一月";
  // A child's sub number gets dashes for backslashes, and its table name is added inside the
  // brackets: "3\1" and 一月 give "月报(3-1一月).TXT".
  EXPECT_EQ(doc->TextFileName(), "月报(3-1一月).TXT");

  // Layer 3 of cell 1 holds the child value 12, and the export writes that value for the cell.
  doc->m_sheet.m_texts[1] = CRiloDoc::SetCellLayer("", "12", 3);
  doc->m_sheet.m_texts[2] = Coded("~O黑体|粗体");  // format codes are not exported
  // A tab or a line break in a cell is one plain space: the cell stays one field of its line.
  doc->m_sheet.m_texts[3] = "m\t1\r\n1";
  const std::string text = m_dir + "/月报.TXT";
  ASSERT_TRUE(doc->WriteTextFile(text, std::nullopt));
  std::string expected;
  // Cells are separated by tabs, rows end with "\r\n", and the text is written in GBK. The "\r\n"
  // inside cell 3 became two spaces, giving "m 1  1".
  ASSERT_TRUE(Utf8ToGbk("m00\t12\r\n粗体\tm 1  1\r\n", expected));
  EXPECT_EQ(ReadBytes(text), expected);
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());

  // A folder that does not exist makes the write fail with "创建文件失败！".
  EXPECT_FALSE(doc->WriteTextFile(m_dir + "/无此目录/月报.TXT", std::nullopt));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "创建文件失败！");
}

// The sheet as text on a disk that fills up (a station whose files may grow no further, in a
// process of its own that ignores the signal as the program does): the clerk is told, and the
// earlier file stays as it was, with nothing beside it.
TEST_F(RiloFileSaveTest, SaveAsTextOnAFullDiskKeepsTheEarlierFileAndSaysSo) {
  CRiloDoc* doc = Open(Save(Sheet(4, 3, "m"), "月报.QLN"));
  ASSERT_NE(doc, nullptr);
  const std::string folder = m_dir + "/text";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::string path = folder + "/月报.TXT";
  // The earlier text is 10000 bytes, far more than the 16-byte limit set below, so any change to
  // it is easy to detect.
  const std::string earlier(10000, 'x');
  {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(earlier.data(), static_cast<qint64>(earlier.size())), 10000);
  }
  CSmStationFailures failures("the station on a full disk");
  // The lambda runs in a forked process, and its return value becomes that process's exit status,
  // checked after waitpid.
  const pid_t station = SmForkStation(failures, [&] {
    // Ignoring SIGXFSZ turns writing past the size limit into a failed write instead of ending the
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit room{};
    getrlimit(RLIMIT_FSIZE, &room);
    rlimit full = room;
    full.rlim_cur = 16;  // fewer bytes than the sheet's text
    if (setrlimit(RLIMIT_FSIZE, &full) != 0) return 1;
    SmResetMessages();
    // The stamp of the file as it stands is passed along, marking the earlier file as the one the
    // write may replace.
    const bool written = doc->WriteTextFile(path, SmFileStampOf(path));
    setrlimit(RLIMIT_FSIZE, &room);  // the station's failures reach the test whole
    EXPECT_FALSE(written);
    std::vector<std::string> boxes;
    for (const SmShownMessage& box : CSmMessageService::Instance().Shown())
      boxes.push_back(box.text);
    EXPECT_EQ(boxes, std::vector<std::string>{"磁盘已满，数据没有写入！"});
    return 0;
  });
  ASSERT_GT(station, 0);
  int status = -1;
  waitpid(station, &status, 0);
  // Reports in this process any failures the forked station recorded.
  failures.FailTheTest();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The failed write left the earlier bytes in place and no temporary file beside them; hidden
  // files are listed too.
  EXPECT_EQ(ReadBytes(path), earlier);
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden),
            QStringList{"月报.TXT"});

  // With room, the same command replaces it.
  ASSERT_TRUE(doc->WriteTextFile(path, SmFileStampOf(path)));
  // Only the start is checked: "m00", a tab, "m10" and another tab.
  EXPECT_EQ(ReadBytes(path).substr(0, 8), "m00\tm10\t");
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden),
            QStringList{"月报.TXT"});
}

// 保存成文本文档 in a station killed before its file took the name leaves the file under a
// temporary name that says the sheet recorded nothing of it: the next save to the name, once the
// file is a day old, removes it without a word.
TEST_F(RiloFileSaveTest, SaveAsTextKilledBeforeTakingTheNameLeavesAFileThatGoesOnceOld) {
  CRiloDoc* doc = Open(Save(Sheet(4, 3, "m"), "月报.QLN"));
  ASSERT_NE(doc, nullptr);
  const std::string folder = m_dir + "/text";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::string path = folder + "/月报.TXT";
  CSmStationFailures failures("the station killed");
  const pid_t station = SmForkStation(failures, [&] {
    // The seam kills the process just before the written file would take its final name, leaving
    // it under its temporary one.
    SmTextFileTestSeams().at = [](SmTextFileStep step) {
      if (step == SmTextFileStep::BeforeTakingName) kill(getpid(), SIGKILL);
    };
    doc->WriteTextFile(path, std::nullopt);
    // Never reached when the kill works. An exit with 1 would fail the signal check below.
    return 1;
  });
  ASSERT_GT(station, 0);
  int status = -1;
  waitpid(station, &status, 0);
  failures.FailTheTest();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const QDir text(QString::fromStdString(folder));
  const QStringList left = text.entryList(QDir::Files | QDir::Hidden);
  // Exactly one file is left, the temporary one.
  ASSERT_EQ(left.size(), 1);
  // Dating it back 48 hours makes it older than a day.
  std::filesystem::last_write_time(
      text.filePath(left[0]).toStdString(),
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));

  // The next write removes the old temporary file silently and leaves only 月报.TXT.
  ASSERT_TRUE(doc->WriteTextFile(path, std::nullopt));
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty())
      << CSmMessageService::Instance().LastText();
  EXPECT_EQ(text.entryList(QDir::Files | QDir::Hidden), QStringList{"月报.TXT"});
  EXPECT_EQ(ReadBytes(path).substr(0, 8), "m00\tm10\t");
}

// 保存成文本文档 gives its dialog the extension, so that the dialog asks whether to replace the
// very file that is written (a name typed without one is that name with ".TXT"); and the file
// there is replaced only as it stood when the clerk answered: another station's file that took
// the name while the sheet's text was made stays, and this one is kept beside.
TEST_F(RiloFileSaveTest, SaveAsTextWritesTheFileTheDialogAskedAboutAsItStoodThen) {
  CRiloDoc* doc = Open(Save(Sheet(4, 3, "m"), "月报.QLN"));
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir + "/月结.TXT";
  const auto write = [](const std::string& file, const std::string& bytes) {
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  };
  write(path, "earlier");
  CSmMessageService& messages = CSmMessageService::Instance();
  // The name is queued without an extension. The dialog receives TXT as its default suffix, so the
  // file written is 月结.TXT and no file named 月结 appears.
  messages.QueueFileName(m_dir + "/月结");
  doc->SaveAsText();
  ASSERT_EQ(messages.FileDialogs().size(), 1u);
  EXPECT_EQ(messages.FileDialogs()[0].caption, "保存成文本文档");
  EXPECT_EQ(messages.FileDialogs()[0].defaultSuffix, "TXT");
  // The file that stood under the name when the dialog was answered is replaced by the sheet's
  // text.
  EXPECT_EQ(ReadBytes(path).substr(0, 8), "m00\tm10\t");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(m_dir + "/月结")));
  EXPECT_TRUE(messages.Shown().empty());

  SmResetMessages();
  // The clerk's next 保存成文本文档, once the program waits for him.
  SmEndCommand();
  messages.QueueFileName(path);
  bool taken = false;
  // Runs once the dialog is answered, as the busy note comes up.
  QTimer::singleShot(0, [&] {
    // Another process's file replaces 月结.TXT by rename after the dialog was answered. `taken`
    // records whether the rename worked.
    write(m_dir + "/other.tmp", "another station's");
    std::error_code error;
    std::filesystem::rename(m_dir + "/other.tmp", path, error);
    taken = !error;
  });
  doc->SaveAsText();
  ASSERT_TRUE(taken);
  // The other file keeps the name, the sheet's text goes beside it as 月结(1).TXT, and the message
  // names both paths.
  const std::string kept = m_dir + "/月结(1).TXT";
  EXPECT_EQ(ReadBytes(path), "another station's");
  EXPECT_EQ(ReadBytes(kept).substr(0, 8), "m00\tm10\t");
  EXPECT_EQ(messages.LastText(), "文件不能保存为“" + path + "”，已保存为“" + kept + "”。");
}

// ---------------------------------------------------------------- the data file

class RiloDbSaveTest : public ReportDbTest {
 protected:
  void SetUp() override {
    ReportDbTest::SetUp();
    m_frame.MakeMain();
    // Logging is switched on in the environment and in the operation log, so that LogNotes finds
    // the rows the commands write.
    m_app.m_env.SetLogOn(1);
    m_app.m_opLog.m_enabled = 1;
  }
  void TearDown() override {
    CloseReports();
    // Clears the operator number that the operator test sets.
    m_app.m_env.SetOperatorNo({});
  }

  // Report 12 "月报" of 4 x 1 cells with children 3 and 3\1 holding values.
  void StoreReport() {
    CRiloData master = Sheet(4, 1, "m");
    master.m_reportName = "月报";
    ASSERT_TRUE(master.SaveToDb(12, {}, false, m_db));
    for (const std::string subNo : {"3", "3\\1"}) {
      CRiloData child = master;
      child.m_tableName = "月";
      // Appending three separators, then the sub number and the column, puts the child value in
      // layer 3 behind the master text: child "3\1", column 2 holds "3\12".
      for (int c = 0; c < 4; ++c)
        child.m_texts[static_cast<size_t>(c)] += "\x01\x01\x01" + subNo + std::to_string(c);
      ASSERT_TRUE(child.SaveToDb(12, subNo, false, m_db));
    }
    // Messages shown while storing are cleared, so each test sees only its own.
    SmResetMessages();
  }
  std::vector<std::string> ChildValues(const std::string& subNo) {
    // The stored values of one child of report 12 in nx order, used to compare before and after a
    // failed save.
    return Strings(
        FormatStr("Select rtrim(sValue) From bbInfo6 Where nNo=12 And sSubNo='%s' "
                  "Order by nx",
                  subNo.c_str()));
  }
  std::vector<std::string> LogNotes(int code) {
    // The tests expect task 300 for new, renumbered and deleted reports and 301 for a saved one.
    return Strings(FormatStr("Select rtrim(sNote) From SmLog Where nTaskID=%d", code));
  }
  static CRiloDoc* OpenDb(int nNo, const std::string& subNo = {}) {
    return CBbDataType::OpenReport({}, true, nNo, subNo, false);
  }

  CSmFrameWnd m_frame;
};

TEST_P(RiloDbSaveTest, SaveDialogProposesNumbersAndNames) {
  {
    CRiloSaveDlg dlg(SM_RILO_SAVE_MASTER, -1, {});
    // With no report stored, the proposed master number is 1.
    EXPECT_EQ(dlg.m_masterNoText, "1");  // an empty catalogue
  }
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  // These rows give report 12 children 3\7 (乙表), 10 and the grandchild 3\1\4, and the update names
  // 3\1 甲表.
  ASSERT_TRUE(Run("Insert Into bbInfo7(nNo,sSubNo,sNa,srptNo) Values(12,'3\\7','乙表','')"));
  ASSERT_TRUE(Run("Insert Into bbInfo7(nNo,sSubNo,sNa,srptNo) Values(12,'10','十','')"));
  ASSERT_TRUE(Run("Insert Into bbInfo7(nNo,sSubNo,sNa,srptNo) Values(12,'3\\1\\4','深','')"));
  ASSERT_TRUE(Run("Update bbInfo7 Set sNa='甲表' Where nNo=12 And sSubNo='3\\1'"));
  CRiloSaveDlg child(SM_RILO_SAVE_CHILD, 12, "3");
  // The proposal is one above the highest number among 3's direct children: 7 + 1 gives 3\8. The
  // grandchild 3\1\4 does not count.
  EXPECT_EQ(child.m_child.m_subNo, "3\\8");
  EXPECT_EQ(child.m_child.m_name,
            CRiloSaveDlg::LastSiblingName(12, "3", m_db));  // the larger of 甲表 and 乙表
  EXPECT_TRUE(child.m_child.m_name == "甲表" || child.m_child.m_name == "乙表");
  // Sub numbers compare as numbers, so among 3 and 10 the highest is 10 and the proposal is 11.
  EXPECT_EQ(CRiloSaveDlg(SM_RILO_SAVE_CHILD, 12, {}).m_child.m_subNo, "11");  // 10 after 3
  CRiloSaveDlg both(SM_RILO_SAVE_BOTH, 12, {});
  // A new master takes 12 + 1 = 13 and its first child gets 1; the proposed child name is 月.
  EXPECT_EQ(both.m_masterNoText, "13");
  EXPECT_EQ(both.m_child.m_subNo, "1");  // report 13 has no children
  EXPECT_EQ(both.m_child.m_name, "月");
  CRiloSaveDlg slash(SM_RILO_MODIFY_CHILD, 12, "3/1");
  // A sub number given with slashes is turned into backslashes, and the names of the child and of
  // its master are filled in.
  EXPECT_EQ(slash.m_given.m_subNo, "3\\1");
  EXPECT_EQ(slash.m_child.m_name, "甲表");
  EXPECT_EQ(slash.m_master.m_name, "月报");
}

TEST_P(RiloDbSaveTest, SaveDialogChecksKeepItOpen) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  // A sub number is refused when a part is empty (doubled, leading or trailing backslash) or
  // starts with a zero. 4\1 is refused because 4 does not exist, while 3\1\2 is accepted under the
  // stored 3\1.
  const struct {
    int mode;
    const char* masterNo;
    const char* name;
    const char* childNo;
    const char* message;  // null: accepted
  } cases[] = {
      {SM_RILO_SAVE_MASTER, "", "表", "", "母表号不能为空！"},
      {SM_RILO_SAVE_MASTER, "0", "表", "", "母表号应为大于 0 的数！"},
      {SM_RILO_SAVE_BOTH, "20", "", "1", "母表名不能为空！"},
      {SM_RILO_SAVE_BOTH, "20", "表", "", "子表号不能为空！"},
      {SM_RILO_SAVE_CHILD, "12", "", "3\\\\1", "子表号不正确！"},
      {SM_RILO_SAVE_CHILD, "12", "", "\\3", "子表号不正确！"},
      {SM_RILO_SAVE_CHILD, "12", "", "3\\", "子表号不正确！"},
      {SM_RILO_SAVE_CHILD, "12", "", "3\\01", "子表号不正确！"},
      {SM_RILO_SAVE_CHILD, "12", "", "05", "子表号不正确！"},
      {SM_RILO_SAVE_CHILD, "12", "", "4\\1", "该子表无父级！"},
      {SM_RILO_SAVE_CHILD, "12", "", "3\\1\\2", nullptr},
      {SM_RILO_SAVE_BOTH, "20", "新表", "1", nullptr},
  };
  // Each case starts a fresh dialog on report 12 and types all three fields. A refused entry shows
  // its message and leaves the dialog open, which result() reports as Rejected.
  for (const auto& c : cases) {
    SmResetMessages();
    CRiloSaveDlg dlg(c.mode, 12, {});
    Type(&dlg, CRiloSaveDlg::kMasterNo, QString::fromUtf8(c.masterNo));
    Type(&dlg, CRiloSaveDlg::kMasterName, QString::fromUtf8(c.name));
    Type(&dlg, CRiloSaveDlg::kChildNo, QString::fromUtf8(c.childNo));
    Click(&dlg, SM_ID_OK);
    EXPECT_EQ(dlg.result(), c.message ? QDialog::Rejected : QDialog::Accepted) << c.childNo;
    EXPECT_EQ(CSmMessageService::Instance().LastText(), c.message ? c.message : "") << c.childNo;
  }
}

TEST_P(RiloDbSaveTest, ModifyingModesLogOnlyAcceptedChanges) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  // Report 5 exists, so renumbering 12 to 5 must be refused.
  ASSERT_TRUE(CRiloData(Sheet(1, 1, "x")).SaveToDb(5, {}, false, m_db));
  CRiloSaveDlg taken(SM_RILO_MODIFY_MASTER, 12, {});
  Type(&taken, CRiloSaveDlg::kMasterNo, "5");
  Click(&taken, SM_ID_OK);
  EXPECT_EQ(taken.result(), QDialog::Rejected);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "该报表已存在！");
  // A refused renumbering writes no log row.
  EXPECT_TRUE(LogNotes(300).empty());

  CRiloSaveDlg master(SM_RILO_MODIFY_MASTER, 12, {});
  Type(&master, CRiloSaveDlg::kMasterNo, "14");
  Click(&master, SM_ID_OK);
  EXPECT_EQ(master.result(), QDialog::Accepted);
  CRiloSaveDlg child(SM_RILO_MODIFY_CHILD, 14, "3\\1");
  Type(&child, CRiloSaveDlg::kChildNo, "3\\2");
  Click(&child, SM_ID_OK);
  EXPECT_EQ(child.result(), QDialog::Accepted);
  // The child's catalogue row moves with the renumbering to report 14, sub number 3\2.
  EXPECT_EQ(Count("Count(*) From bbInfo7 Where nNo=14 And sSubNo='3\\2'"), 1);
  // The notes record the old and the new number in the order the changes were accepted.
  EXPECT_EQ(LogNotes(300),
            (std::vector<std::string>{"修改母表：12-->14", "修改子表：14(3\\1-->3\\2)"}));
}

TEST_P(RiloDbSaveTest, NewAndChangedReportsAreLoggedAfterTheyAreStored) {
  CRiloDoc* doc = CBbDataType::OpenReport({}, true, -1, {}, false);
  ASSERT_NE(doc, nullptr);
  doc->m_sheet = Sheet(2, 1, "m");
  // A report never stored gets a different question from a changed one.
  EXPECT_EQ(doc->SaveQuestion(), "新建报表存盘吗？");
  CModalScript script;
  script.Then(832, [](QWidget* dlg) {
    Type(dlg, CRiloSaveDlg::kMasterName, "季报");
    Click(dlg, SM_ID_OK);
  });
  ASSERT_TRUE(doc->DoFileSave());
  // The data file was empty, so the proposed master number 1 is taken.
  EXPECT_EQ(doc->m_nNo, 1);
  EXPECT_EQ(Strings("Select rtrim(sNa) From bbInfo7 Where nNo=1"),
            std::vector<std::string>{"季报"});
  doc->m_sheet.m_texts[0] = "改";
  doc->m_changes[0] = 1;
  // Once stored, the question names the report by number and name.
  EXPECT_EQ(doc->SaveQuestion(), "当前报表：\n\n  (1)季报\n\n    已被改变，存盘吗？");
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_FALSE(doc->IsModified());
  // The first save logs only the new report, under 300. The later save logs under 301.
  EXPECT_EQ(LogNotes(300), std::vector<std::string>{"新增：1"});
  EXPECT_EQ(LogNotes(301), std::vector<std::string>{"保存：1"});
}

TEST_P(RiloDbSaveTest, AReportDeletedMeanwhileOpensTheSaveDialog) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  CRiloDoc* doc = OpenDb(12, "3");
  ASSERT_NE(doc, nullptr);
  doc->m_changes[0] = 1;
  // For a child, the question adds its sub number after a backslash.
  EXPECT_EQ(doc->SaveQuestion(), "当前报表：\n\n  (12)月报\\3\n\n    已被改变，存盘吗？");
  // Removing the report's rows makes the save treat it as new: it opens the save dialog titled for
  // a new master and child, and cancelling leaves the document modified.
  ASSERT_TRUE(Run("Delete From bbInfo Where nNo=12"));
  bool asked = false;
  CModalScript script;
  script.Then(832, [&](QWidget* dlg) {
    asked = dlg->windowTitle() == "新增母、子表";
    Click(dlg, SM_ID_CANCEL);
  });
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_TRUE(asked);
  EXPECT_TRUE(doc->IsModified());
}

TEST_P(RiloDbSaveTest, InsertedColumnsReachEveryChildInTheDataFile) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  CRiloDoc* doc = OpenDb(12);
  ASSERT_NE(doc, nullptr);
  InsertColumns(*doc, 3, 2);
  EXPECT_EQ(doc->SaveQuestion(), "当前报表：\n\n  (12)月报\n\n    的行栏数已被改变，存盘吗？");
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  for (const std::string subNo : {"3", "3\\1"}) {
    CRiloData child;
    ASSERT_TRUE(child.LoadFromDb(12, subNo, false, m_db));
    ASSERT_EQ(child.m_cols, 6);
    std::vector<std::string> values;
    // Child values stay in layer 3 and move with their columns, so old column 3 now sits at index
    // 5.
    for (int c = 0; c < 6; ++c) values.push_back(CRiloDoc::GetLayerPlain(child.m_texts[c], 3));
    EXPECT_EQ(values, (std::vector<std::string>{subNo + "0", subNo + "1", subNo + "2", "", "",
                                                subNo + "3"}));
  }
  EXPECT_FALSE(doc->IsModified());
}

TEST_P(RiloDbSaveTest, AnInsertionSavedAndThenUndoneReachesTheChildrenBothTimes) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  CRiloDoc* doc = OpenDb(12);
  ASSERT_NE(doc, nullptr);
  // Row "1", column C, 0 rows and 2 columns inserts two columns before old column 2, whose value
  // ends up at index 4.
  ASSERT_NO_FATAL_FAILURE(ChangeThroughView(*doc, true, "1", "C", "0", "2"));
  ASSERT_TRUE(doc->DoFileSave());
  for (const std::string subNo : {"3", "3\\1"}) {
    CRiloData child;
    ASSERT_TRUE(child.LoadFromDb(12, subNo, false, m_db));
    ASSERT_EQ(child.m_cols, 6);
    EXPECT_EQ(CRiloDoc::GetLayerPlain(child.m_texts[4], 3), subNo + "2");
  }
  // Undo makes a removal of the two columns, which the second save carries to both children,
  // bringing them back to 4 columns and their original values.
  Undo(*doc);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  for (const std::string subNo : {"3", "3\\1"}) {
    CRiloData child;
    ASSERT_TRUE(child.LoadFromDb(12, subNo, false, m_db));
    ASSERT_EQ(child.m_cols, 4);
    std::vector<std::string> values;
    for (int c = 0; c < 4; ++c) values.push_back(CRiloDoc::GetLayerPlain(child.m_texts[c], 3));
    EXPECT_EQ(values,
              (std::vector<std::string>{subNo + "0", subNo + "1", subNo + "2", subNo + "3"}));
  }
  CRiloData master;
  ASSERT_TRUE(master.LoadFromDb(12, {}, false, m_db));
  EXPECT_EQ(master.m_cols, 4);
  EXPECT_FALSE(doc->IsModified());
}

TEST_P(RiloDbSaveTest, AFailedSaveRollsTheChildrenBackAndStaysModified) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  CRiloDoc* doc = OpenDb(12);
  ASSERT_NE(doc, nullptr);
  const std::vector<std::string> before = ChildValues("3");
  InsertColumns(*doc, 1, 1);
  // Dropping bbInfo5 makes the save fail. The children's stored values must still match those read
  // before it.
  ASSERT_TRUE(Run("Drop Table bbInfo5"));
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(ChildValues("3"), before);
  EXPECT_TRUE(doc->IsModified());
  // The change record is kept, so a later save can still carry it to the children.
  EXPECT_EQ(doc->m_structureChanges.size(), 1u);
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "报表未能存入数据文件，所做的修改仍在窗口中。");
}

TEST_P(RiloDbSaveTest, AReadThatFailsInsideTheSaveEndsIt) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  CRiloDoc* doc = OpenDb(12);
  ASSERT_NE(doc, nullptr);
  const std::vector<std::string> before = ChildValues("3");
  InsertColumns(*doc, 1, 1);
  // The catalogue is read inside the save's transaction: the save stops there, where going on
  // would run statements in a transaction the failed read has spoiled (a wiring fault).
  ASSERT_TRUE(Run("Drop Table bbInfo7"));
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_EQ(ChildValues("3"), before);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(CSmMessageService::Instance().LastText(),
            "报表未能存入数据文件，所做的修改仍在窗口中。");
}

// ---------------------------------------------------------------- the report tree

class RiloTreeTest : public RiloDbSaveTest {
 protected:
  void SetUp() override {
    RiloDbSaveTest::SetUp();
    // The tree reads the same database the fixture fills.
    m_tree = std::make_unique<CRiloTree>(m_db);
  }
  void Select(int nNo, const std::string& subNo) {
    // Refill selects the item that m_reselect encodes, so setting it first chooses what ends up
    // selected.
    m_tree->m_reselect = CRiloTree::EncodePath(nNo, subNo);
    m_tree->Refill();
  }
  std::vector<std::string> Texts(const QTreeWidgetItem* item) {
    std::vector<std::string> texts;
    for (int i = 0; i < item->childCount(); ++i)
      texts.push_back(item->child(i)->text(0).toStdString());
    return texts;
  }
  std::string Selected() {
    std::vector<std::string> texts;
    // Decodes the selected item's path texts into "nNo" or "nNo\subNo".
    m_tree->GetItemPathTexts(texts);
    int nNo = -1;
    std::string subNo;
    CRiloTree::DecodePath(texts, nNo, subNo);
    return std::to_string(nNo) + (subNo.empty() ? "" : "\\" + subNo);
  }
  std::unique_ptr<CRiloTree> m_tree;
};

TEST_P(RiloTreeTest, RefillShowsReportsAndChildrenInNumericOrder) {
  m_tree->Refill();
  ASSERT_EQ(m_tree->topLevelItemCount(), 1);
  EXPECT_EQ(m_tree->topLevelItem(0)->text(0).toStdString(), "我的报表");
  // An empty data file still shows the root item, with nothing under it.
  EXPECT_EQ(m_tree->topLevelItem(0)->childCount(), 0);

  ASSERT_NO_FATAL_FAILURE(StoreReport());
  // With 10, 2, 3\10 and 3\2 added, the children of 12 are 2, 3 and 10 and those of 3 are 1, 2 and
  // 10: numeric order, not text order.
  for (const char* subNo : {"10", "2", "3\\10", "3\\2"})
    ASSERT_TRUE(Run(
        FormatStr("Insert Into bbInfo7(nNo,sSubNo,sNa,srptNo) Values(12,'%s','表','')", subNo)));
  Select(12, "3\\5");  // missing: the next higher one at its level
  const QTreeWidgetItem* report = m_tree->topLevelItem(0)->child(0);
  EXPECT_EQ(report->text(0).toStdString(), "(12)月报");
  EXPECT_EQ(Texts(report), (std::vector<std::string>{"(2)表", "(3)月", "(10)表"}));
  EXPECT_EQ(Texts(report->child(1)), (std::vector<std::string>{"(1)月", "(2)表", "(10)表"}));
  // 3\5 does not exist; among 3's children 1, 2 and 10, the next higher is 10.
  EXPECT_EQ(Selected(), "12\\3\\10");
  Select(12, "3\\2");
  EXPECT_EQ(Selected(), "12\\3\\2");
  m_tree->m_reselect.clear();
  m_tree->Refill();
  // With nothing to reselect, the refill ends on report 12.
  EXPECT_EQ(Selected(), "12");
}

// The child table that 新增 opens over its master has the keyboard in its sheet.
TEST_P(RiloTreeTest, AnAddedChildTableHasTheKeyboardInItsSheet) {
  CRiloData master = Sheet(2, 1, "m");
  master.m_texts[1].clear();  // a cell that takes a child value
  master.m_reportName = "月报";
  ASSERT_TRUE(master.SaveToDb(12, {}, false, m_db));
  Select(12, {});
  m_frame.show();
  CModalScript script;
  script.Then(832, [](QWidget* dlg) { Press(dlg, SM_ID_OK); });
  // Adding on the selected master opens the save dialog. OK takes its proposals, so the child gets
  // sub number 1 and opens in the child layer (mode 3).
  EXPECT_TRUE(m_tree->RunCommand(SM_ID_LIST_ADD));
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(ReportTemplate()->Documents().size(), 1u);
  auto* child = static_cast<CRiloDoc*>(ReportTemplate()->Documents().front().get());
  EXPECT_EQ(child->m_subNo, "1");
  EXPECT_EQ(child->m_editMode, 3);
  // B1 is the cell cleared above.
  child->m_sheet.m_currentCell = {1, 0};
  ExpectKeysReachTheSheet(m_frame, *child);
}

TEST_P(RiloTreeTest, DeletingAMasterOrAChildIsLogged) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  ASSERT_TRUE(CRiloData(Sheet(1, 1, "x")).SaveToDb(7, {}, false, m_db));
  ASSERT_TRUE(CRiloData(Sheet(1, 1, "x")).SaveToDb(7, "3", false, m_db));
  ASSERT_TRUE(CRiloData(Sheet(1, 1, "x")).SaveToDb(7, "3\\1", false, m_db));
  auto& messages = CSmMessageService::Instance();
  Select(7, "3\\1");
  // Answering No keeps the child, and the command still reports it was handled.
  messages.QueueAnswer(SM_IDNO);
  EXPECT_TRUE(m_tree->RunCommand(SM_ID_LIST_DELETE));
  EXPECT_EQ(messages.LastText(), "真的要删除此表吗？");
  messages.QueueAnswer(SM_IDYES);
  m_tree->RunCommand(SM_ID_LIST_DELETE);
  // After Yes, 7\3 has no children left.
  EXPECT_EQ(Texts(m_tree->topLevelItem(0)->child(0)->child(0)), std::vector<std::string>{});
  Select(7, {});
  messages.QueueAnswer(SM_IDYES);
  m_tree->RunCommand(SM_ID_LIST_DELETE);
  EXPECT_EQ(Texts(m_tree->topLevelItem(0)), std::vector<std::string>{"(12)月报"});
  EXPECT_EQ(Count("Count(*) From bbInfo7 Where nNo=7"), 0);
  // Each deletion's note names the report and any sub number joined by backslashes, in the order
  // of deletion.
  EXPECT_EQ(LogNotes(300), (std::vector<std::string>{"删除：7\\3\\1", "删除：7"}));
}

TEST_P(RiloTreeTest, GeneratedMonthAndQuarterTables) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  std::string deep;
  for (int level = 1; level <= 7; ++level) {  // 1 to 1\2\3\4\5\6\7 (13 characters)
    deep += (level > 1 ? "\\" : "") + std::to_string(level);
    ASSERT_TRUE(
        Run("Insert Into bbInfo7(nNo,sSubNo,sNa,srptNo) Values(12,'" + deep + "','深','')"));
  }
  Select(12, {});
  m_tree->RunCommand(SM_ID_RILO_MONTH_TABLES);
  // Report 12 already has children, so month tables are refused for it.
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "该表已有子表！");
  Select(12, "3\\1");
  m_tree->RunCommand(SM_ID_RILO_MONTH_TABLES);
  // Month tables under 3\1 are twelve children named 月, and the last child of the selected item is
  // (12)月.
  EXPECT_EQ(Strings("Select rtrim(sNa) From bbInfo7 Where nNo=12 And sSubNo Like "
                    "'3\\1\\\x07*\x08'"),
            std::vector<std::string>(12, "月"));
  EXPECT_EQ(Texts(m_tree->currentItem()).back(), "(12)月");
  Select(12, deep);
  SmResetMessages();
  m_tree->RunCommand(SM_ID_RILO_MONTH_TABLES);
  // On the 13-character path, a month child "\12" would make 16 characters and is refused. A
  // quarter child "\4" makes 15, and the four quarter tables are created.
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "该表子表的长度不够！");
  m_tree->RunCommand(SM_ID_RILO_QUARTER_TABLES);
  EXPECT_EQ(Texts(m_tree->currentItem()),
            (std::vector<std::string>{"(1)季", "(2)季", "(3)季", "(4)季"}));
}

TEST_P(RiloTreeTest, OperatorOneHundredAndOneFindsTheCommandsDisabled) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  Select(12, "3");
  // Operator 101 finds every command that changes reports unavailable, while refresh, help and the
  // calculator remain available.
  m_app.m_env.SetOperatorNo("101");
  for (int id :
       std::vector<int>{SM_ID_LIST_ADD, SM_ID_LIST_OPEN, SM_ID_LIST_MODIFY, SM_ID_LIST_DELETE,
                        SM_ID_EDIT_COPY, SM_ID_EDIT_PASTE, SM_ID_RILO_MONTH_TABLES,
                        SM_ID_RILO_QUARTER_TABLES, SM_ID_RILO_PASTE_STRUCTURE})
    EXPECT_FALSE(m_tree->IsCommandAvailable(id)) << id;
  for (int id : std::vector<int>{SM_ID_RILO_TREE_REFRESH, SM_ID_HELP, SM_ID_CALCULATOR})
    EXPECT_TRUE(m_tree->IsCommandAvailable(id)) << id;
  // Operator 102 may modify, but cut stays disabled.
  m_app.m_env.SetOperatorNo("102");
  EXPECT_TRUE(m_tree->IsCommandEnabled(SM_ID_LIST_MODIFY));
  EXPECT_FALSE(m_tree->IsCommandEnabled(SM_ID_EDIT_CUT));
}

TEST_P(RiloTreeTest, APastedReportOfTheSameFileBecomesACopy) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  Select(12, {});
  ASSERT_TRUE(m_tree->RunCommand(SM_ID_EDIT_COPY));
  ASSERT_TRUE(m_tree->RunCommand(SM_ID_EDIT_PASTE));
  // Pasting a master into the same data file stores it under the next number, 13, with 复件_ before
  // its name and its children included.
  EXPECT_EQ(Selected(), "13");
  EXPECT_EQ(m_tree->currentItem()->text(0).toStdString(), "(13)复件_月报");
  EXPECT_EQ(Count("Count(*) From bbInfo7 Where nNo=13 And sSubNo='3\\1'"), 1);

  Select(13, "3");
  ASSERT_TRUE(m_tree->RunCommand(SM_ID_EDIT_COPY));
  Select(12, "3\\1");
  // Pasting the structure of 13\3 under 12\3\1 creates child 12\3\1\1.
  m_tree->RunCommand(SM_ID_RILO_PASTE_STRUCTURE);
  EXPECT_EQ(Count("Count(*) From bbInfo7 Where nNo=12 And sSubNo='3\\1\\1'"), 1);
}

// Each command that changes the reports in the data file stores its log row in the change's
// transaction: a row the log refuses takes the change back, and nothing else is left behind.
TEST_P(RiloTreeTest, ARefusedLogRowTakesEveryReportChangeBack) {
  ASSERT_NO_FATAL_FAILURE(StoreReport());
  std::string error;
  // Parameter 0 uses SQLite trigger syntax; any other value builds a PostgreSQL trigger on a
  // plpgsql function. Either way every insert into SmLog aborts.
  const std::string refuse =
      GetParam() == 0 ? "CREATE TRIGGER sm_refuse_log BEFORE INSERT ON SmLog "
                        "BEGIN SELECT RAISE(ABORT,'injected'); END"
                      : "CREATE TRIGGER sm_refuse_log BEFORE INSERT ON SmLog FOR EACH ROW "
                        "EXECUTE FUNCTION sm_refuse_log()";
  if (GetParam() != 0) {
    ASSERT_TRUE(m_db->Backend()->Execute(
        "CREATE OR REPLACE FUNCTION sm_refuse_log() RETURNS trigger AS $$ BEGIN RAISE "
        "EXCEPTION 'injected'; END $$ LANGUAGE plpgsql",
        &error))
        << error;
  }
  ASSERT_TRUE(m_db->Backend()->Execute(refuse, &error)) << error;
  // The catalogue and the cells of the reports the commands touch or make.
  const auto stored = [&] {
    std::string text;
    for (int nNo : {1, 12, 14}) {
      text += std::to_string(nNo) + ":";
      for (const std::string& row : Strings(
               FormatStr("Select rtrim(sSubNo) From bbInfo7 Where nNo=%d Order By sSubNo", nNo)))
        text += row + ",";
      for (const std::string& row : Strings(FormatStr(
               "Select rtrim(sValue) From bbInfo5 Where nNo=%d Order By ny,nx,sFlg", nNo)))
        text += row + ",";
    }
    return text;
  };
  const std::string before = stored();
  const long rows = Count("Count(*) From SmLog");
  auto& messages = CSmMessageService::Instance();
  const struct {
    const char* command;
    std::function<bool()> run;  // whether the command says it was done
  } cases[] = {
      {"a new report stored",
       [&] {
         CRiloDoc* doc = CBbDataType::OpenReport({}, true, -1, {}, false);
         doc->m_sheet = Sheet(2, 1, "m");
         CModalScript script;
         script.Then(832, [](QWidget* dlg) {
           Type(dlg, CRiloSaveDlg::kMasterNo, "1");
           Type(dlg, CRiloSaveDlg::kMasterName, "季报");
           Click(dlg, SM_ID_OK);
         });
         // True when the save reports success or the document lost its modified state; either
         // would mean the refused log row did not stop the save.
         return doc->DoFileSave() || !doc->IsModified();
       }},
      {"a report saved",
       [&] {
         CRiloDoc* doc = OpenDb(12);
         doc->m_sheet.m_texts[0] = "改";
         doc->m_changes[0] = 1;
         return doc->DoFileSave() || !doc->IsModified();
       }},
      {"a master renumbered",
       [&] {
         CRiloSaveDlg dlg(SM_RILO_MODIFY_MASTER, 12, {});
         Type(&dlg, CRiloSaveDlg::kMasterNo, "14");
         Click(&dlg, SM_ID_OK);
         return dlg.result() == QDialog::Accepted;
       }},
      {"a child renumbered",
       [&] {
         CRiloSaveDlg dlg(SM_RILO_MODIFY_CHILD, 12, "3\\1");
         Type(&dlg, CRiloSaveDlg::kChildNo, "3\\2");
         Click(&dlg, SM_ID_OK);
         return dlg.result() == QDialog::Accepted;
       }},
      {"a child deleted",
       [&] {
         Select(12, "3\\1");
         messages.QueueAnswer(SM_IDYES);
         m_tree->RunCommand(SM_ID_LIST_DELETE);
         // The deletions are judged only by the stored snapshot and the error shown, so they
         // always return false.
         return false;
       }},
      {"a master deleted",
       [&] {
         Select(12, {});
         messages.QueueAnswer(SM_IDYES);
         m_tree->RunCommand(SM_ID_LIST_DELETE);
         return false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    SmResetMessages();
    // After each command, the catalogue and cells must equal the snapshot, and an SQL error naming
    // the refused Insert Into SmLog must have been shown.
    EXPECT_FALSE(c.run());
    CloseReports();
    EXPECT_EQ(stored(), before);
    bool told = false;
    for (const std::string& text : ShownTexts())
      told = told || (IsSqlError(text) && text.find("Insert Into SmLog") != std::string::npos);
    EXPECT_TRUE(told) << testing::PrintToString(ShownTexts());
  }
  // Not one log row was added by any of the commands.
  EXPECT_EQ(Count("Count(*) From SmLog"), rows);
}

// The same two parameter values drive both suites, and the refused-log test treats 0 as SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, RiloDbSaveTest, testing::Values(0, 2));
INSTANTIATE_TEST_SUITE_P(Engines, RiloTreeTest, testing::Values(0, 2));
