// Two users run the accounting's operations that share rows, each pair in both orders round after round:
// one after the other, and one held at its commit with everything it wrote while the other runs into it.
// What reaches a user is done or refused in plain Russian (never a deadlock, never the server's text),
// and after every round the stock keeps its bounds, the reserve is what the open lines hold, nothing names
// a row that is gone and nothing accepted is undone. The operations are the screens' own writes, run on
// the rows as their lists show them. And every such write, as each demo login and a throwaway login of
// each group, is made where the database's table of who does what gives it to one of the login's
// groups, and refused in words with nothing written where it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit30.h"
#include "app/Unit31.h"
#include "app/Unit34.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "production/Unit11.h"
#include "production/Unit19.h"
#include "production/Unit24.h"
#include "production/Unit55.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/WarehouseOperations.h"
#include "tests/app/AtOnceFixture.h"
#include "tests/app/ScreenWrites.h"

// Named: the folder's files are compiled together, and a name left at file scope meets the others'.
namespace operation_pairs {

// The rows one round works on, made afresh for it.
struct TRound {
  Integer Fresh = 0;      // a request line of one section 14 in colour 6, not yet in work
  Integer Worked = 0;     // a line with its blank and paint issued, one piece packed, marked for posting
  Integer Record = 0;     // the packing's shift record on it, its materials recorded, not accepted
  Integer Shipment = 0;   // an open, reserved shipment line of one section of request 2
  Integer Receipt = 0;    // a receipt line of two blanks 11 into warehouse 5, not accepted
  Integer Short = 0;      // a request line of more sections than the stock has blanks for
  Integer Issue = 0;      // the blank's issue line of a line reserved, not yet released by the warehouse
  Integer Warehouse = 0;  // a raw-materials warehouse of its own, with the receipt order Order
  Integer Supplier = 0;   // the counterparty Order names, named by nothing else
  Integer Order = 0;
  Integer Split = 0;  // a shift record whose line drew its blank half from warehouse 5, half from 4
};

// Where an operation runs.
enum class TWhere {
  Own,     // on a connection of another program instance
  Module,  // on the data module's connection, as its screen does
  Screen,  // through its screen, on the test's main thread where the forms live
};

// One user's operation. Run answers whether it did its work; a refusal raises EWriteRefusal. Kept is
// what must hold afterwards once it was done (an SQL condition).
struct TOperation {
  const char* Name;
  TWhere Where;
  std::function<bool(TADOConnection*, TADOCommand*, const TRound&)> Run;
  std::function<std::string(const TRound&)> Kept;
};

std::string Id(Integer id) { return std::to_string(id); }

std::unique_ptr<TADOQuery> ShiftRecord(TADOConnection* db, Integer id) {
  return ListRow(db, u"accounts_dep.smena", id);
}

// Stock rows of section 14 in colour 6 (warehouse 6) and of blank 11 (warehouse 5) that a move takes
// from; set once the test's data is made.
Integer productRow = 0, blankRow = 0;

const TOperation kShip{"ship", TWhere::Own,
                       [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                         ShipShipmentLine(db, c, r.Shipment);
                         return true;
                       },
                       [](const TRound& r) {
                         return "exists (select 1 from stk_stocks.spec_out where id = " + Id(r.Shipment) +
                                " and so_state = 1)";
                       }};
const TOperation kDeleteShipment{
    "delete the shipment line", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      DeleteShipmentLine(db, c, r.Shipment);
      return true;
    },
    [](const TRound& r) {
      return "not exists (select 1 from stk_stocks.spec_out where id = " + Id(r.Shipment) + ")";
    }};
const TOperation kAddShipment{"add a shipment line", TWhere::Own,
                              [](TADOConnection* db, TADOCommand* c, const TRound&) {
                                AddShipmentLine(db, c, 2, {2, 14, 6, Variant(4300.0)}, DecimalValue(u"1"), 6);
                                return true;
                              },
                              [](const TRound&) { return std::string("true"); }};
const TOperation kMoveProduct{
    "move sections", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound&) {
      MoveStock(db, c, productRow, 5, DecimalValue(u"1"));
      return true;
    },
    // A move is its document: a transfer the log's rows name.
    [](const TRound&) { return std::string("exists (select 1 from stk_stocks.stock_transfer)"); }};
const TOperation kMoveBlank{"move blanks", TWhere::Own,
                            [](TADOConnection* db, TADOCommand* c, const TRound&) {
                              MoveStock(db, c, blankRow, 4, DecimalValue(u"1"));
                              return true;
                            },
                            [](const TRound&) { return std::string("true"); }};
const TOperation kPost{"post the line", TWhere::Own,
                       [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                         PostFinishedLine(db, c, r.Worked, 4, 6);
                         return true;
                       },
                       [](const TRound& r) {
                         return "exists (select 1 from mnf_app.app_spec where id = " + Id(r.Worked) +
                                " and accept_stock = 2)";
                       }};
const TOperation kUnmark{
    "take the line's mark for posting off", TWhere::Own,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      RunWrite(db, PostingMarkWrite(db, {TSeenRow::ById(u"mnf_app.app_spec", r.Worked)}, false));
      return true;
    },
    [](const TRound& r) {
      return "exists (select 1 from mnf_app.app_spec where id = " + Id(r.Worked) +
             " and accept_stock = 0 and job_price = 0)";
    }};
const TOperation kAcceptRecord{
    "accept the shift record", TWhere::Own,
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
// The materials dialog's recording of the last 0.5 of the packing's 0.8 of paint on the record.
const TOperation kRecordMaterial{
    "record a material on the shift record", TWhere::Own,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      const double used =
          QueryValue(db,
                     u"select coalesce(sum(f_qty_use), 0)::float8 from accounts_dep.smena_gds_use "
                     u"where id_smena = :s and id_gds_use = 6",
                     {{u"s", r.Record}})
              .AsDouble();
      RunWrite(db, MaterialUseWrite(
                       db, {.Record = r.Record, .Material = 6, .Quantity = 0.5, .Used = used, .Pieces = 1}));
      return true;
    },
    [](const TRound& r) {
      return "exists (select 1 from accounts_dep.smena_gds_use where id_smena = " + Id(r.Record) +
             " and id_gds_use = 6 and f_qty_use = 0.5)";
    }};
const TOperation kDeleteRecord{
    "delete the shift record", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      const auto record = ShiftRecord(db, r.Record);
      if (record->IsEmpty()) throw EWriteRefusal(kRowChangedText);
      RunWrite(db, RowDeleteWrite(ShiftRecordDelete(db, c, record.get())), true);
      return true;
    },
    [](const TRound& r) {
      return "not exists (select 1 from accounts_dep.smena where id = " + Id(r.Record) + ")";
    }};
// The shift dialog's edit of the record as the journal shows it: 6 hours in place of its 8.
const TOperation kEditRecord{
    "edit the shift record", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      const auto record = ShiftRecord(db, r.Record);
      if (record->IsEmpty()) throw EWriteRefusal(kRowChangedText);
      RunWrite(db, ShiftRecordEditWrite(db, c,
                                        {.Seen = TSeenRow::Of(record.get(), u"accounts_dep.smena",
                                                              {{u"w_id"}, {u"time"}, {u"data"}, {u"ok"}}),
                                         .Worker = IntField(record.get(), u"w_id"),
                                         .Hours = 6,
                                         .Day = DateOf(record->FieldByName(u"data")->GetAsDateTime())}));
      return true;
    },
    [](const TRound& r) {
      return "exists (select 1 from accounts_dep.smena where id = " + Id(r.Record) + " and time = 6)";
    }};
// The brigade dialog's "Добавить": worker 10 listed in the record's brigade.
const TOperation kAddMember{"list a member in the shift record's brigade", TWhere::Own,
                            [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                              RunWrite(db, BrigadeMemberAddWrite(db, c, r.Record, 10));
                              return true;
                            },
                            [](const TRound& r) {
                              return "exists (select 1 from accounts_dep.person_temp where id_smena = " +
                                     Id(r.Record) + " and id_person = 10)";
                            }};
const TOperation kClearWork{
    "clear the line's work", TWhere::Module,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      // What the production list shows of the line's works, as the screen passes it.
      const String seen = TrimmedField(
          OpenRow(db, u"select works from mnf_app.v_app_spec55 where id=:line", {{u"line", r.Worked}}).get(),
          u"works");
      RunWrite(db, ClearLineWorkWrite(r.Worked, seen), true);
      return true;
    },
    [](const TRound& r) {
      return "not exists (select 1 from accounts_dep.smena where id = " + Id(r.Record) + ")";
    }};
const TOperation kIssue{"issue into production", TWhere::Own,
                        [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                          IssueToProduction(db, c, r.Fresh, DecimalValue(u"1"), 5, 4);
                          return true;
                        },
                        [](const TRound& r) {
                          return "exists (select 1 from mnf_app.app_spec where id = " + Id(r.Fresh) +
                                 " and accept)";
                        }};
const TOperation kReserveAtOnce{
    "reserve the line at once", TWhere::Module,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      RunWrite(db, LineAtOnceWrite(ListRow(db, u"mnf_app.app_spec", r.Fresh).get()));
      return true;
    },
    [](const TRound& r) {
      return "exists (select 1 from mnf_app.app_spec where id = " + Id(r.Fresh) + " and accept)";
    }};
const TOperation kAcceptReceipt{
    "accept the receipt line", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      AcceptReceiptLine(db, c, r.Receipt);
      return true;
    },
    [](const TRound& r) {
      return "exists (select 1 from stk_stocks.spec_in where id = " + Id(r.Receipt) + " and accept)";
    }};

const TOperation kSupply{
    "request the blanks short", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      return CreateSupplyRequest(db, c, TSeenRow::ById(u"mnf_app.app_spec", r.Short), TSupplyKind::Blanks)
          .Made;
    },
    [](const TRound& r) {
      return "exists (select 1 from mnf_app.app_doc where id_app_spec = " + Id(r.Short) + ")";
    }};
const TOperation kRelease{"release the issue line", TWhere::Own,
                          [](TADOConnection* db, TADOCommand* c, const TRound& r) {
                            ReleaseIssueLine(db, c, r.Issue);
                            return true;
                          },
                          [](const TRound& r) {
                            return "exists (select 1 from stk_stocks.spec_out where id = " + Id(r.Issue) +
                                   " and accept)";
                          }};

// A shift record another user saves on the worked line meanwhile, as the shift dialog saves one: one piece
// of the line's current step (its hours 7 tell it from the round's own), on the round's own day, whose
// records stay within the worker's 24 hours. The save locks the items, then the line; a line finished has
// no step to save a record of, and is refused.
const TOperation kNewRecord{
    "save a new shift record on the line", TWhere::Own,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      RunWrite(db, {.Statements = [&] {
                 QueryValue(
                     db,
                     u"select accounts_dep.shift_record_save(:line, coalesce((select operation_id "
                     u"from mnf_proc_tech.tp_operation where app_spec_id = :line and cnt > done order "
                     u"by orderby, id limit 1), 0), 9, date '2000-01-01' + (:fresh)::integer, 1, 1, 0, "
                     u"7, null, null, null, null)",
                     {{u"line", r.Worked}, {u"fresh", r.Fresh}});
               }});
      return true;
    },
    [](const TRound&) { return std::string("true"); }};

// The accepted mark and what it wrote off, for the record id: accepted with every material written off.
std::string AcceptedWithMaterials(Integer id) {
  return "exists (select 1 from accounts_dep.smena where id = " + Id(id) +
         " and ok = 'ok') and not exists (select 1 from accounts_dep.smena_gds_use where id_smena = " +
         Id(id) + " and id_cons_use is null)";
}

const TOperation kAcceptSplit{"accept the shift record drawn from two warehouses", TWhere::Own,
                              [](TADOConnection* db, TADOCommand*, const TRound& r) {
                                const String refused = AcceptShiftRecord(db, ShiftRecord(db, r.Split).get());
                                if (!refused.empty()) throw EWriteRefusal(refused);
                                return true;
                              },
                              [](const TRound& r) { return AcceptedWithMaterials(r.Split); }};

// Runs a form modally through opener and inside once it is shown (the test's WhenModal).
std::function<bool(TForm*, const std::function<void()>&, const std::function<void()>&)> whenModal;

// The department card's "Сохранить" with the warehouse's kind turned to finished goods. What its boxes
// said under "Ошибка" is its refusal.
const TOperation kKindChange{
    "turn the warehouse into a finished-goods one in its card", TWhere::Screen,
    [](TADOConnection* db, TADOCommand*, const TRound& r) {
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      TDataSet* list = DataModule6->department;
      if (list->GetActive())
        Reopen(list);
      else
        list->Open();
      if (!list->Locate(u"id", Variant(r.Warehouse), {})) throw Exception(u"no warehouse in the list");
      // A save the login may not make is told in the box as every refusal is; a card left open is
      // closed here, as the user would.
      const bool shown = whenModal(
          Form31,
          [] {
            Form31->type_combo->SetItemIndex(0);
            Form31->Button1Click(nullptr);
          },
          [] { Form30->Button2Click(nullptr); });
      if (!shown) throw Exception(u"the card was not shown");
      for (const TDialogRequest& box : boxes.Requests())
        if (box.Caption == u"Ошибка") throw EWriteRefusal(box.Text);
      return QueryValue(db, u"select type::integer from cmn_department.department where id=:id",
                        {{u"id", r.Warehouse}})
                 .AsInteger() == 0;
    },
    [](const TRound& r) {
      return "exists (select 1 from cmn_department.department where id = " + Id(r.Warehouse) +
             " and type = 0)";
    }};
// The counterparties list's delete of the order's supplier, once its question is answered.
const TOperation kDeleteSupplier{
    "delete the receipt order's supplier", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      RunWrite(
          db,
          RowDeleteWrite(CounterpartyDelete(c, ListRow(db, u"cmn_contractor.jur_person", r.Supplier).get())),
          true);
      return true;
    },
    [](const TRound& r) {
      return "not exists (select 1 from cmn_contractor.jur_person where id = " + Id(r.Supplier) + ")";
    }};

struct TPair {
  const TOperation& A;
  const TOperation& B;
  bool OneOnly;  // both work on one row: exactly one of them does it
  // What the pair must leave (an SQL condition) given what each side did and whether it started only
  // after the other had committed.
  std::function<std::string(const TRound&, const bool done[2], const bool after[2])> Effect = nullptr;
  bool Balance = true;  // the reserve less what the lines hold stays as it was (ReserveBalance)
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

// Pairs of writes whose rows were once left wrong in some order.
const TPair kMorePairs[] = {
    // The order names its supplier as a counterparty whatever the warehouse's kind becomes.
    {kKindChange, kDeleteSupplier, false,
     [](const TRound& r, const bool*, const bool*) {
       return "not exists (select 1 from stk_stocks.stock_in where id = " + Id(r.Order) +
              " and id_jur_pers = " + Id(r.Supplier) +
              ") or exists (select 1 from cmn_contractor.jur_person "
              "where id = " +
              Id(r.Supplier) + ")";
     }},
    // The acceptance writes off the blank its own line holds, half in each warehouse: warehouse 4 then holds
    // only what the lines of records not yet accepted hold there, and the other line's reserve in
    // warehouse 5 stays whole. What the records wrote off is no longer held by a row, so the balance
    // of ReserveBalance does not apply.
    {kAcceptSplit, kIssue, false,
     [](const TRound&, const bool*, const bool*) {
       return std::string(
           "(select sum(reserve) from stk_stocks.stock where id_stock = 4 and id_ii = 11) = 0.25 * (select "
           "count(*) from accounts_dep.smena where time = 6 and ok is distinct from 'ok')");
     },
     false},
    // A posting accepts no record without writing its materials off.
    {kPost, kAcceptRecord, false,
     [](const TRound& r, const bool*, const bool*) {
       return "not exists (select 1 from accounts_dep.smena where id = " + Id(r.Record) +
              " and ok = 'ok') or (" + AcceptedWithMaterials(r.Record) + ")";
     }},
    // The clearing deletes no record it was not shown: one saved after the list was read survives, or the
    // clearing is refused.
    {kClearWork, kNewRecord, false,
     [](const TRound& r, const bool* done, const bool* after) {
       // The new record is refused only on the line finished before the clearing: nothing to be shown.
       if (!done[1]) return std::string("true");
       if (!done[0] || after[0]) return std::string("true");
       return "exists (select 1 from accounts_dep.smena where id_doc_item = " + Id(r.Worked) +
              " and time = 7)";
     },
     // The new record's save writes its first step's blank off what the line holds.
     false},
};

// Rounds of each pair, in four ways by turns: A then B, B then A, A held at its commit while B runs,
// B held while A runs.
constexpr int kRounds = 12;

// The advisory lock the test's own session holds while an operation is held at its commit.
constexpr const char* kGate = "7346";

// What may reach a user: Russian words, not the server's or driver's text, and no conflict with the
// other user, which is what a deadlock met twice becomes.
bool PlainRefusal(const std::string& text) {
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return !text.empty() && text.find("в то же время") == std::string::npos;
}

class OperationPairsTest : public AtOnceTest {
 protected:
  // The data every round stands on (each round's shift records on a day of its own): stock enough for every
  // round, room on request 2's counter of section 14 in colour 6, a receipt order into warehouse 5, and the
  // function that makes a round.
  void MakeData() {
    // Blank 11 in warehouse 4 too, less than in 5, so that a line reserved at once takes it from 5.
    Sql("update stk_stocks.stock set count = count + 5000 where (id_stock, id_ii, id_ral) in ((5, 11, 0), "
        "(4, 6, 0), (6, 14, 6)); insert into stk_stocks.stock(id_stock, id_ii, count, price) select 4, 11, "
        "1000, 2790 "
        "where not exists (select 1 from stk_stocks.stock where id_stock = 4 and id_ii = 11); update "
        "mnf_app.app_spec set cnt = 10000, done = 10000 where id = 3; "
        "update mnf_app.app_spec_ship set cnt = 10000 where id_app_doc = 2 and id_ii = 14 and id_ral = 6; "
        // The packing uses the paint issued to the line, 0.8 a section: the rounds' records have 0.3 of it
        // recorded.
        "update mnf_operation.operation set id_gds_from = 6, f_qty_from = 0.8 where id = 10010");
    productRow =
        std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 6 and id_ii = 14 and id_ral = 6"));
    blankRow = std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 5 and id_ii = 11"));
    const std::string order =
        Scalar("insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 5) returning id");
    Sql(R"(create function public.pairs_round() returns text language plpgsql as $$
declare fresh int; worked int; rec int; ship int; receipt int; short int; issued int; issue int;
  wh int; supplier int; ord int; split int; splitrec int;
begin
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price)
    values (3, 14, 6, 11, 1, 4300, 3400) returning id into fresh;
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, accept, accept_stock, state)
    values (3, 14, 6, 11, 1, 1, 4300, 3400, true, 1, 3) returning id into worked;
  insert into mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, orderby, cnt, done)
    select worked, o.id_proc_tech, o.id, o.orderby, 1, 1 from mnf_operation.operation o where o.id_proc_tech = 3;
  insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price, accept)
    values (0, 5, 11, 3, worked, 1, 2790, true), (0, 4, 6, 3, worked, 0.8, 560, true);
  perform stk_stocks.hold_reserve(l.id, l.cnt_gds, array[l.id_stock], false) from stk_stocks.spec_out l
    where l.id_app_spec = worked order by l.id;
  insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok, id_doc, id_doc_item)
    values (date '2000-01-01' + fresh, 1, 9, 14, 10010, 4, 1, 8, 'no', 3, worked) returning id into rec;
  insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (rec, 11, 0.5), (rec, 6, 0.3);
  insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_ral, id_app_doc, id_app_spec, cnt_gds, price)
    values (2, 6, 14, 6, 2, 0, 1, 4300) returning id into ship;
  perform stk_stocks.hold_reserve_rows(ship, 1, array[6], false);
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
  perform stk_stocks.hold_reserve(l.id, l.cnt_gds, array[l.id_stock], false) from stk_stocks.spec_out l
    where l.id_app_spec = issued order by l.id;
  insert into cmn_department.department(s_caption, id_parent, type, s_type)
    values ('Склад пары ' || fresh, 0, 2, 'Склад сырья') returning id into wh;
  insert into cmn_contractor.jur_person(s_caption, s_full_caption)
    values ('Поставщик ' || fresh, 'ООО «Поставщик ' || fresh || '»') returning id into supplier;
  insert into stk_stocks.stock_in(id_jur_pers, id_department) values (supplier, wh) returning id into ord;
  insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, accept, state)
    values (3, 14, 6, 11, 1, 1, 4300, 3400, true, 2) returning id into split;
  insert into mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, orderby, cnt, done)
    select split, o.id_proc_tech, o.id, o.orderby, 1, 1 from mnf_operation.operation o where o.id_proc_tech = 3;
  insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price, accept)
    values (0, 5, 11, 3, split, 0.25, 2790, true), (0, 4, 11, 3, split, 0.25, 2790, true),
           (0, 4, 6, 3, split, 0.8, 560, true);
  perform stk_stocks.hold_reserve(l.id, l.cnt_gds, array[l.id_stock], false) from stk_stocks.spec_out l
    where l.id_app_spec = split order by l.id;
  insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok, id_doc, id_doc_item)
    values (date '2000-01-01' + fresh, 1, 9, 14, 10010, 4, 1, 6, 'no', 3, split) returning id into splitrec;
  insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (splitrec, 11, 0.5), (splitrec, 6, 0.3);
  return format('%s %s %s %s %s %s %s %s %s %s %s', fresh, worked, rec, ship, receipt, short, issue, wh, supplier,
                ord, splitrec);
end $$)");
    // The gate: the session named in pairs_held waits at its commit, once everything it wrote is
    // written and locked, for the lock the test's session holds while the other user runs.
    Sql(std::string(R"(create table public.pairs_held(pid integer); insert into public.pairs_held values (0);
create function public.pairs_gate() returns trigger language plpgsql security definer
  set search_path = pg_catalog as $$
begin
  if pg_backend_pid() = (select pid from public.pairs_held) then
    perform pg_advisory_xact_lock_shared()") +
        kGate + R"();
  end if;
  return null;
end $$;
do $$
declare t regclass;
begin
  for t in select c.oid from pg_class c join pg_namespace n on n.oid = c.relnamespace
           where c.relkind = 'r' and n.nspname not in ('pg_catalog', 'information_schema', 'public')
             and n.nspname not like 'pg\_%'
  loop
    execute format('create constraint trigger pairs_gate after insert or update or delete on %s '
                   'deferrable initially deferred for each row execute function public.pairs_gate()', t);
  end loop;
end $$)");
  }

  std::vector<TRound> MakeRounds(int n) {
    std::istringstream ids(Scalar("select string_agg(public.pairs_round(), ' ') from generate_series(1, " +
                                  std::to_string(n) + ")"));
    std::vector<TRound> rounds(n);
    for (TRound& r : rounds)
      ids >> r.Fresh >> r.Worked >> r.Record >> r.Shipment >> r.Receipt >> r.Short >> r.Issue >>
          r.Warehouse >> r.Supplier >> r.Order >> r.Split;
    return rounds;
  }

  // Per warehouse and item: the reserve less what the open shipment lines and the issue lines of request
  // lines not yet posted hold, plus what those lines' accepted records wrote off the reserve. No operation
  // changes it: a posting gives up what its line's issue lines still hold, and they count no more.
  std::string ReserveBalance() {
    return Scalar(R"(select string_agg(w || '/' || ii || ':' || d, ' ' order by w, ii) from (
  select w, ii, sum(v)::numeric(20, 4) as d from (
    select id_stock as w, id_ii as ii, reserve as v from stk_stocks.stock
    union all select so.id_stock, so.id_gds, -so.cnt_gds from stk_stocks.spec_out so
      left join mnf_app.app_spec a on a.id = so.id_app_spec
      where (so.id_stock_out = 0 and a.accept_stock is distinct from 2) or (so.id_stock_out <> 0 and so.so_state = 0)
    union all select s.id_stock, u.id_gds_use, u.f_qty_use from accounts_dep.smena_gds_use u
      join stk_stocks.stock s on s.id = u.id_cons_use
      join accounts_dep.smena r on r.id = u.id_smena
      join mnf_app.app_spec a on a.id = r.id_doc_item
      where a.accept_stock is distinct from 2) t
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

  // Deadlocks the server has counted in the test's database. Each session counts its own and tells the
  // server when it has gone idle, so every session that ran a pair flushes first (pairs_flush).
  std::string Deadlocks() {
    return Scalar("select deadlocks from pg_stat_database where datname = current_database()");
  }
  // Makes the session of db tell the server what it counted: the flush is done when the statement returns.
  static void Flush(TADOConnection* db) { QueryValue(db, u"select pg_stat_force_next_flush()", {}); }

  // After a round: the rules of its rows, what each side did kept, one side alone when they share a row.
  void CheckRound(const TRound& r, int k, const TOperation* const ops[2], const bool done[2],
                  const TPair& pair, const bool after[2], const std::string& balance,
                  const std::function<void(int, const std::string&)>& fault) {
    std::string kept = "true";
    for (int i = 0; i < 2; ++i)
      if (done[i]) kept += " and " + ops[i]->Kept(r);
    if (pair.Effect) kept += " and (" + pair.Effect(r, done, after) + ")";
    std::string broken = Broken(r, kept);
    if (pair.OneOnly && done[0] == done[1]) broken += done[0] ? "; both did it" : "; neither did it";
    if (pair.Balance && ReserveBalance() != balance) broken += "; the reserve is not what the lines hold";
    if (!broken.empty()) fault(k, broken);
  }

  // The deadlocks counted before the pair that runs next.
  std::string deadlocks_;
  // Rounds in which the held operation was caught at its commit, and in which the other then waited for it.
  int held_ = 0, waited_ = 0;

  // Work handed to the test's main thread, where the screens' forms live, by the conductor of the rounds.
  std::mutex mainMutex_;
  std::condition_variable mainWake_;
  std::function<void()> mainJob_;
  bool conducted_ = false;

  void OnMainThread(std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> hold(mainMutex_);
      mainJob_ = std::move(job);
    }
    mainWake_.notify_all();
  }

  // Runs conduct on a thread of its own while the main thread runs what it is handed, until conduct ends.
  void Conduct(const std::function<void()>& conduct) {
    conducted_ = false;
    std::thread conductor([&] {
      conduct();
      {
        const std::lock_guard<std::mutex> hold(mainMutex_);
        conducted_ = true;
      }
      mainWake_.notify_all();
    });
    for (;;) {
      std::unique_lock<std::mutex> hold(mainMutex_);
      mainWake_.wait(hold, [&] { return mainJob_ || conducted_; });
      if (!mainJob_) break;
      const std::function<void()> job = std::move(mainJob_);
      mainJob_ = nullptr;
      hold.unlock();
      job();
    }
    conductor.join();
  }

  // Runs pair in kRounds rounds; answers what went wrong.
  std::string RunPair(const TPair& pair) {
    const std::vector<TRound> rounds = MakeRounds(kRounds);
    const std::string balance = ReserveBalance();
    const TOperation* ops[2] = {&pair.A, &pair.B};
    // Each side on a connection of its own: another program instance's, or the data module's.
    std::unique_ptr<TADOConnection> instances[2] = {Instance(), Instance()};
    std::unique_ptr<TADOCommand> commands[2];
    TADOConnection* db[2];
    TADOCommand* command[2];
    std::string pid[2];
    for (int i = 0; i < 2; ++i) {
      const bool module = ops[i]->Where != TWhere::Own;
      commands[i] = std::make_unique<TADOCommand>(nullptr);
      commands[i]->SetConnection(instances[i].get());
      db[i] = module ? DataModule6->ADO_DB : instances[i].get();
      command[i] = module ? DataModule6->cmd_all : commands[i].get();
      pid[i] = StringToUtf8(QueryValue(db[i], u"select pg_backend_pid()::text", {}).AsString());
    }
    if (pid[0] == pid[1]) return "both sides on one connection\n";
    std::string faults;
    std::mutex faultsMutex;
    auto fault = [&](int k, const std::string& what) {
      const std::lock_guard<std::mutex> hold(faultsMutex);
      faults += "round " + std::to_string(k) + ": " + what + "\n";
    };
    Conduct([&] {
      for (int k = 0; k < kRounds; ++k) {
        bool done[2] = {false, false};
        // Whether each side started only once the other had committed.
        bool after[2] = {false, false};
        std::atomic<bool> ended[2] = {false, false};
        std::thread threads[2];
        auto run = [&](int i) {
          try {
            done[i] = ops[i]->Run(db[i], command[i], rounds[k]);
          } catch (const EWriteRefusal& refusal) {
            const std::string text = StringToUtf8(refusal.Message());
            if (!PlainRefusal(text)) fault(k, std::string(ops[i]->Name) + " told \"" + text + "\"");
          } catch (const Exception& e) {
            fault(k, std::string(ops[i]->Name) + " raised \"" + StringToUtf8(e.Message()) + "\"");
          } catch (const std::exception& e) {
            fault(k, std::string(ops[i]->Name) + " raised \"" + e.what() + "\"");
          }
          ended[i] = true;
        };
        auto start = [&](int i) {
          if (ops[i]->Where == TWhere::Screen)
            OnMainThread([&run, i] { run(i); });
          else
            threads[i] = std::thread(run, i);
        };
        auto finish = [&](int i) {
          if (!WithinDeadline([&] { return ended[i].load(); }))
            fault(k, std::string(ops[i]->Name) + " did not end; the sessions:\n" + Sessions(database_));
          if (threads[i].joinable()) threads[i].join();
          while (!ended[i]) std::this_thread::yield();
        };
        const int first = k % 2, second = 1 - first;
        if (k % 4 < 2) {
          // The second starts once the first has committed.
          start(first);
          finish(first);
          after[second] = true;
          start(second);
          finish(second);
        } else {
          // The first waits at its commit; the second starts then and runs until it has ended or waits for
          // a lock the first holds; then the first commits.
          Sql("select pg_advisory_lock(" + std::string(kGate) +
              "); update public.pairs_held set pid = " + pid[first]);
          start(first);
          bool atGate = false;
          const bool firstReady = WithinDeadline([&] {
            if (ended[first]) return true;
            atGate = Scalar("select count(*) from pg_locks where pid = " + pid[first] +
                            " and locktype = 'advisory' and not granted") != "0";
            return atGate;
          });
          start(second);
          bool waited = false;
          const bool secondReady = firstReady && WithinDeadline([&] {
                                     if (ended[second]) return true;
                                     waited = Scalar("select " + pid[first] + " = any(pg_blocking_pids(" +
                                                     pid[second] + "))") == "t";
                                     return waited;
                                   });
          if (!secondReady)
            fault(k, std::string(firstReady ? ops[second]->Name : ops[first]->Name) +
                         " neither ended nor waited; the sessions:\n" + Sessions(database_));
          Sql("select pg_advisory_unlock(" + std::string(kGate) + "); update public.pairs_held set pid = 0");
          finish(first);
          finish(second);
          held_ += atGate;
          waited_ += atGate && waited;
        }
        try {
          CheckRound(rounds[k], k, ops, done, pair, after, balance, fault);
        } catch (const std::exception& e) {
          fault(k, e.what());
        }
      }
      for (TADOConnection* each : db) Flush(each);
    });
    const std::string deadlocksAfter = Deadlocks();
    if (deadlocksAfter != deadlocks_) faults += "the server met a deadlock\n";
    deadlocks_ = deadlocksAfter;
    return faults;
  }

  void RunPairs(const TPair* begin, const TPair* end) {
    StartAs("milena");
    MakeData();
    whenModal = [this](TForm* form, const std::function<void()>& inside,
                       const std::function<void()>& opener) { return WhenModal(form, inside, opener); };
    Flush(DataModule6->ADO_DB);
    deadlocks_ = Deadlocks();
    for (const TPair* pair = begin; pair != end; ++pair) {
      const std::string faults = RunPair(*pair);
      EXPECT_EQ(faults, "") << pair->A.Name << " and " << pair->B.Name;
    }
    EXPECT_EQ(LogFaults(), "0/0");
    // The gate held operations at their commit, and other users' operations ran into their locks.
    EXPECT_GT(held_, 0);
    EXPECT_GT(waited_, 0);
  }
};

TEST_F(OperationPairsTest, EveryPairSharingRowsEndsDoneOrRefusedInWordsAndKeepsTheBooksTrue) {
  RunPairs(std::begin(kPairs), std::end(kPairs));
}

TEST_F(OperationPairsTest, AKindChangeAnAcceptanceAPostingAndAClearingKeepTheirRowsTrueInEitherOrder) {
  RunPairs(std::begin(kMorePairs), std::end(kMorePairs));
}

// The brigade's split of a shift record and the record's delete, each caught halfway (the split at its
// first copy, after the record's lock; the delete at its first write, after the line's and the record's)
// while the other runs: both lock the record's request line before the record, so the other waits for
// the first whole, and the server meets no deadlock in either order.
TEST_F(OperationPairsTest, TheBrigadeSplitAndTheRecordsDeleteMeetWithoutADeadlockInEitherOrder) {
  StartAs("milena");
  MakeData();
  // The gate in the middle: the session named in pairs_mid waits at the first row its statements write
  // into the shift journal or the route's counters, for the lock the test's session holds.
  Sql(std::string(R"(create table public.pairs_mid(pid integer); insert into public.pairs_mid values (0);
create function public.pairs_mid_gate() returns trigger language plpgsql security definer
  set search_path = pg_catalog as $$
begin
  if pg_backend_pid() = (select pid from public.pairs_mid) then
    perform pg_advisory_xact_lock_shared()") +
      kGate + R"();
  end if;
  return new;
end $$;
create trigger pairs_mid_gate before insert on accounts_dep.smena for each row
  execute function public.pairs_mid_gate();
create trigger pairs_mid_gate before update on mnf_proc_tech.tp_operation for each row
  execute function public.pairs_mid_gate();)");
  const auto split = [](TADOConnection* db, TADOCommand* c, Integer record) {
    RunWrite(db, BrigadeSplitWrite(db, c, TSeenRow::ById(u"accounts_dep.smena", record)));
  };
  const auto erase = [](TADOConnection* db, TADOCommand* c, Integer record) {
    const auto row = ShiftRecord(db, record);
    if (row->IsEmpty()) throw EWriteRefusal(kRowChangedText);
    RunWrite(db, RowDeleteWrite(ShiftRecordDelete(db, c, row.get())), true);
  };
  using TSide = std::function<void(TADOConnection*, TADOCommand*, Integer)>;
  const struct {
    const char* order;
    TSide first, second;
  } orders[] = {{"the split caught halfway", split, erase}, {"the delete caught halfway", erase, split}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.order);
    const TRound r = MakeRounds(1).front();
    Sql("insert into accounts_dep.person_temp(id_smena, id_person) select s.id, p.id from accounts_dep.smena "
        "s, "
        "cmn_contractor.person p where s.id = " +
        Id(r.Record) + " and p.id <> s.w_id and p.id > 0 order by p.id limit 1");
    std::unique_ptr<TADOConnection> db[2] = {Instance(), Instance()};
    std::unique_ptr<TADOCommand> command[2] = {std::make_unique<TADOCommand>(nullptr),
                                               std::make_unique<TADOCommand>(nullptr)};
    std::string pid[2], outcome[2];
    std::atomic<bool> ended[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      command[i]->SetConnection(db[i].get());
      pid[i] = StringToUtf8(QueryValue(db[i].get(), u"select pg_backend_pid()::text", {}).AsString());
    }
    const std::string deadlocks = Deadlocks();
    Sql("select pg_advisory_lock(" + std::string(kGate) + "); update public.pairs_mid set pid = " + pid[0]);
    auto run = [&](int i, const TSide& side) {
      return std::thread([&, i] {
        try {
          side(db[i].get(), command[i].get(), r.Record);
          outcome[i] = "done";
        } catch (const EWriteRefusal& refusal) {
          const std::string text = StringToUtf8(refusal.Message());
          outcome[i] = PlainRefusal(text) ? "refused" : "told \"" + text + "\"";
        } catch (const Exception& e) {
          outcome[i] = "raised \"" + StringToUtf8(e.Message()) + "\"";
        }
        ended[i] = true;
      });
    };
    std::thread first = run(0, order.first);
    EXPECT_TRUE(WithinDeadline([&] {
      return Scalar("select count(*) from pg_locks where pid = " + pid[0] +
                    " and locktype = 'advisory' and not granted") != "0";
    })) << "the first did not reach the gate; the sessions:\n"
        << Sessions(database_);
    std::thread second = run(1, order.second);
    EXPECT_TRUE(WithinDeadline([&] {
      return ended[1] || Scalar("select " + pid[0] + " = any(pg_blocking_pids(" + pid[1] + "))") == "t";
    })) << "the second neither ended nor waited; the sessions:\n"
        << Sessions(database_);
    Sql("select pg_advisory_unlock(" + std::string(kGate) + "); update public.pairs_mid set pid = 0");
    first.join();
    second.join();
    // The first, caught holding its locks, goes on; the second finds the record it saw changed or gone.
    EXPECT_EQ(outcome[0], "done");
    EXPECT_EQ(outcome[1], "refused");
    for (auto& each : db) Flush(each.get());
    EXPECT_EQ(Deadlocks(), deadlocks);
  }
}

// ---- Every login does its own work, and only its own ----

// A paint purchase for the short line: the request line's supply, a purchase request made or joined.
const TOperation kBuyPaint{
    "buy the paint short", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound& r) {
      return CreateSupplyRequest(db, c, TSeenRow::ById(u"mnf_app.app_spec", r.Short), TSupplyKind::Paint)
          .Made;
    },
    [](const TRound& r) {
      return "exists (select 1 from stk_purchase.purchase_spec where id_app_spec = " + Id(r.Short) +
             ") or exists (select 1 from stk_purchase.purchase_doc where "
             "id_app_spec = " +
             Id(r.Short) + ")";
    }};
// The timesheet's "Перестроить" of the test's own month, whose one row holds hours no record gives.
const TOperation kRebuildMonth{"rebuild the timesheet's month", TWhere::Module,
                               [](TADOConnection*, TADOCommand*, const TRound&) {
                                 RebuildMonthTimesheet(kOwnMonth, kOwnYear);
                                 return true;
                               },
                               [](const TRound&) {
                                 return "not exists (select 1 from accounts_dep.h_tabel where year = " +
                                        Id(kOwnYear) + " and month = " + Id(kOwnMonth) + " and d1 = 23)";
                               }};
// The users' rows are kept by the administrator through the runner, no screen writes them.
const TOperation kCloseUser{
    "close a user's row", TWhere::Own,
    [](TADOConnection* db, TADOCommand* c, const TRound&) {
      RunWrite(db, {.Row = TSeenRow::ById(u"adm_user.users", 6), .Statements = [&] {
                      RunOnRow(c,
                               u"update adm_user.users set b_active = false "
                               u"where id = 6",
                               {});
                    }});
      return true;
    },
    [](const TRound&) {
      return std::string("exists (select 1 from adm_user.users where id = 6 and not b_active)");
    }};
// A newer client's check once its login has logged in: the stamp raised to the client's.
const TOperation kRaiseStamp{"raise the build stamp", TWhere::Module,
                             [](TADOConnection*, TADOCommand*, const TRound&) {
                               DataModule6->ConnectedAsUser = true;
                               BuildStampCheck();
                               return !Application->GetTerminated();
                             },
                             [](const TRound&) {
                               return std::string("exists (select 1 from ver where d = ") +
                                      std::to_string(Form1->BuildDate) + ")";
                             }};
// The administrator's return of a stamp raised too far, through the runner as psql would.
const TOperation kStampBack{
    "set the build stamp back", TWhere::Own,
    [](TADOConnection* db, TADOCommand*, const TRound&) {
      RunWrite(db,
               {.Statements = [db] { QueryValue(db, u"select public.set_build_stamp(20000101, 0)", {}); }});
      return true;
    },
    [](const TRound&) { return std::string("exists (select 1 from ver where d = 20000101)"); }};
// "Очистить базу" answered Yes: the production, stock and purchases emptied, the program ended.
const TOperation kCleanUp{"clean the database up", TWhere::Screen,
                          [](TADOConnection*, TADOCommand*, const TRound&) {
                            // Yes to the question, OK to a refusal's box.
                            TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
                            boxes.AnswerButton(IDYES);
                            Form1->N28Click(nullptr);
                            for (const TDialogRequest& box : boxes.Requests())
                              if (box.Caption == u"Ошибка") throw EWriteRefusal(box.Text);
                            return Application->GetTerminated();
                          },
                          [](const TRound&) {
                            return std::string(
                                "not exists (select 1 from mnf_app.app_spec) and not exists "
                                "(select 1 from stk_stocks.stock)");
                          }};

// The screens' writes by the row of the database's table of who does what (public.kiv_write) they
// belong to; the clean-up last, as it empties what the others stand on.
struct TWorkOf {
  const TOperation& Operation;
  const char* Work;
  // A login that may not do it does without it, unasked: a reader's newer client keeps the older stamp.
  bool Unasked = false;
};
const TWorkOf kWorks[] = {
    {kReserveAtOnce, "requests"},
    {kSupply, "requests"},
    {kShip, "shipment"},
    {kDeleteShipment, "shipment"},
    {kIssue, "stock"},
    {kAcceptReceipt, "receipts"},
    {kMoveProduct, "moves"},
    {kRelease, "stock"},
    {kPost, "posting"},
    {kUnmark, "posting"},
    {kBuyPaint, "purchases"},
    {kRebuildMonth, "timesheet"},
    {kDeleteRecord, "shift"},
    {kEditRecord, "shift_edit"},
    {kAddMember, "brigade"},
    {kClearWork, "shift"},
    {kRecordMaterial, "materials"},
    {kAcceptRecord, "accept"},
    {kAcceptSplit, "accept"},
    {kKindChange, "reference"},
    {kDeleteSupplier, "reference"},
    {kCloseUser, "users"},
    {kRaiseStamp, "stamp", true},
    {kStampBack, "stamp_back"},
    {kCleanUp, "cleanup"},
};

// A demo login, or a throwaway login of one group (kiv_...).
class LoginWritesTest : public OperationPairsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LoginWritesTest, EveryWriteIsMadeForTheGroupsThatDoItAndRefusedInWordsForTheOthers) {
  const std::string param = GetParam();
  std::string login = param, password;
  if (param.rfind("kiv_", 0) == 0) {
    login = StartAsMemberOf(param);
    password = login;
  } else {
    StartAs(login);
    password = StringToUtf8(DemoPassword(login));
  }
  MakeData();
  Sql("insert into accounts_dep.h_tabel(w_id, smena, month, year, d1) values (9, 1, " + Id(kOwnMonth) + ", " +
      Id(kOwnYear) + ", 23)");
  whenModal = [this](TForm* form, const std::function<void()>& inside, const std::function<void()>& opener) {
    return WhenModal(form, inside, opener);
  };
  std::istringstream works(Scalar("select string_agg(s_write, ' ') from public.kiv_write"));
  for (std::string work; works >> work;) {
    const bool tried =
        std::any_of(std::begin(kWorks), std::end(kWorks), [&](const TWorkOf& w) { return work == w.Work; });
    EXPECT_TRUE(tried) << "no write of the screens tries \"" << work << "\"";
  }
  const std::vector<TRound> rounds = MakeRounds(static_cast<int>(std::size(kWorks)));
  // The rounds' receipt orders only bar the reference writes, which the pairs try against them.
  for (const TRound& r : rounds) Sql("delete from stk_stocks.stock_in where id = " + Id(r.Order));
  const std::unique_ptr<TADOConnection> own = Instance(login, password);
  TADOCommand command(nullptr);
  command.SetConnection(own.get());
  for (size_t i = 0; i < std::size(kWorks); ++i) {
    const TOperation& op = kWorks[i].Operation;
    SCOPED_TRACE(std::string(op.Name) + " as " + login);
    const bool allowed =
        Scalar("select exists (select 1 from public.kiv_write w, unnest(w.groups) g where w.s_write = '" +
               std::string(kWorks[i].Work) + "' and pg_has_role('" + login + "', g, 'MEMBER'))") == "t";
    const bool onOwn = op.Where == TWhere::Own;
    bool done = false;
    std::string refusal;
    try {
      done =
          op.Run(onOwn ? own.get() : DataModule6->ADO_DB, onOwn ? &command : DataModule6->cmd_all, rounds[i]);
    } catch (const EWriteRefusal& refused) {
      refusal = StringToUtf8(refused.Message());
    }
    const bool written = Scalar("select " + op.Kept(rounds[i])) == "t";
    if (allowed) {
      EXPECT_TRUE(done && written && refusal.empty()) << refusal;
    } else if (kWorks[i].Unasked) {
      EXPECT_FALSE(written);
      EXPECT_TRUE(done && refusal.empty()) << refusal;
    } else {
      EXPECT_FALSE(written);
      EXPECT_TRUE(PlainRefusal(refusal)) << "told \"" << refusal << "\"";
    }
    EXPECT_FALSE(own->GetInTransaction());
    EXPECT_FALSE(DataModule6->ADO_DB->GetInTransaction());
  }
}

INSTANTIATE_TEST_SUITE_P(Logins, LoginWritesTest,
                         ::testing::Values("sys", "milena", "econom", "vesnovskaya", "zubkova", "sevastova",
                                           "kiv_read", "kiv_work", "kiv_timesheet", "kiv_shift", "kiv_accept",
                                           "kiv_reference", "kiv_admin", "kiv_user"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace operation_pairs
