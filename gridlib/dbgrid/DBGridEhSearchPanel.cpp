// The search panel's settings and the grid's side of searching: the cell hit test, and the search
// filter over an in-memory table (an extra filter of the table) or over any other dataset (a filter
// handler shared by every grid that filters that dataset, with the application's own handler first).
#include "gridlib/dbgrid/DBGridEhSearchPanel.h"

#include <algorithm>
#include <map>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

TDBGridEhToolPanelHooks& Hooks() {
  static TDBGridEhToolPanelHooks hooks;
  return hooks;
}

// Every grid that filters one dataset by its search text. The dataset carries one handler for all of
// them; the application's handler runs first and comes back when the last grid lets go, unless the
// application has put another one in meanwhile.
struct TSearchFilterChainEh {
  // The handler found on the dataset when the chain began, or the one the application has put in
  // since. It is called before the grids' tests and put back by ClearSearchFilter.
  TFilterRecordEvent appHandler;
  // The dataset's Filtered state before the first grid switched filtering on.
  bool appFiltered = false;
  // The filter text when the search began: a text set since (the filter row's condition) is on.
  String appFilterText;
  // A copy of the handler set on the dataset. Comparing it with the dataset's present handler
  // tells whether the application has replaced it.
  TFilterRecordEvent installed;
  // Grids in the order they joined, not owned. A grid has to leave through ClearSearchFilter
  // before it dies, since the handler calls through these pointers.
  std::vector<TCustomDBGridEh*> grids;
};

// An entry lives from the first ApplySearchFilter on a dataset without an in-memory table until
// the last grid in it calls ClearSearchFilter. The map is shared by all grids, and its elements
// stay in place when others are added, so a reference to a chain holds until that chain is erased.
std::map<TDataSet*, TSearchFilterChainEh>& Chains() {
  static std::map<TDataSet*, TSearchFilterChainEh> chains;
  return chains;
}

// Makes the dataset test its records again with the present search text. If filtering is already
// on, it goes off and on again, with controls disabled so that they don't follow the unfiltered
// state in between; the scope exit enables them even when a filter handler throws.
void Refilter(TDataSet* ds) {
  if (!ds->GetFiltered()) {
    ds->SetFiltered(true);
    return;
  }
  ds->DisableControls();
  auto enable = MakeScopeExit([ds] { ds->EnableControls(); });
  ds->SetFiltered(false);
  ds->SetFiltered(true);
}

}  // namespace

// The hooks are copied and shared by all grids. Members may be left unset: each use here tests the
// member first.
void SetDBGridEhToolPanelHooks(const TDBGridEhToolPanelHooks& hooks) { Hooks() = hooks; }
const TDBGridEhToolPanelHooks& GetDBGridEhToolPanelHooks() { return Hooks(); }

// ---- Settings ----

TDBGridSearchPanelEh::TDBGridSearchPanelEh(TCustomDBGridEh* grid)
    : grid_(grid), shortCut_(ShortCut(Word('F'), TShiftState{ssCtrl})) {}

// Settings go through their setters so that the grid repaints or lays out the panel as each one
// changes. The searching text, the found column and the active state belong to the running search
// and are not copied.
void TDBGridSearchPanelEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TDBGridSearchPanelEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  SetEnabled(other->enabled_);
  SetCaseSensitive(other->caseSensitive_);
  SetFilterEnabled(other->filterEnabled_);
  SetFilterOnTyping(other->filterOnTyping_);
  SetLocation(other->location_);
  SetOptionsPopupMenuItems(other->optionsPopupMenuItems_);
  SetPersistentShowing(other->persistentShowing_);
  SetSearchScope(other->searchScope_);
  SetShortCut(other->shortCut_);
  SetCellBeginsWithMode(other->cellBeginsWithMode_);
  SetWholeWords(other->wholeWords_);
  OnCheckCellHitSearch = other->OnCheckCellHitSearch;
  OnGetHighlightStrings = other->OnGetHighlightStrings;
  OnSearchEditChange = other->OnSearchEditChange;
  OnSearchEditKeyDown = other->OnSearchEditKeyDown;
  OnSearchEditKeyPress = other->OnSearchEditKeyPress;
  OnSearchEditKeyUp = other->OnSearchEditKeyUp;
}

// Disabling hides the panel but keeps the searching text, so enabling it again shows the panel if
// there is text or it is shown persistently.
void TDBGridSearchPanelEh::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  SetVisible((persistentShowing_ || !searchingText_.empty()) && value);
}

void TDBGridSearchPanelEh::SetCaseSensitive(bool value) {
  if (caseSensitive_ == value) return;
  caseSensitive_ = value;
  grid_->Invalidate();
}

void TDBGridSearchPanelEh::SetFilterEnabled(bool value) {
  if (filterEnabled_ == value) return;
  filterEnabled_ = value;
  grid_->LayoutSearchPanel();
}

void TDBGridSearchPanelEh::SetLocation(TSearchPanelLocationEh value) {
  if (location_ == value) return;
  location_ = value;
  grid_->LayoutSearchPanel();
}

void TDBGridSearchPanelEh::SetOptionsPopupMenuItems(TDBGridSearchPanelOptionsMenuItemsEh value) {
  if (optionsPopupMenuItems_ == value) return;
  optionsPopupMenuItems_ = value;
  grid_->LayoutSearchPanel();
}

// Switching this off does not hide an enabled panel that still holds text. An empty panel in use
// stays too, until SetSearchEditorActive(false) hides it.
void TDBGridSearchPanelEh::SetPersistentShowing(bool value) {
  if (persistentShowing_ == value) return;
  persistentShowing_ = value;
  if ((value || !searchingText_.empty()) && enabled_)
    SetVisible(true);
  else if (!value && !GetActive())
    SetVisible(false);
}

void TDBGridSearchPanelEh::SetSearchScope(TDBGridSearchPanelScopeEh value) {
  if (searchScope_ == value) return;
  searchScope_ = value;
  grid_->Invalidate();
}

bool TDBGridSearchPanelEh::IsShortCutStored() const {
  return shortCut_ != ShortCut(Word('F'), TShiftState{ssCtrl});
}

void TDBGridSearchPanelEh::SetCellBeginsWithMode(bool value) {
  if (cellBeginsWithMode_ == value) return;
  cellBeginsWithMode_ = value;
  grid_->Invalidate();
}

void TDBGridSearchPanelEh::SetWholeWords(bool value) {
  if (wholeWords_ == value) return;
  wholeWords_ = value;
  grid_->Invalidate();
}

void TDBGridSearchPanelEh::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  grid_->LayoutSearchPanel();
}

// An external search keeps its state in active_; a panel in the grid goes by the grid's search
// editor mode.
bool TDBGridSearchPanelEh::GetActive() const {
  return location_ == splExternal ? active_ : grid_->GetSearchEditorMode();
}

// The in-grid path goes through SetSearchEditorMode, which calls back into SetSearchEditorActive
// when the editor's state differs.
void TDBGridSearchPanelEh::SetActive(bool value) {
  if (location_ == splExternal)
    SetSearchEditorActive(value);
  else
    grid_->SetSearchEditorMode(value);
}

// The control is asked first; active_ is the answer when there is no control or no hook to ask it
// with.
bool TDBGridSearchPanelEh::GetSearchEditorActive() {
  if (location_ == splExternal) return active_;
  const TDBGridEhToolPanelHooks& hooks = Hooks();
  TWinControl* control = grid_->GetSearchPanelControl();
  return control && hooks.EditorActive ? hooks.EditorActive(control) : active_;
}

void TDBGridSearchPanelEh::SetSearchEditorActive(bool value) {
  // In the grid the editor's focus tells whether search is on, whatever was set last.
  if (location_ == splExternal && value == active_) return;
  const TDBGridEhToolPanelHooks& hooks = Hooks();
  TWinControl* control = grid_->GetSearchPanelControl();
  if (value) {
    if (location_ != splExternal) {
      if (!visible_) SetVisible(true);
      if (control && hooks.SetEditorActive) hooks.SetEditorActive(grid_, control, true);
    }
  } else if (location_ != splExternal) {
    if (control && hooks.SetEditorActive) hooks.SetEditorActive(grid_, control, false);
    // A panel that still holds text stays visible after the editor is left, and so does a
    // persistent one.
    if (!persistentShowing_ && searchingText_.empty()) SetVisible(false);
  }
  active_ = value;
  grid_->Invalidate();
}

// Moves the selection along with the hit, except in row select mode. An index outside the columns
// is still stored but selects nothing: with 5 columns, 7 or -1 leaves the selected column alone.
void TDBGridSearchPanelEh::SetFoundColumnIndex(Integer value) {
  if (foundColumnIndex_ == value) return;
  if (value >= 0 && value < grid_->GetColumns()->GetCount() && grid_->GetSelectedIndex() != value &&
      !grid_->GetDBOptions().Contains(dgRowSelect))
    grid_->SetSelectedIndex(value);
  foundColumnIndex_ = value;
  grid_->Invalidate();
}

// Changes the text shown and searched for, but filters nothing: ApplySearchFilter is a separate
// call. The field is set before the control is told, so a control that reports the same text back
// ends at the first test.
void TDBGridSearchPanelEh::SetSearchingText(const String& value) {
  if (searchingText_ == value) return;
  searchingText_ = value;
  TWinControl* control = grid_->GetSearchPanelControl();
  if (location_ != splExternal && control && Hooks().SetText) Hooks().SetText(control, value);
  if ((persistentShowing_ || !value.empty()) && enabled_) SetVisible(true);
  grid_->Invalidate();
}

// Hits are decided by CheckCellHitSearchPanelData, the same test the search filter uses, so
// finding and filtering agree on what matches. An empty text is looked for as a whole value
// instead of as a part.
bool TDBGridSearchPanelEh::Locate(TLocateTextDirectionEh direction, Cardinal timeOut) {
  TLocateTextOptionsEh options{ltoCaseInsensitiveEh, ltoIgnoteCurrentPosEh, ltoStopOnEscapeEh,
                               ltoRestartAfterLastHitEh, ltoStopKeyMessageEh};
  if (searchScope_ == gssEntireGridEh) options << ltoAllFieldsEh;
  TCustomDBGridEh* grid = grid_;
  // The column of the hit becomes the current one.
  TColumnEh* hitColumn = nullptr;
  const bool found = grid->LocateText(
      grid, String(), searchingText_, options, direction, searchingText_.empty() ? ltmWholeEh : ltmAnyPartEh,
      lttInAllNodesEh, timeOut,
      TCustomDBGridEh::TLocateTextCheckCellEh([grid, &hitColumn](TColumnEh* column, bool& accept) {
        // The lambda writes to a local of Locate, so it may only be called while LocateText runs.
        // The last accepted column is the one kept.
        grid->CheckCellHitSearchPanelData(column, accept);
        if (accept) hitColumn = column;
      }));
  if (found && hitColumn && GetActive()) SetFoundColumnIndex(hitColumn->GetIndex());
  return found;
}

bool TDBGridSearchPanelEh::FindNext() { return Locate(ltdDownEh, 0); }
bool TDBGridSearchPanelEh::FindPrev() { return Locate(ltdUpEh, 0); }
bool TDBGridSearchPanelEh::RestartFind(Cardinal timeOut) { return Locate(ltdAllEh, timeOut); }
void TDBGridSearchPanelEh::ApplySearchFilter() { grid_->ApplySearchFilter(searchingText_); }
void TDBGridSearchPanelEh::CancelSearchFilter() { grid_->ClearSearchFilter(); }

// Height the panel takes from the rows: 0 while it is hidden, placed elsewhere than the grid's top
// or not yet created. The hook's height goes before the control's own.
Integer TDBGridSearchPanelEh::InGridVertCaptureSize() {
  TWinControl* control = grid_->GetSearchPanelControl();
  if (!visible_ || location_ != splGridTopEh || !control) return 0;
  return Hooks().Height ? Hooks().Height(control) : control->GetHeight();
}

// ---- The grid's side ----

void TCustomDBGridEh::SetSearchPanel(TDBGridSearchPanelEh* value) { searchPanel_->Assign(value); }

// The mode is stored before the panel is told, so a call coming back with the same value returns
// at once. The panel is only called when its editor is not already in the wanted state.
void TCustomDBGridEh::SetSearchEditorMode(bool value) {
  if (searchEditorMode_ == value) return;
  searchEditorMode_ = value;
  if (!value && searchPanel_->GetSearchEditorActive())
    searchPanel_->SetSearchEditorActive(false);
  else if (value && !searchPanel_->GetSearchEditorActive())
    searchPanel_->SetSearchEditorActive(true);
  // Searching goes on from the column the user is in.
  if (searchPanel_->GetActive()) searchPanel_->SetFoundColumnIndex(GetSelectedIndex());
}

void TCustomDBGridEh::LayoutSearchPanel() {
  if (IsDestroying()) return;
  const TDBGridEhToolPanelHooks& hooks = Hooks();
  // The control is created at the first layout with the panel visible. Later layouts run for a
  // hidden panel too, so the hook also learns of hiding.
  if (!searchPanelControl_ && hooks.CreateControl && searchPanel_->GetVisible())
    searchPanelControl_ = hooks.CreateControl(this);
  if (searchPanelControl_ && hooks.Layout) hooks.Layout(this, searchPanelControl_);
  // UpdateTopIndent has to stay on the left: it does the update itself, and its result only says
  // whether the indent changed. A change made while the boundaries are being updated needs another
  // layout afterwards.
  if (UpdateTopIndent() && IsBoundariesUpdating()) DeferLayout();
}

void TCustomDBGridEh::UpdateSearchPanelLanguage() {
  const TDBGridEhToolPanelHooks& hooks = Hooks();
  if (searchPanelControl_ && hooks.UpdateLanguage) hooks.UpdateLanguage(searchPanelControl_);
}

// Returns true only if the indent changed. With a search panel of 30 and a grouping panel of 24,
// the grouping panel starts at 30 and the rows at 54; a second call with the same heights returns
// false.
bool TCustomDBGridEh::UpdateTopIndent() {
  // The rows start below the panel; the grouping panel, when shown, lies below the search panel.
  const Integer searchHeight = searchPanel_->InGridVertCaptureSize();
  if (dataGrouping_) dataGrouping_->SetTop(searchHeight);
  const Integer top = searchHeight + GroupPanelHeight();
  if (GetOutBoundaryData()->GetTopIndent() == top) return false;
  GetOutBoundaryData()->SetTopIndent(top);
  return true;
}

void TCustomDBGridEh::UpdateScrollBarPanels() {
  TCustomDBAxisGridEh::UpdateScrollBarPanels();
  if (!IsDestroying() && Hooks().LayoutNavigator) Hooks().LayoutNavigator(this);
  LayoutSearchPanel();
}

void TCustomDBGridEh::NavigatorPanelButtonClick(TNavigateBtnEh button, bool& processed) {
  if (OnNavigatorPanelButtonClick) OnNavigatorPanelButtonClick(this, button, processed);
}

bool TCustomDBGridEh::SearchFilterKeyWaiting() { return HandleAllocated() && KeyPressWaiting(GetHandle()); }

// Tests one record for both kinds of filter: it passes if one of the searched columns has a hit.
// The incoming accept is ignored, so a caller that combines tests has to stop at the first
// refusal.
void TCustomDBGridEh::SearchFilterRecord(TDataSet* /*ds*/, bool& accept) {
  // Only an in-memory table's pass can be aborted here. The flag tells ApplySearchFilter that the
  // result is incomplete and has to be computed again.
  if (searchPanel_->GetFilterOnTyping() && GetIntMemTable() && SearchFilterKeyWaiting()) {
    // The next key changes the text; the pass is redone once the keys are handled.
    GetIntMemTable()->AbortFilter();
    searchFilterAborted_ = true;
    accept = false;
    return;
  }
  // The hourglass comes up once the pass has lasted over a second: begun at tick 5000, a record
  // tested at 5900 leaves the cursor alone and one at 6001 changes it.
  if (!searchFilterWaitShown_ && GetTickCount64() - searchFilterStartTime_ > 1000) {
    searchFilterWaitShown_ = true;
    Screen->SetCursor(crHourGlass);
  }
  accept = false;
  // Columns had to be selected when the filter was applied and still be selected now. A column
  // selection made later does not narrow a filter already on, and when the selection is gone the
  // visible columns are searched.
  const bool selected = searchFilterSelectedColumns_ && selection_->GetSelectionType() == gstColumns;
  TColumnsEhList* columns = selected ? selection_->GetColumns() : GetVisibleColumns();
  for (Integer i = 0; i < columns->GetCount() && !accept; ++i)
    CheckCellHitSearchPanelData(columns->GetColumn(i), accept);
}

// Runs a filter pass, through an extra filter of the in-memory table or through the dataset's
// shared handler. Records are tested against the panel's searching text, not against the text
// passed here, which is kept in searchFilter_ and used again by the retry. A caller therefore sets
// the panel's text first.
void TCustomDBGridEh::ApplySearchFilter(const String& text) {
  searchFilter_ = text;
  searchFilterSelectedColumns_ = selection_->GetSelectionType() == gstColumns;
  searchFilterInProgress_ = true;
  searchFilterStartTime_ = GetTickCount64();
  searchFilterWaitShown_ = false;
  searchFilterAborted_ = false;
  auto finish = MakeScopeExit([this] {
    searchFilterInProgress_ = false;
    if (searchFilterWaitShown_) Screen->SetCursor(crDefault);
    searchFilterWaitShown_ = false;
  });
  const TFilterRecordEvent handler(this, &TCustomDBGridEh::SearchFilterRecord);
  if (IMemTableEh* table = GetIntMemTable()) {
    // The grid has one filter item in the table: later texts update it rather than add another,
    // which would leave the old item filtering as well.
    if (searchFilterObj_)
      table->UpdateExtraFilter(searchFilterObj_, String(), handler);
    else
      searchFilterObj_ = table->ApplyExtraFilter(String(), handler);
    if (searchFilterAborted_) {
      // An aborted pass shows no rows, which would read as nothing found: the pass runs again after
      // the waiting keys, unless they change the text first.
      if (!searchFilterRetry_) {
        searchFilterRetry_ = new TTimer(this);
        searchFilterRetry_->SetInterval(1);
        searchFilterRetry_->OnTimer = [this](TObject*) {
          // The timer is stopped before the pass, not after it: a pass aborted again switches the
          // timer back on, and stopping it afterwards would cancel that retry.
          searchFilterRetry_->SetEnabled(false);
          if (searchFilterObj_ && GetIntMemTable()) ApplySearchFilter(searchFilter_);
        };
      }
      searchFilterRetry_->SetEnabled(true);
    } else if (searchFilterRetry_) {
      // This pass ran to its end, so a retry left from an earlier one is no longer needed.
      searchFilterRetry_->SetEnabled(false);
    }
  } else if (GetDataLink()->GetActive() && GetDataLink()->GetDataSet()) {
    TDataSet* ds = GetDataLink()->GetDataSet();
    if (searchFilterDataSet_ && searchFilterDataSet_ != ds) ClearSearchFilter();
    // Only the first grid records the application's filter state. If that was off, the first
    // grid's Refilter turns it on, and a second grid reading it then would wrongly take it for the
    // application's choice.
    auto [it, fresh] = Chains().try_emplace(ds);
    TSearchFilterChainEh& chain = it->second;
    if (fresh) {
      chain.appFiltered = ds->GetFiltered();
      chain.appFilterText = ds->GetFilterText();
    }
    if (fresh || !(ds->GetOnFilterRecord() == chain.installed)) {
      // First grid, or the application put in a handler of its own since: that one runs first.
      chain.appHandler = ds->GetOnFilterRecord();
      // Captures the dataset and looks the chain up for each record, so grids that join or leave
      // later need no new handler. Once the chain is gone, accept is left as it came.
      chain.installed = TFilterRecordEvent([ds](TDataSet* d, bool& accept) {
        auto found = Chains().find(ds);
        if (found == Chains().end()) return;
        // A copy: a handler may make a grid let go meanwhile.
        const TSearchFilterChainEh chain = found->second;
        accept = true;
        if (chain.appHandler.Assigned()) {
          chain.appHandler(d, accept);
          if (!accept) return;
        }
        // A record has to match the search of each grid. SearchFilterRecord sets accept anew, so
        // without the return a later grid's hit would undo an earlier grid's refusal.
        for (TCustomDBGridEh* grid : chain.grids) {
          grid->SearchFilterRecord(d, accept);
          if (!accept) return;
        }
      });
      ds->SetOnFilterRecord(chain.installed);
    }
    // Each new search text comes through here again, and the grid must not be listed twice, or it
    // would test every record twice.
    if (std::find(chain.grids.begin(), chain.grids.end(), this) == chain.grids.end())
      chain.grids.push_back(this);
    searchFilterDataSet_ = ds;
    Refilter(ds);
  }
  // The totals cover the records that pass the filter, so they follow each pass.
  if (sumList_->GetActive()) sumList_->RecalcAll();
}

// Takes the grid's search filter off and tries to keep the user's place. A shared dataset gets the
// application's handler and filter state back once no grid is left in its chain; an in-memory
// table just loses the grid's filter item. The panel's searching text stays.
void TCustomDBGridEh::ClearSearchFilter() {
  if (searchFilterRetry_) searchFilterRetry_->SetEnabled(false);
  if (searchFilterDataSet_ && !searchFilterInProgress_) {
    TDataSet* ds = searchFilterDataSet_;
    searchFilterDataSet_ = nullptr;
    auto it = Chains().find(ds);
    if (it != Chains().end()) {
      TSearchFilterChainEh& chain = it->second;
      std::erase(chain.grids, this);
      const bool alive = !ds->GetComponentState().Contains(csDestroying);
      TBookmark bookmark;
      // Taken before refiltering, which can move the dataset to another record.
      if (alive && ds->GetActive() && !ds->IsEmpty()) bookmark = ds->GetBookmark();
      if (chain.grids.empty()) {
        const bool ours = ds->GetOnFilterRecord() == chain.installed;
        // Worked out before the chain is erased. If filtering was off and the filter text empty at
        // the start, it goes off again, unless the dataset now has a filter text, which was then
        // set during the search and stays on.
        const bool filtered =
            chain.appFiltered || (!ds->GetFilterText().empty() && ds->GetFilterText() != chain.appFilterText);
        // The handler goes back before Filtered is touched, so that the new pass runs the
        // application's test alone. A handler the application has put in meanwhile is left in
        // place.
        if (ours) ds->SetOnFilterRecord(chain.appHandler);
        // The chain reference and the iterator are dead after this line.
        Chains().erase(it);
        // The application's filter state comes back as it was: a filter it had off stays off.
        if (alive && ds->GetActive()) {
          if (ours) {
            ds->SetFiltered(false);
            ds->SetFiltered(filtered);
          } else {
            Refilter(ds);
          }
        }
      } else if (alive && ds->GetActive()) {
        // Other grids still search this dataset; their tests and the application's go on without
        // this one.
        Refilter(ds);
      }
      // The record may still be hidden by the application's filter or another grid's search, hence
      // the validity check.
      if (!bookmark.empty() && ds->GetActive() && ds->BookmarkValid(bookmark)) ds->GotoBookmark(bookmark);
    }
  } else if (IMemTableEh* table = GetIntMemTable(); table && searchFilterObj_) {
    // The record and its line on the screen are noted before the rows come back. With row 12 and
    // top row 8 the line is 4; if the record then lands on row 40, the top row becomes 36. Near
    // the start, where that would give a top row above the first data row, the top row is left
    // alone.
    TMemoryRecordEh* current = table->GetActiveRecord();
    const Integer line = GetRow() - GetTopRow();
    LockPaint();
    auto unlock = MakeScopeExit([this] {
      UnlockPaint();
      Invalidate();
    });
    table->RemoveExtraFilter(searchFilterObj_);
    searchFilterObj_ = nullptr;
    if (current) table->LocateMemRecord(current);
    if (GetRow() - line >= TopDataOffset()) SetTopRow(GetRow() - line);
  } else {
    searchFilterObj_ = nullptr;
  }
  searchFilter_.clear();
  if (sumList_->GetActive() && !IsDestroying()) sumList_->RecalcAll();
}

// An assigned handler replaces the built-in test altogether. Both Locate and the search filter
// come through here, so it affects finding and filtering alike.
void TCustomDBGridEh::CheckCellHitSearchPanelData(TColumnEh* column, bool& accept) {
  if (searchPanel_->OnCheckCellHitSearch.Assigned())
    searchPanel_->OnCheckCellHitSearch(this, column, accept);
  else
    DefaultCheckCellHitSearchPanelData(column, accept);
}

// An empty searching text accepts every column, so a filter with no text hides nothing that has a
// column to test. In the current column scope the selected column is read at each test, not fixed
// when the search began.
void TCustomDBGridEh::DefaultCheckCellHitSearchPanelData(TColumnEh* column, bool& accept) {
  if (searchPanel_->GetSearchingText().empty()) {
    accept = true;
    return;
  }
  if (searchPanel_->GetSearchScope() == gssCurrentColumnEh && column->GetIndex() != GetSelectedIndex()) {
    accept = false;
    return;
  }
  CheckCellHitSearchPanelText(GetColumnSearchText(column), accept);
}

String TCustomDBGridEh::GetColumnSearchText(TColumnEh* column) {
  // A lookup column is searched by the text it shows, read from its list by the record's keys.
  TDBGridColumnLookupDataEh* lookup = column->GetDBLookupParams();
  TDataSet* list = lookup ? lookup->GetLookupDataSet() : nullptr;
  // A lookup whose list is closed shows no text, and its keys are nothing to find.
  const bool configured =
      list && !lookup->GetKeyFieldNames().empty() && !lookup->GetLookupDisplayFieldName().empty();
  // The display text serves for plain columns, for incompletely set up lookups, and for a lookup
  // that is inactive although its list is open. With a complete setup and a closed list the next
  // test returns an empty text instead.
  if (!configured || (!lookup->GetLookupActive() && list->GetActive())) return column->DisplayText();
  TDataSet* ds = GetDataLink()->GetDataSet();
  if (list == nullptr || !list->GetActive() || ds == nullptr || !ds->GetActive()) return String();
  const Variant keys = ds->GetFieldValues(lookup->GetKeyFieldNames());
  return VarToStr(list->Lookup(lookup->GetLookupKeyFieldNames(), keys, lookup->GetLookupDisplayFieldName()));
}

// Empty matches only empty; otherwise the panel's case, whole word and begins-with settings
// decide. Searching \"sea\" in \"North Sea\" hits when case is ignored, but not in begins-with
// mode.
void TCustomDBGridEh::CheckCellHitSearchPanelText(const String& text, bool& accept) {
  accept = false;
  const String& s = searchPanel_->GetSearchingText();
  if (text.empty() && !s.empty()) return;
  if (s.empty()) {
    accept = text.empty();
    return;
  }
  std::vector<Integer> positions;
  // The first occurrence only matters: at the start for the begins-with mode, anywhere otherwise.
  if (!FindAllSubstringsEh(text, s, positions, !searchPanel_->GetCaseSensitive(),
                           searchPanel_->GetWholeWords(), searchPanel_->GetCellBeginsWithMode()))
    return;
  accept = !positions.empty();
}

// Drops the filter when the data link closes or moves to another dataset; while the link stays
// active on the same one, nothing is removed. It compares with the remembered searchFilterDataSet_
// and intMemTable_, since the link may already point to the new dataset.
void TCustomDBGridEh::ReleaseSearchFilter(bool active) {
  TDataSet* ds = GetDataLink()->GetDataSet();
  if (!active && searchFilterRetry_) searchFilterRetry_->SetEnabled(false);
  if (searchFilterDataSet_ && (!active || ds != searchFilterDataSet_)) ClearSearchFilter();
  if (searchFilterObj_ && intMemTable_ && (!active || dynamic_cast<IMemTableEh*>(ds) != intMemTable_)) {
    // The item's record test is this grid: it may not stay behind in a table that lives on.
    auto* old = dynamic_cast<TDataSet*>(intMemTable_);
    // A table being destroyed is not called any more; the grid just forgets its item.
    if (old && !old->GetComponentState().Contains(csDestroying))
      intMemTable_->RemoveExtraFilter(searchFilterObj_);
    searchFilterObj_ = nullptr;
  }
}
