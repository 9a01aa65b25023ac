// Runs a small DOS program on the emulated 386 of a test PC and keeps how
// it ended: its end, or the message the CPU stopped it with, and what it
// wrote to the console.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pc/cpu386/cpu386.h"
#include "tests/support/observer_hooks.h"
#include "tests/support/test_pc.h"

namespace test {

struct Outcome {
    std::optional<pc::ProgramEnd> end;
    std::string stopped;  // Stopped::what(), when the CPU stopped the program
    std::string console;
};

inline Outcome run_guest(TestPc& machine, const std::vector<uint8_t>& file, const std::string& keys = "") {
    Outcome outcome;
    machine.pc().dos.queue_keys(keys);
    ObserverHooks hooks;
    hooks.on_console = [&](const std::string& text) { outcome.console += text; };
    machine.pc().observe(&hooks);
    // The program may open itself, as quarvel does.
    machine.write_file("QUARVEL.EXE", file);
    try {
        outcome.end = pc::cpu386::run_program(machine.pc(), file);
    } catch (const pc::cpu386::Stopped& stopped) {
        outcome.stopped = stopped.what();
    }
    machine.pc().observe(nullptr);
    return outcome;
}

}  // namespace test
