// Artwork frames: the pictures of the "artwork" folder beside the program, offered by the
// options menu and drawn by the Direct3D presenter behind and around the game picture (and
// over it, mixed by alpha, when the picture has transparent pixels). The listing rules, the
// size limits and the transparency test are portable; scanning, decoding (Windows Imaging
// Component) and the texture are the Windows side's (art_win32.h). UI thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr int ART_MAX_FILES = 32;
constexpr int ART_MAX_SIDE = 8192;

// The listed file names in listing order.
struct ArtList {
    char names[ART_MAX_FILES][260];
    int n;
};
// Appends name unless the list is full, the name does not fit, or a name equal to it without
// regard to case is listed already (a file that two patterns match). 1 when appended.
int art_list_add(ArtList *l, const char *name);
// 1 when a w x h picture may be loaded: both sides 1..8192.
int art_size_ok(uint32_t w, uint32_t h);
// 1 when any of the n RGBA pixels has alpha 249 or less (a frame with a hole), else 0.
int art_has_alpha(const uint8_t *rgba, size_t n);
// The picture size a PNG, BMP or JPEG file states in its header, read through read_at (n bytes
// at offset off into buf; returns the count read): 1 with *w, *h for a recognised file, 0 when
// the format is not one of these or the header is cut short or states no size. A JPEG file's
// stray bytes between segments are skipped as decoders skip them. Lets a picture be refused
// before a decoder allocates and decodes it.
int art_peek_size(int (*read_at)(void *ctx, uint32_t off, uint8_t *buf, int n), void *ctx, uint32_t *w,
                  uint32_t *h);
// "<folder of exe_path>\artwork" into out (n bytes), just "artwork" when the path has no
// backslash or the result would not fit.
void art_dir_build(char *out, size_t n, const char *exe_path);
