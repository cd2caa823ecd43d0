// The Direct3D presenter's one full-screen pass: HLSL source of the vertex stage "VS" and the
// pixel stage "PS", compiled at start-up as vs_4_0 and ps_4_0. Its arithmetic is modelled in
// C++ by video/crt_ref.cpp; a change to one is a change to the other.
#pragma once
#include <stddef.h>

extern const char g_shader_src[];
extern const size_t g_shader_len; // bytes, without the terminating zero
