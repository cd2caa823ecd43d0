// BMP pictures of the game's own 320x200 8-bit frame with its palette.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define BMP8_SIZE 65078 // 14 + 40 + 256 * 4 + 64,000

// The whole file in memory: headers, colour table ((value & 0x3F) * 255 / 63), top-down rows.
void bmp8_build(uint8_t out[BMP8_SIZE], const uint8_t *vga, const uint8_t pal[256][3]);
// Writes it to path; 1 on success. A file that could not be written completely is removed.
int bmp8_write(const char *path, const uint8_t *vga, const uint8_t pal[256][3]);
