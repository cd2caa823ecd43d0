/*
 * Collects what the music code sends, MIDI messages and device resets in one ordered list and
 * register writes in another, for tests to search.
 */
#include "tests/audio/music_support.h"

std::vector<Sent> g_sent;
std::vector<std::pair<uint32_t, uint8_t>> g_regs;

static void rec_msg(uint32_t m) {
    // The status is the low byte: 0x643C90 is stored as 90 3c 64.
    g_sent.push_back(Sent{(uint8_t)m, (uint8_t)(m >> 8), (uint8_t)(m >> 16), 0});
}
static void rec_reset(void) {
    g_sent.push_back(Sent{0, 0, 0, 1});
}
static void rec_reg(uint32_t reg, uint8_t v) {
    g_regs.push_back({reg, v});
}

void music_fresh(int mode) {
    g_music_vol = 100;
    gm_output_set(rec_msg, rec_reset);
    fm_writer_set(rec_reg);
    fm_chip_free();
    seq_reset();
    fm_reset();
    music_set_active(1);
    music_menu(0); // a menu state left over from an earlier test
    music_set_active(mode);
    // Emptied last, so that nothing the resets above send counts in a test.
    g_sent.clear();
    g_regs.clear();
    log_clear();
}

std::vector<Sent> sent_kind(uint8_t kind) {
    std::vector<Sent> out;
    for (const Sent &s : g_sent)
        if (!s.reset && (s.status & 0xF0) == kind) out.push_back(s);
    return out;
}

int sent_find_all_off(size_t from) {
    // The index returned counts from the start of g_sent; a start past the end gives -1.
    for (size_t i = from; i < g_sent.size(); i++)
        if (g_sent[i].status == 0xB0 && g_sent[i].d1 == 123) return (int)i;
    return -1;
}
