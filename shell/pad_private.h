// The gamepads' internals the tests reach: not part of the pads' face.
#pragma once
#include <stdint.h>

extern uint32_t g_pad_menu_prev[2]; // buttons of the previous poll
extern int g_pad_present[2];        // a pad is connected for that player
