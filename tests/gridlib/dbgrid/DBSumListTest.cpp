// The footer sum list over the test dataset and the in-memory table: aggregates against a
// recomputation after random changes, the application's handlers kept, missing fields, filters and
// the producer's own record numbering.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gridlib/memtable/MemTableEh.h"
#include "gridlib/sumlist/DBSumListEh.h"
#include "platform/data/DataSource.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/SumListModel.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

using namespace sumlist_model;

class DBSumListTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeMemTableEh(); }

  // ID and AMOUNT (money, four decimals), rows of {id, amount}.
  TTestDataSet* TestData(std::initializer_list<std::vector<Variant>> rows) {
    auto* ds = new TTestDataSet(owner_.get());
    ds->GetFieldDefs()->Add(u"ID", ftInteger);
    ds->GetFieldDefs()->Add(u"AMOUNT", ftBCD, 4);
    for (const auto& row : rows) ds->AddRow(row);
    ds->Open();
    return ds;
  }

  TMemTableEh* MemTable(std::initializer_list<std::vector<Variant>> rows) {
    auto* table = new TMemTableEh(owner_.get());
    table->GetFieldDefs()->Add(u"ID", ftInteger);
    table->GetFieldDefs()->Add(u"AMOUNT", ftBCD, 4);
    table->CreateDataSet();
    for (const auto& row : rows) {
      table->Append();
      table->SetFields(row);
      table->Post();
    }
    table->First();
    return table;
  }

  // One field of the given type holding the values, in an in-memory table (open) or the test dataset
  // (closed).
  TDataSet* OneFieldData(bool memTable, const String& name, TFieldType type, std::vector<Variant> values) {
    if (!memTable) {
      auto* test = new TTestDataSet(owner_.get());
      test->GetFieldDefs()->Add(name, type);
      for (const Variant& v : values) test->AddRow({v});
      return test;
    }
    auto* table = new TMemTableEh(owner_.get());
    table->GetFieldDefs()->Add(name, type);
    table->CreateDataSet();
    for (const Variant& v : values) {
      table->Append();
      table->SetFields({v});
      table->Post();
    }
    table->First();
    return table;
  }

  TDBSum* AddSum(TDBSumListProducer& producer, TGroupOperation op, const String& field) {
    TDBSum* sum = producer.GetSumCollection()->Add();
    sum->SetGroupOperation(op);
    sum->SetFieldName(field);
    return sum;
  }

  static Variant Money(const Char* text) { return Variant(StrToCurr(text)); }

  std::unique_ptr<TComponent> owner_ = std::make_unique<TComponent>(nullptr);
};

TEST_F(DBSumListTest, SumsStayEqualToARecomputationOverRandomChanges) {
  struct Case {
    const char* name;
    bool memTable;
    bool filtered;
  };
  for (Case c : {Case{"test dataset", false, false}, Case{"filtered test dataset", false, true},
                 Case{"in-memory table", true, false}}) {
    SCOPED_TRACE(c.name);
    TDataSet* ds = c.memTable ? static_cast<TDataSet*>(MemTable({{1, Money(u"10,5")}, {2, Variant::Null()}}))
                              : TestData({{1, Money(u"10,5")}, {2, Variant::Null()}});
    if (c.filtered) {
      // Accepts every record, so that the dataset is filtered and not sequenced.
      ds->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
      ds->SetFiltered(true);
    }
    TDBSumListProducer producer(nullptr);
    AddSums(producer);
    producer.SetDataSet(ds);
    RunRandomChanges(producer, ds, 300, 20260101u + (c.memTable ? 7 : 0) + (c.filtered ? 3 : 0));
    if (HasFatalFailure()) return;
    // Closing zeroes the values, opening brings them back.
    ds->Close();
    EXPECT_EQ(producer.GetSumCollection()->GetItem(3)->SumValue, Currency());
    ds->Open();
    ExpectAgrees(producer, ds, "after reopening");
  }
}

TEST_F(DBSumListTest, TheApplicationsHandlersRunWhileAttachedAndAfterLettingGo) {
  TTestDataSet* ds = TestData({{1, Money(u"1")}, {2, Money(u"2")}});
  std::vector<std::string> seen;
  auto record = [&seen](const char* name) { return [&seen, name](TDataSet*) { seen.push_back(name); }; };
  ds->AfterEdit = record("edit");
  ds->AfterInsert = record("insert");
  ds->AfterOpen = record("open");
  ds->AfterPost = record("post");
  ds->AfterScroll = record("scroll");
  ds->BeforeDelete = record("delete");
  ds->AfterClose = record("close");
  ds->AfterCancel = record("cancel");
  TDataSetNotifyEvent originalPost = ds->AfterPost;
  TDataSetNotifyEvent originalScroll = ds->AfterScroll;

  // The same script of dataset operations, with the handlers each must reach.
  // It leaves the records as they were, so that every run sees the same.
  auto script = [&] {
    seen.clear();
    ds->Last();
    ds->Edit();
    ds->Post();
    ds->Append();
    ds->Cancel();
    ds->Append();
    SetAmount(ds, Money(u"5"));
    ds->Post();
    ds->Delete();
    ds->First();
    ds->Close();
    ds->Open();
  };
  script();
  const std::vector<std::string> expected = seen;
  ASSERT_GE(expected.size(), 12u);

  auto producer = std::make_unique<TDBSumListProducer>(nullptr);
  AddSum(*producer, goSum, u"AMOUNT");
  producer->SetDataSet(ds);
  ASSERT_TRUE(producer->GetEventsOverloaded());
  seen.clear();
  script();
  // The sum list's own walk on opening scrolls too; what matters is that each handler still runs.
  for (const char* name : {"edit", "post", "insert", "cancel", "delete", "close", "open"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name << " while attached";
  EXPECT_EQ(producer->GetSumCollection()->GetItem(0)->SumValue, Currency(3));

  // A handler the application puts in while the list is attached stays when the list lets go; the
  // others get their original handlers back.
  int ownPosts = 0;
  ds->AfterPost = [&ownPosts](TDataSet*) { ++ownPosts; };
  producer.reset();
  EXPECT_EQ(ds->AfterScroll, originalScroll);
  EXPECT_FALSE(ds->AfterPost == originalPost);
  ds->Edit();
  ds->Post();
  EXPECT_EQ(ownPosts, 1);
  ds->AfterPost = originalPost;
  script();
  EXPECT_EQ(seen, expected) << "after letting go";
}

TEST_F(DBSumListTest, TwoListsOnOneDatasetLetGoInEitherOrder) {
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "first attached lets go first" : "last attached lets go first");
    TTestDataSet* ds = TestData({{1, Money(u"1")}, {2, Money(u"2")}});
    int posts = 0;
    ds->AfterPost = [&posts](TDataSet*) { ++posts; };
    TDataSetNotifyEvent original = ds->AfterPost;
    auto first = std::make_unique<TDBSumListProducer>(nullptr);
    auto second = std::make_unique<TDBSumListProducer>(nullptr);
    AddSum(*first, goSum, u"AMOUNT");
    AddSum(*second, goSum, u"AMOUNT");
    first->SetDataSet(ds);
    second->SetDataSet(ds);
    (firstGoesFirst ? first : second).reset();
    TDBSumListProducer* staying = first ? first.get() : second.get();
    // The remaining list still hears the posts, and so does the application; nobody calls the list
    // that went away.
    ds->Last();
    ds->Edit();
    SetAmount(ds, Money(u"5"));
    ds->Post();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(staying->GetSumCollection()->GetItem(0)->SumValue, Currency(6));
    first.reset();
    second.reset();
    EXPECT_EQ(ds->AfterPost, original);
  }
}

TEST_F(DBSumListTest, AFieldTheDatasetLacksLeavesItsAggregateAtZeroAndTheRestWorking) {
  TTestDataSet* ds = TestData({{1, Money(u"1,25")}, {2, Money(u"2")}});
  ds->Close();
  TDBSumListProducer producer(nullptr);
  TDBSum* missing = AddSum(producer, goSum, u"PRICE");
  TDBSum* amount = AddSum(producer, goSum, u"AMOUNT");
  TDBSum* count = AddSum(producer, goCount, u"PRICE");
  producer.SetDataSet(ds);
  ASSERT_NO_THROW(ds->Open());
  EXPECT_TRUE(missing->GetFieldMissing());
  EXPECT_TRUE(count->GetFieldMissing());
  EXPECT_FALSE(amount->GetFieldMissing());
  EXPECT_EQ(amount->SumValue, StrToCurr(u"3,25"));
  ds->Edit();
  ds->Post();
  ds->Delete();
  EXPECT_EQ(missing->SumValue, Currency());
  EXPECT_EQ(count->SumValue, Currency());
  EXPECT_EQ(amount->SumValue, Currency(2));
  // Renaming the aggregate to a field that exists clears the flag.
  missing->SetFieldName(u"ID");
  EXPECT_FALSE(missing->GetFieldMissing());
  EXPECT_EQ(missing->SumValue, Currency(2));
}

TEST_F(DBSumListTest, AnAggregateAddedToAWorkingListIsSummedAtOnce) {
  TTestDataSet* ds = TestData({{1, Money(u"1,25")}, {2, Money(u"2")}});
  TDBSumListProducer producer(nullptr);
  AddSum(producer, goSum, u"AMOUNT");
  producer.SetDataSet(ds);
  producer.SetActive(true);
  // The list recalculates as the aggregate joins; it must find the aggregate whole.
  TDBSum* count = AddSum(producer, goCount, u"AMOUNT");
  EXPECT_EQ(count->SumValue, Currency(2));
}

TEST_F(DBSumListTest, AFilterChangeRecalculatesOnTheNextScrollOnly) {
  TTestDataSet* ds = TestData({{1, Money(u"1")}, {2, Money(u"2")}, {3, Money(u"4")}});
  TDBSumListProducer producer(nullptr);
  TDBSum* sum = AddSum(producer, goSum, u"AMOUNT");
  producer.SetDataSet(ds);
  int rerecordss = 0;
  producer.OnRecalcAll = [&rerecordss](TObject*) { ++rerecordss; };
  ds->Next();
  EXPECT_EQ(rerecordss, 0) << "a scroll without a filter change";
  ds->SetFilter(u"ID > 1");
  ds->SetFiltered(true);
  EXPECT_EQ(sum->SumValue, Currency(6));
  ds->SetFilter(u"ID > 2");
  ds->Next();
  EXPECT_EQ(sum->SumValue, Currency(4));
  rerecordss = 0;
  ds->First();
  EXPECT_EQ(rerecordss, 0);
}

TEST_F(DBSumListTest, ARecalculationAskedForDuringAnEditWaitsForThePost) {
  TTestDataSet* ds = TestData({{1, Money(u"1")}, {2, Money(u"2")}});
  TDBSumListProducer producer(nullptr);
  TDBSum* sum = AddSum(producer, goSum, u"AMOUNT");
  producer.SetDataSet(ds);
  ds->Last();
  ds->Edit();
  SetAmount(ds, Money(u"5"));
  TDBSum* count = AddSum(producer, goCount, u"");
  EXPECT_EQ(ds->GetState(), dsEdit) << "the user's edit is not posted behind their back";
  EXPECT_EQ(ds->InternalPostCount(), 0);
  ds->Post();
  EXPECT_EQ(sum->SumValue, Currency(6));
  EXPECT_EQ(count->SumValue, Currency(2));
}

TEST_F(DBSumListTest, ExternalRecalcLeavesTheValuesToTheApplication) {
  TTestDataSet* ds = TestData({{1, Money(u"1")}, {2, Money(u"2")}});
  TDBSumListProducer producer(nullptr);
  TDBSum* sum = AddSum(producer, goSum, u"AMOUNT");
  producer.SetDataSet(ds);
  producer.OnRecalcAll = [sum](TObject*) { sum->SumValue = Currency(42); };
  bool after = false;
  producer.OnAfterRecalcAll = [&after](TObject*) { after = true; };
  producer.SetExternalRecalc(true);
  EXPECT_EQ(sum->SumValue, Currency(42));
  EXPECT_FALSE(after);
}

TEST_F(DBSumListTest, ReplacingOrFreeingTheDatasetMovesOrDropsTheHooks) {
  TTestDataSet* a = TestData({{1, Money(u"1")}});
  TTestDataSet* b = TestData({{1, Money(u"7")}, {2, Money(u"8")}});
  int posts = 0;
  a->AfterPost = [&posts](TDataSet*) { ++posts; };
  TDataSetNotifyEvent original = a->AfterPost;
  TDBSumListProducer producer(nullptr);
  TDBSum* sum = AddSum(producer, goSum, u"AMOUNT");
  producer.SetDataSet(a);
  producer.SetDataSet(a);
  EXPECT_EQ(sum->SumValue, Currency(1));
  producer.SetDataSet(b);
  EXPECT_EQ(a->AfterPost, original);
  EXPECT_EQ(sum->SumValue, Currency(15));
  delete b;
  EXPECT_EQ(producer.GetDataSet(), nullptr);
  EXPECT_FALSE(producer.GetEventsOverloaded());
  EXPECT_EQ(sum->SumValue, Currency()) << "closing on its way out cleared the values";
}

TEST_F(DBSumListTest, TheInMemoryTableAggregatesAndLaterPostsAdjustItsAverage) {
  TMemTableEh* table = MemTable({{1, Money(u"1")}, {2, Money(u"2")}, {3, Variant::Null()}});
  TDBSumListProducer producer(nullptr);
  TDBSum* avg = AddSum(producer, goAvg, u"AMOUNT");
  TDBSum* records = AddSum(producer, goCount, u"");
  int scrolls = 0;
  table->AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
  producer.SetDataSet(table);
  EXPECT_EQ(scrolls, 0) << "the table aggregates without a walk over its records";
  EXPECT_EQ(avg->SumValue, StrToCurr(u"1,5"));
  EXPECT_EQ(avg->GetNotNullRecordCount(), 2);
  EXPECT_EQ(records->SumValue, Currency(3));
  table->Last();
  table->Edit();
  SetAmount(table, Money(u"6"));
  table->Post();
  EXPECT_EQ(avg->SumValue, Currency(3));
}

// A bigint column's sum past the currency range goes on as a float: the recalculation that runs as
// the dataset opens must not fail the open, and later posts keep adjusting it.
TEST_F(DBSumListTest, ABigintSumPastTheCurrencyRangeGoesOnAsAFloat) {
  const Int64 big = 600'000'000'000'000, bigger = 500'000'000'000'000;
  for (bool memTable : {false, true}) {
    SCOPED_TRACE(memTable ? "in-memory table" : "test dataset");
    TDataSet* ds =
        OneFieldData(memTable, u"BIG", ftLargeint, {Variant(big), Variant(bigger), Variant::Null()});
    TDBSumListProducer producer(nullptr);
    TDBSum* sum = AddSum(producer, goSum, u"BIG");
    TDBSum* avg = AddSum(producer, goAvg, u"BIG");
    TDBSum* count = AddSum(producer, goCount, u"BIG");
    EXPECT_NO_THROW(producer.SetDataSet(ds));
    EXPECT_NO_THROW(ds->Open());
    EXPECT_DOUBLE_EQ(sum->SumValue.ToDouble(), 1.1e15);
    EXPECT_DOUBLE_EQ(avg->SumValue.ToDouble(), 5.5e14);
    EXPECT_DOUBLE_EQ(count->SumValue.ToDouble(), 2);

    ds->First();
    ds->Edit();
    ds->FieldByName(u"BIG")->SetAsLargeInt(100'000'000'000'000);
    EXPECT_NO_THROW(ds->Post());
    EXPECT_DOUBLE_EQ(sum->SumValue.ToDouble(), 6e14);
    EXPECT_DOUBLE_EQ(avg->SumValue.ToDouble(), 3e14);

    // A single value past the range is taken as a float as well.
    ds->Last();
    ds->Edit();
    ds->FieldByName(u"BIG")->SetAsLargeInt(5'000'000'000'000'000'000);
    EXPECT_NO_THROW(ds->Post());
    EXPECT_DOUBLE_EQ(sum->SumValue.ToDouble(), 5.0006e18);
    EXPECT_DOUBLE_EQ(count->SumValue.ToDouble(), 3);
    ds->Last();
    EXPECT_NO_THROW(ds->Delete());
    EXPECT_DOUBLE_EQ(sum->SumValue.ToDouble(), 6e14);
  }
}

// A float column may hold what no currency holds (a double precision total of 10^15, a NaN): its
// values go on as floats and the open still succeeds, over a scan and over the table's own aggregation.
TEST_F(DBSumListTest, AFloatValueTheCurrencyCannotHoldGoesOnAsAFloat) {
  struct Case {
    const char* name;
    double value;
  };
  for (Case c : {Case{"past the range", 1e15}, Case{"below the range", -3e15},
                 Case{"no number", std::numeric_limits<double>::quiet_NaN()}}) {
    for (bool memTable : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (memTable ? ", in-memory table" : ", test dataset"));
      TDataSet* ds = OneFieldData(memTable, u"F", ftFloat, {Variant(c.value), Variant(2.5)});
      TDBSumListProducer producer(nullptr);
      TDBSum* sum = AddSum(producer, goSum, u"F");
      TDBSum* avg = AddSum(producer, goAvg, u"F");
      EXPECT_NO_THROW(producer.SetDataSet(ds));
      EXPECT_NO_THROW(ds->Open());
      ASSERT_TRUE(ds->GetActive());
      const double total = c.value + 2.5;
      if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(sum->SumValue.ToDouble()));
      } else {
        EXPECT_DOUBLE_EQ(sum->SumValue.ToDouble(), total);
        EXPECT_DOUBLE_EQ(avg->SumValue.ToDouble(), total / 2);
      }
      // Taking the big value out brings the sum back into the currency's range.
      ds->First();
      ds->Edit();
      ds->FieldByName(u"F")->SetAsFloat(1);
      EXPECT_NO_THROW(ds->Post());
      if (!std::isnan(c.value)) {
        EXPECT_DOUBLE_EQ(sum->SumValue.ToDouble(), 3.5);
      }
    }
  }
}

TEST_F(DBSumListTest, AMasterRecordMoveRecalculatesAndTheMastersOwnHandlerStays) {
  TTestDataSet* master = TestData({{1, Money(u"1")}, {2, Money(u"2")}});
  auto* source = new TDataSource(owner_.get());
  source->SetDataSet(master);
  TMemTableEh* detail = MemTable({{1, Money(u"5")}});
  detail->SetMasterSource(source);
  int masterScrolls = 0;
  master->AfterScroll = [&masterScrolls](TDataSet*) { ++masterScrolls; };
  TDataSetNotifyEvent original = master->AfterScroll;
  auto producer = std::make_unique<TDBSumListProducer>(nullptr);
  AddSum(*producer, goSum, u"AMOUNT");
  producer->SetDataSet(detail);
  int recalcs = 0;
  producer->OnRecalcAll = [&recalcs](TObject*) { ++recalcs; };
  master->Next();
  EXPECT_EQ(masterScrolls, 1);
  EXPECT_EQ(recalcs, 1);
  producer.reset();
  EXPECT_EQ(master->AfterScroll, original);
}

TEST_F(DBSumListTest, VirtualRecordsNumberAnUnsequencedDataset) {
  TTestDataSet* ds = TestData({{1, Money(u"1")}, {2, Money(u"2")}, {3, Money(u"3")}, {4, Money(u"4")}});
  ds->SetOnFilterRecord(
      [](TDataSet* d, bool& accept) { accept = d->FieldByName(u"ID")->GetAsInteger() != 2; });
  ds->SetFiltered(true);
  ASSERT_FALSE(ds->IsSequenced());
  TDBSumListProducer producer(nullptr);
  producer.SetDataSet(ds);
  producer.SetVirtualRecords(true);
  EXPECT_TRUE(producer.IsSequenced());
  EXPECT_EQ(producer.RecordCount(), 3);
  producer.SetRecNo(3);
  EXPECT_EQ(ds->FieldByName(u"ID")->GetAsInteger(), 4);
  EXPECT_EQ(producer.GetRecNo(), 3);
  // An inserted record is numbered at its place once posted; a deleted one leaves the numbering.
  ds->First();
  ds->Next();
  ds->Insert();
  ds->FieldByName(u"ID")->SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(producer.RecordCount(), 4);
  EXPECT_EQ(producer.GetRecNo(), 2);
  producer.SetRecNo(4);
  EXPECT_EQ(ds->FieldByName(u"ID")->GetAsInteger(), 4);
  ds->First();
  ds->Delete();
  EXPECT_EQ(producer.RecordCount(), 3);
  EXPECT_EQ(producer.GetRecNo(), 1);
  EXPECT_EQ(ds->FieldByName(u"ID")->GetAsInteger(), 9);
}

TEST_F(DBSumListTest, SumsAreFoundByOperationAndFieldIgnoringCase) {
  TDBSumListProducer producer(nullptr);
  TDBSum* first = AddSum(producer, goSum, u"Сумма");
  AddSum(producer, goSum, u"СУММА");
  TDBSum* avg = AddSum(producer, goAvg, u"сумма");
  EXPECT_EQ(producer.GetSumCollection()->GetSumByOpAndFName(goSum, u"сумма"), first);
  EXPECT_EQ(producer.GetSumCollection()->GetSumByOpAndFName(goAvg, u"СУММА"), avg);
  EXPECT_EQ(producer.GetSumCollection()->GetSumByOpAndFName(goCount, u"сумма"), nullptr);
}

}  // namespace

namespace {

using namespace sumlist_model;

// The grid's own sum list fed by its footers: Sum, Avg and Count footers over AMOUNT against a
// recomputation after random changes, and the application's handlers around the grid's life.
TEST(DBGridFooterSums, FooterSumsStayEqualToARecomputationAndTheApplicationsHandlersStay) {
  InitTestApplication();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  auto* ds = new TTestDataSet(form.get());
  ds->GetFieldDefs()->Add(u"ID", ftInteger);
  ds->GetFieldDefs()->Add(u"AMOUNT", ftBCD, 4);
  for (int i = 1; i <= 12; ++i)
    ds->AddRow(
        {Variant(i), i % 5 == 0 ? Variant::Null() : Variant(Currency::FromRaw(i * 123457LL - 600000))});
  ds->Open();
  int appPosts = 0, appDeletes = 0;
  ds->AfterPost = [&appPosts](TDataSet*) { ++appPosts; };
  ds->BeforeDelete = [&appDeletes](TDataSet*) { ++appDeletes; };
  TDataSetNotifyEvent ownPost = ds->AfterPost;

  TDataSource* source = nullptr;
  auto* grid = ShowGridOver(form.get(), ds, &source);
  TDBGridColumnsEh* columns = grid->GetColumns();
  columns->SetState(csCustomized);
  std::vector<TColumnFooterEh*> footers;
  for (TFooterValueType kind : {fvtSum, fvtAvg, fvtCount}) {
    TColumnEh* column = columns->Add();
    column->SetFieldName(u"AMOUNT");
    column->GetFooter()->SetValueType(kind);
    footers.push_back(column->GetFooter());
  }
  grid->SetFooterRowCount(1);
  grid->GetSumList()->SetActive(true);
  ASSERT_TRUE(grid->GetSumList()->GetEventsOverloaded());

  auto footerValue = [&](size_t i) { return footers[i]->GetSumValue().AsCurrency(); };
  std::mt19937 rng(77u);
  for (int step = 0; step < 150; ++step) {
    const unsigned kind = rng() % 3;
    GoToRandomRecord(ds, rng);
    if (kind == 0) {
      ds->Append();
      SetAmount(ds, RandomAmount(rng));
      ds->Post();
    } else if (kind == 1 && !ds->IsEmpty()) {
      ds->Edit();
      SetAmount(ds, RandomAmount(rng));
      ds->Post();
    } else if (!ds->IsEmpty()) {
      ds->Delete();
    }
    const Expected e = Recompute(ds);
    ASSERT_EQ(footerValue(0), e.sum) << "step " << step;
    ASSERT_EQ(footerValue(1), e.avg) << "step " << step;
    ASSERT_EQ(footerValue(2), Currency(e.records)) << "step " << step;
  }
  EXPECT_GT(appPosts, 0);
  EXPECT_GT(appDeletes, 0);

  // The grid lets go: the application's handlers are where they were.
  const int posts = appPosts;
  delete grid;
  EXPECT_EQ(ds->AfterPost, ownPost);
  ds->Edit();
  ds->Post();
  EXPECT_EQ(appPosts, posts + 1);
}

// The grid reacts to its sums by itself: an application's handler on the sum list, or a sum list copied
// from another grid, neither silences the grid's own events nor sends them to the other grid.
TEST(DBGridFooterSums, TheGridsOwnSumEventsDoNotHangOnTheSumListsHandlers) {
  InitTestApplication();
  // The counters outlive the form: its grids' handlers still run while it is destroyed.
  std::vector<int> gridRecalcs(2, 0);
  int appRecalcs = 0, appAfter = 0, appChanged = 0;
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  std::vector<TCustomDBGridEh*> grids;
  std::vector<TColumnFooterEh*> footers;
  for (int g = 0; g < 2; ++g) {
    auto* ds = new TTestDataSet(form.get());
    ds->GetFieldDefs()->Add(u"ID", ftInteger);
    ds->GetFieldDefs()->Add(u"AMOUNT", ftBCD, 4);
    ds->AddRow({Variant(1), Variant(Currency(5))});
    ds->Open();
    TDataSource* source = nullptr;
    TCustomDBGridEh* grid = ShowGridOver(form.get(), ds, &source);
    grid->GetColumns()->SetState(csCustomized);
    TColumnEh* column = grid->GetColumns()->Add();
    column->SetFieldName(u"AMOUNT");
    column->GetFooter()->SetValueType(fvtSum);
    footers.push_back(column->GetFooter());
    grid->OnSumListRecalcAll = [&gridRecalcs, g](TObject*) { ++gridRecalcs[static_cast<size_t>(g)]; };
    grids.push_back(grid);
  }
  TDBGridEhSumList* first = grids[0]->GetSumList();
  first->OnRecalcAll = [&appRecalcs](TObject*) { ++appRecalcs; };
  first->OnAfterRecalcAll = [&appAfter](TObject*) { ++appAfter; };
  first->SumListChanged = [&appChanged](TObject*) { ++appChanged; };
  first->SetActive(true);
  EXPECT_EQ(gridRecalcs[0], 1);
  EXPECT_EQ(appRecalcs, 1);
  EXPECT_EQ(appAfter, 1);
  EXPECT_GE(appChanged, 1);
  EXPECT_EQ(footers[0]->GetSumValue().AsCurrency(), Currency(5));

  // The second grid takes the first one's settings and handlers; its recalculations are its own.
  TDBGridEhSumList* second = grids[1]->GetSumList();
  second->Assign(first);
  // Its own footer's aggregate went with the old list; the footer let go of it.
  EXPECT_EQ(footers[1]->GetDBSum(), nullptr);
  gridRecalcs = {0, 0};
  appRecalcs = 0;
  second->RecalcAll();
  EXPECT_EQ(gridRecalcs[0], 0);
  EXPECT_EQ(gridRecalcs[1], 1);
  EXPECT_EQ(appRecalcs, 1);
}

}  // namespace
