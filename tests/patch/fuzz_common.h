// Shared by the patch fuzz targets: a patch table emptied after each input (the log is silenced by
// tests/common/logquiet.cpp).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "patch/patch.h"

// A copy the callee may own.
static inline uint8_t *fuzz_copy(const uint8_t *data, size_t size) {
    uint8_t *d = (uint8_t *)malloc(size + 1);
    if (size) memcpy(d, data, size);
    return d;
}
