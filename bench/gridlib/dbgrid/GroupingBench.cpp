// The data grid's grouping of 10^6 in-memory records on two levels with a Sum footer, against
// PostgreSQL's GROUP BY ROLLUP of the same rows and against a tree list built by hand from the same
// table, in one run; and what one record costs afterwards: the regroup of a record whose key changed,
// and an Edit/Post of a key field with the grouping on and off. Those put each changed key back, untimed,
// so that interleaved with them the grouping and its peers still group the same rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchShell.h"
#include "bench/BenchSize.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/MemTableDataEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/SourceDir.h"

namespace {

const int kGroupRows = BenchSize(1000000);

// Fifty warehouses by twenty items, amounts in hundredths.
struct GroupRow {
  std::string a;
  int b;
  double x;
};

const std::vector<GroupRow>& GroupRows() {
  static const std::vector<GroupRow> rows = [] {
    std::vector<GroupRow> result;
    result.reserve(kGroupRows);
    std::mt19937 random(47);
    for (int i = 0; i < kGroupRows; ++i)
      result.push_back({"w" + std::to_string(random() % 50), static_cast<int>(random() % 20),
                        static_cast<double>(random() % 100000) / 100});
    return result;
  }();
  return rows;
}

std::string Run(const std::string& command) { return RunShellCommand(command); }

struct GroupedGrid {
  std::unique_ptr<TForm> form;
  TMemTableEh* table = nullptr;
  TDBGridEh* grid = nullptr;
  TDBGridEhDataGroupsEh* groups = nullptr;

  GroupedGrid() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    InitializeMemTableEh();
    form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, 640, 400);
    table = new TMemTableEh(form.get());
    table->GetFieldDefs()->Add(u"A", ftWideString, 20);
    table->GetFieldDefs()->Add(u"B", ftInteger);
    table->GetFieldDefs()->Add(u"X", ftFloat);
    table->CreateDataSet();
    TRecordsListEh* list = table->GetMemTableData()->GetRecordsList();
    for (const GroupRow& r : GroupRows()) {
      TMemoryRecordEh* rec = list->NewRecord();
      rec->SetDataValue(0, dvvValueEh, Variant(Utf8ToString(r.a)));
      rec->SetDataValue(1, dvvValueEh, Variant(r.b));
      rec->SetDataValue(2, dvvValueEh, Variant(r.x));
      list->AddRecord(rec);
    }
    table->First();
    auto* source = new TDataSource(form.get());
    source->SetDataSet(table);
    grid = new TDBGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    grid->SetDataSource(source);
    form->Show();
    Application->ProcessMessages();
    groups = grid->GetDataGrouping();
    TGridDataGroupFooterEh* footer = groups->GetFooters()->Add();
    footer->SetVisible(true);
    footer->GetColumnItems()->GetItem(Column(u"X")->GetIndex())->SetValueType(gfvSumEh);
    TGridDataGroupLevelsEh* levels = groups->GetGroupLevels();
    levels->BeginUpdate();
    static_cast<TDBGridEhDataGroupLevelEh*>(levels->Add())->SetColumn(Column(u"A"));
    static_cast<TDBGridEhDataGroupLevelEh*>(levels->Add())->SetColumn(Column(u"B"));
    levels->EndUpdate();
  }
  TColumnEh* Column(const char16_t* field) {
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
      if (grid->GetColumns()->GetColumn(i)->GetFieldName() == field) return grid->GetColumns()->GetColumn(i);
    return nullptr;
  }
  // The grand total's Sum footer.
  double GrandSum() {
    TGroupDataTreeNodeEh* root = groups->GetGroupDataTree()->GetRootNode();
    return root->GetFooterItem(0)->GetFooterValues(Column(u"X")->GetIndex()).AsDouble();
  }
  Integer Groups() {
    TGroupDataTreeNodeEh* root = groups->GetGroupDataTree()->GetRootNode();
    Integer count = root->GetDataCount();
    for (Integer i = 0; i < root->GetDataCount(); ++i) count += root->GetDataItem(i)->GetDataCount();
    return count;
  }
};

GroupedGrid& SharedGroupedGrid() {
  static auto* grid = new GroupedGrid();
  return *grid;
}

// The grouping switched on: every record read, placed in its two groups, the footers summed.
void BM_GroupingTwoLevelsSum(benchmark::State& state) {
  GroupedGrid& g = SharedGroupedGrid();
  for (auto _ : state) {
    state.PauseTiming();
    g.groups->SetActive(false);
    state.ResumeTiming();
    g.groups->SetActive(true);
  }
  state.counters["groups"] = static_cast<double>(g.Groups());
  state.counters["sum"] = g.GrandSum();
}
BENCHMARK(BM_GroupingTwoLevelsSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The least the same grouping can cost over the same table: the records read one by one through the
// typed reads (no text copied but a new group's name), each group found in a hash table (the first
// level by a view of the stored text), a tree node made for each group, the record's row number kept in
// its group's list (a node a record cost the allocator five times the grouping itself), the sums kept
// in the groups; the first level's groups are put in order once at the end, as the grid shows them.
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>()(text); }
};
struct SecondGroup {
  TBaseTreeNodeEh* node = nullptr;
  double sum = 0;
  std::vector<Integer> rows;
};
struct FirstGroup {
  TBaseTreeNodeEh* node = nullptr;
  double sum = 0;
  std::unordered_map<Int64, SecondGroup> second;
};

void BM_TreeListByHand(benchmark::State& state) {
  GroupedGrid& g = SharedGroupedGrid();
  g.groups->SetActive(false);
  IMemTableEh* mt = g.grid->GetIntMemTable();
  TField* a = g.table->FieldByName(u"A");
  TField* b = g.table->FieldByName(u"B");
  TField* x = g.table->FieldByName(u"X");
  double total = 0;
  size_t groups = 0;
  std::vector<Char> scratch;
  for (auto _ : state) {
    TTreeListEh tree(TBaseTreeNodeEh::StaticClass());
    std::unordered_map<String, FirstGroup, ViewHash, std::equal_to<>> first;
    total = 0;
    for (Integer r = 0; r < mt->InstantReadRowCount(); ++r) {
      mt->InstantReadEnter(r);
      std::u16string_view ka;
      Int64 kb = 0;
      double v = 0;
      a->ReadText(ka, scratch);
      b->ReadInteger(kb);
      x->ReadNumber(v);
      auto top = first.find(ka);
      if (top == first.end()) {
        top = first.emplace(String(ka), FirstGroup()).first;
        top->second.node = tree.AddChild(top->first, nullptr, nullptr);
      }
      mt->InstantReadLeave();
      SecondGroup& second = top->second.second[kb];
      if (!second.node)
        second.node = tree.AddChild(IntToStr(static_cast<Integer>(kb)), top->second.node, nullptr);
      second.rows.push_back(r);
      second.sum += v;
      top->second.sum += v;
      total += v;
    }
    std::vector<const String*> order;
    groups = 0;
    for (const auto& [name, group] : first) {
      order.push_back(&name);
      groups += 1 + group.second.size();
    }
    std::sort(order.begin(), order.end(), [](const String* l, const String* r) { return *l < *r; });
    benchmark::DoNotOptimize(order.data());
    benchmark::DoNotOptimize(total);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["sum"] = total;
  g.groups->SetActive(true);
}
BENCHMARK(BM_TreeListByHand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostgresGroupByRollup(benchmark::State& state) {
  const ScratchDatabase scratch("bench_grouping");
  const std::string& database = scratch.Name();
  const std::string db = std::string(KivSourceDir()) + "/db/";
  const std::string csv = "/tmp/grouping_bench_rows_" + std::to_string(getpid()) + ".csv";
  {
    std::ofstream out(csv);
    out.precision(17);
    out << "a,b,x\n";
    for (const GroupRow& r : GroupRows()) out << r.a << ',' << r.b << ',' << r.x << '\n';
  }
  auto psql = [&](const std::string& sql) {
    Run("bash -c \". " + db + "lib.sh && kiv_psql -d " + database + " -c \\\"" + sql + "\\\"\"");
  };
  psql("DROP TABLE IF EXISTS bench_rows");
  psql("CREATE TABLE bench_rows(a text, b integer, x float8)");
  psql("\\\\copy bench_rows from '" + csv + "' csv header");
  std::remove(csv.c_str());
  psql("ANALYZE bench_rows");
  psql("GRANT SELECT ON bench_rows TO sys");
  {
    TADOConnection connection(nullptr);
    connection.SetLoginPrompt(false);
    connection.SetConnectionString(u"DRIVER={PostgreSQL UNICODE};DATABASE=" + Utf8ToString(database) +
                                   u";SERVER=localhost;PORT=" + Utf8ToString(KivServerPort()) +
                                   u";UID=sys;PWD=" + Utf8ToString(DemoPassword("sys")) + u";");
    connection.Open();
    connection.Execute(u"SET work_mem = '1GB'");
    Integer groups = 0;
    double total = 0;
    // Every group row is fetched, as the grid holds every group.
    for (auto _ : state) {
      TADOQuery query(nullptr);
      query.SetConnection(&connection);
      query.SQL()->SetText(u"SELECT a, b, sum(x) FROM bench_rows GROUP BY ROLLUP(a, b)");
      query.Open();
      groups = 0;
      for (; !query.Eof(); query.Next()) {
        if (query.GetFields()->GetField(0)->IsNull())
          total = query.GetFields()->GetField(2)->GetAsFloat();
        else
          ++groups;
      }
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["sum"] = total;
  }
}
BENCHMARK(BM_PostgresGroupByRollup)->Unit(benchmark::kMillisecond)->Iterations(3);

// One record's key changes under the tree (its stored value, no events), then the tree places it
// anew: out of its groups, into others, the footers of both paths refreshed.
void BM_RegroupOneChangedRecord(benchmark::State& state) {
  GroupedGrid& g = SharedGroupedGrid();
  g.groups->SetActive(true);
  TGridGroupDataTreeEh* tree = g.groups->GetGroupDataTree();
  TRecordsListEh* list = g.table->GetMemTableData()->GetRecordsList();
  std::mt19937 random(7);
  for (auto _ : state) {
    state.PauseTiming();
    const auto row = static_cast<Integer>(random() % kGroupRows);
    TMemoryRecordEh* rec = list->GetRec(row);
    const Variant old = rec->GetDataValue(1, dvvValueEh);
    rec->SetDataValue(1, dvvValueEh, Variant(static_cast<Integer>(random() % 25)));
    state.ResumeTiming();
    tree->RecordChanged(row);
    // The shared table goes back to the rows the other benchmarks and their peers group, untimed.
    state.PauseTiming();
    rec->SetDataValue(1, dvvValueEh, old);
    tree->RecordChanged(row);
    state.ResumeTiming();
  }
  state.counters["sum"] = g.GrandSum();
}
BENCHMARK(BM_RegroupOneChangedRecord)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A user's edit of a grouping key: Edit, the new value, Post, with the grid following.
void RunEditPost(benchmark::State& state, bool grouped) {
  GroupedGrid& g = SharedGroupedGrid();
  g.groups->SetActive(grouped);
  std::mt19937 random(11);
  TField* b = g.table->FieldByName(u"B");
  for (auto _ : state) {
    state.PauseTiming();
    g.table->SetRecNo(static_cast<Integer>(random() % kGroupRows) + 1);
    const auto value = static_cast<Integer>(random() % 25);
    const Variant old = b->GetValue();
    state.ResumeTiming();
    g.table->Edit();
    b->SetAsInteger(value);
    g.table->Post();
    // Back to the rows the other benchmarks and their peers group, untimed.
    state.PauseTiming();
    g.table->Edit();
    b->SetValue(old);
    g.table->Post();
    state.ResumeTiming();
  }
  g.groups->SetActive(true);
}

void BM_EditPostGrouped(benchmark::State& state) { RunEditPost(state, true); }
BENCHMARK(BM_EditPostGrouped)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_EditPostUngrouped(benchmark::State& state) { RunEditPost(state, false); }
BENCHMARK(BM_EditPostUngrouped)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
