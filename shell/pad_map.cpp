// Gamepad mapping and routing, with no Windows call: readings to button words, the poll over
// the device seam, menu or game routing, key events in the game's own key table, the hold
// flags, the game's menu_key answer, the ZDRX_FAKEPAD script and the DirectInput order.
#include "shell/pad.h"
#include "shell/pad_private.h"
#include "base/log.h"
#include "base/config.h"
#include "shell/menu.h"
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

// Turns pad readings into key events for the game or into operations on the options menu. pad_poll
// drives it: it sends a due Escape release, advances the scripted pad, gathers up to two button
// words through g_pad_src and hands each to pad_route, which either works the menu or calls
// pad_apply. Two histories are kept because they differ in use: g_pad_menu_prev finds new presses
// for routing, while s_pad_prev holds what pad_apply compares against to send only changes.
// g_pad_host must be filled before key events can reach the game; its null members are tolerated.
PadSource g_pad_src;
PadHost g_pad_host;
uint32_t g_pad_menu_prev[2];
int g_pad_present[2];
uint8_t g_pad_shadow[128];
static uint32_t s_pad_prev[2]; // buttons last applied to the game
static int s_back_combo[2];    // Back was a modifier of another button since it went down
static uint32_t s_esc_up_at;   // 0, or the tick at which the Escape release is due
int g_super_hold[2], g_morvath_hold[2];

static int s_apply_logs; // "pad %d: pulsanti" lines written, both players together

// ---------------------------------------------------------------- readings

uint32_t xi_map(const XiRaw *r) {
    // The PAD_ button bits equal XInput's own, so the word is copied as it is; the triggers use
    // bits above 16.
    uint32_t b = r->buttons;
    if (r->lt > 100) b |= PAD_LT;
    if (r->rt > 100) b |= PAD_RT;
    if (r->lx < -13000) b |= PAD_LEFT;
    if (r->lx > 13000) b |= PAD_RIGHT;
    if (r->ly > 13000) b |= PAD_UP;
    if (r->ly < -13000) b |= PAD_DOWN;
    return b;
}

uint32_t di_map(const DiRaw *r) {
    static const uint32_t order[10] = {PAD_X,  PAD_A,  PAD_B,  PAD_Y,    PAD_LB,
                                       PAD_RB, PAD_LT, PAD_RT, PAD_BACK, PAD_START};
    uint32_t b = 0;
    for (int i = 0; i < 10; i++)
        if (r->buttons[i] & 0x80) b |= order[i];
    // Each direction covers 90 degrees and the sectors share their edges, so a diagonal sets two
    // bits: 4500 gives up and right, 18000 only down. Up wraps through north, hence its "or".
    if ((r->pov & 0xFFFF) != 0xFFFF) {
        uint32_t a = r->pov;
        if (a <= 4500 || a >= 31500) b |= PAD_UP;
        if (a >= 4500 && a <= 13500) b |= PAD_RIGHT;
        if (a >= 13500 && a <= 22500) b |= PAD_DOWN;
        if (a >= 22500 && a <= 31500) b |= PAD_LEFT;
    }
    if (r->x < -13000) b |= PAD_LEFT;
    if (r->x > 13000) b |= PAD_RIGHT;
    // DirectInput's Y axis grows downwards, the reverse of XInput's, so the signs are swapped
    // against xi_map.
    if (r->y < -13000) b |= PAD_UP;
    if (r->y > 13000) b |= PAD_DOWN;
    return b;
}

// ---------------------------------------------------------------- the game's keys

static void put(uint8_t b) {
    if (g_pad_host.kq_put) g_pad_host.kq_put(b);
}
static uint32_t ticks(void) {
    return g_pad_host.ticks ? g_pad_host.ticks() : 0;
}

// Searches the game's tables backwards, from key code to scan code. Plain keys are tried first, so
// a code found in both tables yields the plain one; index 0 is skipped because 0 means "no key".
uint32_t code_to_scan(uint8_t c) {
    if (c == 0 || !g_pad_host.scan_table || !g_pad_host.ext_table) return 0;
    for (int i = 1; i < 128; i++)
        if (g_pad_host.scan_table[i] == c) return (uint32_t)i;
    for (int i = 1; i < 128; i++)
        if (g_pad_host.ext_table[i] == c) return 0x100u | (uint32_t)i;
    return 0;
}

void pad_shadow_clear(void) {
    memset(g_pad_shadow, 0, sizeof g_pad_shadow);
}

// Sends the bytes a keyboard would: 0x148 gives E0 48 when pressed and E0 C8 when released, the
// top bit marking a release.
static void scan_event(uint32_t s, int held) {
    if (s & 0x100) put(0xE0);
    put((uint8_t)((s & 0x7F) | (held ? 0 : 0x80)));
}

void pad_apply(int p, uint32_t b) {
    uint32_t prev = s_pad_prev[p];
    if (b == prev) return;
    uint32_t changed = b ^ prev;
    if (s_apply_logs < 60) {
        s_apply_logs++;
        lg("pad %d: pulsanti 0x%05x", p + 1, b);
    }
    const uint8_t *K = g_pad_host.p_keys[p];
    // Without the game's key table the directions and attacks are skipped, but Start and Back
    // below still work.
    if (K) {
        static const uint32_t dirs[4] = {PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT};
        for (int i = 0; i < 10; i++) {
            uint32_t mask = i < 4 ? dirs[i] : g_padbtn[p][i - 4];
            // A zero mask is an attack with no button assigned.
            if (!mask || !(changed & mask)) continue;
            int held = (b & mask) != 0;
            // The shadow is set even when the key has no scan code; codes of 128 and above would
            // fall outside the array.
            if (K[i] < 128) g_pad_shadow[K[i]] = (uint8_t)held;
            uint32_t s = code_to_scan(K[i]);
            if (s) scan_event(s, held);
        }
        // The cursor keys too, so the game's own menus answer the d-pad wherever the players'
        // keys are, unless a player's key already is that cursor key.
        static const uint8_t cursor[4] = {0x48, 0x50, 0x4B, 0x4D};
        // Both players' keys are searched, since a cursor key bound to either one already has a
        // meaning in the game and an extra event would press it for the wrong player.
        for (int d = 0; d < 4; d++) {
            if (!(changed & dirs[d])) continue;
            int bound = 0;
            for (int q = 0; q < 2 && !bound; q++)
                for (int i = 0; i < 10 && !bound; i++)
                    if (g_pad_host.p_keys[q] && code_to_scan(g_pad_host.p_keys[q][i]) == (0x100u | cursor[d]))
                        bound = 1;
            if (!bound) scan_event(0x100u | cursor[d], (b & dirs[d]) != 0);
        }
    }
    int S = (b & PAD_START) != 0, B = (b & PAD_BACK) != 0;
    int combo_step; // 1: step 8 (Back is a modifier), 0: step 7 (a Back release may be Escape)
    // Start going down or up while Back is held sends no Enter and raises the Morvath flag
    // instead; without Back, it is the Enter key (1C pressed, 9C released).
    if (changed & PAD_START) {
        if (B) {
            g_morvath_hold[p] = 1;
            g_super_hold[p] = S;
            combo_step = 1;
        } else {
            put(S ? 0x1C : 0x9C);
            g_morvath_hold[p] = 0;
            g_super_hold[p] = S;
            combo_step = 0;
        }
    } else {
        g_super_hold[p] = S;
        g_morvath_hold[p] = B;
        combo_step = B;
    }
    if (combo_step) {
        // Another button going down while Back is held makes Back a modifier, and the mark lasts
        // until Back is released.
        if (b & ~prev & ~PAD_BACK) s_back_combo[p] = 1;
    } else if (changed & PAD_BACK) {
        // combo_step is 0 only when Back is up, so this change is a release. Escape waits for it
        // because only then is it known that Back was not part of a combination.
        if (!s_back_combo[p]) {
            put(0x01);
            // The key stays down for 120 ms; pad_poll sends the release, so polling has to go on
            // until then.
            s_esc_up_at = ticks() + 120;
            if (!s_esc_up_at) s_esc_up_at = 1; // 0 means none
        }
        s_back_combo[p] = 0;
    }
    s_pad_prev[p] = b;
}

// ---------------------------------------------------------------- menu or game

// The capture order of buttons that may be assigned to an attack.
static const uint32_t k_capture_order[10] = {PAD_A,  PAD_B,  PAD_X,  PAD_Y,  PAD_LB,
                                             PAD_RB, PAD_LT, PAD_RT, PAD_L3, PAD_R3};

static void capture(int p, uint32_t fresh) {
    if (!fresh || g_menu_capture < 0 || g_menu_capture >= g_nitems) return;
    // The item's number packs player and attack: 7 is the second player's second attack (7 / 6 =
    // 1, 7 % 6 = 1). Presses on the other pad are ignored.
    int v = g_items[g_menu_capture].extra;
    if (p != v / 6) return;
    uint32_t button = 0;
    for (uint32_t m : k_capture_order)
        if (fresh & m) {
            button = m;
            break;
        }
    // A button outside the list, such as the d-pad, leaves the capture waiting.
    if (!button) return;
    int a = v % 6;
    uint32_t old = g_padbtn[p][a];
    // Swaps rather than duplicates: with A on attack 1 and X on attack 3, capturing X for attack 1
    // moves A to attack 3. This must run before the assignment below, or it would overwrite the
    // new button too.
    for (int i = 0; i < 6; i++)
        if (g_padbtn[p][i] == button) g_padbtn[p][i] = old;
    g_padbtn[p][a] = button;
    menu_set_message("");
    g_menu_capture = -1;
    menu_redraw();
}

void pad_route(int p, uint32_t b) {
    uint32_t fresh = b & ~g_pad_menu_prev[p];
    g_pad_menu_prev[p] = b;
    // Both must be down and at least one newly so; holding the pair therefore toggles the menu
    // once.
    if ((b & PAD_START) && (b & PAD_BACK) && (fresh & (PAD_START | PAD_BACK))) {
        menu_set_open(!menu_is_open());
        // Marks Back as a modifier, so that its release does not send Escape.
        s_back_combo[p] = 1;
        s_pad_prev[p] = b;
        return;
    }
    if (!menu_is_open()) {
        pad_apply(p, b);
        return;
    }
    // Recorded without being applied, so a button still held when the menu closes is not taken for
    // a new press.
    s_pad_prev[p] = b;
    if (g_menu_capture >= 0) {
        capture(p, fresh);
        return;
    }
    // Only new presses act here, so holding a direction does not repeat.
    if (fresh & PAD_UP) menu_move(-1);
    if (fresh & PAD_DOWN) menu_move(+1);
    if (fresh & PAD_LEFT) menu_change(-1);
    if (fresh & PAD_RIGHT) menu_change(+1);
    if (fresh & PAD_LB) menu_tab(-1);
    if (fresh & PAD_RB) menu_tab(+1);
    if (fresh & PAD_A) menu_activate();
    if ((fresh & (PAD_B | PAD_BACK)) && menu_is_open()) menu_set_open(0);
}

// ---------------------------------------------------------------- the poll

static struct {
    int parsed, n, next;
    long frame[256];
    uint32_t word[256][2];
    int present[256][2]; // -1: unchanged, 0: unplugged, 1: plugged with that word
    uint32_t cur[2];
    int cur_present[2];
} s_fake;

static int fake_xi_read(int slot, XiRaw *out) {
    if (slot > 1 || !s_fake.cur_present[slot]) return 0;
    uint32_t w = s_fake.cur[slot];
    // The trigger bits lie above the low 16, so they travel as full trigger values, which xi_map
    // turns back into bits.
    out->buttons = (uint16_t)(w & 0xFFFF);
    out->lt = (w & PAD_LT) ? 255 : 0;
    out->rt = (w & PAD_RT) ? 255 : 0;
    out->lx = out->ly = 0;
    return 1;
}

// One "buttons" field: hexadecimal, or "-" for no pad. 1 and the end on success.
static int fake_field(const char *s, const char **end, uint32_t *w, int *present) {
    if (*s == '-') {
        *w = 0;
        *present = 0;
        *end = s + 1;
        return 1;
    }
    char *e;
    unsigned long v = strtoul(s, &e, 16);
    if (e == s) return 0;
    *w = (uint32_t)v;
    *present = 1;
    *end = e;
    return 1;
}

int fakepad_init(const char *s) {
    // Set before parsing, so that pad_poll does not try an empty or faulty script again.
    s_fake.parsed = 1;
    s_fake.n = s_fake.next = 0;
    // An entry counts only once fully read; a bad one ends the script but keeps those before it.
    // "10:1000,20:0" holds A from frame 10 until frame 20.
    while (s && *s && s_fake.n < 256) {
        char *e;
        long f = strtol(s, &e, 10);
        if (e == s || *e != ':') break;
        int i = s_fake.n;
        const char *q;
        if (!fake_field(e + 1, &q, &s_fake.word[i][0], &s_fake.present[i][0])) break;
        s_fake.present[i][1] = -1;
        s_fake.word[i][1] = 0;
        if (*q == ':' && !fake_field(q + 1, &q, &s_fake.word[i][1], &s_fake.present[i][1])) break;
        s_fake.frame[i] = f;
        s_fake.n++;
        if (*q != ',') break;
        s = q + 1;
    }
    if (s_fake.n) {
        // The scripted pad 1 is plugged from the start, with nothing pressed.
        s_fake.cur[0] = s_fake.cur[1] = 0;
        s_fake.cur_present[0] = 1;
        s_fake.cur_present[1] = 0;
        // Clearing the whole seam also removes DirectInput, so real pads cannot mix with the
        // script.
        g_pad_src = {};
        g_pad_src.xi_read = fake_xi_read;
    }
    return s_fake.n;
}

static void fake_advance(void) {
    long fr = g_pad_host.frames ? g_pad_host.frames() : 0;
    // Takes all entries that are due, the last one winning if several are. Frames must ascend: a
    // later frame holds back the entries behind it.
    while (s_fake.next < s_fake.n && s_fake.frame[s_fake.next] <= fr) {
        int i = s_fake.next++;
        lg("FAKEPAD frame %ld: 0x%x", fr, s_fake.word[i][0]);
        for (int p = 0; p < 2; p++) {
            if (s_fake.present[i][p] < 0) continue;
            s_fake.cur_present[p] = s_fake.present[i][p];
            s_fake.cur[p] = s_fake.word[i][p];
        }
    }
}

void pad_reset(void) {
    // Clears the parsed mark too, so the next pad_poll reads the switch again; g_pad_src is left
    // as it is.
    memset(&s_fake, 0, sizeof s_fake);
    memset(s_pad_prev, 0, sizeof s_pad_prev);
    memset(g_pad_menu_prev, 0, sizeof g_pad_menu_prev);
    memset(g_pad_present, 0, sizeof g_pad_present);
    memset(s_back_combo, 0, sizeof s_back_combo);
    pad_shadow_clear();
    s_esc_up_at = 0;
    s_apply_logs = 0;
    for (int p = 0; p < 2; p++) {
        g_super_hold[p] = 0;
        g_morvath_hold[p] = 0;
    }
}

int pad_active(void) {
    return g_pad_present[0] || g_pad_present[1] || s_esc_up_at || s_fake.n;
}

void pad_poll(void) {
    // The signed difference survives the tick counter's wrap: due at 0x10 with the clock at
    // 0xFFFFFFF0 gives -32, not yet due.
    if (s_esc_up_at && (int32_t)(ticks() - s_esc_up_at) >= 0) {
        put(0x81);
        s_esc_up_at = 0;
    }
    if (!s_fake.parsed) fakepad_init(switch_text(Sw::FAKEPAD));
    if (s_fake.n) fake_advance();

    uint32_t words[2] = {0, 0};
    int found = 0;
    if (g_pad_src.xi_read) {
        XiRaw r;
        // Players are filled in the order pads are found, not by slot: a lone pad in slot 2 plays
        // as player 1. XInput pads come before DirectInput ones.
        for (int s = 0; s < 4 && found < 2; s++) {
            r = {};
            if (g_pad_src.xi_read(s, &r)) words[found++] = xi_map(&r);
        }
    }
    if (g_pad_src.di_present && g_pad_src.di_present()) {
        int before = g_pad_src.di_count ? g_pad_src.di_count() : 0;
        if (g_pad_src.di_rescan && g_pad_src.di_rescan()) {
            int after = g_pad_src.di_count ? g_pad_src.di_count() : 0;
            if (after != before) lg("gamepad DirectInput: %d", after);
        }
        // Counted again because the rescan may have changed the list.
        int n = g_pad_src.di_count ? g_pad_src.di_count() : 0;
        for (int i = 0; i < n && found < 2; i++) {
            DiRaw r = {};
            if (g_pad_src.di_read && g_pad_src.di_read(i, &r)) words[found++] = di_map(&r);
        }
    }
    for (int p = 0; p < 2; p++) {
        int present = p < found;
        if (present != g_pad_present[p]) {
            g_pad_present[p] = present;
            lg("gamepad %d %s", p + 1, present ? "collegato -> giocatore" : "scollegato");
            if (present)
                pad_route(p, words[p]);
            else {
                pad_apply(p, 0); // releases every key the pad held
                // Buttons already held when a pad returns then count as new presses.
                g_pad_menu_prev[p] = 0;
            }
        } else if (present)
            pad_route(p, words[p]);
    }
}

int menu_key_pick(const uint8_t *key_down, const uint8_t *shadow) {
    int held = 0, last = 0, kb = 0, last_kb = 0;
    for (int i = 0; i < 126; i++) {
        if (!key_down[i]) continue;
        held++;
        last = i;
        if (!shadow[i]) {
            kb++;
            last_kb = i;
        }
    }
    // With the pad holding key 30 and the keyboard key 40, two are held but one is the keyboard's,
    // so 40 is returned. A single key counts whoever holds it.
    if (held == 1) return last;
    if (kb == 1) return last_kb;
    return 0;
}

// ---------------------------------------------------------------- DirectInput discovery

int di_enum_decision(int n_open, uint32_t product, const uint32_t *xi_ids, int nxi) {
    if (n_open >= 4) return DI_STOP;
    for (int i = 0; i < nxi; i++)
        if (xi_ids[i] == product) return DI_SKIP;
    return DI_OPEN;
}

// The hexadecimal number after key (or lkey when key is absent); 1 when there are digits.
static int hex_after(const char *s, const char *key, const char *lkey, uint32_t *out) {
    const char *p = strstr(s, key);
    if (!p) p = strstr(s, lkey);
    if (!p) return 0;
    // The length of key serves for lkey too, so both forms must be equally long.
    p += strlen(key);
    uint32_t v = 0;
    int n = 0;
    for (;; p++, n++) {
        char c = *p;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        v = v * 16 + (uint32_t)d;
    }
    *out = v;
    return n > 0;
}

uint32_t xinput_id_from_name(const char *name) {
    if (!strstr(name, "IG_") && !strstr(name, "ig_")) return 0;
    uint32_t vid, pid;
    if (!hex_after(name, "VID_", "vid_", &vid) || !hex_after(name, "PID_", "pid_", &pid)) return 0;
    // Same layout as the product id given to di_enum_decision: VID_1234 and PID_5678 give
    // 0x56781234.
    return (pid << 16) | (vid & 0xFFFF);
}

void di_keep_order(const uint8_t (*old)[16], int nold, const uint8_t (*ids)[16], int n, int *order) {
    int k = 0;
    char used[64] = {0};
    // With old devices A, B and new list B, C, A, order becomes 2, 0, 1. A device that has gone
    // leaves no gap: those after it move up.
    for (int j = 0; j < nold; j++)
        for (int i = 0; i < n && i < 64; i++)
            if (!used[i] && memcmp(old[j], ids[i], 16) == 0) {
                used[i] = 1;
                order[k++] = i;
                break;
            }
    for (int i = 0; i < n && i < 64; i++)
        if (!used[i]) order[k++] = i;
}
