// The data grid's dataset features for the in-memory table and the ADO datasets.
#include "gridlib/memtable/GridDataSetFeaturesEh.h"

#include <memory>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// An ADO dataset keeps its rows itself: the drop-down list's values are read from its rows under the
// other columns' conditions, and the dataset's own filter and position are given back.
class TADODatasetFeaturesEh : public TDatasetFeaturesEh {
 public:
  void FillSTFilterListDataValues(TCustomDBGridEh* grid, TColumnEh* column, TStrings* items) override {
    TColumnEh* plain = column;
    TDBGridColumnLookupDataEh* lookup = column->GetDBLookupParams();
    TDataSet* dataSet = grid->GetDataSource() ? grid->GetDataSource()->GetDataSet() : nullptr;
    if ((lookup && lookup->GetLookupActive()) || column->GetSTFilter()->GetListSource() ||
        dataSet == nullptr || !dataSet->GetActive() || dataSet->FindField(plain->GetFieldName()) == nullptr) {
      TDatasetFeaturesEh::FillSTFilterListDataValues(grid, column, items);
      return;
    }
    const String others =
        GetGridConditionText(grid, GetOneFieldConditionText, nullptr, false, true, false, true, column);
    const String oldText = dataSet->GetFilterText();
    const bool oldFiltered = dataSet->GetFiltered();
    TDatasetFieldValueListEh values;
    {
      dataSet->DisableControls();
      auto enable = MakeScopeExit([dataSet] { dataSet->EnableControls(); });
      const TBookmark position = dataSet->GetBookmark();
      auto back = MakeScopeExit([&] {
        dataSet->SetFilterText(oldText);
        dataSet->SetFiltered(oldFiltered);
        if (!position.empty() && dataSet->BookmarkValid(position)) dataSet->GotoBookmark(position);
      });
      dataSet->SetFilterText(others);
      dataSet->SetFiltered(!others.empty());
      values.SetDataSet(dataSet);
      values.SetFieldName(column->GetFieldName());
      TStrings* list = values.GetValues();
      items->BeginUpdate();
      auto endUpdate = MakeScopeExit([items] { items->EndUpdate(); });
      const Integer first = items->GetCount();
      for (Integer i = 0; i < list->GetCount(); ++i) items->AddObject(list->Get(i), PopupListboxItemEhData());
      SortSTFilterValueLinesEh(items, first, dataSet->FindField(column->GetFieldName()));
      ShowSTFilterValueLinesAsColumnEh(items, first, column);
      values.SetDataSet(nullptr);
    }
  }
};

}  // namespace

void RegisterGridDataSetFeaturesEh() {
  // Both read the grid's condition text with their own filter language: In lists, Like, Is Null.
  if (!IsDatasetFeaturesRegisteredEh(TCustomMemTableEh::StaticClass()))
    RegisterDatasetFeaturesEh(TCustomMemTableEh::StaticClass(), std::make_unique<TDatasetFeaturesEh>());
  if (!IsDatasetFeaturesRegisteredEh(TCustomADODataSet::StaticClass()))
    RegisterDatasetFeaturesEh(TCustomADODataSet::StaticClass(), std::make_unique<TADODatasetFeaturesEh>());
}
