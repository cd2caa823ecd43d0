// Fuzz target: an RTPatch file. Kept patches have every type-4 entry rebuilt from a fixed old
// file and from the input itself.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > RTP_SIZE_LIMIT) return 0;
    static uint8_t old[4096];
    static int once = (memset(old, 0x5A, sizeof old), 1);
    (void)once;
    if (rtp_add("fuzz", fuzz_copy(data, size), (uint32_t)size)) {
        const RtpPatch *p = &g_rtp[0];
        for (uint32_t i = 0; i < p->nentries; i++) {
            if (p->entries[i].type != RTP_CHANGED) continue;
            uint8_t *out = nullptr;
            if (rtp_rebuild(&p->entries[i], old, sizeof old, &out)) free(out);
            if (rtp_rebuild(&p->entries[i], data, (uint32_t)size, &out)) free(out);
        }
    }
    rtp_clear();
    return 0;
}
