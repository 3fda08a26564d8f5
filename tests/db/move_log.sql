-- The movement log, as "sevastova" after tests/db/assert.sql: one stk_move row per change of a stock
-- row's count, warehouse or item, with the signed change, the item's balance in the warehouse, the login
-- and the document that moved it. Stock changes only through the documents' functions.
CREATE FUNCTION pg_temp.moves() RETURNS bigint LANGUAGE sql AS 'SELECT count(*) FROM stk_stocks.stk_move';
CREATE FUNCTION pg_temp.last_moves(n integer) RETURNS text LANGUAGE sql AS $$
  SELECT string_agg(concat_ws(' ', cnt::numeric(20, 2), all_cnt::numeric(20, 2), s_user, id_stock, id_ii, doc_kind,
                              id_doc), '|' ORDER BY id)
  FROM (SELECT * FROM stk_stocks.stk_move ORDER BY id DESC LIMIT n) m $$;
CREATE FUNCTION pg_temp.stock() RETURNS text LANGUAGE sql AS $$
  SELECT string_agg(concat_ws(' ', id, id_stock, id_ii, id_ral, count, reserve, price), '|' ORDER BY id)
  FROM stk_stocks.stock $$;
SELECT pg_temp.moves() AS before, pg_temp.stock() AS stock_before \gset

-- A login's own statement is no document, whatever it names itself: refused, nothing written.
SELECT pg_temp.kiv_check_error(c.what, 'permission denied for table stock', c.statement)
FROM (VALUES
  ('1,000 added to a stock row', 'UPDATE stk_stocks.stock SET count = count + 1000 WHERE id = 2'),
  ('1,000 added naming a receipt of its own',
   'SELECT set_config(''kiv.stock_document'', ''receipt:5'', true); UPDATE stk_stocks.stock SET count = count + 1000 WHERE id = 2'),
  ('a stock row of 1,000 made', 'INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) VALUES (5, 2, 1000, 310)'),
  ('a reserve raised', 'UPDATE stk_stocks.stock SET reserve = reserve + 1 WHERE id = 2'),
  ('a price set', 'UPDATE stk_stocks.stock SET price = 1 WHERE id = 2'),
  ('a stock row deleted', 'DELETE FROM stk_stocks.stock WHERE id = 2')
) c(what, statement);
SELECT pg_temp.kiv_check('nothing written, nothing logged', :before || :'stock_before', pg_temp.moves() || pg_temp.stock());

-- A receipt: line 5 (20 of item 7 at 610 into the raw-material warehouse 4, which holds 12 at 610).
SELECT stk_stocks.receipt_line_accept(5, 7, 20, 610);
SELECT pg_temp.kiv_check('receipt logged, naming its line', '20.00 32.00 sevastova 4 7 receipt 5', pg_temp.last_moves(1));
SELECT pg_temp.kiv_check('the receipt accepted once', 'не принимается',
  substring(pg_temp.kiv_try('SELECT stk_stocks.receipt_line_accept(5, 7, 20, 610)') FROM 'не принимается'));

-- A move: 12.5 of row 2 (430 of item 2 in warehouse 4) to the blanks warehouse 5, which has none: out of the
-- one, into a new row of the other, both naming the move.
SELECT stk_stocks.stock_move(2, 5, 12.5, 4, 2, 0, 430, 0, 310) AS moved \gset
SELECT pg_temp.kiv_check('move logged twice, naming it',
  '-12.50 417.50 sevastova 4 2 move ' || :moved || '|12.50 12.50 sevastova 5 2 move ' || :moved, pg_temp.last_moves(2));
SELECT pg_temp.kiv_check('the new row: the source''s price, no reserve', '5 2 0 12.500000 0.000000 310.000000',
  (SELECT concat_ws(' ', id_stock, id_ii, id_ral, count, reserve, price) FROM stk_stocks.stock WHERE id_stock = 5 AND id_ii = 2));

-- Reserve alone moves nothing: line 9's reservation of one piece holds its blank and paint. A shipment line's
-- write-off names the line.
SELECT pg_temp.moves() AS reserved \gset
SELECT mnf_app.reserve_line(9, 1, 40, NULL, NULL) AS reserved_line \gset
SELECT pg_temp.kiv_check('no move without a change of count', :reserved || ' 1.000000 0.400000',
  pg_temp.moves() || ' ' || (SELECT string_agg(held::text, ' ' ORDER BY id) FROM stk_stocks.spec_out WHERE id_app_spec = :reserved_line));
SELECT stk_stocks.shipment_line_ship(15, false);
SELECT pg_temp.kiv_check('shipment logged, naming its line', '-6.00 4.00 sevastova 6 12 shipment 15', pg_temp.last_moves(1));
-- An issue line and its hold are the reservation's and the work's: the login's own statement or call is no document.
SELECT pg_temp.kiv_check_error(c.what, c.refusal, c.statement)
FROM (VALUES
  ('an issue line by a statement', 'permission denied for table spec_out',
   'INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price) VALUES (0, 4, 5, 4, 7, 5, 540)'),
  ('an issue line reserved by a call', 'permission denied for function hold_reserve',
   'SELECT * FROM stk_stocks.hold_reserve(13, 1, ARRAY[4], false)'),
  ('an issue line written off by a call', 'permission denied for function hold_write_off',
   'SELECT * FROM stk_stocks.hold_write_off(13, 2)')
) c(what, refusal, statement);

-- A shift record's acceptance writes its recorded material off (record 53: 2 bolts), naming the record.
SELECT max(id) AS accepting FROM stk_stocks.stk_move \gset
SELECT accounts_dep.smena__accept_row_hwo(53);
SELECT pg_temp.kiv_check('write-off logged, naming the record', 'write_off 53',
  (SELECT string_agg(DISTINCT doc_kind || ' ' || id_doc, ',') FROM stk_stocks.stk_move WHERE id > :accepting));

-- The log is written by the database only, and every row of it names a document.
SELECT pg_temp.kiv_check_error('clients cannot write the log', 'permission denied',
  'INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, doc_kind, id_doc) VALUES (4, 2, 1, 1, ''receipt'', 5)');
SELECT pg_temp.kiv_check_error('nor change it', 'permission denied', 'UPDATE stk_stocks.stk_move SET cnt = 0');
SELECT pg_temp.kiv_check('every log row names its document', 0::bigint,
  (SELECT count(*) FROM stk_stocks.stk_move
   WHERE doc_kind NOT IN ('receipt', 'move', 'issue', 'shipment', 'posting', 'write_off', 'opening')
      OR (doc_kind <> 'opening' AND id_doc <= 0)));
SELECT pg_temp.kiv_check('the log adds up to the stock of every warehouse and item', 0::bigint,
  (SELECT count(*) FROM (SELECT id_stock, id_ii, sum(count) AS c FROM stk_stocks.stock GROUP BY 1, 2) s
   FULL JOIN (SELECT id_stock, id_ii, sum(cnt) AS c FROM stk_stocks.stk_move GROUP BY 1, 2) m USING (id_stock, id_ii)
   WHERE coalesce(s.c, 0) <> coalesce(m.c, 0)));
