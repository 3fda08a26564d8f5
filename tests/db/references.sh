#!/usr/bin/env bash
# Every column that names a row of another table is held by a foreign key or by a pair of triggers
# (tests/db/references.txt); a column named like a reference that the list does not know fails, and so
# does a listed key or trigger the catalogue lacks. The two-connection test (reference_races.sh) shows
# that what is listed holds.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database references

rows=""
while read -r column parent how name guard _; do
  case "$column" in '' | '#'*) continue ;; esac
  [ "$how" != none ] || name="" guard=""
  rows+="('$column', '$parent', '$how', '$name', '${guard:-}'),"
done <"$KIV_ROOT/tests/db/references.txt"

script=$(mktemp)
trap 'rm -f "$script"; kiv_cleanup' EXIT
cat >"$script" <<SQL
CREATE TEMPORARY TABLE listed (col text, parent text, how text, name text, guard text);
INSERT INTO listed VALUES ${rows%,};

-- Columns of the tables that read as references: a whole number named id_* or *_id.
CREATE FUNCTION pg_temp.reference_columns() RETURNS TABLE (col text) LANGUAGE sql AS \$\$
  SELECT n.nspname || '.' || c.relname || '.' || a.attname
  FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE c.relkind = 'r' AND n.nspname NOT IN ('pg_catalog', 'information_schema')
    AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'id'
    AND (a.attname LIKE 'id\_%' OR a.attname LIKE '%\_id')
    AND format_type(a.atttypid, NULL) IN ('integer', 'bigint', 'smallint', 'numeric', 't_id', 't_integer')
\$\$;

CREATE FUNCTION pg_temp.unlisted() RETURNS SETOF text LANGUAGE sql AS \$\$
  SELECT col FROM pg_temp.reference_columns() EXCEPT SELECT col FROM pg_temp.listed ORDER BY 1
\$\$;

-- A key: the named foreign key of the column's table, on that one column, to that parent.
CREATE FUNCTION pg_temp.key_holds(p_col text, p_parent text, p_name text) RETURNS boolean LANGUAGE sql AS \$\$
  SELECT EXISTS (
    SELECT 1 FROM pg_constraint con
    JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = con.conkey[1]
    WHERE con.contype = 'f' AND con.conname = p_name AND cardinality(con.conkey) = 1
      AND con.conrelid = to_regclass(split_part(p_col, '.', 1) || '.' || split_part(p_col, '.', 2))
      AND a.attname = split_part(p_col, '.', 3)
      AND con.confrelid = to_regclass(p_parent))
\$\$;

-- A trigger pair: the child's trigger runs as the owner (no login's rights decide the lock), and
-- the parent has its guard.
CREATE FUNCTION pg_temp.triggers_hold(p_col text, p_parent text, p_name text, p_guard text) RETURNS boolean
LANGUAGE sql AS \$\$
  SELECT EXISTS (
    SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid
    WHERE t.tgname = p_name AND NOT t.tgisinternal AND p.prosecdef
      AND t.tgrelid = to_regclass(split_part(p_col, '.', 1) || '.' || split_part(p_col, '.', 2)))
  AND EXISTS (
    SELECT 1 FROM pg_trigger t
    WHERE t.tgname = p_guard AND NOT t.tgisinternal AND t.tgrelid = to_regclass(p_parent))
\$\$;

SELECT pg_temp.kiv_check('columns naming rows that nothing is listed for', '', coalesce(string_agg(u, ' '), ''))
FROM pg_temp.unlisted() u;
SELECT pg_temp.kiv_check(col || ' -> ' || parent || ' ' || how || ' ' || name, true,
  CASE how
    WHEN 'key' THEN pg_temp.key_holds(col, parent, name)
    WHEN 'trigger' THEN pg_temp.triggers_hold(col, parent, name, guard)
    WHEN 'none' THEN EXISTS (SELECT 1 FROM pg_temp.reference_columns() r WHERE r.col = listed.col)
  END)
FROM pg_temp.listed ORDER BY col, parent;
-- Every foreign key of the schema is on the list, so the list says all the schema holds.
SELECT pg_temp.kiv_check('foreign keys not listed', '',
  coalesce(string_agg(con.conname, ' ' ORDER BY con.conname), ''))
FROM pg_constraint con JOIN pg_namespace n ON n.oid = con.connamespace
WHERE con.contype = 'f' AND n.nspname NOT LIKE 'pg_temp%'
  AND con.conname NOT IN (SELECT name FROM pg_temp.listed WHERE how = 'key');

-- The check itself sees a new column: one named like a reference, in a table of the schema.
CREATE TABLE pg_temp.kiv_probe (id integer, id_thing integer, note text);
SELECT pg_temp.kiv_check('a new reference-like column is caught', true,
  EXISTS (SELECT 1 FROM pg_temp.reference_columns() r WHERE r.col LIKE '%.kiv_probe.id_thing'));
SQL
kiv_sql_checks econom "$script"

# A shift record's colour is a code (1 primer, above 1 a paint colour, 0 or below none), not an item:
# any code is kept (the owner's scripts write records of older data as they stand), and an item whose id
# equals a code is deleted like any other.
record() {
  kiv_psql -d "$KIV_TEST_DB" -A -t -c "INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, color)
    VALUES ('2024-03-05', 1, 9, 12, 10002, 12.34, 1, 1, $1)" 2>&1
}
for code in 0 -2 1; do
  kiv_expect "a shift record with colour $code" "" "$(record "$code")"
done
item=$(kiv_as sys -c "INSERT INTO cmn_inventory_items.inventory_items (marka) VALUES ('Краска без записей') RETURNING id")
kiv_expect "a shift record whose colour code is a new item's id" "" "$(record "$item")"
kiv_expect_ok "that item deleted" sys "DELETE FROM cmn_inventory_items.inventory_items WHERE id = $item"
kiv_expect "the records keep their codes" "-2 0 1 $item" \
  "$(kiv_as sys -c "SELECT string_agg(color::text, ' ' ORDER BY color) FROM accounts_dep.smena WHERE cena = 12.34")"
kiv_done
