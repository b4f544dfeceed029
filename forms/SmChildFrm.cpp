/*
 * Provides the child frames shown in the MDI area. The base frame maximizes itself and becomes the
 * active subwindow. The form frame wraps a nested QMainWindow that carries its own movable toolbar
 * and status bar. It also installs itself as an application-wide event filter, so a key pressed
 * inside it is matched against its accelerator table and run as a command before the focused
 * control sees it. The split frame puts each content widget into a horizontal splitter and takes
 * Tab and Backtab to move focus between panes at the edge of a pane's tab order. Menus are built
 * on the first OnUpdateFrameMenu that finds them missing and are reused after that.
 */
#include "forms/SmChildFrm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <iterator>

#include "app/SmApp.h"
#include "app/SmDataType.h"
#include "app/SmMainFrm.h"
#include "platform/SmCommandIds.h"
#include "ui/SmFieldFocus.h"

namespace {

// Gives 0 for a null or empty menu, so a bar whose first item has no popup never matches a real
// command id.
int FirstCommand(const QMenu* menu) {
  if (!menu || menu->actions().isEmpty()) return 0;
  return CSmCommandManager::CommandId(menu->actions().constFirst());
}

// The main menu's View popup with the frame's own toolbar and status-bar commands.
void UseFrameBarCommands(QMenu* view) {
  CSmCommandManager& commands = CSmCommandManager::Instance();
  // actions() hands back a copy of the list, so inserting and removing actions inside the loop
  // does not disturb the walk.
  for (QAction* action : view->actions()) {
    const int id = CSmCommandManager::CommandId(action);
    QAction* replacement = nullptr;
    if (id == SM_ID_SHOW_TOOLBAR) replacement = commands.Register(SM_ID_VIEW_TOOLBAR, "工具栏(&G)");
    if (id == SM_ID_SHOW_STATUS_BAR) {
      replacement = commands.Register(SM_ID_VIEW_STATUS_BAR, "状态栏(&S)");
    }
    // Inserting the replacement before the old action and then removing the old one keeps it at
    // the same place in the menu. Making it checkable lets OnUpdateCommand tick it.
    if (!replacement) continue;
    replacement->setCheckable(true);
    view->insertAction(action, replacement);
    view->removeAction(action);
  }
}

// Whether Tab stops on the widget now.
bool TakesTab(const QWidget* widget) {
  // A widget that hands its focus to a proxy is not a stop itself; the proxy is counted when the
  // chain reaches it.
  return (widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->focusProxy() &&
         widget->isVisible() && widget->isEnabled();
}

// The fields of a pane in their tab order. A widget holding fields (the scrolled surface of a
// card) is not a field itself.
std::vector<QWidget*> TabStops(QWidget* pane) {
  std::vector<QWidget*> stops;
  // Walks the focus chain from the pane until it comes back to the pane. The guard ends the walk
  // after 10000 steps if the chain never returns.
  QWidget* widget = pane->nextInFocusChain();
  for (int guard = 0; widget && widget != pane && guard < 10000; ++guard) {
    // Widgets outside the pane are skipped, but the walk goes on past them because the chain can
    // leave the pane and come back.
    if (pane->isAncestorOf(widget) && TakesTab(widget)) stops.push_back(widget);
    widget = widget->nextInFocusChain();
  }
  std::vector<QWidget*> fields;
  // Drops every stop that contains another stop. For example, stops [surface, edit1, edit2], where
  // the surface holds both edits, become [edit1, edit2].
  std::copy_if(stops.begin(), stops.end(), std::back_inserter(fields), [&stops](QWidget* stop) {
    return std::none_of(stops.begin(), stops.end(), [stop](const QWidget* other) {
      return other != stop && stop->isAncestorOf(other);
    });
  });
  return fields;
}

// The pane's field the focus goes to: its first or its last, else the pane (its focus proxy).
QWidget* PaneField(QWidget* pane, bool last) {
  const std::vector<QWidget*> stops = TabStops(pane);
  if (stops.empty()) return pane;
  return last ? stops.back() : stops.front();
}

}  // namespace

// ---------------------------------------------------------------- CSmChildFrm

void CSmChildFrm::ActivateFrame() {
  // Maximizes first and then activates; without an MDI area the frame is only maximized.
  showMaximized();
  if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
}

// ---------------------------------------------------------------- CFormChildFrm

bool CFormChildFrm::Create() {
  m_inner = new QMainWindow;
  m_inner->setWindowFlags(Qt::Widget);  // a main window makes itself a window otherwise
  setWidget(m_inner);
  m_toolBar = new QToolBar(m_inner);
  m_toolBar->setObjectName(QString::number(SM_ID_VIEW_TOOLBAR));
  m_toolBar->setMovable(true);
  m_toolBar->setIconSize(QSize(16, 16));
  m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
  // Create fails as a whole when the toolbar resource cannot be loaded, and the frame then gets no
  // status bar, accelerators or key filter.
  if (!CSmMainFrm::LoadToolBar(m_toolBar, m_resourceId)) return false;
  m_inner->addToolBar(Qt::TopToolBarArea, m_toolBar);
  QStatusBar* bar = m_inner->statusBar();
  bar->setObjectName(QString::number(SM_ID_VIEW_STATUS_BAR));
  CSmMainFrm::CreateStatusPanes(bar);
  // Without an application object the operator label keeps whatever text CreateStatusPanes gave
  // it.
  if (CSmApp* app = SmGetApp()) {
    const CSmEnvironment& env = app->m_env;
    bar->findChild<QLabel*>("pane1")->setText(
        QString::fromStdString("操作：" + env.GetOperatorNo() + "," + env.GetOperatorName()));
  }
  m_accelerators = SmLoadAccelerators(m_resourceId);
  // The filter sees every key press in the application; eventFilter narrows it to this frame's
  // widgets.
  qApp->installEventFilter(this);
  return true;
}

QStatusBar* CFormChildFrm::StatusBar() const {
  // Null until Create has built the inner window.
  return m_inner ? m_inner->statusBar() : nullptr;
}

void CFormChildFrm::SetContent(QWidget* content) {
  // Before Create, content goes to the base frame. After Create it becomes the inner window's
  // central widget, between the toolbar and the status bar.
  if (!m_inner) {
    CSmChildFrm::SetContent(content);
    return;
  }
  m_inner->setCentralWidget(content);
}

// The keys of the frame's resource are taken before the focused control sees them, but for
// those a text field takes itself (Ctrl+A selects its text, not the list's rows).
bool CFormChildFrm::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets the event go on to its widget unchanged.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // Keys aimed at other frames and windows are left alone, because the filter is installed on the
  // whole application.
  if (widget != this && !isAncestorOf(widget)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (SmTextFieldTakesKey(widget, *key)) return false;
  // Virtual, so CFormChildFrm1 sees Tab and the editing keys before the accelerator table does.
  return PreTranslateMessage(key);
}

bool CFormChildFrm::PreTranslateMessage(QKeyEvent* event) {
  const int id = SmAcceleratorCommand(m_accelerators, *event);
  // 0 means no accelerator matches, and the key goes on to the focused control; a matched key is
  // run and consumed.
  if (id == 0) return false;
  CSmCommandManager::Instance().Execute(id);
  return true;
}

void CFormChildFrm::LoadMenus() {
  const std::vector<QMenu*> form = SmLoadMenu(SM_IDR_FORM_MENU, this);
  const std::vector<QMenu*> main = SmLoadMenu(SM_IDR_MAINFRAME, this);
  // With too few popups nothing is kept, so m_menus stays empty and the next OnUpdateFrameMenu
  // tries again.
  if (form.size() < 3 || main.size() < 4) return;
  form[0]->setTitle("文件(&F)");
  form[1]->setTitle("编辑(&E)");
  form[2]->setTitle("窗口(&W)");
  main[2]->setTitle("查看(&V)");
  main[3]->setTitle("帮助(&H)");
  UseFrameBarCommands(main[2]);
  // The stored order is form File, form Edit, main View, form Window, main Help. The settings menu
  // is inserted after index 1.
  m_menus = {form[0], form[1], main[2], form[2], main[3]};
}

void CFormChildFrm::OnUpdateFrameMenu(QMenuBar* bar) {
  // A bar whose first popup starts with SM_ID_LOGIN is left as it is.
  if (!bar->actions().isEmpty() &&
      FirstCommand(bar->actions().constFirst()->menu()) == SM_ID_LOGIN) {
    return;
  }
  if (m_menus.empty()) LoadMenus();
  if (m_menus.empty()) return;
  bar->clear();
  bar->addMenu(m_menus[0]);
  bar->addMenu(m_menus[1]);
  CSmDataType* module = GetActiveSmModule();
  if (QMenu* settings = module ? module->GetContextMenu() : nullptr) {
    // Alt+S is the documents' 确认 (S.确认, 确认(S)): the menu takes T here.
    settings->setTitle("设置(&T)");
    bar->addMenu(settings);
  }
  // Index 2 onward adds View, Window and Help after the optional settings menu.
  for (size_t i = 2; i < m_menus.size(); ++i) bar->addMenu(m_menus[i]);
  bar->update();
}

bool CFormChildFrm::OnCommand(int id) {
  if (id == SM_ID_VIEW_TOOLBAR && m_toolBar) {
    // Flips the bar's own hidden state. A bar hidden with hide() becomes shown, and a shown bar
    // becomes hidden.
    m_toolBar->setVisible(m_toolBar->isHidden());
    return true;
  }
  // Before Create there is no inner window, so the id falls through to the base frame.
  if (id == SM_ID_VIEW_STATUS_BAR && m_inner) {
    m_inner->statusBar()->setVisible(m_inner->statusBar()->isHidden());
    return true;
  }
  return CSmChildFrm::OnCommand(id);
}

bool CFormChildFrm::OnUpdateCommand(int id, CSmCmdUI& ui) {
  if (id == SM_ID_VIEW_TOOLBAR && m_toolBar) {
    // isHidden reports the bar's own state, so the tick stays right even while the whole frame is
    // not visible.
    ui.SetCheck(m_toolBar->isHidden() ? 0 : 1);
    return true;
  }
  if (id == SM_ID_VIEW_STATUS_BAR && m_inner) {
    ui.SetCheck(m_inner->statusBar()->isHidden() ? 0 : 1);
    return true;
  }
  return CSmChildFrm::OnUpdateCommand(id, ui);
}

// ---------------------------------------------------------------- CFormChildFrm1

bool CFormChildFrm1::Create() {
  if (!CFormChildFrm::Create()) return false;
  m_splitter = new QSplitter(Qt::Horizontal);
  // Calls the base SetContent directly. m_splitter is already set here, so this class's own
  // SetContent would add the splitter into itself.
  CFormChildFrm::SetContent(m_splitter);
  // Commands go to the side the clerk works in.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
    // Looks up from the new focus widget to its nearest CSmView only. A view in another frame
    // stops the search without changing the active view, and focus moving to nothing does nothing.
    for (QWidget* w = now; w; w = w->parentWidget()) {
      auto* view = qobject_cast<CSmView*>(w);
      if (!view) continue;
      if (isAncestorOf(view)) SetActiveView(view);
      return;
    }
  });
  return true;
}

void CFormChildFrm1::SetContent(QWidget* content) {
  if (!m_splitter) {
    CFormChildFrm::SetContent(content);
    return;
  }
  // Each call adds one more pane to the right of the splitter.
  m_splitter->addWidget(content);
}

bool CFormChildFrm1::PreTranslateMessage(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Tab and Backtab without Ctrl or Alt are decided by CrossPane alone. Tab with Shift counts as
  // backward, and a false result lets Qt move focus within the pane.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
      !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
    return CrossPane(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
  // Delete, Ctrl+X/C/V/Z/Insert and Shift+Insert are never looked up in the accelerator table, so
  // the focused control always gets its editing keys.
  if (key == Qt::Key_Delete) return false;
  if (modifiers & Qt::ControlModifier) {
    for (int edit : {Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_Z, Qt::Key_Insert}) {
      if (key == edit) return false;
    }
  }
  if ((modifiers & Qt::ShiftModifier) && key == Qt::Key_Insert) return false;
  return CFormChildFrm::PreTranslateMessage(event);
}

bool CFormChildFrm1::OnCommand(int id) {
  if (id == SM_ID_NEXT_PANE || id == SM_ID_PREV_PANE) {
    FocusNextPane(id == SM_ID_NEXT_PANE);
    return true;
  }
  return CFormChildFrm::OnCommand(id);
}

std::vector<QWidget*> CFormChildFrm1::Panes() const {
  std::vector<QWidget*> panes;
  if (!m_splitter) return panes;
  for (int i = 0; i < m_splitter->count(); ++i) {
    QWidget* pane = m_splitter->widget(i);
    // Hidden, collapsed (zero width) and disabled splitter widgets are left out, so pane numbers
    // count only usable panes.
    if (pane->isVisible() && pane->width() > 0 && pane->isEnabled()) panes.push_back(pane);
  }
  return panes;
}

int CFormChildFrm1::PaneOf(const QWidget* widget) const {
  const std::vector<QWidget*> panes = Panes();
  for (size_t i = 0; i < panes.size(); ++i) {
    // The result indexes Panes(), not the splitter; -1 when the widget is null or lies in no
    // usable pane.
    if (panes[i] == widget || panes[i]->isAncestorOf(widget)) return static_cast<int>(i);
  }
  return -1;
}

bool CFormChildFrm1::FocusNextPane(bool forward) {
  const std::vector<QWidget*> panes = Panes();
  const int count = static_cast<int>(panes.size());
  const int at = PaneOf(QApplication::focusWidget());
  // Focus outside every pane goes to the first pane. For example, with 3 panes, backward from pane
  // 0 gives (0+2)%3 = 2, the last pane, and forward from 2 gives 3%3 = 0.
  if (count == 0 || (count == 1 && at == 0)) return false;
  QWidget* pane = panes[static_cast<size_t>(at < 0 ? 0 : (at + (forward ? 1 : count - 1)) % count)];
  // Back where the clerk left the pane, while that field still takes the focus.
  QWidget* field = pane->focusWidget();
  // The remembered field is used only while it is still inside the pane, visible and enabled;
  // otherwise the pane's first field gets the focus.
  if (!field || !pane->isAncestorOf(field) || !field->isVisible() || !field->isEnabled())
    field = PaneField(pane, false);
  field->setFocus(Qt::OtherFocusReason);
  return true;
}

bool CFormChildFrm1::CrossPane(bool forward) {
  QWidget* focus = QApplication::focusWidget();
  const std::vector<QWidget*> panes = Panes();
  const int count = static_cast<int>(panes.size());
  const int at = PaneOf(focus);
  // Outside the panes, or with only one pane, Tab is left to Qt.
  if (at < 0 || count < 2) return false;
  const std::vector<QWidget*> stops = TabStops(panes[static_cast<size_t>(at)]);
  // Crosses only from the pane's last stop going forward or its first stop going backward. A pane
  // without stops crosses at once.
  if (!stops.empty() && focus != (forward ? stops.back() : stops.front())) return false;
  QWidget* pane = panes[static_cast<size_t>((at + (forward ? 1 : count - 1)) % count)];
  // Going forward lands on the next pane's first field and going backward on the previous pane's
  // last field, so Shift+Tab keeps the reverse order going.
  PaneField(pane, !forward)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}
