// A virtual PC for tests: the default BIOS image, a fresh drive directory
// that is removed afterwards, and the seam pointed at it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/firmware.h"
#include "pc/virtual_pc.h"
#include "platform/host/host_platform.h"

namespace test {

using pc::DEFAULT_BIOS_PATH;

// A PC powered on from the default firmware, its drive in memory holding
// the executable at exe (the build's QUARVEL.EXE) under the name the
// program looks for: the whole show, for tests of a run.
std::unique_ptr<pc::VirtualPc> show_machine(const std::string& exe);

class TestPc {
public:
    explicit TestPc(pc::AdapterKind kind = pc::AdapterKind::hicolor);
    explicit TestPc(const pc::AdapterModel& model);
    ~TestPc();

    pc::VirtualPc& pc() { return *pc_; }
    const std::filesystem::path& drive() const { return drive_; }

    // Puts the adapter in mode 72h through the BIOS, as the demo does.
    void enter_hicolor();
    // The pixel at (x, y) in video memory, in the mode 72h layout.
    uint16_t pixel(int x, int y) const;
    void set_pixel(int x, int y, uint16_t value);
    // Rows 0..479 of video memory as 640 words each.
    std::vector<uint16_t> screen() const;
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> read_file(const std::string& name) const;

private:
    std::filesystem::path drive_;
    std::unique_ptr<pc::VirtualPc> pc_;
    std::unique_ptr<host::CurrentPc> current_;
};

}  // namespace test
