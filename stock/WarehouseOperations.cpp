// Warehouse operations: each a transaction whose statements take every value as a bound parameter.
#include "stock/WarehouseOperations.h"

#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/StockRows.h"
#include "app/WriteRunner.h"
#include "platform/data/Fields.h"

namespace {

// The one stock row of warehouse, item and colour that takes a change; 0 when there is none. Rows
// made twice by older clients stay as they are: the lowest is the one kept up to date. The write has
// locked the item's rows there (its Stock).
Integer StockRowOf(TADOConnection* db, Integer warehouse, Integer item, Integer colour) {
  const Variant id =
      QueryValue(db,
                 u"select id from stk_stocks.stock where id_stock=:w and id_ii=:ii and id_ral=:ral "
                 u"order by id limit 1",
                 {{u"w", warehouse}, {u"ii", item}, {u"ral", colour}});
  return id.IsNull() ? 0 : id.AsInteger();
}

// The item of a document line, read before any lock: the item's lock is taken first, then the line's.
Integer ItemOf(TADOConnection* db, const String& sql, Integer lineId) {
  const Variant item = QueryValue(db, sql, {{u"line", lineId}});
  return item.IsNull() ? 0 : item.AsInteger();
}

}  // namespace

const Char* const kAcceptedMeanwhile =
    u"Строку уже принял на склад другой пользователь: второй раз она не принимается. Список обновлён.";
const Char* const kPostedMeanwhile =
    u"Строку заявки уже оприходовал или снял с отметки другой пользователь: она не оприходована.";

void ReserveStock(TADOConnection* db, Integer line, Integer warehouse, const Variant& quantity) {
  if (!HoldForLine(db, line, warehouse, quantity).Done()) throw EWarehouseRefusal(u"Недостаточно ресурсов!");
}

void ReleaseStock(TADOConnection* db, Integer line, bool ship) {
  // A line holds its whole quantity until it is shipped or deleted; less means its reserve went meanwhile.
  const Variant whole =
      QueryValue(db, u"select (held = cnt_gds)::int from stk_stocks.spec_out where id=:id and so_state=0",
                 {{u"id", line}});
  if (whole.IsNull() || whole.AsInteger() == 0)
    throw EWarehouseRefusal(u"На складе нет резерва этой продукции для строки отгрузки.");
  TakeLineHold(db, line, ship);
}

void LockReceiptLinesPurchase(TADOConnection* db, Integer lineId) {
  LockChildren(
      db,
      u"select count(public.kiv_lock_row('purchases', 'stk_purchase.purchase_spec'::regclass, ps.id)) from "
      u"stk_purchase.purchase_spec ps join stk_stocks.spec_in si on si.id_purchase_spec = ps.id where "
      u"si.id=:id",
      lineId);
}

void FollowPurchaseLine(TADOCommand* command, const Variant& purchaseLine) {
  if (purchaseLine.IsNull()) return;
  RunStatement(command, u"select stk_purchase.purchase_line_follow_receipt(:id)", {{u"id", purchaseLine}});
}

Variant PurchaseLineOf(TADOConnection* db, Integer receiptLine) {
  return QueryValue(db, u"select id_purchase_spec from stk_stocks.spec_in where id=:id",
                    {{u"id", receiptLine}});
}

void AcceptReceiptLine(TADOConnection* db, TADOCommand* command, TDataSet* list) {
  const TSeenRow seen = TSeenRow::Of(list, u"stk_stocks.spec_in", {{u"id_gds"}, {u"cnt_gds"}, {u"price"}});
  const Integer lineId = seen.Id();
  // What the line hangs under, read before the locks and compared under them: the item's stock first,
  // then the order (its warehouse held), the purchase request the line marks, the line as the user saw
  // it and its purchase line.
  auto before =
      OpenRow(db,
              u"select si.id_gds, si.id_stock_in, coalesce(ps.id_purchase_doc, 0) as id_purchase_doc "
              u"from stk_stocks.spec_in si left join stk_purchase.purchase_spec ps on ps.id = "
              u"si.id_purchase_spec where si.id=:line",
              {{u"line", lineId}});
  if (before->IsEmpty())
    throw EWarehouseRefusal(u"Строка спецификации не найдена: её удалили.", TRefusalKind::Changed);
  const Integer lineItem = IntField(before.get(), u"id_gds");
  const Integer order = IntField(before.get(), u"id_stock_in");
  const Integer request = IntField(before.get(), u"id_purchase_doc");
  before->Close();
  RunWrite(
      db,
      {.Items = {lineItem},
       // The order's warehouse is read under its lock: every row of the item is locked before it.
       .Stock = {{lineItem, 0}},
       // The item's row last among them: the acceptance writes its cost price.
       .Parents = {{u"stk_stocks.stock_in", order, true},
                   {u"stk_purchase.purchase_doc", request, true, false, false, u"purchases"},
                   {u"cmn_inventory_items.inventory_items", lineItem, true, false, true}},
       .Row = seen,
       .Children = [&] { LockReceiptLinesPurchase(db, lineId); },
       .Statements =
           [&] {
             auto line = OpenRow(
                 db,
                 u"select case when si.accept then 1 else 0 end as accepted, si.id_gds, si.id_stock_in, "
                 u"coalesce(ps.id_purchase_doc, 0) as id_purchase_doc, coalesce(so.id_department, 0) "
                 u"as id_department from stk_stocks.spec_in si join stk_stocks.stock_in so on so.id = "
                 u"si.id_stock_in left join stk_purchase.purchase_spec ps on ps.id = si.id_purchase_spec "
                 u"where si.id=:line",
                 {{u"line", lineId}});
             if (line->IsEmpty())
               throw EWarehouseRefusal(u"Строка спецификации не найдена: её удалили.", TRefusalKind::Changed);
             // A second acceptance waited on the line's lock and finds it accepted.
             if (IntField(line.get(), u"accepted") != 0)
               throw EWarehouseRefusal(kAcceptedMeanwhile, TRefusalKind::Changed);
             const Integer item = IntField(line.get(), u"id_gds");
             const Integer warehouse = IntField(line.get(), u"id_department");
             // What was locked must be what the line hangs under still.
             if (item != lineItem || IntField(line.get(), u"id_stock_in") != order ||
                 IntField(line.get(), u"id_purchase_doc") != request)
               throw EWarehouseRefusal(kRowChangedText, TRefusalKind::Changed);
             line->Close();
             if (warehouse <= 0) throw EWarehouseRefusal(u"У приходного ордера не указан склад.");
             // Each stock row weighs by its quantity; the text keeps the server's exact decimal.
             const Variant price = QueryValue(
                 db,
                 u"select case when t.cnt > 0 then round(t.amount / t.cnt, 6)::text end from (select "
                 u"coalesce((select sum(s.price * s.count) from stk_stocks.stock s where s.id_ii = "
                 u"si.id_gds), 0) "
                 u"+ "
                 u"si.price * si.cnt_gds as amount, coalesce((select sum(s.count) from stk_stocks.stock s "
                 u"where "
                 u"s.id_ii = si.id_gds), 0) + si.cnt_gds as cnt from stk_stocks.spec_in si where si.id = "
                 u":line) t",
                 {{u"line", lineId}});
             if (price.IsNull())
               throw EWarehouseRefusal(
                   u"Новую цену нельзя вычислить: количество на складе вместе с принимаемым не больше нуля. "
                   u"Строка не принята.");
             const TBoundValues values = {{u"line", lineId}, {u"w", warehouse}, {u"ii", item}, {u"n", price}};
             const Integer row = StockRowOf(db, warehouse, item, 0);
             if (row == 0) {
               RunStatement(command,
                            u"INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) select :w, :ii, "
                            u"si.cnt_gds, "
                            u"(:n)::numeric from stk_stocks.spec_in si where si.id=:line",
                            values);
             } else {
               RunStatement(command,
                            u"UPDATE stk_stocks.stock SET count=count+(select si.cnt_gds from "
                            u"stk_stocks.spec_in si where "
                            u"si.id=:line) WHERE id=:row",
                            {{u"line", lineId}, {u"row", row}});
             }
             RunStatement(command, u"UPDATE stk_stocks.stock SET price=(:n)::numeric WHERE id_ii=:ii",
                          values);
             RunStatement(command, u"UPDATE stk_stocks.spec_in SET accept=true WHERE id=:line", values);
             FollowPurchaseLine(command, PurchaseLineOf(db, lineId));
             RunStatement(
                 command,
                 u"UPDATE cmn_inventory_items.inventory_items set cost_price=(:n)::numeric WHERE id=:ii",
                 values);
           }});
}

TSeenRow PostedLineSeen(TDataSet* list) {
  return TSeenRow::Of(list, u"mnf_app.app_spec",
                      {{u"done"}, {u"cnt"}, {u"id_ii"}, {u"id_ral"}, {u"id_app_doc"}, {u"gds_price"}});
}

void PostFinishedLine(TADOConnection* db, TADOCommand* /*command*/, const TSeenRow& seen, Integer orderId,
                      Integer warehouse) {
  const Integer lineId = seen.Id();
  if (warehouse <= 0 || orderId <= 0) throw EWarehouseRefusal(u"У приходного ордера не указан склад.");
  // The line's product, read in the transaction before any lock (on a retry too) and compared under the
  // line's lock: its rows in the warehouse are locked first.
  const auto lineItem = std::make_shared<Integer>(0);
  // The line's records not yet accepted are accepted with the posting, their materials written off, and
  // what its issue lines still hold is given up: the stock of those materials and of the held items is
  // locked with the product's, before the records, as the acceptance and the holds take them. Read in the
  // transaction, on a retry too: a material recorded meanwhile is locked with the others.
  const auto materials = [db, lineId] {
    std::vector<Integer> items;
    auto used = OpenRow(
        db,
        u"select distinct u.id_gds_use::integer as item from accounts_dep.smena_gds_use u join "
        u"accounts_dep.smena s on s.id = u.id_smena where s.id_doc_item = :line and s.ok is "
        u"distinct from 'ok' and coalesce(u.id_cons_use, 0) = 0 union select so.id_gds::integer from "
        u"stk_stocks.spec_out so where so.id_app_spec = :line and so.id_stock_out = 0 and so.held > 0",
        {{u"line", lineId}});
    for (used->First(); !used->GetEof(); used->Next()) items.push_back(IntField(used.get(), u"item"));
    return items;
  };
  // The product's stock, the order, the line, then (in the acceptance of the line, as the owner: the
  // stock logins may not edit the journal) the line's shift records: the order a delete of a record
  // takes too (its line before it), so that the two cannot wait on each other.
  RunWrite(db,
           {.ItemsRead = materials,
            // The product's rows in every warehouse: the posting writes the new price into each.
            .StockRead =
                [db, lineId, lineItem] {
                  *lineItem = ItemOf(db, u"select id_ii from mnf_app.app_spec where id=:line", lineId);
                  return *lineItem == 0 ? std::vector<TStockLock>{} : std::vector<TStockLock>{{*lineItem, 0}};
                },
            .Parents = {{u"stk_stocks.stock_in", orderId, true}},
            // The product's row after the order, as the receipt's acceptance takes its item's: its cost price
            // is written.
            .ParentsRead = [lineItem]() -> std::vector<TParentLock> {
              return {{u"cmn_inventory_items.inventory_items", *lineItem, true, false, true}};
            },
            .Row = seen,
            .Statements =
                [&] {
                  // The order as the list showed it, held until the commit: one given another warehouse
                  // meanwhile takes no line.
                  const Variant ordered =
                      QueryValue(db, u"select id_department from stk_stocks.stock_in where id=:order",
                                 {{u"order", orderId}});
                  if (ordered.IsNull() || ordered.AsInteger() != warehouse)
                    throw EWarehouseRefusal(kRowChangedText, TRefusalKind::Changed);
                  auto line = OpenRow(db, u"select accept_stock, id_ii from mnf_app.app_spec where id=:line",
                                      {{u"line", lineId}});
                  if (line->IsEmpty())
                    throw EWarehouseRefusal(u"Строка заявки не найдена: её удалили.", TRefusalKind::Changed);
                  if (IntField(line.get(), u"accept_stock") != 1)
                    throw EWarehouseRefusal(kPostedMeanwhile, TRefusalKind::Changed);
                  const Integer item = IntField(line.get(), u"id_ii");
                  line->Close();
                  if (item != *lineItem) throw EWarehouseRefusal(kRowChangedText, TRefusalKind::Changed);
                  // The posting's writes are the database's own, in the one call that may mark the line
                  // posted: the receipt line, the stock and its prices, the cost price, the mark and the
                  // records' acceptance. It refuses a line whose records have their step's material
                  // unrecorded.
                  QueryValue(db, u"select stk_stocks.post_line(:line, :order)",
                             {{u"line", lineId}, {u"order", orderId}});
                }});
}

TSeenRow MovedRowSeen(TDataSet* list) {
  return TSeenRow::Of(list, u"stk_stocks.stock",
                      {{u"id_stock"}, {u"id_ii"}, {u"id_ral"}, {u"count"}, {u"reserve"}, {u"price"}});
}

void MoveStock(TADOConnection* db, TADOCommand* command, const TSeenRow& seen, Integer target,
               const Variant& quantity) {
  if (target <= 0) throw EWarehouseRefusal(u"Выберите склад прихода.");
  const Integer sourceId = seen.Id();
  // Rounded once, as the rows store it: the source loses exactly what the target gains. Read with the
  // row's item, whose stock is locked first, then the row as the user saw it.
  auto start = OpenRow(db,
                       u"select " + StoredQuantitySql(u"q", 6) +
                           u" as q, (select id_ii from stk_stocks.stock where id=:src) as item",
                       {{u"q", quantity}, {u"src", sourceId}});
  const Variant storedText = start->FieldByName(u"q")->GetValue();
  const Integer sourceItem = IntField(start.get(), u"item");
  start->Close();
  if (storedText.IsNull()) throw EWarehouseRefusal(u"Количество для перемещения должно быть больше нуля.");
  const Variant stored = DecimalValue(storedText.AsString());
  if (sourceItem == 0)
    throw EWarehouseRefusal(u"Строка склада не найдена: её удалили.", TRefusalKind::Changed);
  RunWrite(
      db,
      {.Items = {sourceItem}, .Stock = {{sourceItem, target}}, .Row = seen, .Statements = [&] {
         auto source =
             OpenRow(db,
                     u"select id_stock, id_ii, id_ral, case when (:q)::numeric > count - reserve then 1 else "
                     u"0 end as short from stk_stocks.stock where id=:src",
                     {{u"src", sourceId}, {u"q", stored}});
         if (source->IsEmpty())
           throw EWarehouseRefusal(u"Строка склада не найдена: её удалили.", TRefusalKind::Changed);
         const Integer from = IntField(source.get(), u"id_stock");
         const Integer item = IntField(source.get(), u"id_ii");
         const Integer colour = IntField(source.get(), u"id_ral");
         const bool shortOf = IntField(source.get(), u"short") != 0;
         source->Close();
         if (item != sourceItem) throw EWarehouseRefusal(kRowChangedText, TRefusalKind::Changed);
         if (target == from) throw EWarehouseRefusal(u"Склад прихода совпадает со складом списания.");
         // As a whole number: a computed column, which the driver describes without looking the table up.
         const auto kindOfTarget = [&] {
           const Variant kind = QueryValue(
               db, u"select type::integer from cmn_department.department where id=:t", {{u"t", target}});
           return kind.IsNull() ? -1 : kind.AsInteger();
         };
         const auto isWarehouse = [](Integer kind) { return kind >= 0 && kind <= 2; };
         if (!isWarehouse(kindOfTarget())) throw EWarehouseRefusal(u"Склад прихода не найден.");
         if (shortOf) throw EWarehouseRefusal(u"Недостаточно ресурсов для передачи!");
         const TBoundValues values = {{u"src", sourceId}, {u"t", target}, {u"q", stored}};
         RunStatement(command, u"UPDATE stk_stocks.stock SET count=count-(:q)::numeric WHERE id=:src",
                      values);
         const Integer row = StockRowOf(db, target, item, colour);
         if (row == 0) {
           RunStatement(
               command,
               u"INSERT INTO stk_stocks.stock(id_stock, id_ii, count, price, reserve, gds_price, job_price, "
               u"ral_price, id_ral) select :t, s.id_ii, (:q)::numeric, s.price, 0, s.gds_price, s.job_price, "
               u"s.ral_price, s.id_ral from stk_stocks.stock s where s.id=:src",
               values);
         } else {
           RunStatement(command, u"UPDATE stk_stocks.stock SET count=count+(:q)::numeric WHERE id=:row",
                        {{u"q", stored}, {u"row", row}});
         }
         // The target's stock row now holds its kind (a new row shares the warehouse's row, the database's
         // kiv_share_warehouse; a change of the kind is refused while the warehouse holds stock rows):
         // read again, it is the kind the stock lands in, one changed since the first read included.
         if (!isWarehouse(kindOfTarget()))
           throw EWarehouseRefusal(
               u"Склад прихода перестал быть складом: его тип изменил другой пользователь. "
               u"Ничего не перемещено, выберите склад заново.",
               TRefusalKind::Changed);
       }});
}
