/*
 * Runs the program on a fresh virtual PC under a fault plan and gathers what it leaves into a
 * record, which a second function turns into text naming each departure from a sound ending. The
 * record fills in two stages: a hook takes the mode, console and screen at the first key wait, and
 * the rest is read after the program has ended. A run that never reaches the wait keeps the
 * defaults of the first stage.
 */
#include "tests/faults/whole_run.h"

#include <cstring>
#include <sstream>

#include "platform/host/host_platform.h"
#include "tests/support/credits_text.h"
#include "pc/directory_drive.h"
#include "tests/support/observer_hooks.h"

namespace faults {

namespace {

constexpr size_t SCREEN_WORDS = 640 * 480;

std::vector<uint16_t> hicolor_screen(const pc::Adapter& adapter) {
    std::vector<uint16_t> words(SCREEN_WORDS);
    auto memory = adapter.video_memory();
    // The shift binds tighter than the or, so bytes 1F, 7C give 0x7C1F.
    for (size_t i = 0; i < SCREEN_WORDS; ++i) words[i] = uint16_t(memory[2 * i] | memory[2 * i + 1] << 8);
    return words;
}

const char* why_name(pc::ProgramEnd::Why why) {
    switch (why) {
        case pc::ProgramEnd::Why::exit: return "the exit";
        case pc::ProgramEnd::Why::break_key: return "the break key";
        case pc::ProgramEnd::Why::keys_exhausted: return "a key read after the keys ran out";
        default: return "another end";
    }
}

}  // namespace

RunRecord whole_run(const pc::Rom& rom, const std::string& drive, const pc::FaultPlan& faults,
                    const DriveWrapper& wrap) {
    auto directory = pc::open_directory_drive(drive);
    // An empty wrap tests false and the drive is passed on as it is; calling an empty
    // std::function would throw.
    pc::VirtualPc machine(pc::AdapterKind::hicolor, rom, wrap ? wrap(std::move(directory)) : std::move(directory));
    test::ObserverHooks hooks;
    machine.observe(&hooks);
    RunRecord record;
    machine.dos.faults = faults;
    machine.dos.queue_keys(" ");
    // The screen has to be copied during the wait, because the program goes on to change the mode
    // afterwards. The references captured here stay valid, since the program runs to its end
    // inside this function.
    hooks.on_first_key_wait = [&] {
        record.waited = true;
        record.mode_at_wait = machine.adapter.mode();
        record.transcript_at_wait = machine.dos.console_transcript();
        record.screen_at_wait = hicolor_screen(machine.adapter);
    };
    record.end = host::run_program(machine);
    record.transcript = machine.dos.console_transcript();
    record.final_mode = machine.adapter.mode();
    record.counts = machine.dos.counts();
    record.open_handles = machine.dos.open_handles();
    record.live_blocks = machine.dos.live_blocks();
    record.memory_in_use = machine.dos.memory_in_use();
    return record;
}

// Each check adds its own fragment, so one string can report several departures at once.
std::string ended_like_a_show(const RunRecord& r) {
    std::ostringstream out;
    if (r.end.why != pc::ProgramEnd::Why::exit) out << "ended by " << why_name(r.end.why) << "; ";
    if (r.end.status != 0) out << "exit status " << int(r.end.status) << "; ";
    if (!r.waited) out << "never waited for a key; ";
    // The mode is judged only after a wait, as its default 0 would otherwise be reported too.
    // std::hex stays in force on a stream, so std::dec must follow it, or 16 key reads would later
    // print as 10.
    if (r.waited && r.mode_at_wait != 0x72) out << "waited in mode " << std::hex << int(r.mode_at_wait) << std::dec << "h; ";
    if (!r.transcript_at_wait.empty()) out << "console written before the key; ";
    if (r.counts.key_reads != 1) out << r.counts.key_reads << " key reads; ";
    if (r.final_mode != 0x03) out << "ended in mode " << std::hex << int(r.final_mode) << std::dec << "h; ";
    if (r.transcript != test::credits_text()) out << "the console is not the credits; ";
    if (r.open_handles != 0) out << r.open_handles << " files left open; ";
    if (r.live_blocks != 0 || r.memory_in_use != 0)
        out << r.live_blocks << " blocks (" << r.memory_in_use << " bytes) not released; ";
    return out.str();
}

}  // namespace faults
