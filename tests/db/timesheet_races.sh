#!/usr/bin/env bash
# The timesheet's cells under two sessions: an hourly entry, a shift record written or deleted, and the
# month's rebuild, each against each in both orders (the first holding its transaction while the second
# runs). Afterwards every cell of the month equals the sum of its entries, and a worker's shift, kind
# and night mark have one row. The month is the test's own (May 2031), away from the demo data.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database timesheet_races

script=$(mktemp)
trap 'rm -f "$script"; kiv_cleanup' EXIT
cat >"$script" <<SQL
SET client_min_messages = warning;
\\o /dev/null
\\i $KIV_ROOT/tests/db/races.sql
SELECT dblink_connect('owner', 'port=$KIV_PG_PORT dbname=' || current_database());
SELECT dblink_connect('a', format('host=localhost port=$KIV_PG_PORT dbname=%s user=milena password=%s application_name=a',
  current_database(), '$(kiv_password milena)'));
SELECT dblink_connect('b', format('host=localhost port=$KIV_PG_PORT dbname=%s user=milena password=%s application_name=b',
  current_database(), '$(kiv_password milena)'));
SELECT pg_temp.connect('vesnovskaya', '$(kiv_password vesnovskaya)');

-- Cells of May 2031 that differ from their entries, or rows a worker's month has twice.
CREATE FUNCTION pg_temp.wrong_cells() RETURNS bigint LANGUAGE sql AS \$\$
  WITH expected AS (
    SELECT w_id, smena, 0 AS i_type, 0 AS i_night, extract(day FROM data)::integer AS day, sum(time)::integer AS hours
    FROM accounts_dep.smena WHERE data >= DATE '2031-05-01' AND data < DATE '2031-06-01'
    GROUP BY 1, 2, 5
    UNION ALL
    SELECT id_p, 0, id_o, i_night, extract(day FROM d_date)::integer, sum(cnt)::integer
    FROM accounts_dep.fatigue WHERE d_date >= DATE '2031-05-01' AND d_date < DATE '2031-06-01'
    GROUP BY 1, 3, 4, 5
  ), actual AS (
    SELECT h.w_id, h.smena, h.i_type, h.i_night, d.day, (to_jsonb(h) ->> ('d' || d.day))::integer AS hours
    FROM accounts_dep.h_tabel h CROSS JOIN generate_series(1, 31) d(day)
    WHERE h.month = 5 AND h.year = 2031
  )
  SELECT count(*) FROM expected e FULL JOIN actual a USING (w_id, smena, i_type, i_night, day)
  WHERE coalesce(e.hours, 0) <> coalesce(a.hours, 0) OR a.w_id IS NULL
\$\$;

CREATE TEMPORARY TABLE ops (name text, statement text);
INSERT INTO ops VALUES
  -- The day list's writes, as its screens call them: an entry of 3 hours, and one of the day's entries
  -- deleted, the first for one session and the second for the other.
  ('hourly entry', 'DO \$d\$ BEGIN PERFORM accounts_dep.hourly_work_add(5, 7777, 9, DATE ''2031-05-14'', 3, 0, 0); '
                   'END \$d\$'),
  ('hourly entry deleted', 'DO \$d\$ BEGIN PERFORM accounts_dep.hourly_work_delete((SELECT id FROM '
                   'accounts_dep.fatigue WHERE d_date = DATE ''2031-05-14'' ORDER BY id LIMIT 1 OFFSET '
                   'CASE current_setting(''application_name'') WHEN ''b'' THEN 1 ELSE 0 END)); END \$d\$'),
  -- A record of 1 piece of line 5's step (2 to go) and 2 hours, saved as the record dialog saves it.
  ('shift record', 'DO \$d\$ BEGIN PERFORM accounts_dep.shift_record_save(5, 10002, 9, DATE ''2031-05-14'', 1, 1, 0, 2, '
                   '12, NULL, NULL, NULL); END \$d\$'),
  -- One of the day's records, the first for one session and the second for the other, so that each
  -- deletes its own, as the journal's delete of it (no login locks a record itself).
  ('shift record deleted', 'DO \$d\$ BEGIN PERFORM accounts_dep.shift_record_delete((SELECT id FROM '
                   'accounts_dep.smena WHERE data = DATE ''2031-05-14'' ORDER BY id LIMIT 1 OFFSET '
                   'CASE current_setting(''application_name'') WHEN ''b'' THEN 1 ELSE 0 END)); END \$d\$'),
  -- The rebuild as the timesheet screen runs it.
  ('rebuild', 'DO \$d\$ BEGIN PERFORM accounts_dep.rebuild_timesheet_month(2031, 5); END \$d\$');

DO \$\$
DECLARE
  first record;
  second record;
  outcome record;
  second_conn text;
BEGIN
  FOR first IN SELECT * FROM ops LOOP
    FOR second IN SELECT * FROM ops LOOP
      -- Each pair starts from two entries of each kind and their cells: 17 hours of the worker's day, so
      -- that any two of the entries added stay within its 24.
      PERFORM dblink_exec('owner', \$s\$
        SELECT count(accounts_dep.shift_record_delete(id)) FROM accounts_dep.smena
        WHERE data >= DATE '2031-05-01' AND data < DATE '2031-06-01';
        DELETE FROM accounts_dep.fatigue WHERE d_date >= DATE '2031-05-01' AND d_date < DATE '2031-06-01';
        DELETE FROM accounts_dep.h_tabel WHERE month = 5 AND year = 2031;
        INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time)
          VALUES (DATE '2031-05-14', 1, 9, 12, 10002, 12, 1, 6), (DATE '2031-05-14', 1, 9, 12, 10002, 12, 1, 4);
        INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night)
          VALUES (5, 7777, 9, DATE '2031-05-14', 5, 2031, 2, 150, 0), (5, 7777, 9, DATE '2031-05-14', 5, 2031, 5, 150, 0);
        DO \$d\$ BEGIN
          PERFORM accounts_dep.set_shift_hours(9, 1, DATE '2031-05-14');
          PERFORM accounts_dep.write_timesheet_cell(9, 0, 7777, 0, DATE '2031-05-14');
        END \$d\$;\$s\$);
      -- The hourly entries and the rebuild are the timesheet login's too.
      second_conn := CASE WHEN second.name IN ('hourly entry', 'rebuild') AND first.name <> 'rebuild' THEN 'vesnovskaya'
                          ELSE 'b' END;
      outcome := pg_temp.race('a', first.statement, second_conn, second.statement);
      PERFORM pg_temp.kiv_check(first.name || ' then ' || second.name || ': both ran', '/',
                                coalesce(outcome.first_error, '') || '/' || coalesce(outcome.second_error, ''));
      -- Every one of them takes the month's lock: the second ran while the first held it.
      PERFORM pg_temp.kiv_check(first.name || ' then ' || second.name || ': the second waited', true, outcome.waited);
      PERFORM pg_temp.kiv_check(first.name || ' then ' || second.name || ': every cell the sum of its entries', 0::bigint,
                                pg_temp.wrong_cells());
    END LOOP;
  END LOOP;
END
\$\$;
\\o
SQL
kiv_sql_checks postgres "$script"
kiv_done
