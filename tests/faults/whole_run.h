// One whole headless run of the demo on a fresh virtual PC with a fault
// plan, and everything a test needs to judge how it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/virtual_pc.h"

namespace faults {

struct RunRecord {
    pc::ProgramEnd end{pc::ProgramEnd::Why::exit, 0};
    // At the first key wait: whether it came, the mode, what the console
    // held and the 640 x 480 words of the Hi-Color screen.
    bool waited = false;
    uint8_t mode_at_wait = 0;
    std::string transcript_at_wait;
    std::vector<uint16_t> screen_at_wait;
    // At the end.
    std::string transcript;
    uint8_t final_mode = 0;
    pc::DosCounts counts;
    size_t open_handles = 0, live_blocks = 0;
    uint32_t memory_in_use = 0;
};

// What a test may put between the DOS services and the drive directory.
using DriveWrapper = std::function<std::unique_ptr<pc::Drive>(std::unique_ptr<pc::Drive>)>;

// Runs main with one space queued as the key, the console kept from
// standard output, on the drive directory (wrapped, when wrap is given).
RunRecord whole_run(const pc::Rom& rom, const std::string& drive, const pc::FaultPlan& faults,
                    const DriveWrapper& wrap = {});

// "" when record is a run that ended as a complete show does: exit status
// 0, one key read in mode 72h with nothing on the console yet, text mode
// and the credits at the end, every file closed and every block released.
// The screen is judged by the caller.
std::string ended_like_a_show(const RunRecord& record);

}  // namespace faults
