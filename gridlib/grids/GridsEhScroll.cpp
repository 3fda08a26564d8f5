// Base grid scrolling and boundary layout: the zones of each axis, the scroll positions by pixel and by
// cell, the grid's own scroll-bar panels (64-bit positions scaled onto the 32-bit bars), the wheel, the
// timed auto-scroll and bringing a cell into view.
#include <algorithm>

#include "gridlib/grids/GridsEh.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Layout ----

void TCustomGridEh::CheckUpdateAxes() {
  // Brings the cell position arrays of both axes up to date; code that reads positions or
  // boundaries depends on them.
  horzAxis_->CheckUpdateRolCelPosArr();
  vertAxis_->CheckUpdateRolCelPosArr();
}

// True only if neither axis has an outdated position array. The size change handlers ask this
// before they move the editor.
bool TCustomGridEh::AxesPositionsValid() const {
  return !horzAxis_->GetRolLocCelPosArrObsolete() && !vertAxis_->GetRolLocCelPosArrObsolete();
}

// Divides one axis into its zones. From 0 to 400 without indents, with 50 pixels of fixed cells
// and 60 of contra cells plus a 1 pixel line, the fixed boundary is 50 and the contra start 339;
// the rolling zone lies between. Scroll bars are not counted yet.
void TGridAxisDataEh::LayOut(Integer winStart, Integer winStop, Integer startIndent, Integer stopIndent,
                             Integer contraExtra) {
  winClientBoundSta_ = winStart;
  winClientBoundSto_ = winStop;
  gridClientStart_ = winStart + startIndent;
  gridClientStop_ = winStop - stopIndent;
  Integer contraLen = 0;
  for (Integer i = 0; i < GetContraCelCount(); ++i) contraLen += GetContraCelLens(i);
  // The boundary line takes room only if there are contra cells for it to separate.
  if (GetContraCelCount() > 0) contraLen += contraExtra;
  contraLen_ = contraLen;
  contraStart_ = gridClientStop_ - contraLen;
  fixedBoundary_ = gridClientStart_ + GetFixedCelPos(GetFixedCelCount());
  Integer frozen = 0;
  // Frozen cells are the last of the fixed ones, so the sum runs over the tail. The lower bound of
  // 0 keeps the index valid if more cells are frozen than fixed.
  for (Integer i = std::max(0, GetFixedCelCount() - GetFrozenCelCount()); i < GetFixedCelCount(); ++i)
    frozen += GetFixedCelLens(i);
  frozenLen_ = frozen;
}

// Moves the end of the grid and the contra zone together, so the rolling zone alone shrinks. Fixed
// cells stay put.
void TGridAxisDataEh::TakeRoom(Integer size) {
  gridClientStop_ -= size;
  contraStart_ -= size;
}

// Rebuilds the layout from the window size inwards. The order counts: zones first, then the scroll
// bars' room, then positions limited to the room that is left, and only then the last visible
// cells, the bars and the editor.
void TCustomGridEh::UpdateBoundaries() {
  if (IsBoundariesUpdating() || GetComponentState().Contains(csLoading) || !horzAxis_ || !vertAxis_ ||
      !outBoundaryData_ || !horzScrollBar_ || !vertScrollBar_)
    return;
  // The early return above sees this state, so a call made from within the update does not start a
  // second one. The guard ends it on an exception as well.
  BeginBoundariesUpdate();
  auto end = MakeScopeExit([this] { EndBoundariesUpdate(); });
  // Without a window there is no client rectangle, so the control's own size stands in and the
  // layout can still be computed.
  winClientBoundary_ = HandleAllocated() ? GetClientRect() : TRect(0, 0, GetWidth(), GetHeight());
  const Integer lineWidth = gridLineWidth_;
  horzAxis_->LayOut(winClientBoundary_.Left, winClientBoundary_.Right, outBoundaryData_->GetLeftIndent(),
                    outBoundaryData_->GetRightIndent(),
                    options_.Contains(goContraVertBoundaryLineEh) ? lineWidth : 0);
  vertAxis_->LayOut(winClientBoundary_.Top, winClientBoundary_.Bottom, outBoundaryData_->GetTopIndent(),
                    outBoundaryData_->GetBottomIndent(),
                    options_.Contains(goContraHorzBoundaryLineEh) ? lineWidth : 0);
  ApplyScrollBarRoom();
  ClampScrollPositions(!horzScrollBar_->GetSmoothStep(), !vertScrollBar_->GetSmoothStep());
  horzAxis_->UpdateLastVisCells();
  vertAxis_->UpdateLastVisCells();
  UpdateScrollBars();
  if (inplaceEdit_) UpdateEdit();
  Invalidate();
}

// The horizontal bar takes height and the vertical one takes width, so each can make the other
// necessary. Where a bar shows on overflow, 290 pixels of rows fit into 300, but not into the 283
// left by a 17 pixel horizontal bar.
void TCustomGridEh::ApplyScrollBarRoom() {
  horzAxis_->CheckUpdateRolCelPosArr();
  vertAxis_->CheckUpdateRolCelPosArr();
  // The second bar's test sees the room the first one took.
  if (horzScrollBar_->IsScrollBarShowing()) {
    vertAxis_->TakeRoom(horzScrollBar_->ActualSize());
    if (vertScrollBar_->IsScrollBarShowing()) horzAxis_->TakeRoom(vertScrollBar_->ActualSize());
  } else if (vertScrollBar_->IsScrollBarShowing()) {
    // The horizontal bar was not needed at full width, so it is asked again now that the vertical
    // bar has narrowed the grid.
    horzAxis_->TakeRoom(vertScrollBar_->ActualSize());
    if (horzScrollBar_->IsScrollBarShowing()) vertAxis_->TakeRoom(horzScrollBar_->ActualSize());
  }
}

// Brings both positions back into range after a change of size. An aligned axis also moves back to
// the start of the cell it is in: with cells of 20 pixels, position 50 becomes 40.
void TCustomGridEh::ClampScrollPositions(bool horzAlign, bool vertAlign) {
  for (TGridAxisDataEh* axis : {horzAxis_.get(), vertAxis_.get()}) {
    const bool align = axis == horzAxis_.get() ? horzAlign : vertAlign;
    Int64 pos = axis->CheckRolStartVisPos(axis->GetRolStartVisPos());
    // Both ends are exempt from aligning: position 0 is a cell start already, and the end position
    // must stay so that the last cell can finish flush with the zone.
    if (align && axis->GetRolCelCount() > 0 && pos > 0 && pos < axis->GetRolLen() - axis->GetRolClientLen()) {
      Integer cel = 0, ofs = 0;
      axis->RolCellAtPos(pos, cel, ofs);
      pos = axis->GetRolLocCelPosArr(cel);
    }
    if (pos != axis->GetRolStartVisPos()) {
      // The field is written directly, without the setter, as this runs inside a layout update.
      // UpdateVisCells is called in either case because the zone may have changed size while the
      // position held.
      axis->rolStartVisPos_ = pos;
      axis->UpdateVisCells();
    } else {
      axis->UpdateVisCells();
    }
  }
}

void TCustomGridEh::ColWidthsChanged() {
  // With outdated positions the editor would be placed wrongly, so it is left where it is.
  if (AxesPositionsValid()) UpdateEdit();
}

void TCustomGridEh::RowHeightsChanged() {
  if (AxesPositionsValid()) UpdateEdit();
}

Integer TCustomGridEh::VertScrollStep() {
  // One step is a twentieth of the rolling zone: 400 pixels give 20. A zone under 20 pixels
  // divides to 0, and a step of 0 would not scroll.
  const Integer step = (vertAxis_->GetContraStart() - vertAxis_->GetFixedBoundary()) / 20;
  return step == 0 ? 1 : step;
}

// ---- Positions ----

void TCustomGridEh::SetLeftPos(Int64 value) {
  // The value goes through CheckRolStartVisPos first, so callers such as the wheel may add or
  // subtract a step without testing the ends.
  horzAxis_->SetRolStartVisPos(horzAxis_->CheckRolStartVisPos(value));
}
void TCustomGridEh::SetTopPos(Int64 value) {
  vertAxis_->SetRolStartVisPos(vertAxis_->CheckRolStartVisPos(value));
}

void TCustomGridEh::SetLeftCol(Integer value) {
  // The value is a grid column, counted from the first fixed one, while the axis counts rolling
  // cells from 0. With 2 fixed columns, column 7 is rolling cell 5.
  horzAxis_->SetRolStartVisPos(
      horzAxis_->CheckRolStartVisPos(horzAxis_->GetRolLocCelPosArr(value - GetFixedColCount())));
}

void TCustomGridEh::SetTopRow(Integer value) {
  vertAxis_->SetRolStartVisPos(
      vertAxis_->CheckRolStartVisPos(vertAxis_->GetRolLocCelPosArr(value - GetFixedRowCount())));
}

// ---- Scroll bars: 64-bit positions on 32-bit bars ----

namespace {
// Bars count at most this far; longer axes are scaled down and mapped back.
constexpr Int64 kBarRange = TScrollRange64::kBarMax;
}  // namespace

// Positions run from 0 to the length - 1. While that fits the bar they pass unchanged; a longer
// axis is scaled, so neighbouring pixels may share one bar position.
Integer TCustomGridEh::AxisPosToBar(TGridAxisDataEh* axis, Int64 pos) {
  const Int64 max = axis->GetRolLen() - 1;
  if (max <= kBarRange) return static_cast<Integer>(pos);
  return TScrollRange64(0, max).ToBar(pos);
}

// The way back from AxisPosToBar, needed when the user drags the thumb. On a scaled axis the
// result is only as fine as the scale.
Int64 TCustomGridEh::BarPosToAxis(TGridAxisDataEh* axis, Integer barPos) {
  const Int64 max = axis->GetRolLen() - 1;
  if (max <= kBarRange) return barPos;
  const TScrollRange64 range(0, max);
  // The thumb at the end of its track is the last page, whatever the rounding of the scale.
  const Integer barPage = AxisPosToBar(axis, axis->GetRolClientLen());
  // A bar's thumb can go no further than its maximum - page + 1. With a maximum of 1000 and a page
  // of 100, positions from 901 on give the exact last page, so rounding cannot leave the final
  // cells out of reach.
  if (barPos >= range.BarMax() - barPage + 1) return axis->GetRolLen() - axis->GetRolClientLen();
  return range.FromBar(barPos);
}

void TCustomGridEh::CalcHorzScrollBarParams(Integer& position, Integer& min, Integer& pageSize,
                                            Integer& max) {
  TGridAxisDataEh* a = horzAxis_.get();
  const Int64 len = a->GetRolLen();
  position = AxisPosToBar(a, a->GetRolStartVisPos());
  min = 0;
  // An empty axis has no last position, so the maximum is set apart; the vertical bar uses -1 in
  // this case.
  max = len > 0 ? AxisPosToBar(a, len - 1) : 0;
  pageSize = AxisPosToBar(a, a->GetRolClientLen());
  if (UseRightToLeftAlignment()) position += pageSize;
}

void TCustomGridEh::CalcVertScrollBarParams(Integer& position, Integer& min, Integer& pageSize,
                                            Integer& max) {
  TGridAxisDataEh* a = vertAxis_.get();
  const Int64 len = a->GetRolLen();
  position = AxisPosToBar(a, a->GetRolStartVisPos());
  min = 0;
  max = len > 0 ? AxisPosToBar(a, len - 1) : -1;
  pageSize = AxisPosToBar(a, a->GetRolClientLen());
}

// Recomputes both bars from the axes and then places their panels. Without the two panels it does
// nothing.
void TCustomGridEh::UpdateScrollBars() {
  if (!horzScrollBarPanelControl_ || !vertScrollBarPanelControl_) return;
  // The bars' own numbers are the start; the grid's answers overwrite what they give.
  for (TGridScrollBarEh* bar : {horzScrollBar_.get(), vertScrollBar_.get()}) {
    Integer pos = 0, min = 0, page = 0, max = 0;
    // Mind the argument order: this call takes max before page, whereas the Calc methods and
    // SetScrollBarParams take page before max.
    bar->GetScrollBarParams(pos, min, max, page);
    if (bar == horzScrollBar_.get())
      CalcHorzScrollBarParams(pos, min, page, max);
    else
      CalcVertScrollBarParams(pos, min, page, max);
    bar->SetScrollBarParams(pos, min, page, max);
  }
  UpdateScrollBarPanels();
}

// Places the two bars, the corner between them and the size grip along the client edges. v and h
// are the bars' thicknesses, w and c the corner's width and height, and t and l the room left for
// a grip at the top or the left.
void TCustomGridEh::UpdateScrollBarPanels() {
  if (!HandleAllocated() || !cornerScrollBarPanelControl_ || !extraSizeGripControl_) return;
  const bool horzShows = horzScrollBar_->IsScrollBarShowing();
  const bool vertShows = vertScrollBar_->IsScrollBarShowing();
  const Integer v = vertShows ? vertScrollBar_->ActualSize() : 0;
  const Integer h = horzShows ? horzScrollBar_->ActualSize() : 0;
  const bool rtl = UseRightToLeftAlignment();
  Integer w = 0, c = 0, t = 0, l = 0;
  const Integer cw = GetClientWidth(), ch = GetClientHeight();
  if (sizeGripPostion_ == sgpBottomRight) {
    extraSizeGripControl_->SetVisible(false);
    cornerScrollBarPanelControl_->SetGripActiveStatus(sizeGripAlwaysShow_ ? gasAlwaysEh : gasAutoEh);
    // The corner panel has a size only when both bars meet there or the grip is to show
    // regardless. Otherwise it stays at 0 by 0 and the bars reach the edge.
    if ((horzShows && vertShows) || sizeGripAlwaysShow_) {
      w = vertScrollBar_->ActualSize();
      c = horzScrollBar_->ActualScrollBarBoxSize();
    }
    cornerScrollBarPanelControl_->SetPosition(rtl ? sgpBottomLeft : sgpBottomRight);
  } else {
    cornerScrollBarPanelControl_->SetGripActiveStatus(gasNeverEh);
    extraSizeGripControl_->SetGripActiveStatus(gasAlwaysEh);
    extraSizeGripControl_->SetPosition(rtl ? MirrorSizeGripPositionEh(sizeGripPostion_) : sizeGripPostion_);
    const Integer hs = horzScrollBar_->ActualSize(), vs = vertScrollBar_->ActualSize();
    switch (sizeGripPostion_) {
      case sgpTopLeft:
        extraSizeGripControl_->SetBounds(0, 0, hs, vs);
        extraSizeGripControl_->SetTriangleWindow(true);
        break;
      case sgpTopRight:
        extraSizeGripControl_->SetBounds(cw - hs, 0, hs, vs);
        extraSizeGripControl_->SetTriangleWindow(!vertShows);
        t = vs;
        break;
      default:
        extraSizeGripControl_->SetBounds(0, ch - vs, hs, vs);
        extraSizeGripControl_->SetTriangleWindow(!horzShows);
        l = vs;
        break;
    }
    extraSizeGripControl_->SetVisible(true);
  }
  if (!rtl) {
    vertScrollBarPanelControl_->SetBounds(cw - v, t, v, ch - c - t);
    horzScrollBarPanelControl_->SetBounds(l, ch - h, cw - w - t, h);
    cornerScrollBarPanelControl_->SetBounds(cw - w, ch - c, w, c);
  } else {
    // Right to left the vertical bar stands at the left edge, and the horizontal one starts after
    // it.
    vertScrollBarPanelControl_->SetBounds(0, 0, v, ch - c - t);
    horzScrollBarPanelControl_->SetBounds(v, ch - h, cw - v, h);
    cornerScrollBarPanelControl_->SetBounds(0, ch - c, w, c);
  }
  // The panels stay visible even when a bar is not showing; such a panel has thickness 0 from the
  // bounds set above.
  horzScrollBarPanelControl_->SetVisible(true);
  vertScrollBarPanelControl_->SetVisible(true);
  cornerScrollBarPanelControl_->SetVisible(true);
  horzScrollBarPanelControl_->SetKeepMaxSizeInDefault(horzScrollBar_->IsKeepMaxSizeInDefault());
  vertScrollBarPanelControl_->SetKeepMaxSizeInDefault(vertScrollBar_->IsKeepMaxSizeInDefault());
  cornerScrollBarPanelControl_->SetTriangleWindow(!horzShows && !vertShows && sizeGripAlwaysShow_);
  if (horzShows != horzScrollBarIsShowing_ || vertShows != vertScrollBarIsShowing_) {
    // The new state is stored before the notification, so a layout update started by it compares
    // with the current values and does not notify again.
    horzScrollBarIsShowing_ = horzShows;
    vertScrollBarIsShowing_ = vertShows;
    ScrollBarPanelsChanged();
  }
}

// ---- Scroll codes ----

void TCustomGridEh::ScrollBarScroll(Integer kind, Integer scrollCode, bool fromScrollBar, Integer pos) {
  // Kind 1 is SB_VERT, and vertical scrolling needs no mirroring.
  if (kind == 1) {
    VertScroll(scrollCode, pos);
    return;
  }
  // Only codes that come from the bar itself are turned round, as its left end stands for the last
  // columns. Calls from code already mean logical directions.
  if (fromScrollBar && UseRightToLeftAlignment()) {
    static const Integer mirror[] = {SB_LINEDOWN,      SB_LINEUP,     SB_PAGEDOWN, SB_PAGEUP,
                                     SB_THUMBPOSITION, SB_THUMBTRACK, SB_BOTTOM,   SB_TOP};
    // The table is indexed by the code, from SB_LINEUP = 0 to SB_BOTTOM = 7. Codes beyond it, such
    // as SB_ENDSCROLL, pass unchanged.
    if (scrollCode >= 0 && scrollCode <= SB_BOTTOM) scrollCode = mirror[scrollCode];
    if (scrollCode == SB_THUMBPOSITION || scrollCode == SB_THUMBTRACK) {
      Integer p = 0, min = 0, page = 0, max = 0;
      CalcHorzScrollBarParams(p, min, page, max);
      // Counts the thumb from the other end. With a maximum of 999 and a page of 200, bar position
      // 0 becomes 800 and 800 becomes 0.
      pos = max - pos - page + 1;
    }
  }
  HorzScroll(scrollCode, pos);
}

void TCustomGridEh::HorzScroll(Integer scrollCode, Integer pos) {
  ScrollAxisByCode(horzAxis_.get(), horzScrollBar_.get(), scrollCode, pos, true);
}

void TCustomGridEh::VertScroll(Integer scrollCode, Integer pos) {
  ScrollAxisByCode(vertAxis_.get(), vertScrollBar_.get(), scrollCode, pos, false);
}

// Turns a scroll code into a new position. A smooth bar works in pixels; otherwise the target is a
// cell that becomes the first visible one.
void TCustomGridEh::ScrollAxisByCode(TGridAxisDataEh* axis, TGridScrollBarEh* bar, Integer scrollCode,
                                     Integer pos, bool /*horz*/) {
  if (axis->GetRolCelCount() == 0) return;
  const bool thumb = scrollCode == SB_THUMBPOSITION || scrollCode == SB_THUMBTRACK;
  // A bar without tracking ignores the drag and moves the grid when the thumb is let go, through
  // SB_THUMBPOSITION.
  if (scrollCode == SB_THUMBTRACK && !bar->GetTracking()) return;
  const Int64 thumbPos = thumb ? BarPosToAxis(axis, pos) : 0;
  const Int64 cur = axis->GetRolStartVisPos();
  const Int64 client = axis->GetRolClientLen();
  if (bar->GetSmoothStep()) {
    Int64 p = cur;
    switch (scrollCode) {
      case SB_LINEUP:
        p = cur - axis->GetScrollStep();
        break;
      case SB_LINEDOWN:
        p = cur + axis->GetScrollStep();
        break;
      case SB_PAGEUP:
        p = cur - client;
        break;
      case SB_PAGEDOWN:
        p = cur + client;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        p = thumbPos;
        break;
      case SB_TOP:
        p = 0;
        break;
      case SB_BOTTOM:
        // Deliberately beyond the end; CheckRolStartVisPos below brings it back to the last valid
        // position.
        p = cur + axis->GetRolLen();
        break;
      default:
        return;
    }
    axis->SetRolStartVisPos(axis->CheckRolStartVisPos(p));
    return;
  }
  Integer cel = axis->GetRolStartVisCel();
  switch (scrollCode) {
    case SB_LINEUP:
      // If the first cell is partly scrolled away, line up shows it whole before going further:
      // cell 5 with offset 12 stays cell 5, with offset 0 it becomes cell 4.
      cel = axis->GetRolStartVisCelOfst() <= 0 ? cel - 1 : cel;
      break;
    case SB_LINEDOWN:
      cel = cel + 1;
      break;
    case SB_PAGEUP: {
      Integer ofs = 0;
      // One page back, then on to the next whole cell. With cells of 20 pixels, position 200 and a
      // zone of 90, the target 110 lies inside cell 5, so cell 6 comes first.
      axis->RolCellAtPos(std::max<Int64>(0, cur - client), cel, ofs);
      if (ofs > 0) ++cel;
      break;
    }
    case SB_PAGEDOWN: {
      const Integer last = axis->GetRolLastVisCel();
      // A cell cut off at the end of the page becomes the first of the next, so that it is seen
      // whole; if it was fully visible, the page starts after it.
      cel = axis->GetRolLastFullVisCel() == last ? last + 1 : last;
      break;
    }
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // A thumb on the last page asks for the last cell, as rounding to the nearest cell could
      // stop short of the end.
      if (thumbPos >= axis->GetRolLen() - client) {
        cel = axis->GetRolCelCount() - 1;
        break;
      }
      Integer ofs = 0;
      axis->RolCellAtPos(thumbPos, cel, ofs);
      // Past the middle of a cell the next one is taken: in a cell of 20 pixels, offset 10 stays
      // and 11 moves on.
      if (ofs > axis->GetRolCelLens(cel) / 2) ++cel;
      break;
    }
    case SB_TOP:
      cel = 0;
      break;
    case SB_BOTTOM:
      cel = axis->GetRolCelCount();
      break;
    default:
      return;
  }
  // cel may be -1 after a line up at the top, or the cell count after SB_BOTTOM; it is passed on
  // here without a range check.
  axis->SafeSetRolStartVisCel(cel, sstByPixelEh);
}

// ---- Repaint after a position change ----

void TCustomGridEh::AxisScrollPosChanged(TGridAxisDataEh* axis, Int64 oldPos) {
  // Passes the unchanged axis's current position as its old one, so ScrollPosChanged can see which
  // direction moved.
  if (axis == horzAxis_.get())
    ScrollPosChanged(oldPos, vertAxis_->GetRolStartVisPos());
  else
    ScrollPosChanged(horzAxis_->GetRolStartVisPos(), oldPos);
}

// Moves the pixels that can be reused and invalidates the rest. The bars are updated even without
// a window; the remaining steps need one.
void TCustomGridEh::ScrollPosChanged(Int64 oldLeftPos, Int64 oldTopPos) {
  UpdateScrollBars();
  if (!HandleAllocated()) return;
  if (editorMode_ && inplaceEdit_ && CanEditShow()) UpdateEdit();
  // The cells have moved under a resting mouse, so the hot cell is found again. During a mouse
  // capture this is left alone.
  if (!IsPaintLocked() && !IsBoundariesUpdating() && !::GetCapture()) {
    const TPoint p = ScreenToClient(Mouse->GetCursorPos());
    UpdateHotTrackInfo(p.X, p.Y);
  }
  // Runs after the window has been scrolled or invalidated, whichever of the paths below is taken.
  auto scrolled = MakeScopeExit([this] { Scrolled(); });
  // Shifting the window's pixels would drag the background along with the cells, so everything is
  // repainted.
  if (IsBackgroundShowing()) {
    Invalidate();
    return;
  }
  TGridAxisDataEh& h = *horzAxis_;
  TGridAxisDataEh& v = *vertAxis_;
  const Integer cw = GetClientWidth();
  // Distances are 64-bit: a jump longer than the zone repaints it instead of moving pixels.
  if (v.GetRolStartVisPos() == oldTopPos) {
    // Going from 100 to 130 gives -30: the content moves 30 pixels towards the start. The area
    // includes the fixed and contra rows, which scroll sideways with the data.
    const Int64 dx = oldLeftPos - h.GetRolStartVisPos();
    TRect r(h.GetFixedBoundary(), v.GetGridClientStart(), h.GetRolInClientBoundary(), v.GetGridClientStop());
    if (UseRightToLeftAlignment())
      r = TRect(cw - h.GetGridClientStop(), v.GetGridClientStart(), cw - h.GetFixedBoundary(),
                v.GetGridClientStop());
    // Window coordinates are not mirrored, so the direction is reversed right to left. The
    // narrowed value is used only if the 64-bit distance passes the next test.
    const Integer d = static_cast<Integer>(UseRightToLeftAlignment() ? -dx : dx);
    if (dx > -r.Width() && dx < r.Width())
      ScrollWindowEx(GetHandle(), d, 0, &r, &r, nullptr, nullptr, SW_INVALIDATE);
    else
      ::InvalidateRect(GetHandle(), &r, false);
  } else if (h.GetRolStartVisPos() == oldLeftPos) {
    const Int64 dy = oldTopPos - v.GetRolStartVisPos();
    // The fixed and contra columns move with the rows, so the area spans the grid's full width,
    // but it stops short of the fixed and contra rows.
    TRect r(h.GetGridClientStart(), v.GetFixedBoundary(), h.GetGridClientStop(), v.GetContraStart());
    if (UseRightToLeftAlignment())
      r = TRect(cw - h.GetGridClientStop(), r.Top, cw - h.GetGridClientStart(), r.Bottom);
    if (dy > -r.Height() && dy < r.Height())
      ScrollWindowEx(GetHandle(), 0, static_cast<Integer>(dy), &r, &r, nullptr, nullptr, SW_INVALIDATE);
    else
      ::InvalidateRect(GetHandle(), &r, false);
  } else {
    Invalidate();
  }
}

// ---- Bringing a cell into view ----

void TCustomGridEh::ScrollCellIntoView(TGridCoord cell, bool horz, bool vert) {
  if (!HandleAllocated()) return;
  // Whole 64-bit positions: the low 32 bits lose every row past 2^31 pixels.
  const auto target = [](TGridAxisDataEh* axis, Integer index, bool smooth, Int64& pos) {
    const Integer local = index - axis->GetFixedCelCount();
    pos = axis->GetRolStartVisPos();
    // Fixed and contra cells lie outside the rolling zone, and no scrolling can bring them into
    // view.
    if (local < 0 || local >= axis->GetRolCelCount()) return false;
    const Int64 p = axis->GetRolLocCelPosArr(local);
    const Int64 len = axis->GetRolCelLens(local);
    const Int64 zone = axis->GetContraStart() - axis->GetFixedBoundary();
    // Scrolls as little as possible. In a zone of 100 from position 0, a cell at 130 of length 20
    // needs position 50. A cell longer than the zone is shown from its start, which is what the
    // minimum is for.
    Int64 np = pos;
    if (p < pos)
      np = p;
    else if (p + len > pos + zone)
      np = std::min(p, p + len - zone);
    if (np == pos) return false;
    // Without smooth scrolling the position must fall on a cell start. It is rounded up, as
    // rounding down would cut off the target's end: with cells of 20 pixels, 50 becomes 60, and
    // the cell from 130 to 150 is still inside 60 to 160.
    Integer cel = 0, ofs = 0;
    axis->RolCellAtPos(np, cel, ofs);
    if (!smooth && ofs != 0)
      np = np > p ? axis->GetRolLocCelPosArr(cel) : axis->GetRolLocCelPosArr(cel) + axis->GetRolCelLens(cel);
    pos = std::clamp<Int64>(np, 0, axis->GetRolLen());
    return true;
  };
  Int64 pos = 0;
  if (horz && target(horzAxis_.get(), cell.X, IsSmoothHorzScroll(), pos)) horzAxis_->SetRolStartVisPos(pos);
  if (vert && target(vertAxis_.get(), cell.Y, IsSmoothVertScroll(), pos)) vertAxis_->SetRolStartVisPos(pos);
}

// ---- Wheel ----

bool TCustomGridEh::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelDown) {
    // The event comes first and can take over the wheel entirely by setting handled.
    OnMouseWheelDown(this, shift, mousePos, handled);
    if (handled) return true;
  }
  TGridAxisDataEh& v = *vertAxis_;
  // With no rolling rows the wheel still counts as handled.
  if (v.GetRolCelCount() == 0) return true;
  if (IsSmoothVertScroll()) {
    // Ctrl turns a wheel step into a whole page, here as in the cell-wise branch below.
    SetTopPos(GetTopPos() + (shift.Contains(ssCtrl) ? v.GetRolClientLen() : WheelScrollStep()));
    return true;
  }
  Integer cel = v.GetRolStartVisCel() + 1;
  if (shift.Contains(ssCtrl)) {
    const Integer last = v.GetRolLastVisCel();
    cel = v.GetRolLastFullVisCel() == last ? last + 1 : last;
  }
  v.SafeSetRolStartVisCel(cel, sstByCellEh);
  return true;
}

bool TCustomGridEh::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelUp) {
    OnMouseWheelUp(this, shift, mousePos, handled);
    if (handled) return true;
  }
  TGridAxisDataEh& v = *vertAxis_;
  if (v.GetRolCelCount() == 0) return true;
  if (IsSmoothVertScroll()) {
    SetTopPos(GetTopPos() - (shift.Contains(ssCtrl) ? v.GetRolClientLen() : WheelScrollStep()));
    return true;
  }
  // A partly hidden first row is brought into full view before the wheel moves on to the row
  // above.
  Integer cel = v.GetRolStartVisCelOfst() <= 0 ? v.GetRolStartVisCel() - 1 : v.GetRolStartVisCel();
  if (shift.Contains(ssCtrl)) {
    Integer ofs = 0;
    // The same page rule as for SB_PAGEUP: go back one zone length, held at 0, and start with the
    // next row if that lands inside one.
    v.RolCellAtPos(std::max<Int64>(0, GetTopPos() - v.GetRolClientLen()), cel, ofs);
    if (ofs > 0) ++cel;
  }
  v.SafeSetRolStartVisCel(cel, sstByPixelEh);
  return true;
}

// ---- Timer ----

void TCustomGridEh::SetTimerActive(bool active, Integer interval) {
  // A timer with interval 0 would not fire, so 0 becomes 1 millisecond. Switching off leaves the
  // interval as it is.
  if (active) gridTimer_->SetInterval(interval == 0 ? 1 : static_cast<Cardinal>(interval));
  gridTimer_->SetEnabled(active);
}

void TCustomGridEh::TimedScroll(TObject* /*sender*/) {
  if (!HandleAllocated()) return;
  // The cursor is read afresh because a mouse held still outside the cells sends no move messages,
  // yet scrolling has to go on.
  const TPoint p = ScreenToClient(Mouse->GetCursorPos());
  if (gridState_ == gsSelectingEh) {
    // A set of direction bits: 1 towards the first column, 2 towards the last, 4 up and 8 down.
    // Beyond the top leading corner the result is 5, which moves both ways at once.
    Integer flags = 0;
    const Integer cw = GetClientWidth();
    const Integer hFixed = horzAxis_->GetFixedBoundary(), hContra = horzAxis_->GetContraStart();
    if (!UseRightToLeftAlignment()) {
      if (p.X < hFixed) flags |= 1;
      if (p.X > hContra) flags |= 2;
    } else {
      // The pointer is in window coordinates, so the boundaries are mirrored instead; the bits
      // keep their logical meaning.
      if (p.X < cw - hContra) flags |= 2;
      if (p.X > cw - hFixed) flags |= 1;
    }
    if (p.Y < vertAxis_->GetFixedBoundary()) flags |= 4;
    if (p.Y > vertAxis_->GetContraStart()) flags |= 8;
    if (flags) ShiftAnchorCell(flags);
    return;
  }
  if (gridState_ == gsColMovingEh) {
    // Taken before UpdateMoveTarget, since ColumnAutoScrollInterval needs the position from before
    // this tick.
    const Int64 oldLeft = GetLeftPos();
    const TGridCoord cell = MouseCoord(p.X, p.Y);
    UpdateMoveTarget(p.X, cell.X, p, false, horzAxis_.get());
    ColumnAutoScrollInterval(oldLeft);
  } else if (gridState_ == gsRowMovingEh) {
    const TGridCoord cell = MouseCoord(p.X, p.Y);
    UpdateMoveTarget(p.Y, cell.Y, p, true, vertAxis_.get());
  }
}
