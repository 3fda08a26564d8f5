#pragma once

#include <string>

// Runs SQL as the database superuser in the named database, all of it in one transaction, and answers
// what psql prints in unaligned tuples-only form (a trailing line break removed); an error throws
// std::runtime_error with psql's text. One psql per database stays open for the whole test process:
// starting bash, runuser and psql for each statement cost the database tests more processor time than
// their own work.
std::string SuperuserQuery(const std::string& database, const std::string& sql);

// What the run's set-up step (db/test-database --prepare under ctest) wrote into the build directory's
// FILE, when ctest says it ran (KIV_TEMPLATE_CURRENT=1); empty otherwise.
std::string PreparedByRun(const std::string& file);

// A fresh copy of the test template named NAME (an old one of that name dropped first), with the
// settings db/test-database gives. The first call of a process builds the template when it is missing
// or stale, unless KIV_TEMPLATE_CURRENT=1 says the run's set-up step did; the copy itself goes through
// the superuser session, which cost a database test less than a tenth of the script's processes.
void CreateTestDatabase(const std::string& name);

// Drops NAME, ending its sessions; nothing when it is gone already.
void DropTestDatabase(const std::string& name);
