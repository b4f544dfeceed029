// Writing a text file safely, on a file system with an exchanging rename, on one without, and on
// one without a rename that never replaces either: what the file replaces and what it leaves
// when the file the clerk agreed to replace changed meanwhile, two writers at one name, what the
// writer is told when its file went meanwhile, and the files that exports which ended before
// their files took the name left, also a writer killed once it took the agreed file out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "core/SmTextFileSafely.h"
#include "tests/common/SmFatDisk.h"
#include "tests/common/SmStations.h"

namespace {

namespace fs = std::filesystem;

struct FileSystem {
  const char* name;
  bool withoutExchange;
  bool withoutNoReplace;
  bool withoutLink;
};
const FileSystem kFileSystems[] = {
    {"an exchanging rename", false, false, false},
    {"no exchanging rename", true, false, false},
    {"no rename that never replaces", true, true, false},
    {"no such renames and no links (FAT)", true, true, true},
};

// The file system the writer meets, and what happens at its steps, for the life of the object.
class CSeams {
 public:
  explicit CSeams(const FileSystem& system, std::function<void(SmTextFileStep)> at = {}) {
    SmTextFileTestSeams() = {system.withoutExchange, system.withoutNoReplace, system.withoutLink,
                             std::move(at)};
  }
  ~CSeams() { SmTextFileTestSeams() = {}; }
  CSeams(const CSeams&) = delete;
  CSeams& operator=(const CSeams&) = delete;
};

std::string Read(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "<none>";
  return file.readAll().toStdString();
}

void Write(const std::string& path, const std::string& bytes, QIODevice::OpenMode mode = {}) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

fs::perms Mode(const std::string& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

// Another station's file takes the name as its safe write does: whole, by a rename.
void RenameOnto(const std::string& path, const std::string& bytes) {
  Write(path + ".other", bytes);
  fs::rename(path + ".other", path);
}

class TextFileSafelyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  std::string Path(const std::string& name) const {
    return QDir(m_dir.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  // Every file of the folder, hidden ones too, with its text.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
      files[name.toStdString()] = Read(Path(name.toStdString()));
    return files;
  }
  void Clear() {
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
      QFile::remove(QDir(m_dir.path()).filePath(name));
  }
  // The file the clerk agreed to replace: readable by its owner alone, last written an hour ago.
  std::optional<SmFileStamp> Earlier(const std::string& path) {
    Write(path, "earlier\n");
    fs::permissions(path, fs::perms(0600));
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return SmFileStampOf(path);
  }

  QTemporaryDir m_dir;
};

TEST_F(TextFileSafelyTest, AStampTellsTheFileItselfUnchanged) {
  const std::string path = Path("bank.txt");
  EXPECT_FALSE(SmFileStampOf(path));
  const std::optional<SmFileStamp> before = Earlier(path);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size, 8);
  EXPECT_EQ(SmFileStampOf(path), before);
  ASSERT_EQ(symlink(path.c_str(), Path("link.txt").c_str()), 0);
  const std::optional<SmFileStamp> link = SmFileStampOf(Path("link.txt"));
  ASSERT_TRUE(link);
  EXPECT_NE(link->number, before->number) << "the link itself, not what it points to";
}

// What became of the file the clerk agreed to replace while the document recorded the new one,
// or in the moment before the new one takes the name: only that very file, unchanged, is
// replaced, and the new file takes its permissions; a file that is not it stays at the name and
// the new one is kept beside as a new text file.
TEST_F(TextFileSafelyTest, OnlyTheAgreedFileUnchangedIsReplaced) {
  struct Meanwhile {
    const char* what;
    std::function<void(const std::string& path)> change;
    const char* atTheName;  // nullptr: ours
    fs::perms mode[2];      // of the file at the name, by the moment of the change
  };
  const Meanwhile cases[] = {
      {"nothing", [](const std::string&) {}, nullptr, {fs::perms(0600), fs::perms(0600)}},
      {"written again in place, the same size",
       [](const std::string& path) { Write(path, "EARLIER\n"); },
       "EARLIER\n",
       {fs::perms(0600), fs::perms(0600)}},
      {"grown within one tick of the clock, its time put back",
       [](const std::string& path) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         Write(path, "+", QIODevice::Append);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       "earlier\n+",
       {fs::perms(0600), fs::perms(0600)}},
      {"replaced by another station's file",
       [](const std::string& path) { RenameOnto(path, "another's\n"); },
       "another's\n",
       {fs::perms(0644), fs::perms(0644)}},
      // Taken for the agreed one once the name is about to be taken.
      {"removed",
       [](const std::string& path) { fs::remove(path); },
       nullptr,
       {fs::perms(0644), fs::perms(0600)}},
  };
  const char* const kMoments[] = {"while recorded", "in the moment before"};
  const std::string path = Path("bank.txt");
  for (const FileSystem& system : kFileSystems) {
    for (const Meanwhile& c : cases) {
      for (const int moment : {0, 1}) {
        SCOPED_TRACE(std::string(system.name) + ": " + c.what + " " + kMoments[moment]);
        Clear();
        const std::optional<SmFileStamp> agreed = Earlier(path);
        const CSeams seams(system, [&](SmTextFileStep step) {
          if (moment == 1 && step == SmTextFileStep::BeforeTakingName) c.change(path);
        });
        const SmTextFileWrite written =
            SmWriteTextFileSafely(path, "batch 2\n", agreed, [&](const std::string&) {
              if (moment == 0) c.change(path);
              return true;
            });
        std::map<std::string, std::string> expected = {{"bank.txt", "batch 2\r\n"}};
        if (c.atTheName) {
          EXPECT_EQ(written.outcome, SmTextFileOutcome::KeptBeside);
          EXPECT_EQ(written.kept, Path("bank(1).txt"));
          EXPECT_EQ(Mode(written.kept), fs::perms(0644));
          expected = {{"bank.txt", c.atTheName}, {"bank(1).txt", "batch 2\r\n"}};
        } else {
          EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
        }
        EXPECT_EQ(Files(), expected) << "and nothing else beside";
        EXPECT_EQ(Mode(path), c.mode[moment]);
      }
    }
  }
}

// A new name is taken only while nothing stands there: another station's file that took it
// while the document recorded ours, or in the moment before ours takes it, stays, and ours is
// kept beside under the first name that is free; nothing else is left.
TEST_F(TextFileSafelyTest, AFreeNameIsTakenOnlyWhileFree) {
  enum class Taken { Never, WhileRecorded, BeforeTakingName, TheNextNameToo };
  const char* const kTaken[] = {"never taken", "taken while recorded", "taken in the moment before",
                                "the next name taken too"};
  const std::string path = Path("bank.txt");
  for (const FileSystem& system : kFileSystems) {
    for (const Taken taken :
         {Taken::Never, Taken::WhileRecorded, Taken::BeforeTakingName, Taken::TheNextNameToo}) {
      SCOPED_TRACE(std::string(system.name) + ", " + kTaken[static_cast<int>(taken)]);
      Clear();
      if (taken == Taken::TheNextNameToo) Write(Path("bank(1).txt"), "batch 1\r\n");
      const CSeams seams(system, [&](SmTextFileStep step) {
        if (step == SmTextFileStep::BeforeTakingName && taken >= Taken::BeforeTakingName)
          RenameOnto(path, "another's\n");
      });
      const SmTextFileWrite written =
          SmWriteTextFileSafely(path, "batch 2\n", std::nullopt, [&](const std::string&) {
            if (taken == Taken::WhileRecorded) RenameOnto(path, "another's\n");
            return true;
          });
      if (taken == Taken::Never) {
        EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
        EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"bank.txt", "batch 2\r\n"}}));
        EXPECT_EQ(Mode(path), fs::perms(0644));
        continue;
      }
      const std::string kept = taken == Taken::TheNextNameToo ? "bank(2).txt" : "bank(1).txt";
      std::map<std::string, std::string> expected = {{"bank.txt", "another's\n"},
                                                     {kept, "batch 2\r\n"}};
      if (taken == Taken::TheNextNameToo) expected["bank(1).txt"] = "batch 1\r\n";
      EXPECT_EQ(written.outcome, SmTextFileOutcome::KeptBeside);
      EXPECT_EQ(written.kept, Path(kept));
      EXPECT_EQ(Files(), expected);
      EXPECT_EQ(Mode(Path(kept)), fs::perms(0644));
    }
  }
}

// Two writers agreed to replace one file, and one is held at a step while the other writes
// whole: neither file replaces the other, each writer is told where its file is, and the agreed
// file goes. Where the file system exchanges, the name holds a whole file throughout; without
// that, it holds none for the moment the file at the name is moved aside.
TEST_F(TextFileSafelyTest, TwoWritersReplacingOneFileKeepBothFiles) {
  struct Case {
    const FileSystem& system;
    SmTextFileStep heldAt;
    const char* whileHeld;  // what the name holds while the first writer is held
    bool firstNamed;        // the first writer's file has the name, else the second's
  };
  const Case cases[] = {
      {kFileSystems[0], SmTextFileStep::BeforeTakingName, "earlier\n", false},
      {kFileSystems[1], SmTextFileStep::BeforeTakingName, "earlier\n", false},
      {kFileSystems[2], SmTextFileStep::BeforeTakingName, "earlier\n", false},
      {kFileSystems[3], SmTextFileStep::BeforeTakingName, "earlier\n", false},
      {kFileSystems[0], SmTextFileStep::TookOut, "first\r\n", true},
      {kFileSystems[1], SmTextFileStep::TookOut, "<none>", false},
      {kFileSystems[2], SmTextFileStep::TookOut, "<none>", false},
      {kFileSystems[3], SmTextFileStep::TookOut, "<none>", false},
  };
  const std::string path = Path("bank.txt");
  const auto agree = [](const std::string&) { return true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system.name) + (c.heldAt == SmTextFileStep::TookOut
                                                   ? ", held once the agreed file came out"
                                                   : ", held before taking the name"));
    Clear();
    const std::optional<SmFileStamp> agreed = Earlier(path);
    std::string whileHeld;
    SmTextFileWrite second;
    bool held = false;
    const CSeams seams(c.system, [&](SmTextFileStep step) {
      if (step != c.heldAt || held) return;
      held = true;
      whileHeld = Read(path);
      second = SmWriteTextFileSafely(path, "second\n", agreed, agree);
    });
    const SmTextFileWrite first = SmWriteTextFileSafely(path, "first\n", agreed, agree);
    ASSERT_TRUE(held);
    EXPECT_EQ(whileHeld, c.whileHeld);
    const SmTextFileWrite& named = c.firstNamed ? first : second;
    const SmTextFileWrite& beside = c.firstNamed ? second : first;
    EXPECT_EQ(named.outcome, SmTextFileOutcome::Written);
    EXPECT_EQ(beside.outcome, SmTextFileOutcome::KeptBeside);
    EXPECT_EQ(beside.kept, Path("bank(1).txt"));
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                           {"bank.txt", c.firstNamed ? "first\r\n" : "second\r\n"},
                           {"bank(1).txt", c.firstNamed ? "second\r\n" : "first\r\n"}}));
  }
}

// The files exports to the name left when they ended before their files took it, whose temporary
// names say whether their export may have recorded them (".~", as every earlier version named
// them) or recorded nothing (".-"). One that may be recorded is never removed: it is kept beside
// under a name the clerk sees and named, with what its document recorded (as a text file) as soon
// as its export has ended, whatever its age; where its document knows nothing of it (the data of
// another year or account set may) or cannot tell (a file it cannot read), as a file that may be
// recorded, keeping who may read it, once older than an export could be at work. One of no
// record goes once that old. A read-only one stays as it is (a recorded file kept under its
// temporary name, as its clerk was told), and so does the file of an export still at work.
TEST_F(TextFileSafelyTest, LeftoversThatMayHoldARecordAreNamedOthersGoWhenOld) {
  struct Leftover {
    const char* name;
    int hoursOld;
    unsigned mode;
    std::optional<std::string> record;  // what the document tells of it
    bool atWork;
    const char* after;  // "named", "may be", "gone" or "stays"
  };
  const Leftover leftovers[] = {
      {".~bank.txt.Rec001", 0, 0644, "第1期", false, "named"},
      {".~bank.txt.Rec002", 0, 0644, "第2期", true, "stays"},
      {".~bank.txt.Rec003", 30, 0600, "第3期", false, "named"},
      {".~bank.txt.Rec004", 30, 0444, "第4期", false, "stays"},
      {".~bank.txt.Non001", 25, 0444, "", false, "stays"},
      {".~bank.txt.Non002", 23, 0644, "", false, "stays"},
      {".~bank.txt.Non003", 25, 0644, "", true, "stays"},
      {".~bank.txt.Non004", 25, 0600, "", false, "may be"},
      {".~bank.txt.Unk001", 48, 0444, std::nullopt, false, "stays"},
      {".~bank.txt.Unk002", 48, 0644, std::nullopt, false, "may be"},
      {".~bank.txt.Unk003", 1, 0644, std::nullopt, false, "stays"},
      {".-bank.txt.Non005", 25, 0644, "", false, "gone"},
      {".-bank.txt.Non006", 23, 0644, "", false, "stays"},
      {".-bank.txt.Non007", 25, 0444, "", false, "stays"},
      {".-bank.txt.Non008", 25, 0644, "", true, "stays"},
  };
  std::map<std::string, std::optional<std::string>> records;
  std::vector<int> locks;
  for (const Leftover& l : leftovers) {
    const std::string path = Path(l.name);
    Write(path, l.name);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(l.hoursOld));
    fs::permissions(path, fs::perms(l.mode));
    records[l.name] = l.record;
    if (!l.atWork) continue;
    locks.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(locks.back(), LOCK_EX), 0);
  }
  const SmTextFileWrite written = SmWriteTextFileSafely(
      Path("bank.txt"), "batch 4\n", std::nullopt, [](const std::string&) { return true; },
      [&](const std::string& temporary) {
        return records.at(fs::path(temporary).filename().string());
      });
  for (const int lock : locks) close(lock);
  EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
  // What each leftover kept beside was named as, and its permissions there.
  std::map<std::string, std::string> named;
  std::map<std::string, fs::perms> modes;
  for (const SmTextFileFound& found : written.found) {
    const std::string leftover = Read(found.path);
    named[leftover] = found.mayBeRecorded ? "may be" : found.record;
    modes[leftover] = Mode(found.path);
    EXPECT_TRUE(found.path.starts_with(Path("bank(")) && found.path.ends_with(").txt"))
        << found.path;
  }
  std::map<std::string, std::string> expected;
  std::map<std::string, fs::perms> expectedModes;
  for (const Leftover& l : leftovers) {
    const std::string after = l.after;
    EXPECT_EQ(fs::exists(Path(l.name)), after == "stays") << l.name;
    if (after != "named" && after != "may be") continue;
    expected[l.name] = after == "named" ? *l.record : after;
    expectedModes[l.name] = fs::perms(after == "named" ? 0644 : l.mode);
  }
  EXPECT_EQ(named, expected);
  EXPECT_EQ(modes, expectedModes);
  EXPECT_EQ(Read(Path("bank.txt")), "batch 4\r\n");
}

// An export that records nothing of its file writes it under a temporary name that says so; one
// that may record it, under the name every earlier version gave.
TEST_F(TextFileSafelyTest, TheTemporaryNameSaysWhetherTheExportMayRecordTheFile) {
  for (const SmTextFileRecords records :
       {SmTextFileRecords::Nothing, SmTextFileRecords::MayRecord}) {
    Clear();
    std::string temporary;
    const SmTextFileWrite written = SmWriteTextFileSafely(
        Path("bank.txt"), "batch 1\n", std::nullopt,
        [&](const std::string& t) {
          temporary = fs::path(t).filename().string();
          return true;
        },
        {}, records);
    EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
    const char* lead = records == SmTextFileRecords::Nothing ? ".-" : ".~";
    EXPECT_TRUE(temporary.starts_with(std::string(lead) + "bank.txt.") && temporary.size() == 17)
        << temporary;
    EXPECT_EQ(SmTextFileTemporaryName("bank.txt", records), std::string(lead) + "bank.txt.XXXXXX");
  }
}

// Where the file system keeps no locks, a leftover's export cannot be told ended: a young one
// that holds what its document recorded stays as it is (its export may still be at work, its
// clerk about to be told where the file is), and is named once it is older than an export could
// be at work. Where the lock says its export ended, it is named at once.
TEST_F(TextFileSafelyTest, AYoungRecordedLeftoverWhoseLockCannotBeReadStays) {
  const struct {
    bool withoutLocks;
    int hoursOld;
    bool named;
  } cases[] = {{false, 1, true}, {true, 1, false}, {true, 25, true}};
  const std::string leftover = Path(".~bank.txt.Ab12Cd");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.withoutLocks ? "no locks, " : "locks, ") +
                 std::to_string(c.hoursOld) + " hours old");
    Clear();
    Write(leftover, "batch 1\r\n");
    fs::last_write_time(leftover,
                        fs::file_time_type::clock::now() - std::chrono::hours(c.hoursOld));
    SmTextFileTestSeams().withoutLocks = c.withoutLocks;
    const SmTextFileWrite written = SmWriteTextFileSafely(
        Path("bank.txt"), "batch 2\n", std::nullopt, [](const std::string&) { return true; },
        [](const std::string&) { return std::optional<std::string>("第1期"); });
    SmTextFileTestSeams() = {};
    EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
    std::map<std::string, std::string> expected = {{"bank.txt", "batch 2\r\n"}};
    expected[c.named ? "bank(1).txt" : ".~bank.txt.Ab12Cd"] = "batch 1\r\n";
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(written.found.size(), c.named ? 1u : 0u);
  }
}

// Without links, a free name is claimed by an empty file that ours is then renamed over: where
// that rename fails (here ours went in that moment), the claim is taken away again, and the
// name holds no file.
TEST_F(TextFileSafelyTest, AClaimOursCannotBeRenamedOverIsTakenAway) {
  const std::string path = Path("bank.txt");
  std::string temporary;
  const CSeams seams(kFileSystems[3], [&](SmTextFileStep step) {
    std::error_code error;
    if (step == SmTextFileStep::Claimed) fs::rename(temporary, Path("away.txt"), error);
  });
  const SmTextFileWrite written =
      SmWriteTextFileSafely(path, "batch 2\n", std::nullopt, [&](const std::string& t) {
        temporary = t;
        return true;
      });
  EXPECT_EQ(written.outcome, SmTextFileOutcome::Gone);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"away.txt", "batch 2\r\n"}}));
}

// A disk that gives a file another write time as it renames it (FAT through FUSE does): the
// agreed file, looked at before it is moved aside, is replaced all the same, and keeps who may
// read the file.
TEST_F(TextFileSafelyTest, TheAgreedFileIsReplacedWhereMovingItAsideGivesItAnotherTime) {
  const std::string path = Path("bank.txt");
  for (const FileSystem& system : {kFileSystems[1], kFileSystems[3]}) {
    SCOPED_TRACE(system.name);
    Clear();
    const std::optional<SmFileStamp> agreed = Earlier(path);
    std::string temporary;
    const CSeams seams(system, [&](SmTextFileStep step) {
      if (step == SmTextFileStep::TookOut)
        fs::last_write_time(temporary + ".aside", fs::file_time_type::clock::now());
    });
    const SmTextFileWrite written =
        SmWriteTextFileSafely(path, "batch 2\n", agreed, [&](const std::string& t) {
          temporary = t;
          return true;
        });
    EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"bank.txt", "batch 2\r\n"}}));
    EXPECT_EQ(Mode(path), fs::perms(0600));
  }
}

// The writer's file went meanwhile: removed before it took the name, taken from the name once it
// had it (what came out of the name in its place, another's file, goes back), or moved away
// with its folder. The writer says it is gone, and names the folder only when that went.
TEST_F(TextFileSafelyTest, AFileGoneMeanwhileIsToldSo) {
  ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
  const std::string path = Path("folder/bank.txt");
  struct Case {
    const char* what;
    bool replacing;
    std::function<void(SmTextFileStep step, const std::string& temporary)> meanwhile;
    const char* told;
    std::map<std::string, std::string> left;  // in the folder
  };
  const Case cases[] = {
      {"removed before it took the name",
       false,
       [](SmTextFileStep step, const std::string& temporary) {
         if (step == SmTextFileStep::BeforeTakingName) fs::remove(temporary);
       },
       "它在保存时已被移走或删除",
       {}},
      {"another's file came out of the name and ours was removed there",
       true,
       [&](SmTextFileStep step, const std::string&) {
         if (step == SmTextFileStep::BeforeTakingName) RenameOnto(path, "another's\n");
         if (step == SmTextFileStep::TookOut) fs::remove(path);
       },
       "它在保存时已被移走或删除",
       {{"bank.txt", "another's\n"}}},
      {"moved with its folder",
       false,
       [&](SmTextFileStep step, const std::string&) {
         if (step == SmTextFileStep::BeforeTakingName)
           fs::rename(Path("folder"), Path("folder-moved"));
       },
       "它所在的文件夹已被移走或删除",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("folder-moved"));
    fs::create_directory(Path("folder"));
    for (const auto& entry : fs::directory_iterator(Path("folder"))) fs::remove(entry.path());
    const std::optional<SmFileStamp> agreed =
        c.replacing ? Earlier(path) : std::optional<SmFileStamp>();
    std::string temporary;
    const CSeams seams(kFileSystems[0], [&](SmTextFileStep step) { c.meanwhile(step, temporary); });
    const SmTextFileWrite written =
        SmWriteTextFileSafely(path, "batch 2\n", agreed, [&](const std::string& t) {
          temporary = t;
          return true;
        });
    EXPECT_EQ(written.outcome, SmTextFileOutcome::Gone);
    EXPECT_EQ(SmTextFileKeptText(path, written), "文件不能保存为“" + path + "”：" + c.told + "。");
    std::map<std::string, std::string> left;
    if (fs::exists(Path("folder"))) {
      for (const auto& entry : fs::directory_iterator(Path("folder")))
        left[entry.path().filename().string()] = Read(entry.path().string());
    }
    EXPECT_EQ(left, c.left);
  }
}

// Once the writer's file has the name, it is written, whatever became of what came out of the
// name meanwhile: here another's file, not the agreed one, taken away from under the writer's
// temporary name before it could be given back (as another export would keep it beside where
// the file system keeps no locks).
TEST_F(TextFileSafelyTest, AFileThatHasTheNameIsWrittenWhateverBecameOfWhatCameOut) {
  const std::string path = Path("bank.txt");
  const std::optional<SmFileStamp> agreed = Earlier(path);
  std::string temporary;
  const CSeams seams(kFileSystems[0], [&](SmTextFileStep step) {
    if (step == SmTextFileStep::BeforeTakingName) RenameOnto(path, "another's\n");
    if (step == SmTextFileStep::TookOut) fs::rename(temporary, Path("bank(1).txt"));
  });
  const SmTextFileWrite written =
      SmWriteTextFileSafely(path, "batch 2\n", agreed, [&](const std::string& t) {
        temporary = t;
        return true;
      });
  EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"bank.txt", "batch 2\r\n"},
                                                         {"bank(1).txt", "another's\n"}}));
}

namespace {

// A writer in a process of its own that replaces the file `agreed` stamps at `path` on the file
// system given, records which file it wrote (told to the test), and is killed at `step`. Which
// file it recorded; none when it was not killed there.
std::optional<SmFileStamp> KillWriterAt(const FileSystem& system, SmTextFileStep step,
                                        const std::string& path,
                                        const std::optional<SmFileStamp>& agreed) {
  int recorded[2];
  if (pipe(recorded) != 0) return {};
  CSmStationFailures failures("the writer killed");
  const pid_t writer = SmForkStation(failures, [&] {
    close(recorded[0]);
    const CSeams seams(system, [&](SmTextFileStep at) {
      if (at == step) kill(getpid(), SIGKILL);
    });
    SmWriteTextFileSafely(path, "batch 1\n", agreed, [&](const std::string& temporary) {
      const std::optional<SmFileStamp> stamp = SmFileStampOf(temporary);
      return stamp && write(recorded[1], &*stamp, sizeof *stamp) == sizeof *stamp;
    });
    return 0;
  });
  close(recorded[1]);
  SmFileStamp stamp;
  const bool told = writer > 0 && read(recorded[0], &stamp, sizeof stamp) == sizeof stamp;
  close(recorded[0]);
  int status = 0;
  if (writer > 0) waitpid(writer, &status, 0);
  failures.FailTheTest();
  if (!told || !WIFSIGNALED(status)) return {};
  return stamp;
}

}  // namespace

// A writer killed once the file the clerk agreed to replace came out of the name, or once its
// own took the name and before what came out is removed. The next writer to that name names a
// file as the record only when it is the very file recorded (kept beside as a text file), and
// tells of the agreed file, which the killed writer moved aside, where it now is, as it was; the
// agreed file that an exchange left under the killed writer's temporary name is not named as the
// record: it keeps its permissions and stays there while young, and once old it is kept beside
// and named as a file that may be recorded, as the name of an export that records says.
TEST_F(TextFileSafelyTest, WhatAWriterKilledAfterTakingOutLeftIsToldApart) {
  struct Case {
    const FileSystem& system;
    SmTextFileStep step;
    int hoursOld;                                            // of the agreed file
    std::vector<std::pair<std::string, std::string>> found;  // the name kept and the record
    std::map<std::string, std::string> files;  // "~" for the killed writer's temporary name
  };
  const Case cases[] = {
      {kFileSystems[0],
       SmTextFileStep::TookOut,
       1,
       {},
       {{"bank.txt", "batch 2\r\n"}, {"~", "earlier\n"}}},
      {kFileSystems[0],
       SmTextFileStep::NameTaken,
       1,
       {},
       {{"bank.txt", "batch 2\r\n"}, {"~", "earlier\n"}}},
      {kFileSystems[0],
       SmTextFileStep::TookOut,
       48,
       {{"bank(1).txt", "may be"}},
       {{"bank.txt", "batch 2\r\n"}, {"bank(1).txt", "earlier\n"}}},
      {kFileSystems[1],
       SmTextFileStep::TookOut,
       1,
       {{"bank(1).txt", "第1期"}, {"bank(2).txt", ""}},
       {{"bank.txt", "batch 2\r\n"}, {"bank(1).txt", "batch 1\r\n"}, {"bank(2).txt", "earlier\n"}}},
      {kFileSystems[1],
       SmTextFileStep::NameTaken,
       1,
       {{"bank(1).txt", ""}},
       {{"bank.txt", "batch 2\r\n"}, {"bank(1).txt", "earlier\n"}}},
      {kFileSystems[2],
       SmTextFileStep::NameTaken,
       1,
       {{"bank(1).txt", ""}},
       {{"bank.txt", "batch 2\r\n"}, {"bank(1).txt", "earlier\n"}}},
      {kFileSystems[3],
       SmTextFileStep::TookOut,
       1,
       {{"bank(1).txt", "第1期"}, {"bank(2).txt", ""}},
       {{"bank.txt", "batch 2\r\n"}, {"bank(1).txt", "batch 1\r\n"}, {"bank(2).txt", "earlier\n"}}},
      {kFileSystems[3],
       SmTextFileStep::NameTaken,
       1,
       {{"bank(1).txt", ""}},
       {{"bank.txt", "batch 2\r\n"}, {"bank(1).txt", "earlier\n"}}},
  };
  const std::string path = Path("bank.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system.name) +
                 (c.step == SmTextFileStep::TookOut ? ", killed once the agreed file came out"
                                                    : ", killed once its file took the name") +
                 ", the agreed file " + std::to_string(c.hoursOld) + " hours old");
    Clear();
    ASSERT_TRUE(Earlier(path));
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(c.hoursOld));
    const std::optional<SmFileStamp> recorded =
        KillWriterAt(c.system, c.step, path, SmFileStampOf(path));
    ASSERT_TRUE(recorded) << "the writer recorded its file and was killed at the step";
    std::string temporary;  // the killed writer's, where it holds the agreed file
    for (const auto& [name, text] : Files()) {
      if (text == "earlier\n" && name.starts_with(".~bank.txt.") && name.size() == 17)
        temporary = name;
    }
    const CSeams seams(c.system);
    const SmTextFileWrite written = SmWriteTextFileSafely(
        path, "batch 2\n", SmFileStampOf(path), [](const std::string&) { return true; },
        [&](const std::string& leftover) {
          return std::optional<std::string>(SmFileStampOf(leftover) == recorded ? "第1期" : "");
        });
    EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
    std::vector<std::pair<std::string, std::string>> found;
    for (const SmTextFileFound& f : written.found)
      found.emplace_back(fs::path(f.path).filename().string(),
                         f.mayBeRecorded ? "may be" : f.record);
    EXPECT_EQ(found, c.found);
    std::map<std::string, std::string> expected;
    for (const auto& [name, text] : c.files) expected[name == "~" ? temporary : name] = text;
    EXPECT_EQ(Files(), expected);
    for (const auto& [name, text] : expected) {
      if (name == "bank.txt") continue;
      EXPECT_EQ(Mode(Path(name)), text == "earlier\n" ? fs::perms(0600) : fs::perms(0644))
          << name << ": the agreed file keeps its permissions, the recorded one is a text file";
    }
  }
}

// A file its document recorded that an export left is named to a clerk once: the next export
// keeps it beside and names it, and later exports name it no more. Where no other name is free
// it is named where it stands, under its temporary name, and left there as it is.
TEST_F(TextFileSafelyTest, ARecordedLeftoverIsNamedOnce) {
  const std::string path = Path("bank.txt");
  const std::string leftover = Path(".~bank.txt.Ab12Cd");
  const auto agree = [](const std::string&) { return true; };
  const auto recordOf = [](const std::string& temporary) -> std::optional<std::string> {
    return Read(temporary) == "batch 1\r\n" ? "第1期" : "";
  };
  for (const FileSystem& system : kFileSystems) {
    for (const bool nameFree : {true, false}) {
      SCOPED_TRACE(std::string(system.name) + (nameFree ? "" : ", no other name free"));
      Clear();
      Write(leftover, "batch 1\r\n");
      fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(48));
      for (int n = 1; !nameFree && n < 100; ++n)
        Write(Path("bank(" + std::to_string(n) + ").txt"), "other");
      const CSeams seams(system);
      std::vector<std::string> named;
      for (int round = 0; round < 3; ++round) {
        const SmTextFileWrite written =
            SmWriteTextFileSafely(path, "batch 2\n", SmFileStampOf(path), agree, recordOf);
        EXPECT_EQ(written.outcome, SmTextFileOutcome::Written) << "round " << round;
        for (const SmTextFileFound& found : written.found)
          named.push_back(fs::path(found.path).filename().string() + " " + found.record);
      }
      const std::string kept = nameFree ? "bank(1).txt" : ".~bank.txt.Ab12Cd";
      EXPECT_EQ(named, std::vector<std::string>{kept + " 第1期"});
      EXPECT_EQ(Read(Path(kept)), "batch 1\r\n");
      EXPECT_EQ(Read(path), "batch 2\r\n");
    }
  }
}

// On a real FAT disk (fusefat refuses links with EPERM, as the seams do): a free name is taken,
// the agreed file replaced (also when it is old, which the disk gives the time of the move as it
// moves it aside), a file whose free name another took meanwhile kept beside, and a recorded file
// an export left named once.
TEST_F(TextFileSafelyTest, OnAFatDiskAFreeNameIsTakenAndALeftoverNamedOnce) {
  const CSmFatDisk disk(m_dir.path().toStdString());
  if (!disk.Mounted()) GTEST_SKIP() << "No FAT disk could be mounted here: " << disk.WhyNot();
  Write(disk.Path("a.txt"), "a");
  EXPECT_NE(link(disk.Path("a.txt").c_str(), disk.Path("b.txt").c_str()), 0);
  EXPECT_EQ(errno, EPERM) << "as the seams refuse a link";
  ASSERT_TRUE(fs::remove(disk.Path("a.txt")));
  const std::string path = disk.Path("bank.txt");
  const auto agree = [](const std::string&) { return true; };
  SmTextFileWrite written = SmWriteTextFileSafely(path, "batch 1\n", std::nullopt, agree);
  EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
  written = SmWriteTextFileSafely(path, "batch 1\n", SmFileStampOf(path), agree);
  EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
  ASSERT_TRUE(CSmFatDisk::MakeTwoDaysOld(path)) << "the disk did not keep the file's age";
  // By an export that records nothing: the disk holds its temporary name too.
  written = SmWriteTextFileSafely(path, "batch 2\n", SmFileStampOf(path), agree, {},
                                  SmTextFileRecords::Nothing);
  EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
  EXPECT_EQ(disk.Files(), (std::map<std::string, std::string>{{"bank.txt", "batch 2\r\n"}}));
  {
    const std::string other = disk.Path("new.txt");
    SmTextFileTestSeams().at = [&](SmTextFileStep step) {
      if (step == SmTextFileStep::BeforeTakingName) RenameOnto(other, "another's\n");
    };
    written = SmWriteTextFileSafely(other, "batch 3\n", std::nullopt, agree);
    SmTextFileTestSeams() = {};
    EXPECT_EQ(written.outcome, SmTextFileOutcome::KeptBeside);
    EXPECT_EQ(written.kept, disk.Path("new(1).txt"));
  }
  const std::string leftover = disk.Path(".~bank.txt.Ab12Cd");
  Write(leftover, "batch 0\r\n");
  ASSERT_TRUE(CSmFatDisk::MakeTwoDaysOld(leftover)) << "the disk did not keep the file's age";
  const auto recordOf = [](const std::string& temporary) -> std::optional<std::string> {
    return Read(temporary) == "batch 0\r\n" ? "第0期" : "";
  };
  std::vector<std::string> named;
  for (int round = 0; round < 2; ++round) {
    written = SmWriteTextFileSafely(path, "batch 4\n", SmFileStampOf(path), agree, recordOf);
    EXPECT_EQ(written.outcome, SmTextFileOutcome::Written);
    for (const SmTextFileFound& found : written.found)
      named.push_back(fs::path(found.path).filename().string() + " " + found.record);
  }
  EXPECT_EQ(named, std::vector<std::string>{"bank(1).txt 第0期"});
  EXPECT_EQ(disk.Files(), (std::map<std::string, std::string>{{"bank.txt", "batch 4\r\n"},
                                                              {"bank(1).txt", "batch 0\r\n"},
                                                              {"new.txt", "another's\n"},
                                                              {"new(1).txt", "batch 3\r\n"}}));
}

}  // namespace
