// Fuzz target: an Opera volume of any bytes, searched for BGM files by the import's reader.
#include "import3do/import3do.h"
#include <stdio.h>
#include <string.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static char path[64];
    if (!path[0]) snprintf(path, sizeof path, "/dev/shm/zndrx-fuzz-opera-%d.iso", (int)getpid());
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    static DiscImage d;
    memset(&d, 0, sizeof d);
    d.count = 1;
    DiscTrack *t = &d.tracks[0];
    t->number = 1;
    snprintf(t->path, sizeof t->path, "%s", path);
    t->sector_size = 2048;
    t->length = (uint32_t)(size / 2048);
    uint32_t first, len;
    for (const char *name : {"02.BGM", "0F.BGM", "39.BGM"}) opera_find_bgm(&d, name, &first, &len);
    return 0;
}
