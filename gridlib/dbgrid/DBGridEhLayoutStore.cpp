// The data grid's layout kept in INI files, the registry and settings keepers: one line of nine
// integers per column and the row height, or typed keys. A store may be edited by hand, so every
// value read is checked and a bad one is passed over.
#include <algorithm>
#include <memory>
#include <vector>

#include "gridlib/base/SettingsKeepersEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/Registry.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// No screen is wider and no list longer; a larger stored size is a damaged value.
constexpr Integer kMaxStoredSize = 32767;
// No row panel has more lines than that; a line far off would size the panel's line array by it.
constexpr Integer kMaxInRowLines = 256;

// The name under which an INI file holds the grid's row height and row lines, beside the columns'
// lines in the same section. Changing it would orphan the row settings in INI files already
// written.
const String kIniGridValueName = u"(Default)";

// Both ends count as inside: the stored-value checks pass the lowest and the highest allowed
// number themselves.
bool InRange(Integer value, Integer low, Integer high) { return value >= low && value <= high; }

// The words of a stored text split at commas and spaces; a run of delimiters is one.
std::vector<String> StoredWords(const String& text) {
  // Positions count words, not commas: "3, 120,,1" gives "3", "120" and "1", so 1 is word 2. Empty
  // text, or text of delimiters alone, gives an empty list.
  std::vector<String> words;
  String word;
  bool inWord = false;
  for (Char c : text) {
    if (c == u',' || c == u' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // The last word has no delimiter behind it to push it, so it is added here.
  if (inWord) words.push_back(word);
  return words;
}

// Word i as an integer within [low, high]; false when missing, no integer or out of range.
bool StoredInteger(const std::vector<String>& words, size_t i, Integer low, Integer high, Integer& value) {
  // The number is parsed into a local and handed over only once it has passed its range, so on
  // failure the caller's variable keeps what it held. ReadGridLayout relies on that for its zero
  // defaults. The index is tested first, which keeps words[i] from reading past the end of a short
  // line.
  Integer read = 0;
  if (i >= words.size() || !TryStrToInt(words[i], read) || !InRange(read, low, high)) return false;
  value = read;
  return true;
}

// These spellings are the ones BoolFromName accepts; the two must change together.
String BoolName(bool value) { return value ? u"True" : u"False"; }

// The order must follow the values of TSortMarkerEh: WriteColumnSettings indexes this array with
// the marker, and SortMarkerFromName turns a position back into one. A new marker also needs the
// loop bound there raised.
const Char* const kSortMarkerNames[] = {u"smNoneEh", u"smDownEh", u"smUpEh"};

bool SortMarkerFromName(const String& name, TSortMarkerEh& marker) {
  for (Integer i = 0; i < 3; ++i)
    if (name == kSortMarkerNames[i]) {
      marker = static_cast<TSortMarkerEh>(i);
      return true;
    }
  return false;
}

// Any other text is refused and leaves value untouched, so a caller can tell a damaged entry from
// a stored False.
bool BoolFromName(const String& name, bool& value) {
  if (name != u"True" && name != u"False") return false;
  value = name == u"True";
  return true;
}

String ColumnLayoutText(TColumnEh* column) {
  const Integer fields[] = {column->GetIndex(),
                            column->GetWidth(),
                            static_cast<Integer>(column->GetTitle()->GetSortMarker()),
                            column->GetVisible() ? 1 : 0,
                            column->GetTitle()->GetSortIndex(),
                            static_cast<Integer>(column->GetDropDownRows()),
                            column->GetDropDownWidth(),
                            column->GetInRowLinePos(),
                            column->GetInRowLineHeight()};
  String text;
  for (Integer value : fields) text += (text.empty() ? String() : String(u",")) + IntToStr(value);
  return text;
}

// Decided at compile time from the pointer's declared type, not from the object behind it: a
// registry store passed as another type would be treated as an INI file.
template <class TStore>
constexpr bool IsRegistryStore() {
  return std::is_same_v<TStore, TRegIniFile>;
}

// The registry keeps the grid value as the key's default value, an INI file under its own name.
template <class TStore>
String GridValueName() {
  return IsRegistryStore<TStore>() ? String() : kIniGridValueName;
}

// The grid's and the column's options are separate enumerations, so each flag is carried over by
// name. The row height flag has no counterpart here; ReadGridLayout handles it itself.
TColumnEhRestoreParams ColumnRestoreParams(TDBGridEhRestoreParams params) {
  TColumnEhRestoreParams result;
  if (params.Contains(grpColIndexEh)) result << crpColIndexEh;
  if (params.Contains(grpColWidthsEh)) result << crpColWidthsEh;
  if (params.Contains(grpSortMarkerEh)) result << crpSortMarkerEh;
  if (params.Contains(grpColVisibleEh)) result << crpColVisibleEh;
  if (params.Contains(grpDropDownRowsEh)) result << crpDropDownRowsEh;
  if (params.Contains(grpDropDownWidthEh)) result << crpDropDownWidthEh;
  if (params.Contains(grpRowPanelColPlacementEh)) result << crpRowPanelColPlacementEh;
  return result;
}

// Saving and restoring both take the section from here, so a grid looks for its layout where it
// put it.
String RegistrySection(TCustomDBGridEh* grid) {
  String path;
  GetComponentStoragePath(grid, path);
  return path;
}

}  // namespace

// ---- Columns' in-row lines ----

void TColumnEh::SetInRowLinePos(Integer value) {
  // An unchanged value returns before Changed, so restoring the number a column already has
  // reports nothing. No range is enforced here: the readers of stored values limit it to 0..255
  // before they call.
  if (inRowLinePos_ == value) return;
  inRowLinePos_ = value;
  Changed(true);
}

// Like the line position, this is stored unchecked; the readers below admit 1..256, so a stored
// height of no lines never gets here from them.
void TColumnEh::SetInRowLineHeight(Integer value) {
  if (inRowLineHeight_ == value) return;
  inRowLineHeight_ = value;
  Changed(true);
}

// ---- INI files and the registry ----

template <class TStore>
void TCustomDBGridEh::WriteColumnsLayout(TStore* store, const String& section, bool deleteSection) {
  // A registry section is erased on each save, whatever deleteSection says; an INI section only on
  // request. Without the erasure, lines of columns that no longer exist stay in the section. With
  // it, everything else kept in that section goes too.
  if (IsRegistryStore<TStore>() || deleteSection) store->EraseSection(section);
  for (Integer i = 0; i < GetColumns()->GetCount(); ++i) {
    TColumnEh* column = GetColumns()->GetColumn(i);
    // The key joins the grid's name and the field's name, so several grids can share an INI
    // section. ReadColumnsLayout must build the same key.
    store->WriteString(section, GetName() + u"." + column->GetFieldName(), ColumnLayoutText(column));
  }
}

template <class TStore>
void TCustomDBGridEh::WriteGridLayout(TStore* store, const String& section, bool deleteSection) {
  // The columns go first because this call may erase the section; a row height written before it
  // would be lost.
  WriteColumnsLayout(store, section, deleteSection);
  // Row height, then row lines. CalcRowHeights adds them up: "4,2" with a text line of 13 pixels
  // makes a row of 4 + 2 * 13 = 30 pixels, before any fitting to the text.
  store->WriteString(section, GridValueName<TStore>(),
                     IntToStr(GetRowHeight()) + u"," + IntToStr(GetRowLines()));
}

template <class TStore>
void TCustomDBGridEh::ReadColumnsLayout(TStore* store, const String& section, TColumnEhRestoreParams params) {
  // What is read for a column but applied after the loop: its target position, -1 when the stored
  // one is unusable, and its sort index.
  struct TPlace {
    TColumnEh* column;
    Integer target;
    Integer sortIndex;
  };
  // The column pointers are collected up front because SetIndex below reorders the collection, and
  // a loop over live positions would then skip or repeat columns. A column starts with its present
  // position as target and keeps it when the store has no line for it.
  const Integer count = GetColumns()->GetCount();
  std::vector<TPlace> places;
  for (Integer i = 0; i < count; ++i) places.push_back({GetColumns()->GetColumn(i), i, 0});
  // Remembered so that the closing block can switch fitting on again after the widths are in.
  const bool autoFit = autoFitColWidths_;
  BeginUpdate();
  TryFinally(
      [&] {
        // Off while reading, so the widths read are the widths before fitting.
        if (autoFit) SetAutoFitColWidths(false);
        for (TPlace& place : places) {
          TColumnEh* column = place.column;
          const String text = store->ReadString(section, GetName() + u"." + column->GetFieldName(), String());
          if (text.empty()) continue;
          const std::vector<String> words = StoredWords(text);
          Integer value = 0;
          // A place outside the columns moves nothing.
          place.target = StoredInteger(words, 0, 0, count - 1, value) ? value : -1;
          // A width outside 0..32767 is skipped on its own: with 40000 stored, the column keeps
          // its width while the rest of the line is still read.
          if (params.Contains(crpColWidthsEh) && StoredInteger(words, 1, 0, kMaxStoredSize, value))
            column->SetWidth(value);
          // The range check makes the cast valid: only values from smNoneEh to smUpEh reach it.
          // The sort index is just noted here, and set once the whole layout has been read.
          if (params.Contains(crpSortMarkerEh)) {
            if (StoredInteger(words, 2, smNoneEh, smUpEh, value))
              column->GetTitle()->SetSortMarker(static_cast<TSortMarkerEh>(value));
            if (StoredInteger(words, 4, 0, count, value)) place.sortIndex = value;
          }
          if (params.Contains(crpColVisibleEh) && StoredInteger(words, 3, 0, 1, value))
            column->SetVisible(value == 1);
          // The lower bound of 0 matters for the cast: a negative number would turn into a huge
          // Cardinal.
          if (params.Contains(crpDropDownRowsEh) && StoredInteger(words, 5, 0, kMaxStoredSize, value))
            column->SetDropDownRows(static_cast<Cardinal>(value));
          // Unlike the other sizes, -1 is accepted here too.
          if (params.Contains(crpDropDownWidthEh) && StoredInteger(words, 6, -1, kMaxStoredSize, value))
            column->SetDropDownWidth(value);
          // Lines count from 0, so the last position is 255, while a height is a number of lines
          // and starts at 1.
          if (params.Contains(crpRowPanelColPlacementEh)) {
            if (StoredInteger(words, 7, 0, kMaxInRowLines - 1, value)) column->SetInRowLinePos(value);
            if (StoredInteger(words, 8, 1, kMaxInRowLines, value)) column->SetInRowLineHeight(value);
          }
        }
        // This runs for all columns, not just the stored ones: a column without a line, or with a
        // bad sort index, is set to 0, so old sort positions do not mix with the restored ones.
        if (params.Contains(crpSortMarkerEh))
          for (const TPlace& place : places) place.column->GetTitle()->SetSortIndex(place.sortIndex);
        // Columns move after everything is read, from the lowest target up. With A, B, C stored at
        // 2, 0, 1 the order becomes B, A, C, then B, C, A, and A already stands at 2. If two
        // columns claim one place, the first in the former order gets it; a place nobody claims is
        // passed over.
        if (params.Contains(crpColIndexEh))
          for (Integer p = 0; p < count; ++p) {
            auto at =
                std::find_if(places.begin(), places.end(), [p](const TPlace& e) { return e.target == p; });
            if (at != places.end()) at->column->SetIndex(p);
          }
      },
      [&] {
        // The update ends before fitting returns. Switching fitting on takes the widths just read
        // as the initial widths to scale from, and outside design mode brings its own layout;
        // without fitting, the layout has to be asked for here.
        EndUpdate();
        if (autoFit)
          SetAutoFitColWidths(true);
        else
          LayoutChanged();
      });
}

template <class TStore>
void TCustomDBGridEh::ReadGridLayout(TStore* store, const String& section, TDBGridEhRestoreParams params) {
  // The columns are restored even when the row height is not wanted; the early return below skips
  // only the grid's own value.
  ReadColumnsLayout(store, section, ColumnRestoreParams(params));
  if (!params.Contains(grpRowHeightEh)) return;
  const std::vector<String> words =
      StoredWords(store->ReadString(section, GridValueName<TStore>(), String()));
  // A missing value is 0 (the grid's own height); a damaged one leaves the height as it is.
  Integer height = 0, lines = 0;
  if (words.empty() || StoredInteger(words, 0, 0, kMaxStoredSize, height)) SetRowHeight(height);
  if (words.size() < 2 || StoredInteger(words, 1, 0, kMaxStoredSize, lines)) SetRowLines(lines);
}

void TCustomDBGridEh::SaveColumnsLayout(TRegIniFile* regIni) {
  WriteColumnsLayout(regIni, RegistrySection(this), true);
}

// Nothing is erased on this path: the caller's section may hold other entries, and they stay.
void TCustomDBGridEh::SaveColumnsLayout(TCustomIniFile* custIni, const String& section) {
  WriteColumnsLayout(custIni, section, false);
}

void TCustomDBGridEh::SaveColumnsLayoutIni(const String& iniFileName, const String& section,
                                           bool deleteSection) {
  // The cast makes this call use the same template instance as the overload taking a
  // TCustomIniFile, so both write the same format.
  TIniFile ini(iniFileName);
  WriteColumnsLayout(static_cast<TCustomIniFile*>(&ini), section, deleteSection);
}

void TCustomDBGridEh::RestoreColumnsLayout(TRegIniFile* regIni, TColumnEhRestoreParams restoreParams) {
  ReadColumnsLayout(regIni, RegistrySection(this), restoreParams);
}

void TCustomDBGridEh::RestoreColumnsLayout(TCustomIniFile* custIni, const String& section,
                                           TColumnEhRestoreParams restoreParams) {
  ReadColumnsLayout(custIni, section, restoreParams);
}

void TCustomDBGridEh::RestoreColumnsLayoutIni(const String& iniFileName, const String& section,
                                              TColumnEhRestoreParams restoreParams) {
  TIniFile ini(iniFileName);
  ReadColumnsLayout(static_cast<TCustomIniFile*>(&ini), section, restoreParams);
}

void TCustomDBGridEh::SaveGridLayout(TRegIniFile* regIni) {
  WriteGridLayout(regIni, RegistrySection(this), true);
}

void TCustomDBGridEh::SaveGridLayout(TCustomIniFile* custIni, const String& section) {
  WriteGridLayout(custIni, section, false);
}

void TCustomDBGridEh::SaveGridLayoutIni(const String& iniFileName, const String& section,
                                        bool deleteSection) {
  TIniFile ini(iniFileName);
  WriteGridLayout(static_cast<TCustomIniFile*>(&ini), section, deleteSection);
}

void TCustomDBGridEh::RestoreGridLayout(TRegIniFile* regIni, TDBGridEhRestoreParams restoreParams) {
  ReadGridLayout(regIni, RegistrySection(this), restoreParams);
}

void TCustomDBGridEh::RestoreGridLayout(TCustomIniFile* custIni, const String& section,
                                        TDBGridEhRestoreParams restoreParams) {
  ReadGridLayout(custIni, section, restoreParams);
}

void TCustomDBGridEh::RestoreGridLayoutIni(const String& iniFileName, const String& section,
                                           TDBGridEhRestoreParams restoreParams) {
  TIniFile ini(iniFileName);
  ReadGridLayout(static_cast<TCustomIniFile*>(&ini), section, restoreParams);
}

// ---- Settings keeper ----

void TCustomDBGridEh::ReadSettings(TSettingsKeeperEh* keeper) {
  // Every option named here is tried, and a key the keeper lacks changes nothing. Saving without
  // options differs: there the grid's center chooses what is written.
  ReadSettings(
      keeper,
      TDBGridEhSettingsKeeperOptions{gskoRowHeightEh, gskoSearchPanelScopesEh, gskoSearchPanelCaseSensitiveEh,
                                     gskoSearchPanelWholeWordsEh, gskoSearchPanelBeginsWithEh},
      TColumnEhSettingsKeeperOptions{cskoColIndexEh, cskoColWidthsEh, cskoSortMarkerEh, cskoColVisibleEh,
                                     cskoDropDownRowsEh, cskoDropDownWidthEh, cskoRowPanelColPlacementEh,
                                     cskoColSTFilterEh});
}

void TCustomDBGridEh::ReadSettings(TSettingsKeeperEh* keeper, TDBGridEhSettingsKeeperOptions gridOptions,
                                   TColumnEhSettingsKeeperOptions columnOptions) {
  ReadGridSettings(keeper, gridOptions);
  // A keeper without a Columns part is accepted; the columns then stay as they are.
  TSettingsKeeperEh* columns = nullptr;
  if (keeper->TryGetSubsettingsValue(u"Columns", columns)) ReadColumnsSettings(columns, columnOptions);
}

void TCustomDBGridEh::ReadGridSettings(TSettingsKeeperEh* keeper, TDBGridEhSettingsKeeperOptions options) {
  // A missing key leaves the present height or lines alone, whereas ReadGridLayout takes a missing
  // value as 0.
  if (options.Contains(gskoRowHeightEh)) {
    Integer value = 0;
    if (keeper->TryGetIntegerValue(u"RowHeight", value) && InRange(value, 0, kMaxStoredSize))
      SetRowHeight(value);
    if (keeper->TryGetIntegerValue(u"RowLines", value) && InRange(value, 0, kMaxStoredSize))
      SetRowLines(value);
  }
  TSettingsKeeperEh* searchPanel = nullptr;
  if (keeper->TryGetSubsettingsValue(u"SearchPanel", searchPanel))
    ReadSearchPanelSettings(searchPanel, options);
}

// Values that are not the ones written are left unread.
void TCustomDBGridEh::ReadSearchPanelSettings(TSettingsKeeperEh* keeper,
                                              TDBGridEhSettingsKeeperOptions options) {
  String text;
  if (options.Contains(gskoSearchPanelScopesEh) && keeper->TryGetStringValue(u"SearchScope", text)) {
    if (text == u"gssCurrentColumnEh") searchPanel_->SetSearchScope(gssCurrentColumnEh);
    if (text == u"gssEntireGridEh") searchPanel_->SetSearchScope(gssEntireGridEh);
  }
  // One reader for the three flags: it takes the setter as a member pointer and calls it on the
  // search panel. It shares the text variable above, which each successful read overwrites.
  const auto readBool = [&](TDBGridEhSettingsKeeperOption option, const Char* key, auto setter) {
    if (!options.Contains(option) || !keeper->TryGetStringValue(key, text)) return;
    if (text == u"True" || text == u"False") (searchPanel_.get()->*setter)(text == u"True");
  };
  readBool(gskoSearchPanelCaseSensitiveEh, u"CaseSensitive", &TDBGridSearchPanelEh::SetCaseSensitive);
  readBool(gskoSearchPanelWholeWordsEh, u"WholeWords", &TDBGridSearchPanelEh::SetWholeWords);
  readBool(gskoSearchPanelBeginsWithEh, u"CellBeginsWithMode", &TDBGridSearchPanelEh::SetCellBeginsWithMode);
}

void TCustomDBGridEh::ReadColumnsSettings(TSettingsKeeperEh* keeper, TColumnEhSettingsKeeperOptions options) {
  // Only entries that are keepers themselves are taken, which is what makes the static_cast in the
  // loop below valid. The sorting works on this copy and leaves the keeper's own order alone.
  std::vector<TSettingsKeeperPairEh> entries;
  for (const TSettingsKeeperPairEh& entry : keeper->ToArray())
    if (dynamic_cast<TSettingsKeeperEh*>(entry.second)) entries.push_back(entry);
  // Indexes go in from the lowest up, so that each lands where it was saved.
  TSettingsKeeperEhCollectionByIndexComparer* comparer =
      TSettingsKeeperEhCollectionByIndexComparer::Ordinal();
  std::stable_sort(entries.begin(), entries.end(),
                   [comparer](const auto& a, const auto& b) { return comparer->Compare(a, b) < 0; });
  const bool autoFit = autoFitColWidths_;
  // Collects whether any column's condition really changed, so the dataset is filtered once at the
  // end at most, not once per column.
  bool filterChanged = false;
  BeginUpdate();
  TryFinally(
      [&] {
        if (autoFit) SetAutoFitColWidths(false);
        for (const TSettingsKeeperPairEh& entry : entries) {
          // An entry whose field has no column in this grid is skipped, so settings saved with
          // other columns can still be read.
          auto* column = dynamic_cast<TColumnEh*>(FindFieldColumn(entry.first));
          if (column == nullptr) continue;
          const String filterText = column->GetSTFilterExpressionStr();
          ReadColumnSettings(static_cast<TSettingsKeeperEh*>(entry.second), column, options);
          filterChanged = filterChanged || filterText != column->GetSTFilterExpressionStr();
        }
      },
      [&] {
        // Same order as in ReadColumnsLayout: close the update first, then let fitting take the
        // restored widths as its base.
        EndUpdate();
        if (autoFit)
          SetAutoFitColWidths(true);
        else
          LayoutChanged();
      });
  // Filtering waits until the columns are restored and the update is closed. Over an inactive
  // dataset the conditions are set but not applied here.
  if (filterChanged && GetDataLink()->GetActive()) ApplyFilter();
}

void TCustomDBGridEh::ReadColumnSettings(TSettingsKeeperEh* keeper, TColumnEh* column,
                                         TColumnEhSettingsKeeperOptions options) {
  const Integer count = GetColumns()->GetCount();
  Integer number = 0;
  String text;
  // The index takes effect at once, not after a collecting pass as in ReadColumnsLayout, so the
  // result depends on ReadColumnsSettings having sorted the entries.
  if (options.Contains(cskoColIndexEh) && keeper->TryGetIntegerValue(u"ColIndex", number) &&
      InRange(number, 0, count - 1))
    column->SetIndex(number);
  if (options.Contains(cskoColWidthsEh) && keeper->TryGetIntegerValue(u"ColWidth", number) &&
      InRange(number, 0, kMaxStoredSize))
    column->SetWidth(number);
  if (options.Contains(cskoSortMarkerEh)) {
    // Marker and sort index are checked apart: an unknown marker name leaves the column's marker
    // but does not stop the index from being read.
    TSortMarkerEh marker = smNoneEh;
    if (keeper->TryGetStringValue(u"TitleSortMarker", text) && SortMarkerFromName(text, marker))
      column->GetTitle()->SetSortMarker(marker);
    if (keeper->TryGetIntegerValue(u"TitleSortIndex", number) && InRange(number, 0, count))
      column->GetTitle()->SetSortIndex(number);
  }
  bool visible = true;
  if (options.Contains(cskoColVisibleEh) && keeper->TryGetStringValue(u"Visible", text) &&
      BoolFromName(text, visible))
    column->SetVisible(visible);
  if (options.Contains(cskoDropDownRowsEh) && keeper->TryGetIntegerValue(u"DropDownRows", number) &&
      InRange(number, 0, kMaxStoredSize))
    column->SetDropDownRows(static_cast<Cardinal>(number));
  // As in the INI line, -1 passes here as well as 0 and up.
  if (options.Contains(cskoDropDownWidthEh) && keeper->TryGetIntegerValue(u"DropDownWidth", number) &&
      InRange(number, -1, kMaxStoredSize))
    column->SetDropDownWidth(number);
  if (options.Contains(cskoRowPanelColPlacementEh)) {
    if (keeper->TryGetIntegerValue(u"InRowLinePos", number) && InRange(number, 0, kMaxInRowLines - 1))
      column->SetInRowLinePos(number);
    if (keeper->TryGetIntegerValue(u"InRowLineHeight", number) && InRange(number, 1, kMaxInRowLines))
      column->SetInRowLineHeight(number);
  }
  // An empty condition leaves a column that never made one as it is.
  if (options.Contains(cskoColSTFilterEh) && keeper->TryGetStringValue(u"STFilterExpressionStr", text) &&
      (!text.empty() || column->HasSTFilter())) {
    try {
      column->GetSTFilter()->SetExpressionStr(text);
    } catch (Exception&) {
      // A condition that no longer parses (edited by hand, or a field changed its kind) is passed over
      // like any other bad value; the column keeps the condition it had.
    }
  }
}

TSettingsKeeperEh* TCustomDBGridEh::WriteSettings(TSettingsKeeperEh* keeper) {
  // Without a center both option sets are empty: the SearchPanel and Columns parts are still
  // written, but hold no values.
  TDBGridEhCenter* center = GetCenter();
  return WriteSettings(
      keeper, center ? center->GetGridSettingsKeeperOptions(this) : TDBGridEhSettingsKeeperOptions(),
      center ? center->GetColumnSettingsKeeperOptions(this) : TColumnEhSettingsKeeperOptions());
}

TSettingsKeeperEh* TCustomDBGridEh::WriteSettings(TSettingsKeeperEh* keeper,
                                                  TDBGridEhSettingsKeeperOptions gridOptions,
                                                  TColumnEhSettingsKeeperOptions columnOptions) {
  WriteGridSettings(keeper, gridOptions);
  // The unique_ptr owns the new keeper while it is being filled, so an exception there does not
  // leak it; release() then hands it to the parent keeper.
  auto columns = std::make_unique<TSettingsKeeperEh>();
  WriteColumnsSettings(columns.get(), columnOptions);
  keeper->Add(u"Columns", columns.release());
  return keeper;
}

TSettingsKeeperEh* TCustomDBGridEh::WriteGridSettings(TSettingsKeeperEh* keeper,
                                                      TDBGridEhSettingsKeeperOptions options) {
  if (options.Contains(gskoRowHeightEh)) {
    keeper->Add(u"RowHeight", GetRowHeight());
    keeper->Add(u"RowLines", GetRowLines());
  }
  // This part is added even when no search option is chosen, and is then empty; reading it back
  // changes nothing.
  auto searchPanel = std::make_unique<TSettingsKeeperEh>();
  WriteSearchPanelSettings(searchPanel.get(), options);
  keeper->Add(u"SearchPanel", searchPanel.release());
  return keeper;
}

TSettingsKeeperEh* TCustomDBGridEh::WriteSearchPanelSettings(TSettingsKeeperEh* keeper,
                                                             TDBGridEhSettingsKeeperOptions options) {
  // The words must stay the ones ReadSearchPanelSettings accepts, or the saved flags would be
  // ignored on reading.
  const auto text = [](bool value) { return value ? u"True" : u"False"; };
  if (options.Contains(gskoSearchPanelScopesEh))
    keeper->Add(u"SearchScope", searchPanel_->GetSearchScope() == gssCurrentColumnEh ? u"gssCurrentColumnEh"
                                                                                     : u"gssEntireGridEh");
  if (options.Contains(gskoSearchPanelCaseSensitiveEh))
    keeper->Add(u"CaseSensitive", text(searchPanel_->GetCaseSensitive()));
  if (options.Contains(gskoSearchPanelWholeWordsEh))
    keeper->Add(u"WholeWords", text(searchPanel_->GetWholeWords()));
  if (options.Contains(gskoSearchPanelBeginsWithEh))
    keeper->Add(u"CellBeginsWithMode", text(searchPanel_->GetCellBeginsWithMode()));
  return keeper;
}

TSettingsKeeperEh* TCustomDBGridEh::WriteColumnsSettings(TSettingsKeeperEh* keeper,
                                                         TColumnEhSettingsKeeperOptions options) {
  for (Integer i = 0; i < GetColumns()->GetCount(); ++i) {
    TColumnEh* column = GetColumns()->GetColumn(i);
    // The field name is the entry's key and the way back to the column, so a column without one
    // has nothing to be found by and is left out.
    if (column->GetFieldName().empty()) continue;
    auto entry = std::make_unique<TSettingsKeeperEh>();
    WriteColumnSettings(entry.get(), column, options);
    keeper->Add(column->GetFieldName(), entry.release());
  }
  return keeper;
}

TSettingsKeeperEh* TCustomDBGridEh::WriteColumnSettings(TSettingsKeeperEh* keeper, TColumnEh* column,
                                                        TColumnEhSettingsKeeperOptions options) {
  // The keys and value kinds must match ReadColumnSettings, which skips whatever it cannot find or
  // read.
  if (options.Contains(cskoColIndexEh)) keeper->Add(u"ColIndex", column->GetIndex());
  if (options.Contains(cskoColWidthsEh)) keeper->Add(u"ColWidth", column->GetWidth());
  if (options.Contains(cskoSortMarkerEh)) {
    // Kept by name, where the INI line keeps the number: marker 1 is stored as smDownEh.
    keeper->Add(u"TitleSortMarker", String(kSortMarkerNames[column->GetTitle()->GetSortMarker()]));
    keeper->Add(u"TitleSortIndex", column->GetTitle()->GetSortIndex());
  }
  if (options.Contains(cskoColVisibleEh)) keeper->Add(u"Visible", BoolName(column->GetVisible()));
  // Cast to Integer because the reader asks for this key as an integer.
  if (options.Contains(cskoDropDownRowsEh))
    keeper->Add(u"DropDownRows", static_cast<Integer>(column->GetDropDownRows()));
  if (options.Contains(cskoDropDownWidthEh)) keeper->Add(u"DropDownWidth", column->GetDropDownWidth());
  if (options.Contains(cskoRowPanelColPlacementEh)) {
    keeper->Add(u"InRowLinePos", column->GetInRowLinePos());
    keeper->Add(u"InRowLineHeight", column->GetInRowLineHeight());
  }
  if (options.Contains(cskoColSTFilterEh))
    keeper->Add(u"STFilterExpressionStr", column->GetSTFilterExpressionStr());
  return keeper;
}
