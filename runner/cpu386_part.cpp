// The emulated 386 as a part the runner loads for --cpu 386.
#include "runner/parts.h"
#include "pc/cpu386/cpu386.h"

namespace {

pc::ProgramEnd run_quarvel_exe(pc::VirtualPc& machine, const std::string& drive_name, std::string& stopped) {
    try {
        return pc::cpu386::run_program(machine,
                                       pc::cpu386::read_executable(machine.dos.drive(), PICTURE_FILE_NAME, drive_name));
    } catch (const pc::cpu386::Stopped& stop) {
        stopped = stop.what();
        // Not a normal end: the display does not keep the screen up.
        return machine.report_end({pc::ProgramEnd::Why::closed, 0});
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const host::PartHeader* quarvel_part_v1() {
    static const host::Cpu386Part part{{host::PART_ABI, host::PartKind::cpu386, QUARVEL_VERSION},
                                            run_quarvel_exe};
    return &part.header;
}
