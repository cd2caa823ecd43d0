// The move-list panels on the Direct3D presenter (the Windows side of video/panels.h). UI thread.
#pragma once
#include "video/panels.h"

// The panel step of one Direct3D frame whose picture starts at vx and is vw wide. Redraws the
// panels' texture (g_s_side) when their content key changed and sets g_d3d_side_on to what it
// holds.
void panels_step(int vx, int vw);
