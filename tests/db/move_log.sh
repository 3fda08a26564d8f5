#!/usr/bin/env bash
# The movement log written by the database on every change of a stock row's count, each row naming the
# document that moved the stock (tests/db/move_log.sql, as the warehouse login "sevastova"); the stock
# changed only by the documents' functions, also when two users act on one row at once.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database move_log
kiv_sql_checks sevastova "$KIV_ROOT/tests/db/move_log.sql"
q() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }
stock() { q "SELECT string_agg(concat_ws(' ', id, count, reserve, price), '|' ORDER BY id) FROM stk_stocks.stock"; }

# An owner's function that names no document is refused as a login's statement is; the superuser's own
# statements (the demo data's scripts) are logged as such.
said=$(q "SET ROLE kiv_owner; UPDATE stk_stocks.stock SET count = count + 1 WHERE id = 3" 2>&1)
kiv_expect "the owner's statement with no document" "refused" "$([[ $said == *'только документом'* ]] && echo refused)"
q "UPDATE stk_stocks.stock SET count = count + 1 WHERE id = 3" >/dev/null
kiv_expect "the superuser's own statement" "script 0" \
  "$(q "SELECT doc_kind || ' ' || id_doc FROM stk_stocks.stk_move ORDER BY id DESC LIMIT 1")"

# The shift journal's save and delete write off and give back under the record's name: a line of product 15
# of line 6's request at its first step, whose pieces take their blank (item 1).
line=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state) VALUES (3, 15, 0, 1, 2, 2)
          RETURNING id" | head -1)
q "INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, cnt, done, orderby)
     SELECT $line, tp_id, operation_id, 2, 0, orderby FROM mnf_proc_tech.tp_operation WHERE app_spec_id = 6" >/dev/null
record=$(kiv_as milena -c "SELECT accounts_dep.shift_record_save($line, 10011, 7, '2024-03-05', 1, 1, 0, 0, NULL, NULL, NULL, NULL)" | head -1)
kiv_expect "the save's write-off names its record" "write_off $record" \
  "$(q "SELECT string_agg(DISTINCT doc_kind || ' ' || id_doc, ',') FROM stk_stocks.stk_move
        WHERE id > (SELECT max(id) FROM stk_stocks.stk_move WHERE doc_kind = 'script')")"
kiv_expect_ok "the record deleted" milena "SELECT accounts_dep.shift_record_delete($record)"
kiv_expect "what it gave back names it too, and the log adds up to nothing" "write_off $record 0.000000" \
  "$(q "SELECT string_agg(DISTINCT doc_kind || ' ' || id_doc, ',') || ' ' || sum(cnt) FROM stk_stocks.stk_move
        WHERE id > (SELECT max(id) FROM stk_stocks.stk_move WHERE doc_kind = 'script')")"

# Two users at once, each with what the screen showed them: row 4 holds bolts (item 4) in warehouse 4.
seen=$(q "SELECT concat_ws(', ', id_stock, id_ii, id_ral, count, reserve, price) FROM stk_stocks.stock WHERE id = 4")
seen_count=$(q "SELECT count FROM stk_stocks.stock WHERE id = 4")
kiv_hold sevastova "SELECT stk_stocks.stock_move(4, 5, 1000, $seen);"
kiv_beside_held "a second move of what the first saw" zubkova "SELECT stk_stocks.stock_move(4, 6, 1000, $seen)"
kiv_expect "the second move refused, the row changed" "1 changed" \
  "$KIV_BESIDE_STATUS $([[ $KIV_BESIDE_OUTPUT == *'изменил другой пользователь: ничего не перемещено'* ]] && echo changed)"
left=$(q "SELECT count FROM stk_stocks.stock WHERE id = 4")
kiv_expect "the row moved from once" "1000.000000" "$(q "SELECT $seen_count - $left")"
seen=$(q "SELECT concat_ws(', ', id_stock, id_ii, id_ral, count, reserve, price) FROM stk_stocks.stock WHERE id = 4")
kiv_expect_error "a move of more than the row's free quantity" "Недостаточно ресурсов для передачи" sevastova \
  "SELECT stk_stocks.stock_move(4, 5, $left + 0.000001, $seen)"
kiv_expect_error "a move of NaN" "не число" sevastova "SELECT stk_stocks.stock_move(4, 5, 'NaN', $seen)"
kiv_expect_error "a move into its own warehouse" "совпадает" sevastova "SELECT stk_stocks.stock_move(4, 4, 1, $seen)"
kiv_expect_error "a move into no warehouse" "перестал быть складом" sevastova "SELECT stk_stocks.stock_move(4, 2, 1, $seen)"
kiv_expect_error "a move by the read-only login" "permission denied" econom "SELECT stk_stocks.stock_move(4, 5, 1, $seen)"

# A receipt line accepted by two users at once: once into stock; and one changed while the other
# accepts it as it was.
order=$(kiv_as sevastova -c "SELECT stk_stocks.receipt_order_save(0, '2024-03-05', '', 3, 4, NULL, NULL, NULL, NULL)" | head -1)
line=$(kiv_as sevastova -c "SELECT stk_stocks.receipt_line_save(0, $order, 4, 1, 200, 5.5, NULL, NULL, NULL)" | head -1)
was=$(q "SELECT sum(count) FROM stk_stocks.stock WHERE id_ii = 4")
kiv_hold sevastova "SELECT stk_stocks.receipt_line_accept($line, 4, 200, 5.5);"
kiv_beside_held "a second acceptance" zubkova "SELECT stk_stocks.receipt_line_accept($line, 4, 200, 5.5)"
kiv_expect "the second acceptance refused" "1 accepted" \
  "$KIV_BESIDE_STATUS $([[ $KIV_BESIDE_OUTPUT == *'второй раз она не принимается'* ]] && echo accepted)"
kiv_expect "the line in stock once" "200.000000" "$(q "SELECT sum(count) - $was FROM stk_stocks.stock WHERE id_ii = 4")"
line=$(kiv_as sevastova -c "SELECT stk_stocks.receipt_line_save(0, $order, 4, 1, 10, 5.5, NULL, NULL, NULL)" | head -1)
kiv_hold zubkova "SELECT stk_stocks.receipt_line_save($line, $order, 4, 1, 1000, 5.5, 4, 10, 5.5);"
before=$(stock)
kiv_beside_held "an acceptance of the line as it was" sevastova "SELECT stk_stocks.receipt_line_accept($line, 4, 10, 5.5)"
kiv_expect "the acceptance refused, the stock as it was" "1 changed $before" \
  "$KIV_BESIDE_STATUS $([[ $KIV_BESIDE_OUTPUT == *'изменил другой пользователь'* ]] && echo changed) $(stock)"
kiv_expect_error "an acceptance by the read-only login" "permission denied" econom \
  "SELECT stk_stocks.receipt_line_accept($line, 4, 1000, 5.5)"
kiv_expect_error "an order deleted under its accepted line" "есть принятые строки" zubkova \
  "SELECT stk_stocks.receipt_order_delete($order, '2024-03-05', 3, 4)"
# An order deleted with a purchase line taken into it gives the purchase line back to purchase, as the
# delete of the line itself does: it is not left "На складе" with nothing received.
order=$(kiv_as sevastova -c "SELECT stk_stocks.receipt_order_save(0, '2024-03-05', '', 3, 4, NULL, NULL, NULL, NULL)" | head -1)
kiv_expect_ok "purchase line 5 taken into the order" zubkova "SELECT stk_stocks.receipt_line_from_purchase($order, 5, 6, 30, 560)"
kiv_expect_ok "the order deleted" sevastova "SELECT stk_stocks.receipt_order_delete($order, '2024-03-05', 3, 4)"
kiv_expect "purchase line 5 back in purchase, its receipt line gone" "1 0" \
  "$(q "SELECT state || ' ' || (SELECT count(*) FROM stk_stocks.spec_in WHERE id_purchase_spec = 5) FROM stk_purchase.purchase_spec WHERE id = 5")"
kiv_done
