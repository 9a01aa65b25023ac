/*
 * Keeps one virtual PC over a temporary directory for the whole process and puts its state back
 * before each input. The first Machine built sets up the ROM, the directory and the PC through
 * shared(); later ones reuse them. A target then runs its routine and compares screen() with its
 * own expected words. A failed check ends in broken(), which never returns, so no code after it
 * needs an error path.
 */
#include "fuzz/fuzz_machine.h"
#include "pc/directory_drive.h"
#include "platform/shared_numbers.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fuzz {

namespace {

namespace fs = std::filesystem;

constexpr const char* BIOS_PATH = "/usr/share/seabios/bios.bin";

// Made at the first input and removed at the exit: a tmpfs when there is
// one, as some targets write a file of a megabyte for every input.
struct Shared {
    std::string drive;
    std::unique_ptr<pc::Rom> rom;
    std::unique_ptr<pc::VirtualPc> pc;
    std::unique_ptr<host::CurrentPc> current;
    std::vector<uint8_t> background;  // the screen's bytes before each input

    Shared() {
        std::string error;
        auto loaded = pc::Rom::load(BIOS_PATH, error);
        if (!loaded) broken(error);
        rom = std::make_unique<pc::Rom>(std::move(*loaded));
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // mkdtemp overwrites the six X's in place, so pattern holds the real directory name
        // afterwards.
        std::string pattern = (base / "quarvel-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) broken("mkdtemp failed");
        drive = pattern;
        pc = std::make_unique<pc::VirtualPc>(pc::AdapterKind::hicolor, *rom, pc::open_directory_drive(drive));
        current = std::make_unique<host::CurrentPc>(*pc);
        for (size_t i = 0; i < 640 * 480; ++i) {
            background.push_back(uint8_t(Machine::background(i)));
            background.push_back(uint8_t(Machine::background(i) >> 8));
        }
    }
    ~Shared() {
        // Taken down in reverse of the building order: current refers to the PC, and the PC's
        // drive was opened on the directory removed last.
        current.reset();
        pc.reset();
        std::error_code ignored;
        fs::remove_all(drive, ignored);
    }
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

Machine::Machine() : pc_(shared().pc.get()) {
    Shared& s = shared();
    std::error_code ignored;
    // Removes the entries but keeps the directory itself, which the PC's drive was opened on.
    for (const auto& entry : fs::directory_iterator(s.drive, ignored)) fs::remove_all(entry.path(), ignored);
    pc_->dos.faults = {};
    if (pc_->adapter.mode() != MODE_HICOLOR) {
        pc::Registers regs;
        regs.ax = 0x0072;
        pc_->bios.interrupt_10h(regs);
    }
    // Copies straight into video memory, not through the window, so the bank an earlier input
    // selected cannot misplace the pattern.
    std::memcpy(pc_->adapter.video_memory_for_tests().data(), s.background.data(), s.background.size());
}

const std::string& Machine::drive() const { return shared().drive; }
const pc::Rom& Machine::rom() const { return *shared().rom; }

// Index 0 gives A5A5h; index 1 gives 40503 >> 3 = 13C6h, and B663h after the XOR.
uint16_t Machine::background(size_t i) { return uint16_t((i * 40503u) >> 3 ^ 0xA5A5u); }

std::vector<uint16_t> Machine::screen() const {
    std::vector<uint16_t> words(640 * 480);
    std::memcpy(words.data(), pc_->adapter.video_memory().data(), 2 * words.size());
    return words;
}

void Machine::require_nothing_left(const char* routine) const {
    if (pc_->dos.open_handles() != 0) broken(std::string(routine) + " left a file open");
    if (pc_->dos.live_blocks() != 0 || pc_->dos.memory_in_use() != 0)
        broken(std::string(routine) + " did not release its memory");
}

void broken(const std::string& what) {
    std::fprintf(stderr, "quarvel fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string first_difference(const std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual) {
    if (expected.size() == actual.size() && std::memcmp(expected.data(), actual.data(), 2 * expected.size()) == 0)
        return "";
    // Indices turn into column and row: 1283 is reported as (3, 2).
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        std::ostringstream out;
        out << "at (" << i % 640 << ", " << i / 640 << ") expected " << std::hex << expected[i] << "h, got "
            << actual[i] << "h";
        return out.str();
    }
    // Reached when the words both screens have agree but their lengths differ.
    return expected.size() == actual.size() ? "" : "screens of different sizes";
}

}  // namespace fuzz
