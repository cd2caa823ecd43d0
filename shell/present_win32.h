// The UI thread's presenting: the presenter chosen when the window exists (Direct3D 11, else
// GDI), and each present step, which shows the newest game picture when the present rules of
// video/frame.h and video/d3d_model.h say so. UI thread only.
#pragma once
#include <windows.h>

// Right after the window exists: Direct3D on it when it starts (F12 then saves its back buffer,
// and the high-resolution menu's fonts are checked), else GDI.
void present_start(HWND w);
// One present step: the newest picture, when it is due. 1 when a picture not presented yet
// waits for the next retrace tick. Nothing before present_start.
int present_pass(void);
// The window's client area changed size: it gets a picture at once (GDI draws it inside the
// message; Direct3D resizes its back buffers on the loop's next present, never inside it).
void present_resized(void);
// Windows asked for a repaint of a part of the window.
void present_repaint(void);
