// Software-interrupt services the game asks of its DOS extender (DPMI 0.9), DOS, the
// multiplex interrupt with the CD-ROM extension, and the video BIOS. Only what the game uses
// is answered; everything else is logged on every call and refused or ignored.
#include "machine/machine_private_win32.h"
#include "base/paths.h"
#include "machine/guest.h"
#include "base/log_win32.h"
#include <string.h>

static void (*s_clear_picture)(void); // set by the start-up before the game runs

constexpr uint32_t CF = 0x1u; // carry flag in EFLAGS

void machine_set_clear_picture(void (*clear)(void)) {
    s_clear_picture = clear;
}

static inline uint32_t lo16(uint32_t r) {
    return r & 0xFFFF;
}
static inline void set16(DWORD *r, uint32_t v) {
    *r = (*r & 0xFFFF0000u) | (v & 0xFFFF);
}
static inline void set8(DWORD *r, uint32_t v) {
    *r = (*r & 0xFFFFFF00u) | (v & 0xFF);
}

// DPMI real-mode call structure (the standard layout); its address is the caller's EDI.
#pragma pack(push, 1)
struct RmRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)

// CD-ROM extension functions, on the registers of a simulated real-mode INT 2Fh.
static void mscdex(RmRegs *r) {
    uint32_t drive = (uint32_t)(g_cd_letter - 'A');
    switch (lo16(r->eax)) {
    case 0x1500: {
        uint32_t n = g_cd_dir[0] ? 1 : 0;
        r->ebx = (r->ebx & 0xFFFF0000u) | n;
        r->ecx = (r->ecx & 0xFFFF0000u) | drive;
        lg("MSCDEX 1500h: %d unita', lettera %c:", (int)n, g_cd_letter);
        break;
    }
    case 0x150B:
        r->ebx = (r->ebx & 0xFFFF0000u) | 0xADAD;
        r->eax = (r->eax & 0xFFFF0000u) | (lo16(r->ecx) == drive ? 0x5AD4 : 0);
        break;
    case 0x150C:
        r->ebx = (r->ebx & 0xFFFF0000u) | 0x0217;
        break;
    default:
        lg("MSCDEX %04xh non gestita (ES:BX=%04x:%04x)", lo16(r->eax), r->es, lo16(r->ebx));
        r->flags |= CF;
        break;
    }
}

// DPMI 0300h: simulate a real-mode interrupt, BL = interrupt, EDI = call structure.
static void simulate_real_mode(CONTEXT *c) {
    if (!game_ptr_ok(c->Edi, sizeof(RmRegs), 1)) return;
    RmRegs *r = (RmRegs *)(uintptr_t)c->Edi;
    uint32_t n = c->Ebx & 0xFF;
    lg("DPMI 0300h: INT %02xh real-mode AX=%04x", n, lo16(r->eax));
    if (n == 0x10) {
        CONTEXT v = *c;
        v.Eax = r->eax;
        v.Ebx = r->ebx;
        int10(&v);
        r->eax = v.Eax;
    } else if (n == 0x2F) {
        mscdex(r);
    }
    c->EFlags &= ~CF;
}

void int31(CONTEXT *c) {
    uint32_t ax = lo16(c->Eax), bl = c->Ebx & 0xFF;
    switch (ax) {
    case 0x0001:
        break;
    case 0x0002:
        lg("DPMI 0002h seg=%04x -> selettore finto", lo16(c->Ebx));
        set16(&c->Eax, c->SegDs);
        break;
    case 0x0006:
        set16(&c->Ecx, 0);
        set16(&c->Edx, 0);
        break;
    case 0x0204:
        set16(&c->Ecx, c->SegCs);
        c->Edx = irq_vec(bl) ? irq_vec(bl) : (uint32_t)(uintptr_t)machine_dummy_iret();
        break;
    case 0x0205: {
        uint32_t h = c->Edx;
        if (h == (uint32_t)(uintptr_t)machine_dummy_iret()) h = 0;
        irq_set_vec(bl, h);
        lg("DPMI 0205h: INT %02xh -> 0x%06x", bl, h ? HA((const void *)(uintptr_t)h) : 0);
        break;
    }
    case 0x0300:
        simulate_real_mode(c);
        break;
    case 0x0400:
        c->Eax = 9;
        c->Ebx = 3;
        c->Ecx = 3;
        c->Edx = 0x0870;
        break;
    case 0x0600:
    case 0x0601:
    case 0x0602:
    case 0x0603:
        break;
    case 0x0900:
        set8(&c->Eax, cpu_set_vif(0) ? 1 : 0);
        break;
    case 0x0901:
        set8(&c->Eax, cpu_set_vif(1) ? 1 : 0);
        break;
    case 0x0902:
        set8(&c->Eax, machine_vif() ? 1 : 0);
        break;
    default:
        lg("DPMI %04xh NON gestita (BX=%04x CX=%04x DX=%04x) da 0x%06x", ax, lo16(c->Ebx), lo16(c->Ecx),
           lo16(c->Edx), cpu_cur_eip());
        c->EFlags |= CF;
        return;
    }
    c->EFlags &= ~CF;
}

void int21(CONTEXT *c) {
    uint32_t ah = (c->Eax >> 8) & 0xFF;
    lg("INT 21h AH=%02x da 0x%06x", ah, cpu_cur_eip());
    if (ah == 0x62)
        c->Ebx = c->SegDs; // PSP: the data selector
    else
        c->EFlags |= CF;
}

void int2f(CONTEXT *c) {
    lg("INT 2Fh AX=%04x da 0x%06x", lo16(c->Eax), cpu_cur_eip());
    if (lo16(c->Eax) == 0x1600) set16(&c->Eax, 0); // no Windows enhanced mode
}

void int10(CONTEXT *c) {
    uint32_t ah = (c->Eax >> 8) & 0xFF, al = c->Eax & 0xFF;
    if (ah == 0x00) {
        vga_set_mode((int)(al & 0x7F));
        if (!(al & 0x80) && s_clear_picture) s_clear_picture();
        lg("INT 10h: modo video 0x%02x", al);
    } else if (ah == 0x0F) {
        set16(&c->Eax, 0x2800 | (uint32_t)(machine_mode() & 0xFF));
    } else {
        lg("INT 10h AX=%04x non gestito", lo16(c->Eax));
    }
}

void int_service(int n, CONTEXT *c) {
    switch (n) {
    case 0x31:
        int31(c);
        break;
    case 0x21:
        int21(c);
        break;
    case 0x2F:
        int2f(c);
        break;
    case 0x10:
        int10(c);
        break;
    default:
        lg("INT %02xh AX=%04x non gestito da 0x%06x", n, lo16(c->Eax), cpu_cur_eip());
        break;
    }
}
