// Timed run of setup_from_image on one image (optimised, no sanitizers): prints the seconds the
// whole installation took and the audio converted, in seconds of audio per second.
//   setup_bench IMAGE BASE EXTRACT
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "setup/setup.h"

int main(int argc, char **argv) {
    if (argc < 4) return 2;
    static SetupJob job;
    snprintf(job.base, sizeof job.base, "%s", argv[2]);
    snprintf(job.image, sizeof job.image, "%s", argv[1]);
    auto t0 = std::chrono::steady_clock::now();
    int ok = setup_from_image(&job, atoi(argv[3]));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
        fprintf(stderr, "setup failed: %s\n", job.error);
        return 1;
    }
    printf("seconds %.3f tracks %d\n", s, job.audio_tracks);
    return 0;
}
