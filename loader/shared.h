// Shared types, state and helpers of the Windows side: everything that more than one
// folder of the loader reads or writes. Plain data, free functions, 1/0 results.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------- game profiles

// One supported build of the game executable: its identity and the game addresses
// (preferred base 0x100000) of the routines we hook and the data we touch. 0 = absent.
struct GameProfile {
    const char *version_name;
    uint32_t file_size, crc32;
    uint32_t snd_init_drivers, snd_shutdown, snd_play, snd_is_playing, snd_stop_all;
    uint32_t menu_key;
    uint32_t clear_screen, blit_scroll, blit_full, blit_rect, wait_vretrace;
    uint32_t cd_init, cd_unlock, cd_close_lock, cd_status, cd_get_toc, cd_play, cd_stop, cd_pause, cd_resume,
        cd_volume;
    uint32_t shown_buffer_var, bg_buffer_var, bg_line_var, bg_scroll_var, bg_pitch_var, bg_line_table_var;
    uint32_t sfx_enabled_var, sfx_handle_var;
    uint32_t scan_keycode_table, ext_scan_keycode_table, p1_keys, p2_keys, key_down_table;
    uint32_t cd_drive_var, cd_toc_var, tick_var;
    uint32_t patched;
    uint32_t code_timer_var, code_step_var, cursor_char_var;
    uint32_t save_scores_fn, save_config_fn;
    uint32_t select_state_var, super_table, char_edition_var, fast_music_var;
    uint32_t midi_play, midi_stop, midi_shutdown, midi_fade;
    uint32_t music_device_var, stage_music_var;
    uint32_t play_fmv;
};

extern const GameProfile g_versions[3]; // 1.6, 1.5, 1.0
extern const GameProfile *V;            // selected build, none until identified
extern uint8_t *g_base;                 // host address of the mapped image
extern uint32_t g_size;                 // SizeOfImage

#define GAME_BASE 0x100000u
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

// ---------------------------------------------------------------- log, text, checksum

#include "loader/log.h"
const wchar_t *W(const char *utf8); // four rotating buffers of 2,048 wide characters
#include "loader/crc32.h"

// ---------------------------------------------------------------- clock

extern LONGLONG g_qpf; // performance-counter frequency

// ---------------------------------------------------------------- thunk page and hooks

// Register block a hook stub hands to its handler, in address order.
struct HookRegs {
    uint32_t eflags, edi, esi, ebp, esp, ebx, edx, ecx, eax;
};
// Stack argument i (1 = first) of the hooked routine.
inline uint32_t hook_arg(const HookRegs *r, int i) {
    return *(const uint32_t *)(uintptr_t)(r->esp + 4u * i);
}

void hook(uint32_t game_addr, void (*handler)(HookRegs *), const char *name);
