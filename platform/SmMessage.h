#pragma once
// The one way the program talks to the user in a modal box: messages, questions and file
// dialogs. In test mode nothing is shown; answers come from a queue and every box is recorded.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QFileDialog;
class QMessageBox;
class QPrintDialog;
class QPrinter;
class QWidget;

// Button and icon flags, and the answers, with the numbers the program was written against.
enum : unsigned {
  SM_MB_OK = 0x0,
  SM_MB_OKCANCEL = 0x1,
  SM_MB_YESNOCANCEL = 0x3,
  SM_MB_YESNO = 0x4,
  SM_MB_ICONERROR = 0x10,
  SM_MB_ICONQUESTION = 0x20,
  SM_MB_ICONWARNING = 0x30,
  SM_MB_ICONINFORMATION = 0x40,
  SM_MB_DEFBUTTON2 = 0x100,
};
enum : int { SM_IDOK = 1, SM_IDCANCEL = 2, SM_IDYES = 6, SM_IDNO = 7 };

// A file dialog asked in test mode: its caption and the extension it adds to a name without one.
struct SmAskedFileDialog {
  std::string caption;
  std::string defaultSuffix;
};

struct SmShownMessage {
  std::string text;
  std::string caption;
  unsigned flags = 0;
  int answer = 0;
  bool busyNoteVisible = false;  // a busy note still showed when the box came up
};

// Busy notes (small windows that only say that work goes on) are put aside while a box or a
// file dialog shows, so that none covers what the user is to read, and come back after it
// through `showAgain`, which also lets the windows that the box covered be painted before the
// work goes on. A note registers for its lifetime; from then on the clerk is held off to the end
// of his action (SmHoldOffTheClerkForTheAction).
void SmAddBusyNote(QWidget* note, std::function<void()> showAgain);
void SmRemoveBusyNote(QWidget* note);
// Whether a busy note is up (or put aside for a box): work goes on that the clerk waits for.
bool SmBusyNoteUp();
// Puts the busy notes up again above the program's windows where the window manager has put
// one of these above them: it raises the window the clerk clicks (its frame, or a window a modal
// dialog blocks, too), and one that keeps a modal dialog above the other windows of its program
// puts it above a note of the dialog's too. Where the window manager does not tell how it stacks
// the windows, the notes are shown again when the clerk `clicked` one. False, and nothing done,
// while the window system has not yet put up a note the program shows: to be asked again.
bool SmBusyNotesUpAgain(bool clicked);
// While long work or a wait holds the program: lets through the events that paint the windows
// and the busy note up (not the user's, nor timers' or sockets', whose work may read the data in
// the middle of the change), at most every 200 milliseconds. Nothing while no busy note is up.
void SmKeepBusyNotePainted();
// A busy note put up by work that knows nothing of windows (a connection waiting for its server):
// the note of the clerk's action, up from now on until the action ends
// (SmKeepBusyNoteToTheActionsEnd). The windows' library sets the maker; none is made while a note
// is up already, off the user interface's thread, or before a maker is set. While it comes up the
// clerk is held off (CSmClerkHeldOff): nothing he gives then runs, and no window closes; and he
// stays held off to the end of his action (SmHoldOffTheClerkForTheAction), also where a note was
// up already.
class CSmBusyNote {
 public:
  virtual ~CSmBusyNote() = default;
};
using SmBusyNoteMaker = std::unique_ptr<CSmBusyNote> (*)();
void SmSetBusyNoteMaker(SmBusyNoteMaker maker);
void SmPutUpBusyNote();

// Changes in progress. While a connection holds the data in an open write transaction, every
// other station that writes waits for it: no box may wait for the clerk then. The connection
// registers its change for as long as the transaction is open, with where it began. A box that
// only tells (OK alone) is kept meanwhile and shows once the last change has ended; a question,
// a file or printing dialog, or any other modal window that comes up while a change is open is
// a fault of the program, handed to the handler set (a test fails with it).
void SmChangeBegun(const void* connection, const std::string& where);
void SmChangeEnded(const void* connection);
// Where the changes open now began, one a line; empty when none is.
std::string SmOpenChanges();
// `box` says what came up; `where` is SmOpenChanges().
using SmBoxInChangeHandler = void (*)(const std::string& box, const std::string& where);
// Sets the handler (nullptr: a warning on the log); returns the one set before.
SmBoxInChangeHandler SmSetBoxInChangeHandler(SmBoxInChangeHandler handler);
// Hands `box` to the handler when a change is open; true when one is.
bool SmBoxInChange(const std::string& box);
// Runs `work` once no change is open: at once when none is, else after the last one has ended,
// in turn with the boxes kept meanwhile. For talk with the clerk about what a change did that
// starts no more work of its own: a question that only decides whether more reports follow.
void SmAfterChanges(std::function<void()> work);

// Shows a modal message box and returns the button pressed (SM_IDOK, SM_IDYES ...). While a
// change is open a box with OK alone is kept until the change has ended and answers SM_IDOK.
int SmMessageBox(const std::string& text, unsigned flags = SM_MB_OK,
                 const std::string& caption = {});

// The box SmMessageBox shows, not yet shown: the flags' icon and buttons, titled `caption` or,
// when it is empty, the program's title (CSmMessageService::SetDefaultCaption).
std::unique_ptr<QMessageBox> SmCreateMessageBox(const std::string& text, unsigned flags,
                                                const std::string& caption = {});

// Makes a file dialog as every file dialog of the program is: Qt's own, in the language of its
// translation also where the system's locale is another (sizes and dates of the files), and
// with its detail view's columns as wide as their texts.
void SmPrepareFileDialog(QFileDialog& dialog);
// Makes Qt's print dialog choose the file to print into with such a file dialog.
void SmPreparePrintDialog(QPrintDialog& dialog);

// File and folder dialogs; an empty result means cancelled. `filter` is a Qt filter text
// such as "数据文件 (*.tsd);;所有文件 (*)".
std::string SmGetOpenFileName(const std::string& caption, const std::string& dir,
                              const std::string& filter);
// A save dialog given `defaultSuffix` adds it to a name chosen without an extension before it
// asks whether to replace the file of that name, and returns that name.
std::string SmGetSaveFileName(const std::string& caption, const std::string& path,
                              const std::string& filter, const std::string& defaultSuffix = {});
std::string SmGetExistingDirectory(const std::string& caption, const std::string& dir);
// An open dialog for one or more existing files with one check box (`checkText`), which starts
// as `checked` and gives its state back when the user confirms. The names in the order chosen;
// none when cancelled.
std::vector<std::string> SmGetOpenFileNames(const std::string& caption, const std::string& dir,
                                            const std::string& filter, const std::string& checkText,
                                            bool& checked);

// Printing dialogs on the printer given. In test mode nothing shows: the dialog's caption is
// recorded, and a printer that is to print writes the PDF file queued with QueuePrintFile (with
// none queued the dialog counts as cancelled).
// The print dialog ("打印") offering the pages from minPage to maxPage, or with `direct`
// none: the printer prints as it stands.
bool SmPrintDialog(QPrinter& printer, bool direct, int minPage = 1, int maxPage = 1);
// The print setup of the printer ("打印设置"): printer, paper and orientation.
bool SmPrintSetupDialog(QPrinter& printer);
// The print preview ("打印预览"); `paint` draws the pages onto the printer it is given.
bool SmPrintPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint);

class CSmMessageService {
 public:
  static CSmMessageService& Instance();

  // In test mode no window is shown: message answers and file names come from the queues;
  // with an empty queue a box answers its default button and a file dialog is cancelled.
  void SetTestMode(bool on) { m_testMode = on; }
  bool TestMode() const { return m_testMode; }

  void QueueAnswer(int answer) { m_answers.push_back(answer); }
  void QueueFileName(const std::string& name) { m_fileNames.push_back(name); }
  // The answer of the next several-file dialog: the names and the check box's state.
  void QueueFileNames(std::vector<std::string> names, bool checked) {
    m_fileLists.push_back({std::move(names), checked});
  }
  void QueuePrintFile(const std::string& path) { m_printFiles.push_back(path); }
  // Test mode: `action` runs once, with the box's text, while the next box waits for its
  // answer (a test acts there as another workstation would while the user reads the box); a
  // printing dialog counts as a box, with its caption as the text.
  void WhileNextShown(std::function<void(const std::string&)> action) {
    m_whileShown = std::move(action);
  }

  // The title of boxes shown without a caption of their own: the program's title.
  void SetDefaultCaption(const std::string& caption) { m_defaultCaption = caption; }
  const std::string& DefaultCaption() const { return m_defaultCaption; }

  const std::vector<SmShownMessage>& Shown() const { return m_shown; }
  std::string LastText() const { return m_shown.empty() ? std::string() : m_shown.back().text; }
  // Captions of the printing dialogs shown, in order.
  const std::vector<std::string>& PrintDialogs() const { return m_printDialogs; }
  // The file dialogs asked, in order.
  const std::vector<SmAskedFileDialog>& FileDialogs() const { return m_fileDialogs; }
  void Clear();

  int Show(const std::string& text, unsigned flags, const std::string& caption);
  std::string AskFileName(int kind, const std::string& caption, const std::string& dir,
                          const std::string& filter, const std::string& defaultSuffix = {});
  std::vector<std::string> AskFileNames(const std::string& caption, const std::string& dir,
                                        const std::string& filter, const std::string& checkText,
                                        bool& checked);
  // Records a printing dialog; in test mode points the printer at the next queued PDF file
  // when `prints`, false when none is queued.
  bool RecordPrintDialog(const std::string& caption, QPrinter& printer, bool prints);
  // Keeps `work` until the last change has ended (SmAfterChanges).
  void Keep(std::function<void()> work) { m_kept.push_back(std::move(work)); }
  // Shows the boxes kept while a change was open and runs the work kept, in the order they came.
  void ShowKept();
  // Whether a box is up, waiting for the clerk: the program's event loop that blocks meanwhile
  // is the box's, and the command that showed it has not ended.
  bool Showing() const { return m_showing > 0; }

 private:
  CSmMessageService() = default;
  int ShowNow(const std::string& text, unsigned flags, const std::string& caption);

  bool m_testMode = false;
  std::string m_defaultCaption;
  std::deque<int> m_answers;
  std::deque<std::string> m_fileNames;
  std::deque<std::pair<std::vector<std::string>, bool>> m_fileLists;
  std::deque<std::string> m_printFiles;
  std::function<void(const std::string&)> m_whileShown;
  std::vector<SmShownMessage> m_shown;
  std::vector<std::string> m_printDialogs;
  std::vector<SmAskedFileDialog> m_fileDialogs;
  std::vector<std::function<void()>> m_kept;
  int m_showing = 0;
};
