// 操作环境注册 to a year on a server that answers nothing once the clerk has chosen the year and
// pressed 确定 (a relay holds every new connection once its start-up has passed): while the program
// waits for the connection, the log-in dialog and the main window stay painted with the busy note
// up and a key typed meanwhile is dropped; within the log-in's bound the clerk reads that the
// server does not answer, and the dialog stays for another choice. Also under a window manager.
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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/SmOpenDataDlg.h"
#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "tests/common/SmBusyNoteWatch.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmPaintCount.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmVirtualDesktop.h"
#include "tests/common/SmWindowStack.h"
#include "tests/common/TsCaneTestApp.h"

namespace {

constexpr const char* kSource = "SmSilentLogin";
constexpr const char* kNoAnswer = "连接服务器超时：网络不通，或服务器没有应答。";

// The cane module with the extension of its years on the test server, as the log-in dialog lists
// them.
class CSilentLoginApp : public TsCaneTestApp {
 public:
  using TsCaneTestApp::TsCaneTestApp;
  void GetModuleInfos(std::vector<CSmModuleInfo>& infos) override {
    TsCaneTestApp::GetModuleInfos(infos);
    for (CSmModuleInfo& info : infos) info.m_ext = m_moduleInfo.m_ext;
  }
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
    m_relay.HoldAfter(0);
    m_relay.Release();
    m_app.Stop({});
  }

  // 确定 on the log-in dialog `dlg`, the year chosen, once the relay holds new connections: what
  // the clerk met, windows asked to paint themselves every tenth of a second and a key typed into
  // the password a second into the wait.
  Met PressOkOnASilentServer(QWidget* dlg) {
    Met met;
    if (!m_relay.HoldAfter(1)) {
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
  CNoteUp note;
  std::atomic<bool> over = false;
  std::atomic<int> typed = 0;
  std::atomic<int> stalls = 0;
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
      for (size_t k = 0; !over && k < keys.size(); ++k) {
        if (note.up) {
          QCoreApplication::postEvent(&field, keys[k].release());
          ++typed;
        }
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
  m_relay.Release();
  ASSERT_TRUE(chosen) << year << " is not listed under " << kSource;
  SmEndCommand();
  EXPECT_GE(stalls, 2) << "the network stalled less than twice during the log-in";
  EXPECT_GT(typed, 0) << "the busy note never came up";
  EXPECT_EQ(field.text().toStdString(), "")
      << "of the " << typed << " keys typed during the log-in, some ran after it";
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
}

// A click on the log-in dialog while its connection waits for the server: the window manager
// raises the dialog, and the busy note still stands above it. The click runs nothing.
TEST_F(TsSilentLoginTest, TheBusyNoteStaysAboveTheLogInDialogTheClerkClicks) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
  const std::string year = m_app.DataFile();
  bool chosen = false;
  bool clicked = false;
  std::optional<bool> noteOnTop;
  QObject timers;
  OnModalOf(&timers, 815, [&](QWidget* dlg) {
    auto* open = static_cast<CSmOpenDataFileDlg*>(dlg);
    chosen = open->Tree()->SelectFile(year, kSource);
    dlg->activateWindow();
    if (!chosen || !QTest::qWaitForWindowActive(dlg) || !m_relay.HoldAfter(1)) {
      Click(dlg, SM_ID_CANCEL);
      return;
    }
    // A corner of the dialog, away from the note in the middle of the screen.
    const QPoint corner = dlg->mapToGlobal(QPoint(6, 6));
    CNoteUp note;
    std::atomic<bool> looked = false;
    std::thread clerk([&] {
      const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!note.up && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!note.up) return;
      clicked = SmClickThroughWindowManager(corner.x(), corner.y());
      // The window manager raises the window clicked as it takes the click; the note is looked at
      // until it stands on top, 5 seconds at most.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!looked && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QMetaObject::invokeMethod(
            qApp,
            [&] {
              for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == "802" && window->isVisible())
                  noteOnTop = SmStandsOnTop(window);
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
  EXPECT_TRUE(clicked) << "the dialog could not be clicked (scripts/setup.sh installs xdotool)";
  ASSERT_TRUE(noteOnTop.has_value()) << "the busy note was not up a moment after the click";
  EXPECT_TRUE(*noteOnTop) << "the busy note went behind the log-in dialog the clerk clicked";
}

TEST_F(WindowManagerTest, TheBusyNoteStaysAboveTheLogInDialogTheClerkClicks) {
  EXPECT_TRUE(SmRunFramed(m_desktop,
                          "TsSilentLoginTest.TheBusyNoteStaysAboveTheLogInDialogTheClerkClicks"));
}

TEST_F(WindowManagerTest, ALogInToAServerThatAnswersNothingIsPaintedUnderAWindowManager) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop,
      "TsSilentLoginTest.ALogInToAServerThatAnswersNothingIsPaintedAndEndsWithinItsBound"));
}
