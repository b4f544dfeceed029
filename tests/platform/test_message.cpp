#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include "platform/SmDesktop.h"
#include "platform/SmMessage.h"
#include "tests/common/SmTestMain.h"

TEST(MessageService, RecordsBoxesAndAnswersFromQueue) {
  SmResetMessages();
  CSmMessageService& svc = CSmMessageService::Instance();
  svc.QueueAnswer(SM_IDNO);
  EXPECT_EQ(SmMessageBox("是否继续？", SM_MB_YESNO | SM_MB_ICONQUESTION), SM_IDNO);
  // An empty queue answers the default button.
  EXPECT_EQ(SmMessageBox("确定？", SM_MB_YESNO | SM_MB_DEFBUTTON2), SM_IDNO);
  EXPECT_EQ(SmMessageBox("数据不正确！"), SM_IDOK);
  ASSERT_EQ(svc.Shown().size(), 3u);
  EXPECT_EQ(svc.Shown()[0].text, "是否继续？");
  EXPECT_EQ(svc.LastText(), "数据不正确！");
}

TEST(MessageService, FileDialogsTakeQueuedNamesOrCancel) {
  SmResetMessages();
  CSmMessageService::Instance().QueueFileName("/tmp/a.txt");
  EXPECT_EQ(SmGetOpenFileName("打开", "/tmp", "*.txt"), "/tmp/a.txt");
  EXPECT_EQ(SmGetSaveFileName("保存", "/tmp", "*.txt"), "");
}

TEST(MessageService, BoxesSpeakChineseAndCarryTheProgramTitle) {
  ASSERT_TRUE(SmLoadQtTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
  CSmMessageService::Instance().SetDefaultCaption("甘蔗收购");
  std::unique_ptr<QMessageBox> box = SmCreateMessageBox("删除吗？", SM_MB_YESNO | SM_MB_DEFBUTTON2);
  CSmMessageService::Instance().SetDefaultCaption({});
  EXPECT_EQ(box->windowTitle().toStdString(), "甘蔗收购");
  // Qt's button texts carry a mnemonic: "是(&Y)".
  ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
  EXPECT_TRUE(box->button(QMessageBox::Yes)->text().startsWith("是"));
  EXPECT_TRUE(box->button(QMessageBox::No)->text().startsWith("否"));
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
  EXPECT_EQ(box->button(QMessageBox::Cancel), nullptr);
  EXPECT_EQ(SmCreateMessageBox("好", SM_MB_OK, "标题")->windowTitle().toStdString(), "标题");
}

// A window manager centres the title in its bar between the window's icon and three buttons,
// and cuts it short when the box is narrower: the box is as wide as its title needs, and a box
// whose text is wider keeps the width of its text.
TEST(MessageService, BoxIsWideEnoughForItsTitle) {
  const QString title = QString::fromUtf8("Vornel糖厂甘蔗结算软件");
  std::unique_ptr<QMessageBox> box =
      SmCreateMessageBox("结转完毕！", SM_MB_OK, title.toStdString());
  box->show();
  QApplication::processEvents();
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int needed = metrics.horizontalAdvance(title) + 6 * metrics.height();
  EXPECT_GE(box->width(), needed);

  const std::string wide(300, 'x');
  QMessageBox plain(QMessageBox::Warning, "t", QString::fromStdString(wide));
  plain.show();
  std::unique_ptr<QMessageBox> ours = SmCreateMessageBox(wide, SM_MB_OK, "t");
  ours->show();
  QApplication::processEvents();
  EXPECT_EQ(ours->width(), plain.width());
}

// A box opens centred over the window it answers, whole on the screen: also when it has no
// window of its own to answer (none was active as it came up) or only one that does not show.
TEST(MessageService, BoxOpensCentredOverTheWindowItAnswers) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QRect main;  // the main window's place
    int parent;  // 0: the box's own, 1: none, 2: a dialog that does not show
  } cases[] = {
      {"over its window", {300, 200, 600, 400}, 0},
      {"without a window of its own", {320, 180, 640, 420}, 1},
      {"with a window that does not show", {280, 160, 560, 380}, 2},
      {"over a window in the screen's corner", {0, 0, 120, 80}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMainWindow main;
    main.setGeometry(c.main);
    main.show();
    main.activateWindow();
    QApplication::processEvents();
    QDialog hidden;  // never shown: Qt keeps it at the screen's corner
    std::unique_ptr<QMessageBox> box = SmCreateMessageBox("月份不合理！", SM_MB_ICONERROR);
    if (c.parent == 1) box->setParent(nullptr, box->windowFlags());
    if (c.parent == 2) box->setParent(&hidden, box->windowFlags());
    box->show();
    QApplication::processEvents();
    const QRect frame = box->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
    if (c.main.width() > frame.width()) {
      const QPoint off = frame.center() - main.frameGeometry().center();
      EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
    }
  }
}

// A window manager tells a box, after it shows, the sizes and places it had on its way to the one
// it was given (the size it was made with, Qt's own place before it was centred) before it
// tells the last, and Qt lays the box out anew after each. The box asks for nothing then: had it
// sized itself again, its request would carry that earlier place, and the window system would
// leave it there (off the window it answers), or at that size (a box cut to a strip).
TEST(MessageService, BoxAsksForNothingWhenTheWindowSystemTellsItAnEarlierSize) {
  QMainWindow main;
  main.setGeometry(300, 200, 600, 400);
  main.show();
  main.activateWindow();
  QApplication::processEvents();
  const struct {
    const char* text;
    unsigned flags;
  } cases[] = {
      {"数据恢复成功！\n  请退出重新注册。", SM_MB_OK | SM_MB_ICONINFORMATION},
      {"当前数据文件的标识码为：“OTHER”，\n备份件的标识码为：“”，\n两者不一致！\n用备份件替换当前"
       "数据文件吗？",
       SM_MB_YESNOCANCEL | SM_MB_ICONQUESTION | SM_MB_DEFBUTTON2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<QMessageBox> box =
        SmCreateMessageBox(c.text, c.flags, "Vornel糖厂甘蔗结算软件");
    box->show();
    QApplication::processEvents();
    const QSize given = box->size();
    const QRect earlier(box->pos() + QPoint(39, -20), QSize(100, 30));
    box->windowHandle()->setGeometry(earlier);
    QCoreApplication::postEvent(box.get(), new QEvent(QEvent::LayoutRequest));
    QApplication::processEvents();
    const auto text = [](const QRect& r) {
      return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    EXPECT_EQ(text(box->windowHandle()->geometry()).toStdString(), text(earlier).toStdString());
    EXPECT_EQ(box->minimumSize(), given);
    EXPECT_EQ(box->maximumSize(), given);
  }
}

// The file dialogs as the program makes them, with Qt's translation loaded as at start-up on a
// system that is not set to Chinese: labels, buttons, headers and the listed entries' sizes,
// types (a folder's too) and dates all read in Chinese, and no column is narrower than its
// texts.
TEST(MessageService, FileDialogReadsInChineseWithColumnsThatFit) {
  ASSERT_TRUE(SmLoadQtTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
  QTemporaryDir folder;
  QFile empty(folder.filePath("说明.txt"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  ASSERT_TRUE(QDir(folder.path()).mkdir("资料"));
  QFileDialog dialog(nullptr, "打开", folder.path(), "所有文件 (*)");
  SmPrepareFileDialog(dialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  auto* view = dialog.findChild<QTreeView*>("treeView");
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  for (int wait = 0; wait < 500 && model->rowCount(root) < 2; ++wait) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  ASSERT_EQ(model->rowCount(root), 2);
  QApplication::processEvents();

  const auto text = [&](const char* name) {
    return dialog.findChild<QLabel*>(name)->text().toStdString();
  };
  EXPECT_EQ(text("lookInLabel"), "查找范围：");
  EXPECT_EQ(text("fileNameLabel"), "文件名称(&N)：");
  EXPECT_EQ(text("fileTypeLabel"), "文件类型：");
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().toStdString(), "打开(&O)");
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), "取消");
  std::vector<std::string> headers;
  for (int column = 0; column < 4; ++column)
    headers.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(headers, (std::vector<std::string>{"名称", "体积", "类型", "修改日期"}));

  // The folder comes first.
  const auto cell = [&](int row, int column) {
    return model->index(row, column, root).data().toString();
  };
  EXPECT_EQ(cell(0, 0).toStdString(), "资料");
  EXPECT_EQ(cell(0, 2).toStdString(), "文件夹");
  EXPECT_EQ(cell(1, 0).toStdString(), "说明.txt");
  EXPECT_EQ(cell(1, 1).toStdString(), "0 字节");
  const QRegularExpression latin("[A-Za-z]");
  EXPECT_FALSE(cell(1, 2).contains(latin)) << cell(1, 2).toStdString();
  const QString year = QString::number(QFileInfo(empty).lastModified().date().year());
  for (int row = 0; row < 2; ++row) {
    EXPECT_FALSE(cell(row, 3).contains(latin)) << cell(row, 3).toStdString();
    EXPECT_TRUE(cell(row, 3).startsWith(year)) << cell(row, 3).toStdString();
  }
  QHeaderView* header = view->header();
  const QAbstractItemView* entries = view;
  for (int column = 1; column < 4; ++column) {
    EXPECT_GE(header->sectionSize(column), entries->sizeHintForColumn(column)) << column;
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
  }
  EXPECT_LE(header->length(), view->viewport()->width());
}

// The print dialog's button for the file to print into opens the program's file dialog: its
// dates read in Chinese in columns that fit, and the file chosen there is the one printed into.
TEST(MessageService, PrintDialogChoosesItsFileInTheProgramsFileDialog) {
  ASSERT_TRUE(SmLoadQtTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
  QTemporaryDir folder;
  QFile earlier(folder.filePath("上次.pdf"));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.close();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(folder.filePath("打印.pdf"));
  QPrintDialog dialog(&printer);
  SmPreparePrintDialog(dialog);
  dialog.show();
  auto* browse = dialog.findChild<QAbstractButton*>("fileBrowser");
  auto* name = dialog.findChild<QLineEdit*>("filename");
  ASSERT_NE(browse, nullptr);
  ASSERT_NE(name, nullptr);

  QString date;
  int dateWidth = 0;
  int dateWanted = 0;
  int tries = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!files) return;
    files->setViewMode(QFileDialog::Detail);
    auto* view = files->findChild<QTreeView*>("treeView");
    if (view && view->model()->rowCount(view->rootIndex()) < 1 && ++tries < 500) return;
    poll.stop();
    if (view && view->model()->rowCount(view->rootIndex()) > 0) {
      date = view->model()->index(0, 3, view->rootIndex()).data().toString();
      dateWidth = view->header()->sectionSize(3);
      dateWanted = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(3);
    }
    files->findChild<QLineEdit*>("fileNameEdit")->setText(folder.filePath("本次.pdf"));
    QMetaObject::invokeMethod(files, "accept");
  });
  poll.start();
  browse->click();
  const QString year = QString::number(QFileInfo(earlier).lastModified().date().year());
  EXPECT_TRUE(date.startsWith(year)) << date.toStdString();
  EXPECT_FALSE(date.contains(QRegularExpression("[A-Za-z]"))) << date.toStdString();
  EXPECT_GE(dateWidth, dateWanted);
  EXPECT_EQ(name->text().toStdString(), folder.filePath("本次.pdf").toStdString());
}
