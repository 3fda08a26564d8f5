// Right to left in the platform's own scrolling controls: the string grid lays its columns from the
// right edge with its vertical bar at the left and takes presses, drags and the wheel there; the memo
// and the rich edit put their vertical bar at the left, their left-aligned lines standing at the right.
// Alike when the mode changes at run time and when a control is made right to left. The memo's caret
// and selection under real clicks: RightToLeftDesktopTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/classes/StringList.h"
#include "platform/controls/Grids.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/StdEdits.h"
#include "platform/graphics/Graphics.h"
#include "platform/testing/FormTest.h"
#include "platform/testing/TestSupport.h"

namespace {

using RightToLeftTest = FormTest;

constexpr Integer kGridBar = 16;

bool IsDark(TColor c) { return GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96; }

// The columns of the picture between top and bottom holding text-dark pixels: first and last, -1 when
// none.
std::pair<Integer, Integer> DarkColumns(TBitmap* shot, const TRect& area) {
  Integer first = -1, last = -1;
  for (Integer x = area.Left; x < area.Right; ++x)
    for (Integer y = area.Top; y < area.Bottom; ++y) {
      if (IsDark(PixelAt(shot, x, y))) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return {first, last};
}

// The bands of rows between left and right holding text-dark pixels, top to bottom: the lines of a
// text, found in the picture rather than from a face's line height.
std::vector<TRect> DarkBands(TBitmap* shot, Integer left, Integer right, Integer height) {
  std::vector<TRect> bands;
  bool inBand = false;
  for (Integer y = 0; y < height; ++y) {
    bool dark = false;
    for (Integer x = left; x < right && !dark; ++x) dark = IsDark(PixelAt(shot, x, y));
    if (dark && !inBand) bands.push_back(TRect(left, y, right, y + 1));
    if (dark) bands.back().Bottom = y + 1;
    inBand = dark;
  }
  return bands;
}

TStringGrid* MakeGrid(TWinControl* form, TRect bounds, Integer cols, Integer rows) {
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  grid->SetBoundsRect(bounds);
  grid->SetColCount(cols);
  grid->SetRowCount(rows);
  return grid;
}

TEST_F(RightToLeftTest, GridLaysItsColumnsFromTheRightBesideItsBarAtTheLeft) {
  auto* grid = MakeGrid(form, Bounds(10, 10, 340, 150), 5, 30);
  grid->SetOptions(grid->GetOptions() + TGridOptions{goEditing});
  grid->SetCells(1, 1, u"ЖЖ");
  ShowForm();
  grid->SetCol(2);
  grid->ShowEditor();
  ASSERT_TRUE(grid->GetEditorMode());
  const Integer ltrOrigin = grid->GetClientOrigin().X, width = grid->GetClientWidth();
  for (const bool rtl : {true, false, true}) {
    grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    const char* what = rtl ? "right to left" : "left to right";
    EXPECT_EQ(grid->GetClientWidth(), width) << what;
    EXPECT_EQ(grid->GetClientOrigin().X, ltrOrigin + (rtl ? kGridBar : 0)) << what;
    const TRect fixed = grid->CellRect(0, 1), first = grid->CellRect(1, 1);
    EXPECT_EQ(rtl ? fixed.Right : fixed.Left, rtl ? width : 0) << what;
    EXPECT_EQ(rtl ? first.Right : first.Left, rtl ? fixed.Left - 1 : fixed.Right + 1) << what;
    EXPECT_EQ(grid->MouseCoord(first.Left + 3, first.Top + 3), (TGridCoord{1, 1})) << what;
    // The editor moved over its cell with the mode.
    EXPECT_EQ(grid->GetInplaceEditor()->GetBoundsRect(), grid->CellRect(2, 1)) << what;
    // The cell's text starts at the edge the columns start from.
    std::unique_ptr<TBitmap> shot = CaptureControl(grid);
    auto [left, right] = DarkColumns(shot.get(), first);
    ASSERT_GE(left, 0) << what;
    const Integer middle = (first.Left + first.Right) / 2;
    EXPECT_TRUE(rtl ? left > middle : right < middle) << what << " text at " << left << ".." << right;
  }
}

TEST_F(RightToLeftTest, GridScrollsFromItsVerticalBarAtTheLeft) {
  auto* grid = MakeGrid(form, Bounds(10, 10, 340, 200), 5, 40);
  ShowForm();
  grid->SetBiDiMode(bdRightToLeft);
  ProcessPendingEvents();
  const Integer height = grid->GetClientHeight(), bar = -kGridBar / 2;
  // The arrows at the bar's ends.
  SendClick(grid, TPoint(bar, height - 4));
  EXPECT_EQ(grid->GetTopRow(), 2);
  SendClick(grid, TPoint(bar, 4));
  EXPECT_EQ(grid->GetTopRow(), 1);
  // The track below the thumb: a page.
  SendClick(grid, TPoint(bar, height - kGridBar - 3));
  EXPECT_EQ(grid->GetTopRow(), 1 + grid->GetVisibleRowCount());
  // The thumb dragged to the bar's end shows the last rows.
  grid->SetTopRow(1);
  SendDrag(grid, TPoint(bar, kGridBar + 2), grid, TPoint(bar, height + 40));
  EXPECT_EQ(grid->GetTopRow() + grid->GetVisibleRowCount(), grid->GetRowCount());
  // The wheel over the bar moves the current row, as over the cells.
  grid->SetTopRow(1);
  grid->SetRow(1);
  SendWheel(grid, -120, TPoint(bar, height / 2));
  SendWheel(grid, -120, TPoint(grid->GetClientWidth() / 2, height / 2));
  EXPECT_EQ(grid->GetRow(), 3);
  // Pressing the bar picks no cell.
  EXPECT_EQ(grid->GetCol(), 1);
}

TEST_F(RightToLeftTest, GridTakesPressesKeysAndSizingMirrored) {
  auto* grid = MakeGrid(form, Bounds(10, 10, 300, 200), 20, 10);
  grid->SetOptions(grid->GetOptions() + TGridOptions{goColSizing});
  ShowForm();
  grid->SetBiDiMode(bdRightToLeft);
  ProcessPendingEvents();
  const Integer width = grid->GetClientWidth(), height = grid->GetClientHeight();
  // Just left of the fixed column at the right edge lies the first scrolling column.
  SendClick(grid, TPoint(width - 65 - 10, 30));
  EXPECT_EQ(grid->GetCol(), 1);
  SendKey(grid, VK_LEFT);
  EXPECT_EQ(grid->GetCol(), 2);
  SendKey(grid, VK_RIGHT);
  EXPECT_EQ(grid->GetCol(), 1);
  // The column's sizing line is at its left; dragging it further left widens the column.
  const Integer line = grid->CellRect(1, 0).Left - 1;
  SendDrag(grid, TPoint(line, 10), grid, TPoint(line - 20, 10));
  EXPECT_EQ(grid->GetColWidths(1), 84);
  // The horizontal bar leads to the later columns at its left end and back at its right end.
  SendClick(grid, TPoint(4, height + kGridBar / 2));
  EXPECT_EQ(grid->GetLeftCol(), 2);
  SendClick(grid, TPoint(width - 4, height + kGridBar / 2));
  EXPECT_EQ(grid->GetLeftCol(), 1);
  // Its thumb starts at the right end; dragged to the left end it shows the last columns.
  SendDrag(grid, TPoint(width - kGridBar - 3, height + kGridBar / 2), grid,
           TPoint(-40, height + kGridBar / 2));
  EXPECT_EQ(grid->GetLeftCol() + grid->GetVisibleColCount(), grid->GetColCount());
}

// Whether the vertical bar stands at the control's left edge and not at its right: the bar's track
// runs down unbroken where the text area has white between its lines.
bool BarAtLeft(TWinControl* control) {
  std::unique_ptr<TBitmap> shot = CaptureWindow(control);
  const TColor white = static_cast<TColor>(ColorToRGB(clWindow));
  auto bar = [&](Integer x) {
    for (Integer y = 20; y < control->GetHeight() - 20; ++y)
      if (PixelAt(shot.get(), x, y) == white) return false;
    return true;
  };
  return bar(8) && !bar(control->GetWidth() - 8);
}

TMemo* MakeMemo(TWinControl* form, TBiDiMode mode, TAlignment alignment) {
  auto* memo = new TMemo(form);
  memo->SetBiDiMode(mode);
  memo->SetAlignment(alignment);
  memo->SetParent(form);
  memo->SetBoundsRect(Bounds(10, 10, 240, 120));
  memo->SetScrollBars(ssVertical);
  for (int i = 0; i < 20; ++i) memo->GetLines()->Add(u"ЖЖЖЖЖЖ");
  return memo;
}

TEST_F(RightToLeftTest, MemoPutsItsBarAndItsTextWhereTheModeSays) {
  struct Case {
    TBiDiMode mode;
    TAlignment alignment;
    bool barLeft, textRight;
  } cases[] = {
      {bdRightToLeft, taLeftJustify, true, true},
      {bdRightToLeft, taRightJustify, true, false},
      {bdRightToLeftNoAlign, taLeftJustify, true, false},
      {bdRightToLeftReadingOnly, taLeftJustify, false, false},
      {bdLeftToRight, taRightJustify, false, true},
      {bdLeftToRight, taLeftJustify, false, false},
  };
  ShowForm();
  for (const Case& c : cases)
    for (const bool atRunTime : {false, true}) {
      TMemo* memo = MakeMemo(form, atRunTime ? bdLeftToRight : c.mode, c.alignment);
      ProcessPendingEvents();
      if (atRunTime) memo->SetBiDiMode(c.mode);
      ProcessPendingEvents();
      const std::string what = "mode " + std::to_string(c.mode) + ", alignment " +
                               std::to_string(c.alignment) +
                               (atRunTime ? ", changed at run time" : ", made so");
      EXPECT_EQ(BarAtLeft(memo), c.barLeft) << what;
      std::unique_ptr<TBitmap> shot = CaptureWindow(memo);
      auto [left, right] = DarkColumns(shot.get(), TRect(20, 2, memo->GetWidth() - 20, 20));
      ASSERT_GE(left, 0) << what;
      EXPECT_EQ(c.textRight ? left > memo->GetWidth() / 2 : right < memo->GetWidth() / 2, true)
          << what << " text at " << left << ".." << right;
      delete memo;
    }
}

TEST_F(RightToLeftTest, RichEditPutsItsBarAndItsParagraphsWhereTheModeSays) {
  ShowForm();
  for (const TBiDiMode mode : {bdRightToLeft, bdRightToLeftNoAlign, bdLeftToRight})
    for (const bool atRunTime : {false, true}) {
      auto* rich = new TRichEdit(form);
      if (!atRunTime) rich->SetBiDiMode(mode);
      rich->SetParent(form);
      rich->SetBoundsRect(Bounds(10, 10, 240, 120));
      rich->SetScrollBars(ssVertical);
      rich->SetHideScrollBars(false);
      for (int i = 0; i < 20; ++i) rich->GetLines()->Add(u"ЖЖЖЖЖЖ");
      // The second paragraph right-aligned: right to left it stands at the left.
      rich->SetSelStart(8);
      rich->GetParagraph()->SetAlignment(taRightJustify);
      rich->SetModified(false);
      Integer changes = 0;
      rich->OnChange = [&](TObject*) { ++changes; };
      ProcessPendingEvents();
      if (atRunTime) rich->SetBiDiMode(mode);
      ProcessPendingEvents();
      const bool rtl = mode != bdLeftToRight;
      const std::string what = "mode " + std::to_string(mode) + (atRunTime ? " at run time" : "");
      EXPECT_EQ(BarAtLeft(rich), rtl) << what;
      std::unique_ptr<TBitmap> shot = CaptureWindow(rich);
      const Integer half = rich->GetWidth() / 2;
      const std::vector<TRect> lines = DarkBands(shot.get(), 20, rich->GetWidth() - 20, rich->GetHeight());
      ASSERT_GE(lines.size(), 3u) << what;
      auto [left, right] = DarkColumns(shot.get(), lines[0]);
      EXPECT_TRUE(rtl ? left > half : right < half) << what << " first line at " << left << ".." << right;
      auto [left2, right2] = DarkColumns(shot.get(), lines[1]);
      EXPECT_TRUE(rtl ? right2 < half : left2 > half)
          << what << " second line at " << left2 << ".." << right2;
      // A look, not a change of the text.
      rich->SetSelStart(0);
      EXPECT_EQ(rich->GetParagraph()->GetAlignment(), taLeftJustify) << what;
      EXPECT_FALSE(rich->GetModified()) << what;
      EXPECT_EQ(changes, 0) << what;
      delete rich;
    }
}

// The one-line edit as the memo: right to left a left-justified text stands at the right edge, a
// right-justified one at the left, and the margins are mirrored, the left one kept at the right.
TEST_F(RightToLeftTest, EditPutsItsTextAndItsMarginsWhereTheModeSays) {
  struct Case {
    TBiDiMode mode;
    TAlignment alignment;
    bool textRight;
  } cases[] = {
      {bdRightToLeft, taLeftJustify, true},         {bdRightToLeft, taRightJustify, false},
      {bdRightToLeftNoAlign, taLeftJustify, false}, {bdRightToLeftReadingOnly, taLeftJustify, false},
      {bdLeftToRight, taRightJustify, true},        {bdLeftToRight, taLeftJustify, false},
  };
  constexpr Integer kMargin = 60;
  ShowForm();
  for (const Case& c : cases)
    for (const bool atRunTime : {false, true}) {
      auto* edit = new TEdit(form);
      if (!atRunTime) edit->SetBiDiMode(c.mode);
      edit->SetAlignment(c.alignment);
      edit->SetParent(form);
      edit->SetBoundsRect(Bounds(10, 10, 240, 24));
      edit->SetText(u"ЖЖЖЖ");
      ProcessPendingEvents();
      if (atRunTime) edit->SetBiDiMode(c.mode);
      ProcessPendingEvents();
      const std::string what = "mode " + std::to_string(c.mode) + ", alignment " +
                               std::to_string(c.alignment) +
                               (atRunTime ? ", changed at run time" : ", made so");
      const TRect line(4, 4, edit->GetWidth() - 4, edit->GetHeight() - 4);
      auto [left, right] = DarkColumns(CaptureWindow(edit).get(), line);
      ASSERT_GE(left, 0) << what;
      EXPECT_TRUE(c.textRight ? left > edit->GetWidth() / 2 : right < edit->GetWidth() / 2)
          << what << " text at " << left << ".." << right;
      // The margin on the side the text stands at moves it inwards by as much.
      const bool mirrored = c.mode == bdRightToLeft;
      const WPARAM side = c.textRight != mirrored ? EC_RIGHTMARGIN : EC_LEFTMARGIN;
      edit->Perform(EM_SETMARGINS, side, static_cast<LPARAM>(MAKELONG(kMargin, kMargin)));
      ProcessPendingEvents();
      auto [left2, right2] = DarkColumns(CaptureWindow(edit).get(), line);
      ASSERT_GE(left2, 0) << what;
      if (c.textRight)
        EXPECT_NEAR(right2, right - kMargin, 2) << what;
      else
        EXPECT_NEAR(left2, left + kMargin, 2) << what;
      delete edit;
    }
}

}  // namespace
