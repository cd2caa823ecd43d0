// The Direct3D 11 presenter (see video/d3d_win32.h): run-time loading, device and swap-chain
// creation with the model order of video/d3d_model.cpp, the per-present frame, recovery from
// a lost device, and the 24-bit back-buffer capture.
#include "video/d3d_win32.h"
#include <windows.h>
#include "base/log_win32.h"
#include "base/config.h"
#include "video/art_win32.h"
#include "video/panels_win32.h"
#include "video/compose.h"
#include "video/crt_ref.h"
#include "video/d3d_model.h"
#include "video/hdtext_win32.h"
#include "video/shader.h"
#include <d3dcompiler.h>
#include <dxgi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

ID3D11Device *g_dev;
int g_bb_w, g_bb_h;
ID3D11ShaderResourceView *g_s_art, *g_s_side, *g_s_menu_hd;
int g_d3d_art_w, g_d3d_art_h, g_d3d_art_alpha, g_d3d_side_on;
uint64_t g_d3d_upload_bytes;
int g_d3d_timing;
double g_d3d_present_cpu_ms;

static int s_active; // the presenter draws the window; 0 before d3d_init and once given up
static ID3D11DeviceContext *s_ctx;
static IDXGISwapChain *s_swap;
static ID3D11RenderTargetView *s_rtv;
static unsigned s_swap_flags; // swap-chain flags of the model in use
static ID3D11VertexShader *s_vs;
static ID3D11PixelShader *s_ps;         // the pass of the filter in use
static ID3D11PixelShader *s_ps_filt[4]; // one pass per filter
static ID3D11Buffer *s_cb;
static ID3D11SamplerState *s_samp_lin;
static ID3D11Texture2D *s_t_idx, *s_t_pal, *s_t_ovl;
static ID3D11ShaderResourceView *s_s_idx, *s_s_pal, *s_s_ovl;

static PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN s_create;
static pD3DCompile s_compile;
static HWND s_wnd;
static D3D_FEATURE_LEVEL s_level;
static const char *s_src = g_shader_src;
static size_t s_src_len = g_shader_len;
static int s_recreated; // a lost device has been recreated once already
static int s_menu_hd;   // the frame binds the high-resolution menu in the overlay slot

template <class T> static void release(T *&p) {
    if (p) p->Release();
    p = NULL;
}

void d3d_use_source(const char *src, size_t len) {
    s_src = src ? src : g_shader_src;
    s_src_len = src ? len : g_shader_len;
}

// Everything made by d3d_create, released; the loaded libraries stay.
static void d3d_release_all(void) {
    if (s_ctx) {
        s_ctx->ClearState();
        s_ctx->Flush();
    }
    release(s_s_idx), release(s_s_pal), release(s_s_ovl);
    release(s_t_idx), release(s_t_pal), release(s_t_ovl);
    release(s_cb), release(s_samp_lin), release(s_vs);
    for (ID3D11PixelShader *&ps : s_ps_filt) release(ps);
    s_ps = NULL;
    release(s_rtv), release(s_swap), release(s_ctx), release(g_dev);
    g_bb_w = g_bb_h = 0;
}

void d3d_shutdown(void) {
    d3d_release_all();
    s_recreated = 0;
    s_active = 0;
}

int d3d_active(void) {
    return s_active;
}

// ---------------------------------------------------------------- creation

static long try_model(void *, const SwapModel *m, int warp) {
    DXGI_SWAP_CHAIN_DESC sd = {};
    sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM; // width, height 0: the window decides
    sd.SampleDesc.Count = 1;
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 2;
    sd.OutputWindow = s_wnd;
    sd.Windowed = TRUE;
    sd.SwapEffect = (DXGI_SWAP_EFFECT)m->effect;
    sd.Flags = m->flags;
    HRESULT hr = s_create(NULL, warp ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_HARDWARE, NULL, 0, NULL, 0,
                          D3D11_SDK_VERSION, &sd, &s_swap, &g_dev, &s_level, &s_ctx);
    if (FAILED(hr)) {
        release(s_swap), release(s_ctx), release(g_dev);
        return (long)hr;
    }
    return 0;
}

ID3D11Texture2D *d3d_tex(int w, int h, DXGI_FORMAT fmt, ID3D11ShaderResourceView **view) {
    *view = NULL;
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = (UINT)w;
    td.Height = (UINT)h;
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = fmt;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DYNAMIC;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    td.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ID3D11Texture2D *t = NULL;
    if (FAILED(g_dev->CreateTexture2D(&td, NULL, &t))) return NULL;
    if (FAILED(g_dev->CreateShaderResourceView(t, NULL, view))) {
        t->Release();
        *view = NULL;
        return NULL;
    }
    return t;
}

void d3d_upload(ID3D11Texture2D *t, const void *src, int pitch, int rows) {
    D3D11_MAPPED_SUBRESOURCE m;
    if (!t || FAILED(s_ctx->Map(t, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) return;
    for (int y = 0; y < rows; y++)
        memcpy((uint8_t *)m.pData + (size_t)y * m.RowPitch, (const uint8_t *)src + (size_t)y * pitch, pitch);
    s_ctx->Unmap(t, 0);
    g_d3d_upload_bytes += (uint64_t)pitch * rows;
}

// (Re)creates s_rtv from back buffer 0 and takes g_bb_w, g_bb_h from that buffer. 0 on failure.
static int d3d_make_rtv(void) {
    release(s_rtv);
    ID3D11Texture2D *bb = NULL;
    if (FAILED(s_swap->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&bb))) return 0;
    D3D11_TEXTURE2D_DESC d;
    bb->GetDesc(&d);
    g_bb_w = (int)d.Width;
    g_bb_h = (int)d.Height;
    HRESULT hr = g_dev->CreateRenderTargetView(bb, NULL, &s_rtv);
    bb->Release();
    return SUCCEEDED(hr) && s_rtv;
}

// One stage compiled from the shader source, for one filter when filt is given (the macro
// FILT); the compiler's message is logged on failure.
static ID3DBlob *compile(const char *entry, const char *target, const char *filt) {
    ID3DBlob *code = NULL, *err = NULL;
    D3D_SHADER_MACRO defs[2] = {{"FILT", filt}, {NULL, NULL}};
    HRESULT hr =
        s_compile(s_src, s_src_len, "zndrx", filt ? defs : NULL, NULL, entry, target, 0, 0, &code, &err);
    if (FAILED(hr) || !code) {
        const char *msg = "?";
        char buf[1024];
        if (err && err->GetBufferSize()) {
            size_t n = err->GetBufferSize() < sizeof buf - 1 ? err->GetBufferSize() : sizeof buf - 1;
            memcpy(buf, err->GetBufferPointer(), n);
            buf[n] = 0;
            while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == 0)) buf[--n] = 0;
            msg = buf;
        }
        lg("video: errore shader: %s", msg);
        release(code);
        release(err);
        return NULL;
    }
    release(err);
    return code;
}

// Device, swap chain, shaders and resources on s_wnd: 1 when all exist.
static int d3d_create(void) {
    long err = 0;
    int blit_only = switch_on(Sw::BLITMODEL);
    int k = swap_model_pick(blit_only, try_model, NULL, &err);
    if (k < 0) {
        lg("video: creazione dispositivo D3D11 fallita (0x%lx) -> GDI", (unsigned long)err);
        return 0;
    }
    lg("video: swap chain %s", g_swap_models[k].name);
    s_swap_flags = g_swap_models[k].flags;

    IDXGIDevice1 *dx = NULL;
    if (SUCCEEDED(g_dev->QueryInterface(__uuidof(IDXGIDevice1), (void **)&dx))) {
        dx->SetMaximumFrameLatency(1);
        dx->Release();
    }
    IDXGIFactory *f = NULL;
    if (SUCCEEDED(s_swap->GetParent(__uuidof(IDXGIFactory), (void **)&f))) {
        f->MakeWindowAssociation(s_wnd, DXGI_MWA_NO_ALT_ENTER); // the window procedure does Alt+Enter
        f->Release();
    }
    if (!d3d_make_rtv()) return 0;

    ID3DBlob *vs = compile("VS", "vs_4_0", NULL);
    if (!vs) return 0;
    g_dev->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), NULL, &s_vs);
    vs->Release();
    static const char *const filt[4] = {"0", "1", "2", "3"};
    for (int i = 0; i < 4; i++) {
        ID3DBlob *ps = compile("PS", "ps_4_0", filt[i]);
        if (!ps) return 0;
        g_dev->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), NULL, &s_ps_filt[i]);
        ps->Release();
        if (!s_ps_filt[i]) break;
    }
    s_ps = s_ps_filt[0];

    s_t_idx = d3d_tex(320, 200, DXGI_FORMAT_R8_UNORM, &s_s_idx);
    s_t_pal = d3d_tex(256, 1, DXGI_FORMAT_R8G8B8A8_UNORM, &s_s_pal);
    s_t_ovl = d3d_tex(OVL_W, OVL_H, DXGI_FORMAT_R8G8B8A8_UNORM, &s_s_ovl);
    // Until the menu first draws, the overlay must read as transparent, whatever the driver
    // leaves in a new texture: upload the Overlay as it stands (all zero before the menu).
    d3d_upload(s_t_ovl, ovl_pixels(), OVL_W * 4, OVL_H);

    D3D11_BUFFER_DESC bd = {};
    bd.ByteWidth = sizeof(CrtParams);
    bd.Usage = D3D11_USAGE_DYNAMIC;
    bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    g_dev->CreateBuffer(&bd, NULL, &s_cb);

    D3D11_SAMPLER_DESC sd = {};
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sd.MaxAnisotropy = 1;
    sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sd.MinLOD = 0;
    sd.MaxLOD = D3D11_FLOAT32_MAX;
    g_dev->CreateSamplerState(&sd, &s_samp_lin);

    if (!s_vs || !s_ps_filt[3] || !s_t_idx || !s_t_pal || !s_t_ovl || !s_cb || !s_samp_lin) {
        lg("video: risorse D3D11 non create -> GDI");
        return 0;
    }
    lg("video: Direct3D 11 attivo (livello 0x%x)", (unsigned)s_level);
    return 1;
}

int d3d_init(HWND w) {
    if (switch_on(Sw::GDI)) {
        lg("video: GDI forzato (ZDRX_GDI)");
        return 0;
    }
    HMODULE d3d = LoadLibraryA("d3d11.dll");
    HMODULE hc = LoadLibraryA("d3dcompiler_47.dll");
    if (!hc) hc = LoadLibraryA("d3dcompiler_43.dll");
    if (!d3d || !hc) {
        lg("video: d3d11/d3dcompiler non disponibili -> GDI");
        return 0;
    }
    s_create =
        (PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN)(void *)GetProcAddress(d3d, "D3D11CreateDeviceAndSwapChain");
    s_compile = (pD3DCompile)(void *)GetProcAddress(hc, "D3DCompile");
    if (!s_create || !s_compile) return 0;
    s_wnd = w;
    if (d3d_create()) return s_active = 1;
    d3d_release_all(); // GDI draws into the window from now on
    return 0;
}

// ---------------------------------------------------------------- frame

static double thread_cpu_ms(void) {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    uint64_t t = ((uint64_t)k.dwHighDateTime << 32 | k.dwLowDateTime) +
                 ((uint64_t)u.dwHighDateTime << 32 | u.dwLowDateTime);
    return (double)t / 10000.0;
}

int d3d_present_failed(HRESULT hr) {
    if (hr != DXGI_ERROR_DEVICE_REMOVED && hr != DXGI_ERROR_DEVICE_RESET) return 1;
    HRESULT why = g_dev ? g_dev->GetDeviceRemovedReason() : hr;
    if (!s_recreated) {
        s_recreated = 1;
        lg("video: dispositivo D3D11 perso (0x%lx), lo ricreo", (unsigned long)why);
        d3d_release_all();
        if (d3d_create()) return 1;
    } else {
        lg("video: dispositivo D3D11 perso di nuovo (0x%lx)", (unsigned long)why);
    }
    lg("video: Direct3D 11 abbandonato -> GDI");
    d3d_release_all();
    s_active = 0;
    return 0;
}

// The back buffers follow the client size (at least 1x1: a minimised window has none).
static int d3d_fit_client(void) {
    RECT rc;
    GetClientRect(s_wnd, &rc);
    int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (W < 1) W = 1;
    if (H < 1) H = 1;
    if (W == g_bb_w && H == g_bb_h && s_rtv) return 1;
    s_ctx->OMSetRenderTargets(0, NULL, NULL);
    release(s_rtv);
    HRESULT hr = s_swap->ResizeBuffers(0, (UINT)W, (UINT)H, DXGI_FORMAT_UNKNOWN, s_swap_flags);
    if (FAILED(hr) && !d3d_present_failed(hr)) return 0;
    d3d_make_rtv(); // a failure leaves no view; the next frame's size check tries again
    return 1;
}

// Binds everything of the pass and draws it into s_rtv with the constant buffer as it is.
static void d3d_draw(void) {
    D3D11_VIEWPORT vp = {0, 0, (float)g_bb_w, (float)g_bb_h, 0, 1};
    s_ctx->RSSetViewports(1, &vp);
    s_ctx->OMSetRenderTargets(1, &s_rtv, NULL);
    s_ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    s_ctx->IASetInputLayout(NULL);
    s_ctx->VSSetShader(s_vs, NULL, 0);
    s_ctx->PSSetShader(s_ps, NULL, 0);
    ID3D11ShaderResourceView *views[5] = {s_s_idx, s_s_pal, s_menu_hd ? g_s_menu_hd : s_s_ovl, g_s_art,
                                          g_s_side};
    s_ctx->PSSetShaderResources(0, 5, views);
    s_ctx->PSSetSamplers(0, 1, &s_samp_lin);
    s_ctx->PSSetConstantBuffers(0, 1, &s_cb);
    s_ctx->Draw(3, 0);
}

// ZDRX_PRESENTLOG: presents and ticks without a picture, every 2 s.
static void present_log(long now) {
    static int on = -1;
    if (on < 0) on = switch_on(Sw::PRESENTLOG);
    if (!on) return;
    static long count, missed, last = -1;
    static DWORD t0;
    count++;
    if (last >= 0 && now - last > 1) missed += now - last - 1;
    last = now;
    DWORD t = GetTickCount();
    if (!t0) t0 = t ? t : 1;
    if (t - t0 > 1999) {
        lg("present: %ld in 2 s, %ld ticks without a picture", count, missed);
        count = missed = 0;
        t0 = t ? t : 1;
    }
}

int d3d_frame(const uint8_t *vga, const uint8_t (*pal)[3], long now) {
    if (!s_swap) return 0;
    int vsync = g_vsync_on;
    if (!d3d_fit_client()) return 0;

    uint8_t row[256][4];
    crt_palette_row(pal, row);
    d3d_upload(s_t_idx, vga, 320, 200);
    d3d_upload(s_t_pal, row, sizeof row, 1);
    if (ovl_take_changed()) d3d_upload(s_t_ovl, ovl_pixels(), OVL_W * 4, OVL_H);

    CrtSettings s = {g_vid[VID_FILTER],   g_vid[VID_SCANLINE], g_vid[VID_CURVATURE], g_vid[VID_MASK],
                     g_vid[VID_VIGNETTE], g_vid[VID_GLOW],     g_vid[VID_ASPECT],    g_game_size};
    CrtParams P = crt_params(g_bb_w, g_bb_h, &s);
    s_ps = s_ps_filt[s.filter >= 0 && s.filter < 4 ? s.filter : 0];
    static int oldmenu = -1;
    if (oldmenu < 0) oldmenu = switch_on(Sw::OLDMENU);
    art_frame();
    panels_step((int)P.viewPos[0], (int)P.viewSize[0]);
    P.sideOn = g_s_side && g_d3d_side_on ? 1.0f : 0.0f;
    // The high-resolution menu covers the whole back buffer while the menu is open; otherwise
    // the overlay slot holds the 640x400 Overlay.
    s_menu_hd = ovl_shown() && !oldmenu && hd_menu_step();
    P.ovlOn = s_menu_hd ? 2.0f : 1.0f;
    if (g_s_art && g_d3d_art_w > 0) crt_art_rect(&P, g_d3d_art_w, g_d3d_art_h, g_art_fit, g_d3d_art_alpha);
    D3D11_MAPPED_SUBRESOURCE m;
    if (SUCCEEDED(s_ctx->Map(s_cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        memcpy(m.pData, &P, sizeof P);
        s_ctx->Unmap(s_cb, 0);
    }
    d3d_draw();
    UINT flags =
        !vsync && (s_swap_flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) ? DXGI_PRESENT_ALLOW_TEARING : 0;
    double c0 = g_d3d_timing ? thread_cpu_ms() : 0;
    HRESULT hr = s_swap->Present(vsync ? 1 : 0, flags);
    if (g_d3d_timing) g_d3d_present_cpu_ms += thread_cpu_ms() - c0;
    if (FAILED(hr) && !d3d_present_failed(hr)) return 0;
    present_log(now);
    return 1;
}

// ---------------------------------------------------------------- capture

int d3d_capture(const char *path) {
    if (!s_swap || !s_rtv) return 0;
    d3d_draw(); // the picture of the last frame, into the buffer that is read below
    ID3D11Texture2D *bb = NULL, *st = NULL;
    if (FAILED(s_swap->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&bb))) return 0;
    D3D11_TEXTURE2D_DESC d;
    bb->GetDesc(&d);
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    d.MiscFlags = 0;
    int ok = 0;
    D3D11_MAPPED_SUBRESOURCE m;
    if (SUCCEEDED(g_dev->CreateTexture2D(&d, NULL, &st))) {
        s_ctx->CopyResource(st, bb);
        if (SUCCEEDED(s_ctx->Map(st, 0, D3D11_MAP_READ, 0, &m))) {
            int W = (int)d.Width, H = (int)d.Height;
            FILE *o = fopen(path, "wb");
            uint8_t *rowbuf = (uint8_t *)malloc((size_t)bmp24_row_size(W));
            if (o && rowbuf) {
                uint8_t hdr[54];
                bmp24_header(hdr, W, H);
                ok = fwrite(hdr, 1, 54, o) == 54;
                for (int y = 0; ok && y < H; y++) {
                    bmp24_row(rowbuf, (const uint8_t *)m.pData + (size_t)y * m.RowPitch, W);
                    ok = fwrite(rowbuf, 1, (size_t)bmp24_row_size(W), o) == (size_t)bmp24_row_size(W);
                }
            }
            if (o && fclose(o) != 0) ok = 0;
            free(rowbuf);
            s_ctx->Unmap(st, 0);
        }
        st->Release();
    }
    bb->Release();
    return ok;
}

void d3d_shotfinal(long now, long prev) {
    static long n = -1;
    if (n < 0) {
        n = switch_on(Sw::SHOTFINAL) ? switch_long(Sw::SHOT, 0) : 0;
        if (n < 0) n = 0;
    }
    // The first present in each run of N frames: presents may skip the exact multiple (a
    // frozen game is shown every second tick, a slow device every few).
    if (n <= 0 || prev < 0 || now / n == prev / n) return;
    char name[64];
    snprintf(name, sizeof name, "final_%05ld.bmp", now);
    d3d_capture(name);
}
