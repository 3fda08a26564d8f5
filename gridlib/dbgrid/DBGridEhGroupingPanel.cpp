// The grouping panel above the titles: a box per active group level in a staircase, a hint while no
// level is active; a column title dragged into it adds a level, a box dragged along it reorders the
// levels, dragged out of it becomes a column move, and a click on a box reverses its level's order.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/DBGridEhSearchPanel.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/grids/GridToolCtrlsEh.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// Lays out and paints the panel's boxes and turns mouse input on them into level changes.
// CalcGroupPanelLayout fills groupPanelRects_ in left-to-right coordinates without the panel's
// top, and the height, hit test and drop position read that list, so it has to be current first. A
// press on a box outside its filter button leads to dgsGroupPanelTitleDown or
// dgsGroupPanelTitleMoving, which the move and release handlers test first. A held press becomes a
// drag once the mouse is more than 3 pixels away on either axis. During a drag,
// groupDataMovingIndex_ or groupPanelDragColumn_ names what is moving.
bool PastDragThreshold(TPoint a, TPoint b) { return std::abs(a.X - b.X) > 3 || std::abs(a.Y - b.Y) > 3; }

}  // namespace

// ---- Layout ----

void TCustomDBGridEh::CalcGroupPanelLayout() {
  // Cleared before the early return, so that without grouping or a window handle the list is empty
  // rather than out of date.
  groupPanelRects_.clear();
  if (!dataGrouping_ || !HandleAllocated()) return;
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(titleParams_->GetFont());
  const Integer limit = canvas->TextHeight(u"Wg") + 7;
  canvas->GetFont()->Assign(GetFont());
  // With an "o" 9 pixels wide, d is 6 and the first box starts at (9, 6). If h is 20, that box
  // ends at 6 + 22 = 28, and the next starts 6 pixels to its right at top 6 + 11 = 17, half a box
  // lower.
  const Integer w = canvas->TextWidth(u"o"), d = w * 2 / 3;
  const Integer h = std::min(titleRowHeight_, limit);
  TPoint at(w, d);
  for (Integer i = 0; i < dataGrouping_->GetActiveGroupLevelsCount(); ++i) {
    auto* column = dynamic_cast<TColumnEh*>(dataGrouping_->GetActiveGroupLevel(i)->GetColumnObject());
    String text = column ? column->GetTitle()->GetCaption() : String();
    if (column && center_) center_->GetGroupingPanelColumnText(this, column, text);
    // The box holds the title's picture too, as the title cell draws it.
    const Integer width = canvas->TextWidth(text) + (column ? column->GetTitle()->ImageAreaWidth() : 0) +
                          GetInterlinear() + 7 + 16 +
                          (column ? column->GetTitle()->GetFilterButtonAreaWidth() : 0);
    const TRect box(at.X, at.Y, at.X + width, at.Y + h + 2);
    groupPanelRects_.push_back(box);
    at = TPoint(box.Right + d, box.Top + (h + 2) / 2);
  }
}

// A hidden panel has no height. With boxes, the last one is the lowest of the staircase, so its
// bottom plus 5 covers them all; without boxes the height fits one line of the hint. The result is
// only as fresh as the last CalcGroupPanelLayout.
Integer TCustomDBGridEh::GroupPanelHeight() {
  if (!dataGrouping_ || !dataGrouping_->GetGroupPanelVisible()) return 0;
  if (!groupPanelRects_.empty()) return groupPanelRects_.back().Bottom + 5;
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(GetFont());
  const Integer d = canvas->TextWidth(u"o") * 2 / 3;
  return d + canvas->TextHeight(u"Wg") + GetInterlinear() + 8;
}

// The layout comes first because GroupPanelHeight reads it. The top indent covers both panels, and
// it is set only when it differs; the repaint happens anyway, since the boxes can change while the
// height stays the same.
void TCustomDBGridEh::UpdateGroupPanelTopIndent() {
  if (!dataGrouping_ || !HandleAllocated()) return;
  CalcGroupPanelLayout();
  // The search panel, when it sits at the top, comes first and the grouping panel below it.
  const Integer searchHeight = searchPanel_ ? searchPanel_->InGridVertCaptureSize() : 0;
  dataGrouping_->SetTop(searchHeight);
  const Integer height = searchHeight + GroupPanelHeight();
  if (GetOutBoundaryData()->GetTopIndent() != height) GetOutBoundaryData()->SetTopIndent(height);
  Invalidate();
}

// Turns a stored box into client coordinates: moved down by the panel's top, then mirrored for
// right-to-left. An index out of range gives an empty rectangle, which callers can test instead of
// checking the index themselves.
TRect TCustomDBGridEh::GroupPanelBoxRect(Integer activeIndex) const {
  if (activeIndex < 0 || static_cast<size_t>(activeIndex) >= groupPanelRects_.size()) return TRect();
  TRect box = groupPanelRects_[static_cast<size_t>(activeIndex)];
  const Integer top = dataGrouping_ ? dataGrouping_->GetTop() : 0;
  OffsetRect(&box, 0, top);
  if (UseRightToLeftAlignment()) box = MirrorRectEh(box, GetClientWidth());
  return box;
}

Integer TCustomDBGridEh::GroupPanelBoxAt(TPoint point) const {
  for (Integer i = 0; i < static_cast<Integer>(groupPanelRects_.size()); ++i) {
    TRect box = GroupPanelBoxRect(i);
    // The one-pixel frame does not count as part of the box. A point on no box gives -1.
    InflateRect(&box, -1, -1);
    if (box.Contains(point)) return i;
  }
  return -1;
}

// The bottom and right edges are exclusive. The height test makes a hidden panel contain no point
// at all.
bool TCustomDBGridEh::InGroupPanel(TPoint point) {
  const Integer height = GroupPanelHeight();
  const Integer top = dataGrouping_ ? dataGrouping_->GetTop() : 0;
  return height > 0 && point.Y >= top && point.Y < top + height && point.X >= 0 && point.X < GetClientWidth();
}

// ---- Painting ----

void TCustomDBGridEh::DrawTopOutBoundary(const TRect& rect) {
  if (!dataGrouping_ || !dataGrouping_->GetGroupPanelVisible()) {
    TCustomDBAxisGridEh::DrawTopOutBoundary(rect);
    return;
  }
  TCanvas* canvas = GetCanvas();
  TRect area = rect;
  // The strip above the panel's top belongs to the search panel and must not be painted over.
  area.Top = std::max(area.Top, dataGrouping_->GetTop());
  const TColor panel = StyleServices()->GetSystemColor(dataGrouping_->GetGroupPanel()->ActualColor());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(panel);
  canvas->FillRect(area);
  const TColor dark = GetGridLineParams()->GetDarkColor();
  canvas->GetPen()->SetColor(dark);
  canvas->Polyline({TPoint(area.Left, area.Bottom - 1), TPoint(area.Right, area.Bottom - 1)});
  canvas->GetFont()->Assign(GetFont());
  if (groupPanelRects_.empty()) {
    // The hint is inset by a sixth of the area's height on both axes, for example 5 pixels in an
    // area 30 high.
    const Integer a = area.Height() / 6;
    canvas->GetFont()->SetColor(
        MixColorsEh(dark, StyleServices()->GetSystemColor(GetFont()->GetColor()), 128));
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->TextOut(area.Left + a, area.Top + a, GetGridLibLanguageConsts()->GetGroupingPanelText());
    canvas->GetBrush()->SetStyle(bsSolid);
    return;
  }
  const Integer w = canvas->TextWidth(u"o"), d = w * 2 / 3;
  for (Integer i = 0; i < static_cast<Integer>(groupPanelRects_.size()); ++i) {
    const TRect box = GroupPanelBoxRect(i);
    DrawGroupPanelTitle(box, dataGrouping_->GetActiveGroupLevel(i), i);
    // The connector leads from a box to the next one, so the last box has none.
    if (i + 1 == static_cast<Integer>(groupPanelRects_.size())) continue;
    canvas->GetPen()->SetColor(dark);
    canvas->Polyline({TPoint(box.Right - w, box.Bottom), TPoint(box.Right - w, box.Bottom + d),
                      TPoint(box.Right + d, box.Bottom + d)});
  }
}

void TCustomDBGridEh::DrawGroupPanelTitle(const TRect& rect, TGridDataGroupLevelEh* level,
                                          Integer activeIndex) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(GetGridLineParams()->GetDarkColor());
  canvas->FrameRect(rect);
  TRect inner = rect;
  InflateRect(&inner, -1, -1);
  auto* column = dynamic_cast<TColumnEh*>(level->GetColumnObject());
  // The font is created once and refilled for each box. It is a copy, so the style colour set
  // further down does not reach the grid's own font.
  if (!titleFont_) titleFont_ = std::make_unique<TFont>();
  titleFont_->Assign(GetFont());
  TDBGridDrawTitleCellParamsEh params;
  params.Column = column;
  params.Font = titleFont_.get();
  params.Text = column ? column->GetTitle()->GetCaption() : String();
  params.Color = column ? column->GetTitle()->GetColor() : GetFixedColor();
  params.SecondColor = titleParams_->GetSecondColorStored() ? titleParams_->GetSecondColor() : clDefault;
  params.Alignment = taCenter;
  params.Layout = tlCenter;
  params.Draw3DBorder = optionsEh_.Contains(dghFixed3D);
  params.DrawByThemes = IsTitleThemed();
  // The box looks pressed only while the mouse is over it; GroupPanelMouseMove switches the flag
  // as the mouse leaves and returns.
  params.Down =
      state_ == dgsGroupPanelTitleDown && pressedDataGroupLevelIdx_ == activeIndex && groupPanelBoxPressed_;
  params.SortMarker = level->GetSortOrder() == soAscEh ? smUpEh : smDownEh;
  params.DrawSortIndex = false;
  params.CellState = TGridDrawState{gdFixed};
  if (dataGrouping_->GetHotTrackGroupLevelIdx() == activeIndex) params.CellState.Include(gdHotTrack);
  if (CustomStyleActive()) {
    params.SecondColor = clDefault;
    params.Color = GetInternalFixedColor();
    titleFont_->SetColor(StyleServices()->GetSystemColor(titleFont_->GetColor()));
  }
  // The filter button of the level's column at the box's end, when the filter row lies in the titles.
  const TRect button = GroupPanelFilterButtonRect(activeIndex);
  // The text area ends where the filter button begins, so that a long caption does not run under
  // the button.
  params.ForeInsideRect = inner;
  if (!button.IsEmpty()) {
    if (UseRightToLeftAlignment())
      params.ForeInsideRect.Left = std::max(inner.Left, button.Right);
    else
      params.ForeInsideRect.Right = std::min(inner.Right, button.Left);
  }
  DefaultDrawTitleCell(canvas, inner, &params);
  // A button rectangle that is not empty implies a column, because GroupPanelFilterButtonRect
  // returns an empty one without it. That is why column is used below without a null test.
  if (button.IsEmpty()) return;
  const bool filtered = !column->GetSTFilter()->GetExpression().Empty();
  const bool open = FInTitleFilterListboxVisible && FInTitleFilterListboxColumn == column;
  if (filtered || open || stFilter_->GetFilterButtonDrawTime() == fbdtAlwaysEh ||
      params.CellState.Contains(gdHotTrack))
    PaintTitleFilterButton(canvas, button, inner, filtered, open, &params);
}

TRect TCustomDBGridEh::GroupPanelFilterButtonRect(Integer activeIndex) {
  if (!IsSTFilterInTitle() || !dataGrouping_ || activeIndex < 0 ||
      activeIndex >= dataGrouping_->GetActiveGroupLevelsCount())
    return TRect();
  auto* column = dynamic_cast<TColumnEh*>(dataGrouping_->GetActiveGroupLevel(activeIndex)->GetColumnObject());
  const Integer width = column ? column->GetTitle()->GetFilterButtonAreaWidth() : 0;
  TRect box = GroupPanelBoxRect(activeIndex);
  if (width == 0 || box.IsEmpty()) return TRect();
  InflateRect(&box, -1, -1);
  // The button takes at most half of the box inside its frame: a 17-pixel button in a 30-pixel
  // interior shrinks to 15, in a 100-pixel one it keeps its 17. Right-to-left puts it at the left
  // end.
  const Integer w = std::min(width, box.Width() / 2);
  if (UseRightToLeftAlignment()) return TRect(box.Left, box.Top, box.Left + w, box.Bottom);
  return TRect(box.Right - w, box.Top, box.Right, box.Bottom);
}

// ---- Mouse ----

void TCustomDBGridEh::GroupPanelMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // What an earlier drag left behind is dropped before anything else, whichever button is pressed.
  groupDataMovingIndex_ = -1;
  groupPanelDragColumn_ = nullptr;
  if (button != mbLeft) return;
  const Integer index = GroupPanelBoxAt(TPoint(x, y));
  if (index < 0) return;
  auto* column = dynamic_cast<TColumnEh*>(dataGrouping_->GetActiveGroupLevel(index)->GetColumnObject());
  // The box's filter button opens the column's filter list under it, or closes the open one.
  if (const TRect button = GroupPanelFilterButtonRect(index);
      column && !GetComponentState().Contains(csDesigning) && PtInRect(button, TPoint(x, y))) {
    if (FInTitleFilterListboxVisible && FInTitleFilterListboxColumn == column)
      ShowTitleFilterDropDown(column);
    else
      ShowTitleFilterDropDownForm(column, GroupPanelBoxRect(index));
    Invalidate();
    return;
  }
  // The flag is tested after the event has run. Without a title button there is no click to wait
  // for, so the drag starts with the press itself; with one, the box goes down and only a longer
  // mouse movement turns the press into a drag.
  bool titleButton = column && column->GetTitle()->GetTitleButton();
  if (column && OnCheckButton) OnCheckButton(this, column->GetIndex(), column, titleButton);
  if (!titleButton) {
    groupDataMovingIndex_ = index;
    StartGroupPanelDrag(shift, x, y);
    return;
  }
  tracking_ = true;
  pressedCol_ = -1;
  pressedDataCol_ = column->GetIndex();
  pressedDataGroupLevelIdx_ = index;
  state_ = dgsGroupPanelTitleDown;
  groupPanelBoxPressed_ = true;
  Invalidate();
}

void TCustomDBGridEh::GetGroupPanelDropPos(Integer x, Integer /*y*/, Integer& index, Integer& height,
                                           TPoint& markerPos) {
  // The stored boxes are not mirrored, so the mouse is mirrored into their coordinates and the
  // marker is mirrored back at the end.
  if (UseRightToLeftAlignment()) x = GetClientWidth() - x;
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(GetFont());
  const Integer w = canvas->TextWidth(u"o"), d = w * 2 / 3;
  const Integer top = dataGrouping_ ? dataGrouping_->GetTop() : 0;
  markerPos = TPoint(w - w / 2, d + top);
  height = canvas->TextHeight(u"Wg") + GetInterlinear() + 3;
  // The position counts the gaps between boxes, from 0 to the number of boxes, and changes at each
  // box's middle. With boxes at 9..69 and 75..135, x = 30 gives 0, x = 50 gives 1 and x = 110
  // gives 2.
  index = 0;
  const Integer count = static_cast<Integer>(groupPanelRects_.size());
  for (Integer i = 0; i < count; ++i) {
    const TRect& box = groupPanelRects_[static_cast<size_t>(i)];
    if (x < (box.Left + box.Right) / 2) break;
    index = i + 1;
    if (i + 1 < count) {
      const TRect& next = groupPanelRects_[static_cast<size_t>(i) + 1];
      markerPos = TPoint(next.Left - w / 2, next.Top + top);
    } else {
      markerPos = TPoint(box.Right + w / 2, box.Top + top);
    }
  }
  if (UseRightToLeftAlignment()) markerPos.X = GetClientWidth() - markerPos.X;
}

// The caller sets groupDataMovingIndex_ or groupPanelDragColumn_ beforehand; this only shows the
// marker and changes the state. The capture keeps mouse moves coming after the mouse has left the
// grid.
void TCustomDBGridEh::StartGroupPanelDrag(TShiftState /*shift*/, Integer x, Integer y) {
  Integer index = 0, height = 0;
  TPoint marker;
  GetGroupPanelDropPos(x, y, index, height, marker);
  GetGridMoveLine()->StartShow(ClientToScreen(marker), true, height, this);
  state_ = dgsGroupPanelTitleMoving;
  SetMouseCapture(true);
}

void TCustomDBGridEh::GroupPanelDragMove(TShiftState shift, Integer x, Integer y) {
  // Only the lower edge ends the panel drag: above it, even over the search panel, the marker
  // keeps following the mouse.
  if (y < (dataGrouping_ ? dataGrouping_->GetTop() : 0) + GroupPanelHeight()) {
    Integer index = 0, height = 0;
    TPoint marker;
    GetGroupPanelDropPos(x, y, index, height, marker);
    GetGridMoveLine()->MoveToFor(ClientToScreen(marker));
    return;
  }
  // Out of the panel downwards: the drag goes on as a column move in the titles.
  TColumnEh* column = groupPanelDragColumn_;
  // The column and the level index are read before GroupPanelDragEnd, which resets both fields. It
  // is called with drop false, so it cleans up without moving a level.
  if (groupDataMovingIndex_ >= 0)
    column = dynamic_cast<TColumnEh*>(
        dataGrouping_->GetActiveGroupLevel(groupDataMovingIndex_)->GetColumnObject());
  const Integer level = groupDataMovingIndex_;
  GroupPanelDragEnd(x, false, y);
  (void)shift;
  if (IsRowPanelActive()) {
    // In the row panel the column moves among the panel's cells, from a box of its size at the mouse.
    if (!column || !optionsEh_.Contains(dghColumnMove)) return;
    const Integer rowLine = GetDBOptions().Contains(dgRowLines) ? GetGridLineWidth() : 0;
    const Integer w = column->GetWidth();
    // The height spans the column's lines with the row lines between them but not the last one:
    // two lines of 17 with a 1-pixel row line give 2 * 18 - 1 = 35.
    const Integer h = column->GetInRowLineHeight() * (InRowPanelLineHeight() + rowLine) - rowLine;
    titleMoveStarted_ = true;
    groupDataMovingIndex_ = level;
    StartRowPanelColMoving(column, TRect(x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h), x, y);
    return;
  }
  // A column that grouping has hidden is not among the visible ones; its index is then negative
  // and the drag simply ends here.
  const Integer dataCol = column ? GetVisibleColumns()->IndexOf(column) : -1;
  if (dataCol >= 0 && optionsEh_.Contains(dghColumnMove)) {
    titleMoveStarted_ = true;
    BeginColMoving(DataColToGridCol(dataCol), x, y);
  }
}

// Both fields are copied and reset, and the state is back to normal, before anything is dropped.
// GroupPanelDropColumn can throw, and the grid must not be left in the middle of a drag.
void TCustomDBGridEh::GroupPanelDragEnd(Integer x, bool drop, Integer y) {
  Integer position = 0, height = 0;
  TPoint marker;
  GetGroupPanelDropPos(x, y, position, height, marker);
  GetGridMoveLine()->SetVisible(false);
  state_ = dgsNormal;
  const Integer moving = groupDataMovingIndex_;
  TColumnEh* column = groupPanelDragColumn_;
  groupDataMovingIndex_ = -1;
  groupPanelDragColumn_ = nullptr;
  if (!drop) return;
  if (moving >= 0) {
    MoveGroupLevelTo(moving, position);
    return;
  }
  if (column) GroupPanelDropColumn(column, position);
}

void TCustomDBGridEh::GroupPanelDropColumn(TColumnEh* column, Integer position) {
  TGridDataGroupLevelsEh* levels = dataGrouping_->GetGroupLevels();
  const Integer active = dataGrouping_->GetActiveGroupLevelsCount();
  for (Integer i = 0; i < active; ++i) {
    TGridDataGroupLevelEh* level = dataGrouping_->GetActiveGroupLevel(i);
    // A column that already has an active level gets that level moved, not a second one.
    if (level->GetColumnObject() != column) continue;
    MoveGroupLevelTo(i, position);
    return;
  }
  // Checked before the collection is touched, so a refused column leaves the levels as they were.
  if (center_ && !center_->ColumnValueTypeIsComparable(this, column))
    throw Exception(GetGridLibLanguageConsts()->GetGroupingByThisColumnIsNotPossibleEh());
  levels->BeginUpdate();
  {
    auto end = MakeScopeExit([levels] { levels->EndUpdate(); });
    auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(levels->Add());
    // The new level comes last; before the active level now at that position when there is one.
    if (position < active) level->SetIndex(dataGrouping_->GetActiveGroupLevel(position)->GetIndex());
    // The column is set after the index, so that the position is looked up among the levels that
    // were active before the drop.
    level->SetColumn(column);
  }
  // The last visible column stays, since the grid would otherwise have no columns to show.
  if (GetVisibleColumns()->GetCount() > 1) column->SetVisible(false);
}

void TCustomDBGridEh::MoveGroupLevelTo(Integer activeIndex, Integer position) {
  // Positions count the active levels; the collection may hold levels without a column between
  // them, so the move goes to the collection place of the active level it lands on.
  Integer target = position;
  // The position still counts the moving level in its old place. Moving level 0 of A, B, C to
  // position 2 gives target 1 and the order B, A, C; positions 0 and 1 both leave A where it is.
  if (activeIndex < target) --target;
  if (target == activeIndex || target < 0 || target >= dataGrouping_->GetActiveGroupLevelsCount()) return;
  TGridDataGroupLevelEh* level = dataGrouping_->GetActiveGroupLevel(activeIndex);
  level->SetIndex(dataGrouping_->GetActiveGroupLevel(target)->GetIndex());
}

// True means the panel has used up the movement. The hot box is updated on the way to false, so
// the grid's ordinary handling still follows.
bool TCustomDBGridEh::GroupPanelMouseMove(TShiftState shift, Integer x, Integer y) {
  const TPoint p(x, y);
  if (state_ == dgsGroupPanelTitleMoving) {
    GroupPanelDragMove(shift, x, y);
    return true;
  }
  if (state_ == dgsGroupPanelTitleDown) {
    const bool pressed = GroupPanelBoxAt(p) == pressedDataGroupLevelIdx_;
    if (pressed != groupPanelBoxPressed_) {
      groupPanelBoxPressed_ = pressed;
      Invalidate();
    }
    if (PastDragThreshold(p, pressPos_)) {
      // The click is given up for good: the pressed level becomes the dragged one, and releasing
      // the mouse will no longer reverse its order.
      tracking_ = false;
      groupPanelBoxPressed_ = false;
      groupDataMovingIndex_ = pressedDataGroupLevelIdx_;
      StartGroupPanelDrag(shift, x, y);
    }
    return true;
  }
  // A column title dragged up into the panel: the column move gives way to grouping.
  if (GetGridState() == gsColMovingEh && InGroupPanel(p)) {
    TColumnEh* column = GetColumnAtGridCol(moveFromIndex_);
    if (!column) return false;
    // Everything the column move shows is taken down and its state ended before the panel's drag
    // begins, so that the two do not run together.
    TDBGridTitleDragWin::GetTitleDragWin()->Hide();
    TCustomDBAxisGridEh::HideMoveLine();
    gridState_ = gsNormalEh;
    groupDataMovingIndex_ = -1;
    groupPanelDragColumn_ = column;
    StartGroupPanelDrag(shift, x, y);
    return true;
  }
  // The box under the mouse is drawn hot, and its filter button when the mouse is on it.
  const Integer box = InGroupPanel(p) ? GroupPanelBoxAt(p) : -1;
  SetGroupPanelHotBox(box, box >= 0 && PtInRect(GroupPanelFilterButtonRect(box), p) ? 0 : -1);
  return false;
}

// The cells' hot button is left alone while no box is hot.
void TCustomDBGridEh::SetGroupPanelHotBox(Integer activeIndex, Integer button) {
  if (!dataGrouping_) return;
  const Integer old = dataGrouping_->GetHotTrackGroupLevelIdx();
  // Nothing is repainted while the same box and button stay hot. With no box hot before or after,
  // the button is not compared, so the cells' value survives.
  if (old == activeIndex && (activeIndex < 0 || hotTrackEditButton_ == button)) return;
  dataGrouping_->SetHotTrackGroupLevelIdx(activeIndex);
  hotTrackEditButton_ = button;
  Invalidate();
}

bool TCustomDBGridEh::GroupPanelMouseUp(Integer x, Integer y) {
  if (state_ == dgsGroupPanelTitleMoving) {
    // A release outside the panel ends the drag without dropping anything.
    GroupPanelDragEnd(x, InGroupPanel(TPoint(x, y)), y);
    return true;
  }
  if (state_ == dgsGroupPanelTitleDown) {
    groupPanelBoxPressed_ = GroupPanelBoxAt(TPoint(x, y)) == pressedDataGroupLevelIdx_;
    GroupPanelItemClick();
    return true;
  }
  return false;
}

void TCustomDBGridEh::GroupPanelItemClick() {
  // The press is copied and cleared before the event below, so a handler that shows a window or
  // changes the grid does not find a box still held down. The index is checked again because the
  // active levels may have changed since the press.
  const bool wasPressed = groupPanelBoxPressed_;
  const Integer index = pressedDataGroupLevelIdx_;
  tracking_ = false;
  state_ = dgsNormal;
  groupPanelBoxPressed_ = false;
  pressedDataGroupLevelIdx_ = -1;
  Invalidate();
  if (!wasPressed || !dataGrouping_ || index < 0 || index >= dataGrouping_->GetActiveGroupLevelsCount())
    return;
  TGridDataGroupLevelEh* level = dataGrouping_->GetActiveGroupLevel(index);
  auto* column = dynamic_cast<TColumnEh*>(level->GetColumnObject());
  // The handler runs before the order is reversed and so still sees the old one.
  if (column && OnTitleBtnClick) OnTitleBtnClick(this, column->GetIndex(), column);
  level->SetSortOrder(level->GetSortOrder() == soAscEh ? soDescEh : soAscEh);
  SetCurGroupNodeVisibleAncestor(curGroupDataNode_, false);
  Invalidate();
}

// ---- The panel's settings ----

TDBGridEhGroupingPanelEh* TDBGridEhDataGroupsEh::GetGroupPanel() const {
  // Created at the first request, so a grid whose panel settings are never asked for has no such
  // object.
  if (!groupPanel_) groupPanel_ = std::make_unique<TDBGridEhGroupingPanelEh>(GetGrid());
  return groupPanel_.get();
}

void TDBGridEhGroupingPanelEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TDBGridEhGroupingPanelEh*>(source)) {
    SetColor(other->color_);
    return;
  }
  TPersistent::Assign(source);
}

void TDBGridEhGroupingPanelEh::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  grid_->Invalidate();
}

// clDefault means that no colour was chosen: the grid style's panel colour is used, or the button
// face when the grid has no style.
TColor TDBGridEhGroupingPanelEh::ActualColor() const {
  if (color_ != clDefault) return color_;
  return grid_->GetStyle() ? grid_->GetStyle()->GetGroupPanelColor(grid_) : clBtnFace;
}
