// Test helper: points the log at a temporary file and reads back what was written.
#pragma once
#include "loader/shared.h"
#include <string>

struct TestLog {
    char path[MAX_PATH];
    TestLog() {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "zlg", 0, path);
        g_log = fopen(path, "w+");
    }
    ~TestLog() {
        fclose(g_log);
        g_log = NULL;
        DeleteFileA(path);
    }
    std::string text() {
        fflush(g_log);
        std::string s;
        FILE *f = fopen(path, "rb");
        char buf[4096];
        size_t n;
        while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        if (f) fclose(f);
        return s;
    }
};

// A fresh empty folder under the temporary folder, made the current directory.
inline std::string temp_cwd(const char *tag) {
    char dir[MAX_PATH], sub[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    snprintf(sub, sizeof sub, "%szndrx_%s_%lu", dir, tag, GetCurrentProcessId());
    CreateDirectoryA(sub, NULL);
    SetCurrentDirectoryA(sub);
    return sub;
}
