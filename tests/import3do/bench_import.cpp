// Benchmark: the import of all 37 pieces of the benchmark disc (make3do.py --bench), the whole
// way from the image to the WAV files, in seconds of audio per second of work on one core.
#include "import3do/import3do.h"
#include <chrono>
#include <stdio.h>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: import3do_bench FOLDER (holding bench.iso)\n");
        return 2;
    }
    std::string folder = argv[1], image = folder + "/bench.iso";
    double best = 1e30;
    uint64_t bytes = 0;
    for (int run = 0; run < 3; run++) {
        auto t0 = std::chrono::steady_clock::now();
        int n = import3do_run(folder.c_str(), image.c_str());
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n != IMPORT3DO_PIECES) {
            fprintf(stderr, "the import wrote %d pieces, not 37\n", n);
            return 1;
        }
        if (s < best) best = s;
    }
    // the audio imported: the WAV data of every piece
    for (int i = 0; i < 16; i++)
        for (const char *sfx : {"", "_fast"}) {
            std::string p = folder + "/music/3do/" + g_3do_stage[i].stem + sfx + ".wav";
            FILE *f = fopen(p.c_str(), "rb");
            if (!f) continue;
            fseek(f, 0, SEEK_END);
            bytes += (uint64_t)ftell(f) - 44;
            fclose(f);
        }
    for (const Extra3do &e : g_3do_extra) {
        std::string p = folder + "/music/3do/" + e.name + ".wav";
        FILE *f = fopen(p.c_str(), "rb");
        if (!f) continue;
        fseek(f, 0, SEEK_END);
        bytes += (uint64_t)ftell(f) - 44;
        fclose(f);
    }
    double audio = bytes / 4.0 / 44100.0;
    printf("3DO import: %.1f s of audio in 37 pieces, best of 3 runs %.3f s: %.0fx real time (goal >= 50x)\n", audio,
           best, audio / best);
    return 0;
}
