-- The finished line's way out of the shop: its mark for posting with the labour cost the server computes,
-- and the shipment requests' lines with the counters and stages they move. Each write of the screens is
-- one function here, run as the owner: it locks in the house order (app/WriteRunner.h: the item's stock,
-- its rows by id, the parents from the top down, then the row itself), checks again under the locks and
-- refuses in Russian, saying what was not done. No login writes these rows by its own statement.

-- The labour cost of request line p_line as the posting screen fixes it: the highest piece rate recorded
-- for the line's product in its request times the quantity ordered; where that gives nothing, the sum of
-- the rates times the quantity, rounded to 4 places. The owner's only: the mark and the posting take it.
CREATE FUNCTION mnf_app.line_labour_cost(p_line integer)
  RETURNS numeric
  LANGUAGE plpgsql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
  top numeric;
  total numeric;
BEGIN
  SELECT * INTO line FROM mnf_app.app_spec l WHERE l.id = p_line;
  IF NOT FOUND THEN
    RETURN 0;
  END IF;
  SELECT max(s.cena)::t_money, sum(s.cena)::t_money INTO top, total
  FROM accounts_dep.smena s WHERE s.i_id = line.id_ii AND s.id_doc = line.id_app_doc;
  RETURN coalesce(nullif(top * line.cnt::t_money, 0), round(line.cnt * total, 4), 0)::t_money;
END
$$;

-- "Принять" of the posting screen: marks request line p_line for posting with the labour cost computed
-- here (p_mark), or takes the mark and the cost off. The mark is given only to a finished line not
-- posted; each refusal names the line and says the mark stayed as it was. Answers the labour cost written.
CREATE FUNCTION mnf_app.mark_line_posting(p_line integer, p_mark boolean)
  RETURNS numeric
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
  labour numeric := 0;
BEGIN
  IF p_mark IS NULL THEN
    RAISE EXCEPTION 'Не сказано, отметить строку заявки № % или снять отметку: ничего не изменено.', p_line
      USING ERRCODE = 'KV001';
  END IF;
  SELECT * INTO line FROM mnf_app.app_spec l WHERE l.id = p_line FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки № % не найдена: её удалил другой пользователь. Отметка не изменена.', p_line
      USING ERRCODE = 'KV001';
  END IF;
  IF line.accept_stock = 2 THEN
    RAISE EXCEPTION 'Строка заявки № % уже оприходована: отметка не изменена.', p_line USING ERRCODE = 'KV001';
  END IF;
  IF p_mark AND line.accept_stock = 1 THEN
    RAISE EXCEPTION 'Строку заявки № % уже отметил к оприходованию другой пользователь: отметка не изменена.', p_line
      USING ERRCODE = 'KV001';
  END IF;
  IF NOT p_mark AND line.accept_stock <> 1 THEN
    RAISE EXCEPTION 'С строки заявки № % отметку к оприходованию уже снял другой пользователь: отметка не изменена.',
      p_line USING ERRCODE = 'KV001';
  END IF;
  IF p_mark AND (line.state < 3 OR line.done <= 0) THEN
    RAISE EXCEPTION 'Строка заявки № % ещё не изготовлена: к оприходованию она не отмечена.', p_line
      USING ERRCODE = 'KV001';
  END IF;
  IF p_mark THEN
    labour := mnf_app.line_labour_cost(p_line);
  END IF;
  UPDATE mnf_app.app_spec SET accept_stock = CASE WHEN p_mark THEN 1 ELSE 0 END, job_price = labour
    WHERE id = p_line;
  RETURN labour;
END
$$;

-- The parents of a shipment write on request p_doc's product p_item in colour p_colour, locked in the order
-- the screens declare them: p_write 'ship' (which may close them) locks the shipment request, the request
-- to production and its lines of the product at «Отгрузка» FOR UPDATE; 'add' and 'delete' hold the two
-- requests FOR KEY SHARE and lock the product's counter, 'add' then the request's posted lines of it too.
CREATE FUNCTION stk_stocks.shipment_lock_parents(p_write text, p_stock_out integer, p_doc integer, p_item integer,
                                                 p_colour integer)
  RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF p_write = 'ship' THEN
    PERFORM 1 FROM stk_stocks.stock_out o WHERE o.id = p_stock_out FOR UPDATE;
    PERFORM 1 FROM mnf_app.app_doc d WHERE d.id = p_doc FOR UPDATE;
    PERFORM 1 FROM mnf_app.app_spec a
    WHERE a.id_app_doc = p_doc AND a.id_ii = p_item AND a.id_ral = p_colour AND a.state = 4 ORDER BY a.id FOR UPDATE;
    RETURN;
  END IF;
  PERFORM 1 FROM stk_stocks.stock_out o WHERE o.id = p_stock_out FOR KEY SHARE;
  PERFORM 1 FROM mnf_app.app_doc d WHERE d.id = p_doc FOR KEY SHARE;
  PERFORM 1 FROM mnf_app.app_spec_ship ash
  WHERE ash.id_app_doc = p_doc AND ash.id_ii = p_item AND ash.id_ral = p_colour FOR UPDATE;
  IF p_write = 'add' THEN
    PERFORM 1 FROM mnf_app.app_spec a
    WHERE a.id_app_doc = p_doc AND a.id_ii = p_item AND a.id_ral = p_colour AND a.accept_stock = 2
      AND a.state IN (3, 4)
    ORDER BY a.id FOR UPDATE;
  END IF;
END
$$;

-- "Выбрать" of the shipment sources: a line of p_qty of product p_item in colour p_colour of request to
-- production p_doc on shipment request p_stock_out, from warehouse p_warehouse at price p_price (the
-- price of the request's lines, as the list showed it). Reserved there whole; the request's posted lines
-- of the product go to «Отгрузка» and its counter counts the quantity. The quantity is kept to 4 places
-- and is at most what was ordered and made and is not yet on shipment lines. Answers the new line's id.
CREATE FUNCTION stk_stocks.shipment_line_add(p_stock_out integer, p_doc integer, p_item integer, p_colour integer,
                                             p_warehouse integer, p_qty numeric, p_price numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'строка отгрузки не добавлена';
  qty numeric := round(public.kiv_finite(p_qty, 'Количество', undone), 4);
  v_price numeric := public.kiv_finite(p_price, 'Цена', undone);
  out_state integer;
  counter mnf_app.app_spec_ship;
  posted integer;
  at_price integer;
  made numeric;
  line_id integer;
BEGIN
  IF qty IS NULL OR qty <= 0 THEN
    RAISE EXCEPTION 'Количество должно быть больше нуля: строка отгрузки не добавлена.' USING ERRCODE = 'KV001';
  END IF;
  PERFORM public.kiv_lock_stock_item(p_item);
  PERFORM 1 FROM stk_stocks.stock s WHERE s.id_ii = p_item AND s.id_stock = p_warehouse ORDER BY s.id FOR UPDATE;
  PERFORM stk_stocks.shipment_lock_parents('add', p_stock_out, p_doc, p_item, p_colour);
  SELECT o.state INTO out_state FROM stk_stocks.stock_out o WHERE o.id = p_stock_out;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Заявка на отгрузку № % не найдена: её удалили. Строка отгрузки не добавлена.', p_stock_out
      USING ERRCODE = 'KV001';
  END IF;
  IF out_state <> 0 THEN
    RAISE EXCEPTION 'Заявка на отгрузку № % уже отгружена: строка отгрузки не добавлена.', p_stock_out
      USING ERRCODE = 'KV001';
  END IF;
  SELECT * INTO counter FROM mnf_app.app_spec_ship ash
  WHERE ash.id_app_doc = p_doc AND ash.id_ii = p_item AND ash.id_ral = p_colour;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'У заявки № % нет этой продукции к отгрузке: строка отгрузки не добавлена.', p_doc
      USING ERRCODE = 'KV001';
  END IF;
  SELECT count(*), count(*) FILTER (WHERE a.price = v_price) INTO posted, at_price FROM mnf_app.app_spec a
  WHERE a.id_app_doc = p_doc AND a.id_ii = p_item AND a.id_ral = p_colour AND a.accept_stock = 2
    AND a.state IN (3, 4);
  IF posted = 0 THEN
    RAISE EXCEPTION 'Этой продукции заявки № % нет на складе готовой продукции: отгружать нечего. Строка отгрузки не '
                    'добавлена.', p_doc USING ERRCODE = 'KV001';
  END IF;
  IF at_price = 0 THEN
    RAISE EXCEPTION 'Цена этой продукции в заявке № % другая: строка отгрузки не добавлена.', p_doc
      USING ERRCODE = 'KV001';
  END IF;
  SELECT coalesce(sum(a.done), 0) INTO made FROM mnf_app.app_spec a
  WHERE a.id_app_doc = p_doc AND a.id_ii = p_item AND a.id_ral = p_colour AND a.accept_stock = 2;
  IF qty > counter.cnt - counter.shipped THEN
    RAISE EXCEPTION 'Количество не может быть больше потребности: к отгрузке осталось %. Строка отгрузки не добавлена.',
      public.kiv_quantity_text(greatest(counter.cnt - counter.shipped, 0)) USING ERRCODE = 'KV001';
  END IF;
  IF qty > made - counter.shipped THEN
    RAISE EXCEPTION 'Количество не может быть больше изготовленного: к отгрузке осталось %. Строка отгрузки не '
                    'добавлена.', public.kiv_quantity_text(greatest(made - counter.shipped, 0)) USING ERRCODE = 'KV001';
  END IF;
  PERFORM public.kiv_stock_document('shipment', p_stock_out);
  INSERT INTO stk_stocks.spec_out (id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, id_stock, id_ral)
    VALUES (p_item, p_stock_out, qty, v_price, 0, p_doc, p_warehouse, p_colour)
    RETURNING id INTO line_id;
  IF NOT EXISTS (SELECT 1 FROM stk_stocks.hold_reserve_rows(line_id, qty, ARRAY[p_warehouse], false)) THEN
    RAISE EXCEPTION 'Недостаточно ресурсов! На выбранном складе свободно меньше %: строка отгрузки не добавлена.',
      public.kiv_quantity_text(qty) USING ERRCODE = 'KV001';
  END IF;
  UPDATE mnf_app.app_spec a SET state = 4
  WHERE a.id_app_doc = p_doc AND a.id_ii = p_item AND a.id_ral = p_colour AND a.state = 3 AND a.accept_stock = 2;
  UPDATE mnf_app.app_spec_ship ash SET shipped = ash.shipped + qty WHERE ash.id = counter.id;
  RETURN line_id;
END
$$;

-- A shipment line as write p_write ('ship', 'delete') finds it: locked after its item's stock, its rows in
-- the line's warehouse and its parents. Refused, naming p_undone, when it is gone, is no shipment line or is shipped.
CREATE FUNCTION stk_stocks.shipment_line_open(p_line integer, p_write text, p_undone text)
  RETURNS stk_stocks.spec_out
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line stk_stocks.spec_out;
BEGIN
  SELECT * INTO line FROM stk_stocks.spec_out l WHERE l.id = p_line;
  IF FOUND AND line.id_stock_out <> 0 THEN
    PERFORM public.kiv_lock_stock_item(line.id_gds::integer);
    PERFORM 1 FROM stk_stocks.stock s WHERE s.id_ii = line.id_gds AND s.id_stock = line.id_stock ORDER BY s.id
      FOR UPDATE;
    PERFORM stk_stocks.shipment_lock_parents(p_write, line.id_stock_out, line.id_app_doc, line.id_gds::integer,
                                             line.id_ral::integer);
    SELECT * INTO line FROM stk_stocks.spec_out l WHERE l.id = p_line FOR UPDATE;
  END IF;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка отгрузки № % не найдена (её удалил другой пользователь): %.', p_line, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  IF line.id_stock_out = 0 THEN
    RAISE EXCEPTION 'Строка № % — строка отпуска в производство, а не отгрузки: %.', p_line, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  IF line.so_state <> 0 THEN
    RAISE EXCEPTION 'Строка отгрузки № % уже отгружена: %.', p_line, p_undone USING ERRCODE = 'KV001';
  END IF;
  -- Until shipped or deleted a line holds its whole quantity (taken only by these functions).
  IF line.held <> line.cnt_gds THEN
    RAISE EXCEPTION 'На складе нет резерва продукции для строки отгрузки № %: %.', p_line, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  RETURN line;
END
$$;

-- "Удалить" of a shipment line not shipped: what it holds goes back free, its counter no longer counts it.
CREATE FUNCTION stk_stocks.shipment_line_delete(p_line integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line stk_stocks.spec_out := stk_stocks.shipment_line_open(p_line, 'delete', 'она не удалена');
BEGIN
  -- The log names a shipment's line (stk_stocks.stock_document_text), as its reserve does.
  PERFORM public.kiv_stock_document('shipment', p_line);
  PERFORM stk_stocks.hold_take(p_line, NULL, false);
  UPDATE mnf_app.app_spec_ship ash SET shipped = ash.shipped - line.cnt_gds
  WHERE ash.id_app_doc = line.id_app_doc AND ash.id_ii = line.id_gds AND ash.id_ral = line.id_ral;
  DELETE FROM stk_stocks.spec_out l WHERE l.id = p_line;
END
$$;

-- "Отгрузить" of a shipment line (p_flip: the warehouse's double click, which turns its mark first): its
-- quantity leaves the stock with what it holds and the line is shipped. When everything ordered of its
-- product and colour has been shipped, the request's lines of it at «Отгрузка» become «Отгружено» and the
-- request is shipped once all its lines are; the shipment request is shipped once all its lines are.
CREATE FUNCTION stk_stocks.shipment_line_ship(p_line integer, p_flip boolean)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line stk_stocks.spec_out := stk_stocks.shipment_line_open(p_line, 'ship', 'она не отгружена');
BEGIN
  IF coalesce(p_flip, false) THEN
    UPDATE stk_stocks.spec_out l SET accept = NOT l.accept WHERE l.id = p_line;
  END IF;
  PERFORM public.kiv_stock_document('shipment', p_line);
  PERFORM stk_stocks.hold_take(p_line, NULL, true);
  UPDATE stk_stocks.spec_out l SET so_state = 1 WHERE l.id = p_line;
  -- «Отгружено» once what the request ordered of the product has left on shipped lines: a line only put on
  -- a shipment, which may yet be deleted, ships nothing.
  IF NOT EXISTS (SELECT 1 FROM mnf_app.app_spec_ship ash
                 WHERE ash.id_app_doc = line.id_app_doc AND ash.id_ii = line.id_gds AND ash.id_ral = line.id_ral
                   AND ash.cnt > (SELECT coalesce(sum(l.cnt_gds), 0) FROM stk_stocks.spec_out l
                                  WHERE l.id_stock_out <> 0 AND l.so_state = 1 AND l.id_app_doc = ash.id_app_doc
                                    AND l.id_gds = ash.id_ii AND l.id_ral = ash.id_ral)) THEN
    UPDATE mnf_app.app_spec a SET state = 5
    WHERE a.id_app_doc = line.id_app_doc AND a.id_ii = line.id_gds AND a.id_ral = line.id_ral AND a.state = 4;
    UPDATE mnf_app.app_doc d SET state = 1
    WHERE d.id = line.id_app_doc AND (SELECT min(a.state) FROM mnf_app.app_spec a WHERE a.id_app_doc = d.id) = 5;
  END IF;
  UPDATE stk_stocks.stock_out o SET state = 1
  WHERE o.id = line.id_stock_out
    AND (SELECT min(l.so_state) FROM stk_stocks.spec_out l WHERE l.id_stock_out = o.id) = 1;
END
$$;

-- The shipment counter of a request line's product and colour, made with the line the request's screen
-- adds: what the request's lines of it order, nothing shipped. A counter already there stays as it is.
CREATE FUNCTION mnf_app.open_ship_counter(p_line integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line mnf_app.app_spec;
BEGIN
  SELECT * INTO line FROM mnf_app.app_spec l WHERE l.id = p_line AND l.id_surplus_of IS NULL;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строка заявки № % не найдена: счётчик отгрузки не заведён.', p_line USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt)
    SELECT line.id_app_doc, line.id_ii, line.id_ral, sum(a.cnt) FROM mnf_app.app_spec a
    WHERE a.id_app_doc = line.id_app_doc AND a.id_ii = line.id_ii AND a.id_ral = line.id_ral AND a.id_surplus_of IS NULL
    ON CONFLICT (id_app_doc, id_ii, id_ral) DO NOTHING;
END
$$;

-- Holds item p_item's row as the writes of its cost price take it (FOR NO KEY UPDATE: rows naming the item
-- may still be written meanwhile), for a login that may not update the item itself: the posting and the
-- receipt's acceptance lock it in the house order before their function writes the price.
CREATE FUNCTION public.kiv_lock_cost_price(p_item integer)
  RETURNS boolean
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  PERFORM 1 FROM cmn_inventory_items.inventory_items ii WHERE ii.id = p_item FOR NO KEY UPDATE;
  RETURN FOUND;
END
$$;
