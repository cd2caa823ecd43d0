// INI texts and lookups on which the CloneCD reader must answer as the Windows profile functions do.
#pragma once

// Table of INI lookups with their expected answers. Each row is one text and one section and key,
// asked for twice: as an integer with def as the default, and as a string. The two answers are
// separate because they can differ for the same line, as when a value is present but is not a
// number.
struct IniCase {
    const char *name;
    const char *text;
    const char *section, *key;
    int def;
    unsigned want_int;
    const char *want_str; // with the default "dflt"
};

// A def of -1 comes back as 0xFFFFFFFF because want_int is unsigned. An empty value yields the
// default as an integer but "" as a string. The first match decides: a bare MODE line hides a
// later MODE=1, and a second [TRACK 1] is not searched. A section name runs to the last bracket of
// its line, so "[TRACK 1]x]" is another section. Integers wrap at 32 bits, 4294967297 giving 1,
// and long_number expects 1 because conversion stops after that digit while the string keeps them
// all.
static const IniCase k_ini_cases[] = {
    {"plain", "[TRACK 1]\nMODE=2\n", "TRACK 1", "MODE", -1, 2, "2"},
    {"case_and_blanks", "  [track 1]  \r\n\t mode \t=\t 1 \r\n", "TRACK 1", "MODE", -1, 1, "1"},
    {"key_with_space", "[TRACK 2]\nINDEX 0=10\nINDEX 1=2000\n", "TRACK 2", "INDEX 1", 0, 2000, "2000"},
    {"missing_section", "[TRACK 2]\nMODE=0\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu, "dflt"},
    {"missing_key", "[TRACK 1]\nINDEX 1=5\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu, "dflt"},
    {"key_in_other_section", "[TRACK 1]\n[TRACK 2]\nMODE=1\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu, "dflt"},
    {"empty_value", "[TRACK 1]\nMODE=\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu, ""},
    {"no_equals", "[TRACK 1]\nMODE\nMODE=1\n", "TRACK 1", "MODE", 7, 7, "dflt"},
    {"first_key_wins", "[TRACK 1]\nMODE=1\nMODE=2\n", "TRACK 1", "MODE", -1, 1, "1"},
    {"duplicate_section", "[TRACK 1]\nINDEX 1=4\n[TRACK 1]\nMODE=2\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu,
     "dflt"},
    {"quotes", "[TRACK 1]\nMODE=\"2\"\n", "TRACK 1", "MODE", -1, 2, "2"},
    {"single_quotes", "[TRACK 1]\nMODE='12'\n", "TRACK 1", "MODE", -1, 12, "12"},
    {"unmatched_quote", "[TRACK 1]\nMODE=\"2\n", "TRACK 1", "MODE", -1, 0, "\"2"},
    {"negative", "[TRACK 1]\nMODE=-1\n", "TRACK 1", "MODE", 5, 0xFFFFFFFFu, "-1"},
    {"plus_and_junk", "[TRACK 1]\nMODE=+3abc\n", "TRACK 1", "MODE", 5, 3, "+3abc"},
    {"hex", "[TRACK 1]\nMODE=0x10\n", "TRACK 1", "MODE", 5, 16, "0x10"},
    {"hex_upper_prefix_is_decimal", "[TRACK 1]\nMODE=0X10\n", "TRACK 1", "MODE", 5, 0, "0X10"},
    {"hex_digits_stop", "[TRACK 1]\nMODE=0x1fG\n", "TRACK 1", "MODE", 5, 31, "0x1fG"},
    {"binary", "[TRACK 1]\nMODE=0b101\n", "TRACK 1", "MODE", 5, 5, "0b101"},
    {"octal", "[TRACK 1]\nMODE=0o17\n", "TRACK 1", "MODE", 5, 15, "0o17"},
    {"negative_hex", "[TRACK 1]\nMODE=-0x10\n", "TRACK 1", "MODE", 5, 0xFFFFFFF0u, "-0x10"},
    {"letters", "[TRACK 1]\nMODE=abc\n", "TRACK 1", "MODE", 5, 0, "abc"},
    {"wraps_32_bits", "[TRACK 1]\nINDEX 1=4294967297\n", "TRACK 1", "INDEX 1", 0, 1, "4294967297"},
    {"long_number", "[TRACK 1]\nINDEX 1=000000000000000000000000000012345\n", "TRACK 1", "INDEX 1", 0, 1,
     "000000000000000000000000000012345"},
    {"cr_only", "[TRACK 1]\rMODE=2\r", "TRACK 1", "MODE", -1, 2, "2"},
    {"utf8_bom", "\xEF\xBB\xBF[TRACK 1]\nMODE=2\n", "TRACK 1", "MODE", -1, 2, "2"},
    {"no_closing_bracket", "[TRACK 1\nMODE=2\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu, "dflt"},
    {"last_bracket", "[TRACK 1]x]\nMODE=2\n[TRACK 1]\nMODE=3\n", "TRACK 1", "MODE", -1, 3, "3"},
    {"comment_line", "[TRACK 1]\n;MODE=2\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu, "dflt"},
    {"space_in_brackets", "[ TRACK 1 ]\nMODE=2\n", "TRACK 1", "MODE", -1, 2, "2"},
    {"value_with_equals", "[TRACK 1]\nMODE==2\n", "TRACK 1", "MODE", -1, 0, "=2"},
    {"ctrl_z", "[TRACK 1]\nMODE=2\x1A\n", "TRACK 1", "MODE", -1, 2, "2"},
    {"key_before_sections", "MODE=1\n[TRACK 1]\n", "TRACK 1", "MODE", -1, 0xFFFFFFFFu, "dflt"},
};
