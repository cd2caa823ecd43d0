// CRC-32 of the game executable (identification) and of anything else that needs one.
#include "base/crc32.h"

static uint32_t crc_table[256];

static void crc_init(void) {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[i] = c;
    }
}

uint32_t crc32_update(uint32_t crc, const void *data, size_t len) {
    if (!crc_table[1]) crc_init();
    const uint8_t *p = (const uint8_t *)data;
    crc = ~crc;
    while (len--) crc = crc_table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t crc32_buf(const void *data, size_t len) {
    return crc32_update(0, data, len);
}
