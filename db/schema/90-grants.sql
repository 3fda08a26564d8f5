-- Rights of the groups of db/roles.sql on this database's objects. Functions run only for the
-- groups named here; the clean-up only for administrators.

GRANT USAGE ON SCHEMA public, accounts_dep, adm_role, adm_user, cmn_classifier, cmn_contractor,
  cmn_department, cmn_gds_and_srv, cmn_inventory_items, cmn_msm, hrms_staffpos, mnf_app, mnf_doc,
  mnf_operation, mnf_proc_tech, stk_purchase, stk_stocks TO kiv_read;
GRANT SELECT ON ALL TABLES IN SCHEMA public, accounts_dep, adm_role, adm_user, cmn_classifier,
  cmn_contractor, cmn_department, cmn_gds_and_srv, cmn_inventory_items, cmn_msm, hrms_staffpos,
  mnf_app, mnf_doc, mnf_operation, mnf_proc_tech, stk_purchase, stk_stocks TO kiv_read;
GRANT SELECT ON ALL SEQUENCES IN SCHEMA public, accounts_dep, adm_role, adm_user, cmn_classifier,
  cmn_contractor, cmn_department, cmn_gds_and_srv, cmn_inventory_items, cmn_msm, hrms_staffpos,
  mnf_app, mnf_doc, mnf_operation, mnf_proc_tech, stk_purchase, stk_stocks TO kiv_read;
-- Nothing for logins outside the groups: no functions of any schema (now or made later), and
-- the public schema only through the groups. Connecting to the database is granted per database by
-- db/lib.sh, since a copy of a template does not inherit it.
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA public, accounts_dep, adm_role, adm_user, cmn_classifier,
  cmn_contractor, cmn_department, cmn_gds_and_srv, cmn_inventory_items, cmn_msm, hrms_staffpos, mnf_app,
  mnf_doc, mnf_operation, mnf_proc_tech, stk_purchase, stk_stocks FROM PUBLIC;
ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
REVOKE ALL ON SCHEMA public FROM PUBLIC;

-- The sign-in before a user logs in: the build stamp and the user's own row, nothing else.
GRANT USAGE ON SCHEMA public, adm_user TO kiv_signin;
GRANT SELECT ON public.ver TO kiv_signin;
GRANT EXECUTE ON FUNCTION adm_user.sign_in_user(varchar) TO kiv_signin, kiv_read;

GRANT EXECUTE ON FUNCTION public.iif(boolean, anycompatible, anycompatible),
  public.kiv_quantity_text(numeric),
  accounts_dep.get_gds_from_by_smena(integer),
  accounts_dep.get_reminder_qty_by_smena(integer, numeric, text),
  stk_stocks.line_held_reserve(integer, integer),
  accounts_dep.smena_step_use(integer, integer),
  accounts_dep.smena_written_off(integer, integer, numeric),
  mnf_app.pieces_use(numeric, numeric),
  accounts_dep.smena_record_use(integer, numeric),
  accounts_dep.smena_use_norm(integer, numeric, numeric),
  accounts_dep.smena_use_missing(integer),
  public.kiv_login_writes(regclass),
  accounts_dep.show_consignment(numeric),
  accounts_dep.get_doc_item_caption_by_smena(integer),
  stk_stocks.stock_document_text(text, integer) TO kiv_read;

-- Ids are drawn by the owner (kiv_assign_id), first of a row's triggers: no login has a sequence's
-- nextval.
DO $$
DECLARE
  c record;
BEGIN
  FOR c IN
    SELECT col.table_schema, col.table_name, pg_get_serial_sequence(format('%I.%I', col.table_schema, col.table_name), 'id') AS seq
    FROM information_schema.columns col
    JOIN information_schema.tables tab ON tab.table_schema = col.table_schema AND tab.table_name = col.table_name
    WHERE col.column_name = 'id' AND col.column_default LIKE 'nextval(%' AND tab.table_type = 'BASE TABLE'
    ORDER BY 1, 2
  LOOP
    EXECUTE format('ALTER TABLE %I.%I ALTER COLUMN id DROP DEFAULT', c.table_schema, c.table_name);
    EXECUTE format('CREATE TRIGGER a0_assign_id BEFORE INSERT ON %I.%I FOR EACH ROW '
                   'EXECUTE FUNCTION public.kiv_assign_id(%L)', c.table_schema, c.table_name, c.seq);
  END LOOP;
END
$$;

-- Who does what: every write of the accounting, the groups of db/roles.sql that do it, the rights it
-- takes and the tables whose rows it locks though its groups may not update them (through
-- kiv_lock_row, as the owner). The grants below are made from it and the tests of the logins read it;
-- a right no write names is granted to no group.
CREATE TABLE public.kiv_write (
  s_write text PRIMARY KEY,
  s_caption text NOT NULL,
  groups name[] NOT NULL,
  needs text[] NOT NULL,
  locks regclass[] NOT NULL DEFAULT '{}'
);

INSERT INTO public.kiv_write (s_write, s_caption, groups, needs, locks) VALUES
  -- A line's route, counters and product are its work's (the issue, the shift journal's functions, as the
  -- owner). A line is added to a request and deleted while not taken into work, and a blank-production
  -- request made for a line, only by their functions (mnf_app.request_line_add, request_lines_delete,
  -- blank_request_make), which open and keep the shipment counter with the lines; a login writes a request's
  -- customer, employee and dates, never the line it names nor its state. No login's own statement inserts,
  -- updates or deletes a line (mnf_app.app_spec_stage_by_its_work refuses a stage a statement moves: the right
  -- on the stage is there only for the screens' row locks, which the server takes only for a login with a
  -- right to update the row). Its count,
  -- its reserve and its way to "Склад" and into production are the functions' alone, which lock, check and
  -- write them with the issue lines and their reserve: the split only before the reserve
  -- (mnf_app.reserve_line), the stage of a supply request only beside it (mnf_app.line_awaits_supply), the
  -- release only of a line reserved whole (mnf_app.release_issue_line); a login's own count, reserved flag or
  -- stage would leave a reserve, a route or an issue line that says otherwise. Neither the counter nor the
  -- lines are a login's to update, so the request's delete locks them as the owner.
  ('requests', 'Заявки в производство, их строки и маршруты', '{kiv_work}', ARRAY[
    'INSERT (id_jur_person, id_person, d_mnf, d_out, m_id) ON mnf_app.app_doc',
    'UPDATE (id_jur_person, id_person, d_mnf, d_out) ON mnf_app.app_doc',
    'DELETE ON mnf_app.app_doc',
    'UPDATE (state) ON mnf_app.app_spec',
    'EXECUTE ON FUNCTION mnf_app.request_line_add(integer, integer, integer, integer, numeric, numeric)',
    'EXECUTE ON FUNCTION mnf_app.request_lines_delete(integer, integer, integer, numeric, numeric, numeric)',
    'EXECUTE ON FUNCTION mnf_app.blank_request_make(integer, numeric, boolean)',
    'EXECUTE ON FUNCTION mnf_app.reserve_line(integer, numeric, numeric, integer, integer)',
    'EXECUTE ON FUNCTION mnf_app.line_awaits_supply(integer)',
    'EXECUTE ON FUNCTION mnf_app.release_issue_line(integer, numeric, boolean)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{mnf_app.app_spec_ship, mnf_app.app_spec}'),
  -- Reserve is made, given up and written off only through a line's holds (their functions, as the
  -- owner, which spread over the item's rows): a line's held and its holds are never written by a plain
  -- statement, and a row's reserve changed without them is refused at the commit. The shift record's
  -- insert writes its use off what its line's issue lines hold, as the owner too: no login runs the
  -- spreading or that write-off itself. No login writes a stock row, a receipt order or its line by its
  -- own statement: their documents' functions do ('receipts', 'moves'), naming themselves in the log. The
  -- issue lines of request lines (id_app_spec not 0) are the reservation's and the release's (the requests'
  -- functions), the shipment lines the shipment's: no login writes either by its own statement, nor holds or
  -- gives up their reserve itself (stk_stocks.spec_out_issue_lines_by_functions,
  -- spec_out_shipment_by_its_functions; the one column's right is for the screens' row locks); an issue line
  -- not yet released moves to another warehouse here.
  ('stock', 'Склады: резерв, отпуск', '{kiv_work}', ARRAY[
    'UPDATE (d_datetime) ON stk_stocks.spec_out',
    'EXECUTE ON FUNCTION public.kiv_lock_cost_price(integer)',
    'EXECUTE ON FUNCTION stk_stocks.hold_move(integer, integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_rows(integer[], integer[], integer[])',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{}'),
  -- Receipt orders, their lines and a line's acceptance into stock, each by its function, which locks,
  -- compares with what the screen showed and writes (the acceptance the stock, its prices and the cost
  -- price): a plain statement would change the stock with no document or a line already accepted.
  ('receipts', 'Приходные ордера, их строки и приёмка на склад', '{kiv_work}', ARRAY[
    'EXECUTE ON FUNCTION stk_stocks.receipt_order_save(integer, date, text, integer, integer, date, text, integer, integer)',
    'EXECUTE ON FUNCTION stk_stocks.receipt_order_delete(integer, date, integer, integer)',
    'EXECUTE ON FUNCTION stk_stocks.receipt_line_save(integer, integer, integer, integer, numeric, numeric, integer, numeric, numeric)',
    'EXECUTE ON FUNCTION stk_stocks.receipt_line_delete(integer, integer, numeric, numeric)',
    'EXECUTE ON FUNCTION stk_stocks.receipt_line_from_purchase(integer, integer, integer, numeric, numeric)',
    'EXECUTE ON FUNCTION stk_stocks.receipt_line_accept(integer, integer, numeric, numeric)'], '{}'),
  -- A move between warehouses: one function, the source row compared with what the screen showed.
  ('moves', 'Перемещение между складами', '{kiv_work}', ARRAY[
    'EXECUTE ON FUNCTION stk_stocks.stock_move(integer, integer, numeric, integer, integer, integer, numeric, numeric, numeric)'], '{}'),
  -- The posting of finished goods marks its line posted and accepts the line's records through the
  -- acceptance, in one call of its own: neither is granted apart. The mark for posting and the labour cost
  -- are the server's (mnf_app.mark_line_posting), as is the product's cost price (post_line): a login's
  -- own statement writes none of them. Its order, its product's row and its line are locked through the
  -- owner: the working group may not update the orders.
  ('posting', 'Оприходование готовой продукции', '{kiv_work}', ARRAY[
    'EXECUTE ON FUNCTION mnf_app.mark_line_posting(integer, boolean)',
    'EXECUTE ON FUNCTION stk_stocks.post_line(integer, integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_cost_price(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_rows(integer[], integer[], integer[])'],
    '{stk_stocks.stock_in, cmn_inventory_items.inventory_items, mnf_app.app_spec}'),
  -- A shipment request is made by its header form and closed by its last line's shipment; its lines, their
  -- reserve, the counters they count into and the stages they move are the shipment's functions' alone (a
  -- login's statement on a shipment line is refused, stk_stocks.spec_out_shipment_by_its_functions). The
  -- rows the screens lock before calling them are locked as the owner.
  ('shipment', 'Отгрузка: заявки на отгрузку и их строки', '{kiv_work}', ARRAY[
    'INSERT (id_person, id_jur_pers, id_accomp_doc, date_out) ON stk_stocks.stock_out',
    'EXECUTE ON FUNCTION stk_stocks.shipment_line_add(integer, integer, integer, integer, integer, numeric, numeric)',
    'EXECUTE ON FUNCTION stk_stocks.shipment_line_ship(integer, boolean)',
    'EXECUTE ON FUNCTION stk_stocks.shipment_line_delete(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'],
    '{stk_stocks.stock_out, mnf_app.app_doc, mnf_app.app_spec_ship, mnf_app.app_spec, stk_stocks.spec_out}'),
  -- A purchase request's every write is a function of its own (db/schema/05-purchase-functions.sql): the
  -- request before its lines, drawn up or not as the screens allow, what the window showed compared
  -- under the locks, numbers refused when they are not numbers; so no purchase row is written by a
  -- login's own statement. The screens compare what they showed under the owner's lock of the rows.
  ('purchases', 'Закупки и их строки', '{kiv_work}', ARRAY[
    'EXECUTE ON FUNCTION stk_purchase.purchase_request_add(integer, integer, date)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_request_edit(integer, integer, integer, date)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_request_supplier(integer, integer)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_request_delete(integer)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_request_close(integer, integer[])',
    'EXECUTE ON FUNCTION stk_purchase.purchase_line_add(integer, integer, numeric, numeric)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_line_set(integer, boolean, numeric, numeric)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_line_ready(integer, integer)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_line_delete(integer)',
    'EXECUTE ON FUNCTION stk_purchase.purchase_for_shortage(integer, integer, numeric, boolean, integer)',
    'EXECUTE ON FUNCTION stk_purchase.ins_purch_doc(numeric, text)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'],
    '{stk_purchase.purchase_doc, stk_purchase.purchase_spec}'),
  -- The timesheet's cells are written by the functions of their entries alone, under the month's lock and
  -- the 24-hour day: the shift records' (the journal's writes), the hourly work's below and the month's
  -- rebuild. Neither the cells nor the hourly work are a login's own statement; the entries are locked
  -- as the owner for the list's comparison.
  ('timesheet', 'Табель по времени и почасовые работы', '{kiv_timesheet}', ARRAY[
    'EXECUTE ON FUNCTION accounts_dep.hourly_work_add(numeric, integer, integer, date, integer, integer, integer)',
    'EXECUTE ON FUNCTION accounts_dep.hourly_work_edit(integer, numeric, integer, integer, integer, integer, integer)',
    'EXECUTE ON FUNCTION accounts_dep.hourly_work_delete(integer)',
    'EXECUTE ON FUNCTION accounts_dep.hourly_work_price_month(integer, integer)',
    'EXECUTE ON FUNCTION accounts_dep.rebuild_timesheet_month(integer, integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{accounts_dep.fatigue}'),
  -- A record is saved (with the surplus line of its excess) and deleted, and a line's work cleared, only by
  -- the functions that keep the stock and the counters with it. No login's own statement inserts, updates
  -- or deletes a record: its edit, its brigade and its materials are writes of their own (below). The
  -- record and its lines are locked as the owner, whatever the journal's rights on them.
  ('shift', 'Записи журнала смен: ввод, удаление', '{kiv_shift}', ARRAY[
    'EXECUTE ON FUNCTION accounts_dep.shift_record_save(integer, integer, integer, date, integer, numeric, integer, integer, numeric, numeric, integer, integer)',
    'EXECUTE ON FUNCTION accounts_dep.shift_record_delete(integer)',
    'EXECUTE ON FUNCTION mnf_app.clear_line_work(integer, text)',
    'EXECUTE ON FUNCTION accounts_dep.set_shift_hours(integer, integer, date)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_rows(integer[], integer[], integer[])',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{accounts_dep.smena, mnf_app.app_spec}'),
  -- A record's materials are recorded by their function alone, which checks them against the record's
  -- pieces, norm and stock under its locks: the journal's logins have no right of their own on the table.
  -- The record is locked as the owner, whatever the journal's rights on it.
  ('materials', 'Расход ТМЦ записей журнала смен', '{kiv_shift}', ARRAY[
    'EXECUTE ON FUNCTION accounts_dep.smena_record_material(integer, integer, numeric, numeric, numeric)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_rows(integer[], integer[], integer[])'], '{accounts_dep.smena}'),
  -- A record's pieces, operation and line are what its insert wrote off by: the edit changes only who
  -- worked, when, how long and the defects, and the timesheet cells with them; the record is locked as
  -- the owner.
  ('shift_edit', 'Изменение записи журнала смен', '{kiv_shift}', ARRAY[
    'EXECUTE ON FUNCTION accounts_dep.smena_edit(integer, integer, integer, integer, date)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{accounts_dep.smena}'),
  -- The brigade of a record still open: its members listed, taken off, dropped, and the record divided
  -- among them; the record and its list are locked as the owner.
  ('brigade', 'Бригада записи журнала смен: состав и разделение', '{kiv_shift}', ARRAY[
    'EXECUTE ON FUNCTION accounts_dep.brigade_add(integer, integer)',
    'EXECUTE ON FUNCTION accounts_dep.brigade_remove(integer, integer)',
    'EXECUTE ON FUNCTION accounts_dep.brigade_clear(integer)',
    'EXECUTE ON FUNCTION accounts_dep.divide_between_person(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{accounts_dep.smena, accounts_dep.person_temp}'),
  -- The master accepts what he sees: the record is locked as the owner, the journal's rights on it are
  -- not his.
  ('accept', 'Принятие записей журнала смен', '{kiv_accept}', ARRAY[
    'EXECUTE ON FUNCTION accounts_dep.smena__accept_row_hwo(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_rows(integer[], integer[], integer[])'], '{accounts_dep.smena}'),
  -- A worker's delete takes his mirror row (its trigger deletes it) after him, as an hourly entry does.
  ('reference', 'Справочники', '{kiv_reference}', ARRAY[
    'INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA cmn_contractor, cmn_department, cmn_msm, cmn_classifier, hrms_staffpos, adm_role, mnf_operation',
    'INSERT, UPDATE, DELETE ON cmn_inventory_items.ii_type, cmn_inventory_items.nomenclature',
    -- An item's cost price is the postings' and receipts' (their functions), which a new line takes: a
    -- reference edit of it would price every line added after it.
    'INSERT (marka, id_type, id_nom, id_msm, massa, massa_kg, width, thick, ral, ral_cons) ON cmn_inventory_items.inventory_items',
    'UPDATE (marka, id_type, id_nom, id_msm, massa, massa_kg, width, thick, ral, ral_cons) ON cmn_inventory_items.inventory_items',
    'DELETE ON cmn_inventory_items.inventory_items',
    'INSERT, UPDATE, DELETE ON mnf_proc_tech.proc_tech, accounts_dep.norm, accounts_dep.izdel, accounts_dep.hourly_kind',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{accounts_dep.person}'),
  ('users', 'Пользователи', '{kiv_admin}', ARRAY[
    'INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA adm_user'], '{}'),
  -- A newer client writes its build stamp only for the logins that roll out builds, the
  -- administrators, through the function alone (ver is read-only to all): a working login could
  -- otherwise turn every workstation away with a stamp of its own.
  ('stamp', 'Метка сборки новой программы', '{kiv_admin}',
    ARRAY['EXECUTE ON FUNCTION public.raise_build_stamp(integer, integer)'], '{}'),
  ('stamp_back', 'Возврат метки сборки', '{kiv_admin}',
    ARRAY['EXECUTE ON FUNCTION public.set_build_stamp(integer, integer)'], '{}'),
  ('cleanup', 'Очистка базы', '{kiv_admin}', ARRAY[
    'TRUNCATE ON ALL TABLES IN SCHEMA mnf_app, stk_stocks, stk_purchase',
    'TRUNCATE ON mnf_proc_tech.tp_operation, accounts_dep.smena, accounts_dep.smena_gds_use, accounts_dep.person_temp, accounts_dep.h_tabel',
    'EXECUTE ON FUNCTION public.truncate_tables(text)',
    -- The emptied books leave no cost price behind.
    'UPDATE (cost_price) ON cmn_inventory_items.inventory_items'], '{}');

-- The grants of the table; a write that locks rows through the owner gets kiv_lock_row, which checks
-- the write and its table again.
DO $$
DECLARE
  w public.kiv_write;
  need text;
BEGIN
  FOR w IN SELECT * FROM public.kiv_write ORDER BY s_write LOOP
    FOREACH need IN ARRAY w.needs || CASE WHEN w.locks = '{}' THEN '{}'::text[]
                                           ELSE ARRAY['EXECUTE ON FUNCTION public.kiv_lock_row(text, regclass, integer)']
                                      END LOOP
      EXECUTE format('GRANT %s TO %s', need, (SELECT string_agg(quote_ident(g), ', ') FROM unnest(w.groups) g));
    END LOOP;
  END LOOP;
END
$$;
-- The administrator ends a session of the program's logins left open over what the clean-up or the stamp
-- needs; no screen does it, so it is no write of the table above.
GRANT EXECUTE ON FUNCTION public.kiv_end_session(integer) TO kiv_admin;
-- The record dialog asks before an excess whether another line of the product takes the pieces: a read,
-- for the logins that enter records.
GRANT EXECUTE ON FUNCTION accounts_dep.shift_excess_refusal(integer) TO kiv_shift;
-- The movement log is written by its trigger alone.
REVOKE INSERT, UPDATE, DELETE ON stk_stocks.stk_move FROM kiv_work;
