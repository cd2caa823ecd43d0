// The General MIDI song clock: each step waits at most 1 ms, or exactly until the song's next
// event is due when that comes sooner, and hands the sequencer the real time that passed.
//
// Waiting in plain 1 ms steps sends an event up to a whole step late, plus whatever the wait
// oversleeps. Here a step that ends at an event's time wakes a margin early and yields the rest
// of the way on the performance counter, so the event leaves within the system's wake-up
// jitter; steps with no event due are plain waits and cost no CPU. The margin follows how late
// the waits have woken recently, between 50 us and 0.5 ms (beyond that the lateness is the
// scheduler's, which spinning does not mend).
#include "audio/gm_clock_win32.h"
#include "audio/music.h"
#include <algorithm>
#include <math.h>
#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static LONGLONG counter_now(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Sleeps about `ticks` counter ticks with the chosen means; never returns early by design,
// though it may oversleep.
static void coarse_wait(GmClock *c, LONGLONG ticks) {
    LARGE_INTEGER due;
    due.QuadPart = -(LONGLONG)((double)ticks * 1e7 / (double)c->freq); // 100 ns units, relative
    if (due.QuadPart >= 0) return;
    if (c->timer && SetWaitableTimer(c->timer, &due, 0, NULL, NULL, FALSE)) {
        WaitForSingleObject(c->timer, 100);
    } else if (c->delay) {
        c->delay(FALSE, &due);
    } else {
        Sleep(1);
    }
}

// Median oversleep of 16 waits of 0.5 ms, in counter ticks.
static LONGLONG oversleep(GmClock *c) {
    LONGLONG half = c->freq / 2000, got[16];
    for (LONGLONG &g : got) {
        LONGLONG t0 = counter_now();
        coarse_wait(c, half);
        g = counter_now() - t0 - half;
    }
    std::sort(got, got + 16);
    return got[8];
}

const char *gm_clock_init(GmClock *c) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    timeBeginPeriod(1);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    c->freq = f.QuadPart;
    c->delay = (LONG(WINAPI *)(BOOLEAN, PLARGE_INTEGER))(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"),
                                                                               "NtDelayExecution");
    c->late = 0;
    c->margin = c->freq / 4000; // 0.25 ms until measured
    HANDLE timer =
        CreateWaitableTimerExW(NULL, NULL, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    c->timer = NULL;
    LONGLONG by_sleep = oversleep(c);
    const char *how = c->delay ? "short sleeps" : "Sleep(1)";
    if (timer) {
        c->timer = timer;
        if (oversleep(c) <= by_sleep) {
            how = "a high-resolution waitable timer";
        } else {
            c->timer = NULL;
            CloseHandle(timer);
        }
    }
    c->prev = counter_now();
    return how;
}

// Waits until the counter reaches deadline; with spin, wakes the margin early and yields the
// rest of the way.
static void wait_until(GmClock *c, LONGLONG deadline, int spin) {
    LONGLONG now = counter_now(), wake = deadline - (spin ? c->margin : 0);
    if (wake > now) {
        coarse_wait(c, wake - now);
        if (spin) {
            LONGLONG late = counter_now() - wake;
            if (late < 0) late = 0;
            c->late = late > c->late ? late : c->late - c->late / 64;
            LONGLONG lo = c->freq / 20000, hi = c->freq / 2000; // 50 us to 0.5 ms
            c->margin = std::min(hi, c->late + c->late / 4 + lo);
        }
    }
    if (!spin) return;
    while (counter_now() < deadline) SwitchToThread();
}

void gm_clock_step(GmClock *c) {
    double due = gm_due();
    int event = due >= 0 && due < 0.001;
    LONGLONG step = event ? (LONGLONG)ceil(due * (double)c->freq) : c->freq / 1000;
    wait_until(c, c->prev + step, event);
    LONGLONG now = counter_now();
    double dt = (double)(now - c->prev) / (double)c->freq;
    c->prev = now;
    gm_tick(dt);
}
