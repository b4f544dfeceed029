#include "admin/SmSqlDlg.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/SmApp.h"
#include "app/SmOpLog.h"
#include "core/SmDatabase.h"
#include "core/SmPath.h"
#include "core/SmSqlDialectPg.h"
#include "core/SmSqlScript.h"
#include "core/SmString.h"
#include "core/SmTextFile.h"
#include "platform/SmMessage.h"
#include "ui/SmFieldFocus.h"
#include "ui/SmWaitWnd.h"

namespace {

constexpr int kEditorId = 1000;
constexpr int kReadId = 1063;
constexpr int kSaveId = 1064;
constexpr int kLogCode = 26;
constexpr const char* kFilter = "SQL语句(*.sql)";

// The words statements begin with that end, open or split the transaction the dialog keeps
// open in either engine (END and ABORT are the server's COMMIT and ROLLBACK, START its BEGIN),
// or reach beyond the data file. The server's PREPARE TRANSACTION also ends it.
constexpr const char* kRefused[] = {"BEGIN",    "START",  "COMMIT",    "END",
                                    "ROLLBACK", "ABORT",  "SAVEPOINT", "RELEASE",
                                    "ATTACH",   "DETACH", "VACUUM",    "PRAGMA"};

// The refused keywords a statement begins with; empty when it is not refused. The server runs
// an index made, rebuilt or dropped concurrently, and the rebuilding of all the indexes of a
// schema or a database, only outside a transaction.
std::string RefusedKeyword(const SmSqlHead& head, bool server) {
  const std::vector<std::string>& words = head.words;
  if (words.size() >= 2 && words[0] == "PREPARE" && words[1] == "TRANSACTION")
    return "PREPARE TRANSACTION";
  for (const char* refused : kRefused) {
    if (words[0] == refused) return words[0];
  }
  return server ? SmPgIndexAloneHead(words, head.options) : std::string();
}

// What the clerk reads when the statements run again changed other numbers of rows than when
// they were tried: one line for each that did. Empty when every one changed as many.
std::string RowsDifferMessage(const std::vector<long long>& tried,
                              const std::vector<long long>& run) {
  std::string lines;
  for (size_t i = 0; i < tried.size() && i < run.size(); ++i) {
    if (tried[i] != run[i])
      lines +=
          FormatStr("\n第%zu条语句：询问前%lld条记录，提交时%lld条记录", i + 1, tried[i], run[i]);
  }
  if (lines.empty()) return {};
  return "提交时SQL语句处理的记录数与询问前不同，数据可能已被另一工作站修改，本次修改没有保存！" +
         lines + "\n请重新执行SQL语句。";
}

std::string InitialFileName() {
  CSmApp* app = SmGetApp();
  return app ? app->m_env.GetUnitName() + ".sql" : std::string();
}

}  // namespace

std::string SmFindRefusedSqlKeyword(const std::vector<std::string>& statements, bool server) {
  const SmSqlReader reader = server ? SmSqlReader::Server : SmSqlReader::DataFile;
  for (const std::string& statement : statements) {
    for (const std::string& text : {statement, CSmDatabase::TranslateSQL(server, statement)}) {
      for (const SmSqlHead& head : SmSqlStatementHeads(text, reader)) {
        if (std::string word = RefusedKeyword(head, server); !word.empty()) return word;
      }
    }
  }
  return {};
}

std::string SmFindDroppedSqlCharacter(const std::vector<std::string>& statements, bool server) {
  const SmSqlReader reader = server ? SmSqlReader::Server : SmSqlReader::DataFile;
  for (const std::string& statement : statements) {
    for (const std::string& text : {statement, CSmDatabase::TranslateSQL(server, statement)}) {
      if (std::string dropped = SmSqlDroppedCharacter(text, reader); !dropped.empty())
        return dropped;
    }
  }
  return {};
}

CSmSqlDlg::CSmSqlDlg(CSmDatabase* db, QWidget* parent) : CSmDlg(795, parent), m_db(db) {
  setWindowTitle(QStringLiteral("SQL语言数据维护"));
  m_editor = new QPlainTextEdit(this);
  m_editor->setObjectName(QString::number(kEditorId));
  m_editor->setMinimumSize(520, 260);
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_editor, 0, 0, 1, 4);
  grid->addWidget(AddButton(kReadId, QStringLiteral("&R.读取SQL")), 1, 0);
  grid->addWidget(AddButton(kSaveId, QStringLiteral("&W.保存SQL")), 1, 1);
  grid->addWidget(AddButton(SM_IDOK, QStringLiteral("&E.执行SQL")), 1, 2);
  grid->addWidget(AddButton(SM_IDCANCEL, QStringLiteral("&X.关闭")), 1, 3);
  SetEnterMovesFocus(false);  // Enter breaks lines in the editor
}

std::string CSmSqlDlg::GetSqlText() const {
  return m_editor->toPlainText().toStdString();
}

void CSmSqlDlg::SetSqlText(const std::string& text) {
  m_editor->setPlainText(QString::fromStdString(text));
}

bool CSmSqlDlg::OnCommand(unsigned id) {
  if (id == kReadId) {
    ReadScript();
    return true;
  }
  if (id == kSaveId) {
    SaveScript();
    return true;
  }
  return CSmDlg::OnCommand(id);
}

void CSmSqlDlg::ReadScript() {
  const std::string path = SmGetOpenFileName("读取SQL", InitialFileName(), kFilter);
  if (path.empty()) return;
  CSmTextFile file;
  if (!file.Open(path, CSmTextFile::modeRead)) {
    SmMessageBox(FormatStr("不能读取文件“%s”！", path.c_str()), SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  SetSqlText(file.ReadAll());
  m_editor->setFocus();
}

void CSmSqlDlg::SaveScript() {
  const std::string text = GetSqlText();
  if (text.empty()) return;
  std::string path = SmGetSaveFileName("保存SQL", InitialFileName(), kFilter);
  if (path.empty()) return;
  if (GetPathExt(path).empty()) path += ".sql";
  CSmTextFile file;
  if (!file.Open(path, CSmTextFile::modeCreate | CSmTextFile::modeWrite)) {
    SmMessageBox(FormatStr("不能保存文件“%s”！", path.c_str()), SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  file.WriteString(text, true);
  m_editor->setFocus();
}

bool CSmSqlDlg::RunSql() {
  const std::string text = GetSqlText();
  const bool server = m_db && m_db->GetKind() != 0;
  const std::vector<std::string> statements =
      SmSplitSqlScript(text, server ? SmSqlReader::Server : SmSqlReader::DataFile);
  if (statements.empty() || !m_db) {
    SmMessageBox("没有要执行的SQL语句！", SM_MB_OK | SM_MB_ICONWARNING);
    m_editor->setFocus();
    return false;
  }
  if (const std::string word = SmFindRefusedSqlKeyword(statements, server); !word.empty()) {
    std::string text = FormatStr(
        "不能执行%s语句：语句由本窗口在一个事务中执行，提交与否在执行后询问。", word.c_str());
    if (word.ends_with(" CONCURRENTLY")) text += "去掉CONCURRENTLY即可在本窗口中执行。";
    return SmRefuse(text, m_editor);
  }
  if (const std::string dropped = SmFindDroppedSqlCharacter(statements, server); !dropped.empty()) {
    return SmRefuse(FormatStr("不能执行SQL语句：引号和注释以外的“%s”在送往服务器时会被去掉，"
                              "服务器执行的将不是所写的语句。",
                              dropped.c_str()),
                    m_editor);
  }
  // The statements are tried and taken back, so that the data is free while the question
  // waits; Yes runs them again, with their log row, in a transaction of their own. Another
  // station may change the data meanwhile: a second run that does not change the rows the
  // first one did (as far as their numbers tell) is taken back and said. Each run has a
  // connection of its own, so that the second starts where the first did.
  std::vector<long long> tried;
  {
    CSmWaitWnd wait;
    wait.Show();
    const std::unique_ptr<CSmDatabase> db = OpenRunConnection();
    if (!db || !db->BeginTrans()) return false;
    const bool ran = RunStatements(*db, statements, tried);
    db->Rollback();
    if (!ran) return false;
  }
  if (SmMessageBox("SQL语句处理完毕！提交吗？", SM_MB_YESNO | SM_MB_ICONQUESTION) != SM_IDYES)
    return false;
  CSmWaitWnd wait;
  wait.Show();
  const std::unique_ptr<CSmDatabase> db = OpenRunConnection();
  if (!db) return false;
  const bool kept = SmLoggedChange(
      db.get(), kLogCode,
      [&] {
        std::vector<long long> rows;
        if (!RunStatements(*db, statements, rows)) return false;
        const std::string differ = RowsDifferMessage(tried, rows);
        if (differ.empty()) return true;
        SmMessageBox(differ, SM_MB_OK | SM_MB_ICONWARNING);
        return false;
      },
      [&] { return FormatStr("执行SQL语句：%s", text.c_str()); });
  // The statements may have changed tables the program's connection knows the columns of.
  if (kept) m_db->ForgetCatalogue();
  return false;
}

std::unique_ptr<CSmDatabase> CSmSqlDlg::OpenRunConnection() {
  auto db = std::make_unique<CSmDatabase>(m_db->GetKind());
  if (db->Open(m_db->GetFileName(true), m_db->GetConnInfo())) return db;
  SmMessageBox(SmConnectFailureReport("不能连接数据库，SQL语句没有执行！", db->LastError()),
               SM_MB_OK | SM_MB_ICONERROR);
  return nullptr;
}

bool CSmSqlDlg::RunStatements(CSmDatabase& db, const std::vector<std::string>& statements,
                              std::vector<long long>& rows) {
  for (const std::string& statement : statements) {
    if (!db.ExecuteSQL(statement, statement)) return false;
    rows.push_back(db.RowsChanged());
  }
  return true;
}
