// DPMI 0300h with EDI at unmapped memory: the call structure is checked before the service reads
// it, so the game's INT 31h is reported once as its own access violation, at the INT, with EDI
// as the address. Once per process, so this program holds nothing else.
#include "tests/machine/support.h"
#include <gtest/gtest.h>

constexpr uint32_t INT_AT = 0x100u;
constexpr uint32_t BAD_EDI = 0x00000020u;

TEST(CrashReport, RealModeCallStructureAtAnUnmappedAddressIsTheGamesCrash) {
    machine_reset();
    CONTEXT c = fault_context(INT_AT);
    c.Eax = 0x0300;
    c.Ebx = 0x2F;
    c.Edi = BAD_EDI;
    Fault f = fault_bytes(INT_AT, {0xCD, 0x31}, c);
    EXPECT_EQ(f.result, EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(f.c.Eip, img_addr(INT_AT)); // left at the game's instruction
    char head[128];
    snprintf(head, sizeof head, "ECCEZIONE 0xc0000005 a EIP=%08lx (orig 0x100100) addr=%08x",
             (unsigned long)img_addr(INT_AT), BAD_EDI);
    auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], head) << log_text();
    EXPECT_FALSE(log_has("DPMI 0300h: INT 2fh real-mode AX=0000")) << log_text();
}
