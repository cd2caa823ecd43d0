// The timer thread itself, at the rates the game programs: timer interrupts owed and
// retrace ticks counted per second of real time, and its debug line. The thread never
// ends, so it has this program to itself.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <stdlib.h>

struct Rates {
    double timer, retrace;
};

static LONGLONG now_counter(void) {
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

// Takes the owed timer interrupts every millisecond, as a game with interrupts on would, so
// that the backlog bound never holds the count back.
static Rates measure(DWORD ms) {
    irq_set_pend0(0);
    LONG f0 = machine_frames(), taken = 0;
    LONGLONG t0 = now_counter(), end = t0 + (LONGLONG)ms * g_qpf / 1000;
    while (now_counter() < end) {
        taken += irq_set_pend0(0);
        Sleep(1);
    }
    taken += irq_set_pend0(0);
    double s = (double)(now_counter() - t0) / (double)g_qpf;
    return Rates{taken / s, (machine_frames() - f0) / s};
}

TEST(TimerThread, CountsAtTheProgrammedRate) {
    machine_reset();
    irq_set_vec(8, img_addr(H_TIMER_OFF)); // counted, never delivered: nothing here runs game code
    pit_set_divisor(0x2E9B);
    _putenv("ZDRX_NOINJECT=1");
    _putenv("ZDRX_DEBUG=1");
    HANDLE th = CreateThread(NULL, 0, timer_thread, NULL, 0, NULL);
    ASSERT_TRUE(th);
    Sleep(300);
    EXPECT_EQ(timer_noinject(), 1);
    log_clear();
    Rates r = measure(3000);
    EXPECT_NEAR(r.timer, 100.01, 5.0);
    EXPECT_NEAR(r.retrace, 70.0, 4.0);
    size_t dbg = 0;
    for (const auto &l : log_lines())
        if (l.rfind("DBG vif=", 0) == 0) dbg++;
    EXPECT_GE(dbg, 2u) << log_text();
    EXPECT_LE(dbg, 3u) << log_text();

    pit_set_divisor(0); // 18.2 Hz, the retrace still at 70 Hz
    Sleep(300);
    r = measure(3000);
    EXPECT_NEAR(r.timer, 18.2065, 2.0);
    EXPECT_NEAR(r.retrace, 70.0, 4.0);
    _putenv("ZDRX_DEBUG=");
}
