// quarvel --cpu 386 as a user runs it: the same output, status and
// screenshot as --cpu native, and a clear message with status 4 when the
// emulated CPU cannot run or stops the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cpu386/mz_file.h"
#include "tests/runner/process.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

const std::string QUARVEL = QUARVEL_BINARY;

class RunnerCpu : public ScratchDirTest {
protected:
    RunnerCpu() : ScratchDirTest("quarvel-cpu") {}
    // Headless, as a script runs it.
    test::ProcessResult quarvel(std::vector<std::string> arguments) {
        // Placed ahead of the caller's options. The run starts in the scratch directory, so
        // relative names such as "native.tga" land there.
        arguments.insert(arguments.begin(), {"--display", "none"});
        return test::run_process(QUARVEL, arguments, dir.string());
    }
};

TEST_F(RunnerCpu, ShowAndScreenshotAreTheSameOnBothCpus) {
    auto native = quarvel({"--cpu", "native", "--screenshot", "native.tga"});
    auto emulated = quarvel({"--cpu=386", "--screenshot", "386.tga"});
    // The native run is the yardstick for what follows, so it has to have succeeded first.
    ASSERT_EQ(native.status, 0) << native.err;
    EXPECT_EQ(emulated.status, native.status) << emulated.err;
    EXPECT_EQ(emulated.out, native.out);
    EXPECT_EQ(emulated.err, "");
    std::vector<uint8_t> screen = read_bytes(dir / "native.tga");
    // 18 bytes are the TGA header. Fixing the size first keeps two equally empty or cut-off files
    // from passing as the same.
    ASSERT_EQ(screen.size(), 18u + 614400u);
    EXPECT_TRUE(read_bytes(dir / "386.tga") == screen);
}

TEST_F(RunnerCpu, FailurePathIsTheSameOnBothCpus) {
    // Names no CPU, so this holds the default choice against --cpu 386.
    auto native = quarvel({"--adapter", "vga", "--screenshot", "x.png"});
    auto emulated = quarvel({"--cpu", "386", "--adapter", "vga", "--screenshot", "x.png"});
    EXPECT_EQ(emulated.status, native.status);
    EXPECT_EQ(emulated.out, native.out);
    EXPECT_EQ(emulated.err, native.err);  // "no screenshot written: ..." from both
    // Both runs were given this name in the same directory, so one look covers both.
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(RunnerCpu, StoppedProgramsEndWithAMessageAndStatus4) {
    Code divide;
    // AH = 40h writes CX = 4 bytes, "ok" CR LF, to handle 1 before the fault.
    divide.ds_from_cs().mov(AX, 0x4000).mov(BX, 1).mov(CX, 4).mov(DX, DATA).int_(0x21);
    // The offset counts the code ahead: 2 (DS from CS) + 4 * 3 (moves) + 2 (int) + 3 (mov cx) = 19
    // = 13h. A change there moves the address expected below.
    divide.mov(CX, 0).bytes({0xF7, 0xF1});  // div cx at 0810:0013
    Code date;
    date.mov(AX, 0x2A00).int_(0x21);
    const struct {
        const char* name;
        std::vector<uint8_t> exe;  // QUARVEL.EXE in the drive; none when empty
        std::string out, says;
    } cases[] = {
        {"divide", mz_file(divide, "ok\r\n"), "ok\r\n", "divide error (#DE) at 0810:0013"},
        {"date", mz_file(date), "", "int 21h function 2Ah (get the date) at 0810:0003"},
        {"missing", {}, "", "no QUARVEL.EXE to run"},
        {"not MZ", {'#', '!'}, "", "too short for an MZ header"},
    };
    for (const auto& c : cases) {
        fs::path drive = dir / c.name;
        fs::create_directory(drive);
        // Without a program the drive directory still exists, but empty.
        if (!c.exe.empty()) write_bytes(drive / "QUARVEL.EXE", c.exe);
        auto run = quarvel({"--cpu", "386", "--drive", drive.string()});
        EXPECT_EQ(run.status, 4) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(run.err.rfind("quarvel: ", 0), 0u) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    }
}

}  // namespace
