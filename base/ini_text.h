// The text of an ini file with the keys of one section given new values, so that the settings
// can be written whole at once (a temporary file, flushed and renamed) instead of key by key in
// place. Portable; the Windows side (config_win32.cpp) reads and writes the file.
#pragma once
#include <string>
#include <utility>
#include <vector>

// One key and the value it gets.
using IniKey = std::pair<std::string, std::string>;

// The old text with every key of `keys` set in [section] (names of sections and keys compared
// without regard to ASCII case, spaces around them ignored): a key's first line in the section
// gets the new value in place; keys the section lacks follow its last line, in the order given; a
// missing section is added at the end. Every other line (other sections, comments, unknown keys,
// blank lines, their line ends) stays as it was. New lines end in CR LF.
std::string ini_with_keys(const std::string &old, const char *section, const std::vector<IniKey> &keys);
