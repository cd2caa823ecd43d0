// BMP pictures of the game's own 320x200 8-bit frame with its palette, and the F12
// screenshot into the "screenshots" folder beside the loader.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define BMP8_SIZE 65078 // 14 + 40 + 256 * 4 + 64,000

// The whole file in memory: headers, colour table ((value & 0x3F) * 255 / 63), top-down rows.
void bmp8_build(uint8_t out[BMP8_SIZE], const uint8_t *vga, const uint8_t pal[256][3]);
// Writes it to path; 1 on success. A file that could not be written completely is removed.
int bmp8_write(const char *path, const uint8_t *vga, const uint8_t pal[256][3]);

// Windows side: the current g_vga and g_pal; failures are logged.
int save_bmp(const char *path);
// "<base>\screenshots\zndrx_YYYYMMDD_HHMMSS.bmp"; seq > 1 adds "_<seq>" for a second picture
// taken within the same second. 0 when it does not fit in n bytes.
int screenshot_name(char *out, size_t n, const char *base, int year, int month, int day, int hour, int minute,
                    int second, int seq);
// F12: the picture into the screenshots folder of g_base_dir, logged "screenshot: %s".
int screenshot_take(void);
