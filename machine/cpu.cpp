// The emulated processor's own state: the virtual interrupt flag that CLI, STI, POPFD, IRETD and
// DPMI 0900h-0902h change, the game address of the instruction the fault handler is emulating
// (for the log lines of ports and services), and the count of emulated faults.
#include "machine/machine_private.h"
#include <atomic>

// The flag is changed on the game's thread and read by the timer thread (whether a held game
// takes its interrupts itself), the debug line and the hooks: sequentially consistent exchanges
// and loads, as the interlocked operations they replace. 32 bits, so that tests' code can read it.
static std::atomic<int32_t> s_vif{1};
static_assert(sizeof s_vif == 4 && std::atomic<int32_t>::is_always_lock_free);
// The game's thread alone writes these; the count is also read by the debug line and the
// switches (relaxed: a value on its own).
static uint32_t s_cur_eip;
static std::atomic<int32_t> s_exc_count;

int machine_vif(void) {
    return s_vif.load();
}

int cpu_set_vif(int on) {
    return s_vif.exchange(on ? 1 : 0);
}

const void *cpu_vif_addr(void) {
    return &s_vif;
}

void cpu_set_cur_eip(uint32_t game_addr) {
    s_cur_eip = game_addr;
}

uint32_t cpu_cur_eip(void) {
    return s_cur_eip;
}

void cpu_count_exc(void) {
    s_exc_count.fetch_add(1, std::memory_order_relaxed);
}

int32_t machine_exc_count(void) {
    return s_exc_count.load(std::memory_order_relaxed);
}

void cpu_save(CpuState *s) {
    s->vif = machine_vif();
    s->cur_eip = s_cur_eip;
    s->exc_count = machine_exc_count();
}

void cpu_load(const CpuState *s) {
    cpu_set_vif(s->vif);
    s_cur_eip = s->cur_eip;
    s_exc_count.store(s->exc_count, std::memory_order_relaxed);
}
