// PostgreSQL's own sort and LIKE over the same million rows as the record store's benchmarks: a copy of
// the template database gets the rows by COPY; the server sorts inside one query and hands back one row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/BenchShell.h"
#include "bench/BenchSize.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/SourceDir.h"

namespace {

// Loads generated rows into a scratch PostgreSQL database once per process and times three queries
// against it. The first benchmark to run builds the shared server: rows go to a temporary CSV
// file, psql copies them into a table, and a connection is opened that the later benchmarks reuse.
// Each query returns a single count, so fetching rows adds almost nothing to the time.
const int kRows = BenchSize(1000000);
constexpr int kFields = 20;

std::string Run(const std::string& command) { return RunShellCommand(command); }

std::string Script(const char* name) { return std::string(KivSourceDir()) + "/db/" + name; }

// The SQL passes through two levels of shell quoting, so it must hold no double quotes or dollar
// signs, and a backslash meant for psql is written as four in the C++ literal.
void Psql(const std::string& database, const std::string& sql) {
  Run("bash -c \". " + Script("lib.sh") + " && kiv_psql -d " + database + " -c \\\"" + sql + "\\\"\"");
}

// The same rows as the store's benchmark: the same generator, seed and column rules.
std::string WriteRows() {
  static const char16_t* parts[] = {u"Ив", u"ан", u"ов", u"Пет", u"ро", u"Сид", u"ор", u"ко",
                                    u"ва", u"ЕЛ", u"ёж", u"Юр",  u"ин", u"ЯК",  u"ли", u"Ша"};
  std::string path = "/tmp/memtable_bench_rows_" + std::to_string(getpid()) + ".csv";
  std::ofstream out(path);
  std::mt19937 random(2024);
  // The three name draws must come before the group draw, or the generator's sequence gives
  // different rows from the store's.
  for (int i = 0; i < kRows; ++i) {
    String name;
    for (int p = 0; p < 3; ++p) name += parts[random() % 16];
    int grp = static_cast<int>(random() % 1000);
    // Ids 1 to 7 get 0 and are roots; id 8 gets parent 1 and id 17 gets parent 2.
    int parent = i == 0 ? 0 : (i + 1) / 8;
    out << i + 1 << ',' << StringToUtf8(name) << ',' << grp << ',';
    // A root's field stays empty, which COPY reads as NULL in csv format.
    if (parent) out << parent;
    for (int f = 4; f < kFields; ++f) {
      out << ',';
      if (f % 2)
        out << (i + 1) % 1000 + f;
      else
        out << 'v' << f;
    }
    out << '\n';
  }
  // The stream closes as the function returns, so the file is complete before the caller copies
  // it.
  return path;
}

struct Server {
  ScratchDatabase scratch{"bench_memtable"};
  std::string database = scratch.Name();
  std::unique_ptr<TADOConnection> connection;

  Server() {
    Psql(database, "DROP TABLE IF EXISTS bench_rows");
    Psql(database, "DROP COLLATION IF EXISTS ru_ci");
    std::string create = "CREATE TABLE bench_rows(id integer, name text, grp integer, pid integer";
    for (int f = 4; f < kFields; ++f) create += ", f" + std::to_string(f) + (f % 2 ? " integer" : " text");
    Psql(database, create + ")");
    std::string path = WriteRows();
    Psql(database, "\\\\copy bench_rows from '" + path + "' csv");
    std::remove(path.c_str());
    Psql(database, "ANALYZE bench_rows");
    // The tables are made through psql, but the timed queries log in as sys, which needs the right
    // to read.
    Psql(database, "GRANT SELECT ON bench_rows TO sys");
    // Level 2 ignores case, and a nondeterministic collation lets names differing only in case
    // tie, so grp decides: "ИВАН" with 3 sorts before "Иван" with 7.
    Psql(database,
         "CREATE COLLATION ru_ci (provider = icu, locale = 'ru-u-ks-level2', deterministic = false)");
    connection = std::make_unique<TADOConnection>(nullptr);
    connection->SetLoginPrompt(false);
    connection->SetConnectionString(u"DRIVER={PostgreSQL UNICODE};DATABASE=" + Utf8ToString(database) +
                                    u";SERVER=localhost;PORT=" + Utf8ToString(KivServerPort()) +
                                    u";UID=sys;PWD=" + Utf8ToString(DemoPassword("sys")) + u";");
    connection->Open();
    // A session setting only: the sort stays in memory, as the store's does.
    connection->Execute(u"SET work_mem = '1GB'");
  }
  ~Server() { connection.reset(); }
};

Server& SharedServer() {
  static Server server;
  return server;
}

void RunServerQuery(benchmark::State& state, const char16_t* sql) {
  // Taken before the loop, so the first call's loading is not timed.
  Server& server = SharedServer();
  String result;
  for (auto _ : state) {
    TADOQuery query(nullptr);
    query.SetConnection(server.connection.get());
    query.SQL()->SetText(sql);
    query.Open();
    result = query.GetFields()->GetField(0)->GetAsString();
  }
  state.counters["rows"] = StrToFloat(result);
}

void BM_PostgresOrderByOneKey(benchmark::State& state) {
  // OFFSET 0 keeps the subquery separate, so its sort runs although the count needs no order.
  RunServerQuery(state, u"SELECT count(*) FROM (SELECT id FROM bench_rows ORDER BY grp OFFSET 0) s");
}
BENCHMARK(BM_PostgresOrderByOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostgresOrderByTwoKeysIcuCyrillicCaseInsensitive(benchmark::State& state) {
  RunServerQuery(
      state, u"SELECT count(*) FROM (SELECT id FROM bench_rows ORDER BY name COLLATE ru_ci, grp OFFSET 0) s");
}
BENCHMARK(BM_PostgresOrderByTwoKeysIcuCyrillicCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostgresWhereLike(benchmark::State& state) {
  // The leading wildcard rules out an ordinary index range, so every name is tested.
  RunServerQuery(state, u"SELECT count(*) FROM bench_rows WHERE name LIKE '%ров%'");
}
BENCHMARK(BM_PostgresWhereLike)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
