// The interval timer and the delivery of timer and keyboard interrupts. The timer thread
// counts ticks owed to the game at the rate it programmed and 70 Hz retrace ticks; the
// game's handlers run on the game's own thread, either by rewriting a faulting context to
// enter an interrupt-call trampoline, or directly from hook handlers where the game waits.
#include "machine/machine.h"
#include <stdlib.h>

volatile LONG g_vif = 1;
volatile LONG g_in_irq;
volatile LONG g_pend_irq0;
volatile LONG g_frames;
volatile LONG g_noinject;

static double timer_rate(void) {
    uint32_t div = g_pit_div;
    return div ? PIT_CLOCK_HZ / div : PIT_DEFAULT_HZ;
}

LONGLONG timer_period(void) {
    LONGLONG p = (LONGLONG)((double)g_qpf / timer_rate());
    return p > 0 ? p : 1; // a counter slower than the tick rate must still move the deadline
}

// Arms the one-shot guard on the page of the game's tick counter: the game's next access
// to it faults and the fault handler delivers in that context.
static void arm_injection(void) {
    if (!V || !V->tick_var || !g_base) return;
    uint8_t *page = (uint8_t *)((uintptr_t)GA(V->tick_var) & ~(uintptr_t)4095);
    DWORD old;
    // The image is mapped readable, writable and executable; the page keeps all three
    // once the guard has fired, in case it holds code as well as the counter.
    VirtualProtect(page, 4096, PAGE_EXECUTE_READWRITE | PAGE_GUARD, &old);
}

void timer_tick(TimerClock *t, LONGLONG now) {
    if (now - t->deadline > g_qpf / 4) t->deadline = now; // after a stall: drop, don't catch up
    if (g_irq_vec[8] && !g_menu_open) InterlockedIncrement(&g_pend_irq0);
    t->acc += 70.0 / timer_rate();
    while (t->acc >= 1.0) {
        t->acc -= 1.0;
        InterlockedIncrement(&g_frames);
        if (g_vsync_evt) SetEvent(g_vsync_evt);
    }
    if (getenv("ZDRX_DEBUG") && now - t->last_dbg > g_qpf) {
        t->last_dbg = now;
        uint32_t ticks = (V && V->tick_var && g_base) ? *(volatile uint32_t *)GA(V->tick_var) : 0;
        lg("DBG vif=%ld in_irq=%ld pend0=%ld kq=%ld ticks=%u frames=%ld exc=%ld", g_vif, g_in_irq,
           g_pend_irq0, (long)kq_pending(), ticks, g_frames, g_exc_count);
    }
    if (g_noinject) return;
    if (g_pend_irq0 <= 0 && kq_pending() == 0) return;
    arm_injection();
}

// The 1 ms timer resolution, asked of winmm at run time.
static void ask_1ms_resolution(void) {
    HMODULE m = LoadLibraryA("winmm.dll");
    if (!m) return;
    typedef UINT(WINAPI * begin_fn)(UINT);
    begin_fn f = (begin_fn)(void *)GetProcAddress(m, "timeBeginPeriod");
    if (f) f(1);
}

static LONGLONG counter_now(void) {
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

DWORD WINAPI timer_thread(LPVOID) {
    g_noinject = getenv("ZDRX_NOINJECT") ? 1 : 0;
    TimerClock t;
    t.deadline = counter_now();
    t.acc = 0;
    t.last_dbg = t.deadline;
    ask_1ms_resolution();
    for (;;) {
        t.deadline += timer_period();
        LONGLONG now;
        for (;;) {
            now = counter_now();
            if (now >= t.deadline) break;
            if (t.deadline - now > g_qpf / 1000)
                Sleep(1);
            else
                SwitchToThread();
        }
        timer_tick(&t, now);
    }
    return 0;
}

void deliver_in_context(CONTEXT *c) {
    if (!g_vif || g_in_irq) return;
    int n;
    if (g_pend_irq0 > 0 && g_irq_vec[8]) {
        InterlockedDecrement(&g_pend_irq0);
        n = 0;
    } else if (kq_pending() && g_irq_vec[9]) {
        kq_take();
        n = 1;
    } else {
        return;
    }
    // An interrupt frame as the hardware builds it: EIP, CS, EFLAGS.
    c->Esp -= 12;
    uint32_t *frame = (uint32_t *)(uintptr_t)c->Esp;
    frame[0] = c->Eip;
    frame[1] = c->SegCs;
    frame[2] = c->EFlags;
    c->Eip = (DWORD)(uintptr_t)g_irq_tramp[n];
    InterlockedExchange(&g_vif, 0);
}

void call_iret(const uint8_t *tramp) {
    // Flags and CS under the return address make the trampoline's final IRET return here.
    __asm__ __volatile__("pushfl\n\t"
                         "pushl %%cs\n\t"
                         "call *%0"
                         :
                         : "r"(tramp)
                         : "memory", "cc");
}

void run_irq(int n) {
    if (!g_irq_vec[8 + n]) return;
    InterlockedExchange(&g_in_irq, 1);
    LONG saved = g_vif;
    InterlockedExchange(&g_vif, 0);
    call_iret(g_irq_tramp[n]);
    if (saved == 1) InterlockedExchange(&g_vif, 1);
    InterlockedExchange(&g_in_irq, 0);
}

void deliver_pending_sync(void) {
    while (g_pend_irq0 > 0) {
        InterlockedDecrement(&g_pend_irq0);
        run_irq(0);
    }
    while (kq_pending()) {
        kq_take();
        run_irq(1);
    }
}
