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
