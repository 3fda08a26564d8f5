#!/usr/bin/env bash
# Server functions, cascades and kept references (tests/db/functions.sql as "sys") and the
# clean-up function across schemas (tests/db/truncate.sql as an administrator).
. "$(dirname "$0")/lib.sh"
kiv_fresh_database functions
# The checks give records materials beyond any norm (short stock, a reserve drawn before free stock) as the
# acceptance's input: sys is lent the plain insert that the journal's logins do without (they record
# materials through their function alone).
kiv_psql -d "$KIV_TEST_DB" -c "GRANT INSERT ON accounts_dep.smena_gds_use TO sys" >/dev/null
# Bolts issued to lines 5 and 7 in warehouse 4, as the owner (no login writes an issue line or its hold): line 5
# 3 of them, of which it still holds 1, line 7 five, all held.
kiv_psql -d "$KIV_TEST_DB" -v ON_ERROR_STOP=1 >/dev/null <<'SQL' || kiv_fail "the bolts issued to lines 5 and 7 were refused"
BEGIN;
INSERT INTO stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, price, accept)
  SELECT 0, 4, 4, l.id_app_doc, l.id, CASE WHEN l.id = 5 THEN 3 ELSE 5 END, 10, l.id = 5
  FROM mnf_app.app_spec l WHERE l.id IN (5, 7);
SELECT count(*) FROM stk_stocks.spec_out l, stk_stocks.hold_reserve_rows(l.id, l.cnt_gds, ARRAY[4], false)
  WHERE l.id_app_spec IN (5, 7) AND l.id_gds = 4;
-- hold_take leaves naming the document to its caller, as the issue's functions do.
SELECT count(*) FROM stk_stocks.spec_out l,
  LATERAL (SELECT public.kiv_stock_document('issue', l.id)) d, stk_stocks.hold_take(l.id, 2, false)
  WHERE l.id_app_spec = 5 AND l.id_gds = 4;
COMMIT;
SQL
kiv_sql_checks sys "$KIV_ROOT/tests/db/functions.sql"

output=$({ echo "SET ROLE kiv_owner;"; cat "$KIV_ROOT/tests/db/assert.sql" "$KIV_ROOT/tests/db/truncate.sql"; echo "SELECT * FROM pg_temp.kiv_report();"; } |
  kiv_psql -d "$KIV_TEST_DB" -A -t 2>&1)
summary=$(echo "$output" | tail -1)
echo "$output" | grep '^FAIL' || true
if [[ "$summary" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  KIV_PASSED=$((KIV_PASSED + BASH_REMATCH[1])); KIV_FAILED=$((KIV_FAILED + BASH_REMATCH[2]))
else
  kiv_fail "truncate.sql did not finish: $output"
fi
kiv_done
