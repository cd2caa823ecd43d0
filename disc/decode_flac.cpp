// FLAC files through libFLAC's stream decoder over the portable file layer, with the stream's
// MD5 signature checked; samples of other widths are scaled to 16 bits.
#include <FLAC/stream_decoder.h>

#include "disc/decode_impl.h"
#include "fsys/fsys.h"

namespace {

// State shared by the callbacks, which get it back from libFLAC as their void pointer. pos is the
// read position, kept here because fs_read takes an explicit offset. started means a STREAMINFO
// block was seen and sink is set up.
struct FlacJob {
    FsFile *f;
    uint64_t size, pos;
    PcmSink sink;
    uint32_t rate, channels, bits;
    int started, bad;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder *, FLAC__byte *buf, size_t *n, void *u) {
    FlacJob *j = (FlacJob *)u;
    if (*n == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    if (j->pos >= j->size) {
        *n = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t got = fs_read(j->f, j->pos, buf, *n);
    j->pos += got;
    *n = got;
    // A short read is accepted and the next call goes on from pos. No bytes at all before size is
    // a read failure, so it aborts instead of passing for the end of the stream.
    return got ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

FLAC__StreamDecoderSeekStatus flac_seek(const FLAC__StreamDecoder *, FLAC__uint64 to, void *u) {
    FlacJob *j = (FlacJob *)u;
    // Seeking exactly to size is allowed; the next read then reports the end of the stream.
    if (to > j->size) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    j->pos = to;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder *, FLAC__uint64 *at, void *u) {
    *at = ((FlacJob *)u)->pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flac_length(const FLAC__StreamDecoder *, FLAC__uint64 *len, void *u) {
    *len = ((FlacJob *)u)->size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flac_eof(const FLAC__StreamDecoder *, void *u) {
    FlacJob *j = (FlacJob *)u;
    return j->pos >= j->size;
}

void flac_meta(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *m, void *u) {
    FlacJob *j = (FlacJob *)u;
    // Only the first STREAMINFO counts: a second pcm_sink_init would zero the sink and lose its
    // buffer.
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO || j->started) return;
    j->rate = m->data.stream_info.sample_rate;
    j->channels = m->data.stream_info.channels;
    j->bits = m->data.stream_info.bits_per_sample;
    pcm_sink_init(&j->sink, j->channels, m->data.stream_info.total_samples);
    j->started = 1;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder *, const FLAC__Frame *fr,
                                          const FLAC__int32 *const ch[], void *u) {
    FlacJob *j = (FlacJob *)u;
    const uint32_t n = fr->header.blocksize, c = fr->header.channels, bits = fr->header.bits_per_sample;
    // Every frame must match the stream's description; the decoder checks its own CRCs.
    if (!j->started || c != j->channels || fr->header.sample_rate != j->rate || bits != j->bits || bits < 4 ||
        bits > 32) {
        j->bad = 1;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Samples are written straight into the sink. The slot holds only until the next reserve,
    // which may move the buffer.
    int16_t *at = pcm_sink_reserve(&j->sink, n);
    if (!at) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t k = 0; k < c; k++) {
            // Wider samples lose their low bits: at 24 bits, 0x123456 >> 8 gives 0x1234. Narrower
            // ones are multiplied, which also suits negative values: at 8 bits, -3 * 256 gives
            // -768.
            const int64_t v = ch[k][i];
            *at++ = (int16_t)(bits >= 16 ? v >> (bits - 16) : v * (1 << (16 - bits)));
        }
    pcm_sink_commit(&j->sink, n);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *u) {
    // Lost sync, a bad header or a CRC mismatch: the file is damaged.
    ((FlacJob *)u)->bad = 1;
}

} // namespace

int decode_flac(const char *path, PcmAudio *out) {
    FlacJob j = {};
    j.f = fs_open(path);
    if (!j.f) return 0;
    int ok = 0;
    FLAC__StreamDecoder *d = fs_size(path, &j.size) ? FLAC__stream_decoder_new() : nullptr;
    if (d) {
        // Off by default in libFLAC, and it has to be set before the decoder is initialised.
        FLAC__stream_decoder_set_md5_checking(d, true);
        if (FLAC__stream_decoder_init_stream(d, flac_read, flac_seek, flac_tell, flac_length, flac_eof,
                                             flac_write, flac_meta, flac_error,
                                             &j) == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            const bool run = FLAC__stream_decoder_process_until_end_of_stream(d);
            // Read before finish, which resets the decoder's state.
            const bool ended = FLAC__stream_decoder_get_state(d) == FLAC__STREAM_DECODER_END_OF_STREAM;
            // finish reports a mismatch of the stream's MD5 signature.
            const bool md5 = FLAC__stream_decoder_finish(d);
            if (j.started) {
                // Any failure rejects the whole file, however much was decoded. Marking the sink
                // failed makes pcm_sink_finish free the buffer and return 0, so both outcomes end
                // in the same call.
                if (!run || !ended || !md5 || j.bad) j.sink.failed = 1;
                ok = pcm_sink_finish(&j.sink, j.rate, out);
            }
        }
        FLAC__stream_decoder_delete(d);
    }
    fs_close(j.f);
    return ok;
}
