// The printing dialogs of the message service: Qt's print, print setup and preview dialogs, or
// in test mode a recorded caption and a PDF file the test named.
#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <utility>

#include "platform/SmMessage.h"

namespace {

bool ShowsWindows() {
  return !CSmMessageService::Instance().TestMode() &&
         qobject_cast<QApplication*>(QCoreApplication::instance());
}

// The print dialog the preview opens for itself is prepared as it shows.
class CPrintDialogPreparer : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) child->installEventFilter(this);
    } else if (event->type() == QEvent::Show) {
      if (auto* dialog = qobject_cast<QPrintDialog*>(watched)) {
        dialog->removeEventFilter(this);
        SmPreparePrintDialog(*dialog);
      }
    }
    return false;
  }
};

bool RunPrintDialog(QPrinter& printer, const QString& caption, bool setup, int minPage,
                    int maxPage) {
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  SmPreparePrintDialog(dialog);
  dialog.setMinMax(minPage, maxPage);
  dialog.setWindowTitle(caption);
  if (setup) {
    // Only the printer, its paper and orientation are chosen here, nothing is printed.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
      if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText("确定");
    }
  }
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

void SmPreparePrintDialog(QPrintDialog& dialog) {
  // Qt's own button asks through QFileDialog's static function, whose dialog lists dates and
  // sizes in the system's locale and cuts them short.
  auto* browse = dialog.findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  if (!browse || !name || browse->property("smPrepared").toBool()) return;
  browse->setProperty("smPrepared", true);
  QObject::disconnect(browse, SIGNAL(clicked()), nullptr, nullptr);
  QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
  auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
  QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, name, printers] {
    QFileDialog files(&dialog, QCoreApplication::translate("QPrintDialog", "Print To File ..."),
                      name->text());
    SmPrepareFileDialog(files);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    files.setOption(QFileDialog::DontConfirmOverwrite);
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
    // The file is written by the last printer of the list, the one that prints into files;
    // choosing it puts its own file name in the field, so the name chosen comes after.
    if (printers && printers->count() > 0) printers->setCurrentIndex(printers->count() - 1);
    name->setText(files.selectedFiles().constFirst());
  });
}

bool CSmMessageService::RecordPrintDialog(const std::string& caption, QPrinter& printer,
                                          bool prints) {
  if (!caption.empty()) {
    m_printDialogs.push_back(caption);
    if (auto whileShown = std::exchange(m_whileShown, {})) whileShown(caption);
  }
  if (!prints) return true;
  if (m_printFiles.empty()) return false;
  if (printer.outputFormat() != QPrinter::PdfFormat) printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(m_printFiles.front()));
  m_printFiles.pop_front();
  return true;
}

bool SmPrintDialog(QPrinter& printer, bool direct, int minPage, int maxPage) {
  if (!direct) SmBoxInChange("print dialog “打印”");
  if (!ShowsWindows()) {
    return CSmMessageService::Instance().RecordPrintDialog(direct ? "" : "打印", printer, true);
  }
  // Printing directly needs a printer; without one the dialog lets the user choose, for
  // example its PDF output and the file's name.
  if (direct && printer.outputFormat() == QPrinter::NativeFormat && printer.isValid()) {
    return true;
  }
  return RunPrintDialog(printer, "打印", false, minPage, maxPage);
}

bool SmPrintSetupDialog(QPrinter& printer) {
  SmBoxInChange("print dialog “打印设置”");
  if (!ShowsWindows()) {
    return CSmMessageService::Instance().RecordPrintDialog("打印设置", printer, false);
  }
  return RunPrintDialog(printer, "打印设置", true, 1, 1);
}

bool SmPrintPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
  SmBoxInChange("print dialog “打印预览”");
  if (!ShowsWindows()) {
    if (!CSmMessageService::Instance().RecordPrintDialog("打印预览", printer, true)) return false;
    paint(&printer);
    return true;
  }
  QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
  CPrintDialogPreparer preparer;
  dialog.installEventFilter(&preparer);
  dialog.setWindowTitle("打印预览");
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, paint);
  return dialog.exec() == QDialog::Accepted;
}
