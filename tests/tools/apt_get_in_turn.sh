#!/usr/bin/env bash
# tools/apt-get-in-turn waits while another package manager holds the lock, whichever way it locks
# (fcntl as apt and dpkg do, flock as flock(1) does), says in Russian what it waits for, goes on when
# the lock is let go and gives up after its limit. The locks are the test's own files, held by processes
# of its own; apt-get is a stand-in that says what it was given.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# The longest the test waits for any event before it fails.
limit=${KIV_EVENT_LIMIT:-120}
passed=0
failed=0
expect() { # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1: expected «$2», got «$3»"
  fi
}

mkdir "$work/bin"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/ran"\n' "$work" >"$work/bin/apt-get"
chmod +x "$work/bin/apt-get"
lock=$work/lock-frontend
touch "$lock"
ran() { cat "$work/ran" 2>/dev/null; rm -f "$work/ran"; }
turn() { # [KIV_APT_LOCK_WAIT] ARGS...
  local wait=$1
  shift
  env PATH="$work/bin:$PATH" KIV_APT_LOCKS="$work/missing-lock $lock" KIV_APT_LOCK_WAIT="$wait" \
    "$root/tools/apt-get-in-turn" "$@"
}

# Holds the lock the way $1 says until release; returns once it is held.
hold() {
  rm -f "$work/ready" "$work/release"
  mkfifo "$work/ready" "$work/release"
  case $1 in
    flock) flock "$lock" sh -c 'echo held >"$1"; read -r _ <"$2"' _ "$work/ready" "$work/release" & ;;
    fcntl) /usr/bin/python3 -c 'import fcntl, sys
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").write("held\n")
open(sys.argv[3]).read()' "$lock" "$work/ready" "$work/release" & ;;
  esac
  holder=$!
  read -r -t "$limit" _ <"$work/ready"
}
release() {
  echo >"$work/release"
  wait "$holder"
}

# Nobody holds it: apt-get runs at once, with a limit of its own for a lock taken after the look.
out=$(turn 60 update -qq 2>&1)
expect "free: runs at once" "0 |apt-get -o DPkg::Lock::Timeout=60 update -qq" "$? $out|$(ran)"

for kind in fcntl flock; do
  hold "$kind"
  rm -f "$work/said"
  mkfifo "$work/said"
  turn "$limit" install -y pkg 2>"$work/said" &
  turner=$!
  exec {said}<"$work/said"
  IFS= read -r -t "$limit" line <&"$said"
  expect "$kind: says what it waits for" "t" \
    "$([[ "$line" == "tools/setup: жду, пока другая установка пакетов закончит работу (процесс $holder: "*"; занят $lock)"* ]] && echo t)"
  expect "$kind: apt-get waits" "" "$(ran)"
  release
  IFS= read -r -t "$limit" line <&"$said"
  expect "$kind: goes on once it is let go" "tools/setup: установка пакетов освободилась, продолжаю" "$line"
  wait "$turner"
  expect "$kind: then runs apt-get" "0 apt-get -o DPkg::Lock::Timeout=$limit install -y pkg" "$? $(ran)"
  exec {said}<&-
done

# Held past the limit: given up, with the reason, and apt-get never runs.
hold fcntl
out=$(turn 1 install -y pkg 2>&1)
expect "held past the limit: given up" "1 t" "$? $([[ "$out" == *"не дождался: установка пакетов занята другой программой (процесс $holder:"*"ничего не установлено"* ]] && echo t)"
expect "held past the limit: apt-get never ran" "" "$(ran)"
release

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
