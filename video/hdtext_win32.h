// The high-resolution menu's Windows side: the embedded fonts, the GDI text engine behind
// HdTextOps, and the menu step of the Direct3D frame. UI thread only.
#pragma once
#include "video/hdtext.h"

// How many embedded fonts were registered for this process when the menu first drew; -1 until
// it tried.
int hd_fonts_registered(void);
// The start-up check of the embedded fonts (resources 101 and 102 of module mod, null for the
// program): present, whole TrueType files, family names "Anton" and "Barlow Semi Condensed
// SemiBold". 1 when both hold; otherwise a log line names the font and the fault, and the
// options menu stays the 640x400 Overlay for the run. UI thread.
int hd_fonts_check(void *mod);
// The GDI text engine measuring in the memory device context dc: fonts by face (title: "Anton",
// text: "Barlow Semi Condensed SemiBold") and character height, antialiased, weight 400.
HdTextOps hd_gdi_ops(void *dc);
// The menu step of a Direct3D frame (menu open, ZDRX_OLDMENU not set): the back-buffer-sized
// texture (re)made, the picture (hd_menu_fill) rendered and uploaded when the menu changed. 1
// when g_s_menu_hd holds the menu picture and is to be bound; 0 when the Overlay must show
// instead (fonts unusable, no menu source, no texture, no picture yet).
int hd_menu_step(void);
// Test seam: while view (a shader-resource view of a back-buffer-sized picture) is set, the
// menu step binds it instead of its own rendered texture; none gives the rendering back.
void hd_menu_test_view(void *view);
