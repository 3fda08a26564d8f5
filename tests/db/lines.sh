#!/usr/bin/env bash
# A request line's way into production is its functions' alone, whatever a client sends: the reservation
# (with the split of a part), the stage of a supply request and the release of its issue lines, each refused
# in Russian with nothing written when the line moved on, the numbers are forged or the login may not; no
# login's own statement writes a line's count, reserved flag or stage 1, nor an issue line or its hold. The
# records that count are one definition for the route and the posting: every line of the demo data in
# production is finished and posted.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database lines
q() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }

# refused DESCRIPTION PATTERN LOGIN SQL: the statement fails with a message matching PATTERN and changes
# nothing of the books.
books() {
  q "SELECT (SELECT string_agg(id || ':' || cnt || '/' || accept || '/' || state, ' ' ORDER BY id) FROM mnf_app.app_spec)
         || ' | ' || (SELECT string_agg(id || ':' || held || '/' || accept, ' ' ORDER BY id) FROM stk_stocks.spec_out)
         || ' | ' || (SELECT string_agg(id || ':' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock)
         || ' | ' || (SELECT count(*) FROM mnf_proc_tech.tp_operation)"
}
refused() {
  local before
  before=$(books)
  kiv_expect_error "$1" "$2" "$3" "$4"
  kiv_expect "$1: nothing written" "$before" "$(books)"
}

# Line 8: 6 racks of product 12 in paint 7, at "Оформление"; 24 of blank 9 free in warehouse 5, paint 7 in 4.
# Line 7: reserved, its issue lines 12 (blank) and 13 (paint) held whole, not yet released. Line 5 in
# production; shipment line 15 holds 6 of product 12.
# A pattern's alternatives are joined by " OR ", as "|" parts the columns.
R="SELECT mnf_app.reserve_line"
while IFS='|' read -r what pattern login sql; do
  refused "$what" "${pattern// OR /|}" "$login" "$sql"
done <<CASES
a quantity of nothing|Количество должно быть больше нуля!|sevastova|$R(8, 0, 6, 5, 4)
a quantity below nothing|Количество должно быть больше нуля!|sevastova|$R(8, -2, 6, 5, 4)
a quantity not a number|«Количество»: здесь нужно число|sevastova|$R(8, 'NaN', 6, 5, 4)
a quantity past every column|Поле «Количество»: число .* слишком велико|sevastova|$R(8, 1e30, 6, 5, 4)
more than the line needs|Указано избыточное кол-во изделий!|sevastova|$R(8, 7, 6, 5, 4)
what the line needs forged|изменил другой пользователь: осталось изготовить 6, а не 5|sevastova|$R(8, 2, 5, 5, 4)
a line reserved already|Позиция уже в работе|sevastova|$R(7, NULL, 12, 5, 4)
a line in production|Позиция уже в работе|sevastova|$R(5, 1, 2, 5, 4)
a warehouse without the blank|Недостаточно ТМЦ на выбранном складе|sevastova|$R(8, 2, 6, 6, 4)
the reservation by the read-only login|permission denied for function reserve_line|econom|$R(8, 2, 6, 5, 4)
a count set by a statement|permission denied for table app_spec|sevastova|UPDATE mnf_app.app_spec SET cnt = 4 WHERE id = 8
a count raised after the reserve|permission denied for table app_spec|milena|UPDATE mnf_app.app_spec SET cnt = 1e15 WHERE id = 7
a line marked reserved by a statement|permission denied for table app_spec|sevastova|UPDATE mnf_app.app_spec SET accept = true WHERE id = 8
a line put at the warehouse's stage by a statement|permission denied for table app_spec OR не переводится в «Склад» вручную|sevastova|UPDATE mnf_app.app_spec SET state = 1 WHERE id = 8
the warehouse's stage with no supply request|не создано ни заявки на производство заготовок, ни закупки|sevastova|SELECT mnf_app.line_awaits_supply(8)
an issue line written by a statement|permission denied for table spec_out OR нельзя записать, изменить или удалить вручную|sevastova|INSERT INTO stk_stocks.spec_out (id_gds, cnt_gds, id_app_doc, id_app_spec, id_stock) VALUES (9, 24, 5, 8, 5)
issue lines released by a statement|permission denied for table spec_out OR нельзя записать, изменить или удалить вручную|sevastova|UPDATE stk_stocks.spec_out SET accept = true WHERE id_app_spec = 7
an issue line deleted by a statement|permission denied for table spec_out OR нельзя записать, изменить или удалить вручную|milena|DELETE FROM stk_stocks.spec_out WHERE id = 13
an issue line's reserve given up by a login's call|permission denied for function hold_release OR резерв меняет только резервирование строки заявки|sevastova|SELECT stk_stocks.hold_release(13, NULL)
an issue line's reserve raised by a login's call|permission denied for function hold_reserve OR резерв меняет только резервирование строки заявки|sevastova|SELECT count(*) FROM stk_stocks.hold_reserve(12, 1, NULL, false)
a released issue line moved to another warehouse|уже принята складом: склад отгрузки изменить нельзя|sevastova|SELECT stk_stocks.hold_move(10, 5)
a shipment line released into production|строка отгрузки, а не отпуска в производство|sevastova|SELECT mnf_app.release_issue_line(15, NULL, true)
an issue line's quantity forged|Запись изменена или удалена другим пользователем|sevastova|SELECT mnf_app.release_issue_line(12, 11, true)
the paint's issue line released|Строки этого вида номенклатуры в производство отсюда не отпускаются|sevastova|SELECT mnf_app.release_issue_line(13, 9.6, true)
the release by the read-only login|permission denied for function release_issue_line|econom|SELECT mnf_app.release_issue_line(12, 12, true)
the route's function called by a login|permission denied for function start_line_production|sevastova|SELECT mnf_app.start_line_production(7)
a record of hours below nothing|Поле «Часы»: в сутках от 0 до 24 часов, указано -1|milena|SELECT accounts_dep.shift_record_save(5, 10002, 9, current_date, 1, 1, 0, -1, NULL, NULL, NULL, NULL)
CASES

# A line put at the warehouse's stage and marked reserved by a statement of an older client, with an issue
# line that holds nothing: the release refuses it, nothing issued or reserved.
stray=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state, accept) VALUES (3, 15, 0, 1, 2, 1, true)
           RETURNING id" | head -1)
issue=$(q "INSERT INTO stk_stocks.spec_out (id_gds, cnt_gds, id_app_doc, id_app_spec, id_stock) VALUES (1, 0.7, 3, $stray, 4)
           RETURNING id" | head -1)
refused "a line at the warehouse's stage by a statement, nothing reserved" "держит в резерве не всё, что по ней отпущено" \
  sevastova "SELECT mnf_app.release_issue_line($issue, 0.7, true)"
q "DELETE FROM stk_stocks.spec_out WHERE id = $issue; DELETE FROM mnf_app.app_spec WHERE id = $stray" >/dev/null

# The reservation of 2 of line 8's 6 by the working login: a line of 2 split off and reserved, 8 blanks held in
# warehouse 5 and 2.4 of paint in 4; line 8 keeps 4, free. Then its release: both issue lines released, the
# route made, the line in production.
split=$(kiv_as sevastova -c "$R(8, 2, 6, 5, 4)" | head -1)
kiv_expect "the split: line 8 keeps 4, the new line of 2 reserved" "4.000000/false/0 2.000000/true/1" \
  "$(q "SELECT (SELECT cnt || '/' || accept || '/' || state FROM mnf_app.app_spec WHERE id = 8) || ' ' ||
               (SELECT cnt || '/' || accept || '/' || state FROM mnf_app.app_spec WHERE id = $split)")"
kiv_expect "its issue lines hold what they issue" "9:8.000000/5 7:2.400000/4" \
  "$(q "SELECT string_agg(id_gds || ':' || held || '/' || id_stock, ' ' ORDER BY id) FROM stk_stocks.spec_out
        WHERE id_app_spec = $split AND held = cnt_gds")"
blank=$(q "SELECT id FROM stk_stocks.spec_out WHERE id_app_spec = $split AND id_gds = 9")
kiv_expect_ok "the release of its blank's issue line" sevastova "SELECT mnf_app.release_issue_line($blank, 8, true)"
kiv_expect "in production, every issue line released, its route of 2" "2 true 4 2.000000" \
  "$(q "SELECT l.state || ' ' || bool_and(so.accept) || ' ' || (SELECT count(*) FROM mnf_proc_tech.tp_operation WHERE app_spec_id = l.id)
               || ' ' || (SELECT min(cnt) FROM mnf_proc_tech.tp_operation WHERE app_spec_id = l.id)
        FROM mnf_app.app_spec l JOIN stk_stocks.spec_out so ON so.id_app_spec = l.id WHERE l.id = $split GROUP BY l.id")"
refused "released again" "уже отпустил в производство другой пользователь" sevastova \
  "SELECT mnf_app.release_issue_line($blank, 8, true)"

# Two users reserve line 8's 4 at once: the second waits for the first and is refused, one set of issue lines.
kiv_hold sevastova "$R(8, NULL, 4, 5, 4);"
kiv_beside_held "a second reservation beside the first" vesnovskaya "$R(8, NULL, 4, 5, 4)"
kiv_expect "the second refused" "Позиция уже в работе" "$(grep -o 'Позиция уже в работе' <<<"$KIV_BESIDE_OUTPUT" | head -1)"
kiv_expect "one set of issue lines" "2" "$(q "SELECT count(*) FROM stk_stocks.spec_out WHERE id_app_spec = 8")"

# finish LINE: what is left on each step of LINE's route saved by the journal's save, no excess.
finish() {
  local operation left
  while IFS='|' read -r operation left; do
    kiv_expect_ok "line $1: its step $operation finished" milena \
      "SELECT accounts_dep.shift_record_save($1, $operation, 9, current_date, 1, $left, 0, 0, NULL, NULL, NULL, NULL)"
  done < <(q "SELECT operation_id || '|' || (cnt - done) FROM mnf_proc_tech.tp_operation
              WHERE app_spec_id = $1 AND cnt > done ORDER BY orderby, id")
}

# A finished line that a record's delete or its work's clearing puts back into production is a line of its
# product in production for the excess rule: an excess saved meanwhile on line 5 (the same product) waits for
# the closing and is refused, never saved beside it.
while IFS='|' read -r what closing; do
  finish "$split"
  last=$(q "SELECT max(id) FROM accounts_dep.smena WHERE id_doc_item = $split")
  kiv_hold milena "${closing//@/$last};"
  kiv_beside_held "an excess on line 5 beside $what" milena \
    "SELECT accounts_dep.shift_record_save(5, 10002, 9, current_date, 1, 3, 0, 0, NULL, 2, 5, 4)"
  kiv_expect "an excess on line 5 beside $what: refused" "больше требуемого" \
    "$(grep -o 'больше требуемого' <<<"$KIV_BESIDE_OUTPUT" | head -1)"
done <<CASES
a record's delete|SELECT accounts_dep.shift_record_delete(@)
its line's work cleared|SELECT mnf_app.clear_line_work($split, NULL)
CASES

# Every line of the demo data in production is finished through the journal's save and the materials
# dialog, marked and posted: the posting counts the records the route counts (line 6's hidden record is in
# neither, and stays hidden: nobody accepts it).
for line in $(q "SELECT id FROM mnf_app.app_spec WHERE state = 2 AND accept_stock = 0 AND id_surplus_of IS NULL
                 AND id NOT IN ($split) ORDER BY id"); do
  finish "$line"
  kiv_expect_ok "line $line: its records' materials recorded" milena \
    "SELECT count(accounts_dep.smena_record_material(s.id, u.item, u.norm - u.taken, s.kol_vo, u.recorded))
     FROM accounts_dep.smena s CROSS JOIN LATERAL accounts_dep.smena_record_use(s.id, s.kol_vo) u
     WHERE s.id_doc_item = $line AND s.ok <> 'ok' AND u.norm > u.taken + u.recorded AND accounts_dep.smena_use_missing(s.id)"
  kiv_expect_ok "line $line: marked and posted" sevastova \
    "SELECT mnf_app.mark_line_posting($line, true); SELECT stk_stocks.post_line($line, 4)"
done
kiv_expect "every line in production posted" "0" \
  "$(q "SELECT count(*) FROM mnf_app.app_spec WHERE state = 2 AND id_surplus_of IS NULL AND id <> $split")"
kiv_expect "line 6's hidden record not accepted by its posting" "ta" "$(q "SELECT ok FROM accounts_dep.smena WHERE id = 1004")"
refused "a hidden record accepted by the master" "скрыта из журнала: принять её нельзя" milena \
  "SELECT accounts_dep.smena__accept_row_hwo(1004)"
kiv_done
