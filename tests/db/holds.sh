#!/usr/bin/env bash
# What a posting accepts and what a line holds, against a login of the working group that may not accept
# shift records ("any other login"): a line's records are accepted only by the posting, which marks the
# line posted in the same call, and no statement takes the mark back; the posting takes in what the
# records of the line's last step made; a hold stays in its row's warehouse, item and colour and with its
# own request line, whose blank and colour no login's statement changes; a line put back in production
# loses its mark for posting; a surplus line names its origin only as the shift save's excess makes it,
# and a record that drew on one since posted gives back free what it took.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database holds
q() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }
other="kivt_holder_$$"
kiv_psql -d postgres -c "CREATE ROLE $other LOGIN PASSWORD 'holder-pw' IN ROLE kiv_user" >/dev/null
trap 'kiv_cleanup; kiv_psql -d postgres -c "DROP ROLE IF EXISTS $other" >/dev/null 2>&1' EXIT
as_other() { KIV_PASSWORD=holder-pw kiv_as "$other" "$@"; }

# refused DESCRIPTION PATTERN LOGIN SQL: the statements, run in one transaction, fail with a message
# matching PATTERN.
refused() {
  local output
  if output=$(if [ "$3" = "$other" ]; then as_other -1 -c "$4"; else kiv_as "$3" -1 -c "$4"; fi 2>&1); then
    kiv_fail "$1: succeeded"
  elif [[ "$output" =~ $2 ]]; then
    kiv_pass
  else
    kiv_fail "$1: [$output] does not match '$2'"
  fi
}

# Line 4 of request 2: 30 pieces made to be posted into warehouse 6's order 4, its 18 shift records open.
line4() {
  q "SELECT l.accept_stock || '/' || coalesce(l.id_stock_in, 0) || '/' || l.job_price || '/' ||
            (SELECT count(*) FROM accounts_dep.smena s WHERE s.id_doc_item = 4 AND s.ok = 'ok') || '/' ||
            (SELECT count(*) FROM stk_stocks.spec_in si WHERE si.id_app_spec = 4)
     FROM mnf_app.app_spec l WHERE l.id = 4"
}
mark="SELECT mnf_app.mark_line_posting(4, true)"
receipt="INSERT INTO stk_stocks.spec_in(id_gds, id_stock_in, id_msm, cnt_gds, price, id_app_spec, accept) SELECT l.id_ii, 4, 4, l.done, (l.job_price + l.gds_price)::t_money, l.id, true FROM mnf_app.app_spec l WHERE l.id=4"
# A line marked for posting whose finishing record is deleted, as the journal deletes it, is back in
# production: its mark and the labour cost fixed with it go; it is marked again once a record of its last
# step finishes it again.
state4() {
  q "SELECT state || '/' || accept_stock || '/' || job_price FROM mnf_app.app_spec WHERE id = 4"
}
kiv_expect_ok "line 4 marked" zubkova "$mark"
finishing=$(q "SELECT s.id FROM accounts_dep.smena s JOIN mnf_proc_tech.tp_operation t
                 ON t.app_spec_id = s.id_doc_item AND t.operation_id = s.o_id
               WHERE s.id_doc_item = 4 ORDER BY t.orderby DESC, s.id LIMIT 1")
finish=$(q "SELECT 'SELECT accounts_dep.shift_record_save(4, ' || o_id || ', ' || w_id || ', current_date, 1, ' || kol_vo
                  || ', 0, 0, NULL, NULL, NULL, NULL)' FROM accounts_dep.smena WHERE id = $finishing")
kiv_expect_ok "its finishing record deleted" milena "SELECT accounts_dep.shift_record_delete($finishing)"
kiv_expect "line 4 back in production, unmarked" "2/0/0.0000" "$(state4)"
refused "finished by a statement" "не переводится в «Готово» вручную|permission denied for table app_spec" milena "UPDATE mnf_app.app_spec SET state=3 WHERE id=4"
kiv_expect_ok "finished again by a record of its last step" milena "$finish"
kiv_expect_ok "and marked again" zubkova "$mark"
kiv_expect "line 4 marked for posting" "3/1/240.0000" "$(state4)"
kiv_expect "its work cleared, it is back in production, unmarked (rolled back)" "2/0/0.0000" \
  "$(kiv_as milena -c "BEGIN" -c "SELECT mnf_app.clear_line_work(4, NULL)" \
       -c "SELECT state || '/' || accept_stock || '/' || job_price FROM mnf_app.app_spec WHERE id = 4" -c "ROLLBACK" | tail -1)"

was=$(line4)
kiv_expect "line 4 marked, its 18 records open" "1/0/240.0000/0/0" "$was"

# The mark and the labour cost are the server's: the highest rate recorded for the product in the request
# (8) times the 30 ordered. No login writes them, nor the product's cost price, by a statement of its own.
while IFS='|' read -r what pattern login sql; do
  refused "$what" "$pattern" "$login" "$sql"
  kiv_expect "$what: line 4 as it was" "$was" "$(line4)"
done <<CASES
labour cost forged by a statement|permission denied for table app_spec|zubkova|UPDATE mnf_app.app_spec SET job_price=999999 WHERE id=4
mark taken off by a statement|permission denied for table app_spec|$other|UPDATE mnf_app.app_spec SET accept_stock=0, job_price=0 WHERE id=4
a code no screen uses|permission denied for table app_spec|zubkova|UPDATE mnf_app.app_spec SET accept_stock=7 WHERE id=4
product's cost price forged|permission denied for table inventory_items|zubkova|UPDATE cmn_inventory_items.inventory_items SET cost_price=34167.3 WHERE id=13
marked again meanwhile|уже отметил к оприходованию другой пользователь|zubkova|$mark
a line in production marked|Строка заявки № 5 ещё не изготовлена|zubkova|SELECT mnf_app.mark_line_posting(5, true)
marked by the read-only login|permission denied for function mark_line_posting|econom|SELECT mnf_app.mark_line_posting(4, false)
CASES
kiv_expect "the mark takes only the screens' codes, whoever writes" "app_spec_accept_stock_code" \
  "$(q "UPDATE mnf_app.app_spec SET accept_stock=7 WHERE id=4" 2>&1 | grep -o app_spec_accept_stock_code | head -1)"
kiv_expect "unmarked by the working login: no labour cost" "0/0.0000" \
  "$(kiv_as zubkova -c "SELECT mnf_app.mark_line_posting(4, false)" -c "SELECT accept_stock || '/' || job_price FROM mnf_app.app_spec WHERE id=4" | tail -1)"
kiv_expect_ok "marked again" zubkova "$mark"

# The fakes of a login that may post but not accept: each in one transaction, each refused whole. A
# receipt line of the line written by hand stands for nothing: the posting writes its own.
while IFS='|' read -r what pattern sql; do
  refused "$what" "$pattern" "$other" "$sql"
  kiv_expect "$what: line 4 as it was" "$was" "$(line4)"
done <<CASES
records accepted without a posting|permission denied for function smena__accept_line|SELECT accounts_dep.smena__accept_line(4)
line marked posted by a statement|permission denied for table app_spec|UPDATE mnf_app.app_spec SET accept_stock=2 WHERE id=4
line put into an order by a statement|permission denied for table app_spec|UPDATE mnf_app.app_spec SET id_stock_in=4 WHERE id=4
posted, then the mark taken back|уже оприходована: отметка не изменена|SELECT stk_stocks.post_line(4, 4); SELECT mnf_app.mark_line_posting(4, false)
posted, then the line's records opened again|permission denied for table smena|SELECT stk_stocks.post_line(4, 4); UPDATE accounts_dep.smena SET ok='no' WHERE id_doc_item=4
posting a line not marked|не отмечена к оприходованию|SELECT mnf_app.mark_line_posting(4, false); SELECT stk_stocks.post_line(4, 4)
posting into an order that is not there|ордер № 999 не найден|SELECT stk_stocks.post_line(4, 999)
its receipt line written by hand, then posted|permission denied for table spec_in|$receipt; SELECT stk_stocks.post_line(4, 4)
a receipt line turned into the line's|permission denied for table spec_in|INSERT INTO stk_stocks.spec_in(id_gds, id_stock_in, id_msm, cnt_gds, price, accept) VALUES (13, 4, 4, 30, 1, false); UPDATE stk_stocks.spec_in SET id_app_spec=4 WHERE id_stock_in=4
CASES

# The posting, as the stock logins whose work it is; the read-only login may not. It refuses, naming
# them, while the line's packing records have their step's material (8 bolts a piece) unrecorded; once
# recorded, it writes the bolts off with them, and the product enters warehouse 6 in the line's colour 7:
# stock and movement log, under the poster's name.
refused "posting by the read-only login" "permission denied" econom "SELECT stk_stocks.post_line(4, 4)"
q "UPDATE mnf_operation.operation SET id_gds_from=4, f_qty_from=8 WHERE id=10007" >/dev/null
packing=$(q "SELECT string_agg(id::text, ', ' ORDER BY id) FROM accounts_dep.smena WHERE id_doc_item=4 AND o_id=10007 AND ok<>'ok'")
refused "posting with the packing's bolts unrecorded" "Не заведен расход ТМЦ по записям журнала смен № $packing: строка заявки № 4" \
  vesnovskaya "SELECT stk_stocks.post_line(4, 4)"
kiv_expect "line 4 as it was after the refused posting" "$was" "$(line4)"
kiv_expect_ok "the packing's bolts recorded" milena "SELECT accounts_dep.smena_record_material(id, 4, 8 * kol_vo, kol_vo, 0)
  FROM accounts_dep.smena WHERE id_doc_item=4 AND o_id=10007 AND ok<>'ok' ORDER BY id"
# A line whose count its last step's records did not make (its route and count raised to 100 by a statement
# of an older installation: no login writes them now) is refused, and posts nothing.
q "UPDATE mnf_proc_tech.tp_operation SET cnt = 100, done = 100 WHERE app_spec_id = 4;
   UPDATE mnf_app.app_spec SET cnt = 100, done = 100 WHERE id = 4" >/dev/null
refused "posting more than its records made" "Строка заявки № 4 не оприходована: в ней изготовлено 100, а записи журнала смен её последней операции насчитывают 30" \
  vesnovskaya "SELECT stk_stocks.post_line(4, 4)"
q "UPDATE mnf_proc_tech.tp_operation SET cnt = 30, done = 30 WHERE app_spec_id = 4;
   UPDATE mnf_app.app_spec SET cnt = 30, done = 30 WHERE id = 4" >/dev/null
kiv_expect "line 4 as it was after the refused posting of 100" "$was" "$(line4)"
# A sheet recorded for one of the line's records while the posting runs, by a writer that takes no stock
# lock first (the owner's scripts; the journal's function takes it): the posting, waiting at the records,
# finds its stock unlocked and sends its caller round again rather than lock it after the line.
sheeted=$(q "SELECT min(id) FROM accounts_dep.smena WHERE id_doc_item=4 AND ok<>'ok'")
kiv_hold postgres "INSERT INTO accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) VALUES ($sheeted, 1, 0.5);"
kiv_beside_held "posted while a material is recorded" vesnovskaya "SELECT stk_stocks.post_line(4, 4)" -1
if [ "$KIV_BESIDE_STATUS" -ne 0 ] && [[ "$KIV_BESIDE_OUTPUT" =~ "Расход ТМЦ записей строки заявки № 4 изменился" ]]; then
  kiv_pass
else
  kiv_fail "posted while a material is recorded: [$KIV_BESIDE_OUTPUT]"
fi
kiv_expect "line 4 as it was after the posting sent round" "$was" "$(line4)"
goods() {
  q "SELECT (SELECT coalesce(sum(count), 0) FROM stk_stocks.stock WHERE id_ii=4) || '/' ||
            (SELECT coalesce(sum(count), 0) FROM stk_stocks.stock WHERE id_stock=6 AND id_ii=13 AND id_ral=7) || '/' ||
            (SELECT coalesce(string_agg(m, ' ' ORDER BY m), '') FROM (SELECT id_stock || ':' || id_ii || ':' || sum(cnt)
               || ':' || s_user AS m FROM stk_stocks.stk_move WHERE id > $1 GROUP BY id_stock, id_ii, s_user) t)"
}
moved=$(q "SELECT coalesce(max(id), 0) FROM stk_stocks.stk_move")
packed=$(q "SELECT 8 * sum(kol_vo) FROM accounts_dep.smena WHERE id_doc_item=4 AND o_id=10007 AND ok<>'ok'")
made=$(q "SELECT done FROM mnf_app.app_spec WHERE id=4")
# A labour cost an older installation let a statement store is not what the posting takes: it computes its
# own from the records, so the goods enter at what they cost.
q "UPDATE mnf_app.app_spec SET job_price = 999999 WHERE id = 4" >/dev/null
kiv_expect "the stock login's posting accepts the line's 18 records" "18" \
  "$(kiv_as vesnovskaya -1 -c "SELECT stk_stocks.post_line(4, 4)" | tail -1)"
kiv_expect "the receipt line and the cost price carry the records' labour cost" "true/true" \
  "$(q "SELECT (si.price = 240 + l.gds_price) || '/' || (ii.cost_price < 1000)
        FROM stk_stocks.spec_in si JOIN mnf_app.app_spec l ON l.id = si.id_app_spec
        JOIN cmn_inventory_items.inventory_items ii ON ii.id = l.id_ii WHERE si.id_app_spec = 4")"
q "UPDATE mnf_operation.operation SET id_gds_from=NULL, f_qty_from=NULL WHERE id=10007" >/dev/null
kiv_expect "line 4 posted into order 4 with its records" "2/4/240.0000/18/1" "$(line4)"
kiv_expect "the bolts and the sheet written off, the goods in, all logged" \
  "$(q "SELECT 1800 - $packed")/$made/4:1:-0.500000:vesnovskaya 4:4:-$packed:vesnovskaya 6:13:$made:vesnovskaya" \
  "$(goods "$moved")"
refused "posted line moved to another order" "permission denied for table app_spec" "$other" \
  "UPDATE mnf_app.app_spec SET id_stock_in=3 WHERE id=4"
refused "posted line posted again" "не отмечена к оприходованию" zubkova "SELECT stk_stocks.post_line(4, 4)"

# The holds: line 7's issue lines 12 and 13 hold 12 of blank 11 (row 11, warehouse 5) and 9.6 of its paint
# 5 (row 5, warehouse 4); line 5 is painted 6, line 9 painted 5 like line 7.
books() {
  q "SELECT (SELECT string_agg(h.id_spec_out || '>' || s.id || '@' || s.id_stock || ':' || s.id_ii || '/' || s.id_ral
                               || '=' || h.qty, ' ' ORDER BY h.id) FROM stk_stocks.spec_out_hold h
             JOIN stk_stocks.stock s ON s.id = h.id_row)
         || ' | ' || (SELECT string_agg(l.id || ':' || l.id_app_spec || '/' || l.id_gds || '=' || l.held, ' ' ORDER BY l.id)
                      FROM stk_stocks.spec_out l WHERE l.held > 0)
         || ' | ' || (SELECT string_agg(id || ':' || id_gds || '/' || id_ral, ' ' ORDER BY id) FROM mnf_app.app_spec
                      WHERE id IN (5, 7, 9))"
}
before=$(books)
while IFS='|' read -r what sql; do
  refused "$what" "stock_reserve_as_held|держит резерв|зарезервированы|permission denied for table (stock|spec_out)|нельзя записать, изменить или удалить вручную" "$other" "$sql"
  kiv_expect "$what: the holds as they were" "$before" "$(books)"
done <<'CASES'
line 7's paint hold handed to line 5 of another colour|UPDATE stk_stocks.spec_out SET id_app_spec=5 WHERE id=13
line 7's paint hold handed to line 9 of its colour|UPDATE stk_stocks.spec_out SET id_app_spec=9 WHERE id=13
line 7's paint hold made another paint|UPDATE stk_stocks.spec_out SET id_gds=6 WHERE id=13
line 7's paint hold made a shipment's|UPDATE stk_stocks.spec_out SET id_stock_out=2 WHERE id=13
held row moved to another warehouse|UPDATE stk_stocks.stock SET id_stock=5 WHERE id=5
held row given another colour|UPDATE stk_stocks.stock SET id_ral=6 WHERE id=5
held row made another item|UPDATE stk_stocks.stock SET id_ii=6 WHERE id=5
CASES
refused "a row holding nothing moved by a statement" "permission denied for table stock" sevastova "UPDATE stk_stocks.stock SET id_stock=5 WHERE id=7"
# A line's blank and colour are its request's, written when it is entered: no login's statement changes
# them, held or not.
for sql in "UPDATE mnf_app.app_spec SET id_ral=6 WHERE id=7" "UPDATE mnf_app.app_spec SET id_gds=9 WHERE id=7" \
           "UPDATE mnf_app.app_spec SET id_ral=6 WHERE id=9"; do
  refused "line's blank or colour by a statement: $sql" "permission denied for table app_spec" sevastova "$sql"
done
kiv_expect "the holds and the lines' blanks and colours as they were" "$before" "$(books)"

# A surplus line names its origin only as the shift save's excess makes it, and names the line saved. Line
# 12-to-be, another line of line 6's request and product (colour 0; made as the owner, as a split makes one), issued 3.5 of blank 1 and waiting at the
# warehouse (not in production, where it would forbid line 6 an excess): a working login pointing it at line 6 by hand, or making a line named so, is refused, and the request
# line call names no origin at all. The excess of a save of line 6 (50 pieces where 46 are due, its 4 on a
# surplus line issued 1.4 of blank 1 from warehouse 4) names line 6 and takes none of that line's reserve.
second=$(q "SELECT mnf_app.ins_app_spec(15, 10, 3, 0, 1, 1450, 1120)" | head -1)
kiv_expect_ok "the second line issued" milena "SELECT mnf_app.reserve_line($second, NULL, 10, 4, NULL)"
for login in milena "$other"; do
  refused "a line pointed at line 6 by $login" "permission denied for table app_spec" "$login" \
    "UPDATE mnf_app.app_spec SET id_surplus_of = 6 WHERE id = $second"
done
refused "a line made naming line 6" "permission denied for table app_spec" milena \
  "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, id_ral, state, id_surplus_of) VALUES (3, 15, 1, 0, 2, 6)"
refused "a surplus line by the request line call" "does not exist" milena \
  "SELECT mnf_app.ins_app_spec(15, 1, 3, 0, 1, 1450, 1120, 1, $second)"
drew=$(kiv_as milena -c "SELECT accounts_dep.shift_record_save(6, 10012, 1, current_date, 1, 50, 0, 0, NULL, 46, 4, NULL)" | head -1)
posted=$(q "SELECT id_line FROM accounts_dep.smena_surplus WHERE id_smena = $drew")
kiv_expect "the excess names line 6, the record names it" "6" "$(q "SELECT id_surplus_of FROM mnf_app.app_spec WHERE id = $posted")"
refused "a surplus line's origin taken away" "permission denied for table app_spec" milena \
  "UPDATE mnf_app.app_spec SET id_surplus_of = NULL WHERE id = $posted"
kiv_expect "the second line holds all it was issued, named by no line" "3.500000/" \
  "$(q "SELECT sum(so.held) || '/' || coalesce((SELECT id_surplus_of::text FROM mnf_app.app_spec WHERE id = $second), '')
        FROM stk_stocks.spec_out so WHERE so.id_app_spec = $second")"
kiv_expect "the record took the surplus line's blank" "1.400000" \
  "$(q "SELECT sum(qty) FROM accounts_dep.smena_write_off WHERE id_smena = $drew AND id_line = $posted")"

# A record whose surplus line was posted since keeps it: its pieces are in stock. Refused for the read-only
# login at its rights, for the login whose work it is naming the line; the books stay.
blank() {
  q "SELECT s.count || '/' || s.reserve || ' ' || (SELECT sum(l.held) FROM stk_stocks.spec_out l WHERE l.id_app_spec = $posted)
            || ' ' || (SELECT m.all_cnt FROM stk_stocks.stk_move m WHERE m.id_stock = 4 AND m.id_ii = 1 ORDER BY m.id DESC LIMIT 1)
     FROM stk_stocks.stock s WHERE s.id = 1"
}
taken=$(blank)
q "UPDATE mnf_app.app_spec SET state = 3, accept_stock = 2, id_stock_in = 4 WHERE id = $posted" >/dev/null
refused "the record deleted by the read-only login" "permission denied" econom "SELECT accounts_dep.shift_record_delete($drew)"
refused "the record deleted by the login whose work it is" "строке заявки № $posted, а она уже оприходована" milena \
  "SELECT accounts_dep.shift_record_delete($drew)"
kiv_expect "the books as the save left them" "$taken" "$(blank)"
# Not even the owner's statements leave a surplus line that no record names: made alone, or its record's
# naming dropped, it is refused at the commit.
for sql in "INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, id_ral, state, id_surplus_of) VALUES (3, 15, 1, 0, 2, 6)" \
           "DELETE FROM accounts_dep.smena_surplus WHERE id_smena = $drew"; do
  said=$(kiv_psql -d "$KIV_TEST_DB" -A -t -v VERBOSITY=verbose -c "$sql" 2>&1)
  kiv_expect "a surplus line no record names: ${sql%% *}" "refused" "$([[ $said == *KV001* ]] && echo refused)"
done

kiv_done
