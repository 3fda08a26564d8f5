// Records and the records list: value versions, edit and post, cached updates and the change log,
// notifications in their order, moving, sorting and immediate applies through listeners.
#include <gtest/gtest.h>

#include "tests/gridlib/memtable/store/StoreFixture.h"

namespace {

// Each test gets a fresh fixture object, so no records, log entries or counters carry over from
// one test to the next. Every test starts with an empty list that is not in cached mode unless it
// switches that on itself.
class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of these two calls fixes the field indexes used throughout: Id is 0 and Name is 1.
    // A field added later by a test takes index 2.
    AddField(store, u"Id", ftInteger);
    AddField(store, u"Name", ftWideString, 20);
    list = store.GetRecordsList();
  }
  TMemTableDataEh store{nullptr};
  // Borrowed from the store, so it is never freed here and must not be used once the store is
  // gone.
  TRecordsListEh* list = nullptr;
};

String Text(const Variant& v) { return VarToStr(v); }

}  // namespace

TEST_F(RecordsTest, ValueVersionsFollowEditAndCachedUpdates) {
  TMemoryRecordEh* rec = AddRow(store, {1, u"a"});
  // Switched on after the row was added, so the row counts as unmodified. A row added with the
  // mode already on would start as inserted instead.
  list->SetCachedUpdates(true);

  // Browse, unmodified: no old or edit values.
  EXPECT_THROW(rec->GetDataValue(1, dvvOldValueEh), Exception);
  EXPECT_THROW(rec->GetDataValue(1, dvvEditValueEh), Exception);
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvCurValueEh)), u"a");

  // Editing, unmodified.
  rec->Edit();
  // The write lands in the edit values only. Until Post the current value stays "a" while the edit
  // value reads "b", and dvvRefreshValue follows the edit value.
  rec->SetDataValue(1, dvvValueEh, u"b");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvCurValueEh)), u"a");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvEditValueEh)), u"b");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvOldestValue)), u"a");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvRefreshValue)), u"b");
  rec->Post();

  // Browse, pending.
  EXPECT_EQ(rec->GetUpdateStatus(), usModified);
  // Posting in cached mode turns the earlier "a" into the old value. dvvRefreshValue now reads
  // that old value rather than the newest one, the reverse of what it gave during the edit.
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvOldValueEh)), u"a");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvRefreshValue)), u"a");

  // A second edit keeps the values from before the first as old values.
  rec->Edit();
  rec->SetDataValue(1, dvvValueEh, u"c");
  // Three versions exist at once here: oldest "a", current "b" from the first post, and "c" in the
  // edit values.
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvCurValueEh)), u"b");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvOldestValue)), u"a");
  rec->Post();
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvOldValueEh)), u"a");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvValueEh)), u"c");
  // The second post reuses the log entry made by the first, so one record holds one slot however
  // often it changes.
  EXPECT_EQ(list->GetDeltaList()->GetCount(), 1);
  EXPECT_EQ(rec->GetUpdateIndex(), 0);
}

TEST_F(RecordsTest, CancelRestoresAndBrowseStateRefusesPostAndCancel) {
  TMemoryRecordEh* rec = AddRow(store, {1, u"a"});
  rec->Edit();
  rec->SetDataValue(1, dvvValueEh, u"x");
  rec->Cancel();
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvValueEh)), u"a");
  EXPECT_EQ(rec->GetEditState(), resBrowseEh);
  // A try block is used instead of EXPECT_THROW because the message text is checked too. FAIL
  // returns from the test when nothing is thrown.
  try {
    rec->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Dataset not in edit or insert mode");
  }
  EXPECT_THROW(rec->Cancel(), EDatabaseError);
}

TEST_F(RecordsTest, ValueAccessErrorsChangeNothing) {
  TMemoryRecordEh* rec = AddRow(store, {1, u"a"});
  try {
    // Writing old values is refused even for a valid field index. The exact message is compared,
    // so changing its wording breaks this test.
    rec->SetDataValue(0, dvvOldValueEh, 5);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TMemoryRecordEh.GetDataValues: Old values is not accessible.");
  }
  try {
    // With two fields the valid indexes are 0 and 1, so 2 is the first one out of range. A bad
    // index raises EListError, while an unknown name raises EDatabaseError.
    rec->GetDataValue(2, dvvValueEh);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (2)");
  }
  try {
    rec->GetDataValues(u"Nope", dvvValueEh);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Field 'Nope' not found");
  }
  // A value the field cannot take leaves the slot as it was.
  EXPECT_THROW(rec->SetDataValue(0, dvvValueEh, u"not a number"), Exception);
  EXPECT_EQ(rec->GetDataValue(0, dvvValueEh).AsInteger(), 1);
  // Unassigned stays unassigned, null stays null; other values take the field's type.
  rec->SetDataValue(0, dvvValueEh, Variant());
  EXPECT_TRUE(rec->GetDataValue(0, dvvValueEh).IsEmpty());
  rec->SetDataValue(0, dvvValueEh, Variant::Null());
  EXPECT_TRUE(rec->GetDataValue(0, dvvValueEh).IsNull());
  // The text is converted on the way in, so the slot holds the integer 42 and not a string.
  rec->SetDataValue(0, dvvValueEh, u"42");
  EXPECT_EQ(rec->GetDataValue(0, dvvValueEh).Type(), varInteger);
}

TEST_F(RecordsTest, SeveralFieldsComeAsArraysInTheAskedOrder) {
  TMemoryRecordEh* rec = AddRow(store, {7, u"seven"});
  // Names are separated by semicolons and the result follows their order, not the field order:
  // element 0 is the Name text and element 1 is the Id.
  Variant both = rec->GetDataValues(u"Name;Id", dvvValueEh);
  EXPECT_EQ(Text(both.GetElement(0)), u"seven");
  EXPECT_EQ(both.GetElement(1).AsInteger(), 7);
  Variant byIndex = rec->GetDataIndexValues({1, 0}, dvvValueEh);
  EXPECT_EQ(Text(byIndex.GetElement(0)), u"seven");
  EXPECT_EQ(Text(rec->GetDataIndexValues({}, dvvValueEh)), u"");
  // Values pair up with indexes by position: "eight" goes to field 1 and 8 to field 0.
  rec->SetDataIndexValues({1, 0}, dvvValueEh, VarArrayOf({Variant(u"eight"), Variant(8)}));
  EXPECT_EQ(rec->GetDataValue(0, dvvValueEh).AsInteger(), 8);
}

TEST_F(RecordsTest, NotificationsReachIndexesThenStoreThenListenersInRegistrationOrder) {
  // This becomes field 2, the slot that the calculation handler fills and the listener reads.
  AddField(store, u"Calc", ftInteger)->SetCalculated(true);
  std::vector<std::string> log;
  TRecordingListener first(&log, "A"), second(&log, "B");
  // The order of these two calls decides the order in the log: A is attached first and so hears
  // every event before B.
  first.SetDataObject(&store);
  second.SetDataObject(&store);
  TMTIndexEh* index = list->GetIndexes()->Add();
  index->SetFields(u"Id");
  index->SetActive(true);
  // Runs for the store's calculated fields. For the row added below, Id 3 gives 3 * 10 = 30.
  store.SetOnFieldCalculation([](TMemoryRecordEh* rec, TVariantArrayEh& values) {
    values[2] = rec->GetDataValue(0, dvvValueEh) * Variant(10);
  });
  // When the first listener hears "added", the index and the calculated field are already current.
  bool checked = false;
  first.OnDataEvent = [&](TMemoryRecordEh* rec, Integer, TRecordsListNotification action) {
    if (action != rlnRecAddedEh) return;
    Integer recIndex = -1;
    // The lookup runs inside the notification, so it succeeds only if the index took in the new
    // record before the listeners were told.
    EXPECT_TRUE(index->FindRecordIndexByKey(Variant(3), recIndex));
    EXPECT_EQ(rec->GetDataValue(2, dvvValueEh).AsInteger(), 30);
    checked = true;
  };
  // Drops whatever the setup above has logged, so the comparison covers just the add, the change
  // and the delete.
  log.clear();
  TMemoryRecordEh* rec = AddRow(store, {3, u"c"});
  EXPECT_TRUE(checked);
  SetRowValue(rec, 1, u"d");
  // Outside cached mode the row leaves the list at once, which is why the next row added is again
  // reported at position 0.
  list->DeleteRecord(0);
  EXPECT_EQ(log, (std::vector<std::string>{"A:adding@0", "B:adding@0", "A:added@0", "B:added@0",
                                           "A:changing@0", "B:changing@0", "A:changed@0", "B:changed@0",
                                           "A:deleting@0", "B:deleting@0", "A:deleted@0", "B:deleted@0"}));
  // A listener that leaves hears nothing more; one whose store goes away is detached.
  first.SetDataObject(nullptr);
  // Cleared after A has left, so that anything logged by the leaving itself does not count.
  log.clear();
  AddRow(store, {4, u"x"});
  EXPECT_EQ(log, (std::vector<std::string>{"B:adding@0", "B:added@0"}));
}

TEST_F(RecordsTest, ListenerIsDetachedWhenTheStoreIsDestroyed) {
  std::vector<std::string> log;
  TRecordingListener listener(&log, "L");
  {
    // The inner scope makes the store die before its listener, the order in which a stale pointer
    // would otherwise remain.
    TMemTableDataEh temp(nullptr);
    listener.SetDataObject(&temp);
    EXPECT_EQ(listener.GetDataObject(), &temp);
  }
  EXPECT_EQ(listener.GetDataObject(), nullptr);
  // The last thing heard is a change of the whole list. Its position is -1 because no single
  // record is meant.
  EXPECT_EQ(log.back(), "L:listChanged@-1");
}

TEST_F(RecordsTest, CachedInsertThenDeleteLeavesAnEmptySlotThatMergeClears) {
  list->SetCachedUpdates(true);
  AddRow(store, {1, u"a"});
  EXPECT_EQ(list->GetRec(0)->GetUpdateStatus(), usInserted);
  // The row was never merged, so there is nothing to restore and it leaves the list entirely. Its
  // log slot is set to null rather than removed, so code that walks the log must expect null
  // entries.
  list->DeleteRecord(0);
  EXPECT_EQ(list->GetCount(), 0);
  // The empty slot still counts as a pending change until the log is merged.
  EXPECT_TRUE(list->HasCachedChanges());
  EXPECT_EQ(list->GetDeltaList()->Get(0), nullptr);
  list->MergeChangeLog();
  EXPECT_FALSE(list->HasCachedChanges());
}

// A cached delete of a changed record keeps the values from before the change: cancelling gives them back
// and the change log shows them as the deleted row's old values.
TEST_F(RecordsTest, CachedDeleteOfModifiedRecordKeepsOriginalValues) {
  // Added before cached mode is on, so "orig" is the baseline that the later cancel and revert
  // return to.
  AddRow(store, {1, u"orig"});
  list->SetCachedUpdates(true);
  TMemoryRecordEh* rec = list->GetRec(0);
  SetRowValue(rec, 1, u"changed");
  list->DeleteRecord(0);
  EXPECT_EQ(rec->GetUpdateStatus(), usDeleted);
  // A record that existed before the changes stays in the list after a cached delete, only marked
  // as deleted. Positions of other records do not shift.
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvOldValueEh)), u"orig");
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvOldestValue)), u"orig");
  // The change and the delete share one log entry, because the record was already logged when it
  // was deleted.
  EXPECT_EQ(list->GetDeltaList()->GetCount(), 1);
  // Position 0 still holds the deleted record, so a second delete reaches it and is refused.
  EXPECT_THROW(list->DeleteRecord(0), Exception);

  // Undoes the delete and the change before it in one step. The update index of -1 afterwards
  // means the record has no place in the log.
  list->CancelUpdates();
  EXPECT_EQ(rec->GetUpdateStatus(), usUnmodified);
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvValueEh)), u"orig");
  EXPECT_EQ(rec->GetUpdateIndex(), -1);
  EXPECT_FALSE(list->HasCachedChanges());

  SetRowValue(rec, 1, u"again");
  list->DeleteRecord(0);
  // Does for one record what CancelUpdates does for the whole list: the value goes back to "orig",
  // not to the intermediate "again".
  list->RevertRecord(0);
  EXPECT_EQ(Text(rec->GetDataValue(1, dvvValueEh)), u"orig");
}

// Cached mode stays off here, so each change is offered to the handler as it happens. The handler
// sees a separate store whose record 0 carries the change with its status.
TEST_F(RecordsTest, ImmediateAppliesHandTheDriverAShadowOfEachChange) {
  AddRow(store, {1, u"orig"});
  TRecordsListNotificatorEh driver(nullptr);
  driver.SetDataObject(&store);
  std::vector<std::pair<TUpdateStatus, String>> seen;
  driver.OnApplyUpdates = [&](TMemTableDataEh* shadow) {
    TMemoryRecordEh* r = shadow->GetRecordsList()->GetRec(0);
    seen.emplace_back(r->GetUpdateStatus(), VarToStr(r->GetDataValue(1, dvvOldestValue)));
    // A server-assigned value comes back into the record.
    if (r->GetUpdateStatus() == usInserted) r->SetDataValue(0, dvvValueEh, 100);
  };
  SetRowValue(list->GetRec(0), 1, u"new");
  AddRow(store, {0, u"ins"});
  EXPECT_EQ(list->GetRec(1)->GetDataValue(0, dvvValueEh).AsInteger(), 100);
  // By now "new" has been applied and is the baseline, so the delete reports "new" and not "orig"
  // as the oldest value.
  list->DeleteRecord(0);
  // Must be an ASSERT, since the lines below index into the vector.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(usModified, String(u"orig")));
  EXPECT_EQ(seen[1].first, usInserted);
  EXPECT_EQ(seen[2], std::make_pair(usDeleted, String(u"new")));
  // An error of the driver refuses the insert: nothing is added.
  driver.OnApplyUpdates = [](TMemTableDataEh*) { throw EDatabaseError(u"server says no"); };
  TMemoryRecordEh* rec = list->NewRecord();
  EXPECT_THROW(list->AddRecord(rec), EDatabaseError);
  // Two rows were added and one deleted, which leaves one. The refused record must not raise that
  // count.
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_FALSE(rec->GetAttached());
  // A record that was never attached still belongs to the caller, so the test has to free it.
  delete rec;
}

TEST_F(RecordsTest, MergeOfThreeDeletesShrinksOnceWithOneListChanged) {
  for (int i = 0; i < 6; ++i) AddRow(store, {i, u"r"});
  list->SetCachedUpdates(true);
  // Cached deletes leave the records in place, so 1, 3 and 5 are all positions in the original
  // numbering.
  list->DeleteRecord(1);
  list->DeleteRecord(3);
  list->DeleteRecord(5);
  std::vector<std::string> log;
  TRecordingListener listener(&log, "L");
  listener.SetDataObject(&store);
  log.clear();
  list->MergeChangeLog();
  // Removing the three records is reported as one change of the whole list, with no separate
  // deleting or deleted events.
  EXPECT_EQ(log, (std::vector<std::string>{"L:listChanged@-1"}));
  ASSERT_EQ(list->GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->GetRec(i)->GetIndex(), i);
    // Ids 0, 2 and 4 survive, now at positions 0, 1 and 2, hence i * 2.
    EXPECT_EQ(list->GetRec(i)->GetDataValue(0, dvvValueEh).AsInteger(), i * 2);
  }
  EXPECT_EQ(list->GetDeltaList()->GetCount(), 0);
}

TEST_F(RecordsTest, CleanupRenumbersTheLogSoAMergeEmptiesOnlyItsOwnSlot) {
  for (int i = 0; i < 3; ++i) AddRow(store, {i, u"r"});
  list->SetCachedUpdates(true);
  for (int i = 0; i < 3; ++i) SetRowValue(list->GetRec(i), 1, u"m");
  // Empties slot 0 of the log, which then holds null, record 1 and record 2.
  list->GetRec(0)->MergeChanges();
  // Drops the empty slot and moves the rest up, so record 2 goes from slot 2 to slot 1. Its stored
  // update index must move with it.
  list->CleanupChangedRecs();
  ASSERT_EQ(list->GetDeltaList()->GetCount(), 2);
  EXPECT_EQ(list->GetRec(2)->GetUpdateIndex(), 1);
  // Merging clears the slot named by the record's own update index. With a stale index of 2 it
  // would miss its entry in a log that now has two slots.
  list->GetRec(2)->MergeChanges();
  EXPECT_EQ(list->GetDeltaList()->Get(0), list->GetRec(1));
  EXPECT_EQ(list->GetDeltaList()->Get(1), nullptr);
}

TEST_F(RecordsTest, FetchUnderCachedUpdatesIsUnmodifiedAndTakesNoCounter) {
  store.GetDataStruct()->GetDataField(0)->SetAutoIncrement(true);
  list->SetCachedUpdates(true);
  TMemoryRecordEh* rec = list->NewRecord();
  // Fetching takes the record in as data that already exists: it is not logged, and its empty key
  // is left null instead of being numbered.
  list->FetchRecord(rec);
  EXPECT_EQ(rec->GetUpdateStatus(), usUnmodified);
  EXPECT_FALSE(list->HasCachedChanges());
  EXPECT_TRUE(rec->GetDataValue(0, dvvValueEh).IsNull());
  // Fetching must leave cached mode as it found it, which the two rows added next depend on.
  EXPECT_TRUE(list->GetCachedUpdates());
  AddRow(store, {Variant::Null(), u"x"});
  AddRow(store, {Variant::Null(), u"y"});
  // The counter runs downwards from -1. Had the fetched row used a number, this row would have
  // received -2.
  EXPECT_EQ(list->GetRec(1)->GetDataValue(0, dvvValueEh).AsInteger(), -1);
  EXPECT_EQ(list->GetRec(2)->GetDataValue(0, dvvValueEh).AsInteger(), -2);
}

TEST_F(RecordsTest, AttachingChecksListAndState) {
  TMemTableDataEh other(nullptr);
  AddField(other, u"Id", ftInteger);
  // A record is tied to the list that created it, even before it is attached.
  TMemoryRecordEh* foreign = other.GetRecordsList()->NewRecord();
  try {
    list->AddRecord(foreign);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Record.RecordsList is not the same.");
  }
  // The refusal leaves the record unattached, so it is freed here.
  delete foreign;
  TMemoryRecordEh* rec = AddRow(store, {1, u"a"});
  try {
    list->AddRecord(rec);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"The record is already attached to RecordsList.");
  }
  // The list's constructor accepts only a suitable owner. A plain component makes it throw, so no
  // list object comes into being.
  TComponent notAStore(nullptr);
  EXPECT_THROW(TRecordsListEh bad(&notAStore), Exception);
}

TEST_F(RecordsTest, MoveRenumbersAndSendsOneMovedNotification) {
  for (int i = 0; i < 7; ++i) AddRow(store, {i, u"r"});
  std::vector<std::string> log;
  TRecordingListener listener(&log, "L");
  listener.SetDataObject(&store);
  log.clear();
  // The record is taken out and put back so that it ends at position 5. The Ids then run 0, 1, 3,
  // 4, 5, 2, 6.
  list->Move(2, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"L:moved 2->5"}));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list->GetRec(i)->GetIndex(), i);
  EXPECT_EQ(list->GetRec(5)->GetDataValue(0, dvvValueEh).AsInteger(), 2);
}

TEST_F(RecordsTest, RangesDeleteRenumbersAndCachedModeRefusesIt) {
  for (int i = 0; i < 7; ++i) AddRow(store, {i, u"r"});
  // Both ends of a range are included and all ranges refer to the numbering before the call: Ids
  // 1, 2 and 5 go, leaving 0, 3, 4 and 6.
  list->PersistDeleteRecords({{1, 2}, {5, 5}});
  ASSERT_EQ(list->GetCount(), 4);
  std::vector<int> ids;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->GetRec(i)->GetIndex(), i);
    ids.push_back(list->GetRec(i)->GetDataValue(0, dvvValueEh).AsInteger());
  }
  EXPECT_EQ(ids, (std::vector<int>{0, 3, 4, 6}));
  // The range starts inside the four records but ends beyond them. It is refused as a whole, so
  // records 2 and 3 survive too.
  EXPECT_THROW(list->PersistDeleteRecords({{2, 9}}), EListError);
  EXPECT_EQ(list->GetCount(), 4);
  list->SetCachedUpdates(true);
  // The range itself is valid, so the cached mode is the only cause of the refusal.
  EXPECT_THROW(list->DeleteRecords({{0, 0}}), Exception);
}

TEST_F(RecordsTest, SortOrdersRecordsAndRenumbers) {
  for (int v : {5, 1, 4, 2, 3}) AddRow(store, {v, u"r"});
  list->SortData(
      [](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) {
        // A negative result puts a before b. The subtraction cannot overflow with the small values
        // used here; arbitrary integers would need a real comparison.
        return a->GetDataValue(0, dvvValueEh).AsInteger() - b->GetDataValue(0, dvvValueEh).AsInteger();
      },
      nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list->GetRec(i)->GetIndex(), i);
    EXPECT_EQ(list->GetRec(i)->GetDataValue(0, dvvValueEh).AsInteger(), i + 1);
  }
}

TEST_F(RecordsTest, SetOrderTakesAPermutationAndRefusesAnythingElse) {
  for (int v : {0, 1, 2, 3}) AddRow(store, {v, u"r"});
  // Returns the Ids in list order and, on each call, also checks that every record's index matches
  // its position.
  auto ids = [&] {
    std::vector<int> result;
    for (int i = 0; i < list->GetCount(); ++i) {
      EXPECT_EQ(list->GetRec(i)->GetIndex(), i);
      result.push_back(list->GetRec(i)->GetDataValue(0, dvvValueEh).AsInteger());
    }
    return result;
  };
  // Taken before any reordering, so r[n] remains the record with Id n wherever it moves later.
  TMemoryRecordEh* r[] = {list->GetRec(0), list->GetRec(1), list->GetRec(2), list->GetRec(3)};
  list->SetOrder({r[2], r[0], r[3], r[1]});
  EXPECT_EQ(ids(), (std::vector<int>{2, 0, 3, 1}));

  TMemTableDataEh other{nullptr};
  AddField(other, u"Id", ftInteger);
  AddRow(other, {9});
  // Each row breaks the permutation in a different way. The last three have the right length, so
  // comparing counts alone would let them through.
  const std::vector<std::vector<TMemoryRecordEh*>> refused = {
      {r[0], r[1], r[2]},                                     // one short
      {r[0], r[0], r[2], r[3]},                               // one twice
      {r[0], r[1], r[2], other.GetRecordsList()->GetRec(0)},  // one of another list
      {r[0], r[1], r[2], nullptr}};
  for (const auto& order : refused) {
    EXPECT_THROW(list->SetOrder(order), EListError);
    // The order from the successful call must still stand, so an invalid list has to be detected
    // before any record is moved.
    EXPECT_EQ(ids(), (std::vector<int>{2, 0, 3, 1}));
  }
}

TEST_F(RecordsTest, CancelledNewRecordAndEditForRefresh) {
  TMemoryRecordEh* rec = list->NewRecord();
  EXPECT_EQ(rec->GetEditState(), resInsertEh);
  // A refresh edit needs an existing row, so a record still in insert state refuses it.
  EXPECT_THROW(rec->EditForRefresh(), Exception);
  rec->Cancel();  // frees the record
  EXPECT_EQ(list->GetCount(), 0);
  TMemoryRecordEh* row = AddRow(store, {1, u"a"});
  // Unlike Edit, this mode keeps no copy to go back to. Cancel only returns the record to browse
  // state, and the value written in between stays.
  row->EditForRefresh();
  row->SetDataValue(1, dvvValueEh, u"server");
  row->Cancel();
  EXPECT_EQ(Text(row->GetDataValue(1, dvvValueEh)), u"server");
  EXPECT_EQ(row->GetEditState(), resBrowseEh);
}

// The packed values keep every kind with its type, and a text replaced in the middle leaves the texts
// around it whole.
TEST(RecValuesTest, EveryKindKeepsItsValueAndTypeThroughChangesAndCopies) {
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd(u"12345678901234567890.125", bcd));
  // Positions matter below: 15 is a plain text, 16 an empty text, 17 a byte string, 18 the decimal
  // and 19 an array.
  const std::vector<Variant> kinds = {Variant::Null(),
                                      Variant(),
                                      Variant(static_cast<int16_t>(-7)),
                                      Variant(-2000000000),
                                      Variant(static_cast<int8_t>(-3)),
                                      Variant(static_cast<Int64>(-9000000000000000000LL)),
                                      Variant(1.5f),
                                      Variant(-2.25),
                                      Variant::FromDate(45000.5),
                                      Variant(static_cast<uint8_t>(200)),
                                      Variant(static_cast<uint16_t>(60000)),
                                      Variant(static_cast<uint32_t>(4000000000u)),
                                      Variant(static_cast<UInt64>(18000000000000000000ULL)),
                                      Variant(Currency::FromRaw(-123456789)),
                                      Variant(true),
                                      Variant(String(u"Ёжик в тумане")),
                                      Variant(String()),
                                      Variant(AnsiString::FromBytes("\xC0\xC1 odd")),
                                      Variant(bcd),
                                      VarArrayOf({1, u"x"})};
  TRecValuesEh values(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_TRUE(values[i].IsNull());
  // Set twice in opposite orders, so every text moves within the block at least once.
  for (size_t i = 0; i < kinds.size(); ++i) values.Set(i, kinds[kinds.size() - 1 - i]);
  for (size_t i = 0; i < kinds.size(); ++i) values.Set(i, kinds[i]);
  // Taken before the changes that follow, so it must keep the original values whatever happens to
  // the source.
  TRecValuesEh copy = values;
  // A longer text needs more room than the old one, and the next line replaces a text by a number.
  // Neither may disturb the neighbouring slots.
  values.Set(15, String(u"длиннее прежнего текста"));
  values.Set(17, 5);
  // Growing adds two null slots at 20 and 21 and leaves the first twenty as they are.
  values.resize(kinds.size() + 2);
  for (const TRecValuesEh* v : {&copy, &values})
    for (size_t i = 0; i < kinds.size(); ++i) {
      Variant expected = v == &values && i == 15 ? Variant(String(u"длиннее прежнего текста"))
                         : v == &values && i == 17 ? Variant(5)
                                                   : kinds[i];
      SCOPED_TRACE(i);
      EXPECT_EQ((*v)[i].Type(), expected.Type());
      EXPECT_EQ(v->TypeAt(i), expected.Type());
      // Arrays are compared by type only here; the content of the array in slot 19 is checked
      // separately through its element.
      if (!expected.IsArray()) {
        EXPECT_TRUE(VarSameValue((*v)[i], expected));
      }
    }
  EXPECT_EQ(copy[19].GetElement(1).AsString(), u"x");
  EXPECT_TRUE(values[kinds.size() + 1].IsNull());
  EXPECT_EQ(copy.TextAt(15), u"Ёжик в тумане");
  // Gathered in another order, with texts and a boxed value taken twice: each keeps its own copy.
  std::vector<Integer> positions;
  // The test and decrement in one expression lets an unsigned index count down to 0 without
  // wrapping.
  for (size_t i = kinds.size(); i-- > 0;) positions.push_back(static_cast<Integer>(i));
  for (const Integer again : {15, 17, 19, 16}) positions.push_back(again);
  {
    // Slot j of the result receives the value at positions[j] of the source. There are 24
    // positions: the 20 in reverse and then 15, 17, 19 and 16 again.
    const TRecValuesEh gathered = TRecValuesEh::Gather(copy, positions);
    ASSERT_EQ(gathered.size(), positions.size());
    for (size_t j = 0; j < positions.size(); ++j) {
      const Variant& expected = kinds[static_cast<size_t>(positions[j])];
      SCOPED_TRACE(j);
      EXPECT_EQ(gathered.TypeAt(j), expected.Type());
      if (!expected.IsArray()) {
        EXPECT_TRUE(VarSameValue(gathered[j], expected));
      }
    }
    // Position 24 - 4 = 20 is the second appearance of 15, so a repeated text must be complete in
    // its own right.
    EXPECT_EQ(gathered.TextAt(positions.size() - 4), u"Ёжик в тумане");
  }
  // The gathered set has been destroyed by now, and the array in the source must have survived
  // that.
  EXPECT_EQ(copy[19].GetElement(1).AsString(), u"x");
  // Shrinking drops the slots from 3 on, while slot 1 keeps its unassigned value. The copy still
  // has all twenty.
  values.resize(3);
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(values[1].Type(), varEmpty);
  EXPECT_EQ(copy.ToVector().size(), kinds.size());
}

namespace {
// Kept outside the class because the handler below captures nothing and so cannot reach an
// object's members.
std::vector<std::string> reportedFailures;

// Collects what reaches the application's error path while it lives.
class TReportedFailures {
 public:
  TReportedFailures() {
    reportedFailures.clear();
    // The error arrives as an exception pointer and has to be rethrown to read its message. It
    // must derive from std::exception, since anything else would escape a noexcept function and
    // end the program.
    previous_ = SetApplicationHandleException([](TObject*, const std::exception_ptr& error) noexcept {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        reportedFailures.emplace_back(e.what());
      }
    });
  }
  ~TReportedFailures() { SetApplicationHandleException(previous_); }

 private:
  TApplicationExceptionHandler previous_;
};
}  // namespace

TEST_F(RecordsTest, ListenerRaisingAtItsLeaveIsReportedAndTheLinkStillGoes) {
  // Declared first and so destroyed last: the handler is in place while every listener and store
  // below goes away.
  TReportedFailures failures;
  auto raising = [](TMemoryRecordEh*, Integer, TRecordsListNotification action) {
    if (action == rlnListChangingEh) throw EDatabaseError(u"listener fails");
  };
  // A listener freed: the store must not keep a pointer to it.
  auto* listener = new TRecordsListNotificatorEh(nullptr);
  listener->SetDataObject(&store);
  // Set after attaching, so that only the leaving can raise.
  listener->OnDataEvent = raising;
  ASSERT_EQ(store.GetNotificatorCount(), 1);
  // A destructor cannot let the error out, so it goes to the application's handler and the
  // detaching is carried through.
  delete listener;
  EXPECT_EQ(store.GetNotificatorCount(), 0);
  // A store freed: its listener must not keep a pointer to it.
  auto* other = new TMemTableDataEh(nullptr);
  TRecordsListNotificatorEh survivor(nullptr);
  survivor.SetDataObject(other);
  survivor.OnDataEvent = raising;
  delete other;
  EXPECT_EQ(survivor.GetDataObject(), nullptr);
  // One message from the freed listener and one from the freed store.
  EXPECT_EQ(reportedFailures, std::vector<std::string>(2, "listener fails"));
  // Outside a destructor the failure reaches the caller.
  survivor.OnDataEvent = nullptr;
  survivor.SetDataObject(&store);
  survivor.OnDataEvent = raising;
  EXPECT_THROW(survivor.SetDataObject(nullptr), EDatabaseError);
  // Removed so that nothing raises when the listener itself is destroyed at the end of the test.
  survivor.OnDataEvent = nullptr;
}
