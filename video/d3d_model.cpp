// Swap-chain model order and the 24-bit capture layout (see video/d3d_model.h).
#include "video/d3d_model.h"
#include <string.h>
#include "base/bytes.h"

// DXGI swap effects: 0 discard, 3 flip sequential, 4 flip discard; 0x800 allows tearing.
const SwapModel g_swap_models[SWAP_MODELS] = {
    {"flip discard + tearing", 4, 0x800},
    {"flip discard", 4, 0},
    {"flip sequential", 3, 0},
    {"blit", 0, 0},
};

int swap_model_pick(int blit_only, swap_try_fn fn, void *ctx, long *last_err) {
    long err = 0;
    // Starting at the last index gives "blit" alone only while that entry stays last in the table.
    for (int i = blit_only ? SWAP_MODELS - 1 : 0; i < SWAP_MODELS; i++) {
        const SwapModel *m = &g_swap_models[i];
        if ((err = fn(ctx, m, 0)) == 0) return i;
        // Effect 0 marks "blit"; when WARP fails too, its code replaces the hardware driver's in
        // err.
        if (m->effect == 0 && (err = fn(ctx, m, 1)) == 0) return i;
    }
    if (last_err) *last_err = err;
    return -1;
}

int d3d_present_due(const D3dClock *c, uint32_t seq, int32_t now, int overlay_dirty) {
    // seq is tested for inequality, not order, so a wrapped publish number still counts as new.
    if (seq != c->last_seq && now != c->last_shown) return 1;
    if (overlay_dirty) return 1;
    // With last_shown 10, tick 11 gives 0 and tick 12 gives 1.
    return now - c->last_shown > 1;
}

void d3d_present_done(D3dClock *c, uint32_t seq, int32_t now) {
    c->last_seq = seq;
    c->last_shown = now;
}

int bmp24_row_size(int w) {
    // 3w + w is a multiple of 4, so w & 3 is exactly the padding: w = 5 gives 15 + 1 = 16.
    return 3 * w + (w & 3);
}

uint32_t bmp24_file_size(int w, int h) {
    return 54u + (uint32_t)h * (uint32_t)bmp24_row_size(w);
}

void bmp24_header(uint8_t out[54], int w, int h) {
    // Fields not set below stay 0, among them compression, where 0 means plain pixels.
    memset(out, 0, 54);
    out[0] = 'B';
    out[1] = 'M';
    put_le32(out + 2, bmp24_file_size(w, h));
    put_le32(out + 10, 54);
    put_le32(out + 14, 40);
    put_le32(out + 18, (uint32_t)w);
    put_le32(out + 22, (uint32_t)-h); // negative height: rows top-down
    put_le16(out + 26, 1);
    put_le16(out + 28, 24);
}

void bmp24_row(uint8_t *out, const uint8_t *rgba, int w) {
    // Clears the padding too, since the caller's row buffer comes from malloc uninitialised.
    memset(out, 0, (size_t)bmp24_row_size(w));
    for (int x = 0; x < w; x++) {
        out[3 * x] = rgba[4 * x + 2];
        out[3 * x + 1] = rgba[4 * x + 1];
        out[3 * x + 2] = rgba[4 * x];
    }
}
