/*
 * Gives every fuzz target the same start and shared helpers. LLVMFuzzerInitialize points HOME and
 * the XDG folders at one temporary folder before it makes the QApplication, and the helpers write
 * files and yearly data files into that folder. CSmFuzzBytes hands out an input piece by piece.
 */
#include "fuzz/SmFuzzSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/SmApp.h"
#include "app/SmSystemTables.h"
#include "core/SmGbk.h"
#include "platform/SmMessage.h"

namespace {

// Made on the first call and shared by every input of the run. QTemporaryDir removes the folder
// when it is destroyed at exit.
QTemporaryDir& Home() {
  static QTemporaryDir home;
  return home;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // All of these are set before the QApplication below is made, because it chooses its platform
  // when it is built.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string home = SmFuzzHome();
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  // QApplication keeps references to its arguments for its whole life.
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  // Never destroyed: from the exit handlers its clean-up would reach Qt globals already gone once
  // a window has been shown.
  [[maybe_unused]] static QApplication& app = *new QApplication(argc, argv);
  SmUseCNumericLocale();
  CSmMessageService::Instance().SetTestMode(true);
  return 0;
}

std::string SmFuzzHome() {
  return Home().path().toStdString();
}

std::string SmFuzzWriteFile(const std::string& name, std::string_view bytes) {
  const std::string path = SmFuzzHome() + "/" + name;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()))
    SmFuzzFail("cannot write " + path);
  return path;
}

std::string SmFuzzOpenDataFile(CSmApp& app, int year) {
  const std::string folder = SmFuzzHome() + "/data";
  QDir().mkpath(QString::fromStdString(folder));
  // A file of that year left by an earlier input is removed first, so each call starts from a
  // newly made file.
  QFile::remove(QString::fromStdString(folder + "/" + std::to_string(year) + ".tsd"));
  std::string path;
  if (!SmCreateYearFile(app, folder, year, &path)) SmFuzzFail("cannot make the data file");
  if (!app.m_env.OpenFile("", path, "101", true)) SmFuzzFail("cannot log in to " + path);
  SmFuzzResetMessages();
  return path;
}

void SmFuzzResetMessages() {
  CSmMessageService::Instance().Clear();
}

void SmFuzzFail(const std::string& what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what.c_str());
  std::abort();
}

int CSmFuzzBytes::IntInRange(int min, int max) {
  // Widened to 64 bits so that max - min cannot overflow. For (-1, 8) the range is 9, so one byte
  // b is taken from the end and the result is -1 + b % 10.
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  uint64_t result = 0;
  for (int bits = 0; bits < 32 && (range >> bits) > 0 && m_size > 0; bits += 8)
    result = (result << 8) | m_data[--m_size];
  return static_cast<int>(min + static_cast<int64_t>(result % (range + 1)));
}

std::string CSmFuzzBytes::Text(size_t maxLength) {
  std::string text;
  while (text.size() < maxLength && m_size > 0) {
    char next = static_cast<char>(*m_data++);
    --m_size;
    // A lone backslash at the very end stays in the text. A backslash followed by any other byte
    // ends the text and consumes both, so ab\x gives ab.
    if (next == '\\' && m_size > 0) {
      next = static_cast<char>(*m_data++);
      --m_size;
      if (next != '\\') break;
    }
    text += next;
  }
  return text;
}
