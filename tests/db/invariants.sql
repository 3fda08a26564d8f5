-- The invariants the database holds whatever a client writes, as "sevastova" after tests/db/assert.sql:
-- stock never below nothing nor reserved beyond itself, document quantities above 0 and prices not
-- below 0, one shipment counter per request, product and colour.

-- A request line is written by its functions alone, which refuse in words what its checks refuse.
SELECT pg_temp.kiv_check_error(c.what, c.refusal, c.statement)
FROM (VALUES
  ('request line of 0', 'больше нуля', 'SELECT mnf_app.request_line_add(2, 15, 0, 1, 0, 100)'),
  ('request line of -3', 'больше нуля', 'SELECT mnf_app.request_line_add(2, 15, 0, 1, -3, 100)'),
  ('request line price -1', 'не меньше нуля', 'SELECT mnf_app.request_line_add(2, 15, 0, 1, 3, -1)'),
  ('a request line by a statement', 'permission denied', 'INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, price) VALUES (2, 15, 3, 100)')
) c(what, refusal, statement);

-- A purchase line is written by its functions alone, which refuse in words what its checks refuse.
SELECT pg_temp.kiv_check_error(c.what, c.refusal, c.statement)
FROM (VALUES
  ('purchase quantity -5', 'нужно число больше нуля', 'SELECT stk_purchase.purchase_line_set(6, true, -5, 6)'),
  ('purchase price -100', 'нужно число не меньше нуля', 'SELECT stk_purchase.purchase_line_set(6, false, -100, 0)'),
  ('purchase need -1', 'нужно число больше нуля', 'SELECT stk_purchase.purchase_for_shortage(9, 5, -1, true, 0)'),
  ('a purchase line by a statement', 'permission denied', 'UPDATE stk_purchase.purchase_spec SET cnt = -5 WHERE id = 1')
) c(what, refusal, statement);

-- A stock row and a receipt line are no login's to write (the table's own bounds, tests/db/invariants.sh, hold
-- for the documents' functions); the receipt line's function refuses what its bounds would.
SELECT pg_temp.kiv_check_error(c.what, 'permission denied', c.statement)
FROM (VALUES
  ('a stock row written down', 'UPDATE stk_stocks.stock SET count = count - 1 WHERE id = 1'),
  ('a stock row added', 'INSERT INTO stk_stocks.stock (id_stock, id_ii, count) VALUES (5, 1, 1)'),
  ('a stock row deleted', 'DELETE FROM stk_stocks.stock WHERE id = 1'),
  ('a receipt line written', 'UPDATE stk_stocks.spec_in SET cnt_gds = 60 WHERE id = 5')
) c(what, statement);
SELECT pg_temp.kiv_check_error(c.what, c.refusal, c.statement)
FROM (VALUES
  ('receipt line of -60', 'больше нуля', 'SELECT stk_stocks.receipt_line_save(5, 2, 7, 1, -60, 610, 7, 20, 610)'),
  ('receipt line of 0.0000004 (stored as 0)', 'больше нуля', 'SELECT stk_stocks.receipt_line_save(5, 2, 7, 1, 0.0000004, 610, 7, 20, 610)'),
  ('receipt price -99.999', 'меньше нуля', 'SELECT stk_stocks.receipt_line_save(5, 2, 7, 1, 20, -99.999, 7, 20, 610)'),
  ('receipt line of NaN', 'не число', 'SELECT stk_stocks.receipt_line_save(0, 2, 7, 1, ''NaN'', 610, NULL, NULL, NULL)')
) c(what, refusal, statement);

-- The counter of request 2, product 12, colour 5 (line 2's) is there: a second line of them, which would
-- count on it, is refused.
SELECT pg_temp.kiv_check_error('a second line of a product and colour', 'Такая позиция есть в спецификации',
  'SELECT mnf_app.request_line_add(2, 12, 5, 9, 1, 100)');
SELECT pg_temp.kiv_check('one counter of request 2, product 12, colour 5', 1::bigint,
  (SELECT count(*) FROM mnf_app.app_spec_ship WHERE id_app_doc = 2 AND id_ii = 12 AND id_ral = 5));

-- The bounds themselves are allowed: a row emptied, a price of 0. Row 1 (50 sheets, no reserve) moves
-- whole to the blanks warehouse.
SELECT pg_temp.kiv_check_ok('count down to 0', 'SELECT stk_stocks.stock_move(1, 5, 50, 4, 1, 0, 50, 0, 2850)');
SELECT pg_temp.kiv_check_ok('a price of 0', 'SELECT stk_purchase.purchase_line_set(6, false, 0, 0)');
SELECT pg_temp.kiv_check('row 1 emptied', '0.000000/0.000000',
  (SELECT count || '/' || reserve FROM stk_stocks.stock WHERE id = 1));
