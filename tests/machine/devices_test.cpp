// The emulated PC's devices as pure logic, natively under the sanitizers (and under Wine): the
// interrupt controller's end of interrupt, the timer chip's divisor and rate, the DAC and the
// retrace status, the keyboard queue through the data port, the port dispatch's log lines, and
// the whole machine saved and loaded as one value.
#include "machine/machine_private.h"
#include "tests/common/logstub.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The machine as the program starts it, taken once before any test changes it.
const MachineState &power_on(void) {
    static MachineState s = [] {
        MachineState m;
        machine_save(&m);
        return m;
    }();
    return s;
}

void fresh(void) {
    machine_load(&power_on());
    ports_forget_seen();
    kq_set_wake(nullptr);
    log_clear();
}

std::vector<uint8_t> drain_port60(void) {
    std::vector<uint8_t> out;
    while (kq_pending()) {
        kq_take();
        out.push_back((uint8_t)port_in(0x60, 1));
    }
    return out;
}

// Writes n palette components from entry `first` on, value i & 63 for the i-th.
void dac_write(uint8_t first, int n) {
    port_out(0x3C8, first, 1);
    for (int i = 0; i < n; i++) port_out(0x3C9, (uint32_t)i, 1);
}

} // namespace

TEST(Pic, EndOfInterruptClearsTheRightInServiceBit) {
    struct Row {
        const char *name;
        std::vector<int> begun;
        uint32_t command; // written to port 0x20
        int irq0_after, irq1_after;
    } rows[] = {
        {"non-specific, both in service: IRQ 0 first", {0, 1}, 0x20, 0, 1},
        {"non-specific, only IRQ 1", {1}, 0x20, 0, 0},
        {"specific IRQ 1 leaves IRQ 0", {0, 1}, 0x61, 1, 0},
        {"specific IRQ 0", {0, 1}, 0x60, 0, 1},
        {"another command changes nothing", {0, 1}, 0x0B, 1, 1},
        {"end of interrupt with none in service", {}, 0x20, 0, 0},
    };
    for (const Row &r : rows) {
        fresh();
        for (int irq : r.begun) pic_begin(irq);
        port_out(0x20, r.command, 1);
        EXPECT_EQ(pic_in_service(0), r.irq0_after) << r.name;
        EXPECT_EQ(pic_in_service(1), r.irq1_after) << r.name;
    }
}

TEST(Pic, MaskReadsBackAsWrittenAndHandlerReturnEndsService) {
    fresh();
    port_out(0x21, 0x1FB, 2);
    EXPECT_EQ(port_in(0x21, 1), 0xFBu);
    pic_begin(1);
    pic_end(1);
    EXPECT_EQ(pic_in_service(1), 0);
}

TEST(Pit, DivisorRateAndBacklog) {
    struct Row {
        uint8_t lo, hi;
        uint32_t divisor;
        const char *line;
        int32_t backlog;
    } rows[] = {
        {0x00, 0x00, 0, "PIT: divisore 0 -> 18.21 Hz", 5},
        {0x9B, 0x2E, 0x2E9B, "PIT: divisore 11931 -> 100.01 Hz", 26},
        {0xD7, 0x26, 9943, "PIT: divisore 9943 -> 120.00 Hz", 31},
        {0x01, 0x00, 1, "PIT: divisore 1 -> 1193182.00 Hz", 298296},
    };
    for (const Row &r : rows) {
        fresh();
        port_out(0x43, 0x36, 1);
        port_out(0x40, r.lo, 1);
        EXPECT_EQ(pit_byte_state(), 1);
        port_out(0x40, r.hi, 1);
        EXPECT_EQ(pit_divisor(), r.divisor);
        EXPECT_EQ(pit_byte_state(), 0);
        double want = r.divisor ? PIT_CLOCK_HZ / r.divisor : PIT_DEFAULT_HZ;
        EXPECT_DOUBLE_EQ(pit_rate(), want);
        EXPECT_EQ(timer_backlog_max(), r.backlog) << r.divisor;
        EXPECT_EQ(log_text(), std::string(r.line) + "\n");
    }
}

TEST(Pit, ACommandBetweenTheTwoBytesRestartsThePair) {
    fresh();
    port_out(0x40, 0x99, 1); // a low byte, then the command: it is forgotten
    port_out(0x43, 0x36, 1);
    port_out(0x40, 0x9B, 1);
    port_out(0x40, 0x2E, 1);
    EXPECT_EQ(pit_divisor(), 0x2E9Bu);
    port_out(0x40, 0x34, 1); // without a command the next two bytes are the next pair
    EXPECT_EQ(pit_divisor(), 0x2E9Bu);
    port_out(0x40, 0x12, 1);
    EXPECT_EQ(pit_divisor(), 0x1234u);
}

TEST(Dac, WritesReadsAndTheDirtyFlag) {
    fresh();
    machine_pal_clean();
    dac_write(254, 9); // 254, 255, then wraps to 0
    EXPECT_EQ(machine_pal_dirty(), 1);
    EXPECT_EQ(machine_pal()[254][0], 0);
    EXPECT_EQ(machine_pal()[255][2], 5);
    EXPECT_EQ(machine_pal()[0][0], 6);
    EXPECT_EQ(machine_pal()[0][2], 8);
    port_out(0x3C9, 0xFF, 1); // entry 1 red: six bits kept
    EXPECT_EQ(machine_pal()[1][0], 63);
    machine_pal_clean();
    EXPECT_EQ(machine_pal_dirty(), 0);
    port_out(0x3C7, 255, 1);
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; i++) got.push_back(port_in(0x3C9, 1));
    EXPECT_EQ(got, (std::vector<uint32_t>{3, 4, 5, 6})); // reads wrap like writes
    EXPECT_EQ(machine_pal_dirty(), 0);                   // reading changes nothing
    EXPECT_EQ(port_in(0x3C7, 1), 0u);
}

TEST(Dac, SixteenBitIndexWriteCarriesRedInItsHighByte) {
    fresh();
    port_out(0x3C8, 0x2A05, 2);
    EXPECT_EQ(machine_pal()[5][0], 42);
    port_out(0x3C9, 0x11, 1);
    EXPECT_EQ(machine_pal()[5][1], 0x11);
}

TEST(Vga, RetraceStatusAlternatesAndTheRetraceCounterSteps) {
    fresh();
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; i++) got.push_back(port_in(0x3DA, 1));
    EXPECT_EQ(got, (std::vector<uint32_t>{9, 0, 9, 0}));
    int32_t f = machine_frames();
    vga_retrace(123456789012345LL);
    EXPECT_EQ(machine_frames(), f + 1);
    EXPECT_EQ(machine_retrace_qpc(), 123456789012345LL);
    EXPECT_EQ(machine_mode(), 3);
}

TEST(KeyQueue, BytesReachTheDataPortInOrderAndEachWakes) {
    fresh();
    static int wakes;
    wakes = 0;
    kq_set_wake([] { wakes++; });
    for (uint8_t b : {0xE0, 0x1D, 0xE0, 0x9D}) kq_put(b);
    EXPECT_EQ(wakes, 4);
    EXPECT_EQ(kq_pending(), 4u);
    EXPECT_EQ(drain_port60(), (std::vector<uint8_t>{0xE0, 0x1D, 0xE0, 0x9D}));
    EXPECT_EQ(port_in(0x60, 1), 0x9Du); // the last byte stays in the port
}

TEST(KeyQueue, OverrunAndCountWrap) {
    struct Row {
        const char *name;
        uint32_t start; // both counts
        int n;          // bytes put, value i & 255
        size_t kept;
        int first; // value of the first byte taken
    } rows[] = {
        {"300 bytes keep the newest 256", 0, 300, 256, 44},
        {"counts wrap at 32 bits", 0xFFFFFFFEu, 4, 4, 0},
        {"overrun across the wrap", 0xFFFFFF00u, 260, 256, 4},
    };
    for (const Row &r : rows) {
        fresh();
        kq_set_counts(r.start, r.start);
        for (int i = 0; i < r.n; i++) kq_put((uint8_t)i);
        std::vector<uint8_t> got = drain_port60();
        ASSERT_EQ(got.size(), r.kept) << r.name;
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(got[i], (uint8_t)(r.first + i)) << r.name << " " << i;
    }
}

TEST(Ports, FixedAnswersAndSizes) {
    struct Row {
        uint32_t port;
        int size;
        uint32_t want;
    } rows[] = {
        {0x61, 1, 0},     {0x201, 1, 0xF0}, {0x40, 2, 0xFFFF}, {0x2E8, 4, 0xFFFFFFFF},
        {0x3C8, 1, 0xFF}, {0x10060, 1, 0}, // the port number is cut to 16 bits: the keyboard's data port
    };
    for (const Row &r : rows) {
        fresh();
        EXPECT_EQ(port_in(r.port, r.size), r.want) << std::hex << r.port;
    }
}

TEST(Ports, UnknownPortsLoggedOncePerDirectionKnownOnesNever) {
    fresh();
    cpu_set_cur_eip(0x123456);
    port_out(0x20, 0x20, 1);
    port_out(0x21, 0, 1);
    port_out(0x61, 3, 1);
    port_out(0x2E0, 0x55, 1);
    port_out(0x2E0, 0x66, 1);
    port_in(0x2E0, 2);
    port_in(0x2E0, 2);
    EXPECT_EQ(log_text(), "OUT porta 0x2e0 <- 0x55 (size 1)  [prima volta, da 0x123456]\n"
                          "IN  porta 0x2e0 (size 2) -> 0xffffffff  [prima volta, da 0x123456]\n");
    ports_forget_seen();
    log_clear();
    port_out(0x2E0, 0x77, 1);
    EXPECT_EQ(log_text(), "OUT porta 0x2e0 <- 0x77 (size 1)  [prima volta, da 0x123456]\n");
}

// Every device in a state of its own, saved; the machine then changed; loaded again, each device
// goes on from where it was saved.
TEST(MachineState, LoadGoesOnFromWhereTheSaveWas) {
    fresh();
    port_out(0x21, 0xB8, 1);
    pic_begin(1);
    port_out(0x43, 0x36, 1);
    port_out(0x40, 0x9B, 1);
    port_out(0x40, 0x2E, 1);
    port_out(0x40, 0x34, 1); // half of the next pair
    dac_write(7, 4);         // entry 7 whole, entry 8 red
    port_out(0x3C7, 7, 1);
    port_in(0x3C9, 1); // the read side at entry 7 green
    port_in(0x3DA, 1);
    vga_set_mode(0x13);
    vga_retrace(42);
    for (uint8_t b : {0x1E, 0x9E, 0x30}) kq_put(b);
    kq_take();
    cpu_set_vif(0);
    cpu_set_cur_eip(0x101234);
    cpu_count_exc();
    irq_owe0();
    irq_owe0();
    irq_set_vec(8, 0xCAFE0000u);
    MachineState saved, again;
    memset(&saved, 0, sizeof saved); // padding alike in both, for the comparison at the end
    memset(&again, 0, sizeof again);
    machine_save(&saved);

    fresh();
    dac_write(0, 768);
    kq_put(0x01);
    irq_set_vec(9, 0x1234);
    machine_load(&saved);

    EXPECT_EQ(port_in(0x21, 1), 0xB8u);
    EXPECT_EQ(pic_in_service(1), 1);
    EXPECT_EQ(pic_in_service(0), 0);
    port_out(0x40, 0x12, 1);
    EXPECT_EQ(pit_divisor(), 0x1234u);
    EXPECT_EQ(port_in(0x3C9, 1), 1u); // entry 7 green
    EXPECT_EQ(port_in(0x3C9, 1), 2u);
    EXPECT_EQ(port_in(0x3C9, 1), 3u); // entry 8 red
    port_out(0x3C9, 9, 1);            // the write side at entry 8 green
    EXPECT_EQ(machine_pal()[8][1], 9);
    EXPECT_EQ(machine_pal()[9][0], 0);
    EXPECT_EQ(port_in(0x3DA, 1), 0u);
    EXPECT_EQ(machine_mode(), 0x13);
    EXPECT_EQ(machine_retrace_qpc(), 42);
    EXPECT_EQ(port_in(0x60, 1), 0x1Eu);
    EXPECT_EQ(drain_port60(), (std::vector<uint8_t>{0x9E, 0x30}));
    EXPECT_EQ(machine_vif(), 0);
    EXPECT_EQ(cpu_cur_eip(), 0x101234u);
    EXPECT_EQ(irq_pend0(), 2);
    EXPECT_EQ(irq_vec(8), 0xCAFE0000u);
    EXPECT_EQ(irq_vec(9), 0u);
    machine_load(&saved);
    machine_save(&again);
    EXPECT_EQ(memcmp(&again, &saved, sizeof saved), 0);
}

// A state from elsewhere (a damaged save) with a component index past blue must not index
// outside the palette.
TEST(MachineState, ComponentIndexesAreKeptInRange) {
    fresh();
    MachineState m;
    machine_save(&m);
    m.dac.sub_w = 200;
    m.dac.sub_r = 7;
    m.vga.toggle = 6;
    machine_load(&m);
    port_out(0x3C9, 5, 1);
    port_in(0x3C9, 1);
    EXPECT_EQ(port_in(0x3DA, 1), 9u);
}
