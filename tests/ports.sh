# shellcheck shell=bash
# Ports for a test's own servers and listeners, and the clusters of the tests' own; sourced by
# tests/db/lib.sh and tests/test-cluster, after db/lib.sh.
#
# A port is taken outside the range the system gives outgoing connections (one of theirs may take it
# between the check and the server's start), is none that /etc/services names or a cluster of this
# machine is set to, and has nothing bound on it at any address. A server that still finds it taken
# when it starts is started again on another.

# The candidates in the order they are tried: above the outgoing range first, where no common server
# listens, then below it; from a place of the process's own, so that tests side by side seldom meet.
kiv_port_candidates() {
  /usr/bin/python3 - "$$" "${@}" <<'PY'
import sys
low, high = map(int, open("/proc/sys/net/ipv4/ip_local_port_range").read().split())
named = set()
try:
    for line in open("/etc/services"):
        fields = line.split("#", 1)[0].split()
        if len(fields) >= 2 and "/" in fields[1]:
            named.add(int(fields[1].split("/")[0]))
except OSError:
    pass
skip = named | {int(p) for p in sys.argv[2:]}
above = [p for p in range(high + 1, 65536) if p not in skip]
below = [p for p in range(1024, low) if p not in skip]
start = int(sys.argv[1]) % len(above) if above else 0
print("\n".join(map(str, above[start:] + above[:start] + below)))
PY
}

# kiv_hold_port ADDRESS listen|bind PORT: holds PORT at ADDRESS, listening or only bound (a connection
# to it is refused), in a process of its own (KIV_HOLDER) that ends with the test's shell however that
# ends; answers once it holds it, 75 when the port was taken.
kiv_hold_port() {
  local said fifo
  fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
  /usr/bin/python3 -c '
import ctypes, errno, os, signal, socket, sys
parent = os.getppid()
ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
if os.getppid() != parent:
    sys.exit(1)
s = socket.socket()
try:
    s.bind((sys.argv[1], int(sys.argv[3])))
except OSError as e:
    print("taken" if e.errno == errno.EADDRINUSE else "cannot bind: %s" % e, flush=True)
    sys.exit(75 if e.errno == errno.EADDRINUSE else 1)
if sys.argv[2] == "listen":
    s.listen()
print("ready", flush=True)
signal.pause()
' "$@" </dev/null >"$fifo" 2>&1 &
  KIV_HOLDER=$!
  read -r -t "${KIV_EVENT_LIMIT:-120}" said <"$fifo"
  rm -f "$fifo"
  case "${said:-}" in
    ready) return 0 ;;
    taken) wait "$KIV_HOLDER"; return 75 ;;
  esac
  kill "$KIV_HOLDER" 2>/dev/null
  echo "the port's holder said: ${said:-nothing}" >&2
  return 1
}

# Nothing bound on PORT at any address, not even a closed connection's remains, nor a server's socket.
kiv_port_free() {
  [ ! -e "/var/run/postgresql/.s.PGSQL.$1" ] && /usr/bin/python3 -c '
import socket, sys
for family, any in ((socket.AF_INET, "0.0.0.0"), (socket.AF_INET6, "::")):
    with socket.socket(family) as s:
        try:
            s.bind((any, int(sys.argv[1])))
        except OSError:
            sys.exit(1)
' "$1"
}

# kiv_on_free_port VAR START [ARGS...]: runs START ARGS... PORT on free ports until it answers 0 (VAR
# gets the port) or anything but 75, which says the port was taken meanwhile; at most ten ports.
kiv_on_free_port() {
  local var=$1 tries=0 candidate status clusters
  shift
  clusters=$(pg_lsclusters --no-header 2>/dev/null | awk '{ print $3 }')
  # shellcheck disable=SC2086 # a port a word
  for candidate in $(kiv_port_candidates $clusters); do
    kiv_port_free "$candidate" || continue
    "$@" "$candidate"
    status=$?
    [ "$status" = 75 ] || { printf -v "$var" '%s' "$candidate"; return "$status"; }
    tries=$((tries + 1))
    [ "$tries" -lt 10 ] || break
  done
  echo "no free port for a server of the test's own" >&2
  return 1
}

# ---- Clusters of the tests' own ----
# A test's cluster, and the run's (tools/test), carry the mark test-cluster-owner in their configuration
# folder: the process that owns them and when it started. A cluster whose owner has ended (a test its
# limit killed, a run stopped) is dropped by the next one that makes a cluster; one without the mark
# (the user's, any other) or whose owner lives (another checkout's run beside this one) never is.
kiv_owner_mark() {
  echo "/etc/postgresql/$KIV_PG_VERSION/$1/test-cluster-owner"
}

# The process's start, in clock ticks since boot: a process id reused later names another start.
kiv_process_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086 # the fields are words
  set -- $stat
  echo "${20}"
}

# pg_dropcluster leaves a dropped test cluster's folder of settings behind, holding the owner mark it
# did not write. The folders pile up, and a cluster made later under the name (which carries a process
# id, and ids wrap at 32768 here) would carry the dead owner's mark, and a clear would drop it.
kiv_clear_mark_only() {
  local dir=/etc/postgresql/$KIV_PG_VERSION/$1
  [ -f "$dir/test-cluster-owner" ] && [ ! -e "$dir/postgresql.conf" ] || return 0
  rm -f "$dir/test-cluster-owner"
  rmdir "$dir" 2>/dev/null || true
}

# kiv_drop_test_cluster NAME: NAME stopped and dropped, its folder of settings with it.
kiv_drop_test_cluster() {
  local status=0
  pg_dropcluster --stop "$KIV_PG_VERSION" "$1" >/dev/null 2>&1 || status=$?
  kiv_clear_mark_only "$1"
  return $status
}

kiv_clear_dead_clusters_locked() {
  local name mark pid started
  for mark in /etc/postgresql/"$KIV_PG_VERSION"/*/test-cluster-owner; do
    [ -f "$mark" ] || continue
    name=${mark%/test-cluster-owner}
    kiv_clear_mark_only "${name##*/}"
  done
  for name in $(pg_lsclusters --no-header 2>/dev/null | awk -v v="$KIV_PG_VERSION" '$1 == v { print $2 }'); do
    mark=$(kiv_owner_mark "$name")
    [ -f "$mark" ] || continue
    read -r pid started <"$mark" || true
    [ -n "${pid:-}" ] && [ "$(kiv_process_start "$pid")" = "${started:-}" ] && continue
    echo "a test cluster left by a process that ended: $name dropped" >&2
    kiv_drop_test_cluster "$name" || true
  done
}
kiv_clear_dead_clusters() {
  kiv_with_lock -x test_clusters kiv_clear_dead_clusters_locked
}

# Where a test cluster keeps its data: in memory (/dev/shm) while that has KIV_TEST_SHM_MB free (4 GiB
# unless set; 0: never), else Debian's place on the disk. Even a server that never syncs writes its files
# through the page cache, and on a machine whose other work fills the disk's queue (a many-client load
# that syncs, builds) the kernel makes every writer wait for that queue: the tests' thousands of
# databases and sessions then crawl.
kiv_test_data_dir() {
  local want=${KIV_TEST_SHM_MB:-4096} free
  [ "$want" -gt 0 ] && [ -d /dev/shm ] && [ -w /dev/shm ] || return 0
  free=$(df -Pm /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  [ -n "$free" ] && [ "$free" -ge "$want" ] || return 0
  mkdir -p -m 755 /dev/shm/kiv-test-clusters && echo "/dev/shm/kiv-test-clusters/$1"
}

# kiv_create_test_cluster NAME PORT OWNER [INITDB OPTIONS...]: a cluster marked as OWNER's (a process
# id). It never waits for the disk, not even when it is made (no test has to survive a crash of the
# machine, and no user's data is in it), keeps its data in memory where there is room
# (kiv_test_data_dir), starts only when told, and has the connections db/start-server would give it by
# a restart.
kiv_create_test_cluster() {
  local name=$1 port=$2 owner=$3 started dir
  shift 3
  started=$(kiv_process_start "$owner") || { echo "no process $owner to own cluster $name" >&2; return 1; }
  ! pg_lsclusters --no-header 2>/dev/null | awk -v v="$KIV_PG_VERSION" -v c="$name" '$1 == v && $2 == c { f = 1 } END { exit !f }' ||
    { echo "a cluster $name is there already" >&2; return 1; }
  kiv_clear_mark_only "$name"
  dir=$(kiv_test_data_dir "$name")
  # A folder a dropped cluster of the name left (the machine restarted under it) is no one's.
  [ -z "$dir" ] || rm -rf "$dir"
  # Nor is a session to it worth encrypting (a handshake nearly doubled a connection's processor time
  # here; db/open-server turns SSL on where a test opens the server to a network) or a plan worth
  # compiling.
  pg_createcluster --encoding UTF8 --locale C.UTF-8 --port "$port" --start-conf manual ${dir:+--datadir "$dir"} \
    -o fsync=off -o synchronous_commit=off -o full_page_writes=off -o ssl=off -o jit=off \
    "$KIV_PG_VERSION" "$name" -- --no-sync "$@" >/dev/null || return 1
  echo "$owner $started" >"$(kiv_owner_mark "$name")"
  echo "max_connections = '300'" | kiv_as_postgres tee -a "$(kiv_data_dir "$name")/postgresql.auto.conf" >/dev/null
}

# kiv_start_cluster_on NAME OWNER PORT: NAME made and started on PORT as db/start-server sets a server up;
# 75 when the port was taken meanwhile (the cluster dropped again).
kiv_start_cluster_on() {
  local out
  # A cluster of that name already there is not this one's to drop.
  out=$(kiv_create_test_cluster "$1" "$3" "$2" 2>&1) || { printf '%s\n' "$out" >&2; return 1; }
  out=$(KIV_PG_CLUSTER=$1 KIV_PG_PORT=$3 "$KIV_DB_DIR/start-server" 2>&1) && return 0
  kiv_drop_test_cluster "$1"
  [[ "$out" == *"already in use"* ]] || ! kiv_port_free "$3" && return 75
  printf '%s\n' "$out" >&2
  return 1
}

# kiv_test_cluster VAR NAME [OWNER]: clears what ended tests left, then starts a cluster NAME owned by
# OWNER (the calling shell unless named) on a free port, which VAR gets. The caller drops it.
kiv_test_cluster() {
  kiv_clear_dead_clusters
  kiv_on_free_port "$1" kiv_start_cluster_on "$2" "${3:-$$}"
}
