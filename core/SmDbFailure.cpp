#include "core/SmDbFailure.h"

#include <QFileDevice>
#include <algorithm>
#include <cerrno>

#include "core/SmDbBackend.h"

namespace {

bool Has(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The system's error numbers of a full disk, and of a file or folder that takes no writes.
constexpr int kDiskFullCodes[] = {ENOSPC, EFBIG, EDQUOT};
constexpr int kReadOnlyCodes[] = {EROFS, EACCES, EPERM};

}  // namespace

// SQLite's messages, which are its own and in one language, and the server's SQLSTATE in
// "[state] message": the server's and its driver's words come in the languages of the server and
// of the station, so nothing is decided on them.
SmDbFailure SmClassifyDbError(const std::string& error) {
  if (error.empty()) return SmDbFailure::None;
  if (Has(error, "database is locked") || Has(error, "database table is locked") ||
      Has(error, "[55P03]") || Has(error, "[40P01]") || Has(error, "[HYT00]") ||
      Has(error, "[40001]"))
    return SmDbFailure::Busy;
  // A key that holds the value already, or a database of the name that exists already.
  if (Has(error, "UNIQUE constraint failed") || Has(error, "[23505]") || Has(error, "[42P04]") ||
      (Has(error, "[23000]") && (Has(error, "duplicate") || Has(error, "UNIQUE"))) ||
      (Has(error, "[42000]") && Has(error, "already exists")))
    return SmDbFailure::Duplicate;
  if (Has(error, "database disk image is malformed")) return SmDbFailure::Damaged;
  if (Has(error, kSmDiskFullState)) return SmDbFailure::DiskFull;
  if (Has(error, kSmReadOnlyState)) return SmDbFailure::ReadOnly;
  // Connection exceptions, and the server ending the session (shut down, crashed, terminated).
  // A connection the driver knows to be gone is said so by the back end under a state of its own
  // (CSmOdbcBackend), whatever state the driver gave it.
  if (Has(error, "[08") || Has(error, "[57P01]") || Has(error, "[57P02]") || Has(error, "[57P03]"))
    return SmDbFailure::LostConnection;
  return SmDbFailure::Other;
}

bool SmServerDidNotAnswer(const std::string& error) {
  return Has(error, kSmNoAnswerState);
}

SmDbFailure SmSystemFailure(int code) {
  const auto among = [code](const auto& codes) {
    return std::ranges::find(codes, code) != std::end(codes);
  };
  if (among(kDiskFullCodes)) return SmDbFailure::DiskFull;
  if (among(kReadOnlyCodes)) return SmDbFailure::ReadOnly;
  return code == 0 ? SmDbFailure::None : SmDbFailure::Other;
}

SmDbFailure SmFileFailure(const QFileDevice& file) {
  if (file.error() == QFileDevice::NoError) return SmDbFailure::None;
  // The device keeps the system's reason only as its text.
  const QString reason = file.errorString();
  for (const auto* codes : {&kDiskFullCodes, &kReadOnlyCodes})
    for (int code : *codes)
      if (reason == qt_error_string(code)) return SmSystemFailure(code);
  return SmDbFailure::Other;
}
