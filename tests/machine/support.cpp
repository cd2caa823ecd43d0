/*
 * Builds one executable image per test process, registers the fault handler on it and returns the
 * emulation to a known state before each test. Test code gets into the image through asm_at and
 * emit, then takes one of two ways: run_at really executes it, so its faults reach veh through
 * Windows, while fault_bytes calls veh directly with a made-up exception and context.
 * machine_reset has to come first, since it also creates the image on first use. The two interrupt
 * handlers leave their results in counters inside the image, which timer_count and keys_seen read
 * back.
 */
#include "tests/machine/support.h"
#include "tests/common/testlog.h"
#include "tests/common/logstub.h"
#include <stdio.h>
#include <string.h>

// Start-up state that the loader's start-up code defines; these stand in for it in test
// programs that do not link it (the loader's own definitions win when they are linked).
__attribute__((weak)) LONGLONG g_qpf;
__attribute__((weak)) HANDLE g_ready_evt;
__attribute__((weak)) char g_cd_letter = 'Q';
__attribute__((weak)) char g_cd_dir[260];

uint8_t *g_img;

static void clear_picture(void) {
    memset(g_vga, 0, sizeof g_vga);
}

void bench_init(void) {
    // A non-null image marks the set-up as done, so the handler is not registered twice.
    if (g_img) return;
    g_img = (uint8_t *)VirtualAlloc(NULL, TEST_IMAGE_SIZE, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    // CCh is INT3: a jump into bytes no test has written traps at once.
    memset(g_img, 0xCC, TEST_IMAGE_SIZE);
    g_base = g_img;
    g_size = TEST_IMAGE_SIZE;
    thunks_init();
    machine_add_code(g_img, TEST_IMAGE_SIZE); // the port-site tests turn the rewriting on
    // A first argument of 1 puts veh ahead of the vectored handlers already registered.
    AddVectoredExceptionHandler(1, veh);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    g_qpf = f.QuadPart;
    timer_events_init();
    g_cd_letter = 'Q';
    strcpy(g_cd_dir, "C:\\zndrx\\cd");
    // Has to follow the fill, which would overwrite the handlers.
    write_handlers();
    machine_set_clear_picture(clear_picture);
}

void machine_reset(void) {
    bench_init();
    cpu_set_vif(1);
    pic_reset();
    irq_set_in_irq(0);
    irq_set_pend0(0);
    timer_set_noinject(0);
    portsite_reset();
    portsite_set_off(1);
    machine_set_held(0);
    for (int i = 0; i < 256; i++) irq_set_vec(i, 0);
    kq_drop_pending();
    machine_set_tick_var(0);
    DWORD old;
    // VirtualProtect fails without a valid pointer for the old protection, even though the value
    // is not used.
    VirtualProtect(g_img + TEST_TICK_OFF, 4096, PAGE_EXECUTE_READWRITE, &old); // no guard left armed
    *(uint32_t *)(g_img + TIMER_COUNT_OFF) = 0;
    *(uint32_t *)(g_img + KEY_COUNT_OFF) = 0;
    // Comes last, so that nothing logged by the reset itself enters the line counts tests check.
    log_clear();
}

Asm asm_at(uint32_t off) {
    return Asm{g_img + off};
}

void emit(Asm &a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) *a.p++ = b;
}

// Low byte first, as x86 operands are stored: 0x12345678 becomes 78 56 34 12.
void emit32(Asm &a, uint32_t v) {
    memcpy(a.p, &v, 4);
    a.p += 4;
}

void run_at(uint32_t off) {
    FlushInstructionCache(GetCurrentProcess(), g_img, TEST_IMAGE_SIZE);
    ((void (*)(void))(void *)(g_img + off))();
}

static uint32_t s_stack[1024];

// The selectors are the real ones of the running thread, so tests can compare results with SegCs
// and SegDs. EFLAGS 0x202 is the interrupt flag plus the bit that always reads as 1.
CONTEXT fault_context(uint32_t off) {
    CONTEXT c;
    memset(&c, 0, sizeof c);
    c.ContextFlags = CONTEXT_FULL;
    uint16_t cs, ds, es, fs, gs, ss;
    __asm__("mov %%cs, %0" : "=r"(cs));
    __asm__("mov %%ds, %0" : "=r"(ds));
    __asm__("mov %%es, %0" : "=r"(es));
    __asm__("mov %%fs, %0" : "=r"(fs));
    __asm__("mov %%gs, %0" : "=r"(gs));
    __asm__("mov %%ss, %0" : "=r"(ss));
    c.SegCs = cs;
    c.SegDs = ds;
    c.SegEs = es;
    c.SegFs = fs;
    c.SegGs = gs;
    c.SegSs = ss;
    c.EFlags = 0x202;
    // Leaves 900 words below for pushes and 124 above for reads past the top.
    c.Esp = (DWORD)(uintptr_t)&s_stack[900];
    c.Eip = img_addr(off);
    return c;
}

LONG fault_at(CONTEXT *c, DWORD code) {
    EXCEPTION_RECORD er;
    memset(&er, 0, sizeof er);
    er.ExceptionCode = code;
    er.ExceptionAddress = (void *)(uintptr_t)c->Eip;
    if (code == 0xC0000005) {
        er.NumberParameters = 2;
        // Windows reports this address for a protection fault that has no memory operand;
        // parameter 0 stays 0, a read.
        er.ExceptionInformation[1] = 0xFFFFFFFF;
    }
    EXCEPTION_POINTERS ep = {&er, c};
    return veh(&ep);
}

Fault fault_bytes(uint32_t off, std::initializer_list<uint8_t> bytes, const CONTEXT &start) {
    Asm a = asm_at(off);
    emit(a, bytes);
    Fault f;
    f.c = start;
    f.c.Eip = img_addr(off);
    // INT n raises an access violation; the port and flag instructions a privileged one.
    const uint8_t *o = g_img + off;
    // Skips prefixes to find the opcode that decides the exception code: F3 6C is judged by 6C and
    // counts as privileged. EIP still points at the first prefix.
    while (*o == 0x66 || *o == 0xF3 || *o == 0xF2 || *o == 0x2E || *o == 0x3E || *o == 0x26 || *o == 0x36 ||
           *o == 0x64 || *o == 0x65)
        o++;
    f.result = fault_at(&f.c, *o == 0xCD ? 0xC0000005 : 0xC0000096);
    return f;
}

void write_handlers(void) {
    Asm t = asm_at(H_TIMER_OFF);
    emit(t, {0xFF, 0x05}); // inc dword [timer_count]
    emit32(t, img_addr(TIMER_COUNT_OFF));
    emit(t, {0xCF}); // iretd
    // Stores at the old count, then increments it, so the first byte lands at KEY_LIST_OFF + 0.
    // EAX and ECX are used without being saved.
    Asm k = asm_at(H_KEY_OFF);
    emit(k, {0x8B, 0x0D}); // mov ecx, [key_count]
    emit32(k, img_addr(KEY_COUNT_OFF));
    emit(k, {0xE4, 0x60}); // in al, 0x60
    emit(k, {0x88, 0x81}); // mov [ecx + key_list], al
    emit32(k, img_addr(KEY_LIST_OFF));
    emit(k, {0xFF, 0x05}); // inc dword [key_count]
    emit32(k, img_addr(KEY_COUNT_OFF));
    emit(k, {0xCF}); // iretd
}

uint32_t timer_count(void) {
    // Volatile, because machine code the compiler cannot see changes the word.
    return *(volatile uint32_t *)(g_img + TIMER_COUNT_OFF);
}

std::vector<uint8_t> keys_seen(void) {
    uint32_t n = *(volatile uint32_t *)(g_img + KEY_COUNT_OFF);
    return std::vector<uint8_t>(g_img + KEY_LIST_OFF, g_img + KEY_LIST_OFF + n);
}
