#include "platform/SmMessage.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTreeView>
#include <QWindow>
#include <QtGlobal>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/SmDesktop.h"
#include "platform/SmStderrCap.h"
#include "platform/SmWaitForWork.h"

namespace {

enum FileDialogKind { kOpenFile, kSaveFile, kFolder };

struct OpenChange {
  const void* connection;
  std::string where;
};

std::vector<OpenChange>& OpenChangeList() {
  static std::vector<OpenChange> changes;
  return changes;
}

void WarnOfBoxInChange(const std::string& box, const std::string& where) {
  qWarning("a box waits while a change holds the data: %s (the change began at %s)", box.c_str(),
           where.c_str());
}

SmBoxInChangeHandler g_boxInChange = WarnOfBoxInChange;

struct BusyNote {
  QWidget* note;
  std::function<void()> showAgain;
  // Since the note was last raised from behind another window of the program.
  QElapsedTimer raised = {};
};

std::vector<BusyNote>& BusyNotes() {
  static std::vector<BusyNote> notes;
  return notes;
}

bool AnyBusyNoteVisible() {
  return std::any_of(BusyNotes().begin(), BusyNotes().end(),
                     [](const BusyNote& busy) { return busy.note->isVisible(); });
}

// For its lifetime the busy notes that show are hidden and, while any note lives, the arrow
// stands for the wait cursor: the box waits for the user, not the user for the work.
class CSmBusyNotesAside {
 public:
  CSmBusyNotesAside() {
    for (const BusyNote& busy : BusyNotes()) {
      if (!busy.note->isVisible()) continue;
      busy.note->hide();
      m_hidden.push_back(busy.note);
    }
    if (BusyNotes().empty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // The note's wait cursor is changed, not covered by another: a note that ends while the box
    // shows (its action has ended) takes its cursor with it, and the arrow stays for the box.
    if (const QCursor* wait = QApplication::overrideCursor()) {
      m_changed = *wait;
      QApplication::changeOverrideCursor(Qt::ArrowCursor);
    } else {
      QApplication::setOverrideCursor(Qt::ArrowCursor);
      m_pushed = true;
    }
  }
  ~CSmBusyNotesAside() {
    if (m_pushed) QApplication::restoreOverrideCursor();
    if (m_changed && QApplication::overrideCursor()) QApplication::changeOverrideCursor(*m_changed);
    // A note that ended while the box showed is no longer registered.
    for (QWidget* note : m_hidden) {
      const auto busy = std::find_if(BusyNotes().begin(), BusyNotes().end(),
                                     [note](const BusyNote& b) { return b.note == note; });
      if (busy != BusyNotes().end()) busy->showAgain();
    }
  }
  CSmBusyNotesAside(const CSmBusyNotesAside&) = delete;
  CSmBusyNotesAside& operator=(const CSmBusyNotesAside&) = delete;

 private:
  std::vector<QWidget*> m_hidden;
  std::optional<QCursor> m_changed;
  bool m_pushed = false;
};

int DefaultAnswer(unsigned flags) {
  const bool second = flags & SM_MB_DEFBUTTON2;
  switch (flags & 0xF) {
    case SM_MB_OKCANCEL:
      return second ? SM_IDCANCEL : SM_IDOK;
    case SM_MB_YESNO:
    case SM_MB_YESNOCANCEL:
      return second ? SM_IDNO : SM_IDYES;
    default:
      return SM_IDOK;
  }
}

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case SM_MB_ICONERROR:
      return QMessageBox::Critical;
    case SM_MB_ICONQUESTION:
      return QMessageBox::Question;
    case SM_MB_ICONWARNING:
      return QMessageBox::Warning;
    case SM_MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return (flags & 0xF) == SM_MB_OK ? QMessageBox::Warning : QMessageBox::Question;
  }
}

struct BoxButton {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<BoxButton> ButtonsOf(unsigned flags) {
  switch (flags & 0xF) {
    case SM_MB_OKCANCEL:
      return {{QMessageBox::Ok, SM_IDOK}, {QMessageBox::Cancel, SM_IDCANCEL}};
    case SM_MB_YESNO:
      return {{QMessageBox::Yes, SM_IDYES}, {QMessageBox::No, SM_IDNO}};
    case SM_MB_YESNOCANCEL:
      return {{QMessageBox::Yes, SM_IDYES},
              {QMessageBox::No, SM_IDNO},
              {QMessageBox::Cancel, SM_IDCANCEL}};
    default:
      return {{QMessageBox::Ok, SM_IDOK}};
  }
}

// A box as wide as its title needs: Qt sizes a box by its text and leaves the title to the
// window manager, which cuts a title longer than the box down to "Vorn... 软件". A title bar
// centres its title between the window's icon on one side and three buttons on the other, each
// about as wide as the bar is high: the title needs the room of three buttons on either side.
//
// Once it shows, the box has its size and place. A window manager then tells it the sizes and
// places it had on its way there (the size it was made with, Qt's own place before it was
// centred) before the last, and Qt lays the box out anew after each: sized again to one of
// those, the box would ask for it at that place, and the window system would leave it there,
// off the window it answers or cut to a strip.
class CSmMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && m_placed) return true;
    const bool handled = QMessageBox::event(event);
    // Qt sizes the box anew when it is shown, and whenever its layout asks until then.
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) FitTitle();
    // Over the window it answers, whole on the screen.
    if (event->type() == QEvent::Show) {
      SmCentreFrameOver(this, Owner());
      m_placed = true;
    }
    return handled;
  }

 private:
  const QWidget* Owner() const {
    const QWidget* parent = parentWidget() ? parentWidget()->window() : nullptr;
    return parent && parent->isVisible() ? parent : SmAnsweredWindow();
  }
  void FitTitle() {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int barHeight = metrics.height() + 8;
    int wanted = metrics.horizontalAdvance(windowTitle()) + 6 * barHeight;
    if (const QScreen* where = screen())
      wanted = std::min(wanted, where->availableGeometry().width());
    if (width() >= wanted) return;
    // The height the texts take at that width, as Qt sizes a box.
    const QLayout* grid = layout();
    const int height = !grid                       ? this->height()
                       : grid->hasHeightForWidth() ? grid->totalHeightForWidth(wanted)
                                                   : grid->totalMinimumSize().height();
    setFixedSize(wanted, height);
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
  }

  bool m_placed = false;
};

int ShowBox(const std::string& text, unsigned flags, const std::string& caption) {
  std::unique_ptr<QMessageBox> box = SmCreateMessageBox(text, flags, caption);
  const std::vector<BoxButton> buttons = ButtonsOf(flags);
  const CSmActiveWindowReturn back;
  const auto pressed = static_cast<QMessageBox::StandardButton>(box->exec());
  for (const BoxButton& b : buttons)
    if (b.button == pressed) return b.answer;
  return buttons.size() > 1 ? SM_IDCANCEL : SM_IDOK;
}

// The detail view's columns of Qt's file dialog.
enum FileColumn { kNameColumn, kSizeColumn, kTypeColumn, kDateColumn };

// Sizes and dates in the program's language. Qt's file model writes them as the system's
// locale does, while the dialog's other texts follow the program's: on a system that is not
// set to Chinese the dialog would read "5.19 KiB", "11 Dec 2026" beside "名称" and "类型".
class CFileListProxy : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    const int column = index.column();
    if (role != Qt::DisplayRole || !files || (column != kSizeColumn && column != kDateColumn))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (column == kDateColumn)
      return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
    return QLocale().formattedDataSize(files->size(source));
  }
};

// Qt sizes the size, type and date columns for short English texts ("mp3Folder"): each is
// widened to its header and its widest entry, and the dialog grows by what the view then lacks.
void FitFileColumns(QFileDialog& dialog, QTreeView& view) {
  QHeaderView* header = view.header();
  const QAbstractItemView& entries = view;  // where the widest entry is asked for
  for (int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
    const int wanted = std::max(header->sectionSizeHint(column), entries.sizeHintForColumn(column));
    if (header->sectionSize(column) < wanted) header->resizeSection(column, wanted);
  }
  int lacking = header->length() - view.viewport()->width();
  if (lacking <= 0) return;
  if (const QScreen* where = dialog.screen())
    lacking = std::min(lacking, where->availableGeometry().width() - dialog.width());
  if (lacking > 0) dialog.resize(dialog.width() + lacking, dialog.height());
}

}  // namespace

void SmChangeBegun(const void* connection, const std::string& where) {
  OpenChangeList().push_back({connection, where});
}

void SmChangeEnded(const void* connection) {
  std::vector<OpenChange>& changes = OpenChangeList();
  const size_t before = changes.size();
  std::erase_if(changes, [connection](const OpenChange& c) { return c.connection == connection; });
  if (before != changes.size() && changes.empty()) CSmMessageService::Instance().ShowKept();
}

std::string SmOpenChanges() {
  std::string text;
  for (const OpenChange& change : OpenChangeList()) {
    if (!text.empty()) text += "\n";
    text += change.where;
  }
  return text;
}

SmBoxInChangeHandler SmSetBoxInChangeHandler(SmBoxInChangeHandler handler) {
  return std::exchange(g_boxInChange, handler ? handler : WarnOfBoxInChange);
}

bool SmBoxInChange(const std::string& box) {
  if (OpenChangeList().empty()) return false;
  g_boxInChange(box, SmOpenChanges());
  return true;
}

void SmAfterChanges(std::function<void()> work) {
  if (OpenChangeList().empty()) {
    work();
    return;
  }
  CSmMessageService::Instance().Keep(std::move(work));
}

namespace {

// Whether the window system shows the note as the program does: a note the program has shown is
// put up by the window manager a moment later.
bool PutUpByTheWindowSystem(const QWidget& note) {
  const QWindow* handle = note.windowHandle();
  return handle && handle->isExposed();
}

}  // namespace

void SmAddBusyNote(QWidget* note, std::function<void()> showAgain) {
  BusyNotes().push_back({note, std::move(showAgain)});
  // Work goes on that the clerk waits for, to the end of his action.
  SmHoldOffTheClerkForTheAction();
}

void SmRemoveBusyNote(QWidget* note) {
  std::erase_if(BusyNotes(), [note](const BusyNote& busy) { return busy.note == note; });
}

bool SmBusyNoteUp() {
  return !BusyNotes().empty();
}

namespace {

bool IsBusyNote(const QWidget* window) {
  return std::any_of(BusyNotes().begin(), BusyNotes().end(),
                     [window](const BusyNote& busy) { return busy.note == window; });
}

enum class NoteStands { OnTop, Behind, BeingRaised, Untold };

// Where the window manager stacks `busy`'s note among the program's other windows (`stacking`,
// bottom to top). A note raised a moment ago is given the time the window manager takes to raise
// it, and to raise the other window again as it activates it, before it is raised once more: a
// window manager may also keep it there.
NoteStands WhereNoteStands(BusyNote& busy, const std::vector<QWidget*>& stacking) {
  constexpr qint64 kRaiseEveryMs = 250;
  const auto at = std::find(stacking.begin(), stacking.end(), busy.note);
  if (at == stacking.end()) return NoteStands::Untold;
  if (std::all_of(at + 1, stacking.end(), IsBusyNote)) return NoteStands::OnTop;
  if (busy.raised.isValid() && busy.raised.elapsed() < kRaiseEveryMs)
    return NoteStands::BeingRaised;
  busy.raised.start();
  return NoteStands::Behind;
}

}  // namespace

bool SmBusyNotesUpAgain(bool clicked) {
  if (!AnyBusyNoteVisible()) return true;
  const std::vector<QWidget*> stacking = SmWindowManagerStacking();
  std::vector<QWidget*> shown;
  for (BusyNote& busy : BusyNotes()) {
    if (!busy.note->isVisible()) continue;
    // Hidden and shown again while the window manager puts it up, a note may be lost to it: on
    // the screen, and no longer stacked with the program's windows.
    if (!PutUpByTheWindowSystem(*busy.note)) return false;
    switch (WhereNoteStands(busy, stacking)) {
      case NoteStands::OnTop:
      case NoteStands::BeingRaised:
        break;
      case NoteStands::Behind:
        // The window raised above it stands above every other program's window.
        busy.note->raise();
        break;
      case NoteStands::Untold:
        if (clicked) shown.push_back(busy.note);
        break;
    }
  }
  // Shown again as a new window: the window manager puts it above the window it stands over.
  for (QWidget* note : shown) {
    // A note that ended as another was shown again is no longer registered.
    const auto busy = std::find_if(BusyNotes().begin(), BusyNotes().end(),
                                   [note](const BusyNote& b) { return b.note == note; });
    if (busy == BusyNotes().end()) continue;
    const std::function<void()> showAgain = busy->showAgain;
    note->hide();
    showAgain();
  }
  return true;
}

namespace {
SmBusyNoteMaker g_busyNoteMaker = nullptr;
}  // namespace

void SmSetBusyNoteMaker(SmBusyNoteMaker maker) {
  g_busyNoteMaker = maker;
}

void SmPutUpBusyNote() {
  // Windows need an application of widgets, and its thread.
  const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return;
  // From here on to the end of the action, also under a note put up before.
  SmHoldOffTheClerkForTheAction();
  // The note that a step of an event loop left up as the work went on is this action's.
  if (std::shared_ptr<CSmBusyNote> up = SmTheActionsBusyNote()) {
    SmKeepBusyNoteToTheActionsEnd(std::move(up));
    return;
  }
  if (!g_busyNoteMaker || !BusyNotes().empty()) return;
  // The note lets the window system's events through until it shows: none of the clerk's.
  const CSmClerkHeldOff heldOff;
  SmKeepBusyNoteToTheActionsEnd(g_busyNoteMaker());
}

void SmKeepBusyNotePainted() {
  static QElapsedTimer since;
  if (BusyNotes().empty() || (since.isValid() && since.elapsed() < 200)) return;
  since.start();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  // The clerk's clicks wait for the end of the work, but the window manager raises the window he
  // clicks at once.
  SmBusyNotesUpAgain(false);
}

void SmPrepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new CFileListProxy(&dialog));
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* files = dialog.findChild<QFileSystemModel*>();
  if (!view || !files) return;
  // The entries of a folder arrive after it is shown.
  QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog,
                   [&dialog, view] { FitFileColumns(dialog, *view); });
  FitFileColumns(dialog, *view);
}

std::unique_ptr<QMessageBox> SmCreateMessageBox(const std::string& text, unsigned flags,
                                                const std::string& caption) {
  std::string title = caption;
  if (title.empty()) title = CSmMessageService::Instance().DefaultCaption();
  if (title.empty()) title = QCoreApplication::applicationName().toStdString();
  auto box = std::make_unique<CSmMessageBox>(IconOf(flags), QString::fromStdString(title),
                                             QString::fromStdString(text), QMessageBox::NoButton,
                                             SmAnsweredWindow());
  const std::vector<BoxButton> buttons = ButtonsOf(flags);
  QMessageBox::StandardButtons all;
  for (const BoxButton& b : buttons) all |= b.button;
  box->setStandardButtons(all);
  const size_t def = (flags & SM_MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box->setDefaultButton(buttons[def].button);
  return box;
}

CSmMessageService& CSmMessageService::Instance() {
  static CSmMessageService service;
  return service;
}

void CSmMessageService::Clear() {
  m_answers.clear();
  m_fileNames.clear();
  m_fileLists.clear();
  m_printFiles.clear();
  m_shown.clear();
  m_printDialogs.clear();
  m_fileDialogs.clear();
  m_whileShown = {};
  m_kept.clear();
}

int CSmMessageService::Show(const std::string& text, unsigned flags, const std::string& caption) {
  if (!OpenChangeList().empty()) {
    if ((flags & 0xF) == SM_MB_OK) {
      Keep([this, text, flags, caption] { ShowNow(text, flags, caption); });
      return SM_IDOK;
    }
    SmBoxInChange("box “" + text + "”");
  }
  return ShowNow(text, flags, caption);
}

void CSmMessageService::ShowKept() {
  for (const std::function<void()>& work : std::exchange(m_kept, {})) work();
}

int CSmMessageService::ShowNow(const std::string& text, unsigned flags,
                               const std::string& caption) {
  const CSmBusyNotesAside aside;
  const bool busyNoteVisible = AnyBusyNoteVisible();
  ++m_showing;
  int answer = 0;
  if (m_testMode) {
    // The box waits for the clerk: the event loop would block meanwhile, as a shown box's does.
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
      emit events->aboutToBlock();
    // Taken out first: what the test does meanwhile may show boxes of its own.
    if (auto whileShown = std::exchange(m_whileShown, {})) whileShown(text);
    if (m_answers.empty()) {
      answer = DefaultAnswer(flags);
    } else {
      answer = m_answers.front();
      m_answers.pop_front();
    }
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    answer = ShowBox(text, flags, caption);
  } else {
    SmWriteToStderr(text + "\n");
    answer = DefaultAnswer(flags);
  }
  --m_showing;
  m_shown.push_back({text, caption, flags, answer, busyNoteVisible});
  return answer;
}

std::string CSmMessageService::AskFileName(int kind, const std::string& caption,
                                           const std::string& dir, const std::string& filter,
                                           const std::string& defaultSuffix) {
  SmBoxInChange("file dialog “" + caption + "”");
  const CSmBusyNotesAside aside;
  if (m_testMode || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    m_fileDialogs.push_back({caption, defaultSuffix});
    if (m_fileNames.empty()) return {};
    std::string name = m_fileNames.front();
    m_fileNames.pop_front();
    // The name as the dialog gives it back.
    if (!name.empty() && !defaultSuffix.empty() &&
        QFileInfo(QString::fromStdString(name)).suffix().isEmpty())
      name += "." + defaultSuffix;
    return name;
  }
  // Once the dialog and the question over it whether to replace a file have closed, the window
  // it came from has the keys again: a window manager does not always give them back.
  const CSmActiveWindowReturn back;
  QFileDialog dialog(SmAnsweredWindow(), QString::fromStdString(caption),
                     QString::fromStdString(dir), QString::fromStdString(filter));
  SmPrepareFileDialog(dialog);
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
  switch (kind) {
    case kOpenFile:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case kSaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    default:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0).toStdString();
}

std::vector<std::string> CSmMessageService::AskFileNames(const std::string& caption,
                                                         const std::string& dir,
                                                         const std::string& filter,
                                                         const std::string& checkText,
                                                         bool& checked) {
  SmBoxInChange("file dialog “" + caption + "”");
  const CSmBusyNotesAside aside;
  if (m_testMode || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (m_fileLists.empty()) return {};
    auto [names, box] = m_fileLists.front();
    m_fileLists.pop_front();
    if (!names.empty()) checked = box;
    return names;
  }
  // Once the dialog has closed, the window it came from has the keys again.
  const CSmActiveWindowReturn back;
  QFileDialog dialog(SmAnsweredWindow(), QString::fromStdString(caption),
                     QString::fromStdString(dir), QString::fromStdString(filter));
  SmPrepareFileDialog(dialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  auto* box = new QCheckBox(QString::fromStdString(checkText), &dialog);
  box->setChecked(checked);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
  if (dialog.exec() != QDialog::Accepted) return {};
  checked = box->isChecked();
  std::vector<std::string> names;
  for (const QString& name : dialog.selectedFiles()) names.push_back(name.toStdString());
  return names;
}

int SmMessageBox(const std::string& text, unsigned flags, const std::string& caption) {
  return CSmMessageService::Instance().Show(text, flags, caption);
}

std::string SmGetOpenFileName(const std::string& caption, const std::string& dir,
                              const std::string& filter) {
  return CSmMessageService::Instance().AskFileName(kOpenFile, caption, dir, filter);
}

std::string SmGetSaveFileName(const std::string& caption, const std::string& path,
                              const std::string& filter, const std::string& defaultSuffix) {
  return CSmMessageService::Instance().AskFileName(kSaveFile, caption, path, filter, defaultSuffix);
}

std::vector<std::string> SmGetOpenFileNames(const std::string& caption, const std::string& dir,
                                            const std::string& filter, const std::string& checkText,
                                            bool& checked) {
  return CSmMessageService::Instance().AskFileNames(caption, dir, filter, checkText, checked);
}

std::string SmGetExistingDirectory(const std::string& caption, const std::string& dir) {
  return CSmMessageService::Instance().AskFileName(kFolder, caption, dir, {});
}
