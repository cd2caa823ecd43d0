// Pictures of the game's own 320x200 frame: save_bmp and the F12 screenshot into the
// "screenshots" folder beside the loader. Both write the picture the presenter holds (on the
// UI thread) or the last one the game published (on any other thread), never the frame the
// game is drawing.
#pragma once
#include <stddef.h>

// The UI thread, whose save_bmp reads the presented picture; set by ui_thread.
extern unsigned long g_ui_tid;

// Writes the picture to path; failures are logged. 1 on success.
int save_bmp(const char *path);
// "<base>\screenshots\zndrx_YYYYMMDD_HHMMSS.bmp"; seq > 1 adds "_<seq>" for a second picture
// taken within the same second. 0 when it does not fit in n bytes.
int screenshot_name(char *out, size_t n, const char *base, int year, int month, int day, int hour, int minute,
                    int second, int seq);
// What F12 writes with when set: the Direct3D back buffer while that presenter is active
// (d3d_capture); otherwise save_bmp.
extern int (*g_shot_writer)(const char *path);
// F12: the picture into the screenshots folder of g_base_dir, logged "screenshot: %s".
int screenshot_take(void);
