// The data grid's dataset features for the in-memory table and the ADO datasets.
#include "gridlib/memtable/GridDataSetFeaturesEh.h"

#include <memory>

#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/ado/ADODB.h"

void RegisterGridDataSetFeaturesEh() {
  // Both read the grid's condition text with their own filter language: In lists, Like, Is Null.
  for (TClass dataSetClass : {TCustomMemTableEh::StaticClass(), TCustomADODataSet::StaticClass()})
    if (!IsDatasetFeaturesRegisteredEh(dataSetClass))
      RegisterDatasetFeaturesEh(dataSetClass, std::make_unique<TDatasetFeaturesEh>());
}
