// Interrupt delivery to handlers in the test image: in context after emulated instructions,
// through the injection guard page, and synchronously; and what one timer tick counts.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#define CODE 0x300u
#define SNAP 0x2500u // snapshots written by the test code, 4 bytes each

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
    g_irq_vec[8] = timer ? img_addr(H_TIMER_OFF) : 0;
    g_irq_vec[9] = key ? img_addr(H_KEY_OFF) : 0;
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
    g_pend_irq0 = 2;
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
    EXPECT_EQ(g_pend_irq0, 0);
    EXPECT_EQ(g_vif, 1); // the plain IRETD left interrupts as they were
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
        g_irq_vec[8] = img_addr(h);
        *(uint32_t *)(g_img + SNAP) = 0;
        g_pend_irq0 = 2;
        Asm c = asm_at(CODE);
        emit(c, {0xFB, 0xC3}); // sti; ret
        run_at(CODE);
        EXPECT_EQ(snap(0), r.inner) << r.name;
        EXPECT_EQ(timer_count(), 2u) << r.name;
        EXPECT_EQ(g_vif, 1) << r.name;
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
                {"cli; popfd of flags with IF cleared", 3, 0}};
    for (const Row &r : rows) {
        machine_reset();
        install(1, 0);
        g_pend_irq0 = 1;
        Asm a = asm_at(CODE);
        emit(a, {0x53});                                       // push ebx
        if (r.form == 0 || r.form == 2) emit(a, {0x9C, 0xFA}); // pushfd; cli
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
        run_at(CODE);
        EXPECT_EQ(snap(0), 0u) << r.name;
        EXPECT_EQ(snap(1), r.vif_after ? 1u : 0u) << r.name;
        EXPECT_EQ(g_vif, r.vif_after) << r.name;
    }
}

// A real INT 31h of test code: 0900h disables, an interrupt stays pending, 0901h lets it in.
TEST(Delivery, DpmiEnableLetsThePendingInterruptIn) {
    machine_reset();
    install(1, 0);
    g_pend_irq0 = 1;
    g_vif = 0;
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
    EXPECT_EQ(g_pend_irq0, 0);
}

TEST(Delivery, TimerBeforeKeyboardAndOneBytePerInterrupt) {
    machine_reset();
    install(1, 1);
    g_pend_irq0 = 1;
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
    g_pend_irq0 = 3;
    kq_put(0x1E);
    kq_put(0x9E);
    g_vif = 1;
    deliver_pending_sync();
    EXPECT_EQ(timer_count(), 3u);
    EXPECT_EQ(keys_seen(), (std::vector<uint8_t>{0x1E, 0x9E}));
    EXPECT_EQ(g_pend_irq0, 0);
    EXPECT_EQ(g_vif, 1);
    EXPECT_EQ(g_in_irq, 0);
}

TEST(Delivery, RunIrqFlagHandling) {
    machine_reset();
    // Handler: record g_in_irq and g_vif as the handler sees them, change the flag, return.
    const uint32_t h = 0x1080;
    auto handler = [&](uint8_t flag_op) {
        Asm a = asm_at(h);
        emit_snap(a, (uint32_t)(uintptr_t)&g_in_irq, 0);
        emit_snap(a, (uint32_t)(uintptr_t)&g_vif, 1);
        emit(a, {flag_op, 0xCF});
        g_irq_vec[8] = img_addr(h);
    };
    handler(0xFA); // cli inside a handler entered with interrupts enabled
    g_vif = 1;
    run_irq(0);
    EXPECT_EQ(snap(0), 1u);
    EXPECT_EQ(snap(1), 0u);
    EXPECT_EQ(g_vif, 1);
    EXPECT_EQ(g_in_irq, 0);

    handler(0xFB); // sti inside a handler entered with interrupts disabled: it stays enabled
    g_vif = 0;
    run_irq(0);
    EXPECT_EQ(g_vif, 1);

    g_irq_vec[8] = 0;
    g_vif = 0;
    run_irq(0); // nothing installed: nothing runs, nothing changes
    EXPECT_EQ(g_vif, 0);
}

TEST(Injection, GuardOnTheTickPageDeliversAtTheGamesNextAccess) {
    machine_reset();
    V = &g_test_profile;
    install(1, 0);
    *(uint32_t *)(g_img + TEST_TICK_OFF) = 1234;
    g_img[TEST_TICK_OFF + 0x100] = 0xC3; // code on the same page
    TimerClock t = clock_at(now_counter());
    timer_tick(&t, t.deadline);
    EXPECT_EQ(g_pend_irq0, 1);
    EXPECT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    Asm a = asm_at(CODE);
    emit_snap(a, img_addr(TEST_TICK_OFF), 0); // the game reads its tick counter
    emit(a, {0xC3});
    run_at(CODE);
    EXPECT_EQ(timer_count(), 1u);
    EXPECT_EQ(g_pend_irq0, 0);
    EXPECT_EQ(snap(0), 1234u);
    // Once fired, the page is plain readable, writable and still executable.
    EXPECT_EQ(page_protect(TEST_TICK_OFF), (DWORD)PAGE_EXECUTE_READWRITE);
    run_at(TEST_TICK_OFF + 0x100);
}

TEST(Injection, GuardHitByLoaderCodeIsAbsorbedWithoutDelivery) {
    machine_reset();
    V = &g_test_profile;
    install(1, 0);
    *(uint32_t *)(g_img + TEST_TICK_OFF) = 777;
    TimerClock t = clock_at(now_counter());
    timer_tick(&t, t.deadline);
    ASSERT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    uint32_t v = *(volatile uint32_t *)(g_img + TEST_TICK_OFF); // a hook handler reading the game
    EXPECT_EQ(v, 777u);
    EXPECT_EQ(timer_count(), 0u);
    EXPECT_EQ(g_pend_irq0, 1);
    EXPECT_EQ(g_vif, 1);
    EXPECT_FALSE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
}

TEST(Injection, ArmedOnlyWhileSomethingIsPendingAndNotWithNoinject) {
    machine_reset();
    V = &g_test_profile;
    TimerClock t = clock_at(now_counter());
    timer_tick(&t, t.deadline); // no handler installed: nothing counted, nothing pending
    EXPECT_EQ(g_pend_irq0, 0);
    EXPECT_FALSE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    kq_put(0x1E);
    timer_tick(&t, t.deadline);
    EXPECT_TRUE(page_protect(TEST_TICK_OFF) & PAGE_GUARD);
    machine_reset();
    V = &g_test_profile;
    kq_put(0x1E);
    g_noinject = 1;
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
        LONG frames = g_frames;
        TimerClock t = clock_at(now_counter());
        for (int i = 0; i < 10; i++) {
            timer_tick(&t, t.deadline);
            g_pend_irq0 = 0; // delivered
        }
        EXPECT_EQ(g_frames, frames) << r.div;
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
        EXPECT_EQ(g_pend_irq0, r.bound) << r.div;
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
    LONG frames = g_frames;
    WaitForSingleObject(g_vsync_evt, 0);
    for (int i = 0; i < 7000; i++) retrace_tick(&t, retrace_due(&t));
    EXPECT_EQ(g_frames - frames, 7000);
    EXPECT_EQ(retrace_due(&t), t0 + 7001 * g_qpf / 70);
    EXPECT_EQ(WaitForSingleObject(g_vsync_evt, 0), WAIT_OBJECT_0);
}

TEST(TimerTick, NoTimerInterruptsWhileTheMenuIsOpen) {
    machine_reset();
    install(1, 0);
    g_menu_open = 1;
    TimerClock t = clock_at(now_counter());
    for (int i = 0; i < 10; i++) timer_tick(&t, t.deadline);
    EXPECT_EQ(g_pend_irq0, 0);
    g_menu_open = 0;
}

TEST(TimerTick, StallOverAQuarterSecondIsDroppedNotCaughtUp) {
    machine_reset();
    install(1, 0);
    LONGLONG now = now_counter();
    TimerClock t = clock_at(now - g_qpf); // one second late
    timer_tick(&t, now);
    EXPECT_EQ(t.deadline, now);
    EXPECT_EQ(g_pend_irq0, 1);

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
    V = &g_test_profile;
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
    snprintf(want, sizeof want, "DBG vif=1 in_irq=0 pend0=1 kq=2 ticks=4321 frames=%ld exc=%ld", g_frames,
             g_exc_count);
    timer_tick(&t, now + g_qpf / 2); // within the second: no further line
    _putenv("ZDRX_DEBUG=");
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u) << log_text();
    EXPECT_EQ(lines[0], want);
}
