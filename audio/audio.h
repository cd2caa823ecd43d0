// The audio subsystem's face: one 44.1 kHz 16-bit stereo stream built in 20 ms blocks by the
// audio thread (the mixer), the virtual CD drive whose music is the stream's base layer, and the
// 16 sound-effect voices mixed on top. Everything that moves with time (CD position, 3DO piece,
// voices, FM song) moves only inside the mixer, so the stream is their clock.
//
// The mixer, the drive and the voices are portable (mixer.cpp, cd.cpp, sfx.cpp); the output
// device, the audio thread and the game's hooks are the Windows side (output_win32.cpp,
// hooks_win32.cpp).
#pragma once
#include <mutex>
#include <stdint.h>
#include <stdio.h>

#define AUDIO_RATE 44100
#define BLOCK_FRAMES 882               // 20 ms
#define BLOCK_BYTES (BLOCK_FRAMES * 4) // 3,528
#define SECTOR_BYTES 2352              // one CD sector, 1/75 s
#define SFX_VOICES 16
#define CD_MAX_TRACKS 100
#define CDDA_DUMP_LIMIT 21168000u // 120 s of blocks

// The loader's log (one line per call); the host tests bring their own.
#ifdef __MINGW32__
void lg(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void lg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
#endif

// ---------------------------------------------------------------- locks

// The CD music state, the MIDI song and synthesiser, the effect voices. No code path holds two
// of them at once: the audio thread takes them one after the other.
extern std::mutex g_cdcs, g_midics, g_sfxcs;

// ---------------------------------------------------------------- mixer (mixer.cpp)

// Volumes read by the mixer without a lock: g_music_vol (percent) and g_sfx_gain (0..256) are
// settings (options/config.h); g_cd_volume is what the game last set, 0..255.
extern volatile int32_t g_cd_volume;
// Music mode in force: 0 CD, 1 General MIDI, 2 FM, 3 3DO. Set once at start-up.
extern int g_music_active;

// The FM layer's hook point: the emulated chip (one mono sample per call of g_opl_calc) and the
// sequencer step run before each slice of at most 32 frames (fade, then due events). The FM
// layer is mixed only in mode 2 and while g_opl exists; both calls run under g_midics.
extern void *g_opl;
extern int16_t (*g_opl_calc)(void *opl);
extern void (*g_fm_slice)(int frames);
extern int32_t g_dc_x, g_dc_y; // DC blocker of the FM layer, never reset

// Dump of the mixed stream (ZDRX_CDDUMP): a 44-byte WAV header, then every mixed block.
extern FILE *g_cdda_dump;
extern uint32_t g_cdda_dumped; // block bytes appended so far
// Opens the dump and writes its header; 0 (no message) when the file cannot be created.
int cdda_dump_open(const char *path);
// Closes the dump once more than 120 s of blocks are in it ("CDDA: dump chiuso").
void cdda_dump_check(void);

// Builds one zeroed block of 882 frames: the music layer scaled by the CD and music volumes, the
// FM layer through its DC blocker, the effect voices, then the dump. 32-bit integer arithmetic
// throughout, sums saturated to -32,768..32,767.
void mix_block(int16_t *block);
// The game is held (1, the options menu is open) or runs (0). Any thread; the audio thread
// sees the change at its next block.
void audio_set_held(int held);
// The audio thread's refill of a zeroed block: while the game is held it stays silent and
// nothing that moves with the stream advances (CD position, 3DO piece, voices, FM song); else
// one mixed block (mix_block).
void cdda_fill(int16_t *block);

// ---------------------------------------------------------------- effect voices (sfx.cpp)

// One effect playing from the game's own 8-bit unsigned mono samples (silence 128), read in
// place; the position and the step are 32.32 fixed point source samples.
struct SfxVoice {
    const uint8_t *data;
    uint32_t length;
    uint64_t position;
    uint64_t step;
    uint32_t volume; // 0..256, 256 = unity
    uint32_t active;
    uint32_t serial;
};
extern SfxVoice g_vc[SFX_VOICES];
extern uint32_t g_sfx_serial, g_sfx_last; // last start serial; that of the latest effect
extern volatile long g_sfx_count;         // starts so far (limits logging)

// Starts an effect (rate in Hz, volume 0..255 as the game gives it, 256 and above = unity) on the
// lowest free voice or, with all 16 busy, on the one started longest ago. Returns the voice
// index and the rate used (11,025 Hz for a rate outside 2,000..48,000).
int sfx_start(const uint8_t *data, uint32_t length, uint32_t rate, uint32_t volume, uint32_t *rate_used);
uint64_t sfx_step(uint32_t rate);  // 32.32 source samples per output frame
uint32_t sfx_volume(uint32_t vol); // the game's volume to the voice's 0..256
int sfx_is_playing(void);          // 1 while the latest effect still plays
void sfx_stop_all(void);

// ---------------------------------------------------------------- virtual CD drive (cd.cpp)

// One entry of the virtual disc: the data entry (number 1, audio 0) or an audio track read from
// its WAV file. Entries follow each other from sector 0.
struct CdTrack {
    int32_t number;
    uint32_t audio;
    uint32_t start;  // first sector (LBA)
    uint32_t length; // sectors of 2,352 bytes
    FILE *file;      // open for reading, or none (silence)
    uint32_t data_offset;
    uint32_t data_size; // PCM bytes the file really holds from data_offset
};
extern CdTrack g_tr[CD_MAX_TRACKS];
extern int g_ntr;
extern uint32_t g_leadout;
extern char g_cd_base[260]; // the loader's folder (3DO pieces live under it)
extern char g_cd_sep;       // path separator of the folders above

// Play state, under g_cdcs where the hooks and the mixer meet.
extern volatile int32_t g_cd_playing;
extern uint32_t g_play_from, g_play_len;
extern uint64_t g_play_pos;
extern int64_t g_play_t0, g_play_paused_at;
extern int32_t g_play_fast;
// The 3DO piece replacing the range while it lasts.
extern FILE *g_alt_f;
extern uint32_t g_alt_data, g_alt_len, g_alt_pos, g_alt_loop;
extern const char *const g_alt_names[16];

// The clock of play ranges (the performance counter on Windows) and its ticks per second.
extern int64_t (*g_cd_clock)(void);
extern int64_t g_cd_freq;

// Reads "disc.txt" of the audio folder and opens the track files; base is the loader's folder
// and sep the separator used to join names. Returns the number of entries.
int cd_table_load(const char *audio_dir, const char *base, char sep);
void cd_table_free(void); // closes every file and empties the table and the play state

// The drive's answers to the game, as its CD routines return them in AX.
#define CD_ERR 0xFFF3
#define CD_NO_DRIVE 0xFFFE
#define CD_BUSY 0x0200
uint32_t cd_init(char letter);        // the drive number, or CD_NO_DRIVE without tracks
int cd_toc(uint8_t *out, int *count); // writes the table of contents; returns its size in bytes
uint32_t cd_play(const uint32_t msf[6], int fast);
uint32_t cd_status(int fast_now); // new-round rule, end by time; CD_BUSY while playing
uint32_t cd_stop(void);
uint32_t cd_pause(void);
uint32_t cd_resume(void);
uint32_t cd_volume(uint32_t arg);
// Writes the music bytes of one block from its start; the caller holds g_cdcs.
uint32_t cd_music_fill(uint8_t *block);
void cd_update(void); // ends a range by elapsed time when the disc has no tracks
// Closes the open 3DO piece and, in 3DO mode, opens the piece of the track.
void alt_open(int track, int mid_track);
// Sector value of an absolute minute:second:frame address, and back.
inline uint32_t msf_sector(uint32_t m, uint32_t s, uint32_t f) {
    return m * 4500 + s * 75 + f;
}

// ---------------------------------------------------------------- Windows side

// Start-up steps: the track table from the audio folder (with the performance counter as the
// clock of play ranges), the five sound hooks, the dump and the audio thread, the ten CD hooks.
void cd_table_init(void);
void sound_hooks_install(void);
void audio_start(void);
void cd_hooks_install(void);
extern volatile long g_audio_device; // 1 once the wave output device is open
// ZDRX_AUDIOSTAT: the game is starting the effect of this serial (its latency is taken).
void audio_stat_effect(uint32_t serial);
// The music mode in force from the setting "musica", with every fallback to CD music logged;
// in the MIDI modes the synthesiser or the General MIDI thread and the four MIDI hooks.
void music_init(void);
