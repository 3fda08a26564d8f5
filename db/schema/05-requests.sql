-- A request's lines are added and deleted, and a blank-production request made for a line, only by these
-- functions: each locks in the house order (the items named, the request, its counter, its lines by id),
-- checks what the screen checked and writes the line with its shipment counter, or nothing. A login's own
-- statement would add a line to a shipped request, a second line of a product the request holds (whose
-- delete then takes its count off the first's counter), or a blank request that puts any line at "Склад".

-- A new line of request p_doc, as the request line form's "Записать" adds it: product p_item in colour
-- p_colour (0: unpainted) of blank p_blank (0: none), p_cnt pieces at p_price, the product's cost price
-- and no master; its product's shipment counter opened with it. Refused in Russian, nothing written: an item
-- or the request gone, the request shipped, the product without a process or on the request already in
-- this colour. Answers the new line's id.
CREATE FUNCTION mnf_app.request_line_add(p_doc integer, p_item integer, p_colour integer, p_blank integer,
                                         p_cnt numeric, p_price numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'строка в заявку не добавлена';
  qty numeric := mnf_app.line_quantity(p_cnt, 'Количество', undone);
  price numeric := public.kiv_finite(p_price, 'Цена', undone);
  doc_state integer;
  line integer;
BEGIN
  IF price IS NULL OR price < 0 THEN
    RAISE EXCEPTION 'Поле «Цена»: нужна цена не меньше нуля — %.', undone USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM cmn_inventory_items.inventory_items ii WHERE ii.id IN (p_item, p_colour, p_blank)
  ORDER BY ii.id FOR KEY SHARE;
  IF NOT EXISTS (SELECT 1 FROM cmn_inventory_items.inventory_items ii WHERE ii.id = p_item)
     OR (coalesce(p_colour, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM cmn_inventory_items.inventory_items ii
                                                     WHERE ii.id = p_colour))
     OR (coalesce(p_blank, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM cmn_inventory_items.inventory_items ii
                                                    WHERE ii.id = p_blank)) THEN
    RAISE EXCEPTION 'Изделие, краску или заготовку строки удалил другой пользователь: %.', undone
      USING ERRCODE = 'KV001';
  END IF;
  SELECT d.state INTO doc_state FROM mnf_app.app_doc d WHERE d.id = p_doc FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Заявка не найдена: её удалили.' USING ERRCODE = 'KV001';
  END IF;
  IF doc_state <> 0 THEN
    RAISE EXCEPTION 'Заявка уже отгружена: строки в неё не добавляются.' USING ERRCODE = 'KV001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM mnf_proc_tech.proc_tech pt WHERE pt.id_inventory_items = p_item) THEN
    RAISE EXCEPTION 'Техпроцесс не найден! Строка в заявку не добавлена.' USING ERRCODE = 'KV001';
  END IF;
  -- Under the request's lock: two users adding the product in this colour at once store it once.
  IF EXISTS (SELECT 1 FROM mnf_app.app_spec l
             WHERE l.id_app_doc = p_doc AND l.id_ii = p_item AND l.id_ral = coalesce(p_colour, 0)) THEN
    RAISE EXCEPTION 'Такая позиция есть в спецификации!' USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO mnf_app.app_spec (id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, master_id)
    SELECT p_item, qty, p_doc, coalesce(p_colour, 0), coalesce(p_blank, 0), price, coalesce(ii.cost_price, 0), 0
    FROM cmn_inventory_items.inventory_items ii WHERE ii.id = p_item
    RETURNING id INTO line;
  PERFORM mnf_app.open_ship_counter(line);
  RETURN line;
END
$$;

-- The request lines screen's delete of a row of its list: request p_doc's lines of product p_item in colour
-- p_colour at price p_price and cost price p_cost (with VAT, as the list shows it), p_seen pieces in all as
-- the list showed them. Only while no line of the product in that colour has been taken into work: they are
-- all at "Оформление". The counter keeps what the lines left order (mnf_app.app_spec_drop_ship_counter). In
-- the order the request's delete and the shipment take them: the request, the counter, the lines by id.
-- Refused in Russian, nothing deleted. Answers the lines deleted.
CREATE FUNCTION mnf_app.request_lines_delete(p_doc integer, p_item integer, p_colour integer, p_price numeric,
                                             p_cost numeric, p_seen numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  seen_now numeric;
  deleted integer;
BEGIN
  PERFORM 1 FROM mnf_app.app_doc d WHERE d.id = p_doc FOR KEY SHARE;
  PERFORM 1 FROM mnf_app.app_spec_ship ash
  WHERE ash.id_app_doc = p_doc AND ash.id_ii = p_item AND ash.id_ral = p_colour ORDER BY ash.id FOR UPDATE;
  PERFORM 1 FROM mnf_app.app_spec l
  WHERE l.id_app_doc = p_doc AND l.id_ii = p_item AND l.id_ral = p_colour ORDER BY l.id FOR UPDATE;
  IF EXISTS (SELECT 1 FROM mnf_app.app_spec l
             WHERE l.id_app_doc = p_doc AND l.id_ii = p_item AND l.id_ral = p_colour AND l.state <> 0) THEN
    RAISE EXCEPTION 'Невозможно удалить принятую в работу строку спецификации!' USING ERRCODE = 'KV001';
  END IF;
  SELECT sum(l.cnt) INTO seen_now FROM mnf_app.app_spec l
  WHERE l.id_app_doc = p_doc AND l.id_ii = p_item AND l.id_ral = p_colour AND l.price = p_price
    AND (l.cost_price * 1.2)::t_money = p_cost;
  IF seen_now IS NULL OR seen_now IS DISTINCT FROM p_seen THEN
    RAISE EXCEPTION 'Запись изменена или удалена другим пользователем. Список обновлён.' USING ERRCODE = 'KV001';
  END IF;
  DELETE FROM mnf_app.app_spec l
  WHERE l.id_app_doc = p_doc AND l.id_ii = p_item AND l.id_ral = p_colour AND l.price = p_price
    AND (l.cost_price * 1.2)::t_money = p_cost;
  GET DIAGNOSTICS deleted = ROW_COUNT;
  RETURN deleted;
END
$$;

-- The blank-production request for request line p_line, as the supply of its blanks makes it: a request of
-- the line's request's customer, employee and dates naming the line and its request, with one line of p_qty
-- of the line's blank (its product's process material) made of the blank's own process material at the
-- blank's cost price (p_priced: at the line's price, else at nothing), marked as a blank production line
-- (master -1). Only a blank that is made, not bought. In the house order: the customer and the employee, the
-- line's request, the blank and its material, the line. Answers the new request's id, NULL when the line has
-- one already; refused in Russian, nothing written, when the blank has no process.
CREATE FUNCTION mnf_app.blank_request_make(p_line integer, p_qty numeric, p_priced boolean)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'заявка на производство заготовок не создана';
  qty numeric := mnf_app.line_quantity(p_qty, 'Количество заготовок', undone);
  line mnf_app.app_spec;
  request mnf_app.app_doc;
  blank integer;
  material integer;
  doc integer;
BEGIN
  SELECT * INTO line FROM mnf_app.app_spec l WHERE l.id = p_line;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки не найдена: её удалили.' USING ERRCODE = 'KV001';
  END IF;
  SELECT * INTO request FROM mnf_app.app_doc d WHERE d.id = line.id_app_doc;
  SELECT pt.id_gds INTO blank FROM mnf_proc_tech.proc_tech pt WHERE pt.id_inventory_items = line.id_ii
  ORDER BY pt.id LIMIT 1;
  SELECT pt.id_gds INTO material FROM mnf_proc_tech.proc_tech pt WHERE pt.id_inventory_items = blank
  ORDER BY pt.id LIMIT 1;
  PERFORM 1 FROM cmn_contractor.jur_person j WHERE j.id = request.id_jur_person FOR KEY SHARE;
  PERFORM 1 FROM cmn_contractor.person p WHERE p.id = request.id_person FOR KEY SHARE;
  PERFORM 1 FROM mnf_app.app_doc d WHERE d.id = line.id_app_doc FOR KEY SHARE;
  PERFORM 1 FROM cmn_inventory_items.inventory_items ii WHERE ii.id IN (blank, material)
  ORDER BY ii.id FOR KEY SHARE;
  PERFORM 1 FROM mnf_app.app_spec l WHERE l.id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки не найдена: её удалили.' USING ERRCODE = 'KV001';
  END IF;
  IF blank IS NULL THEN
    RAISE EXCEPTION 'Техпроцесс не найден!' USING ERRCODE = 'KV001';
  END IF;
  IF coalesce((SELECT ii.id_type FROM cmn_inventory_items.inventory_items ii WHERE ii.id = blank), 0) = 0 THEN
    RAISE EXCEPTION 'Заготовка строки заявки № % покупная, а не изготавливаемая: %.', p_line, undone
      USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM mnf_app.app_doc d WHERE d.id_app_spec = p_line) THEN
    RETURN NULL;
  END IF;
  IF material IS NULL THEN
    RAISE EXCEPTION 'Нет ТП для производства заготовок' USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO mnf_app.app_doc (id_jur_person, id_person, d_mnf, d_out, id_app_doc, id_app_spec)
    VALUES (request.id_jur_person, request.id_person, request.d_mnf, request.d_out, request.id, p_line)
    RETURNING id INTO doc;
  INSERT INTO mnf_app.app_spec (id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, master_id)
    SELECT blank, qty, doc, 0, material, CASE WHEN p_priced THEN line.price ELSE 0 END, coalesce(ii.cost_price, 0), -1
    FROM cmn_inventory_items.inventory_items ii WHERE ii.id = blank;
  RETURN doc;
END
$$;

-- A request's state is one of the screens' codes: 0 "Оформление", 1 "Отгружено".
ALTER TABLE mnf_app.app_doc ADD CONSTRAINT app_doc_state_code CHECK (state IN (0, 1));
