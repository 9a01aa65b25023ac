// Running the system's main on a virtual PC: the program's end (its exit,
// DOS's break handling, or keys run dry) unwinds back here.
#include "platform/host/host_platform.h"

namespace host {

pc::ProgramEnd run_program(pc::VirtualPc& pc) {
    CurrentPc current(pc);
    try {
        // demo/main.cpp's main, which platform/host/system_main.cpp builds
        // under this name (demo/main.cpp is not in the host's source list).
        quarvel_system_main();
    } catch (const pc::ProgramEnd& end) {
        return pc.report_end(end);
    }
    // main ends through the exit; returning counts as an exit with status 0.
    return pc.report_end({pc::ProgramEnd::Why::exit, 0});
}

}  // namespace host
