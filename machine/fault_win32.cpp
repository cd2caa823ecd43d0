// The fault handler: the game's port I/O, software interrupts, HLT, CLI and STI fault under
// Windows; `veh` decodes the instruction, carries out its effect on the emulated machine and
// resumes after it. It also absorbs the injection guard page and writes the crash report.
#include "machine/machine_private_win32.h"
#include "machine/guest.h"
#include "base/log_win32.h"
#include "machine/insn.h"
#include <atomic>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

static void (*s_save_crash_bmp)(void); // set by the start-up before the handler is installed
// The one crash report: the first thread to exchange it to 1 writes it.
static std::atomic<int> s_crash_once;

// A game pointer the instruction being emulated would follow and cannot: reported as the game's
// crash at that instruction instead of faulting inside the handler.
static struct {
    int set, write;
    uint32_t addr;
} s_bad;

namespace {
constexpr DWORD CODE_GUARD = 0x80000001u;
constexpr DWORD CODE_STEP = 0x80000004u;
constexpr DWORD CODE_PRIV = 0xC0000096u;
constexpr DWORD CODE_ACCESS = 0xC0000005u;
constexpr DWORD CODE_ILLEGAL = 0xC000001Du;
constexpr DWORD CODE_BREAK = 0x80000003u;
constexpr DWORD FLAG_TF = 0x100u;
constexpr DWORD FLAG_IF = 0x200u;
constexpr DWORD FLAG_DF = 0x400u;
} // namespace

void machine_set_crash_picture(void (*save)(void)) {
    s_save_crash_bmp = save;
}

int machine_mem_ok(uint32_t p, uint32_t n, int write) {
    uintptr_t a = p, end = a + n;
    if (end < a) return 0;
    while (a < end) {
        MEMORY_BASIC_INFORMATION mi;
        if (!VirtualQuery((const void *)a, &mi, sizeof mi) || mi.State != MEM_COMMIT) return 0;
        DWORD pr = mi.Protect & 0xFF;
        int rd = pr & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY);
        int wr = pr & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY);
        if (!(write ? wr : rd)) return 0;
        a = (uintptr_t)mi.BaseAddress + mi.RegionSize;
    }
    return 1;
}

int game_ptr_ok(uint32_t p, uint32_t n, int write) {
    if (machine_mem_ok(p, n, write)) return 1;
    if (!s_bad.set) {
        s_bad.set = 1;
        s_bad.write = write;
        s_bad.addr = p;
    }
    return 0;
}

// ---------------------------------------------------------------- emulation

static uint32_t set_low(uint32_t r, uint32_t v, int size) {
    if (size == 1) return (r & 0xFFFFFF00u) | (v & 0xFF);
    if (size == 2) return (r & 0xFFFF0000u) | (v & 0xFFFF);
    return v;
}

static uint32_t get_low(uint32_t r, int size) {
    if (size == 1) return r & 0xFF;
    if (size == 2) return r & 0xFFFF;
    return r;
}

// INS and OUTS, with or without a repeat prefix, in either direction.
static int string_io(const PortInsn *pi, IoRegs *r, uint32_t dx) {
    int op = pi->op, size = (op & 1) ? pi->n : 1;
    uint32_t count = pi->rep ? r->ecx : 1;
    int32_t step = (r->eflags & FLAG_DF) ? -size : size;
    if (count == 0) return 1;
    // The whole range the elements cover, checked before the first one moves.
    int ins = op <= 0x6D;
    uint32_t first = ins ? r->edi : r->esi;
    uint64_t span = (uint64_t)count * (uint32_t)size;
    uint64_t lo = step > 0 ? first : (uint64_t)first + (uint32_t)size - span;
    if (span > 0xFFFFFFFFu || lo > 0xFFFFFFFFu || !machine_mem_ok((uint32_t)lo, (uint32_t)span, ins)) {
        s_bad.set = 1;
        s_bad.write = ins;
        s_bad.addr = first; // reported with the first element's address
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (ins) {
            uint32_t v = port_in(dx, size);
            memcpy((void *)(uintptr_t)r->edi, &v, size);
            r->edi += step;
        } else {
            uint32_t v = 0;
            memcpy(&v, (const void *)(uintptr_t)r->esi, size);
            port_out(dx, v, size);
            r->esi += step;
        }
    }
    if (pi->rep) r->ecx = 0;
    return 1;
}

int port_insn_run(const PortInsn *pi, IoRegs *r) {
    uint32_t dx = r->edx & 0xFFFF, n = pi->n;
    switch (pi->op) {
    case 0xE4:
        r->eax = set_low(r->eax, port_in(pi->port, 1), 1);
        return 1;
    case 0xE5:
        r->eax = set_low(r->eax, port_in(pi->port, n), n);
        return 1;
    case 0xE6:
        port_out(pi->port, r->eax & 0xFF, 1);
        return 1;
    case 0xE7:
        port_out(pi->port, get_low(r->eax, n), n);
        return 1;
    case 0xEC:
        r->eax = set_low(r->eax, port_in(dx, 1), 1);
        return 1;
    case 0xED:
        r->eax = set_low(r->eax, port_in(dx, n), n);
        return 1;
    case 0xEE:
        port_out(dx, r->eax & 0xFF, 1);
        return 1;
    case 0xEF:
        port_out(dx, get_low(r->eax, n), n);
        return 1;
    default: // 0x6C to 0x6F
        return string_io(pi, r, dx);
    }
}

int port_insn_is(uint8_t op) {
    return (op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F);
}

// ---------------------------------------------------------------- POPFD and IRETD after CLI

// In user mode POPFD and IRETD never fault and cannot change the interrupt flag, so a game's
// `pushfd; cli; ...; popfd` would leave the virtual flag off for good. After a CLI that turned
// it off, the game's thread is single-stepped (trap flag) while it runs inside the image, and a
// POPFD or IRETD met on the way is carried out here, interrupt flag included. Stepping ends when
// interrupts are on again, after a bounded number of steps, or where the game calls out of the
// image; such a call is followed by changing its return address to a stub in the thunk page,
// which resumes stepping when the call returns.
//
// Straight-line code is not stepped one instruction at a time: the handler decodes ahead to the
// next instruction it must see (POPFD, IRETD, anything that may jump) and puts a breakpoint
// there, a HLT over its first byte, which faults in user mode; the bytes in between run at full
// speed. A snapshot under CLI costs two exceptions instead of one per instruction. Only this
// thread runs game code, and only one breakpoint stands at a time; it is taken out when it is
// met, when stepping ends and before a crash report.
namespace {
constexpr uint32_t TRACK_MAX_STEPS = 20000;
constexpr int RUN_AHEAD_MAX = 256;             // instructions decoded ahead at most, then a breakpoint anyway
constexpr uint32_t FLAGS_POPPED = 0x00244DD5u; // CF PF AF ZF SF DF OF NT AC ID: what user-mode POPFD changes
} // namespace
static struct {
    int on;         // 1 stepping, 2 waiting for a call out of the image to return
    uint32_t steps; // steps taken since the CLI
    int ret_set;    // a return address on the game's stack points at the stub
    uint32_t ret;   // the real return address of that call
} s_track;

static struct {
    uint8_t *at; // the byte replaced by the breakpoint, NULL when none stands
    uint8_t saved;
} s_bp;

static void bp_clear(void) {
    if (!s_bp.at) return;
    *s_bp.at = s_bp.saved;
    s_bp.at = NULL;
}

static void bp_set(uint8_t *p) {
    bp_clear();
    s_bp.saved = *p;
    s_bp.at = p;
    *p = 0xF4; // HLT
}

// The first instruction from p on that the stepping must see; p itself when it is that one.
static uint8_t *run_ahead_stop(uint8_t *p) {
    for (int i = 0; i < RUN_AHEAD_MAX && in_image(p); i++) {
        size_t left = g_size - (size_t)(p - g_base);
        Insn in = insn_decode(p, left < 15 ? left : 15);
        if (in.kind != InsnKind::PLAIN) break;
        p += in.len;
    }
    return p;
}

static void track_start(void) {
    s_track.on = 1;
    s_track.steps = 0;
}

static uint8_t *step_ret_stub(void) {
    return delivery_step_stub();
}

// Sets the popped flags into the context; the interrupt flag goes to the virtual one.
static void set_popped_flags(CONTEXT *c, uint32_t v, uint32_t mask) {
    c->EFlags = (c->EFlags & ~mask) | (v & mask);
    if (v & FLAG_IF) cpu_set_vif(1);
}

// REP MOVS and REP STOS met while stepping, carried out whole rather than one step per element
// (a snapshot under CLI is usually such a copy); 0 when it is not one or a pointer is bad, and
// the instruction then runs natively.
static int rep_string(CONTEXT *c, uint8_t op, uint32_t n) {
    uint32_t size = (op & 1) ? n : 1;
    int movs = op == 0xA4 || op == 0xA5;
    if (!movs && op != 0xAA && op != 0xAB) return 0;
    uint32_t count = c->Ecx;
    if (count > 0x1000000u) return 0;
    uint32_t span = count * size;
    int down = (c->EFlags & FLAG_DF) != 0;
    uint32_t dlo = down ? c->Edi + size - span : c->Edi, slo = down ? c->Esi + size - span : c->Esi;
    if (count && (!machine_mem_ok(dlo, span, 1) || (movs && !machine_mem_ok(slo, span, 0)))) return 0;
    int32_t step = down ? -(int32_t)size : (int32_t)size;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t v = c->Eax;
        if (movs) {
            memcpy(&v, (const void *)(uintptr_t)c->Esi, size);
            c->Esi += step;
        }
        memcpy((void *)(uintptr_t)c->Edi, &v, size);
        c->Edi += step;
    }
    c->Ecx = 0;
    return 1;
}

// Called whenever the game's thread stops while stepping: carries out POPFD/IRETD at EIP and
// decides whether the trap flag stays on.
static void track_step(CONTEXT *c) {
    while (s_track.on == 1) {
        uint8_t *eip = (uint8_t *)(uintptr_t)c->Eip;
        if (machine_vif() || ++s_track.steps > TRACK_MAX_STEPS) break;
        if (portsite_in_stub(c->Eip)) { // a rewritten port site: its stub is stepped as it is
            c->EFlags |= FLAG_TF;
            return;
        }
        if (!in_image(eip)) {
            // Just called out of the image: step again once it returns into it.
            uint32_t ret;
            if (!s_track.ret_set && machine_mem_ok(c->Esp, 4, 1) && step_ret_stub()) {
                memcpy(&ret, (const void *)(uintptr_t)c->Esp, 4);
                if (in_image((const void *)(uintptr_t)ret) || portsite_in_stub(ret)) {
                    s_track.ret = ret;
                    s_track.ret_set = 1;
                    uint32_t stub = (uint32_t)(uintptr_t)step_ret_stub();
                    memcpy((void *)(uintptr_t)c->Esp, &stub, 4);
                    s_track.on = 2;
                    c->EFlags &= ~FLAG_TF;
                    return;
                }
            }
            break;
        }
        uint8_t *o = eip;
        uint32_t n = 4;
        while (in_image(o, 2) && (*o == 0x66 || *o == 0x2E || *o == 0x3E || *o == 0x26 || *o == 0x36)) {
            if (*o == 0x66) n = 2;
            o++;
        }
        if (*o == 0x9D && machine_mem_ok(c->Esp, n, 0)) { // POPFD (POPF with 66)
            uint32_t v = 0;
            memcpy(&v, (const void *)(uintptr_t)c->Esp, n);
            c->Esp += n;
            c->Eip = (DWORD)(uintptr_t)(o + 1);
            set_popped_flags(c, v, n == 2 ? FLAGS_POPPED & 0xFFFF : FLAGS_POPPED);
            continue;
        }
        if (*o == 0xCF && n == 4 && machine_mem_ok(c->Esp, 12, 0)) { // IRETD of a frame the game built
            uint32_t f[3];
            memcpy(f, (const void *)(uintptr_t)c->Esp, 12);
            c->Esp += 12;
            c->Eip = f[0];
            set_popped_flags(c, f[2], FLAGS_POPPED);
            continue;
        }
        if (o[0] == 0xF3 && in_image(o, 2) && rep_string(c, o[1], n)) { // one step for the whole copy
            c->Eip = (DWORD)(uintptr_t)(o + 2);
            continue;
        }
        uint8_t *stop = run_ahead_stop(eip);
        if (stop != eip && in_image(stop)) { // straight on at full speed to the breakpoint
            bp_set(stop);
            c->EFlags &= ~FLAG_TF;
            return;
        }
        c->EFlags |= FLAG_TF; // one more instruction, then look again
        return;
    }
    bp_clear();
    s_track.on = 0;
    c->EFlags &= ~FLAG_TF;
    deliver_in_context(c);
}

// The game's call out of the image returned to the stub: back to its real return address.
static int track_resume(CONTEXT *c) {
    if (!s_track.ret_set || (uint8_t *)(uintptr_t)c->Eip != step_ret_stub()) return 0;
    c->Eip = s_track.ret;
    s_track.ret_set = 0;
    if (s_track.on == 2) s_track.on = 1;
    if (s_track.on == 1) track_step(c);
    return 1;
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
    cpu_count_exc();
    cpu_set_cur_eip(HA(eip));
    uint8_t op = o[0];
    int has_imm = op == 0xE4 || op == 0xE5 || op == 0xE6 || op == 0xE7 || op == 0xCD;
    if (has_imm && !in_image(o, 2)) return 0;
    uint8_t ib = has_imm ? o[1] : 0;
    int port_op = port_insn_is(op);
    if (port_op) {
        PortInsn pi = {op, (uint8_t)n, (uint8_t)rep, ib};
        IoRegs r = {c->Eax, c->Ecx, c->Edx, c->Esi, c->Edi, c->EFlags};
        if (!port_insn_run(&pi, &r)) return 2; // the context is left at the instruction for the report
        c->Eax = r.eax, c->Ecx = r.ecx, c->Esi = r.esi, c->Edi = r.edi;
    }
    switch (port_op ? 0 : op) {
    case 0:
        break;
    case 0xCD:
        int_service(ib, c);
        break;
    case 0xF4:
        Sleep(0);
        break;
    case 0xFA:
        if (cpu_set_vif(0)) track_start();
        break;
    case 0xFB:
        cpu_set_vif(1);
        break;
    default:
        return 0;
    }
    if (s_bad.set) return 2; // the context is left at the instruction for the report
    c->Eip = (DWORD)(uintptr_t)(o + (has_imm ? 2 : 1));
    if (port_op) portsite_fault(c, eip, s_track.on || s_track.ret_set || s_bp.at);
    det_point(); // deterministic mode: what this point gets is pending now
    if (s_track.on == 1)
        track_step(c); // delivers once interrupts are on again
    else
        deliver_in_context(c);
    return 1;
}

// ---------------------------------------------------------------- crash report

static int readable(const void *p, size_t n) {
    return machine_mem_ok((uint32_t)(uintptr_t)p, (uint32_t)n, 0);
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
    const char *env = switch_text(Sw::DUMP);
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
    if (s_crash_once.exchange(1)) return EXCEPTION_CONTINUE_SEARCH;
    bp_clear(); // the report shows the game's own code
    portsite_restore_all();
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
    if (s_save_crash_bmp) s_save_crash_bmp();
    return EXCEPTION_CONTINUE_SEARCH;
}

// ---------------------------------------------------------------- handler

// The game's instruction followed a pointer it cannot: one crash report, as an access violation
// at that instruction with the pointer as the data address.
static LONG bad_pointer_report(EXCEPTION_POINTERS *ep) {
    EXCEPTION_RECORD er = *ep->ExceptionRecord;
    er.ExceptionCode = CODE_ACCESS;
    er.NumberParameters = 2;
    er.ExceptionInformation[0] = (ULONG_PTR)s_bad.write;
    er.ExceptionInformation[1] = (ULONG_PTR)s_bad.addr;
    EXCEPTION_POINTERS bad = {&er, ep->ContextRecord};
    return crash_report(&bad);
}

// The address a guard exception was raised for (the tick page when the system does not say).
static uint32_t guard_address(const EXCEPTION_POINTERS *ep) {
    const EXCEPTION_RECORD *er = ep->ExceptionRecord;
    if (er->NumberParameters >= 2) return (uint32_t)er->ExceptionInformation[1];
    uint8_t *page = timer_tick_page();
    return (uint32_t)(uintptr_t)page;
}

static LONG veh_body(EXCEPTION_POINTERS *ep) {
    DWORD code = ep->ExceptionRecord->ExceptionCode;
    CONTEXT *c = ep->ContextRecord;
    const void *eip = (const void *)(uintptr_t)c->Eip;
    if (code == CODE_GUARD) {
        if (det_guard_hit(c, guard_address(ep))) return EXCEPTION_CONTINUE_EXECUTION;
        // Our injection guard: the system has removed it and the access runs again.
        if (in_image(eip) || portsite_in_stub(c->Eip)) deliver_in_context(c);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == CODE_STEP) {
        // The step after a guard hit in deterministic mode; stepping after a CLI goes on as ever.
        if (det_step() && (s_track.on != 1 || !in_image(eip))) {
            c->EFlags &= ~FLAG_TF;
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        if (s_track.on == 1) {
            track_step(c);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        if (!in_image(eip) && !portsite_in_stub(c->Eip)) return EXCEPTION_CONTINUE_SEARCH;
        c->EFlags &= ~FLAG_TF; // left over in flags the game pushed while it was stepped
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == CODE_BREAK) {
        // A jump into the moved bytes of a rewritten port site: on in its stub.
        if (!portsite_int3(c, ep->ExceptionRecord->ExceptionAddress)) return EXCEPTION_CONTINUE_SEARCH;
        if (s_track.on == 1) track_step(c);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code != CODE_PRIV && code != CODE_ACCESS && code != CODE_ILLEGAL) return EXCEPTION_CONTINUE_SEARCH;
    if (code == CODE_ACCESS && ep->ExceptionRecord->NumberParameters >= 2) {
        // Two threads met the guard on the tick page at once: one got the guard exception, the
        // other (Wine) an access violation although the page is accessible again. Retry.
        uint32_t a = (uint32_t)ep->ExceptionRecord->ExceptionInformation[1];
        ULONG_PTR kind = ep->ExceptionRecord->ExceptionInformation[0]; // 0 read, 1 write
        if (kind <= 1 && on_tick_page(a) && machine_mem_ok(a, 1, (int)kind))
            return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == CODE_PRIV && s_bp.at && eip == s_bp.at) {
        // The run-ahead breakpoint: the game's instruction is back, and it is looked at now.
        bp_clear();
        if (s_track.on == 1) track_step(c);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == CODE_PRIV && !in_image(eip)) {
        // The return stubs of the thunk page.
        if (irq_return(c)) return EXCEPTION_CONTINUE_EXECUTION;
        if (track_resume(c)) return EXCEPTION_CONTINUE_EXECUTION;
        // The HLT of a rewritten port site's stub: an interrupt to deliver, or a bad pointer.
        int t = portsite_trap(c);
        if (t == 1) return EXCEPTION_CONTINUE_EXECUTION;
        if (t == 2) return bad_pointer_report(ep);
    }
    if (uint8_t *orig = portsite_orig(c->Eip)) {
        // A moved instruction faulted in its stub: handled (reported) as at its own place.
        portsite_restore_all();
        c->Eip = (DWORD)(uintptr_t)orig;
        eip = orig;
    }
    // A fault outside the image may be one that system code catches itself (this handler sees
    // every first-chance exception of the process); it is reported by crash_filter only if
    // nothing handles it, so that it cannot use up the one report a real crash needs.
    if (!in_image(eip)) return EXCEPTION_CONTINUE_SEARCH;
    s_bad.set = 0;
    int r = emulate(c);
    if (r == 2) return bad_pointer_report(ep);
    if (!r) return crash_report(ep);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG CALLBACK veh(EXCEPTION_POINTERS *ep) {
    LONG r = veh_body(ep);
    // Deterministic mode keeps the tick page guarded whenever the game's code runs; a guard hit
    // itself is let run first (the instruction meets the page again).
    if (r == EXCEPTION_CONTINUE_EXECUTION && ep->ExceptionRecord->ExceptionCode != CODE_GUARD)
        det_guard_ensure();
    return r;
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS *ep) {
    DWORD code = ep->ExceptionRecord->ExceptionCode;
    if (code == CODE_PRIV || code == CODE_ACCESS || code == CODE_ILLEGAL) crash_report(ep);
    return EXCEPTION_CONTINUE_SEARCH;
}
