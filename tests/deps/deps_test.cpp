// The outside libraries as both builds link them: the 7-Zip C SDK opens archives that 7-Zip
// wrote (three coders) from memory and gives back their files; Nuked OPL3 sounds a programmed
// note and stays silent without one.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fsys/fsys.h"

extern "C" {
#include "7z.h"
#include "7zAlloc.h"
#include "7zCrc.h"
#include "nukedopl.h"
}

#ifndef DEPS_FIXTURES
#error DEPS_FIXTURES must name the fixture folder
#endif

static std::vector<uint8_t> slurp(const std::string &path) {
    size_t n = 0;
    uint8_t *p = fs_read_all(path.c_str(), 1 << 24, &n);
    std::vector<uint8_t> v(p, p + (p ? n : 0));
    free(p);
    return v;
}

// An archive held in memory, as the SDK's seekable input stream.
struct MemStream {
    ISeekInStream vt;
    const std::vector<uint8_t> *data;
    size_t pos;
};

static SRes mem_read(ISeekInStreamPtr p, void *buf, size_t *size) {
    MemStream *m = (MemStream *)p;
    size_t left = m->data->size() - m->pos;
    if (*size > left) *size = left;
    memcpy(buf, m->data->data() + m->pos, *size);
    m->pos += *size;
    return SZ_OK;
}

static SRes mem_seek(ISeekInStreamPtr p, Int64 *pos, ESzSeek origin) {
    MemStream *m = (MemStream *)p;
    Int64 base = origin == SZ_SEEK_SET ? 0 : origin == SZ_SEEK_CUR ? (Int64)m->pos : (Int64)m->data->size();
    Int64 to = base + *pos;
    if (to < 0 || to > (Int64)m->data->size()) return SZ_ERROR_PARAM;
    m->pos = (size_t)to;
    *pos = to;
    return SZ_OK;
}

struct Item {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Opens the archive and extracts every item; the SDK's result code.
static SRes open_7z(const std::vector<uint8_t> &data, std::vector<Item> *items) {
    static const ISzAlloc alloc = {SzAlloc, SzFree};
    MemStream ms = {{mem_read, mem_seek}, &data, 0};
    CLookToRead2 look;
    LookToRead2_CreateVTable(&look, False);
    look.buf = (Byte *)malloc(1 << 14);
    look.bufSize = 1 << 14;
    look.realStream = &ms.vt;
    LookToRead2_INIT(&look);
    CrcGenerateTable();
    CSzArEx db;
    SzArEx_Init(&db);
    SRes res = SzArEx_Open(&db, &look.vt, &alloc, &alloc);
    UInt32 block = 0xFFFFFFFF;
    Byte *out = nullptr;
    size_t out_size = 0;
    for (UInt32 i = 0; res == SZ_OK && i < db.NumFiles; i++) {
        UInt16 name16[256];
        if (SzArEx_GetFileNameUtf16(&db, i, nullptr) > 256) return SZ_ERROR_FAIL;
        SzArEx_GetFileNameUtf16(&db, i, name16);
        Item it;
        for (int k = 0; name16[k]; k++) it.name += (char)name16[k];
        size_t off = 0, got = 0;
        res = SzArEx_Extract(&db, &look.vt, i, &block, &out, &out_size, &off, &got, &alloc, &alloc);
        if (res == SZ_OK) it.bytes.assign(out + off, out + off + got);
        items->push_back(it);
    }
    SzFree(nullptr, out);
    SzArEx_Free(&db, &alloc);
    free(look.buf);
    return res;
}

TEST(Sdk7z, ExtractsWhat7ZipWroteWithEachCoder) {
    const std::string dir = DEPS_FIXTURES;
    const std::vector<uint8_t> a = slurp(dir + "/files/a.txt"), b = slurp(dir + "/files/b.bin");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(b.size(), 65536u);
    for (const char *name : {"lzma2.7z", "ppmd.7z", "bcj2.7z"}) {
        SCOPED_TRACE(name);
        std::vector<Item> items;
        ASSERT_EQ(open_7z(slurp(dir + "/" + name), &items), SZ_OK);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].name, "a.txt");
        EXPECT_EQ(items[1].name, "b.bin");
        EXPECT_TRUE(items[0].bytes == a);
        EXPECT_TRUE(items[1].bytes == b);
    }
}

TEST(Sdk7z, RefusesADamagedArchive) {
    std::vector<uint8_t> data = slurp(std::string(DEPS_FIXTURES) + "/lzma2.7z");
    ASSERT_GT(data.size(), 1000u);
    data[data.size() / 2] ^= 0x55; // inside the packed stream: the CRC check must catch it
    std::vector<Item> items;
    EXPECT_NE(open_7z(data, &items), SZ_OK);
    data.resize(100);
    items.clear();
    EXPECT_NE(open_7z(data, &items), SZ_OK);
}

// Peak of |sample| over 4,410 stereo frames at 44,100 Hz.
static int opl_peak(opl3_chip *chip) {
    int peak = 0;
    for (int i = 0; i < 4410; i++) {
        Bit16s s[2];
        OPL3_GenerateResampled(chip, s);
        peak = abs(s[0]) > peak ? abs(s[0]) : peak;
    }
    return peak;
}

TEST(NukedOpl, ANoteSoundsAndSilenceStaysSilent) {
    opl3_chip chip;
    OPL3_Reset(&chip, 44100);
    EXPECT_EQ(opl_peak(&chip), 0);
    // Channel 0: modulator and carrier at full level, fast attack, sustained; 440 Hz, key on.
    const uint8_t regs[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                               {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77},
                               {0xC0, 0x31}, {0xA0, 0x41}, {0xB0, 0x32}};
    for (auto &r : regs) OPL3_WriteReg(&chip, r[0], r[1]);
    EXPECT_GT(opl_peak(&chip), 1000);
}
