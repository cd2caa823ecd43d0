// The pixels of the GDI presenter: the palette as a colour table and the menu picture, the
// 640x400 Overlay composed over the doubled game picture.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr int OVL_W = 640;
constexpr int OVL_H = 400;

// The Overlay: the menu's drawing surface, owned here and shown by both presenters. 640x400
// pixels of red, green, blue, alpha (straight alpha), rows of 2,560 bytes; all zero
// (transparent) when nothing is drawn. The shell's menu draws into it on the UI thread, where
// the presenters read it too.
uint8_t *ovl_pixels(void);
// Whoever changes the pixels says so; the Direct3D upload takes the mark (1 when it was set,
// which clears it). The mark is atomic, so that any thread may set it.
void ovl_changed(void);
int ovl_take_changed(void);
int ovl_is_changed(void);
// Whether the presenters show the Overlay over the game (the options menu is open): the shell
// sets it when the menu opens and closes. Initially 0.
void ovl_set_shown(int shown);
int ovl_shown(void);

// 256 entries of blue, green, red, 0 from 6-bit DAC values: (value & 0x3F) * 255 / 63.
void colour_table(const uint8_t pal[256][3], uint8_t out[256][4]);

// out (320x200 pixels, bytes blue, green, red, 0) = the picture's indices through the table.
void expand_frame(const uint8_t *vga, const uint8_t table[256][4], uint32_t *out);
// The same for rows [y0, y1) only; the other rows of out are left as they are.
void expand_rows(const uint8_t *vga, const uint8_t table[256][4], uint32_t *out, int y0, int y1);

// Nearest-neighbour scaling of 32-bit pixels: dst (dw x dh, rows of dw pixels) shows at every
// pixel the source pixel (of src, sw x sh) under its centre, column (2x + 1) * sw / (2 dw) and
// row (2y + 1) * sh / (2 dh). A destination row that repeats the one above it is copied whole.
// Sizes up to SCALE_MAX in each direction; nothing is drawn beyond.
constexpr int SCALE_MAX = 16384;
void scale_nearest(const uint32_t *src, int sw, int sh, uint32_t *dst, int dw, int dh);
// The same for destination rows [y0, y1) only; the other rows of dst are left as they are.
void scale_nearest_rows(const uint32_t *src, int sw, int sh, uint32_t *dst, int dw, int dh, int y0, int y1);
// The destination rows [*y0, *y1) of an sh-row source scaled to dh rows (as scale_nearest maps
// them) that show source rows [a, b); empty (*y0 == *y1) when none does.
void scaled_rows(int sh, int dh, int a, int b, int *y0, int *y1);

// Whether n bytes at a and b are equal (memcmp == 0; several times faster than the C runtime's
// memcmp under mingw, which the presenter runs over a megabyte while the menu is open).
int same_bytes(const void *a, const void *b, size_t n);

// Source rows [a, b) that differ between two pictures.
struct RowBand {
    int a, b;
};
// The rows (of width bytes each, rows of them) where was and now differ, as at most max bands
// in top-to-bottom order: runs of changed rows closer than gap unchanged rows are joined, and
// the closest bands are joined until max remain. Returns the number of bands, 0 when the
// pictures are equal.
int changed_bands(const uint8_t *was, const uint8_t *now, int width, int rows, int gap, RowBand *out,
                  int max);

// comp (640x400 pixels, bytes blue, green, red, 0) = the overlay over the 320x200 picture
// doubled in both directions, mixed by the overlay's alpha with integer division by 255.
void compose_menu(const uint8_t *vga, const uint8_t table[256][4], const uint8_t *ovl, uint32_t *comp);
