// The setup's mkdirs and wav_write for builds without the setup (see wav_fallback.h).
#include "import3do/wav_fallback.h"
#include <filesystem>
#include <stdio.h>
#include <string>
#include <system_error>

// Creates folders and writes stereo WAV files with the C and C++ standard libraries. Both entry
// points send their path through native, which turns backslashes into slashes outside Windows.
// wav_write builds the 44-byte header in memory, writes it and the samples to a ".part" file
// beside the target, and renames that only once fclose has succeeded. A write that fails therefore
// leaves an earlier file at the path as it was.
static std::filesystem::path native(const char *path) {
    std::string s(path);
#ifndef _WIN32
    for (char &c : s)
        if (c == '\\') c = '/';
#endif
    return std::filesystem::path(s);
}

void mkdirs(const char *path) {
    std::error_code ec;
    std::filesystem::create_directories(native(path), ec);
}

static void put32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}

int wav_write(const char *path, const int16_t *samples, uint64_t frames) {
    // The largest count accepted is 1,073,741,814: its 4,294,967,256 data bytes plus 36 still fit
    // the 32-bit RIFF size.
    if (frames > (0xFFFFFFFFu - 36) / 4) return 0;
    uint32_t bytes = (uint32_t)frames * 4;
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                     0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a'};
    put32(h + 4, bytes + 36);
    put32(h + 40, bytes);
    std::filesystem::path final_path = native(path);
    std::filesystem::path tmp = final_path;
    tmp += ".part";
    FILE *f = fopen(tmp.string().c_str(), "wb");
    if (!f) return 0;
    int ok = fwrite(h, 1, 44, f) == 44;
    // Little-endian samples: the file's byte order is the machine's on every target we build for.
    if (ok && bytes) ok = fwrite(samples, 1, bytes, f) == bytes;
    if (fclose(f) != 0) ok = 0;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(tmp, final_path, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(tmp, ec);
    return ok;
}
