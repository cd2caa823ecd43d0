// The program's version from the header the build writes at every build.
#include "base/version.h"
#include "zndrx_version.h"

const char *zndrx_version(void) {
    return ZNDRX_VERSION;
}
