/*
 * Lists what the log-in can open and carries out its changes, with no window of its own beyond
 * message boxes and a wait window. Folder books come from scanning a root folder's subfolders;
 * server sources come from the ODBC driver's data sources, each listed with the account sets its
 * saved login reaches. A year-file deletion passes its checks in a fixed order: operator,
 * administrator, opening the file, loading the operator, password, confirmation, then the drop. A
 * data source's setup is stored twice: in the data source's attributes and in the environment's
 * saved login, whose "host,port" ReadSetup splits back.
 */
#include "app/SmBookStore.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "app/SmEnvironment.h"
#include "app/SmOperator.h"
#include "core/SmDatabase.h"
#include "core/SmOdbcBackend.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitWnd.h"

namespace {

// Saved logins and the server account-set listing use this kind; TryServer uses kind 2 instead,
// since the data source may not exist yet.
constexpr int kServerKind = 1;  // data sources are reached through ODBC

// A year file's base name is exactly four digits: "1234" passes, "123" or "12a4" does not.
bool IsYearTitle(const QString& title) {
  if (title.size() != 4) return false;
  for (QChar c : title) {
    if (!c.isDigit()) return false;
  }
  return true;
}

// "host,port" of a setup (the host alone without a port).
std::string ServerOf(const SmDataSourceSetup& setup) {
  return setup.port.empty() ? setup.host : setup.host + "," + setup.port;
}

}  // namespace

// Every subfolder becomes a book, even one with no year files. Files match on the suffix, ignoring
// case, and on a four-digit base name, in name order.
std::vector<SmFolderBook> CSmBookStore::ListFolderBooks(const std::string& root,
                                                        const std::string& ext) {
  std::vector<SmFolderBook> books;
  const QDir rootDir(QString::fromStdString(root));
  for (const QFileInfo& set :
       rootDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    SmFolderBook book{set.fileName().toStdString(), set.filePath().toStdString(), {}};
    for (const QFileInfo& file : QDir(set.filePath()).entryInfoList(QDir::Files, QDir::Name)) {
      if (file.suffix().compare(QString::fromStdString(ext), Qt::CaseInsensitive) != 0) continue;
      if (IsYearTitle(file.completeBaseName())) book.files.push_back(file.filePath().toStdString());
    }
    books.push_back(std::move(book));
  }
  return books;
}

// Each account set is listed through the source's saved login, so a source with no saved login may
// show none.
std::vector<SmServerSource> CSmBookStore::ListServerSources(const std::string& ext) {
  std::vector<std::string> names;
  ListOdbcDataSourcesOfDriver(names, SmOdbcDriverName());
  std::vector<SmServerSource> sources;
  for (const std::string& name : names) {
    SmServerSource source{name, {}};
    SmListServerAccountSets(kServerKind, DataSourceLogin(name), ext, source.sets);
    sources.push_back(std::move(source));
  }
  return sources;
}

CSmConnInfo CSmBookStore::DataSourceLogin(const std::string& source) {
  return CSmEnvironment().SavedLogin(kServerKind, source);
}

CSmBookStore::Refused CSmBookStore::DeleteYearFile(const CSmEnvironment& env,
                                                   const std::string& source,
                                                   const std::string& file, const std::string& opno,
                                                   const std::string& typed) {
  if (opno.empty()) {
    SmMessageBox("未选择操作员！", SM_MB_OK | SM_MB_ICONERROR);
    return Refused::Operator;
  }
  if (opno != kAdministrator) {
    SmMessageBox(std::string("请选择系统管理操作员“") + kAdministrator + "”，并输入其口令！",
                 SM_MB_OK | SM_MB_ICONERROR);
    return Refused::Operator;
  }
  CSmOperator admin;
  {
    // The open happens on a copy so that the caller's environment keeps its own file. The copy is
    // closed before the drop, because an open file, this session's included, is not dropped.
    CSmEnvironment copy(env);
    if (!copy.OpenFile(source, file, kAdministrator, true)) return Refused::File;
    const bool found = admin.LoadByCode(kAdministrator, copy.GetDatabase());
    copy.Close();
    if (!found) {
      SmMessageBox("该年度文件中无操作员列表！", SM_MB_OK | SM_MB_ICONERROR);
      return Refused::File;
    }
  }
  // The password is checked against the administrator record read from the year file itself, not
  // from the current session.
  if (!admin.CheckPassword(typed, nullptr)) {
    SmMessageBox("系统操作员口令有误，请重输！", SM_MB_OK | SM_MB_ICONERROR);
    return Refused::Password;
  }
  if (SmMessageBox("真的要删除下列数据文件吗？\n\t" + file, SM_MB_YESNO | SM_MB_ICONQUESTION) !=
      SM_IDYES)
    return Refused::Declined;
  const int kind = env.GetDatabaseKind();
  bool dropped = false;
  {
    CSmWaitWnd wait;
    // An Access file (kind 0) is dropped with a bare kind-0 login; any other kind drops the
    // database through the data source's saved login.
    CSmDatabase dropper(kind);
    // A file that any session has open, this one's included, stays.
    dropped = dropper.DropDatabase(kind == 0 ? CSmConnInfo(0) : DataSourceLogin(source), file);
  }
  if (!dropped) {
    SmMessageBox("删除数据文件失败，可能是别人正在使用该数据文件！", SM_MB_OK | SM_MB_ICONERROR);
    return Refused::File;
  }
  SmMessageBox("下列数据文件已被删除！\n\t" + file, SM_MB_OK | SM_MB_ICONINFORMATION);
  return Refused::No;
}

bool CSmBookStore::DeleteDataSource(const std::string& name) {
  if (SmMessageBox("真的要删除“" + name + "”这个数据库连接吗？",
                   SM_MB_YESNO | SM_MB_ICONQUESTION) != SM_IDYES)
    return false;
  if (!SmConfigDataSource(SM_DSN_REMOVE, SmOdbcDriverName(), {"DSN=" + name})) {
    SmMessageBox("删除数据库连接失败，可能此连接正在被使用！", SM_MB_OK | SM_MB_ICONERROR);
    return false;
  }
  SmMessageBox("已成功删除数据库连接！", SM_MB_OK | SM_MB_ICONINFORMATION);
  return true;
}

SmDataSourceSetup CSmBookStore::ReadSetup(const std::string& source) {
  const CSmConnInfo login = DataSourceLogin(source);
  // Without a saved host the setup is "localhost" with no port. "srv,1433" splits into host "srv"
  // and port "1433"; with no comma the whole text is the host.
  SmDataSourceSetup setup{"localhost", {}, login.user, login.password};
  if (login.host.empty()) return setup;
  const size_t comma = login.host.find(',');
  setup.host = login.host.substr(0, comma);
  if (comma != std::string::npos) setup.port = login.host.substr(comma + 1);
  return setup;
}

bool CSmBookStore::TryServer(const SmDataSourceSetup& setup, std::string* reason) {
  // Reached by the driver and server directly: the data source may not exist yet.
  CSmConnInfo login(2);
  login.server = ServerOf(setup);
  login.user = setup.user;
  login.password = setup.password;
  CSmDatabase master(2);
  if (master.Open("master", login)) return true;
  if (reason) *reason = master.LastError();
  return false;
}

bool CSmBookStore::SaveDataSource(const std::string& name, const SmDataSourceSetup& setup,
                                  bool create) {
  const std::string server = ServerOf(setup);
  // The user goes into the data source too: another station that has saved no login for it is
  // offered that user.
  std::vector<std::string> attributes = {"DSN=" + name, "Server=" + server, "DataBase=master",
                                         "Username=" + setup.user};
  // The description is only written when the data source is made, and goes right after its DSN.
  if (create) attributes.insert(attributes.begin() + 1, "Description=SQL Server 数据源");
  if (!SmConfigDataSource(create ? SM_DSN_ADD : SM_DSN_CONFIG, SmOdbcDriverName(), attributes))
    return false;
  CSmConnInfo login(kServerKind);
  login.server = name;
  login.user = setup.user;
  login.password = setup.password;
  // The data source's name goes in as the server and "host,port" as the host, the form ReadSetup
  // splits apart again.
  login.host = server;
  return CSmEnvironment().WriteDbLogin(login);
}

SmDataSourceSetup CSmBookStore::NewSetup(const std::string& driver) {
  if (SmIsPgDriver(driver)) return {"localhost", "5432", "mill", {}};
  return {"localhost", {}, "sa", {}};
}

std::string CSmBookStore::NewDataSourceName() {
  std::vector<std::string> names;
  // The new name is derived from the names the driver's data sources already have.
  ListOdbcDataSourcesOfDriver(names, SmOdbcDriverName());
  return SmNewDataSourceName(names);
}
