// CRC-32 of the game executable (identification) and of anything else that needs one. The table
// is made by the compiler, so no thread ever sees it half built.
#include "base/crc32.h"

namespace {

struct CrcTable {
    uint32_t v[256];
};

constexpr CrcTable make_table(void) {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}

constexpr CrcTable s_table = make_table();

} // namespace

uint32_t crc32_update(uint32_t crc, const void *data, size_t len) {
    const uint8_t *p = (const uint8_t *)data;
    crc = ~crc;
    while (len--) crc = s_table.v[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t crc32_buf(const void *data, size_t len) {
    return crc32_update(0, data, len);
}
