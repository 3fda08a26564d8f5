#!/usr/bin/env bash
# No number of the books is NaN or an infinity. Every numeric column of every table of the project's
# schemas, one added later included, refuses them for the owner itself, no trigger in the way, by its
# check named after the column. The logins that do a write are refused them, by the column's check or,
# for a function taking numbers, in Russian naming the field; a login that may not do the write is refused
# by its rights; nothing is written and the readers' sums stay numbers.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database numbers

walk=$(mktemp)
cases=$(mktemp)
trap 'rm -f "$walk" "$cases"; kiv_cleanup' EXIT

cat >"$walk" <<'SQL'
-- The replica role runs no ordinary trigger, so only the column's own checks stand between a value and
-- the row; each try runs as the owner, whose functions write the books, and is rolled back.
SET session_replication_role = replica;
CREATE FUNCTION pg_temp.owner_refusal(statement text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  state text;
  rule text;
  message text;
BEGIN
  PERFORM set_config('role', 'kiv_owner', true);
  EXECUTE statement;
  RAISE EXCEPTION 'kiv: roll back';
EXCEPTION WHEN OTHERS THEN
  GET STACKED DIAGNOSTICS state = RETURNED_SQLSTATE, rule = CONSTRAINT_NAME, message = MESSAGE_TEXT;
  RETURN CASE WHEN message = 'kiv: roll back' THEN 'written' ELSE state || coalesce(' ' || nullif(rule, ''), '') END;
END
$$;

-- Every numeric and floating column (a domain's over them included: the catalogue gives its base type)
-- that a statement may write; a row of its table is changed, or one made when the table has none, its
-- other required columns filled with a value of their type (no reference is checked here).
CREATE TEMPORARY TABLE number_columns AS
SELECT c.table_schema AS sch, c.table_name AS tab, c.column_name AS col,
       c.numeric_precision IS NOT NULL AND c.data_type = 'numeric' AS bounded
FROM information_schema.columns c
JOIN information_schema.tables t USING (table_schema, table_name)
WHERE t.table_type = 'BASE TABLE' AND c.data_type IN ('numeric', 'double precision', 'real')
  AND c.is_generated = 'NEVER' AND c.table_schema NOT IN ('pg_catalog', 'information_schema');

CREATE FUNCTION pg_temp.number_write(sch text, tab text, col text, v text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  has_rows boolean;
  cols text;
  vals text;
BEGIN
  EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I.%I)', sch, tab) INTO has_rows;
  IF has_rows THEN
    RETURN format('UPDATE %1$I.%2$I SET %3$I = %4$L WHERE ctid = (SELECT ctid FROM %1$I.%2$I LIMIT 1)', sch, tab, col, v);
  END IF;
  SELECT string_agg(quote_ident(r.column_name), ', ' ORDER BY r.ordinal_position),
         string_agg(quote_literal(CASE WHEN r.data_type IN ('boolean') THEN 'false'
                                       WHEN r.data_type LIKE 'date%' OR r.data_type LIKE 'timestamp%' THEN '2000-01-01'
                                       WHEN r.data_type IN ('character varying', 'text', 'character') THEN 'x'
                                       ELSE '1' END), ', ' ORDER BY r.ordinal_position)
    INTO cols, vals
  FROM information_schema.columns r
  WHERE r.table_schema = sch AND r.table_name = tab AND r.column_name <> col AND r.is_nullable = 'NO'
    AND r.column_default IS NULL AND r.is_generated = 'NEVER' AND r.is_identity = 'NO';
  RETURN format('INSERT INTO %I.%I (%s) VALUES (%s)', sch, tab, concat_ws(', ', cols, quote_ident(col)),
                concat_ws(', ', vals, quote_literal(v)));
END
$$;

-- NaN by the column's own check; an infinity by it too, or by the type where the column has a precision.
SELECT pg_temp.kiv_check(format('%s.%s.%s = %s', sch, tab, col, v), true,
  coalesce(pg_temp.owner_refusal(pg_temp.number_write(sch, tab, col, v)) IN
             (format('23514 %s_%s_finite', tab, col), CASE WHEN bounded AND v <> 'NaN' THEN '22003' END),
           false))
FROM number_columns, (VALUES ('NaN'), ('Infinity'), ('-Infinity')) v(v)
ORDER BY sch, tab, col, v;
-- The walk saw the columns of the books it is about.
SELECT pg_temp.kiv_check('the walk tries ' || x, true, EXISTS (SELECT 1 FROM number_columns WHERE sch || '.' || tab || '.' || col = x))
FROM (VALUES ('stk_stocks.stock.count'), ('mnf_app.app_spec.job_price'), ('accounts_dep.smena_gds_use.f_qty_use'),
             ('cmn_department.department.type'), ('accounts_dep.smena_surplus.qty')) v(x);
SQL
kiv_sql_checks postgres "$walk"

# The writes that took NaN before, each as the login whose work it is and as one that may not do it. A
# login with the right is refused by the column's check or the function's own sentence; one without it by
# the right. Each runs for good: what is not refused stays written.
cat >"$cases" <<'SQL'
CREATE FUNCTION pg_temp.refusal(statement text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  rule text;
  message text;
BEGIN
  EXECUTE statement;
  RETURN NULL;
EXCEPTION WHEN OTHERS THEN
  GET STACKED DIAGNOSTICS rule = CONSTRAINT_NAME, message = MESSAGE_TEXT;
  RETURN coalesce(nullif(rule, ''), message);
END
$$;

CREATE TEMPORARY TABLE cases (what text, worker name, barred name, refused text, object text, privilege text,
                              statement text);
INSERT INTO cases VALUES
  ('a stock row''s count', 'vesnovskaya', 'econom', 'stock_count_finite', 'stk_stocks.stock.count', 'UPDATE',
   'UPDATE stk_stocks.stock SET count = ''NaN'' WHERE id = 1'),
  ('a stock row''s price', 'vesnovskaya', 'econom', 'stock_price_finite', 'stk_stocks.stock.price', 'UPDATE',
   'UPDATE stk_stocks.stock SET price = ''NaN'' WHERE id = 1'),
  ('a new stock row', 'vesnovskaya', 'econom', 'stock_count_finite', 'stk_stocks.stock', 'INSERT',
   'INSERT INTO stk_stocks.stock (id_stock, id_ii, count) VALUES (4, 1, ''NaN'')'),
  ('a line''s count', 'vesnovskaya', 'econom', 'app_spec_cnt_finite', 'mnf_app.app_spec.cnt', 'UPDATE',
   'UPDATE mnf_app.app_spec SET cnt = ''NaN'' WHERE id = 8'),
  ('a line''s labour cost', 'vesnovskaya', 'econom', 'app_spec_job_price_finite', 'mnf_app.app_spec.job_price', 'UPDATE',
   'UPDATE mnf_app.app_spec SET job_price = ''NaN'' WHERE id = 6'),
  ('a shipment counter', 'vesnovskaya', 'econom', 'app_spec_ship_shipped_finite', 'mnf_app.app_spec_ship.shipped', 'UPDATE',
   'UPDATE mnf_app.app_spec_ship SET shipped = ''NaN'' WHERE id = 3'),
  ('a purchase line''s quantity', 'vesnovskaya', 'econom', 'purchase_spec_cnt_finite', 'stk_purchase.purchase_spec.cnt', 'UPDATE',
   'UPDATE stk_purchase.purchase_spec SET cnt = ''NaN'' WHERE id = 6'),
  ('a purchase line''s price', 'vesnovskaya', 'econom', 'purchase_spec_gds_price_finite', 'stk_purchase.purchase_spec.gds_price', 'UPDATE',
   'UPDATE stk_purchase.purchase_spec SET gds_price = ''NaN'' WHERE id = 6'),
  ('an open issue line''s price', 'vesnovskaya', 'econom', 'spec_out_price_finite', 'stk_stocks.spec_out.price', 'UPDATE',
   'UPDATE stk_stocks.spec_out SET price = ''NaN'' WHERE id = 12'),
  ('hourly work''s price', 'vesnovskaya', 'econom', 'fatigue_price_finite', 'accounts_dep.fatigue.price', 'UPDATE',
   'UPDATE accounts_dep.fatigue SET price = ''NaN'' WHERE id = (SELECT min(id) FROM accounts_dep.fatigue)'),
  ('a reserve of NaN', 'vesnovskaya', 'econom', 'Поле «Количество»: здесь нужно число, а дано «не число» — ничего не зарезервировано',
   'stk_stocks.hold_reserve(integer, numeric, integer[], boolean)', 'EXECUTE',
   'SELECT count(*) FROM stk_stocks.hold_reserve(13, ''NaN'', NULL, false)'),
  ('a release of NaN', 'vesnovskaya', 'econom', 'Поле «Количество»: здесь нужно число, а дано «не число» — резерв не снят',
   'stk_stocks.hold_release(integer, numeric)', 'EXECUTE', 'SELECT stk_stocks.hold_release(12, ''NaN'')'),
  ('a write-off of an infinity', 'vesnovskaya', 'econom', 'Поле «Количество»: здесь нужно число, а дано «бесконечность» — ничего не списано',
   'stk_stocks.hold_write_off(integer, numeric)', 'EXECUTE', 'SELECT count(*) FROM stk_stocks.hold_write_off(13, ''Infinity'')'),
  ('a new line of NaN pieces', 'vesnovskaya', 'econom', 'Поле «Количество»: здесь нужно число',
   'mnf_app.request_line_add(integer, integer, integer, integer, numeric, numeric)', 'EXECUTE',
   'SELECT mnf_app.request_line_add(5, 14, 6, 11, ''NaN'', 100)'),
  ('a new line at an infinite price', 'vesnovskaya', 'econom', 'Поле «Цена»: здесь нужно число',
   'mnf_app.request_line_add(integer, integer, integer, integer, numeric, numeric)', 'EXECUTE',
   'SELECT mnf_app.request_line_add(5, 14, 6, 11, 1, ''Infinity'')'),
  ('an item''s cost price', 'milena', 'econom', 'inventory_items_cost_price_finite',
   'cmn_inventory_items.inventory_items.cost_price', 'UPDATE',
   'UPDATE cmn_inventory_items.inventory_items SET cost_price = ''NaN'' WHERE id = 12'),
  ('an item''s mass', 'milena', 'vesnovskaya', 'inventory_items_massa_finite', 'cmn_inventory_items.inventory_items.massa', 'UPDATE',
   'UPDATE cmn_inventory_items.inventory_items SET massa = ''NaN'' WHERE id = 12'),
  ('an item''s paint use', 'milena', 'vesnovskaya', 'inventory_items_ral_cons_finite', 'cmn_inventory_items.inventory_items.ral_cons', 'UPDATE',
   'UPDATE cmn_inventory_items.inventory_items SET ral_cons = ''NaN'' WHERE id = 12'),
  ('an operation''s price', 'milena', 'vesnovskaya', 'operation_price_finite', 'mnf_operation.operation.price', 'UPDATE',
   'UPDATE mnf_operation.operation SET price = ''NaN'' WHERE id = 10005'),
  ('an operation''s norm', 'milena', 'vesnovskaya', 'operation_f_qty_from_finite', 'mnf_operation.operation.f_qty_from', 'UPDATE',
   'UPDATE mnf_operation.operation SET f_qty_from = ''NaN'' WHERE id = 10005'),
  ('a norm''s price', 'milena', 'vesnovskaya', 'norm_price_finite', 'accounts_dep.norm.price', 'UPDATE',
   'UPDATE accounts_dep.norm SET price = ''NaN'' WHERE id = 3'),
  ('an hourly kind''s price', 'milena', 'vesnovskaya', 'hourly_kind_price_finite', 'accounts_dep.hourly_kind.price', 'UPDATE',
   'UPDATE accounts_dep.hourly_kind SET price = ''NaN'' WHERE id = 7777'),
  ('a material used of NaN', 'milena', 'vesnovskaya', 'Поле «Расход»: здесь нужно число, а дано «не число» — расход ТМЦ не записан',
   'accounts_dep.smena_record_material(integer, integer, numeric, numeric, numeric)', 'EXECUTE',
   'SELECT accounts_dep.smena_record_material(31, 10, ''NaN'', 5, (SELECT coalesce(sum(f_qty_use), 0) FROM accounts_dep.smena_gds_use WHERE id_smena = 31 AND id_gds_use = 10)::numeric)'),
  ('a shift record for a need of NaN', 'milena', 'vesnovskaya', 'Поле «Осталось изготовить»: здесь нужно число',
   'accounts_dep.shift_record_save(integer, integer, integer, date, integer, numeric, integer, integer, numeric, numeric, integer, integer)',
   'EXECUTE', 'SELECT accounts_dep.shift_record_save(6, 10005, 9, current_date, 1, 60, 0, 1, NULL, ''NaN'', NULL, NULL)');

SELECT pg_temp.kiv_check(current_user || ': ' || what, true,
  coalesce(pg_temp.refusal(statement) ~ ('^(' || CASE
    WHEN current_user = worker AND CASE
      WHEN privilege = 'EXECUTE' THEN has_function_privilege(object, privilege)
      WHEN object ~ '^\w+\.\w+\.\w+$' THEN has_column_privilege(substring(object FROM '^\w+\.\w+'), substring(object FROM '\w+$'), privilege)
      ELSE has_table_privilege(object, privilege) END
    THEN refused ELSE 'permission denied' END || ')'), false))
FROM cases WHERE current_user IN (worker, barred) ORDER BY what;
SQL

# What the readers read of the numbers the cases write: sums of stock, lines, holds, purchases, reference.
sums="SELECT concat_ws(' ',
  (SELECT sum(count) || '/' || sum(reserve) || '/' || sum(price) FROM stk_stocks.stock),
  (SELECT count(*) || '/' || sum(cnt) || '/' || sum(job_price) || '/' || sum(price) FROM mnf_app.app_spec),
  (SELECT sum(shipped) FROM mnf_app.app_spec_ship),
  (SELECT sum(held) || '/' || sum(price) FROM stk_stocks.spec_out),
  (SELECT sum(cnt) || '/' || sum(gds_price) FROM stk_purchase.purchase_spec),
  (SELECT sum(price) FROM accounts_dep.fatigue),
  (SELECT sum(cost_price) || '/' || sum(massa) || '/' || sum(ral_cons) FROM cmn_inventory_items.inventory_items),
  (SELECT sum(price) || '/' || sum(f_qty_from) FROM mnf_operation.operation),
  (SELECT sum(price) FROM accounts_dep.norm), (SELECT sum(price) FROM accounts_dep.hourly_kind),
  (SELECT count(*) || '/' || sum(f_qty_use) FROM accounts_dep.smena_gds_use),
  (SELECT count(*) FROM accounts_dep.smena))"
before=$(kiv_as econom -c "$sums")
for login in vesnovskaya milena econom; do kiv_sql_checks "$login" "$cases"; done
after=$(kiv_as econom -c "$sums")
kiv_expect "the readers' sums after the refused writes" "$before" "$after"
if [[ "$after" == *NaN* || "$after" == *Infinity* ]]; then kiv_fail "a reader's sum is no number: $after"; else kiv_pass; fi
kiv_done
