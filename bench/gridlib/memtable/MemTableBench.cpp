// The record store, its view, index and tree on a million records of twenty short fields, beside
// std::stable_sort of the same keys on plain structs and SQLite's ORDER BY / WHERE on the same data.
// The peers' Cyrillic case-insensitive order is ICU's collation at secondary strength (the library
// PostgreSQL's ICU collations use), called on the stored UTF-16 and tailored to our order, in which ё is a
// letter of its own after е (ICU's Russian order takes it for е with an accent): our own comparison is
// not in their road, and each peer's order is checked against ours row by row. Beside them our own
// way written plainly over arrays: the distinct names collated once, then whole numbers sorted.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchSize.h"
#include "gridlib/memtable/DataSetExprParserEh.h"
#include "gridlib/memtable/MemRecordsViewEh.h"
#include "gridlib/memtable/MemTableIndexesEh.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

const int kRows = BenchSize(1000000);
constexpr int kFields = 20;

// Field 0 ID, 1 NAME (Cyrillic, mixed case), 2 GRP (0..999), 3 PID, then short texts and numbers.
struct PlainRow {
  int id;
  String name;
  int grp;
};

String NameFor(std::mt19937& random) {
  static const char16_t* parts[] = {u"Ив", u"ан", u"ов", u"Пет", u"ро", u"Сид", u"ор", u"ко",
                                    u"ва", u"ЕЛ", u"ёж", u"Юр",  u"ин", u"ЯК",  u"ли", u"Ша"};
  String s;
  for (int i = 0; i < 3; ++i) s += parts[random() % 16];
  return s;
}

struct Data {
  std::vector<PlainRow> rows;
  std::vector<int> parentOf;

  Data() {
    std::mt19937 random(2024);
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
      rows.push_back({i + 1, NameFor(random), static_cast<int>(random() % 1000)});
    // A tree of fan-out about 8, loaded in shuffled order.
    parentOf.resize(kRows);
    for (int i = 0; i < kRows; ++i) parentOf[i] = i == 0 ? 0 : (i + 1) / 8;
  }
};

const Data& SharedData() {
  static const Data data;
  return data;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// ICU's collator with ё a letter after е, as in our order; case and its other tertiary differences
// ignored.
UCollator* RussianNoCase() {
  static UCollator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error{};
    const std::u16string rules = u"&е<ё<<<Ё";
    UCollator* c = ucol_openRules(rules.data(), static_cast<int32_t>(rules.size()), UCOL_DEFAULT,
                                  UCOL_SECONDARY, &error, &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU takes no tailoring of ё");
    return c;
  }();
  return collator;
}

std::unique_ptr<TMemTableDataEh> BuildStore(const std::vector<int>& order) {
  const Data& d = SharedData();
  auto store = std::make_unique<TMemTableDataEh>(nullptr);
  TMTDataStructEh* ds = store->GetDataStruct();
  ds->BuildDataFieldForDef(u"ID", ftInteger, 0, 0);
  ds->BuildDataFieldForDef(u"NAME", ftWideString, 20, 0);
  ds->BuildDataFieldForDef(u"GRP", ftInteger, 0, 0);
  ds->BuildDataFieldForDef(u"PID", ftInteger, 0, 0);
  for (int f = 4; f < kFields; ++f)
    ds->BuildDataFieldForDef(u"F" + IntToStr(f), f % 2 ? ftInteger : ftWideString, 8, 0);
  TRecordsListEh* list = store->GetRecordsList();
  for (int i : order) {
    const PlainRow& row = d.rows[static_cast<size_t>(i)];
    TMemoryRecordEh* rec = list->NewRecord();
    rec->SetDataValue(0, dvvValueEh, row.id);
    rec->SetDataValue(1, dvvValueEh, row.name);
    rec->SetDataValue(2, dvvValueEh, row.grp);
    int parent = d.parentOf[static_cast<size_t>(i)];
    rec->SetDataValue(3, dvvValueEh, parent ? Variant(parent) : Null());
    for (int f = 4; f < kFields; ++f)
      rec->SetDataValue(f, dvvValueEh,
                        f % 2 ? Variant(row.id % 1000 + f) : Variant(String(u"v") + IntToStr(f)));
    list->AddRecord(rec);
  }
  return store;
}

std::vector<int> InOrder() {
  std::vector<int> order(kRows);
  for (int i = 0; i < kRows; ++i) order[i] = i;
  return order;
}

TMemTableDataEh& SharedStore() {
  static std::unique_ptr<TMemTableDataEh> store = BuildStore(InOrder());
  return *store;
}

void BM_StoreBuild(benchmark::State& state) {
  const std::vector<int> order = InOrder();
  SharedData();
  double bytesPerRecord = 0;
  for (auto _ : state) {
    size_t before = HeapInUse();
    auto store = BuildStore(order);
    bytesPerRecord = static_cast<double>(HeapInUse() - before) / kRows;
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_record"] = bytesPerRecord;
}
BENCHMARK(BM_StoreBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a view over the store adds per record (its nodes and lists), next to the store's own cost.
void BM_ViewBuild(benchmark::State& state) {
  TMemTableDataEh& store = SharedStore();
  double bytesPerRecord = 0;
  for (auto _ : state) {
    size_t before = HeapInUse();
    auto view = std::make_unique<TRecordsViewEh>();
    view->SetMemTableData(&store);
    bytesPerRecord = static_cast<double>(HeapInUse() - before) / kRows;
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
  state.counters["view_bytes_per_record"] = bytesPerRecord;
}
BENCHMARK(BM_ViewBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

void SortView(benchmark::State& state, const String& order, bool caseInsensitive) {
  TMemTableDataEh& store = SharedStore();
  TRecordsViewEh view;
  view.SetMemTableData(&store);
  view.SetSortOrderCaseInsensitive(caseInsensitive);
  size_t before = HeapInUse();
  for (auto _ : state) {
    view.SetSortOrder(order);
    state.PauseTiming();
    view.SetSortOrder(u"");
    state.ResumeTiming();
  }
  state.counters["view_bytes_per_record"] = static_cast<double>(HeapInUse() - before) / kRows;
}

void BM_ViewSortOneKey(benchmark::State& state) { SortView(state, u"GRP", false); }
BENCHMARK(BM_ViewSortOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewSortTwoKeysCyrillicCaseInsensitive(benchmark::State& state) {
  SortView(state, u"NAME, GRP", true);
}

// Our two-key order as record ids (the store's record i holds id i + 1).
const std::vector<int>& OurTwoKeyOrder() {
  static const std::vector<int> ids = [] {
    TRecordsViewEh view;
    view.SetMemTableData(&SharedStore());
    view.SetSortOrderCaseInsensitive(true);
    view.SetSortOrder(u"NAME, GRP");
    std::vector<int> result;
    for (Integer i = 0; i < view.ViewItemsCount(); ++i)
      result.push_back(view.GetViewRecord(i)->GetDataValue(0, dvvValueEh).AsInteger());
    return result;
  }();
  return ids;
}

// A peer's order against ours row by row: the same name up to case and the same group at each place
// (records equal in both keys may stand in any order among themselves).
void CheckSameOrderAsOurs(benchmark::State& state, const std::vector<int>& ids) {
  const std::vector<int>& ours = OurTwoKeyOrder();
  const std::vector<PlainRow>& rows = SharedData().rows;
  Int64 elsewhere = ids.size() == ours.size() ? 0 : static_cast<Int64>(ours.size());
  for (size_t i = 0; i < ids.size() && i < ours.size(); ++i) {
    const PlainRow& a = rows[static_cast<size_t>(ids[i] - 1)];
    const PlainRow& b = rows[static_cast<size_t>(ours[i] - 1)];
    if (a.grp != b.grp || AnsiLowerCase(a.name) != AnsiLowerCase(b.name)) ++elsewhere;
  }
  state.counters["rows_placed_elsewhere"] = static_cast<double>(elsewhere);
  if (elsewhere) state.SkipWithError("the peer's order is not ours");
}
BENCHMARK(BM_ViewSortTwoKeysCyrillicCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StableSortOneKey(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PlainRow> rows = SharedData().rows;
    state.ResumeTiming();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PlainRow& a, const PlainRow& b) { return a.grp < b.grp; });
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_StableSortOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StableSortTwoKeysCyrillicCaseInsensitive(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PlainRow> rows = SharedData().rows;
    state.ResumeTiming();
    UCollator* collator = RussianNoCase();
    std::stable_sort(rows.begin(), rows.end(), [collator](const PlainRow& a, const PlainRow& b) {
      const UCollationResult c = ucol_strcoll(collator, a.name.data(), static_cast<int32_t>(a.name.size()),
                                              b.name.data(), static_cast<int32_t>(b.name.size()));
      return c != UCOL_EQUAL ? c == UCOL_LESS : a.grp < b.grp;
    });
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    std::vector<int> ids;
    for (const PlainRow& row : rows) ids.push_back(row.id);
    CheckSameOrderAsOurs(state, ids);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StableSortTwoKeysCyrillicCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(3);

// Our way written plainly over the arrays: each distinct name numbered, the distinct names sorted by the
// collator once and ranked (names equal to it share a rank), then each row's rank and group packed with
// its place into one whole number and those sorted.
void BM_PlainTwoKeysDistinctNamesCollatedOnce(benchmark::State& state) {
  const std::vector<PlainRow>& rows = SharedData().rows;
  std::vector<int> ids;
  for (auto _ : state) {
    std::unordered_map<std::u16string_view, uint32_t> numbers;
    std::vector<std::u16string_view> names;
    std::vector<uint32_t> nameOf(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto [at, added] = numbers.try_emplace(rows[i].name, static_cast<uint32_t>(names.size()));
      if (added) names.push_back(rows[i].name);
      nameOf[i] = at->second;
    }
    std::vector<uint32_t> byName(names.size());
    for (uint32_t n = 0; n < byName.size(); ++n) byName[n] = n;
    UCollator* collator = RussianNoCase();
    const auto collate = [&](uint32_t a, uint32_t b) {
      return ucol_strcoll(collator, names[a].data(), static_cast<int32_t>(names[a].size()), names[b].data(),
                          static_cast<int32_t>(names[b].size()));
    };
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return collate(a, b) == UCOL_LESS; });
    std::vector<uint32_t> rank(names.size());
    for (size_t k = 1; k < byName.size(); ++k)
      rank[byName[k]] = rank[byName[k - 1]] + (collate(byName[k - 1], byName[k]) == UCOL_EQUAL ? 0 : 1);
    // Rank, group (under 1024) and place (under 2^20 with room to spare) in one 64-bit key.
    std::vector<uint64_t> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      keys[i] = (static_cast<uint64_t>(rank[nameOf[i]]) << 42) | (static_cast<uint64_t>(rows[i].grp) << 32) |
                static_cast<uint64_t>(i);
    std::sort(keys.begin(), keys.end());
    ids.resize(rows.size());
    for (size_t i = 0; i < keys.size(); ++i) ids[i] = rows[keys[i] & 0xFFFFFFFFu].id;
    benchmark::DoNotOptimize(ids.data());
  }
  CheckSameOrderAsOurs(state, ids);
}
BENCHMARK(BM_PlainTwoKeysDistinctNamesCollatedOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewLikeFilter(benchmark::State& state) {
  TMemTableDataEh& store = SharedStore();
  TDataSetExprParserEh filter(nullptr, dsptFilterEh);
  filter.SetDataStruct(store.GetDataStruct());
  filter.ParseExpression(u"NAME LIKE '%ров%'");
  TRecordsViewEh view;
  view.OnFilterRecord = [&](TMemoryRecordEh* rec, TMemRecViewEh*) { return filter.IsCurRecordInFilter(rec); };
  view.SetMemTableData(&store);
  Integer shown = 0;
  for (auto _ : state) {
    view.RefreshFilteredRecsList(true);
    shown = view.Count();
  }
  state.counters["rows_shown"] = shown;
}
BENCHMARK(BM_ViewLikeFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexOneField(benchmark::State& state) {
  TMemTableDataEh& store = SharedStore();
  std::unique_ptr<TMTIndexEh> index(TMTIndexEh::CreateApart(store.GetRecordsList()));
  index->SetFields(u"GRP");
  for (auto _ : state) {
    index->SetActive(true);
    state.PauseTiming();
    index->SetActive(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IndexOneField)->Unit(benchmark::kMillisecond)->Iterations(3);

void BuildTree(benchmark::State& state, bool withIndexes) {
  std::vector<int> order = InOrder();
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  auto store = BuildStore(order);
  if (withIndexes) {
    for (const char16_t* fields : {u"ID", u"PID"}) {
      TMTIndexEh* index = store->GetRecordsList()->GetIndexes()->Add();
      index->SetFields(fields);
      index->SetActive(true);
    }
  }
  TRecordsViewEh view;
  view.SetMemTableData(store.get());
  view.SetTreeViewKeyFieldName(u"ID");
  view.SetTreeViewRefParentFieldName(u"PID");
  // One build untimed: the first a process makes pays the kernel for fresh pages, so whichever variant
  // ran first looked slower (indexes seemed to cost half as much again when run before the other).
  view.SetViewAsTreeList(true);
  view.SetViewAsTreeList(false);
  for (auto _ : state) {
    view.SetViewAsTreeList(true);
    benchmark::DoNotOptimize(view.Count());
    state.PauseTiming();
    view.SetViewAsTreeList(false);
    state.ResumeTiming();
  }
}

void BM_TreeShuffledWithIndexes(benchmark::State& state) { BuildTree(state, true); }
BENCHMARK(BM_TreeShuffledWithIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TreeShuffledWithoutIndexes(benchmark::State& state) { BuildTree(state, false); }
BENCHMARK(BM_TreeShuffledWithoutIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- SQLite on the same data, in memory

int CompareCyrillicNoCase(void* collator, int n1, const void* s1, int n2, const void* s2) {
  return ucol_strcoll(static_cast<UCollator*>(collator), static_cast<const UChar*>(s1), n1 / 2,
                      static_cast<const UChar*>(s2), n2 / 2);
}

sqlite3* SharedDb() {
  static sqlite3* db = [] {
    sqlite3* handle = nullptr;
    sqlite3_open(":memory:", &handle);
    sqlite3_create_collation(handle, "RUNOCASE", SQLITE_UTF16_ALIGNED, RussianNoCase(),
                             CompareCyrillicNoCase);
    std::string create = "CREATE TABLE t(id INTEGER, name TEXT, grp INTEGER, pid INTEGER";
    for (int f = 4; f < kFields; ++f) create += ", f" + std::to_string(f) + (f % 2 ? " INTEGER" : " TEXT");
    create += ")";
    sqlite3_exec(handle, create.c_str(), nullptr, nullptr, nullptr);
    std::string insert = "INSERT INTO t VALUES(?";
    for (int f = 1; f < kFields; ++f) insert += ",?";
    insert += ")";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, insert.c_str(), -1, &stmt, nullptr);
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    const Data& d = SharedData();
    for (int i = 0; i < kRows; ++i) {
      const PlainRow& row = d.rows[static_cast<size_t>(i)];
      std::string name = StringToUtf8(row.name);
      sqlite3_bind_int(stmt, 1, row.id);
      sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(stmt, 3, row.grp);
      if (d.parentOf[static_cast<size_t>(i)])
        sqlite3_bind_int(stmt, 4, d.parentOf[static_cast<size_t>(i)]);
      else
        sqlite3_bind_null(stmt, 4);
      for (int f = 4; f < kFields; ++f) {
        if (f % 2)
          sqlite3_bind_int(stmt, f + 1, row.id % 1000 + f);
        else
          sqlite3_bind_text(stmt, f + 1, ("v" + std::to_string(f)).c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    return handle;
  }();
  return db;
}

void RunQuery(benchmark::State& state, const char* sql, const char* param = nullptr) {
  sqlite3* db = SharedDb();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  Int64 rows = 0;
  for (auto _ : state) {
    if (param) sqlite3_bind_text(stmt, 1, param, -1, SQLITE_STATIC);
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_SqliteOrderByOneKey(benchmark::State& state) { RunQuery(state, "SELECT id FROM t ORDER BY grp"); }
BENCHMARK(BM_SqliteOrderByOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteOrderByTwoKeysCyrillicCaseInsensitive(benchmark::State& state) {
  const char* sql = "SELECT id FROM t ORDER BY name COLLATE RUNOCASE, grp";
  RunQuery(state, sql);
  // Once more, untimed, for the order.
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(SharedDb(), sql, -1, &stmt, nullptr);
  std::vector<int> ids;
  while (sqlite3_step(stmt) == SQLITE_ROW) ids.push_back(sqlite3_column_int(stmt, 0));
  sqlite3_finalize(stmt);
  CheckSameOrderAsOurs(state, ids);
}
BENCHMARK(BM_SqliteOrderByTwoKeysCyrillicCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteWhereLike(benchmark::State& state) {
  RunQuery(state, "SELECT id FROM t WHERE name LIKE ?", "%ров%");
}
BENCHMARK(BM_SqliteWhereLike)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
