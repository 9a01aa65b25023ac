// The host back end of the seam: every platform_ call goes to the current
// virtual PC.
#pragma once

#include "pc/virtual_pc.h"

namespace host {

// Makes pc the target of the seam while it lives.
class CurrentPc {
public:
    explicit CurrentPc(pc::VirtualPc& pc);
    ~CurrentPc();
    CurrentPc(const CurrentPc&) = delete;
    CurrentPc& operator=(const CurrentPc&) = delete;

private:
    pc::VirtualPc* previous_;
};

// Runs the system's main on pc and returns how it ended.
pc::ProgramEnd run_program(pc::VirtualPc& pc);

}  // namespace host

// The system's main (demo/main.cpp), renamed in the host build by
// platform/host/system_main.cpp, which includes it under this name.
int quarvel_system_main();
