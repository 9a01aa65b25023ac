// The runner end to end, run as a user runs it: both paths of the demo,
// screenshots, a missing or short QUARVEL.EXE, and bad command lines.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "frames/screen_image.h"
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
            mismatches += c[0] != host::widen_channel((p >> 10) & 31) ||
                           c[1] != host::widen_channel((p >> 5) & 31) || c[2] != host::widen_channel(p & 31);
        }
    EXPECT_EQ(mismatches, 0u);
    // The white frame is on the screen at the key wait.
    EXPECT_EQ(tga[18] | tga[19] << 8, 0x7FFF);
    EXPECT_FALSE(fs::exists(dir / "final.png.part"));
}

TEST_F(Runner, AdapterWithoutHiColorTakesTheFailurePathAndWritesNoScreenshot) {
    // The program itself ends well; the screenshot asked for is not there,
    // which is the runner's failure.
    auto run = quarvel({"--display", "none", "--adapter", "vga", "--keys", "", "--screenshot", "x.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, MODE_MESSAGE + "\r\n" + credits_text());
    EXPECT_NE(run.err.find("no screenshot written"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(Runner, MissingOrShortQuarvelExeStillRunsTheWholeSequence) {
    // No QUARVEL.EXE at all: nothing is drawn, the show warps a black
    // screen, and one note says why.
    auto missing = quarvel({"--display", "none", "--drive", dir.string(), "--screenshot", "missing.tga"});
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.out, credits_text());
    EXPECT_EQ(missing.err, "quarvel: note: " + dir.string() +
                               " holds no readable QUARVEL.EXE, so the program finds no pictures and the show stays black\n");
    std::vector<uint8_t> black = read_bytes(dir / "missing.tga");
    ASSERT_EQ(black.size(), 18u + 614400u);
    // Row 240 (stored 239 rows from the end) is black inside the frame.
    size_t row240 = 18 + 2 * size_t(479 - 240) * 640;
    EXPECT_EQ(black[row240 + 2 * 320] | black[row240 + 2 * 320 + 1], 0);

    // Cut in the middle of the first picture: the run still ends normally.
    std::vector<uint8_t> exe = read_bytes(BUILT_EXE);
    ASSERT_EQ(exe.size(), QUARVEL_EXE_SIZE);
    exe.resize(PICTURE_1_OFFSET + TGA_HEADER_SIZE + 1280 * 100 + 7);
    write_bytes(dir / "QUARVEL.EXE", exe);
    auto shorter = quarvel({"--display", "none", "--drive", dir.string(), "--screenshot", "short.tga"});
    EXPECT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(shorter.err, "") << "a short QUARVEL.EXE is there to read";
    EXPECT_EQ(shorter.out, credits_text());
    EXPECT_NE(read_bytes(dir / "short.tga"), black);
}

// The words after -- are the program's, options or not: /VESA on a VESA
// card shows the ATI show's screen; on a card without mode 110h the VESA
// failure path.
TEST_F(Runner, WordsAfterDoubleDashAreTheProgramsCommandTail) {
    auto ati = quarvel({"--display", "none", "--screenshot", "ati.png"});
    ASSERT_EQ(ati.status, 0) << ati.err;
    for (const char* adapter : {"vesa", "vesa-4k", "vesa-wide"}) {
        SCOPED_TRACE(adapter);
        auto vesa = quarvel({"--display", "none", "--adapter", adapter, "--screenshot", "vesa.png", "--", "/vesa",
                             "--screenshot", "other.png"});
        EXPECT_EQ(vesa.status, 0) << vesa.err;
        EXPECT_EQ(vesa.out, credits_text());
        EXPECT_EQ(vesa.err, "");
        EXPECT_FALSE(fs::exists(dir / "other.png")) << "an option after -- was the runner's";
        uint32_t width = 0, height = 0, ati_width = 0, ati_height = 0;
        EXPECT_TRUE(decode_png(dir / "vesa.png", width, height) == decode_png(dir / "ati.png", ati_width, ati_height));
        EXPECT_EQ(width, 640u);
    }
    auto no_vesa = quarvel({"--display", "none", "--adapter", "vga", "--", "/VESA"});
    EXPECT_EQ(no_vesa.status, 0) << no_vesa.err;
    EXPECT_EQ(no_vesa.out, "VESA video Mode 110h not supported by this Adapter\r\n" + credits_text());
    auto no_switch = quarvel({"--display", "none", "--adapter", "vesa", "--"});
    EXPECT_EQ(no_switch.out, MODE_MESSAGE + "\r\n" + credits_text()) << "no words: the ATI path";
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

// Runs quarvel with standard error (and output) on a pseudo-terminal of
// its own, as a person at a terminal runs it; what the terminal got.
std::string on_a_terminal(const std::vector<std::string>& arguments, const fs::path& directory, int& status) {
    std::vector<std::string> argv{QUARVEL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0) break;
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has closed its side
        got.append(buffer, size_t(n));
    }
    ::close(master);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return got;
}

TEST_F(Runner, ALongHeadlessRunShowsProgressOnlyOnATerminal) {
    // Paced at ten times a period PC, the show takes about a second.
    const std::vector<std::string> arguments{"--display", "none", "--speed", "10"};
    int status = -1;
    std::string seen = on_a_terminal(arguments, dir, status);
    EXPECT_EQ(status, 0) << seen;
    EXPECT_NE(seen.find("\rquarvel: "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" s of the show's 9.5 s ("), std::string::npos) << seen;
    // The line is cleared before the credits.
    size_t last_progress = seen.rfind("%)");
    EXPECT_LT(last_progress, seen.find("\r\x1B[K", last_progress));
    EXPECT_LT(seen.rfind("\r\x1B[K"), seen.find("quarvel - a Hi-Color demo")) << seen;

    auto piped = quarvel(arguments);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "") << "no progress line into a file or pipe";
    EXPECT_EQ(piped.out, credits_text());

    // A run over in a moment shows none, terminal or not.
    std::string quick = on_a_terminal({"--display", "none"}, dir, status);
    EXPECT_EQ(quick.find("of the show's"), std::string::npos) << quick;
}

TEST_F(Runner, LoopWithoutADisplayToEndItIsAUsageErrorOrANote) {
    auto none = quarvel({"--display", "none", "--loop"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("--loop needs a window or a terminal"), std::string::npos) << none.err;
    EXPECT_EQ(none.out, "");
    // auto finds nothing here (no display, no terminal): the show runs once.
    auto automatic = quarvel({"--loop"});
    EXPECT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(automatic.out, credits_text());
    EXPECT_NE(automatic.err.find("quarvel: note: no window or terminal to end --loop with; the show runs once"),
              std::string::npos)
        << automatic.err;
}

TEST_F(Runner, ScreenshotIntoAMissingDirectoryIsReportedAndTheRunStillEnds) {
    auto run = quarvel({"--screenshot", "no/such/dir/final.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, credits_text());
    EXPECT_NE(run.err.find("cannot write no/such/dir/final.png"), std::string::npos) << run.err;
}

}  // namespace
