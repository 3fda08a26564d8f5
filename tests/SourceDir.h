#pragma once

// The checkout the tests and benchmarks were built from, for the scripts under db/.  It lives in one
// small object so that the path stays out of every other compile command, and a clone in another
// folder reuses the compiled tests from the cache.
const char* KivSourceDir();

// The build directory the tests were built in, where the run's set-up step leaves what it found out.
const char* KivBuildDir();

// The port of the PostgreSQL server the scripts under db/ work on: KIV_PG_PORT, as db/lib.sh takes it,
// else 5432. A test's or benchmark's own connections go where its database was made.
const char* KivServerPort();
