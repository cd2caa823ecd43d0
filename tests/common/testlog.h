// Test helpers of the Windows-side tests: the log into a temporary file read back by the test,
// whole files as strings, and fresh scratch folders.
#pragma once
#include <windows.h>
#include "base/log_win32.h"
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

// While it lives, lg writes into a temporary file; text() gives the lines written so far, without
// the carriage returns of the text-mode file.
struct LogCapture {
    char path[MAX_PATH];
    LogCapture() {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "zlg", 0, path);
        g_log = fopen(path, "w+");
    }
    ~LogCapture() {
        fclose(g_log);
        g_log = NULL;
        DeleteFileA(path);
    }
    std::string text() {
        fflush(g_log);
        std::string s = read_file(path), out;
        for (char c : s)
            if (c != '\r') out += c;
        return out;
    }
};

// A fresh folder under the temporary folder, made the current directory.
inline std::string temp_cwd(const char *tag) {
    char dir[MAX_PATH], sub[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    snprintf(sub, sizeof sub, "%szndrx_%s_%lu", dir, tag, GetCurrentProcessId());
    CreateDirectoryA(sub, NULL);
    SetCurrentDirectoryA(sub);
    return sub;
}
