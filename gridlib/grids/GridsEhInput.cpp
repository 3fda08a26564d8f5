// Base grid keyboard, mouse and selection: the current cell and the anchor, the key table, range
// selection with the mouse, cell click events, the cursor over sizing spots, hot tracking, focus and
// the window messages the grid answers itself.
#include <algorithm>

#include "gridlib/grids/GridsEh.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/ScopeGuard.h"

namespace {
// Windows sends a double click message in place of the second button-down message, so both the
// click routing and the replay in WndProc need to tell it apart.
bool IsDoubleClickMessage(UINT msg) {
  return msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}
}  // namespace

// ---- Current cell and anchor ----

void TCustomGridEh::MoveCurCell(Integer col, Integer row, bool scrollHorz, bool scrollVert) {
  if (col < 0 || col >= GetColCount() || row < 0 || row >= GetRowCount())
    throw EInvalidGridOperationEh(u"Grid index out of range");
  if (!CanSelectCell(col, row)) return;
  // The old selection, cell and range state are taken before curCell_ changes, since the
  // repainting and the notification below need them.
  const TGridRect oldSelection = GetSelection();
  const TGridCoord oldCurrent = curCell_;
  const bool hadRange = HasRangeSelection();
  // Closing the editor stores its text while it still knows its own cell. With an always visible
  // editor the text is stored later, when UpdateEdit finds that the current cell has changed.
  if (!options_.Contains(goAlwaysShowEditorEh)) HideEditor();
  curCell_ = {col, row};
  anchorCell_ = curCell_;
  if (scrollHorz || scrollVert) ScrollCellIntoView(curCell_, scrollHorz, scrollVert);
  // When a range appears or goes, the look of many cells can change, so the whole grid is
  // repainted. Otherwise the old and new cells are enough, or their full rows with row selection.
  if (hadRange != HasRangeSelection()) {
    Invalidate();
  } else {
    InvalidateCell(oldCurrent.X, oldCurrent.Y);
    InvalidateCell(col, row);
    if (options_.Contains(goRowSelectEh)) {
      InvalidateRow(oldCurrent.Y);
      InvalidateRow(row);
    }
  }
  SelectionChanged(oldSelection);
  CurrentCellMoved(oldCurrent);
}

void TCustomGridEh::FocusCell(Integer col, Integer row, bool /*moveAnchor*/) {
  MoveCurCell(col, row, true, true);
  // Runs after the move so that the editor is loaded for the new cell.
  UpdateEdit();
}

void TCustomGridEh::SetCol(Integer value) {
  if (value != curCell_.X) FocusCell(value, curCell_.Y, true);
}

void TCustomGridEh::SetRow(Integer value) {
  if (value != curCell_.Y) FocusCell(curCell_.X, value, true);
}

// Moves the far end of the selection while curCell_ stays. Limits are the full counts, so cells
// behind the normal columns and rows are allowed too. An unchanged anchor returns early, before
// the range check.
void TCustomGridEh::SetAnchorCell(Integer col, Integer row, bool /*show*/) {
  if (anchorCell_.X == col && anchorCell_.Y == row) return;
  if (col < 0 || col >= GetFullColCount() || row < 0 || row >= GetFullRowCount())
    throw EInvalidGridOperationEh(u"TCustomGridEh.SetAnchorCell: Grid index out of range");
  const TGridRect oldSelection = GetSelection();
  anchorCell_ = {col, row};
  ScrollCellIntoView(anchorCell_, true, true);
  SelectionChanged(oldSelection);
}

// The flags are bits and can be combined: 1 left, 2 right, 4 up, 8 down. A value of 10 goes one
// column right and one row down. At an edge that direction is ignored, and the anchor is set once
// for both axes.
void TCustomGridEh::ShiftAnchorCell(Integer flags) {
  TGridCoord a = anchorCell_;
  if ((flags & 1) && a.X > GetFixedColCount()) --a.X;
  if ((flags & 2) && a.X < GetColCount() - 1) ++a.X;
  if ((flags & 4) && a.Y > GetFixedRowCount()) --a.Y;
  if ((flags & 8) && a.Y < GetRowCount() - 1) ++a.Y;
  if (!(a == anchorCell_)) SetAnchorCell(a.X, a.Y, true);
}

void TCustomGridEh::SelectionChanged(TGridRect oldSelection) {
  // Both areas are repainted: the old one to remove its highlight where it no longer applies, the
  // new one to draw it.
  InvalidateRect(oldSelection);
  InvalidateRect(GetSelection());
}

// Looks from the wanted cell onward in the direction of travel for one that can be selected. From
// column 2 to 3 with column 3 refused, column 4 is tried next. If none is found the wanted cell is
// returned unchanged, possibly outside the grid; KeyDown clamps it and MoveCurCell refuses it if
// need be.
void TCustomGridEh::NextSelectableCell(Integer curCol, Integer curRow, Integer newCol, Integer newRow,
                                       TGridCoord& result) {
  result = {newCol, newRow};
  if (newCol > curCol) {
    for (Integer c = newCol; c <= GetColCount() - 1; ++c)
      if (CanSelectCell(c, newRow)) {
        result.X = c;
        break;
      }
  } else if (newCol < curCol) {
    for (Integer c = newCol; c >= 0; --c)
      if (CanSelectCell(c, newRow)) {
        result.X = c;
        break;
      }
  }
  if (newRow > curRow) {
    for (Integer r = newRow; r <= GetRowCount() - 1; ++r)
      if (CanSelectCell(newCol, r)) {
        result.Y = r;
        break;
      }
  } else if (newRow < curRow) {
    for (Integer r = newRow; r >= 0; --r)
      if (CanSelectCell(newCol, r)) {
        result.Y = r;
        break;
      }
  }
}

// ---- Keys ----

Integer TCustomGridEh::PageDownRow() {
  TGridAxisDataEh& v = *vertAxis_;
  const Int64 pos = v.GetRolStartVisPos(), client = v.GetRolClientLen();
  // Used when the rest of the rows fit in the current page: Page Down then goes to the last one.
  Integer target = v.GetRolCelCount() - 1;
  if (pos + client < v.GetRolLen()) {
    Integer cel = 0, ofs = 0;
    v.RolCellAtPos(pos + client, cel, ofs);
    const Int64 bound = pos + 2 * client;
    Integer last = -1;
    // Rows ending within the next page; binary search on the start positions keeps this cheap.
    for (Integer r = cel; r < v.GetRolCelCount(); ++r) {
      if (v.GetRolLocCelPosArr(r) + v.GetRolCelLens(r) > bound) break;
      last = r;
    }
    // A row taller than the page leaves last at -1, and that row itself becomes the target.
    target = last >= 0 ? last : cel;
  }
  target += GetFixedRowCount();
  // Guarantees progress when the page ends at or before the current row. The result may lie one
  // past the last row; KeyDown clamps it.
  if (target <= curCell_.Y && target < GetRowCount()) target = curCell_.Y + 1;
  return target;
}

Integer TCustomGridEh::PageUpRow() {
  TGridAxisDataEh& v = *vertAxis_;
  Integer cel = 0, ofs = 0;
  v.RolCellAtPos(std::max<Int64>(0, v.GetRolStartVisPos() - v.GetRolClientLen()), cel, ofs);
  // A row cut off at the top of the previous page is skipped. Scrolled to 300 with a client height
  // of 100 and rows of 30, position 200 lies 20 into row 6, so row 7 is taken, plus the fixed
  // rows.
  if (ofs > 0) ++cel;
  Integer target = cel + GetFixedRowCount();
  // Page Up also has to move at least one row when the current row is already at or above the
  // target.
  if (target >= curCell_.Y && target > 0) target = curCell_.Y - 1;
  return target;
}

void TCustomGridEh::KeyDown(Word& key, TShiftState shift) {
  inherited::KeyDown(key, shift);
  // An OnKeyDown handler can use up the key by setting it to 0.
  if (key == 0) return;
  // With right-to-left alignment the columns run the other way, so Left has to raise the column
  // index and Right to lower it.
  const Integer d = UseRightToLeftAlignment() ? -1 : 1;
  Integer x = curCell_.X, y = curCell_.Y;
  if (shift.Contains(ssShift) && options_.Contains(goRangeSelectEh)) {
    // Shift with range selection moves the anchor and leaves the current cell where it is, so the
    // range is always measured from the current cell.
    x = anchorCell_.X;
    y = anchorCell_.Y;
    switch (key) {
      case VK_LEFT:
        --x;
        break;
      case VK_UP:
        --y;
        break;
      case VK_RIGHT:
        ++x;
        break;
      case VK_DOWN:
        ++y;
        break;
      default:
        break;
    }
    // The anchor may go into the frozen columns and the contra columns, which lie outside the
    // normal scrolled range. With 3 fixed columns of which 2 are frozen, the lowest column is 1.
    x = std::clamp(x, GetFixedColCount() - GetFrozenColCount(), GetColCount() + GetContraColCount() - 1);
    y = std::clamp(y, GetFixedRowCount() - GetFrozenRowCount(), GetRowCount() + GetContraRowCount() - 1);
    SetAnchorCell(x, y, true);
    return;
  }
  if (key == VK_ESCAPE && editorMode_ && inplaceEdit_ && inplaceEdit_->Visible()) {
    // Esc gives the cell back the text it had when the editor took it.
    inplaceEdit_->Reset();
    // Has to follow Reset, because closing the editor stores whatever text it holds. In the other
    // order the changed text would end up in the cell.
    HideEditor();
    return;
  }
  TGridCoord next;
  if (shift.Contains(ssCtrl)) {
    switch (key) {
      case VK_PRIOR:
        y = GetTopRow();
        break;
      case VK_HOME:
        x = GetFixedColCount();
        y = GetFixedRowCount();
        if (UseRightToLeftAlignment()) Invalidate();
        break;
      case VK_END:
        x = GetColCount() - 1;
        y = GetRowCount() - 1;
        if (UseRightToLeftAlignment()) Invalidate();
        break;
      default:
        break;
    }
  } else {
    switch (key) {
      case VK_LEFT:
        if (options_.Contains(goRowSelectEh)) {
          // With row selection there is no current column to see, so Left and Right scroll
          // sideways and leave the current cell alone.
          HorzScroll(SB_LINEUP, 0);
          return;
        }
        NextSelectableCell(x, y, x - d, y, next);
        x = next.X;
        break;
      case VK_RIGHT:
        if (options_.Contains(goRowSelectEh)) {
          HorzScroll(SB_LINEDOWN, 0);
          return;
        }
        NextSelectableCell(x, y, x + d, y, next);
        x = next.X;
        break;
      case VK_UP:
        NextSelectableCell(x, y, x, y - 1, next);
        y = next.Y;
        break;
      case VK_DOWN:
        NextSelectableCell(x, y, x, y + 1, next);
        y = next.Y;
        break;
      case VK_PRIOR:
        y = PageUpRow();
        break;
      case VK_NEXT:
        y = PageDownRow();
        break;
      case VK_HOME:
        x = GetFixedColCount();
        break;
      case VK_END:
        x = GetColCount() - 1;
        break;
      case VK_TAB: {
        // Alt+Tab belongs to the system and must not move the cell.
        if (GetKeyState(VK_MENU) < 0) break;
        bool backward = shift.Contains(ssShift);
        do {
          if (backward) {
            --x;
            if (x < GetFixedColCount()) {
              x = GetColCount() - 1;
              --y;
              if (y < GetFixedRowCount()) y = GetRowCount() - 1;
            }
            backward = false;
            shift >> ssShift;
          } else {
            ++x;
            if (x >= GetColCount()) {
              // Tab runs past the last column into the next row and from the last row back to the
              // first. In a grid of 5 columns and 10 rows with one fixed of each, Tab in cell (4,
              // 9) goes to (1, 1).
              x = GetFixedColCount();
              ++y;
              if (y >= GetRowCount()) y = GetFixedRowCount();
            }
          }
        } while (!IsTabStopCol(x) && x != curCell_.X);
        break;
      }
      case VK_F2:
        SetEditorMode(true);
        break;
      default:
        break;
    }
  }
  // Catches every target computed above that lies outside the grid, such as the row past the end
  // from PageDownRow. Frozen cells stay reachable, other fixed cells do not.
  x = std::clamp(x, GetFixedColCount() - GetFrozenColCount(), GetColCount() - 1);
  y = std::clamp(y, GetFixedRowCount() - GetFrozenRowCount(), GetRowCount() - 1);
  if (x != curCell_.X || y != curCell_.Y) FocusCell(x, y, !shift.Contains(ssShift));
}

void TCustomGridEh::KeyPress(Char& key) {
  inherited::KeyPress(key);
  // Enter switches the editor on and off unless it is always visible. Setting the key to 0 also
  // tells the inner edit, which sends its characters through here, that Enter has been dealt with.
  if (options_.Contains(goEditingEh) && !options_.Contains(goAlwaysShowEditorEh) && key == u'\r') {
    if (editorMode_)
      HideEditor();
    else
      ShowEditor();
    key = 0;
  }
}

// ---- Mouse ----

void TCustomGridEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Stores and hides the open editor before the click is judged, but leaves editorMode_ on.
  HideInplaceEdit();
  if (!GetComponentState().Contains(csDesigning) && CanFocus()) {
    SetFocus();
    // Taking the focus can run handlers that pass it on to another control. The press is then
    // abandoned and the capture released, so that no drag starts.
    if (!IsActiveControl()) {
      SetMouseCapture(false);
      return;
    }
  }
  bool moving = false;
  // Protects against an exception after a move has begun: the marker would otherwise stay on the
  // screen. On the normal path it is released at the end, and the marker stays until MouseUp or
  // CancelMode.
  auto hideMarker = MakeScopeExit([&] {
    if (moving) HideMoveLine();
  });
  if (button == mbLeft && shift.Contains(ssDouble)) {
    DblClick();
  } else if (button == mbLeft) {
    Integer ofs = 0, pos = 0, index = -1;
    TGridStateEh state = gsNormalEh;
    CalcSizingState(x, y, ofs, pos, index, state);
    // A sizing spot wins over the cell below it, so starting to size a column neither selects a
    // cell nor opens the editor.
    if (state != gsNormalEh) {
      gridState_ = state;
      sizingIndex_ = index;
      sizingPos_ = pos;
      sizingOfs_ = ofs;
      // The position is mirrored for right-to-left: in a client width of 400, 120 becomes 280.
      // MouseUp mirrors it back before the new width is worked out.
      if (state == gsColSizingEh && UseRightToLeftAlignment()) sizingPos_ = GetClientWidth() - sizingPos_;
      InitSizingLinePos();
      DrawSizingLine();
      hideMarker.Release();
      return;
    }
    const TGridCoord cell = MouseCoord(x, y);
    // Frozen cells count as data here although they are part of the fixed counts. Other fixed
    // cells are left to the row and column moving below.
    const bool dataCell = cell.X >= GetFixedColCount() - GetFrozenColCount() && cell.X < GetColCount() &&
                          cell.Y >= GetFixedRowCount() - GetFrozenRowCount() && cell.Y < GetRowCount();
    if (dataCell) {
      const auto selectOrMove = [&] {
        // With range selection a press starts a drag. A plain press makes the cell both current
        // cell and anchor, while Shift leaves the current cell and just moves the anchor.
        if (options_.Contains(goRangeSelectEh)) {
          gridState_ = gsSelectingEh;
          SetTimerActive(true, 60);
          if (shift.Contains(ssShift)) {
            SetAnchorCell(cell.X, cell.Y, true);
            return;
          }
        }
        MoveCurCell(cell.X, cell.Y, true, true);
      };
      if (options_.Contains(goEditingEh)) {
        // A click on the current cell opens the editor. A click on another cell moves there first,
        // and the move ends edit mode unless the editor is always visible, so UpdateEdit usually
        // shows it just in that case.
        if (cell == curCell_)
          ShowEditor();
        else {
          selectOrMove();
          UpdateEdit();
        }
        Click();
      } else {
        selectOrMove();
      }
    } else if (options_.Contains(goRowMovingEh) && cell.X >= 0 && cell.X < GetFixedColCount() &&
               cell.Y >= GetFixedRowCount() && cell.Y < GetRowCount()) {
      moveFromIndex_ = moveToIndex_ = cell.Y;
      moveFromCellOriginDistance_ = x - CellRect(cell.X, cell.Y).Left;
      // The drag can be refused, and then neither the state nor the timer changes and the press
      // has no further effect.
      if (BeginRowDrag(moveFromIndex_, moveToIndex_, TPoint(x, y))) {
        gridState_ = gsRowMovingEh;
        moving = true;
        // Does the outstanding painting before the marker is drawn, so that it is not painted over
        // right away.
        Update();
        DrawMoveLine();
        SetTimerActive(true, 60);
      }
    } else if (options_.Contains(goColMovingEh) && cell.Y >= 0 && cell.Y < GetFixedRowCount() &&
               cell.X >= GetFixedColCount() && cell.X < GetColCount()) {
      // Copies are passed to the check, so the move below starts from the clicked column whatever
      // becomes of them.
      Integer origin = cell.X, destination = cell.X;
      if (IsColumnSelected(origin, destination, TPoint(x, y))) {
        BeginColMoving(cell.X, x, y);
        moving = true;
      }
    }
  }
  inherited::MouseDown(button, shift, x, y);
  hideMarker.Release();
}

// Extends the range to the cell under the pointer, up to the last fully visible column and row. If
// the pointer is outside on one axis, that axis keeps the anchor's value: with column 5 the last
// visible one and the anchor at (3, 2), a pointer over (7, 4) gives (3, 4). Outside on both axes
// nothing changes.
void TCustomGridEh::SelectingMouseMove(Integer x, Integer y) {
  TGridCoord cell = MouseCoord(x, y);
  const Integer firstCol = GetFixedColCount() - GetFrozenColCount();
  const Integer lastCol = std::min(GetLastFullVisibleCol(), GetColCount() - 1);
  const Integer firstRow = GetFixedRowCount() - GetFrozenRowCount();
  const Integer lastRow = std::min(GetLastFullVisibleRow(), GetRowCount() - 1);
  const bool colIn = cell.X >= firstCol && cell.X <= lastCol;
  const bool rowIn = cell.Y >= firstRow && cell.Y <= lastRow;
  if (!colIn && rowIn) cell.X = anchorCell_.X;
  if (!rowIn && colIn) cell.Y = anchorCell_.Y;
  if (!colIn && !rowIn) return;
  if (cell.X < 0 || cell.Y < 0) return;
  if (!(cell == anchorCell_)) SetAnchorCell(cell.X, cell.Y, true);
}

void TCustomGridEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  mouseMovePos_ = TPoint(x, y);
  switch (gridState_) {
    case gsRowSizingEh:
    case gsColSizingEh:
      // The first call takes the line away at the old position and the second draws it at the new
      // one, so sizingPos_ must change exactly between the two.
      DrawSizingLine();
      // sizingOfs_ is the distance between the press and the line; adding it keeps the line from
      // jumping to the pointer.
      sizingPos_ = (gridState_ == gsRowSizingEh ? y : x) + sizingOfs_;
      DrawSizingLine();
      break;
    case gsSelectingEh:
      SelectingMouseMove(x, y);
      break;
    case gsRowMovingEh:
    case gsColMovingEh:
      break;
    default:
      UpdateHotTrackInfo(x, y);
      break;
  }
  inherited::MouseMove(shift, x, y);
}

void TCustomGridEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // The state is reset last, so the branches below and the inherited handlers still see which
  // operation is ending. It is also reset if one of them throws.
  auto reset = MakeScopeExit([this] {
    gridState_ = gsNormalEh;
    Invalidate();
  });
  switch (gridState_) {
    case gsSelectingEh:
      // Takes in the final pointer position, which no move message may have reported yet.
      MouseMove(shift, x, y);
      SetTimerActive(false, 0);
      UpdateEdit();
      Click();
      break;
    case gsRowSizingEh:
    case gsColSizingEh: {
      // Removes the line while sizingPos_ still holds the place where it was drawn.
      DrawSizingLine();
      if (gridState_ == gsColSizingEh && UseRightToLeftAlignment())
        sizingPos_ = GetClientWidth() - sizingPos_;
      TGridAxisDataEh* axis = gridState_ == gsColSizingEh ? horzAxis_.get() : vertAxis_.get();
      const Integer len = CalcSizingCelLen(axis);
      // A length of 1 or less is ignored, so a line dragged onto or past the start of the cell
      // leaves the size unchanged.
      if (len > 1) {
        if (gridState_ == gsColSizingEh)
          ChangeColWidth(sizingIndex_, len);
        else
          ChangeRowHeight(sizingIndex_, len);
      }
      break;
    }
    case gsRowMovingEh: {
      HideMoveLine();
      SetTimerActive(false, 0);
      // EndRowDrag can still refuse the drop. A row let go at its own place is not moved.
      if (EndRowDrag(moveFromIndex_, moveToIndex_, TPoint(x, y)) && moveFromIndex_ != moveToIndex_)
        MoveRow(moveFromIndex_, moveToIndex_);
      UpdateEdit();
      break;
    }
    case gsColMovingEh: {
      // The column lands where it is let go: the target follows the pointer on the timer's ticks, and a
      // hand that lets go before the next one would drop it where the last tick saw the pointer. Past
      // the edges the ticks scroll, and their target stays.
      const Integer pos = UseRightToLeftAlignment() ? GetClientWidth() - x : x;
      if (pos >= horzAxis_->GetFixedBoundary() && pos < horzAxis_->GetGridClientStop())
        UpdateMoveTarget(x, MouseCoord(x, y).X, TPoint(x, y), false, horzAxis_.get());
      HideMoveLine();
      SetTimerActive(false, 0);
      // The check works on a copy, so the accepted target is used without changing moveToIndex_.
      Integer target = moveToIndex_;
      if (CheckMoveTarget(moveFromIndex_, target, TPoint(x, y)) && moveFromIndex_ != target)
        MoveColumn(moveFromIndex_, target);
      UpdateEdit();
      break;
    }
    default:
      UpdateEdit();
      break;
  }
  inherited::MouseUp(button, shift, x, y);
}

// Ends a drag that the system breaks off. The line or marker is removed and the timer stopped, but
// no size is changed and no row or column moved.
void TCustomGridEh::CancelMode() {
  switch (gridState_) {
    case gsSelectingEh:
      SetTimerActive(false, 0);
      break;
    case gsRowSizingEh:
    case gsColSizingEh:
      DrawSizingLine();
      break;
    case gsRowMovingEh:
    case gsColMovingEh:
      HideMoveLine();
      SetTimerActive(false, 0);
      break;
    default:
      break;
  }
  gridState_ = gsNormalEh;
  Invalidate();
}

// ---- Cell click events ----

void TCustomGridEh::CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift,
                                  const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  bool processed = false;
  // The handler can set processed to suppress the default action for this cell.
  if (OnCellMouseDown) OnCellMouseDown(this, cell, button, shift, cellMousePos.X, cellMousePos.Y, processed);
  if (!processed) DefaultCellMouseDown(cell, button, shift, cellRect, gridMousePos, cellMousePos);
}

void TCustomGridEh::CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                   const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  bool processed = false;
  if (OnCellMouseClick)
    OnCellMouseClick(this, cell, button, shift, cellMousePos.X, cellMousePos.Y, processed);
  if (!processed) DefaultCellMouseClick(cell, button, shift, cellRect, gridMousePos, cellMousePos);
}

// A release that ends sizing or moving is not a click on the cell below. Negative positions occur
// when the mouse was captured and let go outside the window.
bool TCustomGridEh::CanProcessCellClick(const TWMMouse& message) {
  return (gridState_ == gsNormalEh || gridState_ == gsSelectingEh) && message.XPos >= 0 && message.YPos >= 0;
}

// The result tells WndProc whether to treat the message as a double click. False makes it replay
// the message as a plain press; outside the cells it is true, so nothing is replayed.
bool TCustomGridEh::HandleCellDblClick(const TWMMouse& message) {
  const TMouseButton button =
      message.Msg == WM_LBUTTONDBLCLK ? mbLeft : (message.Msg == WM_RBUTTONDBLCLK ? mbRight : mbMiddle);
  TShiftState shift = KeysToShiftState(static_cast<Word>(message.Keys));
  shift << ssDouble;
  const TPoint p(message.XPos, message.YPos);
  const TGridCoord cell = MouseCoord(p.X, p.Y);
  if (cell.X < 0 || cell.Y < 0) return true;
  const TRect r = CellRect(cell.X, cell.Y);
  return CellMouseDblClick(cell, button, TPoint(p.X - r.Left, p.Y - r.Top), p, shift);
}

void TCustomGridEh::FireCellMouse(TWMMouse& message, TMouseButton button, bool isDown, bool isDouble) {
  const TPoint p(message.XPos, message.YPos);
  TShiftState shift = KeysToShiftState(static_cast<Word>(message.Keys));
  if (isDouble) shift << ssDouble;
  if (isDown) {
    mouseDownCell_ = MouseCoord(p.X, p.Y);
    if (mouseDownCell_.X < 0 && mouseDownCell_.Y < 0) {
      mouseDownCell_ = {-1, -1};
      return;
    }
    const TRect r = CellRect(mouseDownCell_.X, mouseDownCell_.Y);
    CellMouseDown(mouseDownCell_, button, shift, r, p, TPoint(p.X - r.Left, p.Y - r.Top));
    return;
  }
  const TGridCoord cell = MouseCoord(p.X, p.Y);
  // A click needs press and release in the same cell. Pressing in one cell and letting go over
  // another raises no click event.
  if (!(cell == mouseDownCell_) || mouseDownCell_.X < 0 || mouseDownCell_.Y < 0) return;
  const TRect r = CellRect(cell.X, cell.Y);
  CellMouseClick(cell, button, shift, r, p, TPoint(p.X - r.Left, p.Y - r.Top));
}

// ---- Cursor and hot tracking ----

TCursor TCustomGridEh::CalcCursorAt(TPoint point) {
  const TGridStateEh state = SizingStateAtPos(point.X, point.Y);
  if (state == gsRowSizingEh) return crVSplit;
  if (state == gsColSizingEh) return crHSplit;
  // The default value makes WndProc leave the cursor to the inherited handling.
  return crDefault;
}

void TCustomGridEh::UpdateHotTrackInfo(Integer x, Integer y) {
  if (GetComponentState().Contains(csDesigning)) return;
  const TGridCoord cell = MouseCoord(x, y);
  // The remembered cell may come from before the grid shrank, so it is checked against the current
  // counts before it is used.
  const auto inFull = [this](TGridCoord c) {
    return c.X >= 0 && c.Y >= 0 && c.X < GetFullColCount() && c.Y < GetFullRowCount();
  };
  if (IsHotTrackCell(cell.X, cell.Y)) {
    if (!(cell == hotTrackCell_)) {
      // The old cell is repainted before it is forgotten, to remove its highlight.
      if (inFull(hotTrackCell_)) InvalidateCell(hotTrackCell_.X, hotTrackCell_.Y);
      hotTrackCell_ = cell;
      if (cell.X >= 0 && cell.Y >= 0) InvalidateCell(cell.X, cell.Y);
    }
  } else if (!(hotTrackCell_ == TGridCoord{-1, -1})) {
    if (inFull(hotTrackCell_)) InvalidateCell(hotTrackCell_.X, hotTrackCell_.Y);
    hotTrackCell_ = {-1, -1};
  }
  if (inFull(hotTrackCell_)) {
    const TRect r = CellRect(hotTrackCell_.X, hotTrackCell_.Y);
    hotTrackInCellPos_ = TPoint(x - r.Left, y - r.Top);
  }
  CalcHotTrackInfoAt(newHotTrackSpot_.get(), x, y);
  if (!HotTrackSpotsEqual(oldHotTrackSpot_.get(), newHotTrackSpot_.get())) {
    // Both cells are invalidated before the assignment, which overwrites the record of the old
    // one.
    InvalidateHotTrackCell(newHotTrackSpot_.get());
    InvalidateHotTrackCell(oldHotTrackSpot_.get());
    oldHotTrackSpot_->Assign(newHotTrackSpot_.get());
  }
}

void TCustomGridEh::CalcHotTrackInfoAt(TGridHotTrackSpotEh* spot, Integer x, Integer y) {
  if (GetComponentState().Contains(csDesigning)) return;
  const TGridCoord cell = MouseCoord(x, y);
  if (!IsHotTrackCell(cell.X, cell.Y)) {
    spot->Col = spot->Row = -1;
    return;
  }
  spot->Col = cell.X;
  spot->Row = cell.Y;
  if (cell.X < 0 || cell.Y < 0) return;
  const TRect r = CellRect(cell.X, cell.Y);
  // The first visible cell may be partly scrolled out. Its hidden part is added so that the
  // position counts from the true start of the cell: 10 pixels into the visible part with 15
  // hidden gives 25.
  spot->InCellX =
      x - r.Left + (cell.X == horzAxis_->GetStartVisCel() ? horzAxis_->GetRolStartVisCelOfst() : 0);
  spot->InCellY =
      y - r.Top + (cell.Y == vertAxis_->GetStartVisCel() ? vertAxis_->GetRolStartVisCelOfst() : 0);
}

bool TCustomGridEh::HotTrackSpotsEqual(TGridHotTrackSpotEh* a, TGridHotTrackSpotEh* b) {
  // The position inside the cell is not compared, so moving within one cell causes no repaint
  // here.
  return a->Col == b->Col && a->Row == b->Row;
}

void TCustomGridEh::InvalidateHotTrackCell(TGridHotTrackSpotEh* spot) {
  // The spot may name a cell the grid no longer has: its data shrank under the mouse.
  if (spot->Col >= 0 && spot->Row >= 0 && spot->Col < GetFullColCount() && spot->Row < GetFullRowCount())
    InvalidateCell(spot->Col, spot->Row);
}

// ---- Window messages ----

void TCustomGridEh::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_PAINT:
      if (IsPaintLocked()) {
        // Without validating the area, Windows would keep sending WM_PAINT for as long as painting
        // is locked.
        ValidateRect(GetHandle(), nullptr);
        return;
      }
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased, which avoids flicker before the cells are painted.
      message.Result = 1;
      return;
    case WM_GETDLGCODE:
      message.Result = DLGC_WANTARROWS;
      // With row selection just the arrow keys are claimed, and Tab moves on to the next control
      // of the form.
      if (!options_.Contains(goRowSelectEh)) {
        if (options_.Contains(goTabsEh)) message.Result |= DLGC_WANTTAB;
        if (options_.Contains(goEditingEh)) message.Result |= DLGC_WANTCHARS;
      }
      return;
    case CM_WANTSPECIALKEY: {
      auto& key = reinterpret_cast<TWMKey&>(message);
      // Claims Enter for the editor; otherwise the form would give it to its default button.
      if (key.CharCode == VK_RETURN && options_.Contains(goEditingEh)) {
        message.Result = 1;
        return;
      }
      break;
    }
    case WM_CHAR: {
      auto& key = reinterpret_cast<TWMKey&>(message);
      const Char ch = static_cast<Char>(key.CharCode);
      // Backspace (8) and printable characters open the editor and go into it. Others, such as
      // Enter (13) and Esc (27), take the normal way to KeyPress, as does everything in a cell
      // that cannot be changed.
      if (options_.Contains(goEditingEh) && (ch == 8 || ch >= 32) && CanEditModify()) {
        ShowEditorWithChar(ch);
        return;
      }
      break;
    }
    case WM_NCHITTEST:
      inherited::WndProc(message);
      // WM_NCHITTEST carries screen coordinates, so they are converted before being kept.
      hitTest_ = ScreenToClient(TPoint(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)));
      return;
    case WM_SETCURSOR: {
      const TCursor cursor = CalcCursorAt(ScreenToClient(Mouse->GetCursorPos()));
      if (cursor != crDefault) {
        ::SetCursor(Screen->GetCursors(cursor));
        message.Result = 1;
        return;
      }
      break;
    }
    case WM_SETFOCUS: {
      focused_ = true;
      inherited::WndProc(message);
      const HWND from = reinterpret_cast<TWMSetFocus&>(message).FocusedWnd;
      const bool fromEditor =
          inplaceEdit_ && inplaceEdit_->HandleAllocated() &&
          (from == inplaceEdit_->GetHandle() || ::IsChild(inplaceEdit_->GetHandle(), from));
      // Focus coming back from the editor is ignored. Hide hands the focus to the grid while edit
      // mode may still be on, and UpdateEdit would then show the editor again at once.
      if (!internalFocusResetting_ && !fromEditor) {
        Invalidate();
        UpdateEdit();
      }
      return;
    }
    case WM_KILLFOCUS: {
      focused_ = false;
      inherited::WndProc(message);
      Invalidate();
      const HWND to = reinterpret_cast<TWMSetFocus&>(message).FocusedWnd;
      const bool toEditor = inplaceEdit_ && inplaceEdit_->HandleAllocated() &&
                            (to == inplaceEdit_->GetHandle() || ::IsChild(inplaceEdit_->GetHandle(), to));
      // Leaving for another control stores the text and hides the editor, but editorMode_ stays,
      // so it can come back with the focus. Focus going to the editor itself must not close it.
      if (!internalFocusResetting_ && inplaceEdit_ && !toEditor) HideInplaceEdit();
      return;
    }
    case WM_CANCELMODE:
      inherited::WndProc(message);
      if (gridState_ != gsNormalEh) CancelMode();
      return;
    case CM_MOUSELEAVE:
      inherited::WndProc(message);
      mouseInControl_ = false;
      // A point outside the window clears the hot cell and repaints it.
      UpdateHotTrackInfo(-1, -1);
      return;
    case CM_MOUSEENTER:
      inherited::WndProc(message);
      mouseInControl_ = true;
      return;
    case CM_BIDIMODECHANGED:
      // The vertical bar changes sides and the cells are laid out against the other edge.
      inherited::WndProc(message);
      UpdateBoundaries();
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      inherited::WndProc(message);
      // Set after the inherited handling, because this very press may have created the editor. The
      // inner edit uses the time to recognise a second click that lands in it as a double click.
      if (inplaceEdit_) inplaceEdit_->SetClickTime(GetMessageTime());
      const TMouseButton button =
          message.Msg == WM_LBUTTONDOWN ? mbLeft : (message.Msg == WM_RBUTTONDOWN ? mbRight : mbMiddle);
      FireCellMouse(reinterpret_cast<TWMMouse&>(message), button, true, false);
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      auto& mouse = reinterpret_cast<TWMMouse&>(message);
      if (IsDoubleClickMessage(message.Msg) && !HandleCellDblClick(mouse)) {
        // An unwanted double click is turned into a second press and sent through WndProc again,
        // so fast clicking acts like separate clicks.
        message.Msg = message.Msg == WM_LBUTTONDBLCLK
                          ? WM_LBUTTONDOWN
                          : (message.Msg == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN : WM_MBUTTONDOWN);
        WndProc(message);
        return;
      }
      // Asked before the inherited call, because MouseUp sets gridState_ back to normal and the
      // end of a sizing drag would then pass for a click.
      const bool can = CanProcessCellClick(mouse);
      const bool dbl = IsDoubleClickMessage(message.Msg);
      const TMouseButton button =
          message.Msg == WM_LBUTTONUP || message.Msg == WM_LBUTTONDBLCLK
              ? mbLeft
              : (message.Msg == WM_RBUTTONUP || message.Msg == WM_RBUTTONDBLCLK ? mbRight : mbMiddle);
      inherited::WndProc(message);
      // A double click is reported as a click with ssDouble set, and it too must lie in the cell
      // of the last press.
      if (can) FireCellMouse(mouse, button, false, dbl);
      return;
    }
    default:
      break;
  }
  inherited::WndProc(message);
}
