// Fuzz target: any bytes as an instrument bank, first as the melodic bank and then as the drum
// bank, then every program and drum played once: no read outside the data or the records.
#include "audio/audio.h"
#include "audio/music.h"

static void regs(uint32_t, uint8_t) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int loaded;
    if (!bnk_parse(data, size, fm_banks()->mel, NULL, NULL, &loaded)) return 0;
    bnk_parse(data, size, fm_banks()->drm, fm_banks()->drm_note, fm_banks()->drm_ok, &loaded);
    fm_writer_set(regs);
    music_set_active(2);
    fm_reset();
    for (int i = 0; i < 128; i++) {
        fm_event(0xC0, (uint8_t)i, 0);
        fm_event(0x90, (uint8_t)i, 100);
        fm_event(0x99, (uint8_t)i, 100);
    }
    fm_all_off();
    return 0;
}
