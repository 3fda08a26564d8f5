// Two users run the accounting's operations that share rows at once, each pair in both orders round
// after round: what reaches a user is done or refused in plain Russian (never a deadlock, never the
// server's text), and after every round the stock keeps its bounds, the reserve is what the open lines
// hold, nothing names a row that is gone and nothing accepted is undone.
#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/DbAccess.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "production/Unit55.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/WarehouseOperations.h"
#include "tests/app/AtOnceFixture.h"

// Named: the folder's files are compiled together, and a name left at file scope meets the others'.
namespace operation_pairs {

// The rows one round works on, made afresh for it.
struct TRound {
  Integer Fresh = 0;     // a request line of one section 14 in colour 6, not yet in work
  Integer Worked = 0;    // a line with its blank and paint issued, one piece packed, marked for posting
  Integer Record = 0;    // the packing's shift record on it, its materials recorded, not accepted
  Integer Shipment = 0;  // an open, reserved shipment line of one section of request 2
  Integer Receipt = 0;   // a receipt line of two blanks 11 into warehouse 5, not accepted
  Integer Short = 0;     // a request line of more sections than the stock has blanks for
  Integer Issue = 0;     // the blank's issue line of a line reserved, not yet released by the warehouse
};

// One user's operation. Run answers whether it did its work; a refusal raises EWriteRefusal. Kept is
// what must hold afterwards once it was done (an SQL condition).
struct TOperation {
  const char* Name;
  bool Module;  // runs on the data module's connection, as its screen does
  std::function<bool(TADOConnection*, TADOCommand*, const TRound&)> Run;
  std::function<std::string(const TRound&)> Kept;
};

std::string Id(Integer id) { return std::to_string(id); }

std::unique_ptr<TADOQuery> ShiftRecord(TADOConnection* db, Integer id) {
  return OpenRow(db, u"select * from accounts_dep.smena where id = :id", {{u"id", id}});
}

// Stock rows of section 14 in colour 6 (warehouse 6) and of blank 11 (warehouse 5) that a move takes
// from; set once the test's data is made.
Integer productRow = 0, blankRow = 0;

const TOperation kShip{
    "ship", false,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) { return ShipShipmentLine(db, c, r.Shipment); },
    [](const TRound& r) {
      return "exists (select 1 from stk_stocks.spec_out where id = " + Id(r.Shipment) + " and so_state = 1)";
    }};
const TOperation kDeleteShipment{
    "delete the shipment line", false,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) { return DeleteShipmentLine(db, c, r.Shipment); },
    [](const TRound& r) {
      return "not exists (select 1 from stk_stocks.spec_out where id = " + Id(r.Shipment) + ")";
    }};
const TOperation kAddShipment{"add a shipment line", false,
                              [](TADOConnection* db, TADOCommand* c, const TRound&) {
                                AddShipmentLine(db, c, 2, {2, 14, 6, Variant(4300.0)}, DecimalValue(u"1"), 6);
                                return true;
                              },
                              [](const TRound&) { return std::string("true"); }};
const TOperation kMoveProduct{"move sections", false,
                              [](TADOConnection* db, TADOCommand* c, const TRound&) {
                                MoveStock(db, c, productRow, 5, DecimalValue(u"1"));
                                return true;
                              },
                              [](const TRound&) { return std::string("true"); }};
const TOperation kMoveBlank{"move blanks", false,
                            [](TADOConnection* db, TADOCommand* c, const TRound&) {
                              MoveStock(db, c, blankRow, 4, DecimalValue(u"1"));
                              return true;
                            },
                            [](const TRound&) { return std::string("true"); }};
const TOperation kPost{"post the line", false,
                       [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                         return PostFinishedLine(db, c, r.Worked, 4, 6) == TStockOutcome::Done;
                       },
                       [](const TRound& r) {
                         return "exists (select 1 from mnf_app.app_spec where id = " + Id(r.Worked) +
                                " and accept_stock = 2)";
                       }};
const TOperation kAcceptRecord{
    "accept the shift record", false,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      const String refused = AcceptShiftRecord(db, ShiftRecord(db, r.Record).get());
      if (!refused.empty()) throw EWriteRefusal(refused);
      return true;
    },
    [](const TRound& r) {
      return "exists (select 1 from accounts_dep.smena where id = " + Id(r.Record) +
             " and ok = 'ok') and not exists (select 1 from "
             "accounts_dep.smena_gds_use where id_smena = " +
             Id(r.Record) + " and id_cons_use is null)";
    }};
const TOperation kDeleteRecord{
    "delete the shift record", false,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      const auto record = ShiftRecord(db, r.Record);
      if (record->IsEmpty()) throw EWriteRefusal(kRowChangedText);
      RunWrite(db, RowDeleteWrite(ShiftRecordDelete(db, c, record.get())), true);
      return true;
    },
    [](const TRound& r) {
      return "not exists (select 1 from accounts_dep.smena where id = " + Id(r.Record) + ")";
    }};
const TOperation kClearWork{
    "clear the line's work", true,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      String refused;
      RunWrite(db, {.Statements = [&] { refused = ClearLineWork(r.Worked); }}, true);
      if (!refused.empty()) throw EWriteRefusal(refused);
      return true;
    },
    [](const TRound& r) {
      return "not exists (select 1 from accounts_dep.smena where id_doc_item = " + Id(r.Worked) + ")";
    }};
const TOperation kIssue{"issue into production", false,
                        [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                          IssueToProduction(db, c, r.Fresh, DecimalValue(u"1"), 5, 4);
                          return true;
                        },
                        [](const TRound& r) {
                          return "exists (select 1 from mnf_app.app_spec where id = " + Id(r.Fresh) +
                                 " and accept)";
                        }};
const TOperation kReserveAtOnce{"reserve the line at once", true,
                                [](TADOConnection*, TADOCommand*, const TRound& r) {
                                  return ReserveLineAtOnce(r.Fresh) == TLineReserve::Reserved;
                                },
                                [](const TRound& r) {
                                  return "exists (select 1 from mnf_app.app_spec where id = " + Id(r.Fresh) +
                                         " and accept)";
                                }};
const TOperation kAcceptReceipt{
    "accept the receipt line", false,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      return AcceptReceiptLine(db, c, r.Receipt) == TStockOutcome::Done;
    },
    [](const TRound& r) {
      return "exists (select 1 from stk_stocks.spec_in where id = " + Id(r.Receipt) + " and accept)";
    }};

const TOperation kSupply{"request the blanks short", false,
                         [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                           return CreateSupplyRequest(db, c, r.Short, TSupplyKind::Blanks).Made;
                         },
                         [](const TRound& r) {
                           return "exists (select 1 from mnf_app.app_doc where id_app_spec = " + Id(r.Short) +
                                  ")";
                         }};
const TOperation kRelease{"release the issue line", false,
                          [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                            return ReleaseIssueLine(db, c, r.Issue) == TReleaseOutcome::Done;
                          },
                          [](const TRound& r) {
                            return "exists (select 1 from stk_stocks.spec_out where id = " + Id(r.Issue) +
                                   " and accept)";
                          }};

struct TPair {
  const TOperation& A;
  const TOperation& B;
  bool OneOnly;  // both work on one row: exactly one of them does it
};

// Pairs that share rows: the stock rows of an item, a request line and its issue lines, a shift record
// and its line, a shipment line and its counter, a receipt line, a line's supply request, an issue line.
const TPair kPairs[] = {
    {kShip, kDeleteShipment, true},
    {kShip, kAddShipment, false},
    {kShip, kMoveProduct, false},
    {kShip, kPost, false},
    {kDeleteShipment, kAddShipment, false},
    {kAddShipment, kAddShipment, false},
    {kAddShipment, kMoveProduct, false},
    {kPost, kMoveProduct, false},
    {kPost, kDeleteRecord, false},
    {kPost, kAcceptRecord, false},
    {kPost, kClearWork, true},
    {kAcceptRecord, kAcceptRecord, true},
    {kAcceptRecord, kDeleteRecord, true},
    {kAcceptRecord, kClearWork, true},
    {kAcceptRecord, kIssue, false},
    {kAcceptRecord, kMoveBlank, false},
    {kAcceptRecord, kAcceptReceipt, false},
    {kDeleteRecord, kClearWork, false},
    {kIssue, kIssue, true},
    {kIssue, kReserveAtOnce, true},
    {kIssue, kMoveBlank, false},
    {kIssue, kAcceptReceipt, false},
    {kReserveAtOnce, kMoveBlank, false},
    {kAcceptReceipt, kAcceptReceipt, true},
    {kAcceptReceipt, kMoveBlank, false},
    {kSupply, kSupply, true},
    {kRelease, kRelease, true},
};

// Rounds of each pair: half with one side first, half with the other.
constexpr int kRounds = 12;

// What may reach a user: Russian words, not the server's or driver's text, and no conflict with the
// other user, which is what a deadlock met twice becomes.
bool PlainRefusal(const std::string& text) {
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return !text.empty() && text.find("в то же время") == std::string::npos;
}

class OperationPairsTest : public AtOnceTest {
 protected:
  // The data every round stands on: stock enough for every round, room on request 2's counter of
  // section 14 in colour 6, a receipt order into warehouse 5, and the function that makes a round.
  void MakeData() {
    Sql("update stk_stocks.stock set count = count + 5000 where (id_stock, id_ii, id_ral) in ((5, 11, 0), "
        "(4, 6, 0), (6, 14, 6)); update mnf_app.app_spec set cnt = 10000, done = 10000 where id = 3; "
        "update mnf_app.app_spec_ship set cnt = 10000 where id_app_doc = 2 and id_ii = 14 and id_ral = 6");
    productRow =
        std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 6 and id_ii = 14 and id_ral = 6"));
    blankRow = std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 5 and id_ii = 11"));
    const std::string order =
        Scalar("insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 5) returning id");
    Sql(R"(create function public.pairs_round() returns text language plpgsql as $$
declare fresh int; worked int; rec int; ship int; receipt int; short int; issued int; issue int;
begin
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price)
    values (3, 14, 6, 11, 1, 4300, 3400) returning id into fresh;
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, accept, accept_stock, state)
    values (3, 14, 6, 11, 1, 1, 4300, 3400, true, 1, 2) returning id into worked;
  insert into mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, orderby, cnt, done)
    select worked, o.id_proc_tech, o.id, o.orderby, 1, 1 from mnf_operation.operation o where o.id_proc_tech = 3;
  insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price, accept)
    values (0, 5, 11, 3, worked, 1, 2790, true), (0, 4, 6, 3, worked, 0.8, 560, true);
  update stk_stocks.stock set reserve = reserve + 1 where id_stock = 5 and id_ii = 11;
  update stk_stocks.stock set reserve = reserve + 0.8 where id_stock = 4 and id_ii = 6;
  -- No hours: every round's record falls on one worker's day, which holds 24.
  insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok, id_doc, id_doc_item)
    values (date '2026-06-10', 1, 9, 14, 10010, 4, 1, 0, 'no', 3, worked) returning id into rec;
  insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (rec, 11, 0.5), (rec, 6, 0.3);
  insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_ral, id_app_doc, id_app_spec, cnt_gds, price)
    values (2, 6, 14, 6, 2, 0, 1, 4300) returning id into ship;
  update stk_stocks.stock set reserve = reserve + 1 where id_stock = 6 and id_ii = 14 and id_ral = 6;
  update mnf_app.app_spec_ship set shipped = shipped + 1 where id_app_doc = 2 and id_ii = 14 and id_ral = 6;
  insert into stk_stocks.spec_in(id_stock_in, id_gds, id_msm, cnt_gds, price) values ()" +
        order + R"(, 11, 4, 2, 2790)
    returning id into receipt;
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price)
    values (3, 14, 6, 11, 100000, 4300, 3400) returning id into short;
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price, accept, state)
    values (3, 14, 6, 11, 1, 4300, 3400, true, 1) returning id into issued;
  insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price)
    values (0, 5, 11, 3, issued, 1, 2790) returning id into issue;
  insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price)
    values (0, 4, 6, 3, issued, 0.8, 560);
  update stk_stocks.stock set reserve = reserve + 1 where id_stock = 5 and id_ii = 11;
  update stk_stocks.stock set reserve = reserve + 0.8 where id_stock = 4 and id_ii = 6;
  return format('%s %s %s %s %s %s %s', fresh, worked, rec, ship, receipt, short, issue);
end $$)");
  }

  std::vector<TRound> MakeRounds(int n) {
    std::istringstream ids(Scalar("select string_agg(public.pairs_round(), ' ') from generate_series(1, " +
                                  std::to_string(n) + ")"));
    std::vector<TRound> rounds(n);
    for (TRound& r : rounds)
      ids >> r.Fresh >> r.Worked >> r.Record >> r.Shipment >> r.Receipt >> r.Short >> r.Issue;
    return rounds;
  }

  // Per warehouse and item: the reserve less what the open shipment lines and the issue lines hold,
  // plus what accepted records wrote off the reserve. No operation changes it.
  std::string ReserveBalance() {
    return Scalar(R"(select string_agg(w || '/' || ii || ':' || d, ' ' order by w, ii) from (
  select w, ii, sum(v)::numeric(20, 4) as d from (
    select id_stock as w, id_ii as ii, reserve as v from stk_stocks.stock
    union all select id_stock, id_gds, -cnt_gds from stk_stocks.spec_out where id_stock_out = 0 or so_state = 0
    union all select s.id_stock, u.id_gds_use, u.f_qty_use from accounts_dep.smena_gds_use u
      join stk_stocks.stock s on s.id = u.id_cons_use) t
  group by 1, 2) x where d <> 0)");
  }

  // What every round leaves true: its rows' own rules and the database's, as one list of what broke.
  std::string Broken(const TRound& r, const std::string& kept) {
    return Scalar(R"(select concat_ws('; ',
  case when exists (select 1 from stk_stocks.stock where count < 0 or reserve < 0 or reserve > count)
    then 'a stock row out of bounds' end,
  case when (select (accept and b = 1 and p = 0.8) or (not accept and b = 0 and p = 0)
             from mnf_app.app_spec l, lateral (
               select coalesce(sum(cnt_gds) filter (where id_gds = 11), 0) as b,
                      coalesce(sum(cnt_gds) filter (where id_gds = 6), 0) as p
               from stk_stocks.spec_out where id_app_spec = l.id) so
             where l.id = )" +
                  Id(r.Fresh) + R"() is not true
    then 'the fresh line''s issue lines are not its reserve' end,
  case when (select (accept_stock = 2) = exists (select 1 from stk_stocks.spec_in where id_app_spec = l.id)
                    and (select count(*) from stk_stocks.spec_in where id_app_spec = l.id) <= 1
             from mnf_app.app_spec l where l.id = )" +
                  Id(r.Worked) + R"() is not true
    then 'the worked line is not posted once' end,
  case when (select shipped from mnf_app.app_spec_ship where id_app_doc = 2 and id_ii = 14 and id_ral = 6)
            <> (select sum(cnt_gds) from stk_stocks.spec_out
                where id_stock_out <> 0 and id_app_doc = 2 and id_gds = 14 and id_ral = 6)
    then 'the shipment counter is not its lines' end,
  case when exists (select 1 from accounts_dep.smena_gds_use u
                    where not exists (select 1 from accounts_dep.smena s where s.id = u.id_smena))
         or exists (select 1 from accounts_dep.smena s where s.id_doc_item is not null
                    and not exists (select 1 from mnf_app.app_spec l where l.id = s.id_doc_item))
         or exists (select 1 from stk_stocks.spec_out so where so.id_app_spec <> 0
                    and not exists (select 1 from mnf_app.app_spec l where l.id = so.id_app_spec))
    then 'a row names a row that is gone' end,
  case when (select count(*) from mnf_app.app_doc where id_app_spec = )" +
                  Id(r.Short) + R"() > 1
    then 'the short line''s blanks requested twice' end,
  case when (select count(*) from mnf_proc_tech.tp_operation t
             join stk_stocks.spec_out so on so.id_app_spec = t.app_spec_id where so.id = )" +
                  Id(r.Issue) + R"() not in (0, 3)
    then 'the issue line released twice' end,
  case when not ()" +
                  kept + ") then 'what was done is undone' end)");
  }

  // Deadlocks the server has counted in the test's database, once the sessions have told it.
  std::string Deadlocks() {
    QueryValue(DataModule6->ADO_DB, u"select pg_stat_force_next_flush()", {});
    Sql("select pg_sleep(0.3)");
    return Scalar("select deadlocks from pg_stat_database where datname = current_database()");
  }

  // After a round: the rules of its rows, what each side did kept, one side alone when they share a row.
  void CheckRound(const TRound& r, int k, const TOperation* const ops[2], const bool done[2], bool oneOnly,
                  const std::string& balance, const std::function<void(int, const std::string&)>& fault) {
    std::string kept = "true";
    for (int i = 0; i < 2; ++i)
      if (done[i]) kept += " and " + ops[i]->Kept(r);
    std::string broken = Broken(r, kept);
    if (oneOnly && done[0] == done[1]) broken += done[0] ? "; both did it" : "; neither did it";
    if (ReserveBalance() != balance) broken += "; the reserve is not what the lines hold";
    if (!broken.empty()) fault(k, broken);
  }

  // The deadlocks counted before the pair that runs next.
  std::string deadlocks_;

  // Runs pair in kRounds rounds; answers what went wrong.
  std::string RunPair(const TPair& pair) {
    const std::vector<TRound> rounds = MakeRounds(kRounds);
    const std::string balance = ReserveBalance();
    const TOperation* ops[2] = {&pair.A, &pair.B};
    bool done[2] = {false, false};
    std::string faults;
    std::mutex faultsMutex;
    auto fault = [&](int k, const std::string& what) {
      const std::lock_guard<std::mutex> hold(faultsMutex);
      faults += "round " + std::to_string(k) + ": " + what + "\n";
    };
    int round = 0;
    // Runs on one of the two threads once both have ended the round, before either starts the next.
    auto check = [&]() noexcept {
      try {
        CheckRound(rounds[round], round, ops, done, pair.OneOnly, balance, fault);
      } catch (const std::exception& e) {
        fault(round, e.what());
      }
      ++round;
    };
    std::barrier start(2);
    std::barrier end(2, check);
    const std::string escaped = InParallel(2, [&](int i, TADOConnection* db, TADOCommand* command) {
      TADOConnection* own = ops[i]->Module ? DataModule6->ADO_DB : db;
      TADOCommand* ownCommand = ops[i]->Module ? DataModule6->cmd_all : command;
      for (int k = 0; k < kRounds; ++k) {
        start.arrive_and_wait();
        // Each side goes first in half of the rounds; a few rounds start both at once.
        if (k % 4 != 3 && k % 2 != i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        done[i] = false;
        try {
          done[i] = ops[i]->Run(own, ownCommand, rounds[k]);
        } catch (const EWriteRefusal& refusal) {
          const std::string text = StringToUtf8(refusal.Message());
          if (!PlainRefusal(text)) fault(k, std::string(ops[i]->Name) + " told \"" + text + "\"");
        } catch (const Exception& e) {
          fault(k, std::string(ops[i]->Name) + " raised \"" + StringToUtf8(e.Message()) + "\"");
        }
        end.arrive_and_wait();
      }
    });
    faults += escaped;
    const std::string deadlocksAfter = Deadlocks();
    if (deadlocksAfter != deadlocks_) faults += "the server met a deadlock\n";
    deadlocks_ = deadlocksAfter;
    return faults;
  }
};

TEST_F(OperationPairsTest, EveryPairSharingRowsEndsDoneOrRefusedInWordsAndKeepsTheBooksTrue) {
  StartAs("milena");
  MakeData();
  deadlocks_ = Deadlocks();
  for (const TPair& pair : kPairs) {
    const std::string faults = RunPair(pair);
    EXPECT_EQ(faults, "") << pair.A.Name << " and " << pair.B.Name;
  }
  EXPECT_EQ(LogFaults(), "0/0");
}

}  // namespace operation_pairs
