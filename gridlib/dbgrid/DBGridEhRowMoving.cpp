// Moving records by dragging them in the indicator column: the drop line follows the mouse over the
// rows, scrolling a record at a time beyond them, and the release moves the dragged (or selected)
// records before the row aimed at, or after it when dragging down.
#include <algorithm>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/grids/GridToolCtrlsEh.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"

// Runs a row drag as a small state machine over grid rows and, in a tree, node levels.
// StartRowMoving checks the press, makes the pressed record current, keeps its bookmark and enters
// dgsRowMoving; with checkOnly it answers before changing anything. TrackRowMoving then works out
// a target, asks MoveDataRows in check mode whether it is allowed and redraws the line.
// EndRowMoving clears the state and calls MoveDataRows for real. The moveRow fields carry source,
// target and line position between these calls, so tracking needs a successful start first.
bool TCustomDBGridEh::StartRowMoving(Integer x, Integer y, bool checkOnly) {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive() || !optionsEh_.Contains(dghRecordMoving) || IsGroupingWorksWithLevel()) return false;
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.X >= indicatorOffset_ || cell.Y < TopDataOffset() || cell.Y >= GetRowCount())
    return false;
  TDataSet* ds = link->GetDataSet();
  if (!ds || ds->IsEmpty()) return false;
  const Integer dataRow = cell.Y - TopDataOffset();
  if (dataRow >= InstantReadRecordCount()) return false;
  if (checkOnly) return true;
  // The pressed record becomes current: its bookmark is the one dragged.
  if (cell.Y != GetRow()) MoveBy(cell.Y - GetRow());
  // MoveBy may not reach the pressed row; the drag then does not start, since the bookmark read
  // next would belong to another record.
  if (GetRow() != cell.Y) return false;
  const TBookmark bookmark = ds->GetBookmark();
  moveRowSourLevel_ = -1;
  if (IsViewTreeMode()) {
    InstantReadEnter(dataRow);
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    moveRowSourLevel_ = intMemTable_->GetTreeNodeLevel();
  }
  // With rows selected by bookmarks, only a selected row is dragged.
  if (options_.Contains(dgMultiSelect) && CanSelectType(gstRecordBookmarks) && bookmarks_->GetCount() > 0 &&
      bookmarks_->IndexOf(bookmark) < 0)
    return false;
  Integer sour = cell.Y, dest = cell.Y;
  if (!CanStartRowMoving(sour, dest, TPoint(x, y))) return false;
  moveRowSour_ = sour;
  moveRowDest_ = dest;
  moveBookmarkSour_ = bookmark;
  state_ = dgsRowMoving;
  tracking_ = true;
  // The source row must be stored by now, because CalcRowMoveTarget compares the target with
  // moveRowSour_.
  moveRowLeftBounds_ = CalcRowMoveTarget(dest, TPoint(x, y), moveRowDestLevel_);
  ShowRowMoveLine();
  StartTimer(60);
  Invalidate();
  return true;
}

bool TCustomDBGridEh::CanStartRowMoving(Integer&, Integer&, TPoint) { return true; }

// Returns the x where the drop line starts and, in level, the tree level a drop would give;
// outside a tree these are 0 and -1. With left 40, an indent of, say, 18 and an upward target of
// level 2 after another level 2 row, the line starts at 76. A pointer at 100 gives (100 - 40) / 18
// = 3, within the limit of 2 + 1, and moves the line to 94.
Integer TCustomDBGridEh::CalcRowMoveTarget(Integer row, TPoint point, Integer& level) {
  level = -1;
  if (!IsViewTreeMode() || intMemTable_->InstantReadRowCount() == 0) return 0;
  const Integer left =
      TCustomGridEh::CellRect(DataColToGridCol(0), std::max(row, TopDataOffset()), false).Left;
  const Integer dataRow = std::clamp(row - TopDataOffset(), 0, intMemTable_->InstantReadRowCount() - 1);
  Integer own = 0, prev = 0, next = 0;
  {
    InstantReadEnter(dataRow);
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    own = intMemTable_->GetTreeNodeLevel();
    prev = intMemTable_->GetPrevVisibleTreeNodeLevel();
    next = std::max<Integer>(1, intMemTable_->GetNextVisibleTreeNodeLevel());
  }
  Integer x = left + own * GroupIndentWidth;
  level = own;
  // Dragged down, the records go after the row: at the next row's level, or deeper under the row.
  if (row > moveRowSour_) {
    prev = own;
    level = next;
    x = left + next * GroupIndentWidth;
  }
  // On the source row the threshold comes from the next row's level, so a pointer left of the
  // record's own indent can still pull it out. With own level 3 and next level 1, a pointer
  // between the second and third indent gives level 2.
  const Integer from = row >= moveRowSour_ ? left + next * GroupIndentWidth : x;
  if (point.X > from) {
    level = std::min((point.X - left) / GroupIndentWidth, prev + 1);
    x = left + level * GroupIndentWidth;
  }
  return x;
}

void TCustomDBGridEh::ShowRowMoveLine() {
  const TRect row = TCustomGridEh::CellRect(0, moveRowDest_, false);
  // Down, or on its own row moved to a shallower level, the line lies under the row.
  const bool below = moveRowDest_ > moveRowSour_ || (moveRowDest_ == moveRowSour_ && moveRowDestLevel_ >= 0 &&
                                                     moveRowDestLevel_ < moveRowSourLevel_);
  rowMoveLineY_ = below ? row.Bottom : row.Top;
  const Integer left = std::max(GetHorzAxis()->GetFixedBoundary(), moveRowLeftBounds_);
  const Integer right = GetHorzAxis()->GetRolInClientBoundary();
  TGridMoveLineEh* line = GetGridMoveLine();
  const TPoint at = ClientToScreen(TPoint(left, rowMoveLineY_));
  if (line->GetVisible() && !line->GetIsVert())
    line->MoveToFor(at);
  else
    line->StartShow(at, false, std::max(1, right - left), this);
}

void TCustomDBGridEh::HideRowMoveLine() {
  GetGridMoveLine()->SetVisible(false);
  rowMoveLineY_ = -1;
}

void TCustomDBGridEh::TrackRowMoving(Integer y, TPoint point) {
  if (state_ != dgsRowMoving) return;
  const TRect area = DataRect();
  Integer target = moveRowDest_;
  if (y < area.Top) {
    // Above the rows: one record up per tick.
    if (MemTableSupported()) {
      // With a memory table the view scrolls and the current record stays; otherwise the dataset
      // itself is moved by a record.
      if (GetTopRow() > TopDataOffset()) SetTopRow(GetTopRow() - 1);
      target = GetTopRow();
    } else {
      MoveBy(-1);
      target = TopDataOffset();
    }
  } else if (y >= area.Bottom) {
    if (MemTableSupported()) {
      if (GetLastFullVisibleRow() < GetRowCount() - 1) SetTopRow(GetTopRow() + 1);
      target = GetLastFullVisibleRow();
    } else {
      MoveBy(1);
      target = GetRowCount() - 1;
    }
  } else {
    const TGridCoord cell = MouseCoord(std::max(area.Left, point.X), y);
    if (cell.Y >= TopDataOffset() && cell.Y < GetRowCount()) target = cell.Y;
  }
  target = std::clamp(target, TopDataOffset(), GetRowCount() - 1);
  Integer level = -1;
  const Integer x = CalcRowMoveTarget(target, point, level);
  if (target == moveRowDest_ && x == moveRowLeftBounds_) return;
  // A refused target leaves the last accepted one in the fields, and a release uses that.
  if (!MoveDataRows(target - TopDataOffset(), level, true)) return;
  moveRowDest_ = target;
  moveRowDestLevel_ = level;
  moveRowLeftBounds_ = x;
  ShowRowMoveLine();
}

void TCustomDBGridEh::EndRowMoving(Integer /*x*/, Integer /*y*/, bool apply) {
  StopTimer();
  HideRowMoveLine();
  state_ = dgsNormal;
  tracking_ = false;
  // Rows and levels are copied out and the fields reset before the records move, so code run by
  // the move finds the drag already over. moveBookmarkSour_ stays, because MoveDataRows still
  // reads it.
  const Integer sour = moveRowSour_, dest = moveRowDest_;
  const Integer sourLevel = moveRowSourLevel_, destLevel = moveRowDestLevel_;
  moveRowSour_ = moveRowDest_ = -1;
  moveRowSourLevel_ = moveRowDestLevel_ = -1;
  moveRowLeftBounds_ = 0;
  Invalidate();
  // Over a tree a record dropped on its own row may still change its level.
  if (!apply || (sour == dest && sourLevel == destLevel) || dest < TopDataOffset()) return;
  MoveDataRows(dest - TopDataOffset(), destLevel, false);
}

// Selected records move as a group; without a selection the dragged bookmark goes into a list that
// lives for this call alone, so a handler must not keep the pointer.
bool TCustomDBGridEh::MoveDataRows(Integer dataRow, Integer treeLevel, bool checkOnly) {
  if (bookmarks_->GetCount() > 0) return DoMoveDataRows(bookmarks_.get(), dataRow, checkOnly, treeLevel);
  TBMListEh single;
  single.InsertItem(0, moveBookmarkSour_);
  return DoMoveDataRows(&single, dataRow, checkOnly, treeLevel);
}

// Turns a data row counted from 0 into a record number counted from 1: row 4 of a memory table is
// record 5. Without one the number is read while the dataset stands on that row for a moment. An
// inactive link gives 0.
Integer TCustomDBGridEh::DataRowToRecNo(Integer dataRow) {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive()) return 0;
  if (MemTableSupported()) return dataRow + 1;
  InstantReadEnter(dataRow);
  auto leave = MakeScopeExit([this] { InstantReadLeave(); });
  return link->GetDataSet()->RecNo();
}

bool TCustomDBGridEh::DoMoveDataRows(TBMListEh* bookmarkList, Integer dataRow, bool checkOnly,
                                     Integer treeLevel) {
  const Integer toRecNo = DataRowToRecNo(dataRow);
  if (OnMoveRecords) return OnMoveRecords(this, bookmarkList, toRecNo, treeLevel, checkOnly);
  return DefaultMoveDataRows(bookmarkList, toRecNo, treeLevel, checkOnly);
}

// The memory table has the first say, then center_. With neither the answer is false, so tracking
// accepts no target.
bool TCustomDBGridEh::DefaultMoveDataRows(TBMListEh* bookmarkList, Integer toRecNo, Integer treeLevel,
                                          bool checkOnly) {
  if (intMemTable_) return intMemTable_->MoveRecords(bookmarkList, toRecNo, treeLevel, checkOnly);
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  if (!ds) return false;
  const bool moved = center_ && center_->MoveRecords(this, bookmarkList, toRecNo, checkOnly);
  // The grid stays on the first moved record: a position taken before the move would point elsewhere.
  if (moved && !checkOnly && bookmarkList->GetCount() > 0 && ds->BookmarkValid(bookmarkList->GetItem(0)))
    ds->GotoBookmark(bookmarkList->GetItem(0));
  return moved;
}

void TCustomDBGridEh::StopTracking() {
  if (!tracking_ && state_ == dgsNormal) return;
  // A cancelled row drag moves nothing. This has to run while state_ still says dgsRowMoving,
  // before the reset below.
  if (state_ == dgsRowMoving) EndRowMoving(-1, -1, false);
  StopTimer();
  indicatorPressed_ = false;
  UpdatePressedState(-1, -1);
  tracking_ = false;
  SetMouseCapture(false);
  pressedCol_ = pressedDataCol_ = -1;
  dataTracking_ = false;
  state_ = dgsNormal;
}
