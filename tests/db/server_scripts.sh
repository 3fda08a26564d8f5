#!/usr/bin/env bash
# The server scripts against bad input, and what they leave on the server: db/open-server's network
# and its pg_hba.conf, db/set-passwords' lines, no password in plain in the server's log, the budget of
# temporary files. The scripts run on a cluster of the test's own: the shared one is neither opened nor
# reloaded.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database server_scripts
work=$(mktemp -d)
chmod 755 "$work"
trap 'kiv_cleanup; rm -rf "$work"' EXIT

# ---- Temporary files: every session at its bound together never fills the disk ----
# The budget for disks (kB) of every kind: sessions at the bound fit in a quarter of the disk and half
# of what is free, a session gets no more than 1 GB and not much less than its share.
while read -r disk free connections; do
  each=$(kiv_temp_file_budget "$disk" "$free" "$connections" 2>/dev/null)
  share=$((disk / 4 < free / 2 ? disk / 4 : free / 2))
  kiv_expect "$disk kB, $free free, $connections sessions: fits" "t" \
    "$([ $((each * connections)) -le "$share" ] && [ "$each" -le 1048576 ] && echo t)"
  kiv_expect "$disk kB, $free free, $connections sessions: not needlessly small" "t" \
    "$([ "$each" = 1048576 ] || [ $(((each + 1024) * connections)) -gt "$share" ] && echo t)"
done <<'CASES'
263921868 81788420 300
134217728 67108864 300
268435456 268435456 100
10737418240 10737418240 300
20971520 2097152 300
CASES
kiv_expect "a disk too small for 1 MB a session is said" "1024 t" \
  "$(kiv_temp_file_budget 1048576 102400 300 2>"$work/said") $(grep -q 'мало места' "$work/said" && echo t)"
# A database the scripts made: the fixed logins with all their sessions would not fill what is free.
free_bytes=$(($(kiv_as_postgres df -k --output=avail "$(kiv_query postgres "SHOW data_directory")" | tail -1) * 1024))
total=0
for login in $(kiv_fixed_logins); do
  total=$((total + $(kiv_as "$login" -c "SELECT rolconnlimit * pg_size_bytes(current_setting('temp_file_limit'))
    FROM pg_roles WHERE rolname = current_user")))
done
kiv_expect "the fixed logins' temporary files ($total bytes) fit in the free $free_bytes" "t" \
  "$([ "$total" -le "$free_bytes" ] && echo t)"

# ---- The server's side on a cluster of its own ----
cluster=kivtss$$
on() { KIV_PG_CLUSTER=$cluster KIV_PG_PORT=$port KIV_DATABASE=kiv_erp "$@"; }
trap 'kiv_cleanup; kiv_drop_test_cluster "$cluster"; rm -rf "$work"' EXIT
kiv_own_cluster port "$cluster" || kiv_fail "no cluster of the test's own"
on_sql() { KIV_PG_PORT=$port kiv_query postgres "$1"; }
# What the scripts need of an enterprise database: the groups, the fixed logins (without passwords, so
# none has its demo one) and the database; its schema they do not read.
on_sql "CREATE DATABASE kiv_erp" >/dev/null
on_sql "CREATE ROLE kiv_read NOLOGIN; CREATE ROLE kiv_signin NOLOGIN;
  $(for login in $(kiv_fixed_logins); do echo "CREATE ROLE $login LOGIN;"; done)" >/dev/null
hba=$(on_sql "SHOW hba_file")
# The server's own reading of its rules, whose address a network's lines carry.
rules() { on_sql "SELECT count(*) FROM pg_hba_file_rules WHERE error IS NULL AND address = '$1' AND netmask = '$2'"; }
open_server() { on "$KIV_ROOT/db/open-server" "$1" --listen 127.0.0.1 2>&1; }
# Earlier versions' lines without marks, for a network no longer wanted.
printf '%s\n' "hostssl all             +kiv_read    10.9.0.0/16    scram-sha-256" \
  "host    all             all          10.9.0.0/16    reject" | kiv_as_postgres tee -a "$hba" >/dev/null

# A network that is none is refused in Russian, and nothing is written.
cp "$hba" "$work/before"
while IFS= read -r network; do
  out=$(open_server "$network")
  kiv_expect "$network: refused, in Russian" "1 t" \
    "$? $([[ "$out" == *"сеть «$network»"*"ничего не изменено"* ]] && echo t)"
  kiv_expect "$network: pg_hba.conf as it was" "" "$(diff "$work/before" "$hba")"
done <<'CASES'
300.1.1.1/24
192.0.2.0/40
10.0.0.0/999
192.0.2.0
fd00:10::/129
office.example/24
192.0.2.0/24 trust
CASES

# Opened, then narrowed and moved to IPv6 by running it again: each run's lines replace the last's.
out=$(open_server 192.0.2.0/24)
kiv_expect "opened ($out)" "0" "$?"
kiv_expect "the network's three rules, read by the server" "3" "$(rules 192.0.2.0 255.255.255.0)"
kiv_expect "the earlier version's lines gone" "0" "$(grep -c '10\.9\.0\.0' "$hba")"
kiv_said open_server 192.0.2.77/25
kiv_expect "narrowed: the network as the server reads it" "3" "$(rules 192.0.2.0 255.255.255.128)"
kiv_expect "narrowed: the wider network's lines gone" "0" "$(rules 192.0.2.0 255.255.255.0)"
kiv_said open_server fd00:10::/64
kiv_expect "an IPv6 network" "3 0" "$(rules fd00:10:: ffff:ffff:ffff:ffff::) $(grep -c '192\.0\.2\.' "$hba")"
kiv_said open_server fd00:10::/64
kiv_expect "run again: the same three lines" "3" "$(grep -c 'fd00:10::/64' "$hba")"

# A file the server would refuse (an administrator's line it cannot read) is put back as it was and
# not reloaded, said in Russian with the line.
echo "host    all             all             10.0.0.0/40             scram-sha-256" | kiv_as_postgres tee -a "$hba" >/dev/null
cp "$hba" "$work/before"
out=$(open_server 192.0.2.0/24)
kiv_expect "a file the server refuses: fails, naming the line, in Russian" "1 t" \
  "$? $([[ "$out" == *"не примет"*"10.0.0.0/40"* && "$out" != *"invalid"* ]] && echo t)"
kiv_expect "the file put back as it was" "" "$(diff "$work/before" "$hba")"
kiv_expect "nothing left beside it" "" "$(ls "$(dirname "$hba")" | grep kiv-)"
grep -v '10\.0\.0\.0/40' "$work/before" | kiv_as_postgres tee "$hba" >/dev/null

# ---- Listen addresses: never a server left down ----
# A busy machine may have every port of its outgoing range in use or waiting out a closed connection:
# its own addresses are still its own, the server's port there free or taken as it is. Asked in a
# network of its own (the outgoing range two ports, both taken), where nothing else listens.
crowded() { # ADDRESSES [PORT-HOLDER]: what the check says of the server's port there
  unshare -n bash -c '. "$1/tests/db/lib.sh"
    ip link set lo up && echo "40000 40001" >/proc/sys/net/ipv4/ip_local_port_range &&
      kiv_hold_port 127.0.0.1 listen 40000 && kiv_hold_port 127.0.0.1 bind 40001 || exit 1
    [ -z "$4" ] || kiv_hold_port "$4" listen "$2" || exit 1
    kiv_listen_check "$2" 0 "$3"' _ "$KIV_ROOT" "$port" "$1" "${2:-}" 2>&1 | paste -sd " "
}
while IFS='|' read -r listen holder said; do
  kiv_expect "the outgoing ports all taken: $listen${holder:+, the port held at $holder}" "$said" "$(crowded "$listen" "$holder")"
done <<'CASES'
127.0.0.1||missing 127.0.0.1
127.0.0.1|127.0.0.1|held 127.0.0.1
127.0.0.2,127.0.0.1|127.0.0.1|missing 127.0.0.2 held 127.0.0.1
192.0.2.1||foreign 192.0.2.1
CASES
auto=$(on_sql "SHOW data_directory")/postgresql.auto.conf
cp "$auto" "$work/auto.before"
cp "$hba" "$work/before"
# An address this machine does not have, or a name that does not resolve: refused before any change.
while IFS='|' read -r name listen said; do
  out=$(on "$KIV_ROOT/db/open-server" 198.51.100.0/24 --listen "$listen" 2>&1)
  kiv_expect "$name: refused before any change, in Russian" "1 t" \
    "$? $([[ "$out" == *"«${listen#*,}»"*"$said"*"ничего не изменено"* ]] && echo t)"
  kiv_expect "$name: the files as they were" "" "$(diff "$work/auto.before" "$auto"; diff "$work/before" "$hba")"
  kiv_expect "$name: the server answers" "1" "$(on_sql "SELECT 1")"
done <<'CASES'
an address of another machine|192.0.2.1|у этой машины нет
a name that does not resolve|kiv-no-such-host.invalid|не найден
one good and one mistyped|127.0.0.1,192.0.2.1|у этой машины нет
CASES
# Another program has the server's port at an address of this machine: the server would not listen
# there (with a second address it starts all the same, deaf at this one). Refused before any change,
# naming the address; the server runs as it ran.
hold() { # ADDRESS listen|bind: another program takes the server's port there, listening or bound only
  kiv_hold_port "$1" "$2" "$port"
  kiv_expect "another program has the server's port at $1 ($2)" "0" "$?"
  holder=$KIV_HOLDER
}
let_go() { kill "$holder"; wait "$holder" 2>/dev/null; }
hold 127.0.0.2 listen
while IFS='|' read -r name listen; do
  out=$(on "$KIV_ROOT/db/open-server" 198.51.100.0/24 --listen "$listen" 2>&1)
  kiv_expect "$name: refused, naming the address, in Russian" "1 t" \
    "$? $([[ "$out" == *"«127.0.0.2» занят другой программой"*"ничего не изменено"* ]] && echo t)"
  kiv_expect "$name: the server answers on its old addresses" "127.0.0.1" "$(on_sql "SHOW listen_addresses")"
  kiv_expect "$name: the files as they were" "" "$(diff "$work/auto.before" "$auto"; diff "$work/before" "$hba")"
done <<'CASES'
the held address alone|127.0.0.2
the held address beside a free one|127.0.0.1,127.0.0.2
CASES
# A server started while the port was held listens at the other address only, which the read-back of
# what it bound tells; once the port is free, a run with the same addresses restarts it to listen there.
postmaster() { kiv_as_postgres head -1 "$(on_sql "SHOW data_directory")/postmaster.pid"; }
on_sql "ALTER SYSTEM SET listen_addresses = '127.0.0.1,127.0.0.2'" >/dev/null
pg_ctlcluster "$KIV_PG_VERSION" "$cluster" restart
kiv_expect "started deaf at the held address: read back" "held 127.0.0.2" \
  "$(kiv_listen_check "$port" "$(postmaster)" 127.0.0.1,127.0.0.2)"
let_go
kiv_expect "the port let go: read back" "missing 127.0.0.2" "$(kiv_listen_check "$port" "$(postmaster)" 127.0.0.1,127.0.0.2)"
out=$(on "$KIV_ROOT/db/open-server" 198.51.100.0/24 --listen 127.0.0.1,127.0.0.2 2>&1)
kiv_expect "run again with the same addresses: restarted, listening at both ($out)" "0 " \
  "$? $(kiv_listen_check "$port" "$(postmaster)" 127.0.0.1,127.0.0.2)"
kiv_said on "$KIV_ROOT/db/open-server" 192.0.2.0/24 --listen 127.0.0.1
kiv_expect "back at one address" "0" "$KIV_SAID_STATUS"
cp "$auto" "$work/auto.before"
cp "$hba" "$work/before"
# A port only bound by another program, which no listing shows, stops every address overlapping it:
# the restart leaves the server deaf there (every address: it listens on IPv6 alone), or down (every
# IPv4 address, its only one). Never said to be open; the settings go back and the server runs.
hold 127.0.0.2 bind
while IFS='|' read -r name listen said; do
  out=$(on "$KIV_ROOT/db/open-server" 198.51.100.0/24 --listen "$listen" 2>&1)
  kiv_expect "$name, one port taken unseen: not opened, in Russian" "1 t" \
    "$? $([[ "$out" == *"«$listen»"*"$said"* ]] && echo t)"
  kiv_expect "$name, one port taken unseen: the server answers on its old addresses" "127.0.0.1" \
    "$(on_sql "SHOW listen_addresses")"
  kiv_expect "$name, one port taken unseen: the files as they were" "" \
    "$(diff "$work/auto.before" "$auto"; diff "$work/before" "$hba")"
done <<'CASES'
every address|*|настройки возвращены
every IPv4 address|0.0.0.0|настройки возвращены
CASES
let_go
# A server left down by an address it cannot listen on: a run with the right one brings it back.
pg_ctlcluster "$KIV_PG_VERSION" "$cluster" stop
echo "listen_addresses = '192.0.2.1'" | kiv_as_postgres tee -a "$auto" >/dev/null
out=$(open_server 192.0.2.0/24)
kiv_expect "a server left down: back ($out)" "0 127.0.0.1" "$? $(on_sql "SHOW listen_addresses")"

# ---- Passwords: no plain one in the server's log, set from a file written anywhere ----
on_sql "ALTER SYSTEM SET log_statement = 'all'" >/dev/null
on_sql "SELECT pg_reload_conf()" >/dev/null
deadline=$((SECONDS + KIV_EVENT_LIMIT))
until [ "$(on_sql "SHOW log_statement")" = all ] || [ "$SECONDS" -ge "$deadline" ]; do :; done
log=$(pg_lsclusters --no-header | awk -v c="$cluster" '$2 == c { print $7 }')
signed=$(on "$KIV_ROOT/db/workstation" add office | sed -n 's/^пароль //p')
at() { PGPASSWORD=$2 "$KIV_PSQL" -X -q -A -t -h 127.0.0.1 -p "$port" -U "$1" -d postgres -c "SELECT 1" 2>&1; }
kiv_expect "the sign-in login signs in" "1" "$(at kiv_signin_office "$signed")"
# Lines of a file written on Windows, the last without its end.
printf 'sys Own-sys-pw-%s\r\neconom Own-econom-pw-%s' $$ $$ | on "$KIV_ROOT/db/set-passwords" sys econom >/dev/null
kiv_expect "set from Windows lines: sys signs in" "1" "$(at sys "Own-sys-pw-$$")"
kiv_expect "set from a last line without its end: econom signs in" "1" "$(at econom "Own-econom-pw-$$")"
printf 'milena Own-milena-pw-%s\n' $$ | on "$KIV_ROOT/db/set-passwords" milena >/dev/null
kiv_expect "set from Unix lines" "1" "$(at milena "Own-milena-pw-$$")"
kiv_expect "the statements were logged" "t" "$(grep -q 'kiv_signin_office' "$log" && grep -q 'ALTER ROLE' "$log" && echo t)"
kiv_expect "no password in the log" "0" "$(grep -cE -- "$signed|-pw-$$" "$log")"
# A control character, or bytes that are not UTF-8 (a file saved in Windows-1251 or Latin-1), are
# refused naming the login; no password changes, none is emptied, and nothing is said to be set.
while IFS='|' read -r name line why; do
  out=$(printf "sys Other-sys-pw-1\n$line\n" | on "$KIV_ROOT/db/set-passwords" sys econom 2>&1)
  kiv_expect "$name: refused naming the login" "1 t" \
    "$? $([[ "$out" == *"входа econom"*"$why"* && "$out" != *"заданы"* ]] && echo t)"
  kiv_expect "$name: no password changed" "1 1" "$(at sys "Own-sys-pw-$$") $(at econom "Own-econom-pw-$$")"
done <<'CASES'
a tab|econom Other\tpassword1|управляющий
a carriage return inside|econom Other\rpassword1|управляющий
an escape|econom Other-password1\033|управляющий
Windows-1251|econom \317\340\360\356\353\374-12345|UTF-8
a Latin-1 é|econom Caf\351-password-1|UTF-8
a NUL inside|econom Other\000password1|управляющий
a C1 control (next line)|econom Other-password\302\205|управляющий
a space in front|econom  Other-password1|пробелом
a space at the end|econom Other-password1 |пробелом
a space before the Windows line end|econom Other-password1 \r|пробелом
eleven spaces|econom            |одни пробелы
CASES
# A password in UTF-8 beyond Latin letters is set as the program sends it; so are a space inside and
# a no-break space at the end, which the login window keeps.
printf 'econom Пароль-ёжик-%s\n' $$ | on "$KIV_ROOT/db/set-passwords" econom >/dev/null
kiv_expect "a Cyrillic password: econom signs in with it" "1" "$(at econom "Пароль-ёжик-$$")"
printf 'econom Два слова-%s\302\240\n' $$ | on "$KIV_ROOT/db/set-passwords" econom >/dev/null
kiv_expect "a space inside, a no-break space at the end: econom signs in with it" "1" "$(at econom "Два слова-$$"$'\xc2\xa0')"

# ---- Passwords: their length in letters in any locale; a file with a byte-order mark ----
# Seven Cyrillic letters are 14 bytes and seven characters: refused in the C locale too; ten characters
# (eight of them Cyrillic, 18 bytes) are set in both.
n=0
for locale in C C.UTF-8; do
  n=$((n + 1))
  out=$(printf 'econom Парольё\n' | LC_ALL=$locale on "$KIV_ROOT/db/set-passwords" econom 2>&1)
  kiv_expect "LC_ALL=$locale: seven Cyrillic letters refused as short" "1 t 0" \
    "$? $([[ "$out" == *"короче 10 знаков"* ]] && echo t) $(at econom "Парольё" | grep -c '^1$')"
  printf 'econom Пароль-ёж%s\n' $n | LC_ALL=$locale on "$KIV_ROOT/db/set-passwords" econom >/dev/null
  kiv_expect "LC_ALL=$locale: ten characters set" "1" "$(at econom "Пароль-ёж$n")"
done
# A file saved with a byte-order mark in front (Windows Notepad): the mark is no part of the login.
printf '\357\273\277econom Own-bom-pw-%s\r\nsys Own-sys-bom-%s\r\n' $$ $$ |
  on "$KIV_ROOT/db/set-passwords" econom sys >/dev/null
kiv_expect "a byte-order mark in front: both set" "1 1" "$(at econom "Own-bom-pw-$$") $(at sys "Own-sys-bom-$$")"
kiv_done
