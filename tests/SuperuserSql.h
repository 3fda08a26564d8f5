#pragma once

#include <string>

// Runs SQL as the database superuser in the named database, all of it in one transaction, and answers
// what psql prints in unaligned tuples-only form (a trailing line break removed); an error throws
// std::runtime_error with psql's text. One psql per database stays open for the whole test process:
// starting bash, runuser and psql for each statement cost the database tests more processor time than
// their own work.
std::string SuperuserQuery(const std::string& database, const std::string& sql);
