// The options menu as the high-resolution picture shows it: the model's items, values and
// texts handed to the presenter's menu step (video/hdtext.h) on the UI thread.
#include "shell/menu.h"
#include "base/texts.h"
#include "video/hdtext.h"

namespace {
// What the last fill pointed the picture at: valid until the next fill.
HdMenuItem s_items[MENU_MAX_ITEMS];
char s_values[MENU_MAX_ITEMS][96];
} // namespace

void menu_hd_fill(HdMenu *m) {
    for (int i = 0; i < g_nitems && i < MENU_MAX_ITEMS; i++) {
        menu_value(&g_items[i], s_values[i], sizeof s_values[i]);
        s_items[i] = {g_items[i].type, g_items[i].label ? g_items[i].label : "", s_values[i]};
    }
    static const int tabs[6] = {S_TAB_VIDEO,  S_TAB_ARTWORK,  S_TAB_AUDIO,
                                S_TAB_CHEATS, S_TAB_CONTROLS, S_TAB_SYSTEM};
    *m = {};
    m->items = s_items;
    m->nitems = g_nitems < MENU_MAX_ITEMS ? g_nitems : MENU_MAX_ITEMS;
    m->sel = g_menu_sel;
    m->tab = g_menu_tab > TAB_CONTROLS ? TAB_SYSTEM : g_menu_tab;
    m->top = &g_menu_top;
    m->msg = menu_message();
    m->version = g_menu_host.version_name ? g_menu_host.version_name() : nullptr;
    m->title = tr(S_MENU_TITLE);
    for (int i = 0; i < 6; i++) m->tabs[i] = tr(tabs[i]);
    m->help = tr(S_MENU_FOOTER_HD);
    m->game_fmt = tr(S_GAME_VERSION);
}
