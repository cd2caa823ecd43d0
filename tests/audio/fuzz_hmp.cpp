// Fuzz target: any bytes as an HMP song, then played: the reader must not read outside the
// data, and the sequencer must come to rest within a bounded number of steps whatever the song
// holds (ticks, tempo, loop markers), in both MIDI modes.
#include "audio/audio.h"
#include "audio/music.h"
#include <stdlib.h>
#include <string.h>

static void sink(uint32_t) {}
static void regs(uint32_t, uint8_t) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HmpSong s;
    int damage;
    if (!hmp_parse(data, size, &s, &damage)) return 0;
    for (uint32_t i = 1; i < s.count; i++)
        if (s.events[i].tick < s.events[i - 1].tick) abort();
    g_gm_out = sink;
    g_fm_write = regs;
    for (int mode = 1; mode <= 2; mode++) {
        g_music_active = mode;
        seq_reset();
        fm_reset();
        if (!s.count) continue;
        g_song.events = (MidiEvent *)malloc(s.count * sizeof(MidiEvent));
        memcpy(g_song.events, s.events, s.count * sizeof(MidiEvent));
        g_song.count = s.count;
        g_song.ticks_per_second = s.ticks_per_second;
        g_song.loop = s.loop;
        g_song.loop_start = s.loop_start;
        g_song.loop_end = s.loop_end;
        g_song.playing = 1;
        g_song.volume = 127;
        std::lock_guard<std::mutex> hold(g_midics);
        for (int step = 0; step < 64 && g_song.playing; step++) fm_slice(32);
        seq_run(g_song.position + 1e12); // a clock that jumps far ahead
        g_song.fade_left = 1500;
        g_song.fade_total = 1500.0;
        for (int step = 0; step < 64 && g_song.playing; step++) seq_fade(30.0);
    }
    seq_reset();
    hmp_free(&s);
    return 0;
}
