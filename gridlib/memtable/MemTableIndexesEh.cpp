// Record indexes: sorted key entries with bisection, maintained from the records list's notifications;
// among equal keys an entry is always chosen by its record, never by the first equal key met.
#include "gridlib/memtable/MemTableIndexesEh.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/rtl/QuickSort.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/VariantOps.h"

namespace {

// Keeps entries of key and record position sorted by key, so that a record is found by bisection
// instead of a scan. New settings or a changed list rebuild all entries, while single record
// actions patch them: adding and changing actions check uniqueness first, and the added, changed
// and deleted ones then edit the entries. The changing action also stores the old key, by which
// the changed action looks for the entry. A separate flat copy of the keys serves long runs of
// lookups.
Variant UpperText(const Variant& v) {
  if (v.IsArray()) {
    std::vector<Variant> items;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
      items.push_back(UpperText(v.GetElement(i)));
    return VarArrayOf(items);
  }
  if (VarIsStr(v)) return Variant(AnsiUpperCase(VarToStr(v)));
  return v;
}

}  // namespace

// ---- TMTIndexEh ----

TMTIndexEh::TMTIndexEh(TCollection* collection) : TCollectionItem(collection), recList_(false) {}

TMTIndexEh* TMTIndexEh::CreateApart(TRecordsListEh* recordsList) {
  auto* index = new TMTIndexEh(nullptr);
  index->recordsList_ = recordsList;
  return index;
}

TMTIndexEh::~TMTIndexEh() { ClearIndex(); }

TRecordsListEh* TMTIndexEh::GetRecordsList() const {
  if (recordsList_) return recordsList_;
  auto* indexes = dynamic_cast<TMTIndexesEh*>(GetCollection());
  return indexes ? indexes->GetRecList() : nullptr;
}

void TMTIndexEh::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  if (value)
    RebuildIndex();
  else
    ClearIndex();
}

void TMTIndexEh::SetFields(const String& value) {
  if (fields_ == value) return;
  fields_ = value;
  RebuildIndex();
}

void TMTIndexEh::SetPrimary(bool value) {
  if (primary_ == value) return;
  primary_ = value;
  RebuildIndex();
}

void TMTIndexEh::SetUnical(bool value) {
  if (unical_ == value) return;
  unical_ = value;
  RebuildIndex();
}

void TMTIndexEh::SetCaseInsensitive(bool value) {
  if (caseInsensitive_ == value) return;
  caseInsensitive_ = value;
  RebuildIndex();
}

// The sort and the bisection both compare through here, so they agree on the order. An order made
// for one case mode need not be sorted for the other, which is why a switch must rebuild.
TVariantRelationship TMTIndexEh::CompareKeys(const Variant& a, const Variant& b) const {
  if (!caseInsensitive_) return VarCompareValuesEh(a, b);
  return VarCompareValuesEh(UpperText(a), UpperText(b));
}

TIntArray TMTIndexEh::FieldIndexes() const {
  TRecordsListEh* list = GetRecordsList();
  TMTDataStructEh* ds = list ? list->GetDataStruct() : nullptr;
  return ds ? ds->FieldsIndex(fields_) : TIntArray();
}

Variant TMTIndexEh::KeyOf(TMemoryRecordEh* rec, TDataValueVersionEh version) const {
  return rec->GetDataIndexValues(FieldIndexes(), version);
}

// The index owns its entries and deletes them itself. RecordsListNotify relies on this when it
// takes an entry out of the list and puts the same object back.
void TMTIndexEh::ClearIndex() {
  for (Integer i = 0; i < recList_.GetCount(); ++i) delete GetItem(i);
  recList_.Clear();
}

// Clearing comes before the InUse test, so an index switched off or left without fields keeps no
// stale entries.
void TMTIndexEh::RebuildIndex() {
  ClearIndex();
  if (!InUse()) return;
  TRecordsListEh* list = GetRecordsList();
  if (!list) return;
  TIntArray fields = FieldIndexes();
  for (Integer i = 0; i < list->GetCount(); ++i) {
    TMemoryRecordEh* rec = list->GetRec(i);
    // Records marked for deletion have no entry: the notifications take theirs away too.
    if (!rec || rec->GetUpdateStatus() == usDeleted) continue;
    recList_.Add(new TIndexItemEh(rec->GetDataIndexValues(fields, dvvValueEh), i));
  }
  if (recList_.GetCount() > 0) QuickSort(0, recList_.GetCount() - 1);
  if (unical_ || primary_) CheckUnical();
}

void TMTIndexEh::QuickSort(Integer l, Integer r) {
  QuickSortRange(
      l, r,
      [&](Integer a, Integer b) {
        const TVariantRelationship order = CompareKeys(GetItem(a)->Value, GetItem(b)->Value);
        // Values without an order (vrNotEqual) count as equal here, so the sort does not raise for
        // them; a later FindKeyValueIndex does.
        return order == vrLessThan ? -1 : order == vrGreaterThan ? 1 : 0;
      },
      [&](Integer a, Integer b) { recList_.Exchange(a, b); });
}

void TMTIndexEh::RaiseUniqueViolation(const Variant& key) const {
  throw EDatabaseError(u"Unique key violation \r\n FieldNames: " + fields_ + u"\r\n" + u" Value: \"" +
                       VarArrayToStrEh(key) + u"\"");
}

void TMTIndexEh::CheckUnical() {
  for (Integer i = 1; i < recList_.GetCount(); ++i) {
    const Variant& prev = GetItem(i - 1)->Value;
    // Sorting has made equal keys neighbours, so one pass over adjacent pairs is enough. A null
    // prev skips the test, so null keys may repeat.
    if (!prev.IsNull() && CompareKeys(prev, GetItem(i)->Value) == vrEqual) RaiseUniqueViolation(prev);
  }
}

// Both bounds are inclusive. For keys 10, 20, 30 and the value 25, mid 1 is less, so lo becomes 2;
// mid 2 is greater, so hi becomes 1 and index is 2, where 25 belongs. An empty index gives 0 and
// false.
bool TMTIndexEh::FindKeyValueIndex(const Variant& value, Integer& index) const {
  Integer lo = 0;
  Integer hi = recList_.GetCount() - 1;
  bool found = false;
  while (lo <= hi) {
    Integer mid = (lo + hi) / 2;
    TVariantRelationship rel = CompareKeys(GetItem(mid)->Value, value);
    if (rel == vrNotEqual) throw Exception(u"TMTIndexEh.FindKeyValueIndex: values is not comparable.");
    if (rel == vrLessThan) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (rel == vrEqual) {
        // With hi at mid - 1, this ends the loop at the first hit. Among three entries of 20 that
        // is entry 1, not 0, so callers wanting all equal keys must look both ways.
        lo = mid;
        found = true;
      }
    }
  }
  index = lo;
  return found;
}

bool TMTIndexEh::FindRecordIndexByKey(const Variant& value, Integer& index) const {
  Integer entry = 0;
  if (!FindKeyValueIndex(value, entry)) return false;
  index = GetItem(entry)->RecIndex;
  return true;
}

// Walks down from below the hit, then up from it, so the result is not in entry order: a hit at 2
// among equal entries 0 to 4 gives 1, 0, 2, 3, 4.
void TMTIndexEh::FillMatchedKeyList(const Variant& value, TList* list) const {
  Integer i = 0;
  if (!FindKeyValueIndex(value, i)) return;
  for (Integer k = i - 1; k >= 0 && CompareKeys(GetItem(k)->Value, value) == vrEqual; --k)
    list->Add(GetItem(k));
  for (Integer k = i; k < recList_.GetCount() && CompareKeys(GetItem(k)->Value, value) == vrEqual; ++k)
    list->Add(GetItem(k));
}

void TMTIndexEh::FillMatchedRecsList(const Variant& value, TList* list) const {
  TList entries;
  FillMatchedKeyList(value, &entries);
  TRecordsListEh* records = GetRecordsList();
  for (int i = 0; i < entries.GetCount(); ++i)
    list->Add(records->GetRec(static_cast<TIndexItemEh*>(entries.Get(i))->RecIndex));
}

// Tries the equal keys around the bisection hit first. The linear scan behind it also runs for a
// record that has no entry, such as one marked for deletion, before -1 is returned.
Integer TMTIndexEh::FindEntryOfRecord(const Variant& key, Integer recIndex) const {
  try {
    Integer i = 0;
    if (FindKeyValueIndex(key, i)) {
      for (Integer k = i; k >= 0 && CompareKeys(GetItem(k)->Value, key) == vrEqual; --k)
        if (GetItem(k)->RecIndex == recIndex) return k;
      for (Integer k = i + 1; k < recList_.GetCount() && CompareKeys(GetItem(k)->Value, key) == vrEqual; ++k)
        if (GetItem(k)->RecIndex == recIndex) return k;
    }
  } catch (const Exception&) {
    // A key that no longer compares with the entries: the scan below still finds the record.
  }
  // The key known for the record may be stale (a refresh posts without a changing notification).
  for (Integer k = 0; k < recList_.GetCount(); ++k)
    if (GetItem(k)->RecIndex == recIndex) return k;
  return -1;
}

void TMTIndexEh::ShiftRecIndexes(Integer fromRecIndex, Integer delta) {
  for (Integer k = 0; k < recList_.GetCount(); ++k)
    if (GetItem(k)->RecIndex >= fromRecIndex) GetItem(k)->RecIndex += delta;
}

void TMTIndexEh::InsertItem(Integer index, const Variant&, TIndexItemEh* item) {
  if (index >= recList_.GetCount())
    recList_.Add(item);
  else
    recList_.Insert(index, item);
}

void TMTIndexEh::RecordsListNotify(TMemoryRecordEh* rec, Integer index, TRecordsListNotification action) {
  if (!InUse()) return;
  switch (action) {
    case rlnRecAddingEh: {
      if (!unical_ && !primary_) return;
      Variant key = KeyOf(rec, dvvValueEh);
      Integer p = 0;
      if (!key.IsNull() && FindKeyValueIndex(key, p)) RaiseUniqueViolation(key);
      return;
    }
    case rlnRecAddedEh: {
      Variant key = KeyOf(rec, dvvValueEh);
      Integer p = 0;
      FindKeyValueIndex(key, p);
      // Records marked for deletion have no entry, so the entry count says nothing about positions.
      ShiftRecIndexes(index, 1);
      // The entry goes in after the shift; were it there earlier, its own position would be raised
      // by one too.
      InsertItem(p, key, new TIndexItemEh(key, index));
      return;
    }
    case rlnRecChangingEh: {
      oldValue_ = KeyOf(rec, dvvCurValueEh);
      if (!unical_ && !primary_) return;
      Variant key = KeyOf(rec, dvvValueEh);
      Integer p = 0;
      // An unchanged key would find the record's own entry and look like a duplicate, so only a
      // key that differs from the old one is searched.
      if (!key.IsNull() && CompareKeys(key, oldValue_) != vrEqual && FindKeyValueIndex(key, p))
        RaiseUniqueViolation(key);
      return;
    }
    case rlnRecChangedEh: {
      Integer old = FindEntryOfRecord(oldValue_, index);
      TIndexItemEh* item = nullptr;
      // The entry leaves the list before its key changes, because a new key in the old place would
      // break the sorted order the next bisection needs.
      if (old >= 0) {
        item = GetItem(old);
        recList_.Delete(old);
      }
      if (rec->GetUpdateStatus() == usDeleted) {
        delete item;
        return;
      }
      Variant key = KeyOf(rec, dvvValueEh);
      if (!item) item = new TIndexItemEh(key, index);
      item->Value = key;
      Integer p = 0;
      FindKeyValueIndex(key, p);
      InsertItem(p, key, item);
      return;
    }
    case rlnRecDeletedEh:
    case rlnRecMarkedForDelEh: {
      // The entry must go before the shift: after a deletion at 3, record 4 becomes 3, and a
      // search by position could hit the wrong entry.
      Integer e = FindEntryOfRecord(KeyOf(rec, dvvValueEh), index);
      if (e >= 0) {
        delete GetItem(e);
        recList_.Delete(e);
      }
      // A record only marked for deletion keeps its place in the list, so the positions behind it
      // stay as they are.
      if (action == rlnRecDeletedEh) ShiftRecIndexes(index, -1);
      return;
    }
    case rlnListChangedEh:
      RebuildIndex();
      return;
    default:
      return;
  }
}

// A move leaves the keys alone, so only positions are rewritten. Moving 5 to 2 turns 2, 3, 4 into
// 3, 4, 5 and 5 into 2. The else chain keeps an entry from being adjusted twice.
void TMTIndexEh::RecordMoved(TMemoryRecordEh*, Integer oldIndex, Integer newIndex) {
  if (!InUse()) return;
  for (Integer k = 0; k < recList_.GetCount(); ++k) {
    TIndexItemEh* item = GetItem(k);
    if (item->RecIndex == oldIndex)
      item->RecIndex = newIndex;
    else if (newIndex < oldIndex && item->RecIndex >= newIndex && item->RecIndex < oldIndex)
      ++item->RecIndex;
    else if (newIndex > oldIndex && item->RecIndex > oldIndex && item->RecIndex <= newIndex)
      --item->RecIndex;
  }
}

// ---- TMTIndexKeysEh ----

TMTIndexKeysEh::TMTIndexKeysEh(const TMTIndexEh& index) : caseInsensitive_(index.caseInsensitive_) {
  const Integer count = index.GetCount();
  keys_.reserve(static_cast<size_t>(count));
  for (Integer k = 0; k < count; ++k) {
    // Entries in key order lie all over the heap: ask for the next ones while copying this one.
    if (k + 16 < count) __builtin_prefetch(index.recList_.Get(k + 16));
    const TIndexItemEh* item = index.GetItem(k);
    Variant key = caseInsensitive_ ? UpperText(item->Value) : item->Value;
    // Equal keys are neighbours, so comparing with the last copied one folds them: 20 at position
    // 5 and 20 at position 2 leave one pair, 20 at 2.
    if (!keys_.empty() && VarCompareValuesEh(keys_.back().first, key) == vrEqual)
      keys_.back().second = std::min(keys_.back().second, item->RecIndex);
    else
      keys_.emplace_back(std::move(key), item->RecIndex);
  }
  // A single key of another type keeps them all as variants. At most one of the two vectors stays
  // filled, and FindRecordIndex chooses its path by whether numbers_ is empty.
  if (!keys_.empty() && std::all_of(keys_.begin(), keys_.end(),
                                    [](const auto& e) { return IsSignedIntType(e.first.Type()); })) {
    numbers_.reserve(keys_.size());
    for (const auto& [key, recIndex] : keys_) numbers_.emplace_back(key.AsInt64(), recIndex);
    keys_ = {};
  }
}

Integer TMTIndexKeysEh::FindRecordIndex(const Variant& key) const {
  if (!numbers_.empty()) {
    if (IsSignedIntType(key.Type())) {
      const Int64 value = key.AsInt64();
      auto at = std::lower_bound(numbers_.begin(), numbers_.end(), value,
                                 [](const auto& entry, Int64 v) { return entry.first < v; });
      return at != numbers_.end() && at->first == value ? at->second : -1;
    }
    auto at =
        std::lower_bound(numbers_.begin(), numbers_.end(), key, [](const auto& entry, const Variant& v) {
          const TVariantRelationship rel = VarCompareValuesEh(Variant(entry.first), v);
          if (rel == vrNotEqual) throw Exception(u"TMTIndexEh.FindKeyValueIndex: values is not comparable.");
          return rel == vrLessThan;
        });
    return at != numbers_.end() && VarCompareValuesEh(Variant(at->first), key) == vrEqual ? at->second : -1;
  }
  // The stored keys were upper-cased when copied, so only the probe is converted, once per lookup
  // and not at each step as in CompareKeys.
  const Variant probe = caseInsensitive_ ? UpperText(key) : key;
  auto at = std::lower_bound(keys_.begin(), keys_.end(), probe, [](const auto& entry, const Variant& value) {
    const TVariantRelationship rel = VarCompareValuesEh(entry.first, value);
    if (rel == vrNotEqual) throw Exception(u"TMTIndexEh.FindKeyValueIndex: values is not comparable.");
    return rel == vrLessThan;
  });
  return at != keys_.end() && VarCompareValuesEh(at->first, probe) == vrEqual ? at->second : -1;
}

// ---- TMTIndexesEh ----

TMTIndexesEh::TMTIndexesEh(TRecordsListEh* recList)
    : TCollection(TMTIndexEh::StaticClass()), recList_(recList) {}

// The whole Fields text is compared, so the same fields in another order do not match. An inactive
// index can be returned too.
TMTIndexEh* TMTIndexesEh::GetIndexForFields(const String& fields) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (CompareText(GetItem(i)->GetFields(), fields) == 0) return GetItem(i);
  return nullptr;
}

void TMTIndexesEh::UpdateIndexes() {
  for (Integer i = 0; i < GetCount(); ++i) GetItem(i)->RecordsListNotify(nullptr, -1, rlnListChangedEh);
}

// An exception from one index ends the loop. In an adding or changing action no entry has been
// edited by then, so the indexes already visited need no undoing.
void TMTIndexesEh::RecordsListNotify(TMemoryRecordEh* rec, Integer index, TRecordsListNotification action) {
  for (Integer i = 0; i < GetCount(); ++i) GetItem(i)->RecordsListNotify(rec, index, action);
}

void TMTIndexesEh::RecordMoved(TMemoryRecordEh* item, Integer oldIndex, Integer newIndex) {
  for (Integer i = 0; i < GetCount(); ++i) GetItem(i)->RecordMoved(item, oldIndex, newIndex);
}
