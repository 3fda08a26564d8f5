// Exporting 10^6 records of 10 fields from a data grid over an in-memory table to a CSV file and to an
// XML Spreadsheet file (the whole dataset, as a save to a file takes it), against PostgreSQL's COPY ...
// TO CSV of the same rows into a file of the same folder, from one open psql session (server reading and
// formatting, psql receiving and writing), in the same run. The peer quotes every value and joins them
// by ";" under a title line as ours does, in a form of its own: LF line ends where ours are CR LF, one
// after the last line too, an unquoted title, ISO dates and decimal points (both sizes are counters; at
// 10^6 records ours is 1,000,019 bytes longer: the CRs, the title's quotes, less COPY's last LF). Beside them
// the same CSV written plainly from arrays of the values (std::to_chars into one buffer, written in pieces):
// the floor of the work, its file compared byte for byte with ours. Each export is timed: the first and the
// last of a process are counters, so that a slowdown on repeats shows.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchShell.h"
#include "bench/BenchSize.h"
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

const int kRows = BenchSize(1000000);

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
  ScratchDatabase scratch{"bench_exchange"};
  std::string database = scratch.Name();
  Server() {
    Psql(database, "DROP TABLE IF EXISTS bench_rows");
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
};

// The exports' files, in a folder the peer's psql (the server's account) may write too; each export
// replaces the file of its side, so a run holds at most two.
std::string OutputFile(const std::string& side) {
  static const std::string dir = [] {
    const std::string d = BenchScratch() + "/out";
    std::filesystem::create_directory(d);
    std::filesystem::permissions(d, std::filesystem::perms::all, std::filesystem::perm_options::add);
    return d;
  }();
  return dir + "/" + side + ".csv";
}

Int64 FileBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<Int64>(size);
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The first and the last iteration's seconds as counters (ms), and this thread's processor time in
// each, which a busy machine disturbs less than the clock.
struct FirstAndLast {
  double first = -1, last = 0, firstCpu = 0, lastCpu = 0;
  void Add(benchmark::State& state, double seconds, double cpu = 0) {
    if (first < 0) first = seconds, firstCpu = cpu;
    last = seconds;
    lastCpu = cpu;
    state.SetIterationTime(seconds);
  }
  void Report(benchmark::State& state) const {
    state.counters["first_ms"] = first * 1000;
    state.counters["last_ms"] = last * 1000;
    if (firstCpu > 0) {
      state.counters["first_cpu_ms"] = firstCpu * 1000;
      state.counters["last_cpu_ms"] = lastCpu * 1000;
    }
  }
};

void ExportAll(benchmark::State& state, TDBGridEhExportClass make) {
  Grid& grid = SharedGrid();
  Int64 bytes = 0;
  FirstAndLast times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuSeconds();
    // Into its file, as a save does: the pieces go out as they fill.
    std::unique_ptr<TDBGridEhExport> exporter = make();
    exporter->SetDBGridEh(grid.grid);
    exporter->ExportToFile(Utf8ToString(OutputFile("ours")), true);
    times.Add(state, Since(start), ThreadCpuSeconds() - cpu);
    bytes = FileBytes(OutputFile("ours"));
  }
  times.Report(state);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_GridExportCsv(benchmark::State& state) {
  ExportAll(state, [] {
    auto csv = std::make_unique<TDBGridEhExportAsCSV>();
    csv->SetEncoding(teUtf8Eh);
    return std::unique_ptr<TDBGridEhExport>(std::move(csv));
  });
}
BENCHMARK(BM_GridExportCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchSize(5, 2));

// The rows as arrays of their values, the texts already UTF-8 and the dates as day, month and year.
struct PlainRows {
  std::vector<int> number, group, day, month, year;
  std::vector<std::string> article, name, unit, note;
  std::vector<double> quantity, price, sum;
  PlainRows() {
    for (int r = 0; r < kRows; ++r) {
      number.push_back(Value(r, 0).AsInteger());
      article.push_back(StringToUtf8(Value(r, 1).AsString()));
      name.push_back(StringToUtf8(Value(r, 2).AsString()));
      unit.push_back(StringToUtf8(Value(r, 3).AsString()));
      group.push_back(Value(r, 4).AsInteger());
      quantity.push_back(Value(r, 5).AsDouble());
      price.push_back(Value(r, 6).AsDouble());
      sum.push_back(Value(r, 7).AsDouble());
      Word y = 0, m = 0, d = 0;
      DecodeDate(Value(r, 8).AsDateTime(), y, m, d);
      year.push_back(y);
      month.push_back(m);
      day.push_back(d);
      note.push_back(StringToUtf8(Value(r, 9).AsString()));
    }
  }
};

// The plain exporter: each value quoted, ";" between, CR LF between lines, 15 significant digits with a
// decimal comma, dates as dd.MM.yyyy, pieces of 1 MB written as they fill.
void WritePlainCsv(const PlainRows& rows, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  std::string out;
  out.reserve(1u << 21);
  out += "\"F0\";\"F1\";\"F2\";\"F3\";\"F4\";\"F5\";\"F6\";\"F7\";\"F8\";\"F9\"";
  char text[64];
  const auto quoted = [&](std::string_view value, bool first = false) {
    if (!first) out += ';';
    out += '"';
    out += value;
    out += '"';
  };
  const auto integer = [&](long value, bool first = false) {
    quoted(std::string_view(text,
                            static_cast<size_t>(std::to_chars(text, text + sizeof text, value).ptr - text)),
           first);
  };
  const auto number = [&](double value) {
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    for (char* p = text; p != end; ++p)
      if (*p == '.') *p = ',';
    quoted(std::string_view(text, static_cast<size_t>(end - text)));
  };
  for (int r = 0; r < kRows; ++r) {
    out += "\r\n";
    integer(rows.number[r], true);
    quoted(rows.article[r]);
    quoted(rows.name[r]);
    quoted(rows.unit[r]);
    integer(rows.group[r]);
    number(rows.quantity[r]);
    number(rows.price[r]);
    number(rows.sum[r]);
    const int day = rows.day[r], month = rows.month[r], year = rows.year[r];
    const char date[] = {static_cast<char>('0' + day / 10),
                         static_cast<char>('0' + day % 10),
                         '.',
                         static_cast<char>('0' + month / 10),
                         static_cast<char>('0' + month % 10),
                         '.',
                         static_cast<char>('0' + year / 1000),
                         static_cast<char>('0' + year / 100 % 10),
                         static_cast<char>('0' + year / 10 % 10),
                         static_cast<char>('0' + year % 10)};
    quoted(std::string_view(date, sizeof date));
    quoted(rows.note[r]);
    if (out.size() >= (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), file);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), file);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1u << 20), q(1u << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
  }
  return x.eof() && y.eof();
}

void BM_PlainCsvFromArrays(benchmark::State& state) {
  static const PlainRows rows;
  const std::string file = OutputFile("plain");
  FirstAndLast times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuSeconds();
    WritePlainCsv(rows, file);
    times.Add(state, Since(start), ThreadCpuSeconds() - cpu);
  }
  times.Report(state);
  state.counters["bytes"] = static_cast<double>(FileBytes(file));
  // Ours made afresh, untimed, for the comparison: the same bytes or no figure.
  auto csv = std::make_unique<TDBGridEhExportAsCSV>();
  csv->SetEncoding(teUtf8Eh);
  csv->SetDBGridEh(SharedGrid().grid);
  csv->ExportToFile(Utf8ToString(OutputFile("ours")), true);
  if (!SameBytes(file, OutputFile("ours"))) state.SkipWithError("the plain file differs from ours");
}
BENCHMARK(BM_PlainCsvFromArrays)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchSize(5, 2));

void BM_GridExportXmlSpreadsheet(benchmark::State& state) {
  ExportAll(state, [] { return std::unique_ptr<TDBGridEhExport>(new TDBGridEhExportAsXMLSpreadsheet); });
}
BENCHMARK(BM_GridExportXmlSpreadsheet)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BenchSize(5, 2));

// COPY in a psql session opened once, as the server's account (the rows' owner) over its socket, into
// its file: a title line, every value quoted, joined by ";".
void BM_PostgresCopyToCsv(benchmark::State& state) {
  static Server server;
  PsqlSession session("source " + Script("lib.sh") + " && kiv_psql -d " + server.database);
  FirstAndLast times;
  const std::string file = OutputFile("peer");
  for (auto _ : state)
    times.Add(state, session.Run("\\copy bench_rows to '" + file +
                                 "' with (format csv, header, delimiter ';', force_quote *)"));
  times.Report(state);
  state.counters["bytes"] = static_cast<double>(FileBytes(file));
}
BENCHMARK(BM_PostgresCopyToCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchSize(5, 2));

}  // namespace
