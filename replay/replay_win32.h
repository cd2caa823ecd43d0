// Replays on Windows: recording a deterministic run from power-on into a replay file, playing
// one back (the recorded events fed to the game instead of the keyboard and pads, each frame's
// picture and palette compared with the recorded ones, the first difference reported), and
// deterministic mode alone (ZDRX_DETERMINISTIC). A replay is played at normal speed, as fast as
// the game can draw (ZDRX_REPLAYSPEED=fast) or frame by frame (ZDRX_REPLAYSPEED=step, a step
// each replay_step).
#pragma once
#include <stddef.h>
#include <stdint.h>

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
