// Stock operations of several users at once, each on a connection of its own as separate program
// instances are: shipment lines added, shipped and deleted, moves and receipt acceptances of the same
// items run in parallel, and afterwards no stock row breaks an invariant, the movement log adds up to
// the stock, and the totals are those of a hand computation. Also the statement helper that the
// shipment screens' refusals rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/DbAccess.h"
#include "app/Unit23.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/WarehouseOperations.h"
#include "tests/app/AtOnceFixture.h"
#include "tests/app/ScreenWrites.h"

namespace {

class StockAtOnceTest : public AtOnceTest {};

TEST_F(StockAtOnceTest, AnUpdateReturningNothingAnswersNullAndOneReturningARowItsValue) {
  StartAs("milena");
  EXPECT_TRUE(
      QueryValue(DataModule6->ADO_DB,
                 u"UPDATE cmn_department.department SET s_caption=s_caption WHERE id=:id RETURNING type",
                 {{u"id", -1}})
          .IsNull());
  EXPECT_TRUE(
      QueryValue(DataModule6->ADO_DB, u"  delete from cmn_department.department where id=-1 returning id", {})
          .IsNull());
  EXPECT_EQ(
      QueryValue(DataModule6->ADO_DB,
                 u"update cmn_department.department set s_caption=s_caption||'!' where id=:id returning type",
                 {{u"id", 4}})
          .AsInteger(),
      2);
  EXPECT_EQ(Scalar("select s_caption from cmn_department.department where id=4"), "Склад сырья!");
}

TEST_F(StockAtOnceTest, ParallelShipmentsMovesAndAcceptancesKeepEveryRowWithinItsBoundsAndTheLogTrue) {
  StartAs("milena");
  // Product 14 in colour 6 for request 2: 100 made and ordered, none on shipment lines. Warehouse 6
  // holds it in two rows, 15 (row 13) and 30; warehouse 5 in one of 10. Receipt orders bring 2 pieces
  // of it twice into warehouse 6 and 1 of paint 5 twice into warehouse 4 (62.4 there, 9.6 reserved).
  Sql("update mnf_app.app_spec set cnt=100, done=100 where id_app_doc=2 and id_ii=14; update "
      "mnf_app.app_spec_ship "
      "set "
      "cnt=100 where id_app_doc=2 and id_ii=14; insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, "
      "price) values (6, 14, 6, 30, 3297), (5, 14, 6, 10, 3297)");
  const std::string w6 = Scalar(
      "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 6) returning id) "
      "select id from o");
  const std::string w4 = Scalar(
      "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 4) returning id) "
      "select id from o");
  std::vector<Integer> receipts;
  for (int i = 0; i < 2; ++i) {
    receipts.push_back(
        std::stoi(Scalar("insert into stk_stocks.spec_in(id_stock_in, id_gds, id_msm, cnt_gds, "
                         "price) values (" +
                         w6 + ", 14, 4, 2, 3300) returning id")));
    receipts.push_back(
        std::stoi(Scalar("insert into stk_stocks.spec_in(id_stock_in, id_gds, id_msm, cnt_gds, "
                         "price) values (" +
                         w4 + ", 5, 1, 1, 540) returning id")));
  }
  const Integer fromFive = std::stoi(Scalar("select id from stk_stocks.stock where id_stock=5 and id_ii=14"));
  // 4 users add 5 lines of 1 each; 2 move 0.5 of product 14 from warehouse 5 to 6 and 0.1 of paint from
  // warehouse 4 to 5, five times each; 2 accept two receipt lines each.
  const std::string faults = InParallel(8, [&](int i, TADOConnection* db, TADOCommand* command) {
    for (int k = 0; k < 5; ++k) {
      if (i < 4) {
        AddShipmentLine(db, command, 2, {2, 14, 6, Variant(4300.0)}, DecimalValue(u"1"), 6);
      } else if (i < 6) {
        MoveStock(db, command, fromFive, 6, DecimalValue(u"0.5"));
        MoveStock(db, command, 5, 5, DecimalValue(u"0.1"));
      } else if (k < 2) {
        AcceptReceiptLine(db, command, receipts[(i - 6) * 2 + k]);
      }
    }
  });
  EXPECT_EQ(faults, "");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_stock_out=2 and id_gds=14"), "20");
  // Warehouse 6: 45 + 5 moved in, 20 reserved; warehouse 5: 10 - 5; paint: 62.4 + 2 - 1 and 1.
  EXPECT_EQ(Held(6, 14, 6), "50.00/20.00");
  EXPECT_EQ(Held(5, 14, 6), "5.00/0.00");
  EXPECT_EQ(Held(6, 14, 0), "4.00/0.00");
  EXPECT_EQ(Held(4, 5, 0), "63.40/9.60");
  EXPECT_EQ(Held(5, 5, 0), "1.00/0.00");

  // 4 users ship or delete the 20 lines at once: every fourth is deleted, the others shipped.
  const std::string lines = Scalar(
      "select string_agg(id::text, ' ' order by id) from stk_stocks.spec_out where id_stock_out=2 and "
      "id_gds=14");
  std::vector<Integer> ids;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find(' ', at);
    ids.push_back(std::stoi(lines.substr(at, end - at)));
    at = end == std::string::npos ? lines.size() : end + 1;
  }
  const std::string more = InParallel(4, [&](int i, TADOConnection* db, TADOCommand* command) {
    for (size_t k = i; k < ids.size(); k += 4) {
      if (k % 4 == 0)
        DeleteShipmentLine(db, command, ids[k]);
      else
        ShipShipmentLine(db, command, ids[k]);
    }
  });
  EXPECT_EQ(more, "");
  // 15 shipped, 5 deleted: warehouse 6 holds 50 - 15 with nothing reserved, the counter 15.
  EXPECT_EQ(Held(6, 14, 6), "35.00/0.00");
  EXPECT_EQ(Scalar("select shipped from mnf_app.app_spec_ship where id_app_doc=2 and id_ii=14"), "15.0000");
  EXPECT_EQ(
      Scalar("select count(*) || '/' || min(so_state) from stk_stocks.spec_out where id_stock_out=2 and "
             "id_gds=14"),
      "15/1");
  EXPECT_EQ(BrokenStockRows(), "0");
  // Every balance of the log is the running sum of its warehouse's and item's changes, and every
  // warehouse and item holds what its log adds up to.
  EXPECT_EQ(LogFaults(), "0/0");
}

TEST_F(StockAtOnceTest, ProductionIssuesAndWriteOffsBesideMovesAndAcceptancesOfTheSameItemsKeepStockTrue) {
  StartAs("milena");
  // The production side reserves and writes off blank 10 (warehouse 5: 25, none reserved) and paint 5
  // (warehouse 4: 62.4, 9.6 reserved for line 7), while the stock side moves and accepts the same items:
  // both take the items' locks, ascending, before any row, or they deadlock.
  std::vector<Integer> lines;
  for (int i = 0; i < 6; ++i)
    lines.push_back(std::stoi(
        Scalar("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, cnt, price, cost_price) values (3, "
               "13, 5, 1, 1000, 760) returning id")));
  const std::string order = Scalar(
      "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 5) returning id) "
      "select id from o");
  const std::string paintOrder = Scalar(
      "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 4) returning id) "
      "select id from o");
  std::vector<Integer> receipts;
  for (int i = 0; i < 2; ++i) {
    receipts.push_back(std::stoi(
        Scalar("insert into stk_stocks.spec_in(id_stock_in, id_gds, id_msm, cnt_gds, price) values (" +
               order + ", 10, 4, 2, 600) returning id")));
    receipts.push_back(std::stoi(
        Scalar("insert into stk_stocks.spec_in(id_stock_in, id_gds, id_msm, cnt_gds, price) values (" +
               paintOrder + ", 5, 1, 1, 540) returning id")));
  }
  const Integer blankRow = std::stoi(Scalar("select id from stk_stocks.stock where id_stock=5 and id_ii=10"));
  const Integer paintRow = std::stoi(Scalar("select id from stk_stocks.stock where id_stock=4 and id_ii=5"));
  // A shift record of one shelf painted (0.4 of paint 5) on line 7, saved as the record dialog saves it: its
  // save writes the paint off what line 7's issue line holds. Line 7 is in production at its painting step.
  Sql("update mnf_app.app_spec set state = 2 where id = 7; insert into mnf_proc_tech.tp_operation "
      "(app_spec_id, "
      "tp_id, operation_id, cnt, done, orderby) values (7, 2, 10005, 12, 12, 1), (7, 2, 10006, 12, 0, 2)");
  const auto paintedShelf = [](TADOConnection* db) {
    RunWrite(db, {.Items = {5}, .Statements = [db] {
                    QueryValue(
                        db,
                        u"select accounts_dep.shift_record_save(7, 10006, 9, make_date(:y, :m, 15), 1, 1, 0, "
                        u"0, null, null, null, null)",
                        {{u"y", kOwnYear}, {u"m", kOwnMonth}});
                  }});
  };
  // Two users issue three lines of one shelf each (1 blank, 0.4 paint) and save three such records each;
  // two move 0.5 of the blank to warehouse 4 and 0.1 of paint to 5, five times each; two accept a receipt
  // of 2 blanks and one of 1 paint each.
  const std::string faults = InParallel(6, [&](int i, TADOConnection* db, TADOCommand* command) {
    for (int k = 0; k < 5; ++k) {
      if (i < 2 && k < 3) {
        IssueToProduction(db, command, lines[i * 3 + k], DecimalValue(u"1"), 5, 4);
        paintedShelf(db);
      } else if (i >= 2 && i < 4) {
        MoveStock(db, command, paintRow, 5, DecimalValue(u"0.1"));
        MoveStock(db, command, blankRow, 4, DecimalValue(u"0.5"));
      } else if (i >= 4 && k < 2) {
        AcceptReceiptLine(db, command, receipts[(i - 4) * 2 + k]);
      }
    }
  });
  EXPECT_EQ(faults, "");
  // Blank: 25 - 5 moved + 4 accepted, 6 reserved; paint: 62.4 - 1 moved + 2 accepted - 2.4 written off,
  // 9.6 + 2.4 - 2.4 reserved.
  EXPECT_EQ(Held(5, 10, 0), "24.00/6.00");
  EXPECT_EQ(Held(4, 10, 0), "5.00/0.00");
  EXPECT_EQ(Held(4, 5, 0), "61.00/9.60");
  EXPECT_EQ(Held(5, 5, 0), "1.00/0.00");
  EXPECT_EQ(Scalar("select count(*) || '/' || sum(cnt_gds)::numeric(10,2) from stk_stocks.spec_out where "
                   "id_app_spec between " +
                   std::to_string(lines.front()) + " and " + std::to_string(lines.back())),
            "12/8.40");
  // Each record took its 0.4 off line 7's issue line, remembered as taken from its hold.
  EXPECT_EQ(
      Scalar("select count(*) || '/' || sum(w.qty)::numeric(10,2) || '/' || bool_and(w.from_hold) || '/' || "
             "(select held::numeric(10,2) from stk_stocks.spec_out where id = 13) from "
             "accounts_dep.smena_write_off w join accounts_dep.smena s on s.id = w.id_smena where "
             "s.id_doc_item = 7 and s.o_id = 10006"),
      "6/2.40/true/7.20");
  EXPECT_EQ(BrokenStockRows(), "0");
  EXPECT_EQ(LogFaults(), "0/0");
}

TEST_F(StockAtOnceTest, TwoWritesNamingTheSameRowsInOppositeOrdersWaitForEachOtherAndNeverDeadlock) {
  StartAs("milena");
  // Request lines 4 and 7. A third user holds one of them shared (a list's price check, say), so that the
  // first write is caught between its two locks; the second write, naming the rows the other way round,
  // then comes. Had each taken them in the order named, the second would keep the row the first still
  // needs while waiting for the one it holds: a deadlock.
  const Integer x = 4, y = 7;
  const String lines = u"mnf_app.app_spec";
  struct TCase {
    const char* name;
    Integer gate;
    TWrite first, second;
  } cases[] = {
      {"the rows of one table above the row written",
       y,
       {.Parents = {{lines, x, true}, {lines, y, true}}},
       {.Parents = {{lines, y}, {lines, x}}}},
      {"rows as the user saw them beside rows kept from going",
       x,
       {.Rows = {TSeenRow::ById(lines, y), TSeenRow::ById(lines, x)}},
       {.Parents = {{lines, x}, {lines, y}}}},
  };
  auto deadlocks = [&] {
    return Scalar("select deadlocks from pg_stat_database where datname = current_database()");
  };
  const auto gate = Instance();
  std::unique_ptr<TADOConnection> db[2] = {Instance(), Instance()};
  std::string pid[2];
  for (int i = 0; i < 2; ++i)
    pid[i] = StringToUtf8(QueryValue(db[i].get(), u"select pg_backend_pid()", {}).AsString());
  auto flush = [](TADOConnection* c) { QueryValue(c, u"select pg_stat_force_next_flush()", {}); };
  flush(DataModule6->ADO_DB);
  for (const TCase& c : cases) {
    const std::string before = deadlocks();
    gate->BeginTrans();
    QueryValue(gate.get(), u"select 1 from mnf_app.app_spec where id=:id for share", {{u"id", c.gate}});
    std::atomic<bool> ended[2] = {false, false};
    std::string faults[2];
    std::vector<std::thread> writes;
    auto waiting = [&](int i) {
      return Scalar("select count(*) from pg_locks where not granted and pid = " + pid[i]) != "0";
    };
    for (int i = 0; i < 2; ++i) {
      writes.emplace_back([&, i] {
        try {
          RunWrite(db[i].get(), i == 0 ? c.first : c.second);
        } catch (const Exception& e) {
          faults[i] = StringToUtf8(e.Message());
        }
        ended[i] = true;
      });
      // The first waits for the third user's row before the second starts; the second then waits too,
      // or has got through.
      EXPECT_TRUE(WithinDeadline([&] { return ended[i] || waiting(i); })) << c.name << Sessions(database_);
    }
    EXPECT_FALSE(ended[0]) << c.name;
    gate->CommitTrans();
    for (std::thread& t : writes) t.join();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(faults[i], "") << c.name;
      flush(db[i].get());
    }
    EXPECT_EQ(deadlocks(), before) << c.name;
  }
}

}  // namespace

TEST_F(StockAtOnceTest, DeletingAShiftRecordWhileItsLineIsPostedNeverDeadlocks) {
  StartAs("milena");
  // Rounds of a line of 30 made and marked for posting into order 4 (warehouse 6), with one open record
  // of 2 pieces: one user deletes the record while another posts the line, each starting first in
  // every other round. The delete takes the line before the record, as the posting does.
  const std::string lineColumns = Scalar(
      "select string_agg(column_name, ',') from information_schema.columns where table_schema = 'mnf_app' "
      "and table_name = 'app_spec' and column_name <> 'id'");
  const std::string recordColumns = Scalar(
      "select string_agg(column_name, ',') from information_schema.columns where table_schema = "
      "'accounts_dep' and table_name = 'smena' and column_name not in ('id', 'id_doc_item', 'kol_vo', 'ok', "
      "'time')");
  const std::string deadlocksBefore =
      Scalar("select deadlocks from pg_stat_database where datname = current_database()");
  const int rounds = 24;
  std::vector<Integer> lines, records;
  for (int r = 0; r < rounds; ++r) {
    lines.push_back(std::stoi(Scalar("insert into mnf_app.app_spec(" + lineColumns + ") select " +
                                     lineColumns + " from mnf_app.app_spec where id = 4 returning id")));
    Sql("update mnf_app.app_spec set accept_stock = 1, done = 30 where id = " + std::to_string(lines.back()));
    records.push_back(std::stoi(Scalar("insert into accounts_dep.smena(" + recordColumns +
                                       ", id_doc_item, kol_vo, ok, time) select " + recordColumns + ", " +
                                       std::to_string(lines.back()) +
                                       ", 2, 'no', 0 from accounts_dep.smena where id = 1002 returning id")));
  }
  std::barrier start(2);
  std::atomic<int> conflicts{0};
  const std::string faults = InParallel(2, [&](int i, TADOConnection* db, TADOCommand* command) {
    for (int r = 0; r < rounds; ++r) {
      start.arrive_and_wait();
      if (r % 2 != i) std::this_thread::sleep_for(std::chrono::milliseconds(3));
      try {
        if (i == 0) {
          const auto record =
              OpenRow(db, u"select * from accounts_dep.smena where id = :id", {{u"id", records[r]}});
          RunWrite(db, RowDeleteWrite(ShiftRecordDelete(db, command, record.get())), true);
        } else {
          PostFinishedLine(db, command, lines[r], 4, 6);
        }
      } catch (const EWriteRefusal& refusal) {
        // The record is refused once the line is posted; a conflict with the other user is no answer.
        if (StringToUtf8(refusal.Message()).find("в то же время") != std::string::npos) ++conflicts;
      }
    }
    // The session tells the server's statistics what it met before this statement returns.
    QueryValue(db, u"select pg_stat_force_next_flush()", {});
  });
  EXPECT_EQ(faults, "");
  EXPECT_EQ(conflicts, 0);
  const std::string ids = std::to_string(lines.front()) + " and " + std::to_string(lines.back());
  // Every line posted whole, 30 with the record kept and closed; or, the record gone first, short of its
  // 30 and so no longer marked, and not posted.
  EXPECT_EQ(
      Scalar("select count(*) from mnf_app.app_spec l where l.id between " + ids +
             " and not (l.accept_stock = 2 and l.done = 30 and (select si.cnt_gds from stk_stocks.spec_in "
             "si where si.id_app_spec = l.id) = 30 and exists (select 1 from accounts_dep.smena s where "
             "s.id_doc_item = l.id and s.ok = 'ok') or l.accept_stock = 0 and l.done = 28 and not exists "
             "(select 1 from stk_stocks.spec_in si where si.id_app_spec = l.id))"),
      "0");
  EXPECT_EQ(Scalar("select deadlocks from pg_stat_database where datname = current_database()"),
            deadlocksBefore);
}
