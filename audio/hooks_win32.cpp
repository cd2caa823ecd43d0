// The game's sound-effect driver and CD-audio routines, replaced by code hooks: each handler
// reads the routine's stack arguments and game variables and answers from the effect voices or
// the virtual CD drive. All of them run on the game's thread.
#include "audio/audio.h"
#include "base/paths.h"
#include <windows.h>
#include "machine/guest.h"
#include "game/profiles.h"
#include "game/hooks.h"
#include "base/log_win32.h"
#include "machine/machine_win32.h"
#include <stdlib.h>
#include "base/switches.h"

// A game address of 0 stands for a variable this game's profile does not have; it becomes NULL,
// which callers must test where that can happen.
static uint32_t *var32(uint32_t game_addr) {
    return game_addr ? (uint32_t *)GA(game_addr) : NULL;
}

// Replaces only the low 16 bits of eax and keeps the upper half as the caller had it.
static void set_ax(HookRegs *r, uint32_t ax) {
    r->eax = (r->eax & 0xFFFF0000u) | (ax & 0xFFFF);
}

// The game polls these in waiting loops; its timer interrupts must keep coming meanwhile.
static void poll_point(void) {
    // Nothing is delivered while the virtual interrupt flag is clear or an interrupt is already
    // being handled, so handlers do not nest from here.
    if (machine_vif() && !machine_in_irq()) deliver_pending_sync();
}

// ---------------------------------------------------------------- effects

static void h_snd_init(HookRegs *r) {
    r->eax = 0;
    // The game's device variable gets 1 for General MIDI (mode 1) and 0 for FM (mode 2); in other
    // modes it keeps its value.
    if ((music_active() == 1 || music_active() == 2) && V->music_device_var)
        *var32(V->music_device_var) = music_active() == 1 ? 1 : 0;
    lg("snd_init_drivers: driver HMI sostituiti dal mixer del loader");
}

static void h_snd_nop(HookRegs *r) {
    r->eax = 0;
}

// Effects started so far (the first 30 are logged); on the game's thread only.
static long s_snd_plays;

// A profile without the enable variable counts as effects on. Every early return leaves the handle
// variable as it was, so it still names the last effect that got as far as sfx_start.
static void h_snd_play(HookRegs *r) {
    uint32_t *enabled = var32(V->sfx_enabled_var);
    if (enabled && !*enabled) return;
    uint32_t ptr = hook_arg(r, 1), len = hook_arg(r, 2), rate = hook_arg(r, 3), vol = hook_arg(r, 4);
    if (!ptr || !len) return;
    static int bad_ptr_told, bad_vol_told;
    // Pointer and length come straight from the game, so the whole range is checked before the
    // mixer is given it. The message appears once, but each such effect is skipped.
    if (!machine_mem_ok(ptr, len, 0)) {
        if (!bad_ptr_told++)
            lg("snd_play: %u byte at %08x are not readable memory: effect ignored", len, ptr);
        return;
    }
    if (vol > 256 && !bad_vol_told++)
        lg("snd_play: volume %u is out of range (0 to 256), played at 256", vol);
    uint32_t used;
    audio_stat_effect(sfx_serial() + 1); // before the start: the next block may take it at once
    int v = sfx_start((const uint8_t *)(uintptr_t)ptr, len, rate, vol, &used);
    long n = ++s_snd_plays;
    if (n <= 30 || switch_on(Sw::SNDLOG))
        lg("snd_play: %u byte a %u Hz, volume %u (voce %d) frame %ld ptr %08x", len, used, vol, v,
           (long)machine_frames(), ptr);
    // The game's handle is the voice number that sfx_start returned.
    if (uint32_t *h = var32(V->sfx_handle_var)) *h = (uint32_t)v;
}

static void h_snd_is_playing(HookRegs *r) {
    poll_point();
    r->eax = (uint32_t)sfx_is_playing();
}

static void h_snd_stop_all(HookRegs *) {
    sfx_stop_all();
}

void sound_hooks_install(void) {
    hook(V->snd_init_drivers, h_snd_init, "snd_init_drivers");
    hook(V->snd_shutdown, h_snd_nop, "snd_shutdown");
    hook(V->snd_play, h_snd_play, "snd_play");
    hook(V->snd_is_playing, h_snd_is_playing, "snd_is_playing");
    hook(V->snd_stop_all, h_snd_stop_all, "snd_stop_all");
}

// ---------------------------------------------------------------- CD audio

static int fast_music(void) {
    // A missing variable means normal speed. The flag is read afresh at each call, so a change by
    // the game counts from its next status or play request.
    uint32_t *f = var32(V->fast_music_var);
    return f && *f != 0;
}

static void h_cd_init(HookRegs *r) {
    uint32_t ax = cd_init(g_cd_letter);
    // Without a drive the game's variable gets 0, while AX still carries the CD_NO_DRIVE code
    // itself.
    if (V->cd_drive_var) *(uint16_t *)GA(V->cd_drive_var) = (uint16_t)(ax == CD_NO_DRIVE ? 0 : ax);
    set_ax(r, ax);
}

// Serves both cd_close_lock and cd_unlock: there is no tray to move or lock, so the answer is just
// 0.
static void h_cd_ok(HookRegs *r) {
    set_ax(r, 0);
}

static void h_cd_status(HookRegs *r) {
    poll_point();
    set_ax(r, cd_status(fast_music()));
}

static void h_cd_get_toc(HookRegs *r) {
    uint32_t p = hook_arg(r, 1);
    uint8_t toc[8 + 6 * CD_MAX_TRACKS + 6];
    // The table is built in a local buffer first, because its length is known only afterwards and
    // the game's buffer is checked for exactly that many bytes.
    int n = cd_toc(toc, NULL);
    if (machine_mem_ok(p, (uint32_t)n, 1)) {
        memcpy((void *)(uintptr_t)p, toc, (size_t)n);
    } else {
        static int told;
        if (!told++) lg("cd_get_toc: buffer %08x (%d bytes) is not writable memory: nothing written", p, n);
    }
    if (V->cd_toc_var) *var32(V->cd_toc_var) = p;
    set_ax(r, 0);
}

static void h_cd_play(HookRegs *r) {
    uint32_t msf[6];
    // hook_arg counts from 1, so msf[0] is the routine's first argument and msf[5] its sixth.
    for (int i = 0; i < 6; i++) msf[i] = hook_arg(r, i + 1);
    set_ax(r, cd_play(msf, fast_music()));
}

static void h_cd_stop(HookRegs *r) {
    set_ax(r, cd_stop());
}

static void h_cd_pause(HookRegs *r) {
    set_ax(r, cd_pause());
}

static void h_cd_resume(HookRegs *r) {
    set_ax(r, cd_resume());
}

static void h_cd_volume(HookRegs *r) {
    set_ax(r, cd_volume(hook_arg(r, 1)));
}

// V must already point to the running game's profile, since the addresses to hook are read from it
// here.
void cd_hooks_install(void) {
    hook(V->cd_init, h_cd_init, "cd_init");
    hook(V->cd_close_lock, h_cd_ok, "cd_close_lock");
    hook(V->cd_unlock, h_cd_ok, "cd_unlock");
    hook(V->cd_status, h_cd_status, "cd_status");
    hook(V->cd_get_toc, h_cd_get_toc, "cd_get_toc");
    hook(V->cd_play, h_cd_play, "cd_play");
    hook(V->cd_stop, h_cd_stop, "cd_stop");
    hook(V->cd_pause, h_cd_pause, "cd_pause");
    hook(V->cd_resume, h_cd_resume, "cd_resume");
    hook(V->cd_volume, h_cd_volume, "cd_volume");
}
