#pragma once
// Writing a text file that another station may write at the same time, or that may replace a
// file the clerk agreed to replace: the text is whole on the disk before anything is recorded of
// it, and it takes its name only where nothing is lost by that.
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What stands at a path at one moment: the file itself (its device and number), its size and
// when it was last written. Two stamps are equal only for the same file, unchanged.
struct SmFileStamp {
  unsigned long long device = 0;
  unsigned long long number = 0;
  long long size = 0;
  long long writtenNs = 0;
  bool operator==(const SmFileStamp&) const = default;
};
// The stamp of what stands at `path` itself (a link is not followed); none when nothing does.
std::optional<SmFileStamp> SmFileStampOf(const std::string& path);

// How a text file written safely ended.
enum class SmTextFileOutcome {
  Written,     // the file has its name
  NotWritten,  // it could not be written whole: `agree` was not asked and nothing changed
  DiskFull,    // as NotWritten, because the disk is full or the file may grow no further
  Refused,     // `agree` refused: no file is left
  KeptBeside,  // `agree` agreed but the name could not be taken: the file is kept at `kept`
  Gone,        // `agree` agreed and the file was moved or removed meanwhile (with its folder or
               // by another station's export); it is nowhere the writer can tell
};
// What an export that ended before its file took the name (the program was killed) left, kept
// beside under a name the clerk sees: its file, which holds what its document recorded, or the
// file that stood at the name, which it had moved aside to replace it (`record` empty).
struct SmTextFileFound {
  std::string path;
  std::string record;  // in the clerk's words
  // A file of an export that may have recorded it, of which the document asked knows nothing
  // (or cannot tell): the data of another year or account set may hold its record.
  bool mayBeRecorded = false;
};
struct SmTextFileWrite {
  SmTextFileOutcome outcome = SmTextFileOutcome::NotWritten;
  std::string kept;                    // KeptBeside: where the file is
  std::vector<SmTextFileFound> found;  // to be named to the clerk, whatever the outcome
};
// What a document recorded, in the clerk's words, of the file an export wrote, found under the
// temporary path given: empty when it recorded nothing of that very file, none when it cannot
// tell.
using SmTextFileRecordOf = std::function<std::optional<std::string>(const std::string& temporary)>;

// Whether the export that writes a text file may record what the file holds in its document's
// data (a bank batch its file), or records nothing of it. The file's temporary name says which,
// so that an export of any year or account set that finds the file left behind knows one that
// nobody recorded: the data of another year or account set cannot be asked.
enum class SmTextFileRecords { Nothing, MayRecord };

// The name of the temporary file a text file named `fileName` is written to first (no folder),
// with "X" for each of its random characters: ".~<fileName>.XXXXXX" for an export that may
// record the file (the only name earlier versions gave), ".-<fileName>.XXXXXX" for one that
// records nothing.
std::string SmTextFileTemporaryName(const std::string& fileName,
                                    SmTextFileRecords records = SmTextFileRecords::MayRecord);

// The longest name, in bytes as the file system of the folder of `path` counts them, that a text
// file written there safely may have: the names the writer gives it on its way (its temporary
// name, the temporary name of what it moves aside, a free name "<name>(n).<ext>") must fit the
// file system too. None when the file system does not say.
std::optional<size_t> SmTextFileNameRoom(const std::string& path);

// Writes the text as a GBK text file through a temporary file ".~<name>.xxxxxx" in the same
// folder: the text is written whole and flushed to the disk first, then `agree` is asked with
// the temporary's path (it may record what the file holds, and which file it is), and only then
// does the file take the name's place, with the permissions it has there from the first moment:
// those of the file it replaces, else a new text file's. The name is taken only as it stood when
// the clerk agreed: free (`replacing` none), without replacing what another put there since, or
// still the very file `replacing` stamps; the file that stands there is exchanged with ours in
// one step, and what came out goes back when it is not that file. Once `agree` is asked the file
// is never deleted unless it refuses: when it cannot take the name it takes the first free name
// "<name>(1).<ext>", "<name>(2).<ext>" ... beside it, or when none is free stays under its
// temporary name, read-only. A free name is taken without replacing what another put there
// meanwhile on every file system: by a rename that never replaces, a second link, or where there
// is neither (FAT) by an empty file made there first that the file is renamed over. The outcome
// says where the file is when the writer returns.
// An export holds its file, and the file it takes out of the name while it looks at it, so that
// other exports know it is at work. `records` says whether `agree` may record the file; the
// temporary name tells it to later exports. First the files that exports to the same name left
// behind when they ended are dealt with, whatever export wrote them: a temporary file of an
// export that recorded nothing goes once older than an export could be at work. One of an
// export that may have recorded it is never removed: it is kept beside under such a free name
// (where none is free, under its temporary name, read-only) and returned in `found`, once: with
// what its document recorded (`recordOf`) as soon as its export has ended, else, once older
// than an export could be at work, as a file that may be recorded elsewhere. A read-only one
// stays as it is; a file that stood at the name and was moved aside (its temporary name and
// ".aside") is kept beside as it is and returned in `found`.
SmTextFileWrite SmWriteTextFileSafely(
    const std::string& path, const std::string& text, const std::optional<SmFileStamp>& replacing,
    const std::function<bool(const std::string& temporary)>& agree,
    const SmTextFileRecordOf& recordOf = {},
    SmTextFileRecords records = SmTextFileRecords::MayRecord);
// What the clerk is told of a file that could not take the name `path`: where it is kept, or
// that it was moved or removed (with its folder, when that is gone).
std::string SmTextFileKeptText(const std::string& path, const SmTextFileWrite& write);
// What the clerk is told of a file an earlier export to `path` left (after its record, when it
// has one), or of one that may be recorded elsewhere.
std::string SmTextFileFoundText(const std::string& path, const SmTextFileFound& found);

// Where a test reaches into SmWriteTextFileSafely: the renames a file system may lack, taken as
// missing, and a call at each step named.
enum class SmTextFileStep {
  BeforeTakingName,  // the file is recorded and about to take the name
  TookOut,           // the file that stood at the name came out, not yet looked at
  NameTaken,         // ours has just taken the name; what came out is still beside
  Claimed,           // without links: an empty file claims a free name, ours not yet over it
};
struct SmTextFileSeams {
  bool withoutExchange = false;   // no rename that exchanges two files
  bool withoutNoReplace = false;  // no rename that never replaces
  bool withoutLink = false;       // no hard links: link() refused with EPERM, as FAT refuses it
  std::function<void(SmTextFileStep)> at;
  bool withoutLocks = false;  // no file locks: flock() refused with ENOLCK
};
SmTextFileSeams& SmTextFileTestSeams();
