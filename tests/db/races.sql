-- Two sessions of logins meeting at a lock, driven from one superuser session through dblink: the
-- connections 'owner' (the superuser, each statement committed) and one per login, named after it.
-- Sourced after tests/db/assert.sql by the race tests; psql variables: db, and pw_<login> for each login.
CREATE EXTENSION IF NOT EXISTS dblink;

CREATE FUNCTION pg_temp.connect(login text, password text) RETURNS void LANGUAGE sql AS $$
  SELECT dblink_connect(login, format('host=localhost port=%s dbname=%s user=%s password=%s application_name=kivt_%s',
                                      current_setting('port'), current_database(), login, password, login))
$$;

-- Runs one statement on a connection; the error's message, or NULL when it ran.
CREATE FUNCTION pg_temp.run_on(conn text, statement text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  IF dblink_exec(conn, statement, false) = 'ERROR' THEN
    RETURN coalesce(nullif(dblink_error_message(conn), 'OK'), 'error');
  END IF;
  RETURN NULL;
END
$$;

-- A value of one query on the owner's connection (committed data, the owner's rights).
CREATE FUNCTION pg_temp.owner_value(query text) RETURNS text LANGUAGE sql AS $$
  SELECT v FROM dblink('owner', query) AS t(v text)
$$;

-- first runs its statement inside a transaction and holds it; second then runs its own (committed by
-- itself) and the first commits once the second waits for it or has finished. Answers both errors (NULL
-- for a statement that ran) and whether the second waited for the first. A busy machine may keep the
-- second from its lock for seconds: only when neither event has come in 45 s (inside the logins' bound
-- on an idle transaction, which would end the first) does the first commit without it (and the second
-- is told not to have waited).
CREATE FUNCTION pg_temp.race(first_conn text, first_sql text, second_conn text, second_sql text,
                             OUT first_error text, OUT second_error text, OUT waited boolean)
LANGUAGE plpgsql AS $$
DECLARE
  second_pid integer := (SELECT pid FROM dblink(second_conn, 'SELECT pg_backend_pid()') AS t(pid integer));
  deadline timestamptz := clock_timestamp() + interval '45 s';
BEGIN
  PERFORM dblink_exec(first_conn, 'BEGIN');
  first_error := pg_temp.run_on(first_conn, first_sql);
  PERFORM dblink_send_query(second_conn, second_sql);
  waited := false;
  WHILE clock_timestamp() < deadline LOOP
    EXIT WHEN dblink_is_busy(second_conn) = 0;
    IF EXISTS (SELECT 1 FROM pg_locks WHERE pid = second_pid AND NOT granted) THEN
      waited := true;
      EXIT;
    END IF;
    PERFORM pg_sleep(0.002);
  END LOOP;
  PERFORM dblink_exec(first_conn, CASE WHEN first_error IS NULL THEN 'COMMIT' ELSE 'ROLLBACK' END, false);
  -- Every result of the statements sent, up to the end (an idle connection answers none): the first
  -- error is the second's.
  FOR i IN 1 .. 4 LOOP
    PERFORM * FROM dblink_get_result(second_conn, false) AS t(status text);
    second_error := coalesce(second_error, nullif(nullif(dblink_error_message(second_conn), 'OK'), ''));
  END LOOP;
END
$$;
