#!/usr/bin/env bash
# A second workstation's sign-in: made on the server by db/workstation, listed and removed there; the
# workstation's data source takes it with its password on standard input, never on a command line; it
# signs in (the stamp, its user's row) and does nothing else; a sign-in login is never made on this
# machine for another server.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database workstation

work=$(mktemp -d)
name=kivtws_$$
login=kiv_signin_$name
trap 'kiv_cleanup; "$KIV_ROOT/db/workstation" remove "$login" >/dev/null 2>&1; rm -rf "$work"' EXIT

strace -f -qq -e trace=execve -s 4096 -o "$work/add.trace" "$KIV_ROOT/db/workstation" add "$name" >"$work/given"
kiv_expect "the login given" "$login" "$(sed -n 's/^login //p' "$work/given")"
password=$(sed -n 's/^password //p' "$work/given")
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
kiv_expect "no sign-in made here for another server" "1" \
  "$(KIV_ODBC_INI="$work/other.ini" "$KIV_ROOT/db/define-odbc-source" --server 10.1.2.3 --sign-in >/dev/null 2>&1; echo $?)"

# It signs in over TCP by the server's address, and does nothing else.
as_ws() { PGPASSWORD=$password "$KIV_PSQL" -X -q -A -t -h 127.0.0.1 -p 5432 -U "$login" -d "$KIV_TEST_DB" -c "$1" 2>&1; }
kiv_expect "the stamp" "0" "$(as_ws "SELECT count(*) - 1 FROM ver")"
kiv_expect "its user" "sys" "$(as_ws "SELECT s_name FROM adm_user.sign_in_user('sys')")"
kiv_expect "nothing else" "t" "$([[ "$(as_ws "SELECT count(*) FROM cmn_contractor.person")" == *"permission denied"* ]] && echo t)"

# Removed, it signs in no more and is not listed.
"$KIV_ROOT/db/workstation" remove "$login"
kiv_expect "removed from the list" "" "$("$KIV_ROOT/db/workstation" list | grep -x "$login")"
kiv_expect "signs in no more" "t" "$([[ "$(as_ws "SELECT 1")" == *"authentication failed"* ]] && echo t)"
kiv_done
