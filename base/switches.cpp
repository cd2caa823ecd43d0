// The ZDRX_* table and its readers (see base/switches.h).
#include "base/switches.h"
#include <stdlib.h>

namespace {

// Names the diagnostic environment variables and reads them on demand. A Sw value is the index of
// its row, so a reader takes the name from the table and hands it to getenv. switch_text makes
// that call, and switch_on, switch_given and switch_long build on it, differing in how they treat
// an empty or non-numeric value. The readers use just the name column; the two descriptive columns
// leave this file through switch_info. Rows must stand in the order of enum Sw.
constexpr SwitchInfo s_table[] = {
    {"ZDRX_IMPORT3DO", "imports the 3DO soundtrack from that disc image at start-up", "no import"},
    {"ZDRX_CDDUMP", "writes the mixed stream into that WAV file", "no dump"},
    {"ZDRX_SNDLOG", "logs every effect the game starts", "the first 30 logged"},
    {"ZDRX_NOSFX", "adds NOSFX to the game's command line", "effects on"},
    {"ZDRX_FRAMELIMIT", "overrides limitatore_frame for this run", "the ini value"},
    {"ZDRX_SFXVOL", "overrides volume_effetti for this run", "the ini value"},
    {"ZDRX_CDLETTER", "drive letter of the virtual CD (first character, upper-cased)", "Q"},
    {"ZDRX_AUDIOSTAT", "the audio thread logs its timing every 250 blocks", "off"},
    {"ZDRX_MIDIREC", "General MIDI: every message sent, one line each, into that file", "no record"},
    {"ZDRX_SKIPHOOK", "comma-separated hook names that are not installed", "every hook"},
    {"ZDRX_DUMP", "crash report: addr[:size],... game addresses to print", "none"},
    {"ZDRX_NOINJECT", "no interrupt injection through the guard page", "injection on"},
    {"ZDRX_SLOWIO", "no hot port site is rewritten: every port access through the fault handler",
     "hot port sites rewritten"},
    {"ZDRX_DEBUG", "one timer/interrupt state line in the log about every second", "off"},
    {"ZDRX_SHOT", "a picture in the game folder every N frames", "0: none"},
    {"ZDRX_EXIT", "quit after S seconds, leaving ultimo_frame.bmp", "0: no limit"},
    {"ZDRX_CLOSEAT", "close the window at frame F", "0: never"},
    {"ZDRX_MEMDUMP", "game memory dumps at those frames", "none"},
    {"ZDRX_WATCH", "log every change of the bytes at these game addresses", "none"},
    {"ZDRX_POKE", "at frame f store the 16-bit value v at game address a", "none"},
    {"ZDRX_RAWSC", "at frame f put the raw scan-code byte b into the keyboard queue", "none"},
    {"ZDRX_AUTOKEY", "at frame f press and release scan code s", "none"},
    {"ZDRX_AUTOVK", "at frame f post key-down and key-up of virtual key k to the window", "none"},
    {"ZDRX_GDI", "draw with GDI even where Direct3D 11 works", "Direct3D when it works"},
    {"ZDRX_BLITMODEL", "try only the blit swap-chain model", "every model in turn"},
    {"ZDRX_OLDMENU", "Direct3D: the options menu keeps the 640x400 look", "the high-resolution menu"},
    {"ZDRX_PRESENTLOG", "Direct3D: a present count line every 2 s", "off"},
    {"ZDRX_SHOTFINAL", "with ZDRX_SHOT: the Direct3D back buffer as well", "off"},
    {"ZDRX_PRESENTLIST", "one line per present and per key press into that file", "no list"},
    {"ZDRX_SETUP_QUIET", "the setup shows no result message boxes", "boxes shown"},
    {"ZDRX_SETUP_IMAGE", "with --setup FOLDER: the CD image that supplies cd\\ and audio\\", "none"},
    {"ZDRX_SETUP_ONLY", "exit with code 0 after a successful setup", "the game starts"},
    {"ZDRX_FAKEPAD", "scripted gamepads instead of real ones", "real gamepads"},
    {"ZDRX_SAVESTATE", "at frame F save a state into slot N (F:N)", "no state saved"},
    {"ZDRX_LOADSTATE", "at frame F load the state of slot N (F:N)", "no state loaded"},
    {"ZDRX_FRAMEKEYS", "at game frame f put the set-1 byte b into the keyboard queue", "none"},
    {"ZDRX_FRAMECRC", "one line per frame hook with the picture's CRC-32 into that file", "no list"},
    {"ZDRX_FSFAULT", "tests: the file layer's Nth write step fails (N), or ends the process (N,end)",
     "every write step is done"},
    {"ZDRX_DETERMINISTIC", "1: deterministic mode without a recording", "deterministico"},
    {"ZDRX_REPLAYSPEED", "how a replay plays: normal, fast or step", "velocita_replay"},
};
// Compares the number of rows with the enum, so a switch added on one side alone stops the build.
// Two swapped rows still pass: their order has to be checked by eye.
static_assert(sizeof s_table / sizeof s_table[0] == (size_t)Sw::COUNT, "one row per switch");

} // namespace

// s is not range-checked, and Sw::COUNT would index one past the last row. The reference stays
// valid for the whole run, as the table is static.
const SwitchInfo &switch_info(Sw s) {
    return s_table[(int)s];
}

// The pointer belongs to the C runtime: don't free it or write through it, and copy the text if it
// must outlive a later change of the environment.
const char *switch_text(Sw s) {
    return getenv(s_table[(int)s].name);
}

// The value plays no part: ZDRX_NOSFX=0 counts as on, just like ZDRX_NOSFX=1.
int switch_on(Sw s) {
    return switch_text(s) != nullptr;
}

int switch_given(Sw s) {
    const char *t = switch_text(s);
    // The null test has to come first, as an unset switch has no text to look at.
    return t && *t;
}

long switch_long(Sw s, long unset) {
    const char *t = switch_text(s);
    // unset stands in for a missing variable, not for a bad number: with unset 5, "12s" gives 12,
    // "abc" gives 0 and no variable gives 5.
    return t ? atol(t) : unset;
}
