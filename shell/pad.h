// Gamepads: up to two pads (XInput first, then DirectInput) read into one button word, turned
// into the key presses the game's own keyboard set-up expects, or into options-menu operations
// while the menu is open; Start/Back hold flags for the character-select shortcuts; the game's
// menu_key query answered so that pad-held keys do not hide keyboard keys.
//
// The pads are reached through a small device seam, g_pad_src: the Windows side fills it with
// XInput and DirectInput (pad_win32.cpp), ZDRX_FAKEPAD and the tests with scripted readings.
// Everything here runs on the UI thread, except menu_key_pick (the game's thread).
#pragma once
#include <stdint.h>

// PadButtons: the XInput gamepad button bits, plus the two triggers.
enum : uint32_t {
    PAD_UP = 0x1,
    PAD_DOWN = 0x2,
    PAD_LEFT = 0x4,
    PAD_RIGHT = 0x8,
    PAD_START = 0x10,
    PAD_BACK = 0x20,
    PAD_L3 = 0x40,
    PAD_R3 = 0x80,
    PAD_LB = 0x100,
    PAD_RB = 0x200,
    PAD_A = 0x1000,
    PAD_B = 0x2000,
    PAD_X = 0x4000,
    PAD_Y = 0x8000,
    PAD_LT = 0x10000,
    PAD_RT = 0x20000,
};

// One XInput reading (the XINPUT_GAMEPAD fields used).
struct XiRaw {
    uint16_t buttons;
    uint8_t lt, rt;
    int16_t lx, ly;
};
// One DirectInput reading (the DIJOYSTATE fields used): buttons 0..9 (pressed: top bit set),
// point-of-view hat 0 in hundredths of a degree clockwise from north (low 16 bits 0xFFFF:
// centred), X and Y axes in -32,768..32,767.
struct DiRaw {
    uint8_t buttons[10];
    uint32_t pov;
    int32_t x, y;
};

uint32_t xi_map(const XiRaw *r); // triggers above 100, stick beyond +-13,000
uint32_t di_map(const DiRaw *r); // buttons X A B Y LB RB LT RT Back Start, hat, axes

// The device seam. Null members mean "none of that kind".
struct PadSource {
    int (*xi_read)(int slot, XiRaw *out); // slot 0..3: 1 when a controller is connected there
    int (*di_present)(void);              // 1 when DirectInput exists
    // Acts on a pending device change (re-enumerates); 1 when it did.
    int (*di_rescan)(void);
    int (*di_count)(void);
    int (*di_read)(int i, DiRaw *out); // 1 when device i delivered data
};
extern PadSource g_pad_src;

// What the mapping needs of the loader and the game. Table pointers are null while no game
// image is loaded.
struct PadHost {
    void (*kq_put)(uint8_t b); // one byte into the emulated keyboard's queue
    uint32_t (*ticks)(void);   // milliseconds
    long (*frames)(void);      // the 70 Hz retrace count
    const uint8_t *p_keys[2];  // p1_keys, p2_keys: up, down, left, right, attacks 1..6
    const uint8_t *scan_table; // scan code -> game key code, 128 entries
    const uint8_t *ext_table;  // E0 scan code -> game key code, 128 entries
};
extern PadHost g_pad_host;

extern uint8_t g_pad_shadow[128]; // 1 while a pad holds that game key
// Start (Super) and Back (Morvath) held on each pad at character select, for the shortcuts;
// both are written and read on the UI thread.
extern int g_super_hold[2], g_morvath_hold[2];

void pad_poll(void);
// A pad is connected, or a timed pad event is due (the Escape release, the test pad's script):
// the UI thread polls often.
int pad_active(void);
void pad_route(int p, uint32_t b);
void pad_apply(int p, uint32_t b);
uint32_t code_to_scan(uint8_t c); // scan code, +0x100 for an E0 key, or 0
void pad_shadow_clear(void);
// The game's menu_key answer from its key_down_table and the pad shadow: the one held key, else
// the one key held on the keyboard, else 0.
int menu_key_pick(const uint8_t *key_down, const uint8_t *shadow);

// ZDRX_FAKEPAD: "frame:buttons[:buttons2],...", frame decimal, buttons hexadecimal for player
// 1 (and player 2), "-" for no pad. Installs a scripted XInput source into g_pad_src; returns
// the number of entries (0: none, real pads are used).
int fakepad_init(const char *script);
// Forgets every poll state and the script (tests).
void pad_reset(void);

// The DirectInput enumeration's choice for one more game controller, with n_open devices
// opened already: DI_STOP (four are open), DI_SKIP (an XInput pad: its product id, product *
// 65,536 + vendor, is among the nxi ids of XInput pads present), DI_OPEN.
enum { DI_STOP, DI_SKIP, DI_OPEN };
int di_enum_decision(int n_open, uint32_t product, const uint32_t *xi_ids, int nxi);
// The id (product * 65,536 + vendor) of a raw-input device name that marks an XInput
// interface ("IG_" or "ig_"), from its "VID_" and "PID_" numbers (or "vid_", "pid_" when the
// upper-case forms are absent); 0 when it is no XInput interface or the numbers are missing.
uint32_t xinput_id_from_name(const char *name);

// Keeps the players of DirectInput pads across a re-enumeration: order[] receives, for the n
// devices just enumerated with identifiers ids[] (16 bytes each), the enumeration indices in
// the order they take: devices known before in their previous order (old[], nold), then new
// ones in enumeration order.
void di_keep_order(const uint8_t (*old)[16], int nold, const uint8_t (*ids)[16], int n, int *order);
