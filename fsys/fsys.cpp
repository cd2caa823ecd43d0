// File layer, the part both platform sides share: the name order of listings and the listings
// themselves, the readers built on fs_open/fs_read, and the writes built on the sides' steps
// (temporary name, create, write, flush, close, rename).
#include "fsys/fsys.h"
#include "fsys/fsys_side.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

int fs_name_less(const char *a, const char *b) {
    for (size_t i = 0;; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y;
        if (!x) break;
    }
    // Equal but for case: byte order, so the listing never depends on the file system's order.
    return strcmp(a, b) < 0;
}

// ---- listings

namespace {

int is_sep(char c) {
    return c == '\\' || c == '/';
}

// The folder as fs_side_entries takes it: empty, or ending in a separator ("\\" is read as "/" on
// the POSIX side).
std::string folder_with_sep(const char *folder) {
    std::string dir(folder ? folder : "");
    if (!dir.empty() && !is_sep(dir.back())) dir += '\\';
    return dir;
}

// The entries of the folder in the order of fs_name_less; 0 when it cannot be read.
int sorted_entries(const char *folder, std::vector<FsEntry> *out) {
    if (!fs_side_entries(folder_with_sep(folder), out)) return 0;
    std::sort(out->begin(), out->end(), [](const FsEntry &a, const FsEntry &b) {
        return fs_name_less(a.name.c_str(), b.name.c_str()) != 0;
    });
    return 1;
}

} // namespace

int fs_list(const char *folder, const char *prefix, void (*fn)(const char *, void *), void *ctx) {
    std::vector<FsEntry> all;
    if (!sorted_entries(folder, &all)) return 0;
    size_t plen = prefix ? strlen(prefix) : 0;
    int n = 0;
    for (const FsEntry &e : all) {
        if (e.kind == FS_NONE || e.kind == FS_FOLDER) continue;
        if (plen && strncmp(e.name.c_str(), prefix, plen) != 0) continue;
        fn(e.name.c_str(), ctx);
        n++;
    }
    return n;
}

// 1 when the name's extension, from its last ".", is ext (ASCII case ignored).
static int has_ext(const std::string &name, const char *ext) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != strlen(ext)) return 0;
    for (size_t i = dot; i < name.size(); i++) {
        unsigned char x = (unsigned char)name[i], y = (unsigned char)ext[i - dot];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return 0;
    }
    return 1;
}

int fs_list_ext(const char *folder, const char *const *exts, void (*fn)(const char *, void *), void *ctx) {
    std::vector<FsEntry> all;
    if (!exts || !sorted_entries(folder, &all)) return 0;
    int n = 0;
    for (; *exts; exts++)
        for (const FsEntry &e : all) {
            if (e.kind == FS_NONE || e.kind == FS_FOLDER || !has_ext(e.name, *exts)) continue;
            fn(e.name.c_str(), ctx);
            n++;
        }
    return n;
}

int fs_list_all(const char *folder, void (*fn)(const char *, int, void *), void *ctx) {
    std::vector<FsEntry> all;
    if (!sorted_entries(folder, &all)) return 0;
    for (const FsEntry &e : all) fn(e.name.c_str(), e.kind == FS_FOLDER, ctx);
    return 1;
}

// ---- reading

size_t fs_read_at(const char *path, uint64_t offset, void *buf, size_t n) {
    FsFile *f = fs_open(path);
    if (!f) return 0;
    size_t got = fs_read(f, offset, buf, n);
    fs_close(f);
    return got;
}

uint8_t *fs_read_all(const char *path, size_t max_size, size_t *size) {
    uint64_t sz = 0;
    if (!fs_size(path, &sz) || sz > max_size) return nullptr;
    FsFile *f = fs_open(path);
    if (!f) return nullptr;
    uint8_t *buf = (uint8_t *)malloc((size_t)sz + 1);
    if (!buf) {
        fs_close(f);
        return nullptr;
    }
    size_t got = fs_read(f, 0, buf, (size_t)sz);
    fs_close(f);
    if (got != sz) {
        free(buf);
        return nullptr;
    }
    buf[got] = 0;
    *size = got;
    return buf;
}

int fs_join_utf8(const char *folder, const char *name, char *out, size_t out_size) {
    std::vector<uint16_t> w;
    const unsigned char *s = (const unsigned char *)(name ? name : "");
    while (*s) {
        uint32_t c = *s, need = 0;
        if (c < 0x80)
            need = 0;
        else if ((c & 0xE0) == 0xC0)
            need = 1, c &= 0x1F;
        else if ((c & 0xF0) == 0xE0)
            need = 2, c &= 0x0F;
        else if ((c & 0xF8) == 0xF0)
            need = 3, c &= 0x07;
        else
            need = 9; // not a lead byte
        s++;
        uint32_t k = 0;
        for (; need != 9 && k < need && (*s & 0xC0) == 0x80; k++, s++) c = c << 6 | (*s & 0x3F);
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (need == 9 || k < need || c < least[need] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            c = 0xFFFD;
        if (c >= 0x10000) {
            w.push_back((uint16_t)(0xD800 + ((c - 0x10000) >> 10)));
            w.push_back((uint16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            w.push_back((uint16_t)c);
        }
    }
    return fs_join_utf16(folder, w.data(), w.size(), out, out_size);
}

size_t fs_utf8_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = '?';
        }
        char b[4];
        size_t k;
        if (c < 0x80) {
            b[0] = (char)c;
            k = 1;
        } else if (c < 0x800) {
            b[0] = (char)(0xC0 | (c >> 6));
            b[1] = (char)(0x80 | (c & 0x3F));
            k = 2;
        } else if (c < 0x10000) {
            b[0] = (char)(0xE0 | (c >> 12));
            b[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            b[2] = (char)(0x80 | (c & 0x3F));
            k = 3;
        } else {
            b[0] = (char)(0xF0 | (c >> 18));
            b[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            b[2] = (char)(0x80 | ((c >> 6) & 0x3F));
            b[3] = (char)(0x80 | (c & 0x3F));
            k = 4;
        }
        if (len + k > out_size - 1) break;
        memcpy(out + len, b, k);
        len += k;
    }
    out[len] = 0;
    return len;
}

// ---- folders

int fs_make_folders(const char *path) {
    if (!path || !*path) return 0;
    std::string s(path);
    // Every shorter path that ends before a separator; those that exist, or cannot exist (a drive
    // or share name), fail harmlessly.
    for (size_t i = 1; i < s.size(); i++)
        if (is_sep(s[i]) && !is_sep(s[i - 1])) fs_make_folder(s.substr(0, i).c_str());
    return fs_make_folder(path);
}

int fs_make_parents(const char *path) {
    if (!path) return 0;
    size_t cut = 0;
    for (size_t i = 0; path[i]; i++)
        if (is_sep(path[i])) cut = i;
    if (!cut) return 1; // a bare name, or one just below the root
    return fs_make_folders(std::string(path, cut).c_str());
}

// ---- whole files

int fs_temp_name(const char *path, const char *suffix, char *out, size_t out_size) {
    if (!path || !*path || !out || !out_size) return 0;
    size_t a = strlen(path), b = suffix ? strlen(suffix) : 0;
    if (a + b >= out_size) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, path, a);
    memcpy(out + a, suffix ? suffix : "", b);
    out[a + b] = 0;
    return 1;
}

// Flushes (when asked), closes and renames the temporary file over the path; removes it when a
// step fails.
static int finish_write(FsOut *f, int ok, int flush, const char *tmp, const char *path) {
    if (ok && flush) ok = fs_flush(f);
    if (!fs_close_out(f)) ok = 0;
    if (ok) ok = fs_rename_over(tmp, path);
    if (!ok) fs_remove(tmp);
    return ok;
}

int fs_write_temp(const char *path, const void *data, size_t n, const FsWriteOpts *how) {
    char tmp[FS_PATH_MAX];
    if (!how || !fs_temp_name(path, how->temp_suffix, tmp, sizeof tmp)) return 0;
    if (how->make_parents) fs_make_parents(path);
    FsOut *f = fs_create(tmp);
    if (!f) return 0;
    int ok = n == 0 || fs_write_at(f, 0, data, n);
    if (ok && how->flush) ok = fs_flush(f);
    if (!fs_close_out(f)) ok = 0;
    if (!ok) fs_remove(tmp);
    return ok;
}

int fs_write_file(const char *path, const void *data, size_t n, const FsWriteOpts *how) {
    char tmp[FS_PATH_MAX];
    if (!how || !fs_temp_name(path, how->temp_suffix, tmp, sizeof tmp)) return 0;
    if (!fs_write_temp(path, data, n, how)) return 0;
    if (fs_rename_over(tmp, path)) return 1;
    fs_remove(tmp);
    return 0;
}

// ---- streams

namespace {
constexpr size_t k_stream_buffer = 1u << 16;
} // namespace

struct FsStream {
    FsOut *f;
    std::string path, tmp;
    int flush;
    std::vector<uint8_t> buf; // appended bytes not yet written, at offset `end`
    uint64_t end;             // bytes of the file written so far
    int ok;
};

// Writes the gathered appends to the file.
static int stream_drain(FsStream *s) {
    if (s->ok && !s->buf.empty()) {
        s->ok = fs_write_at(s->f, s->end, s->buf.data(), s->buf.size());
        s->end += s->buf.size();
    }
    s->buf.clear();
    return s->ok;
}

FsStream *fs_stream_open(const char *path, const FsWriteOpts *how) {
    char tmp[FS_PATH_MAX];
    if (!how || !fs_temp_name(path, how->temp_suffix, tmp, sizeof tmp)) return nullptr;
    if (how->make_parents) fs_make_parents(path);
    FsOut *f = fs_create(tmp);
    if (!f) return nullptr;
    FsStream *s = new FsStream{f, path, tmp, how->flush, {}, 0, 1};
    s->buf.reserve(k_stream_buffer);
    return s;
}

int fs_stream_append(FsStream *s, const void *data, size_t n) {
    if (!s || !s->ok) return 0;
    if (s->buf.size() + n > k_stream_buffer && !stream_drain(s)) return 0;
    if (n >= k_stream_buffer) {
        s->ok = fs_write_at(s->f, s->end, data, n);
        s->end += n;
        return s->ok;
    }
    const uint8_t *p = (const uint8_t *)data;
    s->buf.insert(s->buf.end(), p, p + n);
    return 1;
}

int fs_stream_write_at(FsStream *s, uint64_t offset, const void *data, size_t n) {
    if (!s || !stream_drain(s)) return 0;
    s->ok = fs_write_at(s->f, offset, data, n);
    if (s->ok && offset + n > s->end) s->end = offset + n;
    return s->ok;
}

int fs_stream_commit(FsStream *s) {
    if (!s) return 0;
    int ok = finish_write(s->f, stream_drain(s), s->flush, s->tmp.c_str(), s->path.c_str());
    delete s;
    return ok;
}

void fs_stream_abort(FsStream *s) {
    if (!s) return;
    fs_close_out(s->f);
    fs_remove(s->tmp.c_str());
    delete s;
}

// ---- copies

namespace {
constexpr size_t k_copy_piece = 1u << 20;
} // namespace

int fs_copy_file(const char *from, const char *to, const FsWriteOpts *how) {
    uint64_t size = 0;
    if (!fs_size(from, &size)) return 0;
    FsFile *in = fs_open(from);
    if (!in) return 0;
    FsStream *out = fs_stream_open(to, how);
    std::vector<uint8_t> piece(k_copy_piece);
    int ok = out != nullptr;
    for (uint64_t at = 0; ok && at < size;) {
        size_t want = (size_t)std::min<uint64_t>(k_copy_piece, size - at);
        size_t got = fs_read(in, at, piece.data(), want);
        ok = got == want && fs_stream_write_at(out, at, piece.data(), got);
        at += got;
    }
    fs_close(in);
    if (!out) return 0;
    if (!ok) {
        fs_stream_abort(out);
        return 0;
    }
    return fs_stream_commit(out);
}
