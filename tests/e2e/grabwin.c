/* Test helper: a picture of the loader's window as the screen shows it.
   grabwin FOLDER DELAY_MS OUT.bmp [CLASS] waits for the window of class "ZNDRX" (or CLASS) of
   a program started from FOLDER (a Windows path), waits DELAY_MS more, then copies the window's
   client area off the screen into OUT.bmp (32 bits, top-down). Prints "grab <width> <height>". */
#include <windows.h>
#include "window_owner.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND found;
static const char *folder, *wanted = "ZNDRX";

static BOOL CALLBACK find_window(HWND w, LPARAM lp) {
    char cls[64];
    (void)lp;
    if (GetClassNameA(w, cls, sizeof cls) && strcmp(cls, wanted) == 0 && window_in_folder(w, folder)) {
        found = w;
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char **argv) {
    if (argc < 4) return 2;
    folder = argv[1];
    if (argc > 4) wanted = argv[4];
    for (int i = 0; i < 800 && !found; i++) {
        EnumWindows(find_window, 0);
        if (!found) Sleep(25);
    }
    if (!found) return 1;
    Sleep(strtoul(argv[2], NULL, 10));
    RECT rc;
    GetClientRect(found, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return 1;
    HDC wdc = GetDC(found), mdc = CreateCompatibleDC(wdc);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HBITMAP bmp = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(mdc, bmp);
    BitBlt(mdc, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    GdiFlush();
    FILE *f = fopen(argv[3], "wb");
    if (!f) return 1;
    BITMAPFILEHEADER fh;
    memset(&fh, 0, sizeof fh);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + (DWORD)w * h * 4;
    fwrite(&fh, sizeof fh, 1, f);
    fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
    fwrite(bits, 4, (size_t)w * h, f);
    fclose(f);
    SelectObject(mdc, old);
    DeleteObject(bmp);
    DeleteDC(mdc);
    ReleaseDC(found, wdc);
    printf("grab %d %d\n", w, h);
    return 0;
}
