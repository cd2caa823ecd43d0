// The emulated ports: timer divisor, DAC palette, retrace toggle, the fixed answers, and
// the first-time log lines of unknown ports.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <string.h>

TEST(Ports, TimerDivisorFromCommandAndTwoBytes) {
    machine_reset();
    port_out(0x43, 0x36, 1);
    port_out(0x40, 0x9B, 1);
    port_out(0x40, 0x2E, 1);
    EXPECT_EQ(pit_divisor(), 0x2E9Bu);
    EXPECT_TRUE(log_has("PIT: divisore 11931 -> 100.01 Hz")) << log_text();
}

TEST(Ports, TimerPairsWithoutCommandAndAThirdByteStartsANewPair) {
    machine_reset();
    pit_reset();
    port_out(0x40, 0x00, 1);
    port_out(0x40, 0x00, 1);
    EXPECT_EQ(pit_divisor(), 0u);
    EXPECT_TRUE(log_has("PIT: divisore 0 -> 18.21 Hz")) << log_text();
    port_out(0x40, 0x34, 1); // low byte of a new pair: divisor unchanged so far
    EXPECT_EQ(pit_divisor(), 0u);
    port_out(0x40, 0x12, 1);
    EXPECT_EQ(pit_divisor(), 0x1234u);
    // A command byte between the two halves restarts the pair.
    port_out(0x40, 0x99, 1);
    port_out(0x43, 0x36, 1);
    port_out(0x40, 0x9B, 1);
    port_out(0x40, 0x2E, 1);
    EXPECT_EQ(pit_divisor(), 0x2E9Bu);
}

// 768 data bytes through a real `rep outsb` of test code fill the whole palette.
TEST(Ports, RepOutsbOf768BytesFillsThePalette) {
    machine_reset();
    memset(dac_palette(), 0, 768);
    machine_pal_clean();
    uint8_t *src = g_img + 0x4000;
    for (int i = 0; i < 768; i++) src[i] = (uint8_t)(i * 7 + 64); // some above 63
    Asm a = asm_at(0x100);
    emit(a, {0x56});                         // push esi
    emit(a, {0xBA, 0xC8, 0x03, 0x00, 0x00}); // mov edx, 0x3C8
    emit(a, {0x30, 0xC0});                   // xor al, al
    emit(a, {0xEE});                         // out dx, al
    emit(a, {0x42});                         // inc edx (0x3C9)
    emit(a, {0xB9, 0x00, 0x03, 0x00, 0x00}); // mov ecx, 768
    emit(a, {0xBE});                         // mov esi, src
    emit32(a, img_addr(0x4000));
    emit(a, {0xFC, 0xF3, 0x6E}); // cld; rep outsb
    emit(a, {0x5E, 0xC3});       // pop esi; ret
    run_at(0x100);
    for (int i = 0; i < 768; i++) ASSERT_EQ(dac_palette()[i / 3][i % 3], src[i] & 0x3F) << i;
    EXPECT_EQ(dac_now().w, 0);
    EXPECT_EQ(dac_now().sub_w, 0);
    EXPECT_EQ(machine_pal_dirty(), 1);

    // Read back with `rep insb`: the same 768 values.
    uint8_t *dst = g_img + 0x5000;
    memset(dst, 0xEE, 769);
    a = asm_at(0x180);
    emit(a, {0x57});                         // push edi
    emit(a, {0xBA, 0xC7, 0x03, 0x00, 0x00}); // mov edx, 0x3C7
    emit(a, {0x30, 0xC0, 0xEE});             // xor al, al; out dx, al
    emit(a, {0x42, 0x42});                   // edx = 0x3C9
    emit(a, {0xB9, 0x00, 0x03, 0x00, 0x00}); // mov ecx, 768
    emit(a, {0xBF});                         // mov edi, dst
    emit32(a, img_addr(0x5000));
    emit(a, {0xFC, 0xF3, 0x6C}); // cld; rep insb
    emit(a, {0x5F, 0xC3});       // pop edi; ret
    run_at(0x180);
    for (int i = 0; i < 768; i++) ASSERT_EQ(dst[i], src[i] & 0x3F) << i;
    EXPECT_EQ(dst[768], 0xEE);
    EXPECT_EQ(dac_now().r, 0);
}

TEST(Ports, SixteenBitWriteToDacIndexStoresTheSecondByteAsRed) {
    machine_reset();
    dac_palette()[5][0] = 0;
    port_out(0x3C8, 0x2A05, 2);
    EXPECT_EQ(dac_now().w, 5);
    EXPECT_EQ(dac_palette()[5][0], 42);
    EXPECT_EQ(dac_now().sub_w, 1);
    port_out(0x3C9, 0xFF, 1); // green, masked to 6 bits
    EXPECT_EQ(dac_palette()[5][1], 63);
}

TEST(Ports, DacReadsAdvanceLikeWritesAndWrapAt255) {
    machine_reset();
    dac_palette()[255][0] = 10;
    dac_palette()[255][1] = 11;
    dac_palette()[255][2] = 12;
    dac_palette()[0][0] = 13;
    port_out(0x3C7, 255, 1);
    EXPECT_EQ(port_in(0x3C9, 1), 10u);
    EXPECT_EQ(port_in(0x3C9, 1), 11u);
    EXPECT_EQ(port_in(0x3C9, 1), 12u);
    EXPECT_EQ(port_in(0x3C9, 1), 13u);
    EXPECT_EQ(dac_now().r, 0);
    EXPECT_EQ(port_in(0x3C7, 1), 0u);
}

TEST(Ports, RetraceStatusAlternatesNineAndZero) {
    machine_reset();
    dac_reset();
    EXPECT_EQ(port_in(0x3DA, 1), 9u);
    EXPECT_EQ(port_in(0x3DA, 1), 0u);
    EXPECT_EQ(port_in(0x3DA, 1), 9u);
}

TEST(Ports, FixedAnswers) {
    machine_reset();
    port_out(0x21, 0x1FB, 2);
    EXPECT_EQ(port_in(0x21, 1), 0xFBu);
    kbd_set_port60(0x9E);
    EXPECT_EQ(port_in(0x60, 1), 0x9Eu);
    port_out(0x61, 0xFF, 1);
    EXPECT_EQ(port_in(0x61, 1), 0u);
    EXPECT_EQ(port_in(0x201, 1), 0xF0u);
    EXPECT_EQ(port_in(0x40, 2), 0xFFFFu);
    EXPECT_EQ(port_in(0x2E8, 4), 0xFFFFFFFFu);
    log_clear();
    port_out(0x20, 0x20, 1); // end of interrupt: known, never logged
    port_out(0x21, 0, 1);
    EXPECT_EQ(log_text(), "");
}

// The keyboard status port, read by a real IN of test code: logged once, at the game address.
TEST(Ports, KeyboardStatusPortLoggedOnce) {
    machine_reset();
    Asm a = asm_at(0x140);
    emit(a, {0xE4, 0x64}); // in al, 0x64
    emit(a, {0xA2});       // mov [0x2300], al
    emit32(a, img_addr(0x2300));
    emit(a, {0xE4, 0x64, 0xC3});
    g_img[0x2300] = 0;
    run_at(0x140);
    EXPECT_EQ(g_img[0x2300], 0xFF);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u) << log_text();
    EXPECT_EQ(lines[0], "IN  porta 0x064 (size 1) -> 0xffffffff  [prima volta, da 0x100140]");
}

TEST(Ports, UnknownPortLoggedOncePerDirection) {
    machine_reset();
    cpu_set_cur_eip(0x123456);
    port_out(0x2E0, 0x55, 1);
    port_out(0x2E0, 0x66, 1);
    port_in(0x2E0, 2);
    port_in(0x2E0, 2);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u) << log_text();
    EXPECT_EQ(lines[0], "OUT porta 0x2e0 <- 0x55 (size 1)  [prima volta, da 0x123456]");
    EXPECT_EQ(lines[1], "IN  porta 0x2e0 (size 2) -> 0xffffffff  [prima volta, da 0x123456]");
}
