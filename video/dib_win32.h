// The one bitmap layout of video's GDI drawing: 32-bit pixels (blue, green, red, unused), top
// row first, no colour table. The GDI presenter's section and its fallback, the high-resolution
// menu's text cells and the move-list panels are all made with it.
#pragma once
#include <windows.h>

// The header of such a w x h bitmap (a negative height: top-down).
inline BITMAPINFO dib32_info(int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}
