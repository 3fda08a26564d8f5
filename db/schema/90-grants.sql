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
  accounts_dep.get_doc_item_caption_by_smena(integer) TO kiv_read;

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
  -- owner): a login inserts a line of the request, marks it for posting and moves its stage as its screens do
  -- (what the stage may become, mnf_app.app_spec_stage_by_its_work). Its count, its reserve and its way to
  -- "Склад" and into production are the functions' alone, which lock, check and write them with the issue
  -- lines and their reserve: the split only before the reserve (mnf_app.reserve_line), the stage of a supply
  -- request only beside it (mnf_app.line_awaits_supply), the release only of a line reserved whole
  -- (mnf_app.release_issue_line); a login's own count, reserved flag or stage 1 would leave a reserve, a route
  -- or an issue line that says otherwise.
  ('requests', 'Заявки в производство, их строки и маршруты', '{kiv_work}', ARRAY[
    'INSERT, UPDATE, DELETE ON mnf_app.app_doc, mnf_app.app_spec_ship',
    'INSERT (id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price, master_id) ON mnf_app.app_spec',
    'UPDATE (accept_stock, job_price, state) ON mnf_app.app_spec',
    'DELETE ON mnf_app.app_spec',
    'EXECUTE ON FUNCTION mnf_app.ins_app_spec(numeric, numeric, numeric, numeric, numeric, numeric, numeric)',
    'EXECUTE ON FUNCTION mnf_app.reserve_line(integer, numeric, numeric, integer, integer)',
    'EXECUTE ON FUNCTION mnf_app.line_awaits_supply(integer)',
    'EXECUTE ON FUNCTION mnf_app.release_issue_line(integer, numeric, boolean)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{}'),
  -- Reserve is made, given up and written off only through a line's holds (their functions, as the
  -- owner, which spread over the item's rows): a line's held and its holds are never written by a plain
  -- statement, and a row's reserve changed without them is refused at the commit. The shift record's
  -- insert writes its use off what its line's issue lines hold, as the owner too: no login runs the
  -- spreading or that write-off itself. The issue lines of request lines (id_app_spec not 0) are the
  -- reservation's and the release's (the requests' functions): a login's statement on one and its own hold or
  -- release of one are refused (stk_stocks.spec_out_issue_lines_by_functions, refuse_issue_line_hold).
  ('stock', 'Склады: приход, резерв, отпуск, перемещение, отгрузка', '{kiv_work}', ARRAY[
    'INSERT, UPDATE, DELETE ON stk_stocks.stock, stk_stocks.stock_in, stk_stocks.spec_in, stk_stocks.stock_out',
    'INSERT (id_stock_out, id_stock, id_gds, id_ral, id_app_doc, id_app_spec, cnt_gds, price, d_datetime, accept, so_state) ON stk_stocks.spec_out',
    'UPDATE (id_stock_out, id_gds, id_ral, id_app_doc, id_app_spec, cnt_gds, price, d_datetime, accept, so_state) ON stk_stocks.spec_out',
    'DELETE ON stk_stocks.spec_out',
    'UPDATE (cost_price) ON cmn_inventory_items.inventory_items',
    'EXECUTE ON FUNCTION stk_stocks.hold_reserve(integer, numeric, integer[], boolean)',
    'EXECUTE ON FUNCTION stk_stocks.hold_release(integer, numeric)',
    'EXECUTE ON FUNCTION stk_stocks.hold_write_off(integer, numeric)',
    'EXECUTE ON FUNCTION stk_stocks.hold_move(integer, integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{}'),
  -- The posting of finished goods marks its line posted and accepts the line's records through the
  -- acceptance, in one call of its own: neither is granted apart.
  ('posting', 'Оприходование готовой продукции', '{kiv_work}', ARRAY[
    'EXECUTE ON FUNCTION stk_stocks.post_line(integer, integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)'], '{}'),
  ('purchases', 'Закупки и их строки', '{kiv_work}', ARRAY[
    'INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA stk_purchase',
    'EXECUTE ON FUNCTION stk_purchase.ins_purch_doc(numeric, text)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{}'),
  ('timesheet', 'Табель по времени и почасовые работы', '{kiv_timesheet}', ARRAY[
    'INSERT, UPDATE, DELETE ON accounts_dep.h_tabel, accounts_dep.fatigue',
    'EXECUTE ON FUNCTION accounts_dep.write_timesheet_cell(integer, integer, integer, integer, date)',
    'EXECUTE ON FUNCTION accounts_dep.rebuild_timesheet_month(integer, integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_timesheet_month(integer, integer)',
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{}'),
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
    'EXECUTE ON FUNCTION public.kiv_lock_parent(text, numeric)'], '{accounts_dep.smena, mnf_app.app_spec}'),
  -- A record's materials are recorded by their function alone, which checks them against the record's
  -- pieces, norm and stock under its locks: the journal's logins have no right of their own on the table.
  -- The record is locked as the owner, whatever the journal's rights on it.
  ('materials', 'Расход ТМЦ записей журнала смен', '{kiv_shift}', ARRAY[
    'EXECUTE ON FUNCTION accounts_dep.smena_record_material(integer, integer, numeric, numeric, numeric)',
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)'], '{accounts_dep.smena}'),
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
    'EXECUTE ON FUNCTION public.kiv_lock_stock_item(integer)'], '{accounts_dep.smena}'),
  -- A worker's delete takes his mirror row (its trigger deletes it) after him, as an hourly entry does.
  ('reference', 'Справочники', '{kiv_reference}', ARRAY[
    'INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA cmn_contractor, cmn_department, cmn_inventory_items, cmn_msm, cmn_classifier, hrms_staffpos, adm_role, mnf_operation',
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
    'EXECUTE ON FUNCTION public.truncate_tables(text)'], '{}');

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
-- The movement log is written by its trigger alone.
REVOKE INSERT, UPDATE, DELETE ON stk_stocks.stk_move FROM kiv_work;
