-- Triggers: the movement log of stock, rows that go with the rows they belong to, and the rules of
-- accepted rows.

-- One log row per change of a stock row's quantity: the signed change and the balance of the
-- item in the warehouse afterwards, with the login and the time. A row moved to another warehouse or
-- item leaves the one and arrives in the other: two log rows, so that the log of each adds up to its
-- stock. Changes of one item are logged one transaction at a time, under the lock the client's stock
-- operations take first (public.kiv_lock_stock_item, items in ascending order): the balance is
-- read after the lock, so it holds every change committed before, and the log's rows of a warehouse
-- and item add up in the order of their ids.
CREATE FUNCTION stk_stocks.log_stock_move() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  move record;
  items integer[] := ARRAY[OLD.id_ii, NEW.id_ii];
  -- Named by the document's function (public.kiv_stock_document); none only for the superuser's own
  -- statements, which stock_only_by_document lets through.
  doc text := coalesce(nullif(current_setting('kiv.stock_document', true), ''), 'script:0');
BEGIN
  IF TG_OP = 'UPDATE' AND OLD.count = NEW.count AND OLD.id_stock = NEW.id_stock AND OLD.id_ii = NEW.id_ii THEN
    RETURN NULL;
  END IF;
  PERFORM public.kiv_lock_stock_item(least(items[1], items[2]));
  PERFORM public.kiv_lock_stock_item(greatest(items[1], items[2]));
  FOR move IN
    SELECT m.warehouse, m.item, m.change FROM (
      SELECT OLD.id_stock AS warehouse, OLD.id_ii AS item, -OLD.count AS change, 1 AS step
      WHERE TG_OP = 'DELETE'
         OR (TG_OP = 'UPDATE' AND (OLD.id_stock <> NEW.id_stock OR OLD.id_ii <> NEW.id_ii))
      UNION ALL
      SELECT NEW.id_stock, NEW.id_ii, NEW.count, 2
      WHERE TG_OP = 'INSERT'
         OR (TG_OP = 'UPDATE' AND (OLD.id_stock <> NEW.id_stock OR OLD.id_ii <> NEW.id_ii))
      UNION ALL
      SELECT NEW.id_stock, NEW.id_ii, NEW.count - OLD.count, 1
      WHERE TG_OP = 'UPDATE' AND OLD.id_stock = NEW.id_stock AND OLD.id_ii = NEW.id_ii
    ) m
    WHERE m.change <> 0
    ORDER BY m.step
  LOOP
    INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user, doc_kind, id_doc)
      VALUES (move.warehouse, move.item, move.change,
              coalesce((SELECT sum(s.count) FROM stk_stocks.stock s
                        WHERE s.id_stock = move.warehouse AND s.id_ii = move.item), 0),
              now(), session_user, split_part(doc, ':', 1), split_part(doc, ':', 2)::integer);
  END LOOP;
  RETURN NULL;
END
$$;

CREATE TRIGGER stock_move_log
  AFTER INSERT OR DELETE OR UPDATE OF count, id_stock, id_ii ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.log_stock_move();

-- A stock row (its count, reserve, prices, where and what it is) changes only inside the function of a
-- document that names itself first: a login's own statement never, whatever its rights, and an owner's
-- function that named no document is refused too, so that every log row says what moved the stock. The
-- superuser's scripts (the demo data) go as they are.
CREATE FUNCTION stk_stocks.stock_only_by_document() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF public.kiv_login_writes(TG_RELID)
     OR (coalesce(current_setting('kiv.stock_document', true), '') = ''
         AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user)) THEN
    PERFORM public.kiv_refuse('stock_only_by_document',
      'Остатки склада меняются только документом: приходом, перемещением, отпуском, отгрузкой, '
      'оприходованием или списанием. Изменение не записано.');
  END IF;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE TRIGGER a1_stock_only_by_document
  BEFORE INSERT OR UPDATE OR DELETE ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_only_by_document();

-- accounts_dep.person follows cmn_contractor.person.
CREATE FUNCTION cmn_contractor.person_mirror() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    DELETE FROM accounts_dep.person WHERE id = OLD.id;
    RETURN NULL;
  END IF;
  IF TG_OP = 'UPDATE' AND NEW.id <> OLD.id THEN
    DELETE FROM accounts_dep.person WHERE id = OLD.id;
  END IF;
  INSERT INTO accounts_dep.person (id, fio, b_employee) VALUES (NEW.id, NEW.s_caption, NEW.b_employee)
    ON CONFLICT (id) DO UPDATE SET fio = EXCLUDED.fio, b_employee = EXCLUDED.b_employee;
  RETURN NULL;
END
$$;

CREATE TRIGGER person_mirror
  AFTER INSERT OR UPDATE OR DELETE ON cmn_contractor.person
  FOR EACH ROW EXECUTE FUNCTION cmn_contractor.person_mirror();

-- A shift record takes its materials and its brigade list with it.
CREATE FUNCTION accounts_dep.smena_delete_children() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  DELETE FROM accounts_dep.smena_gds_use WHERE id_smena = OLD.id;
  DELETE FROM accounts_dep.person_temp WHERE id_smena = OLD.id;
  RETURN NULL;
END
$$;

CREATE TRIGGER smena_delete_children
  AFTER DELETE ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_delete_children();

-- What a record's insert wrote off is a material use of the record, written off already: one row for each
-- of its materials, the sum of what it took (b_taken), so the materials dialog counts it as used and the
-- acceptance passes over it. Every writer of the write-off writes it (accounts_dep.smena_taken_use); at the
-- commit a record whose use differs from its write-off is refused, whichever function left it so. (The
-- superuser's own statements, a test's set-up or a repair by hand, pass.)
CREATE FUNCTION accounts_dep.smena_write_off_used() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  record_id integer := CASE WHEN TG_OP = 'DELETE' THEN OLD.id_smena ELSE NEW.id_smena END;
  item integer;
BEGIN
  IF (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = session_user) THEN
    RETURN NULL;
  END IF;
  SELECT coalesce(w.i, u.i) INTO item
  FROM (SELECT x.id_item::integer AS i, sum(x.qty) AS qty FROM accounts_dep.smena_write_off x
        WHERE x.id_smena = record_id GROUP BY x.id_item) w
  FULL JOIN (SELECT g.id_gds_use::integer AS i, sum(g.f_qty_use)::numeric AS qty FROM accounts_dep.smena_gds_use g
             WHERE g.id_smena = record_id AND g.b_taken GROUP BY g.id_gds_use) u ON u.i = w.i
  WHERE abs(coalesce(w.qty, 0) - coalesce(u.qty, 0)) > 0.0000005
    AND EXISTS (SELECT 1 FROM accounts_dep.smena s WHERE s.id = record_id)
  LIMIT 1;
  IF item IS NOT NULL THEN
    RAISE EXCEPTION 'Расход ТМЦ № % записи журнала смен № % не совпадает со списанным при её вводе: ничего не записано.',
      item, record_id USING ERRCODE = 'KV001';
  END IF;
  RETURN NULL;
END
$$;

CREATE CONSTRAINT TRIGGER smena_write_off_used
  AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.smena_write_off
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_write_off_used();

-- A shift record that wrote stock off or counted pieces on a surplus line goes only through the journal's
-- delete or its line's clearing (accounts_dep.shift_record_delete, mnf_app.clear_line_work), which give that
-- back and close the surplus line first: a delete of it by any other statement would leave the stock and
-- the counters short, and is refused.
CREATE FUNCTION accounts_dep.smena_closed_first() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM accounts_dep.smena_write_off w WHERE w.id_smena = OLD.id)
     OR EXISTS (SELECT 1 FROM accounts_dep.smena_surplus x WHERE x.id_smena = OLD.id) THEN
    RAISE EXCEPTION 'Запись журнала смен № % удаляется только из журнала или очисткой работ её строки: они возвращают '
                    'списанное ею и снимают учтённые ею изделия.', OLD.id USING ERRCODE = 'KV001';
  END IF;
  RETURN OLD;
END
$$;

CREATE TRIGGER smena_closed_first
  BEFORE DELETE ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_closed_first();

-- A record names as its surplus line only a line made of its own line (id_surplus_of): pieces counted on
-- any other line would come off that line with the record's delete. (Rows are written only by the
-- owner's save and the brigade's split, which insert them.)
CREATE FUNCTION accounts_dep.smena_surplus_of_its_line() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM accounts_dep.smena s JOIN mnf_app.app_spec l ON l.id_surplus_of = s.id_doc_item
                 WHERE s.id = NEW.id_smena AND l.id = NEW.id_line) THEN
    RAISE EXCEPTION 'Строка заявки № % не сделана из изделий строки записи журнала смен № % сверх потребности.',
      NEW.id_line, NEW.id_smena USING ERRCODE = 'KV001';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER smena_surplus_of_its_line
  BEFORE INSERT ON accounts_dep.smena_surplus
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_surplus_of_its_line();

-- A surplus line is made by a record's save and goes with the last record that counts pieces on it: at the
-- commit, a surplus line no record names is refused, whoever made or left it (it would hold its issue for
-- no work, and no delete would ever close it).
CREATE FUNCTION mnf_app.surplus_line_named() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line integer;
BEGIN
  IF TG_TABLE_NAME = 'app_spec' THEN
    line := NEW.id;
  ELSE
    line := OLD.id_line;
  END IF;
  IF EXISTS (SELECT 1 FROM mnf_app.app_spec l WHERE l.id = line AND l.id_surplus_of IS NOT NULL)
     AND NOT EXISTS (SELECT 1 FROM accounts_dep.smena_surplus x WHERE x.id_line = line) THEN
    RAISE EXCEPTION 'Строка заявки № % сделана из изделий сверх потребности, но ни одна запись журнала смен их на '
                    'ней не засчитывает: такую строку делает и закрывает только запись журнала смен.', line
      USING ERRCODE = 'KV001';
  END IF;
  RETURN NULL;
END
$$;

CREATE CONSTRAINT TRIGGER app_spec_surplus_named
  AFTER INSERT OR UPDATE OF id_surplus_of ON mnf_app.app_spec
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW WHEN (NEW.id_surplus_of IS NOT NULL)
  EXECUTE FUNCTION mnf_app.surplus_line_named();
CREATE CONSTRAINT TRIGGER smena_surplus_named
  AFTER DELETE OR UPDATE OF id_line ON accounts_dep.smena_surplus
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION mnf_app.surplus_line_named();

-- An accepted shift record has written its materials off the stock, and a record of a line posted
-- into finished goods is counted in that receipt: neither may go, nor an accepted one be changed in
-- what the stock and the line's counters were taken from. The refusals are Russian with SQLSTATE
-- KV001, which the client shows as they stand.
CREATE FUNCTION accounts_dep.smena_keep_accepted() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    IF OLD.ok = 'ok' THEN
      RAISE EXCEPTION 'Запись журнала смен № % принята: удалить её нельзя.', OLD.id USING ERRCODE = 'KV001';
    END IF;
    IF EXISTS (SELECT 1 FROM mnf_app.app_spec WHERE id = OLD.id_doc_item AND accept_stock = 2) THEN
      RAISE EXCEPTION 'Продукция по записи журнала смен № % уже оприходована на склад: удалить запись нельзя.',
        OLD.id USING ERRCODE = 'KV001';
    END IF;
    -- Its pieces beyond the line's need were counted on a surplus line since posted: they are in stock.
    IF EXISTS (SELECT 1 FROM accounts_dep.smena_surplus x JOIN mnf_app.app_spec l ON l.id = x.id_line
               WHERE x.id_smena = OLD.id AND l.accept_stock = 2) THEN
      RAISE EXCEPTION 'Излишек по записи журнала смен № % уже оприходован на склад: удалить запись нельзя.',
        OLD.id USING ERRCODE = 'KV001';
    END IF;
    RETURN OLD;
  END IF;
  -- A login's own statement (the trigger's argument 'whole') keeps every column of it: its worker, day and
  -- hours are the timesheet's and the piecework's the master accepted.
  IF OLD.ok = 'ok' AND ((TG_NARGS > 0 AND NEW IS DISTINCT FROM OLD)
                        OR (NEW.ok, NEW.kol_vo, NEW.brak, NEW.id_doc_item, NEW.o_id, NEW.i_id)
                           IS DISTINCT FROM (OLD.ok, OLD.kol_vo, OLD.brak, OLD.id_doc_item, OLD.o_id, OLD.i_id)) THEN
    RAISE EXCEPTION 'Запись журнала смен № % принята: изменить её нельзя.', OLD.id USING ERRCODE = 'KV001';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER smena_keep_accepted
  BEFORE DELETE OR UPDATE ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_keep_accepted();
CREATE TRIGGER smena_keep_accepted_whole
  BEFORE UPDATE ON accounts_dep.smena
  FOR EACH ROW WHEN (OLD.ok = 'ok' AND public.kiv_login_writes('accounts_dep.smena'))
  EXECUTE FUNCTION accounts_dep.smena_keep_accepted('whole');

-- A record is marked accepted only by the acceptance, which writes its materials off: the mark is set
-- under the owner's rights of the acceptance's functions, never by a login's own statement. (Not run
-- with the owner's rights itself, so that current_user is the one who wrote.)
CREATE FUNCTION accounts_dep.smena_accept_only_by_acceptance() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF NEW.ok = 'ok' AND (TG_OP = 'INSERT' OR OLD.ok IS DISTINCT FROM 'ok')
     AND current_user <> (SELECT pg_get_userbyid(c.relowner) FROM pg_class c WHERE c.oid = TG_RELID)
     AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user) THEN
    RAISE EXCEPTION 'Запись журнала смен № % принимает только приёмка мастера, которая списывает её расход ТМЦ.',
      NEW.id USING ERRCODE = 'KV001';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER smena_accept_only_by_acceptance
  BEFORE INSERT OR UPDATE OF ok ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_accept_only_by_acceptance();

-- A line is marked posted only by the posting (stk_stocks.post_line, under the owner), which accepts its
-- records with it, and a posted line stays posted in its order: no login's own statement sets the mark,
-- takes it back or moves it. A line short again (a delete of a record opened a step again, or took pieces
-- off its count) has lost its mark for posting and the labour cost fixed with it: it is marked again once
-- finished.
-- (Not run with the owner's rights itself, so that current_user is the one who wrote.)
CREATE FUNCTION mnf_app.app_spec_posted_only_by_posting() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF (NEW.accept_stock = 2 OR (TG_OP = 'UPDATE' AND OLD.accept_stock = 2))
     AND (TG_OP = 'INSERT' OR (NEW.accept_stock, NEW.id_stock_in) IS DISTINCT FROM (OLD.accept_stock, OLD.id_stock_in))
     AND current_user <> (SELECT pg_get_userbyid(c.relowner) FROM pg_class c WHERE c.oid = TG_RELID)
     AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user) THEN
    RAISE EXCEPTION 'Строку заявки № % отмечает оприходованной только оприходование готовой продукции, и отметку не снять.',
      NEW.id USING ERRCODE = 'KV001';
  END IF;
  -- Posted, its quantities are in the stock and the receipt line: it keeps them, and is never back in
  -- production (its shipment moves it on, 3 to 5).
  IF TG_OP = 'UPDATE' AND OLD.accept_stock = 2
     AND (NEW.state < 3 OR (NEW.cnt, NEW.done) IS DISTINCT FROM (OLD.cnt, OLD.done))
     AND current_user <> (SELECT pg_get_userbyid(c.relowner) FROM pg_class c WHERE c.oid = TG_RELID)
     AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user) THEN
    RAISE EXCEPTION 'Строка заявки № % оприходована на склад: её состояние и количества изменить нельзя.',
      NEW.id USING ERRCODE = 'KV001';
  END IF;
  -- A line short again keeps no mark for posting: the function that made it short takes the mark off
  -- (mnf_app.recount_line, mnf_app.clear_line_work).
  IF TG_OP = 'UPDATE' AND NEW.accept_stock = 1
     AND ((OLD.state >= 3 AND NEW.state < 3) OR (NEW.done < OLD.done AND NEW.done < NEW.cnt)) THEN
    RAISE EXCEPTION 'Строка заявки № % отмечена к оприходованию, а изготовленного по ней стало меньше: сначала снимите '
                    'отметку.', NEW.id USING ERRCODE = 'KV001';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER app_spec_posted_only_by_posting
  BEFORE INSERT OR UPDATE OF accept_stock, id_stock_in, state, cnt, done ON mnf_app.app_spec
  FOR EACH ROW EXECUTE FUNCTION mnf_app.app_spec_posted_only_by_posting();

-- A line's stage is its work's, and no login's own statement moves it: "Склад" is the reservation's and the
-- supply requests' (mnf_app.reserve_line, mnf_app.line_awaits_supply), "Пр-во" the release's
-- (mnf_app.release_issue_line), "Готово" and the way back the shift journal's functions, "Отгрузка" and
-- "Отгружено" the shipment's (stk_stocks.shipment_line_add, _ship). Its product, colour, request and counters no login updates at all
-- (db/schema/90-grants.sql), and a line in production or beyond is not deleted by a login's statement.
-- (Not run with the owner's rights itself, so that current_user is the one who wrote.)
CREATE FUNCTION mnf_app.app_spec_stage_by_its_work() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  names constant text[] := ARRAY['Оформление', 'Склад', 'Пр-во', 'Готово', 'Отгрузка', 'Отгружено'];
BEGIN
  IF TG_OP = 'DELETE' THEN
    IF OLD.state >= 2 OR OLD.accept_stock = 2 THEN
      RAISE EXCEPTION 'Строка заявки № % уже в производстве или изготовлена: удалить её нельзя.', OLD.id
        USING ERRCODE = 'KV001';
    END IF;
    RETURN OLD;
  END IF;
  -- A login's own statement proves nothing by the rows it might have written itself.
  IF NEW.state = OLD.state THEN
    RETURN NEW;
  END IF;
  RAISE EXCEPTION 'Строка заявки № % в состоянии «%» не переводится в «%» вручную: состояние строки меняют отпуск в '
                  'производство, записи журнала смен и отгрузка.',
    OLD.id, coalesce(names[OLD.state::integer + 1], OLD.state::text), coalesce(names[NEW.state::integer + 1], NEW.state::text)
    USING ERRCODE = 'KV001';
END
$$;

CREATE TRIGGER app_spec_stage_by_its_work
  BEFORE UPDATE OF state OR DELETE ON mnf_app.app_spec
  FOR EACH ROW WHEN (public.kiv_login_writes('mnf_app.app_spec'))
  EXECUTE FUNCTION mnf_app.app_spec_stage_by_its_work();

-- A surplus line's origin is named only by the shift save's excess (mnf_app.make_surplus_line, under the
-- owner), as the line saved: the origin's records draw what the surplus line holds, so a login's own statement
-- pointing a line at another would hand that line's reserve to the other's records.
CREATE FUNCTION mnf_app.app_spec_surplus_only_by_save() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF (TG_OP = 'INSERT' AND NEW.id_surplus_of IS NOT NULL)
     OR (TG_OP = 'UPDATE' AND NEW.id_surplus_of IS DISTINCT FROM OLD.id_surplus_of) THEN
    RAISE EXCEPTION 'Строку заявки № % нельзя отметить излишком другой строки: это делает только запись журнала смен '
                    'сверх потребности.',
      NEW.id USING ERRCODE = 'KV001';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER app_spec_surplus_only_by_save
  BEFORE INSERT OR UPDATE OF id_surplus_of ON mnf_app.app_spec
  FOR EACH ROW WHEN (public.kiv_login_writes('mnf_app.app_spec'))
  EXECUTE FUNCTION mnf_app.app_spec_surplus_only_by_save();

-- The materials of a record go and change with the record while it is open. The record is locked
-- against its acceptance, which locks it first; a record deleted meanwhile takes no new materials.
-- Materials going with their deleted record find it gone and pass.
CREATE FUNCTION accounts_dep.smena_gds_use_keep_accepted() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  record_id integer := CASE WHEN TG_OP = 'DELETE' THEN OLD.id_smena ELSE NEW.id_smena END;
  state text;
BEGIN
  SELECT ok INTO state FROM accounts_dep.smena WHERE id = record_id FOR SHARE;
  IF state = 'ok' THEN
    RAISE EXCEPTION 'Запись журнала смен № % принята: её расход ТМЦ изменить нельзя.', record_id
      USING ERRCODE = 'KV001';
  END IF;
  IF state IS NULL AND TG_OP <> 'DELETE' THEN
    RAISE EXCEPTION 'Запись журнала смен № % удалена другим пользователем.', record_id
      USING ERRCODE = 'foreign_key_violation';
  END IF;
  IF TG_OP = 'UPDATE' AND NEW.id_smena <> OLD.id_smena THEN
    RAISE EXCEPTION 'Расход ТМЦ нельзя перенести на другую запись журнала смен.' USING ERRCODE = 'KV001';
  END IF;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE TRIGGER smena_gds_use_keep_accepted
  BEFORE INSERT OR UPDATE OR DELETE ON accounts_dep.smena_gds_use
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_gds_use_keep_accepted();

-- A material use written off (a stock row named, by the acceptance or the record's insert) is the
-- owner's to write: a login's own statement naming a stock row would have the acceptance pass over a use
-- nothing wrote off, and one dropping or changing a written-off use would have it offered and written
-- off again. (Not run with the owner's rights itself, so that current_user is the one who wrote.)
CREATE FUNCTION accounts_dep.smena_gds_use_written_off() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF TG_OP <> 'INSERT' AND (coalesce(OLD.id_cons_use, 0) <> 0 OR OLD.b_taken) THEN
    RAISE EXCEPTION 'Расход ТМЦ записи журнала смен № % уже списан со склада: изменить или удалить его нельзя.',
      OLD.id_smena USING ERRCODE = 'KV001';
  END IF;
  IF TG_OP <> 'DELETE' AND (coalesce(NEW.id_cons_use, 0) <> 0 OR NEW.b_taken) THEN
    RAISE EXCEPTION 'Расход ТМЦ записи журнала смен № % как уже списанный записать нельзя: со склада его '
                    'списывает приёмка мастера.', NEW.id_smena USING ERRCODE = 'KV001';
  END IF;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE TRIGGER smena_gds_use_written_off
  BEFORE INSERT OR UPDATE OR DELETE ON accounts_dep.smena_gds_use
  FOR EACH ROW WHEN (public.kiv_login_writes('accounts_dep.smena_gds_use'))
  EXECUTE FUNCTION accounts_dep.smena_gds_use_written_off();

-- The clean-up truncates the shift journal by itself; its materials go with it.
CREATE FUNCTION accounts_dep.smena_truncate_children() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  TRUNCATE accounts_dep.smena_gds_use;
  -- (Deleted, not truncated: the clean-up truncates it in the journal's statement, by its key to the lines.)
  DELETE FROM accounts_dep.smena_write_off;
  DELETE FROM accounts_dep.smena_surplus;
  RETURN NULL;
END
$$;

CREATE TRIGGER smena_truncate_children
  AFTER TRUNCATE ON accounts_dep.smena
  FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.smena_truncate_children();

-- The shipment counter of a request, product and colour goes with its last line, so that a line
-- entered again later starts one counter, not a second one; a line deleted before it takes what it ordered
-- off the counter.
CREATE FUNCTION mnf_app.app_spec_drop_ship_counter() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  DELETE FROM mnf_app.app_spec_ship ash
  WHERE ash.id_app_doc = OLD.id_app_doc AND ash.id_ii = OLD.id_ii AND ash.id_ral = OLD.id_ral
    AND NOT EXISTS (SELECT 1 FROM mnf_app.app_spec as1
                    WHERE as1.id_app_doc = OLD.id_app_doc AND as1.id_ii = OLD.id_ii AND as1.id_ral = OLD.id_ral);
  -- While lines of it stay, the counter no longer orders what the deleted line ordered (a surplus line's
  -- pieces were never ordered).
  IF OLD.id_surplus_of IS NULL THEN
    UPDATE mnf_app.app_spec_ship ash SET cnt = ash.cnt - OLD.cnt
    WHERE ash.id_app_doc = OLD.id_app_doc AND ash.id_ii = OLD.id_ii AND ash.id_ral = OLD.id_ral;
  END IF;
  RETURN NULL;
END
$$;

CREATE TRIGGER app_spec_drop_ship_counter
  AFTER DELETE ON mnf_app.app_spec
  FOR EACH ROW EXECUTE FUNCTION mnf_app.app_spec_drop_ship_counter();

-- A receipt line accepted into stock has added to it: it neither goes (nor with its order) nor
-- changes in any column. A line is written only into an order that is there, and the order is kept while the line's
-- transaction runs.
CREATE FUNCTION stk_stocks.spec_in_keep_accepted() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF NOT OLD.accept THEN
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
  END IF;
  IF TG_OP = 'DELETE' THEN
    RAISE EXCEPTION 'Строка приходного ордера № % принята на склад: удалить её нельзя.', OLD.id
      USING ERRCODE = 'KV001';
  END IF;
  -- Every column: its request line or purchase line moved elsewhere would have another line counted as
  -- received.
  IF NEW IS DISTINCT FROM OLD THEN
    RAISE EXCEPTION 'Строка приходного ордера № % принята на склад: изменить её нельзя.', OLD.id
      USING ERRCODE = 'KV001';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER spec_in_keep_accepted
  BEFORE UPDATE OR DELETE ON stk_stocks.spec_in
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.spec_in_keep_accepted();

-- A receipt line of a request line's finished goods is written by the posting alone (stk_stocks.post_line,
-- under the owner), with the stock it brings: a login's own line naming a request line would stand for
-- goods that never entered the stock. (Not run with the owner's rights itself, so that current_user is
-- the one who wrote.)
CREATE FUNCTION stk_stocks.spec_in_posted_only_by_posting() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF coalesce(NEW.id_app_spec, 0) <> 0
     AND (TG_OP = 'INSERT' OR NEW.id_app_spec IS DISTINCT FROM OLD.id_app_spec) THEN
    RAISE EXCEPTION 'Приход готовой продукции строки заявки № % записать нельзя: его записывает только её оприходование.',
      NEW.id_app_spec USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER spec_in_posted_only_by_posting
  BEFORE INSERT OR UPDATE OF id_app_spec ON stk_stocks.spec_in
  FOR EACH ROW WHEN (public.kiv_login_writes('stk_stocks.spec_in'))
  EXECUTE FUNCTION stk_stocks.spec_in_posted_only_by_posting();

CREATE TRIGGER spec_in_require_order
  BEFORE INSERT OR UPDATE OF id_stock_in ON stk_stocks.spec_in
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'stk_stocks.stock_in', 'id_stock_in', 'Приходный ордер № %s удалён другим пользователем.');

-- An issue line holds a reserve for its request line: the line stays while an issue line names it,
-- and an issue line names only a line that is there (kept while the issue's transaction runs).
CREATE FUNCTION mnf_app.app_spec_keep_issued() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out WHERE id_app_spec = OLD.id) THEN
    RAISE EXCEPTION 'По строке заявки № % уже отпущены ТМЦ: удалить её нельзя.', OLD.id USING ERRCODE = 'KV001';
  END IF;
  RETURN OLD;
END
$$;

CREATE TRIGGER app_spec_keep_issued
  BEFORE DELETE ON mnf_app.app_spec
  FOR EACH ROW EXECUTE FUNCTION mnf_app.app_spec_keep_issued();

CREATE TRIGGER spec_out_require_line
  BEFORE INSERT OR UPDATE OF id_app_spec ON stk_stocks.spec_out
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'mnf_app.app_spec', 'id_app_spec', 'Строка заявки № %s удалена другим пользователем.');

-- A worker's day holds at most 24 hours: his shift records' hours and his hourly work of the day
-- together. Every writer of either takes the month's timesheet lock after its change (the cell's
-- writer takes it); taking it here, after the row's keys were checked as the cell's writer would, orders
-- the writers of a day without a new order of locks, and each sums what the others committed.
CREATE FUNCTION accounts_dep.worker_day_within_24() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  worker integer;
  day date;
  hours integer;
  total integer;
BEGIN
  IF TG_TABLE_NAME = 'smena' THEN
    worker := NEW.w_id;
    day := NEW.data;
    hours := NEW.time;
    IF TG_OP = 'UPDATE' AND (NEW.w_id, NEW.data) IS NOT DISTINCT FROM (OLD.w_id, OLD.data) AND NEW.time <= OLD.time THEN
      RETURN NULL;
    END IF;
  ELSE
    worker := NEW.id_p;
    day := NEW.d_date;
    hours := NEW.cnt;
    IF TG_OP = 'UPDATE' AND (NEW.id_p, NEW.d_date) IS NOT DISTINCT FROM (OLD.id_p, OLD.d_date) AND NEW.cnt <= OLD.cnt THEN
      RETURN NULL;
    END IF;
  END IF;
  IF worker IS NULL OR day IS NULL OR coalesce(hours, 0) <= 0 THEN
    RETURN NULL;
  END IF;
  PERFORM public.kiv_lock_timesheet_month(extract(year FROM day)::integer, extract(month FROM day)::integer);
  total := accounts_dep.worker_day_hours(worker, day);
  IF total > 24 THEN
    RAISE EXCEPTION 'У работника за % уже записано % ч: с этими % ч получится % ч, больше 24 часов в сутках. Запись не сохранена.',
      to_char(day, 'DD.MM.YYYY'), total - hours, hours, total USING ERRCODE = 'KV001';
  END IF;
  RETURN NULL;
END
$$;

-- After the keys' checks (their triggers' names sort first).
CREATE TRIGGER smena_worker_day_within_24
  AFTER INSERT OR UPDATE OF time, w_id, data ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.worker_day_within_24();
CREATE TRIGGER fatigue_worker_day_within_24
  AFTER INSERT OR UPDATE OF cnt, id_p, d_date ON accounts_dep.fatigue
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.worker_day_within_24();

-- A shipment line (one naming a shipment request) is added, shipped and deleted by the shipment's functions
-- alone (stk_stocks.shipment_line_*, under the owner), with its reserve, its counter and the stages of its
-- request's lines: a login's own statement writing one would stand for goods reserved or shipped that never
-- were. (Not run with the owner's rights itself, so that current_user is the one who wrote.)
CREATE FUNCTION stk_stocks.spec_out_shipment_by_its_functions() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF (TG_OP <> 'DELETE' AND NEW.id_stock_out <> 0) OR (TG_OP <> 'INSERT' AND OLD.id_stock_out <> 0) THEN
    RAISE EXCEPTION 'Строки отгрузки добавляют, отгружают и удаляют только экраны отгрузки: строка не записана.'
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE TRIGGER spec_out_shipment_by_its_functions
  BEFORE INSERT OR UPDATE OR DELETE ON stk_stocks.spec_out
  FOR EACH ROW WHEN (public.kiv_login_writes('stk_stocks.spec_out'))
  EXECUTE FUNCTION stk_stocks.spec_out_shipment_by_its_functions();
