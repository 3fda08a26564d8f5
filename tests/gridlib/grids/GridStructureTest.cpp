// Structure, layout and sizing of the base grid: cell sizes in the form stream only when asked and
// read back from it, the default line colours, the automatic scroll bars and the numbers on them,
// thumb tracking, the sizing spots around a boundary, a boundary dragged to nothing, and the
// editor's rectangle inside the cell's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "gridlib/grids/GridsEh.h"
#include "platform/classes/Streaming.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/testing/TestSupport.h"

namespace {

class ProbeGrid : public TCustomGridEh {
 public:
  explicit ProbeGrid(TComponent* owner) : TCustomGridEh(owner) {}
  using TCustomGridEh::SizingStateAtPos;
};

std::string StreamText(TComponent* component) {
  TMemoryStream binary;
  binary.WriteComponent(component);
  binary.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&binary, &text);
  return std::string(static_cast<const char*>(text.GetMemory()), static_cast<size_t>(text.GetSize()));
}

TEST(GridStructureTest, CellSizesAreStreamedOnlyWhenAsked) {
  InitTestApplication();
  TForm form(nullptr, 0);
  form.SetName(u"Form1");
  auto* grid = new ProbeGrid(&form);
  grid->SetName(u"Grid1");
  grid->SetParent(&form);
  grid->SetColWidths(2, 77);
  grid->SetRowHeights(3, 33);
  EXPECT_EQ(StreamText(&form).find("ColWidths"), std::string::npos);
  grid->SetSaveCellExtents(true);
  const std::string text = StreamText(&form);
  const size_t cols = text.find("ColWidths = (");
  const size_t rows = text.find("RowHeights = (");
  ASSERT_NE(cols, std::string::npos) << text;
  ASSERT_NE(rows, std::string::npos) << text;
  // One integer per column and per row: 6 each, the changed ones among them.
  const std::string colList = text.substr(cols, text.find(')', cols) - cols);
  const std::string rowList = text.substr(rows, text.find(')', rows) - rows);
  EXPECT_NE(colList.find("77"), std::string::npos) << colList;
  EXPECT_NE(rowList.find("33"), std::string::npos) << rowList;
  EXPECT_EQ(std::count(colList.begin(), colList.end(), '\n'), 6) << colList;
  // The grid's own panels are not the form's components.
  EXPECT_EQ(text.find("HorzScrollBarPanelControl"), std::string::npos) << text;
}

// A grid that keeps its cell sizes in the form, as a descendant that wants them would.
class CellExtentsGrid : public TCustomGridEh {
  KIV_CLASS(CellExtentsGrid, TCustomGridEh)
 public:
  explicit CellExtentsGrid(TComponent* owner) : TCustomGridEh(owner) { SetSaveCellExtents(true); }
};

TEST(GridStructureTest, CellSizesSurviveAFormResource) {
  InitTestApplication();
  RegisterClass(CellExtentsGrid::StaticClass());
  TForm form(nullptr, 0);
  form.SetName(u"Form1");
  auto* grid = new CellExtentsGrid(&form);
  grid->SetName(u"Grid1");
  grid->SetParent(&form);
  grid->SetColWidths(0, 12);
  grid->SetColWidths(5, 0);  // a hidden column
  grid->SetRowHeights(3, 33);
  TMemoryStream binary;
  binary.WriteComponent(&form);
  binary.SetPosition(0);
  TForm copy(nullptr, 0);
  binary.ReadComponent(&copy);
  auto* read = dynamic_cast<CellExtentsGrid*>(copy.FindComponent(u"Grid1"));
  ASSERT_NE(read, nullptr);
  for (Integer i = 0; i < grid->GetColCount(); ++i)
    EXPECT_EQ(read->GetColWidths(i), grid->GetColWidths(i)) << i;
  for (Integer i = 0; i < grid->GetRowCount(); ++i)
    EXPECT_EQ(read->GetRowHeights(i), grid->GetRowHeights(i)) << i;
}

TEST(GridStructureTest, LineColoursDefaultToGreyAndSilver) {
  InitTestApplication();
  TForm form(nullptr, 0);
  auto* grid = new ProbeGrid(&form);
  grid->SetParent(&form);
  TGridLineColorsEh* lines = grid->GetGridLineColors();
  const TColor dark = ColorToRGB(clGray), bright = ColorToRGB(clSilver);
  EXPECT_EQ(ColorToRGB(lines->GetDarkColor()), dark);
  EXPECT_EQ(ColorToRGB(lines->GetBrightColor()), bright);
  const struct {
    const char* name;
    TColor colour, expected;
  } areas[] = {
      {"fixed vert", lines->GetFixedVertColor(), dark},
      {"fixed horz", lines->GetFixedHorzColor(), dark},
      {"horz frozen border", lines->GetHorzAreaFrozenBorderColor(), dark},
      {"vert frozen border", lines->GetVertAreaFrozenBorderColor(), dark},
      {"horz contra border", lines->GetHorzAreaContraBorderColor(), dark},
      {"vert contra border", lines->GetVertAreaContraBorderColor(), dark},
      {"horz frozen horz", lines->GetHorzAreaFrozenHorzColor(), bright},
      {"horz frozen vert", lines->GetHorzAreaFrozenVertColor(), bright},
      {"vert frozen horz", lines->GetVertAreaFrozenHorzColor(), bright},
      {"vert frozen vert", lines->GetVertAreaFrozenVertColor(), bright},
      {"horz contra horz", lines->GetHorzAreaContraHorzColor(), bright},
      {"horz contra vert", lines->GetHorzAreaContraVertColor(), bright},
      {"vert contra horz", lines->GetVertAreaContraHorzColor(), bright},
      {"vert contra vert", lines->GetVertAreaContraVertColor(), bright},
      {"data horz", lines->GetDataHorzColor(), bright},
      {"data vert", lines->GetDataVertColor(), bright},
  };
  for (const auto& a : areas) EXPECT_EQ(ColorToRGB(a.colour), a.expected) << a.name;
  // Silver lines would vanish on a silver grid.
  grid->SetColor(clSilver);
  EXPECT_EQ(ColorToRGB(lines->GetBrightColor()), dark);
  lines->SetBrightColor(clNavy);
  EXPECT_EQ(lines->GetBrightColor(), clNavy);
  EXPECT_EQ(lines->GetVertAreaContraHorzColor(), clNavy);
}

class GridLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 400, 300);
    grid_ = new ProbeGrid(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetBorderStyle(bsNone);
    grid_->SetBounds(0, 0, 300, 200);
    form_->Show();
    ProcessPendingEvents();
  }
  std::unique_ptr<TForm> form_;
  ProbeGrid* grid_ = nullptr;
};

TEST_F(GridLayoutTest, AutomaticVerticalBarShowsWhenOnePixelMoreIsNeeded) {
  grid_->GetHorzScrollBar()->SetVisibleMode(sbNeverShowEh);
  // Client 200 pixels: a fixed row of 20 and 9 rows of 20 fit exactly.
  grid_->SetRowCount(10);
  grid_->UpdateBoundaries();
  EXPECT_FALSE(grid_->GetVertScrollBar()->IsScrollBarShowing());
  grid_->SetRowHeights(9, 21);
  grid_->UpdateBoundaries();
  EXPECT_TRUE(grid_->GetVertScrollBar()->IsScrollBarShowing());
  EXPECT_EQ(grid_->GetHorzAxis()->GetGridClientStop(), 300 - grid_->GetVertScrollBar()->ActualSize());
}

// Rows set alike take the one height wherever the range lies across the fixed, rolling and contra
// rows; rows outside it keep theirs, and the rolling length follows.
TEST_F(GridLayoutTest, RowsSetAlikeTakeOneHeightAcrossFixedRollingAndContraRows) {
  grid_->SetFixedRowCount(2);
  grid_->SetRowCount(10);
  grid_->SetContraRowCount(2);
  const Integer before[12] = {11, 12, 20, 13, 20, 20, 14, 20, 20, 15, 16, 17};
  const struct { Integer from, to; } cases[] = {{0, 12}, {1, 4}, {3, 10}, {9, 12}, {10, 12}, {5, 5}, {4, 6}};
  for (const auto& c : cases) {
    for (Integer r = 0; r < 12; ++r) grid_->SetRowHeights(r, before[r]);
    grid_->SetRowHeightsAlike(c.from, c.to, 30);
    Int64 rolling = 0;
    for (Integer r = 0; r < 12; ++r) {
      const Integer expected = r >= c.from && r < c.to ? 30 : before[r];
      EXPECT_EQ(grid_->GetRowHeights(r), expected) << "rows " << c.from << ".." << c.to << ", row " << r;
      if (r >= 2 && r < 10) rolling += expected;
    }
    EXPECT_EQ(grid_->GetVertAxis()->GetRolLen(), rolling) << "rows " << c.from << ".." << c.to;
  }
}

// Right to left the vertical bar changes sides as soon as the mode changes, and the cells and the
// horizontal bar take the room beside it; back left to right it returns to the right edge.
TEST_F(GridLayoutTest, RightToLeftTheVerticalBarMovesToTheLeftEdge) {
  grid_->SetColCount(40);
  grid_->SetRowCount(40);
  grid_->UpdateBoundaries();
  TGridScrollBarPanelControlEh* vert = grid_->GetVertScrollBarPanelControl();
  TGridScrollBarPanelControlEh* horz = grid_->GetHorzScrollBarPanelControl();
  const Integer width = grid_->GetClientWidth(), bar = grid_->GetVertScrollBar()->ActualSize();
  ASSERT_TRUE(grid_->GetVertScrollBar()->IsScrollBarShowing());
  for (const bool rtl : {true, false}) {
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    const char* what = rtl ? "right to left" : "left to right";
    EXPECT_EQ(vert->GetLeft(), rtl ? 0 : width - bar) << what;
    EXPECT_EQ(vert->GetWidth(), bar) << what;
    EXPECT_EQ(horz->GetLeft(), rtl ? bar : 0) << what;
    // The first column lies against the edge away from the bar and takes the mouse there.
    const TRect first = grid_->CellRect(0, 1, true);
    EXPECT_EQ(rtl ? first.Right : first.Left, rtl ? width : 0) << what;
    EXPECT_EQ(grid_->MouseCoord(rtl ? width - 2 : 2, first.Top + 2).X, 0) << what;
    // The last cell shown ends where the bar begins.
    const Integer last = grid_->GetHorzAxis()->GetRolLastVisCel() + grid_->GetFixedColCount();
    const TRect edge = grid_->CellRect(last, 1, true);
    EXPECT_EQ(rtl ? edge.Left : edge.Right, rtl ? bar : width - bar) << what;
  }
}

// Each bar's numbers are the axis' own: position, 0, the rolling length less one, the visible part.
TEST_F(GridLayoutTest, ScrollBarsCarryTheAxisNumbers) {
  grid_->SetRowCount(40);
  grid_->GetVertScrollBar()->SetSmoothStep(true);
  grid_->SetTopPos(130);
  TGridAxisDataEh* rows = grid_->GetVertAxis();
  Integer pos = -1, min = -1, max = -1, page = -1;
  grid_->GetVertScrollBar()->GetScrollBarParams(pos, min, max, page);
  EXPECT_EQ(pos, 130);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, rows->GetRolLen() - 1);
  EXPECT_EQ(page, rows->GetRolClientLen());
  TScrollBar* bar = grid_->GetVertScrollBarPanelControl()->GetScrollBar();
  EXPECT_EQ(bar->GetPosition(), 130);
  EXPECT_TRUE(bar->GetEnabled());
  // Nothing to scroll sideways: the bar is there but disabled.
  grid_->SetColCount(3);
  grid_->GetHorzScrollBar()->SetVisibleMode(sbAlwaysShowEh);
  grid_->GetHorzScrollBar()->GetScrollBarParams(pos, min, max, page);
  EXPECT_EQ(max, grid_->GetHorzAxis()->GetRolLen() - 1);
  EXPECT_FALSE(grid_->GetHorzScrollBarPanelControl()->GetScrollBar()->GetEnabled());
}

TEST_F(GridLayoutTest, ThumbTrackingFollowsTheTrackingSetting) {
  grid_->SetRowCount(100);
  grid_->GetVertScrollBar()->SetSmoothStep(true);
  grid_->GetVertScrollBar()->SetTracking(false);
  grid_->ScrollBarScroll(1, SB_THUMBTRACK, true, 300);
  EXPECT_EQ(grid_->GetTopPos(), 0);
  grid_->ScrollBarScroll(1, SB_THUMBPOSITION, true, 300);
  EXPECT_EQ(grid_->GetTopPos(), 300);
  grid_->GetVertScrollBar()->SetTracking(true);
  grid_->ScrollBarScroll(1, SB_THUMBTRACK, true, 123);
  EXPECT_EQ(grid_->GetTopPos(), 123);
}

TEST_F(GridLayoutTest, ColumnSpotCoversThreeLeftAndFourRightRowSpotTwoAndThree) {
  grid_->SetFixedColCount(1);
  const TRect title = grid_->CellRect(2, 0);
  const Integer e = title.Right, y = title.Top + 5;
  for (Integer dx = -5; dx <= 6; ++dx)
    EXPECT_EQ(grid_->SizingStateAtPos(e + dx, y) == gsColSizingEh, dx >= -3 && dx <= 4) << dx;
  const TRect indicator = grid_->CellRect(0, 3);
  const Integer f = indicator.Bottom, x = indicator.Left + 5;
  for (Integer dy = -4; dy <= 5; ++dy)
    EXPECT_EQ(grid_->SizingStateAtPos(x, f + dy) == gsRowSizingEh, dy >= -2 && dy <= 3) << dy;
  // Non-frozen fixed columns have no spots of their own.
  EXPECT_EQ(grid_->SizingStateAtPos(grid_->CellRect(0, 0).Right, y), gsNormalEh);
}

TEST_F(GridLayoutTest, BoundaryDraggedToNothingKeepsTheWidthAndEditorRectSitsInsideTheLines) {
  const TRect title = grid_->CellRect(2, 0);
  SendDrag(grid_, TPoint(title.Right, title.Top + 5), grid_, TPoint(title.Left, title.Top + 5));
  EXPECT_EQ(grid_->GetColWidths(2), 50);
  SendDrag(grid_, TPoint(title.Right, title.Top + 5), grid_, TPoint(title.Right + 20, title.Top + 5));
  EXPECT_EQ(grid_->GetColWidths(2), 70);

  const TRect cell = grid_->CellRect(2, 2), editor = grid_->GetEditorRect(2, 2);
  EXPECT_EQ(editor.Width(), cell.Width() - 1);
  EXPECT_EQ(editor.Height(), cell.Height() - 1);
}

}  // namespace
