# shellcheck shell=bash
# Ports for a test's own servers and listeners; sourced by tests/db/lib.sh.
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
