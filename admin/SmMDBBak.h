#pragma once
// The backup archive: every user table of one data file in a single file, and the restore of
// such a file into the data file. The archive is read in three modes: 0 the marker test, 1 the
// header, 2 the restore. A restore checks the whole archive first. On the data file it fills a
// side data file beside it in one transaction and only then copies it into the data file; on a
// server it drops and makes again the database's tables and fills them in one transaction of
// the database. A failure or a stop anywhere on the way leaves the data file as it was.
#include <functional>
#include <string>
#include <vector>

class CSmArchiveReader;
class CSmArchiveWriter;
class CSmDatabase;

class CSmMDBBak {
 public:
  // The nine bytes every archive begins with.
  static const std::string kMarker;

  // Fills the header from the application's data environment and the connection, which must
  // stay open while the object is used.
  explicit CSmMDBBak(CSmDatabase& db);
  virtual ~CSmMDBBak() = default;

  // Writes the archive of the connection (one consistent snapshot) to a temporary file in the
  // target's folder and renames it over the target.
  bool SaveBackup(const std::string& path);
  bool LoadBackup(const std::string& path, int mode);
  // The user tables, "SysTab", "SysCsTab" and "SmReportSQL" first; the count.
  int GetTableList(std::vector<std::string>& names);

  std::string m_markerRead;
  std::string m_dataFile;
  int m_moduleId = 0;
  int m_year = 0;
  std::string m_unitName;
  std::string m_operator;
  std::string m_time;  // "%Y年%m月%d日%H时%M分"
  std::string m_currentCode;
  std::string m_archiveCode;
  // Set when the user answered a restore's question with anything but Yes.
  bool m_declined = false;
  // Set when a restore refused the archive itself (damaged, a row that does not read, rows
  // that share a key the data file keeps once) and said so: the data file was not touched.
  bool m_archiveRefused = false;
  // Set when the restore stopped at a full disk or a read-only file or folder (the data file's
  // side file or its copy into the data file, the server's own disk) and said so: the data file
  // was not changed.
  bool m_stopped = false;
  // Set when the connection dropped as the server database's restore committed and no
  // connection came back to tell whether it was made: the restore has said so, and nothing more
  // is to be said or written of it.
  bool m_unsettled = false;
  // Backups of the data file load only in their own business year; the form structures
  // carried between data files load in any.
  bool m_checkYear = true;
  // A restore: written into the restored content in the transaction that fills it, so that it
  // is in place exactly when that content is; false fails the restore.
  std::function<bool(CSmDatabase& restored)> m_alongside;

 protected:
  bool WriteArchive(CSmArchiveWriter& out);
  virtual bool WriteTable(CSmArchiveWriter& out, const std::string& table);
  bool ReadArchive(CSmArchiveReader& in, int mode);
  bool ReadHeader(CSmArchiveReader& in);
  // Reads one table block; with `target` its rows are inserted there into the table of the
  // same name among `targetTables`, else only checked.
  bool RestoreTable(CSmArchiveReader& in, CSmDatabase* target,
                    const std::vector<std::string>* targetTables);
  bool Restore(CSmArchiveReader& in);

 private:
  // The data file: a side file filled and copied into the data file.
  bool RestoreFile(CSmArchiveReader& in, int tables);
  // A server database: its tables made again and filled in one transaction.
  bool RestoreDatabase(CSmArchiveReader& in, int tables);
  // The archive's tables into the tables of `target`, ending the transaction open on it:
  // committed when all went in.
  bool Fill(CSmArchiveReader& in, int tables, CSmDatabase& target);
  // The commit of the restore whose answer the dropped connection cut off, said in the restore's
  // words as the server told what became of it (made, it is no failure); false.
  bool TellCommitLookup(CSmDatabase& target);
  bool ReplaceFileWith(const std::string& sidePath);

  CSmDatabase& m_db;
};
