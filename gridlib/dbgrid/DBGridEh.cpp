// The data grid's construction, life cycle, data link reactions, editing permissions, its links to the
// process-wide style and default-handler objects, the selected-rows list, the scroll-bar settings and
// the loading status.
#include "gridlib/dbgrid/DBGridEh.h"

#include <algorithm>
#include <cmath>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/GridLibLangConsts.h"
// The group row and footer parameter objects the grid owns.
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"

// ======================= Selected rows =======================

TDataSet* TBookmarkListEh::GetDataSet() const {
  // The call names the axis grid's version of GetDataLink. Without a grid or a link the answer is
  // null, which SetCurrentRowSelected treats like an empty dataset.
  TAxisGridDataLinkEh* link = grid_ ? grid_->TCustomDBAxisGridEh::GetDataLink() : nullptr;
  return link ? link->GetDataSet() : nullptr;
}

// Rows selected by bookmark make the selection's shape the bookmark shape.
void TBookmarkListEh::Changed() {
  TBMListEh::Changed();
  // The grid's constructor makes this list before the selection, and its destructor frees the
  // selection before it clears the list, so a change can arrive while there is no selection to
  // tell.
  if (!grid_ || !grid_->GetSelection()) return;
  TDBGridEhSelection* selection = grid_->GetSelection();
  // One row bookmarked while a rectangle is selected clears the rectangle and turns the type into
  // gstRecordBookmarks. An empty list leaves the type as it is, so emptying the bookmarks does not
  // wipe a selection of another shape.
  if (selection->GetSelectionType() != gstRecordBookmarks && GetCount() > 0) {
    selection->Clear();
    selection->SetSelectionType(gstRecordBookmarks);
  }
  selection->UpdateState();
  selection->SelectionChanged();
  grid_->Invalidate();
}

void TBookmarkListEh::SelectionStateChanged() {
  // The same gap in the selection's lifetime as in Changed makes the second test necessary.
  if (grid_ && grid_->GetSelection()) grid_->GetSelection()->UpdateState();
}

void TBookmarkListEh::ItemNotify(const TBookmark& item, TListNotification action) {
  // The grid drops the call while it is being destroyed, so clearing the list in its destructor
  // raises no event.
  if (grid_) grid_->SelectedRowsItemChanged(item, action);
}

// The current row of an empty dataset cannot be selected.
void TBookmarkListEh::SetCurrentRowSelected(bool value) {
  TDataSet* ds = GetDataSet();
  // Only selecting is refused here; removing the mark still goes through to the base list.
  if (value && (!ds || ds->IsEmpty())) return;
  TBMListEh::SetCurrentRowSelected(value);
  if (grid_) grid_->InvalidateRow(grid_->GetRow());
}

// ======================= Data link =======================

TGridDataLinkEh::TGridDataLinkEh(TCustomDBGridEh* grid) : TAxisGridDataLinkEh(grid) {}

// A component that is being freed may still be the indicator's menu, the titles' menu or the
// detail panel's active control. Each of these references is cleared, or it would dangle. The
// parts are tested for null because they come into being at different points of the grid's
// construction.
void TCustomDBGridEh::Notification(TComponent* component, TOperation operation) {
  TCustomDBAxisGridEh::Notification(component, operation);
  if (operation != opRemove) return;
  if (indicatorTitle_ && indicatorTitle_->GetDropdownMenu() == component)
    indicatorTitle_->SetDropdownMenu(nullptr);
  if (titleParams_ && titleParams_->GetPopupMenu() == component) titleParams_->SetPopupMenu(nullptr);
  if (rowDetailPanel_ && rowDetailPanel_->GetActiveControl() == component)
    rowDetailPanel_->SetActiveControl(nullptr);
}

void TGridDataLinkEh::ActiveChanged() {
  TAxisGridDataLinkEh::ActiveChanged();
  // The cast holds because the constructor of this link accepts nothing but a TCustomDBGridEh. The
  // bars are updated after the base class has taken in the new state.
  static_cast<TCustomDBGridEh*>(GetGrid())->UpdateScrollBars();
}

// ======================= The grid =======================

TCustomDBGridEh::TCustomDBGridEh(TComponent* owner) : TCustomDBAxisGridEh(owner) {
  // The layout asks the filter row's options from the first row count on.
  stFilter_ = std::make_unique<TSTDBGridEhFilter>(this);
  // The parameter objects answer the column defaults: they exist before the columns.
  titleParams_ = std::make_unique<TDBGridTitleParamsEh>(this);
  indicatorParams_ = std::make_unique<TDBGridIndicatorParamsEh>(this);
  footerParams_ = std::make_unique<TDBGridFooterParamsEh>(this);
  RecreateGridLineColors();
  RecreateScrollBars();
  RecreateBackgroundData();
  // The axis grid made its own parts while this class was not yet there.
  CreateOwnedParts();
  // The grid starts on the process-wide style and center and registers with both for changes.
  // Either registration must be undone before the grid goes, which the destructor does, unless
  // StyleGone or CenterGone has already cleared the pointer.
  style_ = GetGlobalGridStyle();
  if (style_) style_->AddChangeNotification(this);
  center_ = GetGlobalGridCenter();
  if (center_) center_->AddChangeNotification(this);
  indicatorOffset_ = 1;
  updateFields_ = true;
  options_ = {dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
              dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
  ApplyBaseOptions();
  // The bookmark list comes before the selection, so its change handlers must cope with a grid
  // that has no selection yet.
  bookmarks_ = std::make_unique<TBookmarkListEh>(this);
  selection_ = std::make_unique<TDBGridEhSelection>(this);
  sumList_ = std::make_unique<TDBGridEhSumList>(this);
  optionsEh_ = {dghFixed3D,      dghHighlightFocus, dghClearSelection, dghDialogFind,
                dghColumnResize, dghColumnMove,     dghExtendVertLines};
  // Column sizing and moving in the base grid follow the extended options.
  ApplyBaseOptions();
  indicatorOptions_ = {gioShowRowIndicatorEh};
  sortMarkedColumns_ = std::make_unique<TColumnsEhList>();
  allowedSelections_ = {gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
  indicatorTitle_ = std::make_unique<TDBGridEhIndicatorTitle>(this);
  popupMenuParams_ = std::make_unique<TDBGridEhPopupMenuParams>(this);
  emptyDataInfo_ = std::make_unique<TGridEmptyDataInfoEh>(this);
  searchPanel_ = std::make_unique<TDBGridSearchPanelEh>(this);
  recNoTextWidth_ = CalcIndicatorColWidth();
  CalcRowHeights();
  HideEditor();
}

TCustomDBGridEh::~TCustomDBGridEh() {
  // A typed condition that does not parse must not escape the destructor: it is dropped unread.
  DiscardFilterEdit();
  // The filter editor, an owned component, goes after this destructor and closes its open list as it
  // goes: the grid takes its handlers back first, as by then only a control is left of it.
  if (filterEdit_) {
    filterEdit_->OnDropDown = nullptr;
    filterEdit_->OnGetItemsList = nullptr;
    filterEdit_->OnClosingUp = nullptr;
    filterEdit_->OnCloseUp = nullptr;
  }
  // The search panel's counter reads this grid: it goes while the grid is whole.
  delete searchPanelControl_;
  // The pointer is cleared at once, because the steps below still run grid code that could look at
  // it.
  searchPanelControl_ = nullptr;
  // No dataset notification may reach a half-freed grid; the dataset gets its handlers back first.
  Destroying();
  // From here on the grid counts as being destroyed: DoSumListChanged, SelectionChanged,
  // DrawStyleChanged and SelectedRowsItemChanged return early, so the steps below reach no event
  // handler of the program through them. The sum list is switched off before it loses its dataset.
  sumList_->SetActive(false);
  sumList_->SetDataSet(nullptr);
  SetDataSource(nullptr);
  SetEventTable(nullptr);
  if (style_) style_->RemoveChangeNotification(this);
  if (center_) center_->RemoveChangeNotification(this);
  // The selection goes first; if clearing the bookmarks then calls TBookmarkListEh::Changed, it
  // finds no selection and stops there.
  selection_.reset();
  bookmarks_->Clear();
  // The back references are erased directly. Calling UnregisterHighlightTextParams here would
  // remove entries from the very list this loop walks.
  for (TGridHighlightTextParamsEh* params : highlightTextParamsList_) std::erase(params->grids_, this);
  highlightTextParamsList_.clear();
  // The footers' aggregates live in the sum list, which goes before the axis grid frees the columns.
  GetColumns()->Clear();
}

// ======================= Highlighted texts =======================

TGridHighlightTextParamsEh::~TGridHighlightTextParamsEh() {
  // The loop walks a copy, because UnregisterHighlightTextParams erases the grid from grids_ and
  // would invalidate the iterators of the original.
  for (TCustomDBGridEh* grid : std::vector<TCustomDBGridEh*>(grids_))
    grid->UnregisterHighlightTextParams(this);
}

void TGridHighlightTextParamsEh::SetColumnsList(const TColumnsEhList* value) {
  // The column references are copied and the caller's list itself is not kept. A null list leaves
  // the parameters without columns.
  columnsList_.Clear();
  if (!value) return;
  for (Integer i = 0; i < value->GetCount(); ++i) columnsList_.Add(value->GetAxisBar(i));
}

void TCustomDBGridEh::RegisterHighlightTextParams(TGridHighlightTextParamsEh* params) {
  // A second registration of the same object is ignored, so one erase is enough to undo it.
  if (!params || std::find(highlightTextParamsList_.begin(), highlightTextParamsList_.end(), params) !=
                     highlightTextParamsList_.end())
    return;
  highlightTextParamsList_.push_back(params);
  // The link is kept on both sides: the grid's destructor removes itself from grids_, and the
  // parameters' destructor unregisters from its grids. Whichever goes first leaves no dangling
  // pointer in the other.
  params->grids_.push_back(this);
  Invalidate();
}

void TCustomDBGridEh::UnregisterHighlightTextParams(TGridHighlightTextParamsEh* params) {
  const auto at = std::find(highlightTextParamsList_.begin(), highlightTextParamsList_.end(), params);
  if (at == highlightTextParamsList_.end()) return;
  highlightTextParamsList_.erase(at);
  std::erase(params->grids_, this);
  Invalidate();
}

void TCustomDBGridEh::StyleGone(TDBGridEhStyle* style) {
  // The pointer is dropped without RemoveChangeNotification, so neither SetStyle nor the
  // destructor will call into this style later. The grid does not move to the global style here;
  // it goes on without one.
  if (style_ == style) style_ = nullptr;
}

void TCustomDBGridEh::CenterGone(TDBGridEhCenter* center) {
  // Once the pointer is null, the default filter, sorting, cell click and record move routes do
  // nothing, or answer false.
  if (center_ == center) center_ = nullptr;
}

void TCustomDBGridEh::SetStyle(TDBGridEhStyle* value) {
  // Null stands for the global style. Passing null to a grid that is already on the global style
  // therefore returns at the next line without a new layout.
  TDBGridEhStyle* target = value ? value : GetGlobalGridStyle();
  if (target == style_) return;
  if (style_) style_->RemoveChangeNotification(this);
  style_ = target;
  if (style_) style_->AddChangeNotification(this);
  // Without any style the grid draws on its own defaults.
  DrawStyleChanged();
}

void TCustomDBGridEh::SetCenter(TDBGridEhCenter* value) {
  // Unlike SetStyle, null is taken literally: the grid is left without a center, and there is no
  // fall-back to the global one.
  if (value == center_) return;
  if (center_) center_->RemoveChangeNotification(this);
  center_ = value;
  if (center_) center_->AddChangeNotification(this);
}

void TCustomDBGridEh::DrawStyleChanged() {
  if (IsDestroying()) return;
  LayoutChanged();
  Invalidate();
}

// ---- Sum list, selected rows and the center's routes ----

void TCustomDBGridEh::DoSumListChanged() {
  if (IsDestroying()) return;
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  // The bars are left alone while the link is inactive or the dataset has its controls disabled.
  if (link && link->GetActive() && !link->GetDataSet()->ControlsDisabled()) UpdateScrollBars();
  if (HandleAllocated()) InvalidateFooter();
}

void TCustomDBGridEh::DoSumListRecalcAll() {
  if (OnSumListRecalcAll) OnSumListRecalcAll(sumList_.get());
}

void TCustomDBGridEh::DoSumListAfterRecalcAll() {
  if (OnSumListAfterRecalcAll) OnSumListAfterRecalcAll(sumList_.get());
}

void TCustomDBGridEh::SelectedRowsItemChanged(const TBookmark& item, TListNotification action) {
  if (IsDestroying()) return;
  if (OnSelectedRowsItemChanged) OnSelectedRowsItemChanged(this, item, action);
}

void TCustomDBGridEh::DefaultApplyFilter() {
  LockPaint();
  // The guard releases the paint lock even when the filter throws. The bars and the repaint come
  // after the unlock, since the filter may have changed the number of rows.
  auto unlock = MakeScopeExit([this] {
    UnlockPaint();
    UpdateScrollBars();
    Invalidate();
  });
  if (center_) center_->ApplyFilter(this);
}

void TCustomDBGridEh::DefaultCellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                            const TRect& /*cellRect*/, TPoint /*gridMousePos*/,
                                            TPoint cellMousePos) {
  if (center_) center_->CellMouseClick(this, cell, button, shift, cellMousePos.X, cellMousePos.Y);
}

void TCustomDBGridEh::IndicatorTitleMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift,
                                              Integer x, Integer y) {
  bool processed = false;
  // A handler that sets processed to true suppresses the default reaction to the click.
  if (OnIndicatorTitleMouseDown) OnIndicatorTitleMouseDown(this, cell, button, shift, x, y, processed);
  if (!processed) DefaultIndicatorTitleMouseDown(button, shift);
}

bool TCustomDBGridEh::MoveRecords(TBMListEh* bookmarkList, Integer toRecNo, bool checkOnly) {
  // An event handler replaces the center entirely and its answer is final. With neither a handler
  // nor a center nothing is moved and the answer is false. The checkOnly flag is passed on either
  // way, so both must honour it.
  if (OnMoveRecords) return OnMoveRecords(this, bookmarkList, toRecNo, 0, checkOnly);
  return center_ && center_->MoveRecords(this, bookmarkList, toRecNo, checkOnly);
}

TGridAxisBarsEh* TCustomDBGridEh::CreateAxisBars() {
  return new TDBGridColumnsEh(this, TDBGridColumnEh::StaticClass());
}

TAxisBarsEhList* TCustomDBGridEh::CreateVisibleAxisBars() { return new TColumnsEhList(); }
TAxisBarDefValuesEh* TCustomDBGridEh::CreateAxisBarDefValues() { return new TColumnDefValuesEh(this); }

// The link made here is the one whose ActiveChanged casts its grid back to this class.
TAxisGridDataLinkEh* TCustomDBGridEh::CreateDataLink() { return new TGridDataLinkEh(this); }

TGridScrollBarEh* TCustomDBGridEh::CreateScrollBar(TScrollBarKind kind) {
  if (kind == sbVertical) return new TVertDBGridEhScrollBar(this, kind);
  return new THorzDBGridEhScrollBar(this, kind);
}

bool TCustomDBGridEh::ScrollBarPanel() {
  return GetHorzScrollBar()->ScrollBarPanel() || GetVertScrollBar()->ScrollBarPanel();
}

bool TCustomDBGridEh::IndicatorVisible() const {
  // The dgIndicator option alone is not enough: with an empty set of indicator options the column
  // counts as hidden.
  return options_.Contains(dgIndicator) && !indicatorOptions_.Empty();
}

// Until a colour is set the row follows the grid's own colour, including later changes of it. A
// separate flag records the setting, so a value equal to the grid's current colour is also kept as
// a fixed one.
TColor TCustomDBGridEh::GetEvenRowColor() const { return evenRowColorStored_ ? evenRowColor_ : GetColor(); }

void TCustomDBGridEh::SetEvenRowColor(TColor value) {
  evenRowColor_ = value;
  evenRowColorStored_ = true;
  Invalidate();
}

TColor TCustomDBGridEh::GetOddRowColor() const { return oddRowColorStored_ ? oddRowColor_ : GetColor(); }

void TCustomDBGridEh::SetOddRowColor(TColor value) {
  oddRowColor_ = value;
  oddRowColorStored_ = true;
  Invalidate();
}

void TCustomDBGridEh::CreateWnd() {
  BeginUpdate();
  {
    // The guard ends with this inner block, so the update lock is already released when the button
    // height and the layout are worked out below. It is released on an exception as well.
    auto end = MakeScopeExit([this] { EndUpdate(); });
    TCustomDBAxisGridEh::CreateWnd();
  }
  // A row high enough takes a button of its width's proportions; a lower row gives the button its height.
  const Integer buttonWidth = GetInplaceEditorButtonWidth();
  // With a button width of 16 the limit is 24: a default row height of 25 gets the proportional
  // height, while 24 or 20 becomes the button's height itself.
  SetInplaceEditorButtonHeight(stdDefaultRowHeight_ > RoundInt(buttonWidth * 1.5)
                                   ? EditButtonHeightForWidthEh(buttonWidth, GetFlat())
                                   : stdDefaultRowHeight_);
  // The grouping panel's height needs the window's fonts.
  UpdateGroupPanelTopIndent();
  LayoutChanged();
}

// ---- Data link reactions ----

void TCustomDBGridEh::LinkActive(bool active) {
  // The records of an earlier opening are not those of the next one: the selection goes with them.
  if (selection_) selection_->LinkActiveChanged(active);
  // The selection and the search panel are tested for null because the link can report its state
  // while the grid is still being built.
  if (searchPanel_) ReleaseSearchFilter(active);
  UpdateIntMemTable();
  // During destruction the sum list keeps the null dataset the destructor gave it; attaching it
  // again here would undo that.
  if (sumList_ && !IsDestroying()) sumList_->SetDataSet(active ? GetDataLink()->GetDataSet() : nullptr);
  if (!active) GetRowDetailPanel()->SetVisible(false);
  // The base class reacts last, when the in-memory table, the sums and the detail panel already
  // match the new state.
  TCustomDBAxisGridEh::LinkActive(active);
}

void TCustomDBGridEh::UpdateIntMemTable() {
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  TDataSet* ds = link ? link->GetDataSet() : nullptr;
  IMemTableEh* old = intMemTable_;
  intMemTable_ =
      tryUseMemTableInt_ && link->GetActive() && ds && !ds->GetComponentState().Contains(csDestroying)
          ? dynamic_cast<IMemTableEh*>(ds)
          : nullptr;
  // A dataset that does not offer the interface clears the event table, so no events of the
  // earlier table keep arriving.
  SetEventTable(intMemTable_ ? ds : nullptr);
  // A new table's rows start with unread lookup values; without one the caches are dropped.
  if (old != intMemTable_)
    for (Integer i = 0; i < GetColumns()->GetCount(); ++i) GetColumns()->GetColumn(i)->ResetLookupValues();
}

bool TCustomDBGridEh::MemTableSupported() {
  // Having an in-memory table is not enough: without a center, or with its view scroll switched
  // off, the grid treats the dataset like an ordinary one.
  return intMemTable_ && center_ && center_->GetTryUseViewScroll();
}

void TCustomDBGridEh::DataSetChanged() {
  TCustomDBAxisGridEh::DataSetChanged();
  // A recalculation started below may bring the dataset's notifications back into this method. The
  // flag ends such a nested call after the base part, which prevents endless recursion.
  if (!HandleAllocated() || sumListRecalcing_) return;
  // At design time the dataset keeps its own handlers: the sums follow every change from here.
  if (GetComponentState().Contains(csDesigning) && sumList_->GetActive()) {
    sumListRecalcing_ = true;
    auto done = MakeScopeExit([this] { sumListRecalcing_ = false; });
    sumList_->RecalcAll();
  }
  LayoutChanged();
  UpdateScrollBars();
  // Moving the current cell is left out while an update or layout lock is held, because the rows
  // and columns may not be settled yet.
  if (GetUpdateLock() == 0 && GetLayoutLock() == 0) SynchronizeCurrentCell();
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (bookmarks_->GetCount() > 0 && link->GetActive()) {
    const TDataSetState st = link->GetDataSet()->GetState();
    // While the current record is being edited, inserted or used as a search key, the bookmark
    // list is left untouched; it is refreshed on a later change in another state.
    if (st != dsEdit && st != dsInsert && st != dsSetKey)
      bookmarks_->Refresh(optionsEh_.Contains(dghClearSelection));
  }
  CheckRowDetailPanelRecord();
  InvalidateEditor();
  Invalidate();
}

void TCustomDBGridEh::DataScrolled(Integer) {
  // The detail panel is checked even without a window; the rest of the method needs one.
  CheckRowDetailPanelRecord();
  if (!HandleAllocated()) return;
  // The row count comes first, so that the current cell is placed among rows that exist.
  UpdateRowCount();
  SynchronizeCurrentCell();
  // A data set that counts its records as it reads them may need more digits for the numbers.
  if (indicatorOptions_.Contains(gioShowRecNoEh) && CheckIndicatorColWidthChanged()) LayoutChanged();
  UpdateScrollBars();
  Invalidate();
}

void TCustomDBGridEh::EditingChanged() {
  TCustomDBAxisGridEh::EditingChanged();
  // The indicator occupies column 0, and its mark for the current row depends on the editing
  // state.
  if (IndicatorVisible()) InvalidateCell(0, GetRow());
  // With this option the buttons appear and vanish with the editing state, so repainting one cell
  // would not do.
  if (editButtonsShowOptions_.Contains(sebShowOnlyWhenDataEditingEh)) Invalidate();
}

bool TCustomDBGridEh::IsColumnEditable(Integer barIndex) {
  // An index outside the columns answers false, so a caller may pass -1 for no column.
  if (barIndex < 0 || barIndex >= GetColumns()->GetCount()) return false;
  return options_.Contains(dgEditing) && GetColumns()->GetColumn(barIndex)->CanModify(false);
}

bool TCustomDBGridEh::IsGridOrEditorFocused() {
  const auto filterEditFocused = [this] { return filterEdit_ && filterEdit_->Focused(); };
  if (filterEditFocused()) return true;
  if (TCustomDBAxisGridEh::IsGridOrEditorFocused()) return true;
  // An active search panel counts as the grid having the focus as long as the search editor mode
  // is on.
  if (searchEditorMode_ && searchPanel_->GetActive()) return true;
  return filterEditFocused();
}

// A group row or a group footer shows no record's cells to edit.
bool TCustomDBGridEh::IsCurrentRowOfGrouping() {
  return IsGroupingWorksWithLevel() && curGroupDataNode_ &&
         curGroupDataNode_->GetNodeType() != dntDataSetRecordEh;
}

bool TCustomDBGridEh::CanEditModify() {
  if (IsCurrentRowOfGrouping() || inplaceSearching_) return false;
  TColumnEh* column = EditedColumnAt(GetCol());
  // A checkbox column is refused here, whatever the axis grid would answer.
  if (column && column->GetBarType() == ctCheckboxes) return false;
  return TCustomDBAxisGridEh::CanEditModify();
}

bool TCustomDBGridEh::CanEditShow() {
  if (!TCustomDBAxisGridEh::CanEditShow()) return false;
  if (inplaceSearching_ || IsCurrentRowOfGrouping()) return false;
  // The cell editor stays away when three things meet: something is selected, dghClearSelection is
  // set and rectangles are allowed. The constructor sets the last two, so with the defaults any
  // selection is enough.
  return !(selection_ && selection_->GetSelectionType() != gstNon && optionsEh_.Contains(dghClearSelection) &&
           allowedSelections_.Contains(gstRectangle));
}

void TCustomDBGridEh::UpdateScrollBars() {
  // A call under the layout lock is dropped, not queued; whoever holds the lock has to see to the
  // bars after releasing it.
  if (GetLayoutLock() > 0) return;
  TCustomDBAxisGridEh::UpdateScrollBars();
}

// The vertical bar came or went and the room for the columns with it: automatic widths fit the new
// room once the change under way is done, or once the update lock is released.
void TCustomDBGridEh::ScrollBarPanelsChanged() {
  TCustomDBAxisGridEh::ScrollBarPanelsChanged();
  if (GetUpdateLock() > 0) {
    sizeChangedInUpdateLock_ = true;
    return;
  }
  if (IsAutoFitColWidthsActive()) DeferLayout();
}

// ---- Notifications and events ----

void TCustomDBGridEh::SelectionChanged() {
  if (IsDestroying()) return;
  // The tool panel's hook is optional and runs before the program's own event.
  if (GetDBGridEhToolPanelHooks().GridSelectionChanged)
    GetDBGridEhToolPanelHooks().GridSelectionChanged(this);
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TCustomDBGridEh::StyleChanged() { Invalidate(); }

void TCustomDBGridEh::DefaultApplySorting() {
  if (center_) center_->ApplySorting(this);
}

bool TCustomDBGridEh::RequireExternalSorting() const {
  // A lookup or key list column shows a text other than the value stored in the field, so ordering
  // by the field would not match what the user sees. One such column is enough to make the whole
  // sort external.
  for (Integer i = 0; i < sortMarkedColumns_->GetCount(); ++i) {
    TColumnEh* column = sortMarkedColumns_->GetColumn(i);
    if (column->LookupActive() || column->GetBarType() == ctKeyPickList) return true;
  }
  return false;
}

void TCustomDBGridEh::GetSortValue(Variant& value, Integer index) const {
  // The index counts the columns marked for sorting, in their sort order, not the columns of the
  // grid.
  value = sortMarkedColumns_->GetColumn(index)->EditValue();
}

void TCustomDBGridEh::TitleClick(TColumnEh* column) {
  if (OnTitleClick) OnTitleClick(this, column);
}

void TCustomDBGridEh::CellClick(TColumnEh* column) {
  if (OnCellClick) OnCellClick(this, column);
}

// ---- Columns ----

TColumnEh* TCustomDBGridEh::GetColumnAtGridCol(Integer col) const {
  const Integer i = GridColToDataCol(col);
  TColumnsEhList* visible = GetVisibleColumns();
  // A grid column before the data, or past the last visible column, answers null; callers must
  // test for it.
  return i >= 0 && i < visible->GetCount() ? visible->GetColumn(i) : nullptr;
}

void TCustomDBGridEh::GetBarCell(TAxisBarEh* bar, Integer& col, Integer& row) {
  TCustomDBAxisGridEh::GetBarCell(bar, col, row);
  const Integer index = bar ? GetVisibleColumns()->IndexOf(static_cast<TColumnEh*>(bar)) : -1;
  // A null or hidden column leaves the position as the base class set it.
  if (index >= 0) col = DataColToGridCol(index);
}

TAxisBarEh* TCustomDBGridEh::TitleColumnAtPos(TPoint pos) {
  if (GetColumns()->GetState() != csCustomized || !options_.Contains(dgTitles)) return nullptr;
  const TGridCoord cell = MouseCoord(pos.X, pos.Y);
  // Only the first row, to the right of the indicator, holds column titles.
  if (cell.Y != 0 || cell.X < indicatorOffset_) return nullptr;
  if (!IsRowPanelActive()) return GetColumnAtGridCol(cell.X);
  const TRect r = CellRectAbs(cell.X, cell.Y, true);
  TRect place;
  // In the row panel one wide cell holds the titles of several columns, so the point is made
  // relative to that cell: with the cell's left edge at 30, a click at 130 is looked up at 100.
  return RowPanelColumnAt(TPoint(pos.X - r.Left, pos.Y - r.Top), false, true, place);
}

Integer TCustomDBGridEh::GetSelectedIndex() {
  // In the row panel the grid's one wide column holds them all: the panel keeps its own focus.
  if (IsRowPanelActive()) return inRowPanelCol_ < GetColumns()->GetCount() ? inRowPanelCol_ : -1;
  TColumnEh* column = GetColumnAtGridCol(GetCol());
  // The result is the position among all columns, hidden ones included. With three columns of
  // which the second is hidden, the cursor on the third, at visible position 1, gives 2.
  return column ? column->GetIndex() : -1;
}

void TCustomDBGridEh::SetSelectedIndex(Integer value) {
  if (value < 0 || value >= GetColumns()->GetCount()) return;
  if (IsRowPanelActive()) {
    if (GetColumns()->GetColumn(value)->GetVisible()) SetInRowPanelCol(value);
    return;
  }
  // This is the way back from GetSelectedIndex: index 2 becomes visible position 1 when one column
  // before it is hidden. A hidden column has no position, and the cursor stays where it is.
  const Integer i = GetVisibleColumns()->IndexOf(GetColumns()->GetColumn(value));
  if (i >= 0) SetCol(DataColToGridCol(i));
}

// ======================= Small grid objects =======================

TPersistent* TGridEmptyDataInfoEh::GetOwner() const { return grid_; }

void TGridEmptyDataInfoEh::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  grid_->Invalidate();
}

void TGridEmptyDataInfoEh::SetText(const String& value) {
  if (text_ == value) return;
  text_ = value;
  grid_->Invalidate();
}

String TGridEmptyDataInfoEh::GetDisplayText() const {
  // The standard text is fetched on each call and not stored, so it follows the language constants
  // in use.
  return text_.empty() ? GetGridLibLanguageConsts()->GetNoDataEh() : text_;
}

bool TGridEmptyDataInfoEh::Showing() const {
  if (!active_) return false;
  TDataSet* ds = grid_->GetDataLink()->GetDataSet();
  // A closed dataset shows no message; it has to be open and without records.
  return ds && ds->GetActive() && ds->IsEmpty();
}

TPersistent* TDBGridEhIndicatorTitle::GetOwner() const { return grid_; }

void TDBGridEhIndicatorTitle::SetShowDropDownSign(bool value) {
  if (showDropDownSign_ == value) return;
  showDropDownSign_ = value;
  grid_->Invalidate();
}

// ======================= Scroll bars =======================

void TDBGridEhScrollBarPanel::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TDBGridEhScrollBarPanel*>(source)) {
    // The two fields are set first, so that the boundary update SetVisible may start already works
    // with the new values.
    navigatorButtons_ = other->navigatorButtons_;
    visibleItems_ = other->visibleItems_;
    SetVisible(other->visible_);
    return;
  }
  TPersistent::Assign(source);
}

void TDBGridEhScrollBarPanel::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  // The panel takes room in the horizontal bar, so the grid's areas have to be worked out again.
  GetGrid()->UpdateBoundaries();
}

THorzDBGridEhScrollBar::THorzDBGridEhScrollBar(TCustomGridEh* grid, TScrollBarKind kind)
    : TGridScrollBarEh(grid, kind), extraPanel_(std::make_unique<TDBGridEhScrollBarPanel>(this)) {
  SetSmoothStep(true);
}

void THorzDBGridEhScrollBar::Assign(TPersistent* source) {
  TGridScrollBarEh::Assign(source);
  if (auto* other = dynamic_cast<THorzDBGridEhScrollBar*>(source))
    extraPanel_->Assign(other->extraPanel_.get());
}

bool THorzDBGridEhScrollBar::CalcScrollBarShowing() {
  // A visible extra panel keeps the bar on screen even when there is nothing to scroll.
  return extraPanel_->GetVisible() || TGridScrollBarEh::CalcScrollBarShowing();
}

bool THorzDBGridEhScrollBar::IsKeepMaxSizeInDefault() {
  return extraPanel_->GetVisible() && GetGrid()->GetVertScrollBar()->GetSize() == 0;
}

// The corner box takes the vertical bar's width when that is set narrower.
Integer THorzDBGridEhScrollBar::ActualScrollBarBoxSize() {
  const Integer vertSize = GetGrid()->GetVertScrollBar()->GetSize();
  // A vertical size of 10 against an actual size of 17 gives a box of 10. A size of 0, meaning
  // none was set, or one of 17 and more falls through to the base class.
  if (!IsKeepMaxSizeInDefault() && vertSize != 0 && vertSize < ActualSize()) return vertSize;
  return TGridScrollBarEh::ActualScrollBarBoxSize();
}

// ======================= Loading status =======================

std::unique_ptr<TBitmap> TCustomDBGridEh::GridPicture() {
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(GetClientWidth(), GetClientHeight());
  // The picture shows whatever the grid would paint now, the loading status included.
  // FinishLoadingStatus lowers its flag around this call for that reason.
  PaintTo(picture->GetCanvas(), 0, 0);
  return picture;
}

// The frames blend from one picture to the other over the window colour; each frame advances by the
// average time a frame took so far, so a slow display shows fewer frames in the same time.
void TCustomDBGridEh::AnimateLoadingStatus(TBitmap* from, TBitmap* to, Integer duration) {
  if (duration <= 1) return;
  const Integer w = GetClientWidth(), h = GetClientHeight();
  TBitmap frame;
  frame.SetSize(w, h);
  // While this pointer is set, PaintLoadingStatus draws the frame in place of the grid. It refers
  // to a local bitmap, so the guard must clear it on every way out, exceptions included.
  loadingFrame_ = &frame;
  auto done = MakeScopeExit([this] { loadingFrame_ = nullptr; });
  const UInt64 start = GetTickCountEh();
  Integer frames = 0;
  for (Integer t = 1; t < duration;) {
    // Halfway through a duration of 300, t = 150 gives 127.5, rounded to 128. The old picture is
    // then drawn with 127 and the new one over it with 128, which leaves about a quarter of the
    // window colour in the mix.
    const Integer alpha = static_cast<Integer>(std::lround(t * 255.0 / duration));
    TCanvas* canvas = frame.GetCanvas();
    // Each frame starts from a plain background; otherwise the frame before it would show through
    // the two half-transparent pictures.
    canvas->GetBrush()->SetColor(clWindow);
    canvas->FillRect(TRect(0, 0, w, h));
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.SourceConstantAlpha = static_cast<Byte>(255 - alpha);
    AlphaBlend(canvas->GetHandle(), 0, 0, w, h, from->GetCanvas()->GetHandle(), 0, 0, w, h, blend);
    blend.SourceConstantAlpha = static_cast<Byte>(alpha);
    AlphaBlend(canvas->GetHandle(), 0, 0, w, h, to->GetCanvas()->GetHandle(), 0, 0, w, h, blend);
    // The paint has to happen at once, because the loop does not return to the message queue
    // between frames.
    Repaint();
    ++frames;
    // Three frames in 48 ms average 16, so t moves on by 16. The minimum of 1 guarantees that the
    // loop ends even when the tick count has not moved yet.
    t += std::max<Integer>(1, static_cast<Integer>((GetTickCountEh() - start) / static_cast<UInt64>(frames)));
  }
}

void TCustomDBGridEh::StartLoadingStatus(const String& loadingCaption, Integer renderDuration,
                                         bool showCaption) {
  loadingModeText_ =
      loadingCaption.empty() ? GetGridLibLanguageConsts()->GetGridLoadingModeTextEh() : loadingCaption;
  loadingShowText_ = showCaption;
  // A duration of -1 asks for the style's value, or 300 ms without a style. A value of 0 or 1
  // skips the animation.
  if (renderDuration == -1) renderDuration = style_ ? style_->GetStartLoadingStatusRenderDuration() : 300;
  // The calls are counted, so nested loads can each start and finish the status; it goes away with
  // the last finish.
  ++loadingModeCallCount_;
  // Without a window there is nothing to take a picture of. Only the flag is set, and with no
  // bitmap stored FinishLoadingStatus skips its animation too.
  if (!HandleAllocated()) {
    showingLoadingMode_ = true;
    return;
  }
  const Integer w = GetClientWidth(), h = GetClientHeight();
  std::unique_ptr<TBitmap> old = GridPicture();
  auto loading = std::make_unique<TBitmap>();
  loading->SetSize(w, h);
  TCanvas* canvas = loading->GetCanvas();
  canvas->GetBrush()->SetColor(RGB(128, 128, 128));
  canvas->FillRect(TRect(0, 0, w, h));
  BLENDFUNCTION blend;
  blend.BlendOp = AC_SRC_OVER;
  // 102 of 255 is 40 percent: the grid stays visible but faded towards grey. White comes out near
  // 179 and black near 77.
  blend.SourceConstantAlpha = 102;
  AlphaBlend(canvas->GetHandle(), 0, 0, w, h, old->GetCanvas()->GetHandle(), 0, 0, w, h, blend);
  if (loadingShowText_) {
    canvas->GetFont()->Assign(GetFont());
    const TSize extent = canvas->TextExtent(loadingModeText_);
    // In a client area of 400 by 200, a text of 100 by 16 gives a box from 150, 91 to 250, 109;
    // the margin of 5 widens it to 145, 86 to 255, 114.
    TRect box((w - extent.cx) / 2, (h - extent.cy - 2) / 2, 0, 0);
    box.Right = box.Left + extent.cx;
    box.Bottom = box.Top + extent.cy + 2;
    InflateRect(&box, 5, 5);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(box);
    // The clear brush keeps the text from painting its own background over the box.
    canvas->GetBrush()->SetStyle(bsClear);
    TRect text = box;
    DrawTextWEh(canvas->GetHandle(), loadingModeText_, text,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The frame lies one pixel outside the filled box. The brush must be solid again, because
    // FrameRect draws with it.
    InflateRect(&box, 1, 1);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(MixColorsEh(GetFont()->GetColor(), GetColor(), 128));
    canvas->FrameRect(box);
  }
  AnimateLoadingStatus(old.get(), loading.get(), renderDuration);
  // The bitmap is stored after the animation and serves the paints that follow, as well as the
  // fade in FinishLoadingStatus.
  loadingModeBitmap_ = std::move(loading);
  showingLoadingMode_ = true;
  Invalidate();
}

void TCustomDBGridEh::FinishLoadingStatus(Integer renderDuration) {
  if (loadingModeCallCount_ <= 0) throw Exception(u"FinishLoadingStatus occurred before StartLoadingStatus");
  // After two starts, the first finish lowers the count from 2 to 1 and changes nothing on screen;
  // the second one ends the status.
  if (--loadingModeCallCount_ > 0) return;
  if (renderDuration == -1) renderDuration = style_ ? style_->GetFinishLoadingStatusRenderDuration() : 500;
  if (HandleAllocated() && loadingModeBitmap_) {
    // With the flag down PaintLoadingStatus declines, so the picture gets the grid's real
    // contents. The flag goes up again straight after, as the status is still on until the fade
    // has ended.
    showingLoadingMode_ = false;
    std::unique_ptr<TBitmap> now = GridPicture();
    showingLoadingMode_ = true;
    AnimateLoadingStatus(loadingModeBitmap_.get(), now.get(), renderDuration);
  }
  showingLoadingMode_ = false;
  // Flag and bitmap are both cleared before the repaint, so the next paint shows the grid itself.
  loadingModeBitmap_.reset();
  Invalidate();
  UpdateScrollBars();
}

bool TCustomDBGridEh::PaintLoadingStatus() {
  if (!showingLoadingMode_ && !loadingFrame_) return false;
  // A running animation's frame takes precedence over the stored picture. If the status began
  // without a window there is neither: nothing is drawn, yet the answer is still true.
  TBitmap* picture = loadingFrame_ ? loadingFrame_ : loadingModeBitmap_.get();
  if (picture) GetCanvas()->Draw(0, 0, picture);
  return true;
}
