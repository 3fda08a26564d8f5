// The in-memory table's view of its records: the record filter, sorting, locating and looking up,
// master-detail, the tree properties, range aggregates, moving records and the extra filters.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "gridlib/memtable/MemTableIndexesEh.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// ---- Record filter ----

namespace {

// Field kinds whose value as the field gives it equals the stored value, so a filter may read the store.
bool MTReadsStoreAsField(TFieldType type) {
  // Kinds not listed, such as dates, currency and memos, fall to the default, and a filter that
  // names such a field is then evaluated through the field objects.
  switch (type) {
    case ftString:
    case ftWideString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
    case ftFloat:
    case ftBoolean:
      return true;
    default:
      return false;
  }
}

// Whether a stored value has the form the field would give for it (a text field holding a number
// reads as its text through the field).
bool MTStoredAsField(const TRecValuesEh& values, size_t index, TFieldType type) {
  if (values.IsNullAt(index)) return true;
  switch (type) {
    case ftString:
    case ftWideString:
      return values.IsTextAt(index);
    case ftBoolean:
      return values.TypeAt(index) == varBoolean;
    case ftFloat:
      // A float field also takes a stored whole number, such as 3, because ReadTyped turns it into
      // the double 3.0 before it is compared.
      return values.TypeAt(index) == varDouble || values.IsSignedAt(index);
    default:
      return values.IsSignedAt(index);
  }
}

// The characters of windows-1251's bytes, for reading a string field's stored text without a String;
// U+FFFD for the byte that has none.
const std::array<Char, 256>& MTAnsiChars() {
  // The table is built on the first call and kept for the life of the program; the language makes
  // that first initialisation happen once even when several threads arrive together.
  static const std::array<Char, 256> chars = [] {
    std::string bytes(256, '\0');
    for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>(b);
    const String text = Cp1251ToStringLenient(bytes);
    std::array<Char, 256> table{};
    for (size_t b = 0; b < table.size() && b < text.size(); ++b) table[b] = text[b];
    return table;
  }();
  return chars;
}

// The stored one-byte text as the string field reads it; false for a byte with no character (the
// field's own reading then reports it).
bool MTDecodeAnsi(std::string_view bytes, std::u16string& out) {
  const std::array<Char, 256>& chars = MTAnsiChars();
  // One byte gives one character, so the output has the length of the input. When the function
  // returns false, the output holds a partly decoded text that must not be used.
  out.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Plain char may be signed, so without the cast a byte such as 0xE0 would become -32 and index
    // before the table.
    const Char c = chars[static_cast<unsigned char>(bytes[i])];
    if (c == u'\uFFFD') return false;
    out[i] = c;
  }
  return true;
}

}  // namespace

// The filter text read against the record's stored values, without loading a record buffer and
// reading each field through it: numbers and texts typed, in place. False in `done` when a field needs
// the field's own reading.
bool TCustomMemTableEh::StoreFilterAccepts(TMemoryRecordEh* rec, bool& done) {
  // Cleared before any return, so each early exit tells RecordFilter to evaluate the record
  // through the fields instead.
  done = false;
  const TFilterExpr* expr = FilterExpression();
  // The events and calculated fields can bring in values that the stored record does not hold, so
  // with any of them present the shortcut is given up before anything is read.
  if (!expr || OnFilterRecord || OnGetFieldValue || CalcFieldsPresent()) return false;
  class StoredValues final : public TFilterRecordValues {
   public:
    StoredValues(const TCustomMemTableEh& table, const TRecValuesEh& values, std::u16string& text)
        : table_(table), values_(values), text_(text) {}
    // Once set it stays set for the whole evaluation: Index then answers -1 for every later field,
    // those fields read as null, and the final answer is thrown away because `done` stays false.
    bool foreign = false;

    // Gives a null, a text or a number. When the stored value fits none of these forms, for
    // instance a boolean or a text with an undecodable byte, Kind keeps its default.
    TFilterFieldValue ReadTyped(const TExprNode& node) override {
      TFilterFieldValue v;
      const Integer index = Index(node, true);
      // A null here has two sources: a value that really is null, and a field that cannot be read
      // from the store. The second has also set `foreign`, so its null cannot influence the result
      // that is used.
      if (index < 0 || values_.IsNullAt(static_cast<size_t>(index))) {
        v.Kind = TFilterFieldValue::fvNull;
        return v;
      }
      const auto at = static_cast<size_t>(index);
      const TFieldType type = node.Field->GetDataType();
      if (values_.IsAnsiAt(at)) {
        if (MTDecodeAnsi(values_.AnsiAt(at), text_)) {
          v.Kind = TFilterFieldValue::fvText;
          v.Text = text_;
        }
      } else if (values_.IsTextAt(at)) {
        if (type == ftString || type == ftWideString) {
          v.Kind = TFilterFieldValue::fvText;
          v.Text = values_.TextAt(at);
        }
      } else if (type != ftBoolean && values_.IsSignedAt(at)) {
        const Int64 i = values_.SignedAt(at);
        // A double holds every whole number up to 2^53 = 9007199254740992 exactly. One more,
        // 9007199254740993, would round to its neighbour and compare equal to it, so larger values
        // are not offered as numbers.
        if (i <= (Int64(1) << 53) && i >= -(Int64(1) << 53)) {
          v.Kind = TFilterFieldValue::fvNumber;
          v.Number = static_cast<double>(i);
        }
      } else if (type == ftFloat && values_.TypeAt(at) == varDouble) {
        v.Kind = TFilterFieldValue::fvNumber;
        v.Number = values_.FloatAt(at);
      }
      return v;
    }

    Variant ReadVariant(const TExprNode& node) override {
      // Asked with typed = false, so Index does not make its allowance for one-byte text; a string
      // field holding such text goes back to the field's own reading.
      const Integer index = Index(node, false);
      if (index < 0 || values_.IsNullAt(static_cast<size_t>(index))) return Null();
      return values_[static_cast<size_t>(index)];
    }

   private:
    // The stored value's place when it is what the field gives for it (typed: also a one-byte text
    // of a string field, decoded); else -1, and the record is read again through the fields.
    Integer Index(const TExprNode& node, bool typed) {
      const TField* field = node.Field;
      const TFieldType type = field ? field->GetDataType() : ftUnknown;
      // Calculated and lookup fields are not of kind fkData and have no stored value of their own,
      // so they end the shortcut, as does a node without a field.
      if (!foreign && field && field->GetFieldKind() == fkData && MTReadsStoreAsField(type)) {
        const Integer index = table_.DataIndexOf(const_cast<TField*>(field));
        // A negative index turns into a huge unsigned number here, which does no harm because the
        // next condition tests the sign before `at` is used.
        const auto at = static_cast<size_t>(index);
        if (index >= 0 && at < values_.size() &&
            (MTStoredAsField(values_, at, type) ||
             (typed && (type == ftString || type == ftWideString) && values_.IsAnsiAt(at))))
          return index;
      }
      foreign = true;
      return -1;
    }

    const TCustomMemTableEh& table_;
    const TRecValuesEh& values_;
    std::u16string& text_;
  };
  // Grows once; a text decoded into it is used before the next read.
  thread_local std::u16string text;
  StoredValues values(*this, rec->GetData(), text);
  const bool accept = expr->Matches(values);
  // The expression is evaluated to its end even after a field turned out unreadable; `accept` has
  // a meaning only when `done` comes out true.
  done = !values.foreign;
  return accept;
}

bool TCustomMemTableEh::FilterActive() const {
  // The filter text and event count only while Filtered is on, but detail mode and active extra
  // filters restrict the view whatever Filtered says.
  return (GetFiltered() && (!GetFilter().empty() || OnFilterRecord)) || FDetailMode ||
         FExtraFilters->ActiveFilterCount() > 0;
}

// The tests are joined by "and": first the filter text and event, then the master link, then the
// extra filters. Each later test is skipped once the record is refused. A closed table or one with
// no active filter accepts everything.
bool TCustomMemTableEh::RecordFilter(TMemoryRecordEh* rec, TMemRecViewEh* node) {
  if (!FActive || !FilterActive()) return true;
  bool accept = true;
  bool done = false;
  if (GetFiltered() && !GetFilter().empty()) accept = StoreFilterAccepts(rec, done);
  // `done` is still false in two cases: the stored-value shortcut gave up, or there is only an
  // event and no text, so the shortcut was not tried. Both need the record loaded into a buffer
  // that the fields can read.
  if (!done && GetFiltered() && (!GetFilter().empty() || OnFilterRecord)) {
    // The buffer is allocated on first use and then reused for each later record, so a rebuild
    // over many rows does not allocate one per record.
    if (!FScratchBuffer) FScratchBuffer = new TMTRecBuf();
    FillRecBufFromMemRec(FScratchBuffer, rec);
    FScratchBuffer->RecView = node;
    // A record under test has no settled row in the view yet, so it carries -1 in place of a row
    // number.
    FScratchBuffer->RecordNumber = -1;
    accept = FilterAccepts(reinterpret_cast<TRecordBuffer>(FScratchBuffer));
  }
  // With mdsOnProviderEh the driver is expected to deliver only the matching details, so the
  // records are not compared with the master here.
  if (accept && FDetailMode && FMasterDetailSide != mdsOnProviderEh) accept = DetailMatches(rec);
  if (accept && FExtraFilters->ActiveFilterCount() > 0) {
    // An event filter reads the fields of the record it is asked about.
    InstantReadEnter(rec, -1);
    // The guard ends the instant read even when a filter event throws; otherwise later field reads
    // would still come from this record.
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    accept = FExtraFilters->IsCurRecordInFilter(rec);
  }
  return accept;
}

// Runs the filter again over the records, then tells the listeners and moves to the first row. The
// inner block matters: the view update must be closed before the event is sent and the cursor
// moves, so that both meet the finished list.
void TCustomMemTableEh::UpdateFilteredView() {
  BeginRecordsViewUpdate();
  {
    auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
    FViewFilterEvent = OnFilterRecord;
    // The notice recomputes the totals over the rows the filter now shows.
    FRecordsView->RefreshFilteredRecsList(true);
    FRecordsView->RefreshFilteredRecsTreeList();
  }
  FRecordsViewUpdated = false;
  // On a closed table the lists are refreshed, but there is no cursor to move and no data change
  // to announce.
  if (!FActive) return;
  MTViewDataEvent(-1, mtViewDataChangedEh, -1);
  First();
}

void TCustomMemTableEh::RebuildViewAndGoFirst() {
  if (FActive) UpdateFilteredView();
}

void TCustomMemTableEh::SetFilterText(const String& value) {
  // The base class stores the text first, because the rebuild below reads it back through
  // GetFilter. While Filtered is off the text is just kept and the view stays as it is.
  TDataSet::SetFilterText(value);
  if (GetFiltered()) RebuildViewAndGoFirst();
}

void TCustomMemTableEh::SetFiltered(bool value) {
  // Compared before the base call, since afterwards the old state is gone. Setting the same value
  // again therefore does not send the cursor back to the first row.
  bool changed = value != GetFiltered();
  TDataSet::SetFiltered(value);
  if (changed) RebuildViewAndGoFirst();
}

void TCustomMemTableEh::SetFilterOptions(TFilterOptions value) {
  TDataSet::SetFilterOptions(value);
  if (GetFiltered()) RebuildViewAndGoFirst();
}

void TCustomMemTableEh::SetOptions(TMemTableOptionsEh value) {
  if (value == FOptions) return;
  FOptions = value;
  // Case sensitivity is kept in three places: these options, the filter options and the view's
  // sort order. All three are changed together, so filtering and sorting treat "abc" and "ABC"
  // alike. While Filtered is on, SetFilterOptions also rebuilds the view.
  TFilterOptions filterOptions = GetFilterOptions();
  if (value.Contains(mtoTextFieldsCaseInsensitive))
    filterOptions.Include(foCaseInsensitive);
  else
    filterOptions.Exclude(foCaseInsensitive);
  SetFilterOptions(filterOptions);
  FRecordsView->SetSortOrderCaseInsensitive(value.Contains(mtoTextFieldsCaseInsensitive));
}

void TCustomMemTableEh::ExtraFiltersChanged(TObject*) { RebuildViewAndGoFirst(); }

TUpdateStatusSet TCustomMemTableEh::GetStatusFilter() const { return FRecordsView->GetStatusFilter(); }

void TCustomMemTableEh::SetStatusFilter(TUpdateStatusSet value) {
  FRecordsView->SetStatusFilter(value);
  // The row under the cursor may have left the view with the new status set, so the cursor
  // restarts at the first row.
  if (FActive) First();
}

// ---- Sorting ----

void TCustomMemTableEh::SetSortOrder(const String& value) {
  // The order is remembered even while the table is closed; UpdateSortOrder then returns without
  // touching the view.
  if (value == FSortOrder) return;
  FSortOrder = value;
  UpdateSortOrder();
}

void TCustomMemTableEh::UpdateSortOrder() {
  if (!FActive) return;
  // The bookmark is taken before sorting because it identifies the record, while its row number
  // changes with the order. The buffers are cleared in between since they were filled for the old
  // rows, and if the record cannot be found again the cursor goes to the first row.
  TBookmark mark = GetBookmark();
  FRecordsView->SetSortOrder(FSortOrder);
  ClearBuffers();
  if (!mark.empty() && BookmarkValid(mark)) {
    InternalGotoBookmark(mark);
    Resync({});
  } else {
    First();
  }
}

// Reorders the records once and leaves FSortOrder alone, unlike SetSortOrder. A flat view sorts
// the underlying records list, hidden records included; a tree view sorts the nodes of the tree.
// Pending edits are settled by CheckBrowseMode first.
void TCustomMemTableEh::SortByFields(const String& sortByStr) {
  if (sortByStr.empty() || !FActive || FRecordsView->Count() == 0) return;
  CheckBrowseMode();
  if (InInstantReadMode()) throw Exception(u"Sort data in InstantReadMode is not allowed.");
  TRecordsViewOrderByList orderBy(FRecordsView.get(), [this] { return GetMemTableData()->GetDataStruct(); });
  orderBy.ParseOrderByStr(sortByStr);
  for (Integer i = 0; i < orderBy.GetCount(); ++i)
    orderBy.GetItem(i)->CaseIns = GetFilterOptions().Contains(foCaseInsensitive);
  auto compare = [this, &orderBy](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) -> Integer {
    Integer c = FRecordsView->DefaultCompareRecords(a, b, &orderBy);
    // Equal keys fall back to the record index, which keeps their earlier order: records 4 and 9
    // with the same key give 4 - 9 = -5, so 4 stays in front.
    return c != 0 ? c : a->GetIndex() - b->GetIndex();
  };
  if (FRecordsView->GetViewAsTreeList())
    FRecordsView->GetMemoryTreeList()->SortData(
        [&](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b, TObject* p) {
          return compare(static_cast<TMemRecViewEh*>(a)->GetRec(), static_cast<TMemRecViewEh*>(b)->GetRec(),
                         p);
        },
        nullptr, true);
  else
    GetMemTableData()->GetRecordsList()->SortData(compare, nullptr);
  orderBy.ClearFreeItems();
  ClearBuffers();
  Resync({});
}

void TCustomMemTableEh::SortWithExternalProc(const TGetOrderVarValueProcEh& orderValueProc,
                                             const std::vector<std::pair<bool, TFieldType>>& descDirections) {
  if (!FActive || FRecordsView->Count() == 0 || descDirections.empty()) return;
  CheckBrowseMode();
  if (InInstantReadMode()) throw Exception(u"Sort data in InstantReadMode is not allowed.");
  TRecordsListEh* list = GetMemTableData()->GetRecordsList();
  // One key per record, computed once; the sort then only compares keys.
  std::vector<std::vector<Variant>> keys(static_cast<size_t>(list->GetCount()));
  for (Integer r = 0; r < list->GetCount(); ++r) {
    // The instant read points the fields at record r, so the callback can read them without moving
    // the cursor. It is left at the end of each pass, before the next record is entered.
    InstantReadEnter(list->GetRec(r), -1);
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    for (size_t d = 0; d < descDirections.size(); ++d) {
      // The value starts as null, so a callback that leaves it alone gives a null key and not the
      // key of the previous column.
      Variant v = Variant::Null();
      orderValueProc(v, static_cast<Integer>(d));
      keys[static_cast<size_t>(r)].push_back(v);
    }
  }
  bool caseIns = GetFilterOptions().Contains(foCaseInsensitive);
  list->SortData(
      [&](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) -> Integer {
        // Keys are found by record index, so this relies on GetIndex still giving the position
        // from the loop above for as long as SortData compares.
        const auto& ka = keys[static_cast<size_t>(a->GetIndex())];
        const auto& kb = keys[static_cast<size_t>(b->GetIndex())];
        for (size_t d = 0; d < ka.size(); ++d) {
          Integer c = CompareValuesForOrder(ka[d], kb[d], caseIns);
          // A true flag means descending and reverses just this key's result. The tie-break below
          // is not reversed, so equal records keep their earlier order in both directions.
          if (c != 0) return descDirections[d].first ? -c : c;
        }
        return a->GetIndex() - b->GetIndex();
      },
      nullptr);
  ClearBuffers();
  Resync({});
}

// ---- Searching ----

bool TCustomMemTableEh::RowMatches(const std::vector<TField*>& fields, const Variant& keyValues,
                                   TLocateOptions options) {
  // Compares the values the fields give at this moment, so a caller testing some other row must
  // first enter an instant read on it, as testRow in FindRec does.
  for (size_t i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    // The key array need not start at 0: with a low bound of 1, field 0 takes element 1. A key
    // that is not an array is used as it is.
    Variant key = VarIsArray(keyValues)
                      ? VarArrayGet(keyValues, VarArrayLowBound(keyValues, 1) + static_cast<int>(i))
                      : keyValues;
    // A partial search compares every field type as text, so the key 12 finds the number 1234.
    bool textual = options.Contains(loPartialKey) || field->GetDataType() == ftString ||
                   field->GetDataType() == ftMemo || field->GetDataType() == ftFmtMemo ||
                   field->GetDataType() == ftWideString || field->GetDataType() == ftWideMemo;
    if (textual && !VarIsEmptyOrNull(key)) {
      // A null field must not match a key with a value. Without this test its text would be empty
      // and would equal an empty key text.
      if (field->IsNull()) return false;
      String text = field->GetAsString();
      String keyText = VarToStr(key);
      // Cutting the field text to the key's length turns equality into "starts with": for the key
      // "Smi", "Smith" is cut to "Smi" and matches. An empty key text therefore matches any field
      // that is not null.
      if (options.Contains(loPartialKey)) text = text.substr(0, keyText.size());
      bool same = options.Contains(loCaseInsensitive) ? AnsiCompareText(text, keyText) == 0
                                                      : AnsiCompareStr(text, keyText) == 0;
      if (!same) return false;
    } else if (!VarEqualsEh(field->GetAsVariant(), key)) {
      return false;
    }
  }
  return !fields.empty();
}

// The quick counterpart of RowMatches: it reads the stored values without loading fields. Each
// data index must be valid, which FindRec ensures by using this only when every key field is a
// stored data field and no locate option is set.
bool TCustomMemTableEh::StoredRecMatches(TMemoryRecordEh* rec, const TIntArray& dataIndexes,
                                         const Variant& keyValues) const {
  const TRecValuesEh& data = rec->GetData();
  if (dataIndexes.size() == 1) return VarEqualsEh(data[static_cast<size_t>(dataIndexes[0])], keyValues);
  for (size_t i = 0; i < dataIndexes.size(); ++i) {
    Variant key = VarArrayGet(keyValues, VarArrayLowBound(keyValues, 1) + static_cast<int>(i));
    if (!VarEqualsEh(data[static_cast<size_t>(dataIndexes[i])], key)) return false;
  }
  return true;
}

// Returns a view row at or after startRecIndex, or -1. It tries an index or a scan of the loaded
// rows first, then fetches further records from the driver until one matches or the driver has no
// more. Records fetched on the way stay in the table.
Integer TCustomMemTableEh::FindRec(const String& keyFields, const Variant& keyValues, TLocateOptions options,
                                   Integer startRecIndex, bool tryUseIndex) {
  std::vector<TField*> fields = GetFieldList(keyFields);
  // Any option asks for a comparison by text, which needs the field's own reading; so does a key
  // field with no place in the store. Both also rule out the index.
  bool needValues = !options.Empty();
  TIntArray dataIndexes;
  for (TField* field : fields) {
    Integer index = DataIndexOf(field);
    if (index < 0 || field->GetFieldKind() != fkData) needValues = true;
    dataIndexes.push_back(index);
  }
  if (fields.size() > 1 && !VarIsArray(keyValues)) DatabaseErrorFmt(SFieldValueError, {keyFields}, this);
  TMTIndexEh* index = nullptr;
  if (!needValues && tryUseIndex)
    index = GetMemTableData()->GetRecordsList()->GetIndexes()->GetIndexForFields(keyFields);
  if (index && !index->InUse()) index = nullptr;
  auto testRow = [&](Integer row) {
    InstantReadEnter(InstantRowOfViewRow(row));
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    return RowMatches(fields, keyValues, options);
  };
  Integer count = FRecordsView->Count();
  if (index) {
    Integer at = -1;
    if (index->FindRecordIndexByKey(keyValues, at)) {
      // The index covers the whole records list, so the record it finds may be filtered out of the
      // view. Its view row is then negative and is not returned.
      Integer row = ViewIndexOf(GetMemTableData()->GetRecordsList()->GetRec(at));
      if (row >= startRecIndex) return row;
    }
  } else {
    for (Integer row = std::max<Integer>(startRecIndex, 0); row < count; ++row) {
      if (needValues ? testRow(row) : StoredRecMatches(FRecordsView->GetRec(row), dataIndexes, keyValues))
        return row;
    }
  }
  // The rows already scanned are not gone over again: after each fetched record just the last row
  // of the view is tested.
  while (FDataDriver && !FDataDriver->GetProviderEOF()) {
    {
      BeginRecordsViewUpdate();
      // The guard closes the view update at the end of this block, also on `continue`, so the row
      // count taken below already includes the record just read.
      auto close = MakeScopeExit([this] { EndRecordsViewUpdate(false); });
      if (ReadDriverRecords(1) == 0) continue;
    }
    Integer last = FRecordsView->Count() - 1;
    if (last >= std::max<Integer>(startRecIndex, 0) &&
        (needValues ? testRow(last) : StoredRecMatches(FRecordsView->GetRec(last), dataIndexes, keyValues)))
      return last;
  }
  return -1;
}

bool TCustomMemTableEh::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  // Several key fields need an array with exactly one value each. For two fields, bounds 0 to 1
  // give 1 - 0 + 1 = 2 and pass.
  if (fields.size() > 1 &&
      (!VarIsArray(keyValues) || VarArrayHighBound(keyValues, 1) - VarArrayLowBound(keyValues, 1) + 1 !=
                                     static_cast<int>(fields.size())))
    DatabaseErrorFmt(SFieldValueError, {keyFields}, this);
  if (FRecordsView->Count() == 0 && (!FDataDriver || FDataDriver->GetProviderEOF())) return false;
  Integer row = FindRec(keyFields, keyValues, options, 0, true);
  if (row < 0) return false;
  // The scroll events and the cursor change come after the search has succeeded, so a Locate that
  // finds nothing leaves the cursor on its record.
  DoBeforeScroll();
  FRecordPos = row;
  FInstantReadCurRowNum = row;
  CursorPosChanged();
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TCustomMemTableEh::ResultValues(const String& resultFields) {
  std::vector<TField*> results = GetFieldList(resultFields);
  // One field named without a semicolon gives the bare value; "A;" also names one field but gives
  // an array with one element. The caller's fields must already stand on the wanted record.
  if (results.size() == 1 && resultFields.find(u';') == String::npos) {
    Variant v = results[0]->GetAsVariant();
    // An empty value is handed back as null, so for a single field the caller can tell "found, but
    // without a value" from the default Variant that Lookup returns when nothing is found.
    return VarIsEmpty(v) ? Variant::Null() : v;
  }
  std::vector<Variant> values;
  for (TField* field : results) values.push_back(field->GetAsVariant());
  return VarArrayOf(values);
}

Integer TCustomMemTableEh::InstantRowOfViewRow(Integer viewRow) const {
  // While a record is being inserted it takes up a row of its own at FInstantReadCurRowNum, and
  // the view rows from there on shift by one. With that row at 3, view row 2 stays 2 and view row
  // 3 becomes 4.
  return GetState() == dsInsert && viewRow >= FInstantReadCurRowNum ? viewRow + 1 : viewRow;
}

Variant TCustomMemTableEh::Lookup(const String& keyFields, const Variant& keyValues,
                                  const String& resultFields) {
  CheckActive();
  // The list itself is dropped; the call is made so that an error in the result names comes up
  // before the search starts to read records.
  GetFieldList(resultFields);
  Variant result;
  // Cleared before the search, so that the test after it reports just the changes made by records
  // this call fetched.
  FRecordsView->SetCatchChanged(false);
  Integer row = FindRec(keyFields, keyValues, {}, 0, true);
  if (row >= 0) {
    InstantReadEnter(InstantRowOfViewRow(row));
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    result = ResultValues(resultFields);
  }
  // An edit in progress keeps its buffer: records read meanwhile reach the grids by the view's events.
  if (FRecordsView->GetCatchChanged() && GetState() == dsBrowse) Resync({});
  return result;
}

Variant TCustomMemTableEh::LookupAll(const String& keyFields, const Variant& keyValues,
                                     const String& resultFields, TLocateOptions options) {
  CheckActive();
  GetFieldList(resultFields);
  // A fresh result every call: the caller's earlier arrays are never extended.
  std::vector<Variant> matches;
  FRecordsView->SetCatchChanged(false);
  // Each search starts one row past the last match, so no row is returned twice. The index is not
  // used because it leads to a single record for a key. The instant read of the loop body has
  // already been left when the next search starts.
  for (Integer row = FindRec(keyFields, keyValues, options, 0, false); row >= 0;
       row = FindRec(keyFields, keyValues, options, row + 1, false)) {
    InstantReadEnter(InstantRowOfViewRow(row));
    auto leave = MakeScopeExit([this] { InstantReadLeave(); });
    matches.push_back(ResultValues(resultFields));
  }
  if (FRecordsView->GetCatchChanged() && GetState() == dsBrowse) Resync({});
  // The result changes shape with the number of matches: a default Variant for none, the bare
  // result for one, an array for several. One match on two fields and two matches on one field
  // both give an array of two, so callers must keep the requested fields in mind.
  if (matches.empty()) return Variant();
  if (matches.size() == 1) return matches[0];
  return VarArrayOf(matches);
}

// ---- Master-detail ----

void TCustomMemTableEh::SetMasterSource(TDataSource* value) {
  // A master that itself depends on this table would make the two notify each other without end,
  // so the link is refused before it is stored.
  if (value && IsLinkedTo(value)) DatabaseError(SCircularDataLink, this);
  FMasterDataLink->SetDataSource(value);
  CheckDetailMode(true);
}

void TCustomMemTableEh::SetMasterFields(const String& value) {
  FMasterDataLink->SetFieldNames(value);
  CheckDetailMode(true);
}

void TCustomMemTableEh::SetDetailFields(const String& value) {
  FDetailFields = value;
  CheckDetailMode(true);
}

void TCustomMemTableEh::SetMasterDetailSide(TMasterDetailSideEh value) {
  if (value == FMasterDetailSide) return;
  FMasterDetailSide = value;
  // Called without a refresh because the right one is chosen below: a switch to the provider side
  // reopens the table so the driver supplies the rows anew, while the other sides just filter
  // again.
  CheckDetailMode(false);
  if (FDetailMode && FActive) {
    if (value == mdsOnProviderEh) {
      Close();
      Open();
    } else {
      UpdateFilteredView();
    }
  }
}

Variant TCustomMemTableEh::MasterValues() const {
  const std::vector<TField*>& fields = FMasterDataLink->GetFields();
  if (fields.empty()) return Variant();
  // One master field gives a bare value and several give an array, the same shapes that
  // DetailMatches builds from the detail record, so the two can be compared directly.
  if (fields.size() == 1) return fields[0]->GetAsVariant();
  std::vector<Variant> values;
  for (TField* field : fields) values.push_back(field->GetAsVariant());
  return VarArrayOf(values);
}

bool TCustomMemTableEh::DetailMatches(TMemoryRecordEh* rec) const {
  TIntArray indexes = GetMemTableData()->GetDataStruct()->FieldsIndex(FDetailFields);
  // With no detail fields to compare, every record counts as a match.
  if (indexes.empty()) return true;
  Variant value = indexes.size() == 1 ? rec->GetData()[static_cast<size_t>(indexes[0])]
                                      : rec->GetDataIndexValues(indexes, dvvValueEh);
  // Compares with the remembered master values, not the live ones, so FMasterValues has to be
  // renewed before the view is rebuilt; MasterChanged keeps to that order.
  return VarEqualsEh(value, FMasterValues);
}

void TCustomMemTableEh::CheckDetailMode(bool refresh) {
  bool linkActive = FMasterDataLink->GetActive();
  // On the provider side an active link is enough. On the other sides the table does the matching
  // itself, so both the detail field names and the master fields must be given as well.
  bool mode = FMasterDetailSide == mdsOnProviderEh
                  ? linkActive
                  : (!FDetailFields.empty() && linkActive && !FMasterDataLink->GetFields().empty());
  if (mode != FDetailMode) {
    FDetailMode = mode;
    // The values are taken here just when the mode turns on or off; while it stays on,
    // MasterChanged renews them as the master moves.
    FMasterValues = mode && FMasterDetailSide != mdsOnProviderEh ? MasterValues() : Variant();
  }
  if (!refresh || !FActive) return;
  if (FMasterDetailSide == mdsOnSelfEh) {
    UpdateFilteredView();
  } else if (FDataDriver && GetMasterSource() && GetMasterSource()->GetDataSet()->GetActive()) {
    // The table is reopened only if the driver reports that its parameters changed with the
    // master's record, which avoids reading the same details again.
    if (FDataDriver->RefreshReaderParamsFromCursor(GetMasterSource()->GetDataSet())) {
      Close();
      Open();
    }
  }
}

void TCustomMemTableEh::MasterChanged(TObject*) {
  // Remembered before CheckDetailMode, which may switch the mode and take the new master values at
  // the same time. The values then compare equal, and only the change of mode shows that the view
  // must be rebuilt.
  bool wasDetail = FDetailMode;
  CheckDetailMode(false);
  if (!FActive) return;
  if (FMasterDetailSide == mdsOnProviderEh) {
    CheckDetailMode(true);
    return;
  }
  if (wasDetail != FDetailMode || (FDetailMode && !VarEqualsEh(MasterValues(), FMasterValues))) {
    FMasterValues = MasterValues();
    if (FMasterDetailSide == mdsOnSelfAfterProviderEh && FDataDriver) {
      // FMasterValList holds the master values whose details were already fetched. Going from
      // master 1 to 2 and back to 1 asks the driver once for 2; the return to 1 only filters the
      // loaded records.
      bool seen = std::any_of(FMasterValList.begin(), FMasterValList.end(),
                              [&](const Variant& v) { return VarEqualsEh(v, FMasterValues); });
      if (!seen) {
        // The rest of the previous master's records is read before its reader is closed. That
        // master counts as fetched from then on, so details left behind would not be asked for
        // again.
        ReadDriverRecords(-1);
        FDataDriver->ConsumerClosed(this);
        FDataDriver->SetReaderParamsFromCursor(GetMasterSource()->GetDataSet());
        FMasterValList.push_back(FMasterValues);
        FDataSetReader = FDataDriver->GetDataReader();
        ReadDriverRecords(-1);
      }
    }
    UpdateFilteredView();
  }
}

// ---- Tree ----

TMemRecViewEh* TCustomMemTableEh::GetTreeNode() {
  // Null means there is no tree view, no active buffer, or an active record without a node yet,
  // such as a new one. The level and child count then answer -1, and the yes-or-no properties
  // answer false.
  CheckActive();
  if (!FRecordsView->GetViewAsTreeList()) return nullptr;
  TMTRecBuf* buffer = GetActiveRecBuf();
  return buffer ? buffer->RecView : nullptr;
}

Integer TCustomMemTableEh::GetTreeNodeLevel() {
  TMemRecViewEh* node = GetTreeNode();
  return node ? node->GetNodeLevel() : -1;
}

Integer TCustomMemTableEh::GetTreeNodeChildCount() {
  TMemRecViewEh* node = GetTreeNode();
  return node ? node->GetVisibleNodesCount() : -1;
}

bool TCustomMemTableEh::GetTreeNodeHasChildren() {
  TMemRecViewEh* node = GetTreeNode();
  return node && node->GetNodeHasChildren();
}

bool TCustomMemTableEh::GetTreeNodeHasVisibleChildren() {
  TMemRecViewEh* node = GetTreeNode();
  return node && node->GetNodeHasVisibleChildren();
}

void TCustomMemTableEh::SetTreeNodeHasVisibleChildren(bool value) {
  TMemRecViewEh* node = GetTreeNode();
  if (!node) {
    // Without a node to hold the setting, it is kept in the record buffer.
    if (TMTRecBuf* buffer = GetActiveRecBuf()) buffer->NewTreeNodeHasChildren = value;
    return;
  }
  node->SetNodeHasVisibleChildren(value);
  Resync({});
}

bool TCustomMemTableEh::GetTreeNodeExpanded() {
  TMemRecViewEh* node = GetTreeNode();
  return node && node->GetNodeExpanded();
}

void TCustomMemTableEh::SetTreeNodeExpanded(bool value) {
  TMemRecViewEh* node = GetTreeNode();
  if (!node) {
    if (TMTRecBuf* buffer = GetActiveRecBuf()) buffer->NewTreeNodeExpanded = value;
    return;
  }
  node->SetNodeExpanded(value);
  Resync({});
}

bool TCustomMemTableEh::TreeExpandedChanging(TBaseTreeNodeEh* baseNode) {
  auto* node = static_cast<TMemRecViewEh*>(baseNode);
  bool allow = true;
  // A node that is expanded now is about to collapse, which is allowed without asking the events.
  if (node->GetNodeExpanded()) return allow;
  if (OnRecordsViewTreeNodeExpanding) OnRecordsViewTreeNodeExpanding(this, node, allow);
  // Both events work on the same `allow`, so the table's event sees the answer of the view's event
  // and may overrule it.
  if (!FActive || !OnTreeNodeExpanding) return allow;
  TMTRecBuf* active = GetActiveRecBuf(true);
  // The active record's fields can already be read, so its event is called directly; any other
  // node needs an instant read first. Row numbers are passed counting from 1, and a node outside
  // the visible rows gives -1 + 1 = 0.
  if (active && active->RecView == node) {
    OnTreeNodeExpanding(this, active->RecordNumber + 1, allow);
    return allow;
  }
  TMemoryTreeListEh* tree = FRecordsView->GetMemoryTreeList();
  Integer row = -1;
  for (Integer i = 0, n = tree->GetVisibleExpandedCount(); i < n; ++i)
    if (tree->GetVisibleExpandedItem(i) == node) row = i;
  InstantReadEnter(node, row);
  auto leave = MakeScopeExit([this] { InstantReadLeave(); });
  OnTreeNodeExpanding(this, row + 1, allow);
  return allow;
}

void TCustomMemTableEh::TreeExpandedChanged(TBaseTreeNodeEh* baseNode) {
  auto* node = static_cast<TMemRecViewEh*>(baseNode);
  if (!FActive) return;
  TMemoryTreeListEh* tree = FRecordsView->GetMemoryTreeList();
  if (ControlsDisabled()) {
    // With controls disabled the visible list is merely marked as out of date, so expanding many
    // nodes in a row does not rebuild it each time. Otherwise it is rebuilt at once, because the
    // resync below reads its rows from it.
    tree->VisibleItemsBecomeObsolete();
    MTViewDataEvent(-1, mtViewDataChangedEh, -1);
  } else {
    tree->BuildVisibleItems();
    CursorPosChanged();
    Resync({});
    DoAfterScroll();
    MTViewDataEvent(-1, mtViewDataChangedEh, -1);
  }
  if (OnRecordsViewTreeNodeExpanded && node->GetNodeExpanded()) OnRecordsViewTreeNodeExpanded(this, node);
}

bool TCustomMemTableEh::GetViewAsTreeList() { return FRecordsView->GetViewAsTreeList(); }

Integer TCustomMemTableEh::GetPrevVisibleTreeNodeLevel() {
  Integer recNo = GetRecNo();
  if (!FRecordsView->GetViewAsTreeList() || recNo <= 1) return -1;
  // RecNo counts from 1 and the items from 0, so the row before record 5 is item 3. By the same
  // shift, the row after it is item 5.
  return FRecordsView->GetMemoryTreeList()->GetVisibleExpandedItem(recNo - 2)->GetNodeLevel();
}

Integer TCustomMemTableEh::GetNextVisibleTreeNodeLevel() {
  Integer recNo = GetRecNo();
  if (!FRecordsView->GetViewAsTreeList() || recNo < 1 || recNo >= GetRecordCount()) return -1;
  return FRecordsView->GetMemoryTreeList()->GetVisibleExpandedItem(recNo)->GetNodeLevel();
}

TMemoryRecordEh* TCustomMemTableEh::GetActiveRecord() {
  CheckActive();
  return GetRec();
}

namespace {

TBaseTreeNodeEh* AncestorAtLevel(TMemRecViewEh* node, Integer level) {
  TBaseTreeNodeEh* n = node;
  // Climbs one parent for each level of difference: from level 4 to level 2 takes two steps. A
  // level equal to or deeper than the node's own returns the node itself.
  for (Integer l = node->GetNodeLevel(); l > level && n; --l) n = n->GetParent();
  return n;
}

}  // namespace

bool TCustomMemTableEh::ParentHasNextVisibleSibling(Integer level) {
  CheckActive();
  TMemRecViewEh* node = GetTreeNode();
  if (level <= 0 || !node) return false;
  TBaseTreeNodeEh* ancestor = AncestorAtLevel(node, level);
  return ancestor && FRecordsView->GetMemoryTreeList()->GetNextVisibleSibling(ancestor) != nullptr;
}

bool TCustomMemTableEh::ParentHasPriorVisibleSibling(Integer level) {
  CheckActive();
  TMemRecViewEh* node = GetTreeNode();
  if (level <= 0 || !node) return false;
  TBaseTreeNodeEh* ancestor = AncestorAtLevel(node, level);
  return ancestor && FRecordsView->GetMemoryTreeList()->GetPriorVisibleSibling(ancestor) != nullptr;
}

// Returns -1 when the current record stays visible. When collapsing the row hides it, the result
// is the record number of its nearest visible ancestor.
Integer TCustomMemTableEh::SetTreeNodeExpandedAtRow(Integer rowNum, bool expanded) {
  CheckActive();
  Integer result = -1;
  TMemRecViewEh* remembered = GetTreeNode();
  TMemRecViewEh* node = nullptr;
  InstantReadEnter(rowNum);
  // The instant read serves just to find the node of the row. The node must be taken before
  // leaving, while the buffer at the back is still the one just entered.
  node = FInstantBuffers.back()->RecView;
  InstantReadLeave();
  if (!node) return -1;
  node->SetNodeExpanded(expanded);
  FRecordsView->GetMemoryTreeList()->BuildVisibleItems();
  if (remembered) {
    TMemRecViewEh* n = remembered;
    bool stepped = false;
    // Climbs from the hidden record to the first ancestor still in the view, stopping at level 1.
    // If that ancestor is view row 4, the result is 5, since record numbers count from 1.
    while (ViewIndexOf(n->GetRec()) < 0 && n->GetNodeLevel() > 1) {
      n = n->GetNodeParent();
      stepped = true;
    }
    if (stepped && ViewIndexOf(n->GetRec()) >= 0) result = ViewIndexOf(n->GetRec()) + 1;
  }
  CursorPosChanged();
  Resync({});
  DoAfterScroll();
  return result;
}

// ---- Aggregates ----

bool TCustomMemTableEh::GetAggregatesActive() const { return FRecordsView->GetAggregates()->GetActive(); }

void TCustomMemTableEh::SetAggregatesActive(bool value) {
  if (value == GetAggregatesActive()) return;
  FRecordsView->GetAggregates()->SetActive(value);
  if (FActive && GetAggFields()->GetCount() > 0) Resync({});
}

void TCustomMemTableEh::GetAggregatedValuesForRange(const TBookmark& fromBookmark,
                                                    const TBookmark& toBookmark, const String& fieldName,
                                                    TAggrResultArr& resultArr, TAggrFunctionsEh aggrFuncs) {
  // The five slots are indexed by the function constants. They start as null with a count of 0,
  // and this is what the caller gets for a closed table, a stale bookmark or an unknown field.
  resultArr.assign(5, Variant::Null());
  resultArr[agfCountEh] = 0;
  if (!FActive) return;
  if ((!fromBookmark.empty() && !BookmarkValid(fromBookmark)) ||
      (!toBookmark.empty() && !BookmarkValid(toBookmark)))
    return;
  // An empty bookmark leaves that end of the range open: it starts at record 1 or runs to the last
  // record.
  Integer from = fromBookmark.empty() ? 1 : BookmarkToRecNo(fromBookmark);
  Integer to = toBookmark.empty() ? GetRecordCount() : BookmarkToRecNo(toBookmark);
  // Without a field the count is that of the rows, nulls included: records 3 to 7 give 7 - 3 + 1 =
  // 5, and a reversed range gives 0. With a field, just the rows that have a value are counted.
  if (fieldName.empty() && aggrFuncs == TAggrFunctionsEh{agfCountEh}) {
    resultArr[agfCountEh] = std::max<Integer>(to - from + 1, 0);
    return;
  }
  TMTDataStructEh* ds = GetMemTableData()->GetDataStruct();
  Integer index = ds->FieldIndex(fieldName);
  if (index < 0) return;
  TVarType type = ds->GetDataField(index)->VarDataType();
  // Other types, such as text, can be counted but get no sum, minimum, maximum or average.
  bool numeric = type == varSmallint || type == varInteger || type == varSingle || type == varDouble ||
                 type == varCurrency || type == varDate || type == varShortInt || type == varByte ||
                 type == varWord || type == varLongWord || type == varInt64 || type == varFMTBcd;
  Integer count = 0;
  // These refer into resultArr itself, so the array must not be resized while they are in use.
  Variant& sum = resultArr[agfSumEh];
  Variant& mn = resultArr[agfMin];
  Variant& mx = resultArr[agfMax];
  for (Integer row = from - 1; row <= to - 1 && row < FRecordsView->Count(); ++row) {
    if (row < 0) continue;
    const Variant v = FRecordsView->GetRec(row)->GetData()[static_cast<size_t>(index)];
    if (VarIsEmptyOrNull(v)) continue;
    if (aggrFuncs.Contains(agfCountEh) || aggrFuncs.Contains(agfAvg)) ++count;
    if (!numeric) continue;
    // The sum is also built when only the average is wanted, because the average is made from it.
    // Dates are left out, so they get a minimum and maximum but their sum and average stay null.
    if ((aggrFuncs.Contains(agfSumEh) || aggrFuncs.Contains(agfAvg)) && type != varDate)
      sum = VarIsNull(sum) ? v : sum + v;
    if (aggrFuncs.Contains(agfMin) && (VarIsNull(mn) || VarCompareValue(mn, v) == vrGreaterThan)) mn = v;
    if (aggrFuncs.Contains(agfMax) && (VarIsNull(mx) || VarCompareValue(mx, v) == vrLessThan)) mx = v;
  }
  resultArr[agfCountEh] = count;
  // Nulls weigh on neither part: the values 2, null and 4 give a sum of 6, a count of 2 and an
  // average of 3.
  if (aggrFuncs.Contains(agfAvg) && !VarIsNull(sum) && count > 0) resultArr[agfAvg] = sum / Variant(count);
}

// ---- Moving records ----

bool TCustomMemTableEh::MoveTreeNode(TMemRecViewEh* source, TMemRecViewEh* target, int how, bool checkOnly) {
  // how: 0 after target, 1 before target, 2 as target's child.
  TIntArray keyFields = FRecordsView->GetTreeViewKeyFields();
  TIntArray refFields = FRecordsView->GetTreeViewRefParentFields();
  TMemoryRecordEh* targetRec = target->GetRec();
  // A node's place in the tree is its parent reference. Under the target it takes the target's key
  // as its reference; beside the target it takes the target's own reference and so becomes its
  // sibling.
  Variant newRef = how == 2 ? targetRec->GetDataIndexValues(keyFields, dvvValueEh)
                            : targetRec->GetDataIndexValues(refFields, dvvValueEh);
  if (OnRecordsViewCheckMoveNode) {
    TMemRecViewEh* parent = how == 2 ? target : target->GetNodeParent();
    Integer srcIndex = source->GetRec()->GetIndex(), tgtIndex = targetRec->GetIndex();
    // The list position offered to the event already allows for the source being taken out first.
    // After target 5, a source at 2 lands at 5 and a source at 8 at 6; before target 5 they land
    // at 4 and 5.
    Integer appointed = how == 2   ? 0
                        : how == 0 ? tgtIndex + (tgtIndex <= srcIndex ? 1 : 0)
                                   : tgtIndex - (srcIndex < tgtIndex ? 1 : 0);
    if (!OnRecordsViewCheckMoveNode(this, source, parent, appointed)) return false;
  }
  if (checkOnly) return !FRecordsView->GetMemoryTreeList()->CheckReferenceLoop(source->GetRec(), newRef);
  TMemoryRecordEh* rec = source->GetRec();
  rec->Edit();
  // If setting the reference or posting throws, the guard cancels the edit, so the record does not
  // stay in edit state. After a successful Post it is released.
  auto undo = MakeScopeExit([rec] {
    if (rec->GetEditState() == resEditEh) rec->Cancel();
  });
  rec->SetDataIndexValues(refFields, dvvValueEh, newRef);
  rec->Post();
  undo.Release();
  // A change of parent alone does not settle the order among siblings, so a move beside the target
  // also shifts the record in the list. A new child keeps its list position.
  if (how != 2) {
    TRecordsListEh* list = GetMemTableData()->GetRecordsList();
    Integer srcIndex = rec->GetIndex(), tgtIndex = targetRec->GetIndex();
    Integer to = how == 0 ? (srcIndex < tgtIndex ? tgtIndex : tgtIndex + 1)
                          : (srcIndex < tgtIndex ? tgtIndex - 1 : tgtIndex);
    if (to != srcIndex && to >= 0 && to < list->GetCount()) list->Move(srcIndex, to);
  }
  return true;
}

bool TCustomMemTableEh::MoveRecord(Integer fromIndex, Integer toIndex, Integer treeLevel, bool checkOnly) {
  Integer count = FRecordsView->Count();
  // Rows outside the view make the call do nothing and still return true. An index equal to the
  // count passes here, since in a tree it can stand for the place after the last row; the flat
  // branch below turns it away.
  if (!FActive || fromIndex > count || toIndex > count || fromIndex < 0 || toIndex < 0) return true;
  TMemoryRecordEh* current = GetRec();
  if (!FRecordsView->GetViewAsTreeList()) {
    if (checkOnly || fromIndex >= count || toIndex >= count) return true;
    TRecordsListEh* list = GetMemTableData()->GetRecordsList();
    // The rows are view rows, while Move works on positions in the full records list, which differ
    // once records are filtered out or sorted; hence the detour through the records.
    list->Move(FRecordsView->GetRec(fromIndex)->GetIndex(), FRecordsView->GetRec(toIndex)->GetIndex());
    Integer row = ViewIndexOf(current);
    if (row >= 0) FRecordPos = row;
    Resync({});
    return true;
  }
  if (!checkOnly) BeginRecordsViewUpdate();
  auto close = MakeScopeExit([&] {
    if (!checkOnly) EndRecordsViewUpdate(true);
  });
  TMemoryTreeListEh* tree = FRecordsView->GetMemoryTreeList();
  TMemRecViewEh* source = tree->GetVisibleExpandedItem(fromIndex);
  TMemRecViewEh* prev = nullptr;
  TMemRecViewEh* next = nullptr;
  // Finds the rows that will surround the moved node. Of ten rows, moving 2 to 5 puts it between
  // rows 5 and 6, because the rows after 2 move up; moving 7 to 5 puts it between rows 4 and 5.
  if (fromIndex < toIndex) {
    prev = toIndex < count ? tree->GetVisibleExpandedItem(toIndex) : nullptr;
    next = toIndex + 1 < count - 1 ? tree->GetVisibleExpandedItem(toIndex + 1) : nullptr;
  } else {
    prev = toIndex > 0 ? tree->GetVisibleExpandedItem(toIndex - 1) : nullptr;
    next = toIndex < count ? tree->GetVisibleExpandedItem(toIndex) : nullptr;
  }
  bool result = true;
  // The wanted level decides the new parent: a neighbour on that level becomes a sibling, and a
  // shallower row above becomes the parent. A deeper row above is climbed until its ancestor is on
  // the level, so from level 4 to 2 takes two steps, and the node goes after that ancestor.
  if (prev && prev->GetNodeLevel() == treeLevel)
    result = MoveTreeNode(source, prev, 0, checkOnly);
  else if (next && next->GetNodeLevel() == treeLevel)
    result = MoveTreeNode(source, next, 1, checkOnly);
  else if (prev && prev->GetNodeLevel() < treeLevel)
    result = MoveTreeNode(source, prev, 2, checkOnly);
  else if (prev && prev->GetNodeLevel() > treeLevel) {
    TMemRecViewEh* p = prev;
    while (p && p->GetNodeLevel() > treeLevel) {
      p = p->GetNodeParent();
      // Running out of ancestors means there is no place on that level, so nothing is moved and
      // the call still returns true.
      if (!p || p == tree->GetRootNode()) return true;
    }
    result = MoveTreeNode(source, p, 0, checkOnly);
  }
  if (!checkOnly) {
    // The cursor follows the record it was on; if that record is no longer in the view, the
    // position stays as it was.
    Integer row = ViewIndexOf(current);
    if (row >= 0) FRecordPos = row;
  }
  return result;
}

bool TCustomMemTableEh::MoveRecords(TBMListEh* bookmarkList, Integer toRecNo, Integer treeLevel,
                                    bool checkOnly) {
  std::vector<TMemoryRecordEh*> recs;
  // All bookmarks are turned into records before the first move, because the moves change the
  // positions of the rows.
  for (Integer i = 0; i < bookmarkList->GetCount(); ++i)
    recs.push_back(BookmarkToRec(bookmarkList->GetItem(i)));
  if (!checkOnly) BeginRecordsViewUpdate();
  auto close = MakeScopeExit([&] {
    if (!checkOnly) EndRecordsViewUpdate(true);
  });
  Integer toIndex = toRecNo - 1;
  bool result = true;
  // Works from the last record to the first, each landing in front of the one before, so the group
  // keeps its order. Hidden records are passed over, and the first refusal ends the loop.
  for (size_t k = recs.size(); k-- > 0 && result;) {
    Integer fromIndex = ViewIndexOf(recs[k]);
    if (fromIndex < 0) continue;
    // A row taken from above the target pulls the target up by one. Moving rows 1 and 2 to index 6
    // puts the second at 6, then the first at 5, right before it.
    if (k + 1 < recs.size() && fromIndex < toIndex) --toIndex;
    result = MoveRecord(fromIndex, toIndex, treeLevel, checkOnly) && result;
  }
  if (!checkOnly)
    for (Integer i = 0; i < bookmarkList->GetCount(); ++i)
      bookmarkList->SetItem(i, RecToBookmark(recs[static_cast<size_t>(i)]));
  return result;
}

// ---- Extra filters and value lists ----

TMemTableFilterItemEh* TCustomMemTableEh::ApplyExtraFilter(const String& filterText,
                                                           TFilterRecordEvent filterEvent) {
  TMemTableFilterItemEh* item = FExtraFilters->Add();
  item->SetFilter(filterText);
  item->SetOnFilterRecord(filterEvent);
  // Switched on last, when text and event are both in place, so the item does not filter half set
  // up. The returned item remains in the table's list until RemoveExtraFilter deletes it.
  item->SetActive(true);
  return item;
}

bool TCustomMemTableEh::UpdateExtraFilter(TMemTableFilterItemEh* item, const String& filterText,
                                          TFilterRecordEvent filterEvent) {
  if (FExtraFilters->IndexOfFilter(item) < 0) return false;
  if (item->GetFilter() != filterText) {
    item->SetFilter(filterText);
    item->SetOnFilterRecord(filterEvent);
  } else if (item->GetOnFilterRecord() == filterEvent) {
    // With the same text and the same event there is nothing to assign, yet the event may now
    // answer differently, so the change is announced explicitly.
    item->FilterProcChanged();
  } else {
    item->SetOnFilterRecord(filterEvent);
  }
  return true;
}

bool TCustomMemTableEh::RemoveExtraFilter(TMemTableFilterItemEh* item) {
  if (FExtraFilters->IndexOfFilter(item) < 0) return false;
  // Switched off first, so the view is rebuilt without it: freeing the last one alone would not.
  item->SetActive(false);
  // The pointer is dead after this, so the caller must not keep or pass it again.
  delete item;
  return true;
}

std::shared_ptr<IMemTableDataFieldValueListEh> TCustomMemTableEh::CreateFieldValueList(
    const String& fieldName) {
  TField* field = FindField(fieldName);
  // Null stands for "no list here", both for an unknown field name and for a lookup field, so
  // callers have to test the result.
  if (!field) return nullptr;
  // Lookup fields list the values of their lookup dataset, which the grid's own dataset lists serve.
  if (field->GetFieldKind() == fkLookup) return nullptr;
  auto list = std::make_shared<TMemTableDataFieldValueListEh>(this);
  list->SetFieldName(fieldName);
  list->SetDataObject(GetMemTableData());
  return list;
}
