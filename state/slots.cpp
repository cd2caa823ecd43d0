// The slots as the options menu shows them: the small picture a state carries as its first
// section, made from the frame when the state is taken, and a slot's view (its header checked,
// the picture unpacked from the first few kilobytes of the compressed sections).
#include "state/state.h"
#include "base/bytes.h"
#include <string.h>
#include <zlib.h>

void state_thumb(const uint8_t *vga, const uint8_t (*pal)[3], uint8_t *rgb) {
    constexpr int K = 320 / STATE_THUMB_W; // 4: the block is K x K frame pixels
    for (int ty = 0; ty < STATE_THUMB_H; ty++)
        for (int tx = 0; tx < STATE_THUMB_W; tx++) {
            unsigned sum[3] = {0, 0, 0};
            for (int y = 0; y < K; y++)
                for (int x = 0; x < K; x++) {
                    const uint8_t *c = pal[vga[(ty * K + y) * 320 + tx * K + x]];
                    for (int i = 0; i < 3; i++) sum[i] += (c[i] & 0x3Fu) * 255 / 63;
                }
            uint8_t *d = rgb + (ty * STATE_THUMB_W + tx) * 3;
            for (int i = 0; i < 3; i++) d[i] = (uint8_t)((sum[i] + K * K / 2) / (K * K));
        }
}

// The first section of the compressed sections, when it is the picture: 1 with it in *thumb.
static int first_thumb(const uint8_t *packed, size_t n, uint8_t *thumb) {
    static_assert(STATE_THUMB_BYTES < 65536, "the section's head and picture fit one small buffer");
    uint8_t head[8 + STATE_THUMB_BYTES];
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return 0;
    z.next_in = (Bytef *)packed;
    z.avail_in = (uInt)n;
    z.next_out = head;
    z.avail_out = sizeof head;
    int rc = Z_OK;
    while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof head - z.avail_out;
    inflateEnd(&z);
    if (got != sizeof head || le32(head) != STATE_TAG_THUMB || le32(head + 4) != STATE_THUMB_BYTES) return 0;
    memcpy(thumb, head + 8, STATE_THUMB_BYTES);
    return 1;
}

void state_slot_view(const uint8_t *file, size_t n, uint32_t build_crc, const char *loader,
                     StateSlotView *v) {
    memset(v, 0, sizeof *v);
    if (!file) {
        v->error = StateError::missing;
        return;
    }
    v->error = state_check(file, n, build_crc, loader, &v->info);
    // A state of another build or loader is whole (its CRC-32 held): its picture is worth showing.
    if (v->error != StateError::ok && v->error != StateError::build && v->error != StateError::loader) return;
    v->has_thumb = first_thumb(file + STATE_HEADER_BYTES, le32(file + 64), v->thumb);
}
