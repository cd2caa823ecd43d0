// Move-list panels: the move table of the 17 characters, where the two panels go beside the
// 4:3 picture, when they are redrawn, how their text is laid out and how a zone's pixels are
// coloured and backed. Everything here is portable; the text itself is measured and drawn by
// the caller's PanelTextOps (GDI on Windows, a fixed-width fake in the tests).
#pragma once
#include <stdint.h>

constexpr int MOVE_CHARS = 17;  // character numbers 0..16; 16 is the hidden character
constexpr int MOVE_FIELDS = 27; // [0] name, [1] [2] Super Combo and input, [3..14] six moves, [15..26] tips
constexpr int MOVE_HIDDEN = 16;

// Tip t (0..2) of character c in language l (0..3, Italian, English, Portuguese, Spanish) is
// g_moves[c][15 + 4 * t + l]. Absent entries are null.
extern const char *const g_moves[MOVE_CHARS][MOVE_FIELDS];

// The title of character c: the Japanese replacement for 6, 14, 15 and 16 when jp is set,
// else its entry [0]. Null for a number outside 0..16.
const char *move_title(int c, int jp);

// The artwork the panels arrange themselves around (on = an artwork view exists).
struct PanelArt {
    int on, w, h, fit;
};
struct PanelZone {
    int x0, y0, x1, y1;
};
// The zone of one side (0 left, 1 right) in a W x H back buffer whose picture starts at vx and
// is vw wide, relative to the artwork's rectangle when it is wider than 1.4:1.
PanelZone panel_zone(int W, int H, int vx, int vw, int side, const PanelArt *art);

// What the panel step reads each present.
struct PanelInputs {
    int panels;               // "pannelli_mosse": 0 off, 1 player 1, 2 player 2
    int image_loaded;         // a game image is loaded
    uint16_t code_timer[2];   // the two words of code_timer_var
    uint16_t select_state[2]; // the two words of select_state_var
    uint32_t cursor[2];       // cursor_char_var per player
    uint16_t edition[2];      // char_edition_var per player
    PanelArt art;
    int jp, lang, vx, W, H;
};
struct PanelState {
    uint32_t key; // of the last drawn content, 0xFFFFFFFF when none
    int seen;     // latched once the game reached character selection
};
enum { PANEL_HIDE, PANEL_KEEP, PANEL_REDRAW };
// Decides one present: PANEL_HIDE (panels off, nothing to show; the key is reset),
// PANEL_KEEP (the key is unchanged: the texture already holds this content) or PANEL_REDRAW
// (a new key, stored in st; *c and *flag give the character and the older-edition flag).
int panel_decide(const PanelInputs *in, PanelState *st, int *c, int *flag);
// The content key of one panel picture.
uint32_t panel_key(const PanelArt *art, int jp, int lang, int vx, int W, int H, int c, int flag);

// The fonts of one panel size.
enum { PF_TITLE, PF_HEADING, PF_BODY, PF_MOVE, PF_INPUT, PF_NOTE, PF_COUNT };
struct PanelFont {
    int height; // character height in pixels
    int bold;
    int symbol; // set in the symbol face (inputs)
};
PanelFont panel_font(int kind, int a);

// The text engine of a canvas pair: measure and draw a word-wrapped paragraph in a column.
struct PanelTextOps {
    void *ctx;
    void (*fonts)(void *ctx, int a); // makes the six fonts of size a
    void (*fonts_done)(void *ctx);   // flushes drawing and deletes them
    void (*clear)(void *ctx);        // clears the whole canvas picture to 0
    // Measures text (UTF-8) in font kind wrapped in [left, right) from top: the measured right
    // and bottom edges. 0 when the text cannot be converted (nothing is drawn).
    int (*measure)(void *ctx, int font, const char *text, int left, int top, int right, int *mr, int *mb);
    void (*draw)(void *ctx, int font, const char *text, int left, int top, int right);
};

constexpr int PANEL_SPANS = 64;
struct PanelSpan {
    int top, bottom;
    uint8_t r, g, b;
};
// One panel: its column and the colour of each paragraph's rows. The picture is the ops'.
struct PanelCanvas {
    int width, height; // the back buffer's
    int left, right, top;
    PanelSpan spans[PANEL_SPANS];
    int nspans;
    int overflow; // a word was wider than the column
};

// One paragraph: draws text word-wrapped from the canvas top and advances it by its height
// plus gap. Colour 0xRRGGBB.
void pc_text(PanelCanvas *cv, const PanelTextOps *ops, int font, const char *text, uint32_t colour,
             int indent, int gap);
// Both panels of character c at size a: 1 when both fit above limit without overflow, else 0
// with both tops restored. lang and jp pick the tips and the title.
int panels_draw(PanelCanvas *L, PanelCanvas *R, const PanelTextOps *ops, int a, int c, int flag, int limit,
                int lang, int jp);
// The shrinking loop: sizes from the largest that the zone allows down to 8, the last drawn
// at 8 without a limit. Returns the size used.
int panels_fit(PanelCanvas *L, PanelCanvas *R, const PanelTextOps *ops, int zw, int m, int H, int limit,
               int c, int flag, int lang, int jp);
// The first face of list (count names) for which exists() says yes, else the first.
const char *pc_face(const char *const *list, int count, int (*exists)(void *ctx, const char *face),
                    void *ctx);
extern const char *const g_panel_text_faces[3];
extern const char *const g_panel_symbol_faces[4];

// Colours and backs one zone: for the rows and columns of [x0, x1) x [y0, y1) inside the
// canvas, the coverage of the white-on-black picture pic (4 bytes a pixel, width x height)
// becomes text of its span's colour over a background dimmed to 28 %, written as red, green,
// blue, alpha into out (same size).
void pc_finish(const PanelCanvas *cv, const uint8_t *pic, uint8_t *out, int x0, int y0, int x1, int y1);
