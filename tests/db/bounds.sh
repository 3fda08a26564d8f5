#!/usr/bin/env bash
# The memory of a sort or a hash of the sign-in logins and the read-only ones stays at the server's own
# value whatever they set, reset or bring at connection, the planner's view included; they get no
# parallel workers; their process's memory and statement time are bounded from their first message of
# any kind. The module that holds it is loaded for those logins alone, so that without it they are left
# out with a reason in Russian while the administrator and the superuser connect.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database bounds

work=$(mktemp -d)
reader="kivt_bounds_reader_$$"
cleanup() {
  kiv_cleanup
  kiv_psql -d postgres -c "DROP ROLE IF EXISTS $reader" >/dev/null 2>&1
  KIV_ODBC_INI=$work/ws.ini "$KIV_ROOT/db/define-odbc-source" --remove --sign-in >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# A reader made by hand gets the module as the set-up of a database gives it to every such login.
kiv_psql -d postgres -c "CREATE ROLE $reader LOGIN PASSWORD 'pw-$reader' IN ROLE kiv_read" >/dev/null
kiv_bound_logins >/dev/null
KIV_ODBC_INI=$work/ws.ini "$KIV_ROOT/db/define-odbc-source" --database "$KIV_TEST_DB" --sign-in >/dev/null
sign_in=$(sed -n 's/^Username=//p' "$work/ws.ini")
declare -A password_of=([$reader]="pw-$reader" [$sign_in]=$(sed -n 's/^Password=//p' "$work/ws.ini"))
bounded=(econom "$sign_in" "$reader")

as_login() {
  local login=$1
  shift
  KIV_PASSWORD=${password_of[$login]:-$(kiv_password "$login")} kiv_as "$login" "$@" 2>&1
}
superuser_sql() { kiv_psql -d "$KIV_TEST_DB" -A -t -c "$1"; }

# The server's own value here is not the compiled one: the database's.
kiv_psql -d postgres -c "ALTER DATABASE $KIV_TEST_DB SET work_mem = '16MB'" >/dev/null

# ---- Each way a login raises the memory, and what the session then holds ----
# Each setting as "value/the value a RESET returns to" (hash_mem_multiplier, the workers per gather,
# work_mem in kB): the server's own, but no worker. Raised: what every case asks for.
raise="-c work_mem=1GB -c hash_mem_multiplier=8 -c max_parallel_workers_per_gather=6"
held="SELECT string_agg(setting || '/' || reset_val, ' ' ORDER BY name) FROM pg_settings
      WHERE name IN ('work_mem', 'hash_mem_multiplier', 'max_parallel_workers_per_gather')"
each() { for name in work_mem hash_mem_multiplier max_parallel_workers_per_gather; do printf "$1;" "$name"; done; }
raised() { echo "$1 work_mem = '1GB'; $1 hash_mem_multiplier = 8; $1 max_parallel_workers_per_gather = 6"; }
# Its own role's settings, which any login may change: econom's in this database alone (it is shared).
own_role() { if [ "$1" = econom ]; then echo "ALTER ROLE econom IN DATABASE $KIV_TEST_DB"; else echo "ALTER ROLE $1"; fi; }
# Columns: the way, the connection's options, the statements, what a login that works then holds.
for login in "${bounded[@]}" milena; do
  while IFS='|' read -r way options statements works; do
    if [ "$login" = milena ]; then want=$works; else want="2/2 0/0 16384/16384"; fi
    kiv_expect "$login: $way" "$want" "$(PGOPTIONS=$options as_login "$login" -c "$statements" -c "$held")"
  done <<CASES
brought at connection|$raise|SELECT WHERE false|8/8 6/6 1048576/1048576
set||$(raised SET)|8/2 6/2 1048576/16384
reset|$raise|$(each "RESET %s")|8/8 6/6 1048576/1048576
set to default|$raise|$(each "SET %s TO DEFAULT")|8/8 6/6 1048576/1048576
reset all|$raise|RESET ALL|8/8 6/6 1048576/1048576
CASES
  if [ "$login" = milena ]; then continue; fi
  # A reset inside a statement returns to that value as the statement runs: its next sorts take it.
  kiv_expect "$login: set_config to NULL" "2 0 16MB" "$(PGOPTIONS=$raise as_login "$login" -c "SELECT concat_ws(' ',
    set_config('hash_mem_multiplier', NULL, false), set_config('max_parallel_workers_per_gather', NULL, false),
    set_config('work_mem', NULL, false))")"
  kiv_expect "$login: a sort after set_config to NULL" "external merge" "$(PGOPTIONS=$raise as_login "$login" -c "
    EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) SELECT set_config('work_mem', NULL, false),
      (SELECT count(*) FROM (SELECT generate_series(1, 800000) ORDER BY 1 DESC OFFSET 0) s)" |
    sed -n 's/.*Sort Method: \([a-z -]*[a-z]\).*/\1/p')"
  # Less than the bound is kept.
  kiv_expect "$login: less than the bound" "1/2 0/0 1024/16384" "$(as_login "$login" \
    -c "SET work_mem = '1MB'; SET hash_mem_multiplier = 1; SET max_parallel_workers_per_gather = 1" -c "$held")"
  # Its role's settings come before the module at connection, and a RESET returns to them.
  as_login "$login" -c "$(raised "$(own_role "$login") SET")" >/dev/null
  kiv_expect "$login: its role's settings" "2/2 0/0 16384/16384" "$(as_login "$login" -c "$held")"
  kiv_expect "$login: its role's settings, reset" "2/2 0/0 16384/16384" "$(as_login "$login" -c "RESET ALL" -c "$held")"
  as_login "$login" -c "$(each "$(own_role "$login") RESET %s")" >/dev/null
done
kiv_expect "the database's own value, for a login that works" "16MB" "$(as_login milena -c "SHOW work_mem")"

# ---- The planner's view: no worker planned or launched, even in the forced parallel mode ----
# A plain query, the session's first statement, as the server planned and ran it (auto_explain tells
# the plan): an EXPLAIN would be a statement of its own, which the module bounds before. A worker is a
# process of its own, beyond the session's memory limit, and with the leader out of the work it runs
# the whole statement.
parallel="-c max_parallel_workers_per_gather=6 -c parallel_setup_cost=0 -c parallel_tuple_cost=0 -c min_parallel_table_scan_size=0"
parallel+=" -c force_parallel_mode=on -c parallel_leader_participation=off"
workers() {
  local libraries=auto_explain
  [ "$1" = milena ] || libraries="kiv_bounds, auto_explain"
  superuser_sql "$(for setting in "session_preload_libraries = $libraries" "auto_explain.log_min_duration = 0" \
    "auto_explain.log_level = notice" "auto_explain.log_analyze = on" "auto_explain.log_timing = off"; do
    echo "ALTER ROLE $1 IN DATABASE $KIV_TEST_DB SET $setting;"; done)" >/dev/null
  { PGOPTIONS=$parallel as_login "$1" -c "SELECT count(*) FROM pg_attribute" |
    sed -n 's/.*Workers \(Planned\|Launched\): \([0-9]*\).*/\2/p'; echo 0; } | sort -rn | head -1
  superuser_sql "ALTER ROLE $1 IN DATABASE $KIV_TEST_DB RESET ALL" >/dev/null
}
kiv_expect "a login that works plans workers" "t" "$([ "$(workers milena)" -gt 0 ] && echo t)"
for login in "${bounded[@]}"; do
  kiv_expect "$login: workers planned and launched" "0" "$(workers "$login")"
done

# ---- What one statement holds beyond its sorts, and how long it runs ----
# An aggregate's text grows as the statement runs: past the memory the session's process may take
# beyond its start (a reader 256 MB, a sign-in login 64 MB) the statement is refused and the session goes
# on; less is answered.
aggregate() { echo "SELECT length(string_agg(repeat('x', 1000), '')) FROM generate_series(1, $1)"; }
for login in "${bounded[@]}"; do
  said=$(as_login "$login" -v ON_ERROR_STOP=0 -c "$(aggregate 400000)" -c "$(aggregate 20000)")
  kiv_expect "$login: an aggregate of 400 MB refused, one of 20 MB answered in the same session" "t" \
    "$([[ "$said" == *"out of memory"*20000000* ]] && echo t)"
done
# The same from the session's first message of any kind, in the one process that works for it, against
# a base its messages cannot raise: the server process's own peak (VmHWM) stays within the bound and
# 64 MB for the process's start and the shared pages it reads. A client sends what psql cannot
# (tests/db/backend.py): fast-path calls, which run no statement, and a first statement of 300 MB.
function_oid() { superuser_sql "SELECT '$1'::regprocedure::oid"; }
repeat_fn=$(function_oid "repeat(text,integer)")
setting_fn=$(function_oid "current_setting(text)")
sleep_fn=$(function_oid "pg_sleep(double precision)")
# The outcome of each step, " | " between them; the peak, last, as "within" or its MB.
backend() {
  local login=$1 options=$2 most=320 said
  shift 2
  [ "$login" != "$sign_in" ] || most=128
  said=$(PGHOST=localhost PGPORT=$KIV_PG_PORT PGDATABASE=$KIV_TEST_DB PGUSER=$login PGOPTIONS=$options \
    PGPASSWORD=${password_of[$login]:-$(kiv_password "$login")} /usr/bin/python3 "$KIV_ROOT/tests/db/backend.py" "$@" peak 2>&1)
  if [[ ${said##*$'\n'} =~ ^[0-9]+$ ]] && [ "${said##*$'\n'}" -le "$most" ]; then said="${said%$'\n'*}"$'\n'within; fi
  echo "${said//$'\n'/ | }"
}
lifted="-c statement_timeout=0 -c work_mem=1GB -c max_parallel_workers_per_gather=6"
refused="error ERROR:  out of memory"
for login in "${bounded[@]}" milena; do
  case "$login" in "$sign_in") want="16MB 5s 0" ;; milena) want="1GB 0 6" ;; *) want="16MB 10min 0" ;; esac
  kiv_expect "$login: the settings a fast-path call meets, lifted at connection" "ok ${want// / | ok } | within" \
    "$(backend "$login" "$lifted" call:$setting_fn:t:work_mem call:$setting_fn:t:statement_timeout \
      call:$setting_fn:t:max_parallel_workers_per_gather)"
done
for login in "${bounded[@]}"; do
  kiv_expect "$login: a fast-path call of 400 MB" "$refused | within" \
    "$(backend "$login" "$lifted" call:$repeat_fn:t:x,i:400000000)"
  kiv_expect "$login: a first statement of 300 MB, then an aggregate of 400 MB" "$refused | $refused | within" \
    "$(backend "$login" "$lifted" "padded:300:SELECT 1" "sql:$(aggregate 400000)")"
  kiv_expect "$login: an aggregate of 400 MB in the forced parallel mode, the leader out of it" "$refused | within" \
    "$(backend "$login" "$parallel" "sql:$(aggregate 400000)")"
done
kiv_expect "a sign-in login's fast-path call, its time lifted at connection" \
  "error ERROR:  canceling statement due to statement timeout | within" \
  "$(backend "$sign_in" "-c statement_timeout=0" call:$sleep_fn:f:60)"
# A sign-in login's statement runs 5 s at most however it asks, its first too; a reader's as long as the
# server lets it (the database's 10 min), a login that works as it sets.
for login in "${bounded[@]}" milena; do
  case "$login" in "$sign_in") want=5s ;; milena) want=0 ;; *) want=10min ;; esac
  kiv_expect "$login: the statement time it set" "$want" \
    "$(PGOPTIONS="-c statement_timeout=0" as_login "$login" -c "SET statement_timeout = 0" -c "SHOW statement_timeout")"
done
kiv_expect "a sign-in login's first statement, its time lifted at connection" "t" \
  "$([[ "$(PGOPTIONS="-c statement_timeout=0" as_login "$sign_in" -c "SELECT pg_sleep(60)")" == *"statement timeout"* ]] && echo t)"

# ---- Loaded for the logins it bounds alone ----
loads="SELECT coalesce(bool_or(s.setconfig @> '{session_preload_libraries=kiv_bounds}'), false) FROM pg_roles r
       LEFT JOIN pg_db_role_setting s ON s.setrole = r.oid AND s.setdatabase = 0 WHERE r.rolname ="
for login in "${bounded[@]}" sys milena vesnovskaya zubkova sevastova postgres; do
  case "$login" in econom | "$sign_in" | "$reader") want=t ;; *) want=f ;; esac
  kiv_expect "$login loads the module" "$want" "$(superuser_sql "$loads '$login'")"
done
kiv_expect "a database loads it for everyone" "0" "$(superuser_sql "SELECT count(*) FROM pg_db_role_setting
  WHERE setrole = 0 AND array_to_string(setconfig, ' ') LIKE '%session_preload_libraries%'")"
# A reader given a group that works no longer needs it.
superuser_sql "GRANT kiv_work TO $reader" >/dev/null
kiv_bound_logins >/dev/null
kiv_expect "a reader that now works loads the module" "f" "$(superuser_sql "$loads '$reader'")"
superuser_sql "REVOKE kiv_work FROM $reader" >/dev/null
kiv_bound_logins >/dev/null
# None of them sheds it.
for login in "${bounded[@]}"; do
  for sql in "ALTER ROLE $login RESET session_preload_libraries" \
             "ALTER ROLE $login IN DATABASE $KIV_TEST_DB SET session_preload_libraries = ''"; do
    kiv_expect "$login: $sql" "t" "$([[ "$(as_login "$login" -c "$sql")" == *"permission denied"* ]] && echo t)"
  done
  as_login "$login" -c "ALTER ROLE $login RESET ALL" >/dev/null
  kiv_expect "$login: after its RESET ALL" "t" "$(superuser_sql "$loads '$login'")"
  kiv_expect "$login: at connection" "t" "$([[ "$(PGOPTIONS="-c session_preload_libraries=" as_login "$login" \
    -c "SELECT 1")" == *"permission denied"* ]] && echo t)"
done

# ---- Without the module: the logins it bounds are left out and told why; the others connect ----
# Here the server finds no library of that name for each of them: as if it were removed.
for login in "${bounded[@]}" sys; do
  superuser_sql "ALTER ROLE $login IN DATABASE $KIV_TEST_DB SET dynamic_library_path = '$work/no-library'" >/dev/null
done
for login in "${bounded[@]}"; do
  said=$(as_login "$login" -c "SELECT 1")
  kiv_expect "$login without the module: refused" "t" "$([[ "$said" == *'"kiv_bounds"'* ]] && echo t)"
  kiv_expect "$login without the module: the reason" "t" "$([[ "$(LC_ALL=C kiv_sign_in_failure "$said" "$login" localhost 5432 \
    "$KIV_TEST_DB")" == "вход $login не допущен: на сервере localhost нет модуля kiv_bounds"* ]] && echo t)"
done
kiv_expect "sys without the module" "1" "$(as_login sys -c "SELECT 1")"
kiv_expect "the scripts that set a database up say the server cannot load it, and the command" "1 t" \
  "$(PGOPTIONS="-c dynamic_library_path=$work/no-library" kiv_bounds_loadable 2>"$work/said"; echo "$?") $(
    grep -q 'не может загрузить свой модуль kiv_bounds.*db/bounds/install' "$work/said" && echo t)"
kiv_expect "... and nothing when it can" "0" "$(kiv_bounds_loadable 2>&1; echo "$?")"
kiv_expect "the superuser without the module" "1" \
  "$(PGOPTIONS="-c dynamic_library_path=$work/no-library" kiv_psql -d "$KIV_TEST_DB" -A -t -c "SELECT 1" 2>&1)"
for login in "${bounded[@]}" sys; do
  superuser_sql "ALTER ROLE $login IN DATABASE $KIV_TEST_DB RESET dynamic_library_path" >/dev/null
done
kiv_done
