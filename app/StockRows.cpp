// The item's stock lock and the reserve drawn over its rows.
#include "app/StockRows.h"

#include <algorithm>
#include <vector>

#include "app/DbAccess.h"

void LockItemStock(TADOConnection* connection, Integer item) { LockItemsStock(connection, {item}); }

void LockItemsStock(TADOConnection* connection, std::initializer_list<Integer> items) {
  std::vector<Integer> sorted(items);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (Integer item : sorted)
    if (item > 0)
      QueryValue(connection, u"select 1 from pg_advisory_xact_lock(44, (:ii)::integer)", {{u"ii", item}});
}

Variant ReserveOverRows(TADOConnection* connection, Integer warehouse, Integer item, Integer colour,
                        const Variant& quantity) {
  const TBoundValues values = {{u"w", warehouse}, {u"ii", item}, {u"ral", colour}, {u"q", quantity}};
  const String rows =
      u"from stk_stocks.stock where id_stock = :w and id_ii = :ii and ((:ral)::integer < 0 or id_ral = "
      u"(:ral)::integer)";
  // Rows whose reserve passed their count (older clients left such) give nothing and take nothing.
  if (QueryValue(connection,
                 u"select (coalesce(sum(t.free) filter (where t.free > 0), 0) >= (:q)::numeric)::int from "
                 u"(select count - reserve as free " +
                     rows + u" order by id for update) t",
                 values)
          .AsInteger() == 0)
    return Variant::Null();
  return QueryValue(
      connection,
      u"with r as (select id, count - reserve as free, coalesce(sum(count - reserve) over (order by id rows "
      u"between unbounded preceding and 1 preceding), 0) as before " +
          rows +
          u" and count > reserve), d as (select id, least(free, (:q)::numeric - before) as take from r "
          u"where before < (:q)::numeric), u as (update stk_stocks.stock s set reserve = s.reserve + "
          u"d.take from d where s.id = d.id returning s.price, d.take) select coalesce(sum(price * take) "
          u"/ nullif(sum(take), 0), max(price), 0)::t_money from u",
      values);
}
