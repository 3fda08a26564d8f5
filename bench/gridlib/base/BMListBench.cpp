// Selecting every record of a large dataset into the bookmark list, beside a plain walk of the same
// dataset (the floor that SelectAll cannot beat).
#include <benchmark/benchmark.h>

#include "bench/BenchSize.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Times marking every record of an in-memory dataset against simply stepping through it. Both
// benchmarks build their dataset before the timed loop, so only the selection or the walk is
// measured. The list class supplies the dataset that its base asks for through GetDataSet; it
// keeps a bare pointer and does not own it.
class TBenchBMList : public TBMListEh {
 public:
  explicit TBenchBMList(TDataSet* dataSet) : dataSet_(dataSet) {}
  TDataSet* GetDataSet() const override { return dataSet_; }

 private:
  TDataSet* dataSet_;
};

TTestDataSet* MakeDataSet(TComponent* owner, int rows) {
  auto* ds = new TTestDataSet(owner);
  ds->GetFieldDefs()->Add(u"ID", ftInteger);
  for (int i = 1; i <= rows; ++i) ds->AddRow({i});
  ds->Open();
  return ds;
}

void BM_SelectAll(benchmark::State& state) {
  TComponent owner(nullptr);
  TTestDataSet* ds = MakeDataSet(&owner, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new list for each iteration, so no pass starts with records already selected by the one
    // before.
    TBenchBMList list(ds);
    list.SetLinkActive(true);
    list.SelectAll();
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SelectAll)
    ->RangeMultiplier(10)
    ->Range(BenchSize(10000, 100), BenchSize(1000000, 1000))
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_WalkOnly(benchmark::State& state) {
  TComponent owner(nullptr);
  TTestDataSet* ds = MakeDataSet(&owner, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Integer count = 0;
    // First rewinds the cursor that the previous iteration left at the end. Taking a bookmark on
    // every row charges the walk for it too.
    for (ds->First(); !ds->GetEof(); ds->Next()) benchmark::DoNotOptimize(ds->GetBookmark()), ++count;
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_WalkOnly)
    ->RangeMultiplier(10)
    ->Range(BenchSize(10000, 100), BenchSize(1000000, 1000))
    ->Unit(benchmark::kMillisecond);

}  // namespace
