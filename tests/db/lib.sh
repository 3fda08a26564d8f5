# Helpers of the database tests: a fresh database per test, psql as a login, checks that count.
# Sourced by tests/db/*.sh; each test ends with kiv_done, which prints "N passed, N failed".

set -uo pipefail
KIV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$KIV_ROOT/db/lib.sh"
. "$KIV_ROOT/tests/ports.sh"
KIV_PASSED=0
KIV_FAILED=0
KIV_TEST_DB=""

# The test's database is dropped in the background: the drop waits for a checkpoint, and nothing
# after the test needs it gone.
kiv_cleanup() {
  kiv_let_go
  [ -z "$KIV_TEST_DB" ] || setsid "$KIV_ROOT/db/drop-database" "$KIV_TEST_DB" </dev/null >/dev/null 2>&1 &
}
trap kiv_cleanup EXIT

# A fresh copy of the template for this test, named after the test and the process.
kiv_fresh_database() {
  KIV_TEST_DB="kivt_$1_$$"
  "$KIV_ROOT/db/test-database" "$KIV_TEST_DB" || { echo "cannot create $KIV_TEST_DB"; exit 1; }
  # The checks keep their results in temporary tables of the login's session; the program needs none.
  kiv_psql -d postgres -c "GRANT TEMPORARY ON DATABASE $KIV_TEST_DB TO kiv_read" >/dev/null
}

# kiv_own_cluster VAR NAME: starts a cluster NAME of the test's own on a free port, which VAR gets; the
# caller drops it (one a killed test left goes with the next test's).
kiv_own_cluster() {
  kiv_test_cluster "$1" "$2"
}

# The demo logins' passwords, read once: a check as a login would otherwise start a process to find it.
declare -gA KIV_DEMO_PASSWORD=()
kiv_read_demo_passwords() {
  local login secret
  while read -r login secret; do
    [[ -z $login || $login == \#* ]] || KIV_DEMO_PASSWORD[$login]=$secret
  done <"$KIV_ROOT/db/demo-passwords"
}
kiv_read_demo_passwords

kiv_password() {
  echo "${KIV_DEMO_PASSWORD[$1]:-}"
}

# psql over TCP as a login with its demo password (or $KIV_PASSWORD), unaligned, tuples only; the
# version's own psql, as the packaged wrapper starts an interpreter first on every call.
kiv_as() {
  local login=$1
  shift
  PGPASSWORD=${KIV_PASSWORD:-${KIV_DEMO_PASSWORD[$login]:-}} PGCLIENTENCODING=UTF8 \
    "$KIV_PSQL" -X -q -A -t -v ON_ERROR_STOP=1 -h localhost -p "$KIV_PG_PORT" -U "$login" -d "$KIV_TEST_DB" "$@"
}

kiv_pass() {
  KIV_PASSED=$((KIV_PASSED + 1))
}

kiv_fail() {
  KIV_FAILED=$((KIV_FAILED + 1))
  echo "FAIL: $*"
  [ -z "$KIV_SAID" ] || printf '  what %s said:\n%s\n' "$KIV_SAID_BY" "$(sed 's/^/    /' <<<"$KIV_SAID")"
}

# kiv_said COMMAND...: runs COMMAND and keeps what it printed (both streams) in KIV_SAID, its status in
# KIV_SAID_STATUS; a check failing after it prints those words, so a script's reason for what it did or
# did not do is never thrown away. Returns COMMAND's status.
KIV_SAID=""
KIV_SAID_BY=""
KIV_SAID_STATUS=0
kiv_said() {
  KIV_SAID_BY="$*"
  KIV_SAID_STATUS=0
  KIV_SAID=$("$@" 2>&1) || KIV_SAID_STATUS=$?
  KIV_SAID_BY+=" (exit $KIV_SAID_STATUS)"
  return "$KIV_SAID_STATUS"
}

# kiv_expect DESCRIPTION EXPECTED ACTUAL
kiv_expect() {
  if [ "$2" = "$3" ]; then kiv_pass; else kiv_fail "$1: expected [$2], got [$3]"; fi
}

# kiv_expect_error DESCRIPTION PATTERN LOGIN SQL: the statement fails with a message matching PATTERN.
kiv_expect_error() {
  local output
  if output=$(kiv_as "$3" -c "$4" 2>&1); then
    kiv_fail "$1: succeeded, expected an error matching '$2'"
  elif [[ "$output" =~ $2 ]]; then
    kiv_pass
  else
    kiv_fail "$1: error [$output] does not match '$2'"
  fi
}

# kiv_expect_ok DESCRIPTION LOGIN SQL: the statement runs.
kiv_expect_ok() {
  local output
  if output=$(kiv_as "$2" -c "$3" 2>&1); then kiv_pass; else kiv_fail "$1: $output"; fi
}

# ---- A login's checks in one session ----
# A psql and its server session cost more than most checks: a login's checks are queued and then run in
# one session of it. kiv_check_state DESCRIPTION WANT SQL queues one whose answer is "ok" when SQL runs,
# else its error state; kiv_check_output DESCRIPTION WANT SQL one whose answer is SQL's output (its lines
# joined by '|'), or "error" and the state. kiv_run_checks LOGIN runs them in order, each SQL sent whole
# (as psql -c sends it) and followed by a ROLLBACK and a DISCARD ALL, so that each starts as a session of
# its own would: no transaction, setting, lock or temporary table of the one before.
KIV_CHECKS=()
kiv_check_state() {
  KIV_CHECKS+=(state "$1" "$2" "$3")
}
kiv_check_output() {
  KIV_CHECKS+=(output "$1" "$2" "$3")
}
kiv_run_checks() {
  local login=$1 args=() line i n=0 out="" states=() outputs=() state got
  for ((i = 0; i < ${#KIV_CHECKS[@]}; i += 4)); do
    args+=(-c "${KIV_CHECKS[i + 3]}" -c '\echo kiv_state :SQLSTATE' -c ROLLBACK -c 'DISCARD ALL')
  done
  while IFS= read -r line; do
    if [[ $line =~ ^kiv_state\ ([0-9A-Z]{5})$ ]]; then
      states+=("${BASH_REMATCH[1]}")
      outputs+=("$out")
      out=""
    else
      out+=${out:+|}$line
    fi
  done < <(kiv_as "$login" -v ON_ERROR_STOP=0 "${args[@]}" 2>/dev/null)
  for ((i = 0; i < ${#KIV_CHECKS[@]}; i += 4, n++)); do
    # No state at all: the session ended or never began.
    state=${states[n]:-none}
    if [ "${KIV_CHECKS[i]}" = state ]; then
      got=$state
      [ "$state" != 00000 ] || got=ok
    else
      got=${outputs[n]:-}
      [ "$state" = 00000 ] || got="error $state"
    fi
    kiv_expect "${KIV_CHECKS[i + 1]}" "${KIV_CHECKS[i + 2]}" "$got"
  done
  KIV_CHECKS=()
}

# Runs a test script (tests/db/assert.sql first) as a login (or "postgres", the superuser) in one
# session and takes over its counts; prints its failures.
kiv_sql_checks() {
  local login=$1 script=$2 output line run
  run=(kiv_as "$login")
  [ "$login" != postgres ] || run=(kiv_psql -d "$KIV_TEST_DB" -A -t)
  output=$({ cat "$KIV_ROOT/tests/db/assert.sql"; cat "$script"; echo "SELECT * FROM pg_temp.kiv_report();"; } |
    "${run[@]}" -v ON_ERROR_STOP=1 2>&1)
  while IFS= read -r line; do
    if [[ "$line" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
      KIV_PASSED=$((KIV_PASSED + BASH_REMATCH[1]))
      KIV_FAILED=$((KIV_FAILED + BASH_REMATCH[2]))
      return 0
    fi
    [ -z "$line" ] || echo "$line"
  done <<<"$output"
  kiv_fail "$script as $login did not finish"
}

# ---- Waiting for events ----
# A test waits for what it needs to see (a lock waited on, a transaction held), never for a time; this
# is only how long an event may be late on a busy machine before the wait fails, naming the event.
KIV_EVENT_LIMIT=${KIV_EVENT_LIMIT:-120}

# kiv_hold LOGIN SQL: a session of LOGIN (or "postgres", the superuser) runs SQL in a transaction and
# keeps it open until kiv_release commits it or kiv_let_go ends it (its idle bound lifted: the test
# decides when it ends). Returns once SQL has run; fails the test when SQL failed. The session reads
# its statements from a pipe of this shell, so it ends with the test whatever happens.
KIV_HELD_PID=""
kiv_hold() {
  local run=(kiv_as "$1")
  [ "$1" != postgres ] || run=(kiv_psql -d "$KIV_TEST_DB" -A -t)
  kiv_let_go
  KIV_HELD_DIR=$(mktemp -d)
  mkfifo "$KIV_HELD_DIR/in" "$KIV_HELD_DIR/out"
  PGAPPNAME=kiv_held PGOPTIONS="-c idle_in_transaction_session_timeout=0" \
    "${run[@]}" <"$KIV_HELD_DIR/in" >"$KIV_HELD_DIR/out" 2>&1 &
  KIV_HELD_PID=$!
  exec {KIV_HELD_IN}>"$KIV_HELD_DIR/in" {KIV_HELD_OUT}<"$KIV_HELD_DIR/out"
  kiv_held_say "BEGIN;" "$2" "SELECT 'kiv_held';"
  kiv_held_await kiv_held "$1's held transaction ran"
}

# Sends lines to the held session; one that has ended fails the write here, not the test's shell.
kiv_held_say() {
  (printf '%s\n' "$@" >&"$KIV_HELD_IN") 2>/dev/null
}

# kiv_held_await MARK DESCRIPTION: reads the held session's output up to the line MARK.
kiv_held_await() {
  local line seen=""
  while IFS= read -r -t "$KIV_EVENT_LIMIT" line <&"$KIV_HELD_OUT"; do
    [ "$line" != "$1" ] || return 0
    seen+="$line "
  done
  kiv_fail "$2: not seen [$seen]"
  return 1
}

# Commits the held transaction and reaps its session; fails the test when the commit did not happen.
kiv_release() {
  kiv_held_say "COMMIT;" "SELECT 'kiv_committed';"
  kiv_held_await kiv_committed "the held transaction committed"
  kiv_let_go
}

# Closes the held session's pipe (an open transaction rolls back) and waits for it to end.
kiv_let_go() {
  [ -n "$KIV_HELD_PID" ] || return 0
  exec {KIV_HELD_IN}>&- {KIV_HELD_OUT}<&-
  wait "$KIV_HELD_PID" 2>/dev/null
  rm -rf "$KIV_HELD_DIR"
  KIV_HELD_PID=""
}

# kiv_beside_held DESCRIPTION LOGIN SQL [psql options]: runs SQL as LOGIN (postgres: the superuser) while the held session keeps
# its transaction, lets that commit once SQL waits for one of its locks, and leaves SQL's output
# (errors included) in KIV_BESIDE_OUTPUT and its exit status in KIV_BESIDE_STATUS. A statement that
# never waits fails the test: the two did not meet. SQL's own wait is bounded by the event limit, not
# by the logins' lock bound, which a busy machine could pass between the wait and its end.
kiv_beside_held() {
  local description=$1 login=$2 sql=$3 out pid deadline=$((SECONDS + KIV_EVENT_LIMIT))
  shift 3
  local run=(kiv_as "$login")
  [ "$login" != postgres ] || run=(kiv_psql -d "$KIV_TEST_DB" -A -t)
  out=$(mktemp)
  PGAPPNAME=kiv_waiter PGOPTIONS="-c lock_timeout=${KIV_EVENT_LIMIT}s" \
    "${run[@]}" "$@" -c "$sql" >"$out" 2>&1 &
  pid=$!
  until [ "$(kiv_psql -d "$KIV_TEST_DB" -A -t -c "SELECT EXISTS (SELECT 1 FROM pg_locks l JOIN pg_stat_activity a
           USING (pid) WHERE a.datname = current_database() AND a.application_name = 'kiv_waiter' AND NOT l.granted)")" = t ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      kiv_fail "$description: did not wait for the held transaction"
      break
    elif [ "$SECONDS" -ge "$deadline" ]; then
      kiv_fail "$description: no wait for the held transaction seen in $KIV_EVENT_LIMIT s"
      break
    fi
  done
  kiv_release
  KIV_BESIDE_STATUS=0
  wait "$pid" || KIV_BESIDE_STATUS=$?
  KIV_BESIDE_OUTPUT=$(<"$out")
  rm -f "$out"
}

kiv_done() {
  echo "$KIV_PASSED passed, $KIV_FAILED failed"
  [ "$KIV_FAILED" = 0 ]
}
