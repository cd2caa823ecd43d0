// The game's video routines, taken over by code hooks: every picture lands in g_vga, each
// complete one is published with its palette, and the game is held to the emulated 70 Hz
// retrace; with the frame delay it is held again after each paced picture, until shortly before
// the next retrace. The same points are where the game waits while it is held and where the
// close point runs.
#include "video/frame_hooks_win32.h"
#include "audio/music.h"
#include "video/frame.h"
#include "machine/machine_win32.h"
#include "machine/guest.h"
#include "game/hooks.h"
#include "game/profiles.h"
#include "base/config.h"
#include "base/clock_win32.h"
#include "base/log_win32.h"
#include <atomic>
#include <string.h>

uint8_t g_vga[64000];
HANDLE g_ready_evt;

// Game thread only, but for the two flags the shell sets.
namespace {
int s_vga_dirty;             // g_vga changed since the last publish (a rectangle blit, a clear)
int32_t s_last_present = -1; // retrace counter at the last paced frame
// Written by the shell on the UI thread, read by the game thread at its hooks. Relaxed: the flag
// carries no other data with it, and the game thread reads it again every 5 ms while held.
std::atomic<int> s_held{0};
std::atomic<void (*)(void)> s_close_point{nullptr};
void (*s_point)(HookRegs *r); // set before the game runs
// Pictures as fast as the game draws them, not held to the retrace (a replay played faster).
std::atomic<int> s_unpaced{0};
// The frame delay (video/frame.h). The frame in progress is measured when s_fd_measuring: it was
// released at s_fd_from (game clock) for the retrace after tick s_fd_aim, and has spent
// s_fd_waits in its own retrace waits since (s_fd_vsynced: it waited for one, so it was late by
// its own choice).
int s_fd_setting = -1; // g_framedelay as last seen: the menu may change it
int s_fd_measuring, s_fd_vsynced, s_fd_logged;
LONGLONG s_fd_from, s_fd_waits;
int32_t s_fd_aim;
constexpr int FD_LOG_MISSES = 5; // the first misses are logged, the others only counted in the margin
} // namespace

void frame_set_unpaced(int on) {
    s_unpaced.store(on ? 1 : 0);
}

void frame_set_point(void (*point)(HookRegs *r)) {
    s_point = point;
}

void frame_hooks_save(FrameHookState *s) {
    memcpy(s->vga, g_vga, sizeof g_vga);
    s->dirty = s_vga_dirty;
    s->last_present = s_last_present;
}

void frame_hooks_load(const FrameHookState *s) {
    memcpy(g_vga, s->vga, sizeof g_vga);
    s_vga_dirty = s->dirty;
    s_last_present = s->last_present;
    s_fd_measuring = 0; // the frame under way began on the clock before the load
}

void frame_set_held(int held) {
    s_held.store(held != 0, std::memory_order_relaxed);
}

void frame_set_close_point(void (*point)(void)) {
    s_close_point.store(point, std::memory_order_release);
}

static void close_point(void) {
    if (void (*f)(void) = s_close_point.load(std::memory_order_acquire)) f();
}

static uint32_t gvar(uint32_t a) {
    uint32_t v;
    memcpy(&v, GA(a), 4);
    return v;
}
static void set_gvar(uint32_t a, uint32_t v) {
    memcpy(GA(a), &v, 4);
}

// Publishes g_vga with the palette as a complete picture and wakes the UI thread.
static void frame_ready(int whole) {
    s_vga_dirty = 0;
    machine_pal_clean();
    frame_publish(g_vga, machine_pal(), machine_frames(), whole);
    if (g_ready_evt) SetEvent(g_ready_evt);
}

static int irq_ok(void) {
    return machine_vif() && !machine_in_irq();
}

// While the game is held for the next retrace its interrupts are delivered as they come: the
// wait returns at each timer interrupt and key byte, and looks again after this long at most.
constexpr DWORD HOLD_WAIT_MS = 20;

// Holds the game for the next retrace tick (always with force, else with the frame limiter),
// delivering its interrupts meanwhile; first the close point, and the wait while the game is held.
static void present_limit_ex(int force) {
    close_point();
    while (s_held.load(std::memory_order_relaxed)) {
        Sleep(5);
        close_point();
    }
    if ((force || g_framelimit) && machine_frames() == s_last_present && !s_unpaced.load()) {
        do {
            if (irq_ok()) deliver_pending_sync();
            machine_wait(s_last_present, HOLD_WAIT_MS);
        } while (machine_frames() == s_last_present);
    }
    if (irq_ok()) deliver_pending_sync();
    s_last_present = machine_frames();
}

// Counter units to us, within what a frame's time can be.
static int32_t fd_us(LONGLONG d) {
    if (d <= 0) return 0;
    LONGLONG us = d * 1000000 / g_qpf;
    return us < 100000000 ? (int32_t)us : 100000000;
}

// At a whole-frame blit: the game's time for the frame since its release, to the margin.
static void delay_measure(void) {
    if (!s_fd_measuring) return;
    s_fd_measuring = 0;
    int32_t us = fd_us(game_clock() - s_fd_from - s_fd_waits);
    int missed = !s_fd_vsynced && machine_frames() != s_fd_aim;
    fdelay_frame(us, missed);
    if (missed && s_fd_logged < FD_LOG_MISSES) {
        s_fd_logged++;
        lg("hooks: frame delay: a frame missed its retrace (%d us), margin now %d us", (int)us,
           (int)fdelay_margin());
    }
}

// Holds the game until the game clock reaches until, delivering its interrupts as they come;
// no longer than the retrace it was held for, nor two frames of host time (a clock that stands).
static void hold_until(LONGLONG until) {
    LARGE_INTEGER h0, h;
    QueryPerformanceCounter(&h0);
    while (game_clock() < until && machine_frames() == s_last_present) {
        if (irq_ok()) deliver_pending_sync();
        machine_wait_until(s_last_present, until);
        QueryPerformanceCounter(&h);
        if (h.QuadPart - h0.QuadPart > g_qpf / 35) break;
    }
    if (irq_ok()) deliver_pending_sync();
}

// After a whole-frame picture is published: with the delay on and the picture paced, the game
// is held until the next retrace minus the margin, and its next frame is measured from there.
// Not in deterministic mode, whose course must not depend on the margin this run has learnt.
static void delay_hold(int paced) {
    int on = g_framedelay != 0;
    if (on != s_fd_setting) {
        fdelay_reset(on);
        if (on || s_fd_setting >= 0) lg("hooks: frame delay %s", on ? "on" : "off");
        s_fd_setting = on;
        s_fd_measuring = 0;
    }
    if (!on || !paced) return;
    LONGLONG due, now = game_clock();
    if (machine_retrace_next(&due) != s_last_present) return; // the retrace has passed already
    LONGLONG until = now + fdelay_release(0, fd_us(due - now)) * g_qpf / 1000000;
    hold_until(until);
    s_fd_measuring = 1;
    s_fd_from = until;
    s_fd_aim = s_last_present;
    s_fd_waits = 0;
    s_fd_vsynced = 0;
}

static void h_clear_screen(HookRegs *) {
    memset(g_vga, 0, sizeof g_vga);
    s_vga_dirty = 1;
}

static void h_blit_full(HookRegs *r) {
    uint32_t src = hook_arg(r, 1);
    delay_measure();
    present_limit_ex(0);
    memcpy(g_vga, (const void *)(uintptr_t)src, sizeof g_vga);
    set_gvar(V->shown_buffer_var, src);
    frame_ready(1);
    det_frame_point();
    delay_hold(g_framelimit && !s_unpaced.load() && det_mode() == DetMode::off);
    if (s_point) s_point(r); // last: a state loaded here goes on into the game, as this hook does
}

static void h_blit_scroll(HookRegs *r) {
    delay_measure();
    present_limit_ex(1);
    uint32_t b = gvar(V->bg_buffer_var), l = gvar(V->bg_line_var), s = gvar(V->bg_scroll_var);
    uint32_t p = gvar(V->bg_pitch_var), t = gvar(V->bg_line_table_var);
    uint32_t line_off = *(const uint32_t *)(uintptr_t)(t + 4 * l);
    uint32_t start = s + b + line_off - 156;
    // 320 comes off the low 16 bits only and goes back over all 32, as the game computes it.
    uint32_t adv = 320 + ((p & 0xFFFF0000u) | ((p - 320) & 0xFFFFu));
    for (int y = 0; y < 200; y++) memcpy(g_vga + 320 * y, (const void *)(uintptr_t)(start + y * adv), 320);
    frame_ready(1);
    det_frame_point();
    delay_hold(!s_unpaced.load() && det_mode() == DetMode::off);
    if (s_point) s_point(r);
}

static void h_blit_rect(HookRegs *r) {
    uint32_t src = hook_arg(r, 1);
    int x = (int16_t)hook_arg(r, 2), y = (int16_t)hook_arg(r, 3);
    int w = (int16_t)hook_arg(r, 4), h = (int16_t)hook_arg(r, 5);
    set_gvar(V->shown_buffer_var, src);
    if (w <= 0 || h <= 0) return;
    int off = y * 320 + x;
    if (off < 0 || off + w > 64000) return;
    s_vga_dirty = 1;
    const uint8_t *s = (const uint8_t *)(uintptr_t)src;
    for (int i = 0; i < h; i++) {
        memcpy(g_vga + off, s + off, w);
        off += 320;
        if (off < 0 || off + w > 64000) break;
    }
}

static void vsync_wait(void) {
    // What the game changed since its last whole frame (a palette, rectangles) is shown at
    // its retrace wait, as the screen of a real VGA would show it; nothing new, nothing to
    // publish.
    if (s_vga_dirty || machine_pal_dirty()) frame_ready(0);
    close_point();
    if (V && V->stage_music_var && V->fast_music_var)
        music_round_check((const uint32_t *)GA(V->fast_music_var), (uint32_t *)GA(V->stage_music_var));
    while (s_held.load(std::memory_order_relaxed)) Sleep(5);
    LONG f = machine_frames();
    for (;;) {
        deliver_pending_sync();
        if (machine_frames() != f || s_unpaced.load()) return;
        machine_wait(f, HOLD_WAIT_MS);
    }
}

// The frame delay does not count the game's own retrace waits as its time.
static void h_vsync(HookRegs *) {
    LONGLONG t0 = game_clock();
    vsync_wait();
    s_fd_waits += game_clock() - t0;
    s_fd_vsynced = 1;
}

void frame_hooks_install(void) {
    hook(V->clear_screen, h_clear_screen, "clear_screen");
    hook(V->blit_scroll, h_blit_scroll, "blit_scroll");
    hook(V->blit_full, h_blit_full, "blit_full");
    hook(V->blit_rect, h_blit_rect, "blit_rect");
    hook(V->wait_vretrace, h_vsync, "wait_vretrace");
}
