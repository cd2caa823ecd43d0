// The fault handler's instruction table, string forms and dispatch, on contexts built for
// instruction bytes written into the test image.
#include "tests/machine/support.h"
#include <gtest/gtest.h>
#include <string.h>

// Puts single instructions through the fault handler without running them. A test writes the
// instruction bytes at AT, hands the handler a CONTEXT whose registers it has chosen, and compares
// the context that comes back with what the processor would have produced. Effects outside the
// registers are read from the log, the DAC, the virtual interrupt flag or image memory. Those
// outlive a single fault, so machine_reset comes before the setup of each case. Most cases go
// through fault_bytes, while the refusals use fault_at, which lets them name the exception code.
constexpr uint32_t AT = 0x100u; // instruction offset: game address 0x100100

// EAX starts as 0x11223344, so want_eax shows how many bytes the IN replaced: a byte read of 0x5A
// gives 0x1122335A, a word read of 0xFFFF gives 0x1122FFFF, and a dword read leaves nothing of the
// old value.
struct InRow {
    const char *name;
    std::initializer_list<uint8_t> bytes;
    DWORD edx;
    DWORD want_eax;
    uint32_t next; // offset of the next instruction from AT
};

TEST(FaultTable, PortInputForms) {
    const InRow rows[] = {
        {"E4 60 IN AL,60", {0xE4, 0x60}, 0, 0x1122335A, 2},
        {"E5 40 IN EAX,40", {0xE5, 0x40}, 0, 0xFFFFFFFF, 2},
        {"66 E5 40 IN AX,40 keeps the high half", {0x66, 0xE5, 0x40}, 0, 0x1122FFFF, 3},
        {"EC IN AL,DX uses only DX", {0xEC}, 0xABCD03DA, 0x11223309, 1},
        {"ED IN EAX,DX", {0xED}, 0x201, 0x000000F0, 1},
        {"66 ED IN AX,DX", {0x66, 0xED}, 0x201, 0x112200F0, 2},
        {"2E E4 61 segment override skipped", {0x2E, 0xE4, 0x61}, 0, 0x11223300, 3},
        {"3E 66 ED override and operand size", {0x3E, 0x66, 0xED}, 0x201, 0x112200F0, 3},
    };
    for (const InRow &r : rows) {
        machine_reset();
        kbd_set_port60(0x5A);
        // Reads of 0x3DA alternate between 9 and 0. The reset makes the next one 9, which the EC
        // row needs for its 0x11223309.
        dac_reset();
        LONG exc = machine_exc_count();
        CONTEXT c = fault_context(AT);
        c.Eax = 0x11223344;
        c.Edx = r.edx;
        Fault f = fault_bytes(AT, r.bytes, c);
        EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION) << r.name;
        EXPECT_EQ(f.c.Eax, r.want_eax) << r.name;
        EXPECT_EQ(f.c.Eip, img_addr(AT + r.next)) << r.name;
        EXPECT_EQ(machine_exc_count(), exc + 1) << r.name;
        // The current EIP is kept as a game address, not as the image address held in the context.
        // The port log lines print this form.
        EXPECT_EQ(cpu_cur_eip(), game_addr(AT)) << r.name;
    }
}

// The outcome of an OUT is visible in the first-time log line of an unknown port, which carries
// the port, the value cut to the operand size, and the size. With EDX = 0x777702F3 the line must
// name port 0x2f3, because DX alone selects the port.
struct OutRow {
    const char *name;
    std::initializer_list<uint8_t> bytes;
    DWORD edx;
    const char *want_log;
    uint32_t next;
};

TEST(FaultTable, PortOutputFormsPassValueAndSize) {
    const OutRow rows[] = {
        {"E6 OUT imm8,AL",
         {0xE6, 0xF0},
         0,
         "OUT porta 0x0f0 <- 0x44 (size 1)  [prima volta, da 0x100100]",
         2},
        {"E7 OUT imm8,EAX",
         {0xE7, 0xF1},
         0,
         "OUT porta 0x0f1 <- 0x11223344 (size 4)  [prima volta, da 0x100100]",
         2},
        {"66 E7 OUT imm8,AX",
         {0x66, 0xE7, 0xF2},
         0,
         "OUT porta 0x0f2 <- 0x3344 (size 2)  [prima volta, da 0x100100]",
         3},
        {"EE OUT DX,AL",
         {0xEE},
         0x777702F3,
         "OUT porta 0x2f3 <- 0x44 (size 1)  [prima volta, da 0x100100]",
         1},
        {"EF OUT DX,EAX",
         {0xEF},
         0x2F4,
         "OUT porta 0x2f4 <- 0x11223344 (size 4)  [prima volta, da 0x100100]",
         1},
        {"66 EF OUT DX,AX",
         {0x66, 0xEF},
         0x2F5,
         "OUT porta 0x2f5 <- 0x3344 (size 2)  [prima volta, da 0x100100]",
         2},
    };
    for (const OutRow &r : rows) {
        machine_reset();
        CONTEXT c = fault_context(AT);
        c.Eax = 0x11223344;
        c.Edx = r.edx;
        Fault f = fault_bytes(AT, r.bytes, c);
        EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION) << r.name;
        EXPECT_EQ(f.c.Eip, img_addr(AT + r.next)) << r.name;
        EXPECT_EQ(f.c.Eax, 0x11223344u) << r.name;
        EXPECT_TRUE(log_has(r.want_log)) << r.name << "\n" << log_text();
    }
}

TEST(FaultTable, IntHltCliSti) {
    machine_reset();
    CONTEXT c = fault_context(AT);
    c.Eax = 0x6200;
    // A nonzero upper half shows that the answer replaces all of EBX and not just BX.
    c.Ebx = 0x12345678;
    Fault f = fault_bytes(AT, {0xCD, 0x21}, c);
    EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(f.c.Ebx, c.SegDs);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 2));
    EXPECT_TRUE(log_has("INT 21h AH=62 da 0x100100"));

    // The context c is reused as it was first built. The results are in f.c, so EIP is expected
    // one byte past AT again.
    f = fault_bytes(AT, {0xF4}, c);
    EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 1));

    f = fault_bytes(AT, {0xFA}, c);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 1));
    EXPECT_EQ(machine_vif(), 0);
    f = fault_bytes(AT, {0xFB}, c);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 1));
    EXPECT_EQ(machine_vif(), 1);
}

TEST(FaultTable, OtherCodesPassThroughUntouched) {
    machine_reset();
    Asm a = asm_at(AT);
    // These bytes are an IN that the handler does emulate, so the exception code is the only
    // reason for it to decline.
    emit(a, {0xE4, 0x60});
    CONTEXT c = fault_context(AT);
    c.Eax = 0x11223344;
    LONG exc = machine_exc_count();
    EXPECT_EQ(fault_at(&c, 0xC0000094), EXCEPTION_CONTINUE_SEARCH); // integer divide by zero
    EXPECT_EQ(c.Eax, 0x11223344u);
    EXPECT_EQ(c.Eip, img_addr(AT));
    EXPECT_EQ(machine_exc_count(), exc);
}

TEST(FaultTable, UnemulatedInstructionsAreLeftToTheSystem) {
    struct Row {
        const char *name;
        std::initializer_list<uint8_t> bytes;
        DWORD code;
    } rows[] = {
        {"LOCK IN AL,DX", {0xF0, 0xEC}, 0xC000001D},
        {"address-size IN AL,DX", {0x67, 0xEC}, 0xC0000096},
        {"MOV EAX,CR0", {0x0F, 0x20, 0xC0}, 0xC0000096},
    };
    for (const Row &r : rows) {
        machine_reset();
        Asm a = asm_at(AT);
        emit(a, r.bytes);
        CONTEXT c = fault_context(AT);
        c.Eax = 0x11223344;
        EXPECT_EQ(fault_at(&c, r.code), EXCEPTION_CONTINUE_SEARCH) << r.name;
        // A declined fault must leave the context as it was raised, since the search for another
        // handler goes on with it.
        EXPECT_EQ(c.Eip, img_addr(AT)) << r.name;
        EXPECT_EQ(c.Eax, 0x11223344u) << r.name;
    }
}

// ---------------------------------------------------------------- string forms

static uint8_t *buf_at(uint32_t off) {
    // The host pointer to the same place that img_addr(off) gives as a register value.
    return g_img + off;
}

// Palette entry 0 = 1, 2, 3, read index at its start: three reads of 0x3C9 give 1, 2, 3.
static void palette_source(void) {
    dac_palette()[0][0] = 1;
    dac_palette()[0][1] = 2;
    dac_palette()[0][2] = 3;
    // Rewinds the read index and its colour component but leaves the palette entries just stored.
    dac_reset();
}

TEST(FaultString, RepInsbThreeBytesUpwards) {
    machine_reset();
    palette_source();
    memset(buf_at(0x2100), 0, 16);
    CONTEXT c = fault_context(AT);
    c.Ecx = 3;
    c.Edx = 0x3C9;
    c.Edi = img_addr(0x2100);
    Fault f = fault_bytes(AT, {0xF3, 0x6C}, c);
    EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION);
    // The fourth byte is still 0, so the repeat stopped at the count.
    EXPECT_EQ(std::vector<uint8_t>(buf_at(0x2100), buf_at(0x2104)), (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(f.c.Edi, img_addr(0x2103));
    EXPECT_EQ(f.c.Ecx, 0u);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 2));
}

TEST(FaultString, RepInsbThreeBytesWithDirectionFlag) {
    machine_reset();
    palette_source();
    memset(buf_at(0x2100), 0, 16);
    CONTEXT c = fault_context(AT);
    // 0x400 is the direction flag, which makes the string forms step downwards.
    c.EFlags |= 0x400;
    c.Ecx = 3;
    c.Edx = 0x3C9;
    c.Edi = img_addr(0x2108);
    Fault f = fault_bytes(AT, {0xF3, 0x6C}, c);
    // The bytes land at 0x2108, 0x2107 and 0x2106 in the order read, so they appear reversed in
    // memory. EDI ends one element below the last store, at 0x2105.
    EXPECT_EQ(std::vector<uint8_t>(buf_at(0x2105), buf_at(0x2109)), (std::vector<uint8_t>{0, 3, 2, 1}));
    EXPECT_EQ(f.c.Edi, img_addr(0x2105));
    EXPECT_EQ(f.c.Ecx, 0u);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 2));
}

TEST(FaultString, RepWithZeroCountMovesNothing) {
    machine_reset();
    palette_source();
    memset(buf_at(0x2100), 0, 16);
    CONTEXT c = fault_context(AT);
    c.Ecx = 0;
    c.Edx = 0x3C9;
    c.Edi = img_addr(0x2100);
    Fault f = fault_bytes(AT, {0xF3, 0x6C}, c);
    EXPECT_EQ(f.result, EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(buf_at(0x2100)[0], 0);
    EXPECT_EQ(f.c.Edi, img_addr(0x2100));
    EXPECT_EQ(f.c.Ecx, 0u);
    EXPECT_EQ(dac_now().sub_r, 0); // no port read happened
    // A zero count still completes the instruction. If EIP stayed put, the same fault would be
    // raised again without end.
    EXPECT_EQ(f.c.Eip, img_addr(AT + 2));
}

TEST(FaultString, InsWithoutRepeatMovesOneElementAndKeepsEcx) {
    machine_reset();
    palette_source();
    memset(buf_at(0x2100), 0xEE, 16);
    CONTEXT c = fault_context(AT);
    // Without a repeat prefix ECX is an ordinary register, so a count of 5 must neither repeat the
    // move nor be decremented.
    c.Ecx = 5;
    c.Edx = 0x3C9;
    c.Edi = img_addr(0x2100);
    Fault f = fault_bytes(AT, {0x6C}, c);
    EXPECT_EQ(buf_at(0x2100)[0], 1);
    EXPECT_EQ(buf_at(0x2100)[1], 0xEE);
    EXPECT_EQ(f.c.Edi, img_addr(0x2101));
    EXPECT_EQ(f.c.Ecx, 5u);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 1));

    // 16-bit element: one port read of size 2, two bytes stored.
    f = fault_bytes(AT, {0x66, 0x6D}, f.c);
    EXPECT_EQ(buf_at(0x2101)[0], 2);
    // The high byte of the single word read. Two separate byte reads would have stored the blue
    // value 3 here.
    EXPECT_EQ(buf_at(0x2101)[1], 0);
    EXPECT_EQ(buf_at(0x2101)[2], 0xEE);
    EXPECT_EQ(f.c.Edi, img_addr(0x2103));
    EXPECT_EQ(f.c.Eip, img_addr(AT + 2));
}

TEST(FaultString, RepOutswFeedsEachWordAsASixteenBitWrite) {
    machine_reset();
    // Sent to 0x3C8 as a word, 0x2A05 selects entry 5 with its low byte and stores 0x2A as red
    // with its high byte. The next word does the same for entry 6. Both red values are below 64,
    // so the DAC's 6-bit mask leaves them unchanged.
    uint16_t words[2] = {0x2A05, 0x1B06};
    memcpy(buf_at(0x2200), words, 4);
    CONTEXT c = fault_context(AT);
    c.Ecx = 2;
    c.Edx = 0x3C8;
    c.Esi = img_addr(0x2200);
    Fault f = fault_bytes(AT, {0xF3, 0x66, 0x6F}, c);
    EXPECT_EQ(dac_palette()[5][0], 0x2A);
    EXPECT_EQ(dac_palette()[6][0], 0x1B);
    EXPECT_EQ(f.c.Esi, img_addr(0x2204));
    EXPECT_EQ(f.c.Ecx, 0u);
    EXPECT_EQ(f.c.Eip, img_addr(AT + 3));
}

TEST(FaultString, RepOutsdDownwardsReadsEachDwordAtEsi) {
    machine_reset();
    uint32_t dw[2] = {0xAAAA0001, 0xBBBB0002};
    memcpy(buf_at(0x2200), dw, 8);
    CONTEXT c = fault_context(AT);
    c.EFlags |= 0x400;
    c.Ecx = 2;
    c.Edx = 0x2F6;
    c.Esi = img_addr(0x2204); // second dword first
    Fault f = fault_bytes(AT, {0xF3, 0x6F}, c);
    // Only the first write to an unknown port is logged, so finding 0xbbbb0002 here shows that the
    // dword at the higher address went out first.
    EXPECT_TRUE(log_has("OUT porta 0x2f6 <- 0xbbbb0002 (size 4)  [prima volta, da 0x100100]")) << log_text();
    // Two steps of 4 down from 0x2204 end at 0x21FC, below the start of the buffer.
    EXPECT_EQ(f.c.Esi, img_addr(0x21FC));
    EXPECT_EQ(f.c.Ecx, 0u);
}
