// The in-game options menu: its items on six tabs built from the settings and the language,
// the operations that move, switch tabs, change, activate, open and close, the keyboard table,
// and its drawing into the 640x400 Overlay with the 8x16 bitmap font. Everything runs on the
// UI thread. What needs Windows (full screen, saving, restart, quit, the game's key table, the
// shell) is reached through g_menu_host, which the Windows side fills in (menu_win32.cpp).
#pragma once
#include <stdint.h>
#include "state/state.h"

// Item types.
enum { MI_HEADER, MI_CHOICE, MI_PERCENT, MI_BUTTON, MI_ACTION, MI_SLOT, MI_REPLAY };
// Change effects of choice items.
enum { EFF_NONE = 0, EFF_FULLSCREEN = 1, EFF_ARTWORK = 2, EFF_LANGUAGE = 5, EFF_MUSIC = 7 };
// Action codes.
enum {
    ACT_RESTORE_BUTTONS = 1,
    ACT_CLOSE = 2,
    ACT_QUIT = 3,
    ACT_OPEN_ART_FOLDER = 4,
    ACT_RESTART = 6,
    ACT_IMPORT_3DO = 8,
    ACT_STATE_SAVE = 9,
    ACT_STATE_LOAD = 10,
    ACT_RECORD = 11
};
// Tabs.
enum { TAB_VIDEO, TAB_ARTWORK, TAB_AUDIO, TAB_GAME, TAB_CHEATS, TAB_CONTROLS, TAB_SYSTEM, TAB_COUNT };

// One item of the current tab; label and value names are already localised.
struct MenuItem {
    int type;                 // MI_*
    const char *label;        // UTF-8
    int *value;               // the setting a choice or percentage edits
    const char *const *names; // value names of a choice
    int count;                // number of value names
    // choice: EFF_*; percentage: step (0 = 10 over 0..100, any other = that step over 40..100);
    // button: slot in g_padbtn (pad * 6 + attack, 0..11); action: ACT_*; MI_SLOT (the chosen save
    // state slot, Left/Right change it), MI_REPLAY (the replay to play, Left/Right pick it, Enter
    // plays it): none.
    int extra;
};

constexpr int MENU_MAX_ITEMS = 64;
constexpr int MENU_ROWS = 17; // items visible at once in the Overlay menu

extern MenuItem g_items[MENU_MAX_ITEMS];
extern int g_nitems;
extern int g_menu_tab;                 // TAB_*, initially 0; any value above TAB_CONTROLS shows System
extern int g_menu_sel;                 // selected item, initially 1
extern int g_menu_top;                 // first visible item
extern int g_menu_capture;             // index of the button item waiting for a pad button, or -1
extern int g_music_sel, g_music_nopts; // the music choice shown, and how many there are

// What the menu needs from the rest of the loader. Null members do nothing (a choice with
// EFF_FULLSCREEN then just stores its value).
struct MenuHost {
    void (*set_fullscreen)(int on);
    int (*cfg_save)(void);
    void (*art_load)(void);            // the artwork choice changed
    void (*clear_game_keys)(void);     // the game's 128-byte key_down_table
    void (*quit)(void);                // save, log, end the process with 0
    void (*restart)(void);             // save, then a new loader instance as the game ends
    void (*open_art_folder)(void);     // the shell opens the artwork folder
    void (*import3do)(void);           // starts the 3DO soundtrack import
    const char *(*version_name)(void); // the game build's name, or null when none is selected
    int (*has_midi)(void);             // the build has MIDI entry points
    int (*music3do_present)(void);     // an imported 3DO soundtrack is present
    void (*hold)(int held);            // the game is held (1, the menu opened) or goes on (0)
    // Save states: the chosen slot (1 to 4) and its change, the views of the four slots (views[i]
    // is slot i + 1), a save into or a load from a slot asked from the open menu (its outcome
    // comes later, through menu_states_done). Without them the menu keeps its own slot and shows
    // every slot empty.
    int (*state_slot)(void);
    void (*state_set_slot)(int slot);
    void (*state_views)(StateSlotView *views);
    void (*state_save)(int slot);
    void (*state_load)(int slot);
    // Replays: whether one is being recorded, a start of the recording (the menu then closes) or its
    // stop asked from the open menu (the stop's outcome comes later, through menu_replays_done), the names of
    // the replays folder's files (at most max, newest first, each under 64 bytes; their number), and playing
    // one of them (1: asked, the menu closes; 0: not playable, why (n bytes, the menu's language) says why).
    int (*replay_recording)(void);
    void (*replay_record)(void);
    int (*replay_list)(char (*names)[64], int max);
    int (*replay_play)(const char *name, char *why, int n);
};
extern MenuHost g_menu_host;

void menu_build(void);
void menu_move(int d);
void menu_tab(int d);
void menu_change(int d);
void menu_activate(void);
// The item's value text (at most n bytes with the terminator): the choice's name, "%d%%", the
// pad button's name or "press a button..." while it captures; empty for headers and actions.
void menu_value(const MenuItem *it, char *buf, int n);
void menu_set_open(int open); // does nothing when the menu already is in that state
// 1 while the menu is open. For the shell's own files: below the shell each part is told
// through its own function (MenuHost.hold) and keeps its own flag.
int menu_is_open(void);
// The chosen save state slot, 1 to 4 (the host's when it has one).
int menu_state_slot(void);
// What the Game tab shows of slot 1 to 4, as last read (menu_build on the Game tab reads them).
const StateSlotView *menu_slot_view(int slot);
// The texts of slot 1 to 4's card (n bytes each): above, its number and date ("2 2027-01-03",
// local time); below, the time ("14:05:09"), or "refused" for a whole state of another build or
// loader; *none: the word shown in place of a picture the slot does not have ("empty",
// "refused", "no picture"), null when it has one.
void menu_card_texts(int slot, char *top, char *bottom, int n, const char **none);
// A save or load asked from the menu has its outcome: line (the state module's last line, e.g.
// "slot 2 saved, frame 812 (...)") into the message line without its parenthesis and with a
// capital, the slots read again, the menu redrawn when it is open. UI thread.
void menu_states_done(const char *line);
// A start or stop of the recording asked from the menu has had its frame point: the message line
// says whether it records, the file it wrote, or that it did not start; the tab is built again.
// UI thread.
void menu_replays_done(void);
// The status line (UTF-8, at most 159 bytes kept); empty: the default hint.
const char *menu_message(void);
void menu_set_message(const char *text);
// Clears the Overlay, then draws the menu when it is open, else marks the Overlay changed.
void menu_redraw(void);
// The name of a pad button mask: "-", "A", "B", "X", "Y", "LB", "RB", "LT", "RT", "L3", "R3", "?".
const char *pad_button_name(uint32_t mask);

// Virtual-key codes the menu answers (Windows' values).
enum {
    MK_BACK = 0x08,
    MK_TAB = 0x09,
    MK_RETURN = 0x0D,
    MK_ESCAPE = 0x1B,
    MK_SPACE = 0x20,
    MK_PRIOR = 0x21,
    MK_NEXT = 0x22,
    MK_LEFT = 0x25,
    MK_UP = 0x26,
    MK_RIGHT = 0x27,
    MK_DOWN = 0x28,
    MK_F1 = 0x70
};
// A key-down while the menu is open (F1 excepted, which the window toggles): the keyboard
// table. sys: a system key-down (Alt held); repeat: an auto-repeat; shift: Shift is held.
void menu_key(int vk, int sys, int repeat, int shift);

// ---------------------------------------------------------------- drawing (menu_draw.cpp)

// Draws UTF-8 text at (x, y) into the Overlay in colour 0xBBGGRR; characters the font lacks
// are blanks; columns past 639 are cut; callers keep y within 0..384.
void ovl_text(int x, int y, const char *s, uint32_t colour);
int text_w(const char *s); // 8 pixels a character, decoded as ovl_text does
void menu_draw(void);
// Where the Game tab's slot cards lie in the Overlay: slot 1 to 4's picture (120 x 75, the
// 80 x 50 picture with each of its pixels 1.5 wide and high, nearest) has its top-left at
// (menu_card_x(slot), MENU_CARD_Y + 18); its date line is at MENU_CARD_Y, its time below the picture.
constexpr int MENU_CARD_Y = 200, MENU_CARD_W = 120, MENU_CARD_H = 75;
int menu_card_x(int slot);

// ---------------------------------------------------------------- the high-resolution picture (menu_hd.cpp)

struct HdMenu;
// The menu as the high-resolution picture shows it (video/hdtext.h's source): items, values,
// texts and the selection, pointing into storage of its own that stays valid until the next call.
void menu_hd_fill(HdMenu *m);
