// The window manager's close (Alt+F4, pressed through openbox) while a document window's statement
// waits for a server that holds it: the close is refused like every key of the wait, no box comes
// up that nothing could answer, and no document closes under the statement. Once the statement is
// through, the keys are where they were, and Alt+F4 closes the program as ever: with a modified
// document its question has the keys and takes Escape and Return.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/SmMainFrm.h"
#include "core/SmString.h"
#include "platform/SmDocument.h"
#include "platform/SmMessage.h"
#include "tests/admin/test_relay_fixture.h"
#include "tests/common/SmFocusText.h"
#include "tests/common/SmTestMain.h"
#include "tests/common/SmVirtualDesktop.h"

namespace {

constexpr int kDocuments = 9901;

// A document destroyed while its write waited for the server.
std::atomic<bool> g_closedUnderWrite = false;

// A document whose save writes its row, Ticket N=`number`, on the server, as a card's does.
class CWrittenDoc : public CSmDocument {
 public:
  CWrittenDoc(CSmDatabase* db, int number) : m_db(db), m_number(number) {}
  ~CWrittenDoc() override {
    if (m_writing) g_closedUnderWrite = true;
  }
  CWrittenDoc(const CWrittenDoc&) = delete;
  CWrittenDoc& operator=(const CWrittenDoc&) = delete;

  int Number() const { return m_number; }
  // Writes the row; a command of the document's window that changes nothing of the document.
  // Nothing of the document is touched after the write when it was destroyed meanwhile.
  bool Write() {
    m_writing = true;
    CSmDatabase* db = m_db;
    const bool written = db->ExecuteSQL(
        FormatStr("Insert Into Ticket(N,T) Values(%d,'%s')", m_number, GetTitle().c_str()));
    if (g_closedUnderWrite) return written;
    m_writing = false;
    return written;
  }
  bool OnSaveDocument(const std::string& /*path*/) override {
    if (!Write() || g_closedUnderWrite) return false;
    SetModifiedFlag(false);
    return true;
  }

 private:
  CSmDatabase* m_db;
  int m_number;
  bool m_writing = false;
};

// The document's view: one field.
class CFieldView : public CSmView {
 public:
  CFieldView() {
    auto* field = new QLineEdit(this);
    field->setObjectName("field");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(field);
    setFocusProxy(field);
  }
};

// What the test watches on the program's thread while the statement waits: the busy note, the
// window manager's close reaching the main window, and any box.
class CWaitWatch : public QObject {
 public:
  explicit CWaitWatch(QWidget* main) : m_main(main) { qApp->installEventFilter(this); }
  ~CWaitWatch() override { qApp->removeEventFilter(this); }
  CWaitWatch(const CWaitWatch&) = delete;
  CWaitWatch& operator=(const CWaitWatch&) = delete;

  std::atomic<bool> noteUp = false;
  std::atomic<bool> closeAsked = false;
  std::atomic<bool> boxUp = false;
  std::atomic<bool> synced = false;
  std::string boxes;  // the texts of the boxes that came up, read once the wait is over

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && watched == m_main->windowHandle()) closeAsked = true;
    if (auto* box = qobject_cast<QMessageBox*>(watched)) {
      if (event->type() == QEvent::Show) {
        boxes += box->text().toStdString() + "\n";
        boxUp = true;
      }
      if (event->type() == QEvent::Hide) boxUp = false;
    }
    if (event->type() == QEvent::Show && watched->objectName() == "802") noteUp = true;
    return false;
  }

 private:
  QWidget* m_main;
};

// Waits on the clerk's thread until `done`, 20 seconds at most.
template <typename Done>
bool Until(const Done& done) {
  const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < give)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// The box the close's question showed, as the clerk met it.
struct QuestionMet {
  std::string text;
  bool keysOnItsDefaultButton = false;
  bool answered = false;
};

class CloseInWaitTest : public RelayedFileTest {
 protected:
  void SetUp() override {
    RelayedFileTest::SetUp();
    if (HasFatalFailure()) return;
    g_closedUnderWrite = false;
    m_app.m_docManager.AddDocTemplate(std::make_unique<CSmMultiDocTemplate>(
        kDocuments, [this] { return std::make_unique<CWrittenDoc>(m_db, m_next++); },
        [](CSmDocument*, CSmChildFrame*) -> QWidget* { return new CFieldView; }));
  }
  void TearDown() override {
    CSmMessageService::Instance().SetTestMode(true);
    m_relay.Release();
    m_app.m_docManager.CloseAllDocuments();
    m_app.SetMainWnd(nullptr);
    RelayedFileTest::TearDown();
  }

  // The main window shown with the keys. The first key pressed through the X server's test
  // keyboard makes it the keyboard in use, and the window manager takes its own keys (Alt+F4) anew
  // as it learns of it: a key pressed at that moment may pass it. One is pressed before anything.
  CSmMainFrm* ShowMainWindow() {
    if (!SmPressThroughWindowManager("shift")) return nullptr;
    auto frame = std::make_unique<CSmMainFrm>();
    if (!frame->Create()) return nullptr;
    CSmMainFrm* main = frame.get();
    m_app.SetMainWnd(std::move(frame));
    main->resize(1000, 700);
    main->show();
    main->activateWindow();
    return QTest::qWaitForWindowActive(main) ? main : nullptr;
  }
  CWrittenDoc* Open(const std::string& title) {
    auto* doc = static_cast<CWrittenDoc*>(
        m_app.m_docManager.FindTemplate(kDocuments)->OpenDocumentFile(""));
    if (doc) doc->SetTitle(title);
    return doc;
  }
  int Documents() const { return m_app.m_docManager.DocumentCount(); }
  static std::string FieldText(const CSmDocument* doc) {
    return doc->Views().front()->findChild<QLineEdit*>("field")->text().toStdString();
  }
  std::string Rows(int number) {
    return Held(FormatStr("Select Count(*) From Ticket Where N=%d", number));
  }
  // Waits until the keys are in the first document's field, and says where they are.
  static SmFocusText KeysAfterAWhile() {
    const SmFocusText field{"甲", "field"};
    return QTest::qWaitFor([&] { return SmFocusNow() == field; }, 10000) ? field : SmFocusNow();
  }

  // Alt+F4 through the window manager, and the question the close asks answered by `key` once it
  // has the keys. The clerk presses it as the program waits for him: what the test did on the
  // program's thread before (its own read of the rows, which may wait long enough for a busy note
  // on a busy machine) is over.
  static QuestionMet AnswerTheCloseQuestion(const char* key) {
    SmEndCommand();
    QuestionMet met;
    bool pressed = false;
    QTimer clerk;
    QObject::connect(&clerk, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (pressed) {
        met.answered = !box;
        return;
      }
      if (!box || !box->isActiveWindow()) return;
      met.text = box->text().toStdString();
      met.keysOnItsDefaultButton = QApplication::focusWidget() == box->defaultButton();
      pressed = SmPressThroughWindowManager(key);
    });
    clerk.start(20);
    EXPECT_TRUE(SmPressThroughWindowManager("alt+F4"));
    met.answered = QTest::qWaitFor([&] { return met.answered; }, 20000);
    return met;
  }

  // The statement of the first document (`save`: its save; else a command of its window) held by
  // the relay; meanwhile the clerk types x and presses Alt+F4 as the busy note comes up, and Return
  // and Escape when a box comes up. What the statement returned.
  bool AltF4WhileHeld(CWrittenDoc* doc, bool save, CWaitWatch& watch) {
    // The statement is a command of its own: the test's work before it (its reads, which may put
    // up a note of their own on a slow machine) is over.
    SmEndCommand();
    EXPECT_TRUE(m_relay.Hold());
    bool pressed = false;
    bool closeAsked = false;
    std::thread clerk([&] {
      if (Until([&] { return watch.noteUp.load(); })) {
        pressed = SmPressThroughWindowManager("x") && SmPressThroughWindowManager("alt+F4");
        closeAsked = Until([&] { return watch.closeAsked.load(); });
        // What the close set off has run once a call queued after it has.
        QMetaObject::invokeMethod(
            &watch, [&watch] { watch.synced = true; }, Qt::QueuedConnection);
        Until([&] { return watch.synced.load(); });
        if (watch.boxUp) {
          SmPressThroughWindowManager("Return");
          SmPressThroughWindowManager("Escape");
          Until([&] { return !watch.boxUp; });
        }
      }
      m_relay.Release();
    });
    const bool written = save ? doc->OnSaveDocument("") : doc->Write();
    clerk.join();
    // The command is over: the program waits for the clerk again (what he gave meanwhile dropped).
    SmEndCommand();
    EXPECT_TRUE(watch.noteUp) << "the busy note never came up: the statement was not held";
    EXPECT_TRUE(pressed) << "Alt+F4 could not be pressed (scripts/setup.sh installs xdotool)";
    EXPECT_TRUE(closeAsked) << "the window manager's close never reached the main window";
    return written;
  }

  int m_next = 11;
};

INSTANTIATE_TEST_SUITE_P(Server, CloseInWaitTest, testing::Values(2));

// The save of a modified document held by the server, with another modified document open: the
// close asks nothing while the save waits, nothing closes, and the save is made. After it the
// keys are back in the document's field; Alt+F4 asks about the other document, and its question
// has the keys: Escape keeps everything open, Return saves it and the program closes.
TEST_P(CloseInWaitTest, AltF4WhileTheSaveOfAModifiedDocumentWaits) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
  CSmMainFrm* main = ShowMainWindow();
  ASSERT_NE(main, nullptr);
  CWrittenDoc* other = Open("乙");
  CWrittenDoc* saved = Open("甲");
  ASSERT_TRUE(other && saved);
  other->SetModifiedFlag(true);
  saved->SetModifiedFlag(true);
  ASSERT_EQ(KeysAfterAWhile(), (SmFocusText{"甲", "field"}));
  CSmMessageService::Instance().SetTestMode(false);
  CWaitWatch watch(main);
  EXPECT_TRUE(AltF4WhileHeld(saved, true, watch));
  ASSERT_FALSE(g_closedUnderWrite) << "the document was closed under its own save";
  EXPECT_EQ(watch.boxes, "") << "a box came up while the save waited for the server";
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(Documents(), 2);
  EXPECT_FALSE(saved->IsModified());
  EXPECT_EQ(Rows(saved->Number()), "1");
  EXPECT_EQ(KeysAfterAWhile(), (SmFocusText{"甲", "field"}));
  EXPECT_EQ(FieldText(saved), "") << "a key typed while the save waited reached the field";

  const QuestionMet kept = AnswerTheCloseQuestion("Escape");
  EXPECT_EQ(kept.text, "是否保存对“乙”的修改？");
  EXPECT_TRUE(kept.keysOnItsDefaultButton);
  EXPECT_TRUE(kept.answered) << "the question did not take Escape";
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(Documents(), 2);
  EXPECT_EQ(KeysAfterAWhile(), (SmFocusText{"甲", "field"}));

  const int otherNumber = other->Number();
  const QuestionMet saving = AnswerTheCloseQuestion("Return");
  EXPECT_EQ(saving.text, "是否保存对“乙”的修改？");
  EXPECT_TRUE(saving.keysOnItsDefaultButton);
  EXPECT_TRUE(saving.answered) << "the question did not take Return";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 10000));
  EXPECT_EQ(Documents(), 0);
  EXPECT_EQ(Rows(otherNumber), "1");
}

// A statement of a document that is not modified (a command of its window) held by the server:
// the close, which would ask nothing, closes nothing under it. After it Alt+F4 closes the program.
TEST_P(CloseInWaitTest, AltF4WhileAStatementOfAnUnmodifiedDocumentWaits) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under a window manager";
  CSmMainFrm* main = ShowMainWindow();
  ASSERT_NE(main, nullptr);
  CWrittenDoc* doc = Open("甲");
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(KeysAfterAWhile(), (SmFocusText{"甲", "field"}));
  CSmMessageService::Instance().SetTestMode(false);
  CWaitWatch watch(main);
  EXPECT_TRUE(AltF4WhileHeld(doc, false, watch));
  ASSERT_FALSE(g_closedUnderWrite) << "the document was closed under its statement";
  EXPECT_EQ(watch.boxes, "");
  EXPECT_TRUE(main->isVisible()) << "the main window closed under the statement";
  EXPECT_EQ(Documents(), 1);
  EXPECT_EQ(Rows(doc->Number()), "1");
  EXPECT_EQ(KeysAfterAWhile(), (SmFocusText{"甲", "field"}));
  EXPECT_EQ(FieldText(doc), "") << "a key typed while the statement waited reached the field";

  SmEndCommand();
  ASSERT_TRUE(SmPressThroughWindowManager("alt+F4"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 10000));
  EXPECT_EQ(Documents(), 0);
  EXPECT_EQ(SmShownTexts(), std::vector<std::string>{});
}

TEST_F(WindowManagerTest, AltF4WhileTheSaveOfAModifiedDocumentWaits) {
  EXPECT_TRUE(
      SmRunFramed(m_desktop, "Server/CloseInWaitTest.AltF4WhileTheSaveOfAModifiedDocumentWaits/0"));
}

TEST_F(WindowManagerTest, AltF4WhileAStatementOfAnUnmodifiedDocumentWaits) {
  EXPECT_TRUE(SmRunFramed(
      m_desktop, "Server/CloseInWaitTest.AltF4WhileAStatementOfAnUnmodifiedDocumentWaits/0"));
}

}  // namespace
