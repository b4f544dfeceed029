/*
 * Provides the dialog for editing user print fields of each print group, the add-and-change field
 * dialog it opens, the list that shows the fields, and a one-page coordinate chart print. The
 * groups come from SmGetPrintVariables(-1); choosing one makes Refill load that group's fields and
 * paper size from the database. List commands, including the chart and restore items put into its
 * menu, go to the owning CSmPrintSetDlg, which opens CSmPrintFieldDlg, refills the list and
 * reselects the field. Each add, change and delete writes its log row through SmWriteChangeLog
 * inside the same transaction. The paper box is edited in a separate mode that locks the list and
 * the group box until the edit is confirmed or cancelled.
 */
#include "ui/SmPrintSetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "core/SmCsRecord.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmString.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "ui/SmEdit.h"
#include "ui/SmListPrint.h"
#include "ui/SmPrintHooks.h"

namespace {

// Ids of the chart and restore menu items, checked again by the action handler in
// CustomizeContextMenu.
constexpr unsigned kChartCommand = 43019;
constexpr unsigned kRestoreCommand = 43135;
// Code passed to SmWriteChangeLog for every add, change and delete.
constexpr int kLogCode = 18;
// Faces offered in the field dialog. A stored face not in this list shows as no selection.
const char* const kFaces[] = {"宋体", "黑体", "楷体_GB2312", "仿宋_GB2312"};

void ShowStop(const std::string& text) {
  SmMessageBox(text, SM_MB_OK | SM_MB_ICONERROR);
}

}  // namespace

// ---------------------------------------------------------------- coordinate chart

bool CSmCoordinateChartJob::OnPreparePrinting(CSmPrintState& state) {
  // Fixed at one page before the shared preparation runs.
  state.minPage = 1;
  state.maxPage = 1;
  return DoPreparePrinting(state);
}

void CSmCoordinateChartJob::OnPrint(QPainter& painter, CSmPrintState& /*state*/) {
  painter.save();
  painter.setPen(QPen(Qt::black, 1));
  // A grid of 50-unit squares from 50 to 2000 across and 50 to 2400 down: 39 columns, the last
  // spanning 1950 to 2000, and 47 rows, the last spanning 2350 to 2400.
  for (int x = 50; x <= 1950; x += 50) {
    for (int y = 50; y <= 2350; y += 50) painter.drawRect(x, y, 50, 50);
  }
  // Labels every 200 units, down the left edge 10 units above each line and along the top 20 units
  // left of it.
  for (int n = 200; n <= 2400; n += 200) painter.drawText(0, n - 10, QString::number(n));
  for (int n = 200; n <= 2000; n += 200) painter.drawText(n - 20, 20, QString::number(n));
  painter.restore();
}

// ---------------------------------------------------------------- the field list

CSmPrintFieldList::CSmPrintFieldList(CSmPrintSetDlg* owner) : CSmListCtrl(owner), m_owner(owner) {
  // Ten columns. Column 0 holds the field number that FieldNumber and SelectField read back.
  SetColumns(
      {60, 120, 120, 110, 60, 60, 60, 60, 120, 80},
      {"序号", "名称", "内容", "打印坐标", "字高", "字粗", "斜体", "下划线", "字样", "打印宽度"});
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  Initialize();
}

void CSmPrintFieldList::ShowFields(const std::vector<CSmPrintField>& fields) {
  clear();
  for (const CSmPrintField& f : fields) {
    AddRow({std::to_string(f.m_number), f.m_name, f.m_content, FormatStr("(%d,%d)", f.m_x, f.m_y),
            std::to_string(f.m_height), std::to_string(f.m_weight), f.m_italic ? "是" : "否",
            f.m_underline ? "有" : "无", f.m_face, std::to_string(f.m_width)});
  }
}

// Returns the number in column 0 of the row, or -1 for a negative or missing row; text that is not
// a number gives 0.
int CSmPrintFieldList::FieldNumber(int row) const {
  const QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
  return item ? item->text(0).toInt() : -1;
}

// Selects only the first row with the number and returns its index, or returns -1 and leaves the
// selection unchanged.
int CSmPrintFieldList::SelectField(int number) {
  for (int row = 0; row < RowCount(); ++row) {
    if (FieldNumber(row) != number) continue;
    clearSelection();
    topLevelItem(row)->setSelected(true);
    setCurrentItem(topLevelItem(row));
    scrollToItem(topLevelItem(row));
    return row;
  }
  return -1;
}

// Refuses the three clipboard commands and allows every other id.
bool CSmPrintFieldList::IsCommandAvailable(unsigned id) {
  return id != SM_ID_EDIT_COPY && id != SM_ID_EDIT_CUT && id != SM_ID_EDIT_PASTE;
}

// The cut action is found first so that the two new items and a separator go where the editing
// commands were. The clipboard actions are removed only after that. With no cut action,
// insertAction appends at the end.
void CSmPrintFieldList::CustomizeContextMenu(QMenu* popup) {
  QAction* cut = nullptr;
  for (QAction* action : popup->actions()) {
    const unsigned id = action->data().toUInt();
    if (id == SM_ID_EDIT_CUT) cut = action;
  }
  const auto insert = [&](unsigned id, const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), popup);
    action->setObjectName(QString::number(id));
    action->setData(id);
    popup->insertAction(cut, action);
    // Only these two ids are connected, so any id other than the chart id restores the defaults.
    connect(action, &QAction::triggered, m_owner, [this, id] {
      if (id == kChartCommand) {
        m_owner->PrintChart();
      } else {
        m_owner->RestoreDefaults();
      }
    });
  };
  insert(kChartCommand, "打印坐标图");
  insert(kRestoreCommand, "恢复默认值");
  popup->insertSeparator(cut);
  for (QAction* action : popup->actions()) {
    const unsigned id = action->data().toUInt();
    if (id == SM_ID_EDIT_CUT || id == SM_ID_EDIT_COPY || id == SM_ID_EDIT_PASTE) {
      popup->removeAction(action);
    }
  }
}

// Add, Modify and Delete forward to the dialog, which holds the database and the current group.
void CSmPrintFieldList::Add() {
  m_owner->AddFields();
}

void CSmPrintFieldList::Modify() {
  m_owner->ModifyField();
}

void CSmPrintFieldList::Delete() {
  m_owner->DeleteField();
}

// ---------------------------------------------------------------- the field dialog (821)

namespace {

struct FieldEdit {
  int id;
  const char* label;
  const char* spec;
  int limit1, limit2;
};
// The constructor takes kEdits[i] by index, so reordering this table changes which edit gets which
// value.
constexpr FieldEdit kEdits[] = {
    {CSmPrintFieldDlg::kNumber, "序  号：", "NUMBER 1", 4, 0},
    {CSmPrintFieldDlg::kName, "字域名：", "MDBSTRING", 100, -1},
    {CSmPrintFieldDlg::kContent, "内  容：", "MDBSTRING", 100, -1},
    {CSmPrintFieldDlg::kX, "水平：", "NUMBER 1", 5, 0},
    {CSmPrintFieldDlg::kY, "垂直：", "NUMBER 1", 5, 0},
    {CSmPrintFieldDlg::kHeight, "字高：", "NUMBER 1", 4, 0},
    {CSmPrintFieldDlg::kWeight, "字粗：", "NUMBER 100 900", 3, 0},
    {CSmPrintFieldDlg::kWidth, "打印宽度(字符数)：", "NUMBER 0", 3, 0},
};

}  // namespace

// Number for a new user field: 1000, or one past the group's largest number. A largest number of
// 12 gives 1000, 999 gives 1000, and 1005 gives 1006.
int CSmPrintFieldDlg::NextNumber(CSmDatabase* db, int group) {
  const long largest = db->QueryInt(FormatStr("SELECT Max(CsN) From SysCsTab Where Cs=%d", group));
  return largest < 999 ? 1000 : static_cast<int>(largest) + 1;
}

// Adding takes a fresh number. Changing loads the stored field, and a failed load marks the dialog
// missing for OnInitDialog and ValidateAndSave.
CSmPrintFieldDlg::CSmPrintFieldDlg(CSmDatabase* db, int group, int number, bool add,
                                   QWidget* parent)
    : CSmPosDlg(821, nullptr, parent), m_db(db), m_group(group), m_oldNumber(number), m_add(add) {
  setObjectName("821");
  setWindowTitle(add ? QStringLiteral("增加打印字域") : QStringLiteral("修改打印字域属性"));
  if (add) {
    m_field.m_number = NextNumber(db, group);
  } else {
    m_missing = !m_field.Load(group, number, db);
  }
  auto* grid = new QGridLayout(this);
  // Every call uses column 0, so each edit spans grid columns 1 to 3 beside its label.
  const auto addEdit = [&](const FieldEdit& e, int row, int column, const std::string& text) {
    auto* edit = new CSmEdit(this);
    edit->setObjectName(QString::number(e.id));
    edit->SetInputType(e.spec, e.limit1, e.limit2);
    edit->setText(QString::fromStdString(text));
    auto* label = new QLabel(QString::fromUtf8(e.label), this);
    label->setBuddy(edit);
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1, 1, column == 0 ? 3 : 1);
  };
  const CSmPrintField& f = m_field;
  addEdit(kEdits[0], 0, 0, std::to_string(f.m_number));
  addEdit(kEdits[1], 1, 0, f.m_name);
  addEdit(kEdits[2], 2, 0, f.m_content);
  auto* place = new QGroupBox(QStringLiteral("打印位置坐标"), this);
  grid->addWidget(place, 3, 0, 1, 4);
  addEdit(kEdits[3], 4, 0, std::to_string(f.m_x));
  addEdit(kEdits[4], 5, 0, std::to_string(f.m_y));
  auto* face = new QComboBox(this);
  face->setObjectName(QString::number(kFace));
  for (const char* name : kFaces) face->addItem(QString::fromUtf8(name));
  // findText gives -1 for a face not in kFaces, which leaves the box empty; ValidateAndSave then
  // keeps the stored face.
  face->setCurrentIndex(face->findText(QString::fromStdString(f.m_face)));
  auto* faceLabel = new QLabel(QStringLiteral("字样名："), this);
  faceLabel->setBuddy(face);
  grid->addWidget(faceLabel, 6, 0);
  grid->addWidget(face, 6, 1, 1, 3);
  auto* italic = new QCheckBox(QStringLiteral("斜体"), this);
  italic->setObjectName(QString::number(kItalic));
  italic->setChecked(f.m_italic != 0);
  auto* underline = new QCheckBox(QStringLiteral("下划线"), this);
  underline->setObjectName(QString::number(kUnderline));
  underline->setChecked(f.m_underline != 0);
  grid->addWidget(italic, 7, 1);
  grid->addWidget(underline, 7, 3);
  addEdit(kEdits[5], 8, 0, std::to_string(f.m_height));
  addEdit(kEdits[6], 9, 0, std::to_string(f.m_weight));
  addEdit(kEdits[7], 10, 0, std::to_string(f.m_width));
  grid->addWidget(AddButton(SM_ID_OK, QStringLiteral("&S.确认")), 11, 2);
  grid->addWidget(AddButton(SM_ID_CANCEL, QStringLiteral("&X.取消")), 11, 3);
}

void CSmPrintFieldDlg::OnInitDialog() {
  CSmPosDlg::OnInitDialog();
  if (!m_missing) return;
  ShowStop("该字域不存在！");
  // The reject waits for a zero timer, so it runs from the event loop after initialisation has
  // returned.
  QTimer::singleShot(0, this, [this] { QDialog::reject(); });
}

// Text of the numbered edit as an int; text that does not parse gives 0.
int CSmPrintFieldDlg::Number(int id) const {
  return StrToIntDef(static_cast<QLineEdit*>(Control(id))->text().toStdString(), 0);
}

// Shows the message, moves focus to the control at fault and returns false, so validation can
// return the result directly.
bool CSmPrintFieldDlg::Refuse(const char* text, int focusId) {
  ShowStop(text);
  Control(focusId)->setFocus();
  return false;
}

// The note records the group and number, or the old and new number on a change: moving field 1002
// to 1003 in group 5 notes 5(1002-->1003).
bool CSmPrintFieldDlg::StoreField(const CSmPrintField& field) {
  const std::string note =
      m_add ? FormatStr("增加：%d(%d)", m_group, field.m_number)
            : FormatStr("修改：%d(%d-->%d)", m_group, m_oldNumber, field.m_number);
  // The old record is deleted before the new one is saved, so a changed number does not leave both
  // rows. The lambda returns false at the first failing step among delete, save and log row.
  return SmRunInTransaction(m_db, [&] {
    if (!m_add && !CSmCsRecord(m_db).Delete(m_group, m_oldNumber, m_db)) return false;
    return field.Save(m_group, m_db) && SmWriteChangeLog(m_db, kLogCode, note);
  });
}

bool CSmPrintFieldDlg::ValidateAndSave() {
  if (m_missing) return false;
  // Works on a copy, so m_field changes only after the store succeeds.
  CSmPrintField field = m_field;
  field.m_number = Number(kNumber);
  // The 1000 floor applies only when adding.
  if (m_add && field.m_number < 1000) {
    return Refuse("用户自定义字域的序号应不小于1000！", kNumber);
  }
  field.m_name = static_cast<QLineEdit*>(Control(kName))->text().toStdString();
  field.m_content = static_cast<QLineEdit*>(Control(kContent))->text().toStdString();
  field.m_x = Number(kX);
  field.m_y = Number(kY);
  field.m_height = Number(kHeight);
  field.m_weight = Number(kWeight);
  field.m_width = Number(kWidth);
  const QString face = static_cast<QComboBox*>(Control(kFace))->currentText();
  // An empty face, which comes from no selection, keeps the field's current face.
  if (!face.isEmpty()) field.m_face = face.toStdString();
  field.m_italic = static_cast<QCheckBox*>(Control(kItalic))->isChecked() ? 1 : 0;
  field.m_underline = static_cast<QCheckBox*>(Control(kUnderline))->isChecked() ? 1 : 0;
  // Runs only when adding or when the number changed. A change that keeps its number would
  // otherwise find its own row.
  if (m_add || field.m_number != m_oldNumber) {
    const long taken = m_db->QueryInt(
        FormatStr("Select Count(*) From SysCsTab Where Cs=%d And CsN=%d", m_group, field.m_number));
    if (taken > 0) return Refuse("字域序号重复！", kNumber);
  }
  if (!StoreField(field)) return false;
  m_field = field;
  return true;
}

// ---------------------------------------------------------------- the settings dialog (819)

CSmPrintSetDlg::CSmPrintSetDlg(CSmDatabase* db, QWidget* parent) : CSmDlg(819, parent), m_db(db) {
  setObjectName("819");
  setWindowTitle(QStringLiteral("特殊打印设置"));
  SetEnterMovesFocus(false);
  auto* grid = new QGridLayout(this);
  m_groups = new QComboBox(this);
  m_groups->setObjectName(QString::number(kGroups));
  auto* groupLabel = new QLabel(QStringLiteral("&L.打印项目："), this);
  groupLabel->setBuddy(m_groups);
  grid->addWidget(groupLabel, 0, 0);
  grid->addWidget(m_groups, 0, 1, 1, 4);
  m_list = new CSmPrintFieldList(this);
  m_list->setObjectName(QString::number(kFieldList));
  m_list->SetDatabase(db);
  m_list->setMinimumSize(640, 260);
  grid->addWidget(m_list, 1, 0, 1, 5);
  m_paper = new QComboBox(this);
  m_paper->setObjectName(QString::number(kPaper));
  // Editable, but disabled until PaperButton starts paper editing.
  m_paper->setEditable(true);
  m_paper->setEnabled(false);
  SmFillPaperBox(m_paper);
  auto* paperLabel = new QLabel(QStringLiteral("&P.纸张尺寸："), this);
  paperLabel->setBuddy(m_paper);
  grid->addWidget(paperLabel, 2, 0);
  grid->addWidget(m_paper, 2, 1, 1, 2);
  m_paperButton = AddButton(kPaperButton, QStringLiteral("纸张"));
  m_cancelPaper = AddButton(kCancelPaper, QStringLiteral("取消"));
  m_cancelPaper->hide();
  // Neither button becomes the default, so Enter still reaches OnOK.
  for (QPushButton* button : {m_paperButton, m_cancelPaper}) button->setAutoDefault(false);
  grid->addWidget(m_paperButton, 2, 3);
  grid->addWidget(m_cancelPaper, 2, 4);

  // Each row is number, caption and value. The entry shows the number left-aligned in five
  // characters, then the caption, and ChangeGroup reads the group from the first four characters.
  CSmPrintVarList groups;
  SmGetPrintVariables(-1, groups);
  for (const auto& [number, caption, value] : groups) {
    m_groups->addItem(QString::fromStdString(FormatStr("%-5s%s", number.c_str(), caption.c_str())));
  }
  m_groups->setCurrentIndex(m_groups->count() > 0 ? 0 : -1);
  // activated fires only on a user choice, not on setCurrentIndex, so the first group is loaded by
  // the direct call below.
  connect(m_groups, &QComboBox::activated, this, [this] { ChangeGroup(); });
  ChangeGroup();
}

void CSmPrintSetDlg::ChangeGroup() {
  const QString entry = m_groups->currentIndex() < 0 ? QString() : m_groups->currentText();
  // No entry, or text that does not parse, gives -1, which every action treats as no group.
  const int group = entry.isEmpty() ? -1 : StrToIntDef(entry.left(4).toStdString(), -1);
  if (group == m_group) return;
  m_group = group;
  Refill();
}

// With no group the list is emptied and the paper box shows the size of a default CSmPrintJob. The
// shown text is kept so that EndPaperEditing can put it back.
void CSmPrintSetDlg::Refill() {
  std::vector<CSmPrintField> fields;
  if (m_group >= 0) CSmPrintField::LoadGroup(m_group, fields, m_db);
  m_list->ShowFields(fields);
  CSmPrintJob paper;
  if (m_group >= 0) paper.LoadPaperSize(m_group, m_db);
  SmShowPaper(m_paper, paper.m_paperWidth, paper.m_paperLength);
  m_paperText = m_paper->currentText().toStdString();
}

// After each stored field a new add dialog opens, with a fresh NextNumber, until one is cancelled.
// The list is refilled and the new field selected each time.
void CSmPrintSetDlg::AddFields() {
  if (m_group < 0) return;
  for (;;) {
    CSmPrintFieldDlg dlg(m_db, m_group, 0, true, this);
    if (dlg.DoModal() != SM_IDOK) return;
    Refill();
    m_list->SelectField(dlg.Field().m_number);
  }
}

void CSmPrintSetDlg::ModifyField() {
  // Acts on the first selected row. With none, FieldNumber gives -1 and nothing opens.
  const int number = m_list->FieldNumber(m_list->FirstSelected());
  if (m_group < 0 || number < 0) return;
  CSmPrintFieldDlg dlg(m_db, m_group, number, false, this);
  if (dlg.DoModal() != SM_IDOK) return;
  Refill();
  m_list->SelectField(dlg.Field().m_number);
}

void CSmPrintSetDlg::DeleteField() {
  const int row = m_list->FirstSelected();
  const int number = m_list->FieldNumber(row);
  if (m_group < 0 || number < 0) return;
  // The record delete and its log row share one transaction.
  const bool deleted = SmRunInTransaction(m_db, [&] {
    return CSmCsRecord(m_db).Delete(m_group, number, m_db) &&
           SmWriteChangeLog(m_db, kLogCode, FormatStr("删除：%d(%d)", m_group, number));
  });
  if (!deleted) return;
  Refill();
  // Selects the row at the same index, or the new last row: deleting index 4 of 5 rows leaves 4
  // rows and selects index 3, and deleting the only row selects nothing.
  const int select = std::min(row, m_list->RowCount() - 1);
  if (select >= 0) m_list->SelectField(m_list->FieldNumber(select));
}

void CSmPrintSetDlg::RestoreDefaults() {
  if (m_group < 0) return;
  // Only a yes answer lets CreateDefaults run.
  if (SmMessageBox("真的要恢复默认值值？", SM_MB_YESNO | SM_MB_ICONQUESTION) != SM_IDYES) return;
  CSmPrintField::CreateDefaults(m_group, m_db);
  Refill();
}

void CSmPrintSetDlg::PrintChart() {
  CSmCoordinateChartJob chart;
  chart.Print(SM_ID_FILE_PRINT_DIRECT);
}

// Two states: the first press unlocks the paper box and locks the list and groups; the second
// validates and saves.
void CSmPrintSetDlg::PaperButton() {
  if (m_group < 0) return;
  if (!m_editingPaper) {
    m_editingPaper = true;
    m_list->setEnabled(false);
    m_groups->setEnabled(false);
    m_paper->setEnabled(true);
    m_cancelPaper->show();
    m_paperButton->setText(QStringLiteral("确认"));
    m_paper->setFocus();
    return;
  }
  CSmPrintJob paper;
  // An empty message means the text was accepted and width and length were filled. Otherwise the
  // message is shown and editing continues.
  const std::string message = SmCheckPaperText(m_paper->currentText().toStdString(), false,
                                               paper.m_paperWidth, paper.m_paperLength);
  if (!message.empty()) {
    ShowStop(message);
    m_paper->setFocus();
    return;
  }
  // A failed save stays in editing mode with the typed text.
  if (!paper.SavePaperSize(m_group, m_db)) return;
  SmShowPaper(m_paper, paper.m_paperWidth, paper.m_paperLength);
  // The saved size is remembered before editing ends, so EndPaperEditing shows the new text rather
  // than the old.
  m_paperText = m_paper->currentText().toStdString();
  EndPaperEditing();
}

// Serves both confirm and cancel. The box returns to m_paperText, which a cancel leaves at the
// text from before editing.
void CSmPrintSetDlg::EndPaperEditing() {
  m_editingPaper = false;
  m_paper->setEditText(QString::fromStdString(m_paperText));
  m_paper->setEnabled(false);
  m_cancelPaper->hide();
  m_paperButton->setText(QStringLiteral("纸张"));
  m_list->setEnabled(true);
  m_groups->setEnabled(true);
  m_list->setFocus();
}

void CSmPrintSetDlg::OnOK() {
  // Enter changes the selected field; the dialog is closed with Esc or its close box.
  if (!m_editingPaper && m_list->IsCommandEnabled(SM_ID_LIST_MODIFY)) ModifyField();
}

// The two paper buttons are handled here; every other id goes to CSmDlg.
bool CSmPrintSetDlg::OnCommand(unsigned id) {
  switch (id) {
    case kPaperButton:
      PaperButton();
      return true;
    case kCancelPaper:
      EndPaperEditing();
      return true;
    default:
      return CSmDlg::OnCommand(id);
  }
}
