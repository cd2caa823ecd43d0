// The shared state the GDI presenter and save_bmp read, owned elsewhere in the loader;
// tests fill it themselves.
#include "base/paths.h"
#include <windows.h>
#include <stdint.h>

uint8_t g_vga[64000];
