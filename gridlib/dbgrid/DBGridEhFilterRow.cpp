// The data grid's filter row: applying and clearing the columns' conditions, the row's place in the
// layout, and the center's defaults of filtering.
#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/ScopeGuard.h"

bool TCustomDBGridEh::IsSTFilterRowUnderTitle() const {
  return stFilter_ && stFilter_->GetVisible() && stFilter_->GetLocation() == stflUnderTitleFilterEh;
}

void TCustomDBGridEh::SetSTFilter(TSTDBGridEhFilter* value) { stFilter_->Assign(value); }

void TCustomDBGridEh::STFilterLayoutChanged() {
  if (IsLoading() || IsDestroying()) return;
  LayoutChanged();
}

Integer TCustomDBGridEh::TextLineHeight(TFont* font) const {
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(font);
  return std::max(1, canvas->TextHeight(u"Wg"));
}

void TCustomDBGridEh::FilterConditionChanged(TColumnEh* /*column*/) {
  if (IsDestroying()) return;
  Invalidate();
}

void TCustomDBGridEh::StopFilterEdit() {
  if (stFilter_->GetUpdateCount() > 0 || !filterEditMode_) return;
  filterEditMode_ = false;
  Invalidate();
}

void TCustomDBGridEh::ApplyFilter() {
  const Integer leftCol = GetLeftCol();
  auto restore = MakeScopeExit([this, leftCol] {
    if (IsDestroying()) return;
    SetLeftCol(std::clamp(leftCol, GetFixedColCount(), std::max(GetFixedColCount(), GetColCount() - 1)));
    if (sumList_->GetActive()) sumList_->RecalcAll();
    Invalidate();
  });
  if (OnApplyFilter)
    OnApplyFilter(this);
  else
    DefaultApplyFilter();
}

void TCustomDBGridEh::ClearFilter() {
  StopFilterEdit();
  for (Integer i = 0; i < GetColumns()->GetCount(); ++i) GetColumns()->GetColumn(i)->GetSTFilter()->Clear();
  Invalidate();
}

// ======================= Center =======================

TSTFilterDefaultOperatorEh TDBGridEhCenter::GetSTFilterDefaultOperator(
    TCustomDBGridEh* /*grid*/, TColumnEh* column, const TSTFilterExpressionEh& expression) {
  TDBGridColumnLookupDataEh* lookup = column ? column->GetDBLookupParams() : nullptr;
  if ((lookup && lookup->GetLookupActive()) || (column && !column->GetSTFilter()->GetKeyField().empty()))
    return fdoEqual;
  switch (expression.ExpressionType) {
    case botNumber:
      return STFilterDefaultNumberOperator;
    case botDateTime:
      return STFilterDefaultDateTimeOperator;
    case botBoolean:
      return STFilterDefaultBooleanOperator;
    default:
      return STFilterDefaultStringOperator;
  }
}

// Filtering reaches a dataset only through the features registered for its class.
void TDBGridEhCenter::DefaultApplyFilter(TCustomDBGridEh* grid) {
  TDataSource* source = grid->GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  if (TDatasetFeaturesEh* features = FindDataSetFeatures(dataSet))
    features->ApplyFilter(grid, dataSet, dataSet->GetActive());
}
