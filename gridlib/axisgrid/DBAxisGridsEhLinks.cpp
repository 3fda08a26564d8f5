// The link hit areas of the hot-tracked data cell: a cell that shows its data (or its image) as a link
// reacts only where its text (or its image) is drawn, not over the whole cell.
#include "gridlib/axisgrid/DBAxisGridsEh.h"

// Keeps the rectangles of the hot cell's image and text, in coordinates relative to the cell, and
// tracks which of them the pointer is over. UpdateHotTrackInfo drives it: a change of hot cell
// rebuilds the rectangles, and each move inside the cells looks up the index of the one hit.
// MouseOverCellDataLink and MouseOverCellImageLink then read that index together with the link
// flags, so their answers are only as fresh as the last hot-track update.
void TCustomDBAxisGridEh::CalcCellTextBounds(Integer col, Integer row, TAxisBarEh* bar) {
  CalcCellTextBoundsForSize(TSize{GetColWidths(col), GetRowHeights(row)}, bar);
}

// Everything is reset before the test for a bar, so a null bar serves to clear the state. With
// image and text the image rectangle comes first, at index 0, and the text follows at 1; otherwise
// the single rectangle has index 0. The link queries depend on this order.
void TCustomDBAxisGridEh::CalcCellTextBoundsForSize(TSize size, TAxisBarEh* bar) {
  mouseCellTextBounds_.clear();
  mousePointInCellTextBoundIndex_ = -1;
  cellDataWantAsLink_ = cellImageWantAsLink_ = false;
  if (!bar) return;
  TCustomImageList* images = bar->GetImageList();
  const bool imageAndText = images && bar->GetShowImageAndText();
  TSize extent{0, 0};
  TAlignment alignment = taCenter;
  if (!images || imageAndText) {
    const String text = dataLink_->GetActive() ? bar->GetTextValue(true) : String();
    // Measured on the shared screen canvas: the grid's own canvas draws only while it paints.
    TCanvas* measure = GetScreenCanvasEh();
    measure->GetFont()->Assign(bar->GetFont());
    extent = TSize{measure->TextWidth(text), measure->TextHeight(text)};
    alignment = bar->GetAlignment();
  } else {
    extent = TSize{images->GetWidth(), images->GetHeight()};
  }
  if (imageAndText) mouseCellTextBounds_.emplace_back(0, 0, images->GetWidth(), images->GetHeight());
  const Integer left = bar->GetCellEditorLeftMargin();
  TRect t(left, 0, left + extent.cx, extent.cy);
  TRect area(left, 0, size.cx - bar->GetCellEditorRightMargin() - bar->EditButtonsWidth(), size.cy);
  if (alignment == taLeftJustify) {
    // With no margins or buttons, a 200 by 16 text in a 100 by 20 cell moves to (2, 2, 202, 18)
    // and is clipped to (2, 2, 100, 18).
    OffsetRect(&t, 2, 2);
    const TRect clip(area.Left + 2, area.Top + 2, area.Right, area.Bottom);
    IntersectRect(&t, t, clip);
  } else if (alignment == taRightJustify) {
    area = TRect(area.Left, area.Top + 2, area.Right - 2, area.Bottom - 2);
    // For a 40 by 16 text in a 100 wide cell without margins, area.Right is 98 and the text spans
    // 56 to 96.
    t = TRect(area.Right - 2 - extent.cx, 2, area.Right - 2, 2 + extent.cy);
  } else {
    area = TRect(area.Left, area.Top + 2, area.Right - 2, area.Bottom);
    // Right is a placeholder until the next line sets it from Left. A 40 wide text in a 100 wide
    // cell without margins has 98 to centre in, so it spans 29 to 69.
    t = TRect(area.Left + (area.Width() - extent.cx) / 2, area.Top, 0, area.Top + extent.cy);
    t.Right = t.Left + extent.cx;
  }
  // Subtracting t.Top makes the vertical shift independent of the offset given above: a 16 high
  // text in a 30 high cell starts at 14 for bottom and 7 for centre, while top layout keeps its 2.
  const Integer height = t.Height();
  if (bar->GetLayout() == tlBottom)
    OffsetRect(&t, 0, size.cy - height - t.Top);
  else if (bar->GetLayout() == tlCenter)
    OffsetRect(&t, 0, (size.cy - height) / 2 - t.Top);
  mouseCellTextBounds_.push_back(t);
  cellDataWantAsLink_ = bar->GetCellDataIsLink();
  cellImageWantAsLink_ = bar->GetCellImageIsLink();
}

void TCustomDBAxisGridEh::UpdateCellTextBoundsAtPos(Integer col, Integer row) {
  const bool inCells =
      col >= GetFixedColCount() && row >= GetFixedRowCount() && col < GetColCount() && row < GetRowCount();
  // Outside the cells (the pointer off the grid's cells is at -1) no width is read: there is none.
  if (!inCells) return CalcCellTextBoundsForSize(TSize{0, 0}, nullptr);
  CalcCellTextBounds(col, row, GetCellAxisBar(col, row));
}

Integer TCustomDBAxisGridEh::CellTextBoundIndexAt(Integer col, Integer row, Integer y, Integer x) const {
  // The stored rectangles belong to the hot cell alone, so another cell gets -1. Note that y comes
  // before x in the parameters.
  if (!(GetHotTrackCell() == TGridCoord{col, row})) return -1;
  for (size_t i = 0; i < mouseCellTextBounds_.size(); ++i)
    if (PtInRect(mouseCellTextBounds_[i], TPoint(x, y))) return static_cast<Integer>(i);
  return -1;
}

bool TCustomDBAxisGridEh::MouseOverCellDataLink() {
  const TGridCoord hot = GetHotTrackCell();
  TAxisBarEh* bar = hot.X >= 0 && hot.Y >= 0 ? GetCellAxisBar(hot.X, hot.Y) : nullptr;
  const bool imageFirst = bar && bar->GetImageList() && bar->GetShowImageAndText();
  // When an image precedes the text, index 0 is the image and the text starts at 1; the index -1
  // fails in both cases.
  return cellDataWantAsLink_ && mousePointInCellTextBoundIndex_ >= (imageFirst ? 1 : 0);
}

bool TCustomDBAxisGridEh::MouseOverCellImageLink() {
  const TGridCoord hot = GetHotTrackCell();
  TAxisBarEh* bar = hot.X >= 0 && hot.Y >= 0 ? GetCellAxisBar(hot.X, hot.Y) : nullptr;
  if (!bar || !bar->GetImageList() || !cellImageWantAsLink_) return false;
  // An image shown alone owns whichever rectangle is hit; beside text it is only the first.
  return bar->GetShowImageAndText() ? mousePointInCellTextBoundIndex_ == 0
                                    : mousePointInCellTextBoundIndex_ >= 0;
}

void TCustomDBAxisGridEh::UpdateHotTrackInfo(Integer x, Integer y) {
  // The old cell must be read before the inherited call, which updates the hot cell.
  const TGridCoord old = GetHotTrackCell();
  TCustomGridEh::UpdateHotTrackInfo(x, y);
  const TGridCoord hot = GetHotTrackCell();
  const bool inCells = hot.X >= GetFixedColCount() && hot.Y >= GetFixedRowCount() && hot.X < GetColCount() &&
                       hot.Y < GetRowCount();
  if (!(hot == old)) {
    hotTrackInCellControl_ = nullptr;
    // This runs for positions outside the cells too, which drops the old cell's rectangles before
    // the early return below.
    UpdateCellTextBoundsAtPos(hot.X, hot.Y);
  }
  if (!inCells) return;
  // The pointer is converted to the cell's layout coordinates, in which the in-cell controls and
  // the text rectangles are looked up.
  const TPoint at = InCellLayoutPos(hot.X, hot.Y, TPoint(x, y));
  TInCellPlaceBoxEh* control = GetInCellControlAtPos(hot.X, hot.Y, at.Y, at.X, GetCellAxisBar(hot.X, hot.Y));
  // A place box that holds no control counts as no control.
  if (control && !control->GetControl()) control = nullptr;
  if (control != hotTrackInCellControl_) {
    hotTrackInCellControl_ = control;
    InvalidateCell(hot.X, hot.Y);
  }
  const Integer index = CellTextBoundIndexAt(hot.X, hot.Y, at.Y, at.X);
  // The cell is repainted only when the index changes, not on every mouse move.
  if (index != mousePointInCellTextBoundIndex_) {
    mousePointInCellTextBoundIndex_ = index;
    InvalidateCell(hot.X, hot.Y);
  }
}
