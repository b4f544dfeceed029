#pragma once
// What the print code needs of the application, set by it at start-up: the printer prepared
// for a page, the modules' print variables and their print defaults, and the operation log.
// Until the application sets them the printer service prepares the printer, there are no print
// variables, the defaults stay as they are and nothing is logged.
#include <array>
#include <functional>
#include <string>
#include <vector>

struct SmPageRequest;
class CSmDatabase;
class CSmPrintInfo;

// Rows of print variables or print fields: three texts each.
using CSmPrintVarList = std::vector<std::array<std::string, 3>>;

struct SmPrintHooks {
  // The application's printer with the paper of the request; false when there is none.
  std::function<bool(const SmPageRequest&)> getPrinterDC;
  // Rows of the modules' print variables for a group (-1: the groups); the count of rows.
  std::function<int(int group, CSmPrintVarList& rows)> getPrintVariables;
  // Lets the modules change the default settings of a document kind and mode.
  std::function<void(int flag, const std::string& mode, CSmPrintInfo* info)> notifyTypes;
  // Writes an operation-log row of the current work session at once: for what changes no data
  // (a print).
  std::function<void(int code, const std::string& note)> writeLog;
  // Writes the log row of a change inside the change's open transaction on `db`, so that both
  // are stored or neither; false when it could not (the change is to be rolled back).
  std::function<bool(CSmDatabase* db, int code, const std::string& note)> writeChangeLog;
  // Whether the machine has a printer (unset: the system's printers are asked; in test mode
  // it has one).
  std::function<bool()> hasDefaultPrinter;
};

// The hooks in force; assigning a default-made SmPrintHooks restores the defaults.
SmPrintHooks& SmGetPrintHooks();
bool SmGetPrinterDC(const SmPageRequest& request);
int SmGetPrintVariables(int group, CSmPrintVarList& rows);
void SmNotifyPrintDefaults(int flag, const std::string& mode, CSmPrintInfo* info);
void SmWritePrintLog(int code, const std::string& note);
// True when written, or when no application writes a log.
bool SmWriteChangeLog(CSmDatabase* db, int code, const std::string& note);
bool SmHasDefaultPrinter();
