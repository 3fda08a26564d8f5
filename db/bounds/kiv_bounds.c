/*
 * The memory the sign-in logins and the read-only logins may take for a sort or a hash. work_mem and
 * hash_mem_multiplier are settings any session may raise for itself; for these logins the module
 * holds each at the server's own value: what the server's files, ALTER ROLE ALL and ALTER DATABASE
 * give a session that brings nothing of its own.
 *
 * They get no parallel workers (max_parallel_workers_per_gather held at 0, which no forced parallel
 * mode passes): a worker is a process of its own, which neither the session's memory limit below nor
 * its statement time's start reaches, and a statement may run several at once.
 *
 * What the role or the connection asks for is set before the module is loaded, and a RESET returns to
 * it without passing a check. So once the session's kind is known the module lowers the value and the
 * one a RESET returns to; afterwards every raise passes its check.
 *
 * A statement's time is held the same way (statement_timeout, which any session may lift for itself):
 * at the server's own value, and for a sign-in login, whose only work is a call or two at the program's
 * start, at most SIGN_IN_STATEMENT_MS: what a statement holds outside sorts and hashes (an aggregate's
 * text, an array) grows while it runs, and no setting of PostgreSQL bounds it otherwise.
 *
 * What a statement holds beyond sorts and hashes is bounded by the operating system: the session's
 * process may take only so much private memory more than it had when the module was loaded (a reader
 * READER_MEMORY_MB, a sign-in login SIGN_IN_MEMORY_MB). Beyond it an allocation fails, which the server
 * turns into an "out of memory" error of that statement; the session goes on. Shared memory is not
 * counted (the data limit counts private writable mappings).
 *
 * The module is loaded for the logins it bounds alone (their role's session_preload_libraries), so that
 * nobody else depends on it being installed. The server loads it as the session starts, in the
 * transaction of its start, after the login's and the connection's settings and before the login's
 * first message: the limit's base, the settings and the statement time are fixed there, so a fast-path
 * call, which runs no planner or executor, and a large first message meet them as well.
 */
/* clang-format off: the server's own header comes first */
#include "postgres.h"
/* clang-format on */

#include <stdio.h>
#include <sys/resource.h>

#include "access/genam.h"
#include "access/htup_details.h"
#include "access/parallel.h"
#include "access/table.h"
#include "access/xact.h"
#include "catalog/pg_auth_members.h"
#include "catalog/pg_authid.h"
#include "catalog/pg_db_role_setting.h"
#include "catalog/pg_type.h"
#include "executor/executor.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "optimizer/planner.h"
#include "storage/proc.h"
#include "tcop/utility.h"
#include "utils/acl.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/catcache.h"
#include "utils/fmgroids.h"
#include "utils/guc.h"
#include "utils/guc_tables.h"
#include "utils/inval.h"
#include "utils/rel.h"
#include "utils/syscache.h"
#include "utils/timeout.h"

PG_MODULE_MAGIC;

/* The hash of the source it was built from: db/bounds/install builds again when the source changed. */
const char kiv_bounds_source[] = "kiv_bounds source " KIV_BOUNDS_SOURCE;

void _PG_init(void);

typedef enum { KIND_UNKNOWN, KIND_FREE, KIND_BOUNDED, KIND_SIGN_IN } SessionKind;

/* A sign-in login's statement: the program's reads of the stamp and of its user take milliseconds. */
#define SIGN_IN_STATEMENT_MS 5000
/* Private memory a session may take beyond what it had when the module was loaded. */
#define SIGN_IN_MEMORY_MB 64
#define READER_MEMORY_MB 256

/* Per session: the roles change seldom, the settings' checks run often. */
static SessionKind session_kind = KIND_UNKNOWN;
static Oid kind_user = InvalidOid;
/* The process's private memory when the module was loaded, before the login sent anything. */
static long memory_at_start = 0;

typedef struct Bound {
  const char* name;
  enum config_type type;
  struct config_generic* conf; /* NULL: the server has no such setting, nothing bounded */
  union {
    GucIntCheckHook as_int;
    GucRealCheckHook as_real;
  } previous;
  double most;     /* the server's own value, once learned */
  bool from_login; /* the value a RESET returns to came from the login, not the server */
  bool zero_none;  /* 0 means no bound at all (a timeout), the highest value there is */
} Bound;

enum { WORK_MEM, HASH_MEM_MULTIPLIER, PARALLEL_WORKERS, STATEMENT_TIME, BOUND_COUNT };

static Bound bounds[BOUND_COUNT] = {
    [WORK_MEM] = {"work_mem", PGC_INT},
    [HASH_MEM_MULTIPLIER] = {"hash_mem_multiplier", PGC_REAL},
    [PARALLEL_WORKERS] = {"max_parallel_workers_per_gather", PGC_INT},
    [STATEMENT_TIME] = {"statement_timeout", PGC_INT, .zero_none = true},
};
static bool bounds_learned = false;

static planner_hook_type previous_planner = NULL;
static ProcessUtility_hook_type previous_utility = NULL;
static ExecutorStart_hook_type previous_executor_start = NULL;
static ExecutorRun_hook_type previous_executor_run = NULL;

static double value_of(const Bound* bound, bool reset) {
  if (bound->type == PGC_INT) {
    const struct config_int* conf = (const struct config_int*)bound->conf;
    return reset ? conf->reset_val : *conf->variable;
  }
  return reset ? ((const struct config_real*)bound->conf)->reset_val
               : *((const struct config_real*)bound->conf)->variable;
}

/* Whether value is above the bound. */
static bool exceeds(const Bound* bound, double value) {
  if (!bound->zero_none) return value > bound->most;
  return bound->most != 0 && (value == 0 || value > bound->most);
}

static bool parse_value(const Bound* bound, const char* text, double* value) {
  if (bound->type == PGC_INT) {
    int parsed;

    if (!parse_int(text, &parsed, bound->conf->flags, NULL)) return false;
    *value = parsed;
    return true;
  }
  return parse_real(text, value, bound->conf->flags, NULL);
}

/* ---- The server's own values ---- */

/* The last value the server's files give each setting the login brought a value of. */
static void learn_from_files(void) {
  ConfigVariable* head = NULL;
  ConfigVariable* tail = NULL;

  /* As the server reads them: the main file with what it includes, then ALTER SYSTEM's. */
  if (ConfigFileName) (void)ParseConfigFile(ConfigFileName, true, NULL, 0, 0, DEBUG1, &head, &tail);
  (void)ParseConfigFile(PG_AUTOCONF_FILENAME, false, NULL, 0, 0, DEBUG1, &head, &tail);
  for (ConfigVariable* item = head; item; item = item->next)
    for (int i = 0; i < BOUND_COUNT; i++)
      if (bounds[i].from_login && pg_strcasecmp(item->name, bounds[i].name) == 0)
        (void)parse_value(&bounds[i], item->value, &bounds[i].most);
  FreeConfigVariables(head);
}

/* What ALTER DATABASE (or, for InvalidOid, ALTER ROLE ALL) stored for the settings the login brought. */
static void learn_from_catalog(Oid database) {
  Relation settings = table_open(DbRoleSettingRelationId, AccessShareLock);
  ScanKeyData keys[2];
  SysScanDesc scan;
  HeapTuple tuple;

  ScanKeyInit(&keys[0], Anum_pg_db_role_setting_setdatabase, BTEqualStrategyNumber, F_OIDEQ,
              ObjectIdGetDatum(database));
  ScanKeyInit(&keys[1], Anum_pg_db_role_setting_setrole, BTEqualStrategyNumber, F_OIDEQ,
              ObjectIdGetDatum(InvalidOid));
  scan = systable_beginscan(settings, DbRoleSettingDatidRolidIndexId, true, NULL, 2, keys);
  tuple = systable_getnext(scan);
  if (HeapTupleIsValid(tuple)) {
    bool isnull;
    Datum config =
        heap_getattr(tuple, Anum_pg_db_role_setting_setconfig, RelationGetDescr(settings), &isnull);
    Datum* items;
    bool* nulls;
    int count = 0;

    if (!isnull)
      deconstruct_array(DatumGetArrayTypeP(config), TEXTOID, -1, false, TYPALIGN_INT, &items, &nulls, &count);
    for (int j = 0; j < count; j++) {
      char* item;
      char* equals;

      if (nulls[j]) continue;
      item = TextDatumGetCString(items[j]);
      equals = strchr(item, '=');
      if (equals == NULL) continue;
      *equals = '\0';
      for (int i = 0; i < BOUND_COUNT; i++)
        if (bounds[i].from_login && pg_strcasecmp(item, bounds[i].name) == 0)
          (void)parse_value(&bounds[i], equals + 1, &bounds[i].most);
    }
  }
  systable_endscan(scan);
  table_close(settings, AccessShareLock);
}

/*
 * Once per session, in a transaction. A value a RESET returns to that no login gave is the server's
 * own; the others are read again from where the server takes them, in its order. A value the server
 * was started with on its command line is not known here: its files' or the compiled one counts.
 */
static void learn_bounds(void) {
  bool any_from_login = false;

  for (int i = 0; i < BOUND_COUNT; i++) {
    Bound* bound = &bounds[i];

    if (bound->conf == NULL) continue;
    bound->from_login = bound->conf->reset_source > PGC_S_DATABASE;
    if (!bound->from_login) {
      bound->most = value_of(bound, true);
      continue;
    }
    any_from_login = true;
    bound->most = bound->type == PGC_INT ? ((struct config_int*)bound->conf)->boot_val
                                         : ((struct config_real*)bound->conf)->boot_val;
  }
  if (any_from_login) {
    learn_from_files();
    learn_from_catalog(InvalidOid);
    learn_from_catalog(MyDatabaseId);
  }
  bounds[PARALLEL_WORKERS].most = 0; /* none: see the top */
  if (session_kind == KIND_SIGN_IN && bounds[STATEMENT_TIME].conf != NULL) {
    Bound* time = &bounds[STATEMENT_TIME];

    if (time->most == 0 || time->most > SIGN_IN_STATEMENT_MS) time->most = SIGN_IN_STATEMENT_MS;
  }
  bounds_learned = true;
}

/* ---- Whose session ---- */

static bool member_of(Oid user, Oid group) {
  return OidIsValid(group) && is_member_of_role_nosuper(user, group);
}

/*
 * A sign-in login is bounded; so is a reader that belongs to no group that works. Every working group
 * is itself a member of kiv_read, so its members read as well: they are told apart by those groups.
 */
static SessionKind kind_of(Oid user) {
  Oid read = get_role_oid("kiv_read", true);
  CatCList* members;
  SessionKind kind = KIND_BOUNDED;

  if (superuser_arg(user)) return KIND_FREE;
  if (member_of(user, get_role_oid("kiv_signin", true))) return KIND_SIGN_IN;
  if (!member_of(user, read)) return KIND_FREE;
  members = SearchSysCacheList1(AUTHMEMROLEMEM, ObjectIdGetDatum(read));
  for (int i = 0; i < members->n_members && kind == KIND_BOUNDED; i++) {
    Oid group = ((Form_pg_auth_members)GETSTRUCT(&members->members[i]->tuple))->member;
    HeapTuple role = SearchSysCache1(AUTHOID, ObjectIdGetDatum(group));
    bool is_group;

    if (!HeapTupleIsValid(role)) continue;
    is_group = !((Form_pg_authid)GETSTRUCT(role))->rolcanlogin;
    ReleaseSysCache(role);
    if (is_group && member_of(user, group)) kind = KIND_FREE;
  }
  ReleaseSysCacheList(members);
  return kind;
}

/* The process's private data memory now, in bytes (VmData), or 0 when it cannot be read. */
static long data_memory(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[128];
  long kb = 0;

  if (status == NULL) return 0;
  while (fgets(line, sizeof(line), status) != NULL)
    if (sscanf(line, "VmData: %ld kB", &kb) == 1) break;
  fclose(status);
  return kb * 1024;
}

/*
 * Once per process, for good: the process cannot raise its hard limit again. The base is the size at
 * the module's load, whenever the kind is learned: a statement that grew the process meanwhile
 * raises nothing.
 */
static void bound_memory(SessionKind kind) {
  static bool bounded = false;
  struct rlimit limit;

  if (bounded || memory_at_start == 0) return;
  bounded = true;
  limit.rlim_cur = limit.rlim_max =
      (rlim_t)memory_at_start +
      (rlim_t)(kind == KIND_SIGN_IN ? SIGN_IN_MEMORY_MB : READER_MEMORY_MB) * 1024 * 1024;
  if (setrlimit(RLIMIT_DATA, &limit) != 0)
    ereport(WARNING, (errmsg("kiv_bounds: the session's memory is not bounded: %m")));
}

/*
 * Outside a transaction (a reload of the settings) no catalog is read: the next statement bounds it.
 * A parallel worker (of a session left free: a bounded one starts none) is left alone.
 */
static bool session_bounded(void) {
  Oid user = GetSessionUserId();

  if (IsParallelWorker()) return false;
  if (session_kind == KIND_UNKNOWN || user != kind_user) {
    if (!IsTransactionState() || !OidIsValid(user)) return false;
    session_kind = kind_of(user);
    kind_user = user;
    if (session_kind != KIND_FREE && !bounds_learned) {
      learn_bounds();
      bound_memory(session_kind);
    }
  }
  return session_kind != KIND_FREE && bounds_learned;
}

static void forget_kind(Datum arg, int cacheid, uint32 hashvalue) { session_kind = KIND_UNKNOWN; }

/* ---- Holding the bound ---- */

/* Who the session is comes first: learning it learns the bounds. */
static bool check_work_mem(int* newval, void** extra, GucSource source) {
  Bound* bound = &bounds[WORK_MEM];

  if (session_bounded() && exceeds(bound, *newval)) *newval = (int)bound->most;
  return bound->previous.as_int == NULL || bound->previous.as_int(newval, extra, source);
}

static bool check_statement_timeout(int* newval, void** extra, GucSource source) {
  Bound* bound = &bounds[STATEMENT_TIME];

  if (session_bounded() && exceeds(bound, *newval)) *newval = (int)bound->most;
  return bound->previous.as_int == NULL || bound->previous.as_int(newval, extra, source);
}

static bool check_parallel_workers(int* newval, void** extra, GucSource source) {
  Bound* bound = &bounds[PARALLEL_WORKERS];

  if (session_bounded() && exceeds(bound, *newval)) *newval = (int)bound->most;
  return bound->previous.as_int == NULL || bound->previous.as_int(newval, extra, source);
}

static bool check_hash_mem_multiplier(double* newval, void** extra, GucSource source) {
  Bound* bound = &bounds[HASH_MEM_MULTIPLIER];

  if (session_bounded() && exceeds(bound, *newval)) *newval = bound->most;
  return bound->previous.as_real == NULL || bound->previous.as_real(newval, extra, source);
}

/*
 * A value set from a source above the login's own becomes the one a RESET, SET ... TO DEFAULT or
 * set_config(name, NULL, ...) returns to; the session's own value is lowered after it, when it is
 * above (the checks above lower a raise to the bound). In a statement (running) its time is started
 * again; at the session's start none runs.
 */
static void bound_settings(bool running) {
  for (int i = 0; i < BOUND_COUNT; i++) {
    Bound* bound = &bounds[i];
    char text[64];
    bool lowered = false;

    if (bound->conf == NULL) continue;
    snprintf(text, sizeof(text), bound->type == PGC_INT ? "%.0f" : "%.17g", bound->most);
    if (exceeds(bound, value_of(bound, true))) {
      (void)set_config_option(bound->name, text, PGC_USERSET, PGC_S_OVERRIDE, GUC_ACTION_SET, true, 0, false);
      lowered = true;
    }
    if (exceeds(bound, value_of(bound, false))) {
      (void)set_config_option(bound->name, text, PGC_USERSET, PGC_S_SESSION, GUC_ACTION_SET, true, 0, false);
      lowered = true;
    }
    /* The statement running now started its time with the value before, or none: it gets the bound's. */
    if (running && lowered && i == STATEMENT_TIME && StatementTimeout > 0) {
      if (get_timeout_active(STATEMENT_TIMEOUT)) disable_timeout(STATEMENT_TIMEOUT, false);
      enable_timeout_after(STATEMENT_TIMEOUT, StatementTimeout);
    }
  }
}

/* A parallel operation may not set anything; its workers take the leader's values. */
static void bound_before_running(void) {
  if (!IsInParallelMode() && IsTransactionState() && session_bounded()) bound_settings(true);
}

/* The planner reads the settings too: how many workers to plan, whether a hash fits in memory. */
static PlannedStmt* bounded_planner(Query* parse, const char* query_string, int cursor_options,
                                    ParamListInfo bound_params) {
  bound_before_running();
  if (previous_planner) return previous_planner(parse, query_string, cursor_options, bound_params);
  return standard_planner(parse, query_string, cursor_options, bound_params);
}

/* A statement that is no query (SHOW among them) sees the bounded values as well. */
static void bounded_utility(PlannedStmt* pstmt, const char* query_string, bool read_only_tree,
                            ProcessUtilityContext context, ParamListInfo params, QueryEnvironment* query_env,
                            DestReceiver* dest, QueryCompletion* qc) {
  bound_before_running();
  if (previous_utility)
    previous_utility(pstmt, query_string, read_only_tree, context, params, query_env, dest, qc);
  else
    standard_ProcessUtility(pstmt, query_string, read_only_tree, context, params, query_env, dest, qc);
}

static void bounded_executor_start(QueryDesc* queryDesc, int eflags) {
  bound_before_running();
  if (previous_executor_start)
    previous_executor_start(queryDesc, eflags);
  else
    standard_ExecutorStart(queryDesc, eflags);
}

/* A cursor's sort starts at its first fetch. */
static void bounded_executor_run(QueryDesc* queryDesc, ScanDirection direction, uint64 count,
                                 bool execute_once) {
  bound_before_running();
  if (previous_executor_run)
    previous_executor_run(queryDesc, direction, count, execute_once);
  else
    standard_ExecutorRun(queryDesc, direction, count, execute_once);
}

/* A setting this server lacks or keeps in another form is left alone, said once: no session fails. */
void _PG_init(void) {
  struct config_generic** settings = get_guc_variables();
  int count = GetNumConfigOptions();

  for (int i = 0; i < BOUND_COUNT; i++) {
    Bound* bound = &bounds[i];

    for (int j = 0; j < count && bound->conf == NULL; j++)
      if (strcmp(settings[j]->name, bound->name) == 0) bound->conf = settings[j];
    if (bound->conf != NULL && bound->conf->vartype != bound->type) bound->conf = NULL;
    if (bound->conf == NULL) {
      ereport(WARNING,
              (errmsg("kiv_bounds: the server has no setting %s of the expected type; it is not bounded",
                      bound->name)));
      continue;
    }
    if (bound->type == PGC_INT) {
      struct config_int* conf = (struct config_int*)bound->conf;

      bound->previous.as_int = conf->check_hook;
      conf->check_hook = i == WORK_MEM         ? check_work_mem
                         : i == STATEMENT_TIME ? check_statement_timeout
                                               : check_parallel_workers;
    } else {
      struct config_real* conf = (struct config_real*)bound->conf;

      bound->previous.as_real = conf->check_hook;
      conf->check_hook = check_hash_mem_multiplier;
    }
  }

  CacheRegisterSyscacheCallback(AUTHMEMROLEMEM, forget_kind, (Datum)0);
  CacheRegisterSyscacheCallback(AUTHOID, forget_kind, (Datum)0);

  previous_planner = planner_hook;
  planner_hook = bounded_planner;
  previous_utility = ProcessUtility_hook;
  ProcessUtility_hook = bounded_utility;
  previous_executor_start = ExecutorStart_hook;
  ExecutorStart_hook = bounded_executor_start;
  previous_executor_run = ExecutorRun_hook;
  ExecutorRun_hook = bounded_executor_run;

  /*
   * Loaded at the session's start (see the top), in its first transaction: bounded before the first
   * message. Loaded otherwise, the first statement learns the kind, against the same base.
   */
  if (IsParallelWorker()) return;
  memory_at_start = data_memory();
  if (IsTransactionState() && session_bounded()) bound_settings(false);
}
