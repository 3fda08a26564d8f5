-- Behaviour of the server functions the screens rely on, the rows that go with the rows they
-- belong to, and the references the database keeps. Runs as "sys" after tests/db/assert.sql.

-- mnf_app.request_line_add: a new line at the product's cost price, no master, nothing reserved.
SELECT mnf_app.request_line_add(5, 14, 6, 11, 2.5, 4300.5) AS added \gset
SELECT pg_temp.kiv_check('new line', '5|14|6|11|2.500000|4300.5000|3400.0000|0|0|f|0.000000',
  (SELECT concat_ws('|', id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price, state, master_id, accept, done)
   FROM mnf_app.app_spec WHERE id = :added));
SELECT pg_temp.kiv_check('a new line has no route yet', 0::bigint,
  (SELECT count(*) FROM mnf_proc_tech.tp_operation WHERE app_spec_id = :added));
-- Line 5 (product 12, colour 6, request 3) stands on its second step, 2 pieces to go: the excess of a
-- save of 3.5 there gets a surplus line of 1.5 with the route, the first step done and the second counted,
-- and names line 5 as its origin; the record names it.
SELECT accounts_dep.shift_record_save(5, 10002, 9, '2023-01-05', 1, 3.5, 0, 1, 12, 2, 5, 4) AS rec \gset
SELECT id_line AS excess FROM accounts_dep.smena_surplus WHERE id_smena = :rec AND qty = 1.5 \gset
SELECT pg_temp.kiv_check('excess origin', 5, (SELECT id_surplus_of FROM mnf_app.app_spec WHERE id = :excess));
SELECT pg_temp.kiv_check('excess route', '1:1.500000/1.500000 2:1.500000/1.500000 3:0.000000/1.500000 4:0.000000/1.500000',
  (SELECT string_agg(orderby || ':' || done || '/' || cnt, ' ' ORDER BY orderby) FROM mnf_proc_tech.tp_operation WHERE app_spec_id = :excess));
-- The record's delete closes its surplus line and gives back what both took.
SELECT accounts_dep.shift_record_delete(:rec);
SELECT pg_temp.kiv_check('excess line closed with its record', 0::bigint,
  (SELECT count(*) FROM mnf_app.app_spec WHERE id = :excess OR id_surplus_of = 5));
-- A line is made a surplus line by no call but the save's.
SELECT pg_temp.kiv_check_error('a surplus line by the request line call', 'does not exist', 'SELECT mnf_app.ins_app_spec(12,1.5,3, 6,9, 4950, 3950,1, 5)');
SELECT pg_temp.kiv_check_error('a surplus line by its own call', 'permission denied', 'SELECT mnf_app.make_surplus_line(5, 10003, 1, 5, 4)');
-- The line form's refusals, in its words, nothing written.
SELECT pg_temp.kiv_check_error(c.what, c.refusal, 'SELECT mnf_app.request_line_add(' || c.args || ')')
FROM (VALUES
  ('unknown request', 'Заявка не найдена', '999, 12, 0, 9, 1, 1'),
  ('negative quantity', 'больше нуля', '5, 13, 0, 0, -1, 1'),
  ('quantity of nothing', 'больше нуля', '5, 13, 0, 0, 0.00004, 1'),
  ('a price below nothing', 'не меньше нуля', '5, 13, 0, 0, 1, -0.5'),
  ('the product in its colour on the request already', 'Такая позиция есть в спецификации', '5, 12, 7, 9, 1, 1'),
  ('a shipped request', 'уже отгружена', '1, 12, 0, 9, 1, 1'),
  ('an item gone', 'удалил другой пользователь', '5, 999999, 0, 0, 1, 1'),
  ('a product without a process', 'Техпроцесс не найден', '5, 4, 0, 0, 1, 1')
) c(what, refusal, args);
SELECT pg_temp.kiv_check('the refused lines wrote nothing', 3::bigint, (SELECT count(*) FROM mnf_app.app_spec WHERE id_app_doc = 5));
-- mnf_app.request_lines_delete: only the lines of the row as the list showed them, while none is in work.
SELECT pg_temp.kiv_check_error(c.what, c.refusal, 'SELECT mnf_app.request_lines_delete(' || c.args || ')')
FROM (VALUES
  ('a row of another count', 'изменена или удалена другим пользователем', '5, 12, 7, 5100, 4740, 5'),
  ('a row at another price', 'изменена или удалена другим пользователем', '5, 12, 7, 5000, 4740, 6'),
  ('a product in work', 'принятую в работу строку', '3, 12, 6, 4950, 4740, 8')
) c(what, refusal, args);

-- stk_purchase.ins_purch_doc: the date as the client writes it, day first.
SELECT stk_purchase.ins_purch_doc(12, '25.03.2024') AS doc \gset
SELECT pg_temp.kiv_check('purchase request', '12|2024-03-25|0|1|',
  (SELECT concat_ws('|', id_person, d_in, state, is_ai, coalesce(id_jur_person::text, '')) FROM stk_purchase.purchase_doc WHERE id = :doc));
SELECT stk_purchase.ins_purch_doc(12, '') AS nodate \gset
SELECT pg_temp.kiv_check('empty date', NULL::date, (SELECT d_in FROM stk_purchase.purchase_doc WHERE id = :nodate));
SELECT pg_temp.kiv_check_error('not a date', 'date', $$SELECT stk_purchase.ins_purch_doc(12, '31.02.2024')$$);

-- accounts_dep.divide_between_person. Record 1002: 10 pieces, 1 reject, 8 hours of worker 8 in
-- shift 2 today. Brigade: 9 and 10, with 10 listed twice; the worker himself is refused. "Today" is
-- the record's own day: the day the demo data was made, which a run past midnight has left behind.
SELECT data AS record_day FROM accounts_dep.smena WHERE id = 1002 \gset
SELECT accounts_dep.brigade_add(1002, 9), accounts_dep.brigade_add(1002, 10), accounts_dep.brigade_add(1002, 10);
SELECT pg_temp.kiv_check_error('the worker is no member of his brigade', 'Выбран работник самой записи',
  'SELECT accounts_dep.brigade_add(1002, 8)');
SELECT pg_temp.kiv_check('divided among three', 3, accounts_dep.divide_between_person(1002));
SELECT pg_temp.kiv_check('pieces and rejects kept in sum', '3|10.000000|1|8:3.333334/1 9:3.333333/0 10:3.333333/0',
  (SELECT concat_ws('|', count(*), sum(kol_vo), sum(brak), string_agg(w_id || ':' || kol_vo || '/' || brak, ' ' ORDER BY w_id))
   FROM accounts_dep.smena WHERE data = :'record_day' AND smena = 2 AND o_id = 10012));
-- Its 3.5 sheets recorded before the split go with the pieces, by the same shares: cut to the stored places
-- for the members, the rest the worker's, the whole kept.
SELECT pg_temp.kiv_check('recorded use divided with the pieces', '3.5|8:1.166668 9:1.166666 10:1.166666',
  (SELECT sum(u.f_qty_use) || '|' || string_agg(s.w_id || ':' || u.f_qty_use, ' ' ORDER BY s.w_id)
   FROM accounts_dep.smena s JOIN accounts_dep.smena_gds_use u ON u.id_smena = s.id
   WHERE s.data = :'record_day' AND s.smena = 2 AND s.o_id = 10012 AND u.id_gds_use = 1));
SELECT pg_temp.kiv_check('brigade list emptied', 0::bigint, (SELECT count(*) FROM accounts_dep.person_temp WHERE id_smena = 1002));
SELECT pg_temp.kiv_check('members hours in the timesheet', '8 8',
  (SELECT string_agg((to_jsonb(h) ->> ('d' || extract(day FROM :'record_day'::date)::int)), ' ' ORDER BY w_id)
   FROM accounts_dep.h_tabel h WHERE smena = 2 AND w_id IN (9, 10) AND i_type = 0
     AND month = extract(month FROM :'record_day'::date) AND year = extract(year FROM :'record_day'::date)));
SELECT pg_temp.kiv_check('alone: nothing divided', 1, accounts_dep.divide_between_person(1001));
SELECT pg_temp.kiv_check_error('unknown record', 'удалил другой пользователь', 'SELECT accounts_dep.divide_between_person(999999)');

-- accounts_dep.smena__accept_row_hwo. Record 1002 used 1.166668 sheets (item 1) after the split: no reserve is
-- held for its line in warehouse 4, so they come from free stock.
SELECT pg_temp.kiv_check('one material accepted', 1, accounts_dep.smena__accept_row_hwo(1002));
SELECT pg_temp.kiv_check('sheets written off', '48.833332/0.000000',
  (SELECT count || '/' || reserve FROM stk_stocks.stock WHERE id_stock = 4 AND id_ii = 1));
SELECT pg_temp.kiv_check('record accepted with its consignment', 'ok|1.166668|t',
  (SELECT concat_ws('|', s.ok, s.f_gds_qty_use, s.id_cons_use = (SELECT id FROM stk_stocks.stock WHERE id_stock = 4 AND id_ii = 1))
   FROM accounts_dep.smena s WHERE s.id = 1002));
SELECT pg_temp.kiv_check('second acceptance does nothing', 0, accounts_dep.smena__accept_row_hwo(1002));
SELECT pg_temp.kiv_check_error('an accepted record is not divided', 'уже принята другим пользователем',
  'SELECT accounts_dep.divide_between_person(1002)');
SELECT pg_temp.kiv_check_error('nor its brigade listed', 'уже принята другим пользователем',
  'SELECT accounts_dep.brigade_add(1002, 9)');
SELECT pg_temp.kiv_check('nothing written off twice', '48.833332',
  (SELECT count::text FROM stk_stocks.stock WHERE id_stock = 4 AND id_ii = 1));
-- The reserve held for the line goes first: paint 6, 9.6 reserved in warehouse 4 for line 5.
INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) VALUES (1001, 6, 10);
SELECT accounts_dep.smena__accept_row_hwo(1001) AS accepted \gset
SELECT pg_temp.kiv_check('reserve first, then free stock', '23.600000/0.000000',
  (SELECT count || '/' || reserve FROM stk_stocks.stock WHERE id_stock = 4 AND id_ii = 6));
-- Too little stock: refused whole, nothing written off.
SELECT max(id) AS open_record FROM accounts_dep.smena WHERE ok = 'no' AND id < 1000 \gset
INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) VALUES (:open_record, 4, 5), (:open_record, 8, 1000);
SELECT pg_temp.kiv_check_error('short stock refused', 'Недостаточно', 'SELECT accounts_dep.smena__accept_row_hwo(' || :open_record || ')');
-- (record 1001's acceptance above took 2 bolts of 1800)
SELECT pg_temp.kiv_check('nothing written off', '1798.000000|no',
  (SELECT (SELECT count FROM stk_stocks.stock WHERE id_ii = 4) || '|' || ok FROM accounts_dep.smena WHERE id = :open_record));

-- The shift record's materials and what is left of them (its line's bolts issued by tests/db/functions.sh).
SELECT pg_temp.kiv_check('materials of record 1001', '9:Заготовка стойки 2000:0 4:Болт М8х40:0 6:RAL 5005 синий:1',
  (SELECT string_agg(id || ':' || s_caption || ':' || b_is_color, ' ' ORDER BY b_is_color, id DESC) FROM accounts_dep.get_gds_from_by_smena(1001)));
SELECT pg_temp.kiv_check('free blanks', 'Свободно: 26 шт|26.000000',
  (SELECT s_full_caption || '|' || f_qty FROM accounts_dep.get_reminder_qty_by_smena(1001, 9, 'free')));
SELECT pg_temp.kiv_check('no rows for no record', 0::bigint, (SELECT count(*) FROM accounts_dep.get_reminder_qty_by_smena(-1, 9, 'free')));
SELECT pg_temp.kiv_check_error('unknown kind', 'Неизвестный вид остатка', $$SELECT * FROM accounts_dep.get_reminder_qty_by_smena(1001, 9, 'all')$$);
SELECT pg_temp.kiv_check('consignments', 1::bigint, (SELECT count(*) FROM accounts_dep.show_consignment(9)));
SELECT pg_temp.kiv_check('request line of a record', 5, (SELECT id FROM accounts_dep.get_doc_item_caption_by_smena(1001)));

-- Only the reserve the record's own line holds is drawn on: line 5 is issued 3 bolts in warehouse 4, of
-- which it still holds 1, and line 7 five, all held; a record of line 5 using 2 takes the 1 left and 1
-- free bolt, and line 7's 5 stay reserved.
-- (Issued as the owner by tests/db/functions.sh: no login writes an issue line or its hold itself.)
SELECT min(s.id) AS line_record FROM accounts_dep.smena s JOIN accounts_dep.smena_gds_use u ON u.id_smena = s.id
  WHERE s.id_doc_item = 5 AND s.ok = 'no' AND u.id_gds_use = 4 AND s.id <> :open_record \gset
SELECT accounts_dep.smena__accept_row_hwo(:line_record) AS line_accepted \gset
SELECT pg_temp.kiv_check('own line''s reserve, then free stock', '1|1796.000000/5.000000',
  :line_accepted || '|' || (SELECT count || '/' || reserve FROM stk_stocks.stock WHERE id_stock = 4 AND id_ii = 4));

-- Rows that go with their rows.
SELECT accounts_dep.brigade_add(1003, 9);
INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) VALUES (1003, 4, 1);
SELECT accounts_dep.shift_record_delete(1003);
SELECT pg_temp.kiv_check('a record takes its materials and brigade', '0 0',
  (SELECT (SELECT count(*) FROM accounts_dep.smena_gds_use WHERE id_smena = 1003) || ' ' || (SELECT count(*) FROM accounts_dep.person_temp WHERE id_smena = 1003)));
DELETE FROM mnf_app.app_doc WHERE id = 5;
SELECT pg_temp.kiv_check('a request takes its lines and shipment counters', '0 0',
  (SELECT (SELECT count(*) FROM mnf_app.app_spec WHERE id_app_doc = 5) || ' ' || (SELECT count(*) FROM mnf_app.app_spec_ship WHERE id_app_doc = 5)));
-- (a line of its own: the database keeps an issued line, and no login gives its issue lines up)
SELECT mnf_app.request_line_add(4, 12, 6, 9, 2, 5100) AS lone \gset
SELECT pg_temp.kiv_check('the row deleted', 1,
  mnf_app.request_lines_delete(4, 12, 6, 5100, (SELECT (cost_price * 1.2)::t_money FROM mnf_app.app_spec WHERE id = :lone), 2));
SELECT pg_temp.kiv_check('the last line of a product takes its counter', 0::bigint,
  (SELECT count(*) FROM mnf_app.app_spec_ship WHERE id_ii = 12 AND id_ral = 6 AND id_app_doc = 4));
SELECT stk_stocks.receipt_order_save(0, '2024-03-05', '', 3, 4, NULL, NULL, NULL, NULL) AS order90 \gset
SELECT stk_stocks.receipt_line_save(0, :order90, 7, 1, 5, 610, NULL, NULL, NULL), stk_stocks.receipt_line_save(0, :order90, 5, 1, 1, 540, NULL, NULL, NULL);
SELECT stk_stocks.receipt_order_delete(:order90, '2024-03-05', 3, 4);
SELECT pg_temp.kiv_check('an order takes its lines', 0::bigint, (SELECT count(*) FROM stk_stocks.spec_in WHERE id_stock_in = :order90));
delete from mnf_proc_tech.proc_tech where id=7;
SELECT pg_temp.kiv_check('a process takes its operations', 0::bigint, (SELECT count(*) FROM mnf_operation.operation WHERE id_proc_tech = 7));

-- References the database keeps.
SELECT pg_temp.kiv_check_error('process with shift records', 'violates|используется', 'delete from mnf_proc_tech.proc_tech where id=1');
SELECT pg_temp.kiv_check_error('warehouse with stock', 'violates foreign key', 'delete from cmn_department.department where id=4');
SELECT pg_temp.kiv_check_error('position held', 'violates foreign key', 'delete from hrms_staffpos.staffpos where id=3');
SELECT pg_temp.kiv_check_error('customer with requests', 'violates foreign key', 'delete from cmn_contractor.jur_person where id=2');
SELECT pg_temp.kiv_check_error('item in stock', 'violates foreign key', 'delete from cmn_inventory_items.inventory_items where id=1');
SELECT pg_temp.kiv_check_error('operation without a type', 'violates',
  'INSERT INTO mnf_operation.operation(id_type, id_state, price, id_inventory_items, id_proc_tech, orderby)VALUES(0,-1 ,0, 12, 1, 9)');

-- Persons: the worker number and the older name.
INSERT INTO cmn_contractor.person (s_caption, id_staffpos, id_department, id_role) VALUES ('Тестов Тест', 3, 2, 3) RETURNING id AS person \gset
SELECT pg_temp.kiv_check('worker number is the id, an employee by default', :person || '|true',
  (SELECT s_code || '|' || b_employee FROM cmn_contractor.person WHERE id = :person));
UPDATE cmn_contractor.person SET s_caption = 'Тестов Тест Тестович' WHERE id = :person;
SELECT pg_temp.kiv_check('older name follows', 'Тестов Тест Тестович', (SELECT fio::text FROM accounts_dep.person WHERE id = :person));
DELETE FROM cmn_contractor.person WHERE id = :person;
SELECT pg_temp.kiv_check('older name deleted', 0::bigint, (SELECT count(*) FROM accounts_dep.person WHERE id = :person));

-- Defaults the screens expect of a new row written with their statements.
INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out)VALUES(6, 12, '05.03.2024', '12.03.2024') RETURNING id AS doc \gset
SELECT pg_temp.kiv_check('new request: entered now, state 0, a customer request', 't|0|0',
  (SELECT concat_ws('|', d_date > now() - interval '1 minute', state, id_app_doc) FROM mnf_app.app_doc WHERE id = :doc));
SELECT mnf_app.request_line_add(:doc, 14, 6, 11, 4.5, 4300.5) AS line \gset
SELECT pg_temp.kiv_check('new line: not reserved, nothing made, stage 0', 'f|0.000000|0|0.0000|0.0000|0',
  (SELECT concat_ws('|', accept, done, accept_stock, job_price, gds_price, state) FROM mnf_app.app_spec WHERE id = :line));
SELECT pg_temp.kiv_check('new shipment counter: what the line orders, nothing shipped', '4.500000|0.0000',
  (SELECT cnt || '|' || shipped FROM mnf_app.app_spec_ship WHERE id_app_doc = :doc));
SELECT stk_stocks.receipt_line_save(0, 1, 3, 2, 12.5, 295.5, NULL, NULL, NULL) AS receipt_line \gset
SELECT pg_temp.kiv_check('new receipt line: not accepted', 'false', (SELECT accept::text FROM stk_stocks.spec_in WHERE id = :receipt_line));
INSERT INTO stk_stocks.stock_out(id_person, id_jur_pers, id_accomp_doc, date_out)VALUES(12, 6, 0, '05.03.2024') RETURNING id AS so \gset
-- (gone again before the commit)
BEGIN;
SELECT pg_temp.kiv_check('new shipment request: state 0', '0|2024-03-05',
  (SELECT concat_ws('|', so.state, so.date_out) FROM stk_stocks.stock_out so WHERE so.id = :so));
-- (an issue line is the reservation's to write: the screens' old statement is refused)
SELECT pg_temp.kiv_check_error('issue line by a statement', 'permission denied for table spec_out',
  format('INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, d_datetime, accept, id_app_doc, id_app_spec) VALUES(9, 0, 24, 690, now()::t_datetime, false, %s, %s)', :doc, :line));
COMMIT;
SELECT stk_stocks.receipt_line_accept(stk_stocks.receipt_line_save(0, 1, 16, 2, 20, 35.5, NULL, NULL, NULL), 16, 20, 35.5);
SELECT id AS st FROM stk_stocks.stock WHERE id_stock = 4 AND id_ii = 16 \gset
SELECT pg_temp.kiv_check('new stock row: no reserve, colour or price parts', '0.000000|0|0.0000|0.0000|0.0000',
  (SELECT concat_ws('|', reserve, id_ral, job_price, gds_price, ral_price) FROM stk_stocks.stock WHERE id = :st));
SELECT stk_purchase.purchase_request_add(4, 13, '2024-03-06') AS pd \gset
SELECT stk_purchase.purchase_line_add(:pd, 8, 10.5, 320) AS ps \gset
SELECT pg_temp.kiv_check('new purchase request and line', 't|0|0|f|8',
  (SELECT concat_ws('|', d.d_date > now() - interval '1 minute', d.state, s.state, s.accept, s.id_item)
   FROM stk_purchase.purchase_doc d JOIN stk_purchase.purchase_spec s ON s.id_purchase_doc = d.id WHERE s.id = :ps));
SELECT accounts_dep.hourly_work_add(5, 7777, 9, '2024-03-05', 8, 0, 0) \gset
SELECT id AS ht FROM accounts_dep.h_tabel WHERE w_id = 9 AND month = 3 AND year = 2024 AND i_type = 7777 \gset
SELECT pg_temp.kiv_check('new timesheet row of hourly work: other days 0, its kind, day', '0|8|0|7777|0|0',
  (SELECT concat_ws('|', d1, d5, d31, i_type, i_night, smena) FROM accounts_dep.h_tabel WHERE id = :ht));
