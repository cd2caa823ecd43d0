// Test helpers of the Windows-side tests: whole files as strings and fresh scratch folders; the
// log as the tests read it (tests/common/logstub.h, whose source the program links).
#pragma once
#include <windows.h>
#include "tests/common/logstub.h"
#include <stdio.h>
#include <string>

inline std::string read_file(const char *path) {
    std::string s;
    FILE *f = fopen(path, "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// A fresh folder under the temporary folder, made the current directory.
inline std::string temp_cwd(const char *tag) {
    char dir[MAX_PATH], sub[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    snprintf(sub, sizeof sub, "%szndrx_%s_%lu", dir, tag, GetCurrentProcessId());
    CreateDirectoryA(sub, NULL);
    SetCurrentDirectoryA(sub);
    return sub;
}
