// Small pieces of the start-up sequence: the command line and the repair of the game's
// sound-card configuration file.
#include "loader/loader_win32.h"
#include <stdio.h>
#include <string.h>

char g_user_args[512];

// Walks the arguments after the program name. "--setup" requests the setup and takes the next
// argument as its source unless that begins with a dash; everything else goes to the game.
int args_parse(int argc, char **argv, int *setup, const char **setup_src) {
    *setup = 0;
    *setup_src = NULL;
    g_user_args[0] = 0;
    size_t len = 0;
    for (int i = 1; i < argc; i++) {
        if (_stricmp(argv[i], "--setup") == 0) {
            *setup = 1;
            if (i + 1 < argc && argv[i + 1][0] != '-') *setup_src = argv[++i];
            continue;
        }
        for (const char *p = argv[i]; *p && len < sizeof g_user_args - 1; p++) g_user_args[len++] = *p;
        if (len < sizeof g_user_args - 1) g_user_args[len++] = ' ';
        g_user_args[len] = 0;
    }
    return 1;
}

// The game reads its sound card from RESOURCE.CFG; make sure one is configured there (our own
// mixer replaces the game's drivers, but the game must believe a card exists).
void resource_cfg_repair(void) {
    static const uint8_t card[10] = {0x04, 0xDC, 0x00, 0x07, 0x01, 0x04, 0xDC, 0x00, 0x07, 0x01};
    uint8_t b[256];
    size_t n = 0;
    FILE *f = fopen("RESOURCE.CFG", "rb");
    if (!f) f = fopen("DEFAULT.CFG", "rb");
    if (f) {
        n = fread(b, 1, sizeof b, f);
        fclose(f);
    }
    if (n < 11) {
        lg("RESOURCE.CFG/DEFAULT.CFG missing or too short");
        return;
    }
    int zero = 1;
    for (int i = 1; i <= 10; i++)
        if (b[i]) zero = 0;
    int exists = GetFileAttributesA("RESOURCE.CFG") != INVALID_FILE_ATTRIBUTES;
    if (exists && !zero) return;
    if (zero) memcpy(b + 1, card, 10);
    f = fopen("RESOURCE.CFG", "wb");
    if (!f) return;
    fwrite(b, 1, n, f);
    fclose(f);
    lg("RESOURCE.CFG: sound card set (was %s)", exists ? "none" : "missing");
}
