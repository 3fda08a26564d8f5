-- Cluster roles of the enterprise database: the owner, the groups that carry the rights, and the
-- fixed logins with their groups. Run by db/create-database as the superuser; idempotent.
-- Passwords are set by the script from db/demo-passwords, never here.
--
-- Groups:           kiv_read       reads everything, writes nothing
--                   kiv_work       production work: requests, stocks, purchases, routes
--                   kiv_timesheet  timesheets and hourly work
--                   kiv_shift      the shift journal's records, materials and brigades (+ timesheet, and
--                                  production work: a record counts pieces on its request line and
--                                  issues the stock of its surplus)
--                   kiv_accept     accepting shift records
--                   kiv_reference  reference data
--                   kiv_admin      everything above, users, the database clean-up, the build stamp
--                                  (it rolls out builds) and ending the program's sessions
--                   kiv_user       the rights of a login without fixed rights ("any other")
--                   kiv_signin     the sign-in before a user logs in: reads the build stamp and looks
--                                  the user up, nothing else; each workstation's data source has a
--                                  login of its own in it (db/define-odbc-source --sign-in), so what
--                                  one does to its own role (a password, a setting) stops no other

DO $$
DECLARE
  name text;
BEGIN
  FOREACH name IN ARRAY ARRAY['kiv_owner', 'kiv_read', 'kiv_work', 'kiv_timesheet', 'kiv_shift',
                              'kiv_accept', 'kiv_reference', 'kiv_admin', 'kiv_user', 'kiv_signin'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = name) THEN
      EXECUTE format('CREATE ROLE %I NOLOGIN', name);
    END IF;
  END LOOP;
  FOREACH name IN ARRAY ARRAY['sys', 'milena', 'econom', 'vesnovskaya', 'zubkova', 'sevastova'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = name) THEN
      EXECUTE format('CREATE ROLE %I LOGIN', name);
    END IF;
  END LOOP;
END
$$;

GRANT kiv_read TO kiv_work, kiv_timesheet, kiv_shift, kiv_accept, kiv_reference, kiv_admin, kiv_user;
GRANT kiv_timesheet, kiv_work TO kiv_shift;
GRANT kiv_work, kiv_shift, kiv_accept, kiv_reference TO kiv_admin;
GRANT kiv_work, kiv_shift, kiv_reference TO kiv_user;

-- The server's connections are everyone's: a login has at most what a user's program and a report or
-- two beside it need, and the fixed logins together never take the administrator's room. Of what the
-- server leaves to logins (max_connections less superuser_reserved_connections), sys keeps 10, as many
-- again stay for the sign-in logins and further logins (sys may use those too), and the other fixed
-- logins share the rest, at most 50 each. Taken from the server's settings whenever the roles are
-- made: after a change of max_connections, run db/create-database again.
DO $$
DECLARE
  room constant integer := current_setting('max_connections')::integer
                           - current_setting('superuser_reserved_connections')::integer;
  admin_room constant integer := 10;
  others constant text[] := ARRAY['milena', 'econom', 'vesnovskaya', 'zubkova', 'sevastova'];
  each constant integer := least(50, (room - 2 * admin_room) / cardinality(others));
  name text;
BEGIN
  IF each < 2 THEN
    RAISE EXCEPTION 'max_connections = % leaves too few connections for the program''s logins (at least %)',
      current_setting('max_connections'), 2 * admin_room + 2 * cardinality(others)
      + current_setting('superuser_reserved_connections')::integer;
  END IF;
  EXECUTE format('ALTER ROLE sys CONNECTION LIMIT %s', 2 * admin_room);
  FOREACH name IN ARRAY others LOOP
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', name, each);
  END LOOP;
END
$$;

GRANT kiv_admin TO sys;
GRANT kiv_work, kiv_shift, kiv_accept, kiv_reference TO milena;
GRANT kiv_work, kiv_timesheet, kiv_accept TO vesnovskaya, zubkova, sevastova;
GRANT kiv_read TO econom;

-- The owner ends sessions of the program's logins for the administrator (public.kiv_end_session, which
-- names whose): without it only the superuser could end a session left open over the clean-up's
-- tables. The server never lets it end a superuser's session.
GRANT pg_signal_backend TO kiv_owner;

-- The cluster's own databases are the superuser's: no login connects to them or makes temporary
-- tables there (the scripts connect as the superuser, whom these rights do not bind).
REVOKE CONNECT, TEMPORARY ON DATABASE postgres FROM PUBLIC;
REVOKE CONNECT, TEMPORARY ON DATABASE template1 FROM PUBLIC;
