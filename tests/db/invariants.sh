#!/usr/bin/env bash
# The invariants of stock and documents held by the database itself (tests/db/invariants.sql as the
# warehouse login "sevastova"), and the reserve of every warehouse's item equal to what its issue and
# shipment lines hold, checked at the commit, for logins that may write stock rows.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database invariants
kiv_sql_checks sevastova "$KIV_ROOT/tests/db/invariants.sql"

q() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }
# Every warehouse's item whose rows' reserve is not what its lines hold.
unequal() {
  q "SELECT count(*) FROM (SELECT id_stock, id_ii, sum(reserve) AS r FROM stk_stocks.stock GROUP BY 1, 2) s
     FULL JOIN (SELECT id_stock, id_gds AS id_ii, sum(held) AS h FROM stk_stocks.spec_out GROUP BY 1, 2) l
     USING (id_stock, id_ii) WHERE coalesce(s.r, 0) <> coalesce(l.h, 0)"
}
kiv_expect "the demo data: every reserve is what the lines hold" 0 "$(unequal)"

# Warehouse 4 holds paint 5 in row 5 (62.4, 9.6 reserved, all of it held by issue line 13 of line 7) and,
# added here, a second row of 10; warehouse 5 holds blank 11 (20, 12 reserved by issue line 12).
# Shipment line 15 holds 6 of product 12 in warehouse 6.
row=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) VALUES (4, 5, 10, 540) RETURNING id" | head -1)
refused='Резерв ТМЦ № [0-9]+ на складе № [0-9]+ .* не равен тому, что держат строки отпуска и отгрузки'
state() {
  q "SELECT (SELECT string_agg(count || '/' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock)
            || ' ' || (SELECT string_agg(id || ':' || id_stock || ':' || held, ' ' ORDER BY id) FROM stk_stocks.spec_out)"
}
issue="INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price) VALUES (0, 4, 5, 4, 7, 1, 540)"
for login in sevastova milena; do
  while IFS='|' read -r what sql; do
    before=$(state)
    kiv_expect_error "$login: $what" "$refused" "$login" "$sql"
    kiv_expect "$login: $what: nothing written" "$before" "$(state)"
  done <<SQL
reserve raised with no line holding it|UPDATE stk_stocks.stock SET reserve = reserve + 1 WHERE id = $row
reserve given up while its line still holds it|UPDATE stk_stocks.stock SET reserve = reserve - 1 WHERE id = 5
written off from the reserve, the line holding on|UPDATE stk_stocks.stock SET count = count - 1, reserve = reserve - 1 WHERE id = 5
a line's hold dropped, the reserve left|UPDATE stk_stocks.spec_out SET held = held - 1 WHERE id = 12
a new issue line with nothing reserved for it|$issue
a shipment line deleted, its reserve left|DELETE FROM stk_stocks.spec_out WHERE id = 15
an issue line pointed at another warehouse, its reserve left|UPDATE stk_stocks.spec_out SET id_stock = 5 WHERE id = 13
another item's reserve standing for the line|BEGIN; UPDATE stk_stocks.spec_out SET held = held - 1 WHERE id = 12; UPDATE stk_stocks.stock SET reserve = reserve - 1 WHERE id = 5; COMMIT
SQL
done

# What keeps the equality is written, whichever row of the warehouse's item carries the reserve.
while IFS='|' read -r what sql expected; do
  if output=$(kiv_as sevastova -c "$sql" 2>&1); then kiv_pass; else kiv_fail "$what: $output"; fi
  kiv_expect "$what: rows 5 and the new one, issue line 13" "$expected" \
    "$(q "SELECT (SELECT string_agg(count || '/' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock WHERE id IN (5, $row))
                 || ' ' || (SELECT held FROM stk_stocks.spec_out WHERE id = 13)")"
done <<SQL
a new issue line with its reserve|BEGIN; $issue; UPDATE stk_stocks.stock SET reserve = reserve + 1 WHERE id = $row; COMMIT|62.400000/9.600000 10.000000/1.000000 9.600000
the reserve moved to the warehouse's other row|BEGIN; UPDATE stk_stocks.stock SET reserve = reserve - 2 WHERE id = 5; UPDATE stk_stocks.stock SET reserve = reserve + 2 WHERE id = $row; COMMIT|62.400000/7.600000 10.000000/3.000000 9.600000
a part written off with the line's hold|WITH l AS (UPDATE stk_stocks.spec_out SET held = held - 0.6 WHERE id = 13) UPDATE stk_stocks.stock SET count = count - 0.6, reserve = reserve - 0.6 WHERE id = 5|61.800000/7.000000 10.000000/3.000000 9.000000
SQL
kiv_expect "every reserve is what the lines hold at the end" 0 "$(unequal)"
kiv_done
