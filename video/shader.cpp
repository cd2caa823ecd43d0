// The shader source of the Direct3D presenter (see video/shader.h).
//
// Textures: t0 the 320x200 indices (one 8-bit channel), t1 the 256x1 palette row, t2 the
// 640x400 Overlay or the back-buffer-sized menu, t3 the artwork, t4 the move-list panels; an
// absent one is bound as none and its switch in P is 0. Sampler s0: linear, clamped.
#include "video/shader.h"

// Draws the whole back buffer in one pass, composing the layers pixel by pixel. VS turns vertex
// ids 0, 1 and 2 into the corners (-1, 1), (3, 1) and (-1, -3), one triangle that covers the
// screen without a vertex buffer. PS maps the pixel to picture coordinates, bends them for the CRT
// filter, fetches the colour through the palette and applies the filter's effects. Artwork, side
// panels and overlay are then laid on in that order, so each covers the ones before it. The panels
// show only outside the unbent picture rectangle, and the overlay follows that same rectangle, so
// curvature does not move it.
const char g_shader_src[] = R"HLSL(
cbuffer P : register(b0) {
    float2 outSize; float2 viewPos; float2 viewSize;
    float filt; float scan; float curve; float mask; float vign;
    float ovlOn; float bloom; float artOn; float artAlpha; float sideOn;
    float2 artPos; float2 artSize;
};
Texture2D<float> tIdx : register(t0);
Texture2D<float4> tPal : register(t1);
Texture2D<float4> tOvl : register(t2);
Texture2D<float4> tArt : register(t3);
Texture2D<float4> tSide : register(t4);
SamplerState sLin : register(s0);

float4 VS(uint v : SV_VertexID) : SV_Position {
    float2 u = float2((v * 2) & 2, v & 2);
    return float4(2 * u.x - 1, 1 - 2 * u.y, 0, 1);
}

// Written with macros only: some compilers in use take no calls of user functions.
#define IN01(u) ((u).x >= 0 && (u).y >= 0 && (u).x <= 1 && (u).y <= 1)
// Source pixel q (clamped to the picture) through the palette.
#define PX(q) tPal.Load(int3(int(tIdx.Load(int3(clamp(q, int2(0, 0), int2(319, 199)), 0)) * 255 + 0.5), 0, 0)).rgb
// Each source pixel flat in the middle, blended over about one screen pixel at its edges.
#define SOFT(r, at) { \
    float2 s_ = (at) * float2(320, 200) - 0.5; \
    float2 i_ = floor(s_); \
    float2 f_ = saturate((s_ - i_ - 0.5) * (viewSize / float2(320, 200)) + 0.5); \
    int2 b_ = int2(i_); \
    r = lerp(lerp(PX(b_), PX(b_ + int2(1, 0)), f_.x), lerp(PX(b_ + int2(0, 1)), PX(b_ + int2(1, 1)), f_.x), f_.y); }
#define SHARP(r, at) { int2 q_ = int2(floor((at) * float2(320, 200))); r = PX(q_); }
// FILT (0 to 3), when defined, builds the pass for that one filter: a software rasteriser runs
// every branch of a pixel shader, so the general pass costs every filter's work at once.
#if defined(FILT)
#define FILT_SCAN (FILT >= 2)
#define FILT_CRT (FILT == 3)
#else
#define FILT_SCAN (filt > 1.5)
#define FILT_CRT (filt > 2.5)
#endif

float4 PS(float4 pos : SV_Position) : SV_Target {
    float2 p = pos.xy;
    float2 uv0 = (p - viewPos) / viewSize;
    bool inside = IN01(uv0);
    float2 uv = uv0;
    float3 c = float3(0, 0, 0);
    // Samples with gradients are taken outside any branch; single-level textures.
    float2 ua = (p - artPos) / max(artSize, float2(1, 1));
    float4 a = tArt.Sample(sLin, ua);
    float4 ov = tOvl.Sample(sLin, uv0);
    if (artOn <= 0 || !IN01(ua)) a = float4(0, 0, 0, 0);
    bool crt = FILT_CRT;
#if !defined(FILT) || FILT == 3
    if (crt) {
        float2 c0 = 2 * uv0 - 1;
        float2 b = float2(c0.x * (1 + curve * c0.y * c0.y * 0.25), c0.y * (1 + curve * c0.x * c0.x * 0.35));
        uv = 0.5 * b + 0.5;
    }
#endif
    if (IN01(uv)) {
#if !defined(FILT)
        if (filt > 0.5) {
            SOFT(c, uv);
        } else {
            SHARP(c, uv);
        }
#elif FILT == 0
        SHARP(c, uv);
#else
        SOFT(c, uv);
#endif
#if !defined(FILT) || FILT >= 2
        if (FILT_SCAN) {
            float yy = uv.y * 200;
            float y = yy - floor(yy);
            float beam = 0;
            float k = 1;
            if (crt) {
                float t = (y - 0.5) * 2.2;
                beam = pow(2.7182817, -(t * t) * 2.5); // e to the power (some compilers have no exp)
                k = 1 - 0.35 * (0.3 * c.r + 0.59 * c.g + 0.11 * c.b);
            } else if (y < 0.5) {
                beam = 1;
            }
            float w = 1 + (beam - 1) * scan * k;
            if (crt) w = w * (1 + 0.30 * scan);
            c = c * w;
        }
#endif
#if !defined(FILT) || FILT == 3
        if (crt) {
            if (mask > 0) {
                float xf = floor(p.x);
                float m = xf - 3 * floor((xf + 0.5) / 3);
                float3 mc = float3(0.7, 0.7, 1);
                if (m < 0.5) mc = float3(1, 0.7, 0.7);
                else if (m < 1.5) mc = float3(0.7, 1, 0.7);
                c = c * (1 + (1.18 * mc - 1) * mask);
            }
            if (bloom > 0) {
                float3 g0, g1, g2, g3;
                SOFT(g0, uv + float2(1.0 / 320, 0));
                SOFT(g1, uv - float2(1.0 / 320, 0));
                SOFT(g2, uv + float2(0, 1.0 / 200));
                SOFT(g3, uv - float2(0, 1.0 / 200));
                c = c + (g0 + g1 + g2 + g3) * (0.25 * bloom * 0.18);
            }
            float2 v = uv * (1 - uv);
            float vg = 1;
            if (vign > 0) vg = pow(saturate(v.x * v.y * 18), vign);
            float te = 0.004 * (1 + 4 * curve);
            float2 e0 = saturate(uv / te);
            float2 e1 = saturate((1 - uv) / te);
            float2 e = e0 * e0 * (3 - 2 * e0) * (e1 * e1 * (3 - 2 * e1));
            c = c * (vg * e.x * e.y);
        }
#endif
    }
    if (artOn > 0) {
        if (!inside) c = a.rgb * a.a;
        else if (artAlpha > 0) c = lerp(c, a.rgb, a.a);
    }
    if (sideOn > 0 && !inside) {
        float4 s = tSide.Load(int3(int2(p), 0));
        c = lerp(c, s.rgb, s.a);
    }
    if (ovlOn > 1.5) {
        float4 o = tOvl.Load(int3(int2(p), 0));
        c = lerp(c, o.rgb, o.a);
    } else if (ovlOn > 0 && inside) {
        c = lerp(c, ov.rgb, ov.a);
    }
    return float4(c, 1);
}
)HLSL";

// The subtraction drops the literal's terminating zero. sizeof works here because the array's size
// is known from its initialiser, while the header declares it without one; made a pointer, it
// would give the pointer's size instead. Both constants are visible to other files only because
// the included header declares them extern, as a const at file scope is otherwise private to its
// file in C++.
const size_t g_shader_len = sizeof g_shader_src - 1;
