-- The shift journal's refusal of pieces beyond a line's need while another line of the same product is
-- in production: those pieces are that line's to count.

-- The refusal for line p_line, naming each line of its product in production that takes the pieces (its
-- number, its request's number and day, the product and what is left to make) and that nothing was
-- saved; NULL when there is none. The save says it under its locks, the record dialog before it asks
-- about an excess: one text for both.
CREATE FUNCTION accounts_dep.shift_excess_refusal(p_line integer)
  RETURNS text
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT 'Указано кол-во изделий больше требуемого и есть невыполненные заявки. Необходимо выполнить все заявки: '
         || 'в производстве ещё '
         || string_agg(format('строка № %s заявки № %s от %s — %s, осталось изготовить %s %s', o.id, d.id,
                              to_char(d.d_date, 'DD.MM.YYYY'), trim(ii.marka),
                              public.kiv_quantity_text(o.cnt - o.done), trim(m.s_identification)),
                       '; ' ORDER BY d.id, o.id)
         || '. Запись не сохранена.'
  FROM mnf_app.app_spec l
  JOIN mnf_app.app_spec o ON o.id_ii = l.id_ii AND o.id <> l.id AND o.state = 2
  JOIN mnf_app.app_doc d ON d.id = o.id_app_doc
  JOIN cmn_inventory_items.inventory_items ii ON ii.id = o.id_ii
  LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
  WHERE l.id = p_line
$$;
