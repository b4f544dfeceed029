// A workstation of the product in a process of its own, for the tests that kill it while it
// works or give it a full disk or a read-only folder. It runs one of the clerk's tasks on the
// files of the test's home, answers every box with its default button (or the answers given),
// says "begin" just before the task's first write and then the text of every box it showed,
// one a line as "box: <text>" ("ask: <text>" for a question) with line breaks written "\n"
// (a wiring fault it meets as "wiring: <what>", at once);
// it exits with 0 when the task succeeded.
//
//   product_station yearfile <folder> <year>            建立新年度数据文件 in a folder
//   product_station yearfile-server <sequence> <year>   the same on the test server (SM_PG_*)
//   product_station carry <folder> <year>               建立新年度数据文件 logged in to the
//                                                       previous year's file, with the carry-over;
//                                                       it says "carry" as the carry-over begins
//   product_station carry-server <sequence> <year>      the same on the test server
//   product_station backup <data file> [<position>]     数据备份: the unload beside the file,
//                                                       and the copy to the position
//   product_station login <root> <data file>            the log-in to a file of an account set
//   product_station restore <data file>                 数据恢复, shown for a person to use
//   product_station restore <data file> <folder>        数据恢复 from the backup in the folder
//   product_station unarchive <data file> <backup>      the backup restored onto the data file by
//                                                       the archive alone, as the form structures'
//                                                       import restores its file (no kept copy)
//   product_station restore-server <sequence> <year> <folder>
//                                                       数据恢复 of the year's database on the
//                                                       test server from the backup in the folder
//   product_station login-server <sequence> <year>      the log-in to that database
//   product_station clerk-server <sequence> <year> <farmer>
//                                                       a clerk's station on that database: it
//                                                       opens the year ("opened"), logs in
//                                                       ("logged in"), reads the farmers ("read")
//                                                       and saves the new farmer ("saved"), then
//                                                       stays on the year until its input ends
//   product_station bankexport <data file> <text file>  the bank payment report of March 2016
//                                                       saved as the text file, then its batch
//                                                       recorded again straight away
//
// The station starts as the program does (TsStartProcess). SM_FILE_SIZE_LIMIT (bytes) limits
// how far any file may grow, as a full disk would: a write past it is refused with the system's
// "File too large". SM_AS_NOBODY=1 runs the task as the unprivileged user, to whom the test's
// folders are read-only. SM_LOOK=1 shows the boxes to a person instead of answering them (for
// looking at the windows under a virtual display). SM_BOXES_SHOWN=1 shows every box as it is
// shown to a clerk, each waiting in its own event loop until the clerk's Enter, which comes a
// moment later: its default button.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "admin/SmBackupDlg.h"
#include "admin/SmMDBBak.h"
#include "admin/SmNewYearFileDlg.h"
#include "app/SmOpenDataDlg.h"
#include "app/SmServerYearFile.h"
#include "core/SmDatabase.h"
#include "core/SmGbk.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "core/SmWiring.h"
#include "forms/SmSaveAsText.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc8.h"
#include "tests/product/TsStationApp.h"
#include "ui/SmFieldFocus.h"

namespace {

// From here on files grow no further than the limit. With SM_HOLD_AT_BEGIN=1 the task goes on
// only once the station's input has ended (the test does something to its world meanwhile).
void EnterTheTestsWorld() {
  std::printf("begin\n");
  std::fflush(stdout);
  if (std::getenv("SM_HOLD_AT_BEGIN")) {
    while (std::getchar() != EOF) {
    }
  }
  if (const char* limit = std::getenv("SM_FILE_SIZE_LIMIT")) {
    const rlim_t bytes = std::strtoull(limit, nullptr, 10);
    const rlimit size{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &size);
  }
}

// The whole run as the unprivileged user.
void BecomeNobody() {
  if (!std::getenv("SM_AS_NOBODY") || geteuid() != 0) return;
  const gid_t none = 65534;
  if (setgroups(1, &none) != 0 || setgid(none) != 0 || setuid(65534) != 0) std::exit(3);
}

// The administrator's session in the file of the year before `year`, whose log the new file's
// row goes to.
bool LogInToPreviousYear(TsStationApp& app, int kind, const std::string& server,
                         const std::string& place, const std::string& year) {
  const int previous = std::atoi(year.c_str()) - 1;
  const std::string file = kind == 0 ? FormatStr("%s/%d.tsd", place.c_str(), previous)
                                     : SmServerDatabaseName("tsd", place, previous);
  app.m_env.SetKind(kind);
  if (!app.m_env.OpenFile(server, file, "101", true)) return false;
  app.m_opLog.StartWork();
  return true;
}

// The test server, as the open-data-file dialog names it.
std::string TestServer() {
  return std::getenv("SM_PG_HOST") + std::string(",") + std::getenv("SM_PG_PORT");
}

// Operator 101 on the year's database of the account set on the test server.
bool OpenServerYear(TsStationApp& app, const std::string& sequence, const std::string& year) {
  app.m_env.SetKind(2);
  return app.m_env.OpenFile(
      TestServer(), SmServerDatabaseName("tsd", sequence, std::atoi(year.c_str())), "101", true);
}

bool MakeYearFile(TsStationApp& app, int kind, const std::string& place, const std::string& year,
                  bool carry) {
  const std::string server = kind == 0 ? std::string() : TestServer();
  if (carry && !LogInToPreviousYear(app, kind, server, place, year)) return false;
  CSmNewYearFileDlg dlg(app, 1, kind, kind == 0 ? place : std::string(), server);
  dlg.findChild<QLineEdit*>(QString::number(CSmNewYearFileDlg::kPlaceEdit))
      ->setText(QString::fromStdString(place));
  dlg.findChild<QLineEdit*>(QString::number(CSmNewYearFileDlg::kYearEdit))
      ->setText(QString::fromStdString(year));
  CSmMessageService& boxes = CSmMessageService::Instance();
  boxes.QueueAnswer(SM_IDYES);  // 真的要创建吗？
  if (carry) {
    boxes.QueueAnswer(SM_IDYES);  // the carry-over
    boxes.QueueAnswer(SM_IDYES);  // 继续吗？ after the balances' mapping
    // The second box is the carry-over's question: the carry-over begins once it is answered.
    boxes.WhileNextShown([&boxes](const std::string&) {
      boxes.WhileNextShown([](const std::string&) {
        std::printf("carry\n");
        std::fflush(stdout);
      });
    });
  } else {
    boxes.QueueAnswer(SM_IDNO);  // no carry-over now
  }
  EnterTheTestsWorld();
  return dlg.CreateDataFile();
}

// The unload, and with a position the copy there.
bool Backup(TsStationApp& app, const std::string& file, const std::string& position) {
  if (!app.m_env.OpenFile("", file, "101", true)) return false;
  CSmBackupDlg dlg(app, CSmBackupDlg::kBackup);
  dlg.show();
  EnterTheTestsWorld();
  dlg.OnConfirm();
  if (position.empty() || dlg.GetState() != CSmBackupDlg::kUnloaded)
    return position.empty() && dlg.GetState() == CSmBackupDlg::kUnloaded;
  dlg.BrowseTo(position);
  dlg.OnConfirm();
  return dlg.GetState() == CSmBackupDlg::kCopied;
}

bool LogInToServer(TsStationApp& app, const std::string& sequence, const std::string& year) {
  if (!OpenServerYear(app, sequence, year)) return false;
  EnterTheTestsWorld();
  return app.OpenChosenFile(false);
}

void Say(const char* step) {
  std::printf("%s\n", step);
  std::fflush(stdout);
}

// Another workstation's clerk at work on the year while the test does something else to it: it
// stays on the year (its connection open) once its work is done or has failed, until the test
// lets it go.
bool WorkAsClerk(TsStationApp& app, const std::string& sequence, const std::string& year,
                 const std::string& farmer) {
  EnterTheTestsWorld();
  const bool done = [&] {
    if (!OpenServerYear(app, sequence, year)) return false;
    Say("opened");
    if (!app.OpenChosenFile(false)) return false;
    Say("logged in");
    CSmDatabase& db = *app.m_env.GetDatabase();
    CSmQuery farmers(1, 0, 0, &db);
    if (!farmers.Open("Select Count(*) From NHDir")) return false;
    Say("read");
    if (!SmRunInTransaction(&db, [&] {
          return db.ExecuteBound("Insert Into NHDir(KNO,NA) Values(?,?)", {},
                                 {SmDbValue::OfText(farmer), SmDbValue::OfText("新农户")});
        }))
      return false;
    Say("saved");
    return true;
  }();
  while (std::getchar() != EOF) {
  }
  return done;
}

// Logged in (`opened`), the restore of the backup found in the folder.
bool Restore(TsStationApp& app, bool opened, const std::string& folder) {
  if (!opened) return false;
  app.m_opLog.StartWork();
  CSmBackupDlg dlg(app, CSmBackupDlg::kRestore);
  dlg.show();
  dlg.BrowseTo(folder);
  EnterTheTestsWorld();
  dlg.OnConfirm();
  return dlg.GetState() == CSmBackupDlg::kRestored;
}

bool Unarchive(TsStationApp& app, const std::string& file, const std::string& backup) {
  if (!app.m_env.OpenFile("", file, "101", true)) return false;
  CSmMDBBak bak(*app.m_env.GetDatabase());
  EnterTheTestsWorld();
  return bak.LoadBackup(backup, 2);
}

bool ShowRestore(TsStationApp& app, const std::string& file) {
  if (!app.m_env.OpenFile("", file, "101", true)) return false;
  CSmBackupDlg dlg(app, CSmBackupDlg::kRestore);
  return dlg.DoModal() == SM_IDOK;
}

// The report as the clerk opens it for a new batch of every farmer, its name, bank columns and
// paid amount saved through the text file wizard; then the batch recorded once more as the
// wizard's 完成 records it, which writes the data file alone.
bool BankExport(TsStationApp& app, const std::string& file, const std::string& text) {
  if (!app.m_env.OpenFile("", file, "101", true)) return false;
  app.m_env.SetRights("1633 ");
  CTsReportDoc8 doc;
  doc.nFlag = 272;
  doc.SetTitle("银行代付蔗款报表");
  doc.InitDocument();
  doc.bankQuery = TsBankQuery(0, "20160301", "20160331", "");
  doc.LoadFormDef();
  doc.Refresh();
  CSaveAsTextSheet sheet(doc);
  sheet.show();
  CSaveAsTextColList* list = sheet.Page1()->List();
  for (int row = 0; row < list->RowCount(); ++row)
    list->SetCheck(row, row < 4 || row == list->RowCount() - 1);
  sheet.next();
  sheet.next();
  sheet.findChild<QLineEdit*>(QString::number(CSaveAsTextSheet::kFileName))
      ->setText(QString::fromStdString(text));
  EnterTheTestsWorld();
  sheet.findChild<QPushButton*>(QString::number(CSaveAsTextSheet::kFinish))->click();
  const bool exported = !sheet.isVisible();
  return doc.SaveBankBatch({}) && exported;
}

bool LogIn(TsStationApp& app, const std::string& root, const std::string& file) {
  app.m_env.SetRootDir(root);
  // The open-data-file dialog: the file, operator 101 and no password.
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CSmOpenDataFileDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    timer.stop();
    if (!dlg->Tree()->SelectFile(file)) {
      std::fprintf(stderr, "%s is not in the dialog's tree\n", file.c_str());
      dlg->reject();
      return;
    }
    auto* operators =
        dlg->findChild<QComboBox*>(QString::number(CSmOpenDataFileDlg::kOperatorCombo));
    for (int i = 0; i < operators->count(); ++i)
      if (operators->itemText(i).startsWith("101 ")) operators->setCurrentIndex(i);
    EnterTheTestsWorld();
    dlg->findChild<QPushButton*>(QString::number(SM_ID_OK))->click();
  });
  timer.start();
  return app.LogIn("");
}

}  // namespace

int main(int argc, char** argv) {
  TsStartProcess();
  BecomeNobody();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);
  SmUseCNumericLocale();
  SmKeepAltLettersOutOfFields();
  const bool shown = std::getenv("SM_LOOK") || std::getenv("SM_BOXES_SHOWN");
  CSmMessageService::Instance().SetTestMode(!shown);
  // The clerk who reads the boxes: the timer runs in each box's own loop.
  QTimer clerk;
  clerk.setInterval(50);
  QObject::connect(&clerk, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (QAbstractButton* enter = box->defaultButton()) {
      enter->click();
    } else {
      box->accept();
    }
  });
  if (std::getenv("SM_BOXES_SHOWN")) clerk.start();
  // A wiring fault is the test's failure: it is said among the station's lines.
  SmSetWiringFaultHandler([](const std::string& what) {
    std::printf("wiring: %s\n", ReplaceAll(what, "\n", "\\n").c_str());
    std::fflush(stdout);
  });
  const std::vector<std::string> args(argv + 1, argv + argc);
  TsStationApp app;
  bool done = false;
  if (args.size() == 3 && (args[0] == "yearfile" || args[0] == "carry")) {
    done = MakeYearFile(app, 0, args[1], args[2], args[0] == "carry");
  } else if (args.size() == 3 && (args[0] == "yearfile-server" || args[0] == "carry-server")) {
    done = MakeYearFile(app, 2, args[1], args[2], args[0] == "carry-server");
  } else if ((args.size() == 2 || args.size() == 3) && args[0] == "backup") {
    done = Backup(app, args[1], args.size() == 3 ? args[2] : std::string());
  } else if (args.size() == 4 && args[0] == "restore-server") {
    done = Restore(app, OpenServerYear(app, args[1], args[2]), args[3]);
  } else if (args.size() == 4 && args[0] == "clerk-server") {
    done = WorkAsClerk(app, args[1], args[2], args[3]);
  } else if (args.size() == 3 && args[0] == "login-server") {
    done = LogInToServer(app, args[1], args[2]);
  } else if (args.size() == 2 && args[0] == "restore") {
    done = ShowRestore(app, args[1]);
  } else if (args.size() == 3 && args[0] == "unarchive") {
    done = Unarchive(app, args[1], args[2]);
  } else if (args.size() == 3 && args[0] == "restore") {
    done = Restore(app, app.m_env.OpenFile("", args[1], "101", true), args[2]);
  } else if (args.size() == 3 && args[0] == "bankexport") {
    done = BankExport(app, args[1], args[2]);
  } else if (args.size() == 3 && args[0] == "login") {
    done = LogIn(app, args[1], args[2]);
  } else {
    std::fprintf(stderr, "unknown task\n");
    return 2;
  }
  app.m_env.Close();  // the lock file goes with the last session
  for (const SmShownMessage& box : CSmMessageService::Instance().Shown()) {
    const bool question = (box.flags & 0xF) != SM_MB_OK;
    std::printf("%s: %s\n", question ? "ask" : "box", ReplaceAll(box.text, "\n", "\\n").c_str());
  }
  std::fflush(stdout);
  // The process ends here, without the shutdown a logged-in program would make.
  std::_Exit(done ? 0 : 1);
}
