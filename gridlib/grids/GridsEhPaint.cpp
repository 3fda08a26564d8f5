// Base grid painting: the nine cell areas in their order with clipping, cell borders and the base
// cell content, empty space and out-boundary strips, right-to-left mirroring, the buffered paint and
// the invalidation of cell ranges.
#include <algorithm>

#include "gridlib/grids/GridsEh.h"
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// ---- WM_PAINT ----

void TCustomGridEh::Paint() {
  // A locked grid draws nothing at all, neither on the window nor into a bitmap.
  if (IsPaintLocked()) return;
  if (!bufferedPaint_) {
    PaintCellAreas();
    return;
  }
  // Everything is drawn into one off-screen bitmap and copied in one blit.
  TCanvas* windowCanvas = GetCanvas();
  // The bitmap has the size of the whole client area, so cell coordinates are the same in it as in
  // the window and the copy needs no offset.
  const TRect client = GetClientRect();
  TBitmap buffer(client.Width(), client.Height());
  // The window's handle has to be read before the swap, since afterwards the canvas returns the
  // bitmap's handle. Both the restore and the final copy depend on this value.
  HDC windowDc = windowCanvas->GetHandle();
  windowCanvas->SetHandle(buffer.GetCanvas()->GetHandle());
  windowCanvas->Refresh();
  {
    // The grid's own canvas is redirected, so drawing code that asks for GetCanvas() reaches the
    // bitmap unknowingly. The guard gives the window handle back even if a cell's drawing throws;
    // in that case the copy is skipped.
    auto restore = MakeScopeExit([&] {
      windowCanvas->SetHandle(windowDc);
      windowCanvas->Refresh();
    });
    PaintCellAreas();
  }
  // The inner block has ended here, so the canvas is back on the window. BitBlt reads its source
  // in logical coordinates, which is why PaintCellAreas must leave the bitmap's context
  // unmirrored.
  BitBlt(windowDc, 0, 0, client.Width(), client.Height(), buffer.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
}

// Returns the earlier clip region, which the caller must hand back to RestoreClipRgnEh once the
// area is drawn.
HRGN TCustomGridEh::SelectAreaClip(TRect rect) { return SelectClipRectEh(GetCanvas(), rect); }

// Works out the zone boundaries of both axes once, then draws the areas from those numbers. Layout
// coordinates run from the leading edge; right to left, the mirrored canvas turns them round, so
// the area code has no separate case for it.
void TCustomGridEh::PaintCellAreas() {
  TCanvas* canvas = GetCanvas();
  const bool rtl = UseRightToLeftAlignment();
  if (rtl) ChangeCanvasOrientation(canvas, true);
  auto unmirror = MakeScopeExit([&] {
    if (rtl) ChangeCanvasOrientation(canvas, false);
  });
  // A snapshot of the selection for this paint: DrawCells tests its cells against it and need not
  // ask for the selection again.
  paintSelection_ = GetSelection();
  // The cell position arrays must be current before the boundaries and first visible cells are
  // read below.
  horzAxis_->CheckUpdateRolCelPosArr();
  vertAxis_->CheckUpdateRolCelPosArr();
  paintSelectionStyle_ = selectionDrawParams_->GetActualSelectionStyle();
  UpdateInternalColors();
  // The background and the outer strips come first, so that cells are painted over them.
  if (IsBackgroundShowing()) backgroundData_->PaintBackgroundData();
  DrawOutBoundaryData();

  TGridAxisDataEh& h = *horzAxis_;
  TGridAxisDataEh& v = *vertAxis_;
  const Integer hStart = h.GetGridClientStart(), vStart = v.GetGridClientStart();
  const Integer hStop = h.GetGridClientStop(), vStop = v.GetGridClientStop();
  const Integer hFixed = h.GetFixedBoundary(), vFixed = v.GetFixedBoundary();
  const Integer hContra = h.GetContraStart(), vContra = v.GetContraStart();
  // Turns the first visible rolling cell into a grid column and finds its left edge, which may lie
  // under the fixed columns. With 2 fixed columns ending at x = 100, first visible cell 5 and 30
  // pixels of it scrolled away, drawing starts with column 7 at x = 70.
  const Integer rolCol = GetFixedColCount() + h.GetRolStartVisCel(),
                rolX = hFixed - h.GetRolStartVisCelOfst();
  const Integer rolRow = GetFixedRowCount() + v.GetRolStartVisCel(),
                rolY = vFixed - v.GetRolStartVisCelOfst();
  const Integer cols = GetColCount(), rows = GetRowCount();
  const Integer fullCols = GetFullColCount(), fullRows = GetFullRowCount();
  const TGridDrawState fixedState{gdFixed};

  // 1. The fixed corner.
  DrawCells(0, 0, cols, fixedState, vFixed, hFixed, vStart, hStart, rows);
  // 2. Fixed rows over the rolling columns.
  HRGN saved = SelectAreaClip(TRect(hFixed, 0, hContra, vContra));
  // The first rolling column can start left of hFixed and the last can run past hContra, because
  // DrawCells stops only at a cell that begins beyond the limit. The clip cuts both overhangs.
  DrawCells(rolCol, 0, cols, fixedState, vFixed, hContra, vStart, rolX, rows);
  RestoreClipRgnEh(canvas, saved);
  // 3. Fixed columns beside the rolling rows.
  saved = SelectAreaClip(TRect(0, vFixed, hContra, vContra));
  DrawCells(0, rolRow, cols, fixedState, vContra, hFixed, rolY, hStart, rows);
  RestoreClipRgnEh(canvas, saved);
  // 4. The data area.
  saved = SelectAreaClip(TRect(hFixed, vFixed, hContra, vContra));
  // The data area passes an empty state where the other areas pass gdFixed; DrawCells adds the
  // current, selected and focused flags cell by cell.
  DrawCells(rolCol, rolRow, cols, {}, vContra, hContra, rolY, rolX, rows);
  RestoreClipRgnEh(canvas, saved);

  const bool vertLine = options_.Contains(goContraVertBoundaryLineEh);
  const bool horzLine = options_.Contains(goContraHorzBoundaryLineEh);
  // The boundary line takes one pixel at hContra, so the contra cells start one pixel later. The
  // room for it was added to the contra length in LayOut.
  const Integer x0 = hContra + (vertLine ? 1 : 0);
  const Integer y0 = vContra + (horzLine ? 1 : 0);
  // 5. Contra columns.
  if (GetContraColCount() > 0) {
    // The line is drawn in two parts, beside the fixed rows and then beside the rolling rows. The
    // second part starts at rolY, which may be above the fixed boundary, and therefore needs the
    // clip.
    if (vertLine) DrawBoundaryLines(cbtLeftEh, false, cols, vFixed, vStart, hContra, rows, 0);
    DrawCells(cols, 0, fullCols, fixedState, vFixed, hStop, vStart, x0, rows);
    saved = SelectAreaClip(TRect(hContra, vFixed, hStop, vContra));
    if (vertLine) DrawBoundaryLines(cbtLeftEh, false, cols, vContra, rolY, hContra, rows, rolRow);
    DrawCells(cols, rolRow, fullCols, fixedState, vContra, hStop, rolY, x0, rows);
    RestoreClipRgnEh(canvas, saved);
  }
  // 6. Contra rows.
  if (GetContraRowCount() > 0) {
    if (horzLine) DrawBoundaryLines(cbtTopEh, false, 0, hFixed, vContra, hStart, cols, rows);
    DrawCells(0, rows, cols, fixedState, vStop, hFixed, y0, hStart, fullRows);
    saved = SelectAreaClip(TRect(hFixed, vContra, hContra, vStop));
    if (horzLine) DrawBoundaryLines(cbtTopEh, false, rolCol, hContra, vContra, rolX, cols, rows);
    DrawCells(rolCol, rows, cols, fixedState, vStop, hContra, y0, rolX, fullRows);
    RestoreClipRgnEh(canvas, saved);
  }
  // 7. The contra corner.
  if (GetContraColCount() > 0 && GetContraRowCount() > 0) {
    if (vertLine) DrawBoundaryLines(cbtLeftEh, false, cols, vStop, y0, hContra, fullRows, rows);
    if (horzLine) DrawBoundaryLines(cbtTopEh, false, cols, hStop, vContra, x0, fullCols, rows);
    // The vertical line starts at y0 and the horizontal one at x0, so neither covers the pixel
    // where they would meet, at hContra and vContra. This call fills that one pixel.
    if (vertLine && horzLine)
      DrawBoundaryLines(cbtTopEh, true, cols, hStop, vContra, hContra, fullCols, rows);
    DrawCells(cols, rows, fullCols, fixedState, vStop, hStop, y0, x0, fullRows);
  }
  // Still drawn on the mirrored canvas, as its strips use the same layout coordinates as the
  // cells.
  PaintEmptySpace();
  // The guard is released and the mirroring undone by hand because the sizing line must be drawn
  // on an unmirrored canvas, on top of everything else. Without the release the orientation would
  // be reset a second time on exit.
  unmirror.Release();
  if (rtl) ChangeCanvasOrientation(canvas, false);
  if (gridState_ == gsRowSizingEh || gridState_ == gsColSizingEh) PaintSizingLine();
}

// Fills the gap between the last rolling cell and the contra zone when the cells are too few to
// reach it. The strips follow the rows or columns they extend: the unused index is -1, and the
// corner beyond both ends gets -1 for both.
void TCustomGridEh::PaintEmptySpace() {
  TGridAxisDataEh& h = *horzAxis_;
  TGridAxisDataEh& v = *vertAxis_;
  const Integer hRolEnd = h.GetRolInClientBoundary(), vRolEnd = v.GetRolInClientBoundary();
  const Integer hContra = h.GetContraStart(), vContra = v.GetContraStart();
  if (hRolEnd < hContra) {
    Integer y = v.GetGridClientStart();
    for (Integer i = 0; i < GetFixedRowCount(); ++i) {
      DrawEmptySpace(-1, i, TRect(hRolEnd, y, hContra, y + GetRowHeights(i)));
      y += GetRowHeights(i);
    }
    y = v.GetFixedBoundary() - v.GetRolStartVisCelOfst();
    for (Integer i = GetFixedRowCount() + v.GetRolStartVisCel(); i < GetRowCount() && y <= vContra; ++i) {
      // The last strip is cut at vContra so that a partly visible row does not paint into the
      // contra rows.
      DrawEmptySpace(-1, i, TRect(hRolEnd, y, hContra, std::min(y + GetRowHeights(i), vContra)));
      y += GetRowHeights(i);
    }
    DrawEmptySpace(-1, -1, TRect(hRolEnd, vRolEnd, hContra, vContra));
    y = vContra;
    for (Integer i = GetRowCount(); i < GetFullRowCount(); ++i) {
      // The first contra row has the boundary line above it, so its strip is one pixel taller;
      // otherwise that pixel row would stay unfilled in the gap.
      const Integer extra = i == GetRowCount() && options_.Contains(goContraHorzBoundaryLineEh) ? 1 : 0;
      DrawEmptySpace(-1, i, TRect(hRolEnd, y, hContra, y + GetRowHeights(i) + extra));
      y += GetRowHeights(i) + extra;
    }
  }
  if (vRolEnd < vContra) {
    Integer x = h.GetGridClientStart();
    for (Integer j = 0; j < GetFixedColCount(); ++j) {
      DrawEmptySpace(j, -1, TRect(x, vRolEnd, x + GetColWidths(j), vContra));
      x += GetColWidths(j);
    }
    // The first rolling column may begin under the fixed columns and the last may end past
    // hContra, so these strips need the clip. It is lifted again before the contra columns, which
    // lie outside it.
    HRGN saved =
        SelectAreaClip(TRect(h.GetFixedBoundary(), v.GetGridClientStart(), hContra, v.GetGridClientStop()));
    x = h.GetFixedBoundary() - h.GetRolStartVisCelOfst();
    for (Integer j = GetFixedColCount() + h.GetRolStartVisCel(); j < GetColCount() && x <= hContra; ++j) {
      DrawEmptySpace(j, -1, TRect(x, vRolEnd, x + GetColWidths(j), vContra));
      x += GetColWidths(j);
    }
    RestoreClipRgnEh(GetCanvas(), saved);
    x = hContra;
    for (Integer j = GetColCount(); j < GetFullColCount(); ++j) {
      const Integer extra = j == GetColCount() && options_.Contains(goContraVertBoundaryLineEh) ? 1 : 0;
      DrawEmptySpace(j, -1, TRect(x, vRolEnd, x + GetColWidths(j) + extra, vContra));
      x += GetColWidths(j) + extra;
    }
  }
}

// Walks rows and columns until either the pixel limit or the index limit is reached. Mind the
// parameter order: stops come before starts and Y before X, and both limits are exclusive.
void TCustomGridEh::DrawCells(Integer startCol, Integer startRow, Integer colLimit, TGridDrawState state,
                              Integer stopY, Integer stopX, Integer startY, Integer startX,
                              Integer rowLimit) {
  HDC dc = GetCanvas()->GetHandle();
  const bool focused = Focused();
  const bool rowSelect = options_.Contains(goRowSelectEh);
  // The area's deferred lines are filled when its cells are done; a failed drawing drops them.
  const bool outermost = !gatherCellLines_;
  // A DrawCells call made from within a cell's drawing finds this already set. It then leaves its
  // lines to the outer call, which alone fills and clears the list.
  gatherCellLines_ = true;
  auto dropLines = MakeScopeExit([this, outermost] {
    if (!outermost) return;
    gatherCellLines_ = false;
    cellLines_.clear();
  });
  Integer y = startY;
  for (Integer row = startRow; y < stopY && row < rowLimit; ++row) {
    const Integer bottom = y + GetRowHeights(row);
    Integer x = startX;
    for (Integer col = startCol; x < stopX && col < colLimit; ++col) {
      const Integer width = GetColWidths(col);
      const TRect rect(x, y, x + width, bottom);
      x += width;
      // x has already moved on, so skipping a cell does not shift its neighbours. Hidden columns
      // and cells wholly outside the clip region cost no drawing.
      if (width == 0 || !RectVisible(dc, &rect)) continue;
      TGridDrawState cellState = state;
      const bool current = col == curCell_.X && row == curCell_.Y;
      // The current cell counts as selected even when the selection rectangle does not contain it.
      if (current) cellState << gdCurrent << gdSelected;
      if (col == hotTrackCell_.X && row == hotTrackCell_.Y) cellState << gdHotTrack;
      if (focused && current) cellState << gdFocused;
      // With row selection the whole row of the current cell is marked, but with its own flag, so
      // that drawing code can tell it from gdSelected.
      if (rowSelect && row == curCell_.Y) cellState << gdRowSelected;
      if (PointInGridRect(col, row, paintSelection_)) cellState << gdSelected;
      DrawCell(col, row, cellState, rect);
    }
    y = bottom;
  }
  // Filled before the function returns because the caller's clip and the mirroring are still in
  // force here. The guard empties the list only afterwards.
  if (outermost) GetCanvas()->FillSolidRects(cellLines_);
}

// While an area gathers its lines, a deferrable one is stored with its colour resolved to RGB and
// painted after the area's cells, hence over their content. Other lines are painted at once, which
// leaves the canvas brush changed.
void TCustomGridEh::FillCellLine(const TRect& rect, TColor color, bool deferrable) {
  if (gatherCellLines_ && deferrable) {
    cellLines_.push_back({rect, ColorToRGB(color)});
    return;
  }
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color);
  canvas->FillRect(rect);
}

// Draws the line before the contra zone cell by cell, as visibility and colour can differ along
// it. For cbtLeftEh, pos is the line's x and start its first y; otherwise pos is the first x and
// start the y. The limit is a cell index, stop a pixel position.
void TCustomGridEh::DrawBoundaryLines(TGridCellBorderTypeEh side, bool singlePoint, Integer col, Integer stop,
                                      Integer start, Integer pos, Integer limit, Integer startIndex) {
  TCanvas* canvas = GetCanvas();
  bool joinCorner = true, isDraw = false;
  TColor color = clNone;
  if (singlePoint) {
    GetCellBorderParams(col, startIndex, joinCorner, color, isDraw, cbtTopEh);
    canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(color));
    // Polyline leaves out its end point, so this segment from pos to pos + 1 sets exactly one
    // pixel.
    GridPolyline(canvas, {TPoint(pos, start), TPoint(pos + 1, start)});
    return;
  }
  if (side == cbtLeftEh) {
    Integer y = start;
    for (Integer row = startIndex; row < limit && y < stop; ++row) {
      const Integer h = GetRowHeights(row);
      GetCellBorderParams(col, row, joinCorner, color, isDraw, cbtLeftEh);
      // A row of height 0 gets no segment, and the next one continues at the same y. With heights
      // 20, 0 and 30 from y = 40, the segments run from 40 to 60 and from 60 to 90.
      if (isDraw && h > 0) {
        canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(color));
        GridPolyline(canvas, {TPoint(pos, y), TPoint(pos, y + h)});
      }
      y += h;
    }
  } else {
    Integer x = pos;
    for (Integer c = col; c < limit && x < stop; ++c) {
      const Integer w = GetColWidths(c);
      GetCellBorderParams(c, startIndex, joinCorner, color, isDraw, cbtTopEh);
      if (isDraw && w > 0) {
        canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(color));
        GridPolyline(canvas, {TPoint(x, start), TPoint(x + w, start)});
      }
      x += w;
    }
  }
}

// ---- One cell ----

void TCustomGridEh::DrawCell(Integer col, Integer row, TGridDrawState state, TRect rect) {
  // Borders must come first: DrawCellBorders takes rect by reference and shrinks it by the lines
  // it drew. A cell of 64 by 20 with both lines leaves 63 by 19 for the content.
  DrawCellBorders(col, row, TGridCellBorderTypesEh{cbtBottomEh, cbtRightEh}, state, rect);
  DrawCellContent(col, row, state, rect);
}

// Answers for one side of one cell whether a line is drawn and in which colour. Vertical sides
// follow the vertical line options and horizontal sides the horizontal ones, with separate options
// for fixed cells.
void TCustomGridEh::GetCellBorderParams(Integer col, Integer row, bool& joinCorner, TColor& color,
                                        bool& isDraw, TGridCellBorderTypeEh borderType) {
  const bool fixed = col < GetFixedColCount() || row < GetFixedRowCount();
  if (borderType == cbtLeftEh || borderType == cbtRightEh)
    isDraw = options_.Contains(fixed ? goFixedVertLineEh : goVertLineEh);
  else
    isDraw = options_.Contains(fixed ? goFixedHorzLineEh : goHorzLineEh);
  joinCorner = true;
  const bool leadingSide = borderType == cbtTopEh || borderType == cbtLeftEh;
  // A top or left side at the first contra row or column is the boundary line itself, and is dark.
  // The fixed count includes the frozen cells: with 3 fixed columns of which 1 is frozen, columns
  // 0 and 1 are dark throughout, while column 2 is sure of it only on its right side.
  if (leadingSide && (col == GetColCount() || row == GetRowCount()))
    color = gridLineColors_->GetDarkColor();
  else if (col < GetFixedColCount() - GetFrozenColCount() || row < GetFixedRowCount() - GetFrozenRowCount())
    color = gridLineColors_->GetDarkColor();
  else if ((borderType == cbtRightEh && col == GetFixedColCount() - 1) ||
           (borderType == cbtBottomEh && row == GetFixedRowCount() - 1))
    color = gridLineColors_->GetDarkColor();
  else
    color = gridLineColors_->GetBrightColor();
}

bool TCustomGridEh::IsCellBorderVisible(Integer col, Integer row, TGridCellBorderTypeEh borderType) {
  bool joinCorner = false, isDraw = false;
  TColor color = clNone;
  GetCellBorderParams(col, row, joinCorner, color, isDraw, borderType);
  return isDraw;
}

// Draws the requested lines on the inner right and bottom edge of the cell and takes them off
// rect, so that the caller is left with the content area.
void TCustomGridEh::DrawCellBorders(Integer col, Integer row, TGridCellBorderTypesEh borders,
                                    TGridDrawState /*state*/, TRect& rect) {
  bool rightJoin = false, rightDraw = false, bottomJoin = false, bottomDraw = false;
  TColor rightColor = clNone, bottomColor = clNone;
  if (borders.Contains(cbtRightEh))
    GetCellBorderParams(col, row, rightJoin, rightColor, rightDraw, cbtRightEh);
  if (borders.Contains(cbtBottomEh))
    GetCellBorderParams(col, row, bottomJoin, bottomColor, bottomDraw, cbtBottomEh);
  // The corner matters only when both lines are there and differ in colour. On equal luminance the
  // right line keeps the pixel.
  if (rightDraw && bottomDraw && rightJoin && bottomJoin && rightColor != bottomColor) {
    // The darker line owns the shared corner pixel.
    if (ColorLuminanceEh(ColorToRGB(bottomColor)) < ColorLuminanceEh(ColorToRGB(rightColor)))
      rightJoin = false;
    else
      bottomJoin = false;
  }
  TCanvas* canvas = GetCanvas();
  if (rightDraw) {
    canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(rightColor));
    // The end point is not drawn. In a cell from y = 0 to 20, a joining line ends at 20 and covers
    // pixels 0 to 19; one that yields ends at 19 and leaves pixel 19 to the bottom line.
    GridPolyline(canvas, {TPoint(rect.Right - 1, rect.Top),
                          TPoint(rect.Right - 1, rightJoin ? rect.Bottom : rect.Bottom - 1)});
  }
  if (bottomDraw) {
    canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(bottomColor));
    GridPolyline(canvas, {TPoint(rect.Left, rect.Bottom - 1),
                          TPoint(bottomJoin ? rect.Right : rect.Right - 1, rect.Bottom - 1)});
  }
  // Only a line that was drawn takes room; a cell without lines keeps its full rectangle.
  if (rightDraw) --rect.Right;
  if (bottomDraw) --rect.Bottom;
}

void TCustomGridEh::DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  const auto sys = [](TColor c) { return StyleServices()->GetSystemColor(c); };
  TColor font = sys(clWindowText);
  // The fixed cells' money green suits the light style only; a custom style gives its face colour.
  const TColor fixedBrush = TStyleManager::IsCustomStyleActive() ? sys(fixedColor_) : sys(clMoneyGreen);
  TColor brush =
      col < GetFixedColCount() - GetFrozenColCount() || row < GetFixedRowCount() - GetFrozenRowCount()
          ? fixedBrush
          : sys(clWindow);
  // Selection overrides the fixed or window colours chosen above. The inactive control keeps
  // normal text on a shadow colour, so the selection stays visible without looking active.
  if (state.Contains(gdSelected)) {
    const bool active = IsActiveControl();
    font = sys(active ? clHighlightText : clWindowText);
    brush = sys(active ? clHighlight : clBtnShadow);
  }
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(brush);
  canvas->GetFont()->SetColor(font);
  canvas->FillRect(rect);
  const String text = IntToStr(col) + u":" + IntToStr(row);
  // The fill above can go through the mirrored canvas, but the text needs plain coordinates so
  // that its 2 pixel indent is measured from the visible left edge.
  DrawUnmirrored(canvas, rect, [&](const TRect& r) { canvas->TextRect(r, r.Left + 2, r.Top + 2, text); });
  if (state.Contains(gdFocused) && selectionDrawParams_->GetDrawFocusFrame()) DrawFocusFrame(rect);
}

void TCustomGridEh::DrawFocusFrame(const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(clWindow));
  canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(clWindowText));
  // DrawFocusRect works by XOR, so a second call on the same rectangle would erase the frame
  // again.
  canvas->DrawFocusRect(rect);
}

// The base fill is the same for every strip and ignores the indexes. It relies on
// UpdateInternalColors having set internalColor_ earlier in the paint.
void TCustomGridEh::DrawEmptySpace(Integer /*col*/, Integer /*row*/, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(internalColor_);
  canvas->FillRect(rect);
}

void TCustomGridEh::DrawOutBoundaryData() {
  // One rectangle serves the four sides in turn; it is used only when GetOutBoundaryRect reports a
  // strip for that side.
  TRect r;
  if (outBoundaryData_->GetOutBoundaryRect(r, cbtTopEh)) DrawTopOutBoundary(r);
  if (outBoundaryData_->GetOutBoundaryRect(r, cbtLeftEh)) DrawLeftOutBoundary(r);
  if (outBoundaryData_->GetOutBoundaryRect(r, cbtBottomEh)) DrawBottomOutBoundary(r);
  if (outBoundaryData_->GetOutBoundaryRect(r, cbtRightEh)) DrawRightOutBoundary(r);
}

namespace {
void FillWith(TCanvas* canvas, const TRect& rect, TColor color) {
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color);
  canvas->FillRect(rect);
}
}  // namespace

void TCustomGridEh::DrawTopOutBoundary(const TRect& rect) { FillWith(GetCanvas(), rect, fixedColor_); }
void TCustomGridEh::DrawLeftOutBoundary(const TRect& rect) { FillWith(GetCanvas(), rect, fixedColor_); }
void TCustomGridEh::DrawBottomOutBoundary(const TRect& rect) { FillWith(GetCanvas(), rect, fixedColor_); }
void TCustomGridEh::DrawRightOutBoundary(const TRect& rect) { FillWith(GetCanvas(), rect, fixedColor_); }

// Tells whether the themed look applies to a cell. The grid style needs the focused cell and the
// list view style accepts the current one too; with row selection, selected cells and those of the
// current row count in both styles.
bool TCustomGridEh::IsThemedSelectionCell(TGridDrawState state) {
  if (!ThemesEnabledEh()) return false;
  const TGridSelectionDrawStyleEh s = selectionDrawParams_->GetActualSelectionStyle();
  if (s == gsdsGridThemedEh && state.Contains(gdFocused)) return true;
  if (s == gsdsListViewThemedEh && (state.Contains(gdFocused) || state.Contains(gdCurrent))) return true;
  return (s == gsdsGridThemedEh || s == gsdsListViewThemedEh) && options_.Contains(goRowSelectEh) &&
         (state.Contains(gdSelected) || state.Contains(gdRowSelected));
}

void TCustomGridEh::DrawThemedCellSelection(Integer col, Integer row, TGridDrawState state,
                                            const TRect& rect) {
  const TGridSelectionDrawStyleEh s = selectionDrawParams_->GetActualSelectionStyle();
  const bool selectedOrFocused = state.Contains(gdSelected) || state.Contains(gdFocused);
  const bool hasFocus = Focused();
  TThemedElementDetails details;
  // The list view style has a second element for a grid without focus, so its selection stays
  // visible. The grid style draws nothing then.
  if (s == gsdsListViewThemedEh) {
    if (selectedOrFocused && hasFocus)
      details = StyleServices()->GetElementDetails(tlListItemSelected);
    else if (state.Contains(gdSelected) || state.Contains(gdCurrent))
      details = StyleServices()->GetElementDetails(tlListItemSelectedNotFocus);
    else
      return;
  } else if (s == gsdsGridThemedEh) {
    if (!(selectedOrFocused && hasFocus)) return;
    details = StyleServices()->GetElementDetails(tgCellSelected);
  } else {
    return;
  }
  HDC dc = GetCanvas()->GetHandle();
  if (!options_.Contains(goRowSelectEh)) {
    StyleServices()->DrawElement(dc, details, rect);
    return;
  }
  // Row selection: the element runs past the cell so that the cells of the row join into one bar.
  TRect clip = rect;
  TRect element = rect;
  // The first rolling column keeps its left edge and the last data column its right one. With 2
  // fixed columns and 6 in all, column 2 shows the left end, column 5 the right end, and columns 3
  // and 4 are extended both ways; the clip hides the overhang.
  if (col > GetFixedColCount()) element.Left -= 10;
  if (col < GetColCount() - 1) {
    element.Right += 10;
    // DrawCellBorders took the border pixel off the cell's rectangle. Widening the clip by one
    // lets the bar cover that line, so the row shows no gap between its cells.
    if (IsCellBorderVisible(col, row, cbtRightEh)) ++clip.Right;
  }
  StyleServices()->DrawElement(dc, details, element, &clip);
}

void TCustomGridEh::UpdateInternalColors() {
  // The control's own colours are the defaults. A custom style replaces a colour only if it
  // supplies one other than clNone, and PaintCellAreas repeats this on each paint, so a changed
  // style is picked up.
  internalColor_ = GetColor();
  internalFontColor_ = GetFont()->GetColor();
  internalFixedColor_ = fixedColor_;
  internalFixedFontColor_ = GetFont()->GetColor();
  if (!CustomStyleActiveEh()) return;
  TColor c = clNone;
  const auto pick = [&](TThemedGrid element, TElementColor which, TColor& target) {
    if (StyleServices()->GetElementColor(StyleServices()->GetElementDetails(element), which, c) &&
        c != clNone)
      target = c;
  };
  pick(tgCellNormal, ecFillColor, internalColor_);
  pick(tgCellNormal, ecTextColor, internalFontColor_);
  pick(tgClassicFixedCellNormal, ecFillColor, internalFixedColor_);
  pick(tgClassicFixedCellNormal, ecTextColor, internalFixedFontColor_);
}

// ---- Mirroring and line helpers ----

void TCustomGridEh::ChangeCanvasOrientation(TCanvas* canvas, bool rightToLeft) {
  HDC dc = canvas->GetHandle();
  // An extent of 0 is not valid for the mapping, so an empty client area counts as 1 pixel.
  const Integer w = GetClientWidth(), h = std::max(1, GetClientHeight());
  // The mode has to be set before the extents, because the fixed-scale modes ignore them.
  SetMapMode(dc, MM_ANISOTROPIC);
  if (rightToLeft) {
    // The origin w with a negative extent maps x to w - x: at width 400, x = 100 lands on device
    // column 300. The scale stays 1 to 1, as window and viewport extents have equal size.
    SetWindowOrgEx(dc, w, 0, nullptr);
    SetWindowExtEx(dc, -std::max(1, w), h, nullptr);
  } else {
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, std::max(1, w), h, nullptr);
  }
  SetViewportExtEx(dc, std::max(1, w), h, nullptr);
  // This flag must match the context's mapping: GridPolyline, DrawUnmirrored and the text routines
  // decide by it alone.
  canvasRightToLeftReflected_ = rightToLeft;
}

TAlignment TCustomGridEh::CellTextAlignment(TAlignment alignment) const {
  if (reflectCellTextAlignment_ && canvasRightToLeftReflected_) ChangeBiDiModeAlignment(alignment);
  return alignment;
}

// Runs draw on a plain canvas with the rectangle moved to where the mirrored one appears: at width
// 400, 10 to 60 becomes 340 to 390. The guard mirrors the canvas again even if draw throws.
void TCustomGridEh::DrawUnmirrored(TCanvas* canvas, const TRect& rect,
                                   const std::function<void(const TRect&)>& draw) {
  if (!canvasRightToLeftReflected_) {
    draw(rect);
    return;
  }
  ChangeCanvasOrientation(canvas, false);
  auto remirror = MakeScopeExit([this, canvas] { ChangeCanvasOrientation(canvas, true); });
  draw(MirrorRectEh(rect, GetClientWidth()));
}

void TCustomGridEh::WriteCellText(TCanvas* canvas, TRect rect, bool fillRect, Integer dx, Integer dy,
                                  const String& text, TAlignment alignment, TTextLayout layout,
                                  bool multiLine, bool endEllipsis, Integer leftMarg, Integer rightMarg) {
  if (reflectCellTextAlignment_ && canvasRightToLeftReflected_) {
    ChangeBiDiModeAlignment(alignment);
    // The text is drawn unmirrored, so left and right must be exchanged by hand; the margins
    // change sides together with the alignment.
    std::swap(leftMarg, rightMarg);
  }
  DrawUnmirrored(canvas, rect, [&](const TRect& r) {
    DrawCellTextEh(canvas, r, fillRect, dx, dy, text, alignment, layout, multiLine, endEllipsis, leftMarg,
                   rightMarg, UseRightToLeftReading(), !multiLine);
  });
}

void TCustomGridEh::GridPolyline(TCanvas* canvas, std::vector<TPoint> points) {
  // A mirrored canvas maps x to w - x, which puts a one-pixel line one pixel left of its place.
  if (canvasRightToLeftReflected_)
    for (TPoint& p : points) ++p.X;
  // With a width of 400, pixel column 63 belongs on device column 336, but the point 63 maps to
  // 337; moved to 64 it maps to 336. The points were passed by value, so the caller's stay as they
  // were.
  canvas->Polyline(points);
}

void TCustomGridEh::DrawCellLineRect(TCanvas* canvas, const TRect& rect, TColor color1, TColor color2) {
  // Unlike a polyline's point, a rectangle's pixels mirror into place: no shift right to left.
  FillVertGradientRectEh(canvas, rect, color1, color2);
}

// Draws a straight line as a filled bar in the pen's colour. Its thickness grows downwards for a
// horizontal line and to the right for a vertical one; the end coordinate is exclusive, and equal
// points draw nothing.
void TCustomGridEh::DrawLineByFill(Integer x1, Integer y1, Integer x2, Integer y2, Integer width) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(canvas->GetPen()->GetColor());
  if (x1 != x2)
    canvas->FillRect(TRect(x1, y1, x2, y1 + width));
  else if (y1 != y2)
    canvas->FillRect(TRect(x1, y1, x2 + width, y2));
}

// ---- Invalidation ----

void TCustomGridEh::InvalidateRect(TGridRect gridRect) {
  if (!HandleAllocated()) return;
  const TRect r = BoxRect(gridRect, true, true);
  // No erase is requested, because the paint covers the cells itself and erasing first would
  // flicker.
  if (!r.IsEmpty()) ::InvalidateRect(GetHandle(), &r, false);
}

void TCustomGridEh::InvalidateCol(Integer col) {
  if (!HandleAllocated()) return;
  // Covers the fixed rows and the rolling rows down to the last visible one. Contra rows need
  // their own call, since rows scrolled out of view may lie between them in index order.
  InvalidateRect({col, 0, col, GetFixedRowCount() + vertAxis_->GetRolLastVisCel()});
  if (GetContraRowCount() > 0) InvalidateRect({col, GetRowCount(), col, GetFullRowCount() - 1});
}

void TCustomGridEh::InvalidateRow(Integer row) {
  if (!HandleAllocated()) return;
  // Cell ranges include their last index, hence the - 1, and the end column is held to the grid's
  // last column.
  InvalidateRect(
      {0, row, std::min(GetFixedColCount() + horzAxis_->GetRolLastVisCel(), GetFullColCount() - 1), row});
  if (GetContraColCount() > 0) InvalidateRect({GetColCount(), row, GetFullColCount() - 1, row});
}
