// WAV files through libsndfile's virtual I/O over the portable file layer; any sample format
// libsndfile reads is converted to 16 bits by it.
#include <sndfile.h>
#include <stdlib.h>

#include "disc/decode_impl.h"
#include "fsys/fsys.h"

namespace {

struct WavIo {
    FsFile *f;
    uint64_t size, pos;
};

sf_count_t wav_len(void *u) {
    return (sf_count_t)((WavIo *)u)->size;
}

sf_count_t wav_seek(sf_count_t off, int whence, void *u) {
    WavIo *io = (WavIo *)u;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)io->pos : (int64_t)io->size;
    int64_t to = base + off;
    if (to < 0) return -1;
    io->pos = (uint64_t)to;
    return to;
}

sf_count_t wav_read(void *ptr, sf_count_t n, void *u) {
    WavIo *io = (WavIo *)u;
    if (n <= 0 || io->pos >= io->size) return 0;
    size_t got = fs_read(io->f, io->pos, ptr, (size_t)n);
    io->pos += got;
    return (sf_count_t)got;
}

sf_count_t wav_write(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t wav_tell(void *u) {
    return (sf_count_t)((WavIo *)u)->pos;
}

} // namespace

int decode_wav(const char *path, PcmAudio *out) {
    WavIo io = {fs_open(path), 0, 0};
    if (!io.f) return 0;
    if (!fs_size(path, &io.size)) {
        fs_close(io.f);
        return 0;
    }
    SF_VIRTUAL_IO vio = {wav_len, wav_seek, wav_read, wav_write, wav_tell};
    SF_INFO info = {};
    SNDFILE *sf = sf_open_virtual(&vio, SFM_READ, &info, &io);
    int ok = 0;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (sf && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) &&
        info.channels > 0 && info.samplerate > 0) {
        PcmSink s;
        pcm_sink_init(&s, (uint32_t)info.channels, info.frames > 0 ? (uint64_t)info.frames : 0);
        // Decoded through a small buffer and appended, so the sink grows only for real frames.
        const sf_count_t chunk = 4096;
        int16_t *tmp = (int16_t *)malloc((size_t)chunk * sizeof(int16_t) * (size_t)info.channels);
        if (!tmp) s.failed = 1;
        sf_count_t got;
        while (tmp && (got = sf_readf_short(sf, tmp, chunk)) > 0)
            if (!pcm_sink_append(&s, tmp, (uint64_t)got)) break;
        free(tmp);
        // A read error (not the end of the data) fails the file.
        if (sf_error(sf) != SF_ERR_NO_ERROR) s.failed = 1;
        ok = pcm_sink_finish(&s, (uint32_t)info.samplerate, out);
    }
    if (sf) sf_close(sf);
    fs_close(io.f);
    return ok;
}
