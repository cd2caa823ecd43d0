// The portable parts of the Direct3D presenter: the order in which swap-chain models are
// tried, and the 24-bit BMP layout of a back-buffer capture.
#pragma once
#include <stdint.h>

// One swap-chain model: its log name, DXGI swap effect and swap-chain flags.
struct SwapModel {
    const char *name;
    int effect;
    unsigned flags;
};
constexpr int SWAP_MODELS = 4;
// "flip discard + tearing", "flip discard", "flip sequential", "blit", in the order tried.
extern const SwapModel g_swap_models[SWAP_MODELS];

// One attempt to create the device and swap chain with model m, on the hardware driver
// (warp 0) or the WARP software driver (warp 1): 0 on success, else the failure code.
typedef long (*swap_try_fn)(void *ctx, const SwapModel *m, int warp);
// Tries the models in order, from "blit" alone when blit_only is set; "blit" gets a second
// try on WARP after the hardware driver failed. Returns the index of the model that worked,
// or -1 with the last failure code in *last_err.
int swap_model_pick(int blit_only, swap_try_fn fn, void *ctx, long *last_err);

// When the Direct3D presenter presents: what it remembers of its last present.
struct D3dClock {
    uint32_t last_seq;  // publish number presented last (0 = none)
    int32_t last_shown; // retrace counter at that present
};
// Present now, with the newest picture seq and the retrace counter now, when the game gave a
// picture since the last present and the retrace has moved on (at most one present per tick,
// however fast the game blits), or the overlay changed, or two ticks went by without a
// present (a frozen game is still shown, at 35 Hz).
int d3d_present_due(const D3dClock *c, uint32_t seq, int32_t now, int overlay_dirty);
void d3d_present_done(D3dClock *c, uint32_t seq, int32_t now);

// 24-bit BMP of a w x h picture, rows top-down.
int bmp24_row_size(int w);              // 3w padded to a multiple of 4
uint32_t bmp24_file_size(int w, int h); // 54 + h * row size
void bmp24_header(uint8_t out[54], int w, int h);
// One row from RGBA pixels: blue, green, red per pixel, padding bytes 0.
void bmp24_row(uint8_t *out, const uint8_t *rgba, int w);
