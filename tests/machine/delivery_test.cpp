// Interrupt delivery to handlers in the test image: in context after emulated instructions,
// through the injection guard page, and synchronously; and what one timer tick counts.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

constexpr uint32_t CODE = 0x300u;
constexpr uint32_t SNAP = 0x2500u; // snapshots written by the test code, 4 bytes each

static uint32_t snap(int i) {
    return *(volatile uint32_t *)(g_img + SNAP + 4 * i);
}

// mov eax, [src]; mov [snap i], eax
static void emit_snap(Asm &a, uint32_t src_host, int i) {
    emit(a, {0xA1});
    emit32(a, src_host);
    emit(a, {0xA3});
    emit32(a, img_addr(SNAP + 4 * i));
}

static void install(int timer, int key) {
    irq_set_vec(8, timer ? img_addr(H_TIMER_OFF) : 0);
    irq_set_vec(9, key ? img_addr(H_KEY_OFF) : 0);
}

static LONGLONG now_counter(void) {
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

static TimerClock clock_at(LONGLONG now) {
    TimerClock t;
    timer_clock_start(&t, now);
    t.deadline = now;
    return t;
}

static DWORD page_protect(uint32_t off) {
    MEMORY_BASIC_INFORMATION mi;
    VirtualQuery(g_img + off, &mi, sizeof mi);
    return mi.Protect;
}

// The test handlers end in a plain IRETD, as a compiled interrupt function does: the return
// comes back through the loader, interrupts are on again, and the next pending interrupt comes
// in then, one after the other, never inside the previous one.
TEST(Delivery, CliHoldsPendingInterruptsAndStiLetsThemInOneAfterTheOther) {
    machine_reset();
    install(1, 0);
    irq_set_pend0(2);
    Asm a = asm_at(CODE);
    emit(a, {0x53});                         // push ebx
    emit(a, {0xBB, 0x34, 0x12, 0xED, 0x5E}); // mov ebx, 0x5EED1234
    emit(a, {0xFA});                         // cli
    emit(a, {0xE4, 0x61});                   // in al, 0x61: an emulated fault with interrupts off
    emit_snap(a, img_addr(TIMER_COUNT_OFF), 0);
    emit(a, {0xFB}); // sti: both interrupts, each after the previous one returned
    emit_snap(a, img_addr(TIMER_COUNT_OFF), 1);
    emit(a, {0x89, 0x1D}); // mov [snap 2], ebx
    emit32(a, img_addr(SNAP + 8));
    emit(a, {0x5B, 0xC3}); // pop ebx; ret
    run_at(CODE);
    EXPECT_EQ(snap(0), 0u);
    EXPECT_EQ(snap(1), 2u);
    EXPECT_EQ(snap(2), 0x5EED1234u); // the interrupted code's registers survive the handler
    EXPECT_EQ(irq_pend0(), 0);
    EXPECT_EQ(machine_vif(), 1); // the plain IRETD left interrupts as they were
}

// A handler that enables interrupts is not entered again inside itself until it has sent its
// end of interrupt; after OUT 20h,20h the next tick may nest, as on the machine.
TEST(Delivery, InServiceUntilEndOfInterrupt) {
    struct Row {
        const char *name;
        bool eoi;
        uint32_t inner; // the count the first run of the handler sees after its STI
    } rows[] = {{"sti without end of interrupt", false, 1}, {"end of interrupt, then sti", true, 2}};
    for (const Row &r : rows) {
        machine_reset();
        const uint32_t h = 0x1100;
        Asm a = asm_at(h);
        emit(a, {0xFF, 0x05}); // inc dword [timer_count]
        emit32(a, img_addr(TIMER_COUNT_OFF));
        if (r.eoi) emit(a, {0xB0, 0x20, 0xE6, 0x20}); // mov al, 20h; out 20h, al
        emit(a, {0xFB, 0xE4, 0x61});                  // sti; in al, 0x61
        emit(a, {0x83, 0x3D});                        // cmp dword [snap 0], 0
        emit32(a, img_addr(SNAP));
        emit(a, {0x00, 0x75, 0x0A}); // jne +10: only the outermost run records
        emit_snap(a, img_addr(TIMER_COUNT_OFF), 0);
        emit(a, {0xCF}); // iretd
        irq_set_vec(8, img_addr(h));
        *(uint32_t *)(g_img + SNAP) = 0;
        irq_set_pend0(2);
        Asm c = asm_at(CODE);
        emit(c, {0xFB, 0xC3}); // sti; ret
        run_at(CODE);
        EXPECT_EQ(snap(0), r.inner) << r.name;
        EXPECT_EQ(timer_count(), 2u) << r.name;
        EXPECT_EQ(machine_vif(), 1) << r.name;
    }
}

// pushfd; cli; ...; popfd around a snapshot, as compiled code has it: the POPFD restores the
// interrupt flag the PUSHFD saved, and a pending interrupt comes in right after it. Likewise an
// IRETD of a frame the game built itself, and a CLI section that calls out of the image.
TEST(Delivery, PopfdAndIretdOfTheGamesOwnFramesRestoreTheFlag) {
    static uint32_t (*const tick_count)(void) = []() -> uint32_t { return 7; };
    struct Row {
        const char *name;
        int form;
        LONG vif_after;
    } rows[] = {{"pushfd; cli; popfd", 0, 1},
                {"pushfd; push cs; push next; cli; iretd", 1, 1},
                {"pushfd; cli; call out of the image; popfd", 2, 1},
                {"cli; popfd of flags with IF cleared", 3, 0},
                {"pushfd; cli; rep movsd; popfd", 4, 1},
                {"pushfd; cli; a loop and an OUT; popfd", 5, 1}};
    for (const Row &r : rows) {
        machine_reset();
        install(1, 0);
        irq_set_pend0(1);
        Asm a = asm_at(CODE);
        emit(a, {0x53});                                                                     // push ebx
        if (r.form == 0 || r.form == 2 || r.form == 4 || r.form == 5) emit(a, {0x9C, 0xFA}); // pushfd; cli
        if (r.form == 5) {
            emit(a, {0x51, 0xB9, 0x03, 0x00, 0x00, 0x00}); // push ecx; mov ecx, 3
            emit(a, {0x49, 0x75, 0xFD});                   // dec ecx; jnz back to the dec
            emit(a, {0xB0, 0x20, 0xE6, 0x20, 0x59});       // mov al, 20h; out 20h, al; pop ecx
        }
        if (r.form == 4) {
            for (int i = 0; i < 8; i++) *(uint32_t *)(g_img + 0x2800 + 4 * i) = 0x1000 + i;
            memset(g_img + 0x2900, 0, 32);
            emit(a, {0x56, 0x57, 0xBE}); // push esi; push edi; mov esi, src
            emit32(a, img_addr(0x2800));
            emit(a, {0xBF}); // mov edi, dst
            emit32(a, img_addr(0x2900));
            emit(a, {0xB9, 0x08, 0x00, 0x00, 0x00, 0xF3, 0xA5, 0x5F,
                     0x5E}); // mov ecx, 8; rep movsd; pop edi; pop esi
        }
        if (r.form == 2) {
            emit(a, {0xFF, 0x15}); // call [tick_count]
            emit32(a, (uint32_t)(uintptr_t)&tick_count);
        }
        if (r.form == 1) {
            emit(a, {0x9C, 0x0E, 0x68}); // pushfd; push cs; push after
            uint8_t *imm = a.p;
            emit32(a, 0);
            emit(a, {0xFA}); // cli
            emit_snap(a, img_addr(TIMER_COUNT_OFF), 0);
            emit(a, {0xCF}); // iretd
            uint32_t after = (uint32_t)(uintptr_t)a.p;
            memcpy(imm, &after, 4);
        }
        if (r.form == 3) {
            emit(a, {0xFA, 0x9C, 0x58});             // cli; pushfd; pop eax
            emit(a, {0x25, 0xFF, 0xFD, 0xFF, 0xFF}); // and eax, ~0x200
            emit(a, {0x50});                         // push eax
        }
        if (r.form != 1) {
            emit_snap(a, img_addr(TIMER_COUNT_OFF), 0); // still held
            emit(a, {0x9D});                            // popfd
        }
        emit_snap(a, img_addr(TIMER_COUNT_OFF), 1);
        emit(a, {0x5B, 0xC3}); // pop ebx; ret
        std::vector<uint8_t> code(g_img + CODE, a.p);
        run_at(CODE);
        // The game's code is as it was: nothing the handler put in to run ahead is left.
        EXPECT_EQ(memcmp(code.data(), g_img + CODE, code.size()), 0) << r.name;
        EXPECT_EQ(snap(0), 0u) << r.name;
        EXPECT_EQ(snap(1), r.vif_after ? 1u : 0u) << r.name;
        EXPECT_EQ(machine_vif(), r.vif_after) << r.name;
        if (r.form == 4) {
            EXPECT_EQ(memcmp(g_img + 0x2800, g_img + 0x2900, 32), 0) << r.name;
        }
    }
}

// A real INT 31h of test code: 0900h disables, an interrupt stays pending, 0901h lets it in.
TEST(Delivery, DpmiEnableLetsThePendingInterruptIn) {
    machine_reset();
    install(1, 0);
    irq_set_pend0(1);
    cpu_set_vif(0);
    Asm a = asm_at(CODE);
    emit(a, {0x53});                         // push ebx
    emit(a, {0xB8, 0x00, 0x09, 0x00, 0x00}); // mov eax, 0x0900
    emit(a, {0xCD, 0x31});                   // int 31h: still disabled
    emit_snap(a, img_addr(TIMER_COUNT_OFF), 0);
    emit(a, {0xB8, 0x01, 0x09, 0x00, 0x00}); // mov eax, 0x0901
    emit(a, {0xCD, 0x31});                   // int 31h: enabled, the interrupt comes in
    emit(a, {0xA3});                         // mov [snap 1], eax (AL = previous state)
    emit32(a, img_addr(SNAP + 4));
    emit_snap(a, img_addr(TIMER_COUNT_OFF), 2);
    emit(a, {0x5B, 0xC3}); // pop ebx; ret
    run_at(CODE);
    EXPECT_EQ(snap(0), 0u);
    EXPECT_EQ(snap(1), 0x0900u);
    EXPECT_EQ(snap(2), 1u);
    EXPECT_EQ(irq_pend0(), 0);
}

TEST(Delivery, TimerBeforeKeyboardAndOneBytePerInterrupt) {
    machine_reset();
    install(1, 1);
    irq_set_pend0(1);
    kq_put(0xE0);
    kq_put(0x1D);
    Asm a = asm_at(CODE);
    emit(a, {0xFB});
    emit_snap(a, img_addr(TIMER_COUNT_OFF), 0);
    emit_snap(a, img_addr(KEY_COUNT_OFF), 1);
    emit(a, {0xFB, 0xC3}); // nothing is left
    run_at(CODE);
    EXPECT_EQ(snap(0), 1u);
    EXPECT_EQ(snap(1), 2u);
    EXPECT_EQ(keys_seen(), (std::vector<uint8_t>{0xE0, 0x1D}));
    EXPECT_EQ(timer_count(), 1u);
    EXPECT_EQ(kq_pending(), 0u);
}

TEST(Delivery, KeyWithoutHandlerWaitsInContextAndIsDiscardedBySyncDelivery) {
    machine_reset();
    install(0, 0);
    kq_put(0x1E);
    Asm a = asm_at(CODE);
    emit(a, {0xFB, 0xE4, 0x61, 0xC3});
    run_at(CODE);
    EXPECT_EQ(kq_pending(), 1u);
    deliver_pending_sync();
    EXPECT_EQ(kq_pending(), 0u);
    EXPECT_EQ(kbd_port60(), 0x1E);
    install(0, 1);
    run_at(CODE);
    EXPECT_TRUE(keys_seen().empty());
}

TEST(Delivery, SyncDeliveryRunsEverythingPendingAndRestoresTheFlag) {
    machine_reset();
    install(1, 1);
    irq_set_pend0(3);
    kq_put(0x1E);
    kq_put(0x9E);
    cpu_set_vif(1);
    deliver_pending_sync();
    EXPECT_EQ(timer_count(), 3u);
    EXPECT_EQ(keys_seen(), (std::vector<uint8_t>{0x1E, 0x9E}));
    EXPECT_EQ(irq_pend0(), 0);
    EXPECT_EQ(machine_vif(), 1);
    EXPECT_EQ(machine_in_irq(), 0);
}

TEST(Delivery, RunIrqFlagHandling) {
    machine_reset();
    // Handler: record machine_in_irq() and machine_vif() as the handler sees them, change the flag, return.
    const uint32_t h = 0x1080;
    auto handler = [&](uint8_t flag_op) {
        Asm a = asm_at(h);
        emit_snap(a, (uint32_t)(uintptr_t)irq_in_irq_addr(), 0);
        emit_snap(a, (uint32_t)(uintptr_t)cpu_vif_addr(), 1);
        emit(a, {flag_op, 0xCF});
        irq_set_vec(8, img_addr(h));
    };
    handler(0xFA); // cli inside a handler entered with interrupts enabled
    cpu_set_vif(1);
    run_irq(0);
    EXPECT_EQ(snap(0), 1u);
    EXPECT_EQ(snap(1), 0u);
    EXPECT_EQ(machine_vif(), 1);
    EXPECT_EQ(machine_in_irq(), 0);

    handler(0xFB); // sti inside a handler entered with interrupts disabled: it stays enabled
    cpu_set_vif(0);
    run_irq(0);
    EXPECT_EQ(machine_vif(), 1);

    irq_set_vec(8, 0);
    cpu_set_vif(0);
    run_irq(0); // nothing installed: nothing runs, nothing changes
    EXPECT_EQ(machine_vif(), 0);
}

TEST(Injection, GuardOnTheTickPageDeliversAtTheGamesNextAccess) {
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    install(1, 0);
    *(uint32_t *)(g_img + TEST_TICK_OFF) = 1234;
    g_img[TEST_TICK_OFF + 0x100] = 0xC3; // code on the same page
    TimerClock t = clock_at(now_counter());
    timer_tick(&t, t.deadline);
    EXPECT_EQ(irq_pend0(), 1);
    EXPECT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    Asm a = asm_at(CODE);
    emit_snap(a, img_addr(TEST_TICK_OFF), 0); // the game reads its tick counter
    emit(a, {0xC3});
    run_at(CODE);
    EXPECT_EQ(timer_count(), 1u);
    EXPECT_EQ(irq_pend0(), 0);
    EXPECT_EQ(snap(0), 1234u);
    // Once fired, the page is plain readable, writable and still executable.
    EXPECT_EQ(page_protect(TEST_TICK_OFF), (DWORD)PAGE_EXECUTE_READWRITE);
    run_at(TEST_TICK_OFF + 0x100);
}

TEST(Injection, GuardHitByLoaderCodeIsAbsorbedWithoutDelivery) {
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    install(1, 0);
    *(uint32_t *)(g_img + TEST_TICK_OFF) = 777;
    TimerClock t = clock_at(now_counter());
    timer_tick(&t, t.deadline);
    ASSERT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    uint32_t v = *(volatile uint32_t *)(g_img + TEST_TICK_OFF); // a hook handler reading the game
    EXPECT_EQ(v, 777u);
    EXPECT_EQ(timer_count(), 0u);
    EXPECT_EQ(irq_pend0(), 1);
    EXPECT_EQ(machine_vif(), 1);
    EXPECT_FALSE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
}

TEST(Injection, ArmedOnlyWhileSomethingIsPendingAndNotWithNoinject) {
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    TimerClock t = clock_at(now_counter());
    timer_tick(&t, t.deadline); // no handler installed: nothing counted, nothing pending
    EXPECT_EQ(irq_pend0(), 0);
    EXPECT_FALSE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    kq_put(0x1E);
    timer_tick(&t, t.deadline);
    EXPECT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    kq_put(0x1E);
    timer_set_noinject(1);
    timer_tick(&t, t.deadline);
    EXPECT_FALSE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
}

// ---------------------------------------------------------------- timer ticks

TEST(TimerTick, TimerTicksAtTheProgrammedRateLeaveTheRetraceAlone) {
    struct Row {
        uint32_t div;
        double rate;
    } rows[] = {{0, 18.206512451171875}, {0x2E9B, 1193182.0 / 0x2E9B}, {1193, 1193182.0 / 1193}};
    for (const Row &r : rows) {
        machine_reset();
        install(1, 0);
        pit_set_divisor(r.div);
        LONG frames = machine_frames();
        TimerClock t = clock_at(now_counter());
        for (int i = 0; i < 10; i++) {
            timer_tick(&t, t.deadline);
            irq_set_pend0(0); // delivered
        }
        EXPECT_EQ(machine_frames(), frames) << r.div;
        EXPECT_EQ(timer_period(), (LONGLONG)(g_qpf / r.rate)) << r.div;
    }
    pit_set_divisor(0);
}

// While the game keeps interrupts off, at most a quarter second of ticks is owed.
TEST(TimerTick, BacklogBoundedToAQuarterSecond) {
    struct Row {
        uint32_t div;
        LONG bound;
    } rows[] = {{0, 5}, {0x2E9B, 26}, {9943, 31}}; // 18.2 Hz, 100.01 Hz, 120.0 Hz
    for (const Row &r : rows) {
        machine_reset();
        install(1, 0);
        pit_set_divisor(r.div);
        TimerClock t = clock_at(now_counter());
        for (int i = 0; i < 200; i++) timer_tick(&t, t.deadline);
        EXPECT_EQ(irq_pend0(), r.bound) << r.div;
        EXPECT_EQ(timer_backlog_max(), r.bound) << r.div;
    }
    pit_set_divisor(0);
}

// The retrace has its own clock: tick n is due n / 70 s after the start, exactly, so 7,000
// ticks later it has not drifted; each tick counts one frame and sets the event.
TEST(TimerTick, RetraceOnItsOwnClockWithoutDrift) {
    machine_reset();
    LONGLONG t0 = now_counter();
    TimerClock t;
    timer_clock_start(&t, t0);
    EXPECT_EQ(retrace_due(&t), t0 + g_qpf / 70);
    LONG frames = machine_frames();
    WaitForSingleObject(timer_vsync_event(), 0);
    for (int i = 0; i < 7000; i++) retrace_tick(&t, retrace_due(&t));
    EXPECT_EQ(machine_frames() - frames, 7000);
    EXPECT_EQ(retrace_due(&t), t0 + 7001 * g_qpf / 70);
    EXPECT_EQ(WaitForSingleObject(timer_vsync_event(), 0), WAIT_OBJECT_0);
}

// A game held in a hook is woken by the timer interrupt it is owed, by a key byte and by the
// retrace, not by the end of its wait; one owed before the wait began ends it at once. Both ways
// of waiting: on the events, then (where Windows has it) on WaitOnAddress.
static TimerClock s_later_clock;
static DWORD WINAPI tick_later(LPVOID) {
    Sleep(100);
    timer_tick(&s_later_clock, s_later_clock.deadline);
    return 0;
}
static DWORD WINAPI key_later(LPVOID) {
    Sleep(100);
    kq_put(0x1E);
    return 0;
}
static DWORD WINAPI retrace_later(LPVOID) {
    Sleep(100);
    retrace_tick(&s_later_clock, retrace_due(&s_later_clock));
    return 0;
}

TEST(TimerTick, AHeldGameWakesForItsInterruptsKeysAndTheRetrace) {
    for (int way = 0; way < 2; way++) {
        if (way == 1) machine_wait_init();
        machine_reset();
        install(1, 1);
        s_later_clock = clock_at(now_counter());
        for (auto later : {tick_later, key_later, retrace_later}) {
            WaitForSingleObject(timer_irq_event(), 0);
            WaitForSingleObject(timer_vsync_event(), 0);
            LONG f = machine_frames();
            HANDLE th = CreateThread(NULL, 0, later, NULL, 0, NULL);
            DWORD t0 = GetTickCount();
            machine_wait(f, 5000);
            EXPECT_LT(GetTickCount() - t0, 2500u) << way;
            WaitForSingleObject(th, INFINITE);
            CloseHandle(th);
            EXPECT_EQ(irq_pend0() + kq_pending() + (machine_frames() - f), 1u) << way; // what woke it
            kq_drop_pending();
            irq_set_pend0(0);
        }
        irq_set_pend0(1);
        DWORD t0 = GetTickCount();
        machine_wait(machine_frames(), 5000); // owed before the wait
        EXPECT_LT(GetTickCount() - t0, 2500u);
        irq_set_pend0(0);
    }
}

// A timer interrupt owed while its last one is still in service (the handler enabled interrupts
// and waits for the retrace before its end of interrupt) cannot be taken: the wait goes on
// instead of returning at once, which would make the hook spin.
TEST(TimerTick, AnInterruptInServiceDoesNotEndTheWait) {
    machine_reset();
    install(1, 0);
    pic_begin(0);
    irq_set_pend0(1);
    WaitForSingleObject(timer_irq_event(), 0);
    WaitForSingleObject(timer_vsync_event(), 0);
    DWORD t0 = GetTickCount();
    machine_wait(machine_frames(), 300);
    EXPECT_GE(GetTickCount() - t0, 200u);
    pic_end(0);
    irq_set_pend0(0);
}

TEST(TimerTick, NoTimerInterruptsWhileTheMenuIsOpen) {
    machine_reset();
    install(1, 0);
    machine_set_held(1);
    TimerClock t = clock_at(now_counter());
    for (int i = 0; i < 10; i++) timer_tick(&t, t.deadline);
    EXPECT_EQ(irq_pend0(), 0);
    machine_set_held(0);
}

TEST(TimerTick, StallOverAQuarterSecondIsDroppedNotCaughtUp) {
    machine_reset();
    install(1, 0);
    LONGLONG now = now_counter();
    TimerClock t = clock_at(now - g_qpf); // one second late
    timer_tick(&t, now);
    EXPECT_EQ(t.deadline, now);
    EXPECT_EQ(irq_pend0(), 1);

    TimerClock u = clock_at(now - g_qpf / 10); // 100 ms late: caught up by the next ticks
    timer_tick(&u, now);
    EXPECT_EQ(u.deadline, now - g_qpf / 10);

    // The retrace clock likewise: a second late starts again from now.
    TimerClock r;
    timer_clock_start(&r, now - g_qpf);
    retrace_tick(&r, now);
    EXPECT_EQ(retrace_due(&r), now + g_qpf / 70);
    timer_clock_start(&r, now - g_qpf / 10);
    LONGLONG due = retrace_due(&r);
    retrace_tick(&r, now);
    EXPECT_EQ(retrace_due(&r), due + (2 * g_qpf / 70 - g_qpf / 70));
}

TEST(TimerTick, DebugLineAboutOncePerSecond) {
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    *(uint32_t *)(g_img + TEST_TICK_OFF) = 4321;
    install(1, 0);
    kq_put(1);
    kq_put(2);
    _putenv("ZDRX_DEBUG=1");
    LONGLONG now = now_counter();
    TimerClock t = clock_at(now);
    t.last_dbg = now - g_qpf - 1;
    timer_tick(&t, now);
    char want[200];
    snprintf(want, sizeof want, "DBG vif=1 in_irq=0 pend0=1 kq=2 ticks=4321 frames=%ld exc=%ld",
             (long)machine_frames(), (long)machine_exc_count());
    timer_tick(&t, now + g_qpf / 2); // within the second: no further line
    _putenv("ZDRX_DEBUG=");
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u) << log_text();
    EXPECT_EQ(lines[0], want);
}

// ---------------------------------------------------------------- the guard and other threads

static HANDLE temp_file_with(const char *text) {
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    snprintf(path, sizeof path, "%szndrx_guard_%lu.txt", dir, GetCurrentProcessId());
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    DWORD n;
    WriteFile(h, text, (DWORD)strlen(text), &n, NULL);
    return h;
}

// A kernel read into a buffer on the guarded tick page fails as a whole; inside
// machine_kernel_enter/leave it works, and a timer tick meanwhile does not put the guard back.
TEST(Injection, KernelCallsOnTheTickPageNeverMeetTheGuard) {
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    install(1, 0);
    HANDLE h = temp_file_with("tick page read");
    uint8_t *buf = g_img + TEST_TICK_OFF + 0x40;
    TimerClock t = clock_at(now_counter());
    DWORD got = 0;

    timer_tick(&t, t.deadline); // pending: the guard is armed
    ASSERT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    SetFilePointer(h, 0, NULL, FILE_BEGIN);
    EXPECT_FALSE(ReadFile(h, buf, 14, &got, NULL)); // what the game saw before

    timer_tick(&t, t.deadline);
    ASSERT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    SetFilePointer(h, 0, NULL, FILE_BEGIN);
    machine_kernel_enter(buf, 14);
    timer_tick(&t, t.deadline); // a tick while the call is inside the kernel
    EXPECT_FALSE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    BOOL ok = ReadFile(h, buf, 14, &got, NULL);
    machine_kernel_leave();
    EXPECT_TRUE(ok);
    EXPECT_EQ(memcmp(buf, "tick page read", 14), 0);
    timer_tick(&t, t.deadline); // and after it, the guard again
    EXPECT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    CloseHandle(h);
}

static uint32_t s_seen;
static DWORD WINAPI peek_tick(LPVOID) {
    return (DWORD)machine_peek(GAME_BASE + TEST_TICK_OFF, &s_seen, 4);
}

// A switch reading the tick page from another thread leaves the guard for the game, whose next
// access still takes the interrupt.
TEST(Injection, PeekFromAnotherThreadLeavesTheGuardForTheGame) {
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    install(1, 0);
    *(uint32_t *)(g_img + TEST_TICK_OFF) = 4242;
    TimerClock t = clock_at(now_counter());
    timer_tick(&t, t.deadline);
    ASSERT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    HANDLE th = CreateThread(NULL, 0, peek_tick, NULL, 0, NULL);
    WaitForSingleObject(th, 5000);
    DWORD rc = 0;
    GetExitCodeThread(th, &rc);
    CloseHandle(th);
    EXPECT_EQ(rc, 1u);
    EXPECT_EQ(s_seen, 4242u);
    EXPECT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    Asm a = asm_at(CODE);
    emit_snap(a, img_addr(TEST_TICK_OFF), 0);
    emit(a, {0xC3});
    run_at(CODE);
    EXPECT_EQ(timer_count(), 1u);
    uint32_t v;
    EXPECT_EQ(machine_peek(GAME_BASE + TEST_IMAGE_SIZE - 2, &v, 4), 0); // past the image's end
}

// Two threads meeting the guard at once: under Wine the one that loses the race gets an access
// violation on the page although it is accessible again. That fault is retried, not reported.
TEST(Injection, AccessViolationOnTheAccessibleTickPageIsRetried) {
    machine_reset();
    machine_set_tick_var(TEST_TICK_VAR);
    Asm a = asm_at(CODE);
    emit_snap(a, img_addr(TEST_TICK_OFF), 0); // the game's read of its tick counter
    CONTEXT c = fault_context(CODE);
    EXCEPTION_RECORD er;
    memset(&er, 0, sizeof er);
    er.ExceptionCode = 0xC0000005;
    er.ExceptionAddress = (void *)(uintptr_t)c.Eip;
    er.NumberParameters = 2;
    er.ExceptionInformation[0] = 0;
    er.ExceptionInformation[1] = img_addr(TEST_TICK_OFF);
    EXCEPTION_POINTERS ep = {&er, &c};
    EXPECT_EQ(veh(&ep), EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(c.Eip, img_addr(CODE)); // the same instruction again
    EXPECT_EQ(log_text().find("ECCEZIONE"), std::string::npos);
}
