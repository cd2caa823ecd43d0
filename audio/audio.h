// The audio subsystem's face: one 44.1 kHz 16-bit stereo stream built in blocks by the audio
// thread (the mixer), the virtual CD drive whose music is the stream's base layer, and the 16
// sound-effect voices mixed on top. Everything that moves with time (CD position, 3DO piece,
// voices, FM song) moves only inside the mixer, so the stream is their clock: the same stream
// comes out whatever the length of the blocks it is built in.
//
// A block follows the output: one period of the audio session (about 10 ms), or 20 ms on the
// wave output and without a device. The mixer, the drive and the voices are portable
// (mixer.cpp, cd.cpp, sfx.cpp); the outputs, the audio thread and the game's hooks are the
// Windows side (wasapi_win32.cpp, output_win32.cpp, hooks_win32.cpp).
#pragma once
#include "base/log.h"
#include <stdint.h>
#include <stdio.h>

constexpr int AUDIO_RATE = 44100;
constexpr int BLOCK_FRAMES = 882;             // 20 ms: the wave output's block, the FM layer's grid
constexpr int BLOCK_BYTES = BLOCK_FRAMES * 4; // 3,528
constexpr int MAX_BLOCK_FRAMES = 4410;        // 100 ms: the longest block an output asks for
constexpr int SECTOR_BYTES = 2352;            // one CD sector, 1/75 s
constexpr int SFX_VOICES = 16;
constexpr int CD_MAX_TRACKS = 100;
constexpr uint32_t CDDA_DUMP_LIMIT = 21168000u; // 120 s of blocks

// A sum of samples saturated to -32,768..32,767.
inline int16_t audio_sat(int32_t v) {
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// ---------------------------------------------------------------- mixer (mixer.cpp)

// The music mode in force: 0 CD, 1 General MIDI, 2 FM, 3 3DO. Set at start-up (music_init)
// once the FM layer, if any, is in place; read by every thread.
int music_active(void);
void music_set_active(int mode);

// The FM layer: the emulated chip (one mono sample per call of calc) and the sequencer step run
// before each slice of at most 32 frames (fade, then due events). The slices keep a 20 ms grid
// counted from the setting: 27 of 32 frames and one of 18 in every 882, whatever the length of
// the blocks, a slice a block cuts going on in the next one. Mixed only in mode 2 and while a
// chip is set; both calls run under g_midics. Setting it (none: calc NULL) puts the layer's DC
// blocker at rest and starts the grid afresh; the stream never resets them otherwise.
void mixer_fm_set(int16_t (*calc)(void *chip), void *chip, void (*slice)(int frames));

// Dump of the mixed stream (ZDRX_CDDUMP): a 44-byte WAV header, then every mixed block. Opens
// the dump and writes its header; 0 (no message) when the file cannot be created. The dump
// closes once more than limit bytes of blocks are in it (CDDA_DUMP_LIMIT at start-up).
int cdda_dump_open(const char *path, uint32_t limit);
// Closes the dump once it is past its limit ("CDDA: dump chiuso"). On the audio thread.
void cdda_dump_check(void);

// Builds one zeroed block of frames (1..MAX_BLOCK_FRAMES) frames: the music layer scaled by the
// CD and music volumes, the FM layer through its DC blocker, the effect voices, then the dump.
// 32-bit integer arithmetic throughout, sums saturated to -32,768..32,767. Blocks of any lengths
// that add up to the same frames build the same stream; requests of the game (an effect, a
// volume, a CD command) take effect at the start of the next block.
void mix_block(int16_t *block, int frames = BLOCK_FRAMES);
// The game is held (1, the options menu is open) or runs (0). Any thread; the audio thread
// sees the change at its next block.
void audio_set_held(int held);
// The audio thread's refill of a zeroed block of frames: while the game is held it stays silent
// and nothing that moves with the stream advances (CD position, 3DO piece, voices, FM song);
// else one mixed block (mix_block).
void cdda_fill(int16_t *block, int frames = BLOCK_FRAMES);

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

// Starts an effect (rate in Hz, volume 0..255 as the game gives it, 256 and above = unity) on the
// lowest free voice or, with all 16 busy, on the one started longest ago. Returns the voice
// index and the rate used (11,025 Hz for a rate outside 2,000..48,000).
int sfx_start(const uint8_t *data, uint32_t length, uint32_t rate, uint32_t volume, uint32_t *rate_used);
uint64_t sfx_step(uint32_t rate);  // 32.32 source samples per output frame
uint32_t sfx_volume(uint32_t vol); // the game's volume to the voice's 0..256
int sfx_is_playing(void);          // 1 while the latest effect still plays
void sfx_stop_all(void);
// Adds every active voice to the block of frames, nearest sample by its step, at gain (0..256)
// times its own volume. A voice that reaches its end stops; one whose end falls on the block's
// end is found finished by the next block.
void sfx_mix(int16_t *block, int32_t gain, int frames = BLOCK_FRAMES);
// A copy of voice v (0..15) as it stands.
SfxVoice sfx_voice(int v);
// The serial of the latest start (0 before the first).
uint32_t sfx_serial(void);
// Where the effect of this serial stands: 2 a voice holds it and has played from it, 1 a voice
// holds it and has not, 0 no voice holds it.
int sfx_started(uint32_t serial);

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

// Reads "disc.txt" of the audio folder and opens the track files; base is the loader's folder
// (3DO pieces live under it) and sep the separator used to join names. Returns the number of
// entries.
int cd_table_load(const char *audio_dir, const char *base, char sep);
// Takes n entries already opened (their files become the drive's) as the disc, its lead-out at
// the last one's end: a disc without a "disc.txt", as the mixer's tests and benchmark use.
void cd_table_set(const CdTrack *tracks, int n);
void cd_table_free(void); // closes every file and empties the table and the play state
int cd_track_count(void);
const CdTrack *cd_track(int i); // entry i, 0 <= i < cd_track_count()
uint32_t cd_leadout(void);      // the lead-out's sector (LBA)
// The clock of play ranges (by default a steady nanosecond clock) and its ticks per second.
void cd_clock_set(int64_t (*clock)(void), int64_t freq);

// The drive's answers to the game, as its CD routines return them in AX.
constexpr uint32_t CD_ERR = 0xFFF3;
constexpr uint32_t CD_NO_DRIVE = 0xFFFE;
constexpr uint32_t CD_BUSY = 0x0200;
uint32_t cd_init(char letter);        // the drive number, or CD_NO_DRIVE without tracks
int cd_toc(uint8_t *out, int *count); // writes the table of contents; returns its size in bytes
uint32_t cd_play(const uint32_t msf[6], int fast);
uint32_t cd_status(int fast_now); // new-round rule, end by time; CD_BUSY while playing
uint32_t cd_stop(void);
uint32_t cd_pause(void);
uint32_t cd_resume(void);
uint32_t cd_volume(uint32_t arg);
uint32_t cd_level(void); // the volume the game last set, 0..255 (255 at start-up)
// Writes the music bytes of one block of bytes (a whole number of frames) from its start (the
// 3DO piece in its place while it lasts); returns how many. Takes the drive's lock.
uint32_t cd_music_fill(uint8_t *block, uint32_t bytes = BLOCK_BYTES);
// Sector value of an absolute minute:second:frame address.
inline uint32_t msf_sector(uint32_t m, uint32_t s, uint32_t f) {
    return m * 4500 + s * 75 + f;
}

// ---------------------------------------------------------------- the stream's state (save states)

// The voices and the drive's play state as plain values. Sample pointers are the game's own
// memory, valid in the process that mapped it; the play range's times are on the drive's clock.
struct SfxState {
    SfxVoice voice[SFX_VOICES];
    uint32_t serial, last;
};
struct CdState {
    int32_t playing;
    uint32_t from, len; // the play range: first sector past the lead-in, sectors
    uint64_t pos;       // bytes of it streamed
    int64_t t0, paused_at;
    int32_t fast, volume;
    int32_t alt_track, alt_mid; // the 3DO piece playing in the range's place (track 0: none)
    uint32_t alt_pos;           // its bytes played
};
struct AudioState {
    SfxState sfx;
    CdState cd;
};
void sfx_save(SfxState *s);
void sfx_load(const SfxState *s);
void cd_save(CdState *s);
void cd_load(const CdState *s);
struct MusicState; // music.h
struct FmState;    // music.h
// The stream's state between two blocks (the mixer's block lock held, so the CD music, the
// voices, the song and the FM layer are taken at the same block boundary); returns the number of
// blocks mixed so far (of the output's length, which is fixed for a run), which is where the dump
// stands. Any thread.
uint64_t audio_save(AudioState *s, MusicState *song, FmState *fm);
// Puts the stream's state back between two blocks; the next block mixed continues it. A state
// without an FM layer (fm NULL, or one taken without the chip) leaves the chip as the song's load
// leaves it, its voices released. Returns the number of blocks mixed so far.
uint64_t audio_load(const AudioState *s, const MusicState *song, const FmState *fm);

// ---------------------------------------------------------------- Windows side

// Start-up steps: the track table from the audio folder (with the performance counter as the
// clock of play ranges), the five sound hooks, the dump and the audio thread, the ten CD hooks.
void cd_table_init(void);
void sound_hooks_install(void);
void audio_start(void);
void cd_hooks_install(void);
// ZDRX_AUDIOSTAT: the game is starting the effect of this serial (its latency is taken).
void audio_stat_effect(uint32_t serial);
// The music mode in force from the setting "musica", with every fallback to CD music logged;
// in the MIDI modes the synthesiser or the General MIDI thread and the four MIDI hooks.
void music_init(void);
