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
    gm_output_set(sink, NULL);
    fm_writer_set(regs);
    Song *song = seq_song();
    for (int mode = 1; mode <= 2; mode++) {
        music_set_active(mode);
        seq_reset();
        fm_reset();
        if (!s.count) continue;
        song->events = (MidiEvent *)malloc(s.count * sizeof(MidiEvent));
        memcpy(song->events, s.events, s.count * sizeof(MidiEvent));
        song->count = s.count;
        song->ticks_per_second = s.ticks_per_second;
        song->loop = s.loop;
        song->loop_start = s.loop_start;
        song->loop_end = s.loop_end;
        song->playing = 1;
        song->volume = 127;
        std::lock_guard<std::mutex> hold(g_midics);
        for (int step = 0; step < 64 && song->playing; step++) fm_slice(32);
        seq_run(song->position + 1e12); // a clock that jumps far ahead
        song->fade_left = 1500;
        song->fade_total = 1500.0;
        for (int step = 0; step < 64 && song->playing; step++) seq_fade(30.0);
    }
    seq_reset();
    hmp_free(&s);
    return 0;
}
