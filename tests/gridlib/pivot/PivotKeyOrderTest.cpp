// The key order of the pivot build: ranks order as the values do and group only the same values, the
// table's key sort can be cancelled without a trace, and a rebuild that keeps the base records answers
// what a fresh data source answers.
#include <gtest/gtest.h>

#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/rtl/Exception.h"
#include "tests/gridlib/pivot/PivotFixture.h"

namespace {

std::unique_ptr<TPivotMemTableEh> KeyTable(TFieldType type, const std::vector<Variant>& values) {
  auto table = std::make_unique<TPivotMemTableEh>(nullptr);
  table->GetFieldDefs()->Add(u"K", type, type == ftWideString ? 20 : 0);
  table->GetFieldDefs()->Add(u"N", ftInteger);
  table->CreateDataSet();
  for (size_t i = 0; i < values.size(); ++i) table->AppendRecord({values[i], static_cast<Integer>(i)});
  return table;
}

std::vector<Integer> StoredOrder(TPivotMemTableEh* table) {
  std::vector<Integer> order;
  for (Integer i = 0; i < table->Records()->GetCount(); ++i)
    order.push_back(table->Records()->GetRec(i)->GetData()[1].AsInteger());
  return order;
}

TEST(PivotKeyOrder, SortsAsTheValuesOrderWithNullFirstAndTiesInPlace) {
  const Int64 big = Int64{1} << 60;  // beyond what a double tells apart from its neighbour
  struct Case {
    const char* name;
    TFieldType type;
    std::vector<Variant> values;
    std::vector<Integer> expected;  // the records' first positions, in sorted order
  };
  const std::vector<Case> cases = {
      {"integers", ftInteger, {3, Variant::Null(), -1, 3, 0}, {1, 2, 4, 0, 3}},
      {"floats and minus zero", ftFloat, {0.5, -0.0, -2.25, 0.0, Variant::Null()}, {4, 2, 1, 3, 0}},
      {"texts", ftWideString, {u"pear", u"apple", Variant::Null(), u"fig", u"apple"}, {2, 1, 4, 3, 0}},
      {"large whole numbers", ftLargeint, {big + 1, big, Int64{5}, big + 1}, {2, 1, 0, 3}},
      {"flags", ftBoolean, {true, false, Variant::Null(), true}, {2, 1, 0, 3}},
  };
  for (const Case& c : cases) {
    auto table = KeyTable(c.type, c.values);
    table->SortByFieldIndexes({0});
    EXPECT_EQ(StoredOrder(table.get()), c.expected) << c.name;
    for (Integer i = 0; i < table->Records()->GetCount(); ++i)
      EXPECT_EQ(table->Records()->GetRec(i)->GetIndex(), i) << c.name;
  }
}

TEST(PivotKeyOrder, OnlyTheSameValuesShareAGroup) {
  // Minus zero is zero; a letter with a combining accent may sort with the precomposed one but is
  // another value, as two texts differing in case are.
  struct Case {
    const char* name;
    TFieldType type;
    Variant a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"zero and minus zero", ftFloat, 0.0, -0.0, true},
      {"two Nulls", ftInteger, Variant::Null(), Variant::Null(), true},
      {"Null and zero", ftInteger, Variant::Null(), 0, false},
      {"equal texts", ftWideString, u"a\u00e9", u"a\u00e9", true},
      {"composed and combined accent", ftWideString, u"a\u00e9", u"ae\u0301", false},
      {"case", ftWideString, u"Ab", u"ab", false},
  };
  for (const Case& c : cases) {
    auto table = KeyTable(c.type, {c.a, c.b});
    TPivotKeyOrderEh keys;
    keys.Rank({table->Records()->GetRec(0), table->Records()->GetRec(1)}, {0}, table->Struct(), nullptr);
    EXPECT_EQ(keys.PrefixLength(0, 1, {0}), c.same ? 1 : 0) << c.name;
    EXPECT_EQ(keys.Breaks({0, 1}, {0}), (std::vector<Integer>{1, c.same ? 1 : 0})) << c.name;
  }
}

TEST(PivotKeyOrder, ACancelledSortLeavesTheTableAsItWas) {
  std::vector<Variant> values;
  for (Integer i = 0; i < 200000; ++i) values.emplace_back((i * 7919) % 1000);
  auto table = KeyTable(ftInteger, values);
  const std::vector<Integer> before = StoredOrder(table.get());
  int calls = 0;
  table->OnCallBackProgress = [&](TObject*) {
    if (++calls == 2) Abort();
  };
  EXPECT_THROW(table->SortByFieldIndexes({0}), EAbort);
  EXPECT_EQ(StoredOrder(table.get()), before);
}

// Builds over the same source: one data source rebuilt under changing definitions (keeping its base
// records where it can), one made fresh for each definition.
class PivotRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override { Fill(table_); }
  // Texts with Nulls by whole numbers, every pair of them met.
  static void Fill(TMemTableEh& table) {
    table.GetFieldDefs()->Add(u"A", ftWideString, 20);
    table.GetFieldDefs()->Add(u"B", ftInteger);
    table.GetFieldDefs()->Add(u"X", ftFloat);
    table.CreateDataSet();
    for (int i = 0; i < 60; ++i)
      table.AppendRecord({i % 7 ? Variant(String(1, static_cast<char16_t>(u'p' + i % 3))) : Variant::Null(),
                          i % 4, i * 0.25});
  }
  static void Define(TPivotDataSourceEh& source, const char16_t* row, const char16_t* col,
                     TPivotValueTypeEh function) {
    source.PivotDataStructBeginUpdate();
    source.GetRowFields()->Clear();
    source.GetRowFields()->Add(row);
    source.GetColumnFields()->Clear();
    source.GetColumnFields()->Add(col);
    source.GetValueFieldDefs()->Clear();
    AddValue(&source, u"X", function);
    source.PivotDataStructEndUpdate();
  }
  std::vector<std::vector<Variant>> Result(TPivotDataSourceEh& source) {
    std::vector<std::vector<Variant>> lines;
    for (TPivotMemTableEh* t : {source.ResultAggrTable(), source.TransResultAggrTable(), source.RowsTable()})
      for (Integer i = 0; i < t->Records()->GetCount(); ++i)
        lines.push_back(t->Records()->GetRec(i)->GetData().ToVector());
    return lines;
  }
  TMemTableEh table_{nullptr};
};

TEST_F(PivotRebuildTest, ARebuiltSourceAnswersWhatAFreshOneAnswers) {
  TPivotDataSourceEh kept(nullptr);
  kept.SetDataSet(&table_);
  kept.GetPivotFields()->RebuildPivotFields();
  struct Step {
    const char16_t *row, *col;
    TPivotValueTypeEh function;
    int dropRecords;  // records deleted from the source before the step, so the base shrinks
  };
  const std::vector<Step> steps = {{u"A", u"B", svtSumEh, 0},
                                   {u"A", u"B", svtSumEh, 9},
                                   {u"B", u"A", svtSumEh, 0},
                                   {u"A", u"B", svtMaxEh, 5},
                                   {u"A", u"B", svtCountEh, 0}};
  for (size_t s = 0; s < steps.size(); ++s) {
    for (int i = 0; i < steps[s].dropRecords; ++i) {
      table_.First();
      table_.Delete();
    }
    Define(kept, steps[s].row, steps[s].col, steps[s].function);
    kept.CreateAndFillSourceTable();
    kept.BuildPivotData();
    TPivotDataSourceEh fresh(nullptr);
    fresh.SetDataSet(&table_);
    fresh.GetPivotFields()->RebuildPivotFields();
    Define(fresh, steps[s].row, steps[s].col, steps[s].function);
    fresh.LoadAndBuildPivotData();
    EXPECT_EQ(Result(kept), Result(fresh)) << "step " << s;
    // The result tables open when looked at, their cursors over every line.
    for (TPivotMemTableEh* t : {kept.ResultAggrTable(), kept.TransResultAggrTable()}) {
      ASSERT_TRUE(t->GetActive()) << "step " << s;
      EXPECT_EQ(t->GetRecordCount(), t->Records()->GetCount()) << "step " << s;
    }
    // The base table's cursor walks the store in its final order.
    TPivotMemTableEh* base = kept.BaseTable();
    ASSERT_EQ(base->GetRecordCount(), table_.GetRecordCount());
    base->First();
    for (Integer i = 0; !base->GetEof(); ++i, base->Next())
      ASSERT_TRUE(
          VarSameValue(base->GetFields()->GetField(2)->GetValue(), base->Records()->GetRec(i)->GetData()[2]))
          << "step " << s << " record " << i;
  }
}

// A data source and array that keep their tables and cells from build to build, against fresh ones,
// through changes that move the layout (a new key value, a removed one, a field moved between the
// axes, a filter) and builds that change only values or nothing; on both sides of the totals.
TEST_F(PivotRebuildTest, ALaterBuildOverAMovedLayoutAnswersWhatAFreshOneAnswers) {
  struct Step {
    const char* name;
    std::vector<const char16_t*> rows, cols;
    std::function<void(TMemTableEh&)> change;  // the dataset before the step, then reloaded
    const char16_t* hidden;                    // a key of A the filter hides
  };
  auto edit = [](TMemTableEh& t, Integer recNo, const char16_t* field, const Variant& value) {
    t.SetRecNo(recNo);
    t.Edit();
    t.FieldByName(field)->SetValue(value);
    t.Post();
  };
  const std::vector<Step> steps = {
      {"first build", {u"A"}, {u"B"}, nullptr, nullptr},
      {"nothing changed", {u"A"}, {u"B"}, nullptr, nullptr},
      {"values changed", {u"A"}, {u"B"}, [&](TMemTableEh& t) { edit(t, 3, u"X", 1000.5); }, nullptr},
      {"a new key value",
       {u"A"},
       {u"B"},
       [](TMemTableEh& t) {
         t.AppendRecord({u"n", 2, 7.0});
       },
       nullptr},
      // The same number of lines everywhere, one of them another cell's.
      {"the new key's one record moved to another cell",
       {u"A"},
       {u"B"},
       [&](TMemTableEh& t) { edit(t, t.GetRecordCount(), u"B", 0); },
       nullptr},
      {"a key value removed",
       {u"A"},
       {u"B"},
       [](TMemTableEh& t) {
         for (t.First(); !t.GetEof();)
           if (t.FieldByName(u"B")->GetAsInteger() == 1)
             t.Delete();
           else
             t.Next();
       },
       nullptr},
      {"a value moved to another key", {u"A"}, {u"B"}, [&](TMemTableEh& t) { edit(t, 2, u"B", 3); }, nullptr},
      {"both fields on the rows", {u"A", u"B"}, {}, nullptr, nullptr},
      {"a field moved to the columns", {u"A"}, {u"B"}, nullptr, nullptr},
      {"the axes swapped", {u"B"}, {u"A"}, nullptr, nullptr},
      {"a filter", {u"B"}, {u"A"}, nullptr, u"q"},
      {"the filter with values changed",
       {u"B"},
       {u"A"},
       [&](TMemTableEh& t) { edit(t, 5, u"X", -2.0); },
       u"q"},
      {"the filter gone", {u"B"}, {u"A"}, nullptr, nullptr},
  };
  auto define = [](TPivotDataSourceEh& source, const Step& step) {
    source.PivotDataStructBeginUpdate();
    source.GetRowFields()->Clear();
    for (const char16_t* f : step.rows) source.GetRowFields()->Add(f);
    source.GetColumnFields()->Clear();
    for (const char16_t* f : step.cols) source.GetColumnFields()->Add(f);
    if (source.GetValueFieldDefs()->GetCount() == 0) AddValue(&source, u"X", svtSumEh);
    source.PivotDataStructEndUpdate();
  };
  auto filter = [](TPivotDataSourceEh& source, const char16_t* hidden) {
    TPivotKeyValueStatesEh* states = source.GetPivotFields()->FindFieldByName(u"A")->GetKeyValueStates();
    for (Integer i = 0; i < states->GetCount(); ++i)
      states->GetState(i)->SetVisible(!hidden ||
                                      !VarSameValue(states->GetState(i)->GetKeyValue(), String(hidden)));
  };
  for (const bool totalsFirst : {false, true}) {
    TMemTableEh data(nullptr);
    Fill(data);
    TPivotDataSourceEh kept(nullptr);
    kept.SetDataSet(&data);
    kept.GetPivotFields()->RebuildPivotFields();
    TPivotGridArrayEh keptArray;
    keptArray.RowAggrBeforeData = totalsFirst;
    keptArray.SetPivotDataSource(&kept);
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.name) + (totalsFirst ? ", totals first" : ""));
      if (step.change) step.change(data);
      define(kept, step);
      if (step.change || &step == &steps.front()) kept.CreateAndFillSourceTable();
      filter(kept, step.hidden);
      kept.BuildPivotData();
      keptArray.RebuildGrid();

      TPivotDataSourceEh fresh(nullptr);
      fresh.SetDataSet(&data);
      fresh.GetPivotFields()->RebuildPivotFields();
      define(fresh, step);
      fresh.CreateAndFillSourceTable();
      filter(fresh, step.hidden);
      fresh.BuildPivotData();
      TPivotGridArrayEh freshArray;
      freshArray.RowAggrBeforeData = totalsFirst;
      freshArray.SetPivotDataSource(&fresh);
      freshArray.RebuildGrid();

      EXPECT_EQ(Result(kept), Result(fresh));
      for (auto table : {&TPivotDataSourceEh::ColsTable, &TPivotDataSourceEh::BaseColsTable}) {
        EXPECT_EQ((kept.*table)()->Records()->GetCount(), (fresh.*table)()->Records()->GetCount());
        for (Integer i = 0;
             i < std::min((kept.*table)()->Records()->GetCount(), (fresh.*table)()->Records()->GetCount());
             ++i)
          EXPECT_EQ((kept.*table)()->Records()->GetRec(i)->GetData().ToVector(),
                    (fresh.*table)()->Records()->GetRec(i)->GetData().ToVector())
              << i;
      }
      EXPECT_EQ(ArrayCells(keptArray), ArrayCells(freshArray));
    }
    ExpectResultEditShownThenBuiltOver(kept, keptArray);
  }
}

}  // namespace
