// The 386's control, debug and test registers as a program in real mode
// sees them. The emulator library is never given them: its own CR0 is
// kept to the coprocessor bits, and breakpoints are the run loop's.
#pragma once

#include <array>
#include <cstdint>

namespace pc::cpu386 {

constexpr uint32_t CR0_PE = 1u << 0, CR0_MP = 1u << 1, CR0_EM = 1u << 2, CR0_TS = 1u << 3, CR0_ET = 1u << 4,
                   CR0_PG = 1u << 31;
constexpr uint32_t DR6_BD = 1u << 13;
constexpr uint32_t DR7_GD = 1u << 13;

enum class Cr0Write {
    done,
    // Paging without protection: #GP(0), CR0 unchanged.
    general_protection,
    // The program leaves real mode, which the virtual PC does not run.
    protected_mode,
};

struct SystemRegisters {
    // As a BIOS leaves a 386 with a 387: real mode, the coprocessor there.
    uint32_t cr0 = CR0_ET;
    uint32_t cr2 = 0, cr3 = 0;
    std::array<uint32_t, 4> dr{};
    // DR6's undefined bits read as ones.
    uint32_t dr6 = 0xFFFF0FF0, dr7 = 0;
    uint32_t tr6 = 0, tr7 = 0;

    // The bits a 386 keeps; the library's CR0 is to take coprocessor_bits().
    Cr0Write write_cr0(uint32_t value);
    uint32_t coprocessor_bits() const { return cr0 & (CR0_MP | CR0_EM | CR0_TS | CR0_ET); }

    // DR0-DR7 as MOV names them: DR4 and DR5 are DR6 and DR7 again.
    uint32_t debug(unsigned n) const;
    void set_debug(unsigned n, uint32_t value);

    // The linear addresses of the instruction breakpoints DR7 enables
    // (locally or globally, R/W 00), count of them in out.
    unsigned execute_breakpoints(std::array<uint32_t, 4>& out) const;
    // Sets DR6's bit of each instruction breakpoint at linear at.
    void note_execute_breakpoint(uint32_t at);
};

}  // namespace pc::cpu386
