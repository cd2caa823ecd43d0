// Where the game image is mapped: set by the image loader, read by everything that follows a
// game address.
#include "machine/guest.h"

uint8_t *g_base;
uint32_t g_size;
