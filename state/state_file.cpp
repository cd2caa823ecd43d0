// The file of a save state: the header written and checked field by field (little-endian), the
// sections packed with zlib, the CRC-32 of the whole; and the section list inside.
#include "state/state.h"
#include "base/bytes.h"
#include "base/crc32.h"
#include <string.h>
#include <zlib.h>

// Header layout: magic 0, format 8, loader 12 (32 bytes), build 44, frame 48, time 52 (8 bytes),
// raw size 60, packed size 64, reserved 68.
int state_pack(const StateInfo *info, const uint8_t *raw, size_t n, std::vector<uint8_t> *file) {
    // compressBound gives zlib's worst case for n bytes, so the file is sized once for header,
    // sections and CRC; the last resize cuts off the slack.
    uLongf packed = compressBound((uLong)n);
    file->resize(STATE_HEADER_BYTES + packed + 4);
    uint8_t *h = file->data();
    memset(h, 0, STATE_HEADER_BYTES);
    memcpy(h, STATE_MAGIC, 8);
    put_le32(h + 8, info->format);
    // At most 31 bytes are copied into the zeroed field, so its last byte stays 0 and ends the
    // string.
    memcpy(h + 12, info->loader, strnlen(info->loader, 31));
    put_le32(h + 44, info->build_crc);
    put_le32(h + 48, info->frame);
    put_le32(h + 52, (uint32_t)info->time);
    put_le32(h + 56, (uint32_t)((uint64_t)info->time >> 32));
    put_le32(h + 60, (uint32_t)n);
    if (compress2(h + STATE_HEADER_BYTES, &packed, raw, (uLong)n, 1) != Z_OK) return 0;
    // Known only after compress2, yet it must be in place before the CRC, which covers the header
    // too.
    put_le32(h + 64, (uint32_t)packed);
    size_t body = STATE_HEADER_BYTES + packed;
    put_le32(h + body, crc32_buf(h, body));
    file->resize(body + 4);
    return 1;
}

StateError state_peek(const uint8_t *f, size_t n, StateInfo *info) {
    if (n < 8 || memcmp(f, STATE_MAGIC, 8) != 0)
        return n < 8 ? StateError::short_file : StateError::not_a_state;
    if (n < (size_t)STATE_HEADER_BYTES) return StateError::short_file;
    info->format = le32(f + 8);
    // Checked before the remaining fields are read, as another format may lay them out
    // differently; info->format is already set, so a refusal can name it.
    if (info->format != STATE_FORMAT) return StateError::format;
    memcpy(info->loader, f + 12, 32);
    info->loader[31] = 0;
    info->build_crc = le32(f + 44);
    info->frame = le32(f + 48);
    info->time = (int64_t)((uint64_t)le32(f + 56) << 32 | le32(f + 52));
    return StateError::ok;
}

StateError state_check(const uint8_t *f, size_t n, uint32_t build_crc, const char *loader, StateInfo *info) {
    StateError e = state_peek(f, n, info);
    if (e != StateError::ok) return e;
    uint32_t packed = le32(f + 64);
    // Summed in 64 bits: with a 32-bit size_t a packed size of 0xFFFFFFF0 plus 76 would wrap to 60
    // and pass.
    if (n < (uint64_t)STATE_HEADER_BYTES + packed + 4) return StateError::short_file;
    size_t body = STATE_HEADER_BYTES + packed;
    // Surplus bytes count as damage. The CRC comes before build and loader, so those two refusals
    // imply an intact file, which state_slot_view relies on to show its picture.
    if (n != body + 4 || crc32_buf(f, body) != le32(f + body)) return StateError::damaged;
    if (info->build_crc != build_crc) return StateError::build;
    // Compares 31 characters, as many as state_pack stores.
    if (strncmp(info->loader, loader, sizeof info->loader - 1) != 0) return StateError::loader;
    return StateError::ok;
}

StateError state_unpack(const uint8_t *f, size_t n, uint32_t build_crc, const char *loader, StateInfo *info,
                        std::vector<uint8_t> *raw) {
    raw->clear();
    StateError e = state_check(f, n, build_crc, loader, info);
    if (e != StateError::ok) return e;
    uint32_t raw_size = le32(f + 60), packed = le32(f + 64);
    raw->resize(raw_size);
    uLongf got = raw_size;
    // Sections larger than raw_size make uncompress fail; smaller ones are caught by comparing
    // got.
    if (uncompress(raw->data(), &got, f + STATE_HEADER_BYTES, packed) != Z_OK || got != raw_size) {
        raw->clear();
        return StateError::damaged;
    }
    return StateError::ok;
}

size_t state_put(std::vector<uint8_t> *raw, uint32_t tag, const void *data, size_t n) {
    size_t at = raw->size();
    raw->resize(at + 8 + n);
    put_le32(raw->data() + at, tag);
    put_le32(raw->data() + at + 4, (uint32_t)n);
    if (data && n) memcpy(raw->data() + at + 8, data, n);
    // An offset, since a later resize may move the buffer: 4 bytes put into an empty list return 8
    // and leave its size at 12.
    return at + 8;
}

int state_next(const uint8_t *raw, size_t size, size_t *at, uint32_t *tag, const uint8_t **data, size_t *n) {
    // A refusal leaves *at unmoved, so a caller can tell the end (*at == size) from a broken rest,
    // as parse does.
    if (*at > size || size - *at < 8) return 0;
    uint32_t len = le32(raw + *at + 4);
    // Subtracting avoids overflow from a huge len: with 20 bytes left, a len of 12 fits and 13 is
    // refused.
    if (size - *at - 8 < len) return 0;
    *tag = le32(raw + *at);
    *data = raw + *at + 8;
    *n = len;
    *at += 8 + len;
    return 1;
}
