/*
 * Paths are fixed at compile time; the port is read at each call, an empty variable counting as
 * unset.
 */
#include "tests/SourceDir.h"

#include <cstdlib>

const char* KivSourceDir() { return KIV_SOURCE_DIR; }

const char* KivBuildDir() { return KIV_BUILD_DIR; }

const char* KivServerPort() {
  const char* port = std::getenv("KIV_PG_PORT");
  return port && *port ? port : "5432";
}
