#!/usr/bin/env bash
# Every reference of tests/db/references.txt under two sessions: a login points a child row at a parent
# while "sys" deletes that parent, in both orders, for each kind of login (administrator, manager,
# warehouse and production, read-only). The loser is refused and no row names a parent that is gone.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database reference_races
logins="sys milena vesnovskaya econom"

rows=""
while read -r column parent how _ _ delete _; do
  case "$column" in '' | '#'*) continue ;; esac
  [ "$how" = none ] || rows+="('$column', '$parent', '${delete:-}'),"
done <"$KIV_ROOT/tests/db/references.txt"
connects=""
for login in $logins; do connects+="SELECT pg_temp.connect('$login', '$(kiv_password "$login")');"; done
# The parents are deleted by "sys" on a connection of its own.
connects+="SELECT dblink_connect('deleter', format('host=localhost port=$KIV_PG_PORT dbname=%s user=sys password=%s',
  current_database(), '$(kiv_password sys)'));"

script=$(mktemp)
trap 'rm -f "$script"; kiv_cleanup' EXIT
cat >"$script" <<SQL
SET client_min_messages = warning;
\\o /dev/null
\\i $KIV_ROOT/tests/db/races.sql
SELECT dblink_connect('owner', 'port=$KIV_PG_PORT dbname=' || current_database());
$connects

-- A new row of a parent table, copied from one that nothing refers to and that may be deleted.
CREATE FUNCTION public.kivt_clone(p_table regclass, p_source numeric) RETURNS numeric LANGUAGE plpgsql AS \$\$
DECLARE
  cols text;
  exprs text;
  new_id numeric;
BEGIN
  SELECT string_agg(quote_ident(attname), ', ' ORDER BY attnum),
         string_agg(CASE WHEN attname = 's_name' THEN format('left(s_name, 18) || %L', '_' || floor(random() * 1e9))
                         -- (a shift record's copies take no hours: a worker's day holds 24 at most)
                         WHEN attname = 'time' AND p_table = 'accounts_dep.smena'::regclass THEN '0'
                         -- (an issue line's copies hold nothing and are open: one accepted is kept)
                         WHEN attname = 'held' AND p_table = 'stk_stocks.spec_out'::regclass THEN '0'
                         WHEN attname = 'accept' AND p_table = 'stk_stocks.spec_out'::regclass THEN 'false'
                         -- (a route's copies take the next number: a route numbers each step once)
                         WHEN attname = 'orderby' AND p_table = 'mnf_operation.operation'::regclass
                           THEN '(SELECT max(orderby) + 1 FROM mnf_operation.operation)'
                         ELSE quote_ident(attname) END, ', ' ORDER BY attnum)
    INTO cols, exprs
  FROM pg_attribute WHERE attrelid = p_table AND attnum > 0 AND NOT attisdropped AND attgenerated = '' AND attname <> 'id';
  IF EXISTS (SELECT 1 FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum
             WHERE d.adrelid = p_table AND a.attname = 'id') THEN
    EXECUTE format('INSERT INTO %s (%s) SELECT %s FROM %s WHERE id = \$1 RETURNING id', p_table, cols, exprs, p_table)
      INTO new_id USING p_source;
  ELSE
    EXECUTE format('INSERT INTO %s (id, %s) SELECT (SELECT max(id) + 1 FROM %s), %s FROM %s WHERE id = \$1 RETURNING id',
                   p_table, cols, p_table, exprs, p_table) INTO new_id USING p_source;
  END IF;
  RETURN new_id;
END
\$\$;

-- The brigade list is empty in the demo data: one row to copy; so is what records counted on surplus lines.
SELECT dblink_exec('owner', 'INSERT INTO accounts_dep.person_temp (id_smena, id_person) VALUES (1002, 9)');
-- (A record names a surplus line of its own line: record 1001 and a copy of it one made of line 5, as a save
-- and its brigade's split would; each row may then go while the other names the line.)
SELECT dblink_exec('owner', 'INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, cnt, state, id_surplus_of)
                             VALUES (3, 12, 6, 1, 2, 5);
                             INSERT INTO accounts_dep.smena_surplus (id_smena, id_line, qty)
                             SELECT r, (SELECT max(id) FROM mnf_app.app_spec WHERE id_surplus_of = 5), 1
                             FROM unnest(ARRAY[1001, public.kivt_clone(''accounts_dep.smena'', 1001)::integer]) r');

CREATE TEMPORARY TABLE refs (col text, parent text, how text);
INSERT INTO refs VALUES ${rows%,};
-- The demo row each parent's new rows are copied from (purchase request 2 is in purchase: one drawn up its
-- delete keeps).
CREATE TEMPORARY TABLE sources (parent text, source numeric);
INSERT INTO sources VALUES ('cmn_department.department', 10), ('hrms_staffpos.staffpos', 1), ('adm_role.roles', 8),
  ('cmn_contractor.person', 14), ('adm_user.users', 6), ('cmn_contractor.jur_person', 7), ('cmn_msm.msm', 5),
  ('cmn_inventory_items.ii_type', 2), ('cmn_inventory_items.nomenclature', 6),
  ('cmn_inventory_items.inventory_items', 16), ('cmn_classifier.item', 5), ('mnf_operation.operation_type', 7),
  ('mnf_operation.operation_state', 1), ('mnf_proc_tech.proc_tech', 7), ('mnf_operation.operation', 10015),
  ('accounts_dep.hourly_kind', 7778), ('mnf_app.app_doc', 5), ('mnf_app.app_spec', 10), ('stk_stocks.stock_in', 4),
  ('stk_stocks.stock_out', 2), ('stk_purchase.purchase_doc', 2), ('stk_purchase.purchase_spec', 6),
  ('stk_stocks.stock', 1), ('accounts_dep.smena', 1001), ('stk_stocks.spec_out', 15);
SELECT pg_temp.kiv_check('a row to copy for ' || r.parent, true, EXISTS (SELECT 1 FROM sources s WHERE s.parent = r.parent))
FROM (SELECT DISTINCT parent FROM refs) r;

DO \$\$
DECLARE
  r record;
  login text;
  first_parent boolean;
  parent_id numeric;
  child_table text;
  child_column text;
  child_id integer;
  copy_cols text;
  copy_exprs text;
  cascades boolean;
  point text;
  remove text;
  outcome record;
  named boolean;
  there boolean;
  child_wins boolean;
  deleter text;
BEGIN
  FOR r IN
    SELECT refs.*, s.source,
           -- a key that deletes the child with the parent, or the parent's trigger that does
           refs.how = 'cascade' OR EXISTS (
             SELECT 1 FROM pg_constraint con JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = con.conkey[1]
             WHERE con.contype = 'f' AND con.confdeltype = 'c'
               AND con.conrelid = to_regclass(split_part(refs.col, '.', 1) || '.' || split_part(refs.col, '.', 2))
               AND a.attname = split_part(refs.col, '.', 3) AND con.confrelid = refs.parent::regclass) AS cascades
    FROM refs JOIN sources s USING (parent) ORDER BY col, parent
  LOOP
    -- (A shipment line names its request only through the shipment's functions, and no login deletes a
    -- shipment request: neither side of that reference is a login's write to race.)
    CONTINUE WHEN r.col = 'stk_stocks.spec_out.id_stock_out';
    child_table := split_part(r.col, '.', 1) || '.' || split_part(r.col, '.', 2);
    child_column := split_part(r.col, '.', 3);
    cascades := r.cascades;
    -- The child's write: a row pointed at the new parent or, where a row may not move (its rules), a copy
    -- of a row written under it. Tried first and rolled back.
    SELECT string_agg(quote_ident(attname), ', ' ORDER BY attnum),
           string_agg(CASE WHEN attname = child_column THEN '%1\$s' ELSE quote_ident(attname) END, ', ' ORDER BY attnum)
      INTO copy_cols, copy_exprs
    FROM pg_attribute WHERE attrelid = child_table::regclass AND attnum > 0 AND NOT attisdropped AND attgenerated = ''
      AND (attname <> 'id' OR child_column = 'id');
    parent_id := pg_temp.owner_value(format('SELECT public.kivt_clone(%L, %s)', r.parent, r.source))::numeric;
    -- (A row a cascade may take is never pointed: it would be gone for the next case.)
    point := NULL;
    FOR i IN 1 .. 80 LOOP
      CONTINUE WHEN i <= 40 AND r.cascades;
      -- (A line holding reserve moves only with its reserve, and a request line posted into stock is
      -- written only by the posting, which the database checks for the logins but not for the superuser
      -- trying rows here: such a line is not taken.)
      EXECUTE format('SELECT id FROM %s %s ORDER BY id OFFSET %s LIMIT 1', child_table,
                     CASE WHEN child_table = 'stk_stocks.spec_out' THEN 'WHERE held = 0'
                          WHEN child_table = 'mnf_app.app_spec' THEN 'WHERE accept_stock <> 2' ELSE '' END, (i - 1) % 40)
        INTO child_id;
      CONTINUE WHEN child_id IS NULL;
      point := CASE WHEN i <= 40 THEN format('UPDATE %s SET %I = %%1\$s WHERE id = %s', child_table, child_column, child_id)
                    ELSE format('INSERT INTO %s (%s) SELECT %s FROM %s WHERE id = %s', child_table, copy_cols, copy_exprs,
                                child_table, child_id) END;
      EXIT WHEN pg_temp.kiv_try(format(point, parent_id)) IS NULL;
      point := NULL;
    END LOOP;
    PERFORM pg_temp.kiv_check(r.col || ' -> ' || r.parent || ': a row to point', true, point IS NOT NULL);
    CONTINUE WHEN point IS NULL;
    FOREACH login IN ARRAY string_to_array('$logins', ' ') LOOP
      FOREACH first_parent IN ARRAY ARRAY[false, true] LOOP
        IF parent_id IS NULL THEN
          parent_id := pg_temp.owner_value(format('SELECT public.kivt_clone(%L, %s)', r.parent, r.source))::numeric;
        END IF;
        -- (A shift record goes only through the journal's delete, which takes what names it with it; a
        -- receipt order through its own. A stock row, an issue or shipment line or a request line no login
        -- deletes by a statement: the superuser does, as a script would.)
        -- (A purchase request in purchase and a line drawn up go through their functions alone.)
        remove := CASE WHEN r.parent = 'accounts_dep.smena'
                       THEN format('DO \$d\$ BEGIN PERFORM accounts_dep.shift_record_delete(id) FROM accounts_dep.smena WHERE id = %s; END \$d\$',
                                   parent_id)
                       WHEN r.parent = 'stk_stocks.stock_in'
                       THEN format('DO \$d\$ BEGIN PERFORM stk_stocks.receipt_order_delete(id, date_in, id_jur_pers::integer, '
                                   'id_department) FROM stk_stocks.stock_in WHERE id = %s; END \$d\$', parent_id)
                       WHEN r.parent = 'stk_purchase.purchase_doc'
                       THEN format('DO \$d\$ BEGIN PERFORM stk_purchase.purchase_request_delete(%s); END \$d\$', parent_id)
                       WHEN r.parent = 'stk_purchase.purchase_spec'
                       THEN format('DO \$d\$ BEGIN PERFORM stk_purchase.purchase_line_delete(%s); END \$d\$', parent_id)
                       ELSE format('DELETE FROM %s WHERE id = %s', r.parent, parent_id) END;
        deleter := CASE WHEN r.parent IN ('stk_stocks.stock', 'stk_stocks.spec_out', 'mnf_app.app_spec') THEN 'owner'
                        ELSE 'deleter' END;
        IF first_parent THEN
          SELECT * INTO outcome FROM pg_temp.race(deleter, remove, login, format(point, parent_id));
          child_wins := outcome.second_error IS NULL;
          PERFORM pg_temp.kiv_check(format('%s -> %s, %s points while deleted: the delete ran', r.col, r.parent, login),
                                    NULL, outcome.first_error);
        ELSE
          SELECT * INTO outcome FROM pg_temp.race(login, format(point, parent_id), deleter, remove);
          child_wins := outcome.first_error IS NULL;
          -- A key that cascades takes the child with the parent; any other refuses one of the two.
          PERFORM pg_temp.kiv_check(format('%s -> %s, %s points, then deleted: one refused', r.col, r.parent, login),
                                    true, (outcome.first_error IS NULL) <> (outcome.second_error IS NULL)
                                          OR (cascades AND child_wins AND outcome.second_error IS NULL));
          -- A login that may write the child holds the parent until its commit: the delete waited.
          IF child_wins THEN
            PERFORM pg_temp.kiv_check(format('%s -> %s, %s: the delete waited', r.col, r.parent, login), true, outcome.waited);
          END IF;
        END IF;
        EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE %I = %s)', child_table, child_column, parent_id) INTO named;
        EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE id = %s)', r.parent, parent_id) INTO there;
        PERFORM pg_temp.kiv_check(format('%s -> %s, %s, %s first: no orphan', r.col, r.parent, login,
                                         CASE WHEN first_parent THEN 'delete' ELSE 'child' END),
                                  true, NOT named OR there);
        PERFORM pg_temp.kiv_check(format('%s -> %s, %s, %s first: refused for the reference or the right', r.col, r.parent,
                                         login, CASE WHEN first_parent THEN 'delete' ELSE 'child' END),
                                  true, (cascades AND NOT first_parent AND child_wins) OR
                                        coalesce(CASE WHEN first_parent THEN outcome.second_error ELSE
                                                   CASE WHEN child_wins THEN outcome.second_error ELSE outcome.first_error END END
                                                 ~ '(foreign key|удал|используется|permission denied|нельзя)', false));
        -- A parent still there and named serves the next case no more: a new one is made; so does a purchase
        -- request or line gone, whose delete's function refuses one gone.
        IF there OR r.parent LIKE 'stk\_purchase.%' THEN
          parent_id := NULL;
        END IF;
      END LOOP;
    END LOOP;
  END LOOP;
END
\$\$;
\\o
SQL
kiv_sql_checks postgres "$script"
kiv_done
