#!/usr/bin/env bash
# What the database refuses whatever a client sends, alone and with a second session acting in
# between: accepted and posted shift records and their materials, accepted receipt lines, issued
# request lines, and rows written under a parent that is gone. Refusals carry Russian texts and the
# SQLSTATE KV001 (the row's state forbids it) or 23503 (a parent gone or still referred to).
. "$(dirname "$0")/lib.sh"
kiv_fresh_database guards
q() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }

# refusal DESCRIPTION SQLSTATE PATTERN STATUS OUTPUT: a statement that ended with STATUS and OUTPUT
# failed with that state and a message matching PATTERN. Alternatives of either are joined by " OR ", as
# "|" parts the case tables' columns.
refusal() {
  if [ "$4" = 0 ]; then
    kiv_fail "$1: succeeded"
  elif [[ "$5" =~ ERROR:\ \ (${2// OR /|}):\ .*(${3// OR /|}) ]]; then
    kiv_pass
  else
    kiv_fail "$1: [$5] is not $2 '$3'"
  fi
}

# refused DESCRIPTION SQLSTATE PATTERN LOGIN SQL: the statement, run alone, is refused so.
refused() {
  local output status=0
  output=$(kiv_as "$4" -v VERBOSITY=verbose -c "$5" 2>&1) || status=$?
  refusal "$1" "$2" "$3" "$status" "$output"
}

# refused_beside_held DESCRIPTION SQLSTATE PATTERN LOGIN SQL: the statement waits for the transaction
# kiv_hold keeps open and, once that has committed, is refused so.
refused_beside_held() {
  kiv_beside_held "$1" "$4" "$5" -v VERBOSITY=verbose
  refusal "$1" "$2" "$3" "$KIV_BESIDE_STATUS" "$KIV_BESIDE_OUTPUT"
}

# Rows that point at nothing, and stock the log does not add up to.
orphans() {
  q "SELECT (SELECT count(*) FROM stk_stocks.spec_out so WHERE so.id_app_spec <> 0
               AND NOT EXISTS (SELECT 1 FROM mnf_app.app_spec l WHERE l.id = so.id_app_spec))
         || '/' || (SELECT count(*) FROM cmn_department.department d WHERE d.id_parent <> 0
               AND NOT EXISTS (SELECT 1 FROM cmn_department.department p WHERE p.id = d.id_parent))
         || '/' || (SELECT count(*) FROM accounts_dep.smena_gds_use u
               WHERE NOT EXISTS (SELECT 1 FROM accounts_dep.smena s WHERE s.id = u.id_smena))"
}

# Alone: each statement refused, the data as it was (each runs in its own transaction).
accepted=$(q "SELECT min(id) FROM accounts_dep.smena WHERE ok = 'ok'")
# An open record of line 2, whose products are already posted into finished goods.
late=$(q "INSERT INTO accounts_dep.smena (data, w_id, i_id, o_id, kol_vo, id_doc_item)
          SELECT current_date, w_id, i_id, o_id, 1, 2 FROM accounts_dep.smena WHERE id_doc_item = 2 LIMIT 1
          RETURNING id" | head -1)
# A line in production with nothing issued yet.
unissued=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state) VALUES (3, 15, 0, 1, 5, 2)
              RETURNING id" | head -1)
while IFS='|' read -r what state pattern login sql; do
  refused "$what" "$state" "$pattern" "$login" "$sql"
done <<CASES
accepted record deleted|KV001|принята мастером: удалить её нельзя|sys|select accounts_dep.shift_record_delete($accepted)
record of a posted line deleted|KV001|уже оприходована на склад|sys|select accounts_dep.shift_record_delete($late)
record deleted by a plain statement|42501|permission denied for table smena|sys|delete from accounts_dep.smena where id=1001
accepted record opened again|42501|permission denied for table smena|sys|update accounts_dep.smena set ok='no' where id=$accepted
accepted record's quantity|42501|permission denied for table smena|sys|update accounts_dep.smena set kol_vo=kol_vo+1 where id=$accepted
accepted record's defects|42501|permission denied for table smena|sys|update accounts_dep.smena set brak=brak+1 where id=$accepted
accepted record's worker, hours and day|42501|permission denied for table smena|milena|update accounts_dep.smena set w_id=8, time=1, data=data+1 where id=$accepted
accepted record's day of entry|42501|permission denied for table smena|milena|update accounts_dep.smena set vvod=vvod-interval '1 day' where id=$accepted
open record's hours past its edit's checks|42501|permission denied for table smena|milena|update accounts_dep.smena set time=30 where id=1001
accepted record edited|KV001|№ $accepted уже принята мастером, изменить её нельзя|milena|select accounts_dep.smena_edit($accepted, 8, 1, 0, current_date)
brigade of an accepted record|KV001|№ $accepted уже принята другим пользователем: работник в бригаду не добавлен|milena|select accounts_dep.brigade_add($accepted, 8)
brigade listed by a plain statement|42501|permission denied for table person_temp|milena|insert into accounts_dep.person_temp (id_smena, id_person) values (1001, 8)
materials added to an accepted record|KV001|уже принята мастером: расход ТМЦ не записан|sys|select accounts_dep.smena_record_material($accepted, 4, 1, (select kol_vo from accounts_dep.smena where id=$accepted), 0)
materials of a deleted record|KV001|№ 999999 удалил другой пользователь|sys|select accounts_dep.smena_record_material(999999, 4, 1, 1, 0)
materials written by a plain statement|42501|permission denied for table smena_gds_use|milena|insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) values (1001, 4, 1)
materials changed by a plain statement|42501|permission denied for table smena_gds_use|sys|update accounts_dep.smena_gds_use set f_qty_use=3 where id_smena=53
materials dropped by a plain statement|42501|permission denied for table smena_gds_use|sys|delete from accounts_dep.smena_gds_use where id_smena=53
accepted receipt line deleted|KV001|Невозможно удалить принятую строку спецификации|sevastova|select stk_stocks.receipt_line_delete(id, id_gds::integer, cnt_gds, price) from stk_stocks.spec_in where id=1
order with an accepted line deleted|KV001|есть принятые строки спецификации|sevastova|select stk_stocks.receipt_order_delete(id, date_in, id_jur_pers::integer, id_department) from stk_stocks.stock_in where id=1
accepted receipt line changed|KV002|уже принял на склад другой пользователь: изменения не записаны|sevastova|select stk_stocks.receipt_line_save(id, id_stock_in, id_gds::integer, 1, 1, price, id_gds::integer, cnt_gds, price) from stk_stocks.spec_in where id=1
accepted receipt line accepted again|KV002|уже принял на склад другой пользователь: второй раз она не принимается|sevastova|select stk_stocks.receipt_line_accept(id, id_gds::integer, cnt_gds, price) from stk_stocks.spec_in where id=1
receipt line changed by a plain statement|42501|permission denied for table spec_in|sevastova|update stk_stocks.spec_in set cnt_gds=1 where id=5
accepted receipt line opened again|42501|permission denied for table spec_in|sevastova|update stk_stocks.spec_in set accept=false where id=1
receipt line accepted by a plain statement|42501|permission denied for table spec_in|milena|update stk_stocks.spec_in set accept=true where id=5
order deleted by a plain statement|42501|permission denied for table stock_in|milena|delete from stk_stocks.stock_in where id=4
posted line back in production|42501 OR KV001|permission denied for table app_spec OR оприходована на склад: её состояние и количества изменить нельзя|sevastova|update mnf_app.app_spec set state=2 where id=3
posted line's count lowered|42501|permission denied for table app_spec|sevastova|update mnf_app.app_spec set done=done-1 where id=3
posted line's product and colour|42501|permission denied for table app_spec|zubkova|update mnf_app.app_spec set id_ii=12, id_ral=7 where id=1
posted line's request|42501|permission denied for table app_spec|zubkova|update mnf_app.app_spec set id_app_doc=1 where id=3
shipped line back to finished|42501 OR KV001|permission denied for table app_spec OR в состоянии «Отгружено» не переводится в «Готово» вручную|zubkova|update mnf_app.app_spec set state=3 where id=1
posted line to shipment without a shipment line|42501 OR KV001|permission denied for table app_spec OR в состоянии «Готово» не переводится в «Отгрузка» вручную|zubkova|update mnf_app.app_spec set state=4 where id=3
line in production finished by hand|42501 OR KV001|permission denied for table app_spec OR в состоянии «Пр-во» не переводится в «Готово» вручную|zubkova|update mnf_app.app_spec set state=3 where id=6
line in production deleted|KV001|Невозможно удалить принятую в работу строку спецификации|zubkova|select mnf_app.request_lines_delete(3, 15, 0, 0, 0, 5)
line in production deleted by a statement|42501|permission denied for table app_spec|zubkova|delete from mnf_app.app_spec where id=$unissued
route's counters set by hand|42501|permission denied for table tp_operation|zubkova|update mnf_proc_tech.tp_operation set done=cnt where app_spec_id=6
route step added by hand|42501|permission denied for table tp_operation|zubkova|insert into mnf_proc_tech.tp_operation (app_spec_id, operation_id, cnt, done) values (6, 10012, 100, 100)
line inserted made and finished|42501|permission denied for table app_spec|zubkova|insert into mnf_app.app_spec (id_app_doc, id_ii, cnt, done, state) values (3, 15, 5, 5, 3)
posted line's quantity ordered|42501|permission denied for table app_spec|milena|update mnf_app.app_spec set cnt=cnt+1 where id=3
finished goods posted into a raw-materials order|KV001|на склад сырья|sevastova|select stk_stocks.post_line(4, 1)
line into a deleted order|KV002|Приходный ордер № 999 удалил другой пользователь|sevastova|select stk_stocks.receipt_line_save(0, 999, 7, 1, 1, 1, NULL, NULL, NULL)
issued request line deleted|KV001|Невозможно удалить принятую в работу строку спецификации|sevastova|select mnf_app.request_lines_delete(3, 12, 6, 4950, (select (cost_price*1.2)::t_money from mnf_app.app_spec where id=5), 8)
request with issued lines deleted|KV001|уже отпущены ТМЦ|sevastova|delete from mnf_app.app_doc where id=3
issue line written by a plain statement|42501 OR KV001|permission denied for table spec_out OR нельзя записать, изменить или удалить вручную|sevastova|insert into stk_stocks.spec_out (id_gds, cnt_gds, price, id_app_doc, id_app_spec, id_stock) values (9, 1, 690, 5, 999, 5)
department under a deleted parent|23503|department_id_parent_fkey|sys|insert into cmn_department.department (s_caption, id_parent) values ('Участок', 999)
CASES
# What stays allowed: an open record with its materials, a line not accepted, a line without issues.
kiv_expect_ok "open record deleted with its materials" sys "select accounts_dep.shift_record_delete(1001)"
kiv_expect_ok "line not accepted deleted" sevastova "select stk_stocks.receipt_line_delete(5, 7, 20, 610)"
kiv_expect_ok "line without issues deleted" sevastova \
  "select mnf_app.request_lines_delete(6, 10, 0, 990, (select (cost_price*1.2)::t_money from mnf_app.app_spec where id=11), 40)"
# No trigger writes what a function leaves out: a write-off row the owner's own statement adds is no use of
# its record, and a line marked for posting that a statement makes short again is refused, not unmarked.
kiv_expect "a write-off written alone stands for no use" "$(q "SELECT count(*) FROM accounts_dep.smena_gds_use WHERE id_smena = 1002")" \
  "$(q "BEGIN; INSERT INTO accounts_dep.smena_write_off (id_smena, id_line, id_item, id_row, id_stock, from_hold, qty)
          VALUES (1002, 6, 1, 1, 4, false, 1);
        SELECT count(*) FROM accounts_dep.smena_gds_use WHERE id_smena = 1002; ROLLBACK" | tail -1)"
said=$(q "BEGIN; UPDATE mnf_app.app_spec SET accept_stock = 1, job_price = 480 WHERE id = 4;
          UPDATE mnf_app.app_spec SET state = 2 WHERE id = 4; ROLLBACK" 2>&1)
kiv_expect "a marked line made short by a statement" "refused" "$([[ $said == *'отмечена к оприходованию'* ]] && echo refused)"

# Shipments. Line 3 of request 2: 15 pieces of product 14 in colour 6 posted into warehouse 6 (stock row of
# 15), at «Готово», its counter at 15 ordered and nothing on shipment lines; shipment request 2 is open. Its
# lines, their reserve, the counters and the stages they move are the shipment's functions' alone: a login's
# own statements (a line of 0.0001, the counter set by hand) make no line «Отгружено».
price3=$(q "SELECT price FROM mnf_app.app_spec WHERE id = 3")
add="SELECT stk_stocks.shipment_line_add(2, 2, 14, 6, 6"
shipping() {
  q "SELECT (SELECT state FROM mnf_app.app_spec WHERE id = 3) || '/' ||
            (SELECT shipped FROM mnf_app.app_spec_ship WHERE id_app_doc = 2 AND id_ii = 14 AND id_ral = 6) || '/' ||
            (SELECT count || ':' || reserve FROM stk_stocks.stock WHERE id = 13) || '/' ||
            (SELECT count(*) FROM stk_stocks.spec_out WHERE id_stock_out = 2)"
}
before=$(shipping)
while IFS='|' read -r what state pattern login sql; do
  refused "$what" "$state" "$pattern" "$login" "$sql"
  kiv_expect "$what: the shipment as it was" "$before" "$(shipping)"
done <<CASES
shipment line of 0.0001 by a statement|42501|permission denied for table spec_out OR только экраны отгрузки|sevastova|insert into stk_stocks.spec_out (id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, id_stock, id_ral) values (14, 2, 0.0001, $price3, 0, 2, 6, 6)
counter set by hand|42501|permission denied for table app_spec_ship|sevastova|update mnf_app.app_spec_ship set shipped=15 where id_app_doc=2 and id_ii=14 and id_ral=6
counter made by hand|42501|permission denied for table app_spec_ship|zubkova|insert into mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt, shipped) values (3, 14, 6, 0, 0)
posted line to shipment by a statement|42501 OR KV001|permission denied for table app_spec OR в состоянии «Готово» не переводится в «Отгрузка» вручную|sevastova|update mnf_app.app_spec set state=4 where id=3
open shipment line shipped by a statement|42501|permission denied for table spec_out OR только экраны отгрузки|sevastova|update stk_stocks.spec_out set so_state=1 where id=15
open shipment line's quantity|42501|permission denied for table spec_out OR только экраны отгрузки|zubkova|update stk_stocks.spec_out set cnt_gds=0.0001 where id=15
open shipment line deleted by a statement|42501|permission denied for table spec_out OR только экраны отгрузки|zubkova|delete from stk_stocks.spec_out where id=15
shipment request closed by a statement|42501|permission denied for table stock_out|sevastova|update stk_stocks.stock_out set state=1 where id=2
shipment request made shipped|42501|permission denied for table stock_out|sevastova|insert into stk_stocks.stock_out (id_person, id_jur_pers, date_out, state) values (12, 6, current_date, 1)
more than ordered|KV001|больше потребности: к отгрузке осталось 15|sevastova|$add, 16, $price3)
nothing at all|KV001|Количество должно быть больше нуля|sevastova|$add, 0.00004, $price3)
a quantity that is no number|KV001|Количество.*не число|sevastova|$add, 'NaN', $price3)
at a price the request does not have|KV001|Цена этой продукции в заявке № 2 другая|sevastova|$add, 1, $price3 + 1)
from a warehouse without it|KV001|Недостаточно ресурсов|sevastova|SELECT stk_stocks.shipment_line_add(2, 2, 14, 6, 5, 1, $price3)
into a shipped shipment request|KV001|уже отгружена|sevastova|SELECT stk_stocks.shipment_line_add(1, 2, 14, 6, 6, 1, $price3)
a product the request does not order|KV001|нет этой продукции к отгрузке|sevastova|SELECT stk_stocks.shipment_line_add(2, 3, 14, 6, 6, 1, $price3)
by the read-only login|42501|permission denied for function shipment_line_add|econom|$add, 1, $price3)
shipped by the read-only login|42501|permission denied for function shipment_line_ship|econom|select stk_stocks.shipment_line_ship(15, false)
deleted by the read-only login|42501|permission denied for function shipment_line_delete|econom|select stk_stocks.shipment_line_delete(15)
a counter made by the read-only login|42501|permission denied for function open_ship_counter|econom|select mnf_app.open_ship_counter(3)
an item's row held by the read-only login|42501|permission denied for function kiv_lock_cost_price|econom|select public.kiv_lock_cost_price(13)
a shipped line deleted|KV001|уже отгружена: она не удалена|sevastova|select stk_stocks.shipment_line_delete(14)
an issue line shipped|KV001|строка отпуска в производство, а не отгрузки|sevastova|select stk_stocks.shipment_line_ship(13, false)
an issue line's paint written off by the shipment's write-off|42501|permission denied for function hold_write_off|sevastova|select * from stk_stocks.hold_write_off(13, null)
a shipment line's reserve given up by the issue's hold|42501 OR KV001|permission denied for function hold_release OR строка отгрузки: её резерв меняют только|sevastova|select stk_stocks.hold_release(15, null)
a shipment line's reserve moved by the issue's hold|KV001|строка отгрузки: её резерв меняют только|zubkova|select stk_stocks.hold_move(15, 5)
a shipment line reserved again by the issue's hold|42501 OR KV001|permission denied for function hold_reserve OR строка отгрузки: её резерв меняют только|zubkova|select * from stk_stocks.hold_reserve(15, 1, null, false)
CASES
# Through the functions, as the warehouse's login: 5 and 10 on lines take the line to «Отгрузка»; shipping
# the 5 while the 10 wait ships nothing of the rest, so it stays there; a line deleted gives its reserve and
# its count back; once all 15 left, «Отгружено».
first=$(kiv_as sevastova -c "$add, 5, $price3)")
# Two users take the last 10 at once: the second waits for the first and is refused, nothing written.
kiv_hold zubkova "$add, 10, $price3);"
refused_beside_held "the last 10 taken twice at once" KV001 "больше потребности: к отгрузке осталось 0" sevastova \
  "$add, 10, $price3)"
second=$(q "SELECT max(id) FROM stk_stocks.spec_out WHERE id_stock_out = 2 AND cnt_gds = 10")
kiv_expect "15 on two shipment lines: «Отгрузка», all counted and reserved" "4/15.0000/15.000000:15.000000/3" "$(shipping)"
refused "all of it on lines, «Отгружено» by a statement before anything left" "42501 OR KV001" \
  "permission denied for table app_spec OR в состоянии «Отгрузка» не переводится в «Отгружено» вручную" zubkova "update mnf_app.app_spec set state=5 where id=3"
kiv_expect_ok "the 5 shipped" sevastova "select stk_stocks.shipment_line_ship($first, true)"
kiv_expect "the 5 gone, the 10 still on a line: still «Отгрузка»" "4/15.0000/10.000000:10.000000/3" "$(shipping)"
kiv_expect_ok "the 10 deleted" zubkova "select stk_stocks.shipment_line_delete($second)"
kiv_expect "its reserve and count given back" "4/5.0000/10.000000:0.000000/2" "$(shipping)"
third=$(kiv_as sevastova -c "$add, 10, $price3)")
kiv_expect_ok "the last 10 shipped" zubkova "select stk_stocks.shipment_line_ship($third, false)"
kiv_expect "all 15 shipped: «Отгружено»" "5/15.0000/0.000000:0.000000/3" "$(shipping)"

# Two users mark line 4 for posting at once: the second waits and is refused; the labour cost is the
# records' (30 x 8), whatever either saw.
kiv_hold zubkova "SELECT mnf_app.mark_line_posting(4, true);"
refused_beside_held "line 4 marked twice at once" KV001 "уже отметил к оприходованию другой пользователь" vesnovskaya \
  "SELECT mnf_app.mark_line_posting(4, true)"
kiv_expect "line 4 marked once, at its records' labour cost" "1/240.0000" \
  "$(q "SELECT accept_stock || '/' || job_price FROM mnf_app.app_spec WHERE id = 4")"

# Two sessions. A finished-goods receipt is deleted while another user posts a line into it: the
# delete waits for the posting and is refused; the line and the stock it added stay together.
# (A line of its own, made and marked, with a record of its last step: line 4's stay open for the checks
# below.)
made=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, state, accept_stock, job_price)
          VALUES (2, 14, 6, 11, 5, 5, 3, 1, 100) RETURNING id" | head -1)
q "INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, cnt, done, orderby) VALUES ($made, 3, 10008, 5, 5, 1), ($made, 3, 10010, 5, 5, 2);
   INSERT INTO accounts_dep.smena (data, w_id, i_id, o_id, kol_vo, id_doc, id_doc_item) VALUES (current_date, 9, 14, 10010, 5, 2, $made)" >/dev/null
goods="(SELECT coalesce(sum(count), 0) FROM stk_stocks.stock WHERE id_stock = 6 AND id_ii = 14 AND id_ral = 6)"
was=$(q "SELECT $goods")
kiv_hold sevastova "SELECT stk_stocks.post_line($made, 4);"
refused_beside_held "receipt deleted while posted into" KV001 "есть принятые строки спецификации" sevastova \
  "select stk_stocks.receipt_order_delete(id, date_in, id_jur_pers::integer, id_department) from stk_stocks.stock_in where id=4"
kiv_expect "the posted line and its stock stay" "1/5.000000" \
  "$(q "SELECT (SELECT count(*) FROM stk_stocks.spec_in WHERE id_stock_in = 4) || '/' || ($goods - $was)")"

# A shift record is deleted while another user accepts it: the delete waits and is refused.
record=53
kiv_hold vesnovskaya "SELECT accounts_dep.smena__accept_row_hwo($record);"
refused_beside_held "record deleted while accepted" KV001 "принята мастером: удалить её нельзя" sys \
  "select accounts_dep.shift_record_delete($record)"
kiv_expect "the accepted record keeps its materials" "ok/1" \
  "$(q "SELECT ok || '/' || (SELECT count(*) FROM accounts_dep.smena_gds_use WHERE id_smena = $record) FROM accounts_dep.smena WHERE id = $record")"

# Request 5's line group of product 12 in colour 7 (line 8, 6 pieces) is deleted while another user
# issues 2 of them: the issue splits a line off and reserves its 8 blanks and 2.4 of paint. The delete,
# looking at the group under its lock as the lines screen does, must not take the split line from under its
# issue. (As the superuser: no login may lock a request line for update any more.)
kiv_hold sevastova "SELECT mnf_app.reserve_line(8, 2, 6, 5, 4);"
kiv_beside_held "group deleted while a line is split off" postgres "BEGIN;
  SELECT coalesce(max(t.state), 0) FROM (SELECT state FROM mnf_app.app_spec
    WHERE id_ii = 12 AND id_ral = 7 AND id_app_doc = 5 ORDER BY id FOR UPDATE) t;
  DELETE FROM mnf_app.app_spec WHERE id_ii = 12 AND id_ral = 7 AND id_app_doc = 5; COMMIT;"
kiv_expect "the split line, its issue lines and its reserve stay together" "2/10.4000/8.000000" \
  "$(q "SELECT count(*) || '/' || sum(so.cnt_gds) || '/' || (SELECT reserve FROM stk_stocks.stock WHERE id = 9)
        FROM stk_stocks.spec_out so JOIN mnf_app.app_spec l ON l.id = so.id_app_spec WHERE l.id_app_doc = 5")"

# A department is saved under a parent that another user deletes meanwhile, in either order (two
# new departments that nothing refers to yet).
q "INSERT INTO cmn_department.department (id, s_caption, id_parent) VALUES (90, 'Касса', 1), (91, 'Склад упаковки', 2)" >/dev/null
kiv_hold sys "DELETE FROM cmn_department.department WHERE id = 90;"
refused_beside_held "saved under a parent being deleted" 23503 "department_id_parent_fkey" sys \
  "insert into cmn_department.department (s_caption, id_parent) values ('Окно кассы', 90)"
kiv_hold sys "INSERT INTO cmn_department.department (s_caption, id_parent) VALUES ('Стеллаж', 91);"
refused_beside_held "parent deleted while a child is saved" 23503 "department_id_parent_fkey" sys "delete from cmn_department.department where id=91"
kiv_expect "no row points at nothing" "0/0/0" "$(orphans)"

# A master's own call of the acceptance on a record whose step's material is not recorded (record 1003's 4
# pieces of a step using 0.5 bolts a piece) is refused and writes nothing off. The journal's login records the
# material only through its function, checked against the record's pieces and norm; then the same call
# accepts the record and its bolts leave the stock once, as the log says.
q "UPDATE mnf_operation.operation SET id_gds_from = 4, f_qty_from = 0.5 WHERE id = 10012" >/dev/null
bolts="(SELECT sum(count) FROM stk_stocks.stock WHERE id_ii = 4)"
was=$(q "SELECT $bolts")
moved=$(q "SELECT max(id) FROM stk_stocks.stk_move")
while IFS='|' read -r what pattern login sql; do
  refused "$what" KV001 "$pattern" "$login" "$sql"
done <<CASES
accepted by a master's own call without its material|Не заведен расход ТМЦ! Запись журнала смен № 1003 не принята|zubkova|select accounts_dep.smena__accept_row_hwo(1003)
material over the record's norm|больше её нормы|milena|select accounts_dep.smena_record_material(1003, 4, 2.5, 4, 0)
material proposed for other pieces than the record's|теперь 4 шт., а расход предложен для 3 шт.|milena|select accounts_dep.smena_record_material(1003, 4, 1.5, 3, 0)
material recorded meanwhile by another user|записал другой пользователь|milena|select accounts_dep.smena_record_material(1003, 4, 1, 4, 1)
material the record does not use|не расходуется|milena|select accounts_dep.smena_record_material(1003, 2, 1, 4, 0)
CASES
kiv_expect_ok "the norm recorded" milena "select accounts_dep.smena_record_material(1003, 4, 2, 4, 0)"
kiv_expect_ok "then accepted by the master's own call" zubkova "select accounts_dep.smena__accept_row_hwo(1003)"
kiv_expect "its bolts left the stock once, as logged" "ok 2.000000 2.000000" \
  "$(q "SELECT ok || ' ' || ($was - $bolts) || ' ' || -(SELECT sum(cnt) FROM stk_stocks.stk_move WHERE id > $moved AND id_ii = 4)
        FROM accounts_dep.smena WHERE id = 1003")"
q "UPDATE mnf_operation.operation SET id_gds_from = NULL, f_qty_from = NULL WHERE id = 10012" >/dev/null

# A shift record saved by the shift group writes off what it uses, and its delete gives back exactly that; a
# record the demo data seeded gives back what its day's save took (5 blanks of line 4's issue line). The
# books: every stock row and every open issue line's hold. A line of product 15 at its first step, with no
# issue line, and line 7 at its painting step, with its paint held.
books() {
  q "SELECT (SELECT string_agg(id || ':' || count || '/' || reserve, ' ' ORDER BY id) FROM stk_stocks.stock)
         || ' | ' || (SELECT string_agg(id || ':' || held, ' ' ORDER BY id) FROM stk_stocks.spec_out)"
}
save() {
  echo "SELECT accounts_dep.shift_record_save($1, $2, $3, current_date, 1, $4, 0, 0, NULL, NULL, NULL, NULL)"
}
fresh=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state) VALUES (3, 15, 0, 1, 1000000, 2)
           RETURNING id" | head -1)
q "INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, cnt, done, orderby)
     SELECT $fresh, tp_id, operation_id, 1000000, 0, orderby FROM mnf_proc_tech.tp_operation WHERE app_spec_id = 6;
   UPDATE mnf_app.app_spec SET state = 2 WHERE id = 7;
   INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, cnt, done, orderby)
     VALUES (7, 2, 10005, 12, 12, 1), (7, 2, 10006, 12, 0, 2)" >/dev/null
before=$(books)
while IFS='|' read -r what line operation pieces item taken; do
  was=$(q "SELECT sum(count) FROM stk_stocks.stock WHERE id_ii = $item")
  record=$(kiv_as milena -c "$(save "$line" "$operation" 1 "$pieces")" | head -1)
  kiv_expect "$what: written off on its save" "$taken" \
    "$(q "SELECT $was - sum(count) FROM stk_stocks.stock WHERE id_ii = $item")"
  kiv_expect_ok "$what: deleted" milena "SELECT accounts_dep.shift_record_delete($record)"
  kiv_expect "$what: the books as before" "$before" "$(books)"
done <<CASES
first step drawing free stock|$fresh|10011|2|1|0.700000
painting drawing the line's own hold|7|10006|3|5|1.200000
CASES
# Divided between a brigade of three, a record's 0.35 of blank leaves each member a third cut to the last
# 0.000001 and the worker the rest; the three deleted give back the 0.35 exactly, not three rounded thirds.
record=$(kiv_as milena -c "$(save "$fresh" 10011 7 1)" | head -1)
kiv_expect_ok "brigade divided" milena "SELECT accounts_dep.brigade_add($record, 8), accounts_dep.brigade_add($record, 9);
  SELECT accounts_dep.divide_between_person($record)"
kiv_expect "the brigade's shares of the blank" "0.116666 0.116666 0.116668" \
  "$(q "SELECT string_agg(w.qty::text, ' ' ORDER BY w.qty) FROM accounts_dep.smena_write_off w
        JOIN accounts_dep.smena s ON s.id = w.id_smena WHERE s.id >= $record")"
# Each share is a use of its member's record, written off already: the save and the split write it.
kiv_expect "each member's share is his record's use, written off" "0.116666 0.116666 0.116668" \
  "$(q "SELECT string_agg(u.f_qty_use::numeric::text, ' ' ORDER BY u.f_qty_use) FROM accounts_dep.smena_gds_use u
        JOIN accounts_dep.smena s ON s.id = u.id_smena WHERE s.id >= $record AND u.b_taken")"
kiv_expect_ok "brigade's records deleted" milena \
  "SELECT count(accounts_dep.shift_record_delete(id)) FROM accounts_dep.smena WHERE id >= $record"
kiv_expect "the brigade gave back the whole" "$before" "$(books)"
# A recorded use too small to share: 0.000002 of bolts on a record of one piece divided among four leaves
# the members nothing of it (rounded quarters would hold 0.000003 in all) and the worker the whole.
record=$(kiv_as milena -c "$(save 6 10012 7 1)" | head -1)
q "INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) VALUES ($record, 4, 0.000002)" >/dev/null
kiv_expect_ok "a tiny use recorded, the brigade divided" milena "
  SELECT accounts_dep.brigade_add($record, 8), accounts_dep.brigade_add($record, 9), accounts_dep.brigade_add($record, 11);
  SELECT accounts_dep.divide_between_person($record)"
kiv_expect "the tiny use kept whole by the worker" "4 0.000002 7:0.000002" \
  "$(q "SELECT count(DISTINCT s.id) || ' ' || sum(u.f_qty_use::numeric) || ' ' ||
               string_agg(s.w_id || ':' || u.f_qty_use::numeric, ' ' ORDER BY s.w_id)
        FROM accounts_dep.smena s LEFT JOIN accounts_dep.smena_gds_use u ON u.id_smena = s.id WHERE s.id >= $record")"
kiv_expect_ok "its records deleted" milena \
  "SELECT count(accounts_dep.shift_record_delete(id)) FROM accounts_dep.smena WHERE id >= $record"
refused "more than the stock holds" 23514 "не хватает ТМЦ" milena "$(save "$fresh" 10011 1 100000)"
kiv_expect "the refused record wrote nothing" "$before" "$(books)"
# Given back, the hold is line 4's own again: a record of another line of the same request, product and
# colour saved in the same transaction takes its 5 blanks from free stock, not from that hold.
sibling=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state) VALUES (2, 13, 7, 10, 5, 2)
             RETURNING id" | head -1)
q "INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, cnt, done, orderby)
   VALUES ($sibling, 2, 10005, 5, 0, 1)" >/dev/null
was=$(q "SELECT sum(count) || '/' || sum(reserve) FROM stk_stocks.stock WHERE id_ii = 10")
kiv_expect_ok "seeded record deleted, another line's saved" milena "BEGIN;
  SELECT accounts_dep.shift_record_delete(31);
  $(save "$sibling" 10005 1 5);
  COMMIT"
kiv_expect "the seeded record's blanks back to its line's hold, the other line's from free stock" \
  "$was 0.000000/5.000000 5.000000" \
  "$was $(q "SELECT sum(count) - ${was%/*} || '/' || sum(reserve) - ${was#*/} || ' ' ||
                (SELECT held FROM stk_stocks.spec_out WHERE id_app_spec = 4 AND id_gds = 10)
              FROM stk_stocks.stock WHERE id_ii = 10")"
# A route renumbered while a first-step save of its line runs: the save decides the first step under the
# route's locks. Renumbered first (the order kept), the save waits and writes its blank off; renumbered so
# that its step is no longer the line's current one, it waits and is refused, writing nothing; saved first,
# the renumbering waits for it. Line $fresh (product 15, blank 1 at 0.35 a piece) at its first step. (No login
# writes a route: the owner's scripts renumber it.)
blank_taken() {
  q "SELECT coalesce(sum(w.qty), 0) FROM accounts_dep.smena_write_off w JOIN accounts_dep.smena s ON s.id = w.id_smena
     WHERE s.id_doc_item = $fresh AND w.id_item = 1"
}
renumber() {
  echo "UPDATE mnf_proc_tech.tp_operation SET orderby = CASE WHEN operation_id = 10011 THEN $1 ELSE $2 END
        WHERE app_spec_id = $fresh"
}
before=$(books)
kiv_hold postgres "$(renumber 10 20);"
kiv_beside_held "a first-step save beside a renumbering" milena "$(save "$fresh" 10011 1 2)"
kiv_expect "the save waited and wrote its blank off" "0/0.700000" "$KIV_BESIDE_STATUS/$(blank_taken)"
kiv_hold postgres "$(renumber 30 10);"
refused_beside_held "a save of a step renumbered away" KV001 "этап уже выполнен" milena "$(save "$fresh" 10011 1 2)"
kiv_expect "nothing more written off" "0.700000" "$(blank_taken)"
q "$(renumber 1 2)" >/dev/null
kiv_hold milena "$(save "$fresh" 10011 1 2);"
kiv_beside_held "a renumbering beside a first-step save" postgres "$(renumber 10 20)"
kiv_expect "the renumbering waited, the save wrote its blank off" "0/1.400000" "$KIV_BESIDE_STATUS/$(blank_taken)"
kiv_expect_ok "the saves deleted" milena \
  "SELECT count(accounts_dep.shift_record_delete(id)) FROM accounts_dep.smena WHERE id_doc_item = $fresh"
kiv_expect "the books as before" "$before" "$(books)"
# A split that would take a member past 24 hours in his day is refused naming him, the record whole and
# its brigade listed. A member added before the master's acceptance goes with it: no brigade is left on an
# accepted record, and "Выход" after it has nothing to drop.
split=$(q "INSERT INTO accounts_dep.smena (data, w_id, i_id, o_id, kol_vo, time, id_doc, id_doc_item)
             SELECT (SELECT max(data) FROM accounts_dep.smena), 7, l.id_ii, 10012, 2, 8, l.id_app_doc, l.id
             FROM mnf_app.app_spec l WHERE l.id = 6 RETURNING id" | head -1)
day=$(q "SELECT data FROM accounts_dep.smena WHERE id = $split")
q "INSERT INTO accounts_dep.fatigue (id_p, id_o, d_date, cnt, id_nom) VALUES (10, 7777, '$day', 17, 5)" >/dev/null
kiv_expect_ok "a member listed" milena "SELECT accounts_dep.brigade_add($split, 10)"
refused "a split past a member's day" KV001 \
  "№ $split сохранена, но между членами бригады не разделена: у работника $(q "SELECT s_caption FROM cmn_contractor.person WHERE id = 10") за .* уже записано 17 ч, с этими 8 ч получится 25 ч, больше 24 часов в сутках" \
  milena "SELECT accounts_dep.divide_between_person($split)"
brigade() {
  q "SELECT (SELECT count(*) FROM accounts_dep.smena WHERE w_id = 10 AND data = '$day') || ' ' ||
            (SELECT count(*) FROM accounts_dep.person_temp WHERE id_smena = $split)"
}
kiv_expect "no copy, the brigade listed" "0 1" "$(brigade)"
kiv_expect_ok "the record accepted" zubkova "SELECT accounts_dep.smena__accept_row_hwo($split)"
kiv_expect "the accepted record's brigade dropped" "0 0" "$(brigade)"
kiv_expect "\"Выход\" after it drops nothing" "0" "$(kiv_as milena -A -t -c "SELECT accounts_dep.brigade_clear($split)")"

# A new record's save takes from the database what it knows, whatever its caller sends: the step's price, a
# shift of the journal's four, a worker the personnel list offers (14 is no employee, $stray has no
# position), the pieces at the record's six places, and no excess while another line of the product is in
# production. Line 5 (product 12, blank 9) at its second step, operation 10002 at 12.00.
need=$(q "SELECT cnt - done FROM mnf_app.app_spec WHERE id = 5")
stray=$(q "INSERT INTO cmn_contractor.person (s_caption) VALUES ('Гость') RETURNING id" | head -1)
S="SELECT accounts_dep.shift_record_save(5, 10002"
written() {
  q "SELECT count(*) || '/' || (SELECT done FROM mnf_app.app_spec WHERE id = 5) || '/' ||
            (SELECT count(*) FROM mnf_app.app_spec) FROM accounts_dep.smena"
}
was=$(written)
while IFS='|' read -r what state pattern login sql; do
  refused "$what" "$state" "$pattern" "$login" "$sql"
done <<CASES
a price not the step's|KV001|Цена операции — 12, а не 9999,5|milena|$S, 9, current_date, 1, 1, 0, 1, 9999.5, NULL, NULL, NULL)
a price not a number|KV001|Цена операции — 12, а не не число|milena|$S, 9, current_date, 1, 1, 0, 1, 'NaN', NULL, NULL, NULL)
a price below nothing|KV001|Цена операции — 12, а не -1000000|milena|$S, 9, current_date, 1, 1, 0, 1, -1000000, NULL, NULL, NULL)
shift 7|KV001|с 1-й по 4-ю .*указана 7\.|milena|$S, 9, current_date, 7, 1, 0, 1, NULL, NULL, NULL, NULL)
shift 99|KV001|указана 99\.|milena|$S, 9, current_date, 99, 1, 0, 1, NULL, NULL, NULL, NULL)
shift -1|KV001|указана -1\.|milena|$S, 9, current_date, -1, 1, 0, 1, NULL, NULL, NULL, NULL)
a worker who is no employee|KV001|«Фёдоров Виктор Ильич» \(№ 14\) не числится.*: запись не сохранена|milena|$S, 14, current_date, 1, 1, 0, 1, NULL, NULL, NULL, NULL)
a person with no position|KV001|«Гость» \(№ $stray\) не числится|milena|$S, $stray, current_date, 1, 1, 0, 1, NULL, NULL, NULL, NULL)
pieces that round to nothing|KV001|Поле «Кол-во»: количество должно быть больше нуля|milena|$S, 9, current_date, 1, 0.0000004, 0, 1, NULL, NULL, NULL, NULL)
pieces not a number|KV001|Поле «Кол-во»: здесь нужно число|milena|$S, 9, current_date, 1, 'NaN', 0, 1, NULL, NULL, NULL, NULL)
pieces infinite|KV001|Поле «Кол-во»: здесь нужно число|milena|$S, 9, current_date, 1, 'Infinity', 0, 1, NULL, NULL, NULL, NULL)
pieces past every column|KV001|Поле «Кол-во»: число 100000000000000000000 слишком велико|milena|$S, 9, current_date, 1, 1e20, 0, 1, NULL, $need, 5, 4)
defects past the pieces|KV001|Поле «Брак»: брака 2 при изготовленных 1|milena|$S, 9, current_date, 1, 1, 2, 1, NULL, NULL, NULL, NULL)
an edit to a worker who is no employee|KV001|не числится.*: запись журнала смен № 1002 не изменена|milena|select accounts_dep.smena_edit(1002, 14, 8, 1, current_date)
a brigade member who is no employee|KV001|«Гость» \(№ $stray\) не числится.*: в бригаду он не добавлен|milena|select accounts_dep.brigade_add(1002, $stray)
a forged price by a login that enters no records|42501|permission denied for function shift_record_save|vesnovskaya|$S, 9, current_date, 1, 1, 0, 1, 9999.5, NULL, NULL, NULL)
CASES
kiv_expect "the refused saves wrote nothing" "$was" "$(written)"
# 0.0000004 past the need is the need at the record's places: saved at the step's price, no excess asked.
record=$(kiv_as milena -c "$S, 9, current_date, 1, $need + 0.0000004, 0, 1, NULL, NULL, NULL, NULL)" | head -1)
kiv_expect "a rounding past the need saved as the need" "$need/0/12.0000" \
  "$(q "SELECT kol_vo || '/' || (SELECT count(*) FROM accounts_dep.smena_surplus WHERE id_smena = $record) || '/' || cena
        FROM accounts_dep.smena WHERE id = $record")"
kiv_expect_ok "that record deleted" milena "SELECT accounts_dep.shift_record_delete($record)"
# An excess beside another line of product 12 in production is refused; so is one whose save meets that
# line's release into production, which it waits for.
# The line reserved and released in one transaction, never at the warehouse's stage for the save to see,
# meets the save at the product's lock all the same.
other=$(q "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state) VALUES (3, 12, 6, 9, 4, 2)
           RETURNING id" | head -1)
excess="$S, 9, current_date, 1, $need + 1, 0, 1, NULL, $need, 5, 4)"
refused "an excess beside a line of the product in production" KV001 "есть невыполненные заявки" milena "$excess"
q "UPDATE mnf_app.app_spec SET state = 0 WHERE id = $other" >/dev/null
kiv_hold sevastova "SELECT mnf_app.reserve_line($other, NULL, 4, 5, 4);
  SELECT mnf_app.release_issue_line((SELECT min(id) FROM stk_stocks.spec_out WHERE id_app_spec = $other), NULL, true);"
refused_beside_held "an excess beside a line reserved and released meanwhile" KV001 "есть невыполненные заявки" milena "$excess"
kiv_expect "that line went into production" "2" "$(q "SELECT state FROM mnf_app.app_spec WHERE id = $other")"
# Reserved before, its release alone (which locks no material) meets the save at the product's lock.
q "SET session_replication_role = replica;
   UPDATE mnf_app.app_spec SET state = 1 WHERE id = $other; DELETE FROM mnf_proc_tech.tp_operation WHERE app_spec_id = $other;
   UPDATE stk_stocks.spec_out SET accept = false WHERE id_app_spec = $other" >/dev/null
kiv_hold sevastova "SELECT mnf_app.release_issue_line((SELECT min(id) FROM stk_stocks.spec_out WHERE id_app_spec = $other), NULL, true);"
refused_beside_held "an excess beside a reserved line released meanwhile" KV001 "есть невыполненные заявки" milena "$excess"
q "SET session_replication_role = replica;
   SELECT count(*) FROM stk_stocks.spec_out l, stk_stocks.hold_take(l.id, NULL, false) t WHERE l.id_app_spec = $other;
   DELETE FROM stk_stocks.spec_out WHERE id_app_spec = $other;
   DELETE FROM mnf_proc_tech.tp_operation WHERE app_spec_id = $other;
   DELETE FROM mnf_app.app_spec WHERE id = $other" >/dev/null
kiv_expect "the refused excesses wrote nothing" "$was" "$(written)"
# Blanks for pieces are their product rounded once, for the surplus line's issue as for the write-off: the
# 10 pieces past the need are issued what their save writes off, nothing taken from free stock, nothing
# left held.
for massa in 0.12344 0.12346; do
  q "UPDATE cmn_inventory_items.inventory_items SET massa = $massa WHERE id = 12" >/dev/null
  record=$(kiv_as milena -c "$S, 9, current_date, 1, $need + 10, 0, 1, NULL, $need, 5, 4)" | head -1)
  kiv_expect "blanks of 10 pieces at $massa: issued, written off, off free stock, held" \
    "$(q "SELECT trim_scale(round($massa * 10, 4))") $(q "SELECT trim_scale(round($massa * 10, 4))") 0 0" \
    "$(q "SELECT trim_scale(so.cnt_gds) || ' ' ||
                 (SELECT trim_scale(sum(w.qty)) FROM accounts_dep.smena_write_off w
                  WHERE w.id_smena = $record AND w.id_item = 9 AND w.id_line = x.id_line) || ' ' ||
                 (SELECT trim_scale(coalesce(sum(w.qty), 0)) FROM accounts_dep.smena_write_off w
                  WHERE w.id_smena = $record AND w.id_item = 9 AND NOT w.from_hold) || ' ' || trim_scale(so.held)
          FROM accounts_dep.smena_surplus x JOIN stk_stocks.spec_out so ON so.id_app_spec = x.id_line AND so.id_gds = 9
          WHERE x.id_smena = $record")"
  kiv_expect_ok "the excess record at $massa deleted" milena "SELECT accounts_dep.shift_record_delete($record)"
done
kiv_done
