// Pivot grid: the pivot data source. Reads a dataset into its source table and builds the base, axis
// and result tables, with progress reports that a consumer can answer with a cancel.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

const char16_t* const kValueR = u"%Value-R";
const char16_t* const kValueC = u"%Value-C";
const char16_t* const kCountAll = u"Count(*)";
const char16_t* const kRecType = u"%RecType";
const char16_t* const kWidth = u"%Width";
const char16_t* const kForGridAggrLevel = u"ForGridAggrLevel";

// A field of the same class and settings under another name.
// The settings are taken over outside the target first: the source's own name may already be there
// (a field on an axis and among the values).
TMTDataFieldEh* CopyDataField(TMTDataStructEh* target, TMTDataFieldEh* source, const String& name) {
  std::unique_ptr<TMTDataFieldEh> settings(source->ClassType()->Create<TMTDataFieldEh>(nullptr));
  settings->Assign(source);
  settings->SetFieldName(name);
  TMTDataFieldEh* field = target->CreateField(source->ClassType());
  field->Assign(settings.get());
  return field;
}

TMTDataFieldEh* AddIntegerField(TMTDataStructEh* target, const String& name) {
  return target->BuildDataFieldForDef(name, ftInteger, 0, 0);
}

// Values of a result field are kept as the calculator gives them: a count of texts is a number and an
// average of whole numbers keeps its fraction.
TMTDataFieldEh* AddResultField(TMTDataStructEh* target, const String& name, const String& label) {
  TMTDataFieldEh* field = target->CreateField(TMTVariantDataFieldEh::StaticClass());
  field->SetFieldName(name);
  field->SetDisplayLabel(label);
  return field;
}

void SetStored(TMemoryRecordEh* rec, Integer index, const Variant& value) {
  rec->SetDataValue(index, dvvValueEh, value);
}

// Whether a stored value already equals the one at the source's position, read without building a
// Variant; kinds the typed reads do not cover answer no and are written.
bool SameStored(const TRecValuesEh& to, size_t index, const TRecValuesEh& from, size_t fromIndex) {
  if (index >= to.size() || to.TypeAt(index) != from.TypeAt(fromIndex)) return false;
  if (to.IsNullAt(index)) return true;
  if (to.IsSignedAt(index)) return to.SignedAt(index) == from.SignedAt(fromIndex);
  if (to.IsFloatAt(index)) {
    // Bit for bit: -0 and 0 are different stored values.
    return std::bit_cast<uint64_t>(to.FloatAt(index)) == std::bit_cast<uint64_t>(from.FloatAt(fromIndex));
  }
  if (to.IsTextAt(index)) return to.TextAt(index) == from.TextAt(fromIndex);
  return false;
}

// Whether the stored value at index is this value of the same kind, read without building a Variant:
// a key left as it is then reads as a fresh line's. Kinds the typed reads do not cover answer no.
bool StoredIs(const TRecValuesEh& data, size_t index, const Variant& value) {
  if (index >= data.size() || data.TypeAt(index) != value.Type()) return false;
  if (data.IsNullAt(index)) return true;
  if (data.IsSignedAt(index)) return data.SignedAt(index) == value.AsInt64();
  if (data.IsFloatAt(index))
    return std::bit_cast<uint64_t>(data.FloatAt(index)) == std::bit_cast<uint64_t>(value.AsDouble());
  if (data.IsTextAt(index)) return data.TextAt(index) == value.AsString();
  return false;
}

std::vector<Integer> Range(Integer from, Integer count) {
  std::vector<Integer> result;
  for (Integer i = 0; i < count; ++i) result.push_back(from + i);
  return result;
}

std::vector<Variant> KeyOf(TMemoryRecordEh* rec, const std::vector<Integer>& indexes) {
  std::vector<Variant> key;
  key.reserve(indexes.size());
  const TRecValuesEh& data = rec->GetData();
  for (Integer i : indexes) key.push_back(data[static_cast<size_t>(i)]);
  return key;
}

// The scans read the values in key order, which jumps through memory: the reads are started early.
constexpr size_t kLookAhead = 16;

// The bits that stand for Null among numbers kept as bits: a NaN no arithmetic makes. A column holding
// those very bits as a value keeps Variants.
constexpr uint64_t kNullBits = TPivotDataSourceEh::kNullValueBits;

// The records the cell sums take between two reports of progress.
constexpr size_t kSumStep = 0x10000;

// The sums of a compact double value column at each level of a scan: the additions the Sum calculator
// makes, without a Variant and a call per value and level. Over the records a cell's sum takes its
// values in record order, as the calculator does; a total made of cell sums may differ from the sum of
// the same records taken one by one in the last bit.
struct TLevelSums {
  std::vector<double> Sum;
  std::vector<char> Any;
  explicit TLevelSums(size_t levels) : Sum(levels, 0), Any(levels, 0) {}
  void Add(uint64_t bits, size_t levels) {
    if (bits == kNullBits) return;
    const double x = std::bit_cast<double>(bits);
    for (size_t i = 0; i < levels; ++i) {
      Sum[i] = Any[i] ? Sum[i] + x : x;
      Any[i] = 1;
    }
  }
  Variant Result(size_t level) const { return Any[level] ? Variant(Sum[level]) : Variant::Null(); }
  uint64_t Bits(size_t level) const { return Any[level] ? std::bit_cast<uint64_t>(Sum[level]) : kNullBits; }
  void Reset(size_t level) { Any[level] = 0; }
};

// Level sums for each value field that plain says is a Sum of such a column; none for the others.
std::vector<std::optional<TLevelSums>> MakeLevelSums(Integer fields, size_t levels,
                                                     const std::function<bool(Integer)>& plain) {
  std::vector<std::optional<TLevelSums>> sums(static_cast<size_t>(fields));
  for (Integer j = 0; j < fields; ++j)
    if (plain(j)) sums[static_cast<size_t>(j)].emplace(levels);
  return sums;
}

// Two structures whose fields stream alike: same names, kinds and properties.
bool SameFields(TMTDataStructEh* a, TMTDataStructEh* b) {
  if (a->GetCount() != b->GetCount()) return false;
  for (Integer i = 0; i < a->GetCount(); ++i) {
    TMemoryStream x, y;
    x.WriteComponent(a->GetDataField(i));
    y.WriteComponent(b->GetDataField(i));
    if (x.GetSize() != y.GetSize() ||
        std::memcmp(x.GetMemory(), y.GetMemory(), static_cast<size_t>(x.GetSize())) != 0)
      return false;
  }
  return true;
}

// Layout numbers and build stamps are not repeated by any data source: an array that kept a match for one
// data source does not take another one's, made where the first was, for the same layout.
UInt64 NextStamp() {
  static std::atomic<UInt64> last{0};
  return ++last;
}

std::vector<Integer> Concat(std::vector<Integer> a, const std::vector<Integer>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Lays a table's lines out over the records the build before left in it: the n-th line goes into the
// n-th record and its keys are written only where they differ, so a build over the same axes makes no
// record. Changed tells whether a line's keys, their number or the table's fields moved; values are
// the caller's to write.
class TPivotDataSourceEh::TLineWriter {
 public:
  // Known: the lines are those the table holds, keys and all; only values are written.
  TLineWriter(TPivotMemTableEh* table, bool known)
      : FTable(table), FList(table->Records()), FCount(FList->GetCount()), FKnown(known) {
    FList->BeginUpdate();
  }
  ~TLineWriter() { FList->EndUpdate(); }
  TLineWriter(const TLineWriter&) = delete;
  TLineWriter& operator=(const TLineWriter&) = delete;

  TMemoryRecordEh* Next() {
    if (FNext < FCount) return FList->GetRec(FNext++);
    if (FKnown) OutOfStep();
    ++FNext;
    Changed = true;
    return FTable->AppendStored();
  }
  // A line laid out from a block: its value i is the block's at slots[i]. A kept record has its first
  // keys values compared and written where they differ; a new one takes them all in one copy.
  TMemoryRecordEh* Next(const TRecValuesEh& block, const std::vector<Integer>& slots, size_t keys) {
    if (FKnown) return Next();
    if (FNext >= FCount) {
      ++FNext;
      Changed = true;
      std::unique_ptr<TMemoryRecordEh> fresh(FList->NewRecord());
      fresh->AssignNewData(TRecValuesEh::Gather(block, slots));
      TMemoryRecordEh* rec = fresh.get();
      FList->FetchRecord(fresh.release());
      return rec;
    }
    TMemoryRecordEh* rec = FList->GetRec(FNext++);
    for (size_t k = 0; k < keys; ++k) {
      const size_t from = static_cast<size_t>(slots[k]);
      if (SameStored(rec->GetData(), k, block, from)) continue;
      SetStored(rec, static_cast<Integer>(k), block[from]);
      Changed = true;
    }
    return rec;
  }
  bool Known() const { return FKnown; }
  // The number of the line Next gave last.
  Integer Line() const { return FNext - 1; }
  // A value is written where it differs: a build over the same rows writes none.
  static void Value(TMemoryRecordEh* rec, Integer index, const Variant& value) {
    if (!StoredIs(rec->GetData(), static_cast<size_t>(index), value)) SetStored(rec, index, value);
  }
  void Key(TMemoryRecordEh* rec, Integer index, const Variant& value) {
    if (FKnown || StoredIs(rec->GetData(), static_cast<size_t>(index), value)) return;
    SetStored(rec, index, value);
    Changed = true;
  }
  // The records after the last line go.
  void Finish() {
    if (FNext >= FCount) return;
    if (FKnown) OutOfStep();
    FList->PersistDeleteRecords({{FNext, FCount - 1}});
    FCount = FNext;
    Changed = true;
  }
  bool Changed = false;

 private:
  [[noreturn]] void OutOfStep() const {
    throw Exception(u"Algorithmic error: a table's lines differ from the last build's");
  }
  TPivotMemTableEh* FTable;
  TRecordsListEh* FList;
  Integer FCount;
  bool FKnown;
  Integer FNext = 0;
};

// A result table's values kept beside it as bits of doubles, value field after value field line by
// line, while every value is a plain sum: a later build compares each value with its bits and writes
// only those that differ, and the cell array reads them from one array, where each line is a record of
// its own somewhere in memory. A watch of the table hears of every change; one the build did not make
// lets the bits go.
class TPivotDataSourceEh::TLineValues {
 public:
  explicit TLineValues(TPivotMemTableEh* table) : FTable(table), FWatch(nullptr) {
    FWatch.OnDataEvent = [this](TMemoryRecordEh*, Integer, TRecordsListNotification) { ++FHeard; };
    FWatch.OnRecordMoved = [this](TMemoryRecordEh*, Integer, Integer) { ++FHeard; };
  }
  ~TLineValues() { FWatch.SetDataObject(nullptr); }
  TLineValues(const TLineValues&) = delete;
  TLineValues& operator=(const TLineValues&) = delete;

  const uint64_t* Bits() const {
    const bool holds = FHeld && FHeard == FKept && FWatch.GetDataObject() == FTable->GetMemTableData() &&
                       FBits.size() == static_cast<size_t>(FTable->Records()->GetCount()) * FFields;
    return holds ? FBits.data() : nullptr;
  }
  // A build starts writing fields values from first on; plain: every one is a plain sum.
  void Begin(Integer first, Integer fields, bool plain) {
    const size_t count = static_cast<size_t>(fields);
    FComparable = plain && count == FFields && Bits() ? FBits.size() : 0;
    FFirst = first;
    FFields = count;
    FHeld = false;
    FPlain = plain;
    if (!plain) FBits.clear();
    FWatch.SetDataObject(FTable->GetMemTableData());
  }
  // Value j of the line: written into the record where it differs from what the line holds.
  void Write(TMemoryRecordEh* rec, Integer line, Integer j, const Variant& value) {
    if (!FPlain) {
      TLineWriter::Value(rec, FFirst + j, value);
      return;
    }
    const uint64_t bits = VarIsNull(value) ? kNullBits : std::bit_cast<uint64_t>(value.AsDouble());
    if (!Same(line, j, bits)) Put(rec, line, j, bits, value);
  }
  // The same for a level's sum: no Variant is made for a value the line holds already.
  void Write(TMemoryRecordEh* rec, Integer line, Integer j, const TLevelSums& sum, size_t level) {
    if (!FPlain) {
      TLineWriter::Value(rec, FFirst + j, sum.Result(level));
      return;
    }
    const uint64_t bits = sum.Bits(level);
    if (!Same(line, j, bits)) Put(rec, line, j, bits, sum.Result(level));
  }
  void Drop() { FHeld = false; }
  // The build wrote its lines (and the table heard of them): the bits stand for the table.
  void End() {
    FBits.resize(static_cast<size_t>(FTable->Records()->GetCount()) * FFields, kNullBits);
    FHeld = FPlain;
    FKept = FHeard;
  }

 private:
  static size_t At(Integer line, Integer j, size_t fields) {
    return static_cast<size_t>(line) * fields + static_cast<size_t>(j);
  }
  bool Same(Integer line, Integer j, uint64_t bits) const {
    const size_t at = At(line, j, FFields);
    return at < FComparable && FBits[at] == bits;
  }
  void Put(TMemoryRecordEh* rec, Integer line, Integer j, uint64_t bits, const Variant& value) {
    TLineWriter::Value(rec, FFirst + j, value);
    const size_t at = At(line, j, FFields);
    if (at >= FBits.size()) FBits.resize(at + 1, kNullBits);
    FBits[at] = bits;
  }
  TPivotMemTableEh* FTable;
  TRecordsListNotificatorEh FWatch;
  std::vector<uint64_t> FBits;
  size_t FFields = 0;
  // Bits below this were the lines' values when the build began.
  size_t FComparable = 0;
  Integer FFirst = 0;
  bool FPlain = false;
  bool FHeld = false;
  UInt64 FHeard = 0, FKept = 0;
};

TPivotDataSourceEh::TPivotDataSourceEh(TComponent* owner)
    : TComponent(owner),
      FPivotFields(std::make_unique<TPivotFieldsEh>(this)),
      FColumnFields(std::make_unique<TStringList>()),
      FRowFields(std::make_unique<TStringList>()),
      FActualColFlds(std::make_unique<TStringList>()),
      FActualRowFlds(std::make_unique<TStringList>()),
      FValueFieldsInfo(std::make_unique<TValueFieldsCollectionEh>(this)),
      FActualValueFields(std::make_unique<TValueFieldsCollectionEh>(this)) {
  FColumnFields->OnChange = TNotifyEvent(this, &TPivotDataSourceEh::AxisListChanged);
  FRowFields->OnChange = TNotifyEvent(this, &TPivotDataSourceEh::AxisListChanged);
  FValueFieldsInfo->OnChangeNotification =
      TCollectionChangeEventEh(this, &TPivotDataSourceEh::ValueDefsChanged);
  for (auto* table :
       {&FSourceTable, &FBaseTable, &FPlannedBaseTable, &FFullBaseTable, &FColsTable, &FRowsTable,
        &FResultAggrTable, &FTransResultAggrTable, &FBaseColsTable, &FOldBaseColsTable})
    *table = std::make_unique<TPivotMemTableEh>(nullptr);
  FBaseTable->OnCallBackProgress = TNotifyEvent(this, &TPivotDataSourceEh::BaseTableProgress);
  FFullBaseTable->ShareStoreOf(FBaseTable.get());
  FResultValues = std::make_unique<TLineValues>(FResultAggrTable.get());
  FTransResultValues = std::make_unique<TLineValues>(FTransResultAggrTable.get());
}

TPivotDataSourceEh::~TPivotDataSourceEh() {
  FSourceWatch.reset();
  FResultValues.reset();
  FTransResultValues.reset();
  FFullBaseTable->Close();
  FFullBaseTable->ShareStoreOf(nullptr);
}

void TPivotDataSourceEh::SetDataSet(TDataSet* value) {
  if (FDataSet == value) return;
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = value;
  if (FDataSet) FDataSet->FreeNotification(this);
}

void TPivotDataSourceEh::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FDataSet) FDataSet = nullptr;
}

void TPivotDataSourceEh::Loaded() {
  TComponent::Loaded();
  // The axes were read before the fields they name: they are looked up again now.
  StructureChanged();
}

void TPivotDataSourceEh::RegisterChanges(IPivotDataSourceNotificationEh* value) {
  if (std::find(FNotificationConsumers.begin(), FNotificationConsumers.end(), value) ==
      FNotificationConsumers.end())
    FNotificationConsumers.push_back(value);
}

void TPivotDataSourceEh::UnRegisterChanges(IPivotDataSourceNotificationEh* value) {
  std::erase(FNotificationConsumers, value);
}

void TPivotDataSourceEh::LogTimeMetric(const String& name, UInt64 startTicks) {
  if (OnLogTimeMetric) OnLogTimeMetric(this, name, static_cast<Cardinal>(GetTickCount() - startTicks));
}

// ---- Notifications ----

void TPivotDataSourceEh::NotifyPivotDataChanged() {
  for (auto* consumer : std::vector(FNotificationConsumers)) consumer->PivotDataChanged(this);
}

void TPivotDataSourceEh::NotifyBuildDataStarted() {
  for (auto* consumer : std::vector(FNotificationConsumers)) consumer->BuildDataStarted(this);
}

void TPivotDataSourceEh::NotifyBuildDataFinished() {
  const UInt64 start = GetTickCount();
  for (auto* consumer : std::vector(FNotificationConsumers)) consumer->BuildDataFinished(this);
  LogTimeMetric(u"  PivotDataFinishChanging", start);
}

void TPivotDataSourceEh::NotifyBuildDataAborted() {
  for (auto* consumer : std::vector(FNotificationConsumers)) consumer->BuildDataAborted(this);
}

void TPivotDataSourceEh::ReportBuildProgress(Integer percent) {
  FPercent = percent;
  if (FNotificationConsumers.empty()) return;
  const UInt64 now = GetTickCount();
  if (now - FCheckCancelRequestTime < 300 && percent != 100) return;
  bool cancel = false;
  for (auto* consumer : std::vector(FNotificationConsumers))
    if ((cancel = consumer->BuildDataProgress(this, now - FBuildDataProgressTicks, percent))) break;
  FCheckCancelRequestTime = GetTickCount();
  if (cancel) Abort();
}

void TPivotDataSourceEh::BaseTableProgress(TObject*) { ReportBuildProgress(FPercent); }

// ---- Definition changes ----

void TPivotDataSourceEh::AxisListChanged(TObject*) { StructureChanged(); }

void TPivotDataSourceEh::ValueDefsChanged(TCollection*, TCollectionItem*, TCollectionNotification) {
  StructureChanged();
}

void TPivotDataSourceEh::PivotDataStructEndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) StructureChanged();
}

void TPivotDataSourceEh::ResolveAxisFields() {
  if (FInternalDefinitionUpdating || GetComponentState().Contains(csDestroying)) return;
  FInternalDefinitionUpdating = true;
  auto done = MakeScopeExit([this] { FInternalDefinitionUpdating = false; });
  // A name that finds no field leaves no object: an object kept from before may have been freed with
  // the fields it came from.
  for (TStringList* list : {FRowFields.get(), FColumnFields.get()})
    for (int i = 0; i < list->GetCount(); ++i)
      list->PutObject(i, FPivotFields->FindFieldByName(list->Get(i)));
  FValueFieldsInfo->UpdatePivotFieldsFromPivotFieldNames();
}

void TPivotDataSourceEh::ResetUnusedFilterExpressions() {
  for (int i = 0; i < FPivotFields->GetCount(); ++i) {
    TPivotFieldEh* field = FPivotFields->GetPivotField(i);
    if (FRowFields->IndexOfObject(field) < 0 && FColumnFields->IndexOfObject(field) < 0)
      field->ClearExpression();
  }
}

void TPivotDataSourceEh::StructureChanged() {
  if (FInternalDefinitionUpdating || FUpdateCount > 0) return;
  ResolveAxisFields();
  ResetUnusedFilterExpressions();
  for (auto* consumer : std::vector(FNotificationConsumers)) consumer->PivotStructureChanged(this);
}

void TPivotDataSourceEh::PivotFieldsChanged() {
  ResolveAxisFields();
  DestroyPivotTables();
  for (auto* consumer : std::vector(FNotificationConsumers)) consumer->PivotDefinitionChanged(this);
}

void TPivotDataSourceEh::PivotFieldsDisplayChanged() {
  ResolveAxisFields();
  for (auto* consumer : std::vector(FNotificationConsumers)) consumer->PivotDefinitionChanged(this);
}

void TPivotDataSourceEh::DestroyPivotTables() {
  // The actual lists hold the fields as objects: they go with the tables built from them.
  FActualColFlds->Clear();
  FActualRowFlds->Clear();
  FActualValueFields->Clear();
  FFilteredBaseCount = 0;
  FFilledBase.clear();
  FBaseOrderPending = false;
  FBaseMap.clear();
  FBaseFillPending = false;
  FBaseBuilt = false;
  FResultsBuilt = false;
  FSourceFilled = false;
  FFieldsKept = false;
  FLayoutVersion = NextStamp();
  FFullBaseTable->Close();
  for (TPivotMemTableEh* table : {FSourceTable.get(), FColsTable.get(), FRowsTable.get(), FBaseTable.get(),
                                  FResultAggrTable.get(), FTransResultAggrTable.get()})
    table->ResetTable();
}

TPivotMemTableEh* TPivotDataSourceEh::GetSourceTable() const {
  if (FSourceFilled) FSourceTable->OpenIfClosed();
  return FSourceTable.get();
}

TPivotMemTableEh* TPivotDataSourceEh::ResultAggrTable() const {
  if (FResultsBuilt) FResultAggrTable->OpenIfClosed();
  return FResultAggrTable.get();
}

TPivotMemTableEh* TPivotDataSourceEh::TransResultAggrTable() const {
  if (FResultsBuilt) FTransResultAggrTable->OpenIfClosed();
  return FTransResultAggrTable.get();
}

const uint64_t* TPivotDataSourceEh::ResultValueBits() const { return FResultValues->Bits(); }

const uint64_t* TPivotDataSourceEh::TransResultValueBits() const { return FTransResultValues->Bits(); }

TPivotMemTableEh* TPivotDataSourceEh::BaseTable() {
  if (FBaseBuilt) {
    FillBaseStore();
    FBaseTable->OpenIfClosed();
  }
  return FBaseTable.get();
}

TPivotMemTableEh* TPivotDataSourceEh::FullBaseTable() {
  if (FBaseBuilt) {
    FillBaseStore();
    FFullBaseTable->OpenIfClosed();
  }
  return FFullBaseTable.get();
}

bool TPivotDataSourceEh::DataIsEmpty() const {
  if (FActualColFlds->GetCount() == 0 && FActualRowFlds->GetCount() == 0 &&
      FActualValueFields->GetCount() == 0)
    return true;
  return !(FPivotFields->GetCount() > 0 && FColsTable->GetActive() && FRowsTable->GetActive());
}

// ---- Source table ----

void TPivotDataSourceEh::LoadAndBuildPivotData() {
  CreateAndFillSourceTable();
  BuildPivotData();
}

void TPivotDataSourceEh::CreateAndFillSourceTable() {
  if (!FDataSet) throw Exception(GetName() + u".DataSet is not assigned");
  const UInt64 start = GetTickCount();
  UInt64 step = start;
  CreateSourceTableStruct();
  LogTimeMetric(u"  CreateSourceTableStruct", step);
  step = GetTickCount();
  FillSourceTable();
  LogTimeMetric(u"  FillSourceTable", step);
  step = GetTickCount();
  UpdateKeyValueStates();
  LogTimeMetric(u"  UpdateKeyValueStates", step);
  LogTimeMetric(u"CreateAndFillSourceTable", start);
}

void TPivotDataSourceEh::CreateSourceTableStruct() {
  FSourceFilled = false;
  // The base store is filled again from the new rows, when a build over them is looked at.
  FBaseBuilt = false;
  FBaseOrderPending = false;
  // What the builds kept of the old rows goes with them.
  FBaseKeys.Clear();
  FBaseValues.clear();
  if (!FBaseMap.empty()) FBaseFillPending = true;
  FSourceTable->ResetTable();
  TMTDataStructEh* target = FSourceTable->Struct();
  for (int i = 0; i < FPivotFields->GetCount(); ++i) {
    TPivotFieldEh* pivotField = FPivotFields->GetPivotField(i);
    TField* field = pivotField->GetSourceFieldName().empty()
                        ? nullptr
                        : FDataSet->FindField(pivotField->GetSourceFieldName());
    TFieldType type = field ? field->GetDataType() : pivotField->GetTypeDef()->DataType;
    if (!field && type == ftUnknown)
      throw Exception(u"Поле сводной таблицы \"" + pivotField->GetFieldName() +
                      u"\": в наборе данных нет поля \"" + pivotField->GetSourceFieldName() +
                      u"\", а тип поля не задан");
    // A sliced date-time keeps its time of day only below the day level.
    if (pivotField->GetSliceLevel() != dtslNonEh && type == ftDate) type = ftDateTime;
    if (type == ftAutoInc) type = ftLargeint;
    TMTDataFieldEh* dataField = target->BuildDataFieldForDef(
        pivotField->GetFieldName(), type, field ? field->GetSize() : pivotField->GetTypeDef()->Size,
        field ? 0 : pivotField->GetTypeDef()->Precision);
    if (field && type == field->GetDataType()) dataField->AssignProps(field);
    dataField->SetFieldName(pivotField->GetFieldName());
    dataField->SetDisplayLabel(pivotField->GetDisplayName());
  }
}

void TPivotDataSourceEh::FillSourceTable() {
  const int count = FPivotFields->GetCount();
  std::vector<TField*> fields(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i)
    fields[static_cast<size_t>(i)] =
        FDataSet->FindField(FPivotFields->GetPivotField(i)->GetSourceFieldName());
  // An in-memory dataset is read from its records: each field's column is found once, not per value.
  auto* memTable = dynamic_cast<TCustomMemTableEh*>(FDataSet);
  std::vector<Integer> columns(static_cast<size_t>(count), -1);
  for (int i = 0; i < count && memTable; ++i)
    if (TField* field = fields[static_cast<size_t>(i)])
      columns[static_cast<size_t>(i)] =
          memTable->GetMemTableData()->GetDataStruct()->FieldIndex(field->GetFieldName());
  // Rows read straight from the in-memory dataset's view when every value is a stored column: the
  // cursor would walk the same view, filling a record buffer at each step.
  bool direct = memTable && memTable->GetActive() &&
                (!memTable->GetDataDriver() || memTable->GetDataDriver()->GetProviderEOF());
  for (int i = 0; i < count && direct; ++i)
    direct = !FPivotFields->GetPivotField(i)->OnFetchValue && columns[static_cast<size_t>(i)] >= 0;
  TRecordsListEh* list = FSourceTable->Records();
  // Stored columns of the same kinds, none sliced, are copied record by record in one block: the
  // values would come out of their Variants as they went in.
  bool copy = direct && FSourceTable->Struct()->GetCount() == count;
  TMTDataStructEh* from = memTable ? memTable->GetMemTableData()->GetDataStruct() : nullptr;
  for (int i = 0; i < count && copy; ++i)
    copy = FPivotFields->GetPivotField(i)->GetSliceLevel() == dtslNonEh &&
           from->GetDataField(columns[static_cast<size_t>(i)])->VarDataType() ==
               FSourceTable->Struct()->GetDataField(i)->VarDataType();
  auto fetch = [&](TMemoryRecordEh* sourceRec) {
    std::unique_ptr<TMemoryRecordEh> rec(list->NewRecord());
    if (copy) {
      rec->AssignNewData(TRecValuesEh::Gather(sourceRec->GetData(), columns));
      list->FetchRecord(rec.release());
      return;
    }
    for (int i = 0; i < count; ++i) {
      TPivotFieldEh* pivotField = FPivotFields->GetPivotField(i);
      const Integer column = sourceRec ? columns[static_cast<size_t>(i)] : -1;
      if (!pivotField->OnFetchValue && column >= 0) {
        SetStored(rec.get(), i, pivotField->SliceValue(sourceRec->GetData()[static_cast<size_t>(column)]));
        continue;
      }
      Variant value = Variant::Null();
      bool processed = false;
      if (pivotField->OnFetchValue) pivotField->OnFetchValue(this, pivotField, value, processed);
      if (!processed) value = pivotField->GetValueForSource(FDataSet, fields[static_cast<size_t>(i)]);
      SetStored(rec.get(), i, value);
    }
    list->FetchRecord(rec.release());
  };
  FDataSet->DisableControls();
  const bool uni = FDataSet->IsUniDirectional();
  list->BeginUpdate();
  TryFinally(
      [&] {
        if (!uni) FDataSet->First();
        if (direct && !uni) {
          TRecordsViewEh* view = memTable->GetRecordsView();
          for (Integer r = 0, n = view->Count(); r < n; ++r) fetch(view->GetRec(r));
          return;
        }
        while (!FDataSet->GetEof()) {
          fetch(memTable ? memTable->GetRec() : nullptr);
          FDataSet->Next();
        }
      },
      [&] {
        list->EndUpdate();
        if (!uni) FDataSet->First();
        FDataSet->EnableControls();
      });
  FSourceFilled = true;
}

void TPivotDataSourceEh::UpdateKeyValueStates() {
  for (int i = 0; i < FPivotFields->GetCount(); ++i) FPivotFields->GetPivotField(i)->UpdateKeyValueStates();
}

// ---- Build ----

void TPivotDataSourceEh::BuildPivotData() { RunBuild(false); }

void TPivotDataSourceEh::BuildGridData() { RunBuild(true); }

void TPivotDataSourceEh::EmptyBuildTables() {
  // Nothing was built: with no actual fields the consumers see an empty pivot, not a layout whose
  // cells are gone.
  FActualColFlds->Clear();
  FActualRowFlds->Clear();
  FActualValueFields->Clear();
  FFilledBase.clear();
  FFilteredBaseCount = 0;
  FBaseFillPending = false;
  FBaseOrderPending = false;
  FBaseKeys.Clear();
  FBaseValues.clear();
  FRowsColsScan.clear();
  FLastRowsColsScan = {};
  FTransScans.clear();
  FFieldsKept = false;
  FLayoutVersion = NextStamp();
  FResultValues->Drop();
  FTransResultValues->Drop();
  for (TPivotMemTableEh* table : {FBaseTable.get(), FColsTable.get(), FRowsTable.get(),
                                  FResultAggrTable.get(), FTransResultAggrTable.get()}) {
    table->Close();
    table->Records()->Clear();
    if (table->Struct()->GetCount() > 0) table->Open();
  }
}

void TPivotDataSourceEh::RunBuild(bool fromGrid) {
  const UInt64 start = GetTickCount();
  FBuildDataProgressTicks = start;
  FCheckCancelRequestTime = start;
  NotifyBuildDataStarted();
  // The consumers dim themselves at the start: they hear of the end on every path, errors included.
  TryFinally(
      [&] {
        if (fromGrid && FColumnFields->GetCount() == 0 && FRowFields->GetCount() == 0 &&
            FValueFieldsInfo->GetCount() == 0) {
          NotifyPivotDataChanged();
          return;
        }
        try {
          CreateAndFillBaseTable();
          UpdateBaseTableFilter();
          BuildResultTables();
        } catch (const EAbort&) {
          NotifyBuildDataAborted();
          EmptyBuildTables();
        } catch (...) {
          // Half-built tables are not left behind for the grid to read.
          EmptyBuildTables();
          throw;
        }
      },
      [&] { NotifyBuildDataFinished(); });
  LogTimeMetric(fromGrid ? u"BuildGridData" : u"BuildPivotData", start);
}

void TPivotDataSourceEh::SetDataFilter() {
  const UInt64 start = GetTickCount();
  FBuildDataProgressTicks = start;
  FCheckCancelRequestTime = start;
  NotifyBuildDataStarted();
  TryFinally(
      [&] {
        try {
          UpdateBaseTableFilter();
          ReportBuildProgress(1);
          BuildResultTables();
          ReportBuildProgress(100);
        } catch (const EAbort&) {
          // A cancelled filter keeps the tables as far as they were built; the consumer asked for it.
        }
      },
      [&] { NotifyBuildDataFinished(); });
  LogTimeMetric(u"SetDataFilter", start);
}

void TPivotDataSourceEh::CreateAndFillBaseTable() {
  const UInt64 start = GetTickCount();
  CreateBaseTableStruct();
  ReportBuildProgress(1);
  FillBaseTable();
  ReportBuildProgress(5);
  LogTimeMetric(u"  CreateAndFillBaseTable", start);
}

void TPivotDataSourceEh::CreateBaseTableStruct() {
  if (FSourceTable->Struct()->GetCount() == 0 && FPivotFields->GetCount() > 0)
    throw Exception(u"Данные сводной таблицы не загружены: сначала загрузите их из набора данных");
  FBaseBuilt = false;
  FBaseOrderPending = false;
  FFullBaseTable->Close();
  FBaseTable->Close();
  FBaseTable->SetFilterText(String());
  // The structure is laid out aside first: when it equals the base table's, the table keeps its records
  // and their view items, and the fill writes the new values into them.
  FPlannedBaseTable->ResetTable();
  TMTDataStructEh* target = FPlannedBaseTable->Struct();
  TMTDataStructEh* source = FSourceTable->Struct();
  ResolveAxisFields();

  auto addAxis = [&](TStringList* definition, TStringList* actual, const char16_t* placeholder,
                     String& names) {
    actual->Clear();
    names.clear();
    if (definition->GetCount() == 0) {
      actual->AddObject(placeholder, nullptr);
      ReportBuildProgress(0);
      AddIntegerField(target, placeholder)
          ->SetDisplayLabel(GetGridLibLanguageConsts()->GetPivotValueFieldDisplayNameEh());
      names = placeholder;
      return;
    }
    for (int i = 0; i < definition->GetCount(); ++i) {
      auto* pivotField = static_cast<TPivotFieldEh*>(definition->GetObject(i));
      if (!pivotField) throw Exception(u"Поле сводной таблицы \"" + definition->Get(i) + u"\" не найдено");
      TMTDataFieldEh* sourceField = source->FindField(pivotField->GetFieldName());
      if (!sourceField)
        throw Exception(u"Поле \"" + pivotField->GetFieldName() +
                        u"\" появилось после загрузки данных: загрузите данные заново");
      ReportBuildProgress(0);
      TMTDataFieldEh* field = CopyDataField(target, sourceField, pivotField->GetFieldName());
      field->SetDisplayLabel(pivotField->GetDisplayName());
      field->SetRequired(false);
      actual->AddObject(pivotField->GetFieldName(), pivotField);
      if (!names.empty()) names += u";";
      names += pivotField->GetFieldName();
    }
  };
  addAxis(FRowFields.get(), FActualRowFlds.get(), kValueR, FRowsFieldNames);
  addAxis(FColumnFields.get(), FActualColFlds.get(), kValueC, FColsFieldNames);

  FActualValueFields->BeginUpdate();
  auto endValues = MakeScopeExit([this] { FActualValueFields->EndUpdate(); });
  FActualValueFields->Clear();
  for (int i = 0; i < FValueFieldsInfo->GetCount(); ++i) {
    TPivotFieldValueInfoEh* definition = FValueFieldsInfo->GetPivotFieldValueInfo(i);
    // A definition that names no field would aggregate nothing the user chose: it is refused by name.
    if (!definition->GetPivotField())
      throw Exception(u"Поле значений \"" + definition->GetPivotFieldName() +
                      u"\" не найдено среди полей сводной таблицы");
    if (definition->GetSumFunction() == svtCustomEh)
      throw Exception(u"Для пользовательской итоговой функции поля \"" + definition->GetPivotFieldName() +
                      u"\" нет вычислителя: выберите другую функцию");
    TMTDataFieldEh* sourceField = source->FindField(definition->GetPivotField()->GetFieldName());
    if (!sourceField)
      throw Exception(u"Поле \"" + definition->GetPivotFieldName() +
                      u"\" появилось после загрузки данных: загрузите данные заново");
    ReportBuildProgress(0);
    auto* actual =
        static_cast<TPivotFieldValueInfoEh*>(static_cast<TCollection*>(FActualValueFields.get())->Add());
    actual->Assign(definition);
    String name =
        definition->GetPivotFieldName() + u"-" + PivotFunctionShortNameEh(definition->GetSumFunction());
    // The same field with the same function twice is a layout a user may make: each gets a column.
    if (target->FindField(name)) name += u"-" + IntToStr(i);
    TMTDataFieldEh* field = CopyDataField(target, sourceField, name);
    field->SetDisplayLabel(definition->GetPivotFieldName() + u"-" +
                           PivotFunctionDisplayNameEh(definition->GetSumFunction()));
    field->SetRequired(false);
  }
  if (FValueFieldsInfo->GetCount() == 0) {
    auto* actual =
        static_cast<TPivotFieldValueInfoEh*>(static_cast<TCollection*>(FActualValueFields.get())->Add());
    actual->FPivotFieldName = kCountAll;
    actual->FSumFunction = svtCountEh;
    AddIntegerField(target, kCountAll);
  }
  const Integer r = FR, c = FC, v = FV;
  FR = FActualRowFlds->GetCount();
  FC = FActualColFlds->GetCount();
  FV = FActualValueFields->GetCount();
  // The other tables' fields follow from the base table's and how they split into rows, columns and
  // values: a field moved from the columns to the rows may leave the base table as it was.
  const bool same = SameFields(target, FBaseTable->Struct());
  FFieldsKept = FFieldsKept && same && r == FR && c == FC && v == FV;
  if (!same) {
    FFilledBase.clear();
    FBaseTable->ResetTable();
    for (Integer i = 0; i < target->GetCount(); ++i)
      CopyDataField(FBaseTable->Struct(), target->GetDataField(i), target->GetDataField(i)->GetFieldName());
  }
}

void TPivotDataSourceEh::FillBaseTable() {
  TMTDataStructEh* source = FSourceTable->Struct();
  FBaseMap.clear();
  for (TStringList* axis : {FActualRowFlds.get(), FActualColFlds.get()})
    for (int i = 0; i < axis->GetCount(); ++i) {
      ReportBuildProgress(2);
      FBaseMap.push_back(axis->GetObject(i) ? source->FieldIndex(axis->Get(i)) : -1);
    }
  for (int i = 0; i < FActualValueFields->GetCount(); ++i) {
    ReportBuildProgress(3);
    TPivotFieldEh* field = FActualValueFields->GetPivotFieldValueInfo(i)->GetPivotField();
    FBaseMap.push_back(field ? source->FieldIndex(field->GetFieldName()) : -1);
  }
  ReportBuildProgress(4);
  // The build reads the source records through the map; the base store is written when a base table is
  // first looked at: the grid reads none of its million records.
  FBaseFillPending = true;
}

void TPivotDataSourceEh::FillBaseStore() {
  TRecordsListEh* to = FBaseTable->Records();
  if (FBaseFillPending) {
    TRecordsListEh* from = FSourceTable->Records();
    // Records beyond the source's go while the views still hear of it.
    if (to->GetCount() > from->GetCount()) to->PersistDeleteRecords({{from->GetCount(), to->GetCount() - 1}});
    const Variant zero(0);
    // Kept records take the source rows in the order they lie in memory, so later passes over the
    // records in source order read memory in order.
    std::vector<TMemoryRecordEh*> kept(static_cast<size_t>(to->GetCount()));
    for (size_t r = 0; r < kept.size(); ++r) kept[r] = to->GetRec(static_cast<Integer>(r));
    std::sort(kept.begin(), kept.end(), std::less<TMemoryRecordEh*>());
    // The store's views hear of the records once, when they stand in the build's order.
    to->BeginUpdate();
    auto end = MakeScopeExit([to] { to->EndUpdate(); });
    FFilledBase.clear();
    FFilledBase.reserve(static_cast<size_t>(from->GetCount()));
    for (Integer r = 0; r < from->GetCount(); ++r) {
      const TRecValuesEh& values = from->GetRec(r)->GetData();
      const bool reuse = static_cast<size_t>(r) < kept.size();
      std::unique_ptr<TMemoryRecordEh> fresh(reuse ? nullptr : to->NewRecord());
      TMemoryRecordEh* rec = reuse ? kept[static_cast<size_t>(r)] : fresh.get();
      FFilledBase.push_back(rec);
      // A kept record mostly holds the same row as before: equal values are not written again.
      for (size_t f = 0; f < FBaseMap.size(); ++f)
        if (FBaseMap[f] < 0 || !reuse ||
            !SameStored(rec->GetData(), f, values, static_cast<size_t>(FBaseMap[f])))
          SetStored(rec, static_cast<Integer>(f),
                    FBaseMap[f] < 0 ? zero : values[static_cast<size_t>(FBaseMap[f])]);
      if (fresh) to->FetchRecord(fresh.release());
    }
    FBaseFillPending = false;
    if (!FBaseOrderPending && FFilledBase.size() > 1) {
      to->SetOrder(FFilledBase);
      return;
    }
  }
  if (!FBaseOrderPending) return;
  FBaseOrderPending = false;
  // The build found this order (its scans or cells stand on it): it is at hand, not sorted again.
  const std::vector<uint32_t> order = FBaseKeys.Order(Range(0, FR + FC), nullptr);
  std::vector<TMemoryRecordEh*> sorted(order.size());
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = FFilledBase[order[i]];
  to->SetOrder(sorted);
}

void TPivotDataSourceEh::UpdateBaseTableFilter() {
  std::vector<std::pair<Integer, TPivotFieldEh*>> filtered;
  for (TStringList* axis : {FActualRowFlds.get(), FActualColFlds.get()})
    for (int i = 0; i < axis->GetCount(); ++i) {
      auto* field = static_cast<TPivotFieldEh*>(axis->GetObject(i));
      if (field && field->GetKeyValueStates()->HaveHiddenKeys())
        filtered.emplace_back(FBaseTable->Struct()->FieldIndex(field->GetFieldName()), field);
    }
  // The text form of the filter is what the table shows; the records are chosen by the keys themselves,
  // which no text conversion can blur. A field's part may hold an OR, so each stands in parentheses.
  String text;
  for (auto& [index, field] : filtered) {
    const String part = field->GetFilterExpressionAsStr();
    if (part.empty()) continue;
    if (!text.empty()) text += u" AND ";
    text += u"(" + part + u")";
  }
  FFilterText = text;
  FFilters = filtered;
  ApplyBaseTableFilter();
}

void TPivotDataSourceEh::ApplyBaseTableFilter() {
  // The table shows the records the text selects.
  if (FBaseTable->GetFilter() != FFilterText) FBaseTable->SetFilterText(FFilterText);
  if (!FBaseTable->GetFiltered()) FBaseTable->SetFiltered(true);
}

void TPivotDataSourceEh::RankBase() {
  // The source records stand for the base records at the same positions: base field f is the source
  // column FBaseMap[f], or 0 everywhere.
  TRecordsListEh* list = FSourceTable->Records();
  // The list of the build before keeps its room. The same records, unchanged since (no notification of
  // the list between), keep the ranks, orders and values read from them: a later build over the same
  // rows does not rank them again.
  std::vector<TMemoryRecordEh*> records = FBaseKeys.ReleaseRecords();
  const size_t count = static_cast<size_t>(list->GetCount());
  if (!FSourceWatch) {
    FSourceWatch = std::make_unique<TRecordsListNotificatorEh>(nullptr);
    FSourceWatch->OnDataEvent = [this](TMemoryRecordEh*, Integer, TRecordsListNotification) {
      ++FSourceChanges;
    };
    FSourceWatch->OnRecordMoved = [this](TMemoryRecordEh*, Integer, Integer) { ++FSourceChanges; };
  }
  // The watch hears of every record added, changed, deleted or moved and of every refill of the list:
  // without news the list holds the records ranked before, and a million of them are not read again.
  const bool same = FSourceWatch->GetDataObject() == FSourceTable->GetMemTableData() &&
                    FKeysChanges == FSourceChanges && records.size() == count;
  FSourceWatch->SetDataObject(FSourceTable->GetMemTableData());
  if (!same) {
    records.resize(count);
    for (size_t r = 0; r < count; ++r) records[r] = list->GetRec(static_cast<Integer>(r));
  }
  FKeysChanges = FSourceChanges;
  FRanksKept = same;
  FBaseVisible.assign(records.size(), true);
  if (!FFilters.empty())
    for (size_t r = 0; r < records.size(); ++r)
      for (auto& [index, field] : FFilters)
        if (!field->KeyVisible(
                records[r]->GetData()[static_cast<size_t>(FBaseMap[static_cast<size_t>(index)])])) {
          FBaseVisible[r] = false;
          break;
        }
  // Each value built in its place: no default value is written first and then replaced.
  FBaseValues.resize(static_cast<size_t>(FV));
  for (Integer v = 0; v < FV; ++v) {
    TBaseValueColumn& values = FBaseValues[static_cast<size_t>(v)];
    const Integer column =
        FBaseMap[static_cast<size_t>(FR) + static_cast<size_t>(FC) + static_cast<size_t>(v)];
    if (!same || values.Column != column) values.Fill(records, column);
  }
  FBaseKeys.Rank(
      std::move(records), Range(0, FR + FC), FBaseTable->Struct(),
      [this] {
        if (FBaseTable->OnCallBackProgress) FBaseTable->OnCallBackProgress(FBaseTable.get());
      },
      std::vector<Integer>(FBaseMap.begin(), FBaseMap.begin() + FR + FC), same);
}

void TPivotDataSourceEh::TBaseValueColumn::Fill(const std::vector<TMemoryRecordEh*>& records,
                                                Integer column) {
  Bits.clear();
  Values.clear();
  HasNullOrNaN = false;
  Kind = varEmpty;
  Column = column;
  Bits.reserve(records.size());
  if (column < 0) {
    Kind = varInteger;
    Bits.assign(records.size(), 0);
    return;
  }
  const size_t c = static_cast<size_t>(column);
  bool compact = true;
  for (size_t r = 0; r < records.size() && compact; ++r) {
    const TRecValuesEh& data = records[r]->GetData();
    const TVarType type = data.TypeAt(c);
    if (type == varNull) {
      Bits.push_back(kNullBits);
      HasNullOrNaN = true;
      continue;
    }
    const bool number = type == varDouble || data.IsSignedAt(c);
    if (!number || (Kind != varEmpty && Kind != type)) {
      compact = false;
      break;
    }
    Kind = type;
    const uint64_t bits = type == varDouble ? std::bit_cast<uint64_t>(data.FloatAt(c))
                                            : static_cast<uint64_t>(data.SignedAt(c));
    if (type == varDouble && std::isnan(data.FloatAt(c))) HasNullOrNaN = true;
    compact = bits != kNullBits;
    Bits.push_back(bits);
  }
  if (compact) return;
  Kind = varVariant;
  Bits.clear();
  Values.reserve(records.size());
  for (TMemoryRecordEh* rec : records) Values.push_back(rec->GetData()[c]);
}

Variant TPivotDataSourceEh::TBaseValueColumn::FromBits(uint64_t bits) const {
  if (bits == kNullBits) return Variant::Null();
  const auto whole = static_cast<int64_t>(bits);
  switch (Kind) {
    case varDouble:
      return Variant(std::bit_cast<double>(bits));
    case varInteger:
      return Variant(static_cast<int32_t>(whole));
    case varSmallint:
      return Variant(static_cast<int16_t>(whole));
    case varShortInt:
      return Variant(static_cast<int8_t>(whole));
    default:
      return Variant(whole);
  }
}

void TPivotDataSourceEh::TBaseValueColumn::Prefetch(uint32_t position) const {
  if (Kind == varVariant) __builtin_prefetch(&Values[position]);
}

void TPivotDataSourceEh::GatherScanValues(const std::vector<uint32_t>& positions) {
  FScanBits.resize(FBaseValues.size());
  for (size_t v = 0; v < FBaseValues.size(); ++v) {
    std::vector<uint64_t>& scan = FScanBits[v];
    scan.clear();
    if (FBaseValues[v].Kind == varVariant) continue;
    scan.resize(positions.size());
    const uint64_t* bits = FCells ? FCellSums[v].data() : FBaseValues[v].Bits.data();
    for (size_t r = 0; r < positions.size(); ++r) scan[r] = bits[positions[r]];
  }
}

Variant TPivotDataSourceEh::ScanValue(Integer column, size_t step, uint32_t position) const {
  const TBaseValueColumn& values = FBaseValues[static_cast<size_t>(column)];
  return values.Kind == varVariant ? values.Values[position]
                                   : values.FromBits(FScanBits[static_cast<size_t>(column)][step]);
}

std::vector<uint32_t> TPivotDataSourceEh::BaseOrder(const std::vector<Integer>& fieldIndexes) const {
  return FBaseKeys.Order(fieldIndexes, [this] {
    if (FBaseTable->OnCallBackProgress) FBaseTable->OnCallBackProgress(FBaseTable.get());
  });
}

std::vector<uint32_t> TPivotDataSourceEh::Visible(std::vector<uint32_t> positions) const {
  if (!FFilters.empty()) std::erase_if(positions, [this](uint32_t p) { return !FBaseVisible[p]; });
  return positions;
}

std::vector<uint32_t> TPivotDataSourceEh::ScanPositions(const std::vector<Integer>& fieldIndexes,
                                                        bool visibleOnly) const {
  if (!FCells) return visibleOnly ? Visible(BaseOrder(fieldIndexes)) : BaseOrder(fieldIndexes);
  std::vector<uint32_t> positions;
  positions.reserve(FCellSeen.size());
  for (uint32_t c = 0; c < FCellSeen.size(); ++c)
    if (!visibleOnly || FCellSeen[c]) positions.push_back(c);
  // The cells are numbered in the order of rows then columns: an order by a start of those is at hand.
  bool numbered = fieldIndexes.size() <= static_cast<size_t>(FR) + static_cast<size_t>(FC);
  for (size_t i = 0; numbered && i < fieldIndexes.size(); ++i)
    numbered = fieldIndexes[i] == static_cast<Integer>(i);
  if (numbered) return positions;
  return ScanKeys().Reorder(std::move(positions), fieldIndexes, [this] {
    if (FBaseTable->OnCallBackProgress) FBaseTable->OnCallBackProgress(FBaseTable.get());
  });
}

void TPivotDataSourceEh::SumCells() {
  const TPivotKeyOrderEh::TGroups& cells = *FCells;
  const size_t count = cells.Last.size();
  const bool all = FFilters.empty();
  // Every cell holds a record: without a filter each is seen.
  FCellSeen.assign(count, all ? 1 : 0);
  FCellSums.resize(FBaseValues.size());
  for (std::vector<uint64_t>& sums : FCellSums) sums.assign(count, kNullBits);
  const uint32_t* cellOf = cells.Of.data();
  const size_t n = cells.Of.size();
  // The records of a cell are added in record order, as the scan of the records adds them.
  for (size_t start = 0; start < n; start += kSumStep) {
    ReportBuildProgress(FPercent);
    const size_t end = std::min(n, start + kSumStep);
    for (size_t p = start; p < end && !all; ++p)
      if (FBaseVisible[p]) FCellSeen[cellOf[p]] = 1;
    for (size_t v = 0; v < FBaseValues.size(); ++v) {
      const uint64_t* bits = FBaseValues[v].Bits.data();
      uint64_t* sums = FCellSums[v].data();
      if (all && !FBaseValues[v].HasNullOrNaN) {
        // Every cell takes at least one value: each sum starts from -0, which adding a first value
        // turns into that very value, so no sum needs a test of whether it began.
        if (start == 0) std::fill(sums, sums + count, std::bit_cast<uint64_t>(-0.0));
        for (size_t p = start; p < end; ++p) {
          uint64_t& sum = sums[cellOf[p]];
          sum = std::bit_cast<uint64_t>(std::bit_cast<double>(sum) + std::bit_cast<double>(bits[p]));
        }
        continue;
      }
      for (size_t p = start; p < end; ++p) {
        if ((!all && !FBaseVisible[p]) || bits[p] == kNullBits) continue;
        uint64_t& sum = sums[cellOf[p]];
        sum = sum == kNullBits
                  ? bits[p]
                  : std::bit_cast<uint64_t>(std::bit_cast<double>(sum) + std::bit_cast<double>(bits[p]));
      }
    }
  }
}

void TPivotDataSourceEh::StoreBaseOrder() {
  ApplyBaseTableFilter();
  FFilteredBaseCount = FBaseVisible.size();
  if (!FFilters.empty())
    FFilteredBaseCount = static_cast<size_t>(std::count(FBaseVisible.begin(), FBaseVisible.end(), true));
  FBaseOrderPending = true;
  FLastRowsColsScan.Positions.swap(FRowsColsScan);
  FRowsColsScan.clear();
  // The key ranks, orders and value columns stay for the next build over the same rows.
  // A base table in sight takes the order now; one out of sight when it is next looked at.
  if (FBaseTable->GetActive() || FFullBaseTable->GetActive()) FillBaseStore();
}

void TPivotDataSourceEh::BuildResultTables() {
  FFilteredBaseCount = 0;
  FResultsBuilt = false;
  // Until this build ends, the tables' fields may be half laid out.
  FKeepFields = FFieldsKept;
  FFieldsKept = false;
  FLayoutMoved = !FKeepFields;
  FLinesKnown = false;
  UInt64 step = GetTickCount();
  RankBase();
  bool rollUp = FV > 0;
  for (Integer j = 0; j < FV && rollUp; ++j) rollUp = PlainSum(j);
  FCells = nullptr;
  auto forget = MakeScopeExit([this] { FCells = nullptr; });
  if (rollUp) {
    FCells = &FBaseKeys.Groups(Range(0, FR + FC), [this] {
      if (FBaseTable->OnCallBackProgress) FBaseTable->OnCallBackProgress(FBaseTable.get());
    });
    SumCells();
  }
  LogTimeMetric(u"  RankBase", step);
  MakeColsRowsTables();
  FPlainSums = rollUp;
  MakeResultAggrTable();
  MakeTransResultAggrTable();
  FResultValues->End();
  FTransResultValues->End();
  step = GetTickCount();
  StoreBaseOrder();
  LogTimeMetric(u"  StoreBaseOrder", step);
  for (TPivotMemTableEh* table : {FColsTable.get(), FRowsTable.get(), FBaseColsTable.get()})
    table->OpenIfClosed();
  FBaseBuilt = true;
  FResultsBuilt = true;
  FFieldsKept = true;
  if (FLayoutMoved) FLayoutVersion = NextStamp();
  FBuildStamp = NextStamp();
  ReportBuildProgress(100);
  NotifyPivotDataChanged();
}

// ---- Axis tables ----

void TPivotDataSourceEh::MakeColsRowsTables() {
  const UInt64 start = GetTickCount();
  const std::vector<Integer> cols = Range(FR, FC), rows = Range(0, FR);
  FRowsColsScan = ScanPositions(Concat(rows, cols), true);
  // The same fields, ranks and visible cells or records make the same lines in every table.
  FLinesKnown = FKeepFields && FRanksKept && FRowsColsScan == FLastRowsColsScan.Positions;
  if (FLinesKnown) {
    ReportBuildProgress(37);
    LogTimeMetric(u"  MakeColsRowsTables", start);
    return;
  }
  FLastRowsColsScan.Breaks.clear();
  FTransScans.clear();
  const std::vector<uint32_t> colsOrder = ScanPositions(cols, false);
  ReportBuildProgress(16);
  MakeBaseColsTable(colsOrder);

  auto recreateAxis = [&](TPivotMemTableEh* table, const std::vector<Integer>& keys) {
    LayOutFields(table, [&](TMTDataStructEh* target) {
      for (Integer k : keys) {
        TMTDataFieldEh* field = CopyDataField(target, FBaseTable->Struct()->GetDataField(k),
                                              FBaseTable->Struct()->GetDataField(k)->GetFieldName());
        field->SetRequired(false);
      }
      AddIntegerField(target, kRecType);
    });
  };
  recreateAxis(FColsTable.get(), cols);
  // Without a filter every position is visible: the order serves as it is.
  if (FillAxisTable(FColsTable.get(), FFilters.empty() ? colsOrder : ScanPositions(cols, true), cols))
    FLayoutMoved = true;
  ReportBuildProgress(36);
  recreateAxis(FRowsTable.get(), rows);
  if (FillAxisTable(FRowsTable.get(), FRowsColsScan, rows)) FLayoutMoved = true;
  ReportBuildProgress(37);
  LogTimeMetric(u"  MakeColsRowsTables", start);
}

void TPivotDataSourceEh::LayOutFields(TPivotMemTableEh* table,
                                      const std::function<void(TMTDataStructEh*)>& fields) {
  if (FKeepFields) {
    // Its records are written in place: no cursor of the build before is left over them.
    table->Close();
    return;
  }
  table->ResetTable();
  fields(table->Struct());
}

void TPivotDataSourceEh::MakeBaseColsTable(const std::vector<uint32_t>& positions) {
  // The previous column axis with its widths, to carry the widths over. Its fields are those of the
  // axis two builds ago, which kept fields alone do not make the same.
  FOldBaseColsTable->Close();
  FOldBaseColsTable->Records()->Clear();
  if (!SameFields(FOldBaseColsTable->Struct(), FBaseColsTable->Struct())) {
    FOldBaseColsTable->ResetTable();
    for (Integer i = 0; i < FBaseColsTable->Struct()->GetCount(); ++i) {
      TMTDataFieldEh* field = FBaseColsTable->Struct()->GetDataField(i);
      CopyDataField(FOldBaseColsTable->Struct(), field, field->GetFieldName());
    }
  }
  for (Integer r = 0; r < FBaseColsTable->Records()->GetCount(); ++r) {
    TMemoryRecordEh* rec = FOldBaseColsTable->AppendStored();
    const TRecValuesEh& values = FBaseColsTable->Records()->GetRec(r)->GetData();
    for (size_t f = 0; f < values.size(); ++f) SetStored(rec, static_cast<Integer>(f), values[f]);
  }
  if (FOldBaseColsTable->Struct()->GetCount() > 0) FOldBaseColsTable->OpenIfClosed();

  const std::vector<Integer> cols = Range(FR, FC);
  LayOutFields(FBaseColsTable.get(), [&](TMTDataStructEh* target) {
    for (Integer k : cols) {
      TMTDataFieldEh* field = CopyDataField(target, FBaseTable->Struct()->GetDataField(k),
                                            FBaseTable->Struct()->GetDataField(k)->GetFieldName());
      field->SetRequired(false);
    }
    AddIntegerField(target, kRecType);
    AddIntegerField(target, kWidth);
  });
  // Lines whose keys stayed keep their widths as they are: carried over, they would be the same.
  if (FillAxisTable(FBaseColsTable.get(), positions, cols)) FillBaseColsTableDataState();
}

void TPivotDataSourceEh::FillBaseColsTableDataState() {
  TRecordsListEh* fresh = FBaseColsTable->Records();
  TRecordsListEh* old = FOldBaseColsTable->Records();
  const Integer widthNew = FC + 1;
  const Integer oldKeys = FOldBaseColsTable->Struct()->GetCount() - 2;
  const Integer widthOld = oldKeys + 1;
  const std::vector<Integer> newIdx = Range(0, FC), oldIdx = Range(0, std::max<Integer>(oldKeys, 0));
  // Widths carry over only between keys of the same column fields: after the fields changed (moved
  // to the rows, say) the old keys are values of other fields, which need not even compare.
  bool sameFields = oldKeys == FC;
  for (Integer i = 0; sameFields && i < FC; ++i)
    sameFields = AnsiSameText(FBaseColsTable->Struct()->GetDataField(i)->GetFieldName(),
                              FOldBaseColsTable->Struct()->GetDataField(i)->GetFieldName());
  Integer n = 0, o = 0;
  while (sameFields && n < fresh->GetCount() && o < old->GetCount()) {
    const Integer c = PivotKeyArrayCompareEh(KeyOf(fresh->GetRec(n), newIdx), KeyOf(old->GetRec(o), oldIdx));
    if (c == 3)
      throw Exception(u"TPivotDataSourceEh.FillBaseColsTableDataState() .. CompareResult = vrNotEqual");
    if (c == 0) {
      SetStored(fresh->GetRec(n++), widthNew, old->GetRec(o++)->GetData()[static_cast<size_t>(widthOld)]);
    } else if (c == 1) {
      SetStored(fresh->GetRec(n++), widthNew, Variant(-1));
    } else {
      ++o;
    }
  }
  for (; n < fresh->GetCount(); ++n) SetStored(fresh->GetRec(n), widthNew, Variant(-1));
}

bool TPivotDataSourceEh::FillAxisTable(TPivotMemTableEh* target, const std::vector<uint32_t>& positions,
                                       const std::vector<Integer>& keyIndexes) {
  TLineWriter writer(target, false);
  if (positions.empty()) {
    writer.Finish();
    return writer.Changed;
  }
  const Integer n = static_cast<Integer>(keyIndexes.size());
  auto line = [&](const std::vector<Variant>& key, Integer keep, Integer recType) {
    TMemoryRecordEh* rec = writer.Next();
    for (Integer i = 0; i < n; ++i) writer.Key(rec, i, i < keep ? key[static_cast<size_t>(i)] : Variant());
    writer.Key(rec, n, Variant(recType));
  };
  const std::vector<Integer> breaks = ScanKeys().Breaks(positions, keyIndexes);
  for (size_t r = 1; r < positions.size(); ++r) {
    const Integer b = breaks[r];
    if (b == n) continue;
    const std::vector<Variant> prev = ScanKeys().KeyValues(positions[r - 1], keyIndexes);
    line(prev, n, 0);
    for (Integer k = n - 2; k >= b; --k) line(prev, k + 1, n - k - 1);
  }
  const std::vector<Variant> prev = ScanKeys().KeyValues(positions.back(), keyIndexes);
  line(prev, n, 0);
  for (Integer k = n - 2; k >= 0; --k) line(prev, k + 1, n - k - 1);
  line(prev, 0, n);
  writer.Finish();
  return writer.Changed;
}

// ---- Result tables ----

std::vector<std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh>> TPivotDataSourceEh::MakeCalculatorRow()
    const {
  std::vector<std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh>> row;
  for (int j = 0; j < FActualValueFields->GetCount(); ++j)
    row.push_back(CreatePivotCalculatorEh(FActualValueFields->GetPivotFieldValueInfo(j)->GetSumFunction()));
  return row;
}

bool TPivotDataSourceEh::PlainSum(Integer valueField) const {
  return FActualValueFields->GetPivotFieldValueInfo(valueField)->GetSumFunction() == svtSumEh &&
         FBaseValues[static_cast<size_t>(valueField)].Kind == varDouble;
}

void TPivotDataSourceEh::MakeResultAggrTable() {
  const UInt64 start = GetTickCount();
  ReportBuildProgress(37);
  TMTDataStructEh* base = FBaseTable->Struct();
  LayOutFields(FResultAggrTable.get(), [&](TMTDataStructEh* target) {
    for (Integer i = 0; i < FR + FC; ++i)
      CopyDataField(target, base->GetDataField(i), base->GetDataField(i)->GetFieldName())->SetRequired(false);
    for (Integer j = 0; j < FV; ++j) {
      TMTDataFieldEh* field = base->GetDataField(FR + FC + j);
      AddResultField(target, field->GetFieldName(), field->GetDisplayLabel());
    }
    AddIntegerField(target, kRecType);
  });
  const Integer K = FR + FC;
  // After the fields are laid out: a table laid out anew holds no line of the build before.
  FResultValues->Begin(K, FV, FPlainSums);
  std::vector<std::vector<std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh>>> calc;
  for (Integer i = 0; i <= K; ++i) calc.push_back(MakeCalculatorRow());
  std::vector<std::optional<TLevelSums>> sums =
      MakeLevelSums(FV, static_cast<size_t>(K) + 1, [this](Integer j) { return PlainSum(j); });
  const std::vector<Integer> keys = Range(0, K);
  TLineWriter writer(FResultAggrTable.get(), FLinesKnown);

  // A cell's line of level i takes its keys from the cell's key block in one copy: the first i keys,
  // Unassigned for the rest, Null for the values.
  std::vector<std::vector<Integer>> lineSlots(static_cast<size_t>(K) + 1);
  for (Integer i = 0; i <= K; ++i) {
    std::vector<Integer>& slots = lineSlots[static_cast<size_t>(i)];
    slots = Range(0, i);
    slots.resize(static_cast<size_t>(K), K);
    slots.resize(static_cast<size_t>(K) + static_cast<size_t>(FV) + 1, K + 1);
  }
  auto emit = [&](const std::vector<Variant>& prev, Integer i, const TRecValuesEh* block) {
    TMemoryRecordEh* rec = nullptr;
    if (block) {
      rec = writer.Next(*block, lineSlots[static_cast<size_t>(i)], static_cast<size_t>(K));
    } else {
      rec = writer.Next();
      for (Integer k = 0; k < K && !writer.Known(); ++k)
        writer.Key(rec, k, k < i ? prev[static_cast<size_t>(k)] : Variant());
    }
    for (Integer j = 0; j < FV; ++j) {
      if (auto& sum = sums[static_cast<size_t>(j)]) {
        FResultValues->Write(rec, writer.Line(), j, *sum, static_cast<size_t>(i));
        sum->Reset(static_cast<size_t>(i));
        continue;
      }
      auto& calculator = calc[static_cast<size_t>(i)][static_cast<size_t>(j)];
      FResultValues->Write(rec, writer.Line(), j, calculator->FinalizeAggregation());
      calculator->ResetAggrHolder();
    }
    if (!writer.Known()) writer.Key(rec, K + FV, Variant(1));
  };
  const std::vector<uint32_t>& positions = FRowsColsScan;
  std::vector<Integer>& breaks = FLastRowsColsScan.Breaks;
  if (!FLinesKnown) breaks = ScanKeys().Breaks(positions, keys);
  GatherScanValues(positions);
  for (size_t r = 0; r < positions.size(); ++r) {
    if ((r & 0x3FFF) == 0x3FFF) ReportBuildProgress(38);
    if (r + kLookAhead < positions.size())
      for (const TBaseValueColumn& column : FBaseValues) column.Prefetch(positions[r + kLookAhead]);
    if (breaks[r] < K) {
      const TRecValuesEh* block = ScanKeys().KeyBlock(positions[r - 1]);
      const std::vector<Variant> prev =
          block || FLinesKnown ? std::vector<Variant>() : ScanKeys().KeyValues(positions[r - 1], keys);
      for (Integer i = K; i > breaks[r]; --i) emit(prev, i, block);
    }
    for (Integer j = 0; j < FV; ++j) {
      if (auto& sum = sums[static_cast<size_t>(j)]) {
        sum->Add(FScanBits[static_cast<size_t>(j)][r], static_cast<size_t>(K) + 1);
        continue;
      }
      const Variant value = ScanValue(j, r, positions[r]);
      for (Integer i = 0; i <= K; ++i) calc[static_cast<size_t>(i)][static_cast<size_t>(j)]->AggrValue(value);
    }
  }
  ReportBuildProgress(39);
  const TRecValuesEh* block = positions.empty() ? nullptr : ScanKeys().KeyBlock(positions.back());
  const std::vector<Variant> prev = positions.empty()
                                        ? std::vector<Variant>(static_cast<size_t>(K), Variant::Null())
                                    : block || FLinesKnown ? std::vector<Variant>()
                                                           : ScanKeys().KeyValues(positions.back(), keys);
  for (Integer i = K; i >= 1; --i) emit(prev, i, block);
  // One line per column line with the rows totalled; the last one is the grand total.
  TRecordsListEh* cols = FColsTable->Records();
  TMemoryRecordEh* last = nullptr;
  auto totalLine = [&](const TRecValuesEh* key) {
    last = writer.Next();
    for (Integer k = 0; k < K; ++k)
      writer.Key(last, k, key && k >= FR ? (*key)[static_cast<size_t>(k - FR)] : Variant());
    for (Integer j = 0; j < FV; ++j) FResultValues->Write(last, writer.Line(), j, Variant::Null());
    writer.Key(last, K + FV, Variant(1));
  };
  for (Integer c = 0; c < cols->GetCount(); ++c) totalLine(&cols->GetRec(c)->GetData());
  if (!last) totalLine(nullptr);
  for (Integer j = 0; j < FV; ++j) {
    const auto& sum = sums[static_cast<size_t>(j)];
    FResultValues->Write(last, writer.Line(), j,
                         sum ? sum->Result(0) : calc[0][static_cast<size_t>(j)]->FinalizeAggregation());
  }
  writer.Finish();
  if (writer.Changed) FLayoutMoved = true;
  ReportBuildProgress(40);
  LogTimeMetric(u"  MakeResultAggrTable", start);
}

void TPivotDataSourceEh::MakeTransResultAggrTable() {
  const UInt64 start = GetTickCount();
  TMTDataStructEh* base = FBaseTable->Struct();
  LayOutFields(FTransResultAggrTable.get(), [&](TMTDataStructEh* target) {
    for (Integer i = 0; i < FC; ++i)
      CopyDataField(target, base->GetDataField(FR + i), base->GetDataField(FR + i)->GetFieldName())
          ->SetRequired(false);
    for (Integer i = 0; i < FR; ++i)
      CopyDataField(target, base->GetDataField(i), base->GetDataField(i)->GetFieldName())->SetRequired(false);
    for (Integer j = 0; j < FV; ++j) {
      TMTDataFieldEh* field = base->GetDataField(FR + FC + j);
      AddResultField(target, field->GetFieldName(), field->GetDisplayLabel());
    }
    AddIntegerField(target, kRecType);
    AddIntegerField(target, kForGridAggrLevel);
  });
  ReportBuildProgress(60);
  FTransResultValues->Begin(FC + FR, FV, FPlainSums);
  TLineWriter writer(FTransResultAggrTable.get(), FLinesKnown);
  for (Integer level = FC; level >= 1; --level) {
    const bool kept = FLinesKnown && static_cast<size_t>(level) < FTransScans.size() &&
                      FTransScans[static_cast<size_t>(level)].Breaks.size() > 0;
    TScan scan;
    if (kept)
      scan = std::move(FTransScans[static_cast<size_t>(level)]);
    else
      scan.Positions = ScanPositions(Concat(Range(FR, level), Range(0, FR)), true);
    ReportBuildProgress(80);
    MakeTransResultAggrLevel(level, scan, writer);
    // Scans over records would hold as much memory as the records: only the cells' are kept.
    if (!FCells) continue;
    if (FTransScans.size() <= static_cast<size_t>(level)) FTransScans.resize(static_cast<size_t>(level) + 1);
    FTransScans[static_cast<size_t>(level)] = std::move(scan);
  }
  writer.Finish();
  if (writer.Changed) FLayoutMoved = true;
  ReportBuildProgress(99);
  LogTimeMetric(u"  MakeTransResultAggrTable", start);
}

void TPivotDataSourceEh::MakeTransResultAggrLevel(Integer level, TScan& scan, TLineWriter& writer) {
  const std::vector<uint32_t>& positions = scan.Positions;
  const Integer K = FC + FR;
  std::vector<std::vector<std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh>>> calc;
  for (Integer i = 0; i <= K; ++i) calc.push_back(MakeCalculatorRow());
  std::vector<std::optional<TLevelSums>> sums =
      MakeLevelSums(FV, static_cast<size_t>(K), [this](Integer j) { return PlainSum(j); });
  // The kept column fields, the column fields aggregated away (one empty value each), the row fields.
  std::vector<Integer> keys = Range(FR, level);
  keys.resize(static_cast<size_t>(FC), -1);
  for (Integer i = 0; i < FR; ++i) keys.push_back(i);
  auto emit = [&](const std::vector<Variant>& prev, Integer j) {
    TMemoryRecordEh* rec = writer.Next();
    for (Integer k = 0; k < K && !writer.Known(); ++k)
      writer.Key(rec, k, k < j ? prev[static_cast<size_t>(k)] : Variant());
    for (Integer v = 0; v < FV; ++v) {
      if (const auto& sum = sums[static_cast<size_t>(v)])
        FTransResultValues->Write(rec, writer.Line(), v, *sum, static_cast<size_t>(j));
      else
        FTransResultValues->Write(
            rec, writer.Line(), v,
            calc[static_cast<size_t>(j)][static_cast<size_t>(v)]->FinalizeAggregation());
    }
    if (writer.Known()) return;
    writer.Key(rec, K + FV, Variant(1));
    writer.Key(rec, K + FV + 1, Variant(level));
  };
  auto reset = [&](Integer j) {
    for (auto& calculator : calc[static_cast<size_t>(j)]) calculator->ResetAggrHolder();
    for (auto& sum : sums)
      if (sum) sum->Reset(static_cast<size_t>(j));
  };
  if (scan.Breaks.size() != positions.size()) scan.Breaks = ScanKeys().Breaks(positions, keys);
  const std::vector<Integer>& breaks = scan.Breaks;
  GatherScanValues(positions);
  for (size_t r = 0; r < positions.size(); ++r) {
    if ((r & 0x3FFF) == 0x3FFF) ReportBuildProgress(80);
    if (r + kLookAhead < positions.size())
      for (const TBaseValueColumn& column : FBaseValues) column.Prefetch(positions[r + kLookAhead]);
    const Integer b = breaks[r];
    if (b <= K - 2) {
      const std::vector<Variant> prev =
          writer.Known() ? std::vector<Variant>() : ScanKeys().KeyValues(positions[r - 1], keys);
      for (Integer j = K - 1; j > b; --j) {
        if (level <= j && j < FC) continue;
        if (level == FC || j > FC) emit(prev, j);
        reset(j);
      }
    }
    for (Integer v = 0; v < FV; ++v) {
      if (auto& sum = sums[static_cast<size_t>(v)]) {
        sum->Add(FScanBits[static_cast<size_t>(v)][r], static_cast<size_t>(K));
        continue;
      }
      const Variant value = ScanValue(v, r, positions[r]);
      for (Integer j = 0; j < K; ++j) calc[static_cast<size_t>(j)][static_cast<size_t>(v)]->AggrValue(value);
    }
  }
  const std::vector<Variant> prev = positions.empty()
                                        ? std::vector<Variant>(static_cast<size_t>(K), Variant::Null())
                                    : writer.Known() ? std::vector<Variant>()
                                                     : ScanKeys().KeyValues(positions.back(), keys);
  for (Integer j = K - 1; j >= 1; --j) {
    if (level <= j && j < FC) continue;
    emit(prev, j);
    reset(j);
  }
}
