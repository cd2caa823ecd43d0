// Where the 320x200 game picture goes inside a drawing surface: treated as a 4:3 image
// (except when stretched), scaled by the game-size setting and centred. The rectangle may be
// larger than the surface (negative x, y); callers clip by drawing.
#pragma once

struct ViewRect {
    int x, y, w, h;
};

// Aspect modes ("proporzioni"); any other value behaves like VIEW_4_3.
enum { VIEW_4_3, VIEW_INTEGER, VIEW_STRETCH };

// The picture's rectangle in a W x H surface, with the game size g_game_size (percent).
ViewRect view_rect(int W, int H, int mode);
// The same with an explicit game size.
ViewRect view_rect_sized(int W, int H, int mode, int game_size);

// The black areas of a W x H surface around the picture v: left, right, top, bottom as far
// as each is non-empty. Returns their number (0 to 4).
int view_bars(int W, int H, ViewRect v, ViewRect bars[4]);
