// The pivot grid's data model: the pivot data source that turns a dataset into axis and result tables
// (pivot fields, value definitions, date slicing, aggregate calculators, key value states), the axis
// grouping trees and the cell array that the pivot grid shows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/MemTreeEh.h"
#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "gridlib/exchange/PrintServiceEh.h"
#include "gridlib/grids/GridToolCtrlsEh.h"
#include "gridlib/grids/GridsEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/classes/Set.h"
#include "platform/classes/StringList.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Variant.h"

class TPivotDataSourceEh;
class TPivotFieldEh;
class TPivotFieldsEh;
class TPivotKeyValueStatesEh;

enum TFieldDateTimeSliceLevelEh {
  dtslNonEh,
  dtslYearEh,
  dtslQuarterEh,
  dtslMonthEh,
  dtslWeekEh,
  dtslDayEh,
  dtslHourEh,
  dtslMinEh,
  dtslSecEh,
  dtslMSecEh
};
using TDateTimeSliceLevelsEh = TSet<TFieldDateTimeSliceLevelEh>;

enum TPivotValueTypeEh {
  svtSumEh,
  svtCountEh,
  svtAvgEh,
  svtMaxEh,
  svtMinEh,
  svtCountDistinctEh,
  svtProductEh,
  svtStDevEh,
  svtStDevpEh,
  svtVarEh,
  svtVarpEh,
  svtCustomEh
};
using TPivotValueTypesEh = TSet<TPivotValueTypeEh>;

// ---- Shared routines ----

// Null before any value, two Nulls equal, arrays element by element, else the variant comparison.
TVariantRelationship PivotNullAwareCompareEh(const Variant& a, const Variant& b);
// Number of leading positions 0 .. min(length of a, count) - 1 holding the same value in a and b.
Integer PivotKeyPrefixLengthEh(const std::vector<Variant>& a, const std::vector<Variant>& b, Integer count);
bool PivotKeysEqualEh(const std::vector<Variant>& a, const std::vector<Variant>& b);
// 0 equal, 1 less, 2 greater, 3 not comparable. Unassigned after every value; Null before any value.
Integer PivotKeyValueCompareEh(const Variant& a, const Variant& b);
// 3 for keys of different lengths, else the first non-zero element comparison, or 0.
Integer PivotKeyArrayCompareEh(const std::vector<Variant>& a, const std::vector<Variant>& b);
// The text of a key value that reads back as the same value: doubles with every digit they need,
// time stamps with their milliseconds. Null gives the empty text.
String PivotKeyValueTextEh(const Variant& value);
// The localized name of a summary function and its short name in generated field names.
String PivotFunctionDisplayNameEh(TPivotValueTypeEh function);
String PivotFunctionShortNameEh(TPivotValueTypeEh function);
String PivotSliceLevelSuffixEh(TFieldDateTimeSliceLevelEh level);
String PivotSliceLevelDisplayNameEh(TFieldDateTimeSliceLevelEh level);
String PivotSliceLevelDisplayFormatEh(TFieldDateTimeSliceLevelEh level);
// A date-time value cut down to a calendar level (the first day of its year, quarter, month, ISO week ...).
TDateTime PivotSliceDateTimeEh(TDateTime value, TFieldDateTimeSliceLevelEh level);

// ---- Aggregate calculators ----

// Reset, fed a group's values one by one, asked for the result, reset again for the next group.
class TPivotGridAggregateFunctionCalculatorEh : public TPersistent {
  KIV_CLASS(TPivotGridAggregateFunctionCalculatorEh, TPersistent)
 public:
  TPivotGridAggregateFunctionCalculatorEh() = default;
  virtual void ResetAggrHolder();
  virtual void AggrValue(const Variant& AValue);
  virtual Variant FinalizeAggregation();
  static String DisplayName() { return u"<AggregateFunction>"; }

  Variant Value = Variant::Null();
  std::vector<Variant> SrvVars;
};

class TPivotGridSumFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridSumFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  void AggrValue(const Variant& AValue) override;
};

class TPivotGridCountFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridCountFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  void AggrValue(const Variant& AValue) override;
};

class TPivotGridAverageFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridAverageFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  void ResetAggrHolder() override;
  void AggrValue(const Variant& AValue) override;
  Variant FinalizeAggregation() override;
};

class TPivotGridMaxFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridMaxFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  void AggrValue(const Variant& AValue) override;
};

class TPivotGridMinFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridMinFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  void AggrValue(const Variant& AValue) override;
};

// Counts the distinct non-empty texts of the values (Null and the empty text are not counted).
class TPivotGridCountDistinctFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridCountDistinctFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  void ResetAggrHolder() override;
  void AggrValue(const Variant& AValue) override;
  Variant FinalizeAggregation() override;

 private:
  std::vector<String> FTexts;
};

class TPivotGridProductFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridProductFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  void AggrValue(const Variant& AValue) override;
};

// Sample deviation (n - 1 in the divisor); its descendants change the divisor and the square root.
class TPivotGridStDevFunctionCalculatorEh : public TPivotGridAggregateFunctionCalculatorEh {
  KIV_CLASS(TPivotGridStDevFunctionCalculatorEh, TPivotGridAggregateFunctionCalculatorEh)
 public:
  TPivotGridStDevFunctionCalculatorEh() = default;
  void ResetAggrHolder() override;
  void AggrValue(const Variant& AValue) override;
  Variant FinalizeAggregation() override;

  Integer Deduction = 1;
  bool DoSqrt = true;
};

class TPivotGridStDevpFunctionCalculatorEh : public TPivotGridStDevFunctionCalculatorEh {
  KIV_CLASS(TPivotGridStDevpFunctionCalculatorEh, TPivotGridStDevFunctionCalculatorEh)
 public:
  TPivotGridStDevpFunctionCalculatorEh() { Deduction = 0; }
};

class TPivotGridVarFunctionCalculatorEh : public TPivotGridStDevFunctionCalculatorEh {
  KIV_CLASS(TPivotGridVarFunctionCalculatorEh, TPivotGridStDevFunctionCalculatorEh)
 public:
  TPivotGridVarFunctionCalculatorEh() { DoSqrt = false; }
};

class TPivotGridVarpFunctionCalculatorEh : public TPivotGridStDevFunctionCalculatorEh {
  KIV_CLASS(TPivotGridVarpFunctionCalculatorEh, TPivotGridStDevFunctionCalculatorEh)
 public:
  TPivotGridVarpFunctionCalculatorEh() {
    Deduction = 0;
    DoSqrt = false;
  }
};

// The calculator of a summary function, reset; the custom function has none and raises.
std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh> CreatePivotCalculatorEh(TPivotValueTypeEh function);

// ---- Key value states ----

class TPivotKeyValueStateEh : public TCollectionItem {
  KIV_CLASS(TPivotKeyValueStateEh, TCollectionItem)
 public:
  explicit TPivotKeyValueStateEh(TCollection* collection) : TCollectionItem(collection) {}
  // A state that belongs to no list.
  static std::unique_ptr<TPivotKeyValueStateEh> CreateApart(const Variant& keyValue);

  TPivotKeyValueStatesEh* GetList() const;
  const Variant& GetKeyValue() const { return FKeyValue; }
  bool GetExpanded() const { return FExpanded; }
  void SetExpanded(bool value) { FExpanded = value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);

 private:
  friend class TPivotKeyValueStatesEh;
  bool FExpanded = true;
  bool FVisible = true;
  Variant FKeyValue;
};

// The sorted distinct values of a pivot field, each with its expanded and visible flag.
class TPivotKeyValueStatesEh : public TCollection {
  KIV_CLASS(TPivotKeyValueStatesEh, TCollection)
 public:
  explicit TPivotKeyValueStatesEh(TPivotFieldEh* pivotField);
  TPivotFieldEh* GetPivotField() const { return FPivotField; }
  TPivotKeyValueStateEh* Add(const Variant& keyValue);
  TPivotKeyValueStateEh* GetState(int index) const { return Items<TPivotKeyValueStateEh>(index); }
  TPivotKeyValueStateEh* GetItemByKeyValue(const Variant& keyValue) const;
  Integer BinarySearch(const Variant& keyValue) const;
  // Refreshes the states from the values of the field's column over every stored record of the table:
  // states of values that remain keep their flags, new values start visible and expanded.
  void UpdateData(TCustomMemTableEh* table);
  void UpdateStateFromSortedList(const std::vector<TPivotKeyValueStateEh*>& list);
  bool HaveHiddenKeys() const { return FHaveHiddenKeys; }
  void UpdateHaveHiddenKeys();
  void EndUpdate() override;

 private:
  TPivotFieldEh* FPivotField;
  bool FHaveHiddenKeys = false;
};

// ---- Pivot in-memory tables ----

// An in-memory table whose key sort reports progress, so a long sort can be cancelled. Its records
// view follows the store only while the table is open: a closed build table of a million records does
// not keep an item per record up to date through every refill and reorder of the build.
class TPivotMemTableEh : public TMemTableEh {
  KIV_CLASS(TPivotMemTableEh, TMemTableEh)
 public:
  explicit TPivotMemTableEh(TComponent* owner);
  TNotifyEvent OnCallBackProgress;

  // Sorts the records by the data fields at these positions, Nulls first; the table stays as it was
  // when the progress callback raises.
  void SortByFieldIndexes(const std::vector<Integer>& fieldIndexes);
  TRecordsListEh* Records() const { return GetMemTableData()->GetRecordsList(); }
  TMTDataStructEh* Struct() const { return GetMemTableData()->GetDataStruct(); }
  // Closes the table and forgets its structure and records.
  void ResetTable();
  // Appends a record of Nulls (fetched, not a cached change) and answers it.
  TMemoryRecordEh* AppendStored();
  void OpenIfClosed();
  // Shows the records of that table's store (null: its own again).
  void ShareStoreOf(TPivotMemTableEh* other);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
};

// The key fields of a fixed list of records, each value replaced by its rank: equal ranks are the same
// value, and ranks order as the values do (Null first, texts under the locale's order). Orders over
// ranks need no comparison of values, so the build sorts a million records in a few passes.
class TPivotKeyOrderEh {
 public:
  using TProgress = std::function<void()>;
  // Ranks the fields at these positions of the records' data; progress is called now and then and
  // may raise to cancel. Values no comparison can order raise a clear error. With columns, field k
  // is read from the records' column columns[k] instead, or holds 0 everywhere where that is -1.
  // With keep, the ranks and orders found for the same records before serve again: the caller knows
  // that no value of them changed since.
  void Rank(std::vector<TMemoryRecordEh*> records, const std::vector<Integer>& fieldIndexes,
            TMTDataStructEh* structure, const TProgress& progress, const std::vector<Integer>& columns = {},
            bool keep = false);
  // Forgets the records, the ranks and the orders.
  void Clear();
  // Hands the records list over; the ranks and orders stay for a Rank that keeps them.
  std::vector<TMemoryRecordEh*> ReleaseRecords();
  const std::vector<TMemoryRecordEh*>& Records() const { return FRecords; }
  TMemoryRecordEh* Record(uint32_t position) const { return FRecords[position]; }
  // Every position ordered by the fields, first field first; positions of equal keys stay in record
  // order. A field index of -1 stands for a field that holds one value everywhere.
  std::vector<uint32_t> Order(const std::vector<Integer>& fieldIndexes, const TProgress& progress) const;
  // Number of leading fields on which the records at the two positions hold the same values.
  Integer PrefixLength(uint32_t a, uint32_t b, const std::vector<Integer>& fieldIndexes) const;
  // For each entry of an order, the prefix length of its key and the key before it (all fields for the
  // first): where the groups of a scan begin and end, found without reading a record.
  std::vector<Integer> Breaks(const std::vector<uint32_t>& order,
                              const std::vector<Integer>& fieldIndexes) const;
  // The values of the fields at a position; Unassigned for a -1 field.
  std::vector<Variant> KeyValues(uint32_t position, const std::vector<Integer>& fieldIndexes) const;
  // The records grouped by equal keys of the fields: each position's group, the groups numbered in the
  // order of the fields, and each group's last position. Keys is an order whose positions are the
  // groups, with the fields' ranks and values (read from each group's last record) laid out by group,
  // so that passes over the groups read no record. Found once while the records stay.
  struct TGroups {
    std::vector<uint32_t> Of;
    std::vector<uint32_t> Last;
    std::shared_ptr<const TPivotKeyOrderEh> Keys;
  };
  const TGroups& Groups(const std::vector<Integer>& fieldIndexes, const TProgress& progress) const;
  // For the order of groups: the group's key values in the fields' order, then an Unassigned and a
  // Null value, in one block for lines to be gathered from; null for an order of records.
  const TRecValuesEh* KeyBlock(uint32_t position) const {
    return FBlocks.empty() ? nullptr : &FBlocks[position];
  }
  // The positions ordered by the fields; positions of equal keys keep their order.
  std::vector<uint32_t> Reorder(std::vector<uint32_t> positions, const std::vector<Integer>& fieldIndexes,
                                const TProgress& progress) const;

 private:
  struct TRanked {
    std::vector<uint32_t> Ranks;
    uint32_t Count = 0;
  };
  const TRanked& RankedOf(Integer fieldIndex) const;
  const std::vector<uint32_t>& RanksOf(Integer fieldIndex) const { return RankedOf(fieldIndex).Ranks; }
  // The columns an order by these fields depends on (fields of one value everywhere left out).
  std::vector<Integer> OrderColumns(const std::vector<Integer>& fieldIndexes) const;
  std::vector<TMemoryRecordEh*> FRecords;
  // By the records' column (-1: 0 everywhere); kept while the records stay.
  std::map<Integer, TRanked> FByColumn;
  // By field index: the records' column that holds it, -1 for 0 everywhere; -2 for a field not ranked.
  std::vector<Integer> FColumns;
  // The orders found, by the columns they follow; kept while the records stay.
  mutable std::map<std::vector<Integer>, std::vector<uint32_t>> FOrders;
  // The groups found, by the columns each of their fields reads (-1: 0 everywhere, -3: none).
  mutable std::map<std::vector<Integer>, TGroups> FGroups;
  // The key values by column and position, when the records' own are not to be read.
  std::map<Integer, std::vector<Variant>> FValues;
  std::vector<TRecValuesEh> FBlocks;
};

// ---- Pivot fields and value definitions ----

class TPivotFieldDataTypeDefEh : public TPersistent {
  KIV_CLASS(TPivotFieldDataTypeDefEh, TPersistent)
 public:
  TFieldType DataType = ftUnknown;
  Integer Precision = 0;
  Integer Size = 0;
  void Assign(TPersistent* source) override;
  static void Published(TPropBuilder<TPivotFieldDataTypeDefEh>& p);
};

using TPivotFieldFetchValueEventEh = TDelegate<void(TPivotDataSourceEh* DataSource, TPivotFieldEh* PivotField,
                                                    Variant& Value, bool& Processed)>;

class TPivotFieldEh : public TCollectionItem {
  KIV_CLASS(TPivotFieldEh, TCollectionItem)
 public:
  explicit TPivotFieldEh(TCollection* collection);
  ~TPivotFieldEh() override;
  // Copies the definition, not the key states or the filter of the loaded data.
  void Assign(TPersistent* source) override;
  static void Published(TPropBuilder<TPivotFieldEh>& p);

  TPivotFieldsEh* GetPivotFields() const;
  TPivotDataSourceEh* GetDataSource() const;

  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& value);
  String GetDisplayName() const override { return FDisplayName.empty() ? FFieldName : FDisplayName; }
  void SetDisplayName(const String& value) override;
  bool DisplayNameStored() const { return !FDisplayName.empty() && FDisplayName != FFieldName; }
  Integer GetDisplayWidth() const { return FDisplayWidth; }
  void SetDisplayWidth(Integer value) { FDisplayWidth = value; }
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& value);
  TFieldDateTimeSliceLevelEh GetSliceLevel() const { return FSliceLevel; }
  void SetSliceLevel(TFieldDateTimeSliceLevelEh value);
  const String& GetSourceFieldName() const { return FSourceFieldName; }
  void SetSourceFieldName(const String& value);
  TPivotValueTypeEh GetSumFunction() const { return ProposedSumFunction(); }
  void SetSumFunction(TPivotValueTypeEh value);
  bool GetSumFunctionStored() const { return FSumFunctionStored; }
  void SetSumFunctionStored(bool value);
  TPivotFieldDataTypeDefEh* GetTypeDef() const { return FTypeDef.get(); }
  void SetTypeDef(TPivotFieldDataTypeDefEh* value) { FTypeDef->Assign(value); }
  TSortOrderEh GetSortOrder() const { return FSortOrder; }
  void SetSortOrder(TSortOrderEh value) { FSortOrder = value; }
  void SetNextSortOrder() { FSortOrder = FSortOrder == soAscEh ? soDescEh : soAscEh; }
  TPivotKeyValueStatesEh* GetKeyValueStates() const { return FKeyValueStates.get(); }
  // The filter text set on the field and the condition the data grid's filter parser reads from it.
  const String& GetExpressionStr() const { return FExpressionStr; }
  // Malformed text raises and changes nothing.
  virtual void SetExpressionStr(const String& text);
  TSTFilterExpressionEh GetExpression() const { return FExpression; }
  void SetExpression(const TSTFilterExpressionEh& value) { FExpression = value; }
  // No condition: no operand type, no operators, Null operands, no text.
  void ClearExpression();
  // The operand type of the field's conditions: by its data type; none without a field name.
  TSTOperandTypeEh FilterOperandType() const;
  TPivotFieldFetchValueEventEh OnFetchValue;

  virtual TPivotValueTypeEh DefaultSumFunction() const;
  TPivotValueTypeEh ProposedSumFunction() const;
  virtual void DisplayChanged();

  Variant GetValueForSource(TDataSet* sourceDataSet, TField* field) const;
  // The value sliced to the field's level; Null and unsliced values pass unchanged.
  Variant SliceValue(const Variant& value) const;
  Variant StringToDataValue(const String& stringValue) const;
  Variant SysStringToDataValue(const String& stringValue) const;
  TFieldType GetDataFieldType() const;
  String ValueAsDispayText(const Variant& value) const;

  // The filter drop-down: entry i is key value state i, its text the key's text.
  void FillFilterValues(TStrings* items);
  void UpdateFilterFromValuesCheckingState(TStrings* ss, const std::vector<bool>& checkStates);
  void UpdateKeyValueStatesFromFilterCheckedState(TStrings* strList, const std::vector<bool>& checkStates);
  void UpdateValuesCheckingStateFromFilter(TStrings* ss, std::vector<bool>& checkStates) const;
  String GetFilterExpressionAsStr() const;
  void UpdateKeyValueStates();
  // True when the record's value of this field has a visible key (always without hidden keys).
  bool KeyVisible(const Variant& value) const;

  std::vector<bool> FListValuesCheckingState;
  Integer FPopupListboxDownIndex = -1;

 private:
  // The index of the state whose key text is the entry's text; -1 when none.
  Integer StateIndexOfText(const String& text) const;
  void ReportChanged();

  String FDisplayFormat;
  String FDisplayName;
  TSTFilterExpressionEh FExpression;
  String FExpressionStr;
  String FFieldName;
  TFieldDateTimeSliceLevelEh FSliceLevel = dtslNonEh;
  TSortOrderEh FSortOrder = soAscEh;
  String FSourceFieldName;
  TPivotValueTypeEh FSumFunction = svtCountEh;
  bool FSumFunctionStored = false;
  std::unique_ptr<TPivotFieldDataTypeDefEh> FTypeDef;
  Integer FDisplayWidth = 0;
  std::unique_ptr<TPivotKeyValueStatesEh> FKeyValueStates;
};

class TPivotFieldsEh : public TCollection {
  KIV_CLASS(TPivotFieldsEh, TCollection)
 public:
  explicit TPivotFieldsEh(TPivotDataSourceEh* pdSource);
  TPivotDataSourceEh* GetPDSource() const { return FPDSource; }
  TPersistent* GetOwner() const override;
  TPivotFieldEh* Add();
  TPivotFieldEh* GetPivotField(int index) const { return Items<TPivotFieldEh>(index); }
  TPivotFieldEh* FindFieldByName(const String& pivotFieldName) const;
  Integer IndexOf(TPivotFieldEh* pivotField) const;
  void AddAllPivotFields(bool deleteExisting);
  void RebuildPivotFields() { AddAllPivotFields(true); }

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TPivotDataSourceEh* FPDSource;
};

class TValueFieldsCollectionEh;

class TPivotFieldValueInfoEh : public TCollectionItem {
  KIV_CLASS(TPivotFieldValueInfoEh, TCollectionItem)
 public:
  explicit TPivotFieldValueInfoEh(TCollection* collection) : TCollectionItem(collection) {}
  static void Published(TPropBuilder<TPivotFieldValueInfoEh>& p);
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& value) { FDisplayFormat = value; }
  TPivotFieldEh* GetPivotField() const { return FPivotField; }
  void SetPivotField(TPivotFieldEh* value);
  const String& GetPivotFieldName() const { return FPivotFieldName; }
  void SetPivotFieldName(const String& value);
  TPivotValueTypeEh GetSumFunction() const { return FSumFunction; }
  void SetSumFunction(TPivotValueTypeEh value);
  void Assign(TPersistent* source) override;
  String DisplayDescription() const;
  // Looks the pivot field up by name again (nil when none has it).
  void ResolvePivotField();

 private:
  friend class TPivotDataSourceEh;
  String FDisplayFormat;
  TPivotFieldEh* FPivotField = nullptr;
  String FPivotFieldName;
  TPivotValueTypeEh FSumFunction = svtSumEh;
};

using TCollectionChangeEventEh =
    TDelegate<void(TCollection* Sender, TCollectionItem* Item, TCollectionNotification Action)>;

class TValueFieldsCollectionEh : public TCollection {
  KIV_CLASS(TValueFieldsCollectionEh, TCollection)
 public:
  explicit TValueFieldsCollectionEh(TPivotDataSourceEh* pivotDataSource);
  TPivotDataSourceEh* GetPivotDataSource() const { return FPivotDataSource; }
  TPivotFieldValueInfoEh* Add();
  TPivotFieldValueInfoEh* GetPivotFieldValueInfo(int index) const {
    return Items<TPivotFieldValueInfoEh>(index);
  }
  void UpdatePivotFieldsFromPivotFieldNames();
  Integer IndexByPivotFieldName(const String& name) const;
  Integer IndexOf(TPivotFieldValueInfoEh* item) const;
  void Move(int curIndex, int newIndex);
  TPivotFieldValueInfoEh* AddForPivotField(TPivotFieldEh* pivotField, int position);
  Integer DataLines() const;
  TCollectionChangeEventEh OnChangeNotification;

 protected:
  void Notify(TCollectionItem* item, TCollectionNotification action) override;
  void Update(TCollectionItem* item) override;

 private:
  TPivotDataSourceEh* FPivotDataSource;
};

// ---- The data source ----

// The consumers of a data source: the pivot grid and its tool box.
class IPivotDataSourceNotificationEh {
 public:
  virtual ~IPivotDataSourceNotificationEh() = default;
  // True cancels the build.
  virtual bool BuildDataProgress(TPivotDataSourceEh* Sender, UInt64 ElapsedTicks, Integer Percent) = 0;
  virtual void PivotDefinitionChanged(TPivotDataSourceEh* Sender) = 0;
  virtual void PivotStructureChanged(TPivotDataSourceEh* Sender) = 0;
  virtual void PivotDataChanged(TPivotDataSourceEh* Sender) = 0;
  virtual void BuildDataStarted(TPivotDataSourceEh* Sender) = 0;
  virtual void BuildDataAborted(TPivotDataSourceEh* Sender) = 0;
  virtual void BuildDataFinished(TPivotDataSourceEh* Sender) = 0;
};

using TLogTimeMetricEventEh = TDelegate<void(TObject* Sender, const String& MetricName, Cardinal Duration)>;

class TPivotDataSourceEh : public TComponent {
  KIV_CLASS(TPivotDataSourceEh, TComponent)
 public:
  explicit TPivotDataSourceEh(TComponent* owner);
  ~TPivotDataSourceEh() override;

  TDataSet* GetDataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* value);
  TPivotFieldsEh* GetPivotFields() const { return FPivotFields.get(); }
  void SetPivotFields(TPivotFieldsEh* value) { FPivotFields->Assign(value); }
  TDateTimeSliceLevelsEh GetDefaultDateTimeSliceLevels() const { return FDefaultDateTimeSliceLevels; }
  void SetDefaultDateTimeSliceLevels(TDateTimeSliceLevelsEh value) { FDefaultDateTimeSliceLevels = value; }
  TStringList* GetColumnFields() const { return FColumnFields.get(); }
  void SetColumnFields(TStrings* value) { FColumnFields->Assign(value); }
  TStringList* GetRowFields() const { return FRowFields.get(); }
  void SetRowFields(TStrings* value) { FRowFields->Assign(value); }
  TValueFieldsCollectionEh* GetValueFieldDefs() const { return FValueFieldsInfo.get(); }
  void SetValueFieldDefs(TValueFieldsCollectionEh* value) { FValueFieldsInfo->Assign(value); }
  static void Published(TPropBuilder<TPivotDataSourceEh>& p);
  // Opened at the first call after the load, since its view of a million records costs as much as the
  // load; SourceTableAsIs leaves it as it is, for reading its store.
  TPivotMemTableEh* GetSourceTable() const;
  TPivotMemTableEh* SourceTableAsIs() const { return FSourceTable.get(); }
  TLogTimeMetricEventEh OnLogTimeMetric;

  void RegisterChanges(IPivotDataSourceNotificationEh* value);
  void UnRegisterChanges(IPivotDataSourceNotificationEh* value);

  void LoadAndBuildPivotData();
  void CreateAndFillSourceTable();
  void BuildPivotData();
  void BuildGridData();
  virtual void SetDataFilter();
  void PivotDataStructBeginUpdate() { ++FUpdateCount; }
  void PivotDataStructEndUpdate();
  bool DataIsEmpty() const;
  bool StructureIsConsistent() const { return true; }

  virtual void PivotFieldsChanged();
  virtual void PivotFieldsDisplayChanged();
  void StructureChanged();

  // What the grid reads.
  TStringList* GetActualColFlds() const { return FActualColFlds.get(); }
  TStringList* GetActualRowFlds() const { return FActualRowFlds.get(); }
  TValueFieldsCollectionEh* GetActualValueFields() const { return FActualValueFields.get(); }
  // The filtered base records and every base record, filter or not. The build reads the source records;
  // the base store is filled, put in the build's order and opened at the first call after a build, since
  // a million records and their view cost more than the rest of the build.
  TPivotMemTableEh* BaseTable();
  TPivotMemTableEh* FullBaseTable();
  TPivotMemTableEh* BaseColsTable() const { return FBaseColsTable.get(); }
  TPivotMemTableEh* OldBaseColsTable() const { return FOldBaseColsTable.get(); }
  TPivotMemTableEh* ColsTable() const { return FColsTable.get(); }
  TPivotMemTableEh* RowsTable() const { return FRowsTable.get(); }
  // The result tables are opened at the first call after a build: their views cost a good part of the
  // build, and the array reads their lines as they are stored.
  TPivotMemTableEh* ResultAggrTable() const;
  TPivotMemTableEh* TransResultAggrTable() const;
  TRecordsListEh* ResultAggrLines() const { return FResultAggrTable->Records(); }
  TRecordsListEh* TransResultAggrLines() const { return FTransResultAggrTable->Records(); }
  // The values of the result lines as the build wrote them, value field after value field line by line,
  // as bits of doubles (kNullValueBits for Null): while every value is a plain sum and nothing but the
  // build changed the table since, else null. A reader of many lines takes them from one array.
  static constexpr uint64_t kNullValueBits = 0x7FF4DEADBEEF0001ULL;
  const uint64_t* ResultValueBits() const;
  const uint64_t* TransResultValueBits() const;
  // The number of base records that pass the fields' filters.
  size_t FilteredBaseCount() const { return FFilteredBaseCount; }
  // The base table's filter in text: the fields' filter texts joined with " AND ".
  const String& GetFilterText() const { return FFilterText; }
  const String& GetColsFieldNames() const { return FColsFieldNames; }
  const String& GetRowsFieldNames() const { return FRowsFieldNames; }
  Integer GetPercent() const { return FPercent; }
  // Changes whenever a build or an emptying lays the axis and result tables' lines out anew; a build
  // that only writes new values into the same lines keeps it, and the cell array its layout with it.
  UInt64 LayoutVersion() const { return FLayoutVersion; }
  // A number of the last finished build that no other build of any data source had.
  UInt64 BuildStamp() const { return FBuildStamp; }
  void LogTimeMetric(const String& name, UInt64 startTicks);

 protected:
  virtual void DestroyPivotTables();
  virtual void NotifyPivotDataChanged();
  virtual void NotifyBuildDataStarted();
  virtual void NotifyBuildDataFinished();
  virtual void NotifyBuildDataAborted();
  virtual void PivotDataHook() {}
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;

 private:
  friend class TPivotFieldEh;
  void ReportBuildProgress(Integer percent);
  void BaseTableProgress(TObject* sender);
  void CreateSourceTableStruct();
  void FillSourceTable();
  void UpdateKeyValueStates();
  void RunBuild(bool fromGrid);
  void CreateAndFillBaseTable();
  void CreateBaseTableStruct();
  void FillBaseTable();
  void UpdateBaseTableFilter();
  void ApplyBaseTableFilter();
  void BuildResultTables();
  void MakeColsRowsTables();
  void MakeBaseColsTable(const std::vector<uint32_t>& positions);
  void FillBaseColsTableDataState();
  class TLineWriter;
  class TLineValues;
  // Answers whether the table's lines moved (other keys or another number of them).
  bool FillAxisTable(TPivotMemTableEh* target, const std::vector<uint32_t>& positions,
                     const std::vector<Integer>& keyIndexes);
  // The fields of a table the build lays out, unless it keeps those of the build before.
  void LayOutFields(TPivotMemTableEh* table, const std::function<void(TMTDataStructEh*)>& fields);
  void MakeResultAggrTable();
  void MakeTransResultAggrTable();
  struct TScan;
  // Scan: the level's positions, with their breaks when a build before found them.
  void MakeTransResultAggrLevel(Integer level, TScan& scan, TLineWriter& writer);
  void EmptyBuildTables();
  void ResolveAxisFields();
  void ResetUnusedFilterExpressions();
  void AxisListChanged(TObject* sender);
  void ValueDefsChanged(TCollection* sender, TCollectionItem* item, TCollectionNotification action);
  void RankBase();
  // The base positions in the order of these fields; Visible keeps those that pass the filters.
  std::vector<uint32_t> BaseOrder(const std::vector<Integer>& fieldIndexes) const;
  std::vector<uint32_t> Visible(std::vector<uint32_t> positions) const;
  void StoreBaseOrder();
  void FillBaseStore();
  std::vector<std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh>> MakeCalculatorRow() const;

  TDataSet* FDataSet = nullptr;
  TDateTimeSliceLevelsEh FDefaultDateTimeSliceLevels{dtslYearEh, dtslMonthEh, dtslDayEh};
  bool FInternalDefinitionUpdating = false;
  std::vector<IPivotDataSourceNotificationEh*> FNotificationConsumers;
  std::unique_ptr<TPivotFieldsEh> FPivotFields;
  Integer FUpdateCount = 0;
  std::unique_ptr<TStringList> FColumnFields;
  std::unique_ptr<TStringList> FRowFields;
  std::unique_ptr<TStringList> FActualColFlds;
  std::unique_ptr<TStringList> FActualRowFlds;
  std::unique_ptr<TValueFieldsCollectionEh> FValueFieldsInfo;
  std::unique_ptr<TValueFieldsCollectionEh> FActualValueFields;
  std::unique_ptr<TPivotMemTableEh> FSourceTable;
  std::unique_ptr<TPivotMemTableEh> FBaseTable;
  std::unique_ptr<TPivotMemTableEh> FPlannedBaseTable;
  std::unique_ptr<TPivotMemTableEh> FFullBaseTable;
  // The last build finished: the base tables may be opened.
  bool FBaseBuilt = false;
  // The last load finished: the source table may be opened.
  bool FSourceFilled = false;
  std::unique_ptr<TPivotMemTableEh> FColsTable;
  std::unique_ptr<TPivotMemTableEh> FRowsTable;
  std::unique_ptr<TPivotMemTableEh> FResultAggrTable;
  std::unique_ptr<TPivotMemTableEh> FTransResultAggrTable;
  // The last build made the result tables: they may be opened.
  bool FResultsBuilt = false;
  std::unique_ptr<TPivotMemTableEh> FBaseColsTable;
  std::unique_ptr<TPivotMemTableEh> FOldBaseColsTable;
  size_t FFilteredBaseCount = 0;
  // The base records in the order the last fill wrote the source rows into them.
  std::vector<TMemoryRecordEh*> FFilledBase;
  // The source records that stand for the base records of the running build, with their key ranks,
  // which of them the filters pass, and their order by rows then columns (the order the store takes).
  TPivotKeyOrderEh FBaseKeys;
  // Hears of every change of the source table's records, so a build knows whether what FBaseKeys and
  // FBaseValues read from them still holds: FSourceChanges counts the news, FKeysChanges is the count
  // when they last read.
  std::unique_ptr<TRecordsListNotificatorEh> FSourceWatch;
  UInt64 FSourceChanges = 0;
  UInt64 FKeysChanges = 0;
  std::vector<bool> FBaseVisible;
  // A value field's values by base position, read once: the scans go through them in key order, so
  // numbers of one kind (with Nulls) are kept as eight bytes each and the scans' jumps touch little memory.
  struct TBaseValueColumn {
    // The kind of every number kept in Bits; varVariant when the values are kept in Values.
    TVarType Kind = varEmpty;
    // The source column read (-1: 0 everywhere), -2 before the first read.
    Integer Column = -2;
    std::vector<uint64_t> Bits;
    // Some of Bits stand for Null or a NaN (whose bits an addition may change).
    bool HasNullOrNaN = false;
    std::vector<Variant> Values;
    // The value of bits as Bits keeps them.
    Variant FromBits(uint64_t bits) const;
    void Prefetch(uint32_t position) const;
    void Fill(const std::vector<TMemoryRecordEh*>& records, Integer column);
  };
  std::vector<TBaseValueColumn> FBaseValues;
  // The bits of each compact value column in the order of a scan, gathered before the scan in one tight
  // pass whose reads overlap: the scan itself, with its calculators, would wait for each read in turn.
  std::vector<std::vector<uint64_t>> FScanBits;
  void GatherScanValues(const std::vector<uint32_t>& positions);
  Variant ScanValue(Integer column, size_t step, uint32_t position) const;
  // The value field is summed and its values are doubles kept as bits: its sums need no calculator.
  bool PlainSum(Integer valueField) const;
  // When every value field is a plain sum, the build sums the cells of equal row and column keys in one
  // pass over the records and rolls the totals up from those sums: a scan then steps through the cells
  // where otherwise it steps through every record. FCells: the running build's cells, with the roll-up.
  const TPivotKeyOrderEh::TGroups* FCells = nullptr;
  void SumCells();
  // For each cell, whether the filters pass its records, and for each value field the sum of their
  // values as Bits keeps them.
  std::vector<char> FCellSeen;
  std::vector<std::vector<uint64_t>> FCellSums;
  // The positions a scan by these fields steps through, in their order: the records, or those the
  // filters pass; with the roll-up, the cells. ScanKeys answers their ranks and key values.
  std::vector<uint32_t> ScanPositions(const std::vector<Integer>& fieldIndexes, bool visibleOnly) const;
  const TPivotKeyOrderEh& ScanKeys() const { return FCells ? *FCells->Keys : FBaseKeys; }
  // The visible scan by rows then columns, for the rows table and the result table.
  std::vector<uint32_t> FRowsColsScan;
  // What the builds before found of their scans, for a build that lays the same lines out again: the
  // last visible scan by rows then columns and its breaks, and each level's scan of the transposed
  // table with its breaks (kept only over cells, which are few).
  struct TScan {
    std::vector<uint32_t> Positions;
    std::vector<Integer> Breaks;
  };
  TScan FLastRowsColsScan;
  std::vector<TScan> FTransScans;
  // For each base field, the source column it copies (-1: the field holds 0 everywhere).
  std::vector<Integer> FBaseMap;
  // The base store still holds the rows of an earlier build or load.
  bool FBaseFillPending = false;
  // The store is still to take the last build's order (rows then columns).
  bool FBaseOrderPending = false;
  std::vector<std::pair<Integer, TPivotFieldEh*>> FFilters;
  String FFilterText;
  String FColsFieldNames;
  String FRowsFieldNames;
  UInt64 FBuildDataProgressTicks = 0;
  UInt64 FCheckCancelRequestTime = 0;
  Integer FPercent = 0;
  // Number of the base table's fields: R row, C column and V value fields.
  Integer FR = 0, FC = 0, FV = 0;
  // The axis and result tables keep their fields and records between builds and take new values in
  // place. FFieldsKept: their fields stand for the base table's as it is; FKeepFields: the running
  // build keeps them; FLayoutMoved: it wrote a key or changed the number of lines.
  bool FFieldsKept = false;
  bool FKeepFields = false;
  bool FLayoutMoved = false;
  // RankBase kept the ranks of the build before: the same records, no value of them changed since.
  bool FRanksKept = false;
  // The running build lays out the very lines of the one before (the same fields, ranks and visible
  // scan): the tables take the new values only, no key is read or compared.
  bool FLinesKnown = false;
  // Every value of the running build is a plain sum of doubles.
  bool FPlainSums = false;
  UInt64 FLayoutVersion = 0;
  UInt64 FBuildStamp = 0;
  // The result tables' values beside them (ResultValueBits).
  std::unique_ptr<TLineValues> FResultValues, FTransResultValues;
};

// ---- Cells, axis trees and the cell array ----

enum TPivotCelTypeEh {
  sctEmptyEh,
  sctFieldNameForRowEh,
  sctFieldNameForColEh,
  sctAxisValueEh,
  sctDataEh,
  sctHorzAggregateData,
  sctVertAggregateData,
  sctValuesColCaptionEh
};

class TPivotAxisTreeNodeEh;

class TPivotCellEh : public TPersistent {
  KIV_CLASS(TPivotCellEh, TPersistent)
 public:
  TPivotCellEh() { Clear(); }
  void Clear();
  // Clear for a cell whose value its caller writes next.
  void ClearAllButValue();

  TPivotCelTypeEh CelType = sctEmptyEh;
  Variant Value;
  std::vector<Variant> ArrayValue;
  bool DrawDownLine = true;
  bool DrawRightLine = true;
  Integer HorzAggrLevelCol = 0;
  Integer HorzAggrLevelRow = 0;
  Integer VertAggrLevelCol = 0;
  Integer VertAggrLevelRow = 0;
  bool RowVisible = true;
  bool ColVisible = true;
  bool Expanded = true;
  bool ShowValue = true;
  bool ShowGroupingSign = false;
  bool DrawFilterButton = false;
  TPivotFieldEh* PivotField = nullptr;
  Integer MasterCol = -1;
  Integer MasterRow = -1;
  TPivotAxisTreeNodeEh* RowsTreeNode = nullptr;
  TPivotAxisTreeNodeEh* ColsTreeNode = nullptr;
  Integer VisRowsGroupFlatNodePos = -1;
  Integer VisColsGroupFlatNodePos = -1;
};

enum TPivotAxisDirectionEh { padVerticalEh, padHorizontalEh };

class TPivotAxisTreeNodeEh : public TBaseTreeNodeEh {
  KIV_CLASS(TPivotAxisTreeNodeEh, TBaseTreeNodeEh)
 public:
  TPivotAxisTreeNodeEh() { FExpanded = true; }
  Integer AxisPos = 0;
  std::vector<Variant> KeyValue;
  TPivotKeyValueStateEh* PivotKeyValueState = nullptr;
  TMemoryRecordEh* RefBaseAxisTableRec = nullptr;
};

class TPivotGridArrayEh;

class TPivotAxisGroupingTreeEh : public TTreeListEh {
  KIV_CLASS(TPivotAxisGroupingTreeEh, TTreeListEh)
 public:
  TPivotAxisGroupingTreeEh(TPivotGridArrayEh* grid, TPivotAxisDirectionEh axisDir);

  TPivotAxisDirectionEh GetAxisDir() const { return FAxisDir; }
  TPivotGridArrayEh* GetGrid() const { return FGrid; }
  TStringList* ActualAxisFlds() const;
  TPivotMemTableEh* AxisTable() const;
  bool AxisAggrBeforeData() const;
  Integer FlatListCount() const { return static_cast<Integer>(FFlatList.size()); }
  TPivotAxisTreeNodeEh* GetFlatList(Integer index) const { return FFlatList.at(static_cast<size_t>(index)); }

  void BuildTree();
  void ForAllNode(bool axisAggrBeforeData, bool consideCollapsed,
                  const std::function<void(TPivotAxisTreeNodeEh*)>& proc) const;
  void BuildFlatList();
  void SetGridArrayAxisNums();
  void SetVisArrayGridNums();
  using TTreeListEh::SortData;
  virtual void SortData(Integer level, Integer pivotGridAxisLine, TSortOrderEh sortOrder);
  void SetLevelExpanded(Integer level, bool isExpanded);
  Integer GetExpandedCounts(Integer level) const;
  void ApplyKeyValueStates();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  bool IsUpdating() const { return FUpdateCount > 0; }
  void ExpandedChanged(TBaseTreeNodeEh* node) override;
  void WriteTree(TStrings* strings, bool axisAggrBeforeData) const;

 private:
  Integer AddChildren(TPivotAxisTreeNodeEh* parent, std::vector<Variant>& cur, Integer& recIndex, Integer n);
  TPivotAxisDirectionEh FAxisDir;
  TPivotGridArrayEh* FGrid;
  std::vector<TPivotAxisTreeNodeEh*> FFlatList;
  TSortOrderEh FSortOrder = soAscEh;
  Integer FUpdateCount = 0;
};

// The part of the pivot grid that holds no window: the cell array mirroring the data source's result,
// the two axis trees and the visible translation. The pivot grid control owns one and draws from it.
class TPivotGridArrayEh {
 public:
  TPivotGridArrayEh();
  ~TPivotGridArrayEh();
  TPivotGridArrayEh(const TPivotGridArrayEh&) = delete;
  TPivotGridArrayEh& operator=(const TPivotGridArrayEh&) = delete;

  TPivotDataSourceEh* GetPivotDataSource() const { return FDataSource; }
  void SetPivotDataSource(TPivotDataSourceEh* value) { FDataSource = value; }
  bool RowAggrBeforeData = false;
  bool ShowGrandTotalColumns = true;
  bool ShowGrandTotalRows = true;
  // Called after the visible layout changed (an expand or a collapse).
  std::function<void()> OnLayoutChanged;

  void RebuildGrid();
  void EmptyGridData();
  bool DataSourceIsEmpty() const;

  Integer ColCount() const { return static_cast<Integer>(FArray.size()); }
  Integer RowCount() const { return FArray.empty() ? 0 : static_cast<Integer>(FArray[0].size()); }
  TPivotCellEh* Cell(Integer col, Integer row) const;
  Integer StartDataCol() const { return FStartDataCol; }
  Integer StartDataRow() const { return FStartDataRow; }
  Integer ValsCapDeltaRow() const { return FValsCapDeltaRow; }
  Integer ActualRowFldsCount() const;
  Integer ActualColFldsCount() const;
  Integer ValueCount() const;
  TPivotAxisGroupingTreeEh* RowsAxisTree() const { return FRowsTree.get(); }
  TPivotAxisGroupingTreeEh* ColsAxisTree() const { return FColsTree.get(); }
  bool ColumnExpandAllState(Integer fieldIndex) const { return FRowsCaptionExpandedState.at(fieldIndex); }

  // Visible layout.
  Integer VisColCount() const { return FFullVisPivotColCount; }
  // The visible columns without the blank ones added under surplus column titles.
  Integer VisPivotColCount() const { return FVisPivotColCount; }
  Integer DataSortColNum() const { return FDataSortColNum; }
  TSortOrderEh DataSortOrder() const { return FDataSortSortOrder; }
  void SetColumnExpandAllState(Integer fieldIndex, bool value) {
    FRowsCaptionExpandedState.at(static_cast<size_t>(fieldIndex)) = value;
  }
  Integer VisRowCount() const { return FVisPivotRowCount; }
  Integer GrandTotalColCount() const;
  Integer GrandTotalRowCount() const;
  void VisPivotPosToSrcArrayPos(Integer visCol, Integer visRow, Integer& srcCol, Integer& srcRow) const;
  TPivotCellEh* GetVisPivotGridArray(Integer col, Integer row) const;
  void MakeVisPivotGridArray();
  void RowsTreeExpandedChanged();
  void ColsTreeExpandedChanged();
  // Data sorting by a value column (-1: by the row fields' own labels).
  void SetDataSort(Integer arrayCol, TSortOrderEh order);

  // Steps of the rebuild.
  void MakePivotGridArray();
  void AggregateGridForColumns();
  void AggregateGridForColumnsLevel(Integer colsLevel, Integer& recIndex);
  void MoveAggrRowBeforeData();
  void FillGridDataForActualRowFlds();
  void SetPivotGridArraySize(Integer colCount, Integer rowCount);

 private:
  void MakeRowSortingTree();
  void MakeColSortingTree();
  void ResortRowSortingTree();
  void ResortColSortingTree();
  void BindColsTreeToBaseAxisRecs();
  void BindNodesToKeyValueStates(TPivotAxisGroupingTreeEh* tree);
  void FillRowSide();
  void FillColSide();
  // Known: the match of the build before holds, and the data cells are still to be cleared.
  void FillDataCells(bool known);
  // Sizes the array and clears its cells, those of the data area (the result lines' cells) too unless
  // told not to.
  void SizeCells(Integer colCount, Integer rowCount, bool clearData);
  std::vector<Variant> LineKey(TPivotMemTableEh* table, Integer line, Integer n) const;
  Integer LineLevel(TPivotMemTableEh* table, Integer line, Integer n) const;
  // Which result line fills which data cells, found by matching their keys. It holds while the data
  // source keeps the layout of its tables (its LayoutVersion) and the array lays the same lines out:
  // a later build then only copies the values. FLineOf: for each row line then column line, its result
  // line or -1; FTransCells: for each line of the transposed results, its column line and row line.
  // A match serves one build: a rebuild of the array over the same build reads the tables afresh, as a
  // caller that touched them expects.
  struct TCellMatch {
    const TPivotDataSourceEh* Source = nullptr;
    UInt64 Version = 0;
    UInt64 Stamp = 0;
    std::vector<Integer> Shape;
    bool Valid = false;
  };
  std::vector<Integer> LineLevels(TPivotMemTableEh* table, Integer n) const;
  // The data cells of a column line and row line from a transposed result line.
  void FillTransCells(Integer colLine, Integer rowLine, const TRecValuesEh& data, Integer rowLevel,
                      Integer colLevel);
  static void FillTransCell(TPivotCellEh* cell, Integer rowLevel, Integer colLevel, Variant value);
  std::vector<Integer> MatchShape() const;
  bool MatchHolds(TCellMatch& match) const;
  void KeepMatch(TCellMatch& match) const;
  TCellMatch FDataMatch, FTransMatch;
  std::vector<Integer> FLineOf;
  std::vector<std::pair<Integer, Integer>> FTransCells;

  TPivotDataSourceEh* FDataSource = nullptr;
  // Cells cut off the array, for its next growth.
  std::vector<std::unique_ptr<TPivotCellEh>> FSpareCells;
  std::vector<std::vector<std::unique_ptr<TPivotCellEh>>> FArray;
  std::unique_ptr<TPivotAxisGroupingTreeEh> FRowsTree;
  std::unique_ptr<TPivotAxisGroupingTreeEh> FColsTree;
  std::vector<bool> FRowsCaptionExpandedState;
  Integer FValsCapDeltaRow = 0;
  Integer FStartDataCol = 1;
  Integer FStartDataRow = 2;
  Integer FPivotArrayDataColCount = 0;
  Integer FPivotArrayDataRowCount = 0;
  bool FShowGrandTotalCols = true;
  bool FShowGrandTotalRows = true;
  Integer FDataSortColNum = -1;
  TSortOrderEh FDataSortSortOrder = soAscEh;
  Integer FVisPivotRowCount = 4;
  Integer FVisPivotColCount = 3;
  Integer FVisPivotColCountAffix = 0;
  Integer FFullVisPivotColCount = 3;
};

// ---- The pivot grid control ----

enum TPivotGridOptionEh {
  pgoRowSizingEh,
  pgoColSizingEh,
  pgoEditingEh,
  pgoWantTabEh,
  pgoFieldDraggingEh,
  pgoGrandTotalColumnEh,
  pgoGrandTotalRowEh,
  pgoDataSortingEh,
  pgoDataFiltersEh
};
using TPivotGridOptionsEh = TSet<TPivotGridOptionEh>;

enum TPivotCellSignTypeEh { pcstNonEh, pcstRectangleEh, pcstCircleEh };

// The area at a label's left that holds its group sign.
inline constexpr Integer kPivotSignWidthEh = 18;

class TCustomPivotGridEh;
class TPivotGridPrintServiceEh;

// Fonts and colours of the pivot cells; each font follows the grid's font until it is set.
class TPivotGridCellParamsEh : public TPersistent {
  KIV_CLASS(TPivotGridCellParamsEh, TPersistent)
 public:
  explicit TPivotGridCellParamsEh(TCustomPivotGridEh* grid);
  ~TPivotGridCellParamsEh() override;
  TCustomPivotGridEh* GetGrid() const { return FGrid; }

  TFont* GetAxisFont() const { return FFonts[0].get(); }
  TFont* GetAxisAggregateFont() const { return FFonts[1].get(); }
  TFont* GetDataFont() const { return FFonts[2].get(); }
  TFont* GetDataAggregateFont() const { return FFonts[3].get(); }
  TFont* GetFieldNameFont() const { return FFonts[4].get(); }
  void SetAxisFont(TFont* value) { FFonts[0]->Assign(value); }
  void SetDataFont(TFont* value) { FFonts[2]->Assign(value); }
  bool GetParentAxisFont() const { return FParent[0]; }
  bool GetParentAxisAggregateFont() const { return FParent[1]; }
  bool GetParentDataFont() const { return FParent[2]; }
  bool GetParentDataAggregateFont() const { return FParent[3]; }
  bool GetParentFieldNameFont() const { return FParent[4]; }
  void SetParentAxisFont(bool value) { SetParent(0, value); }
  void SetParentAxisAggregateFont(bool value) { SetParent(1, value); }
  void SetParentDataFont(bool value) { SetParent(2, value); }
  void SetParentDataAggregateFont(bool value) { SetParent(3, value); }
  void SetParentFieldNameFont(bool value) { SetParent(4, value); }

  TColor GetAxisColor() const { return FAxisColor; }
  void SetAxisColor(TColor value) { SetColor(FAxisColor, value); }
  TColor GetDataColor() const { return FDataColor; }
  void SetDataColor(TColor value) { SetColor(FDataColor, value); }
  TColor GetDataAggregateColor() const { return FDataAggregateColor; }
  void SetDataAggregateColor(TColor value) { SetColor(FDataAggregateColor, value); }
  TColor GetFieldNameColor() const { return FFieldNameColor; }
  void SetFieldNameColor(TColor value) { SetColor(FFieldNameColor, value); }

  virtual TFont* DefaultFont() const;
  virtual TColor ActualDataColor() const;
  virtual TColor ActualDataAggregateColor() const;
  virtual TColor ActualAxisColor() const;
  virtual TColor ActualFieldNameColor() const;
  // Copies the grid font into the fonts that still follow it.
  void RefreshDefaultFonts();
  void Assign(TPersistent* source) override;
  static void Published(TPropBuilder<TPivotGridCellParamsEh>& p);

 private:
  void RefreshDefaultFont(Integer index);
  void SetFont(Integer index, TFont* value) { FFonts[index]->Assign(value); }
  void FontChanged(TObject* sender);
  void SetParent(Integer index, bool value);
  void SetColor(TColor& field, TColor value);

  TCustomPivotGridEh* FGrid;
  std::unique_ptr<TFont> FFonts[5];
  bool FParent[5] = {true, true, true, true, true};
  TColor FAxisColor = clDefault, FDataColor = clDefault, FDataAggregateColor = clDefault,
         FFieldNameColor = clDefault;
};

// What a cell-drawing event may change: the text, the fill, the font and a sign before the text.
class TPivotCellDrawParamsEh : public TPersistent {
  KIV_CLASS(TPivotCellDrawParamsEh, TPersistent)
 public:
  TPivotCellDrawParamsEh();
  ~TPivotCellDrawParamsEh() override;
  Integer AreaCol = 0, AreaRow = 0, Col = 0, Row = 0;
  std::vector<Variant> ColsAxisPos, RowsAxisPos;
  Integer ColsGroupLevel = 0, RowsGroupLevel = 0;
  TGridDrawState DrawState;
  Variant Value;
  String DisplayValue;
  TColor FillColor = clDefault;
  TColor SignFillColor = clDefault, SignFrameColor = clDefault;
  TPivotCellSignTypeEh SignType = pcstNonEh;
  TFont* GetFont() const { return FFont; }
  // Makes Font refer to the given font.
  void InitFont(TFont* value) { FFont = value; }
  // Copies the given font's attributes into Font.
  void SetFont(TFont* value) { FFont->Assign(value); }

 private:
  TFont* FFont = nullptr;
};

// The key of a data cell and what its editor shows.
class TPivotDataCellEditorParamsEh : public TPersistent {
  KIV_CLASS(TPivotDataCellEditorParamsEh, TPersistent)
 public:
  Integer AreaCol = 0, AreaRow = 0, Col = 0, Row = 0;
  std::vector<Variant> ColsAxisPos, RowsAxisPos;
  Integer ColsGroupLevel = 0, RowsGroupLevel = 0;
  Variant Value;
  bool CanModify = false;
  String EditValue;
};

class TPivotDataCellEditorSetValueParamsEh : public TPersistent {
  KIV_CLASS(TPivotDataCellEditorSetValueParamsEh, TPersistent)
 public:
  Integer AreaCol = 0, AreaRow = 0, Col = 0, Row = 0;
  std::vector<Variant> ColsAxisPos, RowsAxisPos;
  Integer ColsGroupLevel = 0, RowsGroupLevel = 0;
  String EditValue;
  Integer ValuesAxisPos = 0;
  bool UpdateInternalTables = true;
};

// The panel shown over the grid while a long build runs: progress, elapsed time, how to cancel.
// The build's progress bar in the grid's own look: the field titles' light blue in the active style,
// drawn through a buffer over the system's bar.
class TPivotProgressBarEh : public TProgressBar {
  KIV_CLASS(TPivotProgressBarEh, TProgressBar)
 public:
  explicit TPivotProgressBarEh(TComponent* owner) : TProgressBar(owner) {}
  ~TPivotProgressBarEh() override;
  TColor BarColor() const;

 protected:
  bool PaintsOverWidget() const override { return true; }
  void PaintOverWidget(HDC dc) override;

 private:
  std::unique_ptr<TCanvas> FCanvas;
  std::unique_ptr<TBitmap> FBufferBitmap;
};

class TPivotProgressIndicatorPanelEh : public TCustomPanel {
  KIV_CLASS(TPivotProgressIndicatorPanelEh, TCustomPanel)
 public:
  explicit TPivotProgressIndicatorPanelEh(TComponent* owner);
  TPivotProgressBarEh* GetProgressBar() const { return FProgressBar; }
  TLabel* GetLabelNote() const { return FLabelNote; }
  TLabel* GetLabelEsc() const { return FLabelEsc; }
  TLabel* GetLabelTimePassed() const { return FLabelTimePassed; }
  void ShowProgress(Integer percent, UInt64 elapsedTicks);

 private:
  // Widens the panel and places the labels so that no text is cut or covered.
  void FitTexts();
  TLabel* FLabelEsc = nullptr;
  TLabel* FLabelNote = nullptr;
  TLabel* FLabelTimePassed = nullptr;
  TPivotProgressBarEh* FProgressBar = nullptr;
};

// The sum, count, minimum, maximum and average of the selected cells, shown left of the horizontal
// scroll bar.
class TPivotGridSelectionInfoPanel : public TCustomControl {
  KIV_CLASS(TPivotGridSelectionInfoPanel, TCustomControl)
 public:
  TPivotGridSelectionInfoPanel(TComponent* owner, TCustomPivotGridEh* grid);
  bool HaveData() const { return !FAggrText.empty(); }
  const String& GetAggrText() const { return FAggrText; }
  // Answers whether the text changed.
  bool UpdateSummary();
  Integer NeededWidth();

 protected:
  void Paint() override;

 private:
  TCustomPivotGridEh* FGrid;
  String FAggrText;
};

// The horizontal scroll bar stays while the selection summary has text.
class TPivotGridScrollBarEh : public TGridScrollBarEh {
  KIV_CLASS(TPivotGridScrollBarEh, TGridScrollBarEh)
 public:
  TPivotGridScrollBarEh(TCustomPivotGridEh* grid, TScrollBarKind kind);
  bool CalcScrollBarShowing() override;

 private:
  TCustomPivotGridEh* FPivotGrid;
};

// Carries a field title of the grid or an entry of a tool box list while it is dragged.
// The cursor of a drop that takes a field out of the layout.
TCursor PivotDropToGarbageCursorEh();

// A drop target where a dragged field leaves the layout (the tool box's list of all fields).
class IPivotGarbageDropTargetEh {
 public:
  virtual ~IPivotGarbageDropTargetEh() = default;
  virtual bool DropsToGarbage() const = 0;
};

class TPivotGridDrabObj : public TDragControlObject {
  KIV_CLASS(TPivotGridDrabObj, TDragControlObject)
 public:
  using TDragControlObject::TDragControlObject;
  // Over a target where the field leaves the layout, an accepted drop shows the drop-to-garbage cursor.
  TCursor GetDragCursor(bool accepted, Integer x, Integer y) override;
  TPivotCellEh* FDragCell = nullptr;
  TPivotFieldEh* FPivotField = nullptr;
  String FPivotFieldName;
  TPivotFieldValueInfoEh* FPivotFieldValueInfo = nullptr;
};

using TGetPivotDataCellDrawParamsEventEh = TDelegate<void(
    TCustomPivotGridEh* Grid, Integer ACol, Integer ARow, TPivotCellDrawParamsEh* Params, bool& Processed)>;
using TGetDataCellEditorParamsEventEh = TDelegate<void(TCustomPivotGridEh* Grid, Integer ACol, Integer ARow,
                                                       TPivotDataCellEditorParamsEh* Params)>;
using TSetDataCellEditorValueEventEh = TDelegate<void(TCustomPivotGridEh* Grid, Integer ACol, Integer ARow,
                                                      TPivotDataCellEditorSetValueParamsEh* Params)>;
using TPivotCurrentCellMovedEventEh = TDelegate<void(TCustomPivotGridEh* Grid, TGridCoord OldCurrent)>;

// The cross table of a pivot data source: row labels down the left, column labels across the top,
// aggregated values with subtotals and grand totals in the body. Groups expand and collapse, lines sort
// by labels or by a value column, fields are filtered from their titles and dragged between the axes.
// A control whose drags carry a pivot drag object. The drag handlers of controls are shown the
// control the object stands for, so the object is asked of its control.
class IPivotDragSourceEh {
 public:
  virtual ~IPivotDragSourceEh() = default;
  virtual TPivotGridDrabObj* GetPivotDragObject() const = 0;
};

// The pivot drag object behind what a drag handler was shown; nil for other drags.
TPivotGridDrabObj* PivotDragObjectEh(TObject* source);

// The grid's line colours as the base grid keeps them; a form stores the two it sets.
class TPivotGridLineParamsEh : public TGridLineColorsEh {
  KIV_CLASS(TPivotGridLineParamsEh, TGridLineColorsEh)
 public:
  explicit TPivotGridLineParamsEh(TCustomGridEh* grid) : TGridLineColorsEh(grid) {}
  void Assign(TPersistent* source) override;
  static void Published(TPropBuilder<TPivotGridLineParamsEh>& p);
};

// The grid's cell editor: its text and whether it may change come from the grid's editor parameters
// (and so from the application's handler), not from the cell's stored value alone.
class TPivotGridInplaceEditEh : public GridsEh::TInplaceEdit {
  KIV_CLASS(TPivotGridInplaceEditEh, GridsEh::TInplaceEdit)
 public:
  explicit TPivotGridInplaceEditEh(TComponent* owner) : GridsEh::TInplaceEdit(owner) {}
  TCustomPivotGridEh* GetPivotGrid() const;
  void UpdateContents() override;
};

class TCustomPivotGridEh : public TCustomGridEh,
                           public IPivotDataSourceNotificationEh,
                           public IPivotDragSourceEh {
  KIV_CLASS(TCustomPivotGridEh, TCustomGridEh)
 public:
  explicit TCustomPivotGridEh(TComponent* owner);
  ~TCustomPivotGridEh() override;

  TPivotDataSourceEh* GetPivotDataSource() const { return FArray.GetPivotDataSource(); }
  void SetPivotDataSource(TPivotDataSourceEh* value);
  TPivotGridOptionsEh GetPivotOptions() const { return FOptions; }
  void SetPivotOptions(TPivotGridOptionsEh value);
  TPivotGridCellParamsEh* GetGridCellParams() const { return FCellParams.get(); }
  TPivotGridPrintServiceEh* GetPrintService() const { return FPrintService; }
  const TPivotGridArrayEh& GetArray() const { return FArray; }
  bool GetShowDataBuildingProgress() const { return FShowDataBuildingProgress; }
  void SetShowDataBuildingProgress(bool value) { FShowDataBuildingProgress = value; }
  Integer GetDataBuildingProgressDelay() const { return FDataBuildingProgressDelay; }
  void SetDataBuildingProgressDelay(Integer value) { FDataBuildingProgressDelay = value; }
  TPivotProgressIndicatorPanelEh* GetProgressPanel() const { return FProgressPanel; }
  TPivotGridSelectionInfoPanel* GetSelectionInfoPanel() const { return FSelInfoPanel; }
  bool GetShowToolTips() const { return FShowToolTips; }
  // Turning the full-text hints on turns the control's hints on.
  void SetShowToolTips(bool value);
  // Extra pixels and text lines of a row; both 0: one line of the grid font plus 4.
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer value);
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer value);
  TPivotGridLineParamsEh* GetGridLineParams() const;
  void SetGridLineParams(TPivotGridLineParamsEh* value);
  void SetGridCellParams(TPivotGridCellParamsEh* value);
  // Kept for the form only: the data source slices dates by its own levels.
  TDateTimeSliceLevelsEh GetDefaultDateTimeSliceLevels() const { return FDefaultDateTimeSliceLevels; }
  void SetDefaultDateTimeSliceLevels(TDateTimeSliceLevelsEh value) { FDefaultDateTimeSliceLevels = value; }
  // The width of columns without one of their own; a change re-applies the sizes.
  void SetPivotDefaultColWidth(Integer value);
  bool GetRowAggrBeforeData() const { return FArray.RowAggrBeforeData; }
  // Moves the row totals before or after their groups at once when the grid has data.
  void SetRowAggrBeforeData(bool value);

  void RebuildGrid();
  void EmptyGridData();
  void SetRowHeightsColumnWidths();
  void SetGridSizes(bool gridSizeChanged);
  bool DataSourceIsEmpty() const { return FArray.DataSourceIsEmpty(); }
  bool GridIsEmpty() const { return DataSourceIsEmpty(); }
  Integer ActualRowFldsCount() const { return DataSourceIsEmpty() ? 0 : FArray.ActualRowFldsCount(); }
  Integer ActualColFldsCount() const { return DataSourceIsEmpty() ? 0 : FArray.ActualColFldsCount(); }
  Integer StartDataCol() const { return FArray.StartDataCol(); }
  Integer StartDataRow() const { return FArray.StartDataRow(); }
  // The array cell at a visible address; nil outside the visible counts.
  TPivotCellEh* VisCell(Integer col, Integer row) const;

  // ---- Texts as drawn ----
  // The text of a data or total cell in its value field's format.
  String DataCellText(Integer col, Integer row) const;
  // Display text, fill and font of a cell as drawn (shared by painting and printing).
  void FillCellDrawParams(Integer col, Integer row, TGridDrawState state, TPivotCellDrawParamsEh* params);

  // ---- Interaction ----
  void CopyToClipboard();
  // The text Ctrl+C puts on the clipboard: the stored values of the selection, tab and CR LF separated.
  String SelectionAsText() const;
  // Where a cell's text is written: after its signs, before its filter button and sort marker, over
  // the totalled cells a label spans; then 2 pixels in from the left and the top.
  TRect GetCellContentRect(Integer col, Integer row, const TRect& cellRect, TPivotCellEh* cell);
  // The full text of the cell under a client point when the cell cuts it, with the rectangle the
  // hint holds for (the cell's content) and the cell's rectangle; false when the text fits.
  bool CellHintAt(TPoint pos, String& text, TRect& contentRect, TRect& cellRect);
  void SetRowNodeExpanded(TPivotCellEh* cell, bool value);
  void SetColNodeExpanded(TPivotCellEh* cell, bool value);
  // All groups of row field level (R - level) or column field (C - level - 1) open or close.
  void SetColLevelExpanded(Integer colLevel, bool isExpanded);
  void SetRowLevelExpanded(Integer rowLevel, bool isExpanded);
  // A click on the last header line over a data column: sort the lines by it, descending first.
  void SortByValueColumn(Integer visCol);
  // A click on a row-field title: back to sorting by labels, the field's order toggled.
  void SortByFieldTitle(TPivotCellEh* title);
  // The title a field dropped at the client point lands on and where it is inserted; false when none.
  bool DropTarget(Integer x, Integer y, TGridCoord& title, Integer& insertPos, bool& atLeftEdge);
  // Moves a field to the axis of the title at the client point and rebuilds.
  bool DropFieldAt(TPivotFieldEh* field, TPivotCellEh* fromTitle, Integer fromPos, Integer x, Integer y);
  void FinishDragFrom(TObject* source);
  TPivotFieldEh* GetInTitleFilterPivotField() const { return FInTitleFilterPivotField; }
  // Applies the ticks of the filter list to the field and rebuilds (the filter drop-down's accept);
  // values: the lines the ticks belong to, the field's filter values when none are given.
  void ApplyTitleFilter(TPivotFieldEh* field, const std::vector<bool>& checks, TStrings* values = nullptr);
  void OpenTitleFilter(Integer col, Integer row);
  TRect FilterButtonRect(Integer col, Integer row);

  // ---- Editing ----
  void FillEditorParams(Integer col, Integer row, TPivotDataCellEditorParamsEh* params);
  // Writes an edited value of a data cell back into the source record of its key and rebuilds;
  // false when the handler kept the tables or nothing could be written.
  bool PostEditText(Integer col, Integer row, const String& text);

  // ---- Loading status ----
  void StartLoadingStatus(Integer renderDuration);
  void FinishLoadingStatus(Integer renderDuration);
  bool IsShowingLoadingMode() const { return FShowingLoadingMode; }
  // Esc waits among the queued keys: it is taken out so it closes nothing afterwards.
  static bool TakeWaitingEscape();

  // ---- IPivotDataSourceNotificationEh ----
  bool BuildDataProgress(TPivotDataSourceEh* Sender, UInt64 ElapsedTicks, Integer Percent) override;
  void PivotDefinitionChanged(TPivotDataSourceEh* Sender) override;
  void PivotStructureChanged(TPivotDataSourceEh* Sender) override;
  void PivotDataChanged(TPivotDataSourceEh* Sender) override;
  void BuildDataStarted(TPivotDataSourceEh* Sender) override;
  void BuildDataAborted(TPivotDataSourceEh* Sender) override;
  void BuildDataFinished(TPivotDataSourceEh* Sender) override;

  TGetPivotDataCellDrawParamsEventEh OnDrawDataCell;
  TGetDataCellEditorParamsEventEh OnGetDataCellEditorParams;
  TSetDataCellEditorValueEventEh OnSetDataCellEditorValue;
  TNotifyEvent OnGridDefinitionChanged;
  TNotifyEvent OnGridLayoutChanged;
  TPivotCurrentCellMovedEventEh OnCurrentCellMoved;

  void CellParamsChanged();
  void KeyDown(Word& key, TShiftState shift) override;
  void DragDrop(TObject* source, Integer x, Integer y) override;
  void DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept) override;
  void DoStartDrag(TDragObject*& dragObject) override;
  void DoEndDrag(TObject* target, Integer x, Integer y) override;
  TPivotGridDrabObj* GetPivotDragObject() const override { return FDragObject.get(); }

 protected:
  void Paint() override;
  void Resize() override;
  void WndProc(TMessage& message) override;
  void UpdateScrollBarPanels() override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) override;
  void GetCellBorderParams(Integer col, Integer row, bool& joinCorner, TColor& color, bool& isDraw,
                           TGridCellBorderTypeEh borderType) override;
  void CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                     TPoint gridMousePos, TPoint cellMousePos) override;
  void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                      TPoint gridMousePos, TPoint cellMousePos) override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void SelectionChanged(TGridRect oldSelection) override;
  void CurrentCellMoved(TGridCoord oldCurrent) override;
  void AxisCelLenChanged(TGridAxisDataEh* axis, Integer index, Integer oldLen) override;
  TGridScrollBarPanelControlEh* CreateHorzScrollBarPanel() override;
  TGridScrollBarEh* CreateScrollBar(TScrollBarKind kind) override;
  TGridLineColorsEh* CreateGridLineColors() override;
  GridsEh::TInplaceEdit* CreateEditor() override;
  bool IsSmoothHorzScroll() override { return true; }
  bool IsSmoothVertScroll() override { return true; }
  // The background shows outside the cells; a paint whose cells fill the client skips filling it.
  bool IsBackgroundShowing() override { return !FPaintingFilledClient; }
  bool IsHotTrackCell(Integer, Integer) override { return true; }
  String GetEditText(Integer col, Integer row) override;
  void SetEditText(Integer col, Integer row, const String& value) override;
  void ShowEditor() override;
  void HideEditor() override;

  virtual void DrawFieldNameCell(Integer col, Integer row, TPivotCellEh* cell, TGridDrawState state,
                                 TRect rect);
  virtual void DrawAxisValueCell(Integer col, Integer row, TPivotCellEh* cell, TGridDrawState state,
                                 TRect rect);
  virtual void DrawDataCell(Integer col, Integer row, TPivotCellEh* cell, TGridDrawState state, TRect rect);
  // The filter button of a field title; with hidden keys it shows the active-filter look.
  virtual void PaintFilterButton(const TRect& button, TGridDrawState state, bool hasHiddenKeys);
  // The factory of the grid's cell parameters. A constructor cannot reach a descendant's factory: a
  // descendant with its own kind calls RecreateGridCellParams from its constructor.
  virtual TPivotGridCellParamsEh* CreateGridCellParams();
  void RecreateGridCellParams();
  virtual void DrawPinnedGroupCaptions();
  virtual void DrawEmptyGridText();
  virtual void DoGridLayoutChanged();

 private:
  friend class TPivotGridPrintServiceEh;
  void FillAxisCellDrawParams(Integer col, Integer row, TPivotCellEh* cell, TPivotCellDrawParamsEh* params);
  void FillDataCellDrawParams(Integer col, Integer row, TPivotCellEh* cell, TPivotCellDrawParamsEh* params);
  TRect CalcAxisCellSpanRect(Integer col, Integer row, TRect rect, bool markDrawn = true);
  void HintShow(THintInfo& info);
  void DrawSign(const TRect& rect, bool expanded, TColor background);
  void DrawSortMarker(TRect& textRect, TSortOrderEh order);
  bool GroupCaptionMouseDown(Integer x, Integer y);
  // The pinned caption rectangle of row-axis column i and its label cell; false when none is shown.
  bool PinnedCaption(Integer i, TRect& rect, TPivotCellEh*& label);
  // The group's label when the repeated label at (col, row) is its group's last line standing at the
  // top of the scrolled area (no caption is pinned there, the line shows the label); else null.
  TPivotCellEh* LastLineLabelAtTop(Integer col, Integer row, const TPivotCellEh* cell);
  void ArrayLayoutChanged();
  void LayoutSelectionInfo();
  void RestoreCellAndScroll(TGridCoord cell, Int64 left, Int64 top);
  static std::vector<Integer> CelLens(TGridAxisDataEh* axis);
  static void SetCelLens(TGridAxisDataEh* axis, const std::vector<Integer>& lens);
  // Where the width of the data column at an offset from the fixed columns is kept: the "%Width" of a
  // base columns record; nil for a column that keeps none.
  Integer WidthFieldIndex() const;
  TMemoryRecordEh* WidthRecord(Integer offset) const;
  bool IsCellDrawn(Integer col, Integer row) const;
  void UseCanvasFont(TFont* font, TColor color);
  void AddDrawnCell(Integer col, Integer row);
  void FadeTo(TBitmap* from, TBitmap* to, Integer duration);
  std::unique_ptr<TBitmap> PaintToBitmap();

  TPivotGridArrayEh FArray;
  TPivotGridOptionsEh FOptions;
  std::unique_ptr<TPivotGridCellParamsEh> FCellParams;
  std::unique_ptr<TPivotCellDrawParamsEh> FDrawParams;
  TPivotGridPrintServiceEh* FPrintService = nullptr;
  TPivotProgressIndicatorPanelEh* FProgressPanel = nullptr;
  TPivotGridSelectionInfoPanel* FSelInfoPanel = nullptr;
  bool FShowDataBuildingProgress = true;
  Integer FDataBuildingProgressDelay = 1000;
  bool FShowToolTips = false;
  Integer FRowHeight = 0;
  Integer FRowLines = 0;
  TDateTimeSliceLevelsEh FDefaultDateTimeSliceLevels{dtslYearEh, dtslMonthEh, dtslDayEh};
  // The last mouse position over the grid, for the pause before a hint.
  TPoint FHintTestPos{-1, -1};
  bool FInternalCellSizeSetting = false;
  std::vector<uint64_t> FDrawnCells;
  TFont* FCanvasFont = nullptr;
  TColor FCanvasFontColor = clDefault;
  // Interaction.
  TPoint FMouseDownPos;
  // A press on a pinned group caption's sign was handled by the caption: the cell that scrolled under
  // the mouse gets neither its press nor its click.
  bool FPressConsumed = false;
  TPivotCellEh* FDragCell = nullptr;
  Integer FDragPos = -1;
  bool FDragStarted = false;
  // The object of the drag this grid started last; kept until the next one.
  std::unique_ptr<TPivotGridDrabObj> FDragObject;
  TPivotFieldEh* FInTitleFilterPivotField = nullptr;
  bool FInTitleFilterListboxVisible = false;
  // Set while a paint runs whose cells cover the whole client area.
  bool FPaintingFilledClient = false;
  // The title whose drop-down closed last, while the note of that close still waits in the queue.
  TPivotCellEh* FFilterClosedCell = nullptr;
  bool FFilterClosedNoteWaiting = false;
  Variant FEditText;
  // Loading status.
  std::unique_ptr<TBitmap> FLoadingModeBitmap;
  TBitmap* FShownBitmap = nullptr;
  Integer FLoadingModeCallCount = 0;
  bool FShowingLoadingMode = false;
  Integer FStartLoadingStatusRenderDuration = 300;
  Integer FFinishLoadingStatusRenderDuration = 500;
};

class TPivotGridEh : public TCustomPivotGridEh {
  KIV_CLASS(TPivotGridEh, TCustomPivotGridEh)
 public:
  using TCustomPivotGridEh::TCustomPivotGridEh;
  static void Published(TPropBuilder<TPivotGridEh>& p);
};

// The selection summary of a range of cells (the parts in order, four blanks apart); empty for one cell.
String PivotSelectionSummaryTextEh(const std::vector<const TPivotCellEh*>& cells);
// A number in a display format; ",#" and the like show 0 as "0" rather than nothing.
String PivotFormatNumberEh(const String& format, const Variant& value);
// True for the numeric variant kinds of every width, currency and decimal.
bool PivotVarIsNumberEh(const Variant& value);

// Prints a pivot grid as it is shown: merged labels, totals, the grid's number formats.
class TPivotGridPrintServiceEh : public TBaseGridPrintServiceEh {
  KIV_CLASS(TPivotGridPrintServiceEh, TBaseGridPrintServiceEh)
 public:
  explicit TPivotGridPrintServiceEh(TComponent* owner) : TBaseGridPrintServiceEh(owner) {}
  TCustomPivotGridEh* GetGrid() const { return FGrid; }
  void SetGrid(TCustomPivotGridEh* value) { FGrid = value; }

 protected:
  TCanvas* DoGetControlCanvas() override;
  void InitLayout() override;
  bool GetCellBorderParams(Integer col, Integer row, Integer& width, TColor& color, Integer side) override;
  void PrintCellData(Integer col, Integer row, const TRect& rect) override;
  void CalcScaledCellSizes() override;
  virtual void PrintFieldNameCell(Integer col, Integer row, TPivotCellEh* cell, const TRect& rect);
  virtual void PrintDataCell(Integer col, Integer row, TPivotCellEh* cell, const TRect& rect);
  virtual void PrintAxisCell(Integer col, Integer row, TPivotCellEh* cell, const TRect& rect);

 private:
  TCustomPivotGridEh* FGrid = nullptr;
};
