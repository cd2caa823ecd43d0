// Interrupt services reached through INT instructions of test code: DPMI, the simulated
// real-mode calls for video and the CD-ROM extension, DOS, multiplex and video BIOS.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <string.h>

// Image offset where int_call writes its instruction. The expected log lines show it as a game
// address: offset 0x100 appears as 0x100100, just as the handler at 0x1040 appears as 0x101040.
constexpr uint32_t AT = 0x100u;
constexpr uint32_t CF = 1u;

// Writes CD n at AT and passes the context straight to the fault handler; the INT itself is not
// executed. The returned context holds what the service left in the registers, with EIP past the
// two bytes.
static Fault int_call(uint8_t n, const CONTEXT &c) {
    return fault_bytes(AT, {0xCD, n}, c);
}

// Carry starts set, so a service that forgets to clear it is noticed. Tests that expect a refusal
// clear it again first, and tests of services that leave the flags alone expect it to stay set.
static CONTEXT regs(DWORD eax, DWORD ebx = 0, DWORD ecx = 0, DWORD edx = 0) {
    CONTEXT c = fault_context(AT);
    c.Eax = eax;
    c.Ebx = ebx;
    c.Ecx = ecx;
    c.Edx = edx;
    c.EFlags |= CF; // every served function must clear it
    return c;
}

TEST(Dpmi, GetVectorBeforeAnySetGivesTheDummyAndSettingItBackClears) {
    machine_reset();
    // The upper half of ECX is a marker: the selector goes into CX only, so 0xABCD has to come
    // back.
    Fault f = int_call(0x31, regs(0x0204, 0x08, 0xABCD0000));
    EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(f.c.Edx, (DWORD)(uintptr_t)machine_dummy_iret());
    EXPECT_EQ(f.c.Ecx, 0xABCD0000u | f.c.SegCs);
    EXPECT_EQ(f.c.EFlags & CF, 0u);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 2));

    irq_set_vec(8, 0x1234); // whatever was there, the dummy clears it
    // Passes back the very CX:EDX pair that 0204h returned, as a program does when it restores a
    // saved vector. The dummy's address is stored as 0, meaning no handler, and is logged as
    // 0x000000.
    f = int_call(0x31, regs(0x0205, 0x08, f.c.Ecx, f.c.Edx));
    EXPECT_EQ(irq_vec(8), 0u);
    EXPECT_EQ(f.c.EFlags & CF, 0u);
    EXPECT_TRUE(log_has("DPMI 0205h: INT 08h -> 0x000000")) << log_text();
}

TEST(Dpmi, SetVectorLogsTheGameAddressOfTheHandler) {
    machine_reset();
    // The vector table keeps the host address while the log shows the game address, hence the two
    // different expectations for one handler.
    Fault f = int_call(0x31, regs(0x0205, 0x09, 0x1B, img_addr(H_KEY_OFF)));
    EXPECT_EQ(irq_vec(9), img_addr(H_KEY_OFF));
    EXPECT_TRUE(log_has("DPMI 0205h: INT 09h -> 0x101040")) << log_text();
    f = int_call(0x31, regs(0x0204, 0x09));
    EXPECT_EQ(f.c.Edx, img_addr(H_KEY_OFF));
}

TEST(Dpmi, VirtualInterruptState) {
    machine_reset();
    cpu_set_vif(1);
    Fault f = int_call(0x31, regs(0x12340900));
    EXPECT_EQ(f.c.Eax, 0x12340901u); // AL = 1, the rest kept
    EXPECT_EQ(machine_vif(), 0);
    // AL reports the state before the call: 0 here, because 0900h has just disabled interrupts,
    // although the flag reads 1 afterwards. 0902h then only reports that 1.
    f = int_call(0x31, regs(0x0901));
    EXPECT_EQ(f.c.Eax & 0xFF, 0u);
    EXPECT_EQ(machine_vif(), 1);
    f = int_call(0x31, regs(0x0902));
    EXPECT_EQ(f.c.Eax & 0xFF, 1u);
    EXPECT_EQ(machine_vif(), 1);
    EXPECT_EQ(f.c.EFlags & CF, 0u);
}

TEST(Dpmi, VersionSelectorBaseAndNoOps) {
    machine_reset();
    // All-ones inputs show that EBX, ECX and EDX are replaced whole. If only the low words were
    // written, EBX would read 0xFFFF0003 instead of 3.
    Fault f = int_call(0x31, regs(0x0400, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(f.c.Eax, 9u);
    EXPECT_EQ(f.c.Ebx, 3u);
    EXPECT_EQ(f.c.Ecx, 3u);
    EXPECT_EQ(f.c.Edx, 0x0870u);
    EXPECT_EQ(f.c.EFlags & CF, 0u);

    // Whatever the segment, the answer is the program's own DS in AX, with the upper half of EAX
    // kept.
    f = int_call(0x31, regs(0xFFFF0002, 0xB800));
    EXPECT_EQ(f.c.Eax, 0xFFFF0000u | f.c.SegDs);
    EXPECT_TRUE(log_has("DPMI 0002h seg=b800 -> selettore finto")) << log_text();

    // The base comes back as CX:DX = 0. Only the low words are cleared, so 0x55551234 becomes
    // 0x55550000.
    f = int_call(0x31, regs(0x0006, 0x1B, 0x55551234, 0x66665678));
    EXPECT_EQ(f.c.Ecx, 0x55550000u);
    EXPECT_EQ(f.c.Edx, 0x66660000u);

    // These calls succeed without doing anything visible: carry is cleared, and EAX and EBX come
    // back as passed.
    for (DWORD ax : {0x0001u, 0x0600u, 0x0601u, 0x0602u, 0x0603u}) {
        CONTEXT c = regs(ax, 7, 8, 9);
        f = int_call(0x31, c);
        EXPECT_EQ(f.c.EFlags & CF, 0u) << ax;
        EXPECT_EQ(f.c.Eax, ax);
        EXPECT_EQ(f.c.Ebx, 7u);
    }
}

TEST(Dpmi, UnknownFunctionIsLoggedEveryTimeAndRefused) {
    machine_reset();
    CONTEXT c = regs(0x0501, 0x1111, 0x2222, 0x3333);
    // Carry starts clear here, so finding it set proves the refusal. The same call is made twice
    // to show that a repeated message is not suppressed.
    c.EFlags &= ~CF;
    Fault f = int_call(0x31, c);
    f = int_call(0x31, c);
    EXPECT_EQ(f.c.EFlags & CF, CF);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u) << log_text();
    EXPECT_EQ(lines[1], "DPMI 0501h NON gestita (BX=1111 CX=2222 DX=3333) da 0x100100");
}

// ---------------------------------------------------------------- 0300h

#pragma pack(push, 1)
struct RmCall {
    // Register block of DPMI function 0300h, whose field order is fixed by the interface. Eight
    // dwords put eax at offset 28 and flags at 32; nine words follow, 50 bytes in all, where
    // default packing would pad to 52.
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)

static RmCall *rm(void) {
    return (RmCall *)(g_img + 0x2400);
}

static CONTEXT with_edi(CONTEXT c) {
    // Must be the same offset that rm() uses, since the service finds the block through EDI.
    c.Edi = img_addr(0x2400);
    return c;
}

// The instruction is INT 31h; n travels in BL as the interrupt to simulate. The block is copied
// into the image, so results are read through rm() while the caller's r keeps its inputs and can
// be reused. The returned Fault holds the protected-mode registers, whose carry is separate from
// the flags in the block.
static Fault real_mode_call(uint8_t n, RmCall r) {
    *rm() = r;
    return fault_bytes(AT, {0xCD, 0x31}, with_edi(regs(0x0300, n)));
}

TEST(Dpmi, RealModeCdromDriveCheck) {
    machine_reset();
    RmCall r = {};
    r.eax = 0x150B;
    // Drives count from A: = 0, so 16 is Q:, the letter bench_init sets.
    r.ecx = 16; // Q:
    Fault f = real_mode_call(0x2F, r);
    EXPECT_EQ(rm()->eax & 0xFFFF, 0x5AD4u);
    EXPECT_EQ(rm()->ebx & 0xFFFF, 0xADADu);
    EXPECT_EQ(f.c.EFlags & CF, 0u);
    EXPECT_TRUE(log_has("DPMI 0300h: INT 2fh real-mode AX=150b")) << log_text();

    // Another drive, D:, gets AX = 0 but still the ADADh signature in BX, which says the extension
    // is present.
    r.ecx = 3;
    real_mode_call(0x2F, r);
    EXPECT_EQ(rm()->eax & 0xFFFF, 0u);
    EXPECT_EQ(rm()->ebx & 0xFFFF, 0xADADu);
}

TEST(Dpmi, RealModeCdromCountVersionAndUnknown) {
    machine_reset();
    RmCall r = {};
    r.eax = 0x1500;
    real_mode_call(0x2F, r);
    EXPECT_EQ(rm()->ebx & 0xFFFF, 1u);
    EXPECT_EQ(rm()->ecx & 0xFFFF, 16u);
    EXPECT_TRUE(log_has("MSCDEX 1500h: 1 unita', lettera Q:")) << log_text();

    // Version 2.23: BH = 2, BL = 17h = 23.
    r.eax = 0x150C;
    real_mode_call(0x2F, r);
    EXPECT_EQ(rm()->ebx & 0xFFFF, 0x0217u);

    r.eax = 0x1510;
    r.ebx = 0x0042;
    r.es = 0x1234;
    // The block's carry starts clear, so the refusal has to set it there.
    r.flags = 0;
    Fault f = real_mode_call(0x2F, r);
    EXPECT_EQ(rm()->flags & CF, CF);
    EXPECT_EQ(f.c.EFlags & CF, 0u); // the caller's own carry is clear
    EXPECT_TRUE(log_has("MSCDEX 1510h non gestita (ES:BX=1234:0042)")) << log_text();
}

TEST(Dpmi, RealModeVideoCallsRunTheVideoService) {
    machine_reset();
    // A non-zero fill makes the clearing visible. Offset 63999 is the last pixel of 320 x 200.
    memset(g_vga, 0x55, sizeof g_vga);
    RmCall r = {};
    r.eax = 0x0013;
    real_mode_call(0x10, r);
    EXPECT_EQ(machine_mode(), 0x13);
    EXPECT_EQ(g_vga[0], 0);
    EXPECT_EQ(g_vga[63999], 0);
    EXPECT_TRUE(log_has("INT 10h: modo video 0x13")) << log_text();

    // AL = 13h is the current mode and AH = 28h the 40 text columns; the upper half of EAX stays.
    r.eax = 0xFFFF0F00;
    real_mode_call(0x10, r);
    EXPECT_EQ(rm()->eax, 0xFFFF2813u);

    r.eax = 0x1234;
    real_mode_call(0x33, r); // no service behind it beyond the log line
    EXPECT_EQ(rm()->eax, 0x1234u);
    EXPECT_TRUE(log_has("DPMI 0300h: INT 33h real-mode AX=1234")) << log_text();
}

// ---------------------------------------------------------------- DOS, multiplex, video, others

TEST(Dos, TerminateIsRefusedAndPspGivesTheDataSelector) {
    machine_reset();
    CONTEXT c = regs(0x4C00, 0x77);
    c.EFlags &= ~CF;
    Fault f = int_call(0x21, c);
    EXPECT_EQ(f.c.EFlags & CF, CF);
    EXPECT_EQ(f.c.Eax, 0x4C00u);
    EXPECT_EQ(f.c.Ebx, 0x77u);
    EXPECT_TRUE(log_has("INT 21h AH=4c da 0x100100")) << log_text();

    // regs sets carry again, so this call shows that the PSP query does not touch it. EBX is
    // replaced whole by DS.
    c = regs(0x6200, 0xFFFFFFFF);
    f = int_call(0x21, c);
    EXPECT_EQ(f.c.Ebx, f.c.SegDs);
    EXPECT_EQ(f.c.EFlags & CF, CF); // left as it was
}

TEST(Multiplex, WindowsCheckAnswersNoWindows) {
    machine_reset();
    // Only AX becomes 0. The other multiplex function below returns with EAX unchanged.
    Fault f = int_call(0x2F, regs(0xAAAA1600));
    EXPECT_EQ(f.c.Eax, 0xAAAA0000u);
    EXPECT_TRUE(log_has("INT 2Fh AX=1600 da 0x100100")) << log_text();
    f = int_call(0x2F, regs(0x1687));
    EXPECT_EQ(f.c.Eax, 0x1687u);
}

TEST(Video, ModeSetWithAndWithoutClearing) {
    machine_reset();
    memset(g_vga, 0x55, sizeof g_vga);
    dac_palette()[1][0] = 33;
    // 93h is mode 13h with bit 7 set, which asks for the picture memory to be kept. The 0x55 fill
    // must survive, and the reported mode is 13h without that bit.
    Fault f = int_call(0x10, regs(0x0093));
    EXPECT_EQ(machine_mode(), 0x13);
    EXPECT_EQ(g_vga[0], 0x55);
    EXPECT_EQ(g_vga[63999], 0x55);
    EXPECT_TRUE(log_has("INT 10h: modo video 0x93")) << log_text();
    EXPECT_EQ(f.c.EFlags & CF, CF); // carry untouched

    // The same mode without bit 7 clears the picture, even though it is already the current one.
    int_call(0x10, regs(0x0013));
    EXPECT_EQ(g_vga[0], 0);
    EXPECT_EQ(g_vga[31999], 0);
    EXPECT_EQ(g_vga[63999], 0);
    EXPECT_EQ(dac_palette()[1][0], 33); // the palette survives a mode change

    f = int_call(0x10, regs(0xFFFF0F00, 0x1234));
    EXPECT_EQ(f.c.Eax, 0xFFFF2813u);
    EXPECT_EQ(f.c.Ebx, 0x1234u);

    f = int_call(0x10, regs(0x1234));
    EXPECT_EQ(f.c.Eax, 0x1234u);
    EXPECT_TRUE(log_has("INT 10h AX=1234 non gestito")) << log_text();
}

TEST(Video, OtherInterruptsAreLoggedAndIgnored) {
    machine_reset();
    CONTEXT c = regs(0x0003, 5);
    // An interrupt with no service is stepped over: EIP moves past its two bytes, while EAX and
    // carry stay as they were.
    Fault f = int_call(0x33, c);
    EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(f.c.Eax, 3u);
    EXPECT_EQ(f.c.EFlags & CF, CF);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 2));
    EXPECT_TRUE(log_has("INT 33h AX=0003 non gestito da 0x100100")) << log_text();
}
