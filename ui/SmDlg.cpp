/*
 * Supplies the base dialog for the program's dialogs, along with process-wide settings for the
 * program file path and the running application. Each dialog is initialised once, on its first
 * show. OnInitDialog sets the icon, loads a background picture from the user's data folder or from
 * beside the program file, and attaches hint balloons to controls whose object names are numeric
 * ids. After that, drop-down lists are fitted to their entries and the tab order follows the
 * controls' positions. Buttons, keys and context-menu items all reach OnCommand by numeric id.
 * CSmAppDlg adds helpers for operator combo boxes whose entries begin with a three-character code.
 */
#include "ui/SmDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "core/SmShell.h"
#include "platform/SmCommandIds.h"
#include "platform/SmDesktop.h"
#include "platform/SmMessage.h"
#include "ui/SmCalcDlg.h"
#include "ui/SmFieldFocus.h"
#include "ui/SmListCtrl.h"
#include "ui/SmToolTip.h"
#include "ui/SmWordCB.h"

namespace {
// A function-local static, so it is ready on first use. An empty value means SmProgramFilePath
// falls back to the running executable's path.
std::string& ProgramFilePath() {
  static std::string path;
  return path;
}
// Set through SmSetRunningApp. CSmAppDlg uses it when its constructor is given no application.
CSmApp* g_runningApp = nullptr;

// Feeds the events of the application to a dialog's hint balloon, as the dialog's message
// pre-translation would.
class HintRelay : public QObject {
 public:
  HintRelay(CSmToolTip* tip, QObject* parent) : QObject(parent), m_tip(tip) {}
  // Returning false lets every event still reach its target, so the balloon only observes. The
  // relay is parented to the tip and is deleted with it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    m_tip->RelayEvent(watched, event);
    return false;
  }

 private:
  CSmToolTip* m_tip;
};

// The kinds of control that carry hints: edits, combo boxes, lists and buttons.
bool IsHintControl(QWidget* widget) {
  // QAbstractButton also covers check boxes and radio buttons.
  return qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
         qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
         qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QAbstractButton*>(widget);
}
}  // namespace

// A path set through SmSetProgramFilePath wins; an empty one gives the Qt executable path.
std::string SmProgramFilePath() {
  if (ProgramFilePath().empty()) return QCoreApplication::applicationFilePath().toStdString();
  return ProgramFilePath();
}
void SmSetProgramFilePath(const std::string& path) {
  ProgramFilePath() = path;
}

void SmShowHelp() {
  SmMessageBox("本系统没有帮助文件。", SM_MB_OK | SM_MB_ICONINFORMATION);
}

CSmApp* SmRunningApp() {
  return g_runningApp;
}
void SmSetRunningApp(CSmApp* app) {
  g_runningApp = app;
}

// The template id becomes the dialog's object name, in the same decimal form that Control and the
// hint setup read from child controls.
CSmDlg::CSmDlg(unsigned templateId, QWidget* parent, unsigned iconId)
    : QDialog(parent), m_templateId(templateId), m_iconId(iconId) {
  setObjectName(QString::number(templateId));
  SmSelectFieldsReachedByKeys();
}

CSmDlg::~CSmDlg() = default;

// Accepted maps to 1; a rejected or closed dialog maps to 2.
int CSmDlg::DoModal() {
  return exec() == QDialog::Accepted ? 1 : 2;
}

int CSmDlg::exec() {
  // Held for the whole nested event loop and destroyed when QDialog::exec returns.
  const CSmActiveWindowReturn back;
  return QDialog::exec();
}

// Searches all descendants, not only direct children, and returns null when no object name matches
// the id.
QWidget* CSmDlg::Control(int id) const {
  return findChild<QWidget*>(QString::number(id));
}

// The id serves both as the button's object name, so Control finds it, and as the command sent to
// OnCommand on a click. The button is parented to the dialog but not placed in any layout.
QPushButton* CSmDlg::AddButton(unsigned id, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  return button;
}

void CSmDlg::showEvent(QShowEvent* event) {
  // Guarded so that hiding and showing the dialog again does not reload the picture or add hints
  // twice. OnInitDialog runs before the fitting so that lists it fills are measured full.
  if (!m_initDone) {
    m_initDone = true;
    OnInitDialog();
    FitControlsToTexts();
    SmOrderTabByPosition(this);
  }
  QDialog::showEvent(event);
}

void CSmDlg::FitControlsToTexts() {
  // Drop-down lists are filled when the dialog opens, after its layout measured them empty:
  // they follow their entries from now on, and the dialog grows where a text would be cut.
  for (QComboBox* combo : findChildren<QComboBox*>()) {
    // Typed entries (remembered words) keep the width the dialog gave them.
    if (!combo->isEditable()) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  }
  if (!layout()) return;
  layout()->activate();
  // Only grows: a 300x200 dialog whose layout needs 340x180 becomes 340x200.
  resize(size().expandedTo(layout()->minimumSize()));
}

void CSmDlg::OnInitDialog() {
  // The dialog keeps its own icon when the application has none.
  if (!QApplication::windowIcon().isNull()) setWindowIcon(QApplication::windowIcon());
  LoadPicture();
  SetupToolTips();
}

std::string CSmDlg::PictureBase() const {
  const std::string path = SmProgramFilePath();
  // Drops the last four characters, so "/app/cane.bin" gives "/app/cane". A path of four
  // characters or fewer gives an empty base, which turns the background picture off.
  if (path.size() <= 4) return {};
  return path.substr(0, path.size() - 4);
}

std::string CSmDlg::UserPicturePath() const {
  const std::string folder = GetUserDataFolder();
  const std::string base = PictureBase();
  // For example, folder "/home/u/data", base "/app/cane" and template 120 give
  // "/home/u/data/cane_Dlg120.bmp".
  if (folder.empty() || base.empty()) return {};
  const QString title = QFileInfo(QString::fromStdString(base)).fileName();
  return folder + "/" + title.toStdString() + "_Dlg" + std::to_string(m_templateId) + ".bmp";
}

void CSmDlg::LoadPicture() {
  const std::string base = PictureBase();
  if (base.empty()) return;
  // The user's own choice first, then the pictures that come with the program.
  for (const std::string& file :
       {UserPicturePath(), base + "_Dlg" + std::to_string(m_templateId) + ".bmp",
        base + "_Dlg.bmp"}) {
    // The search ends at the first candidate that exists. Mode 1 (stretched) is set only if that
    // file loads.
    if (file.empty() || !QFileInfo::exists(QString::fromStdString(file))) continue;
    if (m_picture.Load(file)) m_pictureMode = 1;
    return;
  }
}

CSmToolTip* SmSetupControlHints(QWidget* host, CSmToolTip* tip,
                                const std::function<std::string(int)>& hintOf) {
  // A tip is created only when none is passed, so a later call with the dialog's m_toolTip reuses
  // the same balloon and relay.
  if (!tip) {
    tip = new CSmToolTip;
    tip->Create(host, true);
    qApp->installEventFilter(new HintRelay(tip, tip));
  }
  for (QWidget* widget : host->findChildren<QWidget*>()) {
    // Skips widgets that live in another top-level window, controls of kinds that take no hint,
    // names that are not numbers and ids whose hint is empty.
    if (widget->window() != host->window() || !IsHintControl(widget)) continue;
    bool ok = false;
    const int id = widget->objectName().toInt(&ok);
    if (!ok) continue;
    const std::string hint = hintOf(id);
    if (hint.empty()) continue;
    tip->AddTool(widget, "<al_c>提示<br><hr=100%><br><al_l>" + hint, 0, 0, 0, nullptr, id);
  }
  tip->SetNotify(true);
  // These settings are applied on every call, including when an existing tip is reused.
  tip->SetFont(QApplication::font("QMessageBox"));
  tip->SetBkEffect(13, 10);
  tip->SetBehaviour(CSmToolTip::kRestartOnMove);
  return tip;
}

std::string SmControlKindHint(const QWidget* control) {
  // Tested before the general combo-box case so that this control gets its own text wherever both
  // would match. A null control fails every cast and gets an empty hint.
  if (qobject_cast<const CSmWordCB*>(control))
    return "鼠标指向右边的下拉箭头，按下鼠标右键，调出操作功能菜单，可保存或删除词组。";
  if (qobject_cast<const QComboBox*>(control))
    return "单击右边的下拉箭头，或按下箭头键，可弹出列表框供选择。";
  if (qobject_cast<const CSmListCtrl*>(control)) return "按下鼠标右键，可调出操作功能菜单。";
  return {};
}

void CSmDlg::SetupToolTips() {
  m_toolTip = SmSetupControlHints(this, m_toolTip, [this](int id) { return GetControlHint(id); });
}

std::string CSmDlg::GetControlHint(int controlId) const {
  return SmControlKindHint(Control(controlId));
}

void CSmDlg::OnOK() {
  // Controls are read into members before validation; if ValidateAndSave fails, the dialog stays
  // open.
  UpdateData(true);
  if (!ValidateAndSave()) return;
  EndOK();
}

void CSmDlg::EndOK() {
  // Reads the controls again so that callers who go to EndOK directly also store the values.
  UpdateData(true);
  QDialog::accept();
}

void CSmDlg::OnCancel() {
  QDialog::reject();
}

void CSmDlg::SetDefaultButton(unsigned id) {
  // The id is kept even if no push button has it yet, because keyPressEvent looks the button up
  // again when a key arrives.
  m_defaultId = id;
  if (auto* button = qobject_cast<QPushButton*>(Control(static_cast<int>(id))))
    button->setDefault(true);
}

void CSmDlg::OnEnter() {
  QWidget* focus = focusWidget();
  // A focused push button is clicked, unless its object name is "1"; Enter on that button falls
  // through to OnOK.
  if (auto* button = qobject_cast<QPushButton*>(focus); button && focus->objectName() != "1") {
    button->click();
    return;
  }
  // With m_enterMovesFocus set, Enter advances focus instead of closing, except on the widget
  // named "1".
  if (m_enterMovesFocus && !(focus && focus->objectName() == "1")) {
    focusNextChild();
    return;
  }
  OnOK();
}

void CSmDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OnCommand(SM_ID_HELP);
    return;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter combined with any modifier other than the keypad flag, such as Shift+Enter, goes to the
  // default QDialog handling.
  if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
    QDialog::keyPressEvent(event);
    return;
  }
  auto* own =
      m_defaultId ? qobject_cast<QPushButton*>(Control(static_cast<int>(m_defaultId))) : nullptr;
  // A disabled or hidden default button is skipped, and OnEnter decides instead.
  if (own && own->isEnabled() && own->isVisible()) {
    own->click();  // a dialog that sets its own default button
    return;
  }
  OnEnter();
}

bool CSmDlg::OnCommand(unsigned id) {
  // Returns true for each id handled here and false for every other id.
  switch (id) {
    case SM_ID_OK:
      OnOK();
      return true;
    case SM_ID_CANCEL:
      OnCancel();
      return true;
    case SM_ID_ENTER:
      OnEnter();
      return true;
    case SM_ID_CALCULATOR: {
      // The calculator opens modally with no parent.
      CSmCalcDlg calc(false, {}, nullptr);
      calc.DoModal();
      return true;
    }
    case SM_ID_DLG_BACKGROUND:
      OnChangeBackground();
      return true;
    case SM_ID_HELP:
      SmShowHelp();
      return true;
    default:
      return false;
  }
}

std::unique_ptr<QMenu> CSmDlg::CreateContextMenu() {
  auto menu = std::make_unique<QMenu>(QStringLiteral("对话框右键菜单"));
  const std::pair<unsigned, const char*> items[] = {
      {SM_ID_HELP, "帮助(&H)\tF1"},
      {SM_ID_CALCULATOR, "计算器\tF12"},
      {SM_ID_DLG_BACKGROUND, "改变背景图案..."},
  };
  for (const auto& [id, text] : items) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::number(id));
    action->setData(id);
  }
  // Runs after the base items exist. Items it adds are enabled and connected by their data, which
  // reads as 0 when no data is set.
  CustomizeContextMenu(menu.get());
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    const unsigned id = action->data().toUInt();
    action->setEnabled(IsMenuCommandEnabled(id));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  // The menu has no parent; the returned pointer owns it.
  return menu;
}

void CSmDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Only a right click inside the dialog opens this menu; a keyboard-triggered request goes to the
  // default handling.
  if (event->reason() != QContextMenuEvent::Mouse || !rect().contains(event->pos())) {
    QDialog::contextMenuEvent(event);
    return;
  }
  // The temporary owner lives until the end of the statement, so the menu survives its own exec.
  CreateContextMenu()->exec(event->globalPos());
}

void CSmDlg::OnChangeBackground() {
  if (PictureBase().empty()) return;
  // Kept in the user's data folder: the program's own folder may be read-only.
  const std::string target = UserPicturePath();
  const std::string chosen =
      SmGetOpenFileName("选择对话框背景图案", target, "位图文件(*.bmp);;所有文件 (*)");
  if (chosen.empty()) return;
  if (target.empty()) {
    SmMessageBox("拷贝文件失败！", SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  const QString from = QString::fromStdString(chosen);
  const QString to = QString::fromStdString(target);
  // Choosing the file already in place changes nothing; the comparison ignores case.
  if (from.compare(to, Qt::CaseInsensitive) == 0) return;
  // Copy beside the target first so that a failed copy keeps the old picture.
  const QString temp = to + ".new";
  QFile::remove(temp);
  if (!QFile::copy(from, temp) || (QFile::exists(to) && !QFile::remove(to)) ||
      !QFile::rename(temp, to)) {
    QFile::remove(temp);
    SmMessageBox("拷贝文件失败！", SM_MB_OK | SM_MB_ICONERROR);
    return;
  }
  // The new picture is shown stretched, and update repaints the dialog.
  if (m_picture.Load(target)) m_pictureMode = 1;
  update();
}

void CSmDlg::paintEvent(QPaintEvent* event) {
  if (m_picture.IsNull()) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const int w = m_picture.Width(), h = m_picture.Height();
  // Mode 1 stretches the picture over the whole dialog. Mode 2 centres it, so a 500-wide picture
  // on a 400-wide dialog starts at x = -50 and is cut on both sides. Any other mode tiles it from
  // the top-left corner.
  if (m_pictureMode == 1) {
    m_picture.StretchDraw(painter, 0, 0, width(), height());
  } else if (m_pictureMode == 2) {
    m_picture.DrawAt(painter, (width() - w) / 2, (height() - h) / 2);
  } else {
    for (int y = 0; y < height(); y += h)
      for (int x = 0; x < width(); x += w) m_picture.DrawAt(painter, x, y);
  }
}

CSmAppDlg::CSmAppDlg(unsigned templateId, CSmApp* app, QWidget* parent, unsigned iconId)
    : CSmDlg(templateId, parent, iconId), m_app(app ? app : SmRunningApp()) {}

void CSmAppDlg::FillOperatorCombo(QComboBox* combo,
                                  const std::vector<std::pair<std::string, std::string>>& operators,
                                  const std::string& current, bool allowEmpty) {
  combo->clear();
  if (allowEmpty) combo->addItem(QString());
  for (const auto& [code, name] : operators) {
    // Entries with the code "101" are never offered.
    if (code == "101") continue;
    combo->addItem(QString::fromStdString(code + name));
  }
  const QString head = QString::fromStdString(current);
  // Without a code the first entry: the empty one where there is one.
  int select = 0;
  // Picks the first entry that begins with the current code, so "102" selects "102" followed by
  // its name. With no match or an empty code, index 0 is used, which is the empty entry when
  // allowEmpty added one.
  for (int i = 0; !head.isEmpty() && i < combo->count(); ++i) {
    if (combo->itemText(i).startsWith(head)) {
      select = i;
      break;
    }
  }
  // An empty combo box is left with no current index.
  if (combo->count() > 0) combo->setCurrentIndex(select);
}

bool CSmAppDlg::GetSelectedOperator(QComboBox* combo, std::string& code, bool allowEmpty) {
  const int index = combo->currentIndex();
  if (index >= 0) {
    // The code is the first three characters of the entry, so the empty entry gives an empty code.
    code = combo->itemText(index).left(3).toStdString();
    return true;
  }
  code.clear();
  if (allowEmpty) return true;
  // Reached only when nothing is selected and an empty choice is not allowed; the result is
  // whatever SmRefuse returns.
  return SmRefuse("未选择操作员！", combo);
}
