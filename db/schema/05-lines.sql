-- A request line's way from its insert into production, each step one owner's function that locks in the
-- house order (the items' stock, their rows, the request, the line, its issue lines), checks what the user saw
-- and writes everything or nothing: the reservation of its materials (with the split of a part of it), the
-- stage a supply request puts it at, and the release of its issue lines into production. And the one
-- definition of the shift records a line's counters and its posting count.

-- Whether a shift record counts: one hidden from the journal ('ta') is seen by no user, who can neither
-- accept nor delete it, so its pieces are on no route and in no posting.
CREATE FUNCTION accounts_dep.smena_counts(p_ok text)
  RETURNS boolean
  LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$ SELECT p_ok IS DISTINCT FROM 'ta' $$;

-- What a shift record counted on its own line's step: its pieces but those counted on a surplus line; nothing
-- for a record that does not count.
CREATE FUNCTION accounts_dep.record_counted(p_record integer)
  RETURNS numeric
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT CASE WHEN accounts_dep.smena_counts(s.ok)
              THEN s.kol_vo - coalesce((SELECT sum(x.qty) FROM accounts_dep.smena_surplus x WHERE x.id_smena = s.id), 0)
              ELSE 0 END
  FROM accounts_dep.smena s WHERE s.id = p_record
$$;

-- What the records that count made on a step (operation) of a line: what each counted on the line itself,
-- and the pieces records of that step of its origin counted on it as their surplus. The route's counter of
-- the step holds it; the posting takes in what the last step's made.
CREATE FUNCTION accounts_dep.step_made(p_line integer, p_operation integer)
  RETURNS numeric
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT coalesce((SELECT sum(accounts_dep.record_counted(s.id)) FROM accounts_dep.smena s
                   WHERE s.id_doc_item = p_line AND s.o_id = p_operation), 0)
       + coalesce((SELECT sum(x.qty) FROM accounts_dep.smena_surplus x JOIN accounts_dep.smena s ON s.id = x.id_smena
                   WHERE x.id_line = p_line AND s.o_id = p_operation AND accounts_dep.smena_counts(s.ok)), 0)
$$;

-- A line's quantity, given by a caller, checked before anything is locked: a number at the line's six places,
-- more than nothing at the documents' four. p_field names the box, p_undone what was not done.
CREATE FUNCTION mnf_app.line_quantity(p_qty numeric, p_field text, p_undone text)
  RETURNS numeric
  LANGUAGE plpgsql IMMUTABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  qty numeric;
BEGIN
  IF p_qty IS NULL THEN
    RAISE EXCEPTION 'Поле «%»: здесь нужно число изделий — %.', p_field, p_undone USING ERRCODE = 'KV001';
  END IF;
  qty := round(public.kiv_finite(p_qty, p_field, p_undone), 6);
  -- Said as the forms say it of a quantity typed, at the four places the documents keep.
  IF round(qty, 4) <= 0 THEN
    RAISE EXCEPTION '% должно быть больше нуля!', p_field USING ERRCODE = 'KV001';
  END IF;
  IF qty >= 1e22 THEN
    RAISE EXCEPTION 'Поле «%»: число % слишком велико — %.', p_field, public.kiv_quantity_text(qty), p_undone
      USING ERRCODE = 'KV001';
  END IF;
  RETURN qty;
END
$$;

-- The split of request line p_line: p_qty of its pieces go to a new line of its request, product, colour,
-- blank and prices, which is answered; the line keeps the rest. Only while the line is reserved for nothing
-- (its count is what the reservation reserves for), and only a part of what it still needs, so that it keeps
-- more than it has made. The owner's alone: the reservation runs it holding the line.
CREATE FUNCTION mnf_app.split_line(p_line integer, p_qty numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
  new_id integer;
BEGIN
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line FOR UPDATE;
  IF line.accept OR line.state NOT IN (0, 1) THEN
    RAISE EXCEPTION 'Строка заявки № % уже зарезервирована: её количество не делится.', p_line USING ERRCODE = 'KV001';
  END IF;
  IF p_qty <= 0 OR line.cnt - p_qty <= line.done THEN
    RAISE EXCEPTION 'Поле «Количество»: от строки заявки № % можно отделить больше нуля и меньше %, указано %.',
      p_line, public.kiv_quantity_text(line.cnt - line.done), public.kiv_quantity_text(p_qty) USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, cnt, id_ral, id_gds, price, cost_price, master_id, state)
    VALUES (line.id_app_doc, line.id_ii, p_qty, line.id_ral, line.id_gds, line.price, line.cost_price, line.master_id,
            line.state)
    RETURNING id INTO new_id;
  UPDATE mnf_app.app_spec SET cnt = cnt - p_qty WHERE id = p_line;
  RETURN new_id;
END
$$;

-- The reservation of request line p_line, as the issue form's "Записать" and the production side's double
-- click make it: p_qty of its pieces (NULL: all it still needs) get their blanks and, a painted line, its
-- paint: an issue line of each, holding its quantity reserved over the item's rows in the warehouse chosen
-- (p_blank_stock, p_paint_stock; NULL: every warehouse, the most free row first). All the line still needs
-- reserves the line itself; fewer pieces split a new line off (mnf_app.split_line), which is reserved. The
-- reserved line is at "Склад". p_seen_left is what the line still needed as the user saw it. Locks: the
-- blank's and paint's stock and their rows, the request, the line. Refused in Russian, nothing written: the
-- line gone, reserved already, changed since it was seen, without a process, a quantity not a number, 0 or
-- more than it needs, materials that round to nothing, too little free stock. Answers the line reserved.
CREATE FUNCTION mnf_app.reserve_line(p_line integer, p_qty numeric, p_seen_left numeric, p_blank_stock integer,
                                     p_paint_stock integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'отпуск не записан';
  qty numeric;
  seen_left numeric := round(public.kiv_finite(p_seen_left, 'Сделать', undone), 6);
  product integer;
  blank integer;
  paint integer;
  line mnf_app.app_spec;
  left_qty numeric;
  target integer;
  issue record;
  issue_id integer;
  parts record;
BEGIN
  IF p_qty IS NOT NULL THEN
    qty := mnf_app.line_quantity(p_qty, 'Количество', undone);
  END IF;
  -- A warehouse of 0 is one the form left unchosen (NULL: every warehouse, the most free first).
  IF p_blank_stock = 0
     OR (p_paint_stock = 0 AND EXISTS (SELECT 1 FROM mnf_app.app_spec l WHERE l.id = p_line AND l.id_ral > 0)) THEN
    RAISE EXCEPTION 'Все поля должны быть заполнены!' USING ERRCODE = 'KV001';
  END IF;
  -- The items, read before any lock and read again under them.
  SELECT l.id_ii, (SELECT pt.id_gds FROM mnf_proc_tech.proc_tech pt WHERE pt.id_inventory_items = l.id_ii
                   ORDER BY pt.id LIMIT 1), l.id_ral
    INTO product, blank, paint
  FROM mnf_app.app_spec l WHERE l.id = p_line;
  IF product IS NULL THEN
    RAISE EXCEPTION 'Запись изменена или удалена другим пользователем. Список обновлён.' USING ERRCODE = 'KV001';
  END IF;
  IF blank IS NULL THEN
    RAISE EXCEPTION 'Техпроцесс не найден!' USING ERRCODE = 'KV001';
  END IF;
  -- The product's too: a release in the same transaction takes it, and it comes first with the others.
  PERFORM public.kiv_lock_stock_item(i) FROM unnest(ARRAY[blank, paint, product]) AS i WHERE i > 0 ORDER BY i;
  PERFORM 1 FROM stk_stocks.stock s
  WHERE (s.id_ii = blank AND (p_blank_stock IS NULL OR s.id_stock = p_blank_stock))
     OR (paint > 0 AND s.id_ii = paint AND (p_paint_stock IS NULL OR s.id_stock = p_paint_stock))
  ORDER BY s.id FOR UPDATE;
  PERFORM 1 FROM mnf_app.app_doc d WHERE d.id = (SELECT l.id_app_doc FROM mnf_app.app_spec l WHERE l.id = p_line)
  FOR KEY SHARE;
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись изменена или удалена другим пользователем. Список обновлён.' USING ERRCODE = 'KV001';
  END IF;
  IF line.id_ral <> paint OR line.id_ii <> product OR blank IS DISTINCT FROM (SELECT pt.id_gds FROM mnf_proc_tech.proc_tech pt
                                                     WHERE pt.id_inventory_items = line.id_ii ORDER BY pt.id LIMIT 1) THEN
    RAISE EXCEPTION 'ТМЦ строки заявки № % изменились', p_line USING ERRCODE = 'serialization_failure';
  END IF;
  IF line.accept OR line.state NOT IN (0, 1) THEN
    RAISE EXCEPTION 'Позиция уже в работе! Её отпустил в производство другой пользователь.' USING ERRCODE = 'KV001';
  END IF;
  left_qty := line.cnt - line.done;
  IF abs(left_qty - seen_left) > 0.0000005 THEN
    RAISE EXCEPTION 'Строку заявки № % изменил другой пользователь: осталось изготовить %, а не %. Ничего не записано, '
                    'список обновлён.', p_line, public.kiv_quantity_text(left_qty), public.kiv_quantity_text(seen_left)
      USING ERRCODE = 'KV001';
  END IF;
  qty := coalesce(qty, left_qty);
  IF qty > left_qty THEN
    RAISE EXCEPTION 'Указано избыточное кол-во изделий!' USING ERRCODE = 'KV001';
  END IF;
  target := CASE WHEN qty = left_qty THEN p_line ELSE mnf_app.split_line(p_line, qty) END;
  PERFORM public.kiv_stock_document('issue', target);
  FOR issue IN
    SELECT blank AS item, mnf_app.pieces_use(ii.massa, qty) AS qty, p_blank_stock AS warehouse,
           'ТМЦ' AS what
    FROM cmn_inventory_items.inventory_items ii WHERE ii.id = line.id_ii
    UNION ALL
    SELECT paint, mnf_app.pieces_use(coalesce(ii.ral_cons, 0), qty), p_paint_stock, 'краски'
    FROM cmn_inventory_items.inventory_items ii WHERE ii.id = line.id_ii AND paint > 0
  LOOP
    -- The documents keep four places: materials that round to nothing there cannot be issued.
    IF issue.qty <= 0 THEN
      RAISE EXCEPTION 'На такое количество изделий материалов приходится меньше 0,0001: выдать нечего. Укажите '
                      'количество больше.' USING ERRCODE = 'KV001';
    END IF;
    IF issue.qty >= 1e11 THEN
      RAISE EXCEPTION 'Поле «Количество»: на % шт. изделий % нужно больше, чем вмещает учёт — %.',
        public.kiv_quantity_text(qty), issue.what, undone USING ERRCODE = 'KV001';
    END IF;
    INSERT INTO stk_stocks.spec_out (id_gds, id_stock_out, cnt_gds, price, d_datetime, accept, id_app_doc, id_app_spec,
                                     id_stock)
      VALUES (issue.item, 0, issue.qty, 0, now()::t_datetime, false, line.id_app_doc, target, coalesce(issue.warehouse, 0))
      RETURNING id INTO issue_id;
    SELECT coalesce(sum(d.part), 0) AS got, coalesce(sum(d.part * d.row_price), 0) AS cost INTO parts
    FROM stk_stocks.hold_reserve_rows(issue_id, issue.qty,
                                     CASE WHEN issue.warehouse IS NULL THEN NULL ELSE ARRAY[issue.warehouse] END,
                                     issue.warehouse IS NULL) d;
    IF parts.got < issue.qty THEN
      RAISE EXCEPTION '%', CASE WHEN issue.warehouse IS NULL
                                THEN 'Свободного остатка на складах уже не хватает: ничего не зарезервировано.'
                                ELSE format('Недостаточно %s на выбранном складе!', issue.what) END
        USING ERRCODE = 'KV001';
    END IF;
    UPDATE stk_stocks.spec_out SET price = (parts.cost / parts.got)::t_money WHERE id = issue_id;
  END LOOP;
  UPDATE mnf_app.app_spec SET accept = true, state = 1 WHERE id = target;
  RETURN target;
END
$$;

-- A supply request made for request line p_line (a blank production request or a purchase naming it) puts it
-- at "Склад" while it is drawn up; a line at a later stage stays. Refused when no supply request names the
-- line: its stage says what happened to it. The caller holds the line.
CREATE FUNCTION mnf_app.line_awaits_supply(p_line integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
BEGIN
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строку заявки № % удалил другой пользователь.', p_line USING ERRCODE = 'KV001';
  END IF;
  IF NOT (EXISTS (SELECT 1 FROM mnf_app.app_doc d WHERE d.id_app_spec = p_line)
          OR EXISTS (SELECT 1 FROM stk_purchase.purchase_spec ps WHERE ps.id_app_spec = p_line)
          OR EXISTS (SELECT 1 FROM stk_purchase.purchase_doc pd WHERE pd.id_app_spec = p_line)) THEN
    RAISE EXCEPTION 'Для строки заявки № % не создано ни заявки на производство заготовок, ни закупки: на склад она не '
                    'переводится.', p_line USING ERRCODE = 'KV001';
  END IF;
  IF line.state = 0 THEN
    UPDATE mnf_app.app_spec SET state = 1 WHERE id = p_line;
  END IF;
END
$$;

-- The taking of reserved request line p_line into production: every issue line of it released (accept), its
-- route (the operations of its product's process, nothing done), its stage "Пр-во" and its materials cost,
-- what its issue lines cost. Only a line the reservation reserved ("Склад", accept), without a route yet, whose
-- issue lines hold all they issue in a warehouse named (the blank's, and the paint's of a painted line). The
-- owner's alone: the caller holds the product's stock lock (the excess rule of the
-- shift save waits there), then the line and its issue lines. Refused in Russian, nothing written.
CREATE FUNCTION mnf_app.start_line_production(p_line integer)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
  undone constant text := 'в производство она не отпущена';
BEGIN
  SELECT * INTO line FROM mnf_app.app_spec WHERE id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки № % удалена другим пользователем: %.', p_line, undone USING ERRCODE = 'KV001';
  END IF;
  IF NOT public.kiv_holds_stock_item(line.id_ii::integer) THEN
    RAISE EXCEPTION 'Продукция строки заявки № % не заблокирована', p_line USING ERRCODE = 'serialization_failure';
  END IF;
  IF line.state >= 2 OR EXISTS (SELECT 1 FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = p_line) THEN
    RAISE EXCEPTION 'Строка заявки № % уже отпущена в производство: отпускать её больше нечего.', p_line
      USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM stk_stocks.spec_out so WHERE so.id_app_spec = p_line AND so.id_stock_out = 0 ORDER BY so.id FOR UPDATE;
  IF NOT line.accept OR line.state <> 1
     OR NOT EXISTS (SELECT 1 FROM stk_stocks.spec_out so WHERE so.id_app_spec = p_line AND so.id_stock_out = 0
                      AND so.id_gds <> line.id_ral) THEN
    RAISE EXCEPTION 'Строка заявки № % не зарезервирована: по ней не отпущены ТМЦ, %.', p_line, undone
      USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out so WHERE so.id_app_spec = p_line AND so.id_stock_out = 0 AND so.accept) THEN
    RAISE EXCEPTION 'Эта строка уже отпущена в производство: отпускать её больше нечего.' USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out so WHERE so.id_app_spec = p_line AND so.id_stock_out = 0
               AND so.id_gds <> line.id_ral AND so.id_stock = 0) THEN
    RAISE EXCEPTION 'Необходимо указать склад отгрузки ТМЦ!' USING ERRCODE = 'KV001';
  END IF;
  IF line.id_ral > 0 AND NOT EXISTS (SELECT 1 FROM stk_stocks.spec_out so WHERE so.id_app_spec = p_line
                                       AND so.id_stock_out = 0 AND so.id_gds = line.id_ral AND so.id_stock <> 0) THEN
    RAISE EXCEPTION 'Необходимо указать склад отгрузки для краски!' USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_out so WHERE so.id_app_spec = p_line AND so.id_stock_out = 0
               AND so.held <> so.cnt_gds) THEN
    RAISE EXCEPTION 'Строка заявки № % держит в резерве не всё, что по ней отпущено: %.', p_line, undone
      USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, done, cnt, orderby)
    SELECT line.id, pt.id, o.id, 0, line.cnt, o.orderby
    FROM mnf_proc_tech.proc_tech pt
    JOIN mnf_operation.operation o ON o.id_proc_tech = pt.id
    JOIN mnf_operation.operation_type ot ON ot.id = o.id_type
    WHERE pt.id_inventory_items = line.id_ii
    ORDER BY o.orderby, o.id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Нет операций!' USING ERRCODE = 'KV001';
  END IF;
  UPDATE stk_stocks.spec_out SET accept = true WHERE id_app_spec = p_line AND id_stock_out = 0;
  UPDATE mnf_app.app_spec
    SET state = 2,
        gds_price = (SELECT coalesce(sum((so.price * so.cnt_gds)::t_money), 0) FROM stk_stocks.spec_out so
                     WHERE so.id_app_spec = p_line)
    WHERE id = p_line;
END
$$;

-- The warehouse's release of issue line p_issue_line, as the material needs screen's "Расход" makes it: the
-- request line it was issued for goes into production with all its issue lines (mnf_app.start_line_production).
-- p_seen_qty is the issue line's quantity and p_shown_open whether it was shown not yet released. Locks: the
-- product's stock (where the shift save's excess rule meets every line's way into production), the line, its
-- issue lines. Only an issue line of a request line: a shipment's line is refused. Refused in Russian, nothing
-- written.
CREATE FUNCTION mnf_app.release_issue_line(p_issue_line integer, p_seen_qty numeric, p_shown_open boolean)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line_id integer;
  product integer;
  issue stk_stocks.spec_out;
BEGIN
  SELECT so.id_app_spec, l.id_ii INTO line_id, product
  FROM stk_stocks.spec_out so JOIN mnf_app.app_spec l ON l.id = so.id_app_spec
  WHERE so.id = p_issue_line AND so.id_stock_out = 0;
  IF line_id IS NULL THEN
    IF EXISTS (SELECT 1 FROM stk_stocks.spec_out so WHERE so.id = p_issue_line) THEN
      RAISE EXCEPTION 'Строка № % — строка отгрузки, а не отпуска в производство: ничего не записано.', p_issue_line
        USING ERRCODE = 'KV001';
    END IF;
    RAISE EXCEPTION 'Запись изменена или удалена другим пользователем. Список обновлён.' USING ERRCODE = 'KV001';
  END IF;
  PERFORM public.kiv_lock_stock_item(product);
  PERFORM 1 FROM mnf_app.app_spec l WHERE l.id = line_id FOR UPDATE;
  SELECT * INTO issue FROM stk_stocks.spec_out so WHERE so.id = p_issue_line FOR UPDATE;
  IF issue.id IS NULL OR issue.id_app_spec <> line_id
     OR NOT EXISTS (SELECT 1 FROM mnf_app.app_spec l WHERE l.id = line_id AND l.id_ii = product)
     OR (p_seen_qty IS NOT NULL AND issue.cnt_gds <> round(public.kiv_finite(p_seen_qty, 'Количество'), 4)) THEN
    RAISE EXCEPTION 'Запись изменена или удалена другим пользователем. Список обновлён.' USING ERRCODE = 'KV001';
  END IF;
  IF issue.accept AND p_shown_open THEN
    RAISE EXCEPTION 'Эту строку уже отпустил в производство другой пользователь: ничего не записано. Список обновлён.'
      USING ERRCODE = 'KV001';
  END IF;
  IF issue.accept THEN
    RAISE EXCEPTION 'Эта строка уже отпущена в производство: отпускать её больше нечего.' USING ERRCODE = 'KV001';
  END IF;
  -- The material needs screen releases a line by its blank's issue line, never by one of kind 7 (the paints').
  IF EXISTS (SELECT 1 FROM cmn_inventory_items.inventory_items ii WHERE ii.id = issue.id_gds AND ii.id_nom = 7) THEN
    RAISE EXCEPTION 'Строки этого вида номенклатуры в производство отсюда не отпускаются: ничего не записано.'
      USING ERRCODE = 'KV001';
  END IF;
  PERFORM mnf_app.start_line_production(line_id);
  RETURN line_id;
END
$$;

-- An issue line of a request line (id_app_spec not 0) is written by the reservation, the shift save's surplus
-- line and the release alone, with the reserve it holds and the stage of its line: no login's own statement
-- inserts, changes or deletes one. Shipment lines are the shipment's.
-- (Not run with the owner's rights itself, so that current_user is the one who wrote.)
CREATE FUNCTION stk_stocks.spec_out_issue_lines_by_functions() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF (TG_OP <> 'DELETE' AND NEW.id_app_spec <> 0) OR (TG_OP <> 'INSERT' AND OLD.id_app_spec <> 0) THEN
    RAISE EXCEPTION 'Строку отпуска в производство нельзя записать, изменить или удалить вручную: её пишут только '
                    'резервирование строки заявки и отпуск в производство. Ничего не записано.' USING ERRCODE = 'KV001';
  END IF;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE TRIGGER spec_out_issue_lines_by_functions
  BEFORE INSERT OR UPDATE OR DELETE ON stk_stocks.spec_out
  FOR EACH ROW WHEN (public.kiv_login_writes('stk_stocks.spec_out'))
  EXECUTE FUNCTION stk_stocks.spec_out_issue_lines_by_functions();

-- The codes the screens use, and no other.
ALTER TABLE mnf_app.app_spec ADD CONSTRAINT app_spec_state_known CHECK (state BETWEEN 0 AND 5);
ALTER TABLE stk_stocks.spec_out ADD CONSTRAINT spec_out_so_state_known CHECK (so_state IN (0, 1));
