// Report expressions per evaluation once prepared, beside the same work written by hand: a conditional
// text from two fields, a text field joined with a number, and SUM over a million records. The replaced
// global operator new counts the heap allocations, reported per evaluation (allocs/eval) and per record
// (allocs/record).
#include <benchmark/benchmark.h>

#include <memory>

#include "AllocationCounter.h"
#include "bench/BenchSize.h"
#include "platform/classes/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "reportlib/engine/QREvaluator.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

const int kRecords = BenchSize(1'000'000);

// Two integer columns; the conditional text reads row 0 (A = 7, B = 12345).
struct TFixture {
  explicit TFixture(int rows) : data(nullptr) {
    data.SetName(u"Lines");
    data.GetFieldDefs()->Add(u"A", ftInteger);
    data.GetFieldDefs()->Add(u"B", ftInteger);
    data.AddRow({Variant(7), Variant(12345)});
    for (int i = 1; i < rows; ++i) data.AddRow({Variant(i % 100 - 50), Variant(i)});
    data.Open();
    dataSets.Add(&data);
  }
  TTestDataSet data;
  TList dataSets;
};

TFixture& Small() {
  static TFixture fixture(1);
  return fixture;
}

TFixture& Large() {
  static TFixture fixture(kRecords);
  return fixture;
}

void ReportAllocations(benchmark::State& state, long long before, const char* name, double per) {
  state.counters[name] = static_cast<double>(AllocationCount() - before) / per;
}

// One evaluation per iteration into a result whose strings keep their room; the text must come out.
void EvaluateEach(benchmark::State& state, TTestDataSet& data, TList& dataSets, const Char* expression,
                  const Char* expected) {
  data.First();
  TQREvaluator e;
  e.SetDataSets(&dataSets);
  e.Prepare(expression);
  TQREvResult result;
  e.Value(result);  // the strings take their room once
  const long long before = AllocationCount();
  for (auto _ : state) {
    e.Value(result);
    benchmark::DoNotOptimize(result.StringVal.data());
  }
  ReportAllocations(state, before, "allocs/eval", static_cast<double>(state.iterations()));
  if (result.StringVal != expected) state.SkipWithError("wrong result");
}

// The peer: the same text made by hand once per iteration, checked as the expression's is.
template <class Make>
void MakeEach(benchmark::State& state, TTestDataSet& data, const Char* expected, Make make) {
  data.First();
  String text;
  const long long before = AllocationCount();
  for (auto _ : state) {
    text = make();
    benchmark::DoNotOptimize(text.data());
  }
  ReportAllocations(state, before, "allocs/eval", static_cast<double>(state.iterations()));
  if (text != expected) state.SkipWithError("wrong result");
}

void BM_IfStrExpression(benchmark::State& state) {
  EvaluateEach(state, Small().data, Small().dataSets, u"IF([A] > 0, STR([B]) + 'x', '')", u"12345x");
}
BENCHMARK(BM_IfStrExpression);

// The value handed back by copy, as report controls read it.
void BM_IfStrExpressionByValue(benchmark::State& state) {
  TFixture& f = Small();
  f.data.First();
  TQREvaluator e;
  e.SetDataSets(&f.dataSets);
  e.Prepare(u"IF([A] > 0, STR([B]) + 'x', '')");
  e.Value();
  const long long before = AllocationCount();
  for (auto _ : state) benchmark::DoNotOptimize(e.Value());
  ReportAllocations(state, before, "allocs/eval", static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IfStrExpressionByValue);

// The peer: the same text computed by hand from the same fields.
void BM_IfStrByHand(benchmark::State& state) {
  TFixture& f = Small();
  TField* a = f.data.FieldByName(u"A");
  TField* b = f.data.FieldByName(u"B");
  MakeEach(state, f.data, u"12345x", [&] {
    return a->GetAsLargeInt() > 0 ? IntToStr(static_cast<long long>(b->GetAsLargeInt())) + u"x" : String();
  });
}
BENCHMARK(BM_IfStrByHand);

// A text field longer than a short string holds, joined with a number. The expression reads the field
// into the result's own text; the one allocation per evaluation left is the test dataset's, which makes
// a string of the Variant it stores (by hand it is one of four, GetAsString's buffer and string among
// them).
struct TTextFixture {
  TTextFixture() : data(nullptr) {
    data.SetName(u"Items");
    data.GetFieldDefs()->Add(u"N", ftWideString, 40);
    data.GetFieldDefs()->Add(u"B", ftInteger);
    data.AddRow({Variant(u"Гайка шестигранная М8"), Variant(12345)});
    data.Open();
    dataSets.Add(&data);
  }
  TTestDataSet data;
  TList dataSets;
};

TTextFixture& Text() {
  static TTextFixture fixture;
  return fixture;
}

void BM_TextFieldExpression(benchmark::State& state) {
  EvaluateEach(state, Text().data, Text().dataSets, u"[N] + ' ' + STR([B])", u"Гайка шестигранная М8 12345");
}
BENCHMARK(BM_TextFieldExpression);

void BM_TextFieldByHand(benchmark::State& state) {
  TTextFixture& f = Text();
  TField* n = f.data.FieldByName(u"N");
  TField* b = f.data.FieldByName(u"B");
  MakeEach(state, f.data, u"Гайка шестигранная М8 12345",
           [&] { return n->GetAsString() + u" " + IntToStr(static_cast<long long>(b->GetAsLargeInt())); });
}
BENCHMARK(BM_TextFieldByHand);

// SUM over the million records: the aggregate pass per record with the dataset moving on.
void BM_SumAggregation(benchmark::State& state) {
  TFixture& f = Large();
  TQREvaluator e;
  e.SetDataSets(&f.dataSets);
  e.Prepare(u"SUM([A])");
  long long perRecord = 0;
  for (auto _ : state) {
    e.Reset();
    f.data.First();
    const long long before = AllocationCount();
    while (!f.data.Eof()) {
      e.DoAggregate();
      f.data.Next();
    }
    perRecord += AllocationCount() - before;
    benchmark::DoNotOptimize(e.Value());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["allocs/record"] =
      static_cast<double>(perRecord) / (static_cast<double>(state.iterations()) * kRecords);
  state.counters["ns/record"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SumAggregation)->Unit(benchmark::kMillisecond);

// The peer: the same total read from the field by hand over the same records.
void BM_SumByHand(benchmark::State& state) {
  TFixture& f = Large();
  TField* a = f.data.FieldByName(u"A");
  for (auto _ : state) {
    Int64 total = 0;
    f.data.First();
    while (!f.data.Eof()) {
      total += a->GetAsLargeInt();
      f.data.Next();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["ns/record"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SumByHand)->Unit(benchmark::kMillisecond);

// The evaluator's own share: one aggregate pass on a record that stays current.
void BM_SumPassOnly(benchmark::State& state) {
  TFixture& f = Small();
  f.data.First();
  TQREvaluator e;
  e.SetDataSets(&f.dataSets);
  e.Prepare(u"SUM([A])");
  e.DoAggregate();
  const long long before = AllocationCount();
  for (auto _ : state) e.DoAggregate();
  ReportAllocations(state, before, "allocs/eval", static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SumPassOnly);

}  // namespace
