// Fuzz target: an instruction stream. The first two bytes give the new size (up to 64 KiB), the
// next four its checksum, the rest are the instructions, over a fixed old file of 1,000 bytes.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    static uint8_t old[1000];
    static int once = [] {
        for (int i = 0; i < 1000; i++) old[i] = (uint8_t)(i * 13);
        return 1;
    }();
    (void)once;
    RtpEntry e = {};
    e.type = RTP_CHANGED;
    e.new_size = data[0] | (uint32_t)data[1] << 8;
    e.new_sum =
        (data[2] | (uint32_t)data[3] << 8 | (uint32_t)data[4] << 16 | (uint32_t)data[5] << 24) & 0x3FFFFFFF;
    // A copy of exactly the instruction bytes, so that any read past them shows.
    uint8_t *ops = fuzz_copy(data + 6, size - 6);
    e.data = ops;
    e.len = (uint32_t)(size - 6);
    uint8_t *out = nullptr;
    if (rtp_rebuild(&e, old, sizeof old, &out)) free(out);
    free(ops);
    return 0;
}
