// What emulation costs: one emulated port access (a full exception round trip through the
// fault handler) and one injected interrupt (guard page armed, fault, delivery through the
// trampoline into a handler and back), each against a plain function call.
#include "tests/machine/support.h"
#include <stdio.h>

static LONGLONG now_counter(void) {
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

static double ns_since(LONGLONG t0, long n) {
    return (double)(now_counter() - t0) * 1e9 / (double)g_qpf / n;
}

__attribute__((noinline)) static void plain_call(void) {
    __asm__ __volatile__("" ::: "memory");
}

int main(void) {
    machine_reset();
    log_set_sink(nullptr); // the lines to stderr, as the loader without its log file

    const long calls = 20000000;
    LONGLONG t0 = now_counter();
    for (long i = 0; i < calls; i++) plain_call();
    double call_ns = ns_since(t0, calls);

    // The game's loop: in al, 0x61 repeated; interrupts enabled but nothing pending.
    Asm a = asm_at(0x100);
    emit(a, {0xE4, 0x61, 0xC3});
    const long ports = 50000;
    run_at(0x100);
    t0 = now_counter();
    for (long i = 0; i < ports; i++) run_at(0x100);
    double port_ns = ns_since(t0, ports);

    // A snapshot under CLI as compiled code has it: pushfd; cli; five loads; rep movsd; popfd.
    a = asm_at(0x180);
    emit(a, {0x56, 0x57, 0x51, 0x9C, 0xFA}); // push esi; push edi; push ecx; pushfd; cli
    for (int i = 0; i < 5; i++) {
        emit(a, {0xA1}); // mov eax, [counter + 4i]
        emit32(a, img_addr(0x2000 + 4 * i));
    }
    emit(a, {0xBE});
    emit32(a, img_addr(0x2800));
    emit(a, {0xBF});
    emit32(a, img_addr(0x2900));
    emit(a, {0xB9, 0x20, 0x00, 0x00, 0x00, 0xF3, 0xA5}); // mov ecx, 32; rep movsd
    emit(a, {0x9D, 0x59, 0x5F, 0x5E, 0xC3});             // popfd; pop ecx; pop edi; pop esi; ret
    const long snaps = 20000;
    cpu_set_vif(1);
    run_at(0x180);
    t0 = now_counter();
    for (long i = 0; i < snaps; i++) run_at(0x180);
    double snap_ns = ns_since(t0, snaps);
    int snap_ok = machine_vif() == 1;

    // The game reads its tick counter while an interrupt is pending.
    machine_set_tick_var(TEST_TICK_VAR);
    irq_set_vec(8, img_addr(H_TIMER_OFF));
    a = asm_at(0x140);
    emit(a, {0xA1});
    emit32(a, img_addr(TEST_TICK_OFF));
    emit(a, {0xC3});
    TimerClock t;
    timer_clock_start(&t, now_counter());
    const long irqs = 20000;
    t0 = now_counter();
    for (long i = 0; i < irqs; i++) {
        cpu_set_vif(1);
        timer_tick(&t, t.deadline); // counts one and arms the guard
        run_at(0x140);
    }
    double irq_ns = ns_since(t0, irqs);
    int delivered = (int)timer_count();

    // Of that, what the timer thread pays to arm the guard (the page stays guarded here).
    irq_set_vec(8, 0);
    irq_set_pend0(1);
    t0 = now_counter();
    for (long i = 0; i < irqs; i++) timer_tick(&t, t.deadline);
    double arm_ns = ns_since(t0, irqs);

    printf("plain function call:        %10.1f ns\n", call_ns);
    printf("emulated port access:       %10.1f ns  (%.0f x a plain call)\n", port_ns, port_ns / call_ns);
    printf("snapshot under CLI:         %10.1f ns  (%.0f x a plain call; pushfd, cli, 5 loads, rep movsd, "
           "popfd)\n",
           snap_ns, snap_ns / call_ns);
    printf("injected timer interrupt:   %10.1f ns  (%.0f x a plain call; %d of %ld delivered)\n", irq_ns,
           irq_ns / call_ns, delivered, irqs);
    printf("  of which arming the guard:%10.1f ns  (timer thread)\n", arm_ns);
    printf("  of which the game thread: %10.1f ns  (%.0f x a plain call)\n", irq_ns - arm_ns,
           (irq_ns - arm_ns) / call_ns);
    return delivered == irqs && snap_ok ? 0 : 1;
}
