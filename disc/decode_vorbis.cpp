// Ogg Vorbis files through stb_vorbis (Debian's libstb-dev header, its implementation compiled
// here), decoded from the whole file in memory; what decodes before a damaged page is kept, as
// stb_vorbis gives it.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "disc/decode_impl.h"
#include "fsys/fsys.h"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_vorbis.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#include "base/bytes.h"

// Ogg files larger than this are refused rather than read whole (about 9 hours at 128 kbit/s);
// it also keeps every size stb_vorbis computes from the comment header within an int.
static const size_t VORBIS_MAX_FILE = (size_t)1 << 29;

// Reassembles the first two packets of the file's first logical stream (Ogg pages: "OggS",
// version, type, granule position, serial number, sequence number, CRC, segment count, segment
// sizes, then the segments; a size below 255 ends a packet). 1 and the second packet, the
// comment header, in *second; 0 when the file ends or breaks off before it.
static int ogg_second_packet(const uint8_t *d, size_t n, std::vector<uint8_t> *second) {
    std::vector<uint8_t> packet;
    int done = 0;
    uint32_t serial = 0;
    for (size_t pos = 0; pos + 27 <= n;) {
        const uint8_t *pg = d + pos;
        if (memcmp(pg, "OggS", 4) != 0) return 0;
        const size_t nsegs = pg[26];
        if (pos + 27 + nsegs > n) return 0;
        if (pos == 0) serial = le32(pg + 14);
        size_t body = pos + 27 + nsegs, total = 0;
        for (size_t i = 0; i < nsegs; i++) total += pg[27 + i];
        if (body + total > n) return 0;
        if (le32(pg + 14) == serial) {
            for (size_t i = 0; i < nsegs; i++) {
                const size_t len = pg[27 + i];
                if (done == 1) packet.insert(packet.end(), d + body, d + body + len);
                body += len;
                if (len < 255 && ++done == 2) {
                    second->swap(packet);
                    return 1;
                }
            }
        }
        pos += 27 + nsegs + total;
    }
    return 0;
}

// stb_vorbis trusts the comment header's counts and lengths: a count or length beyond the
// packet makes it allocate a wrapped size, write past it, or free pointers it never set when
// an allocation fails. A header whose every length stays inside its packet is let through.
static int vorbis_comments_sane(const uint8_t *d, size_t n) {
    std::vector<uint8_t> p;
    if (!ogg_second_packet(d, n, &p)) return 0;
    if (p.size() < 7 || p[0] != 3 || memcmp(&p[1], "vorbis", 6) != 0) return 0;
    size_t off = 7;
    auto take = [&](size_t k) { return p.size() - off >= k ? (off += k, 1) : 0; };
    if (!take(4)) return 0;
    if (!take(le32(&p[off - 4]))) return 0; // vendor string
    if (!take(4)) return 0;
    const uint32_t count = le32(&p[off - 4]);
    if (count > (p.size() - off) / 4) return 0;
    for (uint32_t i = 0; i < count; i++)
        if (!take(4) || !take(le32(&p[off - 4]))) return 0;
    return take(1); // the framing byte
}

int decode_vorbis(const char *path, PcmAudio *out) {
    size_t size = 0;
    uint8_t *data = fs_read_all(path, VORBIS_MAX_FILE, &size);
    if (!data) return 0;
    int err = 0, ok = 0;
    stb_vorbis *v =
        vorbis_comments_sane(data, size) ? stb_vorbis_open_memory(data, (int)size, &err, nullptr) : nullptr;
    if (v) {
        stb_vorbis_info info = stb_vorbis_get_info(v);
        PcmSink s;
        pcm_sink_init(&s, info.channels > 0 ? (uint32_t)info.channels : 0,
                      stb_vorbis_stream_length_in_samples(v));
        // Decoded through a small buffer and appended, so the sink grows only for real frames.
        const int chunk = 4096;
        int16_t *tmp =
            info.channels > 0 ? (int16_t *)malloc(sizeof(int16_t) * chunk * info.channels) : nullptr;
        if (!tmp) s.failed = 1;
        int got;
        while (tmp && (got = stb_vorbis_get_samples_short_interleaved(v, info.channels, tmp,
                                                                      chunk * info.channels)) > 0)
            if (!pcm_sink_append(&s, tmp, (uint64_t)got)) break;
        free(tmp);
        ok = pcm_sink_finish(&s, info.sample_rate, out);
        stb_vorbis_close(v);
    }
    free(data);
    return ok;
}
