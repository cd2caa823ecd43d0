// Instruction lengths of 32-bit x86 code: prefixes, the one-, two- and three-byte opcode maps,
// ModRM with SIB and displacements in either address size, and immediates in either operand
// size. What the fault handler must see itself is told apart by kind; the rest is plain.
#include "machine/insn.h"

namespace {

// Reads code bytes without ever going past avail. A failed read clears ok, and nothing sets it
// again, so callers can decode straight through on the zeros that byte() hands out and test ok
// once at the end. at never exceeds avail, which is what keeps the subtraction in skip from
// wrapping.
struct Cursor {
    const uint8_t *p;
    size_t avail, at;
    bool ok;
    uint8_t byte() {
        if (at >= avail) {
            ok = false;
            return 0;
        }
        return p[at++];
    }
    void skip(unsigned n) {
        if (avail - at < n) {
            ok = false;
            at = avail;
        } else {
            at += n;
        }
    }
};

// The ModRM byte and what it brings along (SIB, displacement); returns its reg field.
unsigned modrm(Cursor &c, bool addr16) {
    // Example with 32-bit addressing: 44 24 08 gives mod 1, rm 4, so a SIB byte follows and then a
    // disp8, three bytes in all. With mod 3 the operand is a register and nothing follows.
    uint8_t m = c.byte();
    unsigned mod = m >> 6, rm = m & 7;
    if (addr16) {
        if (mod == 0 && rm == 6)
            c.skip(2);
        else if (mod == 1)
            c.skip(1);
        else if (mod == 2)
            c.skip(2);
    } else if (mod != 3) {
        if (rm == 4) {
            uint8_t sib = c.byte();
            // With mod 0, a SIB base of 5 means no base register but a disp32. The chain below
            // cannot count it a second time, since for mod 0 it wants rm 5 and here rm is 4.
            if (mod == 0 && (sib & 7) == 5) c.skip(4);
        }
        if (mod == 0 && rm == 5)
            c.skip(4);
        else if (mod == 1)
            c.skip(1);
        else if (mod == 2)
            c.skip(4);
    }
    return (m >> 3) & 7;
}

// The two- and three-byte maps (after 0F).
InsnKind two_byte(Cursor &c, bool op16, bool addr16) {
    uint8_t op = c.byte();
    if (op >= 0x80 && op <= 0x8F) { // Jcc rel32
        // The displacement follows the operand size: 0F 84 takes four more bytes, six in all, and
        // with a 66 prefix only two.
        c.skip(op16 ? 2 : 4);
        return InsnKind::FLOW;
    }
    switch (op) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x0D:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x2F:
    case 0xA3:
    case 0xA5:
    case 0xAB:
    case 0xAD:
    case 0xAE:
    case 0xAF:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7:
    case 0xB8:
    case 0xBB:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF:
    case 0xC0:
    case 0xC1:
    case 0xC3:
    case 0xC7:
        modrm(c, addr16);
        return InsnKind::PLAIN;
    // These carry an imm8 after the operand. SHLD and SHRD show the difference: A4 and AC have a
    // count byte, while A5 and AD in the group above take the count from CL.
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0xA4:
    case 0xAC:
    case 0xBA:
    case 0xC2:
    case 0xC4:
    case 0xC5:
    case 0xC6:
        modrm(c, addr16);
        c.skip(1);
        return InsnKind::PLAIN;
    // No ModRM here: the opcode is the whole instruction, or holds the register itself as in BSWAP
    // (C8 to CF).
    case 0x31:
    case 0x77:
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA8:
    case 0xA9:
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCC:
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return InsnKind::PLAIN;
    case 0x38: // three-byte map with ModRM
        // The third opcode byte is consumed but not looked at, as the length is worked out the
        // same way for the whole map.
        c.byte();
        modrm(c, addr16);
        return InsnKind::PLAIN;
    case 0x3A: // three-byte map with ModRM and an imm8
        c.byte();
        modrm(c, addr16);
        c.skip(1);
        return InsnKind::PLAIN;
    default:
        break;
    }
    if ((op >= 0x40 && op <= 0x4F) || (op >= 0x50 && op <= 0x6F) || (op >= 0x74 && op <= 0x76) ||
        (op >= 0x7C && op <= 0x7F) || (op >= 0x90 && op <= 0x9F) || (op >= 0xD0 && op <= 0xFE)) {
        modrm(c, addr16);
        return InsnKind::PLAIN;
    }
    // System instructions (SYSCALL, control registers, UD2, ...) and unassigned opcodes.
    c.ok = false;
    // With ok cleared, the last test in insn_decode turns the result into length 0 instead of the
    // count of bytes read so far.
    return InsnKind::UNKNOWN;
}

} // namespace

// Returns the kind and a length of 1 to 15, or UNKNOWN with length 0 when the bytes run out or the
// instruction is not accepted. A caller must not step forward by the length without looking at the
// kind.
Insn insn_decode(const uint8_t *code, size_t avail) {
    Cursor c = {code, avail, 0, true};
    bool op16 = false, addr16 = false;
    uint8_t op;
    for (;;) {
        op = c.byte();
        // Tested before op is used: a failed read returns 0, which would otherwise pass for the
        // ADD opcode 00.
        if (!c.ok || c.at > 15) return {InsnKind::UNKNOWN, 0};
        // Only 66 and 67 change the length of what follows; the segment, LOCK and REP prefixes
        // just count as a byte each.
        if (op == 0x66)
            op16 = true;
        else if (op == 0x67)
            addr16 = true;
        else if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0x64 || op == 0x65 ||
                 op == 0xF0 || op == 0xF2 || op == 0xF3)
            continue;
        else
            break;
    }
    // Size of a full immediate. 81 C0 with its imm32 is six bytes; 66 81 C0 with an imm16 is five.
    const unsigned iz = op16 ? 2 : 4;
    InsnKind kind = InsnKind::PLAIN;
    // The low three bits pick the form: 0 to 3 have a ModRM, 4 is AL with an imm8, 5 is the
    // accumulator with a full immediate. 6 and 7 are other instructions and go to the switch.
    if (op < 0x40 && (op & 7) < 6) { // the ALU block: ADD OR ADC SBB AND SUB XOR CMP
        if ((op & 7) < 4)
            modrm(c, addr16);
        else
            c.skip((op & 7) == 4 ? 1 : iz);
    } else if (op >= 0x70 && op <= 0x7F) {
        c.skip(1);
        kind = InsnKind::FLOW;
    } else if (op >= 0xB0 && op <= 0xB7) {
        c.skip(1);
    } else if (op >= 0xB8 && op <= 0xBF) {
        c.skip(iz);
    } else if (op >= 0xD8 && op <= 0xDF) { // x87
        modrm(c, addr16);
    } else {
        switch (op) {
        case 0x0F:
            kind = two_byte(c, op16, addr16);
            break;
        case 0x62:
        case 0x63:
        case 0x84:
        case 0x85:
        case 0x86:
        case 0x87:
        case 0x88:
        case 0x89:
        case 0x8A:
        case 0x8B:
        case 0x8C:
        case 0x8D:
        case 0x8E:
        case 0x8F:
        case 0xC4:
        case 0xC5:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xFE:
            modrm(c, addr16);
            break;
        case 0xC6:
        case 0xC7: // MOV r/m, imm; with ModRM F8 a transaction start, which may jump
            // The ModRM byte is only peeked at, so modrm below still reads it; the bounds test
            // comes first because this access bypasses byte().
            if (c.at < c.avail && c.p[c.at] == 0xF8) return {InsnKind::UNKNOWN, 0};
            modrm(c, addr16);
            c.skip(op == 0xC6 ? 1 : iz);
            break;
        case 0x69:
        case 0x81:
            modrm(c, addr16);
            c.skip(iz);
            break;
        case 0x6B:
        case 0x80:
        case 0x82:
        case 0x83:
        case 0xC0:
        case 0xC1:
            modrm(c, addr16);
            c.skip(1);
            break;
        case 0x68:
            c.skip(iz);
            break;
        case 0x6A:
        case 0xA8:
        case 0xD4:
        case 0xD5:
        case 0xE4:
        case 0xE5:
        case 0xE6:
        case 0xE7:
            c.skip(1);
            break;
        case 0xA9:
            c.skip(iz);
            break;
        case 0xA0:
        case 0xA1:
        case 0xA2:
        case 0xA3: // MOV with a memory offset
            // The offset goes by address size, not operand size: 66 A1 is still followed by four
            // bytes, 67 A1 by two.
            c.skip(addr16 ? 2 : 4);
            break;
        case 0xC8: // ENTER
            // An imm16 frame size and an imm8 nesting level.
            c.skip(3);
            break;
        case 0xF6:
        case 0xF7: { // TEST has an immediate, the others of the group none
            // modrm has to run first: it yields the reg field that decides, and steps over the
            // displacement that precedes the immediate. F7 C0 (TEST) is six bytes long, F7 D8
            // (NEG) two.
            unsigned reg = modrm(c, addr16);
            if (reg < 2) c.skip(op == 0xF6 ? 1 : iz);
            break;
        }
        case 0xFF: { // INC DEC CALL CALLF JMP JMPF PUSH
            unsigned reg = modrm(c, addr16);
            if (reg >= 2 && reg <= 5)
                kind = InsnKind::FLOW;
            else if (reg == 7)
                return {InsnKind::UNKNOWN, 0};
            break;
        }
        // POPF and IRET load the flags from the stack, so each has a kind of its own.
        case 0x9D:
            kind = InsnKind::POPF;
            break;
        case 0xCF:
            kind = InsnKind::IRET;
            break;
        case 0xE0:
        case 0xE1:
        case 0xE2:
        case 0xE3:
        case 0xEB:
        case 0xCD:
            c.skip(1);
            kind = InsnKind::FLOW;
            break;
        case 0xE8:
        case 0xE9:
            c.skip(iz);
            kind = InsnKind::FLOW;
            break;
        // Returns that also pop arguments; the count is an imm16 whatever the operand size, hence
        // not iz.
        case 0xC2:
        case 0xCA:
            c.skip(2);
            kind = InsnKind::FLOW;
            break;
        case 0x9A:
        case 0xEA: // far call and jump: offset and selector
            // Seven bytes in all, or six with a 66 prefix, which shortens the offset but not the
            // selector.
            c.skip(iz + 2);
            kind = InsnKind::FLOW;
            break;
        case 0xC3:
        case 0xCB:
        case 0xCC:
        case 0xCE:
        case 0xF1:
        case 0xF4:
            kind = InsnKind::FLOW;
            break;
        case 0x06:
        case 0x07:
        case 0x0E:
        case 0x16:
        case 0x17:
        case 0x1E:
        case 0x1F:
        case 0x27:
        case 0x2F:
        case 0x37:
        case 0x3F:
        case 0x60:
        case 0x61:
        case 0x6C:
        case 0x6D:
        case 0x6E:
        case 0x6F:
        case 0x90:
        case 0x91:
        case 0x92:
        case 0x93:
        case 0x94:
        case 0x95:
        case 0x96:
        case 0x97:
        case 0x98:
        case 0x99:
        case 0x9B:
        case 0x9C:
        case 0x9E:
        case 0x9F:
        case 0xA4:
        case 0xA5:
        case 0xA6:
        case 0xA7:
        case 0xAA:
        case 0xAB:
        case 0xAC:
        case 0xAD:
        case 0xAE:
        case 0xAF:
        case 0xC9:
        case 0xD6:
        case 0xD7:
        case 0xEC:
        case 0xED:
        case 0xEE:
        case 0xEF:
        case 0xF5:
        case 0xF8:
        case 0xF9:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFD:
            break;
        default:
            if (op >= 0x40 && op <= 0x5F) break; // INC DEC PUSH POP of a register
            return {InsnKind::UNKNOWN, 0};
        }
    }
    // The 15-byte limit of x86 is tested again because operands count too: ten prefixes before C7
    // 05 with its disp32 and imm32 pass the test in the loop at 11 bytes but end at 20.
    if (!c.ok || c.at > 15) return {InsnKind::UNKNOWN, 0};
    return {kind, (unsigned)c.at};
}
