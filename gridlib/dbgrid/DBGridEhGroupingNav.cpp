// The data grid over its group tree: the table's row events, the current node and the data set's
// record kept in step, moving over the visible nodes, the keys of group and footer rows, and inserting
// into a group.
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/DBGridEhSearchPanel.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"

// Deleting needs the complete type, which this file gets from the groups header; the smart pointer
// that holds the groups calls this operator.
void TCustomDBGridEh::TDataGroupsDeleterEh::operator()(TDBGridEhDataGroupsEh* groups) const { delete groups; }

// Creates the groups object at the first request and keeps it in dataGrouping_. The notifications
// below test that pointer instead of calling this method, so a grid that is not grouped does not
// gain a groups object just because its columns change.
TDBGridEhDataGroupsEh* TCustomDBGridEh::GetDataGrouping() {
  if (!dataGrouping_) dataGrouping_.reset(new TDBGridEhDataGroupsEh(this));
  return dataGrouping_.get();
}

// Passed on while the column still exists, so that the groups can let go of it. Once the grid
// itself is being destroyed the call is dropped.
void TCustomDBGridEh::GroupingColumnDeleting(TColumnEh* column) {
  if (dataGrouping_ && !IsDestroying()) dataGrouping_->ColumnDeleting(column);
}

void TCustomDBGridEh::GroupingColumnsChanged() {
  if (dataGrouping_ && !IsDestroying()) dataGrouping_->ColumnsChanged();
}

// Loading is a bracket: this call marks the columns as not loaded, and GroupingColumnsLoaded
// afterwards has the groups link to the columns again.
void TCustomDBGridEh::GroupingColumnsLoading() {
  if (dataGrouping_) dataGrouping_->SetColumnsLoaded(false);
}

void TCustomDBGridEh::GroupingColumnsLoaded() {
  if (dataGrouping_) dataGrouping_->RelinkColumns();
}

// The gate for nearly everything here. A true result also proves that dataGrouping_ is set, which
// is why callers go on to dereference it without a test of their own.
bool TCustomDBGridEh::IsGroupingWorksWithLevel() {
  return dataGrouping_ && !IsDestroying() && dataGrouping_->IsGroupingWorksWithLevel();
}

// ---- Table events ----

bool TCustomDBGridEh::GroupingMTEvent(Integer rowNum, TMTViewEventTypeEh event, Integer oldRowNum) {
  // False tells the caller that grouping is off and the event was not handled here. The test is
  // IsGroupingWorks, not the variant with levels that the navigation methods use.
  if (!dataGrouping_ || !dataGrouping_->IsGroupingWorks()) return false;
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  switch (event) {
    // The single-row events patch the tree in place and go on to the common ending below the
    // switch; only a change of the whole view rebuilds the tree and usually returns from its own
    // case.
    case mtRowInsertedEh:
      tree->RecordInserted(rowNum);
      break;
    case mtRowChangedEh:
      tree->RecordChanged(rowNum);
      break;
    case mtRowDeletedEh:
      tree->RecordDeleted(rowNum);
      break;
    case mtRowMovedEh:
      tree->RecordMoved(rowNum, oldRowNum);
      break;
    case mtViewDataChangedEh: {
      // Raised for the whole of this case; the guard lowers it on the early break as well as on
      // the return.
      wholeGridChanged_ = true;
      auto whole = MakeScopeExit([this] { wholeGridChanged_ = false; });
      if (GetRowDetailPanel()->GetActive() && GetRowDetailPanel()->GetVisible())
        GetRowDetailPanel()->SetVisible(false);
      // While the tree has an update open it is left alone here, and the rebuild is skipped.
      if (tree->GetUpdateCount() == 0) tree->RebuildDataTreeEx(intMemTable_);
      if (GetDataLink()->GetActive()) {
        // The grid moving the table itself: the move in progress settles the rest.
        if (internalUpdatingDatasetPos_) break;
        {
          // The flag keeps UpdateDataSetPosFromGroupNode from moving the data set while the node
          // is being fitted to it. Its block ends before DataSetChanged, which therefore runs with
          // the flag lowered again.
          internalUpdatingDatasetPos_ = true;
          auto done = MakeScopeExit([this] { internalUpdatingDatasetPos_ = false; });
          // The false leaves closed groups closed: if the current record lies in one, the grid
          // stands on that group's row instead.
          SetCurGroupNodeByRecordViewNo(intMemTable_->GetInstantReadCurRow(), false);
        }
        DataSetChanged();
        UpdateAllDataRowHeights();
        UpdateScrollBars();
      }
      if (sumList_ && sumList_->GetActive()) sumList_->RecalcAllSilently();
      Invalidate();
      return true;
    }
  }
  // A node that went with the event leaves the data set's record to say where the grid stands.
  if (!curGroupDataNode_ && GetDataLink()->GetActive() && !internalUpdatingDatasetPos_)
    UpdateGroupNodeFromDataSetPos();
  Invalidate();
  return true;
}

// Fits the grid to the tree's list of visible nodes. The row count has to come first, because the
// height methods after it address rows by index and stop at the grid's row count.
void TCustomDBGridEh::GroupTreeChanged() {
  // Rows come and go: the detail panel's row would no longer be its record's.
  if (GetRowDetailPanel()->GetVisible()) GetRowDetailPanel()->SetVisible(false);
  if (IsLoading() || !IsGroupingWorksWithLevel()) return;
  const Integer count = dataGrouping_->GetGroupDataTree()->GetFlatVisibleCount();
  // An empty tree still gets one data row. With an offset of 1, no visible nodes give 2 rows and
  // five give 6.
  const Integer rows = TopDataOffset() + std::max(1, count);
  if (GetRowCount() != rows) SetRowCount(rows);
  ApplyGroupRowHeights();
  UpdateGroupFooterRowHeights();
  ApplyFooterRows();
  Invalidate();
}

// Has the tree measure its nodes again before the heights are copied to the rows; GroupTreeChanged
// copies the heights the nodes already hold.
void TCustomDBGridEh::UpdateGroupRowHeights() {
  if (IsLoading() || !IsGroupingWorksWithLevel()) return;
  dataGrouping_->GetGroupDataTree()->UpdateAllDataRowHeights();
  ApplyGroupRowHeights();
  UpdateGroupFooterRowHeights();
  ApplyFooterRows();
  Invalidate();
}

// Takes the smaller of the visible node count and the data rows the grid has, so a tree that has
// grown ahead of the row count cannot address a missing row. Only heights that differ are set.
void TCustomDBGridEh::ApplyGroupRowHeights() {
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  const Integer count = std::min(tree->GetFlatVisibleCount(), GetRowCount() - TopDataOffset());
  for (Integer i = 0; i < count; ++i) {
    const Integer height = GroupRowHeight(tree->GetFlatVisibleItem(i));
    if (GetRowHeights(TopDataOffset() + i) != height) SetRowHeights(TopDataOffset() + i, height);
  }
}

// The -1 means that grouping does not decide the number of rows, which differs from 0, a grouped
// grid with nothing visible.
Integer TCustomDBGridEh::GroupingRowCount() {
  return IsGroupingWorksWithLevel() ? dataGrouping_->GetGroupDataTree()->GetFlatVisibleCount() : -1;
}

// ---- Current node ----

void TCustomDBGridEh::SetCurGroupNode(TGroupDataTreeNodeEh* node, bool showCell) {
  // Makes a node current, opening the groups above it if need be, and then takes the data set
  // along to a matching record. SetCurGroupNodeVisibleAncestor is the counterpart that opens
  // nothing and leaves the data set where it is.
  if (!IsGroupingWorksWithLevel() || !node) return;
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  // A node of another tree has no row in this grid and is ignored.
  if (node->GetTreeList() != tree) return;
  const bool changed = node != curGroupDataNode_;
  curGroupDataNode_ = node;
  // The path must be open before the index is looked up, since the index counts visible nodes
  // only.
  tree->ExpandNodePathToView(node);
  Integer target = tree->IndexOfVisibleNode(node) + TopDataOffset();
  // If the node has no row within the grid, the cursor goes to the first row below the fixed ones.
  if (target >= GetRowCount() || target < TopDataOffset()) target = GetFixedRowCount();
  if (target != GetRow()) {
    InvalidateRow(GetRow());
    // The editor is closed before the cell moves, because it would otherwise stay open over a row
    // that has no field to edit.
    if (node->GetNodeType() != dntDataSetRecordEh) HideEditor();
    const bool scroll = showCell && !GetLockAutoShowCurCell();
    MoveCurCell(GetCol(), target, false, scroll);
    InvalidateRow(target);
  }
  // Called even when the row did not change: the node may be new on the same row, and the record
  // must still follow it.
  UpdateDataSetPosFromGroupNode();
  // An editor always shown comes back on a record row; group and footer rows have no cell to edit.
  const Integer selected = GetSelectedIndex();
  if (options_.Contains(dgAlwaysShowEditor) && !GetFilterEditMode() &&
      node->GetNodeType() == dntDataSetRecordEh && selected >= 0 && selected < GetColumns()->GetCount()) {
    // Columns of key images and checkboxes are left without an editor even when the option asks
    // for one everywhere.
    const TAxisBarEhType kind = GetColumns()->GetColumn(selected)->GetBarType();
    if (kind != ctKeyImageList && kind != ctCheckboxes) ShowEditor();
  }
  // Repainting and telling the tool panel are kept for a real change of node; the cell, the data
  // set and the editor were brought into line above in either case.
  if (!changed) return;
  Invalidate();
  if (GetDBGridEhToolPanelHooks().DataSetChanged) GetDBGridEhToolPanelHooks().DataSetChanged(this);
}

void TCustomDBGridEh::SetCurGroupNodeVisibleAncestor(TGroupDataTreeNodeEh* node, bool showCell) {
  // Null clears the current node without moving the cell or repainting.
  if (!node) {
    curGroupDataNode_ = nullptr;
    return;
  }
  if (!IsGroupingWorksWithLevel()) return;
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  TGroupDataTreeNodeEh* shown = node;
  // The nearest ancestor on an open path; one directly under the root is always on it.
  for (TGroupDataTreeNodeEh* p = node; p && p->GetParent(); p = p->GetParentNode()) {
    // Tests the groups above p, not p itself: a closed group is still visible. For a record in
    // closed group B inside open group A, the record fails because of B, then B passes because A
    // is open, so B is shown.
    bool open = true;
    for (TGroupDataTreeNodeEh* a = p->GetParentNode(); a && a->GetParent(); a = a->GetParentNode())
      open = open && a->GetExpanded();
    if (open) {
      shown = p;
      break;
    }
  }
  const bool changed = shown != curGroupDataNode_;
  curGroupDataNode_ = shown;
  Integer target = tree->IndexOfVisibleNode(shown) + TopDataOffset();
  if (target >= GetRowCount() || target < TopDataOffset()) target = GetFixedRowCount();
  if (target != GetRow()) MoveCurCell(GetCol(), target, false, showCell && !GetLockAutoShowCurCell());
  if (!changed) return;
  Invalidate();
  if (GetDBGridEhToolPanelHooks().DataSetChanged) GetDBGridEhToolPanelHooks().DataSetChanged(this);
}

// Finds the node of a zero-based table row. With expand its path is opened; without it the nearest
// visible ancestor stands in for the record.
void TCustomDBGridEh::SetCurGroupNodeByRecordViewNo(Integer recordViewNo, bool expand) {
  if (!IsGroupingWorksWithLevel()) return;
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  TGroupDataTreeNodeEh* node = tree->GetNodeByRecordViewNo(recordViewNo);
  if (!node && intMemTable_ && recordViewNo >= 0 && recordViewNo < intMemTable_->InstantReadRowCount()) {
    // The tree lags the table: it is built again rather than trusted.
    tree->RebuildDataTreeEx(intMemTable_);
    node = tree->GetNodeByRecordViewNo(recordViewNo);
  }
  if (!node) return;
  if (expand)
    SetCurGroupNode(node, true);
  else
    SetCurGroupNodeVisibleAncestor(node, true);
}

// Moves the data set to the record that stands for the current node: a record for itself, a group
// by the first record inside it, a footer by the last record before it. Without such a record the
// data set stays put.
void TCustomDBGridEh::UpdateDataSetPosFromGroupNode() {
  if (!GetDataLink()->GetActive() || internalUpdatingDatasetPos_ || !IsGroupingWorksWithLevel() ||
      !curGroupDataNode_)
    return;
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  TGroupDataTreeNodeEh* record = curGroupDataNode_;
  if (record->GetNodeType() == dntDataGroupEh) {
    // Goes down through nested groups by their first item until it meets something that is not a
    // group; an empty group ends the search with null.
    while (record && record->GetNodeType() == dntDataGroupEh)
      record = record->GetDataCount() > 0 ? record->GetDataItem(0) : nullptr;
  } else if (record->GetNodeType() == dntDataGroupFooterEh) {
    while (record && record->GetNodeType() != dntDataSetRecordEh) record = tree->GetPreviousNode(record);
  }
  if (!record) return;
  // Raised before the move, since the data set's own events come back to the grid and would
  // otherwise set the current node again from the record.
  internalUpdatingDatasetPos_ = true;
  auto done = MakeScopeExit([this] { internalUpdatingDatasetPos_ = false; });
  TDataSet* ds = GetDataLink()->GetDataSet();
  // RecNo counts from 1 and the view number from 0. From RecNo 5 to view row 7 the move is 7 - 5 +
  // 1 = 3, ending at RecNo 8, the same record. Without a valid RecNo there is nothing to count
  // from, so the number is set directly.
  const Integer recNo = ds->RecNo();
  if (recNo <= 0)
    ds->SetRecNo(record->GetDataSetRecordViewNo() + 1);
  else
    ds->MoveBy(record->GetDataSetRecordViewNo() - recNo + 1);
}

// The opposite direction of UpdateDataSetPosFromGroupNode. Both hold the same flag, so neither can
// start the other, and a row lock held elsewhere also stops this one.
void TCustomDBGridEh::UpdateGroupNodeFromDataSetPos() {
  if (internalUpdatingDatasetPos_ || lockRowPosFromDatasetPos_ > 0 || !intMemTable_) return;
  internalUpdatingDatasetPos_ = true;
  auto done = MakeScopeExit([this] { internalUpdatingDatasetPos_ = false; });
  SetCurGroupNodeByRecordViewNo(intMemTable_->GetInstantReadCurRow(), false);
}

// ---- Moving ----

Integer TCustomDBGridEh::GroupDataMoveBy(Integer distance, bool allowAppend) {
  // Moves by visible nodes, not by records, and returns the distance actually covered once clipped
  // at either end. The Bof and Eof flags record that the move ran past an end.
  TGridGroupDataTreeEh* tree = GetDataGrouping()->GetGroupDataTree();
  TDataSet* ds = GetDataLink()->GetDataSet();
  curGroupDataListEof_ = false;
  const Integer c = tree->IndexOfVisibleNode(curGroupDataNode_);
  GetDataLink()->UpdateRecord();
  // An edit in progress is settled before the row is left: posted if something was changed,
  // otherwise cancelled, so an untouched new record does not remain.
  if (distance != 0 &&
      (ds->GetState() == dsEdit || ds->GetState() == dsInsert || ds->GetState() == dsSetKey)) {
    if (ds->GetModified())
      ds->Post();
    else
      ds->Cancel();
  }
  const Integer count = tree->GetFlatVisibleCount();
  if (count == 0) {
    curGroupDataListBof_ = true;
    curGroupDataListEof_ = true;
    return distance;
  }
  if (distance <= 0) {
    // From index 2 a move of -5 would reach -3, so it becomes -2 and ends on index 0.
    if (c + distance < 0) {
      curGroupDataListBof_ = true;
      distance = -c;
    }
    SetCurGroupNode(tree->GetFlatVisibleItem(std::max(0, c + distance)), true);
  } else {
    curGroupDataListBof_ = false;
    if (c + distance >= count) {
      curGroupDataListEof_ = true;
      TGroupDataTreeNodeEh* last = tree->GetFlatVisibleItem(count - 1);
      // Only a move that starts on the last visible node, and only if that is a record, can add
      // one. A longer move from further up stops at the last node first.
      if (curGroupDataNode_ == last && last->GetNodeType() == dntDataSetRecordEh) {
        // The key is set only for an insertion made here and now, and gone afterwards.
        if (!allowAppend) return 0;
        const Integer row = intMemTable_->GetInstantReadCurRow();
        // Takes the group key from the current row for a record that will stand one row further
        // on, so the new record belongs to the same group.
        dataGrouping_->TakeInsertingKeyFromRow(row, row + 1);
        auto clearKey = MakeScopeExit([this] { dataGrouping_->ClearInsertingKeyValue(); });
        // Insert places the record before the current one, hence the step to the next record
        // first. On row 3 of 10 the new record becomes row 4; on row 9 nothing follows, and it is
        // appended.
        if (row + 1 >= intMemTable_->InstantReadRowCount()) {
          DataAppend();
        } else {
          ds->Next();
          dataAdding_ = true;
          auto adding = MakeScopeExit([this] { dataAdding_ = false; });
          ds->Insert();
        }
        return 0;
      }
      // With 8 visible nodes and the current one at index 4, a move of 10 is cut to 8 - 4 - 1 = 3
      // and ends on index 7.
      distance = count - c - 1;
    }
    SetCurGroupNode(tree->GetFlatVisibleItem(c + distance), true);
  }
  UpdateDataSetPosFromGroupNode();
  return distance;
}

// ---- Keys ----

bool TCustomDBGridEh::GroupRowKeyDown(Word& key, TShiftState shift) {
  // True, with key set to 0, means the key was used up; false leaves it to the caller's further
  // handling.
  if (!IsGroupingWorksWithLevel() || !curGroupDataNode_) return false;
  TGroupDataTreeNodeEh* node = curGroupDataNode_;
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  if (shift.Contains(ssAlt)) return false;
  const bool ctrl = shift.Contains(ssCtrl);
  const bool plain = !ctrl && !shift.Contains(ssShift);
  if (key == VK_TAB) {
    // Ctrl alone does nothing here.
    if (!ctrl || shift.Contains(ssShift)) GroupRowTab(!shift.Contains(ssShift));
    key = 0;
    return true;
  }
  if (key == VK_ESCAPE && plain) {
    // Discards pending field input first, then the selection, and then any sizing or dragging of
    // rows, columns or group titles still under way.
    GetDataLink()->Reset();
    ClearSelectionAndRepaint();
    if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
    const TGridStateEh gs = GetGridState();
    if (gs == gsRowSizingEh || gs == gsColSizingEh || gs == gsColMovingEh || state_ == dgsColSizing ||
        state_ == dgsRowMoving || state_ == dgsGroupPanelTitleMoving)
      CancelMode();
    key = 0;
    return true;
  }
  TGridDataGroupLevelEh* level = node->GetDataGroupLevel();
  // With Ctrl the keys act on all nodes of the level. Multiply takes its direction from the
  // current node: if that one is open, the whole level closes.
  if (ctrl && !shift.Contains(ssShift) && level) {
    if (key == VK_MULTIPLY) {
      if (node->GetExpanded())
        level->CollapseNodes();
      else
        level->ExpandNodes();
    } else if (key == VK_ADD) {
      level->ExpandNodes();
    } else if (key == VK_SUBTRACT) {
      level->CollapseNodes();
    } else {
      return false;
    }
    // Opening or closing other groups shifts the rows, so the node's row has to be looked up
    // again.
    SetCurGroupNodeVisibleAncestor(node, true);
    key = 0;
    return true;
  }
  if (!plain) return false;
  switch (key) {
    case VK_PRIOR:
      GroupDataMoveBy(-VisibleDataRowCount(), false);
      break;
    case VK_NEXT:
      GroupDataMoveBy(VisibleDataRowCount(), false);
      break;
    case VK_LEFT:
      // Left on a closed group, like Right on an open one, changes nothing and is handed back
      // unused, so the caller can give it another meaning.
      if (!node->GetExpanded()) return false;
      node->SetExpanded(false);
      SetCurGroupNode(node, true);
      break;
    case VK_RIGHT:
      if (node->GetExpanded()) return false;
      node->SetExpanded(true);
      SetCurGroupNode(node, true);
      break;
    case VK_UP:
      GroupDataMoveBy(-1, false);
      break;
    case VK_DOWN:
      // Of the keys here only Down may add a record at the end; paging and Tab just stop there.
      GroupDataMoveBy(1, true);
      break;
    case VK_INSERT: {
      TDataSet* ds = GetDataLink()->GetDataSet();
      if (GetDataLink()->GetActive() && ds->CanModify() && !GetReadOnly() && options_.Contains(dgEditing) &&
          node->CanAppendDataRec())
        node->AppendDataRec();
      break;
    }
    case VK_MULTIPLY:
      node->SetExpanded(!node->GetExpanded());
      SetCurGroupNode(node, true);
      break;
    case VK_ADD:
      node->SetExpanded(true);
      SetCurGroupNode(node, true);
      break;
    case VK_SUBTRACT:
      node->SetExpanded(false);
      SetCurGroupNode(node, true);
      break;
    default:
      return false;
  }
  // Brings the list of visible nodes up to date with whatever the key opened, closed or added,
  // before control returns.
  tree->RebuildFlatVisibleList();
  key = 0;
  return true;
}

// Both the move and the choice of column happen inside one update, so the grid does not show the
// state between them. A group row has no single cell to select, so the column is chosen only on
// other rows: the first when going forward, the last when going back.
void TCustomDBGridEh::GroupRowTab(bool forward) {
  ClearSelectionOnNavigate();
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  GroupDataMoveBy(forward ? 1 : -1, false);
  if (GroupNodeIsGroupRow(curGroupDataNode_)) return;
  TColumnEh* column = forward ? GetColumns()->GetFirstTabColumn() : GetColumns()->GetLastTabColumn();
  if (column) SetSelectedIndex(column->GetIndex());
}

bool TCustomDBGridEh::GroupDataNavigateKeyDown(Word& key, TShiftState shift) {
  if (!IsGroupingWorksWithLevel() || !curGroupDataNode_) return false;
  if (shift.Contains(ssAlt)) return false;
  if (key == VK_TAB) {
    // The footer row's cells in tab order, then the row after (before) it.
    const bool forward = !shift.Contains(ssShift);
    const Integer selected = GetSelectedIndex();
    TColumnEh* current =
        selected >= 0 && selected < GetColumns()->GetCount() ? GetColumns()->GetColumn(selected) : nullptr;
    // No next column, or the same one again, means the tab order has run out in this row, and the
    // move goes on to the neighbouring row.
    TColumnEh* next = current ? GetColumns()->GetNextTabColumn(current, forward) : nullptr;
    if (next && next != current) {
      SetSelectedIndex(next->GetIndex());
    } else {
      BeginUpdate();
      auto end = MakeScopeExit([this] { EndUpdate(); });
      GroupDataMoveBy(forward ? 1 : -1, false);
      TColumnEh* edge = forward ? GetColumns()->GetFirstTabColumn() : GetColumns()->GetLastTabColumn();
      if (edge) SetSelectedIndex(edge->GetIndex());
    }
    key = 0;
    return true;
  }
  if (shift.Contains(ssCtrl) || shift.Contains(ssShift)) return false;
  TGroupDataTreeNodeEh* node = curGroupDataNode_;
  switch (key) {
    case VK_HOME:
    case VK_END:
      if (GetVisibleColumns()->GetCount() > 0)
        SetSelectedIndex(GetVisibleColumns()
                             ->GetColumn(key == VK_HOME ? 0 : GetVisibleColumns()->GetCount() - 1)
                             ->GetIndex());
      break;
    case VK_PRIOR:
      GroupDataMoveBy(-VisibleDataRowCount(), false);
      break;
    case VK_NEXT:
      GroupDataMoveBy(VisibleDataRowCount(), false);
      break;
    case VK_UP:
      GroupDataMoveBy(-1, false);
      break;
    case VK_DOWN:
      GroupDataMoveBy(1, true);
      break;
    case VK_INSERT: {
      TDataSet* ds = GetDataLink()->GetDataSet();
      if (GetDataLink()->GetActive() && ds->CanModify() && !GetReadOnly() && options_.Contains(dgEditing) &&
          node->CanAppendDataRec())
        node->GetParentNode()->AppendDataRec();
      break;
    }
    default:
      return false;
  }
  key = 0;
  return true;
}

// ---- Inserting ----

void TCustomDBGridEh::DataInsert() {
  TDataSet* ds = GetDataLink()->GetDataSet();
  if (!ds) return;
  // A key can be taken only from an existing record, so an empty data set is inserted into without
  // one.
  const bool grouped = IsGroupingWorksWithLevel() && intMemTable_ && !ds->IsEmpty();
  if (grouped) {
    const Integer row = intMemTable_->GetInstantReadCurRow();
    // Source and target row are the same: Insert puts the new record in the current one's place,
    // so it takes that row's group.
    dataGrouping_->TakeInsertingKeyFromRow(row, row);
  }
  // The guards also run if Insert throws, so neither the key nor dataAdding_ outlives this
  // insertion.
  auto clearKey = MakeScopeExit([this, grouped] {
    if (grouped) dataGrouping_->ClearInsertingKeyValue();
  });
  dataAdding_ = true;
  auto adding = MakeScopeExit([this] { dataAdding_ = false; });
  ds->Insert();
}

// Takes no group key itself. When GroupDataMoveBy appends, it has set the key beforehand and
// clears it afterwards.
void TCustomDBGridEh::DataAppend() {
  TDataSet* ds = GetDataLink()->GetDataSet();
  if (!ds) return;
  dataAdding_ = true;
  auto adding = MakeScopeExit([this] { dataAdding_ = false; });
  ds->Append();
}
