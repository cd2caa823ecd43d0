"""The three builds of ZANDORAX.EXE the stand-in imitates: name, exact file size,
CRC-32 and the game addresses of the routines, variables and tables the loader
relies on.  Kept apart from the loader's own table on purpose, so that a typo in
either one shows up as a failing end-to-end test."""

# (field, kind, width in bytes).  kind: "fn" hooked routine, "routine" called by
# the loader itself, "var"/"table" game data.  Width 0: not laid out in the file.
FIELDS = [
    ("snd_init_drivers", "fn", 0), ("snd_shutdown", "fn", 0), ("snd_play", "fn", 0),
    ("snd_is_playing", "fn", 0), ("snd_stop_all", "fn", 0), ("menu_key", "fn", 0),
    ("clear_screen", "fn", 0), ("blit_scroll", "fn", 0), ("blit_full", "fn", 0),
    ("blit_rect", "fn", 0), ("wait_vretrace", "fn", 0),
    ("cd_init", "fn", 0), ("cd_unlock", "fn", 0), ("cd_close_lock", "fn", 0),
    ("cd_status", "fn", 0), ("cd_get_toc", "fn", 0), ("cd_play", "fn", 0),
    ("cd_stop", "fn", 0), ("cd_pause", "fn", 0), ("cd_resume", "fn", 0), ("cd_volume", "fn", 0),
    ("shown_buffer_var", "var", 4), ("bg_buffer_var", "var", 4), ("bg_line_var", "var", 4),
    ("bg_scroll_var", "var", 4), ("bg_pitch_var", "var", 4), ("bg_line_table_var", "var", 4),
    ("sfx_enabled_var", "var", 4), ("sfx_handle_var", "var", 4),
    ("scan_keycode_table", "table", 128), ("ext_scan_keycode_table", "table", 128),
    ("p1_keys", "table", 10), ("p2_keys", "table", 10), ("key_down_table", "table", 128),
    ("cd_drive_var", "var", 2), ("cd_toc_var", "var", 4), ("tick_var", "var", 16),
    ("code_timer_var", "var", 4), ("code_step_var", "var", 4), ("cursor_char_var", "var", 8),
    ("save_scores_fn", "routine", 0), ("save_config_fn", "routine", 0),
    ("select_state_var", "var", 38), ("super_table", "table", 80), ("char_edition_var", "var", 4),
    ("fast_music_var", "var", 4),
    ("midi_play", "fn", 0), ("midi_stop", "fn", 0), ("midi_shutdown", "fn", 0), ("midi_fade", "fn", 0),
    ("music_device_var", "var", 4), ("stage_music_var", "var", 8), ("play_fmv", "fn", 0),
]

PROFILES = {
    "1.6": dict(
        name="1.6 (official patches 1.5 + 1.6)", size=1818624, crc=0xE656242B, patched=1,
        snd_init_drivers=0x115384, snd_shutdown=0x115614, snd_play=0x13E260,
        snd_is_playing=0x13E394, snd_stop_all=0x13E3C8, menu_key=0x1420F8,
        clear_screen=0x155FA2, blit_scroll=0x15602F, blit_full=0x15654B,
        blit_rect=0x156578, wait_vretrace=0x1566BD,
        cd_init=0x1F32A6, cd_unlock=0x1F33AF, cd_close_lock=0x1F349C, cd_status=0x1F3516,
        cd_get_toc=0x1F3626, cd_play=0x1F37AB, cd_stop=0x1F38AC, cd_pause=0x1F38ED,
        cd_resume=0x1F3927, cd_volume=0x1F3962,
        shown_buffer_var=0x21D87C, bg_buffer_var=0x21D974, bg_line_var=0x21D978,
        bg_scroll_var=0x21ECAC, bg_pitch_var=0x2DD9A4, bg_line_table_var=0x2E43BC,
        sfx_enabled_var=0x21FA98, sfx_handle_var=0x2C8010,
        scan_keycode_table=0x21FAB1, ext_scan_keycode_table=0x21FB31,
        p1_keys=0x22CFE4, p2_keys=0x22CFEE, key_down_table=0x2DFBC0,
        cd_drive_var=0x232728, cd_toc_var=0x23272A, tick_var=0x2DFCE0,
        code_timer_var=0x2C93E6, code_step_var=0x2C93EA, cursor_char_var=0x2C83A4,
        save_scores_fn=0x154D70, save_config_fn=0x145984,
        select_state_var=0x2C93EE, super_table=0x21CF72, char_edition_var=0x21D01E,
        fast_music_var=0x2C81B0,
        midi_play=0x13DB08, midi_stop=0x13DC64, midi_shutdown=0x13DCA4, midi_fade=0x13DD24,
        music_device_var=0x211AF4, stage_music_var=0x219C44, play_fmv=0x13D5CC,
    ),
    "1.5": dict(
        name="1.5 (official US patch)", size=1908736, crc=0x8720F0DC, patched=1,
        snd_init_drivers=0x115C84, snd_shutdown=0x115F14, snd_play=0x142938,
        snd_is_playing=0x142A58, snd_stop_all=0x142A8B, menu_key=0x146E70,
        clear_screen=0x15B21E, blit_scroll=0x15B2AB, blit_full=0x15B7C7,
        blit_rect=0x15B7F4, wait_vretrace=0x15B939,
        cd_init=0x2036AF, cd_unlock=0x2037B8, cd_close_lock=0x2038A5, cd_status=0x20391F,
        cd_get_toc=0x203A2F, cd_play=0x203BB4, cd_stop=0x203CB5, cd_pause=0x203CF6,
        cd_resume=0x203D30, cd_volume=0x203D6B,
        shown_buffer_var=0x22E44C, bg_buffer_var=0x22E544, bg_line_var=0x22E548,
        bg_scroll_var=0x22F87C, bg_pitch_var=0x2EEE44, bg_line_table_var=0x2F585C,
        sfx_enabled_var=0x230668, sfx_handle_var=0x2D94B0,
        scan_keycode_table=0x230681, ext_scan_keycode_table=0x230701,
        p1_keys=0x23E464, p2_keys=0x23E46E, key_down_table=0x2F1060,
        cd_drive_var=0x243BC8, cd_toc_var=0x243BCA, tick_var=0x2F1180,
        code_timer_var=0x2DA886, code_step_var=0x2DA88A, cursor_char_var=0x2D9844,
        save_scores_fn=0x15A00F, save_config_fn=0x14A7B8,
        select_state_var=0x2DA88E, super_table=0x22DB42, char_edition_var=0x22DBEE,
        fast_music_var=0x2D9650,
        midi_play=0x1421EC, midi_stop=0x14234E, midi_shutdown=0x142390, midi_fade=0x142415,
        music_device_var=0x222418, stage_music_var=0x22A5D0, play_fmv=0x141CB0,
    ),
    "1.0": dict(
        name="1.0 (original CD)", size=1900544, crc=0xBF996840, patched=0,
        snd_init_drivers=0x140D29, snd_shutdown=0x1412A1, snd_play=0x1410D1,
        snd_is_playing=0x1411F1, snd_stop_all=0x141224, menu_key=0x1452E1,
        clear_screen=0x158FEF, blit_scroll=0x15907C, blit_full=0x159598,
        blit_rect=0x1595C5, wait_vretrace=0x15970A,
        cd_init=0x203C50, cd_unlock=0x203D98, cd_close_lock=0x203E85, cd_status=0x203EFF,
        cd_get_toc=0x20400F, cd_play=0x204194, cd_stop=0x204295, cd_pause=0x2042D6,
        cd_resume=0x204310, cd_volume=0x20434B,
        shown_buffer_var=0x22D0D8, bg_buffer_var=0x22D1D0, bg_line_var=0x22D1D4,
        bg_scroll_var=0x22E508, bg_pitch_var=0x2EDF8C, bg_line_table_var=0x2F4998,
        sfx_enabled_var=0x22F2E0, sfx_handle_var=0x2D6D80,
        scan_keycode_table=0x22F2F9, ext_scan_keycode_table=0x22F379,
        p1_keys=0x23CE8C, p2_keys=0x23CE96, key_down_table=0x2F01A4,
        cd_drive_var=0x242588, cd_toc_var=0x24258A, tick_var=0x2F02BC,
        code_timer_var=0x2D8156, code_step_var=0x2D815A, cursor_char_var=0x2D7114,
        save_scores_fn=0x157F63, save_config_fn=0x148A74,
        select_state_var=0x2D815E, super_table=0x22C7F6, char_edition_var=0x22C8A2,
        fast_music_var=0x2D6F20,
        midi_play=0, midi_stop=0, midi_shutdown=0, midi_fade=0,
        music_device_var=0, stage_music_var=0, play_fmv=0x140534,
    ),
}

VERSIONS = ["1.0", "1.5", "1.6"]


def hooked(version):
    """(name, address) of every routine of that build the loader hooks or calls."""
    p = PROFILES[version]
    return [(f, p[f]) for f, kind, _ in FIELDS if kind in ("fn", "routine") and p[f]]
