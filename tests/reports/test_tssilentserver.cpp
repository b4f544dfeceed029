// The weighing card's S.保存 as the clerk meets a server that keeps the connection and answers
// nothing (the station's server process stopped, or a relay that holds what it is given), and one
// whose connection is gone: one box, which says what became of the save, within the connection's
// bound, the busy note up meanwhile and a key typed meanwhile not run afterwards; no box speaks of
// data that could not be read, nor of a farmer that is there. The save made again once the server
// answers stores one ticket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cane/TsDataType.h"
#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "core/SmString.h"
#include "forms/SmDocTemplate.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "reports/TsReportDoc1.h"
#include "reports/TsReportDoc8.h"
#include "reports/TsReportQueryDlg.h"
#include "tests/common/SmBusyNoteWatch.h"
#include "tests/common/SmClerkWait.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmStations.h"
#include "tests/common/SmStoppedServerProcess.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmVirtualDesktop.h"
#include "tests/common/TsCaneTestApp.h"
#include "tests/reports/TsBankReportQuery.h"
#include "tests/reports/TsMarchQuery.h"
#include "tests/reports/TsSettlementFixture.h"
#include "weighing/TsSheetOpenDlg.h"
#include "weighing/TsWeighingDocs.h"
#include "weighing/TsgbDoc.h"
#include "weighing/TsgbFrmView.h"
#include "weighing/TsgbTicketLayout.h"

namespace {

constexpr std::chrono::milliseconds kBound{3000};
// How long past the bound the save may take to come back on a busy machine.
constexpr qint64 kBackWithinMs = 3000 + 15000;

// The application on a server year of its own, its connection through the relay, the weighing
// card of the gross step open with a ticket of 张三 typed into it.
class TsSilentServerTest : public testing::Test {
 protected:
  explicit TsSilentServerTest(CSmPgRelay::Network network = CSmPgRelay::Network::Loopback)
      : m_relay(0, network) {}

  void SetUp() override {
    SmResetMessages();
    TsInstallWeighingCard();
    TsInstallReports();
    ASSERT_TRUE(m_relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
    ASSERT_TRUE(m_app.Start(2016,
                            "1620 1621 1622 1623 1624 1630 1631 1632 1633 1634 1640 1641 1642 "
                            "1643 1644 1651 1652 1654 ",
                            2));
    m_db = m_app.m_env.GetDatabase();
    m_app.m_env.SetOperatorNo("101");
    auto* cane = static_cast<CTsDataType*>(m_app.FindDataType(16));
    cane->SetWeighingService(std::make_unique<CTsWeighingDocs>());
    for (const std::string& sql : TsBankPayeeRows()) ASSERT_TRUE(m_db->ExecuteSQL(sql)) << sql;
    m_name = m_db->GetFileName();
    ASSERT_TRUE(m_db->Open(m_name, m_relay.Login())) << m_db->LastError();
    CSmChildFrame* frame = m_app.OpenFromTemplate(255, 0, 0, 960, [](QWidget* dlg) {
      Type(dlg, CTsSheetOpenDlg::kYear, "2016");
      Type(dlg, CTsSheetOpenDlg::kMonth, "03");
      Type(dlg, CTsSheetOpenDlg::kDay, "15");
      Press(dlg, SM_ID_OK);
    });
    m_card = frame ? frame->findChild<CTsgbFrmView*>() : nullptr;
    ASSERT_NE(m_card, nullptr);
    m_main = m_app.GetMainWnd();
    ASSERT_NE(m_main, nullptr);
    m_main->setObjectName("main");
    m_main->show();
    TypeTicket();
    SmResetMessages();
  }
  // A ticket of 张三's typed into the card.
  void TypeTicket() {
    for (const auto& [id, text] :
         std::vector<std::pair<int, const char*>>{{CTsgbFrmView::kFarmer, "10101001"},
                                                  {CTsgbFrmView::kDriver, "12"},
                                                  {CTsgbFrmView::kPlace, "012"},
                                                  {CTsgbFrmView::kGross, "30.5"}}) {
      Field(id)->setText(QString::fromUtf8(text));
      m_card->Recalc();
    }
  }
  void TearDown() override {
    SmSetServerAnswerBound(kSmServerAnswerBound);
    m_stopped.reset();
    m_relay.Release();
    m_app.Stop({255, 272});
  }

  QLineEdit* Field(int id) const { return qobject_cast<QLineEdit*>(m_card->Control(id)); }
  // The names the card shows for the farmer, the driver and the place.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const int cell : {kTsgbCellFarmer, kTsgbCellDriver, kTsgbCellPlace})
      names.push_back(m_card->Doc()->m_layout.m_items[static_cast<size_t>(cell)].sText);
    return names;
  }
  pid_t ServerPid() const { return static_cast<pid_t>(m_db->QueryInt("Select pg_backend_pid()")); }
  std::string Held(const std::string& query) const { return SmServerRows(m_name, query); }
  std::string Tickets() const { return Held("Select Count(*) From gbSheet Where T='20160315'"); }

  // S.保存 as the clerk presses it, a key typed into the card's gross weight meanwhile: whether
  // it stored the ticket.
  bool Save() {
    QLineEdit* gross = Field(CTsgbFrmView::kGross);
    const SmClerkWaited waited = SmWaitAsTheClerk([this] { return m_card->SaveTicket(true); },
                                                  gross, Qt::Key_9, QStringLiteral("9"), m_main);
    m_tookMs = waited.waitedMs;
    m_notes = waited.notes;
    m_paints = waited.paints;
    m_grossAfter = gross->text().toStdString();
    return waited.ok;
  }
  void Next() {
    SmEndCommand();
    SmResetMessages();
  }
  // The server falls silent: the station's server process `pid` stopped, or the relay holding
  // everything.
  void FallSilent(bool stopped, pid_t pid) {
    SmSetServerAnswerBound(kBound);
    if (stopped) {
      m_stopped = std::make_unique<CSmStoppedServerProcess>(pid);
      ASSERT_TRUE(m_stopped->Stopped());
    } else {
      ASSERT_TRUE(m_relay.Hold());
    }
  }
  // It answers again.
  void Speak() {
    SmSetServerAnswerBound(kSmServerAnswerBound);
    m_stopped.reset();
    ASSERT_TRUE(m_relay.Release());
  }
  // The documents of template `number` open.
  size_t Open(int number) {
    for (const auto& t : m_app.m_docManager.Templates()) {
      auto* found = dynamic_cast<CSmDocTemplate*>(t.get());
      if (found && found->m_number == number) return found->Documents().size();
    }
    return 0;
  }
  // A new bank payment report of March, as the clerk asks for it; `then` runs as its query
  // dialog's 确定 has been pressed.
  CTsReportDoc8* OpenBankReport(const std::function<void()>& then = {}) {
    CSmChildFrame* frame = m_app.OpenFromTemplate(272, 0, 1, 976, [&](QWidget* dlg) {
      TsNewMarchBankReport(dlg, "");
      if (then) then();
    });
    auto* view = frame ? frame->findChild<CTsReportView*>() : nullptr;
    return view ? dynamic_cast<CTsReportDoc8*>(view->ReportDoc()) : nullptr;
  }

  // The farmers' bank details (NHDir's BkNA) fail when they are read, as a read the server
  // refuses: NHDir becomes a view of its rows whose BkNA raises an error, which only a read of
  // BkNA meets (the tickets' farmers are looked up in NHDir without it); or NHDir is the table
  // again.
  bool BankDetailsUnreadable(bool unreadable) const {
    CSmDatabase direct(2);
    if (!direct.Open(m_name, SmPgLogin(2))) return false;
    std::string error;
    if (!unreadable) {
      return direct.Backend()->Execute("Drop View NHDir; Alter Table sm_nhdir_rows Rename To NHDir",
                                       &error);
    }
    return direct.Backend()->Execute(
               "Create Or Replace Function sm_unreadable() Returns varchar Stable Language "
               "plpgsql As $$ Begin Raise Exception 'injected'; End $$",
               &error) &&
           direct.Backend()->Execute(
               "Do $$ Declare shown text; Begin Alter Table NHDir Rename To sm_nhdir_rows; "
               "Select string_agg(Case column_name When 'bkna' Then 'sm_unreadable() As bkna' "
               "Else quote_ident(column_name) End, ',' Order By ordinal_position) Into shown From "
               "information_schema.columns Where table_schema=current_schema() And "
               "table_name='sm_nhdir_rows'; Execute 'Create View NHDir As Select ' || shown || ' "
               "From sm_nhdir_rows'; End $$",
               &error);
  }

  CSmPgRelay m_relay;
  TsCaneTestApp m_app{"SilentServerTest"};
  CSmDatabase* m_db = nullptr;
  std::string m_name;
  CTsgbFrmView* m_card = nullptr;
  QWidget* m_main = nullptr;
  std::unique_ptr<CSmStoppedServerProcess> m_stopped;
  qint64 m_tookMs = 0;
  int m_notes = 0;
  int m_paints = 0;
  std::string m_grossAfter;
};

// The server falls silent as S is pressed: the checks' first read waits for it. The clerk reads
// in one box that the save was not made because the server does not answer, nothing of a farmer;
// the card keeps what he typed, and S once the server answers stores the ticket.
TEST_F(TsSilentServerTest, ASaveTheServerDoesNotAnswerIsSaidNotMadeAndMadeAgain) {
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "StoppedProcess" : "HeldRelay");
    // The connection is back (the case before gave it up), and said so.
    const pid_t pid = ServerPid();
    Next();
    FallSilent(stopped, pid);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(Save());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerText});
    EXPECT_LT(m_tookMs, kBackWithinMs);
    EXPECT_GE(m_notes, 1) << "the busy note shows while the server does not answer";
    EXPECT_EQ(m_grossAfter, "30.5") << "a key typed meanwhile ran afterwards";
    SmSetServerAnswerBound(kSmServerAnswerBound);
    m_stopped.reset();
    ASSERT_TRUE(m_relay.Release());
    Next();
    EXPECT_EQ(Tickets(), "0");
  }
  EXPECT_TRUE(Save());
  EXPECT_EQ(Tickets(), "1");
}

// The server falls silent as the clerk types a digit more into the gross weight, then presses S:
// the card goes on showing the names of the farmer, the driver and the place (read for these codes
// already), and the clerk reads one box, that the save was not made, not that data was not read.
TEST_F(TsSilentServerTest, TypingOnASilentServerKeepsTheNamesAndTheSaveSaysItWasNotMade) {
  const std::vector<std::string> shown = Names();
  for (const std::string& name : shown)
    ASSERT_NE(name.find_first_not_of("()0123456789"), std::string::npos) << name;
  // The clerk may type the weight by hand.
  m_app.m_env.SetRights(m_app.m_env.GetRights() + "1627 ");
  m_card->UpdateControls();
  FallSilent(false, 0);
  QLineEdit* gross = Field(CTsgbFrmView::kGross);
  gross->setFocus();
  gross->end(false);
  QTest::keyClick(gross, Qt::Key_1);
  ASSERT_EQ(gross->text().toStdString(), "30.51");
  EXPECT_FALSE(Save());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerText});
  EXPECT_EQ(Names(), shown);
}

// The server falls silent at the commit of the save: what became of it cannot be told then; the
// next S tells it (the connection's held session is ended first), and the S after stores the
// ticket once.
TEST_F(TsSilentServerTest, ASaveWhoseCommitIsNotAnsweredIsToldAtTheNextS) {
  SmSetServerAnswerBound(kBound);
  ASSERT_TRUE(m_relay.HoldAtCommit());
  EXPECT_FALSE(Save());
  EXPECT_TRUE(m_relay.HasCut());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNoAnswerText});
  EXPECT_LT(m_tookMs, kBackWithinMs);
  EXPECT_GE(m_notes, 1);
  SmSetServerAnswerBound(kSmServerAnswerBound);
  Next();
  EXPECT_FALSE(Save());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmCommitNotSavedText});
  ASSERT_TRUE(m_relay.Release());
  Next();
  EXPECT_TRUE(Save());
  EXPECT_EQ(Tickets(), "1");
}

// The connection gone as S is pressed, none to be had again: the clerk reads one box that the
// save was not made, not that data was not read, nor that 张三 is not there.
TEST_F(TsSilentServerTest, ASaveWhoseConnectionIsGoneSaysOnlyThatItWasNotMade) {
  const pid_t pid = ServerPid();
  ASSERT_TRUE(m_relay.Refuse());
  Held("Select pg_terminate_backend(" + std::to_string(pid) + ")");
  EXPECT_FALSE(Save());
  EXPECT_EQ(SmShownTexts(),
            std::vector<std::string>{SmFailureMessage(SmDbFailure::LostConnection, {}, true)});
  ASSERT_TRUE(m_relay.Accept());
  Next();
  EXPECT_TRUE(Save());
  EXPECT_EQ(Tickets(), "1");
}

// The relay on a network of its own, which the test takes away as a network breaks.
class TsLostNetworkTest : public TsSilentServerTest {
 protected:
  TsLostNetworkTest() : TsSilentServerTest(CSmPgRelay::Network::Own) {}

  void SetUp() override {
    if (!m_relay.NoNetwork().empty())
      GTEST_SKIP() << "the relay cannot make a network of its own to take away (it needs root): "
                   << m_relay.NoNetwork();
    TsSilentServerTest::SetUp();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    m_relay.Return();
    TsSilentServerTest::TearDown();
  }
};

// The network breaks as S is pressed: the save is given up at its bound and said not made. The
// next S, the network still down, makes the connection again: it waits for it no longer than the
// log-in's bound, the busy note up and the main window painted, a key typed meanwhile dropped, and
// says again that the save was not made. Once the network is back, S stores the ticket once.
TEST_F(TsLostNetworkTest, TheConnectionMadeAgainForASaveWhileTheNetworkIsDownIsBoundedAndPainted) {
  SmSetServerAnswerBound(kBound);
  ASSERT_TRUE(m_relay.Vanish());
  EXPECT_FALSE(Save());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerText});
  Next();
  EXPECT_FALSE(Save());
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmNoAnswerText});
  // The log-in's bound, 15 s, and what a busy machine adds.
  EXPECT_LT(m_tookMs, 15000 + 15000) << "the connection made again waited past its bound";
  EXPECT_GE(m_notes, 1) << "the busy note shows while the connection is made";
  EXPECT_GE(m_paints, 5) << "the main window is painted while the connection is made";
  EXPECT_EQ(m_grossAfter, "30.5") << "a key typed meanwhile ran afterwards";
  SmSetServerAnswerBound(kSmServerAnswerBound);
  ASSERT_TRUE(m_relay.Return());
  Next();
  EXPECT_TRUE(Save());
  EXPECT_EQ(Tickets(), "1");
}

TEST_F(WindowManagerTest, TheConnectionMadeAgainForASaveIsPaintedUnderAWindowManager) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop,
      "TsLostNetworkTest.TheConnectionMadeAgainForASaveWhileTheNetworkIsDownIsBoundedAndPainted"));
}

// A report whose read fails: the server falls silent as the clerk presses 确定 in its query
// dialog (its process stopped, or the relay holding what it is given), or another station (a
// process of its own) holds the tickets it reads first past the wait, as a restore does, or the
// slips it reads second, or the farmers' bank details it reads third cannot be read. The clerk
// reads once why the data is not all read, and no report window opens, empty or in part as it
// would be, with a wrong total and its printing at hand; once the read can be made, the report
// opens with its rows.
TEST_F(TsSilentServerTest, AReportWhoseReadFailsOpensNoWindow) {
  struct Case {
    const char* name;
    std::function<void(pid_t pid)> fail;
    std::function<void()> undo;
    const char* told;  // in the one box
  };
  std::unique_ptr<CSmStationInAChange> holder;
  const auto hold = [&](const char* table) {
    holder = std::make_unique<CSmStationInAChange>(
        m_name, SmPgLogin(2),
        std::vector<std::string>{FormatStr("Lock Table %s In Access Exclusive Mode", table)});
    ASSERT_TRUE(holder->Holding());
  };
  const Case cases[] = {
      {"StoppedProcess", [this](pid_t pid) { FallSilent(true, pid); }, [this] { Speak(); },
       kSmNoAnswerReadText},
      {"HeldRelay", [this](pid_t pid) { FallSilent(false, pid); }, [this] { Speak(); },
       kSmNoAnswerReadText},
      {"TicketsHeldByAnotherStation", [&](pid_t) { hold("gbSheet"); },
       [&] { EXPECT_EQ(holder->LetGo(), 0); }, kSmServerBusyReadText},
      {"SlipsHeldByAnotherStation", [&](pid_t) { hold("jsSheet"); },
       [&] { EXPECT_EQ(holder->LetGo(), 0); }, kSmServerBusyReadText},
      {"BankDetailsUnreadable", [this](pid_t) { ASSERT_TRUE(BankDetailsUnreadable(true)); },
       [this] { EXPECT_TRUE(BankDetailsUnreadable(false)); }, "injected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = ServerPid();
    Next();
    EXPECT_EQ(OpenBankReport([&] { c.fail(pid); }), nullptr);
    if (HasFatalFailure()) return;
    const std::vector<std::string> shown = SmShownTexts();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.empty() ? std::string::npos : shown.front().find(c.told), std::string::npos)
        << (shown.empty() ? std::string() : shown.front());
    EXPECT_EQ(Open(272), 0u);
    c.undo();
    Next();
  }
  ServerPid();
  Next();
  CTsReportDoc8* report = OpenBankReport();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
  EXPECT_FALSE(report->IsEmptyDoc());
  EXPECT_EQ(Open(272), 1u);
}

// The bank report's 完成 as the server falls silent: before the batch is recorded (as its earlier
// batches are read), or as the recording begins (the clerk has answered that the report overlaps
// an earlier batch). The clerk reads one box, that the save was not made because the server does
// not answer; nothing is recorded, and once the server answers the next 完成 records the batch.
TEST_F(TsSilentServerTest, ABankBatchTheServerDoesNotAnswerIsSaidNotSavedOnce) {
  constexpr const char* kOverlap = "当前报表与第1期报表有重合部份，还要保存吧？";
  ASSERT_TRUE(m_db->ExecuteSQL(
      "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,1,'2016020120160301','102')"));
  CTsReportDoc8* report = OpenBankReport();
  ASSERT_NE(report, nullptr);
  QTemporaryDir folder;
  int files = 0;
  const std::string batches = "Select Count(*) From SysCsTab Where Cs=4160";
  for (const bool stopped : {true, false}) {
    for (const bool recording : {false, true}) {
      SCOPED_TRACE(std::string(stopped ? "StoppedProcess" : "HeldRelay") +
                   (recording ? ", as the recording begins" : ", at 完成"));
      const pid_t pid = ServerPid();
      Next();
      TsExportBankColumns(
          report, folder.filePath(QString("bank%1.txt").arg(++files)).toStdString(),
          [&](const std::string& text) {
            if (recording && text == kOverlap) FallSilent(stopped, pid);
          },
          [&] {
            if (!recording) FallSilent(stopped, pid);
          });
      if (HasFatalFailure()) return;
      const std::vector<std::string> told =
          recording ? std::vector<std::string>{kOverlap, kSmNoAnswerText}
                    : std::vector<std::string>{kSmNoAnswerText};
      EXPECT_EQ(SmShownTexts(), told);
      Speak();
      Next();
      EXPECT_EQ(Held(batches), "1");
    }
  }
  ServerPid();
  Next();
  TsExportBankColumns(report, folder.filePath("bank.txt").toStdString(), [](const std::string&) {});
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{kOverlap, "保存完毕！"}));
  EXPECT_EQ(Held(batches), "2");
}

// The report's form definition, stored by the report opened before, is held by another station
// past the wait as the report is opened again: the clerk reads once why the data is not all read,
// and no window opens of a definition not read; nor is a definition made in its place and stored
// over the one kept (the holder lets go as the box comes up). Once it can be read, the report
// opens on the definition as it was kept.
TEST_F(TsSilentServerTest, AFormDefinitionThatCannotBeReadMakesNoWindowAndIsKept) {
  ASSERT_NE(OpenBankReport(), nullptr);
  const std::string kept = "Select rtrim(sFna) From SmFormList Where nFlag=272";
  const std::string title = "银行代付蔗款报表（本厂）";
  ASSERT_TRUE(m_db->ExecuteSQL("Update SmFormList Set sFna='" + title + "' Where nFlag=272"));
  ASSERT_EQ(Held(kept), title);
  std::unique_ptr<CSmStationInAChange> holder;
  Next();
  CSmMessageService::Instance().WhileNextShown([&](const std::string&) {
    if (holder) holder->LetGo();
  });
  const auto holdTheDefinition = [&] {
    holder = std::make_unique<CSmStationInAChange>(
        m_name, SmPgLogin(2),
        std::vector<std::string>{"Lock Table SmFormList In Access Exclusive Mode"});
    ASSERT_TRUE(holder->Holding());
  };
  EXPECT_EQ(OpenBankReport(holdTheDefinition), nullptr) << "a report of a definition not read";
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmServerBusyReadText});
  EXPECT_EQ(Open(272), 1u);
  EXPECT_EQ(Held(kept), title);
  Next();
  CTsReportDoc8* report = OpenBankReport();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->m_formDef.sFna, title);
  EXPECT_EQ(Open(272), 2u);
}

// The bank report's 完成 while another station holds the earlier batches past the wait, as they
// are read to ask about an overlap (it lets go as the box comes up): the clerk reads once why the
// data is not all read, and the batch is not saved without the question. Its next 完成 asks it,
// and records the batch.
TEST_F(TsSilentServerTest, ABankBatchWhoseEarlierBatchesCannotBeReadIsNotSaved) {
  constexpr const char* kOverlap = "当前报表与第1期报表有重合部份，还要保存吧？";
  ASSERT_TRUE(m_db->ExecuteSQL(
      "Insert Into SysCsTab(Cs,CsN,CsNa,CsVal) Values(4160,1,'2016020120160301','102')"));
  CTsReportDoc8* report = OpenBankReport();
  ASSERT_NE(report, nullptr);
  QTemporaryDir folder;
  const std::string batches = "Select Count(*) From SysCsTab Where Cs=4160";
  std::unique_ptr<CSmStationInAChange> holder;
  Next();
  TsExportBankColumns(
      report, folder.filePath("bank1.txt").toStdString(),
      [&](const std::string&) {
        if (holder) holder->LetGo();
      },
      [&] {
        holder = std::make_unique<CSmStationInAChange>(
            m_name, SmPgLogin(2),
            std::vector<std::string>{"Lock Table SysCsTab In Access Exclusive Mode"});
        ASSERT_TRUE(holder->Holding());
      });
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{kSmServerBusyReadText});
  EXPECT_EQ(Held(batches), "1");
  Next();
  TsExportBankColumns(report, folder.filePath("bank2.txt").toStdString(),
                      [](const std::string&) {});
  EXPECT_EQ(SmShownTexts(), (std::vector<std::string>{kOverlap, "保存完毕！"}));
  EXPECT_EQ(Held(batches), "2");
}

// The window manager's close of the main window (Alt+F4 pressed, or the close button of its title
// bar clicked) as it reaches the program, and whether it came while `working`.
class CCloseWatch : public QObject {
 public:
  explicit CCloseWatch(QWidget* main) : m_main(main) { qApp->installEventFilter(this); }
  ~CCloseWatch() override { qApp->removeEventFilter(this); }
  CCloseWatch(const CCloseWatch&) = delete;
  CCloseWatch& operator=(const CCloseWatch&) = delete;

  std::atomic<bool> working = false;
  std::atomic<bool> noteUp = false;
  std::atomic<int> whileWorking = 0;
  std::atomic<int> after = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == "802") noteUp = true;
    if (event->type() == QEvent::Close && watched == m_main->windowHandle())
      ++(working ? whileWorking : after);
    return false;
  }

 public:
  bool Came() const { return whileWorking + after > 0; }

 private:
  QWidget* m_main;
};

// The link of a weighing station at a cane collection point, under a window manager: the relay
// adds 25 ms to every message either way (some 50 ms a round trip).
class TsSlowLinkTest : public TsSilentServerTest {
 protected:
  enum class Close { AltF4, TitleBarButton };

  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
    // The first key through the X server's test keyboard makes it the keyboard in use: one that
    // comes as the window manager learns of it may pass it.
    ASSERT_TRUE(SmPressThroughWindowManager("shift")) << "(scripts/setup.sh installs xdotool)";
    ASSERT_TRUE(m_relay.Delay(25));
    TsSilentServerTest::SetUp();
    if (HasFatalFailure()) return;
    m_main->setGeometry(100, 80, 1000, 600);
    m_main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    TsSilentServerTest::TearDown();
  }

  // Runs `work` as the clerk closes the program in it by `close`, once the busy note has come up
  // or a second has passed since the work began (it calls Begun() as it begins). From its
  // beginning on the link stalls for 60 ms in every tenth of a second (a round trip far shorter
  // than the quiet time all the same) until the close has reached the program, 30 s at most, so
  // that the work goes on until then however long the window manager takes. The program then
  // waits for the clerk again, a moment for what he gave to act. What the work returned; m_notes:
  // how often the busy note came up in it.
  bool CloseDuring(const std::function<bool()>& work, Close close) {
    // The clerk's command: the program waits for him as it begins.
    SmEndCommand();
    CCloseWatch watch(m_main);
    CSmBusyNoteWatch notes;
    m_closes = &watch;
    m_noteWatch = &notes;
    const QRect frame = m_main->frameGeometry();
    const int titleBar = m_main->geometry().top() - frame.top();
    std::atomic<bool> done = false;
    bool given = false;
    std::thread clerk([&] {
      while (!watch.working && !done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::thread link([&] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!watch.Came() && !done && std::chrono::steady_clock::now() < bound) {
          m_relay.Hold();
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
          m_relay.Release();
          std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
      });
      const auto second = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!watch.noteUp && !done && std::chrono::steady_clock::now() < second)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      given = close == Close::AltF4 ? SmPressThroughWindowManager("alt+F4")
                                    : SmClickThroughWindowManager(frame.right() - titleBar / 2,
                                                                  frame.top() + titleBar / 2);
      link.join();
    });
    const bool ok = work();
    done = true;
    clerk.join();
    m_notes = notes.Shown() - m_notesBefore;
    m_closes = nullptr;
    m_noteWatch = nullptr;
    // What the clerk gave in the work is taken as the program goes back to its event loop.
    SmEndCommand();
    watch.working = false;
    QTest::qWait(300);
    EXPECT_TRUE(given) << "the clerk's close could not be given";
    EXPECT_EQ(watch.whileWorking, 1)
        << "the clerk's close did not reach the program during the work";
    EXPECT_EQ(watch.after, 0) << "the clerk's close reached the program after the work";
    return ok;
  }
  // The work of CloseDuring begins.
  void Begun() {
    m_notesBefore = m_noteWatch->Shown();
    m_closes->noteUp = false;
    m_closes->working = true;
  }

  CCloseWatch* m_closes = nullptr;
  CSmBusyNoteWatch* m_noteWatch = nullptr;
  int m_notesBefore = 0;
};

// The weighing card's 确认(S) on the slow link: some 80 round trips, none of them long. Once they
// have gone on together for a moment the busy note comes up, once, and stays to the end of the
// save; the clerk's close given meanwhile is refused: the ticket is stored, the program and the
// card stay open.
TEST_F(TsSlowLinkTest, TheClerksCloseDuringASaveIsRefused) {
  int stored = 0;
  for (const Close close : {Close::AltF4, Close::TitleBarButton}) {
    SCOPED_TRACE(close == Close::AltF4 ? "Alt+F4" : "the title bar's close button");
    EXPECT_TRUE(CloseDuring(
        [this] {
          Begun();
          return m_card->SaveTicket(true);
        },
        close));
    EXPECT_EQ(m_notes, 1) << "the busy note did not come up once for the save";
    EXPECT_TRUE(m_main->isVisible()) << "the program closed";
    EXPECT_EQ(Open(255), 1u) << "the card closed";
    EXPECT_EQ(Tickets(), std::to_string(++stored));
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
    if (HasFailure()) return;
    TypeTicket();
  }
}

// The statistics of cane bought (甘蔗收购统计表) read on the slow link under its own busy note: the
// clerk's close given meanwhile is refused, and the report opens in the program that stays.
TEST_F(TsSlowLinkTest, TheClerksCloseDuringAReportsReadIsRefused) {
  size_t reports = 0;
  for (const Close close : {Close::AltF4, Close::TitleBarButton}) {
    SCOPED_TRACE(close == Close::AltF4 ? "Alt+F4" : "the title bar's close button");
    const auto read = [this] {
      return m_app.OpenFromTemplate(257, 0, 1, 965, [this](QWidget* dlg) {
        TsTypeMarch2016(dlg);
        Begun();
        Press(dlg, SM_ID_OK);
      }) != nullptr;
    };
    EXPECT_TRUE(CloseDuring(read, close));
    EXPECT_EQ(m_notes, 1) << "the report's busy note did not come up once";
    EXPECT_TRUE(m_main->isVisible()) << "the program closed";
    EXPECT_EQ(Open(257), ++reports) << "the report did not open";
    if (HasFailure()) return;
  }
}

TEST_F(WindowManagerTest, TheClerksCloseDuringASaveOnASlowLinkIsRefused) {
  EXPECT_TRUE(SmRunFramed(m_desktop, "TsSlowLinkTest.TheClerksCloseDuringASaveIsRefused"));
}

TEST_F(WindowManagerTest, TheClerksCloseDuringAReportsReadOnASlowLinkIsRefused) {
  EXPECT_TRUE(SmRunFramed(m_desktop, "TsSlowLinkTest.TheClerksCloseDuringAReportsReadIsRefused"));
}

}  // namespace
