#!/usr/bin/env bash
# The invariants of stock and documents held by the database itself (tests/db/invariants.sql as the
# warehouse login "sevastova").
. "$(dirname "$0")/lib.sh"
kiv_fresh_database invariants
kiv_sql_checks sevastova "$KIV_ROOT/tests/db/invariants.sql"
kiv_done
