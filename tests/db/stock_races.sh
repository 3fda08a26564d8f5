#!/usr/bin/env bash
# Stock changed by several sessions at once, as logins do: the movement log's balances stay true to the
# stock, and no row breaks the invariants, whether a session takes the item's stock lock first (as the
# program's operations do) or not (an older client, psql).
. "$(dirname "$0")/lib.sh"
kiv_fresh_database stock_races
q() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }
# The crowds connect as a login of their own in the stock logins' groups: a demo login's connections
# are shared with every test beside this one, and 80 sessions would turn theirs away at the door.
crowd_login="kivt_crowd_$$"
kiv_psql -d postgres -c "CREATE ROLE $crowd_login LOGIN PASSWORD 'crowd-pw' IN ROLE kiv_work, kiv_timesheet, kiv_accept" >/dev/null
trap 'kiv_cleanup; kiv_psql -d postgres -c "DROP ROLE IF EXISTS $crowd_login" >/dev/null 2>&1' EXIT
# A crowd of 80 sessions queues for one lock; on a busy machine the last would wait past the logins'
# lock bound (tested on its own in the logins' test) and be refused for that, not for the stock. The
# server's connection slots are shared with the tests beside this one: a session turned away at the
# door, before it ran anything, comes again.
crowd() {
  local output status deadline=$((SECONDS + KIV_EVENT_LIMIT)) full='too many clients|connection slots are reserved|too many connections for role'
  while :; do
    status=0
    output=$(PGOPTIONS="-c lock_timeout=0 -c statement_timeout=0" KIV_PASSWORD=crowd-pw kiv_as "$crowd_login" "$@" 2>&1) || status=$?
    [ "$status" = 2 ] && [[ "$output" =~ $full ]] &&
      [ "$SECONDS" -lt "$deadline" ] || break
  done
  [ -z "$output" ] || echo "$output"
  return "$status"
}

# Log rows whose balance is not the running sum of their warehouse's and item's changes, and
# warehouses and items whose stock is not the sum of their log.
log_faults() {
  q "SELECT (SELECT count(*) FROM (SELECT all_cnt, sum(cnt) OVER (PARTITION BY id_stock, id_ii ORDER BY id) AS run
                                   FROM stk_stocks.stk_move) t WHERE all_cnt <> run)
         || '/' ||
         (SELECT count(*) FROM (SELECT id_stock, id_ii, sum(count) AS c FROM stk_stocks.stock GROUP BY 1, 2) s
                 FULL JOIN (SELECT id_stock, id_ii, sum(cnt) AS c FROM stk_stocks.stk_move GROUP BY 1, 2) m
                 USING (id_stock, id_ii)
          WHERE coalesce(s.c, 0) <> coalesce(m.c, 0))"
}
broken_rows() {
  q "SELECT count(*) FROM stk_stocks.stock WHERE count < 0 OR reserve < 0 OR reserve > count"
}
# The finished-goods warehouse 6 holds product 12 in two colours: 10 of colour 5 (6 reserved) and,
# added here, 3 of colour 6: a balance of 13.
q "INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price) VALUES (6, 12, 6, 3, 844.34)" >/dev/null

# One user ships shipment line 15 (6 of colour 5) and holds his transaction open; meanwhile another moves
# the 3 of colour 6 away. The stock ends at 4, and so must the last balance the log shows.
kiv_hold sevastova "SELECT stk_stocks.shipment_line_ship(15, false);"
kiv_beside_held "colour 6 moved while colour 5 is shipped" zubkova \
  "SELECT stk_stocks.stock_move(id, 5, 3, id_stock, id_ii::integer, id_ral::integer, count, reserve, price)
   FROM stk_stocks.stock WHERE id_stock = 6 AND id_ii = 12 AND id_ral = 6"
kiv_expect "colour 6 moved" "0" "$KIV_BESIDE_STATUS"
kiv_expect "two colours at once: stock" "4.000000" "$(q "SELECT sum(count) FROM stk_stocks.stock WHERE id_stock = 6 AND id_ii = 12")"
kiv_expect "two colours at once: the last balance logged" "4.000000" \
  "$(q "SELECT all_cnt FROM stk_stocks.stk_move WHERE id_stock = 6 AND id_ii = 12 ORDER BY id DESC LIMIT 1")"
kiv_expect "two colours at once: the log adds up" "0/0" "$(log_faults)"
# (Its last line shipped, shipment request 2 was shipped with it: open again for the lines below.)
q "UPDATE stk_stocks.stock_out SET state = 0 WHERE id = 2" >/dev/null

# Many sessions at once, each taking the items' stock locks first as the program's operations do, on
# product 14 and paint 5: in warehouse 6 row A holds 15 pieces free and row B 20 pieces all reserved;
# warehouse 5 holds 5 in row C; warehouse 4 holds paint in row 5 (62.4, 9.6 reserved), warehouse 5 in row P
# (10). 40 shipments of a reserved piece from B (20 go through, 20 would take reserve below 0), 20 moves of
# 0.25 paint from row 5 to P with 0.5 pieces from A to C (each move as its screen sends it, the row as read
# under the locks), and 20 receipts of 1.5 paint into P whose transaction then moves more than C holds and
# is refused whole.
# Shipment lines hold what is reserved: one of 20 of product 14, two of 40 of product 13 below.
shipment_line() {
  q "INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_ral, id_app_doc, cnt_gds, price)
     VALUES (2, 6, $1, $2, 2, $3, 1000) RETURNING id" | head -1
}
# held_on LINE ROW QTY: the line holds QTY on the row, the row's reserve and the line's held with it.
held_on() {
  q "INSERT INTO stk_stocks.spec_out_hold (id_spec_out, id_row, qty) VALUES ($1, $2, $3);
     UPDATE stk_stocks.stock SET reserve = reserve + $3 WHERE id = $2;
     UPDATE stk_stocks.spec_out SET held = held + $3 WHERE id = $1" >/dev/null
}
# One piece shipped off what LINE holds, refused when it holds nothing more, as the program refuses it:
# the shipment's write-off, which its function runs as the owner, called piece by piece (granted to the
# crowd's login here alone).
kiv_psql -d "$KIV_TEST_DB" -c "GRANT EXECUTE ON FUNCTION stk_stocks.hold_write_off(integer, numeric) TO $crowd_login" >/dev/null
ship_one() {
  echo "SELECT 1 / (SELECT count(*) FROM stk_stocks.hold_write_off($1, 1))::int"
}
b=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price) VALUES (6, 14, 6, 20, 3297) RETURNING id" | head -1)
bl=$(shipment_line 14 6 20)
held_on "$bl" "$b" 20
c=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price) VALUES (5, 14, 6, 5, 3297) RETURNING id" | head -1)
p=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) VALUES (5, 5, 10, 540) RETURNING id" | head -1)
order=$(q "INSERT INTO stk_stocks.stock_in (id_jur_pers, id_department) VALUES (3, 5) RETURNING id" | head -1)
q "INSERT INTO stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price) SELECT $order, 5, 1, 1.5, 540 FROM generate_series(1, 20)" >/dev/null
move() {
  echo "SELECT stk_stocks.stock_move(id, $2, $3, id_stock, id_ii::integer, id_ral::integer, count, reserve, price)
        FROM stk_stocks.stock WHERE id = $1"
}
session() {
  local n=$1 sql
  case $((n % 4)) in
    0|1) sql=$(ship_one "$bl") ;;
    2) sql="$(move 5 5 0.25); $(move 13 5 0.5)" ;;
    3) sql="SELECT stk_stocks.receipt_line_accept(id, 5, 1.5, 540) FROM stk_stocks.spec_in
              WHERE id_stock_in = $order ORDER BY id OFFSET $((n / 4)) LIMIT 1;
            $(move "$c" 4 1000)" ;;
  esac
  crowd -c "BEGIN; SELECT public.kiv_lock_stock_item(5); SELECT public.kiv_lock_stock_item(14); $sql; COMMIT;" \
    >/dev/null 2>&1
  echo $?
}
for n in $(seq 0 79); do session "$n" >"/tmp/$KIV_TEST_DB.$n.rc" & done
wait
refused=0
for n in $(seq 0 79); do
  [ "$(cat "/tmp/$KIV_TEST_DB.$n.rc")" = 0 ] || refused=$((refused + 1))
  rm -f "/tmp/$KIV_TEST_DB.$n.rc"
done
kiv_expect "sessions refused" 40 "$refused"
kiv_expect "no row breaks an invariant" 0 "$(broken_rows)"
kiv_expect "rows A, B, C, paint 5 and P: 15-10, 20-20, 5+10, 62.4-5, 10+5" \
  "5.000000/0.000000 0.000000/0.000000 15.000000/0.000000 57.400000/9.600000 15.000000/0.000000" \
  "$(q "SELECT string_agg(count || '/' || reserve, ' ' ORDER BY array_position(ARRAY[13, $b, $c, 5, $p], id))
        FROM stk_stocks.stock WHERE id IN (13, $b, $c, 5, $p)")"
kiv_expect "the log adds up after 80 sessions" "0/0" "$(log_faults)"

# Sessions that take no lock first: 40 + 40 shipments of one piece from two colours of product 13 in
# warehouse 6 (rows X and Y of 40, all held by a line each). The log's trigger keeps the balances true.
x=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price) VALUES (6, 13, 5, 40, 1090) RETURNING id" | head -1)
y=$(q "INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price) VALUES (6, 13, 7, 40, 1090) RETURNING id" | head -1)
xl=$(shipment_line 13 5 40)
yl=$(shipment_line 13 7 40)
held_on "$xl" "$x" 40
held_on "$yl" "$y" 40
for n in $(seq 0 79); do
  if [ $((n % 2)) = 0 ]; then l=$xl; else l=$yl; fi
  crowd -c "BEGIN; $(ship_one "$l"); COMMIT" >/dev/null 2>&1 &
done
wait
kiv_expect "rows X and Y shipped out" "0.000000/0.000000 0.000000/0.000000" \
  "$(q "SELECT string_agg(count || '/' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock WHERE id IN ($x, $y)")"
kiv_expect "80 log rows of product 13 in warehouse 6, the last balance 0" "82/0.000000" \
  "$(q "SELECT count(*) || '/' || (array_agg(all_cnt ORDER BY id DESC))[1] FROM stk_stocks.stk_move WHERE id_stock = 6 AND id_ii = 13")"
kiv_expect "the log adds up after 40 + 40 shipments without locks" "0/0" "$(log_faults)"
kiv_done
