/*
 * Holds one shared printer with its last prepared metrics, and forwards each print hook to the
 * application's function when it is set, falling back to this service or a neutral result when it
 * is not.
 */
#include "ui/SmPrinterService.h"

#include <QPrinterInfo>

#include "platform/SmMessage.h"
#include "ui/SmPrintHooks.h"

CSmPrinterService& CSmPrinterService::Instance() {
  static CSmPrinterService service;
  return service;
}

// Created on first use and kept until Reset. In test mode, or with no printers installed, it
// writes PDF.
QPrinter& CSmPrinterService::Printer() {
  if (m_printer) return *m_printer;
  m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (CSmMessageService::Instance().TestMode() || QPrinterInfo::availablePrinters().isEmpty()) {
    m_printer->setOutputFormat(QPrinter::PdfFormat);
  }
  return *m_printer;
}

bool CSmPrinterService::Prepare(const SmPageRequest& request) {
  SmPrinterMetrics metrics;
  // Metrics are kept only when TestPrinterSetup accepts the request, so a failure leaves the last
  // accepted metrics.
  if (!TestPrinterSetup(Printer(), request, metrics)) return false;
  m_metrics = metrics;
  return true;
}

bool CSmPrinterService::Setup() {
  return SmPrintSetupDialog(Printer());
}

void CSmPrinterService::Reset() {
  // The next Printer() call builds a new printer and checks test mode and the installed printers
  // again.
  m_printer.reset();
  m_metrics = {};
}

SmPrintHooks& SmGetPrintHooks() {
  static SmPrintHooks hooks;
  return hooks;
}

bool SmGetPrinterDC(const SmPageRequest& request) {
  const SmPrintHooks& hooks = SmGetPrintHooks();
  return hooks.getPrinterDC ? hooks.getPrinterDC(request)
                            : CSmPrinterService::Instance().Prepare(request);
}

int SmGetPrintVariables(int group, CSmPrintVarList& rows) {
  const SmPrintHooks& hooks = SmGetPrintHooks();
  return hooks.getPrintVariables ? hooks.getPrintVariables(group, rows) : 0;
}

void SmNotifyPrintDefaults(int flag, const std::string& mode, CSmPrintInfo* info) {
  const SmPrintHooks& hooks = SmGetPrintHooks();
  if (hooks.notifyTypes) hooks.notifyTypes(flag, mode, info);
}

void SmWritePrintLog(int code, const std::string& note) {
  const SmPrintHooks& hooks = SmGetPrintHooks();
  if (hooks.writeLog) hooks.writeLog(code, note);
}

bool SmWriteChangeLog(CSmDatabase* db, int code, const std::string& note) {
  const SmPrintHooks& hooks = SmGetPrintHooks();
  // An unset hook counts as written, so changes still commit without an application log.
  return !hooks.writeChangeLog || hooks.writeChangeLog(db, code, note);
}

bool SmHasDefaultPrinter() {
  const SmPrintHooks& hooks = SmGetPrintHooks();
  if (hooks.hasDefaultPrinter) return hooks.hasDefaultPrinter();
  // Test mode counts as having a printer, as in Printer(), which then writes PDF.
  return CSmMessageService::Instance().TestMode() || !QPrinterInfo::availablePrinters().isEmpty();
}
