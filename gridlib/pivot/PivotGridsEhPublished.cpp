// What a form resource holds of the pivot classes: the data source with its fields, axes and value
// definitions, and the pivot grid with its options, sizes, cell and line parameters and handlers.
#include <functional>

#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/data/DBTypes.h"

namespace {

// Describes to the form resource system the properties and events of the pivot classes. The local
// functions build the enum and set descriptions once and hand out pointers to them. Each Published
// method then gives a builder the property names with their accessors, adding a default value or a
// stored test where one applies. The macros at the end register the grid and the data source, and
// the other classes are reached through object properties of these two.
const TTypeInfo* TypeInfoSliceLevel() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TFieldDateTimeSliceLevelEh",
                      {u"dtslNonEh", u"dtslYearEh", u"dtslQuarterEh", u"dtslMonthEh", u"dtslWeekEh",
                       u"dtslDayEh", u"dtslHourEh", u"dtslMinEh", u"dtslSecEh", u"dtslMSecEh"});
  return &info;
}

const TTypeInfo* TypeInfoSliceLevels() {
  // The set takes the pointer to the level enum, which is a function static as well and so
  // outlives this description.
  static const TTypeInfo info = TTypeInfo::Set(u"TDateTimeSliceLevelsEh", TypeInfoSliceLevel());
  return &info;
}

const TTypeInfo* TypeInfoValueType() {
  // The names carry no numbers, so their order has to follow the order of the enum's values. A new
  // function must be added at the same place in both.
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TPivotValueTypeEh",
      {u"svtSumEh", u"svtCountEh", u"svtAvgEh", u"svtMaxEh", u"svtMinEh", u"svtCountDistinctEh",
       u"svtProductEh", u"svtStDevEh", u"svtStDevpEh", u"svtVarEh", u"svtVarpEh", u"svtCustomEh"});
  return &info;
}

const TTypeInfo* TypeInfoPivotOptions() {
  // The enum has to be a static declared before the set, because the set is given its address.
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TPivotGridOptionEh",
      {u"pgoRowSizingEh", u"pgoColSizingEh", u"pgoEditingEh", u"pgoWantTabEh", u"pgoFieldDraggingEh",
       u"pgoGrandTotalColumnEh", u"pgoGrandTotalRowEh", u"pgoDataSortingEh", u"pgoDataFiltersEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TPivotGridOptionsEh", &e);
  return &t;
}

// One constant serves both the data source and the grid, so their defaults for the same property
// can't drift apart.
const TDateTimeSliceLevelsEh kDefaultSliceLevels{dtslYearEh, dtslMonthEh, dtslDayEh};
// Of the nine options named above, pgoRowSizingEh is the one left out of the default.
const TPivotGridOptionsEh kDefaultPivotOptions{pgoColSizingEh,     pgoEditingEh,          pgoWantTabEh,
                                               pgoFieldDraggingEh, pgoGrandTotalColumnEh, pgoGrandTotalRowEh,
                                               pgoDataSortingEh,   pgoDataFiltersEh};

}  // namespace

// These three properties read and write the members directly, so no setter runs when a resource is
// loaded.
void TPivotFieldDataTypeDefEh::Published(TPropBuilder<TPivotFieldDataTypeDefEh>& p) {
  p.Enum(u"DataType", FieldTypeInfo(), &TPivotFieldDataTypeDefEh::DataType,
         &TPivotFieldDataTypeDefEh::DataType)
      .Default(ftUnknown);
  p.Int(u"Precision", &TPivotFieldDataTypeDefEh::Precision, &TPivotFieldDataTypeDefEh::Precision).Default(0);
  p.Int(u"Size", &TPivotFieldDataTypeDefEh::Size, &TPivotFieldDataTypeDefEh::Size).Default(0);
}

void TPivotFieldEh::Published(TPropBuilder<TPivotFieldEh>& p) {
  p.Str(u"DisplayFormat", &TPivotFieldEh::GetDisplayFormat, &TPivotFieldEh::SetDisplayFormat);
  // Whether the display name is written depends on DisplayNameStored and not on a comparison with
  // a default value.
  p.Str(u"DisplayName", &TPivotFieldEh::GetDisplayName, &TPivotFieldEh::SetDisplayName)
      .Stored(&TPivotFieldEh::DisplayNameStored);
  p.Int(u"DisplayWidth", &TPivotFieldEh::GetDisplayWidth, &TPivotFieldEh::SetDisplayWidth).Default(0);
  p.Str(u"FieldName", &TPivotFieldEh::GetFieldName, &TPivotFieldEh::SetFieldName);
  p.Enum(u"SliceLevel", TypeInfoSliceLevel(), &TPivotFieldEh::GetSliceLevel, &TPivotFieldEh::SetSliceLevel)
      .Default(dtslNonEh);
  p.Str(u"SourceFieldName", &TPivotFieldEh::GetSourceFieldName, &TPivotFieldEh::SetSourceFieldName);
  // The stored flag is read before the function, so a stored function is not reset by it.
  p.Bool(u"SumFunctionStored", &TPivotFieldEh::GetSumFunctionStored, &TPivotFieldEh::SetSumFunctionStored)
      .Default(0);
  // NoDefault together with the stored test makes the flag decide, not the value. A field whose
  // function was set to svtSumEh on purpose therefore still has it written while the flag is on.
  p.Enum(u"SumFunction", TypeInfoValueType(), &TPivotFieldEh::GetSumFunction, &TPivotFieldEh::SetSumFunction)
      .NoDefault()
      .Stored(&TPivotFieldEh::GetSumFunctionStored);
  p.Object(u"TypeDef", &TPivotFieldEh::GetTypeDef, &TPivotFieldEh::SetTypeDef);
  p.Event(u"OnFetchValue", &TPivotFieldEh::OnFetchValue, u"TPivotFieldFetchValueEventEh");
}

void TPivotFieldValueInfoEh::Published(TPropBuilder<TPivotFieldValueInfoEh>& p) {
  p.Str(u"DisplayFormat", &TPivotFieldValueInfoEh::GetDisplayFormat,
        &TPivotFieldValueInfoEh::SetDisplayFormat);
  p.Str(u"PivotFieldName", &TPivotFieldValueInfoEh::GetPivotFieldName,
        &TPivotFieldValueInfoEh::SetPivotFieldName);
  // A value definition has no stored flag, unlike a pivot field, so here the plain default
  // svtSumEh applies.
  p.Enum(u"SumFunction", TypeInfoValueType(), &TPivotFieldValueInfoEh::GetSumFunction,
         &TPivotFieldValueInfoEh::SetSumFunction)
      .Default(svtSumEh);
}

// The axis lists and value definitions refer to pivot fields by name, and they are declared after
// PivotFields. Keep that order, so that the fields come first when properties are handled in the
// order of declaration.
void TPivotDataSourceEh::Published(TPropBuilder<TPivotDataSourceEh>& p) {
  p.Object(u"DataSet", &TPivotDataSourceEh::GetDataSet, &TPivotDataSourceEh::SetDataSet);
  p.Object(u"PivotFields", &TPivotDataSourceEh::GetPivotFields, &TPivotDataSourceEh::SetPivotFields);
  p.Set(u"DefaultDateTimeSliceLevels", TypeInfoSliceLevels(),
        &TPivotDataSourceEh::GetDefaultDateTimeSliceLevels,
        &TPivotDataSourceEh::SetDefaultDateTimeSliceLevels)
      .Default(kDefaultSliceLevels);
  p.Object(u"ColumnFields", &TPivotDataSourceEh::GetColumnFields,
           [](TPivotDataSourceEh* s, TStringList* v) { s->SetColumnFields(v); });
  p.Object(u"RowFields", &TPivotDataSourceEh::GetRowFields,
           [](TPivotDataSourceEh* s, TStringList* v) { s->SetRowFields(v); });
  p.Object(u"ValueFieldDefs", &TPivotDataSourceEh::GetValueFieldDefs, &TPivotDataSourceEh::SetValueFieldDefs);
  p.Event(u"OnLogTimeMetric", &TPivotDataSourceEh::OnLogTimeMetric, u"TLogTimeMetricEventEh");
}

void TPivotGridCellParamsEh::Published(TPropBuilder<TPivotGridCellParamsEh>& p) {
  using C = TPivotGridCellParamsEh;
  // Makes the stored test for one font slot: the font is written when the slot's FParent entry is
  // false. The index is captured by value because the returned function is used after this call
  // has ended, when a reference to the parameter would be dangling. The cast is valid because the
  // test is attached to properties of this class alone.
  const auto stored = [](Integer index) {
    return std::function<bool(const TObject*)>(
        [index](const TObject* o) { return !static_cast<const C*>(o)->FParent[index]; });
  };
  // The slot number passed to SetFont must equal the one given to the stored test, or a font would
  // be written according to another slot's flag. The slots are 0 for AxisFont, 1 for
  // AxisAggregateFont, 2 for DataFont, 3 for DataAggregateFont and 4 for FieldNameFont.
  p.Object(u"AxisAggregateFont", &C::GetAxisAggregateFont, [](C* c, TFont* v) {
     c->SetFont(1, v);
   }).Stored(stored(1));
  p.IntIdent(u"AxisColor", TypeInfoColor(), &C::GetAxisColor, &C::SetAxisColor).Default(clDefault);
  p.Object(u"AxisFont", &C::GetAxisFont, [](C* c, TFont* v) { c->SetFont(0, v); }).Stored(stored(0));
  p.IntIdent(u"DataAggregateColor", TypeInfoColor(), &C::GetDataAggregateColor, &C::SetDataAggregateColor)
      .Default(clDefault);
  p.Object(u"DataAggregateFont", &C::GetDataAggregateFont, [](C* c, TFont* v) {
     c->SetFont(3, v);
   }).Stored(stored(3));
  p.IntIdent(u"DataColor", TypeInfoColor(), &C::GetDataColor, &C::SetDataColor).Default(clDefault);
  p.Object(u"DataFont", &C::GetDataFont, [](C* c, TFont* v) { c->SetFont(2, v); }).Stored(stored(2));
  p.IntIdent(u"FieldNameColor", TypeInfoColor(), &C::GetFieldNameColor, &C::SetFieldNameColor)
      .Default(clDefault);
  p.Object(u"FieldNameFont", &C::GetFieldNameFont, [](C* c, TFont* v) {
     c->SetFont(4, v);
   }).Stored(stored(4));
  // The five parent flags default to 1, which is true for a Bool property. A grid that leaves its
  // fonts alone thus needs none of them in the resource.
  p.Bool(u"ParentAxisAggregateFont", &C::GetParentAxisAggregateFont, &C::SetParentAxisAggregateFont)
      .Default(1);
  p.Bool(u"ParentAxisFont", &C::GetParentAxisFont, &C::SetParentAxisFont).Default(1);
  p.Bool(u"ParentDataAggregateFont", &C::GetParentDataAggregateFont, &C::SetParentDataAggregateFont)
      .Default(1);
  p.Bool(u"ParentDataFont", &C::GetParentDataFont, &C::SetParentDataFont).Default(1);
  p.Bool(u"ParentFieldNameFont", &C::GetParentFieldNameFont, &C::SetParentFieldNameFont).Default(1);
}

// The accessors belong to the base class TGridLineColorsEh; this method just publishes them for
// the pivot grid.
void TPivotGridLineParamsEh::Published(TPropBuilder<TPivotGridLineParamsEh>& p) {
  p.IntIdent(u"BrightColor", TypeInfoColor(), &TGridLineColorsEh::GetAssignedBrightColor,
             &TGridLineColorsEh::SetBrightColor)
      .Default(clDefault);
  p.IntIdent(u"DarkColor", TypeInfoColor(), &TGridLineColorsEh::GetAssignedDarkColor,
             &TGridLineColorsEh::SetDarkColor)
      .Default(clDefault);
}

// The accessors all come from TCustomPivotGridEh. A property added there stays out of form
// resources until it is listed here as well.
void TPivotGridEh::Published(TPropBuilder<TPivotGridEh>& p) {
  using G = TCustomPivotGridEh;
  p.Object(u"PivotDataSource", &G::GetPivotDataSource, &G::SetPivotDataSource);
  p.Set(u"Options", TypeInfoPivotOptions(), &G::GetPivotOptions, &G::SetPivotOptions)
      .Default(kDefaultPivotOptions);
  // Writing goes through SetPivotDefaultColWidth, whose name doesn't match the getter's.
  p.Int(u"DefaultColWidth", &G::GetDefaultColWidth, &G::SetPivotDefaultColWidth).Default(80);
  p.Int(u"RowHeight", &G::GetRowHeight, &G::SetRowHeight).Default(0);
  p.Int(u"RowLines", &G::GetRowLines, &G::SetRowLines).Default(0);
  p.Object(u"GridCellParams", &G::GetGridCellParams, &G::SetGridCellParams);
  p.Object(u"GridLineParams", &G::GetGridLineParams, &G::SetGridLineParams);
  p.Bool(u"ShowDataBuildingProgress", &G::GetShowDataBuildingProgress, &G::SetShowDataBuildingProgress)
      .Default(1);
  p.Int(u"DataBuildingProgressDelay", &G::GetDataBuildingProgressDelay, &G::SetDataBuildingProgressDelay)
      .Default(1000);
  p.Bool(u"ShowToolTips", &G::GetShowToolTips, &G::SetShowToolTips).Default(0);
  p.Set(u"DefaultDateTimeSliceLevels", TypeInfoSliceLevels(), &G::GetDefaultDateTimeSliceLevels,
        &G::SetDefaultDateTimeSliceLevels)
      .Default(kDefaultSliceLevels);
  p.Bool(u"RowAggrBeforeData", &G::GetRowAggrBeforeData, &G::SetRowAggrBeforeData).Default(0);
  p.Event(u"OnDrawDataCell", &G::OnDrawDataCell, u"TGetPivotDataCellDrawParamsEventEh");
  p.Event(u"OnGetDataCellEditorParams", &G::OnGetDataCellEditorParams, u"TGetDataCellEditorParamsEventEh");
  p.Event(u"OnSetDataCellEditorValue", &G::OnSetDataCellEditorValue, u"TSetDataCellEditorValueEventEh");
  // This event and the next name no handler type, so they use the one the builder assumes by
  // default.
  p.Event(u"OnGridDefinitionChanged", &G::OnGridDefinitionChanged);
  p.Event(u"OnGridLayoutChanged", &G::OnGridLayoutChanged);
  p.Event(u"OnCurrentCellMoved", &G::OnCurrentCellMoved, u"TCurrentCellMovedEvent");
}

// Registration is by class, so a new component that is to be created straight from a form resource
// needs its own line here.
KIV_REGISTER_CLASS(TPivotGridEh);
KIV_REGISTER_CLASS(TPivotDataSourceEh);
