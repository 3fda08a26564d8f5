#include "tests/SourceDir.h"

const char* KivSourceDir() { return KIV_SOURCE_DIR; }

const char* KivBuildDir() { return KIV_BUILD_DIR; }
