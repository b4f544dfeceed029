/*
 * Runs the docking template box: a QTabWidget with its tabs at the bottom, one tab for each data
 * type whose m_pageCount is above zero, while each data type's own page window is a child of the
 * bar's client laid over the tab area. RebuildTabs recreates the tabs, and SelectPage then hides
 * the other pages, shows the chosen one, lays it out and merges that type's context menu into the
 * menu bar as its Settings menu. An application-wide event filter turns the Ctrl tab keys into
 * SelectNextPage while the focus is inside the box, and focusNextPrevChild keeps Tab going round
 * the box's own fields. The CSmApp methods at the end drive the box: they decide which types show,
 * restore the selected page and apply the saved size and dock state.
 */
#include "app/SmTemplateBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/SmApp.h"
#include "app/SmMainFrm.h"
#include "core/SmRegKey.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "res/SmResource.h"
#include "ui/SmDlg.h"

namespace {

// Index in the menu bar's action list where a merged Settings menu is inserted and from which it
// is removed again.
constexpr int kSettingsPosition = 1;
// RebuildMenu takes a bar with exactly this many top-level actions to mean a Settings menu is
// merged in, and removes the action at kSettingsPosition.
constexpr int kMenuCountWithSettings = 5;

// The pages' scroll bars: a light groove and a darker, bordered handle, so the handle reads as
// the raised part wherever it stands.
const char* const kScrollBarStyle = R"(
QScrollBar { background: palette(base); border: 1px solid palette(mid); }
QScrollBar:vertical { width: 15px; margin: 15px 0 15px 0; }
QScrollBar:horizontal { height: 15px; margin: 0 15px 0 15px; }
QScrollBar::handle { background: palette(mid); border: 1px solid palette(dark); border-radius: 3px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: palette(dark); }
QScrollBar::handle:vertical { min-height: 24px; margin: 1px; }
QScrollBar::handle:horizontal { min-width: 24px; margin: 1px; }
QScrollBar::add-line, QScrollBar::sub-line {
  background: palette(button); border: 1px solid palette(mid); subcontrol-origin: margin; }
QScrollBar::sub-line:vertical { height: 15px; subcontrol-position: top; }
QScrollBar::add-line:vertical { height: 15px; subcontrol-position: bottom; }
QScrollBar::sub-line:horizontal { width: 15px; subcontrol-position: left; }
QScrollBar::add-line:horizontal { width: 15px; subcontrol-position: right; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

// Dialog 818: the new name of a module's tab.
class CSmModuleNameDlg : public CSmDlg {
 public:
  // The edit starts with the tab's current label, and Name() reads whatever it holds once DoModal
  // returns.
  CSmModuleNameDlg(const std::string& name, QWidget* parent) : CSmDlg(818, parent) {
    setWindowTitle("修改软件模块名称");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("软件模块名称：", this));
    m_edit = new QLineEdit(QString::fromStdString(name), this);
    // The edit is named by its control id, the way the header's ControlId values serve as object
    // names.
    m_edit->setObjectName(QString::number(CSmTemplateBox::kModuleNameEdit));
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddButton(SM_ID_OK, "&S.确认"));
    buttons->addWidget(AddButton(SM_ID_CANCEL, "&X.取消"));
    layout->addLayout(buttons);
  }
  std::string Name() const { return m_edit->text().toStdString(); }

 private:
  QLineEdit* m_edit;
};

// Returns the first action whose command id matches, or nullptr when there is none; RemoveCommand
// therefore removes at most one action and does nothing when the id is absent.
QAction* FindCommand(QMenu* menu, int id) {
  for (QAction* action : menu->actions()) {
    if (CSmCommandManager::CommandId(action) == id) return action;
  }
  return nullptr;
}

void RemoveCommand(QMenu* menu, int id) {
  if (QAction* action = FindCommand(menu, id)) menu->removeAction(action);
}

// Ctrl+Tab and Ctrl+PgDn (forward), Ctrl+Shift+Tab and Ctrl+PgUp (back) of the box's tabs; 0
// for any other key.
int TabStepOf(const QKeyEvent& key) {
  // Only these four modifiers are kept, so flags such as the keypad modifier don't spoil the exact
  // comparisons below. Ctrl+Shift+Tab may arrive as Key_Tab or as Key_Backtab, so both cases give
  // -1.
  const Qt::KeyboardModifiers modifiers =
      key.modifiers() &
      (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (key.key()) {
    case Qt::Key_Tab:
      if (modifiers == Qt::ControlModifier) return 1;
      return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
    case Qt::Key_Backtab:
      return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
    case Qt::Key_PageDown:
      return modifiers == Qt::ControlModifier ? 1 : 0;
    case Qt::Key_PageUp:
      return modifiers == Qt::ControlModifier ? -1 : 0;
    default:
      return 0;
  }
}

}  // namespace

// The keys that switch the box's tabs, taken before the focused list or tree (which would move
// by a page) and before any shortcut, and only while the focus is in the box: elsewhere
// Ctrl+Tab belongs to the document windows.
class CSmTemplateBox::TabKeys : public QObject {
 public:
  explicit TabKeys(CSmTemplateBox* box) : QObject(box), m_box(box) {}

 protected:
  // Accepting a ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing a
  // shortcut. The page changes only on the KeyPress, so one press steps exactly once, and
  // returning true keeps the key from the focused widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys for widgets outside the box, or keys pressed while a popup such as a menu is open, pass
    // through untouched.
    if (!widget || !m_box->isAncestorOf(widget) || QApplication::activePopupWidget()) return false;
    const int step = TabStepOf(*static_cast<QKeyEvent*>(event));
    // With fewer than two tabs there is nothing to switch, so even Ctrl+Tab goes on to its usual
    // handler.
    if (step == 0 || m_box->GetPageCount() < 2) return false;
    event->accept();
    if (event->type() == QEvent::KeyPress) m_box->SelectNextPage(step > 0);
    return true;
  }

 private:
  CSmTemplateBox* m_box;
};

CSmTemplateBox::CSmTemplateBox(QWidget* parent) : CSmBar(parent) {
  // The filter sees the events of every object in the application; the box is its QObject parent,
  // so it goes away together with the box.
  qApp->installEventFilter(new TabKeys(this));
}

bool CSmTemplateBox::Create(CSmMainFrm* frame) {
  if (!CSmBar::Create(frame, SM_ID_TEMPLATE_BOX, "文档模板目录", 250, 200)) return false;
  // The style sheet is set on the client, so the page windows made as its children inherit the
  // scroll bar look.
  Client()->setStyleSheet(kScrollBarStyle);
  m_tabs = new QTabWidget(Client());
  m_tabs->setObjectName(QString::number(kTabControl));
  m_tabs->setTabPosition(QTabWidget::South);
  m_tabs->setIconSize(QSize(16, 16));
  // Only a user's tab change reaches this lambda: SelectPage sets the index with signals blocked.
  // Index -1, which an empty tab widget reports, and the page already selected are ignored.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index != m_page) SelectPage(index);
  });
  CSmApp* app = SmGetApp();
  // Without an application object the box is made with no pages at all.
  if (!app) return true;
  for (CSmDataType* type : app->m_dataTypes) {
    // The first data type whose CreatePage fails ends the creation, and the types after it get no
    // page.
    if (!type->CreatePage(this)) return false;
    // A page shows once the log-in has built the tabs and selected it.
    if (type->m_page) type->m_page->hide();
  }
  return true;
}

int CSmTemplateBox::GetPageCount() const {
  // Before Create has made the tab widget there are no pages.
  return m_tabs ? m_tabs->count() : 0;
}

void CSmTemplateBox::RebuildTabs() {
  // Signals stay blocked for the whole rebuild, so removing and adding tabs never calls SelectPage
  // through currentChanged.
  const QSignalBlocker block(m_tabs);
  while (m_tabs->count() > 0) {
    QWidget* placeholder = m_tabs->widget(0);
    m_tabs->removeTab(0);
    // Only the empty widgets held by the tabs are deleted; the data types' page windows are
    // children of the client, not of the tabs, and survive the rebuild.
    delete placeholder;
  }
  // Nothing is selected after a rebuild; the caller has to call SelectPage, as ShowModulePages
  // does.
  m_page = -1;
  m_current = nullptr;
  CSmApp* app = SmGetApp();
  if (!app) return;
  for (CSmDataType* type : app->m_dataTypes) {
    // Tab order is registration order with the types whose m_pageCount is zero left out, the same
    // counting SelectPage uses.
    if (type->m_pageCount > 0) AddPage(type);
  }
  m_tabs->setFont(QFont());
  app->OnTemplateBoxRebuilt(this);
  OnLayout();
}

void CSmTemplateBox::AddPage(CSmDataType* type) {
  // Each call overwrites m_current, so after RebuildTabs it points at the last added type's page
  // until SelectPage sets it.
  m_current = type->m_page;
  const int index = m_tabs->count();
  // The tab holds an empty stand-in; the data type's page window lies over the tab's area.
  auto* stand = new QWidget;
  // The icon is loaded with the resource id masked to its low 16 bits.
  m_tabs->addTab(stand, SmLoadIcon(type->m_resourceId & 0xFFFF),
                 QString::fromStdString(type->m_tabLabel));
  if (!type->m_page) return;
  if (type->m_page->parentWidget() != Client()) type->m_page->setParent(Client());
  // The first tab's page keeps its enabled and shown state; every later page is disabled and
  // hidden until selected.
  if (index > 0) {
    type->m_page->setEnabled(false);
    type->m_page->hide();
  }
}

// Pages count only types with m_pageCount above zero: for types A(1), B(0), C(1), page 1 selects
// C, and B is skipped without being hidden. Every counted type that is not selected has its page
// hidden and disabled. A page past the end selects nothing: m_current becomes null, all counted
// pages are hidden, and m_page still takes the value.
void CSmTemplateBox::SelectPage(int page) {
  CSmApp* app = SmGetApp();
  if (!app) return;
  CSmDataType* selected = nullptr;
  int n = 0;
  for (CSmDataType* type : app->m_dataTypes) {
    if (type->m_pageCount <= 0) continue;
    if (n++ == page) {
      selected = type;
      continue;
    }
    if (type->m_page) {
      type->m_page->hide();
      type->m_page->setEnabled(false);
    }
  }
  m_current = selected ? selected->m_page : nullptr;
  m_page = page;
  {
    // Blocking signals keeps setCurrentIndex from running the currentChanged lambda, which would
    // call SelectPage again.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(page);
  }
  if (m_current) {
    m_current->setEnabled(true);
    m_current->show();
    m_current->raise();
  }
  OnLayout();
  RebuildMenu(selected);
}

void CSmTemplateBox::RebuildMenu(CSmDataType* type) {
  // The box must be docked straight into the main frame; otherwise the menu is left as it is.
  auto* frame = qobject_cast<CSmMainFrm*>(parentWidget());
  CSmApp* app = SmGetApp();
  if (!frame || !app) return;
  QMenuBar* bar = frame->menuBar();
  if (bar->actions().size() == kMenuCountWithSettings) {
    bar->removeAction(bar->actions().at(kSettingsPosition));
  }
  // While a document is open no Settings menu is merged, and a type without a context menu adds
  // none either. Removing takes the bar from five actions to four, inserting takes it back to
  // five.
  if (!IsSmDocumentOpen() && type) {
    if (QMenu* settings = type->GetContextMenu()) {
      settings->setTitle("设置(&S)");
      bar->insertMenu(bar->actions().at(kSettingsPosition), settings);
    }
  }
  if (QMenu* file = frame->FileMenu()) {
    CSmPrintVarList rows;
    // This method only ever removes the special print command (when no print variables are found)
    // and the year-file commands below; it never adds them back.
    if (app->GetPrintVariables(-1, rows) == 0) RemoveCommand(file, SM_ID_SPECIAL_PRINT);
  }
  // The System menu itself, wherever the Settings menu left it.
  if (QMenu* system = frame->SystemMenu()) {
    if (!app->HasYearFiles()) {
      RemoveCommand(system, SM_ID_CARRY_OVER);
      RemoveCommand(system, SM_ID_BIZ_MONTHS);
    }
    // The application adjusts the System menu after the year-file commands are gone.
    app->AdjustSystemMenu(system);
  }
  bar->update();
}

void CSmTemplateBox::FocusPage() {
  show();
  if (isFloating()) {
    raise();
    activateWindow();
  }
  // Without a current page the focus goes to the tab widget itself.
  QWidget* page = m_current ? m_current.data() : static_cast<QWidget*>(m_tabs);
  if (!page) return;
  page->setFocus(Qt::ShortcutFocusReason);
  // A list without a chosen row gets one, so that Enter opens it straight away.
  auto* list = qobject_cast<QAbstractItemView*>(page);
  // Only an item view with a model, a selection model and no selection yet gets a row chosen.
  if (!list || !list->model() || !list->selectionModel() || list->selectionModel()->hasSelection())
    return;
  const QModelIndex current = list->currentIndex();
  // The view's current index is kept if valid, otherwise the first row is used; an empty model
  // gives an invalid index and nothing is set.
  const QModelIndex row = current.isValid() ? current : list->model()->index(0, 0);
  if (row.isValid()) list->setCurrentIndex(row);
}

bool CSmTemplateBox::HasFocusInside() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

void CSmTemplateBox::SelectNextPage(bool next) {
  const int count = GetPageCount();
  if (count < 2) return;
  const QWidget* focus = QApplication::focusWidget();
  // Taken before SelectPage, which hides the page being left and with it takes the focus out of
  // that page.
  const bool inPage = focus && m_current && (focus == m_current || m_current->isAncestorOf(focus));
  // Steps with wrap-around, -1 counting as 0: with 3 pages, forward from page 2 gives (2+1)%3 = 0,
  // and back from page 0 gives (0+2)%3 = 2.
  SelectPage(((m_page < 0 ? 0 : m_page) + (next ? 1 : count - 1)) % count);
  // The new page gets the focus when the old one had it, or when the switch left the focus outside
  // the box.
  if (inPage || !HasFocusInside()) FocusPage();
}

bool CSmTemplateBox::focusNextPrevChild(bool next) {
  std::vector<QWidget*> fields;
  // Walks the focus chain from the box round to the box again, keeping the widgets under the
  // client that are visible, enabled, reachable by Tab and have no focus proxy.
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    // The caption's buttons are the frame's, as a window's title buttons: not on the way.
    if (Client()->isAncestorOf(w) && !w->focusProxy() && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus))
      fields.push_back(w);
  }
  if (fields.empty()) return false;
  const auto at = std::find(fields.begin(), fields.end(), QApplication::focusWidget());
  const auto count = static_cast<std::ptrdiff_t>(fields.size());
  std::ptrdiff_t index = next ? 0 : count - 1;
  // Wraps around: with 3 fields and the focus on the last, forward gives (2+1)%3 = 0. When the
  // focus is on none of them, forward starts at the first field and backward at the last.
  if (at != fields.end()) index = ((at - fields.begin()) + (next ? 1 : count - 1)) % count;
  fields[static_cast<size_t>(index)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void CSmTemplateBox::OnRenamePage() {
  CSmApp* app = SmGetApp();
  // The data type is found from the selected page index, so nothing happens while no page is
  // selected.
  CSmDataType* type = app ? app->DataTypeOfPage(m_page) : nullptr;
  if (!type) return;
  CSmModuleNameDlg dialog(type->m_tabLabel, window());
  if (dialog.DoModal() != SM_IDOK) return;
  RenamePage(dialog.Name());
}

void CSmTemplateBox::RenamePage(const std::string& label) {
  CSmApp* app = SmGetApp();
  CSmDataType* type = app ? app->DataTypeOfPage(m_page) : nullptr;
  if (!type) return;
  // The label is stored without any check, an empty one included, then shown on the selected tab
  // and saved by the data type.
  type->m_tabLabel = label;
  if (m_current) m_current->hide();
  m_tabs->setTabText(m_page, QString::fromStdString(label));
  if (m_current) m_current->show();
  type->SaveTabLabel();
}

void CSmTemplateBox::OnLayout() {
  if (!m_tabs) return;
  const int cx = Client()->width();
  const int cy = Client()->height();
  QRect tabs;
  QRect page;
  const int dockBar = DockBarId();
  if (dockBar == SM_DOCKBAR_TOP || dockBar == SM_DOCKBAR_BOTTOM) {
    // With the bar docked at the top, cx 250 and cy 200 give tabs (5,5,240,193) and page
    // (8,8,234,166).
    tabs = QRect(5, 5, cx - 10, cy - 7);
    page = QRect(8, 8, cx - 16, cy - 34);
  } else if (dockBar == SM_DOCKBAR_FLOAT) {
    tabs = QRect(17, 5, cx - 25, cy - 17);
    page = QRect(20, 8, cx - 31, cy - 44);
  } else {
    // The caption strip above the client holds the gripper and buttons here.
    tabs = QRect(5, 3, cx - 17, cy - 14);
    page = QRect(8, 6, cx - 23, cy - 41);
  }
  m_tabs->setGeometry(tabs);
  // The page ends above the tabs, however high the font makes them.
  page.setBottom(std::min(page.bottom(), tabs.bottom() - m_tabs->tabBar()->sizeHint().height()));
  if (m_current) {
    m_current->setGeometry(page);
    m_current->raise();
  }
}

std::string CSmTemplateBox::StateText() const {
  const int dockBar = DockBarId();
  // The remembered size is taken for the current orientation; docked, its cross-axis dimension is
  // replaced below by the live one.
  QSize size = IsHorizontal() ? m_horzSize : m_vertSize;
  if (dockBar != SM_DOCKBAR_FLOAT) {
    // The live size along the docking axis is the one the user left it at.
    if (IsHorizontal()) {
      size.setHeight(height());
    } else {
      size.setWidth(width());
    }
  }
  char text[64];
  // A docked vertical box with m_vertSize 250x400 and a live width of 280 gives "280 400" followed
  // by the dock bar id. The 64-byte buffer easily holds three ints.
  std::snprintf(text, sizeof text, "%d %d %d", size.width(), size.height(), dockBar);
  return text;
}

void CSmTemplateBox::ApplyState(const std::string& state, QSize clientSize) {
  int width = 250;
  int height = 150;
  int dockBar = SM_DOCKBAR_LEFT;
  // sscanf leaves the defaults in the fields it cannot read: "300" alone gives width 300, height
  // 150 and the left dock bar.
  std::sscanf(state.c_str(), "%d%d%d", &width, &height, &dockBar);
  const auto inside = [](int value, int whole) {
    // For a client 1200 wide, widths 200 through 999 are kept: 200*6 = 1200 is not below 1200, and
    // 1000*6 = 6000 is not below 6000.
    return value * 6 >= whole && value * 6 < whole * 5;
  };
  if (!inside(width, clientSize.width()) || !inside(height, clientSize.height())) {
    width = 250;
    height = 150;
  }
  // The saved dock bar is masked with 0xE81F before docking; all three remembered sizes then get
  // the same width and height.
  DockAt(dockBar & 0xE81F);
  m_horzSize = m_vertSize = m_floatSize = QSize(width, height);
  ApplyRememberedSize();
}

// ---------------------------------------------------------------- the application's side

void CSmApp::ShowModulePages() {
  CSmTemplateBox* box = CSmMainFrm::TemplateBoxOf(GetMainWnd());
  for (CSmDataType* type : m_dataTypes) {
    // Each type's page count becomes 1 or 0 from the module info, even when there is no box to
    // show it.
    type->m_pageCount = m_moduleInfo.ShowsType(type->m_number) ? 1 : 0;
  }
  if (!box) return;
  // Read before RebuildTabs, which resets the selection to -1.
  int page = box->GetSelectedPage();
  box->RebuildTabs();
  // A page still in range stays selected; otherwise the saved "TemplateIndex" is used, with atoi
  // giving 0 for text that is not a number, and anything out of range falls back to page 0.
  if (m_dataTypes.empty() || page < 0 || page >= box->GetPageCount()) {
    std::string saved;
    page = 0;
    if (CSmRegKey().Open(SM_HKEY_CURRENT_USER, GetSmRegKey(), "TemplateIndex", saved)) {
      page = std::atoi(saved.c_str());
    }
    if (page < 0 || page >= box->GetPageCount()) page = 0;
  }
  box->SelectPage(page);
  // The clerk starts from the list of the page shown.
  if (CSmDataType* type = DataTypeOfPage(page); type && type->m_page) type->m_page->setFocus();
  if (auto* frame = dynamic_cast<CSmMainFrm*>(GetMainWnd())) frame->UpdateTitle(true);
}

int CSmApp::GetSelectedPage() const {
  CSmTemplateBox* box = CSmMainFrm::TemplateBoxOf(GetMainWnd());
  return box ? box->GetSelectedPage() : -1;
}

void CSmApp::ShowTemplateBox(bool show) {
  if (CSmTemplateBox* box = CSmMainFrm::TemplateBoxOf(GetMainWnd())) box->setVisible(show);
}

void CSmApp::FocusTemplateBox() {
  ShowTemplateBox(true);
  if (CSmTemplateBox* box = CSmMainFrm::TemplateBoxOf(GetMainWnd())) box->FocusPage();
}

// Whether the box is shown, or would be once the main window is (closed boxes are hidden).
bool CSmApp::IsTemplateBoxVisible() const {
  CSmTemplateBox* box = CSmMainFrm::TemplateBoxOf(GetMainWnd());
  return box && !box->isHidden();
}

void CSmApp::ApplyTemplateBoxState() {
  auto* frame = dynamic_cast<CSmMainFrm*>(GetMainWnd());
  if (!frame || !frame->TemplateBox()) return;
  std::string state;
  if (!CSmRegKey().Open(SM_HKEY_CURRENT_USER, GetSmRegKey(), "TemplateBoxState", state)) return;
  // The frame's client area: everything below its menu.
  const QSize client(frame->width(), frame->height() - frame->menuBar()->height());
  frame->TemplateBox()->ApplyState(state, client);
}
