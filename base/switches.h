// The diagnostic and test switches: the ZDRX_* environment variables, one table of them (name,
// what it does, what holds while it is unset) and one way to read each. Every read asks the
// environment again (nothing is cached), so a switch set or cleared while the program runs counts
// from the next read on, as tests that set them in-process expect. Under MinGW the environment is
// the process's own, as the C runtime copied it at start and as _putenv changes it.
#pragma once

enum class Sw {
    IMPORT3DO,
    CDDUMP,
    SNDLOG,
    NOSFX,
    FRAMELIMIT,
    SFXVOL,
    CDLETTER,
    AUDIOSTAT,
    MIDIREC,
    SKIPHOOK,
    DUMP,
    NOINJECT,
    SLOWIO,
    DEBUG,
    SHOT,
    EXIT,
    CLOSEAT,
    MEMDUMP,
    WATCH,
    POKE,
    RAWSC,
    AUTOKEY,
    AUTOVK,
    GDI,
    BLITMODEL,
    OLDMENU,
    PRESENTLOG,
    SHOTFINAL,
    PRESENTLIST,
    SETUP_QUIET,
    SETUP_IMAGE,
    SETUP_ONLY,
    FAKEPAD,
    SAVESTATE,
    LOADSTATE,
    FRAMEKEYS,
    FRAMECRC,
    FSFAULT,
    DETERMINISTIC,
    REPLAYSPEED,
    COUNT
};

struct SwitchInfo {
    const char *name;    // the variable, "ZDRX_..."
    const char *meaning; // what it does when set
    const char *unset;   // what holds while it is not set
};

// The table row of s (s below Sw::COUNT).
const SwitchInfo &switch_info(Sw s);

// The switch's text as the environment holds it (possibly empty), or nullptr when it is not set.
const char *switch_text(Sw s);
// 1 when the switch is set at all, to any value (an empty one too), else 0.
int switch_on(Sw s);
// 1 when the switch is set to a text that is not empty, else 0.
int switch_given(Sw s);
// The switch's leading decimal number as atol reads it (0 when there is none), or unset when the
// switch is not set.
long switch_long(Sw s, long unset);
