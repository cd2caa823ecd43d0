// The Direct3D 11 presenter: the 320x200 indices and their palette go to the GPU as two
// small textures and one full-screen pixel-shader pass expands, scales, filters (Sharp,
// Smooth, Scanlines, CRT) and composes them with the menu's Overlay. Direct3D, DXGI and the
// HLSL compiler are loaded at run time; whatever is missing leaves the window to GDI.
// UI thread only.
#pragma once
#include <windows.h>
#include <d3d11.h>
#include <stdint.h>

// The device, for the presenters that make textures of their own (artwork, panels, menu); none
// while Direct3D is not running.
extern ID3D11Device *g_dev;
extern int g_bb_w, g_bb_h; // back-buffer size, read from the buffer whenever its view is made
// Bound by their own presenters (artwork, move-list panels, high-resolution menu) when they
// exist; none until then, and their switches in the constant buffer stay 0.
extern ID3D11ShaderResourceView *g_s_art, *g_s_side, *g_s_menu_hd;
extern int g_d3d_art_w, g_d3d_art_h; // the artwork image's size (0: none)
extern int g_d3d_art_alpha;          // the artwork has transparent pixels
extern int g_d3d_side_on;            // the panels texture holds panels

// For the benchmark: bytes sent to the GPU by d3d_upload since start-up, and with g_d3d_timing
// set, the UI thread's CPU time spent inside the swap chain's Present (the driver's share).
extern uint64_t g_d3d_upload_bytes;
extern int g_d3d_timing;
extern double g_d3d_present_cpu_ms;

// 1 when the presenter is usable on window w, 0 for GDI; every reason is logged.
int d3d_init(HWND w);
// 1 while Direct3D draws the window: after a d3d_init that succeeded, until Direct3D is given up
// (d3d_frame returned 0) or shut down. GDI draws otherwise.
int d3d_active(void);
// A dynamic w x h texture of format fmt that the shader reads, and its view in *view. None
// (and *view none) on failure.
ID3D11Texture2D *d3d_tex(int w, int h, DXGI_FORMAT fmt, ID3D11ShaderResourceView **view);
// Copies rows rows of pitch bytes from src into t (mapped for write-discard); nothing on a
// failed map.
void d3d_upload(ID3D11Texture2D *t, const void *src, int pitch, int rows);

// One D3D frame of the picture vga (320x200 indices) with its 6-bit palette at retrace
// counter now: back buffers to the client size, uploads, constant buffer, the draw and the
// present (also ZDRX_PRESENTLOG). Returns 0 when Direct3D had to be given up (a device that
// was lost again or could not be recreated): d3d_active is then 0 and GDI takes over.
int d3d_frame(const uint8_t *vga, const uint8_t (*pal)[3], long now);
// A present failed with hr: a lost device (DXGI_ERROR_DEVICE_REMOVED or _RESET) is
// recreated once per run; any further loss, or a recreation that fails, gives up Direct3D.
// Returns 1 while Direct3D stays usable. Other codes are ignored.
int d3d_present_failed(HRESULT hr);
// The back buffer at screen resolution as a 24-bit BMP (the last frame drawn again, so that
// a flip model's discarded buffer never shows). 0, silently, when any step fails.
int d3d_capture(const char *path);
// ZDRX_SHOTFINAL with ZDRX_SHOT=N: after a present at retrace counter now, "final_%05ld.bmp"
// when now has passed a multiple of N since the previous present at prev.
void d3d_shotfinal(long now, long prev);

// Test seams: the shader source compiled by d3d_init (the program's own when src is null),
// and the presenter's state dropped so that d3d_init can run again on another window.
void d3d_use_source(const char *src, size_t len);
void d3d_shutdown(void);
