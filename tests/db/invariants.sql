-- The invariants the database holds whatever a client writes, as "sevastova" after tests/db/assert.sql:
-- stock never below nothing nor reserved beyond itself, document quantities above 0 and prices not
-- below 0, one shipment counter per request, product and colour.

SELECT pg_temp.kiv_check_error(c.what, 'violates check constraint "' || c.rule || '"', c.statement)
FROM (VALUES
  -- Row 1: 50 sheets, no reserve. Row 5: 62.4 of paint, 9.6 reserved. Receipt line 5: not yet accepted.
  ('count below 0', 'stock_count_not_negative', 'UPDATE stk_stocks.stock SET count = count - 50.000001 WHERE id = 1'),
  ('reserve below 0', 'stock_reserve_not_negative', 'UPDATE stk_stocks.stock SET reserve = reserve - 9.600001 WHERE id = 5'),
  ('reserve beyond count', 'stock_reserve_within_count', 'UPDATE stk_stocks.stock SET reserve = 50.000001 WHERE id = 1'),
  ('shipping more than is held', 'stock_reserve_within_count', 'UPDATE stk_stocks.stock SET count = count - 53 WHERE id = 5'),
  ('a new row below 0', 'stock_count_not_negative', 'INSERT INTO stk_stocks.stock (id_stock, id_ii, count) VALUES (5, 1, -1)'),
  ('request line of 0', 'app_spec_cnt_positive', 'INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, price) VALUES (2, 12, 0, 100)'),
  ('request line of -3', 'app_spec_cnt_positive', 'INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, price) VALUES (2, 12, -3, 100)'),
  ('request line price -1', 'app_spec_price_not_negative', 'INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, price) VALUES (2, 12, 3, -1)'),
  ('receipt line of -60', 'spec_in_cnt_positive', 'UPDATE stk_stocks.spec_in SET cnt_gds = -60 WHERE id = 5'),
  ('receipt line of 0', 'spec_in_cnt_positive', 'UPDATE stk_stocks.spec_in SET cnt_gds = 0 WHERE id = 5'),
  ('receipt price -99.999', 'spec_in_price_not_negative', 'UPDATE stk_stocks.spec_in SET price = -99.999 WHERE id = 5'),
  ('shipment line of 0.00004 (stored as 0)', 'spec_out_cnt_positive', 'UPDATE stk_stocks.spec_out SET cnt_gds = 0.00004 WHERE id = 15'),
  ('shipment line price -1', 'spec_out_price_not_negative', 'UPDATE stk_stocks.spec_out SET price = -1 WHERE id = 15'),
  -- Shipment line 15 holds 6 of its 6; its warehouse has more free.
  ('a line holding more than it says', 'spec_out_held_within_cnt',
   'SELECT count(*) FROM stk_stocks.hold_reserve(15, 0.000001, NULL, false)'),
  ('purchase quantity -5', 'purchase_spec_cnt_positive', 'UPDATE stk_purchase.purchase_spec SET cnt = -5 WHERE id = 1'),
  ('purchase price -100', 'purchase_spec_price_not_negative', 'UPDATE stk_purchase.purchase_spec SET gds_price = -100 WHERE id = 1'),
  ('purchase need -1', 'purchase_spec_cnt_need_not_negative', 'UPDATE stk_purchase.purchase_spec SET cnt_need = -1 WHERE id = 1'),
  ('shipped below 0', 'app_spec_ship_shipped_not_negative', 'UPDATE mnf_app.app_spec_ship SET shipped = -1 WHERE id = 3')
) c(what, rule, statement);

SELECT pg_temp.kiv_check_error('a second counter of request 2, product 12, colour 5', 'duplicate key',
  'INSERT INTO mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt) VALUES (2, 12, 5, 4)');

-- The bounds themselves are allowed: all of a row reserved, a row emptied, a price of 0. Row 1's
-- reserve is what a line of 35 sheets on open shipment request 2 comes to hold.
SELECT pg_temp.kiv_check_ok('a shipment line of 35 sheets',
  'INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, cnt_gds, price) VALUES (2, 4, 1, 2, 35, 2850)');
SELECT pg_temp.kiv_check_ok('35 of row 1 held', 'SELECT count(*) FROM stk_stocks.hold_reserve(
  (SELECT max(id) FROM stk_stocks.spec_out WHERE id_stock_out = 2 AND id_gds = 1), 35, ARRAY[4], false)');
SELECT pg_temp.kiv_check_ok('reserve equal to count', 'UPDATE stk_stocks.stock SET count = 35 WHERE id = 1');
SELECT pg_temp.kiv_check_ok('count and reserve down to 0 together',
  'SELECT count(*) FROM stk_stocks.hold_write_off((SELECT max(id) FROM stk_stocks.spec_out WHERE id_stock_out = 2 AND id_gds = 1), NULL)');
SELECT pg_temp.kiv_check_ok('a price of 0', 'UPDATE stk_purchase.purchase_spec SET gds_price = 0 WHERE id = 1');
SELECT pg_temp.kiv_check('row 1 emptied', '0.000000/0.000000',
  (SELECT count || '/' || reserve FROM stk_stocks.stock WHERE id = 1));
