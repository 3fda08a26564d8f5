# Shared helpers of the database scripts: server access as the postgres superuser, locks, settings.
# Sourced by db/start-server, db/create-database, db/test-database, db/drop-database, db/generate.

KIV_DB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
KIV_PG_VERSION=${KIV_PG_VERSION:-15}
KIV_PG_CLUSTER=${KIV_PG_CLUSTER:-main}
# A server on another port (a second cluster beside the first): KIV_PG_PORT=5433 KIV_PG_CLUSTER=NAME.
KIV_PG_PORT=${KIV_PG_PORT:-5432}
KIV_TEMPLATE=${KIV_TEMPLATE:-kiv_erp_template}
# The scripts' lock files: in a directory of the account that runs them, never one others may write
# (a link planted there would have root truncate the file it names, another user's lock stall root).
if [ "$EUID" -eq 0 ]; then
  KIV_LOCK_DIR=${KIV_LOCK_DIR:-/run/kiv-erp}
else
  KIV_LOCK_DIR=${KIV_LOCK_DIR:-${XDG_RUNTIME_DIR:-$HOME/.cache}/kiv-erp}
fi
# The bounds of every enterprise database (the program sets the same when it connects).
KIV_LOCK_TIMEOUT=15s
KIV_STATEMENT_TIMEOUT=10min
KIV_IDLE_TIMEOUT=60s
# The server module that bounds the read-only and sign-in logins' memory (db/bounds). Every cluster of
# the version shares the server's library folder: a second cluster trying another build of the module
# names a file of its own here, in a folder its dynamic_library_path names before $libdir.
KIV_BOUNDS_LIBRARY=${KIV_BOUNDS_LIBRARY:-/usr/lib/postgresql/$KIV_PG_VERSION/lib/kiv_bounds.so}

kiv_die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Runs a command as the postgres operating-system user; the server refuses root. As root it takes the
# user's ids and groups directly: runuser opened a login session for each of the tests' thousands of
# calls (about 0.1 s each on a busy machine).
kiv_as_postgres() {
  if [ "$EUID" -eq 0 ]; then
    HOME=~postgres USER=postgres LOGNAME=postgres setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"
  elif [ "$(id -un)" = postgres ]; then
    "$@"
  else
    sudo -n -u postgres -- "$@"
  fi
}

# kiv_data_dir [CLUSTER]: the cluster's data folder (KIV_PG_CLUSTER's unless named), as its configuration
# names it (the cluster list is read from every cluster's files and fails while another is dropped);
# Debian's own place for one not made yet. The tests' clusters may live elsewhere.
kiv_data_dir() {
  local name=${1:-$KIV_PG_CLUSTER} dir
  dir=$(sed -n "s/^[[:space:]]*data_directory[[:space:]]*=[[:space:]]*'\([^']*\)'.*/\1/p" \
    "/etc/postgresql/$KIV_PG_VERSION/$name/postgresql.conf" 2>/dev/null | tail -1)
  echo "${dir:-/var/lib/postgresql/$KIV_PG_VERSION/$name}"
}

# The server version's own psql: the tests call it thousands of times, and the packaged wrapper
# starts a Perl interpreter first to choose it.
KIV_PSQL=/usr/lib/postgresql/$KIV_PG_VERSION/bin/psql
[ -x "$KIV_PSQL" ] || KIV_PSQL=psql

# psql as the superuser over the local socket; stops at the first error and prints no notices. The
# bounds the enterprise databases set on waits and idle transactions are the logins'; the scripts and
# the tests' own sessions (which hold locks on purpose) go without them.
kiv_psql() {
  PGOPTIONS="--client-min-messages=warning -c lock_timeout=0 -c statement_timeout=0 -c idle_in_transaction_session_timeout=0 ${PGOPTIONS:-}" \
    kiv_as_postgres "$KIV_PSQL" -X -q -v ON_ERROR_STOP=1 -p "$KIV_PG_PORT" "$@"
}

# Prints a value of one query, or nothing.
kiv_query() {
  local db=$1
  shift
  kiv_psql -d "$db" -A -t -c "$*"
}

kiv_database_exists() {
  [ "$(kiv_query postgres "SELECT 1 FROM pg_database WHERE datname = '$1'")" = 1 ]
}

# Database names come from scripts and tests; keep them to plain identifiers so they need no quoting.
kiv_check_name() {
  [[ "$1" =~ ^[a-z_][a-z0-9_]{0,62}$ ]] || kiv_die "имя базы «$1» — только строчные латинские буквы, цифры и _"
}

# What one session may write to temporary files (sorts, hashes), in kB: a full disk stops the server
# for all. Every session the server admits (max_connections) at its bound together fill at most a
# quarter of the data directory's disk, and half of what is free on it when the database is set up; a
# session at most 1 GB and at least 1 MB, which on a disk too small to keep the rest is said. The
# sessions counted are this cluster's: another cluster on the same disk has a budget of its own.
kiv_temp_file_budget() { # DISK_KB FREE_KB CONNECTIONS
  local budget=$(($1 / 4)) each
  [ "$budget" -le $(($2 / 2)) ] || budget=$(($2 / 2))
  each=$((budget / $3 / 1024 * 1024))
  [ "$each" -le 1048576 ] || each=1048576
  if [ "$each" -lt 1024 ]; then
    echo "$(basename "$0"): на диске сервера мало места ($(($2 / 1024)) МБ свободно): временных файлов сеанса до 1 МБ," \
      "и все сеансы вместе могут его заполнить" >&2
    each=1024
  fi
  echo "$each"
}

# The bound above for this server: its data directory's disk and its max_connections.
kiv_temp_file_limit() {
  local disk free
  read -r disk free < <(kiv_as_postgres df -k --output=size,avail "$(kiv_query postgres "SHOW data_directory")" | tail -1)
  echo "$(kiv_temp_file_budget "$disk" "$free" "$(kiv_query postgres "SHOW max_connections")")kB"
}

# Per-database settings and rights are not copied with a template, so every database gets them
# again here. Only the project's groups connect; nobody makes temporary objects. No login waits for a
# lock, runs a statement or sits in an open transaction without end: a session left idle holding locks
# is ended, and a writer waiting behind one is refused (the program sets the same on connect, so that
# a login's own role settings cannot lift them). No session fills the disk with temporary files: that
# limit is one only the superuser may lift. The sign-in and read-only logins' sorts and hashes keep the
# server's own memory (db/bounds), through a module loaded for those logins alone
# (kiv_bound_logins): loaded by the database, a library the server cannot find would refuse
# everyone, the superuser too.
kiv_database_settings_sql() {
  kiv_bounds_loadable || true
  echo "ALTER DATABASE $1 RESET session_preload_libraries;"
  cat <<SQL
ALTER DATABASE $1 SET datestyle = 'ISO, DMY';
ALTER DATABASE $1 SET search_path = public, cmn_inventory_items, mnf_app, accounts_dep;
ALTER DATABASE $1 SET client_encoding = 'UTF8';
-- The server's own words in English, whatever the cluster's locale: the program shows a Russian
-- sentence of the database's functions as it stands, and must never take the server's for one.
ALTER DATABASE $1 SET lc_messages = 'C';
ALTER DATABASE $1 SET lock_timeout = '$KIV_LOCK_TIMEOUT';
ALTER DATABASE $1 SET statement_timeout = '$KIV_STATEMENT_TIMEOUT';
ALTER DATABASE $1 SET idle_in_transaction_session_timeout = '$KIV_IDLE_TIMEOUT';
ALTER DATABASE $1 SET temp_file_limit = '$(kiv_temp_file_limit)';
REVOKE CONNECT, TEMPORARY ON DATABASE $1 FROM PUBLIC;
GRANT CONNECT ON DATABASE $1 TO kiv_read, kiv_signin;
SQL
}

# Says in Russian, and fails, when the server cannot load the module that bounds the sign-in and
# read-only logins (missing, or built for another server version): those logins are turned away until
# it is installed; the administrator is not. The superuser's session loads it as theirs would.
kiv_bounds_loadable() {
  local said
  said=$(LC_ALL=C kiv_psql -d postgres -c "LOAD 'kiv_bounds'" 2>&1) && return 0
  echo "$(basename "$0"): сервер не может загрузить свой модуль kiv_bounds (его нет или он собран для другой" \
    "версии сервера): входы рабочих мест и входы только для чтения (econom) не войдут, администратор (sys)" \
    "войдёт; установите модуль командой db/bounds/install. Сервер сказал: $said" >&2
  return 1
}

# Loads the memory bound's module for every login it bounds, as the module tells them: a sign-in login,
# or a reader in no group that works (kiv_read, as econom). A session setting of the role, which only
# the superuser may change or remove; cluster-wide, as the logins are. A login that no longer is one
# of them is freed of it. Writes only what changed, one run at a time; a login dropped meanwhile is
# passed over.
kiv_bound_logins() {
  kiv_with_lock -x roles kiv_psql -d postgres <<'SQL'
DO $$
DECLARE
  login record;
BEGIN
  FOR login IN
    WITH bounded AS (
      SELECT r.rolname FROM pg_roles r
      WHERE r.rolcanlogin AND NOT r.rolsuper
        AND (pg_has_role(r.oid, 'kiv_signin', 'MEMBER')
             OR (pg_has_role(r.oid, 'kiv_read', 'MEMBER')
                 AND NOT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.member
                                 WHERE m.roleid = 'kiv_read'::regrole AND NOT g.rolcanlogin
                                   AND pg_has_role(r.oid, g.oid, 'MEMBER'))))
    ), loading AS (
      SELECT r.rolname FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole
      WHERE s.setdatabase = 0 AND 'session_preload_libraries=kiv_bounds' = ANY (s.setconfig)
    )
    SELECT format('ALTER ROLE %I SET session_preload_libraries = %L', rolname, 'kiv_bounds') AS sql
      FROM bounded WHERE rolname NOT IN (SELECT rolname FROM loading)
    UNION ALL
    SELECT format('ALTER ROLE %I RESET session_preload_libraries', rolname)
      FROM loading WHERE rolname NOT IN (SELECT rolname FROM bounded)
  LOOP
    BEGIN
      EXECUTE login.sql;
    EXCEPTION WHEN undefined_object THEN
      NULL;
    END;
  END LOOP;
END
$$;
SQL
}

# The statements that make NAME a fresh copy of the template (an old NAME dropped first), with its settings.
kiv_copy_template_sql() {
  echo "DROP DATABASE IF EXISTS $1 WITH (FORCE);"
  echo "CREATE DATABASE $1 TEMPLATE $KIV_TEMPLATE OWNER kiv_owner;"
  kiv_database_settings_sql "$1"
}

# What a test process needs to copy the template without a shell of its own, a line each: the
# superuser's psql, the port and the template's lock file, then the statements that make a copy named
# kiv_database_name_place (the test replaces the name). The run's set-up step writes it once for all.
kiv_test_facts() {
  printf '%s\n' "$KIV_PSQL" "$KIV_PG_PORT" "$(kiv_lock_file template)"
  kiv_copy_template_sql kiv_database_name_place
}

kiv_apply_database_settings() {
  kiv_database_settings_sql "$1" | kiv_psql -d postgres
  kiv_bound_logins
}

# Fingerprint of everything the template is built from; a changed file rebuilds the template.
# The demo data is dated relative to the server's day it is loaded on (current_date), so a new day of
# the server's rebuilds it as well: the server's day, not this machine's, which a test's faked clock or
# another time zone moves. Taken before a build loads the data, a day that turns during the build
# leaves the older day in the fingerprint, and so one more rebuild, never a template called current
# whose data is a day old.
kiv_source_fingerprint() {
  {
    kiv_query postgres "SELECT current_date"
    cat "$KIV_DB_DIR"/schema/*.sql "$KIV_DB_DIR"/seed.sql "$KIV_DB_DIR"/roles.sql \
      "$KIV_DB_DIR"/demo-passwords "$KIV_DB_DIR"/create-database "$KIV_DB_DIR"/lib.sh \
      "$KIV_DB_DIR"/catalog-rights.sql
  } | sha1sum | cut -c1-40
}

kiv_lock_file() {
  echo "$KIV_LOCK_DIR/kiv_erp_$1.lock"
}

# The lock directory, made the account's own (0700); refused when it is a link or another's.
kiv_lock_dir() {
  (umask 077 && mkdir -p "$KIV_LOCK_DIR") || kiv_die "не удалось создать папку блокировок $KIV_LOCK_DIR"
  [ ! -L "$KIV_LOCK_DIR" ] && [ -O "$KIV_LOCK_DIR" ] ||
    kiv_die "папка блокировок $KIV_LOCK_DIR — ссылка или принадлежит другой учётной записи"
  [ "$(stat -c %a "$KIV_LOCK_DIR")" = 700 ] || chmod 700 "$KIV_LOCK_DIR"
}

# Runs "$@" holding a lock file: mode -s shared, -x exclusive. The file is opened without following a
# link, in a directory nobody else may write.
kiv_with_lock() {
  local lock_mode=$1 lock_name=$2 file
  shift 2
  kiv_lock_dir
  file=$(kiv_lock_file "$lock_name")
  [ ! -L "$file" ] || kiv_die "файл блокировки $file — ссылка"
  (
    flock "$lock_mode" 9
    "$@"
  ) 9>>"$file"
}

# Makes (or mends) a workstation's sign-in login LOGIN with the password PASSWORD, as the superuser: a
# member of kiv_signin alone, without settings of its own or an expiry, a few connections and little
# room for temporary files. The password reaches psql in the script on standard input, never on a
# command line, where any local account reads it. One transaction: a failure leaves no login half made.
kiv_sign_in_role() {
  local login=$1 password=$2
  [[ "$login" =~ ^[a-z_][a-z0-9_]{0,62}$ ]] || kiv_die "имя входа рабочего места «$login» — только строчные латинские буквы, цифры и _"
  [[ "$password" =~ ^[A-Za-z0-9]+$ ]] || kiv_die "пароль входа рабочего места — только латинские буквы и цифры"
  local password_sql
  password_sql=$(printf '%s\n' "$password" | kiv_password_sql "$login") ||
    kiv_die "пароль входа рабочего места не удалось преобразовать для сервера; ничего не изменено"
  { cat <<'SQL'; printf '%s\n' "$password_sql"; } | kiv_psql -d postgres -q \
    --single-transaction -v login="$login" -v temp_file_limit="$(kiv_temp_file_limit)" >/dev/null
SELECT format('CREATE ROLE %I LOGIN', :'login') WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'login') \gexec
SELECT format('ALTER ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT '
              'CONNECTION LIMIT 3 VALID UNTIL %L', :'login', 'infinity') \gexec
SELECT format('ALTER ROLE %I RESET ALL', :'login') \gexec
SELECT format('ALTER ROLE %I IN DATABASE %I RESET ALL', :'login', d.datname)
  FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase
  WHERE s.setrole = (SELECT oid FROM pg_roles WHERE rolname = :'login') \gexec
SELECT format('ALTER ROLE %I SET temp_file_limit = %L', :'login',
              least(16384, pg_size_bytes(:'temp_file_limit') / 1024) || 'kB') \gexec
SELECT format('ALTER ROLE %I SET session_preload_libraries = %L', :'login', 'kiv_bounds') \gexec
-- Any group an administrator once gave it goes: it signs in, nothing else.
SELECT format('REVOKE %I FROM %I', g.rolname, :'login')
  FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
  WHERE m.member = (SELECT oid FROM pg_roles WHERE rolname = :'login') AND g.rolname <> 'kiv_signin' \gexec
SELECT format('GRANT kiv_signin TO %I', :'login') \gexec
SQL
}

# The fixed logins of the program, as db/demo-passwords lists them.
kiv_fixed_logins() {
  awk '$1 !~ /^#/ && NF { print $1 }' "$KIV_DB_DIR/demo-passwords"
}

# The mark a fixed login's role carries once the administrator gave it a password of the enterprise's
# own (db/set-passwords): the demo passwords are never set on it again. A role's comment is the
# cluster's, as the login is, so every checkout on the machine sees it.
KIV_OWN_PASSWORD_MARK='kiv: own password'

# The fixed logins (one per line) that still open with their demo password on this cluster: their
# stored SCRAM or MD5 verifier checked against the published password, on this machine, without
# logging in.
kiv_logins_with_demo_password() {
  local login password verifier
  while read -r login password; do
    case "$login" in '' | '#'*) continue ;; esac
    verifier=$(kiv_query postgres "SELECT rolpassword FROM pg_authid WHERE rolname = '$login' AND rolcanlogin")
    [ -n "$verifier" ] || continue
    if printf '%s\n%s\n%s\n' "$verifier" "$login" "$password" | /usr/bin/python3 -c '
import base64, hashlib, hmac, sys
verifier, login, password = sys.stdin.read().split("\n")[:3]
if verifier.startswith("SCRAM-SHA-256$"):
    head, keys = verifier[len("SCRAM-SHA-256$"):].split("$")
    iterations, salt = head.split(":")
    stored = base64.b64decode(keys.split(":")[0])
    salted = hashlib.pbkdf2_hmac("sha256", password.encode(), base64.b64decode(salt), int(iterations))
    client = hmac.new(salted, b"Client Key", hashlib.sha256).digest()
    sys.exit(0 if hashlib.sha256(client).digest() == stored else 1)
sys.exit(0 if verifier == "md5" + hashlib.md5((password + login).encode()).hexdigest() else 1)
'; then echo "$login"; fi
  done <"$KIV_DB_DIR/demo-passwords"
}

# Prints the psql line that gives LOGIN the password on standard input, as its SCRAM-SHA-256 verifier:
# the server stores that as it is, so the password itself never reaches the server, its log (whatever
# log_statement says) or a command line. Every password the scripts set goes this way. Fails, printing
# nothing, for an empty password or one that is not UTF-8: never a statement that empties a password.
kiv_password_sql() {
  local verifier
  verifier=$(kiv_scram_verifier) && [[ "$verifier" == SCRAM-SHA-256\$* ]] || return 1
  printf 'SELECT format(%s, %s, %s) \\gexec\n' "'ALTER ROLE %I PASSWORD %L'" "'$1'" "'$verifier'"
}

# Prints the SCRAM-SHA-256 verifier of the password on standard input (UTF-8, not empty); fails else.
# The password is prepared as the server and the client library prepare it before hashing (SASLprep:
# a no-break space read as a space, compatibility forms folded), else a password with such a character
# would be set and never accepted; one that preparation refuses is hashed as it is, as they do.
kiv_scram_verifier() {
  /usr/bin/python3 -c '
import base64, hashlib, hmac, os, stringprep, sys, unicodedata
password = sys.stdin.buffer.readline().rstrip(b"\n")
text = password.decode("utf-8")
if not password:
    sys.exit(1)
if not text.isascii():
    prepared = unicodedata.normalize("NFKC", "".join(
        " " if stringprep.in_table_c12(c) else "" if stringprep.in_table_b1(c) else c for c in text))
    forbidden = (stringprep.in_table_a1, stringprep.in_table_c12, stringprep.in_table_c21_c22,
                 stringprep.in_table_c3, stringprep.in_table_c4, stringprep.in_table_c5, stringprep.in_table_c6,
                 stringprep.in_table_c7, stringprep.in_table_c8, stringprep.in_table_c9)
    right_to_left = [stringprep.in_table_d1(c) for c in prepared]
    bidi_ok = not any(right_to_left) or (right_to_left[0] and right_to_left[-1] and
                                         not any(stringprep.in_table_d2(c) for c in prepared))
    if prepared and bidi_ok and not any(test(c) for c in prepared for test in forbidden):
        password = prepared.encode("utf-8")
salt, iterations = os.urandom(16), 4096
salted = hashlib.pbkdf2_hmac("sha256", password, salt, iterations)
client = hmac.new(salted, b"Client Key", hashlib.sha256).digest()
server = hmac.new(salted, b"Server Key", hashlib.sha256).digest()
b64 = lambda b: base64.b64encode(b).decode()
print("SCRAM-SHA-256$%d:%s$%s:%s" % (iterations, b64(salt), b64(hashlib.sha256(client).digest()), b64(server)))
'
}

# What stopped a sign-in, in Russian, from the client library's text $1 (in the C locale) for the login
# $2 at the server $3, port $4, database $5: which of the address, the login or the password failed. An
# opened server (db/open-server) turns an unknown login away by a rule of its own, so that one is told
# from an address outside its network; a password is refused alike for an unknown login elsewhere.
kiv_sign_in_failure() {
  local text=$1 login=$2 server=$3 port=$4 database=$5
  case "$text" in
    *"could not translate host name"*) echo "адрес сервера «$server» не найден: нет такого имени в сети" ;;
    *"Connection refused"*) echo "сервер $server не принимает подключений на порту $port: не тот адрес или порт, сервер не запущен или не открыт для сети (db/open-server на сервере)" ;;
    *"timeout expired"* | *"No route to host"* | *"Network is unreachable"*) echo "сервер $server не отвечает на порту $port: не тот адрес, или сеть до него недоступна" ;;
    *"does not support SSL"*) echo "сервер $server не шифрует сеансы (SSL выключен): на сервере запустите db/open-server СЕТЬ" ;;
    *"pg_hba.conf rejects connection"*) echo "входа рабочего места $login на сервере нет: администратор выдаёт его командой db/workstation add ИМЯ (db/workstation list показывает все)" ;;
    *"no pg_hba.conf entry"*) echo "сервер $server не открыт для адреса этого рабочего места: на сервере db/open-server СЕТЬ с сетью, в которой оно стоит" ;;
    *"password authentication failed"*) echo "сервер не принял пароль входа рабочего места $login (его печатает db/workstation add на сервере), или такого входа там нет" ;;
    *"database \""*"\" does not exist"*) echo "на сервере $server нет базы $database" ;;
    *"kiv_bounds"*) echo "вход $login не допущен: на сервере $server нет модуля kiv_bounds, который ограничивает память этого входа, или он собран для другой версии сервера (на сервере: db/bounds/install)" ;;
    *"too many connections"*) echo "у входа $login заняты все подключения: закройте другие программы этого рабочего места" ;;
    *"permission denied"*) echo "вход $login не может войти в базу $database: это не вход рабочего места этой базы" ;;
    *) echo "вход рабочего места $login на сервер $server не удался" ;;
  esac
}

# Prints the network NET (an IPv4 or IPv6 address with its prefix length, 192.168.10.0/24) as the
# server reads it, its host bits cleared; fails on anything else (300.1.1.1/24, 192.0.2.0/40, a name).
kiv_network() {
  [[ "$1" =~ ^[0-9a-fA-F:.]+/[0-9]{1,3}$ ]] || return 1
  /usr/bin/python3 -c 'import ipaddress, sys; print(ipaddress.ip_network(sys.argv[1], strict=False))' "$1" 2>/dev/null
}

# What the server makes, or would make, of the addresses it is to listen on (ADDRESSES as listen_addresses
# takes them, comma-separated), on its port PORT, its main process PID (0: none running). A line each
# for an address it cannot listen on:
#   unknown ADDRESS  a name that does not resolve
#   foreign ADDRESS  none of its addresses is this machine's
#   held ADDRESS     another program listens on the port there (the server's bind would fail)
#   missing ADDRESS  free, but the server does not listen there (yet)
# A name (localhost) counts by those of its addresses this machine has. The server's own sockets are
# read from the kernel's tables, as its account, so no other program is taken for it.
kiv_listen_check() { # PORT PID ADDRESSES
  kiv_as_postgres /usr/bin/python3 -c '
import errno, os, socket, sys
port, pid, wanted = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].split(",")
wildcard = {socket.AF_INET: "0.0.0.0", socket.AF_INET6: "::"}

def listening():
    """(address, family, whether the server owns it) of every socket listening on the port."""
    owned = set()
    if pid and os.path.isdir("/proc/%d/fd" % pid):
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                owned.add(link[8:-1])
    found = []
    for table, family in (("/proc/net/tcp", socket.AF_INET), ("/proc/net/tcp6", socket.AF_INET6)):
        try:
            lines = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            field = line.split()
            where, at = field[1].split(":")
            if field[3] != "0A" or int(at, 16) != port:
                continue
            raw = bytes.fromhex(where)
            address = socket.inet_ntop(family, b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4)))
            found.append((address, family, field[9] in owned))
    return found

def bindable(family, address, at):
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        try:
            s.bind((address, at))
            return True
        except OSError as e:
            if at and e.errno == errno.EADDRINUSE:
                return False
            return None

sockets = listening()
for name in wanted:
    if name == "*":
        candidates = list(wildcard.items())
    else:
        try:
            candidates = [(f, w[0]) for f, _, _, _, w in
                          socket.getaddrinfo(name, None, 0, socket.SOCK_STREAM, 0, socket.AI_PASSIVE)
                          if f in wildcard]
        except socket.gaierror:
            print("unknown", name)
            continue
    # The addresses of the name this machine has: bound at the port of the server, which tells an address
    # not of this machine from one where the port is taken. Not at a port the system chooses: on a busy
    # machine every port of its outgoing range may be in use or waiting out a closed connection, and
    # then that fails for every address, and an address of this machine is said to be of another.
    present = [(f, a) for f, a in dict.fromkeys(candidates) if bindable(f, a, port) is not None]
    if not present:
        print("foreign", name)
        continue
    for family, address in present:
        if any(mine and f == family and a in (address, wildcard[family]) for a, f, mine in sockets):
            continue
        # Taken by another program when the bind fails and one of its sockets is in the way, or none
        # of the server is: those of the server are let go by its restart.
        def in_way(a, f):
            return a == address or a in wildcard.values() or (f == family and address == wildcard[f])
        taken = bindable(family, address, port) is False
        other = any(not mine and in_way(a, f) for a, f, mine in sockets)
        own = any(mine and f == family and in_way(a, f) for a, f, mine in sockets)
        print("held" if taken and (other or not own) else "missing", name)
        break
' "$@"
}

# Dies unless the script runs as root (or as postgres), saying so: the server and its files are the
# postgres account's, and a script run as another user would fail later with a message about them.
kiv_need_root() {
  [ "$EUID" -eq 0 ] || [ "$(id -un)" = postgres ] || sudo -n true 2>/dev/null ||
    kiv_die "$1 запускают от root (sudo $1 ...): она меняет сервер PostgreSQL, который работает от учётной записи postgres"
}
