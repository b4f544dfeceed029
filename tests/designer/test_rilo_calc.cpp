// Calculation, audit and the formula dialog driven through their buttons, and the view's edit
// states and Fill menu: what they enable, what they store and the undo step they leave.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "app/SmVarDlg.h"
#include "core/SmPath.h"
#include "designer/RiloCalcDlg.h"
#include "designer/RiloPwdDlg.h"
#include "platform/SmCommandIds.h"
#include "tests/common/SmModalScript.h"
#include "tests/designer/report_sources_fixture.h"
#include "tests/designer/rilo_pwd_script.h"
#include "tests/designer/rilo_view_fixture.h"
#include "ui/SmCalcDlg.h"

namespace {

// Separates the layers of one cell string. A layer's index is the number of separators before it,
// so "\x01\x01\x01" followed by "10" holds 10 in layer 3, the layer the sources test reads back as
// child values.
constexpr char kSep = '\x01';

// A master text, fetch formula and audit formula as one cell string.
std::string CellOf(const std::string& master, const std::string& fetch,
                   const std::string& audit = {}) {
  // Always yields two separators, even when the audit layer is empty: CellOf("", "1") is "\x01"
  // "1" "\x01". The formula test compares stored texts against CellOf exactly, so the trailing
  // separator is part of the expected string.
  return master + kSep + fetch + kSep + audit;
}

// Looks the id up as a label, then as a line edit, then as a push button, and returns the first
// match's text. An id that none of them holds gives "?", so the comparison with a real caption
// fails instead of dereferencing null.
std::string Text(QWidget* dlg, int id) {
  if (auto* label = Control<QLabel>(dlg, id)) return label->text().toStdString();
  if (auto* edit = Control<QLineEdit>(dlg, id)) return edit->text().toStdString();
  if (auto* button = Control<QPushButton>(dlg, id)) return button->text().toStdString();
  return "?";
}

}  // namespace

// Cell pairs are {column, row} and rectangles are {left, top, right, bottom}, all zero-based. The
// region texts use column letters and one-based rows, so mode 0 on a 4 x 9 sheet reads A1 to D9.
TEST(RiloRunRegions, TextsOfTheRegions) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(4, 9);
  CRiloData& s = doc.m_sheet;
  s.m_currentCell = {1, 1};
  s.m_selectMode = 0;
  EXPECT_EQ(RiloRegionText(RiloRunRegions(doc), 4, 9), "全部：A1 至 D9");
  s.m_selectMode = 1;
  // Mode 1 names only the current cell: {1, 1} is column B, row 2.
  EXPECT_EQ(RiloRegionText(RiloRunRegions(doc), 4, 9), "单元格：B2");
  s.m_selectMode = 2;
  s.m_selectRect = {2, 4, 0, 1};  // dragged up and left: normalised
  ASSERT_EQ(RiloRunRegions(doc).size(), 1u);
  // Normalising swaps corners until left <= right and top <= bottom: {2, 4, 0, 1} becomes {0, 1,
  // 2, 4}, which reads A2 to C5.
  EXPECT_EQ(RiloRunRegions(doc).front(), (SmIntRect{0, 1, 2, 4}));
  EXPECT_EQ(RiloRegionText(RiloRunRegions(doc), 4, 9), "单区域：A2 至 C5");
  s.m_areas = {{0, 0, 0, 0}, {3, 8, 3, 8}};
  // The two stored areas plus the dragged rectangle make three regions, and the text then gives
  // only their count.
  EXPECT_EQ(RiloRegionText(RiloRunRegions(doc), 4, 9), "多区域：共 3 个区域");
  EXPECT_EQ(RiloRunRegions(doc).back(), (SmIntRect{0, 1, 2, 4}));  // the dragged area last
}

// The dialogs' titles name the source by its file's name in this system's separators, never by
// the long reference with backslashes that formulas use.
TEST(RiloSourceCaption, NamesTheFileOrTheReportInTheDataFile) {
  // One caption case. For the data file the child is given as a sub number rather than as an open
  // child path.
  struct Case {
    int storage;
    const char* path;
    const char* childPath;  // a child table open when not empty
    const char* ending;
  } cases[] = {
      {SM_RILO_FILE, "/home/会计/报表/本表.QLN", "", "本表.QLN"},
      {SM_RILO_FILE, "本表.QLN", "", "本表.QLN"},
      {SM_RILO_FILE, "/home/会计/报表/本表.QLN", "D:\\报表\\月\\一月.BSJ", "一月.BSJ"},
      {SM_RILO_DB, "", "", "/12"},
      {SM_RILO_DB, "", "3\\1", "/12/3/1"},
  };
  for (const Case& c : cases) {
    CRiloDoc doc;
    doc.m_storage = c.storage;
    doc.m_path = c.path;
    doc.m_childPath = c.childPath;
    // A child table counts as open only for file storage with a non-empty child path. With the
    // data file m_childOpen stays 0 and the child comes from m_subNo instead.
    doc.m_childOpen = *c.childPath && c.storage == SM_RILO_FILE ? 1 : 0;
    doc.m_nNo = 12;
    doc.m_subNo = c.storage == SM_RILO_DB ? c.childPath : "";
    // For data-file reports the caption ends with the report number and any sub number, with
    // slashes in place of backslashes: number 12 with "3\1" ends in "/12/3/1". For files the
    // caption is exactly the file name, the child's when one is open.
    const std::string caption = RiloSourceCaption(doc);
    EXPECT_TRUE(caption.ends_with(c.ending)) << caption;
    EXPECT_EQ(caption.find('\\'), std::string::npos) << caption;
    if (c.storage == SM_RILO_FILE) {
      EXPECT_EQ(caption, c.ending);
    }
  }
}

// Dialogs over a document without a window; the application answers the report functions.
class RiloCalcDlgTest : public RiloViewTest {
 protected:
  // Runs the calculation dialog with `action` and returns its outcome.
  int RunCalc(CRiloDoc& doc, std::function<void(CRiloCalcDlg&)> action,
              CRiloCalcDlg** kept = nullptr) {
    // The dialog is held in m_calc so that a test can still read Values() and Formulas() after
    // DoModal has returned. `kept` optionally hands out the same pointer.
    m_calc = std::make_unique<CRiloCalcDlg>(doc);
    if (kept) *kept = m_calc.get();
    CModalScript script;
    // The scripted step runs `action` on the dialog once the modal loop shows it. Every action
    // here ends with a click that closes the dialog, and only that lets DoModal return.
    script.Then(834, [&](QWidget*) { action(*m_calc); });
    return m_calc->DoModal();
  }
  std::unique_ptr<CRiloCalcDlg> m_calc;
};

// With no formula anywhere, one click finishes at pass 0. The start button turns into the confirm
// button, Next and the formula field are disabled, and a second click closes with OK.
TEST_F(RiloCalcDlgTest, SheetWithoutFormulasEndsInOnePass) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(2, 2);
  doc.m_sheet.m_texts = {"a", "b", "c", "d"};
  const int answer = RunCalc(doc, [&](CRiloCalcDlg& dlg) {
    EXPECT_EQ(Text(&dlg, CRiloRunDlg::kCalcStart), "&B.开始");
    EXPECT_EQ(Text(&dlg, CRiloRunDlg::kCalcRegionLabel), "全部：A1 至 B2");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "报表计算：本表.QLN");
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
    EXPECT_TRUE(dlg.IsFinished());
    EXPECT_EQ(dlg.Pass(), 0);
    EXPECT_EQ(Text(&dlg, CRiloCalcDlg::kHint), "无公式!");
    EXPECT_EQ(Text(&dlg, CRiloRunDlg::kCalcStart), "&S.确认");
    EXPECT_FALSE(Control<QPushButton>(&dlg, CRiloCalcDlg::kCalcNext)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&dlg, CRiloCalcDlg::kFormula)->isEnabled());
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
  });
  ASSERT_EQ(answer, SM_IDOK);
  // Cells without a fetch formula hand back their master text unchanged.
  EXPECT_EQ(m_calc->Values(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(RiloCalcDlgTest, GroupsAndNumberFormats) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(5, 1);
  // A1 is computed in pass 1 from B1 of pass 0; C1 and D1 keep at most two decimals.
  doc.m_sheet.m_texts = {CellOf("", "1:sum(B1)*2"), CellOf("", "3+4 {七}"), CellOf("", "3.14159"),
                         CellOf("", "3.0"), CellOf("", "\"a\"+\"b\"")};
  // Every cell gets format {0, 2}. Under it, 3.14159 is cut to 3.14 and 3.0 loses its decimals,
  // whereas the later sheets without this assignment show values like 1.00.
  doc.m_sheet.m_numberFormats.assign(5, {0, 2});
  const int answer = RunCalc(doc, [](CRiloCalcDlg& dlg) {
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
    // Pass() ends at 1 because A1's "1:" prefix puts it in group 1, while B1 to E1 carry no
    // prefix.
    EXPECT_EQ(dlg.Pass(), 1);
    EXPECT_EQ(Text(&dlg, CRiloCalcDlg::kHint), "正确!");
    EXPECT_EQ(Text(&dlg, CRiloCalcDlg::kCellLabel), "E1");
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
  });
  ASSERT_EQ(answer, SM_IDOK);
  // A1 is sum(B1)*2 with B1 = 3+4 = 7, giving 14. The braced text after 3+4 does not enter the
  // value, and two quoted strings joined by + concatenate to "ab".
  EXPECT_EQ(m_calc->Values(), (std::vector<std::string>{"14", "7", "3.14", "3", "ab"}));
  // The dialog hands back the formulas as well as the values, unchanged here.
  EXPECT_EQ(m_calc->Formulas()[0], "1:sum(B1)*2");
}

TEST_F(RiloCalcDlgTest, PauseStopsOnTheFailureAndContinuesWithTheCorrection) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(3, 1);
  doc.m_sheet.m_texts = {CellOf("", "1"), CellOf("", "sum(A1"), CellOf("", "sum(B1)*10")};
  const int answer = RunCalc(doc, [](CRiloCalcDlg& dlg) {
    // With Pause checked, the run stops at B1, whose "sum(A1" lacks its closing bracket. The
    // result field stays empty and the start button becomes Continue.
    dlg.PauseBox()->setChecked(true);
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
    EXPECT_FALSE(dlg.IsFinished());
    EXPECT_EQ(Text(&dlg, CRiloCalcDlg::kCellLabel), "B1");
    EXPECT_NE(Text(&dlg, CRiloCalcDlg::kHint), "正确!");
    EXPECT_FALSE(Text(&dlg, CRiloCalcDlg::kHint).empty());
    EXPECT_EQ(Text(&dlg, CRiloCalcDlg::kResult), "");
    EXPECT_EQ(Text(&dlg, CRiloRunDlg::kCalcStart), "&C.继续");
    // Typing a corrected formula and pressing Enter in the field acts as Continue: B1 is
    // recomputed from the correction and the run finishes.
    Type(&dlg, CRiloCalcDlg::kFormula, "sum(A1)+1");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);  // Enter continues
    QApplication::sendEvent(Control<QLineEdit>(&dlg, CRiloCalcDlg::kFormula), &enter);
    EXPECT_TRUE(dlg.IsFinished());
    EXPECT_EQ(dlg.Pass(), 0);  // the corrected cell counts once
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
  });
  ASSERT_EQ(answer, SM_IDOK);
  // The values come out with two decimals here: A1 = 1, B1 = sum(A1)+1 = 2, and C1 = sum(B1)*10 =
  // 20.
  EXPECT_EQ(m_calc->Values(), (std::vector<std::string>{"1.00", "2.00", "20.00"}));
  // Formulas() returns the correction typed during the pause for B1, so the caller can store it.
  EXPECT_EQ(m_calc->Formulas()[1], "sum(A1)+1");
}

TEST_F(RiloCalcDlgTest, FailureWithoutPauseGoesOnAndCancelHandsBackNothing) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(2, 1);
  doc.m_sheet.m_texts = {CellOf("x", "nofunc(1)"), CellOf("", "5")};
  const int answer = RunCalc(doc, [](CRiloCalcDlg& dlg) {
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
    // Without Pause, the failing A1 does not stop the run, and B1 is still computed. Cancelling
    // then returns SM_IDCANCEL.
    EXPECT_TRUE(dlg.IsFinished());
    EXPECT_EQ(dlg.Values()[0], "x");  // a failed cell keeps its value
    EXPECT_EQ(dlg.Values()[1], "5.00");
    ::Click(&dlg, SM_ID_CANCEL);
  });
  EXPECT_EQ(answer, SM_IDCANCEL);
}

TEST_F(RiloCalcDlgTest, SkippedFirstCellEndsAfterTheLastPass) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(2, 1);
  doc.m_sheet.m_texts = {CellOf("", "1"), CellOf("", "2")};
  const int answer = RunCalc(doc, [](CRiloCalcDlg& dlg) {
    ::Click(&dlg, CRiloCalcDlg::kCalcNext);  // skips A1 before any run: it is never done
    EXPECT_EQ(Text(&dlg, CRiloCalcDlg::kCellLabel), "B1");
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
    EXPECT_TRUE(dlg.IsFinished());
    // Because A1 was skipped it is never done, so the run finishes only after going through every
    // pass up to kLastPass.
    EXPECT_EQ(dlg.Pass(), CRiloCalcDlg::kLastPass);
    ::Click(&dlg, CRiloCalcDlg::kCalcStart);
  });
  ASSERT_EQ(answer, SM_IDOK);
  // The skipped A1 keeps its empty master text, while B1 comes out as 2.00.
  EXPECT_EQ(m_calc->Values(), (std::vector<std::string>{"", "2.00"}));
}

TEST_F(RiloCalcDlgTest, AuditVerdictsNotesAndOneRowPerCell) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(2, 2);
  CRiloData& s = doc.m_sheet;
  // Four audits: A1's holds; B1's compares a noted constant and fails; A2's "sum(B1" lacks its
  // bracket; and B2's carries a group 1 prefix.
  s.m_texts = {CellOf("1", "", "sum(A1)=1"), CellOf("2", "", "{半}0.5"), CellOf("", "", "sum(B1"),
               CellOf("", "", "1:0")};
  s.m_selectMode = 2;
  // The stored area {0, 0, 1, 0} is A1:B1, and the dragged rectangle normalises to A1:B2, so A1
  // and B1 fall in both regions.
  s.m_areas = {{0, 0, 1, 0}};
  s.m_selectRect = {1, 1, 0, 0};  // the whole sheet again: A1 and B1 twice
  CRiloAuditDlg dlg(doc);
  std::vector<std::vector<std::string>> rows;
  CModalScript script;
  // Each list row has four columns: the cell, the note taken from the braces, the verdict and the
  // formula.
  script.Then(838, [&](QWidget*) {
    EXPECT_EQ(Text(&dlg, CRiloRunDlg::kAuditRegionLabel), "多区域：共 2 个区域");
    dlg.PauseBox()->setChecked(true);
    ::Click(&dlg, CRiloAuditDlg::kAuditStart);
    // CurrentCell is {column, row}, so {0, 1} is A2.
    EXPECT_EQ(dlg.CurrentCell(), (SmIntPair{0, 1}));  // stopped on A2's error
    EXPECT_EQ(Text(&dlg, CRiloRunDlg::kAuditStart), "&C.继续");
    ::Click(&dlg, CRiloAuditDlg::kAuditStart);  // goes on after A2 (its formula did not change)
    EXPECT_TRUE(dlg.IsFinished());
    for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i) {
      std::vector<std::string>& row = rows.emplace_back();
      for (int c = 0; c < 4; ++c) row.push_back(dlg.List()->topLevelItem(i)->text(c).toStdString());
    }
    ::Click(&dlg, CRiloAuditDlg::kAuditStart);
  });
  ASSERT_EQ(dlg.DoModal(), SM_IDOK);
  ASSERT_EQ(rows.size(), 3u);  // B2's group 1 is skipped silently
  EXPECT_EQ(rows[0], (std::vector<std::string>{"A1", "", "正确!", "sum(A1)=1"}));
  // B1's braced text becomes its note, while the formula column keeps the braces.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"B1", "半", "错误!", "{半}0.5"}));
  EXPECT_EQ(rows[2][0], "A2");
  // A syntax error's verdict starts with "公式错误：". The text after that prefix is not checked.
  EXPECT_EQ(rows[2][2].rfind("公式错误：", 0), 0u) << rows[2][2];
  // Formulas() keeps the audit formula together with its braces.
  EXPECT_EQ(dlg.Formulas()[1], "{半}0.5");
}

TEST_F(RiloCalcDlgTest, FormulaDialogEditsAndTestsTheFetchFormula) {
  CRiloDoc doc;
  doc.m_path = "本表.QLN";
  doc.m_sheet = Sheet(2, 2);
  doc.m_sheet.m_texts = {CellOf("4", ""), "", "", CellOf("\x1BG5标题", "sum(A1)*2")};
  // Current cell {1, 1} is B2, which is index 3 in the row-major texts. In edit mode 0 the dialog
  // edits that cell's fetch layer, not its master text.
  doc.m_sheet.m_currentCell = {1, 1};
  doc.m_editMode = 0;
  CRiloCellTextDlg dlg(doc);
  CModalScript script;
  script.Then(840, [&](QWidget*) {
    EXPECT_EQ(dlg.windowTitle().toStdString(), "编辑单元格 B2 的公式：");
    EXPECT_EQ(Text(&dlg, CRiloCellTextDlg::kText), "sum(A1)*2");
    ::Click(&dlg, CRiloCellTextDlg::kTest);
    // Testing evaluates against the sheet: A1's master value 4 times 2 gives 8.
    EXPECT_EQ(Text(&dlg, CRiloCellTextDlg::kTestResult), "8");
    // The '|' key is refused even though a stored formula may contain "||", as the long-formula
    // test shows.
    QKeyEvent bar(QEvent::KeyPress, Qt::Key_Bar, Qt::NoModifier, "|");
    Control<QLineEdit>(&dlg, CRiloCellTextDlg::kText)->setCursorPosition(4);
    QApplication::sendEvent(Control<QLineEdit>(&dlg, CRiloCellTextDlg::kText), &bar);
    EXPECT_EQ(Text(&dlg, CRiloCellTextDlg::kText), "sum(A1)*2");  // refused
    Type(&dlg, CRiloCellTextDlg::kText, "sum(A1");
    ::Click(&dlg, CRiloCellTextDlg::kTest);
    EXPECT_FALSE(Text(&dlg, CRiloCellTextDlg::kTestResult).empty());
    EXPECT_EQ(doc.m_sheet.m_texts[3], CellOf("\x1BG5标题", "sum(A1)*2"));  // a test writes nothing
    ::Click(&dlg, SM_ID_OK);
  });
  ASSERT_EQ(dlg.DoModal(), SM_IDOK);
  // OK accepts the formula as typed even though its test failed, and Formula() returns it for the
  // caller to store.
  EXPECT_EQ(dlg.Formula(), "sum(A1");
  // Typing is capped at 250 characters. Longer stored formulas are still shown whole, as the
  // long-formula test checks.
  EXPECT_EQ(Control<QLineEdit>(&dlg, CRiloCellTextDlg::kText)->maxLength(), 250);
}

// ---------------------------------------------------------------- the view's commands

class RiloFillTest : public RiloViewTest {
 protected:
  // Fails the test when the view did not handle the update for `id`. Otherwise returns the enabled
  // state the view set.
  bool Enabled(int id) {
    CSmCmdUI ui(id);
    EXPECT_TRUE(m_view->OnUpdateCommand(id, ui)) << id;
    return ui.Enabled();
  }
  // Returns 1 or 0 when the view set a check state, and -1 when it set none.
  int Checked(int id) {
    CSmCmdUI ui(id);
    m_view->OnUpdateCommand(id, ui);
    return ui.Check().value_or(-1);
  }
  // `cell` indexes the row-major text vector (column + row * columns). `k` is the layer: 0 master
  // text, 1 fetch formula, 2 audit formula, 3 child value.
  std::string Layer(int cell, int k) {
    return CRiloDoc::GetLayerPlain(m_doc->m_sheet.m_texts.at(static_cast<size_t>(cell)), k);
  }
};

TEST_F(RiloFillTest, EditStatesAndWhatTheFillCommandsNeed) {
  Open(Sheet(2, 2));
  EXPECT_TRUE(Enabled(SM_ID_RILO_EDIT_MASTER));
  EXPECT_FALSE(Enabled(SM_ID_RILO_EDIT_CHILD));  // no child table
  EXPECT_TRUE(Enabled(SM_ID_RILO_EDIT_FETCH));
  EXPECT_TRUE(Enabled(SM_ID_RILO_EDIT_AUDIT));
  // With no child table open, calculate, audit and sum are all disabled, while the calculator
  // stays enabled.
  for (int id : {SM_ID_RILO_CALCULATE, SM_ID_RILO_AUDIT, SM_ID_RILO_SUM})
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(SM_ID_CALCULATOR));

  m_doc->m_childOpen = 1;
  EXPECT_TRUE(Enabled(SM_ID_RILO_EDIT_CHILD));
  struct Case {
    int mode;
    bool calc, audit;
  };
  // Each case is an edit mode and the runs it allows: master (0) allows both, fetch (1) only
  // calculation, audit (2) only the audit, and child (3) both. Sum stays enabled in every mode
  // once a child is open.
  for (const Case c :
       {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    const int ids[] = {SM_ID_RILO_EDIT_MASTER, SM_ID_RILO_EDIT_FETCH, SM_ID_RILO_EDIT_AUDIT,
                       SM_ID_RILO_EDIT_CHILD};
    // ids is ordered by mode, so ids[mode] enters that mode. (mode + 1) % 4 picks another mode's
    // command, which must then be unchecked.
    m_view->OnCommand(ids[c.mode]);
    EXPECT_EQ(m_doc->m_editMode, c.mode);
    EXPECT_EQ(Checked(ids[c.mode]), 1);
    EXPECT_EQ(Checked(ids[(c.mode + 1) % 4]), 0);
    EXPECT_EQ(Enabled(SM_ID_RILO_CALCULATE), c.calc) << c.mode;
    EXPECT_EQ(Enabled(SM_ID_RILO_AUDIT), c.audit) << c.mode;
    EXPECT_TRUE(Enabled(SM_ID_RILO_SUM)) << c.mode;
  }
  EXPECT_TRUE(m_doc->m_undo.empty());  // changing the state records nothing

  // Kept in the data file but never stored there.
  m_doc->m_storage = SM_RILO_DB;
  // With m_nNo at -1, all three runs are disabled even though a sub number is set.
  m_doc->m_nNo = -1;
  m_doc->m_subNo = "1";
  for (int id : {SM_ID_RILO_CALCULATE, SM_ID_RILO_AUDIT, SM_ID_RILO_SUM})
    EXPECT_FALSE(Enabled(id)) << id;
  m_doc->m_nNo = 4;
  m_doc->m_subNo.clear();
  // A numbered report without a sub number still cannot calculate. Giving it sub number "1"
  // enables calculation.
  EXPECT_FALSE(Enabled(SM_ID_RILO_CALCULATE));
  m_doc->m_subNo = "1";
  EXPECT_TRUE(Enabled(SM_ID_RILO_CALCULATE));

  // Read-only disables calculation and the variable and password settings.
  m_doc->m_readOnly = 1;
  for (int id : {SM_ID_RILO_CALCULATE, SM_ID_RILO_VARIABLES, SM_ID_RILO_PASSWORDS})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(RiloFillTest, PrintOrderFlagsExcludeEachOther) {
  Open(Sheet(2, 2));
  m_view->OnCommand(SM_ID_RILO_PRINT_BY_COLUMN);
  // Choosing by row clears by column, so at most one of the two is checked.
  m_view->OnCommand(SM_ID_RILO_PRINT_BY_ROW);
  EXPECT_EQ(Checked(SM_ID_RILO_PRINT_BY_ROW), 1);
  EXPECT_EQ(Checked(SM_ID_RILO_PRINT_BY_COLUMN), 0);
  // Choosing the checked order again clears it, which leaves neither flag set.
  m_view->OnCommand(SM_ID_RILO_PRINT_BY_ROW);
  EXPECT_EQ(m_doc->m_printByRow, 0);
  EXPECT_EQ(m_doc->m_printByColumn, 0);
}

TEST_F(RiloFillTest, VariablesAndPasswordsRaiseTheSettingsCountOnlyWhenChanged) {
  Open(Sheet(2, 2));
  m_doc->m_path = "/tmp/月报.QLN";
  // `defaults` counts the variables the sheet starts with, so one added variable shows as defaults
  // + 1.
  const int defaults = m_doc->m_sheet.m_vars.GetSize();
  {
    CModalScript script;
    script.Then(820, [](QWidget* dlg) { Press(dlg, SM_ID_OK); });
    m_view->OnCommand(SM_ID_RILO_VARIABLES);
    // Done() confirms that the scripted dialog really came up and was answered.
    EXPECT_TRUE(script.Done());
  }
  {
    CModalScript script;
    script.Then(836, [](QWidget* dlg) { Press(dlg, CRiloPwdSetDlg::kConfirm); });  // unchanged
    m_view->OnCommand(SM_ID_RILO_PASSWORDS);
  }
  // Accepting the variables unchanged and confirming the passwords unchanged leaves the settings
  // counter m_changes[8] at 0 and the document unmodified.
  EXPECT_EQ(m_doc->m_changes[8], 0);
  EXPECT_FALSE(m_doc->IsModified());
  {
    CModalScript script;
    script.Then(820, [](QWidget* dlg) {
      // Adding a variable to the dialog's list before OK is a real change, so the counter rises to
      // 1.
      static_cast<CSmVarDlg*>(dlg)->List()->m_vars.Add(CSmVar("#x", "1", SM_VAR_ANY, ""));
      Press(dlg, SM_ID_OK);
    });
    m_view->OnCommand(SM_ID_RILO_VARIABLES);
  }
  EXPECT_EQ(m_doc->m_changes[8], 1);
  ASSERT_EQ(m_doc->m_sheet.m_vars.GetSize(), defaults + 1);
  {
    CModalScript script;
    script.Then(836, [](QWidget* dlg) {
      Type(dlg, CRiloPwdSetDlg::kModifyPassword, "W2");
      Press(dlg, CRiloPwdSetDlg::kConfirm);
    });
    // A changed password is asked for again in a second dialog. Giving the same text there lets
    // the change through, and the counter reaches 2.
    script.Then(837, [](QWidget* dlg) { GivePassword("W2")(dlg); });
    m_view->OnCommand(SM_ID_RILO_PASSWORDS);
    EXPECT_TRUE(script.Done());
  }
  EXPECT_EQ(m_doc->m_changes[8], 2);
  EXPECT_EQ(m_doc->m_sheet.m_modifyPassword, "W2");
  // Settings changes count as modifications but add no undo step.
  EXPECT_TRUE(m_doc->m_undo.empty());
}

TEST_F(RiloFillTest, CalculatorSumsTheSelectionAndWritesBackAsATypingStep) {
  CRiloData sheet = Sheet(3, 2);
  // Row 0 holds 1.5, "abc" and 2. Row 1 holds two empty cells and "old" at C2, which is index 5.
  sheet.m_texts = {"1.5", "abc", "2", "", "", "old"};
  Open(sheet);
  CRiloData& s = m_doc->m_sheet;
  // The current cell C2 receives the result, and the selection A1:C1 supplies the numbers.
  s.m_currentCell = {2, 1};
  s.m_selectMode = 2;
  s.m_selectRect = {0, 0, 2, 0};
  std::string start;
  CModalScript script;
  script.Then(800, [&](QWidget* dlg) {
    start = Text(dlg, CSmCalcDlg::kExpression);
    Press(dlg, CSmCalcDlg::kSend);
  });
  m_view->OnCommand(SM_ID_CALCULATOR);
  // The calculator starts from the numeric cells of the selection joined with "+"; "abc" is left
  // out.
  EXPECT_EQ(start, "1.5+2");
  // Send writes 1.5 + 2 = 3.5 into C2 in place of "old".
  EXPECT_EQ(s.m_texts[5], "3.5");
  m_view->TypeText("9");
  EXPECT_EQ(s.m_texts[5], "3.59");
  ASSERT_EQ(m_doc->m_undo.size(), 1u);  // the typed character joined the step
  m_view->ApplyHistory(true);
  // Undoing that single step restores C2's text from before the calculator ran.
  EXPECT_EQ(s.m_texts[5], "old");
}

TEST_F(RiloFillTest, CtrlEnterStoresTheFetchFormulaAsOneStep) {
  CRiloData sheet = Sheet(2, 1);
  sheet.m_texts = {CellOf("标题", "1"), ""};
  Open(sheet);
  // A1 is edited in mode 0, so the dialog works on its fetch formula "1".
  m_doc->m_sheet.m_currentCell = {0, 0};
  m_doc->m_editMode = 0;
  CModalScript script;
  script.Then(840, [](QWidget* dlg) {
    Type(dlg, CRiloCellTextDlg::kText, "2+3");
    Press(dlg, SM_ID_OK);
  });
  // The command opens the formula dialog on the current cell. OK replaces only layer 1, so A1's
  // master text "标题" stays.
  m_view->OnCommand(SM_ID_RILO_CELL_TEXT);
  EXPECT_EQ(Layer(0, 0), "标题");
  EXPECT_EQ(Layer(0, 1), "2+3");
  m_view->ApplyHistory(true);
  // One undo brings back the earlier formula "1".
  EXPECT_EQ(Layer(0, 1), "1");
}

// A one-line field holds 32,767 characters unless told otherwise: a longer fetch formula goes
// through the calculation and the formula dialog whole, and so does a stored formula holding an
// operator the formula dialog does not let the clerk type.
TEST_F(RiloFillTest, LongAndUntypableFormulasAreStoredWhole) {
  // Starting from "10", "+1" is appended until the formula reaches 40000 characters: 2 + 2k >=
  // 40000 gives k = 19999 terms, so it is exactly 40000 characters and evaluates to 10 + 19999 =
  // 20009.
  std::string longFormula = "10";
  while (longFormula.size() < 40000) longFormula += "+1";
  CRiloData sheet = Sheet(2, 1);
  // B1's stored "0||1" holds an operator the formula dialog will not let anyone type, and it
  // evaluates to 1.
  sheet.m_texts = {CellOf("", longFormula), CellOf("", "0||1")};
  sheet.m_numberFormats.assign(2, {0, 2});
  Open(sheet);
  CModalScript calc;
  calc.Then(834, [&](QWidget* dlg) {
    Press(dlg, CRiloCalcDlg::kCalcStart);
    EXPECT_EQ(Text(dlg, CRiloCalcDlg::kHint), "正确!");
    Press(dlg, CRiloCalcDlg::kCalcStart);
  });
  m_view->OnCommand(SM_ID_RILO_CALCULATE);
  // With no child table open, the value goes to the master layer. Format {0, 2} shows it as 20009.
  EXPECT_EQ(Layer(0, 0), "20009");
  EXPECT_EQ(Layer(0, 1), longFormula);

  m_doc->m_editMode = 0;
  // Each stored formula must appear in the dialog whole, test to its value, and come back
  // unchanged after OK, despite the field's 250-character cap on typing.
  for (const int cell : {0, 1}) {
    const std::string stored = Layer(cell, 1);
    m_doc->m_sheet.m_currentCell = {cell, 0};
    CModalScript edit;
    edit.Then(840, [&](QWidget* dlg) {
      EXPECT_EQ(Text(dlg, CRiloCellTextDlg::kText), stored);
      ::Click(dlg, CRiloCellTextDlg::kTest);
      EXPECT_EQ(Text(dlg, CRiloCellTextDlg::kTestResult), cell == 0 ? "20009" : "1");
      Press(dlg, SM_ID_OK);
    });
    m_view->OnCommand(SM_ID_RILO_CELL_TEXT);
    EXPECT_EQ(Layer(cell, 1), stored);
  }
}

TEST_F(RiloFillTest, CalculationWithAChildTableFillsItsLayerAsOneStep) {
  CRiloData sheet = Sheet(3, 1);
  // A1 is a title only, B1 computes 2*3, and C1 is in group 1 with an audit that C1 exceeds 6.
  sheet.m_texts = {CellOf("项目", ""), CellOf("", "2*3"), CellOf("", "1:sum(B1)+1", "sum(C1)>6")};
  sheet.m_numberFormats.assign(3, {0, 2});
  Open(sheet);
  m_doc->m_childOpen = 1;
  // The child path is written with backslashes, the form formulas use.
  m_doc->m_childPath = "本表\\1\\c.BSJ";
  m_doc->m_editMode = 1;
  CModalScript script;
  script.Then(834, [](QWidget* dlg) {
    Press(dlg, CRiloCalcDlg::kCalcStart);
    Type(dlg, CRiloCalcDlg::kFormula, "changed");  // disabled once finished: nothing taken back
    Press(dlg, CRiloCalcDlg::kCalcStart);
  });
  m_view->OnCommand(SM_ID_RILO_CALCULATE);
  // A calculation with a child open switches the view to the child layer (mode 3) and writes its
  // values into layer 3.
  EXPECT_EQ(m_doc->m_editMode, 3);
  EXPECT_EQ(Layer(0, 0), "项目");
  EXPECT_EQ(Layer(1, 3), "6");
  // C1 is computed in pass 1 from B1's 6: 6 + 1 = 7.
  EXPECT_EQ(Layer(2, 3), "7");
  EXPECT_EQ(Layer(1, 0), "");  // the master stays empty
  EXPECT_EQ(Layer(2, 1), "1:sum(B1)+1");
  ASSERT_EQ(m_doc->m_undo.size(), 1u);
  // All cell values of the run form a single undo step of kind SM_RILO_STEP_CALCULATE.
  EXPECT_EQ(m_doc->m_undo.back().kind, SM_RILO_STEP_CALCULATE);

  CModalScript audit;
  audit.Then(838, [](QWidget* dlg) {
    Press(dlg, CRiloAuditDlg::kAuditStart);
    Press(dlg, CRiloAuditDlg::kAuditStart);
  });
  m_view->OnCommand(SM_ID_RILO_AUDIT);
  EXPECT_EQ(m_doc->m_undo.size(), 1u);  // the audit changed no formula

  m_doc->m_editMode = 0;
  // Undo brings the view back to the child layer (mode 3), even though mode 0 was set just before,
  // and empties both values.
  m_view->ApplyHistory(true);
  EXPECT_EQ(m_doc->m_editMode, 3);
  EXPECT_EQ(Layer(1, 3), "");
  EXPECT_EQ(Layer(2, 3), "");
}

// Each level reads the cell the one around it visits: 900 to the third power conditions, far
// more than a clerk would wait for.
const char kEndless[] = "count(A1:AD30,,count(A1:AD30,,count(A1:AD30,,vert()>0)>vert())>0)";

// A calculation or an audit that runs long shows how far it is and stops at "&X.取消", which
// closes the dialog and leaves the sheet as it was.
TEST_F(RiloFillTest, ALongRunShowsItsProgressAndCancelLeavesTheSheet) {
  // B1 is a quick formula and C1 the endless one, in both its fetch and audit layers, so each run
  // reaches C1 after an earlier cell.
  CRiloData sheet = Sheet(30, 30);
  sheet.m_texts[1] = CellOf("", "1+1");
  sheet.m_texts[2] = CellOf("", kEndless, kEndless);
  const struct {
    int command;
    int dialog;
    int run;
  } runs[] = {{SM_ID_RILO_CALCULATE, 834, CRiloRunDlg::kCalcStart},
              {SM_ID_RILO_AUDIT, 838, CRiloRunDlg::kAuditStart}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.dialog);
    Open(sheet);
    m_doc->m_path = "本表.QLN";  // the name the sheet's own cells go by
    bool seen = false;
    CModalScript script;
    script.Then(r.dialog, [&](QWidget* dlg) {
      // Runs at the first sign of progress, from inside the run.
      QTimer::singleShot(0, dlg, [&, dlg] {
        auto* run = static_cast<CRiloRunDlg*>(dlg);
        // IsRunning is read inside the timer, so it tells whether the run was still going when the
        // event loop turned. The run's own button stays disabled meanwhile.
        seen = run->IsRunning();
        EXPECT_FALSE(Control<QPushButton>(dlg, r.run)->isEnabled());
        if (r.dialog == 834) {
          EXPECT_EQ(Text(dlg, CRiloCalcDlg::kCellLabel), "C1");
          // The progress hint counts the cells already done. Only its opening words are fixed.
          EXPECT_EQ(Text(dlg, CRiloCalcDlg::kHint).rfind("正在计算……已算 2 个单元格", 0), 0u)
              << Text(dlg, CRiloCalcDlg::kHint);
        }
        // Cancel is pressed while the run is still going. It must end both the run and the dialog
        // for OnCommand to return.
        Press(dlg, SM_ID_CANCEL);
      });
      Press(dlg, r.run);
    });
    m_view->OnCommand(r.command);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(seen);
    // A cancelled run writes no cell and leaves no undo step.
    EXPECT_EQ(m_doc->m_sheet.m_texts, sheet.m_texts);
    EXPECT_TRUE(m_doc->m_undo.empty());
    // Closing the documents lets the next Open start over from the same sheet.
    ReportTemplate()->CloseAllDocuments();
  }
}

// A long formula test shows that it runs; "&X.取消" stops the test and the dialog stays open.
TEST_F(RiloFillTest, ALongFormulaTestStopsAtCancel) {
  CRiloData sheet = Sheet(30, 30);
  // C1 holds the endless fetch formula, and current cell {2, 0} puts the dialog on it.
  sheet.m_texts[2] = CellOf("", kEndless);
  sheet.m_currentCell = {2, 0};
  Open(sheet);
  m_doc->m_path = "本表.QLN";
  CRiloCellTextDlg dlg(*m_doc);
  CModalScript script;
  script.Then(840, [&](QWidget*) {
    // The timer fires from inside the test's evaluation, while the result field shows the running
    // note.
    QTimer::singleShot(0, &dlg, [&] {
      EXPECT_TRUE(dlg.IsTesting());
      EXPECT_EQ(Text(&dlg, CRiloCellTextDlg::kTestResult), "正在计算……按“取消”停止");
      Press(&dlg, SM_ID_CANCEL);
    });
    ::Click(&dlg, CRiloCellTextDlg::kTest);
    // Cancel ends only the test: IsTesting turns false, the result says the calculation was
    // cancelled, and the dialog stays visible.
    EXPECT_FALSE(dlg.IsTesting());
    EXPECT_EQ(Text(&dlg, CRiloCellTextDlg::kTestResult), "计算已取消！");
    EXPECT_TRUE(dlg.isVisible());
    ::Click(&dlg, SM_ID_OK);
  });
  EXPECT_EQ(dlg.DoModal(), SM_IDOK);
  // The formula is handed back whole after the cancelled test.
  EXPECT_EQ(dlg.Formula(), kEndless);
}

// ---------------------------------------------------------------- sources

class RiloCalcSourcesTest : public ReportSourcesTest {};

// Runs every test of this suite once with parameter 0 and once with 2.
INSTANTIATE_TEST_SUITE_P(Kinds, RiloCalcSourcesTest, testing::Values(0, 2));

TEST_P(RiloCalcSourcesTest, GroupsReadEachOtherAnotherReportAndTheDataFile) {
  QTemporaryDir dir;
  // Formulas name other reports by a backslash path, so the file is saved under that path's native
  // form.
  const std::string other = SmBackslashPath(dir.path().toStdString()) + "\\其他.QLN";
  CRiloData otherSheet = Sheet(1, 1);
  otherSheet.m_texts = {"2.5"};
  ASSERT_TRUE(otherSheet.SaveFile(SmNativePath(other)));
  CRiloData stored = Sheet(2, 1);
  // Report 12 is stored first with no sub number. After its texts gain values in layer 3 (10 and
  // 20), it is stored again as child "3".
  ASSERT_TRUE(stored.SaveToDb(12, {}, false, m_db));
  stored.m_texts = {
      "\x01\x01\x01"
      "10",
      "\x01\x01\x01"
      "20"};
  ASSERT_TRUE(stored.SaveToDb(12, "3", false, m_db));

  CRiloDoc* doc = ReportTemplate()->OpenReportDocument({{}, SM_RILO_FILE, -1, {}, 0});
  ASSERT_NE(doc, nullptr);
  CRiloData sheet = Sheet(4, 2);
  // Traced: A1 takes 2.5 from the other report, and B1 sums child 12\3's 10 + 20 = 30. In pass 1,
  // C2 = 30 * 3 = 90 and D2 = 2.5 + 30 = 32.5; in pass 2, C1 = 90 / 4 = 22.5. D1 "合计" has no
  // formula.
  sheet.m_texts = {CellOf("", "get(A1,\"" + other + "\")"),
                   CellOf("", "sum(A1:B1,zw()+\"\\12\\3\")"),
                   CellOf("", "2:sum(C2)/4"),
                   "合计",
                   "",
                   "",
                   CellOf("", "1:sum(B1)*3"),
                   CellOf("", "1:sum(A1:B1)")};
  // Format {0, 1} applies to every cell. The expected values have at most one decimal, and whole
  // numbers show none.
  sheet.m_numberFormats.assign(8, {0, 1});
  doc->m_sheet = sheet;
  doc->m_path = SmBackslashPath(dir.path().toStdString()) + "\\本表.QLN";
  doc->m_childPath = SmBackslashPath(dir.path().toStdString()) + "\\本表\\1\\c.BSJ";
  auto* view = dynamic_cast<CRiloView*>(doc->Views().front());
  ASSERT_NE(view, nullptr);
  CModalScript script;
  script.Then(834, [](QWidget* dlg) {
    Press(dlg, CRiloCalcDlg::kCalcStart);
    Press(dlg, CRiloCalcDlg::kCalcStart);
  });
  doc->m_childOpen = 1;  // calculation needs a child table open
  view->OnCommand(SM_ID_RILO_CALCULATE);
  ASSERT_TRUE(script.Done());
  std::vector<std::string> values;
  // Reads layer 3 of each cell, where the calculation wrote because a child is open.
  doc->GetAllCellTexts(values, 3);
  const std::vector<std::string> expected = {"2.5", "30", "22.5", "", "", "", "90", "32.5"};
  EXPECT_EQ(values, expected) << ShownTexts().size();
  std::vector<std::string> formulas;
  doc->GetAllCellTexts(formulas, 1);
  EXPECT_EQ(formulas[2], "2:sum(C2)/4");
  // A cell without separators stays exactly as it was.
  EXPECT_EQ(doc->m_sheet.m_texts[3], "合计");

  doc->m_editMode = 1;
  // Undo with mode 1 set still returns to the child layer (mode 3), empties every value and
  // restores the texts exactly.
  view->ApplyHistory(true);
  doc->GetAllCellTexts(values, 3);
  EXPECT_EQ(values, std::vector<std::string>(8, ""));
  EXPECT_EQ(doc->m_sheet.m_texts, sheet.m_texts);
  EXPECT_EQ(doc->m_editMode, 3);
}
