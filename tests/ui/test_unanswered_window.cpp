// A modal window that no test answers fails the test that left it standing, at once and with its
// texts, and is closed, instead of holding the test program until CTest's timeout.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <functional>

#include "tests/common/SmTestMain.h"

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
    QElapsedTimer clock;
    clock.start();
    EXPECT_NONFATAL_FAILURE(c.wait(), c.said);
    EXPECT_GE(clock.elapsed(), kSmUnansweredWindowMs);
  }
}
