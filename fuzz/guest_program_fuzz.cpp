// Any program on the emulated 386: whatever its bytes, the run ends as a
// program's run ends (its exit, a key read that finds none, an end asked
// for between slices or at a tick) or with the CPU's own message naming
// the fault; never with an abort, a sanitizer's report or a hang of the
// host.
//
// Input: the program's code, loaded at 0810:0000 as DOS loads an MZ file.
#include "fuzz/fuzz_machine.h"
#include "pc/cpu386/cpu386.h"
#include "pc/memory_drive.h"
#include "tests/cpu386/mz_file.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t MAX_CODE = 4096;
constexpr int SLICES = 3;   // the host time a program gets: about 30 ms
constexpr uint64_t TICKS = 120;  // or two seconds of bus time

// Ends the run once it has had its time.
struct Timekeeper : pc::Observer {
    explicit Timekeeper(pc::VirtualPc& pc) : pc(pc) {}
    void slice_ended() override {
        if (++slices >= SLICES) pc.dos.request_end();
    }
    void tick(uint64_t ticks) override {
        if (ticks >= TICKS) pc.dos.request_end();
    }
    pc::VirtualPc& pc;
    int slices = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > MAX_CODE) return -1;
    // A PC of its own for each program: an end asked for stays asked.
    static fuzz::Machine shared;
    pc::VirtualPc machine(pc::AdapterKind::hicolor, shared.rom(), std::make_unique<pc::MemoryDrive>());
    Timekeeper timekeeper(machine);
    machine.observe(&timekeeper);
    try {
        pc::cpu386::run_program(machine, test::mz_file(test::Code().bytes(std::span(data, size))));
    } catch (const pc::cpu386::Stopped& stopped) {
        // The CPU's own end: it must say what happened.
        if (std::string(stopped.what()).empty()) {
            std::fprintf(stderr, "quarvel fuzz: a stop without a message\n");
            std::abort();
        }
    } catch (const pc::ProgramEnd&) {
        // An end the DOS services report outside a run (not expected, but a
        // program's end all the same).
    }
    return 0;
}
