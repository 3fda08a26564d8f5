// The in-memory table's own behaviour beyond the dataset conformance suite: cached updates, exact
// decimals, searching, sorting, the tree, record events, range aggregates, blobs, files and shared data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "gridlib/memtable/ADODataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "gridlib/memtable/MemTableIndexesEh.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/SqlTimeStamp.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Tables made here belong to owner_ and are released with the fixture, after the test body has
// ended. Tests therefore hold plain pointers, and whatever they attach to a table must be detached
// if it lives only in the body.
class MemTableTest : public ::testing::Test {
 protected:
  // This runs before each test, so the registration is repeated many times in one process and has
  // to tolerate that.
  void SetUp() override { InitializeMemTableEh(); }

  // ID integer, NAME text, AMOUNT float, PID integer (parent id).
  TMemTableEh* MakeTable(std::initializer_list<std::vector<Variant>> rows = {}) {
    auto* table = new TMemTableEh(owner_.get());
    table->GetFieldDefs()->Add(u"ID", ftInteger);
    table->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
    table->GetFieldDefs()->Add(u"AMOUNT", ftFloat);
    table->GetFieldDefs()->Add(u"PID", ftInteger);
    table->CreateDataSet();
    // Each row lists its values in the order of the field definitions: ID, NAME, AMOUNT, PID.
    // Going through Append and Post takes the same road as user input, not a direct write to the
    // store.
    for (const auto& row : rows) {
      table->Append();
      table->SetFields(row);
      table->Post();
    }
    // Merging turns the rows just posted into unmodified ones. Without it the last appended rows
    // would still report usInserted, and the tests on update status would start from the wrong
    // state. First then puts the cursor on the first row, which many tests rely on without saying
    // so.
    table->MergeChangeLog();
    table->First();
    return table;
  }

  // Walks the view and not the store, so the result shows the effect of a filter, a sort order, a
  // master link or collapsed tree nodes. It moves the cursor and leaves it at the end; a test that
  // needs a certain record afterwards has to go back to it.
  std::vector<int> Ids(TDataSet* table) {
    std::vector<int> ids;
    for (table->First(); !table->Eof(); table->Next())
      ids.push_back(table->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }

  // The process id in the name keeps test processes that run at the same time from writing to each
  // other's files.
  std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("memtable_") + std::to_string(getpid()) + name))
        .string();
  }

  std::unique_ptr<TComponent> owner_ = std::make_unique<TComponent>(nullptr);
};

// SetUp has already made the first call, so the one below is the second. Both classes must still
// be found under their names afterwards.
TEST_F(MemTableTest, InitializingRegistersTheTableAndDriversOnce) {
  InitializeMemTableEh();
  EXPECT_EQ(FindClass(u"TMemTableEh"), TMemTableEh::StaticClass());
  EXPECT_EQ(FindClass(u"TADODataDriverEh"), TADODataDriverEh::StaticClass());
}

TEST_F(MemTableTest, CachedUpdatesKeepChangesUntilAppliedOrCancelled) {
  // Three kinds of change are logged on these two rows: ID 1 is edited, ID 2 deleted and ID 3
  // appended, so the view shows 1 and 3. CancelUpdates has to undo each kind, which brings back 1
  // and 2 with the old name "a".
  TMemTableEh* t = MakeTable({{1, u"a", 1.0, Null()}, {2, u"b", 2.0, Null()}});
  t->SetCachedUpdates(true);
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"changed");
  t->Post();
  EXPECT_TRUE(t->HasCachedChanges());
  EXPECT_EQ(t->UpdateStatus(), usModified);
  t->Last();
  t->Delete();
  t->AppendRecord({3, u"c", 3.0, Null()});
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 3}));

  t->CancelUpdates();
  EXPECT_FALSE(t->HasCachedChanges());
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 2}));
  t->First();
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), u"a");
  EXPECT_EQ(t->UpdateStatus(), usUnmodified);

  // Without cached updates and without a driver a post is merged at once.
  t->SetCachedUpdates(false);
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"x");
  t->Post();
  EXPECT_EQ(t->UpdateStatus(), usUnmodified);
  EXPECT_FALSE(t->HasCachedChanges());
}

// Without cached updates an appended record shows as inserted until the next post of an edit, a delete
// or an insert elsewhere; another append leaves it so.
TEST_F(MemTableTest, AnAppendedRecordStaysInsertedUntilTheNextOtherChange) {
  // One case is one kind of follow-up change: next labels a failure, step makes the change and
  // after is the status that record 3 must then have.
  struct Case {
    const char* next;
    std::function<void(TMemTableEh*)> step;
    TUpdateStatus after;
  } cases[] = {
      {"another append",
       [](TMemTableEh* t) {
         // This append goes behind record 3 and is the one case that leaves it inserted.
         t->AppendRecord({4, u"d", 4.0, Null()});
       },
       usInserted},
      {"edit",
       [](TMemTableEh* t) {
         t->First();
         t->Edit();
         t->FieldByName(u"NAME")->SetAsString(u"x");
         t->Post();
       },
       usUnmodified},
      {"delete",
       [](TMemTableEh* t) {
         t->First();
         t->Delete();
       },
       usUnmodified},
      {"store sorted, then an edit",
       [](TMemTableEh* t) {
         // Sorting the store by ID DESC brings the appended record 3 to the front, so Last lands
         // on ID 1. The edit thus touches another record than the appended one, and record 3 must
         // be merged although it is no longer at the end of the store.
         t->SortByFields(u"ID DESC");
         t->Last();
         t->Edit();
         t->FieldByName(u"NAME")->SetAsString(u"x");
         t->Post();
       },
       usUnmodified},
      {"insert",
       [](TMemTableEh* t) {
         // Inserting at the first row puts the new record in front of ID 1, unlike an append,
         // which adds it at the end.
         t->First();
         t->InsertRecord({0, u"z", 0.0, Null()});
       },
       usUnmodified},
  };
  for (const Case& c : cases) {
    // A fresh table for each case, so that no change log is carried from one case to the next.
    TMemTableEh* t = MakeTable({{1, u"a", 1.0, Null()}, {2, u"b", 2.0, Null()}});
    t->AppendRecord({3, u"c", 3.0, Null()});
    EXPECT_EQ(t->UpdateStatus(), usInserted) << c.next;
    c.step(t);
    // The step has moved the cursor, and UpdateStatus speaks of the current record, so record 3
    // must be found again first.
    ASSERT_TRUE(t->Locate(u"ID", 3, {})) << c.next;
    EXPECT_EQ(t->UpdateStatus(), c.after) << c.next;
    // Turning cached updates on merges it: a later change must not carry it as a new record.
    t->SetCachedUpdates(true);
    ASSERT_TRUE(t->Locate(u"ID", 3, {})) << c.next;
    EXPECT_EQ(t->UpdateStatus(), usUnmodified) << c.next;
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"y");
    t->Post();
    // Had the record still been in the log as an insert, this edit would leave it usInserted;
    // usModified proves that it was merged before.
    EXPECT_EQ(t->UpdateStatus(), usModified) << c.next;
  }
}

TEST_F(MemTableTest, BcdValuesAreCheckedOnBothSidesAndRoundedHalfToEven) {
  auto* t = new TMemTableEh(owner_.get());
  // For a BCD field the size 2 is the number of digits after the point and the precision 5 the
  // number of digits in total. That leaves three before the point, so 999.99 is the largest value
  // and 1000.01 is refused, as is its negative.
  TFieldDef* def = t->GetFieldDefs()->Add(u"PRICE", ftBCD, 2);
  def->SetPrecision(5);
  t->CreateDataSet();
  TField* price = t->FieldByName(u"PRICE");
  // The rounding cases lie halfway between two stored values and go to the even last digit: 2.345
  // becomes 2.34 because 4 is even, 2.355 becomes 2.36 because 5 is odd. The sign makes no
  // difference, so -2.345 gives -2.34.
  struct Case {
    double in;
    double stored;  // 0 with overflow
    bool overflow;
  } cases[] = {
      {999.99, 999.99, false}, {1000.01, 0, true},   {-1000.01, 0, true},
      {2.345, 2.34, false},    {2.355, 2.36, false}, {-2.345, -2.34, false},
  };
  for (const Case& c : cases) {
    t->Append();
    Variant direct = c.in;
    if (c.overflow) {
      EXPECT_THROW(t->CheckFieldDataVarValue(price, direct), EBcdOverflowException) << c.in;
      // The float, text and variant setters each have their own way to the check, so all three are
      // tried. Here the message is compared too, since it is what a user would see.
      for (auto set : {std::function<void()>([&] { price->SetAsFloat(c.in); }),
                       std::function<void()>([&] { price->SetAsString(FloatToStr(c.in)); }),
                       std::function<void()>([&] { price->SetAsVariant(c.in); })}) {
        try {
          set();
          ADD_FAILURE() << "accepted " << c.in;
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), u"BCD overflow") << c.in;
        }
      }
      // The record was newly appended, so the field began as null and three refused attempts must
      // leave it so.
      EXPECT_TRUE(price->IsNull()) << "a refused value is not stored";
    } else {
      // The check does more than accept or refuse: it rounds the variant passed to it in place,
      // and the result must be the same value that the field setter stores.
      t->CheckFieldDataVarValue(price, direct);
      EXPECT_DOUBLE_EQ(direct.AsDouble(), c.stored) << c.in;
      price->SetAsFloat(c.in);
      EXPECT_DOUBLE_EQ(price->GetAsFloat(), c.stored) << c.in;
    }
    // Dropping the record gives the next case a new one with a null price; the null check above
    // depends on that.
    t->Cancel();
  }
}

TEST_F(MemTableTest, FindRecLookupAllAndLocate) {
  TMemTableEh* t = MakeTable({{1, u"Петров", 5.0, Null()},
                              {10, u"петров", 5.0, Null()},
                              {123, u"Сидоров", 7.0, Null()},
                              {2, u"Иванов", 5.0, Null()}});
  // The fourth argument is the row to start from, counted from 0, and that row is itself examined.
  // With loPartialKey the key is compared as the beginning of the text, so 1 is found in 1, 10 and
  // 123 in turn. Without the option only an equal ID counts, and there is none from row 1 on,
  // hence -1.
  EXPECT_EQ(t->FindRec(u"ID", 1, {loPartialKey}, 0, false), 0);
  EXPECT_EQ(t->FindRec(u"ID", 1, {loPartialKey}, 1, false), 1) << "1 matches 10 as text";
  EXPECT_EQ(t->FindRec(u"ID", 1, {loPartialKey}, 2, false), 2) << "and 123";
  EXPECT_EQ(t->FindRec(u"ID", 1, {}, 1, false), -1);

  // The shape of the answer depends on the number of matches. Three rows hold 5.0, so an array
  // comes back; the single row with 7.0 gives its ID as a plain value; no match gives an empty
  // variant. A caller has to test VarIsArray before taking the result apart.
  Variant three = t->LookupAll(u"AMOUNT", 5.0, u"ID", {});
  ASSERT_TRUE(VarIsArray(three));
  EXPECT_EQ(VarArrayHighBound(three, 1) - VarArrayLowBound(three, 1) + 1, 3);
  Variant again = t->LookupAll(u"AMOUNT", 5.0, u"ID", {});
  EXPECT_EQ(VarArrayHighBound(again, 1) - VarArrayLowBound(again, 1) + 1, 3) << "a second call starts afresh";
  EXPECT_EQ(t->LookupAll(u"AMOUNT", 7.0, u"ID", {}).AsInteger(), 123);
  EXPECT_TRUE(VarIsEmpty(t->LookupAll(u"AMOUNT", 9.0, u"ID", {})));

  // IDs 1 and 10 both match when case is ignored, and the search takes the first of them in row
  // order.
  EXPECT_TRUE(t->Locate(u"NAME", u"ПЕТРОВ", {loCaseInsensitive}));
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 1);

  // An index over the key is used and finds the same record.
  t->GetIndexDefs()->Add(u"byId", u"ID", {ixPrimary});
  // The index definition was added while the table was open, so the table is reopened before the
  // search is repeated. Closing does not drop the records, which is why ID 123 can still be found.
  t->Close();
  t->Open();
  EXPECT_TRUE(t->Locate(u"ID", 123, {}));
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), u"Сидоров");
}

TEST_F(MemTableTest, LookupAnswersUnassignedForAMissLeavesAnEditOpenAndSearchesTheIndex) {
  TMemTableEh* t = MakeTable({{1, u"Петров", 5.0, Null()}, {2, u"Иванов", 6.0, Null()}});
  EXPECT_TRUE(VarIsEmpty(t->Lookup(u"ID", 9, u"NAME"))) << "a miss is Unassigned, not Null";
  EXPECT_EQ(t->Lookup(u"ID", 2, u"NAME").AsString(), u"Иванов");

  // A uniqueness check in OnValidate while editing and while appending: the record stays unposted.
  std::vector<Variant> seen;
  // The handler runs while the field is being set, that is, in the middle of an edit or an insert.
  // A Lookup that posted the record or changed the state to reach its row would show in the state
  // check here.
  t->FieldByName(u"NAME")->OnValidate = [&](TField*) {
    seen.push_back(t->Lookup(u"NAME", u"Иванов", u"ID"));
    EXPECT_TRUE(t->GetState() == dsEdit || t->GetState() == dsInsert);
  };
  t->First();
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"Сидоров");
  EXPECT_EQ(t->GetState(), dsEdit);
  // The typed name is still in the edit buffer only. The record itself, read directly at field
  // index 1, keeps the old value until Post.
  EXPECT_EQ(t->GetRec()->GetDataValue(1, dvvValueEh).AsString(), u"Петров") << "nothing was posted";
  t->Cancel();
  t->Append();
  t->FieldByName(u"ID")->SetAsInteger(3);
  t->FieldByName(u"NAME")->SetAsString(u"Сидоров");
  EXPECT_EQ(t->GetState(), dsInsert);
  // The appended record counts as a record only after Post, so the count stays at the two original
  // rows.
  EXPECT_EQ(t->RecordCount(), 2) << "the appended record was not posted by the search";
  t->Cancel();
  // Only NAME has the handler, so setting ID added nothing: one entry comes from the edit and one
  // from the append.
  ASSERT_EQ(seen.size(), 2u);
  for (const Variant& id : seen) EXPECT_EQ(id.AsInteger(), 2) << "the found row is read, not the open one";

  // The store's index answers the search: a case-insensitive one finds what a scan of values would not.
  t->GetIndexDefs()->Add(u"byName", u"NAME", {});
  t->Close();
  t->Open();
  // The index is made case-insensitive directly in the store, while the Lookup below passes no
  // such option. Finding "Иванов" by "ИВАНОВ" is therefore possible only through the index.
  t->GetMemTableData()->GetRecordsList()->GetIndexes()->GetIndexForFields(u"NAME")->SetCaseInsensitive(true);
  EXPECT_EQ(t->Lookup(u"NAME", u"ИВАНОВ", u"ID").AsInteger(), 2);
}
TEST_F(MemTableTest, SortOrderPutsNullsFirstKeepsEqualKeysStableAndRejectsUnknownFields) {
  // AMOUNT is null for ID 2, 1.0 for ID 4 and 2.0 for both ID 1 and ID 3. The equal pair stays 1,
  // 3 in ascending and descending order alike, so DESC is not simply the ascending list read
  // backwards, while the null moves from the front to the end.
  TMemTableEh* t = MakeTable(
      {{1, u"b", 2.0, Null()}, {2, u"a", Null(), Null()}, {3, u"c", 2.0, Null()}, {4, u"d", 1.0, Null()}});
  t->SetSortOrder(u"AMOUNT");
  EXPECT_EQ(Ids(t), (std::vector<int>{2, 4, 1, 3}));
  t->SetSortOrder(u"AMOUNT DESC");
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 3, 4, 2}));
  // DESC belongs to the one field it follows: AMOUNT still ascends and only NAME descends. Among
  // the two rows with 2.0, "c" therefore comes before "b", giving 3, 1.
  t->SetSortOrder(u"AMOUNT;NAME DESC");
  EXPECT_EQ(Ids(t), (std::vector<int>{2, 4, 3, 1}));
  // The order of the view is reset first, so the ids read below can only come from the order of
  // the store.
  t->SetSortOrder(String());
  t->SortByFields(u"NAME");
  EXPECT_EQ(Ids(t), (std::vector<int>{2, 1, 3, 4})) << "SortByFields reorders the store itself";
}

TEST_F(MemTableTest, TreeViewShowsLevelsAndExpandsNodes) {
  // The child stands before its parent in the store, so the tree has to be linked by key values
  // and cannot depend on the order in which the records arrive.
  TMemTableEh* t = MakeTable({{3, u"child", 0.0, 1}, {1, u"root", 0.0, Null()}, {2, u"other", 0.0, Null()}});
  t->GetTreeList()->SetKeyFieldName(u"ID");
  t->GetTreeList()->SetRefParentFieldName(u"PID");
  // The key and parent fields are named before the tree is activated, since the nodes are linked
  // through them.
  t->GetTreeList()->SetActive(true);
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 2})) << "the child is hidden under its collapsed parent";
  t->First();
  EXPECT_EQ(t->GetTreeNodeLevel(), 1);
  EXPECT_TRUE(t->GetTreeNodeHasChildren());
  t->SetTreeNodeExpanded(true);
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 3, 2}));
  t->RecNo();
  // Record numbers count from 1 over the visible rows. With the root expanded the rows are 1, 3,
  // 2, so number 2 is the child.
  t->SetRecNo(2);
  EXPECT_EQ(t->GetTreeNodeLevel(), 2);
  EXPECT_EQ(t->GetPrevVisibleTreeNodeLevel(), 1);
  // Rows count from 0 here, unlike in SetRecNo, so row 0 is the root. Collapsing it hides the
  // child on which the cursor stands, and the cursor needs another place.
  EXPECT_EQ(t->SetTreeNodeExpandedAtRow(0, false), 1) << "the hidden active record's parent is shown";
}

// Keeps the events in the order in which they arrive, so that a test can look at the first one or
// search them all. The table is only told of the receiver and does not own it.
class RecordingReceiver : public TComponent, public IMTEventReceiverEh {
 public:
  RecordingReceiver() : TComponent(nullptr) {}
  void MTEvent(Integer rowNum, TMTViewEventTypeEh event, Integer oldRowNum) override {
    events.push_back({rowNum, event, oldRowNum});
  }
  struct Event {
    Integer row;
    TMTViewEventTypeEh event;
    Integer oldRow;
  };
  std::vector<Event> events;
};

TEST_F(MemTableTest, ReceiversGetOneEventOrOneCollapsedEventAfterDisabledControls) {
  TMemTableEh* t = MakeTable({{1, u"a", 1.0, Null()}});
  RecordingReceiver receiver;
  t->RegisterEventReceiver(&receiver);
  t->MTDisableControls();
  t->AppendRecord({2, u"b", 2.0, Null()});
  // Whatever was sent up to now is dropped, so what follows can only come from MTEnableControls.
  // The record added while controls were disabled must then show as a change of the whole view and
  // not as an inserted row.
  receiver.events.clear();
  t->MTEnableControls(false);
  ASSERT_FALSE(receiver.events.empty());
  EXPECT_EQ(receiver.events.front().event, mtViewDataChangedEh);

  receiver.events.clear();
  t->AppendRecord({3, u"c", 3.0, Null()});
  bool inserted = false;
  // An append may send other events beside the insertion, for instance for the moved cursor, so
  // the test asks only that the insertion is among them.
  for (const auto& e : receiver.events) inserted |= e.event == mtRowInsertedEh;
  EXPECT_TRUE(inserted);
  // The receiver is a local variable and is gone when the body ends, while the table lives on
  // until the fixture releases its owner. Without this call the table would keep a pointer to a
  // dead object.
  t->UnregisterEventReceiver(&receiver);
}

TEST_F(MemTableTest, InstantReadingSeesRowsWithoutMovingAndMustBeBalanced) {
  TMemTableEh* t = MakeTable({{1, u"a", 1.0, Null()}, {2, u"b", 2.0, Null()}, {3, u"c", 3.0, Null()}});
  // Leave without a matching Enter raises, so an unbalanced pair is noticed at once.
  EXPECT_THROW(t->InstantReadLeave(), Exception);
  // Rows count from 0, so 2 is the record with ID 3. Between Enter and Leave the fields read that
  // row; after Leave they read the current record again, which is still ID 1.
  t->InstantReadEnter(2);
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 3);
  t->InstantReadLeave();
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 1);
  t->Next();
  t->Insert();
  // The record being inserted occupies a row of the view but is not yet a record of the table,
  // hence the difference of one. Code that walks rows for drawing must use the row count and not
  // RecordCount.
  EXPECT_EQ(t->InstantReadRowCount(), t->RecordCount() + 1);
  t->Cancel();
}

TEST_F(MemTableTest, RecNoBookmarksAndReopeningFollowTheRecordsNotTheRows) {
  TMemTableEh* t = MakeTable({{1, u"c", 1.0, Null()}, {2, u"a", 2.0, Null()}, {3, u"b", 3.0, Null()}});
  int scrolls = 0;
  // The handlers are set after MakeTable, so its own call of First is not counted. One real move
  // raises both events and adds 2.
  t->BeforeScroll = [&](TDataSet*) { ++scrolls; };
  t->AfterScroll = [&](TDataSet*) { ++scrolls; };
  t->SetRecNo(2);
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 2);
  EXPECT_EQ(scrolls, 2);
  // With three records the valid numbers are 1 to 3. The values on either side are ignored without
  // an exception, and the cursor stays on record 2.
  for (Integer outside : {0, -1, 4}) {
    t->SetRecNo(outside);
    EXPECT_EQ(t->GetRecNo(), 2) << outside;
  }
  EXPECT_EQ(scrolls, 2) << "a row outside the view is no scroll";

  TBookmark second = t->RecToBookmark(t->GetRec());
  TBookmark held = t->GetBookmark();
  // An empty bookmark sorts before a real one and equals another empty one, so comparing is
  // possible even when no record has been marked.
  EXPECT_EQ(t->CompareBookmarks({}, second), -1);
  EXPECT_EQ(t->CompareBookmarks(second, {}), 1);
  EXPECT_EQ(t->CompareBookmarks({}, {}), 0);
  // By NAME the records stand as a (ID 2), b (ID 3), c (ID 1). ID 2 moves from row 2 to row 1, and
  // both kinds of bookmark must follow it, which they could not do if they held a row number.
  t->SetSortOrder(u"NAME");
  EXPECT_EQ(t->BookmarkToRecNo(second), 1) << "the row of a bookmark is found again after sorting";
  EXPECT_EQ(t->BookmarkToRecNo(held), 1);
  t->Last();
  t->GotoBookmark(second);
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 2);

  t->Close();
  t->Open();
  // The sort order outlives the closing as well: the ids come back in the order of NAME and not in
  // that of the store.
  EXPECT_EQ(Ids(t), (std::vector<int>{2, 3, 1})) << "closing keeps the records";
}

TEST_F(MemTableTest, RangeAggregatesSkipNullsAndLeaveSumOfDatesEmpty) {
  auto* t = new TMemTableEh(owner_.get());
  t->GetFieldDefs()->Add(u"D", ftDateTime);
  t->GetFieldDefs()->Add(u"N", ftFloat);
  t->CreateDataSet();
  t->AppendRecord({Variant(TDateTime(45000.0)), 2.0});
  t->AppendRecord({Variant(TDateTime(45010.0)), Null()});
  t->AppendRecord({Null(), 4.0});
  TAggrResultArr r;
  // Two empty bookmarks stand for the whole view. Without a field name there is no value to skip,
  // so the count is the number of records, 3.
  t->GetAggregatedValuesForRange({}, {}, String(), r, {agfCountEh});
  EXPECT_EQ(r[agfCountEh].AsInteger(), 3);
  // N holds 2, null and 4. The null is left out of the count as well as of the sum, so the average
  // is 6 / 2 = 3 and not 6 / 3 = 2.
  t->GetAggregatedValuesForRange({}, {}, u"N", r, {agfSumEh, agfCountEh, agfAvg, agfMin, agfMax});
  EXPECT_EQ(r[agfSumEh].AsDouble(), 6.0);
  EXPECT_EQ(r[agfCountEh].AsInteger(), 2);
  EXPECT_EQ(r[agfAvg].AsDouble(), 3.0);
  EXPECT_EQ(r[agfMin].AsDouble(), 2.0);
  // Dates can be compared but a sum of them has no meaning, so the minimum and maximum are given
  // while the sum is null.
  t->GetAggregatedValuesForRange({}, {}, u"D", r, {agfSumEh, agfMin, agfMax});
  EXPECT_TRUE(VarIsNull(r[agfSumEh]));
  EXPECT_EQ(r[agfMax].AsDouble(), 45010.0);
  // A bookmark made from no record is not the same as the empty bookmark used above: it does not
  // stand for the start of the view, and no range is computed.
  t->GetAggregatedValuesForRange(t->RecToBookmark(nullptr), {}, u"N", r, {agfSumEh, agfCountEh});
  EXPECT_TRUE(VarIsNull(r[agfSumEh])) << "an invalid bookmark gives the empty result";
}

// A form sets the aggregates active before the table opens; totals must follow the filter too.
TEST_F(MemTableTest, AggregateFieldsComputeAfterOpenAndFollowTheFilter) {
  auto* t = new TMemTableEh(owner_.get());
  // This table gets field objects instead of field definitions, as a form would supply them, and
  // CreateDataSet has to work from those. The aggregate field is bound to the table like any other
  // field, but its value comes from the expression.
  auto* amount = new TFloatField(owner_.get());
  amount->SetFieldName(u"AMOUNT");
  amount->SetDataSet(t);
  auto* total = new TAggregateField(owner_.get());
  total->SetFieldName(u"TOTAL");
  total->SetExpression(u"SUM(AMOUNT)");
  total->SetActive(true);
  total->SetDataSet(t);
  t->SetAggregatesActive(true);
  t->CreateDataSet();
  // The total follows each append without a call to recalculate: 1 + 2 + 4 = 7. With the filter
  // below only 2 and 4 remain, which gives 6.
  for (double v : {1.0, 2.0, 4.0}) t->AppendRecord({v});
  ASSERT_FALSE(total->GetIsNull());
  EXPECT_DOUBLE_EQ(total->GetAsFloat(), 7.0);

  t->SetFilter(u"AMOUNT > 1");
  t->SetFiltered(true);
  ASSERT_EQ(t->RecordCount(), 2);
  EXPECT_DOUBLE_EQ(total->GetAsFloat(), 6.0) << "the hidden row is not counted";
  t->SetFiltered(false);
  EXPECT_DOUBLE_EQ(total->GetAsFloat(), 7.0);

  t->Close();
  // A closed table has no total. The old 7 must not linger in the field, and reopening computes it
  // anew from the records that were kept.
  EXPECT_TRUE(total->GetIsNull());
  t->Open();
  EXPECT_DOUBLE_EQ(total->GetAsFloat(), 7.0) << "reopened";

  // A form resource sets the filter before the table opens.
  t->Close();
  t->SetFilter(u"AMOUNT > 1");
  t->SetFiltered(true);
  t->Open();
  EXPECT_EQ(t->RecordCount(), 2) << "a filter set while closed holds from the first open";
  EXPECT_DOUBLE_EQ(total->GetAsFloat(), 6.0);
}

// The filter reads stored values in place where they are what the field gives, and through the
// field where they are not (a text field holding a number, dates, a table with calculated fields).
TEST_F(MemTableTest, AFilterSelectsTheSameRowsFromStoredValuesAsThroughTheFields) {
  auto* t = new TMemTableEh(owner_.get());
  t->GetFieldDefs()->Add(u"ID", ftInteger);
  t->GetFieldDefs()->Add(u"S", ftString, 10);
  t->GetFieldDefs()->Add(u"Q", ftFloat);
  t->GetFieldDefs()->Add(u"D", ftDateTime);
  t->CreateDataSet();
  // The records are written straight into the store, because a field setter would turn the number
  // 5 into text and the mismatch between field type and stored value could not arise.
  TRecordsListEh* list = t->GetMemTableData()->GetRecordsList();
  const Variant rows[][4] = {
      {Variant(1), Variant(u"ab"), Variant(1.5), Variant::FromDate(EncodeDate(2024, 1, 2))},
      {Variant(2), Variant(5), Variant(2), Null()},  // a number stored in the text field
      {Variant(3), Null(), Null(), Variant::FromDate(EncodeDate(2023, 12, 31))},
      {Variant(4), Variant(u"abc"), Variant(0.5), Variant::FromDate(EncodeDate(2024, 3, 5))},
      {Variant(5), Variant(u"Молоко"), Variant(7), Null()},
  };
  for (const auto& row : rows) {
    TMemoryRecordEh* rec = list->NewRecord();
    for (int i = 0; i < 4; ++i) rec->SetDataValue(i, dvvValueEh, row[i]);
    list->AddRecord(rec);
  }
  t->First();
  // A null satisfies neither a comparison nor its negation. Row 3 has no S, so it is missing from
  // both S NOT LIKE '%b%' and NOT (S = 'abc') and appears only where IS NULL asks for it. Row 2
  // holds the number 5 in S and must still answer to the text '5'.
  const struct {
    const char16_t* filter;
    std::vector<int> ids;
  } cases[] = {
      {u"S = '5'", {2}},
      {u"S LIKE 'ab%'", {1, 4}},
      {u"S LIKE 'Мол%' OR S NOT LIKE '%b%'", {2, 5}},
      {u"Q > 1 AND Q < 7.5", {1, 2, 5}},
      {u"S IS NULL", {3}},
      {u"Q > 1", {1, 2, 5}},
      {u"Q IN (0.5, 2) OR Q IS NULL", {2, 3, 4}},
      {u"ID >= 2 AND NOT (S = 'abc')", {2, 5}},
      {u"D > '01.01.2024'", {1, 4}},
  };
  // Filtering is on before the first expression is set, so each SetFilter in the loop has to
  // select the rows again by itself.
  t->SetFiltered(true);
  for (const auto& c : cases) {
    t->SetFilter(c.filter);
    std::vector<int> ids;
    for (t->First(); !t->GetEof(); t->Next()) ids.push_back(t->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(ids, c.ids) << StringToUtf8(c.filter);
  }
  // The store takes a new order: the filter's pass finds the view's list no longer in store order.
  t->SetFilter(u"Q > 0.5");
  // Q descends as 7, 2, 1.5, 0.5 for the IDs 5, 2, 1, 4. The stricter filter drops ID 4, and the
  // others must come out in the new order of the store.
  t->SortByFields(u"Q DESC");
  t->SetFilter(u"Q > 1");
  std::vector<int> ids;
  for (t->First(); !t->GetEof(); t->Next()) ids.push_back(t->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(ids, (std::vector<int>{5, 2, 1}));
}

// Field reads take the stored value straight from the record where they can: what they give must be
// what the general road gives (texts cut to the field's size, dates to the field's kind, nulls, a
// windows-1251 byte without a character refused, the get hook and an edit still seen).
TEST_F(MemTableTest, FieldReadsGiveTheStoredValuesCutToTheirFields) {
  auto* t = new TMemTableEh(owner_.get());
  t->GetFieldDefs()->Add(u"I", ftInteger);
  t->GetFieldDefs()->Add(u"L", ftLargeint);
  t->GetFieldDefs()->Add(u"S", ftString, 5);
  t->GetFieldDefs()->Add(u"W", ftWideString, 4);
  t->GetFieldDefs()->Add(u"Q", ftFloat);
  t->GetFieldDefs()->Add(u"D", ftDate);
  t->GetFieldDefs()->Add(u"DT", ftDateTime);
  t->CreateDataSet();
  TRecordsListEh* list = t->GetMemTableData()->GetRecordsList();
  const TDateTime day = EncodeDate(2024, 2, 29);
  // The first row has values longer or finer than their fields allow: six letters for a size of 5,
  // six for a size of 4 and a time of day in a date field. Writing them directly to the store
  // leaves the cutting to the reading side.
  const Variant rows[][7] = {
      {Variant(-7), Variant(Int64{1} << 40), Variant(u"Молоко"), Variant(u"abcdef"), Variant(2.5),
       Variant::FromDate(day + 0.75), Variant::FromDate(day + 0.5)},
      {Null(), Null(), Null(), Null(), Null(), Null(), Null()},
      {Variant(0), Variant(Int64{-1}), Variant(u""), Variant(u"ж"), Variant(-0.125), Variant::FromDate(day),
       Variant::FromDate(day)},
  };
  for (const auto& row : rows) {
    TMemoryRecordEh* rec = list->NewRecord();
    for (int i = 0; i < 7; ++i) rec->SetDataValue(i, dvvValueEh, row[i]);
    list->AddRecord(rec);
  }
  const struct {
    const char16_t* field;
    std::vector<String> texts;  // a null reads as "<null>"
  } cases[] = {
      {u"I", {u"-7", u"<null>", u"0"}},
      {u"L", {u"1099511627776", u"<null>", u"-1"}},
      {u"S", {u"Молок", u"<null>", u""}},
      {u"W", {u"abcd", u"<null>", u"ж"}},
  };
  for (const auto& c : cases) {
    std::vector<String> texts;
    for (t->First(); !t->GetEof(); t->Next()) {
      TField* f = t->FieldByName(c.field);
      std::u16string_view view;
      std::vector<Char> scratch;
      // ReadText returns false for a null, so its result has to agree with GetIsNull. For the two
      // text fields the view it fills must also equal GetAsString, including the cut to the
      // field's size.
      const bool read = f->ReadText(view, scratch);
      EXPECT_EQ(read, !f->GetIsNull()) << StringToUtf8(c.field);
      texts.push_back(f->GetIsNull() ? String(u"<null>") : f->GetAsString());
      if (read && (f->GetDataType() == ftString || f->GetDataType() == ftWideString)) {
        EXPECT_EQ(String(view), texts.back());
      }
    }
    EXPECT_EQ(texts, c.texts) << StringToUtf8(c.field);
  }
  const struct {
    const char16_t* field;
    std::vector<double> values;  // a null reads as -1
  } numbers[] = {
      {u"Q", {2.5, -1, -0.125}},
      {u"D", {day, -1, day}},  // a date field keeps the day alone
      {u"DT", {day + 0.5, -1, day}},
  };
  for (const auto& c : numbers) {
    std::vector<double> values;
    for (t->First(); !t->GetEof(); t->Next()) {
      // No stored number is -1, so the value can mark a null without being mistaken for one that
      // was read.
      double v = -1;
      if (!t->FieldByName(c.field)->ReadNumber(v)) v = -1;
      values.push_back(v);
    }
    EXPECT_EQ(values, c.values) << StringToUtf8(c.field);
  }
  // The get hook sees every read, and an edited record shows its new value before the post.
  t->First();
  t->OnGetFieldValue = [](TCustomMemTableEh*, TField* field, Variant& value) {
    if (field->GetFieldName() == u"I") value = Variant(99);
  };
  EXPECT_EQ(t->FieldByName(u"I")->GetAsInteger(), 99);
  t->OnGetFieldValue = nullptr;
  // While the record is in edit the new value lives in the buffer, so a read that went straight to
  // the store would still give "abcd". After Cancel exactly that stored value must be seen again.
  t->Edit();
  t->FieldByName(u"W")->SetAsString(u"xy");
  EXPECT_EQ(t->FieldByName(u"W")->GetAsString(), u"xy");
  t->Cancel();
  EXPECT_EQ(t->FieldByName(u"W")->GetAsString(), u"abcd");
  // A stored windows-1251 byte without a character is refused as before, not read as something.
  list->GetRec(1)->SetDataValue(2, dvvValueEh, Variant(AnsiString::FromBytes("a\x98")));
  // The cursor is on the first record after the cancelled edit, so Next reaches record 1, whose
  // field 2 (S) has just been given the byte. The error is raised when the text is read, not when
  // the value is stored.
  t->Next();
  EXPECT_THROW(t->FieldByName(u"S")->GetAsString(), EEncodingError);
}

TEST_F(MemTableTest, BlobStreamsKeepNullAndReadWideTextAtFullSize) {
  auto* t = new TMemTableEh(owner_.get());
  t->GetFieldDefs()->Add(u"W", ftWideMemo);
  t->GetFieldDefs()->Add(u"B", ftBlob);
  t->CreateDataSet();
  t->Append();
  TField* wide = t->FieldByName(u"W");
  TField* blob = t->FieldByName(u"B");
  wide->SetAsString(u"Абвг");
  {
    // The stream works on the bytes of the text, so the size is 4 characters of 2 bytes each, 8 in
    // all. The record is still being inserted, and the stream sees the value set a moment ago.
    std::unique_ptr<TStream> s(t->CreateBlobStream(wide, bmRead));
    EXPECT_EQ(s->GetSize(), 8) << "four UTF-16 characters";
  }
  {
    std::unique_ptr<TStream> s(t->CreateBlobStream(blob, bmRead));
    EXPECT_EQ(s->GetSize(), 0);
  }
  EXPECT_TRUE(blob->IsNull()) << "reading a null blob leaves it null";
  {
    // The inner block ends the stream before Post is called, so the five bytes are in the record
    // by the time it is stored.
    std::unique_ptr<TStream> s(t->CreateBlobStream(blob, bmWrite));
    const char bytes[] = "12345";
    s->Write(bytes, 5);
  }
  t->Post();
  EXPECT_EQ(VarToBytes(blob->GetAsVariant()).size(), 5u);
  t->Edit();
  {
    // Ten bytes written past the end of five extend the value to fifteen, the first five kept.
    std::unique_ptr<TStream> s(t->CreateBlobStream(blob, bmReadWrite));
    // Opened with bmReadWrite, the stream starts with the five bytes already there, and position 5
    // is their end. The ten new bytes make the length 5 + 10 = 15; bmWrite would have begun with
    // an empty value.
    s->Seek(5, soBeginning);
    s->Write("abcdefghij", 10);
  }
  t->Post();
  EXPECT_EQ(VarToBytes(blob->GetAsVariant()),
            (TBytes{'1', '2', '3', '4', '5', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
  t->Edit();
  { std::unique_ptr<TStream> s(t->CreateBlobStream(blob, bmWrite)); }
  // The stream above was opened for writing and closed with nothing written. That is enough to
  // empty the field.
  t->Post();
  EXPECT_TRUE(blob->IsNull()) << "an emptied blob is null";
  t->Edit();
  wide->SetAsString(u"текст");
  {
    // Truncate is called on the concrete stream class, hence the cast. The pointer is raw here, so
    // the explicit delete takes the place of the block end in ending the stream.
    auto* s = dynamic_cast<TMemBlobStreamEh*>(t->CreateBlobStream(wide, bmReadWrite));
    ASSERT_NE(s, nullptr);
    s->Truncate();
    delete s;
  }
  EXPECT_TRUE(wide->IsNull()) << "a truncated stream stores its empty value";
  t->Cancel();
  // Cancel has taken the table out of edit, so a stream for writing has no open record to write
  // to, and asking for one raises.
  EXPECT_THROW(std::unique_ptr<TStream>(t->CreateBlobStream(blob, bmWrite)), EDatabaseError)
      << "writing outside edit or insert";
}

TEST_F(MemTableTest, SavedFilesLoadBackAndDamagedFilesLeaveTheTableAsItWas) {
  auto* t = new TMemTableEh(owner_.get());
  t->GetFieldDefs()->Add(u"I", ftInteger);
  t->GetFieldDefs()->Add(u"S", ftWideString, 30);
  t->GetFieldDefs()->Add(u"F", ftFloat);
  t->GetFieldDefs()->Add(u"D", ftDateTime);
  t->GetFieldDefs()->Add(u"B", ftBoolean);
  t->GetFieldDefs()->Add(u"C", ftCurrency);
  t->GetFieldDefs()->Add(u"L", ftLargeint);
  t->GetFieldDefs()->Add(u"M", ftWideMemo);
  t->GetFieldDefs()->Add(u"X", ftBlob);
  t->GetFieldDefs()->Add(u"PID", ftInteger);
  t->CreateDataSet();
  // The first record fills the nine data fields and leaves the parent empty; the second has only
  // its number and the parent 1. So the file carries a value and a null for each data field after
  // I, and the pair also forms a small tree.
  t->AppendRecord({1, u"строка 'один'", 1.5, Variant(TDateTime(45000.25)), true, Variant(Currency(12.34)),
                   Variant(Int64(1) << 40), u"memo", VarArrayOfBytes({1, 2, 3}), Null()});
  t->AppendRecord({2, Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), 1});
  for (TDfmStreamFormatEh format : {dfmBinaryEh, dfmTextEh}) {
    const std::string path = TempPath(format == dfmBinaryEh ? "b.dat" : "t.dat");
    t->SaveToFile(Utf8ToString(path), format);
    auto* copy = new TMemTableEh(owner_.get());
    // The copy has no definitions of its own, so its fields as well as its rows come from the
    // file.
    copy->LoadFromFile(Utf8ToString(path));
    copy->Open();
    ASSERT_EQ(copy->RecordCount(), 2);
    copy->First();
    for (TField* field : t->GetFields()->List()) {
      t->First();
      // Some values may come back in another variant type than the one saved, so equal text is
      // accepted where the variants do not compare as equal.
      EXPECT_TRUE(
          VarEqualsEh(copy->FieldByName(field->GetFieldName())->GetAsVariant(), field->GetAsVariant()) ||
          VarToStr(copy->FieldByName(field->GetFieldName())->GetAsVariant()) ==
              VarToStr(field->GetAsVariant()))
          << StringToUtf8(field->GetFieldName());
    }
    copy->Next();
    EXPECT_TRUE(copy->FieldByName(u"X")->IsNull()) << "a null blob stays null";
    EXPECT_TRUE(copy->FieldByName(u"S")->IsNull());
    // The tree is set up by field names after loading, and row 1 gets its child through the PID of
    // row 2.
    copy->GetTreeList()->SetKeyFieldName(u"I");
    copy->GetTreeList()->SetRefParentFieldName(u"PID");
    copy->GetTreeList()->SetActive(true);
    copy->First();
    EXPECT_TRUE(copy->GetTreeNodeHasChildren()) << "the tree is rebuilt from the loaded keys";

    // A truncated file raises and the table keeps its rows.
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      // Half of the bytes leaves a file that begins correctly and breaks off, so loading cannot be
      // refused by a look at its start alone.
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    // The tree is active now, and the view may show fewer rows than the store holds. The count of
    // the view is therefore remembered and the two records of the store are checked separately.
    Integer shown = copy->RecordCount();
    EXPECT_ANY_THROW(copy->LoadFromFile(Utf8ToString(path)));
    EXPECT_TRUE(copy->GetActive());
    EXPECT_EQ(copy->RecordCount(), shown);
    EXPECT_EQ(copy->GetMemTableData()->GetRecordsList()->GetCount(), 2);
    std::remove(path.c_str());
  }
}

TEST_F(MemTableTest, SaveReplacesTheFileOnlyWhenComplete) {
  TMemTableEh* t = MakeTable({{1, u"a", 1.0, Null()}});
  const std::string path = TempPath("keep.dat");
  t->SaveToFile(Utf8ToString(path));
  // The same single record is saved to a second file further down, so this size also serves as the
  // expected size of that file.
  auto before = std::filesystem::file_size(path);
  // The folder becomes read-only: the temporary file cannot be made and the old file stays whole.
  const std::string dir = TempPath("ro");
  std::filesystem::create_directory(dir);
  const std::string inside = dir + "/t.dat";
  t->SaveToFile(Utf8ToString(inside));
  // Without the write right on the folder no file can be created in it, although a file that is
  // already there may still be opened for writing. A save that wrote directly into the old file
  // would thus succeed and change its size.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The extra record makes the new contents longer, so an overwritten file would be noticed by its
  // size.
  t->AppendRecord({2, u"b", 2.0, Null()});
  // Root is not bound by the permission bits, and the save would go through, so the check is made
  // only for other users.
  if (getuid() != 0) {
    EXPECT_ANY_THROW(t->SaveToFile(Utf8ToString(inside)));
    EXPECT_EQ(std::filesystem::file_size(inside), before);
  }
  // The write right has to come back first; otherwise remove_all could not delete the file inside
  // the folder.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  std::filesystem::remove_all(dir);
  std::remove(path.c_str());
}

TEST_F(MemTableTest, ExternalDataIsSharedAndCannotBeCircular) {
  TMemTableEh* source = MakeTable({{1, u"a", 1.0, Null()}, {2, u"b", 2.0, Null()}});
  auto* view = new TMemTableEh(owner_.get());
  // A table that took its records from itself would have no end to the chain, so the assignment is
  // refused when it is made and not only on opening.
  EXPECT_THROW(view->SetExternalMemData(view), Exception);
  view->SetExternalMemData(source);
  view->Open();
  EXPECT_EQ(Ids(view), (std::vector<int>{1, 2}));
  view->SetFilter(u"ID > 1");
  view->SetFiltered(true);
  EXPECT_EQ(Ids(view), (std::vector<int>{2}));
  EXPECT_EQ(Ids(source), (std::vector<int>{1, 2})) << "each table filters its own view";
  // The record is added to the source alone and appears in the view, as both look at the same
  // records. The view's filter ID > 1 still applies to it, and 3 passes.
  source->AppendRecord({3, u"c", 3.0, Null()});
  EXPECT_EQ(Ids(view), (std::vector<int>{2, 3}));
}

TEST_F(MemTableTest, LoadFromMemTableCopiesTheShownRecordsOrAll) {
  TMemTableEh* source = MakeTable({{1, u"a", 1.0, Null()}, {2, u"b", 2.0, Null()}, {3, u"c", 3.0, Null()}});
  source->SetFilter(u"ID <> 2");
  source->SetFiltered(true);
  auto* copy = new TMemTableEh(owner_.get());
  // The result is the number of records copied: the filter hides ID 2, so two arrive. The count of
  // 0 passed here sets no limit. Each further load replaces the contents of the copy, and loading
  // only the structure leaves it empty although it held three records before.
  EXPECT_EQ(copy->LoadFromMemTableEh(source, 0, lmCopy, {tloOpenOnLoad}), 2);
  EXPECT_EQ(Ids(copy), (std::vector<int>{1, 3}));
  EXPECT_EQ(copy->LoadFromMemTableEh(source, 0, lmCopy, {tloOpenOnLoad, tloDisregardFilterEh}), 3);
  EXPECT_EQ(copy->LoadFromMemTableEh(source, 0, lmCopyStructureOnly, {tloOpenOnLoad}), 0);
  EXPECT_EQ(copy->RecordCount(), 0);

  auto* target = new TMemTableEh(owner_.get());
  // The general dataset road reads the source through its view as well, so the filtered record is
  // missing here too.
  target->LoadFromDataSet(source, 0, lmCopy, false);
  EXPECT_EQ(Ids(target), (std::vector<int>{1, 3}));
}

TEST_F(MemTableTest, DetailShowsTheMastersRecordsAndFollowsItsCursor) {
  TMemTableEh* master = MakeTable({{1, u"a", 0.0, Null()}, {2, u"b", 0.0, Null()}});
  TMemTableEh* detail = MakeTable({{10, u"x", 0.0, 1}, {11, u"y", 0.0, 2}, {12, u"z", 0.0, 1}});
  auto* source = new TDataSource(owner_.get());
  source->SetDataSet(master);
  // The detail's PID is paired with the master's ID. The field names are given first and the
  // source last, so the link is complete when it takes effect.
  detail->SetDetailFields(u"PID");
  detail->SetMasterFields(u"ID");
  detail->SetMasterSource(source);
  EXPECT_EQ(Ids(detail), (std::vector<int>{10, 12}));
  // Only the master's cursor is moved; the detail selects its rows again without being reopened.
  // ID 2 of the master leaves just detail 11.
  master->Next();
  EXPECT_EQ(Ids(detail), (std::vector<int>{11}));
  detail->Append();
  EXPECT_EQ(detail->FieldByName(u"PID")->GetAsInteger(), 2) << "a new detail record takes the master's key";
  detail->FieldByName(u"ID")->SetAsInteger(13);
  detail->Post();
  // The posted record carries the key 2, so it stays visible beside 11. Had it taken no key, it
  // would have vanished from the view on Post.
  EXPECT_EQ(Ids(detail), (std::vector<int>{11, 13}));
  master->First();
  EXPECT_EQ(Ids(detail), (std::vector<int>{10, 12}));
}

TEST_F(MemTableTest, DroppingANodeDeeperThanTheRowAboveMakesItThatRowsChildUnlessThatLoops) {
  TMemTableEh* t = MakeTable({{1, u"a", 0.0, Null()}, {2, u"b", 0.0, 1}, {3, u"c", 0.0, Null()}});
  t->GetTreeList()->SetKeyFieldName(u"ID");
  t->GetTreeList()->SetRefParentFieldName(u"PID");
  // The nodes are to be open, as MoveRecord counts visible rows from 0: ID 1 is row 0, its child
  // ID 2 row 1 and ID 3 row 2.
  t->GetTreeList()->SetDefaultNodeExpanded(true);
  t->GetTreeList()->SetActive(true);
  t->GetTreeList()->FullExpand();
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(t->MoveRecord(0, 1, 3, true)) << "a node cannot go under its own child";
  // Row 2 (ID 3) dropped above row 1 at a level deeper than row 0's: it becomes row 0's child.
  EXPECT_TRUE(t->MoveRecord(2, 1, 3, false));
  // The record is looked up again by its key, as the move has changed its place. The level asked
  // for was 3, but a child of the root stands at level 2, and its parent field has been rewritten
  // to match.
  t->Locate(u"ID", 3, {});
  EXPECT_EQ(t->FieldByName(u"PID")->GetAsInteger(), 1);
  EXPECT_EQ(t->GetTreeNodeLevel(), 2);
}

}  // namespace

namespace {

// Gives a component as form text, so that a test can search for property names. The binary stream
// stands at its end after writing and has to be set back before it is converted. The text in
// memory has no closing zero, which is why the string is built with its size.
std::string StreamedText(TComponent* component) {
  TMemoryStream binary, text;
  binary.WriteComponent(component);
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &text);
  return std::string(static_cast<const char*>(text.GetMemory()), static_cast<size_t>(text.GetSize()));
}

}  // namespace

TEST_F(MemTableTest, AFormResourceSetsUpTheTableAndItsDefinitionsStreamOnlyWhenStored) {
  const String resource =
      u"object Module: TComponent\n"
      u"  object driver: TDataDriverEh\n"
      u"  end\n"
      u"  object parts: TMemTableEh\n"
      u"    CachedUpdates = True\n"
      u"    DataDriver = driver\n"
      u"    FieldDefs = <\n"
      u"      item\n"
      u"        Name = 'ID'\n"
      u"        DataType = ftInteger\n"
      u"      end\n"
      u"      item\n"
      u"        Name = 'NAME'\n"
      u"        DataType = ftWideString\n"
      u"        Size = 20\n"
      u"      end>\n"
      u"    MasterDetailSide = mdsOnProviderEh\n"
      u"    Options = [mtoTextFieldsCaseInsensitive]\n"
      u"    SortOrder = 'NAME'\n"
      u"    StoreDefs = True\n"
      u"    TreeList.KeyFieldName = 'ID'\n"
      u"    TreeList.DefaultNodeExpanded = True\n"
      u"  end\n"
      u"end\n";
  // The text goes through the same steps as a real form: to UTF-8 bytes, to the binary form and
  // then into components. Both streams are set back to 0 after being filled, or the next step
  // would start reading at the end.
  TMemoryStream in, binary;
  const std::string utf8 = StringToUtf8(resource);
  in.WriteBuffer(utf8.data(), static_cast<Integer>(utf8.size()));
  in.SetPosition(0);
  ObjectTextToBinary(&in, &binary);
  binary.SetPosition(0);
  TComponent module(nullptr);
  ReadComponentFromStream(&binary, &module);

  // The components were created by the reader and belong to module, so they are found by name and
  // released with it. DataDriver is a reference by name in the text and must now point to the
  // object itself.
  auto* parts = dynamic_cast<TMemTableEh*>(module.FindComponent(u"parts"));
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->GetDataDriver(), module.FindComponent(u"driver"));
  EXPECT_TRUE(parts->GetCachedUpdates());
  EXPECT_EQ(parts->GetMasterDetailSide(), mdsOnProviderEh);
  EXPECT_TRUE(parts->GetOptions().Contains(mtoTextFieldsCaseInsensitive));
  EXPECT_EQ(parts->GetSortOrder(), u"NAME");
  EXPECT_EQ(parts->GetTreeList()->GetKeyFieldName(), u"ID");
  EXPECT_TRUE(parts->GetTreeList()->GetDefaultNodeExpanded());
  ASSERT_EQ(parts->GetFieldDefs()->GetCount(), 2);
  EXPECT_EQ(parts->GetFieldDefs()->GetItem(1)->GetSize(), 20);

  std::string written = StreamedText(parts);
  // StoreDefs decides whether the field definitions are written. They appear while it is on, and
  // after it is turned off below the same table is streamed without them.
  EXPECT_NE(written.find("StoreDefs = True"), std::string::npos) << written;
  EXPECT_NE(written.find("FieldDefs = <"), std::string::npos) << written;
  EXPECT_NE(written.find("SortOrder = 'NAME'"), std::string::npos) << written;
  EXPECT_EQ(written.find("ReadOnly"), std::string::npos) << "a default is not written";
  parts->SetStoreDefs(false);
  EXPECT_EQ(StreamedText(parts).find("FieldDefs"), std::string::npos);
}

TEST_F(MemTableTest, EveryFieldTypeRoundTripsThroughBothFileFormsAndCorruptionIsRefused) {
  struct Case {
    TFieldType type;
    Integer size;
    Variant value;
  };
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd(u"-12345.678", bcd));
  // The values are chosen near the edges of their types: 65000 does not fit a signed 16-bit
  // number, 4000000000 not a signed 32-bit one, and 1e300 not a single. The raw Currency amounts
  // count ten-thousandths, so -1234567 is -123.4567. The texts contain quotes, semicolons and
  // comment signs, which the text form has to keep as plain data.
  const std::vector<Case> cases = {
      {ftString, 20, Variant(String(u"Ansi; -- 'x'"))},
      {ftWideString, 20, Variant(String(u"Юникод /* */"))},
      {ftFixedChar, 5, Variant(String(u"ab"))},
      {ftFixedWideChar, 5, Variant(String(u"яб"))},
      {ftGuid, 38, Variant(String(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"))},
      {ftSmallint, 0, Variant(-300)},
      {ftInteger, 0, Variant(-2000000000)},
      {ftWord, 0, Variant(65000)},
      {ftShortint, 0, Variant(-100)},
      {ftByte, 0, Variant(200)},
      {ftLongWord, 0, Variant(static_cast<Int64>(4000000000LL))},
      {ftLargeint, 0, Variant(static_cast<Int64>(-1) << 50)},
      {ftAutoInc, 0, Variant(17)},
      {ftBoolean, 0, Variant(true)},
      {ftFloat, 0, Variant(-1.0 / 3)},
      {ftSingle, 0, Variant(0.5)},
      {ftExtended, 0, Variant(1e300)},
      {ftCurrency, 0, Variant(Currency::FromRaw(-1234567))},
      {ftBCD, 4, Variant(Currency::FromRaw(98765432))},
      {ftFMTBcd, 3, Variant(bcd)},
      {ftDate, 0, Variant::FromDate(45000)},
      {ftTime, 0, Variant::FromDate(0.75)},
      {ftDateTime, 0, Variant::FromDate(45000.5)},
      {ftTimeStamp, 0, Variant(TSQLTimeStamp{2024, 2, 29, 13, 14, 15, 0})},
      {ftMemo, 0, Variant(String(u"memo text"))},
      {ftWideMemo, 0, Variant(String(u"широкий текст"))},
      {ftBlob, 0, VarArrayOfBytes({0, 255, 7})},
      {ftBytes, 3, VarArrayOfBytes({1, 2, 3})},
      {ftVarBytes, 4, VarArrayOfBytes({4, 5})},
  };
  auto* t = new TMemTableEh(owner_.get());
  // The fields are named F0, F1 and so on in the order of the cases, so the index of a case is
  // also the index of its field in both tables.
  for (size_t i = 0; i < cases.size(); ++i)
    t->GetFieldDefs()->Add(u"F" + IntToStr(static_cast<Integer>(i)), cases[i].type, cases[i].size);
  t->CreateDataSet();
  t->Append();
  for (size_t i = 0; i < cases.size(); ++i)
    t->GetFields()->GetField(static_cast<int>(i))->SetAsVariant(cases[i].value);
  t->Post();
  t->Append();  // a row of nulls, but for the generated number
  t->Post();
  for (TDfmStreamFormatEh format : {dfmBinaryEh, dfmTextEh}) {
    const std::string path = TempPath(format == dfmBinaryEh ? "all.b" : "all.t");
    t->SaveToFile(Utf8ToString(path), format);
    auto* copy = new TMemTableEh(owner_.get());
    copy->LoadFromFile(Utf8ToString(path));
    copy->Open();
    ASSERT_EQ(copy->RecordCount(), 2);
    t->First();
    copy->First();
    for (size_t i = 0; i < cases.size(); ++i) {
      TField* saved = t->GetFields()->GetField(static_cast<int>(i));
      TField* loaded = copy->GetFields()->GetField(static_cast<int>(i));
      // The type and file form are added to any failure in this pass, since the field names alone
      // say nothing about the type.
      SCOPED_TRACE(StringToUtf8(FieldTypeName(cases[i].type)) +
                   (format == dfmBinaryEh ? " binary" : " text"));
      EXPECT_EQ(loaded->GetDataType(), saved->GetDataType());
      EXPECT_FALSE(loaded->IsNull());
      // The comparison is by text, which suits all the types in the list, whatever variant each of
      // them holds after loading.
      EXPECT_EQ(StringToUtf8(loaded->GetAsString()), StringToUtf8(saved->GetAsString()));
    }
    copy->Next();
    for (TField* field : copy->GetFields()->List()) {
      if (field->GetDataType() == ftAutoInc) continue;  // given its number when appended
      EXPECT_TRUE(field->IsNull()) << StringToUtf8(field->GetFieldName()) << " stays null";
    }

    // Damage in the middle of the file (not only a short file) is refused and the table keeps its rows.
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Sixteen bytes from the first third on are overwritten and the length stays as it was, so a
    // check of the file's size cannot find this damage.
    for (size_t at = bytes.size() / 3; at < bytes.size() / 3 + 16 && at < bytes.size(); ++at)
      bytes[at] = '\x7F';
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_ANY_THROW(copy->LoadFromFile(Utf8ToString(path)));
    EXPECT_EQ(copy->GetMemTableData()->GetRecordsList()->GetCount(), 2);
    // The field list is compared too: a load that failed halfway must not have replaced the
    // structure while keeping the records.
    EXPECT_EQ(copy->GetFields()->GetCount(), static_cast<int>(cases.size()));
    std::remove(path.c_str());
  }
}
