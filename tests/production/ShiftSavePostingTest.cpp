// A shift record saved while a finished line of the same shelves is posted: both take the stock locks of
// the blank and the paint first, then their own line, then what hangs under it (the route's counters and
// the record; the line's records), so whichever comes second waits for the first whole and goes on. The
// server meets no deadlock and neither write is tried a second time. Shelves П-1000 (item 13: blank 10,
// paint 5) of request 5 in RAL 7035; the record is saved by milena through the shift dialog, the posting
// made by the storekeeper vesnovskaya into finished-goods order 4 (warehouse 6).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/DbAccess.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Utf.h"
#include "tests/app/ScreenWrites.h"
#include "tests/production/ShiftDialogFixture.h"

// Named: the folder's files are compiled together, and a name left at file scope meets the others'.
namespace shift_save_posting {

// The advisory lock the test's session holds while a write is caught at its gate.
constexpr const char* kGate = "7347";

class ShiftSavePostingTest : public ShiftDialogTest {
 protected:
  // The gate: the session named in kivt_gated waits, once every lock of its write is taken, at the first
  // record it inserts (the shift save) or the first receipt line (the posting), for the test's lock.
  void MakeGate() {
    Sql(std::string(R"(create table public.kivt_gated(pid integer); insert into public.kivt_gated values (0);
create function public.kivt_gate() returns trigger language plpgsql security definer
  set search_path = pg_catalog as $$
begin
  if pg_backend_pid() = (select pid from public.kivt_gated) then
    perform pg_advisory_xact_lock_shared()") +
        kGate + R"();
  end if;
  return new;
end $$;
create trigger kivt_gate before insert on accounts_dep.smena for each row execute function public.kivt_gate();
create trigger kivt_gate before insert on stk_stocks.spec_in for each row execute function public.kivt_gate();)");
  }
  // A finished line of one shelf, marked for posting, still holding its blank and paint, with its open
  // record.
  std::string FinishedLine() {
    return Scalar(R"(with l as (
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, accept, accept_stock,
                               state)
  values (5, 13, 5, 10, 1, 1, 1000, 760, true, 1, 3) returning id),
t as (insert into mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, orderby, cnt, done)
  select l.id, o.id_proc_tech, o.id, o.orderby, 1, 1 from l, mnf_operation.operation o
  where o.id_proc_tech = (select id from mnf_proc_tech.proc_tech where id_inventory_items = 13)),
s as (insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok, id_doc, id_doc_item)
  select date '2026-01-10', 1, 9, 13, 10007, 4, 1, 0, 'no', 5, l.id from l),
o as (insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price, accept)
  select 0, w, g, 5, l.id, q, p, true from l, (values (5, 10, 1.0, 2790), (4, 5, 0.4, 540)) v(w, g, q, p))
select id from l)");
  }
  std::string Pid(TADOConnection* db) {
    return StringToUtf8(QueryValue(db, u"select pg_backend_pid()::text", {}).AsString());
  }
  bool AtGate(const std::string& pid) {
    return Scalar("select count(*) from pg_locks where pid = " + pid +
                  " and locktype = 'advisory' and not granted") != "0";
  }
  bool Blocks(const std::string& holder, const std::string& waiter) {
    return Scalar("select " + holder + " = any(pg_blocking_pids(" + waiter + "))") == "t";
  }
  // The database's deadlocks and rolled-back transactions (a second try follows a rolled-back first), once
  // every session of the writes has told the server what it counted.
  std::string Conflicts(TADOConnection* poster) {
    for (TADOConnection* db : {DataModule6->ADO_DB, poster})
      QueryValue(db, u"select pg_stat_force_next_flush()", {});
    return Scalar(
        "select deadlocks || ' deadlocks, ' || xact_rollback || ' rolled back' from pg_stat_database where "
        "datname = current_database()");
  }
};

TEST_F(ShiftSavePostingTest, ASaveAndAPostingOfTheSameItemsMeetAtTheirLocksInEitherOrderWithoutADeadlock) {
  StartAs("milena");
  MakeGate();
  Sql("update stk_stocks.stock set count = count + 50 where (id_stock, id_ii) in ((5, 10), (4, 5))");
  for (const bool saveFirst : {true, false}) {
    SCOPED_TRACE(saveFirst ? "the save caught at its record" : "the posting caught at its receipt line");
    const std::string finished = FinishedLine();
    Sql("select count(*) from stk_stocks.spec_out l cross join lateral stk_stocks.hold_reserve(l.id, "
        "l.cnt_gds, "
        "array[l.id_stock], false) where l.id_app_spec = " +
        finished);
    const std::string line = NewLine(1);
    std::unique_ptr<TADOConnection> poster =
        Instance("vesnovskaya", StringToUtf8(DemoPassword("vesnovskaya")));
    TADOCommand command(nullptr);
    command.SetConnection(poster.get());
    const std::string saver = Pid(DataModule6->ADO_DB), posterPid = Pid(poster.get());
    const std::string before = Conflicts(poster.get());
    const std::string first = saveFirst ? saver : posterPid, second = saveFirst ? posterPid : saver;
    Sql("select pg_advisory_lock(" + std::string(kGate) + "); update public.kivt_gated set pid = " + first);
    std::string posted;
    std::atomic<bool> postingEnded{false};
    auto post = [&] {
      try {
        PostFinishedLine(poster.get(), &command, std::stoi(finished), 4, 6);
        posted = "done";
      } catch (const EWriteRefusal& refusal) {
        posted = "refused: " + StringToUtf8(refusal.Message());
      }
      postingEnded = true;
    };
    // The first is caught at its gate with every lock of its write taken; the second runs into one of
    // them; then the first goes on.
    std::thread posting, conductor([&] {
      if (saveFirst) {
        EXPECT_TRUE(WithinDeadline([&] { return AtGate(first); })) << Sessions(database_);
        posting = std::thread(post);
      }
      EXPECT_TRUE(WithinDeadline([&] { return !postingEnded && Blocks(first, second); }))
          << "the second did not wait for the first; the sessions:\n"
          << Sessions(database_);
      Sql("select pg_advisory_unlock(" + std::string(kGate) + "); update public.kivt_gated set pid = 0");
    });
    if (!saveFirst) {
      posting = std::thread(post);
      EXPECT_TRUE(WithinDeadline([&] { return AtGate(first); })) << Sessions(database_);
    }
    Save(line, u"1", {});
    conductor.join();
    posting.join();
    EXPECT_EQ(posted, "done");
    EXPECT_EQ(Scalar("select accept_stock || ' ' || (select count(*) from accounts_dep.smena where ok = 'ok' "
                     "and id_doc_item = " +
                     finished + ") || ' ' || (select count(*) from accounts_dep.smena where id_doc_item = " +
                     line + ") from mnf_app.app_spec where id = " + finished),
              "2 1 1");
    EXPECT_EQ(Conflicts(poster.get()), before);
  }
  EXPECT_EQ(BrokenStockRows(), "0");
  EXPECT_EQ(LogFaults(), "0/0");
}

}  // namespace shift_save_posting
