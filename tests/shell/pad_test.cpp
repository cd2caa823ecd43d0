// Gamepad readings, mapping and routing on the portable side, with the game's key tables laid
// out as the stand-in game has them and the keyboard queue captured.
#include "shell/pad.h"
#include "shell/pad_private.h"
#include "base/config.h"
#include "shell/menu.h"
#include "shell/menu_private.h"
#include "tests/common/logstub.h"
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {

std::vector<uint8_t> g_kq;
uint32_t g_now = 1000;
long g_fr;
uint8_t scan_tab[128], ext_tab[128], p1[10], p2[10];
const uint8_t k_p1[10] = {0x65, 0x6A, 0x67, 0x68, 0x1E, 0x1F, 0x20, 0x2C, 0x2D, 0x2E}; // arrows; A S D Z X C
const uint8_t k_p2[10] = {0x48, 0x50, 0x4B, 0x4D, 0x17,
                          0x18, 0x19, 0x25, 0x26, 0x27}; // keypad 8 2 4 6; I O P K L ;

// Readings the seam hands out.
XiRaw xi[4];
int xi_on[4];
DiRaw di[6];
int di_on[6], di_n, di_pending, di_exists;

int fake_xi(int s, XiRaw *o) {
    if (!xi_on[s]) return 0;
    *o = xi[s];
    return 1;
}
int fake_di_present() {
    return di_exists;
}
int fake_di_rescan() {
    if (!di_pending) return 0;
    di_pending = 0;
    di_n = di_n == 1 ? 2 : di_n; // the scan finds the device plugged in
    return 1;
}
int fake_di_count() {
    return di_n;
}
int fake_di_read(int i, DiRaw *o) {
    if (!di_on[i]) return 0;
    *o = di[i];
    return 1;
}

void put(uint8_t b) {
    g_kq.push_back(b);
}
uint32_t ticks() {
    return g_now;
}
long frames() {
    return g_fr;
}

struct Pad : ::testing::Test {
    void SetUp() override {
        pad_reset();
        fakepad_init(""); // no script: the seam below is read
        g_kq.clear();
        log_clear();
        memset(scan_tab, 0, sizeof scan_tab);
        for (int i = 1; i <= 0x58; i++) scan_tab[i] = (uint8_t)i;
        static const uint8_t ext[] = {0x1C, 0x1D, 0x35, 0x38, 0x47, 0x48, 0x49,
                                      0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
        memset(ext_tab, 0, sizeof ext_tab);
        for (int i = 0; i < 14; i++) ext_tab[ext[i]] = (uint8_t)(0x60 + i);
        memcpy(p1, k_p1, 10);
        memcpy(p2, k_p2, 10);
        g_pad_host = {put, ticks, frames, {p1, p2}, scan_tab, ext_tab};
        memset(xi, 0, sizeof xi);
        memset(xi_on, 0, sizeof xi_on);
        memset(di, 0, sizeof di);
        memset(di_on, 0, sizeof di_on);
        di_n = di_pending = di_exists = 0;
        g_pad_src = {fake_xi, fake_di_present, fake_di_rescan, fake_di_count, fake_di_read};
        for (int p = 0; p < 2; p++) memcpy(g_padbtn[p], g_padbtn_def, sizeof g_padbtn[p]);
        menu_force_open(0);
        g_menu_capture = -1;
        g_menu_tab = 0;
        g_menu_sel = 1;
        g_menu_host = {};
        g_now = 1000;
        g_fr = 0;
    }
    std::vector<uint8_t> take() {
        std::vector<uint8_t> v = g_kq;
        g_kq.clear();
        return v;
    }
    void press(int slot, uint32_t buttons) {
        xi_on[slot] = 1;
        xi[slot].buttons = (uint16_t)buttons;
        xi[slot].rt = (buttons & PAD_RT) ? 255 : 0;
        xi[slot].lt = (buttons & PAD_LT) ? 255 : 0;
        pad_poll();
    }
};
using Bytes = std::vector<uint8_t>;

TEST(PadReadings, XInputTriggersAndStickThresholds) {
    struct {
        uint8_t lt, rt;
        int16_t lx, ly;
        uint32_t want;
    } cases[] = {
        {100, 0, 0, 0, 0},        {101, 0, 0, 0, PAD_LT},      {0, 101, 0, 0, PAD_RT},
        {0, 0, -13000, 0, 0},     {0, 0, -13001, 0, PAD_LEFT}, {0, 0, 13001, 0, PAD_RIGHT},
        {0, 0, 0, 13001, PAD_UP}, {0, 0, 0, -13001, PAD_DOWN}, {0, 0, 13000, -13000, 0},
    };
    for (auto &c : cases) {
        XiRaw r = {PAD_A, c.lt, c.rt, c.lx, c.ly};
        EXPECT_EQ(xi_map(&r), PAD_A | c.want) << (int)c.lt << " " << (int)c.rt << " " << c.lx << " " << c.ly;
    }
}

TEST(PadReadings, DirectInputHatButtonsAndAxes) {
    struct {
        uint32_t pov;
        uint32_t want;
    } hats[] = {
        {0xFFFFFFFF, 0},
        {0x0000FFFF, 0},
        {0, PAD_UP},
        {2000, PAD_UP},
        {4500, PAD_UP | PAD_RIGHT},
        {9000, PAD_RIGHT},
        {13500, PAD_RIGHT | PAD_DOWN},
        {18000, PAD_DOWN},
        {22500, PAD_DOWN | PAD_LEFT},
        {27000, PAD_LEFT},
        {31500, PAD_UP | PAD_LEFT},
        {35999, PAD_UP},
    };
    for (auto &h : hats) {
        DiRaw r = {};
        r.pov = h.pov;
        EXPECT_EQ(di_map(&r), h.want) << h.pov;
    }
    const uint32_t order[10] = {PAD_X,  PAD_A,  PAD_B,  PAD_Y,    PAD_LB,
                                PAD_RB, PAD_LT, PAD_RT, PAD_BACK, PAD_START};
    for (int i = 0; i < 10; i++) {
        DiRaw r = {};
        r.pov = 0xFFFF;
        r.buttons[i] = 0x80;
        EXPECT_EQ(di_map(&r), order[i]) << i;
        r.buttons[i] = 0x7F; // only the top bit means pressed
        EXPECT_EQ(di_map(&r), 0u) << i;
    }
    DiRaw r = {};
    r.pov = 0xFFFF;
    r.x = -13000;
    r.y = 13000;
    EXPECT_EQ(di_map(&r), 0u);
    r.x = -13001;
    r.y = 13001;
    EXPECT_EQ(di_map(&r), PAD_LEFT | PAD_DOWN);
    r.x = 13001;
    r.y = -13001;
    EXPECT_EQ(di_map(&r), PAD_RIGHT | PAD_UP);
}

TEST(PadDiscovery, FifthDirectInputDeviceAndXInputPadsAreNotOpened) {
    const uint32_t xi_ids[2] = {0x028E045E, 0x02FF045E};
    EXPECT_EQ(di_enum_decision(0, 0x05C4054C, xi_ids, 2), DI_OPEN);
    EXPECT_EQ(di_enum_decision(3, 0x05C4054C, xi_ids, 2), DI_OPEN);
    EXPECT_EQ(di_enum_decision(4, 0x05C4054C, xi_ids, 2), DI_STOP);
    EXPECT_EQ(di_enum_decision(1, 0x02FF045E, xi_ids, 2), DI_SKIP);
    EXPECT_EQ(di_enum_decision(1, 0x02FF045E, xi_ids, 0), DI_OPEN); // no XInput pad present
}

TEST(PadDiscovery, XInputIdsFromRawInputNames) {
    struct {
        const char *name;
        uint32_t want;
    } cases[] = {
        {"\\\\?\\HID#VID_045E&PID_028E&IG_00#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
         0x028E045E},
        {"\\\\?\\hid#vid_045e&pid_02ff&ig_00#8&2d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0x02FF045E},
        {"\\\\?\\HID#VID_054C&PID_05C4#7&3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0}, // no IG_
        {"\\\\?\\HID#IG_00&PID_028E#x", 0},                                                     // no vendor
    };
    for (auto &c : cases) EXPECT_EQ(xinput_id_from_name(c.name), c.want) << c.name;
}

TEST(PadDiscovery, SameModelPadsKeepTheirOrderAcrossAScan) {
    uint8_t a[16] = {1}, b[16] = {2}, c[16] = {3};
    uint8_t old[2][16], now[3][16];
    memcpy(old[0], a, 16);
    memcpy(old[1], b, 16);
    memcpy(now[0], c, 16); // Windows now lists a new pad first and the two old ones swapped
    memcpy(now[1], b, 16);
    memcpy(now[2], a, 16);
    int order[3];
    di_keep_order(old, 2, now, 3, order);
    EXPECT_EQ(order[0], 2); // a stays player 1
    EXPECT_EQ(order[1], 1); // b stays player 2
    EXPECT_EQ(order[2], 0);
    di_keep_order(old, 2, now, 0, order); // every pad gone: nothing to order
}

TEST_F(Pad, CodeToScanFindsPlainThenExtendedCodes) {
    EXPECT_EQ(code_to_scan(0), 0u);
    EXPECT_EQ(code_to_scan(0x1E), 0x1Eu);
    EXPECT_EQ(code_to_scan(0x65), 0x148u); // up arrow: E0 48
    EXPECT_EQ(code_to_scan(0x7F), 0u);
    g_pad_host.scan_table = nullptr; // no game loaded
    EXPECT_EQ(code_to_scan(0x1E), 0u);
}

TEST_F(Pad, AttackButtonsGiveTheConfiguredKeysMakeAndBreak) {
    press(0, PAD_X); // attack 1 of player 1: key code 0x1E
    EXPECT_EQ(take(), (Bytes{0x1E}));
    EXPECT_EQ(g_pad_shadow[0x1E], 1);
    press(0, 0);
    EXPECT_EQ(take(), (Bytes{0x9E}));
    EXPECT_EQ(g_pad_shadow[0x1E], 0);
    press(0, PAD_RT); // attack 6 (heavy kick) on the right trigger: 0x2E
    EXPECT_EQ(take(), (Bytes{0x2E}));
    g_padbtn[0][5] = 0; // unassigned: nothing
    press(0, 0);
    EXPECT_EQ(take(), (Bytes{}));
    EXPECT_NE(log_text().find("pad 1: pulsanti 0x04000\npad 1: pulsanti 0x00000\npad 1: pulsanti 0x20000\n"),
              std::string::npos);
}

TEST_F(Pad, SecondPadIsPlayerTwoWithItsOwnKeys) {
    press(0, 0);
    press(1, PAD_Y); // player 2's attack 2: 0x18
    EXPECT_EQ(take(), (Bytes{0x18}));
    EXPECT_NE(log_text().find("gamepad 2 collegato -> giocatore"), std::string::npos);
}

TEST_F(Pad, DpadGivesThePlayersKeyAndTheCursorKeyOnce) {
    // The stand-in's player 1 is on the cursor keys: up is E0 48 once, not twice.
    press(0, PAD_UP);
    EXPECT_EQ(take(), (Bytes{0xE0, 0x48}));
    press(0, 0);
    EXPECT_EQ(take(), (Bytes{0xE0, 0xC8}));
    // Both players' keys away from the cursor keys: W, then E0 48 as well.
    p1[0] = 0x11;
    p1[1] = 0x1F;
    p1[2] = 0x1E;
    p1[3] = 0x20;
    press(0, PAD_UP);
    EXPECT_EQ(take(), (Bytes{0x11, 0xE0, 0x48}));
    press(0, PAD_UP | PAD_RIGHT);
    EXPECT_EQ(take(), (Bytes{0x20, 0xE0, 0x4D}));
}

TEST_F(Pad, BackAloneIsEscapeReleasedAbout120msLater) {
    press(0, PAD_BACK);
    EXPECT_EQ(take(), (Bytes{}));
    press(0, 0);
    EXPECT_EQ(take(), (Bytes{0x01}));
    g_now += 119;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{}));
    g_now += 1;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0x81}));
    pad_poll();
    EXPECT_EQ(take(), (Bytes{}));
}

TEST_F(Pad, BackHeldWithAnotherButtonIsAModifier) {
    press(0, PAD_BACK);
    press(0, PAD_BACK | PAD_A);
    EXPECT_EQ(g_morvath_hold[0], 1);
    press(0, PAD_BACK);
    press(0, 0);
    g_now += 500;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0x2C, 0xAC})); // only A's key (light kick, Z)
    EXPECT_EQ(g_morvath_hold[0], 0);
}

TEST_F(Pad, StartIsEnterAndRaisesTheSuperHold) {
    press(0, PAD_START);
    EXPECT_EQ(take(), (Bytes{0x1C}));
    EXPECT_EQ(g_super_hold[0], 1);
    press(0, 0);
    EXPECT_EQ(take(), (Bytes{0x9C}));
    EXPECT_EQ(g_super_hold[0], 0);
    // Start pressed while Back is held: the hidden-character hold, and no Enter.
    press(0, PAD_BACK);
    g_menu_host = {};
    g_pad_menu_prev[0] = PAD_START | PAD_BACK; // not new: no menu shortcut
    pad_apply(0, PAD_BACK | PAD_START);
    EXPECT_EQ(g_morvath_hold[0], 1);
    EXPECT_EQ(g_super_hold[0], 1);
    EXPECT_EQ(take(), (Bytes{}));
}

TEST_F(Pad, StartWithBackTogglesTheMenuAndNeitherKeyReachesTheGame) {
    press(0, PAD_START | PAD_BACK);
    EXPECT_EQ(menu_is_open(), 1);
    EXPECT_NE(log_text().find("menu aperto"), std::string::npos);
    press(0, 0);
    press(0, PAD_BACK | PAD_START);
    EXPECT_EQ(menu_is_open(), 0);
    EXPECT_NE(log_text().find("menu chiuso"), std::string::npos);
    press(0, PAD_BACK);
    press(0, 0);
    g_now += 500;
    pad_poll();
    for (uint8_t b : take()) {
        EXPECT_NE(b, 0x1C);
        EXPECT_NE(b, 0x01);
    }
}

TEST_F(Pad, OpenMenuTakesTheButtonsAndTheGameGetsNone) {
    menu_force_open(1);
    g_menu_tab = TAB_VIDEO;
    g_menu_sel = 0;
    menu_build();
    press(0, PAD_DOWN);
    EXPECT_EQ(g_menu_sel, 1);
    press(0, 0);
    press(0, PAD_RB);
    EXPECT_EQ(g_menu_tab, TAB_ARTWORK);
    press(0, 0);
    press(0, PAD_LB);
    EXPECT_EQ(g_menu_tab, TAB_VIDEO);
    press(0, 0);
    int size_before = g_vid[VID_SCANLINE];
    g_menu_sel = 3;
    press(0, PAD_RIGHT);
    EXPECT_EQ(g_vid[VID_SCANLINE], size_before < 100 ? size_before + 10 : 100);
    press(0, 0);
    press(0, PAD_B);
    EXPECT_EQ(menu_is_open(), 0);
    EXPECT_EQ(take(), (Bytes{}));
    g_vid[VID_SCANLINE] = size_before;
}

TEST_F(Pad, CaptureCountsOnlyTheOwningPadAndSwapsButtons) {
    menu_force_open(1);
    g_menu_tab = TAB_CONTROLS;
    menu_build();
    g_menu_sel = 9; // player 2, medium punch (slot 7), now Y
    g_padbtn[1][1] = PAD_Y;
    g_padbtn[1][0] = PAD_X;
    g_menu_sel = 8; // player 2, light punch (slot 6), X
    menu_activate();
    ASSERT_EQ(g_menu_capture, 8);
    EXPECT_NE(strstr(menu_message(), "player 2"), nullptr);
    press(0, PAD_Y); // player 1's pad: ignored
    EXPECT_EQ(g_menu_capture, 8);
    press(1, PAD_Y);
    EXPECT_EQ(g_menu_capture, -1);
    EXPECT_EQ(g_padbtn[1][0], PAD_Y);
    EXPECT_EQ(g_padbtn[1][1], PAD_X); // the attack that had Y took light punch's old button
    EXPECT_EQ(menu_message()[0], 0);
    EXPECT_EQ(take(), (Bytes{}));
}

TEST_F(Pad, CaptureTakesTheFirstButtonInItsOrder) {
    menu_force_open(1);
    g_menu_tab = TAB_CONTROLS;
    menu_build();
    g_menu_sel = 3; // player 1 heavy punch
    menu_activate();
    press(0, PAD_START); // not assignable: ignored, capture waits
    EXPECT_EQ(g_menu_capture, 3);
    press(0, PAD_START | PAD_R3 | PAD_LB | PAD_B);
    EXPECT_EQ(g_padbtn[0][2], PAD_B);
    EXPECT_EQ(g_padbtn[0][4], PAD_RB); // medium kick had B, takes heavy punch's RB
}

TEST_F(Pad, UnpluggingReleasesEveryKeyThePadHeld) {
    press(0, 0);
    // Player 2's left is keypad 4; the cursor key E0 4B is player 1's left already.
    press(1, PAD_X | PAD_LEFT);
    EXPECT_EQ(take(), (Bytes{0x4B, 0x17}));
    xi_on[1] = 0;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0xCB, 0x97}));
    EXPECT_NE(log_text().find("gamepad 2 scollegato"), std::string::npos);
    EXPECT_EQ(g_pad_shadow[0x17], 0);
    // Plugged in again with the button still down: a fresh press.
    press(1, PAD_X);
    EXPECT_EQ(take(), (Bytes{0x17}));
}

TEST_F(Pad, XInputFirstThenDirectInputSkippingSilentDevices) {
    di_exists = 1;
    di_n = 2;
    di_on[0] = 0; // delivers no data
    di_on[1] = 1;
    di[1].pov = 0xFFFF;
    di[1].buttons[0] = 0x80; // X
    xi_on[2] = 1;
    xi[2].buttons = PAD_A;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0x2C, 0x17})); // player 1 = XInput slot 2 (A), player 2 = DirectInput (X)
    EXPECT_EQ(g_pad_present[0], 1);
    EXPECT_EQ(g_pad_present[1], 1);
}

TEST_F(Pad, DeviceChangeRescansAndLogsTheNewCount) {
    di_exists = 1;
    di_n = 1;
    di_on[0] = di_on[1] = 1;
    di[0].pov = di[1].pov = 0xFFFF;
    pad_poll();
    EXPECT_EQ(g_pad_present[1], 0);
    di_pending = 1;
    pad_poll();
    EXPECT_NE(log_text().find("gamepad DirectInput: 2\n"), std::string::npos);
    EXPECT_EQ(g_pad_present[1], 1);
}

TEST_F(Pad, FakepadScriptPressesAndReleasesOnItsFrames) {
    ASSERT_EQ(fakepad_init("0:1000,70:0"), 2);
    g_fr = 3;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0x2C}));
    EXPECT_NE(log_text().find("FAKEPAD frame 3: 0x1000\n"), std::string::npos);
    g_fr = 69;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{}));
    g_fr = 70;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0xAC}));
}

TEST_F(Pad, FakepadScriptSecondPadAndUnplugging) {
    ASSERT_EQ(fakepad_init("0:0:4000,10:-:-"), 2);
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0x17}));
    g_fr = 10;
    pad_poll();
    EXPECT_EQ(take(), (Bytes{0x97}));
    EXPECT_NE(log_text().find("gamepad 1 scollegato"), std::string::npos);
    EXPECT_NE(log_text().find("gamepad 2 scollegato"), std::string::npos);
}

TEST(PadParse, FakepadStopsAtAnEntryWithoutItsColon) {
    EXPECT_EQ(fakepad_init("5:20,bad,9:1"), 1);
    EXPECT_EQ(fakepad_init(nullptr), 0);
    EXPECT_EQ(fakepad_init("x:1"), 0);
    fakepad_init("");
}

TEST(PadMenuKey, PadHeldKeysDoNotHideAKeyboardKey) {
    struct {
        std::vector<int> kb, pad;
        int want;
    } cases[] = {
        {{}, {}, 0},
        {{0x1E}, {}, 0x1E},
        {{}, {0x2C}, 0x2C},     // only a pad key: that one
        {{0x1E, 0x20}, {}, 0},  // two keyboard keys: none
        {{0x1E}, {0x2C}, 0x1E}, // keyboard and pad: the keyboard's
        {{0x1E}, {0x2C, 0x2D}, 0x1E},
        {{}, {0x2C, 0x2D}, 0},
        {{0x7E}, {}, 0}, // entries 126 and 127 are not looked at
    };
    for (auto &c : cases) {
        uint8_t down[128] = {}, shadow[128] = {};
        for (int k : c.kb) down[k] = 1;
        for (int k : c.pad) down[k] = shadow[k] = 1;
        EXPECT_EQ(menu_key_pick(down, shadow), c.want);
    }
}

} // namespace
