// Stand-in for the 7z reader while the 7-Zip C SDK is not part of the build: no 7z archive can
// be opened.
#include "patch/patch.h"

int unpack7z(const uint8_t *, size_t, const char *const *,
             void (*)(const char *, const char *, uint8_t *, uint32_t), const char *) {
    return -1;
}
