// The save-state slots as the options menu reads them on Windows: the four files of the
// loader's saves folder, each read whole and viewed through the portable state_slot_view.
#include "state/slots_win32.h"
#include "base/paths.h"
#include "base/version.h"
#include "fsys/fsys.h"
#include <stdio.h>
#include <stdlib.h>

void state_slots_read(StateSlotView *views, uint32_t build_crc) {
    for (int slot = 1; slot <= STATE_SLOTS; slot++) {
        char path[300];
        snprintf(path, sizeof path, "%s\\saves\\slot%d.state", g_base_dir, slot);
        size_t n = 0;
        uint8_t *f = fs_exists(path) ? fs_read_all(path, (size_t)1 << 30, &n) : nullptr;
        state_slot_view(f, n, build_crc, zndrx_version(), &views[slot - 1]);
        free(f);
    }
}
