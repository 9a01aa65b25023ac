/*
 * Makes virtual PCs from the default firmware, in two forms. One is a bare machine with a single
 * executable on a drive in memory; the other owns its machine together with a host directory as
 * its drive, so that tests can exchange files with it. Both throw when they cannot be set up.
 * Pixels are read and written straight in video memory, at 640 words a row.
 */
#include "tests/support/test_pc.h"

#include <stdexcept>

#include "tests/support/files.h"
#include "pc/directory_drive.h"
#include "pc/firmware.h"
#include "pc/memory_drive.h"
#include "platform/shared_numbers.h"

namespace test {

std::unique_ptr<pc::VirtualPc> show_machine(const std::string& exe) {
    std::string error;
    auto firmware = pc::Firmware::load(pc::DEFAULT_BIOS_PATH, pc::DEFAULT_VGA_BIOS_PATH, error);
    if (!firmware) throw std::runtime_error(error);
    auto drive = std::make_unique<pc::MemoryDrive>();
    drive->put_file(PICTURE_FILE_NAME, read_bytes(exe));
    return firmware->power_on(pc::AdapterKind::hicolor, std::move(drive));
}

TestPc::TestPc(pc::AdapterKind kind) : TestPc(pc::adapter_model(kind)) {}

TestPc::TestPc(const pc::AdapterModel& model) {
    std::string error;
    auto firmware = pc::Firmware::load(pc::DEFAULT_BIOS_PATH, pc::DEFAULT_VGA_BIOS_PATH, error);
    if (!firmware) throw std::runtime_error(error);
    // Made only after the firmware has loaded, so a failed load leaves no directory behind.
    drive_ = make_temp_dir("quarvel-test");
    if (drive_.empty()) throw std::runtime_error("mkdtemp failed");
    pc_ = firmware->power_on(model, pc::open_directory_drive(drive_.string()));
    current_ = std::make_unique<host::CurrentPc>(*pc_);
}

TestPc::~TestPc() {
    // current_ was made from a reference to the machine, and the machine's drive is the directory,
    // so they go in this order.
    current_.reset();
    pc_.reset();
    remove_temp_dir(drive_);
}

void TestPc::enter_hicolor() {
    pc::Registers regs;
    // AH 0 is the BIOS call that sets a video mode, and AL holds the mode.
    regs.ax = 0x0072;
    pc_->bios.interrupt_10h(regs);
}

uint16_t TestPc::pixel(int x, int y) const {
    auto memory = pc_->adapter.video_memory();
    // Pixel (3, 2) is at byte 2 * (1280 + 3) = 2566, low byte first. Nothing checks the range: x =
    // 640 is the next row's first pixel.
    size_t at = 2 * (640 * size_t(y) + size_t(x));
    return uint16_t(memory[at] | memory[at + 1] << 8);
}

void TestPc::set_pixel(int x, int y, uint16_t value) {
    auto memory = pc_->adapter.video_memory_for_tests();
    size_t at = 2 * (640 * size_t(y) + size_t(x));
    memory[at] = uint8_t(value);
    memory[at + 1] = uint8_t(value >> 8);
}

std::vector<uint16_t> TestPc::screen() const {
    std::vector<uint16_t> words(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) words[640 * y + x] = pixel(x, y);
    return words;
}

void TestPc::write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write_bytes(drive_ / name, bytes);
}

std::vector<uint8_t> TestPc::read_file(const std::string& name) const { return read_bytes(drive_ / name); }

}  // namespace test
