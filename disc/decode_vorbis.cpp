// Ogg Vorbis files through stb_vorbis (Debian's libstb-dev header, its implementation compiled
// here), decoded from the whole file in memory; what decodes before a damaged page is kept, as
// stb_vorbis gives it.
#include <stdlib.h>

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

// Ogg files larger than this are refused rather than read whole (about 20 hours at 128 kbit/s).
static const size_t VORBIS_MAX_FILE = (size_t)1 << 30;

int decode_vorbis(const char *path, PcmAudio *out) {
    size_t size = 0;
    uint8_t *data = fs_read_all(path, VORBIS_MAX_FILE, &size);
    if (!data) return 0;
    int err = 0, ok = 0;
    stb_vorbis *v = size <= 0x7fffffff ? stb_vorbis_open_memory(data, (int)size, &err, nullptr) : nullptr;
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
