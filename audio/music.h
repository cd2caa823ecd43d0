// The game's MIDI music: HMP songs read into one time-sorted event list (hmp.cpp), the song
// and its sequencer (seq.cpp), played either on the Windows General MIDI synthesiser (gm.cpp,
// through a 1 ms clock thread) or on an emulated OPL2 chip with the game's AdLib instrument
// banks (bnk.cpp, fm.cpp, opl.cpp, clocked by the audio thread). The game's four MIDI routines
// and the start-up choice of the music mode are the Windows side (music_win32.cpp).
//
// Everything here runs with g_midics held unless it says otherwise.
#pragma once
#include <mutex>
#include <stddef.h>
#include <stdint.h>

// The MIDI song and synthesiser: the sequencer's clocks (the General MIDI thread, the audio
// thread in FM mode), the game's requests and the menu's hold meet under it.
extern std::mutex g_midics;

// ---------------------------------------------------------------- songs (hmp.cpp)

// One channel message of a song. sequence is the event's running number across all tracks of
// the file in reading order: events of equal tick keep that order after the sort.
struct MidiEvent {
    uint32_t tick;
    uint32_t sequence;
    uint8_t status, d1, d2;
};

// What the reader got from one HMP file.
struct HmpSong {
    MidiEvent *events; // ordinary allocator, sorted by tick then sequence; none when count is 0
    uint32_t count;
    double ticks_per_second;
    uint32_t loop_start, loop_end, loop;
};

constexpr size_t HMP_MIN_SIZE = 1024;
constexpr uint32_t HMP_MAX_TRACKS = 64;
// Reads an HMP file held in memory: the header, up to 64 track chunks, their channel messages
// (HMI controls 102 to 119 are not stored; 110 and 111 mark the loop), sorted. Returns 1 when
// the data is an HMP file (signature and size), else 0 with nothing allocated. A file of the
// right kind whose tracks hold nothing gives 1 and no events. Damaged tracks end where the
// damage starts; *damage (optional) counts the tracks that ended so.
int hmp_parse(const uint8_t *data, size_t size, HmpSong *out, int *damage);
void hmp_free(HmpSong *s);

// ---------------------------------------------------------------- the song (seq.cpp)

struct Song {
    MidiEvent *events;
    uint32_t count;
    uint32_t next;
    double position; // song time in ticks
    double ticks_per_second;
    uint32_t loop_start, loop_end;
    uint32_t loop;
    uint32_t playing;
    uint32_t volume;   // the game's volume for this song, 0..127
    int32_t fade_left; // milliseconds of fade still to run, 0 = none
    double fade_total;
    double fade_carry; // the part of a millisecond the fade has not counted yet
    char name[260];    // the song's path as the game gave it (paths are up to 259 characters)
};
// The song the sequencer plays (the clocks, the requests and the tests reach it here).
Song *seq_song(void);
struct MidiChannel {
    uint32_t program;
    uint32_t bend; // 14 bits, centre 8,192
    uint32_t sustain;
    uint32_t volume; // controller 7 as the song last set it, initially 127
};
// MIDI channel c (0..15) as the song left it.
MidiChannel *seq_channel(int c);
// 1 while the song playing is a knock-out song (its name holds "_ko" or "_KO").
int music_knockout(void);

// The song clock of the mode in force: General MIDI sends to gm_send, FM to fm_event.
void seq_dispatch(uint8_t status, uint8_t d1, uint8_t d2);
// Sends every event due up to target (ticks), looping back at the loop end with the overshoot
// carried into the new pass, and sets the position to target. The end of a song that does not
// loop stops it ("MIDI: end of %s").
void seq_run(double target);
// Song ticks from the current position until the sequencer next has something to send: the next
// event, or the jump back at the loop end when that comes first; 0 when it is due already, -1
// when no song plays.
double seq_due_ticks(void);
// Advances a fade by ms milliseconds; its end stops the song. In General MIDI mode the channel
// volumes follow the fade.
void seq_fade(double ms);
// Silences the output of the mode in force: FM releases every keyed-on voice; General MIDI
// sends sustain off and all notes off on the 16 channels.
void mus_all_off(void);

// The game's requests, each taking g_midics itself. midi_play reads the file through the
// file-system layer (relative names resolve in the current folder, the game's); volume is the
// game's 0..255. With no name, an unreadable, short, foreign or empty file it logs
// "MIDI: %s not found" and the music stays stopped.
void midi_play(const char *name, uint32_t volume);
void midi_stop(void); // stops the song and clears the knock-out flag
void midi_fade(void); // a 1.5 s fade, unless one runs already
// The song state as at start-up: nothing loaded, channels at their initial values.
void seq_reset(void);

// The song as a save state carries it: the file's name (its events are read again on load),
// where the sequencer stands in it, the fade, the knock-out flag and the 16 channels.
struct MusicState {
    char name[260]; // empty: no song loaded
    uint32_t playing, next, volume, knockout;
    int32_t fade_left;
    double position, fade_total, fade_carry;
    MidiChannel channel[16];
};
// Takes g_midics itself.
void music_save(MusicState *s);
// Puts the song back: the file read again when it is another than the one loaded (a file that
// is gone leaves no song, "MIDI: %s not found"), the sequencer's place, the fade and the
// channels; the output is silenced and, in General MIDI mode, given the channels' programs,
// bends and volumes. Takes g_midics itself.
void music_load(const MusicState *s);

// The round-end rule, once per game frame: when a knock-out song played and the game's fast
// music state (*fast) is back to 0, clears the flag, zeroes the two stage music variables and
// logs "MIDI: new round, stage music again". Returns 1 when it fired. Takes no lock (the flag
// is one word written by the game's own thread).
int music_round_check(const uint32_t *fast, uint32_t *stage);

// The FM clock of the mixer: fade, then due events, before each slice of frames.
void fm_slice(int frames);

// ---------------------------------------------------------------- General MIDI (gm.cpp)

// The MIDI output: one short message (status | d1 << 8 | d2 << 16), and a device reset. Both
// unset when no device is open. The Windows side points them at the MIDI device or at the
// recorder of the tests.
void gm_output_set(void (*out)(uint32_t msg), void (*reset)(void));
// Resets the device; 0 when there is no reset to send.
int gm_reset(void);
// Channel volume c (0..127) scaled by the song volume and the music volume, as gm_send and
// gm_volumes send it.
uint32_t gm_scale_send(uint32_t c);
uint32_t gm_scale_volumes(uint32_t c);
// One message to the device; a channel volume is remembered in its channel and scaled on the way.
void gm_send(uint8_t status, uint8_t d1, uint8_t d2);
// Controller 7 on all 16 channels from their volumes, scaled.
void gm_volumes(void);
// Sustain off and all notes off on the 16 channels.
void gm_notes_off(void);
// One step of the General MIDI clock: dt seconds of real time passed. While the options menu
// holds the song (music_menu) the time is dropped. Takes g_midics itself.
void gm_tick(double dt);
// Seconds of real time until the song's next event is due (a microsecond past it, so that a
// step of that length surely reaches it); -1 while nothing plays or the menu holds the song.
// Takes g_midics itself.
double gm_due(void);
// The options menu opened (1) or closed (0). Opening sends sustain off and all notes off on the
// 16 channels and holds the song where it stands; closing restores the channel volumes and
// lets the clock go on from the same song position. Takes g_midics itself; does nothing
// outside General MIDI mode (in FM mode the mixer stands still while the menu is open).
void music_menu(int open);

// ---------------------------------------------------------------- FM (bnk.cpp, fm.cpp, opl.cpp)

constexpr int BNK_RECORD = 30;
constexpr size_t BNK_READ_MAX = 8192;
// The synthesiser's instruments: the melodic bank by program, the drum bank by note with each
// drum's own note and whether it is a real instrument.
struct FmBanks {
    uint8_t mel[128][BNK_RECORD];
    uint8_t drm[128][BNK_RECORD];
    uint8_t drm_note[128];
    uint8_t drm_ok[128];
};
FmBanks *fm_banks(void);
// An AdLib instrument bank held in memory (at most its first 8,192 bytes are looked at): up to
// 128 records copied in name-list order, for drums the note of each entry and whether it is a
// real instrument (not named "Blank..."). Returns 1 when the bytes are a bank, else 0; *loaded
// (optional) is the number of records copied, which is less than the count the bank states
// when entries lie outside the data.
int bnk_parse(const uint8_t *data, size_t size, uint8_t (*dest)[BNK_RECORD], uint8_t *note, uint8_t *present,
              int *loaded);
// The same from a file: 0 when it is missing, shorter than 28 bytes or not a bank. A bank that
// holds fewer instruments than it states is logged ("MIDI FM: %s holds %d of %d instruments").
int bnk_load(const char *path, uint8_t (*dest)[BNK_RECORD], uint8_t *note, uint8_t *present);

struct FmVoice {
    uint32_t keyon;
    uint32_t channel;
    uint32_t note;
    uint32_t held;
    uint32_t age;
    const uint8_t *instrument;
    uint32_t pitch;
};
// A copy of voice v (0..8) as it stands.
FmVoice fm_voice(int v);
// The nine voices as a save state carries them: each one's instrument as its byte offset in the
// banks (~0: none), since the banks are read from the game's files at start-up.
struct FmVoicesState {
    struct {
        uint32_t keyon, channel, note, held, age, instrument, pitch;
    } voice[9];
    uint32_t age; // the start counter
};
void fm_save(FmVoicesState *s);
// Puts the voices back; an instrument offset outside the banks leaves that voice without one.
void fm_load(const FmVoicesState *s);
// Where the synthesiser's register writes go: the chip (none: write) unless a test sets another.
void fm_writer_set(void (*write)(uint32_t reg, uint8_t value));
// One MIDI channel message to the nine voices.
void fm_event(uint8_t status, uint8_t d1, uint8_t d2);
// The voice's frequency registers from its pitch, its channel's bend and its key-on flag.
void fm_freq(int voice);
// Releases every keyed-on voice.
void fm_all_off(void);
// Voices and their counter as at start-up.
void fm_reset(void);
// Attenuation in 0.75 dB steps of a 0..127 level, at most 63.
uint32_t fm_att(uint32_t v);

// The emulated chip: emu8950's calls over Nuked OPL3 (opl.cpp).
struct OPL;
OPL *OPL_new(uint32_t clk, uint32_t rate);
void OPL_delete(OPL *opl);
void OPL_setChipType(OPL *opl, uint8_t type); // 2 = OPL2
void OPL_reset(OPL *opl);
void OPL_writeReg(OPL *opl, uint32_t reg, uint8_t value);
int16_t OPL_calc(OPL *opl); // the next mono sample
// Room for the chip's whole emulation in a save state (more than it needs on any build).
constexpr size_t FM_CHIP_STATE_BYTES = 24576;
// The chip's whole emulation (registers, envelopes, phases, noise, resampler) into
// FM_CHIP_STATE_BYTES bytes that hold no address: its inner pointers as offsets from its start.
void OPL_save(const OPL *opl, uint8_t *out);
// The bytes OPL_save made, into another chip (or the same) of the same clock and rate: it then
// gives the samples the saved chip would have given. 0, and the chip unchanged, when the bytes
// are of another clock or rate or an offset lies outside a chip.
int OPL_load(OPL *opl, const uint8_t *in);
// Creates the chip of FM mode (3,579,545 Hz, 44,100 Hz output, OPL2, reset, melodic mode) and
// hands it to the mixer with its sample call and the FM clock; 0 when it cannot be created.
int fm_chip_init(void);
// A register write to the chip of FM mode, when there is one.
void fm_chip_write(uint32_t reg, uint8_t value);
// Takes the chip from the mixer and deletes it.
void fm_chip_free(void);
// The chip of FM mode into FM_CHIP_STATE_BYTES bytes (OPL_save), and back (OPL_load); 0 when
// there is no chip, or the bytes do not fit it (the chip is then unchanged).
int fm_chip_save(uint8_t *out);
int fm_chip_load(const uint8_t *in);

// The FM layer as a save state carries it: the chip, the voices, the mixer's DC blocker and its
// place on the slice grid. Taken and put back by audio_save and audio_load, between two blocks.
struct FmState {
    uint32_t chip; // 1: chip_bytes hold the chip (FM mode), 0: there was none
    int32_t dc_x, dc_y, grid, left;
    FmVoicesState voices;
    uint8_t chip_bytes[FM_CHIP_STATE_BYTES];
};
