-- No number of the books is NaN or an infinity. PostgreSQL's NaN sorts above every number, so it passes
-- every range check of a table (count >= 0, reserve <= count) and every comparison of a function, and a
-- sum over a row holding it reads NaN; numeric without a precision and the floats hold the infinities too.
-- So every numeric and floating column of the project's tables, a domain's over them included, gets a
-- check of its own, named <table>_<column>_finite, which the client turns into a sentence naming the
-- field (app/ConstraintText.cpp). It runs after every table is made and before the grants, so a column
-- a schema file adds later is covered as it is added. The checks are on the columns, not on the domains:
-- a domain's refusal would name the domain, not the field.
DO $$
DECLARE
  c record;
  rule text;
BEGIN
  FOR c IN
    WITH RECURSIVE base (type_id, base_id) AS (
      SELECT t.oid, t.oid FROM pg_type t WHERE t.typtype IN ('b', 'd')
      UNION ALL
      SELECT b.type_id, d.typbasetype FROM base b JOIN pg_type d ON d.oid = b.base_id WHERE d.typtype = 'd'
    )
    SELECT n.nspname, r.relname, a.attname, format_type(b.base_id, NULL) AS base_type
    FROM pg_attribute a
    JOIN pg_class r ON r.oid = a.attrelid
    JOIN pg_namespace n ON n.oid = r.relnamespace
    JOIN base b ON b.type_id = a.atttypid
    WHERE r.relkind IN ('r', 'p') AND NOT r.relispartition AND a.attnum > 0 AND NOT a.attisdropped
      AND b.base_id IN ('numeric'::regtype, 'double precision'::regtype, 'real'::regtype)
      AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\_%'
    ORDER BY 1, 2, 3
  LOOP
    rule := format('%s_%s_finite', c.relname, c.attname);
    -- A longer name would be cut short by the server and no longer name its column.
    IF octet_length(rule) > 63 THEN
      RAISE EXCEPTION 'the check of %.%.% would be named % (over 63 bytes): shorten the column''s name',
        c.nspname, c.relname, c.attname, rule;
    END IF;
    -- Declared already (an inherited table's parent has it).
    CONTINUE WHEN EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = format('%I.%I', c.nspname, c.relname)::regclass
                          AND k.conname = rule);
    -- NaN sorts above 'Infinity', so one comparison each way refuses all three.
    EXECUTE format('ALTER TABLE %1$I.%2$I ADD CONSTRAINT %3$I CHECK (%4$I > %6$L::%5$s AND %4$I < %7$L::%5$s)',
                   c.nspname, c.relname, rule, c.attname, c.base_type, '-Infinity', 'Infinity');
  END LOOP;
END
$$;
