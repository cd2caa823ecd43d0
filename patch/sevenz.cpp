// 7z archives held in memory, through the 7-Zip C SDK: an in-memory stream over the buffer, the
// ordinary allocator (nothing above the 64 MiB limit), and every member whose name ends in one of
// the wanted extensions handed to a callback as a copy.
#include "patch/patch.h"

#include <stdlib.h>
#include <string.h>

extern "C" {
#include "7z.h"
#include "7zAlloc.h"
#include "7zCrc.h"
#include "7zTypes.h"
}

namespace {

// A seekable stream over the archive's bytes; a seek past the end is an error.
struct MemStream {
    ISeekInStream vt;
    const uint8_t *data;
    size_t size, pos;
};

SRes mem_read(ISeekInStreamPtr p, void *buf, size_t *size) {
    MemStream *m = (MemStream *)(void *)p;
    size_t n = m->size - m->pos;
    if (*size < n) n = *size;
    if (n) memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    *size = n;
    return SZ_OK;
}

SRes mem_seek(ISeekInStreamPtr p, Int64 *pos, ESzSeek origin) {
    MemStream *m = (MemStream *)(void *)p;
    Int64 at = *pos;
    if (origin == SZ_SEEK_CUR)
        at += (Int64)m->pos;
    else if (origin == SZ_SEEK_END)
        at += (Int64)m->size;
    if (at < 0 || (UInt64)at > m->size) return SZ_ERROR_READ;
    m->pos = (size_t)at;
    *pos = at;
    return SZ_OK;
}

void *sz_alloc(ISzAllocPtr, size_t size) {
    // A forged header must not make us ask for gigabytes.
    if (size == 0 || size > RTP_SIZE_LIMIT) return nullptr;
    return malloc(size);
}

void sz_free(ISzAllocPtr, void *address) {
    free(address);
}

static const ISzAlloc k_alloc = {sz_alloc, sz_free};

int ends_with_any(const char *name, const char *const *ext) {
    for (; *ext; ext++)
        if (rtp_ends_with(name, *ext)) return 1;
    return 0;
}

} // namespace

int unpack7z(const uint8_t *data, size_t size, const char *const *ext,
             void (*fn)(const char *arch, const char *member, uint8_t *data, uint32_t size),
             const char *name) {
    static int crc_ready;
    if (!crc_ready) {
        CrcGenerateTable();
        crc_ready = 1;
    }
    MemStream ms = {};
    ms.vt.Read = mem_read;
    ms.vt.Seek = mem_seek;
    ms.data = data;
    ms.size = size;
    CLookToRead2 look = {};
    LookToRead2_CreateVTable(&look, 0);
    look.buf = (Byte *)malloc(1 << 16);
    if (!look.buf) return -1;
    look.bufSize = 1 << 16;
    look.realStream = &ms.vt;
    LookToRead2_INIT(&look);

    CSzArEx db;
    SzArEx_Init(&db);
    if (SzArEx_Open(&db, &look.vt, &k_alloc, &k_alloc) != SZ_OK) {
        SzArEx_Free(&db, &k_alloc);
        free(look.buf);
        return -1;
    }
    int count = 0;
    UInt32 block = 0xFFFFFFFF;
    Byte *cache = nullptr;
    size_t cache_size = 0;
    uint16_t wname[512];
    for (UInt32 i = 0; i < db.NumFiles; i++) {
        if (SzArEx_IsDir(&db, i)) continue;
        size_t len = SzArEx_GetFileNameUtf16(&db, i, nullptr);
        if (len == 0 || len > 512) continue; // counts the terminator: at most 511 characters
        SzArEx_GetFileNameUtf16(&db, i, wname);
        // Every character at or above 128 becomes "_" (a surrogate pair is one character).
        char mname[512];
        size_t n = 0;
        for (size_t k = 0; k + 1 < len; k++) {
            uint16_t c = wname[k];
            if (c >= 0xD800 && c < 0xDC00 && k + 2 < len && wname[k + 1] >= 0xDC00 && wname[k + 1] < 0xE000)
                k++;
            mname[n++] = c >= 128 ? '_' : (char)c;
        }
        mname[n] = 0;
        if (strlen(mname) != n || !ends_with_any(mname, ext)) continue;
        if (SzArEx_GetFileSize(&db, i) > RTP_SIZE_LIMIT) continue;
        // The SDK unpacks the member's whole block unless that is the one it holds: the block's
        // size goes to the budget before it does. A block above RTP_SIZE_LIMIT is never unpacked
        // (sz_alloc refuses it).
        UInt32 folder = db.FileToFolder[i];
        if (folder != (UInt32)-1 && (!cache || folder != block)) {
            UInt64 unpacked = SzAr_GetFolderUnpackSize(&db.db, folder);
            if (unpacked > RTP_SIZE_LIMIT) continue;
            if (!zip_budget_take(name, unpacked)) break;
        }
        size_t offset = 0, got = 0;
        if (SzArEx_Extract(&db, &look.vt, i, &block, &cache, &cache_size, &offset, &got, &k_alloc,
                           &k_alloc) != SZ_OK)
            continue;
        uint8_t *copy = (uint8_t *)malloc(got + 1);
        if (!copy) continue;
        if (got) memcpy(copy, cache + offset, got);
        fn(name, mname, copy, (uint32_t)got);
        count++;
    }
    sz_free(&k_alloc, cache);
    SzArEx_Free(&db, &k_alloc);
    free(look.buf);
    return count;
}
