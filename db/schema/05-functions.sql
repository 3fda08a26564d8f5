-- Server functions the screens call, the helpers they share, and the database clean-up.

-- The program's own locks, the only ones: no login may take an advisory lock itself (the database
-- revokes those functions from PUBLIC, db/catalog-rights.sql), so no session outside the program's
-- writers can hold one of these keys and make the writers wait. They end with the transaction, and a
-- wait for one ends with lock_timeout like any other.
-- An item's stock: every change of the item's stock rows and its movement log (class 44).
CREATE FUNCTION public.kiv_lock_stock_item(p_item integer)
  RETURNS void
  LANGUAGE sql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$ SELECT pg_advisory_xact_lock(44, p_item) $$;

-- Whether this transaction holds an item's stock lock: a function that must not take one late (after the
-- rows it locked, out of the house order) sends its caller round again instead.
CREATE FUNCTION public.kiv_holds_stock_item(p_item integer)
  RETURNS boolean
  LANGUAGE sql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT EXISTS (SELECT 1 FROM pg_locks k
                 WHERE k.locktype = 'advisory' AND k.pid = pg_backend_pid() AND k.granted
                   AND k.classid = 44 AND k.objid = p_item::oid AND k.objsubid = 2)
$$;

-- A month of the timesheet: its rebuild and every writer of one of its cells (class 19).
CREATE FUNCTION public.kiv_lock_timesheet_month(p_year integer, p_month integer)
  RETURNS void
  LANGUAGE sql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$ SELECT pg_advisory_xact_lock(19, p_year * 100 + p_month) $$;

-- The sign-in's look-up of the user who logs in: the row of that name, and no other user's (the sign-in
-- login's password is anyone's at a workstation).
CREATE FUNCTION adm_user.sign_in_user(p_name varchar)
  RETURNS TABLE (id t_id, s_name varchar, s_caption varchar, d_registered date, d_closed date, b_active boolean,
                 id_person integer)
  LANGUAGE sql STABLE
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT u.id, u.s_name, u.s_caption, u.d_registered, u.d_closed, u.b_active, u.id_person
  FROM adm_user.users u WHERE u.s_name = p_name
$$;

-- A new row's id, drawn by the owner from the table's sequence (the trigger's argument) when the insert
-- gives none: a login inserts rows, but draws no id itself, so it cannot spend a sequence up to its end
-- for everyone.
CREATE FUNCTION public.kiv_assign_id()
  RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF NEW.id IS NULL THEN
    NEW.id := nextval(TG_ARGV[0]::regclass);
  END IF;
  RETURN NEW;
END
$$;

-- Locks row p_id of p_table FOR UPDATE for write p_write of the table of who does what (kiv_write), as
-- the owner: a login whose group does the write may lock the rows it locks though it may not update
-- their table (a master's acceptance locks the record it accepts). Refused for a login outside the
-- write's groups and for a table the write does not lock. Answers whether the row is there.
CREATE FUNCTION public.kiv_lock_row(p_write text, p_table regclass, p_id integer)
  RETURNS boolean
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  found boolean;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.kiv_write w
                 WHERE w.s_write = p_write AND p_table = ANY (w.locks)
                   AND EXISTS (SELECT 1 FROM unnest(w.groups) AS g(name)
                               WHERE pg_has_role(session_user, g.name, 'MEMBER'))) THEN
    RAISE EXCEPTION 'Таблица % недоступна для записи %', p_table, p_write USING ERRCODE = 'insufficient_privilege';
  END IF;
  EXECUTE format('SELECT true FROM %s WHERE id = $1 FOR UPDATE', p_table) INTO found USING p_id;
  RETURN coalesce(found, false);
END
$$;

-- Writes one cell of the timesheet: the hours of a worker's row (shift and kind) on one day, as the sum
-- of its entries there (the shift records of that shift for kind 0, else the hourly work of that kind
-- and night mark). Every writer of a cell calls it after changing the entries, so the month's lock
-- (the one the rebuild takes) orders them all, and the last to take it sums what the others committed.
-- A worker with entries that day gets his month row even when they hold no hours: the month grids list
-- piecework earnings by the rows, so a record of 0 hours must still have one.
CREATE FUNCTION accounts_dep.write_timesheet_cell(p_w_id integer, p_smena integer, p_i_type integer,
                                                  p_i_night integer, p_day date)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  hours integer;
  entries integer;
  column_name text := 'd' || extract(day FROM p_day)::integer;
  m integer := extract(month FROM p_day)::integer;
  y integer := extract(year FROM p_day)::integer;
BEGIN
  PERFORM public.kiv_lock_timesheet_month(y, m);
  IF p_i_type = 0 THEN
    SELECT coalesce(sum(s.time), 0), count(*) INTO hours, entries
    FROM accounts_dep.smena s
    WHERE s.w_id = p_w_id AND s.smena = p_smena AND s.data = p_day;
  ELSE
    SELECT coalesce(sum(f.cnt), 0), count(*) INTO hours, entries
    FROM accounts_dep.fatigue f
    WHERE f.id_p = p_w_id AND f.id_o = p_i_type AND f.i_night = p_i_night AND f.d_date = p_day;
  END IF;
  IF entries > 0 THEN
    EXECUTE format('INSERT INTO accounts_dep.h_tabel AS t (w_id, smena, month, year, i_type, i_night, %1$I) '
                   'VALUES ($1, $2, $3, $4, $5, $6, $7) '
                   'ON CONFLICT ON CONSTRAINT h_tabel_month_row DO UPDATE SET %1$I = EXCLUDED.%1$I', column_name)
      USING p_w_id, p_smena, m, y, p_i_type, p_i_night, hours;
  ELSE
    EXECUTE format('UPDATE accounts_dep.h_tabel SET %I = 0 WHERE w_id = $1 AND smena = $2 AND month = $3 '
                   'AND year = $4 AND i_type = $5 AND i_night = $6', column_name)
      USING p_w_id, p_smena, m, y, p_i_type, p_i_night;
  END IF;
  RETURN hours;
END
$$;

-- A worker's hours of one shift and day from the shift records: written as the owner, what the records
-- hold deciding it, for a journal whose logins write no cell themselves.
CREATE FUNCTION accounts_dep.set_shift_hours(p_w_id integer, p_smena integer, p_day date)
  RETURNS integer
  LANGUAGE sql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT accounts_dep.write_timesheet_cell(p_w_id, p_smena, 0, 0, p_day)
$$;

-- Rebuilds a month of the timesheet from its entries: the month's rows go and every cell with entries is
-- written again through the one writer of a cell. The month's lock comes first, so a second rebuild or
-- a cell's writer waits here; each statement after it reads afresh and sees the rows the others
-- committed, which a delete already waiting on them would miss. Returns the cells written.
CREATE FUNCTION accounts_dep.rebuild_timesheet_month(p_year integer, p_month integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  first_day date := make_date(p_year, p_month, 1);
  next_first date := (make_date(p_year, p_month, 1) + interval '1 month')::date;
  shifts integer;
  hourly integer;
BEGIN
  PERFORM public.kiv_lock_timesheet_month(p_year, p_month);
  DELETE FROM accounts_dep.h_tabel WHERE month = p_month AND year = p_year;
  SELECT count(accounts_dep.write_timesheet_cell(k.w_id, k.smena, 0, 0, k.data)) INTO shifts
  FROM (SELECT DISTINCT s.w_id, s.smena, s.data FROM accounts_dep.smena s
        WHERE s.data >= first_day AND s.data < next_first) k;
  SELECT count(accounts_dep.write_timesheet_cell(k.id_p, 0, k.id_o, k.i_night, k.d_date)) INTO hourly
  FROM (SELECT DISTINCT f.id_p, f.id_o, f.i_night, f.d_date FROM accounts_dep.fatigue f
        WHERE f.d_date >= first_day AND f.d_date < next_first) k;
  RETURN shifts + hourly;
END
$$;

-- Refuses, p_undone saying what was not done, a person the personnel list does not offer as a worker: one
-- who is not an employee, or has no position, department or role. A shift record's worker and its brigade's
-- members are taken from that list alone. The caller holds the person.
CREATE FUNCTION accounts_dep.refuse_non_worker(p_person integer, p_undone text)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  named text;
BEGIN
  IF EXISTS (SELECT 1 FROM cmn_contractor.person p
             JOIN hrms_staffpos.staffpos sp ON sp.id = p.id_staffpos
             JOIN cmn_department.department d ON d.id = p.id_department
             JOIN adm_role.roles r ON r.id = p.id_role
             WHERE p.id = p_person AND p.b_employee) THEN
    RETURN;
  END IF;
  SELECT p.s_caption INTO named FROM cmn_contractor.person p WHERE p.id = p_person;
  RAISE EXCEPTION '«%» (№ %) не числится среди работников в списке персонала: %. Выберите работника из списка.',
    coalesce(named, ''), p_person, p_undone USING ERRCODE = 'KV001';
END
$$;

-- The journal's edit of a shift record: its worker, hours, defects and day; its pieces, operation and line
-- stay what its insert wrote off by. In the house order: the new worker (a parent, as the record's key
-- takes him), the record, then both timesheet months, the old day's and the new day's, ascending, before
-- any cell is written or the 24-hour rule (which takes the new day's month) runs: two edits moving records
-- across a month's end in opposite directions wait for each other instead of deadlocking. The cells of the
-- worker and day the record had and has are written again. A record gone or accepted is refused.
CREATE FUNCTION accounts_dep.smena_edit(p_id integer, p_w_id integer, p_time integer, p_brak integer,
                                        p_data date)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
  month_of record;
BEGIN
  PERFORM 1 FROM cmn_contractor.person WHERE id = p_w_id FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Работник № % удалён другим пользователем: запись журнала смен № % не изменена.', p_w_id, p_id
      USING ERRCODE = 'KV001';
  END IF;
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись журнала смен № % не найдена: её удалили. Изменения не записаны.', p_id
      USING ERRCODE = 'KV001';
  END IF;
  IF rec.ok = 'ok' THEN
    RAISE EXCEPTION 'Запись журнала смен № % уже принята мастером, изменить её нельзя.', p_id USING ERRCODE = 'KV001';
  END IF;
  -- A worker chosen anew is one the personnel list offers; the record's own stays whatever became of him.
  IF p_w_id <> rec.w_id THEN
    PERFORM accounts_dep.refuse_non_worker(p_w_id, format('запись журнала смен № %s не изменена', p_id));
  END IF;
  IF p_data IS NULL OR p_time IS NULL OR p_time < 0 OR p_time > 24 THEN
    RAISE EXCEPTION 'Запись журнала смен № % не изменена: в сутках 24 часа, указано %.', p_id, p_time
      USING ERRCODE = 'KV001';
  END IF;
  IF p_brak IS DISTINCT FROM rec.brak AND (p_brak IS NULL OR p_brak < 0 OR p_brak > rec.kol_vo) THEN
    RAISE EXCEPTION 'Запись журнала смен № % не изменена: брака % при изготовленных %.', p_id, p_brak, rec.kol_vo
      USING ERRCODE = 'KV001';
  END IF;
  FOR month_of IN
    SELECT DISTINCT extract(year FROM d)::integer AS y, extract(month FROM d)::integer AS m
    FROM unnest(ARRAY[rec.data, p_data]) AS d ORDER BY 1, 2
  LOOP
    PERFORM public.kiv_lock_timesheet_month(month_of.y, month_of.m);
  END LOOP;
  UPDATE accounts_dep.smena SET w_id = p_w_id, time = p_time, brak = p_brak, data = p_data, vvod = now()
    WHERE id = p_id;
  PERFORM accounts_dep.set_shift_hours(rec.w_id, rec.smena, rec.data);
  IF (p_w_id, p_data) IS DISTINCT FROM (rec.w_id, rec.data) THEN
    PERFORM accounts_dep.set_shift_hours(p_w_id, rec.smena, p_data);
  END IF;
END
$$;

-- The record a change of its brigade belongs to, locked, and its list after it (the house order: the
-- record, then its children): one deleted or accepted meanwhile keeps its brigade as it is, and undone
-- says what was not done.
CREATE FUNCTION accounts_dep.brigade_open_record(p_id_smena integer, p_undone text)
  RETURNS accounts_dep.smena
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
BEGIN
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id_smena FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись журнала смен № % удалил другой пользователь: %.', p_id_smena, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  IF rec.ok = 'ok' THEN
    RAISE EXCEPTION 'Запись журнала смен № % уже принята другим пользователем: %.', p_id_smena, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM (SELECT pt.id FROM accounts_dep.person_temp pt WHERE pt.id_smena = p_id_smena ORDER BY pt.id
                  FOR UPDATE) t;
  RETURN rec;
END
$$;

-- The brigade dialog's "Добавить": a member listed for an open record; the record's own worker is no
-- member of its brigade. Answers the list row's id.
CREATE FUNCTION accounts_dep.brigade_add(p_id_smena integer, p_id_person integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
  added integer;
BEGIN
  PERFORM 1 FROM cmn_contractor.person WHERE id = p_id_person FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Работник № % удалён другим пользователем: в бригаду он не добавлен.', p_id_person
      USING ERRCODE = 'KV001';
  END IF;
  rec := accounts_dep.brigade_open_record(p_id_smena, 'работник в бригаду не добавлен');
  PERFORM accounts_dep.refuse_non_worker(p_id_person, 'в бригаду он не добавлен');
  IF rec.w_id = p_id_person THEN
    RAISE EXCEPTION 'Выбран работник самой записи: в бригаду он не добавляется. Выберите другого работника.'
      USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO accounts_dep.person_temp (id_smena, id_person) VALUES (rec.id, p_id_person) RETURNING id INTO added;
  RETURN added;
END
$$;

-- The brigade dialog's "Удалить": one member off the list of an open record. Answers whether the member
-- was still listed.
CREATE FUNCTION accounts_dep.brigade_remove(p_id_smena integer, p_member integer)
  RETURNS boolean
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  PERFORM accounts_dep.brigade_open_record(p_id_smena, 'работник из бригады не удалён');
  DELETE FROM accounts_dep.person_temp WHERE id = p_member AND id_smena = p_id_smena;
  RETURN FOUND;
END
$$;

-- The brigade dialog's "Выход": the list of an open record dropped undivided. Answers the members dropped:
-- none of an accepted record, whose list its acceptance dropped.
CREATE FUNCTION accounts_dep.brigade_clear(p_id_smena integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  dropped integer;
BEGIN
  IF EXISTS (SELECT 1 FROM accounts_dep.smena s WHERE s.id = p_id_smena AND s.ok = 'ok' FOR UPDATE) THEN
    RETURN 0;
  END IF;
  PERFORM accounts_dep.brigade_open_record(p_id_smena, 'список бригады не удалён');
  DELETE FROM accounts_dep.person_temp WHERE id_smena = p_id_smena;
  GET DIAGNOSTICS dropped = ROW_COUNT;
  RETURN dropped;
END
$$;

-- The lines a shift record names beside its own, ascending: the surplus lines it counted pieces on and
-- wrote their use off.
CREATE FUNCTION accounts_dep.smena_surplus_lines(p_id integer)
  RETURNS integer[]
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT coalesce(array_agg(DISTINCT x.l ORDER BY x.l), '{}') FROM (
    SELECT x.id_line AS l FROM accounts_dep.smena_surplus x WHERE x.id_smena = p_id
    UNION SELECT w.id_line FROM accounts_dep.smena_write_off w WHERE w.id_smena = p_id) x
  WHERE x.l IS DISTINCT FROM (SELECT s.id_doc_item FROM accounts_dep.smena s WHERE s.id = p_id)
$$;

-- A worker's hours of one day: his shift records' and his hourly work together, which the day's 24 hold.
CREATE FUNCTION accounts_dep.worker_day_hours(p_worker integer, p_day date)
  RETURNS integer
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT (coalesce((SELECT sum(s.time) FROM accounts_dep.smena s WHERE s.w_id = p_worker AND s.data = p_day), 0)
          + coalesce((SELECT sum(f.cnt) FROM accounts_dep.fatigue f WHERE f.id_p = p_worker AND f.d_date = p_day), 0))::integer
$$;

-- Divides a shift record among its worker and the brigade listed in accounts_dep.person_temp:
-- every member gets a copy of the record with an equal share of the pieces and the rejects
-- (the remainder stays with the worker) and the record's hours in the timesheet; the list is
-- then emptied. Returns the number of persons the record was divided among.
-- The record's material use goes with its pieces: each copy takes its share of what the insert wrote off
-- and of what was recorded beyond it (the materials dialog stays open in the brigade phase), by the same
-- share, cut to the stored places, and the worker keeps the rest: the parts add up to the whole exactly.
-- In the house order: the record's line and the surplus lines it counted on (its copies name them), the
-- record, its brigade, then the timesheet month, before any copy: a save or a delete on a surplus line,
-- which takes the line before the month, waits for the split or the split for it. Each member's day is
-- checked under the month's lock before anything is written: one that would pass 24 hours is named, and
-- the record stays whole, its worker's.
CREATE FUNCTION accounts_dep.divide_between_person(p_id_smena integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
  own_line integer;
  surplus_lines integer[];
  members integer[];
  n integer;
  share_qty numeric;
  share_brak integer;
  member_id integer;
  copy_id integer;
  too_long text;
BEGIN
  -- Read before any lock, and read again under the record's: a surplus line the record came to name
  -- meanwhile sends the caller round again.
  SELECT s.id_doc_item INTO own_line FROM accounts_dep.smena s WHERE s.id = p_id_smena;
  surplus_lines := accounts_dep.smena_surplus_lines(p_id_smena);
  PERFORM 1 FROM mnf_app.app_spec l WHERE l.id = own_line FOR KEY SHARE;
  PERFORM 1 FROM mnf_app.app_spec l WHERE l.id = ANY (surplus_lines) ORDER BY l.id FOR KEY SHARE;
  -- Read under the row lock: an acceptance committed meanwhile is seen here, and one that comes
  -- later waits for the split to finish.
  rec := accounts_dep.brigade_open_record(p_id_smena, 'между членами бригады она не разделена');
  IF rec.id_doc_item IS DISTINCT FROM own_line
     OR NOT accounts_dep.smena_surplus_lines(p_id_smena) <@ surplus_lines THEN
    RAISE EXCEPTION 'Строки заявки записи журнала смен № % изменились', p_id_smena
      USING ERRCODE = 'serialization_failure';
  END IF;
  SELECT coalesce(array_agg(DISTINCT pt.id_person), '{}') INTO members
  FROM accounts_dep.person_temp pt
  WHERE pt.id_smena = rec.id AND pt.id_person <> rec.w_id;
  n := 1 + cardinality(members);
  IF n > 1 THEN
    PERFORM public.kiv_lock_timesheet_month(extract(year FROM rec.data)::integer, extract(month FROM rec.data)::integer);
    SELECT string_agg(format('у работника %s за %s уже записано %s ч, с этими %s ч получится %s ч', p.s_caption,
                             to_char(rec.data, 'DD.MM.YYYY'), d.had, rec.time, d.had + rec.time), '; '
                      ORDER BY p.s_caption, p.id)
      INTO too_long
    FROM unnest(members) AS m(id)
    JOIN cmn_contractor.person p ON p.id = m.id
    CROSS JOIN LATERAL (SELECT accounts_dep.worker_day_hours(m.id, rec.data) AS had) d
    WHERE rec.time > 0 AND d.had + rec.time > 24;
    IF too_long IS NOT NULL THEN
      RAISE EXCEPTION 'Запись журнала смен № % сохранена, но между членами бригады не разделена: %, больше 24 часов '
                      'в сутках. Запись осталась целиком за её работником.', rec.id, too_long USING ERRCODE = 'KV001';
    END IF;
    share_qty := round(rec.kol_vo / n, 6);
    share_brak := rec.brak / n;
    UPDATE accounts_dep.smena
      SET kol_vo = rec.kol_vo - share_qty * (n - 1), brak = rec.brak - share_brak * (n - 1)
      WHERE id = rec.id;
    FOREACH member_id IN ARRAY members LOOP
      -- Inserted under the owner's rights, the copy writes nothing off: it takes its share of what the
      -- record wrote off instead, and the worker keeps the rest, so that their deletes give back the whole.
      INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, prize, time, ok,
                                      vvod, color, id_doc, id_doc_item, id_gds_use, id_cons_use, f_gds_qty_use)
        VALUES (rec.data, rec.smena, member_id, rec.i_id, rec.o_id, rec.cena, share_qty, share_brak, rec.prize,
                rec.time, rec.ok, now(), rec.color, rec.id_doc, rec.id_doc_item, rec.id_gds_use, NULL, 0)
        RETURNING id INTO copy_id;
      INSERT INTO accounts_dep.smena_write_off (id_smena, id_line, id_item, id_row, id_stock, from_hold, qty)
        SELECT copy_id, w.id_line, w.id_item, w.id_row, w.id_stock, w.from_hold,
               accounts_dep.brigade_share(w.qty, share_qty, rec.kol_vo)
        FROM accounts_dep.smena_write_off w
        WHERE w.id_smena = rec.id AND accounts_dep.brigade_share(w.qty, share_qty, rec.kol_vo) > 0
        ORDER BY w.id;
      PERFORM accounts_dep.smena_taken_use(copy_id);
      INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use)
        SELECT copy_id, u.id_gds_use, accounts_dep.brigade_share(u.f_qty_use::numeric, share_qty, rec.kol_vo)
        FROM accounts_dep.smena_gds_use u
        WHERE u.id_smena = rec.id AND NOT u.b_taken AND coalesce(u.id_cons_use, 0) = 0
          AND accounts_dep.brigade_share(u.f_qty_use::numeric, share_qty, rec.kol_vo) > 0
        ORDER BY u.id;
      INSERT INTO accounts_dep.smena_surplus (id_smena, id_line, qty)
        SELECT copy_id, x.id_line, accounts_dep.brigade_share(x.qty, share_qty, rec.kol_vo)
        FROM accounts_dep.smena_surplus x
        WHERE x.id_smena = rec.id AND accounts_dep.brigade_share(x.qty, share_qty, rec.kol_vo) > 0
        ORDER BY x.id;
      PERFORM accounts_dep.set_shift_hours(member_id, rec.smena, rec.data);
    END LOOP;
    DELETE FROM accounts_dep.smena_surplus x
      WHERE x.id_smena = rec.id AND x.qty - (n - 1) * accounts_dep.brigade_share(x.qty, share_qty, rec.kol_vo) <= 0;
    UPDATE accounts_dep.smena_surplus x
      SET qty = x.qty - (n - 1) * accounts_dep.brigade_share(x.qty, share_qty, rec.kol_vo)
      WHERE x.id_smena = rec.id AND accounts_dep.brigade_share(x.qty, share_qty, rec.kol_vo) > 0;
    -- (A part the copies took whole leaves the worker nothing of it.)
    DELETE FROM accounts_dep.smena_write_off w
      WHERE w.id_smena = rec.id AND w.qty - (n - 1) * accounts_dep.brigade_share(w.qty, share_qty, rec.kol_vo) <= 0;
    UPDATE accounts_dep.smena_write_off w
      SET qty = w.qty - (n - 1) * accounts_dep.brigade_share(w.qty, share_qty, rec.kol_vo)
      WHERE w.id_smena = rec.id AND accounts_dep.brigade_share(w.qty, share_qty, rec.kol_vo) > 0;
    PERFORM accounts_dep.smena_taken_use(rec.id);
    DELETE FROM accounts_dep.smena_gds_use u
      WHERE u.id_smena = rec.id AND NOT u.b_taken AND coalesce(u.id_cons_use, 0) = 0
        AND u.f_qty_use::numeric - (n - 1) * accounts_dep.brigade_share(u.f_qty_use::numeric, share_qty, rec.kol_vo) <= 0;
    UPDATE accounts_dep.smena_gds_use u
      SET f_qty_use = u.f_qty_use::numeric - (n - 1) * accounts_dep.brigade_share(u.f_qty_use::numeric, share_qty, rec.kol_vo)
      WHERE u.id_smena = rec.id AND NOT u.b_taken AND coalesce(u.id_cons_use, 0) = 0
        AND accounts_dep.brigade_share(u.f_qty_use::numeric, share_qty, rec.kol_vo) > 0;
  END IF;
  DELETE FROM accounts_dep.person_temp WHERE id_smena = rec.id;
  RETURN n;
END
$$;

-- A brigade copy's part of a quantity its record used, for its share_qty of the record's p_whole pieces:
-- cut, never rounded up, to the places a quantity is stored with, so that the copies together never take
-- more than there was. A record of no pieces keeps its use whole.
CREATE FUNCTION accounts_dep.brigade_share(p_qty numeric, p_share numeric, p_whole numeric)
  RETURNS numeric
  LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$ SELECT CASE WHEN p_whole > 0 THEN trunc(p_qty * p_share / p_whole, 6) ELSE 0 END $$;

-- The materials a shift record may use: the items issued to its request line (the blank and the
-- paint) and the source material of its operation. b_is_color is 1 for a paint.
CREATE FUNCTION accounts_dep.get_gds_from_by_smena(p_id_smena integer)
  RETURNS TABLE (id t_id, s_caption varchar, b_is_color integer)
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT m.id::t_id, ii.marka::varchar,
         max(CASE WHEN m.id = as1.id_ral OR ii.id_type = 3 THEN 1 ELSE 0 END)::integer
  FROM accounts_dep.smena s
  LEFT JOIN mnf_app.app_spec as1 ON as1.id = s.id_doc_item
  CROSS JOIN LATERAL (
    SELECT g.id FROM accounts_dep.v_cmn_gds_in g WHERE g.id_app_spec = s.id_doc_item
    UNION
    SELECT o.id_gds_from FROM mnf_operation.operation o WHERE o.id = s.o_id AND o.id_gds_from > 0
  ) m
  JOIN cmn_inventory_items.inventory_items ii ON ii.id = m.id
  WHERE s.id = p_id_smena
  GROUP BY m.id, ii.marka
  ORDER BY ii.marka
$$;

-- What is left of a material for a shift record: 'free' is the unreserved stock over all
-- warehouses; 'reserved' is what was issued to the record's request line less what the line's
-- records have already used, at most what the line's own issue lines still hold (the acceptance
-- draws on that alone).
-- No row for an unknown record or material.
CREATE FUNCTION accounts_dep.get_reminder_qty_by_smena(p_id_smena integer, p_id_gds numeric, p_kind text)
  RETURNS TABLE (s_full_caption text, f_qty numeric)
  LANGUAGE plpgsql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line t_id;
  unit text;
  qty numeric;
BEGIN
  IF p_kind IS NULL OR p_kind NOT IN ('free', 'reserved') THEN
    RAISE EXCEPTION 'Неизвестный вид остатка: %', p_kind USING ERRCODE = 'invalid_parameter_value';
  END IF;
  SELECT s.id_doc_item INTO line FROM accounts_dep.smena s WHERE s.id = p_id_smena;
  IF NOT FOUND OR p_id_gds IS NULL OR p_id_gds <= 0 THEN
    RETURN;
  END IF;
  SELECT m.s_identification INTO unit
  FROM cmn_inventory_items.inventory_items ii LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
  WHERE ii.id = p_id_gds;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF p_kind = 'free' THEN
    SELECT coalesce(sum(greatest(st.count - st.reserve, 0)), 0) INTO qty
    FROM stk_stocks.stock st WHERE st.id_ii = p_id_gds;
    s_full_caption := format('Свободно: %s %s', public.kiv_quantity_text(round(qty, 3)), coalesce(unit, ''));
  ELSE
    SELECT greatest(0, least(
             coalesce((SELECT sum(so.cnt_gds) FROM stk_stocks.spec_out so
                       WHERE so.id_app_spec = line AND so.id_gds = p_id_gds), 0)
             - coalesce((SELECT sum(u.f_qty_use) FROM accounts_dep.smena_gds_use u
                         JOIN accounts_dep.smena s2 ON s2.id = u.id_smena
                         WHERE s2.id_doc_item = line AND u.id_gds_use = p_id_gds), 0)::numeric,
             coalesce((SELECT sum(h.held) FROM stk_stocks.line_held_reserve(line::integer, p_id_gds::integer) h), 0)))
      INTO qty;
    s_full_caption := format('В резерве: %s %s', public.kiv_quantity_text(round(qty, 3)), coalesce(unit, ''));
  END IF;
  f_qty := qty;
  RETURN NEXT;
END
$$;

-- The consignments of a material: its stock rows, captioned by warehouse, item, quantity and unit.
CREATE FUNCTION accounts_dep.show_consignment(p_id_gds numeric)
  RETURNS TABLE (id integer, s_full_caption text)
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT s.id, format('%s - %s - %s %s', d.s_caption, ii.marka, public.kiv_quantity_text(round(s.count, 3)),
         m.s_identification)
  FROM stk_stocks.stock s
  JOIN cmn_inventory_items.inventory_items ii ON ii.id = s.id_ii
  LEFT JOIN cmn_department.department d ON d.id = s.id_stock
  LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
  WHERE s.id_ii = p_id_gds
  ORDER BY s.id
$$;

-- The request line of a shift record with a caption naming the request and the product.
CREATE FUNCTION accounts_dep.get_doc_item_caption_by_smena(p_id_smena integer)
  RETURNS TABLE (id integer, s_caption text)
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT as1.id, format('Заявка № %s от %s - %s', ad.id, to_char(ad.d_date, 'dd.mm.yyyy'), ii.marka)
  FROM accounts_dep.smena s
  JOIN mnf_app.app_spec as1 ON as1.id = s.id_doc_item
  JOIN mnf_app.app_doc ad ON ad.id = as1.id_app_doc
  JOIN cmn_inventory_items.inventory_items ii ON ii.id = as1.id_ii
  WHERE s.id = p_id_smena
$$;

-- The one spreading of a quantity of an item over its stock rows, for the client's stock operations
-- and the acceptance of shift records alike: the item's stock lock first (the caller normally holds it
-- already), then every row of it concerned, by id, before any is changed; then each row in turn gives
-- at most what it holds for the draw: 'reserve' takes free quantity into reserve, 'release' gives
-- reserve up, 'write_off' takes reserved quantity out of stock, 'write_off_free' free quantity. Rows are
-- those of p_warehouses (NULL: every warehouse) and of colour p_colour (NULL: any), taken from the
-- lowest id, or with p_most_free from the one with the most free quantity. With p_whole nothing changes,
-- and no row is answered, when the rows together hold less than p_qty; without it as much as they hold
-- is drawn. One statement per row, so that the movement log writes each row's change with the balance
-- after it. Answers each row drawn on: its id, warehouse, the part it gave and its price.
CREATE FUNCTION stk_stocks.spread_stock(p_draw text, p_item integer, p_warehouses integer[],
                                        p_colour integer, p_qty numeric, p_whole boolean,
                                        p_most_free boolean)
  RETURNS TABLE (row_id integer, warehouse integer, part numeric, row_price numeric)
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  st record;
  held numeric;
  left_qty numeric := p_qty;
  free_draw boolean := p_draw IN ('reserve', 'write_off_free');
BEGIN
  IF p_draw NOT IN ('reserve', 'release', 'write_off', 'write_off_free') THEN
    RAISE EXCEPTION 'spread_stock: unknown draw %', p_draw USING ERRCODE = 'invalid_parameter_value';
  END IF;
  IF p_qty IS NULL OR p_qty <= 0 THEN
    RETURN;
  END IF;
  PERFORM public.kiv_lock_stock_item(p_item);
  SELECT coalesce(sum(greatest(t.room, 0)), 0) INTO held FROM (
    SELECT CASE WHEN free_draw THEN s.count - s.reserve ELSE s.reserve END AS room
    FROM stk_stocks.stock s
    WHERE s.id_ii = p_item AND (p_warehouses IS NULL OR s.id_stock = ANY (p_warehouses))
      AND (p_colour IS NULL OR s.id_ral = p_colour)
    ORDER BY s.id FOR UPDATE) t;
  IF p_whole AND held < p_qty THEN
    RETURN;
  END IF;
  FOR st IN
    SELECT s.id, s.id_stock, s.price, CASE WHEN free_draw THEN s.count - s.reserve ELSE s.reserve END AS room
    FROM stk_stocks.stock s
    WHERE s.id_ii = p_item AND (p_warehouses IS NULL OR s.id_stock = ANY (p_warehouses))
      AND (p_colour IS NULL OR s.id_ral = p_colour)
    ORDER BY CASE WHEN p_most_free THEN s.reserve - s.count ELSE 0 END, s.id
  LOOP
    EXIT WHEN left_qty <= 0;
    part := least(left_qty, st.room);
    CONTINUE WHEN part <= 0;
    IF p_draw = 'reserve' THEN
      UPDATE stk_stocks.stock s SET reserve = s.reserve + part WHERE s.id = st.id;
    ELSIF p_draw = 'release' THEN
      UPDATE stk_stocks.stock s SET reserve = s.reserve - part WHERE s.id = st.id;
    ELSIF p_draw = 'write_off' THEN
      UPDATE stk_stocks.stock s SET count = s.count - part, reserve = s.reserve - part WHERE s.id = st.id;
    ELSE
      UPDATE stk_stocks.stock s SET count = s.count - part WHERE s.id = st.id;
    END IF;
    left_qty := left_qty - part;
    row_id := st.id;
    warehouse := st.id_stock;
    row_price := st.price;
    RETURN NEXT;
  END LOOP;
END
$$;

-- What a request line's own issue lines of an item still hold in reserve, issue line by issue line (by
-- id), each in its warehouse: a draw on it leaves every other line's reserve whole.
CREATE FUNCTION stk_stocks.line_held_reserve(p_line integer, p_item integer)
  RETURNS TABLE (issue_line integer, warehouse integer, held numeric)
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT l.id, l.id_stock, l.held
  FROM stk_stocks.spec_out l
  WHERE l.id_app_spec = p_line AND p_line > 0 AND l.id_gds = p_item AND l.id_stock_out = 0 AND l.held > 0
  ORDER BY l.id
$$;

-- The holds of a line, the one way reserve is made, given up or written off: every statement on stock
-- rows' reserve and on a line's held is here, under the owner, and each changes the row, the hold and the
-- line together. They keep the runner's order (app/WriteRunner.h): the item's stock lock first, then its
-- rows by id, then the line.

-- The kind of document a line of stk_stocks.spec_out is, for the movement log: a shipment's line or an
-- issue's (to production).
CREATE FUNCTION stk_stocks.line_document_kind(p_line integer)
  RETURNS text
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT CASE WHEN EXISTS (SELECT 1 FROM stk_stocks.spec_out l WHERE l.id = p_line AND l.id_stock_out <> 0)
              THEN 'shipment' ELSE 'issue' END
$$;

-- Reserves p_qty for issue or shipment line p_line in the rows of its item and colour in p_warehouses
-- (NULL: every warehouse) through the one spreading, each row's part becoming the line's hold at the
-- stock's six places: the line holds exactly what the rows reserved for it, nothing rounded after the
-- stock moved. A line without a warehouse takes that of the first row drawn on. Whole or nothing: no row
-- is answered when the rows hold less free quantity in all. Answers each row drawn on: its id, warehouse,
-- part and price. The owner's: the holds below, the issue's and the shipment's functions call it.
CREATE FUNCTION stk_stocks.hold_reserve_rows(p_line integer, p_qty numeric, p_warehouses integer[],
                                             p_most_free boolean)
  RETURNS TABLE (row_id integer, warehouse integer, part numeric, row_price numeric)
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line stk_stocks.spec_out;
  total numeric := 0;
  first_warehouse integer;
  prior text;
BEGIN
  PERFORM public.kiv_finite(p_qty, 'Количество', 'ничего не зарезервировано');
  SELECT * INTO line FROM stk_stocks.spec_out l WHERE l.id = p_line;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка отпуска № % не найдена', p_line USING ERRCODE = 'no_data_found';
  END IF;
  prior := public.kiv_stock_document_swap(stk_stocks.line_document_kind(p_line), p_line);
  PERFORM public.kiv_lock_stock_item(line.id_gds::integer);
  -- The rows the spreading draws on, before the line.
  PERFORM 1 FROM stk_stocks.stock s
  WHERE s.id_ii = line.id_gds AND (p_warehouses IS NULL OR s.id_stock = ANY (p_warehouses))
    AND s.id_ral = line.id_ral
  ORDER BY s.id FOR UPDATE;
  SELECT * INTO line FROM stk_stocks.spec_out l WHERE l.id = p_line FOR UPDATE;
  IF line.so_state = 1 THEN
    PERFORM public.kiv_refuse('stock_reserve_as_held',
      format('Строка отгрузки № %s уже отгружена: резервировать по ней нельзя.', p_line));
  END IF;
  FOR row_id, warehouse, part, row_price IN
    SELECT d.row_id, d.warehouse, d.part, d.row_price
    FROM stk_stocks.spread_stock('reserve', line.id_gds::integer, p_warehouses, line.id_ral::integer, p_qty, true,
                                 p_most_free) d
  LOOP
    INSERT INTO stk_stocks.spec_out_hold AS h (id_spec_out, id_row, qty) VALUES (p_line, row_id, part)
      ON CONFLICT ON CONSTRAINT spec_out_hold_one_per_row DO UPDATE SET qty = h.qty + EXCLUDED.qty;
    total := total + part;
    first_warehouse := coalesce(first_warehouse, warehouse);
    RETURN NEXT;
  END LOOP;
  IF total > 0 THEN
    UPDATE stk_stocks.spec_out l
      SET held = l.held + total, id_stock = CASE WHEN l.id_stock = 0 THEN first_warehouse ELSE l.id_stock END
      WHERE l.id = p_line;
  END IF;
  PERFORM set_config('kiv.stock_document', prior, true);
END
$$;

-- An issue line of a request line holds only what its
-- reservation (mnf_app.reserve_line) or a shift save's surplus line reserved for it, and gives it up only
-- with its work, so a login's own call on one is refused (the owner's functions draw on hold_reserve_rows and
-- hold_take).
CREATE FUNCTION stk_stocks.refuse_issue_line_hold(p_line integer)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out l WHERE l.id = p_line AND l.id_app_spec <> 0)
     AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = session_user) THEN
    RAISE EXCEPTION 'Строка отпуска № % — отпуск в производство: её резерв меняет только резервирование строки заявки '
                    'и работа по ней. Ничего не записано.', p_line USING ERRCODE = 'KV001';
  END IF;
END
$$;

-- Takes up to p_qty (NULL: all) off line p_line's holds: given up as free stock, or with p_write_off out of
-- the stock with them; the line's holds in the order they were made (p_write_off) or the last first.
-- Answers each row drawn on: its id, warehouse and part.
CREATE FUNCTION stk_stocks.hold_take(p_line integer, p_qty numeric, p_write_off boolean)
  RETURNS TABLE (row_id integer, warehouse integer, part numeric)
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  item integer;
  h record;
  left_qty numeric := p_qty;
  total numeric := 0;
BEGIN
  -- Not a number, or an infinity, would take every hold as NULL does.
  PERFORM public.kiv_finite(p_qty, 'Количество',
                            CASE WHEN p_write_off THEN 'ничего не списано' ELSE 'резерв не снят' END);
  IF p_qty IS NOT NULL AND p_qty <= 0 THEN
    RETURN;
  END IF;
  SELECT l.id_gds INTO item FROM stk_stocks.spec_out l WHERE l.id = p_line;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  PERFORM public.kiv_lock_stock_item(item);
  PERFORM 1 FROM stk_stocks.stock s
  WHERE s.id IN (SELECT x.id_row FROM stk_stocks.spec_out_hold x WHERE x.id_spec_out = p_line) ORDER BY s.id FOR UPDATE;
  PERFORM 1 FROM stk_stocks.spec_out l WHERE l.id = p_line FOR UPDATE;
  FOR h IN
    SELECT x.id, x.id_row, x.qty, s.id_stock FROM stk_stocks.spec_out_hold x JOIN stk_stocks.stock s ON s.id = x.id_row
    WHERE x.id_spec_out = p_line
    ORDER BY CASE WHEN p_write_off THEN x.id ELSE -x.id END
  LOOP
    EXIT WHEN left_qty IS NOT NULL AND left_qty <= 0;
    part := CASE WHEN left_qty IS NULL THEN h.qty ELSE least(left_qty, h.qty) END;
    IF p_write_off THEN
      UPDATE stk_stocks.stock s SET count = s.count - part, reserve = s.reserve - part WHERE s.id = h.id_row;
    ELSE
      UPDATE stk_stocks.stock s SET reserve = s.reserve - part WHERE s.id = h.id_row;
    END IF;
    IF part = h.qty THEN
      DELETE FROM stk_stocks.spec_out_hold x WHERE x.id = h.id;
    ELSE
      UPDATE stk_stocks.spec_out_hold x SET qty = x.qty - part WHERE x.id = h.id;
    END IF;
    left_qty := left_qty - part;
    total := total + part;
    row_id := h.id_row;
    warehouse := h.id_stock;
    RETURN NEXT;
  END LOOP;
  IF total > 0 THEN
    UPDATE stk_stocks.spec_out l SET held = l.held - total WHERE l.id = p_line;
  END IF;
END
$$;

-- The holds granted to the issue's screens (hold_reserve, hold_release, hold_move) are the issue lines':
-- a shipment line's reserve is made, given up and taken only with its line (stk_stocks.shipment_line_*),
-- so that what it holds is always its whole quantity and its counter counts it.
CREATE FUNCTION stk_stocks.hold_refuse_shipment_line(p_line integer, p_undone text)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out l WHERE l.id = p_line AND l.id_stock_out <> 0) THEN
    RAISE EXCEPTION 'Строка № % — строка отгрузки: её резерв меняют только добавление, отгрузка и удаление строки '
                    'отгрузки. %.', p_line, p_undone USING ERRCODE = 'KV001';
  END IF;
END
$$;

-- Reserves for issue line p_line as hold_reserve_rows does; a shipment line is refused.
CREATE FUNCTION stk_stocks.hold_reserve(p_line integer, p_qty numeric, p_warehouses integer[],
                                        p_most_free boolean)
  RETURNS TABLE (row_id integer, warehouse integer, part numeric, row_price numeric)
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  PERFORM stk_stocks.hold_refuse_shipment_line(p_line, 'Ничего не зарезервировано');
  PERFORM stk_stocks.refuse_issue_line_hold(p_line);
  RETURN QUERY SELECT * FROM stk_stocks.hold_reserve_rows(p_line, p_qty, p_warehouses, p_most_free);
END
$$;

-- Gives up what issue line p_line holds, up to p_qty (NULL: all), the last hold made first. Answers the
-- quantity. A shipment line is refused.
CREATE FUNCTION stk_stocks.hold_release(p_line integer, p_qty numeric)
  RETURNS numeric
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  prior text;
  total numeric;
BEGIN
  PERFORM stk_stocks.hold_refuse_shipment_line(p_line, 'Резерв не снят');
  PERFORM stk_stocks.refuse_issue_line_hold(p_line);
  prior := public.kiv_stock_document_swap(stk_stocks.line_document_kind(p_line), p_line);
  SELECT coalesce(sum(t.part), 0) INTO total FROM stk_stocks.hold_take(p_line, p_qty, false) t;
  PERFORM set_config('kiv.stock_document', prior, true);
  RETURN total;
END
$$;

-- Takes what line p_line holds, up to p_qty (NULL: all), out of the stock, the first hold made first.
CREATE FUNCTION stk_stocks.hold_write_off(p_line integer, p_qty numeric)
  RETURNS TABLE (row_id integer, warehouse integer, part numeric)
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  prior text := public.kiv_stock_document_swap(stk_stocks.line_document_kind(p_line), p_line);
BEGIN
  RETURN QUERY SELECT t.row_id, t.warehouse, t.part FROM stk_stocks.hold_take(p_line, p_qty, true) t;
  PERFORM set_config('kiv.stock_document', prior, true);
END
$$;

-- Moves what line p_line holds into warehouse p_warehouse: reserved there from free stock, given up where
-- it was, and the line named after its new warehouse. Answers false, changing nothing, when the warehouse's
-- rows of the line's item and colour hold too little free stock.
CREATE FUNCTION stk_stocks.hold_move(p_line integer, p_warehouse integer)
  RETURNS boolean
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  qty numeric;
  prior text;
BEGIN
  PERFORM stk_stocks.hold_refuse_shipment_line(p_line, 'Склад строки не изменён');
  -- An issue line the warehouse has released is in production: its reserve stays where its work draws it.
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out l WHERE l.id = p_line AND l.id_app_spec <> 0 AND l.accept) THEN
    RAISE EXCEPTION 'Строка уже принята складом: склад отгрузки изменить нельзя.' USING ERRCODE = 'KV001';
  END IF;
  prior := public.kiv_stock_document_swap(stk_stocks.line_document_kind(p_line), p_line);
  qty := (SELECT coalesce(sum(t.part), 0) FROM stk_stocks.hold_take(p_line, NULL, false) t);
  IF qty > 0 AND NOT EXISTS (SELECT 1 FROM stk_stocks.hold_reserve_rows(p_line, qty, ARRAY[p_warehouse], false)) THEN
    RAISE EXCEPTION 'short' USING ERRCODE = 'no_data_found';
  END IF;
  UPDATE stk_stocks.spec_out l SET id_stock = p_warehouse WHERE l.id = p_line;
  PERFORM set_config('kiv.stock_document', prior, true);
  RETURN true;
EXCEPTION WHEN no_data_found THEN
  -- The release is undone with the block: the line holds where it did.
  RETURN false;
END
$$;

-- Writes off p_qty of an item used by a request line's work: first what the line's own issue lines still
-- hold (line_held_reserve), each from its own holds; then the rest from free stock anywhere, the most free
-- row first. Another line's reserve is never drawn on. Draws what it can and answers each row drawn on, in
-- order: its id, warehouse and part; the caller compares their sum with p_qty. The caller holds the item's
-- stock lock and has named its document (the shift record): the issue lines' holds are drawn on under it.
CREATE FUNCTION stk_stocks.write_off_line_use(p_line integer, p_item integer, p_qty numeric)
  RETURNS TABLE (row_id integer, warehouse integer, part numeric)
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  hold record;
  left_qty numeric := p_qty;
BEGIN
  IF p_qty IS NULL OR p_qty <= 0 THEN
    RETURN;
  END IF;
  FOR hold IN SELECT * FROM stk_stocks.line_held_reserve(p_line, p_item) LOOP
    EXIT WHEN left_qty <= 0;
    FOR row_id, warehouse, part IN
      SELECT d.row_id, d.warehouse, d.part FROM stk_stocks.hold_take(hold.issue_line, least(left_qty, hold.held), true) d
    LOOP
      left_qty := left_qty - part;
      RETURN NEXT;
    END LOOP;
  END LOOP;
  IF left_qty > 0 THEN
    RETURN QUERY SELECT d.row_id, d.warehouse, d.part
      FROM stk_stocks.spread_stock('write_off_free', p_item, NULL, NULL, left_qty, false, true) d;
  END IF;
END
$$;

-- What p_pieces pieces use of a material at p_rate per piece, at the four places an issue line keeps: the
-- product rounded once, never the rate first. The issue to production, the surplus line's issue and a shift
-- record's write-off all take it from here, so that what is issued for pieces is what their work writes off.
CREATE FUNCTION mnf_app.pieces_use(p_rate numeric, p_pieces numeric)
  RETURNS numeric
  LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$ SELECT round(p_rate * p_pieces, 4) $$;

-- What a step of a request line's route uses per piece: the blank (the product's mass) on the route's first
-- step (its lowest number; of two with one number, the first written) and the paint (the product's paint
-- use, the line's colour) on a painting step, both written off by the record's insert (at_insert); and the
-- material the step's operation names as its own source, which the record's materials dialog records and
-- the acceptance writes off. A step uses each item once.
CREATE FUNCTION accounts_dep.smena_step_use(p_line integer, p_operation integer)
  RETURNS TABLE (item integer, rate numeric, at_insert boolean)
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  WITH inserted AS (
    SELECT pt.id_gds::integer AS item, ii.massa::numeric AS rate
    FROM mnf_operation.operation o
    JOIN mnf_proc_tech.proc_tech pt ON pt.id = o.id_proc_tech
    JOIN cmn_inventory_items.inventory_items ii ON ii.id = pt.id_inventory_items
    WHERE o.id = p_operation
      AND (SELECT t.operation_id FROM mnf_proc_tech.tp_operation t
           WHERE t.app_spec_id = p_line ORDER BY t.orderby, t.id LIMIT 1) = p_operation
    UNION ALL
    SELECT l.id_ral::integer, ii.ral_cons::numeric
    FROM mnf_app.app_spec l
    JOIN mnf_operation.operation o ON o.id = p_operation
    JOIN mnf_operation.operation_type ot ON ot.id = o.id_type
    JOIN mnf_proc_tech.proc_tech pt ON pt.id = o.id_proc_tech
    JOIN cmn_inventory_items.inventory_items ii ON ii.id = pt.id_inventory_items
    WHERE l.id = p_line AND upper(trim(ot.s_caption)) = 'ПОКРАСКА')
  SELECT i.item, i.rate, true FROM inserted i WHERE i.item > 0 AND i.rate > 0
  UNION ALL
  SELECT o.id_gds_from::integer, o.f_qty_from, false
  FROM mnf_operation.operation o
  WHERE o.id = p_operation AND o.id_gds_from > 0 AND o.f_qty_from > 0
    AND NOT EXISTS (SELECT 1 FROM inserted i WHERE i.item = o.id_gds_from AND i.item > 0 AND i.rate > 0)
$$;

-- What a shift record's insert writes off of its request line's materials (smena_step_use) for p_qty
-- pieces.
CREATE FUNCTION accounts_dep.smena_written_off(p_line integer, p_operation integer, p_qty numeric)
  RETURNS TABLE (item integer, qty numeric)
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT u.item, mnf_app.pieces_use(u.rate, p_qty)
  FROM accounts_dep.smena_step_use(p_line, p_operation) u
  WHERE u.at_insert AND mnf_app.pieces_use(u.rate, p_qty) > 0
$$;

-- A shift record's material use, item by item, read from the record itself and never from its line as it
-- stands now (a line recoloured since keeps its painting records' paint): what its insert took (taken:
-- its smena_write_off, a brigade copy its share), what was recorded beyond it (recorded, and whether a row
-- was), and its norm for p_qty pieces. The norm of a material its step's operation names as its source is
-- the operation's, per piece; of another the insert took, what it took. A record whose insert took nothing
-- (one the owner's scripts wrote) uses what its step's insert would take, at the norm of that.
CREATE FUNCTION accounts_dep.smena_record_use(p_id_smena integer, p_qty numeric)
  RETURNS TABLE (item integer, norm numeric, taken numeric, recorded numeric, has_record boolean)
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  WITH rec AS (SELECT s.* FROM accounts_dep.smena s WHERE s.id = p_id_smena),
  took AS (
    SELECT w.id_item::integer AS item, sum(w.qty) AS qty
    FROM accounts_dep.smena_write_off w WHERE w.id_smena = p_id_smena GROUP BY w.id_item),
  would AS (
    SELECT u.item, mnf_app.pieces_use(u.rate, p_qty) AS qty
    FROM rec CROSS JOIN LATERAL accounts_dep.smena_step_use(rec.id_doc_item, rec.o_id) u
    WHERE u.at_insert AND NOT EXISTS (SELECT 1 FROM took)),
  own AS (
    SELECT o.id_gds_from::integer AS item, o.f_qty_from * p_qty AS qty
    FROM rec JOIN mnf_operation.operation o ON o.id = rec.o_id
    WHERE o.id_gds_from > 0 AND o.f_qty_from > 0),
  beyond AS (
    SELECT g.id_gds_use::integer AS item, sum(g.f_qty_use)::numeric AS qty
    FROM accounts_dep.smena_gds_use g WHERE g.id_smena = p_id_smena AND NOT g.b_taken GROUP BY g.id_gds_use),
  items AS (SELECT t.item FROM took t UNION SELECT w.item FROM would w UNION SELECT o.item FROM own o
            UNION SELECT b.item FROM beyond b)
  SELECT i.item, coalesce(o.qty, t.qty, w.qty, 0), coalesce(t.qty, 0), coalesce(b.qty, 0), b.item IS NOT NULL
  FROM items i
  LEFT JOIN took t ON t.item = i.item
  LEFT JOIN would w ON w.item = i.item
  LEFT JOIN own o ON o.item = i.item
  LEFT JOIN beyond b ON b.item = i.item
$$;

-- A shift record's norm of a material for p_qty pieces, as the materials dialog proposes it (what is left
-- of it once its use is counted): the operation's per piece for the material its step's operation names,
-- what the insert took for the blank or paint it took (so nothing more is proposed), 0 for another (a
-- blank past the first step: its pieces' blanks went at that step; a paint the line took on after the
-- record was painted).
CREATE FUNCTION accounts_dep.smena_use_norm(p_id_smena integer, p_id_gds numeric, p_qty numeric)
  RETURNS numeric
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT coalesce((SELECT u.norm FROM accounts_dep.smena_record_use(p_id_smena, p_qty) u WHERE u.item = p_id_gds), 0)
$$;

-- Whether a shift record's work used a material of which nothing is recorded against it: its step's own
-- source material before the materials dialog records it, or the blank or paint of a record whose
-- insert wrote nothing off (one the owner's scripts wrote). A record whose step uses nothing the line's
-- work has not had written off already (a later step's) misses nothing.
CREATE FUNCTION accounts_dep.smena_use_missing(p_id_smena integer)
  RETURNS boolean
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT EXISTS (
    SELECT 1 FROM accounts_dep.smena s
    CROSS JOIN LATERAL accounts_dep.smena_record_use(s.id, s.kol_vo) u
    WHERE s.id = p_id_smena AND s.kol_vo > 0 AND u.norm > 0 AND u.taken = 0 AND NOT u.has_record)
$$;

-- Records p_qty of material p_material used by shift record p_record, as the materials dialog proposed it
-- for the record's p_pieces pieces with p_used of the material recorded: the material's stock, the record and
-- its materials locked in the house order, then refused in Russian, nothing written, when the record went,
-- was accepted, or has other pieces than the dialog proposed from (a brigade split or an edit meanwhile: its
-- norm is another), when another use of the material was recorded since, or when the quantity is not above
-- 0, goes past the record's norm or past what is left for it in stock. Returns the new use's id.
CREATE FUNCTION accounts_dep.smena_record_material(p_record integer, p_material integer, p_qty numeric,
                                                   p_pieces numeric, p_used numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
  used numeric;
  norm numeric;
  left_qty numeric;
  use_id integer;
BEGIN
  PERFORM public.kiv_finite(p_qty, 'Расход', 'расход ТМЦ не записан'),
          public.kiv_finite(p_pieces, 'Кол-во', 'расход ТМЦ не записан'),
          public.kiv_finite(p_used, 'Израсходовано', 'расход ТМЦ не записан');
  PERFORM public.kiv_lock_stock_item(p_material);
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_record FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись журнала смен № % удалил другой пользователь: расход ТМЦ не записан.', p_record
      USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM accounts_dep.smena_gds_use u WHERE u.id_smena = p_record ORDER BY u.id FOR UPDATE;
  IF rec.ok = 'ok' THEN
    RAISE EXCEPTION 'Запись журнала смен № % уже принята мастером: расход ТМЦ не записан.', p_record
      USING ERRCODE = 'KV001';
  END IF;
  IF p_pieces IS NULL OR rec.kol_vo <> p_pieces THEN
    RAISE EXCEPTION 'В записи журнала смен № % теперь % шт., а расход предложен для % шт. (запись разделили на '
                    'бригаду или изменили): расход ТМЦ не записан.',
      p_record, public.kiv_quantity_text(rec.kol_vo), public.kiv_quantity_text(coalesce(p_pieces, 0))
      USING ERRCODE = 'KV001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM accounts_dep.get_gds_from_by_smena(p_record) g WHERE g.id = p_material) THEN
    RAISE EXCEPTION 'ТМЦ № % не расходуется по записи журнала смен № %: расход не записан.', p_material, p_record
      USING ERRCODE = 'KV001';
  END IF;
  SELECT coalesce(sum(u.f_qty_use::numeric), 0) INTO used
  FROM accounts_dep.smena_gds_use u WHERE u.id_smena = p_record AND u.id_gds_use = p_material;
  IF round(used, 6) <> round(coalesce(p_used, 0), 6) THEN
    RAISE EXCEPTION 'Расход этого ТМЦ по записи журнала смен № % записал другой пользователь: расход не записан.',
      p_record USING ERRCODE = 'KV001';
  END IF;
  IF p_qty IS NULL OR round(p_qty, 6) <= 0 THEN
    RAISE EXCEPTION 'Расход ТМЦ не может быть 0!' USING ERRCODE = 'KV001';
  END IF;
  norm := round(accounts_dep.smena_use_norm(p_record, p_material, rec.kol_vo), 6);
  IF round(used + p_qty, 6) > norm THEN
    RAISE EXCEPTION 'Расход ТМЦ по записи журнала смен № % больше её нормы (% на % шт., записано %): расход не записан.',
      p_record, public.kiv_quantity_text(norm), public.kiv_quantity_text(rec.kol_vo),
      public.kiv_quantity_text(round(used, 6)) USING ERRCODE = 'KV001';
  END IF;
  SELECT coalesce(sum(r.f_qty), 0) INTO left_qty
  FROM (SELECT f.f_qty FROM accounts_dep.get_reminder_qty_by_smena(p_record, p_material, 'free') f
        UNION ALL SELECT r2.f_qty FROM accounts_dep.get_reminder_qty_by_smena(p_record, p_material, 'reserved') r2) r;
  IF round(p_qty, 6) > round(left_qty, 6) THEN
    RAISE EXCEPTION 'Расход ТМЦ больше остатка для записи журнала смен № % (осталось %): расход не записан.',
      p_record, public.kiv_quantity_text(round(left_qty, 6)) USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use)
    VALUES (p_record, p_material, p_qty) RETURNING id INTO use_id;
  RETURN use_id;
END
$$;

-- Gives back p_qty of an item a shift record took from a stock row for a request line: to that row (the
-- lowest of its warehouse when it is gone; a row anew at the line's price when the warehouse has none).
-- What came from the line's reserve refills its issue lines' holds on that row, the last drawn first, and is
-- reserved again; what they no longer take, or all of it for a line posted since, goes back free. Runs under the owner (the record's delete); the
-- caller holds the item's stock lock.
CREATE FUNCTION stk_stocks.give_back_taken(p_line integer, p_item integer, p_row integer, p_warehouse integer,
                                           p_qty numeric, p_from_hold boolean)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  hold record;
  part numeric;
  refilled numeric := 0;
  back_to integer;
  colour integer;
BEGIN
  SELECT r.id, r.id_ral INTO back_to, colour FROM stk_stocks.stock r
  WHERE r.id_ii = p_item AND r.id_stock = p_warehouse ORDER BY r.id = p_row DESC, r.id LIMIT 1 FOR UPDATE;
  IF back_to IS NOT NULL THEN
    UPDATE stk_stocks.stock SET count = count + p_qty WHERE id = back_to;
  ELSE
    INSERT INTO stk_stocks.stock (id_stock, id_ii, count, reserve, price)
      VALUES (p_warehouse, p_item, p_qty, 0,
              coalesce((SELECT l.price FROM stk_stocks.spec_out l WHERE l.id_app_spec = p_line AND l.id_gds = p_item
                        ORDER BY l.id DESC LIMIT 1), 0))
      RETURNING id, id_ral INTO back_to, colour;
  END IF;
  -- A line posted since holds nothing more (its issue lines gave up their reserve with the posting): what
  -- came of its reserve goes back free.
  IF NOT p_from_hold OR EXISTS (SELECT 1 FROM mnf_app.app_spec a WHERE a.id = p_line AND a.accept_stock = 2) THEN
    RETURN;
  END IF;
  FOR hold IN
    SELECT l.id, l.cnt_gds - l.held AS gave FROM stk_stocks.spec_out l
    WHERE l.id_app_spec = p_line AND l.id_gds = p_item AND l.id_ral = colour AND l.id_stock_out = 0
      AND l.held < l.cnt_gds
    ORDER BY l.id_stock = p_warehouse DESC, l.id DESC
    FOR UPDATE
  LOOP
    EXIT WHEN refilled >= p_qty;
    part := least(p_qty - refilled, hold.gave);
    INSERT INTO stk_stocks.spec_out_hold AS h (id_spec_out, id_row, qty)
      VALUES (hold.id, back_to, part)
      ON CONFLICT ON CONSTRAINT spec_out_hold_one_per_row DO UPDATE SET qty = h.qty + EXCLUDED.qty;
    UPDATE stk_stocks.spec_out SET held = held + part WHERE id = hold.id;
    refilled := refilled + part;
  END LOOP;
  IF refilled > 0 THEN
    UPDATE stk_stocks.stock SET reserve = reserve + refilled WHERE id = back_to;
  END IF;
END
$$;

-- Whether a statement on p_table is a login's own, not the owner's functions' (which keep their own
-- books) nor the superuser's scripts'. For triggers' WHEN: a SECURITY DEFINER trigger sees only its owner.
CREATE FUNCTION public.kiv_login_writes(p_table regclass)
  RETURNS boolean
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT current_user <> (SELECT pg_get_userbyid(c.relowner) FROM pg_class c WHERE c.oid = p_table)
         AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user)
$$;

-- Writes off what a new shift record's pieces use and remembers it in smena_write_off: the line's own pieces
-- (p_own) at its step off what the line's own issue lines hold, then free stock; the pieces beyond its need
-- (p_surplus) off what the surplus line p_surplus_line made of them holds, for its step and the steps its
-- route counts done before it (those pieces passed them), then free stock. No other line's reserve, and
-- nothing for work no record did. Refuses the whole when stock is short. What it took is a material use of
-- the record too (accounts_dep.smena_taken_use). The owner's alone: only the save (accounts_dep.shift_record_save) runs
-- it, under the items' stock locks.
CREATE FUNCTION accounts_dep.smena_take_use(p_id integer, p_own numeric, p_surplus_line integer, p_surplus numeric)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
  use record;
  held numeric;
BEGIN
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id;
  FOR use IN
    SELECT rec.id_doc_item AS line, w.item, w.qty FROM accounts_dep.smena_written_off(rec.id_doc_item, rec.o_id, p_own) w
    UNION ALL
    SELECT p_surplus_line, w.item, sum(w.qty)
    FROM mnf_proc_tech.tp_operation t
    CROSS JOIN LATERAL accounts_dep.smena_written_off(t.app_spec_id, t.operation_id, p_surplus) w
    WHERE p_surplus_line IS NOT NULL AND p_surplus > 0 AND t.app_spec_id = p_surplus_line
      AND t.orderby <= (SELECT c.orderby FROM mnf_proc_tech.tp_operation c
                        WHERE c.app_spec_id = p_surplus_line AND c.operation_id = rec.o_id ORDER BY c.orderby, c.id LIMIT 1)
    GROUP BY w.item
    ORDER BY 1, 2
  LOOP
    SELECT coalesce(sum(h.held), 0) INTO held FROM stk_stocks.line_held_reserve(use.line, use.item) h;
    PERFORM accounts_dep.smena_take_part(rec.id, use.line, use.item, least(use.qty, held), true);
    PERFORM accounts_dep.smena_take_part(rec.id, use.line, use.item, use.qty - least(use.qty, held), false);
  END LOOP;
  PERFORM accounts_dep.smena_taken_use(rec.id);
END
$$;

-- A record's material use that its write-off stands for (b_taken): one row for each of its materials, the sum
-- of what its smena_write_off took, so the materials dialog counts it as used and the acceptance passes over
-- it. Every writer of smena_write_off calls it for each record it changed (the save, the brigade's split,
-- the delete and the clearing, the remembering of past write-offs); a record gone has none. The owner's only.
CREATE FUNCTION accounts_dep.smena_taken_use(p_record integer)
  RETURNS void
  LANGUAGE sql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  DELETE FROM accounts_dep.smena_gds_use u WHERE u.id_smena = p_record AND u.b_taken;
  INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use, b_taken)
    SELECT p_record, w.id_item, sum(w.qty), true
    FROM accounts_dep.smena_write_off w
    WHERE w.id_smena = p_record AND EXISTS (SELECT 1 FROM accounts_dep.smena s WHERE s.id = p_record)
    GROUP BY w.id_item HAVING sum(w.qty) > 0
    ORDER BY w.id_item;
$$;

-- Remembers what the open shift records written before the write-off was remembered (the demo data's, an
-- older installation's) took, as the save of their day drew it: each line's records in id order on what
-- its open issue lines gave up (issue line by issue line, in id order, from their warehouses), the rest
-- free stock of the last issue line's warehouse (the item's lowest row when the line has none). Records
-- already remembered are left as they are. Answers the rows written. The owner's only.
CREATE FUNCTION accounts_dep.remember_past_write_offs()
  RETURNS integer
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  written integer;
BEGIN
  WITH use AS (
    SELECT s.id, s.id_doc_item AS line, w.item, w.qty,
           sum(w.qty) OVER (PARTITION BY s.id_doc_item, w.item ORDER BY s.id) - w.qty AS before
    FROM accounts_dep.smena s
    CROSS JOIN LATERAL accounts_dep.smena_written_off(s.id_doc_item, s.o_id, s.kol_vo) w
    WHERE s.ok <> 'ok' AND NOT EXISTS (SELECT 1 FROM accounts_dep.smena_write_off k WHERE k.id_smena = s.id)),
  gave AS (
    SELECT l.id_app_spec AS line, l.id_gds AS item, l.id_stock, l.cnt_gds - l.held AS qty,
           sum(l.cnt_gds - l.held) OVER (PARTITION BY l.id_app_spec, l.id_gds ORDER BY l.id) - (l.cnt_gds - l.held)
             AS before
    FROM stk_stocks.spec_out l WHERE l.id_stock_out = 0 AND l.id_app_spec > 0 AND l.held < l.cnt_gds),
  held AS (
    SELECT u.id, u.line, u.item, g.id_stock, true AS from_hold,
           least(u.before + u.qty, g.before + g.qty) - greatest(u.before, g.before) AS qty
    FROM use u JOIN gave g ON g.line = u.line AND g.item = u.item
    WHERE least(u.before + u.qty, g.before + g.qty) > greatest(u.before, g.before)),
  free AS (
    SELECT u.id, u.line, u.item,
           coalesce((SELECT l.id_stock FROM stk_stocks.spec_out l
                     WHERE l.id_app_spec = u.line AND l.id_gds = u.item AND l.id_stock_out = 0
                       AND EXISTS (SELECT 1 FROM stk_stocks.stock r WHERE r.id_ii = u.item AND r.id_stock = l.id_stock)
                     ORDER BY l.id DESC LIMIT 1),
                    (SELECT r.id_stock FROM stk_stocks.stock r WHERE r.id_ii = u.item ORDER BY r.id LIMIT 1)) AS id_stock,
           false AS from_hold,
           u.qty - coalesce((SELECT sum(h.qty) FROM held h WHERE h.id = u.id AND h.item = u.item), 0) AS qty
    FROM use u),
  parts AS (
    SELECT p.*, (SELECT r.id FROM stk_stocks.stock r WHERE r.id_ii = p.item AND r.id_stock = p.id_stock
                 ORDER BY r.id LIMIT 1) AS id_row
    FROM (SELECT * FROM held UNION ALL SELECT * FROM free) p WHERE p.qty > 0)
  INSERT INTO accounts_dep.smena_write_off (id_smena, id_line, id_item, id_row, id_stock, from_hold, qty)
    SELECT p.id, p.line, p.item, coalesce(p.id_row, 0), p.id_stock, p.from_hold, p.qty
    FROM parts p WHERE p.id_stock IS NOT NULL;
  GET DIAGNOSTICS written = ROW_COUNT;
  PERFORM accounts_dep.smena_taken_use(w.id_smena)
  FROM (SELECT DISTINCT k.id_smena FROM accounts_dep.smena_write_off k
        WHERE NOT EXISTS (SELECT 1 FROM accounts_dep.smena_gds_use u WHERE u.id_smena = k.id_smena AND u.b_taken)) w
  ORDER BY w.id_smena;
  RETURN written;
END
$$;

-- One draw of smena_take_use: p_qty of the item for the record off the line's hold (p_from_hold) or
-- free stock, remembered row by row. Answers p_qty; refuses when the stock gave less.
CREATE FUNCTION accounts_dep.smena_take_part(p_record integer, p_line integer, p_item integer, p_qty numeric,
                                             p_from_hold boolean)
  RETURNS numeric
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  got numeric;
BEGIN
  IF p_qty <= 0 THEN
    RETURN 0;
  END IF;
  PERFORM public.kiv_stock_document('write_off', p_record);
  WITH d AS (SELECT d.row_id, d.warehouse, d.part FROM stk_stocks.write_off_line_use(p_line, p_item, p_qty) d),
       kept AS (INSERT INTO accounts_dep.smena_write_off (id_smena, id_line, id_item, id_row, id_stock, from_hold, qty)
                SELECT p_record, p_line, p_item, d.row_id, d.warehouse, p_from_hold, d.part FROM d WHERE d.part > 0
                RETURNING qty)
  SELECT coalesce(sum(kept.qty), 0) INTO got FROM kept;
  IF got < round(p_qty, 6) THEN
    PERFORM public.kiv_refuse('smena_write_off',
      format('На складе не хватает ТМЦ № %s для списания по записи журнала смен: резерв строки заявки уже '
             'списан, а свободного остатка нет.', p_item));
  END IF;
  RETURN p_qty;
END
$$;

-- The surplus line of a shift save: a new line of request line p_line's request, product and colour for
-- the p_qty pieces made beyond its need, named as made of it (id_surplus_of), with its route (the steps
-- before the save's step counted done) and its blanks and paint issued at once from the warehouses the
-- user chose, reserved for it and taken into production. The owner's alone: only the save runs it, holding
-- the line, its route and the items' stock locks. Answers the new line.
CREATE FUNCTION mnf_app.make_surplus_line(p_line integer, p_operation integer, p_qty numeric,
                                          p_blank_stock integer, p_paint_stock integer)
  RETURNS integer
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  origin mnf_app.app_spec;
  blank integer;
  blank_rate numeric;
  paint_rate numeric;
  step integer;
  new_id integer;
  issue record;
  issue_id integer;
  parts record;
BEGIN
  SELECT * INTO origin FROM mnf_app.app_spec WHERE id = p_line;
  SELECT (SELECT pt.id_gds FROM mnf_proc_tech.proc_tech pt WHERE pt.id_inventory_items = ii.id ORDER BY pt.id LIMIT 1),
         ii.massa::numeric, coalesce(ii.ral_cons, 0)::numeric
    INTO blank, blank_rate, paint_rate
  FROM cmn_inventory_items.inventory_items ii WHERE ii.id = origin.id_ii;
  IF blank IS NULL THEN
    RAISE EXCEPTION 'Техпроцесс не найден!' USING ERRCODE = 'KV001';
  END IF;
  SELECT min(t.orderby) INTO step FROM mnf_proc_tech.tp_operation t
  WHERE t.app_spec_id = p_line AND t.operation_id = p_operation AND t.cnt > t.done;
  INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, id_ral, id_gds, price, cost_price, master_id, id_surplus_of)
    VALUES (origin.id_app_doc, origin.id_ii, p_qty, origin.id_ral, blank, origin.price, origin.cost_price, 0, p_line)
    RETURNING id INTO new_id;
  INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, done, cnt, orderby)
    SELECT new_id, t.tp_id, t.operation_id, CASE WHEN t.orderby < step THEN p_qty ELSE 0 END, p_qty, t.orderby
    FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = p_line
    ORDER BY t.orderby, t.id;
  -- What the pieces' work writes off, at the issue line's four places: the reserve holds exactly what the
  -- line says, and the save's write-off takes all of it.
  FOR issue IN
    SELECT blank AS item, mnf_app.pieces_use(blank_rate, p_qty) AS qty, p_blank_stock AS warehouse,
           'Недостаточно ТМЦ!' AS refusal
    UNION ALL
    SELECT origin.id_ral::integer, mnf_app.pieces_use(paint_rate, p_qty), p_paint_stock, 'Недостаточно краски!'
    WHERE origin.id_ral > 0
  LOOP
    IF issue.qty <= 0 OR coalesce(issue.warehouse, 0) = 0 THEN
      RAISE EXCEPTION '%', issue.refusal USING ERRCODE = 'KV001';
    END IF;
    INSERT INTO stk_stocks.spec_out (id_gds, id_stock_out, cnt_gds, price, d_datetime, accept, id_app_doc, id_app_spec,
                                     id_stock)
      VALUES (issue.item, 0, issue.qty, 0, now()::t_datetime, true, origin.id_app_doc, new_id, issue.warehouse)
      RETURNING id INTO issue_id;
    SELECT coalesce(sum(d.part), 0) AS got, coalesce(sum(d.part * d.row_price), 0) AS cost INTO parts
    FROM stk_stocks.hold_reserve_rows(issue_id, issue.qty, ARRAY[issue.warehouse], false) d;
    IF parts.got < issue.qty THEN
      RAISE EXCEPTION '%', issue.refusal USING ERRCODE = 'KV001';
    END IF;
    UPDATE stk_stocks.spec_out SET price = (parts.cost / parts.got)::t_money WHERE id = issue_id;
  END LOOP;
  -- Taken at once, in production; its material price is what its blanks and paint cost.
  UPDATE mnf_app.app_spec
    SET accept = true, state = 2,
        gds_price = (SELECT coalesce(sum((so.price * so.cnt_gds)::t_money), 0) FROM stk_stocks.spec_out so
                     WHERE so.id_app_spec = new_id)
    WHERE id = new_id;
  RETURN new_id;
END
$$;

-- A line's counter after its route's steps changed: what its current step, the first unfinished one, has
-- passed; a line with no step left is finished (state 3), and a finished line with a step short again is
-- back in production. A line short again (back in production, or fewer pieces than it needs) loses its mark
-- for posting and the labour cost fixed with it: it is marked again once finished. p_else is the counter of
-- a line with no route.
CREATE FUNCTION mnf_app.recount_line(p_line integer, p_else numeric)
  RETURNS void
  LANGUAGE sql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  WITH now AS (
    SELECT l.id, l.state AS was_state, l.done AS was_done, l.cnt, l.accept_stock,
           coalesce((SELECT t.done FROM mnf_proc_tech.tp_operation t
                     WHERE t.app_spec_id = l.id AND t.cnt > t.done ORDER BY t.orderby, t.id LIMIT 1),
                    CASE WHEN EXISTS (SELECT 1 FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = l.id)
                         THEN l.done ELSE greatest(p_else, 0) END) AS done,
           CASE WHEN EXISTS (SELECT 1 FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = l.id AND t.cnt > t.done)
                THEN CASE WHEN l.state IN (3, 4) THEN 2 ELSE l.state END
                WHEN l.state = 2 AND EXISTS (SELECT 1 FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = l.id)
                THEN 3 ELSE l.state END AS state
    FROM mnf_app.app_spec l WHERE l.id = p_line),
  short AS (
    SELECT n.*, n.accept_stock = 1 AND ((n.was_state >= 3 AND n.state < 3) OR (n.done < n.was_done AND n.done < n.cnt))
                AS again
    FROM now n)
  UPDATE mnf_app.app_spec l
    SET done = s.done, state = s.state,
        accept_stock = CASE WHEN s.again THEN 0 ELSE l.accept_stock END,
        job_price = CASE WHEN s.again THEN 0 ELSE l.job_price END
    FROM short s WHERE l.id = s.id
$$;

-- Saves a new shift record, as the record dialog's "Запись" does, in the house order: the items' stock
-- locks (the step's blank and paint, the product's blank an excess is issued of) and their rows, the
-- worker, the request, the line and its route (a renumbering of the route waits, and the first step is
-- decided under the lock), the timesheet month. What the database knows it takes from there, not from the
-- caller: the piece rate from the step (p_price, what the dialog showed, must be it; NULL: none shown), the
-- shift one of the journal's four, the worker one the personnel list offers, the pieces at the record's six
-- places before any check. Under the locks it checks what the dialog saw: the line still in production at
-- that step, its current one, and when the pieces are more than it still needs, that need equal to p_need
-- (NULL: the dialog asked for no excess) and no other line of the product in production. It counts the
-- pieces on the line's step; those beyond the need on a surplus line it makes of them
-- (mnf_app.make_surplus_line, issued from p_blank_stock and p_paint_stock), which the record names
-- (accounts_dep.smena_surplus); writes off the record's use (accounts_dep.smena_take_use), inserts the
-- record and writes the day's timesheet cell. Refuses in Russian, naming the field, nothing written.
-- Answers the new record's id.
CREATE FUNCTION accounts_dep.shift_record_save(p_line integer, p_operation integer, p_worker integer, p_day date,
                                               p_shift integer, p_qty numeric, p_defects integer, p_hours integer,
                                               p_price numeric, p_need numeric, p_blank_stock integer,
                                               p_paint_stock integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  qty numeric;
  items integer[];
  line mnf_app.app_spec;
  step mnf_proc_tech.tp_operation;
  rate numeric;
  left_qty numeric;
  own numeric;
  surplus numeric := 0;
  surplus_line integer;
  blank integer;
  new_id integer;
  missing integer;
BEGIN
  IF p_qty IS NULL OR p_qty IN ('NaN', 'Infinity', '-Infinity') THEN
    RAISE EXCEPTION 'Поле «Кол-во»: здесь нужно число изделий. Запись не сохранена.' USING ERRCODE = 'KV001';
  END IF;
  PERFORM public.kiv_finite(p_need, 'Осталось изготовить', 'запись не сохранена');
  qty := round(p_qty, 6);
  IF qty <= 0 THEN
    RAISE EXCEPTION 'Поле «Кол-во»: количество должно быть больше нуля. Запись не сохранена.' USING ERRCODE = 'KV001';
  END IF;
  -- What no column holds: the pieces themselves, or what they use of a material at an issue line's places.
  IF qty >= 1e22 OR EXISTS (
       SELECT 1 FROM mnf_app.app_spec l JOIN cmn_inventory_items.inventory_items ii ON ii.id = l.id_ii
       WHERE l.id = p_line AND abs(mnf_app.pieces_use(greatest(ii.massa, ii.ral_cons), qty)) >= 1e11
       UNION ALL
       SELECT 1 FROM accounts_dep.smena_step_use(p_line, p_operation) u
       WHERE abs(mnf_app.pieces_use(u.rate, qty)) >= 1e11) THEN
    RAISE EXCEPTION 'Поле «Кол-во»: число % слишком велико — столько изделий и ТМЦ на них в учёте не уместить. '
                    'Запись не сохранена.', public.kiv_quantity_text(qty) USING ERRCODE = 'KV001';
  END IF;
  IF p_defects IS NOT NULL AND (p_defects < 0 OR p_defects > qty) THEN
    RAISE EXCEPTION 'Поле «Брак»: брака % при изготовленных %. Запись не сохранена.', p_defects,
      public.kiv_quantity_text(qty) USING ERRCODE = 'KV001';
  END IF;
  IF p_hours IS NOT NULL AND p_hours NOT BETWEEN 0 AND 24 THEN
    RAISE EXCEPTION 'Поле «Часы»: в сутках от 0 до 24 часов, указано %. Запись не сохранена.', p_hours
      USING ERRCODE = 'KV001';
  END IF;
  IF p_shift IS NULL OR p_shift NOT BETWEEN 1 AND 4 THEN
    RAISE EXCEPTION 'Смены в журнале — с 1-й по 4-ю (сверхурочная), указана %. Запись не сохранена.',
      coalesce(p_shift::text, 'пустая') USING ERRCODE = 'KV001';
  END IF;
  -- The items, read before any lock and read again under them: one the line took on meanwhile sends the
  -- caller round again.
  SELECT coalesce(array_agg(DISTINCT x.i ORDER BY x.i), '{}') INTO items FROM (
    SELECT w.item AS i FROM accounts_dep.smena_written_off(p_line, p_operation, qty) w
    UNION SELECT l.id_ral::integer FROM mnf_app.app_spec l WHERE l.id = p_line AND l.id_ral > 0
    UNION SELECT pt.id_gds::integer FROM mnf_app.app_spec l JOIN mnf_proc_tech.proc_tech pt ON pt.id_inventory_items = l.id_ii
          WHERE l.id = p_line AND pt.id_gds > 0
    -- The product's own: a line of it taken into production holds it (mnf_app.release_issue_line) till it commits.
    UNION SELECT l.id_ii::integer FROM mnf_app.app_spec l WHERE l.id = p_line) x WHERE x.i > 0;
  PERFORM public.kiv_lock_stock_item(i) FROM unnest(items) AS i ORDER BY i;
  PERFORM 1 FROM stk_stocks.stock s WHERE s.id_ii = ANY (items) ORDER BY s.id FOR UPDATE;
  PERFORM 1 FROM cmn_contractor.person p WHERE p.id = p_worker FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Работник удалён другим пользователем: запись не сохранена, выберите работника заново.'
      USING ERRCODE = 'KV001';
  END IF;
  PERFORM accounts_dep.refuse_non_worker(p_worker, 'запись не сохранена');
  PERFORM 1 FROM mnf_app.app_doc d WHERE d.id = (SELECT l.id_app_doc FROM mnf_app.app_spec l WHERE l.id = p_line)
  FOR KEY SHARE;
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line FOR UPDATE;
  PERFORM 1 FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = p_line ORDER BY t.id FOR UPDATE;
  SELECT * INTO step FROM mnf_proc_tech.tp_operation t
  WHERE t.app_spec_id = p_line AND t.cnt > t.done ORDER BY t.orderby, t.id LIMIT 1;
  IF line.id IS NULL OR line.state <> 2 OR step.id IS NULL OR step.operation_id <> p_operation THEN
    RAISE EXCEPTION 'Строку заявки изменил другой пользователь: этот этап уже выполнен. Запись не сохранена, '
                    'выберите строку заново.' USING ERRCODE = 'KV001';
  END IF;
  -- The piece rate is the step's operation's, whatever the caller says: a price given is the one the dialog
  -- showed, and one that is not the step's is refused (NULL: none shown, the step's taken).
  SELECT coalesce(o.price, 0) INTO rate FROM mnf_operation.operation o WHERE o.id = p_operation;
  IF p_price IN ('NaN', 'Infinity', '-Infinity')
     OR public.kiv_round_half_even4(p_price) <> public.kiv_round_half_even4(rate) THEN
    RAISE EXCEPTION 'Цена операции — %, а не %: запись по другой цене не сохраняется. Выберите строку заново.',
      public.kiv_quantity_text(rate),
      CASE WHEN p_price IN ('NaN', 'Infinity', '-Infinity') THEN 'не число'
           ELSE public.kiv_quantity_text(public.kiv_round_half_even4(p_price)) END
      USING ERRCODE = 'KV001';
  END IF;
  SELECT x.i INTO missing FROM (
    SELECT w.item AS i FROM accounts_dep.smena_written_off(p_line, p_operation, qty) w
    UNION SELECT line.id_ral::integer WHERE line.id_ral > 0
    UNION SELECT line.id_ii::integer) x
  WHERE x.i > 0 AND NOT x.i = ANY (items) LIMIT 1;
  IF missing IS NOT NULL THEN
    RAISE EXCEPTION 'ТМЦ строки заявки № % изменились', p_line USING ERRCODE = 'serialization_failure';
  END IF;
  left_qty := line.cnt - line.done;
  -- An excess is counted only of the need the user was asked about.
  IF (p_need IS NULL AND qty > left_qty) OR abs(left_qty - coalesce(p_need, left_qty)) > 0.0000005 THEN
    RAISE EXCEPTION 'Строку заявки изменил другой пользователь: осталось изготовить %. Запись не сохранена, '
                    'выберите строку заново.', public.kiv_quantity_text(left_qty) USING ERRCODE = 'KV001';
  END IF;
  surplus := greatest(qty - left_qty, 0);
  IF surplus > 0 THEN
    -- Pieces beyond the need are another line's to count while one of the product is in production. A line
    -- being taken into production meanwhile, however it got to the warehouse's stage, was waited for: its way
    -- into production holds the product's lock, taken above, until it commits.
    IF EXISTS (SELECT 1 FROM mnf_app.app_spec o WHERE o.id_ii = line.id_ii AND o.id <> p_line AND o.state = 2) THEN
      RAISE EXCEPTION '%', accounts_dep.shift_excess_refusal(p_line) USING ERRCODE = 'KV001';
    END IF;
  END IF;
  own := qty - surplus;
  PERFORM public.kiv_lock_timesheet_month(extract(year FROM p_day)::integer, extract(month FROM p_day)::integer);
  IF surplus > 0 THEN
    surplus_line := mnf_app.make_surplus_line(p_line, p_operation, surplus, p_blank_stock, p_paint_stock);
    UPDATE mnf_proc_tech.tp_operation t SET done = t.done + surplus
      WHERE t.app_spec_id = surplus_line AND t.operation_id = p_operation AND t.orderby = step.orderby;
    UPDATE mnf_app.app_spec SET done = done + surplus WHERE id = surplus_line;
    PERFORM mnf_app.recount_line(surplus_line, 0);
  END IF;
  UPDATE mnf_proc_tech.tp_operation SET done = done + own WHERE id = step.id;
  UPDATE mnf_app.app_spec SET done = done + own WHERE id = p_line;
  PERFORM mnf_app.recount_line(p_line, 0);
  SELECT pt.id_gds::integer INTO blank FROM mnf_operation.operation o JOIN mnf_proc_tech.proc_tech pt ON pt.id = o.id_proc_tech
  WHERE o.id = p_operation;
  INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize, id_doc,
                                  id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
    VALUES (p_worker, line.id_ii, p_operation, public.kiv_round_half_even4(rate), qty,
            coalesce(p_defects, 0), p_day, p_shift, 0, coalesce(p_hours, 0), now(), 'no', 0, line.id_app_doc, p_line, 0,
            coalesce(blank, 0), 0)
    RETURNING id INTO new_id;
  IF surplus > 0 THEN
    INSERT INTO accounts_dep.smena_surplus (id_smena, id_line, qty) VALUES (new_id, surplus_line, surplus);
  END IF;
  PERFORM accounts_dep.smena_take_use(new_id, own, surplus_line, surplus);
  PERFORM accounts_dep.set_shift_hours(p_worker, p_shift, p_day);
  RETURN new_id;
END
$$;

-- Closes surplus line p_line, which the save of the record p_record made: what it holds given back free,
-- its issue lines, its route and the line itself removed. Only when nothing stands on it; else refused in
-- Russian, p_undone saying what was not done: a record of its own, a posting, a shipment, a request for its
-- blanks, a purchase, another record's write-off. The caller holds the items' stock locks and the line.
CREATE FUNCTION mnf_app.close_surplus_line(p_line integer, p_record integer, p_undone text)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
  named text;
  issue record;
BEGIN
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  SELECT string_agg('№ ' || s.id, ', ' ORDER BY s.id) INTO named FROM accounts_dep.smena s WHERE s.id_doc_item = p_line;
  IF named IS NOT NULL THEN
    RAISE EXCEPTION '%: строку заявки № %, сделанную из её изделий сверх потребности, нельзя закрыть, по ней есть '
                    'свои записи журнала смен (%). Удалите сначала их.', p_undone, p_line, named USING ERRCODE = 'KV001';
  END IF;
  IF line.accept_stock = 2 OR line.state >= 4 THEN
    RAISE EXCEPTION '%: изделия сверх потребности учтены в строке заявки № %, а она уже %.', p_undone, p_line,
      CASE WHEN line.accept_stock = 2 THEN 'оприходована на склад' ELSE 'отгружается' END USING ERRCODE = 'KV001';
  END IF;
  SELECT string_agg(DISTINCT '№ ' || w.id_smena, ', ') INTO named FROM accounts_dep.smena_write_off w
  WHERE w.id_line = p_line AND w.id_smena <> p_record;
  IF named IS NOT NULL THEN
    RAISE EXCEPTION '%: со строки заявки № % излишка списаны ТМЦ по записям журнала смен % другой строки.', p_undone,
      p_line, named USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM mnf_app.app_doc d WHERE d.id_app_spec = p_line)
     OR EXISTS (SELECT 1 FROM stk_purchase.purchase_doc d WHERE d.id_app_spec = p_line)
     OR EXISTS (SELECT 1 FROM stk_purchase.purchase_spec d WHERE d.id_app_spec = p_line)
     OR EXISTS (SELECT 1 FROM stk_stocks.spec_in d WHERE d.id_app_spec = p_line)
     OR EXISTS (SELECT 1 FROM stk_stocks.stock d WHERE d.id_app_spec = p_line) THEN
    RAISE EXCEPTION '%: по строке заявки № % излишка уже есть заявка, закупка или приход.', p_undone, p_line
      USING ERRCODE = 'KV001';
  END IF;
  FOR issue IN SELECT l.id FROM stk_stocks.spec_out l WHERE l.id_app_spec = p_line ORDER BY l.id LOOP
    PERFORM stk_stocks.hold_take(issue.id, NULL, false);
    DELETE FROM stk_stocks.spec_out WHERE id = issue.id;
  END LOOP;
  DELETE FROM mnf_app.app_spec WHERE id = p_line;
END
$$;

-- Takes shift record p_id out of the books, its line's counters aside (the caller's): what its insert wrote
-- off goes back to the rows it came from, the reserve to the issue lines that gave it; the pieces it counted
-- on a surplus line come off that line, and the surplus line its save made goes when no brigade copy still
-- counts pieces there (mnf_app.close_surplus_line, which may refuse); then the record. The caller holds
-- the items' stock locks, the lines, the record and the timesheet month.
CREATE FUNCTION accounts_dep.smena_close_record(p_id integer, p_undone text)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
  taken record;
  counted record;
BEGIN
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id;
  -- What goes back is the record's write-off undone: the same document.
  PERFORM public.kiv_stock_document('write_off', p_id);
  FOR taken IN SELECT w.* FROM accounts_dep.smena_write_off w WHERE w.id_smena = p_id ORDER BY w.id DESC LOOP
    PERFORM stk_stocks.give_back_taken(taken.id_line, taken.id_item::integer, taken.id_row, taken.id_stock, taken.qty,
                                       taken.from_hold);
  END LOOP;
  DELETE FROM accounts_dep.smena_write_off WHERE id_smena = p_id;
  PERFORM accounts_dep.smena_taken_use(p_id);
  FOR counted IN
    SELECT x.id_line, sum(x.qty) AS qty FROM accounts_dep.smena_surplus x WHERE x.id_smena = p_id
    GROUP BY x.id_line ORDER BY x.id_line
  LOOP
    IF EXISTS (SELECT 1 FROM accounts_dep.smena_surplus x WHERE x.id_line = counted.id_line AND x.id_smena <> p_id) THEN
      UPDATE mnf_proc_tech.tp_operation t SET done = greatest(t.done - counted.qty, 0)
        WHERE t.id = (SELECT c.id FROM mnf_proc_tech.tp_operation c
                      WHERE c.app_spec_id = counted.id_line AND c.operation_id = rec.o_id AND c.done > 0
                      ORDER BY c.orderby DESC, c.id DESC LIMIT 1);
      PERFORM mnf_app.recount_line(counted.id_line, 0);
    ELSE
      DELETE FROM accounts_dep.smena_surplus WHERE id_smena = p_id AND id_line = counted.id_line;
      PERFORM mnf_app.close_surplus_line(counted.id_line, p_id, p_undone);
    END IF;
  END LOOP;
  DELETE FROM accounts_dep.smena_surplus WHERE id_smena = p_id;
  DELETE FROM accounts_dep.smena WHERE id = p_id;
END
$$;

-- The items a closing of shift records touches: what they wrote off, what their surplus lines hold, and
-- their lines' product: a finished line the closing puts back into production is on the way the shift
-- save's excess rule waits for at that product's lock (a surplus line is of its origin's product).
CREATE FUNCTION accounts_dep.smena_close_items(p_ids integer[])
  RETURNS integer[]
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT coalesce(array_agg(DISTINCT x.i ORDER BY x.i), '{}') FROM (
    SELECT w.id_item::integer AS i FROM accounts_dep.smena_write_off w WHERE w.id_smena = ANY (p_ids)
    UNION
    SELECT l.id_ii::integer FROM accounts_dep.smena s JOIN mnf_app.app_spec l ON l.id = s.id_doc_item
    WHERE s.id = ANY (p_ids)
    UNION
    SELECT so.id_gds::integer FROM accounts_dep.smena_surplus x JOIN stk_stocks.spec_out so ON so.id_app_spec = x.id_line
    WHERE x.id_smena = ANY (p_ids)) x
$$;

-- Deletes shift record p_id, as the journal's "Удалить" does, in the house order: the items' stock locks
-- and rows, its line, the surplus lines it counted on, the record, its brigade and materials, the timesheet
-- month. The record's pieces come off its line's step (those beyond the need off its surplus line, which
-- closes with it, accounts_dep.smena_close_record), what it wrote off goes back, and the day's timesheet
-- cell is written again. Refused in Russian, nothing written: the record gone, accepted, its line or its
-- surplus line posted, or something standing on its surplus line.
CREATE FUNCTION accounts_dep.shift_record_delete(p_id integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  items integer[] := accounts_dep.smena_close_items(ARRAY[p_id]);
  rec accounts_dep.smena;
  counted numeric;
  posted integer;
BEGIN
  PERFORM public.kiv_lock_stock_item(i) FROM unnest(items) AS i ORDER BY i;
  PERFORM 1 FROM stk_stocks.stock s WHERE s.id_ii = ANY (items) ORDER BY s.id FOR UPDATE;
  PERFORM 1 FROM mnf_app.app_spec l WHERE l.id = (SELECT s.id_doc_item FROM accounts_dep.smena s WHERE s.id = p_id)
  FOR UPDATE;
  PERFORM 1 FROM mnf_app.app_spec l
  WHERE l.id IN (SELECT x.id_line FROM accounts_dep.smena_surplus x WHERE x.id_smena = p_id) ORDER BY l.id FOR UPDATE;
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись журнала смен № % удалена другим пользователем.', p_id USING ERRCODE = 'KV001';
  END IF;
  IF accounts_dep.smena_close_items(ARRAY[p_id]) <> items THEN
    RAISE EXCEPTION 'Запись журнала смен № % изменилась', p_id USING ERRCODE = 'serialization_failure';
  END IF;
  IF rec.ok = 'ok' THEN
    RAISE EXCEPTION 'Запись принята мастером: удалить её нельзя.' USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM mnf_app.app_spec l WHERE l.id = rec.id_doc_item AND l.accept_stock = 2) THEN
    RAISE EXCEPTION 'Строка заявки этой записи уже оприходована на склад: удалить запись нельзя.' USING ERRCODE = 'KV001';
  END IF;
  SELECT min(x.id_line) INTO posted FROM accounts_dep.smena_surplus x JOIN mnf_app.app_spec l ON l.id = x.id_line
  WHERE x.id_smena = p_id AND l.accept_stock = 2;
  IF posted IS NOT NULL THEN
    RAISE EXCEPTION 'Изделия этой записи сверх потребности учтены в строке заявки № %, а она уже оприходована на склад: '
                    'удалить запись нельзя.', posted USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM accounts_dep.person_temp p WHERE p.id_smena = p_id ORDER BY p.id FOR UPDATE;
  PERFORM 1 FROM accounts_dep.smena_gds_use u WHERE u.id_smena = p_id ORDER BY u.id FOR UPDATE;
  PERFORM public.kiv_lock_timesheet_month(extract(year FROM rec.data)::integer, extract(month FROM rec.data)::integer);
  -- Its own line gets back what the record counted there (accounts_dep.record_counted): the pieces but those
  -- counted on a surplus line; a hidden record counted nothing.
  counted := accounts_dep.record_counted(p_id);
  UPDATE mnf_proc_tech.tp_operation t SET done = t.done - counted
    WHERE t.app_spec_id = rec.id_doc_item AND t.operation_id = rec.o_id;
  PERFORM mnf_app.recount_line(rec.id_doc_item,
                               (SELECT l.done - counted FROM mnf_app.app_spec l WHERE l.id = rec.id_doc_item));
  PERFORM accounts_dep.smena_close_record(p_id, format('Запись журнала смен № %s не удалена', p_id));
  PERFORM accounts_dep.set_shift_hours(rec.w_id, rec.smena, rec.data);
END
$$;

-- Clears the work recorded for request line p_line, as "Очистить работы" does, in the house order: the items'
-- stock locks and rows (its product, what its records wrote off, what its issue lines and their surplus lines
-- hold), the
-- line, the surplus lines its records counted on, the records by id, their brigades and materials, the
-- timesheet months ascending. Each record goes as its delete takes it (accounts_dep.smena_close_record), the
-- line's route counts nothing done and the line is in production again; a surplus line keeps what its
-- origin's save counted on it (those pieces are that record's, which alone takes them off), losing only its
-- own records' pieces. p_seen is the line's works as the list showed them (NULL: not compared). Refused in
-- Russian, nothing written: the line gone or posted, a record accepted, or something standing on a surplus
-- line of its records. Answers the records deleted.
CREATE FUNCTION mnf_app.clear_line_work(p_line integer, p_seen text)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  ids integer[];
  items integer[];
  line mnf_app.app_spec;
  named text;
  many integer;
  posted integer;
  r record;
  cell_w integer[];
  cell_s integer[];
  cell_d date[];
  undone constant text := 'Работы не очищены';
BEGIN
  SELECT coalesce(array_agg(s.id ORDER BY s.id), '{}') INTO ids FROM accounts_dep.smena s WHERE s.id_doc_item = p_line;
  SELECT coalesce(array_agg(DISTINCT x.i ORDER BY x.i), '{}') INTO items FROM (
    SELECT unnest(accounts_dep.smena_close_items(ids)) AS i
    UNION SELECT so.id_gds::integer FROM stk_stocks.spec_out so WHERE so.id_app_spec = p_line
    UNION SELECT l.id_ii::integer FROM mnf_app.app_spec l WHERE l.id = p_line) x;
  PERFORM public.kiv_lock_stock_item(i) FROM unnest(items) AS i ORDER BY i;
  PERFORM 1 FROM stk_stocks.stock s WHERE s.id_ii = ANY (items) ORDER BY s.id FOR UPDATE;
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки № % удалена другим пользователем: работы не очищены.', p_line USING ERRCODE = 'KV001';
  END IF;
  IF line.accept_stock = 2 THEN
    RAISE EXCEPTION 'Продукция этой строки уже оприходована на склад: её работы не очищены.' USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM mnf_app.app_spec l
  WHERE l.id IN (SELECT x.id_line FROM accounts_dep.smena_surplus x JOIN accounts_dep.smena s ON s.id = x.id_smena
                 WHERE s.id_doc_item = p_line) ORDER BY l.id FOR UPDATE;
  PERFORM 1 FROM accounts_dep.smena s WHERE s.id_doc_item = p_line ORDER BY s.id FOR UPDATE;
  IF (SELECT coalesce(array_agg(s.id ORDER BY s.id), '{}') FROM accounts_dep.smena s WHERE s.id_doc_item = p_line) <> ids
     OR EXISTS (SELECT 1 FROM unnest(accounts_dep.smena_close_items(ids)) AS i WHERE NOT i = ANY (items)) THEN
    RAISE EXCEPTION 'Записи строки заявки № % изменились', p_line USING ERRCODE = 'serialization_failure';
  END IF;
  -- At most ten named; the journal finds the rest.
  SELECT string_agg('№ ' || s.id || ' от ' || to_char(s.data, 'DD.MM.YYYY'), ', ' ORDER BY s.id) FILTER (WHERE s.n <= 10)
         || CASE WHEN count(*) > 10 THEN ' и ещё ' || (count(*) - 10) ELSE '' END, count(*)
    INTO named, many
  FROM (SELECT s.*, row_number() OVER (ORDER BY s.id) AS n FROM accounts_dep.smena s
        WHERE s.id_doc_item = p_line AND s.ok = 'ok') s;
  IF many > 0 THEN
    RAISE EXCEPTION '%: %', undone,
      CASE WHEN many = 1 THEN 'запись журнала смен ' || named || ' уже принята, а принятую запись удалить нельзя.'
           ELSE 'записи журнала смен ' || named || ' уже приняты, а принятые записи удалить нельзя.' END
      USING ERRCODE = 'KV001';
  END IF;
  SELECT min(x.id_line) INTO posted FROM accounts_dep.smena_surplus x JOIN mnf_app.app_spec l ON l.id = x.id_line
  WHERE x.id_smena = ANY (ids) AND l.accept_stock = 2;
  IF posted IS NOT NULL THEN
    RAISE EXCEPTION 'Работы не очищены: изделия сверх потребности по записям этой строки учтены в строке заявки № %, '
                    'а она уже оприходована на склад: эти записи удалить нельзя.', posted USING ERRCODE = 'KV001';
  END IF;
  -- The records as the list showed them: one saved, changed or deleted since is not deleted unseen.
  IF p_seen IS NOT NULL AND btrim(coalesce((SELECT v.works FROM mnf_app.v_app_spec55 v WHERE v.id = p_line), ''))
                            <> btrim(p_seen) THEN
    RAISE EXCEPTION 'Работы не очищены: после того как список был прочитан, другой пользователь добавил, изменил или '
                    'удалил записи журнала смен этой строки. Список обновлён: проверьте строку и повторите.'
      USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM accounts_dep.person_temp p WHERE p.id_smena = ANY (ids) ORDER BY p.id FOR UPDATE;
  PERFORM 1 FROM accounts_dep.smena_gds_use u WHERE u.id_smena = ANY (ids) ORDER BY u.id FOR UPDATE;
  PERFORM public.kiv_lock_timesheet_month(m.y, m.m)
  FROM (SELECT DISTINCT extract(year FROM s.data)::integer AS y, extract(month FROM s.data)::integer AS m
        FROM accounts_dep.smena s WHERE s.id = ANY (ids)) m ORDER BY m.y, m.m;
  IF line.id_surplus_of IS NULL THEN
    UPDATE mnf_proc_tech.tp_operation SET done = 0 WHERE app_spec_id = p_line;
    -- Nothing made any more: a mark for posting goes with the labour cost fixed with it.
    UPDATE mnf_app.app_spec
      SET done = 0, state = CASE WHEN state IN (3, 4) THEN 2 ELSE state END,
          accept_stock = CASE WHEN accept_stock = 1 THEN 0 ELSE accept_stock END,
          job_price = CASE WHEN accept_stock = 1 THEN 0 ELSE job_price END
      WHERE id = p_line;
  ELSE
    UPDATE mnf_proc_tech.tp_operation t SET done = greatest(t.done - k.qty, 0)
      FROM (SELECT s.o_id, sum(s.kol_vo) AS qty FROM accounts_dep.smena s
            WHERE s.id = ANY (ids) AND accounts_dep.smena_counts(s.ok) GROUP BY s.o_id) k
      WHERE t.app_spec_id = p_line AND t.operation_id = k.o_id;
    PERFORM mnf_app.recount_line(p_line, 0);
  END IF;
  SELECT array_agg(c.w_id ORDER BY c.data, c.w_id, c.smena), array_agg(c.smena ORDER BY c.data, c.w_id, c.smena),
         array_agg(c.data ORDER BY c.data, c.w_id, c.smena)
    INTO cell_w, cell_s, cell_d
  FROM (SELECT DISTINCT s.w_id, s.smena, s.data FROM accounts_dep.smena s WHERE s.id = ANY (ids)) c;
  FOR r IN SELECT s.id FROM accounts_dep.smena s WHERE s.id = ANY (ids) ORDER BY s.id LOOP
    PERFORM accounts_dep.smena_close_record(r.id, undone);
  END LOOP;
  PERFORM accounts_dep.set_shift_hours(cell_w[i], cell_s[i], cell_d[i]) FROM generate_subscripts(cell_w, 1) AS i ORDER BY i;
  RETURN cardinality(ids);
END
$$;

-- Accepts a shift record: every material recorded against it and not yet written off is taken
-- out of stock, first from the reserve held for its request line, then from free stock; the
-- record's first consignment and total use are noted and its state becomes 'ok'. What its insert
-- wrote off is recorded as written off already (accounts_dep.smena_taken_use), brigade copies each with its
-- share: only what was recorded beyond it goes now; a brigade list still on it is dropped. Refuses the whole
-- acceptance when stock is short, and a record whose step's material is not recorded (smena_use_missing).
-- Returns the number of material rows written off.
CREATE FUNCTION accounts_dep.smena__accept_row_hwo(p_id integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  rec accounts_dep.smena;
  mat record;
  qty numeric;
  first_stock integer;
  record_first integer;
  rows_done integer := 0;
  items integer[];
  prior text;
BEGIN
  -- The items' stock locks first, in ascending order, as every stock operation takes them, and only
  -- then the record: taken the other way round, two acceptances or an acceptance and an issue of the
  -- same item could wait on each other.
  SELECT coalesce(array_agg(DISTINCT u.id_gds_use::integer ORDER BY u.id_gds_use::integer), '{}') INTO items
  FROM accounts_dep.smena_gds_use u
  WHERE u.id_smena = p_id AND coalesce(u.id_cons_use, 0) = 0 AND NOT u.b_taken;
  PERFORM public.kiv_lock_stock_item(i) FROM unnest(items) AS i ORDER BY i;
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись журнала смен № % не найдена', p_id USING ERRCODE = 'no_data_found';
  END IF;
  IF rec.ok = 'ok' THEN
    RETURN 0;
  END IF;
  -- A hidden record is no user's to see: its pieces are on no route and in no posting, so it is never accepted.
  IF NOT accounts_dep.smena_counts(rec.ok) THEN
    RAISE EXCEPTION 'Запись журнала смен № % скрыта из журнала: принять её нельзя.', rec.id USING ERRCODE = 'KV001';
  END IF;
  -- Accepted, the record is its worker's as it stands: a brigade list not divided by now (a member added
  -- just before, a split refused, a dialog closed without "Выход") is dropped with it, never left on an
  -- accepted record that no split or "Выход" may touch again.
  PERFORM 1 FROM accounts_dep.person_temp pt WHERE pt.id_smena = rec.id ORDER BY pt.id FOR UPDATE;
  DELETE FROM accounts_dep.person_temp WHERE id_smena = rec.id;
  -- Whoever calls it: a record whose step's material was never recorded would be accepted with nothing
  -- written off, and its line's posting, which checks open records only, would pass it.
  IF accounts_dep.smena_use_missing(rec.id) THEN
    RAISE EXCEPTION 'Не заведен расход ТМЦ! Запись журнала смен № % не принята.', rec.id USING ERRCODE = 'KV001';
  END IF;
  -- Materials are changed under the record's lock: another item added before it was taken is one not
  -- locked, and the caller tries again.
  IF items <> (SELECT coalesce(array_agg(DISTINCT u.id_gds_use::integer ORDER BY u.id_gds_use::integer), '{}')
               FROM accounts_dep.smena_gds_use u
               WHERE u.id_smena = p_id AND coalesce(u.id_cons_use, 0) = 0 AND NOT u.b_taken) THEN
    RAISE EXCEPTION 'Расход ТМЦ записи журнала смен № % изменился', p_id USING ERRCODE = 'serialization_failure';
  END IF;
  -- Inside a posting the posting's own changes come after: its document is set back below.
  prior := public.kiv_stock_document_swap('write_off', rec.id);
  FOR mat IN
    SELECT u.* FROM accounts_dep.smena_gds_use u
    WHERE u.id_smena = rec.id AND coalesce(u.id_cons_use, 0) = 0 AND NOT u.b_taken
    ORDER BY u.id
  LOOP
    -- The reserve this line's own issue lines still hold, then free stock: never another line's reserve.
    SELECT mat.f_qty_use::numeric - coalesce(sum(d.part), 0), (array_agg(d.row_id ORDER BY d.n))[1]
      INTO qty, first_stock
    FROM stk_stocks.write_off_line_use(rec.id_doc_item, mat.id_gds_use::integer, mat.f_qty_use::numeric)
           WITH ORDINALITY AS d(row_id, warehouse, part, n);
    IF qty > 0.0000005 THEN
      RAISE EXCEPTION 'Недостаточно ТМЦ на складе для списания: не хватает % (ТМЦ № %)',
        public.kiv_quantity_text(round(qty, 6)), mat.id_gds_use USING ERRCODE = 'check_violation';
    END IF;
    UPDATE accounts_dep.smena_gds_use SET id_cons_use = first_stock WHERE id = mat.id;
    record_first := coalesce(record_first, first_stock);
    rows_done := rows_done + 1;
  END LOOP;
  PERFORM set_config('kiv.stock_document', prior, true);
  UPDATE accounts_dep.smena
    SET ok = 'ok',
        id_cons_use = coalesce(record_first,
                               (SELECT w.id_row FROM accounts_dep.smena_write_off w
                                WHERE w.id_smena = rec.id AND EXISTS (SELECT 1 FROM stk_stocks.stock s WHERE s.id = w.id_row)
                                ORDER BY w.id LIMIT 1),
                               id_cons_use),
        f_gds_qty_use = coalesce((SELECT sum(u.f_qty_use) FROM accounts_dep.smena_gds_use u
                                  WHERE u.id_smena = rec.id), 0)
    WHERE id = rec.id;
  RETURN rows_done;
END
$$;

-- Accepts every record of a request line that counts and is not yet accepted (a hidden one stays as it is),
-- each through the one acceptance above (its materials written off), and gives up what the line's issue lines still hold: the posting's part
-- (stk_stocks.post_line), for a line it has just marked posted. The owner's only. The caller holds the
-- stock locks of the records' materials already (a second taking of them is free), so that the
-- acceptance's order holds: items first, then the records. Returns the number of records accepted.
CREATE FUNCTION accounts_dep.smena__accept_line(p_line integer)
  RETURNS integer
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  record_id integer;
  accepted integer := 0;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM mnf_app.app_spec l WHERE l.id = p_line AND l.accept_stock = 2) THEN
    RAISE EXCEPTION 'Записи строки заявки № % принимаются только с её оприходованием', p_line
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  -- The line's records, all of them, after the line: the order a delete of a record takes too.
  PERFORM 1 FROM accounts_dep.smena s WHERE s.id_doc_item = p_line ORDER BY s.id FOR UPDATE;
  -- What they used is locked before any of them (the acceptance takes no item's lock after a record): a
  -- material recorded since the caller read them sends it round again. Locked, they take no more.
  IF EXISTS (SELECT 1 FROM accounts_dep.smena_gds_use u JOIN accounts_dep.smena s ON s.id = u.id_smena
             WHERE s.id_doc_item = p_line AND s.ok IS DISTINCT FROM 'ok' AND accounts_dep.smena_counts(s.ok)
               AND coalesce(u.id_cons_use, 0) = 0 AND NOT u.b_taken
               AND NOT public.kiv_holds_stock_item(u.id_gds_use::integer)) THEN
    RAISE EXCEPTION 'Расход ТМЦ записей строки заявки № % изменился', p_line USING ERRCODE = 'serialization_failure';
  END IF;
  FOR record_id IN
    SELECT s.id FROM accounts_dep.smena s
    WHERE s.id_doc_item = p_line AND s.ok IS DISTINCT FROM 'ok' AND accounts_dep.smena_counts(s.ok) ORDER BY s.id
  LOOP
    PERFORM accounts_dep.smena__accept_row_hwo(record_id);
    accepted := accepted + 1;
  END LOOP;
  -- Posted, the line is made: what its issue lines still hold goes back free. Their items' stock is locked
  -- by the posting before any row (the order every stock write keeps): an issue line that came to hold
  -- another item since the posting read them sends it round again.
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out l
             WHERE l.id_app_spec = p_line AND l.id_stock_out = 0 AND l.held > 0
               AND NOT public.kiv_holds_stock_item(l.id_gds::integer)) THEN
    RAISE EXCEPTION 'Резерв строки заявки № % изменился', p_line USING ERRCODE = 'serialization_failure';
  END IF;
  PERFORM stk_stocks.hold_take(l.id, NULL, false)
  FROM stk_stocks.spec_out l WHERE l.id_app_spec = p_line AND l.id_stock_out = 0 AND l.held > 0 ORDER BY l.id;
  RETURN accepted;
END
$$;

-- A value rounded to 4 places, halves to the even digit, as the documents round amounts.
CREATE FUNCTION public.kiv_round_half_even4(p_value numeric)
  RETURNS numeric
  LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT CASE WHEN abs(p_value * 10000 - trunc(p_value * 10000)) = 0.5
              THEN (trunc(p_value * 10000) + CASE WHEN mod(trunc(p_value * 10000), 2) <> 0 THEN sign(p_value) ELSE 0 END)
                   / 10000
              ELSE round(p_value, 4) END
$$;

-- The posting of a finished request line into finished-goods order p_order, whole, under the owner: the
-- receipt line of what the line made, the product's stock of its colour in the order's warehouse (logged
-- as every stock change), its new price in every warehouse and its cost price, the line marked posted
-- into the order and its records accepted (accounts_dep.smena__accept_line). Nothing a login wrote
-- beforehand stands in for any of it: a line is marked posted and its records accepted only here
-- (mnf_app.app_spec_posted_only_by_posting). Refused, naming them, while a record of the line has its
-- step's material unrecorded, as the master's acceptance refuses it. Locks in the house order: the items'
-- stock (the product, the records' materials, what the line's issue lines hold), the order, the product's
-- row, the line, its records; a caller that took them already takes them free. Refused too when the line's
-- count is not what the records of its route's last step made. Returns the number of records accepted.
CREATE FUNCTION stk_stocks.post_line(p_line integer, p_order integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
  items integer[];
  warehouse integer;
  unrecorded text;
  made numeric;
  n numeric;
  nj numeric;
  ng numeric;
  labour numeric;
  row_id integer;
BEGIN
  SELECT coalesce(array_agg(DISTINCT t.i ORDER BY t.i), '{}') INTO items FROM (
    SELECT l.id_ii::integer AS i FROM mnf_app.app_spec l WHERE l.id = p_line
    UNION
    SELECT u.id_gds_use::integer FROM accounts_dep.smena_gds_use u JOIN accounts_dep.smena s ON s.id = u.id_smena
    WHERE s.id_doc_item = p_line AND s.ok IS DISTINCT FROM 'ok' AND accounts_dep.smena_counts(s.ok)
      AND coalesce(u.id_cons_use, 0) = 0 AND NOT u.b_taken
    UNION
    SELECT so.id_gds::integer FROM stk_stocks.spec_out so
    WHERE so.id_app_spec = p_line AND so.id_stock_out = 0 AND so.held > 0) t;
  PERFORM public.kiv_lock_stock_item(i) FROM unnest(items) AS i ORDER BY i;
  SELECT o.id_department INTO warehouse FROM stk_stocks.stock_in o WHERE o.id = p_order FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Приходный ордер № % не найден: его удалили. Строка заявки № % не оприходована.', p_order, p_line
      USING ERRCODE = 'KV001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM cmn_department.department d WHERE d.id = warehouse AND d.type BETWEEN 0 AND 2) THEN
    RAISE EXCEPTION 'У приходного ордера № % не указан склад: строка заявки № % не оприходована.', p_order, p_line
      USING ERRCODE = 'KV001';
  END IF;
  -- Finished goods enter a finished-goods or blanks warehouse only, as the posting screen offers them: a raw
  -- materials receipt order would take them into the raw stock.
  IF NOT EXISTS (SELECT 1 FROM cmn_department.department d WHERE d.id = warehouse AND d.type IN (0, 1)) THEN
    RAISE EXCEPTION 'Приходный ордер № % — на склад сырья, а готовая продукция приходуется только на склад готовой '
                    'продукции или заготовок: строка заявки № % не оприходована.', p_order, p_line
      USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM cmn_inventory_items.inventory_items ii
  WHERE ii.id = (SELECT l.id_ii FROM mnf_app.app_spec l WHERE l.id = p_line) FOR NO KEY UPDATE;
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки № % не найдена: её удалили.', p_line USING ERRCODE = 'no_data_found';
  END IF;
  IF NOT line.id_ii::integer = ANY (items) THEN
    RAISE EXCEPTION 'Продукция строки заявки № % изменилась', p_line USING ERRCODE = 'serialization_failure';
  END IF;
  IF line.accept_stock <> 1 THEN
    RAISE EXCEPTION 'Строка заявки № % не отмечена к оприходованию готовой: она не оприходована.', p_line
      USING ERRCODE = 'KV001';
  END IF;
  IF line.state < 3 THEN
    RAISE EXCEPTION 'Строка заявки № % ещё в производстве: она не оприходована.', p_line USING ERRCODE = 'KV001';
  END IF;
  IF line.done <= 0 THEN
    RAISE EXCEPTION 'По строке заявки № % ничего не изготовлено: оприходовать нечего.', p_line USING ERRCODE = 'KV001';
  END IF;
  -- The records, after the line, as a record's delete takes them; under their lock none is added, goes or
  -- takes a material.
  PERFORM 1 FROM accounts_dep.smena s WHERE s.id_doc_item = p_line ORDER BY s.id FOR UPDATE;
  SELECT string_agg(s.id::text, ', ' ORDER BY s.id) INTO unrecorded FROM accounts_dep.smena s
  WHERE s.id_doc_item = p_line AND s.ok IS DISTINCT FROM 'ok' AND accounts_dep.smena_counts(s.ok)
    AND accounts_dep.smena_use_missing(s.id);
  IF unrecorded IS NOT NULL THEN
    RAISE EXCEPTION 'Не заведен расход ТМЦ по записям журнала смен № %: строка заявки № % не оприходована.',
      unrecorded, p_line USING ERRCODE = 'KV001';
  END IF;
  -- What enters the stock is what the records of the route's last step made: their pieces but those counted on
  -- a surplus line, and the pieces other records counted on this line as its surplus.
  SELECT accounts_dep.step_made(p_line, last.operation_id) INTO made
  FROM (SELECT (SELECT t.operation_id FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = p_line
                ORDER BY t.orderby DESC, t.id DESC LIMIT 1) AS operation_id) last;
  IF made <> line.done THEN
    RAISE EXCEPTION 'Строка заявки № % не оприходована: в ней изготовлено %, а записи журнала смен её последней '
                    'операции насчитывают %.', p_line, public.kiv_quantity_text(line.done),
      public.kiv_quantity_text(made) USING ERRCODE = 'KV001';
  END IF;
  -- The labour cost is the records', computed here as the mark computes it: never a value stored by a
  -- statement before the posting.
  labour := mnf_app.line_labour_cost(p_line);
  -- The product's rows of its colour, each weighed by its quantity, with the line's totals.
  SELECT public.kiv_round_half_even4((t.p + labour + line.gds_price) / (t.c + line.done)),
         public.kiv_round_half_even4((t.j + labour) / (t.c + line.done)),
         public.kiv_round_half_even4((t.g + line.gds_price) / (t.c + line.done))
    INTO n, nj, ng
  FROM (SELECT coalesce(sum(s.price * s.count), 0) AS p, coalesce(sum(s.job_price * s.count), 0) AS j,
               coalesce(sum(s.gds_price * s.count), 0) AS g, coalesce(sum(s.count), 0) AS c
        FROM stk_stocks.stock s WHERE s.id_ii = line.id_ii AND s.id_ral = line.id_ral) t
  WHERE t.c + line.done > 0;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Новую цену продукции строки заявки № % нельзя вычислить: количество на складе вместе с '
                    'принимаемым не больше нуля. Строка не оприходована.', p_line USING ERRCODE = 'KV001';
  END IF;
  PERFORM public.kiv_stock_document('posting', p_line);
  INSERT INTO stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price, id_app_spec, accept)
    VALUES (line.id_ii, p_order, 4, line.done, (labour + line.gds_price)::t_money, line.id, true);
  -- Rows made twice by older clients stay as they are: the lowest is the one kept up to date.
  SELECT s.id INTO row_id FROM stk_stocks.stock s
  WHERE s.id_stock = warehouse AND s.id_ii = line.id_ii AND s.id_ral = line.id_ral ORDER BY s.id LIMIT 1 FOR UPDATE;
  IF row_id IS NULL THEN
    INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price, job_price, gds_price)
      VALUES (warehouse, line.id_ii, line.id_ral, line.done, n, nj, ng);
  ELSE
    UPDATE stk_stocks.stock SET count = count + line.done WHERE id = row_id;
  END IF;
  UPDATE stk_stocks.stock SET price = n, job_price = nj, gds_price = ng
    WHERE id_ii = line.id_ii AND id_ral = line.id_ral;
  UPDATE cmn_inventory_items.inventory_items SET cost_price = n WHERE id = line.id_ii;
  UPDATE mnf_app.app_spec SET accept_stock = 2, id_stock_in = p_order, job_price = labour WHERE id = p_line;
  RETURN accounts_dep.smena__accept_line(p_line);
END
$$;

-- A new purchase request made for short stock: the employee, the delivery date as the client
-- writes it (dd.mm.yyyy), state 0 and the mark of a request made by the server.
CREATE FUNCTION stk_purchase.ins_purch_doc(p_person numeric, p_date text)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  SET datestyle = 'ISO, DMY'
  AS $$
DECLARE
  new_id integer;
BEGIN
  INSERT INTO stk_purchase.purchase_doc (id_person, d_in, state, is_ai)
    VALUES (public.kiv_finite(p_person, 'Исполнитель', 'заявка на закупку не создана'), nullif(btrim(coalesce(p_date, '')), '')::date, 0, 1)
    RETURNING id INTO new_id;
  RETURN new_id;
END
$$;

-- A new request line of the given request, product, paint, blank, quantity and prices. A surplus line,
-- which names the line it was made of, is made only by a shift save (mnf_app.make_surplus_line).
CREATE FUNCTION mnf_app.ins_app_spec(p_ii numeric, p_cnt numeric, p_doc numeric, p_ral numeric,
                                     p_gds numeric, p_price numeric, p_cost numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  new_id integer;
BEGIN
  PERFORM public.kiv_finite(n.value, n.field, 'строка не записана')
  FROM (VALUES (p_ii, 'Изделие'), (p_cnt, 'Кол-во'), (p_doc, 'Заявка'), (p_ral, 'Цвет'), (p_gds, 'Заготовка'),
               (p_price, 'Цена'), (p_cost, 'Себестоимость')) n(value, field);
  IF NOT EXISTS (SELECT 1 FROM mnf_app.app_doc WHERE id = p_doc) THEN
    RAISE EXCEPTION 'Заявка в производство № % не найдена', p_doc USING ERRCODE = 'foreign_key_violation';
  END IF;
  IF p_cnt IS NULL OR p_cnt <= 0 THEN
    RAISE EXCEPTION 'Количество должно быть больше нуля: %', p_cnt USING ERRCODE = 'check_violation';
  END IF;
  INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, id_ral, id_gds, price, cost_price, master_id)
    VALUES (p_doc, p_ii, p_cnt, coalesce(p_ral, 0), coalesce(p_gds, 0), coalesce(p_price, 0), coalesce(p_cost, 0), 0)
    RETURNING id INTO new_id;
  RETURN new_id;
END
$$;

-- Tables the clean-up may empty: the production data. Reference data never goes with them.
CREATE FUNCTION public.kiv_is_production_table(p_table regclass)
  RETURNS boolean
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT n.nspname IN ('mnf_app', 'stk_stocks', 'stk_purchase')
         OR (n.nspname, c.relname) IN (('mnf_proc_tech', 'tp_operation'), ('accounts_dep', 'smena'),
                                       ('accounts_dep', 'smena_gds_use'), ('accounts_dep', 'smena_write_off'),
                                       ('accounts_dep', 'smena_surplus'),
                                       ('accounts_dep', 'person_temp'),
                                       ('accounts_dep', 'h_tabel'))
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE c.oid = p_table
$$;

-- Empties every table of one production schema (mnf_app, stk_stocks or stk_purchase) in one
-- statement, together with the production tables of other schemas that refer to them; refuses
-- when a reference from other data would be emptied too. Administrators only.
CREATE FUNCTION public.truncate_tables(p_schema text)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  SET client_min_messages = warning
  AS $$
DECLARE
  tables text;
  table_count integer;
  outside regclass;
  holders text;
BEGIN
  IF NOT (pg_has_role(session_user, 'kiv_admin', 'MEMBER')
          OR (SELECT rolsuper FROM pg_roles WHERE rolname = session_user)) THEN
    RAISE EXCEPTION 'Очистка базы доступна только администратору' USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF p_schema IS NULL OR p_schema NOT IN ('mnf_app', 'stk_stocks', 'stk_purchase') THEN
    RAISE EXCEPTION 'Схему "%" очищать нельзя', p_schema USING ERRCODE = 'invalid_parameter_value';
  END IF;
  WITH RECURSIVE reached(rel) AS (
    SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname = p_schema AND c.relkind IN ('r', 'p')
    UNION
    SELECT con.conrelid FROM pg_constraint con JOIN reached r ON con.confrelid = r.rel
    WHERE con.contype = 'f'
  )
  SELECT rel::regclass INTO outside FROM reached WHERE NOT public.kiv_is_production_table(rel::regclass) LIMIT 1;
  IF outside IS NOT NULL THEN
    RAISE EXCEPTION 'Схему "%" очистить нельзя: на неё ссылается таблица %', p_schema, outside
      USING ERRCODE = 'foreign_key_violation';
  END IF;
  SELECT string_agg(format('%I.%I', n.nspname, c.relname), ', ' ORDER BY c.relname), count(*)
    INTO tables, table_count
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE n.nspname = p_schema AND c.relkind IN ('r', 'p');
  IF table_count > 0 THEN
    BEGIN
      EXECUTE 'TRUNCATE TABLE ' || tables || ' CASCADE';
    EXCEPTION WHEN lock_not_available THEN
      -- A session that stays in a transaction over these tables (a reader's too) holds the clean-up
      -- off: the administrator ends it and tries again.
      SELECT string_agg(DISTINCT l.pid::text, ', ') INTO holders
      FROM pg_locks l
      WHERE l.granted AND l.pid <> pg_backend_pid() AND l.locktype = 'relation'
        AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())
        AND public.kiv_is_production_table(l.relation);
      RAISE EXCEPTION 'Таблицы схемы "%" заняты другими сеансами (%)', p_schema, coalesce(holders, '?')
        USING ERRCODE = 'lock_not_available',
              HINT = 'Сеанс завершает SELECT kiv_end_session(номер сеанса); затем повторите.';
    END;
  END IF;
  RETURN table_count;
END
$$;

-- The moment a build stamp names (yyyymmdd and seconds since midnight); a stamp that is no day of the
-- calendar or no second of a day is refused in words.
CREATE FUNCTION public.kiv_build_stamp_moment(p_d integer, p_t integer)
  RETURNS timestamp
  LANGUAGE plpgsql IMMUTABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF p_d BETWEEN 19000101 AND 99991231 AND p_t BETWEEN 0 AND 86399 THEN
    RETURN make_date(p_d / 10000, p_d / 100 % 100, p_d % 100) + make_interval(secs => p_t);
  END IF;
  RAISE EXCEPTION 'Неверная метка сборки: %.%', p_d, p_t USING ERRCODE = 'invalid_parameter_value';
EXCEPTION WHEN datetime_field_overflow THEN
  RAISE EXCEPTION 'Неверная метка сборки: %.% (такого дня нет)', p_d, p_t USING ERRCODE = 'invalid_parameter_value';
END
$$;

-- Writes stamp (p_d, p_t) into ver with the given rule (public.raise_build_stamp, set_build_stamp) and
-- notes who, when and from where in ver_log. Never waits: when another session has the row (or the
-- empty table) in hand it answers null and writes nothing; false when the rule kept the stamp.
CREATE FUNCTION public.kiv_write_build_stamp(p_d integer, p_t integer, p_back boolean)
  RETURNS boolean
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  n integer;
BEGIN
  BEGIN
    PERFORM 1 FROM public.ver FOR UPDATE NOWAIT;
    IF NOT FOUND THEN
      LOCK TABLE public.ver IN SHARE ROW EXCLUSIVE MODE NOWAIT;
      INSERT INTO public.ver (d, t) VALUES (p_d, p_t);
    ELSE
      UPDATE public.ver SET d = p_d, t = p_t WHERE p_back OR (d, t) < (p_d, p_t);
      GET DIAGNOSTICS n = ROW_COUNT;
      IF n = 0 THEN
        RETURN false;
      END IF;
    END IF;
  EXCEPTION WHEN lock_not_available OR serialization_failure THEN
    RETURN NULL;
  END;
  INSERT INTO public.ver_log (d, t, s_login, d_raised, s_from, b_back)
    VALUES (p_d, p_t, session_user, now(), inet_client_addr(), p_back);
  RETURN true;
END
$$;

-- A newer client's build stamp, raised by a login that rolls out builds (the administrators): the
-- stamp only rises, never past the server's clock, and the delimiter is left alone. Answers whether it
-- wrote; a stamp another session has in hand is left to it at once. A newer client of any other login
-- works on with the older stamp, so no working login can turn the others away. The time zone is the
-- server's as it was when the database was made: a session's own cannot move the clock.
CREATE FUNCTION public.raise_build_stamp(p_d integer, p_t integer)
  RETURNS boolean
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  SET TimeZone FROM CURRENT
  AS $$
BEGIN
  IF public.kiv_build_stamp_moment(p_d, p_t) > localtimestamp THEN
    RETURN false;
  END IF;
  RETURN coalesce(public.kiv_write_build_stamp(p_d, p_t, false), false);
END
$$;

-- The administrator's way back from a stamp raised too far: sets the stamp to that of a build in use,
-- lower or higher but not past the server's clock, and notes it. No superuser is needed for it.
CREATE FUNCTION public.set_build_stamp(p_d integer, p_t integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  SET TimeZone FROM CURRENT
  AS $$
DECLARE
  holders text;
BEGIN
  IF public.kiv_build_stamp_moment(p_d, p_t) > localtimestamp THEN
    RAISE EXCEPTION 'Метка сборки %.% позже часов сервера (%)', p_d, p_t,
      to_char(localtimestamp, 'YYYYMMDD HH24:MI:SS') USING ERRCODE = 'invalid_parameter_value';
  END IF;
  IF public.kiv_write_build_stamp(p_d, p_t, true) IS NULL THEN
    SELECT string_agg(DISTINCT l.pid::text, ', ') INTO holders
    FROM pg_locks l
    WHERE l.granted AND l.pid <> pg_backend_pid()
      -- Every copy of the database has ver under the same number: only this one's holders count.
      AND ((l.locktype = 'relation' AND l.relation = 'public.ver'::regclass
            AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())
            AND l.mode NOT IN ('AccessShareLock', 'RowShareLock'))
           OR (l.locktype = 'transactionid' AND l.mode = 'ExclusiveLock'
               AND l.transactionid IN (SELECT v.xmax FROM public.ver v)));
    RAISE EXCEPTION 'Метку сборки держит незавершённая транзакция другого сеанса (%)', coalesce(holders, '?')
      USING ERRCODE = 'lock_not_available',
            HINT = 'Сеанс завершает SELECT kiv_end_session(номер сеанса); затем повторите.';
  END IF;
END
$$;

-- Ends a session of one of the program's logins (a member of its groups or a sign-in login, never a
-- superuser) in this database: the administrator's way to free what a session left open holds (the
-- clean-up's tables, the stamp) without the superuser. Answers whether it ended one. Sessions of other
-- databases and other programs on the server are not its business.
CREATE FUNCTION public.kiv_end_session(p_pid integer)
  RETURNS boolean
  LANGUAGE sql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT coalesce((
    SELECT pg_terminate_backend(a.pid)
    FROM pg_stat_activity a JOIN pg_roles r ON r.oid = a.usesysid
    WHERE a.pid = p_pid AND a.datname = current_database() AND NOT r.rolsuper
      AND (pg_has_role(r.oid, 'kiv_read', 'MEMBER') OR pg_has_role(r.oid, 'kiv_signin', 'MEMBER'))), false)
$$;
