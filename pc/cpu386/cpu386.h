// The emulated 386 with its x87 (Debian's Unicorn engine in 16-bit mode)
// that runs a real DOS executable on the virtual PC: int 10h reaches the
// video BIOS, int 21h the DOS services, OUT the adapter's ports, the A000h
// window the adapter's banked video memory, F0000h the BIOS ROM; on a VESA
// card a far call to the window function at C000:0100 reaches the video BIOS.
//  [X] MZ loading, PSP, its command tail   [X] int 10h (VBE blocks at ES:DI), int 20h, int 21h
//  [X] the VESA window function            [X] OUT, 8/16/32 bits
//  [X] A000h window      [X] ROM, writes ignored          [X] faults named
//  [X] the 386's opcode map decides what runs (opcode_map.h); CPU
//      exceptions delivered as in real mode, through the program's vectors
//  [X] CR0, CR2, CR3, DR0-DR7, TR6, TR7 the program's own; instruction
//      breakpoints and general detect raise #DB
//  [ ] protected mode (PE) ends the run with a message; data breakpoints
//      and segment limits on data are not checked
//  [ ] IN reads all ones; B0000h-EFFFFh and the 64 KiB above 1 MiB are an
//      empty bus; the interrupt vectors are not used (interrupts arrive here)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/cpu386/conventional_memory.h"
#include "pc/cpu386/mz_loader.h"
#include "pc/virtual_pc.h"

namespace pc::cpu386 {

// How REP MOVSW between the A000h window and conventional memory runs
// (pc/cpu386/word_copy.h); the adapter sees the same accesses and the bus
// clock the same ticks either way.
enum class WindowCopies {
    word_by_word,  // one block and one call into the adapter a word
    whole,         // one block a copy, the words in runs up to each tick
};

struct Options {
    WindowCopies copies = WindowCopies::whole;
};

// The executable could not be loaded, or the emulated CPU stopped the
// program: a CPU fault, an interrupt or DOS function this PC lacks. what()
// names it and the address.
struct Stopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the processor is, for probes and messages. Inside on_instruction,
// eip is that instruction's.
struct CpuState {
    uint16_t cs, ds, es, ss;
    uint32_t eip, esp, eflags;
};

class Cpu386 {
public:
    explicit Cpu386(VirtualPc& pc, Options options = {});
    ~Cpu386();
    Cpu386(const Cpu386&) = delete;
    Cpu386& operator=(const Cpu386&) = delete;

    // Loads an MZ executable (the bytes of its file) as DOS does; throws
    // Stopped when it cannot.
    void load(std::span<const uint8_t> executable, const std::string& dos_path = "C:\\QUARVEL.EXE");
    // Runs the loaded program to its end: its exit, the break key or keys
    // run dry. Throws Stopped on a fault.
    ProgramEnd run();

    // Called before every instruction with its linear address, when set
    // before run (slow: for counting and tracing).
    std::function<void(uint32_t linear)> on_instruction;

    const LoadedProgram& program() const { return program_; }
    CpuState state() const;
    ConventionalMemory& memory() { return memory_; }

private:
    struct Engine;
    VirtualPc& pc_;
    Options options_;
    ConventionalMemory memory_;
    LoadedProgram program_{};
    bool loaded_ = false;
    std::unique_ptr<Engine> engine_;
};

// Runs executable on pc and returns how it ended, reported to pc's observer,
// like host::run_program; throws Stopped, the end unreported: the caller
// says how such a run ends.
ProgramEnd run_program(VirtualPc& pc, std::span<const uint8_t> executable, Options options = {});

// The file name on drive, found as DOS finds it (capitals or not), read
// through the end of the executable its MZ header announces; throws Stopped
// when there is none or it is no MZ file. drive_name says where, for the
// message.
std::vector<uint8_t> read_executable(Drive& drive, const std::string& name, const std::string& drive_name);

}  // namespace pc::cpu386
