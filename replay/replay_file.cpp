// The replay file: the header written and checked field by field (little-endian), the game's
// command line, the start state of a replay from a moment, the frames (each: points and event
// bytes as varints (machine/determ.h), the events, the two CRC-32s), the events of the unfinished
// last frame (a varint length and the bytes), the CRC-32 of everything before it.
#include "replay/replay.h"
#include "base/bytes.h"
#include "base/crc32.h"
#include "machine/determ.h"
#include <string.h>

// Header layout: magic 0, format 8, loader 12 (32 bytes), build 44, start 48, frames 52, clock ms
// 56, clock filetime 60 (8), counter 68 (8), frequency 76 (8), time 84 (8), args length 92,
// start state length 96 (0 from power-on: the reserved bytes of the first files read so), reserved
// to 128.
namespace {
constexpr size_t AT_FRAMES = 52;

void put64(uint8_t *p, uint64_t v) {
    put_le32(p, (uint32_t)v), put_le32(p + 4, (uint32_t)(v >> 32));
}

} // namespace

void replay_begin(std::vector<uint8_t> *out, const ReplayInfo *info) {
    size_t nargs = strnlen(info->args, REPLAY_ARGS_MAX);
    out->assign(REPLAY_HEADER_BYTES, 0);
    uint8_t *h = out->data();
    memcpy(h, REPLAY_MAGIC, 8);
    put_le32(h + 8, info->format);
    memcpy(h + 12, info->loader, strnlen(info->loader, 31));
    put_le32(h + 44, info->build_crc);
    put_le32(h + 48, (uint32_t)info->start);
    put_le32(h + 56, info->clock_ms);
    put64(h + 60, info->clock_ft);
    put64(h + 68, (uint64_t)info->clock_qpc);
    put64(h + 76, (uint64_t)info->clock_qpf);
    put64(h + 84, (uint64_t)info->time);
    put_le32(h + 92, (uint32_t)nargs);
    size_t nstate = info->start == ReplayStart::state ? info->state_n : 0;
    put_le32(h + 96, (uint32_t)nstate);
    out->insert(out->end(), info->args, info->args + nargs);
    if (nstate) out->insert(out->end(), info->state, info->state + nstate);
}

void replay_add_frame(std::vector<uint8_t> *out, const ReplayFrame *f) {
    det_put_var(out, f->points);
    det_put_var(out, f->n);
    out->insert(out->end(), f->events, f->events + f->n);
    uint8_t crc[8];
    put_le32(crc, f->picture_crc);
    put_le32(crc + 4, f->palette_crc);
    out->insert(out->end(), crc, crc + 8);
}

std::vector<uint8_t> replay_file(const std::vector<uint8_t> &out, uint32_t frames, const uint8_t *tail,
                                 size_t n) {
    std::vector<uint8_t> file(out);
    put_le32(file.data() + AT_FRAMES, frames);
    det_put_var(&file, n);
    file.insert(file.end(), tail, tail + n);
    uint8_t crc[4];
    put_le32(crc, crc32_buf(file.data(), file.size()));
    file.insert(file.end(), crc, crc + 4);
    return file;
}

ReplayError replay_open(const uint8_t *f, size_t n, uint32_t build_crc, ReplayInfo *info, size_t *at) {
    if (n < 8) return ReplayError::short_file;
    if (memcmp(f, REPLAY_MAGIC, 8) != 0) return ReplayError::not_a_replay;
    if (n < REPLAY_HEADER_BYTES + 4) return ReplayError::short_file;
    *info = {};
    info->format = le32(f + 8);
    memcpy(info->loader, f + 12, 31);
    info->build_crc = le32(f + 44);
    info->start = (ReplayStart)le32(f + 48);
    info->frames = le32(f + AT_FRAMES);
    info->clock_ms = le32(f + 56);
    info->clock_ft = le64(f + 60);
    info->clock_qpc = (int64_t)le64(f + 68);
    info->clock_qpf = (int64_t)le64(f + 76);
    info->time = (int64_t)le64(f + 84);
    uint32_t nargs = le32(f + 92), nstate = le32(f + 96);
    if (info->format != REPLAY_FORMAT) return ReplayError::format;
    if (nargs > REPLAY_ARGS_MAX) return ReplayError::damaged;
    if (n - 4 - REPLAY_HEADER_BYTES < (uint64_t)nargs + nstate) return ReplayError::short_file;
    if (crc32_buf(f, n - 4) != le32(f + n - 4)) return ReplayError::damaged;
    if (info->build_crc != build_crc) return ReplayError::build;
    // A start from power-on holds no state; one from a state holds it.
    if (info->start == ReplayStart::power_on ? nstate != 0 : info->start != ReplayStart::state || !nstate)
        return ReplayError::damaged;
    memcpy(info->args, f + REPLAY_HEADER_BYTES, nargs);
    info->args[nargs] = 0;
    info->state = nstate ? f + REPLAY_HEADER_BYTES + nargs : nullptr;
    info->state_n = nstate;
    *at = REPLAY_HEADER_BYTES + nargs + nstate;
    // Every frame it states must be whole, and the unfinished one fill the rest.
    size_t p = *at;
    ReplayFrame fr;
    for (uint32_t i = 0; i < info->frames; i++)
        if (!replay_next(f, n, &p, &fr)) return ReplayError::damaged;
    uint64_t tail;
    if (!det_get_var(f, n - 4, &p, &tail) || tail != n - 4 - p) return ReplayError::damaged;
    info->tail = f + p;
    info->tail_n = (size_t)tail;
    return ReplayError::ok;
}

int replay_next(const uint8_t *f, size_t n, size_t *at, ReplayFrame *fr) {
    if (n < 4) return 0;
    size_t end = n - 4, p = *at;
    uint64_t points, len;
    if (!det_get_var(f, end, &p, &points) || points > UINT32_MAX || !det_get_var(f, end, &p, &len)) return 0;
    if (len > end - p || end - p - len < 8) return 0;
    fr->points = (uint32_t)points;
    fr->events = f + p;
    fr->n = (size_t)len;
    p += (size_t)len;
    fr->picture_crc = le32(f + p);
    fr->palette_crc = le32(f + p + 4);
    *at = p + 8;
    return 1;
}
