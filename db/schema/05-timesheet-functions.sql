-- Hourly work (accounts_dep.fatigue) and its timesheet cells: one owner-rights function per write of the
-- day list, each under the month's timesheet lock, so that the cells and the 24-hour day hold for every
-- login; the timesheet group writes neither table by its own statement.

-- The entry p_id locked, then the months of its old day and of p_day ascending: the order smena_edit
-- takes, so that the writers of a worker's day wait for each other. Refused when gone; p_undone says
-- what was not done.
CREATE FUNCTION accounts_dep.hourly_work_lock(p_id integer, p_day date, p_undone text)
  RETURNS accounts_dep.fatigue
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  entry accounts_dep.fatigue;
  month_of record;
BEGIN
  IF p_id IS NOT NULL THEN
    SELECT * INTO entry FROM accounts_dep.fatigue WHERE id = p_id FOR UPDATE;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'Запись ср.сд./хоз. работ № % не найдена: её удалил другой пользователь. %.', p_id, p_undone
        USING ERRCODE = 'KV001';
    END IF;
  END IF;
  FOR month_of IN
    SELECT DISTINCT extract(year FROM d)::integer AS y, extract(month FROM d)::integer AS m
    FROM unnest(ARRAY[entry.d_date, p_day]) AS d WHERE d IS NOT NULL ORDER BY 1, 2
  LOOP
    PERFORM public.kiv_lock_timesheet_month(month_of.y, month_of.m);
  END LOOP;
  RETURN entry;
END
$$;

-- What an entry takes from the dialog, checked before any write: the worker, the item group, the kind,
-- the hours of one day and the two marks. The hour's price is the kind's norm, doubled on a day off and
-- raised by a fifth at night, read here: the caller names no price.
CREATE FUNCTION accounts_dep.hourly_work_price(p_item numeric, p_kind integer, p_person integer, p_hours integer,
                                               p_holiday integer, p_night integer, p_undone text)
  RETURNS numeric
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  norm_price numeric;
BEGIN
  IF coalesce(p_person, 0) = 0 OR coalesce(p_item, 0) = 0 OR p_kind IS NULL THEN
    RAISE EXCEPTION 'Все поля должны быть заполнены! %.', p_undone USING ERRCODE = 'KV001';
  END IF;
  PERFORM public.kiv_finite(p_item, 'Номенклатура', p_undone);
  IF p_hours IS NULL OR p_hours <= 0 THEN
    RAISE EXCEPTION 'Нужно завести количество! %.', p_undone USING ERRCODE = 'KV001';
  END IF;
  IF p_hours > 24 THEN
    RAISE EXCEPTION 'Поле «Кол-во»: в сутках 24 часа, указано %. %.', p_hours, p_undone USING ERRCODE = 'KV001';
  END IF;
  IF p_holiday IS NULL OR p_holiday NOT IN (0, 1) OR p_night IS NULL OR p_night NOT IN (0, 1) THEN
    RAISE EXCEPTION 'Отметки «Выходной» и «Ночные» — это 0 или 1. %.', p_undone USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM cmn_contractor.person WHERE id = p_person FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Работник № % удалён другим пользователем. %.', p_person, p_undone USING ERRCODE = 'KV001';
  END IF;
  PERFORM 1 FROM cmn_classifier.item WHERE id = p_item FOR KEY SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Номенклатура № % удалена другим пользователем. %.', p_item, p_undone USING ERRCODE = 'KV001';
  END IF;
  SELECT n.price INTO norm_price
  FROM accounts_dep.hourly_kind k JOIN accounts_dep.norm n ON n.o_id = k.id
  WHERE k.id = p_kind ORDER BY n.id LIMIT 1;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Вид работ № % не найден среди ср.сд./хоз. работ или у него нет нормы цены. %.', p_kind, p_undone
      USING ERRCODE = 'KV001';
  END IF;
  RETURN round(norm_price * CASE WHEN p_holiday = 1 THEN 2.0 ELSE 1 END * CASE WHEN p_night = 1 THEN 1.2 ELSE 1 END, 2);
END
$$;

-- "Записать" of a new entry on day p_day; answers its id. Its cell is written again under the month's
-- lock, and the 24-hour day (fatigue_worker_day_within_24) is checked there too.
CREATE FUNCTION accounts_dep.hourly_work_add(p_item numeric, p_kind integer, p_person integer, p_day date,
                                             p_hours integer, p_holiday integer, p_night integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Запись не сохранена';
  price numeric;
  new_id integer;
BEGIN
  IF p_day IS NULL THEN
    RAISE EXCEPTION 'Не указан день работы. %.', undone USING ERRCODE = 'KV001';
  END IF;
  price := accounts_dep.hourly_work_price(p_item, p_kind, p_person, p_hours, p_holiday, p_night, undone);
  PERFORM accounts_dep.hourly_work_lock(NULL, p_day, undone);
  INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_holiday, i_night)
    VALUES (p_item, p_kind, p_person, p_day, extract(month FROM p_day), extract(year FROM p_day), p_hours, price,
            p_holiday, p_night)
    RETURNING id INTO new_id;
  PERFORM accounts_dep.write_timesheet_cell(p_person, 0, p_kind, p_night, p_day);
  RETURN new_id;
END
$$;

-- "Записать" of an entry edited: its worker, item group, kind, hours and marks; its day stays. The cells
-- it had and has are written again.
CREATE FUNCTION accounts_dep.hourly_work_edit(p_id integer, p_item numeric, p_kind integer, p_person integer,
                                              p_hours integer, p_holiday integer, p_night integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  undone constant text := 'Изменения не записаны';
  new_price numeric;
  entry accounts_dep.fatigue;
BEGIN
  new_price := accounts_dep.hourly_work_price(p_item, p_kind, p_person, p_hours, p_holiday, p_night, undone);
  entry := accounts_dep.hourly_work_lock(p_id, NULL, undone);
  UPDATE accounts_dep.fatigue
    SET id_nom = p_item, id_o = p_kind, id_p = p_person, cnt = p_hours, price = new_price,
        i_holiday = p_holiday, i_night = p_night
    WHERE id = p_id;
  PERFORM accounts_dep.write_timesheet_cell(p_person, 0, p_kind, p_night, entry.d_date);
  IF (entry.id_p, entry.id_o, entry.i_night) IS DISTINCT FROM (p_person, p_kind, p_night) THEN
    PERFORM accounts_dep.write_timesheet_cell(entry.id_p, 0, entry.id_o, entry.i_night, entry.d_date);
  END IF;
END
$$;

-- "Удалить": the entry goes and its day's cell keeps the hours left (the row's other days stay).
CREATE FUNCTION accounts_dep.hourly_work_delete(p_id integer)
  RETURNS void
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  entry accounts_dep.fatigue;
BEGIN
  entry := accounts_dep.hourly_work_lock(p_id, NULL, 'Ничего не удалено');
  DELETE FROM accounts_dep.fatigue WHERE id = p_id;
  PERFORM accounts_dep.write_timesheet_cell(entry.id_p, 0, entry.id_o, entry.i_night, entry.d_date);
END
$$;

-- "Расчитать ср.сд.": every average-piecework entry of the month gets its worker's average piecework
-- earning per hour of that month on the products of the entry's item group (doubled on a day off, 0
-- without such records). The entries are locked by id first, as another pricing takes them; prices
-- change no hours, so no cell is written. Answers the entries priced.
CREATE FUNCTION accounts_dep.hourly_work_price_month(p_year integer, p_month integer)
  RETURNS integer
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  first_day date;
  priced integer;
BEGIN
  IF p_year IS NULL OR p_month IS NULL OR p_month NOT BETWEEN 1 AND 12 OR p_year NOT BETWEEN 1900 AND 9999 THEN
    RAISE EXCEPTION 'Месяц % года % не существует: цены не пересчитаны.', p_month, p_year USING ERRCODE = 'KV001';
  END IF;
  first_day := make_date(p_year, p_month, 1);
  PERFORM 1 FROM (SELECT f.id FROM accounts_dep.fatigue f
                  WHERE f.i_mnth = p_month AND f.i_year = p_year AND f.id_o = 7778 ORDER BY f.id FOR UPDATE) t;
  UPDATE accounts_dep.fatigue f SET price = coalesce((
      SELECT CASE WHEN coalesce(sum(s.time), 0)::numeric(10, 2) = 0 THEN 0
                  ELSE coalesce(sum((s.kol_vo - s.brak) * (s.cena + s.cena * f.i_holiday)) / sum(s.time), 0)::numeric(10, 2)
             END
      FROM cmn_classifier.item i, accounts_dep.smena s, accounts_dep.izdel gas, accounts_dep.person p
      WHERE i.id_level = 2 AND s.i_id = gas.id AND gas.id_class_item = i.id
        AND s.data < (first_day + interval '1 month')::date AND s.data >= first_day
        AND p.id = s.w_id AND p.id = f.id_p AND i.id = f.id_nom
      GROUP BY i.s_caption, i.id, p.id), 0)
    WHERE f.i_mnth = p_month AND f.i_year = p_year AND f.id_o = 7778;
  GET DIAGNOSTICS priced = ROW_COUNT;
  RETURN priced;
END
$$;
