// View geometry: base size by aspect mode, game-size scaling, centring.
#include "video/view.h"
#include "base/config.h"
#include <stdint.h>

ViewRect view_rect_sized(int W, int H, int mode, int game_size) {
    ViewRect r = {0, 0, 0, 0};
    if (W <= 0 || H <= 0) return r; // a minimised window has no room for a picture
    const double aspect = 4.0 / 3.0;
    int bw, bh;
    if (mode == VIEW_STRETCH) {
        bw = W, bh = H;
    } else if (mode == VIEW_INTEGER) {
        int n = 1;
        while ((int64_t)(n + 1) * 320 <= W && (int64_t)(n + 1) * 240 <= H) n++;
        if (W >= n * 320 && H >= n * 240)
            bw = n * 320, bh = n * 240;
        else
            bw = W, bh = H;
    } else if ((double)W / H > aspect) {
        bw = (int)(H * aspect + 0.5), bh = H;
    } else {
        bw = W, bh = (int)(W / aspect + 0.5);
    }
    // 64-bit products: a game size from a hand-edited file must not overflow.
    int64_t w = (int64_t)bw * game_size / 100, h = (int64_t)bh * game_size / 100;
    if (w > INT32_MAX / 2) w = INT32_MAX / 2;
    if (h > INT32_MAX / 2) h = INT32_MAX / 2;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    r.w = (int)w, r.h = (int)h;
    r.x = (int)(((int64_t)W - w) / 2), r.y = (int)(((int64_t)H - h) / 2);
    return r;
}

ViewRect view_rect(int W, int H, int mode) {
    return view_rect_sized(W, H, mode, g_game_size);
}

int view_bars(int W, int H, ViewRect v, ViewRect bars[4]) {
    int n = 0;
    // Each side separately: an odd leftover leaves x at 0 with a one-pixel strip on the
    // other side, which must be painted too.
    if (v.x > 0) bars[n++] = {0, 0, v.x, H};
    if (v.x + v.w < W) bars[n++] = {v.x + v.w, 0, W - (v.x + v.w), H};
    if (v.y > 0) bars[n++] = {0, 0, W, v.y};
    if (v.y + v.h < H) bars[n++] = {0, v.y + v.h, W, H - (v.y + v.h)};
    return n;
}
