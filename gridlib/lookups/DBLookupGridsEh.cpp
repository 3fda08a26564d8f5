// The lookup grid: list fields as columns, the key's row selected, keys, mouse, wheel and typing choose
// another record; the drop-down box and its inner grid.
#include "gridlib/lookups/DBLookupGridsEh.h"

#include <algorithm>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/lookups/DBLookupComboEh.h"
#include "platform/controls/StyleManager.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// One time stamp for every lookup grid: typing pauses longer than this start a new search.
UInt64& LastSearchTickEh() {
  // Zero at start. The reference is handed out so that ProcessSearchChar can both read and renew
  // the one shared value.
  static UInt64 tick = 0;
  return tick;
}
// In milliseconds, and compared with a strict greater-than: a pause of exactly 2000 continues the
// search, 2001 begins a new one.
constexpr UInt64 SearchPauseMsEh = 2000;
// Once this many characters are collected, further ones are dropped until the search text is
// cleared.
constexpr size_t SearchTextMaxEh = 32;

// Decides whether typing may search the list. A null field, a lookup field, a number, a date or a
// memo all give false, and ProcessSearchChar then leaves the character to the base grid.
bool IsTextListField(TField* field) {
  if (!field) return false;
  const TFieldKind kind = field->GetFieldKind();
  if (kind != fkData && kind != fkCalculated && kind != fkInternalCalc) return false;
  const TFieldType type = field->GetDataType();
  return type == ftString || type == ftWideString || type == ftFixedChar || type == ftFixedWideChar;
}

}  // namespace

// ======================= TGridColumnSpecCellEh =======================

TGridColumnSpecCellEh::TGridColumnSpecCellEh(TDBLookupGridColumnEh* owner)
    : owner_(owner), font_(std::make_unique<TFont>()) {
  // Edits made directly on the font object reach the cell through this handler; without it such a
  // font would never count as assigned and GetFont would overwrite it with the special row's.
  font_->OnChange = TNotifyEvent(this, &TGridColumnSpecCellEh::FontChanged);
}

// The handler is taken off first, so nothing the font reports while it is destroyed can call into
// a cell that is going away.
TGridColumnSpecCellEh::~TGridColumnSpecCellEh() { font_->OnChange = TNotifyEvent(); }

// Text, colour and font are stored only when they were assigned. A cell that merely follows the
// special row therefore saves nothing and still follows it after loading.
void TGridColumnSpecCellEh::Published(TPropBuilder<TGridColumnSpecCellEh>& p) {
  p.Str(u"Text", &TGridColumnSpecCellEh::GetText, &TGridColumnSpecCellEh::SetText)
      .Stored(&TGridColumnSpecCellEh::GetTextAssigned);
  p.IntIdent(u"Color", TypeInfoColor(), &TGridColumnSpecCellEh::GetColor, &TGridColumnSpecCellEh::SetColor)
      .Stored(&TGridColumnSpecCellEh::GetColorAssigned);
  p.Object(
       u"Font",
       [](const TGridColumnSpecCellEh* cell) { return const_cast<TGridColumnSpecCellEh*>(cell)->GetFont(); },
       &TGridColumnSpecCellEh::SetFont)
      .Stored(&TGridColumnSpecCellEh::GetFontAssigned);
  p.Int(u"ImageIndex", &TGridColumnSpecCellEh::GetImageIndex, &TGridColumnSpecCellEh::SetImageIndex)
      .Default(-1);
}

TPersistent* TGridColumnSpecCellEh::GetOwner() const { return owner_; }

// Gives null for a cell without a column, a column without a grid or a grid of another class. The
// getters then fall back to the cell's own stored values.
TSpecRowEh* TGridColumnSpecCellEh::GridSpecRow() const {
  auto* grid = owner_ ? dynamic_cast<TDBLookupGridEh*>(owner_->GetGrid()) : nullptr;
  return grid ? grid->GetSpecRow() : nullptr;
}

// An assigned text wins, even an empty one. Otherwise the text comes from the special row by the
// column's index in the collection, so hidden columns count too: the cell of column 2 shows the
// row's text number 2.
String TGridColumnSpecCellEh::GetText() const {
  TSpecRowEh* row = GridSpecRow();
  if (textAssigned_ || !row) return text_;
  return row->GetCellText(owner_->GetIndex());
}

// There is no comparison with the old text: setting an empty string on a cell that follows the
// special row must still mark it as assigned, so that it shows blank.
void TGridColumnSpecCellEh::SetText(const String& value) {
  text_ = value;
  textAssigned_ = true;
  Changed();
}

TColor TGridColumnSpecCellEh::GetColor() const {
  TSpecRowEh* row = GridSpecRow();
  return colorAssigned_ || !row ? color_ : row->GetColor();
}

void TGridColumnSpecCellEh::SetColor(TColor value) {
  color_ = value;
  colorAssigned_ = true;
  Changed();
}

// Until a font is assigned, the cell keeps a private copy of the special row's font and refreshes
// it here whenever the two handles differ. Callers may edit the returned font; that edit makes it
// the cell's own.
TFont* TGridColumnSpecCellEh::GetFont() {
  TSpecRowEh* row = GridSpecRow();
  if (!fontAssigned_ && row && row->GetFont()->GetHandle() != font_->GetHandle()) {
    // Assign fires the font's change handler. This flag tells FontChanged that the change is a
    // copy; otherwise the first read would mark the font as assigned and cut the cell off from the
    // special row.
    copyingFont_ = true;
    auto done = MakeScopeExit([this] { copyingFont_ = false; });
    font_->Assign(row->GetFont());
  }
  return font_.get();
}

void TGridColumnSpecCellEh::SetImageIndex(Integer value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  Changed();
}

void TGridColumnSpecCellEh::FontChanged(TObject*) {
  if (copyingFont_) return;
  fontAssigned_ = true;
  Changed();
}

void TGridColumnSpecCellEh::Changed() {
  if (TCustomGridEh* grid = owner_ ? owner_->GetGrid() : nullptr) grid->Invalidate();
}

void TGridColumnSpecCellEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TGridColumnSpecCellEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // The getters return what the source shows, so text and colour become this cell's own even where
  // the source was following its special row. The font is copied just when the source has its own.
  SetText(other->GetText());
  SetColor(other->GetColor());
  if (other->fontAssigned_) SetFont(other->font_.get());
}

// ======================= TDBLookupGridColumnEh =======================

TDBLookupGridColumnEh::TDBLookupGridColumnEh(TCollection* collection)
    : TDBGridColumnEh(collection), specCell_(std::make_unique<TGridColumnSpecCellEh>(this)) {}

TDBLookupGridColumnEh::~TDBLookupGridColumnEh() = default;

void TDBLookupGridColumnEh::Published(TPropBuilder<TDBLookupGridColumnEh>& p) {
  p.Object(u"SpecCell", &TDBLookupGridColumnEh::GetSpecCell, &TDBLookupGridColumnEh::SetSpecCell);
}

void TDBLookupGridColumnEh::Assign(TPersistent* source) {
  TDBGridColumnEh::Assign(source);
  if (auto* other = dynamic_cast<TDBLookupGridColumnEh*>(source)) specCell_->Assign(other->specCell_.get());
}

void TDBLookupGridColumnEh::SetIndex(int value) {
  const int old = GetIndex();
  auto* grid = dynamic_cast<TDBLookupGridEh*>(GetGrid());
  TCollection* columns = GetCollection();
  // A real move needs a lookup grid with an active list, a valid old index and a different new
  // index within the collection. Anything else takes the plain route and leaves ListField and the
  // special row's texts alone.
  if (!grid || !columns || !grid->GetListActive() || old < 0 || old == value || value < 0 ||
      value >= columns->GetCount()) {
    TDBGridColumnEh::SetIndex(value);
    return;
  }
  // Counted as stored while it moves, so the move stays in the grid: the shared list dataset keeps the
  // order of its fields.
  const bool stored = GetStored();
  SetStored(true);
  auto restore = MakeScopeExit([this, stored] { SetStored(stored); });
  TDBGridColumnEh::SetIndex(value);
  // Called after the collection has the new order, with the old index still known, so that the
  // list fields and the special row's cells can make the same move.
  grid->LookupColumnMoved(old, value);
}

// ======================= TDBLookupGridEh =======================

void TLookupGridDataLinkEh::ActiveChanged() {
  // Opening, closing and layout changes can all replace field objects, so the field pointers the
  // grid holds are resolved again instead of being reused.
  if (grid_) grid_->UpdateDataFields();
}

void TLookupGridDataLinkEh::LayoutChanged() {
  if (grid_) grid_->UpdateDataFields();
}

void TLookupGridDataLinkEh::RecordChanged(TField* field) {
  if (grid_) grid_->DataRecordChanged(field);
}

TDBLookupGridEh::TDBLookupGridEh(TComponent* owner)
    : TCustomDBGridEh(owner),
      dataLink_(std::make_unique<TLookupGridDataLinkEh>(this)),
      lookupSource_(std::make_unique<TDataSource>(nullptr)),
      specRow_(std::make_unique<TSpecRowEh>(this)) {
  // The data grid made its columns before this class could say which columns it wants.
  GetColumns()->SetItemClass(TDBLookupGridColumnEh::StaticClass());
  SetDBOptions(TDBGridOptions{dgColLines, dgRowSelect});
  TDBGridEhOptions options = GetOptionsEh();
  options.Include(dghTraceColSizing);
  SetOptionsEh(options);
  SetFlat(true);
  SetTabStop(false);
  SetParentColor(false);
  // From here on a change in the special row updates the title row and repaints; the destructor
  // takes the handler off again.
  specRow_->OnChanged = TNotifyEvent(this, &TDBLookupGridEh::SpecRowChanged);
}

TDBLookupGridEh::~TDBLookupGridEh() {
  // Marks the grid as being destroyed before the links are cut. LinkActive tests this mark and so
  // does not rebuild columns and fields during the teardown.
  Destroying();
  // The owned lookup source goes before the grid's link would let go of it.
  if (lookupMode_) RunReportingFailure(this, [this] { SetDataSource(nullptr); });
  specRow_->OnChanged = TNotifyEvent();
  // Detaching comes before the source is cleared, so the notification that clearing may cause
  // finds no grid to call.
  dataLink_->Detach();
  dataLink_->SetDataSource(nullptr);
}

void TDBLookupGridEh::SetOptions(TDBLookupGridEhOptions value) {
  options_ = value;
  TDBGridOptions options = GetDBOptions();
  // Carries one option over in both directions: present in value it is switched on in the target
  // set, absent it is switched off. Options of the data grid that have no counterpart here stay as
  // they were.
  const auto map = [&value](auto& set, TDBLookupGridEhOption from, auto to) {
    if (value.Contains(from))
      set.Include(to);
    else
      set.Exclude(to);
  };
  map(options, dlgColumnResizeEh, dgColumnResize);
  map(options, dlgColLinesEh, dgColLines);
  map(options, dlgRowLinesEh, dgRowLines);
  SetDBOptions(options);
  // Read after: column resizing brings its own options of the data grid, which must not be undone.
  TDBGridEhOptions optionsEh = GetOptionsEh();
  map(optionsEh, dlgAutoSortMarkingEh, dghAutoSortMarking);
  map(optionsEh, dlgMultiSortMarkingEh, dghMultiSortMarking);
  map(optionsEh, dlgAutoFitRowHeightEh, dghAutoFitRowHeight);
  SetOptionsEh(optionsEh);
  // Row lines and fitted row heights change what a row takes, so an automatic height has to be
  // worked out again.
  if (AutoHeight()) SetHeight(CalcAutoHeightForRowCount(rowCount_));
}

void TDBLookupGridEh::SetDataField(const String& value) {
  if (value == dataFieldName_) return;
  dataFieldName_ = value;
  UpdateDataFields();
}

// Resolves DataField into the fields that show the value and the fields that receive the key. For
// a lookup field CityName keyed by CityId, dataFields_ holds CityName and masterFields_ holds
// CityId; for a plain field both lists are equal. With an inactive link all of them stay empty,
// which also ends lookup mode.
void TDBLookupGridEh::UpdateDataFields() {
  dataFields_.clear();
  masterFields_.clear();
  masterFieldNames_.clear();
  TDataSet* dataSet = dataLink_->GetDataSet();
  if (dataLink_->GetActive() && !dataFieldName_.empty()) {
    // A list that itself depends on the data source would move whenever the bound record changes,
    // and choosing from it would feed back into the list. Such a setup is refused with an error.
    TDataSet* list = GetListLink()->GetDataSet();
    if (list && GetListLink()->GetActive() && list->IsLinkedTo(dataLink_->GetDataSource()))
      DatabaseError(SCircularDataLink, this);
    GetFieldsArrByNamesEh(dataSet, this, dataFieldName_, dataFields_);
    // A lookup field takes the key in the fields it is keyed by.
    if (dataFields_.size() == 1 && dataFields_[0]->GetFieldKind() == fkLookup)
      GetFieldsArrByNamesEh(dataSet, this, dataFields_[0]->GetKeyFields(), masterFields_);
    else
      masterFields_ = dataFields_;
    // The names are joined with semicolons, as SelectKeyValue passes them on when it writes the
    // key: fields A and B give "A;B".
    for (TField* field : masterFields_)
      masterFieldNames_ += (masterFieldNames_.empty() ? u"" : u";") + field->GetFieldName();
  }
  SetLookupMode(dataFields_.size() == 1 && dataFields_[0]->GetFieldKind() == fkLookup);
  // A null field stands for the whole record, so the key is read again whichever field changed.
  DataRecordChanged(nullptr);
}

// Switches the list between the user's source and the private one built from the lookup field.
// Entering needs dataFields_ to hold that field, because its dataset and key fields are read here.
void TDBLookupGridEh::SetLookupMode(bool value) {
  if (value == lookupMode_) return;
  if (value) {
    TField* field = dataFields_[0];
    lookupSource_->SetDataSet(field->GetLookupDataSet());
    keyFieldName_ = field->GetLookupKeyFields();
    // Set before the source is switched: a refresh caused by the switch already has to pick the
    // lookup field's result as the shown field.
    lookupMode_ = true;
    SetDataSource(lookupSource_.get());
  } else {
    // Cleared before the source is released. By now dataFields_ may be empty, and UpdateListFields
    // reads its first element while the mode is on.
    lookupMode_ = false;
    SetDataSource(nullptr);
    keyFieldName_.clear();
    lookupSource_->SetDataSet(nullptr);
    masterFields_ = dataFields_;
  }
  UpdateListFields();
}

void TDBLookupGridEh::CheckSettingsEditable() {
  // In lookup mode the lookup field dictates list source and key field, so setting them by hand is
  // an error. SetLookupMode gets round this check by calling SetDataSource and writing
  // keyFieldName_ itself.
  if (lookupMode_) DatabaseError(u"Property already defined by lookup field", this);
  if (dataLink_->GetDataSourceFixed()) DatabaseError(u"Operation not allowed in a DBCtrlGrid", this);
}

void TDBLookupGridEh::SetListSource(TDataSource* value) {
  CheckSettingsEditable();
  SetDataSource(value);
}

void TDBLookupGridEh::DataRecordChanged(TField* field) {
  // A change in a field that is not part of the key is ignored; a null field means the record as a
  // whole and passes.
  if (field && std::find(masterFields_.begin(), masterFields_.end(), field) == masterFields_.end()) return;
  if (masterFields_.empty()) {
    // A data field that is named but not resolved, as with a closed dataset, empties the key.
    // Without any data field the key belongs to whoever set it and stays.
    if (!dataFieldName_.empty()) SetKeyValue(Variant::Null());
    return;
  }
  Variant key;
  GetFieldsValuesEh(dataLink_->GetDataSet(), masterFields_, key);
  SetKeyValue(key);
}

void TDBLookupGridEh::SpecRowChanged(TObject*) {
  // While a form loads, the row's properties arrive one by one; the title row is not recalculated
  // for each of them.
  if (IsLoading()) return;
  UpdateTitleRow();
  Invalidate();
}

void TDBLookupGridEh::UpdateTitleRow() {
  // The special row lives in the title area, so the data grid's titles option has to be on for
  // either of the two, even when the titles themselves are not shown.
  const bool wanted = showTitles_ || specRow_->GetVisible();
  if (wanted != GetDBOptions().Contains(dgTitles)) {
    TDBGridOptions options = GetDBOptions();
    if (wanted)
      options.Include(dgTitles);
    else
      options.Exclude(dgTitles);
    SetDBOptions(options);
  }
  // The special row under the titles is one more fixed row.
  if (GetFixedRowCount() != TopDataOffset() && HandleAllocated()) UpdateRowCount();
  if (AutoHeight()) SetHeight(CalcAutoHeightForRowCount(rowCount_));
}

Integer TDBLookupGridEh::SpecGridRow() const {
  // Returns the grid row of the special row, or -1 when it is hidden. Without titles it takes the
  // place of row 0; with one title row shown it is row 1.
  if (!specRow_->GetVisible()) return -1;
  return showTitles_ ? GetTitleRowCount() : 0;
}

bool TDBLookupGridEh::SpecRowAt(Integer x, Integer y) {
  const Integer row = SpecGridRow();
  if (row < 0) return false;
  const TGridCoord cell = MouseCoord(x, y);
  return cell.Y == row && cell.X >= 0;
}

void TDBLookupGridEh::SelectSpecRow() {
  // Marked first, because UpdateSelectedItem reads this mark to take the text from the special
  // row. If the key already equals the row's value, only the text is refreshed: nothing is written
  // and no key event is raised.
  specRow_->SetSelected(true);
  if (!VarEqualsEh(keyValue_, specRow_->GetValue()))
    SelectKeyValue(specRow_->GetValue());
  else
    UpdateSelectedItem(false);
  Invalidate();
}

void TDBLookupGridEh::SetKeyField(const String& value) {
  CheckSettingsEditable();
  if (value == keyFieldName_) return;
  keyFieldName_ = value;
  UpdateListFields();
}

void TDBLookupGridEh::SetListField(const String& value) {
  if (value == listFieldName_) return;
  listFieldName_ = value;
  UpdateListFields();
}

void TDBLookupGridEh::SetListFieldIndex(Integer value) {
  // The index is kept even when it is out of range or the list is closed; UpdateListFields looks
  // at it again when the list opens. The shown field changes at once only for a valid index in an
  // active list.
  listFieldIndex_ = value;
  if (listActive_ && value >= 0 && value < static_cast<Integer>(listFields_.size())) {
    listField_ = listFields_[static_cast<size_t>(value)];
    UpdateSelectedItem(listActive_ && GetListLink()->GetDataSet()->GetActive() && LocateKey());
  }
}

void TDBLookupGridEh::SetKeyValue(const Variant& value) {
  // Stops the echo as well: a key written to the record comes back through the data link, and an
  // equal value goes no further.
  if (VarEqualsEh(keyValue_, value)) return;
  keyValue_ = value;
  KeyValueChanged();
}

bool TDBLookupGridEh::CanModify() const {
  // Without a data source the user may choose freely. With one, there must be at least one field
  // to receive the key and every such field must accept changes; one read-only part of a compound
  // key blocks the choice.
  if (!listActive_ || GetReadOnly()) return false;
  if (!dataLink_->GetDataSource()) return true;
  return !masterFields_.empty() &&
         std::all_of(masterFields_.begin(), masterFields_.end(), [](TField* f) { return f->CanModify(); });
}

// ---- Resolution ----

void TDBLookupGridEh::UpdateListFields() {
  // Everything is cleared first and listActive_ turns true only after all fields are found. If a
  // name is missing, the exception leaves the list inactive, and the methods that test the flag do
  // not touch half-resolved fields.
  const bool wasActive = listActive_;
  listActive_ = false;
  listField_ = nullptr;
  listFields_.clear();
  keyFields_.clear();
  TDataLink* link = GetListLink();
  if (link->GetActive() && !keyFieldName_.empty()) {
    TDataSet* list = link->GetDataSet();
    GetFieldsArrByNamesEh(list, this, keyFieldName_, keyFields_);
    if (!listFieldName_.empty()) {
      try {
        GetFieldsArrByNamesEh(list, this, listFieldName_, listFields_);
      } catch (const EDatabaseError&) {
        // Raised again with the whole ListField text and this grid as the source, so the message
        // points to the property that has to be corrected.
        DatabaseErrorFmt(SFieldNotFound, {listFieldName_}, this);
      }
    }
    if (lookupMode_) {
      // The lookup field's result is the shown field, first in the list when ListField left it out.
      listField_ = list->FieldByName(dataFields_[0]->GetLookupResultField());
      if (std::find(listFields_.begin(), listFields_.end(), listField_) == listFields_.end())
        listFields_.insert(listFields_.begin(), listField_);
    } else {
      // Without a ListField the key itself is shown. An index outside the list falls back to the
      // first field: with "Code;Name" and index 5, Code is the shown field.
      if (listFields_.empty()) listFields_ = keyFields_;
      const Integer index = listFieldIndex_ >= 0 && listFieldIndex_ < static_cast<Integer>(listFields_.size())
                                ? listFieldIndex_
                                : 0;
      listField_ = listFields_[static_cast<size_t>(index)];
    }
    listActive_ = true;
  }
  RebuildColumns();
  UpdateColumnWidths();
  // Also runs when the list has just closed, so that the old text is dropped and the special row
  // loses its selection. A list that was inactive before and after has nothing to announce.
  if (listActive_ || wasActive) KeyValueChanged();
}

void TDBLookupGridEh::RebuildColumns() {
  // The list fields are the columns; the grid keeps them in the order ListField names them.
  TDBGridColumnsEh* columns = GetColumns();
  // Clearing and adding count as one update, and the scope exit ends it even if adding a column
  // throws.
  columns->BeginUpdate();
  auto end = MakeScopeExit([columns] { columns->EndUpdate(); });
  columns->Clear();
  for (TField* field : listFields_) {
    TColumnEh* column = static_cast<TColumnEh*>(columns->Add());
    column->SetFieldName(field->GetFieldName());
  }
}

TGridAxisBarsEh* TDBLookupGridEh::CreateAxisBars() {
  // A base constructor cannot reach this override, since virtual calls made there stay in the base
  // class. That is why the constructor sets the item class as well.
  return new TDBGridColumnsEh(this, TDBLookupGridColumnEh::StaticClass());
}

namespace {

// A cell text as the special row reads it back: quoted where a separator, a quote or edge blanks would
// otherwise cut or trim it.
String SpecCellQuotedEh(const String& text) {
  // An empty text counts as plain and stays empty between two separators. Inside quotes each quote
  // is doubled: a;b becomes "a;b", and 5" becomes "5""".
  const bool plain = text.find_first_of(u";\"") == String::npos &&
                     (text.empty() || (text.front() > u' ' && text.back() > u' '));
  if (plain) return text;
  String quoted = u"\"";
  for (Char c : text) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  return quoted + u"\"";
}

template <class T>
void MoveItemEh(std::vector<T>& items, size_t from, size_t to) {
  // The target is the index the item has after the move, which fits inserting once the item is
  // removed: A B C moved from 0 to 2 becomes B C first and then B C A.
  T item = items[from];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), item);
}

}  // namespace

// Brings everything kept by column position in line with a finished move. With special row texts
// x;y;z, moving column 0 to 2 gives y;z;x. All texts are read before the new string is set,
// because reading depends on the old order.
void TDBLookupGridEh::LookupColumnMoved(Integer fromIndex, Integer toIndex) {
  const Integer count = GetColumns()->GetCount();
  const auto from = static_cast<size_t>(fromIndex), to = static_cast<size_t>(toIndex);
  if (!specRow_->GetCellsText().empty()) {
    std::vector<String> cells;
    for (Integer i = 0; i < count; ++i) cells.push_back(specRow_->GetCellText(i));
    MoveItemEh(cells, from, to);
    String text;
    for (size_t i = 0; i < cells.size(); ++i) text += (i ? u";" : u"") + SpecCellQuotedEh(cells[i]);
    specRow_->SetCellsText(text);
  }
  // The columns are the list fields: their order becomes ListField, and the shown field keeps its place
  // among them. The columns stay as they are; rebuilding them would free the one being moved.
  if (static_cast<Integer>(listFields_.size()) != count) return;
  MoveItemEh(listFields_, from, to);
  // Written directly, since SetListField would rebuild the columns. Moving Code to the end of
  // "Code;Name;City" with Name shown gives "Name;City;Code", and the index of the shown field goes
  // from 1 to 0.
  listFieldName_.clear();
  for (size_t i = 0; i < listFields_.size(); ++i)
    listFieldName_ += (i ? u";" : u"") + listFields_[i]->GetFieldName();
  const auto at = std::find(listFields_.begin(), listFields_.end(), listField_);
  if (at != listFields_.end()) listFieldIndex_ = static_cast<Integer>(at - listFields_.begin());
}

void TDBLookupGridEh::LinkActive(bool active) {
  TCustomDBGridEh::LinkActive(active);
  if (!IsDestroying()) UpdateListFields();
}

void TDBLookupGridEh::DataSetChanged() {
  TCustomDBGridEh::DataSetChanged();
  // Another hand moved or refreshed the list: the selected text follows the key again.
  if (listChanging_ == 0 && listActive_) {
    TDataSet* list = GetListLink()->GetDataSet();
    UpdateSelectedItem(list->GetActive() && !list->IsEmpty() && VarEqualsEh(CurrentRecordKey(), keyValue_));
  }
}

// ---- Key and selection ----

Variant TDBLookupGridEh::CurrentRecordKey() const {
  // Null is the answer for an inactive, closed or empty list, so callers need not test these cases
  // before comparing keys.
  Variant key = Variant::Null();
  TDataSet* list = GetListLink()->GetDataSet();
  if (listActive_ && list && list->GetActive() && !list->IsEmpty()) GetFieldsValuesEh(list, keyFields_, key);
  return key;
}

bool TDBLookupGridEh::LocateKey() {
  // A counter rather than a flag, because callers such as KeyDown already hold it raised; the
  // inner exit must not end the outer protection.
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  bool found = false;
  TDataSet* list = GetListLink()->GetDataSet();
  if (listActive_ && !keyValue_.IsNull() && list && list->GetActive()) {
    try {
      // Moving the list can run handlers that set another key. The copy puts back the key that was
      // searched for.
      const Variant kept = keyValue_;
      found = list->Locate(keyFieldName_, keyValue_, {});
      keyValue_ = kept;
    } catch (const Exception&) {
      // A search that fails, for instance because the key's type does not suit the field, counts
      // as not found and the exception goes no further.
      found = false;
    }
  }
  UpdateSelectedItem(found);
  return found;
}

// Brings list position, special row and text in line with the key. A key found in the list moves
// the list to its record; a key not found, with no special row standing for it, puts the list on
// its first record but leaves the key itself unchanged.
void TDBLookupGridEh::KeyValueChanged() {
  const bool specShown = specRow_->GetVisible();
  bool found = false;
  if (listActive_) {
    found = LocateKey();
    // A visible special row is selected when the key equals its value, even if a record has that
    // key too, or when the key is missing from the list and the row is set to stand for such keys.
    specRow_->SetSelected(specShown && (VarEqualsEh(keyValue_, specRow_->GetValue()) ||
                                        (!found && specRow_->GetShowIfNotInKeyList())));
    TDataSet* list = GetListLink()->GetDataSet();
    if (!found && !specRow_->GetSelected() && list->GetActive()) {
      ++listChanging_;
      auto lower = MakeScopeExit([this] { --listChanging_; });
      list->First();
    }
  } else {
    specRow_->SetSelected(false);
  }
  // LocateKey has already set the text, but before the special row's selection was known; the text
  // may now have to come from that row.
  UpdateSelectedItem(found);
  Invalidate();
  if (OnKeyValueChanged) OnKeyValueChanged(this);
}

// The special row's text goes before the record's. A caller that passes true must have the list
// standing on the key's record, since the shown field is read from the current one.
void TDBLookupGridEh::UpdateSelectedItem(bool found) {
  if (!listField_) {
    selectedItem_.clear();
  } else if (specRow_->GetVisible() && specRow_->GetSelected()) {
    selectedItem_ = specRow_->GetCellText(listFieldIndex_);
  } else if (found) {
    selectedItem_ = listField_->IsBlob() ? listField_->GetAsString() : listField_->GetDisplayText();
  } else {
    selectedItem_.clear();
  }
}

void TDBLookupGridEh::SelectKeyValue(const Variant& value) {
  // Bound, the key goes into the record's fields; it comes back through the link.
  if (!masterFields_.empty()) {
    // If the dataset refuses to enter edit mode, the choice ends here: key, text and events stay
    // as they were.
    if (!dataLink_->Edit()) return;
    SetFieldsValuesEh(dataLink_->GetDataSet(), masterFieldNames_, value);
  }
  // Stored directly and not through SetKeyValue, so no search is run: the callers have already
  // placed the list. For an unbound grid this is the one place where the choice is kept.
  keyValue_ = value;
  UpdateSelectedItem(!value.IsNull() && VarEqualsEh(CurrentRecordKey(), value));
  Invalidate();
  if (OnKeyValueChanged) OnKeyValueChanged(this);
  Click();
}

void TDBLookupGridEh::SelectCurrent() {
  TDataSet* list = GetListLink()->GetDataSet();
  if (!listActive_ || !list->GetActive() || list->IsEmpty()) return;
  // Taken off before the key is stored, so that the text comes from the record. An unchanged key,
  // as after stepping down on the last record, writes nothing and raises no event.
  specRow_->SetSelected(false);
  const Variant key = CurrentRecordKey();
  if (!VarEqualsEh(key, keyValue_)) SelectKeyValue(key);
}

void TDBLookupGridEh::MoveListBy(Integer distance) {
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  GetListLink()->GetDataSet()->MoveBy(distance);
}

// ---- Keyboard ----

void TDBLookupGridEh::KeyDown(Word& key, TShiftState shift) {
  // A grid that cannot change its key leaves every key to the data grid, including the arrows.
  if (!CanModify()) {
    TCustomDBGridEh::KeyDown(key, shift);
    return;
  }
  TDataSet* list = GetListLink()->GetDataSet();
  // At least 1, so that Page Up and Page Down still move in a grid too low for a whole row.
  const Integer page = std::max<Integer>(1, VisibleDataRowCount());
  Integer step = 0;
  bool toFirst = false, toLast = false;
  switch (key) {
    case VK_UP:
      step = -1;
      break;
    case VK_DOWN:
      step = 1;
      break;
    case VK_PRIOR:
      step = -page;
      break;
    case VK_NEXT:
      step = page;
      break;
    case VK_HOME:
      toFirst = true;
      break;
    case VK_END:
      toLast = true;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      // While every column fits, there is nothing to scroll sideways: the arrows step the choice.
      if (GetHorzScrollBar()->IsScrollBarShowing()) {
        TCustomDBGridEh::KeyDown(key, shift);
        return;
      }
      step = key == VK_LEFT ? -1 : 1;
      break;
    default:
      TCustomDBGridEh::KeyDown(key, shift);
      return;
  }
  // The key is used up from here on, even if the list turns out to be empty, and moving by keys
  // ends a typed search.
  key = 0;
  searchText_.clear();
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  if (!list->GetActive() || list->IsEmpty()) return;
  const bool specSelected = specRow_->GetVisible() && specRow_->GetSelected();
  // From the special row any step down, a whole page included, leads to the first record and not
  // past it.
  if (toFirst || (specSelected && step > 0)) {
    list->First();
  } else if (toLast) {
    list->Last();
  } else if (step < 0 && specRow_->GetVisible() && (specSelected || list->GetBof() || list->RecNo() == 1)) {
    // Up from the first record reaches the special row, which stands for its own key.
    list->First();
    // Both the begin-of-file flag and the record number are tested, because a dataset can stand on
    // its first record without reporting its beginning.
    SelectSpecRow();
    return;
  } else {
    // Moving starts from the chosen record, wherever another hand left the list.
    if (!LocateKey() && !keyValue_.IsNull()) {
      // The key is not in the list, so there is no place to step from: the first record itself is
      // chosen. A null key is different; the step then counts from the current record.
      list->First();
      step = 0;
    }
    list->MoveBy(step);
  }
  SelectCurrent();
}

void TDBLookupGridEh::KeyPress(Char& key) {
  // The search gets the character before the data grid, whose handler may change the key it is
  // given.
  ProcessSearchChar(key);
  TCustomDBGridEh::KeyPress(key);
}

void TDBLookupGridEh::ProcessSearchChar(Char key) {
  if (!IsTextListField(listField_)) return;
  if (key == u'\b' || key == u'\x1b') {
    // Backspace and Escape drop the whole search text, not just its last character.
    searchText_.clear();
    return;
  }
  if (key < 32 || !CanModify()) return;
  const UInt64 now = GetTickCount64();
  if (now - LastSearchTickEh() > SearchPauseMsEh) searchText_.clear();
  // Renewed even for a character that is dropped at the length limit, so steady typing beyond it
  // does not start a new search.
  LastSearchTickEh() = now;
  if (searchText_.size() >= SearchTextMaxEh) return;
  const String candidate = searchText_ + key;
  // The search moves the list itself; without the raised counter DataSetChanged would set the text
  // from a half-finished choice.
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  try {
    TDataSet* list = GetListLink()->GetDataSet();
    if (list->Locate(listField_->GetFieldName(), Variant(candidate), {loCaseInsensitive, loPartialKey}))
      SelectKeyValue(CurrentRecordKey());
  } catch (const Exception&) {
    // A search that fails keeps what was typed; the next character tries again.
  }
  // Kept after a miss too. If "b" finds a record and "bx" finds none, the first choice stays and
  // the next character extends "bx" until a pause, a navigation key, a click, Backspace or Escape
  // clears it.
  searchText_ = candidate;
}

// ---- Mouse and wheel ----

Integer TDBLookupGridEh::DataRowAt(Integer x, Integer y) {
  // Turns a point into the number of a shown record: with two fixed rows, grid row 5 is record row
  // 3. Titles, the special row and the space below the last record give -1.
  const TGridCoord cell = MouseCoord(x, y);
  const Integer row = cell.Y - TopDataOffset();
  if (cell.Y < 0 || row < 0 || row >= InstantReadRecordCount()) return -1;
  return row;
}

void TDBLookupGridEh::SelectAtPoint(Integer x, Integer y) {
  const TRect client = GetClientRect();
  // A drag may leave the grid, so the point is pulled back to the nearest edge and keeps choosing
  // the row there.
  y = std::clamp(y, client.Top, client.Bottom - 1);
  if (y < GetTitleHeight()) {
    if (SpecRowAt(std::clamp(x, client.Left, client.Right - 1), y)) SelectSpecRow();
    return;
  }
  const Integer row = DataRowAt(std::clamp(x, client.Left, client.Right - 1), y);
  if (row < 0) return;
  Variant key;
  // Reads the key of the row under the mouse without moving the dataset. The inner block ends this
  // reading before LocateKey moves the list for real.
  InstantReadEnter(row);
  {
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    key = CurrentRecordKey();
  }
  // While the mouse is dragged within one row this ends the work, so the key is not written again
  // for every movement.
  if (VarEqualsEh(key, keyValue_)) return;
  specRow_->SetSelected(false);
  // LocateKey searches for keyValue_, so the new key must stand there before the list is moved;
  // SelectKeyValue then writes it to the record and raises the events.
  keyValue_ = key;
  LocateKey();
  SelectKeyValue(key);
}

void TDBLookupGridEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button != mbLeft || (DataRowAt(x, y) < 0 && !SpecRowAt(x, y))) {
    TCustomDBGridEh::MouseDown(button, shift, x, y);
    return;
  }
  // The data grid's handler is skipped for clicks on records and the special row, so the event is
  // raised here. Clicks on titles and empty space took the base route above.
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  searchText_.clear();
  if (!CanModify()) return;
  tracking_ = true;
  SelectAtPoint(x, y);
}

void TDBLookupGridEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  if (tracking_ && CanModify()) SelectAtPoint(x, y);
  TCustomDBGridEh::MouseMove(shift, x, y);
}

void TDBLookupGridEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (tracking_) {
    // Ends the drag before the last choice and the event, so a handler that moves the focus or
    // opens a window does not find the grid still tracking.
    tracking_ = false;
    if (CanModify()) SelectAtPoint(x, y);
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
    return;
  }
  TCustomDBGridEh::MouseUp(button, shift, x, y);
}

bool TDBLookupGridEh::DoMouseWheelDown(TShiftState, TPoint) {
  Word key = VK_DOWN;
  // One wheel notch acts as one arrow key. The call is virtual, so the drop-down's grid also
  // treats it as the user's choice. The wheel counts as handled even when the key cannot be
  // changed.
  KeyDown(key, {});
  return true;
}

bool TDBLookupGridEh::DoMouseWheelUp(TShiftState, TPoint) {
  Word key = VK_UP;
  KeyDown(key, {});
  return true;
}

// ---- Height and widths ----

Integer TDBLookupGridEh::GetBorderHeight() const {
  // Without a window there is no client area to compare with, so the border counts as 0; CreateWnd
  // measures again later.
  if (!HandleAllocated()) return 0;
  return GetHeight() - GetClientHeight();
}

Integer TDBLookupGridEh::GetDataRowHeight() const {
  return GetDefaultRowHeight() + (GetDBOptions().Contains(dgRowLines) ? GetGridLineWidth() : 0);
}

Integer TDBLookupGridEh::GetTitleHeight() const {
  // Row 0 is either the title or, with titles hidden, the special row. A special row below the
  // titles adds its own height.
  if (!GetDBOptions().Contains(dgTitles) || GetRowCount() == 0) return 0;
  Integer height = GetRowHeights(0) + GetGridLineWidth();
  if (IsSTFilterRowUnderTitle()) height += GetSpecRowHeight();
  return height;
}

Integer TDBLookupGridEh::GetSpecRowHeight() const { return GetDataRowHeight(); }

bool TDBLookupGridEh::RowHeightsFitText() const {
  return GetOptionsEh().Contains(dghAutoFitRowHeight) && GetListLink()->GetActive();
}

Integer TDBLookupGridEh::CalcAutoHeightForRowCount(Integer rowCount) {
  // With equal rows this is a plain sum: a title of 20, 7 rows of 18, no scroll bar and a border
  // of 2 give 148.
  const Integer barHeight = GetHorzScrollBarHeight();
  if (!RowHeightsFitText())
    return GetTitleHeight() + rowCount * GetDataRowHeight() + barHeight + GetBorderHeight();
  // Rows of different heights have to be measured before they are added up. Here a list with fewer
  // records than asked gives a lower grid, since the loop stops at the last row.
  UpdateAllGridDataRowHeights();
  const Integer lines = GetDBOptions().Contains(dgRowLines) ? GetGridLineWidth() : 0;
  Integer height = GetTitleHeight() + barHeight + GetBorderHeight();
  const Integer first = TopDataOffset();
  for (Integer r = first; r < first + rowCount && r < GetRowCount(); ++r) height += GetRowHeights(r) + lines;
  return height;
}

Integer TDBLookupGridEh::AdjustHeight(Integer offeredHeight) {
  // Rounds an offered height down to whole rows, but never below one. With the title 20, rows of
  // 18 and border 2, an offer of 155 leaves 133, which holds 7 rows and returns 148. Rows fitted
  // to their text have no common height, so the offer is taken as it is.
  if (RowHeightsFitText()) return offeredHeight;
  const Integer rows =
      std::max<Integer>(1, (offeredHeight - GetBorderHeight() - GetTitleHeight() - GetHorzScrollBarHeight()) /
                               std::max<Integer>(1, GetDataRowHeight()));
  return CalcAutoHeightForRowCount(rows);
}

void TDBLookupGridEh::SetRowCountProp(Integer value) {
  rowCount_ = std::clamp<Integer>(value, 1, 100);
  if (AutoHeight()) SetHeight(CalcAutoHeightForRowCount(rowCount_));
}

void TDBLookupGridEh::SetShowTitles(bool value) {
  if (value == showTitles_) return;
  showTitles_ = value;
  UpdateTitleRow();
  Invalidate();
}

void TDBLookupGridEh::SetLGAutoFitColWidths(bool value) {
  if (value == lgAutoFitColWidths_) return;
  lgAutoFitColWidths_ = value;
  // Columns fitted to the width need no horizontal scrolling.
  GetHorzScrollBar()->SetVisible(!value);
  UpdateColumnWidths();
}

void TDBLookupGridEh::UpdateColumnWidths() {
  // Setting the height below can come back through Resize, which would fit the columns again; the
  // flag ends that circle.
  if (internalWidthSetting_) return;
  internalWidthSetting_ = true;
  auto done = MakeScopeExit([this] { internalWidthSetting_ = false; });
  // The data grid fits the columns only for the moment: left on, it would squeeze the neighbour of a
  // column the user sizes, where the list is to widen instead.
  if (lgAutoFitColWidths_) FitColumnsOnce();
  if (AutoHeight()) SetHeight(CalcAutoHeightForRowCount(rowCount_));
}

void TDBLookupGridEh::FitColumnsOnce() {
  // Fitting is switched on, the resulting widths are saved as the starting widths, and it is
  // switched off again. Without the saved widths the next fit would start from the old
  // proportions.
  SetAutoFitColWidths(true);
  TDBGridColumnsEh* columns = GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    auto* column = static_cast<TColumnEh*>(columns->GetItem(i));
    column->SetInitWidth(column->GetWidth());
  }
  SetAutoFitColWidths(false);
}

void TDBLookupGridEh::CreateWnd() {
  TCustomDBGridEh::CreateWnd();
  // A row count set before the window (as a form's resource sets it) was measured without the border.
  SetRowCountProp(rowCount_);
}

void TDBLookupGridEh::Resize() {
  TCustomDBGridEh::Resize();
  if (!lgAutoFitColWidths_ || internalWidthSetting_) return;
  internalWidthSetting_ = true;
  auto done = MakeScopeExit([this] { internalWidthSetting_ = false; });
  FitColumnsOnce();
}

void TDBLookupGridEh::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // The rows a height holds become the row count, also where the box around rounds the height.
  if (!internalHeightSetting_ && HandleAllocated() && !RowHeightsFitText()) {
    // Guards against a nested call while the height is being worked out. The rows that fit become
    // the new row count, and with an automatic height the last partial row is cut off.
    internalHeightSetting_ = true;
    auto done = MakeScopeExit([this] { internalHeightSetting_ = false; });
    const Integer rows =
        std::max<Integer>(1, (height - GetBorderHeight() - GetTitleHeight() - GetHorzScrollBarHeight()) /
                                 std::max<Integer>(1, GetDataRowHeight()));
    rowCount_ = std::min<Integer>(rows, 100);
    if (AutoHeight()) height = CalcAutoHeightForRowCount(rows);
  }
  TCustomDBGridEh::SetBounds(left, top, width, height);
}

Integer TDBLookupGridEh::GetColumnsWidthToFit() const {
  Integer width = 0;
  const bool lines = GetDBOptions().Contains(dgColLines);
  TDBGridColumnsEh* columns = GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    auto* column = static_cast<TColumnEh*>(columns->GetItem(i));
    if (column->GetVisible()) width += column->GetWidth();
    // A hidden column still has its line in the grid's geometry.
    if (lines) width += GetGridLineWidth();
  }
  return width;
}

Integer TDBLookupGridEh::RightToLeftWidthExtra() {
  TGridAxisDataEh* axis = GetHorzAxis();
  // The part of the client width that the columns' axis leaves unused: a client of 200 with an
  // axis from 0 to 183 gives 17.
  return GetClientWidth() + axis->GetGridClientStart() - axis->GetGridClientStop();
}

void TDBLookupGridEh::SetColResizedControlWidth(Integer newControlWidth) {
  if (!UseRightToLeftAlignment()) {
    SetWidth(newControlWidth);
    return;
  }
  newControlWidth += RightToLeftWidthExtra();
  // Right to left the right edge stays in place and the left one moves: left 100 and width 200
  // widened to 250 gives left 50, with the right edge still at 300.
  SetBounds(GetLeft() + GetWidth() - newControlWidth, GetTop(), newControlWidth, GetHeight());
}

void TDBLookupGridEh::ColWidthsChanged() {
  TCustomDBGridEh::ColWidthsChanged();
  // A column the user sized with the columns fitted to the width widens or narrows the whole list,
  // so the other columns keep their widths.
  if (GetGridState() != gsColSizingEh || !HandleAllocated() || !lgAutoFitColWidths_ || internalWidthSetting_)
    return;
  internalWidthSetting_ = true;
  auto done = MakeScopeExit([this] { internalWidthSetting_ = false; });
  // Starts with the frame around the client area, then adds the indicator and every visible column
  // with its line, which gives the outer width that fits the columns exactly.
  Integer width = GetWidth() - GetClientWidth();
  // The fitted columns leave the vertical bar its room; right to left the width setter adds it.
  if (!UseRightToLeftAlignment()) width += RightToLeftWidthExtra();
  // Each cell adds its line to the column's width: the fitted cells fill the client to its edge.
  if (IndicatorVisible()) width += GetColWidths(0);
  TColumnsEhList* visible = GetVisibleColumns();
  const Integer line = GetDBOptions().Contains(dgColLines) ? GetGridLineWidth() : 0;
  for (Integer i = 0; i < visible->GetCount(); ++i) width += visible->GetColumn(i)->GetWidth() + line;
  SetColResizedControlWidth(width);
  TDBGridColumnsEh* columns = GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    auto* column = static_cast<TColumnEh*>(columns->GetItem(i));
    // The widths the user has just made become the starting point for the next fit, so a later
    // resize does not bring back the old ones.
    column->SetInitWidth(column->GetWidth());
  }
}

bool TDBLookupGridEh::CanResize(Integer& newWidth, Integer& newHeight) {
  if (AutoHeight()) newHeight = AdjustHeight(newHeight);
  return TCustomDBGridEh::CanResize(newWidth, newHeight);
}

TRect TDBLookupGridEh::DataRect() {
  const Integer first = TopDataOffset();
  // For an empty list the last row would lie before the first; the maximum keeps the rectangle one
  // row high.
  const Integer last = std::max(first, first + InstantReadRecordCount() - 1);
  const TRect a = CellRect(GetIndicatorOffset(), first, true);
  const TRect b = CellRect(GetColCount() - 1, last, true);
  return TRect(a.Left, a.Top, std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom));
}

// ---- Painting ----

bool TDBLookupGridEh::RowKeyIsKeyValue(Integer dataRow) {
  // While the special row stands for the key, no record is marked, even one with an equal key, so
  // there is a single selection on screen.
  if (!listActive_ || keyValue_.IsNull() || (specRow_->GetVisible() && specRow_->GetSelected())) return false;
  InstantReadEnter(dataRow);
  auto leave = MakeScopeExit([this] { InstantReadLeave(); });
  return VarEqualsEh(CurrentRecordKey(), keyValue_);
}

void TDBLookupGridEh::ResetHighlightSubstr(const String& text) {
  if (text == highlightText_) return;
  highlightText_ = text;
  Invalidate();
}

void TDBLookupGridEh::DrawCell(Integer col, Integer row, TGridDrawState state, TRect rect) {
  Integer areaCol = 0, areaRow = 0;
  // Three kinds of cell part here: special row cells, which lie in the title or subtitle area;
  // record cells, drawn below; and titles, indicator and rows past the last record, left to the
  // data grid.
  const TCellAreaTypeEh area = GetCellAreaType(col, row, areaCol, areaRow);
  TColumnEh* column = area.HorzType == hctDataEh ? GetColumnAtGridCol(col) : nullptr;
  if (column && ((area.VertType == vctTitleEh && SpecRowInTitle()) ||
                 (area.VertType == vctSubTitleEh && IsSTFilterRowUnderTitle()))) {
    DrawSpecCell(column, row, rect);
    return;
  }
  if (area.VertType != vctDataEh || !column || areaRow >= InstantReadRecordCount()) {
    TCustomDBGridEh::DrawCell(col, row, state, rect);
    return;
  }
  TCanvas* canvas = GetCanvas();
  const String text = GetVisibleCellText(areaRow, column);
  canvas->GetFont()->Assign(column->GetFont());
  TColor color = column->GetColor();
  // Changes the colour and the canvas font in place when the row's key is the chosen one, so it
  // has to run before the background is filled.
  const bool selected = HighlightDataCellColor(areaCol, areaRow, text, state, color, canvas->GetFont());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color);
  canvas->FillRect(rect);
  if (selected) DrawSelectionOver(col, row, rect);
  const Integer textLeft = rect.Left + 2, textTop = rect.Top + 1;
  canvas->TextRect(rect, textLeft, textTop, text);
  // The part of the list field's text that a filter typed is marked, so the eye finds why a row is there;
  // dark on the light mark in every visual style.
  if (!highlightText_.empty() && !selected && column->GetField() == listField_) {
    // Both sides are put in upper case, so the case typed does not matter. In "Amsterdam" the
    // filter "ster" is found at 2, and the mark starts after the width of "Am".
    const size_t at = AnsiUpperCase(text).find(AnsiUpperCase(highlightText_));
    if (at != String::npos) {
      const Integer from = textLeft + canvas->TextWidth(text.substr(0, at));
      const Integer width = canvas->TextWidth(text.substr(at, highlightText_.size()));
      TRect mark(from, rect.Top + 1, std::min<Integer>(from + width, rect.Right), rect.Bottom - 1);
      canvas->GetBrush()->SetColor(RGB(255, 255, 150));
      canvas->GetFont()->SetColor(clBlack);
      // The whole text is drawn again from the same starting point but cut to the mark, so the
      // letters in it lie exactly over those already painted.
      canvas->TextRect(mark, textLeft, textTop, text);
    }
  }
}

bool TDBLookupGridEh::HighlightDataCellColor(Integer dataCol, Integer dataRow, const String& value,
                                             TGridDrawState state, TColor& color, TFont* font) {
  // The cheap tests come first: with a closed list or during an update no record is read.
  if (!GetListLink()->GetActive() || GetUpdateLock() != 0 || !RowKeyIsKeyValue(dataRow)) return false;
  HighlightLookupGridCellColor(dataCol, dataRow, true, value, state, color, font);
  return true;
}

bool TDBLookupGridEh::ThemedSelectionDrawn(TGridDrawState state) {
  if (!IsThemedSelectionCell(state)) return false;
  // The grid themed selection shows only on a focused grid, which a drop-down list never is: there the
  // classic colours keep the choice visible.
  return Focused() || GetSelectionDrawParams()->GetActualSelectionStyle() == gsdsListViewThemedEh;
}

void TDBLookupGridEh::HighlightLookupGridCellColor(Integer, Integer, bool selected, const String&,
                                                   TGridDrawState state, TColor& color, TFont* font) {
  if (!selected) return;
  if (!ThemedSelectionDrawn(state)) {
    color = StyleServices()->GetSystemColor(clHighlight);
    font->SetColor(TStyleManager::IsCustomStyleActive()
                       ? StyleServices()->GetStyleFontColor(sfGridItemSelected)
                       : clHighlightText);
  } else if (ThemesEnabled()) {
    TColor text = clNone;
    const bool themeText = StyleServices()->GetElementColor(
        StyleServices()->GetElementDetails(tlListItemSelected), ecTextColor, text);
    font->SetColor(themeText && text != clNone ? clWindowText : clHighlightText);
  } else {
    color = clHighlight;
    font->SetColor(clHighlightText);
  }
}

void TDBLookupGridEh::DrawSelectionOver(Integer col, Integer row, const TRect& rect) {
  const TGridDrawState state{gdSelected, gdRowSelected};
  if (!ThemedSelectionDrawn(state)) return;
  DrawThemedCellSelection(col, row, state, rect);
  // The caller draws its text next; a clear brush keeps that text from wiping out the selection
  // just painted.
  GetCanvas()->GetBrush()->SetStyle(bsClear);
}

void TDBLookupGridEh::DrawSpecCell(TColumnEh* column, Integer row, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  const bool selected = specRow_->GetSelected();
  auto* lookupColumn = dynamic_cast<TDBLookupGridColumnEh*>(column);
  // A column of another class has no special cell of its own; font, colour and text then come
  // straight from the special row.
  TGridColumnSpecCellEh* cell = lookupColumn ? lookupColumn->GetSpecCell() : nullptr;
  canvas->GetFont()->Assign(cell ? cell->GetFont() : specRow_->GetFont());
  TColor color = cell ? cell->GetColor() : specRow_->GetColor();
  const TGridDrawState state = selected ? TGridDrawState{gdSelected, gdRowSelected} : TGridDrawState{};
  const String text = cell ? cell->GetText() : specRow_->GetCellText(column->GetIndex());
  HighlightLookupGridCellColor(GetVisibleColumns()->IndexOf(column), -1, selected, text, state, color,
                               canvas->GetFont());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color);
  canvas->FillRect(rect);
  if (selected) DrawSelectionOver(GetIndicatorOffset() + GetVisibleColumns()->IndexOf(column), row, rect);
  // The special row's cells follow the columns: one text (or image) per list field, in their order.
  if (cell && cell->GetImageIndex() >= 0 && column->GetImageList()) {
    DrawImageInRectEh(column->GetImageList(), nullptr, canvas, rect, cell->GetImageIndex(), 0, 0,
                      column->GetAlignment(), rect, 1.0, true);
  } else {
    TWriteTextParamsEh params;
    params.Alignment = column->GetAlignment();
    WriteTextExEh(canvas, text, TRect(rect.Left + 2, rect.Top + 1, rect.Right - 2, rect.Bottom), params);
  }
  // The whole special row gets one focus frame while it stands for the key.
  TColumnsEhList* visible = GetVisibleColumns();
  if (selected && visible->GetCount() > 0 && visible->GetColumn(visible->GetCount() - 1) == column) {
    // Drawn along with the last visible column, reaching back to the first cell. A frame drawn
    // with an earlier column would be painted over by the cells that follow.
    const TRect first = CellRect(GetIndicatorOffset(), row, true);
    canvas->GetFont()->SetColor(clWindowText);
    canvas->GetBrush()->SetColor(clWindow);
    canvas->DrawFocusRect(TRect(std::min(first.Left, rect.Left), rect.Top, rect.Right, rect.Bottom));
  }
}

// ======================= TPopupInnerDataGridEh =======================

TPopupInnerDataGridEh::TPopupInnerDataGridEh(TComponent* owner) : TDBLookupGridEh(owner) {
  SetShowHint(true);
  SetSizeGripAlwaysShow(true);
}

void TPopupInnerDataGridEh::ChangeSizeGripPosition(TSizeGripChangePosition change) {
  SetSizeGripPostion(SizeGripPositionAfterChangeEh(GetSizeGripPostion(), change));
}

void TPopupInnerDataGridEh::Resize() {
  TDBLookupGridEh::Resize();
  // The owner clears the flag after its own sizing; what sizes the list later is the user's grip.
  sizeGripResized_ = true;
  Invalidate();
}

bool TPopupInnerDataGridEh::CanResize(Integer& newWidth, Integer& newHeight) {
  // Dragged small, the list still shows its scroll bar beside something and one whole row.
  newWidth = std::max<Integer>(newWidth, 2 * GetSystemMetrics(SM_CXVSCROLL));
  const Integer spec = GetSpecRow()->GetVisible() ? GetSpecRowHeight() : 0;
  newHeight = std::max<Integer>(newHeight, GetBorderHeight() + GetDataRowHeight() + spec);
  return TDBLookupGridEh::CanResize(newWidth, newHeight);
}

void TPopupInnerDataGridEh::SetColResizedControlWidth(Integer newControlWidth) {
  // The grid fills its box, so a width set on the grid alone would not last; the box takes the new
  // size and the grid follows. With another owner the grid sizes itself.
  if (auto* box = dynamic_cast<TPopupDataGridBoxEh*>(GetOwner()))
    box->SetColResizedControlWidth(newControlWidth);
  else
    TDBLookupGridEh::SetColResizedControlWidth(newControlWidth);
}

void TPopupInnerDataGridEh::KeyValueChanged() {
  TDBLookupGridEh::KeyValueChanged();
  // Raised just while one of the key or mouse handlers below runs, which tells the user's changes
  // from keys set by the program.
  if (userKeyValueChanged_ && OnUserKeyValueChange) OnUserKeyValueChange(this);
}

void TPopupInnerDataGridEh::KeyDown(Word& key, TShiftState shift) {
  userKeyValueChanged_ = true;
  auto clear = MakeScopeExit([this] { userKeyValueChanged_ = false; });
  TDBLookupGridEh::KeyDown(key, shift);
}

void TPopupInnerDataGridEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  userKeyValueChanged_ = true;
  auto clear = MakeScopeExit([this] { userKeyValueChanged_ = false; });
  // Remembers that the press happened in this grid. A release without it, such as that of the
  // click which opened the list, does not close the list.
  keySelection_ = true;
  TDBLookupGridEh::MouseDown(button, shift, x, y);
}

void TPopupInnerDataGridEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  userKeyValueChanged_ = true;
  auto clear = MakeScopeExit([this] { userKeyValueChanged_ = false; });
  // The row under the mouse is the one a release would choose.
  if (!tracking_ && !shift.Contains(ssLeft) && !GetReadOnly() && DataRowAt(x, y) >= 0) SelectAtPoint(x, y);
  TDBLookupGridEh::MouseMove(shift, x, y);
}

void TPopupInnerDataGridEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // A release that ends sizing or moving a column chooses nothing, wherever the mouse is.
  const bool special = GetGridState() != gsNormalEh || GetDBGridEhState() == dgsColSizing;
  // The sizing or moving state was read before this call, because the release itself may end that
  // state.
  TDBLookupGridEh::MouseUp(button, shift, x, y);
  if (special) keySelection_ = false;
  if (!keySelection_) return;
  keySelection_ = false;
  if (!OnMouseCloseUp) return;
  // A release outside the grid closes the list without accepting, and one on a record or the
  // special row accepts. Inside the grid but on a title or empty space, the list stays open.
  const bool inside = x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight();
  if (!inside)
    OnMouseCloseUp(this, false);
  else if (DataRowAt(x, y) >= 0 || SpecRowAt(x, y))
    OnMouseCloseUp(this, true);
}

// ======================= TPopupDataGridBoxEh =======================

TPopupDataGridBoxEh::TPopupDataGridBoxEh(TComponent* owner) : TPopupInactiveFormEh(owner) {
  // The box is passed as the owner, which frees the grid with it and lets the grid find the box
  // again when a column is sized.
  innerDataGrid_ = new TPopupInnerDataGridEh(this);
  innerDataGrid_->SetParent(this);
  innerDataGrid_->SetAlign(alClient);
  SetMasterActionsControl(innerDataGrid_);
}

void TPopupDataGridBoxEh::SetListLook(TColor color, TFont* font) {
  innerDataGrid_->SetColor(color);
  innerDataGrid_->GetFont()->Assign(font);
}

String TPopupDataGridBoxEh::GetCurrentListFieldName() const {
  TField* field = innerDataGrid_->GetListFieldObj();
  return field ? field->GetFieldName() : String();
}

void TPopupDataGridBoxEh::HandleNeeded() {
  TPopupInactiveFormEh::HandleNeeded();
  // The grid's window is needed as well: its border height, and with it any automatic height, can
  // be measured only when the window exists.
  innerDataGrid_->HandleNeeded();
}

void TPopupDataGridBoxEh::StartInitSize() {
  // While it is not aligned the grid can take a size of its own. Each call needs a later
  // StopInitSize, or the grid would no longer follow its box.
  innerDataGrid_->SetAlign(alNone);
  innerDataGrid_->SetBounds(0, 0, innerDataGrid_->GetWidth(), innerDataGrid_->GetHeight());
}

void TPopupDataGridBoxEh::StopInitSize() {
  // The box takes the grid's height before the alignment returns; the other way round the grid
  // would be stretched to the old height of the box.
  SetClientHeight(innerDataGrid_->GetHeight());
  innerDataGrid_->SetAlign(alClient);
}

void TPopupDataGridBoxEh::SetRowCount(Integer value) {
  innerDataGrid_->SetRowCountProp(value);
  const Integer frame = GetHeight() - GetClientHeight();
  // The count is read back from the grid because the grid limits it: 150 asked for gives a box for
  // 100 rows. The frame is added to turn the client height into the outer one.
  SetHeight(innerDataGrid_->CalcAutoHeightForRowCount(innerDataGrid_->GetRowCountProp()) + frame);
}

void TPopupDataGridBoxEh::SetColResizedControlWidth(Integer newControlWidth) {
  // The grid asks for its own width, so the frame of the box is added. Right to left the right
  // edge is held, as in the grid.
  newControlWidth += GetWidth() - GetClientWidth();
  if (!innerDataGrid_->UseRightToLeftAlignment()) {
    SetWidth(newControlWidth);
    return;
  }
  newControlWidth += innerDataGrid_->RightToLeftWidthExtra();
  SetBounds(GetLeft() + GetWidth() - newControlWidth, GetTop(), newControlWidth, GetHeight());
}

void TPopupDataGridBoxEh::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  if (innerDataGrid_ && innerDataGrid_->HandleAllocated()) {
    const Integer frame = GetHeight() - GetClientHeight();
    // The frame is taken off so that the grid rounds its own height to whole rows, then put back.
    // Before the grid has a window there is nothing to measure and the height passes unchanged.
    height = innerDataGrid_->AdjustHeight(height - frame) + frame;
  }
  // A list dragged narrow still shows its scroll bar and something beside it.
  width = std::max<Integer>(width, 2 * GetSystemMetrics(SM_CXVSCROLL) + GetWidth() - GetClientWidth());
  TPopupInactiveFormEh::SetBounds(left, top, width, height);
}

void TPopupDataGridBoxEh::WndProc(TMessage& message) {
  // The placing routine says to which side of its owner the box went; only a shown grip moves.
  if (message.Msg == WM_USER + 100) {
    if (innerDataGrid_->GetSizeGripAlwaysShow())
      innerDataGrid_->ChangeSizeGripPosition(static_cast<TSizeGripChangePosition>(message.WParam));
    return;
  }
  TPopupInactiveFormEh::WndProc(message);
}

bool TPopupDataGridBoxEh::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  if (TPopupInactiveFormEh::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // What the box does not handle itself goes to the grid, so the wheel steps through the list even
  // when the message arrives at the box.
  return innerDataGrid_->DoMouseWheel(shift, wheelDelta, mousePos);
}

// ======================= Registration =======================

void InitializeLookupGridsEh() {
  // Registering the class lets a stored form create the combo box from its class name.
  RegisterClass(TDBLookupComboboxEh::StaticClass());
  SetDataListBoxFactoryEh([](TAxisBarEh* bar) -> TCustomForm* {
    // Each call makes a new hidden box. The bar's grid owns and frees it; without a bar there is
    // no owner, and whoever asked for the box has to free it.
    auto* box = new TPopupDataGridBoxEh(bar ? bar->GetGrid() : nullptr);
    box->SetVisible(false);
    return box;
  });
}
