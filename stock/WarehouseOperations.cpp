// Warehouse operations: each a transaction whose statements take every value as a bound parameter.
#include "stock/WarehouseOperations.h"

#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/WriteRunner.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"

namespace {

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

void AcceptReceiptLine(TADOConnection* db, TADOCommand* /*command*/, TDataSet* list) {
  const TSeenRow seen = TSeenRow::Of(list, u"stk_stocks.spec_in", {{u"id_gds"}, {u"cnt_gds"}, {u"price"}});
  // The database's acceptance locks in the house order (the item's stock and rows, the order, the purchase
  // request, the item, the line, its purchase line), compares the line with what the list showed and
  // writes the stock, its prices, the cost price and the marks, naming the line in the movement log.
  RunWrite(db, {.Statements = [&] {
             QueryValue(db,
                        u"select stk_stocks.receipt_line_accept(:line, (:ii)::integer, (:cnt)::numeric, "
                        u"(:price)::numeric)",
                        {{u"line", seen.Id()},
                         {u"ii", seen.Value(u"id_gds")},
                         {u"cnt", seen.Value(u"cnt_gds")},
                         {u"price", seen.Value(u"price")}});
           }});
}

void DeleteReceiptLine(TADOConnection* db, const TSeenRow& seen) {
  QueryValue(
      db, u"select stk_stocks.receipt_line_delete(:line, (:ii)::integer, (:cnt)::numeric, (:price)::numeric)",
      {{u"line", seen.Id()},
       {u"ii", seen.Value(u"id_gds")},
       {u"cnt", seen.Value(u"cnt_gds")},
       {u"price", seen.Value(u"price")}});
}

void DeleteReceiptOrder(TADOConnection* db, TDataSet* orders, TADOQuery* count, const String& question) {
  const TSeenRow seen =
      TSeenRow::Of(orders, u"stk_stocks.stock_in", {{u"date_in"}, {u"id_jur_pers"}, {u"id_department"}});
  DeleteDocumentRow(orders, db, count, u"id_stock_in",
                    u"У ордера есть принятые строки спецификации!\nУдаление невозможно.", question,
                    [db, seen] {
                      QueryValue(db,
                                 u"select stk_stocks.receipt_order_delete(:id, (:d)::date, (:s)::integer, "
                                 u"(:w)::integer)",
                                 {{u"id", seen.Id()},
                                  {u"d", seen.Value(u"date_in")},
                                  {u"s", seen.Value(u"id_jur_pers")},
                                  {u"w", seen.Value(u"id_department")}});
                    });
}

Integer SaveReceiptOrder(TADOConnection* db, const TSeenRow& seen, const TDateTime& date,
                         const String& document, Integer supplier, Integer warehouse) {
  return QueryValue(
             db,
             u"select stk_stocks.receipt_order_save(:id, (:d)::date, (:doc)::text, :s, :w, (:seen_d)::date, "
             u"(:seen_doc)::text, (:seen_s)::integer, (:seen_w)::integer)",
             {{u"id", seen.Id()},
              {u"d", Variant::FromDate(DateOf(date))},
              {u"doc", document},
              {u"s", supplier},
              {u"w", warehouse},
              {u"seen_d", seen.Value(u"date_in")},
              {u"seen_doc", seen.Value(u"id_accomp_doc")},
              {u"seen_s", seen.Value(u"id_jur_pers")},
              {u"seen_w", seen.Value(u"id_department")}})
      .AsInteger();
}

TWrite PostingMarkWrite(TADOConnection* db, const std::vector<TSeenRow>& lines, bool mark) {
  return {.Rows = lines, .Statements = [db, lines, mark] {
            // The server refuses a line marked, unmarked or posted meanwhile, and writes the cost itself.
            for (const TSeenRow& line : lines)
              QueryValue(db, u"select mnf_app.mark_line_posting(:id, (:mark)::integer = 1)::text",
                         {{u"id", line.Id()}, {u"mark", mark ? 1 : 0}});
          }};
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
                },
            // The order, the product and the line locked through the owner: the working group may not
            // update the orders.
            .Right = u"posting"});
}

TSeenRow MovedRowSeen(TDataSet* list) {
  return TSeenRow::Of(list, u"stk_stocks.stock",
                      {{u"id_stock"}, {u"id_ii"}, {u"id_ral"}, {u"count"}, {u"reserve"}, {u"price"}});
}

void MoveStock(TADOConnection* db, TADOCommand* /*command*/, const TSeenRow& seen, Integer target,
               const Variant& quantity) {
  if (target <= 0) throw EWarehouseRefusal(u"Выберите склад прихода.");
  // As a whole number: a computed column, which the driver describes without looking the table up.
  const Variant kind =
      QueryValue(db, u"select type::integer from cmn_department.department where id=:t", {{u"t", target}});
  if (kind.IsNull() || kind.AsInteger() < 0 || kind.AsInteger() > 2)
    throw EWarehouseRefusal(u"Склад прихода не найден.");
  // The database's move checks the target (its kind held: one changed since is told as such), the quantity
  // and the row as the user saw it under the item's stock lock and its rows, and names the move in the
  // movement log.
  RunWrite(db, {.Statements = [&] {
             QueryValue(
                 db,
                 u"select stk_stocks.stock_move(:src, :t, (:q)::numeric, (:w)::integer, (:ii)::integer, "
                 u"(:ral)::integer, (:cnt)::numeric, (:res)::numeric, (:price)::numeric)",
                 {{u"src", seen.Id()},
                  {u"t", target},
                  {u"q", quantity},
                  {u"w", seen.Value(u"id_stock")},
                  {u"ii", seen.Value(u"id_ii")},
                  {u"ral", seen.Value(u"id_ral")},
                  {u"cnt", seen.Value(u"count")},
                  {u"res", seen.Value(u"reserve")},
                  {u"price", seen.Value(u"price")}});
           }});
}
