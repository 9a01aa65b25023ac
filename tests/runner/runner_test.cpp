// The runner end to end, run as a user runs it: both paths of the demo,
// screenshots, a missing or short QUARVEL.EXE, and bad command lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "frontends/screen_image.h"
#include "tests/runner/process.h"
#include "tests/support/credits_text.h"
#include "tests/support/png_file.h"
#include "tests/support/scratch_dir_test.h"
#include "platform/shared_numbers.h"

namespace {

namespace fs = std::filesystem;
using test::credits_text;
using test::decode_png;
using test::read_bytes;
using test::write_bytes;

const std::string QUARVEL = QUARVEL_BINARY;
const std::string BUILT_EXE = QUARVEL_EXE_PATH;
const std::string MODE_MESSAGE = "ATI video Mode 72h not supported by this Adapter";

class Runner : public test::ScratchDirTest {
protected:
    Runner() : ScratchDirTest("quarvel-runner") {}
    test::ProcessResult quarvel(const std::vector<std::string>& arguments) {
        return test::run_process(QUARVEL, arguments, dir.string());
    }
};

TEST_F(Runner, ShowFromAnotherDirectoryPrintsTheCreditsAndSavesBothScreenshotForms) {
    auto png_run = quarvel({"--display", "none", "--screenshot", "final.png"});
    EXPECT_EQ(png_run.status, 0) << png_run.err;
    EXPECT_EQ(png_run.out, credits_text());
    EXPECT_EQ(png_run.err, "");
    auto tga_run = quarvel({"--display=none", "--screenshot=final.tga"});
    ASSERT_EQ(tga_run.status, 0) << tga_run.err;

    std::vector<uint8_t> tga = read_bytes(dir / "final.tga");
    ASSERT_EQ(tga.size(), 18u + 614400u);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 16, 0};
    EXPECT_TRUE(std::equal(header, header + 18, tga.begin()));

    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb = decode_png(dir / "final.png", width, height);
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    // The TGA stores the bottom row first; the PNG widens each channel.
    size_t mismatches = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            size_t at = 18 + 2 * (size_t(479 - y) * 640 + x);
            uint16_t p = uint16_t(tga[at] | tga[at + 1] << 8);
            const uint8_t* c = &rgb[(size_t(y) * 640 + x) * 3];
            mismatches += c[0] != frontends::widen_channel((p >> 10) & 31) ||
                           c[1] != frontends::widen_channel((p >> 5) & 31) || c[2] != frontends::widen_channel(p & 31);
        }
    EXPECT_EQ(mismatches, 0u);
    // The white frame is on the screen at the key wait.
    EXPECT_EQ(tga[18] | tga[19] << 8, 0x7FFF);
    EXPECT_FALSE(fs::exists(dir / "final.png.part"));
}

TEST_F(Runner, AdapterWithoutHiColorTakesTheFailurePathAndWritesNoScreenshot) {
    auto run = quarvel({"--display", "none", "--adapter", "vga", "--keys", "", "--screenshot", "x.png"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, MODE_MESSAGE + "\r\n" + credits_text());
    EXPECT_NE(run.err.find("no screenshot written"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(Runner, MissingOrShortQuarvelExeStillRunsTheWholeSequence) {
    // No QUARVEL.EXE at all: nothing is drawn, the show warps a black screen.
    auto missing = quarvel({"--drive", dir.string(), "--screenshot", "missing.tga"});
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.out, credits_text());
    std::vector<uint8_t> black = read_bytes(dir / "missing.tga");
    ASSERT_EQ(black.size(), 18u + 614400u);
    // Row 240 (stored 239 rows from the end) is black inside the frame.
    size_t row240 = 18 + 2 * size_t(479 - 240) * 640;
    EXPECT_EQ(black[row240 + 2 * 320] | black[row240 + 2 * 320 + 1], 0);

    // Cut in the middle of the first picture: the run still ends normally.
    std::vector<uint8_t> exe = read_bytes(BUILT_EXE);
    ASSERT_EQ(exe.size(), 1258140u);
    exe.resize(PICTURE_1_OFFSET + TGA_HEADER_SIZE + 1280 * 100 + 7);
    write_bytes(dir / "QUARVEL.EXE", exe);
    auto shorter = quarvel({"--drive", dir.string(), "--screenshot", "short.tga"});
    EXPECT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(shorter.out, credits_text());
    EXPECT_NE(read_bytes(dir / "short.tga"), black);
}

TEST_F(Runner, CtrlCAtTheKeyWaitEndsTheProgramWithoutCredits) {
    auto run = quarvel({"--keys", "\\x03"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "^C\r\n");
}

TEST_F(Runner, KeysRunningOutEndWithStatus3) {
    auto run = quarvel({"--keys", ""});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("quarvel: "), std::string::npos);
}

TEST_F(Runner, HelpAndVersionTellTheTruth) {
    auto help = quarvel({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--display", "--drive", "--adapter", "--bios", "--screenshot", "--keys"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    auto short_help = quarvel({"-h"});
    EXPECT_EQ(short_help.status, 0);
    EXPECT_EQ(short_help.out, help.out);
    auto version = quarvel({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quarvel ", 0), 0u);
}

TEST_F(Runner, BadCommandLinesAreUsageErrors) {
    write_bytes(dir / "small.bin", std::vector<uint8_t>(1000, 0));
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"--display", "vnc"},
        {"--display"},
        {"--adapter", "ega"},
        {"--screenshot", "final.bmp"},
        {"--keys", "\\x4"},
        {"--keys", "\\q"},
        {"--bios", "no-such-bios.bin"},
        {"--bios", "small.bin"},
        {"--drive", "no-such-directory"},
    };
    for (const auto& arguments : cases) {
        auto run = quarvel(arguments);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_EQ(run.err.rfind("quarvel: ", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "") << arguments[0];
    }
}

TEST_F(Runner, ScreenshotIntoAMissingDirectoryIsReportedAndTheRunStillEnds) {
    auto run = quarvel({"--screenshot", "no/such/dir/final.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, credits_text());
    EXPECT_NE(run.err.find("cannot write no/such/dir/final.png"), std::string::npos) << run.err;
}

}  // namespace
