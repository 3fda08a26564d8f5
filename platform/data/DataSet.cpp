// TDataSet: the record-buffer ring, navigation, edit states, events and notifications, generic
// searching and filtering over the descendant's cursor.
#include "platform/data/DataSet.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/data/DBFilterExpr.h"
#include "platform/data/DataSource.h"
#include "platform/data/FieldBuffer.h"
#include "platform/data/Params.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// The states in which field values may be written. UpdateRecord, SetFields, ClearFields and
// SetFieldData raise SNotEditing outside them. dsOldValue and dsCurValue are left out, so those
// views of a record can only be read.
bool InWriteMode(TDataSetState state) {
  switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return true;
    default:
      return false;
  }
}

// Kinds whose values live in calcValues_ instead of the descendant's record buffer. fkAggregate is
// not among them, so an aggregate field takes the descendant's GetFieldData path.
bool IsCalcKind(TFieldKind kind) {
  return kind == fkCalculated || kind == fkLookup || kind == fkInternalCalc;
}

// Field types whose stored values convert into each other without loss of meaning: persistent
// fields of one family bind to columns of another member of the same family.
int TypeFamily(TFieldType t) {
  // The numbers only matter for equality: BindFields compares the family of the column with that
  // of the field. So a persistent ftInteger field binds to an ftFloat column (2 and 2) but not to
  // an ftString one (2 and 1).
  switch (t) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid:
      return 1;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
      return 2;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset:
      return 3;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return 4;
    case ftBytes:
    case ftVarBytes:
      return 5;
    default:
      // Gives each remaining type a family of its own, clear of 1 to 5: ftBoolean is 5 in the
      // enum, so its family is 105 and it binds to ftBoolean alone.
      return 100 + static_cast<int>(t);
  }
}

bool IsTextField(const TField* field) { return field->Is<TStringField>() || field->Is<TMemoField>(); }

// Locate's comparison of one field with one key value.
bool KeyMatches(TField* field, const Variant& key, TLocateOptions options) {
  // A null or empty key asks for records where the field is null. From here on a null field
  // matches nothing, so no value has to be invented for it.
  if (VarIsEmptyOrNull(key)) return field->IsNull();
  if (field->IsNull()) return false;
  bool caseInsensitive = options.Contains(loCaseInsensitive);
  bool partial = options.Contains(loPartialKey);
  // Besides text fields, a string key with either option compares as text even on a number. With
  // loPartialKey, the key "12" matches an integer field whose text is "1234", because the value is
  // cut to the key's length first.
  if (IsTextField(field) || (VarIsStr(key) && (caseInsensitive || partial))) {
    String value = field->GetAsString();
    String keyText = VarToStr(key);
    if (partial) {
      if (keyText.size() > value.size()) return false;
      value = value.substr(0, keyText.size());
    }
    return caseInsensitive ? AnsiCompareText(value, keyText) == 0 : value == keyText;
  }
  Variant value = field->GetAsVariant();
  try {
    // Without text options the string key is converted to the field's type, so the comparison
    // follows the value and not its spelling. Date and timestamp fields go through StrToDateTime
    // for the same reason.
    if (VarIsStr(key) && !VarIsStr(value)) {
      if (field->Is<TDateTimeField>() || field->Is<TSQLTimeStampField>())
        return field->GetAsDateTime() == StrToDateTime(VarToStr(key));
      return VarCompareValue(value, VarAsType(key, VarType(value))) == vrEqual;
    }
    return VarCompareValue(value, key) == vrEqual;
  } catch (const Exception&) {
    // A key that cannot be converted to the field's type counts as no match for this record, so
    // the scan goes on instead of ending in a conversion error.
    return false;
  }
}

}  // namespace

// One counter per thread, returned by reference so that code running a lookup can raise and lower
// it. CalculateFields skips lookup fields while it is not zero.
int& LookupNesting() {
  thread_local int depth = 0;
  return depth;
}

// ======================= Errors =======================

void DatabaseError(const String& message, const TComponent* component) {
  // A named component is put in front of the text, as in "Orders: message"; without a component or
  // a name the message stands alone.
  if (component && !component->GetName().empty())
    throw EDatabaseError(component->GetName() + u": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(const String& format, std::initializer_list<TVarRec> args,
                      const TComponent* component) {
  DatabaseError(Format(format, args), component);
}

// ======================= Construction =======================

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner),
      fields_(std::make_unique<TFields>(this)),
      aggFields_(std::make_unique<TFields>(this)),
      fieldDefs_(std::make_unique<TFieldDefs>(this)),
      indexDefs_(std::make_unique<TIndexDefs>(this)) {}

// Starts a new range of change stamps for this dataset. The shared counter gives each call its own
// block, the first one beginning at kChangeStampBlock and not at 0, so stamps of different
// datasets stay apart as long as a dataset does not run past its block. Relaxed ordering is enough
// because only the uniqueness of the block number matters.
UInt64 TDataSet::NewChangeStampBlock() {
  static std::atomic<UInt64> blocks{0};
  nextChangeStamp_ = (blocks.fetch_add(1, std::memory_order_relaxed) + 1) * kChangeStampBlock;
  return nextChangeStamp_++;
}

TDataSet::~TDataSet() {
  Destroying();
  // The descendant's part is gone: no hook may be called from here. Descendants close in their own
  // destructor; what is left is only our own bookkeeping.
  state_ = dsInactive;
  filterExpr_.reset();
  // Loops over a copy, so a change to dataSources_ during UpdateState cannot invalidate the
  // iteration. The pointer is cleared before UpdateState, so that the source already sees itself
  // without a dataset.
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) {
    source->dataSet_ = nullptr;
    source->UpdateState();
  }
  dataSources_.clear();
  // The fields are only detached here, not deleted. Their back pointers are cleared so that a
  // field outliving the dataset does not keep a dangling dataSet_.
  for (TFields* list : {fields_.get(), aggFields_.get()}) {
    for (TField* field : list->list_) field->dataSet_ = nullptr;
    list->list_.clear();
  }
}

void TDataSet::Published(TPropBuilder<TDataSet>& p) {
  // Static because the set type keeps the address of the enum type, and the property gets the
  // address of the set type; both must outlive this call.
  static const TTypeInfo filterOptionType =
      TTypeInfo::Enum(u"TFilterOption", {u"foCaseInsensitive", u"foNoPartialCompare"});
  static const TTypeInfo filterOptionsType = TTypeInfo::Set(u"TFilterOptions", &filterOptionType);
  p.Bool(u"Active", &TDataSet::GetActive, &TDataSet::SetActive).Default(0);
  p.Bool(u"AutoCalcFields", &TDataSet::GetAutoCalcFields, &TDataSet::SetAutoCalcFields).Default(1);
  p.Str(u"Filter", &TDataSet::GetFilterText, &TDataSet::SetFilterText);
  p.Bool(u"Filtered", &TDataSet::GetFiltered, &TDataSet::SetFiltered).Default(0);
  p.Set(u"FilterOptions", &filterOptionsType, &TDataSet::GetFilterOptions, &TDataSet::SetFilterOptions)
      .Default(0);
  const Char* notify = u"TDataSetNotifyEvent";
  p.Event(u"BeforeOpen", &TDataSet::BeforeOpen, notify);
  p.Event(u"AfterOpen", &TDataSet::AfterOpen, notify);
  p.Event(u"BeforeClose", &TDataSet::BeforeClose, notify);
  p.Event(u"AfterClose", &TDataSet::AfterClose, notify);
  p.Event(u"BeforeInsert", &TDataSet::BeforeInsert, notify);
  p.Event(u"AfterInsert", &TDataSet::AfterInsert, notify);
  p.Event(u"BeforeEdit", &TDataSet::BeforeEdit, notify);
  p.Event(u"AfterEdit", &TDataSet::AfterEdit, notify);
  p.Event(u"BeforePost", &TDataSet::BeforePost, notify);
  p.Event(u"AfterPost", &TDataSet::AfterPost, notify);
  p.Event(u"BeforeCancel", &TDataSet::BeforeCancel, notify);
  p.Event(u"AfterCancel", &TDataSet::AfterCancel, notify);
  p.Event(u"BeforeDelete", &TDataSet::BeforeDelete, notify);
  p.Event(u"AfterDelete", &TDataSet::AfterDelete, notify);
  p.Event(u"BeforeScroll", &TDataSet::BeforeScroll, notify);
  p.Event(u"AfterScroll", &TDataSet::AfterScroll, notify);
  p.Event(u"BeforeRefresh", &TDataSet::BeforeRefresh, notify);
  p.Event(u"AfterRefresh", &TDataSet::AfterRefresh, notify);
  p.Event(u"OnCalcFields", &TDataSet::OnCalcFields, notify);
  p.Event(u"OnNewRecord", &TDataSet::OnNewRecord, notify);
  p.Event(u"OnFilterRecord", &TDataSet::OnFilterRecord, u"TFilterRecordEvent");
  p.Event(u"OnPostError", &TDataSet::OnPostError, u"TDataSetErrorEvent");
  p.Event(u"OnDeleteError", &TDataSet::OnDeleteError, u"TDataSetErrorEvent");
  p.Event(u"OnEditError", &TDataSet::OnEditError, u"TDataSetErrorEvent");
}

// Reports only fields that root owns, such as those placed on a form. Fields owned by the dataset,
// which DestroyFields deletes at close, are left out unless root is the dataset itself.
void TDataSet::GetChildren(const TGetChildProc& proc, TComponent* root) {
  for (TField* field : fields_->List())
    if (field->GetOwner() == root) proc(field);
  for (TField* field : aggFields_->List())
    if (field->GetOwner() == root) proc(field);
}

// Carries out the activation that SetActive put off while the component was being streamed. The
// inherited Loaded has to come first: it ends the loading state, and as long as that lasts
// SetActive would merely store the value again.
void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    streamedActive_ = false;
    SetActive(true);
  }
}

// Drops a data source that is being destroyed, so that SendToDataSources and UpdateBufferCount do
// not follow a dead pointer. AddDataSource registers for this notice.
void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  auto it = std::find(dataSources_.begin(), dataSources_.end(), component);
  if (it != dataSources_.end()) dataSources_.erase(it);
}

// ======================= Opening and closing =======================

bool TDataSet::GetActive() const { return state_ != dsInactive && state_ != dsOpening; }

// Tests for dsInactive alone, so dsOpening passes here although GetActive still answers false in
// it. CheckInactive refuses dsOpening likewise.
void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError(SDataSetOpen, this);
}

// Opening runs BeforeOpen, the cursor, dsBrowse, then AfterOpen; closing mirrors it. If the open
// fails, whatever it had built is torn down, the state never reaches dsBrowse and the open's
// exception goes to the caller.
void TDataSet::SetActive(bool value) {
  // While properties are being streamed, others the open depends on may not have been read yet.
  // The value is kept and Loaded acts on it.
  if (GetComponentState().Contains(csReading) || GetComponentState().Contains(csLoading)) {
    streamedActive_ = value;
    return;
  }
  if (value == GetActive()) return;
  bool destroying = GetComponentState().Contains(csDestroying);
  if (value) {
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // Closing what the failed open left is best effort: the open's failure is the one the caller must
      // see, and a close that fails behind it only repeats it.
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    // A scroll is reported only if there is a record to have scrolled to.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!destroying) DoBeforeClose();
    // The state changes before the cursor goes, so data sources hear deUpdateState and see a
    // closed dataset while the buffers still exist. During destruction the two close events around
    // this are left out.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) DoAfterClose();
  }
}

// Builds the open dataset in dependent steps: cursor, field definitions, fields, binding, filter,
// buffers. With infoQuery only the definitions are filled, and no fields or buffers are touched.
void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    InternalInitFieldDefs();
    return;
  }
  // Decided before InternalOpen, so fields the open itself creates count as default fields and
  // CloseCursor destroys them. One persistent field is enough to turn automatic creation off.
  defaultFields_ = fields_->GetCount() == 0;
  fieldsCreatedByOpen_ = false;
  fieldsBound_ = false;
  InternalOpen();
  // A descendant may have bound the fields within InternalOpen; then definitions, creation and
  // binding are not done a second time.
  if (!fieldsBound_) {
    InitFieldDefs();
    if (defaultFields_ && fields_->GetCount() == 0) CreateFields();
    BindFields(true);
  }
  // Tells CloseCursor that InternalClose is due. It is set before the filter and the buffers, as
  // both can raise while the cursor is already open.
  internalOpenComplete_ = true;
  // Needs bound fields, because the expression is built against this dataset. A filter that does
  // not parse therefore makes the open fail.
  ActivateFilter();
  ClearBuffers();
  UpdateBufferCount();
  // Reading the first record clears both end flags in ActivateBuffers, so the start has to be
  // marked again. An empty dataset keeps eof_ from ClearBuffers as well and ends up with both
  // flags set.
  bof_ = true;
}

// Undoes OpenCursor. The descendant's calls may raise, so their exception is kept until the
// dataset's own bookkeeping is finished and is rethrown at the end; otherwise fields would stay
// bound to a closed cursor.
void TDataSet::CloseCursor() {
  FreeFieldBuffers();
  ClearBuffers();
  std::exception_ptr failure;
  try {
    // Record buffers go back to the descendant before InternalClose, while the cursor they were
    // allocated for is still there.
    SetBufListSize(0);
    ReleaseScratchBuffer();
    // IsCursorOpen covers an open that failed halfway: the cursor exists, though the flag was
    // never set.
    if (internalOpenComplete_ || IsCursorOpen()) InternalClose();
  } catch (...) {
    failure = std::current_exception();
  }
  internalOpenComplete_ = false;
  calcValues_.clear();
  filterExpr_.reset();
  BindFields(false);
  if (defaultFields_) DestroyFields();
  if (failure) std::rethrow_exception(failure);
}

void TDataSet::InitFieldDefs() {
  // The definitions are read once and then reused until something clears the updated flag. The
  // flag is set after the read, so a read that raises is tried again next time.
  if (fieldDefs_->GetUpdated()) return;
  InternalInitFieldDefs();
  fieldDefs_->SetUpdated(true);
}

void TDataSet::SetFieldDefs(TFieldDefs* value) { fieldDefs_->Assign(value); }

void TDataSet::CreateFields() {
  Touch();
  for (int i = 0; i < fieldDefs_->GetCount(); ++i) {
    TFieldDef* def = fieldDefs_->GetItem(i);
    // Columns of unknown type and hidden columns stay in fieldDefs_ but get no field, so the field
    // count can be lower than the definition count.
    if (def->GetDataType() == ftUnknown) continue;
    if (def->GetAttributes().Contains(faHiddenCol)) continue;
    def->CreateField(this);
  }
  fieldsCreatedByOpen_ = true;
}

void TDataSet::DestroyFields() {
  // Collected first, because deleting a field may change the list being walked. Only fields the
  // dataset owns go; persistent fields belong to another owner and remain for the next open.
  std::vector<TField*> doomed;
  for (TField* field : fields_->List())
    if (field->GetOwner() == this) doomed.push_back(field);
  for (TField* field : doomed) delete field;
  Touch();
}

// Binding ties each data field to its column by name and gives it the column's number; unbinding
// makes no checks. fieldsBound_ is set before the checks, so after a mismatch it is already true
// until CloseCursor, which SetActive runs for the failed open, resets it.
void TDataSet::BindFields(bool binding) {
  fieldsBound_ = binding;
  Touch();
  for (TField* field : fields_->List()) {
    if (binding && field->GetFieldKind() == fkData) {
      TFieldDef* def = fieldDefs_->Find(field->GetFieldName());
      if (!def) DatabaseErrorFmt(SFieldNotFound, {field->GetDisplayName()}, this);
      if (TypeFamily(def->GetDataType()) != TypeFamily(field->GetDataType()))
        DatabaseErrorFmt(
            SFieldTypeMismatch,
            {field->GetDisplayName(), FieldTypeName(field->GetDataType()), FieldTypeName(def->GetDataType())},
            this);
      field->SetFieldNo(def->GetFieldNo());
    } else if (binding && field->GetFieldKind() != fkAggregate) {
      // Calculated and lookup fields have no column, which number 0 expresses. Aggregates keep the
      // number they have.
      field->SetFieldNo(0);
    }
    field->Bind(binding);
  }
}

TClass TDataSet::GetFieldClass(TFieldType fieldType) const { return DefaultFieldClass(fieldType); }

// ======================= Buffers =======================

TRecordBuffer TDataSet::ActiveBuffer() const {
  // Answers the buffer at activeRecord_ even if recordCount_ is 0; callers that need a real record
  // test IsEmpty. Null means that no buffers are allocated.
  if (bufferCount_ == 0 || activeRecord_ >= static_cast<int>(buffers_.size())) return nullptr;
  return buffers_[activeRecord_];
}

TRecordBuffer TDataSet::GetActiveRecordBuffer() const {
  // Decides which record field reads and calculated values refer to. The temporary states redirect
  // them: calculation to calcBuffer_, filtering and searching to filterBuffer_. A null result
  // makes GetFieldData report the field as null, as it does when browsing an empty dataset.
  switch (state_) {
    case dsBrowse:
    case dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsOldValue:
    case dsCurValue:
    case dsSetKey:
      return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
      return calcBuffer_;
    case dsFilter:
      return filterBuffer_;
    default:
      return nullptr;
  }
}

void TDataSet::SetBufListSize(int value) {
  if (value < 0) value = 0;
  int have = static_cast<int>(buffers_.size());
  // One buffer more than there are visible rows: 5 rows take 6 buffers. The extra one, at index
  // recordCount_ when the window is full, receives the next record before any visible row has to
  // give way. A size of 0 frees them all.
  int want = value > 0 ? value + 1 : 0;
  if (want > have) {
    for (int i = have; i < want; ++i) {
      TRecordBuffer buffer = AllocRecordBuffer();
      buffers_.push_back(buffer);
    }
  } else {
    while (static_cast<int>(buffers_.size()) > want) {
      TRecordBuffer buffer = buffers_.back();
      buffers_.pop_back();
      // Calculated values are keyed by buffer address. Left behind, they would turn up under a
      // later buffer that happens to get the same address.
      calcValues_.erase(buffer);
      FreeRecordBuffer(buffer);
    }
  }
  bufferCount_ = value;
  Touch();
}

// Fits the window to the attached link that shows the most rows. Shrinking keeps the active
// record, and every link's first row is shifted along with the rows. Afterwards free rows are
// filled from below and then from above.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // Without links there is still one row, since navigation and field access need an active buffer.
  int wanted = 1;
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_) wanted = std::max(wanted, link->bufferCount_);
  if (wanted == bufferCount_) {
    GetNextRecords();
    return;
  }
  if (recordCount_ > wanted) {
    // Keep the active record: drop rows before it first, then rows after it.
    int delta = activeRecord_ - wanted + 1;
    // With 10 rows, row 7 active and 4 wanted, delta is 4: four rows rotate off the top, the
    // active row becomes 3 and 6 rows remain. The minimum below then cuts these to 4, with the
    // active one last.
    if (delta > 0) {
      for (int i = 0; i < delta; ++i) MoveBuffer(0, static_cast<int>(buffers_.size()) - 1);
      activeRecord_ -= delta;
      Touch();
      recordCount_ -= delta;
      for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->links_) link->firstRecord_ = std::max(0, link->firstRecord_ - delta);
    }
    recordCount_ = std::min(recordCount_, wanted);
  }
  // The rows have moved, so currentRecord_ may name another buffer than the one the cursor stands
  // on. Forgetting it makes the following reads place the cursor anew.
  CursorPosChanged();
  SetBufListSize(wanted);
  GetNextRecords();
  // Each record read here goes in at the top and pushes the others down by one, so the links'
  // first rows must follow by the same number.
  int priors = GetPriorRecords();
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_) link->firstRecord_ += priors;
}

// Moves a pointer, never the record's bytes: with [A, B, C], moving 0 to 2 gives [B, C, A].
// activeRecord_ and currentRecord_ are not adjusted, which is up to the caller.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  TRecordBuffer buffer = buffers_[curIndex];
  buffers_.erase(buffers_.begin() + curIndex);
  buffers_.insert(buffers_.begin() + newIndex, buffer);
  Touch();
}

// Forgets the rows but keeps the buffers for reuse. Both end flags set is how an empty dataset
// looks, and -1 says that the cursor stands on no known row.
void TDataSet::ClearBuffers() {
  Touch();
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

// Makes the record in buffers_[0] the only row. Callers must have placed it there, and those that
// need an end flag set it afterwards.
void TDataSet::ActivateBuffers() {
  Touch();
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Moves the descendant's cursor to the record a row stands for, and does nothing if it is known to
// be there already. currentRecord_ is updated last, so a move that raises is not taken for done.
void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[index];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
    // An inserted row has no record to go to. The cursor goes to the record it was inserted
    // before, or to the end when no such record was noted.
    case bfInserted:
      if (insertOrigin_.empty())
        InternalLast();
      else
        InternalGotoBookmark(insertOrigin_);
      break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

// Reads the record after the last row into the spare buffer. A failed read leaves the rows as they
// were. activeRecord_ is not adjusted, so with a full window it names the following record
// afterwards, and MoveBy sets it itself.
bool TDataSet::GetNextRecord() {
  if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
  TRecordBuffer buffer = buffers_[recordCount_];
  bool ok = GetRecord(buffer, gmNext, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  // FilterAccepts may just have calculated this very buffer to test it; then OnCalcFields is not
  // run a second time for the same record. The mark is used up at once, because buffers are
  // reused.
  if (calcFreshBuffer_ != buffer) GetCalcFields(buffer);
  calcFreshBuffer_ = nullptr;
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
    Touch();
  } else {
    // With three full rows [A, B, C] and D read into the spare, the result is [B, C, D] and A's
    // buffer becomes the new spare.
    MoveBuffer(0, recordCount_);
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

// The counterpart of GetNextRecord at the top of the window; it needs a cursor that can go
// backwards.
bool TDataSet::GetPriorRecord() {
  CheckBiDirectional();
  if (recordCount_ > 0) SetCurrentRecord(0);
  TRecordBuffer buffer = buffers_[recordCount_];
  bool ok = GetRecord(buffer, gmPrior, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (calcFreshBuffer_ != buffer) GetCalcFields(buffer);
  calcFreshBuffer_ = nullptr;
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The spare becomes the first row. While the window has room, count and activeRecord_ both
    // grow, so the same record stays active. In a full window the last row becomes the spare and
    // activeRecord_ keeps its index.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  // Only fills free rows and stops when the window is full, so it never scrolls a row out. The
  // count returned lets callers such as UpdateBufferCount shift their positions.
  int result = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++result;
  return result;
}

int TDataSet::GetPriorRecords() {
  int result = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++result;
  return result;
}

bool TDataSet::IsEmpty() const { return activeRecord_ >= recordCount_; }

void TDataSet::SetBlockReadSize(Integer value) {
  // In dsBlockRead DataEvent holds back scroll and change events, so a long read does not redraw
  // controls. Only dsBrowse switches over; in other states the size is just stored. Leaving the
  // mode resyncs, which sends the change event the sources missed.
  if (value > 0) {
    CheckActive();
    blockReadSize_ = value;
    if (state_ == dsBrowse) SetState(dsBlockRead);
  } else {
    blockReadSize_ = 0;
    if (state_ == dsBlockRead) {
      SetState(dsBrowse);
      Resync({});
    }
  }
}

// ======================= Navigation =======================

void TDataSet::First() {
  // Settles a pending edit before the rows are thrown away, since that may post or cancel the
  // record in them.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  // The scroll events run user code, which may raise.
  TryFinally(
      [&] {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
      },
      [this] {
        // GetNextRecord cleared bof_ when it activated the first row. This part also runs if the
        // read raised, so the sources learn that the old rows are gone.
        bof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

void TDataSet::Last() {
  CheckBiDirectional();
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  TryFinally(
      [&] {
        // Positions behind the last record and fills the window backwards, so the last record
        // becomes the bottom row and stays active while earlier ones are put above it.
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
      },
      [this] {
        eof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

// Moves within the rows where it can and reads records only at the window's edge. The result is
// signed and counts the steps really made: MoveBy(5) with two records left returns 2 and sets
// eof_.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  bof_ = false;
  eof_ = false;
  int oldRecordCount = recordCount_;
  int scrollDistance = 0;
  return TryFinally(
      [&] {
        while (distance > 0) {
          if (activeRecord_ < recordCount_ - 1) {
            ++activeRecord_;
          } else {
            // A read into a window with free rows adds a row; only a full one scrolls. With 3 full
            // rows and the last active, MoveBy(2) reads twice, scrollDistance ends at -2 and the
            // active row stays 2.
            int shift = recordCount_ < bufferCount_ ? 0 : 1;
            if (!GetNextRecord()) {
              eof_ = true;
              break;
            }
            scrollDistance -= shift;
            activeRecord_ = recordCount_ - 1;
          }
          --distance;
          ++result;
        }
        while (distance < 0) {
          if (activeRecord_ > 0) {
            --activeRecord_;
          } else {
            int shift = recordCount_ < bufferCount_ ? 0 : 1;
            if (!GetPriorRecord()) {
              bof_ = true;
              break;
            }
            scrollDistance += shift;
            activeRecord_ = 0;
          }
          ++distance;
          --result;
        }
        return result;
      },
      [&] {
        // A scroll distance describes the change only if the number of rows stayed the same;
        // otherwise the sources are told that the whole set of rows changed.
        if (recordCount_ != oldRecordCount)
          DataEvent(deDataSetChange, 0);
        else
          DataEvent(deDataSetScroll, scrollDistance);
        DoAfterScroll();
      });
}

// Rebuilds the window around the record the cursor stands on, so the caller must have placed the
// cursor first. rmExact insists on that record and raises if it cannot be read. Without it the
// next and then the previous record will do, which is how Delete finds a new active record, and if
// none is left the dataset becomes empty.
void TDataSet::Resync(TResyncMode mode) {
  TRecordBuffer spare = buffers_[recordCount_];
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  GetCalcFields(spare);
  calcFreshBuffer_ = nullptr;
  // The number of rows wanted above the record, taken before ActivateBuffers resets activeRecord_.
  // Centring in 5 rows gives 2; otherwise the record returns to the row that was active.
  int count = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  TryFinally(
      [&] {
        while (count > 0 && GetPriorRecord()) --count;
        // Fills the rows below, then uses rows still free for further records above, as happens
        // near the end of the data.
        GetNextRecords();
        GetPriorRecords();
      },
      [this] { DataEvent(deDataSetChange, 0); });
}

// ======================= Bookmarks =======================

TBookmark TDataSet::GetBookmark() const {
  TBookmark result;
  // Empty in other states, with no record, or on a row that has no stored record yet, such as one
  // being inserted. The cast is needed because the bookmark hooks are not const.
  if ((state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert || state_ == dsBlockRead) && !IsEmpty()) {
    auto* self = const_cast<TDataSet*>(this);
    // The record the fields show: a dataset reading a row in place answers that row's buffer.
    TRecordBuffer buffer = GetActiveRecordBuffer();
    if (buffer && self->GetBookmarkFlag(buffer) == bfCurrent) self->GetBookmarkData(buffer, result);
  }
  return result;
}

// An empty bookmark is ignored, before even a pending edit is touched. With rmExact a record that
// can no longer be read raises instead of landing on a neighbour.
void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
}

// ======================= States =======================

void TDataSet::SetState(TDataSetState value) {
  // The lasting change of state: it resets modified_ and tells the data sources. For a passing
  // change of view use SetTempState, which does neither.
  if (state_ == value) return;
  state_ = value;
  Touch();
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without an event and keeps modified_, while tempDepth_ mutes DataEvent. Each
// call needs its RestoreState with the returned value even when an exception passes, or the
// sources would hear nothing more; the callers here use a scope guard for that.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState old = state_;
  state_ = value;
  Touch();
  ++tempDepth_;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) {
  state_ = value;
  Touch();
  --tempDepth_;
}

void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
}

// Runs an operation on the active record and repeats it as long as the handler answers daRetry.
// The action starts as daFail, so a handler that leaves it alone lets the error through, while
// daAbort ends silently. Only EDatabaseError reaches the handler.
void TDataSet::CheckOperation(TOperationProc operation, const TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& e) {
      if (!errorEvent) throw;
      TDataAction action = daFail;
      errorEvent(this, &e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::FreeFieldBuffers() { oldValues_.clear(); }

// ======================= Editing =======================

void TDataSet::CheckBrowseMode() {
  // Brings the dataset to a settled state before navigation, refresh or a filter change. A record
  // being edited or inserted is posted if modified, otherwise cancelled, so an untouched new
  // record disappears.
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Has to precede the test of modified_: controls hand over their pending input here, and
      // that input may be what modifies the record.
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

// Asks the data sources to write their pending input into the fields.
void TDataSet::UpdateRecord() {
  if (!InWriteMode(state_)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // There is no record to edit in an empty dataset, so Edit starts a new one instead.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  // Runs while the state is still dsBrowse, so if it fails the dataset is not left in dsEdit.
  CheckOperation(&TDataSet::DoInternalEdit, OnEditError);
  // Kept in the order of fields_, because GetStateFieldValue finds an old value by the field's
  // index. Taken after the edit has begun and before the user can change anything.
  oldValues_.clear();
  for (TField* field : fields_->List()) oldValues_.push_back(field->GetAsVariant());
  GetCalcFields(ActiveBuffer());
  calcFreshBuffer_ = nullptr;
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::Insert() { DoInsertAppend(false); }

void TDataSet::Append() { DoInsertAppend(true); }

// Puts an empty record into the window and enters dsInsert; the stored data change only at Post.
// Insert places the row before the active record, Append behind the last one. insertOrigin_
// remembers the record inserted before, for Post, Cancel and the undo path, and stays empty for
// Append.
void TDataSet::DoInsertAppend(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
  insertOrigin_.clear();
  if (!append) {
    if (recordCount_ > 0) {
      TRecordBuffer active = ActiveBuffer();
      if (GetBookmarkFlag(active) == bfCurrent) GetBookmarkData(active, insertOrigin_);
      UpdateCursorPos();
      // The spare takes the active row and pushes the rest down. With rows [A, B], B active and a
      // full window, the result is [A, new] and B's buffer becomes the spare. The record's
      // bookmark had to be taken before this.
      MoveBuffer(recordCount_, activeRecord_);
      CursorPosChanged();
      TRecordBuffer buffer = ActiveBuffer();
      InitRecord(buffer);
      if (recordCount_ < bufferCount_) ++recordCount_;
    } else {
      // No rows to insert between, so the new record takes the first buffer.
      InternalLast();
      CursorPosChanged();
      InitRecord(buffers_[0]);
      recordCount_ = 1;
      activeRecord_ = 0;
    }
  } else {
    ClearBuffers();
    InternalLast();
    GetPriorRecords();
    TRecordBuffer buffer = buffers_[recordCount_];
    InitRecord(buffer);
    // Replaces the bfInserted flag that InitRecord set, so SetCurrentRecord and
    // PositionCursorForPost go to the end for this row.
    SetBookmarkFlag(buffer, bfEOF);
    if (recordCount_ < bufferCount_)
      ++recordCount_;
    else
      MoveBuffer(0, recordCount_);
    // Whether the window grew or its top row was rotated out, the new record is now the last row.
    activeRecord_ = recordCount_ - 1;
    CursorPosChanged();
  }
  InternalInsert();
  bof_ = false;
  eof_ = false;
  // Must come before OnNewRecord, whose handlers fill in fields and may do so only in a write
  // state.
  SetState(dsInsert);
  // Written out rather than guarded: the way back reads the cursor again and may raise, which a scope
  // guard's destructor must not.
  try {
    DoOnNewRecord();
  } catch (...) {
    FreeFieldBuffers();
    SetState(dsBrowse);
    CursorPosChanged();
    if (insertOrigin_.empty())
      InternalLast();
    else
      InternalGotoBookmark(insertOrigin_);
    Resync({});
    throw;
  }
  // Values set in OnNewRecord are defaults, not user input. Resetting the flag lets
  // CheckBrowseMode cancel a record the user never touched.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  // The buffer is a reused one, so the calculated values of the record it held before are cleared
  // as well.
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::PositionCursorForPost() {
  if (state_ != dsInsert) {
    UpdateCursorPos();
    return;
  }
  // The buffer being inserted has no record yet: put the cursor where it goes.
  if (GetBookmarkFlag(ActiveBuffer()) == bfEOF || insertOrigin_.empty())
    InternalLast();
  else
    InternalGotoBookmark(insertOrigin_);
  CursorPosChanged();
}

void TDataSet::InternalPost() {}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) { DatabaseError(SOperationNotSupported, this); }

// Finds the first required data field without a value and puts the focus on it before raising.
// Read-only fields are passed over, since the user could not fill them.
void TDataSet::CheckRequiredFields() {
  for (TField* field : fields_->List()) {
    if (field->GetRequired() && !field->GetReadOnly() && field->GetFieldKind() == fkData && field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {field->GetDisplayName()});
    }
  }
}

// Stores the record being edited or inserted and returns to dsBrowse. If it fails for good, the
// exception leaves before the cleanup, so the state, the old values and the insert position remain
// and the user can correct and post again.
void TDataSet::Post() {
  UpdateRecord();
  // dsSetKey passes the check in UpdateRecord, but has no record to store.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  for (;;) {
    try {
      // Inside the loop, so a retry also starts with the cursor in place.
      PositionCursorForPost();
      DoInternalPost();
      break;
    } catch (EDatabaseError& e) {
      if (!OnPostError) throw;
      TDataAction action = daFail;
      OnPostError(this, &e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
  // The post left the cursor on the posted record, which the active buffer stands for until the resync
  // reads it: a user of the state change who asks for the cursor must not send it back to where the
  // insert began, nor to the end.
  currentRecord_ = activeRecord_;
  FreeFieldBuffers();
  insertOrigin_.clear();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

// Gives up the edit or the new record; in any other state it does nothing. The resync reads the
// stored record again over the changed buffer.
void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  bool inserting = state_ == dsInsert;
  if (inserting) {
    CursorPosChanged();
    if (insertOrigin_.empty()) {
      InternalLast();
    } else {
      try {
        // The record the insert started from may be gone by now; the first record then serves as a
        // position to resync from.
        InternalGotoBookmark(insertOrigin_);
      } catch (const EDatabaseError&) {
        InternalFirst();
      }
    }
  } else {
    UpdateCursorPos();
    InternalCancel();
  }
  // The cursor stays where the cancel put it until the resync reads it (see Post).
  currentRecord_ = activeRecord_;
  FreeFieldBuffers();
  insertOrigin_.clear();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is not stored yet, so deleting it means dropping it with Cancel,
  // without the delete events.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::DoInternalDelete, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  // The cursor is where the deletion left it. The resync takes the record found there, else the
  // next, else the previous, and clears the rows after the last record is deleted.
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::SetFields(std::initializer_list<Variant> values) { SetFields(std::vector<Variant>(values)); }

// Assigns by position, the first value to the first field. Empty and null differ here: an empty
// value leaves its field alone, a null one clears it. Fields beyond the last value keep what they
// have.
void TDataSet::SetFields(const std::vector<Variant>& values) {
  if (!InWriteMode(state_)) DatabaseError(SNotEditing, this);
  for (size_t i = 0; i < values.size(); ++i) {
    const Variant& v = values[i];
    TField* field = fields_->GetField(static_cast<int>(i));
    if (VarIsEmpty(v)) continue;
    if (VarIsNull(v))
      field->Clear();
    else
      field->SetAsVariant(v);
  }
}

// Nothing here cancels on failure: if a value or the post raises, the dataset is still in dsInsert
// and the caller has to post or cancel.
void TDataSet::AppendRecord(std::initializer_list<Variant> values) {
  Append();
  SetFields(values);
  Post();
}

void TDataSet::InsertRecord(std::initializer_list<Variant> values) {
  Insert();
  SetFields(values);
  Post();
}

void TDataSet::ClearFields() {
  if (!InWriteMode(state_)) DatabaseError(SNotEditing, this);
  // Leaves read-only and calculated fields out, as writing them would raise or be overwritten by
  // the next calculation.
  for (TField* field : fields_->List())
    if (field->GetFieldKind() == fkData && !field->GetReadOnly()) field->Clear();
}

// The cursor is put on the active record first, so the descendant can refresh around it; the
// resync then looks for that record or a neighbour.
void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  UpdateCursorPos();
  InternalRefresh();
  CursorPosChanged();
  Resync({});
  DoAfterRefresh();
}

// ======================= Notifications =======================

void TDataSet::DisableControls() {
  // Calls nest, and only the outermost one notes the state and tells the sources. deDataSetChange
  // is the event to be made up for later, unless DataEvent replaces it by deLayoutChange.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
    SendToDataSources(deDisabledStateChange, 1);
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  // A call without a matching DisableControls is ignored, so the count cannot go negative. The
  // last matching call reports a changed state and then one event standing for everything held
  // back, provided the dataset was open before and still is.
  if (disableCount_ == 0) return;
  if (--disableCount_ != 0) return;
  SendToDataSources(deDisabledStateChange, 0);
  if (disableState_ != state_) DataEvent(deUpdateState, 0);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_, 0);
}

void TDataSet::DataEvent(TDataEvent event, NativeInt info) {
  // Every move and change ends in an event, and a descendant that changed its records itself says so
  // by one: the stamp moves here for them all.
  Touch();
  // Comes before the filters below, so modified_ and the calculated fields stay right even while
  // controls are disabled.
  if (event == deFieldChange) AfterFieldChange(reinterpret_cast<TField*>(info));
  if (tempDepth_ > 0) return;
  if (disableCount_ == 0) {
    if (state_ == dsBlockRead && (event == deDataSetScroll || event == deDataSetChange)) return;
    SendToDataSources(event, info);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // While disabled, events are dropped and not queued. A close or a layout change is remembered,
    // because the sources then have to rebuild and not just reread.
    enableEvent_ = deLayoutChange;
  }
}

void TDataSet::AfterFieldChange(TField* field) {
  if (!field) return;
  // Only data and fkInternalCalc fields make the record worth posting; a calculated or lookup
  // field changing alone does not.
  if (field->GetFieldKind() == fkData || field->GetFieldKind() == fkInternalCalc) modified_ = true;
  if (state_ == dsSetKey) return;
  // Recalculates at once, so handlers called by Change below see calculated values that fit the
  // new one. The calculation runs in dsCalcFields, where SetFieldData sends no field event, so
  // this does not call itself.
  if (field->GetFieldKind() == fkData && autoCalcFields_ && CalcFieldsPresent() && ActiveBuffer()) {
    GetCalcFields(ActiveBuffer());
    calcFreshBuffer_ = nullptr;
  }
  field->Change();
}

void TDataSet::SendToDataSources(TDataEvent event, NativeInt info) {
  // Walks a copy and checks each source against the live list, because a handler may detach or
  // destroy a source that has not had its turn.
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
    if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
      source->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* dataSource) {
  dataSources_.push_back(dataSource);
  FreeNotification(dataSource);
  // The new source's links may show more rows than the window holds.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* dataSource) {
  auto it = std::find(dataSources_.begin(), dataSources_.end(), dataSource);
  if (it != dataSources_.end()) dataSources_.erase(it);
  RemoveFreeNotification(dataSource);
}

// Follows the chain from a source to its dataset, to that dataset's own source and so on, to see
// whether it leads back here; used to recognise a circular link. The step limit ends the walk in a
// circle that does not contain this dataset, which gives false.
bool TDataSet::IsLinkedTo(TDataSource* dataSource) const {
  int guard = 0;
  while (dataSource && guard++ < 10000) {
    TDataSet* dataSet = dataSource->GetDataSet();
    if (!dataSet) break;
    if (dataSet == this) return true;
    dataSource = dataSet->GetDataSource();
  }
  return false;
}

// ======================= Calculated fields =======================

bool TDataSet::CalcFieldsPresent() const {
  for (TField* field : fields_->List())
    if (IsCalcKind(field->GetFieldKind())) return true;
  return false;
}

// Finds the field's value for one buffer, adding an empty one the first time. GetFieldData reads
// an empty value as null.
Variant& TDataSet::CalcSlot(TRecordBuffer buffer, TField* field) {
  auto& slots = calcValues_[buffer];
  for (auto& [owner, value] : slots)
    if (owner == field) return value;
  slots.emplace_back(field, Variant());
  return slots.back().second;
}

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  Touch();
  auto it = calcValues_.find(buffer);
  if (it != calcValues_.end()) it->second.clear();
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  // Calculates the record in the given buffer, which need not be a visible row. The previous
  // calcBuffer_ and state come back through the guard even if a handler raises, so calculations
  // can nest.
  if (!buffer || !CalcFieldsPresent()) return;
  TDataSetState saved = SetTempState(dsCalcFields);
  TRecordBuffer savedCalc = calcBuffer_;
  calcBuffer_ = buffer;
  auto restore = MakeScopeExit([&] {
    calcBuffer_ = savedCalc;
    RestoreState(saved);
  });
  CalculateFields(buffer);
  Touch();
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // Starts from nothing, so a field that OnCalcFields does not set is null and does not keep the
  // value of an earlier calculation.
  ClearCalcFields(buffer);
  // Records read while a lookup field searches get no lookup values of their own: a lookup into
  // the same dataset (or two datasets looking each other up) would otherwise never end.
  if (LookupNesting() == 0)
    for (TField* field : fields_->List())
      if (field->GetFieldKind() == fkLookup) field->CalcLookupValue();
  // Runs after the lookups, so the handler can use their values.
  DoOnCalcFields();
}

void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(this);
}

// ======================= Field values =======================

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  // The result says whether the field has a value; false means null. A null buffer asks just that
  // question and copies nothing.
  if (IsCalcKind(field->GetFieldKind())) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (!record) return false;
    const Variant& value = CalcSlot(record, field);
    if (VarIsEmptyOrNull(value)) return false;
    if (buffer) VariantToFieldBuffer(field, value, buffer, nativeFormat);
    return true;
  }
  if (!GetActiveRecordBuffer()) return false;
  if (nativeFormat || !NeedsDataConvert(field->GetDataType()) || !buffer) return GetFieldData(field, buffer);
  // Only dates and times convert; their native buffers take 4 or 8 bytes, so no allocation.
  alignas(8) Byte native[16] = {};
  // Checked before the descendant writes, so a field larger than the local array raises instead of
  // running past its end.
  if (field->GetDataSize() > static_cast<Integer>(sizeof native)) DatabaseError(SInvalidFieldSize, this);
  if (!GetFieldData(field, native)) return false;
  DataConvert(field, native, buffer, false);
  return true;
}

void TDataSet::SetFieldData(TField*, const void*) { DatabaseError(SOperationNotSupported, this); }

void TDataSet::SetFieldMicros(TField* field, Int64 micros) {
  const TDateTime value = MicrosToDateTime(micros);
  field->SetData(&value, false);
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  if (!InWriteMode(state_)) DatabaseError(SNotEditing, this);
  bool calc = IsCalcKind(field->GetFieldKind());
  // InWriteMode lets dsCalcFields through, but there only the calculated values may be set; a
  // handler must not alter the stored record.
  if (state_ == dsCalcFields && !calc) DatabaseError(SNotEditing, this);
  if ((state_ == dsEdit || state_ == dsInsert) && field->GetReadOnly() && field->GetFieldKind() == fkData)
    DatabaseErrorFmt(SFieldReadOnly, {field->GetDisplayName()});
  // Validation comes before the value is stored, so a validator that raises leaves the old value
  // in place. Values the dataset works out itself in the internal states are not validated.
  if (state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue && state_ != dsInternalCalc)
    field->Validate(buffer);
  if (calc) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (!record) DatabaseError(SNotEditing, this);
    CalcSlot(record, field) = buffer ? FieldBufferToVariant(field, buffer, nativeFormat) : Variant();
  } else if (nativeFormat || !NeedsDataConvert(field->GetDataType()) || !buffer) {
    SetFieldData(field, buffer);
  } else {
    // At least 8 bytes, because the native form of a date with time is a double whatever size the
    // field reports.
    std::vector<Byte> native(static_cast<size_t>(std::max(field->GetDataSize(), 8)));
    DataConvert(field, buffer, native.data(), true);
    SetFieldData(field, native.data());
  }
  Touch();
  // In dsEdit, dsInsert and dsSetKey the change is announced, which sets modified_ and
  // recalculates. Announcing it in the internal states would make a calculation look like user
  // input.
  if (state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue && state_ != dsInternalCalc)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field));
}

// Converts between TDateTime and the native forms: a day number for ftDate, milliseconds since
// midnight for ftTime, total milliseconds as a double for ftDateTime. Noon as a time, 0.5, is
// stored as 43200000. Other types are copied byte for byte.
void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
  switch (field->GetDataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (toNative) {
        TDateTime value = *static_cast<const TDateTime*>(source);
        TTimeStamp stamp = DateTimeToTimeStamp(value);
        if (field->GetDataType() == ftDate)
          *static_cast<Integer*>(dest) = stamp.Date;
        else if (field->GetDataType() == ftTime)
          *static_cast<Integer*>(dest) = stamp.Time;
        else
          *static_cast<double*>(dest) = TimeStampToMSecs(stamp);
      } else {
        TTimeStamp stamp{0, 0};
        if (field->GetDataType() == ftDate) {
          stamp.Date = *static_cast<const Integer*>(source);
        } else if (field->GetDataType() == ftTime) {
          // DateDelta is day zero of TDateTime, so a pure time becomes a fraction without a date
          // part: 43200000 gives 0.5 again.
          stamp.Date = DateDelta;
          stamp.Time = *static_cast<const Integer*>(source);
        } else {
          stamp = MSecsToTimeStamp(*static_cast<const double*>(source));
        }
        TDateTime value = 0;
        // A stamp without a day is no valid date and yields 0.
        if (stamp.Date > 0) value = TimeStampToDateTime(stamp);
        *static_cast<TDateTime*>(dest) = value;
      }
      break;
    }
    default:
      std::memcpy(dest, source, static_cast<size_t>(field->GetDataSize()));
      break;
  }
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  switch (state) {
    case dsOldValue:
    case dsCurValue: {
      // A record being inserted has no earlier values, so the old value is null.
      if (state_ == dsInsert) return Null();
      int index = fields_->IndexOf(field);
      // The snapshot taken by Edit is found by the field's index. A field outside it falls through
      // to its present value, as does any field outside an edit, where old and present value are
      // the same.
      if (state_ == dsEdit && index >= 0 && index < static_cast<int>(oldValues_.size())) {
        const Variant& v = oldValues_[index];
        return VarIsEmpty(v) ? Null() : v;
      }
      Variant v = field->GetAsVariant();
      return VarIsEmpty(v) ? Null() : v;
    }
    default: {
      Variant v = field->GetAsVariant();
      return VarIsEmpty(v) ? Null() : v;
    }
  }
}

void TDataSet::SetStateFieldValue(TDataSetState, TField* field, const Variant& value) {
  field->SetAsVariant(value);
}

// ======================= Fields by name =======================

TField* TDataSet::FindField(const String& fieldName) const {
  // Ordinary fields are searched first and so win over an aggregate of the same name. Null means
  // not found; FieldByName turns that into an error.
  TField* field = fields_->FindField(fieldName);
  if (!field) field = aggFields_->FindField(fieldName);
  return field;
}

TField* TDataSet::FieldByName(const String& fieldName) const {
  TField* field = FindField(fieldName);
  if (!field) DatabaseErrorFmt(SFieldNotFound, {fieldName}, this);
  return field;
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const String& fieldNames) const {
  // Adds to the list without clearing it. An unknown name raises, and the names before it have
  // then already been added.
  for (const String& name : SplitFieldNames(fieldNames)) list.push_back(FieldByName(name));
}

std::vector<TField*> TDataSet::GetFieldList(const String& fieldNames) const {
  std::vector<TField*> list;
  GetFieldList(list, fieldNames);
  return list;
}

Variant TDataSet::GetFieldValues(const String& fieldNames) const {
  std::vector<TField*> fields = GetFieldList(fieldNames);
  // The separator decides the shape: "Id" gives the bare value, while "Id;" names one field too
  // but gives an array of one.
  if (fields.size() == 1 && fieldNames.find(u';') == String::npos) return fields[0]->GetAsVariant();
  std::vector<Variant> values;
  for (TField* field : fields) values.push_back(field->GetAsVariant());
  return VarArrayOf(values);
}

void TDataSet::SetFieldValues(const String& fieldNames, const Variant& value) {
  std::vector<TField*> fields = GetFieldList(fieldNames);
  // A single field takes a plain value directly. In other cases the value is read as an array with
  // one element per field, in the order of the names.
  if (fields.size() == 1 && !VarIsArray(value)) {
    fields[0]->SetAsVariant(value);
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsVariant(VarArrayGet(value, static_cast<int>(i)));
}

// ======================= Searching =======================

TRecordBuffer TDataSet::ScratchBuffer() {
  // Allocated on first use and kept until the cursor closes. Searches read into it, so the visible
  // rows stay untouched.
  if (!scratchBuffer_) scratchBuffer_ = AllocRecordBuffer();
  return scratchBuffer_;
}

void TDataSet::ReleaseScratchBuffer() {
  if (!scratchBuffer_) return;
  // Removed before the buffer is freed, since a later buffer could get the same address.
  calcValues_.erase(scratchBuffer_);
  FreeRecordBuffer(scratchBuffer_);
  scratchBuffer_ = nullptr;
}

namespace {
// One key value per key field: a single value for one field, an array of as many for several.
void CheckKeyValues(const std::vector<TField*>& fields, const Variant& keyValues, const String& keyFields,
                    const TDataSet* dataSet) {
  // A single field is not checked, as its key may be a plain value. For two fields an array with
  // bounds 0 to 1 fits, because 1 - 0 + 1 is 2.
  if (fields.size() <= 1) return;
  if (!VarIsArray(keyValues) ||
      VarArrayHighBound(keyValues, 1) - VarArrayLowBound(keyValues, 1) + 1 != static_cast<int>(fields.size()))
    DatabaseErrorFmt(SFieldValueError, {keyFields}, dataSet);
}
}  // namespace

// Reads from the first record on until all key fields match. On success the record is in the
// scratch buffer and, unless a calculation was under way, the cursor stays on it for Locate to
// resync from. The caller must treat currentRecord_ as lost in either case.
bool TDataSet::ScanRecords(const std::vector<TField*>& fields, const Variant& keyValues,
                           TLocateOptions options) {
  // A lookup into this dataset while one of its records is being read (calculated fields) must leave
  // the cursor on that record.
  TBookmark resume;
  TRecordBuffer reading = state_ == dsCalcFields || state_ == dsInternalCalc ? calcBuffer_ : nullptr;
  if (reading && GetBookmarkFlag(reading) == bfCurrent) GetBookmarkData(reading, resume);
  TRecordBuffer buffer = ScratchBuffer();
  // Going back to the record being read moves the cursor, which may raise.
  return TryFinally(
      [&] {
        CursorPosChanged();
        InternalFirst();
        for (;;) {
          if (GetRecord(buffer, gmNext, true) != grOK) return false;
          if (calcFreshBuffer_ != buffer) GetCalcFields(buffer);
          calcFreshBuffer_ = nullptr;
          // In dsFilter the fields read from filterBuffer_, so the ordinary field getters can be
          // used on the scratch record.
          TDataSetState saved = SetTempState(dsFilter);
          TRecordBuffer savedFilter = filterBuffer_;
          filterBuffer_ = buffer;
          bool match = true;
          {
            auto restore = MakeScopeExit([&] {
              filterBuffer_ = savedFilter;
              RestoreState(saved);
            });
            for (size_t i = 0; i < fields.size() && match; ++i) {
              Variant key = keyValues;
              // Counts from the array's own lower bound, and also lets a single field take its key
              // from an array.
              if (VarIsArray(keyValues))
                key = VarArrayGet(keyValues, VarArrayLowBound(keyValues, 1) + static_cast<int>(i));
              match = KeyMatches(fields[i], key, options);
            }
          }
          if (match) return true;
        }
      },
      [&] {
        if (!resume.empty()) InternalGotoBookmark(resume);
      });
}

bool TDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  CheckKeyValues(fields, keyValues, keyFields, this);
  DoBeforeScroll();
  bool found = ScanRecords(fields, keyValues, options);
  if (!found) {
    // The rows were never touched, so the active record is the same as before. Only the cursor has
    // wandered, and the next operation puts it back.
    CursorPosChanged();
    return false;
  }
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TDataSet::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) {
  // The active record does not move, but a pending edit is still settled: looking something up can
  // post or cancel the record being edited.
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  std::vector<TField*> results = GetFieldList(resultFields);
  CheckKeyValues(fields, keyValues, keyFields, this);
  Variant result = Null();
  bool found = ScanRecords(fields, keyValues, {});
  if (found) {
    TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedFilter = filterBuffer_;
    // The match is still in the scratch buffer, so the result fields are read from there without a
    // resync.
    filterBuffer_ = scratchBuffer_;
    auto restore = MakeScopeExit([&] {
      filterBuffer_ = savedFilter;
      RestoreState(saved);
    });
    if (results.size() == 1 && resultFields.find(u';') == String::npos) {
      result = results[0]->GetAsVariant();
      if (VarIsEmpty(result)) result = Null();
    } else {
      std::vector<Variant> values;
      for (TField* field : results) values.push_back(field->GetAsVariant());
      result = VarArrayOf(values);
    }
  }
  CursorPosChanged();
  return result;
}

// ======================= Filtering =======================

void TDataSet::ActivateFilter() {
  // The old expression goes first, so none stays in force if the new one does not parse. No
  // expression is built when the descendant filters natively.
  filterExpr_.reset();
  if (!filtered_ || filterText_.empty() || FiltersNatively()) return;
  filterExpr_ = std::make_unique<TFilterExpr>(this, filterText_, filterOptions_);
}

void TDataSet::SetFilterText(const String& value) {
  if (value == filterText_) return;
  if (GetActive() && filtered_ && !value.empty() && !FiltersNatively()) {
    // Parse first: a bad expression leaves the old filter in force.
    auto parsed = std::make_unique<TFilterExpr>(this, value, filterOptions_);
    CheckBrowseMode();
    filterText_ = value;
    filterExpr_ = std::move(parsed);
    First();
    return;
  }
  // Reached when the filter is off, emptied or handled natively. A pending edit is settled under
  // the old text before it is replaced.
  if (GetActive() && filtered_) CheckBrowseMode();
  filterText_ = value;
  if (GetActive() && filtered_) {
    filterExpr_.reset();
    First();
  }
}

void TDataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  if (!GetActive()) {
    filtered_ = value;
    return;
  }
  CheckBrowseMode();
  filtered_ = value;
  // If the expression does not parse, filtered_ returns to its old value. The guard is released
  // before First, so an error while reading does not undo a filter that is already in force.
  auto undoFilter = MakeScopeExit([&] { filtered_ = !value; });
  ActivateFilter();
  undoFilter.Release();
  First();
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
  if (value == filterOptions_) return;
  if (!GetActive()) {
    filterOptions_ = value;
    return;
  }
  CheckBrowseMode();
  filterOptions_ = value;
  // The options are part of the built expression, so it must be built again; with the filter off,
  // the new options wait for the next ActivateFilter.
  if (filtered_) {
    ActivateFilter();
    First();
  }
}

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) {
  OnFilterRecord = value;
  // Records already read were judged by the old handler, so they are read again from the start.
  if (GetActive() && filtered_) {
    CheckBrowseMode();
    First();
  }
}

// Tells whether a record passes; both the expression and OnFilterRecord must accept it. Without an
// active filter or anything to test, it passes at once and nothing is calculated.
bool TDataSet::FilterAccepts(TRecordBuffer buffer) {
  if (!filtered_) return true;
  if (!filterExpr_ && !OnFilterRecord) return true;
  // The filter may refer to calculated fields, so these are worked out first. The mark lets the
  // reading method skip a second calculation if the record is accepted.
  if (CalcFieldsPresent()) {
    GetCalcFields(buffer);
    calcFreshBuffer_ = buffer;
  }
  TDataSetState saved = SetTempState(dsFilter);
  TRecordBuffer savedFilter = filterBuffer_;
  filterBuffer_ = buffer;
  auto restore = MakeScopeExit([&] {
    filterBuffer_ = savedFilter;
    RestoreState(saved);
  });
  bool accept = true;
  if (filterExpr_) {
    // Grows once; a view read into it is used before the next read.
    thread_local std::vector<Char> scratch;
    TFieldsFilterValues values(scratch);
    accept = filterExpr_->Matches(values);
  }
  // The handler is asked only about records the expression let through, and accept is true when it
  // is called, so a handler that does nothing keeps the record.
  if (accept && OnFilterRecord) OnFilterRecord(this, accept);
  // A rejected buffer is likely to be filled with another record next, and the mark must not pass
  // for that one.
  if (!accept) calcFreshBuffer_ = nullptr;
  return accept;
}

// ======================= Provider support =======================

TIndexDefs* TDataSet::PSGetIndexDefs(TIndexOptions options) {
  indexDefs_->Update();
  // Without options the dataset's own list is returned. Otherwise it is a copy holding the indexes
  // that share at least one option; it is reused, so a later call overwrites an earlier result.
  if (options.Empty()) return indexDefs_.get();
  if (!psIndexDefs_) psIndexDefs_ = std::make_unique<TIndexDefs>(this);
  psIndexDefs_->Clear();
  for (int i = 0; i < indexDefs_->GetCount(); ++i) {
    TIndexDef* def = indexDefs_->GetItem(i);
    if ((def->GetOptions() * options).Empty()) continue;
    psIndexDefs_->AddIndexDef()->Assign(def);
  }
  return psIndexDefs_.get();
}

// Fields flagged pfInKey take precedence, joined with ';' in field order. Failing these, the
// fields of the first primary index are used, and the result is empty if there is none.
String TDataSet::PSGetKeyFields() {
  String result;
  for (TField* field : fields_->List()) {
    if (!field->GetProviderFlags().Contains(pfInKey)) continue;
    if (!result.empty()) result += u';';
    result += field->GetFieldName();
  }
  if (!result.empty()) return result;
  indexDefs_->Update();
  for (int i = 0; i < indexDefs_->GetCount(); ++i)
    if (indexDefs_->GetItem(i)->GetOptions().Contains(ixPrimary)) return indexDefs_->GetItem(i)->GetFields();
  return result;
}

// ======================= Events =======================

void TDataSet::DoBeforeOpen() {
  // An event without a handler is skipped, here as in the wrappers that follow.
  if (BeforeOpen) BeforeOpen(this);
}
void TDataSet::DoAfterOpen() {
  if (AfterOpen) AfterOpen(this);
}
void TDataSet::DoBeforeClose() {
  if (BeforeClose) BeforeClose(this);
}
void TDataSet::DoAfterClose() {
  if (AfterClose) AfterClose(this);
}
void TDataSet::DoBeforeInsert() {
  if (BeforeInsert) BeforeInsert(this);
}
void TDataSet::DoAfterInsert() {
  if (AfterInsert) AfterInsert(this);
}
void TDataSet::DoBeforeEdit() {
  if (BeforeEdit) BeforeEdit(this);
}
void TDataSet::DoAfterEdit() {
  if (AfterEdit) AfterEdit(this);
}
void TDataSet::DoBeforePost() {
  // Runs after the controls have handed over their input and before anything is stored, so a
  // handler that raises stops the post with the record still being edited.
  if (BeforePost) BeforePost(this);
}
void TDataSet::DoAfterPost() {
  if (AfterPost) AfterPost(this);
}
void TDataSet::DoBeforeCancel() {
  if (BeforeCancel) BeforeCancel(this);
}
void TDataSet::DoAfterCancel() {
  if (AfterCancel) AfterCancel(this);
}
void TDataSet::DoBeforeDelete() {
  if (BeforeDelete) BeforeDelete(this);
}
void TDataSet::DoAfterDelete() {
  if (AfterDelete) AfterDelete(this);
}
void TDataSet::DoBeforeScroll() {
  // Runs before the rows are changed by First, Last or MoveBy, so a handler that raises keeps the
  // active record where it is.
  if (BeforeScroll) BeforeScroll(this);
}
void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(this);
}
void TDataSet::DoBeforeRefresh() {
  if (BeforeRefresh) BeforeRefresh(this);
}
void TDataSet::DoAfterRefresh() {
  if (AfterRefresh) AfterRefresh(this);
}
void TDataSet::DoOnNewRecord() {
  // An exception from this handler makes DoInsertAppend take the new record back and return to
  // dsBrowse.
  if (OnNewRecord) OnNewRecord(this);
}
