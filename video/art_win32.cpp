// Artwork on Windows: the folder listing, decoding through the Windows Imaging Component into
// 32-bit RGBA and the immutable texture the Direct3D presenter binds in slot t3.
#include <windows.h>
#include "base/log_win32.h"
#include "base/config.h"
#include "fsys/fsys.h"
#include "video/art_win32.h"
#include "video/d3d_win32.h"
#include <objbase.h>
#include <wincodec.h>
#include <stdlib.h>
#include <string.h>

static char s_art_dir[260];
static ArtList s_art_files;
static ID3D11Texture2D *s_t_art;

const char *art_dir(void) {
    return s_art_dir;
}

template <class T> static void release(T *&p) {
    if (p) p->Release();
    p = NULL;
}

static void art_add(const char *name, void *) {
    if (art_list_add(&s_art_files, name)) g_art_opts[g_art_n++] = s_art_files.names[s_art_files.n - 1];
}

void art_scan(void) {
    char exe[MAX_PATH + 1];
    DWORD len = GetModuleFileNameA(NULL, exe, sizeof exe);
    exe[len < sizeof exe ? len : 0] = 0;
    art_dir_build(s_art_dir, sizeof s_art_dir, exe);
    fs_make_folder(s_art_dir); // an existing folder is fine
    s_art_files.n = 0;
    g_art_opts[0] = tr(S_NONE);
    g_art_n = 1;
    static const char *const exts[] = {".png", ".jpg", ".jpeg", ".bmp", nullptr};
    fs_list_ext(s_art_dir, exts, art_add, nullptr);
    for (int k = g_art_n; k < 33; k++) g_art_opts[k] = NULL;
    lg("artwork: %d immagini in %s", s_art_files.n, s_art_dir);
}

static int file_read_at(void *ctx, uint32_t off, uint8_t *buf, int n) {
    HANDLE f = (HANDLE)ctx;
    LARGE_INTEGER at;
    at.QuadPart = off;
    DWORD got = 0;
    if (!SetFilePointerEx(f, at, NULL, FILE_BEGIN) || !ReadFile(f, buf, (DWORD)n, &got, NULL)) return 0;
    return (int)got;
}

// 1 when the file's own header states a size within the limits; a header that states none is
// refused too. (Some decoders decode the whole picture as soon as they open it; this keeps a
// 30,000 x 30,000 file from costing that.)
static int header_ok(const wchar_t *path) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return 0;
    uint32_t w = 0, h = 0;
    int known = art_peek_size(file_read_at, f, &w, &h);
    CloseHandle(f);
    return known && art_size_ok(w, h);
}

// The picture of path as w x h RGBA rows of 4 * w bytes (malloc'd), or none. The size is
// checked on the decoded frame before the converter or any pixel buffer exists, so that a huge
// picture costs no more than its header.
static uint8_t *decode(const wchar_t *path, UINT *w, UINT *h) {
    static int com;
    if (!com) {
        CoInitializeEx(NULL, COINIT_MULTITHREADED); // an apartment set up already is fine too
        com = 1;
    }
    IWICImagingFactory *f = NULL;
    IWICBitmapDecoder *dec = NULL;
    IWICBitmapFrameDecode *fr = NULL;
    IWICFormatConverter *cv = NULL;
    uint8_t *px = NULL;
    if (!header_ok(path)) return NULL;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                (void **)&f)))
        goto out;
    if (FAILED(f->CreateDecoderFromFilename(path, NULL, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &dec)))
        goto out;
    if (FAILED(dec->GetFrame(0, &fr)) || FAILED(fr->GetSize(w, h)) || !art_size_ok(*w, *h)) goto out;
    if (FAILED(f->CreateFormatConverter(&cv)) ||
        FAILED(cv->Initialize(fr, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, NULL, 0.0,
                              WICBitmapPaletteTypeCustom)))
        goto out;
    {
        UINT cw = 0, ch = 0;
        if (FAILED(cv->GetSize(&cw, &ch)) || cw != *w || ch != *h) goto out;
        size_t bytes = (size_t)*w * *h * 4;
        px = (uint8_t *)malloc(bytes);
        if (px && FAILED(cv->CopyPixels(NULL, *w * 4, (UINT)bytes, px))) {
            free(px);
            px = NULL;
        }
    }
out:
    release(cv), release(fr), release(dec), release(f);
    return px;
}

void art_load(void) {
    release(g_s_art), release(s_t_art);
    g_d3d_art_w = g_d3d_art_h = 0;
    g_d3d_art_alpha = 0;
    if (!d3d_active() || !g_dev || g_art_sel < 1 || g_art_sel >= g_art_n || !g_art_opts[g_art_sel]) return;
    const char *name = g_art_opts[g_art_sel];
    char path[600];
    snprintf(path, sizeof path, "%s\\%s", s_art_dir, name);
    wchar_t wpath[600];
    UINT w = 0, h = 0;
    uint8_t *px = NULL;
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wpath, 600)) px = decode(wpath, &w, &h);
    if (px) {
        int alpha = art_has_alpha(px, (size_t)w * h);
        D3D11_TEXTURE2D_DESC td = {};
        td.Width = w;
        td.Height = h;
        td.MipLevels = 1;
        td.ArraySize = 1;
        td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        td.SampleDesc.Count = 1;
        td.Usage = D3D11_USAGE_IMMUTABLE;
        td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        D3D11_SUBRESOURCE_DATA init = {px, w * 4, 0};
        if (SUCCEEDED(g_dev->CreateTexture2D(&td, &init, &s_t_art)) &&
            FAILED(g_dev->CreateShaderResourceView(s_t_art, NULL, &g_s_art)))
            g_s_art = NULL;
        if (g_s_art) {
            g_d3d_art_alpha = alpha;
            g_d3d_art_w = (int)w, g_d3d_art_h = (int)h;
            lg("artwork: %s (%ux%u, %s)", name, w, h,
               alpha ? "cornice trasparente: sopra il gioco" : "opaca: ai lati");
        } else {
            release(s_t_art);
        }
    }
    if (!g_s_art) lg("artwork: impossibile caricare %s", path);
    free(px);
}

void art_start(void) {
    art_load();
    // A saved choice that cannot be shown is dropped, so the menu says "None" and the next save
    // keeps the configuration true. (A choice made in the menu stays, so that Left and Right
    // can step past a broken file.)
    if (!g_s_art && d3d_active()) g_art_sel = 0;
}

void art_frame(void) {
    if (!s_t_art) return;
    ID3D11Device *d = NULL;
    s_t_art->GetDevice(&d);
    if (d) d->Release();
    if (d != g_dev) art_load(); // the device was lost and made again
}

void art_init(void) {
    g_art_scan = art_scan;
}
