// Opening a 100,000-row query through TADOQuery as a user meets it, against the floor of that road (a
// plain ODBC fetch of the same rows into memory over the same kind of connection) and psql's \copy of
// them in an open psql session: the first open in a fresh process on an open connection (each side in a
// process of its own, started anew for every iteration, with the memory the open took from peak RSS),
// and repeated opens in one process. Then the recordset's Sort and LIKE filter over the rows, and reading
// every row's fields through Variants against the typed reads. Needs the local server
// (db/start-server); makes its own database.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchShell.h"
#include "bench/BenchSize.h"
#include "bench/platform/CountingNew.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Utf.h"
#include "tests/SourceDir.h"

namespace {

const int kRows = BenchSize(100000);
const char* const kSelect = "select * from t.big";

std::string Shell(const std::string& command) { return RunShellCommand(command); }

std::string Db(const std::string& script) { return std::string(KivSourceDir()) + "/db/" + script; }

// The program's kind of connection: the PostgreSQL driver over TCP with the program's options.
std::string ConnectionString(const std::string& database, const std::string& password) {
  return "DRIVER={PostgreSQL UNICODE};DATABASE=" + database + ";SERVER=localhost;PORT=" + KivServerPort() +
         ";UID=sys;PWD=" + password +
         ";SSLmode=allow;ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;"
         "ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;Debug=0;"
         "CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
         "ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary="
         "1;"
         "UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1";
}

std::unique_ptr<TADOConnection> Connect(const std::string& database, const std::string& password) {
  auto connection = std::make_unique<TADOConnection>(nullptr);
  connection->SetConnectionString(Utf8ToString(ConnectionString(database, password)));
  connection->Open();
  return connection;
}

// One database for the whole run, with 100,000 rows of ten columns.
struct BenchDatabase {
  ScratchDatabase scratch{"bench_ado"};
  std::string name = scratch.Name();
  std::string password = DemoPassword("sys");
  std::unique_ptr<TADOConnection> connection;

  BenchDatabase() {
    const std::string sql =
        "DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA t AUTHORIZATION sys; "
        "CREATE TABLE t.big(id int primary key, qty int, code bigint, price numeric(15,4), amount "
        "numeric(28,6), "
        "name varchar(60), note text, d date, ts timestamp, rate float8); "
        "INSERT INTO t.big SELECT g, g % 1000, g * 7919::bigint, (g % 10000) / 100.0, g * 1.000001, "
        "'Изделие ' || (g * 37 % 100000), 'примечание к строке ' || g, date '2020-01-01' + g % 1500, "
        "timestamp '2020-01-01 08:00' + g * interval '17 minutes', g / 7.0 FROM generate_series(1, " +
        std::to_string(kRows) + ") g;\nALTER TABLE t.big OWNER TO sys;\nVACUUM ANALYZE t.big;\n";
    // Through a file: the statements carry quotes, and VACUUM must run outside a transaction.
    const std::string file = "/tmp/" + name + ".sql";
    std::ofstream(file) << sql;
    Shell("bash -c \". " + Db("lib.sh") + " && kiv_psql -d " + name + " -f " + file + "\"");
    std::remove(file.c_str());
    connection = Connect(name, password);
  }
  ~BenchDatabase() { connection.reset(); }
};

BenchDatabase& Database() {
  static BenchDatabase db;
  return db;
}

std::unique_ptr<TADOQuery> OpenQuery(TADOConnection* connection) {
  auto q = std::make_unique<TADOQuery>(nullptr);
  q->SetConnection(connection);
  q->SQL()->SetText(Utf8ToString(kSelect));
  q->Open();
  return q;
}

std::unique_ptr<TADOQuery> OpenQuery() { return OpenQuery(Database().connection.get()); }

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both sides of the repeated open run on this thread: its processor time leaves out the waits on the
// server and on other programs.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ---- The floor: a plain ODBC fetch ----

void OdbcCheck(SQLRETURN rc, SQLSMALLINT kind, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  SQLCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(kind, handle, 1, state, &native, text, sizeof text, &length);
  throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char*>(text));
}

// An ODBC connection of its own, and the rows of the query fetched as a program without our library
// would: the columns bound to their C types (text as UTF-16 of the column's size, numerics as text),
// blocks of about a megabyte of bound buffers, each row's cells copied into one growing buffer that
// holds the result.
class PlainOdbc {
 public:
  explicit PlainOdbc(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    OdbcCheck(
        SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())),
                         SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
  }
  PlainOdbc(const PlainOdbc&) = delete;
  PlainOdbc& operator=(const PlainOdbc&) = delete;
  ~PlainOdbc() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // The rows fetched; the bytes of the result.
  size_t Fetch(const char* sql, std::vector<char>& result, int& rows) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    struct FreeStatement {
      SQLHSTMT h;
      ~FreeStatement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    } freeStatement{stmt};
    OdbcCheck(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS),
              SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::vector<char>> data(static_cast<size_t>(columns));
    std::vector<std::vector<SQLLEN>> lengths(static_cast<size_t>(columns));
    std::vector<SQLLEN> sizes(static_cast<size_t>(columns));
    std::vector<SQLSMALLINT> ctypes(static_cast<size_t>(columns));
    SQLLEN rowBytes = 0;
    for (SQLSMALLINT c = 0; c < columns; ++c) {
      SQLCHAR name[256];
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &nameLength, &type, &size,
                     &digits, &nullable);
      SQLSMALLINT ctype = SQL_C_WCHAR;
      SQLLEN bytes = static_cast<SQLLEN>((std::min<SQLULEN>(size, 8190) + 1) * sizeof(SQLWCHAR));
      switch (type) {
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
          ctype = SQL_C_SBIGINT, bytes = 8;
          break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
          ctype = SQL_C_DOUBLE, bytes = 8;
          break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
          ctype = SQL_C_CHAR, bytes = 64;
          break;
        case SQL_TYPE_DATE:
          ctype = SQL_C_TYPE_DATE, bytes = sizeof(SQL_DATE_STRUCT);
          break;
        case SQL_TYPE_TIMESTAMP:
          ctype = SQL_C_TYPE_TIMESTAMP, bytes = sizeof(SQL_TIMESTAMP_STRUCT);
          break;
        default:
          break;
      }
      sizes[c] = bytes;
      ctypes[c] = ctype;
      rowBytes += bytes + static_cast<SQLLEN>(sizeof(SQLLEN));
    }
    const auto kBlock = static_cast<SQLULEN>(std::clamp<SQLLEN>((1 << 20) / rowBytes, 1, 512));
    for (SQLSMALLINT c = 0; c < columns; ++c) {
      data[c].resize(static_cast<size_t>(sizes[c]) * kBlock);
      lengths[c].resize(kBlock);
      SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), ctypes[c], data[c].data(), sizes[c],
                 lengths[c].data());
    }
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    rows = 0;
    for (;;) {
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      OdbcCheck(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
      for (SQLULEN r = 0; r < fetched; ++r)
        for (SQLSMALLINT c = 0; c < columns; ++c) {
          const SQLLEN length = lengths[c][r];
          const SQLLEN used = length == SQL_NULL_DATA ? 0 : std::min(length, sizes[c]);
          const char* cell = data[c].data() + sizes[c] * static_cast<SQLLEN>(r);
          result.insert(result.end(), reinterpret_cast<const char*>(&length),
                        reinterpret_cast<const char*>(&length) + sizeof length);
          result.insert(result.end(), cell, cell + used);
        }
      rows += static_cast<int>(fetched);
      if (fetched < kBlock) break;
    }
    return result.size();
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// ---- The first open in a fresh process ----

double ResidentBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) * 1024;
  return 0;
}

// The child's side: connect (not timed), then open the query once, or fetch it plainly once, and
// print the seconds, the peak resident bytes the open added, the bytes its result holds, the rows, and
// the resident bytes the open left behind.
int FirstOpenChild(const std::string& kind, const std::string& database, const std::string& password) {
  double seconds = 0, held = 0, before = 0, after = 0, left = 0;
  int rows = 0;
  if (kind == "query") {
    auto connection = Connect(database, password);
    before = ResidentBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    auto q = OpenQuery(connection.get());
    rows = q->RecordCount();
    seconds = Since(start);
    after = ResidentBytes("VmHWM:");
    left = ResidentBytes("VmRSS:");
    held = static_cast<double>(q->GetStoreBytes());
  } else {
    PlainOdbc odbc(ConnectionString(database, password));
    before = ResidentBytes("VmRSS:");
    std::vector<char> result;
    const auto start = std::chrono::steady_clock::now();
    held = static_cast<double>(odbc.Fetch(kSelect, result, rows));
    seconds = Since(start);
    after = ResidentBytes("VmHWM:");
    left = ResidentBytes("VmRSS:");
  }
  std::printf("%.6f %.0f %.0f %d %.0f\n", seconds, after - before, held, rows, left - before);
  return 0;
}

struct FirstOpen {
  double seconds = 0, peakBytes = 0, heldBytes = 0, leftBytes = 0;
};

// Starts this program anew for one first open of the kind ("query" or "odbc").
FirstOpen FirstOpenInFreshProcess(const std::string& kind) {
  const BenchDatabase& db = Database();
  const std::string output = Shell("/proc/" + std::to_string(getpid()) + "/exe --first-open " + kind + " " +
                                   db.name + " " + db.password);
  FirstOpen open;
  int rows = 0;
  if (std::sscanf(output.c_str(), "%lf %lf %lf %d %lf", &open.seconds, &open.peakBytes, &open.heldBytes,
                  &rows, &open.leftBytes) != 5 ||
      rows != kRows)
    throw std::runtime_error("the first open printed: " + output);
  return open;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The three sides' median times (ms) and the ratios of ours to the other two.
void ReportSides(benchmark::State& state, const std::vector<double>& query, const std::vector<double>& odbc,
                 const std::vector<double>& psql) {
  const double mq = Median(query), mo = Median(odbc), mp = Median(psql);
  state.counters["tadoquery_ms"] = mq * 1000;
  state.counters["plain_odbc_ms"] = mo * 1000;
  state.counters["psql_copy_ms"] = mp * 1000;
  state.counters["ratio_odbc"] = mq / mo;
  state.counters["ratio_psql"] = mq / mp;
}

// psql's \copy of the same rows to /dev/null in the session kept open for the run.
PsqlSession& Psql() {
  const BenchDatabase& db = Database();
  static PsqlSession session("PGPASSWORD=" + db.password + " psql -X -q -v ON_ERROR_STOP=1 -h localhost -p " +
                             KivServerPort() + " -U sys -d " + db.name);
  return session;
}

double PsqlCopySeconds() { return Psql().Run(std::string("\\copy (") + kSelect + ") to '/dev/null'"); }

// The three sides in turn in every iteration, so that the machine's load falls on each alike: the
// first open of TADOQuery and the plain fetch, each in a fresh process, and psql's \copy in its open
// session. Medians (ms) and their ratios; the memory is the median growth of peak RSS per row (and of
// RSS once the query is open) against the bytes per row the row store holds.
void BM_FirstOpenInFreshProcess(benchmark::State& state) {
  std::vector<double> query, odbc, psql, queryPeak, odbcPeak, queryLeft;
  double held = 0;
  for (auto _ : state) {
    const FirstOpen q = FirstOpenInFreshProcess("query");
    const FirstOpen o = FirstOpenInFreshProcess("odbc");
    psql.push_back(PsqlCopySeconds());
    query.push_back(q.seconds);
    odbc.push_back(o.seconds);
    queryPeak.push_back(q.peakBytes);
    odbcPeak.push_back(o.peakBytes);
    queryLeft.push_back(q.leftBytes);
    held = q.heldBytes;
    state.SetIterationTime(q.seconds);
  }
  ReportSides(state, query, odbc, psql);
  const double pq = Median(queryPeak), po = Median(odbcPeak), lq = Median(queryLeft);
  state.counters["rss_bytes_per_row"] = pq / kRows;
  state.counters["odbc_rss_bytes_per_row"] = po / kRows;
  state.counters["store_bytes_per_row"] = held / kRows;
  state.counters["rss_to_store"] = pq / held;
  state.counters["rss_left_bytes_per_row"] = lq / kRows;
}
BENCHMARK(BM_FirstOpenInFreshProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BenchSize(7, 1));

// Repeated opens in one process on its open connections, the three sides in turn as above; each
// open's result is freed before the next. The processor times of ours and of the plain fetch are
// counters too (medians, ms).
void BM_RepeatedOpen(benchmark::State& state) {
  const BenchDatabase& db = Database();
  PlainOdbc plain(ConnectionString(db.name, db.password));
  std::vector<double> query, odbc, psql, queryCpu, odbcCpu;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpu = ThreadCpuSeconds();
    {
      auto q = OpenQuery();
      if (q->RecordCount() != kRows) state.SkipWithError("wrong row count");
      query.push_back(Since(start));
      queryCpu.push_back(ThreadCpuSeconds() - cpu);
    }
    start = std::chrono::steady_clock::now();
    cpu = ThreadCpuSeconds();
    {
      std::vector<char> result;
      int rows = 0;
      plain.Fetch(kSelect, result, rows);
      odbc.push_back(Since(start));
      odbcCpu.push_back(ThreadCpuSeconds() - cpu);
    }
    psql.push_back(PsqlCopySeconds());
    state.SetIterationTime(query.back());
  }
  ReportSides(state, query, odbc, psql);
  state.counters["tadoquery_cpu_ms"] = Median(queryCpu) * 1000;
  state.counters["plain_odbc_cpu_ms"] = Median(odbcCpu) * 1000;
  state.counters["ratio_odbc_cpu"] = Median(queryCpu) / Median(odbcCpu);
}
BENCHMARK(BM_RepeatedOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchSize(9, 2));

void BM_SortTwoFields(benchmark::State& state) {
  auto q = OpenQuery();
  bool flip = false;
  for (auto _ : state) {
    q->SetSort(flip ? u"name, amount DESC" : u"d DESC, price");
    flip = !flip;
  }
}
BENCHMARK(BM_SortTwoFields)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LikeFilter(benchmark::State& state) {
  auto q = OpenQuery();
  q->SetFiltered(true);
  bool flip = false;
  for (auto _ : state) {
    q->SetFilter(flip ? u"name LIKE '%42%'" : u"note LIKE '%строке 9%'");
    benchmark::DoNotOptimize(q->RecordCount());
    flip = !flip;
  }
}
BENCHMARK(BM_LikeFilter)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every row's name, price, quantity and rate: through GetAsVariant against the typed reads (a view of
// the stored name), over the same open query, with the reads' own heap allocations per row.
template <class ReadRow>
void ReadEveryRow(benchmark::State& state, ReadRow read) {
  auto q = OpenQuery();
  TField* name = q->FieldByName(u"name");
  TField* price = q->FieldByName(u"price");
  TField* qty = q->FieldByName(u"qty");
  TField* rate = q->FieldByName(u"rate");
  long long allocations = 0;
  for (auto _ : state) {
    double sum = 0;
    size_t letters = 0;
    for (q->First(); !q->Eof(); q->Next()) {
      const long long before = AllocationCount();
      read(name, price, qty, rate, sum, letters);
      allocations += AllocationCount() - before;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(letters);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["read_allocs_per_row"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * kRows);
}

void BM_FieldReadVariant100k(benchmark::State& state) {
  ReadEveryRow(state,
               [](TField* name, TField* price, TField* qty, TField* rate, double& sum, size_t& letters) {
                 sum += price->GetAsVariant().AsDouble() + qty->GetAsVariant().AsDouble() +
                        rate->GetAsVariant().AsDouble();
                 letters += name->GetAsVariant().AsString().size();
               });
}
BENCHMARK(BM_FieldReadVariant100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FieldReadTyped100k(benchmark::State& state) {
  std::vector<Char> scratch;
  ReadEveryRow(state, [&scratch](TField* name, TField* price, TField* qty, TField* rate, double& sum,
                                 size_t& letters) {
    double value = 0;
    Int64 count = 0;
    std::u16string_view text;
    if (price->ReadNumber(value)) sum += value;
    if (qty->ReadInteger(count)) sum += static_cast<double>(count);
    if (rate->ReadNumber(value)) sum += value;
    if (name->ReadText(text, scratch)) letters += text.size();
  });
}
BENCHMARK(BM_FieldReadTyped100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::strcmp(argv[1], "--first-open") == 0)
      return FirstOpenChild(argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
