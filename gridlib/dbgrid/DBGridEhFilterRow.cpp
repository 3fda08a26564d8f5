// The data grid's filter row: applying and clearing the columns' conditions, the row's place in the
// layout, and the center's defaults of filtering.
#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/Messages.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/ScopeGuard.h"

// Draws the row of filter cells under the column titles, runs one shared editor over it and turns
// the typed text into column conditions. StartFilterEdit creates the editor on first use and sets
// filterCol_ and filterEditMode_; UpdateFilterEdit then places it over its cell, and
// StoreFilterEditText writes its text into the column's filter. filterCol_ counts all columns,
// hidden ones included, so it is turned into a visible index and then a grid column before a cell
// is addressed. ApplyFilter stores pending text before it runs the handler, then restores the
// scroll position and the editor.
bool TCustomDBGridEh::IsSTFilterRowUnderTitle() const {
  return stFilter_ && stFilter_->GetVisible() && stFilter_->GetLocation() == stflUnderTitleFilterEh;
}

void TCustomDBGridEh::SetSTFilter(TSTDBGridEhFilter* value) { stFilter_->Assign(value); }

void TCustomDBGridEh::STFilterLayoutChanged() {
  if (IsLoading() || IsDestroying()) return;
  LayoutChanged();
}

// Measures on the shared screen canvas, whose font is replaced by the call. The lower bound of 1
// keeps the height positive for callers.
Integer TCustomDBGridEh::TextLineHeight(TFont* font) const {
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(font);
  return std::max(1, canvas->TextHeight(u"Wg"));
}

void TCustomDBGridEh::FilterConditionChanged(TColumnEh* column) {
  if (IsDestroying()) return;
  Invalidate();
  // The editor over this column's cell shows the new text.
  if (filterEdit_ && filterEdit_->GetVisible() && filterEdit_->GetColumn() == column)
    filterEdit_->SetText(column->GetSTFilter()->GetExpressionStr());
}

// dataCol counts visible columns. Past the last one, or over a column whose filter is hidden, only
// the background is painted: no text, arrow or bottom line.
void TCustomDBGridEh::PaintFilterCell(TCanvas* canvas, const TRect& rect, Integer dataCol) {
  TColumnEh* column =
      dataCol < GetVisibleColumns()->GetCount() ? GetVisibleColumns()->GetColumn(dataCol) : nullptr;
  canvas->GetBrush()->SetColor(stFilter_->GetColor());
  canvas->FillRect(rect);
  if (column == nullptr || !column->GetSTFilter()->GetVisible()) return;
  canvas->GetFont()->Assign(stFilter_->GetFont());
  TRect textRect = rect;
  // The drop-down arrow at the right edge tells the cell from a title; under the mouse it is a button.
  const TRect arrow = FilterRowButtonInCell(rect);
  // Long text ends before the arrow instead of running under it.
  textRect.Right -= arrow.Width();
  WriteCellText(canvas, textRect, false, 2, 1, column->GetSTFilter()->GetExpressionStr(), taLeftJustify,
                tlTop, false, true, 0, 0);
  const TGridCoord hot = GetHotTrackCell();
  // The filter row is the grid row just above the data: with a TopDataOffset of 2 it is row 1.
  if (hotTrackEditButton_ == 0 && hot.Y == TopDataOffset() - 1 && hot.X == DataColToGridCol(dataCol))
    DrawEditButton(nullptr, canvas, true, -1, nullptr, 0, nullptr, stFilter_->GetColor(), true, GetFlat(),
                   true, 0, rect, arrow, ebsGlyphEh);
  // Painted after the button, so the triangle stays on top of it. For an arrow area from 100 to
  // 116 across and 20 to 36 down, the center is (108, 28) and the corners are (105, 27), (111, 27)
  // and (108, 30).
  const Integer cx = (arrow.Left + arrow.Right) / 2, cy = (arrow.Top + arrow.Bottom) / 2;
  canvas->GetPen()->SetColor(stFilter_->GetFont()->GetColor());
  canvas->GetBrush()->SetColor(stFilter_->GetFont()->GetColor());
  canvas->Polygon({TPoint(cx - 3, cy - 1), TPoint(cx + 3, cy - 1), TPoint(cx, cy + 2)});
  // Lines of the filter row.
  canvas->GetPen()->SetColor(stFilter_->GetHorzLineColor());
  GridPolyline(canvas, {TPoint(rect.Left, rect.Bottom - 1), TPoint(rect.Right, rect.Bottom - 1)});
}

// The mode is cleared first because UpdateEditorVisibility reads it to decide whether the ordinary
// cell editor may return. filterCol_ is kept, since HideFilterEdit needs it to store the text.
void TCustomDBGridEh::StopFilterEdit() {
  if (stFilter_->GetUpdateCount() > 0) return;
  filterEditMode_ = false;
  HideFilterEdit();
  Invalidate();
  UpdateEditorVisibility();
}

// The cell editor gives way to the filter editor: even with dgAlwaysShowEditor it comes back only
// once the filter mode is off.
void TCustomDBGridEh::UpdateEditorVisibility() {
  if (!options_.Contains(dgAlwaysShowEditor) || filterEditMode_ || IsDestroying())
    HideEditor();
  else
    ShowEditor();
}

// The text goes from the editor to the column's filter, not the other way; -1 means that no filter
// cell is chosen.
void TCustomDBGridEh::RefreshFilterCell() {
  if (filterCol_ != -1) StoreFilterEditText(filterCol_);
}

bool TCustomDBGridEh::IsFilterRow(Integer /*col*/, Integer row, TPoint /*inCellPos*/) {
  return IsSTFilterRowUnderTitle() && row == TopDataOffset() - 1;
}

// Drops the typed text: with filterCol_ at -1 a later HideFilterEdit has no column to store it in.
// The editor window itself is not hidden here.
void TCustomDBGridEh::DiscardFilterEdit() noexcept {
  filterEditMode_ = false;
  filterCol_ = -1;
  if (filterEdit_) filterEdit_->SetColumn(nullptr);
}

// Takes an index among all columns. Whether the filter row is shown is not checked here;
// StartFilterEdit and UpdateFilterEdit test that themselves.
bool TCustomDBGridEh::CanEditFilterCell(Integer index) {
  if (index < 0 || index >= GetColumns()->GetCount()) return false;
  TColumnEh* column = GetColumns()->GetColumn(index);
  return column->GetVisible() && column->GetSTFilter()->GetVisible() &&
         stFilter_->GetLocation() == stflUnderTitleFilterEh;
}

String TCustomDBGridEh::GetFilterCellText(Integer index) {
  if (index < 0 || index >= GetColumns()->GetCount()) return String();
  return GetColumns()->GetColumn(index)->GetSTFilter()->GetExpressionStr();
}

// The early return also ends the round trip from UpdateFilterEdit, which calls this with false
// even when the mode is already off. Switching on may leave the mode off, when StartFilterEdit
// refuses the selected column.
void TCustomDBGridEh::SetFilterEditMode(bool value) {
  if (value == filterEditMode_) return;
  if (value)
    StartFilterEdit(GetSelectedIndex());
  else
    StopFilterEdit();
}

TInplaceFilterEditEh* TCustomDBGridEh::CreateFilterEdit() { return new TInplaceFilterEditEh(this); }

void TCustomDBGridEh::StartFilterEdit(Integer index) {
  if (!stFilter_->GetVisible() || !CanEditFilterCell(index)) return;
  // A record being edited is settled first. If that raises an exception, nothing of the filter
  // editor's state has changed yet.
  if (GetDataLink()->GetActive()) GetDataLink()->GetDataSet()->CheckBrowseMode();
  // One editor serves all columns, so the handlers are attached only once. Font, color and button
  // style are set below on each start, as the filter's settings may have changed since.
  if (filterEdit_ == nullptr) {
    filterEdit_ = CreateFilterEdit();
    filterEdit_->SetBorderStyle(bsNone);
    filterEdit_->SetFlat(GetFlat());
    // Hidden before it gets a parent, so that it does not appear before UpdateFilterEdit has given
    // it its bounds.
    filterEdit_->Hide();
    filterEdit_->SetParent(this);
    filterEdit_->SetUseListItemObjects(true);
    filterEdit_->OnDropDown = TNotifyEvent(this, &TCustomDBGridEh::FilterEditDropDown);
    filterEdit_->OnGetItemsList = TNotifyEvent(this, &TCustomDBGridEh::FilterEditGetItemsList);
    filterEdit_->OnClosingUp = TAcceptEventEh(this, &TCustomDBGridEh::FilterEditClosingUp);
    filterEdit_->OnCloseUp = TCloseUpEventEh(this, &TCustomDBGridEh::FilterEditCloseUp);
  }
  filterEdit_->SetFont(stFilter_->GetFont());
  filterEdit_->SetColor(stFilter_->GetColor());
  // A button that draws its background only when hot takes the alternative drop-down look.
  filterEdit_->GetEditButton()->SetStyle(
      stFilter_->GetFilterButtonDrawBackTime() != edbtAlwaysEh ? ebsAltDropDownEh : ebsDropDownEh);
  // Has to come before filterCol_ changes, because HideFilterEdit stores the text under the old
  // index. On a move from column 2 to 3 the other order would write column 2's text into column
  // 3's condition.
  if (filterEdit_->GetVisible() && filterCol_ != index) HideFilterEdit();
  filterCol_ = index;
  // Must be on before the closing UpdateFilterEdit, which ends the editing when it finds the mode
  // off.
  filterEditMode_ = true;
  HideEditor();
  // The filter cell is brought into view with its column.
  const Integer visibleIndex = GetVisibleColumns()->IndexOf(GetColumns()->GetColumn(index));
  if (visibleIndex >= 0) {
    // In a row-select grid the selected column is left alone and the grid only scrolls. With one
    // fixed column and a left column of 4, a cell in column 2 makes the left column 2; a fixed
    // column needs no scrolling.
    if (options_.Contains(dgRowSelect)) {
      const Integer col = DataColToGridCol(visibleIndex);
      if (col < GetLeftCol() && col >= GetFixedColCount()) SetLeftCol(col);
    } else {
      SetSelectedIndex(index);
    }
  }
  Invalidate();
  UpdateFilterEdit(true);
}

// A selection hides the editor under dghClearSelection, but filterEditMode_ stays on, so a later
// UpdateFilterEdit can show it again.
bool TCustomDBGridEh::CanShowFilterEdit() {
  return filterEditMode_ &&
         !(selection_->GetSelectionType() != gstNon && optionsEh_.Contains(dghClearSelection));
}

// With readText the column's condition is loaded and selected; without it the editor only moves
// and keeps what has been typed. Does nothing while the filter's settings are inside an update.
void TCustomDBGridEh::UpdateFilterEdit(bool readText) {
  if (filterEdit_ == nullptr || stFilter_->GetUpdateCount() > 0) return;
  const Integer visibleIndex = filterCol_ >= 0 && filterCol_ < GetColumns()->GetCount()
                                   ? GetVisibleColumns()->IndexOf(GetColumns()->GetColumn(filterCol_))
                                   : -1;
  // The cell may have gone since the last call, through a hidden row, a hidden column or fewer
  // columns. visibleIndex is -1 both for an index out of range and for a column that is not shown.
  if (!IsSTFilterRowUnderTitle() || visibleIndex < 0 || !CanEditFilterCell(filterCol_) || !filterEditMode_) {
    SetFilterEditMode(false);
    return;
  }
  TRect rect = TCustomGridEh::CellRect(DataColToGridCol(visibleIndex), TopDataOffset() - 1, false);
  if (visibleIndex == 0) {
    // The first column's cell also covers the group indent and the detail panel's button.
    if (IsGroupingWorksWithLevel() && GetDataLink()->GetActive() && !GetDataLink()->GetDataSet()->IsEmpty())
      rect.Left -= GetExtraFirstColumnWidth();
    if (GetRowDetailPanel()->GetActive()) rect.Left -= 18;
  }
  ++rect.Left;
  // Right to left the editor stands over its cell where the cell is drawn.
  if (UseRightToLeftAlignment()) rect = MirrorRectEh(rect, GetClientWidth());
  // Hide is called directly, not HideFilterEdit: the column, the text and the mode survive until
  // the cell can be shown again.
  if (!CanShowFilterEdit() || rect.Width() <= 0) {
    filterEdit_->Hide();
    return;
  }
  if (readText) InitFilterEdit(filterCol_);
  filterEdit_->SetBoundsRect(rect);
  filterEdit_->Show();
  stFilter_->UpdateInplaceEditorButtonHeight();
  // The editor takes the focus only from the grid or its cell editor, so a mere layout change does
  // not pull it away from another control.
  if (HandleAllocated() && (Focused() || (GetInplaceEditor() && GetInplaceEditor()->Focused())))
    filterEdit_->SetFocus();
  if (readText) filterEdit_->SelectAll();
}

// Does not check the index; UpdateFilterEdit has done so before calling.
void TCustomDBGridEh::InitFilterEdit(Integer index) {
  TColumnEh* column = GetColumns()->GetColumn(index);
  TSTColumnFilterEh* filter = column->GetSTFilter();
  // A filter applied from the open list reads the text back here: the list keeps its lines.
  if (filterEdit_->GetListVisible() && filterEdit_->GetColumn() == column) {
    filterEdit_->SetText(filter->GetExpressionStr());
    return;
  }
  filterEdit_->SetColumn(column);
  filterEdit_->GetItems()->Clear();
  filterEdit_->SetText(filter->GetExpressionStr());
  // Zero or a negative row count means the default of 17 lines.
  filterEdit_->SetDropDownRows(filter->GetDropDownListRows() > 0 ? filter->GetDropDownListRows() : 17);
  filterEdit_->GetDropDownBox()->SetWidth(filter->GetDropDownListWidth());
}

// Works whether or not the editor is visible, which HideFilterEdit relies on when it stores after
// hiding. A column without a field name takes no condition.
void TCustomDBGridEh::StoreFilterEditText(Integer index) {
  if (index < 0 || index >= GetColumns()->GetCount() || filterEdit_ == nullptr) return;
  TColumnEh* column = GetColumns()->GetColumn(index);
  if (column->GetFieldName().empty()) return;
  const String text = filterEdit_->GetText();
  // An untouched text is not parsed again.
  if (text == column->GetSTFilter()->GetExpressionStr()) return;
  column->GetSTFilter()->SetExpressionStr(text);
}

void TCustomDBGridEh::HideFilterEdit() {
  if (filterEdit_ == nullptr) return;
  // The text is stored through filterCol_, so the editor can let go of its column first. A
  // FilterConditionChanged raised by the storing then no longer matches the editor and does not
  // write the text back.
  filterEdit_->SetColumn(nullptr);
  if (!filterEdit_->GetVisible()) return;
  // The grid takes the focus before the editor disappears, or the keyboard would be left without a
  // focused control.
  if (GetVisible() && CanFocus() && filterEdit_->Focused()) SetFocus();
  filterEdit_->Hide();
  if (filterCol_ >= 0) StoreFilterEditText(filterCol_);
  Invalidate();
}

void TCustomDBGridEh::MoveFilterCol(bool forward, bool fromEdge) {
  const Integer count = GetColumns()->GetCount();
  if (count == 0) return;
  // From an edge the walk starts just outside the columns: with 5 of them, forward starts at -1
  // and tries 0 first, backward starts at 5 and tries 4 first.
  Integer i = fromEdge ? (forward ? -1 : count) : filterCol_;
  if (fromEdge) {
    do i += forward ? 1 : -1;
    while (i >= 0 && i < count && !CanEditFilterCell(i));
  } else {
    // With 5 columns, forward from 4 gives (4 + 1) % 5 = 0 and backward from 0 gives (0 - 1 + 5) %
    // 5 = 4; adding count keeps the remainder from going negative.
    i = forward ? (i + 1) % count : (i - 1 + count) % count;
    while (i >= 0 && i < count && !CanEditFilterCell(i) && i != filterCol_) i += forward ? 1 : -1;
  }
  if (i < 0 || i >= count || i == filterCol_ || !CanEditFilterCell(i)) return;
  StartFilterEdit(i);
}

void TCustomDBGridEh::FilterEditKeyDown(Word& key, TShiftState shift) {
  // Comes before the open-list test, since this key works on the list; with the list open the
  // other keys pass through untouched.
  if (key == VK_SPACE && shift == TShiftState{ssCtrl} && FilterEditToggleListLine()) {
    key = 0;
    return;
  }
  if (filterEdit_ == nullptr || filterEdit_->GetListVisible()) return;
  // After the swap the cases below can think in column order alone, whatever the reading
  // direction.
  if (UseRightToLeftAlignment() && (key == VK_LEFT || key == VK_RIGHT))
    key = key == VK_LEFT ? VK_RIGHT : VK_LEFT;
  const bool ctrl = shift.Contains(ssCtrl);
  const bool noShift = !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
  const Integer length = static_cast<Integer>(filterEdit_->GetText().size());
  const Integer caret = filterEdit_->GetSelStart();
  // The whole text selected counts as the start but not as the end. With "abc" selected, as on
  // entering a cell, Home moves to another column at once, while End first goes to the end of the
  // text.
  const bool atEnd = caret + filterEdit_->GetSelLength() >= length && filterEdit_->GetSelLength() == 0;
  const bool atStart =
      caret == 0 && (filterEdit_->GetSelLength() == 0 || filterEdit_->GetSelLength() == length);
  switch (key) {
    case VK_TAB:
      if (!options_.Contains(dgTabs)) return;
      key = 0;
      MoveFilterCol(!shift.Contains(ssShift), false);
      return;
    case VK_END:
      if (ctrl || atEnd) {
        key = 0;
        MoveFilterCol(false, true);
      }
      return;
    case VK_HOME:
      if (ctrl || atStart) {
        key = 0;
        MoveFilterCol(true, true);
      }
      return;
    case VK_RIGHT:
      if (ctrl || (atEnd && caret >= length)) {
        key = 0;
        MoveFilterCol(!ctrl, ctrl ? true : false);
        if (ctrl) MoveFilterCol(false, true);
      }
      return;
    case VK_LEFT:
      // Stricter than atStart: with the text selected, Left is left to the editor, which drops the
      // selection first.
      if (ctrl || (caret == 0 && filterEdit_->GetSelLength() == 0)) {
        key = 0;
        if (ctrl)
          MoveFilterCol(true, true);
        else
          MoveFilterCol(false, false);
      }
      return;
    case VK_UP:
      if (noShift) key = 0;
      return;
    case VK_DOWN:
      if (noShift || (ctrl && !shift.Contains(ssShift) && !shift.Contains(ssAlt))) {
        key = 0;
        if (GetDataLink()->GetActive()) {
          const Integer index = filterCol_;
          // Plain Down goes to the first record, Ctrl+Down stays on the current one.
          // StopFilterEdit stores the typed text, but ApplyFilter is not called here.
          if (noShift) GetDataLink()->GetDataSet()->First();
          StopFilterEdit();
          if (index >= 0) SetSelectedIndex(index);
          SetFocus();
        }
      }
      return;
    case VK_F2:
      key = 0;
      // Removes the selection, so that typing adds to the condition instead of replacing it.
      filterEdit_->SetSelStart(length);
      filterEdit_->SetSelLength(0);
      return;
    case VK_ESCAPE: {
      // Esc empties the condition of the cell and shows all rows again.
      key = 0;
      TColumnEh* column = filterEdit_->GetColumn();
      if (column == nullptr) return;
      // The editor is emptied too, because ApplyFilter stores its text first and would otherwise
      // put the old condition back.
      filterEdit_->SetText(String());
      column->GetSTFilter()->Clear();
      ApplyFilter();
      return;
    }
    default:
      return;
  }
}

void TCustomDBGridEh::FilterEditKeyPress(TObject* /*sender*/, Char& key) {
  // The space of Ctrl+Space toggled a value of the open list at the key-down; it types nothing.
  if (key == u' ' && GetShiftState() == TShiftState{ssCtrl} && filterEdit_ && filterEdit_->GetListVisible()) {
    key = 0;
    return;
  }
  if (key == u'\r') {
    key = 0;
    ApplyFilter();
  } else if (key == u'\t') {
    key = 0;
  }
}

void TCustomDBGridEh::ApplyFilter() {
  if (filterEdit_ && filterEdit_->GetVisible() && filterCol_ >= 0) StoreFilterEditText(filterCol_);
  const Integer leftCol = GetLeftCol();
  // Runs even when the handler raises an exception. The grid may be going away by then, hence the
  // test.
  auto restore = MakeScopeExit([this, leftCol] {
    if (IsDestroying()) return;
    // The handler may have changed the columns. With one fixed column and a left column of 4, a
    // grid now 3 columns wide gets clamp(4, 1, 2) = 2. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires.
    SetLeftCol(std::clamp(leftCol, GetFixedColCount(), std::max(GetFixedColCount(), GetColCount() - 1)));
    UpdateFilterEdit(true);
    if (sumList_->GetActive()) sumList_->RecalcAll();
    Invalidate();
  });
  if (OnApplyFilter)
    OnApplyFilter(this);
  else
    DefaultApplyFilter();
}

void TCustomDBGridEh::ClearFilter() {
  // Stopping stores the editor's text into its column, so it has to happen before the loop clears
  // the conditions.
  StopFilterEdit();
  for (Integer i = 0; i < GetColumns()->GetCount(); ++i) GetColumns()->GetColumn(i)->GetSTFilter()->Clear();
  Invalidate();
}

// ======================= Center =======================

TSTFilterDefaultOperatorEh TDBGridEhCenter::GetSTFilterDefaultOperator(
    TCustomDBGridEh* /*grid*/, TColumnEh* column, const TSTFilterExpressionEh& expression) {
  // Lookup and key-field columns compare for equality, whatever type the typed value has. The
  // column may be null, and then only the type decides.
  TDBGridColumnLookupDataEh* lookup = column ? column->GetDBLookupParams() : nullptr;
  if ((lookup && lookup->GetLookupActive()) || (column && !column->GetSTFilter()->GetKeyField().empty()))
    return fdoEqual;
  switch (expression.ExpressionType) {
    case botNumber:
      return STFilterDefaultNumberOperator;
    case botDateTime:
      return STFilterDefaultDateTimeOperator;
    case botBoolean:
      return STFilterDefaultBooleanOperator;
    default:
      return STFilterDefaultStringOperator;
  }
}

// Filtering reaches a dataset only through the features registered for its class.
void TDBGridEhCenter::DefaultApplyFilter(TCustomDBGridEh* grid) {
  TDataSource* source = grid->GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  // Without a features object nothing is filtered and no error is raised.
  if (TDatasetFeaturesEh* features = FindDataSetFeatures(dataSet))
    features->ApplyFilter(grid, dataSet, dataSet->GetActive());
}
