// Loading the game executable: identification by size and CRC-32, mapping at its preferred
// base (or wherever Windows allows), section copy and base relocation.
#include "loader/loader_win32.h"
#include "machine/machine_win32.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "base/bytes.h"

// Header fields we rely on, read from the file and checked against its size so that a
// truncated or damaged file is refused instead of read out of bounds.
struct PeInfo {
    uint32_t pe_off, nsect, sect_off, opt_size;
    uint32_t image_base, size_of_image, size_of_headers, entry_rva;
    uint32_t imp_rva, imp_size, rel_rva, rel_size;
};

static int pe_parse(const uint8_t *f, uint32_t n, PeInfo *pi) {
    if (n < 0x40) return 0;
    pi->pe_off = le32(f + 0x3C);
    if (pi->pe_off > n - 4 || memcmp(f + pi->pe_off, "PE\0\0", 4) != 0) return 0;
    return 1;
}

// The rest of the header, only for files that already passed identification.
static int pe_layout(const uint8_t *f, uint32_t n, PeInfo *pi) {
    uint32_t fh = pi->pe_off + 4;
    if (n < 24 || fh > n - 20) return 0;
    pi->nsect = le16(f + fh + 2);
    pi->opt_size = le16(f + fh + 16);
    uint32_t oh = fh + 20;
    if (pi->opt_size < 96 + 8 * 6 || oh > n || pi->opt_size > n - oh) return 0;
    pi->entry_rva = le32(f + oh + 16);
    pi->image_base = le32(f + oh + 28);
    pi->size_of_image = le32(f + oh + 56);
    pi->size_of_headers = le32(f + oh + 60);
    uint32_t ndirs = le32(f + oh + 92);
    pi->imp_rva = ndirs > 1 ? le32(f + oh + 96 + 8) : 0;
    pi->imp_size = ndirs > 1 ? le32(f + oh + 96 + 12) : 0;
    pi->rel_rva = ndirs > 5 ? le32(f + oh + 96 + 40) : 0;
    pi->rel_size = ndirs > 5 ? le32(f + oh + 96 + 44) : 0;
    pi->sect_off = oh + pi->opt_size;
    if (pi->size_of_image == 0 || pi->size_of_image > 0x40000000u) return 0;
    if (pi->size_of_headers > n || pi->size_of_headers > pi->size_of_image) return 0;
    if (pi->sect_off > n || (uint64_t)pi->nsect * 40 > n - pi->sect_off) return 0;
    if (pi->entry_rva >= pi->size_of_image) return 0;
    for (uint32_t i = 0; i < pi->nsect; i++) {
        const uint8_t *s = f + pi->sect_off + 40 * i;
        if (le32(s + 12) > pi->size_of_image) return 0;
    }
    if (pi->rel_rva && (pi->rel_rva > pi->size_of_image || pi->rel_size > pi->size_of_image - pi->rel_rva))
        return 0;
    if (pi->imp_rva && pi->imp_rva >= pi->size_of_image) return 0;
    return 1;
}

int relocate(uint8_t *base, uint32_t size, uint32_t image_base, uint32_t rel_rva, uint32_t rel_size) {
    uint32_t delta = (uint32_t)(uintptr_t)base - image_base;
    int count = 0;
    if (delta != 0 && rel_rva != 0) {
        uint8_t *p = base + rel_rva, *end = base + rel_rva + rel_size;
        while (p + 8 <= end) {
            uint32_t page = le32(p), bsize = le32(p + 4);
            if (bsize == 0) break;
            uint32_t entries = bsize >= 8 ? (bsize - 8) / 2 : 0;
            for (uint32_t i = 0; i < entries && p + 8 + 2 * i + 2 <= end; i++) {
                uint16_t e = le16(p + 8 + 2 * i);
                if ((e >> 12) != 3) continue;
                uint32_t at = page + (e & 0xFFF);
                if (at > size - 4) continue; // never write outside the mapping
                uint32_t v = le32(base + at) + delta;
                memcpy(base + at, &v, 4);
                count++;
            }
            if (bsize < 8) break;
            p += bsize;
        }
    }
    lg("rilocazioni applicate: %d (delta 0x%x)", count, delta);
    return count;
}

// What the start-up keeps of the game file between loading it and resolving its imports, on
// the start-up thread.
static uint8_t *s_file; // the file's bytes until the imports are resolved
static uint32_t s_entry_rva, s_imp_rva;
static long s_unknown_size; // size and CRC of a refused executable
static uint32_t s_unknown_crc;

uint32_t image_entry_rva(void) {
    return s_entry_rva;
}

uint32_t image_import_rva(void) {
    return s_imp_rva;
}

void image_unknown(long *size, uint32_t *crc) {
    *size = s_unknown_size;
    *crc = s_unknown_crc;
}

int image_load(const char *path) {
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        lg("impossibile aprire %s", path);
        return IMG_FAIL;
    }
    fseek(fp, 0, SEEK_END);
    long n = ftell(fp);
    fseek(fp, 0, SEEK_SET);
    uint8_t *f = (uint8_t *)malloc(n > 0 ? (size_t)n : 1);
    if (!f || n < 0 || fread(f, 1, (size_t)n, fp) != (size_t)n) {
        fclose(fp);
        free(f);
        lg("impossibile aprire %s", path);
        return IMG_FAIL;
    }
    fclose(fp);
    PeInfo pi{};
    if (!pe_parse(f, (uint32_t)n, &pi)) {
        lg("not a PE file");
        free(f);
        return IMG_FAIL;
    }
    uint32_t crc = crc32_buf(f, (size_t)n);
    V = profile_find((uint32_t)n, crc);
    if (!V) {
        lg("unknown ZANDORAX.EXE: %ld bytes, CRC32 %08x", n, crc);
        s_unknown_size = n;
        s_unknown_crc = crc;
        free(f);
        return IMG_UNKNOWN;
    }
    lg("game version: %s", V->version_name);
    if (!pe_layout(f, (uint32_t)n, &pi)) {
        // A known size and CRC with broken headers cannot happen with the real builds.
        lg("not a PE file");
        V = NULL;
        free(f);
        return IMG_FAIL;
    }
    uint8_t *b = (uint8_t *)VirtualAlloc((void *)(uintptr_t)GAME_BASE, pi.size_of_image,
                                         MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    if (!b)
        b = (uint8_t *)VirtualAlloc(NULL, pi.size_of_image, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    if (!b) {
        lg("immagine: impossibile allocare %u byte", pi.size_of_image);
        V = NULL;
        free(f);
        return IMG_FAIL;
    }
    g_base = b;
    g_size = pi.size_of_image;
    lg("immagine: %u byte a %p (originale 0x%x), entry RVA 0x%lx", g_size, (void *)g_base, GAME_BASE,
       (unsigned long)pi.entry_rva);
    memcpy(b, f, pi.size_of_headers);
    for (uint32_t i = 0; i < pi.nsect; i++) {
        const uint8_t *s = f + pi.sect_off + 40 * i;
        uint32_t vsize = le32(s + 8), va = le32(s + 12), raw = le32(s + 16), ptr = le32(s + 20);
        uint32_t cnt = raw;
        if (ptr >= (uint32_t)n)
            cnt = 0;
        else if ((uint64_t)ptr + raw > (uint64_t)n)
            cnt = (uint32_t)n - ptr;
        if (cnt > g_size - va) cnt = g_size - va; // raw data rounded up past the image's end
        memcpy(b + va, f + ptr, cnt);
        lg("  sezione %-8.8s RVA 0x%06lx vsize 0x%06lx raw 0x%06x", (const char *)s, (unsigned long)va,
           (unsigned long)vsize, cnt);
        // Code is where hot port sites may be rewritten.
        if (le32(s + 36) & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE))
            machine_add_code(b + va, vsize < g_size - va ? vsize : g_size - va);
    }
    relocate(b, g_size, pi.image_base, pi.rel_rva, pi.rel_size);
    s_file = f;
    s_entry_rva = pi.entry_rva;
    s_imp_rva = pi.imp_rva;
    return IMG_OK;
}

void image_release_file(void) {
    free(s_file);
    s_file = NULL;
}
