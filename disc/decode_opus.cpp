// Ogg Opus files through libopusfile over the portable file layer, decoded at 48,000 Hz (Opus's
// own rate, whatever rate the file's header names as the original).
#include <opusfile.h>
#include <stdlib.h>
#include <string.h>

#include "disc/decode_impl.h"
#include "fsys/fsys.h"

namespace {

struct OpusIo {
    FsFile *f;
    uint64_t size, pos;
};

int opus_io_read(void *u, unsigned char *buf, int n) {
    OpusIo *io = (OpusIo *)u;
    if (n <= 0 || io->pos >= io->size) return 0;
    size_t got = fs_read(io->f, io->pos, buf, (size_t)n);
    io->pos += got;
    return (int)got;
}

int opus_io_seek(void *u, opus_int64 off, int whence) {
    OpusIo *io = (OpusIo *)u;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)io->pos : (int64_t)io->size;
    if (off < 0 && -off > base) return -1;
    io->pos = (uint64_t)(base + off);
    return 0;
}

opus_int64 opus_io_tell(void *u) {
    return (opus_int64)((OpusIo *)u)->pos;
}

} // namespace

int decode_opus(const char *path, PcmAudio *out) {
    OpusIo io = {fs_open(path), 0, 0};
    if (!io.f) return 0;
    int ok = 0, err = 0;
    const OpusFileCallbacks cb = {opus_io_read, opus_io_seek, opus_io_tell, nullptr};
    OggOpusFile *of = fs_size(path, &io.size) ? op_open_callbacks(&io, &cb, nullptr, 0, &err) : nullptr;
    if (of) {
        // Every link of a chained file must keep the first link's channel count.
        const int channels = op_channel_count(of, 0);
        const ogg_int64_t total = op_pcm_total(of, -1);
        PcmSink s;
        pcm_sink_init(&s, channels > 0 ? (uint32_t)channels : 0, total > 0 ? (uint64_t)total : 0);
        // Decoded through a small buffer and appended, so the sink grows only for real frames.
        const int chunk = 5760; // 120 ms, the longest Opus packet
        int16_t *tmp = channels > 0 ? (int16_t *)malloc(sizeof(int16_t) * chunk * channels) : nullptr;
        if (!tmp) s.failed = 1;
        while (tmp) {
            int li = -1;
            const int got = op_read(of, tmp, chunk * channels, &li);
            if (got == 0) break;
            if (got < 0 || op_channel_count(of, li) != channels) {
                s.failed = 1;
                break;
            }
            if (!pcm_sink_append(&s, tmp, (uint64_t)got)) break;
        }
        free(tmp);
        ok = pcm_sink_finish(&s, 48000, out);
        op_free(of);
    }
    fs_close(io.f);
    return ok;
}
