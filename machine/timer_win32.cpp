// The timer thread: timer interrupts owed to the game at the rate it programmed, and the 70 Hz
// vertical retrace on a clock of its own (whatever the timer rate, a retrace every 14.2857 ms,
// without drift). It reaches the game's thread only through counters and the one-shot guard it
// puts on the page of the game's tick counter while something is pending.
#include "machine/machine_private_win32.h"
#include "machine/guest.h"
#include "base/log_win32.h"
#include "base/clock_win32.h"
#include <atomic>
#include <mutex>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

// The events a held game waits on without WaitOnAddress: created once at start-up, before any
// other thread, and only used after.
static HANDLE s_vsync_evt, s_irq_evt;
// ZDRX_NOINJECT, read when the thread starts; tests set it. Relaxed: a value on its own.
static std::atomic<int> s_noinject;
// Game address of the game's tick counter (0: none) and the shell's hold: set by other threads
// while the timer thread runs, each a value on its own (relaxed).
static std::atomic<uint32_t> s_tick_var;
static std::atomic<int> s_menu_held;
static std::atomic<uint32_t> s_holds; // holds begun, for machine_holds

// Guard handshake: s_kernel counts kernel calls of the game's thread on game buffers in
// progress, s_arming the threads arming (or re-arming) the guard. Each side announces itself
// with a sequentially consistent add (a full barrier) and then looks at the other with a
// sequentially consistent load, so an arming never overlaps a kernel call: either the armer sees
// the call and leaves the page alone, or the game thread sees the armer, waits for it and then
// takes the guard itself.
static std::atomic<int32_t> s_kernel, s_arming;
// The game's thread is held in a hook (machine_wait): it delivers what becomes pending itself,
// woken by the timer, so the timer does not arm the guard for it. It is woken through a counter
// it waits on with WaitOnAddress where Windows has it (Windows 8 on; a futex under Wine, no
// round trip through the server as an event's wait and set are), else through the two events.
// Both sequentially consistent: the held flag is set before the waiter looks at what is pending,
// and the producers make a thing pending before they look at the flag.
static std::atomic<int32_t> s_held, s_wake;
static_assert(sizeof s_wake == 4 && std::atomic<int32_t>::is_always_lock_free); // WaitOnAddress on 4 bytes
typedef BOOL(WINAPI *wait_addr_fn)(void *addr, PVOID cmp, SIZE_T size, DWORD ms);
typedef VOID(WINAPI *wake_addr_fn)(PVOID addr);
typedef LONG(WINAPI *rtl_wait_addr_fn)(const void *addr, const void *cmp, SIZE_T size,
                                       const LARGE_INTEGER *timeout);
static wait_addr_fn s_wait_addr;
static wake_addr_fn s_wake_addr;
static rtl_wait_addr_fn s_rtl_wait_addr; // the same wait with its timeout in 100 ns units
// The timer thread's schedule, in game-clock units: the thread steps it under the lock, a state
// saves and loads it there (with the game clock it belongs to).
static std::mutex s_sched_lock;
static TimerClock s_sched;
// Steps with every load of a schedule; s_sched_seen is the last one the thread took. A wait ends
// early when a load comes, so the new schedule is taken within one sleep.
static std::atomic<int> s_sched_gen{0}, s_sched_seen{0};

void timer_events_init(void) {
    if (!s_vsync_evt) s_vsync_evt = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (!s_irq_evt) s_irq_evt = CreateEventA(NULL, FALSE, FALSE, NULL);
    kq_set_wake(machine_wake);
}

HANDLE timer_vsync_event(void) {
    return s_vsync_evt;
}

HANDLE timer_irq_event(void) {
    return s_irq_evt;
}

int timer_noinject(void) {
    return s_noinject.load(std::memory_order_relaxed);
}

void timer_set_noinject(int on) {
    s_noinject.store(on ? 1 : 0, std::memory_order_relaxed);
}

void machine_set_tick_var(uint32_t game_addr) {
    s_tick_var.store(game_addr, std::memory_order_relaxed);
}

void machine_set_held(int held) {
    // Counted before the hold takes effect, so a frame point that sees the hold has the count.
    if (held && !s_menu_held.load(std::memory_order_relaxed)) s_holds.fetch_add(1);
    s_menu_held.store(held ? 1 : 0, std::memory_order_relaxed);
}

uint32_t machine_holds(void) {
    return s_holds.load();
}

int machine_held(void) {
    return s_menu_held.load(std::memory_order_relaxed);
}

void machine_wait_init(void) {
    timer_events_init();
    HMODULE k = GetModuleHandleA("kernelbase.dll");
    s_wait_addr = k ? (wait_addr_fn)(void *)GetProcAddress(k, "WaitOnAddress") : NULL;
    s_wake_addr = k ? (wake_addr_fn)(void *)GetProcAddress(k, "WakeByAddressAll") : NULL;
    if (!s_wait_addr || !s_wake_addr) s_wait_addr = NULL, s_wake_addr = NULL;
    HMODULE nt = GetModuleHandleA("ntdll.dll");
    s_rtl_wait_addr =
        nt && s_wait_addr ? (rtl_wait_addr_fn)(void *)GetProcAddress(nt, "RtlWaitOnAddress") : NULL;
    lg("hooks: the held game waits on %s", s_wait_addr ? "WaitOnAddress" : "events");
}

void machine_wake(void) {
    if (!s_held.load()) return;
    if (s_wake_addr) {
        s_wake.fetch_add(1);
        s_wake_addr((PVOID)&s_wake);
    } else if (s_irq_evt) {
        SetEvent(s_irq_evt);
    }
}

LONGLONG timer_period(void) {
    LONGLONG p = (LONGLONG)((double)g_qpf / pit_rate());
    return p > 0 ? p : 1; // a counter slower than the tick rate must still move the deadline
}

uint8_t *timer_tick_page(void) {
    uint32_t tick_var = s_tick_var.load(std::memory_order_relaxed);
    if (!tick_var || !g_base) return NULL;
    return (uint8_t *)((uintptr_t)GA(tick_var) & ~(uintptr_t)4095);
}

// The image is mapped readable, writable and executable; the page keeps all three once the
// guard has fired, in case it holds code as well as the counter.
static void guard_page(uint8_t *page) {
    DWORD old;
    VirtualProtect(page, 4096, PAGE_EXECUTE_READWRITE | PAGE_GUARD, &old);
}

// Arms the one-shot guard on the page of the game's tick counter: the game's next access to it
// faults and the fault handler delivers in that context. Not while the game is in a kernel call.
static void arm_injection(void) {
    uint8_t *page = timer_tick_page();
    if (!page) return;
    s_arming.fetch_add(1);
    if (s_kernel.load() == 0) guard_page(page);
    s_arming.fetch_sub(1);
}

int on_tick_page(uint32_t addr) {
    uint8_t *page = timer_tick_page();
    return page && addr - (uint32_t)(uintptr_t)page < 4096;
}

static int page_guarded(const uint8_t *page) {
    MEMORY_BASIC_INFORMATION mi;
    return VirtualQuery(page, &mi, sizeof mi) && (mi.Protect & PAGE_GUARD);
}

int machine_peek(uint32_t a, void *out, uint32_t n) {
    if (!g_base || a < GAME_BASE || !in_image(GA(a), n)) return 0;
    const uint8_t *p = GA(a);
    uint8_t *page = timer_tick_page();
    if (!page || p + n <= page || p >= page + 4096) {
        memcpy(out, p, n);
        portsite_game_bytes(a, out, n);
        return 1;
    }
    // The copy takes the guard off the tick page if it is armed (the fault handler absorbs it on
    // this thread); it goes straight back on, so the game's next access is still interrupted.
    s_arming.fetch_add(1);
    int armed = page_guarded(page);
    memcpy(out, p, n);
    if (armed && s_kernel.load() == 0) guard_page(page);
    s_arming.fetch_sub(1);
    portsite_game_bytes(a, out, n);
    return 1;
}

void machine_kernel_enter(const void *buf, uint32_t len) {
    s_kernel.fetch_add(1);
    while (s_arming.load()) YieldProcessor();
    if (!len || !in_image(buf, len)) return;
    // One byte of every page: a guard armed before the call fires here, in loader code, and is
    // absorbed by the fault handler. The loads are atomic so that the compiler keeps each one.
    const uint8_t *p = (const uint8_t *)buf, *end = p + len;
    for (; p < end; p = (const uint8_t *)(((uintptr_t)p | 4095) + 1))
        (void)__atomic_load_n(p, __ATOMIC_RELAXED);
}

void machine_kernel_leave(void) {
    s_kernel.fetch_sub(1);
    det_guard_ensure();
}

// machine_wait for at most hns (100 ns units): with ntdll's wait where it was found, else in ms.
static void wait_held(LONG frames_seen, LONGLONG hns) {
    HANDLE h[2] = {s_vsync_evt, s_irq_evt};
    DWORD ms = (DWORD)((hns + 9999) / 10000);
    int32_t seen = s_wake.load();
    s_held.exchange(1);
    // What became pending since the caller delivered, while the timer did not yet see it held.
    // An IRQ still in service (a handler that enabled interrupts and called the hook before its
    // end of interrupt) cannot be delivered: returning for it would only spin.
    int timer = irq_pend0() > 0 && !pic_in_service(0), key = kq_pending() && !pic_in_service(1);
    if (machine_frames() != frames_seen || (machine_vif() && !machine_in_irq() && (timer || key))) {
        s_held.exchange(0);
        return;
    }
    LARGE_INTEGER rel;
    rel.QuadPart = -hns;
    if (s_rtl_wait_addr)
        s_rtl_wait_addr(&s_wake, &seen, sizeof seen, &rel);
    else if (s_wait_addr)
        s_wait_addr(&s_wake, &seen, sizeof seen, ms);
    else if (h[0] && h[1])
        WaitForMultipleObjects(2, h, FALSE, ms);
    else if (h[0])
        WaitForSingleObject(h[0], ms < 2 ? ms : 2); // nothing tells of interrupts: look every 2 ms
    else
        Sleep(ms < 2 ? ms : 2);
    s_held.exchange(0);
}

void machine_wait(LONG frames_seen, DWORD ms) {
    wait_held(frames_seen, (LONGLONG)ms * 10000);
}

void machine_wait_until(LONG frames_seen, LONGLONG deadline) {
    LONGLONG left = deadline - game_clock();
    if (left <= 0) return;
    wait_held(frames_seen, (LONGLONG)((double)left * 1e7 / (double)g_qpf) + 1);
}

LONG machine_retrace_next(LONGLONG *due) {
    std::lock_guard<std::mutex> hold(s_sched_lock);
    *due = retrace_due(&s_sched);
    return machine_frames();
}

void timer_clock_start(TimerClock *t, LONGLONG now) {
    t->deadline = now + timer_period();
    t->last_dbg = now;
    t->rt_origin = now;
    t->rt_n = 1;
}

LONGLONG retrace_due(const TimerClock *t) {
    return t->rt_origin + t->rt_n * g_qpf / 70;
}

void retrace_tick(TimerClock *t, LONGLONG now) {
    if (now - retrace_due(t) > g_qpf / 4) { // after a stall: drop, don't catch up
        t->rt_origin = now;
        t->rt_n = 0;
    }
    t->rt_n++;
    det_retrace();
    LARGE_INTEGER host; // the pictures' timing is the host's
    QueryPerformanceCounter(&host);
    vga_retrace(host.QuadPart);
    // Setting an event costs a round trip to the Wine server: only where the held game waits on it.
    if (s_wait_addr)
        machine_wake();
    else if (s_vsync_evt)
        SetEvent(s_vsync_evt);
}

void timer_tick(TimerClock *t, LONGLONG now) {
    if (now - t->deadline > g_qpf / 4) t->deadline = now; // after a stall: drop, don't catch up
    if (irq_vec(8) && !s_menu_held.load(std::memory_order_relaxed) && !det_owe_tick() &&
        irq_pend0() < timer_backlog_max()) {
        irq_owe0();
        machine_wake();
    }
    if (switch_on(Sw::DEBUG) && now - t->last_dbg > g_qpf) {
        t->last_dbg = now;
        uint32_t ticks = 0, tick_var = s_tick_var.load(std::memory_order_relaxed);
        if (tick_var) machine_peek(tick_var, &ticks, 4);
        lg("DBG vif=%ld in_irq=%ld pend0=%ld kq=%ld ticks=%u frames=%ld exc=%ld", (long)machine_vif(),
           (long)machine_in_irq(), (long)irq_pend0(), (long)kq_pending(), ticks, (long)machine_frames(),
           (long)machine_exc_count());
    }
    if (timer_noinject() || det_active()) return; // deterministic: the game's own points take them
    if (irq_pend0() <= 0 && kq_pending() == 0) return;
    if (s_held.load() && machine_vif() && !machine_in_irq()) return; // held in a hook: it takes them there
    arm_injection();
}

// ---------------------------------------------------------------- waiting

// The 1 ms timer resolution, asked of winmm at run time.
static void ask_1ms_resolution(void) {
    HMODULE m = LoadLibraryA("winmm.dll");
    if (!m) return;
    typedef UINT(WINAPI * begin_fn)(UINT);
    begin_fn f = (begin_fn)(void *)GetProcAddress(m, "timeBeginPeriod");
    if (f) f(1);
}

// The schedule runs on the game clock, so that a loaded state finds its next tick and retrace
// where the saving run had them.
static LONGLONG counter_now(void) {
    return game_clock();
}

void timer_locked(void (*fn)(void *ctx), void *ctx) {
    std::lock_guard<std::mutex> hold(s_sched_lock);
    fn(ctx);
}

void timer_save(TimerSchedule *s) {
    s->deadline = s_sched.deadline;
    s->rt_origin = s_sched.rt_origin;
    s->rt_n = s_sched.rt_n;
}

void timer_load(const TimerSchedule *s) {
    s_sched.deadline = s->deadline;
    s_sched.rt_origin = s->rt_origin;
    s_sched.rt_n = s->rt_n;
    s_sched_gen.fetch_add(1);
}

// Everything that has fallen due, in the order it fell due; a timer tick due at the retrace's
// time or before it is owed first, so a game held for the retrace has taken it when it goes on.
static void timer_steps(TimerClock *t, LONGLONG now) {
    for (int i = 0; i < 64; i++) {
        LONGLONG rt = retrace_due(t);
        if (now >= t->deadline && t->deadline <= rt) {
            timer_tick(t, now);
            t->deadline += timer_period();
        } else if (now >= rt) {
            retrace_tick(t, now);
        } else {
            return;
        }
    }
}

// CreateWaitableTimerExW's flag (Windows 10 1803 on; older headers lack the name).
constexpr DWORD WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;

// Three ways to wait, the best the system offers, chosen once when the thread starts:
//   - precise sleeps: ntdll's NtDelayExecution for the whole wait, where a short sleep measured
//     at start-up wakes within FINE_LATE_US of its time (Wine: a plain select in the process).
//     The lateness hardly varies, so the ticks keep their spacing without a spin;
//   - a high-resolution waitable timer (Windows 10 1803 and later, whose sleeps keep to the
//     timer resolution only). Before a retrace tick it is woken a margin early and spins,
//     yielding, the rest of the way; the margin follows how late the timer has woken recently,
//     at most 0.5 ms (beyond that the lateness is the scheduler's, which spinning does not mend).
//     Timer ticks alone are waited for without a spin;
//   - the Sleep(1) loop with the same spin.
constexpr int FINE_LATE_US = 200;
typedef LONG(WINAPI *delay_fn)(BOOLEAN alertable, const LARGE_INTEGER *timeout);

struct Waiter {
    delay_fn delay;  // precise sleeps, or none
    HANDLE timer;    // the waitable timer, or none: the Sleep(1) loop
    LONGLONG margin; // counter units woken early
    LONGLONG late;   // recent lateness, decaying
};

// Sleeps n counter units (at least one 100 ns step) with NtDelayExecution.
static void delay_units(const Waiter *w, LONGLONG n) {
    LARGE_INTEGER d;
    d.QuadPart = -(LONGLONG)((double)n * 1e7 / (double)g_qpf) - 1; // relative, 100 ns units
    w->delay(FALSE, &d);
}

// The median lateness of 15 sleeps of half a millisecond, in counter units.
static LONGLONG sleep_lateness(const Waiter *w) {
    LONGLONG late[15], half = g_qpf / 2000;
    for (LONGLONG &l : late) {
        LONGLONG t0 = counter_now();
        delay_units(w, half);
        l = counter_now() - t0 - half;
    }
    for (int i = 1; i < 15; i++) // insertion sort
        for (int j = i; j > 0 && late[j] < late[j - 1]; j--) {
            LONGLONG t = late[j];
            late[j] = late[j - 1], late[j - 1] = t;
        }
    return late[7];
}

static void waiter_init(Waiter *w) {
    w->late = 0;
    w->margin = g_qpf / 4000; // 0.25 ms until measured
    w->timer = NULL;
    w->delay = (delay_fn)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDelayExecution");
    if (w->delay) {
        LONGLONG late = sleep_lateness(w);
        if (late * 1000000 / g_qpf < FINE_LATE_US) {
            lg("timer thread: precise sleeps (%d us late)", (int)(late * 1000000 / g_qpf));
            return;
        }
        w->delay = NULL;
    }
    w->timer = CreateWaitableTimerExW(NULL, NULL, WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    lg("timer thread: %s", w->timer ? "high-resolution waitable timer" : "Sleep(1) loop");
}

static int sched_loaded(void) {
    return s_sched_gen.load(std::memory_order_relaxed) != s_sched_seen.load(std::memory_order_relaxed);
}

static void wait_until(Waiter *w, LONGLONG deadline, int spin) {
    LONGLONG now = counter_now();
    if (w->delay) {
        for (; now < deadline && !sched_loaded(); now = counter_now()) delay_units(w, deadline - now);
        return;
    }
    LONGLONG margin = spin ? w->margin : 0;
    if (w->timer && deadline - now > margin) {
        LONGLONG wake = deadline - margin;
        LARGE_INTEGER due;
        due.QuadPart = -(LONGLONG)((double)(wake - now) * 1e7 / (double)g_qpf); // 100 ns units
        if (due.QuadPart < 0 && SetWaitableTimer(w->timer, &due, 0, NULL, NULL, FALSE)) {
            WaitForSingleObject(w->timer, INFINITE);
            if (!spin) return;
            LONGLONG late = counter_now() - wake;
            if (late < 0) late = 0;
            w->late = late > w->late ? late : w->late - w->late / 64;
            LONGLONG lo = g_qpf / 20000, hi = g_qpf / 2000; // 50 us to 0.5 ms
            w->margin = w->late + w->late / 4 + lo;
            if (w->margin > hi) w->margin = hi;
        }
    }
    for (;;) {
        now = counter_now();
        if (now >= deadline || sched_loaded()) return;
        if (!w->timer && deadline - now > g_qpf / 1000)
            Sleep(1);
        else
            SwitchToThread();
    }
}

DWORD WINAPI timer_thread(LPVOID) {
    thread_name(L"zndrx timer");
    timer_set_noinject(switch_on(Sw::NOINJECT));
    // It sleeps nearly all the time; when a deadline comes it must run at once.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    ask_1ms_resolution();
    Waiter w;
    waiter_init(&w);
    {
        std::lock_guard<std::mutex> hold(s_sched_lock);
        timer_clock_start(&s_sched, counter_now());
    }
    for (;;) {
        LONGLONG rt, deadline;
        {
            std::lock_guard<std::mutex> hold(s_sched_lock);
            rt = retrace_due(&s_sched);
            deadline = s_sched.deadline;
        }
        wait_until(&w, deadline < rt ? deadline : rt, rt <= deadline);
        std::lock_guard<std::mutex> hold(s_sched_lock);
        if (sched_loaded()) { // a state's schedule: its clock runs on from now
            game_clock_thaw();
            s_sched_seen.store(s_sched_gen.load());
            continue;
        }
        timer_steps(&s_sched, counter_now());
    }
    return 0;
}
