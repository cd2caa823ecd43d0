// The UI thread's presenting: which presenter draws the window, when a present is due, and the
// present list's record of each present.
#include "shell/present_win32.h"
#include "base/clock_win32.h"
#include "machine/machine.h"
#include "shell/switches_win32.h"
#include "video/compose.h"
#include "video/d3d_model.h"
#include "video/d3d_win32.h"
#include "video/frame.h"
#include "video/gdi_win32.h"
#include "video/hdtext_win32.h"
#include "video/screenshot.h"

static HWND s_wnd;           // the window presented into, none before present_start
static PresentClock s_clock; // GDI's present rule
static D3dClock s_d3d_clock; // Direct3D's
static uint32_t s_shown_seq; // the picture presented last
static LONG s_prev_now = -1; // retrace counter at the previous present

void present_start(HWND w) {
    s_wnd = w;
    if (!d3d_init(w)) return; // GDI draws every frame
    g_shot_writer = d3d_capture;
    hd_fonts_check(NULL); // the high-resolution menu needs both embedded fonts
}

int present_pass(void) {
    if (!s_wnd) return 0; // sizing messages of the window's creation
    const FrameSnap *f = frame_acquire();
    LONG now = machine_frames();
    int d3d = d3d_active();
    if (d3d ? !d3d_present_due(&s_d3d_clock, f->seq, now, ovl_is_changed())
            : !present_due(&s_clock, f, now, 0))
        return f->seq != s_shown_seq; // a new picture waits for the next retrace tick
    s_shown_seq = f->seq;
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    if (!d3d) {
        gdi_frame(s_wnd, f);
    } else if (d3d_frame(f->vga, f->pal, now)) {
        d3d_shotfinal(now, s_prev_now);
    } else { // Direct3D was given up: GDI draws from this picture on
        g_shot_writer = NULL;
        gdi_frame(s_wnd, f);
    }
    s_prev_now = now;
    QueryPerformanceCounter(&t1);
    present_done(&s_clock, f, now);
    d3d_present_done(&s_d3d_clock, f->seq, now);
    presentlist_present(f->seq, f->whole, f->tick, now,
                        (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)g_qpf);
    return 0;
}

void present_resized(void) {
    s_clock.shown_any = 0; // the new size gets a picture at once
    if (!d3d_active()) present_pass();
}

void present_repaint(void) {
    gdi_repaint(); // the GDI presenter draws it all next time
}
