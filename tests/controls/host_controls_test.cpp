// What a person uses to drive the show from outside the program: the host
// keys taken out of what was typed (and only they), the pace meter's word
// when the host falls behind, and the progress line's figures against the
// real show's length on the bus clock.
#include <gtest/gtest.h>

#include "controls/host_keys.h"
#include "controls/pace_meter.h"
#include "watchers/progress_line.h"
#include "session/session.h"
#include "viewers/headless/headless.h"
#include "pc/firmware.h"
#include "pc/memory_drive.h"
#include "platform/host/host_platform.h"
#include "platform/shared_numbers.h"
#include "tests/support/files.h"
#include "tests/support/test_pc.h"

namespace {

using host::HostKeys;
using host::PaceMeter;
using namespace std::chrono_literals;

TEST(HostKeysTest, F12AndItsChordsAreTakenOutAndEverythingElseStays) {
    const struct {
        std::string typed, kept;
        bool leave;
        int pauses, screenshots;
    } cases[] = {
        {"abc", "abc", false, 0, 0},
        {std::string("\0\x86", 2), "", true, 0, 0},
        {std::string("a\0\x88" "b", 4), "ab", false, 1, 0},
        {std::string("\0\x8A\0\x8A", 4), "", false, 0, 2},
        // F1, F11 and Shift+F11 are the program's; so is a lone zero.
        {std::string("\0\x3B\0\x85\0\x87", 6), std::string("\0\x3B\0\x85\0\x87", 6), false, 0, 0},
        {std::string("x\0", 2), std::string("x\0", 2), false, 0, 0},
        // Alt+F12 has no meaning here and stays with the program.
        {std::string("\0\x8C\x03", 3), std::string("\0\x8C\x03", 3), false, 0, 0},
        {std::string("\x03\0\x86\x1B", 4), "\x03\x1B", true, 0, 0},
    };
    for (const auto& c : cases) {
        std::string typed = c.typed;
        HostKeys keys = host::take_host_keys(typed);
        EXPECT_EQ(typed, c.kept);
        EXPECT_EQ(keys.leave, c.leave);
        EXPECT_EQ(keys.pauses, c.pauses);
        EXPECT_EQ(keys.screenshots, c.screenshots);
    }
}

// Ticks at a steady rate for a span of wall time, from start on.
PaceMeter::Clock::time_point run_ticks(PaceMeter& meter, PaceMeter::Clock::time_point start, double ticks_per_second,
                                       std::chrono::milliseconds span) {
    auto step = std::chrono::duration_cast<PaceMeter::Clock::duration>(std::chrono::duration<double>(1 / ticks_per_second));
    auto now = start;
    for (; now - start < span; now += step) meter.tick(now);
    return now;
}

TEST(PaceMeterTest, ItSaysSoOnlyWhileTheRunFallsBehindThePaceAsked) {
    PaceMeter meter(1.0);
    auto t = PaceMeter::Clock::time_point{} + 1h;
    t = run_ticks(meter, t, 60, 3s);
    EXPECT_EQ(meter.note(), "") << "on time";
    t = run_ticks(meter, t, 42, 3s);
    EXPECT_EQ(meter.note(), " - running at 0.7x of 1x");
    // Nearly caught up is still behind; well caught up is not.
    t = run_ticks(meter, t, 56, 3s);
    EXPECT_NE(meter.note(), "");
    t = run_ticks(meter, t, 59, 3s);
    EXPECT_EQ(meter.note(), "");

    PaceMeter twice(2.0);
    t = run_ticks(twice, t, 60, 3s);
    EXPECT_EQ(twice.note(), " - running at 1x of 2x");

    PaceMeter flat_out(std::nullopt);
    t = run_ticks(flat_out, t, 1, 3s);
    EXPECT_EQ(flat_out.note(), "") << "nothing is asked of a run flat out";
}

TEST(PaceMeterTest, TimeOutsideTheShowDoesNotCount) {
    PaceMeter meter(1.0);
    auto t = PaceMeter::Clock::time_point{} + 1h;
    t = run_ticks(meter, t, 60, 500ms);
    t += 10s;  // a key wait, or a pause
    meter.restart(t);
    t = run_ticks(meter, t, 60, 3s);
    EXPECT_EQ(meter.note(), "");
}

TEST(ProgressLineTest, TheShowsLengthIsTheBusClocksAtTheKeyWait) {
    std::string error;
    auto firmware = pc::Firmware::load(pc::DEFAULT_BIOS_PATH, pc::DEFAULT_VGA_BIOS_PATH, error);
    ASSERT_TRUE(firmware) << error;
    auto drive = std::make_unique<pc::MemoryDrive>();
    drive->put_file(PICTURE_FILE_NAME, test::read_bytes(QUARVEL_EXE_PATH));
    host::Session session(firmware->power_on(pc::AdapterKind::hicolor, std::move(drive)),
                               host::open_headless_viewer());
    struct AtWait : host::Watcher {
        uint64_t ns = 0;
        void first_key_wait(const pc::VirtualPc& pc) override { ns = pc.clock.now_ns(); }
    };
    auto at_wait = std::make_unique<AtWait>();
    AtWait* seen = at_wait.get();
    session.add_watcher(std::move(at_wait));
    session.machine().dos.queue_keys(" ");
    session.run(host::run_program);
    ASSERT_GT(seen->ns, 0u);
    // Within a hundredth: the frame and the mode set are all it leaves out.
    EXPECT_NEAR(double(seen->ns), double(host::expected_show_ns()), 0.01 * double(seen->ns));
    EXPECT_EQ(host::progress_text(seen->ns / 2), "quarvel: 4.8 s of the show's 9.5 s (50%)");
    EXPECT_EQ(host::progress_text(seen->ns * 2), "quarvel: 19.1 s of the show's 9.5 s (99%)");
}

}  // namespace
