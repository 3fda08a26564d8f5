// Data drivers: reading a provider into the record store, applying the change log record by record
// with update-error actions, the SQL commands with macros, and the generated statements per server.
#include "gridlib/memtable/DataDriverEh.h"

#include <algorithm>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// Both write paths raise this text as EDatabaseError: DefaultUpdateRecord when Locate finds no
// provider row, and DoUpdateRecord when an UPDATE or DELETE reports 0 rows. The type matters,
// because ApplyUpdates offers only EDatabaseError to the update-error handler.
constexpr const Char* kRecordChangedOnServer =
    u"The record was changed or deleted by another user: no row of the server matched it.";

// Compares the current value of each field with its old value. DoUpdateRecord uses it to tell a
// record edited back to what it was, which rightly has no statement, from a change that would be
// lost.
bool HasChangedValues(TMemoryRecordEh* memRec) {
  for (Integer i = 0; i < memRec->GetDataStruct()->GetCount(); ++i)
    if (!VarEqualsEh(memRec->GetDataValue(i, dvvValueEh), memRec->GetDataValue(i, dvvOldValueEh)))
      return true;
  return false;
}

// updateTable: the table a statement was to be generated for, empty when none was.
String NoStatementMessage(const String& updateTable) {
  // The table is named only when DoUpdateRecord tried to generate a statement. For a hand-written
  // command it passes an empty name and the bracketed part is left out.
  String text = u"Изменение записи не сохранено: для него нет команды записи";
  if (!updateTable.empty()) text += u" (в таблице «" + updateTable + u"» не найдено полей для записи)";
  return text + u".";
}

}  // namespace

// A list of exclusions: large objects, nested data sets, streams and the like cannot be compared
// in a Locate. A type not listed counts as usable in a key, so a new field type that cannot be
// searched has to be added here. UpdateKeyFields depends on this when no key fields are set.
bool IsKeyCapableFieldTypeEh(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftDataSet:
    case ftOraBlob:
    case ftOraClob:
    case ftConnection:
    case ftParams:
    case ftStream:
    case ftTimeStampOffset:
    case ftObject:
      return false;
    default:
      return true;
  }
}

// ---- TDataDriverEh ----

TDataDriverEh::TDataDriverEh(TComponent* owner) : TComponent(owner) {}

// Raising the EOF flag comes first because it deletes a reader the driver owns. The consumer is
// then detached so that the table is not left with a pointer to a destroyed driver.
TDataDriverEh::~TDataDriverEh() {
  SetProviderEOF(true);
  if (auto* table = dynamic_cast<TCustomMemTableEh*>(FDataDriverConsumer)) table->SetDataDriver(nullptr);
}

// The free notification is what lets Notification clear the pointer when the data set is destroyed
// first. The old data set's notification is withdrawn before the switch, so its later destruction
// no longer concerns this driver.
void TDataDriverEh::SetProviderDataSet(TDataSet* value) {
  if (value == FProviderDataSet) return;
  if (FProviderDataSet) FProviderDataSet->RemoveFreeNotification(this);
  FProviderDataSet = value;
  if (value) value->FreeNotification(this);
}

// The tests are separate, not an else chain, because one component can fill more than one role: by
// default the provider data set is also the reader, and both pointers must be cleared at once.
void TDataDriverEh::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FProviderDataSet) FProviderDataSet = nullptr;
  if (component == FReaderDataSet) FReaderDataSet = nullptr;
  if (component == FDataDriverConsumer) FDataDriverConsumer = nullptr;
}

// Turning the flag on ends the life of a reader produced with freeOnEof. Setting the value it
// already has does nothing, so ReadData can pass the flag after each record. Turning it off
// creates no reader; GetDataReader does that.
void TDataDriverEh::SetProviderEOF(bool value) {
  if (value == FProviderEOF) return;
  FProviderEOF = value;
  if (value && FReaderDataSetFreeOnEof && FReaderDataSet) {
    // The member is cleared before the delete, so nothing called back during the reader's
    // destruction finds a pointer to an object that is going away.
    TDataSet* reader = FReaderDataSet;
    FReaderDataSet = nullptr;
    delete reader;
  }
}

// Returns the running reader until EOF has been reached, then produces a new one. Asking twice
// before EOF therefore does not run the query again or lose the position. The column map is
// dropped in either case and is rebuilt on the next field assignment.
TDataSet* TDataDriverEh::GetDataReader() {
  FDataToRecFields.clear();
  if (FReaderDataSet && !FProviderEOF) return FReaderDataSet;
  // The state is reset before the reader is produced, and the result goes through local variables.
  // If producing it throws, the driver is not left believing that it owns a data set.
  FReaderDataSetFreeOnEof = false;
  FProviderEOF = false;
  TDataSet* reader = nullptr;
  bool freeOnEof = false;
  if (OnProduceDataReader)
    OnProduceDataReader(this, reader, freeOnEof);
  else
    DefaultProduceDataReader(reader, freeOnEof);
  FReaderDataSet = reader;
  FReaderDataSetFreeOnEof = freeOnEof;
  return reader;
}

// The provider belongs to someone else, so freeOnEof is false and the driver will not delete it at
// the end. Without a provider dataSet stays null as the caller set it, and reading then ends at
// once in DefaultReadRecord.
void TDataDriverEh::DefaultProduceDataReader(TDataSet*& dataSet, bool& freeOnEof) {
  if (!FProviderDataSet) return;
  FProviderDataSet->Open();
  FProviderDataSet->First();
  freeOnEof = false;
  dataSet = FProviderDataSet;
}

// The event decides alone when it is set. With a custom reader event, the structure comes from the
// reader that event produces; the reader stays in FReaderDataSet, so a following GetDataReader
// reuses it instead of producing a second one.
void TDataDriverEh::BuildDataStruct(TMTDataStructEh* dataStruct) {
  if (OnBuildDataStruct)
    OnBuildDataStruct(this, dataStruct);
  else if (OnProduceDataReader) {
    if (TDataSet* reader = GetDataReader()) dataStruct->BuildStructFromFields(reader->GetFields());
  } else
    DefaultBuildDataStruct(dataStruct);
}

// A reader that already exists is preferred, since its fields are the ones the records will be
// filled from. The provider is the fallback, and without either the structure is left as it was.
void TDataDriverEh::DefaultBuildDataStruct(TMTDataStructEh* dataStruct) {
  if (FReaderDataSet) {
    dataStruct->BuildStructFromFields(FReaderDataSet->GetFields());
    AdjustDataStruct(FReaderDataSet->GetFields(), dataStruct);
    return;
  }
  if (!FProviderDataSet) return;
  // A provider without fields of its own creates them on opening, so it is opened just long enough
  // to copy them. One that already has fields is used as it stands, open or closed.
  if (FProviderDataSet->GetFieldCount() == 0) {
    FProviderDataSet->Open();
    dataStruct->BuildStructFromFields(FProviderDataSet->GetFields());
    FProviderDataSet->Close();
  } else {
    dataStruct->BuildStructFromFields(FProviderDataSet->GetFields());
  }
  AdjustDataStruct(FProviderDataSet->GetFields(), dataStruct);
}

// Reads up to count records and returns how many were added. A negative count never reaches zero
// by counting down, so it reads to the end. With 3 rows, a count of 2 returns 2; a following count
// of 5 returns 1, because the try after the last row reports EOF.
Integer TDataDriverEh::ReadData(TMemTableDataEh* memTableData, Integer count) {
  if (FProviderEOF || count == 0) return 0;
  TRecordsListEh* list = memTableData->GetRecordsList();
  Integer read = 0;
  for (;;) {
    TMemoryRecordEh* rec = list->NewRecord();
    // The record is created before it is known whether a row exists. Until it is handed to the
    // list this guard owns it, so the blank record made at EOF, or one whose reading threw, is
    // deleted.
    auto dropRec = MakeScopeExit([rec] { delete rec; });
    bool eof = false;
    if (OnReadRecord)
      OnReadRecord(this, memTableData, rec, eof);
    else
      DefaultReadRecord(memTableData, rec, eof);
    // At EOF this also frees an owned reader. The record of that round is discarded, so an
    // OnReadRecord handler must set eof only when it has read nothing, not together with the last
    // row.
    SetProviderEOF(eof);
    if (FProviderEOF) break;
    dropRec.Release();
    list->FetchRecord(rec);
    ++read;
    if (--count == 0) break;
  }
  return read;
}

// EOF is tested before the copy and the reader is advanced after it, so the last row is delivered
// first and the end is reported by the next call. A missing or closed reader counts as the end,
// not as an error.
void TDataDriverEh::DefaultReadRecord(TMemTableDataEh* memTableData, TMemoryRecordEh* memRec,
                                      bool& providerEOF) {
  TDataSet* reader = FReaderDataSet;
  if (!reader || !reader->GetActive() || reader->Eof()) {
    providerEOF = true;
    return;
  }
  TMTDataStructEh* ds = memTableData->GetDataStruct();
  for (Integer i = 0; i < ds->GetCount(); ++i) AssignFieldValue(memTableData, memRec, i, dvvValueEh, reader);
  reader->Next();
}

// Reading, refreshing from the provider and refreshing by the getrec command all pass through
// here, so one OnAssignFieldValue handler sees the values of all three. dataValueVersion tells it
// which version of the value is being filled.
void TDataDriverEh::AssignFieldValue(TMemTableDataEh* memTableData, TMemoryRecordEh* memRec,
                                     Integer dataFieldIndex, TDataValueVersionEh dataValueVersion,
                                     TDataSet* readerDataSet) {
  if (OnAssignFieldValue)
    OnAssignFieldValue(this, memTableData, memRec, dataFieldIndex, dataValueVersion, readerDataSet);
  else
    DefaultAssignFieldValue(memTableData, memRec, dataFieldIndex, dataValueVersion, readerDataSet);
}

void TDataDriverEh::DefaultAssignFieldValue(TMemTableDataEh* memTableData, TMemoryRecordEh* memRec,
                                            Integer dataFieldIndex, TDataValueVersionEh dataValueVersion,
                                            TDataSet* readerDataSet) {
  TMTDataStructEh* ds = memTableData->GetDataStruct();
  // The map holds, for each record field, the index of the reader's field with the same name, or
  // -1 where there is none. It saves a search by name per value. It is kept until GetDataReader
  // clears it or the number of record fields changes.
  if (FDataToRecFields.size() != static_cast<size_t>(ds->GetCount())) {
    FDataToRecFields.assign(static_cast<size_t>(ds->GetCount()), -1);
    for (Integer i = 0; i < ds->GetCount(); ++i)
      if (TField* field = readerDataSet->FindField(ds->GetDataField(i)->GetFieldName()))
        FDataToRecFields[static_cast<size_t>(i)] = field->GetIndex();
  }
  Integer readerIndex = FDataToRecFields[static_cast<size_t>(dataFieldIndex)];
  // A record field the reader does not have, such as a calculated one, keeps whatever value it
  // holds.
  if (readerIndex < 0) return;
  TMTDataFieldEh* dataField = ds->GetDataField(dataFieldIndex);
  memRec->SetDataValue(dataFieldIndex, dataValueVersion,
                       StoreRecValueEh(readerDataSet->GetFields()->GetField(readerIndex)->GetAsVariant(),
                                       dataField->VarDataType()));
}

void TDataDriverEh::RefreshRecord(TMemoryRecordEh* memRecord) {
  if (OnRefreshRecord)
    OnRefreshRecord(this, memRecord->GetRecordsList()->GetMemTableData(), memRecord);
  else
    DefaultRefreshRecord(memRecord);
}

// Positions the provider on the record's row and copies the row into the record as refresh values.
// It needs KeyFields: unlike UpdateKeyFields, it does not fall back to all columns, and it raises
// an error when they are not set.
void TDataDriverEh::DefaultRefreshRecord(TMemoryRecordEh* memRecord) {
  if (!FProviderDataSet) return;
  if (FKeyFields.empty())
    throw Exception(u"It is required to set DataDriver.KeyFields to refresh record values");
  TBookmark mark = FProviderDataSet->GetBookmark();
  // The provider's own position is put back on the way out, also when the key is not found. An
  // empty or no longer valid bookmark is left alone.
  auto back = MakeScopeExit([&] {
    if (!mark.empty() && FProviderDataSet->BookmarkValid(mark)) FProviderDataSet->GotoBookmark(mark);
  });
  // The provider still holds the key from before the edit. If the key of a modified record went
  // from 5 to 7 and has not been applied, the search must be for 5; searching for 7 would find
  // nothing or another row.
  Variant keys = memRecord->GetDataValues(
      FKeyFields, memRecord->GetUpdateStatus() == usModified ? dvvOldValueEh : dvvValueEh);
  if (!FProviderDataSet->Locate(FKeyFields, keys, {}))
    throw Exception(u"Key is not found in ProviderDataSet");
  TMemTableDataEh* data = memRecord->GetRecordsList()->GetMemTableData();
  for (Integer i = 0; i < data->GetDataStruct()->GetCount(); ++i)
    AssignFieldValue(data, memRecord, i, dvvRefreshValue, FProviderDataSet);
}

// Returns the provider to its first row after the refresh, since the refresh may leave it on
// another row and the next reading has to start at the top.
void TDataDriverEh::RefreshReader() {
  if (!FProviderDataSet) return;
  FProviderDataSet->Refresh();
  FProviderDataSet->First();
}

// Besides closing the provider, this raises the EOF flag, which frees an owned reader and makes
// the next GetDataReader produce a fresh one.
void TDataDriverEh::ConsumerClosed(TObject*) {
  if (FProviderDataSet) FProviderDataSet->Close();
  SetProviderEOF(true);
}

// Fills the provider's parameters from the master data set's current row. A parameter marked as
// bound was given its value by someone else and is skipped. FieldByName raises an error when the
// master has no field of that name.
void TDataDriverEh::SetReaderParamsFromCursor(TDataSet* dataSet) {
  TParams* params = FProviderDataSet ? FProviderDataSet->PSGetParams() : nullptr;
  if (!params) return;
  for (int i = 0; i < params->GetCount(); ++i) {
    TParam* param = params->GetItem(i);
    if (param->GetBound()) continue;
    param->SetValue(dataSet->FieldByName(param->GetName())->GetAsVariant());
    // The mark is taken off again after the value is set, so the next move of the master fills
    // this parameter anew instead of taking it for one fixed by the caller.
    param->SetBound(false);
  }
}

// Despite its name this changes nothing: it answers whether a parameter differs from the master's
// current row, that is, whether the detail needs reading again. Parameters with no field in the
// master are ignored.
bool TDataDriverEh::RefreshReaderParamsFromCursor(TDataSet* dataSet) {
  TParams* params = FProviderDataSet ? FProviderDataSet->PSGetParams() : nullptr;
  if (!params) return false;
  for (int i = 0; i < params->GetCount(); ++i) {
    TParam* param = params->GetItem(i);
    if (TField* field = dataSet->FindField(param->GetName()))
      if (!VarEqualsEh(param->GetValue(), field->GetAsVariant())) return true;
  }
  return false;
}

// No result comes back from here, so ApplyUpdates takes a normal return as success. A handler that
// could not write the record must throw, and EDatabaseError if the update-error handler is to
// decide what happens next.
void TDataDriverEh::UpdateRecord(TMemTableDataEh* memTableData, TMemoryRecordEh* memRec) {
  if (OnUpdateRecord)
    OnUpdateRecord(this, memTableData, memRec);
  else
    DefaultUpdateRecord(memTableData, memRec);
}

// Without a handler the first failure ends the application: ApplyUpdates rethrows it and the
// rollback guard undoes the records before it.
void TDataDriverEh::DefaultUpdateError(TMemTableDataEh*, TMemoryRecordEh*, TUpdateErrorActionEh& action) {
  action = ueaBreakRaiseEh;
}

// Writes the pending changes in two phases: first each record goes to the server inside one
// transaction, then, after the commit, the accepted ones are merged. Returns the number actually
// written. Of three records where the second fails and is skipped, the result is 2 and the second
// stays pending with its error. If the second is continued instead, it is merged too, but the
// result is still 2.
Integer TDataDriverEh::ApplyUpdates(TMemTableDataEh* memTableData) {
  TRecordsListEh* list = memTableData->GetRecordsList();
  TObjectListEh* delta = list->GetDeltaList();
  const Integer n = delta->GetCount();
  Integer applied = 0;
  // Merged only once the whole application has been committed: a failure on the way (or of the commit
  // itself) leaves every change pending in the table.
  std::vector<TMemoryRecordEh*> toMerge;
  // Errors of records merged by "continue" are put back after the merge, which clears them.
  std::vector<std::pair<TMemoryRecordEh*, String>> mergedErrors;
  BeginApplyUpdates();
  // Covers the loop and the commit, so an exception from either undoes the transaction. It is
  // released only after the commit has succeeded, before the merge begins.
  auto rollback = MakeScopeExit([this] { RollbackApplyUpdates(); });
  for (Integer i = 0; i < n; ++i) {
    auto* rec = static_cast<TMemoryRecordEh*>(delta->Get(i));
    // The change list may hold empty places; they are passed over and not counted.
    if (!rec) continue;
    TUpdateErrorActionEh action = ueaBreakRaiseEh;
    // Attempts count from 0 and the limit is tested after a failure, so a limit of N allows the
    // first try and N retries. After that the last error is rethrown even though the handler still
    // asks for a retry.
    for (Integer attempt = 0;; ++attempt) {
      // Called again for each attempt, so a retry starts from a save point that already has the
      // failed attempt undone, with the earlier records kept.
      BeginApplyRecord();
      try {
        UpdateRecord(memTableData, rec);
        // Success also resets the action, because it may still hold the answer given to an earlier
        // attempt of this record. After the loop ueaBreakRaiseEh therefore means "written", since
        // a real break-and-raise has left by the throw.
        ++applied;
        action = ueaBreakRaiseEh;
        rec->SetUpdateError(nullptr);
        break;
      } catch (const EDatabaseError& e) {
        // Only database errors are offered to the handler; others pass on at once, and so does one
        // that took the records applied before with it: nothing could go on from there.
        if (!RecordApplyFailed()) throw;
        // By now the record's own work is undone, so the handler can use the connection:
        // PostgreSQL refuses statements in a failed transaction until it goes back to a save
        // point. The action is set anew each time, so a handler that leaves it alone stops the
        // application.
        action = ueaBreakRaiseEh;
        if (OnUpdateError)
          OnUpdateError(this, memTableData, rec, action);
        else
          DefaultUpdateError(memTableData, rec, action);
        if (action == ueaBreakRaiseEh || (action == ueaRetryEh && attempt >= kMaxUpdateRetries)) throw;
        // The error is stored as a new object holding the message, because the caught exception
        // ends with this block while the record keeps its error.
        rec->SetUpdateError(std::make_unique<TUpdateErrorEh>(std::make_unique<EDatabaseError>(e.Message())));
        // Retry goes round again. Skip, continue and abort leave the attempt loop here and are
        // told apart below.
        if (action != ueaRetryEh) break;
      }
    }
    // An abort stops without an exception, so the commit below still runs: the records before this
    // one are saved and merged, while this one and those after it stay pending.
    if (action == ueaBreakAbortEh) break;
    if (action == ueaCountinueSkip) continue;
    toMerge.push_back(rec);
    // Continue accepts the record locally although the server refused it. Its message is saved as
    // text here, because merging clears the error object it is read from.
    if (action == ueaCountinueEh)
      mergedErrors.emplace_back(rec, rec->GetUpdateError()->GetExceptionObject()->Message());
  }
  CommitApplyUpdates();
  rollback.Release();
  for (TMemoryRecordEh* rec : toMerge) rec->MergeChanges();
  for (auto& [rec, message] : mergedErrors)
    rec->SetUpdateError(std::make_unique<TUpdateErrorEh>(std::make_unique<EDatabaseError>(message)));
  list->CleanupChangedRecs();
  return applied;
}

// Without set key fields, each data column of a searchable type becomes part of the key. Columns
// ID, NOTE (a memo) and NAME give "ID;NAME", in the form Locate takes. The provider is used
// without a test, so the caller must have made sure there is one.
String TDataDriverEh::UpdateKeyFields() const {
  if (!FKeyFields.empty()) return FKeyFields;
  String keys;
  for (TField* field : FProviderDataSet->GetFields()->List()) {
    if (field->GetFieldKind() != fkData || !IsKeyCapableFieldTypeEh(field->GetDataType())) continue;
    if (!keys.empty()) keys += u";";
    keys += field->GetFieldName();
  }
  return keys;
}

// Writes one change straight into the provider data set and returns 1, or 0 when the driver does
// not resolve to a data set. Modified and deleted records are first located by their oldest
// values, which are the ones the provider still has.
Integer TDataDriverEh::DefaultUpdateRecord(TMemTableDataEh* memTableData, TMemoryRecordEh* memRec) {
  if (!FResolveToDataSet || !FProviderDataSet) return 0;
  TDataSet* provider = FProviderDataSet;
  TBookmark mark = provider->GetBookmark();
  auto back = MakeScopeExit([&] {
    if (!mark.empty() && provider->BookmarkValid(mark)) provider->GotoBookmark(mark);
  });
  String keys = UpdateKeyFields();
  TUpdateStatus status = memRec->GetUpdateStatus();
  if (status == usModified || status == usDeleted) {
    // A provider row that is gone is a lost change, reported like any other refused change.
    if (!provider->Locate(keys, memRec->GetDataValues(keys, dvvOldestValue), {}))
      throw EDatabaseError(kRecordChangedOnServer);
    // When the row to be deleted is the one the provider stood on, there is nothing to go back to,
    // so the bookmark is emptied and the guard above does nothing.
    if (status == usDeleted && provider->GetBookmark() == mark) mark.clear();
  }
  if (status == usDeleted) {
    provider->Delete();
    return 1;
  }
  if (status == usModified)
    provider->Edit();
  else
    provider->Insert();
  {
    // If an assignment or Post fails, the provider must not stay in edit or insert state with half
    // the values set. This guard lives in the inner block, so the cancel happens before the outer
    // guard moves the provider back to its bookmark.
    auto cancel = MakeScopeExit([provider] {
      if (provider->GetState() == dsEdit || provider->GetState() == dsInsert) provider->Cancel();
    });
    TMTDataStructEh* ds = memTableData->GetDataStruct();
    for (Integer i = 0; i < ds->GetCount(); ++i) {
      TField* field = provider->FindField(ds->GetDataField(i)->GetFieldName());
      // Fields the provider lacks or does not let anyone write are skipped, so the table may carry
      // extra columns without failing the write.
      if (!field || field->GetReadOnly()) continue;
      // An auto-increment key is the server's to fill: the table holds only its own temporary counter
      // there, and the server's value comes back below.
      if (status == usInserted && field->GetAutoGenerateValue() == arAutoInc) continue;
      field->SetAsVariant(memRec->GetDataValue(i, dvvValueEh));
    }
    provider->Post();
    cancel.Release();
  }
  // Server-made values (defaults, generated keys) come back into the record.
  TMTDataStructEh* ds = memRec->GetDataStruct();
  // After Post the provider still stands on the written row, which is why the values can be read
  // here before the guard restores the old position.
  for (Integer i = 0; i < ds->GetCount(); ++i)
    if (TField* field = provider->FindField(ds->GetDataField(i)->GetFieldName()))
      memRec->GetRecordsList()->SetValue(
          memRec->GetIndex(), i, StoreRecValueEh(field->GetAsVariant(), ds->GetDataField(i)->VarDataType()));
  return 1;
}

// ---- Macros ----

String SubstituteMacro(const String& text, const String& macroName, const String& macroValue) {
  // An empty name would be found at each position without moving the search forward, and the loop
  // would never end.
  if (macroName.empty()) return text;
  String result;
  result.reserve(text.size());
  size_t from = 0;
  for (;;) {
    size_t at = text.find(macroName, from);
    if (at == String::npos) break;
    result.append(text, from, at - from);
    result += macroValue;
    // The search goes on after the replaced name in the source text, so an inserted value is not
    // scanned again: with name %T and value x%T, "a %T" becomes "a x%T" and stops. The match is
    // exact in case and ignores word limits, so %T is also found inside %TAB.
    from = at + macroName.size();
  }
  result.append(text, from, String::npos);
  return result;
}

namespace {

bool IsNameChar(Char c) {
  // Letters from U+00C0 up are accepted, so Cyrillic names need no quotes. Surrogates are refused,
  // which leaves out characters beyond the 16-bit range. The dollar sign may stand inside a name;
  // the callers refuse it as the first character.
  return (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || (c >= u'a' && c <= u'z') ||
         (c >= u'A' && c <= u'Z') || (c >= 0x00C0 && !IsSurrogate(c));
}

// One lexeme of a checked fragment.
struct TSQLLexemeEh {
  enum Kind { Word, Number, Quoted, Symbol } kind;
  // A quoted name keeps its quotation marks here. That is how "." in quotes differs from the
  // separating dot, and a quoted word is not taken for a keyword, since IsWord looks at the Word
  // kind alone.
  String text;
};

// Splits text into names, numbers, double-quoted names and operator signs; false at anything else (a
// literal, a comment, a parameter marker, a ';').
bool SplitSQLFragment(const String& text, std::vector<TSQLLexemeEh>& lexemes) {
  // Signs outside this list make the whole fragment invalid. The single quote, the colon and the
  // semicolon are left out on purpose, since a literal, a parameter marker or a second statement
  // would begin with them.
  static const String symbols = u"=<>!+-*/%(),.";
  size_t i = 0;
  while (i < text.size()) {
    Char c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++i;
    } else if (c >= u'0' && c <= u'9') {
      size_t from = i;
      while (i < text.size() && ((text[i] >= u'0' && text[i] <= u'9') || text[i] == u'.')) ++i;
      lexemes.push_back({TSQLLexemeEh::Number, text.substr(from, i - from)});
    } else if (IsNameChar(c) && c != u'$') {
      size_t from = i;
      while (i < text.size() && IsNameChar(text[i])) ++i;
      lexemes.push_back({TSQLLexemeEh::Word, text.substr(from, i - from)});
    } else if (c == u'"') {
      size_t from = i++;
      for (;;) {
        if (i >= text.size()) return false;
        if (text[i] == u'"') {
          // A doubled quotation mark is part of the name, not its end: "a""b" is one lexeme. A
          // name that is never closed runs into the length test above and fails.
          if (i + 1 < text.size() && text[i + 1] == u'"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      // Only the two quotation marks were read, and SQL has no empty name.
      if (i - from == 2) return false;
      lexemes.push_back({TSQLLexemeEh::Quoted, text.substr(from, i - from)});
    } else if (symbols.find(c) != String::npos) {
      // Refuses the starts of both comment forms. Either first sign is tested with either second
      // one, so the pairs /- and -* fail too. With a space between the signs, as in "a - -1", the
      // text passes.
      if ((c == u'-' || c == u'/') && i + 1 < text.size() && (text[i + 1] == u'-' || text[i + 1] == u'*'))
        return false;
      lexemes.push_back({TSQLLexemeEh::Symbol, String(1, c)});
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

bool IsName(const TSQLLexemeEh& lexeme) {
  return lexeme.kind == TSQLLexemeEh::Word || lexeme.kind == TSQLLexemeEh::Quoted;
}

// The bounds test is part of the function, so callers may ask about the lexeme after the last one
// and simply get false. The comparison ignores case.
bool IsWord(const std::vector<TSQLLexemeEh>& lexemes, size_t at, const char16_t* word) {
  return at < lexemes.size() && lexemes[at].kind == TSQLLexemeEh::Word && SameText(lexemes[at].text, word);
}

// A qualified name from at: name, then ".name" any number of times.
bool TakeQualifiedName(const std::vector<TSQLLexemeEh>& lexemes, size_t& at) {
  // On success at is moved past what was taken: for public.orders it goes from 0 to 3. After
  // "public." it stops at the dot, which the caller then refuses because it expects a comma or the
  // end.
  if (at >= lexemes.size() || !IsName(lexemes[at])) return false;
  ++at;
  while (at + 1 < lexemes.size() && lexemes[at].text == u"." && IsName(lexemes[at + 1])) at += 2;
  return true;
}

// A comma list of items, each taken by item.
template <typename Item>
bool IsCommaList(const std::vector<TSQLLexemeEh>& lexemes, Item item) {
  // A comma must be followed by another item, so for "A, B," the item function is called at the
  // end of the list and has to return false there. For that reason each item function tests its
  // position before reading a lexeme.
  size_t at = 0;
  for (;;) {
    if (!item(at)) return false;
    if (at == lexemes.size()) return true;
    if (lexemes[at].text != u",") return false;
    ++at;
  }
}

}  // namespace

// Guards text that goes into a statement as text and cannot be bound as a parameter. Empty text is
// refused for each kind, so callers for which empty means "none", such as ApplyOrderByText and
// SpecName, must test for it first.
void CheckSQLFragmentEh(TSQLFragmentKindEh kind, const String& text) {
  std::vector<TSQLLexemeEh> lexemes;
  bool valid = SplitSQLFragment(text, lexemes) && !lexemes.empty();
  if (valid && kind == TSQLFragmentKindEh::Names)
    valid = IsCommaList(lexemes, [&](size_t& at) { return TakeQualifiedName(lexemes, at); });
  if (valid && kind == TSQLFragmentKindEh::OrderBy)
    valid = IsCommaList(lexemes, [&](size_t& at) {
      // A number is the position of a column in the select list. So 2 desc, "Name" nulls last is
      // accepted: a number with a direction, a comma, then a quoted name with the place of its
      // nulls.
      if (at < lexemes.size() && lexemes[at].kind == TSQLLexemeEh::Number)
        ++at;
      else if (!TakeQualifiedName(lexemes, at))
        return false;
      if (IsWord(lexemes, at, u"ASC") || IsWord(lexemes, at, u"DESC")) ++at;
      // NULLS has no meaning here without the word after it, so NULLS alone or followed by
      // something else fails.
      if (IsWord(lexemes, at, u"NULLS")) {
        if (!IsWord(lexemes, at + 1, u"FIRST") && !IsWord(lexemes, at + 1, u"LAST")) return false;
        at += 2;
      }
      return true;
    });
  if (valid && kind == TSQLFragmentKindEh::Condition) {
    // A condition compares columns: a query inside it or a function call could read or do anything.
    static const char16_t* const statementWords[] = {
        u"SELECT", u"FROM",   u"WHERE",   u"UNION", u"INTERSECT", u"EXCEPT", u"WITH",     u"INTO",
        u"INSERT", u"UPDATE", u"DELETE",  u"DROP",  u"CREATE",    u"ALTER",  u"TRUNCATE", u"GRANT",
        u"COPY",   u"CALL",   u"EXECUTE", u"TABLE", u"VALUES",    u"LIMIT",  u"RETURNING"};
    // Brackets must pair: a stray ')' would close the one the driver puts round the condition.
    Integer depth = 0;
    // The depth is tested at each closing bracket, not just at the end. In "a = 1) or (b = 2" the
    // brackets are equal in number, but the first one takes the depth to -1 and the condition is
    // refused.
    for (const TSQLLexemeEh& lexeme : lexemes) {
      if (lexeme.kind != TSQLLexemeEh::Symbol) continue;
      if (lexeme.text == u"(") ++depth;
      if (lexeme.text == u")" && --depth < 0) valid = false;
    }
    if (depth != 0) valid = false;
    for (size_t at = 0; valid && at < lexemes.size(); ++at) {
      if (lexemes[at].kind == TSQLLexemeEh::Word)
        for (const char16_t* word : statementWords)
          if (SameText(lexemes[at].text, word)) valid = false;
      bool operatorWord = false;
      for (const char16_t* word : {u"AND", u"OR", u"NOT", u"IN", u"BETWEEN", u"LIKE", u"ILIKE"})
        operatorWord = operatorWord || IsWord(lexemes, at, word);
      // A name right before an opening bracket is a function call, whether quoted or not. The
      // operator words are exempt, so "id in (1, 2)" and "a = 1 and (b = 2)" pass while "now()"
      // does not.
      if (IsName(lexemes[at]) && !operatorWord && at + 1 < lexemes.size() && lexemes[at + 1].text == u"(")
        valid = false;
    }
  }
  // The refusal is an EDatabaseError, so when it is raised while a statement is being generated,
  // ApplyUpdates treats it like any other failure of that record.
  if (valid) return;
  switch (kind) {
    case TSQLFragmentKindEh::Names:
      throw EDatabaseError(u"Макрос принимает только имена таблиц и полей через запятую, а не «" + text +
                           u"». Значения передаются параметрами.");
    case TSQLFragmentKindEh::OrderBy:
      throw EDatabaseError(u"Порядок сортировки «" + text +
                           u"» не принят: допускаются только имена или номера полей через запятую, с ASC "
                           u"или DESC и NULLS FIRST или NULLS LAST.");
    case TSQLFragmentKindEh::Condition:
      throw EDatabaseError(u"Условие отбора «" + text +
                           u"» не принято: в нём допускаются только имена полей, числа, знаки сравнения и "
                           u"скобки, без вложенных запросов и вызовов функций. Строки и даты передаются "
                           u"параметрами.");
  }
}

// Like the three setters below, this marks the final command texts as out of date. A macro's name
// matters as much as its value, because the name is what is searched for in the command text.
void TSpecMacrosEh::SetFilterMacroName(const String& value) {
  FFilterMacroName = value;
  FMacroVars->MacrosChanged();
}

void TSpecMacrosEh::SetSortOrderMacroName(const String& value) {
  FSortOrderMacroName = value;
  FMacroVars->MacrosChanged();
}

// The value is placed in the statement as it stands. ApplyFilterText gives it a condition built
// from the parsed filter, with the constants taken out as parameters.
void TSpecMacrosEh::SetFilterMacroValue(const String& value) {
  FFilterMacroValue = value;
  FMacroVars->MacrosChanged();
}

void TSpecMacrosEh::SetSortOrderMacroValue(const String& value) {
  FSortOrderMacroValue = value;
  FMacroVars->MacrosChanged();
}

// Copies the names but not the values, so the target keeps its own filter and sort order.
// TMacroVarsEh::Assign relies on the MacrosChanged call made here.
void TSpecMacrosEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TSpecMacrosEh*>(source)) {
    FFilterMacroName = other->FFilterMacroName;
    FSortOrderMacroName = other->FSortOrderMacroName;
    FMacroVars->MacrosChanged();
    return;
  }
  TPersistent::Assign(source);
}

TMacroVarsEh::TMacroVarsEh(TCustomSQLDataDriverEh* dataDriver)
    : FDataDriver(dataDriver), FSpecMacros(std::make_unique<TSpecMacrosEh>(this)) {}

void TMacroVarsEh::SetSpecMacrosUsages(TSpecMacrosUsagesEh value) {
  FSpecMacrosUsages = value;
  MacrosChanged();
}

// A known macro is replaced in its place, not moved to the end. The order counts:
// FormFinalCommandText substitutes in this order, so a macro can appear in the value of an earlier
// one but not of a later one.
void TMacroVarsEh::PutMacro(const String& name, const String& text) {
  for (auto& macro : FMacros)
    if (macro.first == name) {
      macro.second = text;
      MacrosChanged();
      return;
    }
  FMacros.emplace_back(name, text);
  MacrosChanged();
}

// The value becomes part of the statement's text, so only names are accepted; anything else
// belongs in SetMacroParam. The check comes first, so a refused value leaves the old macro
// untouched. A bound value kept under the same name is dropped, as the new text no longer has its
// marker.
void TMacroVarsEh::SetMacro(const String& name, const String& value) {
  CheckSQLFragmentEh(TSQLFragmentKindEh::Names, value);
  std::erase_if(FMacroParams, [&](const TMacroParamEh& param) { return param.Macro == name; });
  PutMacro(name, value);
}

// Gives a macro a value that is sent as a bound parameter. The macro's text is only a marker, such
// as :KIV_MACRO_1, and the value waits in FMacroParams until FindMacroParam looks it up at
// execution.
void TMacroVarsEh::SetMacroParam(const String& name, const Variant& value) {
  if (name.empty()) throw EDatabaseError(u"У макроса нет имени.");
  for (TMacroParamEh& param : FMacroParams)
    if (param.Macro == name) {
      param.Value = value;
      return;  // the text keeps its marker: only the bound value changes
    }
  // The marker is a parameter name of its own, whatever signs the macro's name holds.
  Integer number = 1;
  // The prefix KIV_MACRO_ is 10 characters long, and the rest is the number. The new number is one
  // above the highest in use: with markers 1 and 3 present the next is 4, so two macros cannot
  // share a marker.
  for (const TMacroParamEh& param : FMacroParams)
    number = std::max(number, StrToInt(param.Param.substr(10)) + 1);
  FMacroParams.push_back({name, u"KIV_MACRO_" + IntToStr(number), value});
  // Goes to PutMacro directly, because the check in SetMacro would refuse the colon of the marker.
  PutMacro(name, u":" + FMacroParams.back().Param);
}

// Answers for the two kinds of marker the driver makes itself: KIV_MACRO_ ones by comparing names,
// KIV_FILTER_ ones by their number. False means an ordinary parameter, whose value comes from the
// command. TADODataDriverEh::ExecuteCommand asks here before it uses the parameter's own value.
bool TMacroVarsEh::FindMacroParam(const String& paramName, Variant& value) const {
  for (const TMacroParamEh& param : FMacroParams)
    if (SameText(param.Param, paramName)) {
      value = param.Value;
      return true;
    }
  static const String filterMarker = u"KIV_FILTER_";
  if (paramName.size() > filterMarker.size() &&
      SameText(paramName.substr(0, filterMarker.size()), filterMarker)) {
    // Filter markers count from 1, so KIV_FILTER_2 is element 1 of the list. An ending that is not
    // a number becomes 0 and, like a number beyond the list, is not found.
    const Integer number = StrToIntDef(paramName.substr(filterMarker.size()), 0);
    if (number >= 1 && static_cast<size_t>(number) <= FFilterParams.size()) {
      value = FFilterParams[number - 1];
      return true;
    }
  }
  return false;
}

// Clears the named macros only; the filter, its bound values and the sort order stay in force.
void TMacroVarsEh::ClearMacros() {
  FMacros.clear();
  FMacroParams.clear();
  MacrosChanged();
}

void TMacroVarsEh::MacrosChanged() {
  if (FDataDriver) FDataDriver->CommandTextsObsolete();
}

// The macro texts and the bound values have to be copied together, since the texts hold markers
// that point to the values. FSpecMacros comes last: its Assign is what marks this driver's command
// texts out of date, once all is in place.
void TMacroVarsEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TMacroVarsEh*>(source)) {
    FMacros = other->FMacros;
    FMacroParams = other->FMacroParams;
    FFilterParams = other->FFilterParams;
    FSpecMacrosUsages = other->FSpecMacrosUsages;
    FSpecMacros->Assign(other->FSpecMacros.get());
    return;
  }
  TPersistent::Assign(source);
}

// ---- Commands ----

TCustomSQLCommandEh::TCustomSQLCommandEh(TCustomSQLDataDriverEh* dataDriver)
    : FCommandText(std::make_unique<TStringList>()),
      FDataDriver(dataDriver),
      FFinalCommandText(std::make_unique<TStringList>()) {
  // From here on each edit of the text list reaches CommandTextChanged, including edits made
  // through GetCommandText, so no caller has to report a change itself.
  FCommandText->OnChange = TNotifyEvent(this, &TCustomSQLCommandEh::CommandTextChanged);
}

// Unhooked first, so that the list cannot call back into a command that is being destroyed.
TCustomSQLCommandEh::~TCustomSQLCommandEh() { FCommandText->OnChange = nullptr; }

// Takes over the text and the type. The parameters are not copied; the text change has them
// rebuilt from the new text.
void TCustomSQLCommandEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TCustomSQLCommandEh*>(source)) {
    SetCommandText(other->GetCommandText());
    SetCommandType(other->GetCommandType());
    return;
  }
  TPersistent::Assign(source);
}

TSQLCommandTypeEh TCustomSQLCommandEh::GetDefaultCommandType() {
  return FDataDriver->DefaultCommandType(this);
}

void TCustomSQLCommandEh::SetCommandText(TStrings* value) { FCommandText->Assign(value); }

// The command's own state is marked out of date before the driver is told, because the driver may
// make the table react, and whoever then asks for the final text must get the new one.
void TCustomSQLCommandEh::CommandTextChanged(TObject*) {
  FFinalCommandTextObsolete = true;
  RebuildParams();
  if (FDataDriver) FDataDriver->CommandTextChanged(this);
}

TStrings* TCustomSQLCommandEh::GetFinalCommandText() {
  if (FFinalCommandTextObsolete) FormFinalCommandText();
  return FFinalCommandText.get();
}

// The filter and sort order go in first and the named macros last, so a macro inside the filter is
// resolved too. With %F as "WHERE D > %X" and %X as ":KIV_MACRO_1", the text "select * from T %F"
// ends as "select * from T WHERE D > :KIV_MACRO_1".
void TCustomSQLCommandEh::FormFinalCommandText() {
  String text = FCommandText->GetText();
  TMacroVarsEh* macros = FDataDriver->GetMacroVars();
  TSpecMacrosEh* spec = macros->GetSpecMacros();
  if (macros->GetSpecMacrosUsages().Contains(smuUseFilterMacroEh))
    text = SubstituteMacro(text, spec->GetFilterMacroName(), spec->GetFilterMacroValue());
  if (macros->GetSpecMacrosUsages().Contains(smuUseSortOrderMacroEh))
    text = SubstituteMacro(text, spec->GetSortOrderMacroName(), spec->GetSortOrderMacroValue());
  for (const auto& [name, value] : macros->GetMacros()) text = SubstituteMacro(text, name, value);
  FFinalCommandText->SetText(text);
  FFinalCommandTextObsolete = false;
}

// The connection provider is asked first, then the shared resolver. processed, not the result,
// tells whether the provider dealt with the command, since 0 rows is a valid answer.
Integer TCustomSQLCommandEh::Execute(TDataSet*& cursor, bool& freeOnEof) {
  cursor = nullptr;
  bool processed = false;
  if (IConnectionProviderEh* provider = FDataDriver->GetConnectionProvider()) {
    Integer result = provider->ExecuteCommand(FDataDriver, this, cursor, freeOnEof, processed);
    if (processed) return result;
  }
  return GetSQLDataDriverResolver()->ExecuteCommand(FDataDriver, this, cursor, freeOnEof, processed);
}

// Binds parameters to the record's fields by name. If ID was changed from 5 to 7 and
// dataValueVersion is the current value, :ID gets 7 and :OLD_ID gets 5, which is how an update
// sets a new key while it finds the row by the old one.
void TCustomSQLCommandEh::RefreshParams(TMemoryRecordEh* memRecord, TDataValueVersionEh dataValueVersion) {
  TParams* params = GetParams();
  if (!params) return;
  TMTDataStructEh* ds = memRecord->GetDataStruct();
  for (int i = 0; i < params->GetCount(); ++i) {
    TParam* param = params->GetItem(i);
    String name = param->GetName();
    TDataValueVersionEh version = dataValueVersion;
    // The length test keeps a parameter called just OLD_ from being cut to an empty name.
    if (name.size() > 4 && SameText(name.substr(0, 4), u"OLD_")) {
      name = name.substr(4);
      version = dvvOldestValue;
    }
    Integer index = ds->FieldIndex(name);
    // A parameter without a matching field keeps its value; the markers of macros and filters pass
    // through this way.
    if (index < 0) continue;
    TMTDataFieldEh* field = ds->GetDataField(index);
    Variant value = memRecord->GetDataValue(index, version);
    param->SetDataType(field->GetDataType());
    param->SetValue(value);
  }
  SetParams(params);
}

// ---- TCustomSQLDataDriverEh ----

TCustomSQLDataDriverEh::TCustomSQLDataDriverEh(TComponent* owner) : TDataDriverEh(owner) {
  // Virtual calls made in a constructor reach this class's versions, so the commands made here are
  // plain ones. A descendant with a command class of its own has to call RecreateCommands from its
  // constructor, as TADODataDriverEh does.
  FSelectCommand = MakeCommand(&TCustomSQLDataDriverEh::CreateSelectCommand);
  FUpdateCommand = MakeCommand(&TCustomSQLDataDriverEh::CreateUpdateCommand);
  FInsertCommand = MakeCommand(&TCustomSQLDataDriverEh::CreateInsertCommand);
  FDeleteCommand = MakeCommand(&TCustomSQLDataDriverEh::CreateDeleteCommand);
  FGetrecCommand = MakeCommand(&TCustomSQLDataDriverEh::CreateGetrecCommand);
  FSelectCommand->SetCommandType(cthSelectQuery);
  FGetrecCommand->SetCommandType(cthSelectQuery);
  FUpdateCommand->SetCommandType(cthUpdateQuery);
  FInsertCommand->SetCommandType(cthUpdateQuery);
  FDeleteCommand->SetCommandType(cthUpdateQuery);
  FSpecParams = std::make_unique<TStringList>();
  // This driver writes through its commands. Resolving into the provider data set is turned off
  // here and has to be asked for.
  SetResolveToDataSet(false);
  FServiceCommand = MakeCommand(&TCustomSQLDataDriverEh::CreateCommand);
  FDynaSQLParams = std::make_unique<TDynaSQLParamsEh>(this);
  FMacroVars = std::make_unique<TMacroVarsEh>(this);
  // Cleared last, when the commands and macros all exist: CommandTextsObsolete and
  // CommandTextChanged return at once while the flag is set.
  FConstructing = false;
}

// The members are destroyed after this body. The flag makes a late change notice from one of them
// return before it touches a command or the table.
TCustomSQLDataDriverEh::~TCustomSQLDataDriverEh() { FConstructing = true; }

// Replaces the six commands with ones made by the finished class's create methods and carries over
// text and type. Pointers to the old commands are invalid afterwards. The flag is set so that
// copying the select text does not make the consumer rebuild its structure.
void TCustomSQLDataDriverEh::RecreateCommands() {
  FConstructing = true;
  using Create = TCustomSQLCommandEh* (TCustomSQLDataDriverEh::*)();
  const std::pair<std::unique_ptr<TCustomSQLCommandEh>*, Create> commands[] = {
      {&FSelectCommand, &TCustomSQLDataDriverEh::CreateSelectCommand},
      {&FUpdateCommand, &TCustomSQLDataDriverEh::CreateUpdateCommand},
      {&FInsertCommand, &TCustomSQLDataDriverEh::CreateInsertCommand},
      {&FDeleteCommand, &TCustomSQLDataDriverEh::CreateDeleteCommand},
      {&FGetrecCommand, &TCustomSQLDataDriverEh::CreateGetrecCommand},
      {&FServiceCommand, &TCustomSQLDataDriverEh::CreateCommand}};
  for (const auto& [command, create] : commands) {
    std::unique_ptr<TCustomSQLCommandEh> made = MakeCommand(create);
    made->Assign(command->get());
    *command = std::move(made);
  }
  FConstructing = false;
}

std::unique_ptr<TCustomSQLCommandEh> TCustomSQLDataDriverEh::MakeCommand(
    TCustomSQLCommandEh* (TCustomSQLDataDriverEh::*create)()) {
  return std::unique_ptr<TCustomSQLCommandEh>((this->*create)());
}

void TCustomSQLDataDriverEh::Notification(TComponent* component, TOperation operation) {
  TDataDriverEh::Notification(component, operation);
  if (operation == opRemove && component == FDesignDataBase) FDesignDataBase = nullptr;
}

void TCustomSQLDataDriverEh::SetDesignDataBase(TComponent* value) {
  if (value == FDesignDataBase) return;
  if (FDesignDataBase) FDesignDataBase->RemoveFreeNotification(this);
  FDesignDataBase = value;
  if (value) value->FreeNotification(this);
}

// The provider's own database wins; the one set by SetDesignDataBase is used when there is no
// provider or it names none.
TComponent* TCustomSQLDataDriverEh::GetDesignDataBase() {
  if (IConnectionProviderEh* provider = GetConnectionProvider())
    if (TComponent* db = provider->GetDesignDataBase()) return db;
  return FDesignDataBase;
}

// The copy is of this base class, whatever the class of the original, and has no owner component,
// so the caller must delete it.
TCustomSQLDataDriverEh* TCustomSQLDataDriverEh::CreateDesignCopy() {
  auto copy = std::make_unique<TCustomSQLDataDriverEh>(nullptr);
  copy->AssignFromDesignDriver(this);
  return copy.release();
}

// Copies what describes the statements: five commands, special parameters, generation settings and
// macros. The service command is left out because its text is written anew before each use; events
// and connections are not taken over either.
void TCustomSQLDataDriverEh::AssignFromDesignDriver(TCustomSQLDataDriverEh* designDataDriver) {
  FSelectCommand->Assign(designDataDriver->FSelectCommand.get());
  FUpdateCommand->Assign(designDataDriver->FUpdateCommand.get());
  FInsertCommand->Assign(designDataDriver->FInsertCommand.get());
  FDeleteCommand->Assign(designDataDriver->FDeleteCommand.get());
  FGetrecCommand->Assign(designDataDriver->FGetrecCommand.get());
  FSpecParams->Assign(designDataDriver->FSpecParams.get());
  FDynaSQLParams->Assign(designDataDriver->FDynaSQLParams.get());
  FMacroVars->Assign(designDataDriver->FMacroVars.get());
}

TCustomSQLCommandEh* TCustomSQLDataDriverEh::CreateCommand() { return new TCustomSQLCommandEh(this); }

// Decided by identity, not by text: the select and getrec commands return rows, any other command,
// including the service command, counts as an update.
TSQLCommandTypeEh TCustomSQLDataDriverEh::DefaultCommandType(TCustomSQLCommandEh* command) {
  return command == FSelectCommand.get() || command == FGetrecCommand.get() ? cthSelectQuery : cthUpdateQuery;
}

// Setting the text is enough: the list's change event marks the final text, rebuilds the
// parameters and, for the select command, tells the table that its structure changed.
void TCustomSQLDataDriverEh::SetSelectSQL(const String& text) {
  FSelectCommand->GetCommandText()->SetText(text);
}
void TCustomSQLDataDriverEh::SetUpdateSQL(const String& text) {
  FUpdateCommand->GetCommandText()->SetText(text);
}
void TCustomSQLDataDriverEh::SetInsertSQL(const String& text) {
  FInsertCommand->GetCommandText()->SetText(text);
}
void TCustomSQLDataDriverEh::SetDeleteSQL(const String& text) {
  FDeleteCommand->GetCommandText()->SetText(text);
}
void TCustomSQLDataDriverEh::SetGetrecSQL(const String& text) {
  FGetrecCommand->GetCommandText()->SetText(text);
}

// The service command is not in this list. Its text is replaced before each use, and that alone
// marks its final text as out of date.
void TCustomSQLDataDriverEh::CommandTextsObsolete() {
  if (FConstructing) return;
  for (TCustomSQLCommandEh* command : {FSelectCommand.get(), FUpdateCommand.get(), FInsertCommand.get(),
                                       FDeleteCommand.get(), FGetrecCommand.get()})
    command->MarkFinalTextObsolete();
}

// Only the select command determines the table's fields, so edits of the other commands do not
// disturb the consumer.
void TCustomSQLDataDriverEh::CommandTextChanged(TCustomSQLCommandEh* command) {
  if (FConstructing) return;
  if (command == FSelectCommand.get())
    if (auto* table = dynamic_cast<TCustomMemTableEh*>(GetDataDriverConsumer())) table->DriverStructChanged();
}

// Leaves the auto-increment field out of inserts so that the server can fill it. The comparison is
// exact in case, so AUTO_INCREMENT_FIELD must be spelled like the name in the field or key list.
bool TCustomSQLDataDriverEh::FieldIncludedInUpdate(TUpdateStatus updateStatus, const String& fieldName) {
  return !(updateStatus == usInserted && fieldName == FSpecParams->GetValue(u"AUTO_INCREMENT_FIELD") &&
           !fieldName.empty());
}

Integer TCustomSQLDataDriverEh::ExecuteCommand(TCustomSQLCommandEh* command, TDataSet*& cursor,
                                               bool& freeOnEof) {
  if (OnExecuteCommand) return OnExecuteCommand(this, command, cursor, freeOnEof);
  return DefaultExecuteCommand(command, cursor, freeOnEof);
}

// With a data connection the command runs itself. Without one the shared resolver gets the first
// chance, so an application can execute commands for drivers that have no connection of their own.
Integer TCustomSQLDataDriverEh::DefaultExecuteCommand(TCustomSQLCommandEh* command, TDataSet*& cursor,
                                                      bool& freeOnEof) {
  if (HaveDataConnection()) return command->Execute(cursor, freeOnEof);
  bool processed = false;
  Integer result = GetSQLDataDriverResolver()->ExecuteCommand(this, command, cursor, freeOnEof, processed);
  if (processed) return result;
  return command->Execute(cursor, freeOnEof);
}

bool TCustomSQLDataDriverEh::FilterTextSupported() {
  return FMacroVars->GetSpecMacrosUsages().Contains(smuUseFilterMacroEh);
}

bool TCustomSQLDataDriverEh::OrderByTextSupported() {
  return FMacroVars->GetSpecMacrosUsages().Contains(smuUseSortOrderMacroEh);
}

namespace {

// A field's name as SQL: a plain name (each part of a qualified one) as it stands, so the server folds
// its case as in a typed query; a reserved word as the column it would fold to; anything else quoted.
String SQLNameOfField(const String& name) {
  static const Char* const reserved[] = {u"ALL",
                                         u"AND",
                                         u"ANY",
                                         u"ARRAY",
                                         u"AS",
                                         u"ASC",
                                         u"BETWEEN",
                                         u"BOTH",
                                         u"CASE",
                                         u"CAST",
                                         u"CHECK",
                                         u"COLLATE",
                                         u"COLUMN",
                                         u"CONSTRAINT",
                                         u"CREATE",
                                         u"CURRENT_DATE",
                                         u"CURRENT_ROLE",
                                         u"CURRENT_TIME",
                                         u"CURRENT_TIMESTAMP",
                                         u"CURRENT_USER",
                                         u"DEFAULT",
                                         u"DESC",
                                         u"DISTINCT",
                                         u"DO",
                                         u"ELSE",
                                         u"END",
                                         u"EXCEPT",
                                         u"FALSE",
                                         u"FETCH",
                                         u"FOR",
                                         u"FOREIGN",
                                         u"FROM",
                                         u"GRANT",
                                         u"GROUP",
                                         u"HAVING",
                                         u"IN",
                                         u"INTERSECT",
                                         u"INTO",
                                         u"IS",
                                         u"LEADING",
                                         u"LIKE",
                                         u"LIMIT",
                                         u"LOCALTIME",
                                         u"LOCALTIMESTAMP",
                                         u"NOT",
                                         u"NULL",
                                         u"OFFSET",
                                         u"ON",
                                         u"ONLY",
                                         u"OR",
                                         u"ORDER",
                                         u"PRIMARY",
                                         u"REFERENCES",
                                         u"RETURNING",
                                         u"SELECT",
                                         u"SESSION_USER",
                                         u"SOME",
                                         u"TABLE",
                                         u"THEN",
                                         u"TO",
                                         u"TRAILING",
                                         u"TRUE",
                                         u"UNION",
                                         u"UNIQUE",
                                         u"USER",
                                         u"USING",
                                         u"VALUES",
                                         u"WHEN",
                                         u"WHERE",
                                         u"WINDOW",
                                         u"WITH"};
  // Handles the name part by part. public.Order becomes public."order", since the reserved word is
  // folded as the server would fold it and then quoted. For a part that cannot stand bare, as in
  // "Order No" or "2nd", what was built so far is dropped and the whole name is quoted with its
  // case kept.
  String result;
  size_t from = 0;
  for (;;) {
    const size_t dot = name.find(u'.', from);
    const String part = name.substr(from, dot == String::npos ? String::npos : dot - from);
    bool plain = !part.empty() && !(part[0] >= u'0' && part[0] <= u'9') && part[0] != u'$';
    for (Char c : part) plain = plain && IsNameChar(c);
    bool isReserved = false;
    for (const Char* word : reserved) isReserved = isReserved || SameText(part, word);
    if (!plain || isReserved) {
      // Joined back into one quoted name: a dot inside brackets is part of the name.
      if (!plain) {
        String quoted = u"\"";
        for (Char c : name) quoted += c == u'"' ? String(u"\"\"") : String(1, c);
        return quoted + u"\"";
      }
      result += u"\"" + LowerCase(part) + u"\"";
    } else {
      result += part;
    }
    if (dot == String::npos) return result;
    result += u'.';
    from = dot + 1;
  }
}

// The filter language's LIKE pattern in SQL's: * is %, and [c] is the character c itself.
String SQLLikePattern(const String& pattern) {
  String out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const Char c = pattern[i];
    // The test is true where a bracketed single character such as [%] begins. The escaped
    // character is written and the index moves 2, with the loop's own step making 3, past the
    // closing bracket. So 50[%]* becomes 50\%%: a literal percent sign, then the wildcard.
    if (IsLikeLiteralAt(pattern, i)) {
      out += u'\\';
      out += pattern[i + 1];
      i += 2;
    } else if (c == u'*') {
      out += u'%';
    } else if (c == u'\\') {
      // The backslash is the escape character in PostgreSQL's LIKE, so a plain one has to be
      // doubled to mean itself.
      out += u"\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

String SQLOfFilterNode(const TExprNode& node, const std::vector<String>& macroNames,
                       std::vector<Variant>& values);

// An operand in brackets unless it is a single name or value.
String SQLOperand(const TExprNode& node, const std::vector<String>& macroNames,
                  std::vector<Variant>& values) {
  // The brackets carry the parsed tree's grouping into the SQL, without relying on operator
  // precedence. (a = 1 OR b = 2) AND c = 3 comes out as ((a = :KIV_FILTER_1) OR (b =
  // :KIV_FILTER_2)) AND (c = :KIV_FILTER_3).
  String sql = SQLOfFilterNode(node, macroNames, values);
  if (node.NodeClass == nodeFIELD || node.NodeClass == nodeCONST) return sql;
  return u"(" + sql + u")";
}

// Turns a parsed filter into SQL by walking the tree and collects the constants in values. Only
// the node kinds and operators listed here have a form in SQL; whatever falls out of the switch
// ends in the error at the bottom, so a new kind is refused until it is added.
String SQLOfFilterNode(const TExprNode& node, const std::vector<String>& macroNames,
                       std::vector<Variant>& values) {
  auto operand = [&](size_t i) { return SQLOperand(*node.Args[i], macroNames, values); };
  switch (node.NodeClass) {
    case nodeFIELD:
      // A macro's name must stay exactly as written, without quoting, or FormFinalCommandText
      // would not find it to replace.
      if (std::find(macroNames.begin(), macroNames.end(), node.Name) != macroNames.end()) return node.Name;
      return SQLNameOfField(node.Name);
    case nodeCONST:
      // Null and the two boolean values are written as SQL words and take no number. Other
      // constants, strings included, are collected and replaced by a marker.
      if (VarIsNull(node.Value)) return u"NULL";
      if (VarType(node.Value) == varBoolean) return node.Value.AsBoolean() ? u"TRUE" : u"FALSE";
      values.push_back(node.Value);
      // The number is the size after the push, so the first value is 1. FindMacroParam undoes this
      // by reading element number - 1.
      return u":KIV_FILTER_" + IntToStr(static_cast<Integer>(values.size()));
    case nodeUNARY:
      switch (node.Operator) {
        case coNOT:
          return u"NOT " + operand(0);
        case coMINUS:
          return u"-" + operand(0);
        case coISBLANK:
          return operand(0) + u" IS NULL";
        case coNOTBLANK:
          return operand(0) + u" IS NOT NULL";
        default:
          break;
      }
      break;
    case nodeBINARY:
    case nodeCOMPARE: {
      static const std::pair<TCANOperator, const Char*> infix[] = {
          {coAND, u" AND "}, {coOR, u" OR "}, {coEQ, u" = "},  {coNE, u" <> "},
          {coGT, u" > "},    {coLT, u" < "},  {coGE, u" >= "}, {coLE, u" <= "},
          {coADD, u" + "},   {coSUB, u" - "}, {coMUL, u" * "}, {coDIV, u" / "}};
      // Operands in their order, so the markers are numbered as the values stand in the text.
      for (const auto& [op, text] : infix)
        if (node.Operator == op) {
          // The left side is finished in a statement of its own. C++ does not fix the order in
          // which two calls in one expression run, and the right one running first would swap the
          // numbers.
          const String left = operand(0);
          return left + text + operand(1);
        }
      if (node.Operator == coLIKE) {
        const TExprNode& pattern = *node.Args[1];
        // The pattern is translated here, so it has to be a string known now. A pattern taken from
        // a column, or a number, goes to the error at the end.
        if (pattern.NodeClass != nodeCONST || !VarIsStr(pattern.Value)) break;
        const String left = operand(0);
        values.push_back(SQLLikePattern(pattern.Value.AsString()));
        return left + (node.Negated ? u" NOT LIKE " : u" LIKE ") + u":KIV_FILTER_" +
               IntToStr(static_cast<Integer>(values.size()));
      }
      if (node.Operator == coIN) {
        const String left = operand(0);
        String list;
        // Argument 0 is the tested expression and the rest are the list, each item holding its
        // value as its own first argument. id IN (3, 5) becomes id IN (:KIV_FILTER_1,
        // :KIV_FILTER_2).
        for (size_t i = 1; i < node.Args.size(); ++i)
          list += (i > 1 ? u", " : u"") + SQLOperand(*node.Args[i]->Args[0], macroNames, values);
        return left + (node.Negated ? u" NOT IN (" : u" IN (") + list + u")";
      }
      break;
    }
    default:
      break;
  }
  // Functions and aggregates: a call on the server could read or do anything.
  throw EDatabaseError(u"Функции и агрегаты в условии не допускаются.");
}

}  // namespace

// Stores the condition text and its bound values as a pair: the markers in the text are numbers
// into that list, so neither may change without the other. Empty text removes both.
void TCustomSQLDataDriverEh::ApplyFilterText(const String& filterText) {
  TSpecMacrosUsagesEh usages = FMacroVars->GetSpecMacrosUsages();
  if (filterText.empty()) {
    FMacroVars->SetFilterParams({});
    FMacroVars->GetSpecMacros()->SetFilterMacroValue(String());
    return;
  }
  std::vector<Variant> values;
  // The filter is translated before anything is stored, so a refused one throws here and leaves
  // the previous filter in force.
  const String condition = SQLConditionOfFilter(filterText, values);
  if (usages.Contains(smuFilterAsWhereClauseEh)) {
    FMacroVars->SetFilterParams(std::move(values));
    FMacroVars->GetSpecMacros()->SetFilterMacroValue(u"WHERE " + condition);
  } else if (usages.Contains(smuFilterWithANDPrecedingEh)) {
    FMacroVars->SetFilterParams(std::move(values));
    // The brackets are needed in this form because the condition joins others in the command:
    // without them "a = 1 OR b = 2" after AND would let rows through on b alone.
    FMacroVars->GetSpecMacros()->SetFilterMacroValue(u"AND (" + condition + u")");
  }
}

String TCustomSQLDataDriverEh::SQLConditionOfFilter(const String& filterText, std::vector<Variant>& values) {
  // A macro named in the condition stays in the text as its name (a bracketed field to the parser) and
  // is put in place with the others when the final text is formed.
  std::vector<String> macroNames;
  String text = filterText;
  for (const auto& macro : FMacroVars->GetMacros()) {
    const String& name = macro.first;
    // The parser takes a bracketed name as ending at the first closing bracket, so a macro whose
    // name contains one cannot be wrapped. Macros that do not occur in the text are passed over.
    if (name.empty() || name.find(u']') != String::npos || text.find(name) == String::npos) continue;
    // In "D > %X" the macro becomes [%X], which the parser reads as a field named %X.
    // SQLOfFilterNode recognises the name in macroNames and writes it back bare.
    text = SubstituteMacro(text, name, u"[" + name + u"]");
    macroNames.push_back(name);
  }
  // The consumer's fields give the constants their types: a date written as text is bound as a date.
  auto* dataSet = dynamic_cast<TDataSet*>(GetDataDriverConsumer());
  // Supplies types, not fields. A macro has no type of its own, and without a consumer data set,
  // or for a name it does not know, the type stays unknown.
  auto resolver = [&](const String& name, TField*& field, TFieldType& type) {
    field = nullptr;
    type = ftUnknown;
    if (std::find(macroNames.begin(), macroNames.end(), name) != macroNames.end()) return;
    if (TField* found = dataSet ? dataSet->FindField(name) : nullptr) type = found->GetDataType();
  };
  try {
    TFilterExpr expr(text, TFilterOptions{foNoPartialCompare}, TParserOptions{poExtSyntax}, resolver);
    return SQLOfFilterNode(*expr.Root(), macroNames, values);
  } catch (const EDatabaseError& e) {
    // Rethrown with the filter as the user gave it, before macros were bracketed, followed by the
    // reason from the parser or from SQLOfFilterNode.
    throw EDatabaseError(u"Условие отбора «" + filterText +
                         u"» не принято: в нём допускаются только имена полей, значения, знаки сравнения и "
                         u"арифметики, AND, OR, NOT, LIKE, IN, IS NULL и скобки, без вложенных запросов и "
                         u"вызовов функций. " +
                         e.Message());
  }
}

// The check comes before the macro is touched, so a refused order leaves the old one. For "NAME
// desc" the macro becomes "ORDER BY NAME desc", or ", NAME desc" when the command already has an
// ORDER BY list to extend.
void TCustomSQLDataDriverEh::ApplyOrderByText(const String& orderByText) {
  if (!orderByText.empty()) CheckSQLFragmentEh(TSQLFragmentKindEh::OrderBy, orderByText);
  TSpecMacrosUsagesEh usages = FMacroVars->GetSpecMacrosUsages();
  if (orderByText.empty())
    FMacroVars->GetSpecMacros()->SetSortOrderMacroValue(String());
  else if (usages.Contains(smuSortOrderAsOrderByClauseEh))
    FMacroVars->GetSpecMacros()->SetSortOrderMacroValue(u"ORDER BY " + orderByText);
  else if (usages.Contains(smuSortOrderWithCommaPrecedingEh))
    FMacroVars->GetSpecMacros()->SetSortOrderMacroValue(u", " + orderByText);
}

// Marks the configured column as auto-increment in the table's structure. A name the structure
// lacks, or a field that is not numeric, fails the cast and is ignored.
void TCustomSQLDataDriverEh::AdjustDataStruct(TFields*, TMTDataStructEh* dataStruct) {
  String name = FSpecParams->GetValue(u"AUTO_INCREMENT_FIELD");
  if (name.empty()) return;
  if (auto* field = dynamic_cast<TMTNumericDataFieldEh*>(dataStruct->FindField(name)))
    field->SetAutoIncrement(true);
}

bool TCustomSQLDataDriverEh::ConnectionIsPostponed() {
  IConnectionProviderEh* provider = GetConnectionProvider();
  return provider && provider->ConnectionIsPostponed();
}

void TCustomSQLDataDriverEh::AddPostponedActivationDataSet(TDataSet* dataSet) {
  if (IConnectionProviderEh* provider = GetConnectionProvider())
    provider->AddPostponedActivationDataSet(dataSet);
}

// A provider data set takes precedence over the select command. The row count is of no use here; a
// command that yields no data set leaves dataSet null, which reading treats as the end.
void TCustomSQLDataDriverEh::DefaultProduceDataReader(TDataSet*& dataSet, bool& freeOnEof) {
  if (GetProviderDataSet()) {
    TDataDriverEh::DefaultProduceDataReader(dataSet, freeOnEof);
    return;
  }
  ExecuteCommand(FSelectCommand.get(), dataSet, freeOnEof);
}

void TCustomSQLDataDriverEh::DefaultBuildDataStruct(TMTDataStructEh* dataStruct) {
  if (FReaderDataSet || GetProviderDataSet()) {
    TDataDriverEh::DefaultBuildDataStruct(dataStruct);
    return;
  }
  // With no reader yet, the select is run just to learn its fields, and the result is given up
  // afterwards. The reading that follows produces its own reader.
  TDataSet* cursor = nullptr;
  bool freeOnEof = false;
  ExecuteCommand(FSelectCommand.get(), cursor, freeOnEof);
  // A driver that reads nothing must say so: an empty table would hide a missing connection.
  if (!cursor) throw Exception(u"SelectCommand.Execute does not get DataSet");
  // A cursor handed over with freeOnEof is deleted on each way out, also if Open throws. Otherwise
  // it belongs to whoever produced it and is only closed below.
  auto release = MakeScopeExit([&] {
    if (freeOnEof) delete cursor;
  });
  cursor->Open();
  dataStruct->BuildStructFromFields(cursor->GetFields());
  AdjustDataStruct(cursor->GetFields(), dataStruct);
  cursor->Close();
}

// Fills the select command's parameters from the master's row. Unlike the base method it does not
// look at the bound mark, so each parameter other than the driver's own markers needs a field in
// the master; FieldByName raises an error if one is missing.
void TCustomSQLDataDriverEh::SetReaderParamsFromCursor(TDataSet* dataSet) {
  if (GetProviderDataSet()) {
    TDataDriverEh::SetReaderParamsFromCursor(dataSet);
    return;
  }
  TParams* params = FSelectCommand->GetParams();
  if (!params) return;
  Variant macroValue;
  for (int i = 0; i < params->GetCount(); ++i) {
    TParam* param = params->GetItem(i);
    // Macro and filter markers get their values from FMacroVars at execution and have no field in
    // the master, so looking one up would fail.
    if (FMacroVars->FindMacroParam(param->GetName(), macroValue)) continue;
    param->SetValue(dataSet->FieldByName(param->GetName())->GetAsVariant());
    param->SetBound(false);
  }
  FSelectCommand->SetParams(params);
}

// Compares without changing anything, like the base method. Macro and filter markers normally find
// no field of their name in the master and so do not count as a difference.
bool TCustomSQLDataDriverEh::RefreshReaderParamsFromCursor(TDataSet* dataSet) {
  if (GetProviderDataSet()) return TDataDriverEh::RefreshReaderParamsFromCursor(dataSet);
  TParams* params = FSelectCommand->GetParams();
  if (!params) return false;
  for (int i = 0; i < params->GetCount(); ++i) {
    TParam* param = params->GetItem(i);
    if (TField* field = dataSet->FindField(param->GetName()))
      if (!VarEqualsEh(param->GetValue(), field->GetAsVariant())) return true;
  }
  return false;
}

// Reads the record again through the getrec command. Its parameters take the oldest values,
// because the server still has the row under the key from before any pending edit.
void TCustomSQLDataDriverEh::DefaultRefreshRecord(TMemoryRecordEh* memRecord) {
  if (GetResolveToDataSet()) {
    TDataDriverEh::DefaultRefreshRecord(memRecord);
    return;
  }
  FGetrecCommand->RefreshParams(memRecord, dvvOldestValue);
  TDataSet* cursor = nullptr;
  bool freeOnEof = false;
  ExecuteCommand(FGetrecCommand.get(), cursor, freeOnEof);
  auto release = MakeScopeExit([&] {
    if (freeOnEof) delete cursor;
  });
  // The comma opens the cursor before it is asked whether it is empty. A row that is gone is an
  // error, so the record keeps its values instead of being blanked.
  if (!cursor || (cursor->Open(), cursor->IsEmpty())) throw Exception(u"There are no fresh record on server");
  TMemTableDataEh* data = memRecord->GetRecordsList()->GetMemTableData();
  memRecord->EditForRefresh();
  // EditForRefresh must be matched by Post, and the guard does it even when an assignment throws.
  // It runs before the cursor's guard, since it was made later.
  auto post = MakeScopeExit([memRecord] { memRecord->Post(); });
  for (Integer i = 0; i < data->GetDataStruct()->GetCount(); ++i)
    AssignFieldValue(data, memRecord, i, dvvOldestValue, cursor);
}

// Offers the change to the provider, then to the resolver. The resolver's own default goes on to
// the server operations and DoUpdateRecord by itself and reports the change as processed, so the
// last two lines serve only a resolver that declines.
Integer TCustomSQLDataDriverEh::DefaultUpdateRecord(TMemTableDataEh* memTableData, TMemoryRecordEh* memRec) {
  bool processed = false;
  if (IConnectionProviderEh* provider = GetConnectionProvider()) {
    Integer result = provider->UpdateRecord(this, memTableData, memRec, processed);
    if (processed) return result;
  }
  Integer result = GetSQLDataDriverResolver()->UpdateRecord(this, memTableData, memRec, processed);
  if (processed) return result;
  if (FServerSpecOperations) return FServerSpecOperations->UpdateRecord(this, memTableData, memRec);
  return DoUpdateRecord(memTableData, memRec);
}

// Judges the driver as a whole, not the current record: one enabled kind of generated statement or
// one written command is enough. A driver with only an update command therefore reports an
// unwritten insert as an error.
bool TCustomSQLDataDriverEh::WritesAnything() const {
  const TDynaSQLOptionsEh options = FDynaSQLParams->GetOptions();
  if (options.Contains(dsoDynamicSQLUpdateEh) || options.Contains(dsoDynamicSQLInsertEh) ||
      options.Contains(dsoDynamicSQLDeleteEh))
    return true;
  for (const auto* command : {FUpdateCommand.get(), FInsertCommand.get(), FDeleteCommand.get()})
    if (command && command->GetCommandText()->GetCount() > 0) return true;
  return false;
}

// Carries out one change: picks a statement, binds the record, runs it, checks the row count and
// reads back what the server made. Returns the result of the execution, or 0 when there was
// nothing to write.
Integer TCustomSQLDataDriverEh::DoUpdateRecord(TMemTableDataEh* memTableData, TMemoryRecordEh* memRec) {
  if (GetResolveToDataSet()) return TDataDriverEh::DefaultUpdateRecord(memTableData, memRec);
  TDynaSQLOptionsEh options = FDynaSQLParams->GetOptions();
  TUpdateStatus status = memRec->GetUpdateStatus();
  TCustomSQLCommandEh* command = nullptr;
  const bool dynamic = (status == usModified && options.Contains(dsoDynamicSQLUpdateEh)) ||
                       (status == usInserted && options.Contains(dsoDynamicSQLInsertEh)) ||
                       (status == usDeleted && options.Contains(dsoDynamicSQLDeleteEh));
  if (dynamic) {
    // The statement is built in the service command, so the commands written by the user keep
    // their text. If the generator leaves it empty, the written command for this kind of change is
    // tried next.
    GenerateDynamicSQLCommand(memRec, FServiceCommand.get());
    if (FServiceCommand->GetCommandText()->GetCount() > 0) command = FServiceCommand.get();
  }
  if (!command) {
    command = status == usModified   ? FUpdateCommand.get()
              : status == usInserted ? FInsertCommand.get()
              : status == usDeleted  ? FDeleteCommand.get()
                                     : nullptr;
    if (command && command->GetCommandText()->GetCount() == 0) command = nullptr;
  }
  if (!command) {
    // A driver that writes nothing (no generated statements, no write command) leaves the changes to
    // the table alone. Where a write was expected and no statement came of it, the change would be
    // counted as applied and lost; only a record edited back to what it was has nothing to write.
    if ((status == usModified || status == usInserted || status == usDeleted) && WritesAnything()) {
      // The table's name is passed only for generated statements, where a wrong table or field
      // list is the likely cause; for written commands the message does without it.
      if (status == usModified && !HasChangedValues(memRec)) return 0;
      throw EDatabaseError(NoStatementMessage(dynamic ? FDynaSQLParams->GetUpdateTable() : String()));
    }
    return 0;
  }
  // Plain parameters get the current values and OLD_ ones the oldest, so one pass fills both the
  // SET list and the WHERE clause.
  command->RefreshParams(memRec, dvvValueEh);
  TDataSet* cursor = nullptr;
  bool freeOnEof = false;
  Integer result = ExecuteCommand(command, cursor, freeOnEof);
  // Made before the row count is tested, so a cursor is freed when the test below throws. It lives
  // until the end because reading back the server's values needs the cursor.
  auto release = MakeScopeExit([&] {
    if (freeOnEof) delete cursor;
  });
  // An UPDATE or DELETE that matched no row changed nothing: that is a lost change, not a success.
  if ((status == usModified || status == usDeleted) && result == 0)
    throw EDatabaseError(kRecordChangedOnServer);
  GetBackUpdatedValues(memRec, command, cursor);
  return result;
}

void TCustomSQLDataDriverEh::GetBackUpdatedValues(TMemoryRecordEh* memRec, TCustomSQLCommandEh* command,
                                                  TDataSet* resDataSet) {
  if (OnGetBackUpdatedValues)
    OnGetBackUpdatedValues(this, memRec, command, resDataSet);
  else
    DefaultGetUpdatedServerValues(memRec, command, resDataSet);
}

// The same order as for writing: provider, resolver, then the driver's server operations.
// resDataSet is null when the statement returned no rows, so whoever handles it must allow for
// that.
void TCustomSQLDataDriverEh::DefaultGetUpdatedServerValues(TMemoryRecordEh* memRec,
                                                           TCustomSQLCommandEh* command,
                                                           TDataSet* resDataSet) {
  bool processed = false;
  if (IConnectionProviderEh* provider = GetConnectionProvider()) {
    provider->GetBackUpdatedValues(this, memRec, command, resDataSet, processed);
    if (processed) return;
  }
  GetSQLDataDriverResolver()->GetBackUpdatedValues(this, memRec, command, resDataSet, processed);
  if (!processed && FServerSpecOperations)
    FServerSpecOperations->GetBackUpdatedValues(memRec, command, resDataSet);
}

// Ends with the shared general operations, so a driver with no server type still generates
// standard statements.
TServerSpecOperationsEh* TCustomSQLDataDriverEh::InternalGetServerSpecOperations() {
  TServerSpecOperationsEh* ops = FServerSpecOperations;
  if (!ops) ops = GetSQLDataDriverResolver()->GetServerSpecOperations();
  if (!ops) ops = DefaultServerSpecOperations();
  return ops;
}

void TCustomSQLDataDriverEh::GenerateDynamicSQLCommand(TMemoryRecordEh* memRecord,
                                                       TCustomSQLCommandEh* command) {
  InternalGetServerSpecOperations()->GenerateDynaSQLCommand(memRecord, command);
}

// Adds the macros found in the text, each once, and does not clear the list. ScanAllForMacros
// depends on that to gather the names of five commands into one list.
void TCustomSQLDataDriverEh::ScanStrForMacros(const String& srcStr, TStrings* list) {
  auto take = [&](const String& name) {
    if (!name.empty() && srcStr.find(name) != String::npos && list->IndexOf(name) < 0) list->Add(name);
  };
  TSpecMacrosUsagesEh usages = FMacroVars->GetSpecMacrosUsages();
  if (usages.Contains(smuUseFilterMacroEh)) take(FMacroVars->GetSpecMacros()->GetFilterMacroName());
  if (usages.Contains(smuUseSortOrderMacroEh)) take(FMacroVars->GetSpecMacros()->GetSortOrderMacroName());
  for (const auto& macro : FMacroVars->GetMacros()) take(macro.first);
}

void TCustomSQLDataDriverEh::ScanAllForMacros(TStrings* list) {
  for (TCustomSQLCommandEh* command : {FSelectCommand.get(), FUpdateCommand.get(), FInsertCommand.get(),
                                       FDeleteCommand.get(), FGetrecCommand.get()})
    ScanStrForMacros(command->GetCommandText()->GetText(), list);
}

// Without a provider there is no transaction: the records are written one by one, and the rollback
// then has nothing to undo on the server.
void TCustomSQLDataDriverEh::BeginApplyUpdates() {
  if (IConnectionProviderEh* provider = GetConnectionProvider()) provider->StartTransaction();
}

void TCustomSQLDataDriverEh::CommitApplyUpdates() {
  if (IConnectionProviderEh* provider = GetConnectionProvider()) provider->CommitTransaction();
}

void TCustomSQLDataDriverEh::RollbackApplyUpdates() {
  if (IConnectionProviderEh* provider = GetConnectionProvider()) provider->RollbackTransaction();
}

void TCustomSQLDataDriverEh::BeginApplyRecord() {
  if (IConnectionProviderEh* provider = GetConnectionProvider()) provider->SetSavepoint();
}

// True means that the application can go on after this failure. With no provider there was no save
// point to lose, so the update-error handler is still asked. False makes ApplyUpdates rethrow the
// error.
bool TCustomSQLDataDriverEh::RecordApplyFailed() {
  IConnectionProviderEh* provider = GetConnectionProvider();
  return !provider || provider->RollbackToSavepoint();
}

// ---- Dynamic SQL ----

void TDynaSQLParamsEh::GetUpdateFields(TStrings* list, TMemoryRecordEh* memRec) {
  if (FUpdateFieldListSource == tflsListPropertyEh) {
    list->SetCommaText(FUpdateFields);
    return;
  }
  // The other source is the server's own column list, less the key, matched with the record's
  // fields. For columns ID, NAME, QTY, key ID and record fields QTY, NAME, TOTAL the result is
  // QTY, NAME: the record's order, the server's spelling. With no provider the list is left as
  // passed in.
  IConnectionProviderEh* provider = FDataDriver ? FDataDriver->GetConnectionProvider() : nullptr;
  if (!provider) return;
  TStringList tableFields;
  provider->GetTableFieldNames(FUpdateTable, &tableFields);
  TStringList keys;
  keys.SetCommaText(FKeyFields);
  // Runs backwards so that a deletion does not shift the names still to be looked at.
  for (int i = tableFields.GetCount() - 1; i >= 0; --i)
    for (int k = 0; k < keys.GetCount(); ++k)
      if (SameText(tableFields.Get(i), keys.Get(k))) {
        tableFields.Delete(i);
        break;
      }
  list->Clear();
  TMTDataStructEh* ds = memRec->GetDataStruct();
  for (Integer f = 0; f < ds->GetCount(); ++f)
    for (int i = 0; i < tableFields.GetCount(); ++i)
      if (SameText(tableFields.Get(i), ds->GetDataField(f)->GetFieldName())) {
        list->Add(tableFields.Get(i));
        break;
      }
}

void TDynaSQLParamsEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TDynaSQLParamsEh*>(source)) {
    FUpdateTable = other->FUpdateTable;
    FUpdateFields = other->FUpdateFields;
    FKeyFields = other->FKeyFields;
    FSkipUnchangedFields = other->FSkipUnchangedFields;
    FOptions = other->FOptions;
    FUpdateFieldListSource = other->FUpdateFieldListSource;
    return;
  }
  TPersistent::Assign(source);
}

// Keys are compared with their values from before the edit. For ID and LINE it adds "where", " ID
// = :OLD_ID and" and " LINE = :OLD_LINE". With no key fields it adds nothing, not even the word
// where, and the PostgreSQL version counts on that.
void TServerSpecOperationsEh::GenerateKeyWhereClause(TStrings* keyFields, TStrings* lines) {
  if (keyFields->GetCount() == 0) return;
  lines->Add(u"where");
  for (int i = 0; i < keyFields->GetCount(); ++i) {
    String line = u" " + keyFields->Get(i) + u" = :OLD_" + keyFields->Get(i);
    lines->Add(i + 1 < keyFields->GetCount() ? line + u" and" : line);
  }
}

// changed is cleared first, so it must not be the same list as fields. An unknown name raises a
// plain Exception, which ApplyUpdates does not offer to the update-error handler: a wrong field
// list stops the whole application.
void TServerSpecOperationsEh::GetChangedFields(TMemoryRecordEh* memRec, TStrings* fields, TStrings* changed) {
  changed->Clear();
  TMTDataStructEh* ds = memRec->GetDataStruct();
  for (int i = 0; i < fields->GetCount(); ++i) {
    Integer index = ds->FieldIndex(fields->Get(i));
    if (index < 0)
      throw Exception(u"Invalid field name \"" + fields->Get(i) + u"\" in field list \"" +
                      fields->GetCommaText() + u"\"");
    if (!VarEqualsEh(memRec->GetDataValue(index, dvvValueEh), memRec->GetDataValue(index, dvvOldValueEh)))
      changed->Add(fields->Get(i));
  }
}

namespace {

bool ContainsName(TStrings* list, const String& name) {
  for (int i = 0; i < list->GetCount(); ++i)
    if (SameText(list->Get(i), name)) return true;
  return false;
}

// "  (A, B, C)" lines, cut after a name that makes a line longer than 70 characters.
void AddNameList(TStrings* lines, const std::vector<std::vector<String>>& parts, const String& prefix) {
  // Prints the parts as one list, with the prefix before each name: {ID} and {A, B} with ":" give
  // "(:ID, :A, :B)". The comma is written before a name, so a continued line begins with one.
  String line = u"  (";
  bool first = true;
  for (const std::vector<String>& part : parts) {
    for (size_t i = 0; i < part.size(); ++i) {
      if (!first) line += u", ";
      line += prefix + part[i];
      first = false;
      if (line.size() > 70 && i + 1 < part.size()) {
        lines->Add(line);
        line = u"   ";
      }
    }
  }
  lines->Add(line + u")");
}

}  // namespace

// Writes an insert, update or delete for the record into the command. An empty text on return
// means that there is nothing to write, and DoUpdateRecord acts on that, so the text is cleared
// before any of the early returns.
void TServerSpecOperationsEh::GenerateDynaSQLCommand(TMemoryRecordEh* memRec, TCustomSQLCommandEh* command) {
  command->SetCommandType(cthUpdateQuery);
  TCustomSQLDataDriverEh* driver = command->GetDataDriver();
  TDynaSQLParamsEh* settings = driver->GetDynaSQLParams();
  TStringList fields;
  settings->GetUpdateFields(&fields, memRec);
  // Narrowing to changed fields makes sense for updates alone; an insert needs each of its values
  // and a delete writes none.
  if (settings->GetSkipUnchangedFields() && memRec->GetUpdateStatus() == usModified) {
    TStringList changed;
    GetChangedFields(memRec, &fields, &changed);
    fields.Assign(&changed);
  }
  TStringList keys;
  keys.SetCommaText(settings->GetKeyFields());
  TStrings* text = command->GetCommandText();
  text->Clear();
  TStringList lines;
  const String& table = settings->GetUpdateTable();
  // The names go into the statement's text: each must be a name and nothing more.
  if (memRec->GetUpdateStatus() == usInserted || memRec->GetUpdateStatus() == usModified ||
      memRec->GetUpdateStatus() == usDeleted) {
    CheckSQLFragmentEh(TSQLFragmentKindEh::Names, table);
    for (TStringList* names : {&fields, &keys})
      for (int i = 0; i < names->GetCount(); ++i)
        CheckSQLFragmentEh(TSQLFragmentKindEh::Names, names->Get(i));
  }
  switch (memRec->GetUpdateStatus()) {
    case usInserted: {
      std::vector<String> keyPart, fieldPart;
      // Key fields are put in front unless the update list already has them, so no column appears
      // twice. The auto-increment field is left out of both parts. With key ID filled by the
      // server and fields NAME and QTY, the insert names NAME and QTY only.
      for (int i = 0; i < keys.GetCount(); ++i)
        if (!ContainsName(&fields, keys.Get(i)) && driver->FieldIncludedInUpdate(usInserted, keys.Get(i)))
          keyPart.push_back(keys.Get(i));
      for (int i = 0; i < fields.GetCount(); ++i)
        if (driver->FieldIncludedInUpdate(usInserted, fields.Get(i))) fieldPart.push_back(fields.Get(i));
      lines.Add(u"insert into " + table);
      AddNameList(&lines, {keyPart, fieldPart}, String());
      lines.Add(u"values");
      // The same parts in the same order as the column list, so that each marker stands under its
      // column.
      AddNameList(&lines, {keyPart, fieldPart}, u":");
      break;
    }
    case usModified:
      // Reached when no listed field changed; "update ... set" with nothing after it would be a
      // syntax error, so the text stays empty.
      if (fields.GetCount() == 0) return;
      lines.Add(u"update " + table);
      lines.Add(u"set");
      for (int i = 0; i < fields.GetCount(); ++i)
        lines.Add(u" " + fields.Get(i) + u" = :" + fields.Get(i) + (i + 1 < fields.GetCount() ? u"," : u""));
      GenerateKeyWhereClause(&keys, &lines);
      break;
    case usDeleted:
      lines.Add(u"delete from " + table);
      GenerateKeyWhereClause(&keys, &lines);
      break;
    default:
      return;
  }
  // The lines are gathered aside and assigned at the end, so the command never holds half a
  // statement.
  text->Assign(&lines);
}

// Calls DoUpdateRecord, not UpdateRecord: the latter would come back through the operations and
// never end. Descendants that fetch a key first call this afterwards.
Integer TServerSpecOperationsEh::UpdateRecord(TCustomSQLDataDriverEh* sqlDataDriver,
                                              TMemTableDataEh* memTableData, TMemoryRecordEh* memRec) {
  return sqlDataDriver->DoUpdateRecord(memTableData, memRec);
}

String TServerSpecOperationsEh::SpecParam(TCustomSQLDataDriverEh* driver, const String& name) {
  return driver->GetSpecParams()->GetValue(name);
}

// For settings that are written into a statement as text, such as a sequence's name. Empty is
// allowed and means that the setting is not used.
String TServerSpecOperationsEh::SpecName(TCustomSQLDataDriverEh* driver, const String& name) {
  String value = SpecParam(driver, name);
  if (!value.empty()) CheckSQLFragmentEh(TSQLFragmentKindEh::Names, value);
  return value;
}

// Runs a one-value query and returns the first column of its first row, or Null when there is
// none. It overwrites the driver's service command, which may be the very command that has just
// written the record, so nothing may rely on that text afterwards.
Variant TServerSpecOperationsEh::ServiceValue(TCustomSQLDataDriverEh* driver, const String& sql) {
  TCustomSQLCommandEh* command = driver->GetServiceCommand();
  command->GetCommandText()->SetText(sql);
  command->SetCommandType(cthSelectQuery);
  TDataSet* cursor = nullptr;
  bool freeOnEof = false;
  command->Execute(cursor, freeOnEof);
  auto release = MakeScopeExit([&] {
    if (freeOnEof) delete cursor;
  });
  if (!cursor) return Variant::Null();
  cursor->Open();
  if (cursor->IsEmpty() || cursor->GetFieldCount() == 0) return Variant::Null();
  return cursor->GetFields()->GetField(0)->GetAsVariant();
}

namespace {

// Does nothing when no field is configured, the server gave no value or the record lacks the
// field, so callers need not test for these cases.
void StoreFetchedKey(TMemoryRecordEh* memRec, const String& fieldName, const Variant& value) {
  if (fieldName.empty() || VarIsEmptyOrNull(value)) return;
  if (memRec->GetDataStruct()->FieldIndex(fieldName) < 0) return;
  memRec->SetDataValues(fieldName, dvvValueEh, value);
}

}  // namespace

Integer TOracleSpecOperationsEh::UpdateRecord(TCustomSQLDataDriverEh* sqlDataDriver,
                                              TMemTableDataEh* memTableData, TMemoryRecordEh* memRec) {
  String sequence = SpecName(sqlDataDriver, u"SEQUENCE");
  if (memRec->GetUpdateStatus() == usInserted && !sequence.empty())
    StoreFetchedKey(memRec, SpecParam(sqlDataDriver, u"SEQUENCE_FIELD"),
                    ServiceValue(sqlDataDriver, Format(u"SELECT %s.curval FROM dual", {sequence})));
  return TServerSpecOperationsEh::UpdateRecord(sqlDataDriver, memTableData, memRec);
}

// Runs after the insert: @@IDENTITY is the last identity value made in the session, so it has to
// be asked on the same connection before another insert.
void TMSSQLSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* memRec, TCustomSQLCommandEh* command,
                                                  TDataSet*) {
  TCustomSQLDataDriverEh* driver = command->GetDataDriver();
  String field = SpecParam(driver, u"AUTO_INCREMENT_FIELD");
  if (memRec->GetUpdateStatus() != usInserted || field.empty()) return;
  StoreFetchedKey(memRec, field, ServiceValue(driver, u"SELECT @@IDENTITY"));
}

// The key is fetched before the insert: GEN_ID with a step of 1 advances the generator and returns
// the new value, which is stored in the record and then bound like any other field.
Integer TInterbaseSpecOperationsEh::UpdateRecord(TCustomSQLDataDriverEh* sqlDataDriver,
                                                 TMemTableDataEh* memTableData, TMemoryRecordEh* memRec) {
  String generator = SpecName(sqlDataDriver, u"GENERATOR");
  if (memRec->GetUpdateStatus() == usInserted && !generator.empty())
    StoreFetchedKey(
        memRec, SpecParam(sqlDataDriver, u"GENERATOR_FIELD"),
        ServiceValue(sqlDataDriver, Format(u"SELECT GEN_ID(%s, %d) FROM RDB$DATABASE", {generator, 1})));
  return TServerSpecOperationsEh::UpdateRecord(sqlDataDriver, memTableData, memRec);
}

void TInterbaseSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* memRec, TCustomSQLCommandEh* command,
                                                      TDataSet*) {
  TCustomSQLDataDriverEh* driver = command->GetDataDriver();
  String generator = SpecName(driver, u"GENERATOR");
  String field = SpecParam(driver, u"GENERATOR_FIELD");
  if (memRec->GetUpdateStatus() != usInserted || generator.empty() || field.empty()) return;
  StoreFetchedKey(memRec, field,
                  ServiceValue(driver, Format(u"SELECT GEN_ID(%s, %d) FROM RDB$DATABASE", {generator, 0})));
}

// The serial value of the last insert is part of the session's state, not of a table. The
// condition tabid=1 is there to make the query return exactly one row.
void TInfromixSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* memRec, TCustomSQLCommandEh* command,
                                                     TDataSet*) {
  TCustomSQLDataDriverEh* driver = command->GetDataDriver();
  String field = SpecParam(driver, u"AUTO_INCREMENT_FIELD");
  if (memRec->GetUpdateStatus() != usInserted || field.empty()) return;
  StoreFetchedKey(memRec, field,
                  ServiceValue(driver, u"select DBINFO(\"sqlca.sqlerrd1\") from systables where tabid=1"));
}

void TPostgreSQLSpecOperationsEh::GenerateDynaSQLCommand(TMemoryRecordEh* memRec,
                                                         TCustomSQLCommandEh* command) {
  // The general statement is extended, not replaced. Empty text must stay empty, because adding a
  // clause to it would hide from DoUpdateRecord that there is nothing to write.
  TServerSpecOperationsEh::GenerateDynaSQLCommand(memRec, command);
  TStrings* text = command->GetCommandText();
  if (text->GetCount() == 0) return;
  TCustomSQLDataDriverEh* driver = command->GetDataDriver();
  TDynaSQLParamsEh* settings = driver->GetDynaSQLParams();
  TStringList lines;
  lines.Assign(text);
  if (memRec->GetUpdateStatus() == usInserted) {
    // The word RETURNING is what makes TADODataDriverEh::ExecuteCommand open the statement as a
    // query. The inserted row comes back as a cursor, from which GetBackUpdatedValues reads
    // defaults and generated keys.
    lines.Add(u"returning *");
  } else {
    // Every written column must still hold what the table read, or the row was changed by someone else.
    TStringList fields;
    // The list is taken again in full, so even when unchanged fields are left out of the SET list,
    // another user's change to one of them makes the statement match no row. DoUpdateRecord
    // reports that as a change on the server. Deletes are tested the same way.
    settings->GetUpdateFields(&fields, memRec);
    TStringList keys;
    keys.SetCommaText(settings->GetKeyFields());
    bool hasWhere = keys.GetCount() > 0;
    for (int i = 0; i < fields.GetCount(); ++i) {
      if (ContainsName(&keys, fields.Get(i))) continue;
      // With "=" a column that was null would compare as unknown and the row would not be found;
      // "is not distinct from" treats two nulls as equal.
      String test = u" " + fields.Get(i) + u" is not distinct from :OLD_" + fields.Get(i);
      if (!hasWhere) {
        lines.Add(u"where");
        lines.Add(test);
        hasWhere = true;
      } else {
        // The last line gets its "and" only when another test follows. Key ID and field NAME give
        // " ID = :OLD_ID and" and then " NAME is not distinct from :OLD_NAME".
        lines.Put(lines.GetCount() - 1, lines.Get(lines.GetCount() - 1) + u" and");
        lines.Add(test);
      }
    }
  }
  text->Assign(&lines);
}

void TPostgreSQLSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* memRec, TCustomSQLCommandEh*,
                                                       TDataSet* resDataSet) {
  // Only inserts carry a returning clause here. The data set is borrowed: DoUpdateRecord frees it
  // after this call.
  if (memRec->GetUpdateStatus() != usInserted || !resDataSet) return;
  if (!resDataSet->GetActive()) resDataSet->Open();
  if (resDataSet->IsEmpty()) return;
  TMTDataStructEh* ds = memRec->GetDataStruct();
  // Fields are matched by name, so the order of the returned columns does not matter, and a record
  // field missing from the row keeps its value.
  for (Integer i = 0; i < ds->GetCount(); ++i)
    if (TField* field = resDataSet->FindField(ds->GetDataField(i)->GetFieldName()))
      memRec->SetDataValue(i, dvvValueEh,
                           StoreRecValueEh(field->GetAsVariant(), ds->GetDataField(i)->VarDataType()));
}

// ---- Resolver and registry ----

Integer TSQLDataDriverResolver::ExecuteCommand(TCustomSQLDataDriverEh* driver, TCustomSQLCommandEh* command,
                                               TDataSet*& cursor, bool& freeOnEof, bool& processed) {
  // A handler takes over fully, including setting processed. Without one the answer is "not
  // handled" and -1, which differs from 0 rows.
  if (OnExecuteCommand) return OnExecuteCommand(driver, command, cursor, freeOnEof, processed);
  processed = false;
  return -1;
}

TServerSpecOperationsEh* TSQLDataDriverResolver::GetServerSpecOperations(bool& processed) {
  if (OnGetServerSpecOperations) {
    TServerSpecOperationsEh* operations = nullptr;
    OnGetServerSpecOperations(processed, operations);
    return operations;
  }
  processed = FServerSpecOperations != nullptr;
  return FServerSpecOperations;
}

Integer TSQLDataDriverResolver::UpdateRecord(TCustomSQLDataDriverEh* driver, TMemTableDataEh* memTableData,
                                             TMemoryRecordEh* memRec, bool& processed) {
  processed = false;
  // A handler may decline a record by leaving processed false; the default then deals with it.
  if (OnUpdateRecord) {
    Integer result = OnUpdateRecord(driver, memTableData, memRec, processed);
    if (processed) return result;
  }
  return DefaultUpdateRecord(driver, memTableData, memRec, processed);
}

Integer TSQLDataDriverResolver::DefaultUpdateRecord(TCustomSQLDataDriverEh* driver,
                                                    TMemTableDataEh* memTableData, TMemoryRecordEh* memRec,
                                                    bool& processed) {
  // Set before the work, because each path below deals with the record. The resolver's operations
  // come before the driver's own, and DoUpdateRecord is the last resort.
  processed = true;
  if (FServerSpecOperations) return FServerSpecOperations->UpdateRecord(driver, memTableData, memRec);
  if (driver->GetServerSpecOperations())
    return driver->GetServerSpecOperations()->UpdateRecord(driver, memTableData, memRec);
  return driver->DoUpdateRecord(memTableData, memRec);
}

void TSQLDataDriverResolver::GetBackUpdatedValues(TCustomSQLDataDriverEh* driver, TMemoryRecordEh* memRec,
                                                  TCustomSQLCommandEh* command, TDataSet* resDataSet,
                                                  bool& processed) {
  processed = false;
  if (OnGetBackUpdatedValues)
    OnGetBackUpdatedValues(driver, memRec, command, resDataSet, processed);
  else
    DefaultGetUpdatedServerValues(driver, memRec, command, resDataSet, processed);
}

void TSQLDataDriverResolver::DefaultGetUpdatedServerValues(TCustomSQLDataDriverEh* driver,
                                                           TMemoryRecordEh* memRec,
                                                           TCustomSQLCommandEh* command, TDataSet* resDataSet,
                                                           bool& processed) {
  // The same precedence as for writing, so the key is read back by the operations that wrote the
  // record. With neither present processed is false and the caller goes on.
  TServerSpecOperationsEh* ops =
      FServerSpecOperations ? FServerSpecOperations : driver->GetServerSpecOperations();
  processed = ops != nullptr;
  if (ops) ops->GetBackUpdatedValues(memRec, command, resDataSet);
}

namespace {

struct ServerRegistry {
  // Holds a factory per server type, in the order of registration, instead of ready objects. The
  // two pointers below are shared by all drivers and owned here.
  std::vector<std::pair<String, std::function<TServerSpecOperationsEh*()>>> classes;
  std::unique_ptr<TServerSpecOperationsEh> defaultOperations = std::make_unique<TServerSpecOperationsEh>();
  std::unique_ptr<TSQLDataDriverResolver> resolver = std::make_unique<TSQLDataDriverResolver>();
};

void AddServerClass(ServerRegistry& registry, std::function<TServerSpecOperationsEh*()> factory) {
  // The type's name is known only to an object, so one is made to ask for it and dropped again. A
  // factory must therefore be cheap to call and free of side effects. Names are unique without
  // regard to case.
  std::unique_ptr<TServerSpecOperationsEh> probe(factory());
  String name = probe->GetServerTypeName();
  for (const auto& entry : registry.classes)
    if (SameText(entry.first, name))
      throw Exception(u"Server type w ith name: \"" + name + u"\" is already registered");
  registry.classes.emplace_back(name, std::move(factory));
}

ServerRegistry& Registry() {
  // Built on first use, so it does not depend on the order in which static objects of different
  // sources are set up. The built-in types are added to the local object, since calling
  // RegisterServerSpecOperations here would enter this initialisation again.
  static ServerRegistry registry = [] {
    ServerRegistry r;
    AddServerClass(r, [] { return new TServerSpecOperationsEh(); });
    AddServerClass(r, [] { return new TOracleSpecOperationsEh(); });
    AddServerClass(r, [] { return new TMSSQLSpecOperationsEh(); });
    AddServerClass(r, [] { return new TInterbaseSpecOperationsEh(); });
    AddServerClass(r, [] { return new TInfromixSpecOperationsEh(); });
    AddServerClass(r, [] { return new TDB2SpecOperationsEh(); });
    AddServerClass(r, [] { return new TSybaseSpecOperationsEh(); });
    AddServerClass(r, [] { return new TMSAccessSpecOperationsEh(); });
    AddServerClass(r, [] { return new TPostgreSQLSpecOperationsEh(); });
    return r;
  }();
  return registry;
}

}  // namespace

void RegisterServerSpecOperations(std::function<TServerSpecOperationsEh*()> factory) {
  AddServerClass(Registry(), std::move(factory));
}

std::vector<String> RegisteredServerTypeNames() {
  std::vector<String> names;
  for (const auto& entry : Registry().classes) names.push_back(entry.first);
  return names;
}

// The object belongs to the registry; callers must not delete it.
TServerSpecOperationsEh* DefaultServerSpecOperations() { return Registry().defaultOperations.get(); }

TSQLDataDriverResolver* GetSQLDataDriverResolver() { return Registry().resolver.get(); }

// Installs a new resolver and hands back the previous one, which the caller now owns and can put
// back later. Pointers from GetSQLDataDriverResolver refer to the replaced object afterwards. The
// value must not be null, because the drivers call the resolver without testing it.
std::unique_ptr<TSQLDataDriverResolver> SetSQLDataDriverResolver(
    std::unique_ptr<TSQLDataDriverResolver> value) {
  std::swap(Registry().resolver, value);
  return value;
}
