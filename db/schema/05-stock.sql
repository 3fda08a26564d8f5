-- The documents that move stock and the warehouse's own writes: receipt orders and their lines, the
-- acceptance of a line into stock, the moves between warehouses. Each write the screens make is one
-- function here, run as the owner: it locks in the house order (app/WriteRunner.h: the item's stock lock,
-- its rows by id, the parents, the row the user saw, its children), compares with what the screen showed
-- (the p_seen_* arguments) and refuses in Russian, nothing written, when that changed or went (state
-- KV002, which the client tells as a row another user changed; its other refusals KV001). No login
-- writes stk_stocks.stock, stock_in or spec_in by its own statement.

-- The runner's lock of stock rows (TWrite.Stock): the items' stock locks ascending, then their rows by id,
-- p_stock_items[i]'s rows in warehouse p_warehouses[i] (every warehouse for 0). Taken as the owner, since
-- the stock's writers may not update the rows themselves. Answers the rows locked.
CREATE FUNCTION public.kiv_lock_stock_rows(p_items integer[], p_stock_items integer[], p_warehouses integer[])
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  locked integer;
BEGIN
  PERFORM public.kiv_lock_stock_item(i)
  FROM (SELECT DISTINCT i FROM unnest(coalesce(p_items, '{}') || coalesce(p_stock_items, '{}')) i WHERE i > 0) t
  ORDER BY i;
  SELECT count(*) INTO locked FROM (
    SELECT s.id FROM stk_stocks.stock s
    WHERE EXISTS (SELECT 1 FROM unnest(p_stock_items, p_warehouses) k(ii, w)
                  WHERE k.ii > 0 AND s.id_ii = k.ii AND (coalesce(k.w, 0) = 0 OR s.id_stock = k.w))
    ORDER BY s.id FOR UPDATE OF s) t;
  RETURN locked;
END
$$;

-- Whether a value the screen showed is what the row holds now (a number at the places the column keeps);
-- none shown (a write that knows the row by its id alone) compares nothing.
CREATE FUNCTION stk_stocks.seen_same(p_seen numeric, p_now numeric, p_places integer)
  RETURNS boolean
  LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT p_seen IS NULL OR round(p_seen, p_places) IS NOT DISTINCT FROM round(p_now, p_places) $$;
CREATE FUNCTION stk_stocks.seen_same(p_seen anyelement, p_now anyelement)
  RETURNS boolean
  LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT p_seen IS NULL OR p_seen IS NOT DISTINCT FROM p_now $$;

-- A receipt order's header, new (p_id 0 or none; answers the new id) or the one the list showed (p_seen_*
-- what it showed): the date, the accompanying document's number ("0" when empty), the supplier (a
-- counterparty, or into a finished-goods warehouse the producing department) and the warehouse.
CREATE FUNCTION stk_stocks.receipt_order_save(p_id integer, p_date date, p_doc text, p_supplier integer,
                                              p_warehouse integer, p_seen_date date, p_seen_doc text,
                                              p_seen_supplier integer, p_seen_warehouse integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  doc text := coalesce(nullif(btrim(p_doc), ''), '0');
  kind integer;
  saved stk_stocks.stock_in;
  new_id integer;
  undone text := CASE WHEN coalesce(p_id, 0) = 0 THEN 'приходный ордер не записан' ELSE 'изменения не записаны' END;
BEGIN
  IF p_date IS NULL OR coalesce(p_supplier, 0) <= 0 OR coalesce(p_warehouse, 0) <= 0 THEN
    RAISE EXCEPTION 'Все поля должны быть заполнены!' USING ERRCODE = 'KV001';
  END IF;
  -- The warehouse's kind is read under a share of its row, as the order's own trigger takes it.
  SELECT d.type INTO kind FROM cmn_department.department d WHERE d.id = p_warehouse FOR SHARE;
  IF kind IS NULL OR kind NOT BETWEEN 0 AND 2 THEN
    RAISE EXCEPTION 'Склад № % не найден среди складов (его удалили или изменили его тип): %.', p_warehouse, undone
      USING ERRCODE = 'KV001';
  END IF;
  IF coalesce(p_id, 0) = 0 THEN
    INSERT INTO stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department)
      VALUES (p_date, doc, p_supplier, p_warehouse) RETURNING id INTO new_id;
    RETURN new_id;
  END IF;
  SELECT * INTO saved FROM stk_stocks.stock_in o WHERE o.id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Приходный ордер № % удалил другой пользователь: %.', p_id, undone USING ERRCODE = 'KV002';
  END IF;
  IF NOT (stk_stocks.seen_same(p_seen_date, saved.date_in) AND stk_stocks.seen_same(p_seen_doc, saved.id_accomp_doc::text)
          AND stk_stocks.seen_same(p_seen_supplier::numeric, saved.id_jur_pers::numeric, 0)
          AND stk_stocks.seen_same(p_seen_warehouse, saved.id_department)) THEN
    RAISE EXCEPTION 'Приходный ордер № % изменил другой пользователь: %. Список обновлён.', p_id, undone
      USING ERRCODE = 'KV002';
  END IF;
  UPDATE stk_stocks.stock_in
    SET date_in = p_date, id_accomp_doc = doc, id_jur_pers = p_supplier, id_department = p_warehouse
    WHERE id = p_id;
  RETURN p_id;
END
$$;

-- Deletes the receipt order the list showed, with its lines, while none of them is accepted; the purchase
-- lines taken into it go back into purchase, as a line's own delete puts its one back.
CREATE FUNCTION stk_stocks.receipt_order_delete(p_id integer, p_seen_date date, p_seen_supplier integer,
                                                p_seen_warehouse integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  saved stk_stocks.stock_in;
BEGIN
  SELECT * INTO saved FROM stk_stocks.stock_in o WHERE o.id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Приходный ордер № % уже удалил другой пользователь.', p_id USING ERRCODE = 'KV002';
  END IF;
  IF NOT (stk_stocks.seen_same(p_seen_date, saved.date_in)
          AND stk_stocks.seen_same(p_seen_supplier::numeric, saved.id_jur_pers::numeric, 0)
          AND stk_stocks.seen_same(p_seen_warehouse, saved.id_department)) THEN
    RAISE EXCEPTION 'Приходный ордер № % изменил другой пользователь: он не удалён. Список обновлён.', p_id
      USING ERRCODE = 'KV002';
  END IF;
  -- Its lines by id, then their purchase lines: the order a line's acceptance and delete take.
  PERFORM 1 FROM stk_stocks.spec_in l WHERE l.id_stock_in = p_id ORDER BY l.id FOR UPDATE;
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_in l WHERE l.id_stock_in = p_id AND l.accept) THEN
    RAISE EXCEPTION 'У ордера есть принятые строки спецификации! Удаление невозможно.' USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM stk_purchase.purchase_spec ps
  WHERE ps.id IN (SELECT l.id_purchase_spec FROM stk_stocks.spec_in l WHERE l.id_stock_in = p_id)
  ORDER BY ps.id FOR UPDATE;
  UPDATE stk_purchase.purchase_spec ps SET state = 1
    WHERE ps.id IN (SELECT l.id_purchase_spec FROM stk_stocks.spec_in l WHERE l.id_stock_in = p_id) AND ps.state = 2;
  DELETE FROM stk_stocks.stock_in WHERE id = p_id;
END
$$;

-- The receipt line the list showed, locked after its order, compared with p_seen_* and refused when it
-- went, changed or was accepted meanwhile (p_undone, p_accepted_undone: what was not done). Answers the line.
CREATE FUNCTION stk_stocks.receipt_line_seen(p_id integer, p_seen_item integer, p_seen_qty numeric,
                                             p_seen_price numeric, p_undone text, p_accepted_undone text)
  RETURNS stk_stocks.spec_in
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line stk_stocks.spec_in;
BEGIN
  PERFORM 1 FROM stk_stocks.stock_in o
  WHERE o.id = (SELECT l.id_stock_in FROM stk_stocks.spec_in l WHERE l.id = p_id) FOR UPDATE;
  SELECT * INTO line FROM stk_stocks.spec_in l WHERE l.id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строку приходного ордера удалил другой пользователь: %. Список обновлён.', p_undone
      USING ERRCODE = 'KV002';
  END IF;
  IF line.accept THEN
    RAISE EXCEPTION 'Строку уже принял на склад другой пользователь: %. Список обновлён.', p_accepted_undone
      USING ERRCODE = 'KV002';
  END IF;
  IF NOT (stk_stocks.seen_same(p_seen_item::numeric, line.id_gds::numeric, 0)
          AND stk_stocks.seen_same(p_seen_qty, line.cnt_gds, 6) AND stk_stocks.seen_same(p_seen_price, line.price, 4)) THEN
    RAISE EXCEPTION 'Строку приходного ордера изменил другой пользователь: %. Список обновлён.', p_undone
      USING ERRCODE = 'KV002';
  END IF;
  RETURN line;
END
$$;

-- A receipt line typed by hand, new in order p_order (p_id 0 or none; answers its id) or the one the list
-- showed: the item, its unit, the quantity (above 0) and the price (0 or more).
CREATE FUNCTION stk_stocks.receipt_line_save(p_id integer, p_order integer, p_item integer, p_unit integer,
                                             p_qty numeric, p_price numeric, p_seen_item integer,
                                             p_seen_qty numeric, p_seen_price numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone text := CASE WHEN coalesce(p_id, 0) = 0 THEN 'строка не записана' ELSE 'изменения не записаны' END;
  line stk_stocks.spec_in;
  new_id integer;
BEGIN
  PERFORM public.kiv_finite(p_qty, 'Количество', undone);
  PERFORM public.kiv_finite(p_price, 'Цена', undone);
  IF coalesce(p_item, 0) <= 0 OR p_qty IS NULL OR p_price IS NULL THEN
    RAISE EXCEPTION 'Все поля должны быть заполнены!' USING ERRCODE = 'KV001';
  END IF;
  IF round(p_qty, 6) <= 0 THEN
    RAISE EXCEPTION 'Количество должно быть больше нуля: %.', undone USING ERRCODE = 'KV001';
  END IF;
  IF p_price < 0 THEN
    RAISE EXCEPTION 'Цена не может быть меньше нуля: %.', undone USING ERRCODE = 'KV001';
  END IF;
  IF coalesce(p_id, 0) = 0 THEN
    PERFORM 1 FROM stk_stocks.stock_in o WHERE o.id = p_order FOR KEY SHARE;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'Приходный ордер № % удалил другой пользователь: %.', p_order, undone USING ERRCODE = 'KV002';
    END IF;
    INSERT INTO stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price)
      VALUES (p_item, p_order, nullif(p_unit, 0), p_qty, p_price) RETURNING id INTO new_id;
    RETURN new_id;
  END IF;
  line := stk_stocks.receipt_line_seen(p_id, p_seen_item, p_seen_qty, p_seen_price, undone, undone);
  IF line.id_stock_in <> p_order THEN
    RAISE EXCEPTION 'Строка № % — другого приходного ордера: %.', p_id, undone USING ERRCODE = 'KV001';
  END IF;
  UPDATE stk_stocks.spec_in
    SET id_gds = p_item, id_msm = coalesce(nullif(p_unit, 0), id_msm), cnt_gds = p_qty, price = p_price
    WHERE id = p_id;
  RETURN p_id;
END
$$;

-- Deletes the receipt line the list showed while it is not accepted; the purchase line it was taken from
-- goes back into purchase.
CREATE FUNCTION stk_stocks.receipt_line_delete(p_id integer, p_seen_item integer, p_seen_qty numeric,
                                               p_seen_price numeric)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  line stk_stocks.spec_in;
BEGIN
  IF EXISTS (SELECT 1 FROM stk_stocks.spec_in l WHERE l.id = p_id AND l.accept) THEN
    RAISE EXCEPTION 'Невозможно удалить принятую строку спецификации!' USING ERRCODE = 'KV001';
  END IF;
  line := stk_stocks.receipt_line_seen(p_id, p_seen_item, p_seen_qty, p_seen_price, 'строка не удалена',
                                       'строка не удалена');
  UPDATE stk_purchase.purchase_spec SET state = 1 WHERE id = line.id_purchase_spec AND state = 2;
  DELETE FROM stk_stocks.spec_in WHERE id = p_id;
END
$$;

-- Takes purchase line p_purchase_line, as the list showed it (its item, quantity and price), into receipt
-- order p_order: a receipt line of the same, and the purchase line "На складе". Refused when the purchase
-- line is no longer in purchase (another user took it) or changed. Answers the new receipt line.
CREATE FUNCTION stk_stocks.receipt_line_from_purchase(p_order integer, p_purchase_line integer,
                                                      p_seen_item integer, p_seen_qty numeric,
                                                      p_seen_price numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  bought stk_purchase.purchase_spec;
  new_id integer;
BEGIN
  PERFORM 1 FROM stk_stocks.stock_in o WHERE o.id = p_order FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Приходный ордер № % удалил другой пользователь: строка заявки на закупку № % не взята.',
      p_order, p_purchase_line USING ERRCODE = 'KV002';
  END IF;
  SELECT * INTO bought FROM stk_purchase.purchase_spec ps WHERE ps.id = p_purchase_line FOR UPDATE;
  IF NOT FOUND OR bought.state <> 1 THEN
    RAISE EXCEPTION 'Строку заявки на закупку № % уже взял в приход или изменил другой пользователь: она не взята. '
                    'Список обновлён.', p_purchase_line USING ERRCODE = 'KV002';
  END IF;
  IF NOT (stk_stocks.seen_same(p_seen_item::numeric, bought.id_gds::numeric, 0)
          AND stk_stocks.seen_same(p_seen_qty, bought.cnt, 6) AND stk_stocks.seen_same(p_seen_price, bought.gds_price, 4)) THEN
    RAISE EXCEPTION 'Строку заявки на закупку № % изменил другой пользователь: она не взята. Список обновлён.',
      p_purchase_line USING ERRCODE = 'KV002';
  END IF;
  INSERT INTO stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price, id_purchase_spec)
    SELECT bought.id_gds, p_order, ii.id_msm, bought.cnt, bought.gds_price, bought.id
    FROM cmn_inventory_items.inventory_items ii WHERE ii.id = bought.id_gds
    RETURNING id INTO new_id;
  IF new_id IS NULL THEN
    RAISE EXCEPTION 'ТМЦ строки заявки на закупку № % не найден: она не взята.', p_purchase_line
      USING ERRCODE = 'KV001';
  END IF;
  UPDATE stk_purchase.purchase_spec SET state = 2 WHERE id = bought.id;
  RETURN new_id;
END
$$;

-- Accepts the receipt line the list showed into the warehouse of its order: its quantity onto the one
-- colourless stock row of the warehouse and item (made when missing, the lowest of rows made twice), and the
-- new price, sum(price * count) over the item's whole stock and the line divided by their quantity, becomes
-- the price of every stock row of the item and its cost price; the line, its purchase line and purchase
-- request are marked. The movement log names the line. Answers the new price.
CREATE FUNCTION stk_stocks.receipt_line_accept(p_id integer, p_seen_item integer, p_seen_qty numeric,
                                               p_seen_price numeric)
  RETURNS numeric
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  item integer;
  line stk_stocks.spec_in;
  warehouse integer;
  kind integer;
  request integer;
  n numeric;
  row_id integer;
BEGIN
  SELECT l.id_gds INTO item FROM stk_stocks.spec_in l WHERE l.id = p_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строку приходного ордера удалил другой пользователь: она не принята. Список обновлён.'
      USING ERRCODE = 'KV002';
  END IF;
  -- The item's stock and every row of it (the new price goes into each), then the order, the purchase
  -- request, the item's own row (its cost price), the line, its purchase line.
  PERFORM public.kiv_lock_stock_item(item);
  PERFORM 1 FROM stk_stocks.stock s WHERE s.id_ii = item ORDER BY s.id FOR UPDATE;
  SELECT o.id_department INTO warehouse FROM stk_stocks.stock_in o
  WHERE o.id = (SELECT l.id_stock_in FROM stk_stocks.spec_in l WHERE l.id = p_id) FOR UPDATE;
  SELECT ps.id_purchase_doc INTO request FROM stk_purchase.purchase_spec ps
  WHERE ps.id = (SELECT l.id_purchase_spec FROM stk_stocks.spec_in l WHERE l.id = p_id);
  PERFORM 1 FROM stk_purchase.purchase_doc d WHERE d.id = request FOR UPDATE;
  PERFORM 1 FROM cmn_inventory_items.inventory_items ii WHERE ii.id = item FOR NO KEY UPDATE;
  line := stk_stocks.receipt_line_seen(p_id, p_seen_item, p_seen_qty, p_seen_price, 'она не принята',
                                       'второй раз она не принимается');
  -- What was locked must be what the line hangs under still.
  IF line.id_gds <> item OR request IS DISTINCT FROM (SELECT ps.id_purchase_doc FROM stk_purchase.purchase_spec ps
                                                       WHERE ps.id = line.id_purchase_spec) THEN
    RAISE EXCEPTION 'Строка приходного ордера изменилась' USING ERRCODE = 'serialization_failure';
  END IF;
  PERFORM 1 FROM stk_purchase.purchase_spec ps WHERE ps.id = line.id_purchase_spec FOR UPDATE;
  SELECT d.type INTO kind FROM cmn_department.department d WHERE d.id = warehouse FOR SHARE;
  IF kind IS NULL OR kind NOT BETWEEN 0 AND 2 THEN
    RAISE EXCEPTION 'У приходного ордера № % не указан склад: строка не принята.', line.id_stock_in
      USING ERRCODE = 'KV001';
  END IF;
  SELECT round((coalesce(sum(s.price * s.count), 0) + line.price * line.cnt_gds)
               / (coalesce(sum(s.count), 0) + line.cnt_gds), 6)
    INTO n
  FROM stk_stocks.stock s WHERE s.id_ii = item
  HAVING coalesce(sum(s.count), 0) + line.cnt_gds > 0;
  IF n IS NULL THEN
    RAISE EXCEPTION 'Новую цену нельзя вычислить: количество на складе вместе с принимаемым не больше нуля. '
                    'Строка не принята.' USING ERRCODE = 'KV001';
  END IF;
  PERFORM public.kiv_stock_document('receipt', p_id);
  SELECT s.id INTO row_id FROM stk_stocks.stock s
  WHERE s.id_stock = warehouse AND s.id_ii = item AND s.id_ral = 0 ORDER BY s.id LIMIT 1;
  IF row_id IS NULL THEN
    INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price) VALUES (warehouse, item, line.cnt_gds, n);
  ELSE
    UPDATE stk_stocks.stock SET count = count + line.cnt_gds WHERE id = row_id;
  END IF;
  UPDATE stk_stocks.stock SET price = n WHERE id_ii = item;
  UPDATE stk_stocks.spec_in SET accept = true WHERE id = p_id;
  UPDATE stk_purchase.purchase_spec SET accept = true WHERE id = line.id_purchase_spec;
  UPDATE stk_purchase.purchase_doc SET state = 2 WHERE id = request;
  UPDATE cmn_inventory_items.inventory_items SET cost_price = n WHERE id = item;
  RETURN n;
END
$$;

-- Moves p_qty (above 0, rounded to the six places stock keeps) of the stock row the screen showed (its
-- warehouse, item, colour, count, reserve and price) to warehouse p_target: onto the target's row of the
-- same item and colour (the lowest of rows made twice), or a new one there with the source's prices and no
-- reserve. Refused when no target is chosen, it is the source's warehouse or no warehouse, the quantity is
-- more than the source's free quantity, or the row changed or went. Both log rows name the move, a row of
-- stk_stocks.stock_transfer. Answers its id.
CREATE FUNCTION stk_stocks.stock_move(p_row integer, p_target integer, p_qty numeric, p_seen_warehouse integer,
                                      p_seen_item integer, p_seen_colour integer, p_seen_count numeric,
                                      p_seen_reserve numeric, p_seen_price numeric)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  qty numeric := round(public.kiv_finite(p_qty, 'Кол-во для перемещения', 'ничего не перемещено'), 6);
  item integer;
  source stk_stocks.stock;
  kind integer;
  target_row integer;
  move_id integer;
BEGIN
  IF coalesce(p_target, 0) <= 0 THEN
    RAISE EXCEPTION 'Выберите склад прихода.' USING ERRCODE = 'KV001';
  END IF;
  IF qty IS NULL OR qty <= 0 THEN
    RAISE EXCEPTION 'Количество для перемещения должно быть больше нуля.' USING ERRCODE = 'KV001';
  END IF;
  SELECT s.id_ii INTO item FROM stk_stocks.stock s WHERE s.id = p_row;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строку склада удалил другой пользователь: ничего не перемещено. Список обновлён.'
      USING ERRCODE = 'KV002';
  END IF;
  -- The item's stock and its rows in both warehouses, then the target warehouse (its kind held), then the
  -- source row as the screen showed it.
  PERFORM public.kiv_lock_stock_item(item);
  PERFORM 1 FROM stk_stocks.stock s
  WHERE s.id_ii = item AND (s.id = p_row OR s.id_stock = p_target) ORDER BY s.id FOR UPDATE;
  SELECT d.type INTO kind FROM cmn_department.department d WHERE d.id = p_target FOR SHARE;
  SELECT * INTO source FROM stk_stocks.stock s WHERE s.id = p_row;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Строку склада удалил другой пользователь: ничего не перемещено. Список обновлён.'
      USING ERRCODE = 'KV002';
  END IF;
  IF source.id_ii <> item THEN
    RAISE EXCEPTION 'Строка склада изменилась' USING ERRCODE = 'serialization_failure';
  END IF;
  IF NOT (stk_stocks.seen_same(p_seen_warehouse, source.id_stock)
          AND stk_stocks.seen_same(p_seen_item::numeric, source.id_ii::numeric, 0)
          AND stk_stocks.seen_same(p_seen_colour::numeric, source.id_ral::numeric, 0)
          AND stk_stocks.seen_same(p_seen_count, source.count, 6)
          AND stk_stocks.seen_same(p_seen_reserve, source.reserve, 6)
          AND stk_stocks.seen_same(p_seen_price, source.price, 6)) THEN
    RAISE EXCEPTION 'Строку склада изменил другой пользователь: ничего не перемещено. Список обновлён.'
      USING ERRCODE = 'KV002';
  END IF;
  IF p_target = source.id_stock THEN
    RAISE EXCEPTION 'Склад прихода совпадает со складом списания.' USING ERRCODE = 'KV001';
  END IF;
  -- The screen offers warehouses only: one that is none now was changed by another user.
  IF kind IS NULL OR kind NOT BETWEEN 0 AND 2 THEN
    RAISE EXCEPTION 'Склад прихода перестал быть складом: его тип изменил другой пользователь. Ничего не '
                    'перемещено, выберите склад заново.' USING ERRCODE = 'KV002';
  END IF;
  IF qty > source.count - source.reserve THEN
    RAISE EXCEPTION 'Недостаточно ресурсов для передачи!' USING ERRCODE = 'KV001';
  END IF;
  INSERT INTO stk_stocks.stock_transfer (cnt) VALUES (qty) RETURNING id INTO move_id;
  PERFORM public.kiv_stock_document('move', move_id);
  UPDATE stk_stocks.stock SET count = count - qty WHERE id = p_row;
  SELECT s.id INTO target_row FROM stk_stocks.stock s
  WHERE s.id_stock = p_target AND s.id_ii = item AND s.id_ral = source.id_ral ORDER BY s.id LIMIT 1;
  IF target_row IS NULL THEN
    INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, gds_price, job_price, ral_price)
      VALUES (p_target, item, source.id_ral, qty, 0, source.price, source.gds_price, source.job_price,
              source.ral_price);
  ELSE
    UPDATE stk_stocks.stock SET count = count + qty WHERE id = target_row;
  END IF;
  RETURN move_id;
END
$$;

-- What document moved the stock, as the movement log shows it.
CREATE FUNCTION stk_stocks.stock_document_text(p_kind text, p_id integer)
  RETURNS text
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT CASE p_kind
    WHEN 'receipt' THEN coalesce('Приходный ордер № ' || (SELECT l.id_stock_in FROM stk_stocks.spec_in l WHERE l.id = p_id),
                                 'Строка приходного ордера № ' || p_id)
    WHEN 'move' THEN 'Перемещение № ' || p_id
    WHEN 'issue' THEN 'Отпуск в производство, строка № ' || p_id
    WHEN 'shipment' THEN 'Отгрузка, строка № ' || p_id
    WHEN 'posting' THEN 'Оприходование строки заявки № ' || p_id
    WHEN 'write_off' THEN 'Списание по записи журнала смен № ' || p_id
    WHEN 'opening' THEN 'Начальные остатки'
    WHEN 'script' THEN 'Без документа (данные администратора)'
    ELSE p_kind || ' № ' || p_id END
$$;
