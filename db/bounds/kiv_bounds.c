/*
 * The memory the sign-in logins and the read-only logins may take for a sort or a hash. work_mem,
 * hash_mem_multiplier and max_parallel_workers_per_gather (each worker sorts with work_mem of its
 * own) are settings any session may raise for itself; for these logins the module brings a raise back
 * to the server's own default when it is set, and before each statement or fetch runs, since what the
 * role or the connection asks for is set before the module is loaded (and a RESET returns to it).
 *
 * Loaded per enterprise database through session_preload_libraries, which no login may change.
 */
/* clang-format off: the server's own header comes first */
#include "postgres.h"
/* clang-format on */

#include "access/parallel.h"
#include "access/xact.h"
#include "catalog/pg_auth_members.h"
#include "catalog/pg_authid.h"
#include "executor/executor.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "utils/acl.h"
#include "utils/catcache.h"
#include "utils/guc.h"
#include "utils/guc_tables.h"
#include "utils/inval.h"
#include "utils/syscache.h"

PG_MODULE_MAGIC;

/* The hash of the source it was built from: db/bounds/install builds again when the source changed. */
const char kiv_bounds_source[] = "kiv_bounds source " KIV_BOUNDS_SOURCE;

void _PG_init(void);

typedef enum { KIND_UNKNOWN, KIND_FREE, KIND_BOUNDED } SessionKind;

/* Per session: the roles change seldom, the settings' checks run often. */
static SessionKind session_kind = KIND_UNKNOWN;
static Oid kind_user = InvalidOid;

typedef struct Bound {
  const char* name;
  struct config_generic* conf;
  union {
    GucIntCheckHook as_int;
    GucRealCheckHook as_real;
  } previous;
} Bound;

enum { WORK_MEM, HASH_MEM_MULTIPLIER, PARALLEL_WORKERS, BOUND_COUNT };

static Bound bounds[BOUND_COUNT] = {
    [WORK_MEM] = {"work_mem"},
    [HASH_MEM_MULTIPLIER] = {"hash_mem_multiplier"},
    [PARALLEL_WORKERS] = {"max_parallel_workers_per_gather"},
};

static ExecutorStart_hook_type previous_executor_start = NULL;
static ExecutorRun_hook_type previous_executor_run = NULL;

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
  if (member_of(user, get_role_oid("kiv_signin", true))) return KIND_BOUNDED;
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

/* Outside a transaction (a reload of the settings) no catalog is read: the next statement bounds it. */
static bool session_bounded(void) {
  Oid user = GetSessionUserId();

  if (session_kind == KIND_UNKNOWN || user != kind_user) {
    if (!IsTransactionState() || !OidIsValid(user)) return false;
    session_kind = kind_of(user);
    kind_user = user;
  }
  return session_kind == KIND_BOUNDED;
}

static void forget_kind(Datum arg, int cacheid, uint32 hashvalue) { session_kind = KIND_UNKNOWN; }

static bool bound_int(Bound* bound, int* newval, void** extra, GucSource source) {
  int most = ((struct config_int*)bound->conf)->boot_val;

  if (*newval > most && session_bounded()) *newval = most;
  return bound->previous.as_int == NULL || bound->previous.as_int(newval, extra, source);
}

static bool check_work_mem(int* newval, void** extra, GucSource source) {
  return bound_int(&bounds[WORK_MEM], newval, extra, source);
}

static bool check_parallel_workers(int* newval, void** extra, GucSource source) {
  return bound_int(&bounds[PARALLEL_WORKERS], newval, extra, source);
}

static bool check_hash_mem_multiplier(double* newval, void** extra, GucSource source) {
  Bound* bound = &bounds[HASH_MEM_MULTIPLIER];
  double most = ((struct config_real*)bound->conf)->boot_val;

  if (*newval > most && session_bounded()) *newval = most;
  return bound->previous.as_real == NULL || bound->previous.as_real(newval, extra, source);
}

/* Setting the current value again passes it through the checks above, which lower it. */
static void bound_settings(void) {
  for (int i = 0; i < BOUND_COUNT; i++) {
    struct config_generic* conf = bounds[i].conf;
    bool above;

    if (conf->vartype == PGC_INT)
      above = *((struct config_int*)conf)->variable > ((struct config_int*)conf)->boot_val;
    else
      above = *((struct config_real*)conf)->variable > ((struct config_real*)conf)->boot_val;
    if (above)
      (void)set_config_option(conf->name, GetConfigOption(conf->name, false, false), PGC_USERSET,
                              PGC_S_SESSION, GUC_ACTION_SET, true, 0, false);
  }
}

/* A parallel operation may not set anything; its workers take the leader's values. */
static void bound_before_execution(void) {
  if (!IsInParallelMode() && session_bounded()) bound_settings();
}

static void bounded_executor_start(QueryDesc* queryDesc, int eflags) {
  bound_before_execution();
  if (previous_executor_start)
    previous_executor_start(queryDesc, eflags);
  else
    standard_ExecutorStart(queryDesc, eflags);
}

/* A cursor's sort starts at its first fetch, which a RESET to the connection's value may precede. */
static void bounded_executor_run(QueryDesc* queryDesc, ScanDirection direction, uint64 count,
                                 bool execute_once) {
  bound_before_execution();
  if (previous_executor_run)
    previous_executor_run(queryDesc, direction, count, execute_once);
  else
    standard_ExecutorRun(queryDesc, direction, count, execute_once);
}

void _PG_init(void) {
  struct config_generic** settings = get_guc_variables();
  int count = GetNumConfigOptions();

  for (int i = 0; i < BOUND_COUNT; i++) {
    for (int j = 0; j < count && bounds[i].conf == NULL; j++)
      if (strcmp(settings[j]->name, bounds[i].name) == 0) bounds[i].conf = settings[j];
    if (bounds[i].conf == NULL) elog(ERROR, "kiv_bounds: no setting %s", bounds[i].name);
  }
  bounds[WORK_MEM].previous.as_int = ((struct config_int*)bounds[WORK_MEM].conf)->check_hook;
  ((struct config_int*)bounds[WORK_MEM].conf)->check_hook = check_work_mem;
  bounds[PARALLEL_WORKERS].previous.as_int = ((struct config_int*)bounds[PARALLEL_WORKERS].conf)->check_hook;
  ((struct config_int*)bounds[PARALLEL_WORKERS].conf)->check_hook = check_parallel_workers;
  bounds[HASH_MEM_MULTIPLIER].previous.as_real =
      ((struct config_real*)bounds[HASH_MEM_MULTIPLIER].conf)->check_hook;
  ((struct config_real*)bounds[HASH_MEM_MULTIPLIER].conf)->check_hook = check_hash_mem_multiplier;

  CacheRegisterSyscacheCallback(AUTHMEMROLEMEM, forget_kind, (Datum)0);
  CacheRegisterSyscacheCallback(AUTHOID, forget_kind, (Datum)0);

  previous_executor_start = ExecutorStart_hook;
  ExecutorStart_hook = bounded_executor_start;
  previous_executor_run = ExecutorRun_hook;
  ExecutorRun_hook = bounded_executor_run;
}
