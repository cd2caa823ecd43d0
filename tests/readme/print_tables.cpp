// Prints the program's own tables as the README's tables are checked against them: one line per
// setting of zndrx.ini ("setting <key> <kind> <default> <low> <high>", the pad masks' default as
// the button name the menu shows) and one per ZDRX_* switch ("switch <name>"), in table order.
#include <stdio.h>
#include "base/config.h"
#include "base/switches.h"
#include "shell/menu.h"

int main(void) {
    static const char *const kinds[] = {"int", "artwork", "language", "pad"};
    for (const CfgKey &k : g_cfg_keys) {
        if (k.kind == CFG_PAD)
            printf("setting %s pad %s 0 0\n", k.key, pad_button_name((uint32_t)k.def));
        else
            printf("setting %s %s %d %d %d\n", k.key, kinds[k.kind], k.def, k.lo, k.hi);
    }
    for (int i = 0; i < (int)Sw::COUNT; i++) printf("switch %s\n", switch_info((Sw)i).name);
    return 0;
}
