// The lookup combo box: the key and its text, resolving both sides, searching typed text, the list
// filter, posting the key, and the drop-down with the keys and the mouse that reach it.
#include "gridlib/lookups/DBLookupComboEh.h"

#include <algorithm>

#include "platform/controls/Dialogs.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// The text shown for a list record. Memo fields give their string instead of their display text,
// and a missing field gives an empty text.
String LookupFieldTextEh(TField* field) {
  if (!field) return String();
  const TFieldType type = field->GetDataType();
  if (type == ftMemo || type == ftWideMemo) return field->GetAsString();
  return field->GetDisplayText();
}

// Keys compare equal only when they are: a comparison that cannot be made counts as a difference.
bool SameKeyEh(const Variant& a, const Variant& b) {
  try {
    return VarEqualsEh(a, b);
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

// ======================= Links =======================

namespace DBLookupComboEh {

void TListSourceLinkEh::ActiveChanged() {
  if (box_) box_->UpdateListFields();
}

void TListSourceLinkEh::LayoutChanged() {
  if (box_) box_->UpdateListFields();
}

// A data change rereads the key's text but does not resolve the fields again, unlike the two
// notifications above.
void TListSourceLinkEh::DataSetChanged() {
  if (box_) box_->ListLinkDataChanged();
}

}  // namespace DBLookupComboEh

// ======================= Construction =======================

TCustomDBLookupComboboxEh::TCustomDBLookupComboboxEh(TComponent* owner)
    : TCustomDBEditEh(owner),
      dropDownBox_(std::make_unique<TLookupComboboxDropDownBoxEh>(this)),
      listLink_(std::make_unique<DBLookupComboEh::TListSourceLinkEh>(this)),
      lookupSource_(std::make_unique<TDataSource>(nullptr)) {
  SetMainEditButton(new TVisibleEditButtonEh(this, 0));
  // A key may consist of several fields, and UpdateDataFields hands the link their names joined by
  // semicolons.
  GetDataLink()->SetMultiFields(true);
  // The data side is resolved again whenever the data source's dataset opens or closes.
  chainedActiveChange_ = GetDataLink()->OnActiveChange;
  GetDataLink()->OnActiveChange = TNotifyEvent(this, &TCustomDBLookupComboboxEh::DataLinkActiveChanged);
}

// The events are copied to the grid on each call, not just on creation, so a handler given to the
// box later takes effect the next time the list is asked for.
TPopupDataGridBoxEh* TCustomDBLookupComboboxEh::GetDataList() {
  // Made on first need, as the other drop-downs are: a window made before its box has a parent is
  // never mapped on some desktops.
  if (!dataList_) {
    dataList_ = new TPopupDataGridBoxEh(this);
    dataList_->SetName(u"DropDownBox");
    dataList_->SetVisible(false);
    // Notification clears dataList_ when the list goes before the box does.
    dataList_->FreeNotification(this);
    dataList_->GetInnerDataGrid()->OnMouseCloseUp =
        TCloseUpEventEh(this, &TCustomDBLookupComboboxEh::ListMouseCloseUp);
  }
  TPopupInnerDataGridEh* grid = dataList_->GetInnerDataGrid();
  grid->OnCheckButton = OnDropDownBoxCheckButton;
  grid->OnDrawColumnCell = OnDropDownBoxDrawColumnCell;
  grid->OnGetCellParams = OnDropDownBoxGetCellParams;
  grid->OnSortMarkingChanged = OnDropDownBoxSortMarkingChanged;
  grid->OnTitleBtnClick = OnDropDownBoxTitleBtnClick;
  return dataList_;
}

TCustomDBLookupComboboxEh::~TCustomDBLookupComboboxEh() {
  // Set before anything else: the calls below can come back into the box, and this flag keeps them
  // from reading data or resolving fields again.
  destroying_ = true;
  // CloseUp can run user handlers, and an exception leaving a destructor would end the program.
  RunReportingFailure(this, [this] { CloseUp(false); });
  listLink_->Detach();
  listLink_->SetDataSource(nullptr);
  // The link gets back the handler the constructor took over, so it no longer calls into this box.
  GetDataLink()->OnActiveChange = chainedActiveChange_;
  if (listSource_) listSource_->RemoveFreeNotification(this);
  if (TDataSource* source = dropDownBox_->GetListSource()) source->RemoveFreeNotification(this);
}

void TCustomDBLookupComboboxEh::Notification(TComponent* component, TOperation operation) {
  TCustomDBEditEh::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == dataList_) dataList_ = nullptr;
  // The tests are separate rather than alternatives because one data source can serve both as the
  // box's list source and as the drop-down's.
  if (component == listSource_) {
    listSource_ = nullptr;
    if (!destroying_) UpdateListSource();
  }
  if (component == dropDownBox_->GetListSource()) {
    dropDownBox_->SetListSource(nullptr);
    if (!destroying_) GetDataLink()->Reset();
  }
}

// ======================= Settings =======================

void TCustomDBLookupComboboxEh::SetDataField(const String& value) {
  if (value == dataFieldName_) return;
  // The box keeps its own name, as the link is given the names of the key fields, which differ for
  // a lookup field.
  dataFieldName_ = value;
  UpdateDataFields();
}

void TCustomDBLookupComboboxEh::SetDataSource(TDataSource* value) {
  TCustomDBEditEh::SetDataSource(value);
  UpdateDataFields();
}

void TCustomDBLookupComboboxEh::SetKeyField(const String& value) {
  // In lookup mode the key field and the list source come from the lookup field. The test comes
  // before the comparison, so even setting the same value raises.
  if (lookupMode_) DatabaseError(u"Property already defined by lookup field", this);
  if (value == keyFieldName_) return;
  keyFieldName_ = value;
  UpdateListFields();
}

void TCustomDBLookupComboboxEh::SetListField(const String& value) {
  if (value == listFieldName_) return;
  listFieldName_ = value;
  UpdateListFields();
}

void TCustomDBLookupComboboxEh::SetListFieldIndex(Integer value) {
  if (value == listFieldIndex_) return;
  listFieldIndex_ = value;
  UpdateListFields();
}

void TCustomDBLookupComboboxEh::SetListSource(TDataSource* value) {
  if (lookupMode_) DatabaseError(u"Property already defined by lookup field", this);
  if (value == listSource_) return;
  if (listSource_) listSource_->RemoveFreeNotification(this);
  listSource_ = value;
  if (listSource_) listSource_->FreeNotification(this);
  UpdateListSource();
}

void TCustomDBLookupComboboxEh::SetStyle(TDBLookupComboboxEhStyle value) {
  style_ = value;
  UpdateEditReadOnly();
}

// Clears the binding in one go. With keyTextIndependent_ set and locked, the setters skip their
// text updates in between; the flag is worked out anew at the end.
void TCustomDBLookupComboboxEh::ClearDataProps() {
  keyTextIndependent_ = true;
  lockUpdateKeyTextIndependent_ = true;
  {
    auto unlock = MakeScopeExit([this] { lockUpdateKeyTextIndependent_ = false; });
    // Data source and data field go first: without them UpdateDataFields leaves lookup mode, in
    // which SetKeyField and SetListSource would raise.
    SetDataSource(nullptr);
    SetDataField(String());
    SetKeyField(String());
    SetListField(String());
    SetListSource(nullptr);
  }
  UpdateKeyTextIndependent();
}

// The box is a plain edit while nothing at all is bound; a single name or source is enough to make
// it a lookup box.
void TCustomDBLookupComboboxEh::UpdateKeyTextIndependent() {
  if (lockUpdateKeyTextIndependent_) return;
  keyTextIndependent_ = !GetDataSource() && dataFieldName_.empty() && !listSource_ &&
                        listFieldName_.empty() && keyFieldName_.empty() && !lookupMode_;
}

// The drop-down's own list source is used just while the box has the focus. SetFocused therefore
// calls UpdateListSource, so that the link follows.
TDataSource* TCustomDBLookupComboboxEh::GetActualListSource() const {
  TDataSource* boxSource = dropDownBox_->GetListSource();
  if (GetFocusedFlag() && boxSource) return boxSource;
  return GetOwnListSource();
}

bool TCustomDBLookupComboboxEh::UsesDropDownBoxListSource() {
  TDataSource* actual = GetActualListSource();
  return actual && actual == dropDownBox_->GetListSource();
}

// A key of several fields must be an array with one value for each: two fields need bounds such as
// 0 and 1, as 1 - 0 + 1 is 2. A single field takes whatever value comes.
bool TCustomDBLookupComboboxEh::KeyValueFitsKeyFields(const TFieldsArrEh& fields, const Variant& value) {
  if (fields.size() < 2) return true;
  return value.IsArray() &&
         VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) + 1 == static_cast<int>(fields.size());
}

bool TCustomDBLookupComboboxEh::LocateKeyInSource(TDataSource* source) {
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  if (!dataSet || keyValue_.IsNull() || !dataSet->GetActive() ||
      !KeyValueFitsKeyFields(keyFields_, keyValue_))
    return false;
  // While listChanging_ is above zero, ListLinkDataChanged takes list moves as the box's own and
  // ignores them. It is a counter because the methods that raise it call each other.
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  try {
    return dataSet->Locate(keyFieldName_, keyValue_, {});
  } catch (const Exception&) {
    return false;
  }
}

// Gives the key's text from the box's own list while the drop-down's list stands in for it. False
// means that this does not apply or that the key was not found, and the caller goes on with the
// linked list.
bool TCustomDBLookupComboboxEh::OwnListSourceText(String& text) {
  if (!GetFocusedFlag() || !listField_ || !UsesDropDownBoxListSource()) return false;
  TDataSource* own = GetOwnListSource();
  if (!LocateKeyInSource(own)) return false;
  // Looked up by name, as listField_ belongs to the drop-down's data set and not to this one.
  text = LookupFieldTextEh(own->GetDataSet()->FindField(listField_->GetFieldName()));
  return true;
}

void TCustomDBLookupComboboxEh::UpdateListSource() {
  TDataSource* source = GetActualListSource();
  // With the same source the link is not touched, so the fields are resolved here directly.
  if (listLink_->GetDataSource() != source)
    listLink_->SetDataSource(source);
  else
    UpdateListFields();
}

TDataSet* TCustomDBLookupComboboxEh::ListDataSet() const { return listLink_->GetDataSet(); }

// ======================= Resolution =======================

void TCustomDBLookupComboboxEh::DataLinkActiveChanged(TObject* sender) {
  // The handler found on the link runs before the box's own work.
  if (chainedActiveChange_) chainedActiveChange_(sender);
  UpdateDataFields();
}

// Finds the data fields and the master fields, those that really hold the key, then sets lookup
// mode, the link's field names and the box's state from them, in that order.
void TCustomDBLookupComboboxEh::UpdateDataFields() {
  // The steps below can set off the link's notifications and lead back here; the flag ends that
  // round.
  if (dataFieldsUpdating_) return;
  dataFieldsUpdating_ = true;
  auto guard = MakeScopeExit([this] { dataFieldsUpdating_ = false; });
  dataFields_.clear();
  masterFields_.clear();
  masterFieldNames_.clear();
  TFieldDataLinkEh* link = GetDataLink();
  TDataSet* dataSet = link->GetDataSet();
  bool lookupField = false;
  if (dataSet && dataSet->GetActive() && !dataFieldName_.empty()) {
    TDataSet* list = ListDataSet();
    // A list that itself follows this data source would move whenever the box reads its key, so
    // the binding is refused.
    if (list && GetDataSource() && list->IsLinkedTo(GetDataSource())) DatabaseError(SCircularDataLink, this);
    GetFieldsArrByNamesEh(dataSet, this, dataFieldName_, dataFields_);
    // A single lookup field holds no key of its own: the fields it is looked up by become the
    // master fields. In other cases the data fields are the master fields themselves.
    lookupField = dataFields_.size() == 1 && dataFields_[0]->GetFieldKind() == fkLookup;
    if (lookupField)
      GetFieldsArrByNamesEh(dataSet, this, dataFields_[0]->GetKeyFields(), masterFields_);
    else
      masterFields_ = dataFields_;
    for (TField* field : masterFields_)
      masterFieldNames_ += (masterFieldNames_.empty() ? u"" : u";") + field->GetFieldName();
  }
  SetLookupMode(lookupField);
  // With the data set closed no names are resolved, and the link gets the name as it was set.
  link->SetFieldName(!masterFieldNames_.empty() ? masterFieldNames_ : dataFieldName_);
  UpdateKeyTextIndependent();
  UpdateEditReadOnly();
  UpdateEditButtonsState();
  if (!keyTextIndependent_) DataChanged();
}

// In lookup mode the list's data set and key field come from the lookup field. dataFields_ must
// already be filled, as its first entry is read here.
void TCustomDBLookupComboboxEh::SetLookupMode(bool value) {
  if (value == lookupMode_) return;
  if (value) {
    TField* field = dataFields_[0];
    lookupSource_->SetDataSet(field->GetLookupDataSet());
    keyFieldName_ = field->GetLookupKeyFields();
    lookupMode_ = true;
  } else {
    lookupMode_ = false;
    keyFieldName_.clear();
    lookupSource_->SetDataSet(nullptr);
  }
  UpdateListSource();
}

// Resolves the key fields, the shown fields and the one field whose text stands in the box, then
// shows the key's text again. listActive_ stays false if there is no open list or no key field, or
// if resolving raises.
void TCustomDBLookupComboboxEh::UpdateListFields() {
  // An open list works with these fields, so they stay as they are until CloseUp clears the flag.
  if (listVisible_) return;
  listActive_ = false;
  listField_ = nullptr;
  listFields_.clear();
  keyFields_.clear();
  TDataSet* list = ListDataSet();
  if (listLink_->GetActive() && !keyFieldName_.empty()) {
    if (GetDataSource() && list->IsLinkedTo(GetDataSource())) DatabaseError(SCircularDataLink, this);
    GetFieldsArrByNamesEh(list, this, keyFieldName_, keyFields_);
    if (!listFieldName_.empty()) GetFieldsArrByNamesEh(list, this, listFieldName_, listFields_);
    if (lookupMode_) {
      listField_ = list->FieldByName(dataFields_[0]->GetLookupResultField());
      // The result field must be among the shown fields; if the names given do not include it, it
      // goes in front.
      if (std::find(listFields_.begin(), listFields_.end(), listField_) == listFields_.end())
        listFields_.insert(listFields_.begin(), listField_);
    } else {
      // Without a list field the keys themselves are shown, and an index out of range falls back
      // to the first field.
      if (listFields_.empty()) listFields_ = keyFields_;
      const bool inside = listFieldIndex_ >= 0 && listFieldIndex_ < static_cast<Integer>(listFields_.size());
      listField_ = listFields_[inside ? static_cast<size_t>(listFieldIndex_) : 0];
    }
    listActive_ = true;
  }
  UpdateKeyTextIndependent();
  UpdateEditReadOnly();
  UpdateEditButtonsState();
  if (keyTextIndependent_ || destroying_) return;
  const bool modified = GetModified();
  if (!listActive_)
    InternalSetEditText(String());
  else
    ResetDisplayText();
  // Showing the text again is not the user's change, so both modified flags go back to what they
  // were.
  if (GetModified() != modified) {
    SetModified(modified);
    GetDataLink()->SetModified(modified);
  }
  Invalidate();
}

void TCustomDBLookupComboboxEh::ListLinkDataChanged() {
  // A refresh or a change made elsewhere may have changed the key's text; the box's own moves do not.
  if (listChanging_ > 0 || keyTextIndependent_ || !listActive_ || listVisible_) return;
  // The list's cursor belongs to whoever moves it (a walk over the list, a grid on the same query): the
  // key's text is read with the controls quiet and the cursor goes back. A record being edited is
  // left alone, as moving would post or cancel it.
  TDataSet* list = ListDataSet();
  if (!list || !list->GetActive() || list->GetState() != dsBrowse) return;
  const bool modified = GetModified();
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  // The scope exits run in reverse order: the cursor goes back and the controls are enabled while
  // listChanging_ is still raised, so the notifications this causes do not lead here again.
  const TBookmark at = list->GetBookmark();
  list->DisableControls();
  auto back = MakeScopeExit([list, &at] {
    try {
      list->GotoBookmark(at);
    } catch (const Exception&) {
      // The record went away meanwhile: the cursor stays where the lookup left it.
    }
    list->EnableControls();
  });
  ResetDisplayText();
  SetModified(modified);
}

// ======================= Key and text =======================

bool TCustomDBLookupComboboxEh::CanModifyKey(bool edit) {
  // With edit false this just asks whether the key could be changed; with edit true it also puts
  // the data set into edit mode and reports whether that worked. A box with a data source but no
  // resolved fields cannot be changed.
  if (!keyTextIndependent_ && !listActive_) return false;
  if (GetReadOnly()) return false;
  if (GetDataSource()) {
    if (masterFields_.empty()) return false;
    for (TField* field : masterFields_)
      if (!field->CanModify()) return false;
  }
  if (edit && !masterFields_.empty()) return GetDataLink()->Edit();
  return true;
}

void TCustomDBLookupComboboxEh::InternalSetEditText(const String& text) {
  if (GetText() != text) SetOwnEditText(text);
}

// The special row speaks for its own key value, and on request for a key the list does not hold.
bool TCustomDBLookupComboboxEh::SpecRowShowsFor(bool keyFound) const {
  TSpecRowEh* spec = dropDownBox_->GetSpecRow();
  return spec->GetVisible() &&
         (SameKeyEh(spec->GetValue(), keyValue_) || (!keyFound && spec->GetShowIfNotInKeyList()));
}

// Moves the list to the box's key. A null key, an inactive list, a key of the wrong shape and a
// failing search all count as not found. After true, listField_ reads the right record.
bool TCustomDBLookupComboboxEh::LocateKey() {
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  TDataSet* list = ListDataSet();
  if (!listActive_ || !list || !list->GetActive() || keyValue_.IsNull() ||
      !KeyValueFitsKeyFields(keyFields_, keyValue_))
    return false;
  try {
    // The key is put back after the move, so nothing that runs during Locate can leave another one
    // in its place.
    const Variant kept = keyValue_;
    const bool found = list->Locate(keyFieldName_, keyValue_, {});
    keyValue_ = kept;
    return found;
  } catch (const Exception&) {
    return false;
  }
}

// Shows the key's text from the first place that has it: the own list, the special row, the linked
// list. A key found nowhere empties the box, unlike in KeyValueChanged.
void TCustomDBLookupComboboxEh::ResetDisplayText() {
  if (keyTextIndependent_) return;
  if (!listActive_) return;
  // The drop-down's list may be filtered down to other records: the key's text is the own list's.
  if (String own; OwnListSourceText(own)) {
    InternalSetEditText(own);
    return;
  }
  const bool found = LocateKey();
  if (SpecRowShowsFor(found))
    InternalSetEditText(dropDownBox_->GetSpecRow()->GetCellText(listFieldIndex_));
  else
    InternalSetEditText(found ? LookupFieldTextEh(listField_) : String());
}

// The way to set the box's key in memory without writing it to the data. Values that compare equal
// still count as a change when just one of them is an array.
void TCustomDBLookupComboboxEh::InternalSetKeyValue(const Variant& value) {
  if (SameKeyEh(keyValue_, value) && keyValue_.IsArray() == value.IsArray()) return;
  keyValue_ = value;
  KeyValueChanged();
}

// Marks the box and the link as modified, so DataChanged has to take the marks back. A key that is
// not found leaves the text alone here, which keeps what the user typed in a free-typing box.
void TCustomDBLookupComboboxEh::KeyValueChanged() {
  GetDataLink()->Modified();
  SetModified(true);
  if (!keyTextIndependent_ && listActive_) {
    const bool found = LocateKey();
    if (SpecRowShowsFor(found))
      InternalSetEditText(dropDownBox_->GetSpecRow()->GetCellText(listFieldIndex_));
    else if (found)
      InternalSetEditText(LookupFieldTextEh(listField_));
  }
  // An open list follows the key, so its selected row and the box agree.
  if (listVisible_ && dataList_) dataList_->SetKeyValue(keyValue_);
  if (style_ == csDropDownListEh && HandleAllocated() && GetFocusedFlag()) SelectAll();
  if (OnKeyValueChanged) OnKeyValueChanged(this);
}

void TCustomDBLookupComboboxEh::SetKeyValue(const Variant& value) {
  // An unbound box takes the key and posts it; if that fails the link is reset and the caller sees
  // the exception. A bound box writes the master fields and leaves keyValue_ alone: DataChanged
  // reads it from them.
  if (masterFields_.empty()) {
    InternalSetKeyValue(value);
    try {
      UpdateData();
    } catch (...) {
      GetDataLink()->Reset();
      throw;
    }
  } else if (GetDataLink()->Edit()) {
    SetFieldsValuesEh(GetDataLink()->GetDataSet(), masterFieldNames_, value);
  }
  // A key the list does not hold shows no text (unless the special row stands for it).
  if (listActive_ && !keyTextIndependent_) {
    const bool found = LocateKey();
    if (!found && !SpecRowShowsFor(false)) InternalSetEditText(String());
  }
}

Variant TCustomDBLookupComboboxEh::GetVariantValue() {
  return keyTextIndependent_ ? TCustomDBEditEh::GetVariantValue() : keyValue_;
}

String TCustomDBLookupComboboxEh::GetDisplayTextForPaintCopy() {
  TDataSet* dataSet = GetDataLink()->GetDataSet();
  if (!GetControlState().Contains(csPaintCopy) || masterFields_.empty() || !listActive_ || !dataSet)
    return TCustomDBEditEh::GetDisplayTextForPaintCopy();
  // The copy stands for another record: its key's text, looked up without touching the box's key.
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  Variant key;
  GetFieldsValuesEh(dataSet, masterFields_, key);
  try {
    // This moves the list away from the box's own key; the methods that need that record call
    // LocateKey before they read it.
    if (!key.IsNull() && ListDataSet()->Locate(keyFieldName_, key, {})) return LookupFieldTextEh(listField_);
  } catch (const Exception&) {
  }
  return String();
}

TAlignment TCustomDBLookupComboboxEh::DefaultAlignment() const {
  // Texts of the list read from the left, whatever alignment the key field has.
  return keyTextIndependent_ ? TCustomDBEditEh::DefaultAlignment() : taLeftJustify;
}

bool TCustomDBLookupComboboxEh::IsValidChar(Char key) const {
  // The user types texts of the list, not values of the key field's kind.
  if (listActive_ && listField_) return listField_->IsValidChar(key);
  return keyTextIndependent_ ? TCustomDBEditEh::IsValidChar(key) : true;
}

// Brings the field's value, or the unbound value, into the box: the key first, then its text and
// state.
void TCustomDBLookupComboboxEh::DataChanged() {
  if (destroying_) return;
  if (keyTextIndependent_) {
    TCustomDBEditEh::DataChanged();
    return;
  }
  TFieldDataLinkEh* link = GetDataLink();
  // PostEditTextToField stored a typed text here instead of a key. It is shown as it is, and an
  // exact search finds a key if the list holds the text by now.
  if (link->GetDataIndepended() && dataIndependentValueAsText_) {
    InternalSetEditText(VarToStr(link->DataIndependentValue));
    LocateText(GetText(), false);
    SetModified(false);
    return;
  }
  // Stays null when there is neither an active data set nor an unbound value, so the box empties.
  Variant key = Variant::Null();
  TDataSet* dataSet = link->GetDataSet();
  if (!masterFields_.empty() && dataSet && dataSet->GetActive())
    GetFieldsValuesEh(dataSet, masterFields_, key);
  else if (link->GetDataIndepended())
    key = link->DataIndependentValue;
  InternalSetKeyValue(key);
  // Needed although a new key has already set its text: with an equal key nothing was done, and a
  // key not found must clear the old text.
  ResetDisplayText();
  UpdateEditReadOnly();
  // InternalSetKeyValue has marked the box and the link as modified, but this value came from the
  // data.
  SetModified(false);
  link->SetModified(false);
}

void TCustomDBLookupComboboxEh::InternalSetText(const String& text) {
  if (keyTextIndependent_) {
    TCustomDBEditEh::InternalSetText(text);
    return;
  }
  // A free-typing box takes the text whether or not the list holds it. A list-only box gets its
  // text from LocateText, so a text it does not find changes nothing.
  if (style_ == csDropDownEh) TCustomDBEditEh::InternalSetText(text);
  LocateText(text, false);
}

// Posts the key, not the text. The text itself is posted just for an unbound free-typing box whose
// text has no key.
void TCustomDBLookupComboboxEh::PostEditTextToField() {
  if (keyTextIndependent_) {
    TCustomDBEditEh::PostEditTextToField();
    return;
  }
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  TDataSet* list = ListDataSet();
  // A text missing from the list goes to OnNotInList first. If the handler adds it and sets
  // recheck, the list is searched again and the new record's key is taken.
  if (listActive_ && OnNotInList && !GetText().empty() &&
      !list->Locate(listField_->GetFieldName(), Variant(GetText()), {loCaseInsensitive})) {
    bool recheck = false;
    OnNotInList(this, GetText(), recheck);
    if (recheck && list->Locate(listField_->GetFieldName(), Variant(GetText()), {loCaseInsensitive})) {
      Variant key;
      GetFieldsValuesEh(list, keyFields_, key);
      InternalSetKeyValue(key);
    }
  }
  TFieldDataLinkEh* link = GetDataLink();
  // An unbound free-typing box keeps a text that is no list entry as its value, not a Null key.
  if (link->GetDataIndepended() && listActive_ && style_ == csDropDownEh && !GetText().empty() &&
      !dropDownBox_->GetSpecRow()->GetVisible() && !LocateKey()) {
    dataIndependentValueAsText_ = true;
    link->SetValue(Variant(GetText()));
    return;
  }
  // A key is stored from here on, so DataChanged must not read the value as text.
  dataIndependentValueAsText_ = false;
  link->SetValue(keyValue_);
}

void TCustomDBLookupComboboxEh::UpdateEditReadOnly() {
  // Only list texts: the box types into itself, the window shows.
  if (!keyTextIndependent_ && style_ == csDropDownListEh) {
    // Set directly on TCustomEdit: the edit stops taking characters itself, and KeyPress sends
    // them to ProcessTypedText.
    if (!TCustomEdit::GetReadOnly()) TCustomEdit::SetReadOnly(true);
    return;
  }
  TCustomDBEditEh::UpdateEditReadOnly();
}

void TCustomDBLookupComboboxEh::SetFocused(bool value) {
  TCustomDBEditEh::SetFocused(value);
  // Which list source applies depends on the focus, so this comes after the flag has changed.
  UpdateListSource();
}

// ======================= Searching =======================

bool TCustomDBLookupComboboxEh::LocateText(const String& text, bool partialKey) {
  // Searches the list for a text and takes the key of the record found. With partialKey the
  // beginning is enough and the box completes the text; without it the whole text must match.
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  if (!listActive_ || !CanModifyKey(true)) return false;
  // Key and text already agree: no search, and the caret and selection stay as they are.
  if (!partialKey && LocateKey() && LookupFieldTextEh(listField_) == text && GetText() == text) return true;
  TDataSet* list = ListDataSet();
  try {
    TLocateOptions options;
    if (partialKey) options.Include(loPartialKey);
    // The exact spelling is tried first, so with both "abc" and "ABC" in the list the typed one
    // wins; ignoring case is the second try.
    bool found = list->Locate(listField_->GetFieldName(), Variant(text), options);
    if (!found && caseInsensitiveTextSearch_) {
      options.Include(loCaseInsensitive);
      found = list->Locate(listField_->GetFieldName(), Variant(text), options);
    }
    if (!found) {
      // A free-typing box drops its old key, which no longer belongs to the text. A list-only box
      // keeps its key and text.
      if (style_ == csDropDownEh) InternalSetKeyValue(Variant::Null());
      return false;
    }
    Variant key;
    GetFieldsValuesEh(list, keyFields_, key);
    const String before = GetText();
    InternalSetKeyValue(key);
    // Also needed when the key is unchanged, as InternalSetKeyValue then returns before it reaches
    // the list.
    if (listVisible_ && dataList_) dataList_->SetKeyValue(keyValue_);
    const String shown = LookupFieldTextEh(listField_);
    InternalSetEditText(shown);
    // The typed part stays unselected; the completed tail is selected for the next key to replace.
    const Integer typed =
        std::min<Integer>(static_cast<Integer>(text.size()), static_cast<Integer>(shown.size()));
    // Typing "Ber" with "Berlin" found leaves 3 characters unselected and selects the 3 of "lin".
    // A shown text shorter than the typed one puts the caret at its end.
    SetSelStart(typed);
    SetSelLength(static_cast<Integer>(shown.size()) - typed);
    if (shown != before && OnChange) OnChange(this);
    return true;
  } catch (const Exception&) {
    // After a failed search a list-only box keeps its text with the caret at the end, while a
    // free-typing box loses its key.
    if (style_ == csDropDownListEh) {
      InternalSetEditText(GetText());
      SetSelStart(static_cast<Integer>(GetText().size()));
      SetSelLength(0);
    } else {
      InternalSetKeyValue(Variant::Null());
    }
    return false;
  }
}

// Typing in a list-only box: a character extends the part before the selection and searches for
// it, and backspace shortens that part. With auto filter on an open list, the list is narrowed to
// the same text.
void TCustomDBLookupComboboxEh::ProcessTypedText(const String& text) {
  if (!listField_) return;
  // Fields that are calculated or looked up on the fly are left out of the search.
  const TFieldKind kind = listField_->GetFieldKind();
  if ((kind != fkData && kind != fkInternalCalc) || !CanModifyKey(true)) return;
  const bool filtering = listVisible_ && dropDownBox_->GetListSourceAutoFilter();
  if (filtering) StartDropDownBoxListSourceFilter();
  // Enables the controls again on each way out, exceptions included, to match the call before it.
  auto enable = MakeScopeExit([this, filtering] {
    if (filtering) StopDropDownBoxListSourceFilter();
  });
  // The old filter goes first; otherwise the search would see just the records that fitted the
  // previous text.
  if (filtering) RefilterDropDownBoxListSource(String());
  const String shown = GetText();
  const Integer selStart = std::min<Integer>(GetSelStart(), static_cast<Integer>(shown.size()));
  const Integer selLength = GetSelLength();
  String searchText;
  bool found = false;
  // Backspace grows the selection by one to the left. "Berlin" with "lin" selected becomes "rlin"
  // selected and filters by "Be". With everything selected it starts anew at the last character.
  // The key is not changed.
  if (text == u"\b") {
    const Integer size = static_cast<Integer>(shown.size());
    const Integer length = selLength >= size ? 1 : std::min(size, selLength + 1);
    SetSelStart(size - length);
    SetSelLength(length);
    searchText = shown.substr(0, static_cast<size_t>(size - length));
  } else {
    searchText = shown.substr(0, static_cast<size_t>(selStart)) + text;
    found = LocateText(searchText, true);
  }
  if (filtering) {
    // A character that finds nothing is dropped, and the list is filtered by the part before it.
    if (!found && text != u"\b") searchText = shown.substr(0, static_cast<size_t>(selStart));
    RefilterDropDownBoxListSource(searchText);
  }
}

// Steps the key one record on or back. Without a current record in the list it starts at the first
// one, and at either end MoveBy stays on the last record reached, so the key is kept.
void TCustomDBLookupComboboxEh::SelectNextValue(bool isPrior) {
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  if (!CanModifyKey(true) || !listLink_->GetActive()) return;
  TDataSet* list = ListDataSet();
  if (list->IsEmpty()) return;
  if (LocateKey())
    list->MoveBy(isPrior ? -1 : 1);
  else
    list->First();
  Variant key;
  GetFieldsValuesEh(list, keyFields_, key);
  InternalSetKeyValue(key);
  if (GetFocusedFlag()) SelectAll();
}

// ======================= List-source text filter =======================

void TCustomDBLookupComboboxEh::StartDropDownBoxListSourceFilter() {
  // Must be paired with StopDropDownBoxListSourceFilter while the source stays the same, as both
  // ask for it anew and the data set counts its disable calls.
  TDataSource* source = dropDownBox_->GetListSource();
  if (source && source->GetDataSet()) source->GetDataSet()->DisableControls();
}

void TCustomDBLookupComboboxEh::StopDropDownBoxListSourceFilter() {
  TDataSource* source = dropDownBox_->GetListSource();
  if (source && source->GetDataSet()) source->GetDataSet()->EnableControls();
}

void TCustomDBLookupComboboxEh::RefilterDropDownBoxListSource(const String& filterText) {
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  TDataSource* source = dropDownBox_->GetListSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  const String fieldName = listField_ ? listField_->GetFieldName() : String();
  const TLSAutoFilterTypeEh operation = dropDownBox_->GetListSourceAutoFilterType();
  // A handler takes the place of the default filter entirely; the default is not applied as well.
  if (OnDropDownBoxApplyTextFilter)
    OnDropDownBoxApplyTextFilter(this, dataSet, fieldName, operation, filterText);
  else
    DefaultDropDownBoxApplyTextFilter(dataSet, fieldName, operation, filterText);
  // Hits are highlighted for "contains" alone, where the text may stand anywhere; an empty text
  // removes the highlight.
  if (dataList_) dataList_->ResetHighlightSubstr(operation == lsftContainsEh ? filterText : String());
}

void TCustomDBLookupComboboxEh::DefaultDropDownBoxApplyTextFilter(TDataSet* dataSet, const String& fieldName,
                                                                  TLSAutoFilterTypeEh operation,
                                                                  const String& filterText) {
  if (!dataSet) return;
  // An empty text clears the expression but leaves the Filtered flag as it is.
  if (filterText.empty()) {
    dataSet->SetFilter(String());
    return;
  }
  const String w = dropDownBox_->GetLikeWildcardForSeveralCharacters();
  TFilterOptions options = dataSet->GetFilterOptions();
  if (caseInsensitiveTextSearch_)
    options.Include(foCaseInsensitive);
  else
    options.Exclude(foCaseInsensitive);
  dataSet->SetFilterOptions(options);
  // Typed wildcards and quotes are searched as characters.
  const String prefix = operation == lsftContainsEh ? w : String();
  // With % as the wildcard, "ab" on the field Name gives [Name] like '%ab%' for "contains" and
  // [Name] like 'ab%' for "begins with".
  dataSet->SetFilter(u"[" + fieldName + u"] like " + QuotedStr(prefix + FilterLikeEscape(filterText) + w));
  // Filtering is switched on after the expression and the options are in place.
  dataSet->SetFiltered(true);
}

// ======================= Drop-down =======================

bool TCustomDBLookupComboboxEh::CanDropDown() const {
  // Without a list the button can still be useful if the form handles its click or press itself.
  return TCustomDBEditEh::CanDropDown() && (listActive_ || OnButtonClick || OnButtonDown);
}

// Prepares the popup in a fixed order: focus, user handler, look, data, size, place, and last the
// key flags and the showing itself. It does nothing if the list is already open or is not active.
void TCustomDBLookupComboboxEh::DropDown(TEditButtonEh* button) {
  if (listVisible_ || !listActive_) return;
  GetDataList();
  ++listChanging_;
  auto lower = MakeScopeExit([this] { --listChanging_; });
  // The focus may switch the box to the drop-down's own list source, so it is taken before the
  // list's fields and data set are read.
  if (GetEnabled() && !Focused() && CanFocus()) SetFocus();
  if (OnDropDown) OnDropDown(this);
  if (!button) button = GetFirstDefaultActionEditButton();
  if (button) SetDroppedDownState(button, GetEditButtonControlByEditButton(button));
  TPopupInnerDataGridEh* grid = dataList_->GetInnerDataGrid();
  // No key is set while source and fields are being exchanged; the real one follows once the
  // columns are known.
  dataList_->SetKeyValue(Variant::Null());
  grid->SetSpecRow(dropDownBox_->GetSpecRow());
  grid->SetColor(GetColor());
  grid->GetFont()->Assign(GetFont());
  dataList_->SetShowTitles(dropDownBox_->GetShowTitles());
  grid->SetLGAutoFitColWidths(dropDownBox_->GetAutoFitColWidths());
  dataList_->HandleNeeded();
  // Asks without starting an edit, as merely opening the list must not change the data set's
  // state.
  grid->SetReadOnly(!CanModifyKey(false));
  TDataSet* list = ListDataSet();
  const Integer rows = std::max<Integer>(1, dropDownBox_->GetRows());
  Integer rowCount = rows;
  // The record count is used just for sequenced data sets. With 7 rows allowed and 3 records the
  // list gets 3 rows; an empty list keeps all 7.
  if (list->IsSequenced()) {
    const Integer records = list->GetRecordCount();
    if (records >= 1 && records < rows) rowCount = records;
  }
  dataList_->SetKeyField(keyFieldName_);
  String names;
  for (TField* field : listFields_) names += field->GetFieldName() + u";";
  dataList_->SetListField(names);
  const auto at = std::find(listFields_.begin(), listFields_.end(), listField_);
  // The position within the resolved fields, not listFieldIndex_, as the lookup result field may
  // have been put in front.
  dataList_->SetListFieldIndex(at == listFields_.end() ? 0 : static_cast<Integer>(at - listFields_.begin()));
  dataList_->SetListSource(listLink_->GetDataSource());
  dataList_->SetRowCount(rowCount);
  Integer width = dropDownBox_->GetWidth();
  const Integer frame = dataList_->GetWidth() - dataList_->GetClientWidth();
  // -1 fits the columns and adds the frames of popup and grid; 0 and other negative values take
  // the box's width. The list is not made narrower than the box: 80 asked for on a box of 120
  // gives 120.
  if (width == -1)
    width = dataList_->GetColumnsWidthToFit() + frame + grid->GetWidth() - grid->GetClientWidth();
  else if (width <= 0)
    width = GetWidth();
  width = std::max(width, GetWidth());
  dataList_->SetWidth(width);
  dataList_->SetKeyValue(keyValue_);
  listColumnMoved_ = false;
  grid->OnColumnMoved =
      TDelegate<void(TObject*, Integer, Integer)>(this, &TCustomDBLookupComboboxEh::ListColumnMoved);
  TPoint pos;
  // A list that may not be resized keeps its grip in the corner where it stays inactive.
  grid->SetSizeGripAlwaysShow(dropDownBox_->GetSizable());
  if (!dropDownBox_->GetSizable()) grid->SetSizeGripPostion(sgpBottomRight);
  PlacePopupUnderControlEh(
      this, dataList_, AlignmentAsControlReadsEh(this, DropDownAlignmentEh(dropDownBox_->GetAlign())), pos);
  dataList_->SetBounds(pos.X, pos.Y, dataList_->GetWidth(), dataList_->GetHeight());
  // Set once the fields have been handed over: from here until CloseUp, UpdateListFields leaves
  // them alone.
  listVisible_ = true;
  dataList_->Show();
  // Every size given so far was ours; a resize from now on is the user's.
  grid->SetSizeGripResized(false);
  // A list-only box is typed into from its start: what the user types next searches anew.
  if (style_ == csDropDownListEh && HandleAllocated()) SelectAll();
  Invalidate();
}

// Without an open list this returns at once, so the exit, the destructor and the keys can call it
// freely. With accept the list's key becomes the box's; without it the key stays.
void TCustomDBLookupComboboxEh::CloseUp(bool accept) {
  if (!listVisible_ || !dataList_) return;
  // Read before the list loses its source below.
  const Variant chosen = dataList_->GetKeyValue();
  dataList_->SetVisible(false);
  // Cleared before SetListField is called below, as UpdateListFields does nothing while the list
  // counts as open.
  listVisible_ = false;
  TPopupInnerDataGridEh* grid = dataList_->GetInnerDataGrid();
  // The size the user gave the list by its grip is the size it opens with next time.
  if (grid->GetSizeGripResized()) {
    dropDownBox_->SetRows(grid->GetOptionsEh().Contains(dghAutoFitRowHeight) ? grid->GetVisibleRowCount()
                                                                             : grid->GetRowCountProp());
    dropDownBox_->SetWidth(dataList_->GetWidth());
  }
  grid->OnColumnMoved = {};
  dataList_->SetListSource(nullptr);
  if (listColumnMoved_) {
    listColumnMoved_ = false;
    // The list's columns are the box's list fields: the order the user gave them is kept.
    SetListField(grid->GetListField());
    SetListFieldIndex(grid->GetListFieldIndex());
    // The special row's texts go by column, so they follow the new order too.
    dropDownBox_->GetSpecRow()->SetCellsText(grid->GetSpecRow()->GetCellsText());
  }
  Invalidate();
  ClearDroppedDownState();
  // The key is taken over just if the data set agrees to be edited.
  if (accept && CanModifyKey(true)) {
    InternalSetKeyValue(chosen);
    ResetDisplayText();
    if (HandleAllocated()) SelectAll();
  }
  // The text filter goes once the key has been taken, so the next opening starts with the whole
  // list.
  if (dropDownBox_->GetListSourceAutoFilter() && dropDownBox_->GetListSource() &&
      dropDownBox_->GetListSource()->GetDataSet())
    RefilterDropDownBoxListSource(String());
  if (OnCloseUp) OnCloseUp(this, accept);
}

void TCustomDBLookupComboboxEh::ListMouseCloseUp(TObject*, bool accept) { CloseUp(accept); }

void TCustomDBLookupComboboxEh::ListColumnMoved(TObject*, Integer, Integer) { listColumnMoved_ = true; }

void TCustomDBLookupComboboxEh::ListSourceChanged(TDataSource* source) {
  // The settings keep the source without owning it: the box hears when it goes.
  if (source) source->FreeNotification(this);
}

// Packs the list's options into a number, bit o for option o. Asking for them creates the list if
// it is not there yet.
Integer TCustomDBLookupComboboxEh::GetLookupGridOptions() {
  Integer bits = 0;
  const TDBLookupGridEhOptions options = GetDataList()->GetInnerDataGrid()->GetOptions();
  for (int o = dlgColumnResizeEh; o <= dlgAutoFitRowHeightEh; ++o)
    if (options.Contains(static_cast<TDBLookupGridEhOption>(o))) bits |= 1 << o;
  return bits;
}

void TCustomDBLookupComboboxEh::SetLookupGridOptions(Integer bits) {
  // Starts from an empty set, so an option whose bit is missing is switched off; bits outside the
  // range are ignored.
  TDBLookupGridEhOptions options;
  for (int o = dlgColumnResizeEh; o <= dlgAutoFitRowHeightEh; ++o)
    if (bits & (1 << o)) options.Include(static_cast<TDBLookupGridEhOption>(o));
  GetDataList()->GetInnerDataGrid()->SetOptions(options);
}

void TCustomDBLookupComboboxEh::ButtonDropDown(TEditButtonEh* button, TEditButtonControlEh* control,
                                               bool& handled) {
  // Without an active list, handled stays as it came, which leaves the press to others.
  if (!listActive_) return;
  TCustomDBEditEh::ButtonDropDown(button, control, handled);
  DropDown(button);
  handled = true;
}

// The press has already done the work in DefaultEditButtonDown, so the click that follows adds
// nothing.
void TCustomDBLookupComboboxEh::DefaultEditButtonClick(TEditButtonEh*, TEditButtonControlEh*, bool&) {}

void TCustomDBLookupComboboxEh::DefaultEditButtonDown(TEditButtonEh* button, TEditButtonControlEh* control,
                                                      bool topButton, bool&, bool& handled) {
  const TEditButtonStyleEh style = button->GetStyle();
  // Up-down buttons step through the list instead of opening it. They count as handled even when
  // the box is read-only.
  if (style == ebsUpDownEh || style == ebsAltUpDownEh) {
    if (!GetReadOnly() && GetDataLink()->Edit()) SelectNextValue(topButton);
    handled = true;
    return;
  }
  if (listVisible_) return;
  ButtonDropDown(button, control, handled);
  // The click that ends this same press must not close the list it has just opened; Click reads
  // and clears this flag.
  noClickCloseUp_ = true;
}

// ======================= Keyboard and mouse =======================

bool TCustomDBLookupComboboxEh::AnyMasterFieldRequired() const {
  return std::any_of(masterFields_.begin(), masterFields_.end(), [](TField* f) { return f->GetRequired(); });
}

// An open list gets first call on the keys, then the special row's shortcut, the arrows and
// Delete. Setting key to 0 marks it as used up.
void TCustomDBLookupComboboxEh::KeyDown(Word& key, TShiftState shift) {
  if (listVisible_) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
      CloseUp(key == VK_RETURN);
      key = 0;
      return;
    }
    // Home and End go to the list just with Ctrl; on their own they still move the caret in the
    // box.
    const bool ctrl = shift.Contains(ssCtrl);
    if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT ||
        (ctrl && (key == VK_HOME || key == VK_END))) {
      dataList_->GetInnerDataGrid()->KeyDown(key, shift);
      key = 0;
      return;
    }
  }
  if (keyTextIndependent_) {
    TCustomDBEditEh::KeyDown(key, shift);
    return;
  }
  TSpecRowEh* spec = dropDownBox_->GetSpecRow();
  // A shortcut of 0 means that none is set.
  if (listActive_ && spec->GetVisible() && spec->GetShortCut() != 0 &&
      ShortCut(key, shift) == spec->GetShortCut() && CanModifyKey(true)) {
    InternalSetKeyValue(spec->GetValue());
    InternalSetEditText(spec->GetCellText(listFieldIndex_));
    SelectAll();
    key = 0;
    return;
  }
  // With the list closed, plain Up and Down step through the values. They are used up even if the
  // key may not be changed, so the caret does not move instead.
  if (listActive_ && !listVisible_ && (key == VK_UP || key == VK_DOWN) && shift.Empty()) {
    if (CanModifyKey(true)) SelectNextValue(key == VK_UP);
    key = 0;
    return;
  }
  if (key == VK_DELETE && shift.Empty()) {
    // Everything typed goes at once: the open list shows its whole source again.
    const auto length = static_cast<Integer>(GetText().size());
    if (listVisible_ && dropDownBox_->GetListSourceAutoFilter() && GetSelStart() == 0 &&
        GetSelLength() >= length)
      RefilterDropDownBoxListSource(String());
    if (style_ == csDropDownListEh) {
      // A required key is never emptied by a key press: the field decides, and it says no.
      if (AnyMasterFieldRequired()) {
        MessageBeep(0);
      } else if (CanModifyKey(true)) {
        InternalSetKeyValue(Variant::Null());
        InternalSetEditText(String());
      }
      key = 0;
      return;
    }
    // Free typing: Delete removes characters, and what stays is searched exactly.
    removingText_ = true;
  }
  TCustomDBEditEh::KeyDown(key, shift);
}

void TCustomDBLookupComboboxEh::KeyPress(Char& key) {
  if (listVisible_ && (key == u'\r' || key == u'\x1b')) {
    CloseUp(key == u'\r');
    key = 0;
    return;
  }
  if (!keyTextIndependent_ && style_ == csDropDownListEh) {
    if (key == u'\b') {
      ProcessTypedText(u"\b");
      key = 0;
      return;
    }
    // Control characters fall through to the edit box; the printable ones are handled here.
    if (key > 31) {
      // The list opens before the search, so the first character already narrows it.
      if (dropDownBox_->GetAutoDrop() && !listVisible_ && listActive_) DropDown(nullptr);
      ProcessTypedText(String(1, key));
      key = 0;
      return;
    }
  }
  if (!keyTextIndependent_ && key > 31 && dropDownBox_->GetAutoDrop() && !listVisible_ && listActive_)
    DropDown(nullptr);
  // Tells Change that characters are being removed, so it does not complete them back.
  removingText_ = key == u'\b';
  TCustomDBEditEh::KeyPress(key);
}

void TCustomDBLookupComboboxEh::Change() {
  // Free typing: the text typed so far is searched after every change the user makes.
  if (!keyTextIndependent_ && style_ == csDropDownEh && !GetInternalTextSetting() && !changeHandling_ &&
      listActive_) {
    // LocateText sets the text itself, which would bring it back here.
    changeHandling_ = true;
    auto done = MakeScopeExit([this] { changeHandling_ = false; });
    const String text = GetText();
    const bool filtering = listVisible_ && dropDownBox_->GetListSourceAutoFilter();
    if (filtering) RefilterDropDownBoxListSource(text);
    // Completion makes sense just when the user types at the end. An edit in the middle, a removal
    // or an empty text is searched as a whole text instead.
    const bool atEnd = GetSelStart() == static_cast<Integer>(text.size()) && GetSelLength() == 0;
    const bool removing = removingText_;
    // Cleared at once, so one removal does not affect the next character typed.
    removingText_ = false;
    if (atEnd && !text.empty() && !removing)
      LocateText(text, true);
    else
      LocateText(text, false);
  }
  TCustomDBEditEh::Change();
}

void TCustomDBLookupComboboxEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomDBEditEh::MouseDown(button, shift, x, y);
  // The second press of a double click is left out, as the first one has already opened the list.
  if (button == mbLeft && !shift.Contains(ssDouble) && style_ == csDropDownListEh && !keyTextIndependent_ &&
      CanDropDown() && !listVisible_) {
    noClickCloseUp_ = true;
    DropDown(nullptr);
  }
}

void TCustomDBLookupComboboxEh::Click() {
  TCustomDBEditEh::Click();
  // The click of the press that opened the list finds the flag set and just clears it; the next
  // click closes the list without taking a key.
  if (style_ == csDropDownListEh && listVisible_ && !noClickCloseUp_) CloseUp(false);
  noClickCloseUp_ = false;
}

void TCustomDBLookupComboboxEh::DoExit() {
  // Leaving the box drops the choice in the open list.
  CloseUp(false);
  TCustomDBEditEh::DoExit();
}

// The edit box may take the wheel first, then an open list scrolls, and a closed one steps the
// value. Rolling up, a positive delta, goes to the previous record.
bool TCustomDBLookupComboboxEh::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  if (TCustomDBEditEh::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  if (listVisible_ && dataList_)
    return dataList_->GetInnerDataGrid()->DoMouseWheel(shift, wheelDelta, mousePos);
  if (!shift.Empty() || GetReadOnly() || keyTextIndependent_ || !CanModifyKey(true)) return false;
  SelectNextValue(wheelDelta > 0);
  return true;
}

// ======================= Form resources =======================

void TDBLookupComboboxEh::Published(TPropBuilder<TDBLookupComboboxEh>& p) {
  using C = TDBLookupComboboxEh;
  // Static because its address is handed on to the property.
  static const TTypeInfo styleType =
      TTypeInfo::Enum(u"TDBLookupComboboxEhStyle", {u"csDropDownListEh", u"csDropDownEh"});
  PublishDBEditBoxEh(p, true);
  PublishDBEditButtonEh(p);
  // The lookup combo's own data field names replace the edit box's, whose link holds the key fields.
  p.Str(u"DataField", &C::GetDataField, &C::SetDataField);
  p.Bool(u"CaseInsensitiveTextSearch", &C::GetCaseInsensitiveTextSearch, &C::SetCaseInsensitiveTextSearch)
      .Default(true);
  p.Object(u"DropDownBox", &C::GetDropDownBox, &C::SetDropDownBox);
  p.Str(u"KeyField", &C::GetKeyField, &C::SetKeyField);
  p.Str(u"ListField", &C::GetListField, &C::SetListField);
  p.Int(u"ListFieldIndex", &C::GetListFieldIndex, &C::SetListFieldIndex).Default(0);
  p.Object(u"ListSource", &C::GetListSource, &C::SetListSource);
  p.Enum(u"Style", &styleType, &C::GetStyle, &C::SetStyle).Default(csDropDownListEh);
  // A key is the box's value: a form keeps no text of its own.
  p.Str(u"Text", &C::GetText, &C::SetText).Stored(false);
  p.Event(u"OnCloseUp", &C::OnCloseUp, u"TCloseUpEventEh");
  p.Event(u"OnDropDown", &C::OnDropDown);
  p.Event(u"OnDropDownBoxApplyTextFilter", &C::OnDropDownBoxApplyTextFilter, u"TSimpleTextApplyFilterEh");
  p.Event(u"OnDropDownBoxCheckButton", &C::OnDropDownBoxCheckButton, u"TCheckTitleEhBtnEvent");
  p.Event(u"OnDropDownBoxDrawColumnCell", &C::OnDropDownBoxDrawColumnCell, u"TDrawColumnEhCellEvent");
  p.Event(u"OnDropDownBoxGetCellParams", &C::OnDropDownBoxGetCellParams, u"TGetCellEhParamsEvent");
  p.Event(u"OnDropDownBoxSortMarkingChanged", &C::OnDropDownBoxSortMarkingChanged);
  p.Event(u"OnDropDownBoxTitleBtnClick", &C::OnDropDownBoxTitleBtnClick, u"TTitleEhClickEvent");
  // Fires for changes from the data too, as DataChanged sets the key through InternalSetKeyValue.
  p.Event(u"OnKeyValueChanged", &C::OnKeyValueChanged);
  p.Event(u"OnNotInList", &C::OnNotInList, u"TNotInListEventEh");
}

void TLookupComboboxDropDownBoxEh::Published(TPropBuilder<TLookupComboboxDropDownBoxEh>& p) {
  using C = TLookupComboboxDropDownBoxEh;
  static const TTypeInfo filterType =
      TTypeInfo::Enum(u"TLSAutoFilterTypeEh", {u"lsftBeginsWithEh", u"lsftContainsEh"});
  p.Enum(u"Align", DropDownAlignType(), &C::GetAlign, &C::SetAlign).Default(daLeft);
  p.Bool(u"AutoDrop", &C::GetAutoDrop, &C::SetAutoDrop).Default(false);
  p.Enum(u"ListSourceAutoFilterType", &filterType, &C::GetListSourceAutoFilterType,
         &C::SetListSourceAutoFilterType)
      .Default(lsftBeginsWithEh);
  p.Int(u"RowHeight", &C::GetRowHeight, &C::SetRowHeight).Default(0);
  p.Int(u"RowLines", &C::GetRowLines, &C::SetRowLines).Default(0);
  // The most rows an opened list shows; DropDown takes less for a short sequenced list, and at
  // least 1.
  p.Int(u"Rows", &C::GetRows, &C::SetRows).Default(7);
  p.Bool(u"ShowTitles", &C::GetShowTitles, &C::SetShowTitles).Default(false);
  p.Bool(u"Sizable", &C::GetSizable, &C::SetSizable).Default(false);
  p.Object(u"SpecRow", &C::GetSpecRow, &C::SetSpecRow);
  // 0 opens the list as wide as the box, -1 as wide as its columns need. CloseUp stores the width
  // the user dragged here.
  p.Int(u"Width", &C::GetWidth, &C::SetWidth).Default(0);
}
