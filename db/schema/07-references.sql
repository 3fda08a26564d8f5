-- The references between the tables and the rules of the books, held by the database for every login
-- and every interleaving of clients. A reference is a foreign key wherever one can be declared: its
-- check locks the parent row and sees a concurrent insert or delete. The few that cannot be (an id 0
-- meaning "none" in a production table, a column naming a row of one of two tables, a child the
-- clean-up truncates apart from its parent) are held by a trigger on the child that locks the parent
-- FOR KEY SHARE as the owner, and by a guard on the parent that looks after waiting for that lock.
-- Every key, check and rule has a name: the client turns it into a sentence for the user.

-- Reference data.
ALTER TABLE cmn_department.department
  ADD CONSTRAINT department_id_parent_fkey FOREIGN KEY (id_parent) REFERENCES cmn_department.department (id);
ALTER TABLE hrms_staffpos.staffpos
  ADD CONSTRAINT staffpos_id_department_fkey FOREIGN KEY (id_department) REFERENCES cmn_department.department (id);
ALTER TABLE cmn_contractor.person
  ADD CONSTRAINT person_id_staffpos_fkey FOREIGN KEY (id_staffpos) REFERENCES hrms_staffpos.staffpos (id),
  ADD CONSTRAINT person_id_department_fkey FOREIGN KEY (id_department) REFERENCES cmn_department.department (id),
  ADD CONSTRAINT person_id_role_fkey FOREIGN KEY (id_role) REFERENCES adm_role.roles (id);
ALTER TABLE adm_user.users
  ADD CONSTRAINT users_id_person_fkey FOREIGN KEY (id_person) REFERENCES cmn_contractor.person (id);
ALTER TABLE cmn_inventory_items.nomenclature
  ADD CONSTRAINT nomenclature_id_department_fkey FOREIGN KEY (id_department) REFERENCES cmn_department.department (id);
ALTER TABLE cmn_inventory_items.inventory_items
  ADD CONSTRAINT inventory_items_id_type_fkey FOREIGN KEY (id_type) REFERENCES cmn_inventory_items.ii_type (id);
ALTER TABLE mnf_operation.operation
  ADD CONSTRAINT operation_id_inventory_items_fkey
    FOREIGN KEY (id_inventory_items) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT operation_id_gds_from_fkey FOREIGN KEY (id_gds_from) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT operation_id_gds_to_fkey FOREIGN KEY (id_gds_to) REFERENCES cmn_inventory_items.inventory_items (id);

-- Requests to production, their lines, counters and routes.
ALTER TABLE mnf_app.app_doc
  ADD CONSTRAINT app_doc_id_jur_person_fkey FOREIGN KEY (id_jur_person) REFERENCES cmn_contractor.jur_person (id),
  ADD CONSTRAINT app_doc_id_person_fkey FOREIGN KEY (id_person) REFERENCES cmn_contractor.person (id),
  ADD CONSTRAINT app_doc_m_id_fkey FOREIGN KEY (m_id) REFERENCES adm_user.users (id);
ALTER TABLE mnf_app.app_spec
  ADD CONSTRAINT app_spec_id_ii_fkey FOREIGN KEY (id_ii) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT app_spec_id_ral_fkey FOREIGN KEY (id_ral) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT app_spec_id_gds_fkey FOREIGN KEY (id_gds) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT app_spec_id_stock_in_fkey FOREIGN KEY (id_stock_in) REFERENCES stk_stocks.stock_in (id),
  -- (Checked at the statement's end: the request's cascade takes a surplus line with the line it came from.)
  ADD CONSTRAINT app_spec_id_surplus_of_fkey FOREIGN KEY (id_surplus_of) REFERENCES mnf_app.app_spec (id),
  -- A line's progress is a part of it: nothing below none, nothing beyond what it asks for.
  ADD CONSTRAINT app_spec_done_within_cnt CHECK (done >= 0 AND done <= cnt),
  -- The posting's mark takes the codes its screen uses: 0 not marked, 1 marked, 2 posted.
  ADD CONSTRAINT app_spec_accept_stock_code CHECK (accept_stock IN (0, 1, 2));
-- The shipment counter belongs to its request and goes with it, as the lines do. What was made beyond
-- the order may be shipped too, so the counter's shipped is not held within its cnt.
ALTER TABLE mnf_app.app_spec_ship
  ADD CONSTRAINT app_spec_ship_id_app_doc_fkey FOREIGN KEY (id_app_doc) REFERENCES mnf_app.app_doc (id) ON DELETE CASCADE,
  ADD CONSTRAINT app_spec_ship_id_ii_fkey FOREIGN KEY (id_ii) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT app_spec_ship_id_ral_fkey FOREIGN KEY (id_ral) REFERENCES cmn_inventory_items.inventory_items (id);
-- The route is the line's plan and goes with it; what was made on it (shift records) keeps the line.
ALTER TABLE mnf_proc_tech.tp_operation
  ADD CONSTRAINT tp_operation_app_spec_id_fkey FOREIGN KEY (app_spec_id) REFERENCES mnf_app.app_spec (id) ON DELETE CASCADE,
  ADD CONSTRAINT tp_operation_tp_id_fkey FOREIGN KEY (tp_id) REFERENCES mnf_proc_tech.proc_tech (id),
  ADD CONSTRAINT tp_operation_operation_id_fkey FOREIGN KEY (operation_id) REFERENCES mnf_operation.operation (id),
  ADD CONSTRAINT tp_operation_done_within_cnt CHECK (done >= 0 AND done <= cnt);

-- Stock, receipts, issues and shipments. A stock row's warehouse is a department: a move into a
-- warehouse another user is deleting waits for the delete and is refused, or the delete is.
ALTER TABLE stk_stocks.stock
  ADD CONSTRAINT stock_id_stock_fkey FOREIGN KEY (id_stock) REFERENCES cmn_department.department (id),
  ADD CONSTRAINT stock_id_ral_fkey FOREIGN KEY (id_ral) REFERENCES cmn_inventory_items.inventory_items (id);
ALTER TABLE stk_stocks.stock_in
  ADD CONSTRAINT stock_in_id_department_fkey FOREIGN KEY (id_department) REFERENCES cmn_department.department (id);
ALTER TABLE stk_stocks.spec_in
  ADD CONSTRAINT spec_in_id_gds_fkey FOREIGN KEY (id_gds) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT spec_in_id_msm_fkey FOREIGN KEY (id_msm) REFERENCES cmn_msm.msm (id),
  ADD CONSTRAINT spec_in_id_purchase_spec_fkey FOREIGN KEY (id_purchase_spec) REFERENCES stk_purchase.purchase_spec (id),
  ADD CONSTRAINT spec_in_id_app_spec_fkey FOREIGN KEY (id_app_spec) REFERENCES mnf_app.app_spec (id);
ALTER TABLE stk_stocks.stock_out
  ADD CONSTRAINT stock_out_id_jur_pers_fkey FOREIGN KEY (id_jur_pers) REFERENCES cmn_contractor.jur_person (id),
  ADD CONSTRAINT stock_out_id_person_fkey FOREIGN KEY (id_person) REFERENCES cmn_contractor.person (id),
  ADD CONSTRAINT stock_out_id_department_fkey FOREIGN KEY (id_department) REFERENCES cmn_department.department (id);
ALTER TABLE stk_stocks.spec_out
  ADD CONSTRAINT spec_out_id_stock_fkey FOREIGN KEY (id_stock) REFERENCES cmn_department.department (id),
  ADD CONSTRAINT spec_out_id_gds_fkey FOREIGN KEY (id_gds) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT spec_out_id_ral_fkey FOREIGN KEY (id_ral) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT spec_out_id_app_doc_fkey FOREIGN KEY (id_app_doc) REFERENCES mnf_app.app_doc (id);
ALTER TABLE stk_stocks.spec_out_hold
  ADD CONSTRAINT spec_out_hold_id_spec_out_fkey FOREIGN KEY (id_spec_out) REFERENCES stk_stocks.spec_out (id),
  ADD CONSTRAINT spec_out_hold_id_row_fkey FOREIGN KEY (id_row) REFERENCES stk_stocks.stock (id);
ALTER TABLE stk_stocks.stk_move
  ADD CONSTRAINT stk_move_id_stock_fkey FOREIGN KEY (id_stock) REFERENCES cmn_department.department (id),
  ADD CONSTRAINT stk_move_id_ii_fkey FOREIGN KEY (id_ii) REFERENCES cmn_inventory_items.inventory_items (id);

-- Purchases.
ALTER TABLE stk_purchase.purchase_doc
  ADD CONSTRAINT purchase_doc_id_jur_person_fkey FOREIGN KEY (id_jur_person) REFERENCES cmn_contractor.jur_person (id),
  ADD CONSTRAINT purchase_doc_id_person_fkey FOREIGN KEY (id_person) REFERENCES cmn_contractor.person (id),
  ADD CONSTRAINT purchase_doc_id_app_doc_fkey FOREIGN KEY (id_app_doc) REFERENCES mnf_app.app_doc (id),
  ADD CONSTRAINT purchase_doc_id_app_spec_fkey FOREIGN KEY (id_app_spec) REFERENCES mnf_app.app_spec (id);
ALTER TABLE stk_purchase.purchase_spec
  ADD CONSTRAINT purchase_spec_id_gds_fkey FOREIGN KEY (id_gds) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT purchase_spec_id_app_spec_fkey FOREIGN KEY (id_app_spec) REFERENCES mnf_app.app_spec (id);

-- The shift journal, its brigades, the timesheet and hourly work.
ALTER TABLE accounts_dep.smena
  ADD CONSTRAINT smena_i_id_fkey FOREIGN KEY (i_id) REFERENCES cmn_inventory_items.inventory_items (id),
  ADD CONSTRAINT smena_id_doc_fkey FOREIGN KEY (id_doc) REFERENCES mnf_app.app_doc (id),
  ADD CONSTRAINT smena_id_doc_item_fkey FOREIGN KEY (id_doc_item) REFERENCES mnf_app.app_spec (id),
  ADD CONSTRAINT smena_id_gds_use_fkey FOREIGN KEY (id_gds_use) REFERENCES cmn_inventory_items.inventory_items (id),
  -- The rejects are pieces of the record's quantity: more would pay a negative sum.
  ADD CONSTRAINT smena_brak_within_kol_vo CHECK (brak >= 0 AND brak <= kol_vo);
-- Hours are none or more: a negative entry would take hours off the day's 24 and off the timesheet.
ALTER TABLE accounts_dep.smena
  ADD CONSTRAINT smena_time_not_negative CHECK (time >= 0);
ALTER TABLE accounts_dep.fatigue
  ADD CONSTRAINT fatigue_cnt_not_negative CHECK (cnt >= 0);
ALTER TABLE accounts_dep.smena_gds_use
  ADD CONSTRAINT smena_gds_use_id_gds_use_fkey FOREIGN KEY (id_gds_use) REFERENCES cmn_inventory_items.inventory_items (id);
ALTER TABLE accounts_dep.person_temp
  ADD CONSTRAINT person_temp_id_person_fkey FOREIGN KEY (id_person) REFERENCES cmn_contractor.person (id);
ALTER TABLE accounts_dep.h_tabel
  ADD CONSTRAINT h_tabel_w_id_fkey FOREIGN KEY (w_id) REFERENCES cmn_contractor.person (id);
ALTER TABLE accounts_dep.fatigue
  ADD CONSTRAINT fatigue_id_nom_fkey FOREIGN KEY (id_nom) REFERENCES cmn_classifier.item (id),
  ADD CONSTRAINT fatigue_id_o_fkey FOREIGN KEY (id_o) REFERENCES accounts_dep.hourly_kind (id),
  ADD CONSTRAINT fatigue_id_p_fkey FOREIGN KEY (id_p) REFERENCES cmn_contractor.person (id);

-- Keeps the row id of a table from going until the caller's transaction ends (FOR KEY SHARE, as a
-- key's check takes it) and answers whether it is there. The client locks the rows it names before
-- writing under them; it runs as the owner, so no login's rights on the parent's table decide it.
-- Only the references the program writes under: a parent of the list below, for a login that may write
-- one of its children there, by a statement of its own or through a write's functions (a user only for one who writes requests, a role for one who writes the
-- personnel; norms, shift records and the like are no one's to hold).
CREATE FUNCTION public.kiv_lock_parent(p_table text, p_id numeric)
  RETURNS boolean
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  parent regclass;
  found boolean;
BEGIN
  SELECT to_regclass(r.parent) INTO parent
  FROM (VALUES
    ('cmn_contractor.person', ARRAY['accounts_dep.smena', 'accounts_dep.person_temp', 'accounts_dep.h_tabel',
                                    'accounts_dep.fatigue', 'mnf_app.app_doc', 'stk_stocks.stock_out',
                                    'stk_purchase.purchase_doc']),
    ('accounts_dep.person', ARRAY['accounts_dep.fatigue', 'accounts_dep.h_tabel']),
    ('cmn_classifier.item', ARRAY['accounts_dep.fatigue', 'accounts_dep.izdel']),
    ('cmn_contractor.jur_person', ARRAY['mnf_app.app_doc', 'stk_stocks.stock_out', 'stk_stocks.stock_in',
                                        'stk_purchase.purchase_doc']),
    ('cmn_department.department', ARRAY['stk_stocks.stock', 'stk_stocks.stock_in', 'stk_stocks.stock_out',
                                        'stk_stocks.spec_out', 'cmn_contractor.person', 'hrms_staffpos.staffpos',
                                        'cmn_department.department']),
    ('cmn_inventory_items.inventory_items', ARRAY['stk_stocks.stock', 'stk_stocks.spec_in', 'stk_stocks.spec_out',
                                                  'mnf_app.app_spec', 'stk_purchase.purchase_spec',
                                                  'accounts_dep.smena', 'accounts_dep.smena_gds_use',
                                                  'mnf_proc_tech.proc_tech']),
    ('mnf_operation.operation', ARRAY['accounts_dep.smena', 'mnf_proc_tech.tp_operation', 'accounts_dep.norm']),
    ('mnf_app.app_doc', ARRAY['mnf_app.app_spec', 'stk_stocks.stock']),
    ('mnf_app.app_spec', ARRAY['accounts_dep.smena', 'stk_stocks.spec_out', 'stk_stocks.stock',
                               'mnf_proc_tech.tp_operation']),
    ('stk_stocks.stock_in', ARRAY['stk_stocks.spec_in', 'mnf_app.app_spec']),
    ('stk_stocks.stock_out', ARRAY['stk_stocks.spec_out', 'mnf_app.app_spec_ship', 'stk_stocks.stock']),
    ('stk_purchase.purchase_doc', ARRAY['stk_purchase.purchase_spec']),
    ('adm_user.users', ARRAY['mnf_app.app_doc']),
    ('adm_role.roles', ARRAY['cmn_contractor.person']),
    ('hrms_staffpos.staffpos', ARRAY['cmn_contractor.person']),
    ('mnf_proc_tech.proc_tech', ARRAY['mnf_operation.operation']),
    ('mnf_operation.operation_type', ARRAY['mnf_operation.operation']),
    ('cmn_inventory_items.nomenclature', ARRAY['cmn_inventory_items.inventory_items']),
    ('cmn_inventory_items.ii_type', ARRAY['cmn_inventory_items.inventory_items']),
    ('cmn_msm.msm', ARRAY['cmn_inventory_items.inventory_items'])
  ) AS r(parent, children)
  WHERE r.parent = p_table
    AND EXISTS (SELECT 1 FROM unnest(r.children) AS c(child)
                WHERE to_regclass(c.child) IS NOT NULL
                  AND (has_any_column_privilege(session_user, to_regclass(c.child), 'INSERT')
                       OR has_any_column_privilege(session_user, to_regclass(c.child), 'UPDATE')
                       -- or writes them through a write's functions (the table of who does what)
                       OR EXISTS (SELECT 1 FROM public.kiv_write w
                                  WHERE to_regclass(c.child) = ANY (w.locks)
                                    AND EXISTS (SELECT 1 FROM unnest(w.groups) AS g(name)
                                                WHERE pg_has_role(session_user, g.name, 'MEMBER')))));
  IF parent IS NULL THEN
    RAISE EXCEPTION 'Таблица % недоступна', p_table USING ERRCODE = 'insufficient_privilege';
  END IF;
  EXECUTE format('SELECT true FROM %s WHERE id = $1 FOR KEY SHARE', parent) INTO found USING p_id;
  RETURN coalesce(found, false);
END
$$;

-- References that no key can hold: a trigger on the child, a guard on the parent.
CREATE TRIGGER app_doc_require_request
  BEFORE INSERT OR UPDATE OF id_app_doc ON mnf_app.app_doc
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'mnf_app.app_doc', 'id_app_doc', 'Заявка в производство № %s удалена другим пользователем.');
CREATE TRIGGER app_doc_require_line
  BEFORE INSERT OR UPDATE OF id_app_spec ON mnf_app.app_doc
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'mnf_app.app_spec', 'id_app_spec', 'Строка заявки № %s удалена другим пользователем.');
CREATE TRIGGER stock_require_request
  BEFORE INSERT OR UPDATE OF id_app_doc ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'mnf_app.app_doc', 'id_app_doc', 'Заявка в производство № %s удалена другим пользователем.');
CREATE TRIGGER stock_require_line
  BEFORE INSERT OR UPDATE OF id_app_spec ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'mnf_app.app_spec', 'id_app_spec', 'Строка заявки № %s удалена другим пользователем.');
CREATE TRIGGER spec_out_require_shipment
  BEFORE INSERT OR UPDATE OF id_stock_out ON stk_stocks.spec_out
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'stk_stocks.stock_out', 'id_stock_out', 'Заявка на отгрузку № %s удалена другим пользователем.');
CREATE TRIGGER smena_require_consignment
  BEFORE INSERT OR UPDATE OF id_cons_use ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'stk_stocks.stock', 'id_cons_use', 'Партия № %s удалена другим пользователем.');
CREATE TRIGGER smena_gds_use_require_consignment
  BEFORE INSERT OR UPDATE OF id_cons_use ON accounts_dep.smena_gds_use
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'stk_stocks.stock', 'id_cons_use', 'Партия № %s удалена другим пользователем.');
-- The brigade list goes with its record (accounts_dep.smena_delete_children) and is truncated with
-- the journal by the clean-up, statement by statement, which a key would refuse.
CREATE TRIGGER person_temp_require_record
  BEFORE INSERT OR UPDATE OF id_smena ON accounts_dep.person_temp
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'accounts_dep.smena', 'id_smena', 'Запись журнала смен № %s удалена другим пользователем.');

-- What a record wrote off, and what it counted on a surplus line, go with their record
-- (accounts_dep.smena_close_record, which gives them back first) and are truncated with the journal by the clean-up.
CREATE TRIGGER smena_write_off_require_record
  BEFORE INSERT OR UPDATE OF id_smena ON accounts_dep.smena_write_off
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'accounts_dep.smena', 'id_smena', 'Запись журнала смен № %s удалена другим пользователем.');
CREATE TRIGGER smena_surplus_require_record
  BEFORE INSERT OR UPDATE OF id_smena ON accounts_dep.smena_surplus
  FOR EACH ROW EXECUTE FUNCTION public.kiv_require_parent(
    'accounts_dep.smena', 'id_smena', 'Запись журнала смен № %s удалена другим пользователем.');

CREATE TRIGGER app_doc_restrict_delete
  BEFORE DELETE ON mnf_app.app_doc
  FOR EACH ROW EXECUTE FUNCTION public.kiv_restrict_delete(
    'mnf_app.app_doc', 'id_app_doc',
    'stk_stocks.stock', 'id_app_doc');
CREATE TRIGGER app_spec_restrict_delete
  BEFORE DELETE ON mnf_app.app_spec
  FOR EACH ROW EXECUTE FUNCTION public.kiv_restrict_delete(
    'mnf_app.app_doc', 'id_app_spec',
    'stk_stocks.stock', 'id_app_spec');
CREATE TRIGGER stock_out_restrict_delete
  BEFORE DELETE ON stk_stocks.stock_out
  FOR EACH ROW EXECUTE FUNCTION public.kiv_restrict_delete('stk_stocks.spec_out', 'id_stock_out');
CREATE TRIGGER stock_restrict_delete
  BEFORE DELETE ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION public.kiv_restrict_delete(
    'accounts_dep.smena', 'id_cons_use',
    'accounts_dep.smena_gds_use', 'id_cons_use');

-- A norm prices an operation of a process or a kind of hourly work: the id tells which.
CREATE FUNCTION accounts_dep.norm_require_operation() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  locked integer;
BEGIN
  IF NEW.o_id >= 10000 THEN
    SELECT 1 INTO locked FROM mnf_operation.operation WHERE id = NEW.o_id FOR KEY SHARE;
  ELSE
    SELECT 1 INTO locked FROM accounts_dep.hourly_kind WHERE id = NEW.o_id FOR KEY SHARE;
  END IF;
  IF locked IS NULL THEN
    RAISE foreign_key_violation USING MESSAGE = format('Операция № %s удалена другим пользователем.', NEW.o_id);
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER norm_require_operation
  BEFORE INSERT OR UPDATE OF o_id ON accounts_dep.norm
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.norm_require_operation();
CREATE TRIGGER operation_restrict_delete
  BEFORE DELETE ON mnf_operation.operation
  FOR EACH ROW EXECUTE FUNCTION public.kiv_restrict_delete('accounts_dep.norm', 'o_id');
CREATE TRIGGER hourly_kind_restrict_delete
  BEFORE DELETE ON accounts_dep.hourly_kind
  FOR EACH ROW EXECUTE FUNCTION public.kiv_restrict_delete('accounts_dep.norm', 'o_id');

-- A receipt order's supplier is a counterparty; a finished-goods order (into a warehouse of type 0)
-- names the producing department there instead.
CREATE FUNCTION stk_stocks.stock_in_supplier_is_department(p_warehouse integer)
  RETURNS boolean
  LANGUAGE sql STABLE
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT coalesce((SELECT d.type = 0 FROM cmn_department.department d WHERE d.id = p_warehouse), false)
$$;

CREATE FUNCTION stk_stocks.stock_in_require_supplier() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  locked integer;
BEGIN
  -- The warehouse's kind is read under a share of its row: a change of the kind waits for this order
  -- and then finds it (and is refused), or this order waits for the change and reads the new kind.
  PERFORM 1 FROM cmn_department.department WHERE id = NEW.id_department FOR SHARE;
  IF coalesce(NEW.id_jur_pers, 0) = 0 THEN
    RETURN NEW;
  END IF;
  IF stk_stocks.stock_in_supplier_is_department(NEW.id_department) THEN
    SELECT 1 INTO locked FROM cmn_department.department WHERE id = NEW.id_jur_pers FOR KEY SHARE;
  ELSE
    SELECT 1 INTO locked FROM cmn_contractor.jur_person WHERE id = NEW.id_jur_pers FOR KEY SHARE;
  END IF;
  IF locked IS NULL THEN
    RAISE foreign_key_violation USING
      MESSAGE = format('Поставщик № %s удалён другим пользователем.', NEW.id_jur_pers);
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER stock_in_require_supplier
  BEFORE INSERT OR UPDATE OF id_jur_pers, id_department ON stk_stocks.stock_in
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_in_require_supplier();

-- Runs after the row's lock, so a receipt order written meanwhile has committed and is seen; after the
-- keys' own checks, so a row other tables name is refused by theirs first.
CREATE FUNCTION stk_stocks.supplier_restrict_delete() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM stk_stocks.stock_in si
             WHERE si.id_jur_pers = OLD.id
               AND stk_stocks.stock_in_supplier_is_department(si.id_department) = (TG_ARGV[0] = 'department')) THEN
    RAISE foreign_key_violation USING
      MESSAGE = format('Запись № %s используется (stk_stocks.stock_in): удалить её нельзя.', OLD.id),
      DETAIL = format('Key (id)=(%s) is still referenced from table "stock_in".', OLD.id);
  END IF;
  RETURN NULL;
END
$$;

CREATE TRIGGER jur_person_restrict_delete
  AFTER DELETE ON cmn_contractor.jur_person
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.supplier_restrict_delete('jur_person');
CREATE TRIGGER department_restrict_delete
  AFTER DELETE ON cmn_department.department
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.supplier_restrict_delete('department');

-- A warehouse's kind decides what its receipt orders' suppliers are (a department for finished goods, a
-- counterparty otherwise) and what its stock is: it stays while the warehouse holds stock rows or
-- documents. Their writers share the department's row (above and kiv_share_warehouse), so a change of
-- the kind waits for them and then sees what they wrote, and they wait for it and read the new kind.
-- Runs after the row's lock: every statement reads afresh.
CREATE FUNCTION cmn_department.department_keep_kind() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  held text;
BEGIN
  IF NEW.type IS NOT DISTINCT FROM OLD.type THEN
    RETURN NEW;
  END IF;
  held := CASE
    WHEN EXISTS (SELECT 1 FROM stk_stocks.stock WHERE id_stock = OLD.id) THEN 'остатки'
    WHEN EXISTS (SELECT 1 FROM stk_stocks.stock_in WHERE id_department = OLD.id) THEN 'приходные ордера'
    WHEN EXISTS (SELECT 1 FROM stk_stocks.spec_out WHERE id_stock = OLD.id) THEN 'строки отпуска или отгрузки'
    WHEN EXISTS (SELECT 1 FROM stk_stocks.stock_out WHERE id_department = OLD.id) THEN 'заявки на отгрузку'
  END;
  IF held IS NOT NULL THEN
    RAISE EXCEPTION 'На складе «%» есть %: тип склада изменить нельзя.', OLD.s_caption, held
      USING ERRCODE = 'KV001';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER department_keep_kind
  BEFORE UPDATE OF type ON cmn_department.department
  FOR EACH ROW EXECUTE FUNCTION cmn_department.department_keep_kind();

-- A stock row or a document of a warehouse shares the warehouse's row while it is written there.
CREATE FUNCTION public.kiv_share_warehouse() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  warehouse text := to_jsonb(NEW) ->> TG_ARGV[0];
BEGIN
  IF TG_OP = 'UPDATE' AND warehouse IS NOT DISTINCT FROM to_jsonb(OLD) ->> TG_ARGV[0] THEN
    RETURN NEW;
  END IF;
  PERFORM 1 FROM cmn_department.department WHERE id = warehouse::integer FOR SHARE;
  RETURN NEW;
END
$$;

CREATE TRIGGER stock_share_warehouse
  BEFORE INSERT OR UPDATE OF id_stock ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION public.kiv_share_warehouse('id_stock');
CREATE TRIGGER spec_out_share_warehouse
  BEFORE INSERT OR UPDATE OF id_stock ON stk_stocks.spec_out
  FOR EACH ROW EXECUTE FUNCTION public.kiv_share_warehouse('id_stock');
CREATE TRIGGER stock_out_share_warehouse
  BEFORE INSERT OR UPDATE OF id_department ON stk_stocks.stock_out
  FOR EACH ROW EXECUTE FUNCTION public.kiv_share_warehouse('id_department');

-- Rules of rows in a state: refusals name their rule, as a check constraint does.
CREATE FUNCTION public.kiv_refuse(p_rule text, p_message text) RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  RAISE check_violation USING MESSAGE = p_message, CONSTRAINT = p_rule,
    DETAIL = format('Refused by constraint "%s".', p_rule);
END
$$;

-- An issue line the warehouse accepted has reserved its stock, and a shipped line has taken it: neither
-- goes, nor changes what the stock was moved by. Only the issue of a surplus line that no shift record
-- names any more goes, holding nothing (the closing of the line, mnf_app.close_surplus_line).
CREATE FUNCTION stk_stocks.spec_out_keep_accepted() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF NOT (OLD.accept OR OLD.so_state = 1)
     OR (TG_OP = 'DELETE' AND OLD.held = 0 AND OLD.id_stock_out = 0
         AND EXISTS (SELECT 1 FROM mnf_app.app_spec l WHERE l.id = OLD.id_app_spec AND l.id_surplus_of IS NOT NULL)
         AND NOT EXISTS (SELECT 1 FROM accounts_dep.smena_surplus x WHERE x.id_line = OLD.id_app_spec)) THEN
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
  END IF;
  IF TG_OP = 'DELETE' THEN
    PERFORM public.kiv_refuse('spec_out_keep_accepted',
      format('Строка отпуска № %s уже принята складом или отгружена: удалить её нельзя.', OLD.id));
  END IF;
  IF (NEW.id_stock_out, NEW.id_stock, NEW.id_gds, NEW.id_ral, NEW.id_app_doc, NEW.id_app_spec, NEW.cnt_gds)
     IS DISTINCT FROM (OLD.id_stock_out, OLD.id_stock, OLD.id_gds, OLD.id_ral, OLD.id_app_doc, OLD.id_app_spec,
                       OLD.cnt_gds)
     OR (OLD.accept AND NOT NEW.accept) OR (OLD.so_state = 1 AND NEW.so_state <> 1) THEN
    PERFORM public.kiv_refuse('spec_out_keep_accepted',
      format('Строка отпуска № %s уже принята складом или отгружена: изменить её нельзя.', OLD.id));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER spec_out_keep_accepted
  BEFORE UPDATE OR DELETE ON stk_stocks.spec_out
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.spec_out_keep_accepted();

-- What a line holds stays its own, in the place it was held: a stock row that holds reserve keeps its
-- warehouse, item and colour, an issue or shipment line that holds keeps its shipment, request line, item
-- and colour (the holds' functions, under the owner, give up and take again), and a request line whose issue lines
-- hold keeps its blank and paint. Each reads the holds after the row's lock, as they are committed: a hold
-- made meanwhile is seen. A request line's blank and paint are changed under their stock locks, which every
-- hold takes first: a reserve of either waits for the change and then sees it at its commit check
-- (stk_stocks.refuse_reserve_not_held), and the change waits for a reserve under way and sees its holds.
-- The superuser's own statements (a test's set-up of a case, a repair by hand) pass, as at the commit.
CREATE FUNCTION stk_stocks.keep_held() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = session_user) THEN
    RETURN NEW;
  ELSIF TG_TABLE_NAME = 'stock' THEN
    IF (NEW.id_stock, NEW.id_ii, NEW.id_ral) IS DISTINCT FROM (OLD.id_stock, OLD.id_ii, OLD.id_ral)
       AND EXISTS (SELECT 1 FROM stk_stocks.spec_out_hold h WHERE h.id_row = OLD.id) THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('Строка остатка № %s держит резерв строк отпуска и отгрузки: её склад, ТМЦ и цвет изменить нельзя.',
               OLD.id));
    END IF;
  ELSIF TG_TABLE_NAME = 'spec_out' THEN
    IF (NEW.id_stock_out, NEW.id_app_spec, NEW.id_gds, NEW.id_ral)
       IS DISTINCT FROM (OLD.id_stock_out, OLD.id_app_spec, OLD.id_gds, OLD.id_ral)
       AND EXISTS (SELECT 1 FROM stk_stocks.spec_out_hold h WHERE h.id_spec_out = OLD.id) THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('Строка отпуска № %s держит резерв: её отгрузку, строку заявки, ТМЦ и цвет изменить нельзя, '
               'сначала снимите резерв.', OLD.id));
    END IF;
  ELSIF (NEW.id_gds, NEW.id_ral) IS DISTINCT FROM (OLD.id_gds, OLD.id_ral) THEN
    PERFORM public.kiv_lock_stock_item(i) FROM unnest(ARRAY[OLD.id_gds::integer, OLD.id_ral::integer]) i ORDER BY i;
    IF EXISTS (SELECT 1 FROM stk_stocks.spec_out l
               WHERE l.id_app_spec = OLD.id AND l.id_stock_out = 0 AND l.held > 0) THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('По строке заявки № %s зарезервированы заготовка и краска: их изменить нельзя, сначала снимите '
               'резерв.', OLD.id));
    END IF;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER stock_keep_held
  BEFORE UPDATE OF id_stock, id_ii, id_ral ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.keep_held();
CREATE TRIGGER spec_out_keep_held
  BEFORE UPDATE OF id_stock_out, id_app_spec, id_gds, id_ral ON stk_stocks.spec_out
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.keep_held();
CREATE TRIGGER app_spec_keep_held
  BEFORE UPDATE OF id_gds, id_ral ON mnf_app.app_spec
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.keep_held();

-- Reserve is held row by row: each stock row's reserve is the sum of the holds on it, each issue or
-- shipment line's held the sum of its own, a hold lies only in rows of its line's item and colour, an issue
-- line holds paint only of its request line's colour, and a closed line (shipped, or an issue of a request
-- line posted into stock) holds nothing. p_kind names what p_key is: 'row' a stock row, 'line' an issue or
-- shipment line, 'request' a request line's issue lines.
CREATE FUNCTION stk_stocks.refuse_reserve_not_held(p_kind text, p_key integer) RETURNS void
  LANGUAGE plpgsql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  r record;
BEGIN
  IF p_kind = 'row' THEN
    SELECT s.id, s.id_ii, s.id_stock, s.reserve,
           coalesce((SELECT sum(h.qty) FROM stk_stocks.spec_out_hold h WHERE h.id_row = s.id), 0) AS held
      INTO r
    FROM stk_stocks.stock s WHERE s.id = p_key;
    IF FOUND AND r.reserve <> r.held THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('Резерв ТМЦ № %s на складе № %s в строке остатка № %s (%s) не равен тому, что держат строки '
               'отпуска и отгрузки (%s): изменение не записано.', r.id_ii, r.id_stock, r.id,
               public.kiv_quantity_text(r.reserve), public.kiv_quantity_text(r.held)));
    END IF;
    RETURN;
  END IF;
  FOR r IN
    SELECT l.id, l.held, coalesce(sum(h.qty), 0) AS holds,
           count(h.id) FILTER (WHERE s.id_ii IS DISTINCT FROM l.id_gds OR s.id_ral IS DISTINCT FROM l.id_ral) AS astray,
           l.so_state = 1 OR (l.id_stock_out = 0 AND coalesce(a.accept_stock, 0) = 2) AS closed,
           l.id_stock_out = 0 AND a.id IS NOT NULL AND p.id IS NOT NULL AND l.id_gds <> a.id_ral AS other_paint,
           l.id_app_spec, l.id_gds
    FROM stk_stocks.spec_out l
    LEFT JOIN mnf_app.app_spec a ON a.id = l.id_app_spec AND l.id_app_spec > 0
    LEFT JOIN cmn_inventory_items.inventory_items p ON p.id = l.id_gds AND p.id_type = 3
    LEFT JOIN stk_stocks.spec_out_hold h ON h.id_spec_out = l.id
    LEFT JOIN stk_stocks.stock s ON s.id = h.id_row
    WHERE CASE WHEN p_kind = 'line' THEN l.id = p_key ELSE l.id_app_spec = p_key AND p_key > 0 AND l.id_stock_out = 0 END
    GROUP BY l.id, l.held, l.so_state, l.id_stock_out, a.id, a.accept_stock, a.id_ral, p.id
  LOOP
    IF r.held <> r.holds THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('Строка отпуска № %s держит в резерве %s, а в строках остатка за ней %s: резерв не равен тому, '
               'что держат строки отпуска и отгрузки, изменение не записано.', r.id,
               public.kiv_quantity_text(r.held), public.kiv_quantity_text(r.holds)));
    ELSIF r.astray > 0 THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('Строка отпуска № %s держит резерв в строке остатка другого ТМЦ или цвета: изменение не записано.',
               r.id));
    ELSIF r.other_paint AND r.held > 0 THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('Строка отпуска № %s держит резерв краски № %s, а строка заявки № %s окрашивается другой краской: '
               'изменение не записано.', r.id, r.id_gds, r.id_app_spec));
    ELSIF r.closed AND r.held > 0 THEN
      PERFORM public.kiv_refuse('stock_reserve_as_held',
        format('Строка отпуска № %s уже отгружена или оприходована, а держит в резерве %s: изменение не '
               'записано.', r.id, public.kiv_quantity_text(r.held)));
    END IF;
  END LOOP;
END
$$;

-- The rule above at the commit, for every row and line the transaction touched. TG_ARGV: the kind of key
-- and the column holding it. The superuser's own statements (a test's set-up of a case, a repair by hand)
-- are not checked one by one: the database's set-up checks everything once at its end
-- (stk_stocks.check_reserve_as_held).
CREATE FUNCTION stk_stocks.reserve_as_held() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  k integer;
BEGIN
  IF (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = session_user) THEN
    RETURN NULL;
  END IF;
  FOR k IN
    SELECT DISTINCT (x.j ->> TG_ARGV[1])::integer
    FROM (VALUES (CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END),
                 (CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END)) x(j)
    WHERE x.j IS NOT NULL
  LOOP
    PERFORM stk_stocks.refuse_reserve_not_held(TG_ARGV[0], k);
  END LOOP;
  RETURN NULL;
END
$$;

-- The rule over every stock row and line: the end of the database's set-up.
CREATE FUNCTION stk_stocks.check_reserve_as_held() RETURNS void
  LANGUAGE sql
  SET search_path = pg_catalog, public, pg_temp
  AS $$
  SELECT count(stk_stocks.refuse_reserve_not_held('row', s.id)) FROM stk_stocks.stock s;
  SELECT count(stk_stocks.refuse_reserve_not_held('line', l.id)) FROM stk_stocks.spec_out l;
$$;

CREATE CONSTRAINT TRIGGER stock_reserve_as_held
  AFTER INSERT OR UPDATE OF reserve, id_ii, id_ral ON stk_stocks.stock
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.reserve_as_held('row', 'id');
CREATE CONSTRAINT TRIGGER spec_out_reserve_as_held
  AFTER INSERT OR UPDATE OF held, id_gds, id_ral, so_state, id_stock_out, id_app_spec ON stk_stocks.spec_out
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.reserve_as_held('line', 'id');
CREATE CONSTRAINT TRIGGER spec_out_hold_row_as_held
  AFTER INSERT OR UPDATE OR DELETE ON stk_stocks.spec_out_hold
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.reserve_as_held('row', 'id_row');
CREATE CONSTRAINT TRIGGER spec_out_hold_line_as_held
  AFTER INSERT OR UPDATE OR DELETE ON stk_stocks.spec_out_hold
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.reserve_as_held('line', 'id_spec_out');
CREATE CONSTRAINT TRIGGER app_spec_reserve_as_held
  AFTER UPDATE OF accept_stock, id_gds, id_ral ON mnf_app.app_spec
  DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.reserve_as_held('request', 'id');

-- A receipt order's warehouse is where its accepted lines went. Accepting a line shares the order's
-- row, so a change of the warehouse waits for the acceptance and then sees it.
CREATE FUNCTION stk_stocks.spec_in_share_order() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF NEW.accept AND (TG_OP = 'INSERT' OR NOT OLD.accept) THEN
    PERFORM 1 FROM stk_stocks.stock_in WHERE id = NEW.id_stock_in FOR SHARE;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER spec_in_share_order
  BEFORE INSERT OR UPDATE OF accept ON stk_stocks.spec_in
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.spec_in_share_order();

CREATE FUNCTION stk_stocks.stock_in_keep_warehouse() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF NEW.id_department IS DISTINCT FROM OLD.id_department
     AND EXISTS (SELECT 1 FROM stk_stocks.spec_in WHERE id_stock_in = OLD.id AND accept) THEN
    PERFORM public.kiv_refuse('stock_in_keep_warehouse',
      format('В приходном ордере № %s есть принятые строки: склад изменить нельзя.', OLD.id));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER stock_in_keep_warehouse
  BEFORE UPDATE OF id_department ON stk_stocks.stock_in
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_in_keep_warehouse();

-- A purchase request closed for editing (state above 0) takes no line drawn up (state 0), and is
-- closed only with none. The line shares the request's row and the close updates it, so the two
-- serialise and the later one sees the earlier.
CREATE FUNCTION stk_purchase.purchase_spec_request_open() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  doc_state integer;
BEGIN
  IF NEW.state <> 0 OR (TG_OP = 'UPDATE' AND OLD.state = 0 AND OLD.id_purchase_doc = NEW.id_purchase_doc) THEN
    RETURN NEW;
  END IF;
  SELECT state INTO doc_state FROM stk_purchase.purchase_doc WHERE id = NEW.id_purchase_doc FOR SHARE;
  IF doc_state <> 0 THEN
    PERFORM public.kiv_refuse('purchase_spec_request_open',
      format('Заявка на закупку № %s закрыта для редактирования: строку в неё добавить нельзя.', NEW.id_purchase_doc));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER purchase_spec_request_open
  BEFORE INSERT OR UPDATE OF state, id_purchase_doc ON stk_purchase.purchase_spec
  FOR EACH ROW EXECUTE FUNCTION stk_purchase.purchase_spec_request_open();

CREATE FUNCTION stk_purchase.purchase_doc_close_when_ready() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF OLD.state = 0 AND NEW.state <> 0
     AND EXISTS (SELECT 1 FROM stk_purchase.purchase_spec WHERE id_purchase_doc = OLD.id AND state = 0) THEN
    PERFORM public.kiv_refuse('purchase_doc_close_when_ready',
      format('В заявке на закупку № %s есть строки в оформлении: закрыть её нельзя.', OLD.id));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER purchase_doc_close_when_ready
  BEFORE UPDATE OF state ON stk_purchase.purchase_doc
  FOR EACH ROW EXECUTE FUNCTION stk_purchase.purchase_doc_close_when_ready();

-- A shipped shipment request takes no new line, and is shipped only with every line shipped; the
-- line shares the request's row as above.
CREATE FUNCTION stk_stocks.spec_out_shipment_open() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  doc_state integer;
BEGIN
  IF coalesce(NEW.id_stock_out, 0) = 0 OR NEW.so_state = 1
     OR (TG_OP = 'UPDATE' AND OLD.so_state <> 1 AND OLD.id_stock_out = NEW.id_stock_out) THEN
    RETURN NEW;
  END IF;
  SELECT state INTO doc_state FROM stk_stocks.stock_out WHERE id = NEW.id_stock_out FOR SHARE;
  IF doc_state = 1 THEN
    PERFORM public.kiv_refuse('spec_out_shipment_open',
      format('Заявка на отгрузку № %s уже отгружена: строку в неё добавить нельзя.', NEW.id_stock_out));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER spec_out_shipment_open
  BEFORE INSERT OR UPDATE OF so_state, id_stock_out ON stk_stocks.spec_out
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.spec_out_shipment_open();

CREATE FUNCTION stk_stocks.stock_out_ship_when_shipped() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
BEGIN
  IF OLD.state <> 1 AND NEW.state = 1
     AND EXISTS (SELECT 1 FROM stk_stocks.spec_out WHERE id_stock_out = OLD.id AND so_state <> 1) THEN
    PERFORM public.kiv_refuse('stock_out_ship_when_shipped',
      format('В заявке на отгрузку № %s есть неотгруженные строки: отметить её отгруженной нельзя.', OLD.id));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER stock_out_ship_when_shipped
  BEFORE UPDATE OF state ON stk_stocks.stock_out
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_out_ship_when_shipped();
