// The pivot tool box: the list of all fields of a pivot data source above the lists of the row, column
// and value fields. Fields are dragged between the lists and onto or off the pivot grid's titles; a
// double click on a value field opens "Параметры поля значений".
#pragma once

#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"

enum TPivotGridFieldsTypeEh { sgftFieldsListEh, sgftColFieldsEh, sgftRowFieldsEh, sgftValueFieldsEh };

class TCustomPivotGridToolBoxEh;

// One list of the tool box: a read-only data grid over a small in-memory table of its entries. Each entry
// has its text ("StringField") and its object ("RefObjectField"): its pivot field, in the value list its
// value definition, nothing for an entry without a field.
class TCustomPivotGridFieldsEh : public TCustomDBGridEh,
                                 public IPivotDragSourceEh,
                                 public IPivotGarbageDropTargetEh {
  KIV_CLASS(TCustomPivotGridFieldsEh, TCustomDBGridEh)
 public:
  TCustomPivotGridFieldsEh(TCustomPivotGridToolBoxEh* toolBox, TPivotGridFieldsTypeEh listType);
  ~TCustomPivotGridFieldsEh() override;
  TPivotGridFieldsTypeEh GetListType() const { return FListType; }
  TPivotDataSourceEh* GetPivotDataSource() const;
  TMemTableEh* GetDataTable() const { return FDataTable.get(); }
  TDataSource* GetDataSource() const { return FDataSource.get(); }
  // Refills the entries from the data source's definition.
  void PivotFieldGridDefinitionChanged();

  // The entries: their number, text and object, the current one, the one under a client point (-1 for
  // none) and the client rectangle of one (empty while it is scrolled out of view).
  Integer EntryCount() const;
  String EntryText(Integer index) const;
  // The text as the list shows it: in the value list with the function's name after it.
  String EntryDisplayText(Integer index) const;
  TObject* EntryObject(Integer index) const;
  Integer GetCurrentEntry() const;
  void SetCurrentEntry(Integer index);
  Integer EntryAt(TPoint pos);
  TRect EntryRect(Integer index);

  // The drag object an entry starts: its field, value definition and text.
  TPivotGridDrabObj* CreateDragObjectFor(Integer index);
  // What a drop of the object at entry position insertIndex does to the definition; false when refused.
  bool DropAt(TPivotGridDrabObj* obj, Integer insertIndex);
  bool CanAccept(TPivotGridDrabObj* obj) const;
  // Where a drop at a client point inserts.
  Integer InsertIndexAt(TPoint pos);

  void DoStartDrag(TDragObject*& dragObject) override;
  void DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept) override;
  void DragDrop(TObject* source, Integer x, Integer y) override;
  void DoEndDrag(TObject* target, Integer x, Integer y) override;
  void DblClick() override;
  TPivotGridDrabObj* GetPivotDragObject() const override { return FDragObject.get(); }
  // A field dropped on the list of all fields leaves the layout.
  bool DropsToGarbage() const override { return FListType == sgftFieldsListEh; }

 protected:
  void CreateWnd() override;
  void CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                     TPoint gridMousePos, TPoint cellMousePos) override;

 private:
  String ShownText(const String& text, TObject* object) const;
  void GetEntryParams(TObject* sender, bool editMode, TAxisColCellParamsEh* params);
  // The entry shown on a data row of the grid; -1 past the shown records.
  Integer EntryOfDataRow(Integer dataRow);
  TMemoryRecordEh* Entry(Integer index) const;

  TCustomPivotGridToolBoxEh* FToolBox;
  TPivotGridFieldsTypeEh FListType;
  std::unique_ptr<TPivotMemTableEh> FDataTable;
  std::unique_ptr<TDataSource> FDataSource;
  Integer FDragIndex = -1;
  // The object of the drag this list started last; kept until the next one.
  std::unique_ptr<TPivotGridDrabObj> FDragObject;
};

class TCustomPivotGridToolBoxEh : public TCustomPanel, public IPivotDataSourceNotificationEh {
  KIV_CLASS(TCustomPivotGridToolBoxEh, TCustomPanel)
 public:
  explicit TCustomPivotGridToolBoxEh(TComponent* owner);
  ~TCustomPivotGridToolBoxEh() override;

  TPivotDataSourceEh* GetPivotDataSource() const { return FPivotDataSource; }
  void SetPivotDataSource(TPivotDataSourceEh* value);
  TStringList* GetColumnFields() const {
    return FPivotDataSource ? FPivotDataSource->GetColumnFields() : nullptr;
  }
  TStringList* GetRowFields() const { return FPivotDataSource ? FPivotDataSource->GetRowFields() : nullptr; }
  TValueFieldsCollectionEh* GetValueFieldsInfo() const {
    return FPivotDataSource ? FPivotDataSource->GetValueFieldDefs() : nullptr;
  }
  TPivotValueTypesEh GetVisibleAggregateFunctions() const { return FVisibleAggregateFunctions; }
  void SetVisibleAggregateFunctions(TPivotValueTypesEh value) { FVisibleAggregateFunctions = value; }
  TCustomPivotGridFieldsEh* GetFieldList() const { return FFieldListGrid; }
  TCustomPivotGridFieldsEh* GetRowsList() const { return FRowsListGrid; }
  TCustomPivotGridFieldsEh* GetColsList() const { return FColsListGrid; }
  TCustomPivotGridFieldsEh* GetValsList() const { return FValsListGrid; }
  void RefreshLists();
  // Sets and clears the guard that keeps the lists from refilling; nothing else.
  void ApplyDefinitionToGrid();

  bool BuildDataProgress(TPivotDataSourceEh*, UInt64, Integer) override { return false; }
  void PivotDefinitionChanged(TPivotDataSourceEh*) override { RefreshLists(); }
  void PivotStructureChanged(TPivotDataSourceEh*) override { RefreshLists(); }
  void PivotDataChanged(TPivotDataSourceEh*) override {}
  void BuildDataStarted(TPivotDataSourceEh*) override {}
  void BuildDataAborted(TPivotDataSourceEh*) override {}
  void BuildDataFinished(TPivotDataSourceEh*) override {}

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Resize() override;

 private:
  void LayoutDataPanel();
  TPivotDataSourceEh* FPivotDataSource = nullptr;
  bool FInternalPivotGridAssigning = false;
  bool FFieldStructChanging = false;
  TPivotValueTypesEh FVisibleAggregateFunctions;
  TPanel* FFieldListPanel = nullptr;
  TPanel* FPivotDataPanel = nullptr;
  TSplitter* FSplitter = nullptr;
  TLabel* FRowsLabel = nullptr;
  TLabel* FColsLabel = nullptr;
  TLabel* FValsLabel = nullptr;
  TCustomPivotGridFieldsEh* FFieldListGrid = nullptr;
  TCustomPivotGridFieldsEh* FRowsListGrid = nullptr;
  TCustomPivotGridFieldsEh* FColsListGrid = nullptr;
  TCustomPivotGridFieldsEh* FValsListGrid = nullptr;
};

class TPivotGridToolBoxEh : public TCustomPivotGridToolBoxEh {
  KIV_CLASS(TPivotGridToolBoxEh, TCustomPivotGridToolBoxEh)
 public:
  using TCustomPivotGridToolBoxEh::TCustomPivotGridToolBoxEh;
};
