// Pivot grid: pivot fields with date slicing, display texts and filters, value definitions, the key
// value states of a field and the pivot in-memory table with its cancellable key sort.
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "gridlib/memtable/MemRecordsViewEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/QuickSort.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// The grid library's numeric types, with the counters and flags a pivot also sums.
bool IsNumericOrBooleanType(TFieldType type) {
  return IsNumericFieldTypeEh(type) || type == ftAutoInc || type == ftLargeint || type == ftBoolean;
}

// Wider than the check in AddAllPivotFields, which makes slices for ftDate and ftDateTime alone:
// here ftTimeStamp and ftTime also count, because this test decides how a text is parsed and
// whether an empty entry stands for Null.
bool IsDateTimeType(TFieldType type) {
  return type == ftDate || type == ftDateTime || type == ftTimeStamp || type == ftTime;
}

// A key as the base table's filter reads it back: a stamp in the locale's own form, its milliseconds
// after the decimal separator; the shown key text is not readable as a date-time.
String FilterKeyText(const Variant& value) {
  if (VarIsEmptyOrNull(value) || VarType(value) != varDate) return PivotKeyValueTextEh(value);
  const TDateTime stamp = value.AsDateTime();
  Word h, n, s, ms;
  DecodeTime(stamp, h, n, s, ms);
  String text = DateTimeToStr(stamp);
  // DateTimeToStr drops the milliseconds, so a stamp that has some would not match its own record.
  // With a point as the separator, 7 ms is appended as ".007".
  if (ms != 0) text += FormatSettings.DecimalSeparator + FormatDateTime(u"zzz", stamp);
  return text;
}

// "dd.mm.yyyy hh:nn:ss.zzz" and the shorter forms; the milliseconds the locale's reader does not take.
Variant ParseDateTimeText(const String& text, const TFormatSettings& settings) {
  String main = text;
  Word ms = 0;
  const size_t dot = text.find_last_of(u'.');
  const size_t colon = text.find_last_of(u':');
  // A dot marks milliseconds only when it follows the last colon. "30.12.2024 10:20:30.250" splits
  // into the stamp and 250, while in "30.12.2024" or "30.12.2024 10:20" the dots belong to the
  // date and the text goes to StrToDateTime whole.
  if (colon != String::npos && dot != String::npos && dot > colon) {
    ms = static_cast<Word>(StrToInt(text.substr(dot + 1)));
    main = text.substr(0, dot);
  }
  TDateTime value = StrToDateTime(main, settings);
  // In a date-time below zero the time part counts away from zero: -1.25 is 06:00 of day -1, not
  // 18:00 of the day before it. Milliseconds must therefore be subtracted there to move the time
  // forward.
  if (ms) value += (value < 0 ? -1.0 : 1.0) * ms / MSecsPerDay;
  return Variant::FromDate(value);
}

// The first record of each value of a column that is stored the same way (kind and bits, or text):
// such values are surely equal, so the comparisons then order only the few distinct ones. Values of
// other kinds are all kept.
std::vector<Variant> DistinctStoredValues(TRecordsListEh* records, size_t column) {
  std::vector<Variant> values;
  // The keys are views, not copies, so the text they point at must stay in place in the records
  // until the function returns.
  std::unordered_map<std::u16string_view, bool> texts;
  // Whole and floating values need separate maps because both are keyed by their 64 raw bits: the
  // double 1.0 has the same bits as the integer 4607182418800017408, and one shared map would lose
  // one of them.
  std::unordered_map<UInt64, bool> numbers[3];  // whole, floating, Null or Empty by tag
  for (Integer i = 0; i < records->GetCount(); ++i) {
    const TRecValuesEh& data = records->GetRec(i)->GetData();
    bool added = true;
    if (data.IsTextAt(column))
      added = texts.try_emplace(data.TextAt(column), true).second;
    else if (data.IsSignedAt(column))
      added = numbers[0].try_emplace(static_cast<UInt64>(data.SignedAt(column)), true).second;
    else if (data.IsFloatAt(column))
      added = numbers[1].try_emplace(std::bit_cast<UInt64>(data.FloatAt(column)), true).second;
    else if (data.IsNullAt(column))
      added = numbers[2].try_emplace(data.TypeAt(column), true).second;
    // The result stands in order of first appearance and may still hold equal values stored
    // differently, such as a whole 5 and a floating 5.0. UpdateData merges those after sorting.
    if (added) values.push_back(data[column]);
  }
  return values;
}

}  // namespace

// ---- Key value states ----

std::unique_ptr<TPivotKeyValueStateEh> TPivotKeyValueStateEh::CreateApart(const Variant& keyValue) {
  // The state belongs to no collection, so GetList() returns null and SetVisible changes just the
  // state's own flag. The caller owns it.
  auto state = std::make_unique<TPivotKeyValueStateEh>(nullptr);
  state->FKeyValue = keyValue;
  return state;
}

TPivotKeyValueStatesEh* TPivotKeyValueStateEh::GetList() const {
  return static_cast<TPivotKeyValueStatesEh*>(GetCollection());
}

void TPivotKeyValueStateEh::SetVisible(bool value) {
  if (FVisible == value) return;
  FVisible = value;
  // The list caches whether some key is hidden, so a changed flag must be reported. Inside
  // BeginUpdate the call returns at once and EndUpdate does the recount a single time.
  if (GetList()) GetList()->UpdateHaveHiddenKeys();
}

TPivotKeyValueStatesEh::TPivotKeyValueStatesEh(TPivotFieldEh* pivotField)
    : TCollection(TPivotKeyValueStateEh::StaticClass()), FPivotField(pivotField) {}

// The new state goes to the end of the list and nothing is sorted here. BinarySearch needs
// ascending keys, so callers must add them in key order, as the merge in UpdateData does.
TPivotKeyValueStateEh* TPivotKeyValueStatesEh::Add(const Variant& keyValue) {
  auto* state = static_cast<TPivotKeyValueStateEh*>(TCollection::Add());
  state->FKeyValue = keyValue;
  return state;
}

TPivotKeyValueStateEh* TPivotKeyValueStatesEh::GetItemByKeyValue(const Variant& keyValue) const {
  Integer index = BinarySearch(keyValue);
  return index < 0 ? nullptr : GetState(index);
}

// Works only while the states are in ascending key order without duplicates, as UpdateData leaves
// them. With keys Null, 3, 7, 9 a search for 7 looks at index 1 (3, too small), then at index 2
// and returns 2; a missing key gives -1.
Integer TPivotKeyValueStatesEh::BinarySearch(const Variant& keyValue) const {
  Integer lo = 0, hi = GetCount() - 1;
  while (lo <= hi) {
    const Integer mid = lo + (hi - lo) / 2;
    // The states hold Null first, so the search orders Null the same way.
    switch (PivotNullAwareCompareEh(GetState(mid)->GetKeyValue(), keyValue)) {
      case vrLessThan:
        lo = mid + 1;
        break;
      case vrEqual:
        return mid;
      case vrGreaterThan:
        hi = mid - 1;
        break;
      default:
        // Values that cannot be ordered against each other give no direction to go on in, so the
        // search stops with an exception instead of reporting the key as absent.
        throw Exception(u"TPivotKeyValueStatesEh.BinarySearch() .. CompareResult = vrNotEqual");
    }
  }
  return -1;
}

// Rebuilds the states from the values now in the table, yet keeps the state object of a key that
// is still present, so its visible and expanded flags survive. The distinct values are sorted,
// then merged with the old states in one pass over both ordered lists.
void TPivotKeyValueStatesEh::UpdateData(TCustomMemTableEh* table) {
  TMemTableDataEh* data = table->GetMemTableData();
  const Integer column = data->GetDataStruct()->FieldIndex(FPivotField->GetFieldName());
  if (column < 0) throw Exception(u"Field '" + FPivotField->GetFieldName() + u"' not found");
  std::vector<Variant> values = DistinctStoredValues(data->GetRecordsList(), static_cast<size_t>(column));
  auto compare = [](const Variant& a, const Variant& b) -> Integer {
    switch (PivotNullAwareCompareEh(a, b)) {
      case vrLessThan:
        return -1;
      case vrEqual:
        return 0;
      case vrGreaterThan:
        return 1;
      default:
        throw Exception(u"Compare error in TPivotKeyValueStatesEh.UpdateData");
    }
  };
  if (values.size() > 1)
    QuickSortRange(
        Int64{0}, static_cast<Int64>(values.size()) - 1,
        [&](Int64 a, Int64 b) {
          return compare(values[static_cast<size_t>(a)], values[static_cast<size_t>(b)]);
        },
        [&](Int64 a, Int64 b) { std::swap(values[static_cast<size_t>(a)], values[static_cast<size_t>(b)]); });
  std::vector<Variant> keys;
  // After the sort equal values are neighbours, so comparing with the last key taken is enough to
  // drop duplicates that differ only in how they are stored.
  for (const Variant& v : values)
    if (keys.empty() || compare(keys.back(), v) != 0) keys.push_back(v);

  // The batch puts off the hidden-key recount until the list is complete, and the scope guard
  // closes it on the exception path too.
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  std::vector<TPivotKeyValueStateEh*> old;
  while (GetCount() > 0) {
    TPivotKeyValueStateEh* state = GetState(0);
    // Detaching does not free the state, so from here the old vector holds the only pointers to
    // it: a state must either be attached again or be deleted. Taking index 0 repeatedly keeps the
    // old key order, which the merge relies on.
    state->SetCollection(nullptr);
    old.push_back(state);
  }
  std::vector<bool> kept(old.size(), false);
  size_t o = 0, k = 0;
  // Example: old keys 1, 3, 5 and new keys 1, 4, 5. State 1 is attached again; 3 is below 4, so it
  // is passed over; 5 is above 4, so 4 is added as a new state; then 5 is attached again.
  while (o < old.size() && k < keys.size()) {
    switch (PivotNullAwareCompareEh(old[o]->GetKeyValue(), keys[k])) {
      case vrEqual:
        // Attaching puts the state at the end of the list. As the merge moves upwards through the
        // keys, the list comes out sorted.
        old[o]->SetCollection(this);
        kept[o] = true;
        ++o;
        ++k;
        break;
      case vrLessThan:
        ++o;
        break;
      case vrGreaterThan:
        Add(keys[k++]);
        break;
      default:
        // States not yet attached again have no owner but this function, so they are freed before
        // the exception leaves it.
        for (size_t i = 0; i < old.size(); ++i)
          if (!kept[i]) delete old[i];
        throw Exception(u"TPivotKeyValueStatesEh.UpdateData .. CompareResult = vrNotEqual");
    }
  }
  // Old states have run out here, so the remaining keys are new and larger than those already in
  // the list.
  for (; k < keys.size(); ++k) Add(keys[k]);
  for (size_t i = 0; i < old.size(); ++i)
    if (!kept[i]) delete old[i];
}

// Copies the expanded and visible flags from another list for the keys both have; a key found on
// one side only is skipped and keeps its flags. Both lists must be in ascending key order, since
// the two indexes only move forward.
void TPivotKeyValueStatesEh::UpdateStateFromSortedList(const std::vector<TPivotKeyValueStateEh*>& list) {
  BeginUpdate();
  {
    // The base EndUpdate is named on purpose: the own one would recount the hidden keys as well,
    // and that is done once after this block. The recount is needed because the flags are written
    // directly, past SetVisible.
    auto end = MakeScopeExit([this] { TCollection::EndUpdate(); });
    Integer own = 0;
    size_t other = 0;
    while (own < GetCount() && other < list.size()) {
      switch (PivotNullAwareCompareEh(list[other]->GetKeyValue(), GetState(own)->GetKeyValue())) {
        case vrEqual:
          GetState(own)->FExpanded = list[other]->GetExpanded();
          GetState(own)->FVisible = list[other]->GetVisible();
          ++own;
          ++other;
          break;
        case vrGreaterThan:
          ++own;
          break;
        case vrLessThan:
          ++other;
          break;
        default:
          throw Exception(u"TPivotKeyValueStatesEh.UpdateData .. CompareResult = vrNotEqual");
      }
    }
  }
  UpdateHaveHiddenKeys();
}

void TPivotKeyValueStatesEh::UpdateHaveHiddenKeys() {
  // While an update is open the flag keeps its old value; the EndUpdate that brings the count to
  // zero calls this again. An empty list counts as having no hidden keys.
  if (GetUpdateCount() > 0) return;
  FHaveHiddenKeys = false;
  for (int i = 0; i < GetCount() && !FHaveHiddenKeys; ++i) FHaveHiddenKeys = !GetState(i)->GetVisible();
}

void TPivotKeyValueStatesEh::EndUpdate() {
  // The base call must come first, because it lowers the update count; with the count still above
  // zero the recount would return without doing anything.
  TCollection::EndUpdate();
  UpdateHaveHiddenKeys();
}

// ---- Pivot in-memory table ----

void TPivotMemTableEh::SortByFieldIndexes(const std::vector<Integer>& fieldIndexes) {
  // Reorders the stored records by the given columns, the first index being passed first to the
  // key ranking. The work is done on a copied list of record pointers, and the store is touched by
  // SetOrder at the very end.
  TRecordsListEh* list = Records();
  const Integer count = list->GetCount();
  if (count < 2 || fieldIndexes.empty()) return;
  std::vector<TMemoryRecordEh*> records(static_cast<size_t>(count));
  for (Integer i = 0; i < count; ++i) records[static_cast<size_t>(i)] = list->GetRec(i);
  // An exception thrown by the callback passes through the ranking or the ordering and leaves
  // before SetOrder is reached.
  auto progress = [this] {
    if (OnCallBackProgress) OnCallBackProgress(this);
  };
  // The order is found aside, so a cancel leaves the table as it was; the store then takes it.
  TPivotKeyOrderEh keys;
  keys.Rank(std::move(records), fieldIndexes, Struct(), progress);
  const std::vector<uint32_t> order = keys.Order(fieldIndexes, progress);
  std::vector<TMemoryRecordEh*> sorted(order.size());
  // The order consists of positions in the ranker's own record list. The local vector was moved
  // into it, so records must be fetched through keys.Record.
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = keys.Record(order[i]);
  list->SetOrder(sorted);
}

void TPivotMemTableEh::ResetTable() {
  // The table is closed before its structure is taken away. The field objects are then deleted
  // from the last one back, and the loop ends because a deleted field leaves the list.
  Close();
  GetMemTableData()->DestroyTable();
  GetFieldDefs()->Clear();
  while (GetFieldCount() > 0) delete GetFields()->GetField(GetFieldCount() - 1);
}

TMemoryRecordEh* TPivotMemTableEh::AppendStored() {
  // The record goes straight into the store's list, not through the dataset's insert and post
  // steps, and is returned so that the caller can fill it.
  TRecordsListEh* list = Records();
  TMemoryRecordEh* rec = list->NewRecord();
  list->FetchRecord(rec);
  return rec;
}

TPivotMemTableEh::TPivotMemTableEh(TComponent* owner) : TMemTableEh(owner) {
  // The records view is bound to the store only while the table is open: the constructor unbinds
  // it, InternalOpen binds it and InternalClose unbinds it again.
  GetRecordsView()->SetMemTableData(nullptr);
}

void TPivotMemTableEh::OpenIfClosed() {
  if (!GetActive()) Open();
}

void TPivotMemTableEh::ShareStoreOf(TPivotMemTableEh* other) {
  // The table must be closed before its store is exchanged. The view is unbound once more
  // afterwards, so that it stays unbound until the next open whatever the exchange did to it.
  Close();
  SetExternalMemData(other);
  GetRecordsView()->SetMemTableData(nullptr);
}

void TPivotMemTableEh::InternalOpen() {
  // Binding comes before the base open, so the view already has its store while the dataset opens;
  // InternalClose goes the opposite way and unbinds after the base close. The store is asked for
  // at this point, so one set by ShareStoreOf is picked up.
  GetRecordsView()->SetMemTableData(GetMemTableData());
  TMemTableEh::InternalOpen();
}

void TPivotMemTableEh::InternalClose() {
  TMemTableEh::InternalClose();
  GetRecordsView()->SetMemTableData(nullptr);
}

// ---- Pivot fields ----

void TPivotFieldDataTypeDefEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TPivotFieldDataTypeDefEh*>(source)) {
    DataType = other->DataType;
    Precision = other->Precision;
    Size = other->Size;
    return;
  }
  TPersistent::Assign(source);
}

// The field owns its key value states, and they point back to it because UpdateData looks up the
// table column by the field's current name.
TPivotFieldEh::TPivotFieldEh(TCollection* collection)
    : TCollectionItem(collection),
      FTypeDef(std::make_unique<TPivotFieldDataTypeDefEh>()),
      FKeyValueStates(std::make_unique<TPivotKeyValueStatesEh>(this)) {}

TPivotFieldEh::~TPivotFieldEh() = default;

void TPivotFieldEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TPivotFieldEh*>(source);
  if (!other) return TCollectionItem::Assign(source);
  // The members are copied directly instead of through the setters, so listeners get one notice at
  // the end. The key value states and the filter expression are not copied; the target keeps its
  // own.
  FDisplayFormat = other->FDisplayFormat;
  FDisplayName = other->FDisplayName;
  FDisplayWidth = other->FDisplayWidth;
  FFieldName = other->FFieldName;
  FSliceLevel = other->FSliceLevel;
  FSourceFieldName = other->FSourceFieldName;
  FSumFunction = other->FSumFunction;
  FSumFunctionStored = other->FSumFunctionStored;
  FSortOrder = other->FSortOrder;
  FTypeDef->Assign(other->FTypeDef.get());
  OnFetchValue = other->OnFetchValue;
  ReportChanged();
}

TPivotFieldsEh* TPivotFieldEh::GetPivotFields() const {
  return dynamic_cast<TPivotFieldsEh*>(GetCollection());
}

TPivotDataSourceEh* TPivotFieldEh::GetDataSource() const {
  return GetPivotFields() ? GetPivotFields()->GetPDSource() : nullptr;
}

// The argument false says that this one item changed. The notice reaches the data source through
// TPivotFieldsEh::Update, and an open BeginUpdate on the collection holds it back.
void TPivotFieldEh::ReportChanged() { Changed(false); }

void TPivotFieldEh::SetDisplayFormat(const String& value) {
  FDisplayFormat = value;
  ReportChanged();
}

void TPivotFieldEh::SetDisplayName(const String& value) {
  FDisplayName = value;
  DisplayChanged();
}

// Goes directly to the data source by a separate call instead of the collection's Update, so a new
// display name is not reported as a change of the pivot fields. An open BeginUpdate does not delay
// it.
void TPivotFieldEh::DisplayChanged() {
  if (TPivotDataSourceEh* source = GetDataSource()) source->PivotFieldsDisplayChanged();
}

void TPivotFieldEh::SetFieldName(const String& value) {
  FFieldName = value;
  ReportChanged();
}

// Neither the slice level nor the source field name sends a notice when set. AddAllPivotFields
// sets them inside an update whose end reports the change.
void TPivotFieldEh::SetSliceLevel(TFieldDateTimeSliceLevelEh value) { FSliceLevel = value; }

void TPivotFieldEh::SetSourceFieldName(const String& value) { FSourceFieldName = value; }

void TPivotFieldEh::SetSumFunction(TPivotValueTypeEh value) {
  // Setting the value that is already there still matters when nothing was stored: it pins the
  // function, which from then on no longer follows the field's type.
  if (!FSumFunctionStored || FSumFunction != value) {
    FSumFunctionStored = true;
    FSumFunction = value;
  }
}

void TPivotFieldEh::SetSumFunctionStored(bool value) {
  if (FSumFunctionStored == value) return;
  FSumFunctionStored = value;
  // Either way the function restarts from the default: switching on pins the default of this
  // moment, switching off discards the value set before.
  FSumFunction = DefaultSumFunction();
}

// An explicit type in the type definition wins over the dataset field's type. Without either, the
// result is a count, which needs no arithmetic on the values.
TPivotValueTypeEh TPivotFieldEh::DefaultSumFunction() const {
  if (FTypeDef->DataType != ftUnknown)
    return IsNumericOrBooleanType(FTypeDef->DataType) ? svtSumEh : svtCountEh;
  TPivotDataSourceEh* source = GetDataSource();
  if (source && source->GetDataSet())
    if (TField* field = source->GetDataSet()->FindField(FSourceFieldName))
      return IsNumericOrBooleanType(field->GetDataType()) ? svtSumEh : svtCountEh;
  return svtCountEh;
}

// With nothing stored the default is worked out at every call, so it follows a later change of the
// type or dataset.
TPivotValueTypeEh TPivotFieldEh::ProposedSumFunction() const {
  return FSumFunctionStored ? FSumFunction : DefaultSumFunction();
}

TSTOperandTypeEh TPivotFieldEh::FilterOperandType() const {
  if (FFieldName.empty()) return botNon;
  try {
    return STFieldTypeToOperandTypeEh(GetDataFieldType());
  } catch (const Exception&) {
    // A field without a known type filters as text, which is how its keys are written.
    return botString;
  }
}

void TPivotFieldEh::SetExpressionStr(const String& text) {
  // Parsed aside: a text the parser refuses leaves the field's filter as it was.
  TSTFilterExpressionEh parsed;
  parsed.ExpressionType = FilterOperandType();
  // Blank text skips the parser, so the empty expression with just its operand type is stored,
  // which clears the filter.
  if (!Trim(text).empty()) ParseSTFilterExpression(text, parsed, fdoAuto);
  FExpression = parsed;
  FExpressionStr = text;
}

void TPivotFieldEh::ClearExpression() {
  FExpression = TSTFilterExpressionEh();
  FExpressionStr.clear();
}

Variant TPivotFieldEh::SliceValue(const Variant& value) const {
  // Null and Empty must leave before the conversion to a date; they stay a key of their own at
  // every slice level.
  if (FSliceLevel == dtslNonEh || VarIsEmptyOrNull(value)) return value;
  return Variant::FromDate(PivotSliceDateTimeEh(VarToDateTime(value), FSliceLevel));
}

Variant TPivotFieldEh::GetValueForSource(TDataSet* sourceDataSet, TField* field) const {
  if (!field) return Variant::Null();
  Variant value;
  auto* memTable = dynamic_cast<TCustomMemTableEh*>(sourceDataSet);
  TMemoryRecordEh* rec = memTable ? memTable->GetRec() : nullptr;
  // The stored value is read when the dataset is an in-memory table with a current record and its
  // structure has this field. Otherwise the index is -1 and the value comes from the field object.
  const Integer dataIndex =
      rec ? memTable->GetMemTableData()->GetDataStruct()->FieldIndex(field->GetFieldName()) : -1;
  if (dataIndex >= 0)
    value = rec->GetData()[static_cast<size_t>(dataIndex)];
  else
    value = field->GetValue();
  return SliceValue(value);
}

// Throws when neither the type definition nor the dataset gives a type. FilterOperandType and
// UpdateFilterFromValuesCheckingState catch that and go on as text, so a new caller must decide
// the same for itself.
TFieldType TPivotFieldEh::GetDataFieldType() const {
  if (FTypeDef->DataType != ftUnknown) return FTypeDef->DataType;
  TPivotDataSourceEh* source = GetDataSource();
  if (!FSourceFieldName.empty() && source && source->GetDataSet())
    if (TField* field = source->GetDataSet()->FindField(FSourceFieldName)) return field->GetDataType();
  throw Exception(u"GetDataFieldType is not Defined");
}

// Reads text in the user's current locale, in contrast to SysStringToDataValue. Empty text becomes
// Null for text fields too.
Variant TPivotFieldEh::StringToDataValue(const String& stringValue) const {
  if (stringValue.empty()) return Variant::Null();
  const TFieldType type = GetDataFieldType();
  if (IsDateTimeType(type)) return ParseDateTimeText(stringValue, FormatSettings);
  return VarAsType(Variant(stringValue), DefaultVarDataTypeForFieldTypeEh(type));
}

Variant TPivotFieldEh::SysStringToDataValue(const String& stringValue) const {
  if (stringValue.empty()) return Variant::Null();
  // A fixed form that does not depend on the user's locale, such as "2024-12-30 10:20:30.250" or
  // "1.5".
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = u'.';
  settings.DateSeparator = u'-';
  settings.TimeSeparator = u':';
  settings.ShortDateFormat = u"yyyy-mm-dd";
  // VarAsType takes no settings argument, so the fixed separators have to be in force around it;
  // the guard limits that to this call.
  TFormatSettingsGuard guard(settings);
  const TFieldType type = GetDataFieldType();
  if (IsDateTimeType(type)) return ParseDateTimeText(stringValue, settings);
  return VarAsType(Variant(stringValue), DefaultVarDataTypeForFieldTypeEh(type));
}

String TPivotFieldEh::ValueAsDispayText(const Variant& value) const {
  if (FDisplayFormat.empty() || VarIsEmptyOrNull(value)) return VarToStr(value);
  const TDateTime date = VarToDateTime(value);
  if (FSliceLevel != dtslWeekEh) return FormatDateTime(FDisplayFormat, date);
  // The week's year is its ISO year, which the Monday's calendar year is not always (30.12.2024 is
  // week 1 of 2025): both go in as literals.
  Word isoYear = 0;
  const Word week = WeekOfTheYear(date, isoYear);
  String format = FDisplayFormat;
  const String yearText = u"\"" + IntToStr(isoYear) + u"\"";
  String weekText = IntToStr(week);
  if (weekText.size() < 2) weekText = u"0" + weekText;
  weekText = u"\"" + weekText + u"\"";
  // Example: 30.12.2024 with the format "yyyy-ww" gives the format "2025"-"01" with both numbers
  // in quotes, and so the text 2025-01. Without the quotes FormatDateTime could read the inserted
  // text as format codes.
  format = StringReplace(format, u"yyyy", yearText, {rfReplaceAll, rfIgnoreCase});
  format = StringReplace(format, u"ww", weekText, {rfReplaceAll, rfIgnoreCase});
  return FormatDateTime(format, date);
}

// Filter lists carry only texts, so a state is found by comparing its shown text. If two keys show
// the same text, the first one is returned.
Integer TPivotFieldEh::StateIndexOfText(const String& text) const {
  for (Integer i = 0; i < FKeyValueStates->GetCount(); ++i)
    if (PivotKeyValueTextEh(FKeyValueStates->GetState(i)->GetKeyValue()) == text) return i;
  return -1;
}

void TPivotFieldEh::FillFilterValues(TStrings* items) {
  for (Integer i = 0; i < FKeyValueStates->GetCount(); ++i)
    items->Add(PivotKeyValueTextEh(FKeyValueStates->GetState(i)->GetKeyValue()));
  // Sized by the whole list, including entries the caller had in it before, so that an entry and
  // its flag share one index.
  FListValuesCheckingState.assign(static_cast<size_t>(items->GetCount()), false);
}

// Turns the ticked entries into the field's filter and then into visible and hidden key states.
// Ticking the empty entry, 3 and 7 of a numeric field gives "in ('3','7') OR =Null "; with nothing
// ticked the expression is empty and all keys become visible.
void TPivotFieldEh::UpdateFilterFromValuesCheckingState(TStrings* ss, const std::vector<bool>& checkStates) {
  TFieldType type = ftUnknown;
  try {
    type = GetDataFieldType();
  } catch (const Exception&) {
    // A field without a known type filters as text, which is how its keys were written.
    type = ftWideString;
  }
  // In a numeric or date column an empty entry can only mean Null. In a text column the empty
  // string may be a value, so it is quoted like the others.
  const bool typed = IsNumericOrBooleanType(type) || IsDateTimeType(type);
  String list;
  Integer listCount = 0;
  bool nullWanted = false;
  std::vector<Variant> keys;
  for (int j = 0; j < ss->GetCount() && j < static_cast<int>(checkStates.size()); ++j) {
    if (!checkStates[static_cast<size_t>(j)]) continue;
    const String text = ss->Get(j);
    if (typed && text.empty()) {
      nullWanted = true;
      continue;
    }
    if (listCount++ > 0) list += u",";
    list += QuotedStr(text);
    const Integer state = StateIndexOfText(text);
    // The state's key is preferred to the text because it has the full value, including
    // milliseconds; the text serves when no state matches.
    keys.push_back(state >= 0 ? FKeyValueStates->GetState(state)->GetKeyValue() : Variant(text));
  }
  String expression;
  if (listCount == 1)
    expression = u"=" + list;
  else if (listCount > 1)
    expression = u"in (" + list + u")";
  if (nullWanted) expression = expression.empty() ? String(u"=Null") : expression + u" OR =Null ";
  try {
    SetExpressionStr(expression);
  } catch (const Exception&) {
    // The filter-text parser reads stamps only to the second; the ticked keys give the same condition
    // exactly, so the filter the user chose is not lost.
    TSTFilterExpressionEh condition;
    condition.ExpressionType = FilterOperandType();
    if (!keys.empty()) {
      condition.Operator1 = keys.size() == 1 ? foEqual : foIn;
      condition.Operand1 = keys.size() == 1 ? keys.front() : VarArrayOf(keys);
    }
    if (nullWanted) {
      // With nothing but Null ticked, the first operator is still free and takes it. Otherwise
      // Null becomes the second condition, joined by OR, because a record has to match just one of
      // them.
      if (condition.Operator1 == foNon) {
        condition.Operator1 = foNull;
      } else {
        condition.Relation = foOR;
        condition.Operator2 = foNull;
      }
    }
    FExpression = condition;
    FExpressionStr = expression;
  }
  UpdateKeyValueStatesFromFilterCheckedState(ss, checkStates);
}

void TPivotFieldEh::UpdateKeyValueStatesFromFilterCheckedState(TStrings* strList,
                                                               const std::vector<bool>& checkStates) {
  const size_t n = std::min(static_cast<size_t>(strList->GetCount()), checkStates.size());
  // No tick at all means no filter, so the visible flags start as true in that case and as false
  // otherwise.
  bool anyChecked = false;
  for (size_t j = 0; j < n; ++j) anyChecked = anyChecked || checkStates[j];
  // Entries are matched to states by their value, never by position: the two lists need not share an order.
  std::vector<bool> visible(static_cast<size_t>(FKeyValueStates->GetCount()), !anyChecked);
  if (anyChecked)
    for (size_t j = 0; j < n; ++j)
      if (checkStates[j]) {
        const Integer state = StateIndexOfText(strList->Get(static_cast<int>(j)));
        if (state >= 0) visible[static_cast<size_t>(state)] = true;
      }
  FKeyValueStates->BeginUpdate();
  for (Integer i = 0; i < FKeyValueStates->GetCount(); ++i)
    FKeyValueStates->GetState(i)->SetVisible(visible[static_cast<size_t>(i)]);
  FKeyValueStates->EndUpdate();
}

void TPivotFieldEh::UpdateValuesCheckingStateFromFilter(TStrings* ss, std::vector<bool>& checkStates) const {
  // With no key hidden the passed ticks are left as they are, which matches the rule that an
  // unticked list means no filter.
  if (!FKeyValueStates->HaveHiddenKeys()) return;
  for (int j = 0; j < ss->GetCount() && j < static_cast<int>(checkStates.size()); ++j) {
    const Integer state = StateIndexOfText(ss->Get(j));
    if (state >= 0) checkStates[static_cast<size_t>(j)] = FKeyValueStates->GetState(state)->GetVisible();
  }
}

// Writes the visible keys as a condition for the base table. For a field Qty with keys Null, 3, 7
// and 9, of which 9 is hidden, the result is "[Qty]in ('3','7') OR [Qty] = Null ".
String TPivotFieldEh::GetFilterExpressionAsStr() const {
  if (!FKeyValueStates->HaveHiddenKeys()) return String();
  String list;
  Integer listCount = 0;
  bool nullWanted = false;
  for (Integer i = 0; i < FKeyValueStates->GetCount(); ++i) {
    TPivotKeyValueStateEh* state = FKeyValueStates->GetState(i);
    if (!state->GetVisible()) continue;
    const String text = FilterKeyText(state->GetKeyValue());
    if (text.empty()) {
      nullWanted = true;
      continue;
    }
    if (listCount++ > 0) list += u",";
    list += QuotedStr(text);
  }
  const String name = u"[" + FFieldName + u"]";
  String result;
  if (listCount == 1)
    result = name + u" = " + list;
  else if (listCount > 1)
    result = name + u"in (" + list + u")";
  if (nullWanted) result = result.empty() ? name + u"  = Null" : result + u" OR " + name + u" = Null ";
  return result;
}

void TPivotFieldEh::UpdateKeyValueStates() {
  TPivotDataSourceEh* source = GetDataSource();
  if (source) FKeyValueStates->UpdateData(source->SourceTableAsIs());
}

bool TPivotFieldEh::KeyVisible(const Variant& value) const {
  if (!FKeyValueStates->HaveHiddenKeys()) return true;
  const Integer index = FKeyValueStates->BinarySearch(value);
  // A key without a state counts as visible, so a value that came after the last
  // UpdateKeyValueStates is not dropped.
  return index < 0 || FKeyValueStates->GetState(index)->GetVisible();
}

// ---- The pivot fields ----

TPivotFieldsEh::TPivotFieldsEh(TPivotDataSourceEh* pdSource)
    : TCollection(TPivotFieldEh::StaticClass()), FPDSource(pdSource) {}

TPersistent* TPivotFieldsEh::GetOwner() const { return FPDSource; }

TPivotFieldEh* TPivotFieldsEh::Add() {
  // The item joins before its own part is built; the change is told once it is.
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  return static_cast<TPivotFieldEh*>(TCollection::Add());
}

// Ignores case and returns the first match, so names that differ only in case cannot be told apart
// here; IndexByPivotFieldName compares exactly.
TPivotFieldEh* TPivotFieldsEh::FindFieldByName(const String& pivotFieldName) const {
  for (int i = 0; i < GetCount(); ++i)
    if (SameText(GetPivotField(i)->GetFieldName(), pivotFieldName)) return GetPivotField(i);
  return nullptr;
}

Integer TPivotFieldsEh::IndexOf(TPivotFieldEh* pivotField) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetPivotField(i) == pivotField) return i;
  return -1;
}

void TPivotFieldsEh::AddAllPivotFields(bool deleteExisting) {
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  // Clearing comes before the dataset check, so with deleteExisting set the list ends up empty
  // when there is no dataset. The surrounding update merges the many additions into one notice.
  if (deleteExisting) Clear();
  TDataSet* dataSet = FPDSource ? FPDSource->GetDataSet() : nullptr;
  if (!dataSet) return;
  for (TField* field : dataSet->GetFields()->List()) {
    TPivotFieldEh* pivotField = Add();
    pivotField->SetSourceFieldName(field->GetFieldName());
    pivotField->SetFieldName(field->GetFieldName());
    pivotField->SetDisplayName(field->GetDisplayLabel());
    if (field->GetDataType() != ftDate && field->GetDataType() != ftDateTime) continue;
    for (int level = dtslNonEh; level <= dtslMSecEh; ++level) {
      const auto slice = static_cast<TFieldDateTimeSliceLevelEh>(level);
      // Date fields get an extra pivot field for a level in the data source's default set, in the
      // order of the enumeration, next to the plain one added above.
      if (!FPDSource->GetDefaultDateTimeSliceLevels().Contains(slice)) continue;
      TPivotFieldEh* sliced = Add();
      sliced->SetSourceFieldName(field->GetFieldName());
      sliced->SetSliceLevel(slice);
      // The suffix sets the name apart from the plain field's; under the same name FindFieldByName
      // would return the plain field, which comes first.
      sliced->SetFieldName(field->GetFieldName() + u"." + PivotSliceLevelSuffixEh(slice));
      sliced->SetDisplayName(field->GetDisplayLabel() + u"." + PivotSliceLevelDisplayNameEh(slice));
      sliced->SetDisplayFormat(PivotSliceLevelDisplayFormatEh(slice));
    }
  }
}

void TPivotFieldsEh::Update(TCollectionItem* item) {
  TCollection::Update(item);
  if (FPDSource) FPDSource->PivotFieldsChanged();
}

// ---- Value definitions ----

void TPivotFieldValueInfoEh::SetPivotField(TPivotFieldEh* value) {
  FPivotField = value;
  // The name is kept beside the pointer so that ResolvePivotField can find the field again.
  // Setting null leaves the last name in place.
  if (value) FPivotFieldName = value->GetFieldName();
  Changed(false);
}

void TPivotFieldValueInfoEh::SetPivotFieldName(const String& value) {
  // The pointer is not looked up here and stays as it was until ResolvePivotField runs.
  FPivotFieldName = value;
  Changed(false);
}

void TPivotFieldValueInfoEh::SetSumFunction(TPivotValueTypeEh value) {
  FSumFunction = value;
  Changed(false);
}

void TPivotFieldValueInfoEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TPivotFieldValueInfoEh*>(source)) {
    FPivotField = other->FPivotField;
    FPivotFieldName = other->FPivotFieldName;
    FDisplayFormat = other->FDisplayFormat;
    FSumFunction = other->FSumFunction;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

String TPivotFieldValueInfoEh::DisplayDescription() const {
  if (!FPivotField) return FPivotFieldName;
  return FPivotFieldName + u" (" + PivotFunctionDisplayNameEh(FSumFunction) + u")";
}

void TPivotFieldValueInfoEh::ResolvePivotField() {
  auto* collection = dynamic_cast<TValueFieldsCollectionEh*>(GetCollection());
  TPivotDataSourceEh* source = collection ? collection->GetPivotDataSource() : nullptr;
  // A name that matches nothing sets the pointer to null, so no pointer to a removed field
  // remains. No change is reported, because the definition itself is the same.
  FPivotField = source ? source->GetPivotFields()->FindFieldByName(FPivotFieldName) : nullptr;
}

TValueFieldsCollectionEh::TValueFieldsCollectionEh(TPivotDataSourceEh* pivotDataSource)
    : TCollection(TPivotFieldValueInfoEh::StaticClass()), FPivotDataSource(pivotDataSource) {}

TPivotFieldValueInfoEh* TValueFieldsCollectionEh::Add() {
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  return static_cast<TPivotFieldValueInfoEh*>(TCollection::Add());
}

void TValueFieldsCollectionEh::UpdatePivotFieldsFromPivotFieldNames() {
  for (int i = 0; i < GetCount(); ++i) GetPivotFieldValueInfo(i)->ResolvePivotField();
}

Integer TValueFieldsCollectionEh::IndexByPivotFieldName(const String& name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetPivotFieldValueInfo(i)->GetPivotFieldName() == name) return i;
  return -1;
}

Integer TValueFieldsCollectionEh::IndexOf(TPivotFieldValueInfoEh* item) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetPivotFieldValueInfo(i) == item) return i;
  return -1;
}

void TValueFieldsCollectionEh::Move(int curIndex, int newIndex) { GetItem(curIndex)->SetIndex(newIndex); }

// The field must not be null. Its function and format are copied at this moment, so later changes
// to the field do not reach the definition.
TPivotFieldValueInfoEh* TValueFieldsCollectionEh::AddForPivotField(TPivotFieldEh* pivotField, int position) {
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  TPivotFieldValueInfoEh* item = static_cast<TPivotFieldValueInfoEh*>(TCollection::Add());
  item->SetPivotField(pivotField);
  item->SetSumFunction(pivotField->ProposedSumFunction());
  item->SetDisplayFormat(pivotField->GetDisplayFormat());
  // The item already stands last and is included in the count: with two definitions before it,
  // positions 0 to 2 are accepted, and others leave it at the end.
  if (position >= 0 && position < GetCount()) item->SetIndex(position);
  return item;
}

Integer TValueFieldsCollectionEh::DataLines() const {
  if (GetCount() <= 1) return 1;
  // A count in second place shares the line of the first value, so Sum and Count need one line.
  // Count followed by Sum needs two, and an empty collection still takes one.
  if (GetCount() == 2 && GetPivotFieldValueInfo(1)->GetSumFunction() == svtCountEh) return 1;
  return GetCount();
}

void TValueFieldsCollectionEh::Notify(TCollectionItem* item, TCollectionNotification action) {
  TCollection::Notify(item, action);
  // An item being extracted is still listed and may be half-destroyed (freed items leave from their
  // base destructor); the listeners, which read every definition, hear of it from the update after.
  if (action == cnExtracting) return;
  // Inside an update single changes stay silent; the Update call after it brings one notice for
  // them together.
  if (GetUpdateCount() == 0 && OnChangeNotification) OnChangeNotification(this, item, action);
}

void TValueFieldsCollectionEh::Update(TCollectionItem* item) {
  TCollection::Update(item);
  // Sent without an item, as a general sign that the definitions changed, so listeners must accept
  // a null item and not take cnAdded literally.
  Notify(nullptr, cnAdded);
}
