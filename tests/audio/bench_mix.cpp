// One refill of the output stream as the audio thread does it, at its heaviest: CD music
// streamed from a track file at a volume that needs scaling, and 16 effect voices. Prints the
// time of one 20 ms block and its share of the block (goal: at most 1 %).
#include "audio/audio.h"
#include "base/config.h"
#include <chrono>
#include <stdio.h>
#include <string.h>
#include <vector>

int main() {
    std::vector<int16_t> pcm(44100 * 2 * 30); // 30 s of music
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (int16_t)(i * 2654435761u >> 16);
    FILE *f = tmpfile();
    fwrite(pcm.data(), 2, pcm.size(), f);
    fflush(f);
    uint32_t sectors = (uint32_t)(pcm.size() * 2 / SECTOR_BYTES);
    CdTrack t = {2, 1, 0, sectors, f, 0, (uint32_t)(pcm.size() * 2)};
    cd_table_set(&t, 1);
    uint32_t a = 150, b = a + sectors; // the whole track, as MSF addresses
    const uint32_t msf[6] = {a / 4500, a / 75 % 60, a % 75, b / 4500, b / 75 % 60, b % 75};
    static uint8_t fx[44100 * 30];
    for (size_t i = 0; i < sizeof fx; i++) fx[i] = (uint8_t)(i * 7);
    cd_volume(200);
    g_music_vol = 90;
    g_sfx_gain = 199;
    std::vector<int16_t> block(BLOCK_FRAMES * 2);
    const int n = 1400; // 28 s of blocks
    double best = 1e9, total = 0;
    for (int round = 0; round < 5; round++) {
        cd_play(msf, 0);
        sfx_stop_all();
        for (int v = 0; v < SFX_VOICES; v++) sfx_start(fx, sizeof fx, 11025 + 2000 * v, 200, NULL);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; i++) {
            memset(block.data(), 0, BLOCK_BYTES);
            mix_block(block.data());
        }
        double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
        best = us < best ? us : best;
        total += us;
    }
    printf("cdda_fill, CD music and 16 voices: %.1f us per 20 ms block (best of 5 rounds; mean %.1f us) = "
           "%.3f %% "
           "of the block (goal <= 1 %%)\n",
           best, total / 5, best / 200.0);
    return best / 200.0 <= 1.0 ? 0 : 1;
}
