// A pivot of a million records, two row fields by two column fields, Sum with totals: the pivot data
// source's build and cell array against pandas computing the same sums (every cell of the two-by-two
// table with the subtotals of each outer key and the grand totals, on both axes) and PostgreSQL's
// GROUP BY GROUPING SETS over the same rows (the nine sets the pivot shows: rows a, b by columns c,
// d with their subtotals and totals), in one run; pandas keeping its grouping between pivots as ours
// keeps its ranks, and numpy's sums over cached group codes, the floor; and the wait for the first pivot
// (loading the source table, refreshing the key value states, the first build) against pandas reading
// the rows and computing the same.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/BenchShell.h"
#include "bench/BenchSize.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/SourceDir.h"

namespace {

const int kRows = BenchSize(1000000);

struct Row {
  std::string a;
  int b, c, d;
  double x;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> result;
    std::mt19937 random(52);
    for (int i = 0; i < kRows; ++i)
      result.push_back({"w" + std::to_string(random() % 50), static_cast<int>(random() % 20),
                        static_cast<int>(random() % 12), static_cast<int>(random() % 5),
                        static_cast<double>(random() % 10000) / 100});
    return result;
  }();
  return rows;
}

std::string Run(const std::string& command) { return RunShellCommand(command); }

std::string CsvPath() {
  static const std::string path = [] {
    std::string p = BenchScratch() + "/pivot_rows.csv";
    std::ofstream out(p);
    out << "a,b,c,d,x\n";
    for (const Row& r : Rows()) out << r.a << ',' << r.b << ',' << r.c << ',' << r.d << ',' << r.x << '\n';
    return p;
  }();
  return path;
}

void FillRowsTable(TMemTableEh& table) {
  table.GetFieldDefs()->Add(u"a", ftWideString, 20);
  table.GetFieldDefs()->Add(u"b", ftInteger);
  table.GetFieldDefs()->Add(u"c", ftInteger);
  table.GetFieldDefs()->Add(u"d", ftInteger);
  table.GetFieldDefs()->Add(u"x", ftFloat);
  table.CreateDataSet();
  table.DisableControls();
  for (const Row& r : Rows()) table.AppendRecord({Utf8ToString(r.a), r.b, r.c, r.d, r.x});
  table.EnableControls();
}

void DefinePivot(TPivotDataSourceEh& source, TMemTableEh& table) {
  source.SetDataSet(&table);
  source.GetPivotFields()->RebuildPivotFields();
  source.GetRowFields()->Add(u"a");
  source.GetRowFields()->Add(u"b");
  source.GetColumnFields()->Add(u"c");
  source.GetColumnFields()->Add(u"d");
  TPivotFieldValueInfoEh* value = source.GetValueFieldDefs()->Add();
  value->SetPivotFieldName(u"x");
  value->SetSumFunction(svtSumEh);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What a user waits for: the dataset's rows into the source table, the key value states, the first
// build with its cell array; each phase is a counter (seconds, the last iteration's).
void BM_PivotLoadKeyStatesFirstBuild(benchmark::State& state) {
  TMemTableEh table(nullptr);
  FillRowsTable(table);
  double load = 0, keys = 0, build = 0;
  for (auto _ : state) {
    TPivotDataSourceEh source(nullptr);
    DefinePivot(source, table);
    // The source's own step times (milliseconds) split the load from the key states.
    source.OnLogTimeMetric = [&](TObject*, const String& name, Cardinal ms) {
      if (name == u"  FillSourceTable") load = ms / 1000.0;
      if (name == u"  UpdateKeyValueStates") keys = ms / 1000.0;
    };
    const auto start = std::chrono::steady_clock::now();
    source.CreateAndFillSourceTable();
    const auto step = std::chrono::steady_clock::now();
    TPivotGridArrayEh array;
    array.SetPivotDataSource(&source);
    source.BuildPivotData();
    array.RebuildGrid();
    build = Seconds(step);
    state.SetIterationTime(Seconds(start));
  }
  state.counters["load_s"] = load;
  state.counters["keys_s"] = keys;
  state.counters["build_s"] = build;
}
BENCHMARK(BM_PivotLoadKeyStatesFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The pandas peer's pivot: the sums of every (a, b) by (c, d) cell laid out as a table, and the same
// sums over the outer key alone and over nothing on each axis (the pivot's subtotals and grand totals:
// pivot_table's margins give only the grand ones), each level summed from the finest groups.
const char* const kPandasPivot =
    "import sys, time, numpy as np, pandas as pd\n"
    "def pivot(df):\n"
    "    return pivot_grouped(df.groupby(['a','b','c','d'])['x'])\n"
    "def pivot_grouped(grouped):\n"
    "    fine = grouped.sum()\n"
    "    sums = {}\n"
    "    for r in (['a','b'], ['a'], []):\n"
    "        for c in (['c','d'], ['c'], []):\n"
    "            keys = r + c\n"
    "            sums[len(r), len(c)] = fine.groupby(level=keys).sum() if keys else fine.sum()\n"
    "    return sums[2, 2].unstack(['c','d']), sums\n";

// Debian's python runs the script over the rows' CSV file; what it printed.
std::string RunPandas(const std::string& script) {
  const std::string scriptPath = BenchScratch() + "/pivot.py";
  std::ofstream(scriptPath) << script;
  const std::string output = Run("/usr/bin/python3 " + scriptPath + " " + CsvPath());
  std::remove(scriptPath.c_str());
  return output;
}

// pandas reads the CSV of the same rows and pivots them, both timed by the script itself.
void BM_PandasReadCsvAndPivotTable(benchmark::State& state) {
  const std::string script = std::string(kPandasPivot) +
                             "for _ in range(3):\n"
                             "    t = time.perf_counter()\n"
                             "    df = pd.read_csv(sys.argv[1])\n"
                             "    r = time.perf_counter() - t\n"
                             "    p = pivot(df)\n"
                             "    print(time.perf_counter() - t, r)\n";
  const std::string output = RunPandas(script);
  size_t pos = 0;
  double read = 0;
  for (auto _ : state) {
    const size_t end = output.find('\n', pos);
    const std::string line = output.substr(pos, end - pos);
    const size_t space = line.find(' ');
    state.SetIterationTime(std::stod(line.substr(0, space)));
    read = std::stod(line.substr(space + 1));
    pos = end + 1;
  }
  state.counters["read_s"] = read;
}
BENCHMARK(BM_PandasReadCsvAndPivotTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Each later build over the loaded source table.
void BM_PivotDataSourceBuildAndArray(benchmark::State& state) {
  TMemTableEh table(nullptr);
  FillRowsTable(table);
  TPivotDataSourceEh source(nullptr);
  DefinePivot(source, table);
  source.CreateAndFillSourceTable();
  TPivotGridArrayEh array;
  array.SetPivotDataSource(&source);
  // The first build, which ranks the loaded rows, is the other benchmark's.
  source.BuildPivotData();
  array.RebuildGrid();
  for (auto _ : state) {
    source.BuildPivotData();
    array.RebuildGrid();
  }
  state.counters["cells"] = static_cast<double>(array.ColCount()) * array.RowCount();
}
BENCHMARK(BM_PivotDataSourceBuildAndArray)->Unit(benchmark::kMillisecond)->Iterations(3);

// pandas reads the rows once and pivots them twice untimed, so that its code, caches and allocator are
// warm as ours are on a later build; then the pivot with its subtotals is timed, by the script itself.
void BM_PandasPivotWithSubtotals(benchmark::State& state) {
  const std::string script = std::string(kPandasPivot) +
                             "df = pd.read_csv(sys.argv[1])\n"
                             "for _ in range(2):\n"
                             "    pivot(df)\n"
                             "for _ in range(3):\n"
                             "    t = time.perf_counter()\n"
                             "    p = pivot(df)\n"
                             "    print(time.perf_counter() - t)\n";
  const std::string output = RunPandas(script);
  size_t pos = 0;
  for (auto _ : state) {
    const size_t end = output.find('\n', pos);
    state.SetIterationTime(std::stod(output.substr(pos, end - pos)));
    pos = end + 1;
  }
}
BENCHMARK(BM_PandasPivotWithSubtotals)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Times printed by a script, one a line, as the iterations' times.
void TimesFromScript(benchmark::State& state, const std::string& output) {
  size_t pos = 0;
  for (auto _ : state) {
    const size_t end = output.find('\n', pos);
    state.SetIterationTime(std::stod(output.substr(pos, end - pos)));
    pos = end + 1;
  }
}

// pandas keeping its grouping between pivots, as ours keeps each record's ranks between builds: the
// GroupBy of the four keys is made once (its codes cached by the first, untimed, sums), then each
// pivot sums by it and rolls up and lays out as above.
void BM_PandasKeptGroupByPivot(benchmark::State& state) {
  const std::string script = std::string(kPandasPivot) +
                             "df = pd.read_csv(sys.argv[1])\n"
                             "grouped = df.groupby(['a','b','c','d'])['x']\n"
                             "for _ in range(2):\n"
                             "    pivot_grouped(grouped)\n"
                             "for _ in range(3):\n"
                             "    t = time.perf_counter()\n"
                             "    p = pivot_grouped(grouped)\n"
                             "    print(time.perf_counter() - t)\n";
  TimesFromScript(state, RunPandas(script));
}
BENCHMARK(BM_PandasKeptGroupByPivot)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The floor: numpy with each record's finest group code cached, one weighted bincount into the dense
// a x b x c x d array and the eight roll-ups summed from it.
void BM_NumpyCachedCodesFloor(benchmark::State& state) {
  const std::string script = std::string(kPandasPivot) +
                             "df = pd.read_csv(sys.argv[1])\n"
                             "codes, shape = 0, []\n"
                             "for k in ('a','b','c','d'):\n"
                             "    c, u = pd.factorize(df[k], sort=True)\n"
                             "    codes = codes * len(u) + c\n"
                             "    shape.append(len(u))\n"
                             "x = df['x'].to_numpy()\n"
                             "size = int(np.prod(shape))\n"
                             "def sums():\n"
                             "    fine = np.bincount(codes, weights=x, minlength=size).reshape(shape)\n"
                             "    out = {}\n"
                             "    for r in ((), (1,), (0, 1)):\n"
                             "        for c in ((), (3,), (2, 3)):\n"
                             "            out[r + c] = fine.sum(axis=r + c) if r + c else fine\n"
                             "    return out\n"
                             "for _ in range(2):\n"
                             "    sums()\n"
                             "for _ in range(3):\n"
                             "    t = time.perf_counter()\n"
                             "    s = sums()\n"
                             "    print(time.perf_counter() - t)\n";
  TimesFromScript(state, RunPandas(script));
}
BENCHMARK(BM_NumpyCachedCodesFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The sums the pivot shows and no more: every (a, b) by (c, d) cell, the subtotals over a and over c on
// each axis and the grand totals (CUBE would add the sets without a or c and make 16).
void BM_PostgresGroupingSets(benchmark::State& state) {
  const ScratchDatabase scratch("bench_pivot");
  const std::string& database = scratch.Name();
  const std::string db = std::string(KivSourceDir()) + "/db/";
  auto psql = [&](const std::string& sql) {
    Run("bash -c \". " + db + "lib.sh && kiv_psql -d " + database + " -c \\\"" + sql + "\\\"\"");
  };
  psql("DROP TABLE IF EXISTS bench_rows");
  psql("CREATE TABLE bench_rows(a text, b integer, c integer, d integer, x float8)");
  psql("\\\\copy bench_rows from '" + CsvPath() + "' csv header");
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
    String groups;
    for (auto _ : state) {
      TADOQuery query(nullptr);
      query.SetConnection(&connection);
      query.SQL()->SetText(
          u"SELECT count(*) FROM (SELECT a, b, c, d, sum(x) FROM bench_rows GROUP BY GROUPING SETS "
          u"((a, b, c, d), (a, b, c), (a, b), (a, c, d), (a, c), (a), (c, d), (c), ())) s");
      query.Open();
      groups = query.GetFields()->GetField(0)->GetAsString();
    }
    state.counters["groups"] = StrToFloat(groups);
  }
}
BENCHMARK(BM_PostgresGroupingSets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
