// Test support for users working at once.
#include "tests/app/AtOnceFixture.h"

#include <thread>
#include <vector>

#include "app/DbAccess.h"
#include "app/Unit23.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "stock/WarehouseOperations.h"

// Opens further logins to the test's own database, runs work on them in parallel threads and reads
// the stock back as text. InParallel takes its connections from Instance, and a test then calls
// Held, BrokenStockRows and LogFaults, which query over the fixture's superuser access and so see
// what the threads committed.
std::unique_ptr<TADOConnection> AtOnceTest::Instance() {
  return Instance("milena", StringToUtf8(DemoPassword("milena")));
}

std::unique_ptr<TADOConnection> AtOnceTest::Instance(const std::string& login, const std::string& password) {
  auto db = std::make_unique<TADOConnection>(nullptr);
  db->SetLoginPrompt(false);
  db->SetConnectionString(LoginConnectionString({Utf8ToString(TestServer()), Utf8ToString(database_), u""},
                                                Utf8ToString(login), Utf8ToString(password)));
  db->SetConnected(true);
  return db;
}

std::string AtOnceTest::InParallel(int n,
                                   const std::function<void(int, TADOConnection*, TADOCommand*)>& work) {
  // Connections open before the first thread starts, so a failed login throws here with no thread
  // left to join.
  std::vector<std::unique_ptr<TADOConnection>> connections;
  for (int i = 0; i < n; ++i) connections.push_back(Instance());
  // One slot per thread, sized beforehand, so the threads write their messages without a lock.
  std::vector<std::string> faults(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      TADOCommand command(nullptr);
      command.SetConnection(connections[i].get());
      // An exception leaving a thread's function would end the whole process.
      try {
        work(i, connections[i].get(), &command);
      } catch (const EWarehouseRefusal&) {
      } catch (const EReserveRefusal& e) {
        faults[i] = StringToUtf8(e.Message());
      } catch (const Exception& e) {
        faults[i] = StringToUtf8(e.Message());
      }
    });
  for (std::thread& t : threads) t.join();
  std::string all;
  // Faults "", "x", "" give "x; "; an empty answer means nothing but warehouse refusals was
  // raised.
  for (const std::string& f : faults) all += f.empty() ? "" : f + "; ";
  return all;
}

std::string AtOnceTest::Held(int warehouse, int item, int colour) {
  return Scalar(
      "select sum(count)::numeric(10,2) || '/' || sum(reserve)::numeric(10,2) from "
      "stk_stocks.stock where id_stock=" +
      std::to_string(warehouse) + " and id_ii=" + std::to_string(item) +
      " and id_ral=" + std::to_string(colour));
}

std::string AtOnceTest::BrokenStockRows() {
  return Scalar("select count(*) from stk_stocks.stock where count < 0 or reserve < 0 or reserve > count");
}

// Changes 10 and -3 must show balances 10 and 7. The full join keeps pairs found on one side only,
// counting the other as 0.
std::string AtOnceTest::LogFaults() {
  return Scalar(
      "select (select count(*) from (select all_cnt, sum(cnt) over (partition by id_stock, id_ii order by "
      "id) as run from stk_stocks.stk_move) t where all_cnt <> run) || '/' || (select count(*) from (select "
      "id_stock, id_ii, sum(count) as c from stk_stocks.stock group by 1, 2) s full join (select id_stock, "
      "id_ii, sum(cnt) as c from stk_stocks.stk_move group by 1, 2) m using (id_stock, id_ii) where "
      "coalesce(s.c, 0) <> coalesce(m.c, 0))");
}
