// Many users at once: N clients (1, 8, 24), each on its own connection, running the accounting's
// operations through the write runner (the move between warehouses, the stock runner's item lock
// first) and reading a warehouse's stock list, against pgbench running the same statements with the
// same parameters from a custom script (the floor). Both sides in turn for every client count, the
// same number of operations per client; operations a second and p50/p99 per operation, from pgbench's
// own per-transaction log on its side. Needs the local server (db/start-server) and pgbench; makes its
// own database from the demo data (16 items, so clients meet on the items' locks as users would).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/WriteRunner.h"
#include "bench/BenchShell.h"
#include "bench/BenchSize.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Utf.h"
#include "stock/WarehouseOperations.h"
#include "tests/SourceDir.h"
#include "tests/platform/ado/TripCounter.h"

namespace {

// The stock rows the moves go between: for item k (1..pairs) row kBase + 2k in warehouse kFrom and
// kBase + 2k + 1 in warehouse kTo, with plenty to move.
constexpr int kBase = 10000000;
constexpr int kFrom = 5;
constexpr int kTo = 6;
// Of ten operations, eight moves and two list reads.
constexpr int kMovesOfTen = 8;
// The clients are a storekeeper's, whose work the move is (and whose login has room for 24 sessions).
constexpr const char* kLogin = "vesnovskaya";

std::string Db(const std::string& script) { return std::string(KivSourceDir()) + "/db/" + script; }

struct BenchDatabase {
  ScratchDatabase scratch{"bench_users"};
  std::string name = scratch.Name();
  std::string password = DemoPassword(kLogin);
  int pairs = 0;

  BenchDatabase() {
    const std::string file = "/tmp/" + name + "_setup.sql";
    std::ofstream(file) << "INSERT INTO stk_stocks.stock(id, id_stock, id_ii, id_ral, count, price)\n"
                           "SELECT "
                        << kBase << " + 2 * x.k + w, CASE w WHEN 0 THEN " << kFrom << " ELSE " << kTo
                        << " END, x.id, 0, 1000000, 1\n"
                           "FROM (SELECT id, row_number() OVER (ORDER BY id) AS k FROM "
                           "cmn_inventory_items.inventory_items WHERE id > 0 ORDER BY id LIMIT 200) x,\n"
                           "     generate_series(0, 1) w ON CONFLICT (id) DO NOTHING;\n"
                           "ANALYZE stk_stocks.stock;\n";
    RunShellCommand("bash -c \". " + Db("lib.sh") + " && kiv_psql -q -d " + name + " -f " + file + "\"");
    std::remove(file.c_str());
    const std::string count = RunShellCommand("bash -c \". " + Db("lib.sh") + " && kiv_query " + name +
                                              " 'SELECT count(*) / 2 FROM stk_stocks.stock WHERE id > " +
                                              std::to_string(kBase) + "'\"");
    pairs = std::stoi(count);
    if (pairs < 1) throw std::runtime_error("no stock rows to move between");
  }
};

BenchDatabase& Database() {
  static BenchDatabase db;
  return db;
}

// Through the relay that counts round trips (its port given) the link goes without SSL, which it cannot
// read; else to the server itself.
std::string ConnectionString(const BenchDatabase& db, int relay = 0) {
  return "DRIVER={PostgreSQL UNICODE};DATABASE=" + db.name +
         ";SERVER=localhost;PORT=" + (relay ? std::to_string(relay) : std::string(KivServerPort())) +
         ";UID=" + kLogin + ";PWD=" + db.password + ";SSLmode=" + (relay ? "disable" : "allow") +
         ";ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;"
         "ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;Debug=0;"
         "CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
         "LFConversion=1;UpdatableCursors=1;TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;"
         "UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1";
}

// The list read: a warehouse's stock rows, as a list screen opens them.
const char16_t* const kListSql =
    u"select id, id_stock, id_ii, id_ral, count, reserve, price from stk_stocks.stock where id_stock=:w "
    u"order by id";

struct Latencies {
  std::vector<double> move, list;
};

// One operation of a client: a move (one way or back) or a list read, chosen at random; answers
// whether it was a move.
struct Client {
  const BenchDatabase& db;
  TADOConnection connection{nullptr};
  TADOCommand command{nullptr};
  TADOQuery list{nullptr};
  std::mt19937 random;

  Client(const BenchDatabase& database, unsigned seed, int relay = 0) : db(database), random(seed) {
    connection.SetConnectionString(Utf8ToString(ConnectionString(db, relay)));
    connection.SetLoginPrompt(false);
    connection.Open();
    command.SetConnection(&connection);
    list.SetConnection(&connection);
    list.SQL()->SetText(kListSql);
  }
  bool Operation() {
    const bool move = static_cast<int>(random() % 10) < kMovesOfTen;
    if (move) {
      const int k = 1 + static_cast<int>(random() % static_cast<unsigned>(db.pairs));
      const int back = static_cast<int>(random() % 2);
      MoveStock(&connection, &command, TSeenRow::ById(u"stk_stocks.stock", kBase + 2 * k + back),
                back ? kFrom : kTo, Variant(String(u"0.001")));
    } else {
      list.Close();
      list.Parameters()->ParamByName(u"w")->SetValue(Variant(random() % 2 ? kFrom : kTo));
      list.Open();
    }
    return move;
  }
};

// One client of ours: its own connection, ops operations, each a move (one way or back) or a list
// read, chosen at random.
// Every client connects, then waits at ready for the others, so that the time counted is the
// operations' alone, as pgbench counts its own.
void OurClient(const BenchDatabase& db, int ops, unsigned seed, std::latch& ready, Latencies& out,
               std::string& failure) {
  bool waited = false;
  try {
    Client client(db, seed);
    ready.arrive_and_wait();
    waited = true;
    for (int i = 0; i < ops; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const bool move = client.Operation();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (move ? out.move : out.list).push_back(seconds);
    }
  } catch (const Exception& e) {
    failure = StringToUtf8(e.Message());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!waited) ready.count_down();
}

struct Side {
  double opsPerSecond = 0;
  Latencies latencies;
};

Side RunOurs(int clients, int ops) {
  const BenchDatabase& db = Database();
  std::vector<Latencies> each(static_cast<size_t>(clients));
  std::vector<std::string> failures(static_cast<size_t>(clients));
  std::vector<std::thread> threads;
  std::latch ready(clients + 1);
  for (int c = 0; c < clients; ++c)
    threads.emplace_back(OurClient, std::cref(db), ops, 1000u + static_cast<unsigned>(c), std::ref(ready),
                         std::ref(each[c]), std::ref(failures[c]));
  ready.arrive_and_wait();
  const auto start = std::chrono::steady_clock::now();
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const std::string& f : failures)
    if (!f.empty()) throw std::runtime_error("a client of ours failed: " + f);
  Side side;
  for (const Latencies& l : each) {
    side.latencies.move.insert(side.latencies.move.end(), l.move.begin(), l.move.end());
    side.latencies.list.insert(side.latencies.list.end(), l.list.begin(), l.list.end());
  }
  side.opsPerSecond = clients * ops / seconds;
  return side;
}

// The same statements as the move and the list read above, in the order and form the program sends
// them (its parameters become pgbench's prepared parameters).
const char* const kMoveScript = R"(\set k random(1, :pairs)
\set back random(0, 1)
\set src :base + 2 * :k + :back
\set tgt :to + (:from - :to) * :back
select type::integer from cmn_department.department where id=:tgt;
begin;
select stk_stocks.stock_move(:src, :tgt, (0.001)::numeric, (NULL)::integer, (NULL)::integer, (NULL)::integer, (NULL)::numeric, (NULL)::numeric, (NULL)::numeric);
commit;
)";
const char* const kListScript = R"(\set w :from + (:to - :from) * random(0, 1)
select id, id_stock, id_ii, id_ral, count, reserve, price from stk_stocks.stock where id_stock=:w order by id;
)";

struct Trips {
  double move = 0, list = 0;
};

// Our client's round trips per operation, counted by a relay; the first operations, which prepare
// the statements, are left out. With KIV_BENCH_TRACE set, what those first operations sent (the
// statements' texts) and one move's and one list's trips after them are printed.
Trips OurTrips(int ops) {
  TTripCounter counter;
  Client client(Database(), 7u, counter.Port());
  for (int moves = 0, lists = 0; moves < 3 || lists < 3;) (client.Operation() ? moves : lists)++;
  if (std::getenv("KIV_BENCH_TRACE")) std::fprintf(stderr, "preparing:\n%s", counter.Describe(0).c_str());
  size_t trips[2] = {0, 0};
  int count[2] = {0, 0};
  for (int i = 0; i < ops; ++i) {
    const size_t from = counter.Trips();
    const int move = client.Operation() ? 1 : 0;
    if (std::getenv("KIV_BENCH_TRACE") && count[move] == 0)
      std::fprintf(stderr, "%s:\n%s", move ? "move" : "list", counter.Describe(from).c_str());
    trips[move] += counter.Trips() - from;
    ++count[move];
  }
  return {count[1] ? static_cast<double>(trips[1]) / count[1] : 0,
          count[0] ? static_cast<double>(trips[0]) / count[0] : 0};
}

// The program's own messages, statement for statement as the relay shows them, its parameters as
// pgbench's: the move's first read and the list read capped as the program caps a small read, the
// quantity a parameter, the quoted table name of the row's check. The item arrays, text parameters of
// the program, are arrays of pgbench's parameter.
const char* const kReplayMoveScript = R"(\set k random(1, :pairs)
\set back random(0, 1)
\set src :base + 2 * :k + :back
\set tgt :to + (:from - :to) * :back
\set q 0.001
select * from (select case when round((:q)::numeric, 6) > 0 then round((:q)::numeric, 6)::text end as q, (select id_ii from stk_stocks.stock where id=:src) as item
) kiv_rows limit 1001 \gset
begin;
select stk_stocks.stock_move(:src, :tgt, (:q)::numeric, (NULL)::integer, (NULL)::integer, (NULL)::integer, (NULL)::numeric, (NULL)::numeric, (NULL)::numeric);
commit;
)";
const char* const kReplayListScript = R"(\set w :from + (:to - :from) * random(0, 1)
select * from (select id, id_stock, id_ii, id_ral, count, reserve, price from stk_stocks.stock where id_stock=:w order by id
) kiv_rows limit 1001;
)";

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// A pgbench side: its scripts and how it sends them.
struct PgbenchPeer {
  const char* move;
  const char* list;
  const char* mode;
};

// Writes the peer's scripts into a fresh folder; answers the pgbench command line up to its run's
// own options.
std::string PgbenchCommand(const PgbenchPeer& peer, const std::string& dir, int relay = 0) {
  const BenchDatabase& db = Database();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/move.sql") << peer.move;
  std::ofstream(dir + "/list.sql") << peer.list;
  return "cd " + dir + " && PGSSLMODE=" + (relay ? "disable" : "prefer") + " PGPASSWORD=" + db.password +
         " pgbench -n -h localhost -p " + (relay ? std::to_string(relay) : std::string(KivServerPort())) +
         " -U " + kLogin + " -M " + peer.mode + " -D pairs=" + std::to_string(db.pairs) +
         " -D base=" + std::to_string(kBase) + " -D from=" + std::to_string(kFrom) +
         " -D to=" + std::to_string(kTo) + " ";
}

Side RunPgbench(const PgbenchPeer& peer, int clients, int ops) {
  const BenchDatabase& db = Database();
  const std::string dir = BenchScratch() + "/pgbench_" + peer.mode + "_" + std::to_string(clients);
  const std::string output =
      RunShellCommand(PgbenchCommand(peer, dir) + "-c " + std::to_string(clients) + " -j " +
                      std::to_string(std::min(clients, 4)) + " -t " + std::to_string(ops) + " -f move.sql@" +
                      std::to_string(kMovesOfTen) + " -f list.sql@" + std::to_string(10 - kMovesOfTen) +
                      " --log --log-prefix=" + dir + "/log " + db.name + " 2>&1");
  Side side;
  const size_t tps = output.find("tps = ");
  if (tps == std::string::npos) throw std::runtime_error("pgbench printed:\n" + output);
  side.opsPerSecond = std::stod(output.substr(tps + 6));
  // Each line: client, transaction, microseconds, script, epoch seconds, microseconds.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("log", 0) != 0) continue;
    std::ifstream log(entry.path());
    long client = 0, transaction = 0, micros = 0, script = 0;
    std::string rest;
    while (log >> client >> transaction >> micros >> script && std::getline(log, rest))
      (script == 0 ? side.latencies.move : side.latencies.list).push_back(static_cast<double>(micros) / 1e6);
  }
  if (side.latencies.move.size() + side.latencies.list.size() != static_cast<size_t>(clients) * ops)
    throw std::runtime_error("pgbench's log holds another count of operations:\n" + output);
  return side;
}

// A pgbench side's round trips per operation, one client through the relay running each script alone;
// the statements' first preparation is spread over the runs.
Trips PgbenchTrips(const PgbenchPeer& peer, int ops) {
  const BenchDatabase& db = Database();
  TTripCounter counter;
  const std::string dir = BenchScratch() + "/pgbench_trips_" + peer.mode;
  auto trips = [&](const char* script) {
    const size_t from = counter.Trips();
    RunShellCommand(PgbenchCommand(peer, dir, counter.Port()) + "-c 1 -t " + std::to_string(ops) + " -f " +
                    script + " " + db.name + " 2>&1");
    return static_cast<double>(counter.Trips() - from) / ops;
  };
  const double move = trips("move.sql");
  return {move, trips("list.sql")};
}

// The sides in turn, rounds times; the counters are the medians of the rounds' throughputs and the
// percentiles over every round's operations, and the round trips per operation of each side.
void BM_ManyUsers(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int ops = BenchSize(150, 3);
  struct Peer {
    const char* name;
    PgbenchPeer pgbench;
    std::vector<double> throughput;
    Latencies latencies;
  };
  Peer peers[] = {{"pgb", {kMoveScript, kListScript, "prepared"}, {}, {}},
                  {"replay", {kReplayMoveScript, kReplayListScript, "prepared"}, {}, {}}};
  std::vector<double> ours;
  Latencies ourLatencies;
  auto keep = [](Latencies& all, const Latencies& more) {
    all.move.insert(all.move.end(), more.move.begin(), more.move.end());
    all.list.insert(all.list.end(), more.list.begin(), more.list.end());
  };
  for (auto _ : state) {
    const Side o = RunOurs(clients, ops);
    ours.push_back(o.opsPerSecond);
    keep(ourLatencies, o.latencies);
    for (Peer& peer : peers) {
      const Side p = RunPgbench(peer.pgbench, clients, ops);
      peer.throughput.push_back(p.opsPerSecond);
      keep(peer.latencies, p.latencies);
    }
    state.SetIterationTime(clients * ops / o.opsPerSecond);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto percentiles = [&](const std::string& prefix, const Latencies& l) {
    state.counters[prefix + "move_p50_ms"] = Percentile(l.move, 0.5) * 1000;
    state.counters[prefix + "move_p99_ms"] = Percentile(l.move, 0.99) * 1000;
    state.counters[prefix + "list_p50_ms"] = Percentile(l.list, 0.5) * 1000;
    state.counters[prefix + "list_p99_ms"] = Percentile(l.list, 0.99) * 1000;
  };
  const double mo = median(ours);
  state.counters["ops_s"] = mo;
  percentiles("", ourLatencies);
  const int tripOps = BenchSize(60, 10);
  const Trips our = OurTrips(tripOps);
  state.counters["move_trips"] = our.move;
  state.counters["list_trips"] = our.list;
  for (Peer& peer : peers) {
    const std::string name = peer.name;
    const double mp = median(peer.throughput);
    state.counters[name + "_ops_s"] = mp;
    state.counters["ratio_" + name] = mo / mp;
    percentiles(name + "_", peer.latencies);
    const Trips theirs = PgbenchTrips(peer.pgbench, tripOps);
    state.counters[name + "_move_trips"] = theirs.move;
    state.counters[name + "_list_trips"] = theirs.list;
  }
}
BENCHMARK(BM_ManyUsers)
    ->Arg(1)
    ->Arg(8)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BenchSize(3, 1));

}  // namespace
