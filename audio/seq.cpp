// The MIDI song and its sequencer: the game's requests (play, stop, fade), the walk through
// the sorted events as the song clock moves, the loop, the fade, the end of the song, and the
// round-end rule of knock-out songs. The clock is the General MIDI thread or, in FM mode, the
// audio thread; both call in here with g_midics held.
#include "audio/audio.h"
#include "audio/music.h"
#include "fsys/fsys.h"
#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
Song s_song;
MidiChannel s_ch[16];
// Written by the game's requests and its round-end rule, read by the frame hooks (all on the
// game's thread today); nothing is published with it (relaxed).
std::atomic<uint32_t> s_knockout{0};

constexpr size_t HMP_MAX_SIZE = 64u << 20; // far beyond any song; a larger "song" is not one

void channels_reset(void) {
    for (MidiChannel &c : s_ch) c = MidiChannel{0, 8192, 0, 127};
}
} // namespace

Song *seq_song(void) {
    return &s_song;
}

MidiChannel *seq_channel(int c) {
    return &s_ch[c & 15];
}

int music_knockout(void) {
    return (int)s_knockout.load(std::memory_order_relaxed);
}

void seq_reset(void) {
    free(s_song.events);
    memset(&s_song, 0, sizeof s_song);
    s_knockout.store(0, std::memory_order_relaxed);
    channels_reset();
}

void seq_dispatch(uint8_t status, uint8_t d1, uint8_t d2) {
    if (music_active() == 2)
        fm_event(status, d1, d2);
    else
        gm_send(status, d1, d2);
}

void mus_all_off(void) {
    if (music_active() == 2)
        fm_all_off();
    else
        gm_notes_off();
}

static void song_end(void) {
    s_song.playing = 0;
    mus_all_off();
    lg("MIDI: end of %s", s_song.name);
}

static uint32_t first_at_or_after(uint32_t tick) {
    uint32_t lo = 0, hi = s_song.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (s_song.events[mid].tick < tick)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void seq_run(double target) {
    Song *s = &s_song;
    if (!s->playing) {
        s->position = target;
        return;
    }
    if (s->loop) {
        double len = (double)s->loop_end - (double)s->loop_start;
        int passes = 0;
        while (s->playing && target >= s->loop_end) {
            // A clock that jumps over many passes at once (a stalled machine, a forged tempo)
            // plays two and drops the rest: their events would all sound at the same instant.
            if (++passes > 2 && target - len >= s->loop_end) {
                double over = target - s->loop_end;
                target = s->loop_end + (over - len * (double)(uint64_t)(over / len));
            }
            while (s->next < s->count && s->events[s->next].tick < s->loop_end) {
                const MidiEvent *e = &s->events[s->next++];
                seq_dispatch(e->status, e->d1, e->d2);
            }
            mus_all_off();
            s->next = first_at_or_after(s->loop_start);
            target -= len;
        }
    }
    while (s->playing && s->next < s->count && target >= s->events[s->next].tick) {
        const MidiEvent *e = &s->events[s->next++];
        seq_dispatch(e->status, e->d1, e->d2);
    }
    // A song that loops goes on to its loop end even when its last event comes before it.
    if (s->playing && !s->loop && s->next >= s->count) song_end();
    s->position = target;
}

double seq_due_ticks(void) {
    const Song *s = &s_song;
    if (!s->playing) return -1;
    double tick = s->next < s->count ? (double)s->events[s->next].tick : -1;
    if (s->loop && (tick < 0 || tick > s->loop_end)) tick = s->loop_end;
    if (tick < 0) return -1;
    double d = tick - s->position;
    return d > 0 ? d : 0;
}

void seq_fade(double ms) {
    Song *s = &s_song;
    if (s->fade_left <= 0) return;
    // Whole milliseconds come off the fade; the fractions are carried, so that clock steps of
    // less than a millisecond (the FM clock's 0.73 ms) or of 1.3 ms still add up to real time.
    double whole = ms + s->fade_carry;
    int32_t k = (int32_t)whole;
    s->fade_carry = whole - k;
    int32_t left = s->fade_left - k;
    if (left < 0) {
        s->fade_left = 0;
        s->playing = 0;
        mus_all_off();
    } else if ((s->fade_left = left) == 0) {
        s->playing = 0;
        mus_all_off();
    } else if (music_active() != 2) {
        uint32_t vol = s->volume;
        s->volume = (uint32_t)((double)left * vol / s->fade_total);
        gm_volumes();
        s->volume = vol;
    }
}

void fm_slice(int frames) {
    if (!s_song.playing) return;
    seq_fade(frames * 1000.0 / AUDIO_RATE);
    if (s_song.playing) seq_run(s_song.position + frames * s_song.ticks_per_second / AUDIO_RATE);
}

void midi_play(const char *name, uint32_t volume) {
    // The file is read and parsed before the lock is taken: the clocks keep running meanwhile,
    // and the new song's time starts when it is handed over.
    HmpSong song = {};
    int damage = 0, ok = 0;
    if (name) {
        size_t size = 0;
        uint8_t *data = fs_read_all(name, HMP_MAX_SIZE, &size);
        ok = data && hmp_parse(data, size, &song, &damage);
        free(data);
    }
    std::lock_guard<std::mutex> hold(g_midics);
    Song *s = &s_song;
    mus_all_off();
    s->playing = 0;
    s->fade_left = 0;
    channels_reset();
    if (!name) {
        lg("MIDI: %s not found", "(null)");
        return;
    }
    if (!ok) {
        lg("MIDI: %s not found", name);
        return;
    }
    if (damage) lg("MIDI: %s: %d damaged track(s) cut short", name, damage);
    free(s->events);
    s->events = song.events;
    s->count = song.count;
    s->next = 0;
    s->position = 0;
    s->ticks_per_second = song.ticks_per_second;
    s->loop = song.loop;
    s->loop_start = song.loop_start;
    s->loop_end = song.loop_end;
    if (!s->count) {
        lg("MIDI: %s not found", name);
        return;
    }
    snprintf(s->name, sizeof s->name, "%s", name);
    s_knockout.store(strstr(name, "_ko") || strstr(name, "_KO"), std::memory_order_relaxed);
    s->playing = 1;
    s->volume = (volume >> 1) & 0x7F;
    if (music_active() != 2 && gm_reset()) gm_volumes();
    lg("MIDI: %s (%u events, %s, volume %u)", name, s->count, s->loop ? "loop" : "once", s->volume);
}

void midi_stop(void) {
    std::lock_guard<std::mutex> hold(g_midics);
    if (s_song.playing) {
        s_song.playing = 0;
        mus_all_off();
    }
    s_knockout.store(0, std::memory_order_relaxed);
}

void midi_fade(void) {
    std::lock_guard<std::mutex> hold(g_midics);
    if (s_song.playing && s_song.fade_left <= 0) {
        s_song.fade_left = 1500;
        s_song.fade_total = 1500.0;
        s_song.fade_carry = 0;
    }
}

void music_save(MusicState *s) {
    std::lock_guard<std::mutex> hold(g_midics);
    memset(s, 0, sizeof *s);
    if (s_song.count) snprintf(s->name, sizeof s->name, "%s", s_song.name);
    s->playing = s_song.playing;
    s->next = s_song.next;
    s->volume = s_song.volume;
    s->knockout = s_knockout.load(std::memory_order_relaxed);
    s->fade_left = s_song.fade_left;
    s->position = s_song.position;
    s->fade_total = s_song.fade_total;
    s->fade_carry = s_song.fade_carry;
    memcpy(s->channel, s_ch, sizeof s_ch);
}

// The events of the song named, read and parsed before the lock is taken; 0 when it is not one.
static int song_read(const char *name, HmpSong *song) {
    size_t size = 0;
    uint8_t *data = fs_read_all(name, HMP_MAX_SIZE, &size);
    int ok = data && hmp_parse(data, size, song, NULL) && song->count;
    free(data);
    if (!ok) lg("MIDI: %s not found", name);
    return ok;
}

void music_load(const MusicState *s) {
    HmpSong song = {};
    int fresh = 0;
    {
        std::lock_guard<std::mutex> hold(g_midics);
        fresh = s->name[0] && (!s_song.count || strcmp(s_song.name, s->name) != 0);
    }
    int ok = !fresh || song_read(s->name, &song);
    std::lock_guard<std::mutex> hold(g_midics);
    mus_all_off();
    if (fresh && ok) {
        free(s_song.events);
        s_song.events = song.events;
        s_song.count = song.count;
        s_song.ticks_per_second = song.ticks_per_second;
        s_song.loop = song.loop;
        s_song.loop_start = song.loop_start;
        s_song.loop_end = song.loop_end;
        snprintf(s_song.name, sizeof s_song.name, "%s", s->name);
    }
    int have = ok && s->name[0] && s_song.count;
    s_song.playing = have ? s->playing : 0;
    s_song.next = have && s->next <= s_song.count ? s->next : 0;
    s_song.volume = s->volume;
    s_song.fade_left = s->fade_left;
    s_song.position = s->position;
    s_song.fade_total = s->fade_total;
    s_song.fade_carry = s->fade_carry;
    s_knockout.store(have ? s->knockout : 0, std::memory_order_relaxed);
    memcpy(s_ch, s->channel, sizeof s_ch);
    if (music_active() != 1) return;
    for (int c = 0; c < 16; c++) {
        gm_send((uint8_t)(0xC0 | c), (uint8_t)(s_ch[c].program & 0x7F), 0);
        gm_send((uint8_t)(0xE0 | c), (uint8_t)(s_ch[c].bend & 0x7F), (uint8_t)(s_ch[c].bend >> 7 & 0x7F));
    }
    gm_volumes();
}

int music_round_check(const uint32_t *fast, uint32_t *stage) {
    if (music_active() != 1 && music_active() != 2) return 0;
    if (!stage || !fast || !music_knockout() || *fast != 0) return 0;
    s_knockout.store(0, std::memory_order_relaxed);
    stage[0] = 0;
    stage[1] = 0;
    lg("MIDI: new round, stage music again");
    return 1;
}
