// The 8-bit BMP writer: one buffer built in memory, written with one call.
#include "video/bmp.h"
#include "fsys/fsys.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "base/bytes.h"

void bmp8_build(uint8_t out[BMP8_SIZE], const uint8_t *vga, const uint8_t pal[256][3]) {
    memset(out, 0, 54);
    out[0] = 'B', out[1] = 'M';
    put_le32(out + 2, BMP8_SIZE);
    put_le32(out + 10, 1078);
    uint8_t *ih = out + 14;
    put_le32(ih, 40);
    put_le32(ih + 4, 320);
    put_le32(ih + 8, (uint32_t)-200); // top-down rows
    put_le16(ih + 12, 1);
    put_le16(ih + 14, 8);
    put_le32(ih + 32, 256);
    uint8_t *ct = out + 54;
    for (int i = 0; i < 256; i++, ct += 4) {
        ct[0] = (uint8_t)((pal[i][2] & 0x3F) * 255 / 63);
        ct[1] = (uint8_t)((pal[i][1] & 0x3F) * 255 / 63);
        ct[2] = (uint8_t)((pal[i][0] & 0x3F) * 255 / 63);
        ct[3] = 0;
    }
    memcpy(out + 1078, vga, 64000);
}

// Under "<path>.part"; the folder must exist; not forced to the disk, since pictures may be taken
// every few frames on the UI thread.
static constexpr FsWriteOpts k_bmp_write = {".part", 0, 0};

int bmp8_write(const char *path, const uint8_t *vga, const uint8_t pal[256][3]) {
    // Both the UI thread and the game thread (at its exit) may write a picture. The picture is
    // written under a temporary name and renamed into place, so a process that ends in the
    // middle (an exit switch, a close) leaves a whole picture or none, never a cut-off file
    // that looks like a good one.
    uint8_t *buf = (uint8_t *)malloc(BMP8_SIZE);
    if (!buf) return 0;
    bmp8_build(buf, vga, pal);
    int ok = fs_write_file(path, buf, BMP8_SIZE, &k_bmp_write);
    free(buf);
    return ok;
}
