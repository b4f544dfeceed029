// The form grid: layout counts and widths, page geometry on screen and printer, scrolling by
// rows, the caret, hit testing, drawing on images and printed PDF pages, page setup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core/SmClipboard.h"
#include "core/SmGbk.h"
#include "forms/SmFormView.h"
#include "platform/SmCommandIds.h"
#include "platform/SmMessage.h"
#include "res/SmResource.h"
#include "tests/common/SmModalScript.h"
#include "tests/common/SmTestPdf.h"
#include "tests/core/test_db_fixture.h"
#include "ui/SmCalcDlg.h"
#include "ui/SmPageSetupDlg.h"
#include "ui/SmPrintHooks.h"
#include "ui/SmPrinterService.h"

namespace {

// Row numbers written in capitals ("B" 1, "BA" 10): the PDF text of the CJK fonts' digits does
// not read back, and small letters may print as ligatures.
std::string Letters(int n) {
  // Each decimal digit d becomes the letter 'A' + d, so 10 gives "BA" and 305 gives "DAF";
  // RowsByPage reads these back from printed PDF words.
  std::string text = std::to_string(n);
  for (char& c : text) c = static_cast<char>('A' + (c - '0'));
  return text;
}

// The inverse of Letters: each letter adds c - 'A' as the next decimal digit, so "BA" gives 1 * 10
// + 0 = 10. It does not check its input; RowsByPage keeps only words made of the letters A to J
// before calling it.
int FromLetters(const std::string& text) {
  int n = 0;
  for (char c : text) n = n * 10 + (c - 'A');
  return n;
}

// A grid over cells made up from their address ("R" and the row in letters in column 0,
// "r<row>c<col>" elsewhere),
// with texts set per cell, a head row of two notes and a foot row of one.
class GridView : public CSmFormView {
 public:
  // The five InitLayout counts are text rows, form-head lines, form-foot lines, head rows and foot
  // rows, as LayoutCountsAndStoredWidths reads them back. The 10-pixel margins on each side are
  // the 10 + ... + 10 that the width tests add. The head row gets two cells (columns 0 and 1) and
  // the foot row one (column 0), which the key table's head and foot moves rely on. The geometry
  // tests measure against this 640 x 480 window.
  explicit GridView(int rows = 30, int columns = 4) {
    ResetViewState();
    m_screenMargins = {10, 10, 10, 10};
    SetColumnCount(columns);
    InitLayout(rows, 1, 1, 1, 1);
    m_headCells[0] = {{0, 10}, {600, 8}};
    m_footCells[0] = {{100, 10}};
    setWindowTitle("磅单");
    resize(640, 480);
    show();
  }

  // Every cell is a STRING with limits 20 and 0, except TEXT cells of numberColumn, which are
  // NUMBER with 10 and 2. An entry in texts wins even when it is empty, which is how tests blank a
  // cell. Otherwise TEXT cells get a text built from their address: row 5 gives "RF" in column 0
  // and "r5c1" in column 1. Other regions give the region plus the column, as in "HEAD1".
  void GetCell(int row, int column, const std::string& region, std::string& text, std::string& type,
               int& limit1, int& limit2, void* /*extra*/) override {
    type = "STRING";
    limit1 = 20;
    limit2 = 0;
    if (numberColumn == column && region == "TEXT") {
      type = "NUMBER";
      limit1 = 10;
      limit2 = 2;
    }
    const auto found = texts.find({row, column, region});
    if (found != texts.end()) {
      text = found->second;
    } else if (region == "TEXT") {
      text = column == 0 ? "R" + Letters(row)
                         : "r" + std::to_string(row) + "c" + std::to_string(column);
    } else {
      text = region + std::to_string(column);
    }
  }
  // Each TEXT cell drawn raises textCalls, which the paint tests compare with page rows times
  // columns. Every region is drawn left-aligned from the same text GetCell gives.
  void DrawCell(CSmFormDC& dc, int row, int column, const std::string& region) override {
    if (region == "TEXT") ++textCalls;
    std::string text, type;
    int limit1 = 0, limit2 = 0;
    GetCell(row, column, region, text, type, limit1, limit2, nullptr);
    DrawCellText(row, column, dc, text, "LEFT", region, 0, false);
  }
  // Clearing drawTitle lets a test render the same view with and without the title and compare the
  // two images pixel by pixel.
  void DrawTitle(CSmFormDC& dc) override {
    if (drawTitle) DrawHeaderText(0, dc, "TITLE", "MID", "TOPIC");
  }
  // Zero or more replaces the base count, and 0 makes a page that holds no rows. The using line
  // brings back the base overloads that this override would otherwise hide, such as the
  // argument-free GetPageRows() the tests call.
  int GetPageRows(CSmFormDC& dc) override {
    return forcedPageRows >= 0 ? forcedPageRows : CSmFormView::GetPageRows(dc);
  }
  using CSmFormView::GetPageRows;
  // Only keeps a running total, so deletions show up as negative numbers such as -2. The texts map
  // is not touched here.
  void AddRows(int n) override { appended += n; }
  // Moves the rows at..last down by count and blanks the rows opened.
  void InsertRows(int at, int last, int count) override {
    // Rows are copied from the last one upward, so none is overwritten before it has moved. With
    // at 1, last 3 and count 2, rows 3, 2 and 1 go to 5, 4 and 3, and then rows 1 and 2 are
    // emptied. Text() turns made-up texts into explicit entries.
    for (int row = last; row >= at; --row) {
      for (int c = 0; c < Columns(); ++c) texts[{row + count, c, "TEXT"}] = Text(row, c);
    }
    for (int row = at; row < at + count; ++row) {
      for (int c = 0; c < Columns(); ++c) texts[{row, c, "TEXT"}] = "";
    }
  }
  // A cell is editable unless its (row, column, region) key was put in readOnly.
  bool IsCellEditable(int row, int column, const std::string& region) override {
    return !readOnly.count({row, column, region});
  }
  bool CanAppendRow() override { return canAppend; }
  // The text GetCell gives, so it returns explicit entries and made-up texts alike.
  std::string Text(int row, int column, const std::string& region = "TEXT") {
    std::string text, type;
    int limit1 = 0, limit2 = 0;
    GetCell(row, column, region, text, type, limit1, limit2, nullptr);
    return text;
  }
  // The TEXT rows as "a|b|c" lines.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    // It walks TextRows() and Columns() at the time of the call, so the lines follow rows that are
    // added or deleted.
    for (int r = 0; r < TextRows(); ++r) {
      std::string line;
      for (int c = 0; c < Columns(); ++c) line += (c ? "|" : "") + Text(r, c);
      rows.push_back(line);
    }
    return rows;
  }
  void SetCell(int row, int column, const std::string& region, const std::string& text) override {
    // Stores the text so that later GetCell calls return it instead of the made-up one.
    texts[{row, column, region}] = text;
  }
  void OnCellChanged(const std::string& text, int row, int column,
                     const std::string& region) override {
    // Records each change as "REGIONrow,column:text", for example "TEXT1,1:p", for tests that
    // count or compare reported changes.
    changes.push_back(region + std::to_string(row) + "," + std::to_string(column) + ":" + text);
  }

  QImage Render() {
    // The image is filled white first, so every pixel the view does not paint reads as white and
    // only the view's drawing counts as dark.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    render(&image);
    return image;
  }
  QScrollBar* Bar(Qt::Orientation orientation) const {
    // Returns the first child scroll bar with that orientation, or nullptr if there is none.
    for (QScrollBar* bar : findChildren<QScrollBar*>()) {
      if (bar->orientation() == orientation) return bar;
    }
    return nullptr;
  }

  using CSmFormView::ColumnLines;
  using CSmFormView::m_anchor;
  using CSmFormView::m_bEditable;
  using CSmFormView::m_bEnterDown;
  using CSmFormView::m_blocks;
  using CSmFormView::m_bOverlay;
  using CSmFormView::m_db;
  using CSmFormView::m_footCells;
  using CSmFormView::m_headCells;
  using CSmFormView::m_nFlag;
  using CSmFormView::m_nFootRows;
  using CSmFormView::m_nFormFootLines;
  using CSmFormView::m_nFormHeadLines;
  using CSmFormView::m_nHeadRows;
  using CSmFormView::m_printInfo;
  using CSmFormView::m_scaleX;
  using CSmFormView::m_screenMargins;
  using CSmFormView::m_widths;

  // Explicit cell texts keyed by (row, column, region). They override the made-up texts, and an
  // empty string counts as a value.
  std::map<std::tuple<int, int, std::string>, std::string> texts;
  // Cells listed here answer false from IsCellEditable.
  std::set<std::tuple<int, int, std::string>> readOnly;
  bool canAppend = true;
  bool drawTitle = true;
  int forcedPageRows = -1;
  int textCalls = 0;
  int appended = 0;
  // -1 matches no column, because columns start at 0, so no cell is a NUMBER until a test sets a
  // column.
  int numberColumn = -1;
  std::vector<std::string> changes;
};

bool IsDark(QRgb pixel) {
  // Splits pixels at gray 128: text, grid lines and inverted selections read dark, and the white
  // background does not.
  return qGray(pixel) < 128;
}

int DarkPixels(const QImage& image, const QRect& rect) {
  // The rectangle is clipped to the image first, and QRect's right and bottom are inclusive. A
  // rectangle wholly outside the image counts 0.
  int count = 0;
  const QRect inside = rect & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) count += IsDark(image.pixel(x, y));
  }
  return count;
}

void Key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
  // Sent with sendEvent, so the view has handled the key before Key returns. The text argument
  // carries the typed character for printable keys.
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&widget, &event);
}

void Commit(QWidget& widget, const QString& text) {
  // Types text the way an input method delivers it. The tests use this to enter characters such as
  // the CJK ones as one commit.
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(&widget, &event);
}

std::string Where(const SmGridCell& cell) {
  // Formats a cell as region, row, column and caret, for example "TEXT5,2@0".
  return cell.region + std::to_string(cell.row) + "," + std::to_string(cell.column) + "@" +
         std::to_string(cell.caret);
}

QPoint Center(const QRect& rect) {
  // Uses integer halves, so a rectangle 101 pixels wide has its centre 50 pixels in from the left.
  return rect.topLeft() + QPoint(rect.width() / 2, rect.height() / 2);
}

}  // namespace

// ---------------------------------------------------------------- layout

TEST(FormView, LayoutCountsAndStoredWidths) {
  GridView view;
  // The test expects zero text rows to become one and negative counts to become zero. The foot
  // cells grow to two rows, and the added row has no cells.
  view.InitLayout(0, -1, -2, -3, 2);
  EXPECT_EQ(view.TextRows(), 1);
  EXPECT_EQ(view.m_nFormHeadLines, 0);
  EXPECT_EQ(view.m_nFormFootLines, 0);
  EXPECT_EQ(view.m_nHeadRows, 0);
  EXPECT_EQ(view.m_nFootRows, 2);
  ASSERT_EQ(view.m_footCells.size(), 2u);
  EXPECT_TRUE(view.m_footCells[1].empty());

  // The test expects a stored width of zero or below to load as 14, and 5 to stay 5.
  view.m_printInfo->m_widths = {0, 5, -3};
  view.m_widths.clear();
  view.LoadWidthsFromPrintInfo();
  EXPECT_EQ(view.ColumnWidths(), (std::vector<int>{14, 5, 14}));
}

TEST(FormView, RegionsShareFontsAndColoursByGroup) {
  GridView view;
  // Fonts 0 to 3 and the colours are given in topic, head, text, tail order. The expected order of
  // heights (TOPIC over HEAD, FOOT over TEXT) matches that mapping: -30 against -20, and -16
  // against -12.
  const int heights[] = {-30, -20, -12, -16};
  const SmColorRef colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
  for (int i = 0; i < 4; ++i) view.m_printInfo->m_fonts[i].height = heights[i];
  view.m_printInfo->TopicColor = colors[0];
  view.m_printInfo->HeadColor = colors[1];
  view.m_printInfo->TextColor = colors[2];
  view.m_printInfo->TailColor = colors[3];
  view.UpdateScrollSizes(false);
  CSmFormDC& dc = view.ScreenDC();
  // Each call asks for the font of one region on the same screen dc, so two equal results mean the
  // regions share a font group.
  const auto height = [&](const char* region) { return view.GetRegionFont(region, dc).height; };
  EXPECT_EQ(height("TAIL"), height("FOOT"));
  EXPECT_EQ(height("FORMHEAD"), height("TEXT"));
  EXPECT_EQ(height("FORMFOOT"), height("TEXT"));
  EXPECT_GT(height("TOPIC"), height("HEAD"));
  EXPECT_GT(height("FOOT"), height("TEXT"));
  EXPECT_EQ(view.GetRegionColor("TAIL"), colors[3]);
  EXPECT_EQ(view.GetRegionColor("FOOT"), colors[3]);
  EXPECT_EQ(view.GetRegionColor("FORMHEAD"), colors[2]);
  EXPECT_EQ(view.GetRegionColor("FORMFOOT"), colors[2]);
  EXPECT_EQ(view.GetRegionColor("HEAD"), colors[1]);
}

// ---------------------------------------------------------------- geometry

TEST(FormView, PageCountFollowsPageRows) {
  const struct {
    int textRows, pageRows, pages;
  } cases[] = {{1, 40, 1}, {40, 40, 1}, {41, 40, 2}, {200000, 37, 5406}, {5, 0, -1}};
  GridView view;
  for (const auto& c : cases) {
    // One view is reused, and InitLayout resets the row count for each case.
    view.InitLayout(c.textRows, 1, 1, 1, 1);
    view.forcedPageRows = c.pageRows;
    EXPECT_EQ(view.GetPageCount(), c.pages) << c.textRows << " rows at " << c.pageRows;
  }
}

TEST(FormView, PageRowsFillTheClientHeight) {
  GridView view;
  CSmFormDC& dc = view.ScreenDC();
  const int pageRows = view.GetPageRows();
  ASSERT_GT(pageRows, 0);
  // One row pitch is the TEXT font height plus the row gap. The page holds as many rows as let the
  // foot row and the bottom margin fit, and one more pitch would overflow the client height.
  const int pitch = view.GetRegionFont("TEXT", dc).height + view.GetRowGap(dc);
  const int bottom = view.GetRowY(1, dc, "FOOT") + view.m_screenMargins[3];
  EXPECT_LE(bottom, dc.clientHeight);
  EXPECT_GT(bottom + pitch, dc.clientHeight);
  // Page rows stack below the form-head lines, one pitch apart.
  EXPECT_EQ(view.GetRowY(0, dc, "TEXT"), view.GetRowY(1, dc, "FORMHEAD"));
  EXPECT_EQ(view.GetRowY(0, dc, "FORMFOOT"), view.GetRowY(pageRows, dc, "TEXT"));
}

TEST(FormView, AWideWindowStretchesTheColumnsEvenly) {
  GridView view(30, 4);
  // With widths 4, 6, 9 and 2 and a 1200-pixel window, each column takes its width plus one in
  // character units, and one more unit stands before the first line.
  view.m_widths = {4, 6, 9, 2};
  view.resize(1200, 480);
  view.UpdateScrollSizes(false);
  CSmFormDC& dc = view.ScreenDC();
  const int unit = view.GetRegionFont("TEXT", dc).unit;
  const std::vector<int>& lines = view.ColumnLines(dc);
  ASSERT_EQ(lines.size(), 5u);
  // The natural width is the margins plus 1 + (4+1) + (6+1) + (9+1) + (2+1) = 26 units. The spare
  // width is what the window gives beyond that.
  const int natural = 10 + unit * (1 + 5 + 7 + 10 + 3) + 10;
  const int spare = dc.clientWidth - natural;
  ASSERT_GT(spare, 4);
  EXPECT_EQ(lines[0], 10 + unit);
  // Each column gets spare / 4 extra pixels, and the last also gets the remainder: a spare of 103
  // adds 25 to the first three and 28 to the last. The last line then meets the right margin
  // exactly.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i + 1] - lines[i], (view.m_widths[i] + 1) * unit + spare / 4) << i;
  }
  EXPECT_EQ(lines[4] - lines[3], 3 * unit + spare / 4 + spare % 4);
  EXPECT_EQ(lines[4] + 10, dc.clientWidth);
}

TEST(FormView, PrinterColumnsShareThePrintableWidthInWholeCharacters) {
  GridView view;
  QImage page(1600, 2200, QImage::Format_RGB32);
  const std::vector<std::vector<int>> cases = {{4, 9}, {14, 14, 14}, {1, 30, 2, 7, 0}};
  for (const std::vector<int>& widths : cases) {
    view.m_widths = widths;
    // A dc on a 1600 x 2200 image, with true for the printer form that the printing tests use.
    CSmFormDC dc(&page, nullptr, true);
    const QMargins margins = view.GetMargins(dc);
    const double printable = view.GetPageSize(dc).width() - margins.left() - margins.right();
    const int unit = view.GetRegionFont("TEXT", dc).unit;
    // Total counts one unit before the first line plus each width plus one. For {4, 9} that is 1 +
    // 5 + 10 = 16.
    int total = 1;
    for (int w : widths) total += w + 1;
    const std::vector<int>& lines = view.ColumnLines(dc);
    ASSERT_EQ(lines.size(), widths.size() + 1);
    // Line i stands at its share of the printable width, rounded down to whole character units.
    // For {4, 9} the shares are 1, 6 and 16 of 16, so the last line lies less than one unit inside
    // the right margin.
    int share = 1;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) share += widths[i - 1] + 1;
      const int expected =
          margins.left() + static_cast<int>(std::floor(printable * share / total / unit)) * unit;
      EXPECT_EQ(lines[i], expected) << "line " << i << " of " << widths.size() << " columns";
    }
    EXPECT_LT(margins.left() + printable - lines.back(), unit);
  }
}

// ---------------------------------------------------------------- scrolling and caret

TEST(FormView, ScrollsByRowsAndClamps) {
  GridView view(100);
  // With p rows to a page, the steps trace: line down gives 1, page down gives 1 + p, line up
  // gives p, the thumb at 50 gives 50, bottom gives 100 - p. Further down moves and a thumb at
  // 1000 stay at 100 - p. Page up gives 100 - 2p, top gives 0, and line up stays at 0.
  const int p = view.GetPageRows();
  ASSERT_GT(p, 2);
  const struct {
    SmScroll code;
    int thumb;
    int first;
  } steps[] = {{SmScroll::kLineDown, 0, 1},
               {SmScroll::kPageDown, 0, 1 + p},
               {SmScroll::kLineUp, 0, p},
               {SmScroll::kThumb, 50, 50},
               {SmScroll::kBottom, 0, 100 - p},
               {SmScroll::kLineDown, 0, 100 - p},
               {SmScroll::kThumb, 1000, 100 - p},
               {SmScroll::kPageUp, 0, 100 - 2 * p},
               {SmScroll::kTop, 0, 0},
               {SmScroll::kLineUp, 0, 0}};
  for (const auto& step : steps) {
    view.OnVScroll(step.code, step.thumb);
    EXPECT_EQ(view.GetFirstVisibleRow(), step.first) << static_cast<int>(step.code);
    // The scroll bar's value always mirrors the first visible row.
    EXPECT_EQ(view.Bar(Qt::Vertical)->value(), step.first);
  }
  // An angle delta of -120 is one wheel notch toward the user. The test expects it to scroll one
  // row down, and +120 to scroll one row back.
  QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &down);
  EXPECT_EQ(view.GetFirstVisibleRow(), 1);
  QWheelEvent up(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &up);
  EXPECT_EQ(view.GetFirstVisibleRow(), 0);

  QScrollBar* vbar = view.Bar(Qt::Vertical);
  // The bar's range stops where the last page starts, and one page step is one page of rows.
  // Setting the value, as a thumb drag does, moves the first visible row with it.
  EXPECT_EQ(vbar->maximum(), 100 - p);
  EXPECT_EQ(vbar->pageStep(), p);
  vbar->setValue(42);  // dragging the thumb
  EXPECT_EQ(view.GetFirstVisibleRow(), 42);
}

// The title stands in the middle of what the window shows when it opens: over the table when
// the table is narrower, over the window's width when the table is wider than the window.
TEST(FormView, TheTitleOpensInTheMiddleOfTheWindowOverANarrowOrAWideTable) {
  for (const int columns : {4, 40}) {
    SCOPED_TRACE(columns);
    GridView view(30, columns);
    view.UpdateScrollSizes(false);
    // The pixels that differ between the renders with and without the title give the title's left
    // and right extent.
    const QImage with = view.Render();
    view.drawTitle = false;
    const QImage without = view.Render();
    int left = with.width();
    int right = -1;
    for (int y = 0; y < with.height(); ++y) {
      for (int x = 0; x < with.width(); ++x) {
        if (with.pixel(x, y) == without.pixel(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    ASSERT_GE(right, left);  // the title shows
    const int middle = view.ClientRect().center().x();
    // The title's middle must lie within a tenth of the client width of the client's centre. The
    // test checks this for a table of 4 columns, which is narrower than the window, and one of 40
    // columns, which is wider.
    EXPECT_LT(std::abs((left + right) / 2 - middle), view.ClientRect().width() / 10)
        << left << "-" << right << " in " << view.ClientRect().width();
  }
}

TEST(FormView, ScrollSizesWhenAllRowsFitAndWhenTheTableIsWide) {
  // Three rows fit on one page, so moves to the bottom and line moves keep row 0, and neither
  // scroll bar shows.
  GridView few(3);
  few.OnVScroll(SmScroll::kBottom);
  EXPECT_EQ(few.GetFirstVisibleRow(), 0);
  few.OnVScroll(SmScroll::kLineDown);
  EXPECT_EQ(few.GetFirstVisibleRow(), 0);
  EXPECT_TRUE(few.Bar(Qt::Vertical)->isHidden());
  EXPECT_TRUE(few.Bar(Qt::Horizontal)->isHidden());

  GridView wide(30, 40);
  wide.UpdateScrollSizes(false);
  QScrollBar* hbar = wide.Bar(Qt::Horizontal);
  ASSERT_FALSE(hbar->isHidden());
  const int client = wide.ClientRect().width();
  // The test expects a page step of a quarter of the client width and a single step of three
  // quarters of it. The range ends where the page's right edge meets the client's right edge.
  EXPECT_EQ(hbar->pageStep(), client / 4);
  EXPECT_EQ(hbar->singleStep(), client * 3 / 4);
  EXPECT_EQ(hbar->maximum(), wide.GetPageSize(wide.ScreenDC()).width() - client);
}

TEST(FormView, CaretFollowsFocusAndTheVisibleRows) {
  GridView view(100);
  view.m_bEditable = true;
  // The caret shows only once the view has focus and a current cell is set.
  EXPECT_FALSE(view.IsCaretVisible());
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(&view, &in);
  view.SetCurrentCell(2, 1, 2, "TEXT");
  CSmFormDC& dc = view.ScreenDC();
  ASSERT_TRUE(view.IsCaretVisible());
  const QRect caret = view.GetCaretRect();
  EXPECT_EQ(caret.width(), 2);
  EXPECT_EQ(caret.height(), view.GetRegionFont("TEXT", dc).height);
  // The caret sits after the first two bytes of "r2c1", that is after "r2". It is 2 pixels wide
  // and one TEXT font height tall, at the top of row 2.
  EXPECT_EQ(caret.left(), view.GetColumnX(1, dc, "TEXT", 2) + view.GetTextWidth("r2", "TEXT", dc));
  EXPECT_EQ(caret.top(), view.GetRowY(2, dc, "TEXT"));

  // Row 2 is out of view at first row 10, so the caret hides, and it comes back when the view
  // returns to the top.
  view.OnVScroll(SmScroll::kThumb, 10);
  EXPECT_FALSE(view.IsCaretVisible());
  view.OnVScroll(SmScroll::kTop);
  EXPECT_TRUE(view.IsCaretVisible());
  const QImage image = view.Render();
  EXPECT_TRUE(IsDark(image.pixel(caret.left(), caret.top() + caret.height() / 2)));

  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(&view, &out);
  EXPECT_FALSE(view.IsCaretVisible());
}

TEST(FormView, ACaretInsideADoubleByteCharacterMovesPastIt) {
  GridView view;
  view.texts[{1, 1, "TEXT"}] = "甲乙";
  // The expectations count each CJK character here as two bytes, so caret 3 falls inside the
  // second character and moves to its end, 4. Caret 99 is clamped to 4, the end of the text.
  view.SetCurrentCell(1, 1, 3, "TEXT");
  EXPECT_EQ(view.CurrentCell().caret, 4);
  view.SetCurrentCell(1, 1, 99, "TEXT");
  EXPECT_EQ(view.CurrentCell().caret, 4);
  view.SetCurrentCell(0, 0, 0, "FORMHEAD");  // not a region for the current cell
  EXPECT_EQ(view.CurrentCell().row, 1);
}

TEST(FormView, SelectionsShowInverted) {
  GridView view;
  view.m_bEditable = true;
  view.texts[{1, 1, "TEXT"}] = "甲乙丙丁";
  // Caret 6 with the anchor at 2 selects the second and third characters. More than half of that
  // span must render dark, and less than half of the span of the fourth character.
  view.SetCurrentCell(1, 1, 6, "TEXT");
  view.m_anchor.caret = 2;
  CSmFormDC& dc = view.ScreenDC();
  const int x = view.GetColumnX(1, dc, "TEXT", 1);
  const int y = view.GetRowY(1, dc, "TEXT");
  const int height = view.GetRegionFont("TEXT", dc).height;
  const int from = x + view.GetTextWidth("甲", "TEXT", dc);
  const int to = x + view.GetTextWidth("甲乙丙", "TEXT", dc);
  const auto darkShare = [&](const QImage& image, int left, int right) {
    return DarkPixels(image, QRect(left, y, right - left, height)) * 1.0 /
           ((right - left) * height);
  };
  QImage image = view.Render();
  EXPECT_GT(darkShare(image, from + 1, to - 1), 0.5);
  EXPECT_LT(darkShare(image, to + 1, to + view.GetTextWidth("丁", "TEXT", dc)), 0.5);

  // Cells from the anchor to the current cell.
  view.SetCurrentCell(2, 0, 0, "TEXT");
  view.m_anchor = view.CurrentCell();
  view.m_anchor.row = 4;
  view.m_anchor.column = 2;
  image = view.Render();
  // The anchor at row 4, column 2 and the current cell at row 2, column 0 select rows 2 to 4 and
  // columns 0 to 2. The cell rectangles are shrunk by 2 pixels so grid lines do not count.
  const QRect inside = view.GetCellRect(3, 1, "TEXT", dc).adjusted(2, 2, -2, -2);
  const QRect outside = view.GetCellRect(6, 1, "TEXT", dc).adjusted(2, 2, -2, -2);
  EXPECT_GT(DarkPixels(image, inside), inside.width() * inside.height() / 2);
  EXPECT_LT(DarkPixels(image, outside), outside.width() * outside.height() / 2);
}

// ---------------------------------------------------------------- hit testing

TEST(FormView, HitTestNamesTheZones) {
  GridView view;
  CSmFormDC& dc = view.ScreenDC();
  const QRect cell = view.GetCellRect(2, 1, "TEXT", dc);
  const int midY = Center(cell).y();
  const int lastLine = view.GetColumnLineX(4, dc, "TEXT", 0);
  const QRect formHead = view.GetCellRect(0, 1, "FORMHEAD", dc);
  const struct {
    QPoint point;
    const char* zone;
    int row, column;
  } cases[] = {
      {Center(cell), "TEXT", 2, 1},
      {QPoint(view.GetColumnLineX(0, dc, "TEXT", 2) - 1, midY), "TEXTL", 2, 0},
      {QPoint(view.GetColumnLineX(2, dc, "TEXT", 2), midY), "TEXTH", 2, 2},
      {QPoint(lastLine + 3, midY), "TEXTH", 2, 4},
      {QPoint(Center(cell).x(), view.GetRowLineY(3, dc, "TEXT")), "TEXTV", 3, 0},
      {Center(formHead), "FORMHEAD", 0, 1},
      {QPoint(view.GetColumnLineX(0, dc, "FORMHEAD", 0) - 1, Center(formHead).y()), "FORMHEADL", 0,
       0},
      {Center(view.GetCellRect(0, 1, "HEAD", dc)), "HEAD", 0, 1},
      {Center(view.GetCellRect(0, 0, "FOOT", dc)), "FOOT", 0, 0},
      {QPoint(2, 2), "OUTCLIENT", 0, 0},
  };
  for (const auto& c : cases) {
    int row = -1, column = -1;
    EXPECT_EQ(view.HitTest(c.point, row, column), c.zone) << c.zone;
    EXPECT_EQ(row, c.row) << c.zone;
    EXPECT_EQ(column, c.column) << c.zone;
  }
}

TEST(FormView, ClickBelowTheLastRowAppendsWhenItHoldsAValue) {
  GridView view(3);
  view.m_bEditable = true;
  CSmFormDC& dc = view.ScreenDC();
  // Row 3 is one past the last of the three rows. Row 2 holds its made-up texts, so the hit test
  // itself appends a row and lands on the new row 3.
  const QPoint below = Center(view.GetCellRect(3, 1, "TEXT", dc));
  int row = 0, column = 0;
  EXPECT_EQ(view.HitTest(below, row, column), "TEXT");
  EXPECT_EQ(view.appended, 1);
  EXPECT_EQ(view.TextRows(), 4);
  EXPECT_EQ(row, 3);

  // Once the new last row is emptied, a hit below it appends nothing more.
  for (int c = 0; c < 4; ++c) view.texts[{3, c, "TEXT"}] = "";
  view.HitTest(Center(view.GetCellRect(4, 1, "TEXT", dc)), row, column);
  EXPECT_EQ(view.appended, 1);  // an empty last row is not followed by another
}

// ---------------------------------------------------------------- drawing

TEST(FormView, APageWithoutRowsDrawsNothing) {
  GridView view;
  // With no page rows, no cell is drawn and nothing dark appears at all: no lines and no title.
  view.forcedPageRows = 0;
  const QImage image = view.Render();
  EXPECT_EQ(view.textCalls, 0);
  EXPECT_EQ(DarkPixels(image, view.ClientRect()), 0);
}

TEST(FormView, APaintDrawsOnlyTheVisibleRows) {
  GridView view(200000, 4);
  const int p = view.GetPageRows();
  ASSERT_GT(p, 0);
  // Each paint draws exactly page rows times 4 TEXT cells, whether at the top, in the middle or on
  // the last page of 200000 rows.
  for (int first : {0, 100000, 200000 - p}) {
    view.OnVScroll(SmScroll::kThumb, first);
    view.textCalls = 0;
    view.Render();
    EXPECT_EQ(view.textCalls, p * 4) << first;
  }
  // Scrolled to the right, the columns left of the window are not drawn.
  GridView wide(200000, 40);
  // Scrolled fully right over 40 columns, fewer than all the columns of the page's rows are drawn.
  wide.Bar(Qt::Horizontal)->setValue(wide.Bar(Qt::Horizontal)->maximum());
  wide.textCalls = 0;
  wide.Render();
  EXPECT_GT(wide.textCalls, 0);
  EXPECT_LT(wide.textCalls, wide.GetPageRows() * 40);
}

TEST(FormView, AMergedBlockHidesItsInnerLinesAndDrawsItsTextOnce) {
  GridView view(30, 4);
  // The cells filled below show the test treats this block as rows 2 to 5 of columns 0 and 1. Its
  // text is in the top-left cell, and its other cells hold "XXXXXXXX", which must not show.
  view.m_blocks.push_back({0, 2, 1, 5});
  view.texts[{2, 0, "TEXT"}] = "合并";
  for (int r = 2; r <= 5; ++r) {
    for (int c = 0; c <= 1; ++c) {
      if (r != 2 || c != 0) view.texts[{r, c, "TEXT"}] = "XXXXXXXX";
    }
  }
  CSmFormDC& dc = view.ScreenDC();
  const auto lineX = [&](int column) { return view.GetColumnLineX(column, dc, "TEXT", 0); };
  const auto rowMid = [&](int row) { return Center(view.GetCellRect(row, 0, "TEXT", dc)).y(); };
  QImage image = view.Render();
  EXPECT_FALSE(IsDark(image.pixel(lineX(1), rowMid(3))));  // inside the block
  EXPECT_TRUE(IsDark(image.pixel(lineX(1), rowMid(8))));   // below it
  EXPECT_TRUE(IsDark(image.pixel(lineX(2), rowMid(3))));   // right of it
  const int innerX = Center(view.GetCellRect(3, 0, "TEXT", dc)).x();
  EXPECT_FALSE(IsDark(image.pixel(innerX, view.GetRowLineY(4, dc, "TEXT"))));
  EXPECT_TRUE(IsDark(image.pixel(innerX, view.GetRowLineY(7, dc, "TEXT"))));
  // The block's text stands once, in the middle of the block; its other cells stay empty.
  EXPECT_EQ(DarkPixels(image, view.GetCellRect(2, 1, "TEXT", dc)), 0);
  EXPECT_EQ(DarkPixels(image, view.GetCellRect(5, 0, "TEXT", dc)), 0);
  EXPECT_GT(
      DarkPixels(image,
                 view.GetCellRect(3, 0, "TEXT", dc).united(view.GetCellRect(4, 0, "TEXT", dc))),
      0);

  // Scrolled so that the block's first row is out of view.
  view.OnVScroll(SmScroll::kThumb, 3);
  image = view.Render();
  // The geometry is taken again after the scroll, so row positions match the scrolled view.
  CSmFormDC& scrolled = view.ScreenDC();
  const int mid4 = Center(view.GetCellRect(4, 0, "TEXT", scrolled)).y();
  EXPECT_FALSE(IsDark(image.pixel(view.GetColumnLineX(1, scrolled, "TEXT", 0), mid4)));
  EXPECT_FALSE(IsDark(image.pixel(innerX, view.GetRowLineY(4, scrolled, "TEXT"))));
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(DarkPixels(image, view.GetCellRect(r, 1, "TEXT", scrolled)), 0) << r;
  }
}

TEST(FormView, CellTextRepaintsItsBackgroundAndPlacesPercentCells) {
  GridView view;
  // The image starts red, so white pixels show where drawing an empty text repainted the cell
  // background. The check 3 pixels right of the cell shows the fill stops at the cell.
  QImage image(view.size(), QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  CSmFormDC dc(&view, &painter, false);
  // This dc is built by hand, so its client size is set from the view's client area.
  dc.clientWidth = view.ClientRect().width();
  dc.clientHeight = view.ClientRect().height();
  view.DrawCellText(3, 1, dc, "", "LEFT", "TEXT", 0, false);
  const QRect cell = view.GetCellRect(3, 1, "TEXT", dc);
  EXPECT_EQ(image.pixel(Center(cell)), QColor(Qt::white).rgb());
  EXPECT_EQ(image.pixel(cell.right() + 3, Center(cell).y()), QColor(Qt::red).rgb());

  image.fill(Qt::white);
  // The test expects column 500 of a PERCENT cell to put the text's left edge at the middle of the
  // printable width, between one pixel before it and one HEAD unit after it.
  view.DrawCellText(0, 500, dc, "8", "PERCENT", "HEAD", 0, false);
  painter.end();
  const QMargins margins = view.GetMargins(dc);
  const int expected =
      margins.left() + (view.GetPageSize(dc).width() - margins.left() - margins.right()) / 2;
  const int top = view.GetRowY(0, dc, "HEAD");
  int leftmost = -1;
  for (int x = 0; x < image.width() && leftmost < 0; ++x) {
    for (int y = top; y < top + view.GetRegionFont("HEAD", dc).height; ++y) {
      if (IsDark(image.pixel(x, y))) {
        leftmost = x;
        break;
      }
    }
  }
  EXPECT_GE(leftmost, expected - 1);
  EXPECT_LE(leftmost, expected + view.GetRegionFont("HEAD", dc).unit);
}

TEST(FormView, CellLinesBreakAtNewLinesAndWrapWholeCharacters) {
  const QFontMetrics metrics(QFont("Noto Sans CJK SC", 12));
  const int hanzi = metrics.horizontalAdvance(QString::fromUtf8("汉"));
  const struct {
    const char* text;
    bool wrap;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", false, 100, {""}},
      {"甲\n乙\n", false, 100, {"甲", "乙", ""}},
      {"甲乙丙丁", true, hanzi * 2, {"甲乙", "丙丁"}},
      {"甲乙丙丁", true, hanzi * 2 + hanzi / 2, {"甲乙", "丙丁"}},
      {"甲乙\n丙", true, hanzi, {"甲", "乙", "丙"}},
      {"甲乙", true, 1, {"甲", "乙"}},  // a character wider than the cell keeps its own line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SmSplitCellLines(c.text, c.wrap, c.width, metrics), c.lines) << c.text;
  }
  const std::string mixed = "ab收购磅单cd汉字xyz甘蔗";
  // For every width from one to five characters in steps of 3 pixels, each line must survive a
  // UTF-8 round trip, which fails if a character is split. The lines must also join back to the
  // whole text.
  for (int width = hanzi; width < hanzi * 5; width += 3) {
    std::string joined;
    for (const std::string& line : SmSplitCellLines(mixed, true, width, metrics)) {
      EXPECT_EQ(QString::fromStdString(line).toStdString(), line);  // whole UTF-8 characters
      joined += line;
    }
    EXPECT_EQ(joined, mixed);
  }
}

TEST(FormView, OverlayPrintingLeavesOutLinesAndTitleOnly) {
  GridView view(30, 4);
  QImage normal(1600, 2200, QImage::Format_RGB32);
  QImage overlay(normal.size(), QImage::Format_RGB32);
  // The same view is drawn on two page images, and only the overlay flag differs between them.
  for (QImage* image : {&normal, &overlay}) {
    image->fill(Qt::white);
    QPainter painter(image);
    CSmFormDC dc(image, &painter, true);
    view.m_bOverlay = image == &overlay;
    view.OnDraw(dc);
  }
  CSmFormDC dc(&normal, nullptr, true);
  const QRect title(0, view.GetRowY(0, dc, "TOPIC"), normal.width(),
                    view.GetRegionFont("TOPIC", dc).height);
  EXPECT_GT(DarkPixels(normal, title), 0);
  EXPECT_EQ(DarkPixels(overlay, title), 0);
  const QPoint line(view.GetColumnLineX(1, dc, "TEXT", 0),
                    Center(view.GetCellRect(3, 0, "TEXT", dc)).y());
  EXPECT_TRUE(IsDark(normal.pixel(line)));
  EXPECT_FALSE(IsDark(overlay.pixel(line)));
  for (int row : {0, 7, 20}) {
    const QRect cell = view.GetCellRect(row, 2, "TEXT", dc).adjusted(2, 2, -2, -2);
    EXPECT_GT(DarkPixels(normal, cell), 0);
    // Inside cells of rows 0, 7 and 20 the two pages must match pixel for pixel, so the overlay
    // keeps the cell texts where they are.
    EXPECT_EQ(normal.copy(cell), overlay.copy(cell)) << row;
  }
}

// ---------------------------------------------------------------- printing

class FormViewPrint : public testing::Test {
 protected:
  void SetUp() override {
    // Messages are reset, and the print hooks are saved before the log hook is replaced. TearDown
    // puts the saved hooks back so later tests see them.
    SmResetMessages();
    m_saved = SmGetPrintHooks();
    // Each print log entry becomes "code note" in m_log, for example "17" followed by the note.
    SmGetPrintHooks().writeLog = [this](int code, const std::string& note) {
      m_log.push_back(std::to_string(code) + " " + note);
    };
    CSmPrinterService::Instance().Reset();
  }
  void TearDown() override {
    SmGetPrintHooks() = m_saved;
    CSmPrinterService::Instance().Reset();
  }
  // The string returned is read only after a print command has run.
  std::string Pdf(const std::string& name) { return SmQueueTestPdf(name); }
  // The row numbers printed in column 0, per page.
  static std::map<int, std::vector<int>> RowsByPage(const std::string& pdf) {
    std::map<int, std::vector<int>> rows;
    for (const SmPdfWord& word : SmPdfWords(pdf)) {
      const std::string& text = word.text;
      // Keeps words that are "R" followed only by the letters A to J, which is how column 0 prints
      // row numbers. "RA" is row 0, while "TITLE" and the "r2c1" cells are skipped.
      if (text.size() > 1 && text[0] == 'R' &&
          text.find_first_not_of("ABCDEFGHIJ", 1) == std::string::npos) {
        rows[word.page].push_back(FromLetters(word.text.substr(1)));
      }
    }
    return rows;
  }
  const std::vector<std::string>& Dialogs() { return CSmMessageService::Instance().PrintDialogs(); }

  SmPrintHooks m_saved;
  std::vector<std::string> m_log;
};

TEST_F(FormViewPrint, DirectPrintStartsEachPageAtItsFirstRow) {
  GridView view(100);
  const std::string pdf = Pdf("direct");
  EXPECT_TRUE(view.OnCommand(SM_ID_FILE_PRINT_DIRECT));
  EXPECT_EQ(std::count(Dialogs().begin(), Dialogs().end(), "打印"), 0);
  const auto rows = RowsByPage(pdf);
  ASSERT_GE(rows.size(), 2u);
  // Page 1 starts at row 0, so the smallest row number on page 2 is the number of rows to a page.
  const int pageRows = *std::min_element(rows.at(2).begin(), rows.at(2).end());
  ASSERT_GT(pageRows, 0);
  // (100 - 1) / pageRows + 1 is 100 divided by pageRows, rounded up. With 37 rows to a page that
  // is 3 pages.
  EXPECT_EQ(SmPdfPages(pdf), (100 - 1) / pageRows + 1);
  for (const auto& [page, numbers] : rows) {
    // Each page starts at (page - 1) * pageRows and holds a full page, except the last, which
    // holds what is left: at 37 to a page, page 3 holds 26 rows.
    EXPECT_EQ(*std::min_element(numbers.begin(), numbers.end()), (page - 1) * pageRows) << page;
    EXPECT_EQ(static_cast<int>(numbers.size()), std::min(pageRows, 100 - (page - 1) * pageRows));
  }
  // A direct print writes exactly one log entry, code 17 with the window title in the note.
  EXPECT_EQ(m_log, (std::vector<std::string>{"17 打印“磅单”"}));
}

TEST_F(FormViewPrint, DialogOffersAllPagesAndOverlayKeepsThePositions) {
  GridView view(100);
  const std::string normal = Pdf("normal");
  EXPECT_TRUE(view.Print(SM_ID_FILE_PRINT));
  EXPECT_EQ(Dialogs().back(), "打印");
  const int pages = SmPdfPages(normal);
  EXPECT_GT(pages, 1);
  EXPECT_EQ(RowsByPage(normal).size(), static_cast<size_t>(pages));

  const std::string overlay = Pdf("overlay");
  EXPECT_TRUE(view.OnCommand(SM_ID_OVERLAY_PRINT));
  const std::vector<SmPdfWord> plain = SmPdfWords(normal);
  const std::vector<SmPdfWord> over = SmPdfWords(overlay);
  const auto words = [](const std::vector<SmPdfWord>& all, const std::string& text) {
    return std::count_if(all.begin(), all.end(),
                         [&](const SmPdfWord& w) { return w.text == text; });
  };
  // The normal print has one TITLE word on each page, and the overlay has none.
  EXPECT_EQ(words(plain, "TITLE"), pages);
  EXPECT_EQ(words(over, "TITLE"), 0);
  std::vector<SmPdfWord> cells;
  std::copy_if(plain.begin(), plain.end(), std::back_inserter(cells),
               [](const SmPdfWord& w) { return w.text != "TITLE"; });
  // With the titles removed, the overlay must hold the same words in the same order at the same
  // positions, within 0.01. The two prints leave two log entries.
  ASSERT_EQ(cells.size(), over.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].text, over[i].text);
    EXPECT_NEAR(cells[i].xMin, over[i].xMin, 0.01);
    EXPECT_NEAR(cells[i].yMin, over[i].yMin, 0.01);
  }
  EXPECT_EQ(m_log.size(), 2u);
}

TEST_F(FormViewPrint, TextWiderThanItsCellIsNarrowedNotCut) {
  GridView view(3);
  const std::string wide = "WIDETEXTWIDETEXTWIDETEXTEND";
  // The wide text sits in row 0, between "RA" (row 0's label in column 0) and "NEXT" in column 2.
  // Printed, it must start after "RA" ends and end before "NEXT" starts.
  view.texts[{0, 1, "TEXT"}] = wide;
  view.texts[{0, 2, "TEXT"}] = "NEXT";
  const std::string pdf = Pdf("narrowed");
  EXPECT_TRUE(view.OnCommand(SM_ID_FILE_PRINT_DIRECT));
  std::map<std::string, SmPdfWord> words;
  for (const SmPdfWord& word : SmPdfWords(pdf)) words[word.text] = word;
  ASSERT_TRUE(words.count(wide) && words.count("RA") && words.count("NEXT"));
  EXPECT_GT(words[wide].xMin, words["RA"].xMax);
  EXPECT_LT(words[wide].xMax, words["NEXT"].xMin);
}

TEST_F(FormViewPrint, PreviewLogsNothingAndNoPrinterOffersThePrintDialog) {
  GridView view(10);
  const std::string preview = Pdf("preview");
  EXPECT_TRUE(view.OnCommand(SM_ID_FILE_PRINT_PREVIEW));
  // A preview of 10 rows makes one page and writes no log entry.
  EXPECT_EQ(SmPdfPages(preview), 1);
  EXPECT_TRUE(m_log.empty());

  // Without a printer even a direct print goes through the print dialog and its PDF output.
  SmGetPrintHooks().hasDefaultPrinter = [] { return false; };
  SmResetMessages();
  const std::string none = Pdf("none");
  EXPECT_TRUE(view.Print(SM_ID_FILE_PRINT_DIRECT));
  EXPECT_EQ(Dialogs(), std::vector<std::string>{"打印"});
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
  EXPECT_EQ(SmPdfPages(none), 1);
  EXPECT_EQ(m_log.size(), 1u);
}

TEST_F(FormViewPrint, NoRowOnAPageStopsPrinting) {
  GridView view(10);
  // A PageRow of 3000 leaves no room for a row. Printing returns false with the error text and
  // error icon, opens no dialog and writes no log.
  view.m_printInfo->PageRow = 3000;
  Pdf("gap");
  EXPECT_FALSE(view.Print(SM_ID_FILE_PRINT));
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "行距太大，或纸张太小！");
  EXPECT_EQ(CSmMessageService::Instance().Shown().back().flags, SM_MB_ICONERROR);
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_TRUE(m_log.empty());
}

// ---------------------------------------------------------------- page setup

class FormViewPageSetup : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    // DataFileTest supplies m_db, and the font and page-setting tables the page setup stores into
    // are created on it.
    CSmPrintInfo::CreateSmFontTable(&m_db);
    CSmPrintInfo::CreateSmPageSetTable(&m_db);
    m_saved = SmGetPrintHooks();
    // The row is written inside the settings' transaction, or they are not stored.
    SmGetPrintHooks().writeChangeLog = [this](CSmDatabase* db, int code, const std::string& note) {
      // The hook checks it runs on this database inside a transaction. With m_refuseLog set it
      // returns false, which the page setup test expects to keep the settings from being stored.
      EXPECT_TRUE(db == &m_db && db->InTransaction()) << note;
      if (m_refuseLog) return false;
      m_log.push_back(std::to_string(code) + " " + note);
      return true;
    };
  }
  void TearDown() override { SmGetPrintHooks() = m_saved; }
  // Answers the page setup dialog: a row spacing typed and OK, or Cancel.
  static void Answer(const char* spacing) {
    // The answer is queued before OnCommand opens the modal dialog, and it runs once the dialog's
    // event loop turns. A null spacing cancels. Any other value is typed into the spacing box
    // before OK.
    QTimer::singleShot(0, [spacing] {
      auto* dlg = qobject_cast<CSmPageSetupDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      if (!spacing) {
        dlg->reject();
        return;
      }
      static_cast<QLineEdit*>(dlg->Control(CSmPageSetupDlg::kSpacingEdit))->setText(spacing);
      dlg->OnOK();
    });
  }

  SmPrintHooks m_saved;
  std::vector<std::string> m_log;
  bool m_refuseLog = false;
};

TEST_F(FormViewPageSetup, SavesTheSettingsOfTheKindAndLogsIt) {
  GridView view(30, 3);
  view.m_db = &m_db;
  // 256 is the key under which the settings are stored and loaded again by stored.Load(&m_db, 256,
  // "0").
  view.m_nFlag = 256;
  view.m_widths = {6, 0, 11};
  Answer("3.5");
  view.OnCommand(SM_ID_FILE_PAGE_SETUP);
  // Typing 3.5 stores PageRow 35, ten per unit typed. The view shows the zero width as 14, while
  // the stored widths keep 0.
  EXPECT_EQ(view.PrintInfo()->PageRow, 35);
  EXPECT_EQ(view.ColumnWidths(), (std::vector<int>{6, 14, 11}));
  CSmPrintInfo stored;
  stored.Load(&m_db, 256, "0");
  EXPECT_EQ(stored.PageRow, 35);
  EXPECT_EQ(stored.m_widths, (std::vector<int>{6, 0, 11}));
  EXPECT_EQ(m_log, (std::vector<std::string>{"16 设置了“磅单”的页面属性"}));

  // Cancel writes no log entry.
  Answer(nullptr);
  view.OnCommand(SM_ID_FILE_PAGE_SETUP);
  EXPECT_EQ(m_log.size(), 1u);

  // Settings whose log row cannot be written are not stored, and the clerk is told.
  m_refuseLog = true;
  SmResetMessages();
  Answer("4");
  view.OnCommand(SM_ID_FILE_PAGE_SETUP);
  EXPECT_EQ(CSmMessageService::Instance().LastText(), "页面属性未能保存到数据文件。");
  stored.Load(&m_db, 256, "0");
  EXPECT_EQ(stored.PageRow, 35);
  EXPECT_EQ(m_log.size(), 1u);
}

TEST_F(FormViewPageSetup, CancelStoresNothing) {
  GridView view;
  view.m_db = &m_db;
  // Under key 257, a cancelled dialog leaves the page-setting table empty and the log untouched.
  view.m_nFlag = 257;
  Answer(nullptr);
  view.OnCommand(SM_ID_FILE_PAGE_SETUP);
  EXPECT_EQ(m_db.QueryInt("SELECT COUNT(*) FROM SMPAGESET"), 0);
  EXPECT_TRUE(m_log.empty());
}

// ---------------------------------------------------------------- editing

TEST(FormViewEdit, TypingInsertsWholeCharactersThroughTheInputType) {
  GridView view;
  view.m_bEditable = true;
  view.numberColumn = 2;
  view.texts[{0, 1, "TEXT"}] = "ab";
  view.SetCurrentCell(0, 1, 1, "TEXT");
  // "ab" with the caret at 1 becomes "a", the character, "b". The caret moves by the character's
  // two bytes to 3, and Backspace takes the whole character away again.
  Commit(view, "甲");
  EXPECT_EQ((view.texts[{0, 1, "TEXT"}]), "a甲b");
  EXPECT_EQ(view.CurrentCell().caret, 3);
  Key(view, Qt::Key_Backspace);
  EXPECT_EQ((view.texts[{0, 1, "TEXT"}]), "ab");
  EXPECT_EQ(view.CurrentCell().caret, 1);
  Commit(view, "。");
  EXPECT_EQ((view.texts[{0, 1, "TEXT"}]), "a。b");
  Commit(view, "😀");  // no GBK form: refused
  EXPECT_EQ((view.texts[{0, 1, "TEXT"}]), "a。b");
  // Left steps back over the two-byte full stop, and Delete removes it whole.
  Key(view, Qt::Key_Left);
  Key(view, Qt::Key_Delete);
  EXPECT_EQ((view.texts[{0, 1, "TEXT"}]), "ab");

  view.texts[{0, 2, "TEXT"}] = "12";
  view.SetCurrentCell(0, 2, 2, "TEXT");
  // In the NUMBER column the full-width stop is taken as a decimal point, as "12.5" shows. A
  // letter is refused and the caret stays at 4.
  Commit(view, "。");
  Key(view, Qt::Key_5, Qt::NoModifier, "5");
  EXPECT_EQ((view.texts[{0, 2, "TEXT"}]), "12.5");
  Key(view, Qt::Key_X, Qt::NoModifier, "x");  // refused by the number type
  EXPECT_EQ((view.texts[{0, 2, "TEXT"}]), "12.5");
  EXPECT_EQ(view.CurrentCell().caret, 4);

  // Several cells selected: typing changes nothing.
  view.SetCurrentCell(1, 1, 0, "TEXT");
  // Shift+Down from row 1 selects cells in rows 1 and 2. Typing then writes no entry for either
  // cell.
  Key(view, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(view.m_anchor.row, 1);
  Key(view, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_EQ(view.texts.count({2, 1, "TEXT"}), 0u);
  EXPECT_EQ(view.texts.count({1, 1, "TEXT"}), 0u);
}

TEST(FormViewEdit, ATextSelectionIsReplacedByTyping) {
  GridView view;
  view.m_bEditable = true;
  view.texts[{0, 1, "TEXT"}] = "甲乙丙";
  view.SetCurrentCell(0, 1, 2, "TEXT");
  // Shift+Right from caret 2 selects the second character, bytes 2 to 4, and the committed "x"
  // replaces it.
  Key(view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(view.m_anchor.caret, 2);
  EXPECT_EQ(view.CurrentCell().caret, 4);
  Commit(view, "x");
  EXPECT_EQ((view.texts[{0, 1, "TEXT"}]), "甲x丙");
}

TEST(FormViewEdit, EnterInTheLastColumnMovesDownAndAppendsOnlyAfterAValue) {
  GridView view(3);
  view.m_bEditable = true;
  // Enter in column 3, the last, moves to column 0 of the next row.
  view.SetCurrentCell(0, 3, 0, "TEXT");
  Key(view, Qt::Key_Return);
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT1,0@0");

  // Row 2 is the last row and holds made-up texts, so Enter appends a row and moves onto it.
  view.SetCurrentCell(2, 3, 0, "TEXT");
  Key(view, Qt::Key_Return);  // the last row holds texts: a row is appended
  EXPECT_EQ(view.appended, 1);
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT3,0@0");

  // Row 3 now holds only "0.00" in a NUMBER column and empty texts. The test expects that to count
  // as no value: no row is appended and Enter moves on to the foot row.
  for (int c = 0; c < 4; ++c) view.texts[{3, c, "TEXT"}] = "";
  view.numberColumn = 1;
  view.texts[{3, 1, "TEXT"}] = "0.00";
  view.SetCurrentCell(3, 3, 0, "TEXT");
  Key(view, Qt::Key_Return);  // only a zero and empty texts: no row, on to the foot row
  EXPECT_EQ(view.appended, 1);
  EXPECT_EQ(view.TextRows(), 4);
  EXPECT_EQ(Where(view.CurrentCell()), "FOOT0,0@0");
}

TEST(FormViewEdit, KeyTable) {
  struct Case {
    const char* name;
    bool editable;
    bool enterDown;
    SmGridCell from;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::string expected;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  // Row 5 column 1 holds "r5c1" (4 bytes); page rows are forced to 10 of 40 rows.
  const std::vector<Case> cases = {
      {"tab", false, false, {5, 1, "TEXT", 0}, Qt::Key_Tab, none, "TEXT5,2@0"},
      {"tab at the end stays", false, false, {5, 3, "TEXT", 0}, Qt::Key_Tab, none, "TEXT5,3@0"},
      {"shift tab",
       true,
       false,
       {5, 1, "TEXT", 2},
       Qt::Key_Backtab,
       Qt::ShiftModifier,
       "TEXT5,0@0"},
      {"left inside the text", true, false, {5, 1, "TEXT", 2}, Qt::Key_Left, none, "TEXT5,1@1"},
      {"left at 0 leaves the cell",
       true,
       false,
       {5, 1, "TEXT", 0},
       Qt::Key_Left,
       none,
       "TEXT5,0@0"},
      {"left in column 0", false, false, {5, 0, "TEXT", 0}, Qt::Key_Left, none, "TEXT5,0@0"},
      {"right at the end leaves", true, false, {5, 1, "TEXT", 4}, Qt::Key_Right, none, "TEXT5,2@0"},
      {"home editing", true, false, {5, 1, "TEXT", 3}, Qt::Key_Home, none, "TEXT5,1@0"},
      {"end editing", true, false, {5, 1, "TEXT", 0}, Qt::Key_End, none, "TEXT5,1@4"},
      {"home not editing", false, false, {5, 2, "TEXT", 0}, Qt::Key_Home, none, "TEXT5,0@0"},
      {"end not editing", false, false, {5, 1, "TEXT", 0}, Qt::Key_End, none, "TEXT5,3@0"},
      {"end in a head row", false, false, {0, 0, "HEAD", 0}, Qt::Key_End, none, "HEAD0,1@0"},
      {"ctrl home",
       true,
       false,
       {25, 2, "TEXT", 1},
       Qt::Key_Home,
       Qt::ControlModifier,
       "TEXT0,0@0"},
      {"ctrl end", true, false, {5, 1, "TEXT", 1}, Qt::Key_End, Qt::ControlModifier, "TEXT39,3@0"},
      {"page down", false, false, {5, 1, "TEXT", 0}, Qt::Key_PageDown, none, "TEXT15,1@0"},
      {"page down at the end",
       false,
       false,
       {35, 1, "TEXT", 0},
       Qt::Key_PageDown,
       none,
       "TEXT39,1@0"},
      {"page up", false, false, {5, 1, "TEXT", 0}, Qt::Key_PageUp, none, "TEXT0,1@0"},
      {"page down only in TEXT",
       false,
       false,
       {0, 0, "HEAD", 0},
       Qt::Key_PageDown,
       none,
       "HEAD0,0@0"},
      {"up keeps the caret", false, false, {5, 1, "TEXT", 2}, Qt::Key_Up, none, "TEXT4,1@2"},
      {"up from row 0 to the head", false, false, {0, 3, "TEXT", 0}, Qt::Key_Up, none, "HEAD0,1@0"},
      {"up from the head stays", false, false, {0, 1, "HEAD", 0}, Qt::Key_Up, none, "HEAD0,1@0"},
      {"down from the head", false, false, {0, 1, "HEAD", 0}, Qt::Key_Down, none, "TEXT0,1@0"},
      {"up from the foot", false, false, {0, 0, "FOOT", 0}, Qt::Key_Up, none, "TEXT9,0@0"},
      {"down from the foot stays",
       false,
       false,
       {0, 0, "FOOT", 0},
       Qt::Key_Down,
       none,
       "FOOT0,0@0"},
      {"down from the last row", false, false, {39, 2, "TEXT", 0}, Qt::Key_Down, none, "FOOT0,0@0"},
      {"enter moves right", false, false, {5, 1, "TEXT", 0}, Qt::Key_Return, none, "TEXT5,2@0"},
      {"enter moves down", false, true, {5, 1, "TEXT", 0}, Qt::Key_Return, none, "TEXT6,1@0"},
  };
  // Each case gets a fresh 40-row view with 10 page rows. So page down from 5 gives 15, from 35 it
  // stops at 39, and page up from 5 stops at 0. Up from the foot lands on row 9, the last row of
  // the first page. Up from row 0, column 3 lands on head column 1, the last head cell. End while
  // editing goes to 4, the length of "r5c1".
  for (const Case& c : cases) {
    GridView view(40);
    view.forcedPageRows = 10;
    view.m_bEditable = c.editable;
    view.m_bEnterDown = c.enterDown;
    view.SetCurrentCell(c.from.row, c.from.column, c.from.caret, c.from.region);
    Key(view, c.key, c.modifiers);
    EXPECT_EQ(Where(view.CurrentCell()), c.expected) << c.name;
  }
}

TEST(FormViewEdit, UpFromRowZeroWithoutHeadCellsChangesNothing) {
  GridView view;
  // Without head cells there is nothing above row 0, so Up leaves the current cell where it is.
  view.m_headCells[0].clear();
  view.SetCurrentCell(0, 2, 0, "TEXT");
  Key(view, Qt::Key_Up);
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT0,2@0");
}

TEST(FormViewEdit, LeavingAChangedCellReportsItOnce) {
  GridView view;
  view.m_bEditable = true;
  view.SetCurrentCell(0, 1, 0, "TEXT");
  view.changes.clear();
  // Right moves only the caret, and Tab leaves (0,1) unchanged, so nothing is reported.
  Key(view, Qt::Key_Right);
  Key(view, Qt::Key_Tab);  // left unchanged
  EXPECT_TRUE(view.changes.empty());
  // After the first Tab the caret is at 0 of (0,2), so "z" gives "zr0c2". The next Tab reports it
  // on leaving, and the last Tab, from column 3, stays put, so there is only one report.
  Commit(view, "z");
  Key(view, Qt::Key_Tab);
  Key(view, Qt::Key_Tab);
  ASSERT_EQ(view.changes.size(), 1u);
  EXPECT_EQ(view.changes[0], "TEXT0,2:zr0c2");
}

TEST(FormViewEdit, AGridWithoutPageRowsIgnoresKeys) {
  GridView view;
  view.m_bEditable = true;
  view.forcedPageRows = 0;
  // With no page rows, the test expects key presses and typed text to be ignored: the cell does
  // not move and no text is stored.
  view.SetCurrentCell(0, 1, 0, "TEXT");
  Key(view, Qt::Key_Tab);
  Commit(view, "x");
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT0,1@0");
  EXPECT_EQ(view.texts.count({0, 1, "TEXT"}), 0u);
}

// ---------------------------------------------------------------- mouse

namespace {

void Mouse(QWidget& widget, QEvent::Type type, QPoint point,
           Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // A release carries no held buttons. Press and move events hold the button they name.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
  // The global position is mapped from the widget point so that both positions describe the same
  // spot.
  QMouseEvent event(type, point, widget.mapToGlobal(point), button, held, modifiers);
  QApplication::sendEvent(&widget, &event);
}

void Click(QWidget& widget, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Mouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
  Mouse(widget, QEvent::MouseButtonRelease, point, Qt::LeftButton, modifiers);
}

void Drag(QWidget& widget, QPoint from, QPoint to) {
  Mouse(widget, QEvent::MouseButtonPress, from);
  Mouse(widget, QEvent::MouseMove, to);
  Mouse(widget, QEvent::MouseButtonRelease, to);
}

std::string Selection(GridView& view) {
  return Where(view.m_anchor) + " " + Where(view.CurrentCell());
}

}  // namespace

TEST(FormViewMouse, ClicksAndHeaderZonesSelect) {
  GridView view(6);
  view.m_bEditable = true;
  // Every TEXT cell is emptied so that clicks and drags only move the selection and no text is in
  // the way.
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 4; ++c) view.texts[{r, c, "TEXT"}] = "";
  }
  CSmFormDC& dc = view.ScreenDC();
  const auto cell = [&](int row, int column) {
    return Center(view.GetCellRect(row, column, "TEXT", dc));
  };
  const auto rowHeader = [&](int row) {
    return QPoint(view.GetColumnLineX(0, dc, "TEXT", row) - 1, cell(row, 0).y());
  };
  const QPoint caption = Center(view.GetCellRect(0, 2, "FORMHEAD", dc));

  // The caret lands before the character whose right edge passes the click.
  view.texts[{2, 1, "TEXT"}] = "甲乙丙";
  // The click falls 2 pixels past the first character's right edge but short of the second's. The
  // caret lands at byte 2, with the anchor on the same spot.
  const int x = view.GetColumnX(1, dc, "TEXT", 2) + view.GetTextWidth("甲", "TEXT", dc) + 2;
  Click(view, QPoint(x, cell(2, 1).y()));
  EXPECT_EQ(Selection(view), "TEXT2,1@2 TEXT2,1@2");

  // A row header click selects the whole row from column 3 to column 0. A column caption selects
  // column 2 from the last row, 5, up to row 0. Select-all spans (5,3) to (0,0).
  Click(view, rowHeader(3));
  EXPECT_EQ(Selection(view), "TEXT3,3@0 TEXT3,0@0");
  Click(view, caption);
  EXPECT_EQ(Selection(view), "TEXT5,2@0 TEXT0,2@0");
  view.OnCommand(SM_ID_EDIT_SELECT_ALL);
  EXPECT_EQ(Selection(view), "TEXT5,3@0 TEXT0,0@0");

  // Shift extends from the anchor; so does a drag, over cells or over row headers.
  Click(view, cell(1, 1));
  Click(view, cell(3, 2), Qt::ShiftModifier);
  EXPECT_EQ(Selection(view), "TEXT1,1@0 TEXT3,2@0");
  Drag(view, cell(4, 3), cell(2, 0));
  EXPECT_EQ(Selection(view), "TEXT4,3@0 TEXT2,0@0");
  // A drag over row headers selects whole rows, with the anchor at column 3 of the first row and
  // the current cell at column 0 of the last. The mouse mode returns to 0 after the release.
  Drag(view, rowHeader(1), rowHeader(4));
  EXPECT_EQ(Selection(view), "TEXT1,3@0 TEXT4,0@0");
  EXPECT_EQ(view.MouseMode(), 0);

  // A right click inside a selection keeps it; without a selection it acts as a click.
  Mouse(view, QEvent::MouseButtonPress, cell(2, 1), Qt::RightButton);
  EXPECT_EQ(Selection(view), "TEXT1,3@0 TEXT4,0@0");
  Click(view, cell(0, 0));
  Mouse(view, QEvent::MouseButtonPress, cell(5, 2), Qt::RightButton);
  EXPECT_EQ(Selection(view), "TEXT5,2@0 TEXT5,2@0");
  EXPECT_EQ(view.MouseMode(), 0);
  Mouse(view, QEvent::MouseMove, cell(3, 3), Qt::NoButton);
  EXPECT_EQ(Selection(view), "TEXT5,2@0 TEXT5,2@0");

  view.forcedPageRows = 0;  // no rows on the page: the mouse does nothing
  Click(view, cell(1, 1));
  EXPECT_EQ(Selection(view), "TEXT5,2@0 TEXT5,2@0");
}

TEST(FormViewMouse, TheCursorShowsWhatAPressWouldDo) {
  GridView view;
  CSmFormDC& dc = view.ScreenDC();
  const QRect cell = view.GetCellRect(2, 1, "TEXT", dc);
  const int midY = Center(cell).y();
  const QRect formHead = view.GetCellRect(0, 1, "FORMHEAD", dc);
  const auto image = [](const QCursor& cursor) { return cursor.pixmap().toImage(); };
  const struct {
    QPoint point;
    int cursor;  // a resource id, or a Qt cursor shape
  } cases[] = {
      {QPoint(Center(cell).x(), view.GetRowLineY(3, dc, "TEXT")), SM_IDC_ROW_GAP},
      {QPoint(view.GetColumnLineX(2, dc, "TEXT", 2), midY), SM_IDC_COLUMN_WIDTH},
      {QPoint(view.GetColumnLineX(0, dc, "TEXT", 2) - 1, midY), SM_IDC_ROW_SELECT},
      {Center(formHead), SM_IDC_COLUMN_SELECT},
      {QPoint(view.GetColumnLineX(0, dc, "FORMHEAD", 0) - 1, Center(formHead).y()),
       SM_IDC_SELECT_ALL},
      {Center(cell), Qt::IBeamCursor},
      {Center(view.GetCellRect(0, 1, "HEAD", dc)), Qt::IBeamCursor},
      {QPoint(2, 2), Qt::ArrowCursor},
  };
  for (const auto& c : cases) {
    Mouse(view, QEvent::MouseMove, c.point, Qt::NoButton);
    // Values from SM_IDC_ROW_GAP up are taken as cursor resources, compared by their pictures.
    // Lower values are taken as Qt cursor shapes.
    if (c.cursor >= SM_IDC_ROW_GAP) {
      EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor) << c.cursor;
      EXPECT_EQ(image(view.cursor()), image(SmLoadCursor(c.cursor))) << c.cursor;
    } else {
      EXPECT_EQ(view.cursor().shape(), c.cursor) << c.cursor;
    }
  }
  // The five pictures differ from each other.
  for (int a = SM_IDC_ROW_GAP; a <= SM_IDC_SELECT_ALL; ++a) {
    for (int b = a + 1; b <= SM_IDC_SELECT_ALL; ++b) {
      EXPECT_NE(image(SmLoadCursor(a)), image(SmLoadCursor(b)));
    }
  }
  // Over the selection: the arrow.
  view.SetCurrentCell(1, 1, 0, "TEXT");
  // Rows 1 to 3 of column 1 are selected. Over them the cursor is an arrow, where the same cell
  // would otherwise show the I-beam.
  view.m_anchor.row = 3;
  Mouse(view, QEvent::MouseMove, Center(cell), Qt::NoButton);
  EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST(FormViewMouse, DraggingABorderResizesTheColumnOrTheRowGap) {
  GridView view;
  CSmFormDC& dc = view.ScreenDC();
  const int unit = view.GetRegionFont("TEXT", dc).unit;
  const int midY = Center(view.GetCellRect(2, 1, "TEXT", dc)).y();
  const QPoint border(view.GetColumnLineX(2, dc, "TEXT", 2), midY);  // right of column 1

  // Dragging the border right of column 1 by 3 units widens it from 14 to 17 characters.
  Drag(view, border, border + QPoint(3 * unit, 0));
  EXPECT_EQ(view.ColumnWidths()[1], 17);
  const QPoint moved(view.GetColumnLineX(2, dc, "TEXT", 2), midY);
  Mouse(view, QEvent::MouseButtonPress, moved);
  // Mode 2 while a column border is held down. Dragging to x = 0 clamps the width at 0, and the
  // release sets the mode back to 0.
  EXPECT_EQ(view.MouseMode(), 2);
  Mouse(view, QEvent::MouseMove, QPoint(0, midY));
  Mouse(view, QEvent::MouseButtonRelease, QPoint(0, midY));
  EXPECT_EQ(view.ColumnWidths()[1], 0);  // never below no characters
  EXPECT_EQ(view.MouseMode(), 0);

  const int gap = view.m_printInfo->PageRow;
  const QPoint line(Center(view.GetCellRect(2, 0, "TEXT", dc)).x(),
                    view.GetRowLineY(3, dc, "TEXT"));
  Drag(view, line, line + QPoint(0, 4));
  // The row gap moves in pixels of PageRow * 0.2. A PageRow of 35 is 7 pixels, a 4-pixel drag
  // makes it 11, and 11 / 0.2 stores 55.
  EXPECT_EQ(view.m_printInfo->PageRow, std::lround((std::lround(gap * 0.2) + 4) / 0.2));
  const QPoint line2(line.x(), view.GetRowLineY(3, dc, "TEXT"));
  Drag(view, line2, QPoint(line2.x(), 0));
  // Dragging the row line to the top clamps the gap at 3 pixels, which is stored as 15.
  EXPECT_EQ(view.m_printInfo->PageRow, 15);  // below 3 pixels: 3 pixels
}

// ---------------------------------------------------------------- clipboard and bulk edits

namespace {

std::string Clipboard() {
  std::string text;
  // Returns the clipboard text as GetClipboardText writes it into a string.
  GetClipboardText(text);
  return text;
}

// A grid of `rows` rows of "a|b|c" letters: row 0 "a0|b0|c0", row 1 "a1|b1|c1" ...
struct LetterGrid : GridView {
  // Editable, with every TEXT cell set to its column letter plus the row, so changes and moved
  // rows can be read off Rows().
  explicit LetterGrid(int rows, int columns = 3) : GridView(rows, columns) {
    m_bEditable = true;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        texts[{r, c, "TEXT"}] = std::string(1, static_cast<char>('a' + c)) + std::to_string(r);
      }
    }
  }
  void Select(int anchorRow, int anchorColumn, int row, int column) {
    // The current cell is set first, then the anchor is copied from it, so the anchor keeps the
    // TEXT region and caret 0 and only its row and column differ.
    SetCurrentCell(row, column, 0, "TEXT");
    m_anchor = CurrentCell();
    m_anchor.row = anchorRow;
    m_anchor.column = anchorColumn;
  }
};

}  // namespace

TEST(FormViewClipboard, CopiesCellsAsTabbedLinesAndTextAsItsBytes) {
  LetterGrid view(4);
  view.texts[{0, 0, "TEXT"}] = "a";
  view.texts[{0, 1, "TEXT"}] = "b";
  view.texts[{0, 2, "TEXT"}] = "c";
  view.texts[{1, 0, "TEXT"}] = "d";
  view.texts[{1, 1, "TEXT"}] = "e";
  view.texts[{1, 2, "TEXT"}] = "f";
  // Rows 0 and 1 over all three columns copy as cells joined by tabs, one line per row, and each
  // line ends in a newline.
  view.Select(1, 2, 0, 0);
  ASSERT_TRUE(view.CopyToClipboard());
  EXPECT_EQ(Clipboard(), "a\tb\tc\nd\te\tf\n");

  view.texts[{2, 1, "TEXT"}] = "甲乙丙";
  view.SetCurrentCell(2, 1, 2, "TEXT");
  // A text selection over the second of three two-byte characters copies just that character.
  Key(view, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_TRUE(view.CopyToClipboard());
  EXPECT_EQ(Clipboard(), "乙");

  SetClipboardText("keep");
  view.SetCurrentCell(3, 0, 0, "TEXT");
  // One cell without a text selection, or an anchor in another region, copies nothing and returns
  // false. The clipboard keeps "keep".
  EXPECT_FALSE(view.CopyToClipboard());  // nothing selected
  view.m_anchor.region = "HEAD";
  EXPECT_FALSE(view.CopyToClipboard());  // anchor and current cell in different regions
  EXPECT_EQ(Clipboard(), "keep");
}

TEST(FormViewClipboard, PastingOneCellInsertsAtTheCaret) {
  LetterGrid view(3);
  view.texts[{0, 1, "TEXT"}] = "ab";
  view.SetCurrentCell(0, 1, 1, "TEXT");
  // The clipboard's trailing line end is dropped, the character goes in at caret 1, the caret ends
  // at 3, and the paste leaves one undo record.
  SetClipboardText("甲\r\n");
  view.OnCommand(SM_ID_EDIT_PASTE);
  EXPECT_EQ(view.Text(0, 1), "a甲b");
  EXPECT_EQ(view.CurrentCell().caret, 3);
  ASSERT_EQ(view.UndoList().size(), 1u);

  view.numberColumn = 2;
  view.SetCurrentCell(1, 2, 0, "TEXT");
  view.texts[{1, 2, "TEXT"}] = "12";
  // A letter pasted into the NUMBER column is refused and the cell keeps "12".
  SetClipboardText("x");  // refused by the number type
  view.OnCommand(SM_ID_EDIT_PASTE);
  EXPECT_EQ(view.Text(1, 2), "12");

  // Over a text selection the selection is replaced; over several cells nothing is pasted.
  view.texts[{2, 0, "TEXT"}] = "abc";
  view.SetCurrentCell(2, 0, 0, "TEXT");
  Key(view, Qt::Key_Right, Qt::ShiftModifier);
  SetClipboardText("Z");
  view.OnCommand(SM_ID_EDIT_PASTE);
  EXPECT_EQ(view.Text(2, 0), "Zbc");
  // With more than one cell selected, paste changes nothing.
  view.Select(0, 0, 1, 1);
  view.OnCommand(SM_ID_EDIT_PASTE);
  EXPECT_EQ(view.Text(1, 1), "b1");
}

TEST(FormViewClipboard, PastingABlockOverwritesOrInsertsWholeRows) {
  // Not in column 0: written over the cells, cut at the table's edges, a refused value skipped.
  LetterGrid view(3);
  view.numberColumn = 2;
  view.readOnly.insert({2, 1, "TEXT"});
  view.SetCurrentCell(1, 1, 1, "TEXT");
  view.changes.clear();
  // Pasted from (1,1): "p" and "7" land in row 1, and "lost" falls past the last column. In row 2,
  // "q" meets the read-only cell and "x" is refused by the NUMBER column, so only two changes are
  // reported.
  SetClipboardText("p\t7\tlost\nq\tx\n");
  view.OnCommand(SM_ID_EDIT_PASTE);
  EXPECT_EQ(view.Rows(), (std::vector<std::string>{"a0|b0|c0", "a1|p|7", "a2|b2|c2"}));
  EXPECT_EQ(view.changes, (std::vector<std::string>{"TEXT1,1:p", "TEXT1,2:7"}));
  EXPECT_EQ(view.CurrentCell().caret, 0);
  EXPECT_EQ(view.TextRows(), 3);

  // Column 0 and a clipboard as wide as the table: new rows above the current one.
  view.SetCurrentCell(1, 0, 0, "TEXT");
  // From column 0, with as many values per line as the table has columns, two rows are opened
  // above row 1. The second line gives "o||" because (2,1) is still read-only and "bad" is refused
  // as a number. The current cell follows the old row 1 down to row 3.
  SetClipboardText("n\tm\t5\r\no\tn\tbad\r\n");
  view.OnCommand(SM_ID_EDIT_PASTE);
  EXPECT_EQ(view.Rows(),
            (std::vector<std::string>{"a0|b0|c0", "n|m|5", "o||", "a1|p|7", "a2|b2|c2"}));
  EXPECT_EQ(view.appended, 2);
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT3,0@0");

  view.canAppend = false;  // no rows may be added: nothing happens
  view.OnCommand(SM_ID_EDIT_PASTE);
  EXPECT_EQ(view.TextRows(), 5);
}

TEST(FormViewClipboard, DeletingWholeRowsMovesTheRowsBelowUp) {
  LetterGrid view(5);
  // The anchor at (1,2) and the current cell at (2,0) cover rows 1 and 2 in every column, so both
  // rows are removed. The rows below move up, and the count drops by 2.
  view.Select(1, 2, 2, 0);  // rows 1 and 2, every column
  view.OnCommand(SM_ID_GRID_DELETE);
  EXPECT_EQ(view.Rows(), (std::vector<std::string>{"a0|b0|c0", "a3|b3|c3", "a4|b4|c4"}));
  EXPECT_EQ(view.appended, -2);
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT1,0@0");
  EXPECT_EQ(Where(view.m_anchor), "TEXT1,0@0");

  // A selected row with a cell that cannot be emptied keeps its place.
  LetterGrid locked(4);
  // Row 1 holds a read-only cell, so it stays, with its editable cells emptied. The test expects
  // rows 0 and 2 of the selection to be removed.
  locked.readOnly.insert({1, 0, "TEXT"});
  locked.Select(0, 0, 2, 2);
  locked.OnCommand(SM_ID_GRID_DELETE);
  EXPECT_EQ(locked.Rows(), (std::vector<std::string>{"a1||", "a3|b3|c3"}));

  // All rows: one is left, empty.
  LetterGrid all(3);
  // Deleting every row leaves one empty row, so three rows go down by 2.
  all.OnCommand(SM_ID_EDIT_SELECT_ALL);
  all.OnCommand(SM_ID_GRID_DELETE);
  EXPECT_EQ(all.Rows(), (std::vector<std::string>{"||"}));
  EXPECT_EQ(all.appended, -2);
}

TEST(FormViewClipboard, DeletingPartOfRowsEmptiesTheCells) {
  LetterGrid view(3);
  view.readOnly.insert({1, 1, "TEXT"});
  // Rows 0 to 2 of columns 1 and 2 are emptied, except the read-only (1,1). That gives five
  // reported changes, and the selection collapses to the top-left cell.
  view.Select(2, 1, 0, 2);
  view.changes.clear();
  view.OnCommand(SM_ID_GRID_DELETE);
  EXPECT_EQ(view.Rows(), (std::vector<std::string>{"a0||", "a1|b1|", "a2||"}));
  EXPECT_EQ(view.changes.size(), 5u);
  EXPECT_EQ(Selection(view), "TEXT0,1@0 TEXT0,1@0");

  // Cut: copied, then deleted.
  view.texts[{2, 0, "TEXT"}] = "甲乙";
  view.SetCurrentCell(2, 0, 0, "TEXT");
  // A cut over the first two-byte character copies it and then removes it, leaving the second.
  Key(view, Qt::Key_Right, Qt::ShiftModifier);
  view.OnCommand(SM_ID_EDIT_CUT);
  EXPECT_EQ(Clipboard(), "甲");
  EXPECT_EQ(view.Text(2, 0), "乙");
}

TEST(FormViewClipboard, OneValueIntoSeveralCellsOrTheWholeColumn) {
  LetterGrid view(4);
  view.numberColumn = 2;
  view.readOnly.insert({1, 1, "TEXT"});
  view.Select(0, 1, 1, 2);
  // Two values are not one cell, so nothing is written into the selection.
  SetClipboardText("1\t2\n");  // not one cell: nothing
  view.OnCommand(SM_ID_PASTE_INTO_SELECTION);
  EXPECT_EQ(view.Text(0, 1), "b0");
  SetClipboardText("9\n");
  // The single value fills every selected cell except the read-only (1,1).
  view.OnCommand(SM_ID_PASTE_INTO_SELECTION);
  EXPECT_EQ(view.Rows(), (std::vector<std::string>{"a0|9|9", "a1|b1|9", "a2|b2|c2", "a3|b3|c3"}));

  // The current cell's text into every row that holds something; refused in the number column.
  for (int c = 0; c < 3; ++c) view.texts[{2, c, "TEXT"}] = "";
  view.SetCurrentCell(3, 1, 0, "TEXT");
  // The current cell's "b3" goes into column 1 of every row that holds something. It skips the
  // empty row 2 and the read-only (1,1).
  view.OnCommand(SM_ID_PASTE_INTO_COLUMN);
  EXPECT_EQ(view.Rows(), (std::vector<std::string>{"a0|b3|9", "a1|b1|9", "||", "a3|b3|c3"}));
  view.SetCurrentCell(3, 0, 0, "TEXT");
  view.OnCommand(SM_ID_PASTE_INTO_COLUMN);
  view.SetCurrentCell(0, 2, 0, "TEXT");
  view.texts[{0, 2, "TEXT"}] = "abc";
  // "abc" in the NUMBER column is refused for the other rows, so only row 0, where it was set
  // directly, holds it. Column 0 has just taken "a3".
  view.OnCommand(SM_ID_PASTE_INTO_COLUMN);
  EXPECT_EQ(view.Rows(), (std::vector<std::string>{"a3|b3|abc", "a3|b1|9", "||", "a3|b3|c3"}));
}

TEST(FormViewClipboard, BlankRowsAtOrAfterTheCurrentRow) {
  LetterGrid view(3);
  view.SetCurrentCell(1, 2, 1, "TEXT");
  // A blank row opens at row 1 and the rows below move down. The current cell stays at row 1 in
  // its column with the caret reset to 0.
  view.OnCommand(SM_ID_INSERT_ROW_AT);
  EXPECT_EQ(view.Rows(), (std::vector<std::string>{"a0|b0|c0", "||", "a1|b1|c1", "a2|b2|c2"}));
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT1,2@0");
  view.SetCurrentCell(3, 0, 0, "TEXT");
  // After the last row, a blank row 4 is added and becomes current in column 0. With appending
  // refused, neither command adds a row.
  view.OnCommand(SM_ID_INSERT_ROW_AFTER);
  EXPECT_EQ(view.TextRows(), 5);
  EXPECT_EQ(view.Rows().back(), "||");
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT4,0@0");
  view.canAppend = false;
  view.OnCommand(SM_ID_INSERT_ROW_AT);
  EXPECT_EQ(view.TextRows(), 5);
}

TEST(FormViewClipboard, CommandsAreEnabledByTheirRules) {
  const auto enabled = [](GridView& view, int id) {
    // Each id must be handled by OnUpdateCommand, and the lambda returns whether the command ends
    // up enabled.
    CSmCmdUI ui(id);
    EXPECT_TRUE(view.OnUpdateCommand(id, ui)) << id;
    return ui.Enabled();
  };
  LetterGrid view(3);
  SetClipboardText("v");
  view.SetCurrentCell(1, 1, 0, "TEXT");
  // The committed character gives one undo record, so undo can be enabled while redo stays
  // disabled.
  Commit(view, "z");                             // one change to undo
  EXPECT_FALSE(enabled(view, SM_ID_EDIT_COPY));  // no selection
  view.Select(0, 0, 1, 1);
  const int greyed[] = {
      SM_ID_EDIT_CUT,          SM_ID_EDIT_PASTE, SM_ID_GRID_DELETE, SM_ID_PASTE_INTO_SELECTION,
      SM_ID_PASTE_INTO_COLUMN, SM_ID_EDIT_UNDO,  SM_ID_FILE_NEW};
  for (int id : greyed) EXPECT_TRUE(enabled(view, id)) << id;
  EXPECT_TRUE(enabled(view, SM_ID_EDIT_COPY));
  EXPECT_FALSE(enabled(view, SM_ID_EDIT_REDO));

  // Read-only, every editing command is disabled and copy stays enabled over a selection. Running
  // the editing commands leaves the rows unchanged.
  view.m_bEditable = false;  // read-only: only copy over a selection
  for (int id : greyed) EXPECT_FALSE(enabled(view, id)) << id;
  EXPECT_TRUE(enabled(view, SM_ID_EDIT_COPY));
  const std::vector<std::string> rows = view.Rows();
  view.OnCommand(SM_ID_INSERT_ROW_AT);
  view.OnCommand(SM_ID_INSERT_ROW_AFTER);
  view.OnCommand(SM_ID_EDIT_PASTE);
  view.OnCommand(SM_ID_GRID_DELETE);
  EXPECT_EQ(view.Rows(), rows);

  // 43402 needs TEXT and two rows; paste needs text on the clipboard.
  LetterGrid single(1);
  // One row is not enough for pasting into the column, and neither is a current cell in HEAD. An
  // empty clipboard disables paste. No message is shown while commands are checked.
  EXPECT_FALSE(enabled(single, SM_ID_PASTE_INTO_COLUMN));
  single.SetCurrentCell(0, 0, 0, "HEAD");
  single.m_anchor = single.CurrentCell();
  EXPECT_FALSE(enabled(single, SM_ID_PASTE_INTO_COLUMN));
  SetClipboardText("");
  EXPECT_FALSE(enabled(single, SM_ID_EDIT_PASTE));
  EXPECT_TRUE(CSmMessageService::Instance().Shown().empty());
}

// ---------------------------------------------------------------- calculator and undo

TEST(FormViewUndo, TheCalculatorAddsTheSelectedNumbersAndWritesBackIntoANumberCell) {
  LetterGrid view(2, 4);
  view.numberColumn = 3;
  view.texts[{0, 0, "TEXT"}] = "1,200";
  view.texts[{0, 1, "TEXT"}] = "";
  view.texts[{0, 2, "TEXT"}] = "abc";
  view.texts[{0, 3, "TEXT"}] = "3.5";
  // Row 0 columns 0 to 3 are selected. "1,200" enters the expression as 1200, and the empty cell
  // and "abc" are left out, giving "1200+3.5".
  view.Select(0, 0, 0, 3);
  std::string expression;
  CModalScript script;
  // The script reads the expression from the calculator dialog, then presses send.
  script.Then(800, [&](QWidget* dlg) {
    expression = Control<QLineEdit>(dlg, CSmCalcDlg::kExpression)->text().toStdString();
    Press(dlg, CSmCalcDlg::kSend);
  });
  view.OnCommand(SM_ID_CALCULATOR);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(expression, "1200+3.5");
  // Send writes 1203.5 into the current NUMBER cell (0,3), and the selection collapses onto that
  // cell.
  EXPECT_EQ(view.Text(0, 3), "1203.5");
  EXPECT_EQ(Selection(view), "TEXT0,3@0 TEXT0,3@0");

  // Undo restores "3.5" and leaves one entry that redo can apply.
  view.OnCommand(SM_ID_EDIT_UNDO);
  EXPECT_EQ(view.Text(0, 3), "3.5");
  EXPECT_EQ(view.RedoList().size(), 1u);

  // Not a number cell: the result cannot be sent back.
  view.SetCurrentCell(1, 1, 0, "TEXT");
  bool sendEnabled = true;
  CModalScript other;
  // At (1,1), a STRING cell, the send button is disabled. The dialog is cancelled and the cell
  // keeps "b1".
  other.Then(800, [&](QWidget* dlg) {
    sendEnabled = Control<QPushButton>(dlg, CSmCalcDlg::kSend)->isEnabled();
    Press(dlg, SM_ID_CANCEL);
  });
  view.OnCommand(SM_ID_CALCULATOR);
  EXPECT_FALSE(sendEnabled);
  EXPECT_EQ(view.Text(1, 1), "b1");
}

TEST(FormViewUndo, UndoAndRedoRestoreSingleCellChanges) {
  LetterGrid view(4);
  view.SetCurrentCell(1, 1, 2, "TEXT");
  // From caret 2 in "b1", two commits leave "b1xy" and two undo records. Undo goes back to "b1x"
  // with the caret at 3.
  Commit(view, "x");
  Commit(view, "y");
  ASSERT_EQ(view.UndoList().size(), 2u);
  view.OnCommand(SM_ID_EDIT_UNDO);
  EXPECT_EQ(view.Text(1, 1), "b1x");
  EXPECT_EQ(view.CurrentCell().caret, 3);
  view.OnCommand(SM_ID_EDIT_REDO);
  EXPECT_EQ(view.Text(1, 1), "b1xy");
  view.OnCommand(SM_ID_EDIT_UNDO);
  // Undo then a new commit gives "b1xw", and the redo list is emptied.
  Commit(view, "w");  // a new change empties redo
  EXPECT_TRUE(view.RedoList().empty());

  // The same record before a change is kept once.
  const UndoRecord before = view.UndoList().back();
  const size_t count = view.UndoList().size();
  // Pushing the same record that is already last adds nothing.
  view.PushUndo(before);
  EXPECT_EQ(view.UndoList().size(), count);

  // Undone in another cell: the view goes there and leaving it reports the restored text.
  view.SetCurrentCell(3, 0, 0, "TEXT");
  view.changes.clear();
  view.OnCommand(SM_ID_EDIT_UNDO);
  EXPECT_EQ(Where(view.CurrentCell()), "TEXT1,1@3");
  Key(view, Qt::Key_Down);
  EXPECT_EQ(view.changes.back(), "TEXT1,1:b1x");

  // Rows removed: the records of rows that are gone are dropped.
  view.SetCurrentCell(3, 2, 0, "TEXT");
  // The commit at (3,2) records a change in row 3, which the delete of rows 2 and 3 then removes.
  Commit(view, "q");
  view.Select(2, 2, 3, 0);
  view.OnCommand(SM_ID_GRID_DELETE);
  ASSERT_EQ(view.TextRows(), 2);
  const std::vector<std::string> rows = view.Rows();
  const std::string at = Where(view.CurrentCell());
  // Right after the delete, undo changes neither the rows nor the current cell.
  view.OnCommand(SM_ID_EDIT_UNDO);
  EXPECT_EQ(view.Rows(), rows);
  EXPECT_EQ(Where(view.CurrentCell()), at);

  // Read-only, undo leaves the undo list as it was.
  view.m_bEditable = false;  // read-only: undo does nothing
  const size_t left = view.UndoList().size();
  view.OnCommand(SM_ID_EDIT_UNDO);
  EXPECT_EQ(view.UndoList().size(), left);
}
