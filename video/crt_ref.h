// The Direct3D presenter's constant buffer and a plain C++ model of its pixel shader's
// arithmetic: what colour the GPU must give each back-buffer pixel for a picture, its
// palette, the overlay and the settings. The presenter fills its constant buffer with
// crt_params; the tests compare captured back buffers with crt_ref_pixel.
#pragma once
#include <stdint.h>

// The shader's constant buffer P (register b0): twenty 32-bit floats in this order, which is
// also HLSL's packing of the same declaration (no member crosses a 16-byte register).
struct CrtParams {
    float outSize[2];  // back-buffer width, height
    float viewPos[2];  // view rectangle origin
    float viewSize[2]; // view rectangle size
    float filt;        // 0 sharp, 1 smooth, 2 scanlines, 3 CRT
    float scan;        // scanline strength 0..1
    float curve;       // CRT curvature
    float mask;        // phosphor mask strength (0 off)
    float vign;        // vignette power (0 off)
    float ovlOn;       // 1 the 640x400 Overlay over the picture, 2 a back-buffer-sized menu
    float bloom;       // glow 0 or 1
    float artOn;       // artwork texture bound
    float artAlpha;    // the artwork has transparent pixels
    float sideOn;      // move-list panels bound
    float artPos[2];   // artwork rectangle origin
    float artSize[2];  // artwork rectangle size
};
static_assert(sizeof(CrtParams) == 80, "the constant buffer is 80 bytes");

// The video settings that decide P (the values of zndrx.ini's keys).
struct CrtSettings {
    int filter;    // "filtro" 0..3
    int scanline;  // "scanline" percent
    int curvature; // "curvatura" percent
    int mask;      // "maschera" 0/1
    int vignette;  // "vignettatura" 0/1
    int glow;      // "bagliore" 0/1
    int aspect;    // "proporzioni"
    int game_size; // "dimensione_gioco" percent
};

// P for a bb_w x bb_h back buffer: the view rectangle of the aspect mode and game size, the
// filter fields, ovlOn 1, no artwork and no panels.
CrtParams crt_params(int bb_w, int bb_h, const CrtSettings *s);

// The artwork fields of P for an A x B image on P's back buffer: scaled by the smaller of the
// two ratios when fit is set (the whole image, black bars), by the larger otherwise (the screen
// filled, the image may reach beyond it), centred. Nothing when A or B is not positive.
void crt_art_rect(CrtParams *P, int A, int B, int fit, int has_alpha);

// The palette row the presenter uploads: 256 entries of red, green, blue, 255 from 6-bit
// DAC values, (value & 0x3F) * 255 / 63.
void crt_palette_row(const uint8_t pal[256][3], uint8_t out[256][4]);

// An RGBA picture (straight alpha), rows of 4 * w bytes; none when px is null.
struct CrtImage {
    const uint8_t *px;
    int w, h;
};

// Everything the pixel stage reads.
struct CrtSource {
    const uint8_t *idx;      // 320x200 palette indices
    const uint8_t (*pal)[4]; // the palette row (crt_palette_row)
    CrtImage ovl;            // the 640x400 Overlay, or the back-buffer-sized menu when ovlOn is 2
    CrtImage art;            // artwork image
    CrtImage side;           // move-list panels, back-buffer sized
};

// The shader's output at back-buffer position (px, py) (pixel x, y has its centre at
// x + 0.5, y + 0.5): red, green, blue before conversion to 8 bits. Absent images read as
// transparent black.
void crt_ref_pixel(const CrtParams *P, const CrtSource *s, float px, float py, float out[3]);
// Pixel (x, y) as 8-bit values, as the render target stores them (clamped, rounded to nearest).
void crt_ref_rgb8(const CrtParams *P, const CrtSource *s, int x, int y, uint8_t out[3]);
