// The item's stock lock and the one spreading over its rows.
#include "app/StockRows.h"

#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "platform/data/Fields.h"

TStockSpread SpreadStock(TADOConnection* connection, TStockDraw draw, const TStockRows& rows,
                         const Variant& quantity, TStockOrder order) {
  static const Char* const kDraws[] = {u"reserve", u"release", u"write_off"};
  const std::unique_ptr<TADOQuery> parts = OpenRow(
      connection,
      u"select d.row_id, d.warehouse, d.part::text as part, d.row_price::text as row_price, (sum(d.part * "
      u"d.row_price) over () / sum(d.part) over ())::t_money::text as price from "
      u"stk_stocks.spread_stock(:draw, (:ii)::integer, case when (:w)::integer > 0 then "
      u"array[(:w)::integer] end, case when (:ral)::integer >= 0 then (:ral)::integer end, (:q)::numeric, "
      u"true, (:most_free)::integer = 1) with ordinality as d(row_id, warehouse, part, row_price, n) order "
      u"by d.n",
      {{u"draw", String(kDraws[static_cast<int>(draw)])},
       {u"ii", rows.Item},
       {u"w", rows.Warehouse},
       {u"ral", rows.Colour},
       {u"q", quantity},
       {u"most_free", order == TStockOrder::MostFreeFirst ? 1 : 0}});
  TStockSpread spread;
  for (parts->First(); !parts->GetEof(); parts->Next()) {
    spread.Parts.push_back({IntField(parts.get(), u"row_id"), IntField(parts.get(), u"warehouse"),
                            DecimalValue(parts->FieldByName(u"part")->GetAsString()),
                            DecimalValue(parts->FieldByName(u"row_price")->GetAsString())});
    spread.Price = DecimalValue(parts->FieldByName(u"price")->GetAsString());
  }
  return spread;
}
