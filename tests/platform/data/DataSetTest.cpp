// TDataSet behaviour beyond the conformance suite, on the test dataset: lookups into the same or a
// mutually referring dataset, error handlers, field lists, reopening with a filter, block reads.
#include <gtest/gtest.h>

#include <functional>

#include "platform/classes/StringList.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/ErrorText.h"
#include "tests/platform/data/conformance/DataSetConformance.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Builds small datasets and lookup fields for tests of dataset behaviour. The helpers set up
// closed datasets; a test adds its fields, opens the dataset and then checks position, state,
// record count or error text. Everything made with owner_ as owner lasts until the fixture goes
// away at the end of the test. Two derived datasets fail on demand, one when going back to a
// bookmark and one when editing or deleting, to show what is left behind after an error.
class DataSetTest : public ::testing::Test {
 protected:
  // Departments: ID, PARENT, NAME.
  TTestDataSet* MakeTree(const Char* name = u"Tree") {
    auto* ds = new TTestDataSet(&owner_);
    ds->SetName(name);
    ds->GetFieldDefs()->Add(u"ID", ftInteger);
    ds->GetFieldDefs()->Add(u"PARENT", ftInteger);
    ds->GetFieldDefs()->Add(u"NAME", ftString, 20);
    // The root has no parent. Looking up each row's PARENT as an ID gives, in row order, an empty
    // text, Head office, Head office and Stock; the tests below rely on these results.
    ds->AddRow({1, Null(), u"Head office"});
    ds->AddRow({2, 1, u"Sales"});
    ds->AddRow({3, 1, u"Stock"});
    ds->AddRow({4, 3, u"Returns"});
    return ds;
  }

  // The value of key in ds is searched for in sourceKey of source, and the result column of the
  // row found becomes the field's value. The source may be ds itself.
  TField* AddLookup(TDataSet* ds, const Char* name, TDataSet* source, const Char* key, const Char* sourceKey,
                    const Char* result) {
    auto* field = new TStringField(&owner_);
    field->SetFieldName(name);
    field->SetFieldKind(fkLookup);
    field->SetLookupDataSet(source);
    field->SetKeyFields(key);
    field->SetLookupKeyFields(sourceKey);
    field->SetLookupResultField(result);
    // Attaching comes last because a dataset refuses a field that has no name yet.
    field->SetDataSet(ds);
    return field;
  }

  // Turns columns into persistent fields. A dataset with persistent data or lookup fields gets no
  // default ones on opening, so a test that adds a lookup field must also add the columns it
  // reads. The names must already be in the field definitions.
  void AddDataFields(TDataSet* ds, std::initializer_list<const Char*> names) {
    for (const Char* name : names) {
      TFieldDef* def = ds->GetFieldDefs()->Find(name);
      def->CreateField(&owner_);
    }
  }

  TComponent owner_{nullptr};
};

TEST_F(DataSetTest, LookupIntoTheSameDataSetKeepsItsPlace) {
  TTestDataSet* tree = MakeTree();
  AddDataFields(tree, {u"ID", u"PARENT", u"NAME"});
  TField* parentName = AddLookup(tree, u"PARENT_NAME", tree, u"PARENT", u"ID", u"NAME");
  tree->Open();
  std::vector<String> seen;
  std::vector<int> ids;
  while (!tree->Eof()) {
    ids.push_back(tree->FieldByName(u"ID")->GetAsInteger());
    // Reading the lookup searches the very dataset being walked. If the search did not put the
    // cursor back, the loop would skip rows or see some twice, which the list of IDs would show.
    seen.push_back(parentName->GetAsString());
    tree->Next();
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(seen, (std::vector<String>{u"", u"Head office", u"Head office", u"Stock"}));
  tree->Edit();
  // Row 4 is being edited when the lookup runs. The new parent 2 gives "Sales" at once, and the
  // search must disturb neither the edit nor the position, so that Post still writes to row 4.
  tree->FieldByName(u"PARENT")->SetAsInteger(2);
  EXPECT_EQ(parentName->GetAsString(), u"Sales");
  tree->Post();
  EXPECT_EQ(tree->FieldByName(u"ID")->GetAsInteger(), 4);
  EXPECT_EQ(tree->RecNo(), 4);
}

TEST_F(DataSetTest, DataSetsLookingEachOtherUpDoNotRecurse) {
  TTestDataSet* a = MakeTree();
  TTestDataSet* b = MakeTree(u"Other");
  AddDataFields(a, {u"ID", u"PARENT", u"NAME"});
  AddDataFields(b, {u"ID", u"PARENT", u"NAME"});
  TField* inA = AddLookup(a, u"OTHER_NAME", b, u"PARENT", u"ID", u"NAME");
  TField* inB = AddLookup(b, u"OTHER_NAME", a, u"PARENT", u"ID", u"NAME");
  // Each dataset needs the other for its lookup field, and one has to open while the other is
  // still closed. Working out a row of one must not start the other's lookup, which would search
  // the first again without end.
  b->Open();
  a->Open();
  a->Last();
  b->Last();
  // The last row has PARENT 3, and row 3 of the other tree is Stock; the same holds in both
  // directions.
  EXPECT_EQ(inA->GetAsString(), u"Stock");
  EXPECT_EQ(inB->GetAsString(), u"Stock");
  EXPECT_TRUE(a->Locate(u"OTHER_NAME", u"Stock", {})) << "a user search still sees lookup values";
  EXPECT_EQ(a->FieldByName(u"ID")->GetAsInteger(), 4);
  // Rows 2 and 3 both show Head office and the first match wins, so the search lands on ID 2.
  // "Sales" is not found because no row has PARENT 2.
  EXPECT_TRUE(a->Locate(u"OTHER_NAME", u"Head office", {}));
  EXPECT_EQ(a->FieldByName(u"ID")->GetAsInteger(), 2);
  EXPECT_FALSE(a->Locate(u"OTHER_NAME", u"Sales", {}));
}

TEST_F(DataSetTest, LookupCacheAnswersFromTheList) {
  TTestDataSet* tree = MakeTree();
  TTestDataSet* names = MakeTree(u"Names");
  AddDataFields(tree, {u"ID", u"PARENT"});
  TField* cached = AddLookup(tree, u"PARENT_NAME", names, u"PARENT", u"ID", u"NAME");
  // With the cache on, the lookup is answered from a list of key and result pairs, one for each of
  // the four rows of the source.
  cached->SetLookupCache(true);
  names->Open();
  tree->Open();
  ASSERT_NE(cached->LookupList(), nullptr);
  EXPECT_EQ(cached->LookupList()->Count(), 4);
  EXPECT_EQ(cached->LookupList()->ValueOfKey(3).AsString(), u"Stock");
  tree->Last();
  EXPECT_EQ(cached->GetAsString(), u"Stock");

  // A lookup field with neither a source dataset nor key and result fields.
  auto* incomplete = new TStringField(&owner_);
  incomplete->SetFieldName(u"BROKEN");
  incomplete->SetFieldKind(fkLookup);
  // A field can be attached to a closed dataset only. The incomplete lookup is accepted then and
  // reported when the dataset opens.
  tree->Close();
  incomplete->SetDataSet(tree);
  EXPECT_EQ(MessageOf([&] { tree->Open(); }), "Lookup information for field 'BROKEN' is incomplete");
}

// Refuses to go back to a bookmark once armed, as a cursor whose row another user removed would.
class TForgetfulDataSet : public TTestDataSet {
 public:
  using TTestDataSet::TTestDataSet;
  // Public, so that a test can position the dataset first and arm the refusal afterwards.
  bool refuseBookmarks = false;

 protected:
  // Throws before the base class moves the cursor, so a refused call leaves the dataset where it
  // was.
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    if (refuseBookmarks) throw EDatabaseError(u"Record not found");
    TTestDataSet::InternalGotoBookmark(bookmark);
  }
};

TEST_F(DataSetTest, LookupCacheReportsASourceItCouldNotPutBack) {
  auto* names = new TForgetfulDataSet(&owner_);
  names->GetFieldDefs()->Add(u"ID", ftInteger);
  names->GetFieldDefs()->Add(u"NAME", ftString, 20);
  names->AddRow({1, u"Head office"});
  names->AddRow({2, u"Sales"});
  TTestDataSet* tree = MakeTree();
  AddDataFields(tree, {u"ID", u"PARENT"});
  TField* cached = AddLookup(tree, u"PARENT_NAME", names, u"PARENT", u"ID", u"NAME");
  names->Open();
  tree->Open();
  // Leaves the source on its last row, a place that filling the list has to return to.
  names->Last();
  names->refuseBookmarks = true;
  // The list is filled, but the source stands on another row than its user left it on: that is said.
  EXPECT_EQ(MessageOf([&] { cached->SetLookupCache(true); }), "Record not found");
  // The controls must be enabled again on the failing path too, or whatever is attached to the
  // source would stay silent.
  EXPECT_FALSE(names->ControlsDisabled());
  names->refuseBookmarks = false;
  // The error came after the list was complete, so both rows are still in it.
  EXPECT_EQ(cached->LookupList()->Count(), 2);
}

// Fails the next edit or delete, as a locked row would.
class TLockingDataSet : public TTestDataSet {
 public:
  using TTestDataSet::TTestDataSet;
  // How many of the coming edits or deletes fail.
  int locks = 0;

 protected:
  void InternalEdit() override {
    // The decrement is part of the condition and yields the old, positive count, so each failure
    // uses up one lock and the count stops at 0.
    if (locks > 0 && locks--) DatabaseError(u"Record locked", this);
  }
  // The lock is tested before the base class removes anything, so a failed delete leaves the row
  // in place and can be tried again.
  void InternalDelete() override {
    if (locks > 0 && locks--) DatabaseError(u"Record locked", this);
    TTestDataSet::InternalDelete();
  }
};

TEST_F(DataSetTest, EditAndDeleteErrorHandlersDecide) {
  auto* ds = new TLockingDataSet(&owner_);
  ds->GetFieldDefs()->Add(u"ID", ftInteger);
  for (int i = 1; i <= 3; ++i) ds->AddRow({i});
  ds->Open();
  std::vector<TDataAction> answers;
  std::vector<std::string> messages;
  // Notes the message and takes the next prepared answer. A test must queue one answer for each
  // failure it expects, since front() needs a list that is not empty.
  auto handler = [&](TDataSet*, EDatabaseError* e, TDataAction& action) {
    messages.push_back(StringToUtf8(e->Message()));
    action = answers.front();
    answers.erase(answers.begin());
  };
  ds->OnEditError = handler;
  ds->OnDeleteError = handler;

  // The first attempt uses up the lock, the handler answers retry, and the second attempt goes
  // through.
  ds->locks = 1;
  answers = {daRetry};
  ds->Edit();
  EXPECT_EQ(ds->GetState(), dsEdit) << "the retry succeeded";
  ds->Cancel();

  ds->locks = 1;
  answers = {daAbort};
  // The answer abort replaces the error with EAbort, and the dataset stays in dsBrowse.
  EXPECT_THROW(ds->Edit(), EAbort);
  EXPECT_EQ(ds->GetState(), dsBrowse);

  // Two locks need two answers: the retry meets the second lock, and the answer fail then lets the
  // original error out, with no row deleted.
  ds->locks = 2;
  answers = {daRetry, daFail};
  EXPECT_EQ(MessageOf([&] { ds->Delete(); }), "Record locked");
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->locks = 1;
  answers = {daRetry};
  ds->Delete();
  EXPECT_EQ(ds->RecordCount(), 2);
  // One call for the first edit, one for the aborted edit, two for the failed delete and one for
  // the delete that worked.
  EXPECT_EQ(messages.size(), 5u);

  ds->SetReadOnly(true);
  EXPECT_EQ(MessageOf([&] { ds->Edit(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(messages.size(), 5u) << "the read-only check comes before the operation and its handler";
}

TEST_F(DataSetTest, NewRecordHandlerFailureLeavesNoHalfRecord) {
  TTestDataSet* tree = MakeTree();
  tree->Open();
  // Moves off the first row, so that returning to ID 2 cannot be confused with a fall back to the
  // start.
  tree->Next();
  // The handler runs inside Insert, after the new record has been begun. Its error must undo that
  // record, restoring the browse state, the old position and the count of 4.
  tree->OnNewRecord = [](TDataSet*) { throw EDatabaseError(u"no new records today"); };
  EXPECT_EQ(MessageOf([&] { tree->Insert(); }), "no new records today");
  EXPECT_EQ(tree->GetState(), dsBrowse);
  EXPECT_EQ(tree->FieldByName(u"ID")->GetAsInteger(), 2);
  EXPECT_EQ(tree->RecordCount(), 4);
}

TEST_F(DataSetTest, FieldListsValuesAndNames) {
  TTestDataSet* tree = MakeTree();
  tree->Open();
  // The fields come back in the order they are named, not in column order, and the blank after the
  // semicolon is skipped.
  std::vector<TField*> list = tree->GetFieldList(u"NAME; ID");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->GetFieldName(), u"NAME");
  EXPECT_EQ(MessageOf([&] { tree->GetFieldList(u"ID;NOPE"); }), "Tree: Field 'NOPE' not found");
  EXPECT_EQ(tree->GetFieldValues(u"NAME").AsString(), u"Head office");
  // Several names give an array with one value per name, in the order of the names; a single name
  // gives the plain value, as above.
  Variant pair = tree->FieldValues(u"ID;NAME");
  EXPECT_EQ(VarArrayGet(pair, 0).AsInteger(), 1);
  tree->Edit();
  tree->SetFieldValues(u"PARENT;NAME", VarArrayOf({7, u"Renamed"}));
  tree->Post();
  EXPECT_EQ(tree->FieldByName(u"PARENT")->GetAsInteger(), 7);
  // The dataset must be closed before another field can be attached.
  tree->Close();
  auto* total = new TAggregateField(&owner_);
  total->SetFieldName(u"TOTAL");
  total->SetDataSet(tree);
  tree->Open();
  EXPECT_EQ(tree->GetAggFields()->GetCount(), 1);
  EXPECT_EQ(tree->GetFieldCount(), 3) << "aggregates do not stop default fields";
  // An aggregate is kept in a list of its own and not counted among the fields, yet it is found by
  // name, and case does not matter.
  EXPECT_EQ(tree->FindField(u"total"), total);
  total->SetAggregateValue(12.5);
  total->SetDisplayFormat(u"0.00");
  // The point in the format marks the decimals; the text shows the decimal comma in use here.
  EXPECT_EQ(total->GetDisplayText(), u"12,50");
  TStringList names;
  names.Add(u"stale");
  tree->GetFieldNames(&names);
  // Three names and not four: the old entry is thrown away, and the aggregate is not listed.
  EXPECT_EQ(names.GetCount(), 3);
  EXPECT_EQ(names.Get(2), u"NAME");
  // Two key fields need an array of two values, so the single value 1 is refused.
  EXPECT_EQ(MessageOf([&] { tree->Locate(u"ID;NAME", 1, {}); }), "Tree: Invalid value for field 'ID;NAME'");
}

TEST_F(DataSetTest, FilterSetBeforeOpeningAppliesAndABadOneFailsTheOpen) {
  TTestDataSet* tree = MakeTree();
  tree->SetFilter(u"PARENT = 1");
  tree->SetFiltered(true);
  tree->Open();
  // Rows 2 and 3 have PARENT 1. While the filter is active the dataset also says that it is not
  // sequenced.
  EXPECT_EQ(tree->RecordCount(), 2);
  EXPECT_FALSE(tree->IsSequenced());
  tree->Close();
  // An unfinished expression is accepted as text while the dataset is closed. It is parsed on
  // opening, which then fails and leaves the dataset closed.
  tree->SetFilter(u"PARENT = ");
  EXPECT_EQ(MessageOf([&] { tree->Open(); }), "Expression expected but nothing found");
  EXPECT_FALSE(tree->GetActive());
  // With filtering off the same unfinished text does no harm, and all 4 rows are there.
  tree->SetFiltered(false);
  tree->Open();
  EXPECT_EQ(tree->RecordCount(), 4);
}

TEST_F(DataSetTest, BlockReadSkipsControlsUntilItEnds) {
  TTestDataSet* tree = MakeTree();
  tree->Open();
  TDataSource source(nullptr);
  source.SetDataSet(tree);
  TRecordingDataLink link;
  link.SetDataSource(&source);
  // Drops what attaching the link logged, so that the log holds the block read alone.
  link.Log.clear();
  tree->SetBlockReadSize(10);
  EXPECT_EQ(tree->GetState(), dsBlockRead);
  while (!tree->Eof()) tree->Next();
  // Setting the size to 0 ends the block read. The link then hears one DataSetChanged as its last
  // entry, which makes up for the scrolls it was not told about.
  tree->SetBlockReadSize(0);
  EXPECT_EQ(tree->GetState(), dsBrowse);
  int scrolls = 0;
  // rfind with position 0 tests for the prefix, whatever distance follows in brackets, and each
  // match adds 1.
  for (const std::string& entry : link.Log) scrolls += entry.rfind("DataSetScrolled", 0) == 0;
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(link.Log.back(), "DataSetChanged");
  link.SetDataSource(nullptr);
}

// A value read under a change stamp is taken again once anything a field reads may have moved; reads
// alone keep the stamp, and no two datasets ever show the same one.
TEST_F(DataSetTest, ChangeStampMovesWithEverythingAFieldCanRead) {
  TTestDataSet* tree = MakeTree();
  AddDataFields(tree, {u"ID", u"PARENT", u"NAME"});
  auto* calc = new TIntegerField(&owner_);
  calc->SetFieldName(u"TWICE");
  calc->SetFieldKind(fkCalculated);
  calc->SetDataSet(tree);
  // Works out the field anew when asked, and does so by writing to it. Such a write must not move
  // the stamp, or no read would ever leave it alone.
  tree->OnCalcFields = [&](TDataSet* ds) { calc->SetAsInteger(ds->FieldByName(u"ID")->GetAsInteger() * 2); };
  TField* id = tree->FieldByName(u"ID");
  UInt64 validatingStamp = 0;
  // Takes the stamp in the middle of a set, while the new value can be read but is not yet stored.
  id->OnValidate = [&](TField*) { validatingStamp = tree->GetChangeStamp(); };
  TRecordingDataLink link;
  TDataSource source(nullptr);
  source.SetDataSet(tree);
  link.SetDataSource(&source);
  // Room for three records lets the link show a neighbouring one without moving the dataset.
  link.SetBufferCount(3);
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"Open", [&] { tree->Open(); }},
      {"Next", [&] { tree->Next(); }},
      {"Prior", [&] { tree->Prior(); }},
      {"Last", [&] { tree->Last(); }},
      {"First", [&] { tree->First(); }},
      {"a link shows another record", [&] { link.SetActiveRecord(1); }},
      {"the link comes back", [&] { link.SetActiveRecord(0); }},
      {"Edit", [&] { tree->Edit(); }},
      {"a field set", [&] { id->SetAsInteger(10); }},
      {"Post", [&] { tree->Post(); }},
      {"Edit again", [&] { tree->Edit(); }},
      {"a field set again", [&] { id->SetAsInteger(20); }},
      {"Cancel", [&] { tree->Cancel(); }},
      {"Refresh", [&] { tree->Refresh(); }},
      {"Append",
       [&] {
         tree->AppendRecord({5, 1, u"Archive"});
       }},
      {"Delete", [&] { tree->Delete(); }},
      {"Close", [&] { tree->Close(); }},
  };
  // The first comparison is with the stamp of the closed dataset, so opening has to move it too.
  UInt64 before = tree->GetChangeStamp();
  for (const auto& [name, step] : steps) {
    step();
    EXPECT_NE(tree->GetChangeStamp(), before) << name;
    before = tree->GetChangeStamp();
    // After Close there is no record to read, so just the move of the stamp is checked.
    if (!tree->GetActive()) continue;
    (void)id->GetAsInteger();
    (void)calc->GetAsInteger();
    EXPECT_EQ(tree->GetChangeStamp(), before) << "a read after " << name;
  }
  tree->Open();
  tree->Edit();
  before = tree->GetChangeStamp();
  id->SetAsInteger(30);
  // During validation the field reads 30 although the record does not hold it yet. That moment
  // needs a stamp of its own, different from the one before the set and the one after it, or a
  // value cached in the handler could be taken for a later one.
  EXPECT_NE(validatingStamp, before);
  EXPECT_NE(validatingStamp, tree->GetChangeStamp());
  EXPECT_EQ(calc->GetAsInteger(), 60);
  tree->Cancel();
  TTestDataSet* other = MakeTree(u"Other");
  // The other dataset was never opened, yet its stamp differs too, so a stamp alone shows which
  // dataset a cached value came from.
  EXPECT_NE(other->GetChangeStamp(), tree->GetChangeStamp());
  link.SetDataSource(nullptr);
}

}  // namespace
