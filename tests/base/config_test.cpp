// zndrx.ini through the Windows profile functions: defaults from an empty file, the 38 keys
// in file order, environment overrides, the artwork name, range repair, a failed write.
#include <windows.h>
#include "tests/common/testlog.h"
#include "base/config.h"
#include "fsys/fsys.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace {

// Replaces the whole file. Binary mode keeps each \r\n as given, which the byte-for-byte
// comparisons rely on. A failed ASSERT_NE returns from this helper only; the calling test is
// marked failed but runs on.
void write_file(const char *path, const std::string &text) {
    FILE *f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// Every setting back to its built-in default, as at process start.
void reset_defaults() {
    cfg_defaults();
    g_lang = 1;
    g_art_scan = nullptr;
    g_art_sel = 0;
    // Entry 0 means no artwork, so a list without files still counts one; scan_two fills entries
    // from 1 and sets the count to 3.
    g_art_n = 1;
    g_art_name[0] = 0;
}

// The file cfg_load reads: beside the test program, as beside zndrx.exe.
struct IniFile {
    std::string path;
    explicit IniFile(const std::string &text) {
        path = ini_path_init();
        WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str()); // forget anything cached
        write_file(path.c_str(), text);
    }
    // Runs at the end of each loop pass too, and when an ASSERT leaves the test early, so no case
    // finds the settings of the one before.
    ~IniFile() {
        WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
        DeleteFileA(path.c_str());
    }
};

// What cfg_save must write from the defaults, byte for byte: the order of the keys and the line
// ends count as much as the values. A new key or a changed default has to be entered here as well.
const char k_defaults[] = "[zndrx]\r\n"
                          "schermo_intero=0\r\n"
                          "proporzioni=0\r\n"
                          "filtro=0\r\n"
                          "scanline=60\r\n"
                          "curvatura=30\r\n"
                          "maschera=1\r\n"
                          "bagliore=1\r\n"
                          "vignettatura=1\r\n"
                          "dimensione_gioco=100\r\n"
                          "artwork_adatta=0\r\n"
                          "artwork=\r\n"
                          "language=en\r\n"
                          "volume_musica=100\r\n"
                          "musica=0\r\n"
                          "volume_effetti=78\r\n"
                          "limitatore_frame=1\r\n"
                          "ritardo_frame=1\r\n"
                          "vsync=1\r\n"
                          "morvath=0\r\n"
                          "super=0\r\n"
                          "salta_loghi=1\r\n"
                          "nomi_giapponesi=0\r\n"
                          "pannelli_mosse=1\r\n"
                          "periodo_audio=0\r\n"
                          "pad1_colpo1=16384\r\n"
                          "pad1_colpo2=32768\r\n"
                          "pad1_colpo3=512\r\n"
                          "pad1_colpo4=4096\r\n"
                          "pad1_colpo5=8192\r\n"
                          "pad1_colpo6=131072\r\n"
                          "pad2_colpo1=16384\r\n"
                          "pad2_colpo2=32768\r\n"
                          "pad2_colpo3=512\r\n"
                          "pad2_colpo4=4096\r\n"
                          "pad2_colpo5=8192\r\n"
                          "pad2_colpo6=131072\r\n"
                          "velocita_replay=0\r\n"
                          "deterministico=0\r\n";

} // namespace

TEST(Config, EmptyFileGivesTheDefaultsAndSavingWritesAll38Keys) {
    // Must stay ahead of cfg_load, which works the gain out anew from the volume and leaves 199.
    EXPECT_EQ(g_sfx_gain, 200); // before the first load
    reset_defaults();
    // Values a previous run might have left behind must be overwritten by the defaults.
    g_vid[VID_FILTER] = 3, g_game_size = 55, g_padbtn[1][5] = 1;
    IniFile ini("");
    LogCapture log;
    cfg_load();
    EXPECT_EQ(g_fullscreen, 0);
    const int vid[VID_COUNT] = {0, 0, 60, 30, 1, 1, 1};
    for (int i = 0; i < VID_COUNT; i++) EXPECT_EQ(g_vid[i], vid[i]) << "g_vid item " << i;
    EXPECT_EQ(g_game_size, 100);
    EXPECT_EQ(g_art_fit, 0);
    EXPECT_EQ(g_art_sel, 0);
    EXPECT_EQ(g_music_vol, 100);
    EXPECT_EQ(g_music_mode, 0);
    EXPECT_EQ(g_sfx_vol, 78);
    // The gain is volume * 256 / 100 with the fraction dropped: 78 gives 199.68, so 199; 50 gives
    // 128 and 100 the full 256.
    EXPECT_EQ(g_sfx_gain, 199);
    EXPECT_EQ(g_framelimit, 1);
    EXPECT_EQ(g_framedelay, 1);
    EXPECT_EQ(g_vsync_on, 1);
    EXPECT_EQ(g_morvath_easy, 0);
    EXPECT_EQ(g_super_easy, 0);
    EXPECT_EQ(g_skip_logos, 1);
    EXPECT_EQ(g_jp_names, 0);
    EXPECT_EQ(g_panels, 1);
    EXPECT_EQ(g_audio_period, 0);
    // The same masks the file holds in decimal: 0x4000 is 16384, 0x20000 is 131072. Both pads
    // share one set of defaults.
    const uint32_t pads[6] = {0x4000, 0x8000, 0x0200, 0x1000, 0x2000, 0x20000};
    for (int p = 0; p < 2; p++)
        for (int b = 0; b < 6; b++)
            EXPECT_EQ(g_padbtn[p][b], pads[b]) << "pad " << p + 1 << " button " << b + 1;
    EXPECT_NE(log.text().find("impostazioni: " + ini.path + " (filtro 0, proporzioni 0, schermo intero 0)\n"),
              std::string::npos)
        << log.text();

    EXPECT_EQ(cfg_save(), 1);
    EXPECT_EQ(read_file(ini.path.c_str()), k_defaults);
}

TEST(Config, ValuesFromTheFileAndTheirRoundTrip) {
    reset_defaults();
    // Only some keys are given; the rest must come out at their defaults, as vignettatura does
    // with 1. The 0 for pad1_colpo1 is a value of its own and must not be taken for a missing key.
    IniFile ini("[zndrx]\r\nschermo_intero=1\r\nproporzioni=2\r\nfiltro=3\r\nscanline=40\r\nbagliore=0\r\n"
                "dimensione_gioco=85\r\nmusica=2\r\nvolume_effetti=100\r\nnomi_giapponesi=1\r\n"
                "pannelli_mosse=2\r\npad2_colpo3=256\r\npad1_colpo1=0\r\n");
    LogCapture log;
    cfg_load();
    EXPECT_EQ(g_fullscreen, 1);
    EXPECT_EQ(g_vid[VID_ASPECT], 2);
    EXPECT_EQ(g_vid[VID_FILTER], 3);
    EXPECT_EQ(g_vid[VID_SCANLINE], 40);
    EXPECT_EQ(g_vid[VID_GLOW], 0);
    EXPECT_EQ(g_vid[VID_VIGNETTE], 1);
    EXPECT_EQ(g_game_size, 85);
    EXPECT_EQ(g_music_mode, 2);
    EXPECT_EQ(g_sfx_gain, 256);
    EXPECT_EQ(g_jp_names, 1);
    EXPECT_EQ(g_panels, 2);
    EXPECT_EQ(g_padbtn[1][2], 0x100u);
    EXPECT_EQ(g_padbtn[0][0], 0u);
    EXPECT_NE(log.text().find("(filtro 3, proporzioni 2, schermo intero 1)"), std::string::npos);

    // The file above has no language key, so the pt expected below can come only from g_lang at
    // the time of saving.
    g_lang = 2;
    ASSERT_EQ(cfg_save(), 1);
    std::string text = read_file(ini.path.c_str());
    for (const char *line :
         {"schermo_intero=1\r\n", "proporzioni=2\r\n", "bagliore=0\r\n", "vignettatura=1\r\n",
          "dimensione_gioco=85\r\n", "language=pt\r\n", "musica=2\r\n", "volume_effetti=100\r\n",
          "pad1_colpo1=0\r\n", "pad2_colpo3=256\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST(Config, EnvironmentOverridesTheFile) {
    struct Case {
        const char *file, *sfxvol, *framelimit;
        int gain, limit;
    };
    // A null pointer leaves that variable unset, so the file or the default decides. In the first
    // case 50 from the environment beats 100 from the file: 50 * 256 / 100 = 128. In the last, 250
    // is cut to 100, which gives 256.
    const Case cases[] = {
        {"volume_effetti=100\r\n", "50", nullptr, 128, 1},
        {"volume_effetti=100\r\n", nullptr, nullptr, 256, 1},
        {"volume_effetti=0\r\nlimitatore_frame=1\r\n", nullptr, "0", 0, 0},
        {"limitatore_frame=0\r\n", nullptr, "1", 199, 1},
        {"", "250", nullptr, 256, 1}, // an override is held to the range as well
    };
    for (const Case &c : cases) {
        reset_defaults();
        IniFile ini(std::string("[zndrx]\r\n") + c.file);
        if (c.sfxvol) _putenv_s("ZDRX_SFXVOL", c.sfxvol);
        if (c.framelimit) _putenv_s("ZDRX_FRAMELIMIT", c.framelimit);
        cfg_load();
        // The environment belongs to the process and would carry over: a leftover 50 would turn
        // the next case's 256 into 128.
        _putenv_s("ZDRX_SFXVOL", ""); // an empty value removes the variable
        _putenv_s("ZDRX_FRAMELIMIT", "");
        EXPECT_EQ(g_sfx_gain, c.gain) << c.file;
        EXPECT_EQ(g_framelimit, c.limit) << c.file;
    }
}

// Takes the place of the folder scan. reset_defaults puts the count back to 1, so cfg_load has to
// call this through g_art_scan before it can match the stored name to an entry.
static void scan_two(void) {
    g_art_opts[1] = "Cabinet.PNG";
    g_art_opts[2] = "bezel.jpg";
    g_art_n = 3;
}

TEST(Config, ArtworkIsStoredByName) {
    struct Case {
        const char *stored;
        int sel;
        const char *saved;
    };
    const Case cases[] = {
        {"cabinet.png", 1, "artwork=Cabinet.PNG\r\n"}, // another letter case still selects it
        {"BEZEL.JPG", 2, "artwork=bezel.jpg\r\n"},
        {"gone.png", 0, "artwork=\r\n"}, // no longer in the folder: none
    };
    for (const Case &c : cases) {
        reset_defaults();
        g_art_scan = scan_two;
        IniFile ini(std::string("[zndrx]\r\nartwork=") + c.stored + "\r\n");
        cfg_load();
        EXPECT_EQ(g_art_sel, c.sel) << c.stored;
        ASSERT_EQ(cfg_save(), 1);
        // The saved name is the list's spelling, not the stored one: cabinet.png comes back as
        // Cabinet.PNG. A name the scan did not find is dropped from the file.
        EXPECT_NE(read_file(ini.path.c_str()).find(c.saved), std::string::npos) << c.stored;
    }
    // reset_defaults clears the count and the scan function but not these pointers.
    g_art_opts[1] = g_art_opts[2] = nullptr;

    // Without an artwork list the stored choice is written back as it was.
    reset_defaults();
    IniFile ini("[zndrx]\r\nartwork=Cabinet.PNG\r\n");
    // g_art_scan is null here, so nothing can be matched and the stored name has to survive the
    // load by itself for cfg_save to write it back.
    cfg_load();
    ASSERT_EQ(cfg_save(), 1);
    EXPECT_NE(read_file(ini.path.c_str()).find("artwork=Cabinet.PNG\r\n"), std::string::npos);
}

TEST(Config, ValuesOutsideTheirRangeAreRepairedAndLogged) {
    reset_defaults();
    // Two kinds of repair. filtro is a choice, and 9 falls back to its default 0. The others are
    // amounts and go to the nearest bound: 150 to 100, 10 to 40, -20 to 0, where scanline's
    // default would have been 60.
    IniFile ini("[zndrx]\r\nfiltro=9\r\nvolume_effetti=150\r\ndimensione_gioco=10\r\nscanline=-20\r\n");
    LogCapture log;
    cfg_load();
    EXPECT_EQ(g_vid[VID_FILTER], 0);
    EXPECT_EQ(g_sfx_vol, 100);
    EXPECT_EQ(g_sfx_gain, 256);
    EXPECT_EQ(g_game_size, 40);
    EXPECT_EQ(g_vid[VID_SCANLINE], 0);
    std::string text = log.text();
    for (const char *line : {"impostazioni: filtro=9 fuori intervallo, uso 0\n",
                             "impostazioni: volume_effetti=150 fuori intervallo, uso 100\n",
                             "impostazioni: dimensione_gioco=10 fuori intervallo, uso 40\n",
                             "impostazioni: scanline=-20 fuori intervallo, uso 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST(Config, OneKeyReadAheadGoesThroughTheTable) {
    // What the start-up reads before the window's thread loads the rest: the default when the key
    // is missing, a value outside the range repaired as cfg_load would.
    struct Case {
        const char *file, *key;
        int want;
    };
    const Case cases[] = {
        {"", "salta_loghi", 1},
        {"salta_loghi=0\r\n", "salta_loghi", 0},
        {"nomi_giapponesi=5\r\n", "nomi_giapponesi", 1}, // a switch: any non-zero value is on
        {"musica=2\r\n", "musica", 2},
        {"musica=7\r\n", "musica", 0}, // a choice out of range: its default
        {"musica=-1\r\n", "musica", 0},
        {"", "periodo_audio", 0},
        {"periodo_audio=25\r\n", "periodo_audio", 25},
        {"periodo_audio=400\r\n", "periodo_audio", 100}, // milliseconds: the nearest bound
    };
    for (const Case &c : cases) {
        reset_defaults();
        IniFile ini(std::string("[zndrx]\r\n") + c.file);
        EXPECT_EQ(cfg_read_key(c.key), c.want) << c.file;
        // The value is also stored in the setting's own variable, reached through the table entry
        // that cfg_key returns, so code that reads the global sees it before cfg_load has run.
        EXPECT_EQ(*cfg_key(c.key)->var, c.want) << c.file;
    }
    // An unknown name gives 0, the same answer as a switch that is off, so the caller cannot tell
    // a misspelt key from the result.
    EXPECT_EQ(cfg_read_key("no_such_key"), 0);
}

TEST(Config, SavedWholeWithWhatElseTheFileHoldsAndOldFileKeptWhenAWriteFails) {
    reset_defaults();
    IniFile ini("[altro]\r\nx=1\r\n\r\n[zndrx]\r\nmia_chiave=5\r\nfiltro=1\r\n");
    LogCapture log;
    cfg_load();
    g_vid[VID_FILTER] = 2;
    ASSERT_EQ(cfg_save(), 1);
    const std::string saved = read_file(ini.path.c_str());
    // rfind with position 0 can match only at the start, so this is a prefix test. mia_chiave and
    // filtro keep their places in the section, and the keys the file lacked follow in table order
    // from schermo_intero on.
    EXPECT_EQ(
        saved.rfind("[altro]\r\nx=1\r\n\r\n[zndrx]\r\nmia_chiave=5\r\nfiltro=2\r\nschermo_intero=0\r\n", 0),
        0u)
        << saved;
    // The 30 extra bytes: 9 for [altro], 5 for x=1, 2 for the blank line and 14 for mia_chiave=5,
    // line ends included. filtro=2 is as long as the default filtro=0, and the - 1 leaves out the
    // terminating zero of k_defaults.
    EXPECT_EQ(saved.size(), sizeof k_defaults - 1 + 30); // the other section and the unknown key
    // Each step of the write (create, write, flush, rename) failing in turn: the file keeps the
    // whole old text and no temporary file is left.
    g_vid[VID_FILTER] = 3;
    // The setting now differs from the saved 2, so a save that got through would show in the
    // comparison. A further step in the write needs a higher bound here.
    for (long n = 1; n <= 4; n++) {
        fs_fault_set(n, 0);
        EXPECT_EQ(cfg_save(), 0) << n;
        // Faults are switched off before the file is read back, and stay off for the tests that
        // follow.
        fs_fault_set(0, 0);
        EXPECT_EQ(read_file(ini.path.c_str()), saved) << n;
        EXPECT_EQ(GetFileAttributesA((ini.path + ".part").c_str()), INVALID_FILE_ATTRIBUTES) << n;
    }
    EXPECT_NE(log.text().find("impostazioni: impossibile scrivere " + ini.path), std::string::npos)
        << log.text();
}

TEST(Config, FailedWriteIsReported) {
    reset_defaults();
    // Fills g_ini_path first, so that the copy taken for restoring holds the real path whichever
    // tests ran before.
    ini_path_init();
    std::string saved = g_ini_path;
    // cfg_save writes to whatever g_ini_path holds, and with the folder absent the file cannot be
    // created.
    strcpy(g_ini_path, "C:\\zndrx-no-such-folder\\deeper\\zndrx.ini");
    LogCapture log;
    EXPECT_EQ(cfg_save(), 0);
    EXPECT_NE(
        log.text().find("impostazioni: impossibile scrivere C:\\zndrx-no-such-folder\\deeper\\zndrx.ini"),
        std::string::npos)
        << log.text();
    strcpy(g_ini_path, saved.c_str());
}

TEST(Config, IniPathIsBesideTheProgram) {
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, sizeof exe);
    std::string want = exe;
    // The + 1 keeps the backslash. Without any backslash npos + 1 wraps to 0, and the bare file
    // name is left.
    want = want.substr(0, want.rfind('\\') + 1) + "zndrx.ini";
    EXPECT_EQ(std::string(ini_path_init()), want);
    EXPECT_EQ(std::string(g_ini_path), want);
}

TEST(Config, StartUpLanguageFromTheFile) {
    struct Case {
        const char *file;
        int want;
    };
    const Case cases[] = {
        {"[zndrx]\r\nlanguage=EN\r\n", 1}, // case ignored
        {"[zndrx]\r\nlanguage=PT\r\n", 2},
        {"[zndrx]\r\nlanguage = es \r\n", 3}, // the profile functions trim the value
        {"[zndrx]\r\nlanguage=it\r\n", 0},
    };
    for (const Case &c : cases) {
        IniFile ini(c.file);
        // No language has the number -1, while 0 is a real result (it), so a lang_init that left
        // g_lang alone would be noticed.
        g_lang = -1;
        EXPECT_EQ(lang_init(), c.want) << c.file;
        EXPECT_EQ(g_lang, c.want) << c.file;
    }
    // Without a usable value the Windows UI language decides.
    IniFile ini("[zndrx]\r\nlanguage=de\r\n");
    // The answer depends on the machine, so the expected number comes from the same chooser, given
    // no stored name; de must count as none.
    EXPECT_EQ(lang_init(), lang_choose("", GetUserDefaultUILanguage()));
    // Back to the built-in default, since g_lang is shared with the other tests and cfg_save
    // writes it.
    g_lang = 1;
}
