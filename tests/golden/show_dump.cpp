// Runs the whole demo on a virtual PC for the golden check, and writes what
// it showed: the screen at the first key wait (or at the end, for a run that
// never waits) as the adapter's mode lays it out, and the console transcript.
//   show_dump BIOS DRIVE hicolor|vga OUTPUT_PREFIX
// writes OUTPUT_PREFIX-screen.bin and OUTPUT_PREFIX-console.txt.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pc/firmware.h"
#include "pc/directory_drive.h"
#include "platform/host/host_platform.h"

namespace {

// The bytes the screen shows: the pixels of mode 72h, or the character and
// attribute cells of a text mode.
std::vector<uint8_t> shown_bytes(const pc::ScreenView& view) {
    size_t size = view.width ? size_t(view.stride) * view.height : size_t(view.text_columns) * view.text_rows * 2;
    return {view.video_memory.begin(), view.video_memory.begin() + std::min(size, view.video_memory.size())};
}

struct ScreenAtWait : pc::Observer {
    pc::VirtualPc* machine = nullptr;
    std::vector<uint8_t> screen;
    bool taken = false;
    std::string key_wait(bool first, size_t) override {
        if (first) take();
        return {};
    }
    void program_end(const pc::ProgramEnd&) override { take(); }
    void take() {
        if (taken) return;
        taken = true;
        screen = shown_bytes(machine->adapter.view());
    }
};

bool write_file(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[3], "hicolor") != 0 && std::strcmp(argv[3], "vga") != 0)) {
        std::fprintf(stderr, "usage: %s BIOS DRIVE hicolor|vga OUTPUT_PREFIX\n", argv[0]);
        return 2;
    }
    std::string error;
    auto firmware = pc::Firmware::load(argv[1], pc::DEFAULT_VGA_BIOS_PATH, error);
    if (!firmware) {
        std::fprintf(stderr, "show_dump: %s\n", error.c_str());
        return 2;
    }
    pc::AdapterKind kind = std::strcmp(argv[3], "vga") == 0 ? pc::AdapterKind::vga : pc::AdapterKind::hicolor;
    auto booted = firmware->power_on(kind, pc::open_directory_drive(argv[2]));
    pc::VirtualPc& machine = *booted;
    ScreenAtWait watch;
    watch.machine = &machine;
    machine.observe(&watch);
    machine.dos.queue_keys(" ");
    pc::ProgramEnd end = host::run_program(machine);
    if (end.why != pc::ProgramEnd::Why::exit || end.status != 0) {
        std::fprintf(stderr, "show_dump: the show did not end by its exit with status 0\n");
        return 1;
    }
    std::string prefix = argv[4];
    const std::string& console = machine.dos.console_transcript();
    if (!write_file(prefix + "-screen.bin", watch.screen.data(), watch.screen.size()) ||
        !write_file(prefix + "-console.txt", console.data(), console.size())) {
        std::fprintf(stderr, "show_dump: cannot write %s-*\n", prefix.c_str());
        return 1;
    }
    return 0;
}
