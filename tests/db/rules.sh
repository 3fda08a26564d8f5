#!/usr/bin/env bash
# The rules of the books hold for whatever a login sends with its own rights, alone and with a second
# session acting in between: a line's progress within its quantity, shipments within the order, rejects
# within a shift record's quantity, accepted and shipped issue lines kept, a receipt order's warehouse
# kept once a line is accepted, closed purchase and shipped shipment requests taking no new line, one
# timesheet row per worker's month. Each refusal names its rule, which the client turns into a sentence.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database rules

script=$(mktemp)
races=$(mktemp)
trap 'rm -f "$script" "$races"; kiv_cleanup' EXIT
cat >"$script" <<'SQL'
-- The name of the rule that refused a statement (or its message when it names none); NULL when it ran.
-- The statement is rolled back either way.
CREATE FUNCTION pg_temp.refusing_rule(statement text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  rule text;
  message text;
BEGIN
  EXECUTE statement;
  RAISE EXCEPTION 'kiv: roll back';
EXCEPTION WHEN OTHERS THEN
  GET STACKED DIAGNOSTICS rule = CONSTRAINT_NAME, message = MESSAGE_TEXT;
  IF message = 'kiv: roll back' THEN
    RETURN NULL;
  END IF;
  RETURN coalesce(nullif(rule, ''), message);
END
$$;

CREATE TEMPORARY TABLE cases (what text, rule text, tab text, col text, privilege text, statement text);
INSERT INTO cases VALUES
  ('line made beyond its quantity', 'app_spec_done_within_cnt', 'mnf_app.app_spec', 'done', 'UPDATE',
   'UPDATE mnf_app.app_spec SET done = cnt + 1 WHERE id = 5'),
  ('line made below nothing', 'app_spec_done_within_cnt', 'mnf_app.app_spec', 'done', 'UPDATE',
   'UPDATE mnf_app.app_spec SET done = -1 WHERE id = 8'),
  ('line ordered below what was made', 'app_spec_done_within_cnt', 'mnf_app.app_spec', 'cnt', 'UPDATE',
   'UPDATE mnf_app.app_spec SET cnt = 4 WHERE id = 5'),
  ('route step beyond the quantity', 'tp_operation_done_within_cnt', 'mnf_proc_tech.tp_operation', 'done', 'UPDATE',
   'UPDATE mnf_proc_tech.tp_operation SET done = cnt + 0.5 WHERE app_spec_id = 5 AND orderby = 3'),
  ('route step below nothing', 'tp_operation_done_within_cnt', 'mnf_proc_tech.tp_operation', 'done', 'UPDATE',
   'UPDATE mnf_proc_tech.tp_operation SET done = done - 9 WHERE app_spec_id = 5 AND orderby = 1'),
  ('shipped below nothing', 'app_spec_ship_shipped_not_negative', 'mnf_app.app_spec_ship', 'shipped', 'UPDATE',
   'UPDATE mnf_app.app_spec_ship SET shipped = -1 WHERE id_app_doc = 2 AND id_ii = 12'),
  ('more rejected than made', 'smena_brak_within_kol_vo', 'accounts_dep.smena', 'brak', 'UPDATE',
   'UPDATE accounts_dep.smena SET brak = kol_vo + 3 WHERE id = 1001'),
  ('a record written with 2 made and 5 rejected', 'smena_brak_within_kol_vo', 'accounts_dep.smena', 'brak', 'INSERT',
   'INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, time) VALUES (current_date, 1, 9, 12, 10002, 12, 2, 5, 8)'),
  ('accepted issue line deleted', 'spec_out_keep_accepted|Строку отпуска в производство нельзя записать', 'stk_stocks.spec_out', NULL, 'DELETE',
   'DELETE FROM stk_stocks.spec_out WHERE id = 1'),
  ('shipped line deleted', 'spec_out_keep_accepted', 'stk_stocks.spec_out', NULL, 'DELETE',
   'DELETE FROM stk_stocks.spec_out WHERE id = 14'),
  ('accepted issue line changed', 'spec_out_keep_accepted|Строку отпуска в производство нельзя записать', 'stk_stocks.spec_out', 'cnt_gds', 'UPDATE',
   'UPDATE stk_stocks.spec_out SET cnt_gds = cnt_gds + 1 WHERE id = 1'),
  ('accepted issue line taken back', 'spec_out_keep_accepted|Строку отпуска в производство нельзя записать', 'stk_stocks.spec_out', 'accept', 'UPDATE',
   'UPDATE stk_stocks.spec_out SET accept = false WHERE id = 1'),
  ('request deleted with accepted issue lines', 'spec_out_keep_accepted|app_spec_keep_issued|spec_out_id_app_doc_fkey|По строке заявки', 'mnf_app.app_doc', NULL, 'DELETE',
   'DELETE FROM mnf_app.app_doc WHERE id = 3'),
  ('warehouse of an order with an accepted line', 'stock_in_keep_warehouse', 'stk_stocks.stock_in', 'id_department', 'UPDATE',
   'UPDATE stk_stocks.stock_in SET id_department = 5 WHERE id = 1'),
  ('line into a closed purchase request', 'purchase_spec_request_open', 'stk_purchase.purchase_spec', NULL, 'INSERT',
   'INSERT INTO stk_purchase.purchase_spec (id_purchase_doc, id_gds, cnt) VALUES (2, 8, 1)'),
  ('line of a closed purchase request drawn up again', 'purchase_spec_request_open', 'stk_purchase.purchase_spec', 'state', 'UPDATE',
   'UPDATE stk_purchase.purchase_spec SET state = 0 WHERE id = 5'),
  ('purchase request closed with a line drawn up', 'purchase_doc_close_when_ready', 'stk_purchase.purchase_doc', 'state', 'UPDATE',
   'UPDATE stk_purchase.purchase_doc SET state = 1 WHERE id = 3'),
  ('line into a shipped shipment request', '.*уже отгружена: строка отгрузки не добавлена',
   'stk_stocks.shipment_line_add(integer, integer, integer, integer, integer, numeric, numeric)', NULL, 'EXECUTE',
   'SELECT stk_stocks.shipment_line_add(1, 2, 14, 6, 6, 1, 4300)'),
  ('shipment request shipped with a line not shipped', 'stock_out_ship_when_shipped', 'stk_stocks.stock_out', 'state', 'UPDATE',
   'UPDATE stk_stocks.stock_out SET state = 1 WHERE id = 2'),
  ('move into a warehouse that is not there', 'stock_id_stock_fkey', 'stk_stocks.stock', NULL, 'INSERT',
   'INSERT INTO stk_stocks.stock (id_stock, id_ii, count) VALUES (999, 1, 1)'),
  ('warehouse holding stock made no warehouse', 'На складе «Склад сырья» есть остатки: тип склада изменить нельзя', 'cmn_department.department', 'type', 'UPDATE',
   'UPDATE cmn_department.department SET type = -1 WHERE id = 4'),
  ('raw-material warehouse made a finished-goods one', '.*тип склада изменить нельзя', 'cmn_department.department', 'type', 'UPDATE',
   'UPDATE cmn_department.department SET type = 0 WHERE id = 4'),
  ('a shift record marked accepted by a plain update', '.*принимает только приёмка мастера', 'accounts_dep.smena', 'ok', 'UPDATE',
   'UPDATE accounts_dep.smena SET ok = ''ok'' WHERE id = 1001'),
  ('a shift record written accepted', '.*принимает только приёмка мастера', 'accounts_dep.smena', NULL, 'INSERT',
   'INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) VALUES (current_date, 1, 9, 12, 10002, 12, 2, 1, ''ok'')'),
  ('hourly work of 20 and 16 hours on one day', '.*больше 24 часов в сутках', 'accounts_dep.fatigue', NULL, 'INSERT',
   'INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price) VALUES (5, 7777, 12, ''2026-01-05'', 1, 2026, 1, 20, 100), (5, 7777, 12, ''2026-01-05'', 1, 2026, 1, 16, 100)'),
  ('hourly work beyond the shift records'' hours of the day', '.*больше 24 часов в сутках', 'accounts_dep.fatigue', NULL, 'INSERT',
   'INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price) SELECT 5, 7777, s.w_id, s.data, extract(month FROM s.data), extract(year FROM s.data), 1, 25 - sum(s.time), 100 FROM accounts_dep.smena s GROUP BY s.w_id, s.data ORDER BY sum(s.time) DESC LIMIT 1'),
  ('a shift record beyond the day''s hourly work', '.*больше 24 часов в сутках', 'accounts_dep.smena', 'time', 'UPDATE',
   'UPDATE accounts_dep.smena s SET time = 24 - (SELECT sum(f.cnt) FROM accounts_dep.fatigue f WHERE f.id_p = s.w_id AND f.d_date = s.data) + 1 WHERE s.id = (SELECT min(s2.id) FROM accounts_dep.smena s2 JOIN accounts_dep.fatigue f2 ON f2.id_p = s2.w_id AND f2.d_date = s2.data)'),
  ('negative hours of a shift record', 'smena_time_not_negative', 'accounts_dep.smena', 'time', 'UPDATE',
   'UPDATE accounts_dep.smena SET time = -4 WHERE id = (SELECT min(id) FROM accounts_dep.smena WHERE ok <> ''ok'')'),
  ('negative hourly work', 'fatigue_cnt_not_negative', 'accounts_dep.fatigue', NULL, 'INSERT',
   'INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price) VALUES (5, 7777, 12, ''2026-01-05'', 1, 2026, 1, -4, 100)'),
  ('a second timesheet row of a worker''s month', 'h_tabel_month_row', 'accounts_dep.h_tabel', NULL, 'INSERT',
   'INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year) SELECT w_id, smena, month, year FROM accounts_dep.h_tabel WHERE i_type = 0 LIMIT 1');

-- A login without the right (on the table, its column, or the function a case calls) is refused by it; one
-- with it, by the rule.
SELECT pg_temp.kiv_check(current_user || ': ' || what, true,
  coalesce(pg_temp.refusing_rule(statement) ~ ('^(' || CASE
    WHEN CASE WHEN privilege = 'EXECUTE' THEN has_function_privilege(tab, privilege)
              WHEN col IS NULL THEN has_table_privilege(tab, privilege)
              ELSE has_column_privilege(tab, col, privilege) END
    THEN rule ELSE 'permission denied' END || ')'), false))
FROM cases ORDER BY what;

-- What the rules leave alone, for a login that may call the function.
SELECT pg_temp.kiv_check(current_user || ': ' || what, NULL, pg_temp.refusing_rule(statement))
FROM (VALUES
  ('warehouse of an order with no accepted line', 'stk_stocks.receipt_order_save(integer, date, text, integer, integer, date, text, integer, integer)',
   'SELECT stk_stocks.receipt_order_save(4, date_in, ''0'', 3, 5, date_in, id_accomp_doc, id_jur_pers::integer, id_department) FROM stk_stocks.stock_in WHERE id = 4'),
  ('line into a purchase request drawn up', 'stk_purchase.purchase_line_add(integer, integer, numeric, numeric)',
   'SELECT stk_purchase.purchase_line_add(3, 8, 1, 10)'),
  ('hourly work filling the day up to 24 hours', 'accounts_dep.hourly_work_add(numeric, integer, integer, date, integer, integer, integer)',
   'SELECT accounts_dep.hourly_work_add(5, 7777, s.w_id, s.data, 24 - sum(s.time)::integer, 0, 0) FROM accounts_dep.smena s GROUP BY s.w_id, s.data ORDER BY sum(s.time) DESC LIMIT 1')
) v(what, fn, statement)
WHERE has_function_privilege(fn, 'EXECUTE');
SELECT pg_temp.kiv_check(current_user || ': kind of a department holding nothing changed', NULL,
  pg_temp.refusing_rule('UPDATE cmn_department.department SET type = 2 WHERE id = 7'))
WHERE has_column_privilege('cmn_department.department', 'type', 'UPDATE');
SQL
for login in sys milena vesnovskaya econom; do kiv_sql_checks "$login" "$script"; done

# Two sessions: a login adds a line while "sys" closes the request (or ships it, or moves the order to
# another warehouse), in both orders. Afterwards no closed request holds a line drawn up, no shipped
# request a line not shipped, and no order's accepted line lies in another warehouse than the order's.
cat >"$races" <<SQL
SET client_min_messages = warning;
\\o /dev/null
\\i $KIV_ROOT/tests/db/races.sql
SELECT dblink_connect('owner', 'port=$KIV_PG_PORT dbname=' || current_database());
SELECT dblink_connect('other', format('host=localhost port=$KIV_PG_PORT dbname=%s user=sys password=%s',
  current_database(), '$(kiv_password sys)'));
SELECT pg_temp.connect('sys', '$(kiv_password sys)');
SELECT pg_temp.connect('milena', '$(kiv_password milena)');
SELECT pg_temp.connect('vesnovskaya', '$(kiv_password vesnovskaya)');

DO \$\$
DECLARE
  login text;
  line_first boolean;
  doc integer;
  line integer;
  add_line text;
  close text;
  outcome record;
  label text;
BEGIN
  FOREACH login IN ARRAY ARRAY['sys', 'milena', 'vesnovskaya'] LOOP
    FOREACH line_first IN ARRAY ARRAY[true, false] LOOP
      label := login || CASE WHEN line_first THEN ', line first' ELSE ', other first' END;
      -- A purchase request drawn up with no line yet.
      doc := pg_temp.owner_value('INSERT INTO stk_purchase.purchase_doc (id_person, state) VALUES (13, 0) RETURNING id');
      -- The line's add and the close (with the no lines its window showed), as the screens call them.
      add_line := format('DO \$d\$ BEGIN PERFORM stk_purchase.purchase_line_add(%s, 8, 1, 10); END \$d\$', doc);
      close := format('DO \$d\$ BEGIN PERFORM stk_purchase.purchase_request_close(%s, ''{}''); END \$d\$', doc);
      outcome := CASE WHEN line_first THEN pg_temp.race(login, add_line, 'other', close)
                      ELSE pg_temp.race('other', close, login, add_line) END;
      PERFORM pg_temp.kiv_check('purchase ' || label || ': the second waited', true, outcome.waited);
      PERFORM pg_temp.kiv_check('purchase ' || label || ': no line drawn up in a closed request', false,
        EXISTS (SELECT 1 FROM stk_purchase.purchase_doc d JOIN stk_purchase.purchase_spec s ON s.id_purchase_doc = d.id
                WHERE d.id = doc AND d.state <> 0 AND s.state = 0));
      IF NOT line_first THEN
        PERFORM pg_temp.kiv_check('purchase ' || label || ': the line refused by its rule', true,
                                  coalesce(outcome.second_error ~ 'закрыта для редактирования', false));
      END IF;

      -- A shipment request with one line not shipped: "sys" ships it, which ships the request.
      doc := pg_temp.owner_value('INSERT INTO stk_stocks.stock_out (id_jur_pers, id_person, state) VALUES (6, 12, 0) RETURNING id');
      line := pg_temp.owner_value(format('INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_ral, id_app_doc, '
                                         'cnt_gds, price) VALUES (%s, 6, 12, 5, 2, 1, 4900) RETURNING id', doc));
      -- (held as the shipment holds it, out of a piece put in for it)
      PERFORM pg_temp.owner_value('UPDATE stk_stocks.stock SET count = count + 1 WHERE id = (SELECT min(id) FROM stk_stocks.stock '
                                  'WHERE id_stock = 6 AND id_ii = 12 AND id_ral = 5) RETURNING id');
      PERFORM pg_temp.owner_value(format('SELECT count(*) FROM stk_stocks.hold_reserve_rows(%s, 1, ARRAY[6], false)', line));
      add_line := format('DO ''BEGIN PERFORM stk_stocks.shipment_line_add(%s, 2, 14, 6, 6, 1, 4300); END''', doc);
      close := format('DO ''BEGIN PERFORM stk_stocks.shipment_line_ship(%s, false); END''', line);
      outcome := CASE WHEN line_first THEN pg_temp.race(login, add_line, 'other', close)
                      ELSE pg_temp.race('other', close, login, add_line) END;
      PERFORM pg_temp.kiv_check('shipment ' || label || ': the second waited', true, outcome.waited);
      PERFORM pg_temp.kiv_check('shipment ' || label || ': no line not shipped in a shipped request', false,
        EXISTS (SELECT 1 FROM stk_stocks.stock_out d JOIN stk_stocks.spec_out s ON s.id_stock_out = d.id
                WHERE d.id = doc AND d.state = 1 AND s.so_state <> 1));
      IF NOT line_first THEN
        PERFORM pg_temp.kiv_check('shipment ' || label || ': the line refused by its rule', true,
                                  coalesce(outcome.second_error ~ 'уже отгружена', false));
      END IF;

      -- A receipt order into the raw-material warehouse with a line not accepted yet: the login accepts
      -- it while "sys" moves the order to the blanks warehouse.
      doc := pg_temp.owner_value('INSERT INTO stk_stocks.stock_in (id_jur_pers, id_department) VALUES (4, 4) RETURNING id');
      line := pg_temp.owner_value(format('INSERT INTO stk_stocks.spec_in (id_stock_in, id_gds, cnt_gds, price) '
                                         'VALUES (%s, 7, 5, 610) RETURNING id', doc));
      add_line := format('DO \$d\$ BEGIN PERFORM stk_stocks.receipt_line_accept(%s, 7, 5, 610); END \$d\$', line);
      close := format('DO \$d\$ BEGIN PERFORM stk_stocks.receipt_order_save(id, date_in, id_accomp_doc, 4, 5, date_in, '
                      'id_accomp_doc, 4, 4) FROM stk_stocks.stock_in WHERE id = %s; END \$d\$', doc);
      outcome := CASE WHEN line_first THEN pg_temp.race(login, add_line, 'other', close)
                      ELSE pg_temp.race('other', close, login, add_line) END;
      PERFORM pg_temp.kiv_check('warehouse ' || label || ': the second waited', true, outcome.waited);
      IF line_first THEN
        PERFORM pg_temp.kiv_check('warehouse ' || label || ': the move refused by its rule', true,
                                  coalesce(outcome.second_error ~ 'склад изменить нельзя', false));
        PERFORM pg_temp.kiv_check('warehouse ' || label || ': the order stays where its line went', 4,
                                  (SELECT id_department FROM stk_stocks.stock_in WHERE id = doc));
      END IF;

      -- An empty raw-material warehouse: the login writes a receipt order from counterparty 900 (no
      -- department has that id) into it while "sys" makes it a finished-goods warehouse, whose orders name
      -- a department as supplier. The later one waits for the earlier and is refused: the change, as the
      -- warehouse now holds an order; or the order, as under the new kind its supplier names nothing.
      line := pg_temp.owner_value('INSERT INTO cmn_department.department (s_caption, id_parent, type, s_type) '
                                  'VALUES (''Склад ' || label || ''', 0, 2, ''Склад сырья'') RETURNING id');
      PERFORM pg_temp.owner_value('INSERT INTO cmn_contractor.jur_person (id, s_full_caption) VALUES (900, ''Поставщик'') '
                                  'ON CONFLICT DO NOTHING RETURNING id');
      add_line := format('DO \$d\$ BEGIN PERFORM stk_stocks.receipt_order_save(0, date ''2024-03-05'', ''0'', 900, %s, NULL, '
                         'NULL, NULL, NULL); END \$d\$', line);
      close := format('UPDATE cmn_department.department SET type = 0, s_type = ''Склад ГП'' WHERE id = %s', line);
      outcome := CASE WHEN line_first THEN pg_temp.race(login, add_line, 'other', close)
                      ELSE pg_temp.race('other', close, login, add_line) END;
      PERFORM pg_temp.kiv_check('kind ' || label || ': the second waited', true, outcome.waited);
      IF line_first THEN
        PERFORM pg_temp.kiv_check('kind ' || label || ': the change refused, naming the orders', true,
                                  coalesce(outcome.second_error ~ 'есть приходные ордера: тип склада изменить нельзя', false));
        PERFORM pg_temp.kiv_check('kind ' || label || ': the warehouse keeps its kind', 2,
                                  (SELECT type FROM cmn_department.department WHERE id = line));
      ELSE
        PERFORM pg_temp.kiv_check('kind ' || label || ': the order read the new kind and its supplier as a department',
                                  true, coalesce(outcome.second_error ~ 'Поставщик № 900 удалён', false));
      END IF;
      PERFORM pg_temp.kiv_check('kind ' || label || ': no order under another kind than it was written', false,
        EXISTS (SELECT 1 FROM stk_stocks.stock_in si JOIN cmn_department.department d ON d.id = si.id_department
                WHERE d.id = line AND d.type = 0));
    END LOOP;
  END LOOP;
END
\$\$;
\\o
SQL
kiv_sql_checks postgres "$races"
kiv_done
