// A game instruction whose pointer the fault handler would follow into unmapped memory: a REP
// OUTSB with ESI at an unmapped address gives one crash report, as the game's access violation
// at the game's instruction, and nothing moves. The report is once per process, so this program
// holds nothing else.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <string.h>

constexpr uint32_t CODE = 0x100u;
constexpr uint32_t OUTSB_AT = 0x10Fu; // the faulting instruction, game address 0x10010F
constexpr uint32_t BAD_ESI = 0x00000010u;

static int s_steps_over;

// Stands in for the system's last step: steps over the reported instruction so the test goes on.
static LONG CALLBACK skip_outsb(EXCEPTION_POINTERS *ep) {
    if (ep->ContextRecord->Eip == img_addr(OUTSB_AT)) {
        s_steps_over++;
        ep->ContextRecord->Eip += 2;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(CrashReport, StringOutputFromAnUnmappedAddressIsTheGamesCrash) {
    machine_reset();
    AddVectoredExceptionHandler(0, skip_outsb);
    dac_palette()[0][0] = 0x11;
    Asm a = asm_at(CODE);
    emit(a, {0x56}); // push esi
    emit(a, {0xBE}); // mov esi, BAD_ESI
    emit32(a, BAD_ESI);
    emit(a, {0xB9, 0x04, 0x00, 0x00, 0x00}); // mov ecx, 4
    emit(a, {0x66, 0xBA, 0xC9});             // mov dx, 0x3C9 (first two bytes of it)
    ASSERT_EQ(a.p, g_img + OUTSB_AT - 1);
    emit(a, {0x03});
    emit(a, {0xF3, 0x6E}); // rep outsb
    emit(a, {0x5E, 0xC3}); // pop esi; ret
    run_at(CODE);
    run_at(CODE); // a second time: no second report

    char head[128];
    snprintf(head, sizeof head, "ECCEZIONE 0xc0000005 a EIP=%08lx (orig 0x10010f) addr=%08x",
             (unsigned long)img_addr(OUTSB_AT), BAD_ESI);
    std::vector<std::string> heads;
    for (const auto &l : log_lines())
        if (l.rfind("ECCEZIONE", 0) == 0) heads.push_back(l);
    EXPECT_EQ(heads, std::vector<std::string>{head}) << log_text();
    EXPECT_TRUE(log_has("  byte: f3 6e 5e c3 cc cc cc cc cc cc cc cc ")) << log_text();
    EXPECT_EQ(s_steps_over, 2);
    EXPECT_EQ(dac_palette()[0][0], 0x11); // nothing moved
}
