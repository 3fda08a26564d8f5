// The pivot tool box and its field lists: refilling from the definition, the layout of the three axis
// lists, and the drops that move fields between the lists and off the grid.
#include "gridlib/pivot/PivotToolCtrlsEh.h"

#include <algorithm>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/pivot/EditPivotFieldEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/ScopeGuard.h"

// ---- A field list ----

namespace {

// The object of an entry; a placeholder entry holds Null.
TObject* EntryObjectOf(const Variant& value) {
  // Placeholders are sorted out first, so the conversion is given just variants that hold
  // something.
  return VarIsEmptyOrNull(value) ? nullptr : RefObjectFromVariantEh(value);
}

}  // namespace

// Each list is a read-only grid over a private memory table that it owns together with the data
// source. A record pairs the shown text with a reference to the pivot field or value definition
// behind it. The table is a copy for display: drops change the pivot data source, and
// PivotFieldGridDefinitionChanged fills the table again.
TCustomPivotGridFieldsEh::TCustomPivotGridFieldsEh(TCustomPivotGridToolBoxEh* toolBox,
                                                   TPivotGridFieldsTypeEh listType)
    : TCustomDBGridEh(toolBox),
      FToolBox(toolBox),
      FListType(listType),
      FDataTable(std::make_unique<TPivotMemTableEh>(nullptr)),
      FDataSource(std::make_unique<TDataSource>(nullptr)) {
  // Other methods reach the two fields by position, the text as 0 and the reference as 1, so the
  // order of creation matters. The structure must be complete before the table is opened.
  TMTDataStructEh* entries = FDataTable->Struct();
  entries->BuildDataFieldForDef(u"StringField", ftWideString, 255, 0);
  entries->CreateField(TMTRefObjectFieldEh::StaticClass())->SetFieldName(u"RefObjectField");
  FDataTable->Open();
  FDataSource->SetDataSet(FDataTable.get());
  SetAutoFitColWidths(true);
  SetFlat(true);
  SetReadOnly(true);
  SetDBOptions(TDBGridOptions{dgRowSelect, dgAlwaysShowSelection});
  // With customized columns the grid keeps the one column added here, and the reference field gets
  // none of its own.
  GetColumns()->SetState(csCustomized);
  TColumnEh* column = GetColumns()->Add();
  column->SetFieldName(u"StringField");
  column->OnGetCellParams = [this](TObject* sender, bool editMode, TAxisColCellParamsEh* params) {
    GetEntryParams(sender, editMode, params);
  };
  GetVertScrollBar()->SetSmoothStep(true);
  SetDataSource(FDataSource.get());
}

// The members are destroyed before the base class destructor runs, so the grid has to let go of
// the data source here or it would hold a dangling pointer.
TCustomPivotGridFieldsEh::~TCustomPivotGridFieldsEh() {
  SetDataSource(nullptr);
  FDataTable->Close();
}

// Starts at TopDataOffset, so rows above the data keep their heights.
void TCustomPivotGridFieldsEh::CreateWnd() {
  TCustomDBGridEh::CreateWnd();
  for (Integer row = TopDataOffset(); row < GetRowCount(); ++row) SetRowHeights(row, GetDefaultRowHeight());
}

TPivotDataSourceEh* TCustomPivotGridFieldsEh::GetPivotDataSource() const {
  return FToolBox->GetPivotDataSource();
}

// Reads the record store directly, so the table's current record doesn't move. An index out of
// range gives null, which EntryText and EntryObject turn into an empty text and a null object.
TMemoryRecordEh* TCustomPivotGridFieldsEh::Entry(Integer index) const {
  TRecordsListEh* list = FDataTable->Records();
  return index >= 0 && index < list->GetCount() ? list->GetRec(index) : nullptr;
}

Integer TCustomPivotGridFieldsEh::EntryCount() const { return FDataTable->Records()->GetCount(); }

String TCustomPivotGridFieldsEh::EntryText(Integer index) const {
  TMemoryRecordEh* rec = Entry(index);
  return rec ? VarToStr(rec->GetData()[0]) : String();
}

TObject* TCustomPivotGridFieldsEh::EntryObject(Integer index) const {
  TMemoryRecordEh* rec = Entry(index);
  return rec ? EntryObjectOf(rec->GetData()[1]) : nullptr;
}

// Entries count from 0 and record numbers from 1, so record 3 is entry 2. An empty table gives -1.
Integer TCustomPivotGridFieldsEh::GetCurrentEntry() const {
  return EntryCount() == 0 ? -1 : FDataTable->GetRecNo() - 1;
}

void TCustomPivotGridFieldsEh::SetCurrentEntry(Integer index) {
  if (index >= 0 && index < EntryCount()) FDataTable->SetRecNo(index + 1);
}

// Turns a row of the data area into an entry index, or -1 when the row is outside the shown
// records.
Integer TCustomPivotGridFieldsEh::EntryOfDataRow(Integer dataRow) {
  if (dataRow < 0 || dataRow >= InstantReadRecordCount()) return -1;
  // Over the in-memory table every row of its view is a grid row, in the order of the entries.
  if (MemTableSupported()) return dataRow;
  // Here the entry can be learnt only by making the row the link's active record for a moment. The
  // saved record must be put back, or the lookup would leave the list on another row.
  TGridDataLinkEh* link = GetDataLink();
  const int saved = link->GetActiveRecord();
  link->SetActiveRecord(dataRow);
  const Integer entry = FDataTable->GetRecNo() - 1;
  link->SetActiveRecord(saved);
  return entry;
}

// Rows above the data give a negative data row and so also -1. With an offset of 1, cell row 0
// gives -1 and cell row 3 asks for data row 2.
Integer TCustomPivotGridFieldsEh::EntryAt(TPoint pos) {
  const TGridCoord cell = MouseCoord(pos.X, pos.Y);
  return cell.Y < 0 ? -1 : EntryOfDataRow(cell.Y - TopDataOffset());
}

// Searches the shown rows for the entry and returns a rectangle as wide as the client area. An
// entry that isn't shown gives an empty rectangle, which InsertIndexAt tests for.
TRect TCustomPivotGridFieldsEh::EntryRect(Integer index) {
  for (Integer row = 0; row < InstantReadRecordCount(); ++row)
    if (EntryOfDataRow(row) == index) {
      const TRect cell = CellRect(0, row + TopDataOffset(), false);
      return TRect(0, cell.Top, GetClientWidth(), cell.Bottom);
    }
  return TRect();
}

// In the value list the function's name follows in brackets, which tells apart several definitions
// of one field.
String TCustomPivotGridFieldsEh::ShownText(const String& text, TObject* object) const {
  if (FListType == sgftValueFieldsEh)
    if (auto* def = dynamic_cast<TPivotFieldValueInfoEh*>(object))
      return text + u" (" + PivotFunctionDisplayNameEh(def->GetSumFunction()) + u")";
  return text;
}

String TCustomPivotGridFieldsEh::EntryDisplayText(Integer index) const {
  return ShownText(EntryText(index), EntryObject(index));
}

void TCustomPivotGridFieldsEh::GetEntryParams(TObject*, bool, TAxisColCellParamsEh* params) {
  // Painting moves the table to the painted entry.
  TMemoryRecordEh* rec = FDataTable->GetRec();
  TObject* object = rec ? EntryObjectOf(rec->GetData()[1]) : nullptr;
  // An entry without an object, such as an axis name that matches no pivot field, is shown in
  // gray.
  if (!object && params->Font) params->Font->SetColor(clGrayText);
  params->Text = ShownText(params->Text, object);
}

void TCustomPivotGridFieldsEh::PivotFieldGridDefinitionChanged() {
  // The position has to be read before the table is emptied.
  const Integer index = GetCurrentEntry();
  FDataTable->DisableControls();
  // The guard enables the controls again even if filling the table throws.
  auto enable = MakeScopeExit([this] { FDataTable->EnableControls(); });
  FDataTable->EmptyTable();
  // The object has no field of the dataset's: entries are written into the store.
  auto add = [this](const String& text, TObject* object) {
    Variant ref = Variant::Null();
    if (object) RefObjectToVariantEh(object, ref);
    TRecordsListEh* list = FDataTable->Records();
    TMemoryRecordEh* rec = list->NewRecord();
    rec->SetDataValue(0, dvvValueEh, Variant(text));
    rec->SetDataValue(1, dvvValueEh, ref);
    list->FetchRecord(rec);
  };
  TPivotDataSourceEh* source = GetPivotDataSource();
  // Without a data source the list simply stays empty.
  if (source) switch (FListType) {
      case sgftFieldsListEh:
        for (Integer i = 0; i < source->GetPivotFields()->GetCount(); ++i) {
          TPivotFieldEh* field = source->GetPivotFields()->GetPivotField(i);
          add(field->GetDisplayName(), field);
        }
        break;
      case sgftColFieldsEh:
      case sgftRowFieldsEh: {
        TStringList* list = FListType == sgftColFieldsEh ? source->GetColumnFields() : source->GetRowFields();
        for (Integer i = 0; i < list->GetCount(); ++i) {
          auto* field = dynamic_cast<TPivotFieldEh*>(list->GetObject(i));
          // The object stored with the name comes first, then a search by name. If both fail, the
          // bare name is listed as a placeholder.
          if (!field) field = source->GetPivotFields()->FindFieldByName(list->Get(i));
          add(field ? field->GetDisplayName() : list->Get(i), field);
        }
        break;
      }
      case sgftValueFieldsEh: {
        TValueFieldsCollectionEh* defs = source->GetValueFieldDefs();
        for (Integer i = 0; i < defs->GetCount(); ++i) {
          TPivotFieldValueInfoEh* def = defs->GetPivotFieldValueInfo(i);
          // The entry refers to the definition and not to its field; CreateDragObjectFor and
          // DblClick rely on that.
          add(def->GetPivotField() ? def->GetPivotField()->GetDisplayName() : def->GetPivotFieldName(), def);
        }
        break;
      }
    }
  // If entry 4 was current and three entries remain, the smaller of 4 and 2 makes the last one
  // current. Entry 0 needs no restoring after First.
  FDataTable->First();
  // The entry that was current stays current where the list still has it.
  if (EntryCount() > 0 && index > 0) SetCurrentEntry(std::min(index, EntryCount() - 1));
}

// The caller owns the returned object. An index out of range gives one with no field, definition
// or name. From the value list it carries both the definition and that definition's field.
TPivotGridDrabObj* TCustomPivotGridFieldsEh::CreateDragObjectFor(Integer index) {
  auto* obj = new TPivotGridDrabObj(this);
  if (index < 0 || index >= EntryCount()) return obj;
  TObject* object = EntryObject(index);
  if (FListType == sgftValueFieldsEh) {
    obj->FPivotFieldValueInfo = dynamic_cast<TPivotFieldValueInfoEh*>(object);
    if (obj->FPivotFieldValueInfo) obj->FPivotField = obj->FPivotFieldValueInfo->GetPivotField();
  } else {
    obj->FPivotField = dynamic_cast<TPivotFieldEh*>(object);
  }
  // A placeholder has no field, so its shown text serves as the name to search for.
  obj->FPivotFieldName = obj->FPivotField ? obj->FPivotField->GetFieldName() : EntryText(index);
  return obj;
}

// Returns a position from 0 to the entry count, where the count means the end. For entry 2 between
// 40 and 60, a Y of 45 gives 2 and a Y of 55 gives 3. A point on no entry is measured against the
// last one.
Integer TCustomPivotGridFieldsEh::InsertIndexAt(TPoint pos) {
  const Integer count = EntryCount();
  if (count == 0) return 0;
  Integer row = EntryAt(pos);
  if (row < 0) row = count - 1;
  const TRect rect = EntryRect(row);
  if (rect.IsEmpty()) return row + 1;
  return pos.Y < (rect.Top + rect.Bottom) / 2 ? row : row + 1;
}

bool TCustomPivotGridFieldsEh::CanAccept(TPivotGridDrabObj* obj) const {
  if (!obj || !GetPivotDataSource()) return false;
  if (obj->FDragCell) {
    // A title taken off the grid: the other axis must keep a field or be missing.
    TStringList* other = obj->FDragCell->CelType == sctFieldNameForRowEh
                             ? GetPivotDataSource()->GetColumnFields()
                             : GetPivotDataSource()->GetRowFields();
    return !other || other->GetCount() > 0;
  }
  return true;
}

// Carries out a drop by changing the lists of the pivot data source. The index counts positions as
// they were before the dragged entry is taken out. False means that nothing was changed.
bool TCustomPivotGridFieldsEh::DropAt(TPivotGridDrabObj* obj, Integer insertIndex) {
  TPivotDataSourceEh* source = GetPivotDataSource();
  if (!CanAccept(obj)) return false;
  if (obj->FDragCell) {
    TStringList* list =
        obj->FDragCell->CelType == sctFieldNameForRowEh ? source->GetRowFields() : source->GetColumnFields();
    const Integer at = list->IndexOf(obj->FPivotFieldName);
    if (at >= 0) list->Delete(at);
    const TCursor saved = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
    // The guard puts the old cursor back even if building the data throws. The build has to follow
    // the deletion, so that it works from the reduced axis.
    auto restore = MakeScopeExit([saved] { Screen->SetCursor(saved); });
    source->BuildPivotData();
    return true;
  }
  // A source that isn't a field list is treated like the list of all fields.
  auto* from = dynamic_cast<TCustomPivotGridFieldsEh*>(obj->GetSourceControl());
  const TPivotGridFieldsTypeEh fromType = from ? from->GetListType() : sgftFieldsListEh;
  const String name = obj->FPivotField ? obj->FPivotField->GetFieldName() : obj->FPivotFieldName;
  TValueFieldsCollectionEh* defs = source->GetValueFieldDefs();
  switch (FListType) {
    // Dropping on the list of all fields removes the entry from its axis or value list; the pivot
    // field itself stays. A drop from this same list does nothing.
    case sgftFieldsListEh: {
      if (fromType == sgftColFieldsEh || fromType == sgftRowFieldsEh) {
        TStringList* list = fromType == sgftColFieldsEh ? source->GetColumnFields() : source->GetRowFields();
        const Integer at = list->IndexOf(name);
        if (at >= 0) list->Delete(at);
        return at >= 0;
      }
      if (fromType == sgftValueFieldsEh && defs->GetCount() > 0) {
        // The exact definition is tried first, because a field may have several and a search by
        // name could find another one.
        Integer at = obj->FPivotFieldValueInfo ? defs->IndexOf(obj->FPivotFieldValueInfo) : -1;
        if (at < 0) at = defs->IndexByPivotFieldName(name);
        if (at >= 0) defs->Delete(at);
        return at >= 0;
      }
      return false;
    }
    case sgftColFieldsEh:
    case sgftRowFieldsEh: {
      TStringList* to = FListType == sgftColFieldsEh ? source->GetColumnFields() : source->GetRowFields();
      TStringList* other = FListType == sgftColFieldsEh ? source->GetRowFields() : source->GetColumnFields();
      if (fromType == FListType) {
        const Integer at = to->IndexOf(name);
        if (at < 0) return false;
        // Taking the entry out moves the later ones up by one. Moving entry 1 to position 3
        // therefore ends at 2, while positions 1 and 2 both leave it where it is and count as no
        // change.
        const Integer dest =
            std::clamp(insertIndex > at ? insertIndex - 1 : insertIndex, 0, to->GetCount() - 1);
        if (dest == at) return false;
        to->Move(at, dest);
        if (FListType == sgftColFieldsEh) SetCurrentEntry(dest);
        return true;
      }
      // Entries of the value list carry only their definition: its field is what moves.
      if (!obj->FPivotField || to->IndexOf(name) >= 0) return false;
      // Leaving the other axis first keeps a field from standing on both axes at once.
      const Integer otherAt = other->IndexOf(name);
      if (otherAt >= 0) other->Delete(otherAt);
      // An insertion may go to the count itself, which appends; the move above ends at the count
      // less one.
      to->InsertObject(std::clamp(insertIndex, 0, to->GetCount()), name, obj->FPivotField);
      return true;
    }
    case sgftValueFieldsEh: {
      if (fromType == sgftValueFieldsEh) {
        // Found by definition alone, since a name could belong to several definitions of the same
        // field.
        const Integer at = obj->FPivotFieldValueInfo ? defs->IndexOf(obj->FPivotFieldValueInfo) : -1;
        if (at < 0) return false;
        const Integer dest =
            std::clamp(insertIndex > at ? insertIndex - 1 : insertIndex, 0, defs->GetCount() - 1);
        if (dest == at) return false;
        defs->Move(at, dest);
        return true;
      }
      if (!obj->FPivotField) return false;
      // The field isn't taken off its axis, nor is there a check for an existing definition, so
      // one field can serve as a label and be summarized in several ways.
      defs->AddForPivotField(obj->FPivotField, std::clamp(insertIndex, 0, defs->GetCount()));
      return true;
    }
  }
  return false;
}

void TCustomPivotGridFieldsEh::CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift,
                                             const TRect& cellRect, TPoint gridMousePos,
                                             TPoint cellMousePos) {
  TCustomDBGridEh::CellMouseDown(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  if (button != mbLeft || shift.Contains(ssDouble)) return;
  // Remembered for DoStartDrag, which builds the drag object from this index. A press outside the
  // entries gives -1 and starts no drag.
  FDragIndex = EntryOfDataRow(cell.Y - TopDataOffset());
  // False lets the drag begin once the mouse has moved some way, so a plain click still just
  // selects.
  if (FDragIndex >= 0) BeginDrag(false);
}

// The list keeps ownership, and the caller gets a borrowed pointer. The previous drag object is
// destroyed here, when the next drag starts.
void TCustomPivotGridFieldsEh::DoStartDrag(TDragObject*& dragObject) {
  FDragObject.reset(CreateDragObjectFor(FDragIndex));
  dragObject = FDragObject.get();
}

void TCustomPivotGridFieldsEh::DragOver(TObject* source, Integer x, Integer y, TDragState state,
                                        bool& accept) {
  TCustomDBGridEh::DragOver(source, x, y, state, accept);
  auto* obj = PivotDragObjectEh(source);
  // Replaces whatever answer the base class gave.
  accept = obj && CanAccept(obj);
  // The list of all fields takes drops without showing a line, because a drop there removes an
  // entry and has no position.
  if (!accept || state == dsDragLeave || FListType == sgftFieldsListEh) {
    GetGridMoveLine()->Hide();
    return;
  }
  const Integer index = InsertIndexAt(TPoint(x, y));
  const Integer count = EntryCount();
  // The line lies on the top edge of the entry at the index. With three entries, index 3 uses the
  // bottom edge of entry 2, and an empty list uses 0.
  const Integer edge = count == 0 ? 0 : index < count ? EntryRect(index).Top : EntryRect(count - 1).Bottom;
  const TPoint at = ClientToScreen(TPoint(0, edge));
  if (GetGridMoveLine()->GetVisible())
    GetGridMoveLine()->MoveToFor(at);
  else
    GetGridMoveLine()->StartShow(at, false, GetClientWidth(), this);
}

// The position comes from InsertIndexAt as in DragOver, so the entry lands where the line was
// shown. DropAt checks acceptance again.
void TCustomPivotGridFieldsEh::DragDrop(TObject* source, Integer x, Integer y) {
  TCustomDBGridEh::DragDrop(source, x, y);
  GetGridMoveLine()->Hide();
  if (auto* obj = PivotDragObjectEh(source)) DropAt(obj, InsertIndexAt(TPoint(x, y)));
}

// Runs in the list where the drag began. When the target is a pivot grid, that grid completes the
// drop with this list as the source.
void TCustomPivotGridFieldsEh::DoEndDrag(TObject* target, Integer x, Integer y) {
  TCustomDBGridEh::DoEndDrag(target, x, y);
  GetGridMoveLine()->Hide();
  if (auto* grid = dynamic_cast<TCustomPivotGridEh*>(target)) grid->FinishDragFrom(this);
}

void TCustomPivotGridFieldsEh::DblClick() {
  TCustomDBGridEh::DblClick();
  if (FListType != sgftValueFieldsEh) return;
  // In an empty list the current entry is -1, which gives no object and so no editor. The lists
  // are filled again only if the editor reports success.
  auto* def = dynamic_cast<TPivotFieldValueInfoEh*>(EntryObject(GetCurrentEntry()));
  if (def && EditPivotValueFieldEh(def, FToolBox->GetVisibleAggregateFunctions())) FToolBox->RefreshLists();
}

// ---- The tool box ----

TCustomPivotGridToolBoxEh::TCustomPivotGridToolBoxEh(TComponent* owner) : TCustomPanel(owner) {
  SetBevelOuter(bvNone);
  SetBounds(0, 0, 100, 200);
  SetCaption(String());
  // At the start the value editor is offered every one of these twelve functions.
  FVisibleAggregateFunctions = {svtSumEh,    svtCountEh,         svtAvgEh,     svtMaxEh,
                                svtMinEh,    svtCountDistinctEh, svtProductEh, svtStDevEh,
                                svtStDevpEh, svtVarEh,           svtVarpEh,    svtCustomEh};
  FFieldListPanel = new TPanel(this);
  FFieldListPanel->SetName(u"FFieldListPanel");
  FFieldListPanel->SetCaption(String());
  FFieldListPanel->SetParent(this);
  FFieldListPanel->SetBevelOuter(bvNone);

  FFieldListGrid = new TCustomPivotGridFieldsEh(this, sgftFieldsListEh);
  FFieldListGrid->SetParent(FFieldListPanel);
  // Placed on every resize: the panel starts smaller than the lists below it.
  FFieldListPanel->OnResize = [this](TObject*) {
    FFieldListGrid->SetBounds(10, 10, std::max(FFieldListPanel->GetClientWidth() - 20, 0),
                              std::max(FFieldListPanel->GetClientHeight() - 20, 0));
  };
  FSplitter = new TSplitter(this);
  FSplitter->SetParent(this);
  FSplitter->SetCursor(crVSplit);
  // Without alignment the splitter stays where Resize puts it.
  FSplitter->SetAlign(alNone);
  FPivotDataPanel = new TPanel(this);
  FPivotDataPanel->SetName(u"FPivotDataPanel");
  FPivotDataPanel->SetCaption(String());
  FPivotDataPanel->SetParent(this);
  FPivotDataPanel->SetBevelOuter(bvNone);

  // This handler can run before the lists below are made; LayoutDataPanel then returns early.
  FPivotDataPanel->OnResize = [this](TObject*) { LayoutDataPanel(); };
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  auto label = [this](const String& text) {
    auto* l = new TLabel(this);
    l->SetParent(FPivotDataPanel);
    l->SetCaption(text);
    return l;
  };
  FRowsLabel = label(texts->GetPivotRowsEh());
  FRowsListGrid = new TCustomPivotGridFieldsEh(this, sgftRowFieldsEh);
  FRowsListGrid->SetParent(FPivotDataPanel);
  FColsLabel = label(texts->GetPivotColumnsEh());
  FColsListGrid = new TCustomPivotGridFieldsEh(this, sgftColFieldsEh);
  FColsListGrid->SetParent(FPivotDataPanel);
  FValsLabel = label(texts->GetPivotValuesEh());
  // The value list must be created last: RefreshLists and LayoutDataPanel take its presence as the
  // sign that all the lists exist.
  FValsListGrid = new TCustomPivotGridFieldsEh(this, sgftValueFieldsEh);
  FValsListGrid->SetParent(FPivotDataPanel);
  LayoutDataPanel();
}

// Both registrations are withdrawn, so the data source keeps no pointer to a destroyed tool box.
TCustomPivotGridToolBoxEh::~TCustomPivotGridToolBoxEh() {
  if (FPivotDataSource) {
    FPivotDataSource->UnRegisterChanges(this);
    FPivotDataSource->RemoveFreeNotification(this);
  }
}

// The old source is released before the new one is taken. The early return avoids registering
// twice with the same source. Passing null empties the lists.
void TCustomPivotGridToolBoxEh::SetPivotDataSource(TPivotDataSourceEh* value) {
  if (FPivotDataSource == value) return;
  if (FPivotDataSource) {
    FPivotDataSource->UnRegisterChanges(this);
    FPivotDataSource->RemoveFreeNotification(this);
  }
  FPivotDataSource = value;
  if (value) {
    value->RegisterChanges(this);
    value->FreeNotification(this);
  }
  RefreshLists();
}

void TCustomPivotGridToolBoxEh::Notification(TComponent* component, TOperation operation) {
  TCustomPanel::Notification(component, operation);
  if (operation == opRemove && component == FPivotDataSource) {
    // The pointer is cleared before the refresh, so the lists are emptied and no longer refer to
    // objects of the source being removed.
    FPivotDataSource = nullptr;
    RefreshLists();
  }
}

// Does nothing while FInternalPivotGridAssigning is set or before the lists exist.
// FFieldStructChanging is raised just for the three lists of the definition, and the guard lowers
// it even after an exception.
void TCustomPivotGridToolBoxEh::RefreshLists() {
  if (FInternalPivotGridAssigning || !FValsListGrid) return;
  FFieldListGrid->PivotFieldGridDefinitionChanged();
  FFieldStructChanging = true;
  auto end = MakeScopeExit([this] { FFieldStructChanging = false; });
  for (TCustomPivotGridFieldsEh* list : {FRowsListGrid, FColsListGrid, FValsListGrid})
    list->PivotFieldGridDefinitionChanged();
}

void TCustomPivotGridToolBoxEh::ApplyDefinitionToGrid() {
  FInternalPivotGridAssigning = true;
  FInternalPivotGridAssigning = false;
}

void TCustomPivotGridToolBoxEh::Resize() {
  TCustomPanel::Resize();
  // A resize can come while the constructor is still making the panels.
  if (!FPivotDataPanel) return;
  // The axis lists take the lower part, at most 300 pixels; the list of all fields the rest.
  const Integer w = GetClientWidth(), h = GetClientHeight();
  // A height of 400 gives the axis lists 240 and leaves 156 above the splitter; a height of 600
  // would give 360, so the limit of 300 applies and 296 is left.
  const Integer dataH = std::min(300, h * 6 / 10);
  FFieldListPanel->SetBounds(0, 0, w, std::max(h - dataH - 4, 0));
  FSplitter->SetBounds(0, std::max(h - dataH - 4, 0), w, 4);
  FPivotDataPanel->SetBounds(0, h - dataH, w, dataH);
}

void TCustomPivotGridToolBoxEh::LayoutDataPanel() {
  if (!FValsListGrid) return;
  const Integer w = FPivotDataPanel->GetClientWidth() - 20;
  // The 29 pixels are the fixed gaps used below: 5 at the top, 3 under each of the three labels
  // and 5 under each of the three lists.
  Integer a = FPivotDataPanel->GetClientHeight() - FRowsLabel->GetHeight() - FColsLabel->GetHeight() -
              FValsLabel->GetHeight() - 29;
  // Keeps at least 3 pixels for each list when the panel is very low.
  if (a < 9) a = 9;
  Integer top = 5;
  const std::pair<TLabel*, TCustomPivotGridFieldsEh*> parts[] = {
      {FRowsLabel, FRowsListGrid}, {FColsLabel, FColsListGrid}, {FValsLabel, FValsListGrid}};
  // The pixels left over by the division go to the second and third lists, so the sum is exact:
  // 101 gives 33, 34 and 34, and 100 gives 33, 34 and 33.
  const Integer heights[] = {a / 3, a / 3 + (a % 3 > 0 ? 1 : 0), a / 3 + (a % 3 == 2 ? 1 : 0)};
  for (Integer i = 0; i < 3; ++i) {
    parts[i].first->SetBounds(10, top, w, parts[i].first->GetHeight());
    top += parts[i].first->GetHeight() + 3;
    parts[i].second->SetBounds(10, top, w, heights[i]);
    top += heights[i] + 5;
  }
}
