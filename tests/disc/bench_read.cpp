// Read benchmark: the whole data track of a 650 MB raw 2,352-byte Mode 1 image through
// disc_read_data, against reading the same file sequentially with dd (the practical limit), in
// one run and from the same (warm) page cache. Prints MB/s and the ratio; exit 1 on a failed read.
//   disc_bench IMAGE.bin     (the image is made first when it is missing or has another size)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "disc/disc.h"

static const uint64_t k_sectors = 650ull * 1024 * 1024 / 2352; // 289,785 sectors

static int make_image(const char *path) {
    std::string dir(path);
    dir = dir.substr(0, dir.find_last_of('/'));
    std::string mk = "mkdir -p '" + dir + "'";
    if (system(mk.c_str()) != 0) return 0;
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    std::vector<uint8_t> chunk(2352 * 1024);
    for (uint64_t lba = 0; lba < k_sectors;) {
        size_t n = 0;
        for (; n < 1024 && lba < k_sectors; n++, lba++) {
            uint8_t *s = &chunk[n * 2352];
            memset(s, 0xFF, 12);
            s[0] = s[11] = 0;
            s[12] = s[13] = s[14] = 0;
            s[15] = 1;
            for (int i = 0; i < 2048; i++) s[16 + i] = (uint8_t)(lba * 31 + i);
            memset(s + 2064, 0, 288);
        }
        if (fwrite(chunk.data(), 2352, n, f) != n) {
            fclose(f);
            return 0;
        }
    }
    return fclose(f) == 0;
}

static double now(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static double time_dd(const char *path) {
    std::string cmd = std::string("dd if='") + path + "' of=/dev/null bs=1M status=none";
    double t0 = now();
    if (system(cmd.c_str()) != 0) return -1;
    return now() - t0;
}

static double time_disc(const DiscTrack *t, uint32_t per_call) {
    std::vector<uint8_t> buf((size_t)per_call * 2048);
    double t0 = now();
    uint32_t sum = 0;
    for (uint32_t lba = 0; lba < t->length; lba += per_call) {
        uint32_t n = t->length - lba < per_call ? t->length - lba : per_call;
        if (!disc_read_data(t, lba, n, buf.data())) return -1;
        sum += buf[0];
    }
    double dt = now() - t0;
    if (sum == 0xFFFFFFFFu) printf(" "); // keeps the reads from being optimised away
    return dt;
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "raw650.bin";
    FILE *f = fopen(path, "rb");
    long long size = -1;
    if (f) {
        fseek(f, 0, SEEK_END);
        size = ftell(f);
        fclose(f);
    }
    if (size != (long long)(k_sectors * 2352)) {
        printf("making %s (%llu sectors of 2,352 bytes)\n", path, (unsigned long long)k_sectors);
        if (!make_image(path)) {
            printf("cannot write %s\n", path);
            return 1;
        }
    }
    static DiscImage img;
    if (!disc_open(path, &img) || img.count < 1 || img.tracks[0].length != k_sectors) {
        printf("cannot open %s: %s\n", path, img.error);
        return 1;
    }
    const DiscTrack *t = &img.tracks[0];
    const double file_mb = (double)k_sectors * 2352 / 1e6, data_mb = (double)k_sectors * 2048 / 1e6;

    time_dd(path); // warms the page cache for both readers
    double best_dd = 1e9, best_disc = 1e9, best_disc1 = 1e9;
    for (int rep = 0; rep < 3; rep++) {
        double a = time_dd(path), b = time_disc(t, 512), c = time_disc(t, 16);
        if (a < 0 || b < 0 || c < 0) {
            printf("read failed\n");
            return 1;
        }
        if (a < best_dd) best_dd = a;
        if (b < best_disc) best_disc = b;
        if (c < best_disc1) best_disc1 = c;
    }
    printf("image: %.1f MB of raw sectors, %.1f MB of user data\n", file_mb, data_mb);
    printf("dd bs=1M:                      %8.0f MB/s of file\n", file_mb / best_dd);
    printf("disc_read_data, 512 per call:  %8.0f MB/s of file, %8.0f MB/s of user data, ratio to dd %.2f\n",
           file_mb / best_disc, data_mb / best_disc, best_dd / best_disc);
    printf("disc_read_data, 16 per call:   %8.0f MB/s of file, %8.0f MB/s of user data, ratio to dd %.2f\n",
           file_mb / best_disc1, data_mb / best_disc1, best_dd / best_disc1);
    return 0;
}
