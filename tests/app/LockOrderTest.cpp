// Two users whose writes share rows (a request, its lines and counters, a worker, a shift record, a
// shipment line, an item's stock) meet at a lock in the middle of their transactions, in both orders:
// each waits for the other in the runner's one order, the database's own locks for keys, cascades and
// triggers included, so neither meets a deadlock and the runner tries nothing twice; each ends done or
// refused in Russian, and the books stay true. And the writes are made as the login whose work they
// are, and refused in words, with nothing written, for one that may not make them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/DbAccess.h"
#include "app/Unit3.h"
#include "app/Unit45.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "production/Unit11.h"
#include "production/Unit24.h"
#include "production/Unit55.h"
#include "production/Unit77.h"
#include "stock/Unit41.h"
#include "stock/Unit42.h"
#include "stock/Unit60.h"
#include "stock/Unit62.h"
#include "stock/Unit63.h"
#include "stock/Unit65.h"
#include "stock/Unit70.h"
#include "tests/app/AtOnceFixture.h"
#include "tests/app/ScreenWrites.h"

namespace lock_order {

// The rows a meeting works on, as its set-up made them; 0 where it made none.
struct TRows {
  Integer Doc = 0, Line = 0;  // a request being drawn up, its line of section 14 in colour 6, its counter
  Integer Person = 0;         // a worker
  Integer Record = 0;         // a shift record of the line, with a brigade member or a material
  Integer Moved = 0;          // a second record of its worker, on the first day of the next month
  Integer OnSurplus = 0;      // a record of the surplus line Posted
  Integer Shipped = 0;        // an open shipment line of 1 of product 14 in colour 6 of request 2
  Integer Posted = 0;         // a finished line of that product marked for posting
  Integer Receipt = 0;        // a receipt line of paint 5 into warehouse 4
  Integer Stock = 0;          // a stock row of paint 5 in warehouse 4
  Integer Purchase = 0;       // an open purchase request made for short stock, with a ready line of Item
  Integer Item = 0;           // a paint no warehouse holds, the colour of the request's line
  Integer Order = 0;          // an empty receipt order
};

// One user's write on a connection of its own; a refusal raises EWriteRefusal.
using TUserWrite = std::function<void(TADOConnection*, TADOCommand*, const TRows&)>;

struct TNamedWrite {
  const char* Name;
  const char* Login;  // whose work it is
  TUserWrite Run;
  // What a third session locks to stop the write once it holds its first locks: an SQL statement whose
  // {doc}, {line}, {person}, {record}, {moved}, {shipped}, {posted}, {stock}, {purchase}, {item} and
  // {order} are the rows', and {next_month} the timesheet month after the test's own (year * 100 + month).
  const char* Stop;
  bool Module = false;  // runs on the data module's connection, as its screen does
};

std::string Filled(std::string sql, const TRows& r) {
  const std::pair<const char*, Integer> names[] = {
      {"{doc}", r.Doc},
      {"{line}", r.Line},
      {"{person}", r.Person},
      {"{record}", r.Record},
      {"{shipped}", r.Shipped},
      {"{posted}", r.Posted},
      {"{stock}", r.Stock},
      {"{purchase}", r.Purchase},
      {"{item}", r.Item},
      {"{order}", r.Order},
      {"{moved}", r.Moved},
      {"{on_surplus}", r.OnSurplus},
      {"{next_month}", kOwnMonth == 12 ? (kOwnYear + 1) * 100 + 1 : kOwnYear * 100 + kOwnMonth + 1}};
  for (const auto& [name, id] : names)
    for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name))
      sql.replace(at, std::string(name).size(), std::to_string(id));
  return sql;
}

std::unique_ptr<TADOQuery> Requests(TADOConnection* db, Integer doc) {
  return OpenRow(
      db, u"select id, id_jur_person, id_person, d_mnf, d_out, state from mnf_app.app_doc where id=:id",
      {{u"id", doc}});
}

// The lines list's row of the request's section, as the lines screen shows it.
std::unique_ptr<TADOQuery> LinesRow(TADOConnection* db, Integer doc) {
  return OpenRow(db,
                 u"select as1.id_app_doc, as1.id_ii, as1.id_ral, as1.price, (as1.cost_price*1.2)::t_money as "
                 u"cost_price, sum(cnt) as cnt, min(as1.state) as state from mnf_app.app_spec as1 where "
                 u"as1.id_app_doc=:doc group by 1, 2, 3, 4, 5",
                 {{u"doc", doc}});
}

// The requests screen's count of a request's lines in work, on db.
std::unique_ptr<TADOQuery> TakenLines(TADOConnection* db) {
  auto count = std::make_unique<TADOQuery>(nullptr);
  count->SetConnection(db);
  count->GetSQL()->SetText(Form41->cnt_order_in->GetSQL()->GetText());
  return count;
}

// The row of a list that shows every column of its table.
std::unique_ptr<TADOQuery> Shown(TADOConnection* db, const char16_t* table, Integer id) {
  std::unique_ptr<TADOQuery> row = ListRow(db, table, id);
  if (row->IsEmpty()) throw EWriteRefusal(kRowChangedText);
  return row;
}

const TNamedWrite kDeleteRequest{
    "delete the request", "zubkova",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(db, RowDeleteWrite(RequestDelete(c, Requests(db, r.Doc).get(), TakenLines(db).get())), true);
    },
    // Its counters come after the request.
    "select 1 from mnf_app.app_spec_ship where id_app_doc = {doc} for update"};
const TNamedWrite kDeleteLine{"delete the request's line", "zubkova",
                              [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                                RunWrite(db, RowDeleteWrite(RequestLineDelete(c, LinesRow(db, r.Doc).get())),
                                         true);
                              },
                              "select 1 from mnf_app.app_spec_ship where id_app_doc = {doc} for update"};
const TNamedWrite kIssue{"issue the line into production", "zubkova",
                         [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                           IssueToProduction(db, c, r.Line, DecimalValue(u"1"), 5, 4);
                         },
                         // The line comes after the request.
                         "select 1 from mnf_app.app_spec where id_app_doc = {doc} for update"};
const TNamedWrite kIssuePart{"issue a part of the line into production", "zubkova",
                             [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                               IssueToProduction(db, c, r.Line, DecimalValue(u"0.5"), 5, 4);
                             },
                             "select 1 from mnf_app.app_spec where id_app_doc = {doc} for update"};
const TNamedWrite kSupply{"request the blanks short", "zubkova",
                          [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                            CreateSupplyRequest(db, c, TSeenRow::ById(u"mnf_app.app_spec", r.Line),
                                                TSupplyKind::Blanks);
                          },
                          "select 1 from mnf_app.app_spec where id_app_doc = {doc} for update"};
const TNamedWrite kReserveAtOnce{"reserve the line at once", "zubkova",
                                 [](TADOConnection* db, TADOCommand*, const TRows& r) {
                                   RunWrite(db,
                                            LineAtOnceWrite(ListRow(db, u"mnf_app.app_spec", r.Line).get()));
                                 },
                                 "select 1 from mnf_app.app_spec where id_app_doc = {doc} for update", true};

// The personnel list's delete of the worker; his mirror row comes after him.
const TNamedWrite kDeleteWorker{"delete the worker", "milena",
                                [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                                  const auto worker = OpenRow(
                                      db,
                                      u"select p.*, p.id_staffpos as staff_id, p.id_department as dep_id, "
                                      u"p.id_role as role_id from cmn_contractor.person p where p.id=:id",
                                      {{u"id", r.Person}});
                                  RunWrite(db, RowDeleteWrite(WorkerDelete(worker.get(), c)), true);
                                },
                                "select 1 from accounts_dep.person where id = {person} for update"};
// An hourly entry of the worker: 3 hours of kind 7777 on item group 5; the item comes after the worker.
const TNamedWrite kHourly{"enter the worker's hourly work", "zubkova",
                          [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                            (void)db;
                            RunWrite(db, HourlyEntryWrite(c,
                                                          {.Item = 5,
                                                           .Kind = 7777,
                                                           .Person = r.Person,
                                                           .Day = EncodeDate(kOwnYear, kOwnMonth, 6),
                                                           .Hours = 3},
                                                          TSeenRow()));
                          },
                          "select 1 from cmn_classifier.item where id = 5 for update"};

// The shift dialog's split of the record between its brigade; the brigade list comes after the record.
const TNamedWrite kSplit{"split the record between its brigade", "milena",
                         [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                           RunWrite(
                               db, BrigadeSplitWrite(db, c, TSeenRow::ById(u"accounts_dep.smena", r.Record)));
                         },
                         "select 1 from accounts_dep.person_temp where id_smena = {record} for update"};
// The split stopped once it holds the timesheet month, writing its copies' use off: a copy's key takes the
// warehouse the record's blank came from.
const TNamedWrite kSplitPastTheMonth{"split the record between its brigade, its month held", "milena",
                                     kSplit.Run,
                                     "select 1 from cmn_department.department where id = 5 for update"};
// The same split called by the login itself, with none of the runner's locks before it: the function keeps
// the order by itself.
const TNamedWrite kSplitByItsFunction{
    "split the record by its function alone, its month held", "milena",
    [](TADOConnection* db, TADOCommand*, const TRows& r) {
      RunWrite(db, {.Statements = [db, &r] {
                 QueryValue(db, u"select accounts_dep.divide_between_person(:id)", {{u"id", r.Record}});
               }});
    },
    kSplitPastTheMonth.Stop};
// The brigade dialog's "Добавить" of worker 11: he, then the record.
const TNamedWrite kAddMember{"add a member to the record's brigade", "milena",
                             [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                               RunWrite(db, BrigadeMemberAddWrite(db, c, r.Record, 11));
                             },
                             "select 1 from accounts_dep.smena where id = {record} for update"};
// The journal's delete of the record and the master's acceptance of it: both come to the record last.
const TNamedWrite kDeleteRecord{
    "delete the shift record", "milena",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(db, RowDeleteWrite(ShiftRecordDelete(db, c, Shown(db, u"accounts_dep.smena", r.Record).get())),
               true);
    },
    "select 1 from accounts_dep.smena where id = {record} for update"};
const TNamedWrite kAccept{"accept the shift record", "zubkova",
                          [](TADOConnection* db, TADOCommand*, const TRows& r) {
                            const String refused =
                                AcceptShiftRecord(db, Shown(db, u"accounts_dep.smena", r.Record).get());
                            if (!refused.empty()) throw EWriteRefusal(refused);
                          },
                          "select 1 from accounts_dep.smena where id = {record} for update"};

// The production list's clearing of the line's work: its records after the line.
const TNamedWrite kClearWork{"clear the line's work", "milena",
                             [](TADOConnection*, TADOCommand*, const TRows& r) {
                               RunWrite(DataModule6->ADO_DB, ClearLineWorkWrite(r.Line, std::nullopt));
                             },
                             "select 1 from accounts_dep.smena where id = {record} for update", true};

// The shipment and posting writes of product 14: each takes the product's stock lock first and its rows
// in warehouse 6 after it.
constexpr const char* kProductRows =
    "select 1 from stk_stocks.stock where id_ii = 14 and id_stock = 6 for update";
const TNamedWrite kAddShipment{
    "add a shipment line of the product", "zubkova",
    [](TADOConnection* db, TADOCommand* c, const TRows&) {
      AddShipmentLine(db, c, 2, {2, 14, 6, Variant(4300.0), true}, DecimalValue(u"1"), 6);
    },
    kProductRows};
const TNamedWrite kDeleteShipment{
    "delete the shipment line", "zubkova",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) { DeleteShipmentLine(db, c, r.Shipped); },
    // The product's stock has no rows of its own to wait at: the counter.
    "select 1 from mnf_app.app_spec_ship where id_app_doc = {doc} and id_ii = 14 "
    "and id_ral = 6 for update"};
const TNamedWrite kShip{
    "ship the shipment line", "zubkova",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) { ShipShipmentLine(db, c, r.Shipped); },
    kProductRows};
const TNamedWrite kPost{
    "post the finished line", "vesnovskaya",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) { PostFinishedLine(db, c, r.Posted, 4, 6); },
    kProductRows};

// A receipt line of paint 5 accepted, and paint 5 moved from warehouse 4 to 5: both take the paint's
// stock lock, then its rows.
constexpr const char* kPaintRows =
    "select 1 from stk_stocks.stock where id_ii = 5 and id_stock = 4 for update";
const TNamedWrite kAcceptReceipt{
    "accept the receipt line", "zubkova",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) { AcceptReceiptLine(db, c, r.Receipt); },
    kPaintRows};
const TNamedWrite kMove{"move the paint to another warehouse", "vesnovskaya",
                        [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                          MoveStock(db, c, r.Stock, 5, DecimalValue(u"0.1"));
                        },
                        kPaintRows};

// The lines of purchase request doc as its lines screen lists them, on db.
std::unique_ptr<TADOQuery> PurchaseLines(TADOConnection* db, Integer doc) {
  auto lines = std::make_unique<TADOQuery>(nullptr);
  lines->SetConnection(db);
  lines->GetSQL()->SetText(Form62->purchase_spec->GetSQL()->GetText());
  OpenWith(lines.get(), {{u"id_purchase_doc", doc}});
  return lines;
}

// Supply: a line of pipe added to the purchase request by hand, the request closed for editing or
// deleted, the paint's supply request that joins it, and the paint's delete, which the keys of the
// request line and the purchase line naming the paint refuse.
const TNamedWrite kAddPurchaseLine{
    "add a line of pipe to the purchase request", "vesnovskaya",
    [](TADOConnection* db, TADOCommand*, const TRows& r) {
      RunWrite(db, AddPurchaseLineWrite(db, r.Purchase, 2, DecimalValue(u"3"), DecimalValue(u"310")));
    },
    // The item the line names comes after the request.
    "select 1 from cmn_inventory_items.inventory_items where id = 2 for update"};
const TNamedWrite kClosePurchase{
    "close the purchase request for editing", "vesnovskaya",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(db, ClosePurchaseRequestWrite(db, c, r.Purchase, PurchaseLines(db, r.Purchase).get()));
    },
    // Its lines come after it.
    "select 1 from stk_purchase.purchase_spec where id_purchase_doc = {purchase} for update"};
const TNamedWrite kDeletePurchase{
    "delete the purchase request", "vesnovskaya",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(
          db,
          RowDeleteWrite(PurchaseRequestDelete(c, Shown(db, u"stk_purchase.purchase_doc", r.Purchase).get())),
          true);
    },
    "select 1 from stk_purchase.purchase_spec where id_purchase_doc = {purchase} for update"};
const TNamedWrite kSupplyPaint{"request the paint short, on the open purchase request", "zubkova",
                               [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                                 CreateSupplyRequest(db, c, TSeenRow::ById(u"mnf_app.app_spec", r.Line),
                                                     TSupplyKind::Paint);
                               },
                               // The line comes after the requests and the paint.
                               "select 1 from mnf_app.app_spec where id = {line} for update"};
const TNamedWrite kDeletePaint{
    "delete the paint", "milena",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(db,
               RowDeleteWrite(ItemDelete(c, Shown(db, u"cmn_inventory_items.inventory_items", r.Item).get())),
               true);
    },
    // The delete's key checks come to the request line painted in it.
    "select 1 from mnf_app.app_spec where id = {line} for update"};

// The take-over of the purchase request's line into the receipt order, and the delete of the paint it
// buys: the take-over's receipt line names the paint, whose delete takes it before the lines naming it.
constexpr const char* kPurchaseLine =
    "select 1 from stk_purchase.purchase_spec where id_purchase_doc = {purchase} for update";
const TNamedWrite kTakeOver{
    "take the purchase line into the receipt order", "vesnovskaya",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      const auto line = OpenRow(
          db,
          u"select ps.id, ps.id_gds as id_ii, ii.marka as ii_s_caption, ps.cnt, ps.gds_price, ps.state, "
          u"ps.id_purchase_doc from stk_purchase.purchase_spec ps join cmn_inventory_items.inventory_items "
          u"ii on "
          u"ii.id = ps.id_gds where ps.id_purchase_doc = :doc",
          {{u"doc", r.Purchase}});
      TRowsReport report;
      String reason;
      RunWrite(db,
               TakeOverPurchaseLinesWrite(db, c, r.Order, {ChosenPurchaseLine(line.get())}, report, reason));
    },
    kPurchaseLine};
const TNamedWrite kDeleteBoughtPaint{"delete the paint bought", "milena", kDeletePaint.Run, kPurchaseLine};
// The writes that share a product's shipment counter or its lines' state without taking its stock: the
// request's line delete (the counter, then the lines), the clearing of a line's work and the delete of
// its record (the line first); the shipment writes meet them there, after their stock.
std::unique_ptr<TADOQuery> ProductLinesRow(TADOConnection* db, Integer doc, Integer item, Integer ral) {
  return OpenRow(db,
                 u"select as1.id_app_doc, as1.id_ii, as1.id_ral, as1.price, (as1.cost_price*1.2)::t_money as "
                 u"cost_price, sum(cnt) as cnt, min(as1.state) as state from mnf_app.app_spec as1 where "
                 u"as1.id_app_doc=:doc and as1.id_ii=:ii and as1.id_ral=:ral group by 1, 2, 3, 4, 5",
                 {{u"doc", doc}, {u"ii", item}, {u"ral", ral}});
}
const TNamedWrite kDeleteShippedProductLine{
    "delete the request's line of the shipped product", "zubkova",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(db, RowDeleteWrite(RequestLineDelete(c, ProductLinesRow(db, r.Doc, 14, 6).get())), true);
    },
    "select 1 from mnf_app.app_spec_ship where id_app_doc = {doc} and id_ii = 14 and id_ral = 6 for update"};
// The shipment writes stopped once they hold the product's counter or lines: the new line's key takes the
// product, which comes after everything the add locks; the delete and the shipping come to the shipment
// line after them.
const TNamedWrite kAddShipmentHoldingLines{
    "add a shipment line of the product, its posted lines held", "zubkova",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      AddShipmentLine(db, c, 2, {r.Doc, 14, 6, Variant(4300.0), true}, DecimalValue(u"1"), 6);
    },
    "select 1 from cmn_inventory_items.inventory_items where id = 14 for update"};
const TNamedWrite kDeleteShipmentHoldingCounter{
    "delete the shipment line, the product's counter held", "zubkova", kDeleteShipment.Run,
    "select 1 from stk_stocks.spec_out where id = {shipped} for update"};
const TNamedWrite kShipHoldingLines{"ship the shipment line, the product's lines held", "zubkova", kShip.Run,
                                    "select 1 from stk_stocks.spec_out where id = {shipped} for update"};
// The posted line 3 of the product: its work cleared, and its record deleted, each from a list read before
// it was posted. Both take the line before its records.
const TNamedWrite kClearPostedWork{"clear the posted line's work", "milena",
                                   [](TADOConnection*, TADOCommand*, const TRows& r) {
                                     RunWrite(DataModule6->ADO_DB, ClearLineWorkWrite(r.Line, std::nullopt));
                                   },
                                   "select 1 from accounts_dep.smena where id_doc_item = {line} for update",
                                   true};
const TNamedWrite kDeletePostedRecord{
    "delete the posted line's record", "milena",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(db, RowDeleteWrite(ShiftRecordDelete(db, c, Shown(db, u"accounts_dep.smena", r.Record).get())),
               true);
    },
    "select 1 from accounts_dep.smena where id = {record} for update"};

// The request's line of the product is there, its counter keeps what was ordered and says shipped what
// is on shipment lines.
constexpr const char* kProductOrdered =
    "select a.cnt = 15 and exists (select 1 from mnf_app.app_spec where id = {line}) and a.shipped = "
    "coalesce((select sum(so.cnt_gds) from stk_stocks.spec_out so where so.id_stock_out <> 0 and "
    "so.id_app_doc = a.id_app_doc and so.id_gds = 14 and so.id_ral = 6), 0) from mnf_app.app_spec_ship a "
    "where a.id_app_doc = {doc} and a.id_ii = 14 and a.id_ral = 6";
// The posted line keeps its work, and its record is there.
constexpr const char* kPostedKept =
    "select done = cnt and accept_stock = 2 and exists (select 1 from accounts_dep.smena where "
    "id = {record}) from mnf_app.app_spec where id = {line}";
// The shift dialog's save of the record opened for editing: 5 hours in place of its own.
const TNamedWrite kEditRecord{
    "save the edited shift record", "milena",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      const auto row = Shown(db, u"accounts_dep.smena", r.Record);
      const Integer worker = IntField(row.get(), u"w_id");
      const TDateTime day = DateOf(row->FieldByName(u"data")->GetAsDateTime());
      RunWrite(db, ShiftRecordEditWrite(db, c,
                                        {.Seen = TSeenRow::Of(row.get(), u"accounts_dep.smena",
                                                              {{u"w_id"}, {u"time"}, {u"ok"}}),
                                         .Worker = worker,
                                         .Hours = 5,
                                         .Day = day}));
    },
    "select 1 from accounts_dep.smena where id = {record} for update"};
// The edit of a record moved across the month's end with 5 hours: record into the next month's first
// day, moved back into the last day of the test's own month. Each takes both months, ascending, before
// it writes: the next month, the later, is held to stop it once it holds the earlier.
void EditDay(TADOConnection* db, TADOCommand* c, Integer record, TDateTime day) {
  const auto row = Shown(db, u"accounts_dep.smena", record);
  RunWrite(db, ShiftRecordEditWrite(db, c,
                                    {.Seen = TSeenRow::Of(row.get(), u"accounts_dep.smena",
                                                          {{u"w_id"}, {u"time"}, {u"data"}, {u"ok"}}),
                                     .Worker = IntField(row.get(), u"w_id"),
                                     .Hours = 5,
                                     .Day = day}));
}
const TNamedWrite kEditIntoNextMonth{"move the record into the next month", "milena",
                                     [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                                       EditDay(db, c, r.Record, IncMonth(EncodeDate(kOwnYear, kOwnMonth, 1)));
                                     },
                                     "select pg_advisory_xact_lock(19, {next_month})"};
const TNamedWrite kEditBackIntoThisMonth{"move the other record back into this month", "milena",
                                         [](TADOConnection* db, TADOCommand* c, const TRows& r) {
                                           EditDay(db, c, r.Moved,
                                                   DateOf(EndOfTheMonth(EncodeDate(kOwnYear, kOwnMonth, 1))));
                                         },
                                         "select pg_advisory_xact_lock(19, {next_month})"};
// The shift dialog's save of a new record of 1 piece of the line's step operation by worker 9, at the
// step's price as the dialog shows it.
void SaveOnePiece(TADOConnection* db, Integer line, Integer operation) {
  const TLineNeeds needs = ReadLineNeeds(db, line);
  TShiftRecordSaved saved;
  RunWrite(db, ShiftRecordNewWrite(
                   db,
                   {.Spec = line,
                    .Operation = operation,
                    .Worker = 9,
                    .Shift = 1,
                    .Day = EncodeDate(kOwnYear, kOwnMonth, 6),
                    .Blank = 11,
                    .Needs = needs,
                    .Typed = DecimalValue(u"1"),
                    .Remaining = needs.Remaining,
                    .Price = QueryValue(db, u"select price from mnf_operation.operation where id=:o",
                                        {{u"o", operation}})
                                 .AsDouble(),
                    .Hours = 1},
                   saved));
}
// The first step of the line's route.
const TNamedWrite kSaveNewRecord{
    "save a new shift record of the line", "milena",
    [](TADOConnection* db, TADOCommand*, const TRows& r) { SaveOnePiece(db, r.Line, 10008); },
    "select 1 from mnf_app.app_spec where id = {line} for update"};
// The same save of 3 pieces where the line needs 2: the surplus piece on a surplus line issued blank 11
// from warehouse 5 and paint 6 from warehouse 4.
const TNamedWrite kSaveExcessRecord{"save a new shift record past the line's need", "milena",
                                    [](TADOConnection* db, TADOCommand*, const TRows& r) {
                                      const TLineNeeds needs = ReadLineNeeds(db, r.Line);
                                      TExcessIssue issue;
                                      issue.SpecId = r.Line;
                                      issue.Surplus = 1;
                                      issue.Blank = 11;
                                      issue.BlankStock = 5;
                                      issue.Paint = 6;
                                      issue.PaintStock = 4;
                                      TShiftRecordSaved saved;
                                      RunWrite(db,
                                               ShiftRecordNewWrite(db,
                                                                   {.Spec = r.Line,
                                                                    .Operation = 10008,
                                                                    .Worker = 9,
                                                                    .Shift = 1,
                                                                    .Day = EncodeDate(kOwnYear, kOwnMonth, 6),
                                                                    .Blank = 11,
                                                                    .Needs = needs,
                                                                    .Excess = true,
                                                                    .Issue = issue,
                                                                    .Typed = DecimalValue(u"3"),
                                                                    .Remaining = needs.Remaining,
                                                                    .Price = 40,
                                                                    .Hours = 1},
                                                                   saved));
                                    },
                                    "select 1 from mnf_app.app_spec where id = {line} for update"};
// The save of 1 piece of the surplus line's current step, stopped at its route, after the line and before
// the timesheet month.
const TNamedWrite kSaveOnSurplusLine{
    "save a new shift record of the surplus line", "milena",
    [](TADOConnection* db, TADOCommand*, const TRows& r) {
      SaveOnePiece(db, r.Posted,
                   QueryValue(db,
                              u"select operation_id from mnf_proc_tech.tp_operation where app_spec_id=:l and "
                              u"cnt > done order by orderby, id limit 1",
                              {{u"l", r.Posted}})
                       .AsInteger());
    },
    "select 1 from mnf_proc_tech.tp_operation where app_spec_id = {posted} for update"};
// The journal's delete of the surplus line's record: the line, then the record.
const TNamedWrite kDeleteOnSurplusLine{
    "delete the surplus line's record", "milena",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) {
      RunWrite(db,
               RowDeleteWrite(ShiftRecordDelete(db, c, Shown(db, u"accounts_dep.smena", r.OnSurplus).get())),
               true);
    },
    "select 1 from accounts_dep.smena where id = {on_surplus} for update"};
// The clearing of a line with no record yet, stopped at the line.
const TNamedWrite kClearLineWork{"clear the line's work", "milena",
                                 [](TADOConnection*, TADOCommand*, const TRows& r) {
                                   RunWrite(DataModule6->ADO_DB, ClearLineWorkWrite(r.Line, std::nullopt));
                                 },
                                 "select 1 from mnf_app.app_spec where id = {line} for update", true};
// The posting of the surplus line a record's save made.
const TNamedWrite kPostSurplusLine{
    "post the surplus line", "vesnovskaya",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) { PostFinishedLine(db, c, r.Posted, 4, 6); },
    "select 1 from stk_stocks.stock where id_ii = 14 and id_stock = 6 for update"};
// The materials dialog's recording of 0.5 more of material 1 on the record: the material's stock, then
// the record.
const TNamedWrite kRecordMaterial{
    "record a material on the shift record", "milena",
    [](TADOConnection* db, TADOCommand*, const TRows& r) {
      const double used =
          QueryValue(db,
                     u"select coalesce(sum(f_qty_use), 0)::float8 from accounts_dep.smena_gds_use "
                     u"where id_smena = :s and id_gds_use = 1",
                     {{u"s", r.Record}})
              .AsDouble();
      RunWrite(db, MaterialUseWrite(
                       db, {.Record = r.Record, .Material = 1, .Quantity = 0.5, .Used = used, .Pieces = 10}));
    },
    "select 1 from accounts_dep.smena where id = {record} for update"};
// The posting of the record's own line.
const TNamedWrite kPostRecordsLine{
    "post the record's line", "vesnovskaya",
    [](TADOConnection* db, TADOCommand* c, const TRows& r) { PostFinishedLine(db, c, r.Line, 4, 6); },
    kProductRows};

class LockOrderTest;

struct TPair {
  const TNamedWrite& A;
  const TNamedWrite& B;
  TRows (LockOrderTest::*Rows)();
  // What must hold once both are over, "t" when it does: the books as the two writes left them.
  const char* Books;
  // Whether the write stopped first is always done (the other then does its work on what it left or is
  // refused); else either may be refused, in words.
  bool FirstDone = true;
};

// Nothing names a request or a line that is gone.
constexpr const char* kRequestsWhole =
    "select (select count(*) from mnf_app.app_spec s where not exists (select 1 from mnf_app.app_doc d where "
    "d.id = s.id_app_doc)) + (select count(*) from stk_stocks.spec_out o where o.id_app_spec > 0 and not "
    "exists (select 1 from mnf_app.app_spec s where s.id = o.id_app_spec)) = 0";

// Every surplus line of the line is named by a record of it.
constexpr const char* kSurplusNamed =
    "select not exists (select 1 from mnf_app.app_spec l where l.id_surplus_of = {line} and not exists "
    "(select 1 from accounts_dep.smena_surplus x join accounts_dep.smena s on s.id = x.id_smena where "
    "x.id_line = l.id and s.id_doc_item = {line}))";

// The purchase request is closed with none of its lines being drawn up, or stays drawn up.
constexpr const char* kPurchaseClosedWhole =
    "select not exists (select 1 from stk_purchase.purchase_spec ps join stk_purchase.purchase_doc pd on "
    "pd.id = "
    "ps.id_purchase_doc where pd.id = {purchase} and pd.state > 0 and ps.state = 0)";

class LockOrderTest : public AtOnceTest {
 public:
  void SetUp() override {
    AtOnceTest::SetUp();
    StartAs("zubkova");
    // Blanks and paint for an issue, and a blank 11 that is bought, not made: the supply request buys it.
    Sql("update stk_stocks.stock set count = count + 100 where (id_stock, id_ii, id_ral) in ((5, 11, 0), "
        "(4, 6, 0))");
  }

  // The columns of a table but those listed, for a row made as a copy of another.
  std::string ColumnsBut(const std::string& schema, const std::string& table, const std::string& except) {
    return Scalar(
        "select string_agg(column_name, ',') from information_schema.columns where table_schema = '" +
        schema + "' and table_name = '" + table + "' and column_name not in (" + except + ")");
  }

  // A request of its own with its line and counter; with short, a line of more sections than the
  // stock has blanks for.
  TRows MakeRequest(bool short_ = false) {
    TRows r;
    r.Doc = std::stoi(
        Scalar("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, m_id) values (5, 12, "
               "current_date, current_date, 2) returning id"));
    r.Line = std::stoi(Scalar(
        "insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, "
        "cost_price) values (" +
        std::to_string(r.Doc) + ", 14, 6, 11, " + (short_ ? "100000" : "1") + ", 4300, 3400) returning id"));
    Sql("insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt) values (" + std::to_string(r.Doc) +
        ", 14, 6, 1)");
    return r;
  }
  TRows Request() { return MakeRequest(); }
  TRows ShortRequest() { return MakeRequest(true); }

  // A worker of the workshop, with his mirror row.
  TRows Worker() {
    TRows r;
    r.Person = std::stoi(
        Scalar("insert into cmn_contractor.person(s_caption, s_second_name, s_first_name, id_department) "
               "values ('Проверкин Пётр', 'Проверкин', 'Пётр', 1) returning id"));
    return r;
  }

  // A piecework record of 10 pieces of the request's line by worker 9, made like record 1002, with
  // material 1 of 3.5 recorded and worker 10 in its brigade; its operation uses 0.4 of material 1 a piece,
  // a norm of 4 for the 10 pieces.
  TRows RecordOfALine() {
    Sql("update mnf_operation.operation set id_gds_from = 1, f_qty_from = 0.4 where id = 10012");
    TRows r = MakeRequest();
    const std::string columns = ColumnsBut(
        "accounts_dep", "smena", "'id', 'id_doc', 'id_doc_item', 'kol_vo', 'brak', 'w_id', 'ok', 'time'");
    r.Record = std::stoi(Scalar("insert into accounts_dep.smena(" + columns +
                                ", id_doc, id_doc_item, kol_vo, brak, w_id, ok, time) select " + columns +
                                ", " + std::to_string(r.Doc) + ", " + std::to_string(r.Line) +
                                ", 10, 0, 9, 'no', 0 from accounts_dep.smena where id = 1002 returning id"));
    Sql("insert into accounts_dep.person_temp(id_smena, id_person) values (" + std::to_string(r.Record) +
        ", 10); insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (" +
        std::to_string(r.Record) +
        ", 1, 3.5); update stk_stocks.stock set count = count + 10 where id = "
        "(select min(id) from stk_stocks.stock where id_ii = 1)");
    return r;
  }

  // Product 14 in colour 6 of request 2: 15 made and posted, 30 of it in warehouse 6, one shipment line of
  // 1 on shipment request 2, and a second line of 15 made and marked for posting.
  TRows Shipment() {
    TRows r;
    r.Doc = 2;
    Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, price) values (6, 14, 6, 30, 3297)");
    AddShipmentLine(DataModule6->ADO_DB, DataModule6->cmd_all, 2, {2, 14, 6, Variant(4300.0), true},
                    DecimalValue(u"1"), 6);
    r.Shipped = std::stoi(Scalar("select max(id) from stk_stocks.spec_out where id_stock_out = 2"));
    const std::string columns = ColumnsBut("mnf_app", "app_spec", "'id', 'accept_stock', 'id_stock_in'");
    r.Posted = std::stoi(Scalar("insert into mnf_app.app_spec(" + columns + ", accept_stock) select " +
                                columns + ", 1 from mnf_app.app_spec where id = 3 returning id"));
    // Made as line 3 was: its route and a record of its last step.
    const std::string posted = std::to_string(r.Posted);
    const std::string steps = ColumnsBut("mnf_proc_tech", "tp_operation", "'id', 'app_spec_id'");
    Sql("insert into mnf_proc_tech.tp_operation(" + steps + ", app_spec_id) select " + steps + ", " + posted +
        " from mnf_proc_tech.tp_operation where app_spec_id = 3; insert into accounts_dep.smena(data, w_id, "
        "i_id, o_id, kol_vo, id_doc, id_doc_item) values (current_date, 9, 14, 10010, 15, 2, " +
        posted + ")");
    return r;
  }

  // A short request's line painted in a new paint no warehouse holds, and an open purchase request made
  // for short stock whose ready line buys that paint: the paint's supply request joins it.
  TRows Purchasing() {
    TRows r = MakeRequest(true);
    r.Item = std::stoi(
        Scalar("insert into cmn_inventory_items.inventory_items(marka, id_type, id_nom, id_msm) values ('RAL "
               "9016 транспортный белый', 3, 7, 1) returning id"));
    Sql("update mnf_app.app_spec set id_ral = " + std::to_string(r.Item) +
        " where id = " + std::to_string(r.Line));
    r.Purchase = std::stoi(Scalar(
        "insert into stk_purchase.purchase_doc(id_person, d_in, state, is_ai) values (12, current_date, 0, "
        "1) returning id"));
    Sql("insert into stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state) "
        "values (" +
        std::to_string(r.Purchase) + ", " + std::to_string(r.Item) + ", 5, 5, 500, 1)");
    return r;
  }
  // The same, the purchase request closed for editing.
  TRows ClosedPurchase() {
    TRows r = Purchasing();
    Sql("update stk_purchase.purchase_doc set state = 1 where id = " + std::to_string(r.Purchase));
    return r;
  }

  // A new paint on a ready line of a purchase request in purchase, and an empty receipt order.
  TRows InPurchase() {
    TRows r;
    r.Item = std::stoi(
        Scalar("insert into cmn_inventory_items.inventory_items(marka, id_type, id_nom, id_msm) values ('RAL "
               "1018 цинково-жёлтый', 3, 7, 1) returning id"));
    r.Purchase = std::stoi(
        Scalar("insert into stk_purchase.purchase_doc(id_person, id_jur_person, d_in, state) values (12, 4, "
               "current_date, 1) returning id"));
    Sql("insert into stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state) "
        "values (" +
        std::to_string(r.Purchase) + ", " + std::to_string(r.Item) + ", 5, 5, 500, 1)");
    r.Order = std::stoi(
        Scalar("insert into stk_stocks.stock_in(id_jur_pers, id_department) values (4, 4) returning id"));
    return r;
  }

  // A request of its own whose line of product 14 in colour 6 is made and posted as line 3 is, with its
  // counter of 15 and a record accepted; 30 of the product in warehouse 6 and an open shipment line of 1 of
  // it on shipment request 2.
  TRows ShippedRequest() {
    TRows r;
    r.Doc = std::stoi(
        Scalar("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, m_id) values (5, 12, "
               "current_date, current_date, 2) returning id"));
    const std::string doc = std::to_string(r.Doc);
    const std::string lineColumns = ColumnsBut("mnf_app", "app_spec", "'id', 'id_app_doc'");
    r.Line = std::stoi(Scalar("insert into mnf_app.app_spec(" + lineColumns + ", id_app_doc) select " +
                              lineColumns + ", " + doc + " from mnf_app.app_spec where id = 3 returning id"));
    Sql("insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt) values (" + doc +
        ", 14, 6, 15); insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, price) values (6, 14, 6, "
        "30, 3297)");
    const std::string recordColumns =
        ColumnsBut("accounts_dep", "smena", "'id', 'id_doc', 'id_doc_item', 'w_id', 'ok', 'time'");
    r.Record = std::stoi(Scalar("insert into accounts_dep.smena(" + recordColumns +
                                ", id_doc, id_doc_item, w_id, ok, time) select " + recordColumns + ", " +
                                doc + ", " + std::to_string(r.Line) +
                                ", 9, 'ok', 0 from accounts_dep.smena where id = 1002 returning id"));
    AddShipmentLine(DataModule6->ADO_DB, DataModule6->cmd_all, 2, {r.Doc, 14, 6, Variant(4300.0), true},
                    DecimalValue(u"1"), 6);
    r.Shipped = std::stoi(Scalar("select max(id) from stk_stocks.spec_out where id_stock_out = 2"));
    return r;
  }

  // The record of a line of 10 in production on the route of product 14, none of it counted yet.
  TRows RecordOfALineInWork() {
    TRows r = RecordOfALine();
    const std::string columns =
        ColumnsBut("mnf_proc_tech", "tp_operation", "'id', 'app_spec_id', 'cnt', 'done'");
    const std::string line = std::to_string(r.Line);
    Sql("update mnf_app.app_spec set cnt = 10, done = 0, state = 2, accept = true where id = " + line +
        "; insert into mnf_proc_tech.tp_operation(" + columns + ", app_spec_id, cnt, done) select " +
        columns + ", " + line + ", 10, 0 from mnf_proc_tech.tp_operation where app_spec_id = 3");
    return r;
  }

  // The request's line in work at the first step of line 3's route, 2 to make, no record yet: the one line of
  // product 14 in production, so that pieces past its need are its own (the lines earlier meetings left in
  // work wait at the warehouse's stage).
  TRows LineInWork() {
    TRows r = MakeRequest();
    const std::string columns =
        ColumnsBut("mnf_proc_tech", "tp_operation", "'id', 'app_spec_id', 'cnt', 'done'");
    const std::string line = std::to_string(r.Line);
    Sql("update mnf_app.app_spec set state = 1 where id_ii = 14 and state = 2");
    Sql("update mnf_app.app_spec set cnt = 2, done = 0, state = 2, accept = true where id = " + line +
        "; insert into mnf_proc_tech.tp_operation(" + columns + ", app_spec_id, cnt, done) select " +
        columns + ", " + line + ", 2, 0 from mnf_proc_tech.tp_operation where app_spec_id = 3");
    return r;
  }

  // That line with a record of 3 pieces saved past its need: the surplus piece on a surplus line (Posted)
  // the record names; the surplus line made whole and marked for posting, with product 14 of colour 6 in
  // warehouse 6.
  TRows ExcessRecordOfALine() {
    TRows r = LineInWork();
    r.Record = std::stoi(Scalar("select accounts_dep.shift_record_save(" + std::to_string(r.Line) +
                                ", 10008, 9, current_date, 1, 3, 0, 1, null, 2, 5, 4)"));
    r.Posted = std::stoi(Scalar("select id_line from accounts_dep.smena_surplus where id_smena = " +
                                std::to_string(r.Record)));
    const std::string surplus = std::to_string(r.Posted);
    // (Its route cut to the step the excess was counted on, so that the record's surplus piece is what its
    // last step made.)
    Sql("delete from mnf_proc_tech.tp_operation where app_spec_id = " + surplus +
        " and operation_id <> 10008; update mnf_app.app_spec set done = cnt, state = 3, accept_stock = 1 "
        "where id = " +
        surplus +
        "; insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, price) values (6, 14, 6, 30, 3297)");
    return r;
  }

  // That line with a record of 3 pieces by worker 9 saved past its need on the test's own month's 6th, the
  // surplus piece on a surplus line (Posted) in production at its next step, and worker 10 in its brigade.
  TRows ExcessRecordWithABrigade() {
    TRows r = LineInWork();
    r.Record =
        std::stoi(Scalar("select accounts_dep.shift_record_save(" + std::to_string(r.Line) + ", 10008, 9, " +
                         SqlDate(EncodeDate(kOwnYear, kOwnMonth, 6)) + ", 1, 3, 0, 1, null, 2, 5, 4)"));
    r.Posted = std::stoi(Scalar("select id_line from accounts_dep.smena_surplus where id_smena = " +
                                std::to_string(r.Record)));
    Sql("insert into accounts_dep.person_temp(id_smena, id_person) values (" + std::to_string(r.Record) +
        ", 10)");
    return r;
  }
  // The same with a record of 1 piece by worker 9 of the surplus line's next step (OnSurplus).
  TRows ExcessRecordWithASurplusRecord() {
    TRows r = ExcessRecordWithABrigade();
    r.OnSurplus = std::stoi(Scalar(
        "select accounts_dep.shift_record_save(l.id, t.operation_id, 9, " +
        SqlDate(EncodeDate(kOwnYear, kOwnMonth, 6)) +
        ", 1, 1, 0, 1, null, null, null, null) from mnf_app.app_spec l join mnf_proc_tech.tp_operation t on "
        "t.app_spec_id = l.id where l.id = " +
        std::to_string(r.Posted) + " and t.cnt > t.done order by t.orderby, t.id limit 1"));
    return r;
  }

  // The record of a line made whole and marked for posting, with product 14 of colour 6 in warehouse 6: its
  // route the record's one step, all of it made by the record.
  TRows RecordOfAFinishedLine() {
    TRows r = RecordOfALine();
    const std::string line = std::to_string(r.Line);
    Sql("insert into mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, orderby, cnt, done) "
        "select " +
        line + ", o.id_proc_tech, o.id, 1, 10, 10 from mnf_operation.operation o where o.id = 10012");
    Sql("update mnf_app.app_spec set state = 3, done = 10, cnt = 10, accept_stock = 1 where id = " + line +
        "; insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, price) values (6, 14, 6, 30, 3297)");
    return r;
  }

  // The record of a line on the last day of the test's own month, and a copy of it, Moved, on the first
  // day of the next: the same worker's.
  TRows RecordsAcrossTheMonthsEnd() {
    TRows r = RecordOfALine();
    const TDateTime last = DateOf(EndOfTheMonth(EncodeDate(kOwnYear, kOwnMonth, 1)));
    Sql("update accounts_dep.smena set data = " + SqlDate(last) + " where id = " + std::to_string(r.Record));
    const std::string columns = ColumnsBut("accounts_dep", "smena", "'id', 'data'");
    r.Moved = std::stoi(Scalar(
        "insert into accounts_dep.smena(" + columns + ", data) select " + columns + ", " + SqlDate(last + 1) +
        " from accounts_dep.smena where id = " + std::to_string(r.Record) + " returning id"));
    return r;
  }

  // A receipt line of 1 of paint 5 into warehouse 4, and the paint's first row there.
  TRows Receipt() {
    TRows r;
    const std::string order =
        Scalar("insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 4) returning id");
    r.Receipt =
        std::stoi(Scalar("insert into stk_stocks.spec_in(id_stock_in, id_gds, id_msm, cnt_gds, price) "
                         "values (" +
                         order + ", 5, 1, 1, 540) returning id"));
    r.Stock = std::stoi(Scalar("select min(id) from stk_stocks.stock where id_stock = 4 and id_ii = 5"));
    return r;
  }

 protected:
  // Waits until the session pid waits for a lock (it cannot go on without another's).
  void AwaitWaiting(int pid) {
    EXPECT_TRUE(WithinDeadline([&] {
      return Scalar("select count(*) from pg_locks where not granted and pid = " + std::to_string(pid)) !=
             "0";
    })) << "session "
        << pid << " never waited\n"
        << Sessions(database_);
  }

  // first is run until it waits for the rows its Stop locks, which a third session holds; then second
  // until it waits too; then the rows are let go. Answers what each said: "" when done, else its refusal.
  std::pair<std::string, std::string> Meet(const TNamedWrite& first, const TNamedWrite& second,
                                           const TRows& r) {
    // The data module as the login whose work its write is.
    for (const TNamedWrite* w : {&first, &second})
      if (w->Module) Reconnect(w->Login);
    const auto connect = [this](const TNamedWrite& w) {
      return w.Module ? nullptr : Instance(w.Login, StringToUtf8(DemoPassword(w.Login)));
    };
    auto a = connect(first), b = connect(second);
    const auto pid = [](TADOConnection* db) {
      return QueryValue(db, u"select pg_backend_pid()", {}).AsInteger();
    };
    HeldIdle(Filled(first.Stop, r));
    std::string said[2];
    const auto run = [&r](const TNamedWrite& w, TADOConnection* db, std::string& told) {
      TADOCommand command(nullptr);
      command.SetConnection(db);
      try {
        w.Run(db, &command, r);
      } catch (const Exception& e) {
        told = StringToUtf8(e.Message());
        if (told.empty()) told = "?";
      }
    };
    TADOConnection* const on[2] = {a ? a.get() : DataModule6->ADO_DB, b ? b.get() : DataModule6->ADO_DB};
    const int pidA = pid(on[0]), pidB = pid(on[1]);
    std::thread one([&] { run(first, on[0], said[0]); });
    AwaitWaiting(pidA);
    std::thread two([&] { run(second, on[1], said[1]); });
    AwaitWaiting(pidB);
    LeaveIdle();
    one.join();
    two.join();
    WaitHeld();
    return {said[0], said[1]};
  }
};

// Each pair met both ways: A stopped after its first locks while B runs into it, then B stopped while
// A runs into it.
const TPair kPairs[] = {
    {kDeleteRequest, kIssue, &LockOrderTest::Request, kRequestsWhole},
    {kDeleteRequest, kIssuePart, &LockOrderTest::Request, kRequestsWhole},
    {kDeleteRequest, kSupply, &LockOrderTest::ShortRequest, kRequestsWhole},
    {kDeleteRequest, kReserveAtOnce, &LockOrderTest::Request, kRequestsWhole},
    {kDeleteRequest, kDeleteLine, &LockOrderTest::Request, kRequestsWhole},
    // The entry's key takes the worker; the delete's trigger takes the mirror after him.
    {kDeleteWorker, kHourly, &LockOrderTest::Worker,
     "select (select count(*) from cmn_contractor.person p full join accounts_dep.person m using (id) where "
     "p.id is null or m.id is null) = 0"},
    // A copy's key takes the request; its delete takes the request before the line. The record and its
    // copies hold the 10 pieces the record had.
    {kDeleteRequest, kSplit, &LockOrderTest::RecordOfALine,
     "select coalesce(sum(kol_vo), 10) = 10 from accounts_dep.smena where id_doc_item = {line}", false},
    {kDeleteRecord, kAccept, &LockOrderTest::RecordOfALine,
     "select not exists (select 1 from accounts_dep.smena where id = {record} and ok <> 'ok')", false},
    {kDeleteRecord, kSplit, &LockOrderTest::RecordOfALine,
     "select count(*) in (0, 2) from accounts_dep.smena where id_doc_item = {line}", false},
    {kClearWork, kAccept, &LockOrderTest::RecordOfALine,
     "select not exists (select 1 from accounts_dep.smena where id = {record} and ok <> 'ok')", false},
    {kClearWork, kSplit, &LockOrderTest::RecordOfALine,
     "select count(*) in (0, 2) from accounts_dep.smena where id_doc_item = {line}", false},
    // What is on shipment lines is what the counter says is shipped.
    {kAddShipment, kDeleteShipment, &LockOrderTest::Shipment, nullptr},
    // The request, in work, is refused; its counter comes after it for both.
    {kDeleteRequest, kDeleteShipment, &LockOrderTest::Shipment, kRequestsWhole, false},
    {kDeleteShipment, kShip, &LockOrderTest::Shipment, nullptr, false},
    {kAddShipment, kPost, &LockOrderTest::Shipment, nullptr},
    {kShip, kPost, &LockOrderTest::Shipment, nullptr},
    {kDeleteShipment, kPost, &LockOrderTest::Shipment, nullptr},
    {kAcceptReceipt, kMove, &LockOrderTest::Receipt, nullptr},
    // A line is bought for once, a closed purchase request holds no line being drawn up, and a deleted one
    // no line at all.
    {kAddPurchaseLine, kClosePurchase, &LockOrderTest::Purchasing, kPurchaseClosedWhole},
    {kAddPurchaseLine, kDeletePurchase, &LockOrderTest::ClosedPurchase,
     "select not exists (select 1 from stk_purchase.purchase_spec where id_purchase_doc = {purchase} and "
     "id_gds "
     "= 2)",
     false},
    {kAddPurchaseLine, kSupplyPaint, &LockOrderTest::Purchasing,
     "select (select string_agg(id_purchase_doc::text, ',') from stk_purchase.purchase_spec where "
     "id_app_spec = "
     "{line}) = '{purchase}' and (select count(*) from stk_purchase.purchase_spec where id_purchase_doc = "
     "{purchase} and id_gds = 2) = 1"},
    {kClosePurchase, kSupplyPaint, &LockOrderTest::Purchasing,
     "select (select count(*) from stk_purchase.purchase_spec where id_app_spec = {line}) = 1 and not exists "
     "(select 1 from stk_purchase.purchase_spec ps join stk_purchase.purchase_doc pd on pd.id = "
     "ps.id_purchase_doc where pd.id = {purchase} and pd.state > 0 and ps.state = 0)"},
    {kDeletePaint, kSupplyPaint, &LockOrderTest::Purchasing,
     "select (select count(*) from stk_purchase.purchase_spec where id_app_spec = {line}) = 1 and exists "
     "(select "
     "1 from cmn_inventory_items.inventory_items where id = {item})",
     false},
    // The line is taken once, and the paint it names stays.
    {kTakeOver, kDeleteBoughtPaint, &LockOrderTest::InPurchase,
     "select (select count(*) from stk_stocks.spec_in where id_stock_in = {order}) = 1 and exists (select 1 "
     "from "
     "cmn_inventory_items.inventory_items where id = {item})",
     false},
    // The line delete is refused, its lines being in work, and the counter keeps what was ordered.
    {kDeleteShipmentHoldingCounter, kDeleteShippedProductLine, &LockOrderTest::ShippedRequest,
     kProductOrdered, false},
    {kDeleteShippedProductLine, kAddShipmentHoldingLines, &LockOrderTest::ShippedRequest, kProductOrdered,
     false},
    {kDeleteShippedProductLine, kShipHoldingLines, &LockOrderTest::ShippedRequest, kProductOrdered, false},
    {kDeleteRequest, kAddShipmentHoldingLines, &LockOrderTest::ShippedRequest, kProductOrdered, false},
    {kDeleteRequest, kShipHoldingLines, &LockOrderTest::ShippedRequest, kProductOrdered, false},
    // The posted line keeps its work and records: the clearing and the delete are refused.
    {kClearPostedWork, kAddShipmentHoldingLines, &LockOrderTest::ShippedRequest, kPostedKept, false},
    {kClearPostedWork, kShipHoldingLines, &LockOrderTest::ShippedRequest, kPostedKept, false},
    {kDeletePostedRecord, kAddShipmentHoldingLines, &LockOrderTest::ShippedRequest, kPostedKept, false},
    {kDeletePostedRecord, kShipHoldingLines, &LockOrderTest::ShippedRequest, kPostedKept, false},
    // The clearing deletes the record the save changes: the record is the one row both lock, after the
    // line's stock and the line for the clearing, after the worker for the save.
    {kClearWork, kEditRecord, &LockOrderTest::RecordOfALine,
     "select not exists (select 1 from accounts_dep.smena where id = {record})"},
    // Two records moved across the month's end in opposite directions: both moved, and the next month's
    // first day holds the hours of the worker's records there, the one moved away no longer among them.
    {kEditIntoNextMonth, kEditBackIntoThisMonth, &LockOrderTest::RecordsAcrossTheMonthsEnd,
     "select (select data from accounts_dep.smena where id = {moved}) < (select data from accounts_dep.smena "
     "where id = {record}) and (select sum(d1) from accounts_dep.h_tabel where w_id = 9 and i_type = 0 and "
     "year * 100 + month = {next_month}) = (select sum(time) from accounts_dep.smena where w_id = 9 and data "
     "= "
     "make_date({next_month} / 100, {next_month} % 100, 1))"},
    // Pieces the clearing took away are not counted; pieces saved after it are.
    {kClearWork, kSaveNewRecord, &LockOrderTest::RecordOfALineInWork,
     "select done = coalesce((select sum(kol_vo) from accounts_dep.smena where id_doc_item = {line}), 0) "
     "from mnf_app.app_spec where id = {line}"},
    // A record's save past the need and its line's clearing: no surplus line is left that no record names.
    {kClearLineWork, kSaveExcessRecord, &LockOrderTest::LineInWork, kSurplusNamed},
    // The delete of a record with its surplus line and the clearing of its line: both gone.
    {kDeleteRecord, kClearWork, &LockOrderTest::ExcessRecordOfALine,
     "select not exists (select 1 from accounts_dep.smena where id_doc_item = {line}) and not exists (select "
     "1 "
     "from mnf_app.app_spec where id_surplus_of = {line})",
     false},
    // The delete of a record and the posting of its surplus line: the line posted and the record kept, or
    // both gone.
    {kDeleteRecord, kPostSurplusLine, &LockOrderTest::ExcessRecordOfALine,
     "select (exists (select 1 from mnf_app.app_spec where id = {posted} and accept_stock = 2) and exists "
     "(select 1 from accounts_dep.smena where id = {record})) or (not exists (select 1 from mnf_app.app_spec "
     "where id = {posted}) and not exists (select 1 from accounts_dep.smena where id = {record}))",
     false},
    // A material recorded on an accepted record would never be written off: every material of an
    // accepted record is.
    {kRecordMaterial, kAccept, &LockOrderTest::RecordOfALine,
     "select not exists (select 1 from accounts_dep.smena s join accounts_dep.smena_gds_use u on u.id_smena "
     "= "
     "s.id where s.id = {record} and s.ok = 'ok' and coalesce(u.id_cons_use, 0) = 0 and not u.b_taken)"},
    // The material recorded for the 10 pieces it was proposed for, or refused once the record holds 5: no
    // record and no copy holds more than the norm of its own pieces.
    {kRecordMaterial, kSplit, &LockOrderTest::RecordOfALine,
     "select count(*) = 2 and bool_and(coalesce((select sum(u.f_qty_use::numeric) from "
     "accounts_dep.smena_gds_use "
     "u where u.id_smena = s.id and u.id_gds_use = 1), 0) <= s.kol_vo * 0.4) from accounts_dep.smena s where "
     "s.id_doc_item = {line}",
     false},
    // The split of a record past its line's need and a save or a delete on its surplus line: both take the
    // surplus line before the timesheet month. The record and its copy hold its 3 pieces, the surplus one
    // counted once on the surplus line.
    {kSplitPastTheMonth, kSaveOnSurplusLine, &LockOrderTest::ExcessRecordWithABrigade,
     "select (select count(*) = 2 and sum(kol_vo) = 3 from accounts_dep.smena where id_doc_item = {line}) "
     "and (select sum(qty) = 1 from accounts_dep.smena_surplus where id_line = {posted}) and exists (select "
     "1 from accounts_dep.smena where id_doc_item = {posted})"},
    {kSplitPastTheMonth, kDeleteOnSurplusLine, &LockOrderTest::ExcessRecordWithASurplusRecord,
     "select (select count(*) = 2 and sum(kol_vo) = 3 from accounts_dep.smena where id_doc_item = {line}) "
     "and (select sum(qty) = 1 from accounts_dep.smena_surplus where id_line = {posted}) and not exists "
     "(select 1 from accounts_dep.smena where id = {on_surplus})"},
    {kSplitByItsFunction, kSaveOnSurplusLine, &LockOrderTest::ExcessRecordWithABrigade,
     "select (select count(*) = 2 and sum(kol_vo) = 3 from accounts_dep.smena where id_doc_item = {line}) "
     "and exists (select 1 from accounts_dep.smena where id_doc_item = {posted})"},
    {kSplitByItsFunction, kDeleteOnSurplusLine, &LockOrderTest::ExcessRecordWithASurplusRecord,
     "select (select count(*) = 2 and sum(kol_vo) = 3 from accounts_dep.smena where id_doc_item = {line}) "
     "and not exists (select 1 from accounts_dep.smena where id = {on_surplus})"},
    // A member added just before the acceptance, or refused after it: no brigade is left on an accepted
    // record.
    {kAddMember, kAccept, &LockOrderTest::RecordOfALine,
     "select not exists (select 1 from accounts_dep.person_temp pt join accounts_dep.smena s on s.id = "
     "pt.id_smena where s.ok = 'ok')"},
    {kRecordMaterial, kPostRecordsLine, &LockOrderTest::RecordOfAFinishedLine,
     "select not exists (select 1 from accounts_dep.smena s join accounts_dep.smena_gds_use u on u.id_smena "
     "= "
     "s.id where s.id_doc_item = {line} and s.ok = 'ok' and coalesce(u.id_cons_use, 0) = 0 and not "
     "u.b_taken)"},
};

// The refusal a deadlock met twice becomes, or the server's own words: what a user must never read.
bool PlainRefusal(const std::string& text) {
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return text.find("в то же время") == std::string::npos;
}

TEST_F(LockOrderTest, WritesOverTheSameRowsMeetInTheRunnersOrderWithoutADeadlockOrASecondTry) {
  for (const TPair& pair : kPairs)
    for (bool turned : {false, true}) {
      const TNamedWrite& first = turned ? pair.B : pair.A;
      const TNamedWrite& second = turned ? pair.A : pair.B;
      SCOPED_TRACE(std::string(first.Name) + " stopped, then " + second.Name);
      const TRows r = (this->*pair.Rows)();
      const int retries = WriteRetries();
      const auto [firstSaid, secondSaid] = Meet(first, second, r);
      EXPECT_EQ(retries, WriteRetries()) << "the runner met a deadlock and tried again";
      EXPECT_TRUE(PlainRefusal(firstSaid)) << firstSaid;
      EXPECT_TRUE(PlainRefusal(secondSaid)) << secondSaid;
      if (pair.FirstDone) {
        EXPECT_EQ("", firstSaid);
      }
      if (pair.Books) {
        EXPECT_EQ("t", Scalar(Filled(pair.Books, r)));
      }
      // Shipped is what the shipment lines hold; no stock row out of its bounds; the log true.
      EXPECT_EQ("0",
                Scalar("select count(*) from mnf_app.app_spec_ship a where a.shipped <> coalesce((select "
                       "sum(so.cnt_gds) from stk_stocks.spec_out so where so.id_stock_out <> 0 and "
                       "so.id_app_doc = a.id_app_doc and so.id_gds = a.id_ii and so.id_ral = a.id_ral), 0) "
                       "and a.id_app_doc = 2 and a.id_ii = 14"));
      EXPECT_EQ("0", BrokenStockRows());
      EXPECT_EQ("0/0", LogFaults());
    }
}

// The writes as the login whose work they are, and refused, nothing written, for a login that only reads.
TEST_F(LockOrderTest, WritesAreTheirLoginsAndRefusedInWordsToOneThatOnlyReads) {
  const struct {
    const TNamedWrite& Write;
    TRows (LockOrderTest::*Rows)();
    const char* Done;  // "t" once it was done
  } writes[] = {
      {kDeleteRequest, &LockOrderTest::Request,
       "select not exists (select 1 from mnf_app.app_doc where id = {doc})"},
      {kDeleteLine, &LockOrderTest::Request,
       "select not exists (select 1 from mnf_app.app_spec where id_app_doc = {doc})"},
      {kDeleteWorker, &LockOrderTest::Worker,
       "select not exists (select 1 from accounts_dep.person where id = {person})"},
      {kHourly, &LockOrderTest::Worker,
       "select exists (select 1 from accounts_dep.fatigue where id_p = {person})"},
      {kAddPurchaseLine, &LockOrderTest::Purchasing,
       "select exists (select 1 from stk_purchase.purchase_spec where id_purchase_doc = {purchase} and "
       "id_gds = "
       "2)"},
      {kClosePurchase, &LockOrderTest::Purchasing,
       "select state = 1 from stk_purchase.purchase_doc where id = {purchase}"},
      {kDeletePurchase, &LockOrderTest::ClosedPurchase,
       "select not exists (select 1 from stk_purchase.purchase_doc where id = {purchase})"},
      {kSupplyPaint, &LockOrderTest::Purchasing,
       "select exists (select 1 from stk_purchase.purchase_spec where id_app_spec = {line})"},
      {kTakeOver, &LockOrderTest::InPurchase,
       "select exists (select 1 from stk_stocks.spec_in where id_stock_in = {order})"},
      {kSaveNewRecord, &LockOrderTest::RecordOfALineInWork,
       "select exists (select 1 from accounts_dep.smena where id_doc_item = {line} and kol_vo = 1)"},
      {kEditRecord, &LockOrderTest::RecordOfALine,
       "select exists (select 1 from accounts_dep.smena where id = {record} and time = 5)"},
      {kRecordMaterial, &LockOrderTest::RecordOfALine,
       "select exists (select 1 from accounts_dep.smena_gds_use where id_smena = {record} and f_qty_use = "
       "0.5)"},
      {kAddMember, &LockOrderTest::RecordOfALine,
       "select exists (select 1 from accounts_dep.person_temp where id_smena = {record} and id_person = 11)"},
      {kSplit, &LockOrderTest::ExcessRecordWithABrigade,
       "select count(*) = 2 from accounts_dep.smena where id_doc_item = {line}"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.Write.Name);
    const TRows r = (this->*w.Rows)();
    const std::string done = Filled(w.Done, r);
    auto reader = Instance("econom", StringToUtf8(DemoPassword("econom")));
    TADOCommand readerCommand(nullptr);
    readerCommand.SetConnection(reader.get());
    try {
      w.Write.Run(reader.get(), &readerCommand, r);
      ADD_FAILURE() << "a login that only reads wrote";
    } catch (const EWriteForbidden& refusal) {
      EXPECT_TRUE(PlainRefusal(StringToUtf8(refusal.Message()))) << StringToUtf8(refusal.Message());
    }
    EXPECT_EQ("f", Scalar(done));
    auto worker = Instance(w.Write.Login, StringToUtf8(DemoPassword(w.Write.Login)));
    TADOCommand command(nullptr);
    command.SetConnection(worker.get());
    w.Write.Run(worker.get(), &command, r);
    EXPECT_EQ("t", Scalar(done));
  }
}

}  // namespace lock_order
