// Exporting 10^6 records of 10 fields from a data grid over an in-memory table to CSV and to XML
// Spreadsheet (the whole dataset, as Ctrl+A and copy take it), against PostgreSQL's COPY ... TO CSV of
// the same rows through psql (server reading and formatting, client writing), in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/BenchShell.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "gridlib/memtable/MemTableDataEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/SourceDir.h"

namespace {

constexpr int kRows = 1000000;

std::string Run(const std::string& command) { return RunShellCommand(command); }

std::string Script(const char* name) { return std::string(KivSourceDir()) + "/db/" + name; }

void Psql(const std::string& database, const std::string& sql) {
  Run("bash -c \". " + Script("lib.sh") + " && kiv_psql -d " + database + " -c \\\"" + sql + "\\\"\"");
}

// Record r: number, article, name, unit, group, quantity, price, sum, date, note.
const char16_t* const kNames[] = {u"Болт М8", u"Гайка М8", u"Шайба 8", u"Винт М6", u"Шпилька М10"};
Variant Value(int r, int f) {
  switch (f) {
    case 0:
      return r + 1;
    case 1:
      return String(u"А-") + IntToStr(100000 + r);
    case 2:
      return String(kNames[r % 5]);
    case 3:
      return String(u"шт");
    case 4:
      return r % 97;
    case 5:
      return (r % 1000) + 0.5;
    case 6:
      return (r % 313) * 1.25;
    case 7:
      return (r % 1000 + 0.5) * (r % 313) * 1.25;
    case 8:
      return Variant::FromDate(EncodeDate(2024, 1, 1) + r % 365);
    default:
      return String(u"партия ") + IntToStr(r % 50);
  }
}

const TFieldType kTypes[] = {ftInteger, ftString, ftString, ftString, ftInteger,
                             ftFloat,   ftFloat,  ftFloat,  ftDate,   ftString};

struct Grid {
  std::unique_ptr<TForm> form;
  TMemTableEh* table = nullptr;
  TDBGridEh* grid = nullptr;
  Grid() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    InitializeMemTableEh();
    InitDBGridEhUnit();
    form = std::make_unique<TForm>(nullptr, 0);
    table = new TMemTableEh(form.get());
    for (int f = 0; f < 10; ++f)
      table->GetFieldDefs()->Add(u"F" + IntToStr(f), kTypes[f], kTypes[f] == ftString ? 40 : 0);
    table->CreateDataSet();
    TRecordsListEh* list = table->GetMemTableData()->GetRecordsList();
    for (int r = 0; r < kRows; ++r) {
      TMemoryRecordEh* rec = list->NewRecord();
      for (int f = 0; f < 10; ++f) rec->SetDataValue(f, dvvValueEh, Value(r, f));
      list->AddRecord(rec);
    }
    table->First();
    auto* source = new TDataSource(form.get());
    source->SetDataSet(table);
    grid = new TDBGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetDataSource(source);
  }
};

Grid& SharedGrid() {
  static Grid grid;
  return grid;
}

struct Server {
  std::string database = "bench_exchange_" + std::to_string(getpid());
  Server() {
    Run(Script("test-database") + " " + database);
    Psql(database,
         "CREATE TABLE bench_rows(f0 integer, f1 text, f2 text, f3 text, f4 integer, f5 float8, f6 float8, "
         "f7 float8, f8 date, f9 text)");
    Psql(database,
         "INSERT INTO bench_rows SELECT r + 1, 'А-' || (100000 + r), (ARRAY['Болт М8','Гайка М8','Шайба "
         "8','Винт М6','Шпилька М10'])[r % 5 + 1], 'шт', r % 97, r % 1000 + 0.5, (r % 313) * 1.25, (r % 1000 "
         "+ 0.5) * (r % 313) * 1.25, date '2024-01-01' + r % 365, 'партия ' || r % 50 FROM "
         "generate_series(0, " +
             std::to_string(kRows - 1) + ") r");
    Psql(database, "ANALYZE bench_rows");
  }
  ~Server() {
    try {
      Run(Script("drop-database") + " " + database);
    } catch (const std::exception&) {
      // A benchmark leaves at most a scratch database behind; nothing of the project's is lost.
    }
  }
};

void ExportAll(benchmark::State& state, TDBGridEhExportClass make) {
  Grid& grid = SharedGrid();
  Int64 bytes = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    ExportGridToStream(make, grid.grid, &stream, true);
    bytes = stream.GetSize();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_GridExportCsv(benchmark::State& state) {
  ExportAll(state, [] {
    auto csv = std::make_unique<TDBGridEhExportAsCSV>();
    csv->SetEncoding(teUtf8Eh);
    return std::unique_ptr<TDBGridEhExport>(std::move(csv));
  });
}
BENCHMARK(BM_GridExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridExportXmlSpreadsheet(benchmark::State& state) {
  ExportAll(state, [] { return std::unique_ptr<TDBGridEhExport>(new TDBGridEhExportAsXMLSpreadsheet); });
}
BENCHMARK(BM_GridExportXmlSpreadsheet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostgresCopyToCsv(benchmark::State& state) {
  static Server server;
  for (auto _ : state) Psql(server.database, "\\\\copy bench_rows to '/dev/null' csv");
}
BENCHMARK(BM_PostgresCopyToCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
