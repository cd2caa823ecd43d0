// The game's memory as the loader sees it: where the image is mapped and how game addresses
// (preferred base 0x100000) turn into host pointers and back. Set once by the image loader,
// before the game's thread or the timer starts, and only read afterwards.
#pragma once
#include <stdint.h>

extern uint8_t *g_base; // host address of the mapped image
extern uint32_t g_size; // SizeOfImage

constexpr uint32_t GAME_BASE = 0x100000u; // the image's preferred base
// Host pointer of a game address.
inline uint8_t *GA(uint32_t a) {
    return g_base + (a - GAME_BASE);
}
// Game address of a host pointer.
inline uint32_t HA(const void *p) {
    return (uint32_t)((const uint8_t *)p - g_base) + GAME_BASE;
}
// Is [p, p+n) inside the mapped image?
inline int in_image(const void *p, uint32_t n = 1) {
    uintptr_t a = (uintptr_t)p, b = (uintptr_t)g_base;
    return g_base && a >= b && a - b < g_size && n <= g_size - (a - b);
}

// The blocks the game allocated through the loader (its VirtualAlloc calls), in the order they
// came: host address and size. Recorded on the game's thread, read there (by save states).
struct GuestBlock {
    uint32_t addr, size;
};
constexpr int GUEST_BLOCKS_MAX = 256;
// Records a block; one that lies inside a block already recorded (a commit inside a reserved
// region) is not recorded again. Past GUEST_BLOCKS_MAX blocks returns 0.
int guest_block_add(uint32_t addr, uint32_t size);
int guest_block_count(void);
GuestBlock guest_block(int i); // 0 <= i < guest_block_count()
