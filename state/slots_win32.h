// The save-state slots as the options menu reads them on Windows: each slot's file beside the
// loader (saves\slot<N>.state), checked and its picture unpacked (state.h's state_slot_view).
#pragma once
#include <stdint.h>
#include "state/state.h"

// Reads slot 1 to 4's files into views[0] to views[3], checked against the running build
// (build_crc) and this loader's version. Any thread; reads up to four whole files.
void state_slots_read(StateSlotView *views, uint32_t build_crc);
