#!/usr/bin/env bash
# The invariants of stock and documents held by the database itself (tests/db/invariants.sql as the
# warehouse login "sevastova"), and the reserve held row by row: every stock row's reserve what the issue
# and shipment lines hold on it, checked at the commit, and written only through the lines' holds.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database invariants
kiv_sql_checks sevastova "$KIV_ROOT/tests/db/invariants.sql"
# The stock's own bounds, for the documents' functions that write it (no login does): as the superuser.
bounds=$(mktemp)
cat >"$bounds" <<'SQL'
-- Row 1: 50 sheets, no reserve. Row 5: 62.4 of paint, 9.6 reserved.
SELECT pg_temp.kiv_check_error(c.what, 'violates check constraint "' || c.rule || '"', c.statement)
FROM (VALUES
  ('count below 0', 'stock_count_not_negative', 'UPDATE stk_stocks.stock SET count = count - 50.000001 WHERE id = 1'),
  ('reserve below 0', 'stock_reserve_not_negative', 'UPDATE stk_stocks.stock SET reserve = reserve - 9.600001 WHERE id = 5'),
  ('reserve beyond count', 'stock_reserve_within_count', 'UPDATE stk_stocks.stock SET reserve = 50.000001 WHERE id = 1'),
  ('shipping more than is held', 'stock_reserve_within_count', 'UPDATE stk_stocks.stock SET count = count - 53 WHERE id = 5'),
  ('a new row below 0', 'stock_count_not_negative', 'INSERT INTO stk_stocks.stock (id_stock, id_ii, count) VALUES (5, 1, -1)'),
  ('receipt line of 0', 'spec_in_cnt_positive', 'UPDATE stk_stocks.spec_in SET cnt_gds = 0 WHERE id = 5'),
  ('receipt price -99.999', 'spec_in_price_not_negative', 'UPDATE stk_stocks.spec_in SET price = -99.999 WHERE id = 5')
) c(what, rule, statement);
SQL
kiv_sql_checks postgres "$bounds"
rm -f "$bounds"
# (the row the checks' move made in warehouse 5 goes again: the fixtures below draw on warehouse 5's rows)
kiv_psql -d "$KIV_TEST_DB" -c "DELETE FROM stk_stocks.stock WHERE id_stock = 5 AND id_ii = 1" >/dev/null

q() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }
# Every stock row whose reserve is not what the lines' holds on it make, and every line whose held is not
# the sum of its holds.
unequal() {
  q "SELECT (SELECT count(*) FROM stk_stocks.stock s
             WHERE s.reserve <> coalesce((SELECT sum(h.qty) FROM stk_stocks.spec_out_hold h WHERE h.id_row = s.id), 0))
          + (SELECT count(*) FROM stk_stocks.spec_out l
             WHERE l.held <> coalesce((SELECT sum(h.qty) FROM stk_stocks.spec_out_hold h WHERE h.id_spec_out = l.id), 0))"
}
kiv_expect "the demo data: every reserve is what the lines hold, row by row" 0 "$(unequal)"
# What no login writes any more still holds for the owner's functions and the superuser's repairs.
kiv_expect "shipped below 0 refused, whoever writes" "app_spec_ship_shipped_not_negative" \
  "$(q "UPDATE mnf_app.app_spec_ship SET shipped = -1 WHERE id = 3" 2>&1 | grep -o app_spec_ship_shipped_not_negative | head -1)"

# Warehouse 4 holds paint 5 in row 5 (62.4, 9.6 reserved, all of it held by issue line 13 of line 7) and,
# added here, a second row of 10; warehouse 5 holds blank 11 (20, 12 reserved by issue line 12).
# Shipment line 15 holds 6 of product 12 in colour 5 in warehouse 6 (row 12); a row of the product in
# colour 7 is added beside it.
row=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) VALUES (4, 5, 10, 540) RETURNING id" | head -1)
other_colour=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price) VALUES (6, 12, 7, 10, 900) RETURNING id" | head -1)
refused='не равен тому, что держат строки отпуска и отгрузки|уже отгружена или оприходована, а держит в резерве'
state() {
  q "SELECT (SELECT string_agg(count || '/' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock)
            || ' ' || (SELECT string_agg(id || ':' || id_stock || ':' || held || ':' || so_state, ' ' ORDER BY id) FROM stk_stocks.spec_out)
            || ' ' || (SELECT string_agg(id_spec_out || ':' || id_row || ':' || qty, ' ' ORDER BY id) FROM stk_stocks.spec_out_hold)
            || ' ' || (SELECT string_agg(id || ':' || accept_stock, ' ' ORDER BY id) FROM mnf_app.app_spec)"
}
for login in sevastova milena; do
  while IFS='|' read -r what pattern sql; do
    before=$(state)
    kiv_expect_error "$login: $what" "${pattern:-$refused}" "$login" "$sql"
    kiv_expect "$login: $what: nothing written" "$before" "$(state)"
  done <<SQL
reserve raised with no line holding it|permission denied|UPDATE stk_stocks.stock SET reserve = reserve + 1 WHERE id = $row
reserve given up while its line still holds it|permission denied|UPDATE stk_stocks.stock SET reserve = reserve - 1 WHERE id = 5
written off from the reserve, the line holding on|permission denied|UPDATE stk_stocks.stock SET count = count - 1, reserve = reserve - 1 WHERE id = 5
the reserve moved to the warehouse's other row, the hold left|permission denied|BEGIN; UPDATE stk_stocks.stock SET reserve = reserve - 2 WHERE id = 5; UPDATE stk_stocks.stock SET reserve = reserve + 2 WHERE id = $row; COMMIT
a shipment line's reserve moved to another colour's row|permission denied|BEGIN; UPDATE stk_stocks.stock SET reserve = reserve - 6 WHERE id = 12; UPDATE stk_stocks.stock SET reserve = reserve + 6 WHERE id = $other_colour; COMMIT
a shipment line marked shipped, its reserve left|permission denied for table spec_out|UPDATE stk_stocks.spec_out SET so_state = 1 WHERE id = 15
a request line posted, its issue lines' reserve left|permission denied|UPDATE mnf_app.app_spec SET accept_stock = 2 WHERE id = 7
a shipment line deleted, its reserve left|permission denied for table spec_out|DELETE FROM stk_stocks.spec_out WHERE id = 15
a line's held written by a statement|permission denied|UPDATE stk_stocks.spec_out SET held = held - 1 WHERE id = 12
a hold moved between lines by a statement|permission denied|UPDATE stk_stocks.spec_out_hold SET id_spec_out = 12 WHERE id_spec_out = 13
a hold written by a statement|permission denied|INSERT INTO stk_stocks.spec_out_hold (id_spec_out, id_row, qty) VALUES (12, $row, 1)
an issue line pointed at another warehouse by a statement|permission denied|UPDATE stk_stocks.spec_out SET id_stock = 5 WHERE id = 13
a shipment line made by a statement|permission denied for table spec_out|INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price) VALUES (2, 4, 5, 2, 0, 1, 540)
a shipment line's reserve raised by the holds' function|permission denied for function hold_reserve|SELECT count(*) FROM stk_stocks.hold_reserve(15, 1, ARRAY[6], false)
a shipment line's reserve given up by the holds' function|permission denied for function hold_release|SELECT stk_stocks.hold_release(15, 1)
SQL
done

# Through the holds a shipment line reserves, gives up and writes off, row by row; the one spreading, which
# they draw through as the owner, is no login's. No login writes the line or its holds (refused above): the
# owner's functions do, here the superuser through the same holds. (An issue line's holds are its
# reservation's: below.)
holds() {
  q "SELECT (SELECT string_agg(count || '/' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock WHERE id IN (5, $row))
            || ' ' || (SELECT string_agg(l.id || ':' || l.held, ' ' ORDER BY l.id) FROM stk_stocks.spec_out l
                       WHERE (l.id_app_spec = 7 OR l.id_stock_out = 2) AND l.id_gds = 5)"
}
issue="INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price) VALUES (2, 4, 5, 2, 0, 60, 540)"
new_line="currval('stk_stocks.spec_out_id_seq')::integer"
kiv_expect_error "sevastova: the spreading's reserve for no line" "permission denied" sevastova \
  "SELECT count(*) FROM stk_stocks.spread_stock('reserve', 5, ARRAY[4], NULL, 1, true, false)"
# owner_ok DESCRIPTION SQL: SQL runs as the superuser.
owner_ok() {
  local output
  if output=$(q "$2" 2>&1); then kiv_pass; else kiv_fail "$1: $output"; fi
}
owner_ok "a new shipment line of 60 reserved over both rows" \
  "$issue; SELECT count(*) FROM stk_stocks.hold_reserve_rows($new_line, 60, ARRAY[4], false)"
line=$(q "SELECT max(id) FROM stk_stocks.spec_out")
kiv_expect "the rows and the lines after the reserve" "62.400000/62.400000 10.000000/7.200000 13:9.600000 $line:60.000000" "$(holds)"
# A hold is given up under the line's document, as the owner's functions name it.
named="SELECT public.kiv_stock_document('shipment', 2);"
owner_ok "10 given up, the last hold first" "$named SELECT sum(part) FROM stk_stocks.hold_take($line, 10, false)"
# The write-off of a hold is the owner's functions' (a record's use, a shipment): no login's.
kiv_expect_error "sevastova: a hold written off by hand" "permission denied" sevastova \
  "SELECT count(*) FROM stk_stocks.hold_write_off($line, 20)"
kiv_expect "20 written off by the owner, the first hold first" "1" "$(q "SELECT count(*) FROM stk_stocks.hold_write_off($line, 20)")"
kiv_expect "the rows and the lines after both" "42.400000/39.600000 10.000000/0.000000 13:9.600000 $line:30.000000" "$(holds)"
owner_ok "the rest given up and the line deleted" \
  "$named SELECT sum(part) FROM stk_stocks.hold_take($line, NULL, false); DELETE FROM stk_stocks.spec_out WHERE id = $line"

# A brigade's thirds leave a row of 6 places: a record of line 6 writes off 0.35 of material 1 from row 1
# (50 free again), two of its brigade's three shares are deleted again and give back 0.116666 each. A line of
# 50 drawn over that row and another warehouse's takes 49.883332 and 0.116668, held exactly as drawn: no
# rounding to the line's four places, no refusal at the commit.
q "UPDATE stk_stocks.stock SET count = 50 WHERE id = 1" >/dev/null
# A line of product 15 of line 6's request at its first step (line 6 is past it), 2 pieces to make.
fresh_line() {
  local line
  line=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state) VALUES (3, 15, 0, 1, 2, 2)
            RETURNING id" | head -1)
  q "INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, cnt, done, orderby)
       SELECT $line, tp_id, operation_id, 2, 0, orderby FROM mnf_proc_tech.tp_operation WHERE app_spec_id = 6" >/dev/null
  echo "$line"
}
save() {
  echo "SELECT accounts_dep.shift_record_save($1, $2, $3, current_date, 1, $4, 0, 0, NULL, ${5:-NULL}, ${6:-NULL}, NULL)"
}
first=$(fresh_line)
record=$(kiv_as milena -c "$(save "$first" 10011 7 1)" | head -1)
kiv_expect_ok "brigade divided" milena "SELECT accounts_dep.brigade_add($record, 8), accounts_dep.brigade_add($record, 9);
  SELECT accounts_dep.divide_between_person($record)"
kiv_expect_ok "two shares deleted" milena \
  "SELECT count(accounts_dep.shift_record_delete(id)) FROM accounts_dep.smena WHERE id > $record AND w_id IN (8, 9)"
kiv_expect "row 1 in thirds" "49.883332/0.000000" "$(q "SELECT count || '/' || reserve FROM stk_stocks.stock WHERE id = 1")"
second=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) VALUES (5, 1, 10, 2850) RETURNING id" | head -1)
owner_ok "a line of 50 held over both rows, the most free first" \
  "INSERT INTO stk_stocks.spec_out (id_stock_out, id_gds, id_app_doc, id_app_spec, cnt_gds, price) VALUES (2, 1, 5, 0, 50, 2850);
   SELECT count(*) FROM stk_stocks.hold_reserve_rows($new_line, 50, NULL, true)"
kiv_expect "its holds, its warehouse and the rows" "50.0000/50.000000/4 49.883332+0.116668 49.883332/49.883332 10.000000/0.116668" \
  "$(q "SELECT l.cnt_gds || '/' || l.held || '/' || l.id_stock || ' ' || (SELECT string_agg(h.qty::text, '+' ORDER BY h.id) FROM stk_stocks.spec_out_hold h WHERE h.id_spec_out = l.id)
        || ' ' || (SELECT string_agg(count || '/' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock WHERE id IN (1, $second))
        FROM stk_stocks.spec_out l WHERE l.id = (SELECT max(id) FROM stk_stocks.spec_out)")"

# A record's write-off draws its own line's reserve, then free stock, and no other line's: a line of the
# request and product issued 3.5 of material 1 in the very transaction that saves a record of another line
# keeps it all, and the record takes its 0.7 from free stock. The surplus line an excess save makes gives
# only that save the blank of its pieces (its first step counted done), and closes with the save's record:
# a later record of the line draws nothing of it (its step uses no blank), the blank back free.
issue_on() {
  echo "SELECT mnf_app.reserve_line($1, NULL, 10, 5, NULL);"
}
line=$(fresh_line)
other=$(q "SELECT mnf_app.ins_app_spec(15, 10, 3, 0, 1, 1450, 1120)" | head -1)
free() { q "SELECT sum(count - reserve) FROM stk_stocks.stock WHERE id_ii = 1"; }
was=$(free)
kiv_expect_ok "another line issued and a record saved in one transaction" milena "$(issue_on "$other") $(save "$line" 10011 1 2)"
kiv_expect "the other line holds all it was issued, the record took free stock" "3.500000 0.700000" \
  "$(q "SELECT held FROM stk_stocks.spec_out WHERE id_app_spec = $other") $(q "SELECT $was - 3.5 - sum(count - reserve) FROM stk_stocks.stock WHERE id_ii = 1")"
# Pieces past the need are the line's own only while no other line of product 15 is in production: line 6
# and the first line wait at the warehouse's stage meanwhile.
parked=$(q "UPDATE mnf_app.app_spec SET state = 1 WHERE id_ii = 15 AND state = 2 AND id <> $line RETURNING id" | paste -sd, -)
excess=$(kiv_as milena -c "$(save "$line" 10012 1 5 2 5)" | head -1)
surplus=$(q "SELECT id_line FROM accounts_dep.smena_surplus WHERE id_smena = $excess")
kiv_expect "the surplus line names its line" "$line" "$(q "SELECT id_surplus_of FROM mnf_app.app_spec WHERE id = $surplus")"
kiv_expect "the surplus line gave its save all it held, the other line nothing" "0.000000/3.500000 1.050000" \
  "$(q "SELECT string_agg(held::text, '/' ORDER BY id_app_spec DESC) FROM stk_stocks.spec_out WHERE id_app_spec IN ($surplus, $other)") $(q "SELECT sum(qty) FROM accounts_dep.smena_write_off WHERE id_line = $surplus")"
was=$(free)
kiv_expect_ok "the excess record deleted" milena "SELECT accounts_dep.shift_record_delete($excess)"
kiv_expect_ok "a later record of its line saved" milena "$(save "$line" 10012 1 1)"
q "UPDATE mnf_app.app_spec SET state = 2 WHERE id IN ($parked)" >/dev/null
kiv_expect "the surplus line closed, its blank back free, the later record took none" "0 1.050000" \
  "$(q "SELECT count(*) FROM mnf_app.app_spec WHERE id_surplus_of = $line") $(q "SELECT sum(count - reserve) - $was FROM stk_stocks.stock WHERE id_ii = 1")"
kiv_expect "the movement log adds up to the stock" "0" \
  "$(q "SELECT count(*) FROM (SELECT id_stock, id_ii, sum(count) AS c FROM stk_stocks.stock GROUP BY 1, 2) s
        FULL JOIN (SELECT id_stock, id_ii, sum(cnt) AS c FROM stk_stocks.stk_move GROUP BY 1, 2) m USING (id_stock, id_ii)
        WHERE coalesce(s.c, 0) <> coalesce(m.c, 0)")"

kiv_expect "every reserve is what the lines hold at the end" 0 "$(unequal)"
kiv_done
