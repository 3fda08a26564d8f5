// Footer sum lists: the aggregates, their collection, the producer's record numbering and the producer
// that takes over a dataset's handlers to keep the aggregates current.
#include "gridlib/sumlist/DBSumListEh.h"

#include <algorithm>
#include <vector>

#include "gridlib/base/GridLibCore.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// Keeps sums, averages and counts over a dataset's records current without rereading them at each
// change. RecalcAll builds the totals, by asking a memory table for its aggregates or by scanning
// the records. After that, the edit and insert handlers store in the TDBSum items what the record
// contributed before, the post handler swaps that for the new value and the delete handler takes
// it out. SetDataSetEvents has to hook the dataset before a scan may run, and ReturnEvents unhooks
// it. With virtual records on, the scan also collects the bookmarks that record numbers are
// derived from.
const TTypeInfo* TypeInfoGroupOperation() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TGroupOperation", {u"goSum", u"goAvg", u"goCount"});
  return &info;
}

// ---- TDBSum ----

TDBSum::TDBSum(TCollection* collection) : TCollectionItem(collection) {}

// Clears the pointer through which somebody else refers to this item, so that it does not dangle
// once the collection frees the item.
TDBSum::~TDBSum() {
  if (Holder) *Holder = nullptr;
}

void TDBSum::Published(TPropBuilder<TDBSum>& p) {
  p.Str(u"FieldName", &TDBSum::GetFieldName, &TDBSum::SetFieldName);
  p.Enum(u"GroupOperation", TypeInfoGroupOperation(), &TDBSum::GetGroupOperation, &TDBSum::SetGroupOperation)
      .Default(goSum);
}

void TDBSum::Assign(TPersistent* source) {
  auto* sum = dynamic_cast<TDBSum*>(source);
  if (!sum) {
    TCollectionItem::Assign(source);
    return;
  }
  SetGroupOperation(sum->FGroupOperation);
  SetFieldName(sum->FFieldName);
  // The totals are copied after the setters, because a changed operation or field name reports to
  // the collection, whose Update can recalculate and overwrite them.
  Value = sum->Value;
  SumValue = sum->SumValue;
}

void TDBSum::SetFieldName(const String& value) {
  if (value == FFieldName) return;
  FFieldName = value;
  Changed(false);
}

void TDBSum::SetGroupOperation(TGroupOperation value) {
  if (value == FGroupOperation) return;
  FGroupOperation = value;
  Changed(false);
}

// Clears the average's running sum and non-null count too; left standing, they would be counted
// again by the scan that follows.
void TDBSum::Reset() {
  SumValue = Currency();
  Value = Currency();
  FSumValueAsSum = Currency();
  FNotNullRecordCount = 0;
}

// ---- TSumAmountEh ----

TSumAmountEh TSumAmountEh::Float(double value) {
  TSumAmountEh amount;
  amount.float_ = true;
  amount.floatValue_ = value;
  return amount;
}

// Clamps a float amount outside the currency's range to the nearest limit, so reading a huge total
// gives MaxCurrency or MinCurrency instead of an exception.
Currency TSumAmountEh::AsCurrency() const {
  if (!float_) return currency_;
  try {
    return Currency(floatValue_);
  } catch (const EOverflow&) {
    return floatValue_ > 0 ? MaxCurrency : MinCurrency;
  }
}

TSumAmountEh TSumAmountEh::Average(Integer count) const {
  // An average over no non-null records is zero rather than a division by zero.
  if (count == 0) return {};
  return float_ ? Float(floatValue_ / count) : TSumAmountEh(currency_ / count);
}

// Stays in exact currency arithmetic while both sides are currency and the result fits. An
// overflow is swallowed and the addition repeated in double, which relies on the failed addition
// leaving currency_ unchanged. Once an amount is a float it stays one, also when later
// subtractions bring it back into range.
TSumAmountEh& TSumAmountEh::operator+=(const TSumAmountEh& other) {
  if (!float_ && !other.float_) {
    try {
      currency_ += other.currency_;
      return *this;
    } catch (const EIntOverflow&) {
    }
  }
  *this = Float(ToDouble() + other.ToDouble());
  return *this;
}

TSumAmountEh& TSumAmountEh::operator-=(const TSumAmountEh& other) {
  if (!float_ && !other.float_) {
    try {
      currency_ -= other.currency_;
      return *this;
    } catch (const EIntOverflow&) {
    }
  }
  *this = Float(ToDouble() - other.ToDouble());
  return *this;
}

// ---- TDBSumCollection ----

TDBSumCollection::TDBSumCollection(TDBSumListProducer* owner)
    : TCollection(TDBSum::StaticClass()), FOwner(owner) {}

// Field names compare without regard to case, the first match in collection order wins, and
// nullptr means there is none.
TDBSum* TDBSumCollection::GetSumByOpAndFName(TGroupOperation groupOperation, const String& fieldName) const {
  for (int i = 0; i < GetCount(); ++i) {
    TDBSum* sum = GetItem(i);
    if (sum->GetGroupOperation() == groupOperation && AnsiCompareText(sum->GetFieldName(), fieldName) == 0)
      return sum;
  }
  return nullptr;
}

TPersistent* TDBSumCollection::GetOwner() const { return FOwner; }

// A change to an item recalculates the whole list, not just that item. While the owner loads or is
// being destroyed nothing happens, and the producer's destructor clears FOwner to get the same
// effect.
void TDBSumCollection::Update(TCollectionItem*) {
  if (!FOwner) return;
  TComponent* owner = FOwner->GetOwnerComponent();
  if (owner &&
      (owner->GetComponentState().Contains(csLoading) || owner->GetComponentState().Contains(csDestroying)))
    return;
  FOwner->RecalcAll();
}

// ---- TSLBookmarkListEh ----

TDataSet* TSLBookmarkListEh::GetDataSet() const {
  return FSumListProducer ? FSumListProducer->GetDataSet() : nullptr;
}

// ---- TDBSumListProducer ----

struct TDBSumListProducer::THookedEvent {
  // One row per dataset event: the dataset's slot, the member that keeps the handler found there,
  // and our handler that replaces it.
  TDataSetNotifyEvent TDataSet::*slot;
  TDataSetNotifyEvent TDBSumListProducer::*saved;
  void (TDBSumListProducer::*handler)(TDataSet*);
};

// Both SetDataSetEvents and ReturnEvents walk this table, so what is hooked and what is given back
// cannot drift apart. A saved member added here also belongs in kSavedSlots of GiveBack.
const TDBSumListProducer::THookedEvent TDBSumListProducer::kHookedEvents[] = {
    {&TDataSet::AfterEdit, &TDBSumListProducer::OldAfterEdit, &TDBSumListProducer::DataSetAfterEdit},
    {&TDataSet::AfterInsert, &TDBSumListProducer::OldAfterInsert, &TDBSumListProducer::DataSetAfterInsert},
    {&TDataSet::AfterOpen, &TDBSumListProducer::OldAfterOpen, &TDBSumListProducer::DataSetAfterOpen},
    {&TDataSet::AfterPost, &TDBSumListProducer::OldAfterPost, &TDBSumListProducer::DataSetAfterPost},
    {&TDataSet::AfterScroll, &TDBSumListProducer::OldAfterScroll, &TDBSumListProducer::DataSetAfterScroll},
    {&TDataSet::BeforeDelete, &TDBSumListProducer::OldBeforeDelete, &TDBSumListProducer::DataSetBeforeDelete},
    {&TDataSet::AfterClose, &TDBSumListProducer::OldAfterClose, &TDBSumListProducer::DataSetAfterClose},
    {&TDataSet::AfterCancel, &TDBSumListProducer::OldAfterCancel, &TDBSumListProducer::DataSetAfterCancel},
};

namespace {

// The producers whose handlers sit in some dataset now (main thread only), so that one letting go
// can hand its saved handler to a producer that took over after it.
std::vector<TDBSumListProducer*>& HookedProducers() {
  static std::vector<TDBSumListProducer*> producers;
  return producers;
}

bool Destroying(const TComponent* component) { return component->GetComponentState().Contains(csDestroying); }

// A field's value as an amount: floating values round to four decimals; a value the currency cannot
// hold (a bigint or a float past its range, a float that is no number) is taken as a float.
TSumAmountEh FieldAmount(TField* field) {
  if (field->GetIsNull()) return {};
  if (field->GetDataType() == ftLargeint) {
    // The currency stores its value times kScale in 64 bits, so whole numbers fit only up to
    // INT64_MAX / kScale, with four decimals 922337203685477. Testing against both bounds avoids
    // negating the value, which would overflow for the smallest Int64.
    constexpr Int64 kWholeUnits = INT64_MAX / Currency::kScale;
    const Int64 value = field->GetAsLargeInt();
    if (value > kWholeUnits || value < -kWholeUnits) return TSumAmountEh::Float(static_cast<double>(value));
    return Currency(value);
  }
  try {
    return field->GetAsCurrency();
  } catch (const EMathError&) {
  } catch (const EBcdOverflowException&) {
  }
  return TSumAmountEh::Float(field->GetAsFloat());
}

TSumAmountEh Average(const TSumAmountEh& sum, Integer count) { return sum.Average(count); }

// The same rule for results from a memory table: null counts as zero, and a value the currency
// cannot hold continues as a double.
TSumAmountEh VariantAmount(const Variant& v) {
  if (VarIsNull(v)) return {};
  try {
    return v.AsCurrency();
  } catch (const EVariantOverflowError&) {
  } catch (const EIntOverflow&) {
  } catch (const EMathError&) {
  } catch (const EBcdOverflowException&) {
  }
  return TSumAmountEh::Float(VarAsType(v, varDouble).AsDouble());
}

}  // namespace

TDBSumListProducer::TDBSumListProducer(TComponent* owner)
    : FOwner(owner),
      FSumCollection(std::make_unique<TDBSumCollection>(this)),
      FVirtualRecList(std::make_unique<TSLBookmarkListEh>(this)),
      FWatcher(std::make_unique<TFreeWatchEh>([this](TComponent* c) { ComponentFreed(c); })) {}

TDBSumListProducer::~TDBSumListProducer() {
  // Giving the dataset its handlers back must happen whatever a notification does on the way.
  RunReportingFailure(nullptr, [this] { Deactivate(false); });
  // An owner that is loading skips the giving back; no handler of ours may outlive us all the same.
  RunReportingFailure(nullptr, [this] { ReturnEvents(); });
  // Freeing the items must not start a recalculation of a producer that is going away.
  FSumCollection->FOwner = nullptr;
  // The collection goes while the watcher still exists; the watcher is last because ReturnEvents
  // above still uses it to stop watching the master.
  FSumCollection.reset();
  FWatcher.reset();
}

// Goes through the setters instead of copying members, so that this producer hooks the new dataset
// and recalculates for itself. The recalculation handlers come last, so the recalculations started
// by these setters do not reach them.
void TDBSumListProducer::Assign(TPersistent* source) {
  auto* producer = dynamic_cast<TDBSumListProducer*>(source);
  if (!producer) {
    TPersistent::Assign(source);
    return;
  }
  SetActive(producer->FActive);
  SetDataSet(producer->FDataSet);
  SetExternalRecalc(producer->FExternalRecalc);
  FSumCollection->Assign(producer->FSumCollection.get());
  SumListChanged = producer->SumListChanged;
  SetVirtualRecords(producer->FVirtualRecords);
  OnAfterRecalcAll = producer->OnAfterRecalcAll;
  OnRecalcAll = producer->OnRecalcAll;
}

bool TDBSumListProducer::OwnerLoading() const {
  return FOwner && FOwner->GetComponentState().Contains(csLoading);
}

// In the designer the producer stays idle unless FDesignTimeWork is set.
bool TDBSumListProducer::OwnerInactive() const {
  return OwnerLoading() || (FOwner && FOwner->GetComponentState().Contains(csDesigning) && !FDesignTimeWork);
}

// FActive is set even when the owner is not ready, so the wish to be active survives loading;
// ActivateIfActive can then do the hooking that was skipped here.
void TDBSumListProducer::Activate(bool recalcAll) {
  FActive = true;
  if (OwnerInactive()) return;
  SetDataSetEvents();
  if (recalcAll) RecalcAll();
}

void TDBSumListProducer::Deactivate(bool clearSumValues) {
  FActive = false;
  if (OwnerInactive()) return;
  ReturnEvents();
  // While SetDataSet switches datasets the clearing is held back, which spares listeners a
  // notification in the middle of the switch.
  if (clearSumValues && !FDataSetChanging) ClearSumValues();
}

void TDBSumListProducer::ActivateIfActive() {
  if (FDataSet && FActive) Activate(true);
}

void TDBSumListProducer::SetActive(bool value) {
  if (value == FActive) return;
  if (value)
    Activate(true);
  else
    Deactivate(true);
}

void TDBSumListProducer::SetDataSet(TDataSet* value) {
  if (value == FDataSet) {
    // Setting the same dataset again normally does nothing, but one that is being destroyed is let
    // go at once.
    if (value && Destroying(value)) {
      ReturnEvents();
      Unwatch(FDataSet);
      FDataSet = nullptr;
    }
    return;
  }
  // With an idle owner only the reference and its free notification move; no handlers are touched
  // and nothing is calculated.
  if (OwnerInactive()) {
    Unwatch(FDataSet);
    FDataSet = value;
    Watch(FDataSet);
    return;
  }
  FDataSetChanging = true;
  auto changed = MakeScopeExit([&] { FDataSetChanging = false; });
  // Has to be read before Deactivate, which sets FActive to false.
  bool wasActive = FActive;
  Deactivate(true);
  Unwatch(FDataSet);
  FDataSet = value;
  Watch(FDataSet);
  if (wasActive)
    Activate(true);
  else
    ClearSumValues();
}

void TDBSumListProducer::SetExternalRecalc(bool value) {
  if (value == FExternalRecalc) return;
  FExternalRecalc = value;
  RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool value) {
  if (value == FVirtualRecords) return;
  FVirtualRecords = value;
  // Switching on needs a recalculation because the scan is what fills the bookmark list.
  if (value) RecalcAll();
}

// Copies the items into the producer's own collection; the passed collection is not adopted.
void TDBSumListProducer::SetSumCollection(TDBSumCollection* value) { FSumCollection->Assign(value); }

void TDBSumListProducer::Watch(TDataSet* dataSet) {
  if (dataSet) FWatcher->FreeNotification(dataSet);
}

// Called for the dataset being let go; it may still be watched as the master.
void TDBSumListProducer::Unwatch(TDataSet* dataSet) {
  // The master shares the watcher, so a dataset that serves as both must not lose its notification
  // here.
  if (dataSet && dataSet != FMasterDataset) FWatcher->RemoveFreeNotification(dataSet);
}

void TDBSumListProducer::ComponentFreed(TComponent* component) {
  // A master that is still alive gets its AfterScroll handler back inside ReturnEvents.
  if (component == FDataSet) {
    // Its handlers go with it; nothing is given back into a dataset that is being freed.
    ReturnEvents();
    FDataSet = nullptr;
  }
  // A master freed on its own leaves the dataset hooked. Only the references to the master are
  // dropped, so ReturnEvents later passes it over.
  if (component == FMasterDataset) {
    FMasterDataset = nullptr;
    FMasterPropInfo = nullptr;
    OldMasterAfterScroll = nullptr;
  }
}

// ---- Taking over and giving back ----

void TDBSumListProducer::SetDataSetEvents() {
  // Hooking twice would save our own handlers as the previous ones, and each handler would then
  // call itself without end.
  if (!FDataSet || FEventsOverloaded) return;
  // The master is found through the published MasterSource property, so a dataset class without
  // that property simply has no master to follow.
  FMasterPropInfo = GetPropInfo(FDataSet, u"MasterSource");
  FMasterDataset = FMasterPropInfo ? GetDataSetOfSourcePropEh(FDataSet, FMasterPropInfo) : nullptr;
  for (const THookedEvent& e : kHookedEvents) {
    this->*e.saved = FDataSet->*e.slot;
    FDataSet->*e.slot = TDataSetNotifyEvent(this, e.handler);
  }
  if (FMasterDataset) {
    OldMasterAfterScroll = FMasterDataset->AfterScroll;
    FMasterDataset->AfterScroll = TDataSetNotifyEvent(this, &TDBSumListProducer::MasterDataSetAfterScroll);
    Watch(FMasterDataset);
  }
  FEventsOverloaded = true;
  // From here on, producers that let go earlier can find this one and repair its saved handlers.
  HookedProducers().push_back(this);
}

// A slot still holding our handler gets the saved one back. Otherwise someone put another handler in
// after us: a producer that took over later (it saved ours, and now saves what we saved instead), or
// the application, whose handler stays where it put it.
void TDBSumListProducer::GiveBack(TDataSetNotifyEvent& slot, TDataSetNotifyEvent TDBSumListProducer::*saved,
                                  const TDataSetNotifyEvent& ours) {
  // Suppose producer A saved the application's handler H, and B then hooked the same dataset and
  // saved A's handler. When A lets go, the slot holds B's handler, so the search below finds A's
  // handler among B's saved ones and puts H there. The chain becomes B, then H, and A is no longer
  // called.
  if (slot == ours) {
    slot = this->*saved;
    return;
  }
  // The master slot is included because one producer's dataset can be another producer's master,
  // so an AfterScroll handler may have been saved under either member.
  static constexpr TDataSetNotifyEvent TDBSumListProducer::*kSavedSlots[] = {
      &TDBSumListProducer::OldAfterCancel,      &TDBSumListProducer::OldAfterClose,
      &TDBSumListProducer::OldAfterEdit,        &TDBSumListProducer::OldAfterInsert,
      &TDBSumListProducer::OldAfterOpen,        &TDBSumListProducer::OldAfterPost,
      &TDBSumListProducer::OldAfterScroll,      &TDBSumListProducer::OldBeforeDelete,
      &TDBSumListProducer::OldMasterAfterScroll};
  for (TDBSumListProducer* other : HookedProducers()) {
    if (other == this) continue;
    for (auto otherSaved : kSavedSlots) {
      if (other->*otherSaved == ours) {
        other->*otherSaved = this->*saved;
        return;
      }
    }
  }
}

void TDBSumListProducer::ReturnEvents() {
  if (!FEventsOverloaded) return;
  // A dataset being destroyed is left alone; its slots disappear with it.
  if (FDataSet && !Destroying(FDataSet)) {
    for (const THookedEvent& e : kHookedEvents)
      GiveBack(FDataSet->*e.slot, e.saved, TDataSetNotifyEvent(this, e.handler));
  }
  if (FMasterDataset && !Destroying(FMasterDataset))
    GiveBack(FMasterDataset->AfterScroll, &TDBSumListProducer::OldMasterAfterScroll,
             TDataSetNotifyEvent(this, &TDBSumListProducer::MasterDataSetAfterScroll));
  // Cleared only after the giving back, which reads these members.
  for (const THookedEvent& e : kHookedEvents) this->*e.saved = nullptr;
  OldMasterAfterScroll = nullptr;
  TDataSet* master = FMasterDataset;
  FMasterDataset = nullptr;
  FMasterPropInfo = nullptr;
  // If the master is also the dataset itself, it is still in use and stays watched.
  if (master && master != FDataSet) FWatcher->RemoveFreeNotification(master);
  FEventsOverloaded = false;
  auto& hooked = HookedProducers();
  hooked.erase(std::remove(hooked.begin(), hooked.end(), this), hooked.end());
  // The bookmarks belong to a dataset whose changes are no longer followed, so the list would go
  // stale.
  FVirtualRecList->Clear();
}

// ---- Dataset events ----

TField* TDBSumListProducer::FieldOf(TDBSum* sum) const {
  // Returns nullptr both for an empty name and for a name the dataset lacks. Callers test the name
  // as well, since a count without a field counts every record, while a missing field excludes the
  // aggregate.
  if (!FDataSet || sum->FFieldName.empty()) return nullptr;
  return FDataSet->FindField(sum->FFieldName);
}

// Remembers what the record adds to the totals before it is edited, so that DataSetAfterPost can
// take exactly that out again. The totals themselves do not change until the post.
void TDBSumListProducer::DataSetAfterEdit(TDataSet* dataSet) {
  if (FActive) {
    for (int i = 0; i < FSumCollection->GetCount(); ++i) {
      TDBSum* sum = FSumCollection->GetItem(i);
      TField* field = FieldOf(sum);
      if (!sum->TakesPart() || (!sum->FFieldName.empty() && !field)) continue;
      if (sum->FGroupOperation == goCount) {
        // For a count the contribution is 1 or 0; without a field name the record itself counts,
        // hence 1.
        sum->Value = field && field->GetIsNull() ? 0 : 1;
        continue;
      }
      sum->Value = FieldAmount(field);
      // Value is zero for a null as well as for a real zero. VarValue keeps the two apart, which
      // the average needs for its record count.
      sum->VarValue = field->GetIsNull() ? Variant::Null() : field->GetAsVariant();
    }
  }
  if (OldAfterEdit) OldAfterEdit(dataSet);
}

void TDBSumListProducer::DataSetAfterInsert(TDataSet* dataSet) {
  if (FActive) {
    for (int i = 0; i < FSumCollection->GetCount(); ++i) {
      TDBSum* sum = FSumCollection->GetItem(i);
      // A new record has contributed nothing yet, so the post will subtract zero and add the whole
      // value.
      sum->Value = Currency();
      sum->VarValue = Variant::Null();
    }
    if (!FDataSet->IsSequenced() && FVirtualRecords) {
      TBookmark bookmark = FDataSet->GetBookmark();
      // A record without a bookmark cannot be listed yet; the flag makes DataSetAfterPost place it
      // once it has one.
      if (bookmark.empty())
        FTryedInsert = true;
      else
        FVirtualRecList->AddItem(bookmark);
    }
  }
  if (OldAfterInsert) OldAfterInsert(dataSet);
}

void TDBSumListProducer::DataSetAfterOpen(TDataSet* dataSet) {
  if (FActive) RecalcAll();
  if (OldAfterOpen) OldAfterOpen(dataSet);
}

// Replaces the record's old contribution by its new one. With a sum of 100, a field edited from 10
// to 15 gives 100 - 10 + 15 = 105.
void TDBSumListProducer::DataSetAfterPost(TDataSet* dataSet) {
  if (FActive) {
    for (int i = 0; i < FSumCollection->GetCount(); ++i) {
      TDBSum* sum = FSumCollection->GetItem(i);
      TField* field = FieldOf(sum);
      if (!sum->TakesPart() || (!sum->FFieldName.empty() && !field)) continue;
      bool isNull = field && field->GetIsNull();
      switch (sum->FGroupOperation) {
        case goSum:
          sum->SumValue -= sum->Value;
          if (!isNull) sum->SumValue += FieldAmount(field);
          break;
        case goAvg:
          // The count moves only when the field changes between null and a value. With a sum of 30
          // over 3 records, a null edited to 10 gives 40 over 4, so the average stays 10.
          if (isNull) {
            if (!VarIsNull(sum->VarValue)) --sum->FNotNullRecordCount;
            sum->FSumValueAsSum -= sum->Value;
          } else {
            if (VarIsNull(sum->VarValue)) ++sum->FNotNullRecordCount;
            sum->FSumValueAsSum = sum->FSumValueAsSum - sum->Value + FieldAmount(field);
          }
          sum->SumValue = Average(sum->FSumValueAsSum, sum->FNotNullRecordCount);
          break;
        case goCount:
          sum->SumValue -= sum->Value;
          if (!isNull) sum->SumValue += 1;
          break;
      }
    }
    if (!FDataSet->IsSequenced() && FVirtualRecords && FTryedInsert) PlacePostedBookmark();
    DoSumListChanged();
  }
  if (OldAfterPost) OldAfterPost(dataSet);
  // Runs a recalculation that RecalcAll put off during the edit, now that a scan no longer
  // disturbs the record.
  if (FRecalcPending) RecalcAll();
}

// Walks from the last position found to the place of the posted record in dataset order.
void TDBSumListProducer::PlacePostedBookmark() {
  TBookmark bookmark = FDataSet->GetBookmark();
  Integer count = FVirtualRecList->GetCount();
  // Starts at the last position found, or at 0 if that is outside the list. With records 1, 3 and
  // 5 listed and 4 posted, the forward walk from index 0 stops at 5, the backward walk stays
  // there, and 4 goes in at index 2.
  Integer i = FOldRecNo < 0 || FOldRecNo >= count ? 0 : FOldRecNo;
  while (i < count && CompareDataSetBookmarksEh(FDataSet, FVirtualRecList->GetItem(i), bookmark) < 0) ++i;
  while (i > 0 && CompareDataSetBookmarksEh(FDataSet, FVirtualRecList->GetItem(i - 1), bookmark) >= 0) --i;
  FVirtualRecList->InsertItem(i, bookmark);
  FTryedInsert = false;
}

void TDBSumListProducer::DataSetAfterScroll(TDataSet* dataSet) {
  if (OldAfterScroll) OldAfterScroll(dataSet);
  // The scan moves through the dataset itself; without the Changing test each of its steps could
  // start another recalculation.
  if (!FActive || Changing) return;
  // A changed filter is noticed by comparing it with what RememberFilter stored. The filter text
  // matters only while filtering is on.
  if (FDataSet->GetFiltered() != Filtered || (FDataSet->GetFiltered() && FDataSet->GetFilter() != Filter))
    RecalcAll();
}

void TDBSumListProducer::MasterDataSetAfterScroll(TDataSet* dataSet) {
  if (OldMasterAfterScroll) OldMasterAfterScroll(dataSet);
  // A move in the master can select other detail records, so the totals are built anew.
  if (FActive && !Changing) RecalcAll();
}

void TDBSumListProducer::DataSetBeforeDelete(TDataSet* dataSet) {
  // The previous handler runs first, so if it refuses the delete with an exception, the totals are
  // still untouched.
  if (OldBeforeDelete) OldBeforeDelete(dataSet);
  if (!FActive) return;
  // A record deleted while being edited leaves with what it had when the edit began, not with the
  // typed values that never reached the aggregates.
  bool editing = FDataSet->GetState() == dsEdit;
  for (int i = 0; i < FSumCollection->GetCount(); ++i) {
    TDBSum* sum = FSumCollection->GetItem(i);
    TField* field = FieldOf(sum);
    if (!sum->TakesPart() || (!sum->FFieldName.empty() && !field)) continue;
    TSumAmountEh amount = editing ? sum->Value : field ? FieldAmount(field) : TSumAmountEh();
    // While editing, nullness comes from what DataSetAfterEdit stored: a count's Value of 0 means
    // null, the others use VarValue.
    bool isNull =
        editing ? (sum->FGroupOperation == goCount ? sum->Value == TSumAmountEh() : VarIsNull(sum->VarValue))
                : field && field->GetIsNull();
    switch (sum->FGroupOperation) {
      case goSum:
        sum->SumValue -= amount;
        break;
      case goAvg:
        // With a sum of 40 over 4 records, deleting a 10 leaves 30 over 3. A null record takes out
        // zero and leaves the count alone.
        sum->FSumValueAsSum -= amount;
        if (!isNull) --sum->FNotNullRecordCount;
        sum->SumValue = Average(sum->FSumValueAsSum, sum->FNotNullRecordCount);
        break;
      case goCount:
        if (!isNull) sum->SumValue -= 1;
        break;
    }
  }
  if (!FDataSet->IsSequenced() && FVirtualRecords) {
    Integer index = IndexOfBookmark(FDataSet->GetBookmark());
    // A bookmark that is not in the list gives -1 and nothing is removed.
    if (index >= 0) FVirtualRecList->DeleteItem(index);
  }
  DoSumListChanged();
}

void TDBSumListProducer::DataSetAfterCancel(TDataSet* dataSet) {
  if (OldAfterCancel) OldAfterCancel(dataSet);
  // The insert was dropped, so no bookmark is waiting to be placed. The totals need no repair, as
  // they change only on post.
  FTryedInsert = false;
  if (FRecalcPending) RecalcAll();
}

void TDBSumListProducer::DataSetAfterClose(TDataSet* dataSet) {
  if (FActive) {
    ClearSumValues();
    DoSumListChanged();
    Changing = false;
  }
  // Bookmarks do not outlive the closing of their dataset.
  FVirtualRecList->Clear();
  if (OldAfterClose) OldAfterClose(dataSet);
}

// ---- Values ----

void TDBSumListProducer::DoSumListChanged() {
  // Silence covers SumListChanged alone; OnRecalcAll and OnAfterRecalcAll are still raised during
  // RecalcAllSilently.
  if (!FRecalcAllSilently) NotifySumListChanged();
}

void TDBSumListProducer::NotifySumListChanged() {
  if (SumListChanged) SumListChanged(this);
}

void TDBSumListProducer::NotifyRecalcAll() {
  if (OnRecalcAll) OnRecalcAll(this);
}

void TDBSumListProducer::NotifyAfterRecalcAll() {
  if (OnAfterRecalcAll) OnAfterRecalcAll(this);
}

void TDBSumListProducer::ClearSumValues() {
  for (int i = 0; i < FSumCollection->GetCount(); ++i) FSumCollection->GetItem(i)->Reset();
  DoSumListChanged();
}

void TDBSumListProducer::RecalcAllSilently() {
  // The former value is restored instead of false, so a nested silent call does not end the outer
  // one's silence, and the scope guard restores it on an exception too.
  bool silent = FRecalcAllSilently;
  FRecalcAllSilently = true;
  auto restore = MakeScopeExit([&] { FRecalcAllSilently = silent; });
  RecalcAll();
}

void TDBSumListProducer::RememberFilter() {
  Filtered = FDataSet->GetFiltered();
  Filter = FDataSet->GetFilter();
}

bool TDBSumListProducer::IsMemTable() const { return FDataSet && Supports<IMemTableEh>(FDataSet); }

// Flags the aggregates whose field the dataset lacks; they are left out of the calculation.
void TDBSumListProducer::FindMissingFields() {
  // Worked out afresh before every calculation, so an aggregate returns as soon as its field
  // exists again.
  for (int i = 0; i < FSumCollection->GetCount(); ++i) {
    TDBSum* sum = FSumCollection->GetItem(i);
    sum->FFieldMissing = !sum->FFieldName.empty() && !FieldOf(sum);
  }
}

// A single calculated field sends all aggregates of a memory table to the scan, because the table
// is then not asked for its own totals.
bool TDBSumListProducer::AnyCalculatedField() const {
  for (int i = 0; i < FSumCollection->GetCount(); ++i) {
    TField* field = FieldOf(FSumCollection->GetItem(i));
    if (field && field->GetCalculated()) return true;
  }
  return false;
}

void TDBSumListProducer::RecalcAll() {
  if (!FDataSet || !FActive || OwnerLoading() || !FDataSet->GetActive()) return;
  // A memory table that aggregates by itself needs neither a scan nor hooked handlers, so it is
  // served before the checks below, even in the designer or during an edit.
  if (IsMemTable() && !AnyCalculatedField()) {
    RecalcAllForIntMemTable();
    RememberFilter();
    return;
  }
  if (OwnerInactive() || !FEventsOverloaded) return;
  // A scan would post the record being edited on its way; it waits for the post or the cancel.
  if (FDataSet->GetState() == dsEdit || FDataSet->GetState() == dsInsert) {
    FRecalcPending = true;
    return;
  }
  FRecalcPending = false;
  ClearSumValues();
  // The list is about to be rebuilt, so the remembered search position no longer means anything.
  FOldRecNo = -1;
  NotifyRecalcAll();
  TryFinally(
      [&] {
        // With external recalculation the handler of OnRecalcAll supplies the totals. This return
        // leaves only the lambda: the closing block still runs, but OnAfterRecalcAll is not
        // raised.
        if (FExternalRecalc) return;
        bool anyTakesPart = false;
        for (int i = 0; i < FSumCollection->GetCount(); ++i)
          anyTakesPart = anyTakesPart || FSumCollection->GetItem(i)->TakesPart();
        // Virtual numbering needs the scan even when no aggregate takes part.
        if (anyTakesPart || FVirtualRecords) ScanDataSet();
        NotifyAfterRecalcAll();
      },
      [&] {
        // Stored even if the scan fails; otherwise every later scroll would see a changed filter
        // and scan again.
        RememberFilter();
        Changing = false;
        DoSumListChanged();
      });
}

void TDBSumListProducer::ScanDataSet() {
  FindMissingFields();
  // Fields are looked up once here instead of by name for each record.
  std::vector<std::pair<TDBSum*, TField*>> counted;
  for (int i = 0; i < FSumCollection->GetCount(); ++i) {
    TDBSum* sum = FSumCollection->GetItem(i);
    if (sum->TakesPart() && !sum->FFieldMissing) counted.emplace_back(sum, FieldOf(sum));
  }
  TBookmark place;
  // An empty memory table is not asked for a bookmark; the empty place then leads to First below.
  if (!(IsMemTable() && FDataSet->IsEmpty())) place = FDataSet->GetBookmark();
  FDataSet->DisableControls();
  TryFinally(
      [&] {
        FVirtualRecList->Clear();
        // Stays set while the position is restored as well, since that also scrolls; RecalcAll
        // clears it at the end.
        Changing = true;
        for (FDataSet->First(); !FDataSet->Eof(); FDataSet->Next()) {
          for (auto [sum, field] : counted) {
            bool isNull = field && field->GetIsNull();
            switch (sum->FGroupOperation) {
              case goSum:
                if (!isNull) sum->SumValue += FieldAmount(field);
                break;
              case goAvg:
                // Nulls add zero to the sum and nothing to the count: 10, null and 20 give 30 over
                // 2, an average of 15.
                if (!isNull) ++sum->FNotNullRecordCount;
                sum->FSumValueAsSum += FieldAmount(field);
                break;
              case goCount:
                if (!isNull) sum->SumValue += 1;
                break;
            }
          }
          if (FVirtualRecords) FVirtualRecList->AddItem(FDataSet->GetBookmark());
        }
        // The record may no longer be in view, for instance after a filter change, and then the
        // first record becomes current.
        if (!place.empty() && BookmarkInVisibleView(place))
          FDataSet->GotoBookmark(place);
        else
          FDataSet->First();
        for (auto [sum, field] : counted)
          if (sum->FGroupOperation == goAvg)
            sum->SumValue = Average(sum->FSumValueAsSum, sum->FNotNullRecordCount);
      },
      [&] { FDataSet->EnableControls(); });
}

// The table aggregates by itself; an average also keeps its sum and count so that later posts can
// adjust it like a scanned one.
void TDBSumListProducer::RecalcAllForIntMemTable() {
  IMemTableEh* table = nullptr;
  if (OwnerLoading() || !FActive || !FDataSet || !FDataSet->GetActive() || !Supports(FDataSet, &table))
    return;
  table->FetchRecords(-1);
  NotifyRecalcAll();
  FindMissingFields();
  auto amount = VariantAmount;
  for (int i = 0; i < FSumCollection->GetCount(); ++i) {
    TDBSum* sum = FSumCollection->GetItem(i);
    // Reset comes before the test, so an aggregate that is left out shows zero rather than its
    // former total.
    sum->Reset();
    if (!sum->TakesPart() || sum->FFieldMissing) continue;
    // Indexed by aggregate function. An entry the table does not fill stays null, which
    // VariantAmount turns into zero.
    TAggrResultArr results(5, Variant::Null());
    switch (sum->FGroupOperation) {
      case goSum:
        table->GetAggregatedValuesForRange({}, {}, sum->FFieldName, results, TAggrFunctionsEh{agfSumEh});
        sum->SumValue = amount(results[agfSumEh]);
        break;
      case goAvg:
        table->GetAggregatedValuesForRange({}, {}, sum->FFieldName, results,
                                           TAggrFunctionsEh{agfSumEh, agfCountEh, agfAvg});
        sum->FSumValueAsSum = amount(results[agfSumEh]);
        sum->FNotNullRecordCount = VarIsNull(results[agfCountEh]) ? 0 : results[agfCountEh].AsInteger();
        sum->SumValue = Average(sum->FSumValueAsSum, sum->FNotNullRecordCount);
        break;
      case goCount:
        table->GetAggregatedValuesForRange({}, {}, sum->FFieldName, results, TAggrFunctionsEh{agfCountEh});
        sum->SumValue = amount(results[agfCountEh]);
        break;
    }
  }
  NotifyAfterRecalcAll();
  DoSumListChanged();
}

// ---- Record numbering ----

Integer TDBSumListProducer::GetRecNo() {
  if (!FDataSet) return -1;
  if (!VirtualOn()) return FDataSet->RecNo();
  // Numbers start at 1. A current record missing from the list gives -1 + 1 = 0, while -1 above
  // stands for no dataset.
  return IndexOfBookmark(FDataSet->GetBookmark()) + 1;
}

void TDBSumListProducer::SetRecNo(Integer value) {
  if (!FDataSet) return;
  if (!FDataSet->IsSequenced() && VirtualOn())
    FDataSet->GotoBookmark(FVirtualRecList->GetItem(value - 1));
  else
    FDataSet->SetRecNo(value);
}

Integer TDBSumListProducer::RecordCount() {
  if (!FDataSet) return 0;
  return VirtualOn() ? FVirtualRecList->GetCount() : FDataSet->RecordCount();
}

bool TDBSumListProducer::IsSequenced() {
  if (!FDataSet) return false;
  if (FDataSet->IsSequenced()) return true;
  if (!VirtualOn()) return false;
  // An empty list is a valid numbering only if the dataset is empty too; otherwise it has not been
  // filled yet.
  return FVirtualRecList->GetCount() > 0 || (FDataSet->Bof() && FDataSet->Eof());
}

// Searches outward from the last hit, which is cheap when neighbouring records are asked for in
// turn, and needs the list to be in dataset order. In 10, 20, 30, 40 from index 3, looking for 25
// steps back to 20, then forward to 30 and stops. The order is not 0, so the result is -1, but
// index 2 is remembered for the next search.
Integer TDBSumListProducer::IndexOfBookmark(const TBookmark& bookmark) {
  Integer count = FVirtualRecList->GetCount();
  if (count == 0) return -1;
  Integer i = FOldRecNo < 0 || FOldRecNo >= count ? 0 : FOldRecNo;
  Integer order = CompareDataSetBookmarksEh(FDataSet, FVirtualRecList->GetItem(i), bookmark);
  while (order > 0 && --i >= 0)
    order = CompareDataSetBookmarksEh(FDataSet, FVirtualRecList->GetItem(i), bookmark);
  while (order < 0 && ++i < count)
    order = CompareDataSetBookmarksEh(FDataSet, FVirtualRecList->GetItem(i), bookmark);
  if (i < 0 || i >= count) return -1;
  FOldRecNo = i;
  return order == 0 ? i : -1;
}

bool TDBSumListProducer::BookmarkInVisibleView(const TBookmark& bookmark) {
  IMemTableEh* table = nullptr;
  // A memory table is asked whether the record is in its current view; for other datasets a valid
  // bookmark is enough.
  if (Supports(FDataSet, &table)) return table->BookmarkInVisibleView(bookmark);
  return IsDataSetBookmarkValidEh(FDataSet, bookmark);
}
