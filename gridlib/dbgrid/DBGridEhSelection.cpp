// The data grid's selection: rows by bookmark, a rectangle of cells, whole columns or everything,
// with change notices held back inside an update.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/rtl/ScopeGuard.h"

// ======================= Selection =======================

TDBGridEhSelection::TDBGridEhSelection(TCustomDBGridEh* grid)
    : grid_(grid),
      columns_(std::make_unique<TDBGridEhSelectionCols>(grid)),
      rect_(std::make_unique<TDBGridEhSelectionRect>(grid)),
      ownRows_(std::make_unique<TBookmarkListEh>(nullptr)) {}

TDBGridEhSelection::~TDBGridEhSelection() = default;

// A selection tied to a grid works on the grid's own row list; ownRows_, built with a null grid,
// serves only when there is no grid. Going through this getter keeps both cases alike for the
// callers.
TBookmarkListEh* TDBGridEhSelection::GetRows() const {
  return grid_ ? grid_->GetSelectedRows() : ownRows_.get();
}

// Stores the kind and tells the grid, but leaves the old kind's rows, ends or columns in place.
// Callers that switch from one kind to another therefore call Clear first. Setting the same kind
// again sends no notice.
void TDBGridEhSelection::SetSelectionType(TDBGridEhSelectionType value) {
  if (selectionType_ == value) return;
  selectionType_ = value;
  SelectionChanged();
  if (grid_) grid_->InvalidateEditor();
}

// Row bookmarks and gstAll ignore the column, so they also answer for a negative dataCol. The
// rectangle and the column list reject it first, and the column list also checks the upper bound
// before it fetches the column.
bool TDBGridEhSelection::DataCellSelected(Integer dataCol, const TBookmark& dataRow) const {
  switch (selectionType_) {
    case gstRecordBookmarks:
      return GetRows()->IndexOf(dataRow) >= 0;
    case gstRectangle:
      return dataCol >= 0 && rect_->DataCellSelected(dataCol, dataRow);
    case gstColumns:
      return dataCol >= 0 && grid_ && dataCol < grid_->GetColumns()->GetCount() &&
             columns_->IndexOf(grid_->GetColumns()->GetColumn(dataCol)) >= 0;
    case gstAll:
      return true;
    default:
      return false;
  }
}

// The kind drops to gstNon before the lists are emptied, because their Clear methods call back
// here. The column list, finding gstNon already set, sends its own notice only if it held columns,
// and whoever reacts to the notice sees no selection.
void TDBGridEhSelection::Clear() {
  const TDBGridEhSelectionType former = selectionType_;
  selectionType_ = gstNon;
  // Runs on leaving the method, after the lists are empty, so a permanently shown editor comes
  // back to a grid without a selection. A grid being destroyed is left alone.
  auto editor = MakeScopeExit([this] {
    if (grid_ && !grid_->IsDestroying() && grid_->GetDBOptions().Contains(dgAlwaysShowEditor) &&
        grid_->IsDataEditMode())
      grid_->ShowEditor();
  });
  switch (former) {
    case gstRecordBookmarks:
      GetRows()->Clear();
      break;
    case gstRectangle:
      rect_->Clear();
      break;
    case gstColumns:
      columns_->Clear();
      break;
    // Everything selected has no list behind it whose Clear would repaint and notify, so both are
    // done here.
    case gstAll:
      SelectionChanged();
      if (grid_) grid_->Invalidate();
      break;
    default:
      break;
  }
}

// The kind is set directly instead of through SetSelectionType, hence the notice of its own.
// Replacing another kind can send two notices, one from Clear and one from here, unless an update
// holds them back.
void TDBGridEhSelection::SelectAll() {
  if (selectionType_ == gstAll) return;
  if (selectionType_ != gstNon) Clear();
  selectionType_ = gstAll;
  if (grid_) grid_->Invalidate();
  SelectionChanged();
}

// Brings the lists in line with the present data and columns. The column kind falls back to gstNon
// once its last column is gone, so that gstColumns does not stand over an empty list.
void TDBGridEhSelection::Refresh() {
  if (selectionType_ == gstRecordBookmarks) {
    GetRows()->Refresh(true);
  } else if (selectionType_ == gstColumns) {
    columns_->Refresh();
    if (columns_->GetCount() == 0) {
      selectionType_ = gstNon;
      if (grid_) grid_->Invalidate();
    }
  }
}

// Unlike Refresh, this looks only at the counts and leaves the lists as they are. A rectangle is
// not checked, since it is two ends and not a list.
void TDBGridEhSelection::UpdateState() {
  if ((selectionType_ == gstRecordBookmarks && GetRows()->GetCount() == 0) ||
      (selectionType_ == gstColumns && columns_->GetCount() == 0)) {
    selectionType_ = gstNon;
    if (grid_) grid_->Invalidate();
  }
}

// Clearing works with a closed dataset too: the rectangle's Clear resets its fields without
// comparing bookmarks, so it never reaches CheckActive.
void TDBGridEhSelection::LinkActiveChanged(bool value) {
  GetRows()->SetLinkActive(value);
  Clear();
}

// Only the call that brings the count to 0 sends the held notice. With two nested updates and
// three changes inside, the first EndUpdate leaves the count at 1 and stays silent, and the second
// sends one notice for all three. An extra call cannot push the count below 0.
void TDBGridEhSelection::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && selectionChanged_) SelectionChanged();
}

// The flag is reset before the grid is told, so an update that is begun and ended inside the
// grid's reaction does not send the same notice again. Inside an update, or without a grid, the
// change is only remembered.
void TDBGridEhSelection::SelectionChanged() {
  if (grid_ && updateCount_ == 0) {
    selectionChanged_ = false;
    grid_->SelectionChanged();
  } else {
    selectionChanged_ = true;
  }
}

// ======================= Rectangle =======================

void TDBGridEhSelectionRect::CheckActive(const Char* message) const {
  // The rectangle's rows are bookmarks, which only an open dataset can put in order, so its
  // readers raise here instead of answering from stale ends. Passing this check also proves grid_
  // is not null for the lines that follow.
  TAxisGridDataLinkEh* link = grid_ ? grid_->TCustomDBAxisGridEh::GetDataLink() : nullptr;
  if (!link || !link->GetDataSet() || !link->GetActive()) throw EInvalidGridOperationEh(message);
}

// The anchor stays where the selection began and may lie on either side. Begun at column 5 and
// extended to 2, anchorCol_ is 5 and shiftCol_ is 2, so the left is 2 and the right 5.
Integer TDBGridEhSelectionRect::GetLeftCol() const {
  CheckActive(u"Error in TDBGridEhSelectionRect.GetLeftCol");
  return std::min(anchorCol_, shiftCol_);
}

Integer TDBGridEhSelectionRect::GetRightCol() const {
  CheckActive(u"Error in TDBGridEhSelectionRect.GetRightCol");
  return std::max(anchorCol_, shiftCol_);
}

// Which end is on top is decided by the dataset's order of records, not by comparing the
// bookmarks' contents. When both ends are the same record, GetTopRow and GetBottomRow both return
// anchorRow_.
TBookmark TDBGridEhSelectionRect::GetTopRow() const {
  CheckActive(u"Error in TDBGridEhSelectionRect.GetTopRow");
  TDataSet* ds = grid_->GetDataLink()->GetDataSet();
  return ds->CompareBookmarks(anchorRow_, shiftRow_) <= 0 ? anchorRow_ : shiftRow_;
}

TBookmark TDBGridEhSelectionRect::GetBottomRow() const {
  CheckActive(u"Error in TDBGridEhSelectionRect.GetBottomRow");
  TDataSet* ds = grid_->GetDataLink()->GetDataSet();
  return ds->CompareBookmarks(anchorRow_, shiftRow_) < 0 ? shiftRow_ : anchorRow_;
}

// A column of -1 stands for no rectangle: Select then starts a new anchor, and SelectionToGridRect
// answers with an empty result. The selection's kind is left to the caller.
void TDBGridEhSelectionRect::Clear() {
  anchorCol_ = shiftCol_ = -1;
  anchorRow_.clear();
  shiftRow_.clear();
  if (!grid_) return;
  grid_->Invalidate();
  grid_->GetSelection()->SelectionChanged();
}

// Copies the two ends only; TDBGridEhSelection::Assign sets the kind afterwards.
void TDBGridEhSelectionRect::Assign(TDBGridEhSelectionRect* source) {
  Clear();
  anchorCol_ = source->anchorCol_;
  shiftCol_ = source->shiftCol_;
  anchorRow_ = source->anchorRow_;
  shiftRow_ = source->shiftRow_;
}

// With addSel the anchor stays and only the moving end follows. Select(2, r1, false) and then
// Select(4, r3, true) give columns 2 to 4 and rows r1 to r3. Going back with Select(2, r1, true)
// leaves one cell, so the kind returns to gstNon, yet the anchor is kept and the next extension
// grows from it again.
void TDBGridEhSelectionRect::Select(Integer col, const TBookmark& row, bool addSel) {
  CheckActive(u"Error in TDBGridEhSelectionRect.Select");
  TDBGridEhSelection* selection = grid_->GetSelection();
  if (selection->GetSelectionType() != gstRectangle && selection->GetSelectionType() != gstNon)
    selection->Clear();
  // Kept to tell at the end whether an end really moved; a repeated call with the same cell
  // repaints but sends no notice from here.
  const Integer oldAnchorCol = anchorCol_, oldShiftCol = shiftCol_;
  const TBookmark oldAnchorRow = anchorRow_, oldShiftRow = shiftRow_;
  // An extension without an anchor, as after Clear, begins a new rectangle instead.
  if (addSel && anchorCol_ >= 0) {
    shiftCol_ = col;
  } else {
    anchorCol_ = shiftCol_ = col;
    anchorRow_ = row;
  }
  shiftRow_ = row;
  TDataSet* ds = grid_->GetDataLink()->GetDataSet();
  // One cell is no rectangle.
  const bool single = anchorCol_ == shiftCol_ && ds->CompareBookmarks(anchorRow_, shiftRow_) == 0;
  if (single) {
    if (selection->GetSelectionType() == gstRectangle) selection->SetSelectionType(gstNon);
  } else {
    selection->SetSelectionType(gstRectangle);
  }
  grid_->Invalidate();
  if (oldAnchorCol != anchorCol_ || oldShiftCol != shiftCol_ || oldAnchorRow != anchorRow_ ||
      oldShiftRow != shiftRow_)
    selection->SelectionChanged();
}

// The columns are tested first, which spares the bookmark comparisons for cells outside them. Both
// ends belong to the rectangle. After Clear the range is -1 to -1, so no real column falls inside.
bool TDBGridEhSelectionRect::DataCellSelected(Integer dataCol, const TBookmark& dataRow) const {
  CheckActive(u"Error in function TDBGridEhSelectionRect.CellSelected");
  if (dataCol < GetLeftCol() || dataCol > GetRightCol()) return false;
  TDataSet* ds = grid_->GetDataLink()->GetDataSet();
  return ds->CompareBookmarks(dataRow, GetTopRow()) >= 0 &&
         ds->CompareBookmarks(dataRow, GetBottomRow()) <= 0;
}

// ======================= Columns =======================

void TDBGridEhSelectionCols::AddColumn(TColumnEh* column) {
  // Keeps the list sorted by collection index. With indexes 1, 4, 6 in the list and 3 coming in,
  // place is 1; Add appends it, 6 and 4 move one place up, and 3 is written at position 1, giving
  // 1, 3, 4, 6. Duplicates are not looked for here, so callers check IndexOf first.
  Integer place = GetCount();
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetColumn(i)->GetIndex() > column->GetIndex()) {
      place = i;
      break;
    }
  Add(column);
  // Goes from the end downwards, so each entry is copied up before its own place is overwritten.
  for (Integer i = GetCount() - 1; i > place; --i) SetAxisBar(i, GetAxisBar(i - 1));
  SetAxisBar(place, column);
  if (grid_) grid_->GetSelection()->SelectionChanged();
}

// For a grid that is going away only the list is emptied, with no repaint or notice. Otherwise one
// notice goes out: through SetSelectionType if a kind was still set, or directly if
// TDBGridEhSelection::Clear has already reset the kind and there were columns.
void TDBGridEhSelectionCols::Clear() {
  if (!grid_ || grid_->IsDestroying()) {
    TColumnsEhList::Clear();
    return;
  }
  const bool had = GetCount() > 0;
  TColumnsEhList::Clear();
  anchor_ = shiftCol_ = nullptr;
  shiftSelected_.Clear();
  grid_->Invalidate();
  TDBGridEhSelection* selection = grid_->GetSelection();
  if (selection->GetSelectionType() != gstNon)
    selection->SetSelectionType(gstNon);
  else if (had)
    selection->SelectionChanged();
}

void TDBGridEhSelectionCols::Select(TColumnEh* column, bool addSel) {
  TDBGridEhSelection* selection = grid_->GetSelection();
  if (selection->GetSelectionType() != gstColumns && selection->GetSelectionType() != gstNon)
    selection->Clear();
  // The inherited Clear is called on purpose: this class's own would also reset the kind and send
  // a notice in the middle of the change.
  if (!addSel) TColumnsEhList::Clear();
  if (IndexOf(column) < 0) AddColumn(column);
  anchor_ = shiftCol_ = column;
  shiftSelected_.Clear();
  selection->SetSelectionType(gstColumns);
}

// The column becomes the anchor even when it was just taken out. A following SelectShift then sees
// an unselected anchor and takes columns out along its way instead of adding them.
void TDBGridEhSelectionCols::InvertSelect(TColumnEh* column) {
  TDBGridEhSelection* selection = grid_->GetSelection();
  if (selection->GetSelectionType() != gstColumns && selection->GetSelectionType() != gstNon)
    selection->Clear();
  if (IndexOf(column) >= 0) {
    Remove(column);
    selection->SelectionChanged();
  } else {
    AddColumn(column);
  }
  anchor_ = shiftCol_ = column;
  shiftSelected_.Clear();
  selection->SetSelectionType(GetCount() > 0 ? gstColumns : gstNon);
}

// Drops each pointer this list holds to the column, so none outlives it. Without an anchor the
// next SelectShift acts as a plain Select; without shiftCol_ it counts from the anchor. The kind
// is not touched, and UpdateState can reset it if the list became empty.
void TDBGridEhSelectionCols::ColumnGone(TColumnEh* column) {
  Remove(column);
  shiftSelected_.Remove(column);
  if (anchor_ == column) anchor_ = nullptr;
  if (shiftCol_ == column) shiftCol_ = nullptr;
}

void TDBGridEhSelectionCols::Refresh() {
  TDBGridColumnsEh* columns = grid_->GetColumns();
  // From the end, so a removal does not shift entries still to be visited. Columns no longer in
  // the collection must go before the sort below asks for their index.
  for (Integer i = GetCount() - 1; i >= 0; --i)
    if (!columns->CheckItemInList(GetAxisBar(i))) Remove(GetAxisBar(i));
  std::vector<TColumnEh*> sorted;
  // Surviving columns may have been moved within the grid, so the index order that AddColumn
  // relies on is built again.
  for (Integer i = 0; i < GetCount(); ++i) sorted.push_back(GetColumn(i));
  std::sort(sorted.begin(), sorted.end(),
            [](TColumnEh* a, TColumnEh* b) { return a->GetIndex() < b->GetIndex(); });
  for (Integer i = 0; i < GetCount(); ++i) SetAxisBar(i, sorted[static_cast<size_t>(i)]);
}

// The walk of a Shift click over collection indexes: growing away from the anchor extends from the
// old far end; shrinking reverts back to the new end, which stays; crossing the anchor reverts to it
// and extends on the other side.
void TDBGridEhSelectionCols::SelectShift(TColumnEh* column) {
  TDBGridEhSelection* selection = grid_->GetSelection();
  if (selection->GetSelectionType() != gstColumns && selection->GetSelectionType() != gstNon)
    selection->Clear();
  if (!anchor_) {
    Select(column, true);
    return;
  }
  TDBGridColumnsEh* columns = grid_->GetColumns();
  // Here a is the anchor, s the former far end and n the clicked column. With a = 3 and s = 5, a
  // click on 7 extends over 6 and 7; on 4 it reverts 5; on 3 it reverts 5 and 4; on 1 it reverts 5
  // and 4, then extends from 3 to 1.
  const Integer a = anchor_->GetIndex();
  const Integer s = shiftCol_ ? shiftCol_->GetIndex() : a;
  const Integer n = column->GetIndex();
  const bool anchorSelected = IndexOf(anchor_) >= 0;
  // Visits both ends, upwards or downwards. Since the direction comes from the two ends alone, a
  // range meant to be empty would be walked backwards over wrong columns; the n != s tests below
  // prevent that.
  auto walk = [&](Integer from, Integer to, bool extend) {
    const Integer step = to >= from ? 1 : -1;
    for (Integer i = from; i != to + step; i += step)
      ShiftStep(columns->GetColumn(i), extend, anchorSelected);
  };
  // The product is positive only when both ends lie on the same side of the anchor: for a = 3, s =
  // 5, n = 7 it is 8, for n = 1 it is -4. A click on the anchor gives 0 and is handled by the n ==
  // a test.
  const bool sameSide = (s - a) * (n - a) > 0;
  if (s == a || (sameSide && std::abs(n - a) > std::abs(s - a))) {
    if (n != s) walk(s + (n > s ? 1 : -1), n, true);
  } else if (sameSide || n == a) {
    // Back towards the anchor: everything past the new end is undone.
    if (n != s) walk(s, n + (s > n ? 1 : -1), false);
  } else {
    walk(s, a + (s > a ? 1 : -1), false);
    // Starting at the anchor itself is harmless, because ShiftStep never changes the anchor when
    // extending.
    walk(a, n, true);
  }
  shiftCol_ = column;
  selection->SetSelectionType(GetCount() > 0 ? gstColumns : gstNon);
  if (GetCount() == 0) selection->SelectionChanged();
}

// shiftSelected_ remembers the columns the Shift walk itself changed, so going back undoes only
// those. With 2 as anchor and 4 already selected, extending to 5 adds 3 and 5; returning to 2
// removes 5 and 3, while 4 stays. An unselected anchor turns adding and removing round.
void TDBGridEhSelectionCols::ShiftStep(TColumnEh* column, bool extend, bool anchorSelected) {
  const bool selected = IndexOf(column) >= 0;
  bool changed = false;
  if (extend) {
    // Hidden columns are walked over without being added, so they are not recorded for undoing
    // either.
    if (anchorSelected && !selected && column->GetVisible()) {
      AddColumn(column);
      changed = true;
    } else if (!anchorSelected && selected && column != anchor_) {
      Remove(column);
      changed = true;
    }
    if (changed && shiftSelected_.IndexOf(column) < 0) shiftSelected_.Add(column);
  } else if (shiftSelected_.IndexOf(column) >= 0) {
    if (anchorSelected && selected) {
      Remove(column);
      changed = true;
    } else if (!anchorSelected && !selected) {
      AddColumn(column);
      changed = true;
    }
    shiftSelected_.Remove(column);
  }
  if (!changed) return;
  grid_->InvalidateCol(grid_->DataColToGridCol(column->GetIndex()));
  grid_->GetSelection()->SelectionChanged();
}

// Gives the enclosing range, not the exact set: with columns 1 and 4 selected, 2 and 3 lie inside
// it as well. The rows run from grid row 0 to the last one.
TGridRect TDBGridEhSelectionCols::SelectionToGridRect() const {
  if (GetCount() == 0 || !grid_) return TGridRect{-1, -1, -1, -1};
  Integer low = GetColumn(0)->GetIndex(), high = low;
  for (Integer i = 1; i < GetCount(); ++i) {
    low = std::min(low, GetColumn(i)->GetIndex());
    high = std::max(high, GetColumn(i)->GetIndex());
  }
  return TGridRect{grid_->DataColToGridCol(low), 0, grid_->DataColToGridCol(high), grid_->GetRowCount() - 1};
}

// ======================= Grid rectangles =======================

namespace {

// The data rows the grid shows now, each entered by instant reading while `visit` looks at the
// dataset's bookmark; `visit` answers false to stop.
void ForEachShownSelectionRow(TCustomDBGridEh* grid,
                              const std::function<bool(Integer, const TBookmark&)>& visit) {
  TDataSet* ds = grid->GetDataLink()->GetDataSet();
  // Bounded by the records available and by the grid rows below the data offset: 20 records in a
  // grid of 12 rows with offset 1 give 11 rows.
  const Integer rows = std::min(grid->InstantReadRecordCount(), grid->GetRowCount() - grid->TopDataOffset());
  for (Integer r = 0; r < rows; ++r) {
    grid->InstantReadEnter(r);
    // Pairs every InstantReadEnter with its leave, also when visit stops the walk or raises.
    auto leave = MakeScopeExit([grid] { grid->InstantReadLeave(); });
    if (!visit(r, ds->GetBookmark())) return;
  }
}

// Tests the same conditions as CheckActive but answers false, so asking for a grid rectangle over
// closed data gives an empty one instead of an exception.
bool SelectionLinkActive(TCustomDBGridEh* grid) {
  TAxisGridDataLinkEh* link = grid ? grid->TCustomDBAxisGridEh::GetDataLink() : nullptr;
  return link && link->GetDataSet() && link->GetActive();
}

}  // namespace

// Only rows now on show count, and the result encloses them: selected rows 2 and 5 give 2 to 5
// plus the data offset, across all grid columns. If the selected rows are all out of view, the
// result is empty.
TGridRect TBookmarkListEh::SelectionToGridRect() const {
  TGridRect result{-1, -1, -1, -1};
  if (!SelectionLinkActive(grid_) || GetCount() == 0) return result;
  Integer first = -1, last = -1;
  auto* self = const_cast<TBookmarkListEh*>(this);  // the search keeps a one-entry cache
  ForEachShownSelectionRow(grid_, [&](Integer row, const TBookmark& bookmark) {
    if (self->IndexOf(bookmark) >= 0) {
      if (first < 0) first = row;
      last = row;
    }
    return true;
  });
  if (first < 0) return result;
  const Integer offset = grid_->TopDataOffset();
  return TGridRect{0, first + offset, grid_->GetColCount() - 1,
                   std::min(last + offset, grid_->GetRowCount() - 1)};
}

void TBookmarkListEh::Assign(TBookmarkListEh* rows) {
  Clear();
  for (Integer i = 0; i < rows->GetCount(); ++i) InsertItem(GetCount(), rows->GetItem(i));
}

TGridRect TDBGridEhSelectionRect::SelectionToGridRect() const {
  TGridRect result{-1, -1, -1, -1};
  if (!SelectionLinkActive(grid_) || anchorCol_ < 0) return result;
  result.Left = grid_->DataColToGridCol(GetLeftCol());
  result.Right = grid_->DataColToGridCol(GetRightCol());
  TDataSet* ds = grid_->GetDataLink()->GetDataSet();
  const TBookmark top = GetTopRow(), bottom = GetBottomRow();
  Integer first = -1, last = -1;
  ForEachShownSelectionRow(grid_, [&](Integer row, const TBookmark& bookmark) {
    // The shown rows follow the dataset's order, so the first one past the bottom ends the walk.
    if (ds->CompareBookmarks(bookmark, bottom) > 0) return false;
    if (ds->CompareBookmarks(bookmark, top) >= 0) {
      if (first < 0) first = row;
      last = row;
    }
    return true;
  });
  // Left and Right are already filled in here, so a rectangle scrolled out of view needs a fresh
  // empty result.
  if (first < 0) return TGridRect{-1, -1, -1, -1};
  result.Top = first + grid_->TopDataOffset();
  result.Bottom = last + grid_->TopDataOffset();
  return result;
}

TGridRect TDBGridEhSelection::SelectionToGridRect() const {
  switch (selectionType_) {
    case gstRecordBookmarks:
      return GetRows()->SelectionToGridRect();
    case gstRectangle:
      return rect_->SelectionToGridRect();
    case gstColumns:
      return columns_->SelectionToGridRect();
    case gstAll:
      return grid_ ? TGridRect{0, 0, grid_->GetColCount() - 1, grid_->GetRowCount() - 1}
                   : TGridRect{-1, -1, -1, -1};
    default:
      return TGridRect{-1, -1, -1, -1};
  }
}

void TDBGridEhSelection::Assign(TDBGridEhSelection* source) {
  if (source->selectionType_ != selectionType_) Clear();
  switch (source->selectionType_) {
    case gstRecordBookmarks:
      GetRows()->Assign(source->GetRows());
      break;
    case gstRectangle:
      rect_->Assign(source->rect_.get());
      break;
    case gstColumns:
      columns_->Clear();
      // Plain Add is enough: the source list is already in index order, and no notice is sent for
      // each column.
      for (Integer i = 0; i < source->columns_->GetCount(); ++i)
        columns_->Add(source->columns_->GetColumn(i));
      break;
    case gstAll:
      SelectAll();
      break;
    default:
      break;
  }
  // Comes last because columns_->Clear above resets the kind to gstNon when this selection already
  // held columns.
  selectionType_ = source->selectionType_;
}

// Rows are carried by bookmark here too: the in-memory table's record objects are not kept apart.
void TDBGridEhSelection::AssignAsBaseRef(TDBGridEhSelection* source) {
  // For a rectangle only the kind is taken over; the source's ends are not copied.
  if (source->selectionType_ == gstRectangle) {
    if (selectionType_ != gstRectangle) Clear();
    selectionType_ = gstRectangle;
    return;
  }
  Assign(source);
}
