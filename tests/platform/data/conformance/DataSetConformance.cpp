// The dataset conformance suite: behaviour every TDataSet descendant must show, run per descendant
// through a factory (see DataSetConformance.h).
#include "tests/platform/data/conformance/DataSetConformance.h"

#include "platform/rtl/Utf.h"

namespace {

std::string Narrow(const String& s) { return StringToUtf8(s); }

// When nothing is thrown the marker text is returned, so a comparison with the expected message
// fails and shows why. Exceptions not derived from Exception pass through to the test runner.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return Narrow(e.Message());
  }
  return "(no exception)";
}

}  // namespace

// Without this, googletest reports a failure when a program links the suite but instantiates it
// for no dataset.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DataSetConformance);

// googletest finds this overload through the parameter's namespace and prints the name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const DataSetConformanceParam& param, std::ostream* os) { *os << param.Name; }

// The result becomes part of the test name, so googletest needs it to be unique within the
// instantiation and made only of ASCII letters, digits and underscores.
std::string DataSetConformanceName(const ::testing::TestParamInfo<DataSetConformanceParam>& info) {
  return info.param.Name;
}

void TRecordingDataLink::DataEvent(TDataEvent event, NativeInt info) { TDataLink::DataEvent(event, info); }

// The field may be null. That case is logged with empty parentheses instead of being dereferenced.
void TRecordingDataLink::RecordChanged(TField* field) {
  Log.push_back("RecordChanged(" + (field ? Narrow(field->GetFieldName()) : std::string()) + ")");
}

void DataSetConformance::SetUp() { owner_ = std::make_unique<TComponent>(nullptr); }

// Datasets and fields are created under this owner, so the tests do not delete them one by one;
// they go when the owner is destroyed.
void DataSetConformance::TearDown() { owner_.reset(); }

// Each call makes a separate dataset under the same owner, so a test can work with two at once, as
// the lookup field test does.
TDataSet* DataSetConformance::Make(const std::vector<TConformanceRow>& rows) {
  TDataSet* dataSet = GetParam().Make(owner_.get(), rows);
  EXPECT_NE(dataSet, nullptr);
  return dataSet;
}

// The ids equal the record numbers, so tests can compare the two directly. beta and Beta2 share a
// beginning but differ in case, which separates the search and filter options, and Gamma has no
// amount, which gives the null cases a record.
TDataSet* DataSetConformance::MakeStandard() {
  return Make({{1, u"Alpha", 10.5},
               {2, u"beta", 20.0},
               {3, u"Gamma", Null()},
               {4, u"Delta", 5.0},
               {5, u"Beta2", 30.0}});
}

// Must run before Open: fields attached by then replace the default ones, and they stay attached
// after Close.
void DataSetConformance::AddPersistentFields(TDataSet* dataSet) {
  auto* id = new TIntegerField(owner_.get());
  id->SetFieldName(u"ID");
  id->SetDataSet(dataSet);
  auto* name = new TStringField(owner_.get());
  name->SetFieldName(u"NAME");
  name->SetSize(20);
  name->SetDataSet(dataSet);
  auto* amount = new TFloatField(owner_.get());
  amount->SetFieldName(u"AMOUNT");
  amount->SetDataSet(dataSet);
}

// Starts at the first record whatever the position was, and leaves the cursor on the last record
// with Eof set, so a caller that needs another position has to move there again. With a filter
// active only the accepted records are listed.
std::vector<int> DataSetConformance::Ids(TDataSet* dataSet) {
  std::vector<int> ids;
  dataSet->First();
  while (!dataSet->Eof()) {
    ids.push_back(Id(dataSet));
    dataSet->Next();
  }
  return ids;
}

void DataSetConformance::RecordEvents(TDataSet* ds) {
  // The handlers append to the fixture's Events, so datasets recorded in one test would share one
  // sequence. The name is captured by value because the handler outlives this call, and the
  // pointer stays valid because every name is a string literal.
  auto log = [this](const char* name) {
    return TDataSetNotifyEvent([this, name](TDataSet*) { Events.push_back(name); });
  };
  ds->BeforeOpen = log("BeforeOpen");
  ds->AfterOpen = log("AfterOpen");
  ds->BeforeClose = log("BeforeClose");
  ds->AfterClose = log("AfterClose");
  ds->BeforeInsert = log("BeforeInsert");
  ds->AfterInsert = log("AfterInsert");
  ds->BeforeEdit = log("BeforeEdit");
  ds->AfterEdit = log("AfterEdit");
  ds->BeforePost = log("BeforePost");
  ds->AfterPost = log("AfterPost");
  ds->BeforeCancel = log("BeforeCancel");
  ds->AfterCancel = log("AfterCancel");
  ds->BeforeDelete = log("BeforeDelete");
  ds->AfterDelete = log("AfterDelete");
  ds->BeforeScroll = log("BeforeScroll");
  ds->AfterScroll = log("AfterScroll");
  ds->OnNewRecord = log("OnNewRecord");
}

// ---- Opening and navigation ----

TEST_P(DataSetConformance, EmptyDataSetIsAtBothEndsAndReadsNulls) {
  TDataSet* ds = Make({});
  ds->Open();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->FieldByName(u"ID")->IsNull());
  EXPECT_EQ(ds->FieldByName(u"ID")->GetAsInteger(), 0);
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"");
  // With no record to go to, both moves must pass without an exception and leave the dataset
  // empty.
  ds->Next();
  ds->Prior();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->GetBookmark().empty());
  // The dataset name becomes the prefix of the error message, so it is set before the failing
  // Delete.
  ds->SetName(u"Table1");
  EXPECT_EQ(MessageOf([&] { ds->Delete(); }), "Table1: Cannot perform this operation on an empty dataset");
}

TEST_P(DataSetConformance, NavigatesForwardAndBackWithBofAndEof) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  EXPECT_EQ(Id(ds), 1);
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(Id(ds), 5);

  // Last sets Eof at once, without a further Next. Walking back, Prior on the first record stays
  // there and only sets Bof, so 1 is collected once and the loop ends.
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  std::vector<int> back;
  while (!ds->Bof()) {
    back.push_back(Id(ds));
    ds->Prior();
  }
  EXPECT_EQ(back, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(Id(ds), 1);

  ds->Next();
  EXPECT_FALSE(ds->Bof());
  ds->Prior();
  EXPECT_FALSE(ds->Bof()) << "Bof is only set by trying to move before the first record";
  EXPECT_EQ(Id(ds), 1);
}

TEST_P(DataSetConformance, MoveByStopsAtTheEndsAndAnswersTheDistanceMoved) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  EXPECT_EQ(ds->MoveBy(2), 2);
  EXPECT_EQ(Id(ds), 3);
  // From record 3 only two steps are left, so a request for ten answers 2 and sets Eof. The way
  // back from 5 to 1 answers -4: the sign gives the direction.
  EXPECT_EQ(ds->MoveBy(10), 2);
  EXPECT_EQ(Id(ds), 5);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->MoveBy(-10), -4);
  EXPECT_EQ(Id(ds), 1);
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->MoveBy(0), 0);
}

TEST_P(DataSetConformance, RecNoFollowsThePositionAndMovesThere) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Next();
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Last();
  EXPECT_EQ(ds->RecNo(), 5);
  ds->SetRecNo(3);
  EXPECT_EQ(Id(ds), 3);
  EXPECT_EQ(ds->RecNo(), 3);
}

TEST_P(DataSetConformance, BookmarksReturnToTheirRecordAndCompareByPosition) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  TBookmark first = ds->GetBookmark();
  ds->MoveBy(2);
  TBookmark third = ds->GetBookmark();
  ds->Last();
  ds->GotoBookmark(third);
  EXPECT_EQ(Id(ds), 3);
  ds->SetBookmark(first);
  EXPECT_EQ(Id(ds), 1);
  EXPECT_LT(ds->CompareBookmarks(first, third), 0);
  EXPECT_GT(ds->CompareBookmarks(third, first), 0);
  EXPECT_EQ(ds->CompareBookmarks(third, third), 0);
  EXPECT_TRUE(ds->BookmarkValid(third));

  // Deleting record 3 invalidates its own bookmark and leaves the one for record 1 usable. Going
  // to the dead bookmark must raise, not land on a neighbour.
  ds->GotoBookmark(third);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(third));
  EXPECT_TRUE(ds->BookmarkValid(first));
  EXPECT_THROW(ds->GotoBookmark(third), EDatabaseError);
}

// ---- Editing ----

TEST_P(DataSetConformance, InsertInTheMiddleGoesBeforeTheCurrentRecord) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  // The cursor is now on record 3, so the new record belongs between 2 and 3.
  ds->MoveBy(2);
  ds->Insert();
  EXPECT_EQ(ds->GetState(), dsInsert);
  EXPECT_TRUE(ds->FieldByName(u"ID")->IsNull());
  ds->FieldByName(u"ID")->SetAsInteger(10);
  ds->FieldByName(u"NAME")->SetAsString(u"New");
  ds->Post();
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_EQ(Id(ds), 10);
  ds->Next();
  EXPECT_EQ(Id(ds), 3);
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 10, 3, 4, 5}));
  EXPECT_EQ(ds->RecordCount(), 6);
}

// A grid keeps the record just entered under its cursor: the post must not move to another row,
// whether the grid shows all rows or fewer.
TEST_P(DataSetConformance, PostedInsertKeepsTheCursorOnTheNewRecordAtItsRow) {
  // One and three buffers show fewer rows than the five in the dataset, ten shows them all. Each
  // row is tried as the insert position, because the place of the new record within the window
  // differs with it.
  for (int bufferCount : {1, 3, 10})
    for (int row = 1; row <= 5; ++row) {
      TDataSet* ds = MakeStandard();
      ds->Open();
      TDataSource source(nullptr);
      source.SetDataSet(ds);
      TRecordingDataLink link;
      link.SetDataSource(&source);
      // The window size is set before the move and the insert, so both run with the buffer count
      // under test.
      link.SetBufferCount(bufferCount);
      ds->SetRecNo(row);
      ds->Insert();
      ds->FieldByName(u"ID")->SetAsInteger(10);
      ds->Post();
      const std::string at = "row " + std::to_string(row) + ", " + std::to_string(bufferCount) + " buffers";
      EXPECT_EQ(Id(ds), 10) << at;
      EXPECT_EQ(ds->GetRecNo(), row) << at;
      // The original ids equal their row numbers, so the record pushed down by the insert has the
      // id row. Inserting at row 2 gives 1, 10, 2, 3, 4, 5: the new record has number 2 and is
      // followed by id 2.
      ds->Next();
      EXPECT_EQ(Id(ds), row) << at << ": the record that was there follows";
      // The link is detached before it and the source go out of scope, while the dataset stays
      // with its owner until TearDown.
      link.SetDataSource(nullptr);
    }
}

TEST_P(DataSetConformance, InsertAtTheEndsAndIntoAnEmptyDataSet) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  // Open leaves the cursor on the first record, so this insert puts id 0 in front of all the
  // others.
  ds->Insert();
  ds->FieldByName(u"ID")->SetAsInteger(0);
  ds->Post();
  EXPECT_EQ(Id(ds), 0);
  ds->Append();
  ds->FieldByName(u"ID")->SetAsInteger(6);
  ds->Post();
  EXPECT_EQ(Id(ds), 6);
  EXPECT_EQ(Ids(ds), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

  TDataSet* empty = Make({});
  empty->Open();
  empty->Insert();
  empty->FieldByName(u"ID")->SetAsInteger(7);
  empty->Post();
  empty->Append();
  empty->FieldByName(u"ID")->SetAsInteger(8);
  empty->Post();
  EXPECT_EQ(Ids(empty), (std::vector<int>{7, 8}));
  EXPECT_FALSE(empty->IsEmpty());
}

TEST_P(DataSetConformance, CancelledInsertAndAppendLeaveNoRecordAndComeBack) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->MoveBy(2);
  ds->Insert();
  ds->FieldByName(u"NAME")->SetAsString(u"Dropped");
  // A cancelled insert returns to the record that was current before it, here 3. A cancelled
  // append ends on the last record instead, so the next check expects 5.
  ds->Cancel();
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_EQ(Id(ds), 3);
  ds->Append();
  ds->Cancel();
  EXPECT_EQ(Id(ds), 5);
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));

  TDataSet* empty = Make({});
  empty->Open();
  empty->Insert();
  empty->Cancel();
  EXPECT_TRUE(empty->IsEmpty());
}

TEST_P(DataSetConformance, EditPostKeepsTheValueAndCancelRestoresIt) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->Next();
  ds->Edit();
  EXPECT_EQ(ds->GetState(), dsEdit);
  ds->FieldByName(u"AMOUNT")->SetAsFloat(99);
  EXPECT_TRUE(ds->GetModified());
  // During the edit both values are available: the old one is still 20 while the field already
  // reads 99.
  EXPECT_EQ(ds->FieldByName(u"AMOUNT")->GetOldValue().AsDouble(), 20.0);
  EXPECT_EQ(ds->FieldByName(u"AMOUNT")->GetAsFloat(), 99.0);
  ds->Post();
  // Leaving the record and coming back shows that the post was stored and not merely displayed.
  ds->Last();
  ds->First();
  ds->Next();
  EXPECT_EQ(ds->FieldByName(u"AMOUNT")->GetAsFloat(), 99.0);

  ds->Edit();
  ds->FieldByName(u"NAME")->SetAsString(u"Changed");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"beta");
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_P(DataSetConformance, ScrollingPostsAModifiedRecordAndDropsAnUntouchedInsert) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->Edit();
  ds->FieldByName(u"NAME")->SetAsString(u"Posted");
  ds->Next();
  EXPECT_EQ(ds->GetState(), dsBrowse);
  ds->First();
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"Posted");

  // No field is set in this new record, so the scroll drops it instead of posting, and the count
  // stays at 5.
  ds->Insert();
  ds->Next();
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_P(DataSetConformance, DeleteMovesToTheNextRecordOrTheNewLast) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->MoveBy(2);
  // Record 3 goes and 4 takes its place. Then the last record, 5, goes and the cursor falls back
  // to 4. Deleting 1 moves on to 2, which leaves 2 and 4.
  ds->Delete();
  EXPECT_EQ(Id(ds), 4);
  ds->Last();
  ds->Delete();
  EXPECT_EQ(Id(ds), 4);
  ds->First();
  ds->Delete();
  EXPECT_EQ(Id(ds), 2);
  EXPECT_EQ(Ids(ds), (std::vector<int>{2, 4}));
  ds->First();
  ds->Delete();
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
}

TEST_P(DataSetConformance, AppendRecordAndInsertRecordSetFieldsInOrder) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  // The values go to ID, NAME and AMOUNT in field order and the record is posted in the same call.
  // With the InsertRecord below, five records become seven without a separate Post.
  ds->AppendRecord({6, u"Six", 6.5});
  EXPECT_EQ(Id(ds), 6);
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"Six");
  ds->First();
  ds->InsertRecord({0, Null(), Variant()});
  EXPECT_EQ(Id(ds), 0);
  EXPECT_TRUE(ds->FieldByName(u"NAME")->IsNull());
  EXPECT_EQ(ds->RecordCount(), 7);
}

TEST_P(DataSetConformance, EditingErrorsSayWhatIsWrong) {
  TDataSet* ds = MakeStandard();
  ds->SetName(u"Table1");
  ds->Open();
  EXPECT_EQ(MessageOf([&] { ds->FieldByName(u"NAME")->SetAsString(u"x"); }),
            "Table1: Dataset not in edit or insert mode");
  EXPECT_EQ(MessageOf([&] { ds->FieldByName(u"MISSING"); }), "Table1: Field 'MISSING' not found");
  EXPECT_EQ(MessageOf([&] { ds->Post(); }), "Table1: Dataset not in edit or insert mode");

  // The read-only check belongs to the field, so being in edit mode does not lift it. Its message
  // names the field and, unlike the dataset's errors, has no dataset prefix.
  ds->FieldByName(u"ID")->SetReadOnly(true);
  ds->Edit();
  EXPECT_EQ(MessageOf([&] { ds->FieldByName(u"ID")->SetAsInteger(9); }), "Field 'ID' cannot be modified");
  ds->Cancel();

  ds->FieldByName(u"NAME")->SetRequired(true);
  ds->Insert();
  // NAME is left null on purpose: it is the required field, and its absence is what must stop the
  // post.
  ds->FieldByName(u"AMOUNT")->SetAsFloat(1);
  EXPECT_EQ(MessageOf([&] { ds->Post(); }), "Field 'NAME' must have a value");
  EXPECT_EQ(ds->GetState(), dsInsert) << "a failed post keeps the record being edited";
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_P(DataSetConformance, PostErrorHandlerCanAbortOrFixAndRetry) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->FieldByName(u"NAME")->SetRequired(true);
  // The counter scripts the handler: the first failure is answered with daAbort, the next one
  // repairs the record and asks for a retry.
  int calls = 0;
  ds->OnPostError = [&](TDataSet* d, EDatabaseError*, TDataAction& action) {
    ++calls;
    if (calls == 1) {
      action = daAbort;
      return;
    }
    d->FieldByName(u"NAME")->SetAsString(u"Fixed");
    action = daRetry;
  };
  ds->Append();
  // daAbort makes Post leave with EAbort, and the new record stays open in insert mode, so it can
  // be posted again.
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->GetState(), dsInsert);
  // NAME is still missing, so the post fails a second time. The handler fills it in and daRetry
  // repeats the post, which now succeeds without a third call; hence two calls and six records.
  ds->Post();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"Fixed");
  EXPECT_EQ(ds->RecordCount(), 6);
}

// ---- Events ----

TEST_P(DataSetConformance, EventsComeInTheFrameworkOrder) {
  TDataSet* ds = MakeStandard();
  RecordEvents(ds);
  // Hands out the events gathered since the last call and clears the list, so each expectation
  // covers only the step just before it.
  auto take = [&] {
    std::vector<std::string> taken = Events;
    Events.clear();
    return taken;
  };
  ds->Open();
  // Opening reports AfterScroll without a BeforeScroll, as there is no record to leave yet.
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll"}));
  ds->Next();
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforeScroll", "AfterScroll"}));
  ds->Insert();
  // The insert and scroll events interleave: both Before events come first, then OnNewRecord, then
  // AfterInsert ahead of AfterScroll. Values set in OnNewRecord are therefore in place when
  // AfterInsert runs.
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                              "AfterScroll"}));
  ds->FieldByName(u"ID")->SetAsInteger(10);
  ds->Post();
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforePost", "AfterPost"}));
  ds->Edit();
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforeEdit", "AfterEdit"}));
  ds->Cancel();
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforeCancel", "AfterCancel"}));
  ds->Edit();
  ds->FieldByName(u"NAME")->SetAsString(u"Moved away");
  // Discards the BeforeEdit and AfterEdit entries, so the next check sees only what the scroll
  // causes.
  take();
  ds->Next();
  // The pending change is posted completely before the scroll begins, so a post that fails does so
  // before any scroll event.
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
  ds->Delete();
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  ds->Close();
  EXPECT_EQ(take(), (std::vector<std::string>{"BeforeClose", "AfterClose"}));
}

TEST_P(DataSetConformance, EnableControlsSendsOneCatchUpEvent) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  TDataSource source(nullptr);
  source.SetDataSet(ds);
  TRecordingDataLink link;
  link.SetDataSource(&source);
  // Attaching the link may log entries of its own; they are dropped here so that the final
  // comparison starts from nothing.
  link.Log.clear();
  ds->DisableControls();
  // The calls nest: two disables need two enables, which is why the controls are still disabled
  // after the first EnableControls.
  ds->DisableControls();
  EXPECT_TRUE(ds->ControlsDisabled());
  while (!ds->Eof()) ds->Next();
  ds->Edit();
  ds->FieldByName(u"NAME")->SetAsString(u"Quiet");
  ds->Post();
  ds->EnableControls();
  EXPECT_TRUE(ds->ControlsDisabled());
  ds->EnableControls();
  EXPECT_FALSE(ds->ControlsDisabled());
  // The moves, the edit and the post made while disabled leave no entries of their own. The
  // outermost enable sums them up in a single DataSetChanged.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"Disabled", "Enabled", "DataSetChanged"}));
  link.SetDataSource(nullptr);
}

// ---- Calculated and lookup fields ----

TEST_P(DataSetConformance, CalculatedFieldsFollowEveryRecordAndEdits) {
  TDataSet* ds = MakeStandard();
  AddPersistentFields(ds);
  auto* twice = new TFloatField(owner_.get());
  twice->SetFieldName(u"TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(ds);
  // For a null amount nothing is assigned, so TWICE must be cleared before each calculation.
  // Otherwise Gamma would show 40, left over from the record before it; seen[2] checks this.
  ds->OnCalcFields = [](TDataSet* d) {
    TField* amount = d->FieldByName(u"AMOUNT");
    if (!amount->IsNull()) d->FieldByName(u"TWICE")->SetAsFloat(amount->GetAsFloat() * 2);
  };
  ds->Open();
  EXPECT_FALSE(ds->DefaultFields()) << "persistent fields take precedence";
  EXPECT_EQ(ds->GetFieldCount(), 4);
  std::vector<Variant> seen;
  while (!ds->Eof()) {
    seen.push_back(twice->GetAsVariant());
    ds->Next();
  }
  ASSERT_EQ(seen.size(), 5u);
  // Worked from the standard rows: 10.5 gives 21 for the first record and 30 gives 60 for the
  // fifth.
  EXPECT_EQ(seen[0].AsDouble(), 21.0);
  EXPECT_TRUE(VarIsNull(seen[2]));
  EXPECT_EQ(seen[4].AsDouble(), 60.0);

  ds->First();
  ds->Edit();
  ds->FieldByName(u"AMOUNT")->SetAsFloat(7);
  EXPECT_EQ(twice->GetAsFloat(), 14.0) << "AutoCalcFields recomputes after a field change";
  ds->Post();
  EXPECT_EQ(twice->GetAsFloat(), 14.0);
  EXPECT_THROW(twice->SetAsFloat(1), EDatabaseError) << "calculated fields are set only in OnCalcFields";
  ds->Close();
  EXPECT_EQ(ds->GetFieldCount(), 4) << "persistent fields survive closing";
}

TEST_P(DataSetConformance, LookupFieldsReadTheOtherDataSet) {
  TDataSet* ds = MakeStandard();
  // Ids 3 and 5 have no entry here, so the lookup must give empty text for them and not repeat the
  // previous word.
  TDataSet* words = Make({{1, u"one", Null()}, {2, u"two", Null()}, {4, u"four", Null()}});
  words->Open();
  AddPersistentFields(ds);
  auto* word = new TStringField(owner_.get());
  word->SetFieldName(u"WORD");
  word->SetFieldKind(fkLookup);
  // KeyFields names the field in ds, LookupKeyFields its counterpart in words, and
  // LookupResultField the column to show. For ID 2 the record with ID 2 is found in words and its
  // NAME, two, is the value.
  word->SetKeyFields(u"ID");
  word->SetLookupDataSet(words);
  word->SetLookupKeyFields(u"ID");
  word->SetLookupResultField(u"NAME");
  word->SetDataSet(ds);
  ds->Open();
  std::vector<String> seen;
  while (!ds->Eof()) {
    seen.push_back(word->GetAsString());
    ds->Next();
  }
  EXPECT_EQ(seen, (std::vector<String>{u"one", u"two", u"", u"four", u""}));
  EXPECT_EQ(words->FieldByName(u"ID")->GetAsInteger(), 1) << "looking up does not move the lookup dataset";

  ds->First();
  ds->Edit();
  // Assigning runs the lookup backwards: four is found in the NAME column of words, and the key of
  // that record, 4, is written to ID in ds. That is why the dataset has to be in edit mode.
  word->SetAsString(u"four");
  EXPECT_EQ(Id(ds), 4) << "setting a lookup field sets its key";
  ds->Cancel();
}

// ---- Searching ----

TEST_P(DataSetConformance, LocateFindsByOneOrSeveralFieldsWithOptions) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  // Zero can stand for a miss because no standard record has id 0. Matching case, the partial key
  // Be skips beta and finds Beta2, record 5; ignoring case, be reaches beta first, record 2. A
  // value list must match in every field, so 4 with Gamma fails, and the integer 20 must match the
  // float 20.0.
  struct Case {
    const Char* fields;
    Variant values;
    TLocateOptions options;
    int expected;  // 0: not found
  } cases[] = {
      {u"ID", 4, {}, 4},
      {u"NAME", u"beta", {}, 2},
      {u"NAME", u"BETA", {}, 0},
      {u"NAME", u"BETA", {loCaseInsensitive}, 2},
      {u"NAME", u"Be", {loPartialKey}, 5},
      {u"NAME", u"be", {loPartialKey, loCaseInsensitive}, 2},
      {u"ID;NAME", VarArrayOf({4, u"Delta"}), {}, 4},
      {u"ID;NAME", VarArrayOf({4, u"Gamma"}), {}, 0},
      {u"AMOUNT", Null(), {}, 3},
      {u"AMOUNT", 20, {}, 2},
      {u"ID", 42, {}, 0},
  };
  for (const Case& c : cases) {
    // Starting on record 5 shows that the search covers the whole dataset and not just what
    // follows the cursor. Be in any case also fits record 5 itself, yet the first match from the
    // top, 2, is expected.
    ds->Last();
    bool found = ds->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.expected != 0)
        << Narrow(c.fields) << " " << Narrow(VarToStr(VarIsArray(c.values) ? Variant() : c.values));
    EXPECT_EQ(Id(ds), c.expected ? c.expected : 5) << "a failed search keeps the position";
  }
}

TEST_P(DataSetConformance, LookupAnswersWithoutMoving) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->Next();
  EXPECT_EQ(ds->Lookup(u"ID", 4, u"NAME").AsString(), u"Delta");
  // Several result fields come back as an array in the order listed, a single one as a plain
  // value.
  Variant both = ds->Lookup(u"NAME", u"Beta2", u"ID;AMOUNT");
  ASSERT_TRUE(VarIsArray(both));
  EXPECT_EQ(VarArrayGet(both, 0).AsInteger(), 5);
  EXPECT_EQ(VarArrayGet(both, 1).AsDouble(), 30.0);
  // Descendants differ in what a miss returns, unassigned or null, so the parameter says which one
  // to expect.
  const Variant miss = ds->Lookup(u"ID", 42, u"NAME");
  EXPECT_TRUE(GetParam().LookupMissIsUnassigned ? VarIsEmpty(miss) : VarIsNull(miss));
  EXPECT_EQ(Id(ds), 2);
  EXPECT_THROW(ds->Lookup(u"NOPE", 1, u"NAME"), EDatabaseError);
}

// ---- Filtering ----

TEST_P(DataSetConformance, FilterTextAndOnFilterRecordSelectRecords) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  // Delta with 5 fails the comparison, and so does Gamma, since a null amount is not greater than
  // 10.
  ds->SetFilter(u"AMOUNT > 10");
  ds->SetFiltered(true);
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(ds->RecordCount(), 3);

  // The trailing star matches any ending. With case respected only Beta2 fits, and ignoring case
  // adds beta. Under foNoPartialCompare the star loses that meaning and is compared as text, so
  // nothing fits.
  ds->SetFilter(u"NAME = 'B*'");
  EXPECT_EQ(Ids(ds), (std::vector<int>{5}));
  ds->SetFilterOptions({foCaseInsensitive});
  EXPECT_EQ(Ids(ds), (std::vector<int>{2, 5}));
  ds->SetFilterOptions({foCaseInsensitive, foNoPartialCompare});
  EXPECT_EQ(Ids(ds), (std::vector<int>{}));
  EXPECT_TRUE(ds->IsEmpty());

  ds->SetFilterOptions({});
  // Covers bracketed names, mixed-case keywords and uneven spacing. The null test gives 3 and the
  // list gives 1 and 4.
  ds->SetFilter(u"[AMOUNT] Is Null or ID In (1 ,  4)");
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 3, 4}));

  // Empty text drops the condition but leaves filtering switched on, so the handler alone decides
  // until a new text is set.
  ds->SetFilter(u"");
  ds->SetOnFilterRecord(
      [](TDataSet* d, bool& accept) { accept = d->FieldByName(u"ID")->GetAsInteger() % 2 == 1; });
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 3, 5}));
  // The text accepts 1, 2 and 5 and the handler accepts odd ids, so 2 drops out.
  ds->SetFilter(u"AMOUNT >= 10");
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 5})) << "text and handler must both accept";

  ds->SetFiltered(false);
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_P(DataSetConformance, BadFilterTextRaisesAndKeepsTheOldFilter) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->SetFilter(u"ID < 3");
  ds->SetFiltered(true);
  // The text is checked when it is set, not when records are read. Broken syntax and an unknown
  // field both raise here, and the filter in force stays in effect.
  EXPECT_THROW(ds->SetFilter(u"ID <"), EDatabaseError);
  EXPECT_EQ(ds->GetFilter(), u"ID < 3");
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2}));
  EXPECT_THROW(ds->SetFilter(u"NOSUCH = 1"), EDatabaseError);
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2}));
}

TEST_P(DataSetConformance, FilteredInsertAndEditKeepTheDataSetUsable) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  ds->SetFilter(u"AMOUNT > 10");
  ds->SetFiltered(true);
  // The last accepted record is 5 with amount 30. Changing that to 1 puts it outside the filter,
  // but it is only hidden: with the filter off all five records are counted.
  ds->Last();
  ds->Edit();
  ds->FieldByName(u"AMOUNT")->SetAsFloat(1);
  ds->Post();
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2})) << "a record leaving the filter disappears";
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 5);
}

// ---- Data links over the buffer ring ----

TEST_P(DataSetConformance, LinkWindowCanMakeAnotherBufferedRowActive) {
  TDataSet* ds = MakeStandard();
  ds->Open();
  TDataSource source(nullptr);
  source.SetDataSet(ds);
  TRecordingDataLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  ds->First();
  ASSERT_EQ(link.GetRecordCount(), 3);
  EXPECT_EQ(link.GetActiveRecord(), 0);
  std::vector<int> rows;
  // SetActiveRecord makes field reads use another buffered row without moving the dataset. The
  // original index has to be put back afterwards, or later reads would go on using the wrong row.
  int saved = link.GetActiveRecord();
  for (int i = 0; i < link.GetRecordCount(); ++i) {
    link.SetActiveRecord(i);
    rows.push_back(Id(ds));
  }
  link.SetActiveRecord(saved);
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Id(ds), 1);

  // At the end the three-row window covers records 3 to 5, with the current record in its last
  // row, index 2.
  ds->Last();
  rows.clear();
  saved = link.GetActiveRecord();
  for (int i = 0; i < link.GetRecordCount(); ++i) {
    link.SetActiveRecord(i);
    rows.push_back(Id(ds));
  }
  link.SetActiveRecord(saved);
  EXPECT_EQ(rows, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(link.GetActiveRecord(), 2);
  link.SetDataSource(nullptr);
}
