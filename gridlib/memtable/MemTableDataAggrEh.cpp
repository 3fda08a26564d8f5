// The aggregates collection: items follow the table's aggregate fields, compile with the aggregate kind
// of the expression parser and keep their last result.
#include "gridlib/memtable/MemTableDataAggrEh.h"

#include "gridlib/memtable/DataSetExprParserEh.h"
#include "gridlib/memtable/MemRecordsViewEh.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"

namespace {
// The owner is held as a plain component, so the cast decides whether it is a records view. Null
// comes back for null aggregates or any other owner, and callers treat that as having no data to
// work on.
TRecordsViewEh* ViewOf(const TMTAggregatesEh* aggregates) {
  return aggregates ? dynamic_cast<TRecordsViewEh*>(aggregates->GetOwnerView()) : nullptr;
}
}  // namespace

// ---- TMTAggregateEh ----

TMTAggregateEh::TMTAggregateEh(TCollection* collection) : TCollectionItem(collection) {
  // Taken once, at construction; without a data set Reset never puts the item in use.
  if (auto* aggregates = dynamic_cast<TMTAggregatesEh*>(collection)) dataSet_ = aggregates->GetDataSet();
  aggrExpr_ = std::make_unique<TDataSetExprParserEh>(dataSet_, dsptAggregateEh);
}

TMTAggregateEh::~TMTAggregateEh() = default;

void TMTAggregateEh::Published(TPropBuilder<TMTAggregateEh>& p) {
  p.Bool(u"Active", &TMTAggregateEh::GetActive, &TMTAggregateEh::SetActive).Default(false);
  p.Str(u"Expression", &TMTAggregateEh::GetExpression, &TMTAggregateEh::SetExpression);
}

TMTAggregatesEh* TMTAggregateEh::GetAggregates() const {
  return dynamic_cast<TMTAggregatesEh*>(GetCollection());
}

void TMTAggregateEh::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  TMTAggregatesEh* aggregates = GetAggregates();
  // While the collection is being updated only the flag changes; the collection's Recalc computes
  // values once the update ends.
  if (!dataSet_ || (aggregates && aggregates->GetUpdateCount() > 0)) return;
  // If Recalc throws, the guard leaves the item inactive; Release keeps the new flag once the
  // calculation has succeeded.
  auto deactivate = MakeScopeExit([this] { active_ = false; });
  Recalc();
  deactivate.Release();
}

void TMTAggregateEh::SetExpression(const String& value) {
  if (expression_ == value) return;
  expression_ = value;
  // Compiling happens even during a collection update; only the calculation below is held back.
  Reset();
  TMTAggregatesEh* aggregates = GetAggregates();
  if (!aggregates || aggregates->GetUpdateCount() == 0) Recalc();
}

void TMTAggregateEh::Reset() {
  // Cleared before parsing, so an expression that throws in ParseExpression leaves the item out of
  // use and a later Recalc yields null instead of evaluating it.
  inUse_ = false;
  TMTAggregatesEh* aggregates = GetAggregates();
  bool wanted = dataSet_ && dataSet_->GetActive() && active_ && !expression_.empty() && aggregates &&
                aggregates->GetActive();
  if (!wanted) {
    value_ = Variant::Null();
    return;
  }
  if (TRecordsViewEh* view = ViewOf(aggregates); view && view->GetMemTableData())
    aggrExpr_->SetDataStruct(view->GetMemTableData()->GetDataStruct());
  aggrExpr_->ParseExpression(expression_);
  dataType_ = ftFloat;
  inUse_ = true;
}

void TMTAggregateEh::Recalc() {
  TRecordsViewEh* view = ViewOf(GetAggregates());
  // Relies on an earlier Reset having compiled the expression; nothing is parsed here. The result,
  // null included, is also pushed to the tied field.
  value_ = inUse_ && view ? aggrExpr_->CalcAggregateValue(view) : Variant::Null();
  if (aggregateField_) aggregateField_->SetAggregateValue(value_);
}

void TMTAggregateEh::Assign(TPersistent* source) {
  if (auto* item = dynamic_cast<TMTAggregateEh*>(source)) {
    // Set before the expression, because SetExpression calls Reset, which compiles only for an
    // active item.
    SetActive(item->GetActive());
    SetExpression(item->GetExpression());
    return;
  }
  if (auto* field = dynamic_cast<TAggregateField*>(source)) {
    SetActive(field->GetActive());
    SetExpression(field->GetExpression());
    return;
  }
  TCollectionItem::Assign(source);
}

String TMTAggregateEh::GetDisplayName() const {
  return expression_.empty() ? TCollectionItem::GetDisplayName() : expression_;
}

// ---- TMTAggregatesEh ----

TMTAggregatesEh::TMTAggregatesEh(TComponent* recordsView)
    : TCollection(TMTAggregateEh::StaticClass()), owner_(recordsView) {}

TMTAggregatesEh::~TMTAggregatesEh() {
  // Fields must not keep a result of an item that is gone.
  for (Integer i = 0; i < GetCount(); ++i)
    if (TAggregateField* field = GetItem(i)->aggregateField_) field->SetAggregateValue(Variant::Null());
  Clear();
}

TPersistent* TMTAggregatesEh::GetOwner() const { return owner_; }

TDataSet* TMTAggregatesEh::GetDataSet() const {
  TRecordsViewEh* view = ViewOf(this);
  return view ? view->GetDataSet() : nullptr;
}

TMTAggregateEh* TMTAggregatesEh::Add() { return static_cast<TMTAggregateEh*>(TCollection::Add()); }

TMTAggregateEh* TMTAggregatesEh::FindItemForField(TAggregateField* field) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetItem(i)->aggregateField_ == field) return GetItem(i);
  return nullptr;
}

void TMTAggregatesEh::SetActive(bool value) {
  if (active_ == value) return;
  // Must change before Reset, since each item's own Reset reads this flag. Switching off still
  // rebuilds the items, but leaves them out of use with null values.
  active_ = value;
  Reset();
}

void TMTAggregatesEh::Reset() {
  // The raised update count keeps Assign from calculating each item while the collection is half
  // built.
  BeginUpdate();
  TryFinally(
      [this] {
        Clear();
        TDataSet* dataSet = GetDataSet();
        if (!dataSet) return;
        TFields* fields = dataSet->GetAggFields();
        for (Integer i = 0; i < fields->GetCount(); ++i) {
          auto* field = dynamic_cast<TAggregateField*>(fields->GetField(i));
          if (!field) continue;
          TMTAggregateEh* item = Add();
          item->Assign(field);
          // Needed even after Assign: SetExpression returns early when the text is unchanged, as
          // with an empty expression on a new item.
          item->Reset();
          item->aggregateField_ = field;
          // An active field with an empty expression, for example, is not in use and keeps the
          // field's own type.
          item->dataType_ = item->inUse_ ? ftFloat : field->GetDataType();
        }
      },
      [this] { EndUpdate(); });
  // Has to follow EndUpdate, because Recalc writes null to every item while an update is open.
  Recalc();
}

void TMTAggregatesEh::Recalc() {
  TDataSet* dataSet = GetDataSet();
  bool closed = !dataSet || !dataSet->GetActive() || dataSet->GetComponentState().Contains(csLoading);
  for (Integer i = 0; i < GetCount(); ++i) {
    TMTAggregateEh* item = GetItem(i);
    // Nulls are pushed to the fields too, so they don't go on showing results from before the data
    // set closed.
    if (closed || GetUpdateCount() > 0) {
      item->value_ = Variant::Null();
      if (item->aggregateField_) item->aggregateField_->SetAggregateValue(item->value_);
    } else {
      item->Recalc();
    }
  }
}
