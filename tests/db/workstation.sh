#!/usr/bin/env bash
# A second workstation's sign-in: made on the server by db/workstation, listed and removed there; the
# workstation's data source takes it with its password on standard input, never on a command line,
# after trying it; it signs in (the stamp, its user's row) and does nothing else; a sign-in login is
# never made on this machine for another server. Then the server's side on a cluster of the test's own:
# made and opened by db/open-server, refused while a fixed login has its demo password, SSL only.
. "$(dirname "$0")/lib.sh"
# Two parts, each a test of its own, run side by side: workstation.sh sign_in (the shared server's
# side) or server (a cluster of its own); workstation.sh both.
part=${1:-all}
case "$part" in all | sign_in | server) ;; *) echo "no part $part"; exit 2 ;; esac
in_part() { [ "$part" = all ] || [ "$part" = "$1" ]; }
kiv_fresh_database "workstation_$part"
# The database the workstations' logins are made for.
export KIV_DATABASE=$KIV_TEST_DB

work=$(mktemp -d)
name=kivtws_$$
login=kiv_signin_$name
trap 'kiv_cleanup; "$KIV_ROOT/db/workstation" remove "$login" >/dev/null 2>&1; rm -rf "$work"' EXIT

if in_part sign_in; then
strace -f -qq -e trace=execve -s 4096 -o "$work/add.trace" "$KIV_ROOT/db/workstation" add "$name" >"$work/given"
kiv_expect "the login given" "$login" "$(sed -n 's/^вход //p' "$work/given")"
password=$(sed -n 's/^пароль //p' "$work/given")
kiv_expect "a password given" "t" "$([[ "$password" =~ ^[A-Za-z0-9]{20,}$ ]] && echo t)"
kiv_expect "the password on no command line of the server's set-up" "0" "$(grep -c -- "$password" "$work/add.trace")"
kiv_expect "listed" "$login" "$("$KIV_ROOT/db/workstation" list | grep -x "$login")"
kiv_expect "only sign-in logins listed" "" "$("$KIV_ROOT/db/workstation" list | grep -v '^kiv_signin_')"

# The workstation's data source: the server's address and the given login, the password from stdin.
printf '%s\n' "$password" | strace -f -qq -e trace=execve -s 4096 -o "$work/define.trace" \
  env KIV_ODBC_INI="$work/odbc.ini" "$KIV_ROOT/db/define-odbc-source" --server 127.0.0.1 --database "$KIV_TEST_DB" \
  --login "$login"
kiv_expect "the data source names the server and the login" "127.0.0.1 $KIV_TEST_DB $login $password" \
  "$(awk -F= '/^Servername=/ {s=$2} /^Database=/ {d=$2} /^Username=/ {u=$2} /^Password=/ {p=$2} END {print s, d, u, p}' "$work/odbc.ini")"
kiv_expect "the password on no command line of the workstation's set-up" "0" "$(grep -c -- "$password" "$work/define.trace")"
kiv_expect "the file is the account's alone" "600" "$(stat -c %a "$work/odbc.ini")"
kiv_expect "a local server without SSL required, on its port" "$KIV_PG_PORT prefer" \
  "$(awk -F= '/^Port=/ {p=$2} /^SSLmode=/ {m=$2} END {print p, m}' "$work/odbc.ini")"
KIV_ODBC_INI="$work/far.ini" "$KIV_ROOT/db/define-odbc-source" --server db1.office --port 5433
kiv_expect "another machine's server asked for SSL, on the port given" "5433 require" \
  "$(awk -F= '/^Port=/ {p=$2} /^SSLmode=/ {m=$2} END {print p, m}' "$work/far.ini")"

# The sign-in is tried before the data source is written: a wrong password or a server that does not
# answer at the address is said in Russian, and the file keeps what it had.
cp "$work/odbc.ini" "$work/before.ini"
refused() {
  printf '%s\n' "$1" | KIV_ODBC_INI="$work/odbc.ini" "$KIV_ROOT/db/define-odbc-source" --server 127.0.0.1 \
    --port "$2" --database "$KIV_TEST_DB" --login "$login" 2>&1 >/dev/null && echo "written"
}
kiv_expect "a wrong password named" "t" "$([[ "$(refused Wrong0password "$KIV_PG_PORT")" == *"не принял пароль"* ]] && echo t)"
# A port held bound without listening: nothing answers on it, and nothing else can take it meanwhile.
kiv_on_free_port free_port kiv_hold_port 127.0.0.1 bind || kiv_fail "no port held for the test"
kiv_expect "no server at the address named" "t" \
  "$([[ "$(refused "$password" "$free_port")" == *"не принимает подключений на порту $free_port"* ]] && echo t)"
kiv_expect "the data source left as it was" "" "$(diff "$work/before.ini" "$work/odbc.ini")"
# What this machine's server cannot show: a server without SSL, a name the network does not know, an
# address outside the opened network (the client library's and the server's words, as psql prints them).
while IFS='|' read -r text said; do
  kiv_expect "said: $said" "t" "$([[ "$(kiv_sign_in_failure "$text" kiv_signin_a db1 5432 kiv_erp)" == *"$said"* ]] && echo t)"
done <<'CASES'
connection to server at "db1" (10.0.0.5), port 5432 failed: server does not support SSL, but SSL was required|SSL выключен
could not translate host name "db1" to address: Name or service not known|адрес сервера «db1» не найден
FATAL:  no pg_hba.conf entry for host "10.0.0.7", user "kiv_signin_a", database "kiv_erp", SSL encryption|не открыт для адреса этого рабочего места
CASES
kiv_said env KIV_ODBC_INI="$work/other.ini" "$KIV_ROOT/db/define-odbc-source" --server 10.1.2.3 --sign-in
kiv_expect "no sign-in made here for another server" "1" "$KIV_SAID_STATUS"

# It signs in over TCP by the server's address, and does nothing else.
as_ws() { PGPASSWORD=$password "$KIV_PSQL" -X -q -A -t -h 127.0.0.1 -p "$KIV_PG_PORT" -U "$login" -d "$KIV_TEST_DB" -c "$1" 2>&1; }
kiv_expect "the stamp" "0" "$(as_ws "SELECT count(*) - 1 FROM ver")"
kiv_expect "its user" "sys" "$(as_ws "SELECT s_name FROM adm_user.sign_in_user('sys')")"
kiv_expect "nothing else" "t" "$([[ "$(as_ws "SELECT count(*) FROM cmn_contractor.person")" == *"permission denied"* ]] && echo t)"

# Removed, it signs in no more and is not listed; an unknown login is said to be so.
"$KIV_ROOT/db/workstation" remove "$login" >/dev/null
kiv_expect "removed from the list" "" "$("$KIV_ROOT/db/workstation" list | grep -x "$login")"
kiv_expect "signs in no more" "t" "$([[ "$(as_ws "SELECT 1")" == *"authentication failed"* ]] && echo t)"
out=$("$KIV_ROOT/db/workstation" remove "$login" 2>&1)
kiv_expect "removing an unknown login fails, saying so" "1 t" "$? $([[ "$out" == *"нет"* ]] && echo t)"

fi

if in_part server; then
# ---- The server's side on a cluster of its own (the shared one is neither opened nor restarted) ----
cluster=kivtws$$
# Made as kiv_erp, the database would define the account's own data source: the test's file instead.
on() { KIV_PG_CLUSTER=$cluster KIV_PG_PORT=$port KIV_DATABASE=kiv_erp KIV_ODBC_INI=$work/made.ini "$@"; }
trap 'kiv_cleanup; kiv_drop_test_cluster "$cluster"; "$KIV_ROOT/db/workstation" remove "$login" >/dev/null 2>&1; rm -rf "$work"' EXIT
kiv_own_cluster port "$cluster" || kiv_fail "no cluster of the test's own"
on_sql() { KIV_PG_PORT=$port kiv_query "${2:-postgres}" "$1"; }

# Before the database: refused in Russian, nothing left behind.
out=$(on "$KIV_ROOT/db/workstation" add early 2>&1)
kiv_expect "add before the database fails, in Russian" "1 t" "$? $([[ "$out" == *"нет базы kiv_erp"* && "$out" != *ERROR* ]] && echo t)"
kiv_expect "no login left behind" "0" "$(on_sql "SELECT count(*) FROM pg_roles WHERE rolname LIKE 'kiv_signin%'")"
out=$(on "$KIV_ROOT/db/workstation" list 2>&1)
kiv_expect "list before the database fails, in Russian" "1 t" "$? $([[ "$out" == *"нет базы kiv_erp"* ]] && echo t)"

# The first db/open-server makes the database and refuses to open it: its logins have the demo passwords.
# The office's network is this machine's own address: a session to it comes from it, and the loopback
# lines of the server's set-up do not take it (they would over 127.0.0.2, whose sessions come from
# 127.0.0.1).
address=$(ip -4 -o addr show scope global | awk '{ split($4, a, "/"); print a[1]; exit }')
[ -n "$address" ] || { echo "no address of this machine beside the loopback: the server's side is not tried"; kiv_done; exit; }
network=$address/32
open_server() { on "$KIV_ROOT/db/open-server" "$network" --listen "127.0.0.1,$address" 2>&1; }
out=$(open_server)
kiv_expect "refused while demo passwords" "1" "$?"
kiv_expect "it says how to set real ones" "t" "$([[ "$out" == *"db/set-passwords"* ]] && echo t)"
kiv_expect "the database made" "1" "$(on_sql "SELECT 1 FROM pg_database WHERE datname = 'kiv_erp'")"
hba=/etc/postgresql/$KIV_PG_VERSION/$cluster/pg_hba.conf
kiv_expect "not opened" "0" "$(grep -c "$network" "$hba")"

# Real passwords from standard input, never on a command line; tools/run's demo passwords leave them.
for l in $(kiv_fixed_logins); do echo "$l Own-$l-$$-pw"; done >"$work/passwords"
on strace -f -qq -e trace=execve -s 4096 -o "$work/set.trace" "$KIV_ROOT/db/set-passwords" <"$work/passwords" >/dev/null ||
  kiv_fail "db/set-passwords failed"
kiv_expect "no password on a command line" "0" "$(grep -c -- "-$$-pw" "$work/set.trace")"
on "$KIV_ROOT/db/create-database" kiv_erp --if-missing --demo-passwords >/dev/null
kiv_expect "tools/run's database set-up leaves them" "" "$(on bash -c '. "$0/db/lib.sh"; kiv_logins_with_demo_password' "$KIV_ROOT")"

out=$(open_server)
kiv_expect "opened ($out)" "0" "$?"
kiv_said open_server
kiv_expect "run again: the same three lines" "3" "$(grep -c "$network" "$hba")"

# SSL sessions only, of the program's logins only, each failure in words of its own.
given=$(on "$KIV_ROOT/db/workstation" add office)
ws_password=$(sed -n 's/^пароль //p' <<<"$given")
at() { # LOGIN PASSWORD SSLMODE SQL
  LC_ALL=C PGPASSWORD=$2 PGSSLMODE=$3 "$KIV_PSQL" -X -q -A -t -h "$address" -p "$port" -U "$1" -d kiv_erp -c "$4" 2>&1
}
kiv_expect "the sign-in login's session is SSL" "t" \
  "$(at kiv_signin_office "$ws_password" require "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")"
kiv_expect "sys with its own password, SSL" "t" \
  "$(at sys "Own-sys-$$-pw" require "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")"
kiv_expect "sys with the demo password refused" "t" \
  "$([[ "$(at sys demo-sys require "SELECT 1")" == *"password authentication failed"* ]] && echo t)"
kiv_expect "no session in clear" "t" \
  "$([[ "$(at kiv_signin_office "$ws_password" disable "SELECT 1")" == *"rejects connection"* ]] && echo t)"
kiv_expect "never the superuser" "t" "$([[ "$(at postgres x require "SELECT 1")" == *"rejects connection"* ]] && echo t)"
setup() { # LOGIN PASSWORD: the workstation's set-up against this server
  printf '%s\n' "$2" | KIV_ODBC_INI="$work/office.ini" "$KIV_ROOT/db/define-odbc-source" --server "$address" \
    --port "$port" --login "$1" 2>&1
}
kiv_expect "an unknown sign-in login named" "t" \
  "$([[ "$(setup kiv_signin_nobody "$ws_password")" == *"входа рабочего места kiv_signin_nobody на сервере нет"* ]] && echo t)"
kiv_expect "a wrong password named" "t" "$([[ "$(setup kiv_signin_office Wrong0password)" == *"не принял пароль"* ]] && echo t)"
setup kiv_signin_office "$ws_password" >/dev/null
kiv_expect "the workstation's data source: the address, the port, SSL required" "$address $port require kiv_signin_office" \
  "$(awk -F= '/^Servername=/ {s=$2} /^Port=/ {p=$2} /^SSLmode=/ {m=$2} /^Username=/ {u=$2} END {print s, p, m, u}' "$work/office.ini")"
on "$KIV_ROOT/db/workstation" remove kiv_signin_office >/dev/null
kiv_expect "a removed workstation named as unknown" "t" \
  "$([[ "$(setup kiv_signin_office "$ws_password")" == *"на сервере нет"* ]] && echo t)"
fi
kiv_done
