/*
 * Builds the operation-log query dialog, where CSmLogQueryDlg lays out year, month, day, computer,
 * operator, module and operation combo boxes over a CSmLogTaskList. Each choice in a combo
 * rewrites one of the list's filter fields and calls Refill. Refill reads the SmTask sessions that
 * match TaskCondition. When m_useLogRows is set, it keeps only the sessions that ListTaskNumbers
 * reports for LogCondition. Delete on the list runs SmClearTasks, which removes each session with
 * its SmLog rows inside one logged change, and TellClearing then reports the result. OnInitDialog
 * fills the combos before the first Refill, because FillDays and FillOperations may blank the
 * period's day or clear m_operation.
 */
#include "forms/SmLogQueryDlg.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <unordered_set>

#include "app/SmApp.h"
#include "app/SmDataType.h"
#include "core/SmDatabase.h"
#include "core/SmDate.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmWaitCursor.h"
#include "ui/SmWaitWnd.h"

namespace {

// Operation code that SmClearTasks hands to SmLoggedChange.
constexpr int kClearTasksCode = 11;

// A text from the user inside quotes of a statement.
std::string SqlTextOf(const CSmDatabase* db, const std::string& text) {
  // With a database, the database's own quoting is used. Without one, each single quote is
  // doubled, so O'Neil becomes O''Neil.
  return db ? db->SqlText(text) : ReplaceAll(text, "'", "''");
}

// "%s.%s.%s %s:%s:%s" of a stored time.
std::string StartText(const std::string& t) {
  // A part that starts beyond the text comes out empty instead of throwing, and a part cut short
  // just comes out shorter. A 14-character time gives year.month.day hour:minute:second, while an
  // empty time gives ".. ::".
  auto part = [&t](size_t from, size_t count) {
    return from < t.size() ? t.substr(from, count) : std::string();
  };
  return part(0, 4) + "." + part(4, 2) + "." + part(6, 2) + " " + part(8, 2) + ":" + part(10, 2) +
         ":" + part(12, 2);
}

// The session numbers of a " %d " list.
std::unordered_set<int> ParseTaskNumbers(const std::string& list) {
  std::unordered_set<int> numbers;
  const char* at = list.c_str();
  char* end = nullptr;
  // strtol skips leading blanks and stops at the first non-digit. The loop ends when nothing was
  // parsed, which leaves end at at. For example, " 12 7 12 " yields {12, 7}, because the set drops
  // duplicates.
  for (long n = std::strtol(at, &end, 10); end != at; n = std::strtol(at, &end, 10)) {
    numbers.insert(static_cast<int>(n));
    at = end;
  }
  return numbers;
}

// "%d " of each session: the sessions as the log row names them.
std::string TaskList(const std::vector<int>& tasks) {
  std::string list;
  // {12, 7} gives "12 7 ", so the last number also gets a trailing blank. TellClearing trims it,
  // but the log row text keeps it.
  for (int task : tasks) list += FormatStr("%d ", task);
  return list;
}

// One session and its log rows deleted in a nested transaction of `db`. False when the engine
// refused (`refusal` gets its reason) or, with `stopped` set and the failure reported, when the
// disk, the file or the connection failed; `found` tells whether there was anything to delete.
bool DeleteSession(int task, CSmDatabase* db, bool& found, bool& stopped, std::string& refusal) {
  // found is reset for each session and becomes true if either table lost at least one row.
  found = false;
  // Each session runs in its own transaction, so a refused delete rolls back only that session and
  // leaves its SmTask and SmLog rows whole.
  return SmRunInTransaction(db, [&] {
    for (const char* table : {"SmTask", "SmLog"}) {
      // SmTask is deleted first, then SmLog. The first failed statement ends the lambda with
      // false, which rolls back both deletes.
      if (db->ExecuteSQL(FormatStr("Delete From %s Where nTask=%d", table, task), {}, 128, false)) {
        found = found || db->RowsChanged() > 0;
        continue;
      }
      const SmDbFailure failure = db->LastFailure();
      // Only Other and Duplicate failures count as refusals that the caller skips past. Any other
      // kind of failure stops the whole clearing and is reported here, once.
      stopped = failure != SmDbFailure::Other && failure != SmDbFailure::Duplicate;
      if (stopped) db->ReportLastFailure();
      // The engine's message is kept in both cases, but the caller uses it only for refusals.
      refusal = db->LastError();
      return false;
    }
    return true;
  });
}

// What the clerk reads once the clearing's change has ended.
void TellClearing(bool stored, const SmClearedTasks& result) {
  // When nothing was stored and nothing was cleared, no save failure is shown, and only the
  // refused sessions, if any, are listed below.
  if (!stored && !result.cleared.empty()) {
    // The row or the commit failed, and has been said: nothing was deleted.
    SmMessageBox("清除任务没有保存，所选任务均未删除！", SM_MB_ICONERROR);
    return;
  }
  if (result.refused.empty()) return;
  // The reason shown is the engine message for the first refused session. For example, if sessions
  // 3 and 5 are refused, the message comes from session 3.
  std::string text = "下列任务未能清除：" + TrimChars(TaskList(result.refused));
  if (!result.reason.empty()) text += "\n" + result.reason;
  SmMessageBox(text, SM_MB_ICONWARNING);
}

}  // namespace

// result is emptied first, so a null database returns false with empty lists. The body returns
// false, which aborts the whole change, either when a session stops it or when nothing was
// cleared. The second lambda builds the log row from result.cleared, so the row names only the
// sessions that were deleted.
bool SmClearTasks(const std::vector<int>& tasks, CSmDatabase* db, SmClearedTasks& result) {
  result = {};
  if (!db) return false;
  return SmLoggedChange(
      db, kClearTasksCode,
      [&] {
        for (int task : tasks) {
          bool found = false;
          bool stopped = false;
          std::string refusal;
          CSmWaitWnd::KeepPainted();
          if (DeleteSession(task, db, found, stopped, refusal)) {
            // A session another station cleared meanwhile is not this change's to log.
            if (found) result.cleared.push_back(task);
            continue;
          }
          // A stop ends the loop at once, and the change then fails as a whole.
          if (stopped) return false;
          result.refused.push_back(task);
          // Only the first refusal's reason is kept.
          if (result.reason.empty()) result.reason = refusal;
        }
        return !result.cleared.empty();
      },
      [&] { return "清除任务：" + TaskList(result.cleared); });
}

// ---------------------------------------------------------------- CSmLogTaskList

CSmLogTaskList::CSmLogTaskList(QWidget* parent) : CSmListCtrl(parent) {
  // The object name carries kListId, the id under which the dialog's controls are named.
  setObjectName(QString::number(CSmLogQueryDlg::kListId));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  setStyleSheet("QTreeView::item { border-bottom: 1px solid #d0d0d0; }");  // grid lines
  SetDatabase(GetSmDatabase());
  Initialize();
  SetColumns({50, 170, 160, 150}, {"任务号", "开始时间", "机器名", "用户名"});
  // A double-click goes through Open, which sends SM_ID_OK to the enclosing dialog.
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { Open(); });
}

std::string CSmLogTaskList::TaskCondition() const {
  CSmDatabase* db = GetSmDatabase();
  // A period shorter than 8 characters, or one whose day is two blanks, filters on the first 6
  // characters of sT1. Otherwise the filter uses the first 8. For example, "YYYYMM  " gives Where
  // Left(sT1,6)='YYYYMM'. The day is read only when the period has 8 characters.
  const bool wholeMonth = m_period.size() < 8 || m_period.substr(6, 2) == "  ";
  std::string where = wholeMonth
                          ? "Where Left(sT1,6)='" + SqlTextOf(db, m_period.substr(0, 6)) + "'"
                          : "Where Left(sT1,8)='" + SqlTextOf(db, m_period.substr(0, 8)) + "'";
  // An empty computer adds no condition.
  if (!m_computer.empty()) where += " And sComputer='" + SqlTextOf(db, m_computer) + "'";
  return where;
}

std::string CSmLogTaskList::LogCondition() const {
  CSmDatabase* db = GetSmDatabase();
  std::string condition;
  if (!m_operator.empty()) condition += " And sOp='" + SqlTextOf(db, m_operator) + "'";
  // atoi reads the leading code of a "code name" text, so "305 X" gives 305.
  const int code = std::atoi(m_operation.c_str());
  // A non-blank operation filters on its exact code. Otherwise the filter is the module's range,
  // so module 3 gives 300 up to but not including 400.
  if (!TrimChars(m_operation).empty()) {
    condition += FormatStr(" And nTaskID=%d", code);
  } else {
    const int module = std::atoi(m_module.c_str());
    condition += FormatStr(" And nTaskID>=%d And nTaskID<%d", module * 100, (module + 1) * 100);
  }
  // Each branch appends at least one " And ..." clause. Dropping the first five characters, " And
  // ", therefore leaves a well-formed Where clause.
  return "Where " + condition.substr(5);
}

void CSmLogTaskList::Refill() {
  const CSmWaitCursor busy;
  clear();
  CSmDatabase* db = GetSmDatabase();
  CSmOpLogArray tasks;
  CSmOpLog::QueryTasks(TaskCondition(), "Order By nTask", db, &tasks);
  std::unordered_set<int> withRows;
  // Only with log rows on are the sessions that have matching SmLog rows fetched into
  // m_taskNumbers and parsed. Sessions outside that set are then skipped.
  if (m_useLogRows) {
    CSmLogRow::ListTaskNumbers(LogCondition(), m_taskNumbers, db);
    withRows = ParseTaskNumbers(m_taskNumbers);
  }
  for (const CSmOpLog& task : tasks) {
    if (m_useLogRows && !withRows.count(task.nTask)) continue;
    // The cells follow the column order given to SetColumns in the constructor.
    AddRow({std::to_string(task.nTask), StartText(task.sT1), task.sComputer, task.sUser}, 0);
  }
}

int CSmLogTaskList::TaskOfRow(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // A missing row gives 0, and so does a first cell that is not a number, through toInt.
  return item ? item->text(0).toInt() : 0;
}

std::vector<int> CSmLogTaskList::Tasks() const {
  std::vector<int> tasks;
  for (int row = 0; row < RowCount(); ++row) tasks.push_back(TaskOfRow(row));
  return tasks;
}

std::vector<int> CSmLogTaskList::SelectedTasks() const {
  std::vector<int> tasks;
  for (int row = 0; row < RowCount(); ++row) {
    if (topLevelItem(row)->isSelected()) tasks.push_back(TaskOfRow(row));
  }
  return tasks;
}

// Only the first row carrying the number is selected and scrolled to. If no row matches, the
// selection is simply left cleared.
void CSmLogTaskList::SelectTask(int task) {
  clearSelection();
  for (int row = 0; row < RowCount(); ++row) {
    if (TaskOfRow(row) != task) continue;
    QTreeWidgetItem* item = topLevelItem(row);
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
    return;
  }
}

// Actions are matched by their data id, so the removal does not depend on where they sit in the
// menu.
void CSmLogTaskList::CustomizeContextMenu(QMenu* popup) {
  for (QAction* action : popup->actions()) {
    switch (action->data().toInt()) {
      case SM_ID_LIST_ADD:
      case SM_ID_LIST_MODIFY:
      case SM_ID_EDIT_CUT:
      case SM_ID_EDIT_COPY:
      case SM_ID_EDIT_PASTE:
        popup->removeAction(action);
        break;
      default:
        break;
    }
  }
}

bool CSmLogTaskList::IsCommandEnabled(unsigned id) {
  switch (id) {
    case SM_ID_LIST_ADD:
    case SM_ID_LIST_MODIFY:
    case SM_ID_EDIT_CUT:
    case SM_ID_EDIT_COPY:
    case SM_ID_EDIT_PASTE:
      return false;
    case SM_ID_LIST_OPEN:
      // Open needs exactly one selected row.
      return selectedItems().size() == 1;
    case SM_ID_LIST_DELETE:
      // Delete is enabled whenever the list has rows. With nothing selected, Delete clears nothing
      // and shows no message.
      return RowCount() > 0;
    default:
      return CSmListCtrl::IsCommandEnabled(id);
  }
}

void CSmLogTaskList::Open() {
  // Opening is passed to the window's dialog as SM_ID_OK. Outside a CSmDlg, nothing happens.
  if (auto* dlg = qobject_cast<CSmDlg*>(window())) dlg->OnCommand(SM_ID_OK);
}

void CSmLogTaskList::Delete() {
  CSmDatabase* db = GetSmDatabase();
  CSmApp* app = SmGetApp();
  // The session this run logs under cannot be deleted. Without an app, this value is 0, and no
  // session is held back.
  const int current = app ? app->m_opLog.nTask : 0;
  // With no selection, FirstSelected is negative, so it is clamped to 0 and the top row gets
  // reselected.
  const int position = std::max(FirstSelected(), 0);
  std::vector<int> tasks = SelectedTasks();
  // std::erase removes every occurrence of the current session and returns how many it removed.
  const bool keptCurrent = std::erase(tasks, current) > 0;
  SmClearedTasks result;
  bool stored = false;
  // When only the current session was selected, nothing is cleared and stored stays false.
  if (!tasks.empty()) {
    const CSmWaitWnd busy;
    stored = SmClearTasks(tasks, db, result);
  }
  // This message comes after the clearing but before TellClearing's report. The current session is
  // then selected again.
  if (keptCurrent) {
    SmMessageBox("不能删除当前任务！", SM_MB_OK | SM_MB_ICONERROR);
    SelectTask(current);
  }
  TellClearing(stored, result);
  // Without a stored change, the list is not refilled.
  if (!stored) return;
  Refill();
  if (RowCount() > 0) {
    // The row at the old first-selected position is reselected, clamped to the last row. For
    // example, position 5 in a refilled list of 3 rows selects row 2.
    QTreeWidgetItem* item = topLevelItem(std::min(position, RowCount() - 1));
    clearSelection();
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
  }
}

// ---------------------------------------------------------------- CSmLogQueryDlg

CSmLogQueryDlg::CSmLogQueryDlg(const CSmOpLog& task, const std::string& period,
                               const std::string& computer, const std::string& op,
                               const std::string& operation, QWidget* parent)
    : CSmDlg(859, parent), m_list(new CSmLogTaskList(this)) {
  setWindowTitle("操作日志");
  m_list->m_task = task;
  m_list->m_period = period;
  // The period is padded with blanks, or cut, to 8 characters. A month-only period therefore gets
  // a blank day, which means the whole month.
  m_list->m_period.resize(8, ' ');
  m_list->m_computer = computer;
  m_list->m_operator = op;
  m_list->m_operation = operation;
  // The module is the operation code divided by 100, so "305 X" gives "3" and an empty operation
  // gives "0".
  m_list->m_module = std::to_string(std::atoi(operation.c_str()) / 100);

  auto* layout = new QVBoxLayout(this);
  auto* filters = new QGridLayout;
  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  auto* date = new QHBoxLayout;
  m_year = AddCombo(kYearId);
  m_month = AddCombo(kMonthId);
  m_day = AddCombo(kDayId);
  date->addWidget(m_year);
  date->addWidget(label("年"));
  date->addWidget(m_month);
  date->addWidget(label("月"));
  date->addWidget(m_day);
  date->addWidget(label("日"));
  date->addStretch();
  filters->addLayout(date, 0, 0, 1, 4);
  m_computer = AddCombo(kComputerId);
  m_operator = AddCombo(kOperatorId);
  m_module = AddCombo(kModuleId);
  m_operation = AddCombo(kOperationId);
  filters->addWidget(label("机器名:"), 1, 0);
  filters->addWidget(m_computer, 1, 1);
  filters->addWidget(label("操 作 员："), 1, 2);
  filters->addWidget(m_operator, 1, 3);
  filters->addWidget(label("软件模块："), 2, 0);
  filters->addWidget(m_module, 2, 1);
  filters->addWidget(label("操作模块："), 2, 2);
  filters->addWidget(m_operation, 2, 3);
  filters->setColumnStretch(1, 1);
  filters->setColumnStretch(3, 1);
  layout->addLayout(filters);
  layout->addWidget(m_list, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton(SM_ID_OK, "打开(&S)"));
  buttons->addWidget(AddButton(SM_ID_CANCEL, "关闭(&X)"));
  layout->addLayout(buttons);
  SetDefaultButton(SM_ID_OK);
  resize(600, 440);
}

QComboBox* CSmLogQueryDlg::AddCombo(int id) {
  auto* combo = new QComboBox(this);
  combo->setObjectName(QString::number(id));
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated fires only on the user's choice, so filling or selecting entries in code never calls
  // OnChoose.
  connect(combo, &QComboBox::activated, this, [this, combo, id](int index) {
    OnChoose(id, combo->itemText(index).toStdString());
    m_list->setFocus();
  });
  return combo;
}

void CSmLogQueryDlg::SelectText(QComboBox* combo, const std::string& text) {
  const int index = combo->findText(QString::fromStdString(text));
  // A text that is not listed selects the first entry. For the day, computer, operator and
  // operation combos, that first entry is the empty one.
  combo->setCurrentIndex(index >= 0 ? index : 0);
}

void CSmLogQueryDlg::OnInitDialog() {
  // Days depend on the period's year and month. Operations depend on m_module, which FillModules
  // matches first. Refill and SelectTask run only after FillDays and FillOperations have
  // normalized the filters.
  FillYears();
  for (int month = 1; month <= 12; ++month) m_month->addItem(QString::asprintf("%02d", month));
  SelectText(m_month, m_list->m_period.substr(4, 2));
  FillDays();
  std::vector<std::string> names;
  FillLogComputerNames(&names, GetSmDatabase());
  m_computer->addItem(QString());
  for (const std::string& name : names) m_computer->addItem(QString::fromStdString(name));
  SelectText(m_computer, m_list->m_computer);
  FillLogOperationNames(&names, GetSmDatabase());
  m_operator->addItem(QString());
  for (const std::string& name : names) m_operator->addItem(QString::fromStdString(name));
  SelectText(m_operator, m_list->m_operator);
  FillModules();
  FillOperations();
  m_list->Refill();
  m_list->SelectTask(m_list->m_task.nTask);
  // The base class's setup runs last, after the list is filled and the initial session is
  // selected.
  CSmDlg::OnInitDialog();
  m_list->setFocus();
}

void CSmLogQueryDlg::FillYears() {
  const int year = QDate::currentDate().year();
  // Thirty years are offered, from 20 years before the current one to 9 after. A period year
  // outside that span selects the first entry.
  for (int y = year - 20; y <= year + 9; ++y) m_year->addItem(QString::number(y));
  SelectText(m_year, m_list->m_period.substr(0, 4));
}

void CSmLogQueryDlg::FillDays() {
  std::string& period = m_list->m_period;
  const int last =
      DaysInMonth(std::atoi(period.substr(0, 4).c_str()), std::atoi(period.substr(4, 2).c_str()));
  // A day past the month's end, such as 31 after switching to a 30-day month, is blanked to mean
  // the whole month before the combo is rebuilt.
  if (std::atoi(period.substr(6, 2).c_str()) > last) period.replace(6, 2, "  ");
  m_day->clear();
  m_day->addItem(QString());
  for (int day = 1; day <= last; ++day) m_day->addItem(QString::asprintf("%02d", day));
  // Trimming turns a blank day into the empty text, which selects the empty entry.
  SelectText(m_day, TrimChars(period.substr(6, 2)));
}

void CSmLogQueryDlg::FillModules() {
  m_module->clear();
  // Module 0 always comes first. Each data type then adds an entry of the form "number label".
  m_module->addItem("0 公共事务");
  if (CSmApp* app = SmGetApp()) {
    for (const CSmDataType* type : app->m_dataTypes) {
      m_module->addItem(
          QString::fromStdString(FormatStr("%d %s", type->m_number, type->m_tabLabel.c_str())));
    }
  }
  // The entry whose text before its first blank equals m_module is selected. With no match, module
  // 0 stays current, because it was added first to the emptied combo.
  for (int i = 0; i < m_module->count(); ++i) {
    if (LeftOfBlank(m_module->itemText(i).toStdString()) != m_list->m_module) continue;
    m_module->setCurrentIndex(i);
    return;
  }
}

void CSmLogQueryDlg::FillOperations() {
  m_operation->clear();
  m_operation->addItem(QString());
  const int module = std::atoi(m_list->m_module.c_str());
  std::vector<int> codes;
  CSmStringList names;
  CSmApp* app = SmGetApp();
  // Module 0 takes its names from the app, and any other module takes them from its data type. An
  // unknown module, or no app, leaves only the empty entry.
  if (module == 0 && app) {
    app->GetLogTaskNames(codes, names);
  } else if (CSmDataType* type = app ? app->FindDataType(module) : nullptr) {
    type->GetItemNames(codes, names);
  }
  // Each entry is the module times 100 plus the item's code, then the name. For example, module 3
  // with item 5 gives "305 name". Codes or names beyond the shorter list are dropped.
  for (size_t i = 0; i < codes.size() && i < names.size(); ++i) {
    m_operation->addItem(
        QString::fromStdString(FormatStr("%d %s", module * 100 + codes[i], names[i].c_str())));
  }
  const int index = m_operation->findText(QString::fromStdString(m_list->m_operation));
  m_operation->setCurrentIndex(std::max(index, 0));
  // An operation this module doesn't offer is cleared, so LogCondition falls back to the module's
  // range.
  if (index < 0) m_list->m_operation.clear();
}

void CSmLogQueryDlg::OnChoose(int id, const std::string& text) {
  CSmLogTaskList& list = *m_list;
  std::string& period = list.m_period;
  // Choosing an operator or an operation turns log rows on for this one Refill. Afterwards
  // m_useLogRows gets its earlier value back.
  const bool useLogRows = list.m_useLogRows;
  switch (id) {
    case kYearId:
      period.replace(0, 4, text.substr(0, 4));
      // Changing the year or the month changes the days offered, and FillDays may blank the day.
      FillDays();
      break;
    case kMonthId:
      period.replace(4, 2, text.substr(0, 2));
      FillDays();
      break;
    case kDayId:
      // The empty day entry stands for the whole month.
      period.replace(6, 2, text.empty() ? "  " : text.substr(0, 2));
      break;
    case kComputerId:
      list.m_computer = text;
      break;
    case kOperatorId:
      list.m_operator = text;
      list.m_useLogRows = true;
      break;
    case kOperationId:
      list.m_operation = text;
      list.m_useLogRows = true;
      break;
    case kModuleId:
      // "3 label" becomes "3". FillOperations then drops an operation that doesn't belong to this
      // module.
      list.m_module = LeftOfBlank(text);
      FillOperations();
      break;
    default:
      // An unknown id changes nothing and does not refill.
      return;
  }
  list.Refill();
  list.m_useLogRows = useLogRows;
}

bool CSmLogQueryDlg::OnCommand(unsigned id) {
  if (id == SM_ID_LIST_OPEN) {
    // The list's open command finishes the dialog through OnOK.
    OnOK();
    return true;
  }
  return CSmDlg::OnCommand(id);
}

bool CSmLogQueryDlg::ValidateAndSave() {
  const std::vector<int> selected = m_list->SelectedTasks();
  // Anything other than exactly one selected session is rejected, and m_selected then keeps its
  // earlier value.
  if (selected.size() != 1) return false;
  m_selected = selected.front();
  return true;
}
