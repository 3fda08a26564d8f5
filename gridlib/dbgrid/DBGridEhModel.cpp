// What the in-memory table's row events change in the grid: its rows and their heights, the columns'
// per-row lookup values and the sums; and the heights of record rows that fit their text.
#include <algorithm>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/rtl/ScopeGuard.h"

// ======================= Per-row lookup values =======================

TDBGridColumnLookupDataEh::TDBGridColumnLookupDataEh(TColumnEh* column)
    : TDBLookupDataEh(column), column_(column) {}

// Per-row values are kept only for a grid with an in-memory table, whose row events keep the
// entries in step with their rows. A column without a grid answers false.
bool TDBGridColumnLookupDataEh::GetLookupValuesCached() const {
  TCustomDBGridEh* grid = column_->GetDBGrid();
  return grid && grid->GetIntMemTable();
}

// The list cache is refreshed before the grid drops the column's per-row values, so that values
// read at the next repaint come from the refreshed list.
void TDBGridColumnLookupDataEh::RefreshLookupData() {
  RefreshLookupListCache();
  if (TCustomDBGridEh* grid = column_->GetDBGrid()) grid->LookupValuesChanged(column_);
}

TDBLookupDataEh* TColumnEh::CreateLookupParams() { return new TDBGridColumnLookupDataEh(this); }

// Leaves one Empty entry per table row and looks nothing up; DisplayText fills an entry when its
// row is first asked for. Empty means "not read yet", while Null is a result: a table of 3 rows
// gets three Empty entries. The cast relies on CreateLookupParams, which makes this very type.
void TColumnEh::ResetLookupValues() {
  auto* lookup = static_cast<TDBGridColumnLookupDataEh*>(GetLookupParamsIfMade());
  if (!lookup) return;
  std::vector<Variant>& values = lookup->LookupValues();
  values.clear();
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid || !LookupActive() || !grid->GetDataLink()->GetActive() || !grid->GetIntMemTable()) return;
  values.resize(static_cast<size_t>(std::max(0, grid->GetIntMemTable()->InstantReadRowCount())));
}

// Rows count from 0 and RecNo from 1, so row 5 is the current record when RecNo is 6. Another row
// is looked up by its index; the current record, a negative row or a dataset with no current
// number is read through the dataset's own field values.
Variant TColumnEh::GetRowLookupValue(Integer row) {
  TDBLookupDataEh* lookup = GetLookupParams();
  TCustomDBGridEh* grid = GetDBGrid();
  TDataSet* ds = grid ? grid->GetDataLink()->GetDataSet() : nullptr;
  Variant value = Variant::Null();
  if (row >= 0 && ds && ds->RecNo() > 0 && ds->RecNo() != row + 1) {
    lookup->GetLookupValueOfRow(row, value);
  } else {
    TSpecRowEh* spec = GetDropDownSpecRow();
    if (spec->GetVisible() && ds) {
      Variant key;
      GetFieldsValuesEh(ds, lookup->GetKeyFields(), key);
      // A current record whose key equals the special row's value takes that row's text, and no
      // lookup is made.
      value = VarEqualsEh(key, spec->GetValue()) ? Variant(spec->GetCellText(0)) : lookup->GetLookupValue();
    } else {
      value = lookup->GetLookupValue();
    }
  }
  TSpecRowEh* spec = GetDropDownSpecRow();
  // This holds for both branches: a lookup that found nothing shows the special row's text if that
  // row is visible and asks for it.
  if (value.IsNull() && spec->GetVisible() && spec->GetShowIfNotInKeyList()) value = spec->GetCellText(0);
  return value;
}

String TColumnEh::DisplayText() {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!LookupActive() || !grid || !grid->GetDataLink()->GetActive()) return TBaseColumnEh::DisplayText();
  IMemTableEh* table = grid->GetIntMemTable();
  TDataSet* ds = grid->GetDataLink()->GetDataSet();
  if (!table || table->GetViewAsTreeList()) return TBaseColumnEh::DisplayText();
  const TDataSetState state = ds->GetState();
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields &&
      state != dsInternalCalc)
    return TBaseColumnEh::DisplayText();
  // This is the row the table is being read at, which need not be the current record:
  // DataRowHeight enters each row before its text is measured.
  const Integer row = table->InstantReadViewRow();
  if (row < 0) return TBaseColumnEh::DisplayText();
  std::vector<Variant>& values = GetDBLookupParams()->LookupValues();
  Variant value = Variant::Null();
  if (row < static_cast<Integer>(values.size())) {
    Variant& entry = values[static_cast<size_t>(row)];
    // The result is stored in place, so later paints reuse it. A stored Null is not Empty and is
    // therefore not looked up again.
    if (entry.IsEmpty()) entry = GetLookupValue();
    value = entry;
  }
  String text;
  VarToDisplayTextEh(value, GetLookupParams()->GetLookupDisplayField(), GetDisplayFormat(), text);
  return text;
}

// A moved row takes its cached value along: the rows between keep theirs in their new places.
void TColumnEh::MTEvent(Integer row, TMTViewEventTypeEh kind, Integer oldRow) {
  if (!LookupActive()) return;
  std::vector<Variant>& values = GetDBLookupParams()->LookupValues();
  const auto size = static_cast<Integer>(values.size());
  switch (kind) {
    case mtRowInsertedEh:
      // A row equal to the size appends: with 3 values, row 3 is accepted and row 4 ignored.
      if (row < 0 || row > size) break;
      values.insert(values.begin() + row, Variant());
      values[static_cast<size_t>(row)] = GetRowLookupValue(row);
      break;
    case mtRowChangedEh:
      if (row >= 0 && row < size) values[static_cast<size_t>(row)] = GetRowLookupValue(row);
      break;
    case mtRowDeletedEh:
      if (row >= 0 && row < size) values.erase(values.begin() + row);
      break;
    case mtRowMovedEh:
      // The new index counts after the removal, so erase comes before insert. Moving row 1 to row
      // 3 in A B C D gives A C D first and then A C D B. The value is copied beforehand because
      // erase destroys it.
      if (row >= 0 && row < size && oldRow >= 0 && oldRow < size && row != oldRow) {
        Variant moved = values[static_cast<size_t>(oldRow)];
        values.erase(values.begin() + oldRow);
        values.insert(values.begin() + row, moved);
      }
      break;
    case mtViewDataChangedEh:
      ResetLookupValues();
      break;
  }
}

void TColumnEh::DataFieldChanged(TField* field) {
  TBaseColumnEh::DataFieldChanged(field);
  TCustomDBGridEh* grid = GetDBGrid();
  if (!LookupActive() || !grid || !grid->GetIntMemTable() || grid->GetIntMemTable()->GetViewAsTreeList())
    return;
  const TFieldsArrEh& keys = GetLookupParams()->GetKeyFields();
  // A null field names no single field and goes on to refresh the entry.
  if (field && field != GetFieldProp() && (keys.empty() || keys[0] != field)) return;
  IMemTableEh* table = grid->GetIntMemTable();
  std::vector<Variant>& values = GetDBLookupParams()->LookupValues();
  TDataSet* ds = grid->GetDataLink()->GetDataSet();
  const bool browsing = ds->GetState() == dsBrowse;
  // A record outside the visible view has no entry of its own to refresh.
  if (browsing && !table->BookmarkInVisibleView(ds->GetBookmark())) return;
  // Right after a post that moved the record the table's remembered row is the old one: the
  // bookmark tells where the record stands now.
  const Integer row =
      browsing ? table->InstantReadIndexOfBookmark(ds->GetBookmark()) : table->InstantReadViewRow();
  if (row < 0 || row >= static_cast<Integer>(values.size())) return;
  // While appending, the row the table names for the new record may be the one it was appended
  // after: the entry is only marked unread, which is right for either row.
  values[static_cast<size_t>(row)] = ds->GetState() == dsInsert ? Variant() : GetLookupValue();
  grid->InvalidateRow(grid->GetRow());
}

// ======================= Row heights =======================

Integer TColumnEh::CalcRowHeight() {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid) return 0;
  const Integer standard = grid->GetStdDefaultRowHeight();
  if (!grid->GetOptionsEh().Contains(dghAutoFitRowHeight) || !grid->GetIntMemTable()) return standard;
  // Without wrapping the text stays on one line, and without a window handle nothing is measured;
  // both give the standard height.
  if (!GetWordWrap() || !grid->HandleAllocated()) return standard;
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(GetFont());
  // The text wraps within the cell less its offset on both sides: a width of 100 with an offset of
  // 2 leaves 96. The floor of 1 keeps a very narrow column from giving a zero or negative width.
  TRect rect{0, 0, std::max(1, GetWidth() - 2 * GetDataCellHorzOffset()), 0};
  const String text = DisplayText();
  // DT_CALCRECT only extends the rectangle to the text's height and draws nothing. DT_NOPREFIX
  // keeps an ampersand as an ordinary character, so it counts in the measure.
  DrawTextWEh(canvas->GetHandle(), text, rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  Integer height = rect.Bottom - rect.Top;
  if (height <= standard) return standard;
  height += 1 + (grid->GetFlat() ? 0 : 2);
  if (grid->GetDBOptions().Contains(dgRowLines)) height += grid->GetGridLineWidth();
  return height;
}

// The tallest visible column decides, and OnGetRowHeight has the last word. DataRowHeight comes
// here only with dghAutoFitRowHeight set, so it does not ask the handler for rows of standard
// height.
Integer TCustomDBGridEh::CalcRecordRowHeight() {
  Integer height = stdDefaultRowHeight_;
  if (optionsEh_.Contains(dghAutoFitRowHeight)) {
    height = 0;
    for (Integer i = 0; i < GetVisibleColumns()->GetCount(); ++i)
      height = std::max(height, GetVisibleColumns()->GetColumn(i)->CalcRowHeight());
  }
  if (OnGetRowHeight) OnGetRowHeight(this, height);
  return height;
}

Integer TCustomDBGridEh::DataRowHeight(Integer dataRow) {
  if (!GetDataLink()->GetActive() || !optionsEh_.Contains(dghAutoFitRowHeight)) return stdDefaultRowHeight_;
  if (dataRow < 0 || dataRow >= InstantReadRecordCount()) return stdDefaultRowHeight_;
  // The columns read their text from this row without moving the dataset. The guard leaves the row
  // even when a height handler throws.
  InstantReadEnter(dataRow);
  auto leave = MakeScopeExit([this] { InstantReadLeave(); });
  return std::max(1, CalcRecordRowHeight());
}

// Data rows count from 0 below the rows above them: with an offset of 1, data row 4 is grid row 5.
void TCustomDBGridEh::UpdateDataRowHeight(Integer dataRow) {
  const Integer row = dataRow + TopDataOffset();
  if (dataRow < 0 || row >= GetRowCount()) return;
  // The open detail panel lengthens its row.
  const Integer height =
      DataRowHeight(dataRow) + (dataRow == rowDetailRow_ ? GetRowDetailPanel()->GetHeight() : 0);
  if (GetRowHeights(row) != height) SetRowHeights(row, height);
}

// A filter over a million records passes here: rows of one height are set in one pass.
void TCustomDBGridEh::SetUnfittedDataRowHeights(Integer rows) {
  // An open panel splits the pass around its row. With 10 rows, an offset of 1 and the panel on
  // data row 3, grid rows 1 to 3 are set, then row 4 with the panel's height added, then rows 5 to
  // 10.
  const Integer top = TopDataOffset();
  const bool detail = rowDetailRow_ >= 0 && rowDetailRow_ < rows;
  SetRowHeightsAlike(top, top + (detail ? rowDetailRow_ : rows), stdDefaultRowHeight_);
  if (!detail) return;
  UpdateDataRowHeight(rowDetailRow_);
  SetRowHeightsAlike(top + rowDetailRow_ + 1, top + rows, stdDefaultRowHeight_);
}

void TCustomDBGridEh::UpdateAllGridDataRowHeights() {
  if (GetDataLink()->GetActive() && MemTableSupported() && intMemTable_->InstantReadRowCount() > 0) {
    LockPaint();
    BeginLayout();
    auto unlock = MakeScopeExit([this] {
      EndLayout();
      UnlockPaint();
    });
    // The grid may hold fewer rows than the table at this moment; the smaller count keeps the loop
    // within the grid.
    const Integer rows = std::min(intMemTable_->InstantReadRowCount(), GetRowCount() - TopDataOffset());
    if (optionsEh_.Contains(dghAutoFitRowHeight))
      for (Integer r = 0; r < rows; ++r) UpdateDataRowHeight(r);
    else
      SetUnfittedDataRowHeights(rows);
    return;
  }
  if (TopDataOffset() < GetRowCount()) SetRowHeights(TopDataOffset(), stdDefaultRowHeight_);
}

void TCustomDBGridEh::UpdateAllDataRowHeights() {
  if (IsLoading() || !HandleAllocated()) return;
  if (IsGroupingWorksWithLevel()) {
    // The rows are the group tree's visible nodes, more than the table's rows.
    UpdateGroupRowHeights();
    return;
  }
  UpdateAllGridDataRowHeights();
}

// ======================= In-memory table events =======================

void TCustomDBGridEh::SetEventTable(TDataSet* table) {
  // The early return keeps the grid from registering twice with one table.
  if (table == eventTable_) return;
  // A table being freed forgets its receivers by itself.
  if (eventTable_ && !eventTable_->GetComponentState().Contains(csDestroying))
    if (auto* old = dynamic_cast<IMemTableEh*>(eventTable_)) old->UnregisterEventReceiver(this);
  eventTable_ = table;
  if (auto* now = dynamic_cast<IMemTableEh*>(table)) now->RegisterEventReceiver(this);
}

void TCustomDBGridEh::MTEvent(Integer rowNum, TMTViewEventTypeEh event, Integer oldRowNum) {
  if (IsDestroying()) return;
  // In tree view DisplayText does not use the per-row values, so they are left alone and the
  // heights are only marked for a later update.
  if (intMemTable_ && intMemTable_->GetViewAsTreeList()) {
    if (optionsEh_.Contains(dghAutoFitRowHeight)) updatingDataRowHeightsNeeded_ = true;
    return;
  }
  // The columns go first: fitting a row's height below reads its text from their per-row values,
  // which must already stand at the new indexes.
  for (Integer i = 0; i < GetColumns()->GetCount(); ++i)
    GetColumns()->GetColumn(i)->MTEvent(rowNum, event, oldRowNum);
  if (GroupingMTEvent(rowNum, event, oldRowNum)) return;
  // Outside the view mode the rows are the data link's buffer, which the link itself keeps.
  if (!MemTableSupported()) {
    if (event == mtViewDataChangedEh) DataSetChanged();
    return;
  }
  const Integer offset = TopDataOffset();
  switch (event) {
    case mtRowInsertedEh:
      // The one empty row of an empty table becomes the new record's row.
      if (intMemTable_->InstantReadRowCount() > 1) {
        // The row is added at the bottom and then moved into place. With an offset of 1 and 5 data
        // rows, an insert at 2 makes the row count 7 and moves grid row 6 to 3. A record added
        // last needs no move.
        SetRowCount(GetRowCount() + 1);
        if (rowNum + offset < GetRowCount() - 1 && rowNum >= 0) MoveRow(GetRowCount() - 1, rowNum + offset);
      }
      UpdateDataRowHeight(rowNum);
      break;
    case mtRowChangedEh:
      UpdateDataRowHeight(rowNum);
      break;
    case mtRowDeletedEh:
      // The last data row is never deleted, since an emptied table still shows one empty row.
      if (intMemTable_->InstantReadRowCount() > 0 && rowNum >= 0 && rowNum + offset < GetRowCount() &&
          GetRowCount() - offset > 1)
        DeleteRow(rowNum + offset);
      break;
    case mtRowMovedEh:
      if (rowNum >= 0 && oldRowNum >= 0 && rowNum + offset < GetRowCount() &&
          oldRowNum + offset < GetRowCount())
        MoveRow(oldRowNum + offset, rowNum + offset);
      break;
    case mtViewDataChangedEh: {
      wholeGridChanged_ = true;
      auto done = MakeScopeExit([this] { wholeGridChanged_ = false; });
      // The record the panel belongs to may be gone or moved: the panel closes.
      if (GetRowDetailPanel()->GetActive() && GetRowDetailPanel()->GetVisible())
        GetRowDetailPanel()->SetVisible(false);
      // The row count is set before the heights, which are fitted only for rows the grid has. An
      // empty table still gets one data row.
      SetRowCount(offset + std::max(1, intMemTable_->InstantReadRowCount()));
      DataSetChanged();
      UpdateAllDataRowHeights();
      if (sumList_ && sumList_->GetActive()) sumList_->RecalcAllSilently();
      break;
    }
  }
}

void TCustomDBGridEh::LookupDataChanged(TAxisBarEh* bar) {
  TCustomDBAxisGridEh::LookupDataChanged(bar);
  if (auto* column = dynamic_cast<TColumnEh*>(bar)) LookupValuesChanged(column);
}

// The entries are only emptied here; the repaint reads again those of the rows it shows.
void TCustomDBGridEh::LookupValuesChanged(TColumnEh* column) {
  column->ResetLookupValues();
  Invalidate();
}
