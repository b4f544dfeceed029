// A modal window that no test answers fails the test that left it standing, at once and with its
// texts, and is closed, instead of holding the test program until CTest's timeout. A window that
// would wait for the clerk while a change holds the data fails its test at once.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "core/SmDatabase.h"
#include "platform/SmMessage.h"
#include "tests/common/SmTestMain.h"
#include "tests/core/test_db_fixture.h"

TEST(UnansweredWindowWatch, AWindowNothingAnswersFailsItsTestWithItsTextAndCloses) {
  const struct {
    const char* name;
    std::function<void()> wait;  // shows the window and returns when it is gone
    const char* said;            // what the failure names
  } cases[] = {
      {"dialog",
       [] {
         QDialog dialog;
         dialog.setWindowTitle("过磅");
         new QLabel("毛重未送数", &dialog);
         EXPECT_EQ(dialog.exec(), QDialog::Rejected);
       },
       "QDialog “过磅”\n  毛重未送数"},
      {"box",
       [] {
         QMessageBox box(QMessageBox::Question, "结转", "真的要结转吗？",
                         QMessageBox::Yes | QMessageBox::No);
         box.exec();
       },
       "真的要结转吗？"},
      {"menu",
       [] {
         QMenu menu("文件(&F)");
         menu.addAction("关闭(&C)");
         EXPECT_EQ(menu.exec(QPoint(10, 10)), nullptr);
       },
       "QMenu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The test holds the loop past the watch's next look, as a busy machine does: the look
    // that finds the window comes late, and the window still stands its whole time.
    QThread::msleep(kSmUnansweredWindowTickMs * 3 / 2);
    QElapsedTimer clock;
    clock.start();
    EXPECT_NONFATAL_FAILURE(c.wait(), c.said);
    EXPECT_GE(clock.elapsed(), kSmUnansweredWindowMs);
  }
}

// The watch counts looks, not time: a test whose own code holds the window's event loop for long
// stretches (650 ms at a time, more than three looks apart) is not failed for it, although the
// window stands well over kSmUnansweredWindowMs before the test answers it.
TEST(UnansweredWindowWatch, TimeTheTestsOwnCodeHoldsTheLoopCountsOneLookAtATime) {
  QDialog dialog;
  dialog.setWindowTitle("过磅");
  constexpr int kHolds = 12;  // about 12 looks of the watch, 7.8 s of the test's own work
  int holds = 0;
  QTimer work;
  QObject::connect(&work, &QTimer::timeout, [&] {
    QThread::msleep(650);
    if (++holds == kHolds) dialog.reject();
  });
  QElapsedTimer clock;
  clock.start();
  work.start(0);
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  work.stop();
  EXPECT_EQ(holds, kHolds);
  EXPECT_GT(clock.elapsed(), kSmUnansweredWindowMs);
}

TEST(BoxInChangeWatch, AWindowThatWouldWaitInsideAChangeFailsItsTestNamingWhereTheChangeBegan) {
  CSmDatabase db;
  ASSERT_TRUE(db.Open(SmFreshDataFile("BoxInChangeWatch")));
  ASSERT_TRUE(db.ExecuteSQL("Create Table T(A Char(10))"));
  SmResetMessages();
  const struct {
    const char* name;
    std::function<void()> inChange;
    const char* said;
  } cases[] = {
      {"question", [] { SmMessageBox("要将驾驶员<001>与<002>合并吗？", SM_MB_YESNO); },
       "box “要将驾驶员<001>与<002>合并吗？”"},
      {"file dialog", [] { SmGetSaveFileName("保存", "/tmp", "*.txt"); }, "file dialog “保存”"},
      {"dialog",
       [] {
         QDialog dialog;
         dialog.setWindowTitle("过磅");
         QTimer::singleShot(0, &dialog, &QDialog::reject);
         dialog.exec();
       },
       "QDialog “过磅”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NONFATAL_FAILURE(
        SmRunInTransaction(&db,
                           [&] {
                             EXPECT_TRUE(db.ExecuteSQL("Insert Into T(A) Values('x')"));
                             c.inChange();
                             return true;
                           }),
        c.said);
    EXPECT_NONFATAL_FAILURE(SmRunInTransaction(&db,
                                               [&] {
                                                 c.inChange();
                                                 return false;
                                               }),
                            "test_unanswered_window.cpp");
  }
  // A box that only tells waits for the change to end and fails nothing.
  EXPECT_FALSE(SmRunInTransaction(&db, [] {
    SmMessageBox("产生重码，不能插入！");
    return false;
  }));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "产生重码，不能插入！");
}
