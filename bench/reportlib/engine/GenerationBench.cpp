// Generating a report of 5,000 records (a group by kind with its sum, one line of two field texts
// per record) beside its peer: the same pages drawn straight on the report printer by hand, one page
// of 55 lines after another, with each kind's heading and sum. The difference is what bands, groups and text
// layout cost. Both count the heap allocations per record (allocs/record). The report's bands and controls
// are opaque white by default; their boxes go on the page only where something is drawn already, as white on
// clean paper shows nothing. The transparent report draws what the peer draws.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "AllocationCounter.h"
#include "bench/BenchSize.h"
#include "bench/reportlib/engine/ReportFixture.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/engine/QRControllers.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRDataTexts.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

const int kRecords = BenchSize(5000, 100);

void ReportAllocationsPerRecord(benchmark::State& state, long long before) {
  state.counters["allocs/record"] =
      static_cast<double>(AllocationCount() - before) / (static_cast<double>(state.iterations()) * kRecords);
}

TReportFixture& Fixture() {
  static TReportFixture fixture(kRecords);
  return fixture;
}

// With KIV_GENERATION_SAVE naming a folder, the pages a report made are saved there under the given
// name, so that the output of two builds can be compared byte by byte.
void SavePages(TReportFixture& f, const char* name) {
  const char* folder = std::getenv("KIV_GENERATION_SAVE");
  if (folder) f.report->GetQRPrinter()->Save(Utf8ToString(std::string(folder) + "/" + name));
}

void RunReport(benchmark::State& state, TReportFixture& f, const char* name) {
  const long long before = AllocationCount();
  for (auto _ : state) {
    f.report->Prepare();
    benchmark::DoNotOptimize(f.report->GetQRPrinter()->GetPageCount());
  }
  ReportAllocationsPerRecord(state, before);
  state.counters["pages"] = f.report->GetQRPrinter()->GetPageCount();
  state.SetItemsProcessed(state.iterations() * kRecords);
  SavePages(f, name);
}

void BM_ReportGeneration(benchmark::State& state) { RunReport(state, Fixture(), "report.qrp"); }
BENCHMARK(BM_ReportGeneration)->Unit(benchmark::kMillisecond);

void BM_TransparentReportGeneration(benchmark::State& state) {
  static TReportFixture fixture(kRecords, true);
  RunReport(state, fixture, "transparent.qrp");
}
BENCHMARK(BM_TransparentReportGeneration)->Unit(benchmark::kMillisecond);

void BM_HandDrawnPages(benchmark::State& state) {
  TReportFixture& f = Fixture();
  // Found once, as the report's controls find their fields when it is prepared.
  TField* nom = f.data->FieldByName(u"nom");
  TField* marka = f.data->FieldByName(u"marka");
  TField* massa = f.data->FieldByName(u"massa");
  const long long before = AllocationCount();
  int pages = 0;
  for (auto _ : state) {
    // Made as the report makes its own, so that both keep their pages alike (the same memory limit
    // before the page store spills to a file).
    TQRPrinter printer(f.report);
    printer.SetPaperSize(TQRPaperSize::A4);
    printer.BeginDoc();
    int line = 55;
    // Drawn as a label draws a line: the canvas's TextOut would also measure each text to move its
    // pen, work the report does not do.
    const auto draw = [&](Integer left, Integer y, const String& text) {
      ExtTextOut(printer.GetCanvas()->GetHandle(), printer.XPos(left), y, 0, nullptr, text.data(),
                 static_cast<UINT>(text.size()), nullptr);
    };
    // The top of the next line, on a new page when this one is full.
    const auto nextLine = [&]() {
      if (line == 55) {
        printer.NewPage();
        printer.GetCanvas()->GetFont()->SetName(u"Arial");
        printer.GetCanvas()->GetFont()->SetSize(10);
        line = 0;
      }
      return printer.YPos(100 + 50 * line++);
    };
    // The same pages as the report's: each kind's heading, its lines and their sum below them.
    String kind;
    bool inGroup = false;
    Extended sum = 0;
    for (f.data->First(); !f.data->GetEof(); f.data->Next()) {
      const String thisKind = nom->GetAsString();
      if (!inGroup || thisKind != kind) {
        if (inGroup) draw(100, nextLine(), FloatToStr(sum));
        draw(100, nextLine(), thisKind);
        kind = thisKind;
        inGroup = true;
        sum = 0;
      }
      const Integer y = nextLine();
      draw(100, y, marka->GetDisplayText());
      const Extended weight = massa->GetAsFloat();
      draw(1100, y, FormatFloat(u"#0.000", weight));
      sum += weight;
    }
    if (inGroup) draw(100, nextLine(), FloatToStr(sum));
    printer.EndDoc();
    pages = printer.GetPageCount();
    benchmark::DoNotOptimize(pages);
  }
  ReportAllocationsPerRecord(state, before);
  state.counters["pages"] = pages;
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_HandDrawnPages)->Unit(benchmark::kMillisecond);

}  // namespace
