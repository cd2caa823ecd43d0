// The game clock: the one time the game sees. Every clock the game can read (the tick count,
// the performance counter, the system and local time) and the timer thread's schedule of timer
// interrupts and retraces are taken from it. It runs with the host's performance counter; a
// loaded state sets it back to the value the state carries, so the game never sees time jump.
#include "machine/machine_private_win32.h"
#include "base/clock_win32.h"
#include <atomic>

namespace {
// Game time = host counter + s_offset. Written by the game's thread when a state is loaded,
// read by every thread (relaxed: each value stands on its own; the timer thread takes the
// schedule that goes with it under its own lock).
std::atomic<int64_t> s_offset{0};
// From a load until the timer thread has taken the state's schedule the clock stands at the
// state's value, so that nothing falls due on the old schedule or unseen by the new one. Set by
// the game's thread, ended by the timer thread (or the game's after a time-out); the value is
// stored before the flag (release) and read after it (acquire).
std::atomic<int> s_frozen{0};
std::atomic<int64_t> s_frozen_at{0};
// What the game's clocks read at the game time s_origin: the tick count in milliseconds and the
// system time in 100 ns units. Set at start-up and by a load, on the game's thread while the
// game is held; the game's thread is the only one that reads them.
int64_t s_origin;
uint32_t s_ms_origin;
uint64_t s_ft_origin;

int64_t host_now(void) {
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}
} // namespace

void game_clock_init(void) {
    s_offset.store(0, std::memory_order_relaxed);
    s_origin = host_now();
    s_ms_origin = GetTickCount();
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    s_ft_origin = (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
}

LONGLONG game_clock(void) {
    if (s_frozen.load(std::memory_order_acquire)) return s_frozen_at.load(std::memory_order_relaxed);
    return host_now() + s_offset.load(std::memory_order_relaxed);
}

void game_clock_stop(void) {
    s_frozen_at.store(game_clock(), std::memory_order_relaxed);
    s_frozen.store(1, std::memory_order_release);
}

void game_clock_thaw(void) {
    if (!s_frozen.load(std::memory_order_acquire)) return;
    s_offset.store(s_frozen_at.load(std::memory_order_relaxed) - host_now(), std::memory_order_relaxed);
    s_frozen.store(0, std::memory_order_release);
}

uint32_t game_clock_ms(void) {
    if (det_active()) return det_clock_ms();
    int64_t q = g_qpf ? g_qpf : 1;
    return s_ms_origin + (uint32_t)((game_clock() - s_origin) * 1000 / q);
}

void game_clock_filetime(FILETIME *ft) {
    uint64_t t;
    if (det_active()) {
        t = det_clock_filetime();
    } else {
        int64_t q = g_qpf ? g_qpf : 1, d = game_clock() - s_origin;
        t = s_ft_origin + (uint64_t)(d / q * 10000000 + d % q * 10000000 / q);
    }
    ft->dwLowDateTime = (DWORD)t;
    ft->dwHighDateTime = (DWORD)(t >> 32);
}

LONGLONG game_clock_qpc(void) {
    return det_active() ? det_clock_qpc() : game_clock();
}

void game_clock_save(GameClockState *s) {
    s->now = game_clock();
    s->origin = s_origin;
    s->ms_origin = s_ms_origin;
    s->ft_origin = s_ft_origin;
    s->freq = g_qpf;
}

void game_clock_load(const GameClockState *s) {
    s_origin = s->origin;
    s_ms_origin = s->ms_origin;
    s_ft_origin = s->ft_origin;
    s_frozen_at.store(s->now, std::memory_order_relaxed);
    s_frozen.store(1, std::memory_order_release);
}
