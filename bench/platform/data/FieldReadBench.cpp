// Reading a string, a float and an integer field of every record: through the Variant (GetAsVariant,
// as the filter and the export read today) against the typed reads (ReadText, ReadNumber,
// ReadInteger), over the same dataset in the same run, with the heap allocations per record.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/platform/CountingNew.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

constexpr int kRecords = 100000;

TTestDataSet* MakeTable(TComponent* owner) {
  auto* ds = new TTestDataSet(owner);
  ds->GetFieldDefs()->Add(u"ID", ftInteger);
  ds->GetFieldDefs()->Add(u"NAME", ftWideString, 60);
  ds->GetFieldDefs()->Add(u"AMOUNT", ftFloat);
  for (int i = 0; i < kRecords; ++i)
    ds->AddRow({Variant(i), Variant(u"Изделие номер " + IntToStr(i * 37 % 100000)), Variant(i * 0.5)});
  ds->Open();
  return ds;
}

template <class ReadRecord>
void Walk(benchmark::State& state, ReadRecord read) {
  TComponent owner(nullptr);
  TDataSet* ds = MakeTable(&owner);
  TField* id = ds->FieldByName(u"ID");
  TField* name = ds->FieldByName(u"NAME");
  TField* amount = ds->FieldByName(u"AMOUNT");
  long long allocations = 0;
  for (auto _ : state) {
    double sum = 0;
    size_t letters = 0;
    ds->First();
    for (int i = 0; i < kRecords; ++i) {
      // The reads' own allocations; moving to the next record has its own.
      const long long before = AllocationCount();
      read(id, name, amount, sum, letters);
      allocations += AllocationCount() - before;
      ds->Next();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(letters);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["read_allocs_per_record"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * kRecords);
}

void BM_FieldReadVariant(benchmark::State& state) {
  Walk(state, [](TField* id, TField* name, TField* amount, double& sum, size_t& letters) {
    sum += id->GetAsVariant().AsDouble() + amount->GetAsVariant().AsDouble();
    letters += name->GetAsVariant().AsString().size();
  });
}
BENCHMARK(BM_FieldReadVariant)->Unit(benchmark::kMillisecond);

void BM_FieldReadTyped(benchmark::State& state) {
  std::vector<Char> scratch;
  Walk(state, [&scratch](TField* id, TField* name, TField* amount, double& sum, size_t& letters) {
    Int64 key = 0;
    double value = 0;
    std::u16string_view text;
    if (id->ReadInteger(key)) sum += static_cast<double>(key);
    if (amount->ReadNumber(value)) sum += value;
    if (name->ReadText(text, scratch)) letters += text.size();
  });
}
BENCHMARK(BM_FieldReadTyped)->Unit(benchmark::kMillisecond);

}  // namespace
