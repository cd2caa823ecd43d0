// Writers of small Alcohol and Nero descriptors for the tests, field by field as the parsers
// read them.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

// Builds small Alcohol and Nero files in memory from lists of plain structs. On the Alcohol side
// make_mds does everything in one call and works out the layout itself. The Nero side is built in
// layers: nrg_dao or nrg_etn makes a track table, nrg_chunk puts an id and a length before it, and
// make_nrg joins the finished chunks to the payload and adds the footer. Alcohol numbers go
// through put_le and Nero numbers through put_be; no value is validated, so a test can describe
// impossible tracks.
struct MdsBlock {
    uint8_t mode, point;
    uint16_t sector_size;
    uint32_t first;
    uint64_t offset;
    int name; // index into the names, -1 for none
};
struct MdsName {
    std::string text;
    bool wide;
};

// Grows v with zeros when the field would end past it. Only the low n bytes of x are kept: 0x1234
// with n = 2 becomes 34 12.
static inline void put_le(std::vector<uint8_t> &v, size_t at, uint64_t x, int n) {
    if (at + n > v.size()) v.resize(at + n);
    for (int i = 0; i < n; i++) v[at + i] = (uint8_t)(x >> (8 * i));
}
static inline void put_be(std::vector<uint8_t> &v, size_t at, uint64_t x, int n) {
    if (at + n > v.size()) v.resize(at + n);
    for (int i = 0; i < n; i++) v[at + i] = (uint8_t)(x >> (8 * (n - 1 - i)));
}

// The tables lie back to back with the name texts after them: two blocks and one name give fnb =
// 112 + 160 = 272 and nm = 288.
static inline std::vector<uint8_t> make_mds(const std::vector<MdsBlock> &blocks, uint32_t session_end,
                                            const std::vector<MdsName> &names) {
    const size_t sess = 88, blk = sess + 24, fnb = blk + 80 * blocks.size(), nm = fnb + 16 * names.size();
    std::vector<uint8_t> v(nm, 0);
    memcpy(v.data(), "MEDIA DESCRIPTOR", 16);
    put_le(v, 80, sess, 4);
    put_le(v, sess + 4, session_end, 4);
    v[sess + 10] = (uint8_t)blocks.size();
    put_le(v, sess + 20, blk, 4);
    for (size_t i = 0; i < blocks.size(); i++) {
        size_t b = blk + 80 * i;
        v[b] = blocks[i].mode;
        v[b + 4] = blocks[i].point;
        put_le(v, b + 16, blocks[i].sector_size, 2);
        put_le(v, b + 36, blocks[i].first, 4);
        put_le(v, b + 40, blocks[i].offset, 8);
        if (blocks[i].name >= 0) put_le(v, b + 52, fnb + 16 * blocks[i].name, 4);
    }
    for (size_t i = 0; i < names.size(); i++) {
        // The text is appended below, so the size at this moment is its start; taken after the
        // pushes it would point past the name.
        put_le(v, fnb + 16 * i, v.size(), 4);
        put_le(v, fnb + 16 * i + 4, names[i].wide, 4);
        for (char c : names[i].text) {
            v.push_back((uint8_t)c);
            if (names[i].wide) v.push_back(0);
        }
        v.push_back(0);
        if (names[i].wide) v.push_back(0);
    }
    return v;
}

// The length counts the data alone, without these 8 header bytes.
static inline std::vector<uint8_t> nrg_chunk(const char *id, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> v(8);
    memcpy(v.data(), id, 4);
    put_be(v, 4, data.size(), 4);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// A disc-at-once entry: the mode is the one byte at 14; byte 15 is another field, which Nero
// fills too (1 unless a case sets it).
struct DaoTrack {
    uint16_t sector_size;
    uint8_t mode;
    uint64_t start, end;
    uint8_t byte15 = 1;
};
// first and last are stored as given and may disagree with the number of entries in t.
static inline std::vector<uint8_t> nrg_dao(uint8_t first, uint8_t last, const std::vector<DaoTrack> &t,
                                           bool wide) {
    std::vector<uint8_t> v(22, 0);
    v[20] = first;
    v[21] = last;
    for (const DaoTrack &x : t) {
        size_t e = v.size();
        v.resize(e + (wide ? 42 : 30), 0);
        put_be(v, e + 12, x.sector_size, 2);
        v[e + 14] = x.mode;
        v[e + 15] = x.byte15;
        put_be(v, e + (wide ? 26 : 22), x.start, wide ? 8 : 4);
        put_be(v, e + (wide ? 34 : 26), x.end, wide ? 8 : 4);
    }
    return v;
}

struct EtnTrack {
    uint64_t start, length;
    uint32_t mode;
};
static inline std::vector<uint8_t> nrg_etn(const std::vector<EtnTrack> &t, bool wide) {
    std::vector<uint8_t> v;
    for (const EtnTrack &x : t) {
        size_t e = v.size();
        v.resize(e + (wide ? 32 : 20), 0);
        put_be(v, e, x.start, wide ? 8 : 4);
        put_be(v, e + (wide ? 8 : 4), x.length, wide ? 8 : 4);
        put_be(v, e + (wide ? 16 : 8), x.mode, 4);
    }
    return v;
}

// payload, the chunks, "END!" and the footer (new: "NER5" + 8 bytes; old: 4 bytes, "NERO" + 4 bytes).
static inline std::vector<uint8_t>
make_nrg(std::vector<uint8_t> payload, const std::vector<std::vector<uint8_t>> &chunks, bool new_footer) {
    // Must be taken before the chunks are appended: the footer points at the first chunk, which
    // starts where the payload ended.
    uint64_t at = payload.size();
    for (auto &c : chunks) payload.insert(payload.end(), c.begin(), c.end());
    std::vector<uint8_t> end = nrg_chunk("END!", {});
    payload.insert(payload.end(), end.begin(), end.end());
    size_t f = payload.size();
    payload.resize(f + 12, 0);
    if (new_footer) {
        memcpy(&payload[f], "NER5", 4);
        put_be(payload, f + 4, at, 8);
    } else {
        memcpy(&payload[f + 4], "NERO", 4);
        put_be(payload, f + 8, at, 4);
    }
    return payload;
}
