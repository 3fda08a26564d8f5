// A filter-row condition over 10^6 in-memory records: the typed text "> 1,5" on a number column and
// "Мол%" on a text column, applied through the data grid to its in-memory table and counted, against
// SQLite's WHERE of the same meaning over the same rows in memory, in the same run. Also pasted texts
// of 100,000 characters of the shapes that once overflowed the stack or took quadratic time, each
// parsed (or refused) and applied to a grid of 10^4 records.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSize.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "gridlib/memtable/MemTableDataEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"

namespace {

const int kSTRows = BenchSize(1000000);

// Shared by both peers: quantities from 0 to 9.99 by hundredths, every tenth blank; names in turn.
double STQty(int row) { return (row * 37 % 1000) / 100.0; }
bool STQtyBlank(int row) { return row % 10 == 9; }
const char16_t* STName(int row) {
  static const char16_t* names[] = {u"Молоко", u"Хлеб ржаной", u"Молоко пастер.", u"Сыр", u"O'Neil"};
  return names[row % 5];
}

struct STFilterGrid {
  std::unique_ptr<TForm> form;
  TMemTableEh* table = nullptr;
  TDBGridEh* grid = nullptr;
  explicit STFilterGrid(int rowCount) {
    static const bool started = [] {
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      Application->Initialize();
      InitializeMemTableEh();
      RegisterGridDataSetFeaturesEh();
      return true;
    }();
    (void)started;
    form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, 640, 400);
    table = new TMemTableEh(form.get());
    table->GetFieldDefs()->Add(u"ID", ftInteger);
    table->GetFieldDefs()->Add(u"QTY", ftFloat);
    table->GetFieldDefs()->Add(u"NAME", ftString, 40);
    table->CreateDataSet();
    TRecordsListEh* list = table->GetMemTableData()->GetRecordsList();
    for (int r = 0; r < rowCount; ++r) {
      TMemoryRecordEh* rec = list->NewRecord();
      rec->SetDataValue(0, dvvValueEh, Variant(r));
      rec->SetDataValue(1, dvvValueEh, STQtyBlank(r) ? Null() : Variant(STQty(r)));
      rec->SetDataValue(2, dvvValueEh, Variant(String(STName(r))));
      list->AddRecord(rec);
    }
    table->First();
    auto* source = new TDataSource(form.get());
    source->SetDataSet(table);
    grid = new TDBGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    grid->SetDataSource(source);
    grid->GetSTFilter()->SetVisible(true);
    form->Show();
    Application->ProcessMessages();
  }
  TSTColumnFilterEh* Filter(const char16_t* field) {
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
      if (grid->GetColumns()->GetColumn(i)->GetFieldName() == field)
        return grid->GetColumns()->GetColumn(i)->GetSTFilter();
    return nullptr;
  }
};

STFilterGrid& SharedGrid() {
  static auto* grid = new STFilterGrid(kSTRows);
  return *grid;
}

// A screen's worth of records for the pasted texts: a pattern or list of 100,000 characters is
// compared in full with every record by the table's filter.
STFilterGrid& SmallGrid() {
  static auto* grid = new STFilterGrid(10000);
  return *grid;
}

sqlite3* SharedSqlite() {
  static sqlite3* db = [] {
    sqlite3* handle = nullptr;
    sqlite3_open(":memory:", &handle);
    sqlite3_exec(handle, "CREATE TABLE t(id INTEGER, qty REAL, name TEXT)", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "INSERT INTO t VALUES(?,?,?)", -1, &stmt, nullptr);
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    for (int r = 0; r < kSTRows; ++r) {
      sqlite3_bind_int(stmt, 1, r);
      if (STQtyBlank(r))
        sqlite3_bind_null(stmt, 2);
      else
        sqlite3_bind_double(stmt, 2, STQty(r));
      std::string name = StringToUtf8(STName(r));
      sqlite3_bind_text(stmt, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    return handle;
  }();
  return db;
}

void RunGridFilter(benchmark::State& state, const char16_t* field, const char16_t* text) {
  STFilterGrid& g = SharedGrid();
  Integer rows = 0;
  for (auto _ : state) {
    g.grid->ClearFilter();
    g.Filter(field)->SetExpressionStr(text);
    g.grid->ApplyFilter();
    rows = g.table->RecordCount();
  }
  g.grid->ClearFilter();
  g.grid->ApplyFilter();
  state.counters["rows"] = static_cast<double>(rows);
}

void RunSqlite(benchmark::State& state, const char* sql) {
  sqlite3* db = SharedSqlite();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  Int64 rows = 0;
  for (auto _ : state) {
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_FilterRowNumberGreater(benchmark::State& state) { RunGridFilter(state, u"QTY", u"> 1,5"); }
BENCHMARK(BM_FilterRowNumberGreater)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SqliteWhereNumberGreater(benchmark::State& state) {
  RunSqlite(state, "SELECT id FROM t WHERE qty > 1.5");
}
BENCHMARK(BM_SqliteWhereNumberGreater)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FilterRowTextLike(benchmark::State& state) { RunGridFilter(state, u"NAME", u"Мол%"); }
BENCHMARK(BM_FilterRowTextLike)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SqliteWhereTextLike(benchmark::State& state) {
  RunSqlite(state, "SELECT id FROM t WHERE name LIKE 'Мол%'");
}
BENCHMARK(BM_SqliteWhereTextLike)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FilterRowInListWithNull(benchmark::State& state) {
  RunGridFilter(state, u"QTY", u"in ('1,5', 2, null)");
}
BENCHMARK(BM_FilterRowInListWithNull)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SqliteWhereInListWithNull(benchmark::State& state) {
  RunSqlite(state, "SELECT id FROM t WHERE qty IN (1.5, 2) OR qty IS NULL");
}
BENCHMARK(BM_SqliteWhereInListWithNull)->Unit(benchmark::kMillisecond)->Iterations(5);

String STRepeat(const char16_t* head, const char16_t* piece, const char16_t* tail) {
  String text = head;
  while (text.size() < 100000) text += piece;
  return text + tail;
}

// Each text typed into the name cell (the last into the quantity cell) and applied: refused texts
// leave the condition as it was. The in-lists hold 25,000 values, once compared with every record
// element by element.
void BM_FilterRowPastedText(benchmark::State& state) {
  const std::vector<String> texts = {
      STRepeat(u"", u"!", u""),
      STRepeat(u"", u"not ", u""),
      STRepeat(u"a", u" !", u""),
      STRepeat(u"a", u" ", u"b"),
      STRepeat(u"=a", u" !", u" ~ b"),
      STRepeat(u"~ ", u"%a", u"b"),
      STRepeat(u"in (", u"'x',", u"'y')"),
      STRepeat(u"'", u"''", u"'"),
      STRepeat(u"in (", u"17, ", u"2)"),
  };
  STFilterGrid& g = SmallGrid();
  const size_t index = static_cast<size_t>(state.range(0));
  const String& text = texts[index];
  Integer rows = 0;
  for (auto _ : state) {
    g.grid->ClearFilter();
    try {
      g.Filter(index + 1 == texts.size() ? u"QTY" : u"NAME")->SetExpressionStr(text);
    } catch (const Exception&) {
    }
    g.grid->ApplyFilter();
    rows = g.table->RecordCount();
  }
  g.grid->ClearFilter();
  g.grid->ApplyFilter();
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FilterRowPastedText)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
