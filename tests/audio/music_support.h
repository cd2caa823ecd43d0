// What the music tests share: the fixture folder, a recorder of the MIDI output and of the
// synthesiser's register writes, and a clean music state for each test.
#pragma once
#include "audio/audio.h"
#include "audio/music.h"
#include "base/config.h"
#include "tests/common/logstub.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef MUSIC_FIXTURES
#error MUSIC_FIXTURES must name the folder make_music_fixtures.py wrote
#endif

inline std::string fx(const char *name) {
#ifdef _WIN32
    return std::string(MUSIC_FIXTURES) + "\\" + name;
#else
    return std::string(MUSIC_FIXTURES) + "/" + name;
#endif
}

// One MIDI message as sent: status, data 1, data 2; or a device reset.
struct Sent {
    uint8_t status, d1, d2;
    int reset;
};
extern std::vector<Sent> g_sent;
extern std::vector<std::pair<uint32_t, uint8_t>> g_regs; // synthesiser writes (register, value)

// Fresh state: the given mode in force, music volume 100, the recorders attached, nothing
// played, the log empty.
void music_fresh(int mode);
// Messages with this status nibble (0x90 note on, 0xB0 controller, ...), in order.
std::vector<Sent> sent_kind(uint8_t kind);
// The position of the first all-notes-off round (controller 123 on channel 0) from index from.
int sent_find_all_off(size_t from = 0);
