-- Schemas, domains, the build-stamp table and the general helpers of the enterprise database.
-- Applied first by db/create-database into an empty database, as the owner role kiv_owner.

CREATE SCHEMA accounts_dep;
CREATE SCHEMA adm_role;
CREATE SCHEMA adm_user;
CREATE SCHEMA cmn_classifier;
CREATE SCHEMA cmn_contractor;
CREATE SCHEMA cmn_department;
CREATE SCHEMA cmn_gds_and_srv;
CREATE SCHEMA cmn_inventory_items;
CREATE SCHEMA cmn_msm;
CREATE SCHEMA hrms_staffpos;
CREATE SCHEMA mnf_app;
CREATE SCHEMA mnf_doc;
CREATE SCHEMA mnf_operation;
CREATE SCHEMA mnf_proc_tech;
CREATE SCHEMA stk_purchase;
CREATE SCHEMA stk_stocks;

-- The client casts to these names in its statements ("now()::t_datetime", "::t_money").
CREATE DOMAIN public.t_id AS numeric(15, 0);
CREATE DOMAIN public.t_money AS numeric(15, 4);
CREATE DOMAIN public.t_boolean AS boolean;
CREATE DOMAIN public.t_float AS double precision;
CREATE DOMAIN public.t_datetime AS timestamp without time zone;
CREATE DOMAIN public.t_date AS date;
CREATE DOMAIN public.t_code AS varchar;
CREATE DOMAIN public.t_integer AS integer;

-- One row: the stamp of the newest client and the decimal delimiter of numeric literals, with the
-- login that raised the stamp last and when (public.raise_build_stamp writes them; an administrator
-- who sets the stamp back writes them by hand).
CREATE TABLE public.ver (
  d integer NOT NULL DEFAULT 0,
  t integer NOT NULL DEFAULT 0,
  delim varchar(255) NOT NULL DEFAULT '.',
  s_login varchar(63),
  d_raised timestamp with time zone
);

-- anycompatible, so that two quoted literals resolve to text.
CREATE FUNCTION public.iif(condition boolean, when_true anycompatible, when_false anycompatible)
  RETURNS anycompatible
  LANGUAGE sql IMMUTABLE
  AS $$ SELECT CASE WHEN condition THEN when_true ELSE when_false END $$;

-- A quantity in a text shown to users, written as the client writes every quantity on screen: the
-- decimal comma and no trailing zeros (7,5; 12), never the server's own "7.500".
CREATE FUNCTION public.kiv_quantity_text(quantity numeric)
  RETURNS text
  LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT replace(trim_scale(quantity)::text, '.', ',') $$;

-- Refuses deleting a row that other rows still name. Arguments: pairs of 'schema.table' and
-- 'column' naming the referencing columns. Used where no foreign key can be declared; the children's
-- kiv_require_parent locks the row, so this runs after a child being written has committed and sees it.
CREATE FUNCTION public.kiv_restrict_delete() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  i integer := 0;
  found boolean;
BEGIN
  WHILE i < TG_NARGS LOOP
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE %I = $1)', TG_ARGV[i], TG_ARGV[i + 1])
      INTO found USING OLD.id;
    IF found THEN
      RAISE foreign_key_violation USING
        MESSAGE = format('Запись № %s используется (%s): удалить её нельзя.', OLD.id, TG_ARGV[i]),
        DETAIL = format('Key (id)=(%s) is still referenced from table "%s".', OLD.id, TG_ARGV[i]);
    END IF;
    i := i + 2;
  END LOOP;
  RETURN OLD;
END
$$;

-- Refuses a row whose parent is gone, and keeps the parent from going while the row's transaction
-- runs: the parent is locked as a foreign key locks it, so a delete of the parent waits and then sees
-- the row. Arguments: 'schema.table' of the parent, the row's column naming it, and the refusal's
-- text (%s takes the id). An id of 0 or none names no parent.
CREATE FUNCTION public.kiv_require_parent() RETURNS trigger
  LANGUAGE plpgsql
  SECURITY DEFINER
  SET search_path = pg_catalog, public, pg_temp
  AS $$
DECLARE
  parent text := to_jsonb(NEW) ->> TG_ARGV[1];
  locked integer;
BEGIN
  IF parent IS NULL OR parent::numeric = 0 THEN
    RETURN NEW;
  END IF;
  EXECUTE format('SELECT 1 FROM %s WHERE id = $1 FOR KEY SHARE', TG_ARGV[0])
    INTO locked USING parent::numeric;
  IF locked IS NULL THEN
    RAISE foreign_key_violation USING MESSAGE = format(TG_ARGV[2], parent);
  END IF;
  RETURN NEW;
END
$$;
