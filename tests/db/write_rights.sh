#!/usr/bin/env bash
# What the program's groups may write by a statement of their own is only what db/README.md's table of
# plain writes lists (between its marks): every INSERT, UPDATE or DELETE right of kiv_work, kiv_timesheet,
# kiv_shift, kiv_accept, kiv_reference or PUBLIC in the catalogue, on a table or a column, must be there.
# Then, as the logins themselves, the writes the issue found plain: the timesheet's cells and the hourly
# work, and the purchases, refused by statement and done by their functions only as the screens allow.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database write_rights

rows=""
while IFS='|' read -r _ _ group rights _; do
  group=$(echo "$group" | xargs)
  rights=$(echo "$rights" | tr -d '`' | sed 's/^ *//; s/ *$//')
  case "$group" in kiv_* | PUBLIC) rows+="('$group', '$rights')," ;; esac
done < <(sed -n '/^<!-- plain-writes -->$/,/^<!-- \/plain-writes -->$/p' "$KIV_ROOT/db/README.md")

script=$(mktemp)
trap 'rm -f "$script"; kiv_cleanup' EXIT
cat >"$script" <<SQL
CREATE TEMPORARY TABLE listed (grp text, rights text);
INSERT INTO listed VALUES ${rows%,};

-- Each listed right as a group, a privilege, a relation and a column (NULL: the whole relation).
CREATE FUNCTION pg_temp.allowed() RETURNS TABLE (grp text, privilege text, rel regclass, col name)
LANGUAGE sql AS \$\$
  WITH parsed AS (
    SELECT l.grp, m[1] AS privs, m[2] IS NOT NULL AS in_schema, m[3] AS targets
    FROM pg_temp.listed l, regexp_match(l.rights, '^(.*?) ON (ALL TABLES IN SCHEMA )?(.*)$') m
  ), each_privilege AS (
    SELECT p.grp, btrim(x) AS privilege, (regexp_match(p.privs, '\(([^)]*)\)'))[1] AS cols, p.in_schema, p.targets
    FROM parsed p, regexp_split_to_table(regexp_replace(p.privs, '\([^)]*\)', '', 'g'), ',') x
  ), each_relation AS (
    SELECT e.grp, e.privilege, e.cols, c.oid::regclass AS rel
    FROM each_privilege e CROSS JOIN regexp_split_to_table(e.targets, ',') t
    JOIN pg_class c ON c.relkind IN ('r', 'v', 'm', 'f', 'p')
    WHERE (NOT e.in_schema AND c.oid = to_regclass(btrim(t)))
       OR (e.in_schema AND c.relnamespace = to_regnamespace(btrim(t)))
  )
  SELECT r.grp, r.privilege, r.rel, NULL::name FROM each_relation r WHERE r.cols IS NULL
  UNION ALL
  SELECT r.grp, r.privilege, r.rel, btrim(col)::name
  FROM each_relation r, regexp_split_to_table(r.cols, ',') col WHERE r.cols IS NOT NULL
\$\$;

-- The plain write rights of the groups (and of PUBLIC) in the catalogue, on relations and on columns of
-- the database's own schemas (the server's catalogue is the server's).
CREATE FUNCTION pg_temp.own_schema(ns oid) RETURNS boolean LANGUAGE sql AS \$\$
  SELECT n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'
  FROM pg_namespace n WHERE n.oid = ns
\$\$;

CREATE FUNCTION pg_temp.granted() RETURNS TABLE (grp text, privilege text, rel regclass, col name)
LANGUAGE sql AS \$\$
  SELECT coalesce(g.rolname, 'PUBLIC')::text, a.privilege_type, c.oid::regclass, NULL::name
  FROM pg_class c CROSS JOIN aclexplode(c.relacl) a LEFT JOIN pg_roles g ON g.oid = a.grantee
  WHERE a.privilege_type IN ('INSERT', 'UPDATE', 'DELETE') AND pg_temp.own_schema(c.relnamespace)
    AND (a.grantee = 0 OR g.rolname IN ('kiv_work', 'kiv_timesheet', 'kiv_shift', 'kiv_accept', 'kiv_reference'))
  UNION ALL
  SELECT coalesce(g.rolname, 'PUBLIC')::text, a.privilege_type, c.oid::regclass, att.attname
  FROM pg_class c JOIN pg_attribute att ON att.attrelid = c.oid AND att.attnum > 0 AND NOT att.attisdropped
  CROSS JOIN aclexplode(att.attacl) a LEFT JOIN pg_roles g ON g.oid = a.grantee
  WHERE a.privilege_type IN ('INSERT', 'UPDATE', 'DELETE') AND pg_temp.own_schema(c.relnamespace)
    AND (a.grantee = 0 OR g.rolname IN ('kiv_work', 'kiv_timesheet', 'kiv_shift', 'kiv_accept', 'kiv_reference'))
\$\$;

CREATE FUNCTION pg_temp.unlisted() RETURNS SETOF text LANGUAGE sql AS \$\$
  SELECT g.grp || ' ' || g.privilege || ' ' || n.nspname || '.' || c.relname || coalesce(' (' || g.col || ')', '')
  FROM pg_temp.granted() g JOIN pg_class c ON c.oid = g.rel JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE NOT EXISTS (SELECT 1 FROM pg_temp.allowed() a
                    WHERE a.grp = g.grp AND a.privilege = g.privilege AND a.rel = g.rel
                      AND (a.col IS NULL OR a.col = g.col))
  ORDER BY 1
\$\$;

SELECT pg_temp.kiv_check('the README lists rights', true, (SELECT count(*) > 0 FROM pg_temp.allowed()));
SELECT pg_temp.kiv_check('listed rights naming no relation', '',
  coalesce((SELECT string_agg(l.rights, '; ') FROM pg_temp.listed l
            WHERE NOT EXISTS (SELECT 1 FROM pg_temp.allowed() a WHERE a.grp = l.grp)), ''));
SELECT pg_temp.kiv_check('plain writes the README does not list', '',
  coalesce((SELECT string_agg(u, '; ') FROM pg_temp.unlisted() u), ''));

-- The check sees a grant made later: a cell of the timesheet and a purchase line's price.
BEGIN;
GRANT UPDATE (d5) ON accounts_dep.h_tabel TO kiv_timesheet;
GRANT INSERT ON stk_purchase.purchase_spec TO kiv_work;
SELECT string_agg(u, '; ') AS probe FROM pg_temp.unlisted() u \gset
ROLLBACK;
SELECT pg_temp.kiv_check('a later grant is caught', 'kiv_timesheet UPDATE accounts_dep.h_tabel (d5); kiv_work INSERT stk_purchase.purchase_spec',
  :'probe');
SQL
kiv_sql_checks postgres "$script"

# The issue's plain writes, as the logins: vesnovskaya keeps the timesheet and works production, econom
# only reads, and a login of the working group alone is no timesheet's.
worker="kivt_work_$$"
kiv_psql -d postgres -c "CREATE ROLE $worker LOGIN PASSWORD 'work-pw' IN ROLE kiv_work" >/dev/null
trap 'rm -f "$script"; kiv_cleanup; kiv_psql -d postgres -c "DROP ROLE IF EXISTS $worker" >/dev/null 2>&1' EXIT
day="DATE '2031-05-14'"
owner() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }
# Worker 9 has 1 hour of shift records that day: the cells' test of the issue.
owner "INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time) VALUES ($day, 1, 9, 12, 10002, 12, 1, 1);
       SELECT accounts_dep.set_shift_hours(9, 1, $day)" >/dev/null
cells() { owner "SELECT coalesce(string_agg(smena || ':' || i_type || ':' || d14, ' ' ORDER BY smena, i_type, i_night), '')
                 FROM accounts_dep.h_tabel WHERE w_id = 9 AND month = 5 AND year = 2031"; }
kiv_expect "the day's cells before" "1:0:1" "$(cells)"

# Columns: login, a pattern of the refusal ('' when it runs), the statement.
while IFS='|' read -r login refused sql; do
  [ -n "$login" ] || continue
  what="$login: $sql"
  if [ -z "$refused" ]; then
    KIV_PASSWORD=$([ "$login" = "$worker" ] && echo work-pw) kiv_expect_ok "$what" "$login" "$sql"
  else
    output=$(KIV_PASSWORD=$([ "$login" = "$worker" ] && echo work-pw) kiv_as "$login" -c "$sql" 2>&1) &&
      kiv_fail "$what: ran, expected a refusal matching '$refused'" ||
      { [[ "$output" =~ $refused ]] && kiv_pass || kiv_fail "$what: [$output] does not match '$refused'"; }
  fi
done <<CASES
vesnovskaya|permission denied|UPDATE accounts_dep.h_tabel SET d14 = 23 WHERE w_id = 9 AND month = 5 AND year = 2031
vesnovskaya|permission denied|INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, d14) VALUES (9, 2, 5, 2031, 23), (9, 3, 5, 2031, 23), (9, 4, 5, 2031, 23)
vesnovskaya|permission denied|INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, cnt, price) VALUES (5, 7777, 9, $day, 23, 150)
vesnovskaya|permission denied|SELECT accounts_dep.write_timesheet_cell(9, 1, 0, 0, $day)
vesnovskaya|больше 24 часов в сутках|SELECT accounts_dep.hourly_work_add(5, 7777, 9, $day, 24, 0, 0)
vesnovskaya|в сутках 24 часа|SELECT accounts_dep.hourly_work_add(5, 7777, 9, $day, 25, 0, 0)
vesnovskaya|Нужно завести количество|SELECT accounts_dep.hourly_work_add(5, 7777, 9, $day, 0, 0, 0)
vesnovskaya||SELECT accounts_dep.hourly_work_add(5, 7777, 9, $day, 23, 0, 1)
vesnovskaya|больше 24 часов в сутках|SELECT accounts_dep.hourly_work_edit(min(id), 5, 7777, 9, 24, 0, 1) FROM accounts_dep.fatigue WHERE d_date = $day
$worker|permission denied|SELECT accounts_dep.hourly_work_add(5, 7777, 9, $day, 2, 0, 0)
econom|permission denied|SELECT accounts_dep.hourly_work_delete(min(id)) FROM accounts_dep.fatigue
econom|permission denied|SELECT accounts_dep.rebuild_timesheet_month(2031, 5)
$worker|permission denied|INSERT INTO stk_purchase.purchase_spec (id_purchase_doc, id_gds, cnt, gds_price) VALUES (3, 8, 1, 10)
$worker|permission denied|UPDATE stk_purchase.purchase_spec SET cnt = 'NaN', gds_price = 'NaN' WHERE id = 6
$worker|permission denied|UPDATE stk_purchase.purchase_doc SET state = 1 WHERE id = 3
$worker|permission denied|DELETE FROM stk_purchase.purchase_doc WHERE id = 2
$worker|«Количество»: здесь нужно число, а дано «не число»|SELECT stk_purchase.purchase_line_add(3, 8, 'NaN', 10)
$worker|«Цена»: здесь нужно число, а дано «бесконечность»|SELECT stk_purchase.purchase_line_add(3, 8, 1, 'Infinity')
$worker|«Кол-во»: здесь нужно число, а дано «не число»|SELECT stk_purchase.purchase_line_set(6, true, 'NaN', 6)
$worker|«Цена»: здесь нужно число, а дано «не число»|SELECT stk_purchase.purchase_line_set(6, false, 'NaN', 0)
$worker|«Количество»: здесь нужно число, а дано «не число»|SELECT stk_purchase.purchase_for_shortage(9, 5, 'NaN', true, 0)
$worker|Количество не может быть меньше потребности|SELECT stk_purchase.purchase_line_set(6, true, 5.5, 6)
$worker|изменил другой пользователь|SELECT stk_purchase.purchase_line_set(6, true, 8, 7)
$worker|Цена не может быть 0|SELECT stk_purchase.purchase_line_ready(6, 0)
$worker|неготовые строки|SELECT stk_purchase.purchase_request_close(3, '{6}')
$worker|изменил другой пользователь|SELECT stk_purchase.purchase_request_close(3, '{}')
$worker|Такая позиция есть в спецификации|SELECT stk_purchase.purchase_line_add(3, 5, 1, 10)
$worker|не найден среди покупаемых|SELECT stk_purchase.purchase_line_add(3, 12, 1, 10)
$worker|ещё оформляется|SELECT stk_purchase.purchase_request_delete(3)
$worker|взяты в приходный ордер|SELECT stk_purchase.purchase_request_delete(2)
$worker|закрыта для редактирования|SELECT stk_purchase.purchase_line_set(4, false, 1, 610)
$worker|закрыта для редактирования|SELECT stk_purchase.purchase_request_supplier(2, 3)
econom|permission denied|SELECT stk_purchase.purchase_line_set(6, false, 1, 0)
vesnovskaya||SELECT stk_purchase.purchase_line_set(6, false, 1250.5, 0)
CASES
kiv_expect "the day's cells after: the shift's 1 hour and the night work's 23, written by the function" \
  "0:7777:23 1:0:1" "$(cells)"
kiv_expect "the entry priced by the server: the norm raised by a fifth at night" "180.0000" \
  "$(owner "SELECT price FROM accounts_dep.fatigue WHERE d_date = $day")"
kiv_expect "the purchase line priced by its function, nothing else of it changed" "1250.5000/6.000000/0" \
  "$(owner "SELECT gds_price || '/' || cnt || '/' || state FROM stk_purchase.purchase_spec WHERE id = 6")"
# A purchase line's state follows its receipt lines whoever asks: a line no receipt line names stays in
# purchase, one taken stays on stock, and neither request moves.
kiv_expect "the purchase lines' states as their receipt lines make them" "4:2:false:1 5:1:false:1" \
  "$(owner "SELECT string_agg(ps.id || ':' || ps.state || ':' || ps.accept || ':' || pd.state, ' ' ORDER BY ps.id)
            FROM stk_purchase.purchase_spec ps JOIN stk_purchase.purchase_doc pd ON pd.id = ps.id_purchase_doc
            WHERE ps.id IN (4, 5)")"
kiv_done
