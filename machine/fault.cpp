// The fault handler: the game's port I/O, software interrupts, HLT, CLI and STI fault under
// Windows; `veh` decodes the instruction, carries out its effect on the emulated machine and
// resumes after it. It also absorbs the injection guard page and writes the crash report.
#include "machine/machine.h"
#include <stdlib.h>
#include <string.h>

volatile LONG g_exc_count;
uint32_t g_cur_eip;
void (*g_save_crash_bmp)(void);

static volatile LONG s_crash_once;

#define CODE_GUARD 0x80000001u
#define CODE_PRIV 0xC0000096u
#define CODE_ACCESS 0xC0000005u
#define CODE_ILLEGAL 0xC000001Du
#define FLAG_DF 0x400u

// ---------------------------------------------------------------- emulation

static void set_low(DWORD *r, uint32_t v, int size) {
    if (size == 1)
        *r = (*r & 0xFFFFFF00u) | (v & 0xFF);
    else if (size == 2)
        *r = (*r & 0xFFFF0000u) | (v & 0xFFFF);
    else
        *r = v;
}

static uint32_t get_low(DWORD r, int size) {
    if (size == 1) return r & 0xFF;
    if (size == 2) return r & 0xFFFF;
    return r;
}

// INS and OUTS, with or without a repeat prefix, in either direction.
static void string_io(CONTEXT *c, int op, int n, int rep, uint32_t dx) {
    int size = (op & 1) ? n : 1;
    uint32_t count = rep ? c->Ecx : 1;
    int32_t step = (c->EFlags & FLAG_DF) ? -size : size;
    for (uint32_t i = 0; i < count; i++) {
        if (op <= 0x6D) {
            uint32_t v = port_in(dx, size);
            memcpy((void *)(uintptr_t)c->Edi, &v, size);
            c->Edi += step;
        } else {
            uint32_t v = 0;
            memcpy(&v, (const void *)(uintptr_t)c->Esi, size);
            port_out(dx, v, size);
            c->Esi += step;
        }
    }
    if (rep) c->Ecx = 0;
}

// Emulates the instruction at EIP (inside the image); 0 when it is not one we emulate.
static int emulate(CONTEXT *c) {
    uint8_t *eip = (uint8_t *)(uintptr_t)c->Eip;
    uint8_t *o = eip;
    int n = 4, rep = 0;
    for (;; o++) {
        if (o - eip >= 15 || !in_image(o)) return 0; // longer than any x86 instruction
        uint8_t b = *o;
        if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65) continue;
        if (b == 0x66)
            n = 2;
        else if (b == 0xF2 || b == 0xF3)
            rep = 1;
        else
            break;
    }
    InterlockedIncrement(&g_exc_count);
    g_cur_eip = HA(eip);
    uint32_t dx = c->Edx & 0xFFFF;
    uint8_t op = o[0];
    int has_imm = op == 0xE4 || op == 0xE5 || op == 0xE6 || op == 0xE7 || op == 0xCD;
    if (has_imm && !in_image(o, 2)) return 0;
    uint8_t ib = has_imm ? o[1] : 0;
    switch (op) {
    case 0xE4:
        set_low(&c->Eax, port_in(ib, 1), 1);
        break;
    case 0xE5:
        set_low(&c->Eax, port_in(ib, n), n);
        break;
    case 0xE6:
        port_out(ib, c->Eax & 0xFF, 1);
        break;
    case 0xE7:
        port_out(ib, get_low(c->Eax, n), n);
        break;
    case 0xEC:
        set_low(&c->Eax, port_in(dx, 1), 1);
        break;
    case 0xED:
        set_low(&c->Eax, port_in(dx, n), n);
        break;
    case 0xEE:
        port_out(dx, c->Eax & 0xFF, 1);
        break;
    case 0xEF:
        port_out(dx, get_low(c->Eax, n), n);
        break;
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
        string_io(c, op, n, rep, dx);
        break;
    case 0xCD:
        int_service(ib, c);
        break;
    case 0xF4:
        Sleep(0);
        break;
    case 0xFA:
        InterlockedExchange(&g_vif, 0);
        break;
    case 0xFB:
        InterlockedExchange(&g_vif, 1);
        break;
    default:
        return 0;
    }
    c->Eip = (DWORD)(uintptr_t)(o + (has_imm ? 2 : 1));
    deliver_in_context(c);
    return 1;
}

// ---------------------------------------------------------------- crash report

// Can [p, p+n) be read without faulting? A guarded page counts as readable: the guard
// exception it raises in loader code is absorbed by the handler and the read repeats.
static int readable(const void *p, size_t n) {
    uintptr_t a = (uintptr_t)p, end = a + n;
    if (end < a) return 0;
    while (a < end) {
        MEMORY_BASIC_INFORMATION mi;
        if (!VirtualQuery((const void *)a, &mi, sizeof mi)) return 0;
        if (mi.State != MEM_COMMIT || (mi.Protect & PAGE_NOACCESS) || !(mi.Protect & 0xFE)) return 0;
        a = (uintptr_t)mi.BaseAddress + mi.RegionSize;
    }
    return 1;
}

// One ZDRX_DUMP item: hexadecimal game address, optionally ":" and a decimal size.
static void dump_item(const char *item) {
    char *end;
    uint32_t a = (uint32_t)strtoul(item, &end, 16);
    long size = -1;
    if (*end == ':') size = strtol(end + 1, NULL, 10);
    int width = size == 1 ? 1 : size == 2 ? 2 : 4;
    uint8_t *p = GA(a);
    if (!in_image(p, width) || !readable(p, width)) {
        lg("  [0x%06x] = illeggibile", a);
        return;
    }
    if (width == 1) {
        lg("  [0x%06x] = 0x%x (%d)%s", a, *p, *p, "");
    } else if (width == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        lg("  [0x%06x] = 0x%x (%d)%s", a, v, (int16_t)v, "");
    } else {
        uint32_t v;
        memcpy(&v, p, 4);
        int image = (size == 4 || size == -1) && in_image((const void *)(uintptr_t)v);
        lg("  [0x%06x] = 0x%x (%d)%s", a, v, (int32_t)v, image ? " -> immagine" : "");
    }
}

static void dump_env(void) {
    const char *env = getenv("ZDRX_DUMP");
    if (!env) return;
    char buf[512];
    strncpy(buf, env, 511);
    buf[511] = 0;
    for (char *item = buf; item;) {
        char *comma = strchr(item, ',');
        if (comma) *comma = 0;
        if (*item) dump_item(item);
        item = comma ? comma + 1 : NULL;
    }
}

static LONG crash_report(EXCEPTION_POINTERS *ep) {
    if (InterlockedExchange(&s_crash_once, 1)) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD *er = ep->ExceptionRecord;
    const CONTEXT *c = ep->ContextRecord;
    const uint8_t *eip = (const uint8_t *)(uintptr_t)c->Eip;
    unsigned long addr = er->NumberParameters >= 2 ? (unsigned long)er->ExceptionInformation[1] : 0;
    int inside = in_image(eip);
    lg("ECCEZIONE 0x%08lx a EIP=%08lx (orig 0x%06x) addr=%08lx", (unsigned long)er->ExceptionCode, c->Eip,
       inside ? HA(eip) : 0, addr);
    lg("  EAX=%08lx EBX=%08lx ECX=%08lx EDX=%08lx ESI=%08lx EDI=%08lx EBP=%08lx ESP=%08lx", c->Eax, c->Ebx,
       c->Ecx, c->Edx, c->Esi, c->Edi, c->Ebp, c->Esp);
    lg("  CS=%04lx DS=%04lx ES=%04lx FS=%04lx GS=%04lx SS=%04lx", c->SegCs, c->SegDs, c->SegEs, c->SegFs,
       c->SegGs, c->SegSs);
    if (inside) {
        char line[12 * 3 + 1];
        int k = 0;
        for (int i = 0; i < 12 && in_image(eip + i) && readable(eip + i, 1); i++)
            k += snprintf(line + k, sizeof line - k, "%02x ", eip[i]);
        line[k] = 0;
        lg("  byte: %s", line);
    }
    for (int i = 0; i < 16; i++) {
        const uint32_t *w = (const uint32_t *)(uintptr_t)(c->Esp + 4u * i);
        if (!readable(w, 4)) break;
        if (in_image((const void *)(uintptr_t)*w))
            lg("  stack[%d] = 0x%06x", i, HA((const void *)(uintptr_t)*w));
    }
    dump_env();
    if (g_save_crash_bmp) g_save_crash_bmp();
    return EXCEPTION_CONTINUE_SEARCH;
}

// ---------------------------------------------------------------- handler

LONG CALLBACK veh(EXCEPTION_POINTERS *ep) {
    DWORD code = ep->ExceptionRecord->ExceptionCode;
    CONTEXT *c = ep->ContextRecord;
    if (code == CODE_GUARD) {
        // Our injection guard: the system has removed it and the access runs again.
        if (in_image((const void *)(uintptr_t)c->Eip)) deliver_in_context(c);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code != CODE_PRIV && code != CODE_ACCESS && code != CODE_ILLEGAL) return EXCEPTION_CONTINUE_SEARCH;
    // A fault outside the image may be one that system code catches itself (this handler sees
    // every first-chance exception of the process); it is reported by crash_filter only if
    // nothing handles it, so that it cannot use up the one report a real crash needs.
    if (!in_image((const void *)(uintptr_t)c->Eip)) return EXCEPTION_CONTINUE_SEARCH;
    if (!emulate(c)) return crash_report(ep);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS *ep) {
    DWORD code = ep->ExceptionRecord->ExceptionCode;
    if (code == CODE_PRIV || code == CODE_ACCESS || code == CODE_ILLEGAL) crash_report(ep);
    return EXCEPTION_CONTINUE_SEARCH;
}
