// ZIP archives held in memory, also behind an executable stub (self-extracting files): finds the
// end record, corrects the offsets by the bytes placed before the archive, and unpacks the
// stored and deflated members named ".rtp", ".zip" or ".exe" (zlib's raw inflate).
#include "patch/patch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <zlib.h>
#include "base/bytes.h"
#include "base/text.h"
#include "fsys/fsys.h"

// 1 when the name is longer than 3 characters and ends in ext, ignoring case.
int rtp_ends_with(const char *name, const char *ext) {
    size_t n = strlen(name), k = strlen(ext);
    return n > 3 && n >= k && text_ieq(name + n - k, ext);
}

// Raw deflate into exactly usize bytes; 1 on success.
static int inflate_exact(const uint8_t *src, uint32_t csize, uint8_t *dst, uint32_t usize) {
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return 0;
    z.next_in = (Bytef *)src;
    z.avail_in = csize;
    z.next_out = dst;
    z.avail_out = usize;
    int r = inflate(&z, Z_FINISH);
    int ok = r == Z_STREAM_END && z.total_out == usize;
    inflateEnd(&z);
    return ok;
}

// What one archive, with the archives inside it, may cost: the bytes unpacked so far against
// ZIP_MAX_UNPACKED, and whether the limit was met (nothing more is unpacked then).
static uint64_t s_unpacked;
static int s_over;

void zip_budget_reset(void) {
    s_unpacked = 0;
    s_over = 0;
}

int zip_budget_take(const char *arch, uint64_t n) {
    if (s_over) return 0;
    if (n > ZIP_MAX_UNPACKED - s_unpacked) {
        s_over = 1;
        lg("patch: %s: archive refused (more than %u MB unpacked)", arch, (unsigned)(ZIP_MAX_UNPACKED >> 20));
        return 0;
    }
    s_unpacked += n;
    return 1;
}

// Unpacks one member whose central record is at rec; passes it over when anything does not fit.
static void member(const char *arch, const uint8_t *data, uint32_t size, const uint8_t *rec,
                   const char *mname, uint32_t shift, int depth) {
    uint32_t method = le16(rec + 10), csize = le32(rec + 20), usize = le32(rec + 24);
    uint64_t lho = (uint64_t)le32(rec + 42) + shift;
    if (lho + 30 > size || le32(data + lho) != 0x04034B50) return;
    if (usize > RTP_SIZE_LIMIT) return;
    uint64_t at = lho + 30 + le16(data + lho + 26) + le16(data + lho + 28);
    if (at > size || csize > size - at) return;
    char full[260];
    snprintf(full, sizeof full, "%s > %s", arch, mname);
    if (!fs_name_safe(mname)) {
        lg("patch: %s: unsafe name, passed over", full);
        return;
    }
    if (!zip_budget_take(arch, usize)) return;
    uint8_t *out = (uint8_t *)malloc((size_t)usize + 1);
    if (!out) return;
    int ok = 0;
    if (method == 0) {
        ok = csize == usize;
        if (ok) memcpy(out, data + at, usize);
    } else if (method == 8) {
        ok = inflate_exact(data + at, csize, out, usize);
    }
    if (!ok) {
        lg("patch: %s > %s: cannot unpack (method %u)", arch, mname, (unsigned)method);
        free(out);
        return;
    }
    if (rtp_ends_with(mname, ".rtp")) {
        rtp_add(full, out, usize);
        return;
    }
    if (depth + 1 <= 3 && usize > 21) zip_scan(full, out, usize, depth + 1);
    free(out);
}

// Where a member's bytes lie: from its local header to the end of its packed data.
struct Span {
    uint64_t from, to;
};

// The span of the member whose central record is at rec, or 0 when its local header is not there.
static int member_span(const uint8_t *data, uint32_t size, const uint8_t *rec, uint32_t shift, Span *out) {
    uint64_t lho = (uint64_t)le32(rec + 42) + shift;
    if (lho + 30 > size || le32(data + lho) != 0x04034B50) return 0;
    uint64_t at = lho + 30 + le16(data + lho + 26) + le16(data + lho + 28);
    *out = {lho, at + le32(rec + 20)};
    return 1;
}

// Why the central directory of count records from cd makes the archive one to refuse (two records
// of one local header, members that overlap), or none.
static const char *directory_fault(const uint8_t *data, uint32_t size, uint64_t cd, uint32_t count,
                                   uint32_t shift) {
    std::vector<Span> spans;
    for (uint32_t i = 0; i < count; i++) {
        if (cd + 46 > size || le32(data + cd) != 0x02014B50) break;
        const uint8_t *rec = data + cd;
        Span sp;
        if (member_span(data, size, rec, shift, &sp)) spans.push_back(sp);
        cd += 46 + (uint64_t)le16(rec + 28) + le16(rec + 30) + le16(rec + 32);
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.from < b.from; });
    for (size_t i = 1; i < spans.size(); i++) {
        if (spans[i].from == spans[i - 1].from) return "two entries for one member";
        if (spans[i].from < spans[i - 1].to) return "members overlap";
    }
    return nullptr;
}

void zip_scan(const char *name, const uint8_t *data, uint32_t size, int depth) {
    if (!data || size < 22) return;
    int64_t eocd = -1;
    int64_t low = size > 65557 ? (int64_t)size - 65557 : 0;
    for (int64_t i = (int64_t)size - 22; i >= low; i--)
        if (data[i] == 0x50 && data[i + 1] == 0x4B && data[i + 2] == 5 && data[i + 3] == 6) {
            eocd = i;
            break;
        }
    if (eocd < 0) return;
    const uint8_t *e = data + eocd;
    uint32_t count = le16(e + 10), cd_size = le32(e + 12), cd_off = le32(e + 16);
    uint32_t shift = 0;
    uint64_t cd = cd_off;
    if ((uint64_t)eocd >= cd_size && (uint64_t)eocd - cd_size >= cd_off) {
        cd = (uint64_t)eocd - cd_size;
        shift = (uint32_t)(cd - cd_off);
    }
    if (count == 0 || s_over) return;
    if (count > ZIP_MAX_ENTRIES) {
        lg("patch: %s: archive refused (%u entries, at most %u)", name, (unsigned)count,
           (unsigned)ZIP_MAX_ENTRIES);
        return;
    }
    if (const char *why = directory_fault(data, size, cd, count, shift)) {
        lg("patch: %s: archive refused (%s)", name, why);
        return;
    }
    for (uint32_t i = 0; i < count && !s_over; i++) {
        if (cd + 46 > size || le32(data + cd) != 0x02014B50) return;
        const uint8_t *rec = data + cd;
        uint32_t nl = le16(rec + 28), xl = le16(rec + 30), cl = le16(rec + 32);
        if (cd + 46 + nl > size) return;
        char mname[260];
        uint32_t k = nl < 259 ? nl : 259;
        memcpy(mname, rec + 46, k);
        mname[k] = 0;
        if (strlen(mname) == k &&
            (rtp_ends_with(mname, ".rtp") || rtp_ends_with(mname, ".zip") || rtp_ends_with(mname, ".exe")))
            member(name, data, size, rec, mname, shift, depth);
        cd += 46 + (uint64_t)nl + xl + cl;
    }
}
