// Checks of a column's cells, caption, buttons, fitted width and glyphs that hold whatever dataset the
// grid stands on: the in-memory table and a query of the database run the same steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/testing/TestSupport.h"

// The column's values repeat between the first rows; it is not the current column. The hidden-duplicates
// check reads the neighbouring rows' parameters: the column's handler must still see the column's own
// cell, and a point of its title must answer the column. Making the columns the grid's own replaces them,
// so the column is found by its field afterwards.
inline void CheckAColumnAskedAboutItsCellsAnswersItsOwnCell(TDBGridEh* grid, const String& fieldName) {
  grid->GetColumns()->SetState(csCustomized);
  auto* column = static_cast<TColumnEh*>(grid->FindFieldColumn(fieldName));
  ASSERT_NE(column, nullptr);
  grid->SetSelectedIndex(column->GetIndex() == 0 ? 1 : 0);
  ProcessPendingEvents();
  const Integer own = grid->DataColToGridCol(grid->GetVisibleColumns()->IndexOf(column));
  ASSERT_NE(grid->GetCol(), own);
  std::set<Integer> cols;
  Integer calls = 0;
  column->OnGetCellParams = [&](TObject*, bool, TAxisColCellParamsEh* params) {
    cols.insert(params->Col);
    ++calls;
  };
  column->SetHideDuplicates(true);
  CaptureControl(grid);
  column->OnGetCellParams = nullptr;
  EXPECT_GT(calls, grid->GetDataLink()->GetDataSet()->RecordCount()) << "the neighbours were read too";
  EXPECT_EQ(cols, std::set<Integer>{own});
  Integer col = -1, row = -1;
  grid->GetBarCell(column, col, row);
  EXPECT_EQ(col, own);
  EXPECT_EQ(row, grid->GetRow());

  const TRect title = grid->CellRect(own, 0, true);
  const TPoint middle(title.Left + title.Width() / 2, title.Top + title.Height() / 2);
  EXPECT_EQ(grid->TitleColumnAtPos(middle), column);
  const TRect data = grid->CellRect(own, grid->TopDataOffset(), true);
  EXPECT_EQ(grid->TitleColumnAtPos(TPoint(middle.X, data.Top + 2)), nullptr) << "a data cell is no title";
  grid->SetDBOptions(grid->GetDBOptions() - TDBGridOptions{dgTitles});
  ProcessPendingEvents();
  EXPECT_EQ(grid->TitleColumnAtPos(middle), nullptr) << "without titles";
  grid->SetDBOptions(grid->GetDBOptions() + TDBGridOptions{dgTitles});
}

// The column's first three values are equal and the fourth differs. With hidden duplicates and row lines
// the three read as one cell: no line between them, and the line under the third, where the value
// changes, stays. With the fifth record current the three are plain cells, whose lines are filled after
// all the cells; with the second current its lines are drawn at once and its neighbours' wait.
inline void CheckThreeEqualValuesReadAsOneCell(TDBGridEh* grid, const String& fieldName) {
  auto* column = static_cast<TColumnEh*>(grid->FindFieldColumn(fieldName));
  ASSERT_NE(column, nullptr);
  ASSERT_TRUE(grid->GetDBOptions().Contains(dgRowLines));
  const TColor red = RGB(255, 0, 0);
  grid->GetGridLineParams()->SetDataHorzColor(red);
  column->SetHideDuplicates(true);
  auto restore = MakeScopeExit([&] {
    column->SetHideDuplicates(false);
    grid->GetGridLineParams()->SetDataHorzColor(clDefault);
  });
  const Integer col = grid->DataColToGridCol(grid->GetVisibleColumns()->IndexOf(column));
  TDataSet* data = grid->GetDataLink()->GetDataSet();
  for (const Integer current : {5, 2}) {
    SCOPED_TRACE(current);
    data->First();
    data->MoveBy(current - 1);
    ProcessPendingEvents();
    const Integer top = grid->TopDataOffset();
    ASSERT_EQ(grid->GetRow(), top + current - 1);
    std::unique_ptr<TBitmap> picture = CaptureControl(grid);
    // How many pixels of the line under a row's cell are the line's colour.
    const auto redUnder = [&](Integer row) {
      const TRect r = grid->CellRect(col, row, false);
      Integer n = 0;
      for (Integer x = r.Left; x < r.Right; ++x) n += PixelAt(picture.get(), x, r.Bottom) == red ? 1 : 0;
      return std::pair{n, r.Width()};
    };
    EXPECT_EQ(redUnder(top).first, 0) << "between the first and the second";
    EXPECT_EQ(redUnder(top + 1).first, 0) << "between the second and the third";
    const auto [n, width] = redUnder(top + 2);
    EXPECT_EQ(n, width) << "where the value changes";
  }
}

// Fitting the first column's width to its texts leaves room for the detail panel's sign, which stands
// before its text; the other columns need none. The first column's texts are wider than its title.
inline void CheckTheFittedFirstColumnMakesRoomForTheDetailSign(TDBGridEh* grid) {
  TColumnEh* first = grid->GetVisibleColumns()->GetColumn(0);
  TColumnEh* second = grid->GetVisibleColumns()->GetColumn(1);
  grid->GetRowDetailPanel()->SetActive(false);
  first->OptimizeWidth();
  second->OptimizeWidth();
  const Integer plainFirst = first->GetWidth(), plainSecond = second->GetWidth();
  grid->GetRowDetailPanel()->SetActive(true);
  ProcessPendingEvents();
  first->OptimizeWidth();
  second->OptimizeWidth();
  EXPECT_EQ(first->GetWidth(), plainFirst + 18);
  EXPECT_EQ(second->GetWidth(), plainSecond);
  grid->GetRowDetailPanel()->SetActive(false);
}

// A column's edit buttons: a further button of no width of its own is as wide as a scroll bar's arrow
// (not as the main button), buttons of default width are as high as the grid's edit button (not as a
// row), and a button of its own width is half as high again.
inline void CheckAColumnsEditButtonsTakeTheirOwnSizes(TDBGridEh* grid) {
  grid->SetFlat(false);
  grid->SetRowHeight(44);
  ProcessPendingEvents();
  TColumnEh* column = grid->GetVisibleColumns()->GetColumn(0);
  ASSERT_GT(grid->GetInplaceEditorButtonHeight(), 0);
  ASSERT_LT(grid->GetInplaceEditorButtonHeight(), grid->GetDefaultRowHeight());
  EXPECT_EQ(column->CalcEditButtonHeight(), grid->GetInplaceEditorButtonHeight()) << "all of default width";
  column->GetEditButton()->SetVisible(true);
  column->GetEditButton()->SetWidth(20);
  EXPECT_EQ(column->CalcEditButtonHeight(), std::max(30, grid->GetInplaceEditorButtonHeight()));
  TEditButtonEh* further = column->GetEditButtons()->Add();
  further->SetVisible(true);
  EXPECT_EQ(column->EditButtonsWidth(), 20 + GetSystemMetrics(SM_CXVSCROLL));
  further->SetWidth(14);
  EXPECT_EQ(column->EditButtonsWidth(), 20 + 14);
  EXPECT_EQ(column->CalcEditButtonHeight(), std::max(21, grid->GetInplaceEditorButtonHeight()))
      << "the narrowest button decides";
  column->GetEditButtons()->Clear();
  column->GetEditButton()->SetWidth(0);
  column->GetEditButton()->SetVisible(false);
}

// A title caption set on a column the grid made from the dataset's fields becomes the field's display
// label; the column stores nothing and follows the label.
inline void CheckADefaultColumnsCaptionGoesToItsField(TDBGridEh* grid, const String& fieldName) {
  ASSERT_EQ(grid->GetColumns()->GetState(), csDefault);
  auto* column = static_cast<TColumnEh*>(grid->FindFieldColumn(fieldName));
  ASSERT_NE(column, nullptr);
  column->GetTitle()->SetCaption(u"Подпись поля");
  EXPECT_EQ(column->GetField()->GetDisplayLabel(), u"Подпись поля");
  EXPECT_EQ(column->GetTitle()->GetCaption(), u"Подпись поля");
  column->GetField()->SetDisplayLabel(u"Другая подпись");
  EXPECT_EQ(column->GetTitle()->GetCaption(), u"Другая подпись") << "the title stored nothing of its own";
}

// The glyphs drawn by the grid itself, read from a picture of it: the current row's arrow in the
// indicator is 5 pixels wide and 9 high with its point one row below the cell's middle; a filtered
// column's title button shows a funnel of 6 by 6 pixels: a brim of 6, a row of 4, a stem of 2 and a tip.
inline void CheckTheIndicatorArrowAndTheFunnel(TDBGridEh* grid, TColumnEh* column) {
  grid->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  grid->GetSTFilter()->SetVisible(true);
  grid->GetSTFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotEh);
  column->GetSTFilter()->SetExpressionStr(column->GetField()->GetAsString());
  grid->GetDataLink()->GetDataSet()->First();
  ProcessPendingEvents();
  const std::unique_ptr<TBitmap> picture = CaptureControl(grid);
  // The rows and columns of a rectangle holding pixels of one colour.
  const auto inked = [&](const TRect& r, const std::function<bool(TColor)>& ink) {
    std::vector<Integer> widths;
    Integer left = r.Right, right = r.Left - 1;
    for (Integer y = r.Top; y < r.Bottom; ++y) {
      Integer count = 0;
      for (Integer x = r.Left; x < r.Right; ++x)
        if (ink(PixelAt(picture.get(), x, y))) {
          ++count;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      if (count > 0) widths.push_back(count);
    }
    return std::make_pair(widths, right - left + 1);
  };
  // The arrow: the darkest pixels of the current row's indicator cell.
  const TRect indicator = grid->CellRect(0, grid->TopDataOffset(), false);
  const auto dark = [](TColor c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3 < 90; };
  Integer first = -1, last = -1;
  for (Integer y = indicator.Top; y < indicator.Bottom - 1; ++y)
    for (Integer x = indicator.Left; x < indicator.Right - 1; ++x)
      if (dark(PixelAt(picture.get(), x, y))) {
        if (first < 0) first = y;
        last = y;
      }
  ASSERT_GE(first, 0) << "the arrow is drawn";
  EXPECT_EQ(last - first + 1, 9);
  EXPECT_EQ((first + last) / 2, indicator.Top + indicator.Height() / 2 + 1)
      << "its point one row below the middle";
  EXPECT_EQ(
      inked(TRect(indicator.Left, indicator.Top, indicator.Right - 1, indicator.Bottom - 1), dark).second, 5);

  const TRect button = grid->InTitleFilterButtonRect(
      grid->DataColToGridCol(grid->GetVisibleColumns()->IndexOf(column)), grid->GetTitleRowCount() - 1);
  ASSERT_FALSE(button.IsEmpty());
  const TColor funnel = MixColorsPercentEh(
      StyleServices()->GetSystemColor(grid->GetGridLineColors()->GetDarkColor()), clBlack, 30);
  const auto [rows, width] = inked(button, [funnel](TColor c) { return c == funnel; });
  EXPECT_EQ(rows, (std::vector<Integer>{6, 4, 2, 2, 2, 1}));
  EXPECT_EQ(width, 6);
  column->GetSTFilter()->SetExpressionStr(u"");
}

// A column's width is what its cell shows; the vertical line stands beside it, outside the width: a
// column of 60 takes 61 pixels, its background reaching 60 pixels and the line the 61st. A group title
// of multi-level titles takes its columns' widths and the lines between them (60 + 1 + 70 = 131 over
// columns of 60 and 70), its own line standing where its last cell's is; it covers its cells exactly,
// also over a hidden column, and stands over its first cell when a later cell paints it (the first
// scrolled out of view). The grid has three columns or more and two records or more; the rectangle
// checked is the one handed to the title drawing, which leaves the group's line out.
inline void CheckAGroupTitleCoversItsCellsExactly(TDBGridEh* grid) {
  TDBGridColumnsEh* columns = grid->GetColumns();
  for (Integer i = 0; i < 3; ++i) columns->GetColumn(i)->GetTitle()->SetCaption(u"Группа|" + IntToStr(i + 1));
  columns->GetColumn(2)->GetTitle()->SetCaption(u"Отдельно");
  for (Integer i = 0; i < 3; ++i) columns->GetColumn(i)->SetWidth(60 + 10 * i);
  grid->GetTitleParams()->SetMultiTitle(true);
  grid->GetTitleParams()->SetVertLines(true);
  ASSERT_TRUE(grid->GetDBOptions().Contains(dgColLines));
  ASSERT_EQ(grid->GetGridLineWidth(), 1);
  std::vector<TRect> groups;
  grid->OnDrawTitleCell = [&groups](TCustomDBGridEh*, TCanvas*, const TRect& rect,
                                    TDBGridDrawTitleCellParamsEh* params, bool&) {
    if (params->Column == nullptr && params->MultiTitleNode > 0) groups.push_back(rect);
  };
  std::unique_ptr<TBitmap> picture;
  auto paintedGroup = [&]() {
    groups.clear();
    grid->Invalidate();
    picture = CaptureControl(grid);
    return groups.empty() ? TRect() : groups.front();
  };
  auto cell = [grid](Integer index, bool withLines, Integer row = 0) {
    TColumnEh* column = grid->GetColumns()->GetColumn(index);
    return grid->CellRect(grid->DataColToGridCol(grid->GetVisibleColumns()->IndexOf(column)), row, withLines);
  };
  ProcessPendingEvents();
  TRect group = paintedGroup();
  ASSERT_EQ(groups.size(), 1u) << "painted once";
  // The second record's row: not the current one, its background one colour across.
  const Integer row = grid->TopDataOffset() + 1;
  for (Integer i = 0; i < 3; ++i) {
    SCOPED_TRACE("column " + std::to_string(i));
    const Integer width = columns->GetColumn(i)->GetWidth();
    EXPECT_EQ(grid->GetColWidths(grid->DataColToGridCol(i)), width + 1);
    const TRect whole = cell(i, true, row), inside = cell(i, false, row);
    EXPECT_EQ(whole.Width(), width + 1);
    EXPECT_EQ(inside.Width(), width);
    // Above the text: the background from the cell's left to its width, then the line.
    const Integer y = inside.Top + 1;
    const TColor background = PixelAt(picture.get(), whole.Left, y);
    EXPECT_EQ(PixelAt(picture.get(), whole.Left + width - 1, y), background);
    EXPECT_NE(PixelAt(picture.get(), whole.Left + width, y), background);
  }
  const auto& tree = grid->GetHeadTree();
  const Integer parent = tree[static_cast<size_t>(grid->LeafOf(0))].Parent;
  ASSERT_GT(parent, 0);
  EXPECT_EQ(tree[static_cast<size_t>(parent)].Width, 131);
  EXPECT_EQ(group.Left, cell(0, true).Left);
  EXPECT_EQ(group.Width(), 131);
  {
    // The group's fill reaches 131 pixels; its line, the 132nd, is the second cell's line.
    const Integer y = group.Top + 1;
    const TColor fill = PixelAt(picture.get(), group.Left + 1, y);
    EXPECT_EQ(PixelAt(picture.get(), group.Left + 130, y), fill);
    EXPECT_NE(PixelAt(picture.get(), group.Left + 131, y), fill);
    EXPECT_EQ(group.Left + 131, cell(1, true).Right - 1);
  }
  columns->GetColumn(2)->GetTitle()->SetCaption(u"Группа|3");
  for (const bool middleHidden : {false, true}) {
    SCOPED_TRACE(middleHidden ? "the middle column hidden" : "all shown");
    columns->GetColumn(1)->SetVisible(!middleHidden);
    ProcessPendingEvents();
    group = paintedGroup();
    ASSERT_EQ(groups.size(), 1u) << "painted once";
    EXPECT_EQ(group.Left, cell(0, true).Left);
    EXPECT_EQ(group.Right, cell(2, false).Right) << "the group's line on the last cell's";
    const auto& groups3 = grid->GetHeadTree();
    const Integer over3 = groups3[static_cast<size_t>(grid->LeafOf(0))].Parent;
    EXPECT_EQ(groups3[static_cast<size_t>(over3)].Width, middleHidden ? 60 + 1 + 80 : 60 + 1 + 70 + 1 + 80);
  }
  columns->GetColumn(1)->SetVisible(true);
  // Painted from the second cell, the first being out of view.
  for (Integer i = 0; i < 3; ++i) columns->GetColumn(i)->SetWidth(grid->GetClientWidth() / 2);
  ProcessPendingEvents();
  grid->SetLeftCol(grid->DataColToGridCol(1));
  ProcessPendingEvents();
  ASSERT_TRUE(cell(0, true).IsEmpty());
  group = paintedGroup();
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(group.Left, cell(1, true).Left - grid->GetColWidths(grid->DataColToGridCol(0)));
  grid->SetLeftCol(grid->DataColToGridCol(0));
  grid->OnDrawTitleCell = nullptr;
  grid->GetTitleParams()->SetMultiTitle(false);
}
