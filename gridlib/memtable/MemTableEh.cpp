// The in-memory table's spine: construction, record buffers, opening and closing, navigation,
// bookmarks, instant reading, record events to the grids, and editing with cached updates.
#include "gridlib/memtable/MemTableEh.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "gridlib/memtable/ADODataDriverEh.h"
#include "gridlib/memtable/DataDriverEh.h"
#include "platform/data/FieldBuffer.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/ScopeGuard.h"

// ---- TMTRecBuf ----

Variant TMTRecBuf::GetValue(Integer dataIndex) const {
  // Fields without a slot in the record arrive here with index -1 (see DataIndexOf) and read as
  // Null. An index past the end reads as Null too, so a record with fewer values than the
  // structure has fields can still be read.
  if (dataIndex < 0) return Variant::Null();
  // While UseMemRec is on, the buffer reads straight through to the stored record and its own
  // Values are not consulted, whatever they still hold.
  if (UseMemRec && MemRec) {
    const TRecValuesEh& data = MemRec->GetData();
    return static_cast<size_t>(dataIndex) < data.size() ? data[static_cast<size_t>(dataIndex)]
                                                        : Variant::Null();
  }
  return static_cast<size_t>(dataIndex) < Values.size() ? Values[static_cast<size_t>(dataIndex)]
                                                        : Variant::Null();
}

// Copy on write. The first write takes over the record's values and switches UseMemRec off, so the
// stored record stays untouched until InternalPost copies the buffer back. InternalPost also reads
// the flag: if it is still on, nothing was written and there is nothing to store.
void TMTRecBuf::SetValue(Integer dataIndex, const Variant& value) {
  if (UseMemRec) {
    // The whole row has to be copied, not just the written slot, because later reads come from
    // Values alone. With a record {1, "a"}, SetValue(1, "b") leaves {1, "b"}; without the copy,
    // slot 0 would lose its 1.
    if (MemRec) Values = MemRec->GetData().ToVector();
    UseMemRec = false;
  }
  if (static_cast<size_t>(dataIndex) >= Values.size()) Values.resize(static_cast<size_t>(dataIndex) + 1);
  Values[static_cast<size_t>(dataIndex)] = value;
}

Variant TMTRecBuf::GetOldValue(Integer dataIndex) const {
  if (UseMemRec && MemRec && !MemRec->GetOldData().empty())
    return MemRec->GetDataValue(dataIndex, dvvOldValueEh);
  return GetValue(dataIndex);
}

// Clears even when the length is already right, so a reused buffer does not carry over values of
// the record it held before.
void TMTRecBuf::SetLength(Integer length) {
  if (static_cast<Integer>(Values.size()) != length) Values.resize(static_cast<size_t>(length));
  Clear();
}

void TMTRecBuf::Clear() { std::fill(Values.begin(), Values.end(), Variant::Null()); }

// ---- Construction ----

TCustomMemTableEh::TCustomMemTableEh(TComponent* owner)
    : TDataSet(owner),
      FInternMemTableData(std::unique_ptr<TMemTableDataEh>(CreateMemTableData())),
      FRecordsView(std::make_unique<TRecordsViewEh>(this)),
      FTreeList(std::make_unique<TMemTableTreeListEh>(this)),
      FExtraFilters(std::make_unique<TMemTableFiltersEh>(this)),
      FMasterDataLink(std::make_unique<TMasterDataLink>(this)),
      FParams(std::make_unique<TParams>(this)) {
  FInternMemTableData->SetName(u"MemTableData");
  FExtraFilters->OnChanged = TNotifyEvent(this, &TCustomMemTableEh::ExtraFiltersChanged);
  FExtraFilters->OnIsTableActive = [this] { return FActive; };
  FMasterDataLink->OnMasterChange = TNotifyEvent(this, &TCustomMemTableEh::MasterChanged);
  ConnectView();
}

// Close comes first because InternalClose still calls the driver and the view. The driver is then
// detached so that it keeps no pointer to this table, and the view's handlers are emptied before
// the view goes, so that its own teardown cannot call back into a half-destroyed table.
TCustomMemTableEh::~TCustomMemTableEh() {
  Close();
  DetachDataDriver();
  // InstantReadEnter hands its buffers over as raw pointers owned by this stack. Those entered but
  // not yet left are freed here.
  for (TMTRecBuf* buffer : FInstantBuffers) delete buffer;
  FInstantBuffers.clear();
  delete FScratchBuffer;
  FRecordsView->OnViewDataEvent = nullptr;
  FRecordsView->OnViewRecordMovedEvent = nullptr;
  FRecordsView->OnFilterRecord = nullptr;
  FRecordsView.reset();
  FExtraFilters.reset();
}

TMemTableDataEh* TCustomMemTableEh::CreateMemTableData() { return new TMemTableDataEh(nullptr); }

// With an external table set, the store, meaning structure, records and auto-increment, is that
// table's, while the view, cursor and filters remain this table's own. Code that changes the store
// through this method therefore changes it for both tables.
TMemTableDataEh* TCustomMemTableEh::GetMemTableData() const {
  return FExternalMemData ? FExternalMemData->GetInternMemTableData() : FInternMemTableData.get();
}

// The handlers are set before SetMemTableData, so whatever the view does on receiving its data
// already finds the filter and the event targets in place.
void TCustomMemTableEh::ConnectView() {
  TRecordsViewEh* view = FRecordsView.get();
  view->OnFilterRecord = [this](TMemoryRecordEh* rec, TMemRecViewEh* node) {
    return RecordFilter(rec, node);
  };
  view->OnViewDataEvent = TRecordsListNotificatorDataEventEh(this, &TCustomMemTableEh::ViewDataEventHandler);
  view->OnViewRecordMovedEvent =
      TRecordsListRecordMovedEventEh(this, &TCustomMemTableEh::ViewRecordMovedHandler);
  view->OnFetchRecords = [this](Integer count) { return FetchRecordsHandler(count); };
  view->GetMemoryTreeList()->OnExpandedChanging =
      TTreeNodeNotifyResultEvent(this, &TCustomMemTableEh::TreeExpandedChanging);
  view->GetMemoryTreeList()->OnExpandedChanged =
      TTreeNodeNotifyEvent(this, &TCustomMemTableEh::TreeExpandedChanged);
  view->SetCachedUpdates(false);
  view->SetMemTableData(GetMemTableData());
  GetMemTableData()->GetDataStruct()->OnStructChanged =
      TNotifyEvent(this, &TCustomMemTableEh::StructChangedHandler);
}

TAutoIncrementEh* TCustomMemTableEh::GetAutoIncrement() const {
  return GetMemTableData()->GetAutoIncrement();
}

void TCustomMemTableEh::SetAutoIncrement(TAutoIncrementEh* value) {
  GetMemTableData()->SetAutoIncrement(value);
}

void TCustomMemTableEh::SetParams(TParams* value) { FParams->Assign(value); }

bool TCustomMemTableEh::GetCachedUpdates() const { return FRecordsView->GetCachedUpdates(); }

// The flag lives in two places that must agree: GetCachedUpdates answers from the view, while
// MergeAppendedRecords asks the records list.
void TCustomMemTableEh::SetCachedUpdates(bool value) {
  FRecordsView->SetCachedUpdates(value);
  GetMemTableData()->GetRecordsList()->SetCachedUpdates(value);
}

void TCustomMemTableEh::SetReadOnly(bool value) {
  FReadOnly = value;
  DataEvent(deDataSetChange, 0);
}

void TCustomMemTableEh::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  // Only removal matters here. A component being freed must leave each pointer kept to it, or the
  // next event or read would go through a dead address. For event receivers, the FreeNotification
  // call in RegisterEventReceiver is what brings the news.
  if (operation != opRemove) return;
  if (component == FExternalMemData) SetExternalMemData(nullptr);
  if (component == FDataSetReader) FDataSetReader = nullptr;
  if (component == reinterpret_cast<TComponent*>(FDataDriver)) SetDataDriver(nullptr);
  FEventReceivers.erase(std::remove(FEventReceivers.begin(), FEventReceivers.end(), component),
                        FEventReceivers.end());
}

void TCustomMemTableEh::StructChangedHandler(TObject*) {
  // A closed table picks up the new structure at its next opening, and in restructure mode the
  // change is not yet complete, so neither case reopens.
  if (!FActive || GetMemTableData()->GetRestructMode()) return;
  TDataDriverEh* driver = FDataDriver;
  // The driver is hidden while the table reopens. InternalOpen would otherwise clear the records
  // and start a new read, and InternalClose would tell the driver that its consumer has closed.
  // The scope guard puts the driver back even if Close or Open throws.
  FDataDriver = nullptr;
  auto reattach = MakeScopeExit([&] { FDataDriver = driver; });
  Close();
  // With no columns left the table stays closed, since InternalOpen would raise an error for an
  // empty structure.
  if (GetMemTableData()->GetDataStruct()->GetCount() > 0) Open();
}

// ---- Record buffers ----

TRecordBuffer TCustomMemTableEh::AllocRecordBuffer() {
  // The dataset framework passes this around as an opaque pointer, but it is a real C++ object
  // holding Variants. It has to be made with new and released through FreeRecordBuffer, which
  // casts it back so that the destructor runs.
  return reinterpret_cast<TRecordBuffer>(new TMTRecBuf());
}

void TCustomMemTableEh::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete RecBuf(buffer);
  buffer = nullptr;
}

// Prepares a blank row for an insert: one Null per structure field, no record behind it and its
// own values in use. RecordNumber -1 means "not in the view yet", and InstantReadViewRow relies on
// that.
void TCustomMemTableEh::InternalInitRecord(TRecordBuffer buffer) {
  TMTRecBuf* buf = RecBuf(buffer);
  buf->SetLength(GetMemTableData()->GetDataStruct()->GetCount());
  buf->MemRec = nullptr;
  buf->RecView = nullptr;
  buf->UseMemRec = false;
  buf->BookmarkData = TBookmarkDataEh();
  buf->BookmarkFlag = bfInserted;
  buf->RecordNumber = -1;
}

// Links the buffer to the record without copying a value, so the record must outlive the use of
// the buffer. The two -1 in the bookmark mean that the positions are not known yet;
// RefreshBookmark finds them when they are needed.
void TCustomMemTableEh::FillRecBufFromMemRec(TMTRecBuf* buffer, TMemoryRecordEh* rec) {
  buffer->MemRec = rec;
  buffer->UseMemRec = true;
  buffer->BookmarkData = TBookmarkDataEh{rec, -1, -1};
  buffer->BookmarkFlag = bfCurrent;
}

// The row must lie in 0..Count-1; it is not checked here. Storing it in the bookmark gives
// RefreshBookmark a hint that spares the search as long as that row still holds the same record.
void TCustomMemTableEh::FillRecBufFromRecord(TMTRecBuf* buffer, Integer row) {
  TMemRecViewEh* node = FRecordsView->GetRecordView(row);
  FillRecBufFromMemRec(buffer, node->GetRec());
  buffer->RecView = node;
  buffer->RecordNumber = row;
  buffer->BookmarkData.RecViewIndex = row;
}

TMTRecBuf* TCustomMemTableEh::GetActiveRecBuf(bool ignoreInstantRead) const {
  // The newest instant-read buffer wins over the framework's one, which is how field reads see
  // another row without moving the cursor. Writers pass true to skip it, so a value set during an
  // instant read still lands in the record being edited.
  if (!ignoreInstantRead && !FInstantBuffers.empty()) return FInstantBuffers.back();
  // A closed table and the key-entry state have no record, so callers must be ready for a null
  // result.
  switch (GetState()) {
    case dsInactive:
    case dsSetKey:
      return nullptr;
    default:
      return RecBuf(TDataSet::GetActiveRecordBuffer());
  }
}

TRecordBuffer TCustomMemTableEh::GetActiveRecordBuffer() const {
  if (!FInstantBuffers.empty()) return reinterpret_cast<TRecordBuffer>(FInstantBuffers.back());
  return TDataSet::GetActiveRecordBuffer();
}

// Only stored and internally calculated fields have a slot. Field numbers count from 1 and slots
// from 0, so field number 3 is slot 2. The -1 for other kinds is a normal answer that callers test
// or pass on to GetValue.
Integer TCustomMemTableEh::DataIndexOf(TField* field) const {
  if (field->GetFieldKind() != fkData && field->GetFieldKind() != fkInternalCalc) return -1;
  return field->GetFieldNo() - 1;
}

TMTDataFieldEh* TCustomMemTableEh::DataFieldOf(TField* field) const {
  Integer index = DataIndexOf(field);
  TMTDataStructEh* ds = GetMemTableData()->GetDataStruct();
  return index >= 0 && index < ds->GetCount() ? ds->GetDataField(index) : nullptr;
}

// ---- Opening and closing ----

void TCustomMemTableEh::InternalInitFieldDefs() {
  // The memory structure is the source and the field definitions are derived from it. An empty
  // structure is first filled by the driver, if there is one, and the old definitions are dropped
  // so that columns are not listed twice.
  TMTDataStructEh* ds = GetMemTableData()->GetDataStruct();
  if (ds->GetCount() == 0 && FDataDriver) FDataDriver->BuildDataStruct(ds);
  GetFieldDefs()->Clear();
  ds->BuildFieldDefsFromStruct(GetFieldDefs());
}

// The order matters: first the structure, from the driver or failing that from the field
// definitions, then the fields bound to it, then FActive, and only after that the sorting,
// filtering and filling of the view, which need both fields and structure. A structure or field
// list that is still empty ends in an error.
void TCustomMemTableEh::InternalOpen() {
  TMemTableDataEh* data = GetMemTableData();
  if (FDataDriver && !FExternalMemData) {
    FDataSetReader = FDataDriver->GetDataReader();
    if (data->GetDataStruct()->GetCount() == 0) FDataDriver->BuildDataStruct(data->GetDataStruct());
    // The records of an earlier open came from an earlier read: the new read replaces them.
    else
      data->GetRecordsList()->Clear();
  }
  if (data->GetDataStruct()->GetCount() == 0 && GetFieldDefs()->GetCount() > 0)
    data->GetDataStruct()->BuildStructFromFieldDefs(GetFieldDefs());
  if (data->GetDataStruct()->GetCount() == 0) DatabaseError(u"MemTable doesn't have data.", this);
  GetFieldDefs()->SetUpdated(false);
  InitFieldDefs();
  if (DefaultFields() && GetFieldCount() == 0) CreateFields();
  BindFields(true);
  if (GetFieldCount() == 0) DatabaseError(u"No fields defined. Cannot create dataset.", this);
  String keys = PSGetKeyFields();
  for (TField* field : GetFields()->List())
    if (TMTDataFieldEh* dataField = data->GetDataStruct()->FindField(field->GetFieldName()))
      if (DefaultFields()) dataField->AssignPropsTo(field);
  FActive = true;
  // The position runs from -1, before the first row, to Count, after the last one, so the first
  // gmNext lands on row 0.
  FRecordPos = -1;
  FInstantReadCurRowNum = -1;
  CheckDetailMode(false);
  // When the driver's side chooses the detail rows, its parameters must hold the values of the
  // master's current record before anything is read, or the first read would bring rows for the
  // wrong master.
  if (FDataDriver && FDetailMode && FMasterDetailSide != mdsOnSelfEh) {
    if (TDataSet* master = GetMasterSource() ? GetMasterSource()->GetDataSet() : nullptr)
      if (master->GetActive()) FDataDriver->SetReaderParamsFromCursor(master);
  }
  FRecordsView->UpdateFields();
  // The table is not yet active here, so this only clears the old results.
  FRecordsView->GetAggregates()->Reset();
  // Asks DataEvent for a second reset at the first state update at which the dataset reports
  // itself active.
  FAggregatesPending = true;
  FRecordsView->SetSortOrderCaseInsensitive(FOptions.Contains(mtoTextFieldsCaseInsensitive));
  FRecordsView->SetSortOrder(FSortOrder);
  CreateIndexesFromDefs();
  // A filter set while closed must choose the first view's rows.
  ActivateFilter();
  FRecordsView->RefreshFilteredRecsList(true);
  FRecordsView->RefreshFilteredRecsTreeList();
  // Remembers which handler the current rows were chosen with. InternalFirst compares against it
  // and filters again when they differ.
  FViewFilterEvent = OnFilterRecord;
  // Without this option nothing is read here, and rows come one by one as GetRecord runs past the
  // last one.
  if (FFetchAllOnOpen) ReadDriverRecords(-1);
}

void TCustomMemTableEh::InternalClose() {
  // Only cursor and reader state is dropped. The records stay in the store, which is why a table
  // without a driver shows them again after reopening.
  FMasterValList.clear();
  FActive = false;
  FStateInsert = false;
  FAggregatesPending = false;
  FRecordsView->GetAggregates()->Reset();
  FDataSetReader = nullptr;
  if (FDataDriver) FDataDriver->ConsumerClosed(this);
}

void TCustomMemTableEh::Loaded() {
  TDataSet::Loaded();
  FTreeList->Loaded();
}

// ---- Record fetch and cursor ----

TGetResult TCustomMemTableEh::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool) {
  // Moves the cursor, then links the buffer to the row it reached. With three rows, gmNext goes
  // from 1 to 2 with grOK and from 2 to 3 with grEOF; gmPrior from 3 comes back to 2, and from 0
  // it goes to -1 with grBOF.
  TGetResult result = grOK;
  Integer count = FRecordsView->Count();
  switch (getMode) {
    case gmCurrent:
      if (FRecordPos < 0 || FRecordPos >= count) result = grError;
      break;
    case gmNext:
      // On the last row with the driver not yet exhausted, more is read before the end is
      // reported. With 5 rows and position 4, one new visible record makes the count 6 and the
      // cursor moves to 5.
      if (FRecordPos >= count - 1 && FDataDriver && !FDataDriver->GetProviderEOF()) {
        // New records raise view events that call Resync, which would re-enter this method while
        // the framework is filling its buffers. Inside the bracket Resync only sets a flag, and
        // closing with false does not act on it.
        BeginRecordsViewUpdate();
        auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
        ReadDriverRecords(FFetchAllOnOpen ? -1 : 1);
        // Counted again because the view, not the driver, decides how many rows there are: a
        // record that was read may be hidden by the filter.
        count = FRecordsView->Count();
      }
      if (FRecordPos < count - 1) {
        ++FRecordPos;
      } else {
        FRecordPos = count;
        result = grEOF;
      }
      break;
    case gmPrior:
      if (FRecordPos > 0) {
        --FRecordPos;
      } else {
        FRecordPos = -1;
        FInstantReadCurRowNum = 0;
        result = grBOF;
      }
      break;
  }
  if (FRecordPos >= 0) FInstantReadCurRowNum = FRecordPos;
  if (result == grOK) FillRecBufFromRecord(RecBuf(buffer), FRecordPos);
  return result;
}

void TCustomMemTableEh::InternalFirst() {
  // An OnFilterRecord assigned directly (not through its setter) is noticed when the cursor restarts.
  if (FActive && GetFiltered() && !(OnFilterRecord == FViewFilterEvent)) {
    FViewFilterEvent = OnFilterRecord;
    FRecordsView->RefreshFilteredRecsList(false);
    FRecordsView->RefreshFilteredRecsTreeList();
  }
  // Before the first row, so that the gmNext which follows gives row 0.
  FRecordPos = -1;
  FInstantReadCurRowNum = 0;
}

void TCustomMemTableEh::InternalLast() {
  // Takes the flag set by DoBeforeInsert and clears it in one step, so it covers a single move. An
  // append only needs the end position, while an ordinary move to the last row must first read
  // what the driver still has.
  const bool appending = std::exchange(FInsertStarting, false);
  if (FDataDriver && !FDataDriver->GetProviderEOF() && !appending) {
    BeginRecordsViewUpdate();
    auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
    ReadDriverRecords(-1);
  }
  // One past the last row, so that the gmPrior which follows returns the last one.
  FRecordPos = FRecordsView->Count();
  FInstantReadCurRowNum = FRecordPos - 1;
}

Integer TCustomMemTableEh::GetRecordCount() const {
  if (!FActive) return 0;
  return FRecordsView->Count();
}

Integer TCustomMemTableEh::GetRecNo() const {
  if (!FActive) return -1;
  TMTRecBuf* buffer = GetActiveRecBuf();
  if (!buffer || GetState() == dsInsert) return -1;
  if (buffer->MemRec && FInstantBuffers.empty()) {
    // The row is looked up again from the record, because inserts, deletes or sorting may have
    // shifted it since the buffer was filled. Instant-read buffers skip this and answer with the
    // number they were entered with.
    Integer row = ViewIndexOf(buffer->MemRec);
    if (row >= 0) return row + 1;
  }
  return buffer->RecordNumber + 1;
}

void TCustomMemTableEh::SetRecNo(Integer value) {
  // Must come before the range test: leaving edit state can post a record, and that can change the
  // number of rows. A value out of range is then ignored without an error.
  CheckBrowseMode();
  if (value < 1 || value > FRecordsView->Count()) return;
  DoBeforeScroll();
  FRecordPos = value - 1;
  // Tells the framework that its remembered record no longer matches FRecordPos. Without it Resync
  // could start from the old row.
  CursorPosChanged();
  Resync({});
  DoAfterScroll();
}

Integer TCustomMemTableEh::ViewIndexOf(TMemoryRecordEh* rec) const {
  if (!rec) return -1;
  // In tree mode a row number counts only nodes whose parents are expanded, so the search is
  // linear and a record inside a collapsed branch gives -1 although it is in the view. Calling
  // this for many records of a large tree is slow.
  if (FRecordsView->GetViewAsTreeList()) {
    TMemoryTreeListEh* tree = FRecordsView->GetMemoryTreeList();
    for (Integer i = 0, n = tree->GetVisibleExpandedCount(); i < n; ++i)
      if (tree->GetVisibleExpandedItem(i)->GetRec() == rec) return i;
    return -1;
  }
  if (!FRecordsView->ItemOfRecord(rec)) return -1;
  return FRecordsView->IndexOfRec(rec);
}

// Returns false, leaving the cursor alone, for a record that has no visible row, whether filtered
// out or inside a collapsed branch.
bool TCustomMemTableEh::GotoRec(TMemoryRecordEh* rec) {
  Integer row = ViewIndexOf(rec);
  if (row < 0) return false;
  SetRecNo(row + 1);
  return true;
}

void TCustomMemTableEh::Resync(TResyncMode mode) {
  // The view reports its first filling while the cursor opens, before the framework has buffers.
  if (GetState() == dsInactive || GetBufferCount() == 0) return;
  // During a bracketed change the request is only noted. EndRecordsViewUpdate may carry it out
  // once the outermost bracket closes.
  if (FRecordsViewUpdating > 0) {
    FRecordsViewUpdated = true;
    return;
  }
  TDataSet::Resync(mode);
}

// Brackets nest, and only the one that brings the counter to 0 can resync. After two Begin calls,
// the first End(true) just lowers the counter to 1 and the second one resyncs. Closing with false
// leaves the note for a later bracket.
void TCustomMemTableEh::EndRecordsViewUpdate(bool doResync) {
  if (FRecordsViewUpdating > 0) --FRecordsViewUpdating;
  if (doResync && FRecordsViewUpdating == 0 && FRecordsViewUpdated) {
    FRecordsViewUpdated = false;
    // A resync refills the active buffer, which would throw away values typed but not yet posted,
    // so edit and insert states are left alone.
    if (GetState() != dsEdit && GetState() != dsInsert && FActive) Resync({});
  }
}

// ---- Bookmarks ----

bool TCustomMemTableEh::ReadBookmark(const TBookmark& bookmark, TBookmarkDataEh& data) {
  // A bookmark is the raw bytes of TBookmarkDataEh, a record address and two positions, so it
  // means something only inside the running process. Any other size is refused and data is left as
  // it was.
  if (bookmark.size() != sizeof(TBookmarkDataEh)) return false;
  std::copy(bookmark.begin(), bookmark.end(), reinterpret_cast<Byte*>(&data));
  return true;
}

TBookmark TCustomMemTableEh::MakeBookmark(const TBookmarkDataEh& data) {
  const Byte* bytes = reinterpret_cast<const Byte*>(&data);
  return TBookmark(bytes, bytes + sizeof data);
}

void TCustomMemTableEh::RefreshBookmark(TBookmarkDataEh& data) const {
  Integer count = FRecordsView->Count();
  // The fast way: if the remembered row still holds the same record, no search is needed and at
  // most the sorted position is filled in.
  if (data.RecViewIndex >= 0 && data.RecViewIndex < count &&
      FRecordsView->GetRecordView(data.RecViewIndex)->GetRec() == data.MemRec) {
    if (data.InSortedListIndex < 0)
      if (TMemRecViewEh* item = FRecordsView->ItemOfRecord(data.MemRec))
        data.InSortedListIndex = item->GetInSortedListIndex();
    return;
  }
  // Looked up by the record's address only: a deleted record's pointer is never followed.
  TMemRecViewEh* item = FRecordsView->GetViewAsTreeList()
                            ? FRecordsView->GetMemoryTreeList()->NodeOfRecord(data.MemRec)
                            : FRecordsView->ItemOfRecord(data.MemRec);
  // A record deleted in cached mode is still in the store, but no longer a place to go to.
  if (item && item->GetRec()->GetUpdateStatus() == usDeleted) item = nullptr;
  // The two results differ in a tree: a record under a collapsed node has a sorted position but a
  // view row of -1. BookmarkValid asks for the first only, BookmarkInVisibleView for both.
  data.InSortedListIndex = item ? item->GetInSortedListIndex() : -1;
  data.RecViewIndex = item ? ViewIndexOf(data.MemRec) : -1;
}

void TCustomMemTableEh::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {
  data = MakeBookmark(RecBuf(buffer)->BookmarkData);
}

void TCustomMemTableEh::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
  ReadBookmark(data, RecBuf(buffer)->BookmarkData);
}

TBookmarkFlag TCustomMemTableEh::GetBookmarkFlag(TRecordBuffer buffer) {
  return RecBuf(buffer)->BookmarkFlag;
}

void TCustomMemTableEh::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  RecBuf(buffer)->BookmarkFlag = value;
}

void TCustomMemTableEh::InternalGotoBookmark(const TBookmark& bookmark) {
  TBookmarkDataEh data;
  if (!ReadBookmark(bookmark, data)) DatabaseError(SRecordNotFound, this);
  // The stored row may be out of date, so it is refreshed before use. A record that is gone or has
  // no visible row raises an error and the cursor does not move.
  RefreshBookmark(data);
  if (data.RecViewIndex < 0 || data.RecViewIndex >= FRecordsView->Count())
    DatabaseError(SRecordNotFound, this);
  FRecordPos = data.RecViewIndex;
  FInstantReadCurRowNum = FRecordPos;
}

void TCustomMemTableEh::InternalSetToRecord(TRecordBuffer buffer) {
  TMTRecBuf* buf = RecBuf(buffer);
  // Unlike InternalGotoBookmark, a record without a visible row is no error here; the cursor
  // simply stays where it is.
  Integer row = ViewIndexOf(buf->MemRec);
  if (row >= 0) {
    FRecordPos = row;
    FInstantReadCurRowNum = row;
  }
}

bool TCustomMemTableEh::BookmarkValid(const TBookmark& bookmark) {
  TBookmarkDataEh data;
  if (!ReadBookmark(bookmark, data)) return false;
  RefreshBookmark(data);
  return data.InSortedListIndex >= 0;
}

bool TCustomMemTableEh::BookmarkInVisibleView(const TBookmark& bookmark) {
  TBookmarkDataEh data;
  if (!ReadBookmark(bookmark, data)) return false;
  RefreshBookmark(data);
  return data.InSortedListIndex >= 0 && data.RecViewIndex >= 0;
}

Integer TCustomMemTableEh::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark sorts before any other and two empty ones are equal. Other bookmarks are
  // ordered by their refreshed positions in the sorted list, so the answer follows the current
  // sort order.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  TBookmarkDataEh da, db;
  ReadBookmark(a, da);
  ReadBookmark(b, db);
  RefreshBookmark(da);
  RefreshBookmark(db);
  return da.InSortedListIndex < db.InSortedListIndex   ? -1
         : da.InSortedListIndex > db.InSortedListIndex ? 1
                                                       : 0;
}

TMemoryRecordEh* TCustomMemTableEh::BookmarkToRec(const TBookmark& bookmark) const {
  TBookmarkDataEh data;
  return ReadBookmark(bookmark, data) ? data.MemRec : nullptr;
}

TBookmark TCustomMemTableEh::RecToBookmark(TMemoryRecordEh* rec) const { return MakeBookmark({rec, -1, -1}); }

Integer TCustomMemTableEh::BookmarkToRecNo(const TBookmark& bookmark) {
  TBookmarkDataEh data;
  if (!ReadBookmark(bookmark, data)) return 0;
  RefreshBookmark(data);
  // Record numbers count from 1, so a view row of -1 becomes 0, the same answer as for an
  // unreadable bookmark.
  return data.RecViewIndex + 1;
}

TBookmark TCustomMemTableEh::GetInstantBookmark() {
  if (FInstantBuffers.empty()) return GetBookmark();
  return MakeBookmark(FInstantBuffers.back()->BookmarkData);
}

TMemoryRecordEh* TCustomMemTableEh::GetRec() {
  TMTRecBuf* buffer = GetActiveRecBuf();
  return buffer ? buffer->MemRec : nullptr;
}

TMemRecViewEh* TCustomMemTableEh::GetRecView() {
  TMTRecBuf* buffer = GetActiveRecBuf();
  return buffer ? buffer->RecView : nullptr;
}

// ---- Instant reading ----

void TCustomMemTableEh::InstantReadEnter(Integer rowNum) {
  // Each call pushes a buffer that field reads use until InstantReadLeave pops it, so calls must
  // be paired and may nest. The cursor is not moved.
  auto buffer = std::make_unique<TMTRecBuf>();
  TMTRecBuf* active = (GetState() == dsEdit || GetState() == dsInsert) ? RecBuf(ActiveBuffer()) : nullptr;
  // The row being edited is copied from the active buffer, so readers see the values typed so far
  // instead of the stored ones.
  if (active && rowNum == FInstantReadCurRowNum) {
    buffer->BookmarkData = active->BookmarkData;
    buffer->BookmarkFlag = active->BookmarkFlag;
    buffer->RecordNumber = active->RecordNumber;
    buffer->RecView = active->RecView;
    buffer->MemRec = active->MemRec;
    buffer->Values = active->Values;
    buffer->UseMemRec = active->UseMemRec;
    if (GetState() == dsInsert) {
      buffer->RecordNumber = -1;
      buffer->RecView = nullptr;
      buffer->MemRec = nullptr;
      buffer->BookmarkData = TBookmarkDataEh();
    }
  } else if (FRecordsView->Count() > 0) {
    // During an insert the caller's row numbers include the new row, which the view does not have
    // yet. With the new row at 2, row 3 on screen is row 2 of the view; row 2 itself was handled
    // by the branch above.
    if (GetState() == dsInsert && rowNum > FInstantReadCurRowNum) --rowNum;
    rowNum = std::clamp<Integer>(rowNum, 0, FRecordsView->Count() - 1);
    FillRecBufFromRecord(buffer.get(), rowNum);
  } else {
    // With no rows at all the reader gets a blank record of Nulls, so that fields can still be
    // asked.
    buffer->SetLength(GetMemTableData()->GetDataStruct()->GetCount());
    buffer->RecordNumber = -1;
  }
  FInstantBuffers.push_back(buffer.release());
}

void TCustomMemTableEh::InstantReadEnter(TMemRecViewEh* recView, Integer rowNum) {
  auto buffer = std::make_unique<TMTRecBuf>();
  FillRecBufFromMemRec(buffer.get(), recView->GetRec());
  buffer->RecView = recView;
  // The number is taken as given and not checked against the view; GetRecNo and InstantReadViewRow
  // answer from it while this buffer is on top.
  buffer->RecordNumber = rowNum;
  FInstantBuffers.push_back(buffer.release());
}

void TCustomMemTableEh::InstantReadEnter(TMemoryRecordEh* memRec, Integer rowNum) {
  auto buffer = std::make_unique<TMTRecBuf>();
  FillRecBufFromMemRec(buffer.get(), memRec);
  buffer->RecordNumber = rowNum;
  FInstantBuffers.push_back(buffer.release());
}

void TCustomMemTableEh::InstantReadLeave() {
  if (FInstantBuffers.empty()) throw Exception(u"TCustomMemTableEh not in instant read mode.");
  delete FInstantBuffers.back();
  FInstantBuffers.pop_back();
}

bool TCustomMemTableEh::ReadViewValues(
    const std::vector<TField*>& fields, const std::vector<Integer>* rows,
    const std::function<void(Integer row, const TStoredValueEh* values)>& each) {
  // The quick bulk read works only where stored values are the true ones: no unposted edit and no
  // handler that could change a value. Each refusal comes before the first callback, so on false
  // the caller can start over field by field without having received some rows twice.
  if (!FActive || GetState() != dsBrowse || OnGetFieldValue) return false;
  std::vector<size_t> index;
  index.reserve(fields.size());
  for (TField* field : fields) {
    const Integer at = field && field->GetDataSet() == this ? DataIndexOf(field) : -1;
    if (at < 0 || at >= GetMemTableData()->GetDataStruct()->GetCount()) return false;
    index.push_back(static_cast<size_t>(at));
  }
  // One array serves all rows, and text entries point into the record's own storage. The callback
  // must use or copy them before it returns.
  std::vector<TStoredValueEh> values(fields.size());
  const Integer count = FRecordsView->Count();
  if (rows)
    for (const Integer row : *rows)
      if (row < 0 || row >= count) return false;
  const auto total = rows ? static_cast<Integer>(rows->size()) : count;
  const auto rowAt = [rows](Integer at) { return rows ? (*rows)[static_cast<size_t>(at)] : at; };
  // Items, records and their values lie apart in memory: asked for some rows ahead, each is in the
  // cache when its row comes.
  constexpr Integer kAhead = 8;
  for (Integer at = 0; at < total; ++at) {
    // The lookups form a chain, each needing the previous one in the cache. At row 0 this asks for
    // the item of row 16, the record of row 8 and the values of row 4, so a row's item is
    // requested eight rows before its record is read through it.
    if (at + 2 * kAhead < total) __builtin_prefetch(FRecordsView->GetRecordView(rowAt(at + 2 * kAhead)));
    if (at + kAhead < total) __builtin_prefetch(FRecordsView->GetRecordView(rowAt(at + kAhead))->GetRec());
    if (at + kAhead / 2 < total)
      FRecordsView->GetRecordView(rowAt(at + kAhead / 2))->GetRec()->GetData().Prefetch(4);
    const Integer row = rowAt(at);
    const TRecValuesEh& data = FRecordsView->GetRecordView(row)->GetRec()->GetData();
    for (size_t i = 0; i < index.size(); ++i) {
      TStoredValueEh& value = values[i];
      const size_t slot = index[i];
      // Reset for each value because the array is reused; otherwise a Null or a number would still
      // show the text of the row before.
      value.Bytes = {};
      value.Bits = 0;
      value.Type = slot < data.size() ? data.TypeAt(slot) : varNull;
      if (slot >= data.size() || data.IsNullAt(slot)) {
        value.Kind = TStoredValueEh::svNull;
      } else if (data.IsSignedAt(slot)) {
        value.Kind = TStoredValueEh::svSigned;
        value.Bits = static_cast<UInt64>(data.SignedAt(slot));
      } else if (data.IsFloatAt(slot)) {
        value.Kind = TStoredValueEh::svFloat;
        // The float travels as its bit pattern, not as a converted number, and the reader must
        // cast it back the same way according to Kind.
        value.Bits = std::bit_cast<UInt64>(data.FloatAt(slot));
      } else if (data.IsTextAt(slot)) {
        const std::u16string_view text = data.TextAt(slot);
        value.Kind = TStoredValueEh::svText;
        // The length is in bytes, two for each char16_t, so "abc" gives 6. For the ANSI kind below
        // it is the length of the stored bytes.
        value.Bytes = {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
      } else if (data.IsAnsiAt(slot)) {
        value.Kind = TStoredValueEh::svAnsiText;
        value.Bytes = data.AnsiAt(slot);
      } else {
        value.Kind = TStoredValueEh::svOther;
      }
    }
    each(row, values.data());
  }
  return true;
}

Integer TCustomMemTableEh::InstantReadViewRow() {
  if (FInstantBuffers.empty()) return GetInstantReadCurRow();
  Integer row = FInstantBuffers.back()->RecordNumber;
  // Turns a view row into a row on screen, the reverse of the step in InstantReadEnter. With a new
  // row at 2, the new record (-1) gives 2, view row 1 stays 1 and view row 2 becomes 3.
  if (GetState() == dsInsert) {
    if (row == -1)
      row = FInstantReadCurRowNum;
    else if (row >= FInstantReadCurRowNum)
      ++row;
  }
  return row;
}

Integer TCustomMemTableEh::InstantReadRowCount() {
  if (FRecordsViewUpdating == 0 && FActive) UpdateCursorPos();
  // The row being inserted counts although it is not in the view yet, which matches the numbering
  // of InstantReadViewRow.
  return GetRecordCount() + (GetState() == dsInsert ? 1 : 0);
}

Integer TCustomMemTableEh::InstantReadIndexOfBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return -1;
  return BookmarkToRecNo(bookmark) - 1;
}

Integer TCustomMemTableEh::GetInstantReadCurRow() {
  // Only in browse state is the cursor first brought back to the active record. During an edit or
  // insert the stored number already names the row in work and must stay.
  if (FActive && GetState() == dsBrowse) UpdateCursorPos();
  return FInstantReadCurRowNum;
}

// ---- Record events ----

void TCustomMemTableEh::RegisterEventReceiver(TComponent* receiver) {
  // Registering twice has no effect, so a receiver does not get the same event twice.
  if (std::find(FEventReceivers.begin(), FEventReceivers.end(), receiver) != FEventReceivers.end()) return;
  FEventReceivers.push_back(receiver);
  receiver->FreeNotification(this);
}

void TCustomMemTableEh::UnregisterEventReceiver(TComponent* receiver) {
  FEventReceivers.erase(std::remove(FEventReceivers.begin(), FEventReceivers.end(), receiver),
                        FEventReceivers.end());
}

void TCustomMemTableEh::MTViewDataEvent(Integer rowNum, TMTViewEventTypeEh event, Integer oldRowNum) {
  if (!FActive) return;
  if (ControlsDisabled()) {
    // While controls are disabled events are not sent but condensed. A single one is kept as it
    // is; a second or later one turns the stored event into a general "data changed", since one
    // slot cannot describe several changes. DataEvent sends it once the controls are enabled
    // again.
    FMTViewDataEventInactiveCount = std::min<Integer>(FMTViewDataEventInactiveCount + 1, 2);
    if (FMTViewDataEventInactiveCount == 1) {
      FInactiveEventRowNum = rowNum;
      FInactiveEvent = event;
      FInactiveEventOldRowNum = oldRowNum;
    } else {
      FInactiveEventRowNum = -1;
      FInactiveEvent = mtViewDataChangedEh;
      FInactiveEventOldRowNum = -1;
    }
    return;
  }
  FMTViewDataEventInactiveCount = 0;
  // Works on a copy, because a receiver may register or unregister itself or another while
  // handling the event, which would invalidate the iteration.
  auto receivers = FEventReceivers;
  for (TComponent* receiver : receivers)
    if (auto* r = dynamic_cast<IMTEventReceiverEh*>(receiver)) r->MTEvent(rowNum, event, oldRowNum);
  // A row arriving at or above the pending new row pushes that row down. With the new row at 2, an
  // insert reported at row 1 moves it to 3, so the closing delete event names the right row.
  if (FStateInsert && FStateInsertRowNum >= rowNum && event == mtRowInsertedEh) ++FStateInsertRowNum;
}

Integer TCustomMemTableEh::AdjustRow(Integer row) const {
  // The view does not know the row being inserted, so its indexes from that row on are one too
  // small for the receivers. With the new row at 2, view row 2 is reported as 3 and view row 1 as
  // 1.
  return FStateInsert && row >= FInstantReadCurRowNum ? row + 1 : row;
}

void TCustomMemTableEh::ViewDataEventHandler(TMemoryRecordEh*, Integer index,
                                             TRecordsListNotification action) {
  if (!FActive) return;
  switch (action) {
    case rlnRecAddedEh:
      MTViewDataEvent(AdjustRow(index), mtRowInsertedEh, -1);
      break;
    case rlnRecChangedEh:
      MTViewDataEvent(AdjustRow(index), mtRowChangedEh, -1);
      break;
    case rlnRecDeletedEh:
      MTViewDataEvent(AdjustRow(index), mtRowDeletedEh, -1);
      break;
    case rlnListChangedEh:
      MTViewDataEvent(-1, mtViewDataChangedEh, -1);
      break;
    default:
      return;
  }
  // The event goes to the receivers first and the framework's buffers follow. Inside a bracketed
  // update this only sets the flag.
  Resync({});
}

void TCustomMemTableEh::ViewRecordMovedHandler(TMemoryRecordEh*, Integer oldIndex, Integer newIndex) {
  // The record being posted moved: its row goes with it, so that reading rows during the events
  // shows the edited values at its new row and the moved-over record at the old one.
  if (GetState() == dsEdit && FInstantReadCurRowNum == oldIndex) FInstantReadCurRowNum = newIndex;
  if (FActive && !ControlsDisabled()) MTViewDataEvent(AdjustRow(newIndex), mtRowMovedEh, AdjustRow(oldIndex));
}

void TCustomMemTableEh::DataEvent(TDataEvent event, NativeInt info) {
  // The first event after the controls are enabled delivers what was condensed meanwhile. The
  // counter is cleared first, so the stored event counts as delivered.
  if (FActive && !ControlsDisabled() && FMTViewDataEventInactiveCount > 0) {
    FMTViewDataEventInactiveCount = 0;
    MTViewDataEvent(FInactiveEventRowNum, FInactiveEvent, FInactiveEventOldRowNum);
  }
  if (event == deUpdateState) {
    if (GetState() == dsInsert && !FStateInsert) {
      // Receivers are told of a new row as soon as insert state begins, though the view has no
      // record for it. From here on AdjustRow shifts the view's indexes.
      FStateInsert = true;
      Integer row = FInstantReadCurRowNum;
      MTViewDataEvent(row, mtRowInsertedEh, -1);
      // Set after the event, because MTViewDataEvent moves FStateInsertRowNum on an insert at or
      // above it and the row's own event must not count.
      FStateInsertRowNum = row;
    } else if (GetState() == dsBrowse && FStateInsert) {
      // The placeholder row is removed after a post as well as after a cancel, since a posted
      // record is announced by the view itself. If the new row was 2 and the view adds the record
      // at 2, the event said 3; deleting row 2 then brings the record to 2.
      FStateInsert = false;
      if (FRecordsView->GetViewAsTreeList())
        MTViewDataEvent(-1, mtViewDataChangedEh, -1);
      else
        MTViewDataEvent(FStateInsertRowNum, mtRowDeletedEh, -1);
      FStateInsertRowNum = -1;
    }
  } else if (event == deFieldListChange && FActive) {
    FRecordsView->GetAggregates()->Reset();
  }
  if (event == deUpdateState && FAggregatesPending && GetActive()) {
    FAggregatesPending = false;
    FRecordsView->GetAggregates()->Reset();
  }
  TDataSet::DataEvent(event, info);
  // The first event after opening tells the receivers to reload everything. FOldActive limits this
  // to once per opening.
  if (FActive && !FOldActive) MTViewDataEvent(-1, mtViewDataChangedEh, -1);
  FOldActive = FActive;
}

void TCustomMemTableEh::MTEnableControls(bool forceUpdateState) {
  if (ControlsDisabled()) {
    // Sent while the controls are still disabled, so it is stored, and whatever was collected
    // before it, the receivers end up with one full refresh.
    MTViewDataEvent(-1, mtViewDataChangedEh, -1);
    if (forceUpdateState) DataEvent(deDisabledStateChange, 0);
  }
  EnableControls();
}

// ---- Field values ----

bool TCustomMemTableEh::BufferValue(TField* field, Variant& value) {
  TMTRecBuf* buf = GetActiveRecBuf();
  if (!buf) return false;
  Integer index = DataIndexOf(field);
  if (index < 0) return false;
  // The old-value state is how a field asks for the value before the change; the same call then
  // has to read the record's old data.
  value = GetState() == dsOldValue ? buf->GetOldValue(index) : buf->GetValue(index);
  if (OnGetFieldValue) OnGetFieldValue(this, field, value);
  // The test comes after the handler, so a handler can fill in a Null or hide a value, and false
  // tells the field that it is null.
  return !VarIsEmptyOrNull(value);
}

// The stored value of the common kinds written straight into the field's buffer, as VariantToFieldBuffer
// would write it, without a Variant and, for a text, without a String: a pass over many records (an
// export, a filter) reads each value this way. False when the value takes the general road.
bool TCustomMemTableEh::StoredFieldData(TField* field, void* buffer, bool& found) {
  // A handler or a request for old values needs the Variant way through BufferValue. So does a
  // buffer with values of its own, tested next: only a row still reading through to its record has
  // compact storage to read from.
  if (OnGetFieldValue || GetState() == dsOldValue) return false;
  TMTRecBuf* buf = GetActiveRecBuf();
  if (!buf || !buf->UseMemRec || !buf->MemRec) return false;
  const Integer index = DataIndexOf(field);
  const TRecValuesEh& data = buf->MemRec->GetData();
  if (index < 0 || static_cast<size_t>(index) >= data.size() || data.IsBoxedAt(static_cast<size_t>(index)))
    return false;
  const auto at = static_cast<size_t>(index);
  found = !data.IsNullAt(at);
  // Without a buffer the caller only wants to know whether there is a value, so the field type
  // does not matter.
  if (!found || !buffer) return true;
  switch (field->GetDataType()) {
    case ftInteger:
    case ftAutoInc:
      // A value stored wider than 32 bits is not cut down here but left to the general conversion.
      if (!data.IsInt32At(at)) return false;
      *static_cast<Integer*>(buffer) = static_cast<Integer>(data.SignedAt(at));
      return true;
    case ftLargeint:
      if (!data.IsSignedAt(at)) return false;
      *static_cast<Int64*>(buffer) = data.SignedAt(at);
      return true;
    case ftFloat:
    case ftCurrency:
      if (!data.IsFloatAt(at)) return false;
      *static_cast<double*>(buffer) = data.FloatAt(at);
      return true;
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (!data.IsFloatAt(at)) return false;
      const TDateTime value = data.FloatAt(at);
      DataConvert(field, &value, buffer, true);
      return true;
    }
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid: {
      const auto capacity = static_cast<size_t>(std::max(field->GetSize(), 0));
      auto* out = static_cast<Char*>(buffer);
      if (data.IsTextAt(at)) {
        // The buffer has room for the field's size plus a terminator. With size 3, "abcd" gives
        // "abc" and a zero; clearing the whole buffer first provides the terminator and leaves no
        // remains of an earlier value.
        const std::u16string_view text = data.TextAt(at).substr(0, capacity);
        std::memset(out, 0, (capacity + 1) * sizeof(Char));
        std::memcpy(out, text.data(), text.size() * sizeof(Char));
        return true;
      }
      if (!data.IsAnsiAt(at)) return false;
      // A byte without a character takes the general road, which says so.
      const std::string_view bytes = data.AnsiAt(at);
      std::memset(out, 0, (capacity + 1) * sizeof(Char));
      // Stored bytes longer than the field are not cut here. Whatever was already written is of no
      // account, because GetFieldData then fills the buffer by the general way.
      if (bytes.size() > capacity) return false;
      return DecodeCp1251(bytes, out);
    }
    default:
      return false;
  }
}

bool TCustomMemTableEh::GetFieldData(TField* field, void* buffer) {
  if (bool found = false; StoredFieldData(field, buffer, found)) return found;
  Variant value;
  if (!BufferValue(field, value)) return false;
  if (buffer) VariantToFieldBuffer(field, value, buffer, true);
  return true;
}

bool TCustomMemTableEh::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  // The native form of a date and time keeps milliseconds; the stored value may hold a server's microseconds.
  if (nativeFormat || !buffer || field->GetDataType() != ftDateTime || field->GetFieldKind() != fkData)
    return TDataSet::GetFieldData(field, buffer, nativeFormat);
  Variant value;
  if (!BufferValue(field, value)) return false;
  VariantToFieldBuffer(field, value, buffer, false);
  return true;
}

void TCustomMemTableEh::SetFieldData(TField* field, const void* buffer) {
  // True skips the instant-read buffers: reads may be looking at another row, but a write belongs
  // to the record in edit.
  TMTRecBuf* buf = GetActiveRecBuf(true);
  if (!buf) return;
  CommitFieldValue(field, buf, buffer ? FieldBufferToVariant(field, buffer, true) : Variant::Null());
}

void TCustomMemTableEh::CommitFieldValue(TField* field, TMTRecBuf* buffer, Variant value) {
  Integer index = DataIndexOf(field);
  if (index < 0) return;
  // The value is checked before the handler runs, so the handler receives one that passed the
  // check, and what it leaves in value is what goes into the buffer.
  CheckFieldDataVarValue(field, value);
  if (OnSetFieldValue) OnSetFieldValue(this, field, value);
  buffer->SetValue(index, value);
}

bool TCustomMemTableEh::GetFieldValue(TField* field, Variant& value) {
  value = Variant::Null();
  TMTRecBuf* buf = GetActiveRecBuf();
  if (!buf) return false;
  Variant v = buf->GetValue(DataIndexOf(field));
  if (OnGetFieldValue) OnGetFieldValue(this, field, v);
  if (VarIsNull(v)) return false;
  value = v;
  return true;
}

String TCustomMemTableEh::GetFieldDisplayText(TField* field) {
  // An application's own text handler goes first. Otherwise text and memo fields show their stored
  // text, and the remaining types use the field's formatting.
  if (field->OnGetText) return field->GetDisplayText();
  switch (field->GetDataType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo: {
      TMTRecBuf* buf = GetActiveRecBuf();
      Variant v = buf ? buf->GetValue(DataIndexOf(field)) : Variant::Null();
      return VarIsEmptyOrNull(v) ? String() : VarToStr(v);
    }
    default:
      return field->GetDisplayText();
  }
}

void TCustomMemTableEh::GetFieldDataAsObject(TField* field, TObject*& value) {
  value = nullptr;
  Variant v;
  if (GetFieldValue(field, v)) value = RefObjectFromVariantEh(v);
}

void TCustomMemTableEh::SetFieldDataAsObject(TField* field, TObject* value) {
  TDataSetState s = GetState();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter &&
      s != dsNewValue && s != dsInternalCalc)
    DatabaseError(SNotEditing, this);
  TMTRecBuf* buf = GetActiveRecBuf(true);
  if (!buf) return;
  Variant v = Variant::Null();
  if (value) RefObjectToVariantEh(value, v);
  if (OnSetFieldValue) OnSetFieldValue(this, field, v);
  buf->SetValue(DataIndexOf(field), v);
  // In the calculation, filter and new-value states the buffer is only being filled in, so no
  // field-change event is raised.
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue && s != dsInternalCalc)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field));
}

// ---- Editing ----

void TCustomMemTableEh::InternalInsert() {
  FInsertStarting = false;
  TMTRecBuf* buffer = RecBuf(ActiveBuffer());
  // An insert before an existing row needs no preparation. Only an append, whose buffer carries
  // the end-of-file flag, goes on from here.
  if (buffer->BookmarkFlag != bfEOF) return;
  if (FDataDriver && !FDataDriver->GetProviderEOF()) {
    // The move to the end read nothing: the cursor goes back to the last record read.
    FRecordPos = FRecordsView->Count() - 1;
    FInstantReadCurRowNum = std::max<Integer>(FRecordPos, 0);
    Resync({});
    throw Exception(u"Attempt to append a record before all records have been read from DataDriver.");
  }
  FInstantReadCurRowNum = FRecordsView->Count();
}

void TCustomMemTableEh::DoBeforeInsert() {
  TDataSet::DoBeforeInsert();
  // Set after the inherited call, so that a handler which aborts the insert leaves the flag off.
  // InternalLast or InternalInsert clears it again.
  FInsertStarting = true;
}

void TCustomMemTableEh::DoBeforeScroll() {
  // A handler that refuses the scroll ends the insert before the move to the end.
  const bool starting = std::exchange(FInsertStarting, false);
  TDataSet::DoBeforeScroll();
  // Reached only when the handlers return normally. If one throws, the flag stays off and the next
  // ordinary move to the last row reads the driver to its end.
  FInsertStarting = starting;
}

void TCustomMemTableEh::DoOnNewRecord() {
  // Later steps win over earlier ones: default expressions first, then the link to the master, and
  // last the inherited call with the application's handler, which can still change either.
  for (TField* field : GetFields()->List())
    if (!field->GetDefaultExpression().empty() && field->GetCanModify())
      field->SetAsString(field->GetDefaultExpression());
  if (FDetailMode && GetMasterSource() && GetMasterSource()->GetDataSet()) {
    std::vector<TField*> detail = GetFieldList(FDetailFields);
    const std::vector<TField*>& master = FMasterDataLink->GetFields();
    // Detail and master fields are paired by position; if one list is longer, its surplus fields
    // are left alone.
    for (size_t i = 0; i < detail.size() && i < master.size(); ++i)
      detail[i]->SetAsVariant(master[i]->GetAsVariant());
  }
  TDataSet::DoOnNewRecord();
}

void TCustomMemTableEh::CopyRecBufToMemRec(TMTRecBuf* buffer, TMemoryRecordEh* rec) {
  if (GetState() == dsFilter) DatabaseError(SNotEditing, this);
  TMTDataStructEh* ds = GetMemTableData()->GetDataStruct();
  // Writes every structure field, not just the changed ones, each converted to the storage type of
  // its column. A buffer shorter than the structure supplies Nulls.
  for (Integer i = 0; i < ds->GetCount(); ++i)
    rec->SetDataValue(i, dvvValueEh,
                      StoreRecValueEh(buffer->GetValue(i), ds->GetDataField(i)->VarDataType()));
}

void TCustomMemTableEh::InternalPost() {
  TMTRecBuf* buffer = RecBuf(ActiveBuffer());
  if (GetState() == dsInsert) {
    InternalAddRecord(ActiveBuffer(), buffer->BookmarkFlag == bfEOF);
    return;
  }
  TMemoryRecordEh* rec = buffer->MemRec;
  // The record may have left the store while it was being edited, through another table sharing it
  // for instance. Posting into it would change nothing that is shown.
  if (!rec || !rec->GetAttached()) DatabaseError(SRecordNotFound, this);
  BeginRecordsViewUpdate();
  auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
  if (!buffer->UseMemRec) {
    rec->Edit();
    // A refused post (a unique index, a failed immediate apply) leaves the stored record as it was and
    // the dataset in edit state with the user's values.
    auto undo = MakeScopeExit([rec] {
      // Post may already have ended the edit before it failed, so the state is tested and only an
      // edit still open is cancelled.
      if (rec->GetEditState() == resEditEh) rec->Cancel();
    });
    CopyRecBufToMemRec(buffer, rec);
    rec->Post();
    undo.Release();
  }
  MergeAppendedRecords();
  // A changed value can move the record in the sort order, so the cursor follows the record. If
  // the filter now hides it, the cursor keeps its old position.
  Integer row = ViewIndexOf(rec);
  if (row >= 0) FRecordPos = row;
}

void TCustomMemTableEh::MergeAppendedRecords() {
  TRecordsListEh* list = GetMemTableData()->GetRecordsList();
  if (!list->GetCachedUpdates()) list->MergeAppended();
}

void TCustomMemTableEh::InternalAddRecord(TRecordBuffer buffer, bool append) {
  TMTRecBuf* buf = RecBuf(buffer);
  BeginRecordsViewUpdate();
  auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
  TMemoryRecordEh* rec = FRecordsView->NewRecord();
  // Until the list has taken the record nobody else owns it, so a failure while copying or adding
  // must free it. Once attached it belongs to the list and must not be deleted here.
  auto dropRec = MakeScopeExit([rec] {
    if (!rec->GetAttached()) delete rec;
  });
  CopyRecBufToMemRec(buf, rec);
  // An empty view has no row to insert in front of, so that case adds at the end too.
  if (append || FRecordsView->Count() == 0)
    FRecordsView->AddRecord(rec);
  else
    FRecordsView->InsertRecord(std::max<Integer>(FRecordPos, 0), rec);
  dropRec.Release();
  // An appended record is only marked. The next post of an edit, insert in the middle or delete
  // goes through MergeAppendedRecords, which merges unless updates are cached.
  if (append)
    rec->GetRecordsList()->MarkAppended(rec);
  else
    MergeAppendedRecords();
  Integer row = ViewIndexOf(rec);
  if (row >= 0) FRecordPos = row;
}

void TCustomMemTableEh::InternalDelete() {
  if (FRecordPos < 0 || FRecordPos >= FRecordsView->Count()) DatabaseError(SRecordNotFound, this);
  BeginRecordsViewUpdate();
  auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
  FRecordsView->DeleteRecord(FRecordPos);
  MergeAppendedRecords();
  // After a delete the same position names the following row. Deleting the last of three rows
  // leaves two and moves the cursor from 2 to 1; deleting the only row leaves -1.
  if (FRecordPos >= FRecordsView->Count()) FRecordPos = FRecordsView->Count() - 1;
}

void TCustomMemTableEh::InternalCancel() {
  TMTRecBuf* buffer = RecBuf(ActiveBuffer());
  if (buffer->MemRec && buffer->MemRec->GetEditState() == resEditEh) buffer->MemRec->Cancel();
  // Reading goes back to the stored record, which drops the typed values without copying anything.
  buffer->UseMemRec = true;
}

namespace {

// The change log keeps the slots of changes undone (a new record deleted again, a record reverted):
// only a record still changed is something to save.
bool HasPendingChanges(TRecordsListEh* list) {
  TObjectListEh* delta = list->GetDeltaList();
  for (Integer i = 0; i < delta->GetCount(); ++i)
    if (auto* rec = static_cast<TMemoryRecordEh*>(delta->Get(i));
        rec && rec->GetUpdateStatus() != usUnmodified)
      return true;
  return false;
}

}  // namespace

void TCustomMemTableEh::InternalRefresh() {
  // Reading again drops every record: changes not yet applied would be lost without a word.
  if (FDataDriver && HasPendingChanges(GetMemTableData()->GetRecordsList()))
    throw EDatabaseError(
        u"В таблице есть несохранённые изменения. Сохраните или отмените их, прежде чем обновлять данные.");
  auto enable = MakeScopeExit([this] { EnableControls(); });
  DisableControls();
  if (FDataDriver) {
    FDataDriver->RefreshReader();
    // Asked for again after the refresh, because the driver may now work with a different reader.
    FDataSetReader = FDataDriver->GetDataReader();
    BeginRecordsViewUpdate();
    auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
    // The records must go before the new read, or the rows read again would stand beside the old
    // ones.
    GetMemTableData()->GetRecordsList()->Clear();
    ReadDriverRecords(FFetchAllOnOpen ? -1 : 1);
  }
  FRecordsView->RefreshFilteredRecsList(false);
  FRecordsView->RefreshFilteredRecsTreeList();
  // The new result may be shorter than the old one; an empty view gives -1.
  FRecordPos = std::min<Integer>(FRecordPos, FRecordsView->Count() - 1);
}

// ---- Cached updates ----

Integer TCustomMemTableEh::InternalApplyUpdates(TMemTableDataEh* memTableData, Integer) {
  if (FDataDriver) return FDataDriver->ApplyUpdates(memTableData);
  FRecordsView->MergeChangeLog();
  return 0;
}

Integer TCustomMemTableEh::ApplyUpdates(Integer maxErrors) {
  CheckActive();
  CheckBrowseMode();
  Integer result = 0;
  {
    // The inner block closes the bracket before the Resync at the end. Inside it that call would
    // merely set the flag and the screen would keep the old rows.
    BeginRecordsViewUpdate();
    auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
    result = InternalApplyUpdates(GetMemTableData(), maxErrors);
  }
  CursorPosChanged();
  FRecordPos = std::min<Integer>(FRecordPos, FRecordsView->Count() - 1);
  Resync({});
  return result;
}

void TCustomMemTableEh::ApplyUpdatesHandler(TMemTableDataEh* memTableData) {
  InternalApplyUpdates(memTableData, -1);
}

void TCustomMemTableEh::CancelUpdates() {
  FRecordsView->CancelUpdates();
  // Cached changes can be dropped on a closed table too; only an open one has a cursor to pull
  // back into range and buffers to refill.
  if (FActive) {
    FRecordPos = std::min<Integer>(FRecordPos, FRecordsView->Count() - 1);
    Resync({});
  }
}

void TCustomMemTableEh::MergeChangeLog() { FRecordsView->MergeChangeLog(); }

bool TCustomMemTableEh::HasCachedChanges() const {
  return GetMemTableData()->GetRecordsList()->HasCachedChanges();
}

void TCustomMemTableEh::RevertRecord() {
  // Unposted values are dropped first, so that what is reverted is the stored record and not an
  // open edit. UpdateCursorPos then makes FRecordPos name the active record.
  Cancel();
  CheckBrowseMode();
  UpdateCursorPos();
  if (FRecordsView->Count() == 0) throw Exception(u"There are no records.");
  if (!FRecordsView->GetViewAsTreeList()) FRecordsView->RevertRecord(FRecordPos);
  Resync({});
}

void TCustomMemTableEh::RefreshRecord() {
  CheckActive();
  if (!FDataDriver || FRecordsView->Count() == 0) return;
  // FRecordPos may be ahead of the active record after the framework has filled its buffers, so
  // the two are matched before the row is used.
  UpdateCursorPos();
  FDataDriver->RefreshRecord(FRecordsView->GetRec(FRecordPos));
  Resync({});
}

TUpdateStatus TCustomMemTableEh::UpdateStatus() {
  CheckActive();
  Integer recNo = GetRecNo();
  // Covers a record being inserted as well: GetRecNo gives -1 for it, and no stored record exists
  // to ask.
  if (recNo < 1) return usUnmodified;
  return FRecordsView->GetRec(recNo - 1)->GetUpdateStatus();
}

TUpdateErrorEh* TCustomMemTableEh::GetUpdateError() {
  CheckActive();
  TMTRecBuf* buffer = GetActiveRecBuf();
  if (!buffer || !buffer->MemRec) return nullptr;
  return buffer->MemRec->GetUpdateError();
}

Integer TCustomMemTableEh::FetchRecordsHandler(Integer count) { return ReadDriverRecords(count); }

Integer TCustomMemTableEh::ReadDriverRecords(Integer count) {
  if (!FDataDriver) return 0;
  Integer before = FRecordsView->Count();
  Integer result = FDataDriver->ReadData(GetMemTableData(), count);
  // The filter may hide what was read, so reading goes on one record at a time until the view has
  // grown by count or the driver is done. With 10 rows and count 1, a hidden record leaves 10,
  // another is read, and the result is 2 for one new row. A count of -1 skips the loop.
  while (count > 0 && !FDataDriver->GetProviderEOF() && FRecordsView->Count() < before + count)
    result += FDataDriver->ReadData(GetMemTableData(), 1);
  return result;
}

Integer TCustomMemTableEh::FetchRecords(Integer count) {
  if (!FActive) return 0;
  BeginRecordsViewUpdate();
  Integer read = 0;
  // The guard looks at read when it runs, not when it is made, so the resync happens only if
  // records came in, and not when the fetch throws.
  auto close = MakeScopeExit([&] { EndRecordsViewUpdate(read > 0); });
  read = GetMemTableData()->FetchRecords(count);
  return read;
}

void TCustomMemTableEh::DriverStructChanged() { DataEvent(dePropertyChange, 0); }

void TCustomMemTableEh::DetachDataDriver() {
  if (FDataDriver) {
    FDataDriver->SetDataDriverConsumer(nullptr);
    FDataDriver->RemoveFreeNotification(this);
  }
  FDataDriver = nullptr;
}

void TCustomMemTableEh::SetDataDriver(TDataDriverEh* value) {
  if (value == FDataDriver) return;
  // A table works either on its own store fed by a driver or on another table's store, not on
  // both, because opening with a driver clears the records.
  if (value && FExternalMemData)
    throw Exception(u"Assigning to DataDriver is not allowed if ExternalMemData is assigned");
  DetachDataDriver();
  if (!value) {
    FRecordsView->OnApplyUpdates = nullptr;
    return;
  }
  FDataDriver = value;
  // A driver serves one consumer. The former table must let go before this one is registered,
  // because its release sets the driver's consumer to null and would otherwise wipe out the new
  // link.
  if (auto* other = dynamic_cast<TCustomMemTableEh*>(value->GetDataDriverConsumer()))
    if (other != this) other->SetDataDriver(nullptr);
  value->SetDataDriverConsumer(this);
  DriverStructChanged();
  FRecordsView->OnApplyUpdates =
      TRecordsListApplyUpdatesEventEh(this, &TCustomMemTableEh::ApplyUpdatesHandler);
  value->FreeNotification(this);
}

// ---- Class registration ----

void TMemTableTreeListEh::Published(TPropBuilder<TMemTableTreeListEh>& p) {
  using T = TMemTableTreeListEh;
  p.Bool(u"Active", &T::GetActive, &T::SetActive).Default(false);
  p.Bool(u"DefaultNodeExpanded", &T::GetDefaultNodeExpanded, &T::SetDefaultNodeExpanded).Default(false);
  p.Bool(u"DefaultNodeHasChildren", &T::GetDefaultNodeHasChildren, &T::SetDefaultNodeHasChildren)
      .Default(false);
  p.Bool(u"FilterNodeIfParentVisible", &T::GetFilterNodeIfParentVisible, &T::SetFilterNodeIfParentVisible)
      .Default(true);
  p.Bool(u"FullBuildCheck", &T::GetFullBuildCheck, &T::SetFullBuildCheck).Default(true);
  p.Str(u"KeyFieldName", &T::GetKeyFieldName, &T::SetKeyFieldName);
  p.Str(u"RefParentFieldName", &T::GetRefParentFieldName, &T::SetRefParentFieldName);
}

void TMemTableEh::Published(TPropBuilder<TMemTableEh>& p) {
  using T = TMemTableEh;
  static const TTypeInfo sideType = TTypeInfo::Enum(
      u"TMasterDetailSideEh", {u"mdsOnSelfEh", u"mdsOnProviderEh", u"mdsOnSelfAfterProviderEh"});
  static const TTypeInfo optionType =
      TTypeInfo::Enum(u"TMemTableOptionEh", {u"mtoPersistentStructEh", u"mtoTextFieldsCaseInsensitive"});
  static const TTypeInfo optionsType = TTypeInfo::Set(u"TMemTableOptionsEh", &optionType);
  // Field and index definitions share this test, so both are stored only while StoreDefs is on.
  auto storedDefs = std::function<bool(const TObject*)>(
      [](const TObject* o) { return static_cast<const T*>(o)->GetStoreDefs(); });
  p.Bool(u"AggregatesActive", &T::GetAggregatesActive, &T::SetAggregatesActive).Default(false);
  p.Object(u"AutoIncrement", &T::GetAutoIncrement, &T::SetAutoIncrement);
  p.Bool(u"CachedUpdates", &T::GetCachedUpdates, &T::SetCachedUpdates).Default(false);
  p.Str(u"DetailFields", &T::GetDetailFields, &T::SetDetailFields);
  p.Object(u"ExternalMemData", &T::GetExternalMemData, &T::SetExternalMemData);
  p.Object(
       u"FieldDefs", [](const T* t) { return t->GetFieldDefs(); },
       [](T* t, TFieldDefs* value) { t->GetFieldDefs()->Assign(value); })
      .Stored(storedDefs);
  p.Bool(u"FetchAllOnOpen", &T::GetFetchAllOnOpen, &T::SetFetchAllOnOpen).Default(false);
  p.Object(
       u"IndexDefs", [](const T* t) { return t->GetIndexDefs(); },
       [](T* t, TIndexDefs* value) { t->GetIndexDefs()->Assign(value); })
      .Stored(storedDefs);
  p.Enum(u"MasterDetailSide", &sideType, &T::GetMasterDetailSide, &T::SetMasterDetailSide)
      .Default(mdsOnSelfEh);
  p.Str(u"MasterFields", &T::GetMasterFields, &T::SetMasterFields);
  p.Object(u"MasterSource", &T::GetMasterSource, &T::SetMasterSource);
  p.Object(u"Params", &T::GetParams, &T::SetParams);
  p.Object(u"DataDriver", &T::GetDataDriver, &T::SetDataDriver);
  p.Set(u"Options", &optionsType, &T::GetOptions, &T::SetOptions).Default(0);
  p.Bool(u"ReadOnly", &T::GetReadOnly, &T::SetReadOnly).Default(false);
  p.Str(u"SortOrder", &T::GetSortOrder, &T::SetSortOrder);
  p.Bool(u"StoreDefs", &T::GetStoreDefs, &T::SetStoreDefs).Default(false);
  // There is no setter: the tree list object belongs to the table for its whole life, and only its
  // own properties can be changed.
  p.Object(u"TreeList", &T::GetTreeList, nullptr);
  p.Event(u"OnGetFieldValue", &T::OnGetFieldValue, u"TMemTableChangeFieldValueEventEh");
  p.Event(u"OnSetFieldValue", &T::OnSetFieldValue, u"TMemTableChangeFieldValueEventEh");
  p.Event(u"OnRecordsViewTreeNodeExpanding", &T::OnRecordsViewTreeNodeExpanding,
          u"TRecordsViewTreeNodeExpandingEventEh");
  p.Event(u"OnRecordsViewTreeNodeExpanded", &T::OnRecordsViewTreeNodeExpanded,
          u"TRecordsViewTreeNodeExpandedEventEh");
}

void InitializeMemTableEh() {
  // A static local is initialized once, even with several threads calling, so this may be called
  // from many places and each class is still registered a single time.
  static const bool done = [] {
    RegisterClass(TMemTableEh::StaticClass());
    RegisterClass(TDataDriverEh::StaticClass());
    RegisterClass(TCustomSQLDataDriverEh::StaticClass());
    RegisterClass(TADODataDriverEh::StaticClass());
    return true;
  }();
  (void)done;
}
