#!/usr/bin/env bash
# Runs every statement of the screens (tests/db/corpus/*.sql) against the demo data as "sys", each in a
# transaction of its own through the checks its commit runs (a stock row's reserve what the lines hold,
# among them), then rolled back.
. "$(dirname "$0")/lib.sh"
kiv_fresh_database corpus
/usr/bin/python3 "$KIV_ROOT/tests/db/run_corpus.py" "$KIV_TEST_DB" sys "$(kiv_password sys)" "$KIV_ROOT"/tests/db/corpus/*.sql ||
  kiv_fail "the corpus"
# The run reaches the commit's checks: a reserve raised by a plain statement, as the screens once sent it,
# fails there.
drifted=$(mktemp --suffix=.sql)
printf -- '-- A statement the screens no longer send.\n\n-- drifted: a reserve raised with no line holding it\nUPDATE stk_stocks.stock SET reserve=reserve+1 WHERE id=5\n' >"$drifted"
kiv_expect "a reserve no line holds fails the run" "0 passed, 1 failed" \
  "$(/usr/bin/python3 "$KIV_ROOT/tests/db/run_corpus.py" "$KIV_TEST_DB" sys "$(kiv_password sys)" "$drifted" | tail -1)"
rm -f "$drifted"
kiv_done
