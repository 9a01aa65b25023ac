// int 21h of the emulated PC: each DOS function the DOS back end uses,
// carried out by the virtual PC's DOS services on the program's own
// buffers, with every pointer checked against conventional memory.
//  [X] 00h, 4Ch end   [X] 08h key   [X] 3Ch 3Dh 3Eh 3Fh 40h 41h 42h 56h files
//  [X] 48h 49h 4Ah memory blocks    [ ] anything else: named, not done
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pc/cpu386/conventional_memory.h"
#include "pc/cpu386/dos_memory.h"
#include "pc/virtual_dos.h"

namespace pc::cpu386 {

// The registers a DOS call reads and sets.
struct DosRegisters {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, di = 0, ds = 0, es = 0;
    bool carry = false;
};

class DosInterrupt {
public:
    DosInterrupt(VirtualDos& dos, ConventionalMemory& memory, DosMemory& blocks)
        : dos_(dos), memory_(memory), blocks_(blocks) {}

    // Carries out the call in regs and sets the registers DOS returns.
    // Returns a description of the call when this DOS does not provide it
    // (regs unchanged). The program's end (its exit, the break key, keys
    // run dry) arrives as pc::ProgramEnd, thrown.
    std::optional<std::string> call(DosRegisters& regs);

    // Console text still waiting for its CR LF goes out as it is.
    void flush_console();

    // Told of every range of memory a DOS call wrote, so that the CPU can
    // forget code it translated from there.
    std::function<void(uint32_t linear, uint32_t count)> wrote_memory;

private:
    void console_write(std::span<const uint8_t> bytes);
    void fail(DosRegisters& regs, uint16_t error);
    std::optional<std::string> name_at(uint16_t segment, uint16_t offset) const;

    VirtualDos& dos_;
    ConventionalMemory& memory_;
    DosMemory& blocks_;
    std::string console_;  // the console line being written
};

// "function 2Ah (get date)": how messages name a DOS function.
std::string dos_function_name(uint8_t function);

}  // namespace pc::cpu386
