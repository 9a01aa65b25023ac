// The real QUARVEL.EXE on the emulated 386 against the system built for
// the host, on the same virtual PC: console output, how the program ended,
// the whole of video memory at the key wait and the adapter traffic must
// agree bit for bit, on every kind of picture, on the failure paths, and on
// the VESA path of every VESA card, whose screen is the ATI path's.
#include <gtest/gtest.h>

#include <functional>

#include "pc/cpu386/cpu386.h"
#include "platform/host/host_platform.h"
#include "tests/support/files.h"
#include "tests/support/test_pc.h"
#include "tests/support/observer_hooks.h"

namespace {

using pc::ProgramEnd;
using test::read_bytes;

constexpr uint32_t PROPER_SIZE = 29304;
constexpr uint32_t SLOT_2 = 643722;  // the second picture's header
constexpr size_t ROW_BYTES = 1280;

// The executable proper and two pictures whose pixels pixel(which, x, y)
// gives, laid out as mkquarvel lays them out.
std::vector<uint8_t> quarvel_exe(const std::function<uint16_t(int, int, int)>& pixel) {
    std::vector<uint8_t> file = read_bytes(QUARVEL_DOS_PROPER_PATH);
    const uint8_t first_header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 16, 0x21};
    for (int which = 0; which < 2; ++which) {
        if (which == 0) file.insert(file.end(), first_header, first_header + 18);
        else file.insert(file.end(), 18, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                uint16_t p = pixel(which, x, y);
                file.push_back(uint8_t(p));
                file.push_back(uint8_t(p >> 8));
            }
    }
    return file;
}

std::vector<uint8_t> default_exe() { return read_bytes(QUARVEL_EXE_PATH); }

std::vector<uint8_t> default_with_bit_15() {
    // Every other pixel of both default pictures, in a checkerboard.
    std::vector<uint8_t> file = default_exe();
    for (uint32_t slot : {PROPER_SIZE, SLOT_2})
        for (uint32_t i = 0; i < 640 * 480; ++i)
            if ((i % 640 + i / 640) % 2) file[slot + 18 + 2 * i + 1] |= 0x80;
    return file;
}

std::vector<uint8_t> flat_exe() {
    return quarvel_exe([](int which, int, int) { return uint16_t(which ? 0x5EF7 : 0x2D6B); });
}

std::vector<uint8_t> noisy_exe() {
    uint32_t state = 0x9E3779B9;
    return quarvel_exe([&](int, int, int) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return uint16_t(state & 0x7FFF);
    });
}

std::vector<uint8_t> cut_at(uint32_t size) {
    std::vector<uint8_t> file = default_exe();
    file.resize(size);
    return file;
}

// What a run showed and left.
struct Show {
    std::string console;
    ProgramEnd end{};
    bool waited = false;
    uint16_t mode_at_wait = 0;
    std::vector<uint8_t> memory_at_wait;  // all 1 MiB of video memory
    uint16_t final_mode = 0;
    pc::AdapterTraffic traffic;
};

enum class Cpu { native, emulated };

Show run_show(Cpu cpu, pc::AdapterKind adapter, const std::vector<uint8_t>& file, const std::string& tail = "") {
    test::TestPc machine(adapter);
    machine.write_file("QUARVEL.EXE", file);
    pc::VirtualPc& pc = machine.pc();
    pc.dos.set_command_tail(tail);
    Show show;
    test::ObserverHooks hooks;
    pc.observe(&hooks);
    hooks.on_console = [&](const std::string& text) { show.console += text; };
    pc.dos.queue_keys(" ");
    hooks.on_first_key_wait = [&] {
        show.waited = true;
        show.mode_at_wait = pc.adapter.mode();
        auto memory = pc.adapter.video_memory();
        show.memory_at_wait.assign(memory.begin(), memory.end());
    };
    if (cpu == Cpu::emulated)
        show.end = pc::cpu386::run_program(pc, pc::cpu386::read_executable(pc.dos.drive(), PICTURE_FILE_NAME, machine.drive().string()));
    else
        show.end = host::run_program(pc);
    show.final_mode = pc.adapter.mode();
    show.traffic = pc.adapter.traffic();
    return show;
}

// The first pixel that differs, for the failure message.
std::string first_difference(const std::vector<uint8_t>& native, const std::vector<uint8_t>& emulated) {
    for (size_t i = 0; i + 1 < native.size(); i += 2) {
        if (native[i] == emulated[i] && native[i + 1] == emulated[i + 1]) continue;
        size_t row = i / ROW_BYTES, x = (i % ROW_BYTES) / 2;
        char text[128];
        std::snprintf(text, sizeof text, "first at byte %zu (x %zu, y %zu): native %02X%02X, 386 %02X%02X", i, x, row,
                      native[i + 1], native[i], emulated[i + 1], emulated[i]);
        return text;
    }
    return "none";
}

struct ShowCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    pc::AdapterKind adapter = pc::AdapterKind::hicolor;
    std::string tail = "";
};

bool is_vesa_card(pc::AdapterKind kind) { return pc::adapter_model(kind).has_vbe(); }

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class SameShow : public ::testing::TestWithParam<ShowCase> {};

TEST_P(SameShow, OnTheEmulated386AsNative) {
    const ShowCase& c = GetParam();
    std::vector<uint8_t> file = c.file();
    Show native = run_show(Cpu::native, c.adapter, file, c.tail);
    Show emulated = run_show(Cpu::emulated, c.adapter, file, c.tail);

    // The native run went the way this case is about.
    bool vesa = c.tail.find("/VESA") != std::string::npos || c.tail.find("/vesa") != std::string::npos;
    if (vesa && is_vesa_card(c.adapter)) {
        ASSERT_TRUE(native.waited);
        EXPECT_EQ(native.mode_at_wait, VESA_MODE_HICOLOR);
        Show ati = run_show(Cpu::native, pc::AdapterKind::hicolor, file);
        EXPECT_TRUE(native.memory_at_wait == ati.memory_at_wait)
            << "the VESA show differs from the ATI show: " << first_difference(ati.memory_at_wait, native.memory_at_wait);
        EXPECT_EQ(native.console, ati.console);
    } else if (vesa) {
        EXPECT_EQ(native.console.rfind("VESA video Mode 110h not supported by this Adapter\r\n", 0), 0u);
    } else if (c.adapter == pc::AdapterKind::hicolor) {
        ASSERT_TRUE(native.waited);
        EXPECT_EQ(native.mode_at_wait, 0x72);
    } else {
        EXPECT_EQ(native.console.rfind("ATI video Mode 72h not supported by this Adapter\r\n", 0), 0u);
    }

    EXPECT_EQ(emulated.console, native.console);
    EXPECT_EQ(emulated.end.why, native.end.why);
    EXPECT_EQ(emulated.end.status, native.end.status);
    EXPECT_EQ(emulated.waited, native.waited);
    EXPECT_EQ(emulated.mode_at_wait, native.mode_at_wait);
    EXPECT_TRUE(emulated.memory_at_wait == native.memory_at_wait)
        << "video memory at the key wait differs: " << first_difference(native.memory_at_wait, emulated.memory_at_wait);
    EXPECT_EQ(emulated.final_mode, native.final_mode);
    // Every window access and port output went through the adapter, one
    // for one.
    EXPECT_EQ(emulated.traffic.port_writes, native.traffic.port_writes);
    EXPECT_EQ(emulated.traffic.bank_selects, native.traffic.bank_selects);
    EXPECT_EQ(emulated.traffic.window_words_written, native.traffic.window_words_written);
    EXPECT_EQ(emulated.traffic.window_words_read, native.traffic.window_words_read);
}

INSTANTIATE_TEST_SUITE_P(
    Cpu386, SameShow,
    ::testing::Values(ShowCase{"DefaultPictures", default_exe},
                      ShowCase{"PicturesWithBit15Set", default_with_bit_15},
                      ShowCase{"FlatPictures", flat_exe},
                      ShowCase{"NoisyPictures", noisy_exe},
                      ShowCase{"CutInTheFirstPicture", [] { return cut_at(PROPER_SIZE + 18 + 100 * ROW_BYTES + 7); }},
                      ShowCase{"CutInTheSecondPicture", [] { return cut_at(SLOT_2 + 18 + 333 * ROW_BYTES + 5); }},
                      ShowCase{"ExecutableProperAlone", [] { return cut_at(PROPER_SIZE); }},
                      ShowCase{"AdapterWithoutHiColor", default_exe, pc::AdapterKind::vga},
                      ShowCase{"VesaWindowFunction", default_exe, pc::AdapterKind::vesa, " /VESA"},
                      ShowCase{"VesaFourKiBSteps", noisy_exe, pc::AdapterKind::vesa_4k, " /vesa"},
                      ShowCase{"VesaWideLinesThroughInt10h", default_exe, pc::AdapterKind::vesa_wide, " /VESA"},
                      ShowCase{"VesaSwitchOnTheAtiCard", default_exe, pc::AdapterKind::hicolor, " /VESA"},
                      ShowCase{"VesaSwitchOnVga", default_exe, pc::AdapterKind::vga, " /VESA"},
                      ShowCase{"NoSwitchOnAVesaCard", default_exe, pc::AdapterKind::vesa}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatedShow, EndsWhenAFrontEndClosesInsideAWindowAccess) {
    // A live display asks for the end at the bus clock's tick, which comes
    // inside the emulated CPU's store to the window; the CPU stops there.
    test::TestPc machine;
    machine.write_file("QUARVEL.EXE", default_exe());
    pc::VirtualPc& pc = machine.pc();
    test::ObserverHooks hooks;
    pc.observe(&hooks);
    hooks.on_tick = [&](uint64_t tick) {
        if (tick == 3) pc.dos.request_end();
    };
    ProgramEnd end = pc::cpu386::run_program(pc, pc::cpu386::read_executable(pc.dos.drive(), PICTURE_FILE_NAME, machine.drive().string()));
    EXPECT_EQ(end.why, ProgramEnd::Why::closed);
    // The CPU stopped within a few instructions: no further tick passed.
    EXPECT_EQ(pc.clock.ticks(), 3u);
    EXPECT_EQ(pc.dos.counts().key_reads, 0u);
}

}  // namespace
