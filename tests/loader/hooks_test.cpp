// Hook stubs, run in-process: a fake game image in executable memory, its routines hooked,
// called the way the game calls them.
#include "loader/loader_win32.h"
#include <gtest/gtest.h>
#include <string.h>

namespace {

uint8_t *img;

void use_fake_image(uint32_t delta) {
    if (!img) img = (uint8_t *)VirtualAlloc(NULL, 0x20000, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    memset(img, 0xCC, 0x20000);
    g_base = img + delta; // the image pretends to sit delta bytes into the buffer
    g_size = 0x10000;
    ASSERT_TRUE(thunks_init());
}

// Routine at game address a: mov eax, 7; stc; ret  (what the game would have answered)
void put_routine(uint32_t a) {
    static const uint8_t code[] = {0xB8, 7, 0, 0, 0, 0xF9, 0xC3};
    memcpy(GA(a), code, sizeof code);
}

// Calls the routine with three stack arguments, caller pops, and returns EAX; *cf gets the
// carry flag as the caller sees it after the call.
uint32_t call_game(uint32_t a, uint32_t x, uint32_t y, uint32_t z, int *cf) {
    uint32_t eax = 0x55AA55AA; // what EAX holds before the call
    uint8_t c;
    void *fn = GA(a);
    __asm__ volatile("pushl %[z]\n\tpushl %[y]\n\tpushl %[x]\n\tcall *%[fn]\n\tsetc %[c]\n\taddl $12, %%esp"
                     : "+a"(eax), [c] "=q"(c)
                     : [fn] "r"(fn), [x] "g"(x), [y] "g"(y), [z] "g"(z)
                     : "ecx", "edx", "memory", "cc");
    *cf = c;
    return eax;
}

uint32_t seen_args[3];
void h_answer(HookRegs *r) {
    for (int i = 0; i < 3; i++) seen_args[i] = hook_arg(r, i + 1);
    r->eax = 0x1234;
    r->eflags &= ~1u; // clear carry
}
void h_carry(HookRegs *r) {
    r->eflags |= 1u;
}

TEST(Hook, HandlerResultAndFlagsReachTheCaller) {
    use_fake_image(0);
    put_routine(0x100100);
    int cf;
    EXPECT_EQ(call_game(0x100100, 1, 2, 3, &cf), 7u);
    EXPECT_EQ(cf, 1);
    hook(0x100100, h_answer, "test_answer");
    EXPECT_EQ(call_game(0x100100, 0xA, 0xB, 0xC, &cf), 0x1234u);
    EXPECT_EQ(cf, 0);
    EXPECT_EQ(seen_args[0], 0xAu);
    EXPECT_EQ(seen_args[1], 0xBu);
    EXPECT_EQ(seen_args[2], 0xCu);
}

TEST(Hook, FlagsWrittenByHandlerAreSeenAfterTheCall) {
    use_fake_image(0);
    static const uint8_t clc_ret[] = {0x31, 0xC0, 0xF8, 0xC3}; // xor eax,eax; clc; ret
    memcpy(GA(0x100200), clc_ret, sizeof clc_ret);
    hook(0x100200, h_carry, "test_carry");
    int cf;
    EXPECT_EQ(call_game(0x100200, 0, 0, 0, &cf), 0x55AA55AAu); // body skipped, EAX left alone
    EXPECT_EQ(cf, 1);
}

TEST(Hook, LandsOnTheRoutineWhenTheImageIsRelocated) {
    use_fake_image(0x8000);
    put_routine(0x100300);
    hook(0x100300, h_answer, "test_moved");
    EXPECT_EQ(img[0x8000 + 0x300], 0xE9);
    int cf;
    EXPECT_EQ(call_game(0x100300, 5, 6, 7, &cf), 0x1234u);
    EXPECT_EQ(seen_args[2], 7u);
}

TEST(Hook, SkipListMatchesWholeNamesOnly) {
    struct Case {
        const char *list, *name;
        bool skipped;
    } cases[] = {
        {"cd_play", "cd_play", true},           {"snd_play,cd_play", "cd_play", true},
        {"snd_play,cd_play", "snd_play", true}, {"play", "cd_play", false},
        {"cd_play", "cd_play_x", false},        {"xcd_play", "cd_play", false},
        {"a,cd_play,b", "cd_play", true},
    };
    for (const Case &c : cases) {
        use_fake_image(0);
        put_routine(0x100400);
        SetEnvironmentVariableA("ZDRX_SKIPHOOK", c.list);
        _putenv_s("ZDRX_SKIPHOOK", c.list);
        int before = hook_count();
        hook(0x100400, h_answer, c.name);
        EXPECT_EQ(hook_count() == before, c.skipped) << c.list << " / " << c.name;
        EXPECT_EQ(GA(0x100400)[0] == 0xB8, c.skipped) << c.list << " / " << c.name;
    }
    _putenv_s("ZDRX_SKIPHOOK", "");
}

} // namespace
