-- Purchase requests and their lines: one owner-rights function per write of the purchase screens, of the
-- supply for short stock and of the receipt's take-over. Each locks in the house order (the request,
-- then its lines by id), checks what the screen checks against the rows it locked, and refuses in
-- Russian saying what was not done; the working group writes no purchase row by its own statement.

-- Request p_doc locked FOR UPDATE; refused when gone.
CREATE FUNCTION stk_purchase.purchase_request_locked(p_doc integer, p_undone text)
  RETURNS stk_purchase.purchase_doc
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  doc stk_purchase.purchase_doc;
BEGIN
  SELECT * INTO doc FROM stk_purchase.purchase_doc WHERE id = p_doc FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Заявка на закупку № % не найдена: её удалил другой пользователь. %.', p_doc, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  RETURN doc;
END
$$;

-- Request p_doc locked, refused unless it is still drawn up (state 0): its lines change only then.
CREATE FUNCTION stk_purchase.purchase_request_open(p_doc integer, p_undone text)
  RETURNS stk_purchase.purchase_doc
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  doc stk_purchase.purchase_doc := stk_purchase.purchase_request_locked(p_doc, p_undone);
BEGIN
  IF doc.state <> 0 THEN
    RAISE EXCEPTION 'Заявка на закупку № % уже закрыта для редактирования. %.', p_doc, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  RETURN doc;
END
$$;

-- Line p_line locked after its request (the house order), the request drawn up; refused when either
-- went, the request was closed, or the line was taken into a receipt order.
CREATE FUNCTION stk_purchase.purchase_line_open(p_line integer, p_undone text)
  RETURNS stk_purchase.purchase_spec
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  doc_id integer;
  line stk_purchase.purchase_spec;
BEGIN
  SELECT id_purchase_doc INTO doc_id FROM stk_purchase.purchase_spec WHERE id = p_line;
  IF FOUND THEN
    PERFORM stk_purchase.purchase_request_open(doc_id, p_undone);
  END IF;
  SELECT * INTO line FROM stk_purchase.purchase_spec WHERE id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки на закупку № % не найдена: её удалил другой пользователь. %.', p_line, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  IF line.state = 2 THEN
    RAISE EXCEPTION 'Строка заявки на закупку № % уже взята в приходный ордер. %.', p_line, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  RETURN line;
END
$$;

-- A quantity or price typed: a number (kiv_finite) at its column's four places, refused in Russian.
CREATE FUNCTION stk_purchase.purchase_number(p_value numeric, p_field text, p_undone text, p_positive boolean)
  RETURNS numeric
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  v numeric := round(public.kiv_finite(p_value, p_field, p_undone), 4);
BEGIN
  IF v IS NULL OR v < 0 OR (p_positive AND v = 0) THEN
    RAISE EXCEPTION '«%»: нужно число %, указано %. %.', p_field,
      CASE WHEN p_positive THEN 'больше нуля' ELSE 'не меньше нуля' END,
      coalesce(public.kiv_quantity_text(p_value), 'пусто'), p_undone USING ERRCODE = 'KV001';
  END IF;
  RETURN v;
END
$$;

-- A request's header: the executor and the supplier, both required.
CREATE FUNCTION stk_purchase.purchase_header_check(p_supplier integer, p_person integer, p_undone text)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF coalesce(p_supplier, 0) = 0 OR coalesce(p_person, 0) = 0 THEN
    RAISE EXCEPTION 'Все поля должны быть заполнены! %.', p_undone USING ERRCODE = 'KV001';
  END IF;
END
$$;

-- "Записать" of a new request's header; answers its id. The request starts drawn up, without lines.
CREATE FUNCTION stk_purchase.purchase_request_add(p_supplier integer, p_person integer, p_d_in date)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  new_id integer;
BEGIN
  PERFORM stk_purchase.purchase_header_check(p_supplier, p_person, 'Заявка не создана');
  INSERT INTO stk_purchase.purchase_doc (id_jur_person, id_person, d_in) VALUES (p_supplier, p_person, p_d_in)
    RETURNING id INTO new_id;
  RETURN new_id;
END
$$;

-- "Изменить": the header of a request in purchase or done; one still drawn up keeps it (its supplier is
-- chosen in the list).
CREATE FUNCTION stk_purchase.purchase_request_edit(p_doc integer, p_supplier integer, p_person integer, p_d_in date)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Ничего не изменено';
BEGIN
  PERFORM stk_purchase.purchase_header_check(p_supplier, p_person, undone);
  IF (stk_purchase.purchase_request_locked(p_doc, undone)).state = 0 THEN
    RAISE EXCEPTION 'Заявка на закупку № % ещё оформляется: её шапку можно изменить после закрытия спецификации. %.',
      p_doc, undone USING ERRCODE = 'KV001';
  END IF;
  UPDATE stk_purchase.purchase_doc SET id_jur_person = p_supplier, id_person = p_person, d_in = p_d_in
    WHERE id = p_doc;
END
$$;

-- The supplier chosen in the list's cell: only while the request is drawn up.
CREATE FUNCTION stk_purchase.purchase_request_supplier(p_doc integer, p_supplier integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF coalesce(p_supplier, 0) = 0 THEN
    RAISE EXCEPTION 'Контрагент не выбран. Ничего не изменено.' USING ERRCODE = 'KV001';
  END IF;
  PERFORM stk_purchase.purchase_request_open(p_doc, 'Поставщик не изменён');
  UPDATE stk_purchase.purchase_doc SET id_jur_person = p_supplier WHERE id = p_doc;
END
$$;

-- "Удалить" of a request in purchase or done, with its lines; a request still drawn up stays, and so does
-- one with a line taken into a receipt order.
CREATE FUNCTION stk_purchase.purchase_request_delete(p_doc integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Заявка не удалена';
BEGIN
  IF (stk_purchase.purchase_request_locked(p_doc, undone)).state = 0 THEN
    RAISE EXCEPTION 'Заявка на закупку № % ещё оформляется: удалить её можно после закрытия спецификации. %.',
      p_doc, undone USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM (SELECT ps.id FROM stk_purchase.purchase_spec ps WHERE ps.id_purchase_doc = p_doc
                  ORDER BY ps.id FOR UPDATE) t;
  IF EXISTS (SELECT 1 FROM stk_purchase.purchase_spec ps JOIN stk_stocks.spec_in si ON si.id_purchase_spec = ps.id
             WHERE ps.id_purchase_doc = p_doc) THEN
    RAISE EXCEPTION 'Строки заявки на закупку № % взяты в приходный ордер. %.', p_doc, undone
      USING ERRCODE = 'KV001';
  END IF;
  DELETE FROM stk_purchase.purchase_doc WHERE id = p_doc;
END
$$;

-- The closing of the lines window: the request goes into purchase (state 1) when its lines are the ones
-- the window showed (p_lines, the ids) and every one is ready.
CREATE FUNCTION stk_purchase.purchase_request_close(p_doc integer, p_lines integer[])
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Заявка не закрыта';
  now_lines integer[];
BEGIN
  PERFORM stk_purchase.purchase_request_open(p_doc, undone);
  SELECT coalesce(array_agg(t.id ORDER BY t.id), '{}') INTO now_lines
  FROM (SELECT ps.id FROM stk_purchase.purchase_spec ps WHERE ps.id_purchase_doc = p_doc ORDER BY ps.id FOR UPDATE) t;
  IF now_lines IS DISTINCT FROM
     (SELECT coalesce(array_agg(DISTINCT x ORDER BY x), '{}') FROM unnest(coalesce(p_lines, '{}')) x) THEN
    RAISE EXCEPTION 'Строки заявки на закупку № % изменил другой пользователь. %.', p_doc, undone
      USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM stk_purchase.purchase_spec WHERE id_purchase_doc = p_doc AND state = 0) THEN
    RAISE EXCEPTION 'В заявке на закупку № % есть неготовые строки. %.', p_doc, undone USING ERRCODE = 'KV001';
  END IF;
  UPDATE stk_purchase.purchase_doc SET state = 1 WHERE id = p_doc;
END
$$;

-- "Записать" of a new line typed in a request drawn up: a bought item (a material or a paint) not yet in
-- the request, a quantity and a price above 0; its need starts at its quantity. Answers its id.
CREATE FUNCTION stk_purchase.purchase_line_add(p_doc integer, p_item integer, p_cnt numeric, p_price numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Строка не добавлена';
  new_cnt numeric := stk_purchase.purchase_number(p_cnt, 'Количество', undone, true);
  new_price numeric := stk_purchase.purchase_number(p_price, 'Цена', undone, true);
  item_type integer;
  new_id integer;
BEGIN
  -- The request, then the item its key takes, then what they must be: a line waits for both before it
  -- looks at either.
  PERFORM stk_purchase.purchase_request_locked(p_doc, undone);
  SELECT ii.id_type INTO item_type FROM cmn_inventory_items.inventory_items ii WHERE ii.id = p_item FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'МТР № % удалён другим пользователем. %.', p_item, undone USING ERRCODE = 'KV001';
  END IF;
  IF p_item = 0 OR item_type IS NULL OR item_type NOT IN (0, 3) THEN
    RAISE EXCEPTION 'МТР № % не найден среди покупаемых материалов и красок. %.', p_item, undone USING ERRCODE = 'KV001';
  END IF;
  PERFORM stk_purchase.purchase_request_open(p_doc, undone);
  IF EXISTS (SELECT 1 FROM stk_purchase.purchase_spec WHERE id_purchase_doc = p_doc AND id_gds = p_item) THEN
    RAISE EXCEPTION 'Такая позиция есть в спецификации!' USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO stk_purchase.purchase_spec (id_gds, cnt, id_purchase_doc, gds_price, cnt_need)
    VALUES (p_item, new_cnt, p_doc, new_price, new_cnt) RETURNING id INTO new_id;
  RETURN new_id;
END
$$;

-- "Ведение цены": the quantity (p_quantity) or the price of a line not in a receipt order, of a request
-- drawn up, changed from p_seen (what the window showed) to p_value; a quantity above 0 and not below the
-- line's need, a price of 0 or more (readiness refuses 0).
CREATE FUNCTION stk_purchase.purchase_line_set(p_line integer, p_quantity boolean, p_value numeric, p_seen numeric)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := CASE WHEN p_quantity THEN 'Количество не записано' ELSE 'Цена не записана' END;
  v numeric := stk_purchase.purchase_number(p_value, CASE WHEN p_quantity THEN 'Кол-во' ELSE 'Цена' END, undone,
                                            coalesce(p_quantity, false));
  line stk_purchase.purchase_spec := stk_purchase.purchase_line_open(p_line, undone);
  was numeric := CASE WHEN p_quantity THEN line.cnt ELSE line.gds_price END;
BEGIN
  IF was IS DISTINCT FROM p_seen THEN
    RAISE EXCEPTION '% строки заявки на закупку № % изменил другой пользователь. %.',
      CASE WHEN p_quantity THEN 'Количество' ELSE 'Цену' END, p_line, undone USING ERRCODE = 'KV001';
  END IF;
  IF p_quantity AND v < line.cnt_need THEN
    RAISE EXCEPTION 'Количество не может быть меньше потребности' USING ERRCODE = 'KV001';
  END IF;
  UPDATE stk_purchase.purchase_spec
    SET cnt = CASE WHEN p_quantity THEN v ELSE cnt END, gds_price = CASE WHEN p_quantity THEN gds_price ELSE v END
    WHERE id = p_line;
END
$$;

-- The double click on a line: ready (1) from drawn up (0), or back, from the state the window showed
-- (p_seen); a line is ready only with a price and with a supplier on its request. Answers the new state.
CREATE FUNCTION stk_purchase.purchase_line_ready(p_line integer, p_seen integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Готовность строки не изменена';
  line stk_purchase.purchase_spec := stk_purchase.purchase_line_open(p_line, undone);
  target integer;
BEGIN
  IF line.state IS DISTINCT FROM p_seen THEN
    RAISE EXCEPTION 'Готовность строки заявки на закупку № % изменил другой пользователь. %.', p_line, undone
      USING ERRCODE = 'KV001';
  END IF;
  target := CASE WHEN line.state = 0 THEN 1 ELSE 0 END;
  IF target = 1 AND line.gds_price <= 0 THEN
    RAISE EXCEPTION 'Цена не может быть 0!' USING ERRCODE = 'KV001';
  END IF;
  IF target = 1 AND coalesce((SELECT d.id_jur_person FROM stk_purchase.purchase_doc d WHERE d.id = line.id_purchase_doc), 0) = 0 THEN
    RAISE EXCEPTION 'Необходимо указать контрагента!' USING ERRCODE = 'KV001';
  END IF;
  UPDATE stk_purchase.purchase_spec SET state = target WHERE id = p_line;
  RETURN target;
END
$$;

-- "Удалить" of a line still drawn up; a ready one stays.
CREATE FUNCTION stk_purchase.purchase_line_delete(p_line integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Строка не удалена';
  line stk_purchase.purchase_spec := stk_purchase.purchase_line_open(p_line, undone);
BEGIN
  IF line.state <> 0 THEN
    RAISE EXCEPTION 'Невозможно удалить принятую строку спецификации!' USING ERRCODE = 'KV001';
  END IF;
  DELETE FROM stk_purchase.purchase_spec WHERE id = p_line;
END
$$;

-- The purchase of request line p_line's shortage of p_item (its blank bought or its paint), as the supply
-- for short stock makes it: on a request of its own naming the line (p_own), else on the open request made
-- for short stock that already buys the item (p_joined, locked by the caller; 0 or gone: a new one of the
-- line's employee and production date). Answers the request, or null when something was already bought
-- or asked for the line. The line's request and employee are read here, not taken from the caller.
CREATE FUNCTION stk_purchase.purchase_for_shortage(p_line integer, p_item integer, p_cnt numeric, p_own boolean,
                                                   p_joined integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Заявка на закупку не создана';
  new_cnt numeric := stk_purchase.purchase_number(p_cnt, 'Количество', undone, true);
  line record;
  doc integer;
BEGIN
  SELECT s.id, s.id_app_doc, d.id_person, d.d_mnf INTO line
  FROM mnf_app.app_spec s JOIN mnf_app.app_doc d ON d.id = s.id_app_doc WHERE s.id = p_line;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки № % не найдена: её удалили. %.', p_line, undone USING ERRCODE = 'KV001';
  END IF;
  IF EXISTS (SELECT 1 FROM stk_purchase.purchase_spec WHERE id_app_spec = p_line)
     OR EXISTS (SELECT 1 FROM stk_purchase.purchase_doc WHERE id_app_spec = p_line) THEN
    RETURN NULL;
  END IF;
  PERFORM 1 FROM cmn_inventory_items.inventory_items ii WHERE ii.id = p_item AND ii.id <> 0 FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'МТР № % не найден. %.', p_item, undone USING ERRCODE = 'KV001';
  END IF;
  IF p_own THEN
    INSERT INTO stk_purchase.purchase_doc (id_person, d_in, id_app_doc, id_app_spec)
      VALUES (line.id_person, line.d_mnf, line.id_app_doc, p_line) RETURNING id INTO doc;
    INSERT INTO stk_purchase.purchase_spec (id_gds, cnt, id_purchase_doc, cnt_need)
      VALUES (p_item, new_cnt, doc, new_cnt);
    RETURN doc;
  END IF;
  IF coalesce(p_joined, 0) <> 0 THEN
    SELECT d.id INTO doc FROM stk_purchase.purchase_doc d
    WHERE d.id = p_joined AND d.state = 0 AND d.is_ai = 1
      AND EXISTS (SELECT 1 FROM stk_purchase.purchase_spec ps WHERE ps.id_purchase_doc = d.id AND ps.id_gds = p_item)
    FOR UPDATE;
  END IF;
  IF doc IS NULL THEN
    doc := stk_purchase.ins_purch_doc(line.id_person, to_char(line.d_mnf, 'DD.MM.YYYY'));
  END IF;
  INSERT INTO stk_purchase.purchase_spec (id_gds, cnt, id_purchase_doc, cnt_need, id_app_spec)
    VALUES (p_item, new_cnt, doc, new_cnt, p_line);
  RETURN doc;
END
$$;
