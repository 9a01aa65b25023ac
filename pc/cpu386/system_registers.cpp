/*
 * Holds CR0 and the debug registers as plain values, masking CR0 and DR6 on write; the breakpoint
 * queries decode DR7 on each call, so a change to it counts at once.
 */
#include "pc/cpu386/system_registers.h"

namespace pc::cpu386 {

Cr0Write SystemRegisters::write_cr0(uint32_t value) {
    // Both refusals precede the store, so cr0 keeps its old value.
    if ((value & CR0_PG) && !(value & CR0_PE)) return Cr0Write::general_protection;
    if (value & CR0_PE) return Cr0Write::protected_mode;
    cr0 = value & (CR0_MP | CR0_EM | CR0_TS | CR0_ET);
    return Cr0Write::done;
}

uint32_t SystemRegisters::debug(unsigned n) const {
    if (n < 4) return dr[n];
    return n == 4 || n == 6 ? dr6 : dr7;
}

void SystemRegisters::set_debug(unsigned n, uint32_t value) {
    if (n < 4) dr[n] = value;
    else if (n == 4 || n == 6) dr6 = (value & 0xE00F) | 0xFFFF0FF0;  // B0-B3, BD, BS, BT
    else dr7 = value;
}

namespace {

// For i = 1 the enable bits are 2-3 and the R/W field bits 20-21.
bool breaks_on_execution(uint32_t dr7, unsigned i) {
    bool enabled = (dr7 >> (2 * i)) & 3;
    return enabled && ((dr7 >> (16 + 4 * i)) & 3) == 0;
}

}  // namespace

unsigned SystemRegisters::execute_breakpoints(std::array<uint32_t, 4>& out) const {
    unsigned count = 0;
    // Packed: with only 1 and 3 enabled, out[0] is dr[1], out[1] is dr[3] and the rest stays
    // untouched.
    for (unsigned i = 0; i < 4; ++i)
        if (breaks_on_execution(dr7, i)) out[count++] = dr[i];
    return count;
}

void SystemRegisters::note_execute_breakpoint(uint32_t at) {
    // Bits accumulate until set_debug rewrites DR6; registers sharing an address each set theirs.
    for (unsigned i = 0; i < 4; ++i)
        if (breaks_on_execution(dr7, i) && dr[i] == at) dr6 |= 1u << i;
}

}  // namespace pc::cpu386
