#pragma once
// "SQL语言数据维护" (template 795): free SQL text run on the open data file inside one
// transaction, run again and committed on the user's Yes, each time on a connection of the
// window's own; scripts are read from and saved to ".sql" files (GBK text).
#include <memory>
#include <string>
#include <vector>

#include "ui/SmDlg.h"

class QPlainTextEdit;
class CSmDatabase;

// The first keyword among the statements (SmSplitSqlScript) that would end, open or split the
// dialog's transaction or reach beyond the data file (COMMIT, ABORT, SAVEPOINT, ATTACH, ...),
// or that the server runs only outside a transaction (VACUUM, CREATE INDEX CONCURRENTLY, ...),
// upper-cased; empty when there is none. Every statement is read as it stands and as translated
// for the engine (`server`), in every reading the engine may give it (SmSqlStatementHeads).
std::string SmFindRefusedSqlKeyword(const std::vector<std::string>& statements, bool server);
// The first character among the statements, as they stand and as translated for the engine,
// that the way to the engine drops before the engine reads the statement (SmSqlDroppedCharacter);
// empty when there is none.
std::string SmFindDroppedSqlCharacter(const std::vector<std::string>& statements, bool server);

class CSmSqlDlg : public CSmDlg {
  Q_OBJECT
 public:
  CSmSqlDlg(CSmDatabase* db, QWidget* parent = nullptr);

  std::string GetSqlText() const;
  void SetSqlText(const std::string& text);
  // "&E.执行SQL": every statement in one transaction, kept only when the user agrees. Always
  // false: the dialog stays open.
  bool RunSql();
  // "&R.读取SQL" and "&W.保存SQL".
  void ReadScript();
  void SaveScript();

  bool OnCommand(unsigned id) override;
  bool ValidateAndSave() override { return RunSql(); }

 private:
  // A connection of the window's own to the data the program works on, for one run of the
  // statements: what they leave in their session (settings, roles, temporary tables, prepared
  // statements, session locks) ends with it, and the program's own session stays as its log-in
  // made it. Null, said to the user, when it does not open.
  std::unique_ptr<CSmDatabase> OpenRunConnection();
  // Runs the statements in the open transaction of `db` and appends to `rows` the number of
  // rows each changed; false at the first that fails.
  static bool RunStatements(CSmDatabase& db, const std::vector<std::string>& statements,
                            std::vector<long long>& rows);

  CSmDatabase* m_db;
  QPlainTextEdit* m_editor;
};
