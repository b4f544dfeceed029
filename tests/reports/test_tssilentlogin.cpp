// 操作环境注册 to a year on a server that answers nothing once the clerk has chosen the year and
// pressed 确定 (a relay holds every new connection once its start-up has passed, or once the
// connection is made): while the program waits for the server, the log-in dialog and the main
// window stay painted with the busy note up and a key typed meanwhile is dropped; within the
// log-in's bound the clerk reads that the server does not answer, and the dialog stays for another
// choice. Also under a window manager. And the log-in after the dialog held at each of its steps:
// within its bound as a whole, said in one box, no year left open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/SmOpenDataDlg.h"
#include "core/SmDatabase.h"
#include "core/SmLogInBound.h"
#include "core/SmOdbcBackend.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/common/SmBusyNoteWatch.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmPaintCount.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmStoppedServerProcess.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmVirtualDesktop.h"
#include "tests/common/SmWindowStack.h"
#include "tests/common/SmWindowSystemInput.h"
#include "tests/common/TsCaneTestApp.h"

namespace {

// The log-in's bound where a test steps through it, how many messages it may take at most (it
// takes about 58 as the year opens here), and how many of them a test steps through.
constexpr std::chrono::milliseconds kShortLogIn{2500};
constexpr int kMostLogInMessages = 90;
constexpr int kStepsATest = 15;
// A message of the log-in once its connection is made.
constexpr int kAfterTheConnection = 12;

constexpr const char* kSource = "SmSilentLogin";
constexpr const char* kNoAnswer = "连接服务器超时：网络不通，或服务器没有应答。";
// The one box of a log-in whose server stopped answering once the connection was made, and of one
// whose connection the server dropped.
constexpr const char* kLogInNoAnswer =
    "打开数据库失败！\n连接服务器超时：网络不通，或服务器没有应答。";
constexpr const char* kLogInDropped =
    "打开数据库失败！\n与服务器的连接已断开：请检查服务器和网络，稍后再试。";

// The cane module with the extension of its years on the test server, as the log-in dialog lists
// them.
class CSilentLoginApp : public TsCaneTestApp {
 public:
  using TsCaneTestApp::TsCaneTestApp;
  void GetModuleInfos(std::vector<CSmModuleInfo>& infos) override {
    TsCaneTestApp::GetModuleInfos(infos);
    for (CSmModuleInfo& info : infos) info.m_ext = m_moduleInfo.m_ext;
  }
  // The program's end, where no year could be opened, is recorded, not made.
  void ExitProcess(int code) override { exitedWith = code; }
  int exitedWith = -1;
};

// What the clerk met after 确定.
struct Met {
  qint64 tookMs = 0;
  int notes = 0;
  int dialogPaints = 0;
  int mainPaints = 0;
  std::string password;  // the password field after the wait
  std::vector<std::string> shown;
};

// The application on a year of the test server reached through a data source led to the relay,
// its main window shown.
class TsSilentLoginTest : public testing::Test {
 protected:
  void SetUp() override {
    SmResetMessages();
    ASSERT_TRUE(m_relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
    ASSERT_TRUE(SmPgWriteTestDsn());
    SmConfigDataSource(SM_DSN_REMOVE, "PostgreSQL Unicode", {std::string("DSN=") + kSource});
    ASSERT_TRUE(SmConfigDataSource(
        SM_DSN_ADD, "PostgreSQL Unicode",
        {std::string("DSN=") + kSource, "Server=" + m_relay.Login(2).server, "DataBase=master"}));
    CSmConnInfo login = SmPgLogin(1);
    login.server = kSource;
    m_app.UseServer(login);
    ASSERT_TRUE(m_app.Start(2016, "1620 1621 ", 1));
    m_app.m_env.SetOperatorNo("101");
    m_main = m_app.GetMainWnd();
    ASSERT_NE(m_main, nullptr);
    m_main->show();
    SmResetMessages();
  }
  void TearDown() override {
    SmSetLogInBound(kSmLogInBound);
    m_relay.HoldAfter(0);
    m_relay.Release();
    m_app.Stop({});
  }

  // 确定 on the log-in dialog `dlg`, the year chosen, once the relay holds new connections after
  // their `heldAfter`-th message: what the clerk met, windows asked to paint themselves every tenth
  // of a second and a key typed into the password a second into the wait.
  Met PressOkOnASilentServer(QWidget* dlg, int heldAfter = 1) {
    Met met;
    if (!m_relay.HoldAfter(heldAfter)) {
      ADD_FAILURE() << "the relay does not hold";
      return met;
    }
    auto* password = Control<QLineEdit>(dlg, CSmOpenDataFileDlg::kPasswordEdit);
    const std::string before = password->text().toStdString();
    CSmBusyNoteWatch notes;
    CSmPaintCount dialogPaints(dlg);
    CSmPaintCount mainPaints(m_main);
    auto typed = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier,
                                             QStringLiteral("x"));
    std::atomic<bool> done = false;
    std::thread clerk([&] {
      for (int k = 0; !done; ++k) {
        for (QWidget* window : {dlg, static_cast<QWidget*>(m_main)})
          QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
        if (k == 10) QCoreApplication::postEvent(password, typed.release());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    QElapsedTimer took;
    took.start();
    Click(dlg, SM_ID_OK);
    met.tookMs = took.elapsed();
    done = true;
    clerk.join();
    QCoreApplication::processEvents();
    met.notes = notes.Shown();
    met.dialogPaints = dialogPaints.Count();
    met.mainPaints = mainPaints.Count();
    met.password = password->text().toStdString();
    if (met.password == before) met.password.clear();
    met.shown = SmShownTexts();
    return met;
  }

  // What the server does to the log-in once the relay has held it after its k-th message: nothing
  // more (the relay holds it), its process stopped, or its session ended (the connection dropped).
  enum class Fault { Held, Stopped, Dropped };

  // The log-in after the dialog, the server doing `fault` once its `k`-th message has passed:
  // false once it got through. What the clerk met is checked.
  bool FaultedLogInFails(int k, Fault fault) {
    if (!m_relay.HoldAfter(k)) {
      ADD_FAILURE() << "the relay does not hold";
      return false;
    }
    SmResetMessages();
    std::atomic<bool> over = false;
    std::atomic<bool> done = false;
    std::unique_ptr<CSmStoppedServerProcess> process;
    std::thread server([&] {
      if (fault == Fault::Held) return;
      // The log-in's server process, waiting a while for the message the relay holds.
      CSmOdbcBackend observer(2);
      observer.SetConnInfo(SmPgLogin(2));
      if (!observer.Open("master")) return;
      const std::string held =
          "Select Coalesce(Max(pid),0) From pg_stat_activity Where datname='" + m_app.DataFile() +
          "' And backend_type='client backend' And wait_event='ClientRead' And state_change < "
          "clock_timestamp() - interval '300 milliseconds'";
      while (!over) {
        std::string error;
        const std::unique_ptr<CSmDbCursor> row = observer.Query(held, &error, SmFetch::Whole);
        const long long pid = row && row->Next() ? row->GetInt(0) : 0;
        if (pid > 0) {
          if (fault == Fault::Stopped) {
            process = std::make_unique<CSmStoppedServerProcess>(static_cast<pid_t>(pid));
            done = process->Stopped();
          } else {
            done = observer.Execute("Select pg_terminate_backend(" + std::to_string(pid) + ")",
                                    &error);
          }
          m_relay.Release();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    QElapsedTimer took;
    took.start();
    const bool opened = m_app.OpenChosenFile(true);
    const qint64 tookMs = took.elapsed();
    over = true;
    server.join();
    process.reset();
    if (!m_relay.HoldAfter(0) || !m_relay.Release()) ADD_FAILURE() << "the relay does not release";
    EXPECT_LT(tookMs, kShortLogIn.count() + 15000) << "the log-in waited past its bound";
    const std::vector<std::string> shown = SmShownTexts();
    if (opened) {
      EXPECT_EQ(fault, Fault::Held) << "the log-in got through the server's fault";
      EXPECT_EQ(shown, std::vector<std::string>{});
      EXPECT_FALSE(m_app.GetDatabase()->ConnectionGone()) << "a log-in given up was said done";
      return false;
    }
    EXPECT_TRUE(done || fault == Fault::Held) << "the log-in's server process was not found";
    EXPECT_EQ(m_app.GetDatabase(), nullptr) << "a year was left open";
    const char* told = fault == Fault::Dropped ? kLogInDropped : kLogInNoAnswer;
    if (shown.size() != 1 || shown[0].rfind(told, 0) != 0) {
      ADD_FAILURE() << "what the clerk read: " << testing::PrintToString(shown);
      return true;
    }
    // Nothing of the program's own findings; the driver's reason where it had one.
    const std::string below = shown[0].substr(std::string(told).size());
    EXPECT_TRUE(below.empty() || below.starts_with("\n[08001] ")) << shown[0];
    EXPECT_EQ(shown[0].find("[08Z"), std::string::npos) << shown[0];
    return true;
  }

  CSmPgRelay m_relay;
  CSilentLoginApp m_app{"SilentLoginTest"};
  QWidget* m_main = nullptr;
};

// Whether the busy note (window 802) has been shown since the watch began; read on any thread.
class CNoteUp : public QObject {
 public:
  CNoteUp() { qApp->installEventFilter(this); }
  ~CNoteUp() override { qApp->removeEventFilter(this); }
  CNoteUp(const CNoteUp&) = delete;
  CNoteUp& operator=(const CNoteUp&) = delete;
  std::atomic<bool> up = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == "802") up = true;
    return false;
  }
};

bool Says(const std::vector<std::string>& shown, const std::string& words) {
  for (const std::string& text : shown)
    if (text.find(words) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(TsSilentLoginTest, ALogInToAServerThatAnswersNothingIsPaintedAndEndsWithinItsBound) {
  const std::string year = m_app.DataFile();
  Met met;
  bool chosen = false;
  QObject timers;
  OnModalOf(&timers, 815, [&](QWidget* dlg) {
    auto* open = static_cast<CSmOpenDataFileDlg*>(dlg);
    chosen = open->Tree()->SelectFile(year, kSource);
    if (chosen) met = PressOkOnASilentServer(dlg);
    // The server answers again, and the clerk keeps the year he had.
    m_relay.HoldAfter(0);
    m_relay.Release();
    Click(dlg, SM_ID_CANCEL);
  });
  m_app.CSmApp::LogIn("");
  ASSERT_TRUE(chosen) << year << " is not listed under " << kSource;
  // The log-in's bound, 15 s, and what a busy machine adds.
  EXPECT_LT(met.tookMs, 15000 + 15000) << "the log-in waited past its bound";
  EXPECT_GE(met.notes, 1) << "the busy note shows while the connection is made";
  EXPECT_GE(met.dialogPaints, 5) << "the log-in dialog is painted while the connection is made";
  EXPECT_GE(met.mainPaints, 5) << "the main window is painted while the connection is made";
  EXPECT_EQ(met.password, "") << "a key typed meanwhile ran afterwards";
  EXPECT_TRUE(Says(met.shown, kNoAnswer)) << testing::PrintToString(met.shown);
}

// 操作环境注册 to a year on a network that stalls now and then (the relay holds everything for a
// while, again and again): the log-in is made of many waits for the server, some long enough for
// the busy note, most not. The keys the clerk types into a window meanwhile, from the first note
// on, in the waits and between them, run nothing once the log-in is over.
TEST_F(TsSilentLoginTest, NothingTheClerkTypesDuringALogInOfManyWaitsRunsAfterIt) {
  const std::string year = m_app.DataFile();
  QWidget window;
  QLineEdit field(&window);
  window.show();
  QApplication::processEvents();
  // Made here: a key event names the keyboard, which Qt makes the first time it is asked.
  std::vector<std::unique_ptr<QKeyEvent>> keys;
  for (int k = 0; k < 3000; ++k)
    keys.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier,
                                               QStringLiteral("x")));
  std::atomic<bool> over = false;
  int typed = 0;
  std::atomic<int> stalls = 0;
  // A key the clerk types while the busy note shows, as the window system gives it to the
  // program. Once the note has gone, the log-in may take the clerk's keys again.
  size_t next = 0;
  const auto type = [&] {
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool noteShows = std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
      return w->objectName() == "802" && w->isVisible();
    });
    if (!noteShows || next == keys.size()) return;
    SmQueueAsTheWindowSystem(&field, keys[next++].release());
    ++typed;
  };
  // From 确定 on, the network stalls for 400 ms in every half second, and the clerk types, until
  // the log-in is over.
  std::thread network;
  std::thread clerk;
  const auto begin = [&] {
    network = std::thread([&] {
      while (!over) {
        if (m_relay.Hold()) ++stalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        m_relay.Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    clerk = std::thread([&] {
      while (!over) {
        QMetaObject::invokeMethod(qApp, type, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  };
  bool chosen = false;
  QObject timers;
  OnModalOf(&timers, 815, [&](QWidget* dlg) {
    auto* open = static_cast<CSmOpenDataFileDlg*>(dlg);
    chosen = open->Tree()->SelectFile(year, kSource);
    if (chosen) begin();
    Click(dlg, chosen ? SM_ID_OK : SM_ID_CANCEL);
  });
  m_app.CSmApp::LogIn("");
  // Nothing of the clerk's comes after the log-in.
  over = true;
  if (clerk.joinable()) clerk.join();
  if (network.joinable()) network.join();
  QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
  m_relay.Release();
  ASSERT_TRUE(chosen) << year << " is not listed under " << kSource;
  SmEndCommand();
  EXPECT_GE(stalls, 2) << "the network stalled less than twice during the log-in";
  EXPECT_GT(typed, 0) << "the busy note never came up";
  EXPECT_EQ(field.text().toStdString(), "")
      << "of the " << typed << " keys typed while the busy note showed, some ran after it";
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
}

// Where the clerk clicks while the log-in's connection waits for the server.
enum class ClickOn { Dialog, TitleBar, BlockedMainWindow };

std::string NameOf(ClickOn where) {
  constexpr const char* kNames[] = {"Dialog", "TitleBar", "BlockedMainWindow"};
  return kNames[static_cast<int>(where)];
}

void PrintTo(ClickOn where, std::ostream* out) {
  *out << NameOf(where);
}

class TsSilentLoginClickTest : public TsSilentLoginTest,
                               public testing::WithParamInterface<ClickOn> {
 protected:
  // The point of the screen the clerk clicks, away from the note in the middle of the screen.
  QPoint Where(const QWidget* dlg) const {
    switch (GetParam()) {
      case ClickOn::Dialog:
        return dlg->mapToGlobal(QPoint(6, 6));
      case ClickOn::TitleBar:
        return dlg->mapToGlobal(
            QPoint(dlg->width() / 4, -dlg->windowHandle()->frameMargins().top() / 2));
      case ClickOn::BlockedMainWindow:
        break;
    }
    return m_main->mapToGlobal(QPoint(6, m_main->height() - 6));
  }
};

INSTANTIATE_TEST_SUITE_P(Where, TsSilentLoginClickTest,
                         testing::Values(ClickOn::Dialog, ClickOn::TitleBar,
                                         ClickOn::BlockedMainWindow),
                         [](const testing::TestParamInfo<ClickOn>& info) {
                           return NameOf(info.param);
                         });

// A click while the log-in's connection waits for the server, on the log-in dialog, its frame or
// the main window it blocks: the window manager raises the dialog, and the busy note still stands
// above it. The click runs nothing.
TEST_P(TsSilentLoginClickTest, TheBusyNoteStaysAboveTheLogInDialog) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
  const std::string year = m_app.DataFile();
  bool chosen = false;
  bool clicked = false;
  std::optional<bool> noteOnTop;
  std::string stacked;
  QObject timers;
  OnModalOf(&timers, 815, [&](QWidget* dlg) {
    auto* open = static_cast<CSmOpenDataFileDlg*>(dlg);
    chosen = open->Tree()->SelectFile(year, kSource);
    dlg->activateWindow();
    if (!chosen || !QTest::qWaitForWindowActive(dlg) || !m_relay.HoldAfter(1)) {
      Click(dlg, SM_ID_CANCEL);
      return;
    }
    const QPoint where = Where(dlg);
    CNoteUp note;
    std::atomic<bool> looked = false;
    std::thread clerk([&] {
      const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!note.up && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!note.up) return;
      clicked = SmClickThroughWindowManager(where.x(), where.y());
      // The window manager raises the window clicked as it takes the click; the note is looked at
      // until it stands on top, 5 seconds at most. A look already queued when the note was seen
      // on top comes after the end: the window manager may be raising the dialog once more just
      // then (Qt asks it to activate the dialog that blocks the window clicked), a moment before
      // the program raises the note again.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!looked && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QMetaObject::invokeMethod(
            qApp,
            [&] {
              if (looked) return;
              for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == "802" && window->isVisible()) {
                  noteOnTop = SmStandsOnTop(window);
                  stacked = SmStackedWindows();
                }
              looked = noteOnTop.value_or(false);
            },
            Qt::QueuedConnection);
      }
    });
    Click(dlg, SM_ID_OK);
    clerk.join();
    QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
    m_relay.HoldAfter(0);
    m_relay.Release();
    Click(dlg, SM_ID_CANCEL);
  });
  m_app.CSmApp::LogIn("");
  ASSERT_TRUE(chosen) << year << " is not listed under " << kSource;
  EXPECT_TRUE(clicked) << "the screen could not be clicked (scripts/setup.sh installs xdotool)";
  ASSERT_TRUE(noteOnTop.has_value()) << "the busy note was not up a moment after the click";
  EXPECT_TRUE(*noteOnTop) << "the busy note went behind the log-in dialog "
                             "(stacked bottom to top: "
                          << stacked << ")";
}

TEST_F(WindowManagerTest, TheBusyNoteStaysAboveTheLogInDialogTheClerkClicks) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop, "Where/TsSilentLoginClickTest.TheBusyNoteStaysAboveTheLogInDialog/Dialog"));
}

TEST_F(WindowManagerTest, TheBusyNoteStaysAboveTheLogInDialogWhoseTitleBarTheClerkClicks) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop, "Where/TsSilentLoginClickTest.TheBusyNoteStaysAboveTheLogInDialog/TitleBar"));
}

TEST_F(WindowManagerTest, TheBusyNoteStaysAboveTheLogInDialogWhenTheClerkClicksTheMainWindow) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop,
      "Where/TsSilentLoginClickTest.TheBusyNoteStaysAboveTheLogInDialog/BlockedMainWindow"));
}

TEST_F(WindowManagerTest, ALogInToAServerThatAnswersNothingIsPaintedUnderAWindowManager) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop,
      "TsSilentLoginTest.ALogInToAServerThatAnswersNothingIsPaintedAndEndsWithinItsBound"));
}

// The server falls silent once the connection is made, as the log-in reads the year (the relay
// holds the connection once its KAfterTheConnection-th message has passed): the same wait, and one
// box in the clerk's words alone.
TEST_F(TsSilentLoginTest, ALogInTheServerStopsAnsweringOnceConnectedIsPaintedAndSaidInOneBox) {
  const std::string year = m_app.DataFile();
  Met met;
  bool chosen = false;
  QObject timers;
  OnModalOf(&timers, 815, [&](QWidget* dlg) {
    auto* open = static_cast<CSmOpenDataFileDlg*>(dlg);
    chosen = open->Tree()->SelectFile(year, kSource);
    if (chosen) met = PressOkOnASilentServer(dlg, kAfterTheConnection);
    m_relay.HoldAfter(0);
    m_relay.Release();
    Click(dlg, SM_ID_CANCEL);
  });
  m_app.CSmApp::LogIn("");
  ASSERT_TRUE(chosen) << year << " is not listed under " << kSource;
  EXPECT_LT(met.tookMs, 15000 + 15000) << "the log-in waited past its bound";
  EXPECT_GE(met.notes, 1) << "the busy note shows while the server does not answer";
  EXPECT_GE(met.dialogPaints, 5) << "the log-in dialog is painted while the server does not answer";
  EXPECT_GE(met.mainPaints, 5) << "the main window is painted while the server does not answer";
  EXPECT_EQ(met.password, "") << "a key typed meanwhile ran afterwards";
  EXPECT_EQ(met.shown, std::vector<std::string>{kLogInNoAnswer});
}

TEST_F(WindowManagerTest, ALogInTheServerStopsAnsweringOnceConnectedIsPaintedUnderAWindowManager) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop,
      "TsSilentLoginTest.ALogInTheServerStopsAnsweringOnceConnectedIsPaintedAndSaidInOneBox"));
}

// The log-in after the dialog (the year opened on the session's connection, read, upgraded and its
// work session begun) as the server falls silent at each of its steps: the relay holds it once its
// K-th message has passed, for each K, a range of them a test. Whatever the step, the log-in ends
// within its bound (shortened here), the clerk reads one box that the server did not answer in his
// words (the driver's own reason below it, where the server fell silent before the connection was
// made), and no year is left open; once K is past the log-in's last message, the year opens.
class TsLogInStepsTest : public TsSilentLoginTest, public testing::WithParamInterface<int> {};

TEST_P(TsLogInStepsTest, WhereverTheServerFallsSilentTheLogInEndsWithinItsBoundAndIsNotDone) {
  m_app.m_env.Close();
  SmSetLogInBound(kShortLogIn);
  const int last = GetParam() + kStepsATest - 1;
  for (int k = GetParam(); k <= last; ++k) {
    SCOPED_TRACE("held after the client's message " + std::to_string(k));
    if (!FaultedLogInFails(k, Fault::Held) || HasFailure()) return;
  }
  EXPECT_LT(last, kMostLogInMessages) << "the log-in never got through";
}

INSTANTIATE_TEST_SUITE_P(Ranges, TsLogInStepsTest,
                         testing::Range(1, kMostLogInMessages, kStepsATest));

// The start and 操作环境注册 over a link that holds every message back 25, 40, 60 or 100 ms each
// way (a weighing station at a cane collection point): from 确定 the log-in takes longer in all
// than the log-in's bound for a silent server at the slower ones (each answer comes, late), and
// gets through, no box shown, the program going on in the year.
class TsSlowLinkTest : public TsSilentLoginTest, public testing::WithParamInterface<int> {};

TEST_P(TsSlowLinkTest, TheStartAndASwitchOverASlowLinkGetThrough) {
  const std::string year = m_app.DataFile();
  ASSERT_TRUE(m_relay.Delay(GetParam()));
  for (const bool switching : {true, false}) {
    SCOPED_TRACE(switching ? "操作环境注册" : "the start");
    if (!switching) {
      m_app.m_opLog.EndWork();
      m_app.m_env.Close();
    }
    SmResetMessages();
    bool chosen = false;
    bool taken = false;
    QElapsedTimer took;
    QObject timers;
    OnModalOf(&timers, 815, [&](QWidget* dlg) {
      chosen = static_cast<CSmOpenDataFileDlg*>(dlg)->Tree()->SelectFile(year, kSource);
      took.start();
      if (chosen) Click(dlg, SM_ID_OK);
      taken = !dlg->isVisible();
      if (!taken) Click(dlg, SM_ID_CANCEL);
    });
    const bool done = m_app.CSmApp::LogIn("");
    ASSERT_TRUE(chosen) << year << " is not listed under " << kSource;
    EXPECT_TRUE(taken) << "the dialog refused the year: " << testing::PrintToString(SmShownTexts());
    EXPECT_TRUE(done) << testing::PrintToString(SmShownTexts());
    EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
    EXPECT_EQ(m_app.exitedWith, -1) << "the program ended";
    EXPECT_EQ(m_app.m_env.GetDataFileName(), year);
    EXPECT_NE(m_app.GetDatabase(), nullptr);
    std::printf("%d ms a message: %s in %lld ms\n", GetParam(),
                switching ? "操作环境注册" : "the start", static_cast<long long>(took.elapsed()));
  }
  ASSERT_TRUE(m_relay.Delay(0));
}

INSTANTIATE_TEST_SUITE_P(Latencies, TsSlowLinkTest, testing::Values(25, 40, 60, 100));

// At 100 ms a message, on the screen as the clerk has it: the dialog, its note and the main window
// under a window manager.
TEST_F(WindowManagerTest, TheStartAndASwitchOverASlowLinkGetThroughUnderAWindowManager) {
  EXPECT_TRUE(SmRunFramed(m_desktop,
                          "Latencies/TsSlowLinkTest.TheStartAndASwitchOverASlowLinkGetThrough/3"));
}

// The same where the server's process is stopped, or its session ended, at a step of the log-in
// once its connection is made (its answer to the K-th message held until then): the log-in is not
// made again on another connection, nor goes on on one.
TEST_F(TsSilentLoginTest, WhereverTheServerProcessStopsOrEndsTheLogInItIsNotDone) {
  m_app.m_env.Close();
  SmSetLogInBound(kShortLogIn);
  // The messages of a log-in that gets through (not the year's first, which brings it up to date),
  // counted by the relay: the steps are spread over them, from the first once the connection is
  // made to the last.
  int messages = 0;
  for (int run = 0; run < 2; ++run) {
    const CSmPgRelay::Traffic before = m_relay.CountTraffic();
    ASSERT_TRUE(m_app.OpenChosenFile(true)) << testing::PrintToString(SmShownTexts());
    messages = static_cast<int>(m_relay.CountTraffic().messages - before.messages);
    m_app.m_opLog.EndWork();
    m_app.m_env.Close();
  }
  ASSERT_GT(messages, kAfterTheConnection + 4) << "the relay does not count the log-in's messages";
  for (const Fault fault : {Fault::Stopped, Fault::Dropped}) {
    for (int step = 0; step < 5; ++step) {
      const int k = kAfterTheConnection + (messages - 1 - kAfterTheConnection) * step / 4;
      SCOPED_TRACE((fault == Fault::Stopped ? "stopped after the client's message "
                                            : "ended after the client's message ") +
                   std::to_string(k) + " of " + std::to_string(messages));
      EXPECT_TRUE(FaultedLogInFails(k, fault));
      if (HasFailure()) return;
    }
  }
}
