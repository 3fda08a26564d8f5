#!/usr/bin/env bash
# The clusters tests make for themselves: one whose test was killed goes with the next test's start;
# one of a test still running (another checkout's), or one that is no test's, stays whatever happens.
. "$(dirname "$0")/lib.sh"
prefix=kivoc$$
names=()
cleanup() {
  kiv_cleanup
  local name
  for name in "${names[@]}"; do kiv_drop_test_cluster "$name"; done
}
trap cleanup EXIT
# The unmarked cluster of a run of this test killed at its limit: no clear takes it, this test does.
for name in $(pg_lsclusters --no-header | awk '$2 ~ /^kivoc[0-9]+_unmarked$/ { print $2 }'); do
  pid=${name#kivoc}
  [ -d "/proc/${pid%_unmarked}" ] || kiv_drop_test_cluster "$name"
done
exists() { pg_lsclusters --no-header | awk -v c="$1" '$2 == c { f = 1 } END { print f ? "there" : "gone" }'; }
# A cluster made without a start: the marks alone decide.
made() { # NAME [OWNER-PID START]
  names+=("$1")
  pg_createcluster --start-conf manual "$KIV_PG_VERSION" "$1" -- --no-sync >/dev/null || kiv_fail "cannot make $1"
  [ $# -eq 1 ] || echo "$2 $3" >"$(kiv_owner_mark "$1")"
}

# A test killed at its limit: its shell ends without its traps, its cluster left running.
names+=("${prefix}_killed")
bash -c '. "$1/tests/db/lib.sh"; kiv_own_cluster port "$2" || exit 1; kill -KILL $$' _ "$KIV_ROOT" "${prefix}_killed"
kiv_expect "a killed test's cluster is left running" "online" \
  "$(pg_lsclusters --no-header | awk -v c="${prefix}_killed" '$2 == c { print $4 }')"

# An owner that runs until this test ends it, or ends with the test however that ends (its input closed).
exec {owner}> >(cat >/dev/null)
owner_pid=$!
made "${prefix}_live" "$owner_pid" "$(kiv_process_start "$owner_pid")"
# The id of a process that ran and ended, and an id reused by another process since: owners gone.
ended=$(bash -c 'echo "$$ $(. "$1/tests/db/lib.sh"; kiv_process_start $$)"' _ "$KIV_ROOT")
made "${prefix}_ended" "${ended% *}" "${ended#* }"
made "${prefix}_reused" "$owner_pid" 1
made "${prefix}_unmarked"
made "${prefix}_empty_mark" "" ""

out=$("$KIV_ROOT/tests/test-cluster" clear 2>&1)
kiv_expect "cleared ($out)" "0" "$?"
while read -r name want; do
  kiv_expect "$name after the clear" "$want" "$(exists "${prefix}_$name")"
done <<'CASES'
killed gone
ended gone
reused gone
empty_mark gone
live there
unmarked there
CASES
# pg_dropcluster leaves the folder of settings holding the mark; the clear takes it, so that no cluster
# made later under the name (which carries a process id, and ids come round) inherits a dead owner.
kiv_expect "the dropped clusters leave no folder of settings" "" \
  "$(cd "/etc/postgresql/$KIV_PG_VERSION" && ls -d "${prefix}"_{killed,ended,reused,empty_mark} 2>/dev/null)"
made "${prefix}_ended"
kiv_expect "a cluster made again under a dropped one's name is not taken for the dead owner's" "0 there" \
  "$("$KIV_ROOT/tests/test-cluster" clear >/dev/null 2>&1; echo "$?") $(exists "${prefix}_ended")"
kiv_expect "a cluster that is no test's is not dropped by name" "1 there" \
  "$("$KIV_ROOT/tests/test-cluster" drop "${prefix}_unmarked" >/dev/null 2>&1; echo "$?") $(exists "${prefix}_unmarked")"

# The next test's own cluster clears too, and is marked as its own.
exec {owner}>&-
timeout "$KIV_EVENT_LIMIT" tail --pid="$owner_pid" -f /dev/null || kiv_fail "the owner did not end"
names+=("${prefix}_next")
kiv_own_cluster port "${prefix}_next" || kiv_fail "no cluster of the test's own"
kiv_expect "the next test's cluster: the one whose owner ended gone, its own marked" "gone $$" \
  "$(exists "${prefix}_live") $(cut -d' ' -f1 "$(kiv_owner_mark "${prefix}_next")")"
kiv_expect "it waits for no disk, encrypts no session and compiles no plan" "off off off off off" \
  "$(KIV_PG_PORT=$port kiv_query postgres "SELECT string_agg(setting, ' ' ORDER BY name) FROM pg_settings
     WHERE name IN ('fsync', 'synchronous_commit', 'full_page_writes', 'ssl', 'jit')")"
kiv_done
