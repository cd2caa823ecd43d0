// MP3 files through libmpg123 in feed mode: the file is read in chunks through the portable
// file layer and decoded to 16-bit samples at its own rate; the encoder's delay and padding
// are removed as the file's info frame gives them.
#include <mpg123.h>
#include <stdlib.h>

#include "disc/decode_impl.h"
#include "fsys/fsys.h"

#if MPG123_API_VERSION < 46
#error libmpg123 1.29 or later expected (no mpg123_init needed)
#endif

namespace {

// Takes the format the decoder settled on; 0 when it changes within the file. The first frame's
// bit rate and the file size give the length to reserve (exact for constant bit rates).
int take_format(mpg123_handle *mh, PcmSink *s, uint32_t *rate, uint64_t file_size) {
    long r = 0;
    int ch = 0, enc = 0;
    if (mpg123_getformat(mh, &r, &ch, &enc) != MPG123_OK || enc != MPG123_ENC_SIGNED_16 || r <= 0 || ch <= 0)
        return 0;
    if (*rate == 0) {
        *rate = (uint32_t)r;
        mpg123_frameinfo fi;
        uint64_t hint = 0;
        if (mpg123_info(mh, &fi) == MPG123_OK && fi.bitrate > 0)
            hint = file_size * 8 / ((uint64_t)fi.bitrate * 1000) * (uint64_t)r + 2304;
        pcm_sink_init(s, (uint32_t)ch, hint);
        return 1;
    }
    return *rate == (uint32_t)r && s->channels == (uint32_t)ch;
}

} // namespace

int decode_mp3(const char *path, PcmAudio *out) {
    FsFile *f = fs_open(path);
    if (!f) return 0;
    uint64_t size = 0;
    fs_size(path, &size);
    int err = 0;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    PcmSink s = {};
    uint32_t rate = 0;
    int ok = 0, bad = 0;
    if (mh && mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0) == MPG123_OK &&
        mpg123_format_none(mh) == MPG123_OK) {
        const long *rates = nullptr;
        size_t nrates = 0;
        mpg123_rates(&rates, &nrates);
        for (size_t i = 0; i < nrates; i++)
            mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_feed(mh) == MPG123_OK) {
            const size_t in_size = 65536, pcm_size = 32768;
            unsigned char *in = (unsigned char *)malloc(in_size + pcm_size),
                          *pcm = in ? in + in_size : nullptr;
            if (!in) bad = 1;
            uint64_t pos = 0;
            int ended = 0;
            while (!bad) {
                size_t done = 0;
                int r = mpg123_read(mh, pcm, pcm_size, &done);
                if (r == MPG123_NEW_FORMAT) {
                    if (!take_format(mh, &s, &rate, size)) bad = 1;
                    continue;
                }
                if (done) {
                    if (!rate || done % (2 * s.channels) ||
                        !pcm_sink_append(&s, (const int16_t *)pcm, done / (2 * s.channels)))
                        bad = 1;
                    continue;
                }
                if (r == MPG123_NEED_MORE) {
                    if (ended) break;
                    size_t got = fs_read(f, pos, in, in_size);
                    pos += got;
                    if (got < in_size) ended = 1;
                    if (got && mpg123_feed(mh, in, got) != MPG123_OK) bad = 1;
                    continue;
                }
                if (r == MPG123_DONE) break;
                if (r != MPG123_OK) bad = 1;
            }
            free(in);
        }
    }
    if (rate) {
        if (bad) s.failed = 1;
        ok = pcm_sink_finish(&s, rate, out);
    }
    if (mh) mpg123_delete(mh);
    fs_close(f);
    return ok;
}
