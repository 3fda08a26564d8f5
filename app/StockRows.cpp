// The holds of issue and shipment lines on the rows of their items.
#include "app/StockRows.h"

#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "platform/data/Fields.h"

namespace {

// The parts of a spread as the server answers them (row_id, warehouse, part, row_price, price).
TStockSpread SpreadOf(TADOQuery* parts) {
  TStockSpread spread;
  for (parts->First(); !parts->GetEof(); parts->Next()) {
    spread.Parts.push_back({IntField(parts, u"row_id"), IntField(parts, u"warehouse"),
                            DecimalValue(parts->FieldByName(u"part")->GetAsString()),
                            DecimalValue(parts->FieldByName(u"row_price")->GetAsString())});
    // The query repeats the one average on each row, so overwriting it per pass is harmless; with
    // no rows Price stays unset and Done() answers false.
    spread.Price = DecimalValue(parts->FieldByName(u"price")->GetAsString());
  }
  return spread;
}

}  // namespace

// The select is itself the write: opening it runs hold_reserve, so opening it again would call the
// hold a second time.
TStockSpread HoldForLine(TADOConnection* connection, Integer line, Integer warehouse, const Variant& quantity,
                         TStockOrder order) {
  // A warehouse of 0 or less makes the case yield null instead of an array. The windowed sums
  // weight price by part: 2 at 10 and 3 at 20 give 80 / 5 = 16. Ordering by n keeps the function's
  // own row order in Parts.
  const std::unique_ptr<TADOQuery> parts = OpenRow(
      connection,
      u"select d.row_id, d.warehouse, d.part::text as part, d.row_price::text as row_price, (sum(d.part * "
      u"d.row_price) over () / sum(d.part) over ())::t_money::text as price from "
      u"stk_stocks.hold_reserve((:line)::integer, (:q)::numeric, case when (:w)::integer > 0 then "
      u"array[(:w)::integer] end, (:most_free)::integer = 1) with ordinality as d(row_id, warehouse, part, "
      u"row_price, n) order by d.n",
      {{u"line", line},
       {u"q", quantity},
       {u"w", warehouse},
       {u"most_free", order == TStockOrder::MostFreeFirst ? 1 : 0}});
  return SpreadOf(parts.get());
}
