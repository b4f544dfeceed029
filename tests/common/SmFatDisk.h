#pragma once
// A FAT file system of its own through FUSE, mounted in "<folder>/fat" for the life of the
// object: neither the exchanging rename nor the one that never replaces, nor hard links, and it
// gives a file the time of a rename as it renames it. Where it cannot be mounted (no /dev/fuse,
// as in most containers, or no fusefat and mkfs.vfat, which scripts/setup.sh installs), why not.
// The disk answers one request at a time, in the order they came. The system tells it that a file
// was closed only after the close has returned, and a file removed or renamed over while open is
// kept under a hidden name (".fuse_hidden...") until the disk has heard of its last close: with
// requests answered side by side, a look at the folder may be answered before that close, and
// find such a file that is gone a moment later. In order, what a test finds is what the program
// left: a hidden file there is one whose handle the program still holds.
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFile>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

class CSmFatDisk {
 public:
  explicit CSmFatDisk(const std::string& folder) : m_mount(folder + "/fat") {
    const std::string image = folder + "/fat.img";
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      m_whyNot = "/dev/fuse cannot be opened";
      return;
    }
    if (!Run("command -v fusefat && command -v mkfs.vfat && command -v fusermount")) {
      m_whyNot = "fusefat, mkfs.vfat or fusermount is not installed";
      return;
    }
    std::filesystem::create_directory(m_mount);
    if (!Run("truncate -s 8M '" + image + "' && mkfs.vfat '" + image + "'") ||
        !Run("fusefat -s -o rw+ '" + image + "' '" + m_mount + "'")) {
      m_whyNot = "fusefat could not mount a FAT image";
      return;
    }
    struct statfs mounted;
    constexpr long kFuseMagic = 0x65735546;
    if (statfs(m_mount.c_str(), &mounted) != 0 || mounted.f_type != kFuseMagic) {
      m_whyNot = "the mounted folder is no FUSE file system";
      return;
    }
    m_mounted = true;
  }
  ~CSmFatDisk() {
    if (m_mounted) Run("fusermount -u -z '" + m_mount + "'");
  }
  CSmFatDisk(const CSmFatDisk&) = delete;
  CSmFatDisk& operator=(const CSmFatDisk&) = delete;

  bool Mounted() const { return m_mounted; }
  const std::string& WhyNot() const { return m_whyNot; }
  const std::string& Folder() const { return m_mount; }
  std::string Path(const std::string& name) const { return m_mount + "/" + name; }
  // Every file on the disk, with its bytes ("<none>" where it cannot be read).
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_mount)) {
      QFile file(QString::fromStdString(entry.path().string()));
      files[entry.path().filename().string()] =
          file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<none>";
    }
    return files;
  }
  // Makes the file at `path` two days old, as the disk keeps it: the write time only when the
  // access time is set with it. False when the disk did not keep the age.
  static bool MakeTwoDaysOld(const std::string& path) {
    const timespec twoDaysBack{time(nullptr) - 48 * 3600, 0};
    const timespec times[2] = {twoDaysBack, twoDaysBack};
    struct stat aged;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && stat(path.c_str(), &aged) == 0 &&
           aged.st_mtime <= twoDaysBack.tv_sec + 2;
  }

 private:
  static bool Run(const std::string& command) {
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
  }
  std::string m_mount;
  std::string m_whyNot;
  bool m_mounted = false;
};
