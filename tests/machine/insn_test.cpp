// The instruction length decoder against binutils: nasm assembles insn_cases.asm, objdump reads
// the bytes back, and every instruction objdump finds must come out of the decoder with the same
// length, and of the kind its mnemonic says.
#include "machine/insn.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Listed {
    unsigned off, len;
    std::string text;
};

std::vector<uint8_t> read_bin(const char *path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// objdump -D lines: "   1f:\t66 9d     \tpopfw"
std::vector<Listed> read_listing(const char *path) {
    std::ifstream f(path);
    std::vector<Listed> out;
    std::string line;
    while (std::getline(f, line)) {
        size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos || line.find(':') > t1) continue;
        Listed l;
        l.off = (unsigned)std::stoul(line.substr(0, line.find(':')), nullptr, 16);
        std::istringstream bytes(line.substr(t1 + 1, t2 - t1 - 1));
        std::string b;
        l.len = 0;
        while (bytes >> b) l.len++;
        l.text = line.substr(t2 + 1);
        out.push_back(l);
    }
    return out;
}

// The kind the mnemonic names, prefixes (shown as words of their own) passed over.
InsnKind kind_of(const std::string &text) {
    static const char *prefixes[] = {"addr16", "data16", "cs",  "ds",   "es",    "fs",   "gs",
                                     "ss",     "lock",   "rep", "repz", "repnz", "repe", "repne"};
    static const char *flow[] = {"call",  "ret",    "retf",  "lcall", "ljmp", "lret", "loop",
                                 "loope", "loopne", "jecxz", "jcxz",  "int",  "int1", "int3",
                                 "into",  "hlt",    "jmp",   "jmpw",  "callw"};
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
        bool prefix = false;
        for (const char *p : prefixes) prefix |= w == p;
        if (prefix) continue;
        if (w == "popf" || w == "popfw" || w == "popfd") return InsnKind::POPF;
        if (w == "iret" || w == "iretw" || w == "iretd") return InsnKind::IRET;
        for (const char *p : flow)
            if (w == p) return InsnKind::FLOW;
        if (w[0] == 'j') return InsnKind::FLOW; // the conditional jumps
        return InsnKind::PLAIN;
    }
    return InsnKind::UNKNOWN;
}

} // namespace

TEST(InsnDecode, EveryInstructionObjdumpReadsHasItsLengthAndKind) {
    std::vector<uint8_t> code = read_bin(ZNDRX_INSN_BIN);
    std::vector<Listed> listed = read_listing(ZNDRX_INSN_LST);
    ASSERT_GT(listed.size(), 200u);
    unsigned at = 0;
    for (const Listed &l : listed) {
        ASSERT_EQ(l.off, at) << "the decoder lost step before: " << l.text;
        Insn in = insn_decode(code.data() + at, code.size() - at);
        EXPECT_EQ(in.len, l.len) << l.text;
        EXPECT_EQ(in.kind, kind_of(l.text)) << l.text;
        at += l.len;
    }
    EXPECT_EQ(at, code.size());
}

// What the decoder must not claim to know: system instructions, transaction starts, opcodes
// left unassigned, and instructions cut off by the end of what may be read.
TEST(InsnDecode, UnknownAndCutOffInstructionsAreNotPlain) {
    struct Row {
        const char *name;
        std::vector<uint8_t> bytes;
        size_t avail;
    } rows[] = {
        {"ud2", {0x0F, 0x0B}, 2},
        {"syscall", {0x0F, 0x05}, 2},
        {"mov eax, cr0", {0x0F, 0x20, 0xC0}, 3},
        {"xbegin", {0xC7, 0xF8, 0, 0, 0, 0}, 6},
        {"ff /7", {0xFF, 0xF8}, 2},
        {"mov eax, imm32 cut after 3 bytes", {0xB8, 1, 2, 3, 4}, 3},
        {"modrm with SIB and disp32 cut", {0x8B, 0x84, 0x24, 0x10, 0x00, 0x00, 0x00}, 6},
        {"only prefixes", {0x66, 0x66}, 2},
        {"sixteen prefixes", std::vector<uint8_t>(16, 0x3E), 16},
        {"nothing", {0x90}, 0},
    };
    for (const Row &r : rows) {
        Insn in = insn_decode(r.bytes.data(), r.avail);
        EXPECT_EQ(in.kind, InsnKind::UNKNOWN) << r.name;
        EXPECT_EQ(in.len, 0u) << r.name;
    }
}
