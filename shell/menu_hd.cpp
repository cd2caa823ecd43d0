// The options menu as the high-resolution picture shows it: the model's items, values and
// texts handed to the presenter's menu step (video/hdtext.h) on the UI thread.
#include "shell/menu.h"
#include "base/texts.h"
#include "video/hdtext.h"

namespace {
// What the last fill pointed the picture at: valid until the next fill.
HdMenuItem s_items[MENU_MAX_ITEMS];
char s_values[MENU_MAX_ITEMS][96];
HdPicture s_pics[STATE_SLOTS];
char s_pic_text[STATE_SLOTS][2][32];
} // namespace

// The Game tab's slot cards as pictures under the list.
static void slot_pictures(HdMenu *m) {
    for (int slot = 1; slot <= STATE_SLOTS; slot++) {
        HdPicture &p = s_pics[slot - 1];
        const char *none;
        menu_card_texts(slot, s_pic_text[slot - 1][0], s_pic_text[slot - 1][1], 32, &none);
        p = {none ? nullptr : menu_slot_view(slot)->thumb,
             STATE_THUMB_W,
             STATE_THUMB_H,
             s_pic_text[slot - 1][0],
             s_pic_text[slot - 1][1],
             none,
             slot == menu_state_slot()};
    }
    m->pics = s_pics;
    m->npics = STATE_SLOTS;
}

void menu_hd_fill(HdMenu *m) {
    for (int i = 0; i < g_nitems && i < MENU_MAX_ITEMS; i++) {
        menu_value(&g_items[i], s_values[i], sizeof s_values[i]);
        s_items[i] = {g_items[i].type, g_items[i].label ? g_items[i].label : "", s_values[i]};
    }
    static const int tabs[TAB_COUNT] = {S_TAB_VIDEO,  S_TAB_ARTWORK,  S_TAB_AUDIO, S_TAB_GAME,
                                        S_TAB_CHEATS, S_TAB_CONTROLS, S_TAB_SYSTEM};
    static_assert(TAB_COUNT <= HD_TABS, "every tab has its label in the picture");
    *m = {};
    m->items = s_items;
    m->nitems = g_nitems < MENU_MAX_ITEMS ? g_nitems : MENU_MAX_ITEMS;
    m->sel = g_menu_sel;
    m->tab = g_menu_tab > TAB_CONTROLS ? TAB_SYSTEM : g_menu_tab;
    m->top = &g_menu_top;
    m->msg = menu_message();
    m->version = g_menu_host.version_name ? g_menu_host.version_name() : nullptr;
    m->title = tr(S_MENU_TITLE);
    for (int i = 0; i < TAB_COUNT; i++) m->tabs[i] = tr(tabs[i]);
    if (g_menu_tab == TAB_GAME) slot_pictures(m);
    m->help = tr(S_MENU_FOOTER_HD);
    m->game_fmt = tr(S_GAME_VERSION);
}
