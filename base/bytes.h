// Little- and big-endian integers in byte buffers: the one reader and writer of each width that
// every file format of the loader uses (disc descriptors, PE images, WAV, BMP, ZIP, AIFF-C, fonts).
// Each reads or writes exactly its width at p, byte by byte, so p needs no alignment; nothing is
// checked, the caller has made sure the bytes are there.
#pragma once
#include <stdint.h>

// The 16-bit readers give uint32_t, so a result can be shifted or combined without int promotion.
inline uint32_t le16(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
inline uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t le64(const uint8_t *p) {
    return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32;
}
inline uint32_t be16(const uint8_t *p) {
    return (uint32_t)p[0] << 8 | (uint32_t)p[1];
}
inline uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline uint64_t be64(const uint8_t *p) {
    return (uint64_t)be32(p) << 32 | (uint64_t)be32(p + 4);
}

// The writers store the low bits of v.
inline void put_le16(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8);
}
inline void put_le32(uint8_t *p, uint32_t v) {
    put_le16(p, v), put_le16(p + 2, v >> 16);
}
inline void put_be16(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 8), p[1] = (uint8_t)v;
}
inline void put_be32(uint8_t *p, uint32_t v) {
    put_be16(p, v >> 16), put_be16(p + 2, v);
}
