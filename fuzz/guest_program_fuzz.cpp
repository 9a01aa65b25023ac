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

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t MAX_CODE = 4096;
constexpr int SLICES = 3;   // the host time a program gets: about 30 ms
constexpr uint64_t TICKS = 120;  // or two seconds of bus time

// An MZ file of two paragraphs of header, the code, and 4 KiB beyond it.
std::vector<uint8_t> mz_file(const uint8_t* code, size_t size) {
    std::vector<uint8_t> file(32, 0);
    file.insert(file.end(), code, code + size);
    uint32_t total = uint32_t(file.size());
    auto put = [&](size_t at, uint16_t value) {
        file[at] = uint8_t(value);
        file[at + 1] = uint8_t(value >> 8);
    };
    file[0] = 'M';
    file[1] = 'Z';
    put(0x02, uint16_t(total % 512));
    put(0x04, uint16_t((total + 511) / 512));
    put(0x08, 2);
    put(0x0A, 0x100);
    put(0x0C, 0x100);
    put(0x10, 0x0FFE);
    return file;
}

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
        pc::cpu386::run_program(machine, mz_file(data, size));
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
