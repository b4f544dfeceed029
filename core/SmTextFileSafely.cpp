#include "core/SmTextFileSafely.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/SmDbFailure.h"
#include "core/SmString.h"
#include "core/SmTextFile.h"

SmTextFileSeams& SmTextFileTestSeams() {
  static SmTextFileSeams seams;
  return seams;
}

namespace {

#ifndef _WIN32
SmFileStamp StampOf(const struct stat& status) {
  return SmFileStamp{static_cast<unsigned long long>(status.st_dev),
                     static_cast<unsigned long long>(status.st_ino), status.st_size,
                     status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
}
#endif

}  // namespace

std::optional<SmFileStamp> SmFileStampOf(const std::string& path) {
#ifdef _WIN32
  struct _stat64 status;
  if (_wstat64(QString::fromStdString(path).toStdWString().c_str(), &status) != 0) return {};
  return SmFileStamp{static_cast<unsigned long long>(status.st_dev),
                     static_cast<unsigned long long>(status.st_ino), status.st_size,
                     status.st_mtime * 1000000000LL};
#else
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return {};
  return StampOf(status);
#endif
}

namespace {

// An export holds its temporary file while the document records what it holds, which may wait
// for the clerk's answers and another station's lock: a day is longer than any export takes.
constexpr std::chrono::hours kExportInProgressAtMost{24};

// The permissions of a new text file, and of one its document recorded that stays under its
// temporary name (no other name being free), which a later export then never removes.
constexpr unsigned kTextFileMode = 0644;
constexpr unsigned kRecordedFileMode = 0444;

// What a file of the name that an export moved aside is called: its temporary file's name and
// this.
constexpr const char* kAsideSuffix = ".aside";
// How a temporary file's name begins: for an export that may record its file (the only name
// earlier versions gave), and for one that records nothing.
constexpr const char* kMayRecordLead = ".~";
constexpr const char* kRecordsNothingLead = ".-";
// The random characters of a temporary file's name.
constexpr size_t kRandomLength = 6;

// Another station's export that took our file out of the name while it looked at what it took
// gives it back at once; it is waited for this long at most.
constexpr int kGiveBackTries = 100;
constexpr std::chrono::milliseconds kGiveBackWait{10};

void At(SmTextFileStep step) {
  if (const auto& at = SmTextFileTestSeams().at) at(step);
}

unsigned ModeOf(const std::string& path) {
#ifdef _WIN32
  return QFileInfo(QString::fromStdString(path)).isWritable() ? kTextFileMode : kRecordedFileMode;
#else
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : kTextFileMode;
#endif
}

#ifndef _WIN32
// Locks the open file `fd` as flock() does; false with errno set.
bool LockFile(int fd, int operation) {
  if (SmTextFileTestSeams().withoutLocks) {
    errno = ENOLCK;
    return false;
  }
  return flock(fd, operation) == 0;
}
#endif

bool SetFileMode(const std::string& path, unsigned mode) {
#ifdef _WIN32
  return QFile::setPermissions(
      QString::fromStdString(path),
      (mode & 0200) ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner);
#else
  return chmod(path.c_str(), mode) == 0;
#endif
}

// A file held while an export works with it, wherever it stands meanwhile: the handle tells it
// from any other file, sets its permissions, and holds the lock by which other exports know that
// an export is at work with it (the system lets go of it when the process ends, however it
// ends). The export holds the file it wrote, and the file it takes out of the name while it
// looks at it. A file that cannot be opened (or is a link) is not held, and not locked.
class CHeldFile {
 public:
  explicit CHeldFile(const std::string& path) : m_path(path) {
#ifndef _WIN32
    m_fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return;
    LockFile(m_fd, LOCK_EX | LOCK_NB);
    struct stat status;
    if (fstat(m_fd, &status) == 0) m_identity = {status.st_dev, status.st_ino};
#endif
  }
  ~CHeldFile() {
#ifndef _WIN32
    if (m_fd >= 0) close(m_fd);
#endif
  }
  CHeldFile(const CHeldFile&) = delete;
  CHeldFile& operator=(const CHeldFile&) = delete;

  // Its permissions, wherever it is (at its first name where it cannot be told apart).
  void SetMode(unsigned mode) const {
#ifndef _WIN32
    if (m_fd >= 0 && fchmod(m_fd, mode) == 0) return;
#endif
    SetFileMode(m_path, mode);
  }
  // Whether the handle tells the file apart from any other (not where it cannot be opened).
  bool Tells() const {
    return m_fd >= 0;
  }
  // What it is now, wherever it stands; none where it is not held.
  std::optional<SmFileStamp> Stamp() const {
#ifndef _WIN32
    struct stat status;
    if (m_fd >= 0 && fstat(m_fd, &status) == 0) return StampOf(status);
#endif
    return std::nullopt;
  }
  bool IsAt(const std::string& path) const {
    const std::optional<SmFileStamp> there = SmFileStampOf(path);
    return Tells() && there && there->device == m_identity.first &&
           there->number == m_identity.second;
  }

 private:
  std::string m_path;
  int m_fd = -1;
  std::pair<unsigned long long, unsigned long long> m_identity;
};

enum class ExportState { AtWork, Ended, Unknown };

// Whether the export that wrote the temporary file at `path` is still at work: it holds a lock
// on the file while it is. Unknown where the file system keeps no such locks.
ExportState StateOf(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return ExportState::Unknown;
#else
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ExportState::Unknown;
  const bool locked = LockFile(fd, LOCK_SH | LOCK_NB);
  const int error = errno;
  close(fd);
  if (locked) return ExportState::Ended;
  return error == EWOULDBLOCK ? ExportState::AtWork : ExportState::Unknown;
#endif
}

// Gives the file `from` the name `to`, replacing what stands there; false with errno set.
bool RenameOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExW(QString::fromStdString(from).toStdWString().c_str(),
                  QString::fromStdString(to).toStdWString().c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  errno = GetLastError() == ERROR_FILE_NOT_FOUND ? ENOENT : EIO;
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

enum class Move { Moved, NameTaken, Failed };

#ifndef _WIN32
// A second name for the file `from`; false with errno set. A file system without links (FAT)
// refuses with EPERM.
bool Link(const std::string& from, const std::string& to) {
  if (SmTextFileTestSeams().withoutLink) {
    errno = EPERM;
    return false;
  }
  return link(from.c_str(), to.c_str()) == 0;
}

// A file system with neither a rename that never replaces nor links (FAT): the name is claimed by
// an empty file that only a free name lets us make, and the file is renamed over that claim
// while it is still ours. What another put at the name meanwhile is never replaced; a process
// killed between the two steps leaves the empty claim at the name.
Move MoveOverClaim(const std::string& from, const std::string& to) {
  const int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kTextFileMode);
  if (claim < 0) return errno == EEXIST ? Move::NameTaken : Move::Failed;
  struct stat claimed;
  const bool told = fstat(claim, &claimed) == 0;
  close(claim);
  const std::optional<SmFileStamp> there = SmFileStampOf(to);
  const bool ours =
      told && there && there->device == static_cast<unsigned long long>(claimed.st_dev) &&
      there->number == static_cast<unsigned long long>(claimed.st_ino) && there->size == 0;
  if (!ours) return Move::NameTaken;
  At(SmTextFileStep::Claimed);
  if (std::rename(from.c_str(), to.c_str()) == 0) return Move::Moved;
  const int error = errno;
  unlink(to.c_str());
  errno = error;
  return Move::Failed;
}
#endif

// Gives the file `from` the name `to` only when nothing stands at `to`, in one step of the file
// system: what another put there meanwhile is never replaced.
Move MoveWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExW(QString::fromStdString(from).toStdWString().c_str(),
                  QString::fromStdString(to).toStdWString().c_str(), 0))
    return Move::Moved;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Move::NameTaken
                                                                     : Move::Failed;
#else
#ifdef RENAME_NOREPLACE
  if (!SmTextFileTestSeams().withoutNoReplace) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return Move::Moved;
    if (errno == EEXIST) return Move::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Move::Failed;
  }
#endif
  // A file system without such a rename: a second link is made only at a free name.
  if (Link(from, to)) {
    unlink(from.c_str());
    return Move::Moved;
  }
  if (errno == EEXIST) return Move::NameTaken;
  return errno == EPERM || errno == ENOSYS || errno == ENOTSUP ? MoveOverClaim(from, to)
                                                               : Move::Failed;
#endif
}

enum class Exchange { Done, Missing, Unsupported, Failed };

// Exchanges the files at `a` and `b` in one step of the file system: each name holds a whole
// file throughout. Missing when either name holds none.
Exchange ExchangeFiles(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
  if (SmTextFileTestSeams().withoutExchange) return Exchange::Unsupported;
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
    return Exchange::Done;
  if (errno == ENOENT) return Exchange::Missing;
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? Exchange::Unsupported
                                                                : Exchange::Failed;
#else
  (void)a;
  (void)b;
  return Exchange::Unsupported;
#endif
}

// Where the file at `file` stays when it cannot take `target`'s name: the first free name of
// "<name>(n).<ext>" beside it, else where it is; empty when it is gone.
std::string KeepUnderAnotherName(const std::string& file, const QFileInfo& target) {
  const QString suffix = target.suffix().isEmpty() ? QString() : "." + target.suffix();
  const QString stem = target.absolutePath() + "/" +
                       (suffix.isEmpty() ? target.fileName() : target.completeBaseName());
  for (int n = 1; n < 100; ++n) {
    const std::string other = (stem + "(" + QString::number(n) + ")" + suffix).toStdString();
    const Move moved = MoveWithoutReplacing(file, other);
    if (moved == Move::Moved) return other;
    // Only a name that is taken is worth another try.
    if (moved == Move::Failed) break;
  }
  return QFile::exists(QString::fromStdString(file)) ? file : std::string();
}

// ---------------------------------------------------------------- the leftovers

// A leftover of an export that may have recorded it, kept beside under a name the clerk sees;
// where no such name can be taken it stays under its temporary name, read-only, so that it is
// named to a clerk this once. One that holds what its document recorded becomes a text file;
// one that may be recorded elsewhere keeps who may read it (it may be a file the clerk agreed to
// replace, readable by its owner alone).
std::optional<SmTextFileFound> KeepFound(const std::string& leftover, SmTextFileFound found,
                                         const QFileInfo& target) {
  const unsigned mode = ModeOf(leftover);
  found.path = KeepUnderAnotherName(leftover, target);
  if (found.path.empty()) return {};
  const bool underItsTemporaryName = found.path == leftover;
  if (!found.mayBeRecorded) {
    SetFileMode(found.path, underItsTemporaryName ? kRecordedFileMode : kTextFileMode);
  } else if (underItsTemporaryName) {
    SetFileMode(found.path, mode & ~0222u);
  }
  return found;
}

// The temporary file of an export that ended before its file took the name. A read-only one
// stays as it is: a file kept under its temporary name as its clerk was told (no other name was
// free), or one an earlier version left. One of an export that recorded nothing goes once older
// than an export could be at work. One of an export that may have recorded it is never removed:
// it is kept beside and named with what its document recorded, whatever its age, once its export
// has ended. Where the document knows nothing of it, or cannot tell, the data of another year
// or account set may hold its record: once older than an export could be at work, it is kept
// beside and named as a file that may be recorded.
std::optional<SmTextFileFound> TakeTemporary(const std::filesystem::path& leftover, bool mayRecord,
                                             ExportState state, const QFileInfo& target,
                                             const SmTextFileRecordOf& recordOf) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(leftover, error);
  if (error || !fs::is_regular_file(status)) return {};
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) return {};
  const fs::file_time_type written = fs::last_write_time(leftover, error);
  if (error) return {};
  const bool old = written < fs::file_time_type::clock::now() - kExportInProgressAtMost;
  if (!mayRecord) {
    if (old) fs::remove(leftover, error);
    return {};
  }
  const std::optional<std::string> record =
      recordOf ? recordOf(leftover.string()) : std::optional<std::string>();
  if (record && !record->empty()) {
    // Where the lock cannot tell, an export that recorded its file may still be at work.
    if (state == ExportState::Unknown && !old) return {};
    return KeepFound(leftover.string(), SmTextFileFound{{}, *record}, target);
  }
  if (!old) return {};
  return KeepFound(leftover.string(), SmTextFileFound{{}, {}, true}, target);
}

// The file that stood at the name, which an export that ended moved aside to replace it: it is
// not lost, but kept beside as it is and named to the clerk.
std::optional<SmTextFileFound> TakeAside(const std::filesystem::path& aside,
                                         const QFileInfo& target) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(aside, error))) return {};
  const std::string kept = KeepUnderAnotherName(aside.string(), target);
  if (kept.empty()) return {};
  return SmTextFileFound{kept, {}};
}

// The files exports to `target` left that ended before their files took the name: their
// temporary files (".~<name>." or ".-<name>." and six more characters), and what they moved
// aside (the same and ".aside"). Those of exports still at work stay as they are.
std::vector<SmTextFileFound> TakeLeftovers(const QFileInfo& target,
                                           const SmTextFileRecordOf& recordOf) {
  namespace fs = std::filesystem;
  const std::string fileName = target.fileName().toStdString();
  const auto prefixOf = [&](SmTextFileRecords records) {
    const std::string pattern = SmTextFileTemporaryName(fileName, records);
    return pattern.substr(0, pattern.size() - kRandomLength);
  };
  const std::string mayRecord = prefixOf(SmTextFileRecords::MayRecord);
  const std::string recordsNothing = prefixOf(SmTextFileRecords::Nothing);
  const size_t temporarySize = mayRecord.size() + kRandomLength;
  const size_t asideSize = temporarySize + std::string_view(kAsideSuffix).size();
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator entry(target.absolutePath().toStdString(), error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(mayRecord) && !name.starts_with(recordsNothing)) continue;
    if (name.size() == temporarySize || (name.size() == asideSize && name.ends_with(kAsideSuffix)))
      leftovers.push_back(*entry);
  }
  // An export's temporary file before what it moved aside: the batch's file is named first.
  std::sort(leftovers.begin(), leftovers.end());
  std::vector<SmTextFileFound> found;
  for (const fs::path& leftover : leftovers) {
    const ExportState state = StateOf(leftover.string());
    if (state == ExportState::AtWork) continue;
    const bool mayBeRecorded = leftover.filename().string().starts_with(mayRecord);
    const std::optional<SmTextFileFound> kept =
        leftover.string().ends_with(kAsideSuffix)
            ? TakeAside(leftover, target)
            : TakeTemporary(leftover, mayBeRecorded, state, target, recordOf);
    if (kept) found.push_back(*kept);
  }
  return found;
}

// ---------------------------------------------------------------- taking the name

enum class Take { Named, NotNamed };

Take MoveToFreeName(const std::string& temporary, const std::string& path) {
  if (MoveWithoutReplacing(temporary, path) != Move::Moved) return Take::NotNamed;
  At(SmTextFileStep::NameTaken);
  return Take::Named;
}

// What came out of the name is not the file the clerk agreed to replace: it goes back, and ours
// comes out again. Another station's export may hold ours for the moment it looks at what it
// took out in the same way: it gives it back then, and the exchange is made again.
Take GiveBack(const std::string& temporary, const std::string& path, const CHeldFile& ours) {
  for (int tries = 0; tries < kGiveBackTries; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(kGiveBackWait);
    if (ExchangeFiles(temporary, path) != Exchange::Done) break;
    if (ours.IsAt(temporary)) break;
  }
  return Take::NotNamed;
}

// Whether what moved aside to `aside` is the agreed file, held as `outgoing` before it moved.
// A disk may give a file another write time as it renames it (FAT through FUSE does): the held
// file is looked at before it moves, and known aside by its handle and its size. A file that
// cannot be held is looked at where it is.
bool AgreedFileAside(const std::string& aside, const CHeldFile& outgoing,
                     const SmFileStamp& agreed) {
  const std::optional<SmFileStamp> there = SmFileStampOf(aside);
  if (!outgoing.Tells()) return there == agreed;
  return there && outgoing.IsAt(aside) && there->size == agreed.size;
}

// A file system without an exchanging rename: what stands at the name moves aside to a name of
// our own and is looked at there, so that only the agreed file is replaced; for that moment the
// name holds no file. What moved aside goes back when it is not the agreed file, or stays
// beside when another file took the name meanwhile. It is held while it is aside, so that no
// other export takes it for one an export left; a file held at the name that is not the agreed
// one stays there.
Take ReplaceMovingAside(const std::string& temporary, const QFileInfo& target,
                        const SmFileStamp& agreed) {
  const std::string path = target.filePath().toStdString();
  // The name is the temporary file's, which no other export uses.
  const std::string aside = temporary + kAsideSuffix;
  if (SmFileStampOf(aside)) return Take::NotNamed;
  const CHeldFile outgoing(path);
  if (outgoing.Tells() && outgoing.Stamp() != agreed) return Take::NotNamed;
  if (!RenameOver(path, aside))
    return errno == ENOENT ? MoveToFreeName(temporary, path) : Take::NotNamed;
  At(SmTextFileStep::TookOut);
  const bool agreedOut = AgreedFileAside(aside, outgoing, agreed);
  if (agreedOut && MoveToFreeName(temporary, path) == Take::Named) {
    QFile::remove(QString::fromStdString(aside));
    return Take::Named;
  }
  if (MoveWithoutReplacing(aside, path) == Move::Moved) return Take::NotNamed;
  // Another file took the name meanwhile: the agreed file was to go; any other stays beside.
  if (agreedOut) {
    QFile::remove(QString::fromStdString(aside));
  } else {
    KeepUnderAnotherName(aside, target);
  }
  return Take::NotNamed;
}

// Replaces the agreed file at the name with ours, exchanging the two and looking at what came
// out, which is held meanwhile: no other export takes it for one an export left.
Take Replace(const std::string& temporary, const QFileInfo& target, const SmFileStamp& agreed,
             const CHeldFile& ours) {
  const std::string path = target.filePath().toStdString();
  const CHeldFile outgoing(path);
  switch (ExchangeFiles(temporary, path)) {
    case Exchange::Done:
      break;
    case Exchange::Missing:  // the agreed file went meanwhile
      return MoveToFreeName(temporary, path);
    case Exchange::Unsupported:
      return ReplaceMovingAside(temporary, target, agreed);
    case Exchange::Failed:
      return Take::NotNamed;
  }
  At(SmTextFileStep::TookOut);
  if (SmFileStampOf(temporary) != agreed) return GiveBack(temporary, path, ours);
  At(SmTextFileStep::NameTaken);
  QFile::remove(QString::fromStdString(temporary));
  return Take::Named;
}

// Gives our file the name as it stood when the clerk agreed, with the permissions it has there
// from the first moment.
Take TakeName(const std::string& temporary, const QFileInfo& target,
              const std::optional<SmFileStamp>& replacing, const CHeldFile& ours) {
  const std::string path = target.filePath().toStdString();
  const std::optional<SmFileStamp> there = SmFileStampOf(path);
  const bool replaces = replacing && there == replacing;
  if (there && !replaces) return Take::NotNamed;
  // The file it replaces keeps who may read it (a bank file readable by its owner alone).
  ours.SetMode(replaces ? ModeOf(path) : kTextFileMode);
  At(SmTextFileStep::BeforeTakingName);
  return replaces ? Replace(temporary, target, *replacing, ours) : MoveToFreeName(temporary, path);
}

// What stands under our temporary name in place of ours (another file that came out of the name
// and could not be given back) goes back to the name when it is free, else beside it.
void PutBackWhatCameOut(const std::string& temporary, const QFileInfo& target,
                        const CHeldFile& ours) {
  if (!ours.Tells() || ours.IsAt(temporary) || !SmFileStampOf(temporary)) return;
  if (MoveWithoutReplacing(temporary, target.filePath().toStdString()) != Move::Moved)
    KeepUnderAnotherName(temporary, target);
}

SmTextFileOutcome NotWritten(SmDbFailure why) {
  return why == SmDbFailure::DiskFull ? SmTextFileOutcome::DiskFull : SmTextFileOutcome::NotWritten;
}

}  // namespace

std::string SmTextFileTemporaryName(const std::string& fileName, SmTextFileRecords records) {
  const char* lead = records == SmTextFileRecords::MayRecord ? kMayRecordLead : kRecordsNothingLead;
  return lead + fileName + "." + std::string(kRandomLength, 'X');
}

std::optional<size_t> SmTextFileNameRoom(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  const std::string folder =
      QFile::encodeName(QFileInfo(QString::fromStdString(path)).absolutePath()).toStdString();
  const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) return std::nullopt;
  // The longest of the writer's names: what it moves aside, under its temporary name.
  const size_t added = SmTextFileTemporaryName({}).size() + std::string_view(kAsideSuffix).size();
  return static_cast<size_t>(nameMax) > added ? static_cast<size_t>(nameMax) - added : 0;
#endif
}

SmTextFileWrite SmWriteTextFileSafely(const std::string& path, const std::string& text,
                                      const std::optional<SmFileStamp>& replacing,
                                      const std::function<bool(const std::string&)>& agree,
                                      const SmTextFileRecordOf& recordOf,
                                      SmTextFileRecords records) {
  const QFileInfo target(QString::fromStdString(path));
  SmTextFileWrite result;
  result.found = TakeLeftovers(target, recordOf);
  // The temporary file only reserves a name beside the target; the text file writes it.
  QTemporaryFile reserved(
      target.absolutePath() + "/" +
      QString::fromStdString(SmTextFileTemporaryName(target.fileName().toStdString(), records)));
  if (!reserved.open()) {
    result.outcome = NotWritten(SmFileFailure(reserved));
    return result;
  }
  const std::string temporary = reserved.fileName().toStdString();
  reserved.close();
  const CHeldFile ours(temporary);
  // The file is whole on the disk before `agree` records anything; what `agree` refuses leaves
  // no file behind.
  CSmTextFile file;
  if (!file.Open(temporary, CSmTextFile::modeCreate | CSmTextFile::modeWrite)) return result;
  file.WriteString(text);
  if (!file.Flush() || !file.Close()) {
    result.outcome = NotWritten(SmSystemFailure(file.WriteError()));
    return result;
  }
  // What `agree` records may be seen before it returns, and the process may end right then: the
  // document tells a later export what it recorded of the file (`recordOf`).
  if (!agree(temporary)) {
    result.outcome = SmTextFileOutcome::Refused;
    return result;
  }
  reserved.setAutoRemove(false);
  const Take taken = TakeName(temporary, target, replacing, ours);
  PutBackWhatCameOut(temporary, target, ours);
  // The clerk is told where the file is, whatever another station's export did meanwhile.
  if (taken == Take::Named || ours.IsAt(path)) {
    result.outcome = SmTextFileOutcome::Written;
    return result;
  }
  const bool atTemporary = ours.Tells() ? ours.IsAt(temporary) : bool(SmFileStampOf(temporary));
  result.kept = atTemporary ? KeepUnderAnotherName(temporary, target) : std::string();
  if (result.kept.empty()) {
    result.outcome = SmTextFileOutcome::Gone;
    return result;
  }
  ours.SetMode(result.kept == temporary ? kRecordedFileMode : kTextFileMode);
  result.outcome = SmTextFileOutcome::KeptBeside;
  return result;
}

std::string SmTextFileKeptText(const std::string& path, const SmTextFileWrite& write) {
  if (write.outcome != SmTextFileOutcome::Gone)
    return FormatStr("文件不能保存为“%s”，已保存为“%s”。", path.c_str(), write.kept.c_str());
  return QFileInfo(QString::fromStdString(path)).absoluteDir().exists()
             ? FormatStr("文件不能保存为“%s”：它在保存时已被移走或删除。", path.c_str())
             : FormatStr("文件不能保存为“%s”：它所在的文件夹已被移走或删除。", path.c_str());
}

std::string SmTextFileFoundText(const std::string& path, const SmTextFileFound& found) {
  if (found.mayBeRecorded) {
    return FormatStr(
        "一次保存在取得文件名“%s”之前中断，留下的文件已保存为“%s”。它可能是某一年度"
        "或某一账套记录过的文件（例如某期银行付款数据的文件），请核对。",
        path.c_str(), found.path.c_str());
  }
  if (found.record.empty()) {
    return FormatStr("一次替换“%s”的保存曾经中断，被替换的文件已保存为“%s”。", path.c_str(),
                     found.path.c_str());
  }
  return FormatStr("它的文件在保存时中断，没有取得文件名“%s”，已保存为“%s”。", path.c_str(),
                   found.path.c_str());
}
