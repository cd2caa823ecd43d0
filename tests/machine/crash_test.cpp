// The crash report for an instruction of the game that cannot be emulated: a LOCK-prefixed
// port input after a known stack layout, with ZDRX_DUMP items of every size. The report is
// written once per process, so this program holds nothing else.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

constexpr uint32_t CODE = 0x100u;
constexpr uint32_t LOCK_AT = 0x115u; // the faulting instruction, game address 0x100115

static int s_pictures;
static void count_picture(void) {
    s_pictures++;
}

// Stands in for the system's last step: steps over the faulting LOCK IN so the test goes on.
static LONG CALLBACK skip_lock_in(EXCEPTION_POINTERS *ep) {
    if (ep->ExceptionRecord->ExceptionCode == 0xC000001D && ep->ContextRecord->Eip == img_addr(LOCK_AT)) {
        ep->ContextRecord->Eip += 2;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

static std::vector<std::string> lines_from(const char *prefix) {
    std::vector<std::string> out;
    for (const auto &l : log_lines())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

TEST(CrashReport, GameFaultIsReportedOnceWithCodeStackAndDump) {
    machine_reset();
    machine_set_crash_picture(count_picture);
    AddVectoredExceptionHandler(0, skip_lock_in);

    uint8_t *d = g_img + 0x2600;
    memset(d, 0, 16);
    d[0] = d[1] = 0xFF; // 16-bit 0xFFFF
    d[2] = 0x80;
    uint32_t ptr = img_addr(0x2700), five = 5;
    memcpy(d + 4, &ptr, 4);
    memcpy(d + 8, &five, 4);
    _putenv("ZDRX_DUMP=102600:2,102602:1,102604,102608:4,102604:3,102600:7,500000:2,10fffe:4");

    Asm a = asm_at(CODE);
    emit(a, {0x60});                         // pushad
    emit(a, {0xB8, 0x44, 0x33, 0x22, 0x11}); // mov eax, 0x11223344
    emit(a, {0xBA, 0x64, 0x00, 0x00, 0x00}); // mov edx, 0x64
    emit(a, {0x68});                         // push image address 0x102700
    emit32(a, img_addr(0x2700));
    emit(a, {0x68}); // push image address 0x102800
    emit32(a, img_addr(0x2800));
    ASSERT_EQ(a.p, g_img + LOCK_AT);
    emit(a, {0xF0, 0xEC});       // lock in al, dx
    emit(a, {0x83, 0xC4, 0x08}); // add esp, 8
    emit(a, {0x61, 0xC3});       // popad; ret
    emit(a, {0x90, 0x90, 0x90, 0x90, 0x90});
    run_at(CODE);

    char head[128];
    snprintf(head, sizeof head, "ECCEZIONE 0xc000001d a EIP=%08lx (orig 0x100115) addr=00000000",
             (unsigned long)img_addr(LOCK_AT));
    auto lines = log_lines();
    ASSERT_GE(lines.size(), 4u) << log_text();
    EXPECT_EQ(lines[0], head);
    EXPECT_EQ(lines[1].rfind("  EAX=11223344 EBX=", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" EDX=00000064 "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("  CS=", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "  byte: f0 ec 83 c4 08 61 c3 90 90 90 90 90 ");

    auto stack = lines_from("  stack[");
    ASSERT_GE(stack.size(), 2u) << log_text();
    EXPECT_EQ(stack[0], "  stack[0] = 0x102800");
    EXPECT_EQ(stack[1], "  stack[1] = 0x102700");

    char image_item[80];
    snprintf(image_item, sizeof image_item, "  [0x102604] = 0x%x (%d) -> immagine", ptr, (int)ptr);
    char size3_item[80];
    snprintf(size3_item, sizeof size3_item, "  [0x102604] = 0x%x (%d)", ptr, (int)ptr);
    std::vector<std::string> want_dump = {
        "  [0x102600] = 0xffff (-1)",
        "  [0x102602] = 0x80 (128)",
        image_item,
        "  [0x102608] = 0x5 (5)",
        size3_item,
        "  [0x102600] = 0x80ffff (8454143)",
        "  [0x500000] = illeggibile",
        "  [0x10fffe] = illeggibile", // would run past the end of the image
    };
    EXPECT_EQ(lines_from("  ["), want_dump) << log_text();
    EXPECT_EQ(s_pictures, 1);

    // A second crash, from any thread, goes straight to the system.
    size_t before = log_lines().size();
    CONTEXT c = fault_context(LOCK_AT);
    EXPECT_EQ(fault_at(&c, 0xC000001D), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(log_lines().size(), before);
    EXPECT_EQ(s_pictures, 1);
}
