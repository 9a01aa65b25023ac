// The DOS build's cost on period hardware: guest instructions executed by
// QUARVEL.EXE on the emulated 386 for the whole show and for each warp
// pass (a deterministic count, each element of a string instruction one),
// on the ATI path and on the VESA path of each VESA card; and the wall time
// of the whole show, and guest instructions a second, with each window
// mapping and each way of running window copies.
// Run by hand: cpu386_bench [DRIVE [PROPER.elf]].
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pc/cpu386/cpu386.h"
#include "pc/directory_drive.h"

namespace {

using pc::cpu386::Cpu386;
using pc::cpu386::WindowCopies;

// The address of warp_pass() in the executable proper, from its symbols.
uint32_t warp_pass_offset(const std::string& elf) {
    std::string command = std::string(QUARVEL_DOS_NM) + " -C " + elf;
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen(command.c_str(), "r"), pclose);
    if (!nm) return 0;
    char line[512];
    while (fgets(line, sizeof line, nm.get())) {
        unsigned long value = 0;
        char kind = 0;
        char name[400] = {};
        if (sscanf(line, "%lx %c %399[^\n]", &value, &kind, name) == 3 && std::string(name) == "warp_pass()")
            return uint32_t(value);
    }
    return 0;
}

std::unique_ptr<pc::VirtualPc> quiet_pc(const std::string& drive, pc::AdapterKind kind = pc::AdapterKind::hicolor,
                                        const std::string& tail = "") {
    std::string error;
    auto rom = pc::Rom::load("/usr/share/seabios/bios.bin", error);
    if (!rom) {
        std::fprintf(stderr, "cpu386_bench: %s\n", error.c_str());
        std::exit(1);
    }
    auto machine = std::make_unique<pc::VirtualPc>(kind, std::move(*rom), pc::open_directory_drive(drive));
    machine->dos.queue_keys(" ");
    machine->dos.set_command_tail(tail);
    return machine;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string drive = argc > 1 ? argv[1] : QUARVEL_BENCH_DRIVE;
    std::string elf = argc > 2 ? argv[2] : QUARVEL_DOS_PROPER_ELF;
    std::vector<uint8_t> exe = pc::cpu386::read_executable(*pc::open_directory_drive(drive), PICTURE_FILE_NAME, drive);
    uint32_t warp_offset = warp_pass_offset(elf);
    if (warp_offset == 0) std::fprintf(stderr, "cpu386_bench: no warp_pass() in %s; passes not counted\n", elf.c_str());

    // The count: every instruction, each pass from its entry to its return.
    struct Path {
        const char* name;
        pc::AdapterKind kind;
        const char* tail;
    };
    const Path paths[] = {{"ATI path (port 1CEh)", pc::AdapterKind::hicolor, ""},
                          {"VESA path, vesa (window function)", pc::AdapterKind::vesa, " /VESA"},
                          {"VESA path, vesa-4k (window function, 4 KiB steps)", pc::AdapterKind::vesa_4k, " /VESA"},
                          {"VESA path, vesa-wide (int 10h 4F05h)", pc::AdapterKind::vesa_wide, " /VESA"}};
    uint64_t ati_count = 0;
    for (const Path& path : paths) {
        auto machine = quiet_pc(drive, path.kind, path.tail);
        // Word by word, so that every element of a copy is counted.
        Cpu386 cpu(*machine, {.copies = WindowCopies::word_by_word});
        cpu.load(exe);
        uint32_t warp_linear = pc::cpu386::linear_address(cpu.program().cs, uint16_t(warp_offset));
        uint64_t count = 0, pass_start = 0;
        uint32_t return_linear = ~0u;
        std::vector<uint64_t> passes;
        cpu.on_instruction = [&](uint32_t linear) {
            if (linear == warp_linear && warp_offset != 0) {
                // The caller's calll left a 32-bit return offset at SS:ESP.
                pc::cpu386::CpuState s = cpu.state();
                uint32_t back = cpu.memory().dword(pc::cpu386::linear_address(s.ss, uint16_t(s.esp)));
                return_linear = pc::cpu386::linear_address(s.cs, uint16_t(back));
                pass_start = count;
            } else if (linear == return_linear) {
                passes.push_back(count - pass_start);
                return_linear = ~0u;
            }
            ++count;
        };
        auto start = std::chrono::steady_clock::now();
        pc::ProgramEnd end = cpu.run();
        double counted_time = seconds_since(start);
        if (path.kind == pc::AdapterKind::hicolor) ati_count = count;
        std::printf("%s, whole show: %llu guest instructions, %llu bank selects (exit status %d; %.2f s with the "
                    "counting hook)\n",
                    path.name, (unsigned long long)count, (unsigned long long)machine->adapter.traffic().bank_selects,
                    end.status, counted_time);
        for (size_t i = 0; i < passes.size(); ++i)
            std::printf("  warp pass %zu: %llu instructions\n", i + 1, (unsigned long long)passes[i]);
    }

    // The wall time, no hooks, on the ATI path.
    const struct {
        const char* name;
        pc::cpu386::Options options;
    } ways[] = {{"copies whole", {WindowCopies::whole}}, {"copies word by word", {WindowCopies::word_by_word}}};
    for (const auto& way : ways) {
        auto machine = quiet_pc(drive);
        auto start = std::chrono::steady_clock::now();
        pc::cpu386::run_program(*machine, exe, way.options);
        double elapsed = seconds_since(start);
        const auto& traffic = machine->adapter.traffic();
        std::printf("whole show, %s: %.2f s, %.0f million guest instructions a second (window words written %llu, "
                    "read %llu; bank selects %llu)\n",
                    way.name, elapsed, double(ati_count) / elapsed / 1e6,
                    (unsigned long long)traffic.window_words_written, (unsigned long long)traffic.window_words_read,
                    (unsigned long long)traffic.bank_selects);
    }
    return 0;
}
