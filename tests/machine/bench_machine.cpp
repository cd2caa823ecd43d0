// What emulation costs: one emulated port access (a full exception round trip through the
// fault handler) and the same access once its site is rewritten to call the emulation directly;
// a whole palette load (769 OUTs, as a loop of OUT DX,AL and as REP OUTSB) both ways; and one
// injected interrupt (guard page armed, fault, delivery through the trampoline into a handler and
// back), each against a plain function call.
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

// A palette load at an image offset: OUT 0x3C8 0, then the 768 bytes at 0x2800 to 0x3C9 by a
// loop of OUT DX,AL (rep 0) or by REP OUTSB (rep 1).
static void write_palette_load(uint32_t off, int rep) {
    Asm a = asm_at(off);
    emit(a, {0x56, 0x51, 0x52});             // push esi; push ecx; push edx
    emit(a, {0x66, 0xBA, 0xC8, 0x03});       // mov dx, 0x3C8
    emit(a, {0x30, 0xC0, 0xEE, 0x66, 0x42}); // xor al, al; out dx, al; inc dx
    emit(a, {0xBE});
    emit32(a, img_addr(0x2800));             // mov esi, palette
    emit(a, {0xB9, 0x00, 0x03, 0x00, 0x00}); // mov ecx, 768
    if (rep)
        emit(a, {0xF3, 0x6E}); // rep outsb
    else
        emit(a, {0xAC, 0xEE, 0xE2, 0xFC}); // .l: lodsb; out dx, al; loop .l
    emit(a, {0x5A, 0x59, 0x5E, 0xC3});     // pop edx; pop ecx; pop esi; ret
}

// Microseconds per palette load, after warm-up runs (which make the sites hot when rewriting is on).
static double palette_us(uint32_t off, int rewrite) {
    portsite_reset();
    portsite_set_off(!rewrite);
    for (int i = 0; i < 20; i++) run_at(off);
    const long loads = rewrite ? 2000 : 100;
    LONGLONG t0 = now_counter();
    for (long i = 0; i < loads; i++) run_at(off);
    return ns_since(t0, loads) / 1000.0;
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

    // The same access at a rewritten site: mov ecx, n; .l: in al, 0x61; dec ecx; jnz .l; ret
    a = asm_at(0x1C0);
    emit(a, {0x51, 0x8B, 0x4C, 0x24, 0x08});             // push ecx; mov ecx, [esp + 8]
    emit(a, {0xE4, 0x61, 0x49, 0x75, 0xFB, 0x59, 0xC3}); // .l: in al, 0x61; dec ecx; jnz .l; pop ecx; ret
    FlushInstructionCache(GetCurrentProcess(), g_img, TEST_IMAGE_SIZE);
    void (*loop)(long) = (void (*)(long))(void *)(g_img + 0x1C0);
    portsite_set_off(0);
    loop(100); // hot, and rewritten
    const long fast = 10000000;
    t0 = now_counter();
    loop(fast);
    double site_ns = ns_since(t0, fast);
    int site_ok = g_img[0x1C5] == 0xE9; // the jump to its stub

    write_palette_load(0x600, 0);
    write_palette_load(0x680, 1);
    double loop_slow = palette_us(0x600, 0), loop_fast = palette_us(0x600, 1);
    double rep_slow = palette_us(0x680, 0), rep_fast = palette_us(0x680, 1);
    portsite_reset();
    portsite_set_off(1);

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
    printf("rewritten port access:      %10.1f ns  (%.0f x a plain call; in al, 0x61 in a loop)\n", site_ns,
           site_ns / call_ns);
    printf("palette load, OUT loop:     %10.1f us  fault path, %.2f us rewritten (769 OUTs)\n", loop_slow,
           loop_fast);
    printf(
        "palette load, REP OUTSB:    %10.1f us  fault path, %.2f us rewritten (OUT and REP OUTSB of 768)\n",
        rep_slow, rep_fast);
    printf("snapshot under CLI:         %10.1f ns  (%.0f x a plain call; pushfd, cli, 5 loads, rep movsd, "
           "popfd)\n",
           snap_ns, snap_ns / call_ns);
    printf("injected timer interrupt:   %10.1f ns  (%.0f x a plain call; %d of %ld delivered)\n", irq_ns,
           irq_ns / call_ns, delivered, irqs);
    printf("  of which arming the guard:%10.1f ns  (timer thread)\n", arm_ns);
    printf("  of which the game thread: %10.1f ns  (%.0f x a plain call)\n", irq_ns - arm_ns,
           (irq_ns - arm_ns) / call_ns);
    return delivered == irqs && snap_ok && site_ok ? 0 : 1;
}
