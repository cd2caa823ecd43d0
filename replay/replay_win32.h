// Replays on Windows: recording a deterministic run from power-on or from any moment of a running
// game (Shift+F9, the menu: the start a save state taken there) into a replay file, playing
// one back (the recorded events fed to the game instead of the keyboard and pads, each frame's
// picture and palette compared with the recorded ones, the first difference reported), and
// deterministic mode alone (ZDRX_DETERMINISTIC, or "deterministico" in zndrx.ini). A replay is
// played at normal speed, as fast as the game can draw or frame by frame (a step each
// replay_step): "velocita_replay" 0, 1, 2, or ZDRX_REPLAYSPEED normal, fast, step.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>

// A loader argument and the file after it: "--record FILE" or "--replay FILE" (the file is
// taken relative to the folder the loader was started in). 1 when opt is one of the two.
int replay_arg(const char *opt, const char *file);
// Start-up, once the build and the game image are known, before the game runs and before the
// timer thread starts. Recording keeps game_args (the game's words on the command line); a
// replay puts its own recorded words there. A replay that cannot be played is told in the log
// and the game runs as without it.
void replay_init(uint32_t build_crc, char *game_args, size_t size);
// The game ends (any thread): a recording is written out, whole, as far as its last frame.
void replay_end(void);
// Frame by frame: the held replay goes on by one frame. Any thread.
void replay_step(void);

// Any thread: start recording at the next frame hook (into replays\<date time>.zrp under the
// loader's folder, its start a state taken there, deterministic mode on while it records), or,
// while recording, stop at the next frame hook and write the file. Refused with a log line while a
// replay plays.
void replay_request_record(void);
// 1 while recording (from power-on or from a moment), else 0. Any thread.
int replay_recording(void);
// Any thread: play this replay from the next frame hook (its start state loaded there, the
// recorded events fed from there on). A replay from power-on is refused with a log line (it plays
// only from the start: zndrx.exe --replay FILE), as is one that cannot be read or checked.
void replay_request_play(const char *path);

// What a replay needs of save states, set by the start-up before the game runs (the save states'
// functions: take the game at this frame point, pack the taken sections as a state file, load a
// state file here, which does not return when it goes in).
struct ReplayStateFns {
    int (*take)(std::vector<uint8_t> *raw, uint32_t *frame);
    int (*pack)(const std::vector<uint8_t> &raw, uint32_t frame, std::vector<uint8_t> *file);
    int (*load)(const uint8_t *file, size_t n, void (*going_in)(void));
};
void replay_set_states(const ReplayStateFns *fns);
// Every frame point of the game's thread outside an interrupt handler (the save states call it):
// the requests above are taken here.
void replay_frame_point(void);
