// Where the game image is mapped (set by the image loader, read by everything that follows a
// game address) and the blocks the game allocated through the loader.
#include "machine/guest.h"

uint8_t *g_base;
uint32_t g_size;

static GuestBlock s_blocks[GUEST_BLOCKS_MAX];
static int s_nblocks;

int guest_block_add(uint32_t addr, uint32_t size) {
    for (int i = 0; i < s_nblocks; i++)
        if (addr >= s_blocks[i].addr && addr - s_blocks[i].addr + (uint64_t)size <= s_blocks[i].size)
            return 1;
    if (s_nblocks >= GUEST_BLOCKS_MAX) return 0;
    s_blocks[s_nblocks++] = {addr, size};
    return 1;
}

int guest_block_count(void) {
    return s_nblocks;
}

GuestBlock guest_block(int i) {
    return s_blocks[i];
}
