// The axis bar: its binding to a field, the assigned-value properties that follow the grid's defaults
// until set, modification rights and the writing of values; the bar collection with its stream form.
#include <algorithm>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "platform/classes/Streaming.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The names stand in the order of the enumerators, since an enum's type info pairs a name with an
// ordinal. Reordering one side without the other would make saved bars read back with a different
// style. The static local is built at the first call and shared afterwards.
const TTypeInfo* TypeInfoCellButtonStyle() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TCellButtonStyleEh", {u"cbsAuto", u"cbsEllipsis", u"cbsNone", u"cbsUpDown",
                                              u"cbsDropDown", u"cbsAltUpDown", u"cbsAltDropDown"});
  return &info;
}
const TTypeInfo* TypeInfoTextLayoutEh() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TTextLayout", {u"tlTop", u"tlCenter", u"tlBottom"});
  return &info;
}

// A static inside the function is built at the first call, so a library may register its factory
// during its own static initialisation, whatever order the units start in.
TDataListBoxFactoryEh& DataListBoxFactory() {
  static TDataListBoxFactoryEh factory;
  return factory;
}

}  // namespace

// An empty factory is accepted and takes the registration back. Boxes that bars have already made
// are not touched by this.
void SetDataListBoxFactoryEh(TDataListBoxFactoryEh factory) { DataListBoxFactory() = std::move(factory); }
TDataListBoxFactoryEh GetDataListBoxFactoryEh() { return DataListBoxFactory(); }

// ======================= Construction =======================

void TAxisBarEh::Published(TPropBuilder<TAxisBarEh>& p) {
  // With NoDefault there is no value to compare with, so the Stored predicate alone decides
  // whether the property is written. An alignment that comes from the field therefore stays out of
  // the stream and keeps following the field after loading.
  p.Enum(u"Alignment", TypeInfoAlignment(), &TAxisBarEh::GetAlignment, &TAxisBarEh::SetAlignment)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>(
          [](const TObject* o) { return static_cast<const TAxisBarEh*>(o)->GetAlignmentStored(); }));
  p.Enum(u"ButtonStyle", TypeInfoCellButtonStyle(), &TAxisBarEh::GetButtonStyle, &TAxisBarEh::SetButtonStyle)
      .Default(TCellButtonStyleEh::cbsAuto);
  p.Bool(u"Checkboxes", &TAxisBarEh::GetCheckboxes, &TAxisBarEh::SetCheckboxes)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        return static_cast<const TAxisBarEh*>(o)->GetAssignedValues().Contains(cvCheckboxes);
      }));
  p.IntIdent(u"Color", TypeInfoColor(), &TAxisBarEh::GetColor, &TAxisBarEh::SetColor)
      .NoDefault()
      .Stored(&TAxisBarEh::IsColorStored);
  p.Str(u"DisplayFormat", &TAxisBarEh::GetDisplayFormat, &TAxisBarEh::SetDisplayFormat);
  // A value equal to its Default is left out of the stream, so the 7 here must match the
  // constructor's dropDownRows_. If they differed, a bar saved with 7 rows would load with the
  // constructor's number instead. The same tie holds for NotInKeyListIndex (-1) and Visible (1).
  p.Int(u"DropDownRows", &TAxisBarEh::GetDropDownRows, &TAxisBarEh::SetDropDownRows).Default(7);
  p.Int(u"DropDownWidth", &TAxisBarEh::GetDropDownWidth, &TAxisBarEh::SetDropDownWidth).Default(0);
  p.Str(u"EditMask", &TAxisBarEh::GetEditMask, &TAxisBarEh::SetEditMask);
  p.Str(u"FieldName", &TAxisBarEh::GetFieldName, &TAxisBarEh::SetFieldName);
  // The getter casts const away because GetFont may first copy the grid's font into the bar's own.
  // IsFontStored then decides about writing it.
  p.Object(
       u"Font", [](const TAxisBarEh* b) { return const_cast<TAxisBarEh*>(b)->GetFont(); },
       &TAxisBarEh::SetFont)
      .Stored(&TAxisBarEh::IsFontStored);
  p.Float(u"Increment", &TAxisBarEh::GetIncrement, &TAxisBarEh::SetIncrement)
      .Stored(&TAxisBarEh::IsIncrementStored);
  // Reading this property makes the key list if there is none yet, as GetKeyList builds it on
  // demand; PickList below behaves the same way.
  p.Object(
      u"KeyList", [](const TAxisBarEh* b) -> TStrings* { return const_cast<TAxisBarEh*>(b)->GetKeyList(); },
      &TAxisBarEh::SetKeyList);
  p.Enum(u"Layout", TypeInfoTextLayoutEh(), &TAxisBarEh::GetLayout, &TAxisBarEh::SetLayout)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        return static_cast<const TAxisBarEh*>(o)->GetAssignedValues().Contains(cvLayout);
      }));
  p.Int(u"NotInKeyListIndex", &TAxisBarEh::GetNotInKeyListIndex, &TAxisBarEh::SetNotInKeyListIndex)
      .Default(-1);
  p.Object(
      u"PickList", [](const TAxisBarEh* b) -> TStrings* { return const_cast<TAxisBarEh*>(b)->GetPickList(); },
      &TAxisBarEh::SetPickList);
  p.Bool(u"ReadOnly", &TAxisBarEh::GetReadOnly, &TAxisBarEh::SetReadOnly)
      .NoDefault()
      .Stored(&TAxisBarEh::IsReadOnlyStored);
  p.Bool(u"ShowImageAndText", &TAxisBarEh::GetShowImageAndText, &TAxisBarEh::SetShowImageAndText).Default(0);
  p.Int(u"Tag", &TAxisBarEh::GetTag, &TAxisBarEh::SetTag).Default(0);
  p.Object(u"Title", &TAxisBarEh::GetTitle, &TAxisBarEh::SetTitle);
  p.Bool(u"Visible", &TAxisBarEh::GetVisible, &TAxisBarEh::SetVisible).Default(1);
  p.Bool(u"WordWrap", &TAxisBarEh::GetWordWrap, &TAxisBarEh::SetWordWrap)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        return static_cast<const TAxisBarEh*>(o)->GetAssignedValues().Contains(cvWordWrap);
      }));
}

// The base constructor cannot reach this class's SetCollection, so grid_ is worked out here once
// more. A collection of another kind, or none, leaves grid_ null, and the methods below fall back
// to values that need no grid.
TAxisBarEh::TAxisBarEh(TCollection* collection) : TCollectionItem(collection) {
  auto* bars = dynamic_cast<TGridAxisBarsEh*>(collection);
  grid_ = bars ? bars->GetGrid() : nullptr;
  dropDownRows_ = 7;
  font_ = std::make_unique<TFont>();
  imeMode_ = imDontCare;
  title_.reset(CreateTitle());
  visible_ = true;
  notInKeyListIndex_ = -1;
  increment_ = 1.0L;
  stored_ = true;
  // font_ has to exist before this line: without a grid, DefaultFont returns font_ itself.
  font_->Assign(DefaultFont());
  // Hooked after the first Assign on purpose. Were it set earlier, copying the default font would
  // run FontChanged, mark cvFont as assigned and stop the bar from following the grid's font.
  font_->OnChange = TNotifyEvent(this, &TAxisBarEh::FontChanged);
}

// The bar leaves its collection first, while its parts still exist for whoever is told of the
// removal. The drop-down box is a raw pointer owned by the bar and is deleted here; the image list
// is not owned, but must drop its pointer to the change link before the link dies with the bar.
TAxisBarEh::~TAxisBarEh() {
  SetCollection(nullptr);
  lookupParams_.reset();
  if (dataListBox_) delete dataListBox_;
  if (imageList_) imageList_->UnRegisterChanges(imageChangeLink_.get());
}

// grid_ is a cached copy of the collection's grid, so it has to be renewed at each move between
// collections. It is renewed after the base call, which means that notices sent during the move
// still find the old grid in the bar.
void TAxisBarEh::SetCollection(TCollection* collection) {
  TCollectionItem::SetCollection(collection);
  auto* bars = dynamic_cast<TGridAxisBarsEh*>(collection);
  grid_ = bars ? bars->GetGrid() : nullptr;
}

namespace {

// Makes a button part through the bar's factory on first use; its every change is a change of the bar.
template <class Part>
Part* MakeButtonPart(std::unique_ptr<Part>& part, const TAxisBarEh* bar, Part* (TAxisBarEh::*create)()) {
  // The OnChanged hook is set after creation, so what the part does in its constructor signals
  // nothing. The captured bar pointer stays valid because the bar owns the part.
  if (!part) {
    auto* self = const_cast<TAxisBarEh*>(bar);
    part.reset((self->*create)());
    part->OnChanged = [self](TObject*) { self->Changed(false); };
  }
  return part.get();
}

}  // namespace

TAxisBarMainEditButtonEh* TAxisBarEh::GetEditButton() const {
  return MakeButtonPart(editButton_, this, &TAxisBarEh::CreateMainEditButton);
}

TAxisBarEditButtonsEh* TAxisBarEh::GetEditButtons() const {
  return MakeButtonPart(editButtons_, this, &TAxisBarEh::CreateEditButtons);
}

TCellButtonsEh* TAxisBarEh::GetCellButtons() const {
  return MakeButtonPart(cellButtons_, this, &TAxisBarEh::CreateCellButtons);
}

TDynVarsEh* TAxisBarEh::GetDynProps() const {
  if (!dynProps_) dynProps_ = std::make_unique<TDynVarsEh>(nullptr);
  return dynProps_.get();
}

// One parameter object is kept and refilled for each question rather than made anew. Without a
// grid there is no one to create it and the result is null, which CanModify takes as leave to skip
// the per-cell step.
TAxisColCellParamsEh* TAxisBarEh::CheckCellParams() {
  if (!checkModifyColCellParams_ && grid_) checkModifyColCellParams_.reset(grid_->CreateColCellParams());
  return checkModifyColCellParams_.get();
}

TColumnDropDownBoxEh* TAxisBarEh::GetDropDownBox() const {
  if (!dropDownBox_) dropDownBox_ = std::make_unique<TColumnDropDownBoxEh>(const_cast<TAxisBarEh*>(this));
  return dropDownBox_.get();
}

// The row is made on first use and reports its changes to DropDownSpecRowChanged, which also hands
// it to an existing list box. A box made later is not told from here.
TSpecRowEh* TAxisBarEh::GetDropDownSpecRow() const {
  if (!dropDownSpecRow_) {
    auto* self = const_cast<TAxisBarEh*>(this);
    dropDownSpecRow_ = std::make_unique<TSpecRowEh>(self);
    dropDownSpecRow_->OnChanged = [self](TObject*) { self->DropDownSpecRowChanged(); };
  }
  return dropDownSpecRow_.get();
}

// The list asks FillMRUAutogenItems for its generated items through this event, so the values are
// collected when wanted and not when the list is made.
TMRUListEh* TAxisBarEh::GetMRUList() const {
  if (!mruList_) {
    auto* self = const_cast<TAxisBarEh*>(this);
    mruList_ = std::make_unique<TMRUListEh>(self);
    mruList_->OnFillAutogenItems = TMRUListFillAutogenItemsEventEh(self, &TAxisBarEh::FillMRUAutogenItems);
  }
  return mruList_.get();
}

void TAxisBarEh::SetCellButtons(TCellButtonsEh* value) { GetCellButtons()->Assign(value); }
// Tests the member itself, since GetCellButtons would create the collection just to find it empty.
bool TAxisBarEh::HasCellButtons() const { return cellButtons_ && cellButtons_->GetCount() > 0; }

// Reads the members and not their getters, because a getter would make the missing part and the
// answer would then list all of them. The pointers stay owned by the bar, and new entries are
// appended to what the vector already holds.
void TAxisBarEh::GetMadeParts(std::vector<TPersistent*>& parts) const {
  for (TPersistent* part : std::initializer_list<TPersistent*>{
           editButton_.get(), editButtons_.get(), cellButtons_.get(), dropDownBox_.get(),
           dropDownSpecRow_.get(), mruList_.get(), lookupParams_.get(), dynProps_.get()})
    if (part) parts.push_back(part);
}

TDataSource* TAxisBarEh::GetDropDownListSource() const {
  return dropDownBox_ ? dropDownBox_->GetListSource() : nullptr;
}

void TAxisBarEh::DropDownSpecRowChanged() {
  Changed(false);
  // A dynamic_cast of a null pointer gives null, so a bar without a list box passes here without a
  // test of its own.
  if (auto* list = dynamic_cast<IAxisGridDataListEh*>(dataListBox_)) list->SetSpecRow(dropDownSpecRow_.get());
}

TAxisBarTitleEh* TAxisBarEh::CreateTitle() { return new TAxisBarTitleEh(this); }
TAxisBarMainEditButtonEh* TAxisBarEh::CreateMainEditButton() { return new TAxisBarMainEditButtonEh(this); }
TCellButtonsEh* TAxisBarEh::CreateCellButtons() {
  return new TCellButtonsEh(this, TCellButtonEh::StaticClass());
}
TAxisBarEditButtonsEh* TAxisBarEh::CreateEditButtons() {
  return new TAxisBarEditButtonsEh(this, TAxisBarVisibleEditButtonEh::StaticClass());
}
TEditButtonEh* TAxisBarEh::CreateEditButton() { return new TAxisBarEditButtonEh(nullptr); }

// A bar has no setting of its own for this; the grid's bar defaults decide, and edbtAlwaysEh
// stands in when there is no grid.
TEditButtonDrawBackTimeEh TAxisBarEh::GetEditButtonDrawBackTime() {
  return grid_ ? grid_->GetAxisBarDefValues()->GetEditButtonDrawBackTime() : edbtAlwaysEh;
}

String TAxisBarEh::GetDisplayName() const {
  return fieldName_.empty() ? TCollectionItem::GetDisplayName() : fieldName_;
}

// The index is part of the name: a bar at index 2 bound to Price is "Column_2_Price", and becomes
// "Column_0_Price" when moved to the front. A kept name therefore finds its bar through
// FindBarByName only while the order is unchanged.
String TAxisBarEh::GetName() const { return u"Column_" + IntToStr(GetIndex()) + u"_" + fieldName_; }

void TAxisBarEh::Changed(bool allItems) { TCollectionItem::Changed(allItems); }

void TAxisBarEh::CellDataLinkClick() {
  if (OnCellDataLinkClick) OnCellDataLinkClick(grid_, this);
}

TDBLookupDataEh* TAxisBarEh::CreateLookupParams() { return new TDBLookupDataEh(this); }

TDBLookupDataEh* TAxisBarEh::GetLookupParams() const {
  if (!lookupParams_) lookupParams_.reset(const_cast<TAxisBarEh*>(this)->CreateLookupParams());
  return lookupParams_.get();
}

// Lookup settings are made here only for a field of the lookup kind. A bar on a plain field
// without settings leaves early, so a refresh of the whole collection does not load each bar with
// a settings object.
void TAxisBarEh::RefreshLookupState() {
  if (!lookupParams_ && !(field_ && field_->GetFieldKind() == fkLookup)) return;
  GetLookupParams()->UpdateLookupState();
}
TDataSource* TAxisBarEh::GetLookupOwnerDataSource() { return grid_ ? grid_->GetDataSource() : nullptr; }
TComponent* TAxisBarEh::GetLookupOwnerComponent() { return grid_; }

void TAxisBarEh::LookupParamsChanged() {
  if (grid_) grid_->LookupDataChanged(this);
}

// The base bar knows no place for its text, so a derived class whose text area gets set must
// override this.
void TAxisBarEh::SetTextArea(const TRect&) {
  throw Exception(u" TAxisBarEh.SetTextArea must be realized in the inherited class.");
}

// ======================= Field binding =======================

TField* TAxisBarEh::GetField() {
  if (field_) return field_;
  if (fieldName_.empty() || !grid_) return nullptr;
  TDataSet* ds = grid_->GetDataLink()->GetDataSet();
  if (!ds || !(ds->GetActive() || !ds->GetDefaultFields())) return nullptr;
  if (TField* f = ds->FindField(fieldName_)) {
    // The cache is filled before RefreshLookupState, which reads field_, and a nested GetField
    // then returns at once. The name takes over the dataset's own spelling of it.
    field_ = f;
    fieldName_ = f->GetFieldName();
    RefreshLookupState();
  }
  return field_;
}

// Clearing the field keeps the name on a customized bar, so GetField can bind it again later. A
// default bar loses its name too and falls back to defaults, since all it showed came from the
// field.
void TAxisBarEh::SetField(TField* value) {
  if (field_ == value) return;
  field_ = value;
  if (value) fieldName_ = value->GetFieldName();
  // When the field goes but a name remains, the lookup state is left alone until the name is
  // resolved again.
  if (value || fieldName_.empty()) RefreshLookupState();
  if (IsDefaultBar()) {
    if (!value) fieldName_.clear();
    RestoreDefaults();
  }
  Changed(false);
}

void TAxisBarEh::SetFieldName(const String& value) {
  if (fieldName_ == value) return;
  fieldName_ = value;
  BindField();
}

// While the grid is loading, the name is merely kept and field_ stays null; the first GetField
// that finds a usable dataset does the binding. Here, unlike in GetField, the dataset is searched
// whether or not it is open.
void TAxisBarEh::BindField() {
  TField* f = nullptr;
  if (grid_ && !grid_->IsLoading() && !fieldName_.empty()) {
    if (TDataSet* ds = grid_->GetDataLink()->GetDataSet()) f = ds->FindField(fieldName_);
  }
  if (!f) {
    // Keep the name: a bar may name a field the dataset gets later.
    field_ = nullptr;
    Changed(false);
    return;
  }
  SetField(f);
}

void TAxisBarEh::SetIndex(int value) {
  const int old = GetIndex();
  auto* bars = static_cast<TGridAxisBarsEh*>(GetCollection());
  // Default bars mirror the dataset's field order, so the move is also made in the dataset: the
  // bar's field takes the index of the field now shown at the target position. Customized bars
  // have an order of their own and leave the dataset untouched.
  if (bars && grid_ && bars->GetState() == csDefault && grid_->GetDataLink()->GetActive()) {
    TField* target = grid_->GetDataLink()->GetFields(value);
    TField* own = GetField();
    if (target && own) own->SetIndex(target->GetIndex());
  }
  // The notice goes out before the base class moves the item, so listeners still see the old
  // index. Code 2 is sent for a move, while Notify sends 0 for an addition and 1 for a removal. A
  // move to the same place or out of range sends none.
  if (bars && old >= 0 && old != value && value >= 0 && value < bars->GetCount())
    bars->BarListChanged(this, 2);
  TCollectionItem::SetIndex(value);
}

// ======================= Assigned values =======================

template <class T>
void TAxisBarEh::SetAssigned(T& field, T value, TAxisBarEhValue member, T) {
  // The first call marks the value as assigned even if it equals the default, after which the bar
  // no longer follows the grid. Setting clRed twice signals once: the second call finds both the
  // mark and the value in place.
  if (assignedValues_.Contains(member) && field == value) return;
  field = value;
  assignedValues_.Include(member);
  Changed(false);
}

TColor TAxisBarEh::DefaultColor() const { return grid_ ? grid_->GetColor() : clWindow; }
TColor TAxisBarEh::GetColor() const { return assignedValues_.Contains(cvColor) ? color_ : DefaultColor(); }
void TAxisBarEh::SetColor(TColor value) { SetAssigned(color_, value, cvColor, DefaultColor()); }
// A colour set by hand but equal to the grid's is treated as not worth storing. After loading,
// such a bar follows the grid again, as the assigned mark is not saved apart from the value.
bool TAxisBarEh::IsColorStored() const {
  return assignedValues_.Contains(cvColor) && color_ != DefaultColor();
}

// Without a grid the bar's own font is its default, which RefreshDefaultFont recognises by the
// equal pointers.
TFont* TAxisBarEh::DefaultFont() const { return grid_ ? grid_->GetFont() : font_.get(); }

// Copies the grid's font into the bar's own while the user has set none. The handler is taken off
// during the copy, as FontChanged would otherwise count it as a user's choice; the scope exit puts
// it back even if Assign throws. fontSyncing_ stops a nested call from saving the emptied handler.
void TAxisBarEh::RefreshDefaultFont() {
  if (assignedValues_.Contains(cvFont) || fontSyncing_) return;
  TFont* def = DefaultFont();
  if (def == font_.get() || FontsEqualEh(font_.get(), def)) return;
  fontSyncing_ = true;
  auto saved = font_->OnChange;
  font_->OnChange = nullptr;
  auto restore = MakeScopeExit([this, saved] {
    font_->OnChange = saved;
    fontSyncing_ = false;
  });
  font_->Assign(def);
}

// Callers get the bar's live font, brought up to date first. Changing it in place is the same as
// setting it: FontChanged marks it as assigned.
TFont* TAxisBarEh::GetFont() {
  RefreshDefaultFont();
  return font_.get();
}

void TAxisBarEh::SetFont(TFont* value) {
  font_->Assign(value);
  // Needed besides FontChanged: assigning a font equal to the present one may raise no change, yet
  // the bar must stop following the grid.
  assignedValues_.Include(cvFont);
  Changed(false);
}

// The title is refreshed before the change is signalled, so a repaint caused by the signal finds
// the title's font already in step with the bar's.
void TAxisBarEh::FontChanged(TObject*) {
  assignedValues_.Include(cvFont);
  title_->RefreshDefaultFont();
  Changed(false);
}

TAlignment TAxisBarEh::DefaultAlignment() const {
  TField* f = const_cast<TAxisBarEh*>(this)->GetField();
  return f ? f->GetAlignment() : taLeftJustify;
}
TAlignment TAxisBarEh::GetAlignment() const {
  return assignedValues_.Contains(cvAlignment) ? alignment_ : DefaultAlignment();
}
// On a default bar over an active link the value goes to the field and nothing is marked as
// assigned; the getter then reads it back from the field. A customized bar keeps it to itself, so
// two grids on one field may align it differently.
void TAxisBarEh::SetAlignment(TAlignment value) {
  if (IsDefaultBar() && grid_ && grid_->GetDataLink()->GetActive() && GetField()) {
    GetField()->SetAlignment(value);
    return;
  }
  SetAssigned(alignment_, value, cvAlignment, DefaultAlignment());
}
// Turning this on freezes what is shown now: if the field is right-aligned, alignment_ becomes
// taRightJustify and later changes of the field no longer matter. The default is read before the
// mark is set. Turning it off returns to the field's alignment.
void TAxisBarEh::SetAlignmentStored(bool value) {
  if (value == assignedValues_.Contains(cvAlignment)) return;
  if (value) {
    alignment_ = DefaultAlignment();
    assignedValues_.Include(cvAlignment);
  } else {
    assignedValues_.Exclude(cvAlignment);
  }
  Changed(false);
}

// Either side can forbid writing. A bar that has cvReadOnly set to false overrules this default,
// though BarCanModify still tests the grid's own flag.
bool TAxisBarEh::DefaultReadOnly() const {
  TField* f = const_cast<TAxisBarEh*>(this)->GetField();
  return (grid_ && grid_->GetReadOnly()) || (f && f->GetReadOnly());
}
bool TAxisBarEh::GetReadOnly() const {
  return assignedValues_.Contains(cvReadOnly) ? readonly_ : DefaultReadOnly();
}
void TAxisBarEh::SetReadOnly(bool value) {
  if (IsDefaultBar() && grid_ && grid_->GetDataLink()->GetActive() && GetField()) {
    GetField()->SetReadOnly(value);
    return;
  }
  SetAssigned(readonly_, value, cvReadOnly, DefaultReadOnly());
}
bool TAxisBarEh::IsReadOnlyStored() const {
  return assignedValues_.Contains(cvReadOnly) && readonly_ != DefaultReadOnly();
}

TImeMode TAxisBarEh::DefaultImeMode() const { return grid_ ? grid_->GetImeMode() : imeMode_; }
TImeMode TAxisBarEh::GetImeMode() const {
  return assignedValues_.Contains(cvImeMode) ? imeMode_ : DefaultImeMode();
}
// Unlike SetAssigned, giving the default value to a bar that has none of its own does not detach
// it from the grid. Once assigned, even the default value is kept as the bar's own. SetImeName
// follows the same rule.
void TAxisBarEh::SetImeMode(TImeMode value) {
  if (assignedValues_.Contains(cvImeMode) || value != DefaultImeMode()) {
    imeMode_ = value;
    assignedValues_.Include(cvImeMode);
  }
  Changed(false);
}
String TAxisBarEh::DefaultImeName() const { return grid_ ? grid_->GetImeName() : imeName_; }
String TAxisBarEh::GetImeName() const {
  return assignedValues_.Contains(cvImeName) ? imeName_ : DefaultImeName();
}
void TAxisBarEh::SetImeName(const String& value) {
  if (assignedValues_.Contains(cvImeName) || value != DefaultImeName()) {
    imeName_ = value;
    assignedValues_.Include(cvImeName);
  }
  Changed(false);
}

// Until set, wrapping depends on the field's type: text and memo types wrap, and numbers, dates
// and the rest do not. Without a grid or a resolved field the answer is false.
bool TAxisBarEh::GetWordWrap() const {
  if (assignedValues_.Contains(cvWordWrap)) return wordWrap_;
  TField* f = const_cast<TAxisBarEh*>(this)->GetField();
  if (!grid_ || !f) return false;
  switch (f->GetDataType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftWideString:
    case ftOraClob:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}
void TAxisBarEh::SetWordWrap(bool value) {
  // The effective value is taken before the mark is set. Assigning true to a string bar that
  // already wrapped by default records the choice without asking for a new layout.
  const bool old = GetWordWrap();
  wordWrap_ = value;
  assignedValues_.Include(cvWordWrap);
  if (old != value) Changed(false);
}

// Until set, the list shows the lookup's display field.
String TAxisBarEh::GetLookupDisplayFields() const {
  if (assignedValues_.Contains(cvLookupDisplayFields)) return lookupDisplayFields_;
  return lookupParams_ ? lookupParams_->GetLookupDisplayFieldName() : String();
}
void TAxisBarEh::SetLookupDisplayFields(const String& value) {
  if (assignedValues_.Contains(cvLookupDisplayFields) || value != GetLookupDisplayFields()) {
    lookupDisplayFields_ = value;
    // An existing list box holds its own copy of the field list and must be told; one made later
    // has to read it from the bar.
    if (auto* list = dynamic_cast<IAxisGridDataListEh*>(dataListBox_)) list->SetListField(value);
    assignedValues_.Include(cvLookupDisplayFields);
  }
  Changed(false);
}

// A bar of a boolean field shows check boxes by itself; setting the value to false is how such a
// bar is turned back to text.
bool TAxisBarEh::GetCheckboxes() const {
  if (assignedValues_.Contains(cvCheckboxes)) return checkboxes_;
  TField* f = const_cast<TAxisBarEh*>(this)->GetField();
  return f && f->GetDataType() == ftBoolean;
}
void TAxisBarEh::SetCheckboxes(bool value) { SetAssigned(checkboxes_, value, cvCheckboxes, false); }

// The value is asked of the grid's bar defaults at each read and not copied, so changing them
// reaches each bar that has not set its own. The fallback serves a bar without a grid.
#define KIV_AXISBAR_DEFVALUE(Name, Member, Field, Fallback)              \
  bool TAxisBarEh::Get##Name() const {                                   \
    if (assignedValues_.Contains(Member)) return Field;                  \
    return grid_ ? grid_->GetAxisBarDefValues()->Get##Name() : Fallback; \
  }
KIV_AXISBAR_DEFVALUE(AlwaysShowEditButton, cvAlwaysShowEditButton, alwaysShowEditButton_, false)
KIV_AXISBAR_DEFVALUE(EndEllipsis, cvEndEllipsis, endEllipsis_, false)
KIV_AXISBAR_DEFVALUE(AutoDropDown, cvAutoDropDown, autoDropDown_, false)
KIV_AXISBAR_DEFVALUE(DblClickNextVal, cvDblClickNextVal, dblClickNextVal_, false)
KIV_AXISBAR_DEFVALUE(ToolTips, cvToolTips, toolTips_, false)
KIV_AXISBAR_DEFVALUE(DropDownSizing, cvDropDownSizing, dropDownSizing_, false)
KIV_AXISBAR_DEFVALUE(DropDownShowTitles, cvDropDownShowTitles, dropDownShowTitles_, false)
KIV_AXISBAR_DEFVALUE(HighlightRequired, cvHighlightRequired, highlightRequired_, false)
#undef KIV_AXISBAR_DEFVALUE

void TAxisBarEh::SetAlwaysShowEditButton(bool value) {
  SetAssigned(alwaysShowEditButton_, value, cvAlwaysShowEditButton, false);
}
void TAxisBarEh::SetEndEllipsis(bool value) { SetAssigned(endEllipsis_, value, cvEndEllipsis, false); }
void TAxisBarEh::SetHighlightRequired(bool value) {
  SetAssigned(highlightRequired_, value, cvHighlightRequired, false);
}

// These store without a change signal.
#define KIV_AXISBAR_QUIETSET(Name, Member, Field)                    \
  void TAxisBarEh::Set##Name(bool value) {                           \
    if (!assignedValues_.Contains(Member) || value != Get##Name()) { \
      Field = value;                                                 \
      assignedValues_.Include(Member);                               \
    }                                                                \
  }
// The first set marks the value as the bar's own even when it equals the default; later sets write
// just when the value differs. Callers who need the grid to react must see to that themselves.
KIV_AXISBAR_QUIETSET(AutoDropDown, cvAutoDropDown, autoDropDown_)
KIV_AXISBAR_QUIETSET(DblClickNextVal, cvDblClickNextVal, dblClickNextVal_)
KIV_AXISBAR_QUIETSET(ToolTips, cvToolTips, toolTips_)
KIV_AXISBAR_QUIETSET(DropDownSizing, cvDropDownSizing, dropDownSizing_)
KIV_AXISBAR_QUIETSET(DropDownShowTitles, cvDropDownShowTitles, dropDownShowTitles_)
#undef KIV_AXISBAR_QUIETSET

TTextLayout TAxisBarEh::GetLayout() const {
  if (assignedValues_.Contains(cvLayout)) return layout_;
  return grid_ ? grid_->GetAxisBarDefValues()->GetLayout() : tlTop;
}
void TAxisBarEh::SetLayout(TTextLayout value) { SetAssigned(layout_, value, cvLayout, tlTop); }

TBiDiMode TAxisBarEh::GetBiDiMode() const {
  if (assignedValues_.Contains(cvBiDiMode)) return biDiMode_;
  return grid_ ? grid_->GetBiDiMode() : biDiMode_;
}
void TAxisBarEh::SetBiDiMode(TBiDiMode value) { SetAssigned(biDiMode_, value, cvBiDiMode, bdLeftToRight); }

// Typing makes no sense in cells that show key images, check boxes or graphics, so those types
// default to false. The answer can change when the bar's field or lists change, until a value is
// set.
bool TAxisBarEh::GetTextEditing() const {
  if (assignedValues_.Contains(cvTextEditing)) return textEditing_;
  const TAxisBarEhType type = const_cast<TAxisBarEh*>(this)->GetBarType();
  return type != ctKeyImageList && type != ctCheckboxes && type != ctGraphicData;
}
void TAxisBarEh::SetTextEditing(bool value) {
  // During loading a value equal to the present default is recorded too, because the default rests
  // on GetBarType, which may answer differently once the rest of the bar has been read.
  if (assignedValues_.Contains(cvTextEditing) || value != GetTextEditing() || (grid_ && grid_->IsLoading())) {
    textEditing_ = value;
    assignedValues_.Include(cvTextEditing);
  }
  Changed(false);
}

// By default text is held to the list for lookup and key-list bars, unless OnNotInList is
// assigned: the handler is then expected to deal with text that is not in the list.
bool TAxisBarEh::GetLimitTextToListValues() const {
  if (limitTextToListValuesStored_) return limitTextToListValues_;
  const TAxisBarEhType type = const_cast<TAxisBarEh*>(this)->GetBarType();
  return (type == ctLookupField || type == ctKeyPickList) && !OnNotInList;
}
void TAxisBarEh::SetLimitTextToListValues(bool value) {
  if (!limitTextToListValuesStored_ || value != limitTextToListValues_) {
    SetLimitTextToListValuesStored(true);
    limitTextToListValues_ = value;
  }
}
// The effective value is read before the flag flips. When switching on, the computed default, say
// true for a lookup bar, becomes the kept value. When switching off, the old own value is read and
// rewritten, but the getter computes the default again.
void TAxisBarEh::SetLimitTextToListValuesStored(bool value) {
  if (value == limitTextToListValuesStored_) return;
  const bool def = GetLimitTextToListValues();
  limitTextToListValuesStored_ = value;
  limitTextToListValues_ = def;
}

// ======================= Plain properties =======================

TCellButtonStyleEh TAxisBarEh::GetButtonStyle() const {
  return editButton_ ? editButton_->GetAxisBarButtonStyle() : TCellButtonStyleEh::cbsAuto;
}
void TAxisBarEh::SetButtonStyle(TCellButtonStyleEh value) { GetEditButton()->SetAxisBarButtonStyle(value); }

void TAxisBarEh::SetDisplayFormat(const String& value) {
  if (displayFormat_ == value) return;
  displayFormat_ = value;
  Changed(false);
}
void TAxisBarEh::SetEditMask(const String& value) {
  if (editMask_ == value) return;
  editMask_ = value;
  Changed(false);
}
void TAxisBarEh::SetDropDownWidth(Integer value) {
  if (dropDownWidth_ == value) return;
  dropDownWidth_ = value;
  Changed(false);
}
void TAxisBarEh::SetShowImageAndText(bool value) {
  if (showImageAndText_ == value) return;
  showImageAndText_ = value;
  Changed(false);
}
void TAxisBarEh::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  // True marks all items as changed: hiding or showing one bar moves its neighbours, whereas the
  // setters above concern this bar alone.
  Changed(true);
}
void TAxisBarEh::SetNotInKeyListIndex(Integer value) {
  if (notInKeyListIndex_ == value) return;
  notInKeyListIndex_ = value;
  if (grid_) grid_->Invalidate();
}

TStrings* TAxisBarEh::GetPickList() {
  if (!pickList_) pickList_ = std::make_unique<TStringList>();
  return pickList_.get();
}
// Null drops the list, and the next GetPickList makes an empty one; a pointer taken from the
// getter earlier is then dead. Another list is copied in, so the caller keeps its own.
void TAxisBarEh::SetPickList(TStrings* value) {
  if (!value) {
    pickList_.reset();
    return;
  }
  GetPickList()->Assign(value);
}
TStrings* TAxisBarEh::GetKeyList() {
  if (!keyList_) {
    keyList_ = std::make_unique<TStringList>();
    // Keys are matched by exact case, so "a" and "A" can stand for two different entries.
    keyList_->SetCaseSensitive(true);
  }
  return keyList_.get();
}
void TAxisBarEh::SetKeyList(TStrings* value) {
  if (!value) {
    keyList_.reset();
    return;
  }
  GetKeyList()->Assign(value);
  if (grid_) grid_->Invalidate();
}

// The link is taken off the old list before the new one is stored, or the old list would go on
// reporting to this bar. One link object serves all lists in turn. The list is not owned, so the
// grid asks to be told when it is freed.
void TAxisBarEh::SetImageList(TCustomImageList* value) {
  if (imageList_) imageList_->UnRegisterChanges(imageChangeLink_.get());
  imageList_ = value;
  if (value) {
    if (!imageChangeLink_) {
      imageChangeLink_ = std::make_unique<TChangeLink>();
      imageChangeLink_->OnChange = TNotifyEvent(this, &TAxisBarEh::ImageListChange);
    }
    value->RegisterChanges(imageChangeLink_.get());
    if (grid_) value->FreeNotification(grid_);
  }
  if (grid_) grid_->Invalidate();
}

void TAxisBarEh::ImageListChange(TObject* sender) {
  // A notice from a list other than the present one is ignored, and a change of images needs a
  // repaint but no layout.
  if (sender == imageList_ && grid_) grid_->Invalidate();
}

void TAxisBarEh::SetPopupMenu(TPopupMenu* value) {
  if (popupMenu_ == value) return;
  popupMenu_ = value;
  // The bar is no component and cannot receive free notifications, so the grid asks for them in
  // its place.
  if (value && grid_) value->FreeNotification(grid_);
}

// The cell editor's button, while the editor edits this bar.
namespace {
// The grid has a single inplace editor that serves its bars in turn, so its existence proves
// little. It counts for this bar only in editor mode and while it is set to this very bar;
// otherwise the result is null.
TDBAxisGridInplaceEdit* EditorOfBar(const TAxisBarEh* bar) {
  TCustomDBAxisGridEh* grid = bar->GetGrid();
  auto* editor = grid ? dynamic_cast<TDBAxisGridInplaceEdit*>(grid->GetInplaceEditor()) : nullptr;
  return editor && grid->GetEditorMode() && editor->GetBar() == bar ? editor : nullptr;
}
}  // namespace

bool TAxisBarEh::GetEditButtonPressed() const {
  TDBAxisGridInplaceEdit* editor = EditorOfBar(this);
  return editor && editor->GetEditButtonPressed();
}
void TAxisBarEh::SetEditButtonPressed(bool value) {
  if (TDBAxisGridInplaceEdit* editor = EditorOfBar(this)) editor->SetEditButtonPressed(value);
}

// Buttons of their own width are 3/2 as high as the narrowest of them, at least the grid's button height
// and at most its row height; buttons of default width take the grid's button height. A grid that keeps
// no button height (0) gives them a row's height rather than none: a button of no height cannot be seen
// or pressed.
Integer TAxisBarEh::CalcEditButtonHeight() {
  if (!grid_) return 0;
  const Integer rowHeight = grid_->GetDefaultRowHeight();
  const Integer gridHeight = grid_->GetInplaceEditorButtonHeight();
  // Members are read directly so that measuring creates no buttons. Width 0 means that the button
  // has no width of its own.
  bool anyWidth = editButton_ && editButton_->GetWidth() != 0;
  Integer h = editButton_ ? RoundInt(editButton_->GetWidth() * 3 / 2.0) : 0;
  for (Integer i = 0; editButtons_ && i < editButtons_->GetCount(); ++i) {
    const Integer width = editButtons_->GetEditButton(i)->GetWidth();
    anyWidth = anyWidth || width != 0;
    h = std::min(h, RoundInt(width * 3 / 2.0));
  }
  const Integer height = !anyWidth ? gridHeight : h < gridHeight ? gridHeight : std::min(h, rowHeight);
  return height > 0 ? height : rowHeight;
}
// The bar's own width wins over the grid's, and the library default serves a bar without a grid. A
// negative width is treated like 0.
Integer TAxisBarEh::GetInplaceEditorButtonWidth() {
  return editButton_ && editButton_->GetWidth() > 0
             ? editButton_->GetWidth()
             : (grid_ ? grid_->GetInplaceEditorButtonWidth() : DefaultEditButtonWidthEh());
}
// Hidden buttons take no room. If the main button takes 17 and one further visible button 20, the
// sum is 37, or 38 when a separator is drawn for the further one.
Integer TAxisBarEh::EditButtonsWidth() {
  Integer width = GetEditButton()->GetVisible() ? GetInplaceEditorButtonWidth() : 0;
  // A further button of no width of its own takes the default, not the main button's width; flat
  // buttons drawn without themes keep a separator line each.
  const Integer separator = grid_ && grid_->GetFlat() && !ThemesEnabledEh() ? 1 : 0;
  for (Integer i = 0; editButtons_ && i < editButtons_->GetCount(); ++i) {
    TEditButtonEh* b = editButtons_->GetEditButton(i);
    if (b->GetVisible()) width += EditButtonWidth(b) + separator;
  }
  return width;
}
bool TAxisBarEh::InCellButtonsBoxVisible() { return GetBarType() == ctGraphicData && !GetTextEditing(); }
Integer TAxisBarEh::GetCellHeight(Integer row) { return grid_ ? grid_->GetRowHeights(row) : 0; }

TDataSet* TAxisBarEh::GetListDataSet() const {
  TDataSource* source = GetDropDownListSource();
  return source ? source->GetDataSet() : nullptr;
}

// The box is made on demand and then belongs to the bar, whose destructor deletes it. A missing
// factory throws, while a factory that returns null leaves nothing cached, so the next call asks
// it again.
TCustomForm* TAxisBarEh::GetDataListBox() {
  if (dataListBox_) return dataListBox_;
  TDataListBoxFactoryEh factory = GetDataListBoxFactoryEh();
  if (!factory)
    throw EInvalidGridOperationEh(
        u"The data-list drop-down needs the data grid library: its box factory is not registered");
  dataListBox_ = factory(this);
  if (dataListBox_) dataListBox_->SetName(u"DropDownBox");
  return dataListBox_;
}

void TAxisBarEh::ListSourceChanged(TDataSource* source) {
  // The settings keep the source without owning it: the grid hears when it goes.
  if (source && grid_) source->FreeNotification(grid_);
}

TCustomDBAxisGridEh* TAxisBarEh::GetLookupGrid() {
  // Tested first because GetDataListBox throws without a factory: a caller who merely asks gets
  // null, or 0 from GetLookupGridOptions. With a factory registered, asking creates the box.
  if (!dataListBox_ && !GetDataListBoxFactoryEh()) return nullptr;
  auto* list = dynamic_cast<IAxisGridDataListEh*>(GetDataListBox());
  return list ? list->GetListGrid() : nullptr;
}

Integer TAxisBarEh::GetLookupGridOptions() {
  if (!dataListBox_ && !GetDataListBoxFactoryEh()) return 0;
  auto* list = dynamic_cast<IAxisGridDataListEh*>(GetDataListBox());
  return list ? list->GetListOptions() : 0;
}

void TAxisBarEh::SetLookupGridOptions(Integer options) {
  if (!dataListBox_ && !GetDataListBoxFactoryEh()) return;
  if (auto* list = dynamic_cast<IAxisGridDataListEh*>(GetDataListBox())) list->SetListOptions(options);
}

// Only a dataset that keeps its rows itself gives its values: walking any other dataset would move the
// record being edited in the cell.
void TAxisBarEh::FillMRUAutogenItems(TMRUListEh* /*sender*/, TStrings* autogenItems) {
  // A missing field, a dataset of another kind or a closed one leaves autogenItems as it was. The
  // cast of a null dataset gives null, so memTable being set also proves that dataSet is.
  TField* field = GetField();
  TDataSet* dataSet = field ? field->GetDataSet() : nullptr;
  auto* memTable = dynamic_cast<IMemTableEh*>(dataSet);
  if (!memTable || !dataSet->GetActive()) return;
  // Held in a local until the copying is done, because list below is a bare pointer obtained from
  // it.
  std::shared_ptr<IMemTableDataFieldValueListEh> values =
      memTable->CreateFieldValueList(field->GetFieldName());
  TStrings* list = values ? values->GetValues() : nullptr;
  if (!list) return;
  // The batch keeps listeners quiet until all values are in, and the guard closes it even when an
  // Add throws.
  autogenItems->BeginUpdate();
  auto endUpdate = MakeScopeExit([autogenItems] { autogenItems->EndUpdate(); });
  autogenItems->Clear();
  for (Integer i = 0; i < list->GetCount(); ++i) autogenItems->Add(list->Get(i));
}

// ======================= Assign and defaults =======================

void TAxisBarEh::Assign(TPersistent* source) {
  // Another kind of source is left to the base class. For a bar, the collection's update batch
  // turns the many Changed calls below into one notice at the end, and the guard ends it on an
  // exception too.
  auto* src = dynamic_cast<TAxisBarEh*>(source);
  if (!src) return TCollectionItem::Assign(source);
  TCollection* owner = GetCollection();
  if (owner) owner->BeginUpdate();
  auto end = MakeScopeExit([owner] {
    if (owner) owner->EndUpdate();
  });
  // Defaults come first so that values this bar had set, and the source has not, do not survive
  // the copy. The name follows, as the field it binds supplies several of the defaults.
  RestoreDefaults();
  SetFieldName(src->GetFieldName());
  const TAxisBarEhValues theirs = src->GetAssignedValues();
  // Only what the source set itself is copied as set; the rest keeps following the grid's defaults.
  if (theirs.Contains(cvColor)) SetColor(src->color_);
  if (theirs.Contains(cvFont)) SetFont(src->font_.get());
  if (theirs.Contains(cvImeMode)) SetImeMode(src->imeMode_);
  if (theirs.Contains(cvImeName)) SetImeName(src->imeName_);
  // Goes past SetAlignment, which on a default bar would write into the dataset's field; copying
  // one bar must not change what other views of that field show. Read-only is copied the same way.
  if (theirs.Contains(cvAlignment)) SetAssigned(alignment_, src->alignment_, cvAlignment, taLeftJustify);
  if (theirs.Contains(cvReadOnly)) SetAssigned(readonly_, src->readonly_, cvReadOnly, false);
  caseInsensitiveTextSearch_ = src->caseInsensitiveTextSearch_;
  // Lookup settings are replaced if this bar has none or if its own are of the stored kind;
  // otherwise the present ones stay.
  if (!lookupParams_ || lookupParams_->LookupDataIsStored())
    AssignPart(lookupParams_, src->lookupParams_, &TAxisBarEh::GetLookupParams);
  if (src->limitTextToListValuesStored_) SetLimitTextToListValues(src->limitTextToListValues_);
  title_->Assign(src->title_.get());
  dropDownRows_ = src->dropDownRows_;
  // SetButtonStyle creates the main edit button, so it is called only when the styles differ.
  if (src->GetButtonStyle() != GetButtonStyle()) SetButtonStyle(src->GetButtonStyle());
  SetPickList(src->pickList_.get());
  SetPopupMenu(src->popupMenu_);
  if (theirs.Contains(cvWordWrap)) SetWordWrap(src->wordWrap_);
  if (theirs.Contains(cvEndEllipsis)) SetEndEllipsis(src->endEllipsis_);
  dropDownWidth_ = src->dropDownWidth_;
  if (theirs.Contains(cvLookupDisplayFields)) SetLookupDisplayFields(src->lookupDisplayFields_);
  if (theirs.Contains(cvAutoDropDown)) SetAutoDropDown(src->autoDropDown_);
  if (theirs.Contains(cvAlwaysShowEditButton)) SetAlwaysShowEditButton(src->alwaysShowEditButton_);
  SetKeyList(src->keyList_.get());
  if (theirs.Contains(cvCheckboxes)) SetCheckboxes(src->checkboxes_);
  increment_ = src->increment_;
  if (theirs.Contains(cvToolTips)) SetToolTips(src->toolTips_);
  tag_ = src->tag_;
  SetVisible(src->visible_);
  // The setter is used, and not a plain copy, so that this bar registers its own change link with
  // the shared list.
  SetImageList(src->imageList_);
  notInKeyListIndex_ = src->notInKeyListIndex_;
  if (theirs.Contains(cvDblClickNextVal)) SetDblClickNextVal(src->dblClickNextVal_);
  if (theirs.Contains(cvDropDownSizing)) SetDropDownSizing(src->dropDownSizing_);
  if (theirs.Contains(cvDropDownShowTitles)) SetDropDownShowTitles(src->dropDownShowTitles_);
  if (theirs.Contains(cvLayout)) SetLayout(src->layout_);
  if (theirs.Contains(cvHighlightRequired)) SetHighlightRequired(src->highlightRequired_);
  if (theirs.Contains(cvTextEditing)) SetTextEditing(src->textEditing_);
  OnNotInList = src->OnNotInList;
  OnUpdateData = src->OnUpdateData;
  // The sources are passed as their raw members, so copying does not make parts in the source bar;
  // the getters serve to make the matching part here.
  AssignPart(editButton_, src->editButton_, &TAxisBarEh::GetEditButton);
  AssignPart(editButtons_, src->editButtons_, &TAxisBarEh::GetEditButtons);
  AssignPart(cellButtons_, src->cellButtons_, &TAxisBarEh::GetCellButtons);
  AssignPart(dropDownBox_, src->dropDownBox_, &TAxisBarEh::GetDropDownBox);
  AssignPart(mruList_, src->mruList_, &TAxisBarEh::GetMRUList);
  SetDisplayFormat(src->displayFormat_);
  SetEditMask(src->editMask_);
  SetShowImageAndText(src->showImageAndText_);
}

void TAxisBarEh::RestoreDefaults() {
  // Remembered before the marks are cleared: losing an own font can alter sizes beyond this bar,
  // so all items are then signalled as changed.
  const bool hadFont = assignedValues_.Contains(cvFont);
  title_->RestoreDefaults();
  // Must come before RefreshDefaultFont, which does nothing while cvFont is still marked.
  assignedValues_ = TAxisBarEhValues();
  RefreshDefaultFont();
  pickList_.reset();
  if (editButton_) editButton_->SetAxisBarButtonStyle(TCellButtonStyleEh::cbsAuto);
  Changed(hadFont);
  keyList_.reset();
}

// ======================= Rights and writing =======================

bool TAxisBarEh::BarCanModify() {
  bool result = true;
  if (grid_ &&
      (grid_->GetReadOnly() || !grid_->GetDataLink()->GetActive() || grid_->GetDataLink()->GetReadOnly()))
    result = false;
  if (GetReadOnly()) result = false;
  TField* keyField = GetField();
  if (LookupActive()) {
    const TFieldsArrEh& keys = lookupParams_->GetKeyFields();
    // A lookup bar writes its key fields and not the field it shows, so these must be writable.
    // FieldsCanModifyEh judges them together and the first then stands for them in the tests
    // below; with no key fields the answer is no.
    keyField = keys.empty() ? nullptr : keys[0];
    if (result) result = !keys.empty() && FieldsCanModifyEh(keys);
  }
  if (!keyField) result = false;
  if (result) {
    result = keyField->CanModify();
    if (result) {
      // Ordinary fields, and blobs with an OnSetText handler to take the text, need just the
      // grid's consent. Other blobs can be edited only as memo text, and only in a grid that draws
      // memos as text.
      if (!keyField->IsBlob() || keyField->OnSetText)
        result = grid_ ? grid_->IsDataEditAllowed() : true;
      else
        result = grid_ && grid_->GetDrawMemoText() && IsMemoFieldTypeEh(keyField->GetDataType()) &&
                 grid_->IsDataEditAllowed();
    }
  }
  return result;
}

bool TAxisBarEh::CanModify(bool tryEdit) {
  bool result = BarCanModify();
  if (TAxisColCellParamsEh* params = CheckCellParams()) {
    FillColCellParams(params);
    // Replaces the plain GetReadOnly value from FillColCellParams with the full verdict.
    // GetColCellParams may then change it either way, so an override can lock a single cell or
    // open one.
    params->ReadOnly = !result;
    GetColCellParams(true, params);
    result = !params->ReadOnly;
  }
  // Asking with tryEdit has a lasting effect: the dataset enters edit state and is marked as
  // modified. Edit may leave it out of that state, so the outcome is read back instead of assumed.
  if (tryEdit && result && grid_) {
    grid_->GetDataLink()->Edit();
    result = grid_->GetDataLink()->GetEditing();
    if (result) grid_->GetDataLink()->Modified();
  }
  return result;
}

// Asks whether the value can be edited in principle, without the per-cell step and without
// starting an edit. Calculated fields have nowhere to store a value. A lookup field is judged by
// its keys: with key fields "Id;Region", one read-only key is enough to refuse.
bool TAxisBarEh::CanEditValue() {
  if (!visible_ || GetReadOnly() || !grid_ || !grid_->GetDataLink()->GetActive()) return false;
  if (LookupActive()) return !GetReadOnly();
  TField* f = GetField();
  if (!f || f->GetFieldKind() == fkCalculated) return false;
  if (f->GetFieldKind() == fkLookup && !f->GetKeyFields().empty()) {
    if (f->GetReadOnly() || !f->GetDataSet()) return false;
    std::vector<TField*> keys;
    f->GetDataSet()->GetFieldList(keys, f->GetKeyFields());
    for (TField* k : keys)
      if (k->GetReadOnly()) return false;
  }
  return true;
}

// Describes the bar's cell for the current record. The caller owns params; Col and Row are filled
// in only when there is a grid.
void TAxisBarEh::FillColCellParams(TAxisColCellParamsEh* params) {
  if (grid_) grid_->GetBarCell(this, params->Col, params->Row);
  params->State = TGridDrawState();
  params->Font = grid_ ? grid_->GetDummiFont() : nullptr;
  // The bar's font is copied into a scratch font of the grid, so that GetColCellParams can restyle
  // it for one cell without changing the bar. The scratch font is shared, hence its content lasts
  // only until the next fill.
  if (params->Font) params->Font->Assign(GetFont());
  params->Background = GetColor();
  params->Alignment = GetAlignment();
  params->ImageIndex = GetImageIndex();
  params->Text = DisplayText();
  params->CheckboxState = GetCheckboxState();
  params->ReadOnly = GetReadOnly();
  params->TextEditing = GetTextEditing();
  params->BlankCell = false;
  params->TextIsLink = params->ImageIsLink = cellDataIsLink_;
  params->axisBarIndex_ = GetIndex();
}

// Takes the answers that do not depend on the record, so that painting many rows asks for them
// once. The snapshot does not follow later changes, so it has to be taken anew after the bar, the
// field or the rights change.
TAxisBarCellConstantsEh TAxisBarEh::CellConstants() {
  TAxisBarCellConstantsEh c;
  c.Alignment = GetAlignment();
  c.TextEditing = GetTextEditing();
  c.IsLink = cellDataIsLink_;
  c.CanModify = BarCanModify();
  c.ReadsImageIndex = GetImageList() != nullptr;
  c.ReadsCheckbox = GetCheckboxes();
  return c;
}

// Reads just what varies by record and takes the rest from the snapshot. Image index and check
// state are fetched only if the bar uses them, with -1 and cbUnchecked otherwise. Position, state,
// font and background are not set here and must come from the caller.
void TAxisBarEh::FillPaintedCellParams(TAxisColCellParamsEh* params, const TAxisBarCellConstantsEh& c) {
  params->Alignment = c.Alignment;
  params->ImageIndex = c.ReadsImageIndex ? GetImageIndex() : -1;
  params->Text = DisplayText();
  params->CheckboxState = c.ReadsCheckbox ? GetCheckboxState() : cbUnchecked;
  params->ReadOnly = !c.CanModify;
  params->TextEditing = c.TextEditing;
  params->BlankCell = false;
  params->TextIsLink = params->ImageIsLink = c.IsLink;
  params->axisBarIndex_ = GetIndex();
}

// Underlines a link under the mouse. The cell must be the hot one, and the mouse must also lie
// within its rectangle. The style is changed in params->Font, which therefore must not be the
// bar's own font.
void TAxisBarEh::GetColCellParams(bool, TAxisColCellParamsEh* params) {
  if (!grid_ || !params->Font) return;
  const TGridCoord hot = grid_->GetHotTrackCell();
  if (hot.X == params->Col && hot.Y == params->Row && params->TextIsLink &&
      grid_->IsMouseInRect(params->GetCellRect())) {
    TFontStyles style = params->Font->GetStyle();
    style.Include(fsUnderline);
    params->Font->SetStyle(style);
  }
}

void TAxisBarEh::UpdateDataValues(const String& text, const Variant& value, bool useText) {
  if (!grid_) return;
  TAxisGridDataLinkEh* link = grid_->GetDataLink();
  // Only the call that raised the flag lowers it. A handler that writes through another bar comes
  // back here with the flag already up and leaves it up, so the outer write stays covered until
  // its end.
  const bool raised = !link->InUpdateData();
  if (raised) link->SetInUpdateData(true);
  auto lower = MakeScopeExit([link, raised] {
    if (raised) link->SetInUpdateData(false);
  });
  String t = text;
  Variant v = value;
  bool handled = false;
  // The handler works on local copies, so the caller's text and value stay as they were. Setting
  // handled makes it responsible for the whole write, including the recent-values list.
  if (OnUpdateData) OnUpdateData(this, t, v, useText, handled);
  if (handled) return;
  TField* f = GetField();
  // A chosen lookup value is a key, so it goes into the key fields and not into the field shown.
  // Typed text does not take this way; it is written to the bar's own field below.
  if (!useText && LookupActive()) {
    SetFieldsValuesEh(grid_->GetDataLink()->GetDataSet(), lookupParams_->GetKeyFieldNames(), v);
    return;
  }
  if (!f) return;
  if (!useText)
    f->SetAsVariant(v);
  else if (grid_->GetDrawMemoText() && IsMemoFieldTypeEh(f->GetDataType()))
    f->SetAsString(t);
  else
    f->SetText(t);
  // Runs after the write, so text that the field refused with an exception is not remembered.
  if (mruList_ && mruList_->GetActive() && mruList_->GetAutoAdd() && grid_->InplaceEditorVisible())
    mruList_->Add(t);
}

// The text is passed as a variant as well, so an OnUpdateData handler can use either form.
void TAxisBarEh::SetValueAsText(const String& value) { UpdateDataValues(value, Variant(value), true); }

// readOnly is pure output; what the caller put in is overwritten. With AutoEdit off, a drop-down
// may change the value only if the dataset is already being edited, though CanModify allows it.
void TAxisBarEh::CheckDropDownReadOnly(bool& readOnly) {
  readOnly = !CanModify(false);
  if (readOnly || !grid_) return;
  TDataSource* source = grid_->GetDataSource();
  if (!grid_->GetDataLink()->GetEditing() && source && !source->GetAutoEdit()) readOnly = true;
}
void TAxisBarEh::SetValueAsVariant(const Variant& value) { UpdateDataValues(String(), value, false); }
Variant TAxisBarEh::GetVarValue() {
  TField* f = GetField();
  return f ? f->GetAsVariant() : Variant();
}
// Writes through text even though GetVarValue reads a variant, so the field's own text conversion
// applies and a null arrives as an empty string.
void TAxisBarEh::SetVarValue(const Variant& value) { SetValueAsText(VarToStr(value)); }

// ======================= TBaseColumnEh =======================

bool TBaseColumnEh::GetAutoFitColWidth() const { throw EAbstractError(u"Abstract Error"); }
// This class keeps no widths; each derived column must supply these members, and one left out
// shows itself as an exception at its first use.
Integer TBaseColumnEh::GetWidth() const { throw EAbstractError(u"Abstract Error"); }
Integer TBaseColumnEh::GetMinWidth() const { throw EAbstractError(u"Abstract Error"); }
Integer TBaseColumnEh::GetMaxWidth() const { throw EAbstractError(u"Abstract Error"); }
void TBaseColumnEh::SetAutoFitColWidth(bool) { throw EAbstractError(u"Abstract Error"); }
void TBaseColumnEh::SetMaxWidth(Integer) { throw EAbstractError(u"Abstract Error"); }
void TBaseColumnEh::SetMinWidth(Integer) { throw EAbstractError(u"Abstract Error"); }
void TBaseColumnEh::SetWidth(Integer) { throw EAbstractError(u"Abstract Error"); }

// ======================= The collection =======================

TGridAxisBarsEh::TGridAxisBarsEh(TCustomDBAxisGridEh* grid, TClass barClass)
    : TCollection(barClass), grid_(grid) {}

// The grid may name another object as the owner of its bars; without one the grid itself is the
// owner, and null remains when there is neither.
TPersistent* TGridAxisBarsEh::GetOwner() const {
  if (grid_ && grid_->GetAxisBarOwner()) return grid_->GetAxisBarOwner();
  return grid_;
}

// The grid's layout is held until the bars are replaced, so it is not laid out with half of them.
// EndLayout must match BeginLayout even if the copy throws, or the grid would stay frozen.
void TGridAxisBarsEh::Assign(TPersistent* source) {
  if (!grid_) return TCollection::Assign(source);
  grid_->BeginLayout();
  TryFinally([&] { TCollection::Assign(source); }, [this] { grid_->EndLayout(); });
}

// The first bar speaks for all, so stored and unstored bars must not be mixed. An empty collection
// counts as csDefault.
TDBGridBarsState TGridAxisBarsEh::GetState() const {
  return GetCount() > 0 && GetAxisBar(0)->GetStored() ? csCustomized : csDefault;
}

// Clearing is enough to reach csDefault, as an empty collection has that state.
void TGridAxisBarsEh::SetState(TDBGridBarsState value) {
  if (value == GetState()) return;
  if (value == csCustomized)
    RebuildBars();
  else
    Clear();
}

// The constructor marks a bar as stored, so the mark is taken off here; this is what keeps
// GetState at csDefault for bars derived from the dataset.
TAxisBarEh* TGridAxisBarsEh::AddDefaultBar() {
  TAxisBarEh* bar = Add();
  bar->SetStored(false);
  return bar;
}

// The bars added are stored ones, so an empty collection becomes customized. Without
// deleteExisting they are appended, and a field that already has a bar gets a second one. With no
// dataset at hand, deleteExisting still empties the collection.
void TGridAxisBarsEh::AddAllBars(bool deleteExisting) {
  TDataSource* source = grid_ ? grid_->GetDataSource() : nullptr;
  if (source && source->GetDataSet()) {
    grid_->BeginLayout();
    TryFinally(
        [&] {
          if (deleteExisting) Clear();
          std::vector<TField*> fields;
          grid_->FillFieldList(fields);
          for (TField* f : fields) Add()->SetFieldName(f->GetFieldName());
        },
        [this] { grid_->EndLayout(); });
  } else if (deleteExisting) {
    Clear();
  }
}

void TGridAxisBarsEh::RestoreDefaults() {
  BeginUpdate();
  TryFinally(
      [this] {
        for (Integer i = 0; i < GetCount(); ++i) GetAxisBar(i)->RestoreDefaults();
      },
      [this] { EndUpdate(); });
}

TAxisBarEh* TGridAxisBarsEh::FindBarByName(const String& columnName) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetAxisBar(i)->GetName() == columnName) return GetAxisBar(i);
  return nullptr;
}

// Appends to the list without clearing it, so names from several collections can be gathered in
// one.
void TGridAxisBarsEh::GetBarNames(TStrings* list) const {
  for (Integer i = 0; i < GetCount(); ++i) list->Add(GetAxisBar(i)->GetName());
}

// Compares addresses alone and does not look into axisBar, so a pointer whose bar may already be
// gone can be asked about.
bool TGridAxisBarsEh::CheckItemInList(TObject* axisBar) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetItem(i) == axisBar) return true;
  return false;
}

// Lookup settings rest on the dataset's fields, so each bar checks its own again when the dataset
// opens or closes.
void TGridAxisBarsEh::ActiveChanged() {
  for (Integer i = 0; i < GetCount(); ++i) GetAxisBar(i)->RefreshLookupState();
}

void TGridAxisBarsEh::Notify(TCollectionItem* item, TCollectionNotification action) {
  auto* bar = static_cast<TAxisBarEh*>(item);
  if (action == cnExtracting || action == cnDeleting) {
    // Removal is handled at extraction alone, so the grid is told once although cnDeleting also
    // passes here. The grid hears of it before listeners do, and the bar still exists at that
    // point.
    if (grid_ && action == cnExtracting) {
      grid_->AxisBarDeleting(bar);
      // The visible list must not keep a bar that is going away.
      if (grid_->GetVisibleAxisBars()) grid_->GetVisibleAxisBars()->Remove(bar);
    }
    if (action == cnExtracting) BarListChanged(bar, 1);
  } else {
    BarListChanged(bar, 0);
    // A new bar lays the grid out, unless a batch of changes is under way.
    if (grid_ && GetUpdateCount() == 0) grid_->LayoutChanged();
  }
}

// The stream format stores components, and a collection is none. This wrapper publishes the
// collection as its single property, whose name must stay as it is for saved bars to be readable.
void TColumnsWrapper::Published(TPropBuilder<TColumnsWrapper>& p) {
  p.Object(u"AxisBars", &TColumnsWrapper::GetAxisBars, &TColumnsWrapper::SetAxisBars);
}

void TColumnsWrapper::SetAxisBars(TGridAxisBarsEh* value) {
  if (axisBars_ && value) axisBars_->Assign(value);
}

void TGridAxisBarsEh::SaveToStream(TStream* s) {
  TColumnsWrapper wrapper(nullptr);
  // The wrapper refers to the collection directly; going through SetAxisBars would call Assign,
  // which needs a collection already in place.
  wrapper.SetAxisBarsRef(this);
  s->WriteComponent(&wrapper);
}

// Reads into a separate collection first and copies it over at the end. If the stream is damaged,
// ReadComponent throws and the present bars stay as they were. The grid makes the collection, so
// the bars read are of the class that it uses.
void TGridAxisBarsEh::LoadFromStream(TStream* s) {
  if (!grid_) throw EInvalidGridOperationEh(u"Bars without a grid cannot be loaded");
  std::unique_ptr<TGridAxisBarsEh> read(grid_->CreateAxisBars());
  TColumnsWrapper wrapper(nullptr);
  wrapper.SetAxisBarsRef(read.get());
  // Read bars must not lay out the grid half-way: their collection has no grid until assigned.
  read->grid_ = nullptr;
  s->ReadComponent(&wrapper);
  read->grid_ = grid_;
  // The bars were read without a grid and hold just their field names; copying them into this
  // collection binds the names to the dataset.
  Assign(read.get());
}

// fmCreate replaces an existing file of that name.
void TGridAxisBarsEh::SaveToFile(const String& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

void TGridAxisBarsEh::LoadFromFile(const String& fileName) {
  // Opened for reading alone, so a write-protected file can be loaded too; a missing one throws
  // before any bar is touched.
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(&stream);
}
