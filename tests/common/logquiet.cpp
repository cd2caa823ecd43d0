// For fuzz targets and benchmarks: every lg line is dropped, before main runs, so that millions
// of runs neither print nor pile up lines.
#include "base/log.h"

namespace {

void drop(const char *) {}

[[maybe_unused]] const int s_installed = (log_set_sink(drop), 1);

} // namespace
