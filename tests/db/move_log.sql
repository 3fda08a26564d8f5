-- The movement log, as "sevastova" after tests/db/assert.sql: one stk_move row per change of a stock
-- row's count, warehouse or item, with the signed change, the item's balance in the warehouse and the login.
CREATE FUNCTION pg_temp.moves() RETURNS bigint LANGUAGE sql AS 'SELECT count(*) FROM stk_stocks.stk_move';
CREATE FUNCTION pg_temp.last_move() RETURNS text LANGUAGE sql AS $$
  SELECT concat_ws(' ', cnt::numeric(20, 2), all_cnt::numeric(20, 2), s_user, id_stock, id_ii)
  FROM stk_stocks.stk_move ORDER BY id DESC LIMIT 1 $$;
SELECT pg_temp.moves() AS before \gset

-- A receipt and an issue (the move form's statements).
UPDATE stk_stocks.stock SET count=count+12.5 WHERE id_stock=4 AND id_ii=2;
SELECT pg_temp.kiv_check('receipt logged once', :before + 1, pg_temp.moves());
SELECT pg_temp.kiv_check('receipt: signed change, balance, login', '12.50 442.50 sevastova 4 2', pg_temp.last_move());
UPDATE stk_stocks.stock SET count=count-2.5 WHERE id_stock=4 AND id_ii=2;
SELECT pg_temp.kiv_check('issue signed', '-2.50 440.00 sevastova 4 2', pg_temp.last_move());

-- Reserve and prices alone move nothing (5 of paint 5 reserved for a new line of open shipment request 2);
-- neither does a count set to itself.
INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price)
  VALUES (2, 4, 5, 2, 0, 5, 540) RETURNING id AS reserved_line \gset
SELECT count(*) FROM stk_stocks.hold_reserve(:reserved_line, 5, ARRAY[4], false);
UPDATE stk_stocks.stock SET price=price+1 WHERE id_stock=4 AND id_ii=5;
UPDATE stk_stocks.stock SET count=count WHERE id_stock=4;
SELECT pg_temp.kiv_check('no move without a change of count', :before + 2, pg_temp.moves());

-- A new stock row arrives with its count; a deleted row leaves with it.
INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) VALUES (5, 1, 7, 2850);
SELECT pg_temp.kiv_check('new row logged', '7.00 7.00 sevastova 5 1', pg_temp.last_move());
DELETE FROM stk_stocks.stock WHERE id_stock = 5 AND id_ii = 1;
SELECT pg_temp.kiv_check('deleted row logged', '-7.00 0.00 sevastova 5 1', pg_temp.last_move());

-- One statement over two rows of an item in a warehouse (two colours): a move each, both with
-- the warehouse's balance after the statement.
INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count) VALUES (6, 12, 6, 3);
SELECT pg_temp.moves() AS two \gset
UPDATE stk_stocks.stock SET count=count+1 WHERE id_stock=6 AND id_ii=12;
SELECT pg_temp.kiv_check('two rows, two moves', :two + 2, pg_temp.moves());
SELECT pg_temp.kiv_check('balance over the colours', '15.00',
  (SELECT string_agg(DISTINCT all_cnt::numeric(20, 2)::text, ',') FROM stk_stocks.stk_move WHERE id > (SELECT max(id) - 2 FROM stk_stocks.stk_move)));

-- A row moved to another warehouse or item leaves the one and arrives in the other: the log of each
-- adds up to its stock. Row 7: 12 of item 7 in warehouse 4.
SELECT pg_temp.moves() AS moved \gset
UPDATE stk_stocks.stock SET id_stock = 5 WHERE id = 7;
SELECT pg_temp.kiv_check('warehouse changed: two moves', :moved + 2, pg_temp.moves());
SELECT pg_temp.kiv_check('out of the old warehouse, into the new',
  '-12.00 0.00 sevastova 4 7|12.00 12.00 sevastova 5 7',
  (SELECT string_agg(concat_ws(' ', cnt::numeric(20, 2), all_cnt::numeric(20, 2), s_user, id_stock, id_ii), '|' ORDER BY id)
   FROM stk_stocks.stk_move WHERE id > (SELECT max(id) - 2 FROM stk_stocks.stk_move)));
UPDATE stk_stocks.stock SET id_ii = 8, count = count + 1 WHERE id = 7;
SELECT pg_temp.kiv_check('item changed with its count', '-12.00 0.00 sevastova 5 7|13.00 13.00 sevastova 5 8',
  (SELECT string_agg(concat_ws(' ', cnt::numeric(20, 2), all_cnt::numeric(20, 2), s_user, id_stock, id_ii), '|' ORDER BY id)
   FROM stk_stocks.stk_move WHERE id > (SELECT max(id) - 2 FROM stk_stocks.stk_move)));
SELECT pg_temp.kiv_check('the log adds up to the stock of every warehouse and item', 0::bigint,
  (SELECT count(*) FROM (SELECT id_stock, id_ii, sum(count) AS c FROM stk_stocks.stock GROUP BY 1, 2) s
   FULL JOIN (SELECT id_stock, id_ii, sum(cnt) AS c FROM stk_stocks.stk_move GROUP BY 1, 2) m USING (id_stock, id_ii)
   WHERE coalesce(s.c, 0) <> coalesce(m.c, 0)));

-- The log is written by the database only.
SELECT pg_temp.kiv_check_error('clients cannot write the log', 'permission denied',
  'INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt) VALUES (4, 2, 1, 1)');
SELECT pg_temp.kiv_check_error('nor change it', 'permission denied', 'UPDATE stk_stocks.stk_move SET cnt = 0');
