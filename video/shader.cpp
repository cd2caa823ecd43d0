// The shader source of the Direct3D presenter (see video/shader.h).
//
// Textures: t0 the 320x200 indices (one 8-bit channel), t1 the 256x1 palette row, t2 the
// 640x400 Overlay or the back-buffer-sized menu, t3 the artwork, t4 the move-list panels; an
// absent one is bound as none and its switch in P is 0. Sampler s0: linear, clamped.
#include "video/shader.h"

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

bool in01(float2 u) { return all(u >= 0) && all(u <= 1); }

float3 px(int2 q) {
    q = clamp(q, int2(0, 0), int2(319, 199));
    float n = tIdx.Load(int3(q, 0));
    return tPal.Load(int3(int(n * 255 + 0.5), 0, 0)).rgb;
}

float3 sharp(float2 uv) { return px(int2(floor(uv * float2(320, 200)))); }

float3 soft(float2 uv) {
    float2 s = uv * float2(320, 200) - 0.5;
    float2 i = floor(s);
    float2 f = s - i;
    f = saturate((f - 0.5) * (viewSize / float2(320, 200)) + 0.5);
    int2 b = int2(i);
    float3 top = lerp(px(b), px(b + int2(1, 0)), f.x);
    float3 bot = lerp(px(b + int2(0, 1)), px(b + int2(1, 1)), f.x);
    return lerp(top, bot, f.y);
}

float4 PS(float4 pos : SV_Position) : SV_Target {
    float2 p = pos.xy;
    float2 uv0 = (p - viewPos) / viewSize;
    bool inside = in01(uv0);
    float2 uv = uv0;
    float3 c = 0;
    float4 a = 0;
    if (artOn > 0) {
        float2 ua = (p - artPos) / artSize;
        if (in01(ua)) a = tArt.SampleLevel(sLin, ua, 0);
    }
    bool crt = filt > 2.5;
    if (crt) {
        float2 c0 = 2 * uv0 - 1;
        float2 b = float2(c0.x * (1 + curve * c0.y * c0.y * 0.25), c0.y * (1 + curve * c0.x * c0.x * 0.35));
        uv = 0.5 * b + 0.5;
    }
    if (in01(uv)) {
        c = filt > 0.5 ? soft(uv) : sharp(uv);
        if (filt > 1.5) {
            float y = frac(uv.y * 200);
            float t = (y - 0.5) * 2.2;
            float beam = crt ? exp(-(t * t) * 2.5) : (y < 0.5 ? 1.0 : 0.0);
            float l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
            float k = crt ? 1 - 0.35 * l : 1;
            float w = 1 + (beam - 1) * scan * k;
            c *= crt ? w * (1 + 0.30 * scan) : w;
        }
        if (crt) {
            if (mask > 0) {
                int m = int(p.x) % 3;
                float3 mc = m == 0 ? float3(1, 0.7, 0.7) : (m == 1 ? float3(0.7, 1, 0.7) : float3(0.7, 0.7, 1));
                c *= 1 + (1.18 * mc - 1) * mask;
            }
            if (bloom > 0) {
                float3 g = soft(uv + float2(1.0 / 320, 0)) + soft(uv - float2(1.0 / 320, 0)) +
                           soft(uv + float2(0, 1.0 / 200)) + soft(uv - float2(0, 1.0 / 200));
                c += g * (0.25 * bloom * 0.18);
            }
            float2 v = uv * (1 - uv);
            float vg = saturate(v.x * v.y * 18);
            vg = vign > 0 ? pow(vg, vign) : 1;
            float te = 0.004 * (1 + 4 * curve);
            float2 e = smoothstep(0, te, uv) * smoothstep(0, te, 1 - uv);
            c *= vg * e.x * e.y;
        }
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
        float4 o = tOvl.SampleLevel(sLin, uv0, 0);
        c = lerp(c, o.rgb, o.a);
    }
    return float4(c, 1);
}
)HLSL";

const size_t g_shader_len = sizeof g_shader_src - 1;
