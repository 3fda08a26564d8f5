// The pivot data model against PostgreSQL over the demo database: the array over the shift records
// equals GROUP BY CUBE cell for cell, the calculators equal the SQL aggregates, and the date slices
// equal to_char and date_trunc over every day of 2020 to 2030.
#include <gtest/gtest.h>

#include <map>

#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/gridlib/pivot/PivotFixture.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

// Runs aggregates on the server and the same records through the pivot model, then compares the
// two answers. Build prepares a data source over an open query, each test adds the values it
// needs, and loading and building follow, with a grid array on top where shown cells are compared.
// Cells and cube rows meet through the text keys of KeyText, the calculators are read straight
// from the result table, and the date slices need no dataset at all. One test keeps its source and
// array through several builds and sets fresh ones beside them after each.
class PivotSqlTest : public AdoTest {
 protected:
  // Replaces any earlier source and stops short of loading: the caller still has to add values and
  // build. The pivot fields are made from the dataset before the axes name them.
  void Build(TDataSet* data, std::initializer_list<const char16_t*> rows,
             std::initializer_list<const char16_t*> cols) {
    source_ = std::make_unique<TPivotDataSourceEh>(nullptr);
    source_->SetDataSet(data);
    source_->GetPivotFields()->RebuildPivotFields();
    for (auto* r : rows) source_->GetRowFields()->Add(r);
    for (auto* c : cols) source_->GetColumnFields()->Add(c);
  }
  std::unique_ptr<TPivotDataSourceEh> source_;
};

// "12|2024-03-01" keys of a cube: the empty text for a totalled position.
std::string KeyText(const std::vector<Variant>& rowKey, const std::vector<Variant>& colKey) {
  // Only the last value of an axis key enters the text, which is the whole key as long as each
  // axis has one field. A worker's total over the months reads "12|" and the grand total "|",
  // matching the empty texts that coalesce gives the cube's totalled columns.
  auto text = [](const std::vector<Variant>& key) {
    if (key.empty()) return std::string();
    const Variant& v = key.back();
    // The pattern has to give the same text as the to_char pattern in the cube query, or no month
    // would be found.
    if (VarType(v) == varDate) return StringToUtf8(FormatDateTime(u"yyyy-mm-dd", v.AsDateTime()));
    return StringToUtf8(VarToStr(v));
  };
  return text(rowKey) + "|" + text(colKey);
}

// The quantity as the server's exact decimal (summed by the calculator) and as a double (the cells
// summed once and the totals rolled up from them).
TEST_F(PivotSqlTest, ShiftRecordsByWorkerAndMonthEqualTheCube) {
  TADOQuery* cube = Query(
      u"select coalesce(w_id::text, ''), coalesce(to_char(date_trunc('month', data), 'YYYY-MM-DD'), ''), "
      u"sum(kol_vo)::float8 from accounts_dep.smena group by cube(w_id, date_trunc('month', data))");
  cube->Open();
  std::map<std::string, double> expected;
  for (; !cube->GetEof(); cube->Next())
    expected[StringToUtf8(cube->GetFields()->GetField(0)->GetAsString()) + "|" +
             StringToUtf8(cube->GetFields()->GetField(1)->GetAsString())] =
        cube->GetFields()->GetField(2)->GetAsFloat();
  for (const char16_t* sql : {u"select w_id, data, kol_vo from accounts_dep.smena",
                              u"select w_id, data, kol_vo::float8 as kol_vo from accounts_dep.smena"}) {
    SCOPED_TRACE(StringToUtf8(sql));
    TADOQuery* data = Query(sql);
    data->Open();
    // With hardly any records the comparison below would pass without proving much.
    ASSERT_GT(data->GetRecordCount(), 10);
    Build(data, {u"w_id"}, {u"data.Month"});
    AddValue(source_.get(), u"kol_vo", svtSumEh);
    source_->LoadAndBuildPivotData();
    TPivotGridArrayEh array;
    array.SetPivotDataSource(source_.get());
    array.RebuildGrid();
    const auto cells = ShownDataCells(array);
    size_t filled = 0;
    for (const ShownCell& cell : cells) {
      const std::string key = KeyText(cell.RowKey, cell.ColKey);
      auto found = expected.find(key);
      // GROUP BY CUBE returns no row for a worker and month that never met, while the grid still
      // has a cell there. That cell must be Null, not zero.
      if (found == expected.end()) {
        EXPECT_TRUE(VarIsNull(cell.Value)) << key;
        continue;
      }
      ++filled;
      ASSERT_FALSE(VarIsNull(cell.Value)) << key;
      // The conversion lets one comparison serve both passes, whatever numeric type the cell
      // holds. The tolerance absorbs doubles being added in a different order.
      EXPECT_NEAR(VarAsType(cell.Value, varDouble).AsDouble(), found->second, 1e-6) << key;
    }
    // Every group of the cube has its cell: none is lost between the tables.
    EXPECT_EQ(filled, expected.size());
  }
}

// Over a query reopened with other rows, a data source and array that keep their tables and cells
// between builds answer what fresh ones answer: a worker gone, back again, the same rows read anew, the
// fields moved between the axes.
TEST_F(PivotSqlTest, ALaterBuildOverAReopenedQueryAnswersWhatAFreshOneAnswers) {
  const String all = u"select w_id, data, kol_vo::float8 as kol_vo from accounts_dep.smena";
  // Taken from the table itself, so excluding this worker really removes records.
  const String someone = Scalar(u"select min(w_id) from accounts_dep.smena");
  struct Step {
    const char* name;
    String sql;  // empty: the rows stay as loaded
    const char16_t *row, *col;
  };
  const std::vector<Step> steps = {
      {"every record", all, u"w_id", u"data.Month"},
      {"the same records read again", all, u"w_id", u"data.Month"},
      {"a worker gone", all + u" where w_id <> " + someone, u"w_id", u"data.Month"},
      {"the worker back", all, u"w_id", u"data.Month"},
      {"the axes swapped", String(), u"data.Month", u"w_id"},
      {"nothing changed", String(), u"data.Month", u"w_id"},
  };
  TADOQuery* data = Query(all);
  data->Open();
  // The axes start empty because each step defines them; the value is added once, since the steps
  // leave the values alone.
  Build(data, {}, {});
  AddValue(source_.get(), u"kol_vo", svtSumEh);
  TPivotGridArrayEh array;
  array.SetPivotDataSource(source_.get());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto define = [&](TPivotDataSourceEh& source) {
      // Clearing and refilling are bracketed as one update, as the emptied lists are only a state
      // between two definitions.
      source.PivotDataStructBeginUpdate();
      source.GetRowFields()->Clear();
      source.GetRowFields()->Add(step.row);
      source.GetColumnFields()->Clear();
      source.GetColumnFields()->Add(step.col);
      source.PivotDataStructEndUpdate();
    };
    if (!step.sql.empty()) {
      data->Close();
      data->SQL()->SetText(step.sql);
      data->Open();
    }
    define(*source_);
    // Records are reloaded only after the query was reopened. The last two steps skip this, so
    // they build from the base records already held.
    if (!step.sql.empty()) source_->CreateAndFillSourceTable();
    source_->BuildPivotData();
    array.RebuildGrid();

    TPivotDataSourceEh fresh(nullptr);
    fresh.SetDataSet(data);
    fresh.GetPivotFields()->RebuildPivotFields();
    define(fresh);
    AddValue(&fresh, u"kol_vo", svtSumEh);
    fresh.LoadAndBuildPivotData();
    TPivotGridArrayEh freshArray;
    freshArray.SetPivotDataSource(&fresh);
    freshArray.RebuildGrid();
    // Two nearly empty arrays would also be equal.
    ASSERT_GT(array.RowCount(), 3);
    EXPECT_EQ(ArrayCells(array), ArrayCells(freshArray));
  }
  // By now the source and array have been through all six builds.
  ExpectResultEditShownThenBuiltOver(*source_, array);
}

TEST_F(PivotSqlTest, CalculatorsEqualTheSqlAggregates) {
  // A worker with a single record makes a one-row group.
  TADOQuery* data =
      Query(u"select w_id, kol_vo::float8 as q from accounts_dep.smena union all select -1, 5.5");
  data->Open();
  Build(data, {u"w_id"}, {});
  // The order must match the aggregates in the SQL below, because results are paired by position.
  const TPivotValueTypeEh functions[] = {svtSumEh,           svtCountEh, svtAvgEh,    svtMaxEh, svtMinEh,
                                         svtCountDistinctEh, svtStDevEh, svtStDevpEh, svtVarEh, svtVarpEh};
  for (TPivotValueTypeEh f : functions) AddValue(source_.get(), u"q", f);
  source_->LoadAndBuildPivotData();

  TADOQuery* sql = Query(
      u"select w_id, sum(q), count(q), avg(q), max(q), min(q), count(distinct q), stddev_samp(q), "
      u"stddev_pop(q), "
      u"var_samp(q), var_pop(q) from (select w_id, kol_vo::float8 as q from accounts_dep.smena union all "
      u"select -1, 5.5) s group by w_id");
  sql->Open();
  std::map<Integer, std::vector<Variant>> expected;
  for (; !sql->GetEof(); sql->Next()) {
    std::vector<Variant> row;
    for (int i = 1; i <= 10; ++i) row.push_back(sql->GetFields()->GetField(i)->GetValue());
    expected[sql->GetFields()->GetField(0)->GetAsInteger()] = row;
  }
  // Lines of the worker total: the worker set, the column placeholder totalled.
  TRecordsListEh* results = source_->ResultAggrTable()->Records();
  size_t compared = 0;
  for (Integer i = 0; i < results->GetCount(); ++i) {
    const auto line = results->GetRec(i)->GetData().ToVector();
    // Lines totalled over all workers are skipped: the SQL groups by worker and has no such row.
    if (VarIsEmptyOrNull(line[0]) || !VarIsEmpty(line[1])) continue;
    // A worker the server does not know makes at() throw; the count after the loop catches the
    // opposite case, a worker missing from the pivot.
    const auto& sqlRow = expected.at(line[0].AsInteger());
    ++compared;
    for (size_t f = 0; f < 10; ++f) {
      SCOPED_TRACE(StringToUtf8(PivotFunctionShortNameEh(functions[f])) + " of worker " +
                   StringToUtf8(VarToStr(line[0])));
      // Two key places precede the values, so the average, function 2, is line[4] here and field 3
      // of the SQL row, stored as sqlRow[2].
      const Variant& ours = line[2 + f];
      if (VarIsNull(sqlRow[f])) {
        EXPECT_TRUE(VarIsNull(ours));
        continue;
      }
      ASSERT_FALSE(VarIsNull(ours));
      EXPECT_NEAR(VarAsType(ours, varDouble).AsDouble(), VarAsType(sqlRow[f], varDouble).AsDouble(), 1e-7);
    }
  }
  EXPECT_EQ(compared, expected.size());
  // Index 6 is stddev_samp, which is Null for a single record. This proves that the added worker
  // -1 did exercise the Null branch.
  EXPECT_TRUE(VarIsNull(expected.at(-1)[6]));
}

TEST_F(PivotSqlTest, DateSlicesEqualTheServersCalendar) {
  // IYYY goes with IW because the ISO week may belong to the neighbouring year: 2021-01-01 falls
  // in 2020/53.
  TADOQuery* days = Query(
      u"select d::timestamp, to_char(d, 'IYYY/IW'), date_trunc('quarter', d), date_trunc('month', d), "
      u"date_trunc('year', d) from generate_series('2020-01-01'::date, '2030-12-31'::date, '1 day') d");
  days->Open();
  TPivotDataSourceEh source(nullptr);
  TPivotFieldEh* week = AddPivotField(&source, u"D.Week", u"D", dtslWeekEh);
  week->SetDisplayFormat(PivotSliceLevelDisplayFormatEh(dtslWeekEh));
  // The week label is expected with the separator of the current format settings, so the server's
  // slash is replaced by it before comparing.
  const String separator(1, FormatSettings.DateSeparator);
  Integer compared = 0;
  // Differences are collected so that one wrong rule gives a single failure with a count, not
  // thousands.
  std::vector<std::string> mismatches;
  for (; !days->GetEof(); days->Next(), ++compared) {
    const TDateTime day = days->GetFields()->GetField(0)->GetAsDateTime();
    const String label = week->ValueAsDispayText(week->SliceValue(Variant::FromDate(day)));
    const String server =
        StringReplace(days->GetFields()->GetField(1)->GetAsString(), u"/", separator, {rfReplaceAll});
    if (label != server) mismatches.push_back(StringToUtf8(label + u" " + server));
    // Same order as the date_trunc columns, which start at field 2: the month, index 1, is field
    // 3.
    const TFieldDateTimeSliceLevelEh levels[] = {dtslQuarterEh, dtslMonthEh, dtslYearEh};
    for (int i = 0; i < 3; ++i)
      if (PivotSliceDateTimeEh(day, levels[i]) != days->GetFields()->GetField(2 + i)->GetAsDateTime())
        mismatches.push_back(StringToUtf8(DateToStr(day)) + " level " + std::to_string(levels[i]));
  }
  // Eleven years with three leap days make 4018 days.
  EXPECT_GT(compared, 4000);
  // The streamed text is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " first: " << mismatches.front();
}

}  // namespace
