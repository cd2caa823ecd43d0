// Hot port sites: a port instruction of the game's code that faults often is rewritten so that
// it calls the port emulation directly instead of costing an exception round trip. The
// instruction and the ones after it that make up five bytes move to a stub in the machine's own
// executable region (relative branches re-encoded, port instructions turned into calls of
// portsite_io), the site gets a jump to the stub, and the moved bytes after the jump become INT3,
// so a jump into one of them is caught and sent to the matching place in the stub. Pending
// interrupts are delivered from the stub where the fault path would have delivered them: after
// the port access the stub stops on a HLT, and the fault handler delivers in that context.
//
// The stubs live in a region of their own rather than in the thunk page: the thunk page belongs to
// the hooks (game/), which the machine may not include, and its machine part has fixed offsets
// for a few bytes; the stubs grow with the game's hot sites and need no one else's layout.
#include "machine/machine_private_win32.h"
#include "machine/guest.h"
#include "machine/insn.h"
#include "base/bytes.h"
#include "base/log.h"
#include "base/switches.h"
#include <atomic>
#include <initializer_list>
#include <stdio.h>
#include <string.h>

namespace {
constexpr uint32_t HOT_FAULTS = 16;        // faults at one site before it is rewritten
constexpr int SITE_MAX = 512;              // sites rewritten at most
constexpr uint32_t STUB_BYTES = 192;       // stub room per site at most
constexpr uint32_t ARENA_BYTES = 1u << 20; // the stubs' region
constexpr int MOVED_MAX = 8;               // instructions moved per site at most
constexpr int CODE_MAX = 16;               // code ranges of the image
constexpr uint32_t COUNT_SLOTS = 4096;     // fault counts, open addressing by game address
constexpr uint32_t REFUSED = 0xFFFFFFFF;   // a count that marks a site left on the fault path
constexpr uint8_t INT3 = 0xCC;

// One moved instruction: at site + off, its translation at stub + stub_off.
struct Moved {
    uint8_t off, len;
    uint16_t stub_off;
};
struct Site {
    uint8_t *at;       // first byte of the site (the port instruction)
    uint8_t len;       // bytes moved
    uint8_t orig[16];  // the game's bytes before the rewrite
    uint8_t *stub;     // its translation
    uint8_t *stub_end; // end of the translation
    int nmoved;
    Moved moved[MOVED_MAX];
};
// A port instruction a stub calls portsite_io for, with its game address for the log lines.
struct PortOp {
    uint32_t game_addr;
    PortInsn in;
};
// A rel32 field of a stub and the game address (host) it stands for, so that a later site that
// moves that target can point the field into its own stub.
struct Fixup {
    uint8_t *field;
    uint8_t *target;
};
struct CodeRange {
    const uint8_t *lo, *hi;
};
struct Count {
    uint32_t addr, n;
};
} // namespace

// All of it belongs to the game's thread (its faults and its stubs); the start-up sets the code
// ranges and the switch before the game runs. Other threads only read the sites' own bytes
// (portsite_game_bytes): a site is filled before the count that publishes it.
static CodeRange s_code[CODE_MAX];
static int s_ncode;
static int s_off = -1; // ZDRX_SLOWIO: -1 not read yet
static Site s_sites[SITE_MAX];
static std::atomic<int> s_nsites;
static PortOp s_ops[SITE_MAX * MOVED_MAX];
static int s_nops;
static Fixup s_fix[SITE_MAX * MOVED_MAX];
static int s_nfix;
static uint8_t *s_stubs; // ARENA_BYTES, executable, made at the first rewrite
static uint32_t s_used;  // bytes of it handed out
static Count s_count[COUNT_SLOTS];
// What the stub's HLT stands for: the port access that asked for it and whether its pointer was bad.
static const PortOp *s_trap_op;
static int s_trap_bad;

void machine_add_code(const void *p, uint32_t n) {
    if (s_off < 0) {
        s_off = switch_on(Sw::SLOWIO);
        if (s_off) lg("port sites: every port access on the fault path (ZDRX_SLOWIO)");
    }
    if (s_ncode == CODE_MAX || !n) return;
    s_code[s_ncode].lo = (const uint8_t *)p;
    s_code[s_ncode].hi = (const uint8_t *)p + n;
    s_ncode++;
}

void portsite_set_off(int off) {
    s_off = off ? 1 : 0;
}

static int in_code(const uint8_t *p, uint32_t n) {
    for (int i = 0; i < s_ncode; i++)
        if (p >= s_code[i].lo && n <= (uint32_t)(s_code[i].hi - p) && in_image(p, n)) return 1;
    return 0;
}

static const CodeRange *code_of(const uint8_t *p) {
    for (int i = 0; i < s_ncode; i++)
        if (p >= s_code[i].lo && p < s_code[i].hi) return &s_code[i];
    return NULL;
}

int portsite_in_stub(uint32_t addr) {
    return s_stubs && addr - (uint32_t)(uintptr_t)s_stubs < s_used;
}

// The site whose moved bytes hold p (the jump included), or NULL.
static Site *site_holding(const uint8_t *p) {
    for (int i = 0; i < s_nsites; i++)
        if (p >= s_sites[i].at && p < s_sites[i].at + s_sites[i].len) return &s_sites[i];
    return NULL;
}

// The stub position of the instruction that starts at p inside a site, or NULL.
static uint8_t *stub_place(const Site *s, const uint8_t *p) {
    for (int i = 0; i < s->nmoved; i++)
        if (s->at + s->moved[i].off == p) return s->stub + s->moved[i].stub_off;
    return NULL;
}

// ---------------------------------------------------------------- the stub's call

// Called by a stub (cdecl) with the access and the registers its PUSHFD and PUSHAD saved; 1
// when the stub must stop on its HLT (an interrupt to deliver, or a bad pointer to report).
static uint32_t portsite_io(const void *access, StubRegs *r) {
    const PortOp *op = (const PortOp *)access;
    cpu_set_cur_eip(op->game_addr);
    IoRegs io = {r->eax, r->ecx, r->edx, r->esi, r->edi, r->eflags};
    if (!port_insn_run(&op->in, &io)) {
        s_trap_op = op;
        s_trap_bad = 1;
        return 1;
    }
    r->eax = io.eax, r->ecx = io.ecx, r->esi = io.esi, r->edi = io.edi;
    det_point(); // deterministic mode: the access is a point, as the fault it replaces
    if (!delivery_due()) return 0;
    s_trap_op = op;
    s_trap_bad = 0;
    return 1;
}

int portsite_trap(CONTEXT *c) {
    const uint8_t *eip = (const uint8_t *)(uintptr_t)c->Eip;
    if (!s_trap_op || !portsite_in_stub(c->Eip) || *eip != 0xF4) return 0;
    const PortOp *op = s_trap_op;
    s_trap_op = NULL;
    if (s_trap_bad) { // reported as the fault path reports it: at the game's own instruction
        c->Eip = (DWORD)(uintptr_t)GA(op->game_addr);
        return 2;
    }
    c->Eip++;
    deliver_in_context(c);
    return 1;
}

int portsite_int3(CONTEXT *c, const void *at) {
    const uint8_t *p = (const uint8_t *)at;
    Site *s = site_holding(p);
    if (!s || p == s->at || *p != INT3) return 0;
    uint8_t *to = stub_place(s, p);
    if (!to) return 0;
    c->Eip = (DWORD)(uintptr_t)to;
    return 1;
}

uint8_t *portsite_orig(uint32_t stub_addr) {
    if (!portsite_in_stub(stub_addr)) return NULL;
    const uint8_t *p = (const uint8_t *)(uintptr_t)stub_addr;
    const Site *s = NULL;
    for (int i = 0; i < s_nsites && !s; i++)
        if (p >= s_sites[i].stub && p < s_sites[i].stub_end) s = &s_sites[i];
    if (!s) return NULL;
    const uint8_t *best = NULL;
    for (int i = 0; i < s->nmoved; i++)
        if (s->stub + s->moved[i].stub_off <= p) best = s->at + s->moved[i].off;
    return (uint8_t *)best;
}

void portsite_game_bytes(uint32_t game_addr, void *out, uint32_t n) {
    const uint8_t *lo = GA(game_addr), *hi = lo + n;
    for (int i = 0, sites = s_nsites.load(); i < sites; i++) {
        const Site *s = &s_sites[i];
        for (unsigned k = 0; k < s->len; k++)
            if (s->at + k >= lo && s->at + k < hi) ((uint8_t *)out)[s->at + k - lo] = s->orig[k];
    }
}

void portsite_restore_all(void) {
    for (int i = 0; i < s_nsites; i++) {
        memcpy(s_sites[i].at, s_sites[i].orig, s_sites[i].len);
        FlushInstructionCache(GetCurrentProcess(), s_sites[i].at, s_sites[i].len);
    }
}

void portsite_reset(void) {
    portsite_restore_all();
    s_nsites = s_nops = s_nfix = 0;
    s_used = 0;
    s_trap_op = NULL;
    memset(s_count, 0, sizeof s_count);
}

// ---------------------------------------------------------------- translation

// How a moved instruction is carried over.
enum class Form {
    PORT,   // a port access: a call of portsite_io
    COPY,   // copied as it is
    JCC,    // conditional jump (rel8 or rel32): 0F 8x rel32
    JMP,    // jump (rel8 or rel32): E9 rel32
    LOOP,   // LOOP, LOOPE, LOOPNE, JECXZ: the short form to a near jump
    CALL,   // CALL rel32: push the original return address, jump
    REFUSE, // cannot be moved
};

struct Decoded {
    Form form;
    unsigned len;
    uint8_t cc;      // condition of JCC, opcode of LOOP
    uint8_t *target; // branch target (host)
    PortInsn port;
    const char *why; // for REFUSE
};

static int32_t rd32s(const uint8_t *p) {
    return (int32_t)le32(p);
}

// A port instruction at p (len bytes) with the prefixes the fault path accepts; 0 otherwise.
static int port_parse(const uint8_t *p, unsigned len, PortInsn *pi) {
    unsigned i = 0;
    pi->n = 4, pi->rep = 0;
    for (; i < len; i++) {
        uint8_t b = p[i];
        if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65) continue;
        if (b == 0x66)
            pi->n = 2;
        else if (b == 0xF2 || b == 0xF3)
            pi->rep = 1;
        else
            break;
    }
    if (i == len || !port_insn_is(p[i])) return 0;
    pi->op = p[i];
    pi->port = (p[i] >= 0xE4 && p[i] <= 0xE7) ? p[i + 1] : 0;
    return 1;
}

static Decoded decode_at(uint8_t *p, const uint8_t *end) {
    Decoded d = {};
    size_t avail = (size_t)(end - p);
    Insn in = insn_decode(p, avail < 15 ? avail : 15);
    d.len = in.len;
    d.form = Form::REFUSE;
    if (in.kind == InsnKind::UNKNOWN) {
        d.why = "an instruction the decoder does not know";
        return d;
    }
    if (port_parse(p, in.len, &d.port)) {
        d.form = Form::PORT;
        return d;
    }
    uint8_t op = p[0];
    if (in.kind == InsnKind::POPF || in.kind == InsnKind::IRET) {
        d.why = "POPFD or IRETD";
        return d;
    }
    if (in.kind == InsnKind::PLAIN) {
        // Prefixes (F0 or 67 on a port instruction, which the fault path does not emulate) and
        // the flag instructions the fault handler must see.
        if (op == 0xFA || op == 0xFB || op == 0xF0 || op == 0x67 || op == 0x66 || op == 0xF2 || op == 0xF3 ||
            (op >= 0x26 && op <= 0x3E && (op & 7) == 6) || op == 0x64 || op == 0x65) {
            // A prefixed plain instruction is fine unless what follows the prefixes is a
            // privileged one.
            unsigned i = 0;
            while (i < in.len && (p[i] == 0x66 || p[i] == 0x67 || p[i] == 0xF0 || p[i] == 0xF2 ||
                                  p[i] == 0xF3 || p[i] == 0x26 || p[i] == 0x2E || p[i] == 0x36 ||
                                  p[i] == 0x3E || p[i] == 0x64 || p[i] == 0x65))
                i++;
            if (i == in.len || p[i] == 0xFA || p[i] == 0xFB || port_insn_is(p[i])) {
                d.why = "a prefixed or flag instruction the fault handler must see";
                return d;
            }
        }
        d.form = Form::COPY;
        return d;
    }
    // Branches: only relative ones without prefixes, and returns.
    if (op >= 0x70 && op <= 0x7F) {
        d.form = Form::JCC, d.cc = op & 15, d.target = p + 2 + (int8_t)p[1];
    } else if (op == 0x0F && (p[1] & 0xF0) == 0x80) {
        d.form = Form::JCC, d.cc = p[1] & 15, d.target = p + 6 + rd32s(p + 2);
    } else if (op == 0xEB) {
        d.form = Form::JMP, d.target = p + 2 + (int8_t)p[1];
    } else if (op == 0xE9) {
        d.form = Form::JMP, d.target = p + 5 + rd32s(p + 1);
    } else if (op >= 0xE0 && op <= 0xE3) {
        d.form = Form::LOOP, d.cc = op, d.target = p + 2 + (int8_t)p[1];
    } else if (op == 0xE8) {
        d.form = Form::CALL, d.target = p + 5 + rd32s(p + 1);
    } else if (op == 0xC3 || op == 0xC2) {
        d.form = Form::COPY;
    } else {
        d.why = "a branch that cannot be moved";
    }
    return d;
}

struct Writer {
    uint8_t *p;
};

static void put(Writer &w, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) *w.p++ = b;
}

static void put32(Writer &w, uint32_t v) {
    memcpy(w.p, &v, 4);
    w.p += 4;
}

// The place a branch of a stub goes to for the game address (host) t: the stub position of a
// moved instruction that starts there, else t itself.
static uint8_t *resolve(uint8_t *t, const Site *self) {
    if (self && t >= self->at && t < self->at + self->len)
        if (uint8_t *to = stub_place(self, t)) return to;
    if (const Site *s = site_holding(t))
        if (uint8_t *to = stub_place(s, t)) return to;
    return t;
}

// A rel32 field at w that stands for target t, recorded for later sites.
static void put_rel(Writer &w, uint8_t *t, const Site *self) {
    uint8_t *to = resolve(t, self);
    s_fix[s_nfix++] = {w.p, t};
    put32(w, (uint32_t)(to - (w.p + 4)));
}

static void put_port(Writer &w, const PortOp *op) {
    put(w, {0x9C, 0x60, 0xFC, 0x54, 0x68}); // pushfd; pushad; cld; push esp (r); push op (access)
    put32(w, (uint32_t)(uintptr_t)op);
    put(w, {0xE8}); // call portsite_io
    put32(w, (uint32_t)((uint8_t *)(void *)portsite_io - (w.p + 4)));
    put(w, {0x83, 0xC4, 0x08, 0x85, 0xC0, 0x61}); // add esp, 8; test eax, eax; popad
    put(w, {0x75, 0x03, 0x9D, 0xEB, 0x02});       // jnz trap; popfd; jmp on
    put(w, {0x9D, 0xF4});                         // trap: popfd; hlt
}

// Is t (an instruction start inside the first five bytes of a site) the target of a branch or
// an address held anywhere in the image? Then the jump written over it would be entered in the
// middle. Every 32-bit value of the image and every rel32 branch of the code is looked at; rel8
// branches near the site, where the decoding from a known instruction start passes through them.
static int entered(uint8_t *t, const Site *s) {
    uint32_t tv = (uint32_t)(uintptr_t)t;
    for (const uint8_t *p = g_base; p + 4 <= g_base + g_size; p++) {
        if (p >= s->at && p < s->at + s->len) continue; // the moved instructions themselves
        uint32_t v;
        memcpy(&v, p, 4);
        if (v == tv) return 1;
        if ((p[0] == 0xE8 || p[0] == 0xE9) && p + 5 <= g_base + g_size && p + 5 + rd32s(p + 1) == t) return 1;
        if (p[0] == 0x0F && (p[1] & 0xF0) == 0x80 && p + 6 <= g_base + g_size && p + 6 + rd32s(p + 2) == t)
            return 1;
    }
    const CodeRange *cr = code_of(s->at);
    // After the site: the instructions from its end on, as decoded.
    for (uint8_t *p = s->at + s->len; p < cr->hi && p < t + 130;) {
        Decoded d = decode_at(p, cr->hi);
        if (!d.len) break;
        if (d.target == t && (d.form == Form::JCC || d.form == Form::JMP || d.form == Form::LOOP)) return 1;
        p += d.len;
    }
    // Before it: a short branch whose decoding from there reaches the site.
    uint8_t *from = (uintptr_t)(t - cr->lo) > 129 ? t - 129 : (uint8_t *)cr->lo;
    for (uint8_t *p = from; p < s->at; p++) {
        uint8_t b = p[0];
        int short_br = (b >= 0x70 && b <= 0x7F) || b == 0xEB || (b >= 0xE0 && b <= 0xE3);
        if (!short_br || p + 2 + (int8_t)p[1] != t) continue;
        uint8_t *q = p;
        while (q < s->at) {
            Insn in = insn_decode(q, 15);
            if (!in.len) break;
            q += in.len;
        }
        if (q == s->at) return 1;
    }
    return 0;
}

static const char ENDS_EARLY[] = "a jump or return before the fifth byte";

// Decodes the instructions of a site; 0 with a reason when it cannot be moved.
static int site_plan(Site *s, Decoded *dec, unsigned *pun, const char **why) {
    const CodeRange *cr = code_of(s->at);
    unsigned off = 0;
    s->nmoved = 0;
    while (off < 5) {
        if (s->nmoved == MOVED_MAX) return *why = "too many instructions", 0;
        Decoded d = decode_at(s->at + off, cr->hi);
        if (d.form == Form::REFUSE) return *why = d.why, 0;
        if (!in_code(s->at + off, d.len)) return *why = "code that runs past the code section", 0;
        if (site_holding(s->at + off + d.len - 1) || site_holding(s->at + off))
            return *why = "bytes another site moved", 0;
        if (d.form == Form::CALL && off + d.len < 5) return *why = "a call whose return would be moved", 0;
        int ends =
            d.form == Form::JMP || (d.form == Form::COPY && (s->at[off] == 0xC3 || s->at[off] == 0xC2));
        if (ends && off + d.len < 5) {
            dec[s->nmoved] = d; // its target may be the loop's head (site_rewrite)
            return *why = ENDS_EARLY, 0;
        }
        dec[s->nmoved] = d;
        s->moved[s->nmoved++] = {(uint8_t)off, (uint8_t)d.len, 0};
        off += d.len;
    }
    s->len = (uint8_t)off;
    // The moved branches may go into the site only where an instruction starts.
    for (int i = 0; i < s->nmoved; i++) {
        uint8_t *t = dec[i].target;
        if (t && t > s->at && t < s->at + s->len && !stub_place(s, t))
            return *why = "a branch into the middle of an instruction", 0;
    }
    *pun = 0;
    for (int i = 1; i < s->nmoved && s->moved[i].off < 5; i++) {
        unsigned k = s->moved[i].off;
        if (!entered(s->at + k, s)) continue;
        if (k > 2) return *why = "a jump target under the jump's high bytes", 0;
        *pun |= 1u << k;
    }
    return 1;
}

// Where the stub goes: the next free place of the arena, or, where a branch enters the site at
// its byte 1 or 2, the first place that makes that byte of the jump's displacement an INT3, so
// that the branch lands on a breakpoint and is sent on into the stub.
static uint8_t *stub_alloc(const Site *s, unsigned pun) {
    for (uint32_t at = s_used; at + STUB_BYTES <= ARENA_BYTES; at++) {
        uint32_t rel = (uint32_t)(uintptr_t)(s_stubs + at) - (uint32_t)(uintptr_t)(s->at + 5);
        if ((pun & 2) && (rel & 0xFF) != INT3) continue;
        if ((pun & 4) && ((rel >> 8) & 0xFF) != INT3) continue;
        return s_stubs + at;
    }
    return NULL;
}

static void site_write_stub(Site *s, const Decoded *dec) {
    Writer w = {s->stub};
    for (int i = 0; i < s->nmoved; i++) {
        const Decoded &d = dec[i];
        uint8_t *at = s->at + s->moved[i].off;
        s->moved[i].stub_off = (uint16_t)(w.p - s->stub);
        switch (d.form) {
        case Form::PORT: {
            PortOp *op = &s_ops[s_nops++];
            op->game_addr = HA(at);
            op->in = d.port;
            put_port(w, op);
            break;
        }
        case Form::COPY:
            memcpy(w.p, at, d.len);
            w.p += d.len;
            break;
        case Form::JCC:
            put(w, {0x0F, (uint8_t)(0x80 | d.cc)});
            put_rel(w, d.target, s);
            break;
        case Form::JMP:
            put(w, {0xE9});
            put_rel(w, d.target, s);
            break;
        case Form::LOOP: // loop taken: on to the near jump; not taken: over it
            put(w, {d.cc, 0x02, 0xEB, 0x05, 0xE9});
            put_rel(w, d.target, s);
            break;
        case Form::CALL:
            put(w, {0x68});
            put32(w, (uint32_t)(uintptr_t)(at + d.len));
            put(w, {0xE9});
            put_rel(w, d.target, s);
            break;
        case Form::REFUSE:
            break;
        }
    }
    put(w, {0xE9});
    put_rel(w, s->at + s->len, NULL);
    s->stub_end = w.p;
}

// Two passes: the stub positions are known only once the stub is written, so branches of this
// site into itself are resolved after a first write.
static void site_translate(Site *s, const Decoded *dec) {
    int nfix = s_nfix, nops = s_nops;
    site_write_stub(s, dec);
    s_nfix = nfix, s_nops = nops;
    site_write_stub(s, dec);
}

// Fixups of earlier stubs whose target the new site moved point into its stub now.
static void repoint(const Site *s, int from) {
    for (int i = 0; i < from; i++) {
        uint8_t *t = s_fix[i].target;
        if (t <= s->at || t >= s->at + s->len) continue;
        if (uint8_t *to = stub_place(s, t)) {
            int32_t rel = (int32_t)(to - (s_fix[i].field + 4));
            memcpy(s_fix[i].field, &rel, 4);
        }
    }
}

static void site_apply(const Site *s) {
    s->at[0] = 0xE9;
    int32_t rel = (int32_t)(s->stub - (s->at + 5));
    memcpy(s->at + 1, &rel, 4);
    memset(s->at + 5, INT3, s->len - 5u);
    FlushInstructionCache(GetCurrentProcess(), s->at, s->len);
}

static Count *count_slot(uint32_t addr) {
    for (uint32_t i = 0, h = (addr * 2654435761u) >> 20; i < COUNT_SLOTS;
         i++, h = (h + 1) & (COUNT_SLOTS - 1)) {
        if (s_count[h].addr == addr) return &s_count[h];
        if (!s_count[h].addr) {
            s_count[h].addr = addr;
            return &s_count[h];
        }
    }
    return NULL;
}

static void refuse(Count *k, uint32_t addr, const char *why) {
    k->n = REFUSED;
    lg("port site 0x%06x stays on the fault path: %s", addr, why);
}

// Rewrites the site at p; 1 when done.
// A tight loop (`lodsb; out dx, al; loop back; ret`) ends before five bytes: the site may start
// at the loop's head instead, a few bytes back, where one of its branches goes and from where the
// instructions lead to the port instruction.
static uint8_t *loop_head(const Site *s, const Decoded *dec) {
    for (int i = 0; i <= s->nmoved; i++) {
        uint8_t *t = dec[i].target;
        if (!t || t >= s->at || s->at - t > 16 || !in_code(t, (uint32_t)(s->at - t))) continue;
        uint8_t *q = t;
        while (q < s->at) {
            Insn in = insn_decode(q, 15);
            if (in.kind != InsnKind::PLAIN) break;
            q += in.len;
        }
        if (q == s->at) return t;
    }
    return NULL;
}

static int site_rewrite(uint8_t *p, Count *k) {
    uint32_t addr = HA(p);
    if (s_nsites == SITE_MAX) return refuse(k, addr, "no room for more sites"), 0;
    if (!in_code(p, 1)) return refuse(k, addr, "not in the image's code"), 0;
    if (!s_stubs) {
        s_stubs = (uint8_t *)VirtualAlloc(NULL, ARENA_BYTES, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN,
                                          PAGE_EXECUTE_READWRITE);
        if (!s_stubs) return refuse(k, addr, "no executable memory for the stubs"), 0;
    }
    Site *s = &s_sites[s_nsites];
    memset(s, 0, sizeof *s);
    s->at = p;
    Decoded dec[MOVED_MAX];
    const char *why = NULL;
    unsigned pun = 0;
    if (!site_plan(s, dec, &pun, &why)) {
        uint8_t *head = why == ENDS_EARLY ? loop_head(s, dec) : NULL;
        if (!head) return refuse(k, addr, why), 0;
        s->at = head;
        if (!site_plan(s, dec, &pun, &why)) return refuse(k, addr, why), 0;
    }
    s->stub = stub_alloc(s, pun);
    if (!s->stub) return refuse(k, addr, "no room for more stubs"), 0;
    memcpy(s->orig, s->at, s->len);
    int from = s_nfix;
    s_nsites++; // the stub counts as one of ours from here on
    site_translate(s, dec);
    s_used = (uint32_t)(s->stub_end - s_stubs);
    repoint(s, from);
    FlushInstructionCache(GetCurrentProcess(), s->stub, STUB_BYTES);
    site_apply(s);
    k->n = REFUSED; // counted no more
    char head[40] = "";
    if (s->at != p) snprintf(head, sizeof head, " from the loop's head 0x%06x", HA(s->at));
    lg("port site 0x%06x rewritten: %u bytes%s, %d instructions moved to %p%s", addr, s->len, head, s->nmoved,
       (void *)s->stub, pun ? ", a branch into it caught by a breakpoint" : "");
    return 1;
}

void portsite_fault(CONTEXT *c, uint8_t *p, int stepping) {
    if (s_off != 0 || !s_ncode) return;
    Site *s = site_holding(p);
    if (s) { // a state load put the game's bytes back: the same stub again
        if (memcmp(s->at, s->orig, s->len) || stepping) return;
        site_apply(s);
    } else {
        Count *k = count_slot(HA(p));
        if (!k || k->n == REFUSED || ++k->n < HOT_FAULTS || stepping) return;
        if (!site_rewrite(p, k)) return;
        s = &s_sites[s_nsites - 1];
    }
    // The fault path resumes after the instruction: inside the moved bytes now, so in the stub.
    uint8_t *eip = (uint8_t *)(uintptr_t)c->Eip;
    if (eip > s->at && eip < s->at + s->len)
        if (uint8_t *to = stub_place(s, eip)) c->Eip = (DWORD)(uintptr_t)to;
}
