// The data grid's mouse: title presses that become sort clicks or column moves, row and rectangle
// selection by dragging with automatic scrolling, data cell presses that move the record and open
// the editor, and a release that always ends what the press began.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/ScopeGuard.h"

namespace {
// A press becomes a drag beyond this many pixels.
constexpr Integer kDragThreshold = 3;
// The shortest tick of the automatic scrolling; a zero interval would keep the loop busy.
constexpr Integer kMinAutoScrollInterval = 10;
// How long a double click on a title border may read records to fit the widths.
constexpr Integer kDblClickFitMaxWaitingTime = 5000;

bool BeyondDragThreshold(TPoint a, TPoint b) {
  return std::abs(a.X - b.X) > kDragThreshold || std::abs(a.Y - b.Y) > kDragThreshold;
}

// The selection arrows, registered with the screen on first use.
TCursor ColumnSelectCursorEh() {
  static const auto cursor = static_cast<TCursor>(LoadRegisterCursorEh(u"DOWNCUREH"));
  return cursor;
}

TCursor RowSelectCursorEh(bool rightToLeft) {
  static const auto right = static_cast<TCursor>(LoadRegisterCursorEh(u"RIGHTCUREH"));
  static const auto left = static_cast<TCursor>(LoadRegisterCursorEh(u"LEFTCUREH"));
  return rightToLeft ? left : right;
}

// The foot of a title cell that selects its column.
constexpr Integer kColumnSelectZoneHeight = 7;

bool IsTextField(TField* field) {
  if (!field) return false;
  const TFieldType t = field->GetDataType();
  return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo || t == ftFixedChar ||
         t == ftFixedWideChar;
}

// Under group titles only the column's own band at the foot of its title is its button.
bool InTitleLeafPart(TCustomDBGridEh* grid, TGridCoord cell, Integer y) {
  if (!grid->IsUseMultiTitle() || !grid->GetDBOptions().Contains(dgTitles)) return true;
  TColumnEh* column = grid->GetColumnAtGridCol(cell.X);
  const Integer leaf = column ? grid->LeafOf(column->GetIndex()) : 0;
  if (leaf <= 0) return true;
  const TRect r = grid->TCustomGridEh::CellRect(cell.X, cell.Y, false);
  return y >= r.Bottom - grid->GetHeadTree()[static_cast<size_t>(leaf)].Height + 1;
}
}  // namespace

Integer TCustomDBGridEh::AutoScrollInterval(Integer distance, Integer msPerPixel) {
  return std::max(kMinAutoScrollInterval, 200 - msPerPixel * distance);
}

// From the indicator's right edge and the titles' bottom to the start of the contra columns and of
// the footer rows.
TRect TCustomDBGridEh::DataRect() {
  const Integer left = indicatorOffset_ > 0 ? TCustomGridEh::CellRect(0, 0, false).Right : 0;
  const Integer top = TopDataOffset() > 0 ? TCustomGridEh::CellRect(0, TopDataOffset() - 1, false).Bottom : 0;
  const Integer right = std::min(GetHorzAxis()->GetContraStart(), GetHorzAxis()->GetRolInClientBoundary());
  const Integer bottom = std::min(GetVertAxis()->GetContraStart(), GetVertAxis()->GetRolInClientBoundary());
  return TRect(left, top, std::max(left, right), std::max(top, bottom));
}

// ======================= Press =======================

TAxisBarEh* TCustomDBGridEh::GetCellAxisBar(Integer col, Integer row) {
  Integer areaCol = -1, areaRow = -1;
  if (GetCellAreaType(col, row, areaCol, areaRow).VertType != vctDataEh) return nullptr;
  // A panel cell holds many columns: each is laid out where it is painted.
  if (IsRowPanelActive()) return nullptr;
  return GetColumnAtGridCol(col);
}

void TCustomDBGridEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  pressPos_ = lastMovePos_ = TPoint(x, y);
  leftPressed_ = button == mbLeft;
  pointMoved_ = false;
  pressedCell_ = {-1, -1};
  pressedCol_ = pressedDataCol_ = -1;
  titleMoveStarted_ = titleButtonPressed_ = false;
  const auto raise = [&] {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  };
  if (!GetComponentState().Contains(csDesigning) && CanFocus() && !ContainsFocus()) {
    SetFocus();
    if (!ContainsFocus()) {
      SetMouseCapture(false);
      return;
    }
  }
  if (InGroupPanel(TPoint(x, y))) {
    GroupPanelMouseDown(button, shift, x, y);
    return raise();
  }
  if (RowPanelMouseDown(button, shift, x, y)) return raise();
  Integer sizingOfs = 0, sizingPos = 0, sizingIndex = -1;
  TGridStateEh sizing = gsNormalEh;
  CalcSizingState(x, y, sizingOfs, sizingPos, sizingIndex, sizing);
  // On the tree area the second press is a press like the first: it opens or closes the node again.
  if (shift.Contains(ssDouble) && !(button == mbLeft && CellTreeElementMouseDown(x, y, true))) {
    DoubleClickMouseDown(button, shift, x, y, sizing, sizingIndex);
    return raise();
  }
  if (sizing != gsNormalEh) {
    SizingMouseDown(button, shift, x, y, sizing, sizingOfs, sizingPos, sizingIndex);
    return;
  }
  const TGridCoord cell = MouseCoord(x, y);
  pressedCell_ = cell;
  if (cell.X < 0 || cell.Y < 0) return raise();
  if (GroupNodeMouseDown(button, shift, cell, x, y)) return raise();
  if (button == mbLeft && IsColumnSelectSpot(TPoint(x, y))) {
    ColumnSelectMouseDown(shift, cell);
    return;
  }
  const bool raised = cell.Y < TopDataOffset() ? TitleAreaMouseDown(button, shift, cell, x, y)
                                               : DataAreaMouseDown(button, shift, cell, x, y);
  if (raised) raise();
}

// A double click on a title border fits the widths; elsewhere a column that steps on double clicks
// steps now. The double click itself is raised here, not before the press.
void TCustomDBGridEh::DoubleClickMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y,
                                           TGridStateEh sizing, Integer sizingIndex) {
  bool fitted = false;
  if (button == mbLeft && sizing == gsColSizingEh && optionsEh_.Contains(dghDblClickOptimizeColWidth)) {
    if (TColumnEh* column = GetColumnAtGridCol(sizingIndex)) {
      OptimizeSelectedColsWidth(
          column, center_ ? center_->GetColWidthsOptimizationMaxWaitingTime() : kDblClickFitMaxWaitingTime);
      fitted = true;
    }
  } else if (button == mbLeft) {
    TColumnEh* column = ValueStepColumnAt(MouseCoord(x, y));
    if (column && column->GetDblClickNextVal()) column->SetNextFieldValue(shift.Contains(ssShift) ? -1 : 1);
  }
  dblClickDeferred_ = false;
  if (button == mbLeft && !fitted) TCustomDBAxisGridEh::DblClick();
}

void TCustomDBGridEh::SizingMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y,
                                      TGridStateEh sizing, Integer sizingOfs, Integer sizingPos,
                                      Integer sizingIndex) {
  if (TCustomDBAxisGridEh::GetDataLink()->GetActive()) TCustomDBAxisGridEh::GetDataLink()->UpdateRecord();
  if (sizing == gsColSizingEh && button == mbLeft && optionsEh_.Contains(dghTraceColSizing) &&
      !GetComponentState().Contains(csDesigning)) {
    // The width follows the mouse while it moves; no sizing line.
    sizingOfs_ = sizingOfs;
    sizingIndex_ = sizingIndex;
    sizingPos_ = UseRightToLeftAlignment() ? GetClientWidth() - sizingPos : sizingPos;
    gridState_ = gsColSizingEh;
    traceSizing_ = true;
    return;
  }
  TCustomDBAxisGridEh::MouseDown(button, shift, x, y);
}

// A group row takes the press; a footer row's indicator swallows it. True when the press was theirs.
bool TCustomDBGridEh::GroupNodeMouseDown(TMouseButton button, TShiftState shift, TGridCoord cell, Integer x,
                                         Integer y) {
  if (!IsGroupingWorksWithLevel() || cell.Y < TopDataOffset() || cell.Y >= GetRowCount()) return false;
  TGroupDataTreeNodeEh* node = GroupNodeOfDataRow(cell.Y - TopDataOffset());
  if (!node) return false;
  if (node->GetNodeType() == dntDataGroupEh) {
    // Only the left button selects; the right one leaves the selection to the menu it opens.
    if (cell.X < indicatorOffset_) {
      if (button == mbLeft) GroupIndicatorMouseDown(node, cell);
    } else {
      GroupRowMouseDown(button, shift, node, x, y);
    }
    return true;
  }
  return node->GetNodeType() == dntDataGroupFooterEh && cell.X < indicatorOffset_;
}

// The foot of a title selects columns: Shift extends, Ctrl toggles, else this column alone.
void TCustomDBGridEh::ColumnSelectMouseDown(TShiftState shift, TGridCoord cell) {
  TColumnEh* column = GetColumnAtGridCol(cell.X);
  InvalidateCol(cell.X);
  state_ = dgsColSelecting;
  leftPressed_ = true;
  StartTimer(60);
  if (shift.Contains(ssShift)) {
    ExtendColumnSelection(column, shift.Contains(ssCtrl));
  } else if (shift.Contains(ssCtrl)) {
    selection_->GetColumns()->InvertSelect(column);
  } else {
    Invalidate();
    selection_->GetColumns()->Select(column, false);
  }
}

// Above the data: the title's filter button, the filter row, the indicator title and the title buttons.
// True when OnMouseDown is to be raised.
bool TCustomDBGridEh::TitleAreaMouseDown(TMouseButton button, TShiftState shift, TGridCoord cell, Integer x,
                                         Integer y) {
  const bool dataCol = cell.X >= indicatorOffset_ && GetColumnAtGridCol(cell.X) != nullptr;
  // The button's place is the title's as laid out; a right-to-left grid shows it mirrored.
  if (dataCol && button == mbLeft && !GetComponentState().Contains(csDesigning) &&
      PtInRect(InTitleFilterButtonRect(cell.X, cell.Y), ReflectHintPoint(TPoint(x, y)))) {
    ShowTitleFilterDropDown(GetColumnAtGridCol(cell.X));
    return false;
  }
  if (dataCol && button == mbLeft && IsSTFilterRowUnderTitle() && cell.Y == TopDataOffset() - 1) {
    StartFilterEdit(GetColumnAtGridCol(cell.X)->GetIndex());
    return false;
  }
  if (cell.X < indicatorOffset_) {
    // The center hears it first, then the grid's handler, then the grid's default.
    const TRect r = TCustomGridEh::CellRect(cell.X, cell.Y, false);
    if (center_)
      center_->IndicatorTitleMouseDown(this, cell, button, shift, x - r.Left, y - r.Top);
    else
      IndicatorTitleMouseDown(cell, button, shift, x - r.Left, y - r.Top);
    InvalidateEditor();
    return true;
  }
  if (!dataCol || button != mbLeft || !MouseColumnAt(cell, x, y)) return true;
  // A group title is no column's button: a press there neither clicks nor sorts the column below.
  if (!InTitleLeafPart(this, cell, y)) return true;
  TColumnEh* column = MouseColumnAt(cell, x, y);
  bool enabled = column->GetTitle()->GetTitleButton();
  if (OnCheckButton) OnCheckButton(this, GridColToDataCol(cell.X), column, enabled);
  // Every title press is tracked: it becomes a click, or a column move once dragged.
  tracking_ = true;
  titleButtonPressed_ = enabled;
  pressedCol_ = cell.X;
  pressedDataCol_ = GridColToDataCol(cell.X);
  UpdatePressedState(x, y);
  return false;
}

// On the data: row moving, the tree and detail signs, making the record and cell current, in-cell
// buttons, dragging a selection, selecting and opening the editor. True when OnMouseDown is to be raised.
bool TCustomDBGridEh::DataAreaMouseDown(TMouseButton button, TShiftState shift, TGridCoord cell, Integer x,
                                        Integer y) {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive() || cell.Y >= GetRowCount() || cell.X >= GetColCount()) return true;
  if (filterEditMode_) StopFilterEdit();

  TDataSet* ds = link->GetDataSet();
  // A group footer row stands for no record: made current, it selects none, not the one the data set
  // stands on below it.
  const TGroupDataTreeNodeEh* node = IsGroupingWorksWithLevel() && cell.Y < GetRowCount()
                                         ? GroupNodeOfDataRow(cell.Y - TopDataOffset())
                                         : nullptr;
  const bool footerRow = node && node->GetNodeType() == dntDataGroupFooterEh;
  const bool dataCol = cell.X >= indicatorOffset_ && GetColumnAtGridCol(cell.X) != nullptr;
  const bool inIndicator = cell.X < indicatorOffset_;
  const bool multi = options_.Contains(dgMultiSelect);
  // In the row panel the press picks the panel column under it.
  TColumnEh* panelColumn = nullptr;
  if (IsRowPanelActive() && dataCol) {
    const TRect r = CellRectAbs(cell.X, cell.Y, true);
    panelColumn = GetColumnInRowPanelAtPos(TPoint(x - r.Left, y - r.Top), false);
  }
  const bool wasCurrent =
      cell.X == GetCol() && cell.Y == GetRow() &&
      (!IsRowPanelActive() || (panelColumn && panelColumn->GetIndex() == GetSelectedIndex()));
  if (inIndicator && button == mbLeft && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) &&
      StartRowMoving(x, y, false))
    return true;
  if (!inIndicator && button == mbLeft && CellTreeElementMouseDown(x, y, false)) return true;
  // The plus or minus of the row detail panel: the record comes here, then its panel opens or closes.
  if (button == mbLeft && RowDetailPanelSignMouseTest(button, shift, x, y)) {
    if (cell.Y != GetRow()) MoveBy(cell.Y - GetRow());
    if (cell.Y == GetRow()) GetRowDetailPanel()->SetVisible(!GetRowDetailPanel()->GetVisible());
    return true;
  }
  link->UpdateRecord();
  if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
  const bool shiftRange = shift.Contains(ssShift) && multi && (options_.Contains(dgRowSelect) || inIndicator);
  const Integer rowDistance = cell.Y - GetRow();
  const TBookmark before = ds->GetBookmark();
  const Integer beforeCol = GridColToDataCol(GetCol());
  if (rowDistance != 0 && !shiftRange) {
    MoveBy(rowDistance);
    if (cell.Y >= GetRowCount()) return false;
  }
  if (panelColumn)
    SelectCellAt(panelColumn->GetIndex(), 0, false);
  else if (dataCol && !IsRowPanelActive())
    SelectCellAt(GetColumnAtGridCol(cell.X)->GetIndex(), 0, false);
  // A press on a button drawn in the cell belongs to the button, on the record just made current.
  if (dataCol && !inIndicator && button == mbLeft) {
    const TGridCoord at = MouseCoord(x, y);
    const TPoint inCell = InCellLayoutPos(at.X, at.Y, TPoint(x, y));
    TInCellPlaceBoxEh* box =
        GetInCellControlAtPos(at.X, at.Y, inCell.Y, inCell.X, GetCellAxisBar(at.X, at.Y));
    if (box && dynamic_cast<TCellButtonEh*>(box->GetControl()) && InCellMouseDown(button, shift, x, y))
      return true;
  }
  if (footerRow) return true;

  if (autoDrag_ && GetMouseCapture() && !shift.Contains(ssShift) && button == mbLeft && dataCol &&
      selection_->DataCellSelected(GridColToDataCol(cell.X), ds->GetBookmark())) {
    // The selection may be dragged away: the next move starts the drag.
    selectedCellPressed_ = true;
    return false;
  }
  if (!multi || !options_.Contains(dgRowSelect))
    PressSelectsCells(button, shift, cell, dataCol, before, beforeCol);
  if (CanSelectType(gstRecordBookmarks) &&
      (options_.Contains(dgRowSelect) || inIndicator || !CanSelectType(gstRectangle)))
    PressSelectsRows(button, shift, inIndicator, rowDistance);
  if (button == mbLeft && !inIndicator && (wasCurrent || options_.Contains(dgAlwaysShowEditor)) &&
      options_.Contains(dgEditing))
    ShowEditor();
  return true;
}

// Without row selection of many rows the press tracks cells: it clears the selection and, with Shift,
// spans a rectangle from the cell current before.
void TCustomDBGridEh::PressSelectsCells(TMouseButton button, TShiftState shift, TGridCoord cell, bool dataCol,
                                        const TBookmark& before, Integer beforeCol) {
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  tracking_ = dataTracking_ = true;
  // Another button keeps a selection it was pressed on: the menu acts on it.
  const bool onSelection =
      selection_->DataCellSelected(std::max(0, GridColToDataCol(cell.X)), ds->GetBookmark());
  if (!shift.Contains(ssCtrl) && !shift.Contains(ssShift) && optionsEh_.Contains(dghClearSelection) &&
      (button == mbLeft || !onSelection))
    ClearSelectionAndRepaint();
  if (!dataCol || !CanSelectType(gstRectangle) || button != mbLeft || (ds->Bof() && ds->Eof())) return;
  if (shift.Contains(ssShift)) {
    if (selection_->GetSelectionType() != gstRectangle)
      selection_->GetRect()->Select(beforeCol, before, false);
    selection_->GetRect()->Select(GridColToDataCol(GetCol()), ds->GetBookmark(), true);
  }
  state_ = dgsRectSelecting;
}

// Selecting records by the press: Shift spans from the current record, Ctrl toggles, a plain press
// selects this one alone; with row selection or on the indicator the drag goes on selecting rows.
void TCustomDBGridEh::PressSelectsRows(TMouseButton button, TShiftState shift, bool inIndicator,
                                       Integer rowDistance) {
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  selecting_ = false;
  if (shift.Contains(ssShift) && rowDistance != 0) {
    selecting_ = true;
    antiSelection_ = true;
    selectionAnchorSelected_ = bookmarks_->GetCurrentRowSelected();
    selectionAnchor_ = ds->GetBookmark();
    antiSelection_ = false;
    MoveWithSelection(true, rowDistance, true, false);
  } else if (button == mbLeft && (shift.Contains(ssCtrl) || !optionsEh_.Contains(dghClearSelection))) {
    bookmarks_->SetCurrentRowSelected(!bookmarks_->GetCurrentRowSelected());
  } else if (button == mbLeft) {
    selection_->Update([&] {
      if (optionsEh_.Contains(dghClearSelection)) ClearSelectionAndRepaint();
      bookmarks_->SetCurrentRowSelected(true);
    });
  }
  if (!options_.Contains(dgRowSelect) && CanSelectType(gstRectangle) && !inIndicator) return;
  indicatorPressed_ = tracking_ = selecting_ = true;
  selectionAnchorSelected_ = !bookmarks_->GetCurrentRowSelected();
  selectionAnchor_ = ds->GetBookmark();
  antiSelection_ = shift.Contains(ssCtrl) || !optionsEh_.Contains(dghClearSelection);
  state_ = dgsRowSelecting;
}

// ======================= Move =======================

void TCustomDBGridEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  const TPoint p(x, y);
  mouseShift_ = shift;
  pointMoved_ = !(p == lastMovePos_);
  lastMovePos_ = p;
  if (traceSizing_ && GetGridState() == gsColSizingEh) {
    TraceColSizing(x);
    return;
  }
  if (RowPanelMouseMove(x, y)) return;
  if (GroupPanelMouseMove(shift, x, y)) return;
  if (state_ == dgsRowMoving) {
    TrackRowMoving(y, p);
    return;
  }
  if (selectedCellPressed_) {
    selectedCellPressed_ = false;
    BeginDrag(true);
    return;
  }
  if (state_ == dgsColSelecting) {
    const TRect area = DataRect();
    const TGridCoord cell = MouseCoord(std::clamp(x, area.Left, std::max(area.Left, area.Right - 1)), 0);
    TColumnEh* column = cell.X >= indicatorOffset_ ? GetColumnAtGridCol(cell.X) : nullptr;
    if (x < area.Left || x >= area.Right || !column) {
      if (!GetTimerActive()) StartTimer(60);
    } else {
      ExtendColumnSelection(column, shift.Contains(ssCtrl));
    }
  } else if (GetGridState() == gsColMovingEh) {
    // The drop place follows the mouse, not only the scrolling timer.
    UpdateMoveTarget(x, MouseCoord(x, y).X, p, false, GetHorzAxis());
  } else if (tracking_ && pressedCol_ >= 0) {
    UpdatePressedState(x, y);
    Integer origin = pressedCol_, destination = pressedCol_;
    if (!titleMoveStarted_ && optionsEh_.Contains(dghColumnMove) && !IsRowPanelActive() &&
        BeyondDragThreshold(p, pressPos_) && IsColumnSelected(origin, destination, pressPos_)) {
      // The title is dragged: the base grid moves the column from where it was pressed.
      tracking_ = false;
      titleMoveStarted_ = true;
      UpdatePressedState(-1, -1);
      BeginColMoving(pressedCol_, pressPos_.X, pressPos_.Y);
    }
  } else if (indicatorPressed_ || dataTracking_ || state_ == dgsRectSelecting) {
    const TRect area = DataRect();
    const TPoint inside(std::clamp(x, area.Left, std::max(area.Left, area.Right - 1)),
                        std::clamp(y, area.Top, std::max(area.Top, area.Bottom - 1)));
    const TGridCoord cell = MouseCoord(inside.X, inside.Y);
    const bool left = shift.Contains(ssLeft) || leftPressed_;
    if (y >= area.Top && y < area.Bottom && cell.Y >= TopDataOffset() && cell.Y != GetRow())
      MoveWithSelection(left && pointMoved_, cell.Y - GetRow(), state_ != dgsRectSelecting, false);
    if (dataTracking_ && x >= area.Left && x < area.Right && cell.X >= indicatorOffset_ &&
        cell.X != GetCol()) {
      TColumnEh* column = GetColumnAtGridCol(cell.X);
      if (column)
        SelectCellAt(column->GetIndex(), cell.X > GetCol() ? 1 : -1, left && CanSelectType(gstRectangle));
    }
    if (!area.Contains(p) && !GetTimerActive()) StartTimer(60);
  }
  TCustomDBAxisGridEh::MouseMove(shift, x, y);
}

// ======================= Release =======================

void TCustomDBGridEh::EndMouseTracking() {
  const bool wasInProgress = state_ != dgsNormal || tracking_ || indicatorPressed_ || dataTracking_;
  state_ = dgsNormal;
  selecting_ = false;
  leftPressed_ = false;
  tracking_ = dataTracking_ = indicatorPressed_ = false;
  pressedCol_ = pressedDataCol_ = -1;
  titleButtonPressed_ = false;
  if (pressed_) {
    pressed_ = false;
    SetPressedTitleCell({-1, -1});
    InvalidateTitle();
  }
  if (wasInProgress) StopTimer();
}

void TCustomDBGridEh::UpdatePressedState(Integer x, Integer y) {
  const TGridCoord cell = MouseCoord(x, y);
  const bool pressed = tracking_ && titleButtonPressed_ && pressedCol_ >= 0 &&
                       GetClientRect().Contains(TPoint(x, y)) && cell.Y == 0 && cell.X == pressedCol_ &&
                       InTitleLeafPart(this, cell, y);
  if (pressed == pressed_) return;
  pressed_ = pressed;
  // Painting draws the title down from the pressed cell.
  SetPressedTitleCell(pressed ? TGridCoord{pressedCol_, cell.Y} : TGridCoord{-1, -1});
  InvalidateTitle();
}

// The sized column takes the width up to the mouse at once.
void TCustomDBGridEh::TraceColSizing(Integer x) {
  sizingPos_ = sizingOfs_ + (UseRightToLeftAlignment() ? GetClientWidth() - x : x);
  const TRect cell = TCustomGridEh::CellRect(sizingIndex_, 0, false);
  const Integer left = UseRightToLeftAlignment() ? GetClientWidth() - cell.Right : cell.Left;
  const Integer width = std::max(1, sizingPos_ - left);
  // Automatic widths leave the last column room to take up the rest.
  if (IsAutoFitColWidthsActive() && sizingPos_ >= GetHorzAxis()->GetRolInClientBoundary() - 1) return;
  if (width == GetColWidths(sizingIndex_)) return;
  ChangeColWidth(sizingIndex_, width);
  Update();
}

void TCustomDBGridEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Whatever a handler below raises, the grid leaves every mouse mode and lets the mouse go.
  auto cleanUp = MakeScopeExit([this] {
    EndMouseTracking();
    titleMoveStarted_ = false;
    SetMouseCapture(false);
  });
  if (GroupPanelMouseUp(x, y)) return;
  if (RowPanelMouseUp(x, y, shift)) return;
  if (state_ == dgsRowMoving) {
    EndRowMoving(x, y, true);
    return;
  }
  if (traceSizing_) {
    traceSizing_ = false;
    if (GetGridState() == gsColSizingEh) {
      gridState_ = gsNormalEh;
      UpdateScrollBars();
      return;
    }
  }
  mouseShift_ = shift;
  if (selectedCellPressed_) {
    // Pressed and released on the selection without a drag.
    selectedCellPressed_ = false;
    if (shift.Contains(ssCtrl) && options_.Contains(dgRowSelect))
      bookmarks_->SetCurrentRowSelected(!bookmarks_->GetCurrentRowSelected());
    else if (optionsEh_.Contains(dghClearSelection))
      ClearSelectionAndRepaint();
  }
  const TGridCoord cell = MouseCoord(x, y);
  const TGridStateEh baseState = GetGridState();
  const bool titleRelease = tracking_ && pressedCol_ >= 0 && !titleMoveStarted_;
  const Integer pressedCol = pressedCol_;
  const bool titleClick = titleRelease && cell.X == pressedCol && InTitleLeafPart(this, cell, y);
  const bool buttonClick =
      titleClick && titleButtonPressed_ && GetClientRect().Contains(TPoint(x, y)) && cell.Y == 0;
  const bool moved = titleMoveStarted_;
  EndMouseTracking();
  // In the row panel the click belongs to the panel column it was pressed and released on.
  TColumnEh* pressedColumn =
      buttonClick ? MouseColumnAt(MouseCoord(pressPos_.X, pressPos_.Y), pressPos_.X, pressPos_.Y) : nullptr;
  if (buttonClick && IsRowPanelActive() && pressedColumn != MouseColumnAt(cell, x, y))
    pressedColumn = nullptr;
  if (pressedColumn) {
    const Integer index = GetVisibleColumns()->IndexOf(pressedColumn);
    TitleBtnClick(index, pressedColumn);
  }
  TCustomDBAxisGridEh::MouseUp(button, shift, x, y);
  if (baseState == gsColSizingEh || baseState == gsRowSizingEh || baseState == gsColMovingEh || moved) return;
  if (InplaceEditorVisible() && GetInplaceEditor()->GetBoundsRect().Contains(TPoint(x, y))) return;
  if (button != mbLeft || cell.X < indicatorOffset_ || cell.Y < 0) return;
  TColumnEh* column = MouseColumnAt(cell, x, y);
  if (!column) return;
  if (cell.Y < TopDataOffset()) {
    if (titleClick) TitleClick(column);
  } else if (cell.Y < GetRowCount() && cell == pressedCell_) {
    // A check box or a key picture steps on the release over the cell it was pressed on.
    const bool steps = IsRowPanelActive()
                           ? column->GetBarType() == ctCheckboxes || column->GetBarType() == ctKeyImageList
                           : ValueStepColumnAt(cell) == column;
    if (steps && !column->GetDblClickNextVal()) column->SetNextFieldValue(shift.Contains(ssShift) ? -1 : 1);
    CellClick(column);
    if (MouseOverCellDataLink()) column->CellDataLinkClick();
  }
}

TColumnEh* TCustomDBGridEh::ValueStepColumnAt(TGridCoord cell) {
  if (cell.X < indicatorOffset_ || cell.Y < TopDataOffset() || cell.Y >= GetRowCount()) return nullptr;
  TColumnEh* column = GetColumnAtGridCol(cell.X);
  if (!column) return nullptr;
  const TAxisBarEhType type = column->GetBarType();
  return type == ctCheckboxes || type == ctKeyImageList ? column : nullptr;
}

// A title click steps the column's sort marker; without Ctrl the sort runs at once, with Ctrl it
// waits for the key's release.
void TCustomDBGridEh::TitleBtnClick(Integer col, TColumnEh* column) {
  if (OnTitleBtnClick) OnTitleBtnClick(this, col, column);
  sortMarking_ = mouseShift_.Contains(ssCtrl);
  // Values that cannot be compared cannot be sorted; the markers stay as they are.
  if (center_ && !center_->ColumnValueTypeIsComparable(this, column))
    throw Exception(GetGridLibLanguageConsts()->GetSortingByThisColumnIsNotPossibleEh());
  if (optionsEh_.Contains(dghAutoSortMarking)) {
    TColumnTitleEh* title = column->GetTitle();
    const TSortMarkerEh first = center_ ? center_->GetFirstSortMarkerState(this, column)
                                : IsTextField(column->GetField()) ? smUpEh
                                                                  : smDownEh;
    const TSortMarkerEh second = first == smUpEh ? smDownEh : smUpEh;
    const TSortMarkerEh old = title->GetSortMarker();
    TSortMarkerEh next = first;
    const bool multi = sortMarking_ && optionsEh_.Contains(dghMultiSortMarking);
    if (old == first)
      next = second;
    else if (old == second)
      next = multi ? smNoneEh : first;
    TDBGridColumnsEh* columns = GetColumns();
    columns->BeginUpdate();
    auto end = MakeScopeExit([columns] { columns->EndUpdate(); });
    Integer maxIndex = 0;
    for (Integer i = 0; i < columns->GetCount(); ++i) {
      TColumnTitleEh* t = columns->GetColumn(i)->GetTitle();
      if (t == title) continue;
      if (!multi) {
        t->SetSortMarker(smNoneEh);
        t->SetSortIndex(0);
      }
      maxIndex = std::max(maxIndex, t->GetSortIndex());
    }
    const Integer oldIndex = title->GetSortIndex();
    title->SetSortMarker(next);
    if (next == smNoneEh) {
      title->SetSortIndex(0);
      // The columns after it in the sort order close the gap.
      for (Integer i = 0; i < columns->GetCount(); ++i) {
        TColumnTitleEh* t = columns->GetColumn(i)->GetTitle();
        if (oldIndex > 0 && t->GetSortIndex() > oldIndex) t->SetSortIndex(t->GetSortIndex() - 1);
      }
    } else if (oldIndex == 0) {
      title->SetSortIndex(maxIndex + 1);
    }
  }
  if (!sortMarking_) DoSortMarkingChanged();
  Invalidate();
}

// ======================= Timer and cancelling =======================

void TCustomDBGridEh::TimedScroll(TObject* sender) {
  if (RowPanelColMovingTick()) return;
  if (state_ == dgsRowMoving) {
    TrackRowMoving(lastMovePos_.Y, lastMovePos_);
    return;
  }
  if (state_ == dgsColSelecting) {
    ColumnSelectAutoScroll();
    return;
  }
  if (indicatorPressed_ || dataTracking_ || state_ == dgsRectSelecting) {
    SelectionAutoScroll();
    return;
  }
  TCustomDBAxisGridEh::TimedScroll(sender);
}

void TCustomDBGridEh::SelectionAutoScroll() {
  if (!HandleAllocated() || !TCustomDBAxisGridEh::GetDataLink()->GetActive()) {
    StopTimer();
    return;
  }
  const TPoint p = ScreenToClient(Mouse->GetCursorPos());
  const TRect area = DataRect();
  Integer vDist = 0, vDir = 0, hDir = 0, hDist = 0;
  if (p.Y < area.Top) {
    vDist = area.Top - p.Y;
    vDir = -1;
  } else if (p.Y >= area.Bottom) {
    vDist = p.Y - area.Bottom + 1;
    vDir = 1;
  }
  if (p.X < area.Left) {
    hDist = area.Left - p.X;
    hDir = -1;
  } else if (p.X >= area.Right) {
    hDist = p.X - area.Right + 1;
    hDir = 1;
  }
  if (UseRightToLeftAlignment()) hDir = -hDir;
  const Integer d = std::max(vDist, hDist);
  if (d == 0) {
    StopTimer();
    return;
  }
  const bool left = leftPressed_;
  const Integer step = std::clamp(d / 6, 1, 8);
  BeginUpdate();
  {
    auto end = MakeScopeExit([this] { EndUpdate(); });
    if (vDir != 0) MoveWithSelection(left, vDir * step, state_ != dgsRectSelecting, false);
    if (hDir != 0 && dataTracking_ && state_ != dgsRowSelecting) {
      const Integer current = GetSelectedIndex();
      if (current >= 0) SelectCellAt(current + hDir, hDir, state_ == dgsRectSelecting && left);
    }
  }
  Invalidate();
  if (!IsPaintLocked()) Update();
  StartTimer(AutoScrollInterval(d, 15));
}

// The columns between the anchor of the column selection and To join it; without keepOthers they
// are all it holds.
void TCustomDBGridEh::ExtendColumnSelection(TColumnEh* to, bool keepOthers) {
  TDBGridEhSelectionCols* selected = selection_->GetColumns();
  TColumnsEhList* visible = GetVisibleColumns();
  TColumnEh* anchor = selection_->GetSelectionType() == gstColumns ? selected->GetAnchor() : nullptr;
  const Integer from = anchor ? visible->IndexOf(anchor) : -1;
  const Integer till = visible->IndexOf(to);
  if (from < 0 || till < 0) {
    selected->Select(to, keepOthers);
    return;
  }
  selection_->Update([&] {
    selected->Select(anchor, keepOthers);
    for (Integer i = std::min(from, till); i <= std::max(from, till); ++i)
      if (selected->IndexOf(visible->GetColumn(i)) < 0) selected->AddColumn(visible->GetColumn(i));
  });
  Invalidate();
}

// Beyond the data area the view scrolls a column a tick, faster the further the mouse is.
void TCustomDBGridEh::ColumnSelectAutoScroll() {
  if (!HandleAllocated()) {
    StopTimer();
    return;
  }
  const TPoint p = ScreenToClient(Mouse->GetCursorPos());
  const TRect area = DataRect();
  const bool rtl = UseRightToLeftAlignment();
  const bool beyondRight = rtl ? p.X < area.Left : p.X >= area.Right;
  const bool beyondLeft = rtl ? p.X >= area.Right : p.X < area.Left;
  if (!beyondRight && !beyondLeft) {
    StopTimer();
    return;
  }
  const Integer distance = p.X < area.Left ? area.Left - p.X : p.X - area.Right + 1;
  const auto extendTo = [this](Integer col) {
    if (TColumnEh* column = GetColumnAtGridCol(col))
      ExtendColumnSelection(column, mouseShift_.Contains(ssCtrl));
  };
  if (beyondRight) {
    const Integer last = GetLastFullVisibleCol();
    if (last < GetColCount() - 1 && last != GetLeftCol()) {
      // A whole column a tick, also when the bar itself scrolls by pixels.
      SetLeftCol(GetLeftCol() + 1);
      extendTo(GetLastFullVisibleCol());
    } else {
      extendTo(last);
    }
  } else if (GetLeftCol() > GetFixedColCount() || GetLeftColOffset() > 0) {
    if (GetLeftColOffset() > 0)
      SetLeftCol(GetLeftCol());
    else
      SetLeftCol(GetLeftCol() - 1);
    if (GetLeftCol() - 1 >= indicatorOffset_) extendTo(GetLeftCol() - 1);
  }
  if (!IsPaintLocked()) Update();
  StartTimer(AutoScrollInterval(distance, 10));
}

bool TCustomDBGridEh::IsSTFilterInTitle() const {
  return stFilter_ && stFilter_->GetVisible() && stFilter_->GetLocation() == stflInTitleFilterEh;
}

// At most half the cell wide, as high as the in-place editor's button and centred in a higher cell.
// Like the cell's other rectangles it is laid out left to right; a right-to-left grid shows it mirrored.
TRect TCustomDBGridEh::InTitleFilterButtonRect(Integer col, Integer row) {
  if (!IsSTFilterInTitle() || row != GetTitleRowCount() - 1 || col < indicatorOffset_) return TRect();
  TColumnEh* column = GetColumnAtGridCol(col);
  if (!column) return TRect();
  const Integer width = column->GetTitle()->GetFilterButtonAreaWidth();
  if (width == 0) return TRect();
  TRect cell = TCustomGridEh::CellRect(col, row, false);
  // Under group titles the column's own title is the leaf's band at the foot of the cell.
  const Integer leaf = LeafOf(column->GetIndex());
  if (leaf > 0) cell.Top = std::max(cell.Top, cell.Bottom - headTree_[static_cast<size_t>(leaf)].Height + 1);
  if (optionsEh_.Contains(dghFixed3D)) InflateRect(&cell, -1, -1);
  const Integer w = std::min(width, cell.Width() / 2);
  const Integer h = std::min(cell.Height(), GetDefaultRowHeight());
  const Integer top = cell.Top + (cell.Height() - h) / 2;
  return TRect(cell.Right - w, top, cell.Right, top + h);
}

TRect TCustomDBGridEh::FilterRowButtonRect(Integer col, Integer row) {
  if (!IsSTFilterRowUnderTitle() || row != TopDataOffset() - 1 || col < indicatorOffset_) return TRect();
  TColumnEh* column = GetColumnAtGridCol(col);
  if (!column || !column->GetSTFilter()->GetVisible()) return TRect();
  return FilterRowButtonInCell(TCustomGridEh::CellRect(col, row, false));
}

// As wide as the editor's button (at most half the cell) and as high as the filter editor's button.
TRect TCustomDBGridEh::FilterRowButtonInCell(const TRect& cell) {
  const Integer w = std::min(GetInplaceEditorButtonWidth(), cell.Width() / 2);
  const Integer h = std::min(stFilter_->InplaceEditorButtonHeight(), cell.Height());
  return TRect(cell.Right - w, cell.Top, cell.Right, cell.Top + h);
}

// Presses at the foot of a title select columns when the grid may select them.
bool TCustomDBGridEh::IsColumnSelectSpot(TPoint point) {
  if (!options_.Contains(dgTitles) || options_.Contains(dgRowSelect) || !CanSelectType(gstColumns) ||
      !TCustomDBAxisGridEh::GetDataLink()->GetActive() || GetComponentState().Contains(csDesigning))
    return false;
  const TGridCoord cell = MouseCoord(point.X, point.Y);
  if (cell.Y != 0 || cell.X < indicatorOffset_ || !GetColumnAtGridCol(cell.X)) return false;
  if (PtInRect(InTitleFilterButtonRect(cell.X, cell.Y), ReflectHintPoint(point))) return false;
  const TRect r = TCustomGridEh::CellRect(cell.X, cell.Y, false);
  return point.Y >= r.Bottom - std::min(kColumnSelectZoneHeight, r.Height());
}

TCursor TCustomDBGridEh::CalcCursorAt(TPoint point) {
  const TCursor base = TCustomDBAxisGridEh::CalcCursorAt(point);
  if (base != crDefault || GetComponentState().Contains(csDesigning)) return base;
  if (GetGridState() != gsNormalEh || state_ != dgsNormal) return base;
  // A value shown as a link takes a hand over its text or picture.
  const TCursor linkOrBase = MouseOverCellLink() ? static_cast<TCursor>(crHandPoint) : base;
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive() || !options_.Contains(dgMultiSelect)) return linkOrBase;
  const TGridCoord cell = MouseCoord(point.X, point.Y);
  if (cell.X >= 0 && cell.X < indicatorOffset_ && cell.Y >= TopDataOffset() && cell.Y < GetRowCount() &&
      !link->GetDataSet()->IsEmpty() && CanSelectType(gstRecordBookmarks) &&
      !indicatorOptions_.Contains(gioShowRowselCheckboxesEh))
    return RowSelectCursorEh(UseRightToLeftAlignment());
  if (IsColumnSelectSpot(point)) return ColumnSelectCursorEh();
  return linkOrBase;
}

void TCustomDBGridEh::CancelMode() {
  // A drag over the panel or of a row ends without a drop.
  if (state_ == dgsRowMoving) EndRowMoving(-1, -1, false);
  if (state_ == dgsGroupPanelTitleMoving) GroupPanelDragEnd(-1, false, -1);
  traceSizing_ = false;
  // A panel cell being sized keeps its size.
  rowPanelSizingColumn_ = nullptr;
  rowPanelSizingTrace_ = false;
  selectedCellPressed_ = false;
  EndMouseTracking();
  titleMoveStarted_ = false;
  TCustomDBAxisGridEh::CancelMode();
}

// Losing the focus applies a sort that still waits for Ctrl.
// Leaving the grid: a new record nobody has touched goes with dgCancelOnExit; otherwise the editor's
// text is written to its field, and a failure to write keeps the focus in the grid.
void TCustomDBGridEh::DoExit() {
  if (sortMarking_) {
    sortMarking_ = false;
    DoSortMarkingChanged();
  }
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (link->GetActive()) {
    TDataSet* ds = link->GetDataSet();
    if (options_.Contains(dgCancelOnExit) && ds->GetState() == dsInsert && !ds->GetModified() &&
        !link->GetModified()) {
      ds->Cancel();
    } else {
      try {
        link->UpdateRecord();
      } catch (...) {
        // A grid that cannot take the focus back must not hide the field's own message.
        if (CanFocus()) SetFocus();
        throw;
      }
    }
  }
  TCustomDBAxisGridEh::DoExit();
}

// The indicator title with a button opens its menu under the cell; without a button it toggles
// between everything selected and nothing.
void TCustomDBGridEh::DefaultIndicatorTitleMouseDown(TMouseButton button, TShiftState /*shift*/) {
  if (button != mbLeft) return;
  if (indicatorTitle_->GetTitleButton()) {
    const TRect r = TCustomGridEh::CellRect(0, 0, false);
    indicatorTitle_->down_ = true;
    InvalidateCell(0, 0);
    TPopupMenu* menu = nullptr;
    BuildIndicatorTitleMenu(menu);
    if (menu && menu->GetItems()->GetCount() > 0) {
      auto release = MakeScopeExit([this] {
        indicatorTitle_->down_ = false;
        InvalidateCell(0, 0);
      });
      const TPoint at = ClientToScreen(TPoint(r.Left, r.Bottom));
      menu->Popup(at.X, at.Y);
      if (!menu->GetOwner()) delete menu;
      return;
    }
    indicatorTitle_->down_ = false;
    state_ = dgsTitleDown;
    tracking_ = true;
    pressedCol_ = 0;
    InvalidateCell(0, 0);
    return;
  }
  if (!options_.Contains(dgMultiSelect) || !TCustomDBAxisGridEh::GetDataLink()->GetActive()) return;
  if (!allowedSelections_.Contains(gstRecordBookmarks) && !allowedSelections_.Contains(gstAll)) return;
  if (selection_->GetSelectionType() != gstNon) {
    ClearSelectionAndRepaint();
  } else if (CanSelectType(gstAll)) {
    selection_->SelectAll();
  } else {
    bookmarks_->SelectAll();
  }
  Invalidate();
}

bool TCustomDBGridEh::IsColumnSelected(Integer& origin, Integer& /*destination*/, TPoint /*mousePt*/) {
  TDBGridEhSelectionCols* selected = selection_->GetColumns();
  if (selected->GetCount() == 0) return true;
  TColumnEh* column = GetColumnAtGridCol(origin);
  return column && selected->IndexOf(column) >= 0;
}

// ======================= Hot tracking =======================

bool TCustomDBGridEh::IsHotTrackCell(Integer col, Integer row) {
  if (optionsEh_.Contains(dghHotTrack)) return col >= 0 && row >= 0;
  if (col == 0 && indicatorOffset_ > 0 &&
      (options_.Contains(dgIndicator) || optionsEh_.Contains(dghShowRecNo) ||
       indicatorOptions_.Contains(gioShowRowselCheckboxesEh)))
    return true;
  return TCustomDBAxisGridEh::IsHotTrackCell(col, row);
}

// The hot button of the hot cell follows the mouse only while it stays in that cell; with row
// highlighting the whole hot row is painted hot, so a change of row repaints both rows.
void TCustomDBGridEh::UpdateHotTrackInfo(Integer x, Integer y) {
  // Cells and rows being rebuilt are not looked at: only the base grids track the cell.
  if (GetUpdateLock() > 0 || GetLayoutLock() > 0) {
    TCustomDBAxisGridEh::UpdateHotTrackInfo(x, y);
    return;
  }
  const TGridCoord old = GetHotTrackCell();
  TCustomDBAxisGridEh::UpdateHotTrackInfo(x, y);
  const TGridCoord now = GetHotTrackCell();
  if (IsRowPanelActive()) UpdateRowPanelHotTrack(old, now, x, y);
  // Titles are drawn hot while the mouse is over them: entering or leaving them repaints them.
  const auto inTitles = [this](TGridCoord c) { return c.X >= 0 && c.Y >= 0 && c.Y < TopDataOffset(); };
  if (options_.Contains(dgTitles) && inTitles(old) != inTitles(now)) InvalidateTitle();
  if (now == old && now.X >= 0 && now.Y >= 0) {
    const TRect r = TCustomGridEh::CellRect(now.X, now.Y, false);
    Integer button = -1;
    bool takeButton = true;
    if (now.X >= indicatorOffset_) {
      const TPoint at = InCellLayoutPos(now.X, now.Y, TPoint(x, y));
      button = GetHotEditButtonAt(now.X, now.Y, at.Y, at.X, GetColumnAtGridCol(now.X));
      // A sizing or other special cursor owns the mouse: the button does not light up under it.
      takeButton = Screen->GetCursor() == crDefault;
    } else if (indicatorOptions_.Contains(gioShowRowselCheckboxesEh) && now.Y >= TopDataOffset()) {
      // The box stands left of the row glyph as the cell is laid out; right to left it is shown mirrored.
      const TPoint at = InCellLayoutPos(now.X, now.Y, TPoint(x, y));
      const Integer boxRight = r.Width() - (indicatorOptions_.Contains(gioShowRowIndicatorEh) ? 11 : 0);
      if (at.X >= boxRight - RowselCheckboxesWidth && at.X < boxRight && at.Y >= 0 && at.Y < r.Height())
        button = 1;
    }
    if (takeButton && button != hotTrackEditButton_) {
      hotTrackEditButton_ = button;
      InvalidateCell(now.X, now.Y);
    }
  } else if (!InGroupPanel(TPoint(x, y))) {
    // The group panel's boxes keep their own hot button.
    hotTrackEditButton_ = -1;
  }
  if (!optionsEh_.Contains(dghHotTrack) ||
      (!optionsEh_.Contains(dghRowHighlight) && !options_.Contains(dgRowSelect)))
    return;
  const bool sideChanged = (old.X < indicatorOffset_) != (now.X < indicatorOffset_);
  if (old.Y == now.Y && !sideChanged) return;
  if (old.Y >= 0 && old.Y < GetFullRowCount()) InvalidateRow(old.Y);
  if (now.Y >= 0 && now.Y < GetFullRowCount()) InvalidateRow(now.Y);
}

void TCustomDBGridEh::UpdateCellTextBoundsAtPos(Integer col, Integer row) {
  const TGridRect box = DataBox();
  TColumnEh* column = IsRowPanelActive() ? GetHotTrackPanelColumn() : GetColumnAtGridCol(col);
  const Integer dataRow = row - TopDataOffset();
  if (!column || !TCustomDBAxisGridEh::GetDataLink()->GetActive() || col < box.Left || col > box.Right ||
      row < box.Top || row > box.Bottom || dataRow >= InstantReadRecordCount()) {
    CalcCellTextBoundsForSize(TSize{0, 0}, nullptr);
    return;
  }
  InstantReadEnter(dataRow);
  auto leave = MakeScopeExit([this] { InstantReadLeave(); });
  // In the panel a column's text lies in the column's own place, not across the whole panel cell.
  if (IsRowPanelActive()) {
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    CalcCellTextBoundsForSize(TSize{p.DataCellWidth, p.Height}, column);
    return;
  }
  CalcCellTextBounds(col, row, column);
}

// Only the filter row has edit buttons in fixed cells, in the titles or in its own row under them;
// without it no fixed cell has one. x and y are inside the cell.
Integer TCustomDBGridEh::GetHotEditButtonAt(Integer col, Integer row, Integer y, Integer x,
                                            TColumnEh* /*column*/) {
  TRect button = InTitleFilterButtonRect(col, row);
  if (button.IsEmpty()) button = FilterRowButtonRect(col, row);
  if (button.IsEmpty()) return -1;
  const TRect cell = TCustomGridEh::CellRect(col, row, false);
  return button.Contains(TPoint(cell.Left + x, cell.Top + y)) ? 0 : -1;
}

// ======================= Double clicks =======================

void TCustomDBGridEh::DblClick() {
  if (inDblClickMessage_) {
    dblClickDeferred_ = true;
    return;
  }
  TCustomDBAxisGridEh::DblClick();
}

void TCustomDBGridEh::GroupRowMouseDown(TMouseButton button, TShiftState shift, TGroupDataTreeNodeEh* node,
                                        Integer x, Integer y) {
  if (filterEditMode_) StopFilterEdit();
  const Integer row = MouseCoord(x, y).Y;
  // The expand button stands where the painting puts it: after the indents of the levels above, in the
  // row as laid out left to right; a right-to-left grid shows the row mirrored.
  TRect first = CellRectUnclipped(DataColToGridCol(0), row);
  Integer at = x;
  if (UseRightToLeftAlignment()) {
    first = MirrorRectEh(first, GetClientWidth());
    at = GetClientWidth() - x;
  }
  const Integer buttonLeft = first.Left + GroupIndentWidth * (node->GetLevel() - 1);
  if (button == mbLeft && at >= buttonLeft && at <= buttonLeft + GroupIndentWidth) {
    TRowDetailPanelEh* detail = GetRowDetailPanel();
    const bool detailShown = detail->GetVisible();
    if (detailShown) detail->SetVisible(false);
    TGroupDataTreeNodeEh* before = curGroupDataNode_;
    TGridDataGroupLevelEh* level = node->GetDataGroupLevel();
    if (!shift.Contains(ssCtrl) || !level)
      node->SetExpanded(!node->GetExpanded());
    else if (node->GetExpanded())
      level->CollapseNodes();
    else
      level->ExpandNodes();
    if (before) SetCurGroupNodeVisibleAncestor(before, true);
    if (detailShown && curGroupDataNode_ == before) detail->SetVisible(true);
    Invalidate();
    return;
  }
  SetCurGroupNode(node, true);
}

// The records are visited by moving the data set with its controls off, and it returns afterwards.
void TCustomDBGridEh::GroupIndicatorMouseDown(TGroupDataTreeNodeEh* node, TGridCoord) {
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  if (!CanSelectType(gstRecordBookmarks) || !ds || !ds->GetActive()) return;
  const std::vector<Integer> rows = node->ChildRecordViewRows();
  std::vector<TBookmark> records;
  {
    const TBookmark saved = ds->GetBookmark();
    ds->DisableControls();
    auto back = MakeScopeExit([ds, &saved] {
      ds->GotoBookmark(saved);
      ds->EnableControls();
    });
    for (const Integer row : rows) {
      ds->SetRecNo(row + 1);
      records.push_back(ds->GetBookmark());
    }
  }
  const bool anySelected = std::any_of(records.begin(), records.end(),
                                       [this](const TBookmark& b) { return bookmarks_->IndexOf(b) >= 0; });
  selection_->SetSelectionType(gstRecordBookmarks);
  for (const TBookmark& b : records) {
    const Integer at = bookmarks_->IndexOf(b);
    if (anySelected && at >= 0)
      bookmarks_->DeleteBookmark(b);
    else if (!anySelected && at < 0)
      bookmarks_->AppendBookmark(b);
  }
  Invalidate();
}
