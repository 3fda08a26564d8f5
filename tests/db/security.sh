#!/usr/bin/env bash
# What a careful administrator would try: no login but the administrator's can lock clients out through
# the build stamp, which takes only real stamps (tests/db/logins.sh tries every login and the sign-in), a login outside the groups gets nothing, making a database leaves existing logins'
# passwords alone, and the data source file is private.
. "$(dirname "$0")/lib.sh"
# Two parts, each a test of its own, run side by side: security.sh rights (the stamp, a login outside
# the groups) or scripts (what the scripts leave: passwords, the data source file); security.sh both.
part=${1:-all}
case "$part" in all | rights | scripts) ;; *) echo "no part $part"; exit 2 ;; esac
in_part() { [ "$part" = all ] || [ "$part" = "$1" ]; }
kiv_fresh_database "security_$part"

stranger="kivt_stranger_$$"
owned="kivt_owned_$$"
scratch="kivt_scratch_$$"
work=$(mktemp -d)
cleanup() {
  kiv_cleanup
  kiv_psql -d postgres -c "DROP DATABASE IF EXISTS $scratch WITH (FORCE)" >/dev/null 2>&1
  kiv_psql -d postgres -c "DROP ROLE IF EXISTS $stranger" -c "DROP ROLE IF EXISTS $owned" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

stamp() { kiv_as sys -c "SELECT d || ' ' || t || ' ' || delim FROM ver"; }
# A day still ahead of the server's should midnight pass while the cases run.
later=$(kiv_as sys -c "SELECT to_char(current_date + 2, 'YYYYMMDD')")

if in_part rights; then
# ---- The build stamp: the administrator raises it through the function and nothing else, and sets it
# back; no other login does either ----
kiv_psql -d "$KIV_TEST_DB" -c "UPDATE ver SET d = 20240325, t = 54879, delim = '.'" >/dev/null
kiv_expect_error "econom cannot write ver" "permission denied" econom "UPDATE ver SET d = 99999999"
kiv_expect_error "econom cannot change the delimiter" "permission denied" econom "UPDATE ver SET delim = ','"
kiv_expect_error "econom cannot add a row" "permission denied" econom "INSERT INTO ver (d, t) VALUES (99999999, 0)"
# Columns: the stamp offered, what the function answers, the stamp afterwards (each from 20240325 54879).
while IFS='|' read -r offered answer after; do
  kiv_psql -d "$KIV_TEST_DB" -c "UPDATE ver SET d = 20240325, t = 54879" >/dev/null
  kiv_expect "raise_build_stamp($offered)" "$answer" "$(kiv_as sys -c "SELECT raise_build_stamp($offered)" 2>&1)"
  kiv_expect "stamp after $offered" "$after ." "$(stamp)"
done <<CASES
20240325, 54880|t|20240325 54880
20240326, 0|t|20240326 0
20240325, 54879|f|20240325 54879
20240325, 54878|f|20240325 54879
20200101, 0|f|20240325 54879
$later, 0|f|20240325 54879
99991231, 86399|f|20240325 54879
CASES
# Stamps that are no day and second of the calendar, and one past the server's clock, refused in words
# by both functions; none changes the stamp.
for call in raise_build_stamp set_build_stamp; do
  while IFS='|' read -r offered pattern; do
    kiv_expect_error "$call($offered)" "$pattern" sys "SELECT $call($offered)"
  done <<CASES
20240326, 86400|Неверная метка сборки: 20240326.86400
20240231, 0|Неверная метка сборки: 20240231.0 \(такого дня нет\)
20241301, 0|Неверная метка сборки: 20241301.0
0, 0|Неверная метка сборки: 0.0
NULL, 0|Неверная метка сборки
CASES
done
kiv_expect_error "set_build_stamp past the server's clock" "позже часов сервера" sys "SELECT set_build_stamp($later, 0)"
kiv_expect_error "econom raises no stamp" "permission denied" econom "SELECT raise_build_stamp(20240326, 0)"
kiv_expect_error "milena raises no stamp" "permission denied" milena "SELECT raise_build_stamp(20240326, 0)"
kiv_expect "refused stamps change nothing" "20240325 54879 ." "$(stamp)"
# An empty table gets the first client's stamp with the default delimiter.
kiv_psql -d "$KIV_TEST_DB" -c "DELETE FROM ver" >/dev/null
kiv_expect "first stamp written" "t" "$(kiv_as sys -c "SELECT raise_build_stamp(20240325, 54879)")"
kiv_expect "first stamp" "20240325 54879 ." "$(stamp)"
# A stamp raised too far is set back by the administrator's own login, not by another; both are noted.
kiv_as sys -c "SELECT raise_build_stamp(20240327, 0)" >/dev/null
kiv_expect_error "milena sets no stamp back" "permission denied" milena "SELECT set_build_stamp(20240101, 0)"
kiv_expect_ok "sys sets the stamp back" sys "SELECT set_build_stamp(20240101, 0)"
kiv_expect "the stamp set back" "20240101 0 ." "$(stamp)"
kiv_expect "who set it and from where, noted" "sys:false:true sys:true:true" \
  "$(kiv_as sys -c "SELECT string_agg(s_login || ':' || b_back || ':' || (s_from IS NOT NULL), ' ' ORDER BY id) FROM ver_log
    WHERE d IN (20240327, 20240101)")"
# The function cannot be turned against its own tables through the search path.
kiv_expect "fixed search path" "search_path=pg_catalog, public, pg_temp" \
  "$(kiv_as sys -c "SELECT c FROM pg_proc, unnest(proconfig) c WHERE proname = 'raise_build_stamp' AND c LIKE 'search_path=%'")"

# ---- A login outside the groups: no connection, and nothing granted to PUBLIC ----
kiv_psql -d postgres -c "CREATE ROLE $stranger LOGIN PASSWORD 'stranger-pw'" >/dev/null
if output=$(KIV_PASSWORD=stranger-pw kiv_as "$stranger" -c "SELECT 1" 2>&1); then
  kiv_fail "a login outside the groups connected"
else
  kiv_expect "stranger refused" "permission denied" "$(grep -o "permission denied" <<<"$output" | head -1)"
fi
kiv_expect "PUBLIC rights on the database" "" "$(kiv_psql -d "$KIV_TEST_DB" -A -t -c "
  SELECT string_agg(a.privilege_type, ',') FROM pg_database d, aclexplode(d.datacl) a
  WHERE d.datname = current_database() AND a.grantee = 0")"
kiv_expect "functions a stranger may run" "" "$(kiv_psql -d "$KIV_TEST_DB" -A -t -c "
  SELECT string_agg(p.oid::regprocedure::text, ', ') FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
  WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg_%'
    AND has_function_privilege('$stranger', p.oid, 'EXECUTE')")"
kiv_expect "public schema for a stranger" "f" \
  "$(kiv_psql -d "$KIV_TEST_DB" -A -t -c "SELECT has_schema_privilege('$stranger', 'public', 'USAGE')")"
kiv_expect "public schema for the groups" "t" \
  "$(kiv_psql -d "$KIV_TEST_DB" -A -t -c "SELECT has_schema_privilege('econom', 'public', 'USAGE')")"

fi

if in_part scripts; then
# ---- db/create-database leaves an existing login's password alone ----
# A copy of the scripts in which the fixed login "econom" is a throwaway login of this test, so the
# shared server's demo logins are not touched.
cp -r "$KIV_ROOT/db" "$work/db"
sed -i "s/\beconom\b/$owned/g" "$work/db/roles.sql"
sed -i "s/^econom /$owned /" "$work/db/demo-passwords"
logs_in() { PGPASSWORD=$1 psql -X -q -A -t -h localhost -p "$KIV_PG_PORT" -U "$owned" -d "$scratch" -c "SELECT 1" 2>/dev/null; }
kiv_psql -d postgres -c "CREATE ROLE $owned LOGIN PASSWORD 'own-pw'" >/dev/null
"$work/db/create-database" "$scratch" >/dev/null || kiv_fail "scratch database not created"
kiv_expect "existing login keeps its password" "1" "$(logs_in own-pw)"
kiv_expect "demo password not set on it" "" "$(logs_in demo-econom)"
kiv_psql -d postgres -c "DROP DATABASE $scratch WITH (FORCE)" -c "DROP ROLE $owned" >/dev/null
"$work/db/create-database" "$scratch" >/dev/null || kiv_fail "scratch database not created"
kiv_expect "a login the script creates gets its demo password" "1" "$(logs_in demo-econom)"
kiv_psql -d postgres -c "ALTER ROLE $owned PASSWORD 'own-pw'" >/dev/null
"$work/db/create-database" "$scratch" --if-missing --demo-passwords >/dev/null || kiv_fail "--demo-passwords failed"
kiv_expect "--demo-passwords sets it" "1" "$(logs_in demo-econom)"

# ---- The data source file holds a password: the account's alone ----
ini="$work/odbc.ini"
KIV_ODBC_INI=$ini "$KIV_ROOT/db/define-odbc-source" --dsn kivt_mode
kiv_expect "new data source file" "600" "$(stat -c %a "$ini")"
chmod 644 "$ini"
KIV_ODBC_INI=$ini "$KIV_ROOT/db/define-odbc-source" --dsn kivt_mode
kiv_expect "loose mode mended" "600" "$(stat -c %a "$ini")"
chmod 664 "$ini"
KIV_ODBC_INI=$ini "$KIV_ROOT/db/define-odbc-source" --dsn kivt_mode --remove
kiv_expect "loose mode mended on removal" "600" "$(stat -c %a "$ini")"
kiv_expect "encryption when the server offers it" "SSLmode=prefer" \
  "$(KIV_ODBC_INI=$ini "$KIV_ROOT/db/define-odbc-source" --dsn kivt_mode && grep -i '^sslmode' "$ini")"
fi
kiv_done
