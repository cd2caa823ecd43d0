// Rewritten port sites against the fault path: the same code is run again and again (past the
// count that makes a site hot) once with every access on the fault path and once with the site
// rewritten, and everything the game could see must be equal run by run: registers, memory the
// string forms moved, the DAC, the timer chip, the interrupts delivered after the access, the
// log lines. Also a branch into the moved bytes, the sites that stay on the fault path, the game's
// bytes put back by a state load, and a rewritten site met while a CLI section is stepped.
#include "tests/machine/support.h"
#include "base/bytes.h"
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {
constexpr uint32_t CODE = 0x400u;
constexpr uint32_t OUTSIDE = 0x700u;  // code that calls into CODE
constexpr uint32_t RES = 0x2600u;     // seven dwords the test code stores
constexpr uint32_t BUF_IN = 0x2700u;  // where INS stores
constexpr uint32_t BUF_OUT = 0x2780u; // what OUTS sends
constexpr int RUNS = 40;              // the site is hot after 16

enum class Pending { NONE, TIMER, KEY };

struct Case {
    std::vector<uint8_t> insn;
    uint32_t port;
    bool df;
    Pending pending;
    std::string name;
};

struct Outcome {
    std::vector<std::vector<uint8_t>> runs; // per run: the stored registers and INS's buffer
    DacState dac;
    uint32_t divisor;
    PicState pic;
    std::vector<std::string> log; // without the port-site lines
    bool rewritten;
};

void put_mov(Asm &a, uint8_t op, uint32_t v) {
    emit(a, {op});
    emit32(a, v);
}

void put_store(Asm &a, uint8_t modrm, int slot) { // mov [RES + 4 slot], reg
    emit(a, {0x89, modrm});
    emit32(a, img_addr(RES + 4 * slot));
}

// pushad; registers set; the instruction; mov ebx, [timer count]; the registers stored; popad; ret
void write_case(const Case &k) {
    bench_init();
    portsite_reset(); // the bytes of the last case's sites go back first
    Asm a = asm_at(CODE);
    emit(a, {0x60});
    put_mov(a, 0xB8, 0x11223344);
    put_mov(a, 0xB9, 3);
    put_mov(a, 0xBA, 0xABCD0000u | k.port);
    put_mov(a, 0xBE, img_addr(BUF_OUT));
    put_mov(a, 0xBF, img_addr(BUF_IN + (k.df ? 8 : 0)));
    if (k.df) emit(a, {0xFD});
    for (uint8_t b : k.insn) emit(a, {b});
    emit(a, {0x8B, 0x1D}); // mov ebx, [timer count]: moved with the instruction
    emit32(a, img_addr(TIMER_COUNT_OFF));
    emit(a, {0xFC});
    put_store(a, 0x05, 0); // eax
    put_store(a, 0x0D, 1); // ecx
    put_store(a, 0x15, 2); // edx
    put_store(a, 0x35, 3); // esi
    put_store(a, 0x3D, 4); // edi
    put_store(a, 0x1D, 5); // ebx
    emit(a, {0x8B, 0x1D});
    emit32(a, img_addr(KEY_COUNT_OFF));
    put_store(a, 0x1D, 6);
    emit(a, {0x61, 0xC3});
}

void devices_start(void) {
    dac_reset();
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) dac_palette()[i][c] = (uint8_t)((i * 3 + c) & 63);
    pit_reset();
    pic_reset();
    kbd_set_port60(0x5A);
    ports_forget_seen();
    for (int i = 0; i < 16; i++) g_img[BUF_OUT + i] = (uint8_t)(0x21 + 7 * i);
}

std::vector<std::string> game_lines(void) {
    std::vector<std::string> out;
    for (const std::string &l : log_lines())
        if (l.rfind("port site", 0) != 0) out.push_back(l);
    return out;
}

// A host address as the log's %p writes it.
std::string buf_hex(const uint8_t *p) {
    char s[32];
    snprintf(s, sizeof s, "%p", (const void *)p);
    return s;
}

std::vector<uint8_t> result_bytes(void) {
    std::vector<uint8_t> r(28 + 16);
    memcpy(r.data(), g_img + RES, 28);
    memcpy(r.data() + 28, g_img + BUF_IN, 16);
    return r;
}

// Runs the code of k RUNS times from a fresh machine; slow: every access on the fault path.
Outcome run_series(const Case &k, int slow, uint32_t entry = CODE) {
    machine_reset();
    portsite_set_off(slow);
    devices_start();
    irq_set_vec(8, img_addr(H_TIMER_OFF));
    irq_set_vec(9, img_addr(H_KEY_OFF));
    Outcome o;
    for (int i = 0; i < RUNS; i++) {
        memset(g_img + BUF_IN, 0xEE, 16);
        if (k.pending == Pending::TIMER) irq_set_pend0(1);
        if (k.pending == Pending::KEY) kq_put((uint8_t)(0x10 + i));
        run_at(entry);
        o.runs.push_back(result_bytes());
    }
    o.dac = dac_now();
    o.divisor = pit_divisor();
    pic_save(&o.pic);
    o.log = game_lines();
    o.rewritten = log_text().find("port site 0x1004") != std::string::npos &&
                  log_text().find(" rewritten: ") != std::string::npos;
    return o;
}

void expect_same(const Case &k, uint32_t entry = CODE) {
    write_case(k);
    Outcome slow = run_series(k, 1, entry);
    write_case(k);
    Outcome fast = run_series(k, 0, entry);
    EXPECT_FALSE(slow.rewritten) << k.name;
    EXPECT_TRUE(fast.rewritten) << k.name << "\n" << log_text();
    for (int i = 0; i < RUNS; i++) EXPECT_EQ(slow.runs[i], fast.runs[i]) << k.name << ", run " << i;
    EXPECT_EQ(memcmp(&slow.dac, &fast.dac, sizeof slow.dac), 0) << k.name;
    EXPECT_EQ(slow.divisor, fast.divisor) << k.name;
    EXPECT_EQ(slow.pic.isr, fast.pic.isr) << k.name;
    EXPECT_EQ(slow.pic.mask, fast.pic.mask) << k.name;
    EXPECT_EQ(slow.log, fast.log) << k.name;
}

std::vector<Case> cases(void) {
    struct F {
        const char *name;
        std::vector<uint8_t> bytes;
        bool imm;
    };
    const F forms[] = {
        {"in al,imm", {0xE4}, true},
        {"in eax,imm", {0xE5}, true},
        {"in ax,imm", {0x66, 0xE5}, true},
        {"out imm,al", {0xE6}, true},
        {"out imm,eax", {0xE7}, true},
        {"out imm,ax", {0x66, 0xE7}, true},
        {"in al,dx", {0xEC}, false},
        {"in eax,dx", {0xED}, false},
        {"in ax,dx", {0x66, 0xED}, false},
        {"out dx,al", {0xEE}, false},
        {"out dx,eax", {0xEF}, false},
        {"out dx,ax", {0x66, 0xEF}, false},
        {"insb", {0x6C}, false},
        {"insd", {0x6D}, false},
        {"insw", {0x66, 0x6D}, false},
        {"outsb", {0x6E}, false},
        {"outsd", {0x6F}, false},
        {"outsw", {0x66, 0x6F}, false},
        {"rep insb", {0xF3, 0x6C}, false},
        {"rep insd", {0xF3, 0x6D}, false},
        {"rep outsb", {0xF3, 0x6E}, false},
        {"rep outsd", {0xF3, 0x6F}, false},
        {"rep outsw", {0xF3, 0x66, 0x6F}, false},
        {"ds: rep outsb", {0x3E, 0xF3, 0x6E}, false},
    };
    const uint32_t imm_ports[] = {0x60, 0x21, 0x20, 0x40, 0x43, 0x61, 0xF0};
    const uint32_t dx_ports[] = {0x3C9, 0x3C8, 0x3C7, 0x3DA, 0x201, 0x2F0, 0x60, 0x21};
    const char *pend_names[] = {"", ", timer pending", ", key pending"};
    std::vector<Case> out;
    for (const F &f : forms)
        for (uint32_t port : f.imm ? std::vector<uint32_t>(imm_ports, imm_ports + 7)
                                   : std::vector<uint32_t>(dx_ports, dx_ports + 8))
            for (int p = 0; p < 3; p++)
                for (int df = 0; df < (f.bytes.back() >= 0x6C && f.bytes.back() <= 0x6F ? 2 : 1); df++) {
                    Case k;
                    k.insn = f.bytes;
                    if (f.imm) k.insn.push_back((uint8_t)port);
                    k.port = port;
                    k.df = df;
                    k.pending = (Pending)p;
                    char name[96];
                    snprintf(name, sizeof name, "%s port 0x%x%s%s", f.name, port, df ? ", DF set" : "",
                             pend_names[p]);
                    k.name = name;
                    out.push_back(k);
                }
    return out;
}
} // namespace

TEST(PortSite, EveryFormAndPortAnswersAsTheFaultPathDoes) {
    for (const Case &k : cases()) expect_same(k);
}

// A loop entered at its test, as compilers lay out a while loop: the branch goes to the byte
// after the port instruction, which the jump written over the site covers. That byte of the
// jump's displacement is made an INT3, and the branch is caught there and sent into the stub.
TEST(PortSite, ABranchIntoTheMovedBytesLandsInTheStub) {
    machine_reset();
    Asm a = asm_at(CODE);
    emit(a, {0x60});
    put_mov(a, 0xB9, 40);        // mov ecx, 40
    put_mov(a, 0xBA, 0x3C9);     // mov edx, 0x3C9
    emit(a, {0x31, 0xC0});       // xor eax, eax
    emit(a, {0xEB, 0x01});       // jmp .in
    emit(a, {0xEE});             // .top: out dx, al  (the site)
    emit(a, {0x40});             // .in: inc eax
    emit(a, {0x8D, 0x40, 0x00}); // lea eax, [eax]
    emit(a, {0xE2, 0xF9});       // loop .top
    put_store(a, 0x05, 0);
    emit(a, {0x61, 0xC3});
    std::vector<uint8_t> code(g_img + CODE, g_img + CODE + 32);
    Case k;
    k.pending = Pending::NONE;
    k.name = "loop entered at its test";
    Outcome slow = run_series(k, 1);
    memcpy(g_img + CODE, code.data(), code.size());
    Outcome fast = run_series(k, 0);
    EXPECT_TRUE(fast.rewritten) << log_text();
    EXPECT_TRUE(log_has("port site 0x10040f rewritten: 5 bytes, 3 instructions moved to " +
                        std::string(buf_hex(g_img + CODE + 20 + le32(g_img + CODE + 16))) +
                        ", a branch into it caught by a breakpoint"))
        << log_text();
    EXPECT_EQ(g_img[CODE + 15], 0xE9);
    EXPECT_EQ(g_img[CODE + 16], 0xCC); // where the branch lands
    EXPECT_EQ(slow.runs, fast.runs);
    EXPECT_EQ(memcmp(&slow.dac, &fast.dac, sizeof slow.dac), 0);
}

TEST(PortSite, SitesThatCannotBeMovedStayOnTheFaultPathLoggedOnce) {
    struct Row {
        const char *name;
        std::vector<uint8_t> after; // what follows out dx,al
        const char *why;
    } rows[] = {
        {"CLI among the moved bytes",
         {0xFA, 0xFB, 0x90, 0x90, 0x90},
         "a prefixed or flag instruction the fault handler must see"},
        {"POPFD", {0x9C, 0x9D, 0x90, 0x90, 0x90}, "POPFD or IRETD"},
        {"INT", {0xCD, 0x21, 0x90, 0x90}, "a branch that cannot be moved"},
        {"a return before the fifth byte",
         {0xC3, 0x90, 0x90, 0x90, 0x90},
         "a jump or return before the fifth byte"},
        {"an opcode the decoder does not know",
         {0x0F, 0x0B, 0x90, 0x90},
         "an instruction the decoder does not know"},
    };
    for (const Row &r : rows) {
        machine_reset();
        portsite_set_off(0);
        Asm a = asm_at(CODE);
        emit(a, {0xEE});
        for (uint8_t b : r.after) emit(a, {b});
        for (int i = 0; i < RUNS; i++) {
            CONTEXT c = fault_context(CODE);
            c.Edx = 0x2F0;
            fault_at(&c, 0xC0000096);
            EXPECT_EQ(c.Eip, img_addr(CODE + 1)) << r.name;
        }
        char want[160];
        snprintf(want, sizeof want, "port site 0x100400 stays on the fault path: %s", r.why);
        int n = 0;
        for (const std::string &l : log_lines()) n += l == want;
        EXPECT_EQ(n, 1) << r.name << "\n" << log_text();
        EXPECT_EQ(g_img[CODE], 0xEE) << r.name;
    }
}

// A state copies the game's own bytes through machine_peek, and its load puts them back: the next
// fault there writes the jump again.
TEST(PortSite, GameBytesPutBackAreRewrittenAtTheNextFault) {
    Case k;
    k.insn = {0xEE};
    k.port = 0x3C9;
    k.df = false;
    k.pending = Pending::NONE;
    k.name = "out dx,al";
    write_case(k);
    std::vector<uint8_t> code(g_img + CODE, g_img + CODE + 64);
    Outcome fast = run_series(k, 0);
    ASSERT_TRUE(fast.rewritten);
    int site = 26; // pushad and five 5-byte moves before the instruction
    ASSERT_EQ(g_img[CODE + site], 0xE9);
    std::vector<uint8_t> peeked(code.size());
    ASSERT_TRUE(machine_peek(game_addr(CODE), peeked.data(), (uint32_t)peeked.size()));
    EXPECT_EQ(peeked, code);                        // what a state copies: the game's own bytes
    memcpy(g_img + CODE, code.data(), code.size()); // the state's bytes
    run_at(CODE);
    EXPECT_EQ(g_img[CODE + site], 0xE9);
    LONG exc = machine_exc_count();
    run_at(CODE);
    EXPECT_EQ(machine_exc_count(), exc); // through the stub, no fault
    EXPECT_EQ(result_bytes(), fast.runs.back());
}

// A rewritten site called inside pushfd; cli; ...; popfd: the stub is stepped like the game's
// code, its PUSHFD and POPFD are not taken for the game's, and interrupts come back on.
TEST(PortSite, AStubInsideACliSectionIsSteppedThrough) {
    Case k;
    k.insn = {0xEE};
    k.port = 0x3C9;
    k.df = false;
    k.pending = Pending::TIMER;
    k.name = "out dx,al";
    write_case(k);
    Outcome fast = run_series(k, 0);
    ASSERT_TRUE(fast.rewritten);
    Asm a = asm_at(OUTSIDE);
    emit(a, {0x9C, 0xFA, 0xE8}); // pushfd; cli; call CODE
    emit32(a, (uint32_t)(CODE - (OUTSIDE + 7)));
    emit(a, {0x9D, 0xC3}); // popfd; ret
    uint32_t ticks = timer_count();
    DacState before = dac_now();
    LONG exc = machine_exc_count();
    irq_set_pend0(1);
    run_at(OUTSIDE);
    EXPECT_EQ(machine_vif(), 1);
    EXPECT_EQ(le32(g_img + RES + 20), ticks); // nothing delivered inside the section
    EXPECT_EQ(timer_count(), ticks + 1);      // at its POPFD
    DacState after = dac_now();
    EXPECT_EQ(after.w * 3 + after.sub_w,
              (before.w * 3 + before.sub_w + 1) % 768); // one write reached the DAC
    EXPECT_EQ(machine_exc_count(), exc + 1);            // the CLI; the port access went through the stub
}

// lodsb; out dx, al; loop back; ret: the loop ends before five bytes, so the site starts at the
// loop's head, one byte before the port instruction.
TEST(PortSite, ATightLoopIsRewrittenFromItsHead) {
    machine_reset();
    Asm a = asm_at(CODE);
    emit(a, {0x60});
    put_mov(a, 0xBA, 0x3C9); // mov edx, 0x3C9
    put_mov(a, 0xBE, img_addr(BUF_OUT));
    put_mov(a, 0xB9, 7); // mov ecx, 7
    emit(a, {0xE8});     // call .f
    emit32(a, (uint32_t)(CODE + 0x40 - (CODE + 21)));
    put_store(a, 0x35, 3);
    emit(a, {0x61, 0xC3});
    a = asm_at(CODE + 0x40);
    emit(a, {0xAC, 0xEE, 0xE2, 0xFC, 0xC3}); // .f: lodsb; out dx, al; loop .f; ret
    std::vector<uint8_t> code(g_img + CODE, g_img + CODE + 0x48);
    Case k;
    k.pending = Pending::TIMER;
    k.name = "tight loop";
    Outcome slow = run_series(k, 1);
    memcpy(g_img + CODE, code.data(), code.size());
    Outcome fast = run_series(k, 0);
    EXPECT_TRUE(log_has(
        "port site 0x100441 rewritten: 5 bytes from the loop's head 0x100440, 4 instructions moved to " +
        buf_hex(g_img + CODE + 0x45 + le32(g_img + CODE + 0x41))))
        << log_text();
    EXPECT_EQ(slow.runs, fast.runs);
    EXPECT_EQ(memcmp(&slow.dac, &fast.dac, sizeof slow.dac), 0);
}
