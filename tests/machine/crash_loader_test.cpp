// The crash report for a fault outside the game image (loader code or another thread), made
// by the unhandled-exception filter: no game address, no code bytes, and a stack that ends in unmapped memory
// is read only as far as it is mapped. Once per process, so this program holds nothing else.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <string.h>

TEST(CrashReport, LoaderFaultHasNoGameAddressAndStopsAtTheStacksEnd) {
    machine_reset();
    _putenv("ZDRX_DUMP=");
    // Two pages reserved, only the first committed: the stack's fourth word is unmapped.
    uint8_t *stack = (uint8_t *)VirtualAlloc(NULL, 8192, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_TRUE(VirtualAlloc(stack, 4096, MEM_COMMIT, PAGE_READWRITE));
    uint32_t words[3] = {img_addr(0x10), 0x12345678, img_addr(0x20)};
    memcpy(stack + 4096 - 12, words, 12);

    CONTEXT c = fault_context(0);
    c.Eip = (DWORD)(uintptr_t)&log_clear; // somewhere in the loader
    c.Esp = (DWORD)(uintptr_t)(stack + 4096 - 12);
    EXCEPTION_RECORD er;
    memset(&er, 0, sizeof er);
    er.ExceptionCode = 0xC0000005;
    er.NumberParameters = 2;
    er.ExceptionInformation[1] = 0xDEAD0000;
    EXCEPTION_POINTERS ep = {&er, &c};
    // The vectored handler leaves it to whoever handles it; only an unhandled one is reported.
    EXPECT_EQ(veh(&ep), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(crash_filter(&ep), EXCEPTION_CONTINUE_SEARCH);

    char head[128];
    snprintf(head, sizeof head, "ECCEZIONE 0xc0000005 a EIP=%08lx (orig 0x000000) addr=dead0000", c.Eip);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 5u) << log_text();
    EXPECT_EQ(lines[0], head);
    EXPECT_EQ(lines[1].rfind("  EAX=", 0), 0u);
    EXPECT_EQ(lines[2].rfind("  CS=", 0), 0u);
    EXPECT_EQ(lines[3], "  stack[0] = 0x100010");
    EXPECT_EQ(lines[4], "  stack[2] = 0x100020");
}
