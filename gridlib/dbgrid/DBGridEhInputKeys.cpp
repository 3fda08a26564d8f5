// The data grid's keyboard: the key tables with and without Ctrl, Tab and record moves that append
// and cancel, the range selection by Shift, the column moves they share with the mouse, and the sort
// that waits for Ctrl to be released.
#include <algorithm>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Menus.h"
#include "platform/rtl/ScopeGuard.h"

// These are plain variables compared with the whole short-cut, so a changed value takes effect at
// the next key. The in-place search and the find dialog both start as Ctrl+F; ShortCutKeyDown and
// EditorForwardsKey give the key to the search when dghIncSearch is set.
TShortCut DBGridInplaceSearchKey = ShortCut('F', TShiftState{ssCtrl});
TShortCut DBGridInplaceSearchNextKey = ShortCut(VK_RETURN, TShiftState{ssCtrl});
TShortCut DBGridInplaceSearchPriorKey = ShortCut(VK_RETURN, TShiftState{ssCtrl, ssShift});
TShortCut DBGridSetFromPrevRecordKey = ShortCut(0xDE, TShiftState{ssCtrl});
TShortCut DBGridFindDialogKey = ShortCut('F', TShiftState{ssCtrl});
TShortCut DBGridSTFilterDropDownKey = ShortCut('T', TShiftState{ssCtrl});
Integer DBGridInplaceSearchTimeOut = 1500;

namespace {
// A cell button's short-cut presses and releases it in the current cell.
bool PressCellButtonByShortCut(TColumnEh* column, TShortCut shortCut) {
  // False means the key was not used: a disabled button, or no button with this short-cut, lets
  // the key go on to the key tables.
  if (!column->HasCellButtons()) return false;
  TCellButtonEh* button = column->GetCellButtons()->GetButtonByShortCut(shortCut);
  if (!button || !button->GetEnabledState()) return false;
  button->DoDownUpAction();
  return true;
}

bool ShiftMultiSelect(TShiftState shift, TDBGridOptions options) {
  return shift.Contains(ssShift) && options.Contains(dgMultiSelect);
}

// An untouched new row; the dataset does not say Eof while inserting, but an appended row is the last
// one in the link's window and an inserted one has the row it went before after it.
bool UntouchedNewRow(TAxisGridDataLinkEh* link, bool& atEnd) {
  // atEnd is set whatever the result, so callers must look at the result first. With 5 records in
  // the window the active record 4 is at the end. Either Modified flag, the dataset's or the
  // link's, makes the row count as touched.
  TDataSet* ds = link->GetDataSet();
  atEnd = link->GetActiveRecord() == link->GetRecordCount() - 1;
  return ds->GetState() == dsInsert && !ds->GetModified() && !link->GetModified();
}
}  // namespace

// ======================= Selection helpers =======================

bool TCustomDBGridEh::CanSelectType(TDBGridEhSelectionType type) const {
  // Without dgMultiSelect only "no selection" passes. Under dgRowSelect whole records and "all"
  // remain possible, while rectangles and columns are refused even when they are in the allowed
  // set.
  if (type == gstNon) return true;
  if (!options_.Contains(dgMultiSelect)) return false;
  if (!allowedSelections_.Contains(type)) return false;
  if (type == gstRecordBookmarks || type == gstAll) return true;
  return !options_.Contains(dgRowSelect);
}

void TCustomDBGridEh::SetAllowedSelections(TDBGridEhAllowedSelections value) {
  allowedSelections_ = value;
  // A selection of a kind that is no longer allowed is dropped at once, so none outlives the
  // setting that permitted it.
  const TDBGridEhSelectionType kind = selection_->GetSelectionType();
  if (kind != gstNon && !value.Contains(kind)) ClearSelectionAndRepaint();
}

bool TCustomDBGridEh::IsViewTreeMode() {
  return MemTableSupported() && intMemTable_ && intMemTable_->GetViewAsTreeList();
}

void TCustomDBGridEh::ClearSelectionOnNavigate() {
  // The running Shift range ends even when the option keeps the selection: the next Shift move
  // then takes a new anchor.
  if (optionsEh_.Contains(dghClearSelection)) ClearSelectionAndRepaint();
  selecting_ = false;
}

void TCustomDBGridEh::ClearSelectionAndRepaint() {
  // The marked records and the Shift range go before the test below, so they are reset even when
  // the selection's kind is gstNon and nothing needs repainting.
  if (options_.Contains(dgMultiSelect)) bookmarks_->Clear();
  selecting_ = false;
  if (selection_->GetSelectionType() == gstNon) return;
  selection_->Clear();
  Invalidate();
  InvalidateEditor();
}

// ======================= Moving with selection =======================

void TCustomDBGridEh::MoveWithSelection(bool select, Integer distance, bool rowsOnly, bool toEnd) {
  // Distance is signed; with toEnd its sign gives only the direction. The row branch steps one
  // record at a time because every record passed has to be marked or unmarked. The rectangle
  // branch needs just its two corners and moves in one go.
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive()) return;
  TDataSet* ds = link->GetDataSet();
  if (rowsOnly || options_.Contains(dgRowSelect)) {
    const bool selectRows = select && CanSelectType(gstRecordBookmarks);
    BeginUpdate();
    bookmarks_->BeginUpdate();
    bool controlsDisabled = false;
    // Every bracket is closed however the dataset's moves end.
    auto close = MakeScopeExit([&] {
      if (controlsDisabled) ds->EnableControls();
      bookmarks_->EndUpdate();
      EndUpdate();
    });
    // A zero distance without toEnd counts as backward, which does no harm because the loop below
    // then makes no step.
    const bool forward = distance > 0 || (toEnd && distance >= 0);
    // A range longer than the link's window is walked with the controls disabled, so they do not
    // follow each record. They stay enabled while the link holds a change, and when the dataset is
    // already at the end it would move to.
    if (selectRows && !link->GetModified() && (toEnd || std::abs(distance) >= link->GetRecordCount()) &&
        !(forward ? ds->Eof() : ds->Bof())) {
      ds->DisableControls();
      controlsDisabled = true;
    }
    const auto mark = [&] {
      // With antiSelection_ the range takes the opposite of the anchor's first state: starting on
      // a selected record, the records passed become unselected. Otherwise they become selected.
      if (!options_.Contains(dgMultiSelect)) return;
      bookmarks_->SetCurrentRowSelected(antiSelection_ ? !selectionAnchorSelected_ : true);
    };
    const Integer step = forward ? 1 : -1;
    // With toEnd the count is ignored, and only a move that gets nowhere ends the loop.
    for (Integer done = 0; toEnd || done < std::abs(distance); ++done) {
      bool awayFromAnchor = true;
      if (options_.Contains(dgMultiSelect) && link->GetActive()) {
        if (!selectRows) {
          ClearSelectionOnNavigate();
        } else if (selecting_) {
          // The comparison tells on which side of the anchor the current record lies. With the
          // anchor at record 5 and the range grown down to 7, a step up gives c > 0: record 7 is
          // unmarked and 6 is not marked again on arrival. Back on 5, c is 0, so the next step up
          // marks record 4 as a range growing the other way.
          const Integer c = ds->CompareBookmarks(ds->GetBookmark(), selectionAnchor_);
          // The anchor lies ahead: the row being left goes back to the anchor's state.
          if ((step > 0 && c < 0) || (step < 0 && c > 0)) {
            awayFromAnchor = false;
            bookmarks_->SetCurrentRowSelected(antiSelection_ ? selectionAnchorSelected_ : false);
          }
        } else {
          // The first step of a range fixes its anchor. The anchor's own state has to be read
          // before mark() changes it, since later steps and the way back both depend on it.
          selecting_ = true;
          selectionAnchor_ = ds->GetBookmark();
          selectionAnchorSelected_ = bookmarks_->GetCurrentRowSelected();
          mark();
        }
      }
      // Nothing is marked after a failed move, as the current record was already handled. A record
      // reached on the way back to the anchor is left as it is.
      if (MoveBy(step) == 0) break;
      if (selectRows && awayFromAnchor) mark();
    }
  } else {
    if (select && CanSelectType(gstRectangle)) {
      const Integer col = GridColToDataCol(GetCol());
      selection_->Update([&] {
        // The first corner is the cell current before the move, so it is set here only when no
        // rectangle exists yet. An existing one keeps its corner, and the call after the move
        // stretches it to the new cell.
        if (selection_->GetSelectionType() != gstRectangle)
          selection_->GetRect()->Select(col, ds->GetBookmark(), false);
        if (toEnd) {
          if (distance > 0)
            ds->Last();
          else
            ds->First();
        } else {
          MoveBy(distance);
        }
        selection_->GetRect()->Select(GridColToDataCol(GetCol()), ds->GetBookmark(), true);
      });
    } else {
      MoveBy(distance);
    }
  }
  // The grid is painted right away, so that a held key shows each step. Under an outer update
  // lock, such as the one KeyTabMove takes, this is left out.
  if (GetUpdateLock() == 0) Update();
}

// ======================= Column moves =======================

void TCustomDBGridEh::SelectCellAt(Integer index, Integer direction, bool extendRect) {
  // The index counts all columns, hidden ones included. A direction of 1 or -1 goes on past hidden
  // columns to the next visible one; 0 means this very column, and a hidden one is then refused.
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  const bool rect =
      extendRect && !options_.Contains(dgRowSelect) && CanSelectType(gstRectangle) && link->GetActive();
  // The rectangle's first corner must be taken before the selected column changes; the far corner
  // follows at the end of the method.
  if (rect && selection_->GetSelectionType() != gstRectangle)
    selection_->GetRect()->Select(GridColToDataCol(GetCol()), link->GetDataSet()->GetBookmark(), false);
  // Pending input goes into the record before the cell is left, and this happens even when the
  // index turns out to lead nowhere.
  if (link->GetActive()) link->UpdateRecord();
  TDBGridColumnsEh* columns = GetColumns();
  // The contra columns at the end of the list cannot be reached: with 10 columns, 2 of them
  // contra, the last index is 7. Right from column 7 asks for 8, is clamped to 7 and finds the
  // current column, so no exit or enter event fires.
  const Integer last = columns->GetCount() - GetContraColCount() - 1;
  if (last < 0) return;
  index = std::clamp(index, 0, last);
  if (direction != 0) {
    while (index >= 0 && index <= last && !columns->GetColumn(index)->GetVisible()) index += direction;
    // Only hidden columns were left in that direction, so the current cell stays.
    if (index < 0 || index > last) return;
  } else if (!columns->GetColumn(index)->GetVisible()) {
    return;
  }
  const Integer current = GetSelectedIndex();
  if (index != current) {
    // An OnColExit handler may itself select a cell and come back here; the flag keeps the event
    // from firing again inside itself. If the handler moved the selection, its choice stands and
    // this move is given up.
    if (!inColExit_) {
      inColExit_ = true;
      auto done = MakeScopeExit([this] { inColExit_ = false; });
      if (OnColExit) OnColExit(this);
      if (GetSelectedIndex() != current) return;
    }
    if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
    if (!options_.Contains(dgRowSelect)) SetSelectedIndex(index);
    TColumnEh* column = columns->GetColumn(index);
    // Check box and key image columns get no editor here, even when the editor is otherwise kept
    // open.
    if (options_.Contains(dgAlwaysShowEditor) && column->GetBarType() != ctCheckboxes &&
        column->GetBarType() != ctKeyImageList)
      ShowEditor();
    if (OnColEnter) OnColEnter(this);
  }
  if (rect)
    selection_->GetRect()->Select(GridColToDataCol(GetCol()), link->GetDataSet()->GetBookmark(), true);
  // Each move through here starts a new run of Up and Down from the column reached.
  // RowPanelUpDown, which wants to keep its starting column, sets it again after each call.
  const Integer selected = GetSelectedIndex();
  columns->SetUpDownBaseColumn(selected >= 0 && selected < columns->GetCount() ? columns->GetColumn(selected)
                                                                               : nullptr);
}

bool TCustomDBGridEh::IsRowPanelCellToCell() const {
  return IsRowPanelActive() && rowPanel_->GetNavKeysNavigationType() == rpntCellToCellEh;
}

// Up and Down in the row panel go from cell to cell over the panel's lines, and on to the record above
// or below past the panel's top or bottom; a run of moves keeps to the column it started from.
void TCustomDBGridEh::RowPanelUpDown(bool down) {
  // GetNextVertColumn gives back the current column when the panel has no further line that way,
  // and that is the sign to change the record. Without a valid column or dataset the keys act as
  // in a grid without the panel.
  TDBGridColumnsEh* columns = GetColumns();
  const Integer index = GetSelectedIndex();
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  if (index < 0 || index >= columns->GetCount() || !ds) {
    if (down)
      KeyMoveDown(true);
    else
      KeyMoveUp(true);
    return;
  }
  TColumnEh* current = columns->GetColumn(index);
  // The base is the column where the run of moves began, or the current one for a new run.
  TColumnEh* base = columns->GetUpDownBaseColumn();
  if (!base) base = current;
  columns->SetUpDownBaseColumn(base);
  const auto select = [&](TColumnEh* column) {
    // SelectCellAt makes the selected column the new base, so the old base has to be put back
    // after it, not before.
    SelectCellAt(column->GetIndex(), 0, false);
    columns->SetUpDownBaseColumn(base);
  };
  // Bof and Eof turn true only after a move has run into the end, so the first or last record can
  // still reach the branches below. Comparing bookmarks shows whether the record really changed;
  // if not, the selection goes back to the column it came from.
  const TBookmark before = ds->GetBookmark();
  const auto recordMoved = [&] { return ds->CompareBookmarks(before, ds->GetBookmark()) != 0; };
  TColumnEh* next = columns->GetNextVertColumn(current, down);
  if (next != current) {
    select(next);
  } else if (!down && !ds->Bof()) {
    // The target line of the neighbouring record is selected first, then the record moves. Going
    // up enters that record at its bottom line, going down at its top line.
    select(columns->GetBottomColumn(current));
    KeyMoveUp(false);
    if (!recordMoved()) select(next);
  } else if (down && !ds->Eof()) {
    select(columns->GetTopColumn(current));
    {
      // The earlier value is kept and put back, so a lock already held by a caller survives this
      // move, and an exception cannot leave the flag set.
      const bool lock = lockAutoShowCurCell_;
      lockAutoShowCurCell_ = true;
      auto unlock = MakeScopeExit([this, lock] { lockAutoShowCurCell_ = lock; });
      KeyMoveDown(false);
    }
    if (!recordMoved()) select(next);
  }
}

// ======================= Record moves =======================

void TCustomDBGridEh::KeyMoveDown(bool select) {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  TDataSet* ds = link->GetDataSet();
  bool atEnd = false;
  if (UntouchedNewRow(link, atEnd)) {
    // Down at the end keeps the new row, elsewhere drops it.
    if (atEnd) return;
    // Dropping the row stands in for the move: no step down follows the cancel.
    ds->Cancel();
  } else {
    // Only with Shift does the select argument count. Where rectangles are not allowed, the move
    // selects whole records instead. Without Shift the row branch runs unselected and clears the
    // selection as dghClearSelection asks.
    if (keyShift_.Contains(ssShift))
      MoveWithSelection(select, 1, !CanSelectType(gstRectangle), false);
    else
      MoveWithSelection(false, 1, true, false);
  }
  // This is worked out after the move, so it judges the state the move left behind. A dataset that
  // is still inserting gets no second new record.
  const bool canAppend = ds->CanModify() && !GetReadOnly() && options_.Contains(dgEditing) &&
                         GetAllowedOperations().Contains(alopAppendEh) && ds->GetState() != dsInsert;
  if (IsGroupingWorksWithLevel()) {
    // Past the last row of a grouped grid the new record joins the last record's groups.
    if (canAppend && curGroupDataListEof_) GroupDataMoveBy(1, true);
    return;
  }
  // Eof is true only once a move has tried to pass the last record. Arriving on the last record
  // therefore adds nothing; the next Down does.
  if (canAppend && ds->Eof()) ds->Append();
}

void TCustomDBGridEh::KeyMoveUp(bool select) {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  TDataSet* ds = link->GetDataSet();
  bool atEnd = false;
  // Cancelling already takes the user off the appended row, so a further step up would go one
  // record too far. An untouched row inserted between others is left by the normal move below.
  if (UntouchedNewRow(link, atEnd) && atEnd) {
    ds->Cancel();
    return;
  }
  if (keyShift_.Contains(ssShift))
    MoveWithSelection(select, -1, !CanSelectType(gstRectangle), false);
  else
    MoveWithSelection(false, -1, true, false);
}

void TCustomDBGridEh::KeyTabMove(bool forward) {
  ClearSelectionOnNavigate();
  // The record move and the column change happen under one update lock, so the grid does not show
  // the new record with the old column in between.
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  TDBGridColumnsEh* columns = GetColumns();
  const Integer currentIndex = GetSelectedIndex();
  TColumnEh* current = currentIndex >= 0 ? columns->GetColumn(currentIndex) : nullptr;
  TColumnEh* next = current ? columns->GetNextTabColumn(current, forward) : nullptr;
  // No next column, or the same one again, means the tab stops of this record are used up. With a
  // single tab stop each Tab thus changes the record. Going forward from the last record,
  // KeyMoveDown may append a new one.
  if (!next || next == current) {
    if (forward) {
      KeyMoveDown(false);
      next = columns->GetFirstTabColumn();
    } else {
      // Shift is still held in keyShift_ on the way back; passing false keeps the move from
      // extending a selection.
      KeyMoveUp(false);
      next = columns->GetLastTabColumn();
    }
  }
  if (next) SelectCellAt(next->GetIndex(), 0, false);
  if (GetEditorMode()) UpdateEdit();
}

// ======================= Records deleted from the keyboard =======================

void TCustomDBGridEh::DeleteRecords() {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive()) return;
  TDataSet* ds = link->GetDataSet();
  if (GetReadOnly() || ds->IsEmpty() || !ds->CanModify() || !GetAllowedOperations().Contains(alopDeleteEh))
    return;
  // The count is read before the question is asked, so the choice between the current record and
  // the marked ones rests on what was marked at that time.
  const Integer selected = bookmarks_->GetCount();
  if (!ConfirmDelete()) return;
  if (selected == 0)
    ds->Delete();
  else
    bookmarks_->Delete();
}

// ======================= Keys =======================

bool TCustomDBGridEh::KeyEnterFilterRow(Word& key, TShiftState shift) {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (key != VK_UP || !IsSTFilterRowUnderTitle() || !link->GetActive() || shift.Contains(ssShift) ||
      shift.Contains(ssAlt))
    return false;
  TDataSet* ds = link->GetDataSet();
  // Plain Up enters the filter row only from the first record, while Ctrl+Up does so from any.
  // RecNo is tested as well because Bof stays false on the first record until a move has run into
  // it.
  if (!shift.Contains(ssCtrl) && !ds->Bof() && ds->RecNo() != 1) return false;
  Integer target = GetSelectedIndex();
  if (options_.Contains(dgRowSelect)) {
    // A whole row is current: the first editable cell from the last one edited, and in view.
    TColumnsEhList* visible = GetVisibleColumns();
    const Integer clientRight = GetClientWidth();
    const auto inView = [&](Integer i) {
      const TRect r = CellRect(DataColToGridCol(i), 0, false);
      return r.Right > r.Left && r.Right <= clientRight;
    };
    const auto firstFrom = [&](Integer from, bool needView) {
      for (Integer i = std::max(0, from); i < visible->GetCount(); ++i)
        if (CanEditFilterCell(visible->GetColumn(i)->GetIndex()) && (!needView || inView(i))) return i;
      return -1;
    };
    // A remembered column that is hidden now gives -1, which firstFrom raises to 0, so the search
    // starts at the first visible column.
    const Integer last = filterCol_ >= 0 && filterCol_ < GetColumns()->GetCount()
                             ? visible->IndexOf(GetColumns()->GetColumn(filterCol_))
                             : 0;
    Integer found = firstFrom(last, false);
    // Out of view: the first editable cell of the scrolled part that shows whole.
    if (found < 0 || !inView(found)) found = firstFrom(frozenCols_, true);
    if (found < 0) return false;
    target = visible->GetColumn(found)->GetIndex();
  }
  if (!CanEditFilterCell(target)) return false;
  key = 0;
  StartFilterEdit(target);
  return true;
}

void TCustomDBGridEh::KeyDown(Word& key, TShiftState shift) {
  // Both fields are set before anything can use the key: antiSelection_ steers how
  // MoveWithSelection marks, and keyShift_ tells KeyMoveUp and KeyMoveDown whether Shift is held.
  antiSelection_ = shift.Contains(ssCtrl) || !optionsEh_.Contains(dghClearSelection);
  keyShift_ = shift;
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (key == 0) return;
  // The in-place search sees the key before Left and Right are swapped for right-to-left layout;
  // everything after the swap may take Left as the previous column.
  if (InplaceSearchKeyDown(key, shift)) {
    key = 0;
    return;
  }
  if (UseRightToLeftAlignment()) {
    if (key == VK_LEFT)
      key = VK_RIGHT;
    else if (key == VK_RIGHT)
      key = VK_LEFT;
  }
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive()) return;
  // Group and footer rows have keys of their own.
  if (IsGroupingWorksWithLevel() && GetCurGroupDataNode() &&
      (GetCurGroupDataNode()->GetNodeType() == dntDataGroupEh
           ? GroupRowKeyDown(key, shift)
           : GetCurGroupDataNode()->GetNodeType() == dntDataGroupFooterEh &&
                 GroupDataNavigateKeyDown(key, shift)))
    return;
  const bool shiftMulti = ShiftMultiSelect(shift, options_);
  // This has to come before the Ctrl table, which would otherwise take Ctrl+Up as a move within
  // the records.
  if (KeyEnterFilterRow(key, shift)) return;
  if (ShortCutKeyDown(key, shift)) return;
  if (shift.Contains(ssCtrl)) {
    CtrlKeyDown(key, shift, shiftMulti);
    key = 0;
    return;
  }
  if (PlainKeyDown(key, shift, shiftMulti)) key = 0;
}

// Only a cell button's short-cut and the search panel's take the key; the others go on to the key
// tables too.
bool TCustomDBGridEh::ShortCutKeyDown(Word& key, TShiftState shift) {
  const TShortCut shortCut = ShortCut(key, shift);
  if (searchPanel_->GetEnabled() && shortCut == searchPanel_->GetShortCut()) {
    SetSearchEditorMode(true);
    key = 0;
    return true;
  }
  // The result is false although the value was set: KeyDown goes on to the Ctrl table, which
  // ignores keys it does not know, and then clears the key.
  if (shortCut == DBGridSetFromPrevRecordKey) {
    SetValueFromPrevRecord();
    return false;
  }
  if (shortCut == DBGridFindDialogKey && optionsEh_.Contains(dghDialogFind) &&
      !(shortCut == DBGridInplaceSearchKey && optionsEh_.Contains(dghIncSearch))) {
    // From the editor, its selected text is the text to find.
    String text;
    if (GridsEh::TInplaceEdit* editor = GetInplaceEditor(); editor && editor->Visible() && editor->Focused())
      text = editor->GetEditText().substr(static_cast<size_t>(editor->GetSelStart()),
                                          static_cast<size_t>(editor->GetSelLength()));
    ShowFindDialog(text, IsFindDialogShowAsModal());
    return false;
  }
  TDBGridColumnsEh* columns = GetColumns();
  const Integer index = GetSelectedIndex();
  if (index < 0 || index >= columns->GetCount() ||
      !PressCellButtonByShortCut(columns->GetColumn(index), shortCut))
    return false;
  key = 0;
  return true;
}

// Ctrl with a key: to the ends of the data, the clipboard, select all and delete. The grid takes every
// Ctrl key, its own or not.
void TCustomDBGridEh::CtrlKeyDown(Word key, TShiftState shift, bool shiftMulti) {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  TDataSet* ds = link->GetDataSet();
  TDBGridColumnsEh* columns = GetColumns();
  if (!shift.Contains(ssShift) && (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME ||
                                   key == VK_UP || key == VK_DOWN))
    ClearSelectionOnNavigate();
  // These are the distances to the first and last record of the link's window. With 10 records and
  // the active one at 3, they are 3 up and 6 down.
  const Integer active = link->GetActiveRecord();
  const Integer toLast = link->GetRecordCount() - active - 1;
  switch (key) {
    case VK_UP:
    case VK_PRIOR:
      if (shiftMulti)
        MoveWithSelection(true, -active, false, false);
      else
        MoveBy(-active);
      break;
    case VK_DOWN:
      // With the detail panel in use, Ctrl+Down opens it and gives it the focus; on a row without
      // a panel the key does nothing.
      if (GetRowDetailPanel()->GetActive()) {
        if (CurrentRowHasDetailPanel()) {
          GetRowDetailPanel()->SetVisible(true);
          if (GetRowDetailPanel()->GetVisible()) FocusRowDetailPanel();
        }
        break;
      }
      [[fallthrough]];
    case VK_NEXT:
      if (shiftMulti)
        MoveWithSelection(true, toLast, false, false);
      else
        MoveBy(toLast);
      break;
    case VK_END:
      if (shiftMulti)
        MoveWithSelection(true, 1, false, true);
      else
        ds->Last();
      break;
    case VK_HOME:
      if (shiftMulti)
        MoveWithSelection(true, -1, false, true);
      else
        ds->First();
      break;
    case VK_LEFT:
      // Starting from the outermost index and searching inward finds the first visible column;
      // Ctrl+Right does the same from the other end.
      SelectCellAt(0, 1, false);
      break;
    case VK_RIGHT:
      SelectCellAt(columns->GetCount() - 1, -1, false);
      break;
    case VK_INSERT:
    case 'C':
      if (CheckCopyAction() && editActions_.Contains(geaCopyEh)) CopyToClipboard();
      break;
    case 'X':
      if (CheckCutAction() && editActions_.Contains(geaCutEh)) CutToClipboard();
      break;
    case 'V':
      if (CheckPasteAction() && editActions_.Contains(geaPasteEh)) PasteFromClipboard();
      break;
    case 'A':
      // The exact comparison leaves out Ctrl+Shift+A and Ctrl+Alt+A. When the select-all action is
      // not available, marking all records is the fallback, if records may be selected.
      if (shift == TShiftState{ssCtrl}) {
        if (CheckSelectAllAction() && editActions_.Contains(geaSelectAllEh))
          selection_->SelectAll();
        else if (CanSelectType(gstRecordBookmarks))
          bookmarks_->SelectAll();
      }
      break;
    case VK_DELETE:
      // Without a selection, or with the delete action switched off, whole records are deleted
      // after a question. Otherwise the selection decides what is deleted.
      if (!editActions_.Contains(geaDeleteEh) || selection_->GetSelectionType() == gstNon)
        DeleteRecords();
      else if (CheckDeleteAction())
        DeleteSelection();
      break;
    default:
      break;
  }
}

// A key without Ctrl; true when the grid took it.
bool TCustomDBGridEh::PlainKeyDown(Word key, TShiftState shift, bool shiftMulti) {
  switch (key) {
    case VK_RETURN:
      // An Enter that is not taken here goes on to KeyPress, which writes pending input into the
      // record.
      if (!optionsEh_.Contains(dghEnterAsTab)) return false;
      [[fallthrough]];
    case VK_TAB:
      if (shift.Contains(ssAlt)) return false;
      KeyTabMove(!shift.Contains(ssShift));
      return true;
    case VK_ESCAPE:
      KeyEscape();
      return true;
    case VK_PRIOR:
    case VK_NEXT:
      KeyPageMove(key == VK_NEXT, shiftMulti);
      return true;
    case VK_HOME:
    case VK_END:
      KeyHomeEnd(key == VK_HOME, shiftMulti);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
      KeyLeftRight(key == VK_LEFT ? -1 : 1, shiftMulti);
      return true;
    case VK_UP:
      if (IsRowPanelCellToCell())
        RowPanelUpDown(false);
      else
        KeyMoveUp(true);
      return true;
    case VK_DOWN:
      if (GetRowDetailPanel()->GetVisible())
        FocusRowDetailPanel();
      else if (IsRowPanelCellToCell())
        RowPanelUpDown(true);
      else
        KeyMoveDown(true);
      return true;
    case VK_INSERT:
      KeyInsert(shift);
      return true;
    case VK_DELETE:
      // Delete without Shift is taken but changes nothing here; records are deleted by
      // Ctrl+Delete.
      if (shift.Contains(ssShift) && CheckCutAction() && editActions_.Contains(geaCutEh)) CutToClipboard();
      return true;
    case VK_F2:
      SetEditorMode(true);
      return true;
    case VK_MULTIPLY:
    case VK_ADD:
    case VK_SUBTRACT:
      KeyExpandCollapse(key);
      return true;
    default:
      return false;
  }
}

void TCustomDBGridEh::KeyEscape() {
  // Pending input is dropped before the editor is hidden. A sizing or dragging under way is ended
  // last, so one Escape clears all of it.
  TCustomDBAxisGridEh::GetDataLink()->Reset();
  ClearSelectionAndRepaint();
  if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
  const TGridStateEh gs = GetGridState();
  if (gs == gsRowSizingEh || gs == gsColSizingEh || gs == gsColMovingEh || state_ == dgsRowMoving ||
      state_ == dgsGroupPanelTitleMoving)
    CancelMode();
}

void TCustomDBGridEh::KeyPageMove(bool down, bool shiftMulti) {
  const Integer page = VisibleDataRowCount();
  if (shiftMulti) {
    MoveWithSelection(true, down ? page : -page, !allowedSelections_.Contains(gstRectangle), false);
    return;
  }
  ClearSelectionOnNavigate();
  // A table that reads its records on demand reads a page ahead of the view.
  if (down && intMemTable_) {
    // The aim is two views' worth of rows from the top row on. With 25 rows, top row 15 and 8
    // shown, 2 rows remain below the view, fewer than 8, so 2 * 8 + 15 - 25 = 6 more are fetched,
    // which makes 31.
    const Integer rows = GetRowCount(), top = GetTopRow(), shown = GetVisibleRowCount();
    if (rows - top - shown < shown) intMemTable_->FetchRecords(2 * shown + top - rows);
  }
  MoveBy(down ? page : -page);
}

void TCustomDBGridEh::KeyHomeEnd(bool home, bool shiftMulti) {
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  if (options_.Contains(dgRowSelect)) {
    if (home)
      ds->First();
    else
      ds->Last();
    return;
  }
  // With several columns Home and End go to the first and last visible column. In a grid with one
  // data column there is nowhere to go sideways, so they go to the ends of the data.
  if (GetColCount() != indicatorOffset_ + 1) {
    SelectCellAt(home ? 0 : GetColumns()->GetCount() - 1, home ? 1 : -1, shiftMulti);
    return;
  }
  if (shiftMulti) {
    MoveWithSelection(true, home ? -1 : 1, false, true);
    return;
  }
  ClearSelectionOnNavigate();
  if (home)
    ds->First();
  else
    ds->Last();
}

void TCustomDBGridEh::KeyLeftRight(Integer d, bool shiftMulti) {
  // A row-select grid has no current cell to move, so the view scrolls instead.
  if (options_.Contains(dgRowSelect)) {
    HorzScroll(d < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return;
  }
  if (shiftMulti) {
    SelectCellAt(GetSelectedIndex() + d, d, true);
    return;
  }
  ClearSelectionOnNavigate();
  TDBGridColumnsEh* columns = GetColumns();
  const Integer index = GetSelectedIndex();
  // In the row panel the neighbour is found by the panel's layout, since the next index may stand
  // on another line.
  if (IsRowPanelCellToCell() && index >= 0 && index < columns->GetCount())
    SelectCellAt(columns->GetNextHorzColumn(columns->GetColumn(index), d > 0, false, false)->GetIndex(), 0,
                 false);
  else
    SelectCellAt(index + d, d, false);
}

// Insert adds a record, Shift+Insert pastes.
void TCustomDBGridEh::KeyInsert(TShiftState shift) {
  if (shift.Contains(ssShift)) {
    if (CheckPasteAction() && editActions_.Contains(geaPasteEh)) PasteFromClipboard();
    return;
  }
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  if (!ds->CanModify() || GetReadOnly() || !options_.Contains(dgEditing)) return;
  ClearSelectionOnNavigate();
  // Through the grid: in a grouped grid the new record joins the current record's groups.
  if (GetAllowedOperations().Contains(alopInsertEh))
    DataInsert();
  else if (GetAllowedOperations().Contains(alopAppendEh))
    DataAppend();
}

// The numeric pad's *, + and - toggle, open and close a tree node or the row's detail panel.
void TCustomDBGridEh::KeyExpandCollapse(Word key) {
  if (IsViewTreeMode()) {
    const bool expand = key == VK_MULTIPLY ? !intMemTable_->GetTreeNodeExpanded() : key == VK_ADD;
    intMemTable_->SetTreeNodeExpandedAtRow(GetRow() - TopDataOffset(), expand);
  } else if (CurrentRowHasDetailPanel()) {
    TRowDetailPanelEh* panel = GetRowDetailPanel();
    panel->SetVisible(key == VK_MULTIPLY ? !panel->GetVisible() : key == VK_ADD);
  }
}

void TCustomDBGridEh::KeyPress(Char& key) {
  if (InplaceSearchKeyPress(key)) {
    key = 0;
    return;
  }
  // KeyDown has already moved to the next cell, so the character is turned into a Tab as well. The
  // Enter test below then no longer matches, which loses nothing, as SelectCellAt has written the
  // pending input.
  if (optionsEh_.Contains(dghEnterAsTab) && key == u'\r') key = u'\t';
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!options_.Contains(dgAlwaysShowEditor) && key == u'\r' && link->GetActive()) link->UpdateRecord();
  TCustomDBAxisGridEh::KeyPress(key);
}

// Releasing Ctrl applies the sort marked while it was held.
void TCustomDBGridEh::KeyUp(Word& key, TShiftState shift) {
  if (key == VK_CONTROL && sortMarking_) {
    // The flag is cleared first, so that a handler which leads back here does not apply the sort
    // twice.
    sortMarking_ = false;
    DoSortMarkingChanged();
  }
  TCustomDBAxisGridEh::KeyUp(key, shift);
}

void TCustomDBGridEh::DoSortMarkingChanged() {
  if (!optionsEh_.Contains(dghAutoSortMarking)) return;
  // A handler replaces the default sorting altogether; the grid then sorts nothing itself.
  if (OnSortMarkingChanged)
    OnSortMarkingChanged(this);
  else
    DefaultApplySorting();
}

void TCustomDBGridEh::ClearSortMarkers() {
  TDBGridColumnsEh* columns = GetColumns();
  columns->BeginUpdate();
  auto end = MakeScopeExit([columns] { columns->EndUpdate(); });
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    columns->GetColumn(i)->GetTitle()->SetSortIndex(0);
    columns->GetColumn(i)->GetTitle()->SetSortMarker(smNoneEh);
  }
}

// Enter with the "Enter as Tab" option, the previous-record key, the in-place search, find dialog and
// search panel keys belong to the grid while the editor is open.
bool TCustomDBGridEh::EditorForwardsKey(Word key, TShiftState shift) {
  const TShortCut shortCut = ShortCut(key, shift);
  if (shortCut == DBGridSetFromPrevRecordKey) return true;
  if (shortCut == DBGridInplaceSearchKey && optionsEh_.Contains(dghIncSearch)) return true;
  if (searchPanel_->GetEnabled() && shortCut == searchPanel_->GetShortCut()) return true;
  if (shortCut == DBGridFindDialogKey && optionsEh_.Contains(dghDialogFind) &&
      !(shortCut == DBGridInplaceSearchKey && optionsEh_.Contains(dghIncSearch)))
    return true;
  // An open drop-down list keeps Enter for choosing its item. With Shift, Ctrl or Alt held, Enter
  // is not claimed by this rule.
  if (key == VK_RETURN && optionsEh_.Contains(dghEnterAsTab) && shift.Empty()) {
    auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetInplaceEditor());
    if (!editor || !editor->GetListVisible()) return true;
  }
  return TCustomDBAxisGridEh::EditorForwardsKey(key, shift);
}

String TCustomDBGridEh::GetEditText(Integer col, Integer /*row*/) {
  TColumnEh* column = EditedColumnAt(col);
  if (!column || !TCustomDBAxisGridEh::GetDataLink()->GetActive()) return String();
  return column->GetInplaceEditText();
}

// The panel's focused column is the edited one; else the column of the grid column.
TColumnEh* TCustomDBGridEh::EditedColumnAt(Integer col) {
  // One grid column of the panel holds many columns, so its number cannot tell which is edited;
  // the selected index does.
  if (!IsRowPanelActive()) return GetColumnAtGridCol(col);
  const Integer index = GetSelectedIndex();
  return index >= 0 ? GetColumns()->GetColumn(index) : nullptr;
}

String TCustomDBGridEh::GetEditMask(Integer col, Integer /*row*/) {
  TColumnEh* column = EditedColumnAt(col);
  if (!column || !TCustomDBAxisGridEh::GetDataLink()->GetActive()) return String();
  return column->GetInplaceEditMask();
}

namespace {
// The record before a record added as the last of its group: the group's last one before the insert.
TGroupDataTreeNodeEh* RecordBeforeAddedLast(TGroupDataTreeNodeEh* node) {
  if (!node || node->GetNodeType() != dntDataSetRecordEh) return nullptr;
  TGroupDataTreeNodeEh* parent = node->GetParentNode();
  if (!parent || parent->GetNodeType() != dntDataGroupEh) return nullptr;
  // At least two rows are needed, the added one and one before it. With 4 items, the added record
  // must be item 3 and the result is item 2, unless that item is not a record.
  const Integer count = parent->GetDataCount();
  if (count < 2 || parent->GetDataItem(count - 1) != node) return nullptr;
  TGroupDataTreeNodeEh* before = parent->GetDataItem(count - 2);
  return before->GetNodeType() == dntDataSetRecordEh ? before : nullptr;
}
}  // namespace

void TCustomDBGridEh::CancelEditing() {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive()) return;
  TDataSet* ds = link->GetDataSet();
  if (ds->GetState() != dsEdit && ds->GetState() != dsInsert) return;
  TGroupDataTreeNodeEh* before = ds->GetState() == dsInsert && IsGroupingWorksWithLevel() && intMemTable_
                                     ? RecordBeforeAddedLast(curGroupDataNode_)
                                     : nullptr;
  // The dataset's own return place is good enough when the record was not added at a group's end,
  // or when it stands at the end of the data.
  if (!before || ds->GetEof()) {
    ds->Cancel();
    return;
  }
  // A record added at a group's end stands before the next group's first record, where the dataset
  // would go back to: the user was on the group's last record before it.
  const Integer row = before->GetDataSetRecordViewNo();
  // A caller may already hold this flag, so only the call that set it clears it and sets the group
  // node afterwards.
  const bool own = !internalUpdatingDatasetPos_;
  internalUpdatingDatasetPos_ = true;
  auto done = MakeScopeExit([this, own] {
    if (own) internalUpdatingDatasetPos_ = false;
  });
  ds->Cancel();
  TBookmark bookmark;
  {
    // The bookmark is read through the instant-read row, without moving the dataset there. That
    // mode has to be left before GotoBookmark makes the real move.
    intMemTable_->InstantReadEnter(row);
    auto leave = MakeScopeExit([this] { intMemTable_->InstantReadLeave(); });
    bookmark = ds->GetBookmark();
  }
  ds->GotoBookmark(bookmark);
  if (own) SetCurGroupNodeByRecordViewNo(intMemTable_->GetInstantReadCurRow(), false);
}
