// Range repair of loaded values, the effects gain, the artwork choice by name and the ini path.
#include "base/config.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>

static const CfgKey *key(const char *name) {
    for (const CfgKey &k : g_cfg_keys)
        if (!strcmp(k.key, name)) return &k;
    return nullptr;
}

TEST(Settings, LoadedValuesOutsideTheirRangeAreRepaired) {
    struct Case {
        const char *key;
        int loaded, want, changed;
    };
    const Case cases[] = {
        {"filtro", 9, 0, 1}, // a choice falls back to its default
        {"filtro", 3, 3, 0},
        {"proporzioni", -1, 0, 1},
        {"pannelli_mosse", 2, 2, 0},
        {"pannelli_mosse", 3, 1, 1},
        {"musica", 7, 0, 1},
        {"schermo_intero", 2, 1, 1}, // a switch: any non-zero value is on
        {"morvath", -3, 1, 1},
        {"salta_loghi", 5, 1, 1},
        {"scanline", 150, 100, 1}, // a percentage is clamped
        {"scanline", -5, 0, 1},
        {"volume_effetti", 100, 100, 0},
        {"volume_effetti", 1000, 100, 1},
        {"dimensione_gioco", 20, 40, 1}, // the game size has its own floor
        {"dimensione_gioco", 40, 40, 0},
        {"dimensione_gioco", 250, 100, 1},
        {"periodo_audio", 20, 20, 0}, // milliseconds, clamped to 0..100
        {"periodo_audio", 500, 100, 1},
        {"periodo_audio", -3, 0, 1},
    };
    for (const Case &c : cases) {
        const CfgKey *k = key(c.key);
        ASSERT_NE(k, nullptr) << c.key;
        int saved = *k->var;
        *k->var = c.loaded;
        EXPECT_EQ(cfg_fix(k), c.changed) << c.key << "=" << c.loaded;
        EXPECT_EQ(*k->var, c.want) << c.key << "=" << c.loaded;
        *k->var = saved;
    }
}

TEST(Settings, EffectsGain) {
    const int cases[][2] = {{78, 199}, {100, 256}, {0, 0}, {50, 128}, {10, 25}, {1, 2}};
    int saved = g_sfx_vol;
    for (auto &c : cases) {
        g_sfx_vol = c[0];
        sfx_gain_update();
        EXPECT_EQ(g_sfx_gain, c[1]) << c[0];
    }
    g_sfx_vol = saved;
    sfx_gain_update();
}

TEST(Settings, ArtworkChoiceByNameIgnoresCase) {
    const char *saved[33];
    memcpy(saved, g_art_opts, sizeof saved);
    int saved_n = g_art_n;
    g_art_opts[1] = "Cabinet.PNG";
    g_art_opts[2] = "bezel.jpg";
    g_art_opts[3] = "BEZEL.JPG"; // listed twice under different patterns: the last match wins
    g_art_n = 4;
    struct Case {
        const char *name;
        int want;
    };
    const Case cases[] = {{"cabinet.png", 1}, {"CABINET.PNG", 1}, {"Bezel.Jpg", 3}, {"gone.png", 0}, {"", 0},
                          {"cabinet", 0}};
    for (const Case &c : cases) {
        g_art_sel = 7;
        art_select(c.name);
        EXPECT_EQ(g_art_sel, c.want) << c.name;
    }
    memcpy(g_art_opts, saved, sizeof saved);
    g_art_n = saved_n;
    g_art_sel = 0;
}

TEST(Settings, IniPathBesideTheExecutable) {
    char out[260];
    EXPECT_EQ(ini_path_build(out, sizeof out, "C:\\Games\\ZNDRX\\zndrx.exe"), 1);
    EXPECT_STREQ(out, "C:\\Games\\ZNDRX\\zndrx.ini");
    EXPECT_EQ(ini_path_build(out, sizeof out, "zndrx.exe"), 0);
    EXPECT_STREQ(out, "zndrx.ini");
    EXPECT_EQ(ini_path_build(out, sizeof out, ""), 0);
    EXPECT_STREQ(out, "zndrx.ini");
    EXPECT_EQ(ini_path_build(out, sizeof out, "C:\\a.exe"), 1);
    EXPECT_STREQ(out, "C:\\zndrx.ini");

    // The folder takes 250 characters: "zndrx.ini" fits exactly in 260 bytes.
    std::string dir = "C:\\" + std::string(246, 'd') + "\\";
    ASSERT_EQ(dir.size(), 250u);
    EXPECT_EQ(ini_path_build(out, sizeof out, (dir + "x.exe").c_str()), 1);
    EXPECT_EQ(std::string(out), dir + "zndrx.ini");
    // One more and it would not: the plain name instead of a cut-off path.
    std::string longer = "C:\\" + std::string(247, 'd') + "\\x.exe";
    EXPECT_EQ(ini_path_build(out, sizeof out, longer.c_str()), 0);
    EXPECT_STREQ(out, "zndrx.ini");

    char tiny[5] = "xxxx";
    EXPECT_EQ(ini_path_build(tiny, sizeof tiny, "C:\\zndrx.exe"), 0);
    EXPECT_STREQ(tiny, "");
}

TEST(Settings, DefaultsComeFromTheOneTable) {
    // The defaults the README lists, as the variables hold them after cfg_defaults.
    g_sfx_vol = 5, g_vid[VID_SCANLINE] = 5, g_game_size = 5, g_skip_logos = 0, g_panels = 0,
    g_audio_period = 5;
    for (int p = 0; p < 2; p++)
        for (int b = 0; b < 6; b++) g_padbtn[p][b] = 7;
    cfg_defaults();
    EXPECT_EQ(g_sfx_vol, 78);
    EXPECT_EQ(g_vid[VID_SCANLINE], 60);
    EXPECT_EQ(g_vid[VID_CURVATURE], 30);
    EXPECT_EQ(g_game_size, 100);
    EXPECT_EQ(g_skip_logos, 1);
    EXPECT_EQ(g_panels, 1);
    EXPECT_EQ(g_audio_period, 0);
    const uint32_t pads[6] = {0x4000, 0x8000, 0x0200, 0x1000, 0x2000, 0x20000}; // X, Y, RB, A, B, RT
    for (int p = 0; p < 2; p++)
        for (int b = 0; b < 6; b++)
            EXPECT_EQ(g_padbtn[p][b], pads[b]) << "pad " << p + 1 << " button " << b + 1;
}

TEST(Settings, TableHoldsEveryKeyOnceInFileOrder) {
    ASSERT_EQ(CFG_TABLE_KEYS, 38);
    EXPECT_STREQ(g_cfg_keys[0].key, "schermo_intero");
    EXPECT_STREQ(g_cfg_keys[15].key, "limitatore_frame");
    EXPECT_STREQ(g_cfg_keys[16].key, "ritardo_frame");
    EXPECT_STREQ(g_cfg_keys[22].key, "pannelli_mosse");
    EXPECT_STREQ(g_cfg_keys[23].key, "periodo_audio");
    EXPECT_STREQ(g_cfg_keys[24].key, "pad1_colpo1");
    EXPECT_STREQ(g_cfg_keys[35].key, "pad2_colpo6");
    EXPECT_STREQ(g_cfg_keys[37].key, "deterministico");
    for (int i = 0; i < CFG_TABLE_KEYS; i++) {
        EXPECT_EQ(cfg_key(g_cfg_keys[i].key), &g_cfg_keys[i]) << g_cfg_keys[i].key;
        for (int j = i + 1; j < CFG_TABLE_KEYS; j++) EXPECT_STRNE(g_cfg_keys[i].key, g_cfg_keys[j].key);
    }
    EXPECT_EQ(cfg_key("no_such_key"), nullptr);
    // A pad key holds any button mask: nothing to repair.
    const CfgKey *pad = cfg_key("pad2_colpo3");
    ASSERT_NE(pad, nullptr);
    g_padbtn[1][2] = 0xFFFFFFFFu;
    EXPECT_EQ(cfg_fix(pad), 0);
    EXPECT_EQ(g_padbtn[1][2], 0xFFFFFFFFu);
    cfg_defaults();
}
