// Lengths of 32-bit x86 instructions, as far as the fault handler needs them: it runs a game's
// CLI section ahead to the next instruction it must see (a POPFD, an IRETD, any change of the
// flow), instead of single-stepping every instruction in between.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum class InsnKind {
    PLAIN,  // runs on to the next instruction (or faults, and the handler resumes after it)
    POPF,   // POPFD, or POPF with an operand-size prefix
    IRET,   // IRETD, or IRET with an operand-size prefix
    FLOW,   // anything that may continue elsewhere: jumps, calls, returns, INT, HLT, ...
    UNKNOWN // not decoded (an opcode this decoder does not know, or cut off by the end)
};

struct Insn {
    InsnKind kind;
    unsigned len; // bytes, prefixes included; 0 for InsnKind::UNKNOWN
};

// The instruction at code (at most avail bytes readable there), in 32-bit code.
Insn insn_decode(const uint8_t *code, size_t avail);
