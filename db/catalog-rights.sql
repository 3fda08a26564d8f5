-- Rights on the server's own functions in an enterprise database, which only the superuser may
-- change: run by db/create-database as the superuser in each new database (copies of a template keep
-- them). Idempotent.

-- Advisory locks: a session holding one of the program's keys would make every writer wait for it. No
-- login takes one itself; the program's locks are taken by its owner-rights functions
-- (public.kiv_lock_stock_item, public.kiv_lock_timesheet_month), so only the owner keeps the right.
DO $$
DECLARE
  f regprocedure;
BEGIN
  FOR f IN
    SELECT p.oid::regprocedure FROM pg_proc p
    WHERE p.pronamespace = 'pg_catalog'::regnamespace
      AND (p.proname LIKE 'pg\_advisory\_%' OR p.proname LIKE 'pg\_try\_advisory\_%')
  LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END
$$;
GRANT EXECUTE ON FUNCTION pg_catalog.pg_advisory_xact_lock(integer, integer) TO kiv_owner;

-- Large objects: nothing of the program keeps any, and a login that may make them may fill the disk.
-- Writing one needs its ownership, so no login that cannot make one can write any.
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_creat(integer), pg_catalog.lo_create(oid),
  pg_catalog.lo_from_bytea(oid, bytea), pg_catalog.lo_import(text), pg_catalog.lo_import(text, oid),
  pg_catalog.lowrite(integer, bytea), pg_catalog.lo_put(oid, bigint, bytea) FROM PUBLIC;

-- Transaction ids: every one a session takes brings the cluster nearer its wraparound stop, and these
-- take one without writing anything. The program's own code asks for them as the owner.
REVOKE EXECUTE ON FUNCTION pg_catalog.txid_current(), pg_catalog.pg_current_xact_id() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pg_catalog.txid_current(), pg_catalog.pg_current_xact_id() TO kiv_owner;

-- WAL and transaction ids at will: a logical message writes up to its whole text to the WAL (and takes a
-- transaction id when transactional), a notification takes one at commit. The program sends neither.
-- NOTIFY itself is no function and cannot be withheld (db/README.md says what remains).
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_logical_emit_message(boolean, text, text),
  pg_catalog.pg_logical_emit_message(boolean, text, bytea), pg_catalog.pg_notify(text, text) FROM PUBLIC;
