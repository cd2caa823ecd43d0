// The supported builds of the game executable: their identity (file size and CRC-32) and the
// game addresses of the routines the loader hooks and the data it touches. The start-up picks
// one (V) before the game runs; everything else only reads it.
#pragma once
#include <stdint.h>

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

extern const GameProfile *V; // selected build, none until identified
// The build of that file size and CRC-32, or none.
const GameProfile *profile_find(uint32_t size, uint32_t crc);
