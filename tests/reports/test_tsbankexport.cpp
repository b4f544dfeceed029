// Two stations and the export of the bank payment report, on the data file and the server:
// another station settles a slip of the period, or makes one again under another number, while
// the clerk is in the text file wizard. The batch marks what the report showed and the file
// holds, or nothing; a file that cannot be written whole records nothing, and one that cannot
// take its name after its batch is recorded is kept, and known as the batch's by its name and
// text wherever it went, and kept by every export that meets it, whatever its data. Names the
// batch's row or the folder's disk cannot hold, and a disk without links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <filesystem>
#include <map>

#include "core/SmGbk.h"
#include "core/SmString.h"
#include "core/SmTextFileSafely.h"
#include "designer/RiloDoc.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc1.h"
#include "reports/TsReportDoc8.h"
#include "reports/TsReportQueryDlg.h"
#include "tests/common/SmFatDisk.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmTestRows.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/reports/TsBankReportQuery.h"
#include "tests/reports/TsReportDirs.h"
#include "tests/reports/TsSettlementFixture.h"
#include "tests/weighing/TsElsewhere.h"
#include "ui/SmPrinterService.h"
#include "weighing/TsSlipOps.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsRec.h"

namespace {

// The lines of a text file the bank gets, as UTF-8.
std::string FileText(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "(no file)";
  std::string text;
  return GbkToUtf8(file.readAll().toStdString(), text) ? text : "(not GBK)";
}

class TsBankExportStationsTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    SmResetMessages();
    CSmPrinterService::Instance().Reset();
    TsInstallReports();
    ASSERT_TRUE(m_app.Start(2016, "1633 1634 ", Engine()));
    m_db = m_app.m_env.GetDatabase();
    m_app.m_env.SetOperatorNo("101");
    std::vector<std::string> rows = TsBankPayeeRows();
    for (const std::string& sql : rows) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
  }
  void TearDown() override { m_app.Stop({272}); }
  // The data file (0) or the server (2).
  virtual int Engine() const { return GetParam(); }

  // The March report of every farmer with a bank account in `region`.
  CTsReportDoc8* OpenNewReport(const char* region = "") {
    CSmChildFrame* frame = m_app.OpenFromTemplate(
        272, 0, 1, 976, [region](QWidget* dlg) { TsNewMarchBankReport(dlg, region); });
    auto* view = frame ? frame->findChild<CTsReportView*>() : nullptr;
    return view ? dynamic_cast<CTsReportDoc8*>(view->ReportDoc()) : nullptr;
  }

  // Batch 1's file exported to `path`, then `between`, then batch 2's to the same name, the
  // clerk agreeing to replace it: the name holds batch 2's file.
  void ReplaceTheFirstBatchsFile(const std::string& path, const std::function<void()>& between) {
    CTsReportDoc8* doc = OpenNewReport("1");
    ASSERT_NE(doc, nullptr);
    SmResetMessages();
    Export(doc, path);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
    EXPECT_EQ(doc->bankQuery.nBatch, 1);
    EXPECT_EQ(FileText(path), "张三\tB01\t6222001\t张三户\t14862.00\r\n");
    between();
    m_app.m_docManager.CloseAllDocuments();
    QApplication::processEvents();
    doc = OpenNewReport("2");
    ASSERT_NE(doc, nullptr);
    SmResetMessages();
    CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    Export(doc, path);
    EXPECT_EQ(SmShownTexts(),
              (std::vector<std::string>{"该文件名对应的文件已存在，覆盖吗？", "保存完毕！"}));
    EXPECT_EQ(doc->bankQuery.nBatch, 2);
    EXPECT_EQ(FileText(path), "王五\t\t6222003\t\t29700.00\r\n");
  }

  // Exports the name, bank columns and paid amount to `path`, or the shown columns `chosen`
  // picks; `meanwhile` runs once the file is named, before 完成. A refused 完成 leaves the
  // wizard with 取消, or with `refusedPreview` given, 完成 is pressed again on the rows the
  // wizard then shows: `refusedPreview` receives what its preview showed (empty when it stayed
  // on its last page).
  static void Export(CTsReportDoc8* doc, const std::string& path,
                     const std::function<void()>& meanwhile = {},
                     std::string* refusedPreview = nullptr,
                     const std::function<bool(int column, int count)>& chosen = {}) {
    CModalScript script;
    script.Then(847, [&](QWidget* dlg) {
      auto* sheet = static_cast<CSaveAsTextSheet*>(dlg);
      CSaveAsTextColList* list = sheet->Page1()->List();
      const int count = list->RowCount();
      for (int row = 0; row < count; ++row)
        list->SetCheck(row, chosen ? chosen(row, count) : row < 4 || row == count - 1);
      Click(dlg, CSaveAsTextSheet::kNext);
      Click(dlg, CSaveAsTextSheet::kNext);
      Control<QLineEdit>(dlg, CSaveAsTextSheet::kFileName)->setText(QString::fromStdString(path));
      if (meanwhile) meanwhile();
      Click(dlg, CSaveAsTextSheet::kFinish);
      if (dlg->isVisible() && refusedPreview) {
        if (sheet->currentPage() == sheet->Page2()) {
          *refusedPreview = sheet->Page2()->Preview()->toPlainText().toStdString();
          Click(dlg, CSaveAsTextSheet::kNext);
        }
        Click(dlg, CSaveAsTextSheet::kFinish);
      }
      if (dlg->isVisible()) Click(dlg, SM_ID_CANCEL);
    });
    doc->SaveAsText();
    EXPECT_TRUE(script.Done());
  }

  // 王五's ticket `ticket` settled on slip `number` of the 20th of March by 104, with `deducted`
  // taken as 周转金 (MY2).
  static bool Settle(CSmDatabase& db, const char* number, const char* ticket, double deducted) {
    CTsgbRec slip;
    slip.JN[0] = number;
    slip.JT[0] = "20160320";
    slip.OPR[2] = "104";
    CTsjsRec row;
    row.MY.assign(CTsjsRec::kItemCount, 0);
    row.MY[2] = deducted;
    row.LB = 0;
    row.T = "20160320";
    row.KNO = "20101001";
    row.DH = number;
    row.OPR[0] = "104";
    return TsjsSettle(slip, 0, {ticket}, row, &db);
  }

  // The other station settles 王五's open ticket 000005 on slip 000009.
  void SettleAtTheOtherStation() {
    ASSERT_TRUE(
        TsChangeElsewhere(m_db, [](CSmDatabase& db) { return Settle(db, "000009", "000005", 0); }));
  }

  // Exports the report of region 1 to a name that is free, or with `earlierFile` holds a file the
  // clerk agrees to replace; while he answers whether to save over batch 1, the other station
  // exports batch 2 of region 2 to that name, having found the name as this one did. Batch 3
  // and its file are then kept beside the other's.
  void ExportWhileAnotherStationTakesTheName(bool earlierFile) {
    ASSERT_TRUE(m_db->ExecuteSQL(
        "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,1,'2016020120160301','102')"));
    const std::string path = m_dir.filePath("bank.txt").toStdString();
    const std::string kept = m_dir.filePath("bank(1).txt").toStdString();
    const std::string overlapping = "当前报表与第1期报表有重合部份，还要保存吧？";
    std::vector<std::string> expected = {overlapping};
    if (earlierFile) {
      QFile earlier(QString::fromStdString(path));
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write("earlier batch\r\n");
      expected.insert(expected.begin(), "该文件名对应的文件已存在，覆盖吗？");
    }
    expected.push_back("第3期银行付款数据已记录。\n文件不能保存为“" + path + "”，已保存为“" + kept +
                       "”。");
    CTsReportDoc8* doc = OpenNewReport("1");
    ASSERT_NE(doc, nullptr);
    SmResetMessages();
    for (size_t box = 1; box < expected.size(); ++box)
      CSmMessageService::Instance().QueueAnswer(SM_IDYES);
    std::function<void(const std::string&)> atTheOverlap = [&](const std::string& text) {
      if (text != overlapping) return CSmMessageService::Instance().WhileNextShown(atTheOverlap);
      EXPECT_TRUE(TsChangeElsewhere(m_db, [&](CSmDatabase& other) {
        const SmTextFileWrite written =
            SmWriteTextFileSafely(path, "王五\n", SmFileStampOf(path), [&](const std::string&) {
              return TsRecordBankBatch("20160301", "20160331", "2", &other) == 2;
            });
        return written.outcome == SmTextFileOutcome::Written;
      })) << "the other station records batch 2 and its file takes the name";
    };
    Export(doc, path, [&] { CSmMessageService::Instance().WhileNextShown(atTheOverlap); });
    EXPECT_EQ(SmShownTexts(), expected);
    EXPECT_EQ(doc->bankQuery.nBatch, 3);
    EXPECT_EQ(Marks(), "000001:3|000002:3|000004:2");
    EXPECT_EQ(FileText(path), "王五\r\n");
    EXPECT_EQ(FileText(kept), "张三\tB01\t6222001\t张三户\t14862.00\r\n");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
              "bank(1).txt,bank.txt");
  }

  // 王五's field `column` set to the expression `value` (his other details as the fixture has
  // them): the export of the new report is refused with `refusal` and nothing is recorded.
  void ExpectRefused(const char* column, const std::string& value, const std::string& refusal) {
    ASSERT_TRUE(
        m_db->ExecuteSQL("Update NHDir Set NA='王五',BkNO='',BkHO='6222003',BkNA='' "
                         "Where KNO='20101001'"));
    ASSERT_TRUE(m_db->ExecuteSQL(
        FormatStr("Update NHDir Set %s=%s Where KNO='20101001'", column, value.c_str())));
    CTsReportDoc8* doc = OpenNewReport();
    ASSERT_NE(doc, nullptr);
    const std::string path = m_dir.filePath("bank.txt").toStdString();
    SmResetMessages();
    Export(doc, path);
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{refusal + "，银行文件没有保存，请先改正！"});
    EXPECT_EQ(Marks(), "");
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From jsSheet Where FK<>0"), 0);
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 0);
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From SmLog Where nTaskID=1606"), 0);
    EXPECT_EQ(doc->bankQuery.nBatch, 0);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(), "");
    m_app.m_docManager.CloseAllDocuments();
    QApplication::processEvents();
  }

  // A station that records batch 1 and is killed before its file, "张三\n", takes the name
  // `path`: the file stays under its temporary name.
  void KillStationAfterItsRecord(const std::string& path) {
    KillStation([&](CSmDatabase& db, const std::function<void()>& stop) {
      SmTextFileTestSeams().at = [&](SmTextFileStep step) {
        if (step == SmTextFileStep::BeforeTakingName) stop();
      };
      SmWriteTextFileSafely(path, "张三\n", std::nullopt, [&](const std::string& temporary) {
        return TsRecordBankBatch("20160301", "20160331", "1", &db, nullptr, nullptr, {},
                                 temporary) == 1;
      });
    });
  }

  // A station of a process of its own, on this test's data, runs `work` and is killed at the
  // point where the work calls the function it is given. When this returns, the station's
  // server session has ended too.
  void KillStation(
      const std::function<void(CSmDatabase& db, const std::function<void()>& stop)>& work) {
    const std::string file = m_db->GetFileName();
    const CSmConnInfo login = m_db->GetConnInfo();
    const int kind = m_db->GetKind();
    CSmServerSessions sessions(*m_db);
    int stopped[2];
    ASSERT_EQ(pipe(stopped), 0);
    CSmStationFailures failures("the station killed");
    const pid_t station = SmForkStation(failures, [&] {
      close(stopped[0]);
      CSmDatabase db(kind);
      if (!db.Open(file, login)) return 1;
      work(db, [&] {
        const char mark = 1;
        if (write(stopped[1], &mark, 1) != 1) return;
        for (;;) pause();  // killed here
      });
      return 2;
    });
    ASSERT_GT(station, 0);
    close(stopped[1]);
    char mark = 0;
    const bool reached = read(stopped[0], &mark, 1) == 1;
    kill(station, SIGKILL);
    waitpid(station, nullptr, 0);
    close(stopped[0]);
    failures.FailTheTest();
    EXPECT_TRUE(reached) << "the station ended before the point it was to be killed at";
    EXPECT_TRUE(sessions.NewOnesEnded());
  }

  // The hidden files beside the bank file: the temporary files of its exports.
  QStringList Temporaries() const {
    return QDir(m_dir.path()).entryList({".~bank.txt.*"}, QDir::Files | QDir::Hidden);
  }

  std::string Marks() {
    return SmJoinedRows(m_db,
                        "Select rtrim(DH)||':'||Cast(FK As varchar(4)) From gbSheet Where FK<>0 "
                        "Order By DH");
  }

  // The account and paid amount of each farmer as the grid shows them.
  std::string PaidShown(CTsReportDoc8* doc) {
    std::string shown;
    for (size_t row = 0; row < doc->m_rows.size(); ++row) {
      if (doc->IsRowEmpty(static_cast<int>(row))) continue;
      shown += (shown.empty() ? "" : "|") + doc->m_rows[row][doc->FindShownColumn(4)] + ":" +
               doc->m_rows[row][doc->FindShownColumn(27)];
    }
    return shown;
  }

  TsCaneTestApp m_app{"ReportTest"};
  CSmDatabase* m_db = nullptr;
  QTemporaryDir m_dir;
};

INSTANTIATE_TEST_SUITE_P(Engines, TsBankExportStationsTest, testing::Values(0, 2));

}  // namespace

// Another station settles a slip of the period while the clerk is in the wizard: nothing is paid
// and the clerk is told; the wizard shows the report as stored now, and 完成 records that.
TEST_P(TsBankExportStationsTest, ASlipSettledElsewhereDuringTheExportIsShownThenExported) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(PaidShown(doc), "6222001:14862.00|6222003:29700.00");
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  std::string preview;
  SmResetMessages();
  std::vector<std::string> refused;
  std::string marksWhenRefused;
  Export(
      doc, path,
      [&] {
        ASSERT_NO_FATAL_FAILURE(SettleAtTheOtherStation());
        // Answered once the refusal is said: what was stored then.
        CSmMessageService::Instance().WhileNextShown([&](const std::string& text) {
          refused.push_back(text);
          marksWhenRefused = Marks() + "/" +
                             SmJoinedRows(m_db,
                                          "Select Count(*) From SysCsTab "
                                          "Where Cs=4160");
        });
      },
      &preview);
  EXPECT_EQ(refused, std::vector<std::string>{kTsBankReportChangedText});
  EXPECT_EQ(marksWhenRefused, "/0") << "no ticket paid and no batch";
  EXPECT_EQ(preview, "张三\tB01\t6222001\t张三户\t14862.00\n王五\t\t6222003\t\t49700.00\n")
      << "the wizard shows the rows as stored now";
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{kTsBankReportChangedText, "保存完毕！"}));
  EXPECT_EQ(doc->bankQuery.nBatch, 1);
  EXPECT_EQ(Marks(), "000001:1|000002:1|000004:1|000005:1");
  EXPECT_EQ(SmJoinedRows(m_db, "Select rtrim(sNote) From SmLog Where nTaskID=1606 Order By 1"),
            "报给银行付款数据：1-->(20160301～20160331)|新增：000009");
  EXPECT_EQ(FileText(path),
            "张三\tB01\t6222001\t张三户\t14862.00\r\n王五\t\t6222003\t\t49700.00\r\n");
}

// Another station takes back 王五's slip and settles its ticket again under another number, with
// the same deduction: the farmer's sums are the same, but the slip the clerk saw is gone. Nothing
// is paid; 完成 again records the slip as stored now.
TEST_P(TsBankExportStationsTest, ASlipMadeAgainUnderAnotherNumberIsAnotherSlip) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  std::string preview;
  SmResetMessages();
  Export(
      doc, path,
      [&] {
        ASSERT_TRUE(TsChangeElsewhere(m_db, [](CSmDatabase& db) {
          return TsSlipCancel(0, "000003", &db) == 1 &&
                 CTsjsRec::DeleteDocument(0, 0, "000003", &db) &&
                 Settle(db, "000011", "000004", 200);
        }));
      },
      &preview);
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{kTsBankReportChangedText, "保存完毕！"}));
  EXPECT_EQ(preview, "") << "the rows read again show what they showed";
  EXPECT_EQ(Marks(), "000001:1|000002:1|000004:1");
  EXPECT_EQ(SmJoinedRows(m_db,
                         "Select rtrim(DH)||':'||Cast(FK As varchar(4)) From jsSheet "
                         "Where FK<>0 Order By 1"),
            "000001:1|000001:1|000011:1");
  EXPECT_EQ(FileText(path),
            "张三\tB01\t6222001\t张三户\t14862.00\r\n王五\t\t6222003\t\t29700.00\r\n");
}

// The file cannot take its name once the batch is recorded: a folder of that name was made while
// the clerk answered whether to save over an earlier batch. The batch and its marks stay, the
// file is kept beside under another name, and one box tells the batch and that name.
TEST_P(TsBankExportStationsTest, AFileThatCannotTakeItsNameIsKeptWithItsBatch) {
  ASSERT_TRUE(m_db->ExecuteSQL(
      "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,1,'2016020120160301','102')"));
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const std::string kept = m_dir.filePath("bank(1).txt").toStdString();
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  Export(doc, path, [&] {
    CSmMessageService::Instance().WhileNextShown(
        [&](const std::string&) { ASSERT_TRUE(QDir().mkdir(QString::fromStdString(path))); });
  });
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{"当前报表与第1期报表有重合部份，还要保存吧？",
                                                      "第2期银行付款数据已记录。\n文件不能保存为“" +
                                                          path + "”，已保存为“" + kept + "”。"}));
  EXPECT_EQ(doc->bankQuery.nBatch, 2);
  EXPECT_EQ(Marks(), "000001:2|000002:2|000004:2");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160 And CsN=2"), 1);
  EXPECT_EQ(FileText(kept),
            "张三\tB01\t6222001\t张三户\t14862.00\r\n王五\t\t6222003\t\t29700.00\r\n");
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
            "bank(1).txt");
}

// Two clerks export the new batches of two regions to one name, each at a station of his own:
// the other station's export records its batch and takes the name while this clerk answers
// whether to save over an earlier batch, after his wizard looked at the name and before his
// file takes it. Both batches are recorded and no file replaces the other: the other's has the
// name, this one's is kept beside it and its clerk told where.
TEST_P(TsBankExportStationsTest, TwoStationsExportingToOneFreeNameKeepBothFiles) {
  ExportWhileAnotherStationTakesTheName(false);
}

// The same when the name held a file that both clerks agreed to replace: only the file this
// clerk agreed to is replaced, not the other station's that stands there now.
TEST_P(TsBankExportStationsTest, TwoStationsReplacingOneFileKeepBothFiles) {
  ExportWhileAnotherStationTakesTheName(true);
}

namespace {

// The file system an export meets in this process, for the life of the object: without the
// exchanging rename, or as FAT without any rename that never replaces and without links too.
class CFileSystemSeams {
 public:
  explicit CFileSystemSeams(bool withoutExchange, bool asFat = false) {
    SmTextFileTestSeams().withoutExchange = withoutExchange || asFat;
    SmTextFileTestSeams().withoutNoReplace = asFat;
    SmTextFileTestSeams().withoutLink = asFat;
  }
  ~CFileSystemSeams() { SmTextFileTestSeams() = {}; }
  CFileSystemSeams(const CFileSystemSeams&) = delete;
  CFileSystemSeams& operator=(const CFileSystemSeams&) = delete;
};

// A station in a process of its own that exports a file of one farmer to `path`, recording a
// batch of region 1 for it, and is held at `step` until the test lets it go; `ended` checks, in
// the station, how its writing ended. Without the exchanging rename when `withoutExchange`.
class CHeldExport {
 public:
  CHeldExport(CSmDatabase& db, const std::string& path, SmTextFileStep step, bool withoutExchange,
              const std::function<void(const SmTextFileWrite&)>& ended) {
    const std::string file = db.GetFileName();
    const CSmConnInfo login = db.GetConnInfo();
    const int kind = db.GetKind();
    if (pipe(m_held) != 0 || pipe(m_go) != 0) return;
    m_pid = SmForkStation(m_failures, [&] {
      close(m_held[0]);
      close(m_go[1]);
      CSmDatabase station(kind);
      if (!station.Open(file, login)) return 1;
      const CFileSystemSeams system(withoutExchange);
      SmTextFileTestSeams().at = [&](SmTextFileStep at) {
        if (at != step) return;
        char mark = 1;
        EXPECT_EQ(write(m_held[1], &mark, 1), 1);
        EXPECT_EQ(read(m_go[0], &mark, 1), 1);
      };
      ended(SmWriteTextFileSafely(path, "张三\n", SmFileStampOf(path),
                                  [&](const std::string& temporary) {
                                    return TsRecordBankBatch("20160301", "20160331", "1", &station,
                                                             nullptr, nullptr, {}, temporary) > 0;
                                  }));
      return 0;
    });
    close(m_held[1]);
    close(m_go[0]);
  }
  ~CHeldExport() {
    if (m_pid > 0) LetGo();
  }
  CHeldExport(const CHeldExport&) = delete;
  CHeldExport& operator=(const CHeldExport&) = delete;

  // Waits until the station is held: false when it ended first.
  bool Held() {
    char mark = 0;
    return m_pid > 0 && read(m_held[0], &mark, 1) == 1;
  }
  // Lets it go and waits for its end: whether it ended well; what it found wrong fails the test.
  bool LetGo() {
    const char mark = 1;
    EXPECT_EQ(write(m_go[1], &mark, 1), 1);
    close(m_go[1]);
    close(m_held[0]);
    int status = -1;
    waitpid(std::exchange(m_pid, -1), &status, 0);
    m_failures.FailTheTest();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  CSmStationFailures m_failures{"the station held"};
  int m_held[2] = {-1, -1};
  int m_go[2] = {-1, -1};
  pid_t m_pid = -1;
};

}  // namespace

// Two clerks replace one bank file, each at a station of his own, each recording the new batch
// of a region: the first is held once his batch is recorded and his file is about to take the
// name, and the second exports meanwhile and replaces the file both agreed to replace. The second
// leaves the first station's recorded file where it is, as its export is at work; the first
// station's file does not replace the second's: it is kept beside, and its clerk told where.
TEST_P(TsBankExportStationsTest, TwoStationsReplacingOneFileWhileOneIsHeld) {
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const std::string kept = m_dir.filePath("bank(1).txt").toStdString();
  {
    QFile earlier(QString::fromStdString(path));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier batch\r\n");
  }
  std::filesystem::permissions(path, std::filesystem::perms(0600));
  CHeldExport first(*m_db, path, SmTextFileStep::BeforeTakingName, false,
                    [&](const SmTextFileWrite& written) {
                      EXPECT_EQ(written.outcome, SmTextFileOutcome::KeptBeside);
                      EXPECT_EQ(written.kept, kept);
                    });
  const bool isHeld = first.Held();
  EXPECT_TRUE(isHeld) << "the first station records its batch and is held";
  if (isHeld) {
    EXPECT_TRUE(TsChangeElsewhere(m_db, [&](CSmDatabase& other) {
      const SmTextFileWrite written = SmWriteTextFileSafely(
          path, "王五\n", SmFileStampOf(path),
          [&](const std::string& temporary) {
            return TsRecordBankBatch("20160301", "20160331", "2", &other, nullptr, nullptr, {},
                                     temporary) == 2;
          },
          [&](const std::string& temporary) { return TsBankBatchOfFile(temporary, &other); });
      EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
      EXPECT_TRUE(written.found.empty()) << "the held station's file is no leftover";
      return written.outcome == SmTextFileOutcome::Written;
    })) << "the second station records batch 2 and its file replaces the earlier one";
  }
  EXPECT_TRUE(first.LetGo());
  EXPECT_EQ(FileText(path), "王五\r\n");
  EXPECT_EQ(FileText(kept), "张三\r\n");
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
            "bank(1).txt,bank.txt");
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600))
      << "the replaced file's permissions";
  EXPECT_EQ(Marks(), "000001:1|000002:1|000004:2");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4162"), 2);
}

// A station killed at three points of the bank export: while it records its batch (nothing is
// recorded, and its file is no batch's here), once its batch is recorded and before its file
// takes the name, and right after a file took the name. The name's file has a text file's
// permissions. The next export to that name keeps the recorded batch's file beside under a name
// the clerk sees and tells him, with its batch. The file of no batch this year's data knows is
// not removed, as the data of another year or account set may hold its batch: once old it is
// kept beside, as it is, and named as a file that may be recorded.
TEST_P(TsBankExportStationsTest, AKilledStationsFilesAreToldApartAtTheNextExport) {
  namespace fs = std::filesystem;
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const std::string kept = m_dir.filePath("bank(1).txt").toStdString();
  const auto always = [](const std::string&) { return true; };
  const auto stopAt = [](SmTextFileStep at, const std::function<void()>& stop) {
    SmTextFileTestSeams().at = [=](SmTextFileStep step) {
      if (step == at) stop();
    };
  };
  KillStation([&](CSmDatabase& db, const std::function<void()>& stop) {
    SmWriteTextFileSafely(path, "张三\n", std::nullopt, [&](const std::string& temporary) {
      return TsRecordBankBatch("20160301", "20160331", "1", &db, nullptr, nullptr, stop,
                               temporary) > 0;
    });
  });
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 0);
  ASSERT_EQ(Temporaries().size(), 1);
  const std::string ofNoBatch = m_dir.filePath(Temporaries()[0]).toStdString();
  EXPECT_EQ(TsBankBatchOfFile(ofNoBatch, m_db), "");

  KillStation([&](CSmDatabase& db, const std::function<void()>& stop) {
    stopAt(SmTextFileStep::BeforeTakingName, stop);
    SmWriteTextFileSafely(path, "张三\n", std::nullopt, [&](const std::string& temporary) {
      return TsRecordBankBatch("20160301", "20160331", "1", &db, nullptr, nullptr, {}, temporary) ==
             1;
    });
  });
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 1);
  ASSERT_EQ(Temporaries().size(), 2);

  // A saved batch written again records nothing.
  KillStation([&](CSmDatabase&, const std::function<void()>& stop) {
    stopAt(SmTextFileStep::NameTaken, stop);
    SmWriteTextFileSafely(path, "张三\n", std::nullopt, always);
  });
  EXPECT_EQ(FileText(path), "张三\r\n");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
  fs::last_write_time(ofNoBatch, fs::file_time_type::clock::now() - std::chrono::hours(25));

  CTsReportDoc8* doc = OpenNewReport("2");
  ASSERT_NE(doc, nullptr);
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  // The leftovers are taken in the order of their names.
  ASSERT_EQ(Temporaries().size(), 2);
  const std::string noBatchName = fs::path(ofNoBatch).filename().string();
  const bool noBatchFirst =
      noBatchName < Temporaries()[0].toStdString() || noBatchName < Temporaries()[1].toStdString();
  const std::string batchKept =
      m_dir.filePath(noBatchFirst ? "bank(2).txt" : "bank(1).txt").toStdString();
  const std::string noBatchKept =
      m_dir.filePath(noBatchFirst ? "bank(1).txt" : "bank(2).txt").toStdString();
  Export(doc, path);
  std::vector<std::string> told = {
      "第1期银行付款数据已记录。\n它的文件在保存时中断，没有取得文件名“" + path + "”，已保存为“" +
          batchKept + "”。",
      "一次保存在取得文件名“" + path + "”之前中断，留下的文件已保存为“" + noBatchKept +
          "”。它可能是某一年度或某一账套记录过的文件（例如某期银行付款数据的文件），请核对。"};
  if (noBatchFirst) std::swap(told[0], told[1]);
  told.insert(told.begin(), "该文件名对应的文件已存在，覆盖吗？");
  told.push_back("保存完毕！");
  EXPECT_EQ(SmShownTexts(), told);
  EXPECT_EQ(doc->bankQuery.nBatch, 2);
  EXPECT_EQ(FileText(path), "王五\t\t6222003\t\t29700.00\r\n");
  EXPECT_EQ(FileText(batchKept), "张三\r\n");
  EXPECT_EQ(FileText(noBatchKept), "张三\r\n");
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
            "bank(1).txt,bank(2).txt,bank.txt");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(batchKept).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(noBatchKept).permissions(), fs::perms(0600)) << "as it was written";
}

// The batch whose file a file found is: one under a batch's temporary name that holds the text
// the batch wrote, however it was touched, copied or moved meanwhile; no other: the batch's text
// under another name, or another text under its name, even in the very file it was, of its size
// and time. A batch the previous version recorded by which file it was (device, number, size and
// time) has that very file, under its name; touched it may still be the batch's and is said so,
// and another batch's file with that device, number, size and time is not taken for it. Unknown
// when a batch was recorded without its file (by an earlier version).
TEST_P(TsBankExportStationsTest, TheBatchOfAFileIsToldByItsNameAndText) {
  namespace fs = std::filesystem;
  const std::string folder = m_dir.path().toStdString();
  const auto write = [](const std::string& path, const char* text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  const std::string first = folder + "/.~bank.txt.Ab12Cd";
  const std::string second = folder + "/.~bank.txt.Ef34Gh";
  write(first, "张三\r\n");
  write(second, "王五\r\n");
  ASSERT_EQ(TsRecordBankBatch("20160301", "20160331", "1", m_db, nullptr, nullptr, {}, first), 1);
  ASSERT_EQ(TsRecordBankBatch("20160301", "20160331", "2", m_db, nullptr, nullptr, {}, second), 2);
  EXPECT_EQ(SmJoinedRows(m_db, "Select rtrim(CsVal) From SysCsTab Where Cs=4162 Order By CsN"),
            ".~bank.txt.Ab12Cd|.~bank.txt.Ef34Gh");
  // Touched two days back, replaced by a copy of itself of the same time, moved away and back.
  const auto twoDaysBack = fs::file_time_type::clock::now() - std::chrono::hours(48);
  const SmFileStamp written = *SmFileStampOf(first);
  fs::copy_file(first, first + ".copy");
  fs::last_write_time(first + ".copy", twoDaysBack);
  fs::rename(first + ".copy", first);
  fs::create_directory(folder + "/away");
  fs::rename(first, folder + "/away/moved");
  fs::rename(folder + "/away/moved", first);
  EXPECT_NE(SmFileStampOf(first)->number, written.number);
  fs::copy_file(second, folder + "/copy.txt");
  write(folder + "/.~bank.txt.Zz99Yy", "张三\r\n");
  const std::string batch1 = "第1期银行付款数据已记录。";
  const std::string batch2 = "第2期银行付款数据已记录。";
  struct Case {
    std::string file;
    std::optional<std::string> batch;
  };
  const auto expect = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(TsBankBatchOfFile(c.file, m_db), c.batch) << c.file;
  };
  expect({{first, batch1},
          {second, batch2},
          {folder + "/copy.txt", ""},
          {folder + "/.~bank.txt.Zz99Yy", ""}});
  // Batch 2's file written again in place, of the same size, its time put back: the same device,
  // number, size and time, but not the text the batch wrote.
  struct stat before;
  ASSERT_EQ(stat(second.c_str(), &before), 0);
  const SmFileStamp stamp = *SmFileStampOf(second);
  write(second, "李四\r\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, second.c_str(), times, 0), 0);
  ASSERT_EQ(SmFileStampOf(second), stamp);
  expect({{second, ""}, {first, batch1}});

  // Batch 3 recorded by the previous version, by which file it was: that file, under its name; the
  // file batch 2 wrote, of another name, is not batch 3's though it is the file batch 3 records.
  const std::string old = folder + "/.~bank.txt.Old333";
  write(old, "赵六\r\n");
  const SmFileStamp oldStamp = *SmFileStampOf(old);
  const std::string oldText = FormatStr("%llu %llu %lld %lld", oldStamp.device, oldStamp.number,
                                        oldStamp.size, oldStamp.writtenNs);
  for (const std::string& row : std::vector<std::string>{
           std::string(
               "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,3,'2016040120160430','101')"),
           "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4162,3,'" + oldText +
               "','.~bank.txt.Old333')",
           "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,4,'2016050120160531','101')",
           "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4162,4,'" +
               FormatStr("%llu %llu %lld %lld", stamp.device, stamp.number, stamp.size,
                         stamp.writtenNs) +
               "','.~bank.txt.Old444')"}) {
    ASSERT_TRUE(m_db->ExecuteSQL(row)) << row;
  }
  expect({{old, "第3期银行付款数据已记录。"}, {second, ""}, {first, batch1}});
  fs::last_write_time(old, twoDaysBack);
  expect({{old,
           "第3期银行付款数据已记录；记录它的旧版本没有记下文件的内容，下面的文件可能是它的，"
           "请核对。"},
          {folder + "/copy.txt", ""}});

  // Recorded by an earlier version without its file, or by the name alone: a file of no batch
  // known may be one.
  for (const char* row :
       {"Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,5,'2016060120160630','101')",
        "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4162,5,'','.~bank.txt.Zz99Yy')"}) {
    ASSERT_TRUE(m_db->ExecuteSQL(row));
    expect({{folder + "/copy.txt", std::nullopt},
            {folder + "/.~bank.txt.Zz99Yy", std::nullopt},
            {first, batch1}});
  }
}

// A station killed once its batch is recorded and before its file takes the name leaves the
// batch's file under its temporary name. That file is touched two days back, replaced by a copy
// of itself of the same time (another file), moved out of its folder and back: the next export
// through the wizard keeps it beside and names it as its batch's.
TEST_P(TsBankExportStationsTest, AKilledStationsFileIsItsBatchsWhereverItWent) {
  namespace fs = std::filesystem;
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const std::string kept = m_dir.filePath("bank(1).txt").toStdString();
  KillStationAfterItsRecord(path);
  ASSERT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4162 And CsN=1"), 1);
  ASSERT_EQ(Temporaries().size(), 1);
  const std::string name = Temporaries()[0].toStdString();
  const std::string leftover = m_dir.filePath(Temporaries()[0]).toStdString();
  const SmFileStamp written = *SmFileStampOf(leftover);
  const auto twoDaysBack = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(leftover, twoDaysBack);
  fs::copy_file(leftover, leftover + ".copy");
  fs::last_write_time(leftover + ".copy", twoDaysBack);
  fs::rename(leftover + ".copy", leftover);
  const std::string away = m_dir.filePath("away").toStdString();
  fs::create_directory(away);
  fs::rename(leftover, away + "/" + name);
  fs::rename(away + "/" + name, leftover);
  ASSERT_NE(SmFileStampOf(leftover)->number, written.number) << "another file";

  CTsReportDoc8* doc = OpenNewReport("2");
  ASSERT_NE(doc, nullptr);
  SmResetMessages();
  Export(doc, path);
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{
                                "第1期银行付款数据已记录。\n它的文件在保存时中断，没有取得文件名“" +
                                    path + "”，已保存为“" + kept + "”。",
                                "保存完毕！"}));
  EXPECT_EQ(doc->bankQuery.nBatch, 2);
  EXPECT_EQ(FileText(kept), "张三\r\n");
  EXPECT_EQ(FileText(path), "王五\t\t6222003\t\t29700.00\r\n");
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
            "bank(1).txt,bank.txt");
}

// A bank file's name whose temporary file's name the batch's row cannot store whole is refused
// before anything is written or recorded, in words the clerk can act on; one byte shorter, the
// row stores the name whole.
TEST_P(TsBankExportStationsTest, AFileNameTooLongToRecordIsRefusedBeforeAnything) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string fits = std::string(187, 'b') + ".txt";  // ".~", then ".xxxxxx": 200 bytes
  const std::string over = "b" + fits;
  SmResetMessages();
  Export(doc, m_dir.filePath(QString::fromStdString(over)).toStdString());
  EXPECT_EQ(SmShownTexts(),
            std::vector<std::string>{
                "文件名太长，付款批次记不下它，银行文件没有保存。请换一个不超过191个字节"
                "（一个汉字算两个字节）的文件名！"});
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(), "");
  EXPECT_EQ(Marks(), "");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs>=4160 And Cs<=4162"), 0);
  EXPECT_EQ(doc->bankQuery.nBatch, 0);

  SmResetMessages();
  Export(doc, m_dir.filePath(QString::fromStdString(fits)).toStdString());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
  EXPECT_EQ(doc->bankQuery.nBatch, 1);
  const std::string stored = SmJoinedRows(m_db, "Select rtrim(CsVal) From SysCsTab Where Cs=4162");
  EXPECT_EQ(stored.size(), 200u);
  EXPECT_TRUE(stored.starts_with(".~" + fits + ".")) << stored;
}

// A batch deleted is no longer the batch of the file it wrote: the file is no batch's, also once
// another batch is made under its number.
TEST_P(TsBankExportStationsTest, TheFileOfADeletedBatchIsNoBatchs) {
  const std::string first = m_dir.filePath(".~bank.txt.Ab12Cd").toStdString();
  const std::string second = m_dir.filePath(".~bank.txt.Ef34Gh").toStdString();
  for (const std::string& path : {first, second}) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(path.c_str());
  }
  ASSERT_EQ(TsRecordBankBatch("20160301", "20160331", "1", m_db, nullptr, nullptr, {}, first), 1);
  ASSERT_EQ(TsBankBatchOfFile(first, m_db), "第1期银行付款数据已记录。");
  CSmChildFrame* frame = m_app.OpenFromTemplate(272, 0, 1, 976, [](QWidget* w) {
    Control<QComboBox>(w, CTsReportQueryDlg8::kBatchList)->setCurrentIndex(1);
    auto* dlg = static_cast<CTsReportQueryDlg8*>(w);
    dlg->OnBatchCloseUp();
    dlg->OnDeleteBatch();
    Cancel(w);
  });
  EXPECT_EQ(frame, nullptr);
  ASSERT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 0) << "deleted";
  EXPECT_EQ(TsBankBatchOfFile(first, m_db), "");
  ASSERT_EQ(TsRecordBankBatch("20160301", "20160331", "1", m_db, nullptr, nullptr, {}, second), 1);
  EXPECT_EQ(TsBankBatchOfFile(first, m_db), "");
  EXPECT_EQ(TsBankBatchOfFile(second, m_db), "第1期银行付款数据已记录。");
}

// A farmer's field the file cannot hold is said before the clerk is asked whether to replace the
// file at the name, which stays as it was.
TEST_P(TsBankExportStationsTest, AFieldIsCheckedBeforeTheFileAtTheNameIsAskedAbout) {
  ASSERT_TRUE(m_db->ExecuteSQL("Update NHDir Set BkHO='6222\t003' Where KNO='20101001'"));
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  {
    QFile earlier(QString::fromStdString(path));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier batch\r\n");
  }
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  SmResetMessages();
  CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  Export(doc, path);
  EXPECT_EQ(SmShownTexts(),
            std::vector<std::string>{"农户20101001(王五)的“银行账号”中有制表符或换行符，"
                                     "银行文件没有保存，请先改正！"});
  EXPECT_EQ(FileText(path), "earlier batch\r\n");
  EXPECT_EQ(Marks(), "");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 0);
}

// The columns the clerk chose stay chosen after the export is refused for a farmer's field: once
// the field is corrected, the next export writes them without his ticking them again.
TEST_P(TsBankExportStationsTest, TheColumnsChosenStayChosenAfterARefusedExport) {
  ASSERT_TRUE(m_db->ExecuteSQL("Update NHDir Set BkHO='6222\t003' Where KNO='20101001'"));
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  SmResetMessages();
  Export(doc, path, {}, nullptr,
         [](int column, int count) { return column == 2 || column == count - 1; });
  ASSERT_EQ(SmShownTexts(),
            std::vector<std::string>{"农户20101001(王五)的“银行账号”中有制表符或换行符，"
                                     "银行文件没有保存，请先改正！"});
  ASSERT_TRUE(m_db->ExecuteSQL("Update NHDir Set BkHO='6222003' Where KNO='20101001'"));
  std::vector<int> checked;
  int count = 0;
  CModalScript script;
  script.Then(847, [&](QWidget* dlg) {
    CSaveAsTextColList* list = static_cast<CSaveAsTextSheet*>(dlg)->Page1()->List();
    checked = list->CheckedColumns();
    count = list->RowCount();
    Click(dlg, CSaveAsTextSheet::kNext);
    Click(dlg, CSaveAsTextSheet::kNext);
    Control<QLineEdit>(dlg, CSaveAsTextSheet::kFileName)->setText(QString::fromStdString(path));
    Click(dlg, CSaveAsTextSheet::kFinish);
    if (dlg->isVisible()) Click(dlg, SM_ID_CANCEL);
  });
  SmResetMessages();
  doc->SaveAsText();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(checked, (std::vector<int>{2, count - 1}));
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
  EXPECT_EQ(FileText(path), "6222001\t14862.00\r\n6222003\t29700.00\r\n");
}

namespace {

// The bank file held earlier: another batch's, readable by its owner alone, written `hours` ago.
void WriteEarlierBankFile(const std::string& path, int hours) {
  QFile earlier(QString::fromStdString(path));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier batch\r\n");
  earlier.close();
  std::filesystem::permissions(path, std::filesystem::perms(0600));
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours));
}

// A station killed once the bank file it agreed to replace came out of the name, or once its own
// file took the name: on the data file and the server, where the file system exchanges two
// files in one step and where the one at the name is moved aside first.
class TsBankExportKilledAfterTakingOutTest : public TsBankExportStationsTest {
 protected:
  int Engine() const override { return GetParam() % 2 == 0 ? 0 : 2; }
  bool WithoutExchange() const { return GetParam() / 2 % 2 == 1; }
  SmTextFileStep Step() const {
    return GetParam() / 4 == 0 ? SmTextFileStep::TookOut : SmTextFileStep::NameTaken;
  }
};

INSTANTIATE_TEST_SUITE_P(Cases, TsBankExportKilledAfterTakingOutTest, testing::Range(0, 8),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param % 2 == 0 ? "DataFile" : "Server") +
                                  (info.param / 2 % 2 == 1 ? "MovingAside" : "Exchanging") +
                                  (info.param / 4 == 0 ? "TookOut" : "NameTaken");
                         });

}  // namespace

// The station records batch 1 and replaces the earlier bank file, and is killed after it took
// that file out of the name. The next export to the name names only the batch's own file as the
// batch's (kept beside as a text file); the earlier file is never named as a batch's and keeps
// its permissions: under the killed station's temporary name it goes once old as any file of no
// batch, and moved aside it is kept beside and its clerk told where.
TEST_P(TsBankExportKilledAfterTakingOutTest, TheNextExportNamesOnlyTheBatchsOwnFile) {
  namespace fs = std::filesystem;
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const auto kept = [&](int n) {
    return m_dir.filePath(QString("bank(%1).txt").arg(n)).toStdString();
  };
  ASSERT_NO_FATAL_FAILURE(WriteEarlierBankFile(path, 1));
  const CFileSystemSeams system(WithoutExchange());
  KillStation([&](CSmDatabase& db, const std::function<void()>& stop) {
    SmTextFileTestSeams().at = [&](SmTextFileStep step) {
      if (step == Step()) stop();
    };
    SmWriteTextFileSafely(path, "张三\n", SmFileStampOf(path), [&](const std::string& temporary) {
      return TsRecordBankBatch("20160301", "20160331", "1", &db, nullptr, nullptr, {}, temporary) ==
             1;
    });
  });
  ASSERT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4162 And CsN=1"), 1);
  // The killed station's temporary file, and what it moved aside.
  const QStringList left = Temporaries();
  ASSERT_EQ(left.size(), WithoutExchange() && Step() == SmTextFileStep::TookOut ? 2 : 1);

  CTsReportDoc8* doc = OpenNewReport("2");
  ASSERT_NE(doc, nullptr);
  SmResetMessages();
  const bool asked = fs::exists(path);
  if (asked) CSmMessageService::Instance().QueueAnswer(SM_IDYES);
  Export(doc, path);
  std::vector<std::string> told;
  std::map<std::string, std::string> files = {{"bank.txt", "王五\t\t6222003\t\t29700.00\r\n"}};
  if (!WithoutExchange()) {
    // The earlier file stays under the killed station's temporary name until it is old.
    files[left[0].toStdString()] = "earlier batch\r\n";
  } else if (Step() == SmTextFileStep::TookOut) {
    told = {"第1期银行付款数据已记录。\n它的文件在保存时中断，没有取得文件名“" + path +
                "”，已保存为“" + kept(1) + "”。",
            "一次替换“" + path + "”的保存曾经中断，被替换的文件已保存为“" + kept(2) + "”。"};
    files["bank(1).txt"] = "张三\r\n";
    files["bank(2).txt"] = "earlier batch\r\n";
  } else {
    told = {"一次替换“" + path + "”的保存曾经中断，被替换的文件已保存为“" + kept(1) + "”。"};
    files["bank(1).txt"] = "earlier batch\r\n";
  }
  if (asked) told.insert(told.begin(), "该文件名对应的文件已存在，覆盖吗？");
  told.push_back("保存完毕！");
  EXPECT_EQ(SmShownTexts(), told);
  EXPECT_EQ(doc->bankQuery.nBatch, 2);
  std::map<std::string, std::string> there;
  for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
    there[name.toStdString()] = FileText(m_dir.filePath(name).toStdString());
  EXPECT_EQ(there, files);
  for (const auto& [name, text] : files) {
    if (name == "bank.txt") continue;
    EXPECT_EQ(fs::status(m_dir.filePath(QString::fromStdString(name)).toStdString()).permissions(),
              text == "张三\r\n" ? fs::perms(0644) : fs::perms(0600))
        << name;
  }
}

// Two stations replace one bank file: the first records a batch of region 1 and is held once the
// earlier file came out of the name (under its temporary name, or moved aside), and meanwhile the
// second station's clerk exports to that name and answers No when asked whether to save over
// batch 1. The second export takes neither file of the held one for a leftover and tells its clerk
// of none; the held station's file takes the name and its clerk is told so.
TEST_P(TsBankExportStationsTest, TwoStationsWithOneHeldOnceTheEarlierFileCameOut) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  for (const bool withoutExchange : {false, true}) {
    SCOPED_TRACE(withoutExchange ? "moved aside" : "exchanged");
    const QString folder = m_dir.filePath(withoutExchange ? "aside" : "exchange");
    ASSERT_TRUE(QDir().mkdir(folder));
    const std::string path = QDir(folder).filePath("bank.txt").toStdString();
    ASSERT_NO_FATAL_FAILURE(WriteEarlierBankFile(path, 48));
    CHeldExport first(*m_db, path, SmTextFileStep::TookOut, withoutExchange,
                      [&](const SmTextFileWrite& written) {
                        EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
                        EXPECT_EQ(SmFileStampOf(path)->size, 6) << "its own file has the name";
                      });
    const bool isHeld = first.Held();
    EXPECT_TRUE(isHeld) << "the first station records its batch and is held";
    if (isHeld) {
      SmResetMessages();
      const bool asked = QFileInfo::exists(QString::fromStdString(path));
      if (asked) CSmMessageService::Instance().QueueAnswer(SM_IDYES);
      CSmMessageService::Instance().QueueAnswer(SM_IDNO);
      Export(doc, path);
      std::vector<std::string> expected = {"当前报表与第1期报表有重合部份，还要保存吧？"};
      if (asked) expected.insert(expected.begin(), "该文件名对应的文件已存在，覆盖吗？");
      EXPECT_EQ(SmShownTexts(), expected);
    }
    EXPECT_TRUE(first.LetGo());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
              "bank.txt");
    EXPECT_EQ(FileText(path), "张三\r\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600))
        << "the replaced file's permissions";
  }
  EXPECT_EQ(doc->bankQuery.nBatch, 0);
}

namespace {

// A disk that fills up under the file for the bank: the process may write no file beyond
// `bytes` while it lives.
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldSignal = signal(SIGXFSZ, SIG_IGN);  // a write beyond it fails instead
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldSignal);
  }
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
  bool Set() const { return m_set; }

 private:
  rlimit m_old{};
  sighandler_t m_oldSignal = SIG_DFL;
  bool m_set = false;
};

// On the server: the data file is a file of the test's own process, which a limit below the
// text file would stop first.
class TsBankExportFullDiskTest : public TsBankExportStationsTest {};

INSTANTIATE_TEST_SUITE_P(Server, TsBankExportFullDiskTest, testing::Values(2));

}  // namespace

// The text file cannot be written whole: the clerk is told, no batch is recorded and no file or
// temporary file is left. With room the batch and the file agree line for line, and the
// temporary file that an export of no record (a saved batch written again), killed before its
// file took the name, left beside it is gone.
TEST_P(TsBankExportFullDiskTest, AFileThatCannotBeWrittenRecordsNoBatch) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const QString leftover = m_dir.filePath(".-bank.txt.Xk3q9Z");
  {
    QFile killed(leftover);
    ASSERT_TRUE(killed.open(QIODevice::WriteOnly));
    ASSERT_TRUE(killed.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                   QFileDevice::FileModificationTime));
  }
  SmResetMessages();
  {
    const CFileSizeLimit full(40);  // fewer bytes than the report's text
    ASSERT_TRUE(full.Set());
    Export(doc, path);
  }
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"创建文件失败！"});
  EXPECT_EQ(Marks(), "");
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From jsSheet Where FK<>0"), 0);
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 0);
  EXPECT_EQ(m_db->QueryInt("Select Count(*) From SmLog Where nTaskID=1606"), 0);
  EXPECT_EQ(doc->bankQuery.nBatch, 0);
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(), "")
      << "neither the file nor a temporary file, and the leftover went first";

  SmResetMessages();
  Export(doc, path);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
  ASSERT_EQ(doc->bankQuery.nBatch, 1);
  CTsReportRow work(3, TsSettlementItems(0).ValueCount());
  std::vector<CTsReportRow> rows;
  FillBankPayment(TsBankQuery{1, "20160301", "20160331", ""}, work, rows, m_db);
  std::string batch;
  for (const CTsReportRow& row : rows) {
    batch += row.sName + "\t" + row.Texts[0] + "\t" + row.Texts[1] + "\t" + row.Texts[2] + "\t" +
             FormatStr("%.2f", row.Values.back()) + "\r\n";
  }
  EXPECT_EQ(FileText(path), batch);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
            "bank.txt");
}

// 王五's bank details as older files, imports or the SQL window left them: a tab pasted with the
// digits (a spreadsheet cell), a line break, a character GBK does not hold (U+00A0, U+200B), a
// control character, or an account the farmer's card would not store as it stands (U+3000 or
// another blank at its ends, U+3000 between its digits). The batch is refused before anything is
// recorded and the clerk told the farmer and the field: no ticket or deduction row is paid, no
// batch or log row written and no file left. A name may hold U+3000: names are aligned with it.
TEST_P(TsBankExportStationsTest, AFieldTheBankFileCannotHoldRecordsNothing) {
  const struct {
    const char* column;
    const char* value;
    const char* refusal;
  } cases[] = {
      {"BkHO", "\t6222000080008\t", "农户20101001(王五)的“银行账号”中有制表符或换行符"},
      {"BkHO", "6222\r\n003", "农户20101001(王五)的“银行账号”中有制表符或换行符"},
      {"BkHO", "6222\v003", "农户20101001(王五)的“银行账号”中有制表符或换行符"},
      {"BkHO", "\u00A06222000080008\u00A0",
       "农户20101001(王五)的“银行账号”中有GBK编码不能表示的字符（U+00A0）"},
      {"BkHO", "6222000080008\u200B",
       "农户20101001(王五)的“银行账号”中有GBK编码不能表示的字符（U+200B）"},
      {"BkNO", "B\t02", "农户20101001(王五)的“银行户码”中有制表符或换行符"},
      {"BkNO", "B\f02", "农户20101001(王五)的“银行户码”中有制表符或换行符"},
      {"BkNA", "王\U00020000",
       "农户20101001(王五)的“银行户名”中有GBK编码不能表示的字符（U+20000）"},
      {"NA", "王\u00A0五", "农户20101001(王\u00A0五)的“名称”中有GBK编码不能表示的字符（U+00A0）"},
      // Control characters, in octal: U+0001, BEL, BS, ESC, U+001C, U+001F, DEL.
      {"BkHO", "6222\001003", "农户20101001(王五)的“银行账号”中有控制字符（U+0001）"},
      {"BkHO", "\a6222003", "农户20101001(王五)的“银行账号”中有控制字符（U+0007）"},
      {"BkHO", "6222003\b", "农户20101001(王五)的“银行账号”中有控制字符（U+0008）"},
      {"BkHO", "\0336222003", "农户20101001(王五)的“银行账号”中有控制字符（U+001B）"},
      {"BkHO", "6222\034003", "农户20101001(王五)的“银行账号”中有控制字符（U+001C）"},
      {"BkHO", "6222003\037", "农户20101001(王五)的“银行账号”中有控制字符（U+001F）"},
      {"BkHO", "6222\177003", "农户20101001(王五)的“银行账号”中有控制字符（U+007F）"},
      {"NA", "王\001五", "农户20101001(王\001五)的“名称”中有控制字符（U+0001）"},
      {"BkNA", "王五户\033", "农户20101001(王五)的“银行户名”中有控制字符（U+001B）"},
      {"BkNO", "\177B02", "农户20101001(王五)的“银行户码”中有控制字符（U+007F）"},
      // What the farmer's card would not store so.
      {"BkHO", "6222\u3000003", "农户20101001(王五)的“银行账号”中间含有看不见的字符（U+3000）"},
      {"BkHO", "\u30006222003", "农户20101001(王五)的“银行账号”两端含有看不见的字符（U+3000）"},
      {"BkHO", "6222003\u3000", "农户20101001(王五)的“银行账号”两端含有看不见的字符（U+3000）"},
      {"BkHO", " 6222003", "农户20101001(王五)的“银行账号”两端含有看不见的字符（U+0020）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatStr("%s '%s'", c.column, c.value));
    ExpectRefused(c.column, "'" + std::string(c.value) + "'", c.refusal);
  }
  // Names are aligned with U+3000, and a plain space parts groups of digits.
  ASSERT_TRUE(m_db->ExecuteSQL(
      "Update NHDir Set NA='王\u3000五',BkNO='B\u300002',BkNA='王\u3000五',BkHO='6222 003' "
      "Where KNO='20101001'"));
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  SmResetMessages();
  Export(doc, path);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
  EXPECT_EQ(FileText(path),
            "张三\tB01\t6222001\t张三户\t14862.00\r\n"
            "王\u3000五\tB\u300002\t6222 003\t王\u3000五\t29700.00\r\n");
}

namespace {

// What only a data file holds: bytes of another code page that an older file kept, and NUL.
class TsBankExportDataFileTest : public TsBankExportStationsTest {};

INSTANTIATE_TEST_SUITE_P(DataFile, TsBankExportDataFileTest, testing::Values(0));

}  // namespace

// A text of an older data file whose bytes are no UTF-8 (王五 in GBK, a lone 0xA0 or 0x85) is
// named with its farmer, field and first such byte, as is a NUL: the file is not even begun.
TEST_P(TsBankExportDataFileTest, ATextOfNoUtf8OrWithANulRecordsNothing) {
  const struct {
    const char* column;
    const char* value;  // as an expression of the data file
    const char* refusal;
  } cases[] = {
      {"NA", "Cast(x'CDF5CEE5' As Text)",
       "农户20101001(\xCD\xF5\xCE\xE5)的“名称”中有不能识别的字节（0xCD）"},
      {"BkHO", "Cast(x'A0' As Text)||'6222003'",
       "农户20101001(王五)的“银行账号”中有不能识别的字节（0xA0）"},
      {"BkHO", "Cast(x'A0' As Text)", "农户20101001(王五)的“银行账号”中有不能识别的字节（0xA0）"},
      {"BkNA", "'王五户'||Cast(x'85' As Text)",
       "农户20101001(王五)的“银行户名”中有不能识别的字节（0x85）"},
      {"BkHO", "'6222'||char(0)||'003'", "农户20101001(王五)的“银行账号”中有控制字符（U+0000）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatStr("%s %s", c.column, c.value));
    ExpectRefused(c.column, c.value, c.refusal);
  }
}

// A recorded batch's file sent again after 王五's account was cleared (on his card, or to U+3000
// by SQL): his line would pay nobody, so the file is refused, naming him, and nothing changes;
// with his account back the file is written.
TEST_P(TsBankExportStationsTest, ABatchSentAgainWithoutAnAccountIsRefusedUntilItIsBack) {
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  Export(doc, m_dir.filePath("bank.txt").toStdString());
  ASSERT_EQ(doc->bankQuery.nBatch, 1);
  const std::string again = m_dir.filePath("again.txt").toStdString();
  for (const char* cleared : {"", "\u3000"}) {
    SCOPED_TRACE(FormatStr("account '%s'", cleared));
    ASSERT_TRUE(
        m_db->ExecuteSQL(FormatStr("Update NHDir Set BkHO='%s' Where KNO='20101001'", cleared)));
    SmResetMessages();
    Export(doc, again);
    EXPECT_EQ(SmShownTexts(),
              std::vector<std::string>{
                  "农户20101001(王五)的“银行账号”为空，银行文件没有保存，请先改正！"});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(again)));
    EXPECT_EQ(Marks(), "000001:1|000002:1|000004:1");
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), 1);
    EXPECT_EQ(m_db->QueryInt("Select Count(*) From SmLog Where nTaskID=1606"), 1);
  }
  ASSERT_TRUE(m_db->ExecuteSQL("Update NHDir Set BkHO='6222003' Where KNO='20101001'"));
  SmResetMessages();
  Export(doc, again);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
  EXPECT_EQ(doc->bankQuery.nBatch, 1);
  EXPECT_EQ(FileText(again),
            "张三\tB01\t6222001\t张三户\t14862.00\r\n王五\t\t6222003\t\t29700.00\r\n");
}

// A field the file does not hold stops nothing: a name of a character GBK lacks, with only the
// account and the amount chosen, is paid and written.
TEST_P(TsBankExportStationsTest, AFieldTheFileDoesNotHoldIsNotChecked) {
  ASSERT_TRUE(m_db->ExecuteSQL("Update NHDir Set BkNA='王\U00020000' Where KNO='20101001'"));
  CTsReportDoc8* doc = OpenNewReport();
  ASSERT_NE(doc, nullptr);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  SmResetMessages();
  Export(doc, path, {}, nullptr,
         [](int column, int count) { return column == 2 || column == count - 1; });
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
  EXPECT_EQ(Marks(), "000001:1|000002:1|000004:1");
  EXPECT_EQ(FileText(path), "6222001\t14862.00\r\n6222003\t29700.00\r\n");
}

namespace {

// A file name of `bytes` bytes as UTF-8: Chinese characters (three bytes each, two in GBK), then
// the "b"s that make up the length, then ".txt".
std::string ChineseName(size_t bytes) {
  std::string name;
  for (size_t k = 0; k < (bytes - 4) / 3; ++k) name += "汉";
  return name + std::string((bytes - 4) % 3, 'b') + ".txt";
}

}  // namespace

// The bank file's name is checked against what the batch's row holds (191 bytes as GBK counts
// them) and what the folder's disk holds (its longest name less the 15 bytes the temporary names
// add, as UTF-8 counts them): a name of Chinese characters within both is saved and its batch
// records its temporary name whole; one the disk cannot hold is refused before anything is asked,
// written or recorded, in words that say how long a name may be, also where a file stands at it.
TEST_P(TsBankExportStationsTest, ANameIsSavedWhereTheBatchAndTheDiskHoldIt) {
  const long nameMax = pathconf(m_dir.path().toStdString().c_str(), _PC_NAME_MAX);
  ASSERT_GT(nameMax, 100);
  const size_t room = static_cast<size_t>(nameMax) - 15;
  const std::string tooLong = FormatStr(
      "文件名太长，文件所在的磁盘存不下它，文件没有保存。请换一个不超过%d个字节"
      "（一个汉字算三个字节）的文件名！",
      static_cast<int>(room));
  const struct {
    const char* what;
    std::string name;
    const char* region;  // of a report saved; nullptr: refused
    bool fileThere;
  } cases[] = {
      {"a byte longer than the disk holds", ChineseName(room + 1), nullptr, false},
      {"a file at a name the disk holds, its temporary name not", ChineseName(nameMax - 5), nullptr,
       true},
      {"70 Chinese characters: 144 bytes as GBK, 214 as UTF-8", ChineseName(214), "1", false},
      {"as long as the disk holds", ChineseName(room), "2", false},
  };
  int batches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(GbkSize(c.name), 191u) << "within the batch's row";
    const std::string path = m_dir.filePath(QString::fromStdString(c.name)).toStdString();
    if (c.fileThere) {
      QFile there(QString::fromStdString(path));
      ASSERT_TRUE(there.open(QIODevice::WriteOnly));
      there.write("earlier batch\r\n");
    }
    CTsReportDoc8* doc = OpenNewReport(c.region ? c.region : "");
    ASSERT_NE(doc, nullptr);
    SmResetMessages();
    Export(doc, path);
    if (c.region) {
      ++batches;
      EXPECT_EQ(SmShownTexts(), std::vector<std::string>{"保存完毕！"});
      EXPECT_EQ(doc->bankQuery.nBatch, batches);
      EXPECT_NE(FileText(path), "(no file)");
      const std::string stored = SmJoinedRows(
          m_db, FormatStr("Select rtrim(CsVal) From SysCsTab Where Cs=4162 And CsN=%d", batches));
      EXPECT_TRUE(stored.starts_with(".~" + c.name + ".") && stored.size() == c.name.size() + 9)
          << stored;
    } else {
      EXPECT_EQ(SmShownTexts(), std::vector<std::string>{tooLong});
      EXPECT_EQ(doc->bankQuery.nBatch, 0);
      EXPECT_EQ(FileText(path), c.fileThere ? "earlier batch\r\n" : "(no file)");
      EXPECT_TRUE(Temporaries().isEmpty());
      EXPECT_EQ(m_db->QueryInt("Select Count(*) From SysCsTab Where Cs=4160"), batches);
      EXPECT_EQ(m_db->QueryInt("Select Count(*) From SmLog Where nTaskID=1606"), batches);
    }
    m_app.m_docManager.CloseAllDocuments();
    QApplication::processEvents();
  }
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
      << "the two files saved and the one that stood there, nothing beside";
}

// On a disk with neither the exchanging rename, nor the one that never replaces, nor links (FAT
// through FUSE), a bank file takes its free name, and replaces the file the clerk agreed to
// replace; nothing is left beside and no later export names anything.
TEST_P(TsBankExportStationsTest, OnADiskWithoutLinksTheFileTakesItsName) {
  const CFileSystemSeams fat(true, true);
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  ReplaceTheFirstBatchsFile(path, [] {});
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).join(",").toStdString(),
            "bank.txt");
}

// Whichever document's export meets a batch's file that an export killed before it took its name
// left, that file is kept beside and named as the batch's, however old: here the purchase
// report's export to the bank file's name (the name the wizard proposes, the last one written).
TEST_P(TsBankExportStationsTest, AnyDocumentsExportKeepsABatchsFile) {
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const std::string leftover = m_dir.filePath(".~bank.txt.Ab12Cd").toStdString();
  {
    QFile file(QString::fromStdString(leftover));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("张三\r\n");
  }
  ASSERT_EQ(TsRecordBankBatch("20160301", "20160331", "1", m_db, nullptr, nullptr, {}, leftover),
            1);
  std::filesystem::last_write_time(
      leftover, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  CTsReportDoc1 purchase;
  purchase.m_db = m_db;
  const SmTextFileWrite written = SmWriteTextFileSafely(
      path, "收购\n", std::nullopt, [](const std::string&) { return true; },
      [&](const std::string& temporary) { return purchase.GetTextFileRecordOf(temporary); });
  EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
  ASSERT_EQ(written.found.size(), 1u);
  EXPECT_EQ(written.found[0].path, m_dir.filePath("bank(1).txt").toStdString());
  EXPECT_EQ(written.found[0].record, "第1期银行付款数据已记录。");
  QFile kept(QString::fromStdString(written.found[0].path));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll().toStdString(), "张三\r\n");
}

// A batch's file that a station killed before it took its name left, just left or two days old,
// met at its name by exports that record nothing themselves or cannot ask the batch's data: the
// designer's 保存成文本文档 in this year, the first export of a new batch in the next year (whose
// file the new year made without this year's batch rows) and in another account set. None removes
// it: each keeps it beside and names it, as its batch's where its data tells it, else as a file
// that may be recorded.
TEST_P(TsBankExportStationsTest, ABatchsFileIsKeptByEveryExportWhateverItsData) {
  namespace fs = std::filesystem;
  const std::string path = m_dir.filePath("bank.txt").toStdString();
  const std::string kept = m_dir.filePath("bank(1).txt").toStdString();
  KillStationAfterItsRecord(path);
  ASSERT_EQ(Temporaries().size(), 1);
  const std::string leftover = m_dir.filePath(Temporaries()[0]).toStdString();
  const auto twoDaysOld = [&] {
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(48));
  };

  CRiloDoc sheet;
  sheet.m_sheet.m_cols = 1;
  sheet.m_sheet.m_rows = 1;
  sheet.m_sheet.m_texts = {"月报"};
  // The designer names it with its batch as soon as its station has ended, and when it is old.
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "two days old" : "just left");
    if (old) {
      std::error_code unkept;  // where the file just left was not kept, it is there still
      fs::rename(kept, leftover, unkept);
      twoDaysOld();
    }
    SmResetMessages();
    EXPECT_TRUE(sheet.WriteTextFile(path, SmFileStampOf(path)));
    EXPECT_EQ(SmShownTexts(),
              std::vector<std::string>{
                  "第1期银行付款数据已记录。\n它的文件在保存时中断，没有取得文件名“" + path +
                  "”，已保存为“" + kept + "”。"});
    EXPECT_EQ(FileText(path), "月报\r\n");
    EXPECT_EQ(FileText(kept), "张三\r\n");
  }

  const auto fresh = [&](CSmDatabase& db, int year, const char* prefix) {
    if (Engine() == 0) {
      ASSERT_TRUE(db.Open(SmCreateTestDataFile(year)));
      return;
    }
    ASSERT_NO_FATAL_FAILURE(SmFreshServerDatabase(db, SmServerTestName(prefix)));
    m_app.AfterOpen(&db);
  };
  CSmDatabase nextYear(Engine());
  ASSERT_NO_FATAL_FAILURE(fresh(nextYear, 2017, "ny"));
  m_app.CopySystemTables(m_db, &nextYear);
  const char* batchRows = "Select Count(*) From SysCsTab Where Cs>=4160 And Cs<=4162";
  ASSERT_EQ(m_db->QueryInt(batchRows), 2);
  ASSERT_EQ(nextYear.QueryInt(batchRows), 0) << "the new year drops the batch rows";
  CSmDatabase otherSet(Engine());
  ASSERT_NO_FATAL_FAILURE(fresh(otherSet, 2016, "os"));
  for (CSmDatabase* data : {&nextYear, &otherSet}) {
    SCOPED_TRACE(data == &nextYear ? "the next year" : "another account set");
    fs::rename(kept, leftover);
    twoDaysOld();
    // The new report's export there, as the wizard makes it.
    CTsReportDoc8 report;
    report.m_db = data;
    const SmTextFileWrite written = SmWriteTextFileSafely(
        path, "赵六\n", SmFileStampOf(path), [](const std::string&) { return true; },
        [&](const std::string& temporary) { return report.GetTextFileRecordOf(temporary); },
        report.RecordsTextFile() ? SmTextFileRecords::MayRecord : SmTextFileRecords::Nothing);
    EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
    ASSERT_EQ(written.found.size(), 1u);
    EXPECT_EQ(written.found[0].path, kept);
    EXPECT_TRUE(written.found[0].mayBeRecorded);
    EXPECT_EQ(SmTextFileFoundText(path, written.found[0]),
              "一次保存在取得文件名“" + path + "”之前中断，留下的文件已保存为“" + kept +
                  "”。它可能是某一年度或某一账套记录过的文件（例如某期银行付款数据的文件），"
                  "请核对。");
    EXPECT_EQ(FileText(kept), "张三\r\n");
    EXPECT_EQ(FileText(path), "赵六\r\n");
  }
}

// On a real FAT disk (through FUSE), which gives a file the time of a rename as it renames it:
// 是 to "覆盖吗？" replaces the earlier batch's file, two days old, with the new batch's, and
// nothing is left beside.
TEST_P(TsBankExportStationsTest, OnAFatDiskTheFileAgreedToBeReplacedIsReplaced) {
  const CSmFatDisk disk(m_dir.path().toStdString());
  if (!disk.Mounted()) GTEST_SKIP() << "No FAT disk could be mounted here: " << disk.WhyNot();
  const std::string path = disk.Path("bank.txt");
  ReplaceTheFirstBatchsFile(path, [&] {
    ASSERT_TRUE(CSmFatDisk::MakeTwoDaysOld(path)) << "the disk did not keep the file's age";
  });
  std::vector<std::string> names;
  for (const auto& [name, bytes] : disk.Files()) names.push_back(name);
  EXPECT_EQ(names, std::vector<std::string>{"bank.txt"});
}
