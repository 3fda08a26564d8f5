#!/usr/bin/env bash
# What no login can do to the others, tried as each demo login, as a throwaway login in each group and
# as the sign-in logins of two workstations: lock every program out through the build stamp or its own
# role, keep the administrator from the stamp or the clean-up, hold the program's locks or wait without
# end, spend the WAL, transaction ids, the server's connections or its memory, mark a shift record
# accepted without the right, hold rows through the parent lock that it does not write under, turn an
# owner-rights function through its temporary schema, store large objects, reach the cluster's own
# databases; and the scripts' lock files stay where only their account writes.
. "$(dirname "$0")/lib.sh"
# The checks come in parts, each a test of its own on a database of its own, so that they run side by
# side: logins.sh PART runs one (stamp, locks, marks, shared, settings), logins.sh all of them.
part=${1:-all}
case "$part" in all | stamp | locks | marks | shared | settings) ;; *) echo "no part $part"; exit 2 ;; esac
in_part() { [ "$part" = all ] || [ "$part" = "$1" ]; }
kiv_fresh_database "logins_$part"

work=$(mktemp -d)
groups=(kiv_read kiv_work kiv_timesheet kiv_shift kiv_accept kiv_reference kiv_admin kiv_user)
declare -A password_of=()
throwaway=()
for group in "${groups[@]}"; do
  login="kivt_${group#kiv_}_$$"
  throwaway+=("$login")
  password_of[$login]="pw-$login"
done
sign_in=()
other_db=""
cleanup() {
  kiv_cleanup
  [ -z "$other_db" ] || "$KIV_ROOT/db/drop-database" "$other_db" >/dev/null 2>&1
  local login
  for login in "${throwaway[@]}"; do kiv_psql -d postgres -c "DROP ROLE IF EXISTS $login" >/dev/null 2>&1; done
  for ini in "$work"/*.ini; do
    [ -f "$ini" ] && KIV_ODBC_INI=$ini "$KIV_ROOT/db/define-odbc-source" --remove --sign-in >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT

for i in "${!groups[@]}"; do
  kiv_psql -d postgres -c "CREATE ROLE ${throwaway[$i]} LOGIN PASSWORD '${password_of[${throwaway[$i]}]}' IN ROLE ${groups[$i]}" >/dev/null
done
# The reader among them gets the memory bound's module, as the set-up of a database gives every reader.
kiv_bound_logins >/dev/null
# Two workstations' data sources, each with a sign-in login of its own.
for station in a b; do
  KIV_ODBC_INI=$work/$station.ini "$KIV_ROOT/db/define-odbc-source" --database "$KIV_TEST_DB" --sign-in >/dev/null
  login=$(sed -n 's/^Username=//p' "$work/$station.ini")
  sign_in+=("$login")
  password_of[$login]=$(sed -n 's/^Password=//p' "$work/$station.ini")
done
kiv_expect "a sign-in login per data source file" "t" "$([ "${sign_in[0]}" != "${sign_in[1]}" ] && echo t)"
demo=(sys milena econom vesnovskaya zubkova sevastova)
everyone=("${demo[@]}" "${throwaway[@]}" "${sign_in[@]}")

# As LOGIN: "ok" when sql runs, else the error's state (in the test database unless $PROBE_DB names
# another; a refused connection to a database is 42501 as well); nothing when it ran past $PROBE_LIMIT
# seconds. psql is the only process one starts (the password, the bound and the error's state are the
# shell's own); the loops queue their checks and run each login's in one session (checks_as).
probe() {
  local login=$1 sql=$2 output bound=()
  [ -z "${PROBE_LIMIT:-}" ] || bound=(timeout "$PROBE_LIMIT")
  if output=$(PGPASSWORD=${password_of[$login]} PGCLIENTENCODING=UTF8 "${bound[@]}" "$KIV_PSQL" -X -q -A -t -v ON_ERROR_STOP=1 \
    -v VERBOSITY=sqlstate -h localhost -p "$KIV_PG_PORT" -U "$login" -d "${PROBE_DB:-$KIV_TEST_DB}" -c "$sql" 2>&1); then
    echo ok
  elif [[ $output == *"permission denied for database"* ]]; then
    echo 42501
  elif [[ $output =~ ERROR:\ \ ([0-9A-Z]{5}) ]]; then
    echo "${BASH_REMATCH[1]}"
  fi
}
# The demo logins' passwords beside the test's own.
for login in "${!KIV_DEMO_PASSWORD[@]}"; do password_of[$login]=${KIV_DEMO_PASSWORD[$login]}; done
as_login() {
  local login=$1
  shift
  KIV_PASSWORD=${password_of[$login]} kiv_as "$login" "$@"
}
# The checks queued (kiv_check_state, kiv_check_output), run in one session of LOGIN.
checks_as() {
  KIV_PASSWORD=${password_of[$1]} kiv_run_checks "$1"
}
# Each login's groups, read once: the loops ask them of every login, a psql each.
declare -A groups_of=()
while IFS='|' read -r login list; do groups_of[$login]=" $list "; done < <(kiv_query "$KIV_TEST_DB" "
  SELECT r.rolname, string_agg(g.rolname, ' ') FROM pg_roles r, pg_roles g
  WHERE r.rolname IN ($(printf "'%s'," "${everyone[@]}" | sed 's/,$//')) AND pg_has_role(r.oid, g.oid, 'MEMBER')
  GROUP BY r.rolname")
member() { [[ ${groups_of[$1]} == *" $2 "* ]]; }
superuser_sql() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }
stamp() { superuser_sql "SELECT d || ' ' || t FROM ver"; }
# This database's locks only: tests beside this one hold the same keys in their own copies.
here="database = (SELECT oid FROM pg_database WHERE datname = current_database())"

if in_part stamp; then
# ---- The build stamp ----
# A stamp an hour ahead of the server's clock and one an hour behind it, whatever the hour.
ahead=$(superuser_sql "SELECT to_char(localtimestamp + interval '1 hour', 'YYYYMMDD') || ', ' ||
  extract(epoch FROM (localtimestamp + interval '1 hour')::time)::integer")
behind=$(superuser_sql "SELECT to_char(localtimestamp - interval '1 hour', 'YYYYMMDD') || ', ' ||
  extract(epoch FROM (localtimestamp - interval '1 hour')::time)::integer")
late=$(superuser_sql "SELECT to_char(localtimestamp, 'YYYYMMDD') || ', 86399'")
# As LOGIN, what SQL answers (errors included) with no bound on its waits: a statement that waits for
# another session shows as no answer once the event limit has passed.
unbounded() {
  PGPASSWORD=${password_of[$1]} PGCLIENTENCODING=UTF8 PGOPTIONS="-c lock_timeout=0" timeout "$KIV_EVENT_LIMIT" \
    "$KIV_PSQL" -X -q -A -t -h localhost -p "$KIV_PG_PORT" -U "$1" -d "$KIV_TEST_DB" -c "$2" 2>&1
}
raised_by() { superuser_sql "SELECT s_login FROM ver_log ORDER BY id DESC LIMIT 1"; }
for login in "${everyone[@]}"; do
  superuser_sql "UPDATE ver SET d = 20240325, t = 54879" >/dev/null
  kiv_check_state "$login: ver written directly" "42501" "UPDATE ver SET d = 99991231"
  # A lock on ver a writer of it would wait for: none is any login's to take.
  kiv_check_state "$login: ver's row held" "42501" "SELECT 1 FROM ver FOR KEY SHARE"
  kiv_check_state "$login: ver held against writers" "42501" "BEGIN; LOCK TABLE ver IN SHARE MODE; COMMIT"
  # Only the logins that roll out builds raise it: any other could turn every workstation away.
  if member "$login" kiv_admin; then
    kiv_check_output "$login: a stamp past the server's clock" "f" "SELECT raise_build_stamp($ahead)"
    # The last second of today, still ahead of the clock but on its day: "t" only when the function took
    # it while the clock (the one it reads, the transaction's) had not got there.
    kiv_check_output "$login: a stamp later today" "f" "SELECT raise_build_stamp($late)
      AND localtimestamp < date_trunc('day', localtimestamp) + interval '86399 s'"
    kiv_check_output "$login: a stamp behind the clock" "t" "SELECT raise_build_stamp($behind)"
    checks_as "$login"
    kiv_expect "$login: noted" "$login" "$(raised_by)"
    want=ok
  else
    kiv_check_state "$login: raises no stamp" "42501" "SELECT raise_build_stamp($behind)"
    want=42501
  fi
  kiv_check_state "$login: sets the stamp back" "$want" "SELECT set_build_stamp(20240101, 0)"
  kiv_check_state "$login: ends a session" "$want" "SELECT kiv_end_session(0)"
  checks_as "$login"
  [ "$want" = ok ] || kiv_expect "$login: the stamp left alone" "20240325 54879" "$(stamp)"
done

# A raise left open in another copy of the database holds its own ver, under the same number as this
# one's: the refusal here does not name it.
other_db=${KIV_TEST_DB}_other
"$KIV_ROOT/db/test-database" "$other_db" || kiv_fail "cannot create $other_db"
coproc elsewhere {
  KIV_TEST_DB=$other_db PGAPPNAME=kiv_elsewhere PGOPTIONS="-c idle_in_transaction_session_timeout=0" \
    as_login sys 2>&1
}
printf '%s\n' "BEGIN;" "SELECT raise_build_stamp($behind);" "SELECT 'kiv_elsewhere';" >&"${elsewhere[1]}"
seen=""
while IFS= read -r -t "$KIV_EVENT_LIMIT" line <&"${elsewhere[0]}" && [ "$line" != kiv_elsewhere ]; do seen+="$line "; done
kiv_expect "a raise held open in another copy [$seen]" "kiv_elsewhere" "$line"
# No session waits for the stamp. A raise left open by one administrator (it holds ver's row): a newer
# build's raise answers at once that it wrote nothing, the setting back is refused at once naming the
# holder, and the administrator ends that session from psql and sets the stamp back.
admin=kivt_admin_$$
superuser_sql "UPDATE ver SET d = 20240325, t = 54879" >/dev/null
KIV_PASSWORD=${password_of[$admin]} kiv_hold "$admin" "SELECT raise_build_stamp($behind);"
holder=$(superuser_sql "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND application_name = 'kiv_held'")
soon=$(superuser_sql "SELECT to_char(localtimestamp - interval '30 minutes', 'YYYYMMDD') || ', ' ||
  extract(epoch FROM (localtimestamp - interval '30 minutes')::time)::integer")
kiv_expect "a newer raise beside an open one" "f" "$(unbounded sys "SELECT raise_build_stamp($soon)")"
kiv_expect "setting back beside an open raise, refused naming it" "1" \
  "$(unbounded sys "SELECT set_build_stamp(20240101, 0)" | grep -c "сеанса ($holder)")"
kiv_expect "the administrator ends the open raise" "t" "$(as_login sys -c "SELECT kiv_end_session($holder)" 2>&1)"
kiv_let_go
eval "exec ${elsewhere[1]}>&-"
wait "$elsewhere_PID"
"$KIV_ROOT/db/drop-database" "$other_db" >/dev/null 2>&1 || kiv_fail "cannot drop $other_db"
other_db=""
kiv_expect "and sets the stamp back" "ok" "$(probe sys "SELECT set_build_stamp(20240101, 0)")"
kiv_expect "the stamp set back" "20240101 0" "$(stamp)"
# A reader's open transaction over ver and the clean-up's tables: the stamp is raised and set back beside
# it at once; the clean-up is refused naming the reader, who is ended by the administrator, and then runs.
kiv_hold econom "LOCK TABLE ver IN ACCESS SHARE MODE; SELECT count(*) FROM stk_purchase.purchase_doc;"
reader=$(superuser_sql "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND application_name = 'kiv_held'")
kiv_expect "a raise beside a reader" "t" "$(unbounded sys "SELECT raise_build_stamp($behind)")"
kiv_expect "setting back beside a reader" "" "$(unbounded sys "SELECT set_build_stamp(20240101, 0)")"
kiv_expect "the clean-up refused naming the reader" "1" "$(as_login sys -c "
  SET lock_timeout = '100ms'; SELECT truncate_tables('stk_purchase')" 2>&1 | grep -c "сеансами ($reader)")"
kiv_expect "the administrator ends the reader" "t" "$(as_login sys -c "
  SELECT bool_and(kiv_end_session(pid)) FROM pg_locks WHERE relation = 'stk_purchase.purchase_doc'::regclass
    AND pid <> pg_backend_pid()" 2>&1)"
kiv_expect "the clean-up runs" "ok" "$(probe sys "SET lock_timeout = '${KIV_EVENT_LIMIT}s'; SELECT truncate_tables('stk_purchase')")"
kiv_let_go
# Only the program's logins' sessions, never the superuser's.
kiv_hold postgres "SELECT 1;"
kiv_expect "the superuser's session" "f" "$(as_login sys -c "SELECT kiv_end_session(pid) FROM pg_stat_activity
  WHERE datname = current_database() AND usename = 'postgres' AND application_name = 'kiv_held'" 2>&1)"
kiv_release
fi
superuser_sql "UPDATE ver SET d = 20240325, t = 54879" >/dev/null

if in_part settings; then
# ---- Own-role changes: a sign-in login breaks only its own workstation, and its set-up mends it ----
other=${sign_in[1]}
kiv_expect "a sign-in login changes another's password" "42501" \
  "$(probe "${sign_in[0]}" "ALTER ROLE $other PASSWORD 'x'")"
probe "${sign_in[0]}" "ALTER ROLE ${sign_in[0]} SET statement_timeout = 1" >/dev/null
probe "${sign_in[0]}" "ALTER ROLE ${sign_in[0]} PASSWORD 'broken'" >/dev/null
kiv_expect "the other workstation still signs in" "20240325" \
  "$(PGPASSWORD=${password_of[$other]} "$KIV_PSQL" -X -A -t -h localhost -p "$KIV_PG_PORT" -U "$other" -d "$KIV_TEST_DB" -c "SELECT d FROM ver")"
KIV_ODBC_INI=$work/a.ini "$KIV_ROOT/db/define-odbc-source" --database "$KIV_TEST_DB" --sign-in >/dev/null
password_of[${sign_in[0]}]=$(sed -n 's/^Password=//p' "$work/a.ini")
kiv_expect "the set-up mends a workstation's sign-in (its statements held at 5 s)" "5s" \
  "$(as_login "${sign_in[0]}" -c "SHOW statement_timeout" 2>&1)"
# What the sign-in may do: read the stamp and look a user up, nothing else.
for login in "${sign_in[@]}"; do
  kiv_check_output "$login: the stamp, and nothing of who raised it" "20240325|54879|." "SELECT * FROM ver"
  kiv_check_output "$login: the user" "sys" "SELECT s_name FROM adm_user.sign_in_user('sys')"
  kiv_check_state "$login: every user's row" "42501" "SELECT * FROM adm_user.users"
  kiv_check_state "$login: who raised the stamp" "42501" "SELECT s_login, s_from FROM ver_log"
  kiv_check_state "$login: other tables" "42501" "SELECT count(*) FROM cmn_contractor.person"
  checks_as "$login"
done
fi

if in_part locks; then
# ---- Locks and waits ----
kiv_expect "advisory-lock functions any login may run" "" "$(superuser_sql "
  SELECT string_agg(DISTINCT r.rolname || ':' || p.proname, ' ') FROM pg_proc p, pg_roles r
  WHERE p.proname ~ '^pg_(try_)?advisory' AND r.rolname IN ($(printf "'%s'," "${everyone[@]}" | sed 's/,$//'))
    AND has_function_privilege(r.oid, p.oid, 'EXECUTE')")"
bounded=$(superuser_sql "SELECT current_setting('lock_timeout') || ' ' || current_setting('statement_timeout')")
for login in "${everyone[@]}"; do
  # A sign-in login's statements have a bound of their own, below the others' (db/bounds).
  statements=10min
  [[ " ${sign_in[*]} " != *" $login "* ]] || statements=5s
  kiv_check_output "$login: waits and idle transactions bounded" "15s $statements 1min" "
    SELECT current_setting('lock_timeout') || ' ' || current_setting('statement_timeout') || ' ' ||
      current_setting('idle_in_transaction_session_timeout')"
  kiv_check_state "$login: the stock lock by hand" "42501" "SELECT pg_advisory_xact_lock(44, 5)"
  kiv_check_state "$login: a session's lock" "42501" "SELECT pg_try_advisory_lock(44, 5)"
  # Only the groups whose writes change stock: timesheets and reference data take no item's lock.
  if member "$login" kiv_work || member "$login" kiv_shift || member "$login" kiv_accept; then want=ok; else want=42501; fi
  kiv_check_state "$login: the program's stock lock" "$want" "SELECT public.kiv_lock_stock_item(5)"
  # A timesheet month is locked by the owner's functions that write its cells alone.
  kiv_check_state "$login: a timesheet month's lock" "42501" "SELECT public.kiv_lock_timesheet_month(2031, 5)"
  # Large objects.
  kiv_check_state "$login: a large object" "42501" "SELECT lo_from_bytea(0, 'x')"
  kiv_check_state "$login: a large object by lo_create" "42501" "SELECT lo_create(0)"
  checks_as "$login"
  # The cluster's own databases.
  kiv_expect "$login: the postgres database" "42501" "$(PROBE_DB=postgres probe "$login" "SELECT 1")"
  kiv_expect "$login: template1" "42501" "$(PROBE_DB=template1 probe "$login" "SELECT 1")"
done
kiv_expect "rights on the cluster's own databases" "" "$(superuser_sql "
  SELECT string_agg(r.rolname || ':' || d.datname || ':' || p.p, ' ') FROM pg_roles r, pg_database d,
    unnest(ARRAY['CONNECT', 'TEMPORARY']) p(p)
  WHERE d.datname IN ('postgres', 'template1') AND r.rolname IN ($(printf "'%s'," "${everyone[@]}" | sed 's/,$//'))
    AND has_database_privilege(r.oid, d.oid, p.p)")"
kiv_expect "the superuser's scripts go unbounded" "0 0" "$bounded"
# A writer waiting behind the stock lock held in an idle transaction is told so, not kept waiting.
kiv_hold postgres "SELECT pg_advisory_xact_lock(44, 5);"
kiv_expect "a wait for the stock lock cut short" "55P03" \
  "$(probe zubkova "SET lock_timeout = '100ms'; SELECT public.kiv_lock_stock_item(5)")"
kiv_let_go
# Any session may lift its own idle bound, and a writer that has may sit on the program's lock as long
# as it likes. The waiters' own lock_timeout, which no other session can change, still cuts their wait:
# a writer with the database's bounds waits its 15 s and is refused (55P03, told in Russian by the
# program), while the holder keeps its lock.
kiv_hold zubkova "SELECT public.kiv_lock_stock_item(6);"
idle_holder() {
  superuser_sql "SELECT count(*) FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid
    WHERE $here AND a.application_name = 'kiv_held' AND a.state = 'idle in transaction'
      AND l.locktype = 'advisory' AND l.classid = 44 AND l.objid = 6 AND l.granted"
}
kiv_expect "a writer holding the stock lock with its idle bound lifted" "1" "$(idle_holder)"
kiv_expect "its waiter refused after its own lock_timeout" "55P03" \
  "$(PROBE_LIMIT=120 probe sevastova "SELECT public.kiv_lock_stock_item(6)")"
kiv_expect "the holder still holding" "1" "$(idle_holder)"
kiv_let_go
fi

if in_part marks; then
# ---- The accepted mark: only through the acceptance, only for its group ----
# Not even the acceptance's own group: the mark goes only with the write-off the acceptance makes.
record=$(superuser_sql "SELECT min(id) FROM accounts_dep.smena WHERE ok = 'no'")
accepted=$(superuser_sql "SELECT count(*) FROM accounts_dep.smena WHERE ok = 'ok'")
for login in "${everyone[@]}"; do
  # The mark of a record written is no column any login may change; no login writes a record itself (the
  # save's function does, never accepted).
  kiv_check_state "$login: marks a record accepted" 42501 "
    UPDATE accounts_dep.smena SET ok = 'ok' WHERE id = $record"
  kiv_check_state "$login: writes a record accepted" 42501 "
    INSERT INTO accounts_dep.smena SELECT (jsonb_populate_record(s, jsonb_build_object(
      'id', NULL, 'ok', 'ok', 'time', 0))).*
    FROM accounts_dep.smena s WHERE id = $record"
  # ---- The parent lock: only the references the program writes under, for those that write them ----
  for table in accounts_dep.norm accounts_dep.smena accounts_dep.h_tabel ver; do
    kiv_check_state "$login: a row of $table through the parent lock" "42501" "SELECT public.kiv_lock_parent('$table', 1)"
  done
  # A user names the author of a request, a role a person's: only for those who write those.
  if member "$login" kiv_work; then want=ok; else want=42501; fi
  kiv_check_state "$login: a user under a request" "$want" "SELECT public.kiv_lock_parent('adm_user.users', 1)"
  if member "$login" kiv_reference; then want=ok; else want=42501; fi
  kiv_check_state "$login: a role under a person" "$want" "SELECT public.kiv_lock_parent('adm_role.roles', 1)"
  if member "$login" kiv_work; then want=ok; else want=42501; fi
  kiv_check_state "$login: a counterparty under a purchase request" "$want" \
    "SELECT public.kiv_lock_parent('cmn_contractor.jur_person', 1)"
  checks_as "$login"
done
kiv_expect "the record is not accepted" "no" "$(superuser_sql "SELECT ok FROM accounts_dep.smena WHERE id = $record")"
kiv_expect "no record written accepted" "$accepted" "$(superuser_sql "SELECT count(*) FROM accounts_dep.smena WHERE ok = 'ok'")"
fi

if in_part shared; then
# ---- What everyone shares: sessions, temporary files, transaction ids, ids, a record's use ----
open_id=$(superuser_sql "SELECT min(s.id) FROM accounts_dep.smena s WHERE s.ok = 'no'
  AND EXISTS (SELECT 1 FROM accounts_dep.smena_gds_use u WHERE u.id_smena = s.id)")
stock_before=$(superuser_sql "SELECT sum(count) FROM stk_stocks.stock")
# The database's bound of temporary files comes from the server's disk (tests/db/server_scripts.sh).
temp_files=$(superuser_sql "SHOW temp_file_limit")
for login in "${everyone[@]}"; do
  case "$login" in
    kiv_signin_*) limits="3 16MB" ;; kivt_*) limits="-1 $temp_files" ;; *) limits="bounded $temp_files" ;;
  esac
  kiv_check_output "$login: sessions and temporary files bounded" "$limits" "
    SELECT CASE WHEN rolconnlimit BETWEEN 1 AND 50 AND rolname !~ '^kiv' THEN 'bounded' ELSE rolconnlimit::text END
      || ' ' || current_setting('temp_file_limit') FROM pg_roles WHERE rolname = current_user"
  kiv_check_state "$login: lifts its temporary files' bound" "42501" "SET temp_file_limit = -1"
  kiv_check_state "$login: takes a transaction id" "42501" "SELECT txid_current()"
  kiv_check_state "$login: takes a transaction id (xid8)" "42501" "SELECT pg_current_xact_id()"
  kiv_check_state "$login: writes a message to the WAL" "42501" "SELECT pg_logical_emit_message(true, 'kiv', 'x')"
  kiv_check_state "$login: writes bytes to the WAL" "42501" "SELECT pg_logical_emit_message(false, 'kiv', '\\x00'::bytea)"
  kiv_check_state "$login: a notification" "42501" "SELECT pg_notify('kiv', 'x')"
  kiv_check_state "$login: draws a record id" "42501" "SELECT nextval('accounts_dep.smena_id_seq')"
  # A record's use is written off by its save alone, the shift group's too.
  kiv_check_state "$login: writes a committed record's use off again" "42501" \
    "SELECT accounts_dep.smena_take_use($open_id, 1, NULL, 0)"
  # An update that changes nothing makes the record "written in this transaction": no mark of that kind.
  kiv_check_state "$login: writes a record's use off again after touching it" "42501" \
    "UPDATE accounts_dep.smena SET vvod = vvod WHERE id = $open_id; SELECT accounts_dep.smena_take_use($open_id, 1, NULL, 0)"
  checks_as "$login"
done
# The fixed logins together leave the administrator his room of what the server leaves to logins.
kiv_expect "the fixed logins' sessions leave the administrator's room" "t" "$(superuser_sql "
  SELECT sum(rolconnlimit) FILTER (WHERE rolname <> 'sys') + max(rolconnlimit) FILTER (WHERE rolname = 'sys')
           <= current_setting('max_connections')::integer - current_setting('superuser_reserved_connections')::integer
         AND max(rolconnlimit) FILTER (WHERE rolname = 'sys') >= 1
  FROM pg_roles WHERE rolname IN ($(printf "'%s'," "${demo[@]}" | sed 's/,$//'))")"
# What writes the WAL or takes a transaction id at will, in any login's hands.
kiv_expect "WAL and transaction ids at will" "" "$(superuser_sql "
  SELECT string_agg(DISTINCT r.rolname || ':' || p.proname, ' ') FROM pg_proc p, pg_roles r
  WHERE p.pronamespace = 'pg_catalog'::regnamespace
    AND p.proname IN ('pg_logical_emit_message', 'pg_notify', 'txid_current', 'pg_current_xact_id')
    AND r.rolname IN ($(printf "'%s'," "${everyone[@]}" | sed 's/,$//')) AND has_function_privilege(r.oid, p.oid, 'EXECUTE')")"
kiv_expect "no use written off twice" "$stock_before" "$(superuser_sql "SELECT sum(count) FROM stk_stocks.stock")"
# What the insert wrote off is the record's use, written off already: the shift group may neither drop nor
# change it (it would be offered and written off again) nor name a stock row in a use of its own (the
# acceptance would pass over a use nothing wrote off). Its statements on the uses are refused whole: it
# records a use through the materials' function alone.
taken=$(superuser_sql "SELECT min(id) FROM accounts_dep.smena_gds_use WHERE id_smena = $open_id AND b_taken")
for login in milena "kivt_shift_$$" "kivt_user_$$"; do
  for sql in "DELETE FROM accounts_dep.smena_gds_use WHERE id = $taken" \
             "UPDATE accounts_dep.smena_gds_use SET f_qty_use = 0.001 WHERE id = $taken" \
             "UPDATE accounts_dep.smena_gds_use SET id_cons_use = 1 WHERE id_smena = 53" \
             "INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use, id_cons_use) VALUES (53, 4, 1, 4)"; do
    kiv_check_state "$login: $sql" "42501" "$sql"
  done
  checks_as "$login"
done
kiv_expect "the insert's use stays as it was written off" "t" "$(superuser_sql "SELECT u.f_qty_use = (SELECT sum(w.qty)
  FROM accounts_dep.smena_write_off w WHERE w.id_smena = u.id_smena AND w.id_item = u.id_gds_use)::float8
  FROM accounts_dep.smena_gds_use u WHERE u.id = $taken")"
fi
if in_part settings; then
# The set-up mends a sign-in login an administrator once widened: another group, an expiry.
superuser_sql "GRANT kiv_work TO ${sign_in[0]}; ALTER ROLE ${sign_in[0]} VALID UNTIL '2000-01-01'" >/dev/null
KIV_ODBC_INI=$work/a.ini "$KIV_ROOT/db/define-odbc-source" --database "$KIV_TEST_DB" --sign-in >/dev/null
password_of[${sign_in[0]}]=$(sed -n 's/^Password=//p' "$work/a.ini")
kiv_expect "the set-up takes back a group and an expiry" "kiv_signin infinity" "$(superuser_sql "
  SELECT string_agg(g.rolname, ' ') || ' ' || (SELECT rolvaliduntil FROM pg_roles WHERE rolname = '${sign_in[0]}')
  FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
  WHERE m.member = (SELECT oid FROM pg_roles WHERE rolname = '${sign_in[0]}')")"
# Its password never on a command line, where any local account reads it while the set-up runs.
strace -f -qq -e trace=execve -s 4096 -o "$work/set-up.trace" \
  env KIV_ODBC_INI="$work/a.ini" "$KIV_ROOT/db/define-odbc-source" --database "$KIV_TEST_DB" --sign-in >/dev/null
password_of[${sign_in[0]}]=$(sed -n 's/^Password=//p' "$work/a.ini")
kiv_expect "the sign-in password on a command line" "0" "$(grep -c -- "${password_of[${sign_in[0]}]}" "$work/set-up.trace")"
kiv_expect "the set-up ran psql" "t" "$(grep -q 'psql' "$work/set-up.trace" && echo t)"

# ---- Memory: the sign-in and read-only logins keep the server's default for a sort or a hash, no worker ----
# Raised as the connection asks (before the statement), by SET, from inside a statement, and by a RESET
# to the connection's value before a cursor's first fetch; those who work the books keep what they set.
for login in "${everyone[@]}"; do
  case "$login" in kiv_signin_* | econom | kivt_read_*) want="4MB 2 0 4MB|4MB|4MB" ;; *) want="1GB 8 6 1GB|1GB|1GB" ;; esac
  kiv_expect "$login: memory for a sort or a hash" "$want" "$(PGOPTIONS="-c work_mem=1GB" as_login "$login" \
    -c "SET hash_mem_multiplier = 8" -c "SET max_parallel_workers_per_gather = 6" \
    -c "SELECT concat_ws(' ', current_setting('work_mem'), current_setting('hash_mem_multiplier'),
                         current_setting('max_parallel_workers_per_gather'), set_config('work_mem', '1GB', false))" \
    -c "SET work_mem = '1GB'" -c "SHOW work_mem" \
    -c "BEGIN" -c "DECLARE c CURSOR FOR SELECT current_setting('work_mem')" -c "RESET work_mem" -c "FETCH c" \
    -c "COMMIT" 2>&1 | paste -sd'|')"
done
# A sort larger than the bound goes to disk for them, as the setting says.
for login in "${sign_in[0]}" econom milena; do
  case "$login" in milena) want=quicksort ;; *) want="external merge" ;; esac
  kiv_expect "$login: a large sort" "$want" "$(as_login "$login" -c "SET work_mem = '1GB'" -c "
    EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) SELECT g FROM generate_series(1, 500000) g ORDER BY g DESC" 2>&1 |
    sed -n 's/.*Sort Method: \([a-z -]*[a-z]\).*/\1/p')"
done

# ---- The owner's row lock: the rows a write of the table of who does what locks, for its groups only ----
for login in "${everyone[@]}"; do
  if member "$login" kiv_accept; then want=ok; else want=42501; fi
  kiv_check_state "$login: the acceptance's lock of a record" "$want" "SELECT public.kiv_lock_row('accept', 'accounts_dep.smena', 1)"
  kiv_check_state "$login: a table the acceptance does not lock" "42501" "SELECT public.kiv_lock_row('accept', 'stk_stocks.stock', 1)"
  kiv_check_state "$login: a write the table does not know" "42501" "SELECT public.kiv_lock_row('nothing', 'accounts_dep.smena', 1)"
  checks_as "$login"
done

# ---- Owner-rights functions search the caller's temporary schema last ----
kiv_expect "owner-rights functions without pg_temp last" "" "$(superuser_sql "
  SELECT string_agg(p.oid::regprocedure::text, ', ') FROM pg_proc p
  WHERE p.prosecdef AND p.pronamespace::regnamespace::text NOT LIKE 'pg\_%'
    AND NOT coalesce(p.proconfig, '{}') @> ARRAY['search_path=pg_catalog, public, pg_temp']")"

# ---- The scripts' lock files ----
kiv_expect "lock directory" "700 $(id -un)" "$(stat -c '%a %U' "$KIV_LOCK_DIR")"
case "$KIV_LOCK_DIR" in /tmp/* | /var/tmp/*) kiv_fail "the lock directory is under a shared folder" ;; *) kiv_pass ;; esac
locks=$work/locks
mkdir -m 700 "$locks"
echo keep >"$work/victim"
ln -s "$work/victim" "$locks/kiv_erp_planted.lock"
if (KIV_LOCK_DIR=$locks; kiv_with_lock -x planted true) 2>/dev/null; then kiv_fail "a planted link was followed"; else kiv_pass; fi
kiv_expect "the link's target kept" "keep" "$(cat "$work/victim")"
chmod 777 "$locks"
(KIV_LOCK_DIR=$locks; kiv_with_lock -x loose true) 2>/dev/null || kiv_fail "a lock directory of its own refused"
kiv_expect "a loose lock directory mended" "700" "$(stat -c %a "$locks")"
chown nobody "$locks"
if (KIV_LOCK_DIR=$locks; kiv_with_lock -x other true) 2>/dev/null; then kiv_fail "another's lock directory used"; else kiv_pass; fi
fi
kiv_done
