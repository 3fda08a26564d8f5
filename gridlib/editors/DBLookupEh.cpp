// Lookup settings: resolving both sides, the display value of the current record and the key cache.
#include "gridlib/editors/DBLookupEh.h"

#include <algorithm>
#include <cmath>

#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// The getters answer from the owner's field while that is a lookup field, and the setters,
// LookupCache excepted, then raise through CheckSettingsEditable.
void TDBLookupDataEh::Published(TPropBuilder<TDBLookupDataEh>& p) {
  using C = TDBLookupDataEh;
  p.Str(u"KeyFieldNames", &C::GetKeyFieldNames, &C::SetKeyFieldNames);
  p.Bool(u"LookupCache", &C::GetLookupCache, &C::SetLookupCache).Default(1);
  p.Object(u"LookupDataSet", &C::GetLookupDataSet, &C::SetLookupDataSet);
  p.Str(u"LookupDisplayFieldName", &C::GetLookupDisplayFieldName, &C::SetLookupDisplayFieldName);
  p.Str(u"LookupKeyFieldNames", &C::GetLookupKeyFieldNames, &C::SetLookupKeyFieldNames);
}

// ---- Key order and the cache ----

namespace {

// The rank separates kinds of keys before any values are compared: empty, null, numbers with
// dates, text, arrays, the rest. The array test must precede the type mask, which strips the array
// flag and would leave only the element type.
int KeyRank(const Variant& v) {
  if (v.IsEmpty()) return 0;
  if (v.IsNull()) return 1;
  if (v.IsArray()) return 4;
  const TVarType t = v.Type() & varTypeMask;
  if (VarIsNumeric(v) || t == varDate || t == varSQLTimeStamp) return 2;
  if (VarIsStr(v)) return 3;
  return 5;
}

// Dates and time stamps become day numbers, so both compare on one scale with plain numbers.
double KeyNumber(const Variant& v) {
  if ((v.Type() & varTypeMask) == varSQLTimeStamp) return VarToDateTime(v);
  return v.AsDouble();
}

template <class T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The first pair whose key is of the rank, or -1. The pairs are ordered by rank first.
Integer FirstKeyOfRank(const TLookupListEh& list, int rank) {
  // Binary search over ranks, so the list must already be sorted. With ranks 1, 2, 2, 3 and rank 2
  // wanted, high drops to 2, then to 1, low rises to 1, and the result is 1.
  Integer low = 0, high = list.Count();
  while (low < high) {
    const Integer middle = (low + high) / 2;
    if (KeyRank(list.GetPair(middle).KeyValue) < rank)
      low = middle + 1;
    else
      high = middle;
  }
  // The search may stop past the end or on a key of a higher rank; both mean that the rank is
  // absent.
  return low < list.Count() && KeyRank(list.GetPair(low).KeyValue) == rank ? low : -1;
}

// keyValue brought to the kind of the list's keys (a text to a number or a date, a number to a text);
// false when it cannot be or the list holds no keys of the other kind.
bool KeyOfListKind(const TLookupListEh& list, const Variant& keyValue, Variant& converted) {
  // Arrays are refused whole, so the parts of a composite key are not converted one by one.
  if (keyValue.IsEmpty() || keyValue.IsNull() || keyValue.IsArray()) return false;
  const int rank = KeyRank(keyValue);
  // A number needs at least one text key in the list; 5 then becomes "5", which does not match a
  // stored "05".
  if (rank == 2) {
    if (FirstKeyOfRank(list, 3) < 0) return false;
    converted = Variant(VarToStr(keyValue));
    return true;
  }
  // A key of rank 5 leaves the index at -1 and the text empty, so it fails the next test together
  // with blank text.
  const Integer number = rank == 3 ? FirstKeyOfRank(list, 2) : -1;
  const String text = number >= 0 ? Trim(keyValue.AsString()) : String();
  if (text.empty()) return false;
  // The first number or date in the list decides the target type for the whole search.
  const Variant& sample = list.GetPair(number).KeyValue;
  const TVarType type = sample.Type() & varTypeMask;
  Int64 whole = 0;
  // Whole numbers past 2^53 stay exact.
  if (VarIsOrdinal(sample) && TryStrToInt64(text, whole)) {
    converted = Variant(whole);
    return true;
  }
  // Reached also by a fraction against whole keys: "12.5" fails the integer parse and becomes
  // 12.5, which equals no whole key. Time stamps are sought as dates, since KeyNumber puts both on
  // the same scale.
  try {
    converted = VarAsType(Variant(text), type == varDate || type == varSQLTimeStamp ? varDate : varDouble);
  } catch (const EVariantError&) {
    // A text that is no number or date is no key of such a list: not found, as by the dataset.
    return false;
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}
}  // namespace

// The single order behind both SortData and FindKeyIndex; a change here affects them together.
// Keys of different rank are never equal: the number 2 sorts before the text "2", and ValueOfKey
// bridges that gap by conversion.
int CompareLookupKeysEh(const Variant& a, const Variant& b) {
  const int ra = KeyRank(a), rb = KeyRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 2: {
      // Two whole numbers are compared as integers, because as doubles 9007199254740993 and
      // 9007199254740992 would be the same key.
      if (VarIsOrdinal(a) && VarIsOrdinal(b)) return Order(a.AsInt64(), b.AsInt64());
      const double x = KeyNumber(a), y = KeyNumber(b);
      // Not-a-number sorts after every number and equals itself, so the order stays total.
      if (std::isnan(x) || std::isnan(y)) return Order(std::isnan(x), std::isnan(y));
      return Order(x, y);
    }
    case 3:
      return Order(a.AsString(), b.AsString());
    case 4: {
      const int la = VarArrayLowBound(a, 1), ha = VarArrayHighBound(a, 1);
      const int lb = VarArrayLowBound(b, 1), hb = VarArrayHighBound(b, 1);
      // Elements are paired by their offset from each low bound, so arrays that start at different
      // indexes still compare by position. The first difference decides.
      for (int i = 0; la + i <= ha && lb + i <= hb; ++i)
        if (int c = CompareLookupKeysEh(a.GetElement(la + i), b.GetElement(lb + i))) return c;
      // With equal shared elements the shorter array comes first: bounds 0..1 against 0..2 give
      // Order(1, 2), which is -1.
      return Order(ha - la, hb - lb);
    }
    case 5:
      return Order(VarToStr(a), VarToStr(b));
    default:
      // Ranks 0 and 1 hold one value each, so two empty keys are equal, and so are two null keys.
      return 0;
  }
}

TLookupListEh::~TLookupListEh() { Clear(); }

void TLookupListEh::Add(const Variant& keyValue, const Variant& displayValue) {
  // Appends without ordering; SortData must run after the last Add and before any search.
  list_.push_back(std::make_unique<TLookupPairEh>(keyValue, displayValue));
}

void TLookupListEh::Clear() { list_.clear(); }

void TLookupListEh::SortData() {
  // Stability matters for duplicate keys: they stay in the order they were added, and the lower
  // bound in FindKeyIndex then picks the first record of the dataset.
  std::stable_sort(list_.begin(), list_.end(), [](const auto& x, const auto& y) {
    return CompareLookupKeysEh(x->KeyValue, y->KeyValue) < 0;
  });
}

// The index is set even on failure, to the place where the key would be inserted. For keys 10, 20,
// 30, key 20 gives 1 and true, 25 gives 2 and false, and 40 gives 3 and false, which is past the
// end.
bool TLookupListEh::FindKeyIndex(const Variant& keyValue, Integer& index) const {
  auto it = std::lower_bound(list_.begin(), list_.end(), keyValue, [](const auto& pair, const Variant& key) {
    return CompareLookupKeysEh(pair->KeyValue, key) < 0;
  });
  index = static_cast<Integer>(it - list_.begin());
  return it != list_.end() && CompareLookupKeysEh((*it)->KeyValue, keyValue) == 0;
}

Variant TLookupListEh::ValueOfKey(const Variant& keyValue) const {
  Integer index = 0;
  if (FindKeyIndex(keyValue, index)) return list_[static_cast<size_t>(index)]->DisplayValue;
  // A key of another kind than the list's, "2" against numbers, is found as the lookup dataset's own
  // search finds it: brought to the list's kind first.
  Variant converted;
  if (!KeyOfListKind(*this, keyValue, converted) || !FindKeyIndex(converted, index)) return Variant::Null();
  return list_[static_cast<size_t>(index)]->DisplayValue;
}

// ---- Links ----

void TDataSourceLinkEh::ActiveChanged() {
  TDataLink::ActiveChanged();
  // The pointer is null once the settings' destructor has begun, so late link events are dropped.
  if (FLookupData) FLookupData->UpdateDataFields();
}

void TDataSourceLinkEh::LayoutChanged() {
  // keyFields_ holds plain field pointers, so a changed layout requires them to be resolved again.
  if (FLookupData) FLookupData->UpdateDataFields();
}

void TListSourceLinkEh::ActiveChanged() {
  if (FLookupData) FLookupData->UpdateLookupFields();
}

void TListSourceLinkEh::LayoutChanged() {
  if (FLookupData) FLookupData->UpdateLookupFields();
}

void TListSourceLinkEh::DataSetChanged() {
  // Events raised by the cache's own scan arrive here too; LookupListDataChanged ignores them by
  // its flag.
  if (FLookupData) FLookupData->LookupListDataChanged();
}

void TListSourceLinkEh::RecordChanged(TField*) {
  if (FLookupData) FLookupData->LookupListDataChanged();
}

// Forgets the lookup dataset when it is freed, whoever frees it.
class TLookupDataNotifierEh : public TComponent {
 public:
  explicit TLookupDataNotifierEh(TDBLookupDataEh* data) : TComponent(nullptr), data_(data) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Arrives only for datasets registered through FreeNotification, which SetLookupDataSet does.
    if (operation == opRemove && component == data_->lookupDataSet_) data_->LookupDataSetFreed();
  }

 private:
  TDBLookupDataEh* data_;
};

// ---- Settings ----

TDBLookupDataEh::TDBLookupDataEh(TCollectionItem* axisBar)
    : axisBar_(axisBar),
      dataLink_(std::make_unique<TDataSourceLinkEh>()),
      internalLookupSource_(std::make_unique<TDataSource>(nullptr)),
      lookupLink_(std::make_unique<TListSourceLinkEh>()),
      lookupListCache_(std::make_unique<TLookupListEh>()),
      notifier_(std::make_unique<TLookupDataNotifierEh>(this)) {
  dataLink_->FLookupData = this;
  internalLookupSource_->SetName(u"FInternalLookupSource");
  lookupLink_->FLookupData = this;
  // The list side is reached through this private source, so switching datasets means changing the
  // source's dataset and not the link.
  lookupLink_->SetDataSource(internalLookupSource_.get());
}

TDBLookupDataEh::~TDBLookupDataEh() {
  // The back pointers go first: detaching the sources below can fire link events, which would
  // otherwise resolve fields and call the owner from a half-destroyed object.
  dataLink_->FLookupData = nullptr;
  lookupLink_->FLookupData = nullptr;
  if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(notifier_.get());
  dataLink_->SetDataSource(nullptr);
  lookupLink_->SetDataSource(nullptr);
}

void TDBLookupDataEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TDBLookupDataEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Values are read through the getters, so a source driven by a lookup field hands over that
  // field's names and dataset. Each setter that changes something resolves the links again with
  // the settings copied so far.
  SetKeyFieldNames(other->GetKeyFieldNames());
  SetLookupCache(other->GetLookupCache());
  SetLookupDataSet(other->GetLookupDataSet());
  SetLookupDisplayFieldName(other->GetLookupDisplayFieldName());
  SetLookupKeyFieldNames(other->GetLookupKeyFieldNames());
}

ILookupDataOwnerEh* TDBLookupDataEh::Owner() const { return dynamic_cast<ILookupDataOwnerEh*>(axisBar_); }

TField* TDBLookupDataEh::OwnerField() const {
  ILookupDataOwnerEh* owner = Owner();
  return owner ? owner->GetLookupOwnerField() : nullptr;
}

TDataSource* TDBLookupDataEh::GetDataSource() const {
  ILookupDataOwnerEh* owner = Owner();
  return owner ? owner->GetLookupOwnerDataSource() : nullptr;
}

// The flag is renewed only by UpdateDataFields, so the field is asked for again here; if the owner
// has none by now, the getters fall back to the stored settings.
bool TDBLookupDataEh::InLookupFieldMode() const { return lookupInDataField_ && OwnerField(); }

String TDBLookupDataEh::GetKeyFieldNames() const {
  return InLookupFieldMode() ? OwnerField()->GetKeyFields() : keyFieldNames_;
}

String TDBLookupDataEh::GetLookupKeyFieldNames() const {
  return InLookupFieldMode() ? OwnerField()->GetLookupKeyFields() : lookupKeyFieldNames_;
}

String TDBLookupDataEh::GetLookupDisplayFieldName() const {
  return InLookupFieldMode() ? OwnerField()->GetLookupResultField() : lookupDisplayFieldName_;
}

TDataSet* TDBLookupDataEh::GetLookupDataSet() const {
  return InLookupFieldMode() ? OwnerField()->GetLookupDataSet() : lookupDataSet_;
}

// Raises before a setter has stored anything, and also when the new value equals the old one,
// because the setters call it first.
void TDBLookupDataEh::CheckSettingsEditable() {
  if (lookupInDataField_) DatabaseError(u"Property already defined by lookup field");
  if (dataLink_->GetDataSourceFixed()) DatabaseError(u"Operation not allowed in a DBCtrlGrid");
}

// Refuses a list dataset that itself depends on the data source supplying the keys. Tested only
// while the list link is active.
void TDBLookupDataEh::CheckLinksNotCircular() {
  TDataSet* list = lookupLink_->GetDataSet();
  TDataSource* source = GetDataSource();
  if (lookupLink_->GetActive() && list && source && list->IsLinkedTo(source))
    DatabaseError(SCircularDataLink);
}

void TDBLookupDataEh::SetKeyFieldNames(const String& value) {
  CheckSettingsEditable();
  if (value == keyFieldNames_) return;
  keyFieldNames_ = value;
  UpdateDataFields();
}

void TDBLookupDataEh::SetLookupKeyFieldNames(const String& value) {
  CheckSettingsEditable();
  if (value == lookupKeyFieldNames_) return;
  lookupKeyFieldNames_ = value;
  UpdateLookupFields();
}

void TDBLookupDataEh::SetLookupDisplayFieldName(const String& value) {
  CheckSettingsEditable();
  if (value == lookupDisplayFieldName_) return;
  lookupDisplayFieldName_ = value;
  UpdateLookupFields();
}

void TDBLookupDataEh::SetLookupDataSet(TDataSet* value) {
  CheckSettingsEditable();
  if (value == lookupDataSet_) return;
  // The free notification moves along with the pointer, so the notifier hears about the current
  // dataset and not about a former one.
  if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(notifier_.get());
  lookupDataSet_ = value;
  if (lookupDataSet_) lookupDataSet_->FreeNotification(notifier_.get());
  LookupDataSetChanged();
}

void TDBLookupDataEh::LookupDataSetFreed() {
  lookupDataSet_ = nullptr;
  // In lookup field mode the internal source shows the field's dataset, not the freed one, so it
  // is left alone.
  if (!lookupInDataField_) LookupDataSetChanged();
}

void TDBLookupDataEh::SetLookupCache(bool value) {
  if (value == lookupCache_) return;
  lookupCache_ = value;
  // Switching off just empties the cache; switching on scans an active list at once.
  RefreshLookupListCache();
}

void TDBLookupDataEh::LookupDataSetChanged() { internalLookupSource_->SetDataSet(GetLookupDataSet()); }

bool TDBLookupDataEh::GetKeyFieldsIsNull() const {
  if (!lookupActive_) return false;
  for (TField* field : keyFields_)
    if (!field->IsNull()) return false;
  // True only when every key field is null: a composite key of null and 5 counts as not null.
  return true;
}

// ---- Resolution ----

void TDBLookupDataEh::UpdateDataFields() {
  // Changing the sources below fires link events that lead back here; the flag ends that recursion
  // and also makes UpdateLookupFields leave the state updates to this method.
  if (dataFieldsUpdating_) return;
  dataFieldsUpdating_ = true;
  {
    // The circularity check and the field search can raise; without the guard the flag would stay
    // set and block all later updates.
    auto guard = MakeScopeExit([this] { dataFieldsUpdating_ = false; });
    keyFields_.clear();
    CheckLinksNotCircular();
    ILookupDataOwnerEh* owner = Owner();
    TComponent* errorComponent = owner ? owner->GetLookupOwnerComponent() : nullptr;
    TField* field = OwnerField();
    // A field being destroyed no longer counts as a lookup field, so the stored settings take
    // over.
    const bool lookupField =
        field && !field->GetComponentState().Contains(csDestroying) && field->GetFieldKind() == fkLookup;
    // Taken from the field directly, since GetKeyFieldNames depends on lookupInDataField_, which
    // is brought up to date only further down.
    const String names = lookupField ? field->GetKeyFields() : keyFieldNames_;
    dataLink_->SetDataSource(names.empty() ? nullptr : GetDataSource());
    // An unopened dataset may not have its fields yet; they are resolved when it opens.
    TDataSet* dataSet = dataLink_->GetDataSet();
    if (dataSet && dataSet->GetActive()) GetFieldsArrByNamesEh(dataSet, errorComponent, names, keyFields_);
    SetLookupInDataField(lookupField);
    // SetLookupInDataField returns early when neither the mode nor the dataset changed, so the
    // list side is resolved here in any case.
    UpdateLookupFields();
  }
  // Runs after the flag is released and both sides are resolved, so the owner is not notified of a
  // half-finished state.
  UpdateLookupSetUp();
  UpdateLookupActive();
}

void TDBLookupDataEh::SetLookupInDataField(bool value) {
  TField* field = OwnerField();
  TDataSet* wanted = value && field ? field->GetLookupDataSet() : lookupDataSet_;
  if (value == lookupInDataField_ && internalLookupSource_->GetDataSet() == wanted) return;
  // Set before the dataset changes, because link events fired by that change read the names
  // through this mode.
  lookupInDataField_ = value;
  internalLookupSource_->SetDataSet(wanted);
  lookupLink_->SetDataSource(internalLookupSource_.get());
  UpdateLookupFields();
}

void TDBLookupDataEh::UpdateLookupFields() {
  // Old pointers are dropped first, so an error while resolving leaves no field of a former
  // dataset behind.
  lookupDisplayField_ = nullptr;
  lookupKeyFields_.clear();
  lookupLink_->SetDataSource(internalLookupSource_.get());
  bool listActive = false;
  const String keyNames = GetLookupKeyFieldNames();
  if (lookupLink_->GetActive() && !keyNames.empty()) {
    CheckLinksNotCircular();
    ILookupDataOwnerEh* owner = Owner();
    TComponent* errorComponent = owner ? owner->GetLookupOwnerComponent() : nullptr;
    TDataSet* list = lookupLink_->GetDataSet();
    GetFieldsArrByNamesEh(list, errorComponent, keyNames, lookupKeyFields_);
    const String displayName = GetLookupDisplayFieldName();
    if (!displayName.empty()) lookupDisplayField_ = list->FieldByName(displayName);
    // Describes the list side alone; lookupActive_ needs the key fields of the data side as well.
    listActive = !lookupKeyFields_.empty() && lookupDisplayField_;
  }
  if (listActive != lookupListActive_) {
    lookupListActive_ = listActive;
    // On a change to inactive the refresh only empties the cache.
    RefreshLookupListCache();
  } else if (listActive && !dataFieldsUpdating_) {
    RefreshLookupListCache();
  }
  // Within UpdateDataFields the caller does both steps itself at the end.
  if (!dataFieldsUpdating_) {
    UpdateLookupSetUp();
    UpdateLookupActive();
  }
}

bool TDBLookupDataEh::ComputeActive() const {
  return !keyFields_.empty() && !lookupKeyFields_.empty() && lookupDisplayField_ && dataLink_->GetActive() &&
         lookupLink_->GetActive();
}

void TDBLookupDataEh::NotifyOwner() {
  if (ILookupDataOwnerEh* owner = Owner()) owner->LookupParamsChanged();
}

void TDBLookupDataEh::UpdateLookupSetUp() {
  // Stored before the owner is notified, so an owner that asks back sees the new state.
  lookupActive_ = ComputeActive();
  const bool setUp = !GetKeyFieldNames().empty() && !GetLookupKeyFieldNames().empty() &&
                     !GetLookupDisplayFieldName().empty() && GetLookupDataSet();
  // A complete setup notifies on each call, as the fields behind unchanged names may differ; an
  // incomplete one notifies once, when it stops being complete. LookupParamsChanged must therefore
  // bear repeated calls.
  if (setUp || setUp != lookupIsSetUp_) {
    lookupIsSetUp_ = setUp;
    NotifyOwner();
  }
}

void TDBLookupDataEh::UpdateLookupActive() {
  const bool active = ComputeActive();
  if (active || active != lookupActive_) {
    lookupActive_ = active;
    NotifyOwner();
  }
}

// ---- Values and the cache ----

Variant TDBLookupDataEh::GetLookupValue() {
  if (!dataLink_->GetActive() || !lookupListActive_ || keyFields_.empty()) return Variant::Null();
  Variant key;
  // RefreshLookupListCache builds its keys with the same routine, so single and composite keys
  // have the same shape on both sides.
  GetFieldsValuesEh(dataLink_->GetDataSet(), keyFields_, key);
  if (lookupCache_) {
    // If the list is being edited the cache stays empty and stale, and the next lookup tries
    // again.
    if (cacheStale_) RefreshLookupListCache();
    return lookupListCache_->ValueOfKey(key);
  }
  TDataSet* list = lookupLink_->GetDataSet();
  if (!list || !list->GetActive()) return Variant::Null();
  Variant result = list->Lookup(GetLookupKeyFieldNames(), key, GetLookupDisplayFieldName());
  // Callers get null as the one sign of "not found", with or without the cache.
  return result.IsEmpty() ? Variant::Null() : result;
}

void TDBLookupDataEh::GetLookupValueOfRow(Integer rowIndex, Variant& value) {
  TDataSet* dataSet = dataLink_->GetDataSet();
  auto* table = dynamic_cast<IMemTableEh*>(dataSet);
  // For a dataset without this interface the caller's value stays untouched.
  if (!table) return;
  table->InstantReadEnter(rowIndex);
  // Leaves the instant read even when the lookup raises.
  auto leave = MakeScopeExit([table] { table->InstantReadLeave(); });
  value = GetLookupValue();
}

void TDBLookupDataEh::LookupListDataChanged() {
  if (refreshingCache_) return;
  // Read again on the next lookup: a burst of changes costs one scan.
  if (lookupListActive_ && lookupCache_) cacheStale_ = true;
  LookupDataChanged();
  // The owner is told even without a cache, since displayed values come from the list either way.
  if (lookupActive_) NotifyOwner();
}

void TDBLookupDataEh::LookupDataChanged() {}

void TDBLookupDataEh::RefreshLookupListCache() {
  // Emptied before the checks, so an early return leaves no values of a former list.
  lookupListCache_->Clear();
  cacheStale_ = false;
  if (!lookupListActive_ || !lookupCache_) return;
  TDataSet* list = lookupLink_->GetDataSet();
  if (!list || !list->GetActive()) return;
  // Scanning would post an edit the user has not finished; the cache waits for the post.
  if (list->GetState() == dsEdit || list->GetState() == dsInsert) {
    cacheStale_ = true;
    return;
  }
  refreshingCache_ = true;
  list->DisableControls();
  {
    // The bookmark is taken when the guard is created, before First moves the record. On exit the
    // record is restored while controls are still disabled, and the flag falls last, so events
    // from EnableControls do not mark the new cache stale.
    auto restore = MakeScopeExit([this, list, bookmark = list->GetBookmark()] {
      if (IsDataSetBookmarkValidEh(list, bookmark)) list->GotoBookmark(bookmark);
      list->EnableControls();
      refreshingCache_ = false;
    });
    Variant key;
    for (list->First(); !list->GetEof(); list->Next()) {
      GetFieldsValuesEh(list, lookupKeyFields_, key);
      lookupListCache_->Add(key, lookupDisplayField_->GetAsVariant());
    }
  }
  // Sorting once after the scan makes the binary searches valid.
  lookupListCache_->SortData();
}
