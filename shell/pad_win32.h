// The Windows side of the gamepads: set-up on the UI thread and the game's menu_key hook.
#pragma once
#include <windows.h>
#include "base/clock_win32.h"
#include "base/crc32.h"
#include "base/log_win32.h"
#include "base/text_win32.h"
#include "game/hooks.h"
#include "game/profiles.h"
#include "machine/guest.h"

// Right after the main window exists: binds the game's key tables and the keyboard queue,
// creates DirectInput 8 and lists its pads, loads XInput, fills the device seam.
void pad_init(void);
void di_scan(void);       // rebuilds the DirectInput device list, players kept in their order
void di_xinput_ids(void); // the vendor and product numbers of the XInput pads present
// Instead of the game's menu_key routine: the key being pressed, pad-held keys not hiding a
// keyboard key.
void h_menu_key(HookRegs *r);
// The window was told that devices changed: the next poll lists the DirectInput pads again.
void pad_devices_changed(void);
