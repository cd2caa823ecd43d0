// The HMP reader: the HMI library's MIDI song files. A 1,024-byte-or-more file starting with
// "HMIMIDIP", its track count at offset 48 and its ticks per second at 56, track chunks from
// offset 904 (header variant "013195") or 776, each chunk a 12-byte head and the track's events
// with HMI's delta times (7 bits per byte, least significant first, the last byte marked by its
// top bit). All tracks become one event list sorted by tick, then by reading order.
#include "audio/music.h"
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include "base/bytes.h"

struct HmpReader {
    MidiEvent *ev;
    uint32_t count, cap;
    uint32_t sequence;
    int full; // growing failed: the song is what was read so far
    int start_seen, end_seen;
    uint32_t loop_start, loop_end;
};

static void add_event(HmpReader *r, uint32_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
    if (r->full) return;
    if (r->count == r->cap) {
        uint32_t cap = r->cap ? r->cap * 2 : 4096;
        MidiEvent *n = cap > r->cap ? (MidiEvent *)realloc(r->ev, (size_t)cap * sizeof *n) : NULL;
        if (!n) {
            r->full = 1;
            return;
        }
        r->ev = n;
        r->cap = cap;
    }
    r->ev[r->count++] = MidiEvent{tick, r->sequence++, status, d1, d2};
}

// An HMI control: 110 marks the loop start (the first one), 111 the loop end (the first one
// after the start at a later tick).
static void hmi_control(HmpReader *r, uint32_t tick, uint8_t controller) {
    if (controller == 110 && !r->start_seen) {
        r->start_seen = 1;
        r->loop_start = tick;
    } else if (controller == 111 && r->start_seen && !r->end_seen && tick > r->loop_start) {
        r->end_seen = 1;
        r->loop_end = tick;
    }
}

// A number of 7-bit groups, least significant first. HMI's delta times mark their last byte
// with the top bit (last_set 1); lengths of system-exclusive messages with a clear top bit.
// Returns 0 when the data ends first.
static int read_groups(const uint8_t **pp, const uint8_t *end, int last_set, uint64_t *out) {
    const uint8_t *p = *pp;
    uint64_t v = 0;
    for (int shift = 0; p < end; shift += 7) {
        uint8_t b = *p++;
        if (shift < 57) v |= (uint64_t)(b & 0x7F) << shift;
        if (((b & 0x80) != 0) == (last_set != 0)) {
            *pp = p;
            *out = v;
            return 1;
        }
    }
    return 0;
}

// One track's events from p up to end. Returns 1 when the track ended as tracks do (its data
// end or an end-of-track event), 0 when it broke off in damage.
static int read_track(HmpReader *r, const uint8_t *p, const uint8_t *end) {
    uint32_t tick = 0;
    uint8_t running = 0;
    while (p < end) {
        uint64_t delta, len;
        if (!read_groups(&p, end, 1, &delta)) return 0;
        tick += (uint32_t)delta;
        if (p >= end) return 1;
        if (*p & 0x80) running = *p++;
        if (!running) return 0; // data with no status to run on
        if (running == 0xFF) {
            if (end - p < 2 || p[0] == 0x2F) return 1;
            len = p[1];
            p += 2;
            if ((uint64_t)(end - p) < len) return 0;
            p += len;
        } else if (running == 0xF0 || running == 0xF7) {
            if (!read_groups(&p, end, 0, &len) || (uint64_t)(end - p) < len) return 0;
            p += len;
        } else {
            uint8_t d1 = p < end ? *p++ : 0, d2 = 0;
            uint8_t kind = running & 0xF0;
            if (kind != 0xC0 && kind != 0xD0) d2 = p < end ? *p++ : 0;
            if (kind == 0xB0 && d1 >= 102 && d1 <= 119)
                hmi_control(r, tick, d1);
            else
                add_event(r, tick, running, d1, d2);
        }
    }
    return 1;
}

int hmp_parse(const uint8_t *data, size_t size, HmpSong *out, int *damage) {
    memset(out, 0, sizeof *out);
    if (damage) *damage = 0;
    if (!data || size < HMP_MIN_SIZE || memcmp(data, "HMIMIDIP", 8) != 0) return 0;
    uint32_t tracks = le32(data + 48), tps = le32(data + 56);
    size_t off = memcmp(data + 8, "013195", 6) == 0 ? 0x388 : 0x308;
    HmpReader r = {};
    for (uint32_t i = 0; i < tracks && i < HMP_MAX_TRACKS; i++) {
        if (off + 11 >= size) break;
        uint32_t len = le32(data + off + 4);
        if (len <= 11) break;
        size_t end = len < size - off ? off + len : size;
        if (!read_track(&r, data + off + 12, data + end) && damage) (*damage)++;
        if (len >= size - off) break;
        off += len;
    }
    std::sort(r.ev, r.ev + r.count, [](const MidiEvent &a, const MidiEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.sequence < b.sequence;
    });
    if (!r.count) {
        free(r.ev);
        r.ev = NULL;
    }
    out->events = r.ev;
    out->count = r.count;
    out->ticks_per_second = tps ? (double)tps : 80.0;
    out->loop = r.start_seen && r.end_seen;
    out->loop_start = out->loop ? r.loop_start : 0;
    out->loop_end = out->loop ? r.loop_end : 0;
    return 1;
}

void hmp_free(HmpSong *s) {
    free(s->events);
    memset(s, 0, sizeof *s);
}
