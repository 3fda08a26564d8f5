// The data grid's lines: the line parameters, each cell's border lines by area (titles, indicator,
// data, footers) with the grid's outer boundary, and the empty space below and right of the cells,
// where lines, column colours, titles, footers and row colours may continue.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// ======================= Line parameters =======================

TDBGridLineParamsEh::TDBGridLineParamsEh(TCustomDBGridEh* grid) : TDBAxisGridLineParamsEh(grid) {}

// The downcast needs no check because the constructor accepts nothing but a TCustomDBGridEh.
TCustomDBGridEh* TDBGridLineParamsEh::GetDBGrid() const { return static_cast<TCustomDBGridEh*>(GetGrid()); }

// With no setting of their own, horizontal data lines follow dgRowLines, the same option
// GetCellBorderParams starts from; the vertical ones below follow dgColLines in the same way.
bool TDBGridLineParamsEh::DefaultDataHorzLines() const {
  return GetDBGrid()->GetDBOptions().Contains(dgRowLines);
}

bool TDBGridLineParamsEh::DefaultDataVertLines() const {
  return GetDBGrid()->GetDBOptions().Contains(dgColLines);
}

// An explicit scheme wins. Otherwise the order of the tests decides: a themed title fill gives
// glcsThemedEh even when the grid is flat, and glcsClassicEh remains only with themes off and a
// grid that is not flat.
TDBGridLinesColorSchemeEh TDBGridLineParamsEh::GetActualColorScheme() const {
  if (GetColorScheme() != glcsDefaultEh) return GetColorScheme();
  TCustomDBGridEh* grid = GetDBGrid();
  if (grid->GetTitleParams()->GetActualFillStyle() == cfstThemedEh) return glcsThemedEh;
  if (ThemesEnabledEh() || grid->GetFlat()) return glcsFlatEh;
  return glcsClassicEh;
}

// An assigned colour wins. Without one the bright colour is used only over a footer that is both
// not three-dimensional and filled with clWindow; failing either condition gives the dark colour.
TColor TDBGridLineParamsEh::GetVertAreaContraVertColor() const {
  if (GetAssignedVertAreaContraVertColor() != clDefault) return GetAssignedVertAreaContraVertColor();
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid->GetOptionsEh().Contains(dghFooter3D) && grid->GetFooterParams()->GetFillStyleColor() == clWindow)
    return GetBrightColor();
  return GetDarkColor();
}

// The base setter stores the value before ApplyBaseOptions runs, so the grid works its options out
// again with the new setting in place. An unchanged value returns early and spares that work.
void TDBGridLineParamsEh::SetGridBoundaries(bool value) {
  if (GetGridBoundaries() == value) return;
  TDBAxisGridLineParamsEh::SetGridBoundaries(value);
  GetDBGrid()->ApplyBaseOptions();
}

void TDBGridLineParamsEh::SetHorzEmptySpaceStyle(TDBGridHorzEmptySpaceStyleEh value) {
  if (horzEmptySpaceStyle_ == value) return;
  horzEmptySpaceStyle_ = value;
  GetDBGrid()->Invalidate();
}

// Keeps dghExtendVertLines in step with the style: dessNonEh removes the option and any other
// style adds it. Code that changes one of the two by another route has to keep this pairing.
void TDBGridLineParamsEh::SetVertEmptySpaceStyle(TDrawEmptySpaceStyle value) {
  if (GetVertEmptySpaceStyle() == value) return;
  TDBAxisGridLineParamsEh::SetVertEmptySpaceStyle(value);
  TCustomDBGridEh* grid = GetDBGrid();
  // This is a local copy of the option set, so the change takes effect only through SetOptionsEh
  // at the end.
  TDBGridEhOptions options = grid->GetOptionsEh();
  if (value == dessNonEh)
    options.Exclude(dghExtendVertLines);
  else
    options.Include(dghExtendVertLines);
  grid->SetOptionsEh(options);
}

// GetGridLineParams casts the line colours back to TDBGridLineParamsEh without a check, so the
// object created here has to remain of that type or a descendant of it.
TGridLineColorsEh* TCustomDBGridEh::CreateGridLineColors() { return new TDBGridLineParamsEh(this); }
TGridBackgroundDataEh* TCustomDBGridEh::CreateBackgroundData() { return new TDBGridBackgroundDataEh(this); }

TDBGridLineParamsEh* TCustomDBGridEh::GetGridLineParams() const {
  return static_cast<TDBGridLineParamsEh*>(GetGridLineColors());
}

// ======================= Cell borders =======================

namespace {

// The darker of two colours, the first on a tie; clNone never wins.
TColor DarkerLineColorEh(TColor a, TColor b) {
  if (a == clNone) return b;
  if (b == clNone) return a;
  return DarkerColorEh(a, b);
}

// Strictly darker: equal colours and clNone on either side give false. The reference colour goes
// first into DarkerColorEh, so where two different colours tie, it wins and the answer is again
// false.
bool IsDarkerLineEh(TColor a, TColor than) {
  return a != clNone && than != clNone && a != than && DarkerColorEh(than, a) == a;
}

}  // namespace

// Decides one border in stages, each free to overwrite the last: a default from the grid options,
// the rule of the cell's area, the outer boundary, and finally the rules for grouped rows. Moving
// a stage therefore changes which setting wins.
void TCustomDBGridEh::GetCellBorderParams(Integer col, Integer row, bool& joinCorner, TColor& color,
                                          bool& isDraw, TGridCellBorderTypeEh borderType) {
  const bool vertical = borderType == cbtLeftEh || borderType == cbtRightEh;
  joinCorner = true;
  // A column of zero width shows no vertical line. This exit leaves color untouched, so callers
  // must initialise it and look at isDraw first.
  if (vertical && col < GetFullColCount() && GetColWidths(col) == 0) {
    isDraw = false;
    return;
  }
  TDBGridLineParamsEh* lines = GetGridLineParams();
  const TColor dark = lines->GetDarkColor();
  const bool fixed = col < GetFixedColCount() || row < GetFixedRowCount();
  isDraw = options_.Contains(vertical ? dgColLines : dgRowLines);
  color = fixed ? dark : lines->GetBrightColor();
  // Indexes outside the grid belong to no area, so such a cell leaves with the default that
  // follows from the options and the fixed counts.
  if (row < 0 || col < 0 || row >= GetFullRowCount() || col >= GetFullColCount()) return;
  Integer areaCol = 0, areaRow = 0;
  const TCellAreaTypeEh area = GetCellAreaType(col, row, areaCol, areaRow);
  const bool boundaries = lines->GetGridBoundaries();
  // Footer rows are numbered after the ordinary ones. With GetRowCount() at 10 and
  // GetFullRowCount() at 12 the footers are rows 10 and 11: the top of row 10 and the bottom of
  // row 11 are the two special edges.
  const bool firstFooterTop = borderType == cbtTopEh && row == GetRowCount();
  const bool lastRowBottom = borderType == cbtBottomEh && row == GetFullRowCount() - 1;
  TDBGridAreaParamsEh* title = titleParams_.get();
  TDBGridAreaParamsEh* indicator = indicatorParams_.get();
  TDBGridAreaParamsEh* footer = footerParams_.get();

  // The indicator's vertical line keeps its own colour where its horizontal one is the darker.
  const auto indicatorCorrection = [&](TDBGridAreaParamsEh* against) {
    if (area.HorzType != hctIndicatorEh || !vertical || indicator->GetVertLineColor() == clNone) return;
    // The indicator's horizontal colour is compared with the vertical colour of the title or
    // footer it stands in. A match also turns the line on, so this must run after the title or
    // footer rule has set isDraw, or that rule would undo it.
    if (IsDarkerLineEh(indicator->GetHorzLineColor(), against->GetVertLineColor())) {
      color = indicator->GetVertLineColor();
      isDraw = true;
    }
  };
  // Shared by footer cells, indicator cells in the footer when the indicator has no horizontal
  // lines, group footer rows, and the record directly above a group footer. It writes color and
  // isDraw straight into the caller's variables.
  const auto footerRule = [&] {
    if (vertical) {
      if (footer->GetVertLines()) {
        color = footer->GetVertLineColor();
        isDraw = color != clNone;
      } else {
        isDraw = false;
        // The colour matters even though the line is off: a group footer row may turn the line
        // back on further down, and then it is drawn in this indicator colour.
        color = indicator->GetVertLineColor();
      }
      indicatorCorrection(footer);
      return;
    }
    color = footer->GetHorzLineColor();
    // The top edge follows dgRowLines or the grid boundaries rather than the footer's own line
    // setting, since it separates the footer from the data.
    if (borderType == cbtTopEh)
      isDraw = options_.Contains(dgRowLines) || boundaries;
    else
      isDraw = footer->GetHorzLines() && color != clNone;
    // On the footer's first and last horizontal lines a darker vertical colour takes over, so
    // these edges are not lighter than the verticals that meet them.
    if ((firstFooterTop || lastRowBottom) && IsDarkerLineEh(footer->GetVertLineColor(), color))
      color = footer->GetVertLineColor();
  };

  if (area.VertType == vctTitleEh || area.VertType == vctSubTitleEh) {
    // With the border in the fill style no separate title lines are wanted, apart from the
    // vertical line of the indicator cell.
    if (titleParams_->GetBorderInFillStyle()) {
      isDraw = area.HorzType == hctIndicatorEh && vertical;
      if (isDraw) color = title->GetVertLineColor();
    } else if (vertical) {
      isDraw = title->GetVertLines();
      if (isDraw) color = title->GetVertLineColor();
      indicatorCorrection(title);
    } else {
      color = title->GetHorzLineColor();
      isDraw = title->GetHorzLines();
    }
    // The filter row under the titles keeps the title rule with its own line colours.
    if (area.VertType == vctSubTitleEh) {
      // Only the colour is replaced; whether the line is drawn stays as the title rule left it. A
      // filter colour of clNone means the title's colour is kept.
      const TColor own = vertical ? stFilter_->GetVertLineColor() : stFilter_->GetHorzLineColor();
      if (own != clNone) color = own;
    }
  } else if (area.HorzType == hctIndicatorEh) {
    // Without horizontal lines of its own the indicator has no say in the footer, and its cell is
    // treated like any other footer cell.
    if (area.VertType == vctFooterEh && !indicator->GetHorzLines()) {
      footerRule();
    } else if (vertical) {
      isDraw = indicator->GetVertLines();
      // An indicator colour of clNone does not switch the line off here; the default colour chosen
      // at the start stays.
      if (isDraw && indicator->GetVertLineColor() != clNone) color = indicator->GetVertLineColor();
    } else {
      isDraw = indicator->GetHorzLines();
      if (isDraw && indicator->GetHorzLineColor() != clNone) color = indicator->GetHorzLineColor();
      // The two outer edges of the footer area do not follow the indicator: the top one obeys
      // dgRowLines or the boundaries and the bottom one the footer's horizontal lines, so both run
      // unbroken from the indicator into the footer cells.
      if (firstFooterTop) {
        isDraw = options_.Contains(dgRowLines) || boundaries;
        color = indicator->GetHorzLineColor();
      } else if (area.VertType == vctFooterEh && lastRowBottom) {
        isDraw = footer->GetHorzLines();
      }
    }
    if (area.VertType == vctFooterEh && indicator->GetHorzLines() &&
        IsDarkerLineEh(indicator->GetVertLineColor(), indicator->GetHorzLineColor()))
      color = indicator->GetVertLineColor();
    // Under a custom style the lines between the flat indicator rows stay soft.
    if (area.VertType == vctDataEh && !vertical && isDraw && CustomStyleActive() && color != clNone)
      color = MixColorsPercentEh(StyleServices()->GetSystemColor(color), GetInternalFixedColor(), 60);
  } else if (area.VertType == vctDataEh) {
    if (vertical) {
      // The last fixed column gets a dark vertical line while columns are frozen, even with
      // vertical data lines off. If GetFixedColCount() is 3, that is column 2.
      const bool frozenEdge = frozenCols_ > 0 && col == GetFixedColCount() - 1;
      color = frozenEdge ? dark : lines->GetDataVertLines() ? lines->GetDataVertColor() : clNone;
    } else {
      color = lines->GetDataHorzLines() ? lines->GetDataHorzColor() : clNone;
    }
    // In the data area clNone stands for a line switched off, so the colour alone decides whether
    // to draw.
    isDraw = color != clNone;
  } else if (area.VertType == vctFooterEh) {
    footerRule();
  }

  // The grid's outer boundary: the right edge of the last visible column (or the left edge of the
  // first contra column) and the bottom of the last visible row.
  Integer lastCol = GetFullColCount() - 1;
  while (lastCol > 0 && GetColWidths(lastCol) == 0) --lastCol;
  // Contra columns are numbered after the ordinary ones: with GetColCount() at 5 the first of them
  // is column 5, and its left edge is the boundary.
  const bool contraEdge = borderType == cbtLeftEh && GetContraColCount() > 0 && col == GetColCount();
  // Returns true only if it settled on drawing a boundary line. It is run a second time for group
  // footer rows, so it must give the same result when repeated.
  const auto boundaryRule = [&] {
    bool boundaryDrawn = false;
    if (vertical && (col == lastCol || contraEdge)) {
      // If both colours are clNone the dark colour steps in, so a title or footer boundary has a
      // colour to draw with.
      const auto darkerOf = [&](TColor vert, TColor horz) {
        const TColor c = DarkerLineColorEh(vert, horz);
        return c == clNone ? dark : c;
      };
      if (area.VertType == vctTitleEh || area.VertType == vctSubTitleEh) {
        if (boundaries || (!IsAutoFitColWidthsActive() && title->GetVertLines()) ||
            (contraEdge && options_.Contains(dgColLines))) {
          color = area.VertType == vctSubTitleEh
                      ? darkerOf(stFilter_->GetVertLineColor(), stFilter_->GetHorzLineColor())
                      : darkerOf(title->GetVertLineColor(), title->GetHorzLineColor());
          boundaryDrawn = true;
        }
      } else if (area.VertType == vctDataEh) {
        if (boundaries || contraEdge) {
          // Data lines set to one colour of their own frame the data in that colour.
          const TColor vert = lines->GetAssignedDataVertColor();
          // For example, vertical and horizontal data colours both assigned clRed with the
          // boundary colour left at its default give a clRed frame. If the horizontal one were
          // clBlue, GetDataBoundaryColor would decide instead.
          const bool sameOwnColour = lines->GetAssignedDataBoundaryColor() == clDefault &&
                                     vert != clDefault && vert != clNone &&
                                     vert == lines->GetAssignedDataHorzColor();
          color = sameOwnColour ? vert : lines->GetDataBoundaryColor();
          isDraw = color != clNone;
          boundaryDrawn = isDraw;
        }
      } else if (area.VertType == vctFooterEh) {
        if (boundaries || (!IsAutoFitColWidthsActive() && footer->GetHorzLines() && col == lastCol) ||
            contraEdge) {
          color = darkerOf(footer->GetVertLineColor(), footer->GetHorzLineColor());
          boundaryDrawn = true;
        }
      }
    } else if (boundaries && !vertical && lines->GetVertEmptySpaceStyle() == dessNonEh) {
      // Reached only when nothing continues below the rows. Rows of zero height at the end are
      // skipped, so the line falls on the last row that shows, which may be a footer.
      Integer lastRow = GetFullRowCount() - 1;
      while (lastRow > 0 && GetRowHeights(lastRow) == 0) --lastRow;
      if (row == lastRow && borderType == cbtBottomEh) {
        color = area.HorzType == hctIndicatorEh ? dark : lines->GetDataBoundaryColor();
        isDraw = color != clNone;
        boundaryDrawn = isDraw;
      }
    }
    if (boundaryDrawn) {
      isDraw = true;
      joinCorner = true;
    }
    return boundaryDrawn;
  };
  // boundaryRule has to stay first in this condition. It sets the boundary lines as a side effect,
  // and placed behind the other tests it would not run for horizontal lines or for cells outside
  // the titles.
  if (!boundaryRule() && vertical && area.VertType == vctTitleEh && area.HorzType == hctDataEh &&
      IsUseMultiTitle()) {
    // The title tree draws the vertical lines of multi-level titles itself.
    isDraw = false;
  }
  // Only data cells can belong to a grouped row, and the grouping rules below leave top edges
  // alone.
  if (area.HorzType != hctDataEh || area.VertType != vctDataEh || borderType == cbtTopEh) return;

  // Grouped rows: a group row is one cell across the columns, a group footer keeps the footer's lines
  // (the first column's bottom one the indentation draws, GroupIndentDrawsCellBottom).
  TGroupDataTreeNodeEh* node = GroupNodeOfDataRow(areaRow);
  if (!node || !TCustomDBAxisGridEh::GetDataLink()->GetActive()) return;
  switch (node->GetNodeType()) {
    case dntDataGroupEh:
      // With five ordinary columns and no contra ones, the right lines of columns 0 to 3 disappear
      // and that of column 4 stays if vertical data lines or boundaries are on. The bottom line is
      // dropped altogether.
      if (borderType == cbtRightEh)
        isDraw = (col == lastCol && (lines->GetDataVertLines() || boundaries)) ||
                 (col == GetColCount() - 1 && lines->GetDataVertLines());
      else if (borderType == cbtBottomEh)
        isDraw = false;
      return;
    // footerRule overwrites color and isDraw, including any boundary line found earlier, so
    // boundaryRule must follow it again.
    case dntDataGroupFooterEh: {
      footerRule();
      boundaryRule();
      const bool anyLines =
          vertical ? options_.Contains(dgColLines) || lines->GetDataVertLines() || footer->GetVertLines()
                   : options_.Contains(dgRowLines) || lines->GetDataHorzLines() || footer->GetHorzLines();
      // A group footer row lies among data rows, so a line setting of the options, the data or the
      // footer is enough to show its line, provided a colour is known.
      if (!isDraw && anyLines) isDraw = color != clNone;
      break;
    }
    case dntDataSetRecordEh:
      if (borderType == cbtBottomEh) {
        // A record's bottom line depends on the row below: a group row calls for the data colour,
        // a group footer for the footer's colour. With no next row the data colour closes the
        // list, unless boundaries are on and the earlier result stands.
        TGroupDataTreeNodeEh* next = GroupNodeOfDataRow(areaRow + 1);
        if (next && next->GetNodeType() == dntDataGroupEh) {
          color = lines->GetDataHorzColor();
          isDraw = color != clNone;
        } else if (next && next->GetNodeType() == dntDataGroupFooterEh) {
          footerRule();
          isDraw = color != clNone &&
                   (options_.Contains(dgRowLines) || lines->GetDataHorzLines() || footer->GetHorzLines());
        } else if (!next && !boundaries) {
          color = lines->GetDataHorzColor();
          isDraw = color != clNone;
        }
      }
      break;
  }
}

// Under the group indentation of a record or group footer row the first column's bottom line runs
// only below the data part of the cell, which the row draws itself; the cell keeps the line all the
// same, so its rectangle without lines is the other columns' height.
bool TCustomDBGridEh::GroupIndentDrawsCellBottom(Integer col, Integer row) {
  // Only the first data column carries the indentation, so any other column is turned away before
  // the area and the group node are looked up.
  if (col != DataColToGridCol(0) || IsRowPanelActive() || !TCustomDBAxisGridEh::GetDataLink()->GetActive())
    return false;
  Integer areaCol = 0, areaRow = 0;
  const TCellAreaTypeEh area = GetCellAreaType(col, row, areaCol, areaRow);
  if (area.HorzType != hctDataEh || area.VertType != vctDataEh) return false;
  TGroupDataTreeNodeEh* node = GroupNodeOfDataRow(areaRow);
  // Group rows are left out because they have no bottom line to hand over: GetCellBorderParams
  // switches it off for them.
  return node && node->GetNodeType() != dntDataGroupEh;
}

// The lines are filled one-pixel rectangles, cheaper for the canvas than stroked lines; a plain data
// cell's wait to be filled with the area's others in one go.
void TCustomDBGridEh::DrawCellBorders(Integer col, Integer row, TGridCellBorderTypesEh borders,
                                      TGridDrawState state, TRect& rect) {
  // Only right and bottom lines are handled here; left and top entries in borders have no effect.
  // The starting values count, because a line that is not asked for must end up as not drawn.
  bool rightJoin = false, rightDraw = false, bottomJoin = false, bottomDraw = false;
  TColor rightColor = clNone, bottomColor = clNone;
  if (borders.Contains(cbtRightEh))
    GetCellBorderParams(col, row, rightJoin, rightColor, rightDraw, cbtRightEh);
  if (borders.Contains(cbtBottomEh) && !GroupIndentDrawsCellBottom(col, row))
    GetCellBorderParams(col, row, bottomJoin, bottomColor, bottomDraw, cbtBottomEh);
  // The line that loses the corner is shortened by one pixel. Where two different colours are
  // equally bright the vertical line keeps the corner.
  if (rightDraw && bottomDraw && rightColor != bottomColor) {
    // The darker line owns the shared corner pixel.
    if (ColorLuminanceEh(ColorToRGB(bottomColor)) < ColorLuminanceEh(ColorToRGB(rightColor)))
      rightJoin = false;
    else
      bottomJoin = false;
  }
  const bool deferrable = (rightDraw || bottomDraw) && CellLinesDeferrable(col, row, state);
  // TRect excludes its right and bottom edges. For a cell of 0, 0, 100, 20 the right line is the
  // pixel column 99, running down to 20 if it owns the corner and to 19 if not; the bottom line is
  // the pixel row 19.
  if (rightDraw)
    FillCellLine(TRect(rect.Right - 1, rect.Top, rect.Right, rightJoin ? rect.Bottom : rect.Bottom - 1),
                 StyleServices()->GetSystemColor(rightColor), deferrable);
  if (bottomDraw)
    FillCellLine(TRect(rect.Left, rect.Bottom - 1, bottomJoin ? rect.Right : rect.Right - 1, rect.Bottom),
                 StyleServices()->GetSystemColor(bottomColor), deferrable);
  // The caller gets back the rectangle without its lines. Both lines are measured from the full
  // rectangle, so shrinking it any earlier would move the second one by a pixel.
  if (rightDraw) --rect.Right;
  if (bottomDraw) --rect.Bottom;
}

// A plain data cell draws only inside its lines, so its lines may wait for the area's others. Cells that
// reach over lines keep them in order: the current, selected and hot cells (a themed selection runs over
// the frame), three-dimensional cells, the row panel's and the detail panel's rows.
bool TCustomDBGridEh::CellLinesDeferrable(Integer col, Integer row, TGridDrawState state) {
  if (state.Contains(gdSelected) || state.Contains(gdFocused) || state.Contains(gdCurrent) ||
      state.Contains(gdRowSelected) || state.Contains(gdHotTrack) || state.Contains(gdFixed))
    return false;
  if (IsRowPanelActive() || GetRowDetailPanel()->GetActive()) return false;
  // The question is put for an imagined selected cell. With row selection and a themed selection
  // no cell defers its lines, whether its own row is selected or not.
  if (options_.Contains(dgRowSelect) && IsThemedSelectionCell(TGridDrawState{gdSelected})) return false;
  Integer areaCol = 0, areaRow = 0;
  const TCellAreaTypeEh area = GetCellAreaType(col, row, areaCol, areaRow);
  return area.HorzType == hctDataEh && area.VertType == vctDataEh && !IsCell3D(col, row, state);
}

// ======================= Empty space =======================

// A border line of the cell (col, row) continued along one edge of an empty area, which loses it.
void TCustomDBGridEh::PaintEmptySpaceBorder(Integer col, Integer row, TGridCellBorderTypeEh side,
                                            TRect& area) {
  bool join = false, draw = false;
  TColor color = clNone;
  GetCellBorderParams(col, row, join, color, draw, side);
  // If no line is due the area keeps its size, so the caller can fill it whole.
  if (!draw || color == clNone) return;
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(color));
  switch (side) {
    case cbtTopEh:
      canvas->FillRect(TRect(area.Left, area.Top, area.Right, area.Top + 1));
      ++area.Top;
      break;
    case cbtBottomEh:
      canvas->FillRect(TRect(area.Left, area.Bottom - 1, area.Right, area.Bottom));
      --area.Bottom;
      break;
    case cbtRightEh:
      canvas->FillRect(TRect(area.Right - 1, area.Top, area.Right, area.Bottom));
      --area.Right;
      break;
    case cbtLeftEh:
      canvas->FillRect(TRect(area.Left, area.Top, area.Left + 1, area.Bottom));
      ++area.Left;
      break;
  }
}

// A negative index tells which space is meant: col with row below zero is the space under that
// column, row with col below zero is the space right of that row. Other combinations get the plain
// background.
void TCustomDBGridEh::DrawEmptySpace(Integer col, Integer row, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  TDBGridLineParamsEh* lines = GetGridLineParams();
  const TColor background = GetInternalColor();
  TRect r = rect;
  canvas->GetBrush()->SetStyle(bsSolid);
  const auto baseFill = [&] {
    // A fill here would cover the background that is meant to show through.
    if (IsBackgroundShowing()) return;
    canvas->GetBrush()->SetColor(background);
    canvas->FillRect(r);
  };

  if (col >= 0 && row < 0) {
    // Below the rows: the column's line and its own colour may run on to the bottom.
    const bool gradient = lines->GetVertEmptySpaceStyle() == dessGradiendEh;
    TColor fill = background;
    // The row count is checked because the last row, GetRowCount() - 1, is asked for its border.
    if (GetOptions().Contains(goExtendVertLinesEh) && GetRowCount() > 0) {
      const bool rightPart = col >= GetColCount();
      TColor lineColor = clNone;
      bool join = false, draw = false;
      // A column asks for its last row's left side: a group row there hides only its right one.
      GetCellBorderParams(rightPart ? GetColCount() - 1 : col, GetRowCount() - 1, join, lineColor, draw,
                          rightPart ? cbtRightEh : cbtLeftEh);
      if (draw && lineColor != clNone) {
        const TColor line = StyleServices()->GetSystemColor(lineColor);
        // An ordinary column has its line at the right end and a contra column at the left. For a
        // space from 100 to 180 the strip is 179 to 180 or 100 to 101, and r then gives up that
        // pixel so the later fill spares the line.
        const Integer x = rightPart ? r.Left : r.Right - 1;
        const TRect strip(x, r.Top, x + 1, r.Bottom);
        if (gradient)
          FillVertGradientRectEh(canvas, strip, line, background);
        else {
          canvas->GetBrush()->SetColor(line);
          canvas->FillRect(strip);
        }
        if (rightPart)
          ++r.Left;
        else
          --r.Right;
      }
      TColumnEh* column = GetColumnAtGridCol(col);
      // The two colours are compared as set, before the style maps them, so only a column with a
      // colour different from the grid's is continued downwards.
      if (column && column->GetColor() != GetColor())
        fill = StyleServices()->GetSystemColor(column->GetColor());
    }
    if (IsBackgroundShowing() && fill == background) return;
    if (gradient && fill != background) {
      FillVertGradientRectEh(canvas, r, fill, background);
      return;
    }
    canvas->GetBrush()->SetColor(fill);
    canvas->FillRect(r);
    return;
  }
  if (col >= 0 || row < 0) return baseFill();

  // Right of the last column: titles, and with the grid-wide style footers and data rows, go on.
  const TDBGridHorzEmptySpaceStyleEh style = lines->GetHorzEmptySpaceStyle();
  if (style == deshNonEh || GetColCount() <= indicatorOffset_) return baseFill();
  Integer areaCol = 0, areaRow = 0;
  const TCellAreaTypeEh area = GetCellAreaType(GetColCount() - 1, row, areaCol, areaRow);
  const Integer lastCol = GetColCount() - 1;
  const bool noContra = GetContraColCount() == 0;
  // The bottom line is painted first and takes its pixel row out of r, so the right line ends
  // above it. With contra columns the right line is left out, as the space does not end at the
  // grid's edge there.
  const auto sideLines = [&] {
    PaintEmptySpaceBorder(lastCol, row, cbtBottomEh, r);
    if (noContra) PaintEmptySpaceBorder(lastCol, row, cbtRightEh, r);
  };
  if (area.VertType == vctTitleEh) {
    sideLines();
    TFixedCellPaintEh cell;
    cell.FillStyle = titleParams_->GetActualFillStyle();
    cell.FillColor = titleParams_->GetFillStyleColor();
    cell.StartGradientColor = titleParams_->GetSecondColor();
    cell.The3DRect = optionsEh_.Contains(dghFixed3D);
    PaintFixedCellBackground(canvas, r, cell);
    return;
  }
  if (style != deshExtendGridWideSpaceEh) return baseFill();
  if (area.VertType == vctSubTitleEh) {
    sideLines();
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(stFilter_->GetColor()));
    canvas->FillRect(r);
    return;
  }
  if (area.VertType == vctFooterEh) {
    if (row == GetRowCount()) PaintEmptySpaceBorder(lastCol, row, cbtTopEh, r);
    sideLines();
    TFixedCellPaintEh cell;
    cell.FillStyle = footerParams_->GetActualFillStyle();
    cell.FillColor = footerParams_->GetFillStyleColor();
    cell.The3DRect = optionsEh_.Contains(dghFooter3D);
    PaintFixedCellBackground(canvas, r, cell);
    return;
  }
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  // Rows past the records that were read have nothing to continue and get the plain background.
  if (area.VertType != vctDataEh || !link->GetActive() || areaRow >= InstantReadRecordCount())
    return baseFill();
  // From here the painted record is the one being read. The guard leaves that state on each of the
  // returns below, so no exit needs its own call.
  InstantReadEnter(areaRow);
  auto leave = MakeScopeExit([this] { InstantReadLeave(); });
  sideLines();
  TColor fill = GetColor();
  const TColor rowColor = RowColorOf(nullptr);
  if (rowColor != clNone) fill = rowColor;
  TFont* font = canvas->GetFont();
  // There is no column in this space, so handlers receive a null column and must allow for it.
  // They run after the grid and row colours are set and can override both.
  if (OnGetCellParams) OnGetCellParams(this, nullptr, font, fill, TGridDrawState());
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(fill));
  canvas->FillRect(r);
  // The row selection reaches the right edge.
  TDataSet* ds = link->GetDataSet();
  // The empty check comes before GetBookmark, so no bookmark is requested from a dataset without
  // records.
  const bool current = PaintedRowIsCurrent(areaRow);
  const bool selected = !ds->IsEmpty() && selection_->GetSelectionType() == gstRecordBookmarks &&
                        bookmarks_->IndexOf(ds->GetBookmark()) >= 0;
  // The highlight goes on into this space only with row selection, and only while the grid has
  // focus or dgAlwaysShowSelection is set.
  if (!(current || selected) || !options_.Contains(dgRowSelect) ||
      !(Focused() || options_.Contains(dgAlwaysShowSelection)))
    return;
  TColor selColor = fill;
  TGridDrawState state{gdSelected};
  if (current) state.Include(gdFocused);
  if (IsThemedSelectionCell(state)) {
    TRect themed = r;
    // The selection starts ten pixels further left but is clipped to r: with r.Left at 300 it is
    // drawn from 290 and seen from 300. Its left end is cut off, so it appears to run on from the
    // cells.
    themed.Left -= 10;
    HRGN saved = SelectClipRectEh(canvas, r);
    DrawThemedCellSelection(lastCol, row, state, themed);
    RestoreClipRgnEh(canvas, saved);
    return;
  }
  // The last visible column stands in for the missing one. If the call returns false, the row
  // colour already painted remains.
  if (HighlightDataCellColor(GetVisibleColumns()->GetCount() - 1, areaRow, String(), state, selColor,
                             nullptr)) {
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(selColor));
    canvas->FillRect(r);
  }
}
