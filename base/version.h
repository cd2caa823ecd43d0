// The program's version, as `git describe` gave it when the program was built (see
// resources/version.cmake): what the log's first line, the menu and the file properties show.
#pragma once

// The version text, for example "0.1.412-g1a2b3c4"; never null.
const char *zndrx_version(void);
